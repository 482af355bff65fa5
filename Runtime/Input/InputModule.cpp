/*
 * Connects the time and input managers to the engine and gives the player loop free functions to
 * drive them. Registration installs two clock sources, which look the time manager up on every
 * call and so can be handed out before one exists, answering zero until then. A callback run after
 * the global managers load fills the time manager's slot if it is still empty. Unregistering
 * withdraws the sources and the callback, and one flag pairs the two calls.
 */
#include "Runtime/Input/InputModule.h"

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GameCode/DelayedCallManager.h"
#include "Runtime/Input/InputEventQueue.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/TimeManager.h"

namespace
{
    bool g_Registered = false;

    // Reads the active clock, so inside a fixed step the input axes get the fixed step length and
    // otherwise the frame's delta.
    float ActiveDeltaTime()
    {
        TimeManager* tm = GetTimeManagerPtr();
        return tm != nullptr ? tm->GetDeltaTime() : 0.0f;
    }
    class TimeManagerClock : public DelayedCallClockService
    {
      public:
        double FixedTime() override
        {
            TimeManager* tm = GetTimeManagerPtr();
            return tm != nullptr ? tm->GetFixedTime() : 0.0;
        }
        // Comes from the active clock, so it equals FixedTime while a fixed step runs and the
        // frame clock's time otherwise.
        double GameTime() override
        {
            TimeManager* tm = GetTimeManagerPtr();
            return tm != nullptr ? tm->GetCurTime() : 0.0;
        }
        double RealTime() override
        {
            TimeManager* tm = GetTimeManagerPtr();
            return tm != nullptr ? tm->GetRealtimeSinceStartup() : 0.0;
        }
        int32_t FrameCount() override
        {
            TimeManager* tm = GetTimeManagerPtr();
            return tm != nullptr ? tm->GetFrameCount() : 0;
        }
    };
    TimeManagerClock s_TimeManagerClock;
    void EnsureTimeManager()
    {
        // A manager that came with the loaded settings is kept, so its values are not replaced by
        // defaults.
        if (GetTimeManagerPtr() != nullptr)
            return;
        TimeManager* tm = Object::Produce<TimeManager>();
        if (tm == nullptr)
            return;
        // The order matters: defaults first, then clamping, then AwakeFromLoad, which divides by
        // the fixed step. The slot is filled last, so GetTimeManagerPtr never hands out a
        // half-prepared manager.
        tm->Reset();
        tm->CheckConsistency();
        tm->AwakeFromLoad(kDefaultAwakeFromLoad);
        SetManagerInContext(kTimeManager, tm);
    }
} // namespace

void TimeManagerUpdate()
{
    if (TimeManager* tm = GetTimeManagerPtr())
    {
        // OnFrameBoundary acts on phases 0 and 1 only, so phase 4 leaves the frame-start ring and
        // the idle collection alone.
        tm->OnFrameBoundary(4);
        tm->AdvanceFrameTime();
    }
}

// A true answer has already moved the fixed clock on, so ask exactly once per step run.
bool TimeManagerFixedStepDue()
{
    TimeManager* tm = GetTimeManagerPtr();
    return tm != nullptr && tm->NextFixedStep();
}

void TimeManagerPauseChanged()
{
    if (TimeManager* tm = GetTimeManagerPtr())
        tm->NotifyPauseChanged();
}

void TimeManagerResetClocks()
{
    if (TimeManager* tm = GetTimeManagerPtr())
        tm->ResetTime();
}

void InputManagerNewFrame()
{
    if (InputManager* im = GetInputManagerPtr())
        im->NewInputFrame();
}

void InputManagerEndFrame()
{
    if (InputManager* im = GetInputManagerPtr())
        im->EndFrame();
}

void InputManagerResetAxes()
{
    if (InputManager* im = GetInputManagerPtr())
        im->ResetInputAxes();
}

bool InputManagerTextFieldInput()
{
    InputManager* im = GetInputManagerPtr();
    return im != nullptr && im->GetTextFieldInput();
}

void InputManagerSetQuitRequests(bool quit, bool exit)
{
    if (InputManager* im = GetInputManagerPtr())
        im->SetQuitRequests(quit, exit);
}

void RegisterInputAndTimeManagers()
{
    if (g_Registered)
        return;
    g_Registered = true;
    RegisterObjectModelClasses();
    RegisterClass_TimeManager();
    RegisterClass_InputManager();
    GetManagerContext().InitializeClasses();

    InputManager::SetDeltaTimeSource(&ActiveDeltaTime);
    DelayedCallClockService::Set(&s_TimeManagerClock);

    CallbackArray& loaded = GlobalCallbacks::Get().afterGlobalManagersLoaded;
    if (!loaded.IsRegistered(&EnsureTimeManager))
        loaded.Register(&EnsureTimeManager);
}

// Withdraws the clocks and the callback only: the classes stay registered, and a time manager
// already in the slot stays there.
void UnregisterInputAndTimeManagers()
{
    if (!g_Registered)
        return;
    g_Registered = false;
    InputManager::SetDeltaTimeSource(nullptr);
    DelayedCallClockService::Set(nullptr);
    GlobalCallbacks::Get().afterGlobalManagersLoaded.Unregister(&EnsureTimeManager);
}

void TimeManagerFrameStart()
{
    if (TimeManager* tm = GetTimeManagerPtr())
        tm->OnFrameBoundary(0);
}

void TimeManagerFrameEnd()
{
    if (TimeManager* tm = GetTimeManagerPtr())
        tm->OnFrameBoundary(1);
}
