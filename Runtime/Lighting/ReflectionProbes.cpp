#include "Runtime/Lighting/ReflectionProbes.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/ReflectionProbeCapture.h"
#include "Runtime/Lighting/ReflectionProbe.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Utilities/Word.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace
{
    ReflectionProbes* s_Manager = nullptr;

    bool RealtimeProbesEnabled()
    {
        const QualitySettings* quality = GetQualitySettingsPtr();
        return quality != nullptr && quality->GetLevelCount() > 0 && quality->GetCurrent().realtimeReflectionProbes;
    }
} // namespace

ReflectionProbes::ReflectionProbes()
    : m_Probes(kMemRenderer), m_Immediate(kMemRenderer), m_Boxes(kMemRenderer), m_Records(kMemRenderer),
      m_Sampling(kMemRenderer)
{
    const float infinity = std::numeric_limits<float>::infinity();
    std::memset(&m_Defaults, 0, sizeof(m_Defaults));
    for (ReflectionProbeSample& sample : m_Defaults.samples)
    {
        sample.boxExtents = Vector3f(infinity, infinity, infinity);
        PackSamplingValues(0, Vector4f(1, 1, 0, 0), sample.samplingValues);
    }
    m_CullingData.mutex = &m_Mutex;
}

ReflectionProbes::~ReflectionProbes()
{
    if (GetReflectionProbeCullingSource() == &m_CullingData)
        SetReflectionProbeCullingSource(nullptr);
}

void ReflectionProbes::PackSamplingValues(int32_t textureInstanceID, const Vector4f& decode, float out[8])
{
    std::memset(out, 0, sizeof(float) * 8);
    std::memcpy(&out[0], &textureInstanceID, sizeof(int32_t));
    out[1] = decode.x;
    out[2] = decode.y;
    out[3] = decode.z;
    out[4] = decode.w;
}

int32_t ReflectionProbes::SampledTexture(const float values[8])
{
    int32_t id = 0;
    std::memcpy(&id, &values[0], sizeof(int32_t));
    return id;
}

bool ReflectionProbes::IsEnabled(const ReflectionProbe& probe) const
{
    return std::find(m_Probes.begin(), m_Probes.end(), &probe) != m_Probes.end();
}

void ReflectionProbes::AddProbe(ReflectionProbe& probe)
{
    if (IsEnabled(probe))
        return;
    m_Probes.push_back(&probe);
    if (probe.GetMode() == kReflectionProbeRealtime && probe.GetRefreshMode() == kReflectionProbeRefreshEveryFrame)
        ScheduleFullRefresh(probe);
    RebuildCullingData();
}

void ReflectionProbes::RemoveProbe(ReflectionProbe& probe)
{
    probe.cullingIndex = -1;
    probe.refreshPending = false;
    auto it = std::find(m_Probes.begin(), m_Probes.end(), &probe);
    if (it != m_Probes.end())
    {
        // The last entry takes its place.
        *it = m_Probes.back();
        m_Probes.pop_back();
    }
    // Its queued work goes with it: a refresh run later would reach a destroyed probe.
    m_Immediate.erase(std::remove(m_Immediate.begin(), m_Immediate.end(), &probe), m_Immediate.end());
    RebuildCullingData();
}

void ReflectionProbes::ScheduleFullRefresh(ReflectionProbe& probe)
{
    if (!IsEnabled(probe))
        return;
    if (!m_SchedulingAllowed)
    {
        WarningStringObject(Format("Reflection Probe '%s' cannot schedule a refresh at this point. Recursive "
                                   "rendering has been detected.",
                                   probe.GetName())
                                .c_str(),
                            probe.GetInstanceID());
        return;
    }
    if (std::find(m_Immediate.begin(), m_Immediate.end(), &probe) != m_Immediate.end())
        return;
    probe.refreshPending = true;
    m_Immediate.push_back(&probe);
}

void ReflectionProbes::RunRefresh(ReflectionProbe& probe)
{
    if (CaptureReflectionProbe(probe))
        probe.MarkRealtimeTextureFinished();
    probe.refreshPending = false;
}

bool ReflectionProbes::Update()
{
    for (ReflectionProbe* probe : m_Probes)
        if (probe->GetMode() == kReflectionProbeRealtime &&
            probe->GetRefreshMode() == kReflectionProbeRefreshEveryFrame && !probe->refreshPending)
            ScheduleFullRefresh(*probe);
    RebuildCullingData();
    if (!RealtimeProbesEnabled())
        return false;
    m_SchedulingAllowed = false;
    bool finished = false;
    // A capture may disable or destroy probes (a behaviour's callback during the render):
    // each entry is taken off the list before it runs and looked up again among the
    // enabled probes.
    while (!m_Immediate.empty())
    {
        ReflectionProbe* probe = m_Immediate.front();
        m_Immediate.erase(m_Immediate.begin());
        if (!IsEnabled(*probe))
            continue;
        RunRefresh(*probe);
        finished = true;
    }
    m_SchedulingAllowed = true;
    if (finished)
        RebuildCullingData();
    return finished;
}

void ReflectionProbes::RebuildCullingData()
{
    Mutex::AutoLock lock(m_Mutex);
    m_Boxes.clear();
    m_Records.clear();
    m_Sampling.clear();
    for (ReflectionProbe* probe : m_Probes)
    {
        probe->cullingIndex = int32_t(m_Boxes.size());
        const AABB box(probe->GetWorldCenter(), probe->GetExtents());
        m_Boxes.push_back(box);
        ReflectionProbeCullingRecord record;
        record.position = probe->GetWorldCenter();
        const GameObject* owner = probe->GetGameObjectPtr();
        record.layer = owner != nullptr ? int32_t(owner->GetLayer()) : 0;
        m_Records.push_back(record);
        ReflectionProbeRecord sampling;
        sampling.box = box;
        sampling.importance = probe->GetImportance();
        sampling.boxProjection = probe->GetBoxProjection();
        PackSamplingValues(probe->GetTexture(), probe->GetTextureDecodeValues(), sampling.samplingValues);
        m_Sampling.push_back(sampling);
    }
    m_CullingData.boxes = m_Boxes.data();
    m_CullingData.records = m_Records.data();
    m_CullingData.probeCount = m_Boxes.size();
    SetReflectionProbeCullingSource(m_Boxes.empty() ? nullptr : &m_CullingData);
}

ReflectionProbes* GetReflectionProbes()
{
    return s_Manager;
}

void CreateReflectionProbes()
{
    if (s_Manager == nullptr)
        s_Manager = KOLVI_NEW(ReflectionProbes, kMemRenderer)();
}

void DestroyReflectionProbes()
{
    KOLVI_DELETE(s_Manager, kMemRenderer);
    s_Manager = nullptr;
}
