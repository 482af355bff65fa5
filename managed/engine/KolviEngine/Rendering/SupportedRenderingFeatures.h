#pragma once
// KolviEngine.Rendering.SupportedRenderingFeatures: which lighting features the active
// render pipeline supports (mixed-lighting modes, lightmap bake types and lightmap modes),
// with the defaults of the built-in pipeline. The engine's light baking asks the ByRef
// entry points by name; scripts use the bool forms. `active` always holds an object.
// Main thread.

#include "xk/object.h"

namespace KolviEngine::Rendering
{
    using xk::Ref;

    class SupportedRenderingFeatures : public System::Object
    {
        XK_CLASS(SupportedRenderingFeatures, System::Object)
      public:
        // Mixed-lighting mode flags: 1 indirect only, 2 subtractive, 4 shadow mask.
        // Mixed-lighting mode values: 0 indirect only, 1 subtractive, 2 shadow mask.
        int32_t m_ReflectionProbeModes = 0;
        int32_t m_DefaultMixedLightingModes = 0;
        int32_t m_MixedLightingModes = 7;
        int32_t m_LightmapBakeTypes = 7;
        int32_t m_LightmapsModes = 1;
        bool m_Enlighten = true;
        bool m_LightProbeProxyVolumes = true;
        bool m_MotionVectors = true;
        bool m_ReceiveShadows = true;
        int32_t m_OverriddenRendererSettings = 0;
        bool m_RendersUIOverlay = true;

        void ctor() {}

        // A default object is made on first read when none is stored.
        static Ref<SupportedRenderingFeatures> get_active();
        static void set_active(Ref<SupportedRenderingFeatures> value);

        int32_t get_defaultMixedLightingModes() { return m_DefaultMixedLightingModes; }
        int32_t get_mixedLightingModes() { return m_MixedLightingModes; }
        int32_t get_lightmapBakeTypes() { return m_LightmapBakeTypes; }
        int32_t get_lightmapsModes() { return m_LightmapsModes; }

        // The ByRef forms write through an address: a 32-bit mode, or a one-byte bool.
        // The mode to fall back to when a light's mode is not supported.
        static void FallbackMixedLightingModeByRef(void* result);
        static void IsMixedLightingModeSupportedByRef(int32_t mode, void* result);
        static void IsLightmapBakeTypeSupportedByRef(int32_t bakeType, void* result);
        static void IsLightmapsModeSupportedByRef(int32_t mode, void* result);
        static bool IsMixedLightingModeSupported(int32_t mode);
        static bool IsLightmapBakeTypeSupported(int32_t bakeType);
        static bool IsLightmapsModeSupported(int32_t mode);

        static inline constinit Ref<SupportedRenderingFeatures> s_Active;
    };
} // namespace KolviEngine::Rendering
