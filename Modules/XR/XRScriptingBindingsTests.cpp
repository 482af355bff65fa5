// The camera-tracking switch of the managed XR API reaches the VR device for the camera the
// script names, and does nothing without a device; the device-loaded notice reaches XRDevice
// in the VR module's image.
#include "Modules/XR/XRManagedProxies.h"
#include "Modules/XR/XRScriptingBindings.h"
#include "Modules/XR/XRScriptingClasses.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Camera/Camera.h"
#include "Modules/XR/RegisteredVRDevice.h"
#include "Runtime/Shaders/ShadersModule.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Graphics/VRDeviceInterface.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/Tests/ScriptingTestFixture.h"
#include "Runtime/ScriptingBackend/InternalCallRegistration.h"

#include "KolviEngine/XRDevice.h"
#include "xk/delegate.h"
#include "xk/utf8.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

namespace xr_scripting_bindings_tests
{
    using TrackingSwitch = void (*)(ScriptingObjectPtr, int32_t);
    // The function under test has internal linkage, so the tests can reach it only through the
    // pointer caught at registration.
    TrackingSwitch g_Switch = nullptr;
    // Sees the internal calls as they are registered and keeps the one with this exact name; the
    // cast restores the signature that was lost in const void*.
    void ObserveCall(const char* name, const void* function)
    {
        if (std::strcmp(name, "KolviEngine.XR.XRDevice::DisableAutoXRCameraTracking") == 0)
            g_Switch = reinterpret_cast<TrackingSwitch>(function);
    }

    // Stands in for a VR device and keeps the calls in order, so a test can compare both the
    // camera and the flag.
    class SwitchRecorder : public IVRDevice
    {
      public:
        void DisableAutoXRCameraTracking(Camera* camera, bool disabled) override
        {
            switches.emplace_back(camera, disabled);
        }
        std::vector<std::pair<Camera*, bool>> switches;
    };

    class XRScriptingBindingsTest : public ScriptingTest
    {
      protected:
        void SetUp() override
        {
            ScriptingTest::SetUp();
            // The observer has to be in place before the bindings are registered, or g_Switch
            // stays null; it is removed straight afterwards.
            Scripting::AddInternalCallObserver(&ObserveCall);
            RegisterXRScriptingBindings();
            Scripting::ClearInternalCallObservers();
            m_Previous = GetRegisteredVRDevice();
        }
        void TearDown() override
        {
            // The test registers a device that lives on its own stack, so the earlier one is put
            // back for whatever runs next.
            SetRegisteredVRDevice(m_Previous);
            ScriptingTest::TearDown();
        }
        IVRDevice* m_Previous = nullptr;
    };

    TEST_F(XRScriptingBindingsTest, TheTrackingSwitchReachesTheDeviceForTheNamedCamera)
    {
        ASSERT_NE(g_Switch, nullptr);
        RegisterCameraClass();
        InitializeShaderRegistries();
        GameObject* go = MakeGameObject("Eyes");
        Camera* camera = static_cast<Camera*>(GameObjectUtility::AddComponent(*go, TypeOf<Camera>()));
        ASSERT_NE(camera, nullptr);
        ScriptingObjectPtr wrapper = Scripting::GetManagedWrapperForObject(camera);
        ASSERT_NE(wrapper, nullptr);

        // The call without a device comes first; the recorder registered later must then hold two
        // entries, not three.
        SetRegisteredVRDevice(nullptr);
        g_Switch(wrapper, 1); // nothing to switch, and no fault

        SwitchRecorder device;
        SetRegisteredVRDevice(&device);
        g_Switch(wrapper, 1);
        // Any non-zero flag means disabled, so 1 and 0 are expected to arrive as true and false.
        g_Switch(wrapper, 0);
        const std::vector<std::pair<Camera*, bool>> expected = {{camera, true}, {camera, false}};
        EXPECT_EQ(device.switches, expected);
    }
    std::vector<std::string>& LoadedNames()
    {
        // RecordLoaded is a plain function with no captured state, so the names it receives are
        // collected in this static list.
        static std::vector<std::string> s_Names;
        return s_Names;
    }
    void RecordLoaded(xk::Ref<System::String> name)
    {
        LoadedNames().push_back(xk::Utf8Of(name));
    }

    // XRDevice lives in "KolviEngine.VRModule.dll": the VR table's method and the VR proxy
    // are found there, and the notice reaches the handler a script set, with the device name.
    TEST_F(XRScriptingBindingsTest, TheDeviceLoadedNoticeReachesXRDeviceInTheVRImage)
    {
        ScriptingClassPtr device = LookupScriptingClass("KolviEngine.VRModule.dll", "KolviEngine.XR", "XRDevice");
        ASSERT_NE(device, nullptr);
        // The class must not be found in the XR image as well; the VR table exists because it
        // lives elsewhere.
        EXPECT_EQ(LookupScriptingClass("KolviEngine.XRModule.dll", "KolviEngine.XR", "XRDevice"), nullptr);
        // The 1 is the parameter count: the method takes the device name.
        EXPECT_EQ(GetVRScriptingClasses().xrDevice_InvokeDeviceLoaded,
                  ScriptingClassFindMethodByName(device, "InvokeDeviceLoaded", 1));
        Scripting::RegisterXRManagedProxies(); // idempotent: the start-up node links them in
        CommonScriptingClasses& common = *GetCommonScriptingClasses();
        // Clearing and rebuilding after registration makes the proxy's class below a result of
        // this rebuild.
        ClearScriptingClasses(common);
        RebuildScriptingClasses(common, 0);
        const Scripting::ManagedClassProxy* proxy =
            Scripting::FindXRManagedProxy("::Scripting::KolviEngine::XR::XRDeviceProxy");
        ASSERT_NE(proxy, nullptr);
        EXPECT_EQ(proxy->klass, device);

        // The list is static and may hold names from an earlier run.
        LoadedNames().clear();
        KolviEngine::XR::XRDevice::deviceLoaded =
            xk::MakeDelegate<System::Action1<xk::Ref<System::String>>>(&RecordLoaded);
        InvokeXRDeviceDeviceLoaded("TestXR");
        // The handler is static too, so it is taken off before the checks and does not carry over
        // into other tests.
        KolviEngine::XR::XRDevice::deviceLoaded = nullptr;
        EXPECT_EQ(LoadedNames(), std::vector<std::string>{"TestXR"});
        // The notice has to get through without a log line that mentions the class.
        EXPECT_EQ(CountLogsContaining("XRDevice"), 0);
    }
} // namespace xr_scripting_bindings_tests
