#pragma once
// The platform back end of the input package (player setting
// "enableNativePlatformBackendsForNewInputSystem"): registers the touch screen, the hardware
// keyboard, the on-screen keyboard, the mouse and five motion sensors (accelerometer,
// gyroscope, gravity, attitude and linear acceleration, read from the motion manager once a
// frame while the package has them enabled) with the native input back end
// (Modules/Input/InputSystem.h) and turns the shell's touches, keys, typed text, pointer
// moves and wheel turns into their state and text events. Touches also move the mouse (the
// host's pointer is both). The legacy input keeps getting the same input.
//
// Main thread. Initialize registers the devices; Shutdown leaves them to the back end's own
// shutdown.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class InputDeviceCallbacks;

namespace hk
{
    class Touch;
}

namespace iphone
{
    class NewInputBackend
    {
      public:
        static constexpr int32_t kMaxKeyCode = 310;

        bool Initialize();
        void Shutdown();

        // One shell callback's changed touches.
        void ProcessTouches(const std::vector<hk::Touch*>& touches);
        // A key of the legacy numbering (platform/hostkit/Keys.h); codes past 310 are ignored.
        void OnKey(int32_t code, bool down);
        // Typed text: one "TEXT" event per UTF-16 unit for the hardware keyboard.
        void OnKeyCommandText(const std::string& utf8);
        // The pointer at a screen position (pixels, origin bottom left) without a press.
        void OnPointer(float x, float y);
        // The on-screen keyboard's whole text after each change: an "IMES" composition event of
        // at most 64 UTF-16 units for the on-screen keyboard.
        void OnOnScreenKeyboardTextChanged(const std::string& utf8);
        // Its status (0 shown, 1 done, 2 canceled, 3 lost focus): done types the last text on the
        // on-screen keyboard ("TEXT" per unit); shown, canceled and lost focus forget it.
        void OnOnScreenKeyboardStatus(int32_t status);
        // Wheel notches: x to the right, y away from the person.
        void OnScroll(float dx, float dy);
        // Sends the samples the motion manager took since the last call; once per frame.
        void PollSensors();
        // A host timestamp (seconds of the host clock) on the input clock.
        static double EventTimeFromTimestamp(double timestamp);

        int32_t touchscreenDeviceId() const { return m_TouchscreenDeviceId; }
        int32_t keyboardDeviceId() const { return m_KeyboardDeviceId; }
        int32_t mouseDeviceId() const { return m_MouseDeviceId; }
        // The keyboard state bit of a key code; 0 where none is mapped.
        static int32_t KeyboardBitOfKeyCode(int32_t code);

        ~NewInputBackend();

      private:
        void QueueMouse(double time);
        void QueueSensor(int32_t deviceId, uint32_t format, const float* values, int32_t count, double time);

        int32_t m_LastTouchId = 0;
        int32_t m_TouchscreenDeviceId = 0;
        int32_t m_KeyboardDeviceId = 0;
        int32_t m_OnScreenKeyboardDeviceId = 0;
        std::string m_OnScreenKeyboardText;
        int32_t m_MouseDeviceId = 0;
        std::unordered_map<const hk::Touch*, int32_t> m_TouchIds;
        // The keyboard's "KEYS" event, kept and sent whole on every change: 16 state bytes.
        uint8_t m_KeyboardEvent[40] = {};
        // The mouse's "MOUS" state: position, delta, scroll, buttons, click count.
        float m_MousePosition[2] = {0, 0};
        float m_MouseDelta[2] = {0, 0};
        float m_MouseScroll[2] = {0, 0};
        uint16_t m_MouseButtons = 0;
        const hk::Touch* m_MouseTouch = nullptr;
        // The command handlers of the accelerometer, the gyroscope and device motion.
        std::unique_ptr<InputDeviceCallbacks> m_Sensors[3];
        int32_t m_AccelerometerDeviceId = 0, m_GyroscopeDeviceId = 0;
        int32_t m_GravityDeviceId = 0, m_AttitudeDeviceId = 0, m_LinearAccelerationDeviceId = 0;
        double m_LastSampleTimes[3] = {-1, -1, -1};
    };

    // Shell side: typed text and the pointer over the main view (view points, origin top left).
    void HandleTypedText(const std::string& utf8);
    void HandlePointer(float viewX, float viewY);
    // The on-screen keyboard's editor: its text after each change and each status it takes.
    void OnKeyboardTextChanged(const std::string& utf8);
    void OnKeyboardStatusChanged(int32_t status);

    // The back end made by InitInput when the setting is on; null otherwise.
    NewInputBackend* GetNewInputBackend();
    void StartNewInputBackend();
    void StopNewInputBackend();
} // namespace iphone
