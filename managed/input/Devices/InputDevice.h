#pragma once
// The device: the root of a control tree, owner of the tree's controls and of the arrays
// their children, usages and aliases are slices of. The input manager (Devices/InputManager.h)
// adds, removes and updates devices; concrete classes (gamepad, keyboard, pointer, mouse,
// touchscreen) keep a current instance of their kind and find their controls by name when
// the builder finishes them. Commands go to the runtime for the device's id.
// Thread of the input updates.
#include "input/Utilities/DynamicBitfield.h"
#include "input/Controls/InputControlTypes.h"
#include "input/Devices/InputDeviceCommands.h"
#include "input/Devices/InputDeviceMatcher.h"
#include "input/Events/InputEvent.h"
#include "input/Utilities/ArrayHelpers.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Every key: its enumeration name, its accessor's stem and its value (the state bit).
#define KOLVI_KEYBOARD_KEYS(KOLVI_KEY)                                                                                 \
    KOLVI_KEY(Space, space, 1)                                                                                         \
    KOLVI_KEY(Enter, enter, 2)                                                                                         \
    KOLVI_KEY(Tab, tab, 3)                                                                                             \
    KOLVI_KEY(Backquote, backquote, 4)                                                                                 \
    KOLVI_KEY(Quote, quote, 5)                                                                                         \
    KOLVI_KEY(Semicolon, semicolon, 6)                                                                                 \
    KOLVI_KEY(Comma, comma, 7)                                                                                         \
    KOLVI_KEY(Period, period, 8)                                                                                       \
    KOLVI_KEY(Slash, slash, 9)                                                                                         \
    KOLVI_KEY(Backslash, backslash, 10)                                                                                \
    KOLVI_KEY(LeftBracket, leftBracket, 11)                                                                            \
    KOLVI_KEY(RightBracket, rightBracket, 12)                                                                          \
    KOLVI_KEY(Minus, minus, 13)                                                                                        \
    KOLVI_KEY(Equals, equals, 14)                                                                                      \
    KOLVI_KEY(A, a, 15)                                                                                                \
    KOLVI_KEY(B, b, 16)                                                                                                \
    KOLVI_KEY(C, c, 17)                                                                                                \
    KOLVI_KEY(D, d, 18)                                                                                                \
    KOLVI_KEY(E, e, 19)                                                                                                \
    KOLVI_KEY(F, f, 20)                                                                                                \
    KOLVI_KEY(G, g, 21)                                                                                                \
    KOLVI_KEY(H, h, 22)                                                                                                \
    KOLVI_KEY(I, i, 23)                                                                                                \
    KOLVI_KEY(J, j, 24)                                                                                                \
    KOLVI_KEY(K, k, 25)                                                                                                \
    KOLVI_KEY(L, l, 26)                                                                                                \
    KOLVI_KEY(M, m, 27)                                                                                                \
    KOLVI_KEY(N, n, 28)                                                                                                \
    KOLVI_KEY(O, o, 29)                                                                                                \
    KOLVI_KEY(P, p, 30)                                                                                                \
    KOLVI_KEY(Q, q, 31)                                                                                                \
    KOLVI_KEY(R, r, 32)                                                                                                \
    KOLVI_KEY(S, s, 33)                                                                                                \
    KOLVI_KEY(T, t, 34)                                                                                                \
    KOLVI_KEY(U, u, 35)                                                                                                \
    KOLVI_KEY(V, v, 36)                                                                                                \
    KOLVI_KEY(W, w, 37)                                                                                                \
    KOLVI_KEY(X, x, 38)                                                                                                \
    KOLVI_KEY(Y, y, 39)                                                                                                \
    KOLVI_KEY(Z, z, 40)                                                                                                \
    KOLVI_KEY(Digit1, digit1, 41)                                                                                      \
    KOLVI_KEY(Digit2, digit2, 42)                                                                                      \
    KOLVI_KEY(Digit3, digit3, 43)                                                                                      \
    KOLVI_KEY(Digit4, digit4, 44)                                                                                      \
    KOLVI_KEY(Digit5, digit5, 45)                                                                                      \
    KOLVI_KEY(Digit6, digit6, 46)                                                                                      \
    KOLVI_KEY(Digit7, digit7, 47)                                                                                      \
    KOLVI_KEY(Digit8, digit8, 48)                                                                                      \
    KOLVI_KEY(Digit9, digit9, 49)                                                                                      \
    KOLVI_KEY(Digit0, digit0, 50)                                                                                      \
    KOLVI_KEY(LeftShift, leftShift, 51)                                                                                \
    KOLVI_KEY(RightShift, rightShift, 52)                                                                              \
    KOLVI_KEY(LeftAlt, leftAlt, 53)                                                                                    \
    KOLVI_KEY(RightAlt, rightAlt, 54)                                                                                  \
    KOLVI_KEY(LeftCtrl, leftCtrl, 55)                                                                                  \
    KOLVI_KEY(RightCtrl, rightCtrl, 56)                                                                                \
    KOLVI_KEY(LeftMeta, leftMeta, 57)                                                                                  \
    KOLVI_KEY(RightMeta, rightMeta, 58)                                                                                \
    KOLVI_KEY(ContextMenu, contextMenu, 59)                                                                            \
    KOLVI_KEY(Escape, escape, 60)                                                                                      \
    KOLVI_KEY(LeftArrow, leftArrow, 61)                                                                                \
    KOLVI_KEY(RightArrow, rightArrow, 62)                                                                              \
    KOLVI_KEY(UpArrow, upArrow, 63)                                                                                    \
    KOLVI_KEY(DownArrow, downArrow, 64)                                                                                \
    KOLVI_KEY(Backspace, backspace, 65)                                                                                \
    KOLVI_KEY(PageDown, pageDown, 66)                                                                                  \
    KOLVI_KEY(PageUp, pageUp, 67)                                                                                      \
    KOLVI_KEY(Home, home, 68)                                                                                          \
    KOLVI_KEY(End, end, 69)                                                                                            \
    KOLVI_KEY(Insert, insert, 70)                                                                                      \
    KOLVI_KEY(Delete, delete, 71)                                                                                      \
    KOLVI_KEY(CapsLock, capsLock, 72)                                                                                  \
    KOLVI_KEY(NumLock, numLock, 73)                                                                                    \
    KOLVI_KEY(PrintScreen, printScreen, 74)                                                                            \
    KOLVI_KEY(ScrollLock, scrollLock, 75)                                                                              \
    KOLVI_KEY(Pause, pause, 76)                                                                                        \
    KOLVI_KEY(NumpadEnter, numpadEnter, 77)                                                                            \
    KOLVI_KEY(NumpadDivide, numpadDivide, 78)                                                                          \
    KOLVI_KEY(NumpadMultiply, numpadMultiply, 79)                                                                      \
    KOLVI_KEY(NumpadPlus, numpadPlus, 80)                                                                              \
    KOLVI_KEY(NumpadMinus, numpadMinus, 81)                                                                            \
    KOLVI_KEY(NumpadPeriod, numpadPeriod, 82)                                                                          \
    KOLVI_KEY(NumpadEquals, numpadEquals, 83)                                                                          \
    KOLVI_KEY(Numpad0, numpad0, 84)                                                                                    \
    KOLVI_KEY(Numpad1, numpad1, 85)                                                                                    \
    KOLVI_KEY(Numpad2, numpad2, 86)                                                                                    \
    KOLVI_KEY(Numpad3, numpad3, 87)                                                                                    \
    KOLVI_KEY(Numpad4, numpad4, 88)                                                                                    \
    KOLVI_KEY(Numpad5, numpad5, 89)                                                                                    \
    KOLVI_KEY(Numpad6, numpad6, 90)                                                                                    \
    KOLVI_KEY(Numpad7, numpad7, 91)                                                                                    \
    KOLVI_KEY(Numpad8, numpad8, 92)                                                                                    \
    KOLVI_KEY(Numpad9, numpad9, 93)                                                                                    \
    KOLVI_KEY(F1, f1, 94)                                                                                              \
    KOLVI_KEY(F2, f2, 95)                                                                                              \
    KOLVI_KEY(F3, f3, 96)                                                                                              \
    KOLVI_KEY(F4, f4, 97)                                                                                              \
    KOLVI_KEY(F5, f5, 98)                                                                                              \
    KOLVI_KEY(F6, f6, 99)                                                                                              \
    KOLVI_KEY(F7, f7, 100)                                                                                             \
    KOLVI_KEY(F8, f8, 101)                                                                                             \
    KOLVI_KEY(F9, f9, 102)                                                                                             \
    KOLVI_KEY(F10, f10, 103)                                                                                           \
    KOLVI_KEY(F11, f11, 104)                                                                                           \
    KOLVI_KEY(F12, f12, 105)                                                                                           \
    KOLVI_KEY(OEM1, oem1, 106)                                                                                         \
    KOLVI_KEY(OEM2, oem2, 107)                                                                                         \
    KOLVI_KEY(OEM3, oem3, 108)                                                                                         \
    KOLVI_KEY(OEM4, oem4, 109)                                                                                         \
    KOLVI_KEY(OEM5, oem5, 110)

namespace KolviEngine::InputSystem
{
    class InputManager;
    namespace Layouts
    {
        class InputControlLayoutCollection;
    }

    // Devices that process their own state events (pointers and touchscreens).
    class IInputStateCallbackReceiver
    {
      public:
        virtual ~IInputStateCallbackReceiver() = default;
        virtual void OnNextUpdate() = 0;
        virtual void OnStateEvent(LowLevel::InputEventPtr eventPtr) = 0;
        virtual bool GetStateOffsetForEvent(InputControl& control, LowLevel::InputEventPtr eventPtr,
                                            uint32_t& offset) = 0;
    };

    // Devices that update themselves: told before every update while they are added.
    class IInputUpdateCallbackReceiver
    {
      public:
        virtual ~IInputUpdateCallbackReceiver() = default;
        virtual void OnDeviceUpdate() = 0;
    };

    // Devices that take text.
    class ITextInputReceiver
    {
      public:
        virtual ~ITextInputReceiver() = default;
        virtual void OnTextInput(char16_t character) = 0;
        virtual void OnIMECompositionChanged(const LowLevel::IMECompositionString& composition) = 0;
    };

    // Devices with haptics the package can hold and release together (a pause menu, focus
    // loss): stop what plays but keep it, play it again, or stop and forget it.
    class IDeviceHaptics
    {
      public:
        virtual ~IDeviceHaptics() = default;
        virtual void PauseHaptics() = 0;
        virtual void ResumeHaptics() = 0;
        virtual void ResetHaptics() = 0;
    };

    class IInputStateChangeMonitor;

    // One registration of a state-change monitor on a control of a device (kept by the
    // device, run by its manager).
    struct StateChangeMonitorListener
    {
        InputControl* control = nullptr;
        IInputStateChangeMonitor* monitor = nullptr;
        int64_t monitorIndex = 0;
        // Device-relative bits; empty once removed.
        uint32_t bitOffset = 0;
        uint32_t sizeInBits = 0;
    };

    class InputDevice : public InputControl
    {
      public:
        enum DeviceFlags : uint32_t
        {
            kUpdateBeforeRender = 1u << 0,
            kHasStateCallbacks = 1u << 1,
            kHasControlsWithDefaultState = 1u << 2,
            kRemote = 1u << 3,
            kNative = 1u << 4,
            kDisabled = 1u << 5,
            kDisabledStateValid = 1u << 6,
        };
        static constexpr int32_t kInvalidDeviceIndex = -1;
        // Answers commands for a device id; the manager installs the runtime's.
        using CommandHandler = std::function<int64_t(int32_t deviceId, InputDeviceCommand& command)>;

        InputDevice();
        ~InputDevice() override;

        // A device of the class TDevice built from a layout of `layouts` (not added): the
        // layout registered for the class when none is named, else the one named like the
        // class. ArgumentException naming both classes when the layout builds another class;
        // the builder's errors pass on. Defined in InputDeviceBuilder.h.
        template <class TDevice>
        static std::unique_ptr<TDevice> BuildDevice(Layouts::InputControlLayoutCollection& layouts,
                                                    std::string_view layoutName = {}, std::string_view variants = {},
                                                    const InputDeviceDescription& description = {});

        const InputDeviceDescription& description() const { return m_Description; }
        int32_t deviceId() const { return m_DeviceId; }
        int32_t deviceIndex() const { return m_DeviceIndex; }
        bool added() const { return m_DeviceIndex != kInvalidDeviceIndex; }
        bool updateBeforeRender() const { return (m_DeviceFlags & kUpdateBeforeRender) != 0; }
        bool native() const { return (m_DeviceFlags & kNative) != 0; }
        // A device mirrored from another process (remoting), with the participant it came from.
        bool remote() const { return (m_DeviceFlags & kRemote) != 0; }
        int32_t participantId() const { return m_ParticipantId; }
        void SetRemote(int32_t participantId)
        {
            m_DeviceFlags |= kRemote;
            m_ParticipantId = participantId;
        }
        bool hasStateCallbacks() const { return (m_DeviceFlags & kHasStateCallbacks) != 0; }
        bool hasControlsWithDefaultState() const { return (m_DeviceFlags & kHasControlsWithDefaultState) != 0; }
        // Asks the device once ('QENB') until its configuration changes; no answer is enabled.
        bool enabled();
        double lastUpdateTime() const;
        // The devices of the current input manager, in its order (none without one); the view
        // holds until a device is added or removed.
        static ReadOnlyArrayView<InputDevice*> all();
        double lastUpdateTimeInternal() const { return m_LastUpdateTimeInternal; }
        bool wasUpdatedThisFrame() const;
        ReadOnlyArrayView<InputControl*> allControls() const
        {
            return {m_ChildrenForEachControl.data(), int32_t(m_ChildrenForEachControl.size())};
        }
        // The device's own usages (after all control usages).
        void AddDeviceUsage(const InternedString& usage);
        void RemoveDeviceUsage(const InternedString& usage);
        void ClearDeviceUsages();

        // A device's value is its whole state, as bytes (std::vector<uint8_t> when boxed; none
        // while the device is not added).
        const std::type_info& valueType() const override;
        size_t valueSizeInBytes() const override { return m_StateBlock.alignedSizeInBytes(); }
        void ReadValueFromStateIntoBuffer(const void* statePtr, void* buffer, size_t bufferSize) const override;
        bool CompareValue(const void* firstStatePtr, const void* secondStatePtr) const override;
        std::any ReadValueFromStateAsObject(const void* statePtr) const override;
        std::any ReadValueFromBufferAsObject(const void* buffer, size_t bufferSize) const override;

        void NotifyConfigurationChanged();
        virtual void MakeCurrent() {}
        virtual void OnAdded() {}
        virtual void OnRemoved() {}
        // What the manager calls as it adds and removes the device.
        void NotifyAdded() { OnAdded(); }
        void NotifyRemoved() { OnRemoved(); }

        // The command handlers the manager installed, else -1 (failure).
        int64_t ExecuteCommand(InputDeviceCommand& command);
        bool RequestReset();
        // Asks the device ('QRIB'); no answer is no.
        bool CanRunInBackground();
        // The manager that added it; null before.
        InputManager* manager() const { return m_Manager; }

      protected:
        // The controls' lookup by the device's path rules; for finish-setup of device classes.
        template <class T> T* Find(std::string_view path) { return &GetChildControl<T>(path); }

      private:
        friend class InputDeviceBuilder;
        friend class InputManager;
        // The manager makes names unique among its devices; cached paths follow.
        void Rename(std::string name)
        {
            m_Name = InternedString(name);
            for (InputControl* control : allControls())
                control->m_Path.clear();
            m_Path.clear();
        }
        friend class InputControl;

        uint32_t m_DeviceFlags = 0;
        int32_t m_ParticipantId = 0;
        int32_t m_DeviceId = 0;
        // Set when added: the device's state callbacks, looked up once instead of per event.
        IInputStateCallbackReceiver* m_StateCallbacks = nullptr;
        std::vector<StateChangeMonitorListener> m_StateChangeMonitors;
        // One bit per registration above: its region changed in the write being made.
        Utilities::DynamicBitfield m_SignalledStateChangeMonitors;
        // Some registration above was emptied and waits to be taken out.
        bool m_HasRemovedStateChangeMonitors = false;
        // Device-relative bits that cover every registration above (empty when start >= end): a
        // write outside them signals nothing. A removal leaves them wider than needed until the
        // registrations are taken out.
        uint32_t m_MonitoredBitsStart = ~0u;
        uint32_t m_MonitoredBitsEnd = 0;
        int32_t m_DeviceIndex = kInvalidDeviceIndex;
        double m_LastUpdateTimeInternal = 0;
        uint32_t m_CurrentUpdateStepCount = 0;
        // The step of the last front/back exchange of this device.
        uint32_t m_LastSwapStepCount = 0;
        bool m_Swapped = false;
        InputManager* m_Manager = nullptr;
        // After the fields every event reads, which it would otherwise spread over more cache lines.
        InputDeviceDescription m_Description;
        std::vector<InternedString> m_AliasesForEachControl;
        std::vector<InternedString> m_UsagesForEachControl;
        std::vector<InputControl*> m_UsageToControl;
        std::vector<InputControl*> m_ChildrenForEachControl;
        // Every control below the device, owned here.
        std::vector<std::unique_ptr<InputControl>> m_OwnedControls;
        // The manager's before-update listener calling its OnDeviceUpdate while it is added; 0 for none.
        int32_t m_DeviceUpdateListener = 0;
    };

    enum class GamepadButton : int32_t
    {
        DpadUp = 0,
        DpadDown = 1,
        DpadLeft = 2,
        DpadRight = 3,
        North = 4,
        East = 5,
        South = 6,
        West = 7,
        LeftStick = 8,
        RightStick = 9,
        LeftShoulder = 10,
        RightShoulder = 11,
        Start = 12,
        Select = 13,
        LeftTrigger = 32,
        RightTrigger = 33,
    };

#pragma pack(push, 4)
    struct GamepadState
    {
        static constexpr Utilities::FourCC kFormat{'G', 'P', 'A', 'D'};
        uint32_t buttons = 0;
        Vector2 leftStick;
        Vector2 rightStick;
        float leftTrigger = 0;
        float rightTrigger = 0;

        GamepadState() = default;
        explicit GamepadState(std::initializer_list<GamepadButton> pressed);
        // The triggers set their floats (1 or 0); the other buttons their bit.
        GamepadState WithButton(GamepadButton button, bool value = true) const;
    };
#pragma pack(pop)
    static_assert(sizeof(GamepadState) == 28, "the gamepad record is 28 bytes");

    // Two rumble motors driven by one dual-motor command: the speeds last set, kept while
    // paused so that resuming sends them again. Each operation takes the device it sends to
    // (ArgumentNullException for none); the command's answer is not read.
    struct DualMotorRumble
    {
        float lowFrequencyMotorSpeed = 0;
        float highFrequencyMotorSpeed = 0;

        // Either motor turns.
        bool isRumbling() const;
        // Clamps both speeds to [0, 1], keeps them and sends them.
        void SetMotorSpeeds(InputDevice* device, float lowFrequency, float highFrequency);
        // Stops both motors and keeps the speeds; nothing while not rumbling.
        void PauseHaptics(InputDevice* device);
        // Sends the kept speeds again; nothing while not rumbling.
        void ResumeHaptics(InputDevice* device);
        // Sets both speeds to 0; nothing while not rumbling.
        void ResetHaptics(InputDevice* device);
    };

    class Gamepad : public InputDevice, public IDeviceHaptics
    {
      public:
        ButtonControl* buttonWest = nullptr;
        ButtonControl* buttonNorth = nullptr;
        ButtonControl* buttonSouth = nullptr;
        ButtonControl* buttonEast = nullptr;
        ButtonControl* leftStickButton = nullptr;
        ButtonControl* rightStickButton = nullptr;
        ButtonControl* startButton = nullptr;
        ButtonControl* selectButton = nullptr;
        DpadControl* dpad = nullptr;
        ButtonControl* leftShoulder = nullptr;
        ButtonControl* rightShoulder = nullptr;
        StickControl* leftStick = nullptr;
        StickControl* rightStick = nullptr;
        ButtonControl* leftTrigger = nullptr;
        ButtonControl* rightTrigger = nullptr;

        // The face buttons under their other names.
        ButtonControl* aButton() const { return buttonSouth; }
        ButtonControl* crossButton() const { return buttonSouth; }
        ButtonControl* bButton() const { return buttonEast; }
        ButtonControl* circleButton() const { return buttonEast; }
        ButtonControl* xButton() const { return buttonWest; }
        ButtonControl* squareButton() const { return buttonWest; }
        ButtonControl* yButton() const { return buttonNorth; }
        ButtonControl* triangleButton() const { return buttonNorth; }

        // InvalidEnumArgumentException for a value outside GamepadButton.
        ButtonControl& operator[](GamepadButton button) const;
        void SetMotorSpeeds(float lowFrequency, float highFrequency);
        void PauseHaptics() override;
        void ResumeHaptics() override;
        void ResetHaptics() override;
        float lowFrequencyMotorSpeed() const { return m_Rumble.lowFrequencyMotorSpeed; }
        float highFrequencyMotorSpeed() const { return m_Rumble.highFrequencyMotorSpeed; }

        static Gamepad* current() { return s_Current; }
        // Every gamepad added, in the order they came: the filled part of the list.
        static ReadOnlyArrayView<Gamepad*> all() { return {s_Gamepads.begin(), s_GamepadCount}; }
        void MakeCurrent() override { s_Current = this; }
        void OnAdded() override;
        void OnRemoved() override;

      protected:
        void FinishSetup() override;

      private:
        DualMotorRumble m_Rumble;
        static Gamepad* s_Current;
        static Utilities::SharedArray<Gamepad*> s_Gamepads;
        static int32_t s_GamepadCount;
    };

    // The DualShock-style gamepad: the gamepad's controls under that controller's names
    // ("PS4 Controller"), and its touchpad press. It keeps a current of its own beside the
    // gamepad's.
    class DualShockGamepad : public Gamepad
    {
      public:
        ButtonControl* extraButton = nullptr;
        ButtonControl* optionsButton = nullptr;
        ButtonControl* shareButton = nullptr;
        ButtonControl* L1 = nullptr;
        ButtonControl* R1 = nullptr;
        ButtonControl* L2 = nullptr;
        ButtonControl* R2 = nullptr;
        ButtonControl* L3 = nullptr;
        ButtonControl* R3 = nullptr;

        static DualShockGamepad* current() { return s_Current; }
        void MakeCurrent() override;
        void OnRemoved() override;

      protected:
        void FinishSetup() override;

      private:
        static DualShockGamepad* s_Current;
    };

    enum class Key : int32_t
    {
        None = 0,
#define KOLVI_KEY_ENUMERATOR(name, stem, value) name = value,
        KOLVI_KEYBOARD_KEYS(KOLVI_KEY_ENUMERATOR)
#undef KOLVI_KEY_ENUMERATOR
            IMESelected = 111,
    };

    // The keyboard's record: bit N of `keys` (byte N / 8, least significant bit first) is set
    // while the key of value N is down; bit 0 is never a key and bit 111 is the IME flag.
    struct KeyboardState
    {
        static constexpr Utilities::FourCC kFormat{'K', 'E', 'Y', 'S'};
        static constexpr int32_t kSizeInBytes = 14;
        uint8_t keys[kSizeInBytes] = {};

        KeyboardState() = default;
        // Sets the bit of each listed key (values outside the record's 112 bits are passed over).
        explicit KeyboardState(std::initializer_list<Key> pressed);
    };
    static_assert(sizeof(KeyboardState) == 14, "the keyboard record is 14 bytes");

    class Keyboard final : public InputDevice, public ITextInputReceiver
    {
      public:
        static constexpr Utilities::FourCC kFormat = KeyboardState::kFormat;
        static constexpr int32_t kKeyCount = 110;
        static constexpr int32_t kStateSizeInBytes = KeyboardState::kSizeInBytes;

        AnyKeyControl* anyKey = nullptr;
        ButtonControl* shiftKey = nullptr;
        ButtonControl* ctrlKey = nullptr;
        ButtonControl* altKey = nullptr;
        ButtonControl* imeSelected = nullptr;
        // By key value - 1; ArgumentOutOfRangeException outside 1..110.
        KeyControl& operator[](Key key) const;
        // One accessor per key (spaceKey, enterKey, aKey, digit1Key, numpad0Key, f1Key, oem5Key ...), and
        // the system keys under their other platforms' names.
#define KOLVI_KEY_ACCESSOR(name, stem, value)                                                                          \
    KeyControl& stem##Key() const                                                                                      \
    {                                                                                                                  \
        return (*this)[Key::name];                                                                                     \
    }
        KOLVI_KEYBOARD_KEYS(KOLVI_KEY_ACCESSOR)
#undef KOLVI_KEY_ACCESSOR
        KeyControl& leftWindowsKey() const
        {
            return leftMetaKey();
        }
        KeyControl& rightWindowsKey() const
        {
            return rightMetaKey();
        }
        KeyControl& leftAppleKey() const
        {
            return leftMetaKey();
        }
        KeyControl& rightAppleKey() const
        {
            return rightMetaKey();
        }
        KeyControl& leftCommandKey() const
        {
            return leftMetaKey();
        }
        KeyControl& rightCommandKey() const
        {
            return rightMetaKey();
        }
        ReadOnlyArrayView<KeyControl*> allKeys() const
        {
            return {m_Keys.data(), int32_t(m_Keys.size())};
        }
        // The control name of a key value ("a", "leftShift"); empty outside 1..110.
        static std::string_view KeyName(int32_t key);
        // The key value of a control name ignoring case; 0 when there is none.
        static int32_t KeyFromName(std::string_view name);
        // The eight shift, alt, control and system keys (51..58); not the context menu key.
        static bool IsModifierKey(Key key)
        {
            return int32_t(key) >= 51 && int32_t(key) <= 58;
        }
        // Punctuation, letters, digits and the numpad's characters (4..50, 78..93).
        static bool IsPrintableKey(Key key)
        {
            const int32_t value = int32_t(key);
            return value >= 4 && !(value >= 51 && value <= 77) && !(value >= 94 && value <= 111);
        }
        // 'IMEM' with 0xFF or 0x00 and 'IMEP' with the cursor position; the answers are not read.
        void SetIMEEnabled(bool enabled);
        void SetIMECursorPosition(Vector2 position);

        // The layout name the runtime reports ('KBLT', asked again after a configuration
        // change); nothing when it does not answer.
        const std::optional<std::string>& keyboardLayout();
        // The first key whose display name (the layout's label, from 'KYCF') is `displayName`
        // ignoring case; null when none is.
        KeyControl* FindKeyOnCurrentKeyboardLayout(std::string_view displayName);

        // Listeners by the id their add returned; removing an unknown id does nothing.
        using TextListener = std::function<void(char16_t)>;
        using IMEListener = std::function<void(const LowLevel::IMECompositionString&)>;
        int32_t AddTextInputListener(TextListener listener);
        void RemoveTextInputListener(int32_t id);
        int32_t AddIMECompositionListener(IMEListener listener);
        void RemoveIMECompositionListener(int32_t id);
        void OnTextInput(char16_t character) override;
        void OnIMECompositionChanged(const LowLevel::IMECompositionString& composition) override;

        static Keyboard* current()
        {
            return s_Current;
        }
        void MakeCurrent() override
        {
            s_Current = this;
        }
        void OnRemoved() override;

      protected:
        void FinishSetup() override;

      private:
        void RefreshConfiguration() override;
        std::vector<KeyControl*> m_Keys;
        std::vector<std::pair<int32_t, TextListener>> m_TextInputListeners;
        std::vector<std::pair<int32_t, IMEListener>> m_ImeCompositionListeners;
        int32_t m_NextListenerId = 1;
        std::optional<std::string> m_KeyboardLayout;
        static Keyboard* s_Current;
    };

#pragma pack(push, 4)
    struct PointerState
    {
        static constexpr Utilities::FourCC kFormat{'P', 'T', 'R', ' '};
        uint32_t pointerId = 0;
        Vector2 position;
        Vector2 delta;
        float pressure = 0.0f;
        Vector2 radius;
        uint32_t buttons = 0;
    };
#pragma pack(pop)
    static_assert(sizeof(PointerState) == 36, "the pointer record is 36 bytes");

#pragma pack(push, 4)
    struct MouseState
    {
        static constexpr Utilities::FourCC kFormat{'M', 'O', 'U', 'S'};
        Vector2 position;
        Vector2 delta;
        Vector2 scroll;
        uint16_t buttons = 0;
        uint16_t displayIndex = 0;
        int32_t clickCount = 0;
    };
#pragma pack(pop)
    static_assert(sizeof(MouseState) == 32, "the mouse record is 32 bytes");

    enum class MouseButton : int32_t
    {
        Left = 0,
        Right = 1,
        Middle = 2,
        Forward = 3,
        Back = 4,
    };

    // Pointer events are written as they come; deltas and scroll accumulate within an update
    // and are reset at the next (the state callbacks).
    class Pointer : public InputDevice, public IInputStateCallbackReceiver
    {
      public:
        Vector2Control* position = nullptr;
        Vector2Control* delta = nullptr;
        Vector2Control* radius = nullptr;
        AxisControl* pressure = nullptr;
        ButtonControl* press = nullptr;

        static Pointer* current() { return s_Current; }
        void MakeCurrent() override { s_Current = this; }
        void OnRemoved() override;
        void OnNextUpdate() override;
        void OnStateEvent(LowLevel::InputEventPtr eventPtr) override;
        bool GetStateOffsetForEvent(InputControl&, LowLevel::InputEventPtr, uint32_t&) override { return false; }

      protected:
        void FinishSetup() override;
        // The controls whose values add up over the events of one update.
        virtual void AccumulatedControls(std::vector<Vector2Control*>& controls) { controls.push_back(delta); }

      private:
        static Pointer* s_Current;
    };

    class Mouse final : public Pointer
    {
      public:
        Vector2Control* scroll = nullptr;
        ButtonControl* leftButton = nullptr;
        ButtonControl* middleButton = nullptr;
        ButtonControl* rightButton = nullptr;
        ButtonControl* backButton = nullptr;
        ButtonControl* forwardButton = nullptr;
        IntegerControl* clickCount = nullptr;

        static Mouse* current() { return s_Current; }
        // 'WPMS' with the position; the answer is not read.
        void WarpCursorPosition(Vector2 position);
        void MakeCurrent() override
        {
            Pointer::MakeCurrent();
            s_Current = this;
        }
        void OnRemoved() override;

      protected:
        void FinishSetup() override;
        void AccumulatedControls(std::vector<Vector2Control*>& controls) override
        {
            Pointer::AccumulatedControls(controls);
            controls.push_back(scroll);
        }

      private:
        static Mouse* s_Current;
    };

#pragma pack(push, 1)
    struct PenState
    {
        static constexpr Utilities::FourCC kFormat{'P', 'E', 'N', ' '};
        Vector2 position;
        Vector2 delta;
        Vector2 tilt;
        float pressure = 0.0f;
        float twist = 0.0f;
        uint16_t buttons = 0;
        uint16_t displayIndex = 0;
    };
#pragma pack(pop)
    static_assert(sizeof(PenState) == 36, "the pen record is 36 bytes");

    // The pen's bits in PenState::buttons.
    enum class PenButton : int32_t
    {
        Tip = 0,
        Eraser = 1,
        BarrelFirst = 2,
        BarrelSecond = 3,
        InRange = 4,
        BarrelThird = 5,
        BarrelFourth = 6,
    };

    class Pen final : public Pointer
    {
      public:
        ButtonControl* tip = nullptr;
        ButtonControl* eraser = nullptr;
        ButtonControl* firstBarrelButton = nullptr;
        ButtonControl* secondBarrelButton = nullptr;
        ButtonControl* thirdBarrelButton = nullptr;
        ButtonControl* fourthBarrelButton = nullptr;
        ButtonControl* inRange = nullptr;
        Vector2Control* tilt = nullptr;
        AxisControl* twist = nullptr;

        static Pen* current() { return s_Current; }
        // ArgumentException naming the value for a number that is no PenButton.
        ButtonControl& operator[](PenButton button) const;
        void MakeCurrent() override
        {
            Pointer::MakeCurrent();
            s_Current = this;
        }
        void OnRemoved() override;

      protected:
        void FinishSetup() override;

      private:
        static Pen* s_Current;
    };

    // The touchscreen's record: the primary touch, which the pointer controls read, then one
    // record per touch slot.
#pragma pack(push, 4)
    struct TouchscreenState
    {
        static constexpr Utilities::FourCC kFormat{'T', 'S', 'C', 'R'};
        static constexpr int32_t kMaxTouches = 10;
        TouchState primaryTouchData;
        TouchState touchData[kMaxTouches];
    };
#pragma pack(pop)
    static_assert(sizeof(TouchscreenState) == 616, "the touchscreen record is 616 bytes");

    class Touchscreen final : public Pointer
    {
      public:
        static constexpr Utilities::FourCC kFormat = TouchscreenState::kFormat;
        static constexpr int32_t kMaxTouches = TouchscreenState::kMaxTouches;
        TouchControl* primaryTouch = nullptr;
        ReadOnlyArrayView<TouchControl*> touches() const { return {m_Touches.data(), int32_t(m_Touches.size())}; }

        // From the input settings.
        static float s_TapTime;
        static float s_TapDelayTime;
        static float s_TapRadiusSquared;

        static Touchscreen* current() { return s_Current; }
        void MakeCurrent() override
        {
            Pointer::MakeCurrent();
            s_Current = this;
        }
        void OnRemoved() override;
        void OnNextUpdate() override;
        void OnStateEvent(LowLevel::InputEventPtr eventPtr) override;
        bool GetStateOffsetForEvent(InputControl& control, LowLevel::InputEventPtr eventPtr, uint32_t& offset) override;

      protected:
        void FinishSetup() override;

      private:
        void WriteTouch(TouchControl& control, const TouchState& touch, LowLevel::InputEventPtr eventPtr);
        void TriggerTap(TouchControl& control, TouchState touch, LowLevel::InputEventPtr eventPtr);
        const TouchState& Slot(int32_t index) const;
        bool AnyOtherTouchInProgress(int32_t exceptSlot) const;
        std::vector<TouchControl*> m_Touches;
        static Touchscreen* s_Current;
    };

    // Motion sensors: one noisy value control each, read through the screen-orientation
    // processors. The sampling frequency is the runtime's ('SMPL', 'SSPL').
    class Sensor : public InputDevice
    {
      public:
        // NotSupportedException when the runtime does not answer.
        float samplingFrequency();
        void SetSamplingFrequency(float hertz);
    };

    // The records of the motion sensors: one value each, which their layouts are derived from.
#pragma pack(push, 4)
#define KOLVI_MOTION_SENSOR(Name, State, f0, f1, f2, f3, Value, control, layoutName, processors, controlName)          \
    struct State                                                                                                       \
    {                                                                                                                  \
        static constexpr Utilities::FourCC kFormat{f0, f1, f2, f3};                                                    \
        Value control;                                                                                                 \
    };
#include "input/Devices/Sensors.inc"
#pragma pack(pop)
    static_assert(sizeof(AccelerometerState) == 12 && sizeof(AttitudeState) == 16, "the sensor records' sizes");

    template <class TControl, class TSelf> class SensorOf : public Sensor
    {
      public:
        static TSelf* current() { return s_Current; }
        void MakeCurrent() override { s_Current = static_cast<TSelf*>(this); }
        void OnRemoved() override
        {
            if (s_Current == this)
                s_Current = nullptr;
        }

      protected:
        TControl* FindValue(std::string_view name) { return Find<TControl>(name); }

      private:
        static inline TSelf* s_Current = nullptr;
    };

    // The sensors of Sensors.inc: the motion sensors keep their record's format, the environment
    // sensors, laid out from the start of their state, a format of their own.
#define KOLVI_SENSOR_CLASS(Name, Value, control, format)                                                               \
    class Name final : public SensorOf<Value##Control, Name>                                                           \
    {                                                                                                                  \
      public:                                                                                                          \
        static constexpr Utilities::FourCC kFormat = format;                                                           \
        Value##Control* control = nullptr;                                                                             \
                                                                                                                       \
      protected:                                                                                                       \
        void FinishSetup() override { control = FindValue(#control); }                                                 \
    };
#define KOLVI_MOTION_SENSOR(Name, State, f0, f1, f2, f3, Value, control, layoutName, processors, controlName)          \
    KOLVI_SENSOR_CLASS(Name, Value, control, State::kFormat)
#define KOLVI_ENVIRONMENT_SENSOR(Name, f0, f1, f2, f3, Value, valueClass, control, layoutName, controlName)            \
    KOLVI_SENSOR_CLASS(Name, Value, control, (Utilities::FourCC{f0, f1, f2, f3}))
#include "input/Devices/Sensors.inc"
#undef KOLVI_SENSOR_CLASS

    // The generic device for sticks that are not gamepads ("JOY ", 12 bytes): the trigger is bit 4
    // of the buttons, the stick two floats after them. Generated layouts may add a twist and a hat.
#pragma pack(push, 4)
    struct JoystickState
    {
        static constexpr Utilities::FourCC kFormat{'J', 'O', 'Y', ' '};
        uint32_t buttons = 0;
        Vector2 stick;
    };
#pragma pack(pop)
    static_assert(sizeof(JoystickState) == 12, "a joystick record is 12 bytes");

    class Joystick : public InputDevice
    {
      public:
        ButtonControl* trigger = nullptr;
        StickControl* stick = nullptr;
        // Null when the layout has none.
        AxisControl* twist = nullptr;
        DpadControl* hatswitch = nullptr;

        static Joystick* current() { return s_Current; }
        // Every joystick added, in the order they came: the filled part of the list.
        static ReadOnlyArrayView<Joystick*> all() { return {s_All.begin(), s_AllCount}; }
        void MakeCurrent() override { s_Current = this; }
        // The list grows ten places at a time.
        void OnAdded() override { Utilities::ArrayHelpers::AppendCounted(s_All, s_AllCount, this, 10); }
        void OnRemoved() override;

      protected:
        void FinishSetup() override;

      private:
        static Joystick* s_Current;
        static Utilities::SharedArray<Joystick*> s_All;
        static int32_t s_AllCount;
    };
} // namespace KolviEngine::InputSystem
