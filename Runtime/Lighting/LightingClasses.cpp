#include "Runtime/Lighting/LightingClasses.h"

#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightProbeProxyVolume.h"
#include "Runtime/Lighting/LightProbes.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Lighting/ReflectionProbe.h"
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

    void RegisterLightingInternalCalls()
    {
        Scripting::RegisterInternalCall("KolviEngine.Rendering.GraphicsSettings::get_lightsUseLinearIntensity",
                                        GraphicsSettings_get_lightsUseLinearIntensity);
        RegisterLightInternalCalls();
        RegisterReflectionSystemInternalCalls();
    }
} // namespace

void RegisterLightingClasses()
{
    RegisterLightClass();
    RegisterLightProbeProxyVolumeClass();
    RegisterLightProbesClass();
    RegisterLightmapSettingsClass();
    RegisterReflectionProbeClass();
    RegisterGraphicsSettingsClass();
    RegisterRenderSettingsClass();
    static bool s_CallsAdded = false;
    if (!s_CallsAdded)
    {
        s_CallsAdded = true;
        AddInternalCallRegistrar(&RegisterLightingInternalCalls);
        // This build has no reflection-probe manager to start the reflection system with:
        // its engine callbacks live as long as the lighting classes.
        RegisterReflectionSystemCallbacks();
    }
}
