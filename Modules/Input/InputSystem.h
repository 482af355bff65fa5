#pragma once
// The native back end of the input package. Platform code turns device activity into event
// records (InputEventRecord.h) and queues them from any thread; once per update the managed
// package receives one contiguous buffer of every event queued since the previous update.
// The back end also hands out device ids, keeps the registered devices with their optional
// command handlers, announces new devices to the managed side as JSON descriptions, routes
// device commands (IOCTL) to the device that owns them, and can poll devices on a thread.
//
// Contract:
// - QueueEvent may be called from any thread; every other call is for the main thread.
//   Event ids are unique; the main thread's rise in the order it queues, while those of other
//   threads interleave with them in no particular order.
//   Main-thread events go straight into the update's buffer; others go through a lock-free
//   8 KB ring that only the update reads. A full ring drops the event (false); queuing
//   never blocks.
// - A record shorter than its 20-byte header is refused, as is one longer than 1024 bytes
//   unless it is a "STAT" event, which is queued as "DLTA" chunks of at most 1024 bytes.
// - Device ids run from 1 to 65535; past that, registration logs and returns 0 and
//   AllocateDeviceId returns 0 (event records carry the id in 16 bits).
// - The device lock is never held while a device's command handler or the managed side runs.
// - The managed side is reached through InputSystemManagedSide; without one no update runs.

#include "Modules/Input/InputEventRecord.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Threads/MultiWriterSingleReaderAtomicCircularBuffer.h"
#include "Runtime/Threads/ReadWriteLock.h"
#include "Runtime/Threads/Thread.h"

#include <atomic>
#include <cstdint>
#include <vector>

// The device side of device commands; platform code derives one per device class.
class InputDeviceCallbacks
{
  public:
    virtual ~InputDeviceCallbacks() = default;
    // A command (FourCC `code`) on `buffer` of `size` bytes; the result is the command's own.
    virtual int64_t IOCTL(uint32_t code, void* buffer, int32_t size) = 0;
    // Called on the polling thread when WantsPolling answered true at registration.
    virtual void Poll() {}
    virtual bool WantsPolling() { return false; }
};

// What a device says of itself; every member goes into the JSON descriptor, empty ones too.
struct InputDeviceDescription
{
    core::string interfaceName;
    core::string type;
    core::string product;
    core::string manufacturer;
    core::string serial;
    core::string version;
    core::string capabilities; // JSON text of its own; written as a string member

    // A flat object of string members: "interface", "type", "product", "manufacturer",
    // "serial", "version", and "capabilities" when `withCapabilities`.
    core::string ToJson(bool withCapabilities) const;
};

// The four managed methods the update calls (KolviEngineInternal.Input.NativeInputSystem).
class InputSystemManagedSide
{
  public:
    virtual ~InputSystemManagedSide() = default;
    virtual bool ShouldRunUpdate(NativeInputUpdateType updateType) = 0;
    virtual void NotifyDeviceDiscovered(int32_t deviceId, const core::string& descriptor) = 0;
    virtual void NotifyBeforeUpdate(NativeInputUpdateType updateType) = 0;
    virtual void NotifyUpdate(NativeInputUpdateType updateType, NativeInputEventBuffer* buffer) = 0;
};

// A registered device not yet announced to the managed side.
struct InputDeviceRegistration
{
    uint32_t deviceId;
    core::string descriptor; // its JSON description
};

// A device that supplied command handlers.
struct InputDeviceEntry
{
    int32_t deviceId;
    InputDeviceCallbacks* callbacks; // never null
    bool wantsPolling;               // its answer at registration
};

class InputSystemState
{
  public:
    static constexpr int32_t kMaxDeviceId = 65535;
    static constexpr size_t kRingSize = 8192;
    static constexpr int32_t kInitialBufferSize = 8192;

    InputSystemState();
    ~InputSystemState();
    InputSystemState(const InputSystemState&) = delete;
    InputSystemState& operator=(const InputSystemState&) = delete;

    // Any thread. True when accepted; the event's id is written into the caller's record.
    bool QueueEvent(void* event);
    // A 20-byte event; ignored for ids outside 1..last id. A negative time means now.
    void QueueDeviceEvent(uint32_t type, int32_t deviceId, double time);
    // A 24-byte event carrying `value`.
    bool QueueInt32Event(uint32_t type, int32_t deviceId, int32_t value, double time);

    // 0 when no id is left (logged).
    uint32_t RegisterDevice(const core::string& descriptor, InputDeviceCallbacks* callbacks);
    uint32_t RegisterDeviceDescription(const InputDeviceDescription& description, InputDeviceCallbacks* callbacks);
    uint32_t RegisterDeviceWithCapabilities(const InputDeviceDescription& description, InputDeviceCallbacks* callbacks);
    // An id for a device the managed side creates itself; 0 when no id is left.
    uint32_t AllocateDeviceId();
    // Queues "DREM", then forgets the device's command handler.
    void RemoveDevice(int32_t deviceId, double time);
    // -1 when the device has no command handler.
    int64_t DeviceIOCTL(int32_t deviceId, uint32_t code, void* buffer, int32_t size);

    // Main thread: the update of one type (see the class comment).
    void Update(NativeInputUpdateType updateType);

    void Initialize();
    void Shutdown();

    void SetManagedSide(InputSystemManagedSide* managedSide) { m_ManagedSide = managedSide; }
    void SetHasDeviceDiscoveredCallback(bool value) { m_HasDeviceDiscoveredCallback = value; }
    void SetPollingFrequency(float hertz) { m_PollingFrequency.store(hertz, std::memory_order_relaxed); }
    float GetPollingFrequency() const { return m_PollingFrequency.load(std::memory_order_relaxed); }
    void SetRunState(int64_t value) { m_RunState.store(value); }
    int64_t GetRunState() const { return m_RunState.load(); }
    // The input clock when the time manager last reset its clock.
    void SetTimeOffset(double offset) { m_TimeOffset = offset; }
    double GetTimeOffset() const { return m_TimeOffset; }

    // Main thread; for tests and the bench.
    int32_t GetBufferedEventCount() const { return m_EventCount; }
    int32_t GetBufferedBytes() const { return m_UsedBytes; }
    const uint8_t* GetBufferData() const { return m_Data; }
    bool IsPollingThreadRunning() const { return m_PollingThreadActive.load() != 0; }

  private:
    // Out of line, so that the main thread's path keeps few registers.
    [[gnu::noinline]] bool QueueOutsideSizeLimits(uint8_t* record, uint32_t size);
    [[gnu::noinline]] bool QueueFromOtherThread(uint8_t* record, uint32_t size);
    [[gnu::noinline]] bool QueueAfterAskingTheThread(uint8_t* record, uint32_t size);
    // Takes a new block of ids and grows the buffer as far as either is needed.
    [[gnu::noinline]] bool QueueOnMainThreadAfterPreparing(uint8_t* record, uint32_t size, int32_t start);
    void AppendWithIdOnMainThread(uint8_t* record, uint32_t size, int32_t start);
    bool QueueStateInChunks(const uint8_t* event, uint32_t size);
    void AppendOnMainThread(const void* event, uint32_t size);
    // Room for `size` bytes at `start`: the usable length in 1024-byte steps.
    void GrowBuffer(int32_t start, uint32_t size);
    void StartPollingThread();
    static void* PollingThreadMain(void* self);

    MultiWriterSingleReaderAtomicCircularBuffer m_Ring;
    std::atomic<int64_t> m_RingEventCount{0};
    std::atomic<int64_t> m_RunState{0};
    std::atomic<int64_t> m_NextEventId{1};
    // The main thread's ids come from blocks of m_NextEventId.
    static constexpr int64_t kMainThreadIdBlock = 256;
    int64_t m_MainThreadIds = 0;
    int64_t m_MainThreadIdsEnd = 0;

    // The update's events, back to back at 4-byte boundaries. m_Data is m_Own's storage; m_Size
    // is the usable part of it (m_Own may be longer).
    std::vector<uint8_t> m_Own;
    uint8_t* m_Data = nullptr;
    int32_t m_Size = 0;
    int32_t m_UsedBytes = 0;
    int32_t m_EventCount = 0;
    double m_TimeOffset = 0.0;

    ReadWriteLock m_DeviceLock;
    // Written under the lock, read without it by QueueDeviceEvent on any thread.
    std::atomic<int32_t> m_LastDeviceId{0};
    bool m_HasDeviceDiscoveredCallback = false;
    std::vector<InputDeviceRegistration> m_PendingRegistrations;
    std::vector<InputDeviceEntry> m_Devices;

    InputSystemManagedSide* m_ManagedSide = nullptr;
    Thread m_PollingThread;
    std::atomic<int> m_PollingThreadActive{0};
    std::atomic<float> m_PollingFrequency{60.0f};
};

// The input clock: the engine's start-up clock.
double InputSystemGetCurrentTime();

// The process-wide back end, created by the input module's initialisation and destroyed by
// its clean-up; null outside that span.
InputSystemState* GetInputSystemState();
void SetInputSystemState(InputSystemState* state);
