#pragma once
// BrushWidth: a tool's stroke-width holder. The size picker and the size preview write its
// width; the drawing screen reads the width of the holder it was handed (its brushSizePicker)
// when a stroke begins. Main thread.

#include "KolviEngine/MonoBehaviour.h"

namespace studio
{
    class BrushWidth : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(BrushWidth, KolviEngine::MonoBehaviour)
      public:
        // World units.
        float width = 0.12f;
    };
} // namespace studio
