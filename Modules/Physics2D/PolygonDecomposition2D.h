#pragma once
// The polygon collider's paths as solver pieces: each path mapped into body space and cleaned,
// all paths tessellated together (odd winding, so holes and double overlaps are left out)
// into convex polygons of at most 8 vertices, and every piece validated before it becomes a
// solver polygon. Degenerate input never reaches the solver: it is dropped silently.

#include "Modules/Physics2DSolver/b2PolygonShape.h"
#include "Runtime/Math/Polygon2D.h"
#include "Runtime/Utilities/dynamic_array.h"

class Matrix4x4f;

namespace PolygonDecomposition2D
{
    inline constexpr float kWeldDistance = 0.0025f;

    // Points of `path` in body space: q = transform x (p + offset); false (and `out` empty) when a
    // point is not finite or farther than 1e6 from the origin. Tiny coordinates become 0 and
    // points within the weld distance of the previous kept point are dropped.
    bool TransformPathToBody(const Polygon2D::TPath& path, const Matrix4x4f& transform, const Vector2f& offset,
                             dynamic_array<Vector2f>& out);
    // Whether 3 to 8 vertices make a convex piece the solver can take: welded, hulled, without
    // collinear vertices, slivers or a vanishing area.
    bool IsValidPolygonPiece(const Vector2f* vertices, int count, float weldDistanceSquared);
    // Appends one polygon per valid piece, with the solver's current polygon radius; true when
    // at least one was made.
    bool DecomposePaths(const Polygon2D::TPaths& paths, const Matrix4x4f& transform, const Vector2f& offset,
                        dynamic_array<b2PolygonShape>& out);
} // namespace PolygonDecomposition2D
