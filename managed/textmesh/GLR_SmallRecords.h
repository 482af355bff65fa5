#pragma once
// Small records of the text package. GLR_FontStyleStack counts how deeply each style tag is
// nested (bold 1, italic 2, underline 4, strikethrough 64, highlight 512, superscript 128,
// subscript 256; other styles have no counter); a style stays on until its counter drops
// back to 0, and a counter never goes below 0. Extents and MeshExtents are min/max corner
// pairs. ProgressEventArgs carries a progress event's kind with its value or colours;
// FontAssetCreationSettings records how a font asset was made (only the source font file
// reference and the render mode are read at run time); GLR_SpriteFrame and GLR_SpriteSize are
// the sprite-sheet importer's rectangle and size. Plain data, any thread.

#include "KolviEngine/Color.h"
#include "KolviEngine/Vector2.h"
#include "xk/array.h"
#include "xk/string.h"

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
        XK_STRUCT(Extents)
        KolviEngine::Vector2 min;
        KolviEngine::Vector2 max;
        Extents() = default;
        Extents(KolviEngine::Vector2 lower, KolviEngine::Vector2 upper) : min(lower), max(upper) {}
        // "Min (x, y)   Max (x, y)", two decimals.
        xk::Ref<System::String> ToString() const;
    };

    struct MeshExtents
    {
        KolviEngine::Vector2 min;
        KolviEngine::Vector2 max;
        xk::Ref<System::String> ToString() const;
    };

    class ProgressEventArgs : public System::Object
    {
        XK_CLASS(ProgressEventArgs, System::Object)
      public:
        int32_t EventType = 0;
        float ProgressPercentage = 0;
        xk::Ref<xk::Array<KolviEngine::Color>> Colors;

        void ctor(int32_t eventType, float progress)
        {
            EventType = eventType;
            ProgressPercentage = progress;
        }
        void ctor(int32_t eventType, xk::Ref<xk::Array<KolviEngine::Color>> colors)
        {
            EventType = eventType;
            Colors = colors;
        }
    };

    struct FontAssetCreationSettings
    {
        XK_STRUCT(FontAssetCreationSettings)
        xk::Ref<System::String> sourceFontFileName;
        xk::Ref<System::String> sourceFontFileGUID;
        int32_t pointSizeSamplingMode = 0;
        int32_t pointSize = 0;
        int32_t padding = 0;
        int32_t packingMode = 0;
        int32_t atlasWidth = 0;
        int32_t atlasHeight = 0;
        int32_t characterSetSelectionMode = 0;
        xk::Ref<System::String> characterSequence;
        xk::Ref<System::String> referencedFontAssetGUID;
        xk::Ref<System::String> referencedTextAssetGUID;
        int32_t fontStyle = 0;
        float fontStyleModifier = 0;
        int32_t renderMode = 0;
        bool includeFontFeatures = false;

        FontAssetCreationSettings() = default;
        FontAssetCreationSettings(xk::Ref<System::String> sourceFontFileGUID, int32_t pointSize,
                                  int32_t pointSizeSamplingMode, int32_t padding, int32_t packingMode,
                                  int32_t atlasWidth, int32_t atlasHeight, int32_t characterSelectionMode,
                                  xk::Ref<System::String> characterSet, int32_t renderMode);
    };

    struct GLR_SpriteFrame
    {
        XK_STRUCT(GLR_SpriteFrame)
        float x = 0, y = 0, w = 0, h = 0;
        // "x: X  y: Y  h: H  w: W", one decimal.
        xk::Ref<System::String> ToString() const;
    };

    struct GLR_SpriteSize
    {
        XK_STRUCT(GLR_SpriteSize)
        float w = 0, h = 0;
        // "w: W  h: H", one decimal.
        xk::Ref<System::String> ToString() const;
    };
} // namespace Zavazozizu
