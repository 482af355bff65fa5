/*
 * Turns visible sprite renderers into render nodes and later draws those nodes alone, in dynamic
 * batches or instanced. Preparation walks a run of scene nodes and lets FillNode pin the mesh and
 * settings in a SpriteRenderNodeData; the draw functions work from that record rather than from
 * the renderer, and the cleanup callback gives its references back. Single draws and dynamic
 * batches go through BuildSpriteCopyLayout, which plans a vertex copy with flips and colour baked
 * in. Instanced draws use the mesh's GPU buffers unchanged and take flips and colour from
 * SpriteInstanceAccessor instead.
 */
#include "Runtime/2D/Renderer/SpriteRendererJobs.h"

#include "Runtime/2D/Common/SpriteRenderData.h"
#include "Runtime/Graphics/RenderNodeQueue.h"
#include "Runtime/Graphics/Batching/BatchRendering.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Batching/InstancingBatcher.h"
#include "Runtime/Graphics/Mesh/DynamicVBO.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/2D/Renderer/SpriteRenderer.h"
#include "Runtime/Graphics/Mesh/TransformVertices.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Graphics/Mesh/VertexFormat.h"
#include "Runtime/Graphics/BatchRenderer.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
    constexpr uint32_t kSkinChannelsMask = (1u << kShaderChannelBlendWeights) | (1u << kShaderChannelBlendIndices);
    // All bits up to TexCoord7, less the bits below TexCoord0. This holds only while the texture
    // coordinate channels are numbered without gaps.
    constexpr uint32_t kTexCoordChannelsMask =
        ((1u << (kShaderChannelTexCoord7 + 1)) - 1u) & ~((1u << kShaderChannelTexCoord0) - 1u);

    // Declared early because the registration below takes its address before SpriteDataOf and the
    // definition appear.
    bool SpriteInstanceAccessor(const RenderNode& node, InstancedSpriteData& out);

    void SpriteMainThreadPrepare(RenderNodePrepareContext& context)
    {
        PrepareSpriteRendererNodes(context, false);
    }

    void SpriteWorkerPrepare(RenderNodePrepareContext& context)
    {
        PrepareSpriteRendererNodes(context, true);
    }

    // The name is built on the first call rather than during static initialisation, and later
    // calls reuse it.
    FastPropertyName RendererColorName()
    {
        static const FastPropertyName s_Name("_RendererColor");
        return s_Name;
    }
    FastPropertyName FlipName()
    {
        static const FastPropertyName s_Name("_Flip");
        return s_Name;
    }

    uint8_t ToByte(float value)
    {
        // NaN fails both comparisons and packs as 0 (cast to a byte it is undefined).
        const float clamped = value > 0.0f ? (value < 1.0f ? value : 1.0f) : 0.0f;
        // The cast truncates, so adding a half rounds to nearest: 0.5 gives 127.5 + 0.5 = 128.
        // Full scale gives 255.5, which still truncates to 255 and cannot wrap.
        return uint8_t(clamped * 255.0f + 0.5f);
    }

    // The single sub-mesh of a complete sprite mesh (one sub-mesh with indices).
    bool IsCompleteSpriteMesh(const SharedMeshData& mesh)
    {
        return mesh.subMeshes.size() == 1 && mesh.subMeshes[0].indexCount != 0;
    }
} // namespace

void RegisterSpriteRendererPrepareCallbacks()
{
    RegisterRenderNodePrepareCallbacks(kRendererSprite, &SpriteMainThreadPrepare, &SpriteWorkerPrepare, nullptr,
                                       nullptr, nullptr);
    // The instancing code reaches a sprite's colour and flips through this hook, since it sees
    // only the generic RenderNode.
    SetInstancedSpriteAccessor(&SpriteInstanceAccessor);
}

uint32_t PackSpriteColor(const ColorRGBAf& color)
{
    // Alpha stays out of the linear conversion because it is coverage, not light. Without
    // conversion, (1, 0.5, 0, 1) becomes the bytes 255, 128, 0, 255 and packs as 0xFF0080FF, with
    // red in the lowest byte.
    float r = color.r, g = color.g, b = color.b;
    if (GetShaderActiveColorSpace() == 1)
    {
        r = SheetGammaToLinear(r);
        g = SheetGammaToLinear(g);
        b = SheetGammaToLinear(b);
    }
    return uint32_t(ToByte(r)) | (uint32_t(ToByte(g)) << 8) | (uint32_t(ToByte(b)) << 16) |
           (uint32_t(ToByte(color.a)) << 24);
}

AABB CalculateSpritePivotBounds(const SpriteRenderer& renderer)
{
    // Without a sprite there is no pivot to centre on, so the result is a zero-sized box at the
    // local origin.
    const Sprite* sprite = renderer.GetSprite();
    if (sprite == nullptr)
        return AABB(Vector3f::zero, Vector3f::zero);
    if (renderer.GetDrawMode() == kSpriteDrawModeSimple)
        return sprite->GetBounds(renderer.GetFlipX(), renderer.GetFlipY(), true);
    const AABB box = renderer.CalculateLocalAABB(renderer.GetDrawMode());
    const Vector3f& c = box.GetCenter();
    const Vector3f& e = box.GetExtent();
    // The pivot is a fraction of the box, so flipping an axis mirrors it around the middle: 0.25
    // becomes 0.75.
    Vector2f p = sprite->GetPivot();
    if (renderer.GetFlipX())
        p.x = 1.0f - p.x;
    if (renderer.GetFlipY())
        p.y = 1.0f - p.y;
    // Maps the pivot fraction from 0..1 to -1..1 and scales it by the half size. With pivot 0.25,
    // half size 2 and box centre 0, the new centre is (0.5 - 1) * 2 = -1; a pivot of 0.5 leaves
    // the centre where it was.
    const Vector3f centre((2.0f * p.x - 1.0f) * e.x + c.x, (2.0f * p.y - 1.0f) * e.y + c.y, c.z);
    const Vector3f extent((std::fabs(p.x - 0.5f) + 0.5f) * e.x, (std::fabs(p.y - 0.5f) + 0.5f) * e.y, e.z);
    return AABB(centre, extent);
}

void SetNodeLocalAABB(RenderNode& node, const AABB& local)
{
    // The world box is derived from node.worldMatrix, so the matrix must be in place before this
    // call. FillNode therefore calls it after FillRendererNode.
    node.localAABB = local;
    TransformAABBByExtents(local, node.worldMatrix, node.worldAABB);
}

void ReleaseSpriteRenderNodeData(RenderNodeQueue& queue, uint32_t nodeIndex)
{
    // Undoes the references taken by FillNode. Clearing rendererTypeData makes a second call
    // return early instead of releasing twice. The record itself is not freed here, because it
    // came from the request's allocator.
    RenderNode& node = queue.GetNode(nodeIndex);
    SpriteRenderNodeData* data = static_cast<SpriteRenderNodeData*>(node.rendererTypeData);
    if (data == nullptr)
        return;
    if (data->mesh != nullptr)
        data->mesh->Release();
    if (data->properties != nullptr)
        data->properties->Release();
    data->mesh = nullptr;
    data->properties = nullptr;
    node.rendererTypeData = nullptr;
}

// Walks the run of sprite renderers from the context's position.
void PrepareSpriteRendererNodes(RenderNodePrepareContext& context, bool threaded)
{
    // The loop stops at the first scene node that is not a sprite renderer and leaves position on
    // it. Every path that stays in the loop must advance position exactly once, or the walk would
    // stall or skip a renderer.
    while (context.position < context.end)
    {
        const SceneNode& sceneNode = context.GetCurrentSceneNode();
        if (sceneNode.renderer == nullptr || sceneNode.renderer->GetRendererType() != kRendererSprite)
            break;
        // The renderer type test above is what makes this downcast valid.
        SpriteRenderer& renderer = *static_cast<SpriteRenderer*>(static_cast<Renderer*>(sceneNode.renderer));
        // A renderer on its way out, or one with no sprite, yields no node. The cached sprite is
        // tested as well because FillNode takes the mesh ID from it.
        if ((sceneNode.flags & kSceneNodeRemovalPendingBit) != 0 || renderer.GetSprite() == nullptr ||
            renderer.m_CachedSprite == nullptr)
        {
            ++context.position;
            continue;
        }
        if (threaded)
        {
            // Workers never upload: what is not ready goes to the main thread.
            if (!renderer.PrepareRenderData(false) || !renderer.MaterialsReadyForThreadedPrepare())
            {
                // Deferral comes before the advance, while position still names the renderer
                // concerned.
                context.DeferToMainThread();
                ++context.position;
                continue;
            }
        }
        else if (!renderer.PrepareRenderData(true))
        {
            ++context.position;
            continue;
        }
        const SpriteRenderer::NodeFill fill = renderer.FillNode(
            *context.queue, context.MakeRequest(),
            threaded ? SpriteRenderer::NodeRequest::kBatchedWorker : SpriteRenderer::NodeRequest::kBatchedMainThread);
        if (fill == SpriteRenderer::NodeFill::kFilled)
        {
            // The node index moves on only for a filled node, so renderers that were skipped or
            // deferred leave no holes among the nodes.
            context.nodes[context.nextNodeIndex].lodMask = sceneNode.lodMask;
            ++context.nextNodeIndex;
        }
        else if (fill == SpriteRenderer::NodeFill::kIncompleteMesh)
        {
            // Workers never log: the main thread meets the same mesh and says so once.
            if (threaded)
                context.DeferToMainThread();
            else
                DebugStringToFile("Incomplete mesh data in Sprite. Please reimport or recreate the Sprite.",
                                  "Runtime/2D/Renderer/SpriteRendererJobs", 600, kLogMessageFlagScriptingWarning);
        }
        ++context.position;
    }
}

// Acquires the mesh, validates it and allocates the record before it touches the queue's node. A
// failure therefore leaves the node unwritten, and each failing path after AcquireMesh hands the
// mesh reference back. On success that reference passes to the node and lives until
// ReleaseSpriteRenderNodeData. kIncompleteMesh is kept apart from kNone so that the caller can
// report it.
SpriteRenderer::NodeFill SpriteRenderer::FillNode(RenderNodeQueue& queue, const RenderNodePrepareRequest& request,
                                                  NodeRequest kind)
{
    SpriteRenderData* renderData = GetRenderDataForDrawing();
    if (renderData == nullptr || m_CachedSprite == nullptr)
        return NodeFill::kNone;
    SharedMeshData* mesh = renderData->AcquireMesh();
    if (mesh == nullptr)
        return NodeFill::kNone;
    if (!IsCompleteSpriteMesh(*mesh))
    {
        mesh->Release();
        return NodeFill::kIncompleteMesh;
    }
    // An empty mesh gives nothing to draw, and a request without an allocator has nowhere to put
    // the record; both end quietly as kNone.
    if (mesh->vertexData.GetVertexCount() == 0 || request.allocator == nullptr)
    {
        mesh->Release();
        return NodeFill::kNone;
    }
    SpriteRenderNodeData* data = static_cast<SpriteRenderNodeData*>(
        request.allocator->Allocate(sizeof(SpriteRenderNodeData), alignof(SpriteRenderNodeData)));
    if (data == nullptr)
    {
        mesh->Release();
        return NodeFill::kNone;
    }
    RenderNode& node = queue.GetNode(uint32_t(request.nodeIndex));
    FillRendererNode(node, request, kind == NodeRequest::kBatchedWorker);
    // This must follow FillRendererNode, because it replaces the node's bounds and needs its world
    // matrix.
    if (m_SpriteSortPoint == kSpriteSortPointPivot)
        SetNodeLocalAABB(node, CalculateSpritePivotBounds(*this));
    if (kind == NodeRequest::kSingle)
        ClearNodeProbes(node);
    // The allocator returns raw memory and no constructor runs, so every field of the record has
    // to be assigned here. A field added to SpriteRenderNodeData needs its own assignment, or it
    // will hold leftover bytes.
    data->mesh = mesh;
    data->color = m_Color;
    data->flipX = m_FlipX ? 1 : 0;
    data->flipY = m_FlipY ? 1 : 0;
    data->maskInteraction = m_MaskInteraction;
    // Null is a meaningful value: cleanup and drawing both test it to see whether there is a sheet
    // at all.
    data->properties = nullptr;
    if (m_SecondaryTextures != nullptr && m_SecondaryTextures->GetPropertyCount() != 0)
    {
        // This reference keeps the sheet alive until drawing, even if the renderer changes its
        // secondary textures in the meantime. ReleaseSpriteRenderNodeData drops it.
        m_SecondaryTextures->Retain();
        data->properties = m_SecondaryTextures;
    }
    data->vertexFormat = renderData->GetVertexFormat();
    MeshDrawBuffers::FromMeshBuffers(renderData->GetBuffers(), data->buffers);
    node.rendererTypeData = data;
    // Besides being the draw hook, this pointer marks the node as a sprite node: SpriteDataOf
    // compares against it before casting rendererTypeData.
    node.drawCallback = &DrawSpriteNode;
    node.drawBatchCallback = &DrawSpriteNodeBatch;
    node.cleanupCallback = &ReleaseSpriteRenderNodeData;
    // Nodes of one mesh ID are drawn instanced from the first one's buffers. The sprite's ID
    // names one mesh while its own render data is drawn; a sliced or tiled renderer draws a
    // mesh of its own size, so its ID carries the renderer too.
    static_assert(sizeof(uintptr_t) >= sizeof(uint64_t), "a node's mesh ID holds two 32-bit IDs");
    // The sprite ID fills the low half and the renderer's instance ID the high half. Sprite 7
    // drawn with its shared mesh gets ID 7, while renderer 5 drawing its own mesh for that sprite
    // gets 0x0000000500000007, so the two are never instanced together.
    node.meshID = uintptr_t(m_CachedSprite->GetSpriteID());
    if (renderData == m_OwnedRenderData)
        node.meshID |= uintptr_t(uint32_t(GetInstanceID())) << 32;
    node.batchFlags = kind == NodeRequest::kSingle ? uint32_t(kBatchNodeBatchable)
                                                   : uint32_t(kBatchNodeBatchable | kBatchNodeInstancingRequest);
    // A run is drawn with its first sprite's secondary textures: sprites of other secondary
    // textures must start a run of their own.
    node.batchKey = data->properties != nullptr ? uint32_t(data->properties->GetValueHash()) : 0u;
    return NodeFill::kFilled;
}

namespace
{
    // How a sprite's mesh is copied for a shader that reads `channelMask`: the transform
    // flags (flips, synthesised channels, colour), the copied non-position bytes and the
    // packed output layout.
    struct SpriteCopyLayout
    {
        // The extra and position fields describe where the copy reads, with offsets counted from
        // the start of the mesh's vertex data. `layout` and `stride` describe the vertex it
        // writes, which can be wider than the source when channels are synthesised.
        uint64_t flags = 0;
        uint32_t extraOffset = 0;
        uint32_t extraStride = 0;
        uint32_t extraBytes = 0;
        uint32_t positionStride = 0;
        uint32_t positionOffset = 0;
        uint32_t meshChannels = 0;
        VertexChannelsInfo layout;
        uint32_t stride = 0;
    };

    // Returns false for a mesh the copy cannot handle, and callers then leave that sprite out of
    // the draw. `out` may be partly filled in that case and must not be used.
    bool BuildSpriteCopyLayout(const SpriteRenderNodeData& data, uint32_t channelMask, SpriteCopyLayout& out)
    {
        if (data.mesh == nullptr || !IsCompleteSpriteMesh(*data.mesh))
            return false;
        const SharedMeshData& mesh = *data.mesh;
        const VertexData& vertices = mesh.vertexData;
        const SubMesh& subMesh = mesh.subMeshes[0];
        // Skin weights and indices are masked out, so they are neither copied nor given room in
        // the output vertex.
        const uint32_t meshChannels = vertices.GetChannelMask() & ~kSkinChannelsMask;
        // Positions have to be in stream 0, since that stream's offset and stride become the
        // copy's position source. The index test assumes two bytes per index: 6 indices starting
        // at byte 0 need a buffer of at least 12 bytes. Widening to size_t keeps the doubling from
        // overflowing 32 bits.
        if (vertices.GetVertexCount() == 0 || vertices.GetDataPtr() == nullptr ||
            !vertices.HasChannel(kShaderChannelVertex) || vertices.GetChannel(kShaderChannelVertex).stream != 0 ||
            subMesh.firstByte + size_t(subMesh.indexCount) * 2 > mesh.indexBuffer.size())
            return false;
        // What the shader wants and the mesh lacks is synthesised.
        uint64_t flags = kSynthesizedPointBack;
        // Starts from what the mesh has, not from what the shader reads, so mesh channels the
        // shader ignores are still copied and counted in the stride.
        uint32_t outputChannels = meshChannels;
        const bool hasNormal = vertices.HasChannel(kShaderChannelNormal);
        const bool hasTangent = vertices.HasChannel(kShaderChannelTangent);
        if (hasNormal)
            flags |= kTransformNormal;
        if (hasTangent)
            flags |= kTransformTangent;
        if ((channelMask & (1u << kShaderChannelNormal)) != 0 && !hasNormal)
        {
            flags |= kSynthesizeNormal;
            outputChannels |= 1u << kShaderChannelNormal;
        }
        if ((channelMask & (1u << kShaderChannelTangent)) != 0 && !hasTangent)
        {
            flags |= kSynthesizeTangent;
            outputChannels |= 1u << kShaderChannelTangent;
        }
        // The renderer's colour enters the copy here, packed into the flag word itself. It is
        // added only when the shader reads a colour and the mesh has none.
        if ((channelMask & (1u << kShaderChannelColor)) != 0 && !vertices.HasChannel(kShaderChannelColor))
        {
            flags |= kWriteColor | VertexTransformColor(PackSpriteColor(data.color));
            outputChannels |= 1u << kShaderChannelColor;
        }
        // A request for any texture coordinate set can trigger this, but the only set added is the
        // first.
        if ((channelMask & kTexCoordChannelsMask) != 0 && !vertices.HasChannel(kShaderChannelTexCoord0))
        {
            flags |= kWriteZeroUV;
            outputChannels |= 1u << kShaderChannelTexCoord0;
        }
        if (data.flipX != 0)
            flags |= kFlipX;
        if (data.flipY != 0)
            flags |= kFlipY;

        // The non-position channels the copy carries: every channel of the second stream,
        // which holds them back to back.
        out.extraOffset = out.extraStride = out.extraBytes = 0;
        const uint32_t extraChannels = meshChannels & ~((1u << kShaderChannelVertex) | (1u << kShaderChannelNormal) |
                                                        (1u << kShaderChannelTangent));
        if (extraChannels != 0)
        {
            // Finds the byte span covering all the extra channels. A 4-byte colour at offset 0 and
            // an 8-byte coordinate at offset 4 give first = 0, end = 12 and 12 bytes to copy. The
            // copy has a single extra source pointer, so channels spread over two streams are
            // refused.
            uint32_t first = 0xFFFFFFFFu, end = 0;
            int stream = -1;
            for (int c = 0; c < kShaderChannelCount; ++c)
            {
                if ((extraChannels & (1u << c)) == 0)
                    continue;
                const ChannelInfo& info = vertices.GetChannel(c);
                if (stream >= 0 && info.stream != stream)
                    return false;
                stream = info.stream;
                first = std::min<uint32_t>(first, info.offset);
                end = std::max<uint32_t>(end, info.offset + GetChannelSize(info));
            }
            const VertexStream& extra = vertices.GetStream(stream);
            out.extraOffset = extra.offset + first;
            out.extraStride = extra.stride;
            out.extraBytes = end - first;
        }
        // Normals and tangents travel with the positions in the first stream.
        if ((hasNormal && vertices.GetChannel(kShaderChannelNormal).stream != 0) ||
            (hasTangent && vertices.GetChannel(kShaderChannelTangent).stream != 0))
            return false;
        const VertexStream& positions = vertices.GetStream(0);
        out.positionOffset = positions.offset;
        out.positionStride = positions.stride;

        // The output layout: the channels in channel order, packed into one stream.
        VertexChannelFormats formats = kDefaultChannelFormats;
        // Channels the mesh has keep their stored format, while synthesised ones stay at the
        // default. Only the low four bits of the dimension are the component count used here.
        for (int c = 0; c < kShaderChannelCount; ++c)
            if (vertices.HasChannel(c))
                formats.channels[c] = VertexChannelFormatDimension{vertices.GetChannel(c).format,
                                                                   uint8_t(vertices.GetChannel(c).dimension & 0xF)};
        out.layout = VertexChannelsInfo();
        // The packed stride is the sum of the output channels: a 12-byte position, 4-byte colour
        // and 8-byte coordinate give 24. A stride of zero is reported as failure at the end.
        out.stride = BuildPackedChannelLayout(out.layout.channels, formats, outputChannels, 0);
        out.flags = flags;
        out.meshChannels = meshChannels;
        return out.stride != 0;
    }

    // The node's sheet, its stencil state and the neutral colour and flip every copied sprite
    // draws with (the copy applied both).
    void ApplySpriteDrawState(GfxDevice& device, const SpriteRenderNodeData& data)
    {
        // The node's reference keeps this sheet alive, so it can be set as shared. The neutral
        // sheet below is a local that dies on return and has to go through the copying call.
        if (data.properties != nullptr)
            device.SetShaderPropertiesShared(*data.properties);
        if (data.maskInteraction != kSpriteMaskInteractionNone)
            if (const DeviceStencilState* state = SpriteRenderer::GetMaskInteractionStencilState(data.maskInteraction))
                device.SetStencilState(state, 1);
        ShaderPropertySheet neutral(kMemTempJobAlloc);
        // Without neutral values a shader that multiplies by the colour would tint twice: a factor
        // of 0.5 already in the vertices would come out as 0.25. A second flip would likewise
        // cancel the first.
        neutral.SetVector(RendererColorName(), Vector4f(1.0f, 1.0f, 1.0f, 1.0f));
        neutral.SetVector(FlipName(), Vector4f(1.0f, 1.0f, 0.0f, 0.0f));
        device.SetShaderPropertiesCopied(neutral);
    }

    // rendererTypeData is untyped, so the draw hook serves as its type tag. Any other node yields
    // null, which callers treat as not a sprite.
    const SpriteRenderNodeData* SpriteDataOf(const RenderNode& node)
    {
        return node.drawCallback == &DrawSpriteNode ? static_cast<const SpriteRenderNodeData*>(node.rendererTypeData)
                                                    : nullptr;
    }

    bool SpriteInstanceAccessor(const RenderNode& node, InstancedSpriteData& out)
    {
        const SpriteRenderNodeData* data = SpriteDataOf(node);
        if (data == nullptr)
            return false;
        // The colour is handed over as plain floats, not in the packed byte form that the vertex
        // copy uses.
        out.color = data->color;
        out.flipX = data->flipX;
        out.flipY = data->flipY;
        return true;
    }

    struct SpriteRunItem
    {
        // The element layout through which DrawSpriteNodeBatch reads the untyped batch.items. Its
        // size, 4 + 4 + 8 = 16 bytes, sets the step from one item to the next, so `words` counts
        // even though the sprite code does not read it.
        uint32_t nodeIndex;
        int32_t materialIndex;
        uint32_t words[2];
    };
} // namespace

void DrawSpriteNode(const RenderNode& node, int materialIndex, uint32_t channelMask)
{
    (void)materialIndex;
    const SpriteRenderNodeData* data = static_cast<const SpriteRenderNodeData*>(node.rendererTypeData);
    if (data == nullptr || data->mesh == nullptr || !HasGfxDevice())
        return;
    // All checks that can fail without a chunk come first, so that a refused mesh costs no space
    // in the dynamic buffer.
    SpriteCopyLayout copy;
    if (!BuildSpriteCopyLayout(*data, channelMask, copy))
        return;
    const SharedMeshData& mesh = *data->mesh;
    const VertexData& vertices = mesh.vertexData;
    const SubMesh& subMesh = mesh.subMeshes[0];
    const uint32_t vertexCount = vertices.GetVertexCount();
    const uint32_t indexCount = subMesh.indexCount;
    GfxDevice& device = GetGfxDevice();
    DynamicVBO* vbo = device.GetDynamicVBO();
    if (vbo == nullptr)
        return;
    void* vertexOut = nullptr;
    void* indexOut = nullptr;
    if (!vbo->GetChunkIndex16(copy.stride, vertexCount, indexCount, kPrimitiveTriangles, &vertexOut, &indexOut) ||
        vertexOut == nullptr || indexOut == nullptr)
        return;
    // The indices are copied unchanged, which works because all of the mesh's vertices are copied
    // too, in the same order.
    std::memcpy(indexOut, mesh.indexBuffer.data() + subMesh.firstByte, size_t(indexCount) * 2);
    const uint8_t* extra = copy.extraBytes != 0 ? vertices.GetDataPtr() + copy.extraOffset : nullptr;
    // The identity matrix leaves the vertices in local space; the device's world matrix, set by
    // the caller, places them. The batched path does the opposite.
    const size_t written = TransformVertices(static_cast<uint8_t*>(vertexOut), Matrix4x4f::identity, vertexCount,
                                             vertices.GetDataPtr() + copy.positionOffset, copy.positionStride, extra,
                                             copy.extraStride, copy.extraBytes, copy.flags);
    // A layout the copy did not fill exactly would draw garbage.
    if (written != size_t(copy.stride) * vertexCount)
    {
        // A stride of 24 and 4 vertices must produce exactly 96 bytes. On a mismatch the chunk is
        // still given back, with zero counts, so the buffer is not left open.
        vbo->ReleaseChunk(0, 0);
        return;
    }
    // The chunk is closed with its real counts before it is drawn, since filling must be finished
    // by then.
    vbo->ReleaseChunk(vertexCount, indexCount);
    ApplySpriteDrawState(device, *data);
    vbo->DrawChunk(device.GetVertexDeclaration(copy.layout));
}

// Describes the draw without issuing it, using buffers borrowed from the node. The sub-mesh
// argument is unnamed because a complete sprite mesh has just one.
bool PrepareSpriteInstanceDraw(const RenderNode& node, uint32_t channelMask, int, InstancingPreparedDraw& out)
{
    const SpriteRenderNodeData* data = SpriteDataOf(node);
    if (data == nullptr || data->mesh == nullptr || data->vertexFormat == nullptr || !HasGfxDevice() ||
        !IsCompleteSpriteMesh(*data->mesh))
        return false;
    const SharedMeshData& mesh = *data->mesh;
    const uint32_t vertexCount = mesh.vertexData.GetVertexCount();
    if (vertexCount == 0 || data->buffers.indexBuffer == nullptr || data->buffers.vertexBufferCount == 0)
        return false;
    GfxDevice& device = GetGfxDevice();
    // Works on a copy, because appending the default stream changes the set and the node's record
    // has to stay as it was prepared.
    MeshDrawBuffers buffers = data->buffers;
    AppendDefaultVertexStream(device, buffers, vertexCount, channelMask, data->vertexFormat->GetAvailableChannels());
    out.indexBuffer = buffers.indexBuffer;
    out.indexStride = mesh.GetIndexSize();
    out.streamCount = std::min(buffers.vertexBufferCount, 8);
    for (int i = 0; i < out.streamCount; ++i)
    {
        out.vertexBuffers[i] = buffers.vertexBuffers[i];
        out.vertexStrides[i] = buffers.vertexBuffers[i] != nullptr ? buffers.vertexBuffers[i]->GetStride() : 0;
    }
    out.declaration = data->vertexFormat->GetVertexDeclaration(device, channelMask);
    const SubMesh& s = mesh.subMeshes[0];
    DrawBuffersRange range;
    range.topology = s.topology;
    range.firstIndexByte = s.firstByte;
    range.indexCount = s.indexCount;
    // Quads are drawn through the mesh's triangulated indices, where one quad takes 6 indices
    // instead of 4. Start and count must be switched together, as both refer to that other index
    // range.
    if (s.topology == kPrimitiveQuads)
    {
        range.topology = kPrimitiveTriangles;
        range.firstIndexByte = s.triangulatedFirstByte;
        range.indexCount = s.triangulatedIndexCount;
    }
    range.baseVertex = int32_t(s.baseVertex);
    range.firstVertex = s.firstVertex;
    range.vertexCount = s.vertexCount;
    out.range = range;
    return true;
}

int DrawSpritesBatched(RenderNodeQueue& queue, const uint32_t* nodeIndices, size_t count, uint32_t channelMask)
{
    if (count == 0 || !HasGfxDevice())
        return 0;
    GfxDevice& device = GetGfxDevice();
    // The first sprite fixes the output stride and vertex declaration for the whole draw. If it
    // cannot be copied, nothing is drawn and the result is 0.
    const SpriteRenderNodeData* firstData = SpriteDataOf(queue.GetNode(nodeIndices[0]));
    SpriteCopyLayout layout;
    if (firstData == nullptr || !BuildSpriteCopyLayout(*firstData, channelMask, layout))
        return 0;
    std::vector<DynamicBatchItem> items;
    items.reserve(count);
    // The meshes stay referenced until the draws are issued; the device gives them back after
    // its own use.
    std::vector<SharedMeshData*> references;
    references.reserve(count);
    for (size_t i = 0; i < count; ++i)
    {
        const RenderNode& node = queue.GetNode(nodeIndices[i]);
        const SpriteRenderNodeData* data = SpriteDataOf(node);
        SpriteCopyLayout copy;
        // Only the stride is compared here, so a sprite of 20 bytes is dropped from a batch of 24.
        // Equal strides do not prove equal layouts; DrawSpriteNodeBatch has matched channels and
        // formats before it calls.
        if (data == nullptr || !BuildSpriteCopyLayout(*data, channelMask, copy) || copy.stride != layout.stride)
            continue;
        // Taken after the skip test, so that each reference added here has exactly one matching
        // release at the end.
        data->mesh->Retain();
        references.push_back(data->mesh);
        const SharedMeshData& mesh = *data->mesh;
        const SubMesh& s = mesh.subMeshes[0];
        DynamicBatchItem item;
        item.matrix = node.worldMatrix;
        item.indexSource = mesh.indexBuffer.data() + s.firstByte;
        item.vertexSource = mesh.vertexData.GetDataPtr();
        item.indexCount = s.indexCount;
        item.firstVertex = 0;
        item.vertexCount = mesh.vertexData.GetVertexCount();
        // Positions are read from their stream's start; the extra channels from theirs.
        item.vertexSource += copy.positionOffset;
        // The descriptor packs the extra source relative to vertexSource: offset in bits 0 to 31,
        // byte count in 32 to 39, extra stride in 40 to 47 and position stride in 48 to 55. An
        // offset of 48 with 12 for the other three gives 0x000C0C0C00000030.
        const uint32_t extraOffset = copy.extraBytes != 0 ? copy.extraOffset - copy.positionOffset : 0;
        item.extraDescriptor = uint64_t(extraOffset) | (uint64_t(copy.extraBytes & 0xFFu) << 32) |
                               (uint64_t(copy.extraStride & 0xFFu) << 40) |
                               (uint64_t(copy.positionStride & 0xFFu) << 48);
        item.transformFlags = copy.flags;
        items.push_back(item);
    }
    // Each item's matrix has already moved its vertices to world space, so the device must not
    // transform them again.
    device.SetWorldMatrixAndType(Matrix4x4f::identity, kNoScaleTransform);
    const int passes = DrawDynamicBatch(device, items.data(), items.size(), kPrimitiveTriangles, layout.stride,
                                        device.GetVertexDeclaration(layout.layout));
    for (SharedMeshData* mesh : references)
        device.ReleaseSharedMeshData(mesh);
    return passes;
}

void DrawSpriteNodeBatch(RenderNodeQueue& queue, const RenderNodeBatch& batch, uint32_t channelMask)
{
    if (batch.items == nullptr || batch.itemCount == 0 || !HasGfxDevice())
        return;
    // The instanced path takes the whole batch and returns before any of the neutral state or
    // vertex copying below is set up.
    if (batch.instancing != nullptr)
    {
        batch.instancing->RenderInstances(queue, batch.items, batch.itemCount, channelMask, &PrepareSpriteInstanceDraw,
                                          batch.materialProperties);
        return;
    }
    GfxDevice& device = GetGfxDevice();
    const SpriteRunItem* items = static_cast<const SpriteRunItem*>(batch.items);
    const size_t count = batch.itemCount;
    const SpriteRenderNodeData* firstData = SpriteDataOf(queue.GetNode(items[0].nodeIndex));
    if (firstData == nullptr)
        return;
    // State is set once from the first sprite and serves the whole batch, which relies on the
    // batch key having separated different secondary textures.
    ApplySpriteDrawState(device, *firstData);
    // k is the number of channels in the filled mask; it weighs the cost of transforming a vertex
    // in the limit below.
    const uint32_t filled = FillBatchChannelMask(channelMask);
    const uint32_t k = uint32_t(__builtin_popcount(filled));
    std::vector<uint32_t> run;
    size_t i = 0;
    while (i < count)
    {
        const RenderNode& node = queue.GetNode(items[i].nodeIndex);
        const SpriteRenderNodeData* data = SpriteDataOf(node);
        if (data == nullptr || data->mesh == nullptr || !IsCompleteSpriteMesh(*data->mesh))
        {
            ++i;
            continue;
        }
        const SharedMeshData& mesh = *data->mesh;
        const uint32_t vertices = mesh.vertexData.GetVertexCount();
        const uint32_t indices = mesh.subMeshes[0].indexCount;
        // A run starts only with a small sprite: at most 300 vertices, and vertices times channels
        // at most 900. With k = 4, 225 vertices still qualify but 250 make 1000, so that sprite is
        // drawn alone.
        const bool starts = batch.dynamicBatching && vertices < 301 && indices != 0 &&
                            indices < kDynamicBatchMaxIndices && vertices * k <= 900;
        if (!starts)
        {
            // The single draw copies local-space vertices, so this sprite's own matrix must be set
            // first.
            SetDeviceWorldMatrixAndType(node.worldMatrix, node.transformType);
            DrawSpriteNode(node, items[i].materialIndex, channelMask);
            ++i;
            continue;
        }
        // Later sprites join on their totals and layout; the per-sprite limits hold for the
        // first one only.
        run.clear();
        run.push_back(items[i].nodeIndex);
        uint32_t vertexTotal = vertices, indexTotal = indices;
        // Compared only over the channels in the filled mask, so sprites may differ in channels
        // outside it and still share a run.
        const uint32_t expected = mesh.vertexData.GetChannelMask() & filled;
        size_t end = i + 1;
        for (; end < count; ++end)
        {
            const RenderNode& other = queue.GetNode(items[end].nodeIndex);
            const SpriteRenderNodeData* od = SpriteDataOf(other);
            // Only direct neighbours join, and the first misfit ends the run, which keeps the draw
            // order intact. The mask setting must match because one stencil state covers the
            // entire run.
            if (od == nullptr || od->mesh == nullptr || !IsCompleteSpriteMesh(*od->mesh) ||
                od->maskInteraction != data->maskInteraction)
                break;
            const SharedMeshData& om = *od->mesh;
            const uint32_t v = om.vertexData.GetVertexCount(), n = om.subMeshes[0].indexCount;
            if (vertexTotal + v > kDynamicBatchMaxVertices || indexTotal + n > kDynamicBatchMaxIndices ||
                (om.vertexData.GetChannelMask() & filled) != expected)
                break;
            bool sameFormats = true;
            // Equal channel masks can still hide different formats, which one vertex declaration
            // could not describe. The comparison covers colour through the last texture coordinate
            // and stops at the first difference.
            for (int c = kShaderChannelColor; c <= kShaderChannelTexCoord7 && sameFormats; ++c)
                if ((filled & (1u << c)) != 0)
                {
                    const ChannelInfo& a = mesh.vertexData.GetChannel(c);
                    const ChannelInfo& b = om.vertexData.GetChannel(c);
                    sameFormats = a.format == b.format && (a.dimension & 0xF) == (b.dimension & 0xF);
                }
            if (!sameFormats)
                break;
            vertexTotal += v;
            indexTotal += n;
            run.push_back(items[end].nodeIndex);
        }
        if (data->maskInteraction != kSpriteMaskInteractionNone)
            if (const DeviceStencilState* state = SpriteRenderer::GetMaskInteractionStencilState(data->maskInteraction))
                device.SetStencilState(state, 1);
        // A run of one sprite also takes this path, as it already passed the size limits.
        if (vertexTotal != 0 && indexTotal != 0)
            DrawSpritesBatched(queue, run.data(), run.size(), channelMask);
        // `end` is at least i + 1, so the loop always moves on. It names the sprite that broke the
        // run, which is then judged afresh as a possible start.
        i = end;
    }
}
