#include "Runtime/2D/Renderer/SpriteRendererJobs.h"

#include "Runtime/2D/Common/SpriteRenderData.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Mesh/DynamicVBO.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/Mesh/SpriteRenderer.h"
#include "Runtime/Graphics/Mesh/TransformVertices.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
    constexpr uint32_t kSkinChannelsMask = (1u << kShaderChannelBlendWeights) | (1u << kShaderChannelBlendIndices);
    constexpr uint32_t kTexCoordChannelsMask =
        ((1u << (kShaderChannelTexCoord7 + 1)) - 1u) & ~((1u << kShaderChannelTexCoord0) - 1u);

    void SpriteMainThreadPrepare(RenderNodePrepareContext& context)
    {
        PrepareSpriteRendererNodes(context, false);
    }

    void SpriteWorkerPrepare(RenderNodePrepareContext& context)
    {
        PrepareSpriteRendererNodes(context, true);
    }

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
        const float clamped = std::min(std::max(value, 0.0f), 1.0f);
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
}

uint32_t PackSpriteColor(const ColorRGBAf& color)
{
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
    const Sprite* sprite = renderer.GetSprite();
    if (sprite == nullptr)
        return AABB(Vector3f::zero, Vector3f::zero);
    if (renderer.GetDrawMode() == kSpriteDrawModeSimple)
        return sprite->GetBounds(renderer.GetFlipX(), renderer.GetFlipY(), true);
    const AABB box = renderer.CalculateLocalAABB(renderer.GetDrawMode());
    const Vector3f& c = box.GetCenter();
    const Vector3f& e = box.GetExtent();
    Vector2f p = sprite->GetPivot();
    if (renderer.GetFlipX())
        p.x = 1.0f - p.x;
    if (renderer.GetFlipY())
        p.y = 1.0f - p.y;
    const Vector3f centre((2.0f * p.x - 1.0f) * e.x + c.x, (2.0f * p.y - 1.0f) * e.y + c.y, c.z);
    const Vector3f extent((std::fabs(p.x - 0.5f) + 0.5f) * e.x, (std::fabs(p.y - 0.5f) + 0.5f) * e.y, e.z);
    return AABB(centre, extent);
}

void SetNodeLocalAABB(RenderNode& node, const AABB& local)
{
    node.localAABB = local;
    TransformAABBByExtents(local, node.worldMatrix, node.worldAABB);
}

void ReleaseSpriteRenderNodeData(RenderNodeQueue& queue, uint32_t nodeIndex)
{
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
    while (context.position < context.end)
    {
        const SceneNode& sceneNode = context.GetCurrentSceneNode();
        if (sceneNode.renderer == nullptr || sceneNode.renderer->GetRendererType() != kRendererSprite)
            break;
        SpriteRenderer& renderer = *static_cast<SpriteRenderer*>(static_cast<Renderer*>(sceneNode.renderer));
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
        if (renderer.FillNode(*context.queue, context.MakeRequest(), threaded))
        {
            context.nodes[context.nextNodeIndex].lodMask = sceneNode.lodMask;
            ++context.nextNodeIndex;
        }
        ++context.position;
    }
}

bool SpriteRenderer::FillNode(RenderNodeQueue& queue, const RenderNodePrepareRequest& request, bool threaded)
{
    SpriteRenderData* renderData = GetRenderDataForDrawing();
    if (renderData == nullptr)
        return false;
    SharedMeshData* mesh = renderData->AcquireMesh();
    if (mesh == nullptr)
        return false;
    if (!IsCompleteSpriteMesh(*mesh))
    {
        mesh->Release();
        // Workers never log: the main thread sees the same mesh.
        if (!threaded)
            DebugStringToFile("Incomplete mesh data in Sprite. Please reimport or recreate the Sprite.",
                              "Runtime/2D/Renderer/SpriteRendererJobs", 600, kLogMessageFlagScriptingWarning);
        return false;
    }
    if (mesh->vertexData.GetVertexCount() == 0 || request.allocator == nullptr)
    {
        mesh->Release();
        return false;
    }
    SpriteRenderNodeData* data = static_cast<SpriteRenderNodeData*>(
        request.allocator->Allocate(sizeof(SpriteRenderNodeData), alignof(SpriteRenderNodeData)));
    if (data == nullptr)
    {
        mesh->Release();
        return false;
    }
    RenderNode& node = queue.GetNode(uint32_t(request.nodeIndex));
    FillRendererNode(node, request, threaded);
    if (m_SpriteSortPoint == kSpriteSortPointPivot)
        SetNodeLocalAABB(node, CalculateSpritePivotBounds(*this));
    // Sprites take no probe lighting.
    ClearNodeProbes(node);
    data->mesh = mesh;
    data->color = m_Color;
    data->flipX = m_FlipX ? 1 : 0;
    data->flipY = m_FlipY ? 1 : 0;
    data->maskInteraction = m_MaskInteraction;
    data->properties = nullptr;
    if (m_SecondaryTextures != nullptr && m_SecondaryTextures->GetPropertyCount() != 0)
    {
        m_SecondaryTextures->Retain();
        data->properties = m_SecondaryTextures;
    }
    data->vertexFormat = renderData->GetVertexFormat();
    MeshDrawBuffers::FromMeshBuffers(renderData->GetBuffers(), data->buffers);
    node.rendererTypeData = data;
    node.drawCallback = &DrawSpriteNode;
    node.cleanupCallback = &ReleaseSpriteRenderNodeData;
    return true;
}

void DrawSpriteNode(const RenderNode& node, int materialIndex, uint32_t channelMask)
{
    (void)materialIndex;
    const SpriteRenderNodeData* data = static_cast<const SpriteRenderNodeData*>(node.rendererTypeData);
    if (data == nullptr || data->mesh == nullptr || !HasGfxDevice())
        return;
    const SharedMeshData& mesh = *data->mesh;
    if (!IsCompleteSpriteMesh(mesh))
        return;
    const VertexData& vertices = mesh.vertexData;
    const SubMesh& subMesh = mesh.subMeshes[0];
    const uint32_t vertexCount = vertices.GetVertexCount();
    const uint32_t indexCount = subMesh.indexCount;
    const uint32_t meshChannels = vertices.GetChannelMask() & ~kSkinChannelsMask;
    if (vertexCount == 0 || vertices.GetDataPtr() == nullptr || !vertices.HasChannel(kShaderChannelVertex) ||
        vertices.GetChannel(kShaderChannelVertex).stream != 0 ||
        subMesh.firstByte + size_t(indexCount) * 2 > mesh.indexBuffer.size())
        return;

    // What the shader wants and the mesh lacks is synthesised.
    uint64_t flags = kSynthesizedPointBack;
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
    if ((channelMask & (1u << kShaderChannelColor)) != 0 && !vertices.HasChannel(kShaderChannelColor))
    {
        flags |= kWriteColor | VertexTransformColor(PackSpriteColor(data->color));
        outputChannels |= 1u << kShaderChannelColor;
    }
    if ((channelMask & kTexCoordChannelsMask) != 0 && !vertices.HasChannel(kShaderChannelTexCoord0))
    {
        flags |= kWriteZeroUV;
        outputChannels |= 1u << kShaderChannelTexCoord0;
    }
    if (data->flipX != 0)
        flags |= kFlipX;
    if (data->flipY != 0)
        flags |= kFlipY;

    // The non-position channels the copy carries: every channel of the second stream,
    // which holds them back to back.
    const uint8_t* extraSource = nullptr;
    uint32_t extraStride = 0, extraBytes = 0;
    uint32_t extraChannels =
        meshChannels & ~((1u << kShaderChannelVertex) | (1u << kShaderChannelNormal) | (1u << kShaderChannelTangent));
    if (extraChannels != 0)
    {
        uint32_t first = 0xFFFFFFFFu, end = 0;
        int stream = -1;
        for (int c = 0; c < kShaderChannelCount; ++c)
        {
            if ((extraChannels & (1u << c)) == 0)
                continue;
            const ChannelInfo& info = vertices.GetChannel(c);
            if (stream >= 0 && info.stream != stream)
                return;
            stream = info.stream;
            first = std::min<uint32_t>(first, info.offset);
            end = std::max<uint32_t>(end, info.offset + GetChannelSize(info));
        }
        const VertexStream& extra = vertices.GetStream(stream);
        extraSource = vertices.GetDataPtr() + extra.offset + first;
        extraStride = extra.stride;
        extraBytes = end - first;
    }
    const VertexStream& positions = vertices.GetStream(0);
    // Normals and tangents travel with the positions in the first stream.
    if ((hasNormal && vertices.GetChannel(kShaderChannelNormal).stream != 0) ||
        (hasTangent && vertices.GetChannel(kShaderChannelTangent).stream != 0))
        return;

    // The output layout: the channels in channel order, packed into one stream.
    VertexChannelFormats formats = kDefaultChannelFormats;
    for (int c = 0; c < kShaderChannelCount; ++c)
        if (vertices.HasChannel(c))
            formats.channels[c] = VertexChannelFormatDimension{vertices.GetChannel(c).format,
                                                               uint8_t(vertices.GetChannel(c).dimension & 0xF)};
    VertexChannelsInfo layout;
    const uint32_t stride = BuildPackedChannelLayout(layout.channels, formats, outputChannels, 0);
    GfxDevice& device = GetGfxDevice();
    DynamicVBO* vbo = device.GetDynamicVBO();
    if (vbo == nullptr || stride == 0)
        return;
    void* vertexOut = nullptr;
    void* indexOut = nullptr;
    if (!vbo->GetChunkIndex16(stride, vertexCount, indexCount, kPrimitiveTriangles, &vertexOut, &indexOut) ||
        vertexOut == nullptr || indexOut == nullptr)
        return;
    std::memcpy(indexOut, mesh.indexBuffer.data() + subMesh.firstByte, size_t(indexCount) * 2);
    const size_t written = TransformVertices(static_cast<uint8_t*>(vertexOut), Matrix4x4f::identity, vertexCount,
                                             vertices.GetDataPtr() + positions.offset, positions.stride, extraSource,
                                             extraStride, extraBytes, flags);
    // A layout the copy did not fill exactly would draw garbage.
    if (written != size_t(stride) * vertexCount)
    {
        vbo->ReleaseChunk(0, 0);
        return;
    }
    vbo->ReleaseChunk(vertexCount, indexCount);

    if (data->properties != nullptr)
        device.SetShaderPropertiesShared(*data->properties);
    if (data->maskInteraction != kSpriteMaskInteractionNone)
        if (const DeviceStencilState* state = SpriteRenderer::GetMaskInteractionStencilState(data->maskInteraction))
            device.SetStencilState(state, 1);
    // The copy already applied the colour and the flips.
    ShaderPropertySheet neutral(kMemTempJobAlloc);
    neutral.SetVector(RendererColorName(), Vector4f(1.0f, 1.0f, 1.0f, 1.0f));
    neutral.SetVector(FlipName(), Vector4f(1.0f, 1.0f, 0.0f, 0.0f));
    device.SetShaderPropertiesCopied(neutral);
    vbo->DrawChunk(device.GetVertexDeclaration(layout));
}
