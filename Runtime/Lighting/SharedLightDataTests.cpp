/*
 * Checks the light block and its query functions against values worked out by hand. The fixture
 * gives each of its tests a freshly reset block with one reference, and releases that block before
 * destroying the textures its cookie may point to. Several tests run a table of cases through one
 * loop that sets fields, makes the call and compares, with the case name in the failure trace.
 * Where such a loop shares the block without resetting it, a case has to set the fields its result
 * depends on. The last two tests use no fixture and call the free functions directly.
 */
#include "Runtime/Graphics/CommandBuffer/RenderingCommandBuffer.h"
#include "Runtime/Graphics/CommandBuffer/RenderingEvents.h"
#include "Runtime/Graphics/CubemapTexture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureModule.h"
#include "Runtime/Lighting/LightingTestFixture.h"

#include <cmath>
#include <limits>

namespace
{
    // Holds one block at count 1 for the length of a test. A test that adds references must drop
    // them again, so that the Release in TearDown is the last one.
    class SharedLightDataTest : public LightingTest::Fixture
    {
      protected:
        void SetUp() override
        {
            LightingTest::Fixture::SetUp();
            data = SharedLightData::Create(kMemRenderer);
            data->Reset();
        }
        void TearDown() override
        {
            // Released before the textures go, so the block does not outlive a texture that its
            // cookie refers to. The base fixture is taken down last, mirroring SetUp.
            data->Release();
            for (Object* texture : textures)
                Object::DestroyAndFree(texture);
            textures.clear();
            LightingTest::Fixture::TearDown();
        }
        // The textures stay in the list until TearDown, so a caller must not free what it gets.
        Texture* MakeTexture(bool cube, int width, int height)
        {
            RegisterTextureClasses();
            Texture2D* texture = cube ? Object::Produce<Cubemap>() : Object::Produce<Texture2D>();
            texture->Reset();
            // EXPECT rather than ASSERT, because a failing ASSERT returns without a value and this
            // method has to return a texture.
            EXPECT_TRUE(texture->InitTextureFromGraphicsFormat(width, height, kFormatRGBA8_UNorm, 0));
            textures.push_back(texture);
            return texture;
        }
        SharedLightData* data = nullptr;
        std::vector<Object*> textures;
    };

    TEST_F(SharedLightDataTest, ResetGivesTheDefaults)
    {
        EXPECT_EQ(data->GetRefCount(), 1);
        EXPECT_EQ(data->m_Type, kLightPoint);
        EXPECT_EQ(data->m_Color, ColorRGBAf(1, 1, 1, 1));
        EXPECT_EQ(data->m_Range, 10.0f);
        EXPECT_EQ(data->m_SpotAngle, 30.0f);
        // From the default cone: 2 x atan(0.71875 x tan 15 degrees) is about 21.802 degrees.
        EXPECT_NEAR(data->m_InnerSpotAngle, 21.802f, 1e-3f);
        // The cotangent of 15 degrees, half of the 30 degree cone; the next value is 1 / cos 15
        // degrees.
        EXPECT_NEAR(data->m_CotanHalfSpotAngle, 3.7320508f, 1e-5f);
        EXPECT_NEAR(data->m_InvCosHalfSpotAngle, 1.0352762f, 1e-6f);
        EXPECT_EQ(data->m_Lightmapping, kLightBakeRealtime);
        EXPECT_EQ(data->m_CullingMask, 0xFFFFFFFFu);
        EXPECT_EQ(data->m_RenderingLayerMask, 1u);
        EXPECT_EQ(data->m_ColorTemperature, 6570.0f);
        EXPECT_EQ(data->m_Shadows.m_Type, kShadowNone);
        EXPECT_EQ(data->m_Shadows.m_Resolution, -1);
        EXPECT_EQ(data->m_Shadows.m_Bias, 0.05f);
        EXPECT_EQ(data->m_Shadows.m_NormalBias, 0.4f);
        EXPECT_EQ(data->m_Shadows.m_NearPlane, 0.2f);
        // Reset leaves the baking output alone, so this and the probe index check the values the
        // block was constructed with.
        EXPECT_EQ(data->m_BakingOutput.lightmapBakeMode.lightmapBakeType, kLightBakeRealtime);
        EXPECT_EQ(data->m_BakingOutput.probeOcclusionLightIndex, -1);
        EXPECT_EQ(data->m_BounceIntensity, 1.0f);
    }

    TEST_F(SharedLightDataTest, CheckConsistencyClampsEveryField)
    {
        const float nan = std::numeric_limits<float>::quiet_NaN();
        // Each case changes a reset block through set and judges it through check after
        // CheckConsistency. Both are plain function pointers, so the lambdas cannot capture
        // anything and must write their constants out.
        struct Case
        {
            const char* name;
            void (*set)(SharedLightData&);
            bool (*check)(const SharedLightData&);
        } cases[] = {
            {"type clamped", [](SharedLightData& d) { d.m_Type = 9; },
             [](const SharedLightData& d) { return d.m_Type == 4; }},
            {"lightmapping 3 becomes realtime", [](SharedLightData& d) { d.m_Lightmapping = 3; },
             [](const SharedLightData& d) { return d.m_Lightmapping == 4; }},
            {"lightmapping 0 becomes realtime", [](SharedLightData& d) { d.m_Lightmapping = 0; },
             [](const SharedLightData& d) { return d.m_Lightmapping == 4; }},
            {"disc lights are baked",
             [](SharedLightData& d)
             {
                 // Realtime (4) is a valid bake type by itself, so the change to 2 can come only
                 // from the disc rule.
                 d.m_Type = kLightDisc;
                 d.m_Lightmapping = 4;
             },
             [](const SharedLightData& d) { return d.m_Lightmapping == 2; }},
            {"rectangle keeps its bake type",
             [](SharedLightData& d)
             {
                 // The counterpart of the disc case: mixed (1) survives, because a rectangle is
                 // not forced to baked.
                 d.m_Type = kLightRectangle;
                 d.m_Lightmapping = 1;
             },
             [](const SharedLightData& d) { return d.m_Lightmapping == 1; }},
            {"negative range, intensity, area",
             [](SharedLightData& d)
             {
                 d.m_Range = -1;
                 d.m_Intensity = -2;
                 d.m_AreaSize = Vector2f(-1, -3);
             },
             [](const SharedLightData& d)
             { return d.m_Range == 0 && d.m_Intensity == 0 && d.m_AreaSize.x == 0 && d.m_AreaSize.y == 0; }},
            {"spot angle 200", [](SharedLightData& d) { d.m_SpotAngle = 200; },
             [](const SharedLightData& d) { return d.m_SpotAngle == 179.0f; }},
            {"spot angle 0.5", [](SharedLightData& d) { d.m_SpotAngle = 0.5f; },
             [](const SharedLightData& d) { return d.m_SpotAngle == 1.0f; }},
            {"inner angle above the cone",
             [](SharedLightData& d)
             {
                 // The inner angle is cut to the outer one: 40 becomes 30.
                 d.m_SpotAngle = 30;
                 d.m_InnerSpotAngle = 40;
             },
             [](const SharedLightData& d) { return d.m_InnerSpotAngle == 30.0f; }},
            {"negative inner angle", [](SharedLightData& d) { d.m_InnerSpotAngle = -4; },
             [](const SharedLightData& d) { return d.m_InnerSpotAngle == 0.0f; }},
            {"bias and normal bias",
             [](SharedLightData& d)
             {
                 // Both values lie above their upper limits of 10 and 3.
                 d.m_Shadows.m_Bias = 12;
                 d.m_Shadows.m_NormalBias = 5;
             },
             [](const SharedLightData& d) { return d.m_Shadows.m_Bias == 10 && d.m_Shadows.m_NormalBias == 3; }},
            {"range 0 lets a near plane of 0 stay",
             [](SharedLightData& d)
             {
                 // The lower limit is min(0 x 0.01, 0.1) = 0, and 0 is not below it, so the near
                 // plane stays.
                 d.m_Range = 0;
                 d.m_Shadows.m_NearPlane = 0;
             },
             [](const SharedLightData& d) { return d.m_Shadows.m_NearPlane == 0.0f; }},
            {"range 50 raises a near plane of 0.05",
             [](SharedLightData& d)
             {
                 // 1% of 50 is 0.5, which the cap brings down to 0.1; 0.05 lies below that and is
                 // raised.
                 d.m_Range = 50;
                 d.m_Shadows.m_NearPlane = 0.05f;
             },
             [](const SharedLightData& d) { return d.m_Shadows.m_NearPlane == 0.1f; }},
            {"near plane limited to 10", [](SharedLightData& d) { d.m_Shadows.m_NearPlane = 30; },
             [](const SharedLightData& d) { return d.m_Shadows.m_NearPlane == 10.0f; }},
            {"strength clamped", [](SharedLightData& d) { d.m_Shadows.m_Strength = 3; },
             [](const SharedLightData& d) { return d.m_Shadows.m_Strength == 1.0f; }},
            {"bounce intensity", [](SharedLightData& d) { d.m_BounceIntensity = -1; },
             [](const SharedLightData& d) { return d.m_BounceIntensity == 0.0f; }},
            {"NaN passes through",
             [](SharedLightData& d)
             {
                 // Comparisons with NaN are false, so neither the lower nor the upper clamp
                 // replaces the value. A clamp rewritten as a negated comparison would fail here.
                 d.m_Range = std::numeric_limits<float>::quiet_NaN();
                 d.m_SpotAngle = std::numeric_limits<float>::quiet_NaN();
             },
             [](const SharedLightData& d) { return std::isnan(d.m_Range) && std::isnan(d.m_SpotAngle); }},
        };
        (void)nan;
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            // Starts each case from the defaults, so a field changed by the previous case cannot
            // influence this one.
            data->Reset();
            c.set(*data);
            data->CheckConsistency();
            EXPECT_TRUE(c.check(*data));
        }
    }

    TEST_F(SharedLightDataTest, CookiesOfTheWrongKindAreDropped)
    {
        // The square rule holds for spot lights alone: 512 x 256 is dropped with one message,
        // while a directional light keeps 64 x 32. A cube on a spot light is dropped by the
        // earlier kind test and logs nothing.
        struct Case
        {
            const char* name;
            int type;
            bool cube;
            int width, height;
            bool kept;
            size_t errors;
        } cases[] = {
            {"spot, square", kLightSpot, false, 256, 256, true, 0},
            {"spot, not square", kLightSpot, false, 512, 256, false, 1},
            {"spot, cube", kLightSpot, true, 64, 64, false, 0},
            {"point, cube", kLightPoint, true, 64, 64, true, 0},
            {"point, 2D", kLightPoint, false, 64, 64, false, 0},
            {"directional, cube", kLightDirectional, true, 64, 64, false, 0},
            {"directional, 2D not square", kLightDirectional, false, 64, 32, true, 0},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            data->Reset();
            data->m_Type = c.type;
            // Reset does not clear the cookie, so each case assigns a texture of its own.
            data->m_Cookie = PPtr<Texture>(MakeTexture(c.cube, c.width, c.height));
            // Set up just before the call, so the messages counted are those of this case's
            // CheckConsistency.
            LightingTest::LogCapture log;
            data->CheckConsistency();
            EXPECT_EQ(!data->m_Cookie.IsNull(), c.kept);
            EXPECT_EQ(log.Count("Spotlight cookies must be square (width and height must be equal)"), c.errors);
        }
    }

    TEST_F(SharedLightDataTest, CopiesTakeTheirOwnCountDistancesAndNoSphereOverride)
    {
        float distances[32];
        // Distinct values per layer, so that the check of the last element below also shows that
        // the copy reaches the end of the array.
        for (int i = 0; i < 32; ++i)
            distances[i] = float(i);
        data->SetLayerShadowCullDistances(distances);
        data->m_UseBoundingSphereOverride = true;
        data->m_BoundingSphereOverride = Vector4f(1, 2, 3, 4);
        data->m_Intensity = 3.0f;
        // Raises the source's count to 2, so that the copy's count of 1 cannot be mistaken for a
        // copied one.
        data->AddRef();
        EXPECT_EQ(data->GetRefCount(), 2);

        SharedLightData* copy = SharedLightData::CreateCopy(*data, kMemRenderer);
        EXPECT_EQ(copy->GetRefCount(), 1);
        EXPECT_EQ(copy->m_Intensity, 3.0f);
        EXPECT_FALSE(copy->m_UseBoundingSphereOverride);
        EXPECT_TRUE(data->m_UseBoundingSphereOverride);
        ASSERT_NE(copy->GetLayerShadowCullDistances(), nullptr);
        // Different addresses prove that the array was duplicated; a shared one would be freed by
        // both blocks.
        EXPECT_NE(copy->GetLayerShadowCullDistances(), data->GetLayerShadowCullDistances());
        EXPECT_EQ(copy->GetLayerShadowCullDistances()[31], 31.0f);
        copy->Release();
        // Undoes the AddRef above: the count goes from 2 to 1 and the block lives on for TearDown.
        data->Release();
        EXPECT_EQ(data->GetRefCount(), 1);
    }

    TEST_F(SharedLightDataTest, FinalColourFollowsTheIntensityMode)
    {
        struct Case
        {
            const char* name;
            bool linear;
            bool temperature;
            ColorRGBAf color;
            float intensity;
            // Also the expected green, which works because the table uses only greys and white,
            // and because the one case with a temperature ignores it.
            float expectRed;
        } cases[] = {
            {"gamma product: linear(0.5 x 2) = 1", false, false, ColorRGBAf(0.5f, 0.5f, 0.5f, 1), 2.0f, 1.0f},
            {"linear colour x intensity: linear(0.5) x 2", true, false, ColorRGBAf(0.5f, 0.5f, 0.5f, 1), 2.0f,
             0.42804f},
            {"temperature ignored without linear intensity", false, true, ColorRGBAf(1, 1, 1, 1), 1.0f, 1.0f},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            data->m_Color = c.color;
            data->m_Intensity = c.intensity;
            data->m_UseColorTemperature = c.temperature;
            // Called directly instead of through Precalc, so the case picks the mode and not the
            // graphics settings.
            data->UpdateFinalColor(c.linear);
            EXPECT_NEAR(data->m_FinalColor.r, c.expectRed, 1e-4f);
            EXPECT_NEAR(data->m_FinalColor.g, c.expectRed, 1e-4f);
        }
        // A warm temperature tints towards red under linear intensity.
        data->m_Color = ColorRGBAf(1, 1, 1, 1);
        data->m_Intensity = 1.0f;
        data->m_ColorTemperature = 2000.0f;
        data->m_UseColorTemperature = true;
        data->UpdateFinalColor(true);
        // Red is the brightest channel at 2000 K and is therefore scaled to 1; with white and
        // intensity 1 it arrives unchanged.
        EXPECT_NEAR(data->m_FinalColor.r, 1.0f, 1e-5f);
        EXPECT_LT(data->m_FinalColor.b, data->m_FinalColor.g);
        EXPECT_LT(data->m_FinalColor.g, data->m_FinalColor.r);
    }

    TEST_F(SharedLightDataTest, ClearingCommandBuffersEmptiesEveryLightEvent)
    {
        // Clearing a light that has no table must not make one. The check uses
        // GetRenderEventsIfAny, since GetRenderEvents would create the table itself.
        data->ClearCommandBuffers();
        EXPECT_EQ(data->GetRenderEventsIfAny(), nullptr);
        RenderingCommandBuffer* buffer = KOLVI_NEW(RenderingCommandBuffer, kMemRenderer)(kMemRenderer);
        data->GetRenderEvents().AddCommandBuffer(kLightEventBeforeShadowMap, buffer, ~0u);
        data->GetRenderEvents().AddCommandBuffer(kLightEventAfterScreenspaceMask, buffer, ~0u);
        // Drops the test's own reference; from here on the buffer is held through the light's
        // events.
        buffer->Release();
        // One buffer attached to two events counts twice.
        ASSERT_EQ(data->GetRenderEvents().GetCommandBufferCount(), 2u);
        data->ClearCommandBuffers();
        EXPECT_EQ(data->GetRenderEvents().GetCommandBufferCount(), 0u);
        // Only the buffers go; the table keeps its full number of events.
        EXPECT_EQ(data->GetRenderEvents().GetEventCount(), int(kLightEventCount));
    }

    TEST_F(SharedLightDataTest, AreaRangeAndBakeClass)
    {
        data->m_Type = kLightRectangle;
        data->m_Range = 4.0f;
        // Sides of 3 and 4 have a diagonal of 5, so the bounding range is 4 + 2.5 = 6.5.
        data->m_AreaSize = Vector2f(3.0f, 4.0f);
        data->Precalc();
        EXPECT_FLOAT_EQ(data->m_AreaBoundingRange, 6.5f);
        EXPECT_FLOAT_EQ(data->GetBoundingRange(), 6.5f);
        // Without realtime area lights a rectangle light counts as baked.
        EXPECT_EQ(GetLightBakeClass(*data), 2);
        data->m_Type = kLightDisc;
        data->Precalc();
        // The disc adds half of x only: 4 + 1.5 = 5.5. The y of 4 has no part in it.
        EXPECT_FLOAT_EQ(data->m_AreaBoundingRange, 5.5f);
        EXPECT_EQ(GetLightBakeClass(*data), 2);

        struct Case
        {
            const char* name;
            int bakeType, mixedMode;
            bool baked;
            int expect;
        } cases[] = {
            {"realtime", 4, 0, true, 0},
            {"baked", 2, 0, true, 2},
            {"baked but not yet baked counts as realtime", 2, 0, false, 0},
            {"mixed, mode 1", 1, 1, true, 1},
            {"mixed, mode 2", 1, 2, true, 0},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            // A point light, so that neither the disc nor the rectangle rule hides what the baking
            // output says.
            data->m_Type = kLightPoint;
            data->m_BakingOutput.lightmapBakeMode.lightmapBakeType = c.bakeType;
            data->m_BakingOutput.lightmapBakeMode.mixedLightingMode = c.mixedMode;
            data->m_BakingOutput.isBaked = c.baked;
            EXPECT_EQ(GetLightBakeClass(*data), c.expect);
        }
    }

    TEST(LightQueries, EffectiveLightsNeedAVolume)
    {
        // The cases sit on both sides of the limits. A point range of 1e-7 is still above 1e-8, a
        // spot light at exactly 0.001 passes, and a directional light passes even with zeros.
        struct Case
        {
            int type;
            float range, angle;
            bool effective;
        } cases[] = {
            {kLightPoint, 0.0f, 30.0f, false},   {kLightPoint, 1e-7f, 30.0f, true},
            {kLightSpot, 0.0005f, 30.0f, false}, {kLightSpot, 1.0f, 0.0005f, false},
            {kLightSpot, 0.001f, 0.001f, true},  {kLightDirectional, 0.0f, 0.0f, true},
        };
        for (const Case& c : cases)
        {
            SharedLightData* d = SharedLightData::Create(kMemRenderer);
            // The fields are set without CheckConsistency, which would raise the small spot angles
            // to 1 degree and hide the angle limit.
            d->m_Type = c.type;
            d->m_Range = c.range;
            d->m_SpotAngle = c.angle;
            EXPECT_EQ(IsLightEffective(*d), c.effective) << c.type << " " << c.range << " " << c.angle;
            d->Release();
        }
    }

    TEST(LightQueries, LinearToGammaOfLights)
    {
        EXPECT_EQ(LightLinearToGamma(-1.0f), 0.0f);
        // On the linear segment: 12.92 x 0.002 = 0.02584.
        EXPECT_NEAR(LightLinearToGamma(0.002f), 0.02584f, 1e-6f);
        // Compared exactly, because the value 1 has its own branch and skips the power function.
        EXPECT_EQ(LightLinearToGamma(1.0f), 1.0f);
        // Above 1 the plain power applies, giving about 1.370 for 2.
        EXPECT_NEAR(LightLinearToGamma(2.0f), std::pow(2.0f, 0.45454547f), 1e-6f);
    }

} // namespace
