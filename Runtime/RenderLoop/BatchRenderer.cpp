/*
 * Collects draws under the pass applied last and submits them in runs. ApplyShaderPass flushes
 * what is pending and sets m_CurrentPass and m_PassFlags; Add compares a node with the identity
 * stored for the pending run and appends it, flushes first, or draws it alone. Flush hands the run
 * to RenderBatch, which calls the nodes' draw callbacks through DrawOne. Until a pass has applied
 * m_CurrentPass is -1 and added draws are dropped. The destructor submits nothing, so the owner
 * has to flush before the batcher goes.
 */
#include "Runtime/RenderLoop/BatchRenderer.h"

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderImpl/ShaderImpl.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPass.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPassContext.h"

namespace
{
    enum BatchPassFlags : uint32_t
    {
        kPassAppliedAndBatchable = 1u << 0,
        kPassNoDynamicBatching = 1u << 1,
        kPassDisableBatchingShift = 2,
        // Covers bits 2 and 3. A shader setting of 2 is stored as 2 << 2 = 8, and Add reads it
        // back as (8 & 12) >> 2 = 2.
        kPassDisableBatchingMask = 3u << kPassDisableBatchingShift,
    };

    // The shader's batching-disable setting: 1 never, 2 not for LOD-fading nodes.
    const uint32_t kDisableBatchingAlways = 1;
    const uint32_t kDisableBatchingWhenLODFading = 2;
} // namespace

uint32_t GetBatchNodeFlags(const RenderNode& node)
{
    return node.drawCallback != nullptr ? kBatchNodeBatchable : 0u;
}

uint32_t GetNodeSlotPropertiesHash(const RenderNode& node, int materialIndex)
{
    // With one sheet per slot, an index outside 0..materialCount-1 must not reach the array; it
    // yields 0, the value a node without a sheet has too.
    if (node.HasSheetArray())
    {
        if (materialIndex < 0 || materialIndex >= node.materialCount)
            return 0;
        return static_cast<const RenderNodeSheetEntry*>(node.customProperties)[materialIndex].hashWord & ~1u;
    }
    // The fill leaves the word 0 for a node without a sheet.
    return node.customPropertiesWord & ~1u;
}

BatchRenderer::BatchRenderer(ShaderPassContext& passContext, RenderNodeQueue& nodeQueue, bool dynamicBatching,
                             bool allowInstancing, bool forceSingleDraws)
    : m_PerDrawProperties(kMemTempJobAlloc), m_Draws(kMemTempJobAlloc), m_DynamicBatching(dynamicBatching),
      m_InstancingEnabled(false), m_ForceSingleDraws(forceSingleDraws), m_PassContext(&passContext),
      m_NodeQueue(&nodeQueue)
{
    m_Draws.reserve(128);
    // Instancing needs the device's instancing batcher, which no device here offers.
    (void)allowInstancing;
    m_InstancingEnabled = false;
}

BatchRenderer::~BatchRenderer() = default;

int BatchRenderer::ApplyShaderPass(ShaderPassContext& passContext, SharedMaterialData& material, Shader* shader,
                                   ShaderPass& pass, int passIndex, uint32_t nodeFlags, bool noDynamicBatching,
                                   GrabPassSet* grabSet)
{
    (void)passIndex;
    (void)nodeFlags;
    // Pending draws were added under the pass applied before; they go out before the
    // device state changes.
    Flush();
    m_PassContext = &passContext;
    // Without an active instancing state no instancing variant is chosen.
    passContext.keywords.Disable(kKeywordInstancingOn);
    passContext.keywords.Disable(kKeywordProceduralInstancingOn);
    m_CurrentPass = material.ApplyPassWithKeywords(passContext, shader, pass, nullptr, grabSet);
    const ShaderImpl* impl = shader != nullptr ? shader->GetShaderImpl() : nullptr;
    const uint32_t disable = impl != nullptr ? uint32_t(impl->disableBatching) & 3u : 0u;
    m_PassFlags = (m_CurrentPass >= 0 ? kPassAppliedAndBatchable : 0u) |
                  (noDynamicBatching ? kPassNoDynamicBatching : 0u) | (disable << kPassDisableBatchingShift);
    return m_CurrentPass;
}

// Discards what was queued for a draw that will not happen; otherwise those values would go out
// with the next draw that does.
void BatchRenderer::DropPerDrawProperties()
{
    m_PerDrawProperties.CommitPendingProperties();
    m_PerDrawProperties.Clear(true);
}

void BatchRenderer::SendPerDrawProperties()
{
    if (m_PerDrawProperties.GetPending().empty() && m_PerDrawProperties.GetPropertyCount() == 0)
        return;
    m_PerDrawProperties.CommitPendingProperties();
    if (HasGfxDevice())
        GetGfxDevice().SetShaderPropertiesCopied(m_PerDrawProperties);
    m_PerDrawProperties.Clear(true);
}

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
    const uint32_t batchingWord = 0;
    const void* drawFunction = reinterpret_cast<const void*>(node.drawCallback);
    // Any change of identity ends the run before the new identity is stored. The first draw after
    // construction usually lands here as well, where flushing the empty array does nothing.
    if (drawFunction != m_BatchDrawFunction || nodeFlags != m_BatchNodeFlags || batchingWord != m_BatchingWord)
    {
        Flush();
        m_BatchDrawFunction = drawFunction;
        m_BatchNodeFlags = nodeFlags;
        m_BatchingWord = batchingWord;
    }
    const uint32_t hash = GetNodeSlotPropertiesHash(node, materialIndex);
    const uint32_t disable = (m_PassFlags & kPassDisableBatchingMask) >> kPassDisableBatchingShift;
    // With setting 2, a fade word of 0x00020000 has fade mode 2 and the node draws alone; a word
    // whose bits 16 to 23 are 0 leaves it free to join a run.
    const bool shaderForbids = disable == kDisableBatchingAlways ||
                               (disable == kDisableBatchingWhenLODFading && GetNodeLODFadeMode(node.lodFade) != 0);
    BatchDraw draw{nodeIndex, uint32_t(materialIndex), {0, 0}};
    if (m_ForceSingleDraws || (!IsInstancingActive() && ((m_PassFlags & kPassAppliedAndBatchable) == 0 ||
                                                         (nodeFlags & kBatchNodeBatchable) == 0 || shaderForbids)))
    {
        // The pending run goes out first, which keeps the order in which the draws were added. The
        // lone draw never enters m_Draws.
        Flush();
        RenderBatch(&draw, 1, m_CurrentPass);
        m_CustomPropertiesHash = hash;
        return;
    }
    // A different property sheet cannot share the run's draw state.
    if (!m_Draws.empty() && CanAppend(hash, nodeFlags, batchingWord) != 0)
        Flush();
    // Only the draw that opens a run sets the hash; later ones were accepted because theirs is
    // equal.
    if (m_Draws.empty())
        m_CustomPropertiesHash = hash;
    m_Draws.push_back(draw);
}

// Returns a reason, not a flag: 1 when the batching word differs, 2 when the sheets differ. With a
// stored hash of 0x40, a draw with 0x40 gives 0 and one with 0x42 gives 2. An empty run is not
// treated specially, so Add tests for that itself.
int BatchRenderer::CanAppend(uint32_t customPropertiesHash, uint32_t nodeFlags, uint32_t batchingWord)
{
    (void)nodeFlags;
    if (batchingWord != m_BatchingWord)
        return 1;
    if (customPropertiesHash == m_CustomPropertiesHash)
        return 0;
    // Instanced runs could merge compatible property blocks; without instancing they break.
    return 2;
}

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

void BatchRenderer::RenderBatch(const BatchDraw* draws, size_t count, int pass)
{
    // Leaving here does not raise m_SubmittedBatches, so the count covers batches that had a valid
    // pass and a device.
    if (count == 0 || pass < 0 || !HasGfxDevice())
        return;
    ++m_SubmittedBatches;
    // Every draw of a run shares the property sheet of its first draw.
    const RenderNode& first = m_NodeQueue->GetNode(draws[0].nodeIndex);
    if (const ShaderPropertySheet* custom = first.GetCustomProperties(int(draws[0].materialIndex)))
        GetGfxDevice().SetShaderPropertiesShared(*custom);
    // No renderer kind of this build merges geometry: a run is drawn draw by draw under
    // the pass it shares.
    for (size_t i = 0; i < count; ++i)
        DrawOne(draws[i], pass);
}

// ApplyShaderPass flushes earlier draws, and the record then goes straight to RenderBatch, so
// nothing is pending afterwards. Passing true for noDynamicBatching sets kPassNoDynamicBatching in
// the stored flags, which stay until the next pass is applied.
void BatchRenderer::ApplyShaderPassAndDrawSingle(ShaderPassContext& passContext, SharedMaterialData& material,
                                                 Shader* shader, ShaderPass& pass, int passIndex, uint32_t nodeIndex,
                                                 int materialIndex, GrabPassSet* grabSet)
{
    const RenderNode& node = m_NodeQueue->GetNode(nodeIndex);
    ApplyShaderPass(passContext, material, shader, pass, passIndex, GetBatchNodeFlags(node), true, grabSet);
    if (m_CurrentPass < 0)
    {
        DropPerDrawProperties();
        return;
    }
    SendPerDrawProperties();
    BatchDraw draw{nodeIndex, uint32_t(materialIndex), {0, 0}};
    RenderBatch(&draw, 1, m_CurrentPass);
}
