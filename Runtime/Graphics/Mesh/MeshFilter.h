#pragma once
// MeshFilter: the component that names the mesh its game object shows ("m_Mesh"). Every
// change, and the filter's destruction, is announced to the game object's components with
// "OnMeshFilterChanged". Reading the instantiated mesh gives the component its own copy of
// the shared mesh, made once (the copy records the filter as its owner).
//
// Threading: main thread. Ownership: the object model owns the component; an instantiated
// mesh is an ordinary runtime object that outlives the filter.

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/BaseClasses/PPtr.h"

class Mesh;

extern MessageIdentifier kMeshFilterChanged;

class MeshFilter : public Kolvi::Component
{
    DECLARE_OBJECT_CLASS(MeshFilter, Kolvi::Component)
    DECLARE_OBJECT_SERIALIZE()

  public:
    MeshFilter(MemLabelId label, ObjectCreationMode mode);

    void SetSharedMesh(int32_t meshInstanceID);
    int32_t GetSharedMeshID() const { return m_Mesh.GetInstanceID(); }
    Mesh* GetSharedMesh() const;
    // The filter's own copy of its mesh (made on first use; see Mesh::GetInstantiatedMesh).
    Mesh* GetInstantiatedMesh();
    void AssignMeshToRenderer();

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void WillDestroyComponent() override;

    static void InitializeClass();

  protected:
    ~MeshFilter() override;

  private:
    void NotifyComponents();

    PPtr<Mesh> m_Mesh;
};

// The owner's copy of `shared` (or a new mesh when there is none): returned as is when it
// already belongs to the owner, copied with " Instance" appended to its name when it holds
// vertex bytes, otherwise reset in place and named after the owner.
Mesh* GetInstantiatedMesh(Mesh* shared, Object& owner);

// Registers the MeshFilter class (persistent type 33), its rename and its handler. Idempotent.
void RegisterMeshFilterClass();
