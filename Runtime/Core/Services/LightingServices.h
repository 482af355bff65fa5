#pragma once
// The services the lighting area provides (Runtime/Lighting installs them when its classes
// register, RegisterLightingClasses). Each null implementation is a player without lights.

#include "Runtime/Core/Services/Service.h"

class GameObject;
class Renderer;
class Vector3f;
class Vector4f;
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
    // The light-probe tetrahedron around a position, searched from the index given (the last
    // one found); false without a probe set holding data. Called on job workers while render
    // nodes are prepared: the set is only read.
    virtual bool FindLightProbeTetrahedron(const Vector3f& position, int& index, Vector4f& weights) = 0;
    // Whether an anchor's object is a cube reflection probe in use, with its culling index and
    // importance.
    virtual bool AnchorReflectionProbe(GameObject& owner, int& cullingIndex, int& importance) = 0;
};

class NullLightingService : public LightingService
{
  public:
    void RecalculateAllLightColors() override {}
    int ProxyVolumeIndex(const ProxyVolumeTable&, const Renderer&) override { return -1; }
    bool FindLightProbeTetrahedron(const Vector3f&, int&, Vector4f&) override { return false; }
    bool AnchorReflectionProbe(GameObject&, int&, int&) override { return false; }
};
