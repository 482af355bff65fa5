#include "app/BrushSizes.h"

namespace studio
{
    float RelativeBrushSize(int32_t index)
    {
        return float(index + 1) / -7.0f + 1.0f;
    }

    bool CursorIsDarkOn(float r, float g, float b)
    {
        // Relative luminance of the colour's channels as stored (no gamma step: the cut only
        // has to part light colours from dark ones).
        return 0.2126f * r + 0.7152f * g + 0.0722f * b > 0.5f;
    }

    BrushSizes::BrushSizes(const std::array<float, kBrushSizeCount>& widths, int32_t index) : m_Widths(widths)
    {
        if (!Select(index))
            m_Index = 0;
    }

    bool BrushSizes::Select(int32_t index)
    {
        if (index < 0 || index >= kBrushSizeCount)
            return false;
        m_Index = index;
        return true;
    }
} // namespace studio
