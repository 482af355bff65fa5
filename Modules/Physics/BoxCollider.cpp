/*
 * Turns a stored size and centre into a box shape, scaled by the transform and forced positive. A
 * new size goes through RefreshSize, which tries to replace the live shape's geometry in place and
 * otherwise calls GeometryChanged; a new centre only moves an existing shape. The setters refuse
 * vectors that are not finite and AwakeFromLoad replaces them, while a negative size is stored as
 * given and made positive only for the geometry. Two queued reports warn of negative boxes and of
 * boxes fitted at runtime.
 */
#include "Modules/Physics/BoxCollider.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Serialize/MathTransferProxies.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Transform/Transform.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

IMPLEMENT_REGISTER_CLASS_WITH_CALLBACKS(BoxCollider, "BoxCollider", "Physics", 65, nullptr, nullptr, nullptr)
IMPLEMENT_OBJECT_SERIALIZE(BoxCollider)

namespace
{
    bool FiniteBoxVector(const Vector3f& v)
    {
        return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
    }
} // namespace

BoxCollider::BoxCollider(MemLabelId label, ObjectCreationMode mode)
    : Super(label, mode),
      m_NegativeScaleReport(*this,
                            "BoxColliders does not support negative scale or size.\nThe effective box size has been "
                            "forced positive and is likely to give unexpected collision geometry.\nIf you absolutely "
                            "need to use negative scaling you can use the convex MeshCollider.",
                            PendingColliderReport::Severity::Warning),
      m_RuntimeFitReport(*this,
                         "BoxColliders created at Runtime does not work well with Statically Combined meshes.\n"
                         "Statically Combined meshes cannot be expected to have the same size as the original Mesh.\n"
                         "Please either add the BoxColliders in the Editor or avoid setting the GameObject to Static.",
                         PendingColliderReport::Severity::Warning)
{
}

void BoxCollider::UnlinkReports()
{
    m_NegativeScaleReport.Unlink();
    m_RuntimeFitReport.Unlink();
}

void BoxCollider::ResetFromContext()
{
    Super::ResetFromContext();
    if (GetGameObjectPtr() == nullptr)
        return;
    Renderer* renderer = GetGameObject().QueryComponent<Renderer>();
    Transform* transform = GetGameObject().QueryComponent<Transform>();
    AABB local(Vector3f::zero, Vector3f::zero);
    if (renderer != nullptr && transform != nullptr)
    {
        // The drawn bounds in the world, then in the object's own space (a statically combined
        // renderer's geometry sits in its batch root's space, not the object's).
        AABB world;
        TransformAABB(renderer->ComputeLocalAABB(), renderer->GetLocalToWorldMatrix(), world);
        TransformAABB(world, transform->GetWorldToLocalMatrix(), local);
    }
    const Vector3f& e = local.GetExtent();
    // A missing transform leaves the local box at zero and so ends here too. Only a box with zero
    // extent on all three axes is refused: a flat one with extents (0.5, 0.5, 0) goes on and gets
    // the size (1, 1, 0).
    if (renderer == nullptr || !FiniteBoxVector(e) || !FiniteBoxVector(local.GetCenter()) ||
        (e.x == 0.0f && e.y == 0.0f && e.z == 0.0f))
    {
        SetSize(Vector3f(1.0f, 1.0f, 1.0f));
        SetCenter(Vector3f(0.0f, 0.0f, 0.0f));
        return;
    }
    SetSize(e * 2.0f);
    SetCenter(local.GetCenter());
    // A report still waiting from an earlier fit is dropped before this fit decides whether to
    // queue one.
    m_RuntimeFitReport.Unlink();
    if (GetShape() != nullptr && renderer->GetRendererData().subMeshCount != 0)
        m_RuntimeFitReport.Queue();
}

BoxCollider::~BoxCollider() = default;

void BoxCollider::Reset()
{
    Super::Reset();
    m_Size = Vector3f(1.0f, 1.0f, 1.0f);
    m_Center = Vector3f(0.0f, 0.0f, 0.0f);
}

template <class TransferFunction> void BoxCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Must come before IsCurrentVersion, which compares against it.
    transfer.SetVersion(2);
    MathTransfer::Vector3 size{m_Size};
    if (transfer.IsSafeBinaryRead() && !transfer.IsCurrentVersion())
    {
        // The first version stored half sizes.
        Vector3f extents = m_Size * 0.5f;
        // The proxy refers to extents, so the read lands there, and m_Size changes only if the
        // property was found. Stored extents of (0.5, 1, 2) give a size of (1, 2, 4).
        MathTransfer::Vector3 stored{extents};
        transfer.Transfer(stored, "m_Extents");
        if (transfer.DidReadLastProperty())
            m_Size = extents * 2.0f;
    }
    else
        transfer.Transfer(size, "m_Size");
    MathTransfer::Vector3 center{m_Center};
    transfer.Transfer(center, "m_Center");
}

void BoxCollider::AwakeFromLoad(AwakeFromLoadMode mode)
{
    // Loading fills the fields without the setters, so the finite check is made here, before the
    // shape is refreshed. One bad component resets its whole vector.
    if (!FiniteBoxVector(m_Size))
        m_Size = Vector3f(1.0f, 1.0f, 1.0f);
    if (!FiniteBoxVector(m_Center))
        m_Center = Vector3f(0.0f, 0.0f, 0.0f);
    if (GetShape() != nullptr)
    {
        RefreshSize();
        PlaceShape();
    }
    Super::AwakeFromLoad(mode);
}

void BoxCollider::SetSize(const Vector3f& size)
{
    if (!FiniteBoxVector(size))
    {
        ErrorStringObject("BoxCollider.size assign attempt for a value that is not finite. The size is kept.",
                          GetInstanceID());
        return;
    }
    m_Size = size;
    RefreshSize();
}

void BoxCollider::RefreshSize()
{
    // The null test comes first, so RefreshScaledGeometry runs only when there is a shape to
    // change.
    if (GetShape() == nullptr || !RefreshScaledGeometry())
        GeometryChanged();
}

bool BoxCollider::RefreshScaledGeometry()
{
    p3::Geometry geometry;
    if (!BuildGeometry(geometry) || !SetShapeGeometry(geometry))
        return false;
    // The scale moves an off-centre box on its body too.
    PlaceShape();
    return true;
}

void BoxCollider::GetBoundsAtTransform(Transform& transform, Vector3f& centre, Vector3f& extents) const
{
    Super::GetBoundsAtTransform(transform, centre, extents);
    // The base's extents stand; only the centre is replaced, by the box's own centre under the
    // given transform.
    if (GetShape() != nullptr)
        centre = transform.TransformPoint(m_Center);
}

void BoxCollider::SetCenter(const Vector3f& center)
{
    if (!FiniteBoxVector(center))
    {
        ErrorStringObject("BoxCollider.center assign attempt for a value that is not finite. The center is kept.",
                          GetInstanceID());
        return;
    }
    m_Center = center;
    // The centre is no part of the box geometry, so placing the shape again is enough.
    if (GetShape() != nullptr)
        PlaceShape();
    else
        GeometryChanged();
}

// Keeps the sign so that BuildGeometry can see a flip: scale (-2, 1, 1) with size (1, 3, 1) and no
// extra scale gives (-1, 1.5, 0.5). Two negatives cancel, so a size of -1 under a scale of -2
// counts as positive.
Vector3f BoxCollider::SignedHalfExtents(const Vector3f& extraScale) const
{
    Transform* transform = GetGameObject().QueryComponent<Transform>();
    const Vector3f s = transform != nullptr ? transform->GetWorldScaleLossy() : Vector3f(1, 1, 1);
    return Vector3f(s.x * extraScale.x * m_Size.x * 0.5f, s.y * extraScale.y * m_Size.y * 0.5f,
                    s.z * extraScale.z * m_Size.z * 0.5f);
}

Vector3f BoxCollider::GetScaledHalfExtents(const Vector3f& extraScale) const
{
    const Vector3f h = SignedHalfExtents(extraScale);
    const auto positive = [](float signedHalf)
    {
        // Each half extent ends finite and above zero: -1 becomes 1, while 0, infinity and NaN
        // become FLT_EPSILON.
        const float a = std::fabs(signedHalf);
        return std::isfinite(a) ? std::max(a, FLT_EPSILON) : FLT_EPSILON;
    };
    return Vector3f(positive(h.x), positive(h.y), positive(h.z));
}

bool BoxCollider::BuildGeometry(p3::Geometry& geometry)
{
    // A negative zero is no flip.
    const Vector3f signedHalf = SignedHalfExtents(Vector3f(1, 1, 1));
    // Dropped first, so that a warning queued for an earlier negative scale does not outlive its
    // cause. The test reads signedHalf because h below has lost the sign.
    m_NegativeScaleReport.Unlink();
    if (signedHalf.x < 0.0f || signedHalf.y < 0.0f || signedHalf.z < 0.0f)
        m_NegativeScaleReport.Queue();
    const Vector3f h = GetScaledHalfExtents(Vector3f(1, 1, 1));
    geometry = p3::Geometry::Box(p3::Vec3{h.x, h.y, h.z});
    return true;
}
