#pragma once
// PolygonCollider2D: a collider of closed paths (outlines and holes, any winding). Each
// build maps the paths into body space, cleans them and tessellates them (odd winding) into
// convex pieces of at most 8 vertices; every valid piece becomes one solver polygon.
// Degenerate paths and pieces are dropped silently. Main thread.
#include "Modules/Physics2D/Public/Collider2D.h"
#include "Runtime/Math/Polygon2D.h"

class PolygonCollider2D : public Collider2D
{
    DECLARE_OBJECT_CLASS(PolygonCollider2D, Collider2D)
    DECLARE_OBJECT_SERIALIZE()

  public:
    PolygonCollider2D(MemLabelId label, ObjectCreationMode mode);

    void Reset() override;
    void CheckConsistency() override;
    int GetCompositeShapeKind() const override { return 2; }

    const Polygon2D& GetPolygon() const { return m_Points; }
    size_t GetPathCount() const { return m_Points.GetPathCount(); }
    // Callers refuse a negative count before they get here.
    void SetPathCount(size_t count);
    // An empty point list changes nothing; a bad index is reported by the polygon.
    void SetPath(size_t index, const Vector2f* points, size_t count);
    // The default shape: a regular pentagon of radius 1 around the origin.
    void SetDefaultShape();

  protected:
    ~PolygonCollider2D() override;
    bool GenerateShapes(ShapeList& shapes, const Matrix4x4f& shapeTransform) override;

  private:
    bool m_AutoTiling = false;
    Polygon2D m_Points;
};

DECLARE_REGISTER_CLASS(PolygonCollider2D)
