#pragma once
// The part of the lightmap settings that render jobs read: device texture IDs of the static
// and realtime lightmaps, the lightmaps mode and the GI settings, in a reference-counted
// block (LightmapSettings.h makes it, copies it on write and hands out references).
// Threading: the reference count is atomic; a block is never changed while shared.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <atomic>
#include <cstdint>

// Lightmaps from this count up cannot be appended (0xFFFE and 0xFFFF mean "no lightmap").
const int kMaxLightmapCount = 65533;

enum LightmapsMode : int32_t
{
    kNonDirectionalLightmapsMode = 0,
    kCombinedDirectionalLightmapsMode = 1
};
const char* LightmapsModeName(int32_t mode);

struct LightmapTextureIDs
{
    TextureID lightmap;
    TextureID dirLightmap;
    TextureID shadowMask;
};

struct GISettings
{
    int32_t m_RealtimeGIParameter = 8;
    float m_RealtimeGIScale = 1.0f;
    float m_BounceScale = 1.0f;
    float m_AlbedoBoost = 1.0f;
    uint32_t m_EnvironmentLightingMode = 0;
    float m_IndirectOutputScale = 1.0f;
    bool m_EnableBakedLightmaps = true;
    bool m_EnableRealtimeLightmaps = true;

    static const char* GetTypeString() { return "GISettings"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    // m_EnableRealtimeLightmaps and the render pipeline supports the realtime bake type.
    bool IsRealtimeGIEnabled() const;
    // As IsRealtimeGIEnabled, and the environment is realtime (mode 0) or nothing is baked.
    bool IsRealtimeEnvironmentGIEnabled() const;
};

// The render pipeline's answer for a lightmap bake type (4 = realtime); asks the managed
// SupportedRenderingFeatures (false when its answer raised or its method is missing); true
// without the core module's managed code (the built-in pipeline supports every bake type).
bool IsLightmapBakeTypeSupported(int32_t bakeType);

class LightmapSettingsSharedData
{
  public:
    LightmapSettingsSharedData();
    LightmapSettingsSharedData(const LightmapSettingsSharedData& other);
    LightmapSettingsSharedData& operator=(const LightmapSettingsSharedData&) = delete;

    void Retain() const { m_RefCount.fetch_add(1, std::memory_order_seq_cst); }
    void Release() const;
    int32_t GetRefCount() const { return m_RefCount.load(); }

    int32_t m_LightmapsMode = kCombinedDirectionalLightmapsMode;
    bool m_AnyShadowMask = false;
    dynamic_array<LightmapTextureIDs> m_StaticIDs;
    dynamic_array<LightmapTextureIDs> m_RealtimeIDs;
    GISettings m_GISettings;

    // Only Release destroys a block.
    ~LightmapSettingsSharedData() = default;

  private:
    mutable std::atomic<int32_t> m_RefCount{1};
};

// An owning reference to a shared block (null when empty).
class LightmapSettingsSharedDataRef
{
  public:
    LightmapSettingsSharedDataRef() = default;
    explicit LightmapSettingsSharedDataRef(const LightmapSettingsSharedData* retained) : m_Data(retained) {}
    LightmapSettingsSharedDataRef(LightmapSettingsSharedDataRef&& other) noexcept : m_Data(other.m_Data)
    {
        other.m_Data = nullptr;
    }
    LightmapSettingsSharedDataRef& operator=(LightmapSettingsSharedDataRef&& other) noexcept;
    LightmapSettingsSharedDataRef(const LightmapSettingsSharedDataRef&) = delete;
    LightmapSettingsSharedDataRef& operator=(const LightmapSettingsSharedDataRef&) = delete;
    ~LightmapSettingsSharedDataRef() { Reset(); }
    void Reset();
    const LightmapSettingsSharedData* Get() const { return m_Data; }
    const LightmapSettingsSharedData* operator->() const { return m_Data; }
    explicit operator bool() const { return m_Data != nullptr; }

  private:
    const LightmapSettingsSharedData* m_Data = nullptr;
};
