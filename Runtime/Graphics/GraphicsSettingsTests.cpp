/*
 * Checks how the project-wide rendering settings behave when looked up, reset, stored and read
 * back, and how their class brings the cameras' render manager up and down. The tests on values
 * install a settings object through the fixture and change it directly. Reading takes one of two
 * paths: the current form goes through a byte vector into a second object, or a small struct with
 * a reduced layout supplies a type tree and bytes for a safe read into the installed object. The
 * last test calls the class's own callbacks, with and without a camera service.
 */
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Core/Services/CameraServices.h"
#include "Runtime/Core/Services/ScopedService.h"
#include "Runtime/Lighting/LightingTestFixture.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Persistence/TransferUtility.h"
#include "Runtime/Serialize/TypeTree.h"

#include <string>

namespace
{
    class GraphicsSettingsTest : public LightingTest::Fixture
    {
    };

    // The light flags as a version 10 file stored them.
    struct StoredFlagsV10
    {
        // Both flags are stored as true, the opposite of the object's default, so a read that
        // merely copied them would show up as true in the test.
        bool linear = true;
        bool temperature = true;
        // The struct gives the real class's type name, so its type tree describes a
        // GraphicsSettings object with just these fields.
        static const char* GetTypeString() { return "GraphicsSettings"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            transfer.SetVersion(10);
            transfer.Transfer(linear, "m_LightsUseLinearIntensity");
            transfer.Transfer(temperature, "m_LightsUseColorTemperature");
            transfer.Align();
        }
    };

    // The current version with a single field: the version rule that clears old flags does not
    // apply, and the field left out shows what a read does with a missing value.
    struct StoredFlagsV12
    {
        bool linear = true;
        static const char* GetTypeString() { return "GraphicsSettings"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            transfer.SetVersion(12);
            transfer.Transfer(linear, "m_LightsUseLinearIntensity");
            transfer.Align();
        }
    };

    TEST_F(GraphicsSettingsTest, BuiltinShaderTypesOutsideTheTableGiveDeferredShading)
    {
        GraphicsSettings& settings = InstallSettings();
        BuiltinShaderSettings* deferred = &settings.GetBuiltinShaderSettings(kBuiltinShaderDeferredShading);
        // 8 is the first number past the table (kBuiltinShaderCount) and -1 the first one before
        // it, so both ends of the range check are covered.
        EXPECT_EQ(&settings.GetBuiltinShaderSettings(8), deferred);
        EXPECT_EQ(&settings.GetBuiltinShaderSettings(-1), deferred);
        // Starts at 1 because type 0 is the deferred-shading record itself; every other valid type
        // must have a record of its own.
        for (int type = 1; type < GraphicsSettings::kBuiltinShaderCount; ++type)
            EXPECT_NE(&settings.GetBuiltinShaderSettings(type), deferred) << type;
        EXPECT_EQ(settings.GetBuiltinShaderSettings(kBuiltinShaderLensFlare).m_Mode, 1);
    }

    TEST_F(GraphicsSettingsTest, ResetKeepsShadersAndAlwaysIncludedButEmptiesPreloaded)
    {
        GraphicsSettings& settings = InstallSettings();
        settings.GetBuiltinShaderSettings(kBuiltinShaderLightHalo).m_Mode = 0;
        // The reference is made from a bare instance ID; the test compares that ID alone, so no
        // shader has to be loaded.
        settings.GetBuiltinShaderSettings(kBuiltinShaderLightHalo).m_Shader = PPtr<Shader>(77);
        settings.GetAlwaysIncludedShaders().push_back(PPtr<Shader>(5));
        settings.GetPreloadedShaders().push_back(ShaderVariantCollectionRef{9});
        settings.GetTierSettings(1).renderingPath = 3;
        // Each value changed above differs from its default, so the checks below tell what Reset
        // restores (mode, preloaded list, tier) from what it leaves alone (shader reference,
        // always-included list).
        settings.Reset();
        EXPECT_EQ(settings.GetBuiltinShaderSettings(kBuiltinShaderLightHalo).m_Mode, 1);
        EXPECT_EQ(settings.GetBuiltinShaderSettings(kBuiltinShaderLightHalo).m_Shader.GetInstanceID(), 77);
        EXPECT_EQ(settings.GetAlwaysIncludedShaders().size(), 1u);
        EXPECT_TRUE(settings.GetPreloadedShaders().empty());
        EXPECT_EQ(settings.GetTierSettings(1).renderingPath, 0);
        EXPECT_EQ(settings.GetTransparencySortAxis(), Vector3f(0, 0, 1));
    }

    TEST_F(GraphicsSettingsTest, StoredFormListsTheFieldsInOrderAndRoundTrips)
    {
        GraphicsSettings& settings = InstallSettings();
        TypeTree tree;
        ASSERT_TRUE(BuildObjectTypeTree(&settings, 0, tree));
        // Raising the stored version means changing this number together with the expected field
        // list below.
        EXPECT_EQ(tree.Root().GetNode().m_Version, 12);
        std::vector<std::string> names;
        // Next moves between siblings, so the list holds the object's direct fields and not the
        // ones nested inside them.
        for (TypeTreeIterator c = tree.Root().Children(); !c.IsNull(); c = c.Next())
            names.push_back(c.Name());
        // The stored order is not the declaration order: m_DepthNormals comes before
        // m_MotionVectors here but after it in the class, and the sorting fields come before the
        // tiers. m_RealtimeAreaLights and m_CurrentPlatformDefines are not stored at all.
        const std::vector<std::string> expected = {"m_Deferred",
                                                   "m_DeferredReflections",
                                                   "m_ScreenSpaceShadows",
                                                   "m_LegacyDeferred",
                                                   "m_DepthNormals",
                                                   "m_MotionVectors",
                                                   "m_LightHalo",
                                                   "m_LensFlare",
                                                   "m_AlwaysIncludedShaders",
                                                   "m_PreloadedShaders",
                                                   "m_SpritesDefaultMaterial",
                                                   "m_CustomRenderPipeline",
                                                   "m_TransparencySortMode",
                                                   "m_TransparencySortAxis",
                                                   "m_TierSettings_Tier1",
                                                   "m_TierSettings_Tier2",
                                                   "m_TierSettings_Tier3",
                                                   "m_ShaderDefinesPerShaderCompiler",
                                                   "m_LightsUseLinearIntensity",
                                                   "m_LightsUseColorTemperature",
                                                   "m_LogWhenShaderIsCompiled"};
        EXPECT_EQ(names, expected);
        // Goes down two levels: the first field is m_Deferred, and its own first field must be
        // m_Mode.
        EXPECT_STREQ(tree.Root().Children().Children().Name(), "m_Mode");

        settings.GetTierSettings(2).hdrMode = 2;
        settings.GetTierSettings(2).enableLPPV = true;
        PlatformShaderDefines defines;
        defines.shaderPlatform = 9;
        // 0x81 sets bits 0 and 7, so a round trip that kept just the lowest bit would be noticed.
        defines.defines_Tier2.bits = 0x81;
        settings.GetShaderDefinesPerShaderCompiler().push_back(defines);
        std::vector<uint8_t> bytes;
        WriteObjectToVector(settings, bytes);
        // A second object takes the bytes, so the values checked below can have come from nowhere
        // but the stored form.
        GraphicsSettings* copy = Object::Produce<GraphicsSettings>();
        copy->Reset();
        ReadObjectFromVector(*copy, bytes);
        EXPECT_EQ(copy->GetTierSettings(2).hdrMode, 2);
        EXPECT_TRUE(copy->GetTierSettings(2).enableLPPV);
        // The current defines are not part of the stored form, so the copy has to pick them from
        // the list it read before they can be compared.
        copy->SelectCurrentPlatformDefines(9);
        EXPECT_EQ(copy->GetCurrentPlatformDefines().defines_Tier2.bits, 0x81u);
        // No entry for a platform keeps the current defines.
        copy->SelectCurrentPlatformDefines(14);
        // The list has an entry for platform 9 alone; after asking for 14 the earlier selection
        // must still be there.
        EXPECT_EQ(copy->GetCurrentPlatformDefines().shaderPlatform, 9);
        Object::DestroyAndFree(copy);
    }

    TEST_F(GraphicsSettingsTest, LightFlagsOfVersionTenOrOlderAreCleared)
    {
        GraphicsSettings& settings = InstallSettings();
        StoredFlagsV10 old;
        TypeTree tree;
        GenerateTypeTree(old, tree, 0, "GraphicsSettings");
        // The tree tells the reader that the bytes are version 10 with two flags; the other fields
        // of the settings have no stored value.
        LightingTest::SafeReadObject(settings, tree, LightingTest::WriteValue(old));
        EXPECT_FALSE(settings.LightsUseLinearIntensity());
        EXPECT_FALSE(settings.LightsUseColorTemperature());
    }

    TEST_F(GraphicsSettingsTest, ReadingADifferentIntensityModeRederivesTheLights)
    {
        GraphicsSettings& settings = InstallSettings();
        // The light exists before the settings are read, because the point is that the read itself
        // updates lights already made.
        Light* light = MakeLight("Lamp", kLightPoint);
        light->SetColor(ColorRGBAf(0.5f, 0.5f, 0.5f, 1));
        light->SetIntensity(2.0f);
        StoredFlagsV12 stored;
        TypeTree tree;
        GenerateTypeTree(stored, tree, 0, "GraphicsSettings");
        LightingTest::SafeReadObject(settings, tree, LightingTest::WriteValue(stored));
        EXPECT_TRUE(settings.LightsUseLinearIntensity());
        // With linear intensity the colour is converted first and then scaled: 0.5 in sRGB is
        // about 0.2140 linear, and times the intensity 2 that gives about 0.428.
        EXPECT_NEAR(light->GetLightData().m_FinalColor.r, 0.42804f, 1e-4f);
        // The colour-temperature flag was not stored: it keeps its value.
        EXPECT_FALSE(settings.LightsUseColorTemperature());
    }

    // The manager is the cameras': the settings' class makes and destroys it through their
    // service, and without cameras makes none. A manager made on first use installs the
    // service, so the class cleanup still destroys it.
    TEST_F(GraphicsSettingsTest, ClassInitialisationMakesTheRenderManagerAndCleanupDestroysIt)
    {
        RegisterGraphicsSettingsClass();
        const Kolvi::Type* type = TypeOf<GraphicsSettings>();
        ASSERT_NE(nullptr, type->m_InitCallback);
        ASSERT_NE(nullptr, type->m_CleanupCallback);
        for (const bool cameras : {true, false})
        {
            SCOPED_TRACE(cameras ? "cameras" : "no cameras");
            ScopedService<RendererCameraService> installed(cameras ? &GetRendererCameraService() : nullptr);
            // The class cleanup reaches the manager through the camera service, so the direct
            // destroy after it is what guarantees an empty start in the round without cameras.
            type->m_CleanupCallback();
            DestroyRenderManager();
            type->m_InitCallback();
            EXPECT_EQ(cameras, GetRenderManagerIfExists() != nullptr);
        }
        for (const bool cameras : {true, false})
        {
            SCOPED_TRACE(cameras ? "cameras" : "made on first use");
            ScopedService<RendererCameraService> installed(cameras ? &GetRendererCameraService() : nullptr);
            DestroyRenderManager();
            GetRenderManager();
            // In the second round no service was installed beforehand, so it must have come from
            // the GetRenderManager call above; the cleanup below depends on it.
            EXPECT_FALSE(RendererCameraService::IsNull());
            type->m_CleanupCallback();
            EXPECT_EQ(nullptr, GetRenderManagerIfExists());
        }
    }

} // namespace
