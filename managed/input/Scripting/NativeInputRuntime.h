#pragma once
// The package's runtime in the player: a thin adapter over the engine's NativeInputSystem
// (its internal calls and the static callbacks the back end calls at each input update) and
// the application's quitting and focus events. Setting a callback installs an adapter on the
// engine's side (or clears it for none); an update callback that throws is logged and its
// update's events are dropped, so the back end never sees the exception and never offers the
// same events again. Device commands go to the back end as their payload: the record's
// address past its 8-byte header and its size less the header.
//
// `instance()` is the player's, made on first use with a polling frequency of 60 Hz; tests
// make their own over calls of their own. Main thread.
#include "input/System/InputRuntime.h"

#include "KolviEngineInternal/Input/NativeInputSystem.h"
#include "xk/actions.h"

#include <memory>

namespace KolviEngine::InputSystem
{
    class NativeInputRuntime final : public LowLevel::IInputRuntime
    {
      public:
        // What the runtime asks of the engine.
        struct EngineCalls
        {
            int32_t (*allocateDeviceId)();
            void (*update)(KolviEngineInternal::Input::NativeInputUpdateType updateType);
            void (*queueInputEvent)(void* inputEvent);
            int64_t (*ioctl)(int32_t deviceId, int32_t code, void* data, int32_t sizeInBytes);
            void (*setPollingFrequency)(float hertz);
            double (*currentTime)();
            double (*currentTimeOffsetToRealtimeSinceStartup)();
            float (*unscaledTime)();
            float (*fixedUnscaledTime)();
            bool (*runInBackground)();
            bool (*isBatchMode)();
            int32_t (*screenOrientation)();
            // The engine's own: NativeInputSystem, Time, Application and Screen.
            static EngineCalls Engine();
        };

        static NativeInputRuntime& instance();

        explicit NativeInputRuntime(const EngineCalls& calls);
        // Clears what it put on the engine's side and leaves the application's events.
        ~NativeInputRuntime() override;
        NativeInputRuntime(const NativeInputRuntime&) = delete;
        NativeInputRuntime& operator=(const NativeInputRuntime&) = delete;

        int32_t AllocateDeviceId() override { return m_Calls.allocateDeviceId(); }
        void Update(InputUpdateType updateType) override;
        void QueueEvent(const LowLevel::InputEvent* eventPtr) override;
        int64_t DeviceCommand(int32_t deviceId, InputDeviceCommand* command) override;

        const LowLevel::InputUpdateDelegate& onUpdate() const override { return m_OnUpdate; }
        void set_onUpdate(LowLevel::InputUpdateDelegate callback) override;
        const BeforeUpdateCallback& onBeforeUpdate() const override { return m_OnBeforeUpdate; }
        void set_onBeforeUpdate(BeforeUpdateCallback callback) override;
        const ShouldRunUpdateCallback& onShouldRunUpdate() const override { return m_OnShouldRunUpdate; }
        void set_onShouldRunUpdate(ShouldRunUpdateCallback callback) override;
        const DeviceDiscoveredCallback& onDeviceDiscovered() const override { return m_OnDeviceDiscovered; }
        void set_onDeviceDiscovered(DeviceDiscoveredCallback callback) override;
        const ShutdownCallback& onShutdown() const override { return m_ShutdownMethod; }
        void set_onShutdown(ShutdownCallback callback) override;
        const FocusChangedCallback& onPlayerFocusChanged() const override { return m_FocusChangedMethod; }
        void set_onPlayerFocusChanged(FocusChangedCallback callback) override;
        float pollingFrequency() const override { return m_PollingFrequency; }
        void set_pollingFrequency(float hertz) override;

        double currentTime() const override { return m_Calls.currentTime(); }
        // The fixed step's time on the input clock.
        double currentTimeForFixedUpdate() const override;
        float unscaledGameTime() const override { return m_Calls.unscaledTime(); }
        double currentTimeOffsetToRealtimeSinceStartup() const override
        {
            return m_Calls.currentTimeOffsetToRealtimeSinceStartup();
        }
        bool runInBackground() const override { return m_Calls.runInBackground(); }
        int32_t screenOrientation() const override { return m_Calls.screenOrientation(); }
        bool isInBatchMode() const override { return m_Calls.isBatchMode(); }

      private:
        void OnNativeUpdate(KolviEngineInternal::Input::NativeInputUpdateType updateType, void* record);

        EngineCalls m_Calls;
        ShutdownCallback m_ShutdownMethod;
        LowLevel::InputUpdateDelegate m_OnUpdate;
        BeforeUpdateCallback m_OnBeforeUpdate;
        ShouldRunUpdateCallback m_OnShouldRunUpdate;
        float m_PollingFrequency = 60.0f;
        FocusChangedCallback m_FocusChangedMethod;
        DeviceDiscoveredCallback m_OnDeviceDiscovered;
        // The application's events while subscribed (the delegates given, so they can go).
        xk::Ref<System::Action> m_QuitHandler;
        xk::Ref<System::Action1<bool>> m_FocusHandler;
        // Memory an update callback grew the events into: the back end fills it from then on.
        std::unique_ptr<LowLevel::InputEventBuffer> m_GrownEvents;
    };
} // namespace KolviEngine::InputSystem
