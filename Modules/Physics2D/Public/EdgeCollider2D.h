#pragma once
// EdgeCollider2D: a collider of one open line strip with an optional thickness. Each build
// maps the points into body space, drops points within 0.007 of the previous kept one and
// makes one solver chain of the rest (at least 2), whose radius is the edge radius plus the
// settings' default contact offset. Main thread.
#include "Modules/Physics2D/Public/Collider2D.h"

class EdgeCollider2D : public Collider2D
{
    DECLARE_OBJECT_CLASS(EdgeCollider2D, Collider2D)
    DECLARE_OBJECT_SERIALIZE()

  public:
    EdgeCollider2D(MemLabelId label, ObjectCreationMode mode);

    void Reset() override;
    // Beside a renderer with bounds: the segment across the bounds' width, through their
    // centre, in the object's own space (the unit segment for a width within the weld
    // distance). Nothing changes without a renderer or with empty bounds.
    void ResetFromContext() override;
    void CheckConsistency() override;
    int GetCompositeShapeKind() const override { return 0; }

    float GetEdgeRadius() const { return m_EdgeRadius; }
    void SetEdgeRadius(float radius);
    const dynamic_array<Vector2f>& GetPoints() const { return m_Points; }
    // False, changing nothing, for null or fewer than 2 points; a non-finite point is stored
    // as (0, 0).
    bool SetPoints(const Vector2f* points, size_t count);
    // The points become the polygon's first path (a polygon without paths changes nothing).
    void SetPolygon(const Polygon2D& polygon) override;

  protected:
    ~EdgeCollider2D() override;
    bool GenerateShapes(ShapeList& shapes, const Matrix4x4f& shapeTransform) override;

  private:
    float m_EdgeRadius = 0.0f;
    dynamic_array<Vector2f> m_Points;
};

DECLARE_REGISTER_CLASS(EdgeCollider2D)
