#pragma once
// A recording of input events in a ring buffer: events are stored back to back from the
// oldest (the head), each on a 4-byte boundary and taking its size rounded up to 4. The ring
// grows up to its maximum until it first wraps; from then on a new event drops the oldest ones
// it needs the room of. A trace keeps one description per device it recorded, and saves and
// loads in the "IEVT" file format, version 1 (little-endian):
//   magic, version, flags, the engine's platform (int32 each), event count, total event bytes (uint64 each),
//   the events' raw bytes, the device count (int32) and per device its id (int32), layout
//   (text), state format and state size (int32 each) and full layout JSON (text, empty when
//   none), then the device section's size in bytes (int64). Texts are UTF-8 with a 7-bit
//   encoded length.
// Files are outside input: ReadFrom refuses (InputOutputError) a wrong magic, a later
// version, event bytes the file does not hold or that exceed 256 MiB, an event size under the
// 20-byte header or running past the event bytes, and device counts or texts beyond their
// bounds; a refused read leaves the trace as it was. The event count is the number of events
// actually read.
//
// Thread of the input updates; not to be touched from another thread while recording.

#include "input/Events/InputEvent.h"
#include "input/Utilities/FourCC.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace KolviEngine::InputSystem
{
    class InputDevice;
    class InputManager;
} // namespace KolviEngine::InputSystem

namespace KolviEngine::InputSystem::LowLevel
{
    class InputOutputError : public std::runtime_error
    {
      public:
        using std::runtime_error::runtime_error;
    };

    class ReplayController;

    class InputEventTrace
    {
      public:
        struct DeviceInfo
        {
            int32_t deviceId = 0;
            std::string layout;
            FourCC stateFormat;
            int32_t stateSizeInBytes = 0;
            // The device's whole layout as JSON when it is a generated one, else empty.
            std::string m_FullLayoutJson;
        };

        // The marker recorded before each update: a bare 20-byte header, device id 0.
        struct FrameBeginEvent
        {
            static constexpr FourCC Type = EventType::kFrameBegin;
            InputEvent baseEvent;
            static FrameBeginEvent Create(double internalTime)
            {
                return FrameBeginEvent{InputEvent::Make(Type, InputEvent::kBaseEventSize, 0, internalTime)};
            }
        };

        static constexpr FourCC kFileFormat = FourCC(u'I', u'E', u'V', u'T');
        static constexpr int32_t kFileVersion = 1;
        // Event bytes a file may hold: as many as a trace grows to by default, so whatever a
        // recording saved loads back. Device sections beyond these bounds are refused too.
        static constexpr uint64_t kMaxFileEventBytes = uint64_t(256) << 20;
        static constexpr int32_t kMaxFileDevices = 1024;
        static constexpr size_t kMaxFileText = 64 * 1024;

        // Without growth the maximum is the buffer size; a negative maximum or step takes
        // 256 MiB or 1 MiB.
        explicit InputEventTrace(int64_t bufferSizeInBytes = 1024 * 1024, bool growBuffer = false,
                                 int64_t maxBufferSizeInBytes = -1, int64_t growIncrementSizeInBytes = -1);
        // The same, recording only `device`'s events (and frame markers); ArgumentNullException
        // for no device.
        explicit InputEventTrace(const InputDevice* device, int64_t bufferSizeInBytes = 1024 * 1024,
                                 bool growBuffer = false, int64_t maxBufferSizeInBytes = -1,
                                 int64_t growIncrementSizeInBytes = -1);
        InputEventTrace(const InputEventTrace&) = delete;
        InputEventTrace& operator=(const InputEventTrace&) = delete;

        int64_t eventCount() const { return m_EventCount; }
        int64_t totalEventSizeInBytes() const { return m_EventSizeInBytes; }
        int64_t allocatedSizeInBytes() const { return m_Buffer != nullptr ? m_EventBufferSize : 0; }
        int64_t maxSizeInBytes() const { return m_MaxEventBufferSize; }
        int32_t deviceId = 0; // when not 0, only this device's events (and frame events) are kept
        // When set, only the events it accepts are recorded (the device is null for frame
        // markers and events of no known device). Consulted while recording from a manager,
        // after the device filter: it is never asked about another device's events.
        std::function<bool(const InputEvent&, InputDevice*)> onFilterEvent;
        // Called with the stored copy of every event recorded, in the order added; adding a
        // callback returns its id for RemoveOnEvent.
        int32_t AddOnEvent(std::function<void(const InputEvent&)> callback);
        void RemoveOnEvent(int32_t id);
        // Whether a "FRME" marker goes before each update while recording from a manager;
        // a change while enabled takes effect from the next update.
        bool recordFrameEvents() const { return m_RecordFrameEvents; }
        void SetRecordFrameEvents(bool value);
        const std::vector<DeviceInfo>& deviceInfos() const { return m_DeviceInfos; }
        // The recorded description of a device id; none when the trace holds none.
        const DeviceInfo* FindDeviceInfo(int32_t id) const;
        // A description of a device as the trace records it (no layout JSON for built-in ones).
        static DeviceInfo DescribeDevice(const InputDevice& device);
        int32_t changeCounter() const { return m_ChangeCounter; }

        ~InputEventTrace();

        // Allocates the ring on first use. Recording itself is RecordEvent.
        void Enable();
        // As Enable, and records what `manager` processes: every event of each update with its
        // device's description and, with frame markers (recordFrameEvents), a "FRME" event
        // before each update, until Disable or the trace goes (the manager must outlive the
        // recording).
        void Enable(InputManager& manager);
        void Enable(InputManager& manager, bool recordFrameEvents);
        // Stops recording (and leaves the manager's listener lists).
        void Disable();
        // Stops recording and gives a controller that plays the trace into `manager`
        // (Traces/InputEventReplay.h).
        std::unique_ptr<ReplayController> Replay(InputManager& manager);
        bool enabled() const { return m_Enabled; }

        // One event the input system processed, with its device's description (null for none
        // or a frame event). Handled, filtered, oversized or unplaceable events are skipped.
        void RecordEvent(const InputEvent& event, const DeviceInfo* device = nullptr);
        void Clear();
        // Disable and Clear, and the ring's memory goes too (a later Enable allocates anew).
        void Dispose();
        // ArgumentException for a size of 0 or less.
        bool Resize(int64_t newSizeInBytes);
        // The walk: a null event gives the oldest; false after the newest.
        bool GetNextEvent(const InputEvent*& event) const;
        // A walk that notices changes: MoveNext raises InvalidOperationException once the
        // trace's contents changed since the enumerator was made or reset, and
        // ObjectDisposedException after Dispose. The trace must outlive it.
        class Enumerator
        {
          public:
            explicit Enumerator(const InputEventTrace& trace) : m_Trace(&trace), m_ChangeCounter(trace.changeCounter())
            {
            }
            bool MoveNext();
            const InputEvent* Current() const { return m_Current; }
            void Reset();
            void Dispose()
            {
                m_Trace = nullptr;
                m_Current = nullptr;
            }

          private:
            const InputEventTrace* m_Trace;
            int32_t m_ChangeCounter;
            const InputEvent* m_Current = nullptr;
        };
        Enumerator GetEnumerator() const { return Enumerator(*this); }

        std::vector<uint8_t> WriteTo() const;
        void ReadFrom(const uint8_t* bytes, size_t size);
        void WriteTo(const std::string& path) const;
        void ReadFrom(const std::string& path);
        // A new trace of 1 MiB (and at most that) read from the file: ReadFrom's errors.
        static std::unique_ptr<InputEventTrace> LoadFrom(const std::string& path);

        // The engine's runtime platform value that WriteTo puts in a file's header, read when
        // the file is written. The host installs where it comes from (null: none, and files
        // say 0). Readers ignore the field, so files of either kind load alike.
        static void InstallRuntimePlatform(int32_t (*platform)());
        static int32_t runtimePlatform();

      private:
        // The manager's event listener while recording.
        void OnInputEvent(InputEventPtr eventPtr, InputDevice* device);
        uint8_t* BufferEnd() const { return m_Buffer.get() + m_EventBufferSize; }
        void OnBeforeUpdate();

        int32_t m_ChangeCounter = 0;
        bool m_Enabled = false;
        int64_t m_EventBufferSize = 0;
        int64_t m_MaxEventBufferSize = 0;
        int64_t m_GrowIncrementSize = 0;
        int64_t m_EventCount = 0;
        int64_t m_EventSizeInBytes = 0;
        std::unique_ptr<uint8_t[]> m_Buffer;
        uint8_t* m_EventBufferHead = nullptr;
        uint8_t* m_EventBufferTail = nullptr;
        bool m_HasWrapped = false;
        std::vector<DeviceInfo> m_DeviceInfos;
        InputManager* m_Manager = nullptr;
        int32_t m_EventListener = 0;
        int32_t m_FrameListener = 0;
        bool m_RecordFrameEvents = true;
        std::vector<std::pair<int32_t, std::function<void(const InputEvent&)>>> m_EventListeners;
        int32_t m_NextEventListenerId = 0;
    };
} // namespace KolviEngine::InputSystem::LowLevel
