/*
 * Carries collider outlines through the clipping library and back. ConvertPathsToClipper makes
 * fixed-point paths, UnionPaths merges them and ends with ClosePathGaps, which is built on
 * OffsetPaths, and ConvertPathsFromClipper returns to floats. The scale passed on the way back has
 * to undo kClipperScale.
 */
#include "Modules/Physics2D/ColliderPathClipping.h"

#include "Runtime/Math/Matrix4x4.h"

#include <cmath>

namespace
{
    // Truncation toward zero of a scaled coordinate. A non-finite or enormous product has no
    // integer to truncate to (the conversion would be undefined) and would make the clipping
    // library refuse the path: such coordinates are pinned to a range the offsets stay inside.
    ClipperLib::cInt ToClipperCoordinate(float scaled)
    {
        const double kLimit = 1e15;
        double value = static_cast<double>(scaled);
        // NaN fails both comparisons below, so it needs its own test before the cast.
        if (std::isnan(value))
            return 0;
        if (value > kLimit)
            value = kLimit;
        else if (value < -kLimit)
            value = -kLimit;
        return static_cast<ClipperLib::cInt>(value);
    }
} // namespace

namespace ColliderPathClipping
{
    // Existing paths in the output are kept. A coordinate of 0.5 becomes 5000000, and an empty
    // path still yields an empty entry.
    void ConvertPathsToClipper(const Polygon2D::TPaths& paths, ClipperLib::Paths& out, const Matrix4x4f& transform,
                               const Vector2f& offset)
    {
        for (const Polygon2D::TPath& path : paths)
        {
            ClipperLib::Path integerPath;
            integerPath.reserve(path.size());
            for (const Vector2f& p : path)
            {
                Vector3f q = transform.MultiplyPoint3(Vector3f(p.x + offset.x, p.y + offset.y, 0.0f));
                integerPath.push_back(ClipperLib::IntPoint(ToClipperCoordinate(q.x * kClipperScale),
                                                           ToClipperCoordinate(q.y * kClipperScale)));
            }
            out.push_back(std::move(integerPath));
        }
    }

    void UnionPaths(const ClipperLib::Paths& in, ClipperLib::Paths& out)
    {
        ClipperLib::Clipper clipper;
        clipper.AddPaths(in, ClipperLib::ptSubject, true);
        // Under the non-zero rule, overlapping paths of equal winding merge, while a path wound
        // the other way inside another cancels to zero and stays a hole.
        clipper.Execute(ClipperLib::ctUnion, out, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
        ClosePathGaps(out, 500.0, 5000.0);
    }

    void ClosePathGaps(ClipperLib::Paths& paths, double offsetDistance, double cleaningDistance)
    {
        if (paths.empty())
            return;
        ClipperLib::CleanPolygons(paths, cleaningDistance);
        // At a distance of 500, growing bridges gaps narrower than 1000 units, or 0.0001 scene
        // units. Shrinking by twice that drops parts thinner than 1000, and the last step restores
        // the size.
        OffsetPaths(paths, offsetDistance);
        OffsetPaths(paths, -2.0 * offsetDistance);
        OffsetPaths(paths, offsetDistance);
        ClipperLib::CleanPolygons(paths, cleaningDistance);
    }

    void OffsetPaths(ClipperLib::Paths& paths, double delta)
    {
        if (paths.empty())
            return;
        ClipperLib::ClipperOffset offset(2.0, 0.25);
        offset.AddPaths(paths, ClipperLib::jtSquare, ClipperLib::etClosedPolygon);
        // Shrinking can make paths vanish, so the result may hold fewer paths than went in, or
        // none.
        ClipperLib::Paths result;
        offset.Execute(result, delta);
        paths.swap(result);
    }

    void ConvertPathsFromClipper(const ClipperLib::Paths& in, Polygon2D::TPaths& out, float scale)
    {
        out.resize(in.size());
        for (size_t i = 0; i < in.size(); ++i)
        {
            const ClipperLib::Path& integerPath = in[i];
            Polygon2D::TPath& path = out[i];
            // Left uninitialised because the loop below writes each point.
            path.resize_uninitialized(integerPath.size());
            for (size_t j = 0; j < integerPath.size(); ++j)
            {
                float x = static_cast<float>(static_cast<double>(integerPath[j].X));
                float y = static_cast<float>(static_cast<double>(integerPath[j].Y));
                path[j] = Vector2f(scale * x, scale * y);
            }
        }
    }
} // namespace ColliderPathClipping
