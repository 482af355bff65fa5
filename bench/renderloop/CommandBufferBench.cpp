// One frame's CPU cost of 1,000 mesh draws on the null graphics device, two ways over the
// same mesh and material:
//   BM_CommandBufferDraws: one command buffer holding 1,000 DrawMesh records, executed as a
//     rendering event executes it (the objects looked up, the device state saved and
//     restored, every record replayed).
//   BM_RendererFrameReference: the same meshes drawn as mesh renderers: their render nodes
//     filled from the mesh, the object lists built and the forward loop's opaque pass run
//     (pass application, sorting, per-draw constants, the batcher's runs).
//   BM_RendererLoopReference: the same without filling the nodes (filled once before).
// The mesh has more vertices than dynamic batching takes, so both issue 1,000 draws. The
// aim is a command buffer no slower than 1.2 times the renderers; `ratio` is printed by
// the command-buffer case (its time over the renderers' loop-only time of the same run).

#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/Graphics/BaseRenderer.h"
#include "Runtime/Graphics/RenderNodeQueue.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Graphics/CommandBuffer/RenderingCommandBuffer.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/RenderLoop/ForwardShaderRenderLoop.h"
#include "Runtime/RenderLoop/RenderLoopContext.h"
#include "Runtime/Persistence/TransferUtility.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShadersModule.h"
#include "tools/shaderpack/ShaderPacker.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

namespace
{
    constexpr int kDraws = 1000;
    // 21 x 21 vertices: above the 300 that dynamic batching merges.
    constexpr int kGridSide = 21;

    std::string CommandBufferBenchShader(const char* name)
    {
        std::string file = __FILE__; // .../bench/renderloop/CommandBufferBench.cpp
        return file.substr(0, file.rfind("/bench/")) + "/content/shaders/" + name;
    }

    // The null device, counting the mesh draws that reach it.
    class CountingNullDevice : public GfxDeviceNull
    {
      public:
        void DrawBuffers(GfxBuffer* indexBuffer, uint32_t indexStride, GfxBuffer* const* vertexBuffers,
                         const uint32_t* vertexStrides, int streamCount, const DrawBuffersRange* ranges, int rangeCount,
                         VertexDeclaration* vertexDecl) override
        {
            draws += uint64_t(rangeCount);
            GfxDeviceNull::DrawBuffers(indexBuffer, indexStride, vertexBuffers, vertexStrides, streamCount, ranges,
                                       rangeCount, vertexDecl);
        }
        uint64_t draws = 0;
    };

    struct CommandBufferBenchScene
    {
        CountingNullDevice device;
        Shader* shader = nullptr;
        Material* material = nullptr;
        Mesh* mesh = nullptr;
        std::vector<Matrix4x4f> placements;
        RenderingCommandBuffer* buffer = nullptr;
        ShaderPassContext passContext;
        bool ok = false;

        CommandBufferBenchScene()
        {
            SetGfxDevice(&device);
            InitializeShaderRegistries();
            RegisterObjectModelClasses();
            RegisterShaderClasses();
            RegisterMeshClass();
            PackedShader packed;
            std::string error;
            if (!PackShaderFolder(CommandBufferBenchShader("UnlitColor"), packed, error))
                return;
            shader = Object::Produce<Shader>();
            ReadObjectFromVector(*shader, packed.bytes);
            shader->AwakeFromLoad(kDefaultAwakeFromLoad);
            material = Material::CreateMaterialFromShader(shader, 0);
            passContext.CopyFrom(GetDefaultPassContext());

            mesh = Object::Produce<Mesh>();
            std::vector<Vector3f> positions;
            for (int y = 0; y < kGridSide; ++y)
                for (int x = 0; x < kGridSide; ++x)
                    positions.emplace_back(float(x) / float(kGridSide - 1), float(y) / float(kGridSide - 1), 0.0f);
            std::vector<uint32_t> indices;
            for (int y = 0; y + 1 < kGridSide; ++y)
                for (int x = 0; x + 1 < kGridSide; ++x)
                {
                    const uint32_t a = uint32_t(y * kGridSide + x), b = a + 1, c = a + uint32_t(kGridSide), d = c + 1;
                    for (uint32_t i : {a, b, d, a, d, c})
                        indices.push_back(i);
                }
            mesh->SetVertices(positions.data(), positions.size());
            mesh->SetIndices(indices.data(), indices.size(), 0, kPrimitiveTriangles, 0);
            mesh->UploadMeshData(false);

            buffer = KOLVI_NEW(RenderingCommandBuffer, kMemRenderer)(kMemRenderer);
            buffer->SetName("1000 meshes");
            for (int i = 0; i < kDraws; ++i)
            {
                Matrix4x4f placed;
                placed.SetTranslate(Vector3f(float(i % 40) - 20.0f, float(i / 40) - 12.0f, -30.0f - float(i % 7)));
                placements.push_back(placed);
                buffer->AddDrawMesh(mesh->GetInstanceID(), placed, material->GetInstanceID(), 0, -1, nullptr);
            }
            ok = material->GetSharedMaterialData() != nullptr && mesh->GetSubMeshCount() == 1;
        }

        ~CommandBufferBenchScene()
        {
            if (buffer != nullptr)
                buffer->Release();
            SetGfxDevice(nullptr);
        }
    };

    CommandBufferBenchScene& GetCommandBufferBenchScene()
    {
        static CommandBufferBenchScene scene;
        return scene;
    }

    // Seconds per iteration of the renderers' case, for the ratio the command-buffer case
    // prints (0 until it ran).
    double g_RendererSeconds = 0.0;

    // The renderers' nodes of one frame, as culling hands them to the loop.
    void FillRendererNodes(CommandBufferBenchScene& scene, RenderNodeQueue& queue)
    {
        const AABB bounds(Vector3f(0.5f, 0.5f, 0.0f), Vector3f(0.5f, 0.5f, 0.01f));
        queue.Clear(true);
        for (int i = 0; i < kDraws; ++i)
        {
            RenderNode& node = queue.AppendNode();
            node.worldMatrix = scene.placements[size_t(i)];
            node.localAABB = bounds;
            node.worldAABB = AABB(bounds.GetCenter() + scene.placements[size_t(i)].GetPosition(), bounds.GetExtent());
            node.rendererData = RendererData();
            // As a renderer fills its node: the slot on the frame's pages, holding one
            // reference that clearing the queue gives back.
            PerThreadPageAllocator pages(queue.GetPageAllocator());
            auto* slot = static_cast<RenderNodeMaterial*>(
                pages.Allocate(sizeof(RenderNodeMaterial), alignof(RenderNodeMaterial)));
            *slot = RenderNodeMaterial{scene.material->AcquireSharedMaterialData(), -1};
            node.materialCount = 1;
            node.materials = slot;
            RenderNodePrepareRequest request;
            request.nodeIndex = int32_t(i);
            request.allocator = &pages;
            FillMeshNodeGeometry(node, request, *scene.mesh, nullptr, false);
        }
    }

    void DrawRendererNodes(RenderNodeQueue& queue)
    {
        RenderLoopContext* context = KOLVI_NEW(RenderLoopContext, kMemTempJobAlloc)();
        context->nodeQueue = &queue;
        context->sort.transparencySortMode = kTransparencySortPerspective;
        BuildRenderObjectLists(*context, nullptr, 0);
        RenderForwardShaderLoop(*context, context->opaque, true, false, false);
        context->Release();
    }

    // The whole frame of the renderers: their nodes filled, then the loop.
    void BM_RendererFrameReference(benchmark::State& state)
    {
        CommandBufferBenchScene& scene = GetCommandBufferBenchScene();
        if (!scene.ok)
        {
            state.SkipWithError("the unlit shader or the mesh did not load");
            return;
        }
        RenderNodeQueue queue(kMemRenderer);
        const uint64_t drawsBefore = scene.device.draws;
        for (auto _ : state)
        {
            FillRendererNodes(scene, queue);
            DrawRendererNodes(queue);
        }
        queue.Clear(false);
        state.counters["draws"] = double(scene.device.draws - drawsBefore) / double(state.iterations());
    }
    BENCHMARK(BM_RendererFrameReference)->Unit(benchmark::kMicrosecond);

    // The loop alone over nodes filled once: the tighter reference, which the ratio uses.
    void BM_RendererLoopReference(benchmark::State& state)
    {
        CommandBufferBenchScene& scene = GetCommandBufferBenchScene();
        if (!scene.ok)
        {
            state.SkipWithError("the unlit shader or the mesh did not load");
            return;
        }
        RenderNodeQueue queue(kMemRenderer);
        FillRendererNodes(scene, queue);
        const uint64_t drawsBefore = scene.device.draws;
        const auto start = std::chrono::steady_clock::now();
        for (auto _ : state)
            DrawRendererNodes(queue);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        g_RendererSeconds = seconds / double(state.iterations());
        queue.Clear(false);
        state.counters["draws"] = double(scene.device.draws - drawsBefore) / double(state.iterations());
    }
    BENCHMARK(BM_RendererLoopReference)->Unit(benchmark::kMicrosecond);

    void BM_CommandBufferDraws(benchmark::State& state)
    {
        CommandBufferBenchScene& scene = GetCommandBufferBenchScene();
        if (!scene.ok)
        {
            state.SkipWithError("the unlit shader or the mesh did not load");
            return;
        }
        CommandBufferExecuteParams params;
        params.passContext = &scene.passContext;
        const uint64_t drawsBefore = scene.device.draws;
        const auto start = std::chrono::steady_clock::now();
        for (auto _ : state)
            scene.buffer->Execute(params);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (g_RendererSeconds > 0.0)
            state.counters["ratio"] = seconds / double(state.iterations()) / g_RendererSeconds;
        state.counters["draws"] = double(scene.device.draws - drawsBefore) / double(state.iterations());
    }
    BENCHMARK(BM_CommandBufferDraws)->Unit(benchmark::kMicrosecond);
} // namespace
