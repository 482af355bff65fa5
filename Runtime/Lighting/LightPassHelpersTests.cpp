/*
 * Tests the helpers that prepare a lit pass: a light's occlusion selector and shadow mask
 * keywords, the shadow mask texture bound for a renderer, the sub-shader picked under a
 * replacement shader, and the skipping of soft vegetation passes. The light tests walk tables of
 * cases; each row gets a fresh pass context and parameter store, calls one helper and reads the
 * keywords and parameters back. The shader tests load content shaders through a fixture and
 * compare indices or flags. Light and lightmap records are reference counted and are released by
 * the tests, and global state such as the quality settings manager is put back at the end.
 */
#include "Runtime/Lighting/LightPassHelpers.h"

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/BuiltinShaderParamsNames.h"
#include "Runtime/Graphics/GeneratedTextures.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Graphics/TextureTestFixture.h"
#include "Runtime/Lighting/LightmapSharedData.h"
#include "Runtime/Lighting/SharedLightData.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderAssetTestSupport.h"
#include "Runtime/Shaders/ShaderImpl/ShaderImpl.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPass.h"
#include "Runtime/Shaders/ShaderImpl/SubShader.h"
#include "Runtime/Shaders/ShaderImpl/ShaderTags.h"
#include "Runtime/Shaders/ShaderPassContext.h"

#include <gtest/gtest.h>

void RegisterClass_QualitySettings();

namespace
{
    // Owns one reference to a light record and gives it up at the end of the scope, so a test that
    // leaves early through a failed ASSERT still releases it.
    struct LightRecord
    {
        SharedLightData* light = SharedLightData::Create(kMemTempAlloc);
        ~LightRecord() { light->Release(); }
    };

    TEST(LightPassHelpers, OcclusionMaskSelectorAndShadowMaskKeywordsByBake)
    {
        // The selector's slot is looked up by name, so the test does not depend on the registry's
        // numbering. ASSERT stops the test when the name is missing, because the index is used for
        // reading further down.
        int selectorIndex = -1;
        ASSERT_TRUE(BuiltinParamNameRegistry::FindVector("kolvi_OcclusionMaskSelector", selectorIndex));
        struct Case
        {
            int channel;
            bool baked;
            int bakeType, mixedMode;
            bool shadowMixing;
            Vector4f selector;
            bool shadowmask, mixing;
        };
        // A baked light in channel n gives a selector with a one in component n, so channel 2
        // gives (0, 0, 1, 0). Channel -1 of an unbaked light falls back to the first component.
        // The shadow mask keyword appears only in the rows with a baked, mixed light in mode 2.
        // There the mixing keyword follows shadowMixing, while the fully baked and mode 1 rows
        // have it on although shadowMixing is false.
        const Case cases[] = {
            {2, true, kLightBakeMixed, 2, true, Vector4f(0, 0, 1, 0), true, true},
            {2, true, kLightBakeMixed, 2, false, Vector4f(0, 0, 1, 0), true, false},
            {-1, false, kLightBakeMixed, 2, true, Vector4f(1, 0, 0, 0), false, false}, // realtime
            {0, true, kLightBakeBaked, 0, false, Vector4f(1, 0, 0, 0), false, true},   // fully baked
            {3, true, kLightBakeMixed, 1, false, Vector4f(0, 0, 0, 1), false, true},   // subtractive
            {1, true, kLightBakeMixed, 0, true, Vector4f(0, 1, 0, 0), false, false},   // indirect only
        };
        for (const Case& c : cases)
        {
            LightRecord record;
            SharedLightData& light = *record.light;
            light.m_Type = kLightPoint;
            light.m_BakingOutput.occlusionMaskChannel = c.channel;
            light.m_BakingOutput.isBaked = c.baked;
            light.m_BakingOutput.lightmapBakeMode.lightmapBakeType = c.bakeType;
            light.m_BakingOutput.lightmapBakeMode.mixedLightingMode = c.mixedMode;
            // Both are new for each row; a keyword left enabled by an earlier row would otherwise
            // hide a missing one here.
            ShaderPassContext context;
            BuiltinShaderParamValues builtins;
            SetupLightOcclusionMask(c.shadowMixing, light, context, builtins);
            EXPECT_EQ(c.selector, builtins.GetVectorParam(BuiltinShaderVectorParam(selectorIndex))) << c.channel;
            EXPECT_EQ(c.shadowmask, context.keywords.IsEnabled(kKeywordShadowsShadowmask)) << c.channel;
            EXPECT_EQ(c.mixing, context.keywords.IsEnabled(kKeywordLightmapShadowMixing)) << c.channel;
            // Holds in every row, including those whose selector is the fallback (1, 0, 0, 0): the
            // helper has to write the parameter each time and not leave an earlier light's value
            // in place.
            EXPECT_TRUE(builtins.IsDirty());
        }
    }

    // The renderer's shadow mask when it is lightmapped and the light mixes with it; white (no
    // shadow) otherwise, and for an index past the lightmap list. A renderer without a lightmap
    // keeps the keyword only when it reads its probes' occlusion of a mixing light.
    TEST(LightPassHelpers, ShadowMaskTextureOfTheRenderersLightmap)
    {
        // Two lightmap entries: entry 0 gets no shadow mask and entry 1 gets the ID 77. The ID is
        // only compared, so no texture has to exist behind it.
        LightmapSettingsSharedData* frame = KOLVI_NEW(LightmapSettingsSharedData, kMemDefault)();
        frame->m_StaticIDs.resize_initialized(2);
        frame->m_StaticIDs[1].shadowMask.m_ID = 77;
        LightRecord record;
        SharedLightData& light = *record.light;
        light.m_BakingOutput.isBaked = true;
        light.m_BakingOutput.lightmapBakeMode.lightmapBakeType = kLightBakeMixed;
        light.m_BakingOutput.lightmapBakeMode.mixedLightingMode = 2;
        struct Case
        {
            uint16_t index;
            bool mixed;
            int32_t expected; // 0: not the mask
            bool keyword;
            // Defaulted so that the rows that are not about probe occlusion can leave it out.
            ProbeOcclusionUse probes = ProbeOcclusionUse::kNone;
        };
        // Index 5 lies past the two entries: the keyword stays on, but 77 must not be bound.
        // 0xFFFF stands for a renderer without a lightmap; it loses the keyword for a mixed light
        // unless the probes supply the occlusion, and a light that is not mixed never gets it.
        const Case cases[] = {{1, true, 77, true},
                              {0, true, 0, true},
                              {1, false, 0, false},
                              {0xFFFF, true, 0, false},
                              {5, true, 0, true},
                              {0xFFFF, true, 0, true, ProbeOcclusionUse::kFromProbes},
                              {0xFFFF, false, 0, false, ProbeOcclusionUse::kFromProbes}};
        for (const Case& c : cases)
        {
            // The light is shared by all rows and only its bake type changes. isBaked stays true
            // even for the realtime rows, so the bake type alone has to turn the mask off.
            light.m_BakingOutput.lightmapBakeMode.lightmapBakeType = c.mixed ? kLightBakeMixed : kLightBakeRealtime;
            ShaderPassContext context;
            BuiltinShaderParamValues builtins;
            SetupLightShadowMask(true, light, frame, c.index, context, builtins, c.probes);
            const int32_t bound = builtins.GetTexParam(BuiltinShaderTexParam(14)).textureID.m_ID;
            // This test does not set up the generated textures, so it can only prove that the mask
            // was not bound. That white is bound instead is checked by the fixture test below.
            if (c.expected != 0)
                EXPECT_EQ(c.expected, bound) << c.index;
            else
                EXPECT_NE(77, bound) << c.index;
            EXPECT_EQ(c.keyword, context.keywords.IsEnabled(kKeywordShadowsShadowmask)) << c.index;
        }
        frame->Release();
    }

    // A lightmap entry without a shadow mask holds the black texture (the frame's lightmap
    // data stores it so): it counts as none and the white texture is bound, since binding black
    // would shadow the whole object from every mixed light.
    class ShadowMaskTextureTest : public TextureTest
    {
      protected:
        // Generated textures are global and may already exist. The fixture remembers whether it
        // made them, so that TearDown removes only its own and leaves those of others alone.
        void SetUp() override
        {
            TextureTest::SetUp();
            m_MadeTextures = !AreGeneratedTexturesInitialized();
            if (m_MadeTextures)
                InitializeGeneratedTextures();
        }
        // Undoes SetUp in reverse: the textures go before the base fixture is torn down.
        void TearDown() override
        {
            if (m_MadeTextures)
                CleanupGeneratedTextures();
            TextureTest::TearDown();
        }
        bool m_MadeTextures = false;
    };

    TEST_F(ShadowMaskTextureTest, AnEntryWithoutAMaskHoldsBlackAndBindsWhite)
    {
        ASSERT_NE(nullptr, GetWhiteTexture());
        // Black needs a real ID here. With ID 0, entry 0 would look like an entry that was never
        // filled, and the black case would go untested.
        ASSERT_NE(0u, uint32_t(GetBlackTextureID().m_ID));
        LightmapSettingsSharedData* frame = KOLVI_NEW(LightmapSettingsSharedData, kMemDefault)();
        frame->m_StaticIDs.resize_initialized(2);
        frame->m_StaticIDs[0].shadowMask = GetBlackTextureID();
        frame->m_StaticIDs[1].shadowMask.m_ID = 77;
        struct Case
        {
            // Entry 0 holds black and must come out as white; entry 1 holds 77 and must come out
            // unchanged, which shows that only black is replaced.
            uint16_t index;
            uint32_t expected;
        } const cases[] = {{0, GetWhiteTexture()->GetTextureID().m_ID}, {1, 77u}};
        for (const Case& c : cases)
        {
            ShaderPassContext context;
            BuiltinShaderParamValues builtins;
            // Called directly and without a light, so the result depends on the lightmap entry and
            // not on how a light is baked.
            BindShadowMaskTexture(true, frame, c.index, context, builtins, true);
            EXPECT_EQ(c.expected, uint32_t(builtins.GetTexParam(BuiltinShaderTexParam(14)).textureID.m_ID)) << c.index;
        }
        frame->Release();
    }

    // Adds nothing to the shader asset fixture; it gives the tests below their own suite name.
    class ReplacementShaderTest : public shadertest::ShaderAssetTest
    {
    };

    TEST_F(ReplacementShaderTest, SubShaderByTheObjectsTagValue)
    {
        Shader* opaque = LoadContentShader("UnlitColor");        // RenderType Opaque
        Shader* transparent = LoadContentShader("Halo");         // RenderType Transparent
        Shader* replacement = LoadContentShader("UnlitTexture"); // RenderType Opaque
        Material* material = NewMaterial(transparent);
        // The result is an index into the replacement's sub-shaders, or -1 when none has the
        // object's value for this tag. Opaque meets Opaque and gives 0; Transparent finds no
        // partner and gives -1.
        const int renderType = GetShaderTagID("RenderType");
        EXPECT_EQ(0, GetReplacementSubShaderIndex(opaque, replacement, renderType, nullptr));
        EXPECT_EQ(-1, GetReplacementSubShaderIndex(transparent, replacement, renderType, material));
        // The material's override of the tag wins over its shader's.
        material->SetOverrideTag("RenderType", "Opaque");
        EXPECT_EQ(0, GetReplacementSubShaderIndex(transparent, replacement, renderType, material));
        EXPECT_EQ(0, GetReplacementSubShaderIndex(transparent, replacement, 0, material)) << "no tag name";
        // A tag name was given but finds no match, so the answer is -1. This differs from tag ID 0
        // above, which means that no tag is compared and gives the first sub-shader.
        EXPECT_EQ(-1, GetReplacementSubShaderIndex(opaque, replacement, GetShaderTagID("NoSuchTag"), nullptr));
        EXPECT_EQ(0, GetReplacementSubShaderIndex(opaque, nullptr, renderType, nullptr)) << "no replacement";
    }

    // A pass that asks for soft vegetation is skipped exactly when the current quality level
    // has it off (or there is no level); every other pass runs.
    TEST_F(ReplacementShaderTest, ASoftVegetationPassRunsOnlyWhereTheQualityLevelHasIt)
    {
        // The class has to be registered before an object of it can be produced.
        RegisterClass_QualitySettings();
        // The test swaps in its own quality settings; the earlier manager is kept so that it can
        // be put back at the end.
        Object* previous = GetManagerFromContext(kQualitySettings);
        QualitySettings* quality = Object::Produce<QualitySettings>();
        quality->Reset();
        SetManagerInContext(kQualitySettings, quality);
        Shader* shader = LoadContentShader("UnlitColor");
        Material* material = NewMaterial(shader);
        // A reference into the loaded shader itself, so the flag changes below alter that shader
        // until savedFlags is written back.
        ShaderPass& pass = *shader->GetShaderImpl()->GetActiveSubShader().GetPass(0);
        const uint32_t savedFlags = pass.passFlags;
        struct Case
        {
            bool asks;
            bool qualityHasIt;
            bool runs;
        } const cases[] = {{false, false, true}, {false, true, true}, {true, true, true}, {true, false, false}};
        for (const Case& c : cases)
        {
            // Bit 0 is the request for soft vegetation. Only that bit is set or cleared; the pass
            // keeps its other flags.
            pass.passFlags = c.asks ? (savedFlags | 1u) : (savedFlags & ~1u);
            // Every level gets the same value, so the outcome does not depend on which level is
            // current.
            for (int level = 0; level < quality->GetLevelCount(); ++level)
                quality->GetLevels()[size_t(level)].softVegetation = c.qualityHasIt;
            EXPECT_EQ(c.qualityHasIt, quality->GetSoftVegetation());
            EXPECT_EQ(c.runs, IsPassEnabledForSoftVegetation(0, *material)) << c.asks << c.qualityHasIt;
        }
        // The pass asks again, this time with an empty level list: no level counts as soft
        // vegetation off, so the pass is skipped.
        pass.passFlags = savedFlags | 1u;
        quality->GetLevels().clear();
        EXPECT_FALSE(quality->GetSoftVegetation()) << "no levels";
        EXPECT_FALSE(IsPassEnabledForSoftVegetation(0, *material));
        pass.passFlags = savedFlags;
        // The context must stop pointing at the test's settings before they are destroyed on the
        // next line.
        SetManagerInContext(kQualitySettings, previous);
        Object::DestroyAndFree(quality);
    }
} // namespace
