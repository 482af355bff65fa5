#pragma once
// The enumerations of text settings (image "KolviEngine.TextRenderingModule.dll"): the
// font style, the anchor of text in its rectangle and the wrap modes of the two axes.
// Values are those the native text generator reads.

#include "xk/object.h"

#include <cstdint>

namespace KolviEngine
{
    enum class FontStyle : int32_t
    {
        Normal = 0,
        Bold = 1,
        Italic = 2,
        BoldAndItalic = 3,
    };

    enum class TextAnchor : int32_t
    {
        UpperLeft = 0,
        UpperCenter = 1,
        UpperRight = 2,
        MiddleLeft = 3,
        MiddleCenter = 4,
        MiddleRight = 5,
        LowerLeft = 6,
        LowerCenter = 7,
        LowerRight = 8,
    };

    // Wrap: lines break at the width. Overflow: no wrapping.
    enum class HorizontalWrapMode : int32_t
    {
        Wrap = 0,
        Overflow = 1,
    };

    // Truncate: lines past the height are dropped. Overflow: the text may exceed it.
    enum class VerticalWrapMode : int32_t
    {
        Truncate = 0,
        Overflow = 1,
    };
} // namespace KolviEngine

XK_ENUM_DECL(KolviEngine::FontStyle)
XK_ENUM_DECL(KolviEngine::TextAnchor)
XK_ENUM_DECL(KolviEngine::HorizontalWrapMode)
XK_ENUM_DECL(KolviEngine::VerticalWrapMode)
