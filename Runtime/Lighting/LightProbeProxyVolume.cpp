#include "Runtime/Lighting/LightProbeProxyVolume.h"

#include "Runtime/Allocator/MemoryMacros.h"

#include <algorithm>
#include <cmath>

namespace
{
    LightProbeProxyVolumeManager* s_ProxyVolumeManager = nullptr;
    constexpr int kMaxProbesPerAxis = 32;

    int AutomaticProbeCount(float size, float density)
    {
        const int n = int(std::lround(size * density));
        if (n < 2)
            return 1;
        int p = 1;
        while (p < n)
            p <<= 1;
        const int half = p >> 1;
        return (n - half) < (p - n) ? half : p;
    }
} // namespace

LightProbeProxyVolumeManager::LightProbeProxyVolumeManager() = default;

void LightProbeProxyVolumeManager::Update()
{
    if (m_VolumeCount == 0)
        return;
}

void LightProbeProxyVolumeManager::SetAllDirty() {}

void CreateLightProbeProxyVolumeManager()
{
    if (s_ProxyVolumeManager == nullptr)
        s_ProxyVolumeManager = KOLVI_NEW(LightProbeProxyVolumeManager, kMemRenderer)();
}

void DestroyLightProbeProxyVolumeManager()
{
    KOLVI_DELETE(s_ProxyVolumeManager, kMemRenderer);
}

LightProbeProxyVolumeManager* GetLightProbeProxyVolumeManager()
{
    return s_ProxyVolumeManager;
}

void ComputeProxyVolumeResolution(const Vector3f& size, bool custom, const int customResolution[3], float density,
                                  int out[3])
{
    const float d = std::clamp(density, 0.01f, 1.0f);
    for (int axis = 0; axis < 3; ++axis)
    {
        int n = custom ? (customResolution[axis] < 2 ? 1 : customResolution[axis]) : AutomaticProbeCount(size[axis], d);
        out[axis] = std::min(n, kMaxProbesPerAxis);
    }
}

int GetNodeLightingMode(uint32_t contextFlags, const NodeLightingInputs& node, bool proxyVolumesSupported)
{
    const int usage = node.lightProbeUsage;
    bool probes = false;
    if (usage == 1 || usage == 2)
        probes = (contextFlags & 2u) != 0;
    else if (usage == 3)
        probes = (contextFlags & 1u) != 0;
    if (node.dynamicLightmapIndex < 0xFFFE)
        return kNodeLightingLightmapped;
    if (usage == 4)
        return kNodeLightingExplicit;
    const bool staticLightmap = node.lightmapIndex < 0xFFFE;
    if (probes && proxyVolumesSupported && node.frameState > 1)
        return staticLightmap ? kNodeLightingLightmapAndProbes : kNodeLightingProbes;
    if (!staticLightmap)
        return probes ? kNodeLightingProbes : kNodeLightingNone;
    return kNodeLightingLightmapped;
}
