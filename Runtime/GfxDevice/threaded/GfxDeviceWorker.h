#pragma once
// GfxDeviceWorker: the reading end of the threaded device. It reads the client's command
// stream one command at a time and replays each against the real device. In threading
// modes 2 to 4 it runs on its own thread, "KolviGfxDeviceWorker", which owns the real
// device while it runs (on OpenGL ES: the context is current there); without a thread
// (mode 1) it only plays display lists on the calling thread.
//
// Signals the client waits on: commandSignal after each blocking command (and QuitWorker),
// presentSignal after a present the client asked to wait for, cpuFenceSignal after each
// CPU fence. The passed CPU fence is an atomic the render thread stores with release
// order and the client loads with acquire order.
//
// Failure: an id with no handler is logged ("Gfx command not handled: %d (Last command:
// %d)") and ends the replay of its stream (its payload cannot be found); for the main
// stream nothing after it can be read, so the process ends with that message.
//
// Ownership: created and owned by the client (label NewDelete); the real device is owned
// by the process-wide device globals and destroyed after the client. Threading: the
// replay runs on the thread that reads; the public waits are for the client's thread.

#include "Runtime/GfxDevice/GfxDeviceOperations.h"
#include "Runtime/GfxDevice/GfxDeviceStats.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/PlatformSemaphore.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <atomic>
#include <cstdint>

class AtomicQueue;
class GfxDevice;
class GfxThreadableDevice;
class Thread;
class ThreadedDisplayList;
class ThreadedStreamBuffer;

class GfxDeviceWorker
{
  public:
    explicit GfxDeviceWorker(ThreadedStreamBuffer* mainStream);
    virtual ~GfxDeviceWorker();
    GfxDeviceWorker(const GfxDeviceWorker&) = delete;
    GfxDeviceWorker& operator=(const GfxDeviceWorker&) = delete;

    void SetRealDevice(GfxDevice* device) { m_RealDevice = device; }
    GfxDevice& GetRealDevice() const { return *m_RealDevice; }

    // Starts the render thread (the real device is given up on the calling thread first).
    void StartThread();
    // Joins a thread that has left its loop (after QuitWorker) and records the calling
    // thread as the real device's owner.
    void StopThread();
    bool HasThread() const { return m_Thread != nullptr; }
    // The platform thread's id (0 without a thread).
    uint64_t GetThreadId() const;

    void WaitForCommandSignal() { m_CommandSignal.WaitForSignal(); }
    void WaitForPresentSignal() { m_PresentSignal.WaitForSignal(); }
    // Waits until `fence` has passed (fences compare by signed 32-bit difference).
    void WaitOnCPUFence(uint32_t fence);
    bool IsCPUFencePassed(uint32_t fence) const;
    uint32_t GetPassedCPUFence() const { return m_PassedCPUFence.load(std::memory_order_acquire); }
    // The statistics the render thread copied at its last SyncStats.
    void GetLastFrameStats(DeviceFrameStats& out);
    AtomicQueue* GetProgramQueue() const { return m_ProgramQueue; }
    uint32_t GetLastCommand() const { return m_LastCommand; }
    bool OwnsRealDevice() const { return m_OwnsRealDevice.load(std::memory_order_acquire); }

    // Runs commands of `stream` until one ends the run (QuitWorker, EndRecording,
    // EndCommandStream); the read position is published every 64 commands. On Metal each
    // command runs in an autorelease pool of its own.
    void RunStream(ThreadedStreamBuffer& stream);
    // Reads and executes one command; true when it ends the run.
    bool RunCommand(ThreadedStreamBuffer& stream);
    // Plays a recorded command buffer (ending with EndRecording) on the calling thread.
    void PlayRecorded(const void* data, size_t size);
    // Plays a display list's recorded commands on the calling thread (its patches applied).
    void PlayDisplayList(const ThreadedDisplayList& list);

    // A streamed data block of the command being replayed; freed by ReleaseScratch.
    dynamic_array<uint8_t>& Scratch() { return m_Scratch; }
    void ReleaseScratch(ThreadedStreamBuffer& stream);

    // The process-wide time the render thread waited for commands (monotonic ticks).
    static uint64_t GetWaitTicks();
    static void ResetWaitTicks();

    typedef void (*Handler)(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream);
    // The handler of a command id, null when there is none.
    static Handler GetHandler(uint32_t id);

  private:
    static void* ThreadMain(void* self);
    // The real device when it runs each command in an autorelease pool of its own (Metal).
    GfxThreadableDevice* PoolingDevice() const;
    bool RunPooledCommand(GfxThreadableDevice* pooling, ThreadedStreamBuffer& stream);
    void ReportUnhandledCommand(uint32_t id, ThreadedStreamBuffer& stream);

    // Hand-written replays (the rest are generated from the operation table).
#define KOLVI_GFX_WORKER_DECL(ret, name, params, args, cv, layout, cmd, client, replay, flags, null, body)             \
    KOLVI_GFX_WORKER_DECL_##replay(name)
#define KOLVI_GFX_WORKER_DECL_GEN(name)
#define KOLVI_GFX_WORKER_DECL_NONE(name)
#define KOLVI_GFX_WORKER_DECL_CUSTOM(name)                                                                             \
    static void Replay##name(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream);
    KOLVI_GFX_DEVICE_OPERATIONS(KOLVI_GFX_WORKER_DECL)
    static void ReplayQuitWorker(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream);
    static void ReplayEndStream(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream);
    static void ReplayExecuteCommandStream(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream);
    static void ReplayCallDisplayList(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream);
    friend struct GfxWorkerHandlerTable;

    dynamic_array<uint8_t> m_Scratch;
    PlatformSemaphore m_PresentSignal;
    PlatformSemaphore m_CpuFenceSignal;
    PlatformSemaphore m_CommandSignal;
    Mutex m_StatsMutex;
    DeviceFrameStats m_LastFrameStats;
    uint32_t m_LastCommand;
    GfxDevice* m_RealDevice;
    Thread* m_Thread;
    ThreadedStreamBuffer* m_MainStream;
    std::atomic<uint32_t> m_PassedCPUFence;
    std::atomic<bool> m_OwnsRealDevice;
    AtomicQueue* m_ProgramQueue;
    // True while the main stream runs (an unhandled id there cannot be skipped).
    bool m_RunningMain;
};
