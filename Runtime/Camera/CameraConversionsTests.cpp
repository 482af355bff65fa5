#include "Runtime/Camera/CameraTestFixture.h"
#include "Runtime/Core/Services/XRServiceTestSupport.h"
#include "Runtime/Graphics/VRDeviceInterface.h"
#include "Runtime/GfxDevice/GfxDeviceTestFixture.h"
#include "Runtime/Math/Intersection.h"
#include "Runtime/Math/Quaternion.h"

#include <cmath>

namespace
{
    struct ConversionCameraSetup
    {
        const char* name;
        bool orthographic;
        Vector3f position;
        Quaternionf rotation;
    };

    const ConversionCameraSetup kPerspectiveMoved{"perspective at (1, 2, 3)", false, Vector3f(1, 2, 3),
                                                  Quaternionf::identity()};
    const ConversionCameraSetup kOrthographic{"orthographic size 5", true, Vector3f(0, 0, 0), Quaternionf::identity()};
    const ConversionCameraSetup kOrthographicTurned{"orthographic turned round", true, Vector3f(0, 0, 0),
                                                    Quaternionf(0, 1, 0, 0)};

    void ApplyCameraSetup(const ConversionCameraSetup& setup, Camera& camera, Transform& transform)
    {
        camera.SetOrthographic(setup.orthographic);
        camera.SetOrthographicSize(5);
        camera.SetFieldOfView(60);
        camera.SetNormalizedViewportRect(Rectf(0, 0, 1, 1));
        transform.SetPosition(setup.position);
        transform.SetRotation(setup.rotation);
    }

    void ExpectCameraVector(const Vector3f& expected, const Vector3f& actual, float tolerance, const char* what)
    {
        EXPECT_NEAR(expected.x, actual.x, tolerance) << what;
        EXPECT_NEAR(expected.y, actual.y, tolerance) << what;
        EXPECT_NEAR(expected.z, actual.z, tolerance) << what;
    }
} // namespace

// Reference values: a 100 x 50 target (aspect 2); tan(30 degrees) = 0.57735027.
TEST_F(CameraTestFixture, ScreenPointsConvertToWorldPointsAndBack)
{
    struct Case
    {
        const ConversionCameraSetup* camera;
        Vector3f screen;
        Vector3f world;
    } cases[] = {
        {&kPerspectiveMoved, Vector3f(50, 25, 10), Vector3f(1, 2, 13)},
        {&kPerspectiveMoved, Vector3f(100, 50, 10), Vector3f(12.547005f, 7.7735027f, 13)},
        {&kPerspectiveMoved, Vector3f(0, 0, 5), Vector3f(-4.7735027f, -0.88675135f, 8)},
        {&kPerspectiveMoved, Vector3f(75, 12.5f, 0.3f), Vector3f(1.1732051f, 1.9133975f, 3.3f)},
        {&kOrthographic, Vector3f(50, 25, 10), Vector3f(0, 0, 10)},
        {&kOrthographic, Vector3f(100, 50, 3), Vector3f(10, 5, 3)},
        {&kOrthographic, Vector3f(25, 12.5f, 7), Vector3f(-5, -2.5f, 7)},
        {&kOrthographic, Vector3f(0, 50, -2), Vector3f(-10, 5, -2)},
        {&kOrthographicTurned, Vector3f(100, 50, 3), Vector3f(-10, 5, -3)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.camera->name);
        SCOPED_TRACE(testing::Message() << "screen " << c.screen.x << ", " << c.screen.y << ", " << c.screen.z);
        ApplyCameraSetup(*c.camera, *m_Camera, *m_Transform);
        const Vector3f world = m_Camera->ScreenToWorldPoint(c.screen);
        ExpectCameraVector(c.world, world, 1e-4f, "screen to world");
        bool visible = false;
        const Vector3f screen = m_Camera->WorldToScreenPoint(c.world, 2, &visible);
        EXPECT_TRUE(visible);
        ExpectCameraVector(c.screen, screen, 1e-4f, "world to screen");

        // Viewport units through the world and back.
        const Vector3f viewport = m_Camera->ScreenToViewportPoint(c.screen);
        const Vector3f back = m_Camera->WorldToViewportPoint(m_Camera->ViewportToWorldPoint(viewport));
        ExpectCameraVector(viewport, back, 1e-5f, "viewport round trip");
        const Vector3f worldBack = m_Camera->ScreenToWorldPoint(m_Camera->WorldToScreenPoint(world));
        ExpectCameraVector(world, worldBack, 1e-5f * std::max(1.0f, Magnitude(world)), "world round trip");
    }
}

TEST_F(CameraTestFixture, RaysFromScreenPoints)
{
    ApplyCameraSetup(kOrthographic, *m_Camera, *m_Transform);
    for (Vector2f point : {Vector2f(0, 0), Vector2f(50, 25), Vector2f(100, 10)})
    {
        Ray ray = m_Camera->ScreenPointToRay(point);
        ExpectCameraVector(Vector3f(0, 0, 1), ray.direction, 1e-6f, "orthographic rays are parallel");
        EXPECT_NEAR(0.3f, ray.origin.z, 1e-4f) << "they start on the near plane";
    }
    ApplyCameraSetup(kPerspectiveMoved, *m_Camera, *m_Transform);
    Ray centre = m_Camera->ScreenPointToRay(Vector2f(50, 25));
    ExpectCameraVector(Vector3f(0, 0, 1), centre.direction, 1e-5f, "the centre ray runs along the axis");
    ExpectCameraVector(Vector3f(1, 2, 3.3f), centre.origin, 1e-5f, "from the near plane");
    Ray corner = m_Camera->ScreenPointToRay(Vector2f(100, 50));
    ExpectCameraVector(Normalize(Vector3f(11.547005f, 5.7735027f, 10)), corner.direction, 1e-5f, "a corner ray");
}

TEST_F(CameraTestFixture, DegenerateConversionsGiveZero)
{
    ApplyCameraSetup(kPerspectiveMoved, *m_Camera, *m_Transform);
    // A point in the camera's own plane has no screen position.
    bool visible = true;
    EXPECT_EQ(Vector3f(0, 0, 0), m_Camera->WorldToScreenPoint(Vector3f(1, 2, 3), 2, &visible));
    EXPECT_FALSE(visible);
    // Without a viewport nothing converts, and the error names the rect.
    m_Camera->SetNormalizedViewportRect(Rectf(0, 0, 0, 0));
    GfxLogCapture log;
    EXPECT_EQ(Vector3f(0, 0, 0), m_Camera->ScreenToWorldPoint(Vector3f(1, 1, 1)));
    EXPECT_EQ(1, log.Count("Screen position out of view frustum (screen pos 1.000000, 1.000000, 1.000000) (Camera "
                           "rect 0 0 0 0)"));
}

TEST_F(CameraTestFixture, FrustumCornersAndFarPlaneWidth)
{
    ApplyCameraSetup(kPerspectiveMoved, *m_Camera, *m_Transform);
    Vector3f corners[4];
    m_Camera->CalculateFrustumCorners(Rectf(0, 0, 1, 1), 10, 2, corners);
    ExpectCameraVector(Vector3f(-11.547005f, -5.7735027f, 10), corners[0], 1e-4f, "lower left");
    ExpectCameraVector(Vector3f(-11.547005f, 5.7735027f, 10), corners[1], 1e-4f, "upper left");
    ExpectCameraVector(Vector3f(11.547005f, 5.7735027f, 10), corners[2], 1e-4f, "upper right");
    ExpectCameraVector(Vector3f(11.547005f, -5.7735027f, 10), corners[3], 1e-4f, "lower right");
    EXPECT_NEAR(2309.401f, m_Camera->GetFarPlaneWidth(), 0.05f);
    Vector3f cameraPoint = m_Camera->ViewportToCameraPoint(Vector3f(0.5f, 0.5f, 7));
    EXPECT_NEAR(7.0f, cameraPoint.z, 1e-6f);
}

TEST_F(CameraTestFixture, PropertySettersClampAndStoreOnlyChanges)
{
    struct Case
    {
        float fieldOfView;
        float stored;
    } cases[] = {{0, 0.00001f}, {500, 179}, {-3, 0.00001f}, {45, 45}};
    for (const Case& c : cases)
    {
        m_Camera->SetFieldOfView(c.fieldOfView);
        EXPECT_FLOAT_EQ(c.stored, m_Camera->GetFieldOfView()) << c.fieldOfView;
    }
    m_Camera->SetProjectionMatrix(Matrix4x4f());
    m_Camera->SetOrthographic(true);
    EXPECT_EQ(1, m_Camera->GetProjectionMatrixMode()) << "switching the projection kind makes it implicit again";

    GfxLogCapture log;
    m_Camera->SetDepthTextureMode(Camera::kDepthTexDepthBit | Camera::kDepthTexMotionVectorsBit);
    EXPECT_TRUE(log.Messages().empty());
    EXPECT_EQ(5u, m_Camera->GetDepthTextureMode());
    m_Camera->SetDepthTextureMode(Camera::kDepthTexMotionVectorsBit);
    EXPECT_EQ(5u, m_Camera->GetDepthTextureMode());
    EXPECT_EQ(1, log.Count("Motion vectors require depth texture for camera with name 'Eye'"));
}

TEST_F(CameraTestFixture, RaycastWithoutDistanceOrPhysicsHitsNothing)
{
    ApplyCameraSetup(kPerspectiveMoved, *m_Camera, *m_Transform);
    Ray ray = m_Camera->ScreenPointToRay(Vector2f(50, 25));
    EXPECT_EQ(nullptr, m_Camera->RaycastTry(ray, 0));
    EXPECT_EQ(nullptr, m_Camera->RaycastTry2D(ray, 100));
}

namespace
{
    // Eyes half a unit either side of the camera; the right eye sees through a 90 degree lens.
    class ConversionEyesVRDevice : public IVRDevice
    {
      public:
        bool GetActive() const override { return true; }
        bool RendersToEyeTextures() const override { return true; }
        int GetEyeTextureWidth() const override { return 100; }
        int GetEyeTextureHeight() const override { return 50; }
        Matrix4x4f GetEyeViewMatrix(Camera* camera, int eye) const override
        {
            Matrix4x4f shift;
            shift.SetTranslate(Vector3f(eye == 0 ? 0.5f : -0.5f, 0, 0));
            return camera->GetWorldToCameraMatrix() * shift;
        }
        Matrix4x4f GetEyeProjectionMatrix(Camera* camera, int eye) const override
        {
            if (eye == 0)
                return camera->GetProjectionMatrix();
            Matrix4x4f wide;
            wide.SetPerspective(90.0f, 2.0f, 0.3f, 1000.0f);
            return wide;
        }
    };
} // namespace

// Eye 0 and 1 convert through that eye's view and projection while the camera renders stereo;
// eye 2 (and any eye of a camera drawn for no eye) through the camera's own.
TEST_F(CameraTestFixture, EyeConversionsUseTheEyesMatrices)
{
    ApplyCameraSetup(kPerspectiveMoved, *m_Camera, *m_Transform);
    ConversionEyesVRDevice vr;
    ScopedXRDevice xr(&vr);
    ASSERT_TRUE(m_Camera->GetStereoEnabled());
    struct Case
    {
        int eye;
        Vector3f screen;
        Vector3f world;
    } cases[] = {
        {0, Vector3f(50, 25, 10), Vector3f(0.5f, 2, 13)},    {1, Vector3f(50, 25, 10), Vector3f(1.5f, 2, 13)},
        {1, Vector3f(100, 50, 10), Vector3f(21.5f, 12, 13)}, {2, Vector3f(50, 25, 10), Vector3f(1, 2, 13)},
        {5, Vector3f(50, 25, 10), Vector3f(1, 2, 13)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "eye " << c.eye << ", screen " << c.screen.x << ", " << c.screen.y);
        ExpectCameraVector(c.world, m_Camera->ScreenToWorldPoint(c.screen, c.eye), 1e-4f, "screen to world");
        ExpectCameraVector(c.screen, m_Camera->WorldToScreenPoint(c.world, c.eye), 1e-3f, "world to screen");
        const Ray ray = m_Camera->ScreenPointToRay(Vector2f(c.screen.x, c.screen.y), c.eye);
        ExpectCameraVector(c.world, ray.origin + ray.direction * (9.7f / ray.direction.z), 1e-3f, "the ray");
    }
    const Vector3f wideCorner = m_Camera->ViewportToCameraPoint(Vector3f(1, 1, 10), 1);
    const Vector3f ownCorner = m_Camera->ViewportToCameraPoint(Vector3f(1, 1, 10), 2);
    EXPECT_NEAR(1.7320508f, wideCorner.y / ownCorner.y, 1e-3f) << "the right eye's lens is wider";

    m_Camera->SetTargetEye(0);
    ExpectCameraVector(Vector3f(1, 2, 13), m_Camera->ScreenToWorldPoint(Vector3f(50, 25, 10), 0), 1e-4f,
                       "a camera drawn for no eye has no eye matrices");
}
