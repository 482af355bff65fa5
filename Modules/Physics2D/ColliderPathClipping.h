#pragma once
// Path operations of the polygon collider's auto-tiled outlines: float paths to the clipping
// library's integer paths (1e7 units per scene unit) and back, their union, and the gap
// closing (clean, offset out, in by twice, out again, clean). Every call builds its own
// clipping objects; main thread.

#include "Runtime/Math/Polygon2D.h"

#include <clipper.hpp>

class Matrix4x4f;

namespace ColliderPathClipping
{
    inline constexpr float kClipperScale = 10000000.0f;

    // Appends one integer path per float path: q = transform x (p + offset, 0), each coordinate
    // times 1e7 in single precision, truncated toward zero.
    void ConvertPathsToClipper(const Polygon2D::TPaths& paths, ClipperLib::Paths& out, const Matrix4x4f& transform,
                               const Vector2f& offset);
    // Non-zero union of all paths as closed subjects, then ClosePathGaps(out, 500, 5000).
    void UnionPaths(const ClipperLib::Paths& in, ClipperLib::Paths& out);
    void ClosePathGaps(ClipperLib::Paths& paths, double offsetDistance, double cleaningDistance);
    // Square joins, closed polygons, miter limit 2, arc tolerance 0.25.
    void OffsetPaths(ClipperLib::Paths& paths, double delta);
    // Each point (scale x float(x), scale x float(y)); pass the reciprocal of the scale used on the way in.
    void ConvertPathsFromClipper(const ClipperLib::Paths& in, Polygon2D::TPaths& out, float scale);
} // namespace ColliderPathClipping
