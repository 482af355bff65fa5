#pragma once
// KolviEngine.XR.XRSettings (image "KolviEngine.XRModule.dll"): what the loaded VR device
// shows on the screen beside the headset. Setting a mode is refused (the mode stays) while no
// device renders, for a mode outside the enumeration, or when the device locks its mode.
// Main thread only.

#include "xk/object.h"

namespace KolviEngine
{
    namespace XR
    {
        // How the eye images are mirrored to the screen.
        enum class XRMirrorViewMode : int32_t
        {
            None = 0,
            LeftEye = 1,
            RightEye = 2,
            SideBySide = 3,
            SideBySideFullEyes = 4,
            Distortion = 5,
        };

        class XRSettings : public System::Object
        {
            XK_CLASS(XRSettings, System::Object)
          public:
            static XRMirrorViewMode get_mirrorViewMode();
            static void set_mirrorViewMode(XRMirrorViewMode value);
        };
    } // namespace XR
} // namespace KolviEngine

XK_ENUM_DECL(KolviEngine::XR::XRMirrorViewMode)
