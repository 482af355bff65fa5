#pragma once
// TimeManager: every clock of the engine's frame (global manager, slot 7).
//
// Three clock records: the fixed clock (advanced by FixedUpdate steps), the frame
// clock (advanced once per frame by AdvanceFrameTime) and the active clock, a copy of
// one of them that every reader of "the current time" sees: the fixed clock while a
// fixed step runs, the frame clock otherwise.
//
// The process clock is GetTimeSinceStartup (Runtime/Utilities/ProcessClock.h), which the
// host may replace with a virtual clock; nothing here sleeps or spins on it.
//
// Frame order (the player loop): OnFrameBoundary(0); AdvanceFrameTime at
// "Initialization/PlayerUpdateTime"; the FixedUpdate phase while NextFixedStep() is true;
// OnFrameBoundary(1) at the end of the pass.
//
// Threading: main thread only; nothing is locked.

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Utilities/ProcessClock.h"

#include <cstdint>

struct TimeRecord
{
    double time = 0;
    double previousTime = 0;
    double unscaledTime = 0;
    float deltaTime = 0;
    float unscaledDeltaTime = 0;
    float smoothDeltaTime = 0;
    float smoothingWeight = 0;
    float inverseDeltaTime = 0;
};

class TimeManager : public GlobalGameManager
{
    DECLARE_OBJECT_CLASS(TimeManager, GlobalGameManager)
    DECLARE_OBJECT_SERIALIZE()

  public:
    TimeManager(MemLabelId label, ObjectCreationMode mode);

    // Object overrides: defaults, clamping of loaded settings, derived fixed values.
    void Reset() override;
    void CheckConsistency() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;

    void ResetTime();
    virtual void AdvanceFrameTime();
    // True: a fixed step is to run now (fixed clock advanced and active).
    bool NextFixedStep();
    bool HasPendingFixedStep() const;
    // Clamped into [0.0001, 10]; raises the maximum allowed timestep to at least it.
    void SetFixedDeltaTime(float seconds);
    void NotifyPauseChanged() { m_FirstFrameAfterPause = true; }
    void OnSceneLoaded();
    // 0 frame start, 1 frame end (idle time to the collector); others nothing.
    void OnFrameBoundary(int phase);
    double GetRealtimeSinceStartup() const { return GetTimeSinceStartup() - m_RealZeroTime; }

    // Active clock.
    double GetCurTime() const { return m_ActiveTime.time; }
    float GetDeltaTime() const { return m_ActiveTime.deltaTime; }
    double GetTimeSinceSceneLoad() const { return m_ActiveTime.time + m_SceneLoadOffset; }
    double GetUnscaledTime() const { return m_ActiveTime.unscaledTime; }
    float GetUnscaledDeltaTime() const { return m_ActiveTime.unscaledDeltaTime; }
    float GetSmoothDeltaTime() const { return m_ActiveTime.smoothDeltaTime; }
    float GetInvDeltaTime() const { return m_ActiveTime.inverseDeltaTime; }
    // Fixed and frame clocks.
    double GetFixedTime() const { return m_FixedTime.time; }
    float GetFixedDeltaTime() const { return m_FixedTime.deltaTime; }
    double GetFixedUnscaledTime() const { return m_FixedTime.unscaledTime; }
    float GetFixedUnscaledDeltaTime() const { return m_FixedTime.unscaledDeltaTime; }
    double GetFrameTime() const { return m_DynamicTime.time; }
    float GetFrameUnscaledDeltaTime() const { return m_DynamicTime.unscaledDeltaTime; }
    const TimeRecord& GetActiveClock() const { return m_ActiveTime; }
    const TimeRecord& GetFixedClock() const { return m_FixedTime; }
    const TimeRecord& GetFrameClock() const { return m_DynamicTime; }

    float GetTimeScale() const { return m_TimeScale; }
    // Settings value (no managed setter); for loading code and tests.
    void SetTimeScale(float scale) { m_TimeScale = scale; }
    float GetMaximumTimestep() const { return m_MaximumTimestep; }
    void SetMaximumTimestep(float seconds) { m_MaximumTimestep = seconds; }
    float GetMaximumParticleTimestep() const { return m_MaximumParticleTimestep; }
    void SetMaximumParticleTimestep(float seconds) { m_MaximumParticleTimestep = seconds; }
    int32_t GetFrameCount() const { return m_FrameCount; }
    int32_t GetRenderFrameCount() const { return m_RenderFrameCount; }

  protected:
    ~TimeManager() override;

  private:
    void OnFrameEnd();

    TimeRecord m_FixedTime;
    TimeRecord m_DynamicTime;
    TimeRecord m_ActiveTime;
    bool m_FirstFrameAfterReset = true;
    bool m_FirstFrameAfterPause = true;
    bool m_FirstFixedFrameAfterReset = true;
    int32_t m_FrameCount = 0;
    int32_t m_RenderFrameCount = 0;
    double m_ZeroTime = 0;
    double m_RealZeroTime = 0;
    double m_SceneLoadOffset = 0;
    float m_TimeScale = 1.0f;
    float m_MaximumTimestep = 1.0f / 3.0f;
    float m_MaximumParticleTimestep = 0.03f;
    double m_FrameStartTime = 0;
    double m_FrameStartRing[100] = {};
    // The steps between neighbouring ring slots (slot i + 1 minus slot i) as the leaves of a
    // min tree of 128 leaves (node 1 the root, node n's children 2n and 2n + 1; spare leaves
    // infinite): a frame changes one slot, and the shortest step is asked every frame.
    double m_FrameStepTree[256];
};

namespace time_manager_detail
{
    // This thread's last look at slot 7: where the slot is (the context never moves), the object
    // it held and that object as a time manager (null when it is something else).
    struct CheckedSlot
    {
        Object* const* slot = nullptr;
        Object* object = nullptr;
        TimeManager* manager = nullptr;
    };
    inline thread_local CheckedSlot t_CheckedSlot;
    // Looks at the slot again and keeps what it holds in t_CheckedSlot.
    TimeManager* CheckSlot();
} // namespace time_manager_detail

// Slot 7 of the manager context; null before it exists. Inline, as scripts read the clocks
// many times a frame: the object's class is checked once for each object the slot holds, per
// thread (only time managers are placed in it).
inline TimeManager* GetTimeManagerPtr()
{
    const time_manager_detail::CheckedSlot& checked = time_manager_detail::t_CheckedSlot;
    if (checked.slot != nullptr && *checked.slot == checked.object)
        return checked.manager;
    return time_manager_detail::CheckSlot();
}
// As above; the caller knows it exists.
TimeManager& GetTimeManager();

// Process-wide target frame rate (-1: none). Setting it tells the shell (ShellServices).
int32_t GetTargetFrameRate();
void SetTargetFrameRate(int32_t framesPerSecond);

// Registers the class (idempotent).
void RegisterClass_TimeManager();
