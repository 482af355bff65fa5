/*
 * Checks shadow map preparation piece by piece, mostly through tables of named cases: map sizes,
 * split tables, matrices, caster culling, the split masks of casters, render job slices and the
 * draw sort. Most light tests create a SharedLightData with one reference, set its fields, run a
 * single function and release what they created. Tests of CalculateShadowSplits skip
 * PrepareShadowMap, so they fill the header's light copy, split table and cull data by hand.
 * Device limits live in global graphics caps, so tests that change them save a copy first and put
 * it back.
 */
#include "Runtime/Camera/ShadowMapJob.h"

#include "Runtime/Camera/Culling/CasterTestScene.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/GfxDevice/GfxDeviceTestFixture.h"
#include "Runtime/Lighting/VisibleLight.h"
#include "Runtime/Lighting/SharedLightData.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Profiler/ProfilerManager.h"
#include "Runtime/Shaders/ShaderPassContext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

// An orthographic camera gets 0.4 even with a field of view of 200, so the angle is ignored there.
// For perspective, 60 degrees gives 0.4 x (1 - 1/3) = 0.267 and 90 gives 0.2, while 200 would give
// a negative offset (0.4 x -0.11) and is clamped to 0.
TEST(ShadowMapJob, SphereOffsetFollowsTheFieldOfView)
{
    struct Case
    {
        bool orthographic;
        float fov;
        float expect;
    } const cases[] = {{true, 200.0f, 0.4f},
                       {false, 60.0f, 0.4f * (1.0f - 60.0f / 180.0f)},
                       {false, 200.0f, 0.0f},
                       {false, 90.0f, 0.2f}};
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(c.expect, CalculateShadowSphereOffset(c.orthographic, c.fov)) << c.fov;
}

TEST(ShadowMapJob, LightShadowFade)
{
    // With distance and fade end both 100, the fade starts at s = 100 - 20 = 80, so z = 1 / 20 =
    // 0.05 and w = -80 / 20 = -4. A receiver at depth 80 then gets 80 x 0.05 - 4 = 0 and one at
    // 100 gets 1.
    const Vector4f fade = CalculateLightShadowFade(1000.0f, 0.75f, 100.0f, 100.0f);
    EXPECT_FLOAT_EQ(0.25f, fade.x);
    EXPECT_FLOAT_EQ(10.0f, fade.y);
    EXPECT_FLOAT_EQ(0.05f, fade.z);
    EXPECT_FLOAT_EQ(-4.0f, fade.w);
    // A fade end of 0 would put the start of the fade below zero, so it is a case of its own: the
    // slope is 0 and the offset 1, which makes depth x z + w equal 1 at every depth.
    const Vector4f none = CalculateLightShadowFade(1000.0f, 1.0f, 100.0f, 0.0f);
    EXPECT_TRUE(std::isinf(none.y));
    EXPECT_EQ(0.0f, none.z);
    EXPECT_EQ(1.0f, none.w);
}

namespace
{
    // Device limits of the size tests, restored afterwards.
    class ShadowMapSizeTest : public ::testing::Test
    {
      protected:
        void SetUp() override
        {
            // The whole struct is copied before any field changes, so a test may overwrite further
            // caps (the video memory, for instance) without restoring them itself.
            m_Saved = GetGraphicsCaps();
            // Both device limits sit well above the largest size the cases expect (4096), so the
            // screen extent, the shift and the memory decide the results and not the machine that
            // runs the tests.
            GetGraphicsCaps().maxRenderTextureSize = 16384;
            GetGraphicsCaps().maxCubemapSize = 16384;
        }
        // The caps are global to the process, and gtest runs TearDown after a failed test body
        // too, so later tests do not inherit the altered limits.
        void TearDown() override { GetGraphicsCaps() = m_Saved; }
        GraphicsCaps m_Saved;
    };

    TEST_F(ShadowMapSizeTest, SizesFollowTheScreenTheShiftAndTheMemory)
    {
        ShadowCullData cull;
        cull.viewportWidth = 1920;
        cull.viewportHeight = 1080;
        // The order of the steps shows in the directional cases: 8192 shifted by 3 is 1024,
        // whereas shifting the limited 4096 would give 512, so the shift comes before the memory
        // limit. A custom 3000 is rounded up to the next power of two, 4096, regardless of the 1 %
        // extent and of the 256 MB that hold the directional map to 2048. The tiny point light
        // covers 1920 x 0.001, about 2 pixels, and still gets the minimum of 16.
        struct Case
        {
            const char* name;
            int lightType;
            Vector2f fraction;
            int shift;
            int custom;
            float memory;
            int expect;
        } const cases[] = {
            {"directional, 1 GB: 8192 limited to 4096", kLightDirectional, Vector2f(1, 1), 0, -1, 1024, 4096},
            {"directional, 256 MB", kLightDirectional, Vector2f(1, 1), 0, -1, 256, 2048},
            {"directional, shift 3", kLightDirectional, Vector2f(1, 1), 3, -1, 1024, 1024},
            {"spot over a quarter", kLightSpot, Vector2f(0.25f, 0.25f), 0, -1, 1024, 1024},
            {"point over 1 %", kLightPoint, Vector2f(0.01f, 0.01f), 0, -1, 1024, 32},
            {"point, tiny", kLightPoint, Vector2f(0.001f, 0.001f), 0, -1, 1024, 16},
            {"custom 3000", kLightSpot, Vector2f(0.01f, 0.01f), 0, 3000, 256, 4096},
            {"area lights", kLightRectangle, Vector2f(1, 1), 0, -1, 1024, 128},
        };
        for (const Case& c : cases)
        {
            // GetShadowMapSize has no memory argument and takes the amount from the caps, so it
            // must be set before each call.
            GetGraphicsCaps().videoMemoryMB = c.memory;
            EXPECT_EQ(c.expect, GetShadowMapSize(cull, c.lightType, c.fraction, c.shift, c.custom)) << c.name;
        }
    }

    // In stereo the eye that sees more of the light sizes its map, per component; a mono light
    // ignores the second rectangle whatever it holds.
    TEST_F(ShadowMapSizeTest, AStereoLightIsSizedByTheEyeThatSeesMoreOfIt)
    {
        // With 1 GB the memory limit stays above 2048, the largest size expected below, so each
        // result depends on the screen fraction alone.
        GetGraphicsCaps().videoMemoryMB = 1024;
        ShadowCullData cull;
        cull.viewportWidth = 1920;
        cull.viewportHeight = 1080;
        // Only the width and height of a rectangle count: the right eye's x offset of 0.4 leaves
        // the fraction at 0.25. In the last case the eyes give (0.25, 0.01) and (0.01, 0.5), and
        // the result (0.25, 0.5) belongs to neither. Its height covers 0.5 x 1080 = 540 pixels
        // against the 0.25 x 1920 = 480 of the width, enough to step from 1024 to 2048.
        struct Case
        {
            const char* name;
            bool stereo;
            Rectf left, right;
            Vector2f fraction;
            int spotSize;
        } const cases[] = {
            {"mono: the first eye only", false, Rectf(0, 0, 0.05f, 0.05f), Rectf(0, 0, 0.5f, 0.5f),
             Vector2f(0.05f, 0.05f), 256},
            {"right eye sees more", true, Rectf(0, 0, 0.05f, 0.05f), Rectf(0.4f, 0, 0.25f, 0.25f),
             Vector2f(0.25f, 0.25f), 1024},
            {"left eye sees more", true, Rectf(0, 0, 0.25f, 0.25f), Rectf(0, 0, 0.05f, 0.05f), Vector2f(0.25f, 0.25f),
             1024},
            {"each component on its own", true, Rectf(0, 0, 0.25f, 0.01f), Rectf(0, 0, 0.01f, 0.5f),
             Vector2f(0.25f, 0.5f), 2048},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            VisibleLight light;
            light.stereo = c.stereo;
            light.screenRects[0] = c.left;
            light.screenRects[1] = c.right;
            const Vector2f fraction = GetShadowMapScreenFraction(light);
            EXPECT_FLOAT_EQ(c.fraction.x, fraction.x);
            EXPECT_FLOAT_EQ(c.fraction.y, fraction.y);
            EXPECT_EQ(c.spotSize, GetShadowMapSize(cull, kLightSpot, fraction, 0, -1));
        }
    }

    // The split table and the resolution shift: one split for local lights and orthographic
    // cameras, the quality level's cascades on a tier that uses them, and 1 % more a step after
    // the last split.
    TEST(ShadowMapJob, TheSplitTableFollowsTheLightTheCameraAndTheQuality)
    {
        QualitySetting quality;
        quality.shadowCascades = 4;
        quality.shadowCascade2Split = 0.25f;
        quality.shadowCascade4Split = Vector3f(0.1f, 0.3f, 0.6f);
        // The shift is 3 minus a resolution, so the quality level's 3 gives shift 0 to the case
        // whose light asks for -1. The spot light's 5 would give -2 and is held at 0.
        quality.shadowResolution = 3;
        // The cases with one split differ in the reason for it: a tier without cascades, an
        // orthographic camera, or a local light. Each is given a quality level of four cascades,
        // so a missing check would show up as extra splits.
        struct Case
        {
            const char* name;
            int type, cascades, resolution;
            bool orthographic, tier;
            std::vector<float> fractions;
            int shift;
        } const cases[] = {
            {"directional, four cascades", kLightDirectional, 4, -1, false, true, {0, 0.1f, 0.3f, 0.6f, 1}, 0},
            {"directional, two cascades", kLightDirectional, 2, 0, false, true, {0, 0.25f, 1, 1.01f, 1.01f * 1.01f}, 3},
            {"the tier without cascades",
             kLightDirectional,
             4,
             2,
             false,
             false,
             {0, 1, 1.01f, 1.01f * 1.01f, 1.01f * 1.01f * 1.01f},
             1},
            {"an orthographic camera",
             kLightDirectional,
             4,
             1,
             true,
             true,
             {0, 1, 1.01f, 1.01f * 1.01f, 1.01f * 1.01f * 1.01f},
             2},
            {"a spot light", kLightSpot, 4, 5, false, true, {0, 1, 1.01f, 1.01f * 1.01f, 1.01f * 1.01f * 1.01f}, 0},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            quality.shadowCascades = c.cascades;
            SharedLightData* light = SharedLightData::Create(kMemRenderer);
            light->Reset();
            light->m_Type = c.type;
            light->m_Shadows.m_Resolution = c.resolution;
            ShadowCullData cull;
            // Near 0.5 and shadow distance 40.5 leave a span of exactly 40, so a split distance is
            // 0.5 + 40 x fraction: fraction 0.1 lies at 4.5, 0.3 at 12.5 and 1 at 40.5.
            cull.nearClip = 0.5f;
            cull.shadowDistance = 40.5f;
            cull.orthographic = c.orthographic;
            ShadowMapJobHeader* header = CreateShadowMapJobHeader(*light);
            FillShadowMapSplitTable(*header, *light, cull, &quality, c.tier);
            // The expected count is read off the fractions: {0, 0.25, 1, ...} stops at index 2, so
            // two splits. Each row needs an entry of at least 1, or the loop runs past the end of
            // the vector.
            int splits = 1; // the last split ends at fraction 1
            while (c.fractions[size_t(splits)] < 1.0f)
                ++splits;
            EXPECT_EQ(header->cascadeCount, splits);
            EXPECT_EQ(header->resolutionShift, c.shift);
            // Past the last split the distance grows from the previous distance and is not
            // recomputed from the fraction. After 40.5 comes 40.5 x 1.01 = 40.905, while 0.5 + 40
            // x 1.01 would be 40.9, a gap the tolerance of 1e-4 can tell apart. The running value
            // therefore has to survive from one iteration to the next.
            float distance = 0.0f;
            for (int i = 0; i < 5; ++i)
            {
                EXPECT_FLOAT_EQ(header->splitFractions[i], c.fractions[size_t(i)]) << "fraction " << i;
                if (i <= header->cascadeCount)
                    distance = 0.5f + 40.0f * c.fractions[size_t(i)];
                else
                    distance *= 1.01f;
                EXPECT_NEAR(header->splitDistances[i], distance, 1e-4f) << "distance " << i;
            }
            // Each creation reference is returned once. Since the header holds a reference of its
            // own on the light, the two releases could also run the other way round.
            header->Release();
            light->Release();
        }
    }

    // No caster is added, so casterBounds keeps its empty default, and that is what turns all four
    // cascades off.
    TEST(ShadowMapJob, DirectionalSplitsWithoutCastersAreDisabled)
    {
        SharedLightData* light = SharedLightData::Create(kMemRenderer);
        light->Reset();
        light->m_Type = kLightDirectional;
        ShadowMapJobHeader* header = CreateShadowMapJobHeader(*light);
        header->lightType = kLightDirectional;
        header->lightForward = Vector3f(0, 0, 1);
        header->width = header->height = 1024;
        header->cascadeCount = 4;
        header->cullData.shadowDistance = 50;
        // Five fractions bound four splits: 0, 0.25, 0.5, 0.75 and 1.
        for (int i = 0; i <= 4; ++i)
            header->splitFractions[i] = 0.25f * float(i);
        CalculateShadowSplits(*header);
        // The tile layout depends on the cascade count and not on the casters: four cascades still
        // share the map as 2 x 2 tiles when none of them draws.
        EXPECT_EQ(2, header->columns);
        EXPECT_EQ(2, header->rows);
        Matrix4x4f expected;
        expected.SetOrtho(-1, 1, -1, 1, 0.1f, 10.0f);
        for (const ShadowCascadeInfo& split : header->splits)
        {
            EXPECT_FALSE(split.enabled);
            EXPECT_TRUE(CompareApproximately4x4(expected, split.projection));
        }
        header->Release();
        light->Release();
    }

    // Splits that draw nothing still reach the shaders' cascade matrices: each must give w = 1
    // at the near depth, never a zero matrix (a divide by zero in the receiver).
    TEST(ShadowMapJob, SplitsThatDrawNothingMapToTheNearDepth)
    {
        struct Case
        {
            const char* name;
            int type;
            bool reversedDepth;
        } const cases[] = {
            {"directional without casters", kLightDirectional, false},
            {"directional without casters, reversed depth", kLightDirectional, true},
            {"spot, cascades 1-3 unused, reversed depth", kLightSpot, true},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            SharedLightData* light = SharedLightData::Create(kMemRenderer);
            light->Reset();
            light->m_Type = c.type;
            light->m_Range = 10.0f;
            light->Precalc();
            ShadowMapJobHeader* header = CreateShadowMapJobHeader(*light);
            // The type and range are given twice, once on the light and once in the header's copy,
            // because nothing here copies them over. Keep the two in step when adding a case.
            header->lightType = c.type;
            header->reach = 10.0f;
            header->reversedDepth = c.reversedDepth;
            header->lightForward = Vector3f(0, 0, 1);
            header->width = header->height = 1024;
            header->cascadeCount = 4;
            header->cullData.shadowDistance = 50;
            for (int i = 0; i <= 4; ++i)
                header->splitFractions[i] = 0.25f * float(i);
            CalculateShadowSplits(*header);
            // With only the last column filled, each point (x, y, z, 1) becomes (0, 0, d, 1): the
            // divide by w is harmless and the depth is constant. d is the near end of the depth
            // range, 1 with reversed depth and 0 otherwise.
            Matrix4x4f expected;
            expected.SetZero();
            expected.Get(3, 3) = 1.0f;
            expected.Get(2, 3) = c.reversedDepth ? 1.0f : 0.0f;
            // A spot light's real map sits in split 0, so its matrix is not the constant one and
            // the check starts at 1. A directional light without casters has four such splits.
            for (int i = c.type == kLightSpot ? 1 : 0; i < 4; ++i)
                EXPECT_TRUE(CompareApproximately4x4(expected, header->worldToShadow[i])) << i;
            header->Release();
            light->Release();
        }
    }

    // The derived fixture supplies the graphics device, whose built-in parameters the test reads
    // back after the calls.
    class CascadeConstantsTest : public GfxDeviceTest
    {
    };

    TEST_F(CascadeConstantsTest, OneCascadeSetsTheSingleCascadeKeyword)
    {
        // Matrix i scales x by i + 1, which gives each cascade a different scale, so the ratios
        // checked below cannot match by accident.
        Matrix4x4f matrices[4];
        for (int i = 0; i < 4; ++i)
            matrices[i].SetScale(Vector3f(float(i + 1), 1, 1));
        const float splits[5] = {0.3f, 5, 10, 20, 40};
        const Vector4f spheres[4] = {Vector4f(1, 2, 3, 4), Vector4f(0, 0, 0, 9), Vector4f(0, 0, 0, 16),
                                     Vector4f(0, 0, 0, 25)};
        // Four comes last on purpose: the checks after the loop read the device values left by the
        // final call and expect all four cascades to be set.
        for (int cascades : {1, 2, 4})
        {
            // The context is new for each count, so the keyword switched on for one cascade cannot
            // carry over to two or four.
            ShaderPassContext context;
            SetShadowCascadeConstants(matrices, cascades, splits, spheres, context);
            EXPECT_EQ(cascades == 1, context.keywords.IsEnabled(kKeywordShadowsSingleCascade)) << cascades;
        }
        const BuiltinShaderParamValues& builtins = GetGfxDevice().GetBuiltinParamValues();
        // Each cascade's scale is relative to the first: the x scales 1, 2, 3 and 4 give 1 for the
        // first, 1/2 for the second and 1/4 for the fourth.
        const Vector4f scales = builtins.GetVectorParam(kShaderVecShadowCascadeScales);
        EXPECT_FLOAT_EQ(1.0f, scales.x);
        EXPECT_NEAR(0.5f, scales.y, 1e-5f);
        EXPECT_NEAR(0.25f, scales.w, 1e-5f);
        // Cascade i runs from splits[i] to splits[i + 1], so the fourth one starts at 20 and ends
        // at 40.
        EXPECT_FLOAT_EQ(20.0f, builtins.GetVectorParam(kShaderVecLightSplitsNear).w);
        EXPECT_FLOAT_EQ(40.0f, builtins.GetVectorParam(kShaderVecLightSplitsFar).w);
        // The sphere's w goes through unchanged: the 9 given for the second cascade is expected
        // back as 9, so callers must pass the radius already squared.
        EXPECT_FLOAT_EQ(9.0f, builtins.GetVectorParam(kShaderVecShadowSplitSqRadii).y);
    }

    TEST(ShadowMapJob, LocalLightsNearAndFarPlanes)
    {
        // A point light's near plane of 0.01 is raised to 0.05, and its far plane lies that same
        // 0.05 past the reach, at 5.05. A spot light ends at its range. Without a near plane
        // setting the range of 200 gives only 0.1, while a set value of 0.2 is kept, so the limit
        // of 0.1 does not cut down a plane the light asks for.
        struct Case
        {
            const char* name;
            int type;
            float range;
            float nearPlane;
            float expectNear;
            float expectFar;
        } const cases[] = {
            {"point of reach 5, near plane 0.01", kLightPoint, 5.0f, 0.01f, 0.05f, 5.05f},
            {"spot of range 20, near plane 0.2", kLightSpot, 20.0f, 0.2f, 0.2f, 20.0f},
            {"spot of range 200: at most 0.1", kLightSpot, 200.0f, 0.0f, 0.1f, 200.0f},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            SharedLightData* light = SharedLightData::Create(kMemRenderer);
            light->Reset();
            light->m_Type = c.type;
            light->m_Range = c.range;
            light->Precalc();
            ShadowMapJobHeader* header = CreateShadowMapJobHeader(*light);
            header->lightType = c.type;
            header->reach = c.range;
            header->shadowNearPlane = c.nearPlane;
            CalculateShadowSplits(*header);
            Matrix4x4f expected;
            if (c.type == kLightPoint)
            {
                // Six square views of 90 degrees meet edge to edge and cover all directions, so
                // the faces share one projection and differ only in their views.
                expected.SetPerspective(90.0f, 1.0f, c.expectNear, c.expectFar);
                for (const Matrix4x4f& face : header->faceProjections)
                    EXPECT_TRUE(CompareApproximately4x4(expected, face));
            }
            else
            {
                // The test never sets the cotangent itself; it reads what the light holds after
                // Precalc, which therefore has to run before this point.
                expected.SetPerspectiveCotan(light->m_CotanHalfSpotAngle, c.expectNear, c.expectFar);
                EXPECT_TRUE(CompareApproximately4x4(expected, header->spotProjection));
            }
            header->Release();
            light->Release();
        }
    }

    // A depth cube is read by direction: the texel a face draws at normalized (x, y) must be the
    // one a lookup of that direction finds, with the major axis choosing the face and the two
    // others giving its s and t (the GL cube map table, s and t in -1..1 here).
    TEST(ShadowMapJob, PointFacesDrawWhereCubeLookupsRead)
    {
        // The table follows the face order +X, -X, +Y, -Y, +Z, -Z, because the loop uses the face
        // index to pick the case. For +X the lookup takes s = -z / x and t = -y / x, so (1, 0.25,
        // 0.5) reads at (-0.5, -0.25); for +Y it takes s = x / y and t = z / y, so (0.25, 1, 0.5)
        // reads at (0.25, 0.5).
        struct Case
        {
            const char* face;
            Vector3f direction;
            float s;
            float t;
        } const cases[] = {
            {"+X", Vector3f(1.0f, 0.25f, 0.5f), -0.5f, -0.25f}, {"-X", Vector3f(-1.0f, 0.25f, 0.5f), 0.5f, -0.25f},
            {"+Y", Vector3f(0.25f, 1.0f, 0.5f), 0.25f, 0.5f},   {"-Y", Vector3f(0.25f, -1.0f, 0.5f), 0.25f, -0.5f},
            {"+Z", Vector3f(0.25f, 0.5f, 1.0f), 0.25f, -0.5f},  {"-Z", Vector3f(0.25f, 0.5f, -1.0f), -0.25f, -0.5f},
        };
        SharedLightData* light = SharedLightData::Create(kMemRenderer);
        light->Reset();
        light->m_Type = kLightPoint;
        light->m_Range = 10.0f;
        light->Precalc();
        ShadowMapJobHeader* header = CreateShadowMapJobHeader(*light);
        header->lightType = kLightPoint;
        header->reach = 10.0f;
        // A light away from the origin makes the views prove their translation as well; at the
        // origin a view that left it out would still pass.
        header->lightPosition = Vector3f(3.0f, -2.0f, 1.0f);
        CalculateShadowSplits(*header);
        for (int face = 0; face < 6; ++face)
        {
            const Case& c = cases[face];
            SCOPED_TRACE(c.face);
            // Matrices apply from right to left, so the point goes through the view first and then
            // through the projection.
            const Matrix4x4f viewProjection = header->faceProjections[face] * header->faceViews[face];
            Vector3f clip;
            // The point lies 2 units along the major axis, inside the reach of 10. The 90 degree
            // projection divides by that depth, so the factor of 2 cancels and clip x and y equal
            // the direction's own ratios.
            viewProjection.PerspectiveMultiplyPoint3(header->lightPosition + c.direction * 2.0f, clip);
            EXPECT_NEAR(c.s, clip.x, 1e-5f);
            EXPECT_NEAR(c.t, clip.y, 1e-5f);
            // In front of the face, inside its depth range.
            EXPECT_GT(clip.z, -1.0f);
            EXPECT_LT(clip.z, 1.0f);
            // A mirrored face would also turn the casters' winding round.
            const Matrix4x4f& view = header->faceViews[face];
            // The first three rows of the view are the face's axes in world space. For a rotation,
            // right x up points along back and the product is 1; for a mirrored view it would be
            // -1.
            const Vector3f right(view.Get(0, 0), view.Get(0, 1), view.Get(0, 2));
            const Vector3f up(view.Get(1, 0), view.Get(1, 1), view.Get(1, 2));
            const Vector3f back(view.Get(2, 0), view.Get(2, 1), view.Get(2, 2));
            EXPECT_NEAR(1.0f, Dot(Cross(right, up), back), 1e-5f);
        }
        header->Release();
        light->Release();
    }

    TEST(ShadowMapJob, LightsThatLeaveLightmappedCastersOut)
    {
        // The cases fix the order of the checks. Baked and subtractive lights exclude although
        // they have no occlusion channel, so they are decided before the channel is looked at. The
        // realtime light has mode 1, which excludes in the shadowmask case, but its missing
        // channel decides first. Modes 1 and 2 are paired with the opposite default to show that
        // they override it, and the two mode 0 rows differ in the default alone.
        struct Case
        {
            const char* name;
            bool baked;
            int bakeType;
            int mixedMode;
            int occlusionChannel;
            int casterMode;
            bool byDefault;
            bool excludes;
        } const cases[] = {
            {"realtime, no occlusion channel, mode 1", false, kLightBakeRealtime, 0, -1, 1, true, false},
            {"mixed subtractive whatever the mode", true, kLightBakeMixed, 1, -1, 2, false, true},
            {"baked", true, kLightBakeBaked, 0, -1, 2, false, true},
            {"shadowmask, mode 0 follows the default (on)", true, kLightBakeMixed, 2, 0, 0, true, true},
            {"shadowmask, mode 0 follows the default (off)", true, kLightBakeMixed, 2, 0, 0, false, false},
            {"shadowmask, mode 1", true, kLightBakeMixed, 2, 1, 1, false, true},
            {"shadowmask, mode 2", true, kLightBakeMixed, 2, 1, 2, true, false},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            SharedLightData* light = SharedLightData::Create(kMemRenderer);
            light->Reset();
            light->m_BakingOutput.isBaked = c.baked;
            light->m_BakingOutput.lightmapBakeMode.lightmapBakeType = c.bakeType;
            light->m_BakingOutput.lightmapBakeMode.mixedLightingMode = c.mixedMode;
            light->m_BakingOutput.occlusionMaskChannel = c.occlusionChannel;
            light->m_LightShadowCasterMode = c.casterMode;
            EXPECT_EQ(c.excludes, LightExcludesLightmappedCasters(*light, c.byDefault));
            light->Release();
        }
    }

    // The cull data of a camera at `position` looking along +z.
    ShadowCullData CameraCullData(const Matrix4x4f& projection, const Vector3f& position, float nearPlane,
                                  float farPlane, float shadowDistance)
    {
        // Camera space looks down -z, so a camera that faces world +z needs its z axis flipped
        // after the move to the origin. Seen from (0, 0, -100), the point (0, 0, 5) first moves to
        // z = 105 and then becomes -105, which is 105 units ahead.
        ShadowCullData data;
        Matrix4x4f flip, translate;
        flip.SetScale(Vector3f(1, 1, -1));
        translate.SetTranslate(-position);
        data.worldToCamera = flip * translate;
        data.projection = projection;
        data.viewProjection = projection * data.worldToCamera;
        // The inverse is taken from the finished product, so it has to follow the two lines above.
        // cameraToWorld keeps its default; the tests that calculate splits from a camera fill it
        // in themselves.
        Matrix4x4f::Invert_Full(data.viewProjection, data.invViewProjection);
        data.cameraPosition = position;
        data.cameraForward = Vector3f(0, 0, 1);
        // The projection's own range and the clip range are set to the same values. The sphere
        // stays off and the layer distances stay 0, so the shadow distance is what limits the
        // receivers.
        data.projectionNear = data.nearClip = nearPlane;
        data.projectionFar = data.farClip = farPlane;
        data.shadowDistance = shadowDistance;
        return data;
    }

    // A spot light keeps the casters in its cone, a point light those in its sphere, a
    // directional light every caster; none keeps a renderer that casts no shadows. (The camera's
    // box holds every caster.)
    TEST(ShadowMapJob, ShadowCastersFollowTheLightsReach)
    {
        CasterScene scene;
        scene.Add({0, 0, 5}, {0.5f, 0.5f, 0.5f});       // 0 ahead
        scene.Add({0, 0, -5}, {0.5f, 0.5f, 0.5f});      // 1 behind
        scene.Add({8, 0, 5}, {0.5f, 0.5f, 0.5f});       // 2 beside the cone, within the sphere
        scene.Add({0, 0, 12}, {0.5f, 0.5f, 0.5f});      // 3 beyond the reach
        scene.Add({0, 0, 5}, {0.5f, 0.5f, 0.5f}, 0, 0); // 4 casts no shadows
        CullResults results;
        // The casters are in the second source and the first stays empty, which checks that each
        // source gets its own list and that indices count from the start of their source.
        results.sourceCount = 2;
        results.sources[1].nodes = scene.nodes.data();
        results.sources[1].bounds = scene.bounds.data();
        results.sources[1].count = scene.nodes.size();
        // From z = -100 the box reaches from -99 to 100 and 50 units to each side, and the shadow
        // distance matches it. The view therefore rejects no caster, and the light's volume alone
        // decides.
        Matrix4x4f box;
        box.SetOrtho(-50, 50, -50, 50, 1, 200);
        const ShadowCullData cullData = CameraCullData(box, Vector3f(0, 0, -100), 1, 200, 200);
        // Caster 2 separates the shapes: the cone is at most 5.5 wide at its depth while the
        // caster starts at x = 7.5, yet its nearest point is about 8.7 from the light, within the
        // sphere of 10. Caster 3 starts at z = 11.5, past the reach. The override box ends at x =
        // 2 and z = 6, so it drops both; a point light uses it and a directional light ignores it.
        struct Case
        {
            const char* name;
            int type;
            bool cullingMatrix;
            std::vector<int32_t> casters;
        } const cases[] = {
            {"spot of 90 degrees along +z", kLightSpot, false, {0}},
            {"point", kLightPoint, false, {0, 1, 2}},
            {"directional", kLightDirectional, false, {0, 1, 2, 3}},
            {"point with a culling matrix round the light", kLightPoint, true, {0, 1}},
            {"directional, its culling matrix left out", kLightDirectional, true, {0, 1, 2, 3}},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            SharedLightData* light = SharedLightData::Create(kMemRenderer);
            light->Reset();
            light->m_Type = c.type;
            light->m_Range = 10.0f;
            light->m_SpotAngle = 90.0f;
            // A box 12 units deep and 4 wide round the light: the casters ahead and behind.
            light->m_Shadows.m_UseCullingMatrixOverride = c.cullingMatrix;
            light->m_Shadows.m_CullingMatrixOverride.SetOrtho(-2, 2, -2, 2, -6, 6);
            light->Precalc();
            VisibleLight visible;
            visible.light = light;
            visible.position = Vector3f(0, 0, 0);
            IndexList lists[2];
            // The lists only point into this array, so it has to live as long as they are read.
            dynamic_array<int32_t> indices(kMemTempAlloc);
            const MinMaxAABB bounds = CullShadowCasters(visible, results, cullData, lists, indices);
            EXPECT_EQ(0, lists[0].size);
            EXPECT_EQ(c.casters, std::vector<int32_t>(lists[1].indices, lists[1].indices + lists[1].size));
            // The bounds join the casters' whole boxes without clipping them to the light's
            // volume. For the plain point light that is x from -0.5 to 8.5 and z from -5.5 to 5.5.
            // Taking minima and maxima does not round, so exact comparison works.
            MinMaxAABB expected;
            for (int32_t i : c.casters)
                expected.Encapsulate(MinMaxAABB(scene.bounds[size_t(i)]));
            EXPECT_EQ(expected.GetMin(), bounds.GetMin());
            EXPECT_EQ(expected.GetMax(), bounds.GetMax());
            light->Release();
        }
    }

    // Preparing a light's map is one "Shadows.PrepareShadowmap" sample, whether or not a map
    // comes of it; a light whose caster bounds are empty leaves before it and gets no map.
    TEST(ShadowMapJob, PreparingAMapIsOneProfilerSamplePastEmptyCasterBounds)
    {
        ProfilerMarker* marker =
            const_cast<ProfilerMarker*>(GetProfilerManager()->GetMarker("Shadows.PrepareShadowmap"));
        ASSERT_NE(nullptr, marker);
        CullResults results;
        Matrix4x4f box;
        box.SetOrtho(-50, 50, -50, 50, 1, 200);
        const ShadowCullData cullData = CameraCullData(box, Vector3f(0, 0, -100), 1, 200, 200);
        SharedLightData* light = SharedLightData::Create(kMemRenderer);
        light->Reset();
        light->m_Type = kLightSpot;
        light->Precalc();
        VisibleLight visible;
        visible.light = light;
        // Both cases return null, so only the sample count tells whether preparation left before
        // the marker or inside it.
        struct Case
        {
            const char* name;
            MinMaxAABB bounds;
            uint64_t samples;
        } const cases[] = {
            {"empty caster bounds", MinMaxAABB(), 0},
            {"bounds but no caster to draw", MinMaxAABB(Vector3f(-1, -1, -1), Vector3f(1, 1, 1)), 1},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            // Each case has its own recorder, so the samples of one do not add to the count of the
            // next.
            ProfilerRecorder* recorder = GetProfilerManager()->CreateRecorder(marker);
            ASSERT_NE(nullptr, recorder);
            recorder->SetEnabled(true);
            EXPECT_EQ(nullptr, PrepareShadowMap(cullData, visible, c.bounds, results, nullptr));
            EXPECT_EQ(c.samples, recorder->GetSampleCount());
            recorder->Release();
        }
        light->Release();
    }

    // The camera's culling callback also culls a directional light's casters (it keeps the even
    // nodes here), not a local light's.
    TEST(ShadowMapJob, TheCamerasCullingCallbackCullsDirectionalCasters)
    {
        // The four casters get the indices 0 to 3 in the order they are added, and the callback's
        // even and odd test relies on that.
        CasterScene scene;
        for (float x : {-2.0f, -1.0f, 0.0f, 1.0f})
            scene.Add({x, 0, 5}, {0.25f, 0.25f, 0.25f});
        CullResults results;
        results.sourceCount = 1;
        results.sources[0].nodes = scene.nodes.data();
        results.sources[0].bounds = scene.bounds.data();
        results.sources[0].count = scene.nodes.size();
        // The lambda captures nothing, which is what lets it convert to a plain function pointer.
        results.parameters.cullingCallback = [](const SceneNode*, const AABB*, int32_t* indices, int count, void*)
        {
            int kept = 0;
            // The list is compacted in place. The write position never passes the read position,
            // so no index is overwritten before it is read: 0, 1, 2, 3 becomes 0, 2 with a count
            // of 2.
            for (int i = 0; i < count; ++i)
                if (indices[i] % 2 == 0)
                    indices[kept++] = indices[i];
            return kept;
        };
        Matrix4x4f box;
        box.SetOrtho(-50, 50, -50, 50, 1, 200);
        const ShadowCullData cullData = CameraCullData(box, Vector3f(0, 0, -100), 1, 200, 200);
        // The farthest caster is about 5.4 units from the light, inside the point light's range of
        // 10, so it keeps all four unless the callback were applied to it.
        for (const int type : {int(kLightDirectional), int(kLightPoint)})
        {
            SharedLightData* light = SharedLightData::Create(kMemRenderer);
            light->Reset();
            light->m_Type = type;
            light->m_Range = 10.0f;
            light->Precalc();
            VisibleLight visible;
            visible.light = light;
            visible.position = Vector3f(0, 0, 0);
            IndexList lists[1];
            dynamic_array<int32_t> indices(kMemTempAlloc);
            CullShadowCasters(visible, results, cullData, lists, indices);
            const std::vector<int32_t> expected =
                type == kLightDirectional ? std::vector<int32_t>{0, 2} : std::vector<int32_t>{0, 1, 2, 3};
            EXPECT_EQ(expected, std::vector<int32_t>(lists[0].indices, lists[0].indices + lists[0].size)) << type;
            light->Release();
        }
    }

    // Only casters that can shade what the camera sees are kept: a camera at the origin looking
    // along +z (60 degrees, far 100, shadow distance 50). A light slanting down and forward keeps
    // the caster in view and one above the view whose shadow falls into it, not those below,
    // beside or behind the view or past its far plane; a point light inside the view keeps only
    // what is in the view, one above it also the caster between it and the view.
    TEST(ShadowMapJob, ShadowCastersAreThoseThatCanShadeTheView)
    {
        // At z = 10 the view of 60 degrees reaches 10 x tan 30 = 5.8 up, down and sideways, so
        // casters 1, 2 and 3 are well outside it.
        CasterScene scene;
        scene.Add({0, 0, 10}, {0.5f, 0.5f, 0.5f});   // 0 in view
        scene.Add({0, 30, 10}, {0.5f, 0.5f, 0.5f});  // 1 above the view
        scene.Add({0, -30, 10}, {0.5f, 0.5f, 0.5f}); // 2 below it
        scene.Add({100, 0, 10}, {0.5f, 0.5f, 0.5f}); // 3 far to the right
        scene.Add({0, 0, -10}, {0.5f, 0.5f, 0.5f});  // 4 behind the camera
        scene.Add({0, 0, 150}, {0.5f, 0.5f, 0.5f});  // 5 past the far plane
        CullResults results;
        results.sourceCount = 1;
        results.sources[0].nodes = scene.nodes.data();
        results.sources[0].bounds = scene.bounds.data();
        results.sources[0].count = scene.nodes.size();
        Matrix4x4f projection;
        projection.SetPerspective(60, 1, 0.3f, 100);
        const ShadowCullData cullData = CameraCullData(projection, Vector3f(0, 0, 0), 0.3f, 100, 50);
        // The directional light moves as far down as forward, so the shadow of caster 1 enters the
        // view near (0, 14.6, 25.4), before the shadow distance of 50. The point light at height 5
        // is just inside the view's 5.8, and caster 1 lies on its far side from the view; from
        // height 40 the same caster stands between light and view.
        struct Case
        {
            const char* name;
            int type;
            Vector3f position;
            std::vector<int32_t> casters;
        } const cases[] = {
            {"directional, down and forward", kLightDirectional, Vector3f(0, 0, 0), {0, 1}},
            {"point inside the view", kLightPoint, Vector3f(0, 5, 10), {0}},
            {"point above the view", kLightPoint, Vector3f(0, 40, 10), {0, 1}},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            SharedLightData* light = SharedLightData::Create(kMemRenderer);
            light->Reset();
            light->m_Type = c.type;
            light->m_Range = 100.0f;
            Matrix4x4f toWorld;
            // Turning +z by 45 degrees about the x axis gives a light direction of (0, -0.71,
            // 0.71), down and forward. A point light has no use for the rotation, only for the
            // position.
            toWorld.SetTRS(c.position, AxisAngleToQuaternion(Vector3f(1, 0, 0), 0.25f * float(M_PI)),
                           Vector3f(1, 1, 1));
            light->m_LightToWorld = toWorld;
            // Both directions of the transform are set, and before Precalc, so the light's
            // matrices agree with each other.
            Matrix4x4f::Invert_Full(toWorld, light->m_WorldToLight);
            light->Precalc();
            VisibleLight visible;
            visible.light = light;
            visible.position = c.position;
            IndexList lists[1];
            dynamic_array<int32_t> indices(kMemTempAlloc);
            CullShadowCasters(visible, results, cullData, lists, indices);
            EXPECT_EQ(c.casters, std::vector<int32_t>(lists[0].indices, lists[0].indices + lists[0].size));
            light->Release();
        }
    }

    // The planes of a frustum that faces a light straight from above: the bottom plane (casters
    // under the view shade nothing in it) and the planes through the bottom's edges and the light,
    // but no plane above the view (casters there shade it).
    TEST(ShadowMapJob, CasterPlanesOfALightFromAbove)
    {
        Matrix4x4f projection;
        projection.SetPerspective(60, 1, 0.3f, 100);
        const ShadowCullData cullData = CameraCullData(projection, Vector3f(0, 0, 0), 0.3f, 100, 50);
        Plane camera[6];
        ExtractProjectionPlanes(cullData.viewProjection, camera);
        ShadowCasterPlaneFrustum frustum;
        frustum.planes = camera;
        frustum.inverseCulling = cullData.invViewProjection;
        frustum.nearDepth = 0.3f;
        frustum.farDepth = 100;
        // The far factor shortens the frustum from 100 to 50, the shadow distance, so the edges
        // end where the last shadows can be received.
        frustum.farFactor = 0.5f;
        Plane planes[10];
        const Vector3f down(0, -1, 0);
        const int count = CalculateShadowCasterCullingPlanes(frustum, true, down, 0, planes);
        // Only the bottom plane faces the light (the sides are parallel to it and make no edge).
        ASSERT_EQ(1, count);
        EXPECT_NEAR(camera[kPlaneFrustumBottom].normal.y, planes[0].normal.y, 1e-6f);
        // Skipped, it still leaves no other plane; every plane keeps the view's centre inside.
        EXPECT_EQ(0, CalculateShadowCasterCullingPlanes(frustum, true, down, 1u << kPlaneFrustumBottom, planes));
        // Slanting the light forward makes the far plane face it, with edges to the sides.
        const Vector3f slant = Normalize(Vector3f(0.2f, -1, 1));
        // The bottom and far planes now count as facing the light. Anything above two must
        // therefore be a plane through an edge and the light, and ten is the size of the output
        // array.
        const int slanted = CalculateShadowCasterCullingPlanes(frustum, true, slant, 0, planes);
        EXPECT_GT(slanted, 2);
        EXPECT_LE(slanted, 10);
        // The point (0, 0, 20) lies between the near depth and the shadow distance, so it can
        // receive shadows. A plane turned the wrong way round would put it outside.
        for (int i = 0; i < slanted; ++i)
            EXPECT_GT(planes[i].GetDistanceToPoint(Vector3f(0, 0, 20)), 0.0f) << i;
    }

    // A header over casters of half-unit extents at the given centres, each its own range.
    ShadowMapJobHeader* MakeCasterHeader(SharedLightData& light, const std::vector<Vector3f>& centres)
    {
        ShadowMapJobHeader* header = CreateShadowMapJobHeader(light);
        for (size_t i = 0; i < centres.size(); ++i)
        {
            RenderNode& node = header->casterNodes.AppendNode();
            node.worldAABB = AABB(centres[i], Vector3f(0.5f, 0.5f, 0.5f));
            // The masks start with all bits set, so a bit the calculation fails to clear shows up
            // in the comparison. The entry range is empty because nothing is drawn.
            header->casterRanges.push_back(ShadowCasterRange{uint32_t(i), 0, 0, 0xFF});
            // Without these bounds a directional light's splits would be switched off as having no
            // casters.
            header->casterBounds.Encapsulate(MinMaxAABB(node.worldAABB));
        }
        return header;
    }

    // Range i was made for caster i, so the tests can index the result by the position of a caster
    // in their list.
    std::vector<uint8_t> Masks(const ShadowMapJobHeader& header)
    {
        std::vector<uint8_t> masks;
        for (const ShadowCasterRange& range : header.casterRanges)
            masks.push_back(range.splitMask);
        return masks;
    }

    // Each caster is drawn only into the cascades it can shade: four stable-fit cascades of a
    // camera at the origin looking along +z under a light shining straight down.
    TEST(ShadowMapJob, CastersReachOnlyTheCascadesTheyShade)
    {
        SharedLightData* light = SharedLightData::Create(kMemRenderer);
        light->Reset();
        light->m_Type = kLightDirectional;
        light->Precalc();
        // In the resulting masks bit k stands for cascade k, so 1 means the first cascade only and
        // 8 the fourth only.
        ShadowMapJobHeader* header =
            MakeCasterHeader(*light, {Vector3f(0, 0, 3), Vector3f(0, 0, 70), Vector3f(0, 0, -200), Vector3f(0, 50, 3)});
        header->lightType = kLightDirectional;
        header->lightForward = Vector3f(0, -1, 0);
        header->shadowProjection = kShadowProjectionStableFit;
        header->cascadeCount = 4;
        header->width = header->height = 1024;
        // The fractions put the split distances at about 0.3, 7, 20.2, 46.9 and 100. The caster at
        // z = 3 falls in the first slice and the one at z = 70 in the last.
        const float fractions[5] = {0.0f, 0.067f, 0.2f, 0.467f, 1.0f};
        for (int i = 0; i < 5; ++i)
        {
            header->splitFractions[i] = fractions[i];
            header->splitDistances[i] = 0.3f + 99.7f * fractions[i];
        }
        ShadowCullData& cull = header->cullData;
        cull.worldToCamera.SetScale(Vector3f(1, 1, -1));
        Matrix4x4f::Invert_Full(cull.worldToCamera, cull.cameraToWorld);
        // The near and far values match the defaults of the cull data's projection and clip
        // ranges, which is why they are not set here. A different range would need those fields
        // too.
        cull.projection.SetPerspective(60.0f, 1.0f, 0.3f, 1000.0f);
        cull.viewProjection = cull.projection * cull.worldToCamera;
        Matrix4x4f::Invert_Full(cull.viewProjection, cull.invViewProjection);
        cull.shadowDistance = 100.0f;
        cull.viewportWidth = cull.viewportHeight = 1024.0f;
        CalculateShadowSplits(*header);
        const std::vector<uint8_t> masks = Masks(*header);
        EXPECT_EQ(1u, masks[0]) << "near the camera: the first cascade holds it whole";
        EXPECT_EQ(8u, masks[1]) << "far away: the last cascade only";
        EXPECT_EQ(0u, masks[2]) << "behind the camera, beyond every cascade";
        // Only the first bit is checked, since the expectation is that the height of 50 does not
        // cost this caster the cascade below it; its other bits are left open.
        EXPECT_NE(0u, masks[3] & 1u) << "high above the first cascade, its shadow falls into it";
        header->Release();
        light->Release();
    }

    // Under close fit every caster starts in every cascade; a light coming towards the camera
    // from ahead and above then keeps a caster out of the slices nearer than it (its shadow
    // falls away from them) and out of the slice behind it that its map reaches but whose near
    // plane it lies before.
    TEST(ShadowMapJob, CloseFitCastersLeaveTheCascadesTheyCannotShade)
    {
        SharedLightData* light = SharedLightData::Create(kMemRenderer);
        light->Reset();
        light->m_Type = kLightDirectional;
        light->Precalc();
        // The slices are the same as in the stable-fit test, so z = 3 lies in the first and z = 30
        // in the third, between 20.2 and 46.9. At z = 30 the view reaches down to -17.3, so the
        // caster at y = -10 is visible itself.
        ShadowMapJobHeader* header = MakeCasterHeader(*light, {Vector3f(0, 0, 3), Vector3f(0, -10, 30)});
        header->lightType = kLightDirectional;
        // The light falls as fast as it comes closer. From (0, -10, 30) the shadow reaches the
        // second slice's far end at z = 20.2 with y near -19.8, where the view's lower edge is at
        // -11.7, so it passes below that slice.
        header->lightForward = Normalize(Vector3f(0, -1, -1));
        header->shadowProjection = kShadowProjectionCloseFit;
        header->cascadeCount = 4;
        header->width = header->height = 1024;
        const float fractions[5] = {0.0f, 0.067f, 0.2f, 0.467f, 1.0f};
        for (int i = 0; i < 5; ++i)
        {
            header->splitFractions[i] = fractions[i];
            header->splitDistances[i] = 0.3f + 99.7f * fractions[i];
        }
        ShadowCullData& cull = header->cullData;
        cull.worldToCamera.SetScale(Vector3f(1, 1, -1));
        Matrix4x4f::Invert_Full(cull.worldToCamera, cull.cameraToWorld);
        cull.projection.SetPerspective(60.0f, 1.0f, 0.3f, 100.0f);
        cull.viewProjection = cull.projection * cull.worldToCamera;
        Matrix4x4f::Invert_Full(cull.viewProjection, cull.invViewProjection);
        cull.projectionNear = cull.nearClip = 0.3f;
        // This far plane differs from the default of 1000, so the clip and projection ranges have
        // to be set to agree with the matrix.
        cull.projectionFar = cull.farClip = 100.0f;
        cull.shadowDistance = 100.0f;
        cull.viewportWidth = cull.viewportHeight = 1024.0f;
        CalculateShadowSplits(*header);
        const std::vector<uint8_t> masks = Masks(*header);
        EXPECT_EQ(1u, masks[0]) << "in the first slice, before the others";
        EXPECT_EQ(4u, masks[1]) << "in the third slice: before the last one's near plane, its shadow below the second";
        header->Release();
        light->Release();
    }

    // A point light's casters are drawn into the cube faces whose views they meet.
    TEST(ShadowMapJob, CastersReachOnlyThePointFacesTheyMeet)
    {
        SharedLightData* light = SharedLightData::Create(kMemRenderer);
        light->Reset();
        light->m_Type = kLightPoint;
        light->m_Range = 10.0f;
        light->Precalc();
        // Bits follow the cube face order, +X in bit 0 to -Z in bit 5. The caster at (3, 0, 3)
        // lies on the diagonal where +X and +Z meet and has to be drawn into both, or its shadow
        // would be cut at the seam.
        struct Case
        {
            const char* name;
            Vector3f centre;
            uint8_t mask;
        } const cases[] = {
            {"along +x", Vector3f(5, 0, 0), 1u << 0},  {"along -x", Vector3f(-5, 0, 0), 1u << 1},
            {"below", Vector3f(0, -4, 0), 1u << 3},    {"between +x and +z", Vector3f(3, 0, 3), (1u << 0) | (1u << 4)},
            {"along -z", Vector3f(0, 0, -6), 1u << 5},
        };
        // The centres are taken from the cases in order, so mask i can be compared with case i.
        std::vector<Vector3f> centres;
        for (const Case& c : cases)
            centres.push_back(c.centre);
        ShadowMapJobHeader* header = MakeCasterHeader(*light, centres);
        header->lightType = kLightPoint;
        header->reach = 10.0f;
        CalculateShadowSplits(*header);
        const std::vector<uint8_t> masks = Masks(*header);
        for (size_t i = 0; i < masks.size(); ++i)
            EXPECT_EQ(cases[i].mask, masks[i]) << cases[i].name;
        header->Release();
        light->Release();
    }

    // A split's caster ranges go to at most one render job per 128 ranges and never to more jobs
    // than the device offers; the last job takes the remainder.
    TEST(ShadowMapJob, CasterRangesAreDealtToRenderJobs)
    {
        // The job count is the ranges divided by 128, rounded up and then limited by the device:
        // 300 gives 3 jobs of 100. 129 ranges on a single device job stay together, so the limit
        // wins over the 128. 1001 over 8 jobs gives 125 each and 126 for the last. No ranges, or a
        // device that offers no jobs, still give one job.
        struct Case
        {
            int ranges, deviceJobs, jobs, perJob;
        } const cases[] = {
            {300, 8, 3, 100}, {1000, 8, 8, 125}, {130, 8, 2, 65}, {129, 1, 1, 129},
            {0, 8, 1, 0},     {1001, 8, 8, 125}, {50, 0, 1, 50},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::to_string(c.ranges) + " ranges, " + std::to_string(c.deviceJobs) + " device jobs");
            const ShadowRenderJobSlices slices = SliceShadowRenderJobs(c.ranges, c.deviceJobs);
            EXPECT_EQ(c.jobs, slices.jobCount);
            EXPECT_EQ(c.perJob, slices.perJob);
        }
    }

    // Caster draws come out in key order whatever their arrival: short runs (insertion sort
    // only), long ones through the partitions, and adversarial ones that spend the depth budget
    // and end in the heap sort; nothing outside the array is touched.
    TEST(ShadowMapJob, CasterDrawsSortByKeyAndKeepTheirNodes)
    {
        enum class Order
        {
            kRandom,
            kSorted,
            kReversed,
            kAllEqual,
            kOrganPipe,
            kFewKeys,
        };
        struct Case
        {
            const char* name;
            size_t count;
            Order order;
        } const cases[] = {
            {"one", 1, Order::kRandom},
            {"two reversed", 2, Order::kReversed},
            {"31 random", 31, Order::kRandom},
            {"32 random", 32, Order::kRandom},
            {"1000 random", 1000, Order::kRandom},
            {"1000 sorted", 1000, Order::kSorted},
            {"1000 reversed", 1000, Order::kReversed},
            {"1000 equal", 1000, Order::kAllEqual},
            {"4096 organ pipe", 4096, Order::kOrganPipe},
            {"777 few keys", 777, Order::kFewKeys},
        };
        // A copy of this draw goes before and after the sorted range, so a write one place outside
        // it changes a guard's key.
        const ShadowCasterDraw kGuard{0xDEADBEEFCAFEF00Dull, 0xABABABABu, 0xCDCDCDCDu};
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            std::vector<ShadowCasterDraw> draws(c.count + 2, kGuard);
            // Each case restarts from the same fixed seed, so a failure repeats exactly. The
            // unsigned arithmetic of the generator is meant to wrap round.
            uint64_t seed = 0x9E3779B97F4A7C15ull;
            for (size_t i = 0; i < c.count; ++i)
            {
                seed = seed * 6364136223846793005ull + 1442695040888963407ull;
                uint64_t key = 0;
                switch (c.order)
                {
                case Order::kRandom:
                    key = seed;
                    break;
                case Order::kSorted:
                    key = i;
                    break;
                case Order::kReversed:
                    key = c.count - i;
                    break;
                case Order::kAllEqual:
                    key = 42;
                    break;
                case Order::kOrganPipe:
                    // The keys climb from 0 to 2047 and then fall from 2048 to 1, so nearly all of
                    // them appear once in each half.
                    key = i < c.count / 2 ? i : c.count - i;
                    break;
                case Order::kFewKeys:
                    // The remainder is taken before the left shift, so the keys are 0, 1 or 2
                    // times 2^40. Their low 32 bits are all zero, and a comparison that dropped
                    // the upper half would see nothing but ties.
                    key = (seed >> 33) % 3 << 40;
                    break;
                }
                // The node index records the arrival so each draw can be traced back.
                draws[i + 1] = ShadowCasterDraw{key, uint32_t(i), uint32_t(key & 0xFFFFFFFFu)};
            }
            // The copy keeps the order of arrival, so a draw's node index finds its original key
            // and entry after sorting.
            std::vector<ShadowCasterDraw> expected(draws.begin() + 1, draws.end() - 1);
            SortShadowCasterDraws(draws.data() + 1, c.count);
            EXPECT_EQ(kGuard.key, draws.front().key);
            EXPECT_EQ(kGuard.key, draws.back().key);
            std::vector<bool> seen(c.count, false);
            for (size_t i = 1; i <= c.count; ++i)
            {
                const ShadowCasterDraw& d = draws[i];
                if (i > 1)
                {
                    ASSERT_LE(draws[i - 1].key, d.key) << "at " << i - 1;
                }
                // This has to be an assertion that ends the test, because the index is used on
                // `seen` and `expected` right after. With as many draws as nodes and no node seen
                // twice, the output is a permutation of the input.
                ASSERT_LT(d.nodeIndex, c.count);
                EXPECT_FALSE(seen[d.nodeIndex]);
                seen[d.nodeIndex] = true;
                EXPECT_EQ(expected[d.nodeIndex].key, d.key);
                EXPECT_EQ(expected[d.nodeIndex].entryIndex, d.entryIndex);
            }
        }
    }

    // Soft shadows need quality shadows above 1, a shadow distance and a device that does not keep
    // them hard.
    TEST(ShadowMapJob, SoftShadowsNeedTheQualityTheDistanceAndTheDevice)
    {
        // No fixture restores the caps here. The checks are all EXPECT, which carry on after a
        // failure, so the restoring line at the end is reached; an ASSERT in between could skip
        // it.
        const GraphicsCaps saved = GetGraphicsCaps();
        EXPECT_TRUE(SoftShadowsEnabled(2, 50.0f));
        EXPECT_FALSE(SoftShadowsEnabled(1, 50.0f));
        EXPECT_FALSE(SoftShadowsEnabled(2, 0.0f));
        // The arguments below are those of the first check, which passed, so the device flag alone
        // accounts for the different answer.
        GetGraphicsCaps().disableSoftShadows = true;
        EXPECT_FALSE(SoftShadowsEnabled(2, 50.0f));
        GetGraphicsCaps() = saved;
    }
} // namespace
