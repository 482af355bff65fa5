/*
 * Checks preparation of render nodes from visible lists, what a clear releases and runs, the nodes
 * projectors add, and the two BaseRenderer helpers that fill a node's property sheets and probe
 * data. The parameterised tests put intermediate renderers into a Pass, hand its Input to
 * PrepareRenderNodes and inspect the resulting queue, with zero and with three job workers. Probe
 * renderers and the prepare functions registered here leave marks, in call counters and in a
 * node's extraData, that tell which path handled a renderer. The prepare callback table, the job
 * system and one cleanup counter are global, so the fixture resets them around its tests.
 */
#include "Runtime/Graphics/RenderNodeQueue.h"

#include "Runtime/Graphics/IntermediateRenderer.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Core/Services/CameraServices.h"
#include "Runtime/Core/Services/ScopedService.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <set>
#include <vector>

namespace
{
    // An intermediate renderer (without material, so no object is looked up) whose
    // preparation can be refused (-1) or left to the main thread by the test worker.
    class QueueProbeRenderer : public IntermediateRenderer
    {
      public:
        explicit QueueProbeRenderer(bool defer, bool refuse = false) : deferMe(defer), m_Refuse(refuse)
        {
            Initialize(Matrix4x4f(), AABB(Vector3f::zero, Vector3f(1, 1, 1)), 0, 0, 1, true);
        }
        // Counts the call before the refusal check, so a test can tell a renderer that was asked
        // and refused from one that was skipped. A result of -1 means no node was written;
        // otherwise the base class's result is the index of the written node.
        int AddAsRenderNode(RenderNodeQueue& queue, const RenderNodePrepareRequest& request) override
        {
            ++addCalls;
            if (m_Refuse)
                return -1;
            return IntermediateRenderer::AddAsRenderNode(queue, request);
        }
        int addCalls = 0;
        const bool deferMe;

      private:
        bool m_Refuse;
    };

    // Marks stored in a node's pointer-sized extraData to record which prepare function wrote it.
    // They are cast to a pointer and back, and not dereferenced.
    enum PreparedBy : uintptr_t
    {
        kPreparedByWorker = 1,
        kPreparedOnMainThread = 2,
    };

    // Shared body of both prepare functions. It handles one run: it stops at context.end or at the
    // first node of another renderer type, and leaves context.position there for the caller to go
    // on from.
    void PrepareRun(RenderNodePrepareContext& context, bool worker)
    {
        // The range check has to come first, because GetCurrentSceneNode reads the visible index
        // at position, which at context.end lies outside the run.
        while (context.position < context.end &&
               context.GetCurrentSceneNode().renderer->GetRendererType() == kRendererIntermediate)
        {
            // The cast relies on the tests that register these functions adding only
            // QueueProbeRenderers to their passes.
            QueueProbeRenderer* renderer = static_cast<QueueProbeRenderer*>(context.GetCurrentSceneNode().renderer);
            // Only the worker honours deferMe. If the main-thread run did too, it would put the
            // node back on a deferred list instead of preparing it.
            if (worker && renderer->deferMe)
                context.DeferToMainThread();
            else
            {
                // MakeRequest works from the current position and nextNodeIndex, so it must run
                // before either one moves.
                const int written = renderer->AddAsRenderNode(*context.queue, context.MakeRequest());
                if (written != -1)
                {
                    context.nodes[written].extraData =
                        reinterpret_cast<void*>(worker ? kPreparedByWorker : kPreparedOnMainThread);
                    // Reached only when a node was written. After a refusal nextNodeIndex stays
                    // put and the next renderer takes the same index, so no gap appears.
                    context.nextNodeIndex = uint32_t(written) + 1;
                }
            }
            // Moves on for written, refused and deferred nodes alike; otherwise a refused or
            // deferred node would keep the loop on the same position. DeferToMainThread has
            // already recorded the old position by now.
            ++context.position;
        }
    }
    void WorkerPrepare(RenderNodePrepareContext& context)
    {
        PrepareRun(context, true);
    }
    void MainThreadPrepare(RenderNodePrepareContext& context)
    {
        PrepareRun(context, false);
    }

    // Global because a node's cleanup callback receives only the queue and an index, with no user
    // pointer to count through. SetUp zeroes it before each fixture test.
    int g_CleanupCalls = 0;
    void CountCleanup(RenderNodeQueue&, uint32_t)
    {
        ++g_CleanupCalls;
    }

    // One culling pass over intermediate-renderer lists, all of whose renderers are visible.
    struct Pass
    {
        IntermediateRenderers lists[kCullingListFixedCount];
        // Backing storage for the pointers in `visible`, which only borrow it.
        std::vector<int32_t> indices[kCullingListFixedCount];
        IndexList visible[kCullingListFixedCount];
        RendererCullingSource sources[kCullingListFixedCount];

        void Add(int list, IntermediateRenderer* renderer) { lists[list].Add(renderer); }
        // Rebuilds the index lists so that every renderer is visible: a list of three gets the
        // indices 0, 1, 2. The result points into this Pass, so the Pass must outlive its use, and
        // a renderer added afterwards is not counted until Input is called again.
        RenderNodeQueueInput Input()
        {
            for (int i = 0; i < kCullingListFixedCount; ++i)
            {
                indices[i].clear();
                for (size_t n = 0; n < lists[i].GetCount(); ++n)
                    indices[i].push_back(int32_t(n));
                visible[i].indices = indices[i].data();
                visible[i].size = int32_t(indices[i].size());
                visible[i].reserved = visible[i].size;
                sources[i].nodes = lists[i].GetNodes();
                sources[i].bounds = lists[i].GetBounds();
                sources[i].count = lists[i].GetCount();
            }
            RenderNodeQueueInput input;
            input.visibleLists = visible;
            input.sources = sources;
            // Only the fixed lists are passed. Group culling, level-of-detail data, proxy volumes
            // and extra providers keep their null defaults, so the nodes come from the renderers
            // alone, plus projectors when the flag asks for them.
            input.listCount = kCullingListFixedCount;
            return input;
        }
    };

    // Runs with no job workers and with three.
    class RenderNodeQueueTest : public ::testing::TestWithParam<int>
    {
      protected:
        void SetUp() override
        {
            // The job system is taken down first so that the new one starts with this run's worker
            // count.
            ShutdownJobSystem();
            CreateJobSystem(GetParam());
            g_CleanupCalls = 0;
        }
        void TearDown() override
        {
            // Runs even after tests that registered nothing. A leftover entry would send later
            // tests that rely on the path without callbacks through the probe functions instead.
            UnregisterRenderNodePrepareCallbacks(kRendererIntermediate);
            ShutdownJobSystem();
        }
    };

    QueueProbeRenderer* NewProbe(bool defer = false, bool refuse = false)
    {
        return KOLVI_NEW(QueueProbeRenderer, kMemRenderer)(defer, refuse);
    }

    // The renderer is visible, but it sits in the one list preparation leaves out, so begin finds
    // nothing to do and returns null. PrepareRenderNodes then returns false, as the node count is
    // 0 before and after.
    TEST_P(RenderNodeQueueTest, OnlyTheNeverPreparedListGivesNoNodes)
    {
        Pass pass;
        pass.Add(kCullingListExtension1, NewProbe());
        RenderNodeQueue queue(kMemRenderer);
        RenderNodeQueueInput input = pass.Input();
        EXPECT_EQ(BeginRenderNodePreparation(queue, input, 0), nullptr);
        EXPECT_FALSE(PrepareRenderNodes(input, 0, queue));
        EXPECT_EQ(queue.GetNodeCount(), 0u);
    }

    TEST_P(RenderNodeQueueTest, WorkerAndDeferredNodesEndContiguousWithDeferredOnesLast)
    {
        // The begin, end and cleanup functions are optional for a type; only the two prepare
        // functions matter here.
        RegisterRenderNodePrepareCallbacks(kRendererIntermediate, &MainThreadPrepare, &WorkerPrepare, nullptr, nullptr,
                                           nullptr);
        Pass pass;
        std::set<const BaseRenderer*> expected;
        // Enough nodes for several job ranges when workers exist; every seventh one is deferred,
        // and the lists are cut so that ranges straddle list boundaries.
        const int perList[] = {0, 400, 300, 333, 7, 50};
        int id = 0;
        // The loop reads perList for each fixed list, so the array needs an entry for every one of
        // them.
        for (int list = 0; list < kCullingListFixedCount; ++list)
        {
            for (int n = 0; n < perList[list]; ++n)
            {
                ++id;
                // Ids start at 1 and run on across the lists. The first five lists hold 400 + 300
                // + 333 + 7 = 1040 renderers, of which ids 7, 14, up to 1036 are deferred: 148 for
                // the main thread and 892 for the workers. At 128 nodes or more per job, that
                // allows at most 8 ranges.
                QueueProbeRenderer* renderer = NewProbe(id % 7 == 0);
                pass.Add(list, renderer);
                if (list != kCullingListExtension1)
                    expected.insert(renderer);
            }
        }
        RenderNodeQueue queue(kMemRenderer);
        ASSERT_TRUE(PrepareRenderNodes(pass.Input(), 0, queue));
        ASSERT_EQ(queue.GetNodeCount(), expected.size());
        // Equal because no projector or callback nodes were asked for.
        EXPECT_EQ(queue.GetPreparedCount(), queue.GetNodeCount());
        std::set<const BaseRenderer*> seen;
        bool mainThreadSeen = false;
        for (uint32_t i = 0; i < queue.GetNodeCount(); ++i)
        {
            const RenderNode& node = queue.GetNode(i);
            // The insert fails on a repeated renderer. Together with the set comparison after the
            // loop, this shows that each expected renderer has exactly one node.
            ASSERT_TRUE(seen.insert(node.renderer).second) << "node " << i << " repeats a renderer";
            const bool deferred = static_cast<const QueueProbeRenderer*>(node.renderer)->deferMe;
            EXPECT_EQ(reinterpret_cast<uintptr_t>(node.extraData), deferred ? kPreparedOnMainThread : kPreparedByWorker)
                << "node " << i;
            // Deferred nodes are written after the packed worker ranges, so once one has been
            // seen, a worker node behind it would mean the ranges were not packed before the main
            // thread began.
            if (deferred)
                mainThreadSeen = true;
            else
                EXPECT_FALSE(mainThreadSeen) << "a worker node at " << i << " follows main-thread nodes";
        }
        EXPECT_EQ(seen, expected);
        queue.Clear(true);
    }

    // With no registered functions, every node is deferred and the main thread calls
    // AddAsRenderNode itself. Nodes follow list order, then position within the list: first,
    // refused, second.
    TEST_P(RenderNodeQueueTest, TypesWithoutCallbacksArePreparedThroughAddAsRenderNode)
    {
        Pass pass;
        QueueProbeRenderer* refused = NewProbe(false, true);
        QueueProbeRenderer* first = NewProbe();
        QueueProbeRenderer* second = NewProbe();
        pass.Add(kCullingListGlobalIntermediate, first);
        pass.Add(kCullingListGlobalIntermediate, refused);
        pass.Add(kCullingListCameraIntermediate, second);
        RenderNodeQueue queue(kMemRenderer);
        ASSERT_TRUE(PrepareRenderNodes(pass.Input(), 0, queue));
        // The refused renderer wrote nothing: the next one took its index.
        ASSERT_EQ(queue.GetNodeCount(), 2u);
        EXPECT_EQ(queue.GetNode(0).renderer, first);
        EXPECT_EQ(queue.GetNode(1).renderer, second);
        EXPECT_EQ(refused->addCalls, 1);
        EXPECT_EQ(queue.GetNode(0).materialCount, 1);
        EXPECT_EQ(queue.GetNode(0).layer, 0);
        EXPECT_EQ(queue.GetNode(0).lightProbeProxyVolumeIndex, 0xFFFF);
        queue.Clear(false);
    }

    TEST_P(RenderNodeQueueTest, NodesPendingRemovalAreNeverPrepared)
    {
        Pass pass;
        QueueProbeRenderer* kept = NewProbe();
        QueueProbeRenderer* leaving = NewProbe();
        pass.Add(kCullingListGlobalIntermediate, leaving);
        pass.Add(kCullingListGlobalIntermediate, kept);
        RenderNodeQueueInput input = pass.Input();
        // The input was built before the flag is set, but its source points at this same node
        // array, so preparation sees the change. Index 0 is the renderer added first, `leaving`.
        SceneNode* nodes = const_cast<SceneNode*>(pass.lists[kCullingListGlobalIntermediate].GetNodes());
        nodes[0].flags |= kSceneNodeRemovalPendingBit;
        RenderNodeQueue queue(kMemRenderer);
        ASSERT_TRUE(PrepareRenderNodes(input, 0, queue));
        ASSERT_EQ(queue.GetNodeCount(), 1u);
        EXPECT_EQ(queue.GetNode(0).renderer, kept);
        // Zero calls show that the node is skipped before its renderer is asked, unlike a refusal,
        // which costs one call.
        EXPECT_EQ(leaving->addCalls, 0);
        queue.Clear(false);
    }

    TEST_P(RenderNodeQueueTest, ClearReleasesEveryReferenceOnceAndCanKeepItsMemory)
    {
        ShaderPropertySheet* sheet = KOLVI_NEW(ShaderPropertySheet, kMemShader)(kMemShader);
        Pass pass;
        for (int i = 0; i < 5; ++i)
        {
            QueueProbeRenderer* renderer = NewProbe();
            renderer->SetPropertySheet(sheet);
            pass.Add(kCullingListGlobalIntermediate, renderer);
        }
        // One reference from creating the sheet and one for each of the five renderers. Each
        // prepared node then takes its own, giving 11, and clearing the queue brings the count
        // back to 6.
        ASSERT_EQ(sheet->GetRefCount(), 6);
        RenderNodeQueue queue(kMemRenderer);
        ASSERT_TRUE(PrepareRenderNodes(pass.Input(), 0, queue));
        ASSERT_EQ(queue.GetNodeCount(), 5u);
        EXPECT_EQ(sheet->GetRefCount(), 11);
        for (uint32_t i = 0; i < queue.GetNodeCount(); ++i)
        {
            EXPECT_EQ(queue.GetNode(i).GetCustomProperties(0), sheet);
            queue.GetNode(i).cleanupCallback = &CountCleanup;
        }
        const size_t capacity = queue.GetNodeCapacity();
        queue.Clear(true);
        EXPECT_EQ(sheet->GetRefCount(), 6);
        EXPECT_EQ(g_CleanupCalls, 5);
        EXPECT_EQ(queue.GetNodeCount(), 0u);
        EXPECT_EQ(queue.GetNodeCapacity(), capacity);
        // The first clear emptied the node array, so the second has no node left to release or
        // call back. A repeated release would take the count below 6.
        queue.Clear(true);
        EXPECT_EQ(sheet->GetRefCount(), 6);
        EXPECT_EQ(g_CleanupCalls, 5);
        // Clearing the list drops the renderers' five references, leaving the one from creation
        // for the final Release.
        pass.lists[kCullingListGlobalIntermediate].Clear();
        EXPECT_EQ(sheet->GetRefCount(), 1);
        sheet->Release();
    }

    // Adds its node when it reaches any of the nodes before it: the node takes the key as its
    // layer, the count of nodes it reaches as its draw data, and its side data from the pages.
    class CountingProjector : public RenderNodeProjector
    {
      public:
        explicit CountingProjector(bool reachesNodes) : m_ReachesNodes(reachesNodes) {}
        bool AddProjectorRenderNode(uint32_t key, uint32_t nodeIndex, RenderNodeQueue& queue,
                                    PerThreadPageAllocator& pages) override
        {
            ++calls;
            // Index 0 means no node comes before this one, so there is nothing to draw over.
            // Returning false leaves the index free for the next projector.
            if (!m_ReachesNodes || nodeIndex == 0)
                return false;
            RenderNode& node = queue.GetNode(nodeIndex);
            // Clear later releases whatever this node references, as for the other nodes, so
            // fields not set here must read as empty. The cast to void* keeps compilers from
            // warning about memset on a class type.
            std::memset(static_cast<void*>(&node), 0, sizeof(node));
            node.layer = int32_t(key);
            // This memory belongs to the queue's pages and is gone after Clear, so the test reads
            // drawUserData before clearing.
            uint32_t* receivers = static_cast<uint32_t*>(pages.Allocate(sizeof(uint32_t), alignof(uint32_t)));
            *receivers = nodeIndex;
            node.drawUserData = receivers;
            return true;
        }
        int calls = 0;

      private:
        bool m_ReachesNodes;
    };

    // With the projector flag, each projector of the render manager may add one node after the
    // renderers' nodes; projectors that reach nothing add none, and without the flag none is asked.
    // The queue reaches the projectors through the cameras' service: without cameras, none.
    TEST_P(RenderNodeQueueTest, ProjectorsAddTheirNodesAfterTheRenderersNodes)
    {
        ScopedService<RendererCameraService> cameras(&GetRendererCameraService());
        CountingProjector reaching(true), empty(false), second(true);
        RenderManager& manager = GetRenderManager();
        manager.AddProjector(reaching, 3000);
        manager.AddProjector(empty, 3001);
        manager.AddProjector(second, 3002);
        manager.AddProjector(reaching, 3003); // listed once, with its new key

        // Adding `reaching` again changed its key but not its place, so its layer 3003 comes
        // before 3002. In the last case nothing is visible, preparation ends before it gets to the
        // projectors, and none is asked.
        struct Case
        {
            const char* name;
            uint32_t flags;
            int renderers;
            std::vector<int32_t> projectorLayers;
        } const cases[] = {
            {"projectors asked", kPrepareIncludeProjectors, 3, {3003, 3002}},
            {"projectors not asked", 0, 3, {}},
            {"no renderer, nothing at all", kPrepareIncludeProjectors, 0, {}},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            Pass pass;
            for (int i = 0; i < c.renderers; ++i)
                pass.Add(kCullingListGlobalIntermediate, NewProbe());
            reaching.calls = empty.calls = second.calls = 0;
            RenderNodeQueue queue(kMemRenderer);
            PrepareRenderNodes(pass.Input(), c.flags, queue);
            EXPECT_EQ(uint32_t(c.renderers), queue.GetPreparedCount());
            ASSERT_EQ(c.projectorLayers.size(), queue.GetProjectorCount());
            EXPECT_EQ(queue.GetPreparedCount() + queue.GetProjectorCount(), queue.GetNodeCount());
            for (size_t i = 0; i < c.projectorLayers.size(); ++i)
            {
                const RenderNode& node = queue.GetNode(queue.GetPreparedCount() + uint32_t(i));
                EXPECT_EQ(c.projectorLayers[i], node.layer);
                // Each projector is given the index after the last filled node. With three
                // renderers, `reaching` gets 3; `empty` is offered 4 and declines, so `second`
                // gets 4 as well.
                EXPECT_EQ(queue.GetPreparedCount() + uint32_t(i), *static_cast<const uint32_t*>(node.drawUserData));
            }
            // Every projector is asked once, including the one that adds nothing, provided the
            // flag is set and there is at least one renderer node.
            const int asked = (c.flags & kPrepareIncludeProjectors) != 0 && c.renderers > 0 ? 1 : 0;
            EXPECT_EQ(asked, reaching.calls);
            EXPECT_EQ(asked, empty.calls);
            EXPECT_EQ(asked, second.calls);
            queue.Clear(false);
        }
        {
            ScopedService<RendererCameraService> noCameras(nullptr);
            Pass pass;
            pass.Add(kCullingListGlobalIntermediate, NewProbe());
            reaching.calls = 0;
            RenderNodeQueue queue(kMemRenderer);
            PrepareRenderNodes(pass.Input(), kPrepareIncludeProjectors, queue);
            EXPECT_EQ(1u, queue.GetPreparedCount());
            EXPECT_EQ(0u, queue.GetProjectorCount());
            EXPECT_EQ(1u, queue.GetNodeCount());
            EXPECT_EQ(0, reaching.calls);
            queue.Clear(false);
        }
        // The manager outlives this test while the projectors are locals, so they must be taken
        // out before they go out of scope. One removal is enough for `reaching`, although it was
        // added twice.
        manager.RemoveProjector(reaching);
        manager.RemoveProjector(empty);
        manager.RemoveProjector(second);
        EXPECT_TRUE(manager.GetProjectors().empty());
    }

    INSTANTIATE_TEST_SUITE_P(Workers, RenderNodeQueueTest, ::testing::Values(0, 3));

    TEST(RenderNodeFillTest, CustomPropertiesTakeTheSingleOrTheArrayForm)
    {
        ShaderPropertySheet* a = KOLVI_NEW(ShaderPropertySheet, kMemShader)(kMemShader);
        ShaderPropertySheet* b = KOLVI_NEW(ShaderPropertySheet, kMemShader)(kMemShader);
        // `a` gets a value and a computed hash because the single-sheet case below compares the
        // node's word with that hash.
        a->SetFloat(FastPropertyName("_A"), 1.0f);
        a->ComputeHash();
        PageAllocator pages("RenderNodeFillTest", kMemTempAlloc);
        PerThreadPageAllocator allocator(pages);
        struct Case
        {
            const char* name;
            std::vector<ShaderPropertySheet*> sheets;
            bool array;
        } cases[] = {
            {"none", {}, false},
            {"one null", {nullptr}, false},
            {"one", {a}, false},
            {"two", {a, b}, true},
            {"three with a gap", {a, nullptr, b}, true},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            RenderNode node;
            node.materialCount = int32_t(c.sheets.size());
            BaseRenderer::FillRenderNodeCustomProperties(c.sheets.data(), int(c.sheets.size()), &allocator, node);
            // Up to one sheet, null or not, uses the single form; two or more use the array form,
            // where null entries keep their place so that sheet i still belongs to material i.
            EXPECT_EQ(node.HasSheetArray(), c.array);
            for (size_t i = 0; i < c.sheets.size(); ++i)
                EXPECT_EQ(node.GetCustomProperties(int(i)), c.sheets[i]);
            if (!c.array && c.sheets.size() == 1 && c.sheets[0] != nullptr)
            {
                // In the single form the word holds the low 32 bits of the sheet's value hash with
                // bit 0 cleared: a hash of 7 would be stored as 6.
                EXPECT_EQ(node.customPropertiesWord, uint32_t(a->GetValueHash()) & ~1u);
            }
            // The fill wrote only the property sheets. Clearing the materials leaves the release
            // with just the sheets to let go of.
            node.materials = nullptr;
            ReleaseRenderNodeReferences(node);
            // Back to the creation reference: each sheet reference taken by the fill was dropped
            // exactly once, in both forms.
            EXPECT_EQ(a->GetRefCount(), 1);
            EXPECT_EQ(b->GetRefCount(), 1);
        }
        a->Release();
        b->Release();
    }

    TEST(RenderNodeFillTest, ProbeUsageWithoutAProxyVolumeFallsBackToBlending)
    {
        // A proxyIndex of -1 means no volume. Proxy-volume usage then turns into blending and the
        // node stores 0xFFFF, while index 3 keeps the usage and is stored as 3. Only
        // explicit-index usage carries the hint, 9, into the tetrahedron index; the others end
        // with -1.
        const struct Case
        {
            uint32_t usage;
            int proxyIndex;
            uint32_t expectUsage;
            uint16_t expectProxy;
            int32_t expectTetrahedron;
        } cases[] = {
            {kLightProbeUsageProxyVolume, -1, kLightProbeUsageBlendProbes, 0xFFFF, -1},
            {kLightProbeUsageProxyVolume, 3, kLightProbeUsageProxyVolume, 3, -1},
            {kLightProbeUsageExplicitIndex, -1, kLightProbeUsageExplicitIndex, 0xFFFF, 9},
            {kLightProbeUsageOff, -1, kLightProbeUsageOff, 0xFFFF, -1},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.usage);
            RenderNode node;
            // Clears the usage bits of the default flags before putting in the case's own, since a
            // plain OR would mix the two values.
            node.rendererData.flags =
                (kDefaultRendererFlags & ~kLightProbeUsageMask) | (c.usage << kLightProbeUsageShift);
            node.worldAABB = AABB(Vector3f(1, 2, 3), Vector3f(1, 1, 1));
            // Declared inside the loop, so each case starts from 9 whatever the previous call did
            // with it.
            int32_t hint = 9;
            BaseRenderer::FillRenderNodeProbes(0, hint, c.proxyIndex, nullptr, node);
            EXPECT_EQ((node.rendererData.flags & kLightProbeUsageMask) >> kLightProbeUsageShift, c.expectUsage);
            EXPECT_EQ(node.lightProbeProxyVolumeIndex, c.expectProxy);
            EXPECT_EQ(node.lightProbeCoordinates.tetrahedronIndex, c.expectTetrahedron);
            EXPECT_FALSE(node.lightProbeCoordinates.valid);
            EXPECT_EQ(node.reflectionProbeIndices[0], 0xFFFF);
            EXPECT_EQ(node.reflectionProbeSamplePosition, Vector3f(1, 2, 3));
        }
    }

    // Overload for the queue's cleanup slots, counting in the int the slot was given.
    // `&CountCleanup` picks between this and the node callback above by the function pointer type
    // expected at each use.
    void CountCleanup(void* userData)
    {
        ++*static_cast<int*>(userData);
    }

    // A clear runs each taken cleanup slot once, wherever it sits in the table, and frees it; a
    // clear of a queue without any runs nothing.
    TEST(RenderNodeQueueCleanupTest, AClearRunsEveryTakenSlotOnceAndFreesIt)
    {
        constexpr uint32_t kLastType = kRendererTypeCount - 1;
        struct Slot
        {
            uint32_t type;
            int index; // -1: the first free one
        };
        struct Case
        {
            const char* what;
            std::vector<Slot> slots;
        } const cases[] = {
            {"none", {}},
            {"the first slot of the first type", {{0, -1}}},
            {"the last slot of the last type", {{kLastType, 6}}},
            {"a slot in the middle", {{kRendererTypeCount / 2, 3}}},
            {"several of one type and another", {{2, -1}, {2, -1}, {kLastType, 0}}},
        };
        for (const Case& c : cases)
        {
            RenderNodeQueue queue(kMemTempAlloc);
            // Sized before any slot is taken and not resized later, because the slots keep the
            // addresses of its elements.
            std::vector<int> runs(c.slots.size(), 0);
            for (size_t i = 0; i < c.slots.size(); ++i)
            {
                const Slot& slot = c.slots[i];
                // A negative index takes the first free slot of the type; any other index asks for
                // exactly that slot. Index 6 is the last of a type's seven.
                const bool taken = slot.index < 0 ? queue.AddCleanup(slot.type, &CountCleanup, &runs[i])
                                                  : queue.SetCleanup(slot.type, slot.index, &CountCleanup, &runs[i]);
                ASSERT_TRUE(taken) << c.what << ", slot " << i;
            }
            queue.Clear(true);
            for (size_t i = 0; i < runs.size(); ++i)
                EXPECT_EQ(1, runs[i]) << c.what << ", slot " << i;
            queue.Clear(true);
            for (size_t i = 0; i < runs.size(); ++i)
                EXPECT_EQ(1, runs[i]) << c.what << ", slot " << i << " after a second clear";
            for (const Slot& slot : c.slots)
                if (slot.index >= 0)
                {
                    // SetCleanup refuses a taken slot, so its success here proves that the clear
                    // freed it.
                    EXPECT_TRUE(queue.SetCleanup(slot.type, slot.index, &CountCleanup, &runs[0]))
                        << c.what << ": freed";
                }
            // The slots just taken again point into `runs`, which is destroyed before `queue`.
            // Clearing now runs them while the counters still exist.
            queue.Clear(false);
        }
    }

    // User data of a cleanup that registers another one. The slot holds only a pointer to it, so
    // it and the counter must live until the clear that runs them.
    struct ChainedCleanup
    {
        RenderNodeQueue* queue;
        uint32_t type;
        int* runs;
    };

    // Takes a slot of another type from inside a clear.
    void TakeAnotherSlot(void* userData)
    {
        ChainedCleanup& chained = *static_cast<ChainedCleanup*>(userData);
        chained.queue->AddCleanup(chained.type, &CountCleanup, chained.runs);
    }

    // The slot table is not cleared when a queue is made: a queue made over stale bytes takes
    // and runs its slots as a fresh one does. A cleanup that takes a slot of a later type runs it
    // in the same clear; one it takes of an earlier type waits for the next clear.
    TEST(RenderNodeQueueCleanupTest, SlotsStartFreeOverStaleMemoryAndCleanupsMayTakeMore)
    {
        alignas(RenderNodeQueue) unsigned char storage[sizeof(RenderNodeQueue)];
        // A non-zero fill makes stale slots look taken: if the queue read them before clearing a
        // type's slots, the first SetCleanup below would fail.
        std::memset(storage, 0xA5, sizeof(storage));
        RenderNodeQueue& queue = *new (storage) RenderNodeQueue(kMemTempAlloc);
        int runs = 0;
        for (int index = 0; index < 7; ++index)
            EXPECT_TRUE(queue.SetCleanup(5, index, &CountCleanup, &runs)) << "slot " << index;
        EXPECT_FALSE(queue.AddCleanup(5, &CountCleanup, &runs)) << "every slot of the type taken";
        // Type 5 being full does not affect type 9, as slots are counted per type. The clear then
        // runs 7 + 1 = 8 cleanups.
        EXPECT_TRUE(queue.AddCleanup(9, &CountCleanup, &runs));
        queue.Clear(true);
        EXPECT_EQ(8, runs);

        int later = 0, earlier = 0;
        ChainedCleanup toLater{&queue, 12, &later};
        ChainedCleanup toEarlier{&queue, 1, &earlier};
        // Both go into type 3. Clear walks the types in ascending order, so while it is at type 3,
        // type 12 is still ahead and runs in the same pass, but type 1 has been passed and waits
        // for the next clear.
        ASSERT_TRUE(queue.AddCleanup(3, &TakeAnotherSlot, &toLater));
        ASSERT_TRUE(queue.AddCleanup(3, &TakeAnotherSlot, &toEarlier));
        queue.Clear(true);
        EXPECT_EQ(1, later) << "a later type's slot taken during the clear runs in it";
        EXPECT_EQ(0, earlier) << "an earlier type's slot taken during the clear waits";
        queue.Clear(true);
        EXPECT_EQ(1, earlier);
        EXPECT_EQ(1, later);
        queue.Clear(false);
        EXPECT_EQ(8, runs);
        // The queue was built in a raw byte array, so its destructor has to be called by hand,
        // while the storage still exists.
        queue.~RenderNodeQueue();
    }

} // namespace
