#pragma once
// KolviEngine.XR.XRDevice (image "KolviEngine.VRModule.dll"): the VR module's managed face,
// told by the engine when a device has been loaded, and the switch that leaves a camera's
// transform to the script instead of the device's tracking. Main thread only.

#include "KolviEngine/Camera.h"
#include "xk/actions.h"

namespace KolviEngine
{
    using xk::Ref;

    namespace XR
    {
        class XRDevice : public System::Object
        {
            XK_CLASS(XRDevice, System::Object)
          public:
            static inline constinit Ref<System::Action1<Ref<System::String>>> deviceLoaded;
            static void DisableAutoXRCameraTracking(Ref<Camera> camera, bool disabled);
            static void InvokeDeviceLoaded(Ref<System::String> loadedDeviceName);
        };
    } // namespace XR
} // namespace KolviEngine
