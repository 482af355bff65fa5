#pragma once
// MeshCollider: the collision shape of a mesh ("m_Mesh"): its convex hull when "m_Convex" is
// set, else its triangles (static and kinematic bodies only; a trigger must be convex; a
// concave one that cannot have its shape says so at the next step). The
// mesh's shared cooked mesh (CollisionMeshData) serves every collider with the default cooking
// options; other options cook the collider's own. The transform's world scale goes into the
// shape's geometry, not into the cook.
//
// The collider is one of its mesh's users: "OnDidModifyMesh" marks it dirty, so the next
// awake-from-load builds the shape afresh even with the same mesh (the mesh's shared cook
// follows the change); "OnDidModifyMeshDelete" lets the shape go.
// Threads: main thread.
#include "Modules/Physics/Collider.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/UserList.h"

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

  private:
    // The mesh's shared cooked mesh for the default options, else one of the collider's own;
    // null (logged) when the mesh gives none.
    std::shared_ptr<const p3::Mesh> CookedMesh(Mesh& mesh, bool convex);

    bool m_Convex = false;
    int32_t m_CookingOptions = 14;
    PPtr<Mesh> m_Mesh;
    UserListNode m_MeshUser;
    bool m_MeshDirty = true;
    // A concave collider gets no shape as a trigger or on a dynamic body; the step says why.
    PendingColliderReport m_ConcaveTriggerReport;
    PendingColliderReport m_ConcaveOnDynamicBodyReport;
};

DECLARE_REGISTER_CLASS(MeshCollider)
