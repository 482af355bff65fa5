#include "Runtime/Input/InputModule.h"

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GameCode/DelayedCallManager.h"
#include "Runtime/Input/InputEventQueue.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/PlayerServiceSeams.h"
#include "Runtime/Misc/PlayerStartup.h"

namespace
{
    bool g_Registered = false;

    void TimeUpdate()
    {
        if (TimeManager* tm = GetTimeManagerPtr())
        {
            tm->OnFrameBoundary(4);
            tm->AdvanceFrameTime();
        }
    }
    bool FixedStepDue()
    {
        TimeManager* tm = GetTimeManagerPtr();
        return tm != nullptr && tm->NextFixedStep();
    }
    void PauseChanged()
    {
        if (TimeManager* tm = GetTimeManagerPtr())
            tm->NotifyPauseChanged();
    }
    void ResetClocks()
    {
        if (TimeManager* tm = GetTimeManagerPtr())
            tm->ResetTime();
    }
    void InputNewFrame()
    {
        if (InputManager* im = GetInputManagerPtr())
            im->NewInputFrame();
    }
    void InputEndFrame()
    {
        if (InputManager* im = GetInputManagerPtr())
            im->EndFrame();
    }
    void InputResetAxes()
    {
        if (InputManager* im = GetInputManagerPtr())
            im->ResetInputAxes();
    }
    bool InputTextFieldInput()
    {
        InputManager* im = GetInputManagerPtr();
        return im != nullptr && im->GetTextFieldInput();
    }
    void InputEventQueueClear()
    {
        GetInputEventQueue().Clear();
    }
    void SetQuitRequests(bool quit, bool exit)
    {
        if (InputManager* im = GetInputManagerPtr())
            im->SetQuitRequests(quit, exit);
    }
    float ActiveDeltaTime()
    {
        TimeManager* tm = GetTimeManagerPtr();
        return tm != nullptr ? tm->GetDeltaTime() : 0.0f;
    }
    double FixedTime()
    {
        TimeManager* tm = GetTimeManagerPtr();
        return tm != nullptr ? tm->GetFixedTime() : 0.0;
    }
    double GameTime()
    {
        TimeManager* tm = GetTimeManagerPtr();
        return tm != nullptr ? tm->GetCurTime() : 0.0;
    }
    double RealTime()
    {
        TimeManager* tm = GetTimeManagerPtr();
        return tm != nullptr ? tm->GetRealtimeSinceStartup() : 0.0;
    }
    int32_t FrameCount()
    {
        TimeManager* tm = GetTimeManagerPtr();
        return tm != nullptr ? tm->GetFrameCount() : 0;
    }
    void EnsureTimeManager()
    {
        if (GetTimeManagerPtr() != nullptr)
            return;
        TimeManager* tm = Object::Produce<TimeManager>();
        if (tm == nullptr)
            return;
        tm->Reset();
        tm->CheckConsistency();
        tm->AwakeFromLoad(kDefaultAwakeFromLoad);
        SetManagerInContext(kTimeManager, tm);
    }
} // namespace

void RegisterInputAndTimeManagers()
{
    if (g_Registered)
        return;
    g_Registered = true;
    RegisterObjectModelClasses();
    RegisterClass_TimeManager();
    RegisterClass_InputManager();
    GetManagerContext().InitializeClasses();

    PlayerServiceSeams& seams = GetPlayerServiceSeams();
    seams.timeUpdate = &TimeUpdate;
    seams.timeFixedStepDue = &FixedStepDue;
    seams.timeRestartFrameTiming = &PauseChanged;
    seams.inputNewFrame = &InputNewFrame;
    seams.inputEndFrame = &InputEndFrame;
    seams.inputResetAxes = &InputResetAxes;
    seams.inputTextFieldInput = &InputTextFieldInput;
    seams.inputEventQueueClear = &InputEventQueueClear;

    PlayerStartupSeams& startup = GetPlayerStartupSeams();
    startup.resetTimeManagerClocks = &ResetClocks;
    startup.setQuitRequests = &SetQuitRequests;

    InputManager::SetDeltaTimeSource(&ActiveDeltaTime);
    DelayedCallTimeSource source;
    source.fixedTime = &FixedTime;
    source.gameTime = &GameTime;
    source.realTime = &RealTime;
    source.frameCount = &FrameCount;
    DelayedCallManager::SetTimeSource(source);

    CallbackArray& loaded = GlobalCallbacks::Get().afterGlobalManagersLoaded;
    if (!loaded.IsRegistered(&EnsureTimeManager))
        loaded.Register(&EnsureTimeManager);
}

void UnregisterInputAndTimeManagers()
{
    if (!g_Registered)
        return;
    g_Registered = false;
    PlayerServiceSeams& seams = GetPlayerServiceSeams();
    seams.timeUpdate = nullptr;
    seams.timeFixedStepDue = nullptr;
    seams.timeRestartFrameTiming = nullptr;
    seams.inputNewFrame = nullptr;
    seams.inputEndFrame = nullptr;
    seams.inputResetAxes = nullptr;
    seams.inputTextFieldInput = nullptr;
    seams.inputEventQueueClear = nullptr;
    PlayerStartupSeams& startup = GetPlayerStartupSeams();
    startup.resetTimeManagerClocks = nullptr;
    startup.setQuitRequests = nullptr;
    InputManager::SetDeltaTimeSource(nullptr);
    DelayedCallManager::SetTimeSource(DelayedCallTimeSource());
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
