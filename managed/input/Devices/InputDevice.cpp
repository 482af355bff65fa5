#include "input/Devices/InputDevice.h"

#include "input/Controls/InputControlExtensions.h"
#include "input/Devices/InputManager.h"
#include "input/Events/InputRuntimeClock.h"
#include "input/State/InputState.h"
#include "input/State/InputStateBuffers.h"
#include "input/Utilities/StringHelpers.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>

namespace KolviEngine::InputSystem
{
    using LowLevel::InputEventPtr;

    // ---- Device base ----

    InputDevice::InputDevice() = default;
    InputDevice::~InputDevice() = default;

    bool InputDevice::enabled()
    {
        if ((m_DeviceFlags & kDisabledStateValid) == 0)
        {
            QueryEnabledStateCommand command;
            const int64_t result = ExecuteCommand(command.baseCommand);
            const bool isEnabled = result < 0 || command.isEnabled != 0;
            m_DeviceFlags = isEnabled ? (m_DeviceFlags & ~kDisabled) : (m_DeviceFlags | kDisabled);
            m_DeviceFlags |= kDisabledStateValid;
        }
        return (m_DeviceFlags & kDisabled) == 0;
    }

    ReadOnlyArrayView<InputDevice*> InputDevice::all()
    {
        const InputManager* manager = InputManager::current();
        if (manager == nullptr)
            return {};
        const std::vector<InputDevice*>& devices = manager->devices();
        return {devices.data(), int32_t(devices.size())};
    }

    double InputDevice::lastUpdateTime() const
    {
        return m_LastUpdateTimeInternal - InputRuntimeClock::currentTimeOffsetToRealtimeSinceStartup();
    }

    bool InputDevice::wasUpdatedThisFrame() const
    {
        return m_CurrentUpdateStepCount == LowLevel::InputUpdate::s_UpdateStepCount;
    }

    void InputDevice::AddDeviceUsage(const InternedString& usage)
    {
        InputControl& self = *this;
        const int32_t controlUsageCount = int32_t(m_UsageToControl.size());
        if (self.m_UsageCount == 0)
            self.m_UsageStartIndex = controlUsageCount;
        const size_t slot = size_t(self.m_UsageStartIndex + self.m_UsageCount);
        // Ten places at a time: usages come and go as players and hands change, and the
        // cleared slots are used again.
        if (slot >= m_UsagesForEachControl.size())
            m_UsagesForEachControl.resize(slot + 10);
        m_UsagesForEachControl[slot] = usage;
        ++self.m_UsageCount;
    }

    void InputDevice::RemoveDeviceUsage(const InternedString& usage)
    {
        InputControl& self = *this;
        for (int32_t i = 0; i < self.m_UsageCount; ++i)
        {
            const size_t index = size_t(self.m_UsageStartIndex + i);
            if (m_UsagesForEachControl[index] != usage)
                continue;
            const size_t end = size_t(self.m_UsageStartIndex + self.m_UsageCount);
            std::move(m_UsagesForEachControl.begin() + long(index) + 1, m_UsagesForEachControl.begin() + long(end),
                      m_UsagesForEachControl.begin() + long(index));
            m_UsagesForEachControl[end - 1] = InternedString();
            if (--self.m_UsageCount == 0)
                self.m_UsageStartIndex = 0;
            return;
        }
    }

    void InputDevice::ClearDeviceUsages()
    {
        InputControl& self = *this;
        for (int32_t i = 0; i < self.m_UsageCount; ++i)
            m_UsagesForEachControl[size_t(self.m_UsageStartIndex + i)] = InternedString();
        self.m_UsageCount = 0;
    }

    void InputDevice::ReadValueFromStateIntoBuffer(const void* statePtr, void* buffer, size_t bufferSize) const
    {
        if (statePtr == nullptr || buffer == nullptr)
            throw ArgumentNullException(statePtr == nullptr ? "statePtr" : "buffer");
        CheckBufferSize(bufferSize);
        std::memcpy(buffer, static_cast<const uint8_t*>(statePtr) + m_StateBlock.byteOffset,
                    m_StateBlock.alignedSizeInBytes());
    }

    const std::type_info& InputDevice::valueType() const
    {
        return typeid(std::vector<uint8_t>);
    }

    std::any InputDevice::ReadValueFromStateAsObject(const void* statePtr) const
    {
        // A removed device's block offset no longer points into any state laid out for it.
        if (!added())
            return {};
        if (statePtr == nullptr)
            throw ArgumentNullException("statePtr");
        const auto* begin = static_cast<const uint8_t*>(statePtr) + m_StateBlock.byteOffset;
        return std::any(std::vector<uint8_t>(begin, begin + m_StateBlock.alignedSizeInBytes()));
    }

    std::any InputDevice::ReadValueFromBufferAsObject(const void* buffer, size_t bufferSize) const
    {
        if (buffer == nullptr)
            throw ArgumentNullException("buffer");
        CheckBufferSize(bufferSize);
        const auto* begin = static_cast<const uint8_t*>(buffer);
        return std::any(std::vector<uint8_t>(begin, begin + m_StateBlock.alignedSizeInBytes()));
    }

    bool InputDevice::CompareValue(const void* firstStatePtr, const void* secondStatePtr) const
    {
        if (firstStatePtr == nullptr || secondStatePtr == nullptr)
            throw ArgumentNullException(firstStatePtr == nullptr ? "firstStatePtr" : "secondStatePtr");
        return std::memcmp(static_cast<const uint8_t*>(firstStatePtr) + m_StateBlock.byteOffset,
                           static_cast<const uint8_t*>(secondStatePtr) + m_StateBlock.byteOffset,
                           m_StateBlock.alignedSizeInBytes()) != 0;
    }

    void InputDevice::NotifyConfigurationChanged()
    {
        ClearConfigurationUpToDate();
        for (InputControl* control : m_ChildrenForEachControl)
            if (control != nullptr)
                control->ClearConfigurationUpToDate();
        m_DeviceFlags &= ~kDisabledStateValid;
    }

    int64_t InputDevice::ExecuteCommand(InputDeviceCommand& command)
    {
        if (m_Manager == nullptr)
            return InputDeviceCommand::kGenericFailure;
        // The manager's command listeners are asked first; the first to answer decides.
        return manager()->ExecuteCommand(this, command);
    }

    bool InputDevice::RequestReset()
    {
        RequestResetCommand command;
        return ExecuteCommand(command.baseCommand) >= 0;
    }

    bool InputDevice::CanRunInBackground()
    {
        QueryCanRunInBackground command;
        return ExecuteCommand(command.baseCommand) >= 0 && command.canRunInBackground != 0;
    }

    // ---- Gamepad ----

    Gamepad* Gamepad::s_Current = nullptr;
    Utilities::SharedArray<Gamepad*> Gamepad::s_Gamepads;
    int32_t Gamepad::s_GamepadCount = 0;

    GamepadState::GamepadState(std::initializer_list<GamepadButton> pressed)
    {
        for (GamepadButton button : pressed)
            *this = WithButton(button);
    }

    GamepadState GamepadState::WithButton(GamepadButton button, bool value) const
    {
        GamepadState state = *this;
        // The triggers have no bit: their value is the analog float.
        if (button == GamepadButton::LeftTrigger)
            state.leftTrigger = value ? 1.0f : 0.0f;
        else if (button == GamepadButton::RightTrigger)
            state.rightTrigger = value ? 1.0f : 0.0f;
        else
        {
            const uint32_t bit = 1u << (uint32_t(button) % 32u);
            state.buttons = value ? (state.buttons | bit) : (state.buttons & ~bit);
        }
        return state;
    }

    void Gamepad::FinishSetup()
    {
        buttonWest = Find<ButtonControl>("buttonWest");
        buttonNorth = Find<ButtonControl>("buttonNorth");
        buttonSouth = Find<ButtonControl>("buttonSouth");
        buttonEast = Find<ButtonControl>("buttonEast");
        startButton = Find<ButtonControl>("start");
        selectButton = Find<ButtonControl>("select");
        leftStickButton = Find<ButtonControl>("leftStickPress");
        rightStickButton = Find<ButtonControl>("rightStickPress");
        dpad = Find<DpadControl>("dpad");
        leftShoulder = Find<ButtonControl>("leftShoulder");
        rightShoulder = Find<ButtonControl>("rightShoulder");
        leftStick = Find<StickControl>("leftStick");
        rightStick = Find<StickControl>("rightStick");
        leftTrigger = Find<ButtonControl>("leftTrigger");
        rightTrigger = Find<ButtonControl>("rightTrigger");
    }

    ButtonControl& Gamepad::operator[](GamepadButton button) const
    {
        switch (button)
        {
        case GamepadButton::DpadUp:
            return *dpad->up;
        case GamepadButton::DpadDown:
            return *dpad->down;
        case GamepadButton::DpadLeft:
            return *dpad->left;
        case GamepadButton::DpadRight:
            return *dpad->right;
        case GamepadButton::North:
            return *buttonNorth;
        case GamepadButton::East:
            return *buttonEast;
        case GamepadButton::South:
            return *buttonSouth;
        case GamepadButton::West:
            return *buttonWest;
        case GamepadButton::LeftStick:
            return *leftStickButton;
        case GamepadButton::RightStick:
            return *rightStickButton;
        case GamepadButton::LeftShoulder:
            return *leftShoulder;
        case GamepadButton::RightShoulder:
            return *rightShoulder;
        case GamepadButton::Start:
            return *startButton;
        case GamepadButton::Select:
            return *selectButton;
        case GamepadButton::LeftTrigger:
            return *leftTrigger;
        case GamepadButton::RightTrigger:
            return *rightTrigger;
        }
        throw InvalidEnumArgumentException("button: " + std::to_string(int32_t(button)) +
                                           " is not a value of GamepadButton");
    }

    namespace
    {
        InputDevice& RumbleTarget(InputDevice* device)
        {
            if (device == nullptr)
                throw ArgumentNullException("device");
            return *device;
        }

        void SendMotorSpeeds(InputDevice& device, float low, float high)
        {
            DualMotorRumbleCommand command = DualMotorRumbleCommand::Create(low, high);
            device.ExecuteCommand(command.baseCommand);
        }
    } // namespace

    bool DualMotorRumble::isRumbling() const
    {
        return std::fabs(lowFrequencyMotorSpeed) > 1e-6f || std::fabs(highFrequencyMotorSpeed) > 1e-6f;
    }

    void DualMotorRumble::SetMotorSpeeds(InputDevice* device, float lowFrequency, float highFrequency)
    {
        InputDevice& target = RumbleTarget(device);
        lowFrequencyMotorSpeed = std::clamp(lowFrequency, 0.0f, 1.0f);
        highFrequencyMotorSpeed = std::clamp(highFrequency, 0.0f, 1.0f);
        SendMotorSpeeds(target, lowFrequencyMotorSpeed, highFrequencyMotorSpeed);
    }

    void DualMotorRumble::PauseHaptics(InputDevice* device)
    {
        InputDevice& target = RumbleTarget(device);
        if (isRumbling())
            SendMotorSpeeds(target, 0.0f, 0.0f);
    }

    void DualMotorRumble::ResumeHaptics(InputDevice* device)
    {
        RumbleTarget(device);
        if (isRumbling())
            SetMotorSpeeds(device, lowFrequencyMotorSpeed, highFrequencyMotorSpeed);
    }

    void DualMotorRumble::ResetHaptics(InputDevice* device)
    {
        RumbleTarget(device);
        if (isRumbling())
            SetMotorSpeeds(device, 0.0f, 0.0f);
    }

    void Gamepad::SetMotorSpeeds(float lowFrequency, float highFrequency)
    {
        m_Rumble.SetMotorSpeeds(this, lowFrequency, highFrequency);
    }

    void Gamepad::PauseHaptics()
    {
        m_Rumble.PauseHaptics(this);
    }

    void Gamepad::ResumeHaptics()
    {
        m_Rumble.ResumeHaptics(this);
    }

    void Gamepad::ResetHaptics()
    {
        m_Rumble.ResetHaptics(this);
    }

    void Gamepad::OnAdded()
    {
        // The list grows ten places at a time.
        Utilities::ArrayHelpers::AppendCounted(s_Gamepads, s_GamepadCount, this, 10);
    }

    void Gamepad::OnRemoved()
    {
        if (s_Current == this)
            s_Current = nullptr;
        const int32_t index = Utilities::ArrayHelpers::IndexOfSameInPrefix(s_Gamepads, this, s_GamepadCount);
        if (index != -1)
            Utilities::ArrayHelpers::RemoveAtCounted(s_Gamepads, s_GamepadCount, index);
    }

    DualShockGamepad* DualShockGamepad::s_Current = nullptr;

    void DualShockGamepad::MakeCurrent()
    {
        Gamepad::MakeCurrent();
        s_Current = this;
    }

    void DualShockGamepad::OnRemoved()
    {
        Gamepad::OnRemoved();
        if (s_Current == this)
            s_Current = nullptr;
    }

    void DualShockGamepad::FinishSetup()
    {
        Gamepad::FinishSetup();
        extraButton = Find<ButtonControl>("touchpadButton");
        optionsButton = startButton;
        shareButton = selectButton;
        L1 = leftShoulder;
        R1 = rightShoulder;
        L2 = leftTrigger;
        R2 = rightTrigger;
        L3 = leftStickButton;
        R3 = rightStickButton;
    }

    // ---- Keyboard ----

    KeyboardState::KeyboardState(std::initializer_list<Key> pressed)
    {
        for (Key key : pressed)
        {
            const auto bit = uint32_t(key);
            if (bit < uint32_t(kSizeInBytes) * 8u)
                keys[bit / 8u] |= uint8_t(1u << (bit % 8u));
        }
    }

    Keyboard* Keyboard::s_Current = nullptr;

    namespace
    {
        const std::array<std::string, Keyboard::kKeyCount>& KeyNames()
        {
            static const std::array<std::string, Keyboard::kKeyCount> names = []
            {
                std::array<std::string, Keyboard::kKeyCount> n;
                const char* first[] = {"space",       "enter",        "tab",    "backquote", "quote",
                                       "semicolon",   "comma",        "period", "slash",     "backslash",
                                       "leftBracket", "rightBracket", "minus",  "equals"};
                size_t i = 0;
                for (const char* name : first)
                    n[i++] = name;
                for (char c = 'a'; c <= 'z'; ++c)
                    n[i++] = std::string(1, c);
                for (char c = '1'; c <= '9'; ++c)
                    n[i++] = std::string(1, c);
                n[i++] = "0";
                const char* rest[] = {
                    "leftShift",   "rightShift",   "leftAlt",     "rightAlt",     "leftCtrl",       "rightCtrl",
                    "leftMeta",    "rightMeta",    "contextMenu", "escape",       "leftArrow",      "rightArrow",
                    "upArrow",     "downArrow",    "backspace",   "pageDown",     "pageUp",         "home",
                    "end",         "insert",       "delete",      "capsLock",     "numLock",        "printScreen",
                    "scrollLock",  "pause",        "numpadEnter", "numpadDivide", "numpadMultiply", "numpadPlus",
                    "numpadMinus", "numpadPeriod", "numpadEquals"};
                for (const char* name : rest)
                    n[i++] = name;
                for (int k = 0; k <= 9; ++k)
                    n[i++] = "numpad" + std::to_string(k);
                for (int k = 1; k <= 12; ++k)
                    n[i++] = "f" + std::to_string(k);
                for (int k = 1; k <= 5; ++k)
                    n[i++] = "OEM" + std::to_string(k);
                return n;
            }();
            return names;
        }
    } // namespace

    std::string_view Keyboard::KeyName(int32_t key)
    {
        if (key < 1 || key > kKeyCount)
            return {};
        return KeyNames()[size_t(key - 1)];
    }

    int32_t Keyboard::KeyFromName(std::string_view name)
    {
        const std::string lower = InternedString::ToLowerInvariant(name);
        for (int32_t i = 0; i < kKeyCount; ++i)
            if (InternedString::ToLowerInvariant(KeyNames()[size_t(i)]) == lower)
                return i + 1;
        return 0;
    }

    void Keyboard::FinishSetup()
    {
        m_Keys.assign(size_t(kKeyCount), nullptr);
        for (int32_t i = 0; i < kKeyCount; ++i)
        {
            m_Keys[size_t(i)] = Find<KeyControl>(KeyNames()[size_t(i)]);
            m_Keys[size_t(i)]->keyCode = i + 1;
        }
        anyKey = Find<AnyKeyControl>("anyKey");
        shiftKey = Find<ButtonControl>("shift");
        ctrlKey = Find<ButtonControl>("ctrl");
        altKey = Find<ButtonControl>("alt");
        imeSelected = Find<ButtonControl>("IMESelected");
    }

    KeyControl& Keyboard::operator[](Key key) const
    {
        const int32_t value = int32_t(key);
        if (value < 1 || value > int32_t(m_Keys.size()))
            throw ArgumentOutOfRangeException("key: " + std::to_string(value));
        return *m_Keys[size_t(value - 1)];
    }

    void Keyboard::OnTextInput(char16_t character)
    {
        // A copy: a listener may remove itself.
        const std::vector<std::pair<int32_t, TextListener>> listeners = m_TextInputListeners;
        for (const auto& entry : listeners)
            entry.second(character);
    }

    void Keyboard::OnIMECompositionChanged(const LowLevel::IMECompositionString& composition)
    {
        const std::vector<std::pair<int32_t, IMEListener>> listeners = m_ImeCompositionListeners;
        for (const auto& entry : listeners)
            entry.second(composition);
    }

    int32_t Keyboard::AddTextInputListener(TextListener listener)
    {
        if (!listener)
            throw ArgumentNullException("listener");
        m_TextInputListeners.emplace_back(m_NextListenerId, std::move(listener));
        return m_NextListenerId++;
    }

    void Keyboard::RemoveTextInputListener(int32_t id)
    {
        std::erase_if(m_TextInputListeners, [id](const auto& entry) { return entry.first == id; });
    }

    int32_t Keyboard::AddIMECompositionListener(IMEListener listener)
    {
        if (!listener)
            throw ArgumentNullException("listener");
        m_ImeCompositionListeners.emplace_back(m_NextListenerId, std::move(listener));
        return m_NextListenerId++;
    }

    void Keyboard::RemoveIMECompositionListener(int32_t id)
    {
        std::erase_if(m_ImeCompositionListeners, [id](const auto& entry) { return entry.first == id; });
    }

    const std::optional<std::string>& Keyboard::keyboardLayout()
    {
        RefreshConfigurationIfNeeded();
        return m_KeyboardLayout;
    }

    void Keyboard::RefreshConfiguration()
    {
        m_KeyboardLayout.reset();
        QueryKeyboardLayoutCommand command;
        if (ExecuteCommand(command.baseCommand) < 0)
            return;
        if (std::optional<std::u16string> name = command.ReadLayoutName())
            m_KeyboardLayout = Utilities::StringHelpers::Utf8FromUtf16(*name);
    }

    KeyControl* Keyboard::FindKeyOnCurrentKeyboardLayout(std::string_view displayName)
    {
        const std::string wanted = InternedString::ToLowerInvariant(displayName);
        for (KeyControl* key : m_Keys)
            if (key != nullptr && InternedString::ToLowerInvariant(key->displayName()) == wanted)
                return key;
        return nullptr;
    }

    void Keyboard::SetIMEEnabled(bool enabled)
    {
        EnableIMECompositionCommand command = EnableIMECompositionCommand::Create(enabled);
        ExecuteCommand(command.baseCommand);
    }

    void Keyboard::SetIMECursorPosition(Vector2 position)
    {
        SetIMECursorPositionCommand command = SetIMECursorPositionCommand::Create(position);
        ExecuteCommand(command.baseCommand);
    }

    void Mouse::WarpCursorPosition(Vector2 position)
    {
        WarpMousePositionCommand command = WarpMousePositionCommand::Create(position);
        ExecuteCommand(command.baseCommand);
    }

    void Keyboard::OnRemoved()
    {
        if (s_Current == this)
            s_Current = nullptr;
    }

    // ---- Pointer and mouse ----

    Pointer* Pointer::s_Current = nullptr;
    Mouse* Mouse::s_Current = nullptr;

    void Pointer::FinishSetup()
    {
        position = Find<Vector2Control>("position");
        delta = Find<Vector2Control>("delta");
        radius = Find<Vector2Control>("radius");
        pressure = Find<AxisControl>("pressure");
        press = Find<ButtonControl>("press");
    }

    void Pointer::OnRemoved()
    {
        if (s_Current == this)
            s_Current = nullptr;
    }

    void Pointer::OnStateEvent(InputEventPtr eventPtr)
    {
        std::vector<Vector2Control*> accumulated;
        AccumulatedControls(accumulated);
        for (Vector2Control* control : accumulated)
            for (AxisControl* axis : {control->x, control->y})
                InputControlExtensions::AccumulateValueInEvent(*axis, axis->currentStatePtr(), eventPtr);
        if (manager() != nullptr)
            manager()->ApplyStateEvent(*this, eventPtr);
    }

    void Pointer::OnNextUpdate()
    {
        std::vector<Vector2Control*> accumulated;
        AccumulatedControls(accumulated);
        // Written even when already zero: each update begins with the pointer's own state write,
        // so its buffers turn over and state-change listeners hear it, as for any other write.
        const Vector2 zero;
        for (Vector2Control* control : accumulated)
            LowLevel::InputState::ChangeDeviceState(control, zero);
    }

    void Mouse::FinishSetup()
    {
        scroll = Find<Vector2Control>("scroll");
        leftButton = Find<ButtonControl>("leftButton");
        middleButton = Find<ButtonControl>("middleButton");
        rightButton = Find<ButtonControl>("rightButton");
        backButton = Find<ButtonControl>("backButton");
        forwardButton = Find<ButtonControl>("forwardButton");
        clickCount = Find<IntegerControl>("clickCount");
        Pointer::FinishSetup();
    }

    void Mouse::OnRemoved()
    {
        Pointer::OnRemoved();
        if (s_Current == this)
            s_Current = nullptr;
    }

    // ---- Pen ----

    Pen* Pen::s_Current = nullptr;

    void Pen::FinishSetup()
    {
        tip = Find<ButtonControl>("tip");
        eraser = Find<ButtonControl>("eraser");
        firstBarrelButton = Find<ButtonControl>("barrel1");
        secondBarrelButton = Find<ButtonControl>("barrel2");
        thirdBarrelButton = Find<ButtonControl>("barrel3");
        fourthBarrelButton = Find<ButtonControl>("barrel4");
        inRange = Find<ButtonControl>("inRange");
        tilt = Find<Vector2Control>("tilt");
        twist = Find<AxisControl>("twist");
        Pointer::FinishSetup();
    }

    ButtonControl& Pen::operator[](PenButton button) const
    {
        switch (button)
        {
        case PenButton::Tip:
            return *tip;
        case PenButton::Eraser:
            return *eraser;
        case PenButton::BarrelFirst:
            return *firstBarrelButton;
        case PenButton::BarrelSecond:
            return *secondBarrelButton;
        case PenButton::InRange:
            return *inRange;
        case PenButton::BarrelThird:
            return *thirdBarrelButton;
        case PenButton::BarrelFourth:
            return *fourthBarrelButton;
        }
        throw ArgumentException("button: " + std::to_string(int32_t(button)) + " is no PenButton");
    }

    void Pen::OnRemoved()
    {
        Pointer::OnRemoved();
        if (s_Current == this)
            s_Current = nullptr;
    }

    // ---- Touchscreen ----

    Touchscreen* Touchscreen::s_Current = nullptr;
    float Touchscreen::s_TapTime = 0.2f;
    float Touchscreen::s_TapDelayTime = 0.75f;
    float Touchscreen::s_TapRadiusSquared = 25.0f;

    void Touchscreen::FinishSetup()
    {
        Pointer::FinishSetup();
        primaryTouch = Find<TouchControl>("primaryTouch");
        m_Touches.clear();
        for (InputControl* child : children())
            if (auto* touch = dynamic_cast<TouchControl*>(child); touch != nullptr && touch != primaryTouch)
                m_Touches.push_back(touch);
    }

    void Touchscreen::OnRemoved()
    {
        Pointer::OnRemoved();
        if (s_Current == this)
            s_Current = nullptr;
    }

    const TouchState& Touchscreen::Slot(int32_t index) const
    {
        const auto* state = static_cast<const uint8_t*>(m_Touches[size_t(index)]->currentStatePtr());
        return *reinterpret_cast<const TouchState*>(state + m_Touches[size_t(index)]->stateBlock().byteOffset);
    }

    bool Touchscreen::AnyOtherTouchInProgress(int32_t exceptSlot) const
    {
        for (int32_t i = 0; i < int32_t(m_Touches.size()); ++i)
            if (i != exceptSlot && IsInProgress(Slot(i).phase()))
                return true;
        return false;
    }

    void Touchscreen::WriteTouch(TouchControl& control, const TouchState& touch, InputEventPtr eventPtr)
    {
        LowLevel::InputState::ChangeDeviceState(&control, touch, std::nullopt, eventPtr);
    }

    void Touchscreen::TriggerTap(TouchControl& control, TouchState touch, InputEventPtr eventPtr)
    {
        touch.SetFlag(TouchFlags::Tap, true);
        WriteTouch(control, touch, eventPtr);
        touch.SetFlag(TouchFlags::Tap, false);
        WriteTouch(control, touch, eventPtr);
    }

    namespace
    {
        bool IsZero(Vector2 v)
        {
            return v.x * v.x + v.y * v.y < 9.9999994e-11f;
        }
        bool IsFree(TouchPhase phase)
        {
            return phase == TouchPhase::None || IsEndedOrCanceled(phase);
        }
    } // namespace

    void Touchscreen::OnStateEvent(InputEventPtr eventPtr)
    {
        if (!eventPtr.IsA(LowLevel::StateEvent::Type) && !eventPtr.IsA(LowLevel::DeltaStateEvent::Type))
            return;
        if (eventPtr.stateFormat() != TouchState::kFormat)
        {
            manager()->ApplyStateEvent(*this, eventPtr);
            return;
        }
        if (eventPtr.IsA(LowLevel::DeltaStateEvent::Type))
            return;
        // A record shorter than 56 bytes fills the front of a zeroed one; a longer event
        // copies no more than the record.
        auto* stateEvent = LowLevel::StateEvent::From(eventPtr);
        TouchState touch;
        std::memcpy(&touch, stateEvent->state(), std::min<size_t>(stateEvent->stateSizeInBytes(), sizeof(TouchState)));
        touch.tapCount = 0;
        touch.SetFlag(TouchFlags::Tap, false);
        if (m_Touches.empty())
            return;
        const TouchState primary = primaryTouch->ReadUnprocessedValue();
        const double eventTime = eventPtr.time();

        if (touch.phase() == TouchPhase::Began)
        {
            int32_t slot = -1;
            for (int32_t i = 0; i < int32_t(m_Touches.size()) && slot < 0; ++i)
                if (IsFree(Slot(i).phase()))
                    slot = i;
            if (slot < 0)
                return;
            touch.delta = Vector2();
            touch.startTime = eventTime;
            touch.startPosition = touch.position;
            touch.SetFlag(TouchFlags::PrimaryTouch, false);
            touch.SetFlag(TouchFlags::Tap, false);
            touch.SetFlag(TouchFlags::OrphanedPrimaryTouch, false);
            touch.tapCount = Slot(slot).tapCount;
            if (IsFree(primary.phase()))
            {
                touch.SetFlag(TouchFlags::PrimaryTouch, true);
                WriteTouch(*primaryTouch, touch, eventPtr);
            }
            WriteTouch(*m_Touches[size_t(slot)], touch, eventPtr);
            return;
        }

        int32_t slot = -1;
        for (int32_t i = 0; i < int32_t(m_Touches.size()) && slot < 0; ++i)
            if (Slot(i).touchId == touch.touchId)
                slot = i;
        if (slot < 0)
            return;
        const TouchState current = Slot(slot);
        const bool slotIsPrimary = current.isPrimaryTouch();
        touch.SetFlag(TouchFlags::PrimaryTouch, slotIsPrimary);
        touch.SetFlag(TouchFlags::Tap, false);
        if (IsZero(touch.delta))
            touch.delta = {touch.position.x - current.position.x, touch.position.y - current.position.y};
        touch.delta = {touch.delta.x + current.delta.x, touch.delta.y + current.delta.y};
        touch.startTime = current.startTime;
        touch.startPosition = current.startPosition;
        bool isTap = false;
        touch.tapCount = current.tapCount;
        if (IsFree(touch.phase()))
        {
            const float dx = touch.position.x - touch.startPosition.x;
            const float dy = touch.position.y - touch.startPosition.y;
            isTap = eventTime - touch.startTime <= double(s_TapTime) && dx * dx + dy * dy <= s_TapRadiusSquared;
            if (isTap)
                touch.tapCount = uint8_t(current.tapCount + 1);
        }
        if (slotIsPrimary)
        {
            if (IsInProgress(touch.phase()))
                WriteTouch(*primaryTouch, touch, eventPtr);
            else
            {
                touch.SetFlag(TouchFlags::PrimaryTouch, false);
                if (AnyOtherTouchInProgress(slot))
                {
                    TouchState orphaned = touch;
                    orphaned.SetPhase(TouchPhase::Moved);
                    orphaned.SetFlag(TouchFlags::OrphanedPrimaryTouch, true);
                    WriteTouch(*primaryTouch, orphaned, eventPtr);
                }
                else if (isTap)
                    TriggerTap(*primaryTouch, touch, eventPtr);
                else
                    WriteTouch(*primaryTouch, touch, eventPtr);
            }
        }
        else if (!IsInProgress(touch.phase()) && primary.HasFlag(TouchFlags::OrphanedPrimaryTouch) &&
                 !AnyOtherTouchInProgress(slot))
        {
            TouchState ended = primaryTouch->ReadUnprocessedValue();
            ended.SetFlag(TouchFlags::OrphanedPrimaryTouch, false);
            ended.SetPhase(TouchPhase::Ended);
            WriteTouch(*primaryTouch, ended, InputEventPtr());
        }
        if (isTap)
            TriggerTap(*m_Touches[size_t(slot)], touch, eventPtr);
        else
            WriteTouch(*m_Touches[size_t(slot)], touch, eventPtr);
    }

    void Touchscreen::OnNextUpdate()
    {
        const double now = LowLevel::InputState::currentTime();
        auto reset = [&](TouchControl& control)
        {
            TouchState touch = control.ReadUnprocessedValue();
            bool changed = false;
            if (!IsZero(touch.delta))
            {
                touch.delta = Vector2();
                changed = true;
            }
            if (touch.tapCount != 0 && now >= touch.startTime + double(s_TapTime) + double(s_TapDelayTime))
            {
                touch.tapCount = 0;
                changed = true;
            }
            if (changed)
                WriteTouch(control, touch, InputEventPtr());
        };
        for (TouchControl* touch : m_Touches)
            reset(*touch);
        reset(*primaryTouch);
    }

    bool Touchscreen::GetStateOffsetForEvent(InputControl& control, InputEventPtr eventPtr, uint32_t& offset)
    {
        if (!eventPtr.IsA(LowLevel::StateEvent::Type) || eventPtr.stateFormat() != TouchState::kFormat)
            return false;
        // Only the primary touch's record (or a part of it) sits where a touch event's state goes.
        const TouchControl* touch = InputControlExtensions::FindAncestorOfType<TouchControl>(&control);
        if (touch == nullptr || touch != primaryTouch || touch->parent() != this)
            return false;
        offset = primaryTouch->stateBlock().byteOffset;
        return true;
    }

    // ---- Sensors ----

    float Sensor::samplingFrequency()
    {
        QuerySamplingFrequencyCommand command;
        if (ExecuteCommand(command.baseCommand) < 0)
            throw NotSupportedException("device '" + path() + "' does not report its sampling frequency");
        return command.frequency;
    }

    void Sensor::SetSamplingFrequency(float hertz)
    {
        SetSamplingFrequencyCommand command = SetSamplingFrequencyCommand::Create(hertz);
        ExecuteCommand(command.baseCommand);
    }

    // ---- Joystick ----

    Joystick* Joystick::s_Current = nullptr;
    Utilities::SharedArray<Joystick*> Joystick::s_All;
    int32_t Joystick::s_AllCount = 0;

    void Joystick::OnRemoved()
    {
        if (s_Current == this)
            s_Current = nullptr;
        const int32_t index = Utilities::ArrayHelpers::IndexOfSameInPrefix(s_All, this, s_AllCount);
        if (index != -1)
            Utilities::ArrayHelpers::RemoveAtCounted(s_All, s_AllCount, index);
    }

    void Joystick::FinishSetup()
    {
        trigger = Find<ButtonControl>("trigger");
        stick = Find<StickControl>("stick");
        // The optional two: absent is none, another class is an error.
        if (TryGetChildControl("twist") != nullptr)
            twist = &GetChildControl<AxisControl>("twist");
        if (TryGetChildControl("hat") != nullptr)
            hatswitch = &GetChildControl<DpadControl>("hat");
        InputDevice::FinishSetup();
    }
} // namespace KolviEngine::InputSystem
