#include "Runtime/Lighting/LightProbeProxyVolume.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Misc/GraphicsSettings.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/GeneratedTextures.h"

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

IMPLEMENT_REGISTER_CLASS(LightProbeProxyVolume, "LightProbeProxyVolume", kUndefinedPersistentTypeID)

// ---- table ----

void ProxyVolumeTable::Init(ProxyVolumeTable& table, MemLabelId label)
{
    table.records = dynamic_array<LightProbeProxyVolumeRenderData>(label);
    table.enabled = false;
}

void ProxyVolumeTable::Reset(ProxyVolumeTable& table)
{
    table.records.clear();
    table.enabled = ProxyVolumesAvailable();
}

void ProxyVolumeTable::CopyTo(dynamic_array<LightProbeProxyVolumeRenderData>& destination,
                              const ProxyVolumeTable& table)
{
    destination.resize_uninitialized(table.records.size());
    std::copy(table.records.begin(), table.records.end(), destination.begin());
}

bool IsProxyVolumeFeatureSupported()
{
    if (!HasGfxDevice())
        return false;
    switch (GetGfxDevice().GetRenderer())
    {
    case kGfxRendererD3D11:
    case kGfxRendererPS4:
    case kGfxRendererXboxOne:
    case kGfxRendererMetal:
    case kGfxRendererOpenGLCore:
    case kGfxRendererD3D12:
    case kGfxRendererVulkan:
    case kGfxRendererSwitch:
    case kGfxRendererXboxOneD3D12:
        break;
    default:
        return false;
    }
    const GraphicsCaps& caps = GetGraphicsCaps();
    return caps.supports3DTextures && caps.IsFormatSupported(GraphicsFormat(52), kUsageSample);
}

bool ProxyVolumesAvailable()
{
    // No light-probe data exists in this build, so no scene has light probes to sample.
    const bool sceneHasLightProbes = false;
    if (!sceneHasLightProbes || !IsProxyVolumeFeatureSupported())
        return false;
    GraphicsSettings* settings = GetGraphicsSettingsPtr();
    return settings != nullptr && settings->GetTierSettings(GetGraphicsCaps().activeTier).enableLPPV;
}

// ---- look-ups ----

namespace
{
    int VolumeIndexOn(const GameObject* gameObject)
    {
        if (gameObject == nullptr)
            return -1;
        const LightProbeProxyVolume* volume = gameObject->QueryComponent<LightProbeProxyVolume>();
        return volume != nullptr ? int(volume->GetVolumeIndex()) : -1;
    }
} // namespace

int GetLightProbeProxyVolumeIndex(const ProxyVolumeTable& table, const Renderer& renderer)
{
    if (!table.enabled || renderer.GetLightProbeUsage() != kLightProbeUsageProxyVolume)
        return -1;
    const int own = VolumeIndexOn(renderer.GetGameObjectPtr());
    if (own != -1)
        return own;
    const PPtr<GameObject> overrideObject(renderer.GetLightProbeVolumeOverrideID());
    return VolumeIndexOn(overrideObject.FindLoaded());
}

int GetLightProbeProxyVolumeIndexById(const ProxyVolumeTable& table, int32_t instanceID)
{
    if (!table.enabled || FindObjectByInstanceID(instanceID) == nullptr)
        return -1;
    const LightProbeProxyVolume* volume = PPtr<LightProbeProxyVolume>(instanceID).Dereference();
    return volume != nullptr ? int(volume->GetVolumeIndex()) : -1;
}

// ---- volume component ----

LightProbeProxyVolume::LightProbeProxyVolume(MemLabelId label, ObjectCreationMode mode) : Super(label, mode) {}

LightProbeProxyVolume::~LightProbeProxyVolume() = default;

void LightProbeProxyVolume::AddToManager()
{
    if (LightProbeProxyVolumeManager* manager = GetLightProbeProxyVolumeManager())
        manager->AddVolume(*this);
}

void LightProbeProxyVolume::RemoveFromManager()
{
    if (LightProbeProxyVolumeManager* manager = GetLightProbeProxyVolumeManager())
        manager->RemoveVolume(*this);
}

void RegisterLightProbeProxyVolumeClass()
{
    if (!TypeOf<LightProbeProxyVolume>()->IsRegistered())
        RegisterClass_LightProbeProxyVolume();
}

// ---- manager ----

LightProbeProxyVolumeManager::LightProbeProxyVolumeManager() : m_Volumes(kMemRenderer)
{
    ProxyVolumeTable::Init(m_RenderTable, kMemRenderer);
}

void LightProbeProxyVolumeManager::Update()
{
    if (m_Volumes.empty())
        return;
    ProxyVolumeTable::Reset(m_RenderTable);
    LightProbeProxyVolumeRenderData record;
    record.combinedTexture = GetDefaultTextureID(kTexDim3D);
    record.realtimeTexture = record.combinedTexture;
    for (size_t i = 0; i < m_Volumes.size(); ++i)
    {
        m_Volumes[i]->SetVolumeIndex(uint16_t(i));
        m_RenderTable.records.push_back(record);
    }
}

void LightProbeProxyVolumeManager::SetAllDirty() {}

void LightProbeProxyVolumeManager::AddVolume(LightProbeProxyVolume& volume)
{
    if (std::find(m_Volumes.begin(), m_Volumes.end(), &volume) == m_Volumes.end())
        m_Volumes.push_back(&volume);
}

void LightProbeProxyVolumeManager::RemoveVolume(LightProbeProxyVolume& volume)
{
    auto it = std::find(m_Volumes.begin(), m_Volumes.end(), &volume);
    if (it != m_Volumes.end())
        m_Volumes.erase(it);
}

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
