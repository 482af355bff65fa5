#pragma once
// KolviEngine.ICanvasRaycastFilter (image "KolviEngine.UIModule.dll"): a component on a UI
// element or above it that can refuse a raycast at a screen point; canvas groups, images,
// masks and rectangular masks implement it. Main thread.

#include "KolviEngine/Camera.h"
#include "KolviEngine/Vector2.h"

namespace KolviEngine
{
    using xk::Ref;

    class ICanvasRaycastFilter
    {
        XK_INTERFACE(ICanvasRaycastFilter)
      public:
        virtual bool IsRaycastLocationValid(Vector2 sp, Ref<Camera> eventCamera) = 0;
    };
} // namespace KolviEngine
