/*
 * Ties the input back end to the engine: it owns the InputSystemState and routes the player-loop
 * steps, the frame start, the time reset and the managed internal calls to it. Register only adds
 * the internal-call bindings. Initialize creates the state, publishes it and installs the hooks;
 * Cleanup takes the hooks out before it destroys the state. The steps and internal calls that need
 * the state fetch it through GetInputSystemState, and while it is null they do nothing or answer a
 * fixed value.
 */
#include "Modules/Input/InputModule.h"

#include "Modules/Input/InputSystem.h"
#include "Modules/Input/ManagedInputSystemSide.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Services/InputPackageService.h"
#include "Runtime/PlayerLoop/PlayerLoopCallbacks.h"
#include "Runtime/ScriptingBackend/InternalCallRegistration.h"

#include <memory>

namespace
{
    bool g_InputModuleRegistered = false;
    std::unique_ptr<InputSystemState> g_State;
    ManagedInputSystemSide s_ManagedInputSystemSide;
    // Kept apart from the state, so that a side set before Initialize, or between Cleanup and the
    // next Initialize, is the one the new state gets.
    InputSystemManagedSide* g_ManagedSide = &s_ManagedInputSystemSide;

    void UpdateIfRunning(NativeInputUpdateType updateType)
    {
        if (InputSystemState* state = GetInputSystemState())
            state->Update(updateType);
    }
    void StepNewInputFixedUpdate()
    {
        UpdateIfRunning(NativeInputUpdateType::kFixed);
    }
    void StepNewInputUpdate()
    {
        UpdateIfRunning(NativeInputUpdateType::kDynamic);
    }

    // The package's frame start is the back end's before-render update.
    class NativeInputPackage final : public InputPackageService
    {
      public:
        void FrameStarted() override { UpdateIfRunning(NativeInputUpdateType::kBeforeRender); }
    };
    NativeInputPackage s_NativeInputPackage;

    // Stores the input time at the moment of the reset as the offset, which
    // get_currentTimeOffsetToRealtimeSinceStartup then answers.
    void StoreTimeOffsetOnTimeReset()
    {
        if (InputSystemState* state = GetInputSystemState())
            state->SetTimeOffset(InputSystemGetCurrentTime());
    }

    // ---- KolviEngineInternal.Input.NativeInputSystem ----
    void NativeInputSystem_set_hasDeviceDiscoveredCallback(int32_t value)
    {
        if (InputSystemState* state = GetInputSystemState())
            state->SetHasDeviceDiscoveredCallback(value != 0);
    }
    double NativeInputSystem_get_currentTime()
    {
        return InputSystemGetCurrentTime();
    }
    double NativeInputSystem_get_currentTimeOffsetToRealtimeSinceStartup()
    {
        InputSystemState* state = GetInputSystemState();
        return state != nullptr ? state->GetTimeOffset() : 0.0;
    }
    // 0 stands for no id, either because there is no state or because the state has run out of
    // ids.
    int32_t NativeInputSystem_AllocateDeviceId()
    {
        InputSystemState* state = GetInputSystemState();
        return state != nullptr ? int32_t(state->AllocateDeviceId()) : 0;
    }
    // QueueEvent can write the id it assigns back into this memory, so `event` has to point to a
    // writable record.
    void NativeInputSystem_QueueInputEvent(void* event)
    {
        InputSystemState* state = GetInputSystemState();
        if (state != nullptr && event != nullptr)
            state->QueueEvent(event);
    }
    // The code crosses as a signed integer and is cast back to its unsigned bits, so -1 arrives as
    // 0xFFFFFFFF. Without a state the answer is -1, the same as for a device without callbacks.
    int64_t NativeInputSystem_IOCTL(int32_t deviceId, int32_t code, void* data, int32_t size)
    {
        InputSystemState* state = GetInputSystemState();
        return state != nullptr ? state->DeviceIOCTL(deviceId, uint32_t(code), data, size) : -1;
    }
    void NativeInputSystem_SetPollingFrequency(float hertz)
    {
        if (InputSystemState* state = GetInputSystemState())
            state->SetPollingFrequency(hertz);
    }
    // Lets managed code run an update outside the player loop. It takes the same path as the
    // engine's steps, including the side's ShouldRunUpdate question.
    void NativeInputSystem_Update(int32_t updateType)
    {
        UpdateIfRunning(NativeInputUpdateType(updateType));
    }

    // Each string names the managed method that the function is bound to, so a changed name or
    // parameter type has to be changed on both sides.
    void RegisterNativeInputSystemBindings()
    {
        using Scripting::RegisterInternalCall;
        RegisterInternalCall("KolviEngineInternal.Input.NativeInputSystem::set_hasDeviceDiscoveredCallback",
                             &NativeInputSystem_set_hasDeviceDiscoveredCallback);
        RegisterInternalCall("KolviEngineInternal.Input.NativeInputSystem::get_currentTime",
                             &NativeInputSystem_get_currentTime);
        RegisterInternalCall("KolviEngineInternal.Input.NativeInputSystem::get_currentTimeOffsetToRealtimeSinceStartup",
                             &NativeInputSystem_get_currentTimeOffsetToRealtimeSinceStartup);
        RegisterInternalCall("KolviEngineInternal.Input.NativeInputSystem::AllocateDeviceId",
                             &NativeInputSystem_AllocateDeviceId);
        RegisterInternalCall("KolviEngineInternal.Input.NativeInputSystem::QueueInputEvent",
                             &NativeInputSystem_QueueInputEvent);
        RegisterInternalCall("KolviEngineInternal.Input.NativeInputSystem::IOCTL", &NativeInputSystem_IOCTL);
        RegisterInternalCall("KolviEngineInternal.Input.NativeInputSystem::SetPollingFrequency",
                             &NativeInputSystem_SetPollingFrequency);
        RegisterInternalCall("KolviEngineInternal.Input.NativeInputSystem::Update", &NativeInputSystem_Update);
    }
} // namespace

namespace InputModule
{
    void Register()
    {
        if (g_InputModuleRegistered)
            return;
        g_InputModuleRegistered = true;
        AddInternalCallRegistrar(&RegisterNativeInputSystemBindings);
    }

    void Initialize()
    {
        if (g_State != nullptr)
            return;
        g_State = std::make_unique<InputSystemState>();
        g_State->SetManagedSide(g_ManagedSide);
        SetInputSystemState(g_State.get());
        PlayerLoop::SetStepFunction("FixedUpdate/NewInputFixedUpdate", &StepNewInputFixedUpdate);
        PlayerLoop::SetStepFunction("PreUpdate/NewInputUpdate", &StepNewInputUpdate);
        InputPackageService::Set(&s_NativeInputPackage);
        CallbackArray& timeReset = GlobalCallbacks::Get().timeReset;
        if (!timeReset.IsRegistered(&StoreTimeOffsetOnTimeReset))
            timeReset.Register(&StoreTimeOffsetOnTimeReset);
    }

    void Cleanup()
    {
        if (g_State == nullptr)
            return;
        // A step is cleared only while it still holds one of this module's functions; a function
        // that something else has installed since is left alone.
        for (const char* step : {"FixedUpdate/NewInputFixedUpdate", "PreUpdate/NewInputUpdate"})
        {
            const int index = PlayerLoop::FindStep(step);
            PlayerLoopStepFunction function = PlayerLoop::GetStepFunction(index);
            if (function == &StepNewInputFixedUpdate || function == &StepNewInputUpdate)
                PlayerLoop::SetStepFunction(index, nullptr);
        }
        if (&InputPackageService::Get() == &s_NativeInputPackage)
            InputPackageService::Set(nullptr);
        GlobalCallbacks::Get().timeReset.Unregister(&StoreTimeOffsetOnTimeReset);
        // Shutdown waits for the polling thread while the object is still alive. The global
        // pointer is cleared before the reset, so that GetInputSystemState does not answer a
        // destroyed state.
        g_State->Shutdown();
        SetInputSystemState(nullptr);
        g_State.reset();
    }

    void SetManagedSide(InputSystemManagedSide* managedSide)
    {
        g_ManagedSide = managedSide;
        if (g_State != nullptr)
            g_State->SetManagedSide(managedSide);
    }
} // namespace InputModule
