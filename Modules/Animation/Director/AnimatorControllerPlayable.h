#pragma once
// Runs a runtime animator controller inside a playable graph: owns the controller's
// per-instance memory (parameters, layer weights, one memory per state machine), builds a
// private sub-graph (a layer mixer at input 0, one state-machine mixer per layer with two
// blend-tree sides and a pose), advances every layer's state machine in its PrepareFrame and
// serves the parameter, layer and state calls of the animator.
//
// Parameter calls answer bit codes (ORed by the animator over its controller playables): 1
// done, 2 the parameter has another kind, 4 no such parameter, 8 the playable has no
// controller memory.
//
// Threading: SetController, parameter calls, GotoState and destruction on the main thread;
// PrepareFrame in its graph's prepare pass (on a job worker only while the controller may
// run multi-threaded); the evaluation passes in the animator's evaluation jobs.

#include "Modules/Animation/AnimationScriptingClasses.h"
#include "Modules/Animation/Director/AnimationStateMachineMixerPlayable.h"
#include "Modules/Animation/StateMachineBehaviourPlayer.h"
#include "Modules/Animation/ravelon/ControllerMemory.h"

#include <vector>

class RuntimeAnimatorController;
class AnimationLayerMixerPlayable;

enum AnimatorParameterResult : int32_t
{
    kParameterOK = 1,
    kParameterTypeMismatch = 2,
    kParameterNotFound = 4,
    kParameterControllerNotValid = 8,
    kParameterControlledByCurve = 16,
    kParameterNotBound = 64
};

// The state information the animator reports for a layer.
struct AnimatorStateInfo
{
    uint32_t nameHash = 0;
    uint32_t pathHash = 0;
    uint32_t fullPathHash = 0;
    float normalizedTime = 0.0f;
    float length = 0.0f;
    float speed = 0.0f;
    float speedMultiplier = 0.0f;
    uint32_t tagHash = 0;
    bool loop = false;
};

enum AnimatorStateInfoKind : int32_t
{
    kStateInfoCurrent = 0,
    kStateInfoNext = 1,
    kStateInfoExited = 2,
    kStateInfoPreviousNext = 3
};

// Entry and exit selectors are reported to whoever plays the controller's behaviours.
class AnimatorControllerPlayable final : public AnimationPlayable,
                                         private ravelon::StateMachineAbortCheck,
                                         private IStateMachineBehaviourSender
{
  public:
    explicit AnimatorControllerPlayable(int32_t kind);
    ~AnimatorControllerPlayable() override;
    ScriptingClassPtr GetManagedAnimationType() const override
    {
        return GetAnimationScriptingClasses().animatorControllerPlayable;
    }

    void PrepareFrame(const DirectorVisitorInfo& info) override;
    bool PreparesFrame() const override { return true; }
    // A frame whose state-machine update left one layer in one state, out of transition, with
    // nothing to capture or keep, needs of the walk below this playable only what it does to
    // the clip leaves the update timed: those are visited here, and the visits of the rest of
    // the sub-graph (whose times nothing reads meanwhile) are held and made in CatchUpInputs,
    // frame by frame as the walk would have made them, before anything reads or changes them.
    bool DeferInputs(const DirectorVisitorInfo& info, int32_t state, float speed, float parentWeight,
                     double delay) override;
    void CatchUpInputs() override;
    // Off: every frame walks the whole sub-graph (for comparisons).
    static void SetDeferInputs(bool defer);
    static bool GetDeferInputs();
    // Off: every frame takes the whole state-machine update, also in one steady state (tests and
    // benchmarks compare the two); on by default.
    static void SetUseSteadyState(bool use);
    // How many of this playable's frames took the steady-state update.
    uint64_t GetSteadyStateFrames() const { return m_SteadyStateFrames; }
    // How many frames' visits of the sub-graph this playable held so far.
    uint64_t GetHeldFrameCount() const { return m_HeldFrameCount; }
    Object* GetAnimationClip() const override;
    void OnDestroy() override;
    void EvaluateMotion(const AnimationEvaluationContext& context, const AnimationEvaluationRecord& record,
                        AnimationPassOutput& output) override;
    void EvaluateValues(const AnimationEvaluationContext& context, const AnimationEvaluationRecord& record,
                        AnimationPassOutput& output) override;
    void CollectClips(dynamic_array<AnimationClip*>& clips) override;
    // Itself: the state machines' own playables below it are no controllers.
    void CollectControllerPlayables(dynamic_array<AnimatorControllerPlayable*>& playables) override
    {
        playables.push_back(this);
    }
    // The leaves of every layer's two sides, by layer, side and leaf weight; a side whose state
    // is left collects its last window at weight 0.
    void CollectEventRecords(dynamic_array<AnimationEventRecord>& records, float weight) override;
    // The target hears of this controller's changes (a script graph's controller too).
    void AttachAnimatorRecord(UserList& record) override;
    void PrepareBindings(const AnimationEvaluationContext& context, AnimationPassOutput& output) override;
    void AllocateEvaluationMemory(const AnimationEvaluationContext& context) override;

    void SetController(RuntimeAnimatorController* controller);
    RuntimeAnimatorController* GetController() const { return m_Controller; }
    // Builds the memory and sub-graph again from the controller (it changed).
    void Rebuild();
    // The controller's clips were replaced (an override controller's): the states keep their
    // place and times, and the clip playables of the states each layer plays take the clips
    // the controller now gives.
    void OnOverrideClipsChanged();
    bool IsValid() const override { return m_Memory != nullptr; }

    int32_t GetFloat(uint32_t id, float& value) const;
    int32_t SetFloat(uint32_t id, float value);
    int32_t GetInteger(uint32_t id, int32_t& value) const;
    int32_t SetInteger(uint32_t id, int32_t value);
    int32_t GetBool(uint32_t id, bool& value) const;
    int32_t SetBool(uint32_t id, bool value);
    int32_t SetTrigger(uint32_t id) { return SetBool(id, true); }
    int32_t ResetTrigger(uint32_t id) { return SetBool(id, false); }

    int32_t GetLayerCount() const;
    // Per parameter: the float value of the animator's layout that an animation curve on the
    // animator itself (attribute = the parameter's name) drives it from, or -1. Empty until
    // bound, and when no curve drives a parameter.
    const std::vector<int32_t>& GetParameterCurveMap() const { return m_ParameterCurveMap; }
    // The parameter's default value (the constant's), for a curve-driven float.
    float GetParameterDefaultFloat(int32_t parameter) const;
    // Whether the layer asks for IK callbacks (a humanoid's OnAnimatorIK).
    bool GetLayerIKPass(int32_t layer) const;
    bool ValidateLayerIndex(int32_t layer) const;
    bool IsInTransition(int32_t layer) const;
    const ravelon::StateMachineMemory* GetStateMachineMemory(int32_t layer) const;
    const ravelon::StateMachineOutput* GetStateMachineOutput(int32_t layer) const;
    bool GetStateInfo(int32_t layer, AnimatorStateInfoKind kind, AnimatorStateInfo& info) const;
    // Layer -1 searches the layers that own their state machine for the state.
    void PlayState(int32_t layer, uint32_t stateHash, float normalizedTime);
    void GotoState(int32_t layer, uint32_t stateHash, bool fixedTime, float time, float transitionDuration,
                   float transitionTime);
    AnimationLayerMixerPlayable* GetLayerMixer() const { return m_LayerMixer; }
    // The clip leaf whose values are this playable's values unchanged (for an output shaped
    // like `output`): one layer that passes its input through, out of transition, its
    // state-machine mixer and the state's blend tree each with one input alone at weight 1,
    // no parameter driven by a curve. Null when the walk through the sub-graph is needed.
    // The answer is kept with the graph's change version it was found at, and given again while
    // the version stays for an output of the same counts (a weight, connection, delay or layer
    // of the sub-graph, the start or end of a transition and the controller data all count as
    // changes); else it is searched for again (FindSoleClipLeaf).
    AnimationClipPlayable* GetSoleClipLeaf(const ravelon::ValueArrayMask& output) const;
    // The search itself, through the sub-graph's playables.
    AnimationClipPlayable* FindSoleClipLeaf(const ravelon::ValueArrayMask& output) const;
    // How many times GetSoleClipLeaf searched.
    uint64_t GetSoleLeafSearchCount() const { return m_SoleLeafSearches; }
    // For prefetching: GetSoleClipLeaf's last answer, whether or not it still holds (the playable
    // may be gone: its address alone may be used); and that answer while the graph's change
    // version it was found at holds (the playable is then still there).
    const void* GetLastSoleClipLeafAddress() const { return m_SoleLeafKnown ? m_SoleLeaf : nullptr; }
    const AnimationClipPlayable* GetHeldSoleClipLeaf() const;
    AnimationStateMachineMixerPlayable* GetLayerStateMachineMixer(int32_t layer) const;
    void SetSelectorSender(ravelon::StateMachineSelectorSender* sender) { m_SelectorSender = sender; }
    // False makes the running evaluation stop at once (the animator changed under it).
    void SetContinueFlag(const bool* keepGoing) { m_KeepGoing = keepGoing; }

    // --- The animator's side ---
    void SetSpeed(float speed)
    {
        if (m_Input != nullptr)
            m_Input->m_Speed = speed;
    }
    // 0 not updated yet, 1 updated this frame, 2 the animator's update finished.
    uint32_t GetUpdateState() const { return m_Memory != nullptr ? m_Memory->m_UpdateState : 0; }
    void AdvanceUpdateState()
    {
        if (m_Memory != nullptr && m_Memory->m_UpdateState == ravelon::kControllerUpdated)
            m_Memory->m_UpdateState = ravelon::kControllerUpdateFinished;
    }
    const ravelon::ControllerConstant* GetConstant() const { return m_Constant; }
    // --- The recorder's side ---
    // The live memory a recorded frame snapshots (null when not valid).
    ravelon::ControllerMemory* GetMemory() const { return m_Memory; }
    // Puts a recorded memory over the live one and re-times the sub-graph to it (one
    // state-machine evaluation without a step); the state machines then stand still until
    // ResumeFromRecording. False (nothing changed) when the recording is of another controller.
    bool RestoreMemory(const ravelon::ControllerMemory& recorded);
    bool IsPlayingRecording() const { return m_Memory != nullptr && m_Memory->m_StateFromRecording; }
    // The state machines go on from the restored state.
    void ResumeFromRecording()
    {
        if (m_Memory != nullptr)
            m_Memory->m_StateFromRecording = false;
    }
    // This playable's copies of the controller's behaviours (shared ones as they are); whether
    // it holds any.
    bool CloneBehaviours();
    void DestroyBehaviourClones();
    bool HasBehaviourInstances() const override { return !m_BehaviourInstances.empty(); }
    const dynamic_array<int32_t>& GetBehaviourInstances() const override { return m_BehaviourInstances; }
    StateMachineBehaviourPlayer& GetBehaviourPlayer() { return m_BehaviourPlayer; }

  private:
    const StateMachineBehaviourVectorDescription* GetBehaviourTable() const override;
    bool ShouldContinue() const override { return IsValid() && (m_KeepGoing == nullptr || *m_KeepGoing); }
    void ReleaseControllerData();
    void RemoveSubgraph();
    void BuildClipTable();
    ravelon::StateMachineInput MakeInput(uint32_t machine, float deltaTime);
    // The frame's update of a controller of one layer that plays one state as it is: out of
    // transition, with no request, no transition to test (from the state or any state), a blend
    // tree of one clip and no parameter for its speed, mirror, cycle offset or time. What the
    // whole update would do then (the state's time, length and speed parameter, the mixer's
    // side weights, the leaf's weight, mirror, cycle offset, direction and time, the messages
    // and kept values) without its general steps. False, with nothing done, for any other.
    bool PrepareSteadyState(float deltaTime);
    // What the controller data fixes about the state the steady-state update last looked at:
    // taken once for each state it finds current, dropped with the data.
    struct SteadyStateRecord
    {
        uint32_t stateIndex = ~0u;
        // Null: that state needs the whole update.
        const ravelon::StateConstant* state = nullptr;
        AnimationStateMachineMixerPlayable* mixer = nullptr;
        // The tree's one leaf: its mirror and cycle offset, and its length in seconds at speed 1
        // (1 for none).
        bool leafMirror = false;
        float leafCycleOffset = 0.0f;
        float length = 1.0f;
    };
    void TakeSteadyStateRecord(uint32_t stateIndex);
    void ApplyLayerWeights();
    // The state-machine pass's part for the curve-driven parameters: their curves evaluated
    // through the layers and taken as the parameters' values.
    void TakeParameterCurves(const AnimationEvaluationContext& context, const AnimationEvaluationRecord& record);
    const ravelon::ValueConstant* FindParameter(uint32_t id, int32_t& result) const;
    // Reads or writes the parameter as `kind` (bool covers triggers); the parameter codes.
    int32_t AccessParameter(uint32_t id, uint32_t kind, void* value, bool write) const;

    // GetSoleClipLeaf's last answer and the graph's change version it holds for (while known):
    // first, beside the bindings' flags the pose pass reads just before.
    mutable AnimationClipPlayable* m_SoleLeaf = nullptr;
    mutable uint64_t m_SoleLeafVersion = 0;
    mutable uint32_t m_SoleLeafCounts[5] = {};
    mutable bool m_SoleLeafKnown = false;
    mutable uint64_t m_SoleLeafSearches = 0;
    RuntimeAnimatorController* m_Controller = nullptr;
    std::vector<int32_t> m_ParameterCurveMap;
    // The floats of the curve-driven parameters and the output the state-machine pass
    // evaluates them into (bound with the map; null without curve-driven parameters).
    ravelon::ValueArrayMask* m_ParameterPassMask = nullptr;
    ravelon::animation::EvaluationOutput* m_ParameterOutput = nullptr;
    const ravelon::ControllerConstant* m_Constant = nullptr;
    ravelon::ControllerInput* m_Input = nullptr;
    ravelon::ControllerMemory* m_Memory = nullptr;
    ravelon::ControllerWorkspace* m_Workspace = nullptr;
    AnimationLayerMixerPlayable* m_LayerMixer = nullptr;
    // Per state machine: its mixers by synchronized layer index.
    std::vector<std::vector<AnimationStateMachineMixerPlayable*>> m_StateMachineMixers;
    // Layer 0's state-machine mixer and output as found there (every frame's event walk asks
    // for them); both fixed while the controller data lasts.
    AnimationStateMachineMixerPlayable* m_FirstLayerStateMachineMixer = nullptr;
    const ravelon::StateMachineOutput* m_FirstLayerStateMachineOutput = nullptr;
    std::vector<std::vector<ravelon::StateMachineMotionSet*>> m_MotionSets;
    ControllerClipTable m_Clips;
    // Entry and exit selectors of sub-state machines tell the behaviours attached there.
    class BehaviourSelectorSender final : public ravelon::StateMachineSelectorSender
    {
      public:
        explicit BehaviourSelectorSender(const AnimatorControllerPlayable& owner) : m_Owner(owner) {}
        bool HasBehaviours() const override
        {
            return m_Owner.m_BehaviourPlayer.IsValid() && m_Owner.HasBehaviourInstances();
        }
        void SendSelectorMessage(uint32_t fullPathID, int32_t layer,
                                 ravelon::StateMachineSelectorMessage message) override
        {
            m_Owner.m_BehaviourPlayer.SendStateMachineMessage(fullPathID, layer, uint32_t(message));
        }

      private:
        const AnimatorControllerPlayable& m_Owner;
    };
    BehaviourSelectorSender m_BehaviourSelectors{*this};
    ravelon::StateMachineSelectorSender* m_SelectorSender = &m_BehaviourSelectors;
    const bool* m_KeepGoing = nullptr;
    // The controller data a frame's state-machine update reads first (the memory, workspace and
    // output blocks of the first machine, the first layer's playables), taken when the data is
    // made: fetched together at the start of PrepareFrame instead of one after another.
    void GatherFramePrefetch();
    // Whether the state-machine update just made leaves the sub-graph's walk to the timed leaves.
    bool IsQuietFrame(const DirectorVisitorInfo& info) const;
    // Takes the sub-graph's playables for a run of held visits; false (nothing taken) when one
    // of them needs the walk.
    bool StartDeferring(const DirectorVisitorInfo& info, double delay);
    // One frame of held visits; frames alike but for their ID run together.
    struct DeferredStep
    {
        uint64_t frameID;
        uint64_t samplePosition;
        double deltaTime;
        double delta;
        double delay;
        float speed;
        float parentWeight;
        int32_t state;
        uint32_t frames;
    };
    static constexpr size_t kMaxDeferredSteps = 16;
    static constexpr uint32_t kMaxDeferredFrames = 240;
    // What the held visits share (the frame's other fields, the port and weight).
    DeferredInputsVisit m_DeferredFrom;
    std::vector<DeferredStep> m_DeferredSteps;
    uint32_t m_DeferredFrames = 0;
    // The playables whose visits are held (flagged kDeferredFlag), and the leaves the state
    // machine times, visited every frame.
    std::vector<Playable*> m_HeldInputs;
    std::vector<Playable*> m_TimedLeaves;
    uint64_t m_QuietFrameID = ~uint64_t(0);
    uint64_t m_HeldFrameCount = 0;
    uint64_t m_SteadyStateFrames = 0;
    SteadyStateRecord m_SteadyState;
    bool m_Deferring = false;
    static constexpr int kFramePrefetchSlots = 24;
    const void* m_FramePrefetch[kFramePrefetchSlots] = {};
    int32_t m_FramePrefetchCount = 0;
    dynamic_array<int32_t> m_BehaviourInstances{kMemDynamicArray};
    StateMachineBehaviourPlayer m_BehaviourPlayer;
};
