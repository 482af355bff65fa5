/*
 * Builds one-frame renderers, keeps them in lists ready for culling and manages the memory pools
 * for their kinds. A renderer is initialised first and then added to a list, which copies its
 * layer, shadow mode and world bounds into two arrays that must stay the same length. Shrinking or
 * destroying a list destroys the renderers it drops. The pools stand apart in a file-level table
 * indexed by kind.
 */
#include "Runtime/Graphics/IntermediateRenderer.h"

#include "Runtime/Allocator/MemoryPool.h"
#include "Runtime/Graphics/RenderNodeQueue.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <cmath>

IntermediateRenderer::IntermediateRenderer() : BaseRenderer(kRendererIntermediate) {}

IntermediateRenderer::~IntermediateRenderer() = default;

void IntermediateRenderer::Initialize(const Matrix4x4f& worldMatrix, const AABB& localBounds, int32_t materialID,
                                      int layer, uint32_t castShadows, bool receiveShadows)
{
    m_MaterialID = materialID;
    // Negative layers fall back to 0 as well: 31 is kept, while 32 and -1 both give 0.
    m_Layer = layer >= 0 && layer < 32 ? layer : 0;
    uint32_t& flags = m_RendererData.flags;
    flags &= ~0x1FC0u; // bits 6-12
    // The mask keeps the two low bits, so a stray value cannot spill into neighbouring flags: 5 is
    // stored as 1.
    flags |= (castShadows & 3u) << kCastShadowsShift;
    if (receiveShadows)
        flags |= kReceiveShadowsBit;
    flags |= kRendererVisibleBit;
    m_TransformInfo.worldMatrix = worldMatrix;
    // A one-frame renderer has no earlier position, so both matrices are equal and show no
    // movement.
    m_TransformInfo.prevWorldMatrix = worldMatrix;
    m_TransformInfo.transformType = ComputeTransformType(worldMatrix);
    if (localBounds.IsFinite())
    {
        m_TransformInfo.localAABB = localBounds;
        TransformAABBByExtents(localBounds, worldMatrix, m_TransformInfo.worldAABB);
    }
    else
    {
        m_TransformInfo.localAABB = AABB(Vector3f::zero, Vector3f::zero);
        m_TransformInfo.worldAABB = AABB(Vector3f::zero, Vector3f::zero);
    }
}

void IntermediateRenderer::SetPropertySheet(ShaderPropertySheet* sheet)
{
    // The new sheet is retained before the old one is released. Setting the same sheet again with
    // one reference then goes 1, 2, 1 and never touches zero.
    if (sheet != nullptr)
        sheet->Retain();
    if (m_CustomProperties != nullptr)
        m_CustomProperties->Release();
    m_CustomProperties = sheet;
}

// Fills the queue's node in place at the index the request names, and returns that same index.
int IntermediateRenderer::AddAsRenderNode(RenderNodeQueue& queue, const RenderNodePrepareRequest& request)
{
    RenderNode& node = queue.GetNode(request.nodeIndex);
    FillRenderNodeBasics(request.lodFade, node);
    ShaderPropertySheet* sheet = m_CustomProperties;
    FillRenderNodeCustomProperties(&sheet, 1, request.allocator, node);
    ClearNodeProbes(node);
    FillRenderNodeMaterials(request.allocator, node);
    return request.nodeIndex;
}

IntermediateRenderers::IntermediateRenderers() : m_Nodes(kMemDynamicArray), m_Bounds(kMemDynamicArray) {}

IntermediateRenderers::~IntermediateRenderers()
{
    Resize(0);
}

// Frees under kMemRenderer, so a renderer that uses this version must have been allocated under
// that label; a kind with other storage has to override it.
void IntermediateRenderer::Destroy()
{
    IntermediateRenderer* self = this;
    KOLVI_DELETE(self, kMemRenderer);
}

bool IntermediateRenderers::Add(IntermediateRenderer* renderer)
{
    if (m_LockCount != 0)
    {
        // The message names the camera's source, where scripts' draw calls are documented.
        DebugStringToFile("Unable to add Renderer to the Scene after Culling.\nPossible cause: A Camera callback, such "
                          "as OnPreRender, called Graphics.DrawMesh.\nSolution: If this is the cause, move the "
                          "callback to earlier in the frame, to in OnPreCull, for example.",
                          "Runtime/Camera/IntermediateRenderer", 0, kLogMessageFlagError);
        return false;
    }
    // Layer, shadow mode and bounds are copied now, so later changes to the renderer do not reach
    // the list. The renderer must not be null.
    SceneNode node;
    node.renderer = renderer;
    node.layer = uint32_t(renderer->GetLayer());
    node.SetShadowCastingMode(renderer->GetCastShadows());
    m_Nodes.push_back(node);
    m_Bounds.push_back(renderer->GetTransformInfoRaw().worldAABB);
    return true;
}

// Only ever shrinks: with three entries, Resize(1) destroys indices 1 and 2, and Resize(5) does
// nothing.
void IntermediateRenderers::Resize(size_t count)
{
    if (count >= m_Nodes.size())
        return;
    for (size_t i = count; i < m_Nodes.size(); ++i)
        if (IntermediateRenderer* renderer = static_cast<IntermediateRenderer*>(m_Nodes[i].renderer))
            renderer->Destroy();
    // No element is left uninitialised, because count is below the current size here.
    m_Nodes.resize_uninitialized(count);
    m_Bounds.resize_uninitialized(count);
}

namespace
{
    struct IntermediatePoolSpec
    {
        const char* name;
        size_t blockSize;
    };
    // Rows follow the order of IntermediateRendererKind, which indexes both this table and the
    // pool array.
    const IntermediatePoolSpec kIntermediatePools[kIntermediateRendererKindCount] = {
        {"MeshIntermediateRenderer", 65536},
        {"ProceduralIntermediateRenderer", 16384},
        {"ProceduralIndirectIntermediateRenderer", 4096},
    };
    MemoryPool* s_IntermediatePools[kIntermediateRendererKindCount] = {};
} // namespace

void CreateIntermediateRendererPools()
{
    for (int kind = 0; kind < kIntermediateRendererKindCount; ++kind)
    {
        if (s_IntermediatePools[kind] != nullptr)
            continue;
        // The kinds' own records are not built here: an element holds the common renderer.
        s_IntermediatePools[kind] =
            KOLVI_NEW(MemoryPool, kMemPoolAlloc)(kMemPoolAlloc, kIntermediatePools[kind].name,
                                                 sizeof(IntermediateRenderer), kIntermediatePools[kind].blockSize, 16);
    }
}

void DestroyIntermediateRendererPools()
{
    // Iterating by reference makes the null land in the array itself, so the pools can be created
    // again later.
    for (MemoryPool*& pool : s_IntermediatePools)
    {
        KOLVI_DELETE(pool, kMemPoolAlloc);
        pool = nullptr;
    }
}

MemoryPool* GetIntermediateRendererPool(IntermediateRendererKind kind)
{
    return kind >= 0 && kind < kIntermediateRendererKindCount ? s_IntermediatePools[kind] : nullptr;
}
