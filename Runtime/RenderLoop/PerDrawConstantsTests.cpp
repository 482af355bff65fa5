/*
 * Checks that the per-draw state objects send a value just when it has changed in a way that
 * counts, and that the right numbers reach the built-in block. The fixture keeps one draw pending
 * in a real batcher; a setter that sends flushes it, so an empty batcher means the value was sent.
 * The LOD fade, lightmap and probe tests follow a setter with SentAndReset, which reads that sign
 * and queues a new draw; the SH test uses the result of Set instead.
 */
#include "Runtime/RenderLoop/PerDrawConstants.h"

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/RenderLoop/BatchRenderer.h"
#include "Runtime/RenderLoop/RenderLoopTestFixture.h"
#include "Runtime/Shaders/ShaderImpl/ShaderImpl.h"
#include "Runtime/Shaders/ShaderImpl/SubShader.h"
#include "Runtime/Shaders/ShaderPassContext.h"

#include <gtest/gtest.h>

using namespace renderlooptest;

namespace
{
    // A batcher with one draw pending under an applied pass: a setter that sends a value
    // flushes it first.
    class PerDrawConstantsTest : public RenderLoopTest
    {
      protected:
        void SetUp() override
        {
            RenderLoopTest::SetUp();
            m_PassContext.CopyFrom(GetDefaultPassContext());
            AddNode(Vector3f(0, 0, -3), {NewMaterial(m_Unlit)});
            m_Batcher = new BatchRenderer(m_PassContext, m_Queue, true, false, false);
        }
        void TearDown() override
        {
            // The batcher was built on the base fixture's queue, so it goes before the base class
            // tears down.
            delete m_Batcher;
            RenderLoopTest::TearDown();
        }
        // Needs the node that SetUp added. A fatal gtest assertion leaves just the function it
        // stands in, so a failure here does not by itself stop the calling test.
        void AddPendingDraw()
        {
            ShaderPass& pass = *m_Unlit->GetShaderImpl()->GetActiveSubShader().GetPass(0);
            m_Batcher->ApplyShaderPass(m_PassContext, *Node(0).materials[0].sharedData, m_Unlit, pass, 0, 0, false);
            m_Batcher->Add(0, 0);
            ASSERT_TRUE(m_Batcher->HasPendingDraws());
        }
        // Whether the last setter call sent its value (it flushed the pending draw).
        bool SentAndReset()
        {
            // Has to be read before the new draw is queued below, which would hide the flush.
            const bool sent = !m_Batcher->HasPendingDraws();
            m_Batcher->GetPerDrawProperties().Clear(true);
            AddPendingDraw();
            return sent;
        }
        BuiltinShaderParamValues& Builtins() { return m_Device.GetBuiltinParamValues(); }

        ShaderPassContext m_PassContext;
        BatchRenderer* m_Batcher = nullptr;
    };
} // namespace

TEST_F(PerDrawConstantsTest, LODFadeSendsOnlyTheChangesItsModeCanShow)
{
    struct Step
    {
        uint16_t fade;
        uint8_t mode;
        bool sent;
    };
    // The steps run in order on one state, so each is judged against the value last sent: 0x8FFF
    // after 0x8010 keeps the top digit 8 and is skipped, 0x9000 changes it to 9 and is sent.
    const Step steps[] = {
        {0x8000, 1, true},  {0x800F, 1, false}, // mode 1 ignores the low four bits
        {0x8010, 1, true},  {0x8010, 2, true},  // a mode change always counts
        {0x8FFF, 2, false},                     // modes 2 and 3 only see the top four bits
        {0x9000, 2, true},  {0x9000, 3, true},
    };
    LODFadeState state;
    state.Init(*m_Batcher, Builtins());
    // Queued after Init, so nothing Init does can be taken for the first step's flush.
    AddPendingDraw();
    for (const Step& step : steps)
    {
        state.Set(step.fade, step.mode);
        EXPECT_EQ(step.sent, SentAndReset()) << std::hex << step.fade << " mode " << int(step.mode);
    }
    // The cross-fade variant sends negated values.
    const Vector4f value = Builtins().GetVectorParam(BuiltinShaderVectorParam(64));
    // Mode 3 was sent last, so both parts are negative: 0x9000 is 36864, and 36864 / 65535 is
    // about 0.5625. The quantized part is the same number, as 0x9000 has no bits set below the top
    // four.
    EXPECT_FLOAT_EQ(-float(0x9000) / 65535.0f, value.x);
    EXPECT_FLOAT_EQ(-float(0x9000) / 65535.0f, value.y);
}

TEST_F(PerDrawConstantsTest, LightmapScaleOffsetsComeFromLightmappedNodesOutsideStaticBatches)
{
    LightmapSTState state;
    state.Init(*m_Batcher, Builtins());
    AddPendingDraw();
    RenderNode& node = Node(0);
    node.rendererData.lightmapST = Vector4f(0.5f, 0.25f, 0.1f, 0.2f);
    // Not lightmapped: the defaults are already there.
    state.Set(node);
    EXPECT_FALSE(SentAndReset());
    // Lightmapped but statically batched: still the defaults.
    node.rendererData.lightmapIndex = 0;
    // A sub-mesh count other than zero marks the node as statically batched; setting it back to 0
    // below lets its own offsets through.
    node.rendererData.subMeshCount = 2;
    state.Set(node);
    EXPECT_FALSE(SentAndReset());
    const Vector4f defaults = Builtins().GetVectorParam(BuiltinShaderVectorParam(66));
    EXPECT_EQ(1.0f, defaults.x);
    node.rendererData.subMeshCount = 0;
    state.Set(node);
    EXPECT_TRUE(SentAndReset());
    EXPECT_FLOAT_EQ(0.25f, Builtins().GetVectorParam(BuiltinShaderVectorParam(66)).y);
    state.Set(node);
    EXPECT_FALSE(SentAndReset());
    SetLightmapMatrix(Builtins(), node);
    // The scale sits on the diagonal and the offset in the last column: x scale 0.5 at (0, 0), y
    // offset 0.2 at (1, 3).
    EXPECT_FLOAT_EQ(0.5f, Builtins().GetMatrixParam(kShaderMatLightmapMatrix).Get(0, 0));
    EXPECT_FLOAT_EQ(0.2f, Builtins().GetMatrixParam(kShaderMatLightmapMatrix).Get(1, 3));
}

TEST_F(PerDrawConstantsTest, ProbeOcclusionIgnoresChangesBelowTheThreshold)
{
    ProbeOcclusionState state;
    state.Init(*m_Batcher, Builtins());
    AddPendingDraw();
    // A difference of 0.000001 squares to 1e-12, under the 1e-10 limit; the 0.5 below squares to
    // 0.25 and is sent.
    state.Set(Vector4f(0, 0, 0, 0.000001f));
    EXPECT_FALSE(SentAndReset());
    state.Set(Vector4f(0, 0, 0.5f, 0));
    EXPECT_TRUE(SentAndReset());
}

TEST_F(PerDrawConstantsTest, IdenticalSHIsWrittenOnceAndTheDefaultClearsThePassBit)
{
    ShConstantsCache cache;
    cache.Init(*m_Batcher, Builtins(), m_PassContext);
    EXPECT_TRUE(cache.HoldsDefault());
    EXPECT_EQ(0u, m_PassContext.word & kPassContextUseSHBit);
    Vector4f sh[7];
    for (int i = 0; i < 7; ++i)
        sh[i] = Vector4f(0.1f * float(i), 0.2f, 0.3f, 0.4f);
    EXPECT_TRUE(cache.Set(sh, true));
    EXPECT_NE(0u, m_PassContext.word & kPassContextUseSHBit);
    EXPECT_FALSE(cache.Set(sh, true));
    EXPECT_FLOAT_EQ(0.6f, Builtins().GetVectorParam(BuiltinShaderVectorParam(kShaderVecSHAr + 6)).x);
    const Vector4f zero[7] = {};
    EXPECT_TRUE(cache.Set(zero, false));
    EXPECT_TRUE(cache.HoldsDefault());
    EXPECT_EQ(0u, m_PassContext.word & kPassContextUseSHBit);
    EXPECT_FALSE(cache.Set(zero, false));
}

TEST(PerDrawTransformSignTest, MirroredTransformsFlipTheSign)
{
    BuiltinShaderParamValues builtins;
    SetWorldTransformSign(builtins, true);
    EXPECT_EQ(-1.0f, builtins.GetVectorParam(kShaderVecWorldTransformParams).w);
    SetWorldTransformSign(builtins, false);
    EXPECT_EQ(1.0f, builtins.GetVectorParam(kShaderVecWorldTransformParams).w);
}
