/*
 * Builds a list of cubic control points and samples points along the path it describes.
 * Interpolate derives the list from a polyline, SamplePoints thins a polyline before calling it,
 * and SetControlPoints stores a ready list. The samplers read that list either as separate curves
 * starting at control points 0, 3, 6 and so on, through PointOnCurve, or as windows that slide by
 * one control point. StrokeLine chains interpolation and window sampling for a stroke.
 */
#include "app/BezierPath.h"

#include <algorithm>
#include <cmath>

namespace studio
{
    Point3 operator+(Point3 a, Point3 b)
    {
        return {a.x + b.x, a.y + b.y, a.z + b.z};
    }

    Point3 operator-(Point3 a, Point3 b)
    {
        return {a.x - b.x, a.y - b.y, a.z - b.z};
    }

    Point3 operator*(Point3 a, float s)
    {
        return {a.x * s, a.y * s, a.z * s};
    }

    float SquaredLength(Point3 a)
    {
        return a.x * a.x + a.y * a.y + a.z * a.z;
    }

    float Length(Point3 a)
    {
        return std::sqrt(SquaredLength(a));
    }

    Point3 Normalised(Point3 a)
    {
        const float length = Length(a);
        return length > 1e-5f ? a * (1.0f / length) : Point3{};
    }

    namespace
    {
        float Dot(Point3 a, Point3 b)
        {
            return a.x * b.x + a.y * b.y + a.z * b.z;
        }

        // Rounding of a + (b - a) t can land just past b; the result stays between the two.
        float Lerp(float a, float b, float t)
        {
            const float v = a + (b - a) * std::clamp(t, 0.0f, 1.0f);
            return std::clamp(v, std::min(a, b), std::max(a, b));
        }
    } // namespace

    void BezierPath::SetControlPoints(const std::vector<Point3>& points)
    {
        m_Controls = points;
        // The size is made signed before subtracting, so an empty list gives -1 / 3 = 0 instead of
        // wrapping round. Eight points give 7 / 3 = 2 curves, with the eighth in neither.
        m_CurveCount = (int32_t(m_Controls.size()) - 1) / 3;
    }

    void BezierPath::Interpolate(const std::vector<Point3>& p, float s)
    {
        m_Controls.clear();
        const size_t n = p.size();
        // Returning here leaves m_CurveCount larger than the emptied list may support. The curve
        // samplers still stay in bounds because PointOnCurve checks the list's size, not the
        // count.
        if (n < 2)
            return;
        m_Controls.reserve(2 * n);
        for (size_t i = 0; i < n; ++i)
        {
            if (i == 0)
            {
                m_Controls.push_back(p[0]);
                m_Controls.push_back(p[0] + (p[1] - p[0]) * s);
            }
            else if (i == n - 1)
            {
                m_Controls.push_back(p[n - 1] - (p[n - 1] - p[n - 2]) * s);
                m_Controls.push_back(p[n - 1]);
            }
            else
            {
                // For x = 0, 4, 10 on a line and s = 0.2, the middle handles land at 4 - 0.2 * 4 =
                // 3.2 and 4 + 0.2 * 6 = 5.2.
                const Point3 tangent = Normalised(p[i + 1] - p[i - 1]);
                m_Controls.push_back(p[i] - tangent * (s * Length(p[i] - p[i - 1])));
                m_Controls.push_back(p[i] + tangent * (s * Length(p[i + 1] - p[i])));
            }
        }
        m_CurveCount = (int32_t(m_Controls.size()) - 1) / 3;
    }

    void BezierPath::SamplePoints(const std::vector<Point3>& source, float minSquareDistance, float maxSquareDistance,
                                  float scale)
    {
        if (source.size() < 2)
            return;
        std::vector<Point3> stack; // back is the top
        stack.push_back(source[0]);
        Point3 candidate = source[1];
        for (size_t i = 2; i < source.size(); ++i)
        {
            // The candidate is kept only if both it and the last kept point are far enough from
            // the next source point. The tests are strict, so even limits of 0 drop a candidate
            // equal to its successor.
            if (SquaredLength(candidate - source[i]) > minSquareDistance &&
                SquaredLength(stack.back() - source[i]) > maxSquareDistance)
                stack.push_back(candidate);
            candidate = source[i];
        }
        const Point3 p1 = stack.back();
        stack.pop_back();
        // Nothing under the top (every point between the ends was thinned out): no corner to
        // ease, the path runs between the two ends.
        if (stack.empty())
        {
            Interpolate({candidate, p1}, scale);
            return;
        }
        const Point3 p0 = stack.back();
        const Point3 tangent = Normalised(p0 - candidate);
        const float d2 = Length(candidate - p1);
        const float d1 = Length(p1 - p0);
        // Moves the corner by half the difference of its two sides, which evens them out. With p0,
        // p1 and candidate at x = 0, 4, 6, the sides are 4 and 2, the tangent is -1, and the
        // corner moves to 3.
        stack.push_back(p1 + tangent * ((d1 - d2) * 0.5f));
        stack.push_back(candidate);
        // The stack enumerates from its top.
        Interpolate(std::vector<Point3>(stack.rbegin(), stack.rend()), scale);
    }

    Point3 BezierPath::BezierPoint(float t, Point3 p0, Point3 p1, Point3 p2, Point3 p3)
    {
        const float u = 1.0f - t;
        return p0 * (u * u * u) + p1 * (3.0f * u * u * t) + p2 * (3.0f * u * t * t) + p3 * (t * t * t);
    }

    bool BezierPath::PointOnCurve(int32_t k, float t, Point3& out) const
    {
        // Negative k needs its own test: k = -1 gives 3 * -1 + 3 = 0, which would pass the size
        // test. On failure `out` is left untouched.
        if (k < 0 || size_t(3 * int64_t(k) + 3) >= m_Controls.size())
            return false;
        const size_t i = size_t(3 * k);
        out = BezierPoint(t, m_Controls[i], m_Controls[i + 1], m_Controls[i + 2], m_Controls[i + 3]);
        return true;
    }

    std::vector<Point3> BezierPath::FixedSamples() const
    {
        std::vector<Point3> out;
        Point3 p;
        for (int32_t k = 0; k < m_CurveCount; ++k)
        {
            // Later curves skip t = 0 because they start on the control point where the previous
            // curve ended.
            if (k == 0 && PointOnCurve(0, 0.0f, p))
                out.push_back(p);
            for (int32_t j = 1; j <= 10; ++j)
                if (PointOnCurve(k, float(j) / 10.0f, p))
                    out.push_back(p);
        }
        return out;
    }

    std::vector<Point3> BezierPath::WindowSamples() const
    {
        std::vector<Point3> out;
        // Signed arithmetic makes this -3 for an empty list, so the loop does not run.
        const int64_t windows = int64_t(m_Controls.size()) - 3;
        for (int64_t i = 0; i < windows; ++i)
        {
            const Point3 &c0 = m_Controls[size_t(i)], &c1 = m_Controls[size_t(i + 1)], &c2 = m_Controls[size_t(i + 2)],
                         &c3 = m_Controls[size_t(i + 3)];
            if (i == 0)
                out.push_back(BezierPoint(0.0f, c0, c1, c2, c3));
            for (int32_t j = 1; j <= 10; ++j)
            {
                const float t = float(j) / 10.0f;
                if (t >= 0.4f && t <= 0.6f)
                    out.push_back(BezierPoint(t, c0, c1, c2, c3));
            }
        }
        return out;
    }

    std::vector<Point3> BezierPath::AdaptiveCurveSamples(int32_t k) const
    {
        Point3 a, b;
        if (!PointOnCurve(k, 0.0f, a) || !PointOnCurve(k, 1.0f, b))
            return {};
        std::vector<Point3> list = {a, b};
        Subdivide(k, 0.0f, 1.0f, list, 1);
        return list;
    }

    int32_t BezierPath::Subdivide(int32_t k, float t0, float t1, std::vector<Point3>& list, int32_t insertAt) const
    {
        Point3 a, b, q;
        if (!PointOnCurve(k, t0, a) || !PointOnCurve(k, t1, b))
            return 0;
        if (SquaredLength(a - b) < 0.01f)
            return 0;
        const float m = (t0 + t1) * 0.5f;
        PointOnCurve(k, m, q);
        const Point3 u = Normalised(a - q), v = Normalised(b - q);
        // At a straight piece u and v point opposite ways and their dot product is -1. The 0.5
        // test forces the first split of a whole curve, since an S shape can have its midpoint on
        // the chord.
        if (!(Dot(u, v) > -0.99f || std::fabs(m - 0.5f) < 0.0001f))
            return 0;
        const int32_t left = Subdivide(k, t0, m, list, insertAt);
        // The left half has already shifted the slot for q. With insertAt = 1 and one point
        // inserted on the left, q goes in at 2 and the right half starts at 3, keeping the list in
        // order of t.
        const int32_t at = std::clamp(insertAt + left, int32_t(0), int32_t(list.size()));
        list.insert(list.begin() + at, q);
        const int32_t right = Subdivide(k, m, t1, list, insertAt + left + 1);
        return left + right + 1;
    }

    std::vector<Point3> BezierPath::AdaptiveSamples() const
    {
        std::vector<Point3> out;
        for (int32_t k = 0; k < m_CurveCount; ++k)
        {
            std::vector<Point3> curve = AdaptiveCurveSamples(k);
            // Drops the start shared with the previous curve; the empty test keeps the iterator
            // from stepping past the end.
            out.insert(out.end(), curve.begin() + (k > 0 && !curve.empty() ? 1 : 0), curve.end());
        }
        return out;
    }

    std::vector<Point3> StrokeLine(const std::vector<Point3>& points, float scale)
    {
        BezierPath path;
        path.Interpolate(points, scale);
        std::vector<Point3> line = path.WindowSamples();
        // The samples of a tap (every point at one place) already lie on it, up to rounding.
        if (!line.empty() && SquaredLength(line.back() - points.back()) > 1e-10f)
            line.push_back(points.back());
        return line;
    }

    bool StrokeAcceptsPoint(size_t count, Point3 last, Point3 p, float minDistance)
    {
        // Two points are the least Interpolate can use, so the second is taken at any distance.
        return count < 2 || Length(p - last) >= minDistance;
    }

    void StepDrip(DripState& d, float dt)
    {
        // The rate covers a share of the remaining distance: from 2 to 0.7 with a factor of 0.2,
        // the step ends at 1.74.
        d.end.x = Lerp(d.end.x, d.target.x, d.moveRate * dt);
        d.end.y = Lerp(d.end.y, d.target.y, d.moveRate * dt);
        d.endWidth = Lerp(d.endWidth, d.targetEndWidth, d.widthRate * dt);
    }
} // namespace studio
