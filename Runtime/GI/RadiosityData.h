#pragma once
// The GI runtime's record of one system's loaded kit objects (RadiosityData) with the five
// working buffers of the albedo and emission updates, made on first use; and the probe-set
// record with its ProbeSetPositions. Everything is allocated through the kit's allocator and
// released exactly once by ReleaseRadiosityData / ReleaseProbeSetData.
// Threading: filled on the loading thread, used on the main thread after activation.

#include "Runtime/Utilities/Hash128.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

struct ChartMask;
namespace Geo
{
    class IGeoInputStream;
    struct GeoRGBXTexture;
} // namespace Geo
namespace Enlighten
{
    struct InputWorkspace;
    struct RadSystemCore;
    struct ClusterAlbedoWorkspaceMaterialData;
    struct RadProbeSetCore;
    struct DynamicMaterialWorkspace;
    struct AlbedoBuffer;
} // namespace Enlighten

struct ProbePosition
{
    float x, y, z, w;
};

class ProbeSetPositions
{
  public:
    static ProbeSetPositions* Create();
    static void Destroy(ProbeSetPositions* positions);
    // A 4-byte count, then count 16-byte items; checked against the stream before resizing.
    bool Read(Geo::IGeoInputStream& stream);
    const dynamic_array<ProbePosition>& Items() const { return m_Items; }

  private:
    ProbeSetPositions() : m_Items(kMemDynamicArray) {}
    dynamic_array<ProbePosition> m_Items;
};

struct RadiosityData
{
    Enlighten::InputWorkspace* inputWorkspace = nullptr;
    void* visibilityData = nullptr;
    Enlighten::RadSystemCore* systemCore = nullptr;
    Enlighten::ClusterAlbedoWorkspaceMaterialData* materialData = nullptr;
    Geo::GeoRGBXTexture* rgbxTexture = nullptr;
    ChartMask* chartMask = nullptr;
    Hash128 dataHash;
    uint8_t* albedoTextureData = nullptr;
    uint8_t* emissiveTextureData = nullptr;
    Enlighten::DynamicMaterialWorkspace* dynamicMaterialWorkspace = nullptr;
    Enlighten::AlbedoBuffer* albedoBuffer = nullptr;
    Enlighten::AlbedoBuffer* emissiveBuffer = nullptr;

    // Each makes the five buffers when its own is missing; null when they could not be made.
    uint8_t* GetAlbedoTextureData();
    uint8_t* GetEmissiveTextureData();
    Enlighten::AlbedoBuffer* GetAlbedoBuffer();
    Enlighten::AlbedoBuffer* GetEmissiveBuffer();
    Enlighten::DynamicMaterialWorkspace* GetDynamicMaterialWorkspace();
    bool GetTexelSize(int32_t& width, int32_t& height) const;

  private:
    bool CreateBuffers();
};

struct ProbeSetData
{
    Enlighten::RadProbeSetCore* probeSetCore = nullptr;
    ProbeSetPositions* positions = nullptr;
    Hash128 dataHash;
};

void ReleaseRadiosityData(RadiosityData& data);
void ReleaseProbeSetData(ProbeSetData& data);
