#pragma once
// TextureStreamingManager: the process-wide owner of mip streaming. It registers the
// textures (streamed ones get a slot in the streaming data, the others are counted as
// fixed memory) and the renderers that may show them, keeps each renderer's list of texture
// references current, once a frame runs the streaming job on one batch of renderers, and
// turns the job's requests into loads of finer or coarser mip levels through the textures.
//
// A texture is streamed when it asks for it (m_StreamingMipmaps), has more than one mip and
// its pixels lie in a resource file. Settings come from the current quality level.
// Lifetime: made when the Texture2D class initialises, destroyed when it is cleaned up
// (through TextureStreamingService, which the textures below this area call).
// Threading: main thread, except IsStreamingActive and GetInitialMipLevel, which a texture
// may call while it awakens on the loading thread (they read flags and settings only).
// The job reads a snapshot of the data (copy-on-write); the results are touched only after
// the job's fence is complete.

#include "Runtime/Jobs/JobFence.h"
#include "Runtime/Streaming/TextureStreamingData.h"
#include "Runtime/Streaming/TextureStreamingJob.h"
#include "Runtime/Streaming/TextureStreamingResults.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <atomic>
#include <cstdint>
#include <vector>

class Material;
class Mesh;
class Renderer;
class Texture2D;
struct QualitySetting;
struct Vector2f;

// What the manager needs of a texture's loader: start a load of the chain from a mip level
// (false when none starts) and whether the last load is complete. The textures themselves
// serve it unless a test puts its own in place.
class TextureStreamingLoader
{
  public:
    virtual ~TextureStreamingLoader() = default;
    virtual bool RequestMip(Texture2D& texture, int mip) = 0;
    virtual bool IsLoadComplete(const Texture2D& texture) = 0;
};

// Where one streamed texture stands (for the host's frame statistics and tests).
struct StreamedTextureState
{
    const Texture2D* texture = nullptr;
    int loadedMip = 0;
    int requestedMip = 0;
    int desiredMip = 0;
    int budgetedMip = 0;
};

class TextureStreamingManager
{
  public:
    TextureStreamingManager();
    ~TextureStreamingManager();
    TextureStreamingManager(const TextureStreamingManager&) = delete;
    TextureStreamingManager& operator=(const TextureStreamingManager&) = delete;

    // ---- Settings (the quality level when it is applied) ----
    void ApplyQualitySettings(const QualitySetting& level);
    void SetStreamingActive(bool active);
    void SetMemoryBudget(float megabytes);
    void SetRenderersPerFrame(int count);
    bool IsStreamingActive() const;
    int GetInitialMipLevel() const;

    // ---- Registration ----
    void AddTexture(Texture2D& texture);
    bool RemoveTexture(Texture2D& texture);
    void AddRenderer(Renderer& renderer);
    bool RemoveRenderer(Renderer& renderer);
    void OnMaterialTextureChanged(Material& material);
    int GetLoadedMipLevel(Texture2D& texture);

    // ---- Once a frame ----
    void Update();

    // ---- For tests and the host ----
    // Null puts the textures' own loading back. The loader outlives its use here.
    void SetLoader(TextureStreamingLoader* loader);
    // The device's support for mip streaming; the device caps decide unless a test says.
    void SetDeviceSupportOverride(int supported) { m_DeviceSupportOverride = supported; }
    const TextureStreamingData& GetData() const { return *m_Data; }
    const TextureStreamingResults& GetResults() const { return *m_Results; }
    uint64_t GetMemoryBudget() const { return m_MemoryBudget; }
    uint64_t GetNonStreamingMemory() const { return m_NonStreamingMemory; }
    uint64_t GetPendingLoads() const { return m_PendingLoads; }
    bool IsGathered() const { return m_Gathered; }
    // Every registered streamed texture, in slot order (completes the job in flight first).
    void GetStreamedTextureStates(std::vector<StreamedTextureState>& out);
    // The non-streamed textures plus every streamed one at its loaded level.
    uint64_t GetLoadedMemory() const;
    // Completes the job in flight, if any.
    void CompleteJob();

  private:
    bool DeviceSupportsStreaming() const;
    bool IsStreamed(const Texture2D& texture) const;
    void RegisterTexture(Texture2D& texture);
    void UnregisterTexture(Texture2D& texture);
    void RegisterRenderer(Renderer& renderer);
    void UnregisterRenderer(Renderer& renderer);
    void UpdateActivity(Renderer& renderer, StreamingRenderer& record, bool force);
    void RefreshRendererTextures(Renderer& renderer, int index);
    void AddReference(int32_t textureID, int uvSet, const Mesh& mesh, const Vector2f& tiling,
                      dynamic_array<StreamingRendererEntry>& out);
    void CopyBudgetedMips();
    void UpdateRendererBatch(int batch);
    bool StartJob(int batch);
    void GatherCameras();
    void IssueRequests();
    void RequestMip(int slot, int level);
    uint64_t CountPendingLoads();
    void ResetToLimit();
    void Restore();
    int CountUnrestored() const;
    int GetMasterTextureLimit() const;

    uint64_t m_MemoryBudget = 0;
    TextureStreamingDataRef m_Data;
    TextureStreamingResultsRef m_Results;
    dynamic_array<uint8_t> m_BudgetedMips;
    dynamic_array<Texture2D*> m_NonStreamingTextures;
    uint64_t m_NonStreamingMemory = 0;
    dynamic_array<Texture2D*> m_StreamingTextures;
    dynamic_array<Renderer*> m_Renderers;
    TextureStreamingJob m_Job;
    JobFence m_JobFence;
    int32_t m_BatchIndex = 0;
    int32_t m_RenderersPerFrame = 512;
    uint64_t m_PendingLoads = 0;
    bool m_NeedsRestore = false;
    std::atomic<bool> m_Active{false};
    bool m_Gathered = false;
    int m_DeviceSupportOverride = -1;
    TextureStreamingLoader* m_Loader = nullptr;
};

// The singleton; null before the Texture2D class initialises and after its cleanup.
TextureStreamingManager& GetTextureStreamingManager();
TextureStreamingManager* GetTextureStreamingManagerPtr();
void CreateTextureStreamingManager();
void DestroyTextureStreamingManager();

// Installs TextureStreamingService (Runtime/Core/Services/GraphicsServices.h) over the
// singleton: the textures, renderers and materials below reach the manager through it, and
// its start and stop make and destroy the singleton. Main thread, before the Texture2D class
// initialises.
void InstallTextureStreamingService();
