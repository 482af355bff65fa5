/*
 * Implements the runtime interface with fixed answers and plain storage: a callback setter moves
 * its argument into a member, and the matching getter returns a reference to that member. Nothing
 * here invokes a stored callback, so a test that wants one to run fetches it through the getter
 * and calls it.
 */
#pragma once
// For tests: a back end of the input package that answers nothing and keeps the callbacks the
// package gives it. A test that watches what the package sets derives from it and overrides the
// setters it watches, calling these.

#include "input/System/InputRuntime.h"

class QuietInputRuntime : public KolviEngine::InputSystem::LowLevel::IInputRuntime
{
  public:
    // The same id each time, so two devices given ids from here would share one.
    int32_t AllocateDeviceId() override { return 1; }
    // Does not run m_Update; events queued below are dropped, not kept for it.
    void Update(KolviEngine::InputSystem::InputUpdateType) override {}
    void QueueEvent(const KolviEngine::InputSystem::LowLevel::InputEvent*) override {}
    // The same result for any command, with the command itself left untouched.
    int64_t DeviceCommand(int32_t, KolviEngine::InputSystem::InputDeviceCommand*) override { return -1; }
    // Empty until a callback is set. The reference is to the member, so it shows a later
    // replacement too.
    const KolviEngine::InputSystem::LowLevel::InputUpdateDelegate& onUpdate() const override { return m_Update; }
    void set_onUpdate(KolviEngine::InputSystem::LowLevel::InputUpdateDelegate callback) override
    {
        m_Update = std::move(callback);
    }
    const BeforeUpdateCallback& onBeforeUpdate() const override { return m_BeforeUpdate; }
    void set_onBeforeUpdate(BeforeUpdateCallback callback) override { m_BeforeUpdate = std::move(callback); }
    const ShouldRunUpdateCallback& onShouldRunUpdate() const override { return m_ShouldRun; }
    void set_onShouldRunUpdate(ShouldRunUpdateCallback callback) override { m_ShouldRun = std::move(callback); }
    const DeviceDiscoveredCallback& onDeviceDiscovered() const override { return m_Discovered; }
    void set_onDeviceDiscovered(DeviceDiscoveredCallback callback) override { m_Discovered = std::move(callback); }
    const ShutdownCallback& onShutdown() const override { return m_Shutdown; }
    void set_onShutdown(ShutdownCallback callback) override { m_Shutdown = std::move(callback); }
    const FocusChangedCallback& onPlayerFocusChanged() const override { return m_Focus; }
    void set_onPlayerFocusChanged(FocusChangedCallback callback) override { m_Focus = std::move(callback); }
    // Returns exactly what was last set, 0 before that, so a test can tell whether the package set
    // a frequency.
    float pollingFrequency() const override { return m_Hertz; }
    void set_pollingFrequency(float hertz) override { m_Hertz = hertz; }
    // The clocks stand still at 0: code that waits for time to pass sees none pass.
    double currentTime() const override { return 0; }
    double currentTimeForFixedUpdate() const override { return 0; }
    float unscaledGameTime() const override { return 0; }
    double currentTimeOffsetToRealtimeSinceStartup() const override { return 0; }
    bool runInBackground() const override { return false; }
    int32_t screenOrientation() const override { return 0; }
    bool isInBatchMode() const override { return true; }

  private:
    // Whatever a callback captures stays alive until it is replaced or this runtime is destroyed.
    KolviEngine::InputSystem::LowLevel::InputUpdateDelegate m_Update;
    BeforeUpdateCallback m_BeforeUpdate;
    ShouldRunUpdateCallback m_ShouldRun;
    DeviceDiscoveredCallback m_Discovered;
    ShutdownCallback m_Shutdown;
    FocusChangedCallback m_Focus;
    float m_Hertz = 0;
};
