/*
 * Checks how BatchRenderer groups queued draws into batches and when it hands them on. A test
 * applies the unlit pass, adds nodes by index, flushes, then compares the recorded draws with the
 * expected order and the submitted batch count with the expected number of runs. Draw order must
 * stay the same however the runs are cut, so both values are checked together. The first test
 * needs no fixture: it calls AppendInstanceBuiltinVectors directly and checks which vectors a
 * layout mask lets through and in what order.
 */
#include "Runtime/Graphics/BatchRenderer.h"

#include "Runtime/Graphics/Batching/InstancingBatcher.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/Graphics/RenderNodeQueue.h"
#include "Runtime/RenderLoop/RenderLoopTestFixture.h"
#include "Runtime/Shaders/ShaderImpl/ShaderImpl.h"
#include "Runtime/Shaders/ShaderImpl/SubShader.h"
#include "Runtime/Shaders/ShaderPassContext.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace renderlooptest;

namespace
{
    // Four nodes share one unlit material and sit at z -2, -3, -4 and -5. With nothing else
    // changed they form a single run, so a higher batch count in a test comes from the one thing
    // that test altered.
    class BatchRendererTest : public RenderLoopTest
    {
      protected:
        // Instancing is off here whatever device an earlier test made: a device's start-up
        // sets the process's instancing capabilities and they stay after it goes.
        void SetUp() override
        {
            // The base set-up comes first because it may start a device, which would overwrite the
            // cleared capabilities if it ran later. The call below returns the previous
            // capabilities, which TearDown puts back.
            RenderLoopTest::SetUp();
            m_Instancing = SetInstancingCapabilities(InstancingCapabilities{});
            m_PassContext.CopyFrom(GetDefaultPassContext());
            Material* material = NewMaterial(m_Unlit);
            for (int i = 0; i < 4; ++i)
                AddNode(Vector3f(0, 0, -2.0f - float(i)), {material});
        }
        // Applies the unlit pass with the material of node 0.
        int Apply(BatchRenderer& batcher)
        {
            // The tests treat a result of zero or more as success and stop at a negative one,
            // since adding draws without an applied pass would record nothing.
            ShaderPass& pass = *m_Unlit->GetShaderImpl()->GetActiveSubShader().GetPass(0);
            return batcher.ApplyShaderPass(m_PassContext, *Node(0).materials[0].sharedData, m_Unlit, pass, 0, 0, false);
        }
        // Builds the expected records with material index 0, the index the tests pass to Add.
        static std::vector<DrawRecord> Expect(std::initializer_list<int> nodes)
        {
            std::vector<DrawRecord> out;
            for (int n : nodes)
                out.push_back(DrawRecord{n, 0});
            return out;
        }

        void TearDown() override
        {
            // Restored before the base tear-down, the reverse of the order in SetUp, so later
            // tests in the process see the capabilities they had before.
            SetInstancingCapabilities(m_Instancing);
            RenderLoopTest::TearDown();
        }

        ShaderPassContext m_PassContext;
        InstancingCapabilities m_Instancing;
    };

    // An instanced draw carries the SH and probe occlusion its per-draw setters left in the
    // built-ins, and its node's lightmap scale-offsets, each only when the layout asks for it.
    TEST(BatchRendererInstanceVectors, EachInstanceCarriesItsOwnBuiltinsWhereTheLayoutAsksForThem)
    {
        BuiltinShaderParamValues builtins;
        // The x component carries the loop index, so a swapped or repeated SH vector shows up as a
        // wrong number in the comparison.
        for (int i = 0; i < 7; ++i)
            builtins.SetVectorParam(BuiltinShaderVectorParam(kShaderVecSHAr + i), Vector4f(float(i), 0, 0, 1));
        builtins.SetVectorParam(BuiltinShaderVectorParam(47), // kolvi_ProbesOcclusion
                                Vector4f(0.25f, 0.5f, 0.75f, 0.0f));
        RenderNode node{};
        node.rendererData.lightmapST = Vector4f(0.5f, 0.5f, 0.25f, 0.0f);
        node.rendererData.lightmapSTDynamic = Vector4f(2, 2, 0, 0);
        // Copies the bytes of the slot instead of casting the pointer, which avoids reading a
        // BatchDraw through an unrelated type.
        const auto asVector = [](const BatchDraw& slot)
        {
            float f[4];
            std::memcpy(f, &slot, sizeof(f));
            return Vector4f(f[0], f[1], f[2], f[3]);
        };
        struct Case
        {
            const char* what;
            uint32_t mask;
            std::vector<Vector4f> expected;
        };
        // The expected lists also fix the order: SH vectors, probe occlusion, lightmap
        // scale-offset, then the dynamic one. The mask 0x7F0 sets seven bits, 4 to 10, matching
        // the seven SH vectors, and the single lightmap bit yields two vectors, so nine bits give
        // ten entries.
        const Case cases[] = {
            {"nothing", 0u, {}},
            {"occlusion alone", 1u << kInstancedProbesOcclusion, {Vector4f(0.25f, 0.5f, 0.75f, 0.0f)}},
            {"every built-in",
             0x7F0u | (1u << kInstancedProbesOcclusion) | (1u << kInstancedLightmapST),
             {Vector4f(0, 0, 0, 1), Vector4f(1, 0, 0, 1), Vector4f(2, 0, 0, 1), Vector4f(3, 0, 0, 1),
              Vector4f(4, 0, 0, 1), Vector4f(5, 0, 0, 1), Vector4f(6, 0, 0, 1), Vector4f(0.25f, 0.5f, 0.75f, 0.0f),
              Vector4f(0.5f, 0.5f, 0.25f, 0.0f), Vector4f(2, 2, 0, 0)}},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.what);
            dynamic_array<BatchDraw> out(kMemTempAlloc);
            AppendInstanceBuiltinVectors(c.mask, builtins, node, out);
            // The sizes must agree before the loop indexes the expected list, hence an assertion
            // that ends the test.
            ASSERT_EQ(out.size(), c.expected.size());
            for (size_t i = 0; i < out.size(); ++i)
                EXPECT_EQ(asVector(out[i]), c.expected[i]) << i;
        }
    }

    TEST_F(BatchRendererTest, ADrawBeforeAnyPassIsIgnoredWithItsPerDrawValues)
    {
        // No pass is applied to this batcher, so the draw has nothing to run under. The pending
        // vector must be dropped too, or it would leak into the first draw after a later pass.
        BatchRenderer batcher(m_PassContext, m_Queue, true, false, false);
        batcher.GetPerDrawProperties().SetVectorPending(FastPropertyName::FromIndex(0x40000040), Vector4f(1, 0, 0, 0));
        batcher.Add(0, 0);
        batcher.Flush();
        EXPECT_TRUE(Draws().empty());
        EXPECT_TRUE(batcher.GetPerDrawProperties().GetPending().empty());
        EXPECT_EQ(0u, batcher.GetSubmittedBatchCount());
    }

    TEST_F(BatchRendererTest, RunsBreakOnADifferentDrawFunctionOrPropertySheet)
    {
        struct Case
        {
            const char* name;
            bool otherDrawFunction; // node 2 draws through another function
            bool otherSheet;        // node 2 carries another property-sheet hash
            uint32_t batches;
        };
        // Changing node 2 cuts the run on both sides: nodes 0 and 1, then 2, then 3, which makes
        // three batches.
        const Case cases[] = {
            {"one run", false, false, 1},
            {"draw function", true, false, 3},
            {"property sheet", false, true, 3},
        };
        for (const Case& c : cases)
        {
            Draws().clear();
            Node(2).drawCallback = c.otherDrawFunction ? &RecordDrawElsewhere : &RecordDraw;
            // The hash is stored shifted up by one, which leaves the lowest bit of the word clear.
            Node(2).customPropertiesWord = c.otherSheet ? 0x1234u << 1 : 0u;
            BatchRenderer batcher(m_PassContext, m_Queue, true, false, false);
            ASSERT_GE(Apply(batcher), 0);
            for (uint32_t n = 0; n < 4; ++n)
                batcher.Add(n, 0);
            batcher.Flush();
            EXPECT_EQ(Expect({0, 1, 2, 3}), Draws()) << c.name;
            EXPECT_EQ(c.batches, batcher.GetSubmittedBatchCount()) << c.name;
        }
        Node(2).customPropertiesWord = 0;
    }

    TEST_F(BatchRendererTest, BatchingDisabledByTheShaderOrForcedSingleDrawsSendEachDrawAlone)
    {
        struct Case
        {
            const char* name;
            int disableBatching;
            uint32_t lodFadeOfNode1;
            bool forceSingle;
            uint32_t batches;
        };
        // With the value 2 and node 1 fading, the runs are node 0, node 1, then nodes 2 and 3, so
        // three batches. With the value 1 or forced single draws, four nodes give four.
        const Case cases[] = {
            {"batching", 0, 0, false, 1},
            {"shader disables batching", 1, 0, false, 4},
            // Only LOD-fading nodes go alone; the others still share a run.
            {"disabled for LOD fading, none fades", 2, 0, false, 1},
            {"disabled for LOD fading, node 1 fades", 2, 1u << 16, false, 3},
            {"forced single draws", 0, 0, true, 4},
        };
        ShaderImpl& impl = *m_Unlit->GetShaderImpl();
        // The shader implementation belongs to the material and outlives each case, so its setting
        // is kept here and written back after the loop.
        const int saved = impl.disableBatching;
        for (const Case& c : cases)
        {
            Draws().clear();
            impl.disableBatching = c.disableBatching;
            Node(1).lodFade = c.lodFadeOfNode1;
            // The fourth argument is true here, unlike in the other tests, yet instancing is still
            // expected to be off because SetUp cleared the capabilities.
            BatchRenderer batcher(m_PassContext, m_Queue, true, true, c.forceSingle);
            ASSERT_GE(Apply(batcher), 0);
            for (uint32_t n = 0; n < 4; ++n)
                batcher.Add(n, 0);
            batcher.Flush();
            EXPECT_EQ(Expect({0, 1, 2, 3}), Draws()) << c.name;
            EXPECT_EQ(c.batches, batcher.GetSubmittedBatchCount()) << c.name;
            EXPECT_FALSE(batcher.IsInstancingEnabled()) << c.name;
        }
        impl.disableBatching = saved;
        Node(1).lodFade = 0;
    }

    TEST_F(BatchRendererTest, PendingPerDrawValuesReachTheDeviceBeforeTheNextDraw)
    {
        BatchRenderer batcher(m_PassContext, m_Queue, true, false, false);
        ASSERT_GE(Apply(batcher), 0);
        // Clears what applying the pass logged, so a property upload found below must come from
        // Add.
        m_Device.ClearLog();
        batcher.GetPerDrawProperties().SetVectorPending(FastPropertyName::FromIndex(0x40000040), Vector4f(1, 0, 0, 0));
        batcher.Add(0, 0);
        // Checked before Flush: Add itself has to consume the pending values, not the later
        // submission.
        EXPECT_TRUE(batcher.GetPerDrawProperties().GetPending().empty());
        bool sent = false;
        for (const std::string& line : m_Device.GetOperations())
            sent = sent || line.rfind("SetShaderPropertiesCopied", 0) == 0;
        EXPECT_TRUE(sent);
        // Applying another pass first submits the run drawn under the previous one; a single
        // draw then goes at once.
        ShaderPass& pass = *m_Unlit->GetShaderImpl()->GetActiveSubShader().GetPass(0);
        batcher.ApplyShaderPassAndDrawSingle(m_PassContext, *Node(3).materials[0].sharedData, m_Unlit, pass, 0, 3, 0);
        // Node 0 was still waiting in its run, so it must come out ahead of node 3, which is drawn
        // without a flush.
        EXPECT_EQ(Expect({0, 3}), Draws());
        // Nothing is left to submit, so the record must not grow.
        batcher.Flush();
        EXPECT_EQ(Expect({0, 3}), Draws());
    }

} // namespace
