// The tracked pose driver and its object's camera, on the widget tests' fixture: a stereo
// camera has the engine's automatic XR tracking switched off from the driver's awake to its
// destroy; any other camera, or none, is left alone. The engine's switch is recorded in place
// of its own. Outside the unity batches: the VR device interface declares names at global
// scope that other tests' sources also use.
#include "KolviEngine/Camera.h"
#include "KolviEngine/GameObject.h"
#include "Runtime/Core/Services/XRServiceTestSupport.h"
#include "Runtime/Graphics/VRDeviceInterface.h"
#include "Runtime/ScriptingBackend/ScriptingTypes.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"
#include "managed/ui/tests/WidgetTestFixture.h"
#include "xk/icall.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace tracked_pose_camera_tests
{
    using xk::Ref;
    using Switches = std::vector<std::pair<void*, int32_t>>;

    Switches g_Switches;
    void RecordSwitch(void* camera, int32_t disabled)
    {
        g_Switches.emplace_back(camera, disabled);
    }

    // A headset that is on and renders to eye textures: cameras render in stereo.
    class StereoHeadset : public IVRDevice
    {
      public:
        bool GetActive() const override { return true; }
        bool RendersToEyeTextures() const override { return true; }
    };

    class TrackedPoseDriverCameraTest : public widget_tests::WidgetTest
    {
      protected:
        void SetUp() override
        {
            WidgetTest::SetUp();
            // Registered before anything in this process asks for the switch.
            static const bool s_Recording = []
            {
                xk::AddInternalCall("KolviEngine.XR.XRDevice::DisableAutoXRCameraTracking",
                                    reinterpret_cast<const void*>(&RecordSwitch));
                return true;
            }();
            (void)s_Recording;
            m_XR.emplace();
        }
        void TearDown() override
        {
            m_XR.reset();
            WidgetTest::TearDown();
        }
        std::optional<ScopedXRDevice> m_XR;
    };

    TEST_F(TrackedPoseDriverCameraTest, AStereoCameraStopsTrackingByItselfWhileTheDriverLives)
    {
        struct Row
        {
            const char* name;
            bool camera, stereo;
        };
        const Row rows[] = {
            {"a stereo camera", true, true}, {"a mono camera", true, false}, {"no camera", false, false}};
        StereoHeadset headset;
        for (const Row& row : rows)
        {
            SCOPED_TRACE(row.name);
            g_Switches.clear();
            m_XR->Set(row.stereo ? &headset : nullptr);
            Ref<KolviEngine::GameObject> object = MakePlain("Headset");
            object->SetActive(false);
            void* camera = nullptr;
            if (row.camera)
            {
                AddNative(object, "Camera");
                camera = object->GetComponent<KolviEngine::Camera>().raw();
                EXPECT_EQ(object->GetComponent<KolviEngine::Camera>()->get_stereoEnabled(), row.stereo);
            }
            ScriptingAssemblyPtr assembly = ScriptingRuntime::OpenAssembly("Kolvi.InputSystem.dll");
            AddScriptOfClass(object, ScriptingClassFromName(ScriptingRuntime::AssemblyGetImage(assembly),
                                                            "KolviEngine.InputSystem.XR", "TrackedPoseDriver"));
            EXPECT_TRUE(g_Switches.empty()) << "nothing before the object wakes";
            object->SetActive(true);
            const Switches afterAwake = row.stereo ? Switches{{camera, 1}} : Switches{};
            EXPECT_EQ(g_Switches, afterAwake);
            KolviEngine::Object::DestroyImmediate(Ref<KolviEngine::Object>(object));
            const Switches afterDestroy = row.stereo ? Switches{{camera, 1}, {camera, 0}} : Switches{};
            EXPECT_EQ(g_Switches, afterDestroy);
        }
    }
} // namespace tracked_pose_camera_tests
