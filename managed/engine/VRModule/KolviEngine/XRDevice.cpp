/*
 * Registers XRDevice with the runtime and implements its two static methods: one sends a camera
 * switch down to the engine, the other passes a loaded device's name up to the managed handlers.
 */
#include "KolviEngine/XRDevice.h"

#include "xk/icall.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_CLASS(KolviEngine::XR::XRDevice, "KolviEngine.VRModule.dll", "KolviEngine.XR", "XRDevice", xk::TA_Public | xk::TA_Sealed)
    XK_STATIC_FIELD(deviceLoaded, xk::FA_Private)
    XK_METHOD(DisableAutoXRCameraTracking, xk::MA_Public)
    XK_METHOD(InvokeDeviceLoaded, xk::MA_Private)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(DisableAutoXRCameraTracking, "KolviEngine.XR.XRDevice::DisableAutoXRCameraTracking(KolviEngine.Camera,System.Boolean)", void(Ref<KolviEngine::Camera>, int32_t))
XK_END_CLASS()
// clang-format on

namespace KolviEngine
{
    namespace XR
    {
        void XRDevice::DisableAutoXRCameraTracking(Ref<Camera> camera, bool disabled)
        {
            // The call's signature takes System.Boolean as an int32_t, hence 1 or 0.
            XK_CALL(DisableAutoXRCameraTracking)(camera, disabled ? 1 : 0);
        }

        void XRDevice::InvokeDeviceLoaded(Ref<System::String> loadedDeviceName)
        {
            // With no handler set, the name is dropped.
            if (Ref<System::Action1<Ref<System::String>>> handler = deviceLoaded; handler.raw())
                handler->Invoke(loadedDeviceName);
        }
    } // namespace XR
} // namespace KolviEngine
