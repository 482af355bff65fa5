#pragma once
// Light-probe proxy volumes: the manager of the volumes that sample a scene's light probes on
// a grid for large renderers, the grid arithmetic of a volume (bounds and resolution), and
// two per-object helpers of the render loops (which lighting a node takes, and which
// reflection probes it samples).
//
// This build has no light probes and no proxy-volume component in its class list, so the
// manager never holds a volume and its per-frame update does nothing; the grid arithmetic
// and the per-object helpers are what renderers and render loops call.
//
// Storage: one manager, created with the render-settings class and destroyed with it.
// Threading: main thread.

#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

class LightProbeProxyVolumeManager
{
  public:
    LightProbeProxyVolumeManager();
    // The per-frame update: nothing without volumes.
    void Update();
    // Marks every volume dirty (the light-probe data changed).
    void SetAllDirty();
    size_t GetVolumeCount() const { return m_VolumeCount; }
    bool IsSupported() const { return m_Supported; }

  private:
    size_t m_VolumeCount = 0;
    bool m_Supported = false;
};

void CreateLightProbeProxyVolumeManager();
void DestroyLightProbeProxyVolumeManager();
// Null outside the render-settings class's lifetime.
LightProbeProxyVolumeManager* GetLightProbeProxyVolumeManager();

// Probes per axis of a volume: custom values (below 2 become 1) or, automatically, the box
// size times the density (clamped to 0.01..1) rounded, then the nearer of p/2 and p for p the
// smallest power of two not below it (p on a tie), below 2 becoming 1; at most 32 per axis.
void ComputeProxyVolumeResolution(const Vector3f& size, bool custom, const int customResolution[3], float density,
                                  int out[3]);

// Renderer-type agnostic inputs of GetNodeLightingMode.
struct NodeLightingInputs
{
    int lightProbeUsage = 0;         // 0 off, 1 blend probes, 2 proxy volume, 3 custom, 4 explicit
    uint16_t lightmapIndex = 0xFFFF; // static lightmap (0xFFFE and above: none)
    uint16_t dynamicLightmapIndex = 0xFFFF;
    uint8_t frameState = 0; // above 1: the node has a proxy volume this frame
};

enum NodeLightingMode : int
{
    kNodeLightingLightmapped = 0,
    kNodeLightingNone = 1,
    kNodeLightingLightmapAndProbes = 3,
    kNodeLightingProbes = 4, // probes (through a proxy volume when it has one)
    kNodeLightingExplicit = 5,
};

// contextFlags: bit 0 enables custom probes (usage 3), bit 1 enables per-object probes
// (usages 1 and 2).
int GetNodeLightingMode(uint32_t contextFlags, const NodeLightingInputs& node, bool proxyVolumesSupported);
