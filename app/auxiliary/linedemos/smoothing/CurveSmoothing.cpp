/*
 * Fits a keyframe curve per axis with the point index as time, then walks the gaps in order,
 * copying each input point and adding curve samples after it. The sample budget is shared by all
 * gaps, so a long early gap can leave later ones with none.
 */
#include "app/auxiliary/linedemos/smoothing/CurveSmoothing.h"

#include "Runtime/Math/AnimationCurve.h"

#include <algorithm>
#include <cmath>

namespace auxiliary
{
    std::vector<CurvePoint> SmoothCurveThrough(const std::vector<CurvePoint>& points, CurveAxes axes, float spacing)
    {
        const size_t count = std::min(points.size(), kMaxSmoothedPoints);
        // The negated comparison also catches NaN, which compares false with everything.
        if (!(spacing > 0.0f) || !std::isfinite(spacing) || count < 2)
            return std::vector<CurvePoint>(points.begin(), points.begin() + std::ptrdiff_t(count));
        const bool threeAxes = axes == CurveAxes::Three;
        AnimationCurve curves[3];
        for (size_t i = 0; i < count; ++i)
        {
            const float coordinates[3] = {points[i].x, points[i].y, points[i].z};
            for (int axis = 0; axis < (threeAxes ? 3 : 2); ++axis)
                curves[axis].AddKey(AnimationCurve::Keyframe(float(i), coordinates[axis]));
        }
        // Smoothing waits until all keys are in, because a key's tangent depends on both its
        // neighbours.
        for (int axis = 0; axis < (threeAxes ? 3 : 2); ++axis)
            for (int key = 0; key < int(count); ++key)
                curves[axis].SmoothTangents(key, 0.0f);

        std::vector<CurvePoint> out;
        out.reserve(std::min(count * 2, kMaxSmoothedPoints));
        for (size_t i = 0; i + 1 < count; ++i)
        {
            out.push_back(points[i]);
            const CurvePoint& a = points[i];
            const CurvePoint& b = points[i + 1];
            const float dz = threeAxes ? b.z - a.z : 0.0f;
            // Squaring in double keeps large float differences from overflowing to infinity.
            const double gap =
                std::sqrt(double(b.x - a.x) * (b.x - a.x) + double(b.y - a.y) * (b.y - a.y) + double(dz) * dz);
            // Room is kept for the points still to come; a gap that is not finite gets no samples.
            const double room = double(kMaxSmoothedPoints - out.size() - (count - 1 - i));
            const double steps = std::isfinite(gap) ? std::floor(gap / double(spacing)) : 0.0;
            // Capping before the cast keeps a huge quotient within int64_t range. n parts give n -
            // 1 samples, hence room + 1: a gap of 20 at spacing 5 gives n = 4 and samples at i +
            // 0.25, 0.5 and 0.75.
            const int64_t n = int64_t(std::min(steps, room + 1));
            for (int64_t k = 1; k < n; ++k)
            {
                const float t = float(i) + float(double(k) / double(n));
                out.push_back({curves[0].Evaluate(t), curves[1].Evaluate(t), threeAxes ? curves[2].Evaluate(t) : 0.0f});
            }
        }
        out.push_back(points[count - 1]);
        return out;
    }
} // namespace auxiliary
