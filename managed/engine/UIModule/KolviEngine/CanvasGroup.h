#pragma once
// KolviEngine.CanvasGroup (image "KolviEngine.UIModule.dll"): fades a subtree of UI
// elements and tells the widget library whether it takes interaction and blocks raycasts.
// Main thread.

#include "KolviEngine/Camera.h"
#include "KolviEngine/Component.h"
#include "KolviEngine/ICanvasRaycastFilter.h"
#include "KolviEngine/Vector2.h"

namespace KolviEngine
{
    using xk::Ref;

    class CanvasGroup : public Behaviour, public ICanvasRaycastFilter
    {
        XK_CLASS(CanvasGroup, Behaviour)
      public:
        float get_alpha();
        void set_alpha(float value);
        bool get_interactable();
        void set_interactable(bool value);
        bool get_blocksRaycasts();
        void set_blocksRaycasts(bool value);
        bool get_ignoreParentGroups();
        void set_ignoreParentGroups(bool value);
        // Whether a raycast at the point may pass: blocksRaycasts, whatever the point and the
        // camera (a null camera too).
        bool AcceptsRaycast(Vector2 sp, Ref<Camera> eventCamera);
        // The widget library asks through its raycast filter: the same answer.
        bool IsRaycastLocationValid(Vector2 sp, Ref<Camera> eventCamera) override;
    };
} // namespace KolviEngine
