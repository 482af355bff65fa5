/*
 * Tests how RenderSettings turns its stored fields into render state: fog constants and shader
 * keywords, the ambient probe, builtin ambient vectors, the sun, the cameras' skybox and the flare
 * values handed to lights. A shared fixture installs a fresh settings object as the context's
 * manager for each test, so code that looks the manager up sees the object under test. Most tests
 * follow one pattern: write fields, call the method that applies them, then read the result back
 * from the device, the probe or a recording service. Two more send the settings through
 * serialization, once from an old stored layout and once as a round trip.
 */
#include "Runtime/Camera/Camera.h"
#include "Runtime/Core/Services/CameraServices.h"
#include "Runtime/Core/Services/ScopedService.h"
#include "Runtime/GfxDevice/BuiltinShaderParamsNames.h"
#include "Runtime/Lighting/LightingTestFixture.h"
#include "Runtime/Lighting/SphericalHarmonics.h"
#include "Runtime/Serialize/MathTransferProxies.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Persistence/TransferUtility.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShadersModule.h"
#include "Runtime/Shaders/ShaderPassContext.h"

#include <cmath>
#include <string>

namespace
{
    // Owns one RenderSettings per test and swaps it into the manager context. What a test changes
    // outside that object, the context slot and the fog keywords, is undone in TearDown.
    class RenderSettingsTest : public LightingTest::Fixture
    {
      protected:
        void SetUp() override
        {
            LightingTest::Fixture::SetUp();
            InitializeShaderRegistries();
            // The manager in place is saved before the slot is overwritten; TearDown has no other
            // way to get it back.
            m_PreviousRenderSettings = GetManagerFromContext(kRenderSettings);
            settings = Object::Produce<RenderSettings>();
            settings->Reset();
            SetManagerInContext(kRenderSettings, settings);
        }
        void TearDown() override
        {
            // The old manager goes back before the test's settings are destroyed, so the context
            // never points at a freed object.
            SetManagerInContext(kRenderSettings, m_PreviousRenderSettings);
            Object::DestroyAndFree(settings);
            const ShaderLocalKeywordMap& map = *GetDefaultLocalKeywordMap();
            // Fog keywords live in the default pass context, which outlives the fixture. A keyword
            // left on by ApplyFog would otherwise still be enabled when a later test runs.
            for (const char* keyword : {"FOG_LINEAR", "FOG_EXP", "FOG_EXP2"})
                DisableKeyword(map, GetDefaultPassContext().keywords, keyword);
            LightingTest::Fixture::TearDown();
        }
        // Looks the name up in the builtin registry and reads that slot from the device's
        // parameter values. The tests that use it call InstallNullDevice first.
        Vector4f Builtin(const char* name)
        {
            int index = -1;
            EXPECT_TRUE(BuiltinParamNameRegistry::FindVector(name, index)) << name;
            return m_Device->GetBuiltinParamValues().GetVectorParam(BuiltinShaderVectorParam(index));
        }
        // Reads the same default map and keyword set that TearDown clears.
        bool Keyword(const char* name)
        {
            return IsKeywordEnabled(*GetDefaultLocalKeywordMap(), GetDefaultPassContext().keywords, name);
        }
        RenderSettings* settings = nullptr;
        // Borrowed, not owned: it is only put back, never destroyed here.
        Object* m_PreviousRenderSettings = nullptr;
    };

    // An ambient colour as version 1 stored it.
    struct StoredRenderSettingsV1
    {
        ColorRGBAf ambient{0.5f, 0.25f, 0.125f, 1.0f};
        float intensity = 0.5f;
        // Reports the real class name, so the generated type tree describes a RenderSettings
        // object rather than this stand-alone struct.
        static const char* GetTypeString() { return "RenderSettings"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            // The version number makes the reader take its upgrade path for old data. The two
            // field names below are part of that stored layout and must keep their spelling.
            transfer.SetVersion(1);
            MathTransfer::Color c{ambient};
            transfer.Transfer(c, "m_AmbientLight");
            transfer.Transfer(intensity, "m_AmbientIntensity");
        }
    };

    TEST_F(RenderSettingsTest, FogConstantsAndKeywords)
    {
        InstallNullDevice();
        // One row per fog setup. The params are density * 1.2011224 (1 / sqrt(ln 2)), density *
        // 1.442695 (1 / ln 2), -1 / (end - start) and end / (end - start). For start 10 and end 20
        // the last two are -0.1 and 2. They stay 0 when start equals end, which would divide by
        // zero, and in the exponential squared mode, even though its 0 to 300 range is usable.
        struct Case
        {
            const char* name;
            bool fog;
            int mode;
            float start, end, density;
            Vector4f params;
            // With fog off the start is expected at 10000 and the stored start of 1 is ignored;
            // with fog on it is the stored start.
            float expectStart;
            // Null means that none of the three keywords may be enabled.
            const char* keyword;
        } cases[] = {
            {"off", false, kFogLinear, 1, 5, 0.5f, Vector4f(0, 0, 0, 0), 10000.0f, nullptr},
            {"mode 0 counts as off", true, kFogDisabled, 1, 5, 0.5f, Vector4f(0, 0, 0, 0), 10000.0f, nullptr},
            {"linear", true, kFogLinear, 10, 20, 0.5f, Vector4f(0.5f * 1.2011224f, 0.5f * 1.442695f, -0.1f, 2.0f),
             10.0f, "FOG_LINEAR"},
            {"linear with start = end", true, kFogLinear, 7, 7, 0.5f,
             Vector4f(0.5f * 1.2011224f, 0.5f * 1.442695f, 0, 0), 7.0f, "FOG_LINEAR"},
            {"exponential squared", true, kFogExp2, 0, 300, 0.25f,
             Vector4f(0.25f * 1.2011224f, 0.25f * 1.442695f, 0, 0), 0.0f, "FOG_EXP2"},
        };
        // All rows run on the same settings object, so each one also checks that ApplyFog clears
        // what the row before it left behind: going from linear to exponential squared must switch
        // FOG_LINEAR off.
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            settings->m_Fog = c.fog;
            settings->m_FogMode = c.mode;
            settings->m_LinearFogStart = c.start;
            settings->m_LinearFogEnd = c.end;
            settings->m_FogDensity = c.density;
            settings->ApplyFog();
            const Vector4f params = Builtin("kolvi_FogParams");
            for (int i = 0; i < 4; ++i)
                EXPECT_NEAR(params[i], c.params[i], 1e-5f) << i;
            EXPECT_EQ(Builtin("kolvi_FogStart").x, c.expectStart);
            // Checks all three keywords rather than just the expected one, since two fog variants
            // enabled together would also be wrong.
            for (const char* keyword : {"FOG_LINEAR", "FOG_EXP", "FOG_EXP2"})
                EXPECT_EQ(Keyword(keyword), c.keyword != nullptr && std::string(c.keyword) == keyword) << keyword;
        }
        // Density 0.5 at distance 2 gives a product of 1, whose square is 1 as well, so the fog
        // amount is 1 - e^-1, about 0.632.
        EXPECT_NEAR(CalculateFogFactorExp2(0.5f, 2.0f), 1.0f - std::exp(-1.0f), 1e-6f);
    }

    TEST_F(RenderSettingsTest, CheckConsistencyClampsAndRoundsTheReflectionSize)
    {
        struct Case
        {
            // The size goes to the nearest power of two within 16 to 2048. 100 is 28 away from 128
            // and 36 from 64, so it goes up; 80 is 16 away from 64, so it goes down; 96 lies
            // exactly halfway and goes up. 10 is nearer to 8 but ends at the minimum of 16, and
            // 5000 ends at the maximum.
            int resolution, expect;
        } cases[] = {{96, 128}, {10, 16}, {5000, 2048}, {128, 128}, {100, 128}, {80, 64}};
        for (const Case& c : cases)
        {
            settings->m_DefaultReflectionResolution = c.resolution;
            settings->CheckConsistency();
            EXPECT_EQ(settings->GetDefaultReflectionResolution(), c.expect) << c.resolution;
        }
        // Each value here breaks its own limit, so a single CheckConsistency call has to repair
        // them all.
        settings->m_FogDensity = 3.0f;
        settings->m_HaloStrength = -1.0f;
        settings->m_LinearFogStart = 50.0f;
        settings->m_LinearFogEnd = 20.0f;
        settings->m_ReflectionBounces = 9;
        settings->CheckConsistency();
        EXPECT_EQ(settings->m_FogDensity, 1.0f);
        EXPECT_EQ(settings->m_HaloStrength, 0.0f);
        // An end before the start is moved to 0.01 past the start, 50 + 0.01, which keeps the
        // linear fog range from being empty or negative.
        EXPECT_NEAR(settings->m_LinearFogEnd, 50.01f, 1e-4f);
        EXPECT_EQ(settings->m_ReflectionBounces, 5);
    }

    TEST_F(RenderSettingsTest, AmbientProbeForEachMode)
    {
        // Skybox mode without a skybox material: the flat sky colour, and no indirect specular.
        settings->m_AmbientMode = kAmbientSkybox;
        settings->m_AmbientSkyColor = ColorRGBAf(0.5f, 0.5f, 0.5f, 1);
        settings->ApplySettings();
        // The probe holds nine coefficients per channel, red first, so sh[0] is red's constant
        // term. Colours are stored in gamma space and the probe is linear: 0.5 becomes about
        // 0.214.
        EXPECT_NEAR(settings->GetAmbientProbeForRendering().sh[0], GammaToLinearSpace(0.5f), 1e-6f);
        EXPECT_EQ(settings->GetAmbientProbeForRendering().sh[1], 0.0f);
        EXPECT_EQ(settings->GetIndirectSpecularColor(), ColorRGBAf(0, 0, 0, 1));

        // Custom: the stored probe unchanged.
        settings->m_AmbientMode = kAmbientCustom;
        // A single odd coefficient is enough to show that custom mode copies the probe instead of
        // rebuilding it from the three colours.
        settings->m_AmbientProbe.sh[5] = 0.75f;
        settings->UpdateAmbientProbe();
        EXPECT_EQ(settings->GetAmbientProbeForRendering().sh[5], 0.75f);

        // Gradient from a quantised cube: sky above brighter than ground below.
        settings->m_AmbientMode = kAmbientTrilight;
        settings->m_AmbientSkyColor = ColorRGBAf(1, 1, 1, 1);
        settings->m_AmbientEquatorColor = ColorRGBAf(0.5f, 0.5f, 0.5f, 1);
        settings->m_AmbientGroundColor = ColorRGBAf(0, 0, 0, 1);
        settings->UpdateAmbientProbe();
        // Kept as a copy, because the two later gradients are compared with this one.
        const SphericalHarmonicsL2 cube = settings->GetAmbientProbeForRendering();
        EXPECT_GT(cube.sh[1], 0.0f); // the y coefficient: brighter above
        // Colours that round to the same 8-bit values give the same probe.
        settings->m_AmbientEquatorColor = ColorRGBAf(0.5f + 0.0005f, 0.5f, 0.5f, 1);
        settings->UpdateAmbientProbe();
        EXPECT_EQ(settings->GetAmbientProbeForRendering(), cube);

        // One colour everywhere is as bright as the flat ambient of it (up to its 8-bit rounding),
        // with nothing in the directional coefficients.
        const ColorRGBAf grey(0.6f, 0.6f, 0.6f, 1);
        settings->m_AmbientSkyColor = settings->m_AmbientEquatorColor = settings->m_AmbientGroundColor = grey;
        settings->UpdateAmbientProbe();
        const SphericalHarmonicsL2 even = settings->GetAmbientProbeForRendering();
        for (int channel = 0; channel < 3; ++channel)
        {
            // channel * 9 is each channel's constant term and the eight entries after it are
            // directional. The tolerance of 1/255 allows one 8-bit step.
            EXPECT_NEAR(GammaToLinearSpace(0.6f), even.sh[channel * 9], 1.0f / 255.0f) << channel;
            for (int i = 1; i < 9; ++i)
                EXPECT_NEAR(0.0f, even.sh[channel * 9 + i], 1e-4f) << channel << " " << i;
        }

        // The same three colours as the first gradient, so the only difference left is the
        // radiance flag. The result must still be brighter above, yet not equal to the cube's
        // probe.
        settings->m_AmbientSkyColor = ColorRGBAf(1, 1, 1, 1);
        settings->m_AmbientEquatorColor = ColorRGBAf(0.5f, 0.5f, 0.5f, 1);
        settings->m_AmbientGroundColor = ColorRGBAf(0, 0, 0, 1);
        settings->m_UseRadianceAmbientProbe = true;
        settings->UpdateAmbientProbe();
        EXPECT_GT(settings->GetAmbientProbeForRendering().sh[1], 0.0f);
        EXPECT_NE(settings->GetAmbientProbeForRendering(), cube);
    }

    // Each ambient mode, through the shader vectors, lights a white diffuse surface with the
    // colours it was given: one colour alike from every side, a gradient its sky from above.
    TEST_F(RenderSettingsTest, AmbientModesLightAWhiteSurfaceWithTheirColours)
    {
        // The slanted normal has unit length (0.36 + 0.64 = 1) and no y part, so it must shade
        // exactly like the side normal: the gradient varies only with height.
        const Vector3f up(0, 1, 0), down(0, -1, 0), side(1, 0, 0), slant(0.6f, 0.0f, 0.8f);
        struct Case
        {
            const char* name;
            AmbientMode mode;
            bool radiance;
            ColorRGBAf sky, equator, ground;
            // Expected linear red at up, down and the two sideways normals.
            float atUp, atDown, atSide;
            float tolerance;
        };
        // Expectations are in linear space while the settings take gamma colours, so each expected
        // value is converted first; 0.6 becomes about 0.319.
        const float k = GammaToLinearSpace(0.6f);
        const float sky = GammaToLinearSpace(1.0f), equator = GammaToLinearSpace(0.5f), ground = 0.0f;
        // A light of colour c from +y shows 16/17 of its order-2 lobe: c at the pole, 0.0882 c
        // sideways, 0.0588 c opposite.
        const float side1 = 0.0882353f, opposite = 0.0588235f;
        // The lights form adds two lights to a base of the equator colour: sky - equator from
        // above and ground - equator from below. With linear values 1, 0.214 and 0, up is 1 -
        // 0.0588 * 0.214 = 0.987, down is 0.0588 * 0.786 = 0.046 and the side is 0.214 + 0.0882 *
        // 0.786 - 0.0882 * 0.214 = 0.264. Flat and skybox rows expect the sky colour alone, so
        // their other colours stay empty.
        const Case cases[] = {
            {"flat", kAmbientFlat, false, ColorRGBAf(0.6f, 0.6f, 0.6f, 1), {}, {}, k, k, k, 1e-5f},
            {"skybox mode without a skybox",
             kAmbientSkybox,
             false,
             ColorRGBAf(0.6f, 0.6f, 0.6f, 1),
             {},
             {},
             k,
             k,
             k,
             1e-5f},
            {"gradient of one colour (cube)", kAmbientTrilight, false, ColorRGBAf(0.6f, 0.6f, 0.6f, 1),
             ColorRGBAf(0.6f, 0.6f, 0.6f, 1), ColorRGBAf(0.6f, 0.6f, 0.6f, 1), k, k, k, 1.0f / 255.0f},
            {"gradient of one colour (lights)", kAmbientTrilight, true, ColorRGBAf(0.6f, 0.6f, 0.6f, 1),
             ColorRGBAf(0.6f, 0.6f, 0.6f, 1), ColorRGBAf(0.6f, 0.6f, 0.6f, 1), k, k, k, 1e-5f},
            {"gradient (lights)", kAmbientTrilight, true, ColorRGBAf(1, 1, 1, 1), ColorRGBAf(0.5f, 0.5f, 0.5f, 1),
             ColorRGBAf(0, 0, 0, 1), sky + opposite * (ground - equator), ground + opposite * (sky - equator),
             equator + side1 * (sky - equator) + side1 * (ground - equator), 1e-4f},
        };
        for (const Case& c : cases)
        {
            settings->m_AmbientMode = c.mode;
            settings->m_UseRadianceAmbientProbe = c.radiance;
            settings->m_AmbientSkyColor = c.sky;
            settings->m_AmbientEquatorColor = c.equator;
            settings->m_AmbientGroundColor = c.ground;
            settings->UpdateAmbientProbe();
            // Evaluates the probe the way a shader does, from the seven packed vectors. Channel 0
            // is enough because every case colour is grey.
            Vector4f constants[7];
            SHGetShaderConstants(settings->GetAmbientProbeForRendering(), constants);
            EXPECT_NEAR(LightingTest::ShadeSH(constants, 0, up), c.atUp, c.tolerance) << c.name;
            EXPECT_NEAR(LightingTest::ShadeSH(constants, 0, down), c.atDown, c.tolerance) << c.name;
            EXPECT_NEAR(LightingTest::ShadeSH(constants, 0, side), c.atSide, c.tolerance) << c.name;
            EXPECT_NEAR(LightingTest::ShadeSH(constants, 0, slant), c.atSide, c.tolerance) << c.name;
        }

        // The gradient from the quantised cube: the sky's hemisphere above outweighs the ground's
        // below, with the equator's sides in between.
        settings->m_AmbientMode = kAmbientTrilight;
        settings->m_UseRadianceAmbientProbe = false;
        settings->m_AmbientSkyColor = ColorRGBAf(1, 1, 1, 1);
        settings->m_AmbientEquatorColor = ColorRGBAf(0.5f, 0.5f, 0.5f, 1);
        settings->m_AmbientGroundColor = ColorRGBAf(0, 0, 0, 1);
        settings->UpdateAmbientProbe();
        Vector4f constants[7];
        SHGetShaderConstants(settings->GetAmbientProbeForRendering(), constants);
        // Only the order of brightness is checked here, since the cube has no simple closed form:
        // above > around > below, with the equator's linear 0.214 lying between above and below.
        const float above = LightingTest::ShadeSH(constants, 0, up), below = LightingTest::ShadeSH(constants, 0, down);
        const float around = LightingTest::ShadeSH(constants, 0, side);
        EXPECT_GT(above, around);
        EXPECT_GT(around, below);
        EXPECT_GT(above, equator);
        EXPECT_LT(below, equator);
    }

    TEST_F(RenderSettingsTest, VersionOneAmbientBecomesAFlatAmbient)
    {
        StoredRenderSettingsV1 stored;
        TypeTree tree;
        // Tree and bytes both come from the same struct, so the safe read matches the old fields
        // by name against the current layout.
        GenerateTypeTree(stored, tree, 0, "RenderSettings");
        LightingTest::SafeReadObject(*settings, tree, LightingTest::WriteValue(stored));
        EXPECT_EQ(settings->m_AmbientMode, kAmbientFlat);
        // The colour times the ambient intensity on all four channels (gamma colour space here).
        const ColorRGBAf expected(0.25f, 0.125f, 0.0625f, 0.5f);
        EXPECT_EQ(settings->m_AmbientSkyColor, expected);
        EXPECT_EQ(settings->m_AmbientEquatorColor, expected);
        EXPECT_EQ(settings->m_AmbientGroundColor, expected);
        EXPECT_FALSE(settings->m_UseRadianceAmbientProbe);
    }

    TEST_F(RenderSettingsTest, StoredFormRoundTripsWithTheProbe)
    {
        // Index 26 is the last of the 27 coefficients, so a probe stored too short would show up
        // here.
        settings->m_AmbientProbe.sh[26] = 2.5f;
        settings->m_FogMode = kFogExp;
        settings->m_Fog = true;
        settings->m_UseRadianceAmbientProbe = true;
        std::vector<uint8_t> bytes;
        WriteObjectToVector(*settings, bytes);
        RenderSettings* copy = Object::Produce<RenderSettings>();
        // The copy starts from reset defaults, so the values checked below can only have come from
        // the bytes.
        copy->Reset();
        ReadObjectFromVector(*copy, bytes);
        EXPECT_EQ(copy->m_AmbientProbe.sh[26], 2.5f);
        EXPECT_EQ(copy->m_FogMode, kFogExp);
        EXPECT_TRUE(copy->m_Fog);
        EXPECT_TRUE(copy->m_UseRadianceAmbientProbe);
        TypeTree tree;
        ASSERT_TRUE(BuildObjectTypeTree(copy, 0, tree));
        // Pins the stored version. A change to the stored layout that raises it has to update this
        // number along with the field order checked below.
        EXPECT_EQ(tree.Root().GetNode().m_Version, 9);
        std::vector<std::string> names;
        for (TypeTreeIterator c = tree.Root().Children(); !c.IsNull(); c = c.Next())
            names.push_back(c.Name());
        ASSERT_GE(names.size(), 3u);
        // First and last child fix the two ends of the field order; the size check above keeps
        // front() and back() valid.
        EXPECT_EQ(names.front(), "m_Fog");
        EXPECT_EQ(names.back(), "m_UseRadianceAmbientProbe");
        Object::DestroyAndFree(copy);
    }

    TEST_F(RenderSettingsTest, TheSunIsTheStoredLightOrTheBrightestDirectionalOne)
    {
        Light* dim = MakeLight("Dim", kLightDirectional);
        Light* bright = MakeLight("Bright", kLightDirectional);
        bright->SetIntensity(2.0f);
        // Far brighter than the others but not directional, so the search must pass over it.
        MakeLight("Point", kLightPoint)->SetIntensity(50.0f);
        EXPECT_EQ(settings->GetSun(0xFFFFFFFFu), bright);
        // A mask of 0 lets no light match, so the search finds nothing. The stored sun below is
        // returned even with that mask, which shows that it is not filtered.
        EXPECT_EQ(settings->GetSun(0), nullptr);
        settings->m_Sun = PPtr<Light>(dim);
        EXPECT_EQ(settings->GetSun(0), dim);
    }

    TEST_F(RenderSettingsTest, AmbientBuiltinsConvertToLinearOnlyInLinearSpace)
    {
        InstallNullDevice();
        settings->m_AmbientSkyColor = ColorRGBAf(0.5f, 0.25f, 1.0f, 0.8f);
        settings->SetupAmbient(*m_Device);
        const Vector4f sky = Builtin("kolvi_AmbientSky");
        EXPECT_EQ(sky.x, 0.5f); // no linear colour space in this test
        EXPECT_EQ(sky.w, 0.8f);
        // This builtin carries the sky colour times the ambient intensity: 0.25 * 0.5 = 0.125.
        EXPECT_EQ(Builtin("glstate_lightmodel_ambient").y, 0.125f);
        EXPECT_EQ(Builtin("kolvi_IndirectSpecColor").w, 1.0f);
    }

    TEST_F(RenderSettingsTest, CamerasTakeTheSkyboxOfTheActiveScenesSettings)
    {
        // Both registrations come before the first Produce, as the camera and the material need
        // their classes known.
        RegisterCameraClass();
        RegisterShaderClasses();
        Camera* camera = Object::Produce<Camera>();
        camera->Reset();
        EXPECT_EQ(camera->GetSkyboxMaterial(), nullptr);
        Material* sky = Material::CreateEmpty();
        settings->m_SkyboxMaterial = PPtr<Material>(sky);
        EXPECT_EQ(camera->GetSkyboxMaterial(), sky);
        // Settings that are not the active scene's are not asked.
        SetManagerInContext(kRenderSettings, nullptr);
        EXPECT_EQ(camera->GetSkyboxMaterial(), nullptr);
        SetManagerInContext(kRenderSettings, settings);
        // The reference is cleared before the material is destroyed, so the settings never hold a
        // pointer to a dead object.
        settings->m_SkyboxMaterial = PPtr<Material>();
        Object::DestroyAndFree(sky);
        Object::DestroyAndFree(camera);
    }

    // Every flare is "live"; the last strength and fade speed each entry was given.
    class StrengthRecordingFlares final : public LightFlareService
    {
      public:
        // Accepts any id, so the test can give a light an arbitrary number without creating a
        // flare asset.
        bool IsFlare(int32_t) override { return true; }
        int32_t AddFlare() override { return 0; }
        void SetFlare(int32_t, int32_t, Transform*, bool, const ColorRGBAf&, int32_t, int32_t, float b,
                      float fade) override
        {
            brightness = b;
            fadeSpeed = fade;
        }
        void DeleteFlare(int32_t) override {}
        // -1 is a value the test never expects, so it would reveal that SetFlare was not called.
        float brightness = -1.0f;
        float fadeSpeed = -1.0f;
    };

    TEST_F(RenderSettingsTest, ApplyingHandsTheLightsFlaresTheFlareStrengthAndFadeSpeed)
    {
        StrengthRecordingFlares flares;
        // Declared after the recorder and therefore destroyed before it, so the service slot never
        // refers to a dead object.
        ScopedService<LightFlareService> service(&flares);
        Light* light = MakeLight("flaring", kLightPoint);
        light->SetFlareInstanceID(1234);
        // Assigning the flare already passes on the settings' defaults, 1 and 3. The later values
        // must arrive through ApplySettings alone, with no further call on the light.
        EXPECT_EQ(flares.brightness, 1.0f);
        EXPECT_EQ(flares.fadeSpeed, 3.0f);
        settings->m_FlareStrength = 0.25f;
        settings->m_FlareFadeSpeed = 6.0f;
        settings->ApplySettings();
        EXPECT_EQ(flares.brightness, 0.25f);
        EXPECT_EQ(flares.fadeSpeed, 6.0f);
        // Drops the flare while the recording service is still installed.
        light->SetFlareInstanceID(0);
    }

} // namespace
