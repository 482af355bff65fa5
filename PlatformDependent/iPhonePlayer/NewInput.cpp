/*
 * Turns touches, motion samples, keys, text and pointer moves into binary event records and queues
 * them on the engine's input system. StartNewInputBackend creates the one backend if the player
 * settings ask for it, and Initialize registers the devices whose ids the later events carry.
 * Input then arrives through the backend's handlers, some of them reached by free functions that
 * do nothing while no backend exists. Between calls the backend keeps the touch ids, the mouse
 * state, the pressed keys and the on-screen keyboard's text. StopNewInputBackend must run Shutdown
 * before it destroys the backend.
 */
#include "PlatformDependent/iPhonePlayer/NewInput.h"

#include "Modules/Input/InputEventRecord.h"
#include "Modules/Input/InputSystem.h"
#include "PlatformDependent/iPhonePlayer/NewInputGameControllers.h"
#include "PlatformDependent/iPhonePlayer/iPhoneInputImpl.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "platform/hostkit/HostClock.h"
#include "platform/hostkit/MotionManager.h"
#include "platform/hostkit/Touch.h"
#include "platform/hostkit/View.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace iphone
{
    namespace
    {
        // Owns the only backend. Null means not started, disabled by the settings or already
        // stopped, and callers reach it through GetNewInputBackend with a null check.
        std::unique_ptr<NewInputBackend> g_Backend;

        // Each state event carries one of these four-letter codes, which tells the receiver how to
        // read the bytes that follow. Code and layout have to change together.
        constexpr uint32_t kTouchFormat = MakeFourCC('T', 'O', 'U', 'C');
        constexpr uint32_t kKeysFormat = MakeFourCC('K', 'E', 'Y', 'S');
        constexpr uint32_t kMouseFormat = MakeFourCC('M', 'O', 'U', 'S');
        // The state begins at byte 24. Touch state runs to its last flag at offset 35, so 24 + 36
        // = 60, and the keyboard holds 128 key bits, so 24 + 16 = 40.
        constexpr uint16_t kTouchEventSize = 60;
        constexpr uint16_t kKeyboardEventSize = 40;
        // Header and format, then position, delta, scroll, buttons, display and click count.
        constexpr uint16_t kMouseEventSize = 24 + 32;
        // "IMES": a length and room for 64 UTF-16 units after the header.
        constexpr size_t kImeCompositionUnits = 64;
        // A 20-byte header, a 4-byte length and 64 units of 2 bytes: 152 bytes, sent in full
        // whatever the length of the text.
        constexpr uint16_t kImeCompositionEventSize = 20 + 4 + 2 * kImeCompositionUnits;

        // Returns 0 when there is no input system, the same value that callers treat as a refused
        // device. Only devices that must answer commands pass callbacks; the keyboards, touch
        // screen and mouse leave them null.
        uint32_t RegisterBackendDevice(const char* type, const char* product, InputDeviceCallbacks* callbacks = nullptr)
        {
            InputSystemState* input = GetInputSystemState();
            if (input == nullptr)
                return 0;
            InputDeviceDescription description;
            description.interfaceName = "iOS";
            description.type = type;
            description.product = product;
            return input->RegisterDeviceDescription(description, callbacks);
        }

        // Without an input system the event is dropped, so callers can build and queue records
        // without checking first.
        void QueueBackendEvent(void* event)
        {
            if (InputSystemState* input = GetInputSystemState())
                input->QueueEvent(event);
        }

        // The input clock now (keys, text, the pointer: what has no timestamp of its own).
        double BackendEventTime()
        {
            return InputSystemGetCurrentTime();
        }

        // Decodes one character per round and writes one or two units. For E2 82 AC the lead byte
        // gives n = 3 and the value 2, then (2 << 6) | 2 = 130, then (130 << 6) | 0x2C = 0x20AC.
        std::u16string Utf16FromUtf8(const std::string& utf8)
        {
            std::u16string out;
            size_t i = 0;
            while (i < utf8.size())
            {
                const unsigned char c = static_cast<unsigned char>(utf8[i]);
                const size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
                // A sequence cut off by the end of the string ends the conversion. The characters
                // before it are kept and nothing is read past the end.
                if (i + n > utf8.size())
                    break;
                // The mask strips the length marker from the lead byte: 0x1F for two bytes, 0x0F
                // for three and 0x07 for four.
                uint32_t v = n == 1 ? c : c & (0x7F >> n);
                for (size_t k = 1; k < n; ++k)
                    v = (v << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
                if (v >= 0x10000)
                {
                    // Values beyond 16 bits become a surrogate pair. 0x1F600 less 0x10000 is
                    // 0xF600, whose upper bits give 0xD83D and whose lower ten bits give 0xDE00.
                    v -= 0x10000;
                    out.push_back(char16_t(0xD800 + (v >> 10)));
                    out.push_back(char16_t(0xDC00 + (v & 0x3FF)));
                }
                else
                    out.push_back(char16_t(v));
                i += n;
            }
            return out;
        }
        // A motion sensor of the back end: the motion manager's accelerometer, gyroscope or device
        // motion (gravity, attitude and linear acceleration share it), idle until the package
        // sends "ENBL".
        class MotionSensorDevice final : public InputDeviceCallbacks
        {
          public:
            // Selects which part of the motion manager the commands, the interval and the active
            // check refer to.
            enum class Source
            {
                Accelerometer,
                Gyroscope,
                DeviceMotion,
            };
            explicit MotionSensorDevice(Source source) : m_Source(source) {}
            // The input system calls a device's handler for as long as the device is registered:
            // the handler takes its devices away with it and stops its updates.
            ~MotionSensorDevice() override
            {
                // The input system may be gone already. Removing the devices is then skipped, but
                // the sensor updates are still stopped below.
                if (InputSystemState* input = GetInputSystemState())
                {
                    const double now = InputSystemGetCurrentTime();
                    for (int32_t deviceId : m_DeviceIds)
                        input->RemoveDevice(deviceId, now);
                }
                Start(false);
            }
            // The input system holds this object's address as a handler, and the destructor
            // removes the listed devices. A copy would remove the same ids a second time.
            MotionSensorDevice(const MotionSensorDevice&) = delete;
            MotionSensorDevice& operator=(const MotionSensorDevice&) = delete;

            // Registers a device this handler answers for; 0 when the input system refused it.
            int32_t Register(const char* type)
            {
                // Passes this as the handler, so the object has to stay at its address while
                // registered. Initialize therefore keeps each one on the heap and moves only the
                // pointer.
                const int32_t deviceId = int32_t(RegisterBackendDevice(type, "", this));
                if (deviceId != 0)
                    m_DeviceIds.push_back(deviceId);
                return deviceId;
            }

            // Answers the package's commands to a sensor: 1 when handled, -1 for an unknown code
            // or a payload of the wrong size. Sizes are checked before the buffer is touched, and
            // the two switching commands never read it.
            int64_t IOCTL(uint32_t code, void* buffer, int32_t size) override
            {
                hk::MotionManager& motion = hk::MotionManager::Shared();
                // A reference to the manager's own setting, so the assignment under "SSPL" changes
                // the sensor's real interval and not a local copy.
                double& interval = m_Source == Source::Accelerometer ? motion.accelerometerUpdateInterval
                                   : m_Source == Source::Gyroscope   ? motion.gyroUpdateInterval
                                                                     : motion.deviceMotionUpdateInterval;
                // The runtime passes the command's payload, without its 8-byte header.
                uint8_t* payload = static_cast<uint8_t*>(buffer);
                const int32_t payloadSize = size;
                switch (code)
                {
                case MakeFourCC('E', 'N', 'B', 'L'):
                    Start(true);
                    return 1;
                case MakeFourCC('D', 'S', 'B', 'L'):
                    Start(false);
                    return 1;
                case MakeFourCC('Q', 'E', 'N', 'B'):
                    if (payloadSize != 1)
                        return -1;
                    payload[0] = Active() ? 1 : 0;
                    return 1;
                case MakeFourCC('S', 'M', 'P', 'L'):
                    if (payloadSize != 4)
                        return -1;
                    // The manager keeps seconds between samples while the package speaks in
                    // samples per second: an interval of 0.02 is reported as 50.
                    InputEventRecord::Write<float>(payload, 0, float(1.0 / interval));
                    return 1;
                case MakeFourCC('S', 'S', 'P', 'L'):
                {
                    if (payloadSize != 4)
                        return -1;
                    const float hertz = InputEventRecord::Read<float>(payload, 0);
                    // A rate of zero or less would give an infinite or negative interval, so it
                    // leaves the setting alone, though the command still counts as handled. A rate
                    // of 50 sets 0.02 seconds.
                    if (hertz > 0)
                        interval = 1.0 / hertz;
                    return 1;
                }
                default:
                    return -1;
                }
            }

            Source source() const { return m_Source; }
            // Asks the motion manager each time and keeps no flag here, so the answer to "QENB"
            // follows the sensor's actual state.
            bool Active() const
            {
                const hk::MotionManager& motion = hk::MotionManager::Shared();
                return m_Source == Source::Accelerometer ? motion.isAccelerometerActive()
                       : m_Source == Source::Gyroscope   ? motion.isGyroActive()
                                                         : motion.isDeviceMotionActive();
            }

          private:
            void Start(bool on)
            {
                hk::MotionManager& motion = hk::MotionManager::Shared();
                if (m_Source == Source::Accelerometer)
                    on ? motion.startAccelerometerUpdates() : motion.stopAccelerometerUpdates();
                else if (m_Source == Source::Gyroscope)
                    on ? motion.startGyroUpdates() : motion.stopGyroUpdates();
                else
                    on ? motion.startDeviceMotionUpdates() : motion.stopDeviceMotionUpdates();
            }
            Source m_Source;
            // Holds only ids the input system accepted, so the destructor never tries to remove
            // device 0.
            std::vector<int32_t> m_DeviceIds;
        };
    } // namespace

    // Translates the engine's key codes into bit numbers of the 128-bit keyboard state. Letters
    // and digits are computed from runs, so 'c' gives 15 + 2 = 17 and '5' gives 41 + 4 = 45, and
    // the rest are listed singly. The highest result is 93, and a code with no entry gives 0.
    int32_t NewInputBackend::KeyboardBitOfKeyCode(int32_t code)
    {
        if (code >= 'a' && code <= 'z')
            return 15 + (code - 'a');
        // '0' is not part of this run. Its bit, 50, follows that of '9', although its character
        // comes before '1', so the switch handles it.
        if (code >= '1' && code <= '9')
            return 41 + (code - '1');
        if (code >= 256 && code <= 265)
            return 84 + (code - 256);
        switch (code)
        {
        case 8:
            return 65;
        case 9:
            return 3;
        case 13:
            return 2;
        case 27:
            return 60;
        case 32:
            return 1;
        case 39:
            return 5;
        case 44:
            return 8;
        case 45:
            return 13;
        case 47:
            return 9;
        case '0':
            return 50;
        case 59:
            return 6;
        case 61:
            return 14;
        case 91:
            return 12;
        case 92:
            return 10;
        case 93:
            return 11;
        case 96:
            return 4;
        case 266:
            return 82;
        case 267:
            return 78;
        case 268:
            return 79;
        case 269:
            return 81;
        case 270:
            return 80;
        case 271:
            return 77;
        case 272:
            return 83;
        case 273:
            return 63;
        case 274:
            return 64;
        case 275:
            return 62;
        case 276:
            return 61;
        case 301:
            return 72;
        case 304:
            return 51;
        case 306:
            return 55;
        case 308:
            return 53;
        case 310:
            return 57;
        default:
            return 0;
        }
    }

    // Brings up the input system first, because registering needs it, then announces the devices
    // in a fixed order that decides their ids. A sensor the hardware lacks is skipped, and its
    // entry in m_Sensors stays null.
    bool NewInputBackend::Initialize()
    {
        if (InputSystemState* input = GetInputSystemState())
            input->Initialize();
        // Controllers already plugged in take the first ids; then the sensors, the keyboard,
        // the touch screen and the on-screen keyboard.
        GetGameControllers().SetRegistersDevices(true);
        GetGameControllers().Refresh();
        hk::MotionManager& motion = hk::MotionManager::Shared();
        using Source = MotionSensorDevice::Source;
        if (motion.accelerometerAvailable())
        {
            auto sensor = std::make_unique<MotionSensorDevice>(Source::Accelerometer);
            m_AccelerometerDeviceId = sensor->Register("Accelerometer");
            // A filled slot is also what tells PollSensors to read this sensor. The slot number
            // matches the one in m_LastSampleTimes.
            m_Sensors[0] = std::move(sensor);
        }
        if (motion.gyroAvailable())
        {
            auto sensor = std::make_unique<MotionSensorDevice>(Source::Gyroscope);
            m_GyroscopeDeviceId = sensor->Register("Gyroscope");
            m_Sensors[1] = std::move(sensor);
        }
        if (motion.deviceMotionAvailable())
        {
            auto sensor = std::make_unique<MotionSensorDevice>(Source::DeviceMotion);
            // Three devices share one handler and one stream of updates, so a command sent to any
            // of them, such as "DSBL", acts on all three.
            m_GravityDeviceId = sensor->Register("Gravity");
            m_AttitudeDeviceId = sensor->Register("Attitude");
            m_LinearAccelerationDeviceId = sensor->Register("LinearAcceleration");
            m_Sensors[2] = std::move(sensor);
        }
        m_KeyboardDeviceId = int32_t(RegisterBackendDevice("Keyboard", ""));
        // The keyboard's record is built once and kept. OnKey later changes only its time and key
        // bits, so the zero time written here never goes out with a key event.
        InputEventRecord::WriteHeader(m_KeyboardEvent, uint32_t(InputEventType::kState), kKeyboardEventSize,
                                      uint16_t(m_KeyboardDeviceId), 0.0);
        InputEventRecord::Write<uint32_t>(m_KeyboardEvent, InputEventRecord::kStateFormatOffset, kKeysFormat);
        m_TouchscreenDeviceId = int32_t(RegisterBackendDevice("Touchscreen", ""));
        // ProcessTouches adds one before use, so the first touch gets id 1.
        m_LastTouchId = 0;
        // A second keyboard with its own id, so text edited on screen can be told from text typed
        // on a hardware keyboard.
        m_OnScreenKeyboardDeviceId = int32_t(RegisterBackendDevice("Keyboard", "On-Screen Keyboard"));
        // The host's pointer, which no phone has, comes after the phone's own devices.
        m_MouseDeviceId = int32_t(RegisterBackendDevice("Mouse", ""));
        return true;
    }

    NewInputBackend::~NewInputBackend() = default;

    // Sends one sample as a state event. The buffer has room for four floats, so count must not
    // exceed 4: three values make a record of 36 bytes and four make 40.
    void NewInputBackend::QueueSensor(int32_t deviceId, uint32_t format, const float* values, int32_t count,
                                      double time)
    {
        uint8_t event[24 + 16] = {};
        const uint16_t size = uint16_t(24 + 4 * count);
        InputEventRecord::WriteHeader(event, uint32_t(InputEventType::kState), size, uint16_t(deviceId), time);
        InputEventRecord::Write<uint32_t>(event, InputEventRecord::kStateFormatOffset, format);
        std::memcpy(event + InputEventRecord::kStateOffset, values, size_t(count) * 4);
        QueueBackendEvent(event);
    }

    // Moves a host-clock time onto the input clock by carrying over its age. With the input clock
    // at 100.0, the host clock at 5000.25 and a touch stamped 5000.0, the event is dated 99.75.
    double NewInputBackend::EventTimeFromTimestamp(double timestamp)
    {
        // Touches and sensor samples are stamped on the host clock when they happen; the event
        // keeps how long before now that was.
        return InputSystemGetCurrentTime() - (hk::HostTimeSeconds() - timestamp);
    }

    // Queues each new sample once. The motion manager keeps returning its latest reading, so a
    // timestamp equal to the last one sent means that nothing new has arrived, and polling faster
    // than the sensor runs adds no events.
    void NewInputBackend::PollSensors()
    {
        hk::MotionManager& motion = hk::MotionManager::Shared();
        hk::MotionReading reading;
        // The null check comes first, so a sensor that was never registered is not read. A reading
        // that is not available yet also ends the test before its timestamp is compared.
        if (m_Sensors[0] != nullptr && motion.accelerometerData(reading) && reading.timestamp != m_LastSampleTimes[0])
        {
            m_LastSampleTimes[0] = reading.timestamp;
            const float values[3] = {float(reading.value.x), float(reading.value.y), float(reading.value.z)};
            QueueSensor(m_AccelerometerDeviceId, MakeFourCC('A', 'C', 'C', 'L'), values, 3,
                        EventTimeFromTimestamp(reading.timestamp));
        }
        if (m_Sensors[1] != nullptr && motion.gyroData(reading) && reading.timestamp != m_LastSampleTimes[1])
        {
            m_LastSampleTimes[1] = reading.timestamp;
            const float values[3] = {float(reading.value.x), float(reading.value.y), float(reading.value.z)};
            QueueSensor(m_GyroscopeDeviceId, MakeFourCC('G', 'Y', 'R', 'O'), values, 3,
                        EventTimeFromTimestamp(reading.timestamp));
        }
        hk::DeviceMotionReading sample;
        if (m_Sensors[2] != nullptr && motion.deviceMotion(sample) && sample.timestamp != m_LastSampleTimes[2])
        {
            m_LastSampleTimes[2] = sample.timestamp;
            // Computed once, so the three events made from this sample carry the same time.
            const double time = EventTimeFromTimestamp(sample.timestamp);
            const float linear[3] = {float(sample.userAcceleration.x), float(sample.userAcceleration.y),
                                     float(sample.userAcceleration.z)};
            // The attitude is a quaternion and the only sensor value here with four floats, in the
            // order x, y, z, w.
            const float attitude[4] = {float(sample.attitude.x), float(sample.attitude.y), float(sample.attitude.z),
                                       float(sample.attitude.w)};
            const float gravity[3] = {float(sample.gravity.x), float(sample.gravity.y), float(sample.gravity.z)};
            // The package's linear-acceleration layout reads "LAAC".
            QueueSensor(m_LinearAccelerationDeviceId, MakeFourCC('L', 'A', 'A', 'C'), linear, 3, time);
            QueueSensor(m_AttitudeDeviceId, MakeFourCC('A', 'T', 'T', 'D'), attitude, 4, time);
            // The format code needs four characters, so the last one is a space.
            QueueSensor(m_GravityDeviceId, MakeFourCC('G', 'R', 'V', ' '), gravity, 3, time);
        }
    }

    void HandleTypedText(const std::string& utf8)
    {
        if (NewInputBackend* backend = GetNewInputBackend())
            backend->OnKeyCommandText(utf8);
    }

    // Takes a point in view coordinates and converts it to the screen coordinates that OnPointer
    // expects and that touches are reported in.
    void HandlePointer(float viewX, float viewY)
    {
        NewInputBackend* backend = GetNewInputBackend();
        if (backend == nullptr)
            return;
        float screen[2];
        ViewPointToScreen(hk::Point{viewX, viewY}, InputMainView(), screen);
        backend->OnPointer(screen[0], screen[1]);
    }

    // Takes the sensors' handlers away, which removes their devices from the input system and
    // stops their updates. Controllers then no longer register, and touch ids are forgotten.
    void NewInputBackend::Shutdown()
    {
        // A sensor command that comes after this (a script enabling one during teardown) finds no
        // device rather than a freed handler.
        for (std::unique_ptr<InputDeviceCallbacks>& sensor : m_Sensors)
            sensor.reset();
        GetGameControllers().SetRegistersDevices(false);
        m_TouchIds.clear();
    }

    // Sends one touch event per finger and keeps a finger's id stable by mapping the touch object
    // to it from its first event to its last. Phases go out as 1 for began, 2 for moved or
    // resting, 3 for ended and 4 for cancelled.
    void NewInputBackend::ProcessTouches(const std::vector<hk::Touch*>& touches)
    {
        hk::View* mainView = InputMainView();
        for (hk::Touch* touch : touches)
        {
            // This platform registers no pen.
            if (touch == nullptr || touch->type() == hk::TouchType::Stylus)
                continue;
            uint8_t phase = 0;
            int32_t id = 0;
            // Looked up before the switch because each case decides by whether this touch already
            // has an id.
            auto known = m_TouchIds.find(touch);
            switch (touch->phase())
            {
            case hk::TouchPhase::Began:
            case hk::TouchPhase::Moved:
            case hk::TouchPhase::Stationary:
                // A moving or resting touch that is not in the map, for example one that began
                // before the backend started, falls through and is reported as a new touch.
                // Receivers so see a beginning before any move.
                if (touch->phase() != hk::TouchPhase::Began && known != m_TouchIds.end())
                {
                    phase = 2;
                    id = known->second;
                    break;
                }
                // Only a second Began gets here with a known touch. It is logged and skipped,
                // since another id would split one finger into two.
                if (known != m_TouchIds.end())
                {
                    ErrorString("Touch was already allocated");
                    continue;
                }
                // Ids count upwards, and the step from -1 goes to 1, so no touch is ever given id
                // 0.
                m_LastTouchId = m_LastTouchId == -1 ? 1 : m_LastTouchId + 1;
                id = m_LastTouchId;
                m_TouchIds.emplace(touch, id);
                phase = 1;
                break;
            case hk::TouchPhase::Ended:
            case hk::TouchPhase::Cancelled:
                if (known == m_TouchIds.end())
                {
                    ErrorString("Touch was already deallocated");
                    continue;
                }
                id = known->second;
                // Forgotten at once, with the id already copied for this last event. The system
                // may reuse the touch object for a later finger, which must then get an id of its
                // own.
                m_TouchIds.erase(known);
                phase = touch->phase() == hk::TouchPhase::Ended ? 3 : 4;
                break;
            default:
                ErrorStringFormat("Unknown touch event: %d", int(touch->phase()));
                continue;
            }
            float position[2];
            // The point is read in the touch's own view and converted with the main view where
            // there is one. Without a main view, the touch's own view serves for both steps.
            ViewPointToScreen(touch->locationInView(touch->view()), mainView != nullptr ? mainView : touch->view(),
                              position);
            // Starts as zeros, so state fields not written below, such as bytes 12 to 19, are sent
            // as zero.
            uint8_t event[kTouchEventSize] = {};
            const double time = EventTimeFromTimestamp(touch->timestamp());
            InputEventRecord::WriteHeader(event, uint32_t(InputEventType::kState), kTouchEventSize,
                                          uint16_t(m_TouchscreenDeviceId), time);
            InputEventRecord::Write<uint32_t>(event, InputEventRecord::kStateFormatOffset, kTouchFormat);
            uint8_t* state = event + InputEventRecord::kStateOffset;
            InputEventRecord::Write<int32_t>(state, 0, id);
            InputEventRecord::Write<float>(state, 4, position[0]);
            InputEventRecord::Write<float>(state, 8, position[1]);
            // Only a force-sensing screen's touches carry how hard they press; elsewhere every
            // press is a full one.
            InputEventRecord::Write<float>(state, 20, IsForceTouchAvailable() ? float(touch->force()) : 1.0f);
            // A touch reports a single radius, so it fills both the horizontal and the vertical
            // field.
            InputEventRecord::Write<float>(state, 24, float(touch->majorRadius()));
            InputEventRecord::Write<float>(state, 28, float(touch->majorRadius()));
            state[32] = phase;
            state[35] = touch->type() == hk::TouchType::Indirect ? 1 : 0;

            // The host's pointer is the first touch of the screen: it also moves the mouse
            // and holds its left button. The mouse goes first, so that the touch screen, which
            // was touched, is the pointing device made current last.
            if (m_MouseTouch == nullptr && phase == 1)
                m_MouseTouch = touch;
            // Only the touch that took the pointer drives the mouse. Further fingers send touch
            // events alone, and once this one lifts, the next touch to begin takes over.
            if (m_MouseTouch == touch)
            {
                // Measured from the pointer's last known place, even if that came from an earlier
                // touch or a hover: from (10, 10) to (50, 30) adds (40, 20).
                m_MouseDelta[0] += position[0] - m_MousePosition[0];
                m_MouseDelta[1] += position[1] - m_MousePosition[1];
                m_MousePosition[0] = position[0];
                m_MousePosition[1] = position[1];
                // Bit 0 is the left button. It is set while the touch is down (phases 1 and 2) and
                // cleared by 3 and 4, and the other button bits stay as they were.
                m_MouseButtons = phase <= 2 ? uint16_t(m_MouseButtons | 1u) : uint16_t(m_MouseButtons & ~1u);
                // Released before the event is queued but after the position and button are
                // updated, so the final mouse event still shows the button going up at the right
                // place.
                if (phase > 2)
                    m_MouseTouch = nullptr;
                QueueMouse(time);
            }
            QueueBackendEvent(event);
        }
    }

    // Sends the whole mouse state. Position and buttons persist from one event to the next, so a
    // caller changes only what moved and then calls this.
    void NewInputBackend::QueueMouse(double time)
    {
        // Display and click count are never filled in and go out as zero.
        uint8_t event[kMouseEventSize] = {};
        InputEventRecord::WriteHeader(event, uint32_t(InputEventType::kState), kMouseEventSize,
                                      uint16_t(m_MouseDeviceId), time);
        InputEventRecord::Write<uint32_t>(event, InputEventRecord::kStateFormatOffset, kMouseFormat);
        uint8_t* state = event + InputEventRecord::kStateOffset;
        std::memcpy(state + 0, m_MousePosition, 8);
        std::memcpy(state + 8, m_MouseDelta, 8);
        std::memcpy(state + 16, m_MouseScroll, 8);
        InputEventRecord::Write<uint16_t>(state, 24, m_MouseButtons);
        QueueBackendEvent(event);
        // Deltas and scroll are per event: the package adds them up within an update.
        m_MouseDelta[0] = m_MouseDelta[1] = 0;
        m_MouseScroll[0] = m_MouseScroll[1] = 0;
    }

    // The event lists all keys, not just the one that changed, so keys still held stay pressed.
    // Codes outside 0 to kMaxKeyCode are ignored.
    void NewInputBackend::OnKey(int32_t code, bool down)
    {
        if (code < 0 || code > kMaxKeyCode)
            return;
        InputEventRecord::Write<double>(m_KeyboardEvent, InputEventRecord::kTimeOffset, BackendEventTime());
        const int32_t bit = KeyboardBitOfKeyCode(code);
        uint8_t* keys = m_KeyboardEvent + InputEventRecord::kStateOffset;
        // The state has 16 bytes, so a bit of 128 or more would land outside it. For 'c', bit 17
        // is byte 2 with mask 2: pressing sets it and releasing clears it.
        if (bit < 128)
            keys[bit / 8] =
                down ? uint8_t(keys[bit / 8] | (1u << (bit % 8))) : uint8_t(keys[bit / 8] & ~(1u << (bit % 8)));
        // A copy goes to the input system, so whatever it does with the buffer cannot alter the
        // kept record, which the next key builds on.
        uint8_t event[kKeyboardEventSize];
        std::memcpy(event, m_KeyboardEvent, sizeof(event));
        QueueBackendEvent(event);
    }

    // Typed text goes out as one event per UTF-16 unit, all with the same time. A character beyond
    // 16 bits makes two events, high surrogate first.
    void NewInputBackend::OnKeyCommandText(const std::string& utf8)
    {
        InputSystemState* input = GetInputSystemState();
        if (input == nullptr)
            return;
        const double time = BackendEventTime();
        for (char16_t unit : Utf16FromUtf8(utf8))
            input->QueueInt32Event(uint32_t(InputEventType::kText), m_KeyboardDeviceId, int32_t(unit), time);
    }

    // Reports the text being edited as a composition and remembers it for
    // OnOnScreenKeyboardStatus. Without an input system or a registered on-screen keyboard nothing
    // is sent or remembered.
    void NewInputBackend::OnOnScreenKeyboardTextChanged(const std::string& utf8)
    {
        InputSystemState* input = GetInputSystemState();
        if (input == nullptr || m_OnScreenKeyboardDeviceId <= 0)
            return;
        // The full text is stored before the event is cut. With 70 units, the composition shows
        // the first 64, but all 70 are typed when the edit is done.
        m_OnScreenKeyboardText = utf8;
        // The composition record holds 64 units; a longer text is cut there.
        const std::u16string text = Utf16FromUtf8(utf8);
        const int32_t length = int32_t(std::min<size_t>(text.size(), kImeCompositionUnits));
        uint8_t event[kImeCompositionEventSize] = {};
        InputEventRecord::WriteHeader(event, uint32_t(InputEventType::kImeComposition), kImeCompositionEventSize,
                                      uint16_t(m_OnScreenKeyboardDeviceId), BackendEventTime());
        // The length follows the 20-byte header and the text starts at byte 24. Unused units stay
        // zero, so the receiver has to go by the length.
        InputEventRecord::Write<int32_t>(event, InputEventRecord::kHeaderSize, length);
        std::memcpy(event + InputEventRecord::kHeaderSize + 4, text.data(), size_t(length) * sizeof(char16_t));
        QueueBackendEvent(event);
    }

    // Decides what becomes of the remembered text: done types it, while appearing, cancelling or
    // losing focus discards it. The text change must therefore arrive before the done status.
    void NewInputBackend::OnOnScreenKeyboardStatus(int32_t status)
    {
        enum : int32_t
        {
            kVisible = 0,
            kDone = 1,
            kCanceled = 2,
            kLostFocus = 3,
        };
        if (status == kVisible || status == kCanceled || status == kLostFocus)
            m_OnScreenKeyboardText.clear();
        InputSystemState* input = GetInputSystemState();
        if (status != kDone || input == nullptr || m_OnScreenKeyboardDeviceId <= 0)
            return;
        // What was edited is typed on the on-screen keyboard when the edit is done.
        const double time = BackendEventTime();
        for (char16_t unit : Utf16FromUtf8(m_OnScreenKeyboardText))
            input->QueueInt32Event(uint32_t(InputEventType::kText), m_OnScreenKeyboardDeviceId, int32_t(unit), time);
    }

    void OnKeyboardTextChanged(const std::string& utf8)
    {
        if (NewInputBackend* backend = GetNewInputBackend())
            backend->OnOnScreenKeyboardTextChanged(utf8);
    }

    void OnKeyboardStatusChanged(int32_t status)
    {
        if (NewInputBackend* backend = GetNewInputBackend())
            backend->OnOnScreenKeyboardStatus(status);
    }

    // Moves the mouse without touching its buttons. The difference from the last position becomes
    // the delta, which QueueMouse sends and then clears.
    void NewInputBackend::OnPointer(float x, float y)
    {
        m_MouseDelta[0] += x - m_MousePosition[0];
        m_MouseDelta[1] += y - m_MousePosition[1];
        m_MousePosition[0] = x;
        m_MousePosition[1] = y;
        QueueMouse(BackendEventTime());
    }

    // Scrolling sends an event with the position and buttons unchanged, and the amount is cleared
    // once it is queued.
    void NewInputBackend::OnScroll(float dx, float dy)
    {
        m_MouseScroll[0] += dx;
        m_MouseScroll[1] += dy;
        QueueMouse(BackendEventTime());
    }

    NewInputBackend* GetNewInputBackend()
    {
        return g_Backend.get();
    }

    // Does nothing if a backend already runs, if there are no player settings yet or if they leave
    // the new input system off, so repeated calls do not register the devices twice.
    void StartNewInputBackend()
    {
        const PlayerSettings* settings = GetPlayerSettingsOrNull();
        if (g_Backend != nullptr || settings == nullptr || !settings->enableNativePlatformBackendsForNewInputSystem)
            return;
        auto backend = std::make_unique<NewInputBackend>();
        if (!backend->Initialize())
        {
            LogPrintf("Could not initialize new input system\n");
            return;
        }
        // Published only after Initialize has succeeded. Until then GetNewInputBackend returns
        // null and the free functions ignore input, so no event uses a device id that is not set
        // yet.
        g_Backend = std::move(backend);
    }

    void StopNewInputBackend()
    {
        if (g_Backend == nullptr)
            return;
        // Runs while g_Backend is still set, so the sensor devices leave the input system before
        // the backend itself is freed. A second stop finds null and returns.
        g_Backend->Shutdown();
        g_Backend.reset();
    }
} // namespace iphone
