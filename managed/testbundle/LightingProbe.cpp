/*
 * Reads lighting state through the getters scripts use, then writes out-of-range values and reads
 * back what was kept. The sun's own values have to be logged before the setters overwrite them.
 * Nothing restores them, so the light keeps the changed intensity and strength after Start.
 */
#include "LightingProbe.h"

#include "KolviEngine/Rendering/GraphicsSettings.h"
#include "TestLogText.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_CLASS(TestBundle::LightingProbe, "Assembly-CSharp.dll", "", "LightingProbe", xk::TA_Public)
    XK_FIELD(sun, xk::FA_Public)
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
        // The intensity mode is a global setting and has already been logged, so a missing sun
        // costs only the two lines about the light.
        if (!sun)
        {
            LogLine("[Lighting] sun none").Post();
            return;
        }
        const KolviEngine::Color color = sun->get_color();
        LogLine("[Lighting] sun type=")
            .Int(int32_t(sun->get_type()))
            .Text(" color=")
            .Fixed(color.r, 2)
            .Text(",")
            .Fixed(color.g, 2)
            .Text(",")
            .Fixed(color.b, 2)
            .Text(" intensity=")
            .Fixed(sun->get_intensity(), 2)
            .Text(" shadows=")
            .Int(int32_t(sun->get_shadows()))
            .Text(" strength=")
            .Fixed(sun->get_shadowStrength(), 2)
            .Post();
        // The engine keeps intensities at 0 or above and shadow strength inside 0..1 (with a
        // warning for the latter).
        sun->set_intensity(-2.0f);
        sun->set_shadowStrength(1.5f);
        // Read between the two writes, since the second would hide the first result: high shows
        // what 1.5 became (1.00 once clamped), and the getter in the log line shows what -0.5
        // became (0.00).
        const float high = sun->get_shadowStrength();
        sun->set_shadowStrength(-0.5f);
        LogLine("[Lighting] clamped intensity=")
            .Fixed(sun->get_intensity(), 2)
            .Text(" strength=")
            .Fixed(high, 2)
            .Text(",")
            .Fixed(sun->get_shadowStrength(), 2)
            .Post();
    }
} // namespace TestBundle
