/*
 * Checks the path from a group owner's visibility records to recorded draw calls. Most tests fill
 * a group with batches of one quad, and those that cull register it, cull it into a
 * reference-counted block and read the owner's output straight from that block. Where drawing
 * matters, the block then goes with hand-made visible lists into a render node queue, whose nodes
 * are run through their draw callbacks against a recording device. The registry is shared by all
 * tests, so the fixture empties it before and after each one. A queue has to be cleared to give
 * back its reference before the caller's own release can be the last.
 */
#include "Runtime/Graphics/BatchRendererGroup.h"

#include "Runtime/Allocator/MemoryPool.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Graphics/RenderNodeQueue.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/GfxDevice/GpuProgramParamRecord.h"
#include "Runtime/Graphics/Batching/InstancingBatcher.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/RendererTestFixture.h"
#include "Runtime/Shaders/ShadersModule.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
    // What the owner of the test group writes: per batch, the visible count and indices.
    struct Owner
    {
        // The outer index is the batch; the inner values are instance numbers within that batch,
        // not slots of visibleIndices. Batches past the end of this list are not touched and keep
        // the -1 they started with.
        std::vector<std::vector<int32_t>> visible;
        // May be shorter than visible or empty: a batch without an entry is treated as -2.
        std::vector<int32_t> counts; // -2: write visible.size(); else this count
        int calls = 0;
        int planeCount = -1;

        // Stands in for a native owner and finishes all its writing before it returns. The Owner
        // arrives through userData, so the object given to the group's constructor has to outlive
        // each culling pass.
        static JobFence Cull(BatchRendererGroup&, BatchRendererCullingOutput& output, const CullingParameters&,
                             void* userData)
        {
            Owner& self = *static_cast<Owner*>(userData);
            ++self.calls;
            self.planeCount = output.planeCount;
            for (int b = 0; b < output.batchCount && b < int(self.visible.size()); ++b)
            {
                BatchVisibility& v = output.batchVisibility[b];
                const std::vector<int32_t>& indices = self.visible[size_t(b)];
                // The copy stops at instanceCount so that a long list can't spill into the slots
                // of the next batch. The count reported below is not cut the same way, which lets
                // a test claim more instances than the batch has.
                for (size_t i = 0; i < indices.size() && int(i) < v.instanceCount; ++i)
                    output.visibleIndices[v.offset + int(i)] = indices[i];
                const int32_t count = self.counts.size() > size_t(b) ? self.counts[size_t(b)] : -2;
                // For {1, 5} in a batch of 2 this reports 2, although index 5 is no instance of
                // the batch; dropping it is left to CollectVisibleInstances.
                v.visibleCount = count == -2 ? int32_t(indices.size()) : count;
            }
            // An empty fence tells the caller that no job is still writing the output.
            return JobFence();
        }
    };

    // Tests keep their groups as locals, so a group is gone before TearDown destroys the mesh its
    // batch renderers point to.
    class BatchRendererGroupTest : public RendererTest
    {
      protected:
        void SetUp() override
        {
            RendererTest::SetUp();
            RegisterMeshClass();
            RegisterMeshRendererClass();
            TypeManager::InitializeAllTypes();
            // A failed ASSERT leaves a test body early, so entries could remain from an earlier
            // test; starting empty keeps registry indices and counts predictable.
            ClearBatchRendererGroups();
        }
        void TearDown() override
        {
            ClearBatchRendererGroups();
            if (m_Mesh != nullptr)
                Object::DestroyAndFree(m_Mesh);
            RendererTest::TearDown();
        }
        // Makes a new mesh on every call and remembers only the latest, which is the one TearDown
        // frees. Call it once per test and use m_Mesh or the returned pointer for further batches.
        Mesh* Quad()
        {
            m_Mesh = Object::Produce<Mesh>();
            const Vector3f positions[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
            const uint32_t indices[6] = {0, 1, 2, 0, 2, 3};
            m_Mesh->SetVertices(positions, 4);
            m_Mesh->SetIndices(indices, 6, 0, kPrimitiveTriangles, 0);
            return m_Mesh;
        }
        Mesh* m_Mesh = nullptr;
    };

    // One pass over the group alone: the six fixed lists empty, the group's list (list 6)
    // naming every batch.
    struct PassLists
    {
        // Build this after the last AddBatch: it stores the group's node and bounds pointers and
        // its batch count as they are now, and a later batch could move those arrays or be left
        // out of the list.
        explicit PassLists(const BatchRendererGroup& group)
        {
            for (int b = 0; b < group.GetBatchCount(); ++b)
                indices.push_back(b);
            // Taken only after the loop has finished, because push_back may move the vector's
            // storage. The list points into this same object, so a copy of it would still refer to
            // the original's indices.
            lists[kCullingListFixedCount].indices = indices.data();
            lists[kCullingListFixedCount].size = int32_t(indices.size());
            lists[kCullingListFixedCount].reserved = int32_t(indices.size());
            sources[kCullingListFixedCount].nodes = group.GetNodes();
            sources[kCullingListFixedCount].bounds = group.GetBounds();
            sources[kCullingListFixedCount].count = size_t(group.GetBatchCount());
        }
        // The input only points at this object's arrays, so the PassLists must stay alive while
        // the input is used. A null culling describes a pass that has the batch nodes but no group
        // block.
        RenderNodeQueueInput Input(BatchRendererGroupCulling* culling)
        {
            RenderNodeQueueInput input;
            input.visibleLists = lists;
            input.sources = sources;
            input.listCount = kCullingListFixedCount + 1;
            input.groupCulling = culling;
            return input;
        }
        std::vector<int32_t> indices;
        IndexList lists[kCullingListFixedCount + 1];
        RendererCullingSource sources[kCullingListFixedCount + 1];
    };

    // Every registered group's owner asked for a pass of six (default) planes.
    BatchRendererGroupCulling* CullWithSixPlanes()
    {
        // Only the number of planes matters to these tests, since the test owner records
        // planeCount and never looks at the planes.
        CullingParameters parameters;
        return CullBatchRendererGroups(6, parameters.cullingPlanes, parameters);
    }

    // A culling output of one batch of `instances` whose owner wrote `count` and `indices`.
    struct OneBatch
    {
        BatchVisibility visibility;
        std::vector<int32_t> indices;
        BatchRendererCullingOutput output{};
        // The output points into this object's own members, so an instance must be used in place
        // and not copied or moved.
        OneBatch(int32_t instances, int32_t count, std::vector<int32_t> written) : indices(std::move(written))
        {
            visibility = BatchVisibility{0, instances, count};
            // Gives the batch exactly one slot per instance, as a real pass would: {2, 0} for 3
            // instances becomes {2, 0, 0}, and the count of 2 keeps the padding from being drawn.
            // It comes before data() is taken because resizing may reallocate.
            indices.resize(size_t(std::max(instances, 0)), 0);
            output.batchVisibility = &visibility;
            output.visibleIndices = indices.data();
            output.batchCount = 1;
            output.visibleIndexCount = instances;
        }
    };

    TEST(BatchRendererGroupVisibility, WhatTheOwnerWroteIsClampedAndCheckedBeforeItIsDrawn)
    {
        struct Case
        {
            const char* what;
            int32_t instances;
            int32_t count;
            std::vector<int32_t> written;
            // Each row gives the batch size, the count and indices the owner wrote, and what may
            // be drawn. In the fifth row the valid instances are 0 to 3, so of 3, 4, -1 and 99
            // only 3 survives, and the result is shorter than the count.
            std::vector<int32_t> drawn;
        } const cases[] = {
            {"left unwritten (-1): nothing", 3, -1, {0, 1, 2}, {}},
            {"none visible", 3, 0, {0, 1, 2}, {}},
            {"two in the owner's order", 3, 2, {2, 0}, {2, 0}},
            {"more than the batch holds: clamped", 3, 7, {1, 2, 0}, {1, 2, 0}},
            {"indices outside the batch are skipped", 4, 4, {3, 4, -1, 99}, {3}},
            {"a very negative count", 2, -100, {0, 1}, {}},
            {"an empty batch", 0, 5, {}, {}},
        };
        for (const Case& c : cases)
        {
            OneBatch batch(c.instances, c.count, c.written);
            // The four spare slots leave room for the largest false counts: 3 instances with count
            // 7 get 7 slots, and an empty batch with count 5 gets 5. Writes beyond the clamp would
            // therefore land inside the buffer and show up as a lost -7, a value no row draws.
            std::vector<int32_t> out(size_t(std::max(c.instances, 1)) + 4, -7);
            const int n = CollectVisibleInstances(batch.output, 0, out.data());
            // The returned count sets the end of the range, so the row with count -100 relies on
            // getting 0 back, not a negative number.
            EXPECT_EQ(c.drawn, std::vector<int32_t>(out.begin(), out.begin() + n)) << c.what;
            // Nothing written past the drawn instances.
            for (size_t i = size_t(n); i < out.size(); ++i)
                EXPECT_EQ(-7, out[i]) << c.what;
        }
        // The output has one batch, index 0, so both 1 and -1 must be turned down before the
        // visibility record is read.
        OneBatch batch(2, 2, {0, 1});
        int32_t out[2] = {};
        EXPECT_EQ(0, CollectVisibleInstances(batch.output, 1, out)) << "a batch index past the last";
        EXPECT_EQ(0, CollectVisibleInstances(batch.output, -1, out));
    }

    TEST_F(BatchRendererGroupTest, WithoutGroupsCullingGivesNothing)
    {
        CullingParameters parameters;
        // SetUp emptied the registry, so this is the no-group case. Callers can pass the null
        // result straight to the release function without testing it.
        EXPECT_EQ(nullptr, CullBatchRendererGroups(6, parameters.cullingPlanes, parameters));
        ReleaseBatchRendererGroupCulling(nullptr);
    }

    // The renderers the "InstancedMeshRenderer" pool has handed out; -1 without the pool.
    size_t InstancedMeshRenderersInPool()
    {
        // Stays at the largest size_t if no pool has the name, which keeps a missing pool distinct
        // from one that has handed out nothing.
        size_t count = size_t(-1);
        // The lambda captures nothing; the address of count travels through userData instead.
        ForEachMemoryPool(
            [](MemoryPool* pool, void* userData)
            {
                if (std::string(pool->GetName()) == "InstancedMeshRenderer")
                    *static_cast<size_t*>(userData) = pool->GetAllocatedCount();
            },
            &count);
        return count;
    }

    TEST_F(BatchRendererGroupTest, BatchRenderersComeFromTheirPoolAndGoBackWithTheGroup)
    {
        // The checks compare against this starting number, so they hold even if other batch
        // renderers already exist.
        const size_t before = InstancedMeshRenderersInPool();
        ASSERT_NE(size_t(-1), before) << "start-up makes the pool";
        {
            // The inner scope ends the group's life before the last count; its destructor has to
            // return both renderers, including the one for the batch with 2 instances.
            BatchRendererGroup group(nullptr, nullptr);
            group.AddBatch(Quad(), 0, nullptr, 1);
            group.AddBatch(m_Mesh, 0, nullptr, 2);
            EXPECT_EQ(before + 2, InstancedMeshRenderersInPool());
        }
        EXPECT_EQ(before, InstancedMeshRenderersInPool());
    }

    // The shadow code hands a queue a caster pass's block in a slot of its choice; the queue
    // releases it when cleared, and a taken or missing slot is refused.
    TEST_F(BatchRendererGroupTest, AQueueReleasesTheBlockItWasHandedInItsSlot)
    {
        Owner owner;
        BatchRendererGroup group(&Owner::Cull, &owner);
        group.AddBatch(Quad(), 0, nullptr, 1);
        RegisterBatchRendererGroup(group);
        BatchRendererGroupCulling* culling = CullWithSixPlanes();
        ASSERT_NE(nullptr, culling);
        RenderNodeQueue queue(kMemRenderer);
        // The slot takes over a reference, so one is added first: culling returned the block with
        // 1, and this makes 2, one for the caller and one for the queue.
        RetainBatchRendererGroupCulling(culling);
        ASSERT_TRUE(SetRenderNodeQueueGroupCulling(queue, 3, culling));
        // A refused call must not consume a reference or release the block. The count of 2 checked
        // below shows that none of the three refusals changed it.
        EXPECT_FALSE(SetRenderNodeQueueGroupCulling(queue, 3, culling)) << "slot 3 is taken";
        EXPECT_FALSE(SetRenderNodeQueueGroupCulling(queue, 7, culling)) << "a type has 7 slots";
        EXPECT_FALSE(SetRenderNodeQueueGroupCulling(queue, -1, culling));
        EXPECT_EQ(2, culling->refCount.load());
        // Clearing runs the stored release, taking the count from 2 to 1. The block is still alive
        // afterwards, so refCount can be read and the caller's release frees it.
        queue.Clear(false);
        EXPECT_EQ(1, culling->refCount.load());
        ReleaseBatchRendererGroupCulling(culling);
    }

    TEST_F(BatchRendererGroupTest, BatchesOutsideZeroTo1023InstancesAreRefused)
    {
        BatchRendererGroup group(nullptr, nullptr);
        Mesh* mesh = Quad();
        struct Case
        {
            int instances;
            // The expected return value. The two refused counts come first to show that they use
            // up no index: 0 instances then gets batch 0 and 1023 gets batch 1.
            int index;
        } const cases[] = {{-1, -1}, {1024, -1}, {0, 0}, {1023, 1}};
        for (const Case& c : cases)
            EXPECT_EQ(c.index, group.AddBatch(mesh, 0, nullptr, c.instances)) << c.instances;
        EXPECT_EQ(2, group.GetBatchCount());
        EXPECT_EQ(nullptr, group.GetMatrices(0)) << "no instances, no matrices";
        ASSERT_NE(nullptr, group.GetMatrices(1));
        // Element 1022 is the last of 1023, so this shows that the identity fill reaches the end
        // of the largest batch allowed.
        EXPECT_EQ(0, std::memcmp(&Matrix4x4f::identity, &group.GetMatrices(1)[1022], sizeof(Matrix4x4f)));
        // One error for each refused count, in call order, so entry 1 belongs to 1024.
        ASSERT_EQ(2u, TransformTest::LoggedErrors().size());
        EXPECT_EQ("A batch renderer group batch holds 0 to 1023 instances, not 1024.",
                  TransformTest::LoggedErrors()[1]);
        // One scene node per batch, its renderer the batch's and of type 13.
        ASSERT_NE(nullptr, group.GetNodes());
        EXPECT_EQ(&group.GetRenderer(1), group.GetNodes()[1].renderer);
        EXPECT_EQ(kRendererBatchRendererGroup, group.GetNodes()[1].renderer->GetRendererType());
    }

    TEST_F(BatchRendererGroupTest, AGroupWithoutInstancesIsNotAskedAndEmptyEntriesGetZeroedOutputs)
    {
        Owner owner;
        BatchRendererGroup gone(&Owner::Cull, &owner);
        BatchRendererGroup empty(&Owner::Cull, &owner);
        BatchRendererGroup last(&Owner::Cull, &owner);
        RegisterBatchRendererGroup(gone);
        RegisterBatchRendererGroup(empty);
        RegisterBatchRendererGroup(last);
        // Batches are added after registration on purpose: the registry only names the group, and
        // culling looks at what it holds when the pass runs.
        empty.AddBatch(Quad(), 0, nullptr, 0);
        last.AddBatch(m_Mesh, 0, nullptr, 0);
        // Entry 0 becomes null instead of being removed, so empty stays at output 1 and last at
        // output 2.
        UnregisterBatchRendererGroup(gone);
        ASSERT_EQ(3, GetBatchRendererGroupCount()) << "the others keep their indices";
        CullingParameters parameters;
        BatchRendererGroupCulling* culling = CullBatchRendererGroups(4, parameters.cullingPlanes, parameters);
        ASSERT_NE(nullptr, culling);
        ASSERT_EQ(3, culling->outputCount);
        // The null entry still gets an output, but a zeroed one without a visibility array, so
        // readers must check batchCount before using batchVisibility.
        EXPECT_EQ(0, culling->outputs[0].batchCount);
        EXPECT_EQ(nullptr, culling->outputs[0].batchVisibility);
        EXPECT_EQ(1, culling->outputs[1].batchCount);
        EXPECT_EQ(0, culling->outputs[1].visibleIndexCount);
        // This group has one batch but no instances, so its records and plane count are set up
        // while its owner is never called; the -1 is the initial value.
        EXPECT_EQ(-1, culling->outputs[1].batchVisibility[0].visibleCount);
        EXPECT_EQ(4, culling->outputs[1].planeCount);
        EXPECT_EQ(0, owner.calls);
        ReleaseBatchRendererGroupCulling(culling);
    }

    TEST_F(BatchRendererGroupTest, TheOwnersVisibilityBecomesOneNodePerVisibleBatchDrawingEachVisibleInstance)
    {
        ScopedRecordingDevice gfx;
        Owner owner;
        // Batch 0: instances 2 and 0 of 3; batch 1: nothing visible; batch 2: left unwritten;
        // batch 3: instance 1 of 2 and an index past the batch.
        owner.visible = {{2, 0}, {}, {0}, {1, 5}};
        // The -1 for batch 2 puts the unwritten mark back although an index was stored, so the
        // batch must draw nothing. Batch 3 reports 2 visible, of which index 5 is later dropped.
        owner.counts = {-2, -2, -1, -2};
        BatchRendererGroup group(&Owner::Cull, &owner);
        Mesh* mesh = Quad();
        // A braced list is evaluated from left to right, so the batches get indices 0 to 3 in the
        // order written.
        const int batches[4] = {group.AddBatch(mesh, 0, nullptr, 3), group.AddBatch(mesh, 0, nullptr, 1),
                                group.AddBatch(mesh, 0, nullptr, 1), group.AddBatch(mesh, 9, nullptr, 2)};
        EXPECT_EQ(0, group.GetSubMesh(batches[3])) << "a sub-mesh past the last draws the last";
        // Instance i stands at x = 10 + i, which lets a recorded matrix tell which instance was
        // drawn.
        for (int i = 0; i < 3; ++i)
            group.GetMatrices(batches[0])[i].SetTranslate(Vector3f(float(10 + i), 0, 0));
        RegisterBatchRendererGroup(group);

        BatchRendererGroupCulling* culling = CullWithSixPlanes();
        ASSERT_NE(nullptr, culling);
        EXPECT_EQ(1, owner.calls);
        EXPECT_EQ(6, owner.planeCount);
        const BatchRendererCullingOutput& output = culling->outputs[0];
        // The batches hold 3, 1, 1 and 2 instances, 7 in total. Each offset is the sum of the
        // counts before it: 0, 3, 4 and 5.
        EXPECT_EQ(7, output.visibleIndexCount);
        EXPECT_EQ(0, output.batchVisibility[0].offset);
        EXPECT_EQ(3, output.batchVisibility[1].offset);
        EXPECT_EQ(5, output.batchVisibility[3].offset);

        // The pass's lists: the six fixed ones empty, the group's holding every batch (the
        // scene culling found them all inside the frustum).
        PassLists pass(group);
        RenderNodeQueue queue(kMemRenderer);
        // The first preparation finds the mesh not yet uploaded (the workers defer its nodes to
        // the main thread), the second finds it uploaded (the workers prepare them): the same
        // nodes and draws either way.
        for (int round = 0; round < 2; ++round)
        {
            SCOPED_TRACE(round);
            PrepareRenderNodes(pass.Input(culling), 0, queue);
            ASSERT_EQ(2u, queue.GetNodeCount()) << "batches 1 and 2 have nothing to draw";
            EXPECT_EQ(2, culling->refCount.load()) << "the queue holds the block beside the caller";

            // Node 0 draws instances 2 and 0 of batch 0, node 1 instance 1 of batch 3 (its index
            // 5 lies past the batch): one world matrix and one draw each, the last matrix that of
            // the last instance drawn.
            struct Expect
            {
                size_t draws;
                // Batch 0 draws instance 2 and then 0, ending at x = 10 + 0. Instance 1 of batch 3
                // still has its identity matrix, hence 0.
                float lastX;
            } const expected[] = {{2, 10.0f}, {1, 0.0f}};
            for (uint32_t n = 0; n < 2; ++n)
            {
                SCOPED_TRACE(n);
                const RenderNode& node = queue.GetNode(n);
                EXPECT_EQ(kRendererBatchRendererGroup, node.rendererData.flags & kRendererTypeMask);
                // Drops the calls recorded for the previous node, so the draw and matrix counts
                // belong to this node alone.
                gfx.device->ClearLog();
                node.drawCallback(node, 0, 1u << kShaderChannelVertex);
                EXPECT_EQ(expected[n].draws, gfx.Recorded("DrawBuffers").size());
                ASSERT_EQ(expected[n].draws, gfx.Recorded("SetWorldMatrixAndType").size());
                EXPECT_EQ(expected[n].lastX, gfx.device->GetWorldMatrix().GetPosition().x);
            }
            // Gives up the queue's reference, so the second round begins at 1 again and its
            // preparation has to take a new one.
            queue.Clear(false);
            EXPECT_EQ(1, culling->refCount.load());
        }
        ReleaseBatchRendererGroupCulling(culling);
    }

    // A batch that asks for light probes keeps the ask in its node (a proxy-volume one, having
    // no volume, blends probes); one that does not has its node's probes cleared.
    TEST_F(BatchRendererGroupTest, BatchNodesTakeLightProbesOnlyWhenTheirBatchAsks)
    {
        Owner owner;
        owner.visible = {{0}, {0}, {0}};
        owner.counts = {-2, -2, -2};
        BatchRendererGroup group(&Owner::Cull, &owner);
        Mesh* mesh = Quad();
        // One batch is made per usage, and expected lists what its node should carry: off stays
        // off, blend stays blend, and the proxy volume turns into blend.
        const uint32_t usages[3] = {kLightProbeUsageOff, kLightProbeUsageBlendProbes, kLightProbeUsageProxyVolume};
        const uint32_t expected[3] = {kLightProbeUsageOff, kLightProbeUsageBlendProbes, kLightProbeUsageBlendProbes};
        for (uint32_t usage : usages)
        {
            const int batch = group.AddBatch(mesh, 0, nullptr, 1);
            // The setting goes on the batch's renderer before the nodes are prepared, because
            // preparation is what carries it into them. The old usage bits are cleared first so
            // that they don't mix with the new ones.
            uint32_t& flags = group.GetRenderer(batch).GetWritableRendererData().flags;
            flags = (flags & ~kLightProbeUsageMask) | (usage << kLightProbeUsageShift);
        }
        RegisterBatchRendererGroup(group);
        BatchRendererGroupCulling* culling = CullWithSixPlanes();
        ASSERT_NE(nullptr, culling);
        PassLists pass(group);
        RenderNodeQueue queue(kMemRenderer);
        PrepareRenderNodes(pass.Input(culling), 0, queue);
        ASSERT_EQ(3u, queue.GetNodeCount());
        // All three batches are visible, so node n belongs to batch n and can be compared with
        // expected[n].
        for (uint32_t n = 0; n < 3; ++n)
        {
            const RenderNode& node = queue.GetNode(n);
            EXPECT_EQ(expected[n], (node.rendererData.flags & kLightProbeUsageMask) >> kLightProbeUsageShift) << n;
            EXPECT_EQ(0xFFFF, node.lightProbeProxyVolumeIndex) << n;
        }
        queue.Clear(false);
        ReleaseBatchRendererGroupCulling(culling);
    }

    // Batch nodes of a pass without the group block (a shadow caster's, which culls groups
    // apart) name no owner's output and draw nothing.
    TEST_F(BatchRendererGroupTest, BatchNodesOfAPassWithoutTheGroupBlockAreNotPrepared)
    {
        Owner owner;
        owner.visible = {{0}};
        BatchRendererGroup group(&Owner::Cull, &owner);
        group.AddBatch(Quad(), 0, nullptr, 1);
        RegisterBatchRendererGroup(group);
        BatchRendererGroupCulling* culling = CullWithSixPlanes();
        ASSERT_NE(nullptr, culling);
        PassLists pass(group);
        RenderNodeQueue queue(kMemRenderer);
        // The visible list still names the batch here; only the block is absent. The second
        // preparation uses the same lists with the block and gets one node, so the block alone
        // makes the difference.
        PrepareRenderNodes(pass.Input(nullptr), 0, queue);
        EXPECT_EQ(0u, queue.GetNodeCount()) << "no block";
        queue.Clear(false);
        PrepareRenderNodes(pass.Input(culling), 0, queue);
        EXPECT_EQ(1u, queue.GetNodeCount());
        queue.Clear(false);
        ReleaseBatchRendererGroupCulling(culling);
    }

    TEST_F(BatchRendererGroupTest, AGroupWithoutACallbackOrAManagedOwnerIsLeftUnwritten)
    {
        BatchRendererGroup group(nullptr, nullptr);
        group.AddBatch(Quad(), 0, nullptr, 2);
        RegisterBatchRendererGroup(group);
        BatchRendererGroupCulling* culling = CullWithSixPlanes();
        ASSERT_NE(nullptr, culling);
        // With nobody to ask, the record keeps its initial -1 and the pass still returns a block.
        // CollectVisibleInstances then turns that -1 into no instances.
        EXPECT_EQ(-1, culling->outputs[0].batchVisibility[0].visibleCount);
        int32_t out[2] = {};
        EXPECT_EQ(0, CollectVisibleInstances(culling->outputs[0], 0, out));
        ReleaseBatchRendererGroupCulling(culling);
    }

    // Keeps the instanced draws' ranges and the instancing buffers they uploaded.
    class BatchInstancingDevice : public GfxDeviceNull
    {
      public:
        // Copies of the released blocks in release order; the blocks themselves are freed at once,
        // so the test can't look at them later.
        std::vector<std::vector<uint8_t>> uploads;
        std::vector<DrawBuffersRange> draws;

        void AllocateScratchConstantBuffers(void** outBlocks, const uint32_t* sizes, int count) override
        {
            // Each block is a separate array that ReleaseScratchConstantBuffers later deletes, so
            // the two overrides must be changed together.
            for (int i = 0; i < count; ++i)
                outBlocks[i] = new uint8_t[sizes[i]];
        }
        void ReleaseScratchConstantBuffers(JobFence& fence, void* const* blocks, const int32_t*, const uint32_t* sizes,
                                           int count) override
        {
            // Work behind the fence may still be filling the blocks, so it has to finish before
            // the bytes are copied and freed.
            fence.Complete();
            for (int i = 0; i < count; ++i)
            {
                const uint8_t* b = static_cast<const uint8_t*>(blocks[i]);
                uploads.emplace_back(b, b + sizes[i]);
                delete[] b;
            }
        }
        void DrawBuffers(GfxBuffer*, uint32_t, GfxBuffer* const*, const uint32_t*, int, const DrawBuffersRange* ranges,
                         int rangeCount, VertexDeclaration*) override
        {
            // Ranges are appended one by one, so draws counts ranges rather than calls to
            // DrawBuffers.
            draws.insert(draws.end(), ranges, ranges + rangeCount);
        }
    };

    // Under an instanced pass each batch node is one instanced draw of its visible instances,
    // whose matrices the fill picks from the batch's array by the owner's indices.
    TEST_F(BatchRendererGroupTest, AnInstancedPassDrawsEachBatchNodeOnceWithItsVisibleInstancesMatrices)
    {
        InitializeShaderRegistries();
        BatchInstancingDevice device;
        // The device in use, the threading mode and the instancing capabilities are saved here
        // because the test replaces all three and must put them back at the end.
        GfxDevice* previous = GetGfxDeviceUnchecked();
        const GfxThreadingMode previousMode = GetGfxThreadingMode();
        SetGfxThreadingMode(kGfxThreadingModeDirectDevice);
        SetGfxDevice(&device);
        InstancingCapabilities capabilities;
        capabilities.flags = kInstancingSupported;
        capabilities.maxConstantBufferSize = 65536;
        const InstancingCapabilities previousCapabilities = SetInstancingCapabilities(capabilities);

        Owner owner;
        // With counts left empty, both batches report their full list sizes of 2, so dropping
        // index 7 is up to node preparation.
        owner.visible = {{2, 0}, {1, 7}};
        BatchRendererGroup group(&Owner::Cull, &owner);
        Mesh* mesh = Quad();
        group.AddBatch(mesh, 0, nullptr, 3);
        group.AddBatch(mesh, 0, nullptr, 2);
        // Batch 0 has x = 10, 11 and 12, and the line after the loop puts instance 1 of batch 1 at
        // 30, so each matrix found in an upload can be traced to its instance.
        for (int i = 0; i < 3; ++i)
            group.GetMatrices(0)[i].SetTranslate(Vector3f(float(10 + i), 0, 0));
        group.GetMatrices(1)[1].SetTranslate(Vector3f(30, 0, 0));
        RegisterBatchRendererGroup(group);
        BatchRendererGroupCulling* culling = CullWithSixPlanes();
        ASSERT_NE(nullptr, culling);
        PassLists pass(group);
        RenderNodeQueue queue(kMemRenderer);
        PrepareRenderNodes(pass.Input(culling), 0, queue);
        ASSERT_EQ(2u, queue.GetNodeCount());

        // A program whose one instancing buffer holds 8 object matrices.
        GpuProgramParamRecord program;
        // A 4 by 4 float matrix takes 64 bytes, so the buffer is 8 * 64 = 512 bytes. The larger
        // node draws 2 instances, so each fits in one buffer.
        const int cb = program.AddConstantBuffer("KolviInstancing_PerDraw0", 8 * 64, 1);
        const int s = program.AddStructParam(cb, "kolvi_PerDraw0Array", 0, 64, 8);
        program.AddMatrixParam("kolvi_ObjectToWorldArray", 0, 0, kShaderParamFloat, 4, 4, cb, s, nullptr);
        const GpuProgramParamRecord* programs[6] = {nullptr, &program, nullptr, nullptr, nullptr, nullptr};
        InstancingBatcher batcher;
        batcher.Setup(programs);
        ASSERT_TRUE(batcher.IsActive());
        struct Item
        {
            uint32_t nodeIndex;
            int32_t materialIndex;
            // Item 0 names node 0 and item 1 names node 1; the batch below passes both to a single
            // callback.
            uint32_t words[2];
        } const items[2] = {{0, 0, {0, 0}}, {1, 0, {0, 0}}};
        RenderNodeBatch batch;
        batch.items = items;
        batch.itemCount = 2;
        batch.instancing = &batcher;
        // Node 0's callback is given both items, yet each node must stay a draw of its own, with
        // its own upload.
        queue.GetNode(0).drawBatchCallback(queue, batch, 1u << kShaderChannelVertex);

        ASSERT_EQ(2u, device.draws.size());
        EXPECT_EQ(2u, device.draws[0].instanceCount);
        EXPECT_EQ(1u, device.draws[1].instanceCount) << "index 7 lies past the batch";
        ASSERT_EQ(2u, device.uploads.size());
        // Owner order {2, 0} in batch 0 gives x = 12 and then 10; batch 1 has only instance 1 at
        // 30. The last 0 is a filler that is never compared, because that draw has one instance.
        const float expectedX[2][2] = {{12.0f, 10.0f}, {30.0f, 0.0f}};
        for (int d = 0; d < 2; ++d)
            for (uint32_t k = 0; k < device.draws[size_t(d)].instanceCount; ++k)
            {
                Matrix4x4f world;
                // Matrices lie 64 bytes apart in the upload, and element 12 of each is its x
                // translation. For k = 1 in the first draw, the copy starts at byte 64 and yields
                // 10.
                std::memcpy(world.m_Data, device.uploads[size_t(d)].data() + k * 64, 64);
                EXPECT_EQ(expectedX[d][k], world.m_Data[12]) << "draw " << d << " instance " << k;
            }
        queue.Clear(false);
        ReleaseBatchRendererGroupCulling(culling);
        SetInstancingCapabilities(previousCapabilities);
        // The device is a local of this test, so the global pointer has to be set back before it
        // goes out of scope.
        SetGfxDevice(previous);
        SetGfxThreadingMode(previousMode);
    }

} // namespace
