#include "KolviEngine/DynamicGI.h"

#include "xk/icall.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_CLASS(KolviEngine::DynamicGI, "KolviEngine.CoreModule.dll", "KolviEngine", "DynamicGI", xk::TA_Public | xk::TA_Sealed)
    XK_METHOD(get_synchronousMode, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_synchronousMode, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_isConverged, xk::MA_Public | xk::MA_SpecialName)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(get_synchronousMode, "KolviEngine.DynamicGI::get_synchronousMode()", int32_t())
    XK_INTERNAL_CALL(set_synchronousMode, "KolviEngine.DynamicGI::set_synchronousMode(System.Boolean)", void(int32_t))
    XK_INTERNAL_CALL(get_isConverged, "KolviEngine.DynamicGI::get_isConverged()", int32_t())
XK_END_CLASS()
// clang-format on

namespace KolviEngine
{
    bool DynamicGI::get_synchronousMode()
    {
        return XK_CALL(get_synchronousMode)() != 0;
    }

    void DynamicGI::set_synchronousMode(bool value)
    {
        XK_CALL(set_synchronousMode)(value ? 1 : 0);
    }

    bool DynamicGI::get_isConverged()
    {
        return XK_CALL(get_isConverged)() != 0;
    }
} // namespace KolviEngine
