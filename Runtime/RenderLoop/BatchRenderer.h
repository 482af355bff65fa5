#pragma once
// BatchRenderer: collects the draws a render loop issues one by one (node, material
// slot) under the pass it applied last and submits runs of draws that may share that
// pass as one batch. A run breaks when the node's draw function or batching identity
// changes, when the node's per-slot property sheet differs from the run's (by hash), or
// when the pass, the node or the shader forbids batching; such draws go alone.
//
// GPU instancing needs an instancing batcher in the graphics device, which no device of
// this build offers: the instancing state never becomes active, and the instancing
// keyword of the pass context stays off.
//
// Storage: one batcher per render job, on the job's stack; the pending draws live in an
// array pre-sized for 128 records; the per-draw property sheet collects the built-in
// values that must reach the device with the next draw (Add sends and clears it).
// The caller flushes before the batcher goes.
//
// Threading: the thread that runs the render job.

#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

class GrabPassSet;
class RenderNodeQueue;
class Shader;
class ShaderPass;
class SharedMaterialData;
struct RenderNode;
struct ShaderPassContext;

// One pending draw (16 bytes: room for per-instance data to follow in the same array).
struct BatchDraw
{
    uint32_t nodeIndex;
    uint32_t materialIndex;
    uint32_t reserved[2];
};
static_assert(sizeof(BatchDraw) == 16, "a draw record fills one 16-byte slot");

// Node flag bits the batcher reads.
enum BatchNodeFlags : uint32_t
{
    kBatchNodeBatchable = 1u << 0,
    kBatchNodeInstancingRequest = 1u << 1,
    kBatchNodeProceduralInstancingRequest = 1u << 2,
    kBatchNodeInstancingSingleDraw = 1u << 3,
};

// The flags of a node: every node with a draw function may share its run's pass.
uint32_t GetBatchNodeFlags(const RenderNode& node);
// The value hash of a node's property sheet for a slot (bit 0 clear; 0 without a sheet).
uint32_t GetNodeSlotPropertiesHash(const RenderNode& node, int materialIndex);
// The LOD fade mode packed in a node's fade word (bits 16..23).
inline int GetNodeLODFadeMode(uint32_t lodFade)
{
    return int((lodFade >> 16) & 0xFFu);
}

class BatchRenderer
{
  public:
    BatchRenderer(ShaderPassContext& passContext, RenderNodeQueue& nodeQueue, bool dynamicBatching,
                  bool allowInstancing, bool forceSingleDraws);
    ~BatchRenderer();
    BatchRenderer(const BatchRenderer&) = delete;
    BatchRenderer& operator=(const BatchRenderer&) = delete;

    // Applies a pass for the draws that follow, first submitting the draws pending under
    // the previous pass. Returns the pass value (-1: not applied).
    int ApplyShaderPass(ShaderPassContext& passContext, SharedMaterialData& material, Shader* shader, ShaderPass& pass,
                        int passIndex, uint32_t nodeFlags, bool noDynamicBatching, GrabPassSet* grabSet = nullptr);
    // Adds one draw; ignored (with the pending per-draw values) when no pass applied.
    void Add(uint32_t nodeIndex, int materialIndex);
    // Submits the pending draws.
    void Flush();
    // Applies a pass and draws one record at once.
    void ApplyShaderPassAndDrawSingle(ShaderPassContext& passContext, SharedMaterialData& material, Shader* shader,
                                      ShaderPass& pass, int passIndex, uint32_t nodeIndex, int materialIndex,
                                      GrabPassSet* grabSet = nullptr);
    // 0 when a draw with these properties and flags may join the pending run.
    int CanAppend(uint32_t customPropertiesHash, uint32_t nodeFlags, uint32_t batchingWord);

    bool HasPendingDraws() const { return !m_Draws.empty(); }
    size_t GetPendingDrawCount() const { return m_Draws.size(); }
    int GetCurrentPass() const { return m_CurrentPass; }
    bool IsInstancingActive() const { return false; }
    bool IsInstancingEnabled() const { return m_InstancingEnabled; }
    // Built-in values that must reach the device with the next draw.
    DynamicPropertySheet& GetPerDrawProperties() { return m_PerDrawProperties; }
    // Submitted batches so far (one per run, one per lone draw).
    uint32_t GetSubmittedBatchCount() const { return m_SubmittedBatches; }

  private:
    void SendPerDrawProperties();
    void DropPerDrawProperties();
    void RenderBatch(const BatchDraw* draws, size_t count, int pass);
    void DrawOne(const BatchDraw& draw, int pass);

    DynamicPropertySheet m_PerDrawProperties;
    dynamic_array<BatchDraw> m_Draws;
    bool m_DynamicBatching;
    bool m_InstancingEnabled;
    bool m_ForceSingleDraws;
    ShaderPassContext* m_PassContext;
    RenderNodeQueue* m_NodeQueue;
    // Identity of the node that opened the pending run.
    const void* m_BatchDrawFunction = nullptr;
    uint32_t m_BatchNodeFlags = 0;
    uint32_t m_BatchingWord = 0;
    int m_CurrentPass = -1;
    // Bit 0 the pass applied and allows batching, bit 1 no dynamic batching, bits 2..3
    // the shader's batching-disable setting.
    uint32_t m_PassFlags = 0;
    uint32_t m_CustomPropertiesHash = 0;
    uint32_t m_SubmittedBatches = 0;
};
