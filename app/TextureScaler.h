#pragma once
// Resizes a picture's pixels by point sampling or bilinear filtering, one slice of target rows
// per processor, the slices run on the job system (the calling thread helps while it waits, and
// the result is complete when the call returns: no thread outlives it, nothing is polled).
//
// Pixels are four floats, rows from the bottom. Point sampling steps the source by
// width / newWidth and height / newHeight; bilinear by 1 / (newWidth / (width - 1)) and
// 1 / (newHeight / (height - 1)), so a 2 x 2 source scaled to 400 x 225 reads only its four pixels and
// the bottom-left pixel keeps its colour. A source one pixel wide or high has no neighbour to
// blend with: its neighbours are clamped to the edge, so it is stretched, never read past.
//
// Thread: any thread but a job of the job system (the call waits on its own jobs); the inputs
// must stay untouched until it returns. Not re-entrant per destination buffer only: separate
// calls with separate buffers may run at once.

#include <cstdint>
#include <vector>

namespace studio
{
    struct ScaleColor
    {
        float r = 0, g = 0, b = 0, a = 0;
        bool operator==(const ScaleColor&) const = default;
    };

    enum class ScaleFilter
    {
        Point,
        Bilinear,
    };

    // Target rows [start, end).
    struct RowSlice
    {
        int32_t start = 0;
        int32_t end = 0;
        bool operator==(const RowSlice&) const = default;
    };

    // min(processors, newHeight) slices of newHeight / that many rows; the last slice also takes
    // the remainder. Fewer than one processor counts as one; no slices for newHeight <= 0.
    std::vector<RowSlice> SliceRows(int32_t processors, int32_t newHeight);

    // Scales `source` (width x height) into `target`, which it resizes to newWidth x newHeight.
    // False, with `target` untouched, when a size is 0 or below or `source` does not hold
    // width x height pixels.
    bool ScalePixels(const std::vector<ScaleColor>& source, int32_t width, int32_t height,
                     std::vector<ScaleColor>& target, int32_t newWidth, int32_t newHeight, ScaleFilter filter,
                     int32_t processors);
} // namespace studio
