/*
 * Checks what lights put into the built-in shader vectors, the pass keywords and the scissor
 * against values worked out by hand. The fixture builds bare SharedLightData blocks with no Light
 * around them, and a test hands these, or a light list built over them, to the setup functions.
 * Results are read back from the block, the pass context or the device, so tests that use the
 * device install the null device first.
 */
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/BuiltinShaderParamsNames.h"
#include "Runtime/Lighting/ForwardLightList.h"
#include "Runtime/Lighting/LightShaderParameters.h"
#include "Runtime/Lighting/LightingTestFixture.h"
#include "Runtime/Shaders/ShaderPassContext.h"

#include <cmath>

namespace
{
    class LightShaderParametersTest : public LightingTest::Fixture
    {
      protected:
        void TearDown() override
        {
            // Create leaves a reference with its caller; this gives it back for each block that
            // Make handed out.
            for (SharedLightData* d : blocks)
                d->Release();
            blocks.clear();
            LightingTest::Fixture::TearDown();
        }
        // The order matters: Reset supplies defaults the tests count on, such as range 10 and spot
        // angle 30, then type and placement go in, and Precalc comes last because the derived
        // values depend on them. The returned reference stays valid until TearDown.
        SharedLightData& Make(int type, const Vector3f& position, const Quaternionf& rotation = Quaternionf())
        {
            SharedLightData* d = SharedLightData::Create(kMemRenderer);
            d->Reset();
            d->m_Type = type;
            d->SetMatrices(position, rotation);
            d->Precalc();
            blocks.push_back(d);
            return *d;
        }
        Vector4f Vector(int index)
        {
            return m_Device->GetBuiltinParamValues().GetVectorParam(BuiltinShaderVectorParam(index));
        }
        Vector4f Vector(const char* name)
        {
            int index = -1;
            EXPECT_TRUE(BuiltinParamNameRegistry::FindVector(name, index));
            return Vector(index);
        }
        std::vector<SharedLightData*> blocks;
        ShaderPassContext context;
    };

    // Quadratic attenuation is 25 / range², so the default range 10 gives 0.25. In
    // positionOrDirection a w of 1 marks a position and 0 a direction. A directional light has
    // neither distance nor cone falloff, hence 0 and -1.
    TEST_F(LightShaderParametersTest, ShaderRecordPerLightType)
    {
        SharedLightData& spot = Make(kLightSpot, Vector3f(1, 2, 3));
        EXPECT_EQ(spot.m_ShaderRecord.positionOrDirection.w, 1.0f);
        EXPECT_EQ(spot.m_ShaderRecord.spotDirection.z, 1.0f);
        EXPECT_EQ(spot.m_ShaderRecord.spotAngle, 30.0f);
        EXPECT_FLOAT_EQ(spot.m_ShaderRecord.quadAtten, 25.0f / 100.0f);
        SharedLightData& sun = Make(kLightDirectional, Vector3f(0, 0, 0));
        EXPECT_EQ(sun.m_ShaderRecord.positionOrDirection, Vector4f(0, 0, 1, 0));
        EXPECT_EQ(sun.m_ShaderRecord.quadAtten, 0.0f);
        EXPECT_EQ(sun.m_ShaderRecord.spotAngle, -1.0f);
        SharedLightData& area = Make(kLightRectangle, Vector3f(0, 0, 0));
        // The range grows by half the diagonal of a 1 x 1 rectangle: 10 + 0.5 x 1.4142 = 10.7071.
        EXPECT_FLOAT_EQ(area.m_ShaderRecord.range, 10.0f + 0.5f * std::sqrt(2.0f));
        EXPECT_EQ(area.m_ShaderRecord.type, kLightRectangle);
    }

    TEST_F(LightShaderParametersTest, WorldToLightMatrices)
    {
        SharedLightData& sun = Make(kLightDirectional, Vector3f(0, 0, 0));
        Matrix4x4f out;
        // A marker that neither an identity nor a zero matrix holds, so an unwanted write shows.
        out.Get(0, 0) = 42.0f;
        ComputeWorldToLightMatrix(sun, out);
        EXPECT_EQ(out.Get(0, 0), 42.0f); // no cookie: untouched
        sun.m_HasCookie = true;
        ComputeWorldToLightMatrix(sun, out);
        // World x 1 becomes 0.1, and adding 0.5 moves the light's axis to the middle of the 0..1
        // cookie texture.
        EXPECT_NEAR(out.MultiplyPoint3(Vector3f(1, 0, 0)).x, 0.6f, 1e-6f);

        SharedLightData& point = Make(kLightPoint, Vector3f(2, 0, 0));
        ComputeWorldToLightMatrix(point, out);
        // (7 - 2) / range 10 = 0.5, so the edge of the light's range lies at distance 1.
        EXPECT_NEAR(out.MultiplyPoint3(Vector3f(7, 0, 0)).x, 0.5f, 1e-6f);

        SharedLightData& spot = Make(kLightSpot, Vector3f(0, 0, 0));
        ComputeWorldToLightMatrix(spot, out);
        const Vector4f p = out.MultiplyVector4(Vector4f(0, 0, 5, 1));
        // w is the divisor of the cookie projection, the cone's full width at this depth: 5 /
        // range 10 = 0.5, times 2 tan 15° = 0.536, gives about 0.268.
        EXPECT_NEAR(p.w, 2.0f / spot.m_CotanHalfSpotAngle * 0.5f, 1e-6f);
    }

    TEST_F(LightShaderParametersTest, KeywordsOfEachType)
    {
        struct Case
        {
            int type;
            bool cookie;
            int expect; // -1 none
        } cases[] = {{kLightSpot, false, kLightKeywordSpot},
                     {kLightDirectional, false, kLightKeywordDirectional},
                     {kLightDirectional, true, kLightKeywordDirectionalCookie},
                     {kLightPoint, false, kLightKeywordPoint},
                     {kLightPoint, true, kLightKeywordPointCookie},
                     {kLightRectangle, false, -1}};
        for (const Case& c : cases)
        {
            SharedLightData& light = Make(c.type, Vector3f(0, 0, 0));
            light.m_HasCookie = c.cookie;
            // Leaves a keyword on as an earlier light would; the cases that are not a plain spot
            // have to clear it.
            context.keywords.Enable(kLightKeywordSpot);
            SetLightKeywords(light, context);
            // Bits 0 to 4 are the light-type keywords; an expect of -1 matches none, so all five
            // must be off.
            for (int bit = 0; bit <= 4; ++bit)
                EXPECT_EQ(context.keywords.IsEnabled(bit), bit == c.expect) << c.type << " " << bit;
        }
    }

    TEST_F(LightShaderParametersTest, GammaColourSpaceEncodesTheRecordColour)
    {
        // Linear space is the default while the colour space is not known.
        SharedLightData& light = Make(kLightPoint, Vector3f(0, 0, 0));
        light.m_FinalColor = ColorRGBAf(2.0f, 0.002f, 0.5f, 0.3f);
        FillLightShaderRecord(light);
        EXPECT_EQ(light.m_ShaderRecord.color, light.m_FinalColor);
        EXPECT_NEAR(LightLinearToGamma(2.0f), std::pow(2.0f, 0.45454547f), 1e-6f);
        // Small values lie on the straight part of the sRGB curve, 12.92 x 0.002 = 0.02584, where
        // the plain power checked above would give a different result.
        EXPECT_NEAR(LightLinearToGamma(0.002f), 0.02584f, 1e-6f);
    }

    TEST_F(LightShaderParametersTest, ForwardBaseAndVertexLitLights)
    {
        InstallNullDevice();
        SharedLightData& sun = Make(kLightDirectional, Vector3f(0, 0, 0));
        SharedLightData& a = Make(kLightPoint, Vector3f(1, 2, 3));
        SharedLightData& b = Make(kLightPoint, Vector3f(4, 5, 6));
        std::vector<VisibleLight> visible(3);
        SharedLightData* blocksOf[3] = {&sun, &a, &b};
        for (int i = 0; i < 3; ++i)
        {
            visible[size_t(i)].light = blocksOf[i];
            visible[size_t(i)].type = blocksOf[i]->m_Type;
            visible[size_t(i)].cullingMask = 0xFFFFFFFFu;
        }
        ForwardActiveLights active{visible.data(), visible.size(), true};
        ForwardLightSettings settings;
        settings.pixelLightLimit = 1;
        ForwardRendererData renderer;
        dynamic_array<uint8_t> buffer(kMemTempAlloc);
        // Light 1 fills the budget between scores 100 and 17.5: it fades, and as the first vertex
        // light it gets the rest of its colour.
        visible.push_back(visible[2]);
        // push_back may have moved the array and has raised the count to 4, so the view is
        // refreshed before the list is built.
        active.lights = visible.data();
        active.count = visible.size();
        const LightScore sorted[] = {{0, 100}, {1, 40}, {2, 17.5f}, {3, 10}};
        const size_t offset =
            BuildForwardLightList(buffer, sorted, 4, active, renderer, nullptr, false, settings, 0.0f);
        const ForwardLightList& list = GetForwardLightList(buffer, offset);
        ASSERT_EQ(list.pixelLightCount, 1u);
        // With a fade of 1 the rest, 1 - fade, would be 0 and the colour check below would compare
        // with black.
        ASSERT_NE(list.lastPixelLightFade, 1.0f);
        SetupForwardBaseLights(list, *m_Device, context, nullptr, nullptr);
        EXPECT_TRUE(context.keywords.IsEnabled(kLightKeywordVertexLight));
        EXPECT_TRUE(context.keywords.IsEnabled(kLightKeywordDirectional));
        EXPECT_NEAR(Vector(kShaderVecLightColor0).x, (1.0f - list.lastPixelLightFade) * a.m_ShaderRecord.color.r,
                    1e-6f);
        EXPECT_EQ(Vector("kolvi_4LightPosX0").x, 1.0f);
        EXPECT_EQ(Vector("kolvi_4LightAtten0").x, 25.0f / 100.0f);
        // The forward pass gets the vector towards the light, so the record's direction (0, 0, 1)
        // arrives negated.
        EXPECT_EQ(Vector(kShaderVecWorldSpaceLightPos0), Vector4f(0, 0, -1, 0));

        // Vertex-lit: only directional lights set neither SPOT nor POINT.
        buffer.clear();
        settings.flags = kForwardVertexLit;
        const LightScore onlySun[] = {{0, 1}};
        const ForwardLightList& vertexLit = GetForwardLightList(
            buffer, BuildForwardLightList(buffer, onlySun, 1, active, renderer, nullptr, false, settings, 0.0f));
        context.keywords.Enable(kLightKeywordPoint);
        SetupVertexLitLights(vertexLit, *m_Device, context);
        EXPECT_FALSE(context.keywords.IsEnabled(kLightKeywordSpot));
        EXPECT_FALSE(context.keywords.IsEnabled(kLightKeywordPoint));
        EXPECT_EQ(Vector(kShaderVecVertexLightParams), Vector4f(1, 0, 1, 0));
        // Slot 1 lies past the single light; it is expected to hold a forward direction instead of
        // zeros.
        EXPECT_EQ(Vector(kShaderVecLightPosition0 + 1), Vector4f(0, 0, 1, 0));
    }

    // Rectangles are fractions of an eye, so on 100 x 50 pixels an x of 0.1 and a y of 0.2 are
    // both 10. In the first array case the left eye covers x 10..30, y 10..20 and the right x
    // 50..60, y 20..30. Their union is x 10..60, y 10..30, and the origin (10, 20) moves it to
    // (20, 30, 50, 20). A zero rectangle is left out, since it would drag the union's corner to
    // the origin.
    TEST_F(LightShaderParametersTest, AnAdditiveLightsScissorIsEachEyesRectangleWhereThatEyeDraws)
    {
        // Two 100 x 50 eyes side by side in a target whose origin is at (10, 20): the left half
        // at x 10, the right at x 110.
        const RectInt leftHalf(10, 20, 100, 50);
        const RectInt rightHalf(110, 20, 100, 50);
        const RectInt none(0, 0, 0, 0);
        struct Case
        {
            const char* what;
            Rectf rects[2];
            bool stereo;
            int mode;
            // Without the origin, mono x is 0.5 x 100 = 50 instead of 60. Side by side, the 100
            // pixels between the halves remain, so the right eye's 10 becomes 110.
            bool addOrigin;
            RectInt scissor; // the device's scissor
            // Cut to the eye's own half: a left rectangle from 0.9 to 1.4 spans 90..140, stops at
            // 100 and becomes (100, 20, 10, 50) with the origin added. A missed eye keeps its
            // half's corner with size 0.
            RectInt eyes[2]; // the per-eye scissors side by side (mode 1)
        } cases[] = {
            {"mono: the left eye's rectangle in the viewport",
             {Rectf(0.5f, 0.0f, 0.25f, 1.0f), Rectf(0, 0, 1, 1)},
             false,
             0,
             true,
             RectInt(60, 20, 25, 50),
             {none, none}},
            {"mono without the viewport's origin",
             {Rectf(0.5f, 0.0f, 0.25f, 1.0f), Rectf(0, 0, 1, 1)},
             false,
             0,
             false,
             RectInt(50, 0, 25, 50),
             {none, none}},
            {"slices of an array: the union of both eyes",
             {Rectf(0.1f, 0.2f, 0.2f, 0.2f), Rectf(0.5f, 0.4f, 0.1f, 0.2f)},
             true,
             2,
             true,
             RectInt(20, 30, 50, 20),
             {none, none}},
            {"array: an empty eye does not widen the union",
             {Rectf(0, 0, 0, 0), Rectf(0.5f, 0.4f, 0.1f, 0.2f)},
             true,
             2,
             true,
             RectInt(60, 40, 10, 10),
             {none, none}},
            {"side by side: each eye's rectangle in its own half",
             {Rectf(0.6f, 0.2f, 0.2f, 0.4f), Rectf(0.1f, 0.2f, 0.2f, 0.4f)},
             true,
             1,
             true,
             RectInt(70, 30, 20, 20),
             {RectInt(70, 30, 20, 20), RectInt(120, 30, 20, 20)}},
            {"side by side without the target's origin: the right half still lies right",
             {Rectf(0.6f, 0.2f, 0.2f, 0.4f), Rectf(0.1f, 0.2f, 0.2f, 0.4f)},
             true,
             1,
             false,
             RectInt(60, 10, 20, 20),
             {RectInt(60, 10, 20, 20), RectInt(110, 10, 20, 20)}},
            {"side by side: a rectangle past its half's edge stops there",
             {Rectf(0.9f, 0.0f, 0.5f, 1.0f), Rectf(-0.5f, 0.0f, 0.6f, 1.0f)},
             true,
             1,
             true,
             RectInt(100, 20, 10, 50),
             {RectInt(100, 20, 10, 50), RectInt(110, 20, 10, 50)}},
            {"side by side: an eye the light misses draws nothing",
             {Rectf(0.2f, 0.2f, 0.2f, 0.2f), Rectf(0, 0, 0, 0)},
             true,
             1,
             true,
             RectInt(30, 30, 20, 10),
             {RectInt(30, 30, 20, 10), RectInt(110, 20, 0, 0)}},
        };
        GfxDevice& device = InstallNullDevice();
        device.SetStereoViewport(0, leftHalf);
        device.SetStereoViewport(1, rightHalf);
        const RectInt viewport(10, 20, 100, 50);
        for (const Case& c : cases)
        {
            device.DisableScissor();
            // Clears the eye scissors so that a rectangle from the previous case cannot pass for
            // this one's result.
            GfxStereoScissors cleared{};
            device.SetStereoConstants(cleared);
            SetLightScissorRect(c.rects, c.stereo, 0, false, viewport, c.addOrigin, c.mode, device);
            EXPECT_TRUE(device.IsScissorEnabled()) << c.what;
            EXPECT_EQ(c.scissor, device.GetScissorRect()) << c.what;
            for (int eye = 0; eye < 2; ++eye)
                EXPECT_EQ(c.eyes[eye], device.GetStereoSupport().GetEyeScissor(eye)) << c.what << ", eye " << eye;
        }
    }

} // namespace
