#pragma once
// Loading of instance-ID lists on the preload thread, with the loaded objects awakened a
// few at a time on the main thread.
// Threads: Perform on the loading thread; the rest on the main thread. The time-slice
// queue has one producer (the loading thread) and one consumer (the main thread).

#include "Runtime/Core/Containers/String.h"
#include "Runtime/PreloadManager/PreloadManagerOperation.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <atomic>
#include <cstdint>
#include <vector>

class Object;
struct LoadProgress;

// A single-producer, single-consumer queue without locks: linked chunks, the first of 1024
// elements, each further one twice as large as the one before, no limit on the total. The
// producer publishes each element with an atomic increment of its chunk's written count;
// the consumer frees a chunk once it has drained it and a newer one exists.
// Clear and destruction only while no producer runs.
template <class T> class SpscChunkQueue
{
  public:
    explicit SpscChunkQueue(MemLabelId label) : m_Label(label) {}
    ~SpscChunkQueue() { Clear(); }
    SpscChunkQueue(const SpscChunkQueue&) = delete;
    SpscChunkQueue& operator=(const SpscChunkQueue&) = delete;

    // Producer. False only when memory for a new chunk cannot be had (the element is lost).
    bool Push(const T& value);
    // Consumer: the oldest element, or null when none is published.
    const T* Front();
    void Pop();
    bool IsEmpty() { return Front() == nullptr; }
    void Clear();

  private:
    struct Chunk
    {
        std::atomic<uint32_t> written;
        uint32_t read;
        uint32_t capacity;
        std::atomic<Chunk*> next;
        T* items;
    };
    Chunk* NewChunk(uint32_t capacity);

    MemLabelId m_Label;
    std::atomic<Chunk*> m_Head{nullptr}; // consumer's chunk; set once by the first Push
    Chunk* m_Tail = nullptr;             // producer's chunk
};

// Objects loaded by one operation and waiting to be woken on the main thread: a ready
// buffer of instance IDs, and an upload-pending buffer of textures and meshes whose GPU
// upload was still running when they were loaded.
class TimeSliceAwakeFromLoadQueue
{
  public:
    // Counter of an asynchronous GPU upload: the object may be woken once it has moved on
    // from the value seen when the object was queued.
    typedef std::atomic<uint32_t> UploadRecord;
    struct UploadPending
    {
        const UploadRecord* record;
        uint32_t recordedValue;
        int32_t instanceID;
    };

    TimeSliceAwakeFromLoadQueue();

    void PushReady(int32_t instanceID);
    void PushUploadPending(const UploadRecord* record, uint32_t recordedValue, int32_t instanceID);
    bool IsEmpty();
    // Integrates upload-pending objects whose upload finished, then ready ones, until the
    // budget is used; true when both buffers are empty. Stops early (false) at an upload
    // still running or when the persistent manager's integration lock is busy.
    bool IntegrateTimeSliced(int budgetMs);
    void Clear();

    // The enqueue callback of a load progress record (loading thread): objects with a
    // pending upload wait for it, animation clips, textures, audio clips and meshes are
    // ready at once; everything else arrives with CopyFinished.
    static void EnqueueLoadedObject(Object& object, void* queue);
    // Pushes every object the persistent manager has finished loading, in wake order.
    void CopyFinished();

  private:
    SpscChunkQueue<int32_t> m_Ready;
    SpscChunkQueue<UploadPending> m_UploadPending;
};

// How the GPU upload side (textures, meshes) reports an object just loaded whose upload is
// still running: true with the record to watch and its current value. Set at start-up
// (null: no object waits for an upload). Called on the loading thread.
typedef bool (*PendingUploadQuery)(Object& object, const TimeSliceAwakeFromLoadQueue::UploadRecord** outRecord,
                                   uint32_t* outValue);
void SetPendingUploadQuery(PendingUploadQuery query);

class LoadOperation : public PreloadManagerOperation
{
  public:
    // The instance-ID list is allocated under `label` as well.
    explicit LoadOperation(MemLabelId label) : PreloadManagerOperation(label), m_InstanceIDs(label) {}

    void Perform() override;
    bool IntegrateInSlices(int budgetMs) override;
    void IntegrateOnMainThread() override;

    dynamic_array<int32_t>& GetInstanceIDs() { return m_InstanceIDs; }
    bool GetKeepOrder() const { return m_KeepOrder; }
    void SetKeepOrder(bool keep) { m_KeepOrder = keep; }

  protected:
    // A progress record that advances this operation's progress (scale 0.9) and queues
    // each loaded object on this operation's time-slice queue.
    void InitProgress(LoadProgress& progress, float total);
    // Everything the persistent manager finished loading goes to the time-slice queue.
    void CopyFinishedToTimeSliceQueue() { m_TimeSlice.CopyFinished(); }

    dynamic_array<int32_t> m_InstanceIDs;
    bool m_KeepOrder = true;
    TimeSliceAwakeFromLoadQueue m_TimeSlice;
    // Kept with the operation's state; no load here is given a name, and every operation
    // answers an empty debug name.
    core::string m_DebugName;
};

// Loads persistent objects by instance ID (resource requests), in file order.
class LoadResourceOperation : public LoadOperation
{
  public:
    explicit LoadResourceOperation(MemLabelId label) : LoadOperation(label) { m_KeepOrder = false; }
};

// Queues the load of the resources stored under `path` (lower-cased; every resource when
// empty) and of everything they depend on, each object once, in first-seen order. Main
// thread. Answers the operation with the caller's reference; without a resource manager
// the operation loads nothing.
LoadResourceOperation* CreateLoadResourceOperation(const char* path);
