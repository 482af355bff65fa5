#pragma once
// A playable: one node of a playable graph with its own local time, speed, delay,
// duration, wrap mode and play state, a list of weighted inputs (other playables) and a
// list of output ports. Outputs (PlayableOutput) pull from one source playable each. The
// graph's prepare pass (PlayableGraph.h) walks each output's tree every frame, advances the
// local times, reports play-state changes and calls the per-frame script callbacks.
//
// Script playables are plain Playables carrying a managed script instance; animation
// playables derive from Playable (Modules/Animation/Director).
//
// Ownership: the graph owns its playables and outputs; they are made with CreatePlayable
// and freed by the director when the graph processes its pending destroys. Outside code
// holds handles (PlayableHandle.h).
//
// Threading: structure changes on the main thread only; a job-safe graph's prepare pass
// may run on a job worker (no managed code runs there).

#include "Runtime/Director/Core/PlayableHandle.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cfloat>
#include <cstdint>

class Object;
class PlayableGraph;
class PlayableOutput;
struct DirectorConnections;

// What a playable holds to animate its script object's fields from a clip's float curves
// without the animation stream: made by the animation module (its implementation is
// Modules/Animation/AnimatedPropertyEvaluator.h), owned and deleted by the playable, evaluated
// by it (its time, as a float) before its script's frame callback. Main thread.
class IAnimatedPropertyEvaluator
{
  public:
    virtual ~IAnimatedPropertyEvaluator() = default;
    // Writes every curve's value at `time` into the object's fields; nothing for null.
    virtual void Evaluate(ScriptingObjectPtr object, float time) = 0;
};

enum PlayableWrapMode : int32_t
{
    kPlayableWrapHold = 0,
    kPlayableWrapLoop = 1,
    kPlayableWrapNone = 2
};

enum PlayState : int32_t
{
    kPlayStatePaused = 0,
    kPlayStatePlaying = 1,
    kPlayStateDelayed = 2
};

// What one prepare pass is for.
enum DirectorEvaluationKind : int32_t
{
    kEvaluateFrameUpdate = 0,
    kEvaluateGraphStarted = 1,
    kEvaluateGraphStopped = 2,
    kEvaluateExplicit = 3,
    kEvaluateGraphDestroyed = 4
};

// The output kind a playable may feed; kAnyOutputKind feeds every output.
enum
{
    kAnimationOutputKind = 0,
    kAnyOutputKind = 3
};

struct PlayableInput
{
    Playable* child = nullptr;
    float weight = 1.0f;
    int32_t sourceOutputPort = 0;
};

// One record per output and prepare pass, changed as the pass descends.
struct DirectorFrameData
{
    uint64_t frameID = 0;
    double deltaTime = 0.0;
    uint64_t samplePosition = 0;
    int32_t sampleRate = 0;
    ScriptingObjectPtr userObject = nullptr;
    float effectiveWeight = 1.0f;
    float weight = 1.0f;
    double effectiveParentDelay = 0.0;
    float effectiveParentSpeed = 1.0f;
    int32_t parentPlayState = kPlayStatePlaying;
    float effectiveSpeed = 1.0f;
    int32_t effectivePlayState = kPlayStatePlaying;
    int32_t evaluationKind = kEvaluateFrameUpdate;
    int32_t onJobThread = 0;
    PlayableOutput* output = nullptr;
};

// The per-playable view of a pass.
struct DirectorVisitorInfo
{
    DirectorFrameData* frame = nullptr;
    Playable* playable = nullptr;
    Playable* parent = nullptr;
    int32_t port = 0;
    double delta = 0.0;
    float weight = 1.0f;
    bool dirty = false;
};

// Where the prepare walk stood when it was about to descend into a playable's inputs: a
// playable that keeps that descent for later (kDefersInputsFlag, DeferInputs) stores this and
// has the same descent made from it when its inputs are next looked at
// (VisitInputsAsDeferred, PlayableGraph.h).
struct DeferredInputsVisit
{
    DirectorFrameData frame;
    int32_t port = 0;
    double delta = 0.0;
    float weight = 1.0f;
    int32_t state = kPlayStatePlaying;
    float speed = 1.0f;
    float parentWeight = 1.0f;
    double delay = 0.0;
};

// The 64-byte frame data handed to script callbacks.
struct ScriptFrameData
{
    enum Flags : int32_t
    {
        kEvaluate = 1,
        kSeek = 2,
        kLooped = 4,
        kHeld = 8,
        kDelayed = 16,
        kPlaying = 32
    };
    uint64_t frameID;
    double deltaTime;
    float weight;
    float effectiveWeight;
    double effectiveParentDelay;
    float effectiveParentSpeed;
    float effectiveSpeed;
    int32_t flags;
    int32_t reserved;
    HPlayableOutput output;
};
static_assert(sizeof(ScriptFrameData) == 64, "script frame data is 64 bytes");

class Playable
{
  public:
    // Flag bits.
    enum : uint32_t
    {
        kJobSafeFlag = 1u << 0,
        kDestroyedFlag = 1u << 1,
        kTimeSetFlag = 1u << 2,
        kPropagateSetTimeFlag = 1u << 3,
        kGraphStartSentFlag = 1u << 4,
        kGraphStopSentFlag = 1u << 5,
        kDoneFlag = 1u << 6,
        kNormalAdvanceFlag = 1u << 7,
        kDirtyFlag = 1u << 8,
        kLoopedFlag = 1u << 9,
        kHeldFlag = 1u << 10,
        kSingleInputTraversalFlag = 1u << 11,
        // The walk's visits of this playable are still held by the playable that owns it
        // (kDefersInputsFlag): anything that reads or changes its time, state or connections
        // has them made first (CatchUpDeferred).
        kDeferredFlag = 1u << 12,
        // The walk asks this playable (DeferInputs) whether it keeps its inputs' visit.
        kDefersInputsFlag = 1u << 13,
        kInitialFlags = 0x101
    };

    explicit Playable(int32_t kind);
    virtual ~Playable();
    Playable(const Playable&) = delete;
    Playable& operator=(const Playable&) = delete;

    // --- Virtual operations ---
    virtual void SetInputCount(int32_t count);
    virtual void SetInputWeight(int32_t index, float weight);
    virtual void PrepareFrame(const DirectorVisitorInfo& info);
    // False when PrepareFrame does nothing: a held visit that only advanced such playables is
    // made again for a run of like frames by advancing their times alone.
    virtual bool PreparesFrame() const { return true; }
    virtual void SetTime(double time);
    virtual Object* GetAnimationClip() const { return nullptr; }
    virtual void ProcessFrame(const DirectorFrameData& frame);
    // The managed type of the playable: its script class, else the managed Playable type
    // (null when the managed runtime has none).
    virtual ScriptingClassPtr GetPlayableType() const;
    // Whether `klass` is the playable's managed type or a base of it.
    virtual bool IsPlayableOfType(ScriptingClassPtr klass) const;
    virtual void OnPlayerPause(bool paused) {}
    virtual void OnPlayStateChanged(int32_t state) {}
    virtual void OnDestroy();
    virtual void AdvanceTime(double delta);
    // What `times` calls of Playable's own AdvanceTime(delta) in a row do, without a call and a
    // deferral check for each (a held run of frames catching up).
    void AdvanceTimeRepeatedly(double delta, uint64_t times);
    virtual bool SetInput(Playable* child, int32_t index, int32_t sourceOutputPort);
    virtual void DisconnectOutput(int32_t port);
    // With kDefersInputsFlag, after its own visit: true when this playable keeps the visit of
    // its inputs for later (the walk then does not descend). It must then make exactly that
    // visit in CatchUpInputs before anything reads or changes those inputs, which it flags
    // kDeferredFlag and registers with its graph for (PlayableGraph::AddDeferringPlayable).
    // Input weights are not held: a late visit hands on the weights of its own time, so only
    // playables whose visits report no weight (no script) may be held.
    virtual bool DeferInputs(const DirectorVisitorInfo& info, int32_t state, float speed, float parentWeight,
                             double delay)
    {
        return false;
    }
    // Makes every visit DeferInputs kept, in order, and clears the inputs' kDeferredFlag.
    virtual void CatchUpInputs() {}
    // Has the visits held for a kDeferredFlag playable made (its graph's deferring playables
    // catch up).
    void CatchUpDeferred() const;

    // --- Graph and handle ---
    PlayableGraph* GetGraph() const { return m_Graph; }
    void SetGraph(PlayableGraph* graph) { m_Graph = graph; }
    HPlayable GetHandle();
    int32_t GetKind() const { return m_Kind; }

    // --- Connections ---
    // The walk reads these for every playable of every graph each frame: the count and the
    // inputs' storage are kept on the playable (in step with the pooled connection record) so
    // that one load reaches them.
    int32_t GetInputCount() const { return m_InputCount; }
    // An empty input (no child, weight 1) when index is not below the input count.
    const PlayableInput& GetInput(int32_t index) const
    {
        return uint32_t(index) < uint32_t(m_InputCount) ? m_Inputs[index] : s_NoInput;
    }
    PlayableInput& GetInput(int32_t index) { return m_Inputs[index]; }
    int32_t GetOutputCount() const;
    Playable* GetOutput(int32_t port) const;
    // -1 when index is not below the input count.
    float GetInputWeight(int32_t index) const
    {
        return uint32_t(index) < uint32_t(m_InputCount) ? m_Inputs[index].weight : -1.0f;
    }
    // SetOutput of the connect operation (logs and fails on a bad or occupied port).
    bool SetOutput(int32_t port, Playable* target);
    void ClearOutputSlot(int32_t port);
    void SetOutputCount(int32_t count);

    // --- State ---
    void Play();
    void Pause();
    // kPlayStateDelayed while a delay remains.
    int32_t GetPlayState() const { return m_Delay > 0.0 ? kPlayStateDelayed : m_PlayState; }
    void SetPlayStateField(int32_t state)
    {
        CatchUpIfDeferred();
        m_PlayState = state;
    }
    double GetTime() const
    {
        CatchUpIfDeferred();
        return m_Time;
    }
    double GetPreviousTime() const
    {
        CatchUpIfDeferred();
        return m_PreviousTime;
    }
    double GetDuration() const { return m_Duration; }
    void SetDuration(double duration)
    {
        CatchUpIfDeferred();
        m_Duration = duration;
    }
    double GetSpeed() const { return m_Speed; }
    void SetSpeed(double speed)
    {
        CatchUpIfDeferred();
        m_Speed = speed;
    }
    double GetDelay() const { return m_Delay; }
    void SetDelay(double delay)
    {
        CatchUpIfDeferred();
        if (!(delay == m_Delay))
            NoteGraphChange();
        m_Delay = delay;
    }
    int32_t GetWrapMode() const { return m_WrapMode; }
    void SetWrapMode(int32_t mode)
    {
        CatchUpIfDeferred();
        m_WrapMode = mode;
    }
    float GetPreparationWindow() const { return m_PreparationWindow; }
    void SetPreparationWindow(float seconds) { m_PreparationWindow = seconds; }

    uint32_t GetFlags() const { return m_Flags; }
    bool HasFlag(uint32_t flag) const { return (m_Flags & flag) != 0; }
    void SetFlag(uint32_t flag, bool on) { m_Flags = on ? (m_Flags | flag) : (m_Flags & ~flag); }
    bool IsDestroyed() const { return HasFlag(kDestroyedFlag); }
    // Flag 0 (main-thread playables clear it); rechecks the graph's job set on a change.
    void SetJobSafe(bool jobSafe);
    // Flag 0 set and no script callbacks.
    bool IsJobSafe() const { return HasFlag(kJobSafeFlag) && !HasScriptCallbacks(); }

    int32_t GetAnimationKind() const { return m_AnimationKind; }
    void SetAnimationKind(int32_t kind) { m_AnimationKind = kind; }
    void SetExtraData(void* first, void* second)
    {
        m_ExtraData[0] = first;
        m_ExtraData[1] = second;
    }
    void* GetExtraData(int index) const { return m_ExtraData[index]; }

    // --- Animated fields of the script instance ---
    // Written at the playable's time before each PrepareFrame callback; the playable owns it
    // (destroyed through the animation module with the playable). A previous one is destroyed.
    void SetPropertyEvaluator(IAnimatedPropertyEvaluator* evaluator);
    IAnimatedPropertyEvaluator* GetPropertyEvaluator() const { return m_PropertyEvaluator; }

    // --- Script instance and callbacks ---
    void SetScriptInstance(ScriptingObjectPtr instance);
    ScriptingObjectPtr GetScriptInstance() const { return m_ScriptInstance.Resolve(); }
    // The cached callback index, looked up on first use (0: none yet).
    int16_t GetScriptCallbackIndex();
    // The instance is held strongly, so it resolves while it is set.
    bool HasScriptCallbacks() const
    {
        return m_HasScriptInstance && m_ScriptCallbackIndex != -1 && m_ScriptInstance.Resolve() != nullptr;
    }

    // Prepare pass bookkeeping.
    uint64_t m_LastFrameID = ~uint64_t(0);

  protected:
    // The base playable's test: `klass` against its script class or the managed Playable type,
    // whatever type a derived kind reports.
    bool IsOfBasePlayableType(ScriptingClassPtr klass) const;
    static bool IsClassOrBase(ScriptingClassPtr own, ScriptingClassPtr klass);

    // What the prepare walk reads of each playable comes first, within one cache line of a
    // playable's (line-aligned) start: flags, inputs, speed, delay and play states.
    uint32_t m_Flags = kInitialFlags;
    int32_t m_InputCount = 0;
    PlayableInput* m_Inputs = nullptr;
    double m_Speed = 1.0;
    double m_Delay = 0.0;
    int32_t m_PlayState = kPlayStatePlaying;

  public:
    uint8_t m_LastPlayState = 255;
    uint8_t m_LastEffectivePlayState = 255;

  protected:
    int16_t m_ScriptCallbackIndex = 0;
    bool m_HasScriptInstance = false;
    // Then what advancing the time reads.
    int32_t m_WrapMode = kPlayableWrapNone;
    double m_Time = 0.0;
    double m_PreviousTime = 0.0;
    double m_Duration = DBL_MAX;
    float m_PreparationWindow = 0.0f;
    int32_t m_Kind;
    PlayableGraph* m_Graph = nullptr;
    DirectorHandleNode* m_HandleNode = nullptr;
    DirectorConnections* m_Connections = nullptr;
    int32_t m_AnimationKind = 0;
    IAnimatedPropertyEvaluator* m_PropertyEvaluator = nullptr;
    ScriptingGCHandle m_ScriptInstance;
    void* m_ExtraData[2] = {nullptr, nullptr};

  public:
    // The intrusive list link of the graph's playable list.
    Playable* m_ListPrev = nullptr;
    Playable* m_ListNext = nullptr;

    // Counts a change of this playable's connections, input weights or delay in its graph's
    // change version (PlayableGraph::GetChangeVersion).
    void NoteGraphChange() const;

  protected:
    void CatchUpIfDeferred() const
    {
        if (HasFlag(kDeferredFlag))
            CatchUpDeferred();
    }

  public:
    // Before a change of this playable's inputs: a held visit walks them as they were.
    void CatchUpBeforeInputChange() const
    {
        if (HasFlag(kDeferredFlag | kDefersInputsFlag))
            CatchUpDeferred();
    }

  private:
    // The time's step of an advance whose time was not set: the previous time, the new one
    // wrapped by the wrap mode, and the flags of a loop, a hold or the end.
    void StepTime(double delta);
    // After every change of the record's inputs (count or storage).
    void SyncInputView();
    static const PlayableInput s_NoInput;
};

// The script frame data of a playable in a pass; `delta` is what is left of the frame for it.
ScriptFrameData MakeScriptFrameData(const Playable& playable, const DirectorFrameData& frame, double delta);

// The sink of a graph: pulls from one source playable.
class PlayableOutput
{
  public:
    // One stage callback request: the callback runs once per stage for all outputs that
    // asked for it (grouped by function).
    typedef void (*StageCallback)(const dynamic_array<PlayableOutput*>& outputs);
    struct StageCallbackRequest
    {
        StageCallback callback;
        int32_t stage;
    };

    PlayableOutput(int32_t kind, PlayableGraph* graph);
    virtual ~PlayableOutput() = 0;
    PlayableOutput(const PlayableOutput&) = delete;
    PlayableOutput& operator=(const PlayableOutput&) = delete;

    virtual ScriptingClassPtr GetOutputType() const { return nullptr; }
    virtual bool IsOutputOfType(ScriptingClassPtr klass) const;
    virtual void RegisterStageCallbacks(dynamic_array<StageCallbackRequest>& requests) = 0;
    // Refuses a playable whose kind is neither kAnyOutputKind nor this output's kind.
    virtual bool SetSourcePlayable(Playable* source);
    virtual void OnTargetDestroyed(Object* object) {}
    virtual void SetSourceOutputPort(int32_t port) { m_SourceOutputPort = port; }
    virtual void OnSourceChanged() = 0;
    virtual void Detach() {}
    virtual void BeforePrepare(const DirectorFrameData& frame) {}

    // The source while its handle is valid and it is not destroyed.
    Playable* GetSourcePlayable() const
    {
        Playable* source = m_Source.Resolve();
        return source != nullptr && !source->IsDestroyed() ? source : nullptr;
    }
    Playable* GetSourcePlayableIgnoringDestroyed() const { return m_Source.Resolve(); }
    const HPlayable& GetSourceHandle() const { return m_Source; }
    int32_t GetSourceOutputPort() const { return m_SourceOutputPort; }
    float GetWeight() const { return m_Weight; }
    // A change counts as an edit of the graphs (PlayableGraph::GetAnyEditVersion).
    void SetWeight(float weight);
    int32_t GetKind() const { return m_Kind; }
    PlayableGraph* GetGraph() const { return m_Graph; }
    HPlayableOutput GetHandle();
    // A source that became invalid or destroyed is dropped (SetSourcePlayable(null)).
    void ClearInvalidSource();

    bool IsDirty() const { return m_Dirty; }
    void SetDirty(bool dirty) { m_Dirty = dirty; }

    // Notifications and their receivers (managed objects): delivered and emptied by
    // DeliverNotifications.
    struct Notification
    {
        HPlayable origin;
        ScriptingGCHandle notification;
        ScriptingGCHandle context;
    };
    void PushNotification(const HPlayable& origin, ScriptingObjectPtr notification, ScriptingObjectPtr context);
    void AddReceiver(ScriptingObjectPtr receiver, ScriptingMethodPtr method);
    void DeliverNotifications();
    size_t GetNotificationCount() const { return m_Notifications.size(); }
    size_t GetReceiverCount() const { return m_Receivers.size(); }

    // Called by the graph when the output goes: handle, reference object, notifications.
    void ReleaseAll();

    PlayableOutput* m_ListPrev = nullptr;
    PlayableOutput* m_ListNext = nullptr;

  protected:
    int32_t m_Kind;
    DirectorHandleNode* m_HandleNode = nullptr;
    PlayableGraph* m_Graph;
    HPlayable m_Source;
    float m_Weight = 1.0f;
    int32_t m_SourceOutputPort = 0;
    ScriptingGCHandle m_ReferenceObject;
    bool m_Dirty = false;
    bool m_Delivering = false;
    dynamic_array<Notification*> m_Notifications{kMemDirector};
    dynamic_array<ScriptingGCHandle*> m_Receivers{kMemDirector};
    dynamic_array<ScriptingMethodPtr> m_ReceiverMethods{kMemDirector};
};
