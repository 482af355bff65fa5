#pragma once
// A playable graph: the set of playables and outputs the director evaluates together.
// Every frame of a playing graph the director (DirectorManager.h) runs its prepare pass
// (PrepareGraph): from each output's source playable it walks the input tree once,
// accumulating weights, speeds and delays, advancing local times, reporting play states and
// calling script callbacks; then the outputs evaluate through their stage callbacks.
//
// Structure (connect, disconnect, destroy, play, stop) changes on the main thread only;
// destroying is in two steps: DestroyPlayable disconnects and flags at once, the object is
// freed when the director processes the graph's pending destroys. Failed operations log
// (source Runtime/Director/Core/PlayableGraph) and leave the graph unchanged.
//
// A job-safe graph (every playable job-safe) may be prepared on a job worker; a pass there
// that meets a main-thread playable stops descending and moves the graph to the main-thread
// set for later frames.

#include "Runtime/Core/Containers/String.h"
#include "Runtime/Director/Core/Playable.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <atomic>
#include <cstdint>
#include <new>
#include <vector>

class PlayableGraph;

// An intrusive list through the element's m_ListPrev / m_ListNext.
template <class T> class DirectorList
{
  public:
    T* First() const { return m_First; }
    T* Last() const { return m_Last; }
    bool IsEmpty() const { return m_First == nullptr; }
    void PushBack(T* element)
    {
        element->m_ListPrev = m_Last;
        element->m_ListNext = nullptr;
        if (m_Last != nullptr)
            m_Last->m_ListNext = element;
        else
            m_First = element;
        m_Last = element;
    }
    void Remove(T* element)
    {
        if (element->m_ListPrev != nullptr)
            element->m_ListPrev->m_ListNext = element->m_ListNext;
        else if (m_First == element)
            m_First = element->m_ListNext;
        if (element->m_ListNext != nullptr)
            element->m_ListNext->m_ListPrev = element->m_ListPrev;
        else if (m_Last == element)
            m_Last = element->m_ListPrev;
        element->m_ListPrev = nullptr;
        element->m_ListNext = nullptr;
    }
    size_t Count() const
    {
        size_t n = 0;
        for (T* e = m_First; e != nullptr; e = e->m_ListNext)
            ++n;
        return n;
    }

  private:
    T* m_First = nullptr;
    T* m_Last = nullptr;
};

enum DirectorUpdateMode : int32_t
{
    kDirectorUpdateAudioClockTime = 0,
    kDirectorUpdateScaledFrameTime = 1,
    kDirectorUpdateRealFrameTime = 2,
    kDirectorUpdateManualTime = 3
};

// Line-aligned: what preparing it reads first (outputs, frame ID, update mode, flags) shares
// one cache line.
class alignas(64) PlayableGraph
{
  public:
    enum : uint8_t
    {
        kPlayingFlag = 1 << 0,
        kEvaluationRequestedFlag = 1 << 1,
        kJobSafeFlag = 1 << 2,
        kRebuildCallbacksFlag = 1 << 3,
        kStructureChangedFlag = 1 << 4,
        kCycleCheckFlag = 1 << 5,
        kHasCycleFlag = 1 << 6,
        kNotificationsPendingFlag = 1 << 7,
        kInitialFlags = 0x14
    };

    explicit PlayableGraph(const char* name);
    ~PlayableGraph();
    PlayableGraph(const PlayableGraph&) = delete;
    PlayableGraph& operator=(const PlayableGraph&) = delete;

    // --- Playables ---
    void AddPlayable(Playable* playable);
    // DisconnectAll, flag, queue for freeing (the object lives until the pending destroys run).
    void DestroyPlayable(const HPlayable& handle);
    // The playable's input subtree (depth first) and the playable itself.
    void DestroySubgraph(const HPlayable& handle);
    void ProcessPendingDestroys();
    size_t GetPendingDestroyCount() const { return m_PendingDestroys.size(); }
    int32_t GetPlayableCount() const { return m_PlayableCount; }
    const DirectorList<Playable>& GetPlayables() const { return m_Playables; }

    // --- Outputs ---
    void AddOutput(PlayableOutput* output);
    void DestroyAllOutputs();
    const DirectorList<PlayableOutput>& GetOutputs() const { return m_Outputs; }
    size_t GetOutputCount() const { return m_Outputs.Count(); }

    // --- Passes ---
    void PrepareGraph(int32_t evaluationKind, uint64_t samplePosition, int32_t sampleRate, bool onJobThread,
                      double deltaTime);
    // Runs the cycle check when the structure changed since the last one.
    void CheckCycles();
    bool HasCycleAfterCheck();
    // OnSourceChanged of every dirty output, then the callback-rebuild flag is cleared.
    void AfterPrepare();
    // Asks the cache for one step of the chain a preparation starts with (0: the graph, 1: its
    // first output, 2: that output's source handle, 3: the source playable), reading only
    // what earlier steps asked for: preparing a row of graphs runs these steps ahead.
    void PrefetchForPrepare(int step) const;
    // Whether the director's step after a preparation (callbacks to rebuild, the cycle check,
    // AfterPrepare) would change anything: a flag of either, or a dirty output.
    bool NeedsAfterPrepare() const;
    void DeliverNotifications();

    // --- Deferred visits ---
    // `playable` holds visits of the walk for later (Playable::DeferInputs); registered once
    // per run of held visits.
    void AddDeferringPlayable(Playable& playable) { m_DeferringPlayables.push_back(&playable); }
    // Every registered playable makes the visits it holds (each is taken off the list first).
    void CatchUpDeferredVisits();

    // --- Job safety ---
    // Queues the director's recheck of the job set (when playing).
    void RecheckJobSafety();
    // Leaves the job set now (the flag) and, when playing, tells the director.
    void LeaveJobSet();
    // The AND of job-safe over the playables.
    bool ComputeJobSafety() const;

    // --- State ---
    uint8_t GetFlags() const { return m_Flags; }
    bool HasFlag(uint8_t flag) const { return (m_Flags & flag) != 0; }
    void SetFlag(uint8_t flag, bool on) { m_Flags = on ? uint8_t(m_Flags | flag) : uint8_t(m_Flags & ~flag); }
    bool IsPlaying() const { return HasFlag(kPlayingFlag); }
    // Sets the rebuild, structure-changed and cycle-check flags (a change, as NoteChange).
    void MarkDirty()
    {
        m_Flags |= kRebuildCallbacksFlag | kStructureChangedFlag | kCycleCheckFlag;
        ++m_ChangeVersion;
        NoteAnyEdit();
    }
    // Counts, over every graph, each change MarkDirty marks (playables and outputs added, gone or
    // connected anew, an output's source) and each change of an output's weight: what was read of
    // the outputs and their sources holds while the count stays. Any thread (a walk on a job may
    // mark its graph).
    static uint64_t GetAnyEditVersion() { return s_AnyEdits.load(std::memory_order_relaxed); }
    static void NoteAnyEdit() { s_AnyEdits.fetch_add(1, std::memory_order_relaxed); }
    // Counts every change of a connection, an input weight or a delay of the graph's playables
    // (and what their owners report as changing the shape below them): an answer derived from
    // those holds while the count stays the same.
    uint64_t GetChangeVersion() const { return m_ChangeVersion; }
    void NoteChange() { ++m_ChangeVersion; }
    bool IsEvaluating() const { return m_Evaluating; }
    int32_t GetUpdateMode() const { return m_UpdateMode; }
    void SetUpdateModeField(int32_t mode) { m_UpdateMode = mode; }
    int32_t GetStage() const { return m_Stage; }
    void SetStageField(int32_t stage) { m_Stage = stage; }
    uint64_t GetFrameID() const { return m_FrameID; }
    void AdvanceFrameID(uint64_t steps = 1) { m_FrameID += steps; }
    double GetLastDeltaTime() const { return m_LastDeltaTime; }
    const core::string& GetName() const { return m_Name; }
    HPlayableGraph GetHandle();
    void ReleaseGraphObjectReference() { m_GraphObject.ReleaseAndClear(); }
    void SetGraphObjectReference(ScriptingObjectPtr object) { m_GraphObject.AcquireStrong(object); }

    PlayableGraph* m_ListPrev = nullptr;
    PlayableGraph* m_ListNext = nullptr;

  private:
    friend class DirectorManager;

    void PrepareOutput(PlayableOutput& output, DirectorFrameData& frame, int32_t index);
    bool HasCycle();
    void FreePlayable(Playable* playable);
    void QueuePendingDestroy(Playable* playable);
    void DestroyOne(Playable* playable);

    // What a frame's preparation reads, first.
    DirectorList<PlayableOutput> m_Outputs;
    uint64_t m_FrameID = 0xDEADBEEF;
    double m_LastDeltaTime = 0.0;
    int32_t m_UpdateMode = kDirectorUpdateAudioClockTime;
    int32_t m_Stage = 2;
    uint8_t m_Flags = kInitialFlags;
    bool m_Evaluating = false;
    bool m_InPlayingList = false;
    DirectorHandleNode* m_HandleNode = nullptr;
    // In the first line too: the pose pass reads it beside the last delta time.
    uint64_t m_ChangeVersion = 0;
    int32_t m_PlayableCount = 0;
    DirectorList<Playable> m_Playables;
    dynamic_array<HPlayable> m_PendingDestroys{kMemDirector};
    dynamic_array<Playable*> m_DeferringPlayables{kMemDirector};
    static inline std::atomic<uint64_t> s_AnyEdits{0};
    ScriptingGCHandle m_GraphObject;
    core::string m_Name;
};

// A playable a held visit advanced, by the visit's delta times this speed.
struct DeferredAdvance
{
    Playable* playable;
    float speed;
};

// The walk's descent from `owner` into its inputs as it would have been made at `visit`
// (what DeferInputs was handed); whether an input was dirty. With `advances`, each playable
// the descent advanced is appended with its effective speed, and `timeOnly` tells whether the
// descent did nothing but advance them: each playable was playing as last reported, with no
// delay, no frame preparation of its own, no dirty flag and no held inputs below. The same
// descent of a later frame, handed a visit that differs only in its frame and delta, then only
// advances the same playables, each by that delta times the same speed.
bool VisitInputsAsDeferred(Playable& owner, const DeferredInputsVisit& visit,
                           std::vector<DeferredAdvance>* advances = nullptr, bool* timeOnly = nullptr);

// --- Connections ---

// Connects source's output port sourcePort (-1: the last port) to destination's input
// destinationPort (-1: append). A null destination succeeds and changes nothing; a failed
// input connection leaves the source's output slot empty.
bool Connect(Playable* source, int32_t sourcePort, Playable* destination, int32_t destinationPort);
void DisconnectInput(Playable* playable, int32_t inputIndex);
void DisconnectAllInputs(Playable* playable);
void DisconnectFromOutputs(Playable* playable);

// Allocates T plus `extraBytes` (64-aligned, label Director), constructs it with `kind`,
// takes a main-thread playable out of the graph's job set, and adds it to the graph.
void* AllocatePlayableMemory(size_t size);
template <class T, class... Args>
T* CreatePlayable(PlayableGraph& graph, int32_t kind, size_t extraBytes, Args&&... args)
{
    void* memory = AllocatePlayableMemory(sizeof(T) + extraBytes);
    T* playable = new (memory) T(kind, static_cast<Args&&>(args)...);
    if (!playable->IsJobSafe())
        graph.LeaveJobSet();
    graph.AddPlayable(playable);
    return playable;
}
// Frees an output made by CreateOutput.
void* AllocateOutputMemory(size_t size);
template <class T, class... Args> T* CreateOutput(PlayableGraph& graph, Args&&... args)
{
    void* memory = AllocateOutputMemory(sizeof(T));
    T* output = new (memory) T(&graph, static_cast<Args&&>(args)...);
    graph.AddOutput(output);
    return output;
}
