#pragma once
// RenderingCommandBufferState: what one execution of a RenderingCommandBuffer works on.
// Prepare resolves the buffer's side tables to live objects (materials with their shared
// data, textures), takes the built-in render textures of the camera being rendered and
// turns every draw-node entry into a render node of the execution's node queue;
// GetAndCheckRT resolves a record's target reference through it; Cleanup releases what
// Prepare took and the temporary render textures of its own table.
//
// Ownership: the state holds one reference on each shared material data it lists and
// owns the textures of its own temporary table until Cleanup. Threading: main thread.

#include "Runtime/Graphics/CommandBuffer/RenderingCommandBuffer.h"

#include <vector>

class Material;
class Mesh;
class Shader;
class SharedMaterialData;
class Texture;

class RenderingCommandBufferState
{
  public:
    // The node queue receives one node per draw-node entry (appended after its nodes).
    RenderingCommandBufferState(const RenderingCommandBuffer& buffer, RenderNodeQueue& nodeQueue,
                                std::vector<TempRTPair>* sharedTemporaries, RenderTexture* cameraTarget);
    ~RenderingCommandBufferState();
    RenderingCommandBufferState(const RenderingCommandBufferState&) = delete;
    RenderingCommandBufferState& operator=(const RenderingCommandBufferState&) = delete;

    // Resolves (type, name ID) into `inOut`, which holds the slot's texture on entry. False
    // (after the warning, once per text) when a built-in or temporary texture is missing.
    bool GetAndCheckRT(int type, int nameID, const char* label, Texture*& inOut) const;
    // The first pair of the table in use with the name ID; null when none (or, with an
    // error, while the state is still being prepared).
    TempRTPair* FindTempRTPair(int nameID);
    // A plugin blit's texture reference: the object of a non-zero instance ID, else the
    // (type, name ID) resolution of GetAndCheckRT; null when neither gives one.
    Texture* ResolveTexture(int type, int nameID, int32_t instanceID, const char* label) const;
    std::vector<TempRTPair>& GetTemporaries() { return *m_Temporaries; }

    // Table lookups: null for an absent object or a slot outside its table.
    Material* GetMaterial(int slot) const;
    Shader* GetShader(int slot) const;
    SharedMaterialData* GetSharedMaterialData(int slot) const;
    Texture* GetSourceTexture(int slot) const;
    RenderTexture* GetRenderTargetTexture(int slot) const;
    bool IsMaterialSlotInTable(int slot) const { return slot >= 0 && size_t(slot) < m_Materials.size(); }
    bool IsSourceSlotInTable(int slot) const { return slot >= 0 && size_t(slot) < m_SourceTextures.size(); }
    bool IsTargetSlotInTable(int slot) const { return slot >= 0 && size_t(slot) < m_TargetTextures.size(); }
    bool IsDrawEntryInTable(int entry) const { return entry >= 0 && size_t(entry) < m_NodeIndices.size(); }
    // The node of a draw-node entry, or -1.
    int GetNodeIndex(int entry) const { return IsDrawEntryInTable(entry) ? m_NodeIndices[size_t(entry)] : -1; }
    // The mesh of a draw-node entry drawn by mesh (null for renderer entries).
    Mesh* GetEntryMesh(int entry) const;
    RenderNodeQueue& GetNodeQueue() const { return *m_NodeQueue; }
    const RenderingCommandBuffer& GetBuffer() const { return *m_Buffer; }

  private:
    void PrepareDrawNodes();

    const RenderingCommandBuffer* m_Buffer;
    RenderNodeQueue* m_NodeQueue;
    bool m_Ready = false;
    std::vector<TempRTPair>* m_Temporaries;
    std::vector<TempRTPair> m_OwnTemporaries;
    RenderTexture* m_Builtins[kBuiltinRenderTextureCount] = {};
    std::vector<RenderTexture*> m_TargetTextures;
    std::vector<Texture*> m_SourceTextures;
    std::vector<Material*> m_Materials;
    std::vector<Shader*> m_Shaders;
    std::vector<SharedMaterialData*> m_SharedMaterials;
    std::vector<int> m_NodeIndices;
    std::vector<Mesh*> m_EntryMeshes;
};

// Returns every texture of the table to the render buffer pool and empties it.
void ReleaseTempRTPairs(std::vector<TempRTPair>& table);
