/*
 * Drives VRSplashScreen through whole splash runs by handing Update made-up times in seconds, so
 * no test waits on a real clock. A stub load takes the place of the first scene's load: the tests
 * set its status by hand and read back whether the splash lets the scene activate. The fixture
 * registers the classes, resets the shared globals before each test and destroys the splash's game
 * objects afterwards. Tests that build a splash on the stack instead of through Make hand its
 * objects to the fixture or destroy them themselves.
 */
#include "Modules/VR/VRSplashScreen.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureModule.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/PreloadManager/PreloadManagerOperation.h"
#include "Runtime/Transform/Transform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
    // Both work steps are empty, so the status changes only when a test calls SetStatus. The allow
    // flag records the last value the splash set, which shows when it holds the scene back and
    // when it lets go.
    class VRSplashLoad : public PreloadManagerOperation
    {
      public:
        VRSplashLoad() : PreloadManagerOperation(kMemDefault) {}
        void Perform() override {}
        void IntegrateOnMainThread() override {}
        bool GetAllowSceneActivation() override { return allow; }
        void SetAllowSceneActivation(bool value) override { allow = value; }
        bool allow = true;
    };
    // The splash takes plain function pointers, which carry no state, so the stubs report through
    // globals. This pointer owns nothing: a test that reads it after the splash has let go must
    // hold a reference of its own.
    VRSplashLoad* g_VRSplashLoad = nullptr;
    int g_VRSplashLoadsNow = 0;
    PreloadManagerOperation* StartVRSplashLoad()
    {
        g_VRSplashLoad = KOLVI_NEW(VRSplashLoad, kMemDefault)();
        return g_VRSplashLoad;
    }
    void LoadVRSplashSceneNow()
    {
        ++g_VRSplashLoadsNow;
    }

    class VRSplashScreenTest : public ::testing::Test
    {
      protected:
        void SetUp() override
        {
            RegisterObjectModelClasses();
            RegisterTransformModule();
            RegisterCameraClass();
            g_VRSplashLoad = nullptr;
            g_VRSplashLoadsNow = 0;
        }
        // Runs before the fixture's members are destroyed, so a splash still held in m_Splash
        // outlives its game objects here.
        void TearDown() override
        {
            for (GameObject* object : m_Objects)
                GameObjectUtility::DestroyObjectHighLevel(object);
        }
        VRSplashScreen& Make(const VRSplashSettings& settings)
        {
            // The null device means nobody shows the texture or hears the end; only timing,
            // objects and the load are under test.
            m_Splash = std::make_unique<VRSplashScreen>(settings, nullptr, &StartVRSplashLoad, &LoadVRSplashSceneNow);
            // The pointers are copied now because the splash's getters answer null once it has
            // finished, and TearDown would then have nothing to destroy.
            m_Objects = {m_Splash->GetCameraObject(), m_Splash->GetRootObject()};
            return *m_Splash;
        }
        std::unique_ptr<VRSplashScreen> m_Splash;
        std::vector<GameObject*> m_Objects;
    };

    // Walks the end of a splash one frame at a time: the content is hidden at 4.7, the scene is
    // allowed at 4.8, and Update answers false at 4.9 once the load is done. Each stage needs its
    // own Update call.
    TEST_F(VRSplashScreenTest, TheDeviceDefaultWaitsForTheLoadAndActivatesTheSceneAfterTheContentIsHidden)
    {
        VRSplashScreen& splash = Make(DefaultVRSplashSettings(false));
        Camera* camera = splash.GetCameraObject()->QueryComponent<Camera>();
        EXPECT_NEAR(camera->GetBackgroundColor().r, 77.0f / 255.0f, 1e-6f);
        ASSERT_TRUE(splash.Update(nullptr, 0.0));
        ASSERT_NE(g_VRSplashLoad, nullptr);
        // The first Update starts the load and at once holds back its activation, so the scene
        // cannot replace the splash while it is showing.
        EXPECT_FALSE(g_VRSplashLoad->allow);
        // No fade: at 4.5 s the content would go, but the load is not ready yet.
        EXPECT_TRUE(splash.Update(nullptr, 4.6));
        EXPECT_TRUE(splash.IsContentVisible());
        g_VRSplashLoad->SetStatus(PreloadManagerOperation::kLoaded);
        EXPECT_TRUE(splash.Update(nullptr, 4.7));
        EXPECT_FALSE(splash.IsContentVisible());
        // Hiding the content and allowing the scene must not fall in the same frame, or the scene
        // could appear before a frame without the splash.
        EXPECT_FALSE(g_VRSplashLoad->allow);
        EXPECT_TRUE(splash.Update(nullptr, 4.8));
        EXPECT_TRUE(g_VRSplashLoad->allow);
        g_VRSplashLoad->SetStatus(PreloadManagerOperation::kDone);
        EXPECT_FALSE(splash.Update(nullptr, 4.9));
        EXPECT_EQ(splash.GetCameraObject(), nullptr);
        // The load went through the start callback, so the immediate one must stay unused;
        // otherwise the scene would be loaded twice.
        EXPECT_EQ(g_VRSplashLoadsNow, 0);
    }

    TEST_F(VRSplashScreenTest, AFadeDarkensTheBackgroundThenTheSceneLoadsAtOnceWithoutWaiting)
    {
        VRSplashSettings settings = DefaultVRSplashSettings(true);
        settings.waitForLoad = 0;
        settings.fadeTime = 1.5f;
        settings.color[0] = settings.color[1] = settings.color[2] = 0.8f;
        VRSplashScreen& splash = Make(settings);
        Camera* camera = splash.GetCameraObject()->QueryComponent<Camera>();
        splash.Update(nullptr, 0.0);
        EXPECT_EQ(g_VRSplashLoad, nullptr) << "without waitForLoad nothing loads behind the splash";
        // The fade runs from 3.0 s to 4.5 s: half way the background has half its colour.
        EXPECT_TRUE(splash.Update(nullptr, 3.75));
        // At 3.75 s the fade is (3.75 - 3.0) / 1.5 = 0.5 through, so the red of 0.8 drops to 0.8 *
        // 0.5 = 0.4.
        EXPECT_NEAR(camera->GetBackgroundColor().r, 0.4f, 1e-4f);
        EXPECT_TRUE(splash.Update(nullptr, 4.6));
        EXPECT_FALSE(splash.IsContentVisible());
        // The immediate load belongs to the finishing frame, one Update after the content was
        // hidden, and must happen exactly once.
        EXPECT_FALSE(splash.Update(nullptr, 4.7));
        EXPECT_EQ(g_VRSplashLoadsNow, 1);
    }

    TEST_F(VRSplashScreenTest, AFollowingSplashLagsBehindAHeadTurnAndReportsItsPose)
    {
        // Static, so that the lambda can count without a capture and still convert to the
        // PoseCallback function pointer. It is zeroed by hand because a static keeps its value
        // when the test is repeated in one process.
        static int poses = 0;
        poses = 0;
        VRSplashScreen& splash = Make(DefaultVRSplashSettings(false));
        splash.Update(nullptr, 0.0);
        Transform* camera = splash.GetCameraObject()->QueryComponent<Transform>();
        // Angles are in radians: 1.5 is a turn of about 86 degrees.
        camera->SetRotation(EulerToQuaternion(Vector3f(0, 1.5f, 0), kOrderZXY));
        auto count = [](const Quaternionf&, const Vector3f&, const Vector3f&) { ++poses; };
        // The times run from 0.1 to 1.0 s, well inside the 4.5 s of the default splash, so each
        // Update still has content to move and a pose to report.
        for (int step = 1; step <= 10; ++step)
            splash.Update(count, 0.1 * step);
        EXPECT_EQ(poses, 10);
        // The first follow step jumps to the gaze; afterwards it only closes in.
        EXPECT_GE(splash.GetFollowSpeed(), -0.05f);
        EXPECT_LE(splash.GetFollowSpeed(), 0.05f);
        Transform* root = splash.GetRootObject()->QueryComponent<Transform>();
        // However far the image lags in angle, it stays on a sphere around the camera, here with a
        // radius of 1.
        EXPECT_NEAR(Magnitude(root->GetPosition() - camera->GetPosition()), 1.0f, 1e-4f);
    }

    // The image's pose reaches the callback from the first follow step on: that step places
    // the image, so its velocity is zero; later steps move it by the offset's change over time.
    TEST_F(VRSplashScreenTest, TheFirstFollowStepReportsNoVelocity)
    {
        static std::vector<Vector3f> velocities;
        velocities.clear();
        VRSplashScreen& splash = Make(DefaultVRSplashSettings(false));
        splash.Update(nullptr, 0.0);
        Transform* camera = splash.GetCameraObject()->QueryComponent<Transform>();
        auto keep = [](const Quaternionf&, const Vector3f&, const Vector3f& velocity)
        { velocities.push_back(velocity); };
        // The earlier Update only started the splash without a callback, so this is the first pose
        // recorded and becomes velocities[0].
        splash.Update(keep, 0.5);
        // A head turn of 30 degrees, which the image follows lazily.
        camera->SetRotation(EulerToQuaternion(Vector3f(0, float(M_PI / 6), 0), kOrderZXY));
        for (int step = 1; step <= 4; ++step)
            splash.Update(keep, 0.5 + 0.25 * step);
        // One step before the turn and four after it. The assertion stops the test here on a wrong
        // count, because the code below indexes the vector.
        ASSERT_EQ(velocities.size(), 5u);
        EXPECT_EQ(velocities[0].x, 0.0f);
        EXPECT_EQ(velocities[0].y, 0.0f);
        EXPECT_EQ(velocities[0].z, 0.0f);
        // Only the largest speed counts: a lazy follow may stand still in some steps, and the test
        // does not fix which ones move.
        float moved = 0.0f;
        for (size_t i = 1; i < velocities.size(); ++i)
            moved = std::max(moved, Magnitude(velocities[i]));
        EXPECT_GT(moved, 0.0f) << "the image follows the turn";
    }

    // A first-scene load that could not start does not hold the splash past its time.
    TEST_F(VRSplashScreenTest, ALoadThatCouldNotStartDoesNotHoldTheSplash)
    {
        // Built by hand because Make passes the working start callback. The cast gives the lambda
        // the pointer return type that StartLoad needs; a bare nullptr would deduce another type
        // and not convert.
        VRSplashScreen splash(
            DefaultVRSplashSettings(true), nullptr, [] { return (PreloadManagerOperation*)nullptr; },
            &LoadVRSplashSceneNow);
        m_Objects = {splash.GetCameraObject(), splash.GetRootObject()};
        EXPECT_TRUE(splash.Update(nullptr, 0.0));
        EXPECT_TRUE(splash.Update(nullptr, 4.6));
        EXPECT_FALSE(splash.IsContentVisible());
        EXPECT_FALSE(splash.Update(nullptr, 4.7));
        // A start that gave no load is not made up for by the immediate load, even though
        // waitForLoad is on.
        EXPECT_EQ(g_VRSplashLoadsNow, 0);
    }

    // A splash gone before the first scene's load has finished lets the scene activate and gives
    // its hold on the load back: held back, the scene would never come.
    TEST_F(VRSplashScreenTest, ASplashGoneBeforeItsLoadEndsLetsTheSceneComeAndGivesItsHoldBack)
    {
        VRSplashScreen& splash = Make(DefaultVRSplashSettings(false));
        ASSERT_TRUE(splash.Update(nullptr, 0.0));
        ASSERT_NE(g_VRSplashLoad, nullptr);
        EXPECT_FALSE(g_VRSplashLoad->allow);
        // The test's own reference keeps the load alive after the splash releases its hold, so the
        // flag and the count can still be read below.
        g_VRSplashLoad->Retain();
        const int held = g_VRSplashLoad->GetRefCount();
        m_Splash.reset();
        EXPECT_TRUE(g_VRSplashLoad->allow);
        // The splash must give back exactly one reference: with two held before, one is left, and
        // that is the test's.
        EXPECT_EQ(g_VRSplashLoad->GetRefCount(), held - 1);
        g_VRSplashLoad->Release();
    }

    // The player's own splash image draws on a clear ground; a reference that is no texture
    // leaves the splash's colour.
    TEST_F(VRSplashScreenTest, ThePlayersSplashTextureClearsTheBackgroundOnlyWhenItIsATexture)
    {
        RegisterTextureClasses();
        // The player settings are shared by the whole process, so the earlier manager is kept and
        // put back at the end.
        Object* previous = GetManagerFromContext(kPlayerSettings);
        PlayerSettings* player = Object::Produce<PlayerSettings>();
        SetManagerInContext(kPlayerSettings, player);
        Texture2D* texture = Object::Produce<Texture2D>();
        // A live object of the wrong type: the reference resolves, so only a type check can tell
        // it from a texture.
        GameObject* notATexture = GameObjectUtility::CreateGameObject("not a texture", "Transform", nullptr);
        struct Case
        {
            const char* name;
            Object* image;
            float red, alpha;
        };
        const float grey = 77.0f / 255.0f;
        const Case cases[] = {
            {"no image", nullptr, grey, 1.0f},
            {"a texture", texture, 0.0f, 0.0f},
            {"a game object", notATexture, grey, 1.0f},
        };
        for (const Case& c : cases)
        {
            // Instance ID 0 stands for no reference. This must be set before the splash is built,
            // since the colour is checked without any Update.
            player->m_VirtualRealitySplashScreen = PPtr<Object>(c.image != nullptr ? c.image->GetInstanceID() : 0);
            VRSplashScreen splash(DefaultVRSplashSettings(false), nullptr, &StartVRSplashLoad, &LoadVRSplashSceneNow);
            const ColorRGBAf colour = splash.GetCameraObject()->QueryComponent<Camera>()->GetBackgroundColor();
            EXPECT_NEAR(colour.r, c.red, 1e-6f) << c.name;
            EXPECT_NEAR(colour.a, c.alpha, 1e-6f) << c.name;
            GameObjectUtility::DestroyObjectHighLevel(splash.GetCameraObject());
            GameObjectUtility::DestroyObjectHighLevel(splash.GetRootObject());
        }
        // Put back before the player is freed, so the context never points at a destroyed manager.
        SetManagerInContext(kPlayerSettings, previous);
        Object::DestroyAndFree(player);
        Object::DestroyAndFree(texture);
        GameObjectUtility::DestroyObjectHighLevel(notATexture);
    }

    // Escape, pressed or released in the frame, ends the player with exit code 0 when the
    // settings ask for it (the Cardboard back end's do); the device default ignores it.
    TEST(VRSplashEscape, EscapeEndsThePlayerOnlyWhenTheSettingsSayQuitOnEscape)
    {
        RegisterObjectModelClasses();
        RegisterTransformModule();
        RegisterCameraClass();
        RegisterClass_InputManager();
        enum class Key
        {
            kNone,
            kPressed,
            kReleased,
            kOther,
        };
        struct Case
        {
            const char* name;
            bool quitOnEscape;
            Key key;
            bool quits;
        };
        const Case cases[] = {
            {"pressed, quit on Escape", true, Key::kPressed, true},
            {"released, quit on Escape", true, Key::kReleased, true},
            {"another key, quit on Escape", true, Key::kOther, false},
            {"no key, quit on Escape", true, Key::kNone, false},
            {"pressed, device default", false, Key::kPressed, false},
            {"released, device default", false, Key::kReleased, false},
        };
        for (const Case& c : cases)
        {
            // A new manager for each case keeps key states and the quit flag of one case out of
            // the next.
            InputManager* input = Object::Produce<InputManager>();
            input->Reset();
            SetManagerInContext(kInputManager, input);
            VRSplashSettings settings = DefaultVRSplashSettings(true);
            settings.quitOnEscape = c.quitOnEscape ? 1 : 0;
            VRSplashScreen splash(settings, nullptr, &StartVRSplashLoad, &LoadVRSplashSceneNow);
            // Taken before any Update, as the getters no longer give the objects once the splash
            // has finished.
            GameObject* camera = splash.GetCameraObject();
            GameObject* root = splash.GetRootObject();
            EXPECT_TRUE(splash.Update(nullptr, 0.0)) << c.name;
            switch (c.key)
            {
            case Key::kPressed:
                input->SetKeyState(27, true);
                break;
            case Key::kReleased:
                input->SetKeyState(27, true);
                // Ending the frame between press and release leaves only the release as this
                // frame's event, so the case does not pass on the press.
                input->EndFrame();
                input->SetKeyState(27, false);
                break;
            case Key::kOther:
                input->SetKeyState(32, true);
                break;
            case Key::kNone:
                break;
            }
            // One second is far short of the splash's time, so a false answer here can only come
            // from Escape.
            EXPECT_EQ(splash.Update(nullptr, 1.0), !c.quits) << c.name;
            EXPECT_EQ(input->ShouldQuit(), c.quits) << c.name;
            EXPECT_EQ(input->ShouldExit(), c.quits) << c.name;
            EXPECT_EQ(input->GetExitCode(), 0) << c.name;
            // The context lets go of the manager before it is freed.
            SetManagerInContext(kInputManager, nullptr);
            Object::DestroyAndFree(input);
            GameObjectUtility::DestroyObjectHighLevel(camera);
            GameObjectUtility::DestroyObjectHighLevel(root);
        }
    }

} // namespace
