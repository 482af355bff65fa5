#pragma once
// KolviEngine.CanvasGroup (image "KolviEngine.UIModule.dll"): fades a subtree of UI
// elements and tells the widget library whether it takes interaction and blocks raycasts.
// Main thread.

#include "KolviEngine/Camera.h"
#include "KolviEngine/Component.h"
#include "KolviEngine/Vector2.h"

namespace KolviEngine
{
    using xk::Ref;

    class CanvasGroup : public Behaviour
    {
        XK_CLASS(CanvasGroup, Behaviour)
      public:
        float get_alpha();
        void set_alpha(float value);
        bool get_interactable();
        bool get_blocksRaycasts();
        bool get_ignoreParentGroups();
        // The widget library's raycast filter: blocksRaycasts, whatever the point and camera.
        bool AcceptsRaycast(Vector2 screenPoint, Ref<Camera> eventCamera);
    };
} // namespace KolviEngine
