#pragma once
// The read service: commands either go to the worker thread "Loading.AsyncRead"
// (Request) or run at once on the caller's thread (ReadNow). Each side keeps an open-file
// cache of the last ten files it opened, so repeated reads of a path do not reopen it.
//
// The caller owns a command and must not touch it between Request and its completion.
// A completion callback runs on the worker without any lock held (for ReadNow: on the
// caller's thread, under the synchronous cache's lock); without a callback the result
// goes into `status`. Priority commands overtake queued normal ones (but not the command
// being read at that moment).

#include "Runtime/Core/Containers/String.h"
#include "Runtime/File/OpenFileCache.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/PlatformSemaphore.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <atomic>
#include <cstdint>

enum AsyncReadStatus : int32_t
{
    kAsyncReadDone = 0,
    kAsyncReadInProgress = 1,
    kAsyncReadFailed = 2,
};

struct AsyncReadCommand
{
    struct Chunk
    {
        void* buffer;
        uint64_t offset;
        uint64_t size;
    };
    typedef void (*Callback)(AsyncReadCommand& command, int32_t status);

    core::string path;
    void* buffer = nullptr;
    uint64_t size = 0;
    uint64_t offset = 0;
    std::atomic<int32_t> status{kAsyncReadDone};
    int32_t cancelled = 0;
    Chunk* chunks = nullptr;
    int32_t chunkCount = 0;
    void* userData = nullptr;
    Callback callback = nullptr;
    int32_t priority = 0;
};

class AsyncReadManagerThreaded
{
  public:
    // Makes the one service and starts its reading thread; Destroy stops the thread
    // (commands still queued are not completed) and frees the service.
    static void Create();
    static void Destroy();
    // Null before Create and after Destroy.
    static AsyncReadManagerThreaded* Get();

    void Request(AsyncReadCommand& command);
    void ReadNow(AsyncReadCommand& command);
    // Closes the path in both caches (the worker's first), so that the file can be
    // deleted or replaced.
    void CloseCachedFile(const char* path);
    // Closes every cached file open through the handler. Called by the virtual file
    // system before a handler stops serving.
    void CloseCachedFilesOf(const FileAccessorHandler& handler);
    // Whether the reading thread runs (tests).
    bool IsReaderRunning() const { return m_Thread.IsRunning(); }

    // Use Create/Destroy; public for the labelled allocation macros.
    AsyncReadManagerThreaded();
    ~AsyncReadManagerThreaded();

  private:
    static void* ThreadEntry(void* self);
    static void OnHandlerRemoved(FileSystemHandler& handler, void* self);
    void Run();
    int32_t Perform(AsyncReadCommand& command, OpenFileCache& cache, bool withChunks);

    dynamic_array<AsyncReadCommand*> m_Queue;
    Mutex m_QueueMutex;
    Thread m_Thread;
    PlatformSemaphore m_Wake;
    OpenFileCache m_WorkerCache;
    Mutex m_WorkerCacheMutex;
    OpenFileCache m_SyncCache;
    Mutex m_SyncCacheMutex;
};
