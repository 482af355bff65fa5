#pragma once
// Zavazozizu.GLR_SelectionCaret: the graphic of an input field's caret object. The field fills
// the object's canvas renderer with the caret and the selection highlight itself; the graphic
// only makes the renderer a maskable one, so that the viewport's mask clips what the field
// draws. It builds no geometry of its own, and a valid clip never culls it (the caret object
// follows the text, which may lie mostly outside the viewport). Main thread.

#include "ui/MaskableGraphic.h"

namespace Zavazozizu
{
    class GLR_SelectionCaret : public KolviEngine::UI::MaskableGraphic
    {
        XK_CLASS(GLR_SelectionCaret, KolviEngine::UI::MaskableGraphic)
      public:
        void Cull(KolviEngine::Rect clipRect, bool validRect) override;
        void UpdateGeometry() override {}
    };
} // namespace Zavazozizu
