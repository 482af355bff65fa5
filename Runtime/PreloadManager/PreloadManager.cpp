#include "Runtime/PreloadManager/PreloadManager.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GfxDevice/AsyncUploadManager.h"
#include "Runtime/Misc/BootConfigData.h"
#include "Runtime/PreloadManager/PreloadManagerOperation.h"
#include "Runtime/Core/ManagedTempMemScope.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <optional>

namespace
{
    PreloadManager* s_PreloadManager = nullptr;
    // Upload time a step of a load gives the uploads its objects wait for.
    constexpr int kMinimumUploadSliceMs = 1;

    int64_t NowTicks()
    {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    float TicksToMs(int64_t ticks)
    {
        return float(double(ticks) / 1e6);
    }
} // namespace

PreloadManager::PreloadManager()
{
    m_Thread.SetName("Loading.PreloadManager");
    m_Thread.SetPriority(kBelowNormalPriority);
}

PreloadManager::~PreloadManager()
{
    Stop();
}

int PreloadManager::BudgetForPriorityClass(int priorityClass)
{
    switch (priorityClass)
    {
    case 0:
        return 2;
    case 1:
        return 4;
    case 2:
        return 10;
    case 3:
        return 4;
    case 4:
        return 50;
    default:
        return 4;
    }
}

void PreloadManager::AddToQueue(PreloadManagerOperation* operation)
{
    Mutex::AutoLock lock(m_QueueMutex);
    operation->Retain();
    m_Queue.push_back(operation);
    m_OperationCount.store(m_Queue.size() + m_InProgress.size(), std::memory_order_release);
    m_WakeUp.Signal();
}

bool PreloadManager::HasPendingOperations()
{
    Mutex::AutoLock lock(m_QueueMutex);
    return !m_Queue.empty() || !m_InProgress.empty();
}

void* PreloadManager::ThreadEntry(void* self)
{
    PreloadManager* manager = static_cast<PreloadManager*>(self);
    // Objects read on this thread may create managed wrappers. Without a managed runtime
    // there is nothing to attach to (attaching would start one).
    std::optional<ScriptingThreadAttachScope> attach;
    if (manager->m_Domain != nullptr)
        attach.emplace(manager->m_Domain);
    manager->ThreadLoop();
    manager->m_ThreadExited.store(true, std::memory_order_release);
    manager->m_LoadingProgress.Signal();
    return nullptr;
}

void PreloadManager::ThreadLoop()
{
    for (;;)
    {
        m_WakeUp.WaitForSignal();
        m_GateMutex.Lock();
        m_GateMutex.Unlock();
        // Temporary memory handed to managed code during this step ends with it.
        ManagedTempMemScope tempMemScope(false);
        // Declared after the scope so it runs first: the temporary allocator's step
        // boundary, then the managed scope closes.
        struct StepEnd
        {
            ~StepEnd() { MemoryManager::ThreadTempFrameMaintenance(); }
        } stepEnd;
        GlobalCallbacks::Get().preloadThreadTick.Invoke();
        if (m_Thread.IsQuitSignaled())
            break;

        PreloadManagerOperation* chosen = nullptr;
        {
            Mutex::AutoLock lock(m_QueueMutex);
            size_t chosenIndex = 0;
            for (size_t i = 0; i < m_Queue.size(); ++i)
            {
                if (chosen == nullptr || m_Queue[i]->GetPriority() > chosen->GetPriority())
                {
                    chosen = m_Queue[i];
                    chosenIndex = i;
                }
            }
            if (chosen)
            {
                m_Queue.erase(m_Queue.begin() + chosenIndex);
                m_InProgress.push_back(chosen);
            }
        }
        if (chosen == nullptr)
            continue;
        chosen->loadingStartTicks = NowTicks();
        chosen->Perform();
        chosen->loadingDurationTicks = NowTicks() - chosen->loadingStartTicks;
        bool concurrent = chosen->CanPerformWhileIntegrating();
        std::atomic_thread_fence(std::memory_order_seq_cst);
        chosen->SetStatus(PreloadManagerOperation::kLoaded);
        m_LoadingProgress.Signal();
        if (!concurrent)
            m_IntegrationFinished.WaitForSignal();
    }
}

void PreloadManager::StartThreadIfNeeded()
{
    if (m_ThreadStarted)
        return;
    {
        Mutex::AutoLock lock(m_QueueMutex);
        if (m_Queue.empty())
            return;
    }
    m_Domain = ScriptingRuntime::IsInitialized() ? ScriptingGetDomain() : nullptr;
    int stackSize = GetBootConfigInt(GetBootConfig(), "preload-manager-thread-stack-size", 0);
    m_Thread.SetTempAllocatorSize(0x40000);
    m_ThreadExited.store(false, std::memory_order_relaxed);
    m_LoadingProgress.Reset();
    m_Thread.Run(&PreloadManager::ThreadEntry, this, stackSize > 0 ? size_t(stackSize) : 0);
    m_ThreadStarted = true;
}

bool PreloadManager::RunPreloadStep(int flags, int budgetMs)
{
    if (!(flags & kStepStopping))
        StartThreadIfNeeded();
    PreloadManagerOperation* operation = nullptr;
    {
        Mutex::AutoLock lock(m_QueueMutex);
        if (m_InProgress.empty())
            return false;
        operation = m_InProgress.front();
    }
    // Textures and meshes of the load waiting in the upload queues go on while it integrates
    // (without a load the frame's own upload slice serves them). The load waits for them, so
    // they get some upload time even where the quality level gives none.
    UpdateAsyncUploads(kMinimumUploadSliceMs);
    int status = operation->GetStatus();
    int64_t sliceStart = NowTicks();
    bool finished = operation->IntegrateInSlices(budgetMs);
    operation->timeSlicedTicks += NowTicks() - sliceStart;
    if (!finished)
        return false;
    if (status != PreloadManagerOperation::kLoaded)
        return false;
    if (flags == 0 && !operation->GetAllowSceneActivation())
        return false;

    {
        Mutex::AutoLock lock(m_QueueMutex);
        m_InProgress.pop_front();
        m_OperationCount.store(m_Queue.size() + m_InProgress.size(), std::memory_order_release);
    }
    int64_t integrateStart = NowTicks();
    operation->IntegrateOnMainThread();
    int64_t integrateTicks = NowTicks() - integrateStart;
    if (!operation->CanPerformWhileIntegrating())
        m_IntegrationFinished.Signal();
    operation->ReportTimings(TicksToMs(operation->loadingDurationTicks), TicksToMs(integrateTicks),
                             TicksToMs(operation->timeSlicedTicks),
                             TicksToMs(NowTicks() - operation->loadingStartTicks));
    std::atomic_thread_fence(std::memory_order_seq_cst);
    operation->SetStatus(PreloadManagerOperation::kDone);
    operation->InvokeCompletionEvent();
    operation->Release();
    return true;
}

void PreloadManager::WaitForLoadingThread()
{
    {
        Mutex::AutoLock lock(m_QueueMutex);
        // A loaded front operation integrates on this thread: the next step goes on with it.
        if (!m_InProgress.empty() && m_InProgress.front()->GetStatus() != PreloadManagerOperation::kQueuedOrLoading)
            return;
        if (!m_ThreadStarted || m_ThreadExited.load(std::memory_order_acquire))
            return;
    }
    // Every change the main thread can wait for here (an operation loaded, the thread gone)
    // signals: a signal given before this wait is counted, never lost.
    m_LoadingProgress.WaitForSignal();
}

void PreloadManager::UpdatePreloading()
{
    // With nothing queued or in progress the step below would find nothing to complete or
    // integrate (and no thread to start): only the report is left.
    if (m_OperationCount.load(std::memory_order_acquire) == 0)
    {
        GlobalCallbacks::Get().preloadingUpdated.Invoke(false);
        return;
    }
    bool mustComplete = false;
    {
        Mutex::AutoLock lock(m_QueueMutex);
        for (PreloadManagerOperation* op : m_Queue)
            mustComplete = mustComplete || op->CompletesWithinNextFrame();
        for (PreloadManagerOperation* op : m_InProgress)
            mustComplete = mustComplete || op->CompletesWithinNextFrame();
    }
    if (mustComplete)
    {
        DrainAllOperations();
        return;
    }
    int budget = BudgetForPriorityClass(m_Thread.GetPriority());
    int remaining = budget;
    int64_t start = NowTicks();
    for (;;)
    {
        if (!RunPreloadStep(0, remaining))
            break;
        remaining = budget - int(std::lround(TicksToMs(NowTicks() - start)));
        if (remaining <= 0)
            break;
    }
    GlobalCallbacks::Get().preloadingUpdated.Invoke(false);
}

void PreloadManager::DrainAllOperations()
{
    ThreadPriority previous = m_Thread.GetPriority();
    m_Thread.SetPriority(kHighPriority);
    while (HasPendingOperations())
    {
        if (!RunPreloadStep(kStepForced, 16))
            WaitForLoadingThread();
        GlobalCallbacks::Get().preloadingUpdated.Invoke(HasPendingOperations());
    }
    m_Thread.SetPriority(previous);
}

void PreloadManager::Stop()
{
    if (m_ThreadStarted)
    {
        m_Thread.SignalQuit();
        m_WakeUp.Signal();
        for (;;)
        {
            bool inProgress;
            {
                Mutex::AutoLock lock(m_QueueMutex);
                inProgress = !m_InProgress.empty();
            }
            // The thread may still take a queued operation between its quit check and its
            // exit: only an exited thread with nothing in progress is finished.
            if (m_ThreadExited.load(std::memory_order_acquire) && !inProgress)
                break;
            if (!RunPreloadStep(kStepStopping, 2147483647))
                WaitForLoadingThread();
        }
        m_Thread.WaitForExit();
        m_ThreadStarted = false;
    }
    m_WakeUp.Reset();
    Mutex::AutoLock lock(m_QueueMutex);
    for (PreloadManagerOperation* op : m_Queue)
    {
        op->InvokeCancellation();
        op->Release();
    }
    m_Queue.clear();
    m_OperationCount.store(m_InProgress.size(), std::memory_order_release);
    m_Domain = nullptr;
}

PreloadManager& GetPreloadManager()
{
    if (s_PreloadManager == nullptr)
        s_PreloadManager = new PreloadManager();
    return *s_PreloadManager;
}

PreloadManager* GetPreloadManagerPtr()
{
    return s_PreloadManager;
}

void StopPreloadManager()
{
    if (s_PreloadManager)
        s_PreloadManager->Stop();
}

void DeletePreloadManager()
{
    delete s_PreloadManager;
    s_PreloadManager = nullptr;
}
