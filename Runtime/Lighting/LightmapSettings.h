#pragma once
// A scene's lightmap settings: the baked lightmaps renderers index by their static lightmap
// index, the light-probe set, the realtime-GI scene mapping, the lightmaps mode and the GI
// settings. The active scene's settings sit in manager slot 22; while several scenes are open
// they hold the merged lightmaps and mapping of all of them (LightmapSettingsManager).
//
// What render jobs read (texture IDs, mode, GI settings) lives in a reference-counted shared
// block: a render loop acquires it once per frame; every change on the main thread first
// makes the block unique (copy on write), so a block a job holds never changes under it.
// Threading: main thread, except the shared block's reference count (atomic).

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Lighting/EnlightenSceneMapping.h"
#include "Runtime/Lighting/LightmapSharedData.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

class LightProbes;
class Texture;
class Texture2D;

struct LightmapData
{
    PPtr<Texture2D> m_Lightmap;
    PPtr<Texture2D> m_DirLightmap;
    PPtr<Texture2D> m_ShadowMask;
    static const char* GetTypeString() { return "LightmapData"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

class LightmapSettings : public LevelGameManager
{
    DECLARE_OBJECT_CLASS(LightmapSettings, LevelGameManager)
    DECLARE_OBJECT_SERIALIZE()

  public:
    LightmapSettings(MemLabelId label, ObjectCreationMode mode);

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Reset() override;

    // The light-probe set (loaded if needed), or null; and whether it has probes and
    // tetrahedra (the second list).
    LightProbes* GetLightProbes() const;
    void SetLightProbes(LightProbes* probes);
    bool HasLightProbes() const;
    bool HasLightProbeTetrahedra() const;

    // The shared block with one more reference, for a render loop to hold over a frame.
    LightmapSettingsSharedDataRef AcquireSharedData() const;
    const LightmapSettingsSharedData& GetSharedData() const { return *m_SharedData; }
    void MakeSharedDataUnique();
    void RebuildLightmapTextureIDs();
    void SetRealtimeLightmapTextureIDs(const LightmapTextureIDs* ids, size_t count);

    // Appends the scene's lightmaps as its slice; refused whole (one error) past the limit.
    // False when refused.
    bool AppendLightmaps(int32_t sceneHandle, const dynamic_array<LightmapData>& source);
    // Cuts the scene's slice out; the shift for the remaining renderers' static indices.
    LightmapIndexShift RemoveSceneLightmaps(int32_t sceneHandle);
    void ResetSceneRanges(int32_t sceneHandle);
    // Takes over the merged state of other (not the mode, GI settings or shadow-mask flag).
    void CopyFrom(const LightmapSettings& other);

    Vector4f GetLightmapDecodeValues() const;
    Vector4f GetRealtimeLightmapDecodeValues() const;

    // The GI settings to change (makes the shared block unique first).
    GISettings& GetWritableGISettings();
    const GISettings& GetGISettings() const { return m_SharedData->m_GISettings; }
    int32_t GetLightmapsMode() const { return m_SharedData->m_LightmapsMode; }
    void SetLightmapsMode(int32_t mode);
    bool GetUseShadowmask() const { return m_UseShadowmask; }

    dynamic_array<LightmapData>& GetLightmaps() { return m_Lightmaps; }
    const dynamic_array<LightmapData>& GetLightmaps() const { return m_Lightmaps; }
    const dynamic_array<SceneRange>& GetLightmapSceneRanges() const { return m_LightmapSceneRanges; }
    EnlightenSceneMapping& GetEnlightenSceneMapping() { return m_EnlightenSceneMapping; }
    const EnlightenSceneMapping& GetEnlightenSceneMapping() const { return m_EnlightenSceneMapping; }

  protected:
    ~LightmapSettings() override;

  private:
    friend LightmapSettingsSharedData& GetOrCreateLightingDefaults(LightmapSettings& settings);
    LightmapSettingsSharedData* m_SharedData;
    PPtr<LightProbes> m_LightProbes;
    dynamic_array<LightmapData> m_Lightmaps;
    dynamic_array<SceneRange> m_LightmapSceneRanges;
    EnlightenSceneMapping m_EnlightenSceneMapping;
    bool m_UseShadowmask = true;
};

// The settings' lighting-settings record (the shared block); when they have none yet, one is
// made with the defaults (reference count 1, combined directional lightmaps, no lightmaps,
// the default GI settings: realtime and baked lightmaps enabled) and stored in them. Later
// calls return the stored record. Main thread.
LightmapSettingsSharedData& GetOrCreateLightingDefaults(LightmapSettings& settings);

// The active scene's settings (manager slot 22), null when it has none.
LightmapSettings* GetLightmapSettingsPtr();
LightmapSettings* GetLightmapSettingsChecked();
// The active settings' GI settings to change, null without settings.
GISettings* GetGISettingsPtr();
// The device texture of the texture, or the built-in black texture's for null.
TextureID GetTextureIDOrBlack(const Texture* texture);
// Whether the realtime-GI runtime's lightmaps use a floating-point HDR format (decode values).
void SetRealtimeLightmapsAreHDR(bool hdr);

void RegisterLightmapSettingsClass();
