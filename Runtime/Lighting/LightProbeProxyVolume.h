#pragma once
// Light-probe proxy volumes: the manager of the volumes that sample a scene's light probes on
// a grid for large renderers, the grid arithmetic of a volume (bounds and resolution), and
// two per-object helpers of the render loops (which lighting a node takes, and which
// reflection probes it samples).
//
// Each frame the manager updates its volumes (box, grid, and, while the scene has light
// probes, their coefficient textures) and rebuilds the render table, one record per volume.
// The table, its copy into a camera's cull results and the look-ups from a renderer to its
// volume index are what the renderers' node preparation calls.
//
// Storage: one manager, created with the render-settings class and destroyed with it; it
// owns its render table. Volume components register themselves while active and enabled.
// Threading: main thread; the look-ups also run on node-preparation workers, reading a
// table that the main thread does not change while they run.

#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Serialize/TransferFunctions/TransferForward.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

class Renderer;
struct PerObjectCullingOutput;
struct ProbeSampleRenderer;
struct ReflectionProbeRecord;
struct ReflectionProbeSamples;

// What shaders need of one volume (one record per volume, index = volume index).
struct LightProbeProxyVolumeRenderData
{
    TextureID combinedTexture;
    // The engine's default 3D texture when the volume has no realtime texture.
    TextureID realtimeTexture;
    float texelSize = 1.0f;
    Vector3f samplingCenter{0, 0, 0};
    Vector3f samplingExtents{0, 0, 0};
    uint8_t isLocal = 0;
    Matrix4x4f worldToVolume = Matrix4x4f::identity;
    uint8_t highQuality = 0;
};

// The per-frame render records of the volumes and whether volumes are in use at all.
struct ProxyVolumeTable
{
    dynamic_array<LightProbeProxyVolumeRenderData> records;
    bool enabled = false;

    // Empty records under `label`, disabled.
    static void Init(ProxyVolumeTable& table, MemLabelId label);
    // Empties the records and sets `enabled` from the scene's light probes, the device and the
    // active graphics tier (ProxyVolumesAvailable).
    static void Reset(ProxyVolumeTable& table);
    // Gives `destination` the table's records (a camera's cull results keep their own copy).
    static void CopyTo(dynamic_array<LightProbeProxyVolumeRenderData>& destination, const ProxyVolumeTable& table);
};

// Whether volumes are used this frame: the scene has light probes (a sampler is installed on
// the manager), the device can sample the volumes' 3D textures and the active tier enables
// them.
bool ProxyVolumesAvailable();
// The device part of it: a back end that samples the volume textures, 3D textures, and the
// volumes' texture format.
bool IsProxyVolumeFeatureSupported();

// The scene's light probes as a proxy volume samples them. The light-probe set of the loaded
// scenes installs one on the manager while it has probes (SetProbeSampler); without one no
// volume is updated. The evaluations run on job workers, each job with a running
// tetrahedron hint; the sampler must not change while a volume's jobs run.
class ProxyVolumeProbeSampler
{
  public:
    virtual ~ProxyVolumeProbeSampler() = default;
    // The red, green and blue coefficient vectors at a world position (baked and realtime
    // light), and the interpolated probe occlusion ((1, 1, 1, 1) without occlusion data).
    virtual void Evaluate(const Vector3f& position, int32_t& hint, Vector4f coefficients[3],
                          Vector4f& occlusion) const = 0;
    // The realtime light alone, for the realtime textures.
    virtual void EvaluateRealtime(const Vector3f& position, int32_t& hint, Vector4f coefficients[3]) const = 0;
};

// A light-probe proxy volume: renderers below it (or naming it as their override) that use
// light-probe usage 2 take their ambient light from it. It samples the scene's light probes
// on a grid of at most 32 probes per axis inside its box and keeps the coefficients in two
// pairs of 3D textures (four blocks along x: red, green, blue, occlusion), filled in turn so
// that the GPU may read last frame's while the other is written.
//
// Ownership: the volume owns its textures (hidden objects) and destroys them when it goes.
// Threading: main thread; the coefficient jobs of Update are waited for before it returns.
class LightProbeProxyVolume : public Behaviour
{
    DECLARE_OBJECT_CLASS(LightProbeProxyVolume, Behaviour)
    DECLARE_OBJECT_SERIALIZE()

  public:
    enum BoundingBoxMode : int32_t
    {
        kBoundingBoxAutomaticLocal = 0,
        kBoundingBoxAutomaticWorld = 1,
        kBoundingBoxCustom = 2,
    };
    enum ResolutionMode : int32_t
    {
        kResolutionAutomatic = 0,
        kResolutionCustom = 1,
    };
    enum RefreshMode : int32_t
    {
        kRefreshAutomatic = 0,
        kRefreshEveryFrame = 1,
        kRefreshViaScripting = 2,
    };
    enum QualityMode : int32_t
    {
        kQualityLow = 0,
        kQualityNormal = 1,
    };
    enum ProbePositionMode : int32_t
    {
        // The outer probes sit on the box's faces.
        kProbePositionCellCorner = 0,
        // Each probe sits in the middle of its cell of the box.
        kProbePositionCellCenter = 1,
    };
    static constexpr int kMaxProbesPerAxis = 32;
    // The coefficient texels of a probe go into this many blocks along x.
    static constexpr int kTextureBlocks = 4;

    LightProbeProxyVolume(MemLabelId label, ObjectCreationMode mode);

    void Reset() override;
    void CheckConsistency() override;
    void AddToManager() override;
    void RemoveFromManager() override;
    void MainThreadCleanup() override;

    // The position in the manager's render table, set by the manager's update.
    uint16_t GetVolumeIndex() const { return m_VolumeIndex; }
    void SetVolumeIndex(uint16_t index) { m_VolumeIndex = index; }

    // The per-frame update (the manager's): bounds and resolution always; with `supported`
    // and a sampler, the textures and coefficients when the volume is dirty, refreshes every
    // frame, or the realtime-GI state flipped.
    void UpdateVolume(uint16_t index, bool supported, const ProxyVolumeProbeSampler* sampler);
    void UpdateBounds();
    void UpdateResolution();
    // Recreates both textures of a pair whose size no longer fits the grid (the realtime pair
    // only with realtime GI; it is destroyed without).
    void CreateTextures(bool realtimeGI);
    // Fills the next texture of each pair from the sampler, in jobs of at most 64 probes.
    void ComputeCoefficients(const ProxyVolumeProbeSampler& sampler);
    void UploadTextures();
    // The record shaders read: the current textures (the default 3D texture where there is
    // none), the sampling box, the world-to-volume matrix and the quality.
    void FillRenderData(LightProbeProxyVolumeRenderData& out) const;

    // False (and identity) for automatic world bounds; else the transform's local-to-world,
    // moved to the custom origin in custom mode.
    bool GetLocalToWorld(Matrix4x4f& out);
    Matrix4x4f GetWorldToLocal();
    // Realtime GI is on in the lighting settings and LOD groups exist (never in this build:
    // neither the realtime-GI runtime nor LOD groups are part of it).
    static bool UsesRealtimeGI();

    // A script's request (refresh mode 2) or changed light probes: recompute at the next update.
    void SetDirty() { m_Dirty = true; }
    bool IsDirty() const { return m_Dirty; }

    int32_t GetBoundingBoxMode() const { return m_BoundingBoxMode; }
    void SetBoundingBoxMode(int32_t mode) { m_BoundingBoxMode = mode; }
    int32_t GetResolutionMode() const { return m_ResolutionMode; }
    void SetResolutionMode(int32_t mode) { m_ResolutionMode = mode; }
    int32_t GetRefreshMode() const { return m_RefreshMode; }
    void SetRefreshMode(int32_t mode) { m_RefreshMode = mode; }
    int32_t GetQualityMode() const { return m_QualityMode; }
    void SetQualityMode(int32_t mode) { m_QualityMode = mode; }
    int32_t GetProbePositionMode() const { return m_ProbePositionMode; }
    void SetProbePositionMode(int32_t mode) { m_ProbePositionMode = mode; }
    void SetCustomResolution(int x, int y, int z);
    float GetProbeDensity() const { return m_ProbeDensity; }
    void SetProbeDensity(float density) { m_ProbeDensity = density; }
    // A size of (+inf, +inf, +inf) means "not set": the first update takes the box around
    // the volume's renderers.
    const Vector3f& GetCustomBoxSize() const { return m_BoundingBoxSize; }
    void SetCustomBoxSize(const Vector3f& size) { m_BoundingBoxSize = size; }
    const Vector3f& GetCustomBoxOrigin() const { return m_BoundingBoxOrigin; }
    void SetCustomBoxOrigin(const Vector3f& origin) { m_BoundingBoxOrigin = origin; }

    // Computed by the update: the box (local space, world space for automatic world bounds),
    // its world bounds and the grid.
    const Vector3f& GetBoxCentre() const { return m_BoxCentre; }
    const Vector3f& GetBoxExtents() const { return m_BoxExtents; }
    const Vector3f& GetWorldBoundsMin() const { return m_WorldMin; }
    const Vector3f& GetWorldBoundsMax() const { return m_WorldMax; }
    const int* GetResolution() const { return m_Resolution; }
    // The box the probes are spread over: the volume box, or in corner mode the box whose
    // cells have their centres on the volume box's faces.
    void GetSamplingBox(Vector3f& centre, Vector3f& extents) const;
    // The current texture of each pair (null before the first computation).
    class Texture3D* GetCombinedTexture() const { return m_CombinedTextures[m_BufferIndex]; }
    class Texture3D* GetRealtimeTexture() const { return m_RealtimeTextures[m_BufferIndex]; }
    int GetBufferIndex() const { return m_BufferIndex; }

  protected:
    ~LightProbeProxyVolume() override;

  private:
    void DestroyTextures(class Texture3D* (&pair)[2]);
    // Whether a change found by the update makes the volume dirty.
    bool ChangesMarkDirty() const;

    int32_t m_BoundingBoxMode = kBoundingBoxAutomaticLocal;
    int32_t m_ResolutionMode = kResolutionAutomatic;
    int32_t m_RefreshMode = kRefreshAutomatic;
    int32_t m_QualityMode = kQualityNormal;
    int32_t m_ProbePositionMode = kProbePositionCellCorner;
    int32_t m_ResolutionX = 4;
    int32_t m_ResolutionY = 4;
    int32_t m_ResolutionZ = 4;
    float m_ProbeDensity = 0.5f;
    Vector3f m_BoundingBoxSize;
    Vector3f m_BoundingBoxOrigin;

    Vector3f m_BoxCentre;
    Vector3f m_BoxExtents;
    Vector3f m_WorldMin;
    Vector3f m_WorldMax;
    int m_Resolution[3] = {1, 1, 1};
    uint16_t m_VolumeIndex = 0;
    bool m_Dirty = true;
    class Texture3D* m_CombinedTextures[2] = {nullptr, nullptr};
    class Texture3D* m_RealtimeTextures[2] = {nullptr, nullptr};
    int m_BufferIndex = 0;
};

// Registers the volume class. Idempotent.
void RegisterLightProbeProxyVolumeClass();

class LightProbeProxyVolumeManager
{
  public:
    LightProbeProxyVolumeManager();
    // The per-frame update: nothing without volumes; otherwise the table is reset (its
    // enabled flag refreshed) and every volume, in registration order, is updated with its
    // index and appends its record.
    void Update();
    // Marks dirty every volume whose changes count (not playing, or refresh mode 0): the
    // light-probe data changed. Registered on the light-probes-changed callbacks.
    void SetAllDirty();
    // The scene's light probes (null: the scene has none, and volumes are not updated).
    void SetProbeSampler(const ProxyVolumeProbeSampler* sampler) { m_Sampler = sampler; }
    const ProxyVolumeProbeSampler* GetProbeSampler() const { return m_Sampler; }
    size_t GetVolumeCount() const { return m_Volumes.size(); }
    bool IsSupported() const { return m_RenderTable.enabled; }
    const ProxyVolumeTable& GetRenderTable() const { return m_RenderTable; }

    void AddVolume(LightProbeProxyVolume& volume);
    void RemoveVolume(LightProbeProxyVolume& volume);

  private:
    dynamic_array<LightProbeProxyVolume*> m_Volumes;
    ProxyVolumeTable m_RenderTable;
    const ProxyVolumeProbeSampler* m_Sampler = nullptr;
};

// A renderer's volume index: -1 unless the table is enabled and the renderer's light-probe
// usage is 2; then the volume on the renderer's own game object, else the one on its override
// game object (only when that object is loaded: the look-up never loads), else -1.
int GetLightProbeProxyVolumeIndex(const ProxyVolumeTable& table, const Renderer& renderer);
// The index of the volume with this instance ID: -1 unless the table is enabled and the object
// is loaded (and is a volume).
int GetLightProbeProxyVolumeIndexById(const ProxyVolumeTable& table, int32_t instanceID);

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

// The reflection-probe samples of a render node: the context's defaults for a node that uses
// no probes (usage 0); otherwise the blend (SampleReflectionProbes) of the probes its
// per-object list names, as indices into `probes`. Without lists, or with an empty range, the
// node gets the defaults.
void GetNodeReflectionProbeData(const ReflectionProbeSamples& defaults, const ReflectionProbeRecord* probes,
                                const PerObjectCullingOutput* perObjectLists, const ProbeSampleRenderer& node,
                                uint32_t objectIndex, ReflectionProbeSamples& out);
