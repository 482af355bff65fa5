/*
 * Runs output jobs on the mixed buffer while other threads add and remove them. Requests travel as
 * nodes through m_Commands, and whoever holds m_TableHeld applies them to m_Slots in ProcessHeld.
 * A removed job leaves its slot for m_Retired and is disposed later by the caller of
 * DisposeRetiredJobs, not under the table hold. Nodes of both queues are recycled through
 * m_NodePool.
 */
#include "Modules/DSPGraph/AudioOutputHookManager.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/AtomicQueue.h"

#include <algorithm>
#include <cstring>
#include <thread>

namespace
{
    void OutputHookSweep()
    {
        AudioOutputHookManager::Get().Sweep();
    }
} // namespace

AudioOutputHookManager& AudioOutputHookManager::Get()
{
    static AudioOutputHookManager manager;
    return manager;
}

AudioOutputHookManager::AudioOutputHookManager()
    : m_Commands(AtomicQueue::Create(kMemAudio)), m_Retired(AtomicQueue::Create(kMemAudio)),
      m_NodePool(AtomicQueue::Create(kMemAudio))
{
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.exitPlayMode.Register(&OutputHookSweep);
    callbacks.beforeDomainUnload.Register(&OutputHookSweep);
    callbacks.playerWillShutdown.Register(&OutputHookSweep);
    callbacks.playerQuit.Register(&OutputHookSweep);
}

AudioOutputHookManager::~AudioOutputHookManager()
{
    // Unregister first, so that no callback can sweep a manager whose queues are being destroyed.
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.exitPlayMode.Unregister(&OutputHookSweep);
    callbacks.beforeDomainUnload.Unregister(&OutputHookSweep);
    callbacks.playerWillShutdown.Unregister(&OutputHookSweep);
    callbacks.playerQuit.Unregister(&OutputHookSweep);
    // Commands nobody processed still own their payloads; retired jobs nobody disposed own
    // their allocation lists (the jobs' data is theirs and is left alone here).
    while (AtomicNode* node = m_Commands->Dequeue())
    {
        delete static_cast<Payload*>(node->data[1]);
        KOLVI_DELETE(node, kMemAudio);
    }
    while (AtomicNode* node = m_Retired->Dequeue())
    {
        if (auto* list = static_cast<DSPAllocationList*>(node->data[2]))
        {
            DSPFreeAllocations(*list);
            delete list;
        }
        KOLVI_DELETE(node, kMemAudio);
    }
    AtomicQueue::Destroy(m_Commands, kMemAudio);
    AtomicQueue::Destroy(m_Retired, kMemAudio);
    while (AtomicNode* node = m_NodePool->Dequeue())
        KOLVI_DELETE(node, kMemAudio);
    AtomicQueue::Destroy(m_NodePool, kMemAudio);
    for (Slot& slot : m_Slots)
        if (slot.allocations != nullptr)
        {
            DSPFreeAllocations(*slot.allocations);
            delete slot.allocations;
        }
}

AtomicNode* AudioOutputHookManager::TakeNode()
{
    AtomicNode* node = m_NodePool->Dequeue();
    if (node == nullptr)
        node = KOLVI_NEW(AtomicNode, kMemAudio)();
    // A pooled or new node starts with null fields, so a slot of data that a caller does not set
    // reads as null.
    std::memset(static_cast<void*>(node), 0, sizeof(AtomicNode));
    return node;
}

// The caller must have copied the node's fields out: they are wiped here, and another thread may
// take the node as soon as it is queued.
void AudioOutputHookManager::ReturnNode(AtomicNode* node)
{
    std::memset(static_cast<void*>(node), 0, sizeof(AtomicNode));
    m_NodePool->Enqueue(node);
}

// Ownership of the payload passes to the queue; ProcessHeld or the destructor deletes it. A null
// payload is valid for commands that name no job.
void AudioOutputHookManager::Enqueue(int32_t kind, Payload* payload)
{
    AtomicNode* node = TakeNode();
    node->data[0] = reinterpret_cast<void*>(intptr_t(kind));
    node->data[1] = payload;
    m_Commands->Enqueue(node);
}

DSPHandle AudioOutputHookManager::AddJob(const AudioOutputJobType* type, void* data)
{
    // The handle is returned before the job has a slot. Its index is stored, and initialize runs,
    // only when the command is processed, so type and data must stay alive past this call.
    DSPHandle job = m_Handles.Allocate();
    Enqueue(kAdd, new Payload{job, type, data});
    return job;
}

void AudioOutputHookManager::AddJobWithHandle(DSPHandle job, const AudioOutputJobType* type, void* data)
{
    Enqueue(kAdd, new Payload{job, type, data});
}

void AudioOutputHookManager::RemoveJob(DSPHandle job)
{
    Enqueue(kRemove, new Payload{job, nullptr, nullptr});
}

void AudioOutputHookManager::EnqueueRawCommand(int32_t kind)
{
    Enqueue(kind, nullptr);
}

// Blocks until the flush command has been processed, by this thread when m_Inline is set and
// otherwise by whichever thread next drains the commands. Calling it from a job's initialize or
// execute would spin forever, as the table is already held there.
void AudioOutputHookManager::FlushAll()
{
    // The semaphore starts again at 0 while no processing side can signal it.
    while (m_TableHeld.exchange(true, std::memory_order_acquire))
        std::this_thread::yield();
    m_Completion.Reset();
    m_TableHeld.store(false, std::memory_order_release);
    Enqueue(kFlush, nullptr);
    if (m_Inline)
        ProcessCommands();
    m_Completion.WaitForSignal();
}

void AudioOutputHookManager::ProcessCommands()
{
    // Waits for the table, where Mix gives up instead. Acquire here pairs with the release below,
    // so each holder sees the slot changes of the one before.
    while (m_TableHeld.exchange(true, std::memory_order_acquire))
        std::this_thread::yield();
    ProcessHeld();
    m_TableHeld.store(false, std::memory_order_release);
}

void AudioOutputHookManager::Retire(size_t index)
{
    // Empty slots and indexes past the table are ignored, which lets a flush pass each index
    // without checking.
    if (index >= m_Slots.size() || m_Slots[index].type == nullptr)
        return;
    Slot& slot = m_Slots[index];
    AtomicNode* node = TakeNode();
    node->data[0] = const_cast<AudioOutputJobType*>(slot.type);
    node->data[1] = slot.data;
    node->data[2] = slot.allocations;
    // Copied before the slot is cleared, since the handle record is updated afterwards.
    DSPHandleRecord* record = slot.record;
    const int32_t version = slot.version;
    slot = Slot();
    m_Retired->Enqueue(node);
    // The record is touched only if it still belongs to this job. With slot and record both at
    // version 3, the index becomes -1 and the version 4, so handles carrying 3 no longer match; a
    // record already at 4 is left alone.
    if (record != nullptr && record->version.load() == version && record->index.load() != -1)
    {
        record->index.store(-1);
        record->version.fetch_add(1);
    }
}

// The caller must hold m_TableHeld. Drains the queue in order, so an add queued before a flush is
// initialized and then retired by it.
void AudioOutputHookManager::ProcessHeld()
{
    while (AtomicNode* node = m_Commands->Dequeue())
    {
        const int32_t kind = int32_t(reinterpret_cast<intptr_t>(node->data[0]));
        std::unique_ptr<Payload> payload(static_cast<Payload*>(node->data[1]));
        ReturnNode(node);
        switch (kind)
        {
        case kAdd:
        {
            if (payload == nullptr || !payload->job.Valid())
            {
                ErrorString("Invalid handle passed to AudioOutputHookManager::AddJobInternal");
                break;
            }
            size_t index = m_Slots.size();
            // Takes the highest free slot. With four slots all in use, index stays 4, the table
            // grows to 8 and the job gets slot 4; the next add then gets slot 7.
            for (size_t i = m_Slots.size(); i-- > 0;)
                if (m_Slots[i].type == nullptr)
                {
                    index = i;
                    break;
                }
            if (index == m_Slots.size())
                m_Slots.resize(m_Slots.size() + 4);
            payload->job.record->index.store(int32_t(index));
            Slot& slot = m_Slots[index];
            slot =
                Slot{payload->type, payload->data, new DSPAllocationList(), payload->job.record, payload->job.version};
            if (slot.type != nullptr && slot.type->initialize != nullptr)
            {
                // Allocations made by initialize go on the slot's own list, which follows the job
                // through retirement to its dispose.
                DSPAllocationScope scope(slot.allocations);
                slot.type->initialize(slot.data, m_Output);
            }
            break;
        }
        case kRemove:
        {
            const int32_t index = payload != nullptr ? payload->job.Index() : -1;
            if (index == -1)
            {
                ErrorString("Invalid handle passed to AudioOutputHookManager::RemoveJobInternal");
                break;
            }
            Retire(size_t(index));
            m_Handles.Release(payload->job.record);
            break;
        }
        case kFlush:
            for (size_t i = 0; i < m_Slots.size(); ++i)
                Retire(i);
            // Signalled after the slots are retired, so the thread waiting in FlushAll finds those
            // jobs in m_Retired.
            m_Completion.Signal();
            break;
        default:
            ErrorStringFormat("Unknown job command %d", int(kind));
            break;
        }
    }
}

int AudioOutputHookManager::DisposeRetiredJobs()
{
    int disposed = 0;
    while (AtomicNode* node = m_Retired->Dequeue())
    {
        const auto* type = static_cast<const AudioOutputJobType*>(node->data[0]);
        void* data = node->data[1];
        std::unique_ptr<DSPAllocationList> list(static_cast<DSPAllocationList*>(node->data[2]));
        ReturnNode(node);
        if (list == nullptr)
            list = std::make_unique<DSPAllocationList>();
        if (type != nullptr && type->dispose != nullptr)
        {
            // Dispose runs against the job's own list, so whatever is still on it afterwards was
            // not freed by the job and is reported and freed below.
            DSPAllocationScope scope(list.get());
            type->dispose(data);
        }
        if (!list->empty())
            WarningStringFormat("%u leaked output job allocations", unsigned(DSPFreeAllocations(*list)));
        ++disposed;
    }
    return disposed;
}

void AudioOutputHookManager::Sweep()
{
    FlushAll();
    DisposeRetiredJobs();
    // A dispose callback may itself queue new jobs; the second round retires and disposes those.
    FlushAll();
    DisposeRetiredJobs();
    DSPGraphFactory::Get().ClearAll();
}

void AudioOutputHookManager::Mix(float* buffer, uint32_t frames, uint32_t channels)
{
    // The mixing thread never waits: if the table is held, this block passes with the buffer
    // untouched and the commands stay queued for a later call.
    if (m_TableHeld.exchange(true, std::memory_order_acquire))
        return;
    ProcessHeld();
    // Jobs run in slot order, not in the order they were added, and share one buffer, so each sees
    // what the earlier ones wrote.
    for (Slot& slot : m_Slots)
        if (slot.type != nullptr && slot.type->execute != nullptr)
        {
            DSPAllocationScope scope(slot.allocations);
            slot.type->execute(slot.data, buffer, frames, channels);
        }
    m_TableHeld.store(false, std::memory_order_release);
}

bool AudioOutputHookManager::HasNoJobsToMix()
{
    if (m_TableHeld.exchange(true, std::memory_order_acquire))
        return false;
    // Pending commands are applied first, so a job still queued counts and a waiting flush
    // completes here.
    ProcessHeld();
    const bool none = std::none_of(m_Slots.begin(), m_Slots.end(), [](const Slot& s) { return s.type != nullptr; });
    m_TableHeld.store(false, std::memory_order_release);
    return none;
}

size_t AudioOutputHookManager::GetJobCount() const
{
    // Reads the slots without taking the table, so call it while no other thread processes
    // commands. Queued adds are not counted.
    return size_t(std::count_if(m_Slots.begin(), m_Slots.end(), [](const Slot& s) { return s.type != nullptr; }));
}
