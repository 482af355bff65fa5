#pragma once
// KolviEngine.TextGenerationSettings, UICharInfo and UILineInfo (image
// "KolviEngine.TextRenderingModule.dll"): the settings a text generator lays a text out
// with, and the character and line records it hands back (the native generator's layout:
// 12 and 16 bytes). Any thread.

#include "KolviEngine/Color.h"
#include "KolviEngine/TextEnumerations.h"
#include "KolviEngine/Vector2.h"

namespace KolviEngine
{
    using xk::Ref;
    class Font;

    struct TextGenerationSettings
    {
        XK_STRUCT(TextGenerationSettings)
        Ref<Font> font;
        Color color;
        int32_t fontSize = 0;
        float lineSpacing = 0;
        bool richText = false;
        float scaleFactor = 0;
        FontStyle fontStyle = FontStyle::Normal;
        TextAnchor textAnchor = TextAnchor::UpperLeft;
        bool alignByGeometry = false;
        bool resizeTextForBestFit = false;
        int32_t resizeTextMinSize = 0;
        int32_t resizeTextMaxSize = 0;
        bool updateBounds = false;
        VerticalWrapMode verticalOverflow = VerticalWrapMode::Truncate;
        HorizontalWrapMode horizontalOverflow = HorizontalWrapMode::Wrap;
        Vector2 generationExtents;
        Vector2 pivot;
        bool generateOutOfBounds = false;

        // Equal when every setting but generateOutOfBounds matches: floats (colour
        // channels, line spacing, scale factor, extents, pivot) approximately, the font by
        // engine identity, the rest exactly.
        bool Equals(TextGenerationSettings other) const;
    };

    struct UICharInfo
    {
        XK_STRUCT(UICharInfo)
        Vector2 cursorPos;
        float charWidth = 0;
    };
    static_assert(sizeof(UICharInfo) == 12, "the native generator writes 12-byte character records");

    struct UILineInfo
    {
        XK_STRUCT(UILineInfo)
        int32_t startCharIdx = 0;
        int32_t height = 0;
        float topY = 0;
        float leading = 0;
    };
    static_assert(sizeof(UILineInfo) == 16, "the native generator writes 16-byte line records");
} // namespace KolviEngine
