/*
 * Carries loaded objects from the loading thread to the main thread, where they are integrated in
 * slices. While Perform loads the listed IDs, a callback queues objects with a running upload or
 * of a few chosen types; afterwards CopyFinished adds what the persistent manager has finished.
 * IntegrateInSlices drains the upload-pending queue before the ready one. Both queues work without
 * locks and rely on one producer thread and one consumer thread.
 */
#include "Runtime/PreloadManager/LoadOperation.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/PreloadManager/PreloadManager.h"
#include "Runtime/Persistence/PersistentManager.h"

#include <chrono>
#include <new>

namespace
{
    const uint32_t kFirstChunkCapacity = 1024;
    std::atomic<PendingUploadQuery> s_PendingUploadQuery{nullptr};

    // Types whose objects are woken on their own as soon as they are read; the rest wait
    // for the end of the batch, when what they refer to has been read too.
    struct WakeAtOnceTypes
    {
        const Kolvi::Type* types[4];
        WakeAtOnceTypes()
        {
            const char* names[] = {"AnimationClip", "Texture", "AudioClip", "Mesh"};
            for (int i = 0; i < 4; ++i)
                types[i] = FindTypeByName(names[i]);
        }
        bool Contains(const Kolvi::Type* type) const
        {
            for (const Kolvi::Type* base : types)
                if (base != nullptr && type->IsDerivedFrom(base))
                    return true;
            return false;
        }
    };

    static_assert(sizeof(std::atomic<float>) == sizeof(float) && std::atomic<float>::is_always_lock_free,
                  "progress records write the operation's progress as a plain float");
} // namespace

template <class T> typename SpscChunkQueue<T>::Chunk* SpscChunkQueue<T>::NewChunk(uint32_t capacity)
{
    // Header and elements share one block, so a single MemFree releases both. The elements are
    // assigned, never constructed, which suits the two plain types instantiated below.
    void* memory =
        MemAlloc(sizeof(Chunk) + sizeof(T) * capacity, alignof(Chunk) > alignof(T) ? alignof(Chunk) : alignof(T),
                 m_Label, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
    if (memory == nullptr)
        return nullptr;
    Chunk* chunk = new (memory) Chunk;
    chunk->written.store(0, std::memory_order_relaxed);
    chunk->read = 0;
    chunk->capacity = capacity;
    chunk->next.store(nullptr, std::memory_order_relaxed);
    chunk->items = reinterpret_cast<T*>(chunk + 1);
    return chunk;
}

template <class T> bool SpscChunkQueue<T>::Push(const T& value)
{
    Chunk* tail = m_Tail;
    const bool first = tail == nullptr;
    if (first || tail->written.load(std::memory_order_relaxed) == tail->capacity)
    {
        // Capacities run 1024, 2048, 4096 and so on. On failure the queue is unchanged, so a later
        // push may still succeed.
        Chunk* chunk = NewChunk(first ? kFirstChunkCapacity : tail->capacity * 2);
        if (chunk == nullptr)
            return false;
        chunk->items[0] = value;
        // Relaxed is enough: the consumer cannot reach this chunk until the release store below
        // links it, and that store publishes the element and the count too.
        chunk->written.store(1, std::memory_order_relaxed);
        m_Tail = chunk;
        if (first)
            m_Head.store(chunk, std::memory_order_release);
        else
            tail->next.store(chunk, std::memory_order_release);
        return true;
    }
    const uint32_t at = tail->written.load(std::memory_order_relaxed);
    tail->items[at] = value;
    // Release order makes the element written above visible to a consumer that acquires the new
    // count.
    tail->written.fetch_add(1, std::memory_order_release);
    return true;
}

template <class T> const T* SpscChunkQueue<T>::Front()
{
    Chunk* head = m_Head.load(std::memory_order_acquire);
    while (head != nullptr)
    {
        if (head->read < head->written.load(std::memory_order_acquire))
            return &head->items[head->read];
        // The producer may have filled this chunk and linked the next one since the count was
        // checked above. Seeing the link guarantees that the final count is visible, so the second
        // check below catches those late elements; without it they would be freed unread.
        Chunk* next = head->next.load(std::memory_order_acquire);
        if (next == nullptr)
            return nullptr;
        // A newer chunk exists, so this one was full before it was linked.
        if (head->read < head->written.load(std::memory_order_acquire))
            continue;
        // The producer's last access to the old chunk was the store that linked the next one, so
        // the consumer may free it here.
        m_Head.store(next, std::memory_order_relaxed);
        MemFree(head, m_Label);
        head = next;
    }
    return nullptr;
}

template <class T> void SpscChunkQueue<T>::Pop()
{
    // Front first moves m_Head to the chunk holding the oldest element, so the read count raised
    // here is the right one. An empty queue stays as it is.
    if (Front() != nullptr)
        ++m_Head.load(std::memory_order_relaxed)->read;
}

template <class T> void SpscChunkQueue<T>::Clear()
{
    Chunk* chunk = m_Head.load(std::memory_order_acquire);
    while (chunk != nullptr)
    {
        Chunk* next = chunk->next.load(std::memory_order_acquire);
        MemFree(chunk, m_Label);
        chunk = next;
    }
    m_Head.store(nullptr, std::memory_order_release);
    m_Tail = nullptr;
}

template class SpscChunkQueue<int32_t>;
template class SpscChunkQueue<TimeSliceAwakeFromLoadQueue::UploadPending>;

void SetPendingUploadQuery(PendingUploadQuery query)
{
    s_PendingUploadQuery.store(query);
}

TimeSliceAwakeFromLoadQueue::TimeSliceAwakeFromLoadQueue()
    : m_Ready(kMemSerialization), m_UploadPending(kMemSerialization)
{
}

void TimeSliceAwakeFromLoadQueue::PushReady(int32_t instanceID)
{
    m_Ready.Push(instanceID);
}

void TimeSliceAwakeFromLoadQueue::PushUploadPending(const UploadRecord* record, uint32_t recordedValue,
                                                    int32_t instanceID)
{
    m_UploadPending.Push(UploadPending{record, recordedValue, instanceID});
}

bool TimeSliceAwakeFromLoadQueue::IsEmpty()
{
    return m_Ready.IsEmpty() && m_UploadPending.IsEmpty();
}

void TimeSliceAwakeFromLoadQueue::Clear()
{
    m_Ready.Clear();
    m_UploadPending.Clear();
}

void TimeSliceAwakeFromLoadQueue::EnqueueLoadedObject(Object& object, void* target)
{
    TimeSliceAwakeFromLoadQueue& queue = *static_cast<TimeSliceAwakeFromLoadQueue*>(target);
    const UploadRecord* record = nullptr;
    uint32_t value = 0;
    PendingUploadQuery query = s_PendingUploadQuery.load(std::memory_order_relaxed);
    if (query != nullptr && query(object, &record, &value) && record != nullptr)
    {
        queue.PushUploadPending(record, value, object.GetInstanceID());
        return;
    }
    // Built once, by the first call that gets this far, so the four types must be findable by name
    // by then.
    static const WakeAtOnceTypes s_WakeAtOnce;
    if (s_WakeAtOnce.Contains(object.GetType()))
        queue.PushReady(object.GetInstanceID());
}

void TimeSliceAwakeFromLoadQueue::CopyFinished()
{
    GetPersistentManager().CopyFinishedToTimeSliceQueue(
        [](void* target, int32_t instanceID)
        { static_cast<TimeSliceAwakeFromLoadQueue*>(target)->PushReady(instanceID); },
        this);
}

bool TimeSliceAwakeFromLoadQueue::IntegrateTimeSliced(int budgetMs)
{
    const auto start = std::chrono::steady_clock::now();
    // Elapsed time is cut to whole milliseconds and checked before each object, so one already
    // started may overrun. With a budget of 2, another object starts at 1.9 ms but not at 2.0; a
    // budget of 0 integrates nothing.
    auto withinBudget = [&]
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count() <
               budgetMs;
    };
    PersistentManager& pm = GetPersistentManager();
    while (withinBudget())
    {
        const UploadPending* pending = m_UploadPending.Front();
        if (pending == nullptr)
            break;
        // Only an equal value means still running; any other, higher or lower, counts as finished.
        // The oldest entry holds back those behind it and the whole ready queue until a later
        // call.
        if (pending->record->load(std::memory_order_acquire) == pending->recordedValue)
            return false;
        if (!pm.TryLockIntegration())
            return false;
        pm.IntegrateOne(pending->instanceID);
        // Popped only after integration, because pending points into the queue's chunk; the early
        // returns above leave the entry in place for the next call.
        m_UploadPending.Pop();
    }
    while (withinBudget())
    {
        const int32_t* ready = m_Ready.Front();
        if (ready == nullptr)
            break;
        if (!pm.TryLockIntegration())
            return false;
        pm.IntegrateOne(*ready);
        m_Ready.Pop();
    }
    return IsEmpty();
}

void LoadOperation::InitProgress(LoadProgress& progress, float total)
{
    progress.target = reinterpret_cast<float*>(&GetProgressTarget());
    // Loading accounts for 0.9 of the progress; Perform sets 1.0 once the finished objects are
    // queued.
    progress.scale = 0.9f;
    progress.total = total;
    progress.done = 0.0f;
    progress.callbacks.push_back(
        LoadProgress::Callback{&TimeSliceAwakeFromLoadQueue::EnqueueLoadedObject, &m_TimeSlice});
}

void LoadOperation::Perform()
{
    LoadProgress progress;
    InitProgress(progress, float(m_InstanceIDs.size()));
    GetPersistentManager().LoadObjectsInBackground(m_InstanceIDs.data(), int(m_InstanceIDs.size()), &progress,
                                                   !m_KeepOrder);
    CopyFinishedToTimeSliceQueue();
    m_InstanceIDs.clear_dealloc();
    SetProgress(1.0f);
}

bool LoadOperation::IntegrateInSlices(int budgetMs)
{
    return m_TimeSlice.IntegrateTimeSliced(budgetMs);
}

void LoadOperation::IntegrateOnMainThread()
{
    // Entries still queued are dropped here without being integrated. Clear frees the chunks the
    // producer writes to, so Perform must have returned.
    m_TimeSlice.Clear();
}

LoadResourceOperation* CreateLoadResourceOperation(const char* path)
{
    LoadResourceOperation* operation = KOLVI_NEW(LoadResourceOperation, kMemFile)(kMemFile);
    if (ResourceManager* resources = GetResourceManagerPtr())
    {
        std::vector<int32_t> ids;
        auto collect = [&](const PPtr<Object>& object) { resources->CollectDependencies(object.GetInstanceID(), ids); };
        // A null path counts as empty.
        if (path == nullptr || path[0] == 0)
        {
            for (const auto& entry : resources->GetAllResources())
                collect(entry.second);
        }
        else
        {
            ResourceManager::Range range = resources->FindResourcesByPath(path);
            for (auto it = range.first; it != range.second; ++it)
                collect(it->second);
        }
        operation->GetInstanceIDs().assign(ids.begin(), ids.end());
    }
    // Queued last, because from here on the loading thread may run Perform, which reads the ID
    // list and then frees it.
    GetPreloadManager().AddToQueue(operation);
    return operation;
}
