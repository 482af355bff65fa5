#pragma once
// Output jobs: jobs that receive the final mixed output of the audio kit (a DSP graph
// attached to the device output is one). Adding and removing is requested from the main
// thread through a lock-free command queue; retired jobs come back on a second lock-free
// queue so that their dispose runs on the main thread, with an account of what each job
// allocated and did not free ("%u leaked output job allocations"). A flush retires every job
// and returns once that is done. The manager also sweeps audio state when managed code goes
// away (leaving play mode, the managed domain unloading, the player shutting down and
// quitting): it flushes every job and clears every DSP graph.
//
// Commands are processed on the mixing side at the start of every mixed block, and by the
// flushing thread itself while the inline flag is set (it always is here: a flush must
// finish while the kit is paced by the main thread or not running at all). One side at a
// time holds the table: the flushing thread waits for the block being mixed; a block that
// starts while a flush holds the table mixes without the output jobs (they are being
// retired).
//
// Threads: AddJob, RemoveJob, FlushAll, DisposeRetiredJobs, Sweep on the main thread; Mix on
// the kit's mixer thread.
#include "Modules/DSPGraph/DSPGraph.h"
#include "Runtime/Threads/Semaphore.h"

#include <atomic>
#include <memory>
#include <vector>

class AtomicQueue;
struct AtomicNode;

struct AudioOutputDescription
{
    uint32_t sampleRate = 0;
    uint32_t channels = 0;
    uint32_t bufferLength = 0;
};

typedef void (*AudioOutputJobInitialize)(void* data, const AudioOutputDescription& output);
typedef void (*AudioOutputJobExecute)(void* data, float* buffer, uint32_t frames, uint32_t channels);
typedef void (*AudioOutputJobDispose)(void* data);
// A job's functions. Memory taken with DSPKernelAllocate in any of them is counted against
// the job; `data` itself is the job's (its dispose frees it).
struct AudioOutputJobType
{
    const char* name;
    // Once, when the job joins the table (processing side).
    AudioOutputJobInitialize initialize;
    // Each block: `buffer` holds frames × channels of the final mix, changed in place.
    AudioOutputJobExecute execute;
    // Main thread, once retired.
    AudioOutputJobDispose dispose;
};

class AudioOutputHookManager
{
  public:
    static AudioOutputHookManager& Get();
    AudioOutputHookManager();
    ~AudioOutputHookManager();
    AudioOutputHookManager(const AudioOutputHookManager&) = delete;
    AudioOutputHookManager& operator=(const AudioOutputHookManager&) = delete;

    // A new job's handle (the job joins at the next processing).
    DSPHandle AddJob(const AudioOutputJobType* type, void* data);
    // The add command for a handle the caller holds (refused when it went stale).
    void AddJobWithHandle(DSPHandle job, const AudioOutputJobType* type, void* data);
    void RemoveJob(DSPHandle job);
    // Enqueues an unknown command kind (tests: it is refused with its message).
    void EnqueueRawCommand(int32_t kind);
    void FlushAll();
    // Takes the table (waiting for a block being mixed) and applies every pending command.
    void ProcessCommands();
    // Runs the dispose of every retired job and frees what it leaked; returns how many.
    int DisposeRetiredJobs();
    void Sweep();
    // Mixing side: applies pending commands, then runs every job on the block.
    void Mix(float* buffer, uint32_t frames, uint32_t channels);
    // Mixing side, before a block the mixer may skip as silence: applies pending commands as
    // Mix would, then whether no job is left to run (a job added since runs from the next
    // block). False while the table is held elsewhere.
    bool HasNoJobsToMix();
    void SetOutputDescription(const AudioOutputDescription& output) { m_Output = output; }

    // The table, for tests (while nothing mixes).
    size_t GetSlotCount() const { return m_Slots.size(); }
    size_t GetJobCount() const;
    bool IsLive(DSPHandle job) const { return job.Valid() && job.Index() >= 0; }

  private:
    enum Kind : int32_t
    {
        kAdd = 0,
        kRemove = 1,
        kFlush = 2,
    };
    struct Slot
    {
        const AudioOutputJobType* type = nullptr;
        void* data = nullptr;
        DSPAllocationList* allocations = nullptr;
        DSPHandleRecord* record = nullptr;
        int32_t version = -1;
    };
    struct Payload
    {
        DSPHandle job;
        const AudioOutputJobType* type;
        void* data;
    };
    AtomicNode* TakeNode();
    void ReturnNode(AtomicNode* node);
    void Enqueue(int32_t kind, Payload* payload);
    void ProcessHeld();
    void Retire(size_t index);

    std::vector<Slot> m_Slots;
    AtomicQueue* m_Commands;
    AtomicQueue* m_Retired;
    AtomicQueue* m_NodePool;
    DSPHandleFreeList m_Handles{128};
    AudioOutputDescription m_Output;
    Semaphore m_Completion;
    bool m_Inline = true;
    // Held by the side that reads or writes the table.
    std::atomic<bool> m_TableHeld{false};
};
