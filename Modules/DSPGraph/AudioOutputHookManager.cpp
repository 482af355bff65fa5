#include "Modules/DSPGraph/AudioOutputHookManager.h"

#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Logging/LogAssert.h"

#include <algorithm>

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
{
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.exitPlayMode.Register(&OutputHookSweep);
    callbacks.beforeDomainUnload.Register(&OutputHookSweep);
    callbacks.playerWillShutdown.Register(&OutputHookSweep);
    callbacks.playerQuit.Register(&OutputHookSweep);
}

AudioOutputHookManager::~AudioOutputHookManager()
{
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.exitPlayMode.Unregister(&OutputHookSweep);
    callbacks.beforeDomainUnload.Unregister(&OutputHookSweep);
    callbacks.playerWillShutdown.Unregister(&OutputHookSweep);
    callbacks.playerQuit.Unregister(&OutputHookSweep);
}

void AudioOutputHookManager::Enqueue(const Command& command)
{
    std::lock_guard<std::mutex> guard(m_QueueLock);
    m_Commands.push_back(command);
}

DSPHandle AudioOutputHookManager::AddJob(const AudioOutputJobType* type, void* data)
{
    DSPHandle job = m_Handles.Allocate();
    Enqueue(Command{kAdd, job, type, data});
    return job;
}

void AudioOutputHookManager::AddJobWithHandle(DSPHandle job, const AudioOutputJobType* type, void* data)
{
    Enqueue(Command{kAdd, job, type, data});
}

void AudioOutputHookManager::RemoveJob(DSPHandle job)
{
    Enqueue(Command{kRemove, job, nullptr, nullptr});
}

void AudioOutputHookManager::FlushAll()
{
    uint64_t ticket = 0;
    {
        std::lock_guard<std::mutex> guard(m_FlushLock);
        ticket = ++m_FlushesRequested;
    }
    Enqueue(Command{kFlush, DSPHandle{}, nullptr, nullptr});
    if (m_Inline)
        ProcessCommands();
    std::unique_lock<std::mutex> wait(m_FlushLock);
    m_FlushDone.wait(wait, [&] { return m_FlushesDone >= ticket; });
}

void AudioOutputHookManager::Retire(size_t index)
{
    if (index >= m_Slots.size() || m_Slots[index].type == nullptr)
        return;
    Slot& slot = m_Slots[index];
    m_Retired.push_back(Retired{slot.type, slot.data});
    DSPHandleRecord* record = slot.record;
    const int32_t version = slot.version;
    slot = Slot();
    if (record != nullptr && record->version.load() == version && record->index.load() != -1)
    {
        record->index.store(-1);
        record->version.fetch_add(1);
    }
}

void AudioOutputHookManager::ProcessCommands()
{
    std::vector<Command> commands;
    {
        std::lock_guard<std::mutex> guard(m_QueueLock);
        commands.swap(m_Commands);
    }
    int flushes = 0;
    {
        std::lock_guard<std::mutex> table(m_TableLock);
        for (const Command& c : commands)
            switch (c.kind)
            {
            case kAdd:
            {
                if (!c.job.Valid())
                {
                    ErrorString("Invalid handle passed to AudioOutputHookManager::AddJobInternal");
                    break;
                }
                size_t index = m_Slots.size();
                for (size_t i = m_Slots.size(); i-- > 0;)
                    if (m_Slots[i].type == nullptr)
                    {
                        index = i;
                        break;
                    }
                if (index == m_Slots.size())
                    m_Slots.resize(m_Slots.size() + 4);
                c.job.record->index.store(int32_t(index));
                m_Slots[index] = Slot{c.type, c.data, c.job.record, c.job.version};
                if (c.type != nullptr && c.type->initialize != nullptr)
                    c.type->initialize(c.data, m_Output);
                break;
            }
            case kRemove:
            {
                const int32_t index = c.job.Index();
                if (!c.job.Valid() || index == -1)
                {
                    ErrorString("Invalid handle passed to AudioOutputHookManager::RemoveJobInternal");
                    break;
                }
                Retire(size_t(index));
                m_Handles.Release(c.job.record);
                break;
            }
            case kFlush:
                for (size_t i = 0; i < m_Slots.size(); ++i)
                    Retire(i);
                ++flushes;
                break;
            default:
                ErrorStringFormat("Unknown job command %d", int(c.kind));
                break;
            }
    }
    if (flushes > 0)
    {
        std::lock_guard<std::mutex> guard(m_FlushLock);
        m_FlushesDone += uint64_t(flushes);
        m_FlushDone.notify_all();
    }
}

int AudioOutputHookManager::DisposeRetiredJobs()
{
    std::vector<Retired> retired;
    {
        std::lock_guard<std::mutex> table(m_TableLock);
        retired.swap(m_Retired);
    }
    for (const Retired& r : retired)
        if (r.type != nullptr && r.type->dispose != nullptr)
            r.type->dispose(r.data);
    return int(retired.size());
}

void AudioOutputHookManager::Sweep()
{
    FlushAll();
    DisposeRetiredJobs();
    FlushAll();
    DisposeRetiredJobs();
    DSPGraphFactory::Get().ClearAll();
}

void AudioOutputHookManager::Mix(float* buffer, uint32_t frames, uint32_t channels)
{
    std::lock_guard<std::mutex> table(m_TableLock);
    for (const Slot& slot : m_Slots)
        if (slot.type != nullptr && slot.type->execute != nullptr)
            slot.type->execute(slot.data, buffer, frames, channels);
}

size_t AudioOutputHookManager::GetSlotCount() const
{
    std::lock_guard<std::mutex> table(m_TableLock);
    return m_Slots.size();
}

size_t AudioOutputHookManager::GetJobCount() const
{
    std::lock_guard<std::mutex> table(m_TableLock);
    return size_t(std::count_if(m_Slots.begin(), m_Slots.end(), [](const Slot& s) { return s.type != nullptr; }));
}
