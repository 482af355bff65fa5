/*
 * Checks the culling parameters computed from a camera, and the log entries a context makes when
 * its blit shader is not found. The camera tests set up the fixture's camera, call
 * FillScriptableCullingParameters and compare the result with values worked out by hand or rebuilt
 * from the camera's own matrices. Quality settings are global state: SetUp takes them out of the
 * manager context, UseQuality puts a test's own there, and TearDown brings back the earlier ones.
 */
#include "Runtime/Camera/ScriptableRenderLoop/ScriptableRenderContext.h"

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/CameraTestFixture.h"
#include "Runtime/Math/Plane.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Logging/LogAssert.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
    // The base fixture provides m_Camera and m_Transform; the expected numbers below assume its
    // 100 by 50 pixel view, hence an aspect of 2, and a camera at z = -10 looking along +z.
    class ScriptableCullingFixture : public CameraTestFixture
    {
      protected:
        void SetUp() override
        {
            CameraTestFixture::SetUp();
            // With a null manager the fill code skips the quality level, so a test that never
            // calls UseQuality sees shadows bounded by the far plane alone.
            m_PreviousQuality = GetManagerFromContext(kQualitySettings);
            SetManagerInContext(kQualitySettings, nullptr);
            m_Transform->SetPosition(Vector3f(0, 0, -10));
            m_Camera->SetFieldOfView(60);
            m_Camera->SetNear(0.5f);
            m_Camera->SetFar(100);
        }
        void TearDown() override
        {
            // The slot goes back first, so that the manager context no longer points at m_Quality
            // when that object is freed.
            SetManagerInContext(kQualitySettings, m_PreviousQuality);
            if (m_Quality != nullptr)
                Object::DestroyAndFree(m_Quality);
            CameraTestFixture::TearDown();
        }
        void UseQuality(float shadowDistance, int shadows)
        {
            if (m_Quality == nullptr)
            {
                m_Quality = Object::Produce<QualitySettings>();
                m_Quality->Reset();
            }
            // Every level gets the same values, so the result does not depend on which level is
            // current.
            for (QualitySetting& level : m_Quality->GetLevels())
            {
                level.shadowDistance = shadowDistance;
                level.shadows = shadows;
            }
            SetManagerInContext(kQualitySettings, m_Quality);
        }
        // Planes are packed as four floats, normal then distance, so plane 2 starts at index 8. A
        // point p lies on a plane when Dot(normal, p) + distance is 0.
        static void ExpectPlane(const float* planes, int index, const Vector3f& normal, float distance)
        {
            EXPECT_NEAR(normal.x, planes[index * 4 + 0], 1e-4f) << "plane " << index;
            EXPECT_NEAR(normal.y, planes[index * 4 + 1], 1e-4f) << "plane " << index;
            EXPECT_NEAR(normal.z, planes[index * 4 + 2], 1e-4f) << "plane " << index;
            EXPECT_NEAR(distance, planes[index * 4 + 3], 1e-3f) << "plane " << index;
        }

        Object* m_PreviousQuality = nullptr;
        QualitySettings* m_Quality = nullptr;
    };

    struct LoggedEntry
    {
        std::string message, file;
        int line, mode;
    };
    // Global because the log callback is a lambda without captures; the test clears it first,
    // since it outlives a single run.
    std::vector<LoggedEntry> g_ContextLog;

    // Without its blit shader a context logs once per context made, from the context's own
    // source and line, and the next context tries again.
    TEST_F(ScriptableCullingFixture, AContextWithoutItsBlitShaderSaysSoEachTime)
    {
        g_ContextLog.clear();
        {
            ScopedLogCallback collect(
                [](const LogEntry& entry, LogType, bool) {
                    g_ContextLog.push_back({entry.message, entry.file, entry.line, entry.mode});
                });
            // Both contexts are alive together. The first leaves no material behind, so the second
            // looks for the shader again and logs a second entry.
            ScriptableRenderContext first;
            ScriptableRenderContext second;
        }
        ASSERT_EQ(2u, g_ContextLog.size());
        for (const LoggedEntry& entry : g_ContextLog)
        {
            EXPECT_EQ("Unable to use Blit. Shader is not yet initialized!", entry.message);
            // The path and the line are literals that the constructor passes to the log call, so
            // they stay the same when code there moves.
            EXPECT_EQ("Runtime/Graphics/ScriptableRenderLoop/ScriptableRenderContext", entry.file);
            EXPECT_EQ(157, entry.line);
            EXPECT_EQ(kLogMessageFlagError, entry.mode);
        }
    }

    TEST_F(ScriptableCullingFixture, CameraGivesItsPlanesMatricesAndDirections)
    {
        ScriptableCullingParameters p;
        ASSERT_TRUE(FillScriptableCullingParameters(*m_Camera, false, p));
        EXPECT_EQ(6, p.cullingPlaneCount);
        EXPECT_EQ(m_Camera->GetInstanceID(), p.cameraInstanceID);
        EXPECT_EQ(-1.0f, p.accurateOcclusionThreshold);
        EXPECT_EQ(6, p.maximumPortalCullingJobs);
        // Lighting and probes always; occlusion as the camera says (on by default).
        EXPECT_EQ(kScriptableCullingNeedsLighting | kScriptableCullingNeedsReflectionProbes |
                      kScriptableCullingOcclusionCull,
                  p.cullingOptions);
        // Without quality settings the far plane bounds the shadows.
        EXPECT_FLOAT_EQ(100.0f, p.shadowDistance);
        EXPECT_EQ(0, p.isOrthographic);
        EXPECT_FLOAT_EQ(60.0f, p.fieldOfView);
        EXPECT_FLOAT_EQ(-10.0f, p.position.z);

        const ScriptableCameraProperties& c = p.cameraProperties;
        EXPECT_FLOAT_EQ(100.0f, c.screenRect.width);
        EXPECT_FLOAT_EQ(50.0f, c.screenRect.height);
        EXPECT_FLOAT_EQ(2.0f, c.cameraAspect);
        EXPECT_FLOAT_EQ(0.5f, c.cameraNear);
        EXPECT_FLOAT_EQ(100.0f, c.cameraFar);
        EXPECT_NEAR(0.5f, c.projectionNear, 1e-4f);
        EXPECT_NEAR(100.0f, c.projectionFar, 1e-2f);
        EXPECT_NEAR(1.0f, c.viewDirection.z, 1e-6f);
        EXPECT_NEAR(1.0f, c.forward.z, 1e-6f);
        EXPECT_NEAR(1.0f, c.up.y, 1e-6f);
        EXPECT_NEAR(1.0f, c.right.x, 1e-6f);
        EXPECT_EQ(0, c.isOblique);
        // 1 because no projection was set on the camera; after SetProjectionMatrix the flag is 0,
        // as the straying cases check.
        EXPECT_EQ(1, c.isImplicitProjection);
        ExpectMatrix(m_Camera->GetProjectionMatrix() * m_Camera->GetWorldToCameraMatrix(), c.cullingMatrix,
                     "culling matrix");
        Matrix4x4f identity;
        identity.SetIdentity();
        ExpectMatrix(identity, c.projection * c.inverseProjection, "projection times its inverse");
        ExpectMatrix(identity, c.worldToCamera * c.cameraToWorld, "world-to-camera times its inverse");
        // The far shadow plane faces back at the shadow distance in front of the camera.
        ExpectPlane(c.shadowCullPlanes, kPlaneFrustumFar, Vector3f(0, 0, -1), -10.0f + 100.0f);
        // 1 * z + 9.5 is 0 at z = -9.5, half a unit in front of the camera, and the normal points
        // into the view.
        ExpectPlane(p.cullingPlanes, kPlaneFrustumNear, Vector3f(0, 0, 1), 10.0f - 0.5f);
    }

    TEST_F(ScriptableCullingFixture, ShadowDistanceAndCastersFollowTheQualityLevel)
    {
        // Turning shadows off clears just the casters flag; the distance of 40 is still reported.
        // A quality distance of 500 is cut to the far plane at 100.
        struct Case
        {
            const char* name;
            float qualityDistance;
            int shadows;
            float shadowDistance;
            bool casters;
        } cases[] = {
            {"nearer than the far plane", 40, 1, 40, true},
            {"beyond the far plane", 500, 2, 100, true},
            {"shadows off", 40, 0, 40, false},
        };
        // Zero means that a layer has no distance of its own. Layer 3 lies inside every shadow
        // distance tried, while the 80 of layer 4 is cut to 40 in two cases and kept when shadows
        // reach 100.
        float layers[32] = {};
        layers[3] = 20;
        layers[4] = 80;
        m_Camera->SetLayerCullDistances(layers);
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            UseQuality(c.qualityDistance, c.shadows);
            ScriptableCullingParameters p;
            ASSERT_TRUE(FillScriptableCullingParameters(*m_Camera, false, p));
            EXPECT_FLOAT_EQ(c.shadowDistance, p.shadowDistance);
            EXPECT_EQ(c.casters, (p.cullingOptions & kScriptableCullingShadowCasters) != 0);
            ExpectPlane(p.cameraProperties.shadowCullPlanes, kPlaneFrustumFar, Vector3f(0, 0, -1),
                        -10.0f + c.shadowDistance);
            // A layer's own distance where it is nearer, the shadow distance elsewhere.
            EXPECT_FLOAT_EQ(std::min(20.0f, c.shadowDistance), p.cameraProperties.shadowCullDistances[3]);
            EXPECT_FLOAT_EQ(std::min(80.0f, c.shadowDistance), p.cameraProperties.shadowCullDistances[4]);
            EXPECT_FLOAT_EQ(c.shadowDistance, p.cameraProperties.shadowCullDistances[0]);
            EXPECT_FLOAT_EQ(20.0f, p.cameraProperties.layerCullDistances[3]);
        }
    }

    TEST_F(ScriptableCullingFixture, StrayingProjectionCullsWithTheOneItsSettingsGive)
    {
        // The corner directions decide, not the angles themselves. Taking the angle as vertical,
        // 30 degrees against 60 moves a unit corner direction by about 0.37, over the limit of
        // 0.1, and 61 against 60 by about 0.01.
        struct Case
        {
            const char* name;
            float projectionFov;
            bool rebuilt;
        } cases[] = {
            {"half the field of view", 30, true},
            {"within a tenth", 61, false},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            Matrix4x4f own;
            own.SetPerspective(c.projectionFov, 2.0f, 0.5f, 100);
            m_Camera->SetProjectionMatrix(own);
            ScriptableCullingParameters p;
            ASSERT_TRUE(FillScriptableCullingParameters(*m_Camera, false, p));
            Matrix4x4f fromSettings;
            fromSettings.SetPerspective(60, 2.0f, 0.5f, 100);
            ExpectMatrix((c.rebuilt ? fromSettings : own) * m_Camera->GetWorldToCameraMatrix(),
                         p.cameraProperties.cullingMatrix, "culling matrix");
            // The flag tells how the projection was given, so it is 0 in both cases, whichever
            // matrix culls.
            EXPECT_EQ(0, p.cameraProperties.isImplicitProjection);
        }
        Matrix4x4f oblique;
        oblique.SetPerspective(60, 2.0f, 0.5f, 100);
        // A plain perspective matrix has 0 here; a value in the x or y column of the depth row
        // tilts the clip planes.
        oblique.Get(2, 1) = 0.25f;
        m_Camera->SetProjectionMatrix(oblique);
        ScriptableCullingParameters p;
        ASSERT_TRUE(FillScriptableCullingParameters(*m_Camera, false, p));
        EXPECT_EQ(1, p.cameraProperties.isOblique);
    }

    TEST_F(ScriptableCullingFixture, CameraThatCannotRenderFillsNothing)
    {
        m_Camera->SetNormalizedViewportRect(Rectf(0, 0, 0, 1));
        // The check is on raw bytes: a fill pattern shows any byte the call wrote.
        ScriptableCullingParameters p;
        std::memset(static_cast<void*>(&p), 0x5A, sizeof(p));
        EXPECT_FALSE(FillScriptableCullingParameters(*m_Camera, false, p));
        // Comparing whole objects covers padding as well, so a default fill made before the
        // validity check would show.
        ScriptableCullingParameters untouched;
        std::memset(static_cast<void*>(&untouched), 0x5A, sizeof(untouched));
        EXPECT_EQ(0, std::memcmp(&p, &untouched, sizeof(p)));
    }

    TEST_F(ScriptableCullingFixture, OrthographicCameraCullsWithItsOwnProjection)
    {
        m_Camera->SetOrthographic(true);
        // The size is half the height: with an aspect of 2 the view spans 20 by 10 units.
        m_Camera->SetOrthographicSize(5);
        ScriptableCullingParameters p;
        ASSERT_TRUE(FillScriptableCullingParameters(*m_Camera, true, p));
        EXPECT_EQ(1, p.isOrthographic);
        // No stereo device here: a stereo request culls with the camera's own matrices.
        EXPECT_EQ(0, p.cullingOptions & kScriptableCullingStereo);
        ExpectMatrix(m_Camera->GetProjectionMatrix() * m_Camera->GetWorldToCameraMatrix(),
                     p.cameraProperties.cullingMatrix, "culling matrix");
        ExpectMatrix(m_Camera->GetProjectionMatrix(), p.cameraProperties.implicitProjection, "implicit projection");
    }

} // namespace
