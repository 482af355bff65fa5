#pragma once
// The services the lighting area provides (Runtime/Lighting installs them when its classes
// register, RegisterLightingClasses). Each null implementation is a player without lights.

#include "Runtime/Core/Services/Service.h"

class Renderer;
struct ProxyVolumeTable;

// What the graphics settings and the renderers ask the lights and the light-probe proxy
// volumes.
class LightingService
{
  public:
    KOLVI_SERVICE_ACCESS(LightingService)
    virtual ~LightingService() = default;
    // Every light derives its final colour again (the settings' intensity or colour-temperature
    // mode changed).
    virtual void RecalculateAllLightColors() = 0;
    // The renderer's light-probe proxy volume index in the table, -1 for none
    // (GetLightProbeProxyVolumeIndex, Runtime/Lighting/LightProbeProxyVolume.h). Called on job
    // workers while render nodes are prepared.
    virtual int ProxyVolumeIndex(const ProxyVolumeTable& table, const Renderer& renderer) = 0;
};

class NullLightingService : public LightingService
{
  public:
    void RecalculateAllLightColors() override {}
    int ProxyVolumeIndex(const ProxyVolumeTable&, const Renderer&) override { return -1; }
};
