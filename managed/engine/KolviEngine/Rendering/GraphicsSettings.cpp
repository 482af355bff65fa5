/*
 * Asks the engine for the light intensity mode through a registered internal call on each read, so
 * no copy is kept here.
 */
#include "KolviEngine/Rendering/GraphicsSettings.h"

#include "xk/icall.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_CLASS(KolviEngine::Rendering::GraphicsSettings, "KolviEngine.CoreModule.dll", "KolviEngine.Rendering", "GraphicsSettings", xk::TA_Public | xk::TA_Sealed)
    XK_METHOD(get_lightsUseLinearIntensity, xk::MA_Public | xk::MA_SpecialName)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(get_lightsUseLinearIntensity, "KolviEngine.Rendering.GraphicsSettings::get_lightsUseLinearIntensity()", int32_t())
XK_END_CLASS()
// clang-format on

namespace KolviEngine::Rendering
{
    bool GraphicsSettings::get_lightsUseLinearIntensity()
    {
        // The call returns int32_t, so the comparison makes the bool: 0 gives false, 1 gives true.
        return XK_CALL(get_lightsUseLinearIntensity)() != 0;
    }
} // namespace KolviEngine::Rendering
