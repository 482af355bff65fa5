/*
 * Checks how the per-draw states decide whether a value has to be sent, and which value the
 * built-in block ends up with. The fixture keeps one draw waiting in a batcher; since a state
 * flushes the batcher before it writes, the disappearance of that draw shows that a setter sent
 * something. Tests on the batcher initialise a state, queue a draw, call the setter and then ask
 * SentAndReset, which also queues the draw for the next step. Expected values are read back from
 * the device's built-in block. The choice of SH, probe occlusion and proxy volume is checked with
 * tables of cases, each starting from a freshly initialised state where the case could inherit
 * something.
 */
#include "Runtime/Lighting/PerDrawConstants.h"

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/Lighting/LightProbeProxyVolume.h"
#include "Runtime/Lighting/LightProbes.h"
#include "Runtime/Graphics/BaseRenderer.h"
#include "Runtime/Graphics/BatchRenderer.h"
#include "Runtime/RenderLoop/RenderLoopTestFixture.h"
#include "Runtime/Shaders/ShaderImpl/ShaderImpl.h"
#include "Runtime/Shaders/ShaderImpl/SubShader.h"
#include "Runtime/Shaders/ShaderPassContext.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace renderlooptest;

namespace
{
    // A batcher with one draw pending under an applied pass: a setter that sends a value
    // flushes it first.
    class PerDrawConstantsTest : public RenderLoopTest
    {
      protected:
        // The pass context is filled and the node added before the batcher is built, because the
        // batcher is constructed on both that context and the queue.
        void SetUp() override
        {
            RenderLoopTest::SetUp();
            m_PassContext.CopyFrom(GetDefaultPassContext());
            AddNode(Vector3f(0, 0, -3), {NewMaterial(m_Unlit)});
            m_Batcher = new BatchRenderer(m_PassContext, m_Queue, true, false, false);
        }
        // The batcher goes first: it was built on the queue of the base fixture, which the base
        // TearDown takes down.
        void TearDown() override
        {
            delete m_Batcher;
            RenderLoopTest::TearDown();
        }
        // Draws can only be added under an applied pass, so the node's first material and pass 0
        // are applied before node 0 is added. The closing assertion guards the method's premise:
        // without a pending draw, a later "sent" result would mean nothing.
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
            // Must be read before AddPendingDraw, which makes the answer true again. The per-draw
            // sheet is cleared as well, so a value recorded by one step is not carried into the
            // next; tests that inspect the sheet have to do so before calling this method.
            const bool sent = !m_Batcher->HasPendingDraws();
            m_Batcher->GetPerDrawProperties().Clear(true);
            AddPendingDraw();
            return sent;
        }
        // The block the states are initialised with and the one the expectations read, so a value
        // seen here was really written by the setter.
        BuiltinShaderParamValues& Builtins() { return m_Device.GetBuiltinParamValues(); }

        // Shared by the batcher and the SH cache, and it lives as long as the fixture: the SH pass
        // bit left by one case stays until something clears it.
        ShaderPassContext m_PassContext;
        BatchRenderer* m_Batcher = nullptr;
    };

    TEST_F(PerDrawConstantsTest, LODFadeSendsOnlyTheChangesItsModeCanShow)
    {
        struct Step
        {
            uint16_t fade;
            uint8_t mode;
            bool sent;
        };
        // The order matters, as each row is compared with the state the earlier rows left. In mode
        // 1, 0x8000 and 0x800F share the upper twelve bits 0x800, while 0x8010 has 0x801. In mode
        // 2, 0x8010 and 0x8FFF share the top digit 8, and 0x9000 changes it to 9.
        const Step steps[] = {
            {0x8000, 1, true},  {0x800F, 1, false}, // mode 1 ignores the low four bits
            {0x8010, 1, true},  {0x8010, 2, true},  // a mode change always counts
            {0x8FFF, 2, false},                     // modes 2 and 3 only see the top four bits
            {0x9000, 2, true},  {0x9000, 3, true},
        };
        LODFadeState state;
        // Init comes before the draw is queued, so that whatever it writes cannot be mistaken for
        // a send by the first step.
        state.Init(*m_Batcher, Builtins());
        AddPendingDraw();
        for (const Step& step : steps)
        {
            state.Set(step.fade, step.mode);
            EXPECT_EQ(step.sent, SentAndReset()) << std::hex << step.fade << " mode " << int(step.mode);
        }
        // The cross-fade variant sends negated values.
        const Vector4f value = Builtins().GetVectorParam(BuiltinShaderVectorParam(64));
        // The last step was fade 0x9000 in mode 3: 36864 / 65535 is about 0.5625, negated. Both
        // components agree because the low twelve bits of this fade are zero, so quantizing to the
        // top four bits loses nothing. Index 64 is 0x40, the low part of kPerDrawLODFade.
        EXPECT_FLOAT_EQ(-float(0x9000) / 65535.0f, value.x);
        EXPECT_FLOAT_EQ(-float(0x9000) / 65535.0f, value.y);
    }

    TEST_F(PerDrawConstantsTest, LightmapScaleOffsetsComeFromLightmappedNodesOutsideStaticBatches)
    {
        LightmapSTState state;
        state.Init(*m_Batcher, Builtins());
        AddPendingDraw();
        RenderNode& node = Node(0);
        // Four different numbers, so that a swapped scale or offset component would show up in the
        // checks below.
        node.rendererData.lightmapST = Vector4f(0.5f, 0.25f, 0.1f, 0.2f);
        // Not lightmapped: the defaults are already there.
        state.Set(node);
        EXPECT_FALSE(SentAndReset());
        // Lightmapped but statically batched: still the defaults.
        node.rendererData.lightmapIndex = 0;
        // A nonzero subMeshCount is what marks the node as statically batched here; setting it
        // back to 0 further down makes the node's own scale-offset count.
        node.rendererData.subMeshCount = 2;
        state.Set(node);
        EXPECT_FALSE(SentAndReset());
        // Index 66 is 0x42, the low part of kPerDrawLightmapST. The node's x is 0.5, so reading 1
        // shows that its own value has not leaked into the block.
        const Vector4f defaults = Builtins().GetVectorParam(BuiltinShaderVectorParam(66));
        EXPECT_EQ(1.0f, defaults.x);
        node.rendererData.subMeshCount = 0;
        state.Set(node);
        EXPECT_TRUE(SentAndReset());
        EXPECT_FLOAT_EQ(0.25f, Builtins().GetVectorParam(BuiltinShaderVectorParam(66)).y);
        state.Set(node);
        EXPECT_FALSE(SentAndReset());
        // Takes no batcher, so it is checked by its result alone. The scale lands on the diagonal
        // and the offset in the last column: x = 0.5 at (0, 0) and w = 0.2 at (1, 3).
        SetLightmapMatrix(Builtins(), node);
        EXPECT_FLOAT_EQ(0.5f, Builtins().GetMatrixParam(kShaderMatLightmapMatrix).Get(0, 0));
        EXPECT_FLOAT_EQ(0.2f, Builtins().GetMatrixParam(kShaderMatLightmapMatrix).Get(1, 3));
    }

    TEST_F(PerDrawConstantsTest, ProbeOcclusionIgnoresChangesBelowTheThreshold)
    {
        ProbeOcclusionState state;
        state.Init(*m_Batcher, Builtins());
        AddPendingDraw();
        // Measured from zero, a w of 0.000001 gives a squared difference of 1e-12, below the 1e-10
        // limit. The next value, with z = 0.5, gives about 0.25 and is sent.
        state.Set(Vector4f(0, 0, 0, 0.000001f));
        EXPECT_FALSE(SentAndReset());
        state.Set(Vector4f(0, 0, 0.5f, 0));
        EXPECT_TRUE(SentAndReset());
    }

    // The occlusion an object's shaders get: none below ambient mode 2 or when disabled, a
    // custom-provided renderer's own when its sheet holds one, else the baked probes' value
    // where the object stands (custom-provided renderers too).
    TEST_F(PerDrawConstantsTest, ProbeOcclusionFollowsTheModeAndTheCustomSheet)
    {
        // Four probes at the corners of a tetrahedron, joined by a single cell whose corner k is
        // probe k. This is the smallest set that can be interpolated.
        dynamic_array<Vector3f> positions(kMemTempAlloc);
        positions.push_back(Vector3f(0, 0, 0));
        positions.push_back(Vector3f(1, 0, 0));
        positions.push_back(Vector3f(0, 1, 0));
        positions.push_back(Vector3f(0, 0, 1));
        dynamic_array<SphericalHarmonicsL2> coefficients(4, SphericalHarmonicsL2(), kMemTempAlloc);
        dynamic_array<Tetrahedron> cells(kMemTempAlloc);
        Tetrahedron cell;
        for (int k = 0; k < 4; ++k)
            cell.indices[k] = k;
        cells.push_back(cell);
        RegisterLightProbesClass();
        LightProbes* lightProbes = Object::Produce<LightProbes>();
        lightProbes->Reset();
        ASSERT_TRUE(lightProbes->SetData(positions, positions, coefficients, cells));
        // The same record for each probe, so the blend gives 0.25 whatever the weights, provided
        // they add up to 1. Channel 0 is the x component; the other channels stay at 1, which the
        // y check relies on.
        dynamic_array<LightProbeOcclusion> occlusion(4, LightProbeOcclusion(), kMemTempAlloc);
        for (LightProbeOcclusion& record : occlusion)
        {
            record.probeOcclusionLightIndex[0] = 0;
            record.occlusion[0] = 0.25f;
            record.occlusionMaskChannel[0] = 0;
        }
        ASSERT_TRUE(lightProbes->SetOcclusion(occlusion));
        ProbeContext context;
        context.lightProbes = lightProbes;
        ShaderPropertySheet custom(kMemShader);
        // 0.5 differs from both the baked 0.25 and the unoccluded 1, so the result tells which
        // source was used.
        custom.SetVector(FastPropertyName::FromIndex(kPerDrawProbesOcclusion), Vector4f(0.5f, 1, 1, 1));
        ShaderPropertySheet emptySheet(kMemShader);

        RenderNode& node = Node(0);
        // With valid coordinates the node is blended from its prepared cell and weights: 4 x 0.25
        // x 0.25 = 0.25. The starting cell of -1 passed below is therefore not needed for a walk.
        node.lightProbeCoordinates.valid = true;
        node.lightProbeCoordinates.tetrahedronIndex = 0;
        for (float& w : node.lightProbeCoordinates.weights)
            w = 0.25f;
        struct Case
        {
            const char* name;
            bool enabled;
            int ambientMode;
            const ShaderPropertySheet* sheet;
            // The "disabled" row uses the probe mode, so that just the flag can be the reason for
            // 1; the "scene ambient" row is enabled, so that just the mode can be.
            float expected;
        } cases[] = {
            {"disabled", false, kNodeLightingProbes, nullptr, 1.0f},
            {"scene ambient", true, kNodeLightingNone, nullptr, 1.0f},
            {"probes", true, kNodeLightingProbes, nullptr, 0.25f},
            {"custom with its own", true, kNodeLightingExplicit, &custom, 0.5f},
            {"custom without one", true, kNodeLightingExplicit, &emptySheet, 0.25f},
            {"custom without a sheet", true, kNodeLightingExplicit, nullptr, 0.25f},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            ProbeOcclusionState state;
            state.Init(*m_Batcher, Builtins());
            // Another value first, so that every case sends its own.
            state.Set(Vector4f(-1, -1, -1, -1));
            int32_t probeCell = -1;
            SetupObjectProbeOcclusion(state, context, c.enabled, c.ambientMode, node, c.sheet, probeCell);
            // The mask strips the class bits from the built-in id, leaving the index in the vector
            // block: 0x4000002F becomes 0x2F, or 47.
            const Vector4f got =
                Builtins().GetVectorParam(BuiltinShaderVectorParam(kPerDrawProbesOcclusion & 0x3FFFFFFF));
            EXPECT_FLOAT_EQ(c.expected, got.x);
            EXPECT_FLOAT_EQ(1.0f, got.y);
        }
        Object::DestroyAndFree(lightProbes);
    }

    TEST_F(PerDrawConstantsTest, IdenticalSHIsWrittenOnceAndTheDefaultClearsThePassBit)
    {
        ShConstantsCache cache;
        InitShConstantsCache(cache, *m_Batcher, Builtins(), m_PassContext);
        EXPECT_TRUE(cache.HoldsDefault());
        EXPECT_EQ(0u, m_PassContext.word & kPassContextUseSHBit);
        Vector4f sh[7];
        // The x component varies with the index, so the last vector carries 0.6, and reading slot
        // 6 proves that the whole run of seven was written.
        for (int i = 0; i < 7; ++i)
            sh[i] = Vector4f(0.1f * float(i), 0.2f, 0.3f, 0.4f);
        EXPECT_TRUE(cache.Set(sh, true));
        EXPECT_NE(0u, m_PassContext.word & kPassContextUseSHBit);
        EXPECT_FALSE(cache.Set(sh, true));
        EXPECT_FLOAT_EQ(0.6f, Builtins().GetVectorParam(BuiltinShaderVectorParam(kShaderVecSHAr + 6)).x);
        // Zero vectors together with a false `useSh` form the default block, so the cache reports
        // the default again and a repeat writes nothing.
        const Vector4f zero[7] = {};
        EXPECT_TRUE(cache.Set(zero, false));
        EXPECT_TRUE(cache.HoldsDefault());
        EXPECT_EQ(0u, m_PassContext.word & kPassContextUseSHBit);
        EXPECT_FALSE(cache.Set(zero, false));
    }

    // No batcher is involved: the sign goes straight into the block. The second call shows that an
    // unmirrored transform restores 1 instead of leaving the earlier -1.
    TEST(PerDrawTransformSignTest, MirroredTransformsFlipTheSign)
    {
        BuiltinShaderParamValues builtins;
        SetWorldTransformSign(builtins, true);
        EXPECT_EQ(-1.0f, builtins.GetVectorParam(kShaderVecWorldTransformParams).w);
        SetWorldTransformSign(builtins, false);
        EXPECT_EQ(1.0f, builtins.GetVectorParam(kShaderVecWorldTransformParams).w);
    }

    // The base tells the source and the hundredths tell the vector: ShVector(4, 5.0f) has x =
    // 5.04. A vector from the wrong source or in the wrong slot fails the comparison.
    Vector4f ShVector(int i, float base)
    {
        return Vector4f(base + 0.01f * float(i), 0.2f, 0.3f, 0.4f);
    }

    // Which SH an object gets: by its ambient mode, with a node lit by its proxy volume taking
    // the zero block with the bit set and a node of probe usage 2 without a volume falling back
    // to its ambient mode.
    TEST_F(PerDrawConstantsTest, ObjectShFollowsTheAmbientModeAndTheProxyVolume)
    {
        ProbeContext probes;
        for (int i = 0; i < 7; ++i)
            probes.ambientConstants[i] = ShVector(i, 1.0f);
        ShaderPropertySheet custom(kMemShader);
        // Just vectors 0 and 4 are put in the sheet, so the other five must come out as zero and
        // not as the ambient values.
        custom.SetVector(FastPropertyName::FromIndex(kPerDrawSHAr + 0), ShVector(0, 5.0f));
        custom.SetVector(FastPropertyName::FromIndex(kPerDrawSHAr + 4), ShVector(4, 5.0f));
        dynamic_array<LightProbeProxyVolumeRenderData> volumes(kMemTempAlloc);
        volumes.resize_initialized(2);
        volumes[0].highQuality = 0; // the volume's texture carries the whole SH
        volumes[1].highQuality = 1; // the constants keep the probes' SH

        enum class Expect
        {
            kZero,
            kAmbient,
            kCustom,
        };
        struct Case
        {
            const char* name;
            int ambientMode;
            int probeUsage;
            // 0xFFFF stands for no volume; the other values index `volumes`.
            uint16_t volumeIndex;
            bool withSheet;
            Expect expect;
            bool bit;
        } cases[] = {
            {"lightmapped", kNodeLightingLightmapped, 0, 0xFFFF, false, Expect::kZero, false},
            {"scene ambient", kNodeLightingNone, 0, 0xFFFF, false, Expect::kAmbient, true},
            {"custom provided", kNodeLightingExplicit, 4, 0xFFFF, true, Expect::kCustom, true},
            {"custom without a sheet", kNodeLightingExplicit, 4, 0xFFFF, false, Expect::kZero, true},
            {"lit by its volume", kNodeLightingNone, kLightProbeUsageProxyVolume, 0, false, Expect::kZero, true},
            {"volume keeps the SH", kNodeLightingNone, kLightProbeUsageProxyVolume, 1, false, Expect::kAmbient, true},
            {"usage 2 without a volume", kNodeLightingNone, kLightProbeUsageProxyVolume, 0xFFFF, false,
             Expect::kAmbient, true},
        };
        RenderNode& node = Node(0);
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            ShConstantsCache cache;
            // Run for each case because the pass context is shared: it clears the bit the previous
            // case may have set, and puts the zero vectors back.
            InitShConstantsCache(cache, *m_Batcher, Builtins(), m_PassContext);
            // Replaces the probe usage bits alone and keeps the node's other flags.
            node.rendererData.flags =
                (node.rendererData.flags & ~kLightProbeUsageMask) | (uint32_t(c.probeUsage) << kLightProbeUsageShift);
            node.lightProbeProxyVolumeIndex = c.volumeIndex;
            int32_t cell = -1;
            SetupObjectSh(cache, probes, &volumes, c.ambientMode, node, c.withSheet ? &custom : nullptr, cell);
            EXPECT_EQ(c.bit, (m_PassContext.word & kPassContextUseSHBit) != 0);
            // Zero vectors with the bit set are not the default. A node lit by its volume has the
            // same seven vectors as the fresh cache, yet the bit must still change, so comparing
            // vectors alone would not be enough.
            EXPECT_EQ(c.expect == Expect::kZero && !c.bit, cache.HoldsDefault());
            for (int i = 0; i < 7; ++i)
            {
                Vector4f expected(0, 0, 0, 0);
                if (c.expect == Expect::kAmbient)
                    expected = probes.ambientConstants[i];
                else if (c.expect == Expect::kCustom && (i == 0 || i == 4))
                    expected = ShVector(i, 5.0f);
                const Vector4f got = Builtins().GetVectorParam(BuiltinShaderVectorParam(kShaderVecSHAr + i));
                EXPECT_FLOAT_EQ(expected.x, got.x) << "vector " << i;
                EXPECT_FLOAT_EQ(expected.w, got.w) << "vector " << i;
            }
        }
    }

    // Two objects with the same SH write it once; the write goes to the per-draw sheet under
    // the built-in ids.
    TEST_F(PerDrawConstantsTest, ObjectsWithTheSameShWriteItOnce)
    {
        ProbeContext probes;
        for (int i = 0; i < 7; ++i)
            probes.ambientConstants[i] = ShVector(i, 2.0f);
        ShConstantsCache cache;
        InitShConstantsCache(cache, *m_Batcher, Builtins(), m_PassContext);
        AddPendingDraw();
        int32_t cell = -1;
        EXPECT_TRUE(SetupObjectSh(cache, probes, nullptr, kNodeLightingNone, Node(0), nullptr, cell));
        // The sheet is looked at before SentAndReset clears it. Finding the last id, kPerDrawSHAr
        // + 6, shows that the run reached its end; a result of 0 or more means the property was
        // found.
        const DynamicPropertySheet& sheet = m_Batcher->GetPerDrawProperties();
        EXPECT_GE(sheet.FindPendingProperty(FastPropertyName::FromIndex(kPerDrawSHAr + 6), kShaderPropVector), 0);
        EXPECT_TRUE(SentAndReset());
        EXPECT_FALSE(SetupObjectSh(cache, probes, nullptr, kNodeLightingNone, Node(0), nullptr, cell));
        EXPECT_FALSE(SentAndReset());
    }

    TEST(ProxyVolumeRecordTest, MinusOneAndIndicesPastTheTableGiveTheDefaultRecord)
    {
        dynamic_array<LightProbeProxyVolumeRenderData> records(kMemTempAlloc);
        records.resize_initialized(1);
        // Both fields differ from the default record, which has a texel size of 1 and the flag
        // set, so each tells the two records apart.
        records[0].texelSize = 0.25f;
        records[0].highQuality = 0;
        const struct
        {
            int index;
            // Index 1 is the boundary case: the table has one record, so it is the first index
            // past the end.
            bool isDefault;
        } cases[] = {{-1, true}, {0, false}, {1, true}, {7, true}};
        for (const auto& c : cases)
        {
            LightProbeProxyVolumeRenderData out;
            GetProxyVolumeRecord(&records, c.index, out);
            EXPECT_EQ(c.isDefault ? 1.0f : 0.25f, out.texelSize) << c.index;
            EXPECT_EQ(c.isDefault ? 1 : 0, out.highQuality) << c.index;
            if (c.isDefault)
            {
                EXPECT_EQ(1, out.isLocal);
                EXPECT_TRUE(std::isinf(out.samplingExtents.x));
                EXPECT_EQ(out.combinedTexture, out.realtimeTexture);
            }
        }
    }

    // A node of probe usage 2 gets its volume's box, parameters, matrix and texture; a node
    // without a volume the default ones; nothing is sent again while neither changes.
    TEST_F(PerDrawConstantsTest, ProxyVolumeConstantsFollowTheNodesVolume)
    {
        dynamic_array<LightProbeProxyVolumeRenderData> records(kMemTempAlloc);
        records.resize_initialized(1);
        LightProbeProxyVolumeRenderData& volume = records[0];
        // Minimum is centre minus extents: (1 - 2, 2 - 4, 3 - 0.5) = (-1, -2, 2.5). Inverse size
        // is 1 / (2 x extents): (1/4, 1/8, 1/1) = (0.25, 0.125, 1).
        volume.samplingCenter = Vector3f(1, 2, 3);
        volume.samplingExtents = Vector3f(2, 4, 0.5f);
        volume.texelSize = 0.125f;
        volume.isLocal = 0;
        // Distinct ids, so that the checks can tell which of the two textures was bound.
        volume.combinedTexture = TextureID(41);
        volume.realtimeTexture = TextureID(42);
        volume.worldToVolume.SetTranslate(Vector3f(-1, -2, -3));
        ProxyVolumeState state;
        state.InitDefault(*m_Batcher, Builtins(), true);
        // The x component is 0 although volumes are enabled, since no volume is selected; it
        // becomes 1 once the node's volume is set. The z component is the texel size, 1 in the
        // default record.
        EXPECT_EQ(Vector4f(0, 1, 1, 0),
                  Builtins().GetVectorParam(BuiltinShaderVectorParam(kShaderVecProbeVolumeMin + 2)));
        AddPendingDraw();

        RenderNode& node = Node(0);
        node.rendererData.flags = (node.rendererData.flags & ~kLightProbeUsageMask) |
                                  (uint32_t(kLightProbeUsageProxyVolume) << kLightProbeUsageShift);
        node.lightProbeProxyVolumeIndex = 0;
        state.Set(&records, GetNodeProxyVolumeIndex(node), kNodeLightingProbes);
        EXPECT_TRUE(SentAndReset());
        EXPECT_EQ(Vector4f(-1, -2, 2.5f, 0),
                  Builtins().GetVectorParam(BuiltinShaderVectorParam(kShaderVecProbeVolumeMin)));
        EXPECT_EQ(Vector4f(0.25f, 0.125f, 1.0f, 0),
                  Builtins().GetVectorParam(BuiltinShaderVectorParam(kShaderVecProbeVolumeMin + 1)));
        EXPECT_EQ(Vector4f(1, 1, 0.125f, 0),
                  Builtins().GetVectorParam(BuiltinShaderVectorParam(kShaderVecProbeVolumeMin + 2)));
        // Row 1, column 3 holds the y translation, -2 from SetTranslate above.
        EXPECT_EQ(-2.0f, Builtins().GetMatrixParam(kShaderMatProbeVolumeWorldToObject).Get(1, 3));
        EXPECT_EQ(TextureID(41), Builtins().GetTexParam(kShaderTexProbeVolumeSH).textureID);
        state.Set(&records, GetNodeProxyVolumeIndex(node), kNodeLightingProbes);
        EXPECT_FALSE(SentAndReset());
        // Lightmapped and probe-lit objects sample the realtime texture.
        state.Set(&records, GetNodeProxyVolumeIndex(node), kNodeLightingLightmapAndProbes);
        EXPECT_TRUE(SentAndReset());
        EXPECT_EQ(TextureID(42), Builtins().GetTexParam(kShaderTexProbeVolumeSH).textureID);
        // Another usage: the node's volume index no longer counts.
        node.rendererData.flags &= ~kLightProbeUsageMask;
        // The node still stores volume index 0, but with its usage cleared GetNodeProxyVolumeIndex
        // returns -1, and that change of index causes the send.
        state.Set(&records, GetNodeProxyVolumeIndex(node), kNodeLightingProbes);
        EXPECT_TRUE(SentAndReset());
        EXPECT_EQ(Vector4f(0, 1, 1, 0),
                  Builtins().GetVectorParam(BuiltinShaderVectorParam(kShaderVecProbeVolumeMin + 2)));
        // The default extents are infinite, so the plain formula would give an inverse size of 0;
        // the constants are expected to be ones instead.
        EXPECT_EQ(Vector4f(1, 1, 1, 0),
                  Builtins().GetVectorParam(BuiltinShaderVectorParam(kShaderVecProbeVolumeMin + 1)));
    }

} // namespace
