/*
 * Computes camera zoom steps, smooths point lists, samples curves through handles and detects
 * moved points, keeping no state between calls. The two path functions share one route: Keyed
 * turns each axis into a curve whose time is the handle's index, then WalkPath walks the segments
 * and calls back either with a handle's index or with a curve time. Handles are copied and only
 * the samples between them are evaluated, so a path passes through its handles exactly.
 */
#include "app/SceneHelpers.h"

#include "Runtime/Math/AnimationCurve.h"

#include <algorithm>
#include <cmath>

namespace studio
{
    ZoomStep ZoomTowards(const Vector3f& position, const Vector3f& point, float size, float amount, float minSize,
                         float maxSize)
    {
        ZoomStep step;
        // Dividing before the zero check is harmless with IEEE floats: the infinity is never used,
        // as the next test returns first. That test also catches a product so small that its
        // reciprocal overflows, and NaN input. A negative amount makes the factor negative, which
        // moves the object away from the point.
        const float factor = 1.0f / (size * amount);
        if (size * amount == 0.0f || !std::isfinite(factor))
            return step;
        step.applied = true;
        step.position = position + (point - position) * factor;
        step.size = std::min(std::max(size - amount, minSize), maxSize);
        return step;
    }

    void SmoothQuadratic(std::vector<Vector3f>& points)
    {
        const size_t n = points.size();
        // Written as i + 1 < n because n - 2 would wrap round for an empty list. Both end points
        // keep their values.
        for (size_t i = 1; i + 1 < n; ++i)
        {
            const float t = float(i) / float(n);
            const float u = 1.0f - t;
            points[i] = points[i - 1] * (u * u) + points[i] * (2.0f * u * t) + points[i + 1] * (t * t);
        }
    }

    namespace
    {
        // Reads one axis out of an array of vectors: `stride` is the number of floats from one
        // point to the next, so the vector type must be plain packed floats. A null `values` is
        // fine when count is 0.
        AnimationCurve Keyed(const float* values, size_t count, size_t stride)
        {
            AnimationCurve curve;
            for (size_t i = 0; i < count; ++i)
                curve.AddKey(AnimationCurve::Keyframe(float(i), values[i * stride]));
            // Needs its own loop after the keys are in: a key's smoothed tangent depends on its
            // neighbours.
            for (size_t i = 0; i < count; ++i)
                curve.SmoothTangents(int(i), 0.0f);
            return curve;
        }

        // Calls sample(t) for each curve sample between the points, emit(j) for each point.
        template <class Point, class Length, class Emit, class Sample>
        void WalkPath(const std::vector<Point>& points, float spacing, Length length, Emit emit, Sample sample)
        {
            const size_t n = points.size();
            const bool sampled = spacing > 0.0f && std::isfinite(spacing);
            // The handles are reserved first, so samples running out never costs the path its
            // later handles or its end.
            size_t budget = kMaxPathPoints > n ? kMaxPathPoints - n : 0;
            for (size_t j = 0; j < n; ++j)
            {
                emit(j);
                if (!sampled || j + 1 >= n)
                    continue;
                const float segments = std::floor(length(points[j + 1], points[j]) / spacing);
                // Negated so that a NaN length is skipped too. One segment would have no inner
                // sample anyway.
                if (!(segments >= 2.0f))
                    continue;
                // Capped while still a float, since converting a float too large for size_t is
                // undefined.
                const size_t m = segments < float(kMaxPathPoints) ? size_t(segments) : kMaxPathPoints;
                for (size_t k = 1; k < m && budget > 0; ++k, --budget)
                    sample(float(k) / float(m) + float(j));
            }
        }
    } // namespace

    std::vector<Vector3f> CurvePath3D(const std::vector<Vector3f>& points, float spacing)
    {
        const float* values = points.empty() ? nullptr : &points[0].x;
        const AnimationCurve x = Keyed(values, points.size(), 3);
        const AnimationCurve y = Keyed(values ? values + 1 : nullptr, points.size(), 3);
        const AnimationCurve z = Keyed(values ? values + 2 : nullptr, points.size(), 3);
        std::vector<Vector3f> path;
        WalkPath(
            points, spacing, [](const Vector3f& a, const Vector3f& b) { return Magnitude(a - b); },
            [&](size_t j) { path.push_back(points[j]); },
            [&](float t) { path.push_back(Vector3f(x.Evaluate(t), y.Evaluate(t), z.Evaluate(t))); });
        return path;
    }

    std::vector<Vector2f> CurvePath2D(const std::vector<Vector2f>& points, float spacing)
    {
        const float* values = points.empty() ? nullptr : &points[0].x;
        const AnimationCurve x = Keyed(values, points.size(), 2);
        const AnimationCurve y = Keyed(values ? values + 1 : nullptr, points.size(), 2);
        std::vector<Vector2f> path;
        WalkPath(
            points, spacing,
            [](const Vector2f& a, const Vector2f& b) { return Magnitude(Vector3f(a.x - b.x, a.y - b.y, 0.0f)); },
            [&](size_t j) { path.push_back(points[j]); },
            [&](float t) { path.push_back(Vector2f(x.Evaluate(t), y.Evaluate(t))); });
        return path;
    }

    bool AnyMoved(const std::vector<Vector3f>& positions, const std::vector<Vector3f>& previous)
    {
        // Stops at the shorter list, so entries without a partner are not compared.
        for (size_t i = 0; i < positions.size() && i < previous.size(); ++i)
            if (SqrMagnitude(positions[i] - previous[i]) >= 9.99999944e-11f)
                return true;
        return false;
    }
} // namespace studio
