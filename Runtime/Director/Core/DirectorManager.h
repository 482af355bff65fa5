#pragma once
// The director: the engine-wide owner of every playable graph. It hooks ten player-loop
// steps, keeps a frame clock (with a clock that follows the audio output) and a fixed
// clock, sorts the playing graphs into seven stages, prepares job-safe graphs in parallel
// on the job system and the others on the main thread, and then calls the evaluation
// callbacks outputs register per stage (grouped by callback, so one call serves every
// output of a kind). Graph changes requested during a frame (play, stop, destroy,
// job-safety changes, freeing destroyed playables) are queued as commands and applied at the
// start of every stage.
//
// Stages: 0 fixed update, 1 fixed update after physics, 2 update, 3 animation begin,
// 4 animation end, 5 late update, 6 render. Steps: "EarlyUpdate/DirectorSampleTime" samples
// the frame clock, "FixedUpdate/DirectorFixedSampleTime" the fixed clock, then stage 0 in
// "FixedUpdate/DirectorFixedUpdate", 1 in ".../DirectorFixedUpdatePostPhysics", 2 in
// "Update/DirectorUpdate", 3 and 4 in "PreLateUpdate/DirectorUpdateAnimationBegin/End",
// deferred evaluations in "PreLateUpdate/DirectorDeferredEvaluate", 5 (then a flush) in
// "PostLateUpdate/DirectorLateUpdate", 6 in "PostLateUpdate/DirectorRenderImage" while a
// graphics device exists in a valid state.
//
// It also owns the pools: three lock-free free stacks of handle nodes (playables, graphs,
// outputs) and five size classes of connection records, safe from any thread, and the
// cache of script-playable callbacks.
//
// One instance, created at engine start-up (RegisterDirectorModule) and destroyed at
// shutdown. Main thread, except the pools and LeaveJobSet's command push (any thread).

#include "Runtime/Director/Core/PlayableGraph.h"
#include "Runtime/Jobs/JobFence.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <atomic>
#include <cstdint>
#include <map>

class AtomicStack;

// A connection record from the director's pool: room for 4 << sizeClass inputs and outputs.
struct DirectorConnections
{
    AtomicNode link;
    dynamic_array<PlayableInput> inputs{kMemDirector};
    dynamic_array<Playable*> outputs{kMemDirector};
    int32_t sizeClass = 0;
};

enum DirectorStage : int32_t
{
    kDirectorStageFixedUpdate = 0,
    kDirectorStageFixedUpdatePostPhysics = 1,
    kDirectorStageUpdate = 2,
    kDirectorStageAnimationBegin = 3,
    kDirectorStageAnimationEnd = 4,
    kDirectorStageLateUpdate = 5,
    kDirectorStageRender = 6,
    kDirectorStageCount = 7
};

enum DirectorHandleKind : int32_t
{
    kDirectorPlayableHandle = 0,
    kDirectorGraphHandle = 1,
    kDirectorOutputHandle = 2
};

enum DirectorCommandKind : int32_t
{
    kDirectorCommandPlay = 0,
    kDirectorCommandStop = 1,
    kDirectorCommandDestroy = 2,
    kDirectorCommandRecheckJobSafety = 3,
    kDirectorCommandLeaveJobSet = 4,
    kDirectorCommandProcessPendingDestroys = 5
};

// The ten callbacks a script playable's class may implement, in table order.
enum ScriptPlayableCallback : int32_t
{
    kScriptPrepareData = 0,
    kScriptPrepareFrame,
    kScriptProcessFrame,
    kScriptOnPlayableDestroy,
    kScriptOnPlayableCreate,
    kScriptOnBehaviourDelay,
    kScriptOnBehaviourPlay,
    kScriptOnBehaviourPause,
    kScriptOnGraphStart,
    kScriptOnGraphStop,
    kScriptCallbackCount
};

struct ScriptCallbackTable
{
    ScriptingMethodPtr methods[kScriptCallbackCount] = {};
};

class DirectorManager
{
  public:
    struct Clock
    {
        float deltaTime = 0.0f;
        float realDelta = 0.0f;
        float dspDelta = 0.0f;
        uint64_t dspSamplePosition = 0;
        double dspFraction = 0.0;
        double drift = 0.0;
        uint64_t expectedPosition = 0;
        double expectedFraction = 0.0;
        uint32_t sampleRate = 0;
        uint32_t bufferSize = 0;
        uint64_t lastAudioPosition = 0;
    };

    // The audio output the frame clock follows.
    class AudioClockSource
    {
      public:
        virtual ~AudioClockSource() = default;
        virtual bool IsAvailable() const = 0;
        // Output position in samples.
        virtual uint64_t GetPosition() const = 0;
        virtual uint32_t GetSampleRate() const = 0;
        virtual uint32_t GetBufferSize() const = 0;
    };

    explicit DirectorManager(MemLabelId label);
    ~DirectorManager();
    DirectorManager(const DirectorManager&) = delete;
    DirectorManager& operator=(const DirectorManager&) = delete;

    // --- Graphs ---
    // A new stopped graph (label Director).
    PlayableGraph* CreateGraph(const char* name);
    void Play(PlayableGraph& graph);
    void Stop(PlayableGraph& graph);
    // Invalidates the graph's handles at once and queues its destruction.
    void DestroyGraph(const HPlayableGraph& handle);
    void SetUpdateMode(PlayableGraph& graph, int32_t mode);
    // Only while the graph is not playing.
    void SetStage(PlayableGraph& graph, int32_t stage);
    // Explicit evaluation on the main thread.
    void Evaluate(PlayableGraph& graph, double deltaTime);
    void RequestDeferredEvaluation(const HPlayableGraph& handle);
    void RequestDeferredNotification(const HPlayableGraph& handle);

    // --- Commands ---
    // Any thread (lock-free push).
    void QueueCommand(int32_t kind, const HPlayableGraph& handle);
    void FlushCommands();

    // --- Player-loop steps ---
    void SampleFrameTime();
    // SampleFrameTime from explicit deltas (tests and the step above).
    void SampleFrameTimeFrom(float deltaTime, float realDelta);
    void SampleFixedTime();
    void SampleFixedTimeFrom(float deltaTime, float realDelta);
    void RunStage(int32_t stage);
    void RunDeferred();
    // Called by the player when its pause state changes.
    void SetPlayerPaused(bool paused);
    bool IsPlayerPaused() const { return m_PlayerPaused; }
    // Null: the audio module (none without an audio module). The source must outlive its use.
    void SetAudioClockSource(const AudioClockSource* source);
    const Clock& GetFrameClock() const { return m_FrameClock; }
    const Clock& GetFixedClock() const { return m_FixedClock; }
    // Engine notifications: the clock restarts at the next sample.
    void ResetFrameClock();

    // --- Pools (any thread) ---
    DirectorConnections* TakeConnectionRecord(int32_t sizeClass);
    void ReturnConnectionRecord(DirectorConnections* record);
    // Moves the record to the next size class (copying both arrays) or doubles it in place.
    DirectorConnections* GrowConnectionRecord(DirectorConnections* record);
    DirectorHandleNode* TakeHandleNode(int32_t kind);
    void ReleaseHandleNode(int32_t kind, DirectorHandleNode* node);
    // Records allocated per size class (tests).
    int32_t GetConnectionRecordsAllocated(int32_t sizeClass) const;

    // --- Script callbacks ---
    // The class's callback index: generation in bits 0-1, table position + 1 in bits 2-15;
    // -1 when the class has none of the ten methods.
    int16_t GetCallbackIndex(ScriptingObjectPtr scriptObject);
    const ScriptCallbackTable& GetCallbackTable(int16_t index) const;
    void ResetScriptCallbackCache();
    // Calls one script callback of a playable (logs managed exceptions).
    void InvokeScriptCallback(Playable& playable, int32_t callback, const ScriptFrameData* frame,
                              ScriptingObjectPtr userObject);

    // --- Inspection ---
    const DirectorList<PlayableGraph>& GetPlayingGraphs() const { return m_Playing; }
    const DirectorList<PlayableGraph>& GetStoppedGraphs() const { return m_Stopped; }
    size_t GetJobRowSize(int32_t stage) const { return m_JobRows[stage].size(); }
    size_t GetMainRowSize(int32_t stage) const { return m_MainRows[stage].size(); }
    // Off: every graph prepared on the main thread (tests that trace one order). On (the
    // default): a stage's job-safe row is prepared by one parallel job.
    void SetUseJobs(bool useJobs) { m_UseJobs = useJobs; }

  private:
    struct RowEntry
    {
        PlayableGraph* graph = nullptr;
        // Set by the graph's preparation when the step after it has work: callbacks to
        // rebuild, cycles to check, or an output whose source changed.
        bool afterPrepare = true;
    };
    struct StageCallbackEntry
    {
        PlayableOutput::StageCallback callback = nullptr;
        dynamic_array<PlayableOutput*> outputs{kMemDirector};
    };
    struct Command;

    void EvaluateStage(int32_t stage);
    void RunStageCallbacks(int32_t stage);
    void RebuildRows();
    void RebuildStageCallbacks();
    void AdvanceFrameIDs(int32_t stage);
    void UpdateAudioClock(Clock& clock);
    bool ApplyCommand(int32_t kind, PlayableGraph& graph);
    void DestroyGraphNow(PlayableGraph* graph);
    void GrowConnectionPool();
    double DeltaOf(const PlayableGraph& graph, const Clock& clock) const;
    uint64_t SamplePositionOf(const PlayableGraph& graph, const Clock& clock) const;
    // Job-safe graphs are prepared in runs of this many per job.
    static constexpr unsigned kGraphsPerPrepareJob = 32;
    // The job-safe row of a stage and the clock its graphs read.
    struct PrepareJobRun
    {
        RowEntry* entries = nullptr;
        unsigned count = 0;
        const DirectorManager* director = nullptr;
        const Clock* clock = nullptr;
    };
    static void PrepareJobEntry(const PrepareJobRun& run, unsigned index);
    static void PrepareJobRange(const PrepareJobRun& run, unsigned first, unsigned end);
    static void PrepareJobRunEntry(void* data, unsigned index);

    MemLabelId m_Label;
    Clock m_FrameClock;
    Clock m_FixedClock;
    dynamic_array<RowEntry> m_JobRows[kDirectorStageCount];
    dynamic_array<RowEntry> m_MainRows[kDirectorStageCount];
    dynamic_array<StageCallbackEntry*> m_StageCallbacks[kDirectorStageCount];
    std::map<ScriptingClassPtr, int16_t> m_CallbackClasses;
    dynamic_array<ScriptCallbackTable> m_CallbackTables{kMemDirector};
    ScriptCallbackTable m_EmptyCallbacks;
    DirectorList<PlayableGraph> m_Playing;
    DirectorList<PlayableGraph> m_Stopped;
    dynamic_array<HPlayableGraph> m_DeferredEvaluations{kMemDirector};
    dynamic_array<HPlayableGraph> m_DeferredNotifications{kMemDirector};
    uint8_t m_Generation = 0;
    bool m_PlayerPaused = false;
    bool m_Flushing = false;
    bool m_ResetFrameClock = false;
    bool m_RebuildRows = true;
    bool m_RebuildStageCallbacks = true;
    bool m_UseJobs = true;
    const AudioClockSource* m_AudioSource = nullptr;
    JobFence m_JobFence;

    // Connection-record pool.
    AtomicStack* m_ConnectionFree[5] = {};
    std::atomic<int32_t> m_ConnectionAllocated[5];
    std::atomic<int32_t> m_ConnectionInUse[5];
    std::atomic<int32_t> m_ConnectionPoolRanDry{0};
    float m_ConnectionGrowthFactor = 1.0f;

    AtomicStack* m_Commands = nullptr;
    AtomicStack* m_HandleFree[3] = {};
};

// The instance (null before start-up and after shutdown).
DirectorManager* GetDirectorManagerPtr();
DirectorManager& GetDirectorManager();
// Registers the director's creation at engine start-up (idempotent): the instance installs
// its player-loop steps and engine notifications when it is created.
void RegisterDirectorModule();
// Creates the instance now (when it does not exist) or destroys it, outside the engine's
// start-up and shutdown (tools and tests).
DirectorManager& CreateDirectorManager();
void DestroyDirectorManager();
