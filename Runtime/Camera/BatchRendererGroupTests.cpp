/*
 * Checks the culling pass from the owner's callback to the recorded draws. The table test feeds
 * hand-built outputs to CollectVisibleInstances, while the fixture tests register real groups and
 * cull them, with Owner::Cull standing in as the native callback where one is needed. The registry
 * is global, so the fixture empties it around each test. Groups are locals of the test body and go
 * before TearDown destroys the mesh they point to.
 */
#include "Runtime/Camera/BatchRendererGroup.h"

#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/RendererTestFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
    // What the owner of the test group writes: per batch, the visible count and indices.
    struct Owner
    {
        std::vector<std::vector<int32_t>> visible;
        std::vector<int32_t> counts; // -2: write visible.size(); else this count
        int calls = 0;
        // Starts at -1 so that a callback that never ran differs from one given 0 planes.
        int planeCount = -1;

        // Writes everything at once and returns an empty fence, so no job is involved. The loop
        // stops at the batch's instance count, since further indices would land in the slots of
        // the next batch.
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
                for (size_t i = 0; i < indices.size() && int(i) < v.instanceCount; ++i)
                    output.visibleIndices[v.offset + int(i)] = indices[i];
                // Batches beyond the end of counts behave as -2. A count of -1 passes straight
                // through and looks like a batch the owner never wrote.
                const int32_t count = self.counts.size() > size_t(b) ? self.counts[size_t(b)] : -2;
                v.visibleCount = count == -2 ? int32_t(indices.size()) : count;
            }
            return JobFence();
        }
    };

    class BatchRendererGroupTest : public RendererTest
    {
      protected:
        void SetUp() override
        {
            RendererTest::SetUp();
            RegisterMeshClass();
            RegisterMeshRendererClass();
            // Runs after the two classes are registered, so that both are included and Quad can
            // produce a mesh.
            TypeManager::InitializeAllTypes();
            ClearBatchRendererGroups();
        }
        void TearDown() override
        {
            ClearBatchRendererGroups();
            if (m_Mesh != nullptr)
                Object::DestroyAndFree(m_Mesh);
            RendererTest::TearDown();
        }
        // Builds a unit square from two triangles. Call it once in a test and use m_Mesh
        // afterwards: a second call would overwrite the pointer, and TearDown destroys only the
        // mesh stored last.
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

    // A culling output of one batch of `instances` whose owner wrote `count` and `indices`.
    struct OneBatch
    {
        BatchVisibility visibility;
        std::vector<int32_t> indices;
        // Points into the two members above, so a OneBatch must stay where it was built; a copy
        // would still refer to the original's data.
        BatchRendererCullingOutput output{};
        OneBatch(int32_t instances, int32_t count, std::vector<int32_t> written) : indices(std::move(written))
        {
            visibility = BatchVisibility{0, instances, count};
            // Pads or cuts the list to one slot per instance before its address is taken: {2, 0}
            // for 3 instances becomes {2, 0, 0}. Resizing later could leave the output with a
            // stale pointer.
            indices.resize(size_t(std::max(instances, 0)), 0);
            output.batchVisibility = &visibility;
            output.visibleIndices = indices.data();
            output.batchCount = 1;
            output.visibleIndexCount = instances;
        }
    };
} // namespace

TEST(BatchRendererGroupVisibility, WhatTheOwnerWroteIsClampedAndCheckedBeforeItIsDrawn)
{
    struct Case
    {
        const char* what;
        int32_t instances;
        int32_t count;
        std::vector<int32_t> written;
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
        // Has at least four slots more than the batch has instances, all set to -7, so that a
        // write beyond the returned count shows up.
        std::vector<int32_t> out(size_t(std::max(c.instances, 1)) + 4, -7);
        const int n = CollectVisibleInstances(batch.output, 0, out.data());
        EXPECT_EQ(c.drawn, std::vector<int32_t>(out.begin(), out.begin() + n)) << c.what;
        // Nothing written past the drawn instances.
        for (size_t i = size_t(n); i < out.size(); ++i)
            EXPECT_EQ(-7, out[i]) << c.what;
    }
    // The only batch has index 0, so both 1 and -1 have to be refused without reading a record.
    OneBatch batch(2, 2, {0, 1});
    int32_t out[2] = {};
    EXPECT_EQ(0, CollectVisibleInstances(batch.output, 1, out)) << "a batch index past the last";
    EXPECT_EQ(0, CollectVisibleInstances(batch.output, -1, out));
}

TEST_F(BatchRendererGroupTest, WithoutGroupsCullingGivesNothing)
{
    CullingParameters parameters;
    // A null result is a normal outcome, so counting and releasing must accept null as well.
    EXPECT_EQ(nullptr, CullBatchRendererGroups(6, parameters.cullingPlanes, parameters));
    EXPECT_EQ(0u, CountBatchRendererGroupNodes(nullptr));
    ReleaseBatchRendererGroupCulling(nullptr);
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
    empty.AddBatch(Quad(), 0, nullptr, 0);
    last.AddBatch(m_Mesh, 0, nullptr, 0);
    // The group sits in slot 0 with others behind it, so its entry turns null and is not trimmed.
    // Had it been the last entry, the count would have dropped to 2.
    UnregisterBatchRendererGroup(gone);
    ASSERT_EQ(3, GetBatchRendererGroupCount()) << "the others keep their indices";
    CullingParameters parameters;
    BatchRendererGroupCulling* culling = CullBatchRendererGroups(4, parameters.cullingPlanes, parameters);
    ASSERT_NE(nullptr, culling);
    ASSERT_EQ(3, culling->outputCount);
    EXPECT_EQ(0, culling->outputs[0].batchCount);
    EXPECT_EQ(nullptr, culling->outputs[0].batchVisibility);
    // The batch itself is counted although it has no instances. With no index slots to fill the
    // callback is skipped, so the visible count keeps its initial -1, while the planes were
    // already copied.
    EXPECT_EQ(1, culling->outputs[1].batchCount);
    EXPECT_EQ(0, culling->outputs[1].visibleIndexCount);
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
    // Batch 2 gets an index written but reports -1, so nothing of it may be drawn.
    owner.counts = {-2, -2, -1, -2};
    BatchRendererGroup group(&Owner::Cull, &owner);
    Mesh* mesh = Quad();
    const int batches[4] = {group.AddBatch(mesh, 0, nullptr, 3), group.AddBatch(mesh, 0, nullptr, 1),
                            group.AddBatch(mesh, 0, nullptr, 1), group.AddBatch(mesh, 9, nullptr, 2)};
    EXPECT_EQ(0, group.GetSubMesh(batches[3])) << "a sub-mesh past the last draws the last";
    // Gives instances 0, 1 and 2 of batch 0 the x positions 10, 11 and 12, which lets the test
    // tell from the last matrix which instance was drawn last.
    for (int i = 0; i < 3; ++i)
        group.GetMatrices(batches[0])[i].SetTranslate(Vector3f(float(10 + i), 0, 0));
    RegisterBatchRendererGroup(group);

    CullingParameters parameters;
    BatchRendererGroupCulling* culling = CullBatchRendererGroups(6, parameters.cullingPlanes, parameters);
    ASSERT_NE(nullptr, culling);
    EXPECT_EQ(1, owner.calls);
    EXPECT_EQ(6, owner.planeCount);
    const BatchRendererCullingOutput& output = culling->outputs[0];
    // The instance counts 3, 1, 1 and 2 add up to 7 slots, and batch 3 starts after the first 5.
    EXPECT_EQ(7, output.visibleIndexCount);
    EXPECT_EQ(0, output.batchVisibility[0].offset);
    EXPECT_EQ(3, output.batchVisibility[1].offset);
    EXPECT_EQ(5, output.batchVisibility[3].offset);
    ASSERT_EQ(4u, CountBatchRendererGroupNodes(culling));

    RenderNodeQueue queue(kMemRenderer);
    RenderNodeExtraProvider provider;
    provider.function = &AddBatchRendererGroupNodes;
    provider.userData = culling;
    // Reserves room for 4 nodes; the provider returns how many it really filled, and the queue
    // ends up with 2.
    provider.nodeCount = CountBatchRendererGroupNodes(culling);
    RenderNodeQueueInput input;
    input.extraProviders = &provider;
    input.extraProviderCount = 1;
    PrepareRenderNodes(input, 0, queue);
    ASSERT_EQ(2u, queue.GetNodeCount()) << "batches 1 and 2 have nothing to draw";
    EXPECT_EQ(3, culling->refCount.load()) << "each node holds the block beside the caller";

    // Node 0 draws instances 2 and 0 of batch 0, node 1 instance 1 of batch 3 (its index 5
    // lies past the batch): one world matrix and one draw each, the last matrix that of the
    // last instance drawn.
    struct Expect
    {
        size_t draws;
        // Batch 0 draws instance 2 and then instance 0, leaving x at 10. Batch 3 still has its
        // identity matrices, hence 0.
        float lastX;
    } const expected[] = {{2, 10.0f}, {1, 0.0f}};
    for (uint32_t n = 0; n < 2; ++n)
    {
        SCOPED_TRACE(n);
        const RenderNode& node = queue.GetNode(n);
        EXPECT_EQ(kRendererBatchRendererGroup, node.rendererData.flags & kRendererTypeMask);
        // Without this the second node's counts would include the draws of the first.
        gfx.device->ClearLog();
        node.drawCallback(node, 0, 1u << kShaderChannelVertex);
        EXPECT_EQ(expected[n].draws, gfx.Recorded("DrawBuffers").size());
        ASSERT_EQ(expected[n].draws, gfx.Recorded("SetWorldMatrix").size());
        EXPECT_EQ(expected[n].lastX, gfx.device->GetWorldMatrix().GetPosition().x);
    }
    // Clearing runs the nodes' cleanup, which takes the count from 3 back to the caller's 1. The
    // release below then frees the block.
    queue.Clear(false);
    EXPECT_EQ(1, culling->refCount.load());
    ReleaseBatchRendererGroupCulling(culling);
}

TEST_F(BatchRendererGroupTest, AGroupWithoutACallbackOrAManagedOwnerIsLeftUnwritten)
{
    BatchRendererGroup group(nullptr, nullptr);
    group.AddBatch(Quad(), 0, nullptr, 2);
    RegisterBatchRendererGroup(group);
    CullingParameters parameters;
    BatchRendererGroupCulling* culling = CullBatchRendererGroups(6, parameters.cullingPlanes, parameters);
    ASSERT_NE(nullptr, culling);
    // Nobody was there to answer, so the record still holds what the culling pass put in it, and
    // the collection below treats that as nothing visible.
    EXPECT_EQ(-1, culling->outputs[0].batchVisibility[0].visibleCount);
    int32_t out[2] = {};
    EXPECT_EQ(0, CollectVisibleInstances(culling->outputs[0], 0, out));
    ReleaseBatchRendererGroupCulling(culling);
}
