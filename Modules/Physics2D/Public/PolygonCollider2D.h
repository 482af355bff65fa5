#pragma once
// PolygonCollider2D: a collider of closed paths (outlines and holes, any winding). Each
// build maps the paths into body space, cleans them and tessellates them (odd winding) into
// convex pieces of at most 8 vertices; every valid piece becomes one solver polygon.
// Degenerate paths and pieces are dropped silently. With auto tiling on and the sprite
// drawn sliced or tiled, the paths are first laid out as the renderer draws the sprite and
// merged, and the collider rebuilds whenever the renderer announces a new layout. Main thread.
#include "Modules/Physics2D/Public/Collider2D.h"
#include "Modules/Physics2D/Public/ColliderTilingExtension.h"
#include "Runtime/Math/Polygon2D.h"

#include <clipper.hpp>

class PolygonCollider2D : public Collider2D, public ColliderTilingExtension
{
    DECLARE_OBJECT_CLASS(PolygonCollider2D, Collider2D)
    DECLARE_OBJECT_SERIALIZE()

  public:
    PolygonCollider2D(MemLabelId label, ObjectCreationMode mode);

    // The collider's defaults, auto tiling off and no paths.
    void Reset() override;
    // On a game object: the default shape, then the sprite renderer's tiling record.
    void ResetFromContext() override;
    void CheckConsistency() override;
    int GetCompositeShapeKind() const override { return 2; }

    const Polygon2D& GetPolygon() const { return m_Points; }
    size_t GetPathCount() const { return m_Points.GetPathCount(); }
    // Callers refuse a negative count before they get here.
    void SetPathCount(size_t count);
    // An empty point list changes nothing; a bad index is reported by the polygon.
    void SetPath(size_t index, const Vector2f* points, size_t count);
    // The default shape: a regular pentagon around the centre of the game object's renderer
    // bounds in its local space, as wide as their larger half-extent (radius 1 around the
    // origin without a renderer).
    void SetDefaultShape();
    // The outline of the sprite the game object's sprite renderer draws: the sprite's own
    // physics outlines, else one traced from it. False, with the paths left alone, when there
    // is no such sprite or it yields no path.
    bool SetShapeFromSprite();
    // Path 0 becomes the polygon's first path (a polygon without paths changes nothing).
    void SetPolygon(const Polygon2D& polygon) override;
    // The paths (tiled and merged while tiling is active) as clipping paths in body space.
    bool GenerateCompositePaths(ClipperLib::Paths& paths, const Matrix4x4f& shapeTransform) const;
    void OnTilingChanged() override;

  protected:
    ~PolygonCollider2D() override;
    bool GenerateShapes(ShapeList& shapes, const Matrix4x4f& shapeTransform) override;

  private:
    // The paths laid out by the stored tiling record and merged; false when nothing is left.
    bool TiledPaths(Polygon2D::TPaths& out) const;

    Polygon2D m_Points;
};

DECLARE_REGISTER_CLASS(PolygonCollider2D)
