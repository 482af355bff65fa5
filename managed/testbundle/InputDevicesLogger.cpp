/*
 * Polls the input package's current devices each frame, renders their state as text and logs a
 * line when that text differs from the last one. Start feeds the devices already present through
 * the same handler that later hears of additions and removals, and this handler also hooks up
 * typed text and switches sensors on. Typed characters arrive by callback, collect in the shared
 * Seen record and are flushed by the next Update. Mouse, accelerometer and gamepad lines put the
 * legacy Input reading beside the package's, so the two can be compared within one frame.
 */
#include "InputDevicesLogger.h"

#include "KolviEngine/Input.h"
#include "KolviEngine/Time.h"
#include "TestLogText.h"
#include "input/System/InputPackage.h"
#include "xk/register.h"

#include <cstdio>
#include <string>

namespace TestBundle
{
    namespace kis = KolviEngine::InputSystem;
    using namespace xk::literals;

    namespace
    {

        // What was last logged, so that only changes make lines.
        struct Seen
        {
            // Set once and not cleared here, so the device listener is registered a single time
            // however often Start runs.
            bool listening = false;
            std::string touch;
            std::string keys;
            // Unlike its neighbours this is a buffer and not a last value: the keyboard callback
            // appends to it, and Update logs and empties it.
            std::string text;
            std::string mouse;
            std::string pad;
            std::string accelerometer;
        };
        Seen& Logged()
        {
            static Seen seen;
            return seen;
        }

        void AppendUtf8(std::string& out, char16_t unit)
        {
            // Surrogate halves are written as they come; the tests type the basic plane.
            if (unit < 0x80)
                out += char(unit);
            else if (unit < 0x800)
            {
                // Two bytes hold 11 bits, the upper five in the first. U+00E9 gives 0xC0 | 3 =
                // 0xC3 and 0x80 | 0x29 = 0xA9.
                out += char(0xC0 | (unit >> 6));
                out += char(0x80 | (unit & 0x3F));
            }
            else
            {
                // Three bytes hold all 16 bits of the unit. U+20AC gives 0xE2, 0x82 and 0xAC.
                out += char(0xE0 | (unit >> 12));
                out += char(0x80 | ((unit >> 6) & 0x3F));
                out += char(0x80 | (unit & 0x3F));
            }
        }

        void OnDeviceChange(kis::InputDevice& device, kis::InputDeviceChange change)
        {
            if (change == kis::InputDeviceChange::Added)
            {
                LogLine("[InputDevices] added ")
                    .Text(device.layout().c_str())
                    .Text(" id=")
                    .Int(device.deviceId())
                    .Text(" name=")
                    .Text(device.displayName().c_str())
                    .Post();
                // The listener belongs to one keyboard object, so it is added for each keyboard
                // reported, including one plugged in later. It writes to the shared record, not to
                // a behaviour instance.
                if (auto* keyboard = dynamic_cast<kis::Keyboard*>(&device))
                    keyboard->AddTextInputListener([](char16_t unit) { AppendUtf8(Logged().text, unit); });
                // Sensors sample only while enabled.
                if (dynamic_cast<kis::Sensor*>(&device) != nullptr)
                    kis::InputPackage::manager().EnableOrDisableDevice(device, true);
            }
            else if (change == kis::InputDeviceChange::Removed)
                LogLine("[InputDevices] removed ")
                    .Text(device.layout().c_str())
                    .Text(" id=")
                    .Int(device.deviceId())
                    .Post();
        }

        std::string Fixed2(float value)
        {
            char text[32];
            // Rounds halves away from zero on both sides before printing: 0.125 becomes 12.5 + 0.5
            // = 13, so 0.13, and -0.125 becomes -0.13. Left to printf, such a tie could go to the
            // even digit.
            const double rounded = value >= 0 ? double(int64_t(value * 100.0 + 0.5)) / 100.0
                                              : -double(int64_t(-value * 100.0 + 0.5)) / 100.0;
            // A small negative such as -0.001 rounds to negative zero, which would print as
            // "-0.00" and count as a change from "0.00". The comparison treats both zeros as equal
            // and passes a plain 0.0.
            std::snprintf(text, sizeof(text), "%.2f", rounded == 0.0 ? 0.0 : rounded);
            return text;
        }

        std::string Pair(float x, float y)
        {
            return "(" + Fixed2(x) + ", " + Fixed2(y) + ")";
        }

        void LogIfChanged(std::string& last, const std::string& now)
        {
            // The formatted text is compared, so movement below the two printed decimals makes no
            // line. The stored strings start empty, so the first reading of a device is logged.
            if (now == last)
                return;
            last = now;
            LogLine("[InputDevices] frame=")
                .Int(KolviEngine::Time::get_frameCount())
                .Text(" ")
                .Text(now.c_str())
                .Post();
        }
    } // namespace

    void InputDevicesLogger::Start()
    {
        kis::InputManager& input = kis::InputPackage::manager();
        // Devices that were there before the listener are passed to the handler by hand. On the
        // first Start this happens before registration, so a device isn't reported by both ways.
        for (kis::InputDevice* device : input.devices())
            OnDeviceChange(*device, kis::InputDeviceChange::Added);
        if (!Logged().listening)
        {
            Logged().listening = true;
            input.AddDeviceChangeListener(&OnDeviceChange);
        }
    }

    void InputDevicesLogger::Update()
    {
        Seen& seen = Logged();
        if (kis::Touchscreen* screen = kis::Touchscreen::current())
        {
            const kis::TouchState touch = screen->primaryTouch->ReadValue();
            static const char* const kPhases[] = {"None", "Began", "Moved", "Ended", "Canceled", "Stationary"};
            // The bound keeps the index within the six names, and a larger id prints as "?".
            const char* phase = touch.phaseId <= 5 ? kPhases[touch.phaseId] : "?";
            LogIfChanged(seen.touch, "touch id=" + std::to_string(touch.touchId) + " phase=" + phase +
                                         " position=" + Pair(touch.position.x, touch.position.y));
        }
        if (kis::Keyboard* keyboard = kis::Keyboard::current())
        {
            std::string keys;
            // Names follow the keyboard's own key order, not the order of pressing, so holding A
            // and B gives the same text whichever went down first.
            for (kis::KeyControl* key : keyboard->allKeys())
                if (key->isPressed())
                    keys += (keys.empty() ? "" : " ") + key->name();
            LogIfChanged(seen.keys, "keys=" + (keys.empty() ? std::string("none") : keys));
        }
        // Typed text is logged whenever there is some, without a comparison, because the same
        // letter typed in two frames has to appear twice.
        if (!seen.text.empty())
        {
            LogLine("[InputDevices] frame=")
                .Int(KolviEngine::Time::get_frameCount())
                .Text(" text=\"")
                .Text(seen.text.c_str())
                .Text("\"")
                .Post();
            seen.text.clear();
        }
        if (kis::Mouse* mouse = kis::Mouse::current())
        {
            const auto position = mouse->position->ReadValue();
            const auto scroll = mouse->scroll->ReadValue();
            // The legacy scroll is part of the compared text, so a change in it alone also makes a
            // line. A scroll lasting one frame gives two lines, one for the movement and one for
            // the return to zero.
            const KolviEngine::Vector2 legacy = KolviEngine::Input::get_mouseScrollDelta();
            LogIfChanged(seen.mouse, "mouse position=" + Pair(position.x, position.y) + " scroll=" +
                                         Pair(scroll.x, scroll.y) + " legacyScroll=" + Pair(legacy.x, legacy.y));
        }
        if (kis::Accelerometer* accelerometer = kis::Accelerometer::current())
        {
            const auto value = accelerometer->acceleration->ReadValue();
            const KolviEngine::Vector3 legacy = KolviEngine::Input::get_acceleration();
            // All six numbers form one string, so a line appears when either reading changes in
            // its printed decimals.
            LogIfChanged(seen.accelerometer, "accelerometer=(" + Fixed2(value.x) + ", " + Fixed2(value.y) + ", " +
                                                 Fixed2(value.z) + ") legacy=(" + Fixed2(legacy.x) + ", " +
                                                 Fixed2(legacy.y) + ", " + Fixed2(legacy.z) + ")");
        }
        if (kis::Gamepad* pad = kis::Gamepad::current())
        {
            std::string buttons;
            for (kis::InputControl* control : pad->allControls())
            {
                auto* button = dynamic_cast<kis::ButtonControl*>(control);
                // The parent test keeps the buttons that sit directly on the pad and drops nested
                // ones. The d-pad's directions are nested and are added by the next loop with a
                // prefix. Controls that aren't buttons come out of the cast as null.
                if (button != nullptr && !button->synthetic() && button->parent() == pad && button->isPressed())
                    buttons += (buttons.empty() ? "" : " ") + button->name();
            }
            // Up and right held together give "dpad/up dpad/right", appended after the other
            // buttons.
            for (kis::ButtonControl* direction : {pad->dpad->up, pad->dpad->down, pad->dpad->left, pad->dpad->right})
                if (direction->isPressed())
                    buttons += (buttons.empty() ? "dpad/" : " dpad/") + direction->name();
            // Unprocessed values bypass processors such as a dead zone, so small deflections still
            // show.
            const auto left = pad->leftStick->ReadUnprocessedValue();
            const auto right = pad->rightStick->ReadUnprocessedValue();
            // The legacy joysticks beside it: the merged left stick (y down) and the south button.
            using KolviEngine::Input;
            const float legacyX = Input::GetAxisRaw(u"Horizontal"_s), legacyY = Input::GetAxisRaw(u"Vertical"_s);
            // Joystick button codes count up from 330 for button 0, so this sum is button 14, as
            // the suffix in the log says.
            const bool legacySouth = Input::GetKey(KolviEngine::KeyCode(330 + 14));
            // Buttons, both sticks and the legacy readings share one string, so a change in any of
            // them prints the whole state again.
            LogIfChanged(seen.pad, "pad buttons=" + (buttons.empty() ? std::string("none") : buttons) +
                                       " left=" + Pair(left.x, left.y) + " right=" + Pair(right.x, right.y) +
                                       " legacy=" + Pair(legacyX, legacyY) +
                                       (legacySouth ? " joystick button 14" : ""));
        }
    }
} // namespace TestBundle

// clang-format off
XK_BEGIN_CLASS(TestBundle::InputDevicesLogger, "Assembly-CSharp.dll", "", "InputDevicesLogger", xk::TA_Public)
    XK_CTOR()
    XK_METHOD(Start, xk::MA_Private)
    XK_METHOD(Update, xk::MA_Private)
XK_END_CLASS()
// clang-format on
