#pragma once
// Game controllers of the operating system's game controller framework, as the native iOS
// bridge reports them: interface "iOS", device class "iOSGameController", the vendor name as
// product ("Unknown" for none), and state events of the "IGC " record below. A generic gamepad
// layout reads that record; the Xbox One and DualShock 4 controllers get layouts of their own
// with those controllers' names. The Xbox controller layout they build on renames the
// gamepad's controls for display. Thread of the input system.

#include "input/Devices/InputDevice.h"
#include "input/Utilities/FourCC.h"

#include <cstdint>

namespace KolviEngine::InputSystem
{
    class InputManager;
} // namespace KolviEngine::InputSystem

namespace KolviEngine::InputSystem::iOS
{
    // Bit numbers in the record's buttons and indices of its button values.
    enum class iOSButton : int32_t
    {
        DpadUp = 0,
        DpadDown = 1,
        DpadLeft = 2,
        DpadRight = 3,
        LeftStick = 4,
        RightStick = 5,
        LeftShoulder = 6,
        RightShoulder = 7,
        LeftTrigger = 8,
        RightTrigger = 9,
        X = 10,
        Y = 11,
        A = 12,
        B = 13,
        Start = 14,
        Select = 15,
    };

    enum class iOSAxis : int32_t
    {
        LeftStickX = 0,
        LeftStickY = 1,
        RightStickX = 2,
        RightStickY = 3,
    };

#pragma pack(push, 4)
    struct iOSGameControllerState
    {
        static constexpr int32_t kMaxButtons = 16;
        static constexpr int32_t kMaxAxis = 4;
        static Utilities::FourCC Format();

        uint32_t buttons = 0;
        float buttonValues[kMaxButtons] = {};
        float axisValues[kMaxAxis] = {};

        // A pressed button sets its bit and its value (1 unless given).
        iOSGameControllerState& WithButton(iOSButton button, bool pressed = true, float value = 1.0f);
        iOSGameControllerState& WithAxis(iOSAxis axis, float value);
    };
#pragma pack(pop)
    static_assert(sizeof(iOSGameControllerState) == 84, "the bridge's record is 84 bytes");

    // The Xbox controller: the gamepad under that controller's names ("Xbox Controller").
    class XInputController : public Gamepad
    {
      public:
        ButtonControl* menu = nullptr;
        ButtonControl* view = nullptr;

      protected:
        void FinishSetup() override;
    };

    class iOSGameController : public Gamepad
    {
    };

    class XboxOneGamepadiOS : public XInputController
    {
    };

    class DualShock4GamepadiOS : public DualShockGamepad
    {
    };

    namespace iOSSupport
    {
        // The classes and layouts, the generic controller's matcher and the two products'.
        void Initialize(InputManager& manager);
    } // namespace iOSSupport
} // namespace KolviEngine::InputSystem::iOS
