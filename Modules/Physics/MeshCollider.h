#pragma once
// MeshCollider: the collision shape of a mesh ("m_Mesh"): its convex hull when "m_Convex" is
// set, else its triangles (static and kinematic bodies only; a trigger must be convex). The
// mesh's shared cooked mesh (CollisionMeshData) serves every collider with the default cooking
// options; other options cook the collider's own. The transform's world scale goes into the
// shape's geometry, not into the cook.
// Threads: main thread.
#include "Modules/Physics/Collider.h"
#include "Runtime/BaseClasses/PPtr.h"

#include <memory>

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

    void Reset() override;

    bool GetConvex() const { return m_Convex; }
    void SetConvex(bool convex);
    Mesh* GetSharedMesh() const;
    void SetSharedMesh(Mesh* mesh);
    void SetIsTrigger(bool trigger) override;

  protected:
    ~MeshCollider() override;
    bool BuildGeometry(p3::Geometry& geometry) override;

  private:
    // The mesh's shared cooked mesh for the default options, else one of the collider's own;
    // null (logged) when the mesh gives none.
    std::shared_ptr<const p3::Mesh> CookedMesh(Mesh& mesh, bool convex);

    bool m_Convex = false;
    int32_t m_CookingOptions = 14;
    PPtr<Mesh> m_Mesh;
};

DECLARE_REGISTER_CLASS(MeshCollider)
