/*
 * Holds a reference to a mesh and keeps the mesh renderer on the same game object pointed at it.
 * Adding the component, loading it and setting a mesh all end in one assignment step, which
 * updates the renderer if its mesh differs and then sends the change message. Destroying the
 * component clears the renderer's mesh instead. Asking for the instantiated mesh gives a mesh
 * owned by the filter, copied from the shared one when that has vertex data.
 */
#include "Runtime/Graphics/Mesh/MeshFilter.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TransferNameConversions.h"
#include "Runtime/Persistence/TransferUtility.h"

#include <string>
#include <vector>

IMPLEMENT_REGISTER_CLASS_WITH_CALLBACKS(MeshFilter, "MeshFilter", "Core", 33, &MeshFilter::InitializeClass, nullptr,
                                        nullptr)
IMPLEMENT_OBJECT_SERIALIZE(MeshFilter)

MessageIdentifier kMeshFilterChanged("OnMeshFilterChanged");

MeshFilter::MeshFilter(MemLabelId label, ObjectCreationMode mode) : Super(label, mode) {}

MeshFilter::~MeshFilter() = default;

template <class TransferFunction> void MeshFilter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Mesh, "m_Mesh");
}

namespace
{
    // The cast is unchecked; it holds because the callback is registered for the MeshFilter type.
    void MeshFilterDidAddComponent(void* receiver, int32_t, MessageData&)
    {
        static_cast<MeshFilter*>(receiver)->AssignMeshToRenderer();
    }
} // namespace

void MeshFilter::InitializeClass()
{
    // Data saved with the field name m_LodMesh is read into m_Mesh, so the new name must match the
    // one used in Transfer.
    RegisterFieldRename("MeshFilter", "m_LodMesh", "m_Mesh");
    GetMessageHandler().RegisterMessageCallback(TypeOf<MeshFilter>(), kDidAddComponent, &MeshFilterDidAddComponent);
}

Mesh* MeshFilter::GetSharedMesh() const
{
    return m_Mesh;
}

void MeshFilter::NotifyComponents()
{
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr)
        return;
    MessageData data;
    gameObject->SendMessageAny(kMeshFilterChanged, data);
}

// The mesh renderer on the same game object draws the filter's mesh.
void MeshFilter::AssignMeshToRenderer()
{
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr)
        return;
    MeshRenderer* renderer = gameObject->QueryComponent<MeshRenderer>();
    // The renderer is touched just when the mesh differs, since giving it a mesh clears its static
    // batch range.
    if (renderer != nullptr && renderer->GetSharedMeshID() != m_Mesh.GetInstanceID())
        renderer->SetSharedMesh(m_Mesh.GetInstanceID());
    // Sent even if there is no renderer or it already had this mesh, so listeners may hear of a
    // change that changed nothing.
    NotifyComponents();
}

void MeshFilter::SetSharedMesh(int32_t meshInstanceID)
{
    // Must be set first, as the assignment reads m_Mesh.
    m_Mesh.SetInstanceID(meshInstanceID);
    AssignMeshToRenderer();
}

void MeshFilter::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    AssignMeshToRenderer();
}

void MeshFilter::WillDestroyComponent()
{
    Super::WillDestroyComponent();
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr)
        return;
    // Without its filter the renderer has no mesh to draw, whichever it was last given.
    MeshRenderer* renderer = gameObject->QueryComponent<MeshRenderer>();
    // Instance ID 0 stands for no mesh. The filter's own m_Mesh is not changed.
    if (renderer != nullptr && renderer->GetSharedMeshID() != 0)
        renderer->SetSharedMesh(0);
    NotifyComponents();
}

Mesh* MeshFilter::GetInstantiatedMesh()
{
    // The leading colons are needed: the member of the same name hides the free function.
    Mesh* mesh = ::GetInstantiatedMesh(GetSharedMesh(), *this);
    // The filter already refers to this mesh, either because it owns it or because an empty one
    // was taken over in place, so nothing is reassigned.
    if (mesh == nullptr || mesh->GetInstanceID() == m_Mesh.GetInstanceID())
        return mesh;
    GameObject* gameObject = GetGameObjectPtr();
    MeshRenderer* renderer = gameObject != nullptr ? gameObject->QueryComponent<MeshRenderer>() : nullptr;
    if (renderer == nullptr)
    {
        SetSharedMesh(mesh->GetInstanceID());
        return mesh;
    }
    // The copy has the shared mesh's sub-meshes: a statically batched renderer keeps its
    // range of the batch, which a new mesh would otherwise clear.
    const uint16_t firstSubMesh = renderer->GetRendererData().firstSubMesh;
    const uint16_t subMeshCount = renderer->GetRendererData().subMeshCount;
    SetSharedMesh(mesh->GetInstanceID());
    renderer->SetStaticBatchInfo(firstSubMesh, subMeshCount);
    return mesh;
}

// Returns the shared mesh if the owner already has it, so repeated calls make one copy. Otherwise
// it copies a mesh with vertex data, or resets an empty or new one and gives it to the owner.
Mesh* GetInstantiatedMesh(Mesh* shared, Object& owner)
{
    if (shared != nullptr && shared->GetOwnerInstanceID() == owner.GetInstanceID())
        return shared;
    // Outside play mode this is reported but not refused; the instance is still made.
    if (!IsPlaying())
        ErrorStringObject("Instantiating mesh due to calling MeshFilter.mesh during edit mode. This will leak meshes. "
                          "Please use MeshFilter.sharedMesh instead.",
                          owner.GetInstanceID());
    if (shared != nullptr && shared->GetVertexData().GetDataPtr() != nullptr)
    {
        Mesh* copy = CreateObjectFromCode<Mesh>(kMemBaseObject);
        std::vector<uint8_t> bytes;
        // Stored uncompressed, so the copy holds exactly the shared mesh's data.
        const uint32_t kUncompressed = 0x4000;
        // Writing and reading must use the same flag, or the bytes would not be understood.
        WriteObjectToVector(*shared, bytes, kUncompressed);
        ReadObjectFromVector(*copy, bytes, kUncompressed);
        copy->AwakeFromLoad(kDefaultAwakeFromLoad);
        copy->SetName((std::string(shared->GetName()) + " Instance").c_str());
        copy->SetOwnerInstanceID(owner.GetInstanceID());
        return copy;
    }
    // A shared mesh without vertex data is reused, not copied: it is cleared, renamed after the
    // owner and marked as owned by it.
    Mesh* mesh = shared != nullptr ? shared : CreateObjectFromCode<Mesh>(kMemBaseObject);
    mesh->Reset();
    mesh->Clear(false);
    mesh->SetName(owner.GetName());
    mesh->SetOwnerInstanceID(owner.GetInstanceID());
    mesh->AwakeFromLoad(kDefaultAwakeFromLoad);
    return mesh;
}

void RegisterMeshFilterClass()
{
    // Makes repeated calls harmless: the class is registered on the first one.
    static bool s_Registered = false;
    if (s_Registered)
        return;
    s_Registered = true;
    RegisterClass_MeshFilter();
}
