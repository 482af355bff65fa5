#pragma once
// KolviEngine.GUILayer and KolviEngine.GUIElement: the camera component that finds the
// screen-space GUI element under a point, and the base of those elements. The engine keeps
// the elements and their rectangles; these classes hold only their native pointers. Main
// thread only.

#include "KolviEngine/Component.h"
#include "KolviEngine/Vector2.h"
#include "KolviEngine/Vector3.h"

namespace KolviEngine
{
    class GUIElement : public Behaviour
    {
        XK_CLASS(GUIElement, Behaviour)
    };

    class GUILayer : public Behaviour
    {
        XK_CLASS(GUILayer, Behaviour)
      public:
        // The topmost element under the screen point (pixels) for the camera on this
        // layer's game object; null without a camera, outside its viewport, or on a miss.
        Ref<GUIElement> HitTest(Vector3 screenPosition);
        Ref<GUIElement> HitTest(Vector2 screenPosition);
    };
} // namespace KolviEngine
