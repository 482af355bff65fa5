#pragma once
// Small records of the text package. GLR_FontStyleStack counts how deeply each style tag is
// nested (bold 1, italic 2, underline 4, strikethrough 64, highlight 512, superscript 128,
// subscript 256; other styles have no counter); a style stays on until its counter drops
// back to 0, and a counter never goes below 0. Extents and MeshExtents are min/max corner
// pairs. Plain data, any thread.

#include "KolviEngine/Vector2.h"

#include <cstdint>

namespace Zavazozizu
{
    struct GLR_FontStyleStack
    {
        uint8_t counters[10] = {};

        void Clear()
        {
            for (uint8_t& c : counters)
                c = 0;
        }
        // The new counter of the style (0 for a style without one).
        uint8_t Add(int32_t style)
        {
            const int32_t k = Slot(style);
            return k < 0 ? 0 : ++counters[k];
        }
        uint8_t Remove(int32_t style)
        {
            const int32_t k = Slot(style);
            if (k < 0)
                return 0;
            counters[k] = uint8_t(counters[k] > 1 ? counters[k] - 1 : 0);
            return counters[k];
        }

        static constexpr int32_t Slot(int32_t style)
        {
            switch (style)
            {
            case 1:
                return 0;
            case 2:
                return 1;
            case 4:
                return 2;
            case 64:
                return 3;
            case 512:
                return 4;
            case 128:
                return 5;
            case 256:
                return 6;
            default:
                return -1;
            }
        }
    };

    struct Extents
    {
        KolviEngine::Vector2 min;
        KolviEngine::Vector2 max;
        Extents() = default;
        Extents(KolviEngine::Vector2 lower, KolviEngine::Vector2 upper) : min(lower), max(upper) {}
    };

    struct MeshExtents
    {
        KolviEngine::Vector2 min;
        KolviEngine::Vector2 max;
    };
} // namespace Zavazozizu
