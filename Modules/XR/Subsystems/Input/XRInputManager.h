#pragma once
// XR controllers as legacy joysticks: when a device connects, its features are found by
// usage name ("ButtonId<N>", "AxisId<N>", and for hand controllers "Trigger", "Primary2DAxis"
// and the rest of the hand tables) and mapped onto legacy joystick buttons and axes; every
// regular update copies the current values into the legacy input manager, folds the left
// and right triggers into axis 2 (left towards -1, right towards +1) and reports the buttons
// of joystick 0 (any joystick) when they change. A device's joystick number is its slot in
// the joystick-name list (found or appended by its name) plus 1, so two devices of one name
// share a joystick.
//
// The legacy input manager is reached through an XRLegacyInputSink: the production one
// writes into the engine's input manager and joystick-name list (nothing without a manager),
// tests record.
//
// Threading: main thread only.

#include "Modules/XR/Subsystems/Input/XRInputSubsystem.h"

#include <cstdint>
#include <vector>

class XRLegacyInputSink
{
  public:
    virtual ~XRLegacyInputSink() = default;
    // The joystick-name slot of `name`, appended when missing (-1 when there is no list).
    virtual int32_t JoystickSlot(const core::string& name) = 0;
    virtual void SetJoystickConnected(const core::string& name, bool connected) = 0;
    virtual void SetJoystickAxis(int32_t joystick, int32_t axis, float value) = 0;
    virtual void SetJoystickButton(int32_t joystick, int32_t button, bool pressed) = 0;
};
// Null puts back the production sink.
void SetXRLegacyInputSink(XRLegacyInputSink* sink);

struct LegacyInputMapping
{
    int32_t featureIndex;
    uint32_t featureType;
    int32_t index;
    int32_t secondIndex;
    bool invertSecond;
    float triggerWeight;
};

struct LegacyInputDevice
{
    uint64_t deviceId;
    XRInputDeviceEntry* device;
    std::vector<LegacyInputMapping> mappings;
};

class XRInputManager final : public IXRInputSubsystemListener
{
  public:
    static constexpr int32_t kButtonCount = 20;
    static constexpr int32_t kCombinedTriggerAxis = 2;

    XRInputManager();
    void OnReset() override;
    void OnDeviceConnected(XRInputDeviceEntry* entry) override;
    void OnDeviceDisconnected(XRInputDeviceEntry* entry) override;
    void OnUpdate(uint32_t updateType) override;

    const std::vector<LegacyInputDevice>& GetDevices() const { return m_Devices; }

  private:
    enum ButtonState : uint8_t
    {
        kReleased = 0,
        kPressed = 1,
        kNotSeen = 255,
    };
    std::vector<LegacyInputDevice> m_Devices;
    uint8_t m_AnyJoystickButtons[kButtonCount][2];
    int32_t m_CurrentFrame = 0;
};
