// The managed Camera, RenderTexture and Texture2D as scripts use them, through the real
// internal-call registrations, on a camera of a game object and a real OpenGL ES device:
// rendering on demand into a render texture and reading the clear colour back, the
// conversions and settings round trips, the camera list, and the null checks.
#include "KolviEngine/Camera.h"
#include "KolviEngine/RenderTexture.h"
#include "KolviEngine/Texture.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraScriptBindings.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Core/Services/RenderLoopServices.h"
#include "Runtime/Core/Services/ScopedService.h"
#include "Runtime/Export/ExportBindings.h"
#include "Runtime/GfxDevice/opengles/GLESDeviceTestSupport.h"
#include "Runtime/Graphics/GraphicsBindings.h"
#include "Runtime/Graphics/GraphicsFormatScriptBindings.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TextureModule.h"
#include "Runtime/Graphics/TextureScriptBindings.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/RenderLoop/RenderLoop.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/Tests/ScriptingTestFixture.h"
#include "Runtime/ScriptingBackend/InternalCallRegistration.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"
#include "Runtime/Shaders/SystemInfoGraphics.h"
#include "xk/exception.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace managed_camera_tests
{
    using KolviEngine::Color;
    using KolviEngine::Color32;
    using KolviEngine::Vector2;
    using KolviEngine::Vector3;
    using xk::Ref;

    // The OpenGL ES device fixture, driven by hand inside a scripting test.
    class GLESDevice : public glestest::DeviceTest
    {
      public:
        // Calls by hand the set-up steps gtest would run itself, since this object is a plain
        // member and not a registered test. A skip or failure raised in here is recorded on the
        // test now running and doesn't unwind the caller, so the caller has to look at the result
        // and at Ready.
        void Start()
        {
            SetUpTestSuite();
            SetUp();
        }
        void Stop() { TearDown(); }
        bool Ready() const { return m_Device != nullptr; }

      private:
        // gtest declares the body pure virtual, so without this override the class couldn't be
        // created as a member. Nothing runs it.
        void TestBody() override {}
    };

    // A camera on a game object ("Eye", tagged MainCamera) with its managed wrapper, on a
    // real device with the render-texture services running.
    class ManagedCameraTest : public ScriptingTest
    {
      protected:
        // Registers classes and internal calls first, then starts scripting, then the device, and
        // builds the camera last. When no device comes up it returns early with m_Object, m_Native
        // and m_Camera still null, which is why each test starts by asking Ready.
        void SetUp() override
        {
            // The classes and the internal calls only: the camera module's player seams stay
            // as other suites of the binary expect them.
            RegisterCameraClass();
            RegisterTextureClasses();
            RegisterRenderTextureClass();
            RegisterSystemInfoGraphicsInternalCalls();
            RegisterAllInternalCalls();
            RegisterCameraInternalCalls();
            RegisterTextureInternalCalls();
            RegisterGraphicsFormatInternalCalls();
            RegisterDebugBindings();
            RegisterObjectBindings();
            RegisterGraphicsBindings();
            RegisterSystemInfoBindings();
            ScriptingTest::SetUp();
            m_Device.Start();
            if (IsSkipped() || HasFatalFailure() || !m_Device.Ready())
                return;
            // The render-texture services start before the camera exists and are cleaned up after
            // it in TearDown.
            RenderTextureMap::Initialize();
            RenderBufferManager::Initialize();
            m_Object = GameObjectUtility::CreateGameObject("Eye", "Transform", "Camera", nullptr);
            m_Object->SetTag(kMainCameraTag);
            m_Native = m_Object->QueryComponent<Camera>();
            m_Camera = Wrap<KolviEngine::Camera>(m_Native);
        }
        // Undoes SetUp in reverse: game objects and textures go while the render-texture services
        // still run, the services go while the device is up, and scripting ends last.
        void TearDown() override
        {
            // Without a device SetUp stopped before the services and the camera, so there is
            // nothing here to undo.
            if (m_Device.Ready())
            {
                // Null when the test destroyed the object itself.
                if (m_Object != nullptr)
                    GameObjectUtility::DestroyObjectHighLevel(m_Object);
                for (GameObject* object : m_Extra)
                    GameObjectUtility::DestroyObjectHighLevel(object);
                // Managed-made textures are engine objects the scripts never destroyed.
                for (int32_t id : m_Made)
                    if (Object* object = Object::IDToPointer(id))
                        Object::DestroyAndFree(object);
                RenderBufferManager::Cleanup();
                RenderTextureMap::Cleanup();
            }
            m_Device.Stop();
            ScriptingTest::TearDown();
        }

        template <class T> static Ref<T> Wrap(Object* object)
        {
            return Ref<T>::FromRaw(Scripting::GetManagedWrapperForObject(object));
        }
        // Notes a script-made object for TearDown and returns the same reference, so it can wrap
        // the creating expression. It stores the instance ID and not the pointer: an object
        // destroyed in the meantime is then looked up as null and skipped, where a stored pointer
        // would dangle.
        template <class T> Ref<T> Keep(Ref<T> made)
        {
            if (Object* object = Scripting::GetEngineObjectFromWrapper(made.raw()))
                m_Made.push_back(object->GetInstanceID());
            return made;
        }
        // Makes a further camera whose game object TearDown destroys. The depth decides its place
        // in the camera list.
        Camera* MakeCamera(const char* name, float depth)
        {
            GameObject* object = GameObjectUtility::CreateGameObject(name, "Transform", "Camera", nullptr);
            m_Extra.push_back(object);
            Camera* camera = object->QueryComponent<Camera>();
            camera->SetDepth(depth);
            return camera;
        }

        // Void, as gtest's fatal ASSERT macros require, because they leave the function with a
        // bare return.
        void RenderAndReadBack();

        // The player's start installs the render loop before any camera is made; the cameras made
        // here are made and deleted inside this scope.
        ScopedService<CameraRenderLoopService> m_RenderLoopService{&GetCameraRenderLoopService()};
        // Members are destroyed in reverse order of declaration, so the device object goes before
        // the render loop service above it is taken away.
        GLESDevice m_Device;
        // A test that destroys this object must set it to null, or TearDown destroys it a second
        // time.
        GameObject* m_Object = nullptr;
        // A component of m_Object, so it dangles once that object is destroyed; the managed
        // m_Camera can still be held after that.
        Camera* m_Native = nullptr;
        Ref<KolviEngine::Camera> m_Camera;
        std::vector<GameObject*> m_Extra;
        std::vector<int32_t> m_Made;
    };

    // Runs f; a managed exception becomes a failure naming its message.
    void WithoutManagedException(const std::function<void()>& f)
    {
        try
        {
            f();
        }
        catch (const xk::Thrown<System::Exception>& e)
        {
            ADD_FAILURE() << "managed exception: " << ScriptingStringToCoreString(e.get()->get_Message().raw()).c_str();
        }
    }

    // Compares each component by absolute difference, not by distance. The comparisons are strict
    // and must all hold, so a NaN in either vector makes the result false.
    bool Near(Vector3 a, Vector3 b, float tolerance = 1e-3f)
    {
        return std::fabs(a.x - b.x) < tolerance && std::fabs(a.y - b.y) < tolerance && std::fabs(a.z - b.z) < tolerance;
    }
} // namespace managed_camera_tests

using namespace managed_camera_tests;

TEST_F(ManagedCameraTest, RenderIntoATextureAndReadTheClearColourBack)
{
    if (!m_Device.Ready())
        GTEST_SKIP() << "no device";
    // An exception from any managed call in the sequence ends it and is reported with its message.
    WithoutManagedException([&] { RenderAndReadBack(); });
}

// Renders with nothing in view but the clear colour, then copies the target to a CPU texture and
// checks every pixel. Settings go partly through the native camera and partly through the managed
// one, so both must reach the same object.
void managed_camera_tests::ManagedCameraTest::RenderAndReadBack()
{
    Ref<KolviEngine::RenderTexture> target = Keep(xk::New<KolviEngine::RenderTexture>(8, 4, 24));
    m_Native->SetClearFlags(2);
    m_Native->SetOrthographic(true);
    m_Camera->set_orthographicSize(2.0f);
    m_Camera->set_targetTexture(target);
    m_Camera->set_backgroundColor(Color(0.25f, 0.5f, 0.75f, 1.0f));
    m_Camera->Render();
    EXPECT_TRUE(m_Camera->get_targetTexture() == target);
    EXPECT_EQ(8, target->get_width());

    // ReadPixels takes no source argument; it reads from the active render texture, so the target
    // has to be made active first.
    KolviEngine::RenderTexture::set_active(target);
    EXPECT_TRUE(KolviEngine::RenderTexture::get_active() == target);
    Ref<KolviEngine::Texture2D> copy = Keep(xk::New<KolviEngine::Texture2D>(8, 4));
    copy->ReadPixels(KolviEngine::Rect(0, 0, 8, 4), 0, 0);
    copy->Apply();
    // Deactivated before TearDown destroys the target, so that no later code finds a destroyed
    // texture active.
    KolviEngine::RenderTexture::set_active(nullptr);
    EXPECT_FALSE(KolviEngine::RenderTexture::get_active().raw());

    Ref<xk::Array<Color32>> pixels = copy->GetPixels32();
    // 8 x 4 pixels. The check is fatal because the loop below would otherwise report on an array
    // of the wrong size.
    ASSERT_EQ(32, pixels->get_Length());
    for (int32_t i = 0; i < pixels->get_Length(); ++i)
    {
        // The floats arrive as rounded bytes: 0.25 * 255 = 63.75 gives 64, 0.5 * 255 = 127.5 gives
        // 128, 0.75 * 255 = 191.25 gives 191, and 1 gives 255.
        const Color32 p = (*pixels)[i];
        ASSERT_EQ((std::vector<int>{64, 128, 191, 255}), (std::vector<int>{p.r, p.g, p.b, p.a})) << "pixel " << i;
    }
}

TEST_F(ManagedCameraTest, SettingsAndConversionsRoundTrip)
{
    if (!m_Device.Ready())
        GTEST_SKIP() << "no device";
    // Fixes the target at 200 x 100, so that the pixel values expected below don't depend on the
    // device's own surface.
    m_Native->SetTargetSizeOverride(200, 100);
    m_Camera->set_nearClipPlane(0.5f);
    m_Camera->set_farClipPlane(250.0f);
    // Out of range on purpose: it must read back as the upper limit, 179.
    m_Camera->set_fieldOfView(500.0f);
    m_Camera->set_rect(KolviEngine::Rect(0.5f, 0, 0.5f, 1));
    EXPECT_FLOAT_EQ(0.5f, m_Camera->get_nearClipPlane());
    EXPECT_FLOAT_EQ(250.0f, m_Camera->get_farClipPlane());
    EXPECT_FLOAT_EQ(179.0f, m_Camera->get_fieldOfView());
    // The viewport is the right half of a 200 pixel wide target: x = 0.5 * 200 = 100 and width =
    // 0.5 * 200 = 100.
    const KolviEngine::Rect pixels = m_Camera->get_pixelRect();
    EXPECT_FLOAT_EQ(100.0f, pixels.get_x());
    EXPECT_FLOAT_EQ(100.0f, pixels.get_width());
    // Back to an ordinary angle, because the perspective cases below convert points with this
    // value.
    m_Camera->set_fieldOfView(60.0f);
    EXPECT_EQ(0, m_Camera->get_targetDisplay());
    // A camera stored for another display says so (the raycasters match it to the events').
    m_Native->SetTargetDisplay(1);
    EXPECT_EQ(1, m_Camera->get_targetDisplay());
    m_Native->SetTargetDisplay(0);
    EXPECT_FALSE(m_Camera->get_stereoEnabled());

    // One world point and the projection to convert it with.
    struct Case
    {
        bool orthographic;
        Vector3 world;
    };
    const Case cases[] = {{false, Vector3(1, 2, 10)}, {false, Vector3(-3, 0.5f, 40)}, {true, Vector3(1.5f, -2, 4)}};
    for (const Case& c : cases)
    {
        m_Native->SetOrthographic(c.orthographic);
        // The whole vector goes back in below, z included: x and y alone name only a line of
        // points, and the depth in z picks the one to return to.
        const Vector3 screen = m_Camera->WorldToScreenPoint(c.world);
        const Vector3 back = m_Camera->ScreenToWorldPoint(screen);
        EXPECT_TRUE(Near(c.world, back)) << "orthographic " << c.orthographic;
        const Vector3 viewport = m_Camera->ScreenToViewportPoint(screen);
        // Viewport coordinates count from the camera's own rectangle, which starts at pixel 100
        // and is 100 wide: a screen x of 150 is 0.5 in the viewport.
        EXPECT_NEAR((screen.x - 100.0f) / 100.0f, viewport.x, 1e-4f);
        // The 99 in z must make no difference: the ray has to match the one made from x and y
        // alone.
        const KolviEngine::Ray fromVector3 = m_Camera->ScreenPointToRay(Vector3(screen.x, screen.y, 99.0f));
        const KolviEngine::Ray fromVector2 =
            m_Camera->ScreenPointToRay(Vector2(screen.x, screen.y), KolviEngine::Camera::MonoOrStereoscopicEye::Mono);
        EXPECT_TRUE(Near(fromVector2.get_origin(), fromVector3.get_origin(), 1e-5f));
        EXPECT_TRUE(Near(fromVector2.get_direction(), fromVector3.get_direction(), 1e-5f));
    }
}

// Two cameras carry the main tag here. Enabling and disabling them shows that the main camera is
// looked up among the enabled ones at each call, not remembered.
TEST_F(ManagedCameraTest, MainCameraAndTheListOfCameras)
{
    if (!m_Device.Ready())
        GTEST_SKIP() << "no device";
    EXPECT_TRUE(KolviEngine::Camera::get_main() == m_Camera);
    Camera* second = MakeCamera("Second", -1.0f);
    second->GetGameObject().SetTag(kMainCameraTag);
    // With the first camera off the second one answers, and with both off the result is null.
    m_Native->SetEnabled(false);
    EXPECT_TRUE(KolviEngine::Camera::get_main() == Wrap<KolviEngine::Camera>(second));
    second->SetEnabled(false);
    EXPECT_FALSE(KolviEngine::Camera::get_main().raw());
    // Both have to be enabled again, since the list checked below must hold both of them.
    second->SetEnabled(true);
    m_Native->SetEnabled(true);

    // Compared with the render manager's own count instead of a fixed number, so other cameras in
    // the list wouldn't break the test.
    const int32_t count = KolviEngine::Camera::get_allCamerasCount();
    ASSERT_EQ(GetRenderManager().GetCameraCount(), count);
    // One more element than needed keeps its value; the cameras come by depth.
    Ref<xk::Array<Ref<KolviEngine::Camera>>> all = xk::Array<Ref<KolviEngine::Camera>>::New(count + 1);
    (*all)[count] = m_Camera;
    EXPECT_EQ(count, KolviEngine::Camera::GetAllCameras(all));
    EXPECT_TRUE((*all)[count] == m_Camera);
    // -1 stands for not found. The two checks after the loop work together: the second camera's
    // index must be at least 0 and below the other's, so both must have been found.
    int secondAt = -1, eyeAt = -1;
    for (int32_t i = 0; i < count; ++i)
    {
        secondAt = (*all)[i] == Wrap<KolviEngine::Camera>(second) ? i : secondAt;
        eyeAt = (*all)[i] == m_Camera ? i : eyeAt;
    }
    EXPECT_LT(secondAt, eyeAt);
    EXPECT_GE(secondAt, 0);

    // One element too few is refused with an argument exception, not filled partly. Two cameras
    // are enabled, so the length can't go negative.
    Ref<xk::Array<Ref<KolviEngine::Camera>>> tooShort = xk::Array<Ref<KolviEngine::Camera>>::New(count - 1);
    EXPECT_THROW(KolviEngine::Camera::GetAllCameras(tooShort), xk::Thrown<System::ArgumentException>);
    EXPECT_THROW(KolviEngine::Camera::GetAllCameras(nullptr), xk::Thrown<System::NullReferenceException>);
}

// Covers two ways a managed object loses what its calls need: the camera wrapper whose native
// object is gone, and the texture that has given up its readable pixels.
TEST_F(ManagedCameraTest, DestroyedCameraAndUnreadableTexturesThrow)
{
    if (!m_Device.Ready())
        GTEST_SKIP() << "no device";
    GameObjectUtility::DestroyObjectHighLevel(m_Object);
    // Keeps TearDown from destroying the object again. m_Native dangles from here on and isn't
    // used.
    m_Object = nullptr;
    EXPECT_THROW(m_Camera->get_orthographicSize(), xk::Thrown<System::NullReferenceException>);
    EXPECT_THROW(m_Camera->Render(), xk::Thrown<System::NullReferenceException>);

    Ref<KolviEngine::Texture2D> texture = Keep(xk::New<KolviEngine::Texture2D>(4, 4));
    int64_t raw = 0;
    // The second argument makes the texture unreadable, as get_isReadable confirms below; each
    // pixel access after it must throw.
    texture->Apply(false, true);
    // Unreadable: the managed guard throws before the size check would log.
    EXPECT_THROW(texture->LoadRawTextureData(&raw, 0), xk::Thrown<KolviEngine::KolviException>);
    EXPECT_EQ(0, CountLogsContaining("LoadRawTextureData"));
    EXPECT_FALSE(texture->get_isReadable());
    EXPECT_THROW(texture->Apply(), xk::Thrown<KolviEngine::KolviException>);
    EXPECT_THROW(texture->ReadPixels(KolviEngine::Rect(0, 0, 4, 4), 0, 0), xk::Thrown<KolviEngine::KolviException>);
    EXPECT_THROW(texture->GetPixels32(), xk::Thrown<KolviEngine::KolviException>);
}

namespace managed_camera_tests
{
    // Calls counted per handler. At namespace scope because the handlers have no captures to reach
    // a local through.
    int s_Fired[3] = {};
    // Returns a handler that adds to one counter. The lambdas capture nothing, so each has its
    // slot written into it, and the switch picks one; a slot other than 0 or 1 gets the last.
    Ref<KolviEngine::CameraCallback> CountInto(int slot)
    {
        switch (slot)
        {
        case 0:
            return xk::MakeDelegate<KolviEngine::CameraCallback>([](Ref<KolviEngine::Camera>) { ++s_Fired[0]; });
        case 1:
            return xk::MakeDelegate<KolviEngine::CameraCallback>([](Ref<KolviEngine::Camera>) { ++s_Fired[1]; });
        default:
            return xk::MakeDelegate<KolviEngine::CameraCallback>([](Ref<KolviEngine::Camera>) { ++s_Fired[2]; });
        }
    }
} // namespace managed_camera_tests

// The engine remembers the managed callbacks it found, and that it found none while no core
// module was loaded; a domain loaded later, with or without the core module, must be asked
// again. Each callback reaches its own handler only, before a reload, after a reload without
// the core module (nothing), and after the core module comes back.
TEST_F(ManagedCameraTest, CameraCallbacksFollowTheLoadedDomain)
{
    if (!m_Device.Ready())
        GTEST_SKIP() << "no device";
    using KolviEngine::Camera;
    // A different counter for each callback, so that a call sent to the wrong handler shows up in
    // the wrong slot.
    Camera::onPreCull = CountInto(0);
    Camera::onPreRender = CountInto(1);
    Camera::onPostRender = CountInto(2);
    MonoManager& manager = GetMonoManager();
    // Saved before the second step empties the assembly list, so that the third can put the same
    // one back.
    const std::vector<core::string> names = manager.GetAssemblyNames();
    const std::vector<int32_t> types = manager.GetAssemblyTypes();
    struct Step
    {
        const char* what;
        std::function<void()> before;
        // Whether a handler is expected to run in this step.
        bool reaches;
    } const steps[] = {
        {"the loaded domain", [] {}, true},
        {"a domain without the core module",
         [&]
         {
             // Setting the lists only changes what is to be loaded; the AwakeFromLoad after it
             // brings the change into effect.
             manager.SetAssemblies(std::vector<core::string>(), std::vector<int32_t>());
             manager.AwakeFromLoad(kDefaultAwakeFromLoad);
         },
         false},
        {"the core module loaded again",
         [&]
         {
             manager.SetAssemblies(names, types);
             manager.AwakeFromLoad(kDefaultAwakeFromLoad);
         },
         true},
    };
    // In the order of the CountInto slots above, so index i names both the callback sent and the
    // handler that must answer.
    const CameraScriptCallback callbacks[] = {kCameraScriptOnPreCull, kCameraScriptOnPreRender,
                                              kCameraScriptOnPostRender};
    for (const Step& step : steps)
    {
        step.before();
        for (int i = 0; i < 3; ++i)
        {
            // Twice: the first call looks up, the second takes what it remembered.
            for (int round = 0; round < 2; ++round)
            {
                // Cleared before each send, so a count of 1 means exactly one call in this round
                // and not a leftover.
                std::fill(std::begin(s_Fired), std::end(s_Fired), 0);
                SendCameraScriptCallback(*m_Native, callbacks[i]);
                // Sending callback 1 must leave the counts at 0, 1, 0, and at 0, 0, 0 in the step
                // without the core module.
                for (int j = 0; j < 3; ++j)
                    EXPECT_EQ(step.reaches && j == i ? 1 : 0, s_Fired[j])
                        << step.what << ", callback " << i << ", handler " << j << ", round " << round;
            }
        }
    }
    // The callbacks are static and outlive the test; left set, they would run for cameras of later
    // tests.
    Camera::onPreCull = nullptr;
    Camera::onPreRender = nullptr;
    Camera::onPostRender = nullptr;
}

// A callback that throws is logged once, by the call into managed code, with the camera as
// the entry's object; the engine goes on.
TEST_F(ManagedCameraTest, ACameraCallbackThatThrowsIsLoggedOnce)
{
    if (!m_Device.Ready())
        GTEST_SKIP() << "no device";
    using KolviEngine::Camera;
    Camera::onPreCull = xk::MakeDelegate<KolviEngine::CameraCallback>(
        [](Ref<Camera>)
        { xk::Throw(xk::New<System::InvalidOperationException>(xk::NewStringUtf8("precull failed"))); });
    // Drops the entries logged during set-up, so that the count below covers this one send.
    Logs().clear();
    // Returns normally although the handler throws; an exception escaping from here would fail the
    // test.
    SendCameraScriptCallback(*m_Native, kCameraScriptOnPreCull);
    Camera::onPreCull = nullptr;
    EXPECT_EQ(1, CountLogsContaining("precull failed"));
    // Reads as an implication: an entry without the text passes, and an entry with it must carry
    // the camera's instance ID.
    for (const CapturedLogEntry& entry : Logs())
        EXPECT_TRUE(entry.message.find("precull failed") == std::string::npos ||
                    entry.instanceID == m_Native->GetInstanceID())
            << entry.message;
}
