/*
 * Turns the IDs a recorded command buffer holds into live objects once, in the constructor, so
 * that replay works with table lookups by slot. The constructor fills the texture and material
 * tables, picks the table of temporaries and the built-in targets, then prepares the draw entries,
 * and marks the state ready last. During replay GetAndCheckRT and FindTempRTPair read the
 * built-ins and the temporaries. The destructor gives back the shared material references and the
 * state's own temporaries; a table passed in by the caller stays with the caller.
 */
#include "Runtime/Graphics/CommandBuffer/RenderingCommandBufferState.h"

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Core/Services/CameraServices.h"
#include "Runtime/Graphics/RenderNodeQueue.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderImpl/FastPropertyName.h"
#include "Runtime/Utilities/Word.h"

namespace
{
    // Null for ID 0 without a lookup, and null as well when the object found is not a T.
    template <class T> T* Resolve(int32_t instanceID)
    {
        if (instanceID == 0)
            return nullptr;
        return dynamic_kolvi_object_cast<T>(DereferenceObjectByInstanceID(instanceID));
    }

} // namespace

RenderingCommandBufferState::RenderingCommandBufferState(const RenderingCommandBuffer& buffer,
                                                         RenderNodeQueue& nodeQueue,
                                                         std::vector<TempRTPair>* sharedTemporaries,
                                                         RenderTexture* cameraTarget)
    : m_Buffer(&buffer), m_NodeQueue(&nodeQueue), m_Temporaries(&m_OwnTemporaries)
{
    // Missing objects are stored as null instead of being left out, because records address these
    // tables by position.
    for (int32_t id : buffer.GetRenderTargetTextures())
        m_TargetTextures.push_back(Resolve<RenderTexture>(id));
    for (int32_t id : buffer.GetSourceTextures())
        m_SourceTextures.push_back(Resolve<Texture>(id));
    for (int32_t id : buffer.GetMaterials())
    {
        Material* material = Resolve<Material>(id);
        m_Materials.push_back(material);
        m_Shaders.push_back(material != nullptr ? material->GetShader() : nullptr);
        // The reference taken here is the one the destructor releases.
        m_SharedMaterials.push_back(material != nullptr ? material->AcquireSharedMaterialData() : nullptr);
    }
    // With a shared table m_OwnTemporaries stays empty, so the destructor releases nothing of the
    // caller's.
    if (sharedTemporaries != nullptr)
        m_Temporaries = sharedTemporaries;
    for (int type = 2; type < kBuiltinRenderTextureCount; ++type)
        if (!RendererCameraService::Get().GetCurrentCameraBuiltinRenderTexture(type, m_Builtins[type]))
            break; // no camera renders: none of its targets
    // Placed after the loop so that the caller's target replaces the camera's.
    if (cameraTarget != nullptr)
        m_Builtins[kBuiltinRenderTextureCameraTarget] = cameraTarget;
    // Needs the material tables filled above. It also runs renderer callbacks while m_Ready is
    // still false, so a target lookup made on this state meanwhile fails with an error.
    PrepareDrawNodes();
    m_Ready = true;
}

void RenderingCommandBufferState::PrepareDrawNodes()
{
    const std::vector<DrawNodeEntry>& entries = m_Buffer->GetDrawNodeEntries();
    // Every entry starts as -1, so an entry skipped below is told apart from a prepared one.
    m_NodeIndices.assign(entries.size(), -1);
    m_EntryMeshes.assign(entries.size(), nullptr);
    for (size_t i = 0; i < entries.size(); ++i)
    {
        const DrawNodeEntry& entry = entries[i];
        Material* material = GetMaterial(entry.materialSlot);
        if (material == nullptr)
            continue;
        if (Renderer* renderer = Resolve<Renderer>(entry.rendererID))
        {
            renderer->GetTransformInfo();
            renderer->InvokeWillRenderCallbacks();
            // The count before the append is the index of the node being appended.
            const uint32_t candidate = m_NodeQueue->GetNodeCount();
            m_NodeQueue->AppendNode();
            PerThreadPageAllocator pages(m_NodeQueue->GetPageAllocator());
            RenderNodePrepareRequest request;
            request.nodeIndex = int32_t(candidate);
            request.allocator = &pages;
            // The renderer's answer is kept, not the candidate index.
            m_NodeIndices[i] = renderer->AddAsRenderNode(*m_NodeQueue, request);
            continue;
        }
        Mesh* mesh = Resolve<Mesh>(entry.meshID);
        if (mesh == nullptr)
            continue;
        const SharedMaterialData* shared = GetSharedMaterialData(entry.materialSlot);
        // Bit 0 marks an instanced draw; without it the material's instancing setting does not
        // matter.
        if ((entry.flags & 1) != 0 && (shared == nullptr || (shared->flags & kSharedMaterialInstancing) == 0))
        {
            LogStringOnce(
                Format("CommandBuffer: material '%s' cannot be used with DrawMeshInstanced because it doesn't "
                       "enable instancing.",
                       material->GetName())
                    .c_str(),
                kLogMessageFlagScriptingError, material->GetInstanceID());
            continue;
        }
        // Mesh entries draw straight from their mesh: no queue node stands for them.
        m_EntryMeshes[i] = mesh;
        // 0 just differs from the -1 of a skipped entry; the mesh table says what to draw.
        m_NodeIndices[i] = 0;
    }
}

RenderingCommandBufferState::~RenderingCommandBufferState()
{
    ReleaseTempRTPairs(m_OwnTemporaries);
    for (SharedMaterialData* data : m_SharedMaterials)
        if (data != nullptr)
            data->Release();
}

Material* RenderingCommandBufferState::GetMaterial(int slot) const
{
    return IsMaterialSlotInTable(slot) ? m_Materials[size_t(slot)] : nullptr;
}

Shader* RenderingCommandBufferState::GetShader(int slot) const
{
    return IsMaterialSlotInTable(slot) ? m_Shaders[size_t(slot)] : nullptr;
}

SharedMaterialData* RenderingCommandBufferState::GetSharedMaterialData(int slot) const
{
    return IsMaterialSlotInTable(slot) ? m_SharedMaterials[size_t(slot)] : nullptr;
}

Texture* RenderingCommandBufferState::GetSourceTexture(int slot) const
{
    return IsSourceSlotInTable(slot) ? m_SourceTextures[size_t(slot)] : nullptr;
}

RenderTexture* RenderingCommandBufferState::GetRenderTargetTexture(int slot) const
{
    return IsTargetSlotInTable(slot) ? m_TargetTextures[size_t(slot)] : nullptr;
}

Mesh* RenderingCommandBufferState::GetEntryMesh(int entry) const
{
    return IsDrawEntryInTable(entry) ? m_EntryMeshes[size_t(entry)] : nullptr;
}

// Built-in types are settled by type alone; the rest go by name ID, looked up in the temporaries
// in use. On a failed lookup inOut has been set to null, while a call before the state is ready
// leaves it as it was.
bool RenderingCommandBufferState::GetAndCheckRT(int type, int nameID, const char* label, Texture*& inOut) const
{
    if (!m_Ready)
    {
        DebugStringToFile(Format("CommandBufferState %s GetAndCheckRT called while command buffer is not setup for "
                                 "execution",
                                 m_Buffer->GetName().c_str())
                              .c_str(),
                          "Runtime/Graphics/CommandBuffer/RenderingCommandBufferState", 23,
                          kLogMessageFlagScriptingError);
        return false;
    }
    // Asked at the moment of the call, so it follows target changes made earlier in the replay.
    if (type == kBuiltinRenderTextureCurrentActive)
    {
        inOut = RenderTexture::GetActive(0);
        return true;
    }
    if (type >= 2 && type < kBuiltinRenderTextureCount)
    {
        inOut = m_Builtins[type];
        // A null camera target is a valid answer, unlike a null of the other built-ins.
        if (type == kBuiltinRenderTextureCameraTarget || inOut != nullptr)
            return true;
        LogStringOnce(Format("CommandBuffer: built-in render texture type %i not found while executing %s (%s)", type,
                             m_Buffer->GetName().c_str(), label)
                          .c_str(),
                      kLogMessageFlagScriptingWarning);
        return false;
    }
    // No name given: the caller's slot texture stands, even if it is null.
    if (nameID == -1)
        return true;
    inOut = nullptr;
    // The first pair wins when a name occurs twice.
    for (const TempRTPair& pair : *m_Temporaries)
    {
        if (pair.nameID == nameID)
        {
            inOut = pair.texture;
            break;
        }
    }
    if (inOut != nullptr)
        return true;
    const char* name = FastPropertyName::FromIndex(nameID).GetName();
    LogStringOnce(Format("CommandBuffer: temporary render texture %s not found while executing %s (%s)",
                         name != nullptr ? name : "", m_Buffer->GetName().c_str(), label)
                      .c_str(),
                  kLogMessageFlagScriptingWarning);
    return false;
}

// The pointer goes into the vector itself, so adding or removing pairs can invalidate it.
TempRTPair* RenderingCommandBufferState::FindTempRTPair(int nameID)
{
    if (!m_Ready)
    {
        const char* name = FastPropertyName::FromIndex(nameID).GetName();
        DebugStringToFile(Format("CommandBufferState %s FindTempRTPair %s called while command buffer is not setup "
                                 "for execution",
                                 m_Buffer->GetName().c_str(), name != nullptr ? name : "")
                              .c_str(),
                          "Runtime/Graphics/CommandBuffer/RenderingCommandBufferState", 66,
                          kLogMessageFlagScriptingError);
        return nullptr;
    }
    for (TempRTPair& pair : *m_Temporaries)
        if (pair.nameID == nameID)
            return &pair;
    return nullptr;
}

// Pairs without a texture are passed over, and the table is emptied even when there is no manager.
void ReleaseTempRTPairs(std::vector<TempRTPair>& table)
{
    RenderBufferManager* manager = GetRenderBufferManager();
    for (TempRTPair& pair : table)
        if (pair.texture != nullptr && manager != nullptr)
            manager->GetTextures().ReleaseTempBuffer(pair.texture);
    table.clear();
}

Texture* RenderingCommandBufferState::ResolveTexture(int type, int nameID, int32_t instanceID, const char* label) const
{
    // A non-zero ID settles the matter: if its object is gone the result is null, with no fallback
    // to the name.
    if (instanceID != 0)
        return Resolve<Texture>(instanceID);
    Texture* texture = nullptr;
    return GetAndCheckRT(type, nameID, label, texture) ? texture : nullptr;
}
