/*
 * Records input events into a byte ring and turns that ring into a trace file and back. Enable
 * hooks a manager's callbacks, which filter events and hand them to RecordEvent; that copies them
 * in at the tail and, once the ring may not grow, drops the oldest at the head. GetNextEvent walks
 * from head to tail, and WriteTo, Resize and the enumerator rely on that walk. Event pointers it
 * gives out point into the ring, so recording, resizing, clearing and loading bump a change
 * counter that makes a running enumerator throw.
 */
#include "input/Traces/InputEventTrace.h"

#include "input/Devices/InputManager.h"
#include "input/Events/InputRuntimeClock.h"
#include "input/Processors/InputProcessors.h"
#include "input/Utilities/InputErrors.h"

#include "platform/hostkit/RegularFile.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

namespace KolviEngine::InputSystem::LowLevel
{
    namespace
    {
        // Growth with the default maximum stops at the size ReadFrom still accepts, unless the
        // initial buffer was already larger.
        constexpr int64_t kDefaultMaxSize = int64_t(InputEventTrace::kMaxFileEventBytes);
        constexpr int64_t kDefaultGrowStep = 1024 * 1024;
        // The smallest event accepted, and also the smallest gap at the end of the buffer that can
        // hold a cleared header as an end-of-lap mark.
        constexpr uint32_t kHeader = InputEvent::kBaseEventSize;
        // Markers belong to no device, so the device filters let this type through.
        constexpr FourCC kFrameEvent = FourCC(u'F', u'R', u'M', u'E');
        // Shared by all traces; while it is null, runtimePlatform() reports 0.
        int32_t (*g_RuntimePlatform)() = nullptr;

        // A bounded cursor over the file's bytes: every read checks what is left.
        class TraceReader
        {
          public:
            // Borrows the bytes, which must outlive the reader.
            TraceReader(const uint8_t* bytes, size_t size) : m_Bytes(bytes), m_Size(size) {}
            size_t left() const { return m_Size - m_At; }
            void Bytes(void* out, size_t count)
            {
                // Compared with what is left instead of adding to m_At, so a huge count cannot
                // overflow past the check.
                if (count > left())
                    throw InputOutputError("the input trace ends early");
                std::memcpy(out, m_Bytes + m_At, count);
                m_At += count;
            }
            // Copies raw bytes in the host's byte order, so T must be trivially copyable. Going
            // through memcpy also allows odd positions, which occur after texts and unpadded
            // events.
            template <class T> T Read()
            {
                T value;
                Bytes(&value, sizeof(value));
                return value;
            }
            // The length comes first, 7 bits per byte with the lowest group first, and a set high
            // bit means another byte follows: AC 02 gives 44 + (2 << 7) = 300.
            std::string Text()
            {
                uint32_t length = 0;
                for (int shift = 0;; shift += 7)
                {
                    // Shifts 0 to 28 allow five length bytes; a sixth would shift past 32 bits.
                    if (shift > 28)
                        throw InputOutputError("a text length of the input trace is malformed");
                    const uint8_t b = Read<uint8_t>();
                    length |= uint32_t(b & 0x7F) << shift;
                    if ((b & 0x80) == 0)
                        break;
                }
                // Tested before the string is built, so a corrupt length costs no large
                // allocation.
                if (length > InputEventTrace::kMaxFileText || length > left())
                    throw InputOutputError("a text of the input trace runs past its bounds");
                std::string text(reinterpret_cast<const char*>(m_Bytes + m_At), length);
                m_At += length;
                return text;
            }

          private:
            const uint8_t* m_Bytes;
            size_t m_Size;
            size_t m_At = 0;
        };

        class TraceWriter
        {
          public:
            // The counterpart of TraceReader::Read: raw host-order bytes with no padding between
            // values.
            template <class T> void Write(T value)
            {
                const uint8_t* p = reinterpret_cast<const uint8_t*>(&value);
                out.insert(out.end(), p, p + sizeof(value));
            }
            void Bytes(const void* data, size_t count)
            {
                const uint8_t* p = static_cast<const uint8_t*>(data);
                out.insert(out.end(), p, p + count);
            }
            void Text(const std::string& text)
            {
                uint32_t length = uint32_t(text.size());
                // The body runs at least once, so an empty text still writes its single 0 length
                // byte.
                do
                {
                    uint8_t b = length & 0x7F;
                    length >>= 7;
                    if (length != 0)
                        b |= 0x80;
                    Write(b);
                } while (length != 0);
                Bytes(text.data(), text.size());
            }
            std::vector<uint8_t> out;
        };

        // A view in place, not a copy: p must be the start of a stored event, and the reference
        // lasts only as long as those bytes do.
        const InputEvent& EventAt(const uint8_t* p)
        {
            return *reinterpret_cast<const InputEvent*>(p);
        }
    } // namespace

    InputEventTrace::InputEventTrace(int64_t bufferSize, bool growBuffer, int64_t maxSize, int64_t growStep)
        // A negative size would ask for more memory than there is: it makes an empty ring.
        : m_EventBufferSize(std::max<int64_t>(bufferSize, 0))
    {
        // Without growth maxSize is ignored and the maximum is the initial size. The next line
        // keeps the maximum from falling below the buffer: size 1000 with maxSize 500 gives 1000.
        // Nothing is allocated until Enable or a load.
        m_MaxEventBufferSize = growBuffer ? (maxSize < 0 ? kDefaultMaxSize : maxSize) : m_EventBufferSize;
        m_MaxEventBufferSize = std::max(m_MaxEventBufferSize, m_EventBufferSize);
        m_GrowIncrementSize = growStep < 0 ? kDefaultGrowStep : growStep;
    }

    InputEventTrace::InputEventTrace(const InputDevice* device, int64_t bufferSize, bool growBuffer, int64_t maxSize,
                                     int64_t growStep)
        : InputEventTrace(bufferSize, growBuffer, maxSize, growStep)
    {
        // Only the id is kept, so the trace does not depend on the device's lifetime.
        if (device == nullptr)
            throw ArgumentNullException("device");
        deviceId = device->deviceId();
    }

    // Without a manager this only provides the buffer and sets the flag; events then come from
    // direct RecordEvent calls. An existing buffer is kept, so earlier events survive a pause in
    // recording.
    void InputEventTrace::Enable()
    {
        if (m_Buffer == nullptr)
            m_Buffer = std::make_unique<uint8_t[]>(size_t(m_EventBufferSize));
        m_Enabled = true;
    }

    // The listeners capture this trace's address, so they must be gone before it is. A manager the
    // trace is enabled on therefore has to outlive it or be detached first by Disable.
    InputEventTrace::~InputEventTrace()
    {
        Disable();
    }

    // No buffer exists yet, so ReadFrom adopts one of exactly the file's event size. The 1 MiB
    // given here remains as the maximum: a smaller trace can still grow up to it when recording
    // continues.
    std::unique_ptr<InputEventTrace> InputEventTrace::LoadFrom(const std::string& path)
    {
        auto trace = std::make_unique<InputEventTrace>(1024 * 1024, false, 1024 * 1024);
        trace->ReadFrom(path);
        return trace;
    }

    void InputEventTrace::Enable(InputManager& manager, bool recordFrameEvents)
    {
        // Set first, since Enable(manager) reads it to decide on the frame listener.
        m_RecordFrameEvents = recordFrameEvents;
        Enable(manager);
    }

    void InputEventTrace::Enable(InputManager& manager)
    {
        // Drops the listeners of an earlier Enable, so enabling twice or switching managers does
        // not record events twice.
        Disable();
        Enable();
        m_Manager = &manager;
        m_EventListener = manager.AddEventListener([this](InputEventPtr eventPtr, InputDevice* device)
                                                   { OnInputEvent(eventPtr, device); });
        if (m_RecordFrameEvents)
            m_FrameListener = manager.AddBeforeUpdateListener([this] { OnBeforeUpdate(); });
    }

    // Takes effect at once while a manager is attached; otherwise only the flag changes and the
    // next Enable(manager) acts on it.
    void InputEventTrace::SetRecordFrameEvents(bool value)
    {
        if (value == m_RecordFrameEvents)
            return;
        m_RecordFrameEvents = value;
        if (m_Manager == nullptr)
            return;
        // A listener id of 0 stands for not subscribed.
        if (value && m_FrameListener == 0)
            m_FrameListener = m_Manager->AddBeforeUpdateListener([this] { OnBeforeUpdate(); });
        else if (!value && m_FrameListener != 0)
        {
            m_Manager->RemoveUpdateListener(m_FrameListener);
            m_FrameListener = 0;
        }
    }

    void InputEventTrace::OnBeforeUpdate()
    {
        if (!m_Enabled || !m_RecordFrameEvents)
            return;
        const InputEvent frame = FrameBeginEvent::Create(InputRuntimeClock::currentTime()).baseEvent;
        // A marker goes through the same filter as events, with a null device, so the callback
        // must cope with null.
        if (onFilterEvent && !onFilterEvent(frame, nullptr))
            return;
        RecordEvent(frame);
    }

    // The callback gets the event as stored in the ring. Ids keep counting up, so removing with an
    // old id does not hit a newer listener.
    int32_t InputEventTrace::AddOnEvent(std::function<void(const InputEvent&)> callback)
    {
        m_EventListeners.emplace_back(++m_NextEventListenerId, std::move(callback));
        return m_NextEventListenerId;
    }

    void InputEventTrace::RemoveOnEvent(int32_t id)
    {
        std::erase_if(m_EventListeners, [id](const auto& entry) { return entry.first == id; });
    }

    void InputEventTrace::OnInputEvent(InputEventPtr eventPtr, InputDevice* device)
    {
        const InputEvent& event = *eventPtr.data();
        if (!m_Enabled || event.handled())
            return;
        // The device filter comes before the callback: it is asked only about this device's
        // events and frame markers.
        if (deviceId != 0 && event.deviceId != deviceId && event.type != kFrameEvent)
            return;
        if (onFilterEvent && !onFilterEvent(event, device))
            return;
        // Without a device there is nothing to describe; the event is stored alone.
        if (device == nullptr)
            return RecordEvent(event);
        // RecordEvent keeps only the first description per device id. The FindDeviceInfo test
        // below therefore spares loading the layout's JSON again for a device already listed.
        DeviceInfo info = DescribeDevice(*device);
        // A generated layout goes with the trace, so a replay elsewhere can build the device.
        if (m_Manager != nullptr && FindDeviceInfo(device->deviceId()) == nullptr &&
            m_Manager->layouts().IsGeneratedLayout(device->internedLayout()))
            info.m_FullLayoutJson = m_Manager->layouts().LoadLayout(device->internedLayout());
        RecordEvent(event, &info);
    }

    // Stops recording but keeps events and buffer, so the trace can still be read, saved or
    // enabled again. Repeated calls do nothing more, because m_Manager is null after the first.
    void InputEventTrace::Disable()
    {
        m_Enabled = false;
        if (m_Manager == nullptr)
            return;
        m_Manager->RemoveEventListener(m_EventListener);
        if (m_FrameListener != 0)
            m_Manager->RemoveUpdateListener(m_FrameListener);
        m_Manager = nullptr;
        m_EventListener = m_FrameListener = 0;
    }

    // Null for an unknown id. The pointer goes into a vector that grows as devices are recorded,
    // so it should not be held across a recording.
    const InputEventTrace::DeviceInfo* InputEventTrace::FindDeviceInfo(int32_t id) const
    {
        for (const DeviceInfo& info : m_DeviceInfos)
            if (info.deviceId == id)
                return &info;
        return nullptr;
    }

    // Leaves the layout JSON empty; OnInputEvent fills it in for generated layouts.
    InputEventTrace::DeviceInfo InputEventTrace::DescribeDevice(const InputDevice& device)
    {
        DeviceInfo info;
        info.deviceId = device.deviceId();
        info.layout = device.layout();
        info.stateFormat = device.stateBlock().format;
        info.stateSizeInBytes = int32_t(device.stateBlock().alignedSizeInBytes());
        return info;
    }

    // The buffer stays allocated. With a null head GetNextEvent finds nothing, and RecordEvent
    // points head and tail at the buffer again because the count is 0.
    void InputEventTrace::Clear()
    {
        m_EventCount = 0;
        m_EventSizeInBytes = 0;
        m_EventBufferHead = m_EventBufferTail = nullptr;
        m_DeviceInfos.clear();
        ++m_ChangeCounter;
    }

    // The trace remains usable: a later Enable allocates a buffer of the same size.
    void InputEventTrace::Dispose()
    {
        Disable();
        Clear();
        m_Buffer.reset();
    }

    bool InputEventTrace::Enumerator::MoveNext()
    {
        if (m_Trace == nullptr)
            throw ObjectDisposedException("the trace's enumerator has been disposed");
        // Must come before the step, which reads through m_Current: after a change those bytes may
        // be overwritten or freed.
        if (m_Trace->changeCounter() != m_ChangeCounter)
            throw InvalidOperationException("the trace has been modified while being enumerated");
        return m_Trace->GetNextEvent(m_Current);
    }

    void InputEventTrace::Enumerator::Reset()
    {
        if (m_Trace == nullptr)
            throw ObjectDisposedException("the trace's enumerator has been disposed");
        m_Current = nullptr;
        // Taking over the current counter makes an enumerator usable again after the trace has
        // changed.
        m_ChangeCounter = m_Trace->changeCounter();
    }

    // Null asks for the oldest event; otherwise the pointer must be one this trace handed out and
    // still holds. At the end it returns false and leaves the pointer on the last event.
    bool InputEventTrace::GetNextEvent(const InputEvent*& event) const
    {
        if (m_Buffer == nullptr || m_EventBufferHead == nullptr || m_EventCount == 0)
            return false;
        if (event == nullptr)
        {
            event = &EventAt(m_EventBufferHead);
            return true;
        }
        const uint8_t* current = reinterpret_cast<const uint8_t*>(event);
        // Events are stored at rounded sizes: one of 30 bytes takes 32, so the next starts 32
        // bytes on.
        const uint8_t* next = current + AlignTo4(event->sizeInBytes);
        // Tested before anything is read at next, since the bytes at the tail are not an event.
        if (next == m_EventBufferTail)
            return false;
        // The end of a lap: too little room for a header, or the cleared header there.
        if (BufferEnd() - next < int64_t(kHeader) || EventAt(next).sizeInBytes == 0)
        {
            // An event at the buffer's start with nothing after it is the only one; going round
            // would return it again forever.
            if (current == m_Buffer.get())
                return false;
            next = m_Buffer.get();
            if (next == m_EventBufferTail)
                return false;
        }
        event = &EventAt(next);
        return true;
    }

    // Makes room by growing, starting a new lap or dropping old events, then copies the event in
    // and tells the listeners. Handled or undersized events, those of other devices and those
    // larger than the maximum are ignored without an error, as is any event while there is no
    // buffer.
    void InputEventTrace::RecordEvent(const InputEvent& event, const DeviceInfo* device)
    {
        if (event.handled() || event.sizeInBytes < kHeader)
            return;
        if (deviceId != 0 && event.deviceId != deviceId && event.type != kFrameEvent)
            return;
        if (m_Buffer == nullptr)
            return;
        // Rounding keeps each event's start a multiple of 4 from the buffer's start, so headers
        // can be read in place.
        const int64_t size = AlignTo4(event.sizeInBytes);
        if (size > m_MaxEventBufferSize)
            return;
        // Covers the first event as well as the first after Clear, when both pointers are null.
        if (m_EventCount == 0)
            m_EventBufferHead = m_EventBufferTail = m_Buffer.get();

        // One oldest event less.
        auto dropHead = [this]()
        {
            // Read before the head moves off the event. The head then steps as GetNextEvent does,
            // going to the buffer's start at the end of a lap, so count, byte total and walk
            // agree.
            const int64_t dropped = AlignTo4(EventAt(m_EventBufferHead).sizeInBytes);
            --m_EventCount;
            m_EventSizeInBytes -= dropped;
            m_EventBufferHead += dropped;
            if (m_EventCount == 0)
                m_EventBufferHead = m_EventBufferTail;
            else if (BufferEnd() - m_EventBufferHead < int64_t(kHeader) || EventAt(m_EventBufferHead).sizeInBytes == 0)
                m_EventBufferHead = m_Buffer.get();
        };

        // An event is never split across the end of the buffer: either the ring grows or the event
        // opens a new lap.
        if (m_EventBufferTail + size > BufferEnd())
        {
            // Only a ring that has not wrapped grows; afterwards new events replace old ones.
            if (!m_HasWrapped && m_EventBufferSize < m_MaxEventBufferSize)
            {
                // The step is raised to the event's size so that one growth is enough: size 1000,
                // step 100 and an event of 300 give 1300, not 1100. The maximum may cut this short
                // and Resize may fail for lack of memory, hence the second test for room below.
                const int64_t grown =
                    std::min(m_EventBufferSize + std::max(m_GrowIncrementSize, size), m_MaxEventBufferSize);
                if (grown >= size)
                    Resize(grown);
                if (m_EventCount == 0)
                    m_EventBufferHead = m_EventBufferTail = m_Buffer.get();
            }
            if (m_EventBufferTail + size > BufferEnd())
            {
                // Growth did not help and even an empty ring could not hold the event.
                if (size > m_EventBufferSize)
                    return;
                // The events above the write position are the oldest: a new lap starts below
                // them, so they go first (each one counted out).
                while (m_EventCount > 0 && m_EventBufferHead > m_EventBufferTail)
                    dropHead();
                m_HasWrapped = true;
                // The cleared header tells GetNextEvent and dropHead that the lap ends here. A gap
                // smaller than a header needs no mark, as they check for that too.
                if (BufferEnd() - m_EventBufferTail >= int64_t(kHeader))
                    std::memset(m_EventBufferTail, 0, kHeader);
                m_EventBufferTail = m_Buffer.get();
                if (m_EventCount == 0)
                    m_EventBufferHead = m_EventBufferTail;
            }
        }
        // Room before the oldest event of the lap ahead.
        while (m_EventCount > 0 && m_HasWrapped && m_EventBufferHead >= m_EventBufferTail &&
               m_EventBufferTail + size > m_EventBufferHead)
            dropHead();

        // Copies the event's own size, not the rounded one; up to 3 padding bytes keep old
        // contents, which WriteTo does not write out.
        std::memcpy(m_EventBufferTail, &event, event.sizeInBytes);
        m_EventBufferTail += size;
        ++m_ChangeCounter;
        ++m_EventCount;
        m_EventSizeInBytes += size;
        // A description stays listed even after all events of its device have been dropped from
        // the ring.
        if (device != nullptr &&
            std::none_of(m_DeviceInfos.begin(), m_DeviceInfos.end(),
                         [&](const DeviceInfo& info) { return info.deviceId == device->deviceId; }))
            m_DeviceInfos.push_back(*device);
        if (m_EventListeners.empty())
            return;
        // Refers to the ring's copy, which a later recording may overwrite, so a callback that
        // needs the event longer must copy it.
        const InputEvent& stored = EventAt(m_EventBufferTail - size);
        // A callback may remove itself (or another) while it runs: walk a copy.
        const auto listeners = m_EventListeners;
        // A listener removed by an earlier one in this walk is still called this once.
        for (const auto& listener : listeners)
            listener.second(stored);
    }

    // Moves the events into a new buffer, packed from its start; shrinking loses the oldest. False
    // means the memory was not available and the trace is unchanged.
    bool InputEventTrace::Resize(int64_t newSize)
    {
        if (newSize <= 0)
            throw ArgumentException("the trace's size must be positive");
        if (newSize == m_EventBufferSize)
            return true;
        // The old buffer stays in place until the copying is done, as the events are read from it.
        std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[size_t(newSize)]);
        if (buffer == nullptr)
            return false;
        int64_t count = 0, bytes = 0;
        if (m_EventCount > 0)
        {
            // Events of a wrapped ring do not lie in one run from the head, so they are gathered
            // one by one; otherwise a single copy does.
            if (newSize < m_EventBufferSize || m_HasWrapped)
            {
                // The newest events that fit, in order.
                std::vector<const InputEvent*> events;
                for (const InputEvent* e = nullptr; GetNextEvent(e);)
                    events.push_back(e);
                size_t first = events.size();
                int64_t kept = 0;
                // Goes back from the newest and stops at the first that does not fit, so no gap
                // arises. Sizes 40, 60, 32 into 100: 32, then 92, then 132 is too much, so the
                // last two stay.
                while (first > 0 && kept + AlignTo4(events[first - 1]->sizeInBytes) <= newSize)
                    kept += AlignTo4(events[--first]->sizeInBytes);
                for (size_t i = first; i < events.size(); ++i)
                {
                    std::memcpy(buffer.get() + bytes, events[i], events[i]->sizeInBytes);
                    bytes += AlignTo4(events[i]->sizeInBytes);
                    ++count;
                }
                // The events lie in one run again, so RecordEvent may grow the ring once more.
                m_HasWrapped = false;
            }
            else
            {
                std::memcpy(buffer.get(), m_EventBufferHead, size_t(m_EventSizeInBytes));
                bytes = m_EventSizeInBytes;
                count = m_EventCount;
            }
        }
        // Frees the old buffer, and with it every event pointer handed out before.
        m_Buffer = std::move(buffer);
        m_EventBufferSize = newSize;
        // An explicit resize beyond the maximum raises it, keeping the maximum at least the
        // buffer's size.
        m_MaxEventBufferSize = std::max(m_MaxEventBufferSize, newSize);
        m_EventCount = count;
        m_EventSizeInBytes = bytes;
        m_EventBufferHead = m_Buffer.get();
        m_EventBufferTail = m_Buffer.get() + bytes;
        ++m_ChangeCounter;
        return true;
    }

    void InputEventTrace::InstallRuntimePlatform(int32_t (*platform)())
    {
        g_RuntimePlatform = platform;
    }

    int32_t InputEventTrace::runtimePlatform()
    {
        return g_RuntimePlatform != nullptr ? g_RuntimePlatform() : 0;
    }

    // Field order and widths must match ReadFrom. Events go out oldest first through GetNextEvent,
    // so a wrapped ring becomes one plain run.
    std::vector<uint8_t> InputEventTrace::WriteTo() const
    {
        TraceWriter w;
        w.Write(int32_t(kFileFormat));
        w.Write(kFileVersion);
        // Bit 0 tells a reader the events were processed in fixed updates.
        w.Write(int32_t(InputSettings::current().updateMode == EventProcessingMode::InFixedUpdate ? 1 : 0));
        w.Write(runtimePlatform());
        w.Write(uint64_t(m_EventCount));
        // The sum of rounded sizes, which can exceed the bytes that follow: a 30-byte event counts
        // 32 here but is written as 30.
        w.Write(uint64_t(m_EventSizeInBytes));
        for (const InputEvent* e = nullptr; GetNextEvent(e);)
            w.Bytes(e, e->sizeInBytes);
        const size_t section = w.out.size();
        w.Write(int32_t(m_DeviceInfos.size()));
        for (const DeviceInfo& info : m_DeviceInfos)
        {
            w.Write(info.deviceId);
            w.Text(info.layout);
            w.Write(int32_t(info.stateFormat));
            w.Write(info.stateSizeInBytes);
            w.Text(info.m_FullLayoutJson);
        }
        // Counts from the device count up to here, without this value itself. ReadFrom goes
        // through the section field by field and does not read it.
        w.Write(int64_t(w.out.size() - section));
        return std::move(w.out);
    }

    void InputEventTrace::ReadFrom(const uint8_t* bytes, size_t size)
    {
        // Null with size 0 passes and then fails at the first read as a trace that ends early.
        if (bytes == nullptr && size != 0)
            throw ArgumentNullException("stream");
        TraceReader r(bytes, size);
        const int32_t magic = r.Read<int32_t>();
        if (magic != int32_t(kFileFormat))
            throw InputOutputError("not an input trace: the file starts with '" + FourCC(magic).ToString() + "'");
        const int32_t version = r.Read<int32_t>();
        // Older versions are accepted and read with this same layout.
        if (version > kFileVersion)
            throw InputOutputError("input trace version " + std::to_string(version) + " is newer than this reader's " +
                                   std::to_string(kFileVersion));
        r.Read<int32_t>(); // flags
        r.Read<int32_t>(); // the writer's platform: 0 in files of hosts without one
        const uint64_t eventCount = r.Read<uint64_t>();
        const uint64_t totalSize = r.Read<uint64_t>();
        // Either zero makes an empty trace. The ring is released, so RecordEvent ignores events
        // until Enable allocates one.
        if (eventCount == 0 || totalSize == 0)
        {
            m_Buffer.reset();
            m_EventBufferHead = m_EventBufferTail = nullptr;
            m_EventCount = m_EventSizeInBytes = 0;
            ++m_ChangeCounter;
            return;
        }
        // Each stored event takes at most 3 bytes more than its bytes in the file.
        if (totalSize > kMaxFileEventBytes || totalSize > 2 * uint64_t(r.left()))
            throw InputOutputError("the input trace claims " + std::to_string(totalSize) +
                                   " bytes of events, more than it holds");
        // Allocated only after the claimed size was held against the bytes left, so a short file
        // cannot ask for a huge buffer.
        std::unique_ptr<uint8_t[]> buffer = std::make_unique<uint8_t[]>(size_t(totalSize));
        uint64_t read = 0, stored = 0;
        while (read < eventCount && stored < totalSize)
        {
            // These 8 bytes are read first because they hold the size that tells how many more
            // belong to the event. The copy below needs InputEvent to begin with type, size and
            // device id in this order.
            InputEvent header{};
            header.type = FourCC(r.Read<int32_t>());
            header.sizeInBytes = r.Read<uint16_t>();
            header.deviceId = r.Read<uint16_t>();
            // Also keeps the subtraction of 8 below from wrapping round to a huge count.
            if (header.sizeInBytes < kHeader)
                throw InputOutputError("an input trace event is smaller than its header");
            // The rounded size is what must fit: a 30-byte event with only 30 bytes of room left
            // is refused.
            if (stored + AlignTo4(header.sizeInBytes) > totalSize)
                throw InputOutputError("an input trace event runs past the trace's events");
            uint8_t* at = buffer.get() + stored;
            std::memcpy(at, &header, 8);
            r.Bytes(at + 8, header.sizeInBytes - 8u);
            stored += AlignTo4(header.sizeInBytes);
            ++read;
        }
        const int32_t deviceCount = r.Read<int32_t>();
        // Checked before the vector is sized; a negative count would turn into an enormous size_t.
        if (deviceCount < 0 || deviceCount > kMaxFileDevices)
            throw InputOutputError("the input trace lists " + std::to_string(deviceCount) + " devices");
        std::vector<DeviceInfo> devices(static_cast<size_t>(deviceCount));
        for (DeviceInfo& info : devices)
        {
            info.deviceId = r.Read<int32_t>();
            info.layout = r.Text();
            info.stateFormat = FourCC(r.Read<int32_t>());
            info.stateSizeInBytes = r.Read<int32_t>();
            info.m_FullLayoutJson = r.Text();
        }
        // A ring already big enough keeps its size, so recording on after a load has the room
        // the trace was given; the file was read aside first so a failure left it untouched.
        if (m_Buffer != nullptr && m_EventBufferSize >= int64_t(totalSize))
            std::memcpy(m_Buffer.get(), buffer.get(), size_t(stored));
        else
        {
            // The adopted buffer has no spare room, so the next recorded event grows the ring if
            // the maximum allows, or starts a new lap.
            m_Buffer = std::move(buffer);
            m_EventBufferSize = int64_t(totalSize);
            m_MaxEventBufferSize = std::max(m_MaxEventBufferSize, m_EventBufferSize);
        }
        m_EventBufferHead = m_Buffer.get();
        m_EventBufferTail = m_Buffer.get() + stored;
        // The number actually read, which is lower than the claimed count if the byte total was
        // reached first.
        m_EventCount = int64_t(read);
        m_EventSizeInBytes = int64_t(stored);
        // Loaded events lie in one run from the buffer's start, whatever the ring looked like
        // before.
        m_HasWrapped = false;
        m_DeviceInfos = std::move(devices);
        ++m_ChangeCounter;
    }

    void InputEventTrace::WriteTo(const std::string& path) const
    {
        if (path.empty())
            throw ArgumentNullException("filePath");
        // Built before the file is opened, since opening truncates it: a failure while building
        // leaves an existing file as it was.
        const std::vector<uint8_t> bytes = WriteTo();
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        if (!file)
            throw InputOutputError("could not write the input trace to " + path);
    }

    void InputEventTrace::ReadFrom(const std::string& path)
    {
        if (path.empty())
            throw ArgumentNullException("filePath");
        // No more than the largest trace a file may hold, with room for its device section; only
        // a regular file, opened without blocking (a FIFO in its place waits for no writer).
        constexpr size_t kMostBytes = size_t(kMaxFileEventBytes) * 2 + 16 * 1024 * 1024;
        std::string bytes;
        // Reads the whole file into memory first; each outcome other than Read throws, so parsing
        // starts only with complete contents.
        switch (hk::ReadRegularFile(path, kMostBytes, bytes))
        {
        case hk::FileReadResult::Read:
            break;
        case hk::FileReadResult::NotRegular:
            throw InputOutputError("the input trace " + path + " is not a regular file");
        case hk::FileReadResult::TooLarge:
            throw InputOutputError("the input trace " + path + " is larger than a trace can be");
        case hk::FileReadResult::CannotOpen:
        case hk::FileReadResult::ReadFailed:
            throw InputOutputError("could not open the input trace " + path);
        }
        // An empty file gets this far and fails at the first read.
        ReadFrom(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }
} // namespace KolviEngine::InputSystem::LowLevel
