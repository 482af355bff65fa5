#pragma once
// MeshCollider: the collision shape of a mesh ("m_Mesh"): its convex hull when "m_Convex" is
// set, else its triangles (static and kinematic bodies only; a trigger must be convex). The
// mesh is cooked when the collider makes its shape, at the transform's world scale.
// Threads: main thread.
#include "Modules/Physics/Collider.h"
#include "Runtime/BaseClasses/PPtr.h"

class Mesh;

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
    bool m_Convex = false;
    int32_t m_CookingOptions = 14;
    PPtr<Mesh> m_Mesh;
};

DECLARE_REGISTER_CLASS(MeshCollider)
