#pragma once
// The realtime global-illumination runtime: loads each scene's GI data files (pending in the
// data store while the scene loads), hands the systems and probe sets of the active mapping
// to the GI kit, feeds it the scene's lights, the ambient environment and the surfaces'
// albedo and emission (rendered with the materials' meta passes), lets the kit's worker solve
// on the GI thread group, and turns its output into realtime lightmap textures (a renderer's
// dynamic lightmap index is its system's atlas) and realtime light-probe coefficients.
//
// One manager from engine start to shutdown (InitializeEnlightenRuntime), driven once per
// frame by "PostLateUpdate/EnlightenRuntimeUpdate". Albedo is re-rendered when a system is
// added and whenever the GI hash of one of its renderers' materials changes.
// Threading: main thread, except LoadSceneGIData and the scene-load steps (the loading thread;
// the store's pending side).

#include "Runtime/GI/AlbedoRenderer.h"
#include "Runtime/GI/GILightFalloff.h"
#include "Runtime/GI/GILights.h"
#include "Runtime/Core/Services/IEnlighten.h"
#include "Runtime/GI/RadiosityDataStore.h"
#include "Runtime/Utilities/Hash128.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

class EnlightenSceneMapping;
struct EnlightenSystemAtlasInformation;
struct RadiosityData;
class LightmapSettings;
class SceneLights;
class Texture2D;
namespace Enlighten
{
    class MultithreadCpuUpdateManager;
    class BaseSystem;
    struct BaseProbeSet;
} // namespace Enlighten

// The worker-thread rule: usage percent of n processors, at least 1.
int32_t RealtimeGIWorkerThreadCount(int32_t cpuUsagePercent, int32_t processorCount);

// The update's time budget is counted in whole milliseconds, rounded to the nearest (a half
// rounds up): 7.6 ms of an 8 ms budget is spent, 7.4 ms is not.
int64_t BudgetMillisecondsOf(std::chrono::nanoseconds elapsed);

class EnlightenRuntimeManager : public IEnlighten
{
  public:
    EnlightenRuntimeManager();
    ~EnlightenRuntimeManager();
    EnlightenRuntimeManager(const EnlightenRuntimeManager&) = delete;
    EnlightenRuntimeManager& operator=(const EnlightenRuntimeManager&) = delete;

    // IEnlighten.
    bool SetRendererEmissiveColor(Renderer& renderer, const ColorRGBAf& colour) override;
    bool RequestRendererAlbedoUpdate(int32_t rendererInstanceID) override;
    void GetSceneGIDataPath(int32_t sceneHandle, core::string& out) override;
    void RefreshSceneGI(int32_t sceneHandle) override;
    // Main thread: activates the scene's data and syncs the kit with the active mapping.
    void UpdateSceneGI(int32_t sceneHandle, const EnlightenSceneMapping& mapping) override;
    // Loading thread: reads the wanted systems' and probe sets' files into pending data.
    bool LoadSceneGIData(int32_t sceneHandle, const core::string& folder,
                         const EnlightenSceneMapping& mapping) override;
    void RequestAllAlbedoUpdates() override;
    void InvalidateEnvironment() override;
    void SuspendUpdates() override { m_Suspended.store(true); }
    bool AreOutputsReady() const override;
    bool GetSynchronousUpdate() const override { return m_SynchronousUpdate; }
    void SetSynchronousUpdate(bool synchronous) override { m_SynchronousUpdate = synchronous; }
    int32_t GetEnvironmentResolution() const override { return m_EnvironmentResolution; }
    bool SetEnvironmentData(const float* values, size_t count) override;
    size_t GetPendingAlbedoUpdateCount() const override { return m_PendingAlbedoRenders.size(); }
    bool GetAsyncAlbedoAllowed() const override { return m_AllowAsyncAlbedo; }
    void SetAsyncAlbedoAllowed(bool allowed) override { m_AllowAsyncAlbedo = allowed; }
    void UpdateVisibleLights(const SharedLightData* const* lights, size_t count) override;
    // A scene starts loading: the per-frame update holds off until its GI data is read (or
    // its integration is over, for a scene without any).
    void PrepareSceneLoad(int32_t sceneHandle) override;
    // Loading thread: reads the scene's GI data when its settings enable realtime lightmaps.
    void SetSceneLighting(int32_t sceneHandle, Object* lightmapSettings) override;
    bool IsEnabledForSceneLoad() override { return true; }
    // The store's writers finish before the scene's integration.
    void UpdateDuringSceneLoad() override;
    void UpdateSystemsDuringSceneLoad() override {}

    // Lets go of the scene's GI data that was loaded but not yet activated.
    void OnSceneUnloaded(int32_t sceneHandle);
    // The scene's integration is over: updates go on even when it brought no GI data.
    void ResumeUpdates() { m_Suspended.store(false); }
    bool IsSuspended() const { return m_Suspended.load(); }
    // Main thread, once a frame.
    void Update();
    // Graphics capabilities are final: the irradiance output format they allow.
    static void ChooseIrradianceFormat();

    // No input waits and the output of the last inputs sent is uploaded.
    bool IsConverged() const;
    bool IsReady() const { return m_Ready; }
    uint64_t GetUpdateCount() const { return m_UpdateCount; }
    // Frames that sent albedo, and frames that uploaded an output texture.
    int32_t GetAlbedoVersion() const { return m_AlbedoVersion; }
    int32_t GetOutputTextureVersion() const { return m_OutputTextureVersion; }
    // Off: the kit's output is left in its images (nothing is uploaded each frame).
    void SetTrackOutputUploads(bool track) { m_TrackOutputUploads = track; }
    int32_t GetWorkerThreadCount() const { return m_WorkerThreadCount; }
    RadiosityDataStore& GetDataStore() { return m_DataStore; }
    SceneLights& GetSceneLights() { return *m_SceneLights; }
    // The lights the kit has, by key.
    const std::map<Hash128, GIKitLight>& GetAppliedLights() const { return m_AppliedLights; }
    size_t GetFalloffTableCount() const { return m_FalloffTables.GetCount(); }
    // The first light probe the kit's probe set of this hash writes; -1 when it has none.
    int32_t GetProbeSetFirstProbe(const Hash128& hash) const;
    // The data hash of a system or probe-set ID (zero when unknown).
    Hash128 GetDataHash(const Hash128& id) const;
    // Output texture index (0 irradiance, 1 directionality, 2 RGBX) of the atlas holding the
    // system whose data hash this is; null when there is none.
    Texture2D* GetOutputTexture(const Hash128& dataHash, int index) const;
    Enlighten::MultithreadCpuUpdateManager* GetUpdateManager() const { return m_UpdateManager.get(); }
    // The irradiance texture format the update manager was made with (22 RGB9e5, else 4).
    int32_t GetIrradianceFormat() const { return m_IrradianceFormat; }

    // Folder of a scene's GI files: the scene path's folder + "GI" + its name.
    static core::string GetSceneGIDataPath(const core::string& scenePath);

    struct AtlasTexture;
    struct SystemEntry;

  private:
    void CreateUpdateManager();
    AtlasTexture* FindOrCreateAtlas(const EnlightenSystemAtlasInformation& info, const EnlightenSceneMapping& mapping);
    void CopyRGBXTexture(AtlasTexture& atlas, const RadiosityData& data, int32_t x, int32_t y);
    void SyncSystems(const EnlightenSceneMapping* mapping);
    void SyncProbeSets(const EnlightenSceneMapping* mapping);
    void AssignOutputTextures(const EnlightenSceneMapping& mapping);
    void UpdateEnvironment();
    Hash128 CurrentEnvironmentHash() const;
    void UpdateLights();
    // Queues the kit's update of a light; false (nothing sent) for area lights.
    bool SendLight(const Hash128& key, const GIKitLight& light);
    void QueueChangedMaterials(const EnlightenSceneMapping& mapping);
    bool RenderSystemAlbedo(const Hash128& systemId, const EnlightenSceneMapping& mapping);
    // The system's data and its renderers' entries (null when it has no data to render into).
    RadiosityData* AlbedoRenderData(const Hash128& systemId, const EnlightenSceneMapping& mapping,
                                    std::vector<AlbedoRenderEntry>& entries, int32_t& width, int32_t& height);
    bool InitialiseAlbedoBuffers(RadiosityData& data, int32_t width, int32_t height);
    // Renders the pending systems at once until the budget runs out (then false).
    bool ProcessAlbedoRendersSync(const EnlightenSceneMapping& mapping, int32_t budget,
                                  const std::function<int64_t()>& elapsed);
    // One pass over the pending renders: starts read-backs and completes finished ones; false
    // when the budget ran out (or the last one just completed).
    bool ProcessAlbedoRendersAsync(const EnlightenSceneMapping& mapping, int32_t budget,
                                   const std::function<int64_t()>& elapsed);
    bool ApplyAlbedo(const Hash128& systemId);
    bool UploadOutputs();
    void MarkInputsSent();
    void UpdateProbeOutputs();
    // The light probes take the kit's outputs as their realtime coefficients (when their
    // count fits) and the probes' listeners are told.
    void HandProbeOutputs();
    void SendWorkerProperties(bool force);

    bool m_SynchronousUpdate = false;
    int32_t m_AlbedoVersion = 0;
    int32_t m_OutputTextureVersion = 0;
    bool m_TrackOutputUploads = true;
    std::set<Hash128> m_PendingAlbedoRenders;
    std::set<Hash128> m_PendingAlbedoApplies;
    std::map<Hash128, std::unique_ptr<AlbedoReadback>> m_AlbedoReadbacks;
    RadiosityDataStore m_DataStore;
    int32_t m_WorkerThreadCount = 1;
    std::unique_ptr<Enlighten::MultithreadCpuUpdateManager> m_UpdateManager;
    std::map<Hash128, Hash128> m_DataHashes; // system or probe-set ID -> data hash
    std::map<Hash128, std::unique_ptr<SystemEntry>> m_Systems;
    std::map<Hash128, std::unique_ptr<AtlasTexture>> m_AtlasTextures;
    std::map<Hash128, Enlighten::BaseProbeSet*> m_ProbeSets;
    std::vector<float> m_ProbeOutputs;           // 27 floats per probe, written by the kit
    std::vector<float> m_ProbeCopies;            // the same, copied on the main thread
    std::map<int32_t, Hash128> m_MaterialHashes; // renderer -> GI hash of its materials
    GIFalloffTables m_FalloffTables;
    Hash128 m_EnvironmentHash;
    int32_t m_EnvironmentResolution = 8;
    int32_t m_IrradianceFormat = 22;
    int32_t m_LightmapsMode = 1;
    float m_SentScales[3] = {-1, -1, -1};
    int32_t m_ProbeOutputVersion = -1;
    // The light probes (and their count) the probe sets were last placed in.
    int32_t m_SyncedLightProbes = 0;
    size_t m_SyncedProbeCount = 0;
    bool m_Ready = false;
    std::atomic<bool> m_Suspended{false};
    bool m_AllowAsyncAlbedo = true;
    // Environment values a caller supplied (SetEnvironmentData), sent instead of the sky's.
    std::vector<float> m_EnvironmentData;
    // Lights culling found visible this frame (each key once), and every light the kit has.
    struct FrameLight
    {
        Hash128 key;
        int32_t ownerInstanceID;
        GIKitLight light;
    };
    std::vector<FrameLight> m_FrameLights;
    std::map<Hash128, GIKitLight> m_AppliedLights;
    Hash128 m_AppliedLightsHash; // of the keys last applied in full
    std::unique_ptr<SceneLights> m_SceneLights;
    // Kit passes completed when the last inputs were sent; converged once a later pass's
    // output is uploaded.
    uint64_t m_InputsSentAtPass = 0;
    bool m_OutputSinceInputs = false;
    uint64_t m_UpdateCount = 0;
    size_t m_PreviousPendingRenders = 0;
    int32_t m_UnfinishedFrames = 0;
    int32_t m_ProcessorCount = 1;
};

EnlightenRuntimeManager* GetEnlightenRuntimeManager();
// The irradiance output the device allows is RGB9e5 (else 8-bit RGBM).
bool IsIrradianceFormatRGB9e5();
// Engine start and shutdown: the manager, its scene-load hooks and its player-loop step.
void InitializeEnlightenRuntime();
void CleanupEnlightenRuntime();
