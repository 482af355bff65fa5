#include "Runtime/Input/TimeManager.h"

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Services/ShellServices.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/ProcessClock.h"

#include <algorithm>
#include <cmath>
#include <limits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

IMPLEMENT_REGISTER_CLASS(TimeManager, "TimeManager", kPersistentTypeID_TimeManager)
IMPLEMENT_OBJECT_SERIALIZE(TimeManager)

namespace
{
    const float kDefaultFixedStep = 0.02f;
    const float kMinFixedStep = 0.0001f;
    const float kMaxFixedStep = 10.0f;
    const int kFrameRingSize = 100;

    int32_t g_TargetFrameRate = -1;

    float ClampFixedStep(float x)
    {
        if (x < kMinFixedStep)
            return kMinFixedStep;
        if (x > kMaxFixedStep)
            return kMaxFixedStep;
        return x;
    }

    // The smallest of ring[i + 1] - ring[i] for i in [begin, end), or infinity. Each step keeps
    // the running value unless the difference is below it, two lanes at a time where the
    // processor has them: frame start times are finite, so no difference is NaN or -0 and the
    // lanes' order cannot change the result.
    double SmallestStep(const double* ring, int begin, int end)
    {
        double smallest = std::numeric_limits<double>::infinity();
        int i = begin;
#if defined(__SSE2__)
        if (end - begin >= 2)
        {
            __m128d lanes = _mm_set1_pd(smallest);
            for (; i + 2 <= end; i += 2)
                lanes = _mm_min_pd(_mm_sub_pd(_mm_loadu_pd(ring + i + 1), _mm_loadu_pd(ring + i)), lanes);
            smallest = std::min(_mm_cvtsd_f64(lanes), _mm_cvtsd_f64(_mm_unpackhi_pd(lanes, lanes)));
        }
#endif
        for (; i < end; ++i)
            smallest = std::min(smallest, ring[i + 1] - ring[i]);
        return smallest;
    }
} // namespace

template <class TransferFunction> void TimeManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if (transfer.IsRemapPPtrTransfer())
        return;
    transfer.Transfer(m_FixedTime.deltaTime, "Fixed Timestep");
    transfer.Transfer(m_MaximumTimestep, "Maximum Allowed Timestep");
    transfer.Transfer(m_TimeScale, "m_TimeScale");
    transfer.Transfer(m_MaximumParticleTimestep, "Maximum Particle Timestep");
}

TimeManager::TimeManager(MemLabelId label, ObjectCreationMode mode) : GlobalGameManager(label, mode)
{
    m_FixedTime.deltaTime = kDefaultFixedStep;
    ResetTime();
}

TimeManager::~TimeManager() = default;

void TimeManager::Reset()
{
    Super::Reset();
    m_FixedTime.deltaTime = kDefaultFixedStep;
    m_TimeScale = 1.0f;
    m_MaximumTimestep = 1.0f / 3.0f;
    m_MaximumParticleTimestep = 0.03f;
}

void TimeManager::CheckConsistency()
{
    Super::CheckConsistency();
    m_FixedTime.deltaTime = ClampFixedStep(m_FixedTime.deltaTime);
    m_MaximumTimestep = std::max(m_MaximumTimestep, m_FixedTime.deltaTime);
    m_MaximumParticleTimestep = std::max(m_MaximumParticleTimestep, m_FixedTime.deltaTime);
}

void TimeManager::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    m_FixedTime.smoothDeltaTime = m_FixedTime.deltaTime;
    m_FixedTime.inverseDeltaTime = 1.0f / m_FixedTime.deltaTime;
}

void TimeManager::ResetTime()
{
    m_DynamicTime = TimeRecord();
    m_DynamicTime.deltaTime = 0.02f;
    m_DynamicTime.unscaledDeltaTime = 0.02f;
    m_DynamicTime.inverseDeltaTime = 50.0f;

    const float fixedStep = m_FixedTime.deltaTime;
    const float fixedSmooth = m_FixedTime.smoothDeltaTime;
    m_FixedTime.time = 0;
    m_FixedTime.previousTime = 0;
    m_FixedTime.unscaledTime = 0;
    m_FixedTime.unscaledDeltaTime = fixedStep;
    m_FixedTime.inverseDeltaTime = 1.0f / fixedStep;
    m_FixedTime.smoothDeltaTime = fixedSmooth;

    m_ActiveTime = m_DynamicTime;
    m_FirstFrameAfterReset = true;
    m_FirstFrameAfterPause = true;
    m_FirstFixedFrameAfterReset = true;
    m_FrameCount = 0;
    m_RenderFrameCount = 0;
    m_ZeroTime = GetTimeSinceStartup();
    m_RealZeroTime = m_ZeroTime;
    m_SceneLoadOffset = 0;
    GlobalCallbacks::Get().timeReset.Invoke();
}

void TimeManager::AdvanceFrameTime()
{
    ++m_FrameCount;
    ++m_RenderFrameCount;
    const double now = GetTimeSinceStartup();
    const double real = now - m_RealZeroTime;
    m_DynamicTime.unscaledDeltaTime = float(real - m_DynamicTime.unscaledTime);
    m_DynamicTime.unscaledTime = real;

    if (m_FirstFrameAfterReset)
    {
        m_FirstFrameAfterReset = false;
        return;
    }

    const double last = m_DynamicTime.time;
    bool tookPause = false;
    double t;
    if (m_FirstFrameAfterPause)
    {
        t = last + double(float(m_TimeScale * 0.02f));
        tookPause = true;
    }
    else
    {
        const double raw = (now - m_ZeroTime) - last;
        if (raw > double(m_MaximumTimestep))
            t = last + double(float(m_MaximumTimestep * m_TimeScale));
        else if (raw < double(0.00001f))
            t = last + double(float(m_TimeScale * 0.00001f));
        else if (std::fabs(m_TimeScale - 1.0f) <= 0.000001f)
            t = now - m_ZeroTime;
        else
            t = last + double(float(m_TimeScale * float(raw)));
    }

    m_DynamicTime.time = t;
    m_DynamicTime.previousTime = last;
    const float dt = float(t - last);
    m_DynamicTime.deltaTime = dt;
    m_DynamicTime.inverseDeltaTime = dt > 0.00001f ? 1.0f / dt : 1.0f;
    m_DynamicTime.smoothingWeight = m_DynamicTime.smoothingWeight * 0.8f + 0.2f;
    const float a = 0.2f / m_DynamicTime.smoothingWeight;
    m_DynamicTime.smoothDeltaTime = a * dt + (1.0f - a) * m_DynamicTime.smoothDeltaTime;
    m_ActiveTime = m_DynamicTime;
    m_ZeroTime = now - t;

    if (tookPause)
    {
        m_FirstFrameAfterPause = false;
        m_DynamicTime.smoothingWeight = 0;
    }
}

bool TimeManager::NextFixedStep()
{
    const double next = m_FixedTime.time + double(m_FixedTime.deltaTime);
    if (next > m_DynamicTime.time && !m_FirstFixedFrameAfterReset)
    {
        m_ActiveTime = m_DynamicTime;
        return false;
    }
    m_FixedTime.previousTime = m_FixedTime.time;
    if (next <= m_DynamicTime.time && !m_FirstFixedFrameAfterReset)
        m_FixedTime.time = next;
    if (m_TimeScale != 0.0f)
    {
        const double u = m_DynamicTime.unscaledTime + (m_FixedTime.time - m_DynamicTime.time) / double(m_TimeScale);
        m_FixedTime.unscaledDeltaTime = float(u - m_FixedTime.unscaledTime);
        m_FixedTime.unscaledTime = u;
    }
    m_ActiveTime = m_FixedTime;
    m_FirstFixedFrameAfterReset = false;
    return true;
}

bool TimeManager::HasPendingFixedStep() const
{
    return m_FixedTime.time + double(m_FixedTime.deltaTime) <= m_DynamicTime.time || m_FirstFixedFrameAfterReset;
}

void TimeManager::SetFixedDeltaTime(float seconds)
{
    const float x = ClampFixedStep(seconds);
    m_FixedTime.deltaTime = x;
    m_FixedTime.smoothDeltaTime = x;
    m_FixedTime.inverseDeltaTime = 1.0f / x;
    m_MaximumTimestep = std::max(m_MaximumTimestep, x);
}

void TimeManager::OnSceneLoaded()
{
    m_SceneLoadOffset = -m_ActiveTime.time;
    m_FirstFrameAfterReset = true;
    m_FirstFrameAfterPause = true;
}

void TimeManager::OnFrameBoundary(int phase)
{
    if (phase == 0)
    {
        m_FrameStartTime = GetTimeSinceStartup();
        m_FrameStartRing[unsigned(m_FrameCount) % kFrameRingSize] = m_FrameStartTime;
    }
    else if (phase == 1)
    {
        OnFrameEnd();
    }
}

void TimeManager::OnFrameEnd()
{
    const int k = int(unsigned(m_FrameCount) % kFrameRingSize);
    // The shortest frame in the ring, the pair that straddles slot k (newest beside oldest)
    // left out: two runs without a test per slot, in the same order.
    const int skipped = k - 1;
    const double smallest = std::min(SmallestStep(m_FrameStartRing, 0, std::min(skipped, kFrameRingSize - 1)),
                                     SmallestStep(m_FrameStartRing, std::max(skipped + 1, 0), kFrameRingSize - 1));
    if (!(smallest > 0))
        return;
    const double remaining = smallest - (GetTimeSinceStartup() - m_FrameStartTime);
    const double budget = std::max(remaining - 0.001, 0.001);
    IdleCollectService::Get().CollectFor(uint64_t(budget * 1000000000.0));
}

TimeManager* time_manager_detail::CheckSlot()
{
    CheckedSlot& checked = t_CheckedSlot;
    checked.slot = &GetManagerContext().m_Managers[kTimeManager];
    checked.object = *checked.slot;
    checked.manager = dynamic_kolvi_object_cast<TimeManager>(checked.object);
    return checked.manager;
}

TimeManager& GetTimeManager()
{
    return *GetTimeManagerPtr();
}

int32_t GetTargetFrameRate()
{
    return g_TargetFrameRate;
}

void SetTargetFrameRate(int32_t framesPerSecond)
{
    g_TargetFrameRate = framesPerSecond;
    ShellServices::Get().TargetFrameRateChanged(framesPerSecond);
}

KOLVI_SERVICE(IdleCollectService, NullIdleCollectService, Subsystem::kScripting)
