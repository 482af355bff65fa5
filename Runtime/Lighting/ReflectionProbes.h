#pragma once
// The reflection-probe manager: every enabled probe in a list, the culling data published to
// the cameras' probe culling (boxes and records in list order) and the sampling records the
// render loops blend per object (box, importance, texture and decode values), and the default
// reflection that renderers without a probe get. Realtime probes refresh through it: a full
// refresh runs within the next Update; a time-sliced one is a queue of operations (render the
// faces, filter the first level, finish) of which each Update runs one. Captures go into
// pooled render records keyed by their configuration; a finished capture is copied into the
// probe's own texture and its record goes back to the pool.
//
// Storage: one manager, made when the render-settings class initialises and destroyed at its
// cleanup. Threading: main thread; culling jobs read the published arrays under the mutex.

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Graphics/ReflectionProbeAnchors.h"
#include "Runtime/Lighting/ReflectionProbeSampling.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/dynamic_array.h"

class ReflectionProbe;
class RenderTexture;

enum ReflectionProbeOperationKind : int
{
    kProbeOperationRenderFaces = 0,
    kProbeOperationFilterFirstLevel = 1,
    kProbeOperationFinish = 2,
    kProbeOperationFullRefresh = 3,
};

struct ReflectionProbeOperation
{
    ReflectionProbe* probe;
    int faceMask; // bits 0..5 the cube faces
    ReflectionProbeOperationKind kind;
};

// A pooled capture: the cube the probe renders into and the scratch cube its filtering
// ping-pongs with, for one configuration (the key). The manager owns records; a record in use
// by a probe's refresh is never freed.
struct ReflectionProbeRenderData
{
    uint64_t key[2] = {0, 0};
    bool available = true;
    PPtr<RenderTexture> capture;
    PPtr<RenderTexture> output;
    bool madeTextures = false;
};

class ReflectionProbes
{
  public:
    ReflectionProbes();
    ~ReflectionProbes();
    ReflectionProbes(const ReflectionProbes&) = delete;
    ReflectionProbes& operator=(const ReflectionProbes&) = delete;

    void AddProbe(ReflectionProbe& probe);
    // Drops the probe's queued work with it.
    void RemoveProbe(ReflectionProbe& probe);
    bool IsEnabled(const ReflectionProbe& probe) const;
    size_t GetProbeCount() const { return m_Probes.size(); }

    // Queues an operation of an enabled probe: a full refresh once in the immediate list, the
    // others at the end of the time-sliced queue. While queued work runs nothing may be
    // queued: a probe whose capture would queue another gets a warning instead.
    void ScheduleOperation(ReflectionProbe& probe, ReflectionProbeOperationKind kind, int faceMask);
    void ScheduleFullRefresh(ReflectionProbe& probe) { ScheduleOperation(probe, kProbeOperationFullRefresh, 63); }
    // Asks for a refresh in the time slicing mode (0 all faces at once, 1 a face an update,
    // 2 within the next update), into the render texture named by target (0: the probe's own
    // texture). A refresh already pending is left alone unless forced. The render ID: the
    // frame of the request.
    int32_t RequestRefresh(ReflectionProbe& probe, int timeSlicing, int32_t targetTexture, bool force);
    // The per-frame step: every-frame realtime probes ask for a refresh, the culling data is
    // rebuilt, immediate refreshes run and then the front of the time-sliced queue. True when
    // a time-sliced refresh finished.
    bool Update();
    void RebuildCullingData();

    const dynamic_array<ReflectionProbeOperation>& GetImmediateOperations() const { return m_Immediate; }
    const dynamic_array<ReflectionProbeOperation>& GetQueuedOperations() const { return m_TimeSliced; }

    // A free pooled record for the probe's configuration, else a new one with its two
    // textures.
    ReflectionProbeRenderData* AcquireRenderData(ReflectionProbe& probe);
    // Drops every free record, destroying the textures it made when asked.
    void ReleaseUnusedRenderData(bool destroyTextures);
    size_t GetRenderDataCount() const { return m_Pool.size(); }

    // The scene's default reflection (a cube texture's instance ID, 0 none) and its intensity:
    // what renderers without a probe sample.
    void SetDefaultReflection(int32_t textureInstanceID, float intensity);
    int32_t GetDefaultReflectionTexture() const { return m_DefaultReflection; }
    static int GetMinCubemapResolution() { return 16; }
    static int GetMaxCubemapResolution() { return 2048; }

    // The sampling record of the probe at list index i (what culling's probe indices name).
    const ReflectionProbeRecord* GetSamplingRecords() const { return m_Sampling.data(); }
    size_t GetSamplingRecordCount() const { return m_Sampling.size(); }
    // What renderers without a probe get: no texture (the black cube), unbounded boxes.
    const ReflectionProbeSamples& GetDefaultSamples() const { return m_Defaults; }

    // Sampling values: the texture's instance ID (bits of the first value), its HDR decode
    // values and the probe's position (what box projection reflects from).
    static void PackSamplingValues(int32_t textureInstanceID, const Vector4f& decode, float out[8],
                                   const Vector3f& position = Vector3f(0, 0, 0));
    static int32_t SampledTexture(const float values[8]);

  private:
    void RunOperation(const ReflectionProbeOperation& operation);
    void RenderFaces(ReflectionProbe& probe, int faceMask);
    void FinishRefresh(ReflectionProbe& probe);
    void WriteCullingEntry(ReflectionProbe& probe);
    void ComputeRenderDataKey(const ReflectionProbe& probe, uint64_t key[2]) const;
    void BuildDefaultSamples();

    dynamic_array<ReflectionProbe*> m_Probes;
    dynamic_array<ReflectionProbeOperation> m_Immediate;
    dynamic_array<ReflectionProbeOperation> m_TimeSliced;
    dynamic_array<ReflectionProbeRenderData*> m_Pool;
    bool m_SchedulingAllowed = true;
    int32_t m_DefaultReflection = 0;
    float m_DefaultReflectionIntensity = 1.0f;

    Mutex m_Mutex;
    dynamic_array<AABB> m_Boxes;
    dynamic_array<ReflectionProbeCullingRecord> m_Records;
    dynamic_array<ReflectionProbeRecord> m_Sampling;
    ReflectionProbeCullingData m_CullingData;
    ReflectionProbeSamples m_Defaults;
};

// The side of a probe's capture textures: its resolution (or the target's width), clamped to
// 16..2048 with a warning.
int ReflectionProbeTextureSize(const ReflectionProbe& probe);
// A render texture for a probe's captures of that side, a cube for cube probes. Null when it
// cannot be made.
RenderTexture* MakeReflectionProbeTexture(const ReflectionProbe& probe, bool hdr, bool mipMaps);
// Whether the device renders into the levels of a cube render texture.
bool DeviceRendersCubeMipLevels();

// The manager; null before CreateReflectionProbes and after DestroyReflectionProbes.
ReflectionProbes* GetReflectionProbes();
void CreateReflectionProbes();
void DestroyReflectionProbes();
