#pragma once

#include <cstdint>

namespace studio
{
    // The panels that dim the screen over the canvas. Each one open holds back the strip's
    // commands and the drawing; closing one leaves the others' hold in place.
    enum class Cover : uint8_t
    {
        ColourPicker,
        CanvasPanel,
        OptionsPanel,
        FramePanel,
        VideoPanel,
        Count,
    };
} // namespace studio
