#pragma once
// The reflection-probe manager: every enabled probe in a list, the culling data published to
// the cameras' probe culling (boxes and records in list order) and the sampling records the
// render loops blend per object (box, importance, texture and decode values). Realtime probes
// refresh through it: a full refresh is queued and run by the next Update, which also asks
// every-frame probes for a refresh.
//
// Storage: one manager, made when the render-settings class initialises and destroyed at its
// cleanup. Threading: main thread; culling jobs read the published arrays under the mutex.

#include "Runtime/Lighting/ReflectionProbeAnchors.h"
#include "Runtime/Lighting/ReflectionProbeSampling.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/dynamic_array.h"

class ReflectionProbe;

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

    // Queues a full refresh of an enabled probe (once). While the queue runs nothing may be
    // queued: a probe whose capture would queue another gets a warning instead.
    void ScheduleFullRefresh(ReflectionProbe& probe);
    // The per-frame step: every-frame realtime probes ask for a refresh, the culling data is
    // rebuilt, queued refreshes run. True when a refresh finished.
    bool Update();
    void RebuildCullingData();

    // The sampling record of the probe at list index i (what culling's probe indices name).
    const ReflectionProbeRecord* GetSamplingRecords() const { return m_Sampling.data(); }
    size_t GetSamplingRecordCount() const { return m_Sampling.size(); }
    // What renderers without a probe get: no texture (the black cube), unbounded boxes.
    const ReflectionProbeSamples& GetDefaultSamples() const { return m_Defaults; }

    // Sampling values: the texture's instance ID (bits of the first value) and its HDR decode
    // values.
    static void PackSamplingValues(int32_t textureInstanceID, const Vector4f& decode, float out[8]);
    static int32_t SampledTexture(const float values[8]);

  private:
    void RunRefresh(ReflectionProbe& probe);

    dynamic_array<ReflectionProbe*> m_Probes;
    dynamic_array<ReflectionProbe*> m_Immediate;
    bool m_SchedulingAllowed = true;

    Mutex m_Mutex;
    dynamic_array<AABB> m_Boxes;
    dynamic_array<ReflectionProbeCullingRecord> m_Records;
    dynamic_array<ReflectionProbeRecord> m_Sampling;
    ReflectionProbeCullingData m_CullingData;
    ReflectionProbeSamples m_Defaults;
};

// The manager; null before CreateReflectionProbes and after DestroyReflectionProbes.
ReflectionProbes* GetReflectionProbes();
void CreateReflectionProbes();
void DestroyReflectionProbes();
