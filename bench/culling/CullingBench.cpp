// Culling 100,000 renderers against one camera's frustum.
//   BM_CullFrustumKernel: the frustum kernel over the whole node array on one thread
//     (mask, shadows-only, planes four at a time, planar layer distances).
//   BM_SceneCullingJobs: scene culling as the camera runs it: ranges on the job workers
//     and the packing completion step.
//   BM_PlainLoopReference: the same boxes against the same six planes in a plain loop,
//     one plane after another (no masks, no distances): the reference.

#include "Runtime/Camera/Culling/CullingKernels.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Graphics/RenderNodeQueue.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Plane.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
    // Builds one random scene of boxes and culls it in three ways, each reporting the number of
    // visible boxes and the throughput. The scene is created on first use and then shared, so the
    // variants see the same boxes and planes and their visible counters can be compared. The
    // kernel and the plain loop also write their indices into the same output buffer, which holds
    // one slot per renderer for the case that everything is visible.
    constexpr int kRenderers = 100000;

    struct Scene
    {
        std::vector<SceneNode> nodes;
        std::vector<AABB> bounds;
        CullingParameters parameters;
        std::vector<int32_t> output;

        // The fixed seed makes the scene repeatable. The camera sits at the origin, inside a cube
        // of box centres reaching 500 units each way.
        Scene()
        {
            std::mt19937 random(7);
            std::uniform_real_distribution<float> position(-500.0f, 500.0f);
            std::uniform_real_distribution<float> size(0.1f, 3.0f);
            nodes.resize(kRenderers);
            bounds.resize(kRenderers);
            for (int i = 0; i < kRenderers; ++i)
            {
                // Any non-null pointer: culling never dereferences the renderer.
                nodes[i].renderer = reinterpret_cast<BaseRenderer*>(uintptr_t(16 + i * 16));
                nodes[i].layer = uint32_t(i % 8);
                nodes[i].SetShadowCastingMode(1);
                bounds[i] = AABB(Vector3f(position(random), position(random), position(random)),
                                 Vector3f(size(random), size(random), size(random)));
            }
            Matrix4x4f projection, view;
            projection.SetPerspective(60, 16.0f / 9.0f, 0.3f, 1000);
            // The projection looks down negative z in view space, so flipping z points the camera
            // along positive z in the world.
            view.SetScale(Vector3f(1, 1, -1));
            Matrix4x4f clip = projection * view;
            ExtractProjectionPlanes(clip, parameters.cullingPlanes);
            parameters.cullingPlaneCount = 6;
            parameters.layerCull = CullingParameters::kLayerCullPlanar;
            for (int l = 0; l < 32; ++l)
            {
                parameters.layerCullDistances[l] = 1000;
                // By the sign rule of the plain loop, a point is inside while -z + 1000 >= 0. Box
                // centres stay within 500 per axis, about 866 from the origin at most, so the
                // layer limits cost their test without removing boxes.
                parameters.layerFarCullPlanes[l] = Plane(Vector3f(0, 0, -1), 1000);
            }
            output.resize(kRenderers);
        }
    };

    // The function-local static is constructed once, on the first call, which each benchmark makes
    // before its timed loop.
    Scene& GetScene()
    {
        static Scene scene;
        return scene;
    }

    void BM_CullFrustumKernel(benchmark::State& state)
    {
        Scene& scene = GetScene();
        int visible = 0;
        for (auto _ : state)
        {
            visible = CullingKernels::CullFrustum(scene.nodes.data(), scene.bounds.data(), 0, kRenderers,
                                                  scene.parameters, scene.output.data());
            benchmark::DoNotOptimize(visible);
        }
        state.counters["visible"] = visible;
        state.SetItemsProcessed(state.iterations() * kRenderers);
    }
    BENCHMARK(BM_CullFrustumKernel);

    void BM_SceneCullingJobs(benchmark::State& state)
    {
        if (!IsJobSystemCreated())
            CreateJobSystem();
        Scene& scene = GetScene();
        RendererCullingSource sources[2];
        // Only the second source is filled, so the results are read from lists[1], the list with
        // the same index.
        sources[1].nodes = scene.nodes.data();
        sources[1].bounds = scene.bounds.data();
        sources[1].count = kRenderers;
        SceneCullingOutput output;
        // Allocated once for both sources and reused by every iteration, which keeps allocation
        // out of the timing.
        output.Allocate(sources, 2);
        for (auto _ : state)
        {
            JobFence fence;
            SceneCulling::CullScene(fence, JobFence(), scene.parameters, sources, 2, output);
            // The list size may be read only after the fence completes, since the jobs write it.
            fence.Complete();
            benchmark::DoNotOptimize(output.lists[1].size);
        }
        state.counters["visible"] = output.lists[1].size;
        state.SetItemsProcessed(state.iterations() * kRenderers);
    }
    // Work runs on other threads, so wall time is used: the CPU time of the calling thread would
    // leave out what the workers do.
    BENCHMARK(BM_SceneCullingJobs)->UseRealTime();

    void BM_PlainLoopReference(benchmark::State& state)
    {
        Scene& scene = GetScene();
        const Plane* planes = scene.parameters.cullingPlanes;
        int visible = 0;
        for (auto _ : state)
        {
            // Has to restart at 0 in every iteration, because it is also the write position in
            // output and would otherwise run past the buffer.
            visible = 0;
            for (int i = 0; i < kRenderers; ++i)
            {
                const AABB& box = scene.bounds[i];
                bool inside = true;
                // The first plane that rejects the box ends the loop.
                for (int p = 0; p < 6 && inside; ++p)
                {
                    const Vector3f& n = planes[p].normal;
                    const float distance = Dot(n, box.m_Center) + planes[p].distance;
                    // The extent projected on the normal is how far the box reaches towards the
                    // plane. With normal (0, 0, -1), plane distance 1000, centre z 1001 and extent
                    // z 2, distance is -1 and radius 2, so the sum of 1 keeps the box. A box near
                    // a frustum corner can pass all six planes and still lie outside.
                    const float radius = std::fabs(n.x) * box.m_Extent.x + std::fabs(n.y) * box.m_Extent.y +
                                         std::fabs(n.z) * box.m_Extent.z;
                    inside = distance + radius >= 0;
                }
                if (inside)
                    scene.output[visible++] = i;
            }
            benchmark::DoNotOptimize(visible);
        }
        state.counters["visible"] = visible;
        state.SetItemsProcessed(state.iterations() * kRenderers);
    }
    BENCHMARK(BM_PlainLoopReference);
} // namespace
