#pragma once
// The brush size picker's seven sizes: index 0 is the largest brush, 6 the smallest. Each
// index has a stroke width (scene data) and a relative size 1 - (index + 1) / 7 that scales
// the brush cursor (base scale x size + 0.01 on each axis). `]` steps to a larger brush, `[`
// to a smaller one, both clamped to the ends.
//
// Main thread only.

#include <array>
#include <cstddef>
#include <cstdint>

namespace studio
{
    constexpr int32_t kBrushSizeCount = 7;

    // 1 - (index + 1) / 7 in single precision: 6/7 for index 0 down to 0 for index 6.
    float RelativeBrushSize(int32_t index);

    // The brush cursor sits on the colour well, which shows the current colour: it is drawn
    // black over a light colour and white over a dark one, so it shows at every colour.
    bool CursorIsDarkOn(float r, float g, float b);

    class BrushSizes
    {
      public:
        BrushSizes(const std::array<float, kBrushSizeCount>& widths, int32_t index);

        // False, and nothing changes, for an index outside 0..6.
        bool Select(int32_t index);
        void Larger() { Select(m_Index > 0 ? m_Index - 1 : 0); }
        void Smaller() { Select(m_Index < kBrushSizeCount - 1 ? m_Index + 1 : kBrushSizeCount - 1); }

        int32_t index() const { return m_Index; }
        float width() const { return m_Widths[std::size_t(m_Index)]; }
        float relativeSize() const { return RelativeBrushSize(m_Index); }
        // The cursor's scale on one axis for a base scale.
        float CursorScale(float base) const { return base * relativeSize() + 0.01f; }

      private:
        std::array<float, kBrushSizeCount> m_Widths;
        int32_t m_Index = 0;
    };
} // namespace studio
