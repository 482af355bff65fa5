#pragma once
// Offsets of the four edges of a rectangle (borders, margins, paddings), in
// pixels. Serialized as "m_Left", "m_Right", "m_Top", "m_Bottom".

#include <cstdint>

struct RectOffset
{
    int32_t m_Left = 0;
    int32_t m_Right = 0;
    int32_t m_Top = 0;
    int32_t m_Bottom = 0;

    RectOffset() = default;
    RectOffset(int32_t left, int32_t right, int32_t top, int32_t bottom)
        : m_Left(left), m_Right(right), m_Top(top), m_Bottom(bottom)
    {
    }

    int32_t GetHorizontal() const { return m_Left + m_Right; }
    int32_t GetVertical() const { return m_Top + m_Bottom; }

    bool operator==(const RectOffset& o) const
    {
        return m_Left == o.m_Left && m_Right == o.m_Right && m_Top == o.m_Top && m_Bottom == o.m_Bottom;
    }
    bool operator!=(const RectOffset& o) const { return !(*this == o); }
};
