/*
 * Gathers consecutive draws that can share one applied shader pass into runs and submits each run
 * with as few device calls as it can. A render loop applies a pass, which first flushes the
 * pending run, then adds nodes; an added draw joins the run, starts a new one or is drawn at once.
 * The run lives in one array of 16-byte slots, where an instanced draw's record is followed by its
 * per-instance vectors. The pass result, pass flags and instancing flags are shared state that
 * describes the pass applied last, so a run must go out before they change. The caller flushes
 * after its last draw.
 */
#include "Runtime/Graphics/BatchRenderer.h"

#include "Runtime/Graphics/BaseRenderer.h"
#include "Runtime/Graphics/RenderNodeQueue.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderImpl/ShaderImpl.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPass.h"
#include "Runtime/Shaders/ShaderImpl/ShaderProgram.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPassContext.h"

#include <cstring>

namespace
{
    // State of the applied pass in one word. Bits 2-3 hold the shader's batching-disable setting:
    // an applied pass with setting 2 gives 1 | (2 << 2) = 9, or 11 when dynamic batching is also
    // off.
    enum BatchPassFlags : uint32_t
    {
        kPassAppliedAndBatchable = 1u << 0,
        kPassNoDynamicBatching = 1u << 1,
        kPassDisableBatchingShift = 2,
        kPassDisableBatchingMask = 3u << kPassDisableBatchingShift,
    };

    // The shader's batching-disable setting: 1 never, 2 not for LOD-fading nodes.
    const uint32_t kDisableBatchingAlways = 1;
    const uint32_t kDisableBatchingWhenLODFading = 2;

    // Bits 4-5 repeat bits 1-2 of the flags of the node the pass was applied for, so later nodes
    // can be compared with it. Bit 6 describes the current run, not the pass, and is dropped
    // whenever a pass is applied.
    enum BatchInstancingFlags : uint32_t
    {
        kInstancingApplies = 1u << 0,
        kInstancingProceduralPass = 1u << 1,
        kInstancingRequestShift = 4,
        kInstancingPropertiesInstanced = 1u << 6,
    };

    // kolvi_ProbesOcclusion's slot among the built-in vectors.
    const BuiltinShaderVectorParam kBuiltinProbesOcclusion = BuiltinShaderVectorParam(47);
} // namespace

// The batchable bit follows from the draw callback alone; whatever the node stored in that bit is
// masked out. A node without a draw callback gets no flags at all, so it cannot request instancing
// either.
uint32_t GetBatchNodeFlags(const RenderNode& node)
{
    return node.drawCallback != nullptr ? (kBatchNodeBatchable | (node.batchFlags & ~uint32_t(kBatchNodeBatchable)))
                                        : 0u;
}

// The hash that decides whether two draws use the same properties. Bit 0 is masked because in the
// node's own word it marks an array, not hash content: 0x2A5 and 0x2A4 compare equal.
uint32_t GetNodeSlotPropertiesHash(const RenderNode& node, int materialIndex)
{
    if (node.HasSheetArray())
    {
        // A slot outside the array gets the same 0 as a node without a sheet.
        if (materialIndex < 0 || materialIndex >= node.materialCount)
            return 0;
        return static_cast<const RenderNodeSheetEntry*>(node.customProperties)[materialIndex].hashWord & ~1u;
    }
    // The fill leaves the word 0 for a node without a sheet.
    return node.customPropertiesWord & ~1u;
}

// Forcing single draws also turns instancing off, so in that mode the draw array is never filled
// by Add.
BatchRenderer::BatchRenderer(ShaderPassContext& passContext, RenderNodeQueue& nodeQueue, bool dynamicBatching,
                             bool allowInstancing, bool forceSingleDraws)
    : m_PerDrawProperties(kMemTempJobAlloc), m_Draws(kMemTempJobAlloc), m_DynamicBatching(dynamicBatching),
      m_InstancingEnabled(allowInstancing && !forceSingleDraws && SupportsInstancing()),
      m_ForceSingleDraws(forceSingleDraws), m_PassContext(&passContext), m_NodeQueue(&nodeQueue)
{
    m_Draws.reserve(128);
}

BatchRenderer::~BatchRenderer() = default;

// Picks the shader variant and rebuilds the instancing flags from zero. Instanced wins over
// procedural when both are requested and available. `singleDraw` only changes which request bit of
// the node is tested, as a node may want instancing in a run but not for a lone draw.
int BatchRenderer::ComputeInstancingKeywordMode(const SharedMaterialData& material, const ShaderPass& pass,
                                                uint32_t nodeFlags, bool singleDraw)
{
    const bool applies =
        m_InstancingEnabled && (material.flags & kSharedMaterialInstancing) != 0 && pass.hasInstancingVariant;
    m_InstancingFlags = uint8_t((applies ? kInstancingApplies : 0u) |
                                (pass.hasProceduralInstancingVariant ? kInstancingProceduralPass : 0u) |
                                (((nodeFlags >> 1) & 3u) << kInstancingRequestShift));
    const uint32_t request = singleDraw ? kBatchNodeInstancingSingleDraw : kBatchNodeInstancingRequest;
    if ((nodeFlags & request) != 0 && applies)
        return kInstancingKeywordsInstanced;
    if ((nodeFlags & kBatchNodeProceduralInstancingRequest) != 0 && pass.hasProceduralInstancingVariant)
        return kInstancingKeywordsProcedural;
    return kInstancingKeywordsOff;
}

// Applies the pass under the given keyword mode and works out how many vectors follow each
// instanced draw. Returns the material's result, which is negative on failure and is otherwise
// handed to the draw callbacks as the channel mask.
int BatchRenderer::ApplyPassWithInstancing(ShaderPassContext& passContext, SharedMaterialData& material, Shader* shader,
                                           ShaderPass& pass, int keywordMode, GrabPassSet* grabSet)
{
    // The keywords must be set before the apply, since they select the variant, and are switched
    // off again below so that later users of this context do not inherit them.
    SetInstancingKeywords(passContext.keywords, InstancingKeywordMode(keywordMode));
    ShaderSubProgram* programs[6] = {};
    int result = material.ApplyPassWithKeywords(passContext, shader, pass, programs, grabSet);
    m_InstancingActive = false;
    if (result >= 0 && keywordMode == kInstancingKeywordsInstanced)
    {
        const GpuProgramParamRecord* parameters[6] = {};
        bool same = true;
        for (int i = 0; i < 6; ++i)
        {
            parameters[i] = programs[i] != nullptr ? programs[i]->GetParametersPtr() : nullptr;
            same = same && parameters[i] == m_InstancingPrograms[i];
        }
        // The instancing layout depends only on the programs' parameter records, so it is rebuilt
        // only when one of the six pointers differs from the last setup.
        if (!same)
        {
            m_Instancing.Setup(parameters);
            for (int i = 0; i < 6; ++i)
                m_InstancingPrograms[i] = parameters[i];
        }
        if (m_Instancing.IsActive())
        {
            m_InstancingActive = true;
            // Only the address is kept, so the material must stay alive and in place until the run
            // is drawn.
            m_MaterialProperties = &material.properties;
        }
        else
        {
            // The instanced variant cannot draw here: the plain one is drawn instead.
            SetInstancingKeywords(passContext.keywords, kInstancingKeywordsOff);
            result = material.ApplyPassWithKeywords(passContext, shader, pass, nullptr, grabSet);
        }
    }
    SetInstancingKeywords(passContext.keywords, kInstancingKeywordsOff);
    // These counts must agree with what AppendInstanceBuiltinVectors pushes. A mask with one bit
    // of 4-10 and one lightmap bit gives 7 + 2 = 9 vectors, so each draw takes 10 slots and three
    // draws take 30.
    m_InstanceVectors = 0;
    if (m_InstancingActive)
    {
        const uint32_t mask = m_Instancing.GetBuiltinMask();
        if ((mask & 0x7F0u) != 0)
            m_InstanceVectors += 7;
        if ((mask & (1u << kInstancedProbesOcclusion)) != 0)
            m_InstanceVectors += 1;
        if ((mask & ((1u << kInstancedLightmapST) | (1u << kInstancedDynamicLightmapST))) != 0)
            m_InstanceVectors += 2;
    }
    return result;
}

// Starts a new pass for the draws that follow. The variant is chosen from `nodeFlags`, the flags
// of one node; CanAppend later splits the run when another node's request bits differ.
int BatchRenderer::ApplyShaderPass(ShaderPassContext& passContext, SharedMaterialData& material, Shader* shader,
                                   ShaderPass& pass, int passIndex, uint32_t nodeFlags, bool noDynamicBatching,
                                   GrabPassSet* grabSet)
{
    (void)passIndex;
    // Pending draws were added under the pass applied before; they go out before the
    // device state changes.
    Flush();
    m_PassContext = &passContext;
    const int mode = ComputeInstancingKeywordMode(material, pass, nodeFlags, false);
    m_CurrentPass = ApplyPassWithInstancing(passContext, material, shader, pass, mode, grabSet);
    const ShaderImpl* impl = shader != nullptr ? shader->GetShaderImpl() : nullptr;
    const uint32_t disable = impl != nullptr ? uint32_t(impl->disableBatching) & 3u : 0u;
    m_PassFlags = (m_CurrentPass >= 0 ? kPassAppliedAndBatchable : 0u) |
                  (noDynamicBatching ? kPassNoDynamicBatching : 0u) | (disable << kPassDisableBatchingShift);
    return m_CurrentPass;
}

// Discards the values set for a draw that will not happen, so they cannot reach the next one.
// Pending values are committed first so that the clear covers them too.
void BatchRenderer::DropPerDrawProperties()
{
    m_PerDrawProperties.CommitPendingProperties();
    m_PerDrawProperties.Clear(true);
}

// Hands the values set for the coming draw to the device and empties the sheet. It is emptied even
// without a device, so each draw starts with none.
void BatchRenderer::SendPerDrawProperties()
{
    if (m_PerDrawProperties.GetPending().empty() && m_PerDrawProperties.GetPropertyCount() == 0)
        return;
    m_PerDrawProperties.CommitPendingProperties();
    if (HasGfxDevice())
        GetGfxDevice().SetShaderPropertiesCopied(m_PerDrawProperties);
    m_PerDrawProperties.Clear(true);
}

// No sheet, or an empty one, can always be instanced: it overrides nothing, and the material's
// values serve as defaults.
bool BatchRenderer::CanInstanceProperties(const ShaderPropertySheet* sheet) const
{
    return sheet == nullptr || sheet->GetPropertyCount() == 0 || m_Instancing.IsSheetCompatible(*sheet);
}

// Pushes one instance's built-in vectors in a fixed order: the seven starting at kShaderVecSHAr,
// then occlusion, then the two lightmap placements. Any bit of a group brings the whole group, so
// the number of slots per draw stays constant for a given mask.
void AppendInstanceBuiltinVectors(uint32_t builtinMask, const BuiltinShaderParamValues& builtins,
                                  const RenderNode& node, dynamic_array<BatchDraw>& out)
{
    auto push = [&out](const Vector4f& v)
    {
        BatchDraw slot;
        // A vector and a draw record are both 16 bytes, so a vector can travel in a draw slot bit
        // for bit.
        std::memcpy(&slot, &v, sizeof(slot));
        out.push_back(slot);
    };
    if ((builtinMask & 0x7F0u) != 0)
        for (int i = 0; i < 7; ++i)
            push(builtins.GetVectorParam(BuiltinShaderVectorParam(kShaderVecSHAr + i)));
    // The draw's own occlusion, as its per-draw setter left it in the built-ins: a constant
    // here would light every instance as if no baked light were shadowed.
    if ((builtinMask & (1u << kInstancedProbesOcclusion)) != 0)
        push(builtins.GetVectorParam(kBuiltinProbesOcclusion));
    if ((builtinMask & ((1u << kInstancedLightmapST) | (1u << kInstancedDynamicLightmapST))) != 0)
    {
        push(node.rendererData.lightmapST);
        push(node.rendererData.lightmapSTDynamic);
    }
}

void BatchRenderer::AppendInstanceVectors()
{
    if (m_InstanceVectors == 0)
        return;
    const BatchDraw& draw = m_Draws.back();
    // The node is looked up before anything is pushed, because growing the array may move the
    // record that `draw` refers to. The built-ins are read here and not at flush, so they must
    // already hold this draw's values when Add is called.
    const RenderNode& node = m_NodeQueue->GetNode(draw.nodeIndex);
    AppendInstanceBuiltinVectors(m_Instancing.GetBuiltinMask(), GetGfxDevice().GetBuiltinParamValues(), node, m_Draws);
}

// Adds one draw under the pass applied last. After a failed pass it only discards the draw's
// properties.
void BatchRenderer::Add(uint32_t nodeIndex, int materialIndex)
{
    if (m_CurrentPass < 0)
    {
        DropPerDrawProperties();
        return;
    }
    SendPerDrawProperties();
    const RenderNode& node = m_NodeQueue->GetNode(nodeIndex);
    const uint32_t nodeFlags = GetBatchNodeFlags(node);
    const uint32_t batchingWord = node.batchKey;
    const void* drawFunction = reinterpret_cast<const void*>(node.drawCallback);
    const void* batchFunction = reinterpret_cast<const void*>(node.drawBatchCallback);
    // The batch function is called once for a whole run through its first node, so a run must not
    // mix callbacks, flags or batching words.
    if (drawFunction != m_BatchDrawFunction || batchFunction != m_BatchFunction || nodeFlags != m_BatchNodeFlags ||
        batchingWord != m_BatchingWord)
    {
        Flush();
        m_BatchDrawFunction = drawFunction;
        m_BatchFunction = batchFunction;
        m_BatchNodeFlags = nodeFlags;
        m_BatchingWord = batchingWord;
    }
    const uint32_t hash = GetNodeSlotPropertiesHash(node, materialIndex);
    const ShaderPropertySheet* sheet = node.GetCustomProperties(materialIndex);
    const uint32_t disable = (m_PassFlags & kPassDisableBatchingMask) >> kPassDisableBatchingShift;
    // Setting 2 forbids only nodes that are fading now; the same node may batch again once its
    // fade mode is 0. An active instanced pass skips this test.
    const bool shaderForbids = disable == kDisableBatchingAlways ||
                               (disable == kDisableBatchingWhenLODFading && GetNodeLODFadeMode(node.lodFade) != 0);
    BatchDraw draw{nodeIndex, uint32_t(materialIndex), {0, 0}};
    if (m_ForceSingleDraws || (!IsInstancingActive() && ((m_PassFlags & kPassAppliedAndBatchable) == 0 ||
                                                         (nodeFlags & kBatchNodeBatchable) == 0 || shaderForbids)))
    {
        // The pending run goes out first to keep the draws in the order they were added.
        Flush();
        RenderBatch(&draw, 1, m_CurrentPass);
        m_CustomPropertiesHash = hash;
        return;
    }
    // A different property sheet cannot share the run's draw state, unless both are
    // supplied per instance.
    if (!m_Draws.empty() && CanAppend(hash, nodeFlags, batchingWord, sheet) != 0)
        Flush();
    if (m_Draws.empty())
    {
        m_CustomPropertiesHash = hash;
        m_BatchSheet = sheet;
        if (IsInstancingActive())
        {
            m_InstancingBlockID = sheet != nullptr ? uint32_t(sheet->GetLayoutHash()) : 0u;
            const bool instanced = CanInstanceProperties(sheet);
            m_InstancingFlags = uint8_t((m_InstancingFlags & ~kInstancingPropertiesInstanced) |
                                        (instanced ? kInstancingPropertiesInstanced : 0u));
        }
    }
    m_Draws.push_back(draw);
    if (IsInstancingActive())
        AppendInstanceVectors();
}

// Returns 0 when the draw may join the pending run, else a number from 1 to 5 for the reason it
// may not. It is not a pure query: a new sheet layout is recorded in the instancing state.
int BatchRenderer::CanAppend(uint32_t customPropertiesHash, uint32_t nodeFlags, uint32_t batchingWord,
                             const ShaderPropertySheet* sheet)
{
    if ((m_InstancingFlags & (kInstancingApplies | kInstancingProceduralPass)) != 0 &&
        ((nodeFlags >> 1) & 3u) != ((uint32_t(m_InstancingFlags) >> kInstancingRequestShift) & 3u))
        return 1;
    if (batchingWord != m_BatchingWord)
        return 2;
    // Equal hashes count as the same properties, so the run's first sheet stands for both draws.
    if (customPropertiesHash == m_CustomPropertiesHash)
        return 0;
    // Without instancing the run has a single property state, so a different sheet always ends it.
    if (!IsInstancingActive())
        return 3;
    const uint32_t blockID = sheet != nullptr ? uint32_t(sheet->GetLayoutHash()) : 0u;
    const bool wasInstanced = (m_InstancingFlags & kInstancingPropertiesInstanced) != 0;
    // Same layout but different values: fine when the values travel per instance, otherwise the
    // run must end.
    if (blockID == m_InstancingBlockID)
        return wasInstanced ? 0 : 4;
    m_InstancingBlockID = blockID;
    const bool instanced = CanInstanceProperties(sheet);
    m_InstancingFlags = uint8_t((m_InstancingFlags & ~kInstancingPropertiesInstanced) |
                                (instanced ? kInstancingPropertiesInstanced : 0u));
    return instanced && wasInstanced ? 0 : 5;
}

// Draws the pending run and empties it. A run under a failed pass is dropped, as RenderBatch
// ignores a negative pass.
void BatchRenderer::Flush()
{
    if (m_Draws.empty())
        return;
    RenderBatch(m_Draws.data(), m_Draws.size(), m_CurrentPass);
    m_Draws.clear();
}

void BatchRenderer::DrawOne(const BatchDraw& draw, int pass)
{
    const RenderNode& node = m_NodeQueue->GetNode(draw.nodeIndex);
    if (node.drawCallback == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    device.SetWorldMatrixAndType(node.worldMatrix, node.transformType);
    node.drawCallback(node, int(draw.materialIndex), uint32_t(pass));
}

// Submits one run. `count` is in slots, not draws: a single instanced draw with 9 vectors arrives
// as 10, and the batch function must step over the vectors itself.
void BatchRenderer::RenderBatch(const BatchDraw* draws, size_t count, int pass)
{
    if (count == 0 || pass < 0 || !HasGfxDevice())
        return;
    ++m_SubmittedBatches;
    const RenderNode& first = m_NodeQueue->GetNode(draws[0].nodeIndex);
    const bool instanced = IsInstancingActive();
    const ShaderPropertySheet* custom = first.GetCustomProperties(int(draws[0].materialIndex));
    // Under instancing the sheets travel per instance when they can; otherwise every draw of
    // a run shares the property sheet of its first draw.
    if (custom != nullptr && (!instanced || (m_InstancingFlags & kInstancingPropertiesInstanced) == 0))
        GetGfxDevice().SetShaderPropertiesShared(*custom);
    // A lone instanced draw does not take this path, since its program reads per-instance arrays
    // that only the batch function receives.
    if (!instanced && count == 1)
    {
        DrawOne(draws[0], pass);
        return;
    }
    if (first.drawBatchCallback != nullptr)
    {
        RenderNodeBatch batch;
        batch.items = draws;
        batch.itemCount = uint32_t(count);
        batch.dynamicBatching = m_DynamicBatching && (m_PassFlags & kPassNoDynamicBatching) == 0;
        batch.instancingFlags = uint8_t(m_InstancingFlags & 0x0Cu);
        batch.instancing = instanced ? &m_Instancing : nullptr;
        batch.materialProperties = m_MaterialProperties;
        first.drawBatchCallback(*m_NodeQueue, batch, uint32_t(pass));
        return;
    }
    // A kind without a batch function draws its run draw by draw under the pass it shares
    // (an instanced pass cannot: its program reads per-instance arrays).
    if (instanced)
        return;
    for (size_t i = 0; i < count; ++i)
        DrawOne(draws[i], pass);
}

// Applies a pass and draws one node at once, leaving no pending run behind. Dynamic batching is
// always off here.
void BatchRenderer::ApplyShaderPassAndDrawSingle(ShaderPassContext& passContext, SharedMaterialData& material,
                                                 Shader* shader, ShaderPass& pass, int passIndex, uint32_t nodeIndex,
                                                 int materialIndex, GrabPassSet* grabSet)
{
    (void)passIndex;
    Flush();
    m_PassContext = &passContext;
    const RenderNode& node = m_NodeQueue->GetNode(nodeIndex);
    const uint32_t nodeFlags = GetBatchNodeFlags(node);
    const int mode = ComputeInstancingKeywordMode(material, pass, nodeFlags, true);
    m_CurrentPass = ApplyPassWithInstancing(passContext, material, shader, pass, mode, grabSet);
    const ShaderImpl* impl = shader != nullptr ? shader->GetShaderImpl() : nullptr;
    const uint32_t disable = impl != nullptr ? uint32_t(impl->disableBatching) & 3u : 0u;
    m_PassFlags = (m_CurrentPass >= 0 ? kPassAppliedAndBatchable : 0u) | kPassNoDynamicBatching |
                  (disable << kPassDisableBatchingShift);
    if (m_CurrentPass < 0)
    {
        // Forgetting the program records along with the layout makes the next instanced apply run
        // Setup again instead of trusting the pointer comparison.
        m_Instancing.Reset();
        for (const void*& p : m_InstancingPrograms)
            p = nullptr;
        DropPerDrawProperties();
        return;
    }
    SendPerDrawProperties();
    // Room for one record and the largest vector set: 7 + 1 + 2 = 10.
    BatchDraw draws[1 + 10];
    draws[0] = BatchDraw{nodeIndex, uint32_t(materialIndex), {0, 0}};
    size_t count = 1;
    if (IsInstancingActive())
    {
        // The draw array serves as scratch space, because AppendInstanceVectors works on its last
        // record. The flush above left it empty, and it is cleared again before drawing so that a
        // later flush does not repeat this draw.
        m_Draws.push_back(draws[0]);
        AppendInstanceVectors();
        count = m_Draws.size();
        std::memcpy(draws, m_Draws.data(), count * sizeof(BatchDraw));
        m_Draws.clear();
        m_InstancingFlags = uint8_t(
            m_InstancingFlags |
            (CanInstanceProperties(node.GetCustomProperties(materialIndex)) ? kInstancingPropertiesInstanced : 0u));
    }
    RenderBatch(draws, count, m_CurrentPass);
}
