/*
 * Answers which lighting modes the current pipeline supports by testing requests against bit masks
 * held in one shared object. The rules live in the ByRef methods, which write their answer through
 * an address, and the bool methods call them with the address of a local. The answers build on
 * each other: a mixed-lighting mode needs the mixed bake type, which in turn needs the baked one.
 * Replacing the active object changes the answers from the next call on, since nothing is cached.
 */
#include "KolviEngine/Rendering/SupportedRenderingFeatures.h"

#include "xk/register.h"

// clang-format off
XK_BEGIN_CLASS(KolviEngine::Rendering::SupportedRenderingFeatures, "KolviEngine.CoreModule.dll", "KolviEngine.Rendering", "SupportedRenderingFeatures", xk::TA_Public)
    XK_FIELD(m_ReflectionProbeModes, xk::FA_Private)
    XK_FIELD(m_DefaultMixedLightingModes, xk::FA_Private)
    XK_FIELD(m_MixedLightingModes, xk::FA_Private)
    XK_FIELD(m_LightmapBakeTypes, xk::FA_Private)
    XK_FIELD(m_LightmapsModes, xk::FA_Private)
    XK_FIELD(m_Enlighten, xk::FA_Private)
    XK_FIELD(m_LightProbeProxyVolumes, xk::FA_Private)
    XK_FIELD(m_MotionVectors, xk::FA_Private)
    XK_FIELD(m_ReceiveShadows, xk::FA_Private)
    XK_FIELD(m_OverriddenRendererSettings, xk::FA_Private)
    XK_FIELD(m_RendersUIOverlay, xk::FA_Private)
    XK_STATIC_FIELD(s_Active, xk::FA_Private)
    XK_CTOR()
    XK_METHOD(get_active, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_active, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_defaultMixedLightingModes, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_mixedLightingModes, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_lightmapBakeTypes, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_lightmapsModes, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(FallbackMixedLightingModeByRef, xk::MA_Assembly)
    XK_METHOD(IsMixedLightingModeSupportedByRef, xk::MA_Assembly)
    XK_METHOD(IsLightmapBakeTypeSupportedByRef, xk::MA_Assembly)
    XK_METHOD(IsLightmapsModeSupportedByRef, xk::MA_Assembly)
    XK_METHOD(IsMixedLightingModeSupported, xk::MA_Assembly)
    XK_METHOD(IsLightmapBakeTypeSupported, xk::MA_Assembly)
    XK_METHOD(IsLightmapsModeSupported, xk::MA_Assembly)
XK_END_CLASS()
// clang-format on

namespace KolviEngine::Rendering
{
    namespace
    {
        // These are bits to test against m_LightmapBakeTypes, not positions in a list; the default
        // mask 7 contains both.
        constexpr int32_t kBakeMixed = 1;
        constexpr int32_t kBakeBaked = 2;
    } // namespace

    Ref<SupportedRenderingFeatures> SupportedRenderingFeatures::get_active()
    {
        if (!s_Active)
            s_Active = xk::New<SupportedRenderingFeatures>();
        return s_Active;
    }

    // Null may be stored: the next get_active then creates a fresh object, which brings the
    // default masks back.
    void SupportedRenderingFeatures::set_active(Ref<SupportedRenderingFeatures> value)
    {
        s_Active = value;
    }

    // Writes a mode value (0, 1 or 2), not a flag. The pipeline's own default wins if it is
    // usable; otherwise 2 is tried before 1. The final 0 is also what comes out when no mode is
    // supported, so the result alone does not prove support.
    void SupportedRenderingFeatures::FallbackMixedLightingModeByRef(void* resultAddress)
    {
        int32_t* result = static_cast<int32_t*>(resultAddress);
        Ref<SupportedRenderingFeatures> active = get_active();
        const int32_t defaults = active->m_DefaultMixedLightingModes;
        // The default counts only when it is set and all its bits are among the supported modes.
        // Defaults 4 with modes 7 gives 2; defaults 4 with modes 3 fails, since 4 & 3 is 0, and
        // goes on to the search below.
        if (defaults != 0 && (defaults & active->m_MixedLightingModes) == defaults)
        {
            *result = defaults == 4 ? 2 : defaults == 2 ? 1 : 0;
            return;
        }
        *result = IsMixedLightingModeSupported(2) ? 2 : IsMixedLightingModeSupported(1) ? 1 : 0;
    }

    // The mode is a value whose flag is 1 shifted left by it, so mode 2 tests bit 4.
    void SupportedRenderingFeatures::IsMixedLightingModeSupportedByRef(int32_t mode, void* resultAddress)
    {
        bool* result = static_cast<bool*>(resultAddress);
        // Without the mixed bake type no mode can be used, whatever the mode mask says.
        if (!IsLightmapBakeTypeSupported(kBakeMixed))
        {
            *result = false;
            return;
        }
        const int32_t modes = get_active()->m_MixedLightingModes;
        switch (mode)
        {
        case 0:
            *result = (modes & 1) != 0;
            break;
        case 1:
            *result = (modes & 2) != 0;
            break;
        case 2:
            *result = (modes & 4) != 0;
            break;
        // A value outside 0 to 2 has no flag and counts as unsupported.
        default:
            *result = false;
            break;
        }
    }

    // A request passes when it has no bit outside the supported mask: with mask 7, 4 passes and 8
    // does not. The mixed type first asks about the baked type through the bool form; that inner
    // call skips the mixed branch, so the recursion ends after one level.
    void SupportedRenderingFeatures::IsLightmapBakeTypeSupportedByRef(int32_t bakeType, void* resultAddress)
    {
        bool* result = static_cast<bool*>(resultAddress);
        Ref<SupportedRenderingFeatures> active = get_active();
        // Mixed lighting needs baked lighting and at least one mixed-lighting mode.
        if (bakeType == kBakeMixed && (!IsLightmapBakeTypeSupported(kBakeBaked) || active->m_MixedLightingModes == 0))
        {
            *result = false;
            return;
        }
        *result = (bakeType & ~active->m_LightmapBakeTypes) == 0;
    }

    // The same subset test: with the default mask 1, mode 1 passes, while mode 3 fails because bit
    // 2 is left over. Mode 0 has no bits and passes with every mask.
    void SupportedRenderingFeatures::IsLightmapsModeSupportedByRef(int32_t mode, void* resultAddress)
    {
        bool* result = static_cast<bool*>(resultAddress);
        *result = (mode & ~get_active()->m_LightmapsModes) == 0;
    }

    bool SupportedRenderingFeatures::IsMixedLightingModeSupported(int32_t mode)
    {
        bool result = false;
        // The ByRef form writes the result on each of its paths, so the initial false is always
        // replaced.
        IsMixedLightingModeSupportedByRef(mode, &result);
        return result;
    }

    bool SupportedRenderingFeatures::IsLightmapBakeTypeSupported(int32_t bakeType)
    {
        bool result = false;
        IsLightmapBakeTypeSupportedByRef(bakeType, &result);
        return result;
    }

    bool SupportedRenderingFeatures::IsLightmapsModeSupported(int32_t mode)
    {
        bool result = false;
        IsLightmapsModeSupportedByRef(mode, &result);
        return result;
    }
} // namespace KolviEngine::Rendering
