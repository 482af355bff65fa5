/*
 * Checks the splash's quad scale, its timing, its following of the gaze, the hand-over to the
 * first scene and its memory count, with no real clock or scene load. The fixture passes
 * StartSplashLoad to the splash, so a test drives time through the argument of Advance and moves
 * the load on by calling SetStatus on g_SplashLoad. The fake load reports its destruction through
 * a flag, which shows whether the splash gave its reference back. The fixture keeps its own
 * pointers to the splash's game objects and destroys them after the test.
 */
#include "Modules/XR/Subsystems/Display/XRSplashScreen.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/PreloadManager/PreloadManagerOperation.h"
#include "Runtime/Transform/Transform.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    // A background scene load the test finishes by hand.
    class SplashSceneLoad : public PreloadManagerOperation
    {
      public:
        // The flag is held by raw pointer and written in the destructor, so it must outlive the
        // load; the global flag does.
        explicit SplashSceneLoad(bool* destroyed) : PreloadManagerOperation(kMemDefault), m_Destroyed(destroyed) {}
        ~SplashSceneLoad() override { *m_Destroyed = true; }
        // Both work steps are empty, so the load's status changes only where a test calls
        // SetStatus.
        void Perform() override {}
        void IntegrateOnMainThread() override {}
        bool GetAllowSceneActivation() override { return allow; }
        void SetAllowSceneActivation(bool value) override { allow = value; }
        // Starts as true, so a later false proves that the splash itself held the activation back.
        bool allow = true;

      private:
        bool* m_Destroyed;
    };
    // Not an owner: the pointer dangles once the last reference is released, so a test reads the
    // destroyed flag rather than the load after that point.
    SplashSceneLoad* g_SplashLoad = nullptr;
    bool g_SplashLoadDestroyed = false;
    // Hands over a load with one reference, which belongs to the splash from then on. The splash
    // calls this from Advance, so g_SplashLoad is set only after the first step.
    PreloadManagerOperation* StartSplashLoad()
    {
        g_SplashLoad = KOLVI_NEW(SplashSceneLoad, kMemDefault)(&g_SplashLoadDestroyed);
        return g_SplashLoad;
    }

    class XRSplashScreenTest : public ::testing::Test
    {
      protected:
        // Clears the load pointer and the flag as well, since both are globals and would otherwise
        // carry over from the test before.
        void SetUp() override
        {
            RegisterObjectModelClasses();
            RegisterTransformModule();
            RegisterCameraClass();
            g_SplashLoad = nullptr;
            g_SplashLoadDestroyed = false;
        }
        void TearDown() override
        {
            // The splash leaves its objects to the scene change; here nothing changes scenes.
            for (GameObject* object : m_Objects)
                GameObjectUtility::DestroyObjectHighLevel(object);
        }
        // Takes the object pointers at once, because the splash forgets its objects when the scene
        // takes over and TearDown could no longer ask for them. A second call replaces the first
        // splash and the list, so the earlier objects must be destroyed beforehand.
        XRSplashScreen& Make(XRSplashMode mode)
        {
            m_Splash = std::make_unique<XRSplashScreen>(mode, &StartSplashLoad);
            m_Objects = {m_Splash->GetCameraObject(), m_Splash->GetRootObject()};
            return *m_Splash;
        }
        static Transform& TransformOf(GameObject* object) { return *object->QueryComponent<Transform>(); }

        std::unique_ptr<XRSplashScreen> m_Splash;
        std::vector<GameObject*> m_Objects;
    };

    // Compares only where the two rotations send the forward axis, so a roll about that axis
    // counts as no difference. The clamp is needed because rounding can push the dot product just
    // past 1, where acos gives NaN. The factor turns radians into degrees.
    float ForwardAngleDegrees(const Quaternionf& a, const Quaternionf& b)
    {
        const Vector3f fa = RotateVectorByQuat(a, Vector3f(0, 0, 1)), fb = RotateVectorByQuat(b, Vector3f(0, 0, 1));
        return std::acos(std::clamp(Dot(fa, fb), -1.0f, 1.0f)) * 57.29578f;
    }

    TEST(XRSplashQuad, TheLongerSideOfTheTextureIsOne)
    {
        struct Case
        {
            float width, height, scale;
            Vector3f expected;
        };
        // The longer side is divided out before scaling: 1024 by 512 gives 1 by 0.5, and 64 by 64
        // at scale 2 gives 2 by 2. The depth stays 1 whatever the scale.
        const Case cases[] = {
            {1024, 512, 1.0f, Vector3f(1, 0.5f, 1)},
            {512, 1024, 1.0f, Vector3f(0.5f, 1, 1)},
            {64, 64, 2.0f, Vector3f(2, 2, 1)},
        };
        for (const Case& c : cases)
        {
            const Vector3f s = XRSplashQuadScale(c.width, c.height, c.scale);
            EXPECT_FLOAT_EQ(s.x, c.expected.x);
            EXPECT_FLOAT_EQ(s.y, c.expected.y);
            EXPECT_FLOAT_EQ(s.z, c.expected.z);
        }
    }

    TEST_F(XRSplashScreenTest, TheQuadStaysItsTimeThenWaitsForTheLoadThenLetsTheSceneActivate)
    {
        XRSplashScreen& splash = Make(XRSplashMode::kHeadLocked);
        ASSERT_NE(splash.GetCameraObject(), nullptr);
        EXPECT_EQ(splash.GetCameraObject()->QueryComponent<Camera>()->GetClearFlags(), 2u);
        ASSERT_TRUE(splash.Advance(10.0));
        // No splash texture here (no built-in resources): no quad, the timing and load go on.
        EXPECT_EQ(TransformOf(splash.GetRootObject()).GetChildrenCount(), 0);
        ASSERT_NE(g_SplashLoad, nullptr);
        EXPECT_FALSE(g_SplashLoad->allow) << "the scene waits behind the splash";
        // Loaded early: the quad still shows until its 4.5 s are over.
        g_SplashLoad->SetStatus(PreloadManagerOperation::kLoaded);
        // The first step at 10.0 set the start time, so the quad's time ends at 14.5. The steps at
        // 14.4 and 14.6 lie on either side of it.
        EXPECT_TRUE(splash.Advance(14.4));
        EXPECT_TRUE(splash.IsShowing());
        EXPECT_TRUE(splash.Advance(14.6));
        EXPECT_FALSE(splash.IsShowing());
        EXPECT_FALSE(splash.GetRootObject()->IsActive());
        EXPECT_FALSE(g_SplashLoad->allow) << "the scene activates only after the quad is hidden";

        // The head moving after the quad was hidden does not move the camera.
        splash.SetHeadPose(Vector3f(0, 5, 0), Quaternionf::identity());
        EXPECT_FLOAT_EQ(TransformOf(splash.GetCameraObject()).GetPosition().y, 0.0f);

        // Hiding the quad and allowing the activation take two separate steps, so the scene cannot
        // appear in the frame that still had the quad at its start.
        EXPECT_TRUE(splash.Advance(14.7));
        EXPECT_TRUE(g_SplashLoad->allow);
        g_SplashLoad->SetStatus(PreloadManagerOperation::kDone);
        EXPECT_FALSE(splash.Advance(14.8));
        EXPECT_TRUE(g_SplashLoadDestroyed) << "the splash's reference was the last";
        // The splash drops its pointer because the objects now belong to the scene change, and
        // every later step must keep returning false.
        EXPECT_EQ(splash.GetCameraObject(), nullptr);
        EXPECT_FALSE(splash.Advance(14.9));
    }

    TEST_F(XRSplashScreenTest, ASplashGoneBeforeItsLoadEndsLetsTheSceneComeAndGivesItsHoldBack)
    {
        XRSplashScreen& splash = Make(XRSplashMode::kWorldLocked);
        ASSERT_TRUE(splash.Advance(10.0));
        ASSERT_NE(g_SplashLoad, nullptr);
        SplashSceneLoad* load = g_SplashLoad;
        // Without this second reference the splash's release would destroy the load, and reading
        // allow afterwards would touch freed memory.
        load->Retain(); // the loader's own hold
        EXPECT_FALSE(load->allow);
        m_Splash.reset();
        EXPECT_TRUE(load->allow) << "a scene held back by a splash that is gone would never activate";
        EXPECT_FALSE(g_SplashLoadDestroyed);
        load->Release();
        EXPECT_TRUE(g_SplashLoadDestroyed) << "the splash gave its hold back";
    }

    TEST_F(XRSplashScreenTest, ASlowLoadKeepsTheQuadPastItsTimeWithoutFollowing)
    {
        XRSplashScreen& splash = Make(XRSplashMode::kHeadLocked);
        splash.Advance(0.0);
        // Steps at 4.6, 5.1 and 5.6, all past the 4.5 seconds while the load is still unfinished.
        for (double t = 4.6; t < 6.0; t += 0.5)
            EXPECT_TRUE(splash.Advance(t));
        EXPECT_TRUE(splash.IsShowing());
        const Quaternionf rootBefore = TransformOf(splash.GetRootObject()).GetRotation();
        // A turn of 1.5 radians, about 86 degrees, would show clearly in the root's rotation if
        // the quad still followed the gaze after its time.
        splash.SetHeadPose(Vector3f(0, 0, 0), EulerToQuaternion(Vector3f(0, 1.5f, 0), kOrderZXY));
        splash.Advance(6.5);
        EXPECT_LT(ForwardAngleDegrees(rootBefore, TransformOf(splash.GetRootObject()).GetRotation()), 1e-3f);
        g_SplashLoad->SetStatus(PreloadManagerOperation::kLoaded);
        splash.Advance(7.0);
        EXPECT_FALSE(splash.IsShowing());
    }

    TEST_F(XRSplashScreenTest, AHeadLockedQuadCatchesUpWithTheGazeAndAWorldLockedOneNeverTurns)
    {
        for (XRSplashMode mode : {XRSplashMode::kHeadLocked, XRSplashMode::kWorldLocked})
        {
            SCOPED_TRACE(int(mode));
            // Both modes run in one test body, so the fixture is reset by hand between them. The
            // first pass finds an empty object list, and the framework's own TearDown handles the
            // objects of the last mode.
            TearDown();
            SetUp();
            XRSplashScreen& splash = Make(mode);
            splash.Advance(0.0);
            // The viewer stands 2 m up, turned 90 degrees away.
            const Quaternionf away = EulerToQuaternion(Vector3f(0, float(M_PI) / 2, 0), kOrderZXY);
            splash.SetHeadPose(Vector3f(0, 2, 0), away);
            float lastVelocity = 0.0f;
            for (int step = 1; step <= 20; ++step)
            {
                // Twenty steps of 0.1 reach 2.0 seconds, well inside the 4.5 in which the quad
                // follows.
                splash.Advance(0.1 * step);
                // Far off, the lag only accelerates, up to its limit.
                EXPECT_GE(splash.GetBlendVelocity(), lastVelocity);
                lastVelocity = splash.GetBlendVelocity();
            }
            Transform& root = TransformOf(splash.GetRootObject());
            // The root keeps 1 m in front of the camera, along its own forward axis.
            const Vector3f offset = root.GetPosition() - Vector3f(0, 2, 0);
            EXPECT_NEAR(Magnitude(offset), 1.0f, 1e-4f);
            const float turned = ForwardAngleDegrees(Quaternionf::identity(), root.GetRotation());
            if (mode == XRSplashMode::kWorldLocked)
            {
                EXPECT_EQ(splash.GetBlendVelocity(), 0.0f);
                EXPECT_LT(turned, 1e-3f);
            }
            else
            {
                EXPECT_GT(splash.GetBlendVelocity(), 0.0f);
                // The blend and its velocity share the limit of 0.05, which is what makes the quad
                // trail behind: after two seconds it has turned, but not the whole 90 degrees.
                EXPECT_LE(splash.GetBlendVelocity(), 0.05f);
                EXPECT_LE(splash.GetBlend(), 0.05f);
                EXPECT_GT(turned, 0.1f);
                EXPECT_LT(turned, 90.0f);
                // The viewer looks where the quad is: within 7.5 degrees the lag slows down.
                const Quaternionf fiveDegrees = EulerToQuaternion(Vector3f(0, 5.0f / 57.29578f, 0), kOrderZXY);
                // The offset is applied to the root's current rotation, not to the starting one,
                // so the gaze is 5 degrees from wherever the quad has got to.
                splash.SetHeadPose(Vector3f(0, 2, 0), root.GetRotation() * fiveDegrees);
                const float fast = splash.GetBlendVelocity();
                splash.Advance(2.1);
                EXPECT_LT(splash.GetBlendVelocity(), fast);
            }
        }
    }

    // The splash is counted under the VR label wherever its owner keeps it, and gives every
    // byte back when it goes.
    TEST_F(XRSplashScreenTest, TheSplashIsCountedUnderTheVRLabel)
    {
        const int64_t before = MemoryManager::GetAllocatedBytes(kMemVR);
        Make(XRSplashMode::kHeadLocked);
        // Only a lower bound is checked, as the allocator may count more than the object's own
        // size. The check after the reset is exact.
        EXPECT_GE(MemoryManager::GetAllocatedBytes(kMemVR) - before, static_cast<int64_t>(sizeof(XRSplashScreen)));
        m_Splash.reset();
        EXPECT_EQ(MemoryManager::GetAllocatedBytes(kMemVR), before);
    }

} // namespace
