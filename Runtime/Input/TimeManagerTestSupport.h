#pragma once
// For tests of the player loop: a time manager in the manager context that runs on a
// virtual process clock, with its first two frames (the reset and the pause after it) behind
// it. DueFixedSteps(n) moves the clock so that the next frame update
// ("Initialization/PlayerUpdateTime", TimeManagerUpdate) makes exactly n fixed steps due.
// The previous time manager and process clock come back when it goes.
//
// ScopedTimeManager: a time manager of the test's own on whatever clock is in place, reset to
// the default frames (a fixed step of 0.02 s) unless asked to keep the clock's own first frames.
// When the scope ends, even after a failed assertion, the manager in place before comes back and
// this one is destroyed, so no later test reads a freed or half-stepped clock.

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/Input/InputModule.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Utilities/ProcessClock.h"

class TestTimeManager
{
  public:
    // A binary fraction, so that whole steps add up without rounding.
    static constexpr double kFixedStep = 0.125;

    TestTimeManager()
    {
        RegisterObjectModelClasses();
        RegisterClass_TimeManager();
        m_PreviousManager = GetManagerFromContext(kTimeManager);
        SetProcessClock(&m_Clock);
        GetTimeSinceStartup();
        m_Time = Object::Produce<TimeManager>();
        m_Time->Reset();
        m_Time->SetFixedDeltaTime(float(kFixedStep));
        SetManagerInContext(kTimeManager, m_Time);
        for (int frame = 0; frame < 2; ++frame)
        {
            TimeManagerUpdate();
            while (TimeManagerFixedStepDue())
            {
            }
        }
    }
    ~TestTimeManager()
    {
        SetManagerInContext(kTimeManager, m_PreviousManager);
        Object::DestroyAndFree(m_Time);
        SetProcessClock(nullptr);
    }
    TestTimeManager(const TestTimeManager&) = delete;
    TestTimeManager& operator=(const TestTimeManager&) = delete;

    void DueFixedSteps(int steps) { m_Clock.AdvanceSeconds(steps * kFixedStep); }
    VirtualProcessClock& Clock() { return m_Clock; }
    TimeManager& Get() { return *m_Time; }

  private:
    VirtualProcessClock m_Clock;
    TimeManager* m_Time = nullptr;
    Object* m_PreviousManager = nullptr;
};

class ScopedTimeManager
{
  public:
    enum class Start
    {
        kReset,
        kAsProduced
    };

    explicit ScopedTimeManager(Start start = Start::kReset) : m_Previous(GetManagerFromContext(kTimeManager))
    {
        RegisterClass_TimeManager();
        m_Time = Object::Produce<TimeManager>();
        if (m_Time == nullptr)
            return;
        if (start == Start::kReset)
            m_Time->Reset();
        SetManagerInContext(kTimeManager, m_Time);
    }
    ~ScopedTimeManager()
    {
        if (m_Time == nullptr)
            return;
        SetManagerInContext(kTimeManager, m_Previous);
        Object::DestroyAndFree(m_Time);
    }
    ScopedTimeManager(const ScopedTimeManager&) = delete;
    ScopedTimeManager& operator=(const ScopedTimeManager&) = delete;

    // Null when the manager could not be made; nothing was installed then.
    TimeManager* Get() const { return m_Time; }
    TimeManager* operator->() const { return m_Time; }

  private:
    Object* m_Previous;
    TimeManager* m_Time = nullptr;
};
