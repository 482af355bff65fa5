/*
 * Turns the batches of a built canvas into draws, along two paths. For cameras, each batch becomes
 * a one-frame renderer in a camera's or the scene's list; that renderer later adds a render node
 * whose callbacks draw the sub-batches and then clean up. Renderer and node each hold their own
 * references to the buffers and property sheets, so either may outlive the other or the canvas's
 * batch data. A registry by canvas lets a canvas that drops its batches empty the renderers still
 * waiting in lists. The other path draws a batch at once with borrowed references. Renderers come
 * from a pool that must be created first to be used and that can close while some are still out.
 */
#include "Modules/UI/CanvasBatchRenderer.h"

#include "Modules/UI/Canvas.h"
#include "Modules/UI/UIProfilerMarkers.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Allocator/MemoryPool.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Graphics/IntermediateRenderer.h"
#include "Runtime/Graphics/RenderNodeQueue.h"
#include "Runtime/Graphics/RendererScene.h"
#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/IntermediateRendererManager.h"
#include "Runtime/RenderLoop/RenderLoopContext.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderImpl/FastPropertyName.h"
#include "Runtime/Shaders/ShaderImpl/ShaderImpl.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPass.h"
#include "Runtime/Shaders/ShaderImpl/SubShader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace UI
{
    namespace
    {
        // Switched on a material just for the span of one batch's work and then put back, so the
        // material ends with the keyword state it came with.
        const char* const kClipKeyword = "KOLVI_UI_CLIP_RECT";

        // The canvas vertex's layout (its channel flags fix the offsets) declared for the channels
        // the pass's program reads.
        VertexChannelsInfo CanvasChannels(uint32_t flags, uint32_t passChannels)
        {
            // Offsets pile up in a fixed order, so each optional channel moves those after it.
            // With normal and TexCoord1 set: position 0, normal 12, color 24, TexCoord0 28,
            // TexCoord1 36, 44 bytes in all. The order and sizes here must match how the vertices
            // were written.
            VertexChannelsInfo info;
            uint8_t offset = 0;
            info.channels[kShaderChannelVertex] = ChannelInfo{0, offset, 0, 3};
            offset += 12;
            if (flags & kCanvasChannelNormal)
            {
                info.channels[kShaderChannelNormal] = ChannelInfo{0, offset, 0, 3};
                offset += 12;
            }
            if (flags & kCanvasChannelTangent)
            {
                info.channels[kShaderChannelTangent] = ChannelInfo{0, offset, 0, 4};
                offset += 16;
            }
            info.channels[kShaderChannelColor] = ChannelInfo{0, offset, 2, 4};
            offset += 4;
            info.channels[kShaderChannelTexCoord0] = ChannelInfo{0, offset, 0, 2};
            offset += 8;
            // The shift relies on the flags for TexCoord1 to TexCoord3 being neighbouring bits in
            // rising order.
            for (int c = 1; c < 4; ++c)
                if (flags & (kCanvasChannelTexCoord1 << (c - 1)))
                {
                    info.channels[kShaderChannelTexCoord0 + c] = ChannelInfo{0, offset, 0, 2};
                    offset += 8;
                }
            // Unread channels are cleared last, after the offsets are settled: they still take up
            // bytes in the vertex, and skipping them earlier would move every later channel to a
            // wrong place.
            for (int c = 0; c < kShaderChannelCount; ++c)
                if ((passChannels & (1u << c)) == 0)
                    info.channels[c] = ChannelInfo{};
            return info;
        }

        struct SubBatchDraw
        {
            // A plain pair whose copy takes no reference to the sheet. Whoever stores one beyond
            // the current call must retain the sheet and release it later.
            UIDrawRange range;
            ShaderPropertySheet* sheet;
        };

        // With a marker, each sub-batch draws inside it and the device's profile event of it.
        void DrawSubBatches(CanvasBuffers& buffers, uint32_t channelFlags, uint32_t passChannels,
                            const SubBatchDraw* draws, size_t count, const ProfilerMarker* eachSubBatch = nullptr)
        {
            // Without a device or with a missing buffer the whole call draws nothing.
            if (!HasGfxDevice() || buffers.vertexBuffer == nullptr || buffers.indexBuffer == nullptr)
                return;
            GfxDevice& device = GetGfxDevice();
            VertexDeclaration* declaration = device.GetVertexDeclaration(CanvasChannels(channelFlags, passChannels));
            const uint32_t stride = buffers.stride;
            for (size_t i = 0; i < count; ++i)
            {
                // Optional so that the scope opens just when a marker is given. It is declared
                // inside the loop, so it closes before the next sub-batch begins.
                std::optional<RenderLoopProfileScope> profile;
                if (eachSubBatch != nullptr)
                    profile.emplace(*eachSubBatch);
                if (draws[i].sheet != nullptr)
                    device.SetShaderPropertiesCopied(*draws[i].sheet);
                // The cast copies raw bits, so both structs must keep the same fields in the same
                // order. The compiler checks the sizes but not the meaning: two swapped fields
                // would still build and draw the wrong range.
                DrawBuffersRange range = std::bit_cast<DrawBuffersRange>(draws[i].range);
                range.instanceCount = 1;
                device.DrawBuffers(buffers.indexBuffer, 2, &buffers.vertexBuffer, &stride, 1, &range, 1, declaration);
            }
        }

        // The payload of a batch node, in the queue's frame pages.
        struct CanvasNodePayload
        {
            // Lives in raw allocator memory where no destructor runs, so the references to the
            // buffers and to each sheet in draws are given back by CleanupCanvasNode.
            CanvasBuffers* buffers;
            uint32_t channelFlags;
            int32_t count;
            SubBatchDraw* draws;
        };

        class CanvasBatchIntermediateRenderer;

        // The renderers' pool, made at the UI's start-up. Closed while renderers are still out,
        // it goes with the last of them (the scene's lists may outlive the UI at shutdown).
        MemoryPool* g_RendererPool = nullptr;
        bool g_RendererPoolClosing = false;

        // Resets the closing flag too, so that a pool created later starts out open.
        void FreeRendererPool()
        {
            KOLVI_DELETE(g_RendererPool, kMemPoolAlloc);
            g_RendererPoolClosing = false;
        }

        // Holds an entry for a canvas just while at least one renderer still points back at it:
        // the constructor adds, the destructor removes and drops an emptied set. The canvas
        // pointer serves as a key and is not followed.
        std::unordered_map<Canvas*, std::unordered_set<CanvasBatchIntermediateRenderer*>>& LiveRenderers()
        {
            static std::unordered_map<Canvas*, std::unordered_set<CanvasBatchIntermediateRenderer*>> live;
            return live;
        }

        // Matches the node's draw callback. The channel mask differs from pass to pass, which is
        // why the vertex declaration is chosen at draw time and not stored in the payload.
        void DrawCanvasNode(const RenderNode& node, int, uint32_t passChannels)
        {
            const CanvasNodePayload* payload = static_cast<const CanvasNodePayload*>(node.rendererTypeData);
            if (payload != nullptr && payload->buffers != nullptr)
                DrawSubBatches(*payload->buffers, payload->channelFlags, passChannels, payload->draws,
                               size_t(payload->count), &g_CanvasRenderSubBatchMarker);
        }

        // Gives back what AddAsRenderNode retained: one reference per non-null sheet and one on
        // the buffers. Clearing the payload pointer at the end makes a second call return early
        // instead of releasing twice.
        void CleanupCanvasNode(RenderNodeQueue& queue, uint32_t nodeIndex)
        {
            RenderNode& node = queue.GetNode(nodeIndex);
            CanvasNodePayload* payload = static_cast<CanvasNodePayload*>(node.rendererTypeData);
            if (payload == nullptr)
                return;
            for (int32_t i = 0; i < payload->count; ++i)
                if (payload->draws[i].sheet != nullptr)
                    payload->draws[i].sheet->Release();
            if (payload->buffers != nullptr)
                payload->buffers->Release();
            node.rendererTypeData = nullptr;
        }

        // One batch waiting to be rendered. It owns a reference to the buffers until it is
        // destroyed and one to each sheet until Release. The canvas pointer is used just to find
        // its registry entry, so a renderer may outlive its canvas once ForgetCanvas was called.
        class CanvasBatchIntermediateRenderer : public IntermediateRenderer
        {
          public:
            CanvasBatchIntermediateRenderer(Canvas& canvas, CanvasBuffers* buffers, uint32_t channelFlags,
                                            uint16_t batchOrder, bool useClipRect, MemoryPool* pool)
                : m_Canvas(&canvas), m_Buffers(buffers), m_ChannelFlags(channelFlags), m_BatchOrder(batchOrder),
                  m_UseClipRect(useClipRect), m_Pool(pool)
            {
                if (m_Buffers != nullptr)
                    m_Buffers->Retain();
                LiveRenderers()[m_Canvas].insert(this);
            }
            ~CanvasBatchIntermediateRenderer() override
            {
                // Harmless after an earlier Release, since that left the draw list empty and no
                // sheet is released twice.
                Release();
                // Null after ForgetCanvas; the registry entry is then removed by
                // ReleaseCanvasBatchRenderers.
                if (m_Canvas != nullptr)
                {
                    auto found = LiveRenderers().find(m_Canvas);
                    if (found != LiveRenderers().end())
                    {
                        found->second.erase(this);
                        if (found->second.empty())
                            LiveRenderers().erase(found);
                    }
                }
                if (m_Buffers != nullptr)
                    m_Buffers->Release();
            }

            // From the pool when it was made from it, back into it.
            static CanvasBatchIntermediateRenderer* Make(Canvas& canvas, CanvasBuffers* buffers, uint32_t channelFlags,
                                                         uint16_t batchOrder, bool useClipRect)
            {
                // A closing pool hands out no more blocks, so its count can only fall and the last
                // return can free it. The null pool stored in the renderer tells Destroy which way
                // the memory goes back.
                if (g_RendererPool == nullptr || g_RendererPoolClosing)
                    return KOLVI_NEW(CanvasBatchIntermediateRenderer, kMemRenderer)(canvas, buffers, channelFlags,
                                                                                    batchOrder, useClipRect, nullptr);
                void* block = g_RendererPool->Allocate();
                return new (block) CanvasBatchIntermediateRenderer(canvas, buffers, channelFlags, batchOrder,
                                                                   useClipRect, g_RendererPool);
            }
            void Destroy() override
            {
                // Read before the destructor runs, since the member is gone afterwards.
                MemoryPool* pool = m_Pool;
                if (pool == nullptr)
                {
                    IntermediateRenderer::Destroy();
                    return;
                }
                this->~CanvasBatchIntermediateRenderer();
                pool->Deallocate(this);
                // The last renderer returned to a closing pool frees the pool itself. Nothing may
                // use the pool pointer after this.
                if (pool == g_RendererPool && g_RendererPoolClosing && pool->GetAllocatedCount() == 0)
                    FreeRendererPool();
            }

            // Takes a reference to the sheet for this renderer, given back by Release.
            void AddSubBatch(const CanvasSubBatch& sub)
            {
                if (sub.properties != nullptr)
                    sub.properties->Retain();
                m_Draws.push_back(SubBatchDraw{sub.range, sub.properties});
            }

            // Drops the sheet references (the canvas's batch data is going away).
            void Release()
            {
                for (SubBatchDraw& draw : m_Draws)
                    if (draw.sheet != nullptr)
                        draw.sheet->Release();
                m_Draws.clear();
                // Clearing alone would keep the vector's memory while the emptied renderer waits
                // in its list.
                m_Draws.shrink_to_fit();
            }
            void ForgetCanvas() { m_Canvas = nullptr; }

            // Returns the node's index, or a negative value when no node was made. A renderer
            // emptied by Release ends here with -1, which is how a canvas that dropped its batches
            // stops producing nodes.
            int AddAsRenderNode(RenderNodeQueue& queue, const RenderNodePrepareRequest& request) override
            {
                // Looked up by ID at this point because the material may have been destroyed since
                // the renderer was made.
                Material* material = dynamic_kolvi_object_cast<Material>(Object::IDToPointer(GetMaterialID(0)));
                if (m_Draws.empty() || material == nullptr || m_Buffers == nullptr)
                    return -1;
                // The material may be shared by batches that clip and batches that don't, so the
                // keyword is set to this batch's need around the base call.
                const bool enabled = material->IsKeywordEnabled(kClipKeyword);
                if (enabled != m_UseClipRect)
                    m_UseClipRect ? material->EnableKeyword(kClipKeyword) : material->DisableKeyword(kClipKeyword);
                const int index = IntermediateRenderer::AddAsRenderNode(queue, request);
                // Restored before the index is checked, so a failed add also leaves the material
                // as it was.
                if (enabled != m_UseClipRect)
                    enabled ? material->EnableKeyword(kClipKeyword) : material->DisableKeyword(kClipKeyword);
                if (index < 0)
                    return index;
                RenderNode& node = queue.GetNode(uint32_t(index));
                CanvasNodePayload* payload =
                    static_cast<CanvasNodePayload*>(request.allocator->Allocate(sizeof(CanvasNodePayload)));
                payload->buffers = m_Buffers;
                // The node takes its own references because the renderer may be destroyed before
                // the node is drawn.
                m_Buffers->Retain();
                payload->channelFlags = m_ChannelFlags;
                payload->count = int32_t(m_Draws.size());
                payload->draws =
                    static_cast<SubBatchDraw*>(request.allocator->Allocate(sizeof(SubBatchDraw) * m_Draws.size()));
                for (size_t i = 0; i < m_Draws.size(); ++i)
                {
                    // The copy brings over the bare pointer; the retain after it makes the
                    // reference the node's own.
                    payload->draws[i] = m_Draws[i];
                    if (payload->draws[i].sheet != nullptr)
                        payload->draws[i].sheet->Retain();
                }
                node.rendererTypeData = payload;
                node.canvasBatchOrder = m_BatchOrder;
                node.drawCallback = &DrawCanvasNode;
                node.cleanupCallback = &CleanupCanvasNode;
                return index;
            }

          private:
            Canvas* m_Canvas;
            CanvasBuffers* m_Buffers;
            uint32_t m_ChannelFlags;
            uint16_t m_BatchOrder;
            bool m_UseClipRect;
            MemoryPool* m_Pool;
            std::vector<SubBatchDraw> m_Draws;
        };

        // The name is resolved on the first call and reused from then on.
        FastPropertyName UseClipRectName()
        {
            static FastPropertyName name("_UseClipRect");
            return name;
        }
    } // namespace

    // The keyword is chosen for a whole batch, so one clipping sub-batch is enough. With three
    // sub-batches holding no sheet, 0 and 1, the result is true. A sheet lacking the property
    // counts as not clipping.
    bool UsesClipRect(const BatchOutput& output, const CanvasBatch& batch)
    {
        for (int s = 0; s < batch.subBatchCount; ++s)
        {
            const CanvasSubBatch& sub = output.subBatches[size_t(batch.firstSubBatch + s)];
            if (sub.properties == nullptr)
                continue;
            const int index = sub.properties->FindPropertyIndex(UseClipRectName(), 0);
            if (index >= 0 && sub.properties->GetFloat(index) != 0.0f)
                return true;
        }
        return false;
    }

    void CreateCanvasBatchRenderer(Canvas& canvas, const CanvasBatch& batch, const Matrix4x4f& matrix, int layer,
                                   Camera* camera, uint16_t batchOrder)
    {
        // Bounds, layer and order come from the sorting root, so nested canvases drawn in its
        // place share its bounds and sort key. Their relative order is then carried by batchOrder.
        Canvas& sortingRoot = canvas.GetSortingRoot();
        const UIBounds bounds = sortingRoot.GetHierarchyBounds();
        if (bounds.IsEmpty())
            return;
        const BatchOutput& output = canvas.GetBatchOutput();
        CanvasBatchIntermediateRenderer* renderer = CanvasBatchIntermediateRenderer::Make(
            canvas, output.buffers, canvas.GetAdditionalShaderChannels(), batchOrder, UsesClipRect(output, batch));
        // Converts corners to centre and half size: min (0, 0, 0) and max (200, 100, 0) give
        // centre (100, 50, 0) and extent (100, 50, 0).
        AABB local;
        local.SetCenterAndExtent((bounds.min + bounds.max) * 0.5f, (bounds.max - bounds.min) * 0.5f);
        renderer->Initialize(matrix, local, batch.material, layer, 0, false);
        // Packs layer above order so that a plain unsigned compare sorts both. Flipping the top
        // bit puts negative layers below positive ones, and adding 32768 maps the 16-bit order to
        // 0 to 65535, which cannot spill into the layer. Layer 0, order 0 gives 0x80008000; layer
        // -1, order 5 gives 0x7FFF8005 and sorts first.
        const uint32_t low = ((uint32_t(uint16_t(sortingRoot.GetSortingLayerValue())) << 16) ^ 0x80000000u) |
                             uint32_t(int32_t(sortingRoot.GetSortingOrder()) + 32768);
        // The upper half is the same for each canvas batch, so among them the lower half decides.
        renderer->SetSortingData((uint64_t(0xFFFFF000u) << 32) | low);
        for (int s = 0; s < batch.subBatchCount; ++s)
            renderer->AddSubBatch(output.subBatches[size_t(batch.firstSubBatch + s)]);
        // With a camera the renderer goes to that camera's list, without one to the scene's.
        IntermediateRenderers* list = nullptr;
        if (camera != nullptr)
        {
            if (IntermediateRendererManager* manager = GetIntermediateRendererManager())
                list = &manager->GetIntermediateRenderers(camera->GetInstanceID());
        }
        else if (RendererScene* scene = GetRendererSceneIfExists())
            list = &scene->GetIntermediateRenderers();
        // Until Add succeeds nothing else will dispose of the renderer, so it is destroyed here,
        // which also gives back its buffer and sheet references.
        if (list == nullptr || !list->Add(renderer))
            renderer->Destroy();
    }

    void CreateCanvasBatchRendererPool()
    {
        // Cleared even when a pool exists: one that was closing with renderers still out is taken
        // back into use. Left set, the flag would let the last of those renderers free it.
        g_RendererPoolClosing = false;
        if (g_RendererPool == nullptr)
            g_RendererPool = KOLVI_NEW(MemoryPool, kMemPoolAlloc)(
                kMemPoolAlloc, "CanvasBatchIntermediateRenderer", sizeof(CanvasBatchIntermediateRenderer),
                sizeof(CanvasBatchIntermediateRenderer), alignof(CanvasBatchIntermediateRenderer));
    }

    // With three renderers out this just sets the flag, and the third Destroy frees the pool; with
    // none out the pool goes at once.
    void DestroyCanvasBatchRendererPool()
    {
        if (g_RendererPool == nullptr)
            return;
        if (g_RendererPool->GetAllocatedCount() > 0)
            g_RendererPoolClosing = true;
        else
            FreeRendererPool();
    }

    // Null before the pool is created; a closing pool is still returned.
    MemoryPool* GetCanvasBatchRendererPool()
    {
        return g_RendererPool;
    }

    // The renderers stay in their lists, so they are emptied and detached here, not destroyed.
    // Nodes already made from them hold their own references and can still draw.
    void ReleaseCanvasBatchRenderers(Canvas* canvas)
    {
        auto found = LiveRenderers().find(canvas);
        if (found == LiveRenderers().end())
            return;
        // ForgetCanvas must reach each renderer before the entry goes, or its destructor would
        // later look up a canvas that may no longer exist.
        for (CanvasBatchIntermediateRenderer* renderer : found->second)
        {
            renderer->Release();
            renderer->ForgetCanvas();
        }
        LiveRenderers().erase(found);
    }

    // Draws the batch at once, through each pass of the active subshader, without a renderer or a
    // node.
    void DrawCanvasSubBatches(Material& material, const BatchOutput& output, const CanvasBatch& batch)
    {
        Shader* shader = material.GetShader();
        ShaderImpl* impl = shader != nullptr ? shader->GetShaderImpl() : nullptr;
        // Comes with a reference that both exits, the early return and the normal end, must
        // release.
        SharedMaterialData* data = material.AcquireSharedMaterialData();
        if (impl == nullptr || impl->GetSubShaderCount() == 0 || data == nullptr || output.buffers == nullptr)
        {
            if (data != nullptr)
                data->Release();
            return;
        }
        const bool clip = UsesClipRect(output, batch);
        const bool enabled = material.IsKeywordEnabled(kClipKeyword);
        if (clip != enabled)
            clip ? material.EnableKeyword(kClipKeyword) : material.DisableKeyword(kClipKeyword);
        // Sheets are borrowed without a retain, since the draws are finished before this call
        // returns.
        std::vector<SubBatchDraw> draws;
        for (int s = 0; s < batch.subBatchCount; ++s)
        {
            const CanvasSubBatch& sub = output.subBatches[size_t(batch.firstSubBatch + s)];
            draws.push_back(SubBatchDraw{sub.range, sub.properties});
        }
        SubShader& sub = impl->GetActiveSubShader();
        ShaderPassContext& context = GetDefaultPassContext();
        for (int p = 0; p < sub.GetPassCount(); ++p)
        {
            // A negative result means the pass is not drawn; otherwise it is the mask of vertex
            // channels the pass reads.
            const int passChannels = data->ApplyPassWithKeywords(context, shader, *sub.GetPass(p), nullptr);
            if (passChannels < 0)
                continue;
            DrawSubBatches(*output.buffers, output.channelFlags, uint32_t(passChannels), draws.data(), draws.size());
        }
        if (clip != enabled)
            enabled ? material.EnableKeyword(kClipKeyword) : material.DisableKeyword(kClipKeyword);
        data->Release();
    }
} // namespace UI
