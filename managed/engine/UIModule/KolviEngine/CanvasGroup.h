#pragma once
// KolviEngine.CanvasGroup (image "KolviEngine.UIModule.dll"): fades a subtree of UI
// elements and tells the widget library whether it takes interaction and blocks raycasts.
// Main thread.

#include "KolviEngine/Component.h"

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
    };
} // namespace KolviEngine
