#pragma once
// The two sides of masking: IMaskable components recompute their stencil depth when a
// stencil mask above them changes; IClippable components belong to a rectangular mask
// and receive its clip rectangle and culling.

#include "KolviEngine/GameObject.h"
#include "KolviEngine/Rect.h"
#include "KolviEngine/RectTransform.h"

namespace KolviEngine::UI
{
    class IMaskable
    {
        XK_INTERFACE(IMaskable)
      public:
        virtual void RecalculateMasking() = 0;
    };

    class IClippable
    {
        XK_INTERFACE(IClippable)
      public:
        virtual Ref<GameObject> get_gameObject() = 0;
        virtual void RecalculateClipping() = 0;
        virtual Ref<RectTransform> get_rectTransform() = 0;
        virtual void Cull(Rect clipRect, bool validRect) = 0;
        virtual void SetClipRect(Rect value, bool validRect) = 0;
    };
} // namespace KolviEngine::UI
