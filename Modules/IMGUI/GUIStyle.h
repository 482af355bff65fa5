#pragma once
// The data of an immediate-mode GUI style: its name, the look of its eight
// states, its four edge offsets, font, text layout and fixed size. Only the data
// lives here; drawing and layout belong to the GUI module.
//
// Texture and font references are held as instance IDs (0 = none). The
// defaults are those of a style made by its parameterless constructor.

#include "Runtime/Core/Containers/String.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/RectOffset.h"
#include "Runtime/Math/Vector2.h"

#include <cstdint>

struct GUIStyleState
{
    int32_t m_Background = 0; // instance ID of a Texture2D
    ColorRGBAf m_TextColor = ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f);

    bool operator==(const GUIStyleState& o) const
    {
        return m_Background == o.m_Background && m_TextColor == o.m_TextColor;
    }
    bool operator!=(const GUIStyleState& o) const { return !(*this == o); }
};

struct GUIStyle
{
    core::string m_Name;
    GUIStyleState m_Normal;
    GUIStyleState m_Hover;
    GUIStyleState m_Active;
    GUIStyleState m_Focused;
    GUIStyleState m_OnNormal;
    GUIStyleState m_OnHover;
    GUIStyleState m_OnActive;
    GUIStyleState m_OnFocused;
    RectOffset m_Border;
    RectOffset m_Margin;
    RectOffset m_Padding;
    RectOffset m_Overflow;
    int32_t m_Font = 0; // instance ID of a Font
    int32_t m_Alignment = 0;
    bool m_WordWrap = false;
    bool m_RichText = true;
    int32_t m_TextClipping = 0;
    int32_t m_ImagePosition = 0;
    Vector2f m_ContentOffset;
    Vector2f m_ClipOffset; // run-time only: never serialized
    float m_FixedWidth = 0.0f;
    float m_FixedHeight = 0.0f;
    int32_t m_FontSize = 0;
    int32_t m_FontStyle = 0;
    bool m_StretchWidth = true;
    bool m_StretchHeight = false;

    // Every serialized member (the run-time clip offset is not compared).
    bool operator==(const GUIStyle& o) const;
    bool operator!=(const GUIStyle& o) const { return !(*this == o); }
};

inline bool GUIStyle::operator==(const GUIStyle& o) const
{
    return m_Name == o.m_Name && m_Normal == o.m_Normal && m_Hover == o.m_Hover && m_Active == o.m_Active &&
           m_Focused == o.m_Focused && m_OnNormal == o.m_OnNormal && m_OnHover == o.m_OnHover &&
           m_OnActive == o.m_OnActive && m_OnFocused == o.m_OnFocused && m_Border == o.m_Border &&
           m_Margin == o.m_Margin && m_Padding == o.m_Padding && m_Overflow == o.m_Overflow && m_Font == o.m_Font &&
           m_Alignment == o.m_Alignment && m_WordWrap == o.m_WordWrap && m_RichText == o.m_RichText &&
           m_TextClipping == o.m_TextClipping && m_ImagePosition == o.m_ImagePosition &&
           m_ContentOffset == o.m_ContentOffset && m_FixedWidth == o.m_FixedWidth && m_FixedHeight == o.m_FixedHeight &&
           m_FontSize == o.m_FontSize && m_FontStyle == o.m_FontStyle && m_StretchWidth == o.m_StretchWidth &&
           m_StretchHeight == o.m_StretchHeight;
}
