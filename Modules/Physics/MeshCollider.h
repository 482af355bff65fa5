#pragma once
// MeshCollider: the collision shape of a mesh ("m_Mesh"): its convex hull when "m_Convex" is
// set, else its triangles (static and kinematic bodies only; a trigger must be convex; a
// concave one that cannot have its shape says so at the next step). The
// mesh's shared cooked mesh (CollisionMeshData) serves every collider with the default cooking
// options; other options cook the collider's own. The transform's world scale goes into the
// shape's geometry where it is a positive scale along the shape's axes; a mirror or a shear
// (a non-uniform scale under a turned parent) is baked into a cook of the collider's own. A
// new scale that gives no shape keeps the one the collider had, with a warning.
//
// The collider is one of its mesh's users: "OnDidModifyMesh" marks it dirty, so the next
// awake-from-load builds the shape afresh even with the same mesh (the mesh's shared cook
// follows the change); "OnDidModifyMeshDelete" lets the shape go.
// Threads: main thread.
#include "Modules/Physics/Collider.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/UserList.h"
#include "Runtime/Math/Matrix4x4.h"

#include <cstdint>
#include <memory>
#include <string>

class Mesh;
namespace p3
{
    class Mesh;
}

class MeshCollider : public Collider
{
    DECLARE_OBJECT_CLASS(MeshCollider, Collider)
    DECLARE_OBJECT_SERIALIZE()

  public:
    MeshCollider(MemLabelId label, ObjectCreationMode mode);

    static void InitializeClass();

    void Reset() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    // The mesh changed since the shape was built.
    bool IsMeshDirty() const { return m_MeshDirty; }

    bool GetConvex() const { return m_Convex; }
    void SetConvex(bool convex);
    Mesh* GetSharedMesh() const;
    void SetSharedMesh(Mesh* mesh);
    void SetIsTrigger(bool trigger) override;
    std::string GetReportDetails() const override;

  protected:
    ~MeshCollider() override;
    bool BuildGeometry(p3::Geometry& geometry) override;
    void UnlinkReports() override;

    bool RefreshScaledGeometry() override;

  private:
    enum class Acquired : uint8_t
    {
        Mesh,
        // No mesh to be had (an unreadable mesh that needs baking, a failed cook; logged).
        None,
        // A scale that makes no shape: not finite, zero along an axis.
        BadScale,
    };
    // Off-diagonal entries of the world scale matrix up to this size count as no shear.
    static constexpr float kSkewTolerance = 0.01f;

    // The shape's geometry at the transform's world scale matrix: the mesh's shared cooked
    // mesh scaled along the shape's axes, or, for a mirror, a shear or other cooking options,
    // a mesh of the collider's own with the whole matrix baked in at scale 1.
    Acquired ScaledGeometry(Mesh& mesh, p3::Geometry& geometry);
    // One of the collider's own cooks; null (silently) when the mesh gives none.
    std::shared_ptr<const p3::Mesh> CookedMesh(Mesh& mesh, bool convex, const Matrix4x4f& matrix,
                                               uint8_t transformFlags);

    bool m_Convex = false;
    int32_t m_CookingOptions = 14;
    PPtr<Mesh> m_Mesh;
    UserListNode m_MeshUser;
    bool m_MeshDirty = true;
    // The mesh the last build of the shape was asked for.
    int32_t m_MeshInUse = 0;
    // A concave collider gets no shape as a trigger or on a dynamic body; the step says why.
    PendingColliderReport m_ConcaveTriggerReport;
    PendingColliderReport m_ConcaveOnDynamicBodyReport;
};

DECLARE_REGISTER_CLASS(MeshCollider)
