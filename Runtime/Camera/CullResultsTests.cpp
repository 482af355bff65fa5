/*
 * Checks how a culling record waits for its jobs, hands out its snapshot and is made fresh again,
 * mostly by filling its members by hand instead of running a camera's cull. A test sets sources,
 * visible lists, lights, probes or extensions, then calls the gathering, the snapshot or Reset and
 * compares what comes out. Reference counts on one light or one lightmap block show who still
 * holds what at each step. Tests that need workers make a job system if none exists and shut down
 * only the one they made. Callbacks and managers are global state, so each test that installs some
 * takes them out again.
 */
#include "Runtime/Camera/CullResults.h"

#include "Runtime/Camera/Culling/CasterTestScene.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Allocator/ThreadsafeLinearAllocator.h"
#include "Runtime/Graphics/CubemapTexture.h"
#include "Runtime/Graphics/ReflectionProbeAnchors.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Lighting/LightingTestFixture.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Lighting/ReflectionProbe.h"
#include "Runtime/Lighting/ReflectionProbes.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Lighting/SharedLightData.h"
#include "Runtime/Shaders/ShadersModule.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace
{
    // What the will-render callbacks of one renderer type were handed.
    struct WillRenderCalls
    {
        // One inner vector per call, holding the renderers in the order they were handed over, so
        // a test can check the number of calls as well as the order. Static, because the callbacks
        // are plain functions that ignore the user data they get; the contents last from test to
        // test and have to be cleared before use.
        static std::vector<std::vector<const BaseRenderer*>> mesh;
        static int line;
        static void OnMesh(const void* renderers, int32_t count, const void*)
        {
            // The argument is an untyped pointer to an array of renderer pointers. The pointers
            // are copied out here, so the test can read them after the call has returned.
            const BaseRenderer* const* list = static_cast<const BaseRenderer* const*>(renderers);
            mesh.emplace_back(list, list + count);
        }
        static void OnLine(const void*, int32_t, const void*) { ++line; }
    };
    std::vector<std::vector<const BaseRenderer*>> WillRenderCalls::mesh;
    int WillRenderCalls::line = 0;

    // The visible list of a source: every node.
    void AllVisible(CullResults& results, int list, const CasterScene& scene)
    {
        // The source points into the scene's own vectors. The scene must therefore outlive the
        // record's use of it and take no more nodes after this call, since growing the vectors
        // could move them; a flag changed on a node later is seen through the source.
        results.sources[list].nodes = scene.nodes.data();
        results.sources[list].bounds = scene.bounds.data();
        results.sources[list].count = scene.nodes.size();
    }
} // namespace

// The renderers needing per-camera callbacks are found by parallel ranges of at least 500
// visible entries and listed in visible order; nodes whose renderer went meanwhile are
// left out when the callbacks run, and a type with nothing visible is not called.
TEST(CullResults, WillRenderGatheringKeepsVisibleOrderAcrossRanges)
{
    // A job system that already runs is used as it is and left running at the end. Making a second
    // one, or shutting down one that others use, would disturb the tests that follow.
    const bool ownJobSystem = !IsJobSystemCreated();
    if (ownJobSystem)
        CreateJobSystem(4);
    CasterScene big, small;
    for (int i = 0; i < 1200; ++i)
    {
        // Nodes 0, 3, 6 and so on ask for the callback. Together with the odd nodes made visible
        // below, this leaves 3, 9, 15 up to 1197 as the finds: a node that is visible but does not
        // ask, or asks but is hidden, must not turn up.
        big.Add(Vector3f(float(i), 0, 0), Vector3f(1, 1, 1));
        if (i % 3 == 0)
            big.nodes.back().SetWillRender(true);
    }
    for (int i = 0; i < 10; ++i)
        small.Add(Vector3f(float(i), 0, 0), Vector3f(1, 1, 1));
    small.nodes[4].SetWillRender(true);

    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.willRender[kRendererMesh].Register(&WillRenderCalls::OnMesh);
    callbacks.willRender[kRendererLine].Register(&WillRenderCalls::OnLine);
    WillRenderCalls::mesh.clear();
    WillRenderCalls::line = 0;
    {
        CullResults results;
        results.sourceCount = 3;
        AllVisible(results, 1, big);
        AllVisible(results, 2, small);
        // The lists get their room from the source counts, so the sources have to be set first.
        // List 1 then has room for 1200 indices, of which the loop below writes 600, and list 2
        // has room for exactly its 10.
        results.sceneCullingOutput.Allocate(results.sources.data(), 3);
        // Odd nodes of the big list are visible, every node of the small one.
        for (int i = 1; i < 1200; i += 2)
            results.sceneCullingOutput.lists[1].indices[results.sceneCullingOutput.lists[1].size++] = i;
        for (int i = 0; i < 10; ++i)
            results.sceneCullingOutput.lists[2].indices[results.sceneCullingOutput.lists[2].size++] = i;

        // An empty fence means no dependency: the visible lists were written on this thread just
        // above, so there is no culling job to wait for. The results may be read only after
        // willRenderFence completes.
        results.ScheduleWillRenderGathering(JobFence());
        results.willRenderFence.Complete();
        std::vector<uint64_t> expectedWillRender;
        // Odd multiples of three below 1200 are 3, 9, up to 1197, which makes 200 entries from
        // list 1. Node 4 of list 2 follows as the 201st, because the finds are joined in list
        // order and not in the order the jobs finish.
        for (int i = 3; i < 1200; i += 6)
            expectedWillRender.push_back(CullResults::PackVisibleNode(1, i));
        expectedWillRender.push_back(CullResults::PackVisibleNode(2, 4));
        EXPECT_EQ(expectedWillRender,
                  std::vector<uint64_t>(results.willRenderNodes.begin(), results.willRenderNodes.end()));
        // The per-type list holds every visible mesh renderer, whether or not its node asked for
        // the callback: 600 odd nodes of list 1 and 10 of list 2. Entry 0 is thus node 1 of the
        // first list and entry 609 is node 9 of the second.
        ASSERT_EQ(610u, results.rendererTypeNodes[kRendererMesh].size());
        EXPECT_EQ(CullResults::PackVisibleNode(1, 1), results.rendererTypeNodes[kRendererMesh][0]);
        EXPECT_EQ(CullResults::PackVisibleNode(2, 9), results.rendererTypeNodes[kRendererMesh][609]);

        // A renderer destroyed after the gathering waits for its removal and is not handed on.
        big.nodes[1].flags |= kSceneNodeRemovalPendingBit;
        results.InvokeRendererCullingCallbacks();
        ASSERT_EQ(1u, WillRenderCalls::mesh.size());
        ASSERT_EQ(609u, WillRenderCalls::mesh[0].size());
        EXPECT_EQ(big.nodes[3].renderer, WillRenderCalls::mesh[0][0]);
        EXPECT_EQ(small.nodes[9].renderer, WillRenderCalls::mesh[0].back());
        EXPECT_EQ(0, WillRenderCalls::line) << "no line renderer is visible";
    }
    // The registrations are global, and building any snapshot runs the will-render callbacks. Left
    // in place, these two would also be called by later tests.
    callbacks.willRender[kRendererMesh].Unregister(&WillRenderCalls::OnMesh);
    callbacks.willRender[kRendererLine].Unregister(&WillRenderCalls::OnLine);
    if (ownJobSystem)
        ShutdownJobSystem();
}

// Follows one light's reference count: 1 from its creation, 2 with the record's entry, 3 with the
// snapshot's copy. Dropping the record's hold on the snapshot changes nothing while another holder
// remains; the holder's release takes it to 2, and the end of the record to 1.
TEST(CullResults, TheSnapshotIsBuiltOnceAndHoldsItsOwnLightReferences)
{
    SharedLightData* light = SharedLightData::Create(kMemRenderer);
    light->Reset();
    {
        CullResults results;
        results.visibleLights.Add(*light).range = 4.0f;
        results.visibleLights.hasMainLight = true;
        results.visibleLights.directionalCount = 1;
        EXPECT_EQ(2, light->GetRefCount());
        CameraRenderSnapshot& snapshot = results.GetOrCreateSnapshot();
        EXPECT_EQ(&snapshot, &results.GetOrCreateSnapshot()) << "the second request builds nothing";
        EXPECT_EQ(3, light->GetRefCount());
        ASSERT_EQ(1u, snapshot.lights.lights.size());
        EXPECT_EQ(4.0f, snapshot.lights.lights[0].range);
        EXPECT_TRUE(snapshot.lights.hasMainLight);
        EXPECT_EQ(1, snapshot.lights.directionalCount);

        // A holder keeps the snapshot past the record's release.
        snapshot.AddRef();
        results.ReleaseSnapshot();
        EXPECT_FALSE(results.HasSnapshot());
        EXPECT_EQ(3, light->GetRefCount());
        snapshot.Release();
        EXPECT_EQ(2, light->GetRefCount());
    }
    EXPECT_EQ(1, light->GetRefCount());
    light->Release();
}

// Each field gets a value that can be told from the others, so a value copied from the wrong place
// shows up.
TEST(CullResults, CameraInfoFromCullingData)
{
    LightCullingCameraData data;
    // A pure translation, whose inverse is the opposite translation: the world-to-camera matrix
    // expected below has position (-1, -2, -3). The matrix holds no rotation, so the quarter turn
    // about y set below can reach the result only from the separate rotation field.
    data.cameraToWorld.SetTranslate(Vector3f(1, 2, 3));
    data.projection.SetOrtho(-1, 1, -1, 1, 0.5f, 50.0f);
    data.rotation = Quaternionf(0, 0.70710678f, 0, 0.70710678f);
    data.position = Vector3f(1, 2, 3);
    data.viewSize = 12.0f;
    data.nearDistance = 0.5f;
    data.farDistance = 50.0f;
    data.orthographic = true;
    Matrix4x4f culling;
    // A plain scaling that matches neither the projection nor the camera's placement, which shows
    // that the culling matrix is taken from the argument and not worked out from the camera data.
    culling.SetScale(Vector3f(2, 2, 2));
    const CullingCallbackCameraInfo info = MakeCullingCallbackCameraInfo(data, culling);
    EXPECT_TRUE(info.fromCullingData);
    EXPECT_EQ(1, info.cameraValue);
    EXPECT_EQ(Vector3f(-1, -2, -3), info.worldToCamera.GetPosition());
    EXPECT_EQ(culling.GetRow(0), info.cullingMatrix.GetRow(0));
    EXPECT_EQ(data.projection.GetRow(2), info.projection.GetRow(2));
    EXPECT_EQ(data.rotation.y, info.rotation.y);
    EXPECT_EQ(Vector3f(1, 2, 3), info.position);
    EXPECT_EQ(12.0f, info.viewSize);
    EXPECT_EQ(0.5f, info.nearClip);
    EXPECT_EQ(50.0f, info.farClip);
    EXPECT_TRUE(info.orthographic);
}

namespace
{
    // Two nodes of its own (at x = 0 and x = 10, taking reflection probes), and how often it
    // was released.
    struct CullResultsTwoNodeExtension
    {
        int released = 0;
        // Fills the slots first and first + 1 and returns the index after the last one filled. The
        // queue has room for them because the extension announces a nodeCount of 2, which is
        // counted before the queue is sized; writing more nodes than announced would run past that
        // room.
        static uint32_t AddNodes(RenderNodeQueue& queue, uint32_t first, const void*, void*)
        {
            for (uint32_t i = 0; i < 2; ++i)
            {
                RenderNode& node = queue.GetNode(first + i);
                // Start from a default node, so that nothing the slot held before shows through in
                // the fields this function does not set.
                node = RenderNode();
                node.worldAABB = AABB(Vector3f(10.0f * float(i), 0, 0), Vector3f(1, 1, 1));
                // A usage value other than zero in the probe bits makes the node ask for
                // reflection probes. The two boxes are 10 apart, so each node meets the probes at
                // its own place and none at the other's.
                node.rendererData.flags = 1u << kReflectionProbeUsageShift;
            }
            return first + 2;
        }
        static void Release(void* self) { ++static_cast<CullResultsTwoNodeExtension*>(self)->released; }
    };

    VisibleReflectionProbe CullResultsTestProbe(const Vector3f& centre, int64_t index, bool visible)
    {
        // The visible flag is set by hand here and stands for the verdict the probe culling jobs
        // would otherwise write.
        VisibleReflectionProbe probe;
        probe.bounds = AABB(centre, Vector3f(2, 2, 2));
        probe.probeIndex = index;
        probe.visible = visible;
        return probe;
    }
} // namespace

// The snapshot's queue holds an extension's nodes after the renderers' (none here), each
// node's reflection probes are chosen among the visible probes on the snapshot's copy, and
// the extension is released once, when the cull results go.
TEST(CullResults, TheSnapshotTakesExtensionNodesAndChoosesProbesAmongTheVisibleOnes)
{
    const bool ownJobSystem = !IsJobSystemCreated();
    if (ownJobSystem)
        CreateJobSystem(2);
    // Declared outside the record's scope, because the record calls Release with this object when
    // it is destroyed and the count is read after that.
    CullResultsTwoNodeExtension extension;
    {
        CullResults results;
        CullResultsExtension entry;
        entry.nodes.function = &CullResultsTwoNodeExtension::AddNodes;
        entry.nodes.userData = &extension;
        entry.nodes.nodeCount = 2;
        entry.release = &CullResultsTwoNodeExtension::Release;
        results.extensions.push_back(entry);
        results.visibleReflectionProbes.push_back(CullResultsTestProbe(Vector3f(0, 0, 0), 7, true));
        // Hidden, and at the same place as the visible probe 9. If the selection worked on all
        // candidates instead of the visible ones, node 1 would be given this one too.
        results.visibleReflectionProbes.push_back(CullResultsTestProbe(Vector3f(10, 0, 0), 8, false));
        results.visibleReflectionProbes.push_back(CullResultsTestProbe(Vector3f(10, 0, 0), 9, true));

        CameraRenderSnapshot& snapshot = results.GetOrCreateSnapshot();
        ASSERT_EQ(2u, snapshot.renderNodes.GetNodeCount());
        EXPECT_EQ(3u, snapshot.reflectionProbes.size()) << "every candidate is copied";
        ASSERT_EQ(2u, snapshot.activeProbes.size());
        EXPECT_EQ(7, snapshot.activeProbes[0].key);
        EXPECT_EQ(9, snapshot.activeProbes[1].key);
        // The selection is written by jobs. Reading a node's probes before this fence completes
        // would race with them.
        snapshot.perObjectProbes.fence.Complete();
        for (uint32_t node = 0; node < 2; ++node)
        {
            SCOPED_TRACE(node);
            size_t count = 0;
            const int32_t* probes = snapshot.GetNodeReflectionProbes(node, count);
            ASSERT_EQ(1u, count) << "the hidden probe at the same place is not chosen";
            // The values are positions in activeProbes and not probe indices. Node 0 gets 0, which
            // is the probe with key 7, and node 1 gets 1, which is key 9, because the hidden probe
            // 8 takes no place in that list.
            EXPECT_EQ(int32_t(node), probes[0]);
        }
        EXPECT_FALSE(snapshot.HasPerObjectLights()) << "no lights were culled";
        EXPECT_EQ(0, extension.released);
    }
    EXPECT_EQ(1, extension.released);

    // Without per-object work the probes are copied but nobody chooses among them.
    {
        CullResults results;
        // Despite its name, the flag covers the probe selection as well as the light lists. The
        // visible probe is still copied to the snapshot, but no selection job is scheduled, so its
        // fence stays null.
        results.needsPerObjectLights = false;
        results.visibleReflectionProbes.push_back(CullResultsTestProbe(Vector3f(0, 0, 0), 7, true));
        CameraRenderSnapshot& snapshot = results.GetOrCreateSnapshot();
        EXPECT_EQ(1u, snapshot.activeProbes.size());
        EXPECT_TRUE(snapshot.perObjectProbes.fence.IsNull());
    }
    if (ownJobSystem)
        ShutdownJobSystem();
}

namespace
{
    // A job that takes a while and says when it ended.
    struct CullResultsSlowJob
    {
        // Atomic because a worker sets it and the test's thread reads it. It is stored last, so a
        // true value means the whole job has run.
        std::atomic<bool> finished{false};
        static void Run(void* data)
        {
            // Volatile keeps the compiler from dropping the loop, whose sum nobody uses. The loop
            // is there to make it likely that the job is still running when the record goes; a job
            // that ended at once would pass the test even without a wait.
            volatile uint64_t sum = 0;
            for (uint64_t i = 0; i < 2000000; ++i)
                sum = sum + i;
            static_cast<CullResultsSlowJob*>(data)->finished.store(true);
        }
    };
} // namespace

// A record that culled nothing goes without waiting; one whose jobs still run waits for
// each of them before it goes, whichever fence holds it.
TEST(CullResults, GoingAwayCompletesEveryJobThatStillWritesIntoTheRecord)
{
    {
        // This block comes before the test makes its own job system, so a record with nothing
        // scheduled has to come and go without needing one.
        CullResults nothing;
        EXPECT_TRUE(nothing.sceneCullingFence.IsNull());
        EXPECT_TRUE(nothing.lightCullingFence.IsNull());
        EXPECT_TRUE(nothing.reflectionProbeCullingFence.IsNull());
        EXPECT_FALSE(nothing.HasSnapshot());
    }
    const bool ownJobSystem = !IsJobSystemCreated();
    if (ownJobSystem)
        CreateJobSystem(2);
    struct Case
    {
        const char* name;
        // Returns the fence by reference, so that the job is scheduled on the fence inside the
        // record and not on a copy the record knows nothing of. The last two rows build the
        // snapshot to reach its fences; the record then holds the one reference, and its end is
        // also the snapshot's last release, which waits.
        JobFence& (*fence)(CullResults&);
    } const cases[] = {
        {"scene culling", [](CullResults& r) -> JobFence& { return r.sceneCullingFence; }},
        {"will-render gathering", [](CullResults& r) -> JobFence& { return r.willRenderFence; }},
        {"light culling", [](CullResults& r) -> JobFence& { return r.lightCullingFence; }},
        {"reflection-probe culling", [](CullResults& r) -> JobFence& { return r.reflectionProbeCullingFence; }},
        {"per-node light lists",
         [](CullResults& r) -> JobFence& { return r.GetOrCreateSnapshot().perObjectLights.fence; }},
        {"per-node probe selection",
         [](CullResults& r) -> JobFence& { return r.GetOrCreateSnapshot().perObjectProbes.fence; }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The job lives on this stack frame and is declared before the record. Were the record to
        // go without waiting, the job could still write to it after the loop body has ended.
        CullResultsSlowJob job;
        auto results = std::make_unique<CullResults>();
        ScheduleJob(c.fence(*results), &CullResultsSlowJob::Run, &job);
        // Destroys the record at this point rather than at the end of the scope, so the next line
        // can check that the wait happened inside the destructor.
        results.reset();
        EXPECT_TRUE(job.finished.load());
    }
    if (ownJobSystem)
        ShutdownJobSystem();
}

TEST(CullResults, SetCullingPlanesStoresAtMostTenPlanesAndClearsTheShadowCasterPlanes)
{
    // Each plane lies at another x and so has its own distance, which lets the comparison below
    // notice planes stored in the wrong order.
    Plane planes[12];
    for (int i = 0; i < 12; ++i)
        planes[i].SetNormalAndPosition(Vector3f(1, 0, 0), Vector3f(float(i), 0, 0));
    struct Case
    {
        const Plane* planes;
        // Twelve planes are cut to the first ten, although the array in the parameters has twelve
        // places. A count of zero or below, or a null pointer with a count of 6, stores nothing.
        int count;
        int stored;
    } const cases[] = {{planes, 6, 6}, {planes, 10, 10}, {planes, 12, 10},
                       {planes, 0, 0}, {planes, -3, 0},  {nullptr, 6, 0}};
    LightCullingCameraData camera;
    for (const Case& c : cases)
    {
        CullingParameters parameters;
        // Starts away from zero, so that the check below proves the call clears it and does not
        // merely leave a default alone.
        parameters.shadowCasterPlaneCount = 4;
        SetCullingPlanes(parameters, &camera, 0x30u, 0x5ull, c.planes, c.count);
        EXPECT_EQ(c.stored, parameters.cullingPlaneCount) << c.count;
        for (int i = 0; i < c.stored; ++i)
            EXPECT_EQ(planes[i].distance, parameters.cullingPlanes[i].distance);
        EXPECT_EQ(0, parameters.shadowCasterPlaneCount);
        EXPECT_EQ(&camera, parameters.cameraData);
        EXPECT_EQ(0x30u, parameters.cullingMask);
        EXPECT_EQ(0x5ull, parameters.sceneCullingMask);
    }
}

// The counts start at 2 to 6 to stand for what an earlier pass left. They are never negative, so
// one sum of 0 proves that all five were cleared. The fixed sources stay in place.
TEST(CullResults, PreparingTheSceneCullingOutputStartsTheLightCountsAtZero)
{
    CullResults results;
    results.visibleLights.directionalCount = 2;
    results.visibleLights.visibleSpotCount = 3;
    results.visibleLights.visiblePointCount = 4;
    results.visibleLights.offScreenSpotCount = 5;
    results.visibleLights.offScreenPointCount = 6;
    results.PrepareSceneCullingOutput();
    EXPECT_EQ(0, results.visibleLights.directionalCount + results.visibleLights.visibleSpotCount +
                     results.visibleLights.visiblePointCount + results.visibleLights.offScreenSpotCount +
                     results.visibleLights.offScreenPointCount);
    EXPECT_FALSE(results.sceneCullingOutput.usesExtension);
    EXPECT_EQ(kCullingListFixedCount, int(results.sources.size()));
}

namespace
{
    // Every member of a record as a new record under `label` has it.
    void ExpectLikeANewRecord(const CullResults& r, MemLabelId label)
    {
        EXPECT_TRUE(r.willRenderNodes.empty());
        for (const dynamic_array<uint64_t>& list : r.rendererTypeNodes)
            EXPECT_TRUE(list.empty());
        // The parameters are compared with a default-made struct where the default is not plainly
        // zero or null, so these checks follow a change of the defaults. A member added to the
        // record or its parameters needs a line in this function, or a reset that forgets it goes
        // unnoticed.
        const CullingParameters fresh;
        const CullingParameters& p = r.parameters;
        EXPECT_EQ(nullptr, p.cullingCallback);
        EXPECT_EQ(nullptr, p.cullingCallbackUserData);
        EXPECT_EQ(nullptr, p.sceneMasks);
        EXPECT_EQ(0, p.sceneMaskArrayCount);
        EXPECT_EQ(nullptr, p.cameraData);
        EXPECT_EQ(0, p.cullingPlaneCount);
        EXPECT_EQ(0, p.shadowCasterPlaneCount);
        EXPECT_EQ(fresh.cullingMask, p.cullingMask);
        EXPECT_EQ(fresh.sceneCullingMask, p.sceneCullingMask);
        EXPECT_EQ(int(CullingParameters::kLayerCullNone), p.layerCull);
        for (float distance : p.layerCullDistances)
            EXPECT_EQ(0.0f, distance);
        EXPECT_EQ(fresh.cullLights, p.cullLights);
        EXPECT_EQ(fresh.cullReflectionProbes, p.cullReflectionProbes);
        EXPECT_EQ(fresh.stereo, p.stereo);
        EXPECT_EQ(fresh.buildShadowRecords, p.buildShadowRecords);
        EXPECT_EQ(fresh.renderingPath, p.renderingPath);
        EXPECT_EQ(fresh.maximumLightIndices, p.maximumLightIndices);
        EXPECT_EQ(nullptr, r.lodSelection.masks);
        EXPECT_EQ(0u, r.lodSelection.count);
        EXPECT_EQ(0u, r.lodMasks.count);
        EXPECT_TRUE(r.sortingGroups.empty());
        EXPECT_EQ(0, r.cullingCameraData.planeCount);
        EXPECT_EQ(0, r.cullingCameraData.shadowCullingPlaneCount);
        EXPECT_FALSE(r.cullingCameraData.hasShadowCullingSphere);
        EXPECT_FALSE(r.cullingCameraData.stereo);
        EXPECT_FALSE(r.cameraInfo.fromCullingData);
        EXPECT_FALSE(r.cameraInfo.shadowCasterPass);
        EXPECT_EQ(0.0f, r.cameraInfo.viewSize);
        EXPECT_FALSE(r.isCulled);
        EXPECT_EQ(1, r.renderingPath);
        EXPECT_EQ(0, r.replacementShader);
        EXPECT_EQ(0, r.replacementTagID);
        EXPECT_TRUE(r.sceneCullingFence.IsNull());
        EXPECT_TRUE(r.willRenderFence.IsNull());
        EXPECT_TRUE(r.lightCullingFence.IsNull());
        EXPECT_TRUE(r.reflectionProbeCullingFence.IsNull());
        // A fresh record is not without sources: the fixed ones are there, each empty, while those
        // added for batch groups are gone. The assertion leaves this function only; the calling
        // test carries on.
        ASSERT_EQ(size_t(kCullingListFixedCount), r.sources.size());
        for (const RendererCullingSource& source : r.sources)
            EXPECT_TRUE(source.nodes == nullptr && source.bounds == nullptr && source.count == 0);
        EXPECT_EQ(0, r.sourceCount);
        EXPECT_EQ(0, r.sceneCullingOutput.listCount);
        EXPECT_TRUE(r.sceneCullingOutput.lists.empty());
        EXPECT_EQ(nullptr, r.sceneCullingOutput.groupCulling);
        EXPECT_FALSE(r.sceneCullingOutput.usesExtension);
        EXPECT_TRUE(r.visibleLights.lights.empty());
        EXPECT_FALSE(r.visibleLights.hasMainLight);
        EXPECT_EQ(0u, r.visibleLights.GetLocalCount() + size_t(r.visibleLights.directionalCount));
        EXPECT_FALSE(r.visibleLights.directionalShadows);
        EXPECT_TRUE(r.fullStrengthShadowFlags.empty());
        EXPECT_TRUE(r.visibleReflectionProbes.empty());
        EXPECT_EQ(0u, r.reflectionProbeData.probeCount);
        EXPECT_EQ(nullptr, r.reflectionProbeData.records);
        EXPECT_TRUE(r.reflectionProbeCandidates.empty());
        EXPECT_TRUE(r.reflectionProbeCulling.visibleIndices.empty());
        EXPECT_EQ(0u, r.reflectionProbeCulling.visibleCount);
        EXPECT_TRUE(r.reflectionProbeCulling.fence.IsNull());
        EXPECT_TRUE(r.proxyVolumes.records.empty());
        EXPECT_FALSE(r.proxyVolumes.enabled);
        EXPECT_TRUE(r.needsPerObjectLights);
        EXPECT_TRUE(r.extensions.empty());
        EXPECT_FALSE(r.HasSnapshot());
        // The lists a kept record fills again stay under its label.
        EXPECT_EQ(label, r.willRenderNodes.get_memory_label());
        EXPECT_EQ(label, r.rendererTypeNodes[kRendererMesh].get_memory_label());
        EXPECT_EQ(label, r.sortingGroups.get_memory_label());
        EXPECT_EQ(label, r.sources.get_memory_label());
        EXPECT_EQ(label, r.sceneCullingOutput.lists.get_memory_label());
        EXPECT_EQ(label, r.visibleLights.lights.get_memory_label());
        EXPECT_EQ(label, r.fullStrengthShadowFlags.get_memory_label());
        EXPECT_EQ(label, r.visibleReflectionProbes.get_memory_label());
        EXPECT_EQ(label, r.reflectionProbeCandidates.get_memory_label());
        EXPECT_EQ(label, r.proxyVolumes.records.get_memory_label());
        EXPECT_EQ(label, r.extensions.get_memory_label());
    }

    // Meets the callback's contract without touching the indices: the kept prefix is the whole
    // list. The test below stores its address to give Reset something to clear.
    int KeepAllCulled(const SceneNode*, const AABB*, int32_t*, int count, void*)
    {
        return count;
    }
} // namespace

// The render manager keeps one record for every camera's pass and makes it fresh after each:
// whatever a pass left in it, the record is then as a new one, holds nothing of the frame-aged
// job allocator (its blocks must go within a few frames), has waited for the pass's jobs and
// released its extensions once.
TEST(CullResults, AResetRecordIsAsANewOneWhateverThePassLeftInIt)
{
    const bool ownJobSystem = !IsJobSystemCreated();
    if (ownJobSystem)
        CreateJobSystem(2);
    SharedLightData* light = SharedLightData::Create(kMemRenderer);
    light->Reset();
    CasterScene scene;
    for (int i = 0; i < 8; ++i)
        scene.Add(Vector3f(float(i), 0, 0), Vector3f(1, 1, 1));
    const uint8_t lodMask[1] = {1};
    const SceneMaskArray lodMasks{lodMask, 1};
    // The extension and the slow job are declared before the kept record, so they are destroyed
    // after it and stay valid for whatever it still calls or waits for.
    CullResultsTwoNodeExtension extension;
    CullResultsSlowJob slowJob;
    struct Row
    {
        const char* name;
        // A std::function, since the rows capture the test's locals, which a plain function
        // pointer could not.
        std::function<void(CullResults&)> pass;
    } const rows[] = {
        {"a culling callback and level-of-detail masks",
         [&](CullResults& r)
         {
             r.parameters.cullingCallback = &KeepAllCulled;
             r.parameters.cullingCallbackUserData = &scene;
             r.parameters.sceneMasks = &lodMasks;
             r.parameters.sceneMaskArrayCount = 1;
             r.parameters.layerCull = CullingParameters::kLayerCullPlanar;
             r.parameters.layerCullDistances[3] = 20.0f;
             r.parameters.cullLights = r.parameters.stereo = true;
             r.lodSelection = LODSelection{lodMask, nullptr, 1};
             r.lodMasks = lodMasks;
         }},
        {"culled with a replacement shader on another path",
         [&](CullResults& r)
         {
             r.isCulled = true;
             r.renderingPath = 3;
             r.replacementShader = 42;
             r.replacementTagID = 7;
             r.cameraInfo.fromCullingData = true;
             r.cameraInfo.viewSize = 9.0f;
             r.cullingCameraData.planeCount = 6;
             r.cullingCameraData.hasShadowCullingSphere = true;
         }},
        {"scene culling lists, a batch group's source and will-render finds",
         [&](CullResults& r)
         {
             AllVisible(r, 1, scene);
             // One source beyond the fixed ones, as a registered batch group would add. The lists
             // are sized from the sources, so both sources have to be in place before the
             // allocation; list 1 then has room for the scene's 8 nodes.
             r.sources.push_back(RendererCullingSource());
             r.sourceCount = int(r.sources.size());
             r.AllocateSourceListsFromParameters(r.sourceCount);
             for (int i = 0; i < 8; ++i)
                 r.sceneCullingOutput.lists[1].indices[r.sceneCullingOutput.lists[1].size++] = i;
             r.sceneCullingOutput.usesExtension = true;
             r.willRenderNodes.push_back(CullResults::PackVisibleNode(1, 2));
             r.rendererTypeNodes[kRendererMesh].push_back(CullResults::PackVisibleNode(1, 3));
             r.sortingGroups.push_back(SortingGroupData{Vector3f(1, 2, 3), Vector3f(1, 1, 1), 5});
         }},
        {"lights with shadow flags, probes and proxy volumes",
         [&](CullResults& r)
         {
             r.visibleLights.Add(*light);
             r.visibleLights.hasMainLight = true;
             r.visibleLights.directionalCount = 1;
             r.visibleLights.directionalShadows = true;
             r.fullStrengthShadowFlags.push_back(1);
             r.visibleReflectionProbes.push_back(CullResultsTestProbe(Vector3f(0, 0, 0), 7, true));
             r.reflectionProbeCandidates.push_back(7);
             r.reflectionProbeData.probeCount = 1;
             r.reflectionProbeCulling.visibleIndices.push_back(0);
             r.reflectionProbeCulling.visibleCount = 1;
             r.proxyVolumes.records.resize_initialized(2, LightProbeProxyVolumeRenderData());
             r.proxyVolumes.enabled = true;
             r.needsPerObjectLights = false;
         }},
        {"a snapshot with an extension's nodes, their probes and the lights' copy",
         [&](CullResults& r)
         {
             CullResultsExtension entry;
             entry.nodes.function = &CullResultsTwoNodeExtension::AddNodes;
             entry.nodes.userData = &extension;
             entry.nodes.nodeCount = 2;
             entry.release = &CullResultsTwoNodeExtension::Release;
             r.extensions.push_back(entry);
             r.visibleLights.Add(*light);
             r.visibleReflectionProbes.push_back(CullResultsTestProbe(Vector3f(0, 0, 0), 7, true));
             // Builds the snapshot while the extension, light and probe are in the record, so the
             // reset has render nodes, a second light reference and a per-node selection to let
             // go. What is added after this call would not reach the snapshot.
             CameraRenderSnapshot& snapshot = r.GetOrCreateSnapshot();
             ASSERT_EQ(2u, snapshot.renderNodes.GetNodeCount());
             ASSERT_EQ(1u, snapshot.activeProbes.size());
         }},
        {"a job still writing into the record",
         [&](CullResults& r) { ScheduleJob(r.lightCullingFence, &CullResultsSlowJob::Run, &slowJob); }},
    };
    ThreadsafeLinearAllocator& jobMemory = MemoryManager::GetTempJobAllocator();
    // One record goes through all the rows, so anything a reset misses is also carried into the
    // passes after it. Its lasting label lets it keep storage, which is why the live block count
    // of the job allocator must return to its value from before each pass.
    CullResults kept(kMemCulling);
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const size_t jobBlocksBefore = jobMemory.GetLiveAllocationCount();
        row.pass(kept);
        kept.Reset();
        ExpectLikeANewRecord(kept, kMemCulling);
        EXPECT_EQ(jobBlocksBefore, jobMemory.GetLiveAllocationCount()) << "blocks of the frame-aged allocator kept";
        EXPECT_EQ(1, light->GetRefCount()) << "the record and its snapshot let the light go";
    }
    EXPECT_EQ(1, extension.released) << "released once, by the reset after its pass";
    EXPECT_TRUE(slowJob.finished.load());
    // The first reset emptied the extension list, so a second one finds nothing to release and the
    // count stays at 1.
    kept.Reset();
    EXPECT_EQ(1, extension.released);
    // The record of one pass is as new too when reset, under its own label.
    CullResults once;
    // Row 3, counted from 0, is the one with lights, shadow flags, probes and proxy volumes.
    rows[3].pass(once);
    once.Reset();
    ExpectLikeANewRecord(once, kMemTempJobAlloc);
    // Both records are still alive here but were reset, so neither holds the light or a running
    // job. That is why the light can be released and the job system shut down before the records
    // are destroyed.
    light->Release();
    if (ownJobSystem)
        ShutdownJobSystem();
}

// A kept record clears the snapshot it alone holds and fills it again in its next pass; one
// that somebody else still holds stays theirs, whole, and the next pass gets a new one.
TEST(CullResults, AKeptRecordReusesTheSnapshotOnlyWhenNobodyElseHoldsIt)
{
    SharedLightData* light = SharedLightData::Create(kMemRenderer);
    light->Reset();
    CullResultsTwoNodeExtension extension;
    auto addExtension = [&](CullResults& r)
    {
        CullResultsExtension entry;
        entry.nodes.function = &CullResultsTwoNodeExtension::AddNodes;
        entry.nodes.userData = &extension;
        entry.nodes.nodeCount = 2;
        r.extensions.push_back(entry);
    };
    CullResults kept(kMemCulling);
    addExtension(kept);
    kept.visibleLights.Add(*light);
    // Only the address is kept, for comparison. After the reset the snapshot still exists as the
    // record's spare, cleared, with its light reference given back.
    CameraRenderSnapshot* first = &kept.GetOrCreateSnapshot();
    kept.Reset();
    EXPECT_EQ(1, light->GetRefCount());

    CameraRenderSnapshot& second = kept.GetOrCreateSnapshot();
    EXPECT_EQ(first, &second) << "the cleared snapshot is filled again";
    EXPECT_EQ(0u, second.renderNodes.GetNodeCount()) << "nothing of the last pass is left";
    EXPECT_TRUE(second.lights.lights.empty());
    EXPECT_EQ(1, second.GetRefCount());

    addExtension(kept);
    kept.visibleLights.Add(*light);
    // The second request above already built this pass's snapshot, before the extension and the
    // light were added. Without dropping it, the next request would return that empty one.
    kept.ReleaseSnapshot();
    CameraRenderSnapshot& held = kept.GetOrCreateSnapshot();
    ASSERT_EQ(2u, held.renderNodes.GetNodeCount());
    held.AddRef();
    // The light's count goes from 3 to 2: the record's own entry goes, while the snapshot's copy
    // stays because the extra reference keeps the record from clearing it in place.
    kept.Reset();
    EXPECT_EQ(2u, held.renderNodes.GetNodeCount()) << "the holder's snapshot is left whole";
    EXPECT_EQ(1u, held.lights.lights.size());
    EXPECT_EQ(2, light->GetRefCount()) << "only the holder's copy holds the light";
    // Both snapshots are alive at this moment, so different addresses really mean different
    // objects. After a release, the same address could have been handed out again.
    EXPECT_NE(&held, &kept.GetOrCreateSnapshot()) << "the next pass gets a snapshot of its own";
    held.Release();
    EXPECT_EQ(1, light->GetRefCount());
    kept.Reset();
    light->Release();
}

namespace
{
    // The scene's lightmap and render settings installed for one test and a reflection-probe
    // manager with a baked probe (what was there before is put back).
    class SnapshotSceneLighting : public LightingTest::Fixture
    {
      protected:
        void SetUp() override
        {
            LightingTest::Fixture::SetUp();
            Cubemap::RegisterClass();
            RegisterRenderTextureClass();
            RegisterReflectionProbeClass();
            InitializeShaderRegistries();
            // The settings in place before the test are remembered and put back in TearDown, since
            // the managers are global and other tests may rely on them.
            m_PreviousLightmaps = GetManagerFromContext(kLightmapSettings);
            m_PreviousRender = GetManagerFromContext(kRenderSettings);
            lightmaps = Object::Produce<LightmapSettings>();
            lightmaps->Reset();
            SetManagerInContext(kLightmapSettings, lightmaps);
            render = Object::Produce<RenderSettings>();
            render->Reset();
            SetManagerInContext(kRenderSettings, render);
            // The manager is destroyed at the end only if it was made here; one that existed
            // before is left alone.
            m_MadeManager = GetReflectionProbes() == nullptr;
            if (m_MadeManager)
                CreateReflectionProbes();
        }
        void TearDown() override
        {
            // The base goes first, while the probe manager and the test's settings still exist.
            // The old settings are then put back before the test's own are freed, so the context
            // never points at a freed object.
            LightingTest::Fixture::TearDown();
            if (m_MadeManager)
                DestroyReflectionProbes();
            SetManagerInContext(kRenderSettings, m_PreviousRender);
            SetManagerInContext(kLightmapSettings, m_PreviousLightmaps);
            Object::DestroyAndFree(render);
            Object::DestroyAndFree(lightmaps);
        }

        ReflectionProbe& MakeBakedProbe(const Vector3f& position, const Vector3f& size)
        {
            GameObject* owner = GameObjectUtility::CreateGameObject("Probe", "Transform", nullptr);
            m_Made.push_back(owner);
            ReflectionProbe& probe =
                *static_cast<ReflectionProbe*>(GameObjectUtility::AddComponent(*owner, TypeOf<ReflectionProbe>()));
            probe.SetMode(kReflectionProbeBaked);
            probe.SetBoxSize(size);
            owner->QueryComponent<Transform>()->SetPosition(position);
            // Switching the probe off and on makes it go through enabling again with its mode,
            // size and position set. The rebuild after it publishes the probe's records, and the
            // index read from the probe later refers to those.
            probe.SetEnabled(false);
            probe.SetEnabled(true);
            GetReflectionProbes()->RebuildCullingData();
            return probe;
        }

        LightmapSettings* lightmaps = nullptr;
        RenderSettings* render = nullptr;

      private:
        Object* m_PreviousLightmaps = nullptr;
        Object* m_PreviousRender = nullptr;
        bool m_MadeManager = false;
    };

    // Render work that outlives the cull results reads the lighting and probes the pass was
    // taken with: changing the scene after the snapshot leaves the snapshot's copy alone, and
    // its reference on the lighting block goes with it.
    TEST_F(SnapshotSceneLighting, TheSnapshotKeepsTheLightingAndProbesOfItsPass)
    {
        render->m_AmbientSkyColor = ColorRGBAf(0.5f, 0.25f, 0.125f, 1);
        render->ApplySettings();
        // Taken by value before the settings change, so it still holds the first ambient light
        // when the snapshot is compared with it.
        const SphericalHarmonicsL2 ambient = render->GetAmbientProbeForRendering();
        ReflectionProbe& probe = MakeBakedProbe(Vector3f(1, 2, 3), Vector3f(2, 4, 6));
        const size_t probeCount = GetReflectionProbes()->GetSamplingRecordCount();
        ASSERT_GE(probeCount, 1u);
        // Used as the index into the manager's records and into the snapshot's copies alike, which
        // keep the same order.
        const int probeIndex = probe.cullingIndex;
        ASSERT_GE(probeIndex, 0);

        CameraRenderSnapshot* held = nullptr;
        const LightmapSettingsSharedData* block = &lightmaps->GetSharedData();
        const int blockRefs = block->GetRefCount();
        {
            CullResults results;
            CameraRenderSnapshot& snapshot = results.GetOrCreateSnapshot();
            EXPECT_EQ(block, snapshot.lighting.lightmaps.Get());
            // The snapshot takes a reference on the settings' block and does not copy it, so the
            // address is the same and the count is one higher.
            EXPECT_EQ(blockRefs + 1, block->GetRefCount());
            EXPECT_TRUE(snapshot.realtimeGI);
            held = &snapshot;
            held->AddRef();
        }
        // The scene changes after the pass: GI off, another lightmaps mode, another ambient, the
        // probe moved.
        lightmaps->GetWritableGISettings().m_EnableRealtimeLightmaps = false;
        lightmaps->SetLightmapsMode(kNonDirectionalLightmapsMode);
        render->m_AmbientSkyColor = ColorRGBAf(0, 1, 0, 1);
        render->ApplySettings();
        probe.QueryComponent<Transform>()->SetPosition(Vector3f(-5, 0, 0));
        GetReflectionProbes()->RebuildCullingData();
        ASSERT_NE(block, &lightmaps->GetSharedData()) << "a change copies a block someone holds";
        // Shows that the manager's own record at this index has really moved to x = -5. Without
        // this, finding (1, 2, 3) in the snapshot below would prove nothing.
        ASSERT_EQ(Vector3f(-5, 0, 0), GetReflectionProbes()->GetSamplingRecords()[probeIndex].box.GetCenter());

        const CameraRenderSnapshot& snapshot = *held;
        EXPECT_TRUE(snapshot.realtimeGI);
        EXPECT_TRUE(snapshot.lighting.lightmaps->m_GISettings.m_EnableRealtimeLightmaps);
        EXPECT_EQ(kCombinedDirectionalLightmapsMode, snapshot.lighting.lightmaps->m_LightmapsMode);
        EXPECT_TRUE(snapshot.lighting.fromRenderSettings);
        EXPECT_EQ(ambient, snapshot.lighting.ambientProbe);
        EXPECT_EQ(ColorRGBAf(0.5f, 0.25f, 0.125f, 1), snapshot.lighting.ambientSkyColor);
        EXPECT_TRUE(snapshot.probeData.fromManager);
        ASSERT_EQ(probeCount, snapshot.probeData.sampling.size());
        EXPECT_EQ(Vector3f(1, 2, 3), snapshot.probeData.sampling[size_t(probeIndex)].box.GetCenter());
        ASSERT_EQ(probeCount, snapshot.probeData.boxes.size());
        EXPECT_EQ(Vector3f(1, 2, 3), snapshot.probeData.boxes[size_t(probeIndex)].GetCenter());
        EXPECT_EQ(Vector3f(1, 2, 3), snapshot.probeData.records[size_t(probeIndex)].position);

        // A later pass sees the change.
        {
            CullResults results;
            CameraRenderSnapshot& later = results.GetOrCreateSnapshot();
            EXPECT_FALSE(later.realtimeGI);
            EXPECT_EQ(kNonDirectionalLightmapsMode, later.lighting.lightmaps->m_LightmapsMode);
            EXPECT_EQ(Vector3f(-5, 0, 0), later.probeData.sampling[size_t(probeIndex)].box.GetCenter());
        }
        // The settings left the old block when they changed, and the later record's snapshot
        // referred to the new one, so the held snapshot's reference remains. The count has to be
        // read before the release below, which may free the block.
        EXPECT_EQ(1, block->GetRefCount()) << "only the snapshot holds the old block";
        held->Release();
    }
} // namespace
