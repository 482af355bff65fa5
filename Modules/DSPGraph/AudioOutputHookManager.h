#pragma once
// Output jobs: jobs that receive the final mixed output of the audio kit (a DSP graph
// attached to the device output is one). Adding and removing is requested from the main
// thread through a command queue; retired jobs come back on a second queue so that their
// dispose runs on the main thread. A flush retires every job and returns once that is done.
// The manager also sweeps audio state when managed code goes away (leaving play mode, the
// managed domain unloading, the player shutting down and quitting): it flushes every job and
// clears every DSP graph.
//
// Commands are processed by the flushing thread while the inline flag is set (it is for
// this program: the kit mixes inside the main thread's audio update when paced), and by the
// main thread's audio update; the mix reads the job table under the table lock.
//
// Threads: AddJob, RemoveJob, FlushAll, DisposeRetiredJobs, Sweep on the main thread; Mix on
// the kit's mixer thread.
#include "Modules/DSPGraph/DSPGraph.h"

#include <condition_variable>
#include <mutex>
#include <vector>

struct AudioOutputDescription
{
    uint32_t sampleRate = 0;
    uint32_t channels = 0;
    uint32_t bufferLength = 0;
};

typedef void (*AudioOutputJobInitialize)(void* data, const AudioOutputDescription& output);
typedef void (*AudioOutputJobExecute)(void* data, float* buffer, uint32_t frames, uint32_t channels);
typedef void (*AudioOutputJobDispose)(void* data);
struct AudioOutputJobType
{
    const char* name;
    // Once, when the job joins the table (mixing side).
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

    // A new job's handle (the job joins at the next processing).
    DSPHandle AddJob(const AudioOutputJobType* type, void* data);
    // The add command for a handle the caller holds (refused when it went stale).
    void AddJobWithHandle(DSPHandle job, const AudioOutputJobType* type, void* data);
    void RemoveJob(DSPHandle job);
    void FlushAll();
    void ProcessCommands();
    // Runs the dispose of every retired job; returns how many.
    int DisposeRetiredJobs();
    void Sweep();
    void Mix(float* buffer, uint32_t frames, uint32_t channels);
    void SetOutputDescription(const AudioOutputDescription& output) { m_Output = output; }

    size_t GetSlotCount() const;
    size_t GetJobCount() const;
    // The handle a command names, for tests: (re)validates like the table does.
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
        DSPHandleRecord* record = nullptr;
        int32_t version = -1;
    };
    struct Command
    {
        int32_t kind;
        DSPHandle job;
        const AudioOutputJobType* type;
        void* data;
    };
    struct Retired
    {
        const AudioOutputJobType* type;
        void* data;
    };
    void Retire(size_t index);
    void Enqueue(const Command& command);

    mutable std::mutex m_TableLock;
    std::vector<Slot> m_Slots;
    std::mutex m_QueueLock;
    std::vector<Command> m_Commands;
    std::vector<Retired> m_Retired;
    DSPHandleFreeList m_Handles{128};
    AudioOutputDescription m_Output;
    std::mutex m_FlushLock;
    std::condition_variable m_FlushDone;
    uint64_t m_FlushesRequested = 0, m_FlushesDone = 0;
    bool m_Inline = true;
};
