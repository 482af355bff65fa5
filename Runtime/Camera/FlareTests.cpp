#include "Runtime/Camera/Flare.h"

#include "Runtime/Camera/CameraTestFixture.h"
#include "Runtime/Core/Services/PhysicsService.h"
#include "Runtime/Core/Services/ScopedService.h"
#include "Runtime/Input/TimeManagerTestSupport.h"
#include "Runtime/Math/Intersection.h"

#include <gtest/gtest.h>

#include <cmath>

// A fade steps by the frame's delta time only while the world plays; outside play (an editor
// view, a paused world) by a whole second, so a flare fades fully in or out in one update.
TEST(FlareFade, StepsByTheFrameTimeOnlyWhileTheWorldPlays)
{
    TestTimeManager time;
    const float delta = GetTimeManager().GetDeltaTime();
    ASSERT_NE(1.0f, delta) << "the test needs a frame time other than a second";
    const bool wasPlaying = IsPlaying();
    for (const bool playing : {true, false})
    {
        SetIsPlaying(playing);
        EXPECT_FLOAT_EQ(playing ? delta : 1.0f, FlareFadeSeconds()) << (playing ? "playing" : "not playing");
    }
    SetIsPlaying(wasPlaying);
}

TEST(FlareGeometry, ImageRectanglesOfTheTextureLayouts)
{
    struct Case
    {
        int32_t layout, image;
        FlareUVRect expected;
    };
    const float h = 0.01f;
    const Case cases[] = {
        {0, 0, {h, 1 - h, 1 - h, 0.5f + h}},
        {0, 1, {h, 1 - (0.5f + h), 0.5f - h, 1 - (0.75f - h)}},
        {0, 2, {0.5f + h, 1 - (0.5f + h), 1 - h, 1 - (0.75f - h)}},
        {0, 3, {h, 1 - (0.75f + h), 0.5f - h, 1 - (1.0f - h)}},
        {1, 0, {0, 1, 1 - h, 0.5f + h}},
        {1, 1, {0, 0.5f, 0.5f - h, 0.25f + h}},
        {1, 2, {0, 0.25f, 0.5f - h, h}},
        {1, 4, {0.75f + h, 1 - (0.5f + h), 1 - h, 1 - (0.625f - h)}},
        {2, 0, {h, 1 - h, 1 - h, h}}, // one cell: the whole texture
        {3, 3, {0.5f + h, 1 - (0.5f + h), 1 - h, 1 - (1.0f - h)}},
    };
    for (const Case& c : cases)
    {
        const FlareUVRect r = GetFlareImageRect(c.layout, c.image, h, h);
        EXPECT_NEAR(c.expected.uA, r.uA, 1e-6f) << c.layout << "/" << c.image;
        EXPECT_NEAR(c.expected.vA, r.vA, 1e-6f) << c.layout << "/" << c.image;
        EXPECT_NEAR(c.expected.uB, r.uB, 1e-6f) << c.layout << "/" << c.image;
        EXPECT_NEAR(c.expected.vB, r.vB, 1e-6f) << c.layout << "/" << c.image;
    }
}

TEST(FlareGeometry, FadesRiseByTheStepAndFallAtHalfOfIt)
{
    const float cases[][4] = {
        // brightness, target, step, expected
        {0.0f, 1.0f, 0.25f, 0.25f}, {0.9f, 1.0f, 0.25f, 1.0f}, {1.0f, 0.0f, 0.25f, 0.875f}, {0.1f, 0.0f, 0.25f, 0.0f},
        {0.0f, 1.0f, 3.0f, 1.0f},   {1.0f, 0.0f, 3.0f, 0.0f},  {0.5f, 0.5f, 0.25f, 0.5f},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(c[3], FadeFlareBrightness(c[0], c[1], c[2])) << c[0] << " to " << c[1];
}

// Elements sit along the line from the source through the screen centre, their size follows
// the depth, and their colour the brightness (sRGB-encoded) unless they take the light's.
TEST(FlareGeometry, ElementsAlongTheLineThroughTheCentre)
{
    FlareElement elements[2];
    elements[0].position = 0.0f;
    elements[0].size = 20.0f;
    elements[0].color = ColorRGBAf(1, 1, 1, 1);
    elements[1].position = 1.0f;
    elements[1].size = 10.0f;
    elements[1].useFlareColor = true;
    elements[1].fade = false;
    FlareDrawData flare;
    flare.worldToCamera = Matrix4x4f::identity;
    flare.position = Vector3f(2, 1, 10);
    flare.brightness = 0.5f;
    flare.color = ColorRGBAf(0, 1, 0, 1);
    flare.textureLayout = 2;
    flare.elements = elements;
    flare.elementCount = 2;
    FlareVertex vertices[8];
    uint16_t indices[12];
    BuildFlareGeometry(flare, vertices, indices);
    const uint16_t expectedIndices[12] = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(expectedIndices[i], indices[i]) << i;
    // Element 0 at the source, half size 10 x 20 x 0.01 = 2.
    EXPECT_NEAR(0.0f, vertices[0].position.x, 1e-5f);
    EXPECT_NEAR(-1.0f, vertices[0].position.y, 1e-5f);
    EXPECT_NEAR(4.0f, vertices[2].position.x, 1e-5f);
    EXPECT_NEAR(3.0f, vertices[2].position.y, 1e-5f);
    EXPECT_EQ(10.0f, vertices[0].position.z);
    // Brightness 0.5 is 0.735 encoded: 188 in every channel.
    EXPECT_EQ(188, vertices[0].color.r);
    EXPECT_EQ(188, vertices[0].color.a);
    // Element 1 at the screen centre, the light's colour, unfaded.
    EXPECT_NEAR(-1.0f, vertices[4].position.x, 1e-5f);
    EXPECT_NEAR(1.0f, vertices[6].position.x, 1e-5f);
    EXPECT_EQ(0, vertices[4].color.r);
    EXPECT_EQ(255, vertices[4].color.g);
    // Texture corners of the whole-texture image.
    EXPECT_EQ(1.0f, vertices[0].u);
    EXPECT_EQ(1.0f, vertices[0].v);
    EXPECT_EQ(0.0f, vertices[2].u);
    EXPECT_EQ(0.0f, vertices[2].v);
}

// A stereo camera's flares are laid out in world space, each quad facing the camera: on the
// camera's axis they are the mono quads taken to world space; off it the quad still turns to
// the camera.
TEST(FlareGeometry, StereoQuadsAreInWorldSpaceFacingTheCamera)
{
    FlareElement elements[1];
    elements[0].position = 0.0f;
    elements[0].size = 20.0f;
    elements[0].color = ColorRGBAf(1, 1, 1, 1);
    // The camera at (5, 0, 0) turned a quarter about y.
    Matrix4x4f cameraToWorld;
    cameraToWorld.SetTR(Vector3f(5, 0, 0), AxisAngleToQuaternion(Vector3f(0, 1, 0), 90.0f * kDeg2Rad));
    Matrix4x4f worldToCamera;
    Matrix4x4f::Invert_General3D(cameraToWorld, worldToCamera);
    const Vector3f eye(5, 0, 0);
    const Vector3f ahead = cameraToWorld.MultiplyVector3(Vector3f(0, 0, -1));
    struct Case
    {
        const char* name;
        Vector3f position;
        bool onAxis;
    } cases[] = {
        {"on the axis", eye + ahead * 10.0f, true},
        {"off the axis", eye + ahead * 10.0f + cameraToWorld.MultiplyVector3(Vector3f(3, 2, 0)), false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        FlareDrawData flare;
        flare.worldToCamera = worldToCamera;
        flare.position = c.position;
        flare.elements = elements;
        flare.elementCount = 1;
        FlareVertex mono[4], stereo[4];
        uint16_t indices[6];
        BuildFlareGeometry(flare, mono, indices);
        flare.stereo = true;
        flare.cameraToWorld = cameraToWorld;
        flare.cameraPosition = eye;
        flare.cameraUp = cameraToWorld.MultiplyVector3(Vector3f(0, 1, 0));
        BuildFlareGeometry(flare, stereo, indices);
        const Vector3f centre = (stereo[0].position + stereo[2].position) * 0.5f;
        EXPECT_LT(Magnitude(centre - c.position), 1e-3f);
        // The quad's normal points at the camera.
        const Vector3f normal =
            Normalize(Cross(stereo[1].position - stereo[0].position, stereo[3].position - stereo[0].position));
        EXPECT_GT(std::fabs(Dot(normal, Normalize(eye - centre))), 0.999f);
        if (!c.onAxis)
            continue;
        for (int i = 0; i < 4; ++i)
            EXPECT_LT(Magnitude(stereo[i].position - cameraToWorld.MultiplyPoint3(mono[i].position)), 1e-3f) << i;
    }
}

namespace
{
    class FlareManagerTest : public CameraTestFixture
    {
      protected:
        void SetUp() override
        {
            CameraTestFixture::SetUp();
            RegisterFlareClasses();
            m_Camera->SetFar(100.0f);
            m_Flare = Object::Produce<Flare>();
        }
        void TearDown() override
        {
            FlareManager& manager = GetFlareManager();
            for (int32_t index : m_Indices)
                manager.DeleteFlare(index);
            manager.RemoveCamera(*m_Camera);
            Object::DestroyAndFree(m_Flare);
            for (GameObject* source : m_Sources)
                GameObjectUtility::DestroyObjectHighLevel(source);
            CameraTestFixture::TearDown();
        }
        int32_t AddSource(const Vector3f& position)
        {
            GameObject* source = GameObjectUtility::CreateGameObject("Source", "Transform", nullptr);
            m_Sources.push_back(source);
            source->QueryComponent<Transform>()->SetPosition(position);
            FlareManager& manager = GetFlareManager();
            const int32_t index = manager.AddFlare(1);
            manager.SetFlare(index, m_Flare, source->QueryComponent<Transform>(), false, ColorRGBAf(1, 1, 1, 1), 1, 6,
                             1.0f, 3.0f);
            m_Indices.push_back(index);
            return index;
        }
        Flare* m_Flare = nullptr;
        std::vector<GameObject*> m_Sources;
        std::vector<int32_t> m_Indices;
    };

    TEST_F(FlareManagerTest, FlaresInViewFadeInAndOutsideFadeOutAtHalfSpeed)
    {
        FlareManager& manager = GetFlareManager();
        // The camera looks along +Z from the origin.
        const int32_t ahead = AddSource(Vector3f(0, 0, 10));
        const int32_t beside = AddSource(Vector3f(50, 0, 10));
        const int32_t beyond = AddSource(Vector3f(0, 0, 150));
        EXPECT_EQ(nullptr, manager.GetBrightness(*m_Camera)) << "a camera without a flare layer";
        manager.AddCamera(*m_Camera);
        manager.UpdateVisibility(*m_Camera, 0.1f); // step 0.3
        const std::vector<float>& brightness = *manager.GetBrightness(*m_Camera);
        EXPECT_FLOAT_EQ(0.3f, brightness[size_t(ahead)]);
        EXPECT_FLOAT_EQ(0.0f, brightness[size_t(beside)]);
        EXPECT_FLOAT_EQ(0.0f, brightness[size_t(beyond)]) << "past the far plane";
        manager.UpdateVisibility(*m_Camera, 1.0f); // outside play time: the whole fade speed
        EXPECT_FLOAT_EQ(1.0f, brightness[size_t(ahead)]);
        // Turned away (the source behind the camera, where it would project mirrored into the
        // view): it fades out at half the step.
        m_Transform->SetRotation(Quaternionf(0, 1, 0, 0));
        manager.UpdateVisibility(*m_Camera, 0.1f);
        EXPECT_FLOAT_EQ(0.85f, brightness[size_t(ahead)]);
    }

    TEST_F(FlareManagerTest, AFreedEntryIsReusedWithItsBrightnessReset)
    {
        FlareManager& manager = GetFlareManager();
        manager.AddCamera(*m_Camera);
        const int32_t first = AddSource(Vector3f(0, 0, 10));
        manager.UpdateVisibility(*m_Camera, 1.0f);
        EXPECT_FLOAT_EQ(1.0f, (*manager.GetBrightness(*m_Camera))[size_t(first)]);
        manager.DeleteFlare(first);
        m_Indices.clear();
        const int32_t again = AddSource(Vector3f(0, 0, 10));
        EXPECT_EQ(first, again);
        EXPECT_FLOAT_EQ(0.0f, (*manager.GetBrightness(*m_Camera))[size_t(again)]);
        EXPECT_TRUE(manager.GetEntries()[size_t(again)].used);
    }

    // The occlusion ray goes from the camera to the source for the exact distance, leaves out
    // the entry's ignored layers, and a hit hides the flare.
    TEST_F(FlareManagerTest, AFlareBehindAColliderFadesOut)
    {
        struct BlockingPhysics : NullPhysicsService
        {
            bool RayBlocked3D(Object*, const Ray& ray, float distance, uint32_t layerMask) override
            {
                origin = ray.origin;
                direction = ray.direction;
                this->distance = distance;
                mask = layerMask;
                return blocked;
            }
            Vector3f origin, direction;
            float distance = 0;
            uint32_t mask = 0;
            bool blocked = true;
        } physics;
        PhysicsService::Set(&physics);
        FlareManager& manager = GetFlareManager();
        const int32_t ahead = AddSource(Vector3f(0, 0, 10));
        manager.AddCamera(*m_Camera);
        manager.UpdateVisibility(*m_Camera, 1.0f);
        const std::vector<float>& brightness = *manager.GetBrightness(*m_Camera);
        EXPECT_FLOAT_EQ(0.0f, brightness[size_t(ahead)]);
        EXPECT_FLOAT_EQ(10.0f, physics.distance);
        EXPECT_FLOAT_EQ(1.0f, physics.direction.z);
        EXPECT_EQ(~6u, physics.mask);
        physics.blocked = false;
        manager.UpdateVisibility(*m_Camera, 1.0f);
        EXPECT_FLOAT_EQ(1.0f, brightness[size_t(ahead)]);
        PhysicsService::Set(nullptr);
    }

    // Without a 3D hit the same ray is asked of 2D physics, whose hit hides the flare too.
    TEST_F(FlareManagerTest, AFlareBehindA2DColliderFadesOut)
    {
        struct Blocking2D : NullPhysics2DService
        {
            bool RayBlocked2D(Object*, const Ray& ray, float distance, uint32_t layerMask) override
            {
                this->distance = distance;
                mask = layerMask;
                return blocked;
            }
            float distance = 0;
            uint32_t mask = 0;
            bool blocked = true;
        } physics2D;
        ScopedService<Physics2DService> installed(&physics2D);
        FlareManager& manager = GetFlareManager();
        const int32_t ahead = AddSource(Vector3f(0, 0, 10));
        manager.AddCamera(*m_Camera);
        manager.UpdateVisibility(*m_Camera, 1.0f);
        const std::vector<float>& brightness = *manager.GetBrightness(*m_Camera);
        EXPECT_FLOAT_EQ(0.0f, brightness[size_t(ahead)]);
        EXPECT_FLOAT_EQ(10.0f, physics2D.distance);
        EXPECT_EQ(~6u, physics2D.mask);
        physics2D.blocked = false;
        manager.UpdateVisibility(*m_Camera, 1.0f);
        EXPECT_FLOAT_EQ(1.0f, brightness[size_t(ahead)]);
    }

} // namespace
