#include "LightingProbe.h"

#include "KolviEngine/Rendering/GraphicsSettings.h"
#include "TestLogText.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_CLASS(TestBundle::LightingProbe, "Assembly-CSharp.dll", "", "LightingProbe", xk::TA_Public)
    XK_CTOR()
    XK_METHOD(Start, xk::MA_Private)
XK_END_CLASS()
// clang-format on

namespace TestBundle
{
    void LightingProbe::Start()
    {
        LogLine("[Lighting] linearIntensity=")
            .Bool(KolviEngine::Rendering::GraphicsSettings::get_lightsUseLinearIntensity())
            .Post();
    }
} // namespace TestBundle
