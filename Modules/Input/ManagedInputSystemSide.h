#pragma once
// The input back end's managed side in the player: the four static methods of
// KolviEngineInternal.Input.NativeInputSystem in "KolviEngine.InputModule.dll". While the
// managed runtime does not run, or its images lack that class, it answers that no update
// should run (the back end then keeps its events). Main thread.

#include "Modules/Input/InputSystem.h"

class ManagedInputSystemSide final : public InputSystemManagedSide
{
  public:
    bool ShouldRunUpdate(NativeInputUpdateType updateType) override;
    void NotifyDeviceDiscovered(int32_t deviceId, const core::string& descriptor) override;
    void NotifyBeforeUpdate(NativeInputUpdateType updateType) override;
    void NotifyUpdate(NativeInputUpdateType updateType, NativeInputEventBuffer* buffer) override;
};
