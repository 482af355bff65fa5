#pragma once
// KolviEngine.Color32: r, g, b, a as bytes, packed in one 32-bit word with r in the
// lowest byte, passed by value with the layout of the engine's 32-bit colour. Any thread.

#include "KolviEngine/Color.h"

namespace KolviEngine
{
    struct Color32
    {
        XK_STRUCT(Color32)
        uint8_t r = 0;
        uint8_t g = 0;
        uint8_t b = 0;
        uint8_t a = 0;

        Color32() = default;
        constexpr Color32(uint8_t inR, uint8_t inG, uint8_t inB, uint8_t inA) : r(inR), g(inG), b(inB), a(inA) {}
        // Implicit conversion from Color: each channel clamped to [0, 1] (NaN gives 0),
        // times 255, truncated toward zero.
        Color32(Color c);
        // Implicit conversion to Color: each byte / 255.
        operator Color() const { return Color(r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f); }

        Ref<System::String> ToString() const;
    };
} // namespace KolviEngine
