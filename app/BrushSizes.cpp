#include "app/BrushSizes.h"

namespace studio
{
    float RelativeBrushSize(int32_t index)
    {
        return float(index + 1) / -7.0f + 1.0f;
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
