#pragma once
// BatchRenderer: collects the draws a render loop issues one by one (node, material
// slot) under the pass it applied last and submits runs of draws that may share that
// pass as one batch. A run breaks when the node's draw function or batching identity
// changes, when the node's per-slot property sheet differs from the run's (by hash), or
// when the pass, the node or the shader forbids batching; such draws go alone.
//
// A run goes to the batch-draw function of its first node's kind (which merges geometry
// or draws instanced) when it holds more than one draw, or when the pass draws instanced;
// a lone draw, and a run of a kind without a batch function, go through the node's own
// draw function. The pass draws instanced when instancing is allowed, the device supports
// it, the material enables its instancing variants, the pass has them and the node asks
// for them: the instancing keyword is then set for the pass, the batcher is set up from
// the programs it chose, and each draw carries the per-instance values the layout wants.
// Under instancing, draws with different property sheets share a run when both sheets can
// be supplied per instance.
//
// Storage: one batcher per render job, on the job's stack; the pending draws live in an
// array pre-sized for 128 records; the per-draw property sheet collects the built-in
// values that must reach the device with the next draw (Add sends and clears it).
// The caller flushes before the batcher goes.
//
// Threading: the thread that runs the render job.

#include "Runtime/Graphics/Batching/InstancingBatcher.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

class BuiltinShaderParamValues;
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

// The flags of a node: every node with a draw function may share its run's pass; the kind
// adds its instancing requests.
uint32_t GetBatchNodeFlags(const RenderNode& node);
// The value hash of a node's property sheet for a slot (bit 0 clear; 0 without a sheet).
uint32_t GetNodeSlotPropertiesHash(const RenderNode& node, int materialIndex);

// The per-instance vectors of one instanced draw, appended after its record: the seven SH
// vectors, the probe occlusion and the two lightmap scale-offsets, each only when the
// instancing layout's built-in mask carries it. SH and occlusion come from the built-ins
// the per-draw setters wrote for this draw; the scale-offsets from the node.
void AppendInstanceBuiltinVectors(uint32_t builtinMask, const BuiltinShaderParamValues& builtins,
                                  const RenderNode& node, dynamic_array<BatchDraw>& out);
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
    // 0 when a draw with these properties and flags may join the pending run; under
    // instancing `sheet` (the draw's property sheet) decides whether differing properties
    // can travel per instance.
    int CanAppend(uint32_t customPropertiesHash, uint32_t nodeFlags, uint32_t batchingWord,
                  const ShaderPropertySheet* sheet = nullptr);

    bool HasPendingDraws() const { return !m_Draws.empty(); }
    size_t GetPendingDrawCount() const { return m_Draws.size(); }
    int GetCurrentPass() const { return m_CurrentPass; }
    bool IsInstancingActive() const { return m_InstancingActive; }
    const InstancingBatcher& GetInstancingBatcher() const { return m_Instancing; }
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
    // Keyword mode of a pass for a node's flags (0 off, 1 instanced).
    int ComputeInstancingKeywordMode(const SharedMaterialData& material, const ShaderPass& pass, uint32_t nodeFlags,
                                     bool singleDraw);
    // Applies the pass; under keyword mode 1 sets the instancing state up from the programs
    // chosen, and re-applies the pass without the keyword when it cannot draw instanced.
    int ApplyPassWithInstancing(ShaderPassContext& passContext, SharedMaterialData& material, Shader* shader,
                                ShaderPass& pass, int keywordMode, GrabPassSet* grabSet);
    bool CanInstanceProperties(const ShaderPropertySheet* sheet) const;
    void AppendInstanceVectors();

    DynamicPropertySheet m_PerDrawProperties;
    dynamic_array<BatchDraw> m_Draws;
    bool m_DynamicBatching;
    bool m_InstancingEnabled;
    bool m_ForceSingleDraws;
    ShaderPassContext* m_PassContext;
    RenderNodeQueue* m_NodeQueue;
    // Identity of the node that opened the pending run.
    const void* m_BatchDrawFunction = nullptr;
    const void* m_BatchFunction = nullptr;
    uint32_t m_BatchNodeFlags = 0;
    uint32_t m_BatchingWord = 0;
    int m_CurrentPass = -1;
    // Bit 0 the pass applied and allows batching, bit 1 no dynamic batching, bits 2..3
    // the shader's batching-disable setting.
    uint32_t m_PassFlags = 0;
    uint32_t m_CustomPropertiesHash = 0;
    uint32_t m_SubmittedBatches = 0;

    // Instancing: the batcher of the applied pass and the programs it was set up from.
    InstancingBatcher m_Instancing;
    const void* m_InstancingPrograms[6] = {};
    bool m_InstancingActive = false;
    const ShaderPropertySheet* m_MaterialProperties = nullptr;
    // Bit 0 instancing applies to the pass, bit 1 the pass has procedural variants, bits
    // 4..5 the node's instancing requests, bit 6 the pending properties can be instanced.
    uint8_t m_InstancingFlags = 0;
    // Per-instance vectors each draw carries (0 without instancing).
    uint32_t m_InstanceVectors = 0;
    const ShaderPropertySheet* m_BatchSheet = nullptr;
    uint32_t m_InstancingBlockID = 0;
};
