/*
 * Collects input events and device registrations and hands them to the managed side at each
 * update. Events queued on the main thread go straight into a growable buffer, while those from
 * other threads pass through a ring that Update drains into that buffer. Update then offers the
 * buffer to the side and keeps what it leaves for the next time. One lock guards the device lists,
 * and the polling thread holds it for reading while it calls the devices. That thread starts with
 * the first device that wants polling and runs until it is told to quit.
 */
#include "Modules/Input/InputSystem.h"

#include "Modules/JSONSerialize/Public/JSONWrite.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/MainThreadId.h"
#include "Runtime/Utilities/ProcessClock.h"

#include <algorithm>
#include <cstring>

namespace
{
    InputSystemState* g_InputSystemState = nullptr;

    // Adding 3 and dropping the low two bits moves up to the next multiple of 4: 21 gives 24, and
    // 24 stays 24.
    constexpr uint32_t RoundUpTo4(uint32_t value)
    {
        return (value + 3u) & ~3u;
    }
    // The state bytes of one "DLTA" chunk: the largest that fits a 1024-byte record.
    constexpr uint32_t kDeltaChunkBytes = InputEventRecord::kMaxEventSize - InputEventRecord::kDeltaStateOffset;
} // namespace

double InputSystemGetCurrentTime()
{
    return GetTimeSinceStartup();
}

InputSystemState* GetInputSystemState()
{
    return g_InputSystemState;
}

void SetInputSystemState(InputSystemState* state)
{
    g_InputSystemState = state;
}

core::string InputDeviceDescription::ToJson(bool withCapabilities) const
{
    JSONWrite writer(0);
    // The writer's transfers take mutable references.
    InputDeviceDescription copy = *this;
    writer.Transfer(copy.interfaceName, "interface");
    writer.Transfer(copy.type, "type");
    writer.Transfer(copy.product, "product");
    writer.Transfer(copy.manufacturer, "manufacturer");
    writer.Transfer(copy.serial, "serial");
    writer.Transfer(copy.version, "version");
    if (withCapabilities)
        writer.Transfer(copy.capabilities, "capabilities");
    core::string text;
    writer.OutputToString(text);
    return text;
}

namespace
{
    // An event of 20 to 1024 bytes in 16-byte moves that may overlap: fixed-size copies the
    // compiler writes out, where a copy of the event's own length would be a library call for
    // every event. Up to 64 bytes (most events) they take no loop.
    inline void CopyEventBytes(uint8_t* to, const uint8_t* from, uint32_t size)
    {
        // One copy from each end covers 16 to 32 bytes: for 20 they are bytes 0-15 and 4-19. Above
        // 32 the inner pair fills the middle: for 40 it adds 16-31 and 8-23. A size under 16 would
        // reach in front of both pointers.
        if (size <= 64) [[likely]]
        {
            std::memcpy(to, from, 16);
            std::memcpy(to + size - 16, from + size - 16, 16);
            if (size > 32)
            {
                std::memcpy(to + 16, from + 16, 16);
                std::memcpy(to + size - 32, from + size - 32, 16);
            }
            return;
        }
        uint32_t at = 0;
        // The loop stops with 1 to 16 bytes left, and the last copy is aligned to the end: for 100
        // bytes the loop covers 0-95 and the final copy 84-99.
        for (; at + 16 < size; at += 16)
            std::memcpy(to + at, from + at, 16);
        std::memcpy(to + size - 16, from + size - 16, 16);
    }
} // namespace

InputSystemState::InputSystemState() : m_Ring(kRingSize), m_Own(kInitialBufferSize)
{
    m_Data = m_Own.data();
    m_Size = kInitialBufferSize;
}

InputSystemState::~InputSystemState()
{
    // The polling thread works on this object's members, so it has to end before they are
    // destroyed.
    if (m_PollingThread.IsRunning())
        m_PollingThread.WaitForExit(true);
}

// Events the update takes from the ring.
inline void InputSystemState::AppendOnMainThread(const void* event, uint32_t size)
{
    // Records start on 4-byte boundaries, but m_UsedBytes is not rounded: 30 bytes in use put the
    // next record at 32, and a 25-byte record there leaves 57.
    const int32_t start = int32_t(RoundUpTo4(uint32_t(m_UsedBytes)));
    if (m_Size < start + int32_t(size)) [[unlikely]]
        GrowBuffer(start, size);
    CopyEventBytes(m_Data + start, static_cast<const uint8_t*>(event), size);
    m_UsedBytes = start + int32_t(size);
    ++m_EventCount;
}

namespace
{
    // The calling thread's id, asked of the system once per thread: the queue compares it with
    // the main thread's for every event. 0 until the thread first queues.
    thread_local ThreadId t_QueueingThread = 0;
} // namespace

// Inline: the main thread's queue path; `start` is the copy's offset, with room and an id left.
inline void InputSystemState::AppendWithIdOnMainThread(uint8_t* record, uint32_t size, int32_t start)
{
    const uint32_t eventId = uint32_t(m_MainThreadIds++);
    uint8_t* copy = m_Data + start;
    CopyEventBytes(copy, record, size);
    m_UsedBytes = start + int32_t(size);
    ++m_EventCount;
    // The id goes into the copy and the caller's record after the copy: written first, the
    // copy's 16-byte read over the id's 4 bytes would wait for that store to retire.
    InputEventRecord::Write<uint32_t>(copy, InputEventRecord::kEventIdOffset, eventId);
    InputEventRecord::Write<uint32_t>(record, InputEventRecord::kEventIdOffset, eventId);
}

bool InputSystemState::QueueEvent(void* event)
{
    // Every case but a main-thread event with room and an id left ends in a tail call, so the
    // common path saves no registers.
    uint8_t* record = static_cast<uint8_t*>(event);
    // The size is unsigned, so one below the header wraps in the compare: 10 - 20 gives
    // 4294967286, far over the limit of 1004, while 1024 gives exactly 1004 and passes.
    const uint32_t size = InputEventRecord::Size(record);
    // One compare for both limits; below the header the id would land past the caller's record.
    if (size - InputEventRecord::kHeaderSize > InputEventRecord::kMaxEventSize - InputEventRecord::kHeaderSize)
        [[unlikely]]
        return QueueOutsideSizeLimits(record, size);
    if (!IsRecordedMainThreadId(t_QueueingThread)) [[unlikely]]
        return QueueAfterAskingTheThread(record, size);
    const int32_t start = int32_t(RoundUpTo4(uint32_t(m_UsedBytes)));
    if (m_MainThreadIds == m_MainThreadIdsEnd || m_Size < start + int32_t(size)) [[unlikely]]
        return QueueOnMainThreadAfterPreparing(record, size, start);
    AppendWithIdOnMainThread(record, size, start);
    return true;
}

bool InputSystemState::QueueAfterAskingTheThread(uint8_t* record, uint32_t size)
{
    if (t_QueueingThread == 0)
        t_QueueingThread = Thread::GetCurrentThreadID();
    if (!Thread::CurrentThreadIsMainThread())
        return QueueFromOtherThread(record, size);
    return QueueOnMainThreadAfterPreparing(record, size, int32_t(RoundUpTo4(uint32_t(m_UsedBytes))));
}

bool InputSystemState::QueueOnMainThreadAfterPreparing(uint8_t* record, uint32_t size, int32_t start)
{
    // Ids of a block taken with one atomic add: a locked add for every event was the largest
    // cost of queuing.
    if (m_MainThreadIds == m_MainThreadIdsEnd)
    {
        // Other threads draw single ids from the same counter, so ids do not show the order of
        // queuing. Relaxed order is enough because no other data is published with the number.
        m_MainThreadIds = m_NextEventId.fetch_add(kMainThreadIdBlock, std::memory_order_relaxed);
        m_MainThreadIdsEnd = m_MainThreadIds + kMainThreadIdBlock;
    }
    if (m_Size < start + int32_t(size))
        GrowBuffer(start, size);
    AppendWithIdOnMainThread(record, size, start);
    return true;
}

bool InputSystemState::QueueOutsideSizeLimits(uint8_t* record, uint32_t size)
{
    if (size < InputEventRecord::kHeaderSize || InputEventRecord::Type(record) != uint32_t(InputEventType::kState))
        return false;
    return QueueStateInChunks(record, size);
}

bool InputSystemState::QueueFromOtherThread(uint8_t* record, uint32_t size)
{
    const uint32_t eventId = uint32_t(m_NextEventId.fetch_add(1, std::memory_order_relaxed));
    InputEventRecord::Write<uint32_t>(record, InputEventRecord::kEventIdOffset, eventId);
    MultiWriterSingleReaderAtomicCircularBuffer::Reservation reservation = m_Ring.Reserve(size);
    if (!reservation)
        return false;
    m_Ring.Commit(reservation, record, size);
    // Counted only after the commit, with release order, so that an update that sees the count
    // also finds the event in the ring.
    m_RingEventCount.fetch_add(1, std::memory_order_release);
    return true;
}

// Sends a long state as delta events that each carry a slice and its offset. With 996 state bytes
// to a chunk, a 2024-byte record holds 2000 and gives slices at 0, 996 and 1992, the last one 8
// bytes long. The ids go to the chunks; the caller's record gets none.
bool InputSystemState::QueueStateInChunks(const uint8_t* event, uint32_t size)
{
    const uint32_t stateBytes = size - InputEventRecord::kStateOffset;
    const uint32_t format = InputEventRecord::Read<uint32_t>(event, InputEventRecord::kStateFormatOffset);
    uint8_t chunk[InputEventRecord::kMaxEventSize];
    for (uint32_t offset = 0; offset < stateBytes; offset += kDeltaChunkBytes)
    {
        const uint32_t length = std::min(kDeltaChunkBytes, stateBytes - offset);
        InputEventRecord::WriteHeader(chunk, uint32_t(InputEventType::kDelta),
                                      uint16_t(length + InputEventRecord::kDeltaStateOffset),
                                      InputEventRecord::DeviceId(event), InputEventRecord::Time(event));
        InputEventRecord::Write<uint32_t>(chunk, InputEventRecord::kStateFormatOffset, format);
        InputEventRecord::Write<uint32_t>(chunk, InputEventRecord::kDeltaOffsetOffset, offset);
        std::memcpy(chunk + InputEventRecord::kDeltaStateOffset, event + InputEventRecord::kStateOffset + offset,
                    length);
        QueueEvent(chunk);
    }
    return true;
}

// Raises the usable length until the record fits. With 2048 usable, a start of 2040 and a size of
// 100, 2140 bytes are needed and one step of 1024 gives 3072; storage of 2048 bytes is then
// replaced by 4096.
void InputSystemState::GrowBuffer(int32_t start, uint32_t size)
{
    int32_t newSize = m_Size;
    const int32_t step = std::max<int32_t>(int32_t(RoundUpTo4(size)), 1024);
    while (newSize < start + int32_t(size))
        newSize += step;
    if (int32_t(m_Own.size()) < newSize)
    {
        // The usable length grows by steps, the storage under it geometrically: a burst of
        // events in one update must not copy the buffer once per step.
        std::vector<uint8_t> grown(std::max(size_t(newSize), m_Own.size() * 2), 0);
        if (m_UsedBytes > 0)
            std::memcpy(grown.data(), m_Data, size_t(m_UsedBytes));
        m_Own.swap(grown);
        m_Data = m_Own.data();
    }
    m_Size = newSize;
}

// An event for an id that was not handed out is dropped without a message. A negative time means
// now; 0.0 is kept as it is.
void InputSystemState::QueueDeviceEvent(uint32_t type, int32_t deviceId, double time)
{
    if (deviceId <= 0 || deviceId > m_LastDeviceId.load(std::memory_order_acquire))
        return;
    if (time < 0.0)
        time = InputSystemGetCurrentTime();
    uint8_t event[InputEventRecord::kHeaderSize];
    InputEventRecord::WriteHeader(event, type, InputEventRecord::kHeaderSize, uint16_t(deviceId), time);
    QueueEvent(event);
}

bool InputSystemState::QueueInt32Event(uint32_t type, int32_t deviceId, int32_t value, double time)
{
    uint8_t event[InputEventRecord::kHeaderSize + 4];
    InputEventRecord::WriteHeader(event, type, sizeof(event), uint16_t(deviceId), time);
    InputEventRecord::Write<int32_t>(event, InputEventRecord::kHeaderSize, value);
    return QueueEvent(event);
}

// Takes the next id and leaves the descriptor for an update to announce. `callbacks` may be null:
// such a device is announced but not polled, and DeviceIOCTL answers -1 for it. The pointer is
// stored, not owned, so it has to stay valid while the entry exists.
uint32_t InputSystemState::RegisterDevice(const core::string& descriptor, InputDeviceCallbacks* callbacks)
{
    bool startPolling = false;
    uint32_t id = 0;
    {
        ReadWriteLock::AutoWriteLock lock(m_DeviceLock);
        const int32_t last = m_LastDeviceId.load(std::memory_order_relaxed);
        if (last >= kMaxDeviceId)
        {
            LogPrintf("Couldn't register input device (%s); exceeded maximum number of device registrations "
                      "(65535)\n",
                      descriptor.c_str());
            return 0;
        }
        id = uint32_t(last + 1);
        m_LastDeviceId.store(int32_t(id), std::memory_order_release);
        m_PendingRegistrations.push_back(InputDeviceRegistration{id, descriptor});
        if (callbacks != nullptr)
        {
            const bool wantsPolling = callbacks->WantsPolling();
            m_Devices.push_back(InputDeviceEntry{int32_t(id), callbacks, wantsPolling});
            startPolling = wantsPolling;
        }
    }
    // Started after the lock is released, because StartPollingThread may wait for an earlier run
    // of the thread, which takes the same lock.
    if (startPolling)
        StartPollingThread();
    return id;
}

uint32_t InputSystemState::RegisterDeviceDescription(const InputDeviceDescription& description,
                                                     InputDeviceCallbacks* callbacks)
{
    return RegisterDevice(description.ToJson(false), callbacks);
}

uint32_t InputSystemState::RegisterDeviceWithCapabilities(const InputDeviceDescription& description,
                                                          InputDeviceCallbacks* callbacks)
{
    return RegisterDevice(description.ToJson(true), callbacks);
}

uint32_t InputSystemState::AllocateDeviceId()
{
    ReadWriteLock::AutoWriteLock lock(m_DeviceLock);
    const int32_t last = m_LastDeviceId.load(std::memory_order_relaxed);
    if (last >= kMaxDeviceId)
        return 0;
    m_LastDeviceId.store(last + 1, std::memory_order_release);
    return uint32_t(last + 1);
}

void InputSystemState::RemoveDevice(int32_t deviceId, double time)
{
    // The event is queued for any id handed out, also one without callbacks. The write lock then
    // waits for a running polling pass to end, so the polling thread does not call the device
    // after this returns.
    QueueDeviceEvent(uint32_t(InputEventType::kDeviceRemoved), deviceId, time);
    ReadWriteLock::AutoWriteLock lock(m_DeviceLock);
    auto found = std::find_if(m_Devices.begin(), m_Devices.end(),
                              [deviceId](const InputDeviceEntry& entry) { return entry.deviceId == deviceId; });
    if (found != m_Devices.end())
        m_Devices.erase(found);
}

int64_t InputSystemState::DeviceIOCTL(int32_t deviceId, uint32_t code, void* buffer, int32_t size)
{
    InputDeviceCallbacks* callbacks = nullptr;
    {
        ReadWriteLock::AutoReadLock lock(m_DeviceLock);
        for (const InputDeviceEntry& entry : m_Devices)
        {
            if (entry.deviceId == deviceId)
            {
                callbacks = entry.callbacks;
                break;
            }
        }
    }
    return callbacks != nullptr ? callbacks->IOCTL(code, buffer, size) : -1;
}

// A refused update consumes nothing: registrations and events wait for the next one that the side
// accepts.
void InputSystemState::Update(NativeInputUpdateType updateType)
{
    if (m_ManagedSide == nullptr || !m_ManagedSide->ShouldRunUpdate(updateType))
        return;

    if (m_HasDeviceDiscoveredCallback)
    {
        // Taken out as a whole and announced after the lock is released, so a device registered
        // during an announcement waits for a later update.
        std::vector<InputDeviceRegistration> discovered;
        {
            ReadWriteLock::AutoReadLock lock(m_DeviceLock);
            discovered.swap(m_PendingRegistrations);
        }
        for (const InputDeviceRegistration& registration : discovered)
            m_ManagedSide->NotifyDeviceDiscovered(int32_t(registration.deviceId), registration.descriptor);
    }

    // Runs before the ring is drained, so events it queues on the main thread belong to this
    // update and stand ahead of the ring's.
    m_ManagedSide->NotifyBeforeUpdate(updateType);

    // The count is read once, so threads that keep queuing cannot hold the loop here; later
    // arrivals wait for the next update.
    const int64_t fromRing = m_RingEventCount.load(std::memory_order_acquire);
    uint8_t event[InputEventRecord::kMaxEventSize];
    for (int64_t i = 0; i < fromRing; ++i)
    {
        size_t length = 0;
        if (!m_Ring.Read(event, sizeof(event), &length))
            break;
        m_RingEventCount.fetch_sub(1, std::memory_order_acq_rel);
        AppendOnMainThread(event, uint32_t(std::min(length, sizeof(event))));
    }

    NativeInputEventBuffer buffer;
    buffer.eventBuffer = m_EventCount > 0 ? m_Data : nullptr;
    buffer.eventCount = m_EventCount;
    buffer.sizeInBytes = m_UsedBytes;
    buffer.capacityInBytes = m_Size;
    m_ManagedSide->NotifyUpdate(updateType, &buffer);

    if (buffer.eventBuffer != nullptr && buffer.eventBuffer != m_Data && buffer.capacityInBytes > 0)
    {
        // The package handed back memory of its own: its bytes are copied, the memory stays
        // the package's (it may free or reuse it once the call returned).
        const size_t capacity = size_t(buffer.capacityInBytes);
        if (m_Own.size() < capacity)
            std::vector<uint8_t>(capacity, 0).swap(m_Own);
        std::memcpy(m_Own.data(), buffer.eventBuffer, capacity);
        m_Data = m_Own.data();
        m_Size = buffer.capacityInBytes;
    }
    // What the package leaves stays buffered; a size outside the buffer would let the next
    // append write past it.
    m_UsedBytes = std::clamp(buffer.sizeInBytes, 0, m_Size);
    // Without bytes the count is forced to 0, so that the next update does not offer records that
    // are not there.
    m_EventCount = m_UsedBytes > 0 ? std::max(buffer.eventCount, 0) : 0;
}

void InputSystemState::Initialize()
{
    LogPrintf("New input system (experimental) initialized\n");
    m_RunState.store(0);
}

void InputSystemState::Shutdown()
{
    m_RunState.store(1);
    if (m_PollingThread.IsRunning())
        m_PollingThread.WaitForExit(true);
}

// The exchange lets one caller through while the flag is 0, and the thread sets it back to 0 on
// its way out.
void InputSystemState::StartPollingThread()
{
    int expected = 0;
    if (!m_PollingThreadActive.compare_exchange_strong(expected, 1))
        return;
    // The flag is cleared just before the thread function returns, so an earlier run may still be
    // ending; it has to be over before the same thread object runs again.
    if (m_PollingThread.IsRunning())
        m_PollingThread.WaitForExit(false);
    m_PollingThread.SetName("InputPolling");
    m_PollingThread.Run(&InputSystemState::PollingThreadMain, this);
}

void* InputSystemState::PollingThreadMain(void* self)
{
    InputSystemState& state = *static_cast<InputSystemState*>(self);
    while (!state.m_PollingThread.IsQuitSignaled())
    {
        const double start = GetTimeSinceStartup();
        {
            // The read lock keeps the entries in place for the whole pass. Poll must not register
            // or remove a device, since that would wait for a lock its own thread holds.
            ReadWriteLock::AutoReadLock lock(state.m_DeviceLock);
            for (const InputDeviceEntry& entry : state.m_Devices)
            {
                if (entry.wantsPolling)
                    entry.callbacks->Poll();
            }
        }
        const float frequency = state.GetPollingFrequency();
        // At 100 Hz the period is 10 ms: a pass of 4 ms is followed by 6 ms of sleep, one of 12 ms
        // by none. A frequency of 0 or below falls back to 60 Hz.
        const double period = frequency > 0.0f ? 1.0 / double(frequency) : 1.0 / 60.0;
        const double rest = period - (GetTimeSinceStartup() - start);
        if (rest > 0.0)
            Thread::Sleep(rest);
    }
    state.m_PollingThreadActive.store(0);
    return nullptr;
}
