/*
 * Connects the lighting code to the rest of the engine in two ways: a service object whose virtual
 * calls forward to lights, proxy volumes, light probes and reflection probes, and a registration
 * routine for the classes and their script calls. RegisterLightingClasses installs the service
 * first, then registers the classes, and once per process hands over the function that binds the
 * script calls.
 */
#include "Runtime/Lighting/LightingClasses.h"

#include "Runtime/Core/Services/LightingServices.h"

#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightProbeProxyVolume.h"
#include "Runtime/Lighting/LightProbes.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Lighting/ReflectionProbe.h"
#include "Runtime/Lighting/ReflectionProbes.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Lighting/LightScriptBindings.h"
#include "Runtime/Lighting/ScriptableRuntimeReflectionSystem.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/ScriptingBackend/InternalCallRegistration.h"

namespace
{
    int32_t GraphicsSettings_get_lightsUseLinearIntensity()
    {
        return LightsUseLinearIntensity() ? 1 : 0;
    }

    class LightsAndProxyVolumes : public LightingService
    {
      public:
        // The leading :: picks the global function; without it the method would call itself
        // without end.
        void RecalculateAllLightColors() override { ::RecalculateAllLightColors(); }
        int ProxyVolumeIndex(const ProxyVolumeTable& table, const Renderer& renderer) override
        {
            return GetLightProbeProxyVolumeIndex(table, renderer);
        }
        bool FindLightProbeTetrahedron(const Vector3f& position, int& index, Vector4f& weights) override
        {
            const LightProbes* probes = GetLightProbes();
            // On false neither index nor weights has been written, so the caller must not read
            // them as a result.
            if (probes == nullptr || !probes->HasData())
                return false;
            probes->FindTetrahedron(position, index, weights);
            return true;
        }
        bool AnchorReflectionProbe(GameObject& owner, int& cullingIndex, int& importance) override
        {
            const ReflectionProbe* probe = owner.QueryComponent<ReflectionProbe>();
            const ReflectionProbes* probes = GetReflectionProbes();
            // Only a probe of type 0 that is enabled in the manager and has a culling index of
            // zero or more qualifies; otherwise both outputs stay untouched.
            if (probe == nullptr || probe->GetType() != 0 || probes == nullptr || !probes->IsEnabled(*probe) ||
                probe->cullingIndex < 0)
                return false;
            cullingIndex = probe->cullingIndex;
            importance = int16_t(probe->GetImportance());
            return true;
        }
    };

    void RegisterLightingInternalCalls()
    {
        Scripting::RegisterInternalCall("KolviEngine.Rendering.GraphicsSettings::get_lightsUseLinearIntensity",
                                        GraphicsSettings_get_lightsUseLinearIntensity);
        RegisterLightInternalCalls();
        RegisterReflectionSystemInternalCalls();
    }
} // namespace

LightingService& GetLightingClassesService()
{
    static LightsAndProxyVolumes s_Service;
    return s_Service;
}

void RegisterLightingClasses()
{
    LightingService::Set(&GetLightingClassesService());
    RegisterLightClass();
    RegisterLightProbeProxyVolumeClass();
    RegisterLightProbesClass();
    RegisterLightmapSettingsClass();
    RegisterReflectionProbeClass();
    RegisterGraphicsSettingsClass();
    RegisterRenderSettingsClass();
    // A repeat call runs the class registrations again, but this callback must be added only once,
    // hence the flag.
    static bool s_CallsAdded = false;
    if (!s_CallsAdded)
    {
        s_CallsAdded = true;
        AddInternalCallRegistrar(&RegisterLightingInternalCalls);
    }
}
