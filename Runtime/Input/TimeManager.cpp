/*
 * Turns the process clock into the game's frame and fixed clocks and spends spare frame time on
 * garbage collection. Once per frame AdvanceFrameTime moves the frame clock by a scaled, limited
 * step; NextFixedStep then moves the fixed clock towards it one step per call, and whichever clock
 * moved last is copied into the active one. Frame start times go into a ring whose shortest step
 * estimates how long a frame lasts, and OnFrameEnd hands what is left of that to the collector.
 * The ring is indexed by the frame count, so the boundaries must enclose AdvanceFrameTime.
 */
#include "Runtime/Input/TimeManager.h"

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Services/ScriptingServices.h"
#include "Runtime/Core/Services/ShellServices.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/ProcessClock.h"

#include <algorithm>
#include <cmath>
#include <limits>

IMPLEMENT_REGISTER_CLASS(TimeManager, "TimeManager", kPersistentTypeID_TimeManager)
IMPLEMENT_OBJECT_SERIALIZE(TimeManager)

namespace
{
    const float kDefaultFixedStep = 0.02f;
    // The lower bound keeps the step above zero, so its inverse stays finite (at most about 10000)
    // and each fixed step makes progress.
    const float kMinFixedStep = 0.0001f;
    const float kMaxFixedStep = 10.0f;
    const int kFrameRingSize = 100;

    int32_t g_TargetFrameRate = -1;

    // A NaN step compares false both ways, so the fixed loop would neither step nor catch up
    // with the frame and never end: it gives `fallback` instead.
    float ClampFixedStep(float x, float fallback)
    {
        if (std::isnan(x))
            return fallback;
        if (x < kMinFixedStep)
            return kMinFixedStep;
        if (x > kMaxFixedStep)
            return kMaxFixedStep;
        return x;
    }

    // The smallest power of two that holds the ring's 99 steps; the leaves are nodes 128 to 255.
    const int kFrameStepLeaves = 128;

    // Puts the step after ring slot i (one of kFrameRingSize - 1) into its leaf and each node
    // above it. The smallest of a set of finite steps is one of them whatever order they are
    // compared in: frame start times are finite, so no step is NaN or -0.
    void SetFrameStep(double* tree, const double* ring, int i)
    {
        // For i = 5 the leaf is node 133, and the walk refreshes nodes 66, 33, 16, 8, 4, 2 and 1.
        int node = kFrameStepLeaves + i;
        tree[node] = ring[i + 1] - ring[i];
        for (node >>= 1; node >= 1; node >>= 1)
            tree[node] = std::min(tree[2 * node], tree[2 * node + 1]);
    }

    // The smallest step but the one after slot `skipped` (none left out when it is no step):
    // the other children on the way from that leaf to the root together hold all the others.
    double SmallestStepLeavingOut(const double* tree, int skipped)
    {
        if (skipped < 0 || skipped >= kFrameRingSize - 1)
            return tree[1];
        double smallest = std::numeric_limits<double>::infinity();
        // node ^ 1 is the sibling. Leaving out step 5 starts at node 133 and takes nodes 132, 67,
        // 32, 17, 9, 5 and 3, which cover every other leaf once.
        for (int node = kFrameStepLeaves + skipped; node > 1; node >>= 1)
            smallest = std::min(smallest, tree[node ^ 1]);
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
    static_assert(sizeof(m_FrameStartRing) / sizeof(double) == kFrameRingSize, "one leaf per step of the ring");
    static_assert(sizeof(m_FrameStepTree) / sizeof(double) == 2 * kFrameStepLeaves, "a whole tree");
    // The ring starts as zeros, so its 99 steps are 0; the 29 spare leaves are infinite and can
    // never win a minimum.
    for (int node = kFrameStepLeaves; node < 2 * kFrameStepLeaves; ++node)
    {
        const int i = node - kFrameStepLeaves;
        m_FrameStepTree[node] = i < kFrameRingSize - 1 ? m_FrameStartRing[i + 1] - m_FrameStartRing[i]
                                                       : std::numeric_limits<double>::infinity();
    }
    // Runs downwards so that both children are final before their parent is computed.
    for (int node = kFrameStepLeaves - 1; node >= 1; --node)
        m_FrameStepTree[node] = std::min(m_FrameStepTree[2 * node], m_FrameStepTree[2 * node + 1]);
    // Needs the fixed step set above, since it divides by it.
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
    // Clamped first, because the next two limits are raised to at least this step: a maximum of
    // 0.01 with a step of 0.02 becomes 0.02.
    m_FixedTime.deltaTime = ClampFixedStep(m_FixedTime.deltaTime, kDefaultFixedStep);
    m_MaximumTimestep = std::max(m_MaximumTimestep, m_FixedTime.deltaTime);
    m_MaximumParticleTimestep = std::max(m_MaximumParticleTimestep, m_FixedTime.deltaTime);
}

void TimeManager::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    m_FixedTime.smoothDeltaTime = m_FixedTime.deltaTime;
    m_FixedTime.inverseDeltaTime = 1.0f / m_FixedTime.deltaTime;
}

// Restarts the clocks and the frame counts but keeps the settings: fixed step, time scale and the
// timestep limits.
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
    // Invoked last, so listeners see clocks that are already reset.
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

    // The first frame after a reset or scene load updates only the counts and the unscaled time.
    // Game time stands still, and the pause flag stays set for the next frame.
    if (m_FirstFrameAfterReset)
    {
        m_FirstFrameAfterReset = false;
        return;
    }

    const double last = m_DynamicTime.time;
    bool tookPause = false;
    double t;
    // The real time spent paused is ignored: game time moves by a nominal 0.02 s times the scale,
    // so 0.01 at scale 0.5.
    if (m_FirstFrameAfterPause)
    {
        t = last + double(float(m_TimeScale * 0.02f));
        tookPause = true;
    }
    else
    {
        // m_ZeroTime was rebased last frame, so this is the real time since then, whatever the
        // scale or limits did.
        const double raw = (now - m_ZeroTime) - last;
        // A hitch is cut before scaling: 2 s with a maximum of 1/3 and scale 1 advances game time
        // by 1/3 s, which also bounds the fixed steps needed to catch up.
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
    // A scale of 0 gives a zero delta; the inverse is then 1 instead of a division by zero.
    m_DynamicTime.inverseDeltaTime = dt > 0.00001f ? 1.0f / dt : 1.0f;
    // From weight 0 the first frame gives 0.2 and a = 1, so the smoothed delta is that frame's
    // delta. The next gives 0.36 and a of about 0.56, and a settles towards 0.2.
    m_DynamicTime.smoothingWeight = m_DynamicTime.smoothingWeight * 0.8f + 0.2f;
    const float a = 0.2f / m_DynamicTime.smoothingWeight;
    m_DynamicTime.smoothDeltaTime = a * dt + (1.0f - a) * m_DynamicTime.smoothDeltaTime;
    m_ActiveTime = m_DynamicTime;
    // Makes now - m_ZeroTime equal t. With now = 10 and t = 4 it becomes 6, so a next frame at
    // 10.016 yields raw = 0.016.
    m_ZeroTime = now - t;

    if (tookPause)
    {
        m_FirstFrameAfterPause = false;
        // Makes the next frame's delta replace the smoothed value outright, so the nominal pause
        // step does not linger in it.
        m_DynamicTime.smoothingWeight = 0;
    }
}

bool TimeManager::NextFixedStep()
{
    const double next = m_FixedTime.time + double(m_FixedTime.deltaTime);
    // The first step after a reset runs without advancing the clock. With a step of 0.02 and frame
    // time 0.05, steps run at 0, 0.02 and 0.04; then 0.06 lies beyond the frame, and the frame
    // clock becomes active again.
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
        // Maps the step's game time back to real time: at scale 0.5, a step 0.01 behind the frame
        // clock lies 0.02 behind its unscaled time. Scale 0 has no such mapping, so the unscaled
        // values stay as they were.
        const double u = m_DynamicTime.unscaledTime + (m_FixedTime.time - m_DynamicTime.time) / double(m_TimeScale);
        m_FixedTime.unscaledDeltaTime = float(u - m_FixedTime.unscaledTime);
        m_FixedTime.unscaledTime = u;
    }
    m_ActiveTime = m_FixedTime;
    m_FirstFixedFrameAfterReset = false;
    return true;
}

// The condition under which NextFixedStep returns true, tested without moving any clock.
bool TimeManager::HasPendingFixedStep() const
{
    return m_FixedTime.time + double(m_FixedTime.deltaTime) <= m_DynamicTime.time || m_FirstFixedFrameAfterReset;
}

void TimeManager::SetFixedDeltaTime(float seconds)
{
    // NaN keeps the current step. The active clock shows a new step only when it is next copied.
    const float x = ClampFixedStep(seconds, m_FixedTime.deltaTime);
    m_FixedTime.deltaTime = x;
    m_FixedTime.smoothDeltaTime = x;
    m_FixedTime.inverseDeltaTime = 1.0f / x;
    m_MaximumTimestep = std::max(m_MaximumTimestep, x);
}

void TimeManager::OnSceneLoaded()
{
    // The frame clock, also when the load completes inside a fixed step.
    m_SceneLoadOffset = -m_DynamicTime.time;
    // Keeps loading time out of game time: the next frame does not move it, and the one after
    // takes the nominal step. The fixed clock's own first-step flag is left alone.
    m_FirstFrameAfterReset = true;
    m_FirstFrameAfterPause = true;
}

void TimeManager::OnFrameBoundary(int phase)
{
    if (phase == 0)
    {
        m_FrameStartTime = GetTimeSinceStartup();
        const int slot = int(unsigned(m_FrameCount) % kFrameRingSize);
        m_FrameStartRing[slot] = m_FrameStartTime;
        // A new start time changes the steps on both sides of its slot; slots 0 and 99 have only
        // one.
        if (slot > 0)
            SetFrameStep(m_FrameStepTree, m_FrameStartRing, slot - 1);
        if (slot < kFrameRingSize - 1)
            SetFrameStep(m_FrameStepTree, m_FrameStartRing, slot);
    }
    else if (phase == 1)
    {
        OnFrameEnd();
    }
}

void TimeManager::OnFrameEnd()
{
    // AdvanceFrameTime has already raised the count, so k is the oldest slot and k - 1 this
    // frame's. At k = 0 those are slots 99 and 0, which share no leaf, so nothing is left out.
    const int k = int(unsigned(m_FrameCount) % kFrameRingSize);
    // The shortest frame in the ring, the pair that straddles slot k (newest beside oldest)
    // left out.
    const double smallest = SmallestStepLeavingOut(m_FrameStepTree, k - 1);
    // Unfilled slots give zero steps, and a restarted frame count can leave a negative one; either
    // way there is no usable estimate yet.
    if (!(smallest > 0))
        return;
    const double remaining = smallest - (GetTimeSinceStartup() - m_FrameStartTime);
    // Keeps 1 ms in reserve but grants at least 1 ms: a shortest frame of 16 ms with 10 ms used
    // leaves 5 ms, while an overrun still gives 1 ms.
    const double budget = std::max(remaining - 0.001, 0.001);
    IdleCollectService::Get().CollectFor(uint64_t(budget * 1000000000.0));
}

TimeManager* time_manager_detail::CheckSlot()
{
    CheckedSlot& checked = t_CheckedSlot;
    // Keeping the slot's address and the object seen lets GetTimeManagerPtr skip the cast until
    // the slot holds a different object.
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
    // Stored before the shell is told, so GetTargetFrameRate already answers the new rate during
    // that call.
    g_TargetFrameRate = framesPerSecond;
    ShellServices::Get().TargetFrameRateChanged(framesPerSecond);
}

KOLVI_SERVICE(IdleCollectService, NullIdleCollectService, Subsystem::kScripting)
