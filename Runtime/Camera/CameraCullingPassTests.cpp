/*
 * Runs whole camera culls over a small renderer scene and checks what lands in the cull results:
 * visible indices, reflection probes, sorting group data, batch group sources and the callbacks
 * fired on the way. The fixture holds one camera; a case sets up objects, culls through the
 * camera's static functions and reads the lists back through the source arrays the pass filled.
 * Those lists are indices into the scene's own node arrays, so they have to be read before the
 * scene changes. Cases that register a probe source, callback, sorting group or batch group take
 * it out again at their end.
 */
#include "Runtime/Graphics/BatchRendererGroup.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/ReflectionProbeCapture.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Graphics/RendererTestFixture.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/SceneManager/KolviScene.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace
{
    // Renderers of the renderer scene culled by a camera at the origin looking along +z.
    class CameraCullingPassTest : public RendererTest
    {
      protected:
        // The camera component is created by its name as a string, so its class is registered
        // before the object is made.
        void SetUp() override
        {
            RendererTest::SetUp();
            RegisterCameraClass();
            m_Eye = GameObjectUtility::CreateGameObject("CullingEye", "Transform", "Camera", nullptr);
            m_Camera = m_Eye->QueryComponent<Camera>();
            // A fixed 100 by 50 target keeps the view from depending on whatever screen the tests
            // run with.
            m_Camera->SetTargetSizeOverride(100, 50);
        }
        // Takes things down in the reverse order of SetUp: the camera object goes before the base
        // fixture.
        void TearDown() override
        {
            GameObjectUtility::DestroyObjectHighLevel(m_Eye);
            RendererTest::TearDown();
        }

        // Moves the renderer after making it and does not refresh its bounds; the cull does that
        // itself before it reads them. The default layer 0 passes every culling mask set in these
        // cases.
        TestRenderer* Place(const char* name, const Vector3f& position, int layer = 0)
        {
            TestRenderer* renderer = MakeRenderer(name);
            renderer->GetGameObject().QueryComponent<Transform>()->SetPosition(position);
            renderer->GetGameObject().SetLayer(layer);
            return renderer;
        }

        // Turns the dynamic list's indices back into renderers through the node array of the same
        // source; list and source share one slot number, and mixing slots would give unrelated
        // nodes. The other lists are not looked at, and the result keeps visible-list order.
        std::vector<TestRenderer*> Visible(const CullResults& results)
        {
            std::vector<TestRenderer*> out;
            const IndexList& list = results.sceneCullingOutput.lists[kCullingListDynamicScene];
            const SceneNode* nodes = results.sources[kCullingListDynamicScene].nodes;
            // The unchecked casts rest on Place making the scene's renderers in these cases, so
            // that each node belongs to a TestRenderer.
            for (int i = 0; i < list.size; ++i)
                out.push_back(static_cast<TestRenderer*>(static_cast<Renderer*>(nodes[list.indices[i]].renderer)));
            return out;
        }

        // Destroying this object in TearDown also ends the life of the component that m_Camera
        // points to.
        GameObject* m_Eye = nullptr;
        Camera* m_Camera = nullptr;
    };

    // Each renderer stands for one outcome: Front passes both tests, Behind fails the planes, and
    // the third lies ahead at z = 20 but fails the layer mask.
    TEST_F(CameraCullingPassTest, CameraCullsTheSceneByFrustumAndLayer)
    {
        TestRenderer* front = Place("Front", Vector3f(0, 0, 10));
        TestRenderer* behind = Place("Behind", Vector3f(0, 0, -10));
        TestRenderer* hidden = Place("Hidden layer", Vector3f(0, 0, 20), 9);
        // Clears bit 9 alone, so layer 9 is dropped and layer 0 stays.
        m_Camera->SetCullingMask(~(1u << 9));
        {
            // The first results go out of scope before the scene is changed for the second cull.
            CullResults results;
            Camera::StandaloneCull(m_Camera, results, 0);
            EXPECT_TRUE(results.isCulled);
            EXPECT_EQ(std::vector<TestRenderer*>{front}, Visible(results));
        }
        // The counter rises through the after-scene-culling callbacks, which the pass invokes
        // before it returns, so no further wait is needed here.
        EXPECT_EQ(1, front->becameVisible) << "became-visible follows the culling";
        EXPECT_EQ(0, behind->becameVisible);
        EXPECT_EQ(0, hidden->becameVisible);

        // Moving a renderer into view is seen by the next cull: bounds are brought up to date first.
        behind->GetGameObject().QueryComponent<Transform>()->SetPosition(Vector3f(1, 0, 5));
        CullResults results;
        Camera::StandaloneCull(m_Camera, results, 0);
        std::vector<TestRenderer*> visible = Visible(results);
        // Both sides are sorted by address, because the order within the visible list is not what
        // this case checks.
        std::sort(visible.begin(), visible.end());
        std::vector<TestRenderer*> expected = {front, behind};
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(expected, visible);
    }

    // The probes the probe manager publishes are culled with the camera: those whose scene the
    // camera does not see are no candidates (its layer mask plays no part); every candidate is
    // listed with its visibility, in manager order.
    TEST_F(CameraCullingPassTest, PublishedReflectionProbesAreCulledBySceneAndFrustum)
    {
        // The enumerators double as indices into the published arrays, so the boxes below have to
        // keep this order for the probeIndex checks to hold.
        enum
        {
            kAhead,
            kBehind,
            kOtherScene,
            kAlsoAhead,
            kProbeCount
        };
        AABB boxes[kProbeCount] = {
            AABB(Vector3f(0, 0, 10), Vector3f(1, 1, 1)), AABB(Vector3f(0, 0, -10), Vector3f(1, 1, 1)),
            AABB(Vector3f(0, 0, 14), Vector3f(1, 1, 1)), AABB(Vector3f(1, 0, 16), Vector3f(1, 1, 1))};
        ReflectionProbeCullingRecord records[kProbeCount];
        for (int i = 0; i < kProbeCount; ++i)
        {
            records[i].position = boxes[i].GetCenter();
            records[i].sceneCullingMask = kDefaultSceneCullingMask;
        }
        // This probe's box sits at z = 14, well inside the view, so only its scene mask can
        // explain its absence from the results.
        records[kOtherScene].sceneCullingMask = 1ull << 3;
        // Holds pointers to the local arrays, which therefore have to outlive every cull and its
        // jobs.
        const ReflectionProbeCullingData published{boxes, records, kProbeCount, nullptr};
        m_Camera->SetCullingMask(~(1u << 9));

        // Expected entries pair a probe index with its visibility. kBehind passes the scene mask
        // and fails the planes, so it is listed as false; kOtherScene never becomes a candidate
        // and is missing altogether.
        struct Case
        {
            const char* name;
            const ReflectionProbeCullingData* source;
            uint32_t flags;
            std::vector<std::pair<int64_t, bool>> expected;
        } const cases[] = {
            {"probes asked for",
             &published,
             Camera::kCullFlagNeedsReflectionProbes,
             {{kAhead, true}, {kBehind, false}, {kAlsoAhead, true}}},
            {"probes not asked for", &published, 0, {}},
            {"nothing published", nullptr, Camera::kCullFlagNeedsReflectionProbes, {}},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            SetReflectionProbeCullingSource(c.source);
            CullResults results;
            Camera::Cull(m_Camera, c.flags, nullptr, 0, results);
            // The pass schedules the job that builds the probe list but does not wait for it;
            // reading the list before this fence completes would race with that job.
            results.reflectionProbeCullingFence.Complete();
            std::vector<std::pair<int64_t, bool>> listed;
            for (const VisibleReflectionProbe& probe : results.visibleReflectionProbes)
            {
                listed.emplace_back(probe.probeIndex, probe.visible);
                EXPECT_EQ(boxes[probe.probeIndex].GetCenter(), probe.bounds.GetCenter());
            }
            EXPECT_EQ(c.expected, listed);
            // The snapshot the render loops read holds the same list.
            EXPECT_EQ(c.expected.size(), results.GetOrCreateSnapshot().reflectionProbes.size());
        }
        // The published data lives on this function's stack, so the global pointer to it is
        // cleared before returning.
        SetReflectionProbeCullingSource(nullptr);
    }

    // Starting visible at -1 tells a callback that never ran from one that ran and found nothing,
    // which leaves 0.
    struct AfterCullingCalls
    {
        int calls = 0;
        int visible = -1;
        // Receives the pass's list array as an untyped pointer to its first element and adds up
        // the fixed lists; lists of batch renderer groups come after those and are not counted.
        static void Count(const void* userData, void* lists, const void*)
        {
            AfterCullingCalls& self = *static_cast<AfterCullingCalls*>(const_cast<void*>(userData));
            ++self.calls;
            self.visible = 0;
            for (int i = 0; i < kCullingListFixedCount; ++i)
                self.visible += static_cast<const IndexList*>(lists)[i].size;
        }
    };

    // A camera that sees nothing still tells the after-culling callbacks (with empty lists).
    TEST_F(CameraCullingPassTest, ACameraSeeingNothingStillReportsItsCulling)
    {
        // Gives the scene a renderer for the planes to reject, so the empty lists come from
        // culling and not from an empty scene.
        Place("Behind", Vector3f(0, 0, -10));
        AfterCullingCalls calls;
        GlobalCallbacks::Get().afterSceneCulling.Register(&AfterCullingCalls::Count, &calls);
        CullResults results;
        Camera::StandaloneCull(m_Camera, results, 0);
        // Function and user data together name the registration, so both are repeated here, before
        // the counter leaves the stack.
        GlobalCallbacks::Get().afterSceneCulling.Unregister(&AfterCullingCalls::Count, &calls);
        EXPECT_EQ(1, calls.calls);
        EXPECT_EQ(0, calls.visible);
    }

    // A sorting group without a game object: it always counts as active, and its fixed position is
    // the value looked for later in the copied sorting data.
    class RootSortingGroup : public SortingGroup
    {
      public:
        void UpdateSortingGroup() override { RemoveFromDirtyList(); }
        bool IsGroupEnabledAndActive() const override { return true; }
        GameObject* GetGroupGameObject() const override { return nullptr; }
        Vector3f GetGroupPosition() const override { return Vector3f(1, 2, 3); }
    };

    struct PlaneCountingOwner
    {
        int calls = 0;
        int planes = 0;
        // Writes to batch 0, so the group needs at least one batch. It schedules no job and hands
        // back an empty fence.
        static JobFence Cull(BatchRendererGroup&, BatchRendererCullingOutput& output, const CullingParameters&,
                             void* userData)
        {
            PlaneCountingOwner& self = *static_cast<PlaneCountingOwner*>(userData);
            ++self.calls;
            self.planes = output.planeCount;
            output.batchVisibility[0].visibleCount = 0;
            return JobFence();
        }
    };

    // A camera's pass copies the sorting groups' sort data and asks every registered batch
    // renderer group's owner, with the camera's planes; the group joins the pass as a source.
    TEST_F(CameraCullingPassTest, APassCarriesTheSortingGroupsAndAsksTheBatchRendererGroups)
    {
        // Remembers whether the manager was absent beforehand; only then is it destroyed at the
        // end, so one that already existed survives the test.
        const bool ownManager = GetSortingGroupManager() == nullptr;
        CreateSortingGroupManager();
        RootSortingGroup sortingGroup;
        sortingGroup.sortingLayerValue = 2;
        GetSortingGroupManager()->Register(sortingGroup);
        // The pass merely copies what the manager holds, so the group is registered and updated
        // before the cull.
        GetSortingGroupManager()->Update();

        PlaneCountingOwner owner;
        BatchRendererGroup group(&PlaneCountingOwner::Cull, &owner);
        // Batch 0 no plane culls, batch 1 lies behind the camera, batch 2 in front of it.
        group.AddBatch(nullptr, 0, nullptr, 4);
        group.AddBatch(nullptr, 0, nullptr, 1, AABB(Vector3f(0, 0, -50), Vector3f(1, 1, 1)));
        group.AddBatch(nullptr, 0, nullptr, 1, AABB(Vector3f(0, 0, 5), Vector3f(1, 1, 1)));
        RegisterBatchRendererGroup(group);
        {
            CullResults results;
            Camera::StandaloneCull(m_Camera, results, 0);
            ASSERT_EQ(1u, results.sortingGroups.size());
            EXPECT_EQ(Vector3f(1, 2, 3), results.sortingGroups[0].position);
            EXPECT_EQ(MakeSortingGroupKey(2, 0), results.sortingGroups[0].sortKey);
            EXPECT_EQ(1, owner.calls);
            EXPECT_EQ(6, owner.planes);
            // The group is the pass's seventh source, culled by its batches' bounds.
            ASSERT_EQ(kCullingListFixedCount + 1, results.sourceCount);
            ASSERT_EQ(kCullingListFixedCount + 1, results.sceneCullingOutput.listCount);
            EXPECT_NE(nullptr, results.sceneCullingOutput.groupCulling);
            const IndexList& list = results.sceneCullingOutput.lists[kCullingListFixedCount];
            // One slot is reserved for each of the three batches, whatever number of them turns
            // out visible.
            EXPECT_EQ(3, list.reserved);
            // Batch 1 at z = -50 drops out. Batch 0 stays although its owner reported no visible
            // instances, because this list goes by batch bounds and not by the owner's counts.
            EXPECT_EQ((std::vector<int32_t>{0, 2}), std::vector<int32_t>(list.indices, list.indices + list.size));
        }
        UnregisterBatchRendererGroup(group);
        {
            // Without groups: exactly the six fixed sources and no block.
            CullResults results;
            Camera::StandaloneCull(m_Camera, results, 0);
            EXPECT_EQ(kCullingListFixedCount, results.sourceCount);
            EXPECT_EQ(nullptr, results.sceneCullingOutput.groupCulling);
        }
        GetSortingGroupManager()->Unregister(sortingGroup);
        if (ownManager)
            DestroySortingGroupManager();
    }

    // A sky-only reflection capture keeps no renderer, whatever the capture camera's culling
    // mask lets through; without the callback the same cull sees the renderer.
    TEST_F(CameraCullingPassTest, ASkyOnlyCaptureCullsEveryRenderer)
    {
        TestRenderer* front = Place("Front", Vector3f(0, 0, 10));
        // With every layer let through, an empty result can only come from the callback.
        m_Camera->SetCullingMask(~0u);
        m_Camera->SetSceneCullingCallback(&CullAllButTheSky);
        {
            CullResults results;
            Camera::StandaloneCull(m_Camera, results, 0);
            EXPECT_TRUE(results.isCulled);
            EXPECT_TRUE(Visible(results).empty());
        }
        // Same camera, same renderer, no callback: seeing Front now shows that the earlier empty
        // list was not caused by its placement.
        m_Camera->SetSceneCullingCallback(nullptr);
        CullResults results;
        Camera::StandaloneCull(m_Camera, results, 0);
        EXPECT_EQ(std::vector<TestRenderer*>{front}, Visible(results));
    }

} // namespace
