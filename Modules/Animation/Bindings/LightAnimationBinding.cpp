/*
 * Exposes the stored fields of a light to animation as named float properties, each name paired
 * with a getter and a setter. The pairs sit in one table that is built on first use and then kept
 * until the program ends. The registrar passes that table to the animation interface, and the
 * public accessor returns the same object, so both routes reach the same light properties.
 */
#include "Modules/Animation/Bindings/LightAnimationBinding.h"

#include "Modules/Animation/Public/AnimationInterface.h"
#include "Modules/Animation/Public/GenericPropertyBinding.h"
#include "Runtime/Lighting/Light.h"

#include <cmath>

namespace
{
    typedef GenericPropertyBindingT<16> PropertyBinding;

    // The cast is unchecked, so the caller must already know that the target is a light.
    Light& AsLight(Object& target)
    {
        return static_cast<Light&>(target);
    }
    // Turns a curve value into a flag with a small dead band around zero: 0.0005 is off, while 0.5
    // and -1 are both on.
    bool IsOn(float value)
    {
        return std::fabs(value) > 0.001f;
    }

    template <int Channel> float GetColorChannel(Object& target)
    {
        // Indexes from r, which relies on the colour storing r, g, b and a as four consecutive
        // floats; channel 2 reads b.
        return (&AsLight(target).GetColor().r)[Channel];
    }
    template <int Channel> void SetColorChannel(Object& target, float value)
    {
        // Works on a copy of the whole colour so the other channels survive: writing 0.5 to
        // channel 1 of (1, 0, 0, 1) sets (1, 0.5, 0, 1).
        ColorRGBAf color = AsLight(target).GetColor();
        (&color.r)[Channel] = value;
        AsLight(target).SetColor(color);
    }

    PropertyBinding& LightProperties()
    {
        // The lambda runs once, on the first call; the table is static inside it, so the returned
        // address stays valid.
        static PropertyBinding* s_Binding = []
        {
            static PropertyBinding binding(TypeOf<Light>());
            binding.Register("m_Color.r", &GetColorChannel<0>, &SetColorChannel<0>);
            binding.Register("m_Color.g", &GetColorChannel<1>, &SetColorChannel<1>);
            binding.Register("m_Color.b", &GetColorChannel<2>, &SetColorChannel<2>);
            binding.Register("m_Color.a", &GetColorChannel<3>, &SetColorChannel<3>);
            binding.Register(
                "m_CookieSize", [](Object& t) { return AsLight(t).GetCookieSize(); },
                [](Object& t, float v) { AsLight(t).SetCookieSize(v); });
            binding.Register(
                "m_DrawHalo", [](Object& t) { return AsLight(t).GetDrawHalo() ? 1.0f : 0.0f; },
                [](Object& t, float v) { AsLight(t).SetDrawHalo(IsOn(v)); }, GenericPropertyValue::Bool);
            binding.Register(
                "m_Intensity", [](Object& t) { return AsLight(t).GetIntensity(); },
                [](Object& t, float v) { AsLight(t).SetIntensity(v); });
            // A negative range is stored as 0, so a curve that dips to -3 gives 0.
            binding.Register(
                "m_Range", [](Object& t) { return AsLight(t).GetBoundingRange(); },
                [](Object& t, float v) { AsLight(t).SetRange(v > 0.0f ? v : 0.0f); });
            binding.Register(
                "m_Shadows.m_Strength", [](Object& t) { return AsLight(t).GetShadowSettings().m_Strength; },
                [](Object& t, float v) { AsLight(t).SetShadowStrength(v); });
            binding.Register(
                "m_Shadows.m_Bias", [](Object& t) { return AsLight(t).GetShadowSettings().m_Bias; },
                [](Object& t, float v) { AsLight(t).SetShadowBias(v); });
            binding.Register(
                "m_Shadows.m_NormalBias", [](Object& t) { return AsLight(t).GetShadowSettings().m_NormalBias; },
                [](Object& t, float v) { AsLight(t).SetShadowNormalBias(v); });
            binding.Register(
                "m_Shadows.m_NearPlane", [](Object& t) { return AsLight(t).GetShadowSettings().m_NearPlane; },
                [](Object& t, float v) { AsLight(t).SetShadowNearPlane(v); });
            binding.Register(
                "m_SpotAngle", [](Object& t) { return AsLight(t).GetSpotAngle(); },
                [](Object& t, float v) { AsLight(t).SetSpotAngleChecked(v); });
            // The temperature itself, in kelvin: a clip that animates it carries kelvin values,
            // and reading it as an on/off flag would leave the light at 1 K.
            binding.Register(
                "m_ColorTemperature", [](Object& t) { return AsLight(t).GetColorTemperature(); },
                [](Object& t, float v) { AsLight(t).SetColorTemperature(v); });
            return &binding;
        }();
        return *s_Binding;
    }

    void RegisterLightBinding(IAnimation& animation)
    {
        animation.RegisterIAnimationBinding(TypeOf<Light>(), kLightBindingNumber, &LightProperties());
    }
} // namespace

void RegisterLightAnimationBinding()
{
    // Only the function is handed over here; the table is built when the registrar runs or the
    // accessor is called, whichever comes first.
    AddAnimationBindingRegistrar(&RegisterLightBinding);
}

IAnimationBinding& GetLightAnimationBinding()
{
    return LightProperties();
}
