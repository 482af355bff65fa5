#include "Modules/Physics/MeshCollider.h"

#include "Modules/Physics/MeshCooking.h"

#include "Modules/Physics/Rigidbody.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshFilter.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformHierarchy.h"

#include "platform/physics3d/Mesh.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

IMPLEMENT_REGISTER_CLASS_WITH_CALLBACKS(MeshCollider, "MeshCollider", "Physics", 64, &MeshCollider::InitializeClass,
                                        nullptr, nullptr)
IMPLEMENT_OBJECT_SERIALIZE(MeshCollider)

namespace
{
    MeshCollider& MeshColliderReceiver(void* receiver)
    {
        return *static_cast<MeshCollider*>(static_cast<Object*>(receiver));
    }
} // namespace

MeshCollider::MeshCollider(MemLabelId label, ObjectCreationMode mode)
    : Super(label, mode), m_MeshUser(this),
      m_ConcaveTriggerReport(*this,
                             "Non-convex MeshCollider cannot be used as a trigger since Kolvi 5.\nIf you want to use "
                             "this mesh as a trigger you have to make the MeshCollider convex.",
                             PendingColliderReport::Severity::Error),
      m_ConcaveOnDynamicBodyReport(*this,
                                   "Non-convex MeshCollider with non-kinematic Rigidbody is no longer supported since "
                                   "Kolvi 5.\nIf you want to use a non-convex mesh either make the Rigidbody "
                                   "kinematic or remove the Rigidbody component.",
                                   PendingColliderReport::Severity::Error)
{
}

void MeshCollider::UnlinkReports()
{
    m_ConcaveTriggerReport.Unlink();
    m_ConcaveOnDynamicBodyReport.Unlink();
}

std::string MeshCollider::GetReportDetails() const
{
    const Mesh* mesh = m_Mesh;
    return mesh != nullptr ? ", " + MeshCooking::MeshDetailsText(*mesh) : std::string();
}

void MeshCollider::InitializeClass()
{
    MessageHandler& handler = GetMessageHandler();
    const Kolvi::Type* type = TypeOf<MeshCollider>();
    handler.RegisterMessageCallback(type, kDidModifyMesh,
                                    [](void* receiver, int32_t, MessageData&)
                                    { MeshColliderReceiver(receiver).m_MeshDirty = true; });
    handler.RegisterMessageCallback(type, kDidDeleteMesh,
                                    [](void* receiver, int32_t, MessageData&)
                                    {
                                        MeshCollider& collider = MeshColliderReceiver(receiver);
                                        collider.Cleanup();
                                        collider.m_MeshUser.Clear();
                                    });
}

void MeshCollider::AwakeFromLoad(AwakeFromLoadMode mode)
{
    // A shape built from other settings than those just read is built again: a hull read back
    // concave (or the reverse), another mesh, or a mesh that changed since. Unchanged settings
    // keep the shape.
    if (const p3::Shape* shape = GetShape())
    {
        const bool shapeIsConvex = shape->getGeometry().kind == p3::GeometryKind::ConvexMesh;
        if (m_Convex != shapeIsConvex)
        {
            SetConvex(m_Convex);
            if (GetShape() == nullptr)
                return;
        }
        SetSharedMesh(m_Mesh);
    }
    Super::AwakeFromLoad(mode);
}

MeshCollider::~MeshCollider() = default;

void MeshCollider::Reset()
{
    Super::Reset();
    m_Convex = false;
    m_CookingOptions = 14;
    // A collider added next to a mesh filter takes the mesh it shows, so it has a shape at once.
    const MeshFilter* filter = GetGameObjectPtr() != nullptr ? GetGameObject().QueryComponent<MeshFilter>() : nullptr;
    if (filter != nullptr && m_Mesh.GetInstanceID() == 0 && filter->GetSharedMeshID() != 0)
    {
        m_Mesh.SetInstanceID(filter->GetSharedMeshID());
        if (GetGameObject().IsActive())
            Create(nullptr);
    }
    m_MeshDirty = true;
}

template <class TransferFunction> void MeshCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    transfer.Transfer(m_Convex, "m_Convex");
    transfer.Align();
    // Readers of the stored tree know the option word by its mark, as the settings' cloth toggle.
    transfer.Transfer(m_CookingOptions, "m_CookingOptions", TransferMetaFlags(1u << 23));
    transfer.Align();
    transfer.Transfer(m_Mesh, "m_Mesh");
}

Mesh* MeshCollider::GetSharedMesh() const
{
    return m_Mesh;
}

void MeshCollider::SetSharedMesh(Mesh* mesh)
{
    // The mesh of the last build, unchanged since: nothing to build again. A rebuild would end
    // the shape's trigger pairs without an exit, and they would be entered again.
    if ((mesh != nullptr ? mesh->GetInstanceID() : 0) == m_MeshInUse && !m_MeshDirty)
        return;
    m_Mesh = mesh;
    if (mesh == nullptr)
        m_MeshUser.Clear();
    GeometryChanged();
}

void MeshCollider::SetConvex(bool convex)
{
    if (GetIsTrigger() && !convex)
    {
        ErrorStringObject("Triggers on concave MeshColliders are not supported", GetInstanceID());
        return;
    }
    m_Convex = convex;
    GeometryChanged();
}

void MeshCollider::SetIsTrigger(bool trigger)
{
    if (trigger && !m_Convex)
    {
        ErrorStringObject("Triggers on concave MeshColliders are not supported", GetInstanceID());
        return;
    }
    Super::SetIsTrigger(trigger);
}

namespace
{
    // Vertices without a single primitive (no triangles, lines or points in any sub-mesh)
    // make no collision shape: their points are no surface.
    bool HasShapeToCook(const Mesh& mesh)
    {
        return mesh.GetVertexCount() != 0 && mesh.GetPrimitiveCount() != 0;
    }
} // namespace

bool MeshCollider::BuildGeometry(p3::Geometry& geometry)
{
    UnlinkReports();
    m_MeshInUse = m_Mesh.GetInstanceID();
    Mesh* mesh = m_Mesh;
    m_MeshDirty = false;
    if (mesh == nullptr)
        return false;
    if (m_MeshUser.GetTarget() != &mesh->GetObjectUsers())
        m_MeshUser.SetTarget(&mesh->GetObjectUsers());
    if (!HasShapeToCook(*mesh))
        return false;
    if (!m_Convex && GetIsTrigger())
    {
        m_ConcaveTriggerReport.Queue();
        return false;
    }
    if (!m_Convex)
    {
        Rigidbody* body = FindNewAttachedRigidbody(nullptr);
        if (body != nullptr && !body->GetIsKinematic())
        {
            m_ConcaveOnDynamicBodyReport.Queue();
            return false;
        }
    }
    if (ScaledGeometry(*mesh, geometry) == Acquired::BadScale)
    {
        WarningStringObject("Setting scale failed, ignoring request. Please check all scaling axes are non-zero.",
                            GetInstanceID());
        return false;
    }
    return geometry.mesh != nullptr;
}

bool MeshCollider::RefreshScaledGeometry()
{
    Mesh* mesh = m_Mesh;
    if (mesh == nullptr || !HasShapeToCook(*mesh))
        return false;
    p3::Geometry geometry;
    if (ScaledGeometry(*mesh, geometry) != Acquired::Mesh)
    {
        // The shape keeps the geometry it had at the last scale that gave one.
        WarningStringObject("Setting scale failed, ignoring request. Please check all scaling axes are non-zero.",
                            GetInstanceID());
        return true;
    }
    return SetShapeGeometry(geometry);
}

MeshCollider::Acquired MeshCollider::ScaledGeometry(Mesh& mesh, p3::Geometry& geometry)
{
    geometry = p3::Geometry();
    Matrix3x3f m = Matrix3x3f::identity;
    uint8_t flags = kNoScaleTransformType;
    if (Transform* transform = GetGameObject().QueryComponent<Transform>())
    {
        transform->GetWorldScaleMatrix(m);
        flags = transform->GetTransformType();
    }
    bool finite = true;
    float largestOffDiagonal = 0.0f;
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
        {
            finite = finite && std::isfinite(m.Get(row, column));
            if (row != column)
                largestOffDiagonal = std::max(largestOffDiagonal, std::fabs(m.Get(row, column)));
        }
    const Vector3f diagonal(m.Get(0, 0), m.Get(1, 1), m.Get(2, 2));
    if (!finite)
        return Acquired::BadScale;
    // The layer's mesh scale is a positive scale along the shape's own axes: a mirror, or a
    // shear (a non-uniform scale under a turned parent), is baked into a mesh of the
    // collider's own, as are cooking options other than the shared cook's.
    const bool skewed = (flags & kNonUniformScaleTransformType) != 0 && largestOffDiagonal > kSkewTolerance;
    const bool mirrored = diagonal.x < 0 || diagonal.y < 0 || diagonal.z < 0;
    if (m_CookingOptions != MeshCooking::kDefaultCookingOptions || mirrored || skewed)
    {
        if (std::fabs(m.GetDeterminant()) <= 0.0f)
            return Acquired::BadScale;
        if (!mesh.IsReadable())
        {
            const std::string text = std::string("This MeshCollider (GameObject: '") + GetGameObject().GetName() +
                                     "' Mesh: '" + mesh.GetName() +
                                     "') requires the mesh to be marked as readable in order to be usable with the "
                                     "given transform.";
            ErrorStringObject(text.c_str(), GetInstanceID());
            return Acquired::None;
        }
        std::shared_ptr<const p3::Mesh> own = CookedMesh(mesh, m_Convex, Matrix4x4f(m), flags);
        if (!own)
            return Acquired::None;
        geometry = m_Convex ? p3::Geometry::Convex(own) : p3::Geometry::Triangles(own);
        return Acquired::Mesh;
    }
    if (!(diagonal.x > 0 && diagonal.y > 0 && diagonal.z > 0))
        return Acquired::BadScale;
    CollisionMeshData& data = mesh.GetCollisionMeshData();
    std::shared_ptr<const p3::Mesh> shared = m_Convex ? data.GetConvexMesh(mesh) : data.GetTriangleMesh(mesh);
    if (!shared)
        return Acquired::None;
    const p3::Vec3 scale{diagonal.x, diagonal.y, diagonal.z};
    geometry = m_Convex ? p3::Geometry::Convex(shared, scale) : p3::Geometry::Triangles(shared, scale);
    return Acquired::Mesh;
}

std::shared_ptr<const p3::Mesh> MeshCollider::CookedMesh(Mesh& mesh, bool convex, const Matrix4x4f& matrix,
                                                         uint8_t transformFlags)
{
    // A failed cook leaves the collider without a shape and says nothing, as the mesh's
    // shared cooks do; the next transform change tries again.
    std::string error;
    return MeshCooking::CreateMesh(mesh, convex, m_CookingOptions, matrix, transformFlags, error);
}
