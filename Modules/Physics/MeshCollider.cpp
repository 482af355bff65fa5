#include "Modules/Physics/MeshCollider.h"

#include "Modules/Physics/MeshCooking.h"

#include "Modules/Physics/Rigidbody.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Transform/Transform.h"

#include "platform/physics3d/Mesh.h"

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
    // A shape built before its mesh changed is built again; an unchanged mesh keeps its shape.
    const bool refresh = m_MeshDirty && GetShape() != nullptr;
    Super::AwakeFromLoad(mode);
    if (refresh && GetShape() != nullptr)
        GeometryChanged();
}

MeshCollider::~MeshCollider() = default;

void MeshCollider::Reset()
{
    Super::Reset();
    m_Convex = false;
    m_CookingOptions = 14;
}

template <class TransferFunction> void MeshCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    transfer.Transfer(m_Convex, "m_Convex");
    transfer.Align();
    transfer.Transfer(m_CookingOptions, "m_CookingOptions");
    transfer.Align();
    transfer.Transfer(m_Mesh, "m_Mesh");
}

Mesh* MeshCollider::GetSharedMesh() const
{
    return m_Mesh;
}

void MeshCollider::SetSharedMesh(Mesh* mesh)
{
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

bool MeshCollider::BuildGeometry(p3::Geometry& geometry)
{
    UnlinkReports();
    Mesh* mesh = m_Mesh;
    m_MeshDirty = false;
    if (mesh == nullptr)
        return false;
    if (m_MeshUser.GetTarget() != &mesh->GetObjectUsers())
        m_MeshUser.SetTarget(&mesh->GetObjectUsers());
    if (mesh->GetVertexCount() == 0)
        return false;
    if (!m_Convex && GetIsTrigger())
    {
        m_ConcaveTriggerReport.Queue();
        return false;
    }
    Transform* transform = GetGameObject().QueryComponent<Transform>();
    const Vector3f s = transform != nullptr ? transform->GetWorldScaleLossy() : Vector3f(1, 1, 1);
    const p3::Vec3 scale{std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)};
    if (!(scale.x > 0 && scale.y > 0 && scale.z > 0) || !p3::IsFinite(scale))
    {
        WarningStringObject("Setting scale failed, ignoring request. Please check all scaling axes are non-zero.",
                            GetInstanceID());
        return false;
    }
    if (m_Convex)
    {
        std::shared_ptr<const p3::Mesh> hull = CookedMesh(*mesh, true);
        if (!hull)
            return false;
        geometry = p3::Geometry::Convex(hull, scale);
        return true;
    }
    Rigidbody* body = FindNewAttachedRigidbody(nullptr);
    if (body != nullptr && !body->GetIsKinematic())
    {
        m_ConcaveOnDynamicBodyReport.Queue();
        return false;
    }
    std::shared_ptr<const p3::Mesh> cooked = CookedMesh(*mesh, false);
    if (!cooked)
        return false;
    geometry = p3::Geometry::Triangles(cooked, scale);
    return true;
}

std::shared_ptr<const p3::Mesh> MeshCollider::CookedMesh(Mesh& mesh, bool convex)
{
    // The default options take the mesh's shared cooked meshes; other options cook the
    // collider's own.
    if (m_CookingOptions == MeshCooking::kDefaultCookingOptions)
    {
        CollisionMeshData& shared = mesh.GetCollisionMeshData();
        return convex ? shared.GetConvexMesh(mesh) : shared.GetTriangleMesh(mesh);
    }
    std::string error;
    std::shared_ptr<const p3::Mesh> cooked = MeshCooking::CookMesh(mesh, convex, m_CookingOptions, error);
    if (cooked == nullptr && !error.empty())
        ErrorStringObject(("The mesh '" + std::string(mesh.GetName()) + "' gives no " +
                           (convex ? "convex hull: " : "collision mesh: ") + error)
                              .c_str(),
                          GetInstanceID());
    return cooked;
}
