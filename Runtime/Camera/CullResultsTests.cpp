#include "Runtime/Camera/CullResults.h"

#include "Runtime/Camera/Culling/CasterTestScene.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Lighting/SharedLightData.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
    // What the will-render callbacks of one renderer type were handed.
    struct WillRenderCalls
    {
        static std::vector<std::vector<const BaseRenderer*>> mesh;
        static int line;
        static void OnMesh(const void* renderers, int32_t count, const void*)
        {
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
    const bool ownJobSystem = !IsJobSystemCreated();
    if (ownJobSystem)
        CreateJobSystem(4);
    CasterScene big, small;
    for (int i = 0; i < 1200; ++i)
    {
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
        results.sceneCullingOutput.Allocate(results.sources, 3);
        // Odd nodes of the big list are visible, every node of the small one.
        for (int i = 1; i < 1200; i += 2)
            results.sceneCullingOutput.lists[1].indices[results.sceneCullingOutput.lists[1].size++] = i;
        for (int i = 0; i < 10; ++i)
            results.sceneCullingOutput.lists[2].indices[results.sceneCullingOutput.lists[2].size++] = i;

        results.ScheduleWillRenderGathering(JobFence());
        results.willRenderFence.Complete();
        std::vector<uint64_t> expectedWillRender;
        for (int i = 3; i < 1200; i += 6)
            expectedWillRender.push_back(CullResults::PackVisibleNode(1, i));
        expectedWillRender.push_back(CullResults::PackVisibleNode(2, 4));
        EXPECT_EQ(expectedWillRender,
                  std::vector<uint64_t>(results.willRenderNodes.begin(), results.willRenderNodes.end()));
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
    callbacks.willRender[kRendererMesh].Unregister(&WillRenderCalls::OnMesh);
    callbacks.willRender[kRendererLine].Unregister(&WillRenderCalls::OnLine);
    if (ownJobSystem)
        ShutdownJobSystem();
}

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

TEST(CullResults, CameraInfoFromCullingData)
{
    LightCullingCameraData data;
    data.cameraToWorld.SetTranslate(Vector3f(1, 2, 3));
    data.projection.SetOrtho(-1, 1, -1, 1, 0.5f, 50.0f);
    data.rotation = Quaternionf(0, 0.70710678f, 0, 0.70710678f);
    data.position = Vector3f(1, 2, 3);
    data.viewSize = 12.0f;
    data.nearDistance = 0.5f;
    data.farDistance = 50.0f;
    data.orthographic = true;
    Matrix4x4f culling;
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
