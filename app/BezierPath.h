#pragma once
// The stroke renderer's cubic path: a polyline turned into two control points per input point
// (`Interpolate`), sampled either per curve (fixed steps, adaptive subdivision) or over every
// window of four consecutive control points at t = 0.4, 0.5 and 0.6 (`WindowSamples`, what
// strokes draw). Also the two small rules of a stroke around it: which new finger point is
// kept, and one step of a drip's moving end.
//
// Plain values; no engine. Not thread-safe per object.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace studio
{
    struct Point3
    {
        float x = 0, y = 0, z = 0;
        friend bool operator==(const Point3&, const Point3&) = default;
    };

    Point3 operator+(Point3 a, Point3 b);
    Point3 operator-(Point3 a, Point3 b);
    Point3 operator*(Point3 a, float s);
    float Length(Point3 a);
    float SquaredLength(Point3 a);
    // Unit length; a vector of length 1e-5 or less becomes zero.
    Point3 Normalised(Point3 a);

    class BezierPath
    {
      public:
        const std::vector<Point3>& controlPoints() const { return m_Controls; }
        // (control points - 1) / 3, integer division, as of the last rebuild of the list.
        int32_t curveCount() const { return m_CurveCount; }

        void SetControlPoints(const std::vector<Point3>& points);
        // Fewer than 2 points leave no control points (and curveCount as it was); n points
        // give 2n: each point's incoming and outgoing handle along the tangent through its
        // neighbours, `scale` times the neighbour's distance. The points themselves are not kept.
        void Interpolate(const std::vector<Point3>& points, float scale);
        // Thins `source` by the two squared distances, then interpolates what is left.
        void SamplePoints(const std::vector<Point3>& source, float minSquareDistance, float maxSquareDistance,
                          float scale);

        // The point at t on curve k (control points 3k .. 3k + 3); false past the list.
        bool PointOnCurve(int32_t k, float t, Point3& out) const;
        static Point3 BezierPoint(float t, Point3 p0, Point3 p1, Point3 p2, Point3 p3);

        // The first point of curve 0, then t = 0.1 .. 1 of every curve.
        std::vector<Point3> FixedSamples() const;
        // Over every window of four control points: t = 0 of the first window, then t = 0.4,
        // 0.5 and 0.6 of each. n >= 2 input points give 6n - 8 samples.
        std::vector<Point3> WindowSamples() const;
        // Each curve subdivided until its pieces are short or straight; shared ends once.
        std::vector<Point3> AdaptiveSamples() const;
        std::vector<Point3> AdaptiveCurveSamples(int32_t k) const;
        // Inserts the midpoints of [t0, t1] of curve k into `list` from `insertAt`; how many.
        int32_t Subdivide(int32_t k, float t0, float t1, std::vector<Point3>& list, int32_t insertAt) const;

      private:
        std::vector<Point3> m_Controls;
        int32_t m_CurveCount = 0;
    };

    // The line a stroke draws through its kept points: the window samples, then the last point
    // itself. The samples stop at t = 0.6 of the last window, which for a stroke of two points
    // (a fast drag whose moves all came in one frame) is little more than half way; the line
    // must end where the finger lifted. Fewer than 2 points draw nothing.
    std::vector<Point3> StrokeLine(const std::vector<Point3>& points, float scale);

    // Whether a stroke of `count` kept points, the newest `last`, keeps p: always with fewer
    // than 2 points (`last` is then not read), else when p is at least `minDistance` from it.
    bool StrokeAcceptsPoint(size_t count, Point3 last, Point3 p, float minDistance);

    // A drip's moving end and width one frame on: each eases toward its target by its rate
    // times dt (the factor clamped to [0, 1]); z stays.
    struct DripState
    {
        Point3 end, target;
        float endWidth = 0, targetEndWidth = 0;
        float moveRate = 0, widthRate = 0;
    };
    void StepDrip(DripState& drip, float dt);
} // namespace studio
