/*
 * Drives playable graphs through the player loop: steps sample the clocks, then run stages, and a
 * stage applies queued commands, prepares its graphs (one row by parallel job, one on the main
 * thread) and calls the outputs' stage callbacks. Play, Stop and DestroyGraph queue commands by
 * handle; FlushCommands moves graphs between the playing and stopped lists and marks the rows and
 * callback lists, which hold raw pointers, for rebuilding. Evaluate runs one graph outside that
 * cycle. The manager also owns the pools of connection records and handle nodes and the cache of
 * script callback methods.
 */
#include "Runtime/Director/Core/DirectorManager.h"

#include "Runtime/Core/Services/IAudio.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/RuntimeStatic.h"
#include "Runtime/Director/Core/PlayableHandleBindings.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Core/Callbacks/PlayerLoopSteps.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/ScriptingBackend/InternalCallRegistration.h"
#include "Runtime/Threads/AtomicStack.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
    RuntimeStatic<DirectorManager> s_Director(kMemDirector, 64);
    // The holder forgets its object before destroying it, but the director's teardown
    // destroys playables, graphs and outputs that return their records and handle nodes to
    // it (and may finish prepare jobs that look it up): while the destructor runs, look-ups
    // answer the director being destroyed instead of none, or a new one.
    std::atomic<DirectorManager*> s_DirectorInTeardown{nullptr};
    bool s_DirectorRegistered = false;

    // Class c reserves 4 << c inputs and as many outputs, so the five classes start at 4, 8, 16,
    // 32 and 64 connections. A record that outgrows the last class is enlarged in place.
    constexpr int kDirectorConnectionClasses = 5;
    constexpr int kDirectorPreallocatedHandles = 128;

    // A name's position is its slot in ScriptCallbackTable::methods and the number passed to
    // InvokeScriptCallback, so the order here has to follow the kScript... constants.
    const char* const kDirectorCallbackNames[kScriptCallbackCount] = {
        "PrepareData",      "PrepareFrame",    "ProcessFrame",     "OnPlayableDestroy", "OnPlayableCreate",
        "OnBehaviourDelay", "OnBehaviourPlay", "OnBehaviourPause", "OnGraphStart",      "OnGraphStop"};

    // The audio module's output, through its service (none without the module).
    class DirectorAudioModuleClock final : public DirectorManager::AudioClockSource
    {
      public:
        bool IsAvailable() const override { return !IAudio::IsNull(); }
        uint64_t GetPosition() const override { return IAudio::Get().GetDSPClock(); }
        // A negative rate is raised to 0 before the cast; -1 would otherwise turn into 4294967295.
        // UpdateAudioClock takes 0 as "not known yet" and asks again at the next sample.
        uint32_t GetSampleRate() const override { return uint32_t(std::max(0, IAudio::Get().GetOutputSampleRate())); }
        uint32_t GetBufferSize() const override { return uint32_t(std::max(0, IAudio::Get().GetDSPBufferSize())); }
    };
    const DirectorAudioModuleClock s_DirectorAudioModuleClock;

    // --- Player-loop steps ---
    void StepDirectorSampleTime()
    {
        // The steps look the director up without creating one, so a loop that runs with no
        // director does nothing here.
        if (DirectorManager* d = GetDirectorManagerPtr())
            d->SampleFrameTime();
    }
    void StepDirectorFixedSampleTime()
    {
        if (DirectorManager* d = GetDirectorManagerPtr())
            d->SampleFixedTime();
    }
    template <int Stage> void StepDirectorStage()
    {
        if (DirectorManager* d = GetDirectorManagerPtr())
            d->RunStage(Stage);
    }
    void StepDirectorDeferredEvaluate()
    {
        if (DirectorManager* d = GetDirectorManagerPtr())
            d->RunDeferred();
    }
    void StepDirectorLateUpdate()
    {
        if (DirectorManager* d = GetDirectorManagerPtr())
        {
            d->RunStage(kDirectorStageLateUpdate);
            // RunStage flushes before it evaluates, so commands queued by this stage's own
            // callbacks would wait for a later stage; this second flush applies them now.
            d->FlushCommands();
        }
    }
    void StepDirectorRenderImage()
    {
        GfxDevice* device = GetGfxDeviceUnchecked();
        // Without a usable device the whole stage is skipped, its command flush included: what is
        // queued stays queued until another step flushes.
        if (device == nullptr || !device->IsValidState())
            return;
        if (DirectorManager* d = GetDirectorManagerPtr())
            d->RunStage(kDirectorStageRender);
    }

    // Step names of the player loop and the functions bound to them. The constructor installs the
    // table and the destructor takes the same entries out, so a step added here needs no other
    // change in this class.
    const struct
    {
        const char* name;
        PlayerLoopStepFunction function;
    } kDirectorSteps[] = {
        {"EarlyUpdate/DirectorSampleTime", &StepDirectorSampleTime},
        {"FixedUpdate/DirectorFixedSampleTime", &StepDirectorFixedSampleTime},
        {"FixedUpdate/DirectorFixedUpdate", &StepDirectorStage<kDirectorStageFixedUpdate>},
        {"FixedUpdate/DirectorFixedUpdatePostPhysics", &StepDirectorStage<kDirectorStageFixedUpdatePostPhysics>},
        {"Update/DirectorUpdate", &StepDirectorStage<kDirectorStageUpdate>},
        {"PreLateUpdate/DirectorUpdateAnimationBegin", &StepDirectorStage<kDirectorStageAnimationBegin>},
        {"PreLateUpdate/DirectorUpdateAnimationEnd", &StepDirectorStage<kDirectorStageAnimationEnd>},
        {"PreLateUpdate/DirectorDeferredEvaluate", &StepDirectorDeferredEvaluate},
        {"PostLateUpdate/DirectorLateUpdate", &StepDirectorLateUpdate},
        {"PostLateUpdate/DirectorRenderImage", &StepDirectorRenderImage},
    };

    // --- Engine notifications ---
    void DirectorFlushAndResetScripts()
    {
        if (DirectorManager* d = GetDirectorManagerPtr())
        {
            // Flush before the reset: applying a command can reach script callbacks, which are
            // found through the indices that the reset makes stale.
            d->FlushCommands();
            d->ResetScriptCallbackCache();
        }
    }
    void DirectorResetClockOnTimeReset()
    {
        if (DirectorManager* d = GetDirectorManagerPtr())
            d->ResetFrameClock();
    }

    // Clears the audio-derived state but keeps the deltas, the sample rate and the buffer size. A
    // dspSamplePosition of 0 means "not started": UpdateAudioClock then takes the audio position
    // as it is instead of advancing towards it.
    void ZeroDirectorDSP(DirectorManager::Clock& clock)
    {
        clock.dspDelta = 0.0f;
        clock.dspSamplePosition = 0;
        clock.dspFraction = 0.0;
        clock.drift = 0.0;
        clock.expectedPosition = 0;
        clock.expectedFraction = 0.0;
        clock.lastAudioPosition = 0;
    }

    // Adds `advance` samples to {position, fraction} with carry.
    void AddDirectorSamples(uint64_t& position, double& fraction, double advance)
    {
        // Written as a negated test so that NaN is refused along with zero and negative values;
        // converting either to uint64_t below would be undefined.
        if (!(advance > 0.0))
            return;
        const double whole = std::floor(advance);
        position += uint64_t(whole);
        // The part below one sample is kept for the next call. From position 10 and fraction 0.75,
        // an advance of 2.5 gives 12 and 1.25, and the carry below makes that 13 and 0.25.
        fraction += advance - whole;
        if (fraction >= 1.0)
        {
            position += 1;
            fraction -= std::floor(fraction);
        }
    }

    // A queued command: {graph node, graph version, kind} in the node's data words.
    AtomicNode* MakeDirectorCommand(int32_t kind, const HPlayableGraph& handle)
    {
        // The node carries the handle's two parts rather than a graph pointer, so FlushCommands
        // can drop a command whose graph has gone since. FlushCommands or the destructor deletes
        // the node, with the same label.
        AtomicNode* node = KOLVI_NEW(AtomicNode, kMemTempJobAlloc)();
        node->next = nullptr;
        node->data[0] = handle.m_Node;
        node->data[1] = reinterpret_cast<void*>(uintptr_t(handle.m_Version));
        node->data[2] = reinterpret_cast<void*>(intptr_t(kind));
        return node;
    }

    DirectorConnections* DirectorRecordOf(AtomicNode* node)
    {
        // data[0] of a record's embedded link points back to the record, which is set once when
        // the record is made. An empty pool pops null, and null comes out.
        return node != nullptr ? static_cast<DirectorConnections*>(node->data[0]) : nullptr;
    }
} // namespace

DirectorManager* GetDirectorManagerPtr()
{
    if (DirectorManager* dying = s_DirectorInTeardown.load(std::memory_order_acquire))
        return dying;
    // May be null; callers that must not bring a director into being use this one, while
    // GetDirectorManager creates it on first use.
    return s_Director.GetIfExists();
}

DirectorManager& GetDirectorManager()
{
    if (DirectorManager* dying = s_DirectorInTeardown.load(std::memory_order_acquire))
        return *dying;
    return *s_Director.Get();
}

void RegisterDirectorModule()
{
    // A second call would register the initialisation and the internal-call registrar again.
    if (s_DirectorRegistered)
        return;
    s_DirectorRegistered = true;
    s_Director.SetNames("Director", "DirectorManager");
    s_Director.RegisterInitializeAndCleanup(0);
    AddInternalCallRegistrar(&RegisterPlayableHandleInternalCalls);
}

DirectorManager& CreateDirectorManager()
{
    return *s_Director.Get();
}

void DestroyDirectorManager()
{
    s_Director.Destroy();
}

DirectorManager::DirectorManager(MemLabelId label) : m_Label(label)
{
    for (int c = 0; c < kDirectorConnectionClasses; ++c)
    {
        // The stacks have to exist before anything can take a record or a handle node; both come
        // from the free lists before the allocator is asked.
        m_ConnectionFree[c] = AtomicStack::Create(kMemDirector);
        m_ConnectionAllocated[c].store(0);
        m_ConnectionInUse[c].store(0);
    }
    m_Commands = AtomicStack::Create(kMemDirector);
    for (AtomicStack*& stack : m_HandleFree)
        stack = AtomicStack::Create(kMemDirector);
    for (int i = 0; i < kDirectorPreallocatedHandles; ++i)
    {
        // Stocks the playable kind alone; other kinds are allocated by TakeHandleNode when first
        // needed. Versions move in steps of 2 wherever a node is reused, here starting at 2.
        DirectorHandleNode* node = KOLVI_NEW(DirectorHandleNode, kMemDirector)();
        node->next = nullptr;
        node->SetVersion(2);
        node->SetTarget(nullptr);
        m_HandleFree[kDirectorPlayableHandle]->Push(node);
    }
    m_DeferredEvaluations.reserve(10);
    m_DeferredNotifications.reserve(10);
    m_AudioSource = &s_DirectorAudioModuleClock;

    for (const auto& step : kDirectorSteps)
        PlayerLoop::SetStepFunction(step.name, step.function);
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    for (CallbackArray* array :
         {&callbacks.playerCleanupStarted, &callbacks.playerQuit, &callbacks.clearManagedClassCaches})
        if (!array->IsRegistered(&DirectorFlushAndResetScripts))
            array->Register(&DirectorFlushAndResetScripts);
    if (!callbacks.timeReset.IsRegistered(&DirectorResetClockOnTimeReset))
        callbacks.timeReset.Register(&DirectorResetClockOnTimeReset);
}

DirectorManager::~DirectorManager()
{
    // From here to the last line look-ups find this object. Nothing below may run before the
    // prepare jobs are finished, since they read graphs and clocks that are about to go.
    s_DirectorInTeardown.store(this, std::memory_order_release);
    m_JobFence.Complete();
    for (const auto& step : kDirectorSteps)
    {
        const int index = PlayerLoop::FindStep(step.name);
        // A step is cleared just when it still holds this table's function; one that something
        // else has since taken over is left alone.
        if (index >= 0 && PlayerLoop::GetStepFunction(index) == step.function)
            PlayerLoop::SetStepFunction(index, nullptr);
    }
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    for (CallbackArray* array :
         {&callbacks.playerCleanupStarted, &callbacks.playerQuit, &callbacks.clearManagedClassCaches})
        array->Unregister(&DirectorFlushAndResetScripts);
    callbacks.timeReset.Unregister(&DirectorResetClockOnTimeReset);

    // Graphs still alive go with the director, their playables and outputs first.
    for (DirectorList<PlayableGraph>* list : {&m_Playing, &m_Stopped})
        while (PlayableGraph* graph = list->First())
        {
            // The graph is unlinked first because DestroyGraphNow deletes it, and First() on the
            // next turn must not meet it again.
            list->Remove(graph);
            DestroyGraphNow(graph);
        }
    // Leftover commands are freed without being applied. Their graphs are gone by now, and
    // destroying the graphs may itself have queued some, which is why this comes after.
    while (AtomicNode* node = m_Commands->Pop())
        KOLVI_DELETE(node, kMemTempJobAlloc);
    for (int c = 0; c < kDirectorConnectionClasses; ++c)
    {
        while (AtomicNode* node = m_ConnectionFree[c]->Pop())
        {
            // The node is embedded in its record, so it is the record that gets deleted. The pools
            // are emptied after the graphs, whose playables and outputs hand records and handle
            // nodes back while they are destroyed.
            DirectorConnections* record = DirectorRecordOf(node);
            KOLVI_DELETE(record, kMemDirector);
        }
        AtomicStack::Destroy(m_ConnectionFree[c], kMemDirector);
    }
    for (AtomicStack*& stack : m_HandleFree)
    {
        while (AtomicNode* node = stack->Pop())
        {
            DirectorHandleNode* handle = static_cast<DirectorHandleNode*>(node);
            KOLVI_DELETE(handle, kMemDirector);
        }
        AtomicStack::Destroy(stack, kMemDirector);
    }
    AtomicStack::Destroy(m_Commands, kMemDirector);
    for (int s = 0; s < kDirectorStageCount; ++s)
        for (StageCallbackEntry* entry : m_StageCallbacks[s])
            KOLVI_DELETE(entry, kMemDirector);
    s_DirectorInTeardown.store(nullptr, std::memory_order_release);
}

// --- Graphs ---

PlayableGraph* DirectorManager::CreateGraph(const char* name)
{
    PlayableGraph* graph = KOLVI_NEW(PlayableGraph, kMemDirector)(name);
    // A new graph starts in the stopped list and gets no frame updates until a Play command has
    // been applied. The director owns it from here on.
    m_Stopped.PushBack(graph);
    return graph;
}

void DirectorManager::Play(PlayableGraph& graph)
{
    // The playing flag changes at once while the list changes at the next flush, so a second Play
    // in the same frame ends here and queues nothing.
    if (graph.IsPlaying())
        return;
    // Play can take a graph out of the job row but does not put one back;
    // kDirectorCommandRecheckJobSafety does both.
    if (!graph.ComputeJobSafety())
        graph.SetFlag(PlayableGraph::kJobSafeFlag, false);
    // A manually timed graph gets the flag but no command: it stays in the stopped list, outside
    // the rows, and advances through Evaluate.
    if (graph.GetUpdateMode() != kDirectorUpdateManualTime)
        QueueCommand(kDirectorCommandPlay, graph.GetHandle());
    graph.SetFlag(PlayableGraph::kPlayingFlag, true);
}

void DirectorManager::Stop(PlayableGraph& graph)
{
    if (!graph.IsPlaying())
        return;
    // Also queued for a manually timed graph that never entered the playing list; ApplyCommand
    // unlinks by m_InPlayingList, so it copes with either.
    QueueCommand(kDirectorCommandStop, graph.GetHandle());
    graph.SetFlag(PlayableGraph::kPlayingFlag, false);
}

void DirectorManager::SetUpdateMode(PlayableGraph& graph, int32_t mode)
{
    // The stop goes by the playing flag and happens before the mode is stored, so a graph switched
    // to manual time leaves the rows at the next flush.
    if (mode == kDirectorUpdateManualTime)
        Stop(graph);
    graph.SetUpdateModeField(mode);
}

void DirectorManager::SetStage(PlayableGraph& graph, int32_t stage)
{
    // The rows are sorted by stage when they are built, so a playing graph could not move without
    // a rebuild. An out-of-range stage is ignored as well.
    if (graph.IsPlaying() || stage < 0 || stage >= kDirectorStageCount)
        return;
    graph.SetStageField(stage);
}

void DirectorManager::DestroyGraph(const HPlayableGraph& handle)
{
    PlayableGraph* graph = handle.Resolve();
    if (graph == nullptr)
        return;
    graph->ReleaseGraphObjectReference();
    DirectorHandleNode* node = handle.m_Node;
    // Handles held by callers go stale now, while the destruction waits for the flush: with
    // version 6 on the node, old handles keep 6, the node goes to 8 and the queued command carries
    // 8. A second DestroyGraph through an old handle resolves to null and returns. Play or Stop
    // commands queued earlier with version 6 are dropped for the same reason.
    node->SetVersion(node->GetVersion() + 2);
    node->SetTarget(graph);
    HPlayableGraph fresh;
    fresh.m_Node = node;
    fresh.m_Version = node->GetVersion();
    QueueCommand(kDirectorCommandDestroy, fresh);
}

void DirectorManager::DestroyGraphNow(PlayableGraph* graph)
{
    // The caller must have taken the graph off the director's lists. The loop reads m_ListNext
    // after DestroyPlayable, so a playable has to remain linked and allocated until
    // ProcessPendingDestroys runs.
    for (Playable* p = graph->m_Playables.First(); p != nullptr; p = p->m_ListNext)
        if (!p->IsDestroyed())
            graph->DestroyPlayable(p->GetHandle());
    graph->ProcessPendingDestroys();
    graph->DestroyAllOutputs();
    KOLVI_DELETE(graph, kMemDirector);
}

double DirectorManager::DeltaOf(const PlayableGraph& graph, const Clock& clock) const
{
    switch (graph.GetUpdateMode())
    {
    case kDirectorUpdateAudioClockTime:
        return clock.dspDelta;
    case kDirectorUpdateScaledFrameTime:
        return clock.deltaTime;
    case kDirectorUpdateRealFrameTime:
        return clock.realDelta;
    default:
        // Manual time lands here: such a graph gets its delta from Evaluate's argument instead.
        return 0.0;
    }
}

uint64_t DirectorManager::SamplePositionOf(const PlayableGraph& graph, const Clock& clock) const
{
    // Graphs not on the audio clock still get a sample position: the one that advances by real
    // time and is snapped to the audio position when it strays too far.
    return graph.GetUpdateMode() == kDirectorUpdateAudioClockTime ? clock.dspSamplePosition : clock.expectedPosition;
}

void DirectorManager::Evaluate(PlayableGraph& graph, double deltaTime)
{
    // Reached when a callback run by this evaluation asks for the same graph again; preparing it
    // halfway through would mix two evaluations, so the inner call is refused with an error.
    if (graph.IsEvaluating())
    {
        ErrorString("A PlayableGraph is being directly or indirectly evaluated recursively.");
        return;
    }
    // A fresh frame ID before the preparation and another at the end set this evaluation apart
    // from the frame update around it.
    graph.AdvanceFrameID();
    graph.PrepareGraph(kEvaluateExplicit, SamplePositionOf(graph, m_FrameClock), int32_t(m_FrameClock.sampleRate),
                       false, deltaTime);
    graph.CheckCycles();
    // A graph with a cycle skips its outputs' work, but its notifications, the clearing of the
    // request flag and pending destroys below still take place.
    if (!graph.HasFlag(PlayableGraph::kHasCycleFlag))
    {
        graph.AfterPrepare();
        struct Pending
        {
            PlayableOutput::StageCallback callback;
            PlayableOutput* output;
        };
        // The callbacks are gathered for this graph alone and not taken from m_StageCallbacks,
        // which batches the outputs of every playing graph without a cycle. The stages then run
        // one after another in a single call.
        dynamic_array<Pending> perStage[kDirectorStageCount];
        dynamic_array<PlayableOutput::StageCallbackRequest> requests(kMemTempAlloc);
        for (PlayableOutput* o = graph.m_Outputs.First(); o != nullptr; o = o->m_ListNext)
        {
            requests.clear();
            o->RegisterStageCallbacks(requests);
            for (const auto& r : requests)
                if (r.stage >= 0 && r.stage < kDirectorStageCount)
                    perStage[r.stage].push_back(Pending{r.callback, o});
        }
        for (int s = 0; s < kDirectorStageCount; ++s)
        {
            dynamic_array<Pending>& list = perStage[s];
            for (size_t i = 0; i < list.size(); ++i)
            {
                if (list[i].callback == nullptr)
                    continue;
                // Copied before the inner loop, which clears the entry at i as well. Outputs
                // sharing a callback go into one call: requests A(o1), B(o2), A(o3) become A(o1,
                // o3), then B(o2), and the cleared third entry is passed over.
                const PlayableOutput::StageCallback callback = list[i].callback;
                dynamic_array<PlayableOutput*> outputs(kMemTempAlloc);
                for (size_t j = i; j < list.size(); ++j)
                    if (list[j].callback == callback)
                    {
                        outputs.push_back(list[j].output);
                        list[j].callback = nullptr;
                    }
                callback(outputs);
            }
        }
    }
    graph.DeliverNotifications();
    // Clearing the flag lets RunDeferred skip further handles to this graph, so a graph asked for
    // several times is evaluated once.
    graph.SetFlag(PlayableGraph::kEvaluationRequestedFlag, false);
    graph.ProcessPendingDestroys();
    graph.AdvanceFrameID();
}

void DirectorManager::RequestDeferredEvaluation(const HPlayableGraph& handle)
{
    if (PlayableGraph* graph = handle.Resolve())
    {
        // Handles are stored rather than pointers, since the graph may be destroyed before
        // RunDeferred runs. Asking twice stores two handles; the flag decides whether the second
        // one counts.
        graph->SetFlag(PlayableGraph::kEvaluationRequestedFlag, true);
        m_DeferredEvaluations.push_back(handle);
    }
}

void DirectorManager::RequestDeferredNotification(const HPlayableGraph& handle)
{
    if (handle.IsValid())
        m_DeferredNotifications.push_back(handle);
}

// --- Commands ---

void DirectorManager::QueueCommand(int32_t kind, const HPlayableGraph& handle)
{
    m_Commands->Push(MakeDirectorCommand(kind, handle));
}

bool DirectorManager::ApplyCommand(int32_t kind, PlayableGraph& graph)
{
    // Chooses the list by m_InPlayingList, not by the playing flag: Play and Stop change the flag
    // when they are called, and by now it may already say something else than where the graph is
    // linked.
    auto unlink = [this, &graph]()
    {
        if (graph.m_InPlayingList)
            m_Playing.Remove(&graph);
        else
            m_Stopped.Remove(&graph);
    };
    // The result tells FlushCommands whether the rows and callback lists must be rebuilt.
    switch (kind)
    {
    case kDirectorCommandPlay:
        unlink();
        graph.PrepareGraph(kEvaluateGraphStarted, SamplePositionOf(graph, m_FrameClock),
                           int32_t(m_FrameClock.sampleRate), false, 0.0);
        graph.AdvanceFrameID();
        m_Playing.PushBack(&graph);
        graph.m_InPlayingList = true;
        return true;
    case kDirectorCommandStop:
        unlink();
        graph.PrepareGraph(kEvaluateGraphStopped, SamplePositionOf(graph, m_FrameClock),
                           int32_t(m_FrameClock.sampleRate), false, 0.0);
        graph.DeliverNotifications();
        m_Stopped.PushBack(&graph);
        graph.m_InPlayingList = false;
        return true;
    case kDirectorCommandDestroy:
        unlink();
        graph.PrepareGraph(kEvaluateGraphDestroyed, SamplePositionOf(graph, m_FrameClock),
                           int32_t(m_FrameClock.sampleRate), false, 0.0);
        // Notifications raised by the final preparation go out now, while the graph still exists.
        graph.DeliverNotifications();
        DestroyGraphNow(&graph);
        return true;
    case kDirectorCommandRecheckJobSafety:
    {
        const bool before = graph.HasFlag(PlayableGraph::kJobSafeFlag);
        const bool now = graph.ComputeJobSafety();
        graph.SetFlag(PlayableGraph::kJobSafeFlag, now);
        // A recheck that leaves the flag as it was keeps the rows, so a graph that stays in its
        // row costs no rebuild.
        return before != now;
    }
    case kDirectorCommandLeaveJobSet:
        graph.SetFlag(PlayableGraph::kJobSafeFlag, false);
        return true;
    case kDirectorCommandProcessPendingDestroys:
        graph.ProcessPendingDestroys();
        return false;
    default:
        return false;
    }
}

void DirectorManager::FlushCommands()
{
    // Most frames queue no command: nothing to batch. A command pushed after this look waits
    // for the next flush, as one pushed after the last round's pop does.
    if (m_Flushing || m_Commands->IsEmpty())
        return;
    m_Flushing = true;
    bool changed = false;
    dynamic_array<AtomicNode*> batch(kMemTempAlloc);
    // Commands queued while a round is applied form the next round. The limit of ten stops
    // commands that keep queueing others from holding the frame; what remains waits for the next
    // flush.
    for (int round = 0; round < 10; ++round)
    {
        batch.clear();
        for (AtomicNode* node = m_Commands->PopAll(); node != nullptr;)
        {
            // The link is read before the node goes into the batch, because the node is deleted
            // during the second pass.
            AtomicNode* next = node->next;
            batch.push_back(node);
            node = next;
        }
        if (batch.empty())
            break;
        // The stack yields the newest first: apply them oldest first.
        for (size_t i = batch.size(); i-- > 0;)
        {
            AtomicNode* node = batch[i];
            HPlayableGraph handle;
            handle.m_Node = static_cast<DirectorHandleNode*>(node->data[0]);
            handle.m_Version = uint32_t(reinterpret_cast<uintptr_t>(node->data[1]));
            const int32_t kind = int32_t(reinterpret_cast<intptr_t>(node->data[2]));
            // Freed as soon as its fields are copied out, so the skip below for a stale handle
            // leaks nothing.
            KOLVI_DELETE(node, kMemTempJobAlloc);
            PlayableGraph* graph = handle.Resolve();
            if (graph == nullptr)
                continue;
            graph->AdvanceFrameID();
            // ApplyCommand stands on the left of the || on purpose: the other way round, once
            // `changed` was true the remaining commands would not be applied.
            changed = ApplyCommand(kind, *graph) || changed;
        }
    }
    if (changed)
    {
        // The rows and stage callback lists may now point at a graph or output that a destroy
        // command deleted, so both must be rebuilt before they are walked again.
        m_RebuildRows = true;
        m_RebuildStageCallbacks = true;
    }
    m_Flushing = false;
}

// --- Clocks ---

void DirectorManager::SampleFrameTime()
{
    TimeManager* time = GetTimeManagerPtr();
    SampleFrameTimeFrom(time != nullptr ? time->GetDeltaTime() : 0.0f,
                        time != nullptr ? time->GetFrameUnscaledDeltaTime() : 0.0f);
}

void DirectorManager::SampleFrameTimeFrom(float deltaTime, float realDelta)
{
    // Done at the start of the frame so that takers find stock in the pools instead of allocating
    // one record at a time.
    GrowConnectionPool();
    m_FrameClock.deltaTime = deltaTime;
    m_FrameClock.realDelta = realDelta;
    // Before the reset below: the clock reads realDelta. After ResetFrameClock its DSP position is
    // 0, so it takes up the audio position with no advance of its own.
    UpdateAudioClock(m_FrameClock);
    if (m_ResetFrameClock)
    {
        m_FrameClock.deltaTime = 0.0f;
        m_FrameClock.realDelta = 0.0f;
        m_ResetFrameClock = false;
    }
    // The two fixed stages are left out; SampleFixedTimeFrom advances them once per fixed step,
    // which may happen several times in a frame or not at all.
    for (int stage = kDirectorStageUpdate; stage <= kDirectorStageRender; ++stage)
        AdvanceFrameIDs(stage);
}

void DirectorManager::SampleFixedTime()
{
    TimeManager* time = GetTimeManagerPtr();
    SampleFixedTimeFrom(time != nullptr ? time->GetFixedDeltaTime() : 0.0f,
                        time != nullptr ? time->GetFrameUnscaledDeltaTime() : 0.0f);
}

void DirectorManager::SampleFixedTimeFrom(float deltaTime, float realDelta)
{
    m_FixedClock.deltaTime = deltaTime;
    m_FixedClock.realDelta = realDelta;
    AdvanceFrameIDs(kDirectorStageFixedUpdate);
    AdvanceFrameIDs(kDirectorStageFixedUpdatePostPhysics);
}

void DirectorManager::ResetFrameClock()
{
    // A flag rather than zeroed deltas, because the next sample writes the deltas anew; it then
    // zeroes them for that one frame.
    m_ResetFrameClock = true;
    ZeroDirectorDSP(m_FrameClock);
    ZeroDirectorDSP(m_FixedClock);
}

void DirectorManager::AdvanceFrameIDs(int32_t stage)
{
    // The rows hold raw graph pointers, and a flush may have deleted some of those graphs since
    // they were built.
    if (m_RebuildRows)
        RebuildRows();
    for (RowEntry& entry : m_JobRows[stage])
        entry.graph->AdvanceFrameID();
    for (RowEntry& entry : m_MainRows[stage])
        entry.graph->AdvanceFrameID();
}

void DirectorManager::SetAudioClockSource(const AudioClockSource* source)
{
    // Null restores the audio module's clock, so m_AudioSource can be used without a check. A
    // source given here is not owned and has to outlive its use.
    m_AudioSource = source != nullptr ? source : &s_DirectorAudioModuleClock;
}

void DirectorManager::UpdateAudioClock(Clock& clock)
{
    if (!m_AudioSource->IsAvailable())
    {
        ZeroDirectorDSP(clock);
        return;
    }
    // Rate and size are read while they are still 0 and then kept; ZeroDirectorDSP leaves them
    // alone.
    if (clock.sampleRate == 0)
        clock.sampleRate = m_AudioSource->GetSampleRate();
    if (clock.bufferSize == 0)
        clock.bufferSize = m_AudioSource->GetBufferSize();
    const uint64_t now = m_AudioSource->GetPosition();
    if (clock.lastAudioPosition == 0)
        clock.lastAudioPosition = now;

    // The samples that real time should have brought: 48000 Hz over 0.02 s gives 960.
    double advance = double(clock.sampleRate) * double(clock.realDelta);
    AddDirectorSamples(clock.expectedPosition, clock.expectedFraction, advance);
    const int64_t expectedGap = int64_t(now) - int64_t(clock.expectedPosition);
    // Beyond two buffers the estimate is dropped and takes the audio position. With a buffer of
    // 1024, a gap of 2000 samples is let run and one of 2100 snaps.
    if (std::llabs(expectedGap) > int64_t(2) * int64_t(clock.bufferSize))
    {
        clock.expectedPosition = now;
        clock.expectedFraction = 0.0;
    }
    // First sample after a start or a reset: begin at the audio position and contribute no time,
    // or the graph would jump by the whole clock value.
    if (clock.dspSamplePosition == 0)
    {
        clock.dspFraction = 0.0;
        clock.drift = 0.0;
        advance = 0.0;
        clock.dspSamplePosition = now;
    }
    // Updated when the audio position has moved since the last sample; an unchanged position would
    // be misread as lag. Halving the old value smooths jumps: with drift 0 and the audio 2000
    // samples ahead, drift becomes 1000. The signed cast lets a clock that is behind give a
    // negative drift.
    if (now != clock.lastAudioPosition)
        clock.drift = clock.drift * 0.5 + double(int32_t(now - clock.dspSamplePosition)) * 0.5;
    // Drift within half a buffer is tolerated. With a buffer of 1024, a drift of 1000 exceeds 512,
    // and over 0.02 s the correction is 1000 * 0.02 * 0.5 = 10 samples.
    const double correction =
        std::fabs(clock.drift) > double(clock.bufferSize) / 2.0 ? clock.drift * double(clock.realDelta) * 0.5 : 0.0;
    // Never below 0, so graph time slows down but does not run backwards. In the example 960 + 10
    // = 970 samples, and dspDelta is 970 / 48000, about 0.0202 s instead of 0.02.
    advance = std::max(advance + correction, 0.0);
    AddDirectorSamples(clock.dspSamplePosition, clock.dspFraction, advance);
    clock.dspDelta = clock.sampleRate != 0 ? float(advance / double(clock.sampleRate)) : 0.0f;
    clock.lastAudioPosition = now;
}

// --- Stages ---

void DirectorManager::RunStage(int32_t stage)
{
    if (stage < 0 || stage >= kDirectorStageCount)
        return;
    // The flush comes first so that a graph played or stopped since the last stage joins or leaves
    // before the rows are walked; the callbacks come last because they use what the evaluation
    // prepared.
    FlushCommands();
    EvaluateStage(stage);
    RunStageCallbacks(stage);
}

void DirectorManager::PrepareJobEntry(const PrepareJobRun& run, unsigned index)
{
    RowEntry& entry = run.entries[index];
    PlayableGraph& graph = *entry.graph;
    const Clock& clock = *run.clock;
    // `true` says that this is the job row's preparation; it is passed even when m_UseJobs is off
    // and the row runs on the calling thread. This function may run on a worker, so it writes to
    // its own entry and graph alone.
    graph.PrepareGraph(kEvaluateFrameUpdate, run.director->SamplePositionOf(graph, clock), int32_t(clock.sampleRate),
                       true, run.director->DeltaOf(graph, clock));
    // The graph is in this thread's cache now: what the main thread's step after the
    // preparation would find to do is decided here, so that it need not reach every graph.
    entry.afterPrepare = graph.NeedsAfterPrepare();
}

void DirectorManager::PrepareJobRange(const PrepareJobRun& run, unsigned first, unsigned end)
{
    // Each graph's preparation starts with a chain of dependent loads (graph, output, source
    // handle, source playable): the graphs ahead in the row are moved along that chain one
    // step per graph, so that each step's line has arrived when the next one reads it.
    constexpr unsigned kAhead = 4;
    // Fills the pipeline for the first graphs: first+0 gets steps 0 to 3, first+1 gets 0 to 2,
    // first+2 gets 0 and 1, and first+3 gets step 0.
    for (unsigned step = 0; step < kAhead; ++step)
        for (unsigned j = first; j < first + kAhead - step && j < end; ++j)
            run.entries[j].graph->PrefetchForPrepare(int(step));
    for (unsigned i = first; i < end; ++i)
    {
        // Before graph i is prepared, i+1 takes step 3, i+2 step 2, i+3 step 1 and i+4 step 0.
        // Graph first+3, warmed by step 0 above, thus gets steps 1, 2 and 3 in the next three
        // turns and is prepared in the fourth. The bound keeps the look-ahead inside this range.
        for (unsigned k = 1; k <= kAhead && i + k < end; ++k)
            run.entries[i + k].graph->PrefetchForPrepare(int(kAhead - k));
        PrepareJobEntry(run, i);
    }
}

void DirectorManager::PrepareJobRunEntry(void* data, unsigned index)
{
    const PrepareJobRun& run = *static_cast<const PrepareJobRun*>(data);
    const unsigned first = index * kGraphsPerPrepareJob;
    // The last item may be short, so its end is cut to the row's length.
    PrepareJobRange(run, first, std::min(first + kGraphsPerPrepareJob, run.count));
}

void DirectorManager::EvaluateStage(int32_t stage)
{
    if (m_RebuildRows)
        RebuildRows();
    // The fixed stages come first in the stage order, so a single comparison picks the clock.
    const Clock& clock = stage <= kDirectorStageFixedUpdatePostPhysics ? m_FixedClock : m_FrameClock;
    dynamic_array<RowEntry>& jobRow = m_JobRows[stage];
    dynamic_array<RowEntry>& mainRow = m_MainRows[stage];
    if (jobRow.empty() && mainRow.empty())
        return;
    if (!jobRow.empty())
    {
        const unsigned count = unsigned(jobRow.size());
        // Lives on the stack and is read by the workers, as is the row's storage; the fence has to
        // complete before this block ends.
        PrepareJobRun run{jobRow.data(), count, this, &clock};
        // A graph's preparation is far cheaper than handing a job to a worker: each item of
        // the one parallel job prepares a run of graphs.
        if (m_UseJobs)
        {
            // Rounds up so that a remainder gets an item of its own: if an item held 8 graphs, 20
            // graphs would make (20 + 7) / 8 = 3 items of 8, 8 and 4.
            ScheduleJobForEach(m_JobFence, &DirectorManager::PrepareJobRunEntry, &run,
                               (count + kGraphsPerPrepareJob - 1) / kGraphsPerPrepareJob);
            m_JobFence.Complete();
        }
        else
            PrepareJobRange(run, 0, count);
    }
    // These run after the job row has finished, so their scripts do not run while a worker is
    // preparing a graph.
    for (RowEntry& entry : mainRow)
        entry.graph->PrepareGraph(kEvaluateFrameUpdate, SamplePositionOf(*entry.graph, clock),
                                  int32_t(clock.sampleRate), false, DeltaOf(*entry.graph, clock));
    // A job-safe graph whose preparation flagged nothing has nothing to do here, unless the
    // main-thread graphs' scripts (run since) may have changed it.
    const bool skipUnflagged = mainRow.empty();
    for (dynamic_array<RowEntry>* row : {&jobRow, &mainRow})
        for (RowEntry& entry : *row)
        {
            if (skipUnflagged && row == &jobRow && !entry.afterPrepare)
                continue;
            PlayableGraph& graph = *entry.graph;
            if (graph.HasFlag(PlayableGraph::kRebuildCallbacksFlag))
                m_RebuildStageCallbacks = true;
            graph.CheckCycles();
            if (!graph.HasFlag(PlayableGraph::kHasCycleFlag))
                graph.AfterPrepare();
        }
}

void DirectorManager::RebuildRows()
{
    for (int s = 0; s < kDirectorStageCount; ++s)
    {
        m_JobRows[s].clear();
        m_MainRows[s].clear();
    }
    for (PlayableGraph* graph = m_Playing.First(); graph != nullptr; graph = graph->m_ListNext)
    {
        // Clamped because the value indexes the row arrays. Graphs enter in the order of the
        // playing list, so those played earlier come first in their row.
        const int32_t stage = std::clamp(graph->GetStage(), 0, kDirectorStageCount - 1);
        RowEntry entry;
        entry.graph = graph;
        (graph->HasFlag(PlayableGraph::kJobSafeFlag) ? m_JobRows[stage] : m_MainRows[stage]).push_back(entry);
    }
    m_RebuildRows = false;
}

void DirectorManager::RebuildStageCallbacks()
{
    for (int s = 0; s < kDirectorStageCount; ++s)
    {
        // Entries are allocated one by one, so they are deleted before the list of pointers is
        // cleared.
        for (StageCallbackEntry* entry : m_StageCallbacks[s])
            KOLVI_DELETE(entry, kMemDirector);
        m_StageCallbacks[s].clear();
    }
    dynamic_array<PlayableOutput::StageCallbackRequest> requests(kMemTempAlloc);
    for (PlayableGraph* graph = m_Playing.First(); graph != nullptr; graph = graph->m_ListNext)
    {
        graph->CheckCycles();
        // A graph with a cycle contributes no outputs, so its stage callbacks stay silent until a
        // rebuild finds the cycle gone.
        if (graph->HasFlag(PlayableGraph::kHasCycleFlag))
            continue;
        for (PlayableOutput* output = graph->m_Outputs.First(); output != nullptr; output = output->m_ListNext)
        {
            requests.clear();
            output->RegisterStageCallbacks(requests);
            for (const auto& request : requests)
            {
                if (request.stage < 0 || request.stage >= kDirectorStageCount || request.callback == nullptr)
                    continue;
                dynamic_array<StageCallbackEntry*>& list = m_StageCallbacks[request.stage];
                StageCallbackEntry* entry = nullptr;
                // One entry per distinct callback in a stage, kept in the order first met. Outputs
                // of different graphs that share a callback are collected in it and handled by a
                // single call.
                for (StageCallbackEntry* e : list)
                    if (e->callback == request.callback)
                    {
                        entry = e;
                        break;
                    }
                if (entry == nullptr)
                {
                    entry = KOLVI_NEW(StageCallbackEntry, kMemDirector)();
                    entry->callback = request.callback;
                    list.push_back(entry);
                }
                entry->outputs.push_back(output);
            }
        }
    }
    m_RebuildStageCallbacks = false;
}

void DirectorManager::RunStageCallbacks(int32_t stage)
{
    if (m_RebuildStageCallbacks)
        RebuildStageCallbacks();
    // Each callback gets its whole output list at once. The list may be empty of a given graph's
    // outputs if that graph is not in the playing list; such graphs are served by Evaluate.
    for (StageCallbackEntry* entry : m_StageCallbacks[stage])
        entry->callback(entry->outputs);
}

void DirectorManager::RunDeferred()
{
    for (const HPlayableGraph& handle : m_DeferredEvaluations)
    {
        PlayableGraph* graph = handle.Resolve();
        // The handle may have gone stale, or the graph may have been evaluated since the request,
        // which cleared the flag. Time does not advance: the delta is 0.
        if (graph != nullptr && graph->HasFlag(PlayableGraph::kEvaluationRequestedFlag))
            Evaluate(*graph, 0.0);
    }
    m_DeferredEvaluations.clear();
    // Commands queued by the evaluations take effect before notifications go out; the flush at the
    // end does the same for commands queued by their receivers.
    FlushCommands();
    for (const HPlayableGraph& handle : m_DeferredNotifications)
        if (PlayableGraph* graph = handle.Resolve())
            graph->DeliverNotifications();
    m_DeferredNotifications.clear();
    FlushCommands();
}

void DirectorManager::SetPlayerPaused(bool paused)
{
    m_PlayerPaused = paused;
    for (PlayableGraph* graph = m_Playing.First(); graph != nullptr; graph = graph->m_ListNext)
        for (Playable* p = graph->m_Playables.First(); p != nullptr; p = p->m_ListNext)
            p->OnPlayerPause(paused);
    if (!paused)
    {
        // The audio position may have moved on during the pause. With the DSP state cleared, the
        // next sample starts from the current position instead of catching up on the gap.
        ZeroDirectorDSP(m_FrameClock);
        ZeroDirectorDSP(m_FixedClock);
    }
}

// --- Pools ---

DirectorConnections* DirectorManager::TakeConnectionRecord(int32_t sizeClass)
{
    // An out-of-range class is clamped, so a request above the last class gets a record of that
    // class and relies on GrowConnectionRecord for more.
    sizeClass = std::clamp(sizeClass, 0, kDirectorConnectionClasses - 1);
    DirectorConnections* record = DirectorRecordOf(m_ConnectionFree[sizeClass]->Pop());
    if (record == nullptr)
    {
        record = KOLVI_NEW(DirectorConnections, kMemDirector)();
        // Set once for the record's lifetime: the way back from a popped link node to the record
        // that contains it.
        record->link.data[0] = record;
        record->sizeClass = sizeClass;
        record->inputs.reserve(size_t(4) << sizeClass);
        record->outputs.reserve(size_t(4) << sizeClass);
        m_ConnectionAllocated[sizeClass].fetch_add(1);
        int32_t expected = 0;
        // Tells GrowConnectionPool, which runs at the next frame sample, that a pool was empty and
        // is worth a look.
        m_ConnectionPoolRanDry.compare_exchange_strong(expected, 1);
    }
    m_ConnectionInUse[sizeClass].fetch_add(1);
    record->inputs.clear();
    record->outputs.clear();
    return record;
}

void DirectorManager::ReturnConnectionRecord(DirectorConnections* record)
{
    if (record == nullptr)
        return;
    // The class is read from the record, so it returns to the pool it came from. Clearing the
    // arrays before the push leaves no connections behind for the next taker.
    m_ConnectionInUse[record->sizeClass].fetch_sub(1);
    record->inputs.clear();
    record->outputs.clear();
    m_ConnectionFree[record->sizeClass]->Push(&record->link);
}

DirectorConnections* DirectorManager::GrowConnectionRecord(DirectorConnections* record)
{
    if (record->sizeClass >= kDirectorConnectionClasses - 1)
    {
        // There is no larger class to move to, so the arrays double in place and the record keeps
        // its class; max with 1 lets a capacity of 0 grow too.
        record->inputs.reserve(std::max<size_t>(record->inputs.capacity() * 2, 1));
        record->outputs.reserve(std::max<size_t>(record->outputs.capacity() * 2, 1));
        return record;
    }
    DirectorConnections* grown = TakeConnectionRecord(record->sizeClass + 1);
    grown->inputs.assign(record->inputs.begin(), record->inputs.end());
    grown->outputs.assign(record->outputs.begin(), record->outputs.end());
    // The old record is back in the pool after this and may be handed out at once, so the caller
    // must replace its pointer with the returned one.
    ReturnConnectionRecord(record);
    return grown;
}

void DirectorManager::GrowConnectionPool()
{
    if (m_ConnectionPoolRanDry.load() == 0)
        return;
    for (int c = 0; c < kDirectorConnectionClasses; ++c)
    {
        // Pools that still have stock are left alone, even if another class ran dry.
        if (!m_ConnectionFree[c]->IsEmpty())
            continue;
        // Growth is proportional to what the class has allocated so far: 40 records at a factor of
        // 0.5 would add 20. A class never used has 0 and gets none.
        const int32_t count = int32_t(float(m_ConnectionAllocated[c].load()) * m_ConnectionGrowthFactor);
        for (int32_t i = 0; i < count; ++i)
        {
            DirectorConnections* record = KOLVI_NEW(DirectorConnections, kMemDirector)();
            record->link.data[0] = record;
            record->sizeClass = c;
            record->inputs.reserve(size_t(4) << c);
            record->outputs.reserve(size_t(4) << c);
            m_ConnectionAllocated[c].fetch_add(1);
            m_ConnectionFree[c]->Push(&record->link);
        }
    }
    m_ConnectionPoolRanDry.store(0);
}

int32_t DirectorManager::GetConnectionRecordsAllocated(int32_t sizeClass) const
{
    return sizeClass >= 0 && sizeClass < kDirectorConnectionClasses ? m_ConnectionAllocated[sizeClass].load() : 0;
}

DirectorHandleNode* DirectorManager::TakeHandleNode(int32_t kind)
{
    // `kind` indexes the free lists unchecked. A reused node keeps its raised version, which is
    // what sets it apart from handles to its former target.
    AtomicNode* node = m_HandleFree[kind]->Pop();
    if (node != nullptr)
        return static_cast<DirectorHandleNode*>(node);
    DirectorHandleNode* fresh = KOLVI_NEW(DirectorHandleNode, kMemDirector)();
    fresh->next = nullptr;
    fresh->SetVersion(0);
    fresh->SetTarget(nullptr);
    return fresh;
}

void DirectorManager::ReleaseHandleNode(int32_t kind, DirectorHandleNode* node)
{
    if (node == nullptr)
        return;
    // The version moves before the node is offered again, so handles to the old target no longer
    // match by the time another thread can take the node.
    node->SetVersion(node->GetVersion() + 2);
    node->SetTarget(nullptr);
    m_HandleFree[kind]->Push(node);
}

// --- Script callbacks ---

int16_t DirectorManager::GetCallbackIndex(ScriptingObjectPtr scriptObject)
{
    if (scriptObject == nullptr)
        return -1;
    ScriptingClassPtr klass = ScriptingObjectGetClass(scriptObject);
    auto found = m_CallbackClasses.find(klass);
    if (found != m_CallbackClasses.end())
        return found->second;
    // The root is the managed PlayableBehaviour (or the top); its own methods do not count.
    ScriptingClassPtr root = nullptr;
    for (ScriptingClassPtr c = klass; c != nullptr; c = ScriptingClassGetParent(c))
    {
        // Ends up as PlayableBehaviour, or as the topmost class when no such name is on the chain.
        // It marks where the method search stops.
        root = c;
        if (std::strcmp(ScriptingClassGetName(c), "PlayableBehaviour") == 0)
            break;
    }
    ScriptingClassPtr key = klass;
    // Generic classes at the bottom of the chain share the entry of their first non-generic
    // ancestor. The result is stored under that ancestor, so such a class misses the first look-up
    // and is found by the second.
    while (key != root && key != nullptr && ScriptingClassIsGeneric(key))
        key = ScriptingClassGetParent(key);
    if (key == nullptr)
        key = root;
    found = m_CallbackClasses.find(key);
    if (found != m_CallbackClasses.end())
        return found->second;

    ScriptCallbackTable table;
    bool any = false;
    // Goes from the derived class upwards and fills empty slots, so the most derived method of a
    // name wins. If key is the root itself the loop does not run and the class is recorded as
    // having no callbacks.
    for (ScriptingClassPtr c = key; c != nullptr && c != root; c = ScriptingClassGetParent(c))
    {
        void* iterator = nullptr;
        while (ScriptingMethodPtr method = ScriptingClassIterateMethods(c, &iterator))
        {
            const char* name = ScriptingMethodGetName(method);
            for (int i = 0; i < kScriptCallbackCount; ++i)
                if (table.methods[i] == nullptr && std::strcmp(name, kDirectorCallbackNames[i]) == 0)
                {
                    table.methods[i] = method;
                    any = true;
                }
        }
    }
    if (!any)
    {
        // The miss is stored too, so classes without callbacks are not searched again.
        m_CallbackClasses[key] = -1;
        return -1;
    }
    m_CallbackTables.push_back(table);
    // The low two bits hold the generation and the rest the table's position plus one. In
    // generation 1 the third table gives 1 | (3 << 2) = 13. Counting from one keeps the index
    // above 0 even in generation 0, where the first table gives 4.
    const int16_t index = int16_t(m_Generation | (int32_t(m_CallbackTables.size()) << 2));
    m_CallbackClasses[key] = index;
    return index;
}

const ScriptCallbackTable& DirectorManager::GetCallbackTable(int16_t index) const
{
    // Indices from before a cache reset carry another generation and get the empty table, as do -1
    // and 0. For 13 in generation 1: 13 & 3 = 1 matches, and (13 >> 2) - 1 = 2 is the third table.
    // The reference lasts until a table is added or the cache is reset.
    if (index <= 0 || (index & 3) != m_Generation)
        return m_EmptyCallbacks;
    const int32_t position = (index >> 2) - 1;
    if (position < 0 || size_t(position) >= m_CallbackTables.size())
        return m_EmptyCallbacks;
    return m_CallbackTables[size_t(position)];
}

void DirectorManager::ResetScriptCallbackCache()
{
    m_CallbackClasses.clear();
    m_CallbackTables.clear();
    // Runs through 0 to 3 and round again, so playables that kept an index from the previous
    // generation find no methods until they ask for a new one.
    m_Generation = uint8_t((m_Generation + 1) & 3);
}

void DirectorManager::InvokeScriptCallback(Playable& playable, int32_t callback, const ScriptFrameData* frame,
                                           ScriptingObjectPtr userObject)
{
    ScriptingObjectPtr instance = playable.GetScriptInstance();
    if (instance == nullptr || callback < 0 || callback >= kScriptCallbackCount)
        return;
    // The method pointer is copied out of the table, so the call does not depend on the table once
    // script code is running.
    ScriptingMethodPtr method = GetCallbackTable(playable.GetScriptCallbackIndex()).methods[callback];
    if (method == nullptr)
        return;
    ScriptingInvocation invocation(instance, method);
    HPlayable handle = playable.GetHandle();
    // Without frame data the script gets a default-made struct. The handle and this copy are
    // locals that live past the Invoke below.
    ScriptFrameData data = frame != nullptr ? *frame : ScriptFrameData{};
    invocation.Arguments().AddStruct(&handle);
    // Arguments must match the script signatures: the destroy, graph start and graph stop
    // callbacks take the handle alone, the others the frame data too, and ProcessFrame the user
    // object as a third.
    if (callback != kScriptOnPlayableDestroy && callback != kScriptOnGraphStart && callback != kScriptOnGraphStop)
        invocation.Arguments().AddStruct(&data);
    if (callback == kScriptProcessFrame)
        invocation.Arguments().AddObject(userObject);
    ScriptingExceptionPtr exception = nullptr;
    invocation.Invoke(&exception);
}
