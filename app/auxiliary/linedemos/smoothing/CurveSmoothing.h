#pragma once
// A smooth curve through a stroke's points: one keyframe curve per axis with a key per point
// (time = the point's index), every key's tangents smoothed with weight 0, and between two
// neighbours as many evenly timed samples of the curves as the gap holds `spacing` (a gap of
// length L gets floor(L / spacing) - 1 of them). The points themselves stay in the result, the
// last one alone at its end.
//
// The result holds at most kMaxSmoothedPoints points (the line kit's limit): a stroke that would
// make more gets fewer samples in its later gaps, never a longer list. A spacing that is not a
// positive finite number leaves the points as they are; points past the limit are left out.
// Thread: any; no state.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace auxiliary
{
    inline constexpr size_t kMaxSmoothedPoints = 16383;

    struct CurvePoint
    {
        float x = 0, y = 0, z = 0;
    };

    enum class CurveAxes : int32_t
    {
        // x and y; z stays 0 and the gaps are measured in the plane.
        Two = 2,
        Three = 3,
    };

    std::vector<CurvePoint> SmoothCurveThrough(const std::vector<CurvePoint>& points, CurveAxes axes, float spacing);
} // namespace auxiliary
