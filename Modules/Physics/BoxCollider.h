#pragma once
// BoxCollider: a box of "m_Size" around "m_Center" in its transform's space, scaled by the
// transform's world scale (negative sizes and scales count by their magnitude, with a warning
// at the next step; a zero one as the smallest positive float). Threads: main thread.
#include "Modules/Physics/Collider.h"
#include "Runtime/Math/Vector3.h"

class BoxCollider : public Collider
{
    DECLARE_OBJECT_CLASS(BoxCollider, Collider)
    DECLARE_OBJECT_SERIALIZE()

  public:
    BoxCollider(MemLabelId label, ObjectCreationMode mode);

    void Reset() override;
    // Added to a game object: the box fits what its renderer draws (in the object's space), or
    // is the unit box without a renderer or with empty bounds.
    void ResetFromContext() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;

    const Vector3f& GetSize() const { return m_Size; }
    // A size that is not finite is refused with an error.
    void SetSize(const Vector3f& size);
    const Vector3f& GetCenter() const { return m_Center; }
    void SetCenter(const Vector3f& center);
    // Half the size under the transform's world scale times `extraScale`, each at least
    // single-precision epsilon (a flat or non-finite box keeps a sliver).
    Vector3f GetScaledHalfExtents(const Vector3f& extraScale) const;
    // The box as it would stand under `transform`: its centre goes through that transform's
    // whole matrix, as it does through its own.
    void GetBoundsAtTransform(Transform& transform, Vector3f& centre, Vector3f& extents) const override;

  protected:
    ~BoxCollider() override;
    bool BuildGeometry(p3::Geometry& geometry) override;
    Vector3f GetLocalCenter() const override { return m_Center; }
    // The box takes its new half extents in place, so its contact pairs and their messages go on.
    bool RefreshScaledGeometry() override;
    void UnlinkReports() override;

  private:
    Vector3f SignedHalfExtents(const Vector3f& extraScale) const;
    // The shape at the current size, in place; a new shape when it cannot take it.
    void RefreshSize();

    PendingColliderReport m_NegativeScaleReport;
    PendingColliderReport m_RuntimeFitReport;
    Vector3f m_Size{1.0f, 1.0f, 1.0f};
    Vector3f m_Center{0.0f, 0.0f, 0.0f};
};

DECLARE_REGISTER_CLASS(BoxCollider)
