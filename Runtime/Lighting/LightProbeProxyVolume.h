#pragma once
// Light-probe proxy volumes: the manager of the volumes that sample a scene's light probes on
// a grid for large renderers, the grid arithmetic of a volume (bounds and resolution), and
// two per-object helpers of the render loops (which lighting a node takes, and which
// reflection probes it samples).
//
// This build has no light probes, so volumes never sample anything: a volume component
// only carries the index the manager gives it each frame, and the render table the manager
// rebuilds holds one default record per volume. The table, its copy into a camera's cull
// results and the look-ups from a renderer to its volume index are what the renderers'
// node preparation calls.
//
// Storage: one manager, created with the render-settings class and destroyed with it; it
// owns its render table. Volume components register themselves while active and enabled.
// Threading: main thread; the look-ups also run on node-preparation workers, reading a
// table that the main thread does not change while they run.

#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

class Renderer;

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

// Whether volumes are used this frame: the scene has light probes (never in this build), the
// device can sample the volumes' 3D textures and the active tier enables them.
bool ProxyVolumesAvailable();
// The device part of it: a back end that samples the volume textures, 3D textures, and the
// volumes' texture format.
bool IsProxyVolumeFeatureSupported();

// A light-probe proxy volume: renderers below it (or naming it as their override) that use
// light-probe usage 2 take their ambient light from it.
class LightProbeProxyVolume : public Behaviour
{
    DECLARE_OBJECT_CLASS(LightProbeProxyVolume, Behaviour)

  public:
    LightProbeProxyVolume(MemLabelId label, ObjectCreationMode mode);

    void AddToManager() override;
    void RemoveFromManager() override;

    // The position in the manager's render table, set by the manager's update.
    uint16_t GetVolumeIndex() const { return m_VolumeIndex; }
    void SetVolumeIndex(uint16_t index) { m_VolumeIndex = index; }

  protected:
    ~LightProbeProxyVolume() override;

  private:
    uint16_t m_VolumeIndex = 0;
};

// Registers the volume class. Idempotent.
void RegisterLightProbeProxyVolumeClass();

class LightProbeProxyVolumeManager
{
  public:
    LightProbeProxyVolumeManager();
    // The per-frame update: nothing without volumes; otherwise the table is reset and every
    // volume, in registration order, gets its index and a record.
    void Update();
    // Marks every volume dirty (the light-probe data changed).
    void SetAllDirty();
    size_t GetVolumeCount() const { return m_Volumes.size(); }
    bool IsSupported() const { return m_RenderTable.enabled; }
    const ProxyVolumeTable& GetRenderTable() const { return m_RenderTable; }

    void AddVolume(LightProbeProxyVolume& volume);
    void RemoveVolume(LightProbeProxyVolume& volume);

  private:
    dynamic_array<LightProbeProxyVolume*> m_Volumes;
    ProxyVolumeTable m_RenderTable;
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
