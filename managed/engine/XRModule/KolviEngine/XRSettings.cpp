/*
 * Exposes the mirror view mode to scripts as a static property whose getter and setter go straight
 * to internal calls. No value is cached here, and the enumeration crosses the boundary as a plain
 * int32_t.
 */
#include "KolviEngine/XRSettings.h"

#include "xk/icall.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_ENUM(KolviEngine::XR::XRMirrorViewMode, "KolviEngine.XRModule.dll", "KolviEngine.XR", "XRMirrorViewMode", xk::TA_Public)
    XK_ENUM_VALUE(None) XK_ENUM_VALUE(LeftEye) XK_ENUM_VALUE(RightEye) XK_ENUM_VALUE(SideBySide)
    XK_ENUM_VALUE(SideBySideFullEyes) XK_ENUM_VALUE(Distortion)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::XR::XRSettings, "KolviEngine.XRModule.dll", "KolviEngine.XR", "XRSettings", xk::TA_Public | xk::TA_Sealed)
    XK_STATIC_METHOD_SIG(get_mirrorViewMode, KolviEngine::XR::XRMirrorViewMode(), xk::MA_Public | xk::MA_SpecialName)
    XK_STATIC_METHOD_SIG(set_mirrorViewMode, void(KolviEngine::XR::XRMirrorViewMode), xk::MA_Public | xk::MA_SpecialName)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(get_mirrorViewMode, "KolviEngine.XR.XRSettings::get_mirrorViewMode()", int32_t())
    XK_INTERNAL_CALL(set_mirrorViewMode, "KolviEngine.XR.XRSettings::set_mirrorViewMode(KolviEngine.XR.XRMirrorViewMode)", void(int32_t))
XK_END_CLASS()
    // clang-format on

    namespace KolviEngine
{
    namespace XR
    {
        // Asks the engine on each read, so the result reflects its current mode and not the last
        // value a script set.
        XRMirrorViewMode XRSettings::get_mirrorViewMode()
        {
            // An unchecked cast: 3 becomes SideBySide, and a number outside the enumeration would
            // pass through unchanged.
            return XRMirrorViewMode(XK_CALL(get_mirrorViewMode)());
        }
        // Returns nothing, so a script that must know whether the mode was taken reads
        // get_mirrorViewMode afterwards.
        void XRSettings::set_mirrorViewMode(XRMirrorViewMode value)
        {
            XK_CALL(set_mirrorViewMode)(int32_t(value));
        }
    } // namespace XR
} // namespace KolviEngine
