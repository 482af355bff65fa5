#pragma once
// Runs every asynchronous load and unload. The "Loading.PreloadManager" thread takes queued
// operations one at a time, highest priority first (oldest among equals), and runs their
// loading half; the main thread integrates finished work within a per-frame budget set by
// the thread's priority class (UpdatePreloading).
//
// Threads: AddToQueue and HasPendingOperations from any thread; UpdatePreloading,
// RunPreloadStep, DrainAllOperations and Stop on the main thread only.
// Ownership: the queue and the in-progress list each hold one reference per operation.
// Managed code: the loading thread is attached to the managed domain that was current when
// it started (none while the managed runtime is not running) and runs each step inside a
// managed temporary-memory scope.

#include "Runtime/ScriptingBackend/ScriptingTypes.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Threads/Thread.h"

#include <atomic>
#include <deque>
#include <vector>

class PreloadManagerOperation;

class PreloadManager
{
  public:
    enum StepFlags
    {
        kStepStopping = 1,
        kStepForced = 2
    };

    PreloadManager();
    ~PreloadManager();

    void AddToQueue(PreloadManagerOperation* operation);
    void UpdatePreloading();
    // One main-thread integration step; true when an operation was completed.
    bool RunPreloadStep(int flags, int budgetMs);
    void DrainAllOperations();
    bool HasPendingOperations();
    // Quits the thread after integrating in-progress work; queued operations are
    // cancelled and released without running.
    void Stop();

    Thread& GetThread() { return m_Thread; }
    // Pauses the loading thread before its next step while held (tests, shutdown).
    Mutex& GetGateMutex() { return m_GateMutex; }
    static int BudgetForPriorityClass(int priorityClass);
    // The domain the loading thread attaches to; null while the thread is not running or
    // no managed runtime was up when it started.
    ScriptingDomainPtr GetCapturedDomain() const { return m_Domain; }

  private:
    static void* ThreadEntry(void* self);
    void ThreadLoop();
    void StartThreadIfNeeded();
    // After a main-thread step that completed nothing: blocks until the loading thread
    // finishes an operation or exits when the next step depends on it; returns at once
    // when the main thread can go on by itself (slices left, activation delayed).
    void WaitForLoadingThread();

    Thread m_Thread;
    Semaphore m_WakeUp;
    Semaphore m_IntegrationFinished;
    // Signalled by the loading thread whenever an operation becomes loaded and when the
    // thread leaves its loop; the main thread waits on it instead of polling.
    Semaphore m_LoadingProgress;
    std::atomic<bool> m_ThreadExited{false};
    Mutex m_QueueMutex;
    Mutex m_GateMutex;
    std::vector<PreloadManagerOperation*> m_Queue;
    std::deque<PreloadManagerOperation*> m_InProgress;
    // Operations queued or in progress, written under m_QueueMutex: a frame with none reads
    // it and takes no lock.
    std::atomic<size_t> m_OperationCount{0};
    bool m_ThreadStarted = false;
    ScriptingDomainPtr m_Domain = nullptr;
};

// Process-wide instance, created on first use.
PreloadManager& GetPreloadManager();
PreloadManager* GetPreloadManagerPtr();
// Stops and deletes the process-wide instance (player shutdown).
void StopPreloadManager();
void DeletePreloadManager();
