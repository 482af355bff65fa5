// The camera-tracking switch of the managed XR API reaches the VR device for the camera the
// script names, and does nothing without a device.
#include "Modules/XR/XRScriptingBindings.h"
#include "Runtime/Camera/Camera.h"
#include "Modules/XR/RegisteredVRDevice.h"
#include "Runtime/Shaders/ShadersModule.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Graphics/VRDeviceInterface.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/Tests/ScriptingTestFixture.h"
#include "Runtime/ScriptingBackend/InternalCallRegistration.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

namespace xr_scripting_bindings_tests
{
    using TrackingSwitch = void (*)(ScriptingObjectPtr, int32_t);
    TrackingSwitch g_Switch = nullptr;
    void ObserveCall(const char* name, const void* function)
    {
        if (std::strcmp(name, "KolviEngine.XR.XRDevice::DisableAutoXRCameraTracking") == 0)
            g_Switch = reinterpret_cast<TrackingSwitch>(function);
    }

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
            Scripting::AddInternalCallObserver(&ObserveCall);
            RegisterXRScriptingBindings();
            Scripting::ClearInternalCallObservers();
            m_Previous = GetRegisteredVRDevice();
        }
        void TearDown() override
        {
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

        SetRegisteredVRDevice(nullptr);
        g_Switch(wrapper, 1); // nothing to switch, and no fault

        SwitchRecorder device;
        SetRegisteredVRDevice(&device);
        g_Switch(wrapper, 1);
        g_Switch(wrapper, 0);
        const std::vector<std::pair<Camera*, bool>> expected = {{camera, true}, {camera, false}};
        EXPECT_EQ(device.switches, expected);
    }
} // namespace xr_scripting_bindings_tests
