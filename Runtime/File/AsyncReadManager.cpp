/*
 * Serves file reads from two sides that share nothing but the code in Perform: a worker thread
 * that drains a queue, and callers who read at once. Each side has its own open-file cache and
 * mutex, so a synchronous read does not wait for the worker's current one. Closing a file has to
 * visit both caches, which is also how a file system handler is let go before it stops serving.
 */
#include "Runtime/File/AsyncReadManager.h"

#include "Runtime/VirtualFileSystem/VirtualFileSystem.h"

#include <atomic>

namespace
{
    std::atomic<AsyncReadManagerThreaded*> s_Instance{nullptr};

    struct AsyncReadLock
    {
        explicit AsyncReadLock(Mutex& m) : mutex(m) { mutex.Lock(); }
        ~AsyncReadLock() { mutex.Unlock(); }
        Mutex& mutex;
    };
} // namespace

void AsyncReadManagerThreaded::Create()
{
    if (s_Instance.load() != nullptr)
        return;
    AsyncReadManagerThreaded* manager = KOLVI_NEW(AsyncReadManagerThreaded, kMemFile)();
    manager->m_Thread.SetName("Loading.AsyncRead");
    manager->m_Thread.Run(&ThreadEntry, manager);
    // Published last, so that Get never hands out a manager whose thread has not been started.
    s_Instance.store(manager);
}

void AsyncReadManagerThreaded::Destroy()
{
    // The pointer is cleared before the delete, so Get already returns null while the destructor
    // waits for the worker.
    AsyncReadManagerThreaded* manager = s_Instance.exchange(nullptr);
    KOLVI_DELETE(manager, kMemFile);
}

AsyncReadManagerThreaded* AsyncReadManagerThreaded::Get()
{
    return s_Instance.load(std::memory_order_acquire);
}

AsyncReadManagerThreaded::AsyncReadManagerThreaded()
{
    m_Queue.reserve(16);
    m_Wake.Create();
    VirtualFileSystem::AddHandlerRemovedListener(&OnHandlerRemoved, this);
}

AsyncReadManagerThreaded::~AsyncReadManagerThreaded()
{
    // The listener goes first, so that no handler removal calls into caches that are being torn
    // down.
    VirtualFileSystem::RemoveHandlerRemovedListener(&OnHandlerRemoved, this);
    if (m_Thread.IsRunning())
    {
        // Order matters: the worker sleeps without a timeout, so the quit flag is set first and
        // the signal then wakes it to see the flag.
        m_Thread.SignalQuit();
        m_Wake.Signal();
        m_Thread.WaitForExit(true);
    }
    {
        AsyncReadLock lock(m_WorkerCacheMutex);
        m_WorkerCache.CloseAll();
    }
    {
        AsyncReadLock lock(m_SyncCacheMutex);
        m_SyncCache.CloseAll();
    }
    m_Wake.Destroy();
}

void AsyncReadManagerThreaded::Request(AsyncReadCommand& command)
{
    // Set before the command is queued; the worker may finish it at once, and a later store would
    // overwrite its result.
    command.status.store(kAsyncReadInProgress);
    {
        AsyncReadLock lock(m_QueueMutex);
        m_Queue.push_back(&command);
    }
    m_Wake.Signal();
}

int32_t AsyncReadManagerThreaded::Perform(AsyncReadCommand& command, OpenFileCache& cache, bool withChunks)
{
    File* file = cache.OpenFile(command);
    if (file == nullptr)
        return kAsyncReadFailed;
    if (withChunks && command.chunkCount > 0)
    {
        for (int32_t i = 0; i < command.chunkCount; ++i)
        {
            AsyncReadCommand::Chunk& chunk = command.chunks[i];
            // A short read fails the whole command, though chunks read before it stay filled.
            if (file->Read(chunk.offset, chunk.buffer, chunk.size) != chunk.size)
                return kAsyncReadFailed;
        }
        return kAsyncReadDone;
    }
    return file->Read(command.offset, command.buffer, command.size) == command.size ? kAsyncReadDone : kAsyncReadFailed;
}

void AsyncReadManagerThreaded::ReadNow(AsyncReadCommand& command)
{
    AsyncReadLock lock(m_SyncCacheMutex);
    // Passing false leaves the chunk list unread; just the command's own buffer, offset and size
    // count here. The cancelled flag is not looked at either.
    int32_t result = Perform(command, m_SyncCache, false);
    if (command.callback)
        command.callback(command, result);
    else
        command.status.store(result);
}

void AsyncReadManagerThreaded::CloseCachedFile(const char* path)
{
    {
        // Taking the lock waits for a worker read in progress. The two locks are never held
        // together, so they need no order between them.
        AsyncReadLock lock(m_WorkerCacheMutex);
        m_WorkerCache.CloseFile(path);
    }
    {
        AsyncReadLock lock(m_SyncCacheMutex);
        m_SyncCache.CloseFile(path);
    }
}

void AsyncReadManagerThreaded::CloseCachedFilesOf(const FileAccessorHandler& handler)
{
    {
        AsyncReadLock lock(m_WorkerCacheMutex);
        m_WorkerCache.CloseFilesOf(handler);
    }
    {
        AsyncReadLock lock(m_SyncCacheMutex);
        m_SyncCache.CloseFilesOf(handler);
    }
}

void AsyncReadManagerThreaded::OnHandlerRemoved(FileSystemHandler& handler, void* self)
{
    static_cast<AsyncReadManagerThreaded*>(self)->CloseCachedFilesOf(handler);
}

void* AsyncReadManagerThreaded::ThreadEntry(void* self)
{
    static_cast<AsyncReadManagerThreaded*>(self)->Run();
    return nullptr;
}

void AsyncReadManagerThreaded::Run()
{
    std::vector<AsyncReadCommand*> normal;
    std::vector<AsyncReadCommand*> priority;
    normal.reserve(16);
    priority.reserve(16);
    while (!m_Thread.IsQuitSignaled())
    {
        m_Wake.WaitForSignal(-1);
        // The queue is fetched again after each command, which lets a priority command overtake:
        // with A and B queued and P arriving during A, the order is A, P, B. The quit flag is not
        // read inside this loop.
        for (;;)
        {
            {
                AsyncReadLock lock(m_QueueMutex);
                for (AsyncReadCommand* c : m_Queue)
                    (c->priority ? priority : normal).push_back(c);
                m_Queue.clear();
            }
            // One pass may serve several signals, so a later wake-up can find nothing to do.
            if (priority.empty() && normal.empty())
                break;
            std::vector<AsyncReadCommand*>& list = priority.empty() ? normal : priority;
            AsyncReadCommand* command = list.front();
            list.erase(list.begin());
            int32_t result = kAsyncReadFailed;
            if (!command->cancelled)
            {
                // Held for the read alone and released before the callback, which may therefore
                // close cached files.
                AsyncReadLock lock(m_WorkerCacheMutex);
                result = Perform(*command, m_WorkerCache, true);
            }
            // With a callback the status field is left to it. Neither branch touches the command
            // afterwards, so its owner may free it on completion.
            if (command->callback)
                command->callback(*command, result);
            else
                command->status.store(result);
        }
    }
}
