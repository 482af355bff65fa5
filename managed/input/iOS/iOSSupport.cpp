/*
 * Fills the native bridge's controller record and describes to the input system how to read it.
 * WithButton and WithAxis write the record's fields, while the layouts built here place the
 * gamepad's controls on the same bytes, so the struct, its enums and the placement text have to
 * change together. Initialize registers the classes, then the layouts from base to derived, then
 * the matchers that lead from a reported device to one of the layouts.
 */
#include "input/iOS/iOSSupport.h"

#include "input/Devices/InputDeviceMatcher.h"
#include "input/Devices/InputManager.h"
#include "input/Layouts/InputControlLayout.h"

#include <memory>
#include <string>

namespace KolviEngine::InputSystem::iOS
{
    // The fourth character is a space. ControllerLayout spells the same code as "IGC " in its
    // JSON, and the two must stay equal.
    Utilities::FourCC iOSGameControllerState::Format()
    {
        static const Utilities::FourCC format('I', 'G', 'C', ' ');
        return format;
    }

    // Expects a button from 0 to 15, since the number is used unchecked as a bit position and as
    // an array index. WithButton(iOSButton::A, true, 0.5f) sets bit 12 (0x1000) and stores 0.5 in
    // buttonValues[12].
    iOSGameControllerState& iOSGameControllerState::WithButton(iOSButton button, bool pressed, float value)
    {
        const uint32_t bit = uint32_t(1) << uint32_t(button);
        if (pressed)
            buttons |= bit;
        else
            buttons &= ~bit;
        // A released button stores 0 whatever value was passed, so bit and value never disagree
        // about a release. Both are needed: the layouts read most buttons from their bits but the
        // triggers from their floats, the left one at byte 4 + 8 * 4 = 36.
        buttonValues[int32_t(button)] = pressed ? value : 0.0f;
        return *this;
    }

    iOSGameControllerState& iOSGameControllerState::WithAxis(iOSAxis axis, float value)
    {
        // Stored as given, without clamping. The four axes start at byte 4 + 16 * 4 = 68, so
        // indices 0 and 1 form the left stick's vector and 2 and 3 the right stick's at 76.
        axisValues[int32_t(axis)] = value;
        return *this;
    }

    void XInputController::FinishSetup()
    {
        Gamepad::FinishSetup();
        // menu and view are second pointers to the gamepad's start and select controls, not
        // controls of their own. The lookup uses the gamepad's names, which the layout below
        // keeps, changing just what is displayed and adding aliases.
        menu = &GetChildControl<ButtonControl>("start");
        view = &GetChildControl<ButtonControl>("select");
    }

    namespace
    {
        constexpr const char* kInterface = "iOS";
        constexpr const char* kDeviceClass = "iOSGameController";
        // The vendor names the framework reports for the two controllers.
        constexpr const char* kXboxOneProduct = "Xbox (One |)Wireless Controller";
        constexpr const char* kDualShock4Product = "DUALSHOCK 4 Wireless Controller";

        // Where the record puts the gamepad's controls; the rest of each control comes from
        // the gamepad layout.
        constexpr const char* kStatePlacement = R"json(
            {"name":"dpad","offset":0,"bit":0,"sizeInBits":4},
            {"name":"dpad/up","offset":0,"bit":0},
            {"name":"dpad/down","offset":0,"bit":1},
            {"name":"dpad/left","offset":0,"bit":2},
            {"name":"dpad/right","offset":0,"bit":3},
            {"name":"leftStickPress","offset":0,"bit":4},
            {"name":"rightStickPress","offset":0,"bit":5},
            {"name":"leftShoulder","offset":0,"bit":6},
            {"name":"rightShoulder","offset":0,"bit":7},
            {"name":"buttonWest","offset":0,"bit":10},
            {"name":"buttonNorth","offset":0,"bit":11},
            {"name":"buttonSouth","offset":0,"bit":12},
            {"name":"buttonEast","offset":0,"bit":13},
            {"name":"start","offset":0,"bit":14},
            {"name":"select","offset":0,"bit":15},
            {"name":"leftTrigger","offset":36,"format":"FLT"},
            {"name":"rightTrigger","offset":40,"format":"FLT"},
            {"name":"leftStick","offset":68,"format":"VEC2"},
            {"name":"rightStick","offset":76,"format":"VEC2"})json";

        // The name serves as both layout name and type, so a class must be registered under
        // exactly that name. The arguments are pasted into the JSON unescaped and may hold no
        // quotes or backslashes. extraControls follows the last placement entry directly, so a
        // non-empty one has to begin with a comma.
        std::string ControllerLayout(const char* name, const char* base, const char* displayName,
                                     const char* extraControls = "")
        {
            return std::string(R"({"name":")") + name + R"(","extend":")" + base + R"(","type":")" + name +
                   R"(","format":"IGC ","displayName":")" + displayName + R"(","controls":[)" + kStatePlacement +
                   extraControls + "]}";
        }

        template <class T> void Register(const char* name)
        {
            InputControlClasses::Register(name,
                                          []() -> std::unique_ptr<InputControl> { return std::make_unique<T>(); });
        }
    } // namespace

    namespace iOSSupport
    {
        void Initialize(InputManager& manager)
        {
            Register<XInputController>("XInputController");
            Register<iOSGameController>("iOSGameController");
            Register<XboxOneGamepadiOS>("XboxOneGamepadiOS");
            Register<DualShock4GamepadiOS>("DualShock4GamepadiOS");
            Layouts::InputControlLayoutCollection& layouts = manager.layouts();
            // Carries names and aliases but no state format or offsets: those come with
            // XboxOneGamepadiOS, which extends it and adds the record's placement. It is
            // registered first so that its name is known by then.
            layouts.RegisterLayout(
                R"json({"name":"XInputController","extend":"Gamepad","type":"XInputController","displayName":"Xbox Controller","controls":[
                {"name":"buttonSouth","displayName":"A"},
                {"name":"buttonEast","displayName":"B"},
                {"name":"buttonWest","displayName":"X"},
                {"name":"buttonNorth","displayName":"Y"},
                {"name":"leftShoulder","displayName":"Left Bumper","shortDisplayName":"LB"},
                {"name":"rightShoulder","displayName":"Right Bumper","shortDisplayName":"RB"},
                {"name":"leftTrigger","shortDisplayName":"LT"},
                {"name":"rightTrigger","shortDisplayName":"RT"},
                {"name":"start","displayName":"Menu","aliases":["menu"]},
                {"name":"select","displayName":"View","aliases":["view"]}]})json");
            layouts.RegisterLayout(ControllerLayout("iOSGameController", "Gamepad", "iOS Gamepad"));
            layouts.RegisterLayout(ControllerLayout("XboxOneGamepadiOS", "XInputController", "iOS Xbox One Gamepad"));
            // The record has no touchpad press: the DualShock's sits past it, where this record
            // writes nothing, instead of on a byte of the shoulder's value.
            layouts.RegisterLayout(ControllerLayout("DualShock4GamepadiOS", "DualShockGamepad",
                                                    "iOS DualShock 4 Gamepad",
                                                    R"json(,{"name":"touchpadButton","offset":84,"bit":0})json"));
            // The shared base of the three matchers. It is const, so each WithProduct call below
            // yields a narrower matcher and leaves this one as it is. A controller with another
            // product name, such as "Unknown", fits this one alone.
            const InputDeviceMatcher controller =
                InputDeviceMatcher().WithInterface(kInterface).WithDeviceClass(kDeviceClass);
            manager.RegisterLayoutMatcher(Utilities::InternedString("iOSGameController"), controller);
            // The empty branch in the product pattern covers both "Xbox Wireless Controller" and
            // "Xbox One Wireless Controller". Such a device also fits the generic matcher, so the
            // choice between the two layouts is the manager's.
            manager.RegisterLayoutMatcher(Utilities::InternedString("XboxOneGamepadiOS"),
                                          controller.WithProduct(kXboxOneProduct));
            manager.RegisterLayoutMatcher(Utilities::InternedString("DualShock4GamepadiOS"),
                                          controller.WithProduct(kDualShock4Product));
        }
    } // namespace iOSSupport
} // namespace KolviEngine::InputSystem::iOS
