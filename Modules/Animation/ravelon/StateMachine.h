#pragma once
// One layer's state machine, advanced once a frame: the current state's (and during a
// transition the next state's) normalized time moves on, their blend trees are evaluated
// into the two sides of every motion set's mixer, transitions whose exit time and
// conditions hold are taken (any-state list first, then the lists the running transition's
// interruption source names), entry and exit selectors are followed, and the output says
// which state messages are due (masks of kMessageEnter ... kMessageIK, 128 for none).
//
// The evaluation never touches the graph directly: each motion set is reached through
// StateMachineMotionSet (the controller's state-machine mixer playable implements it; tests
// record the calls). The constant is read-only and shared; the memory, output and
// workspace belong to one layer.
//
// Threading: one layer's evaluation touches only its own records and motion sets; it runs on
// the thread that prepares the controller playable. Abort checks and selector messages are
// answered on that thread too.

#include "Modules/Animation/ravelon/BlendTree.h"
#include "Modules/Animation/ravelon/ControllerMemory.h"

#include <cstdint>

namespace ravelon
{
    enum StateMachineSide : int32_t
    {
        kStateMachineCurrentSide = 0,
        kStateMachineNextSide = 1
    };

    // The time one side's blend tree is set to: seconds per cycle, the speed parameter, whether
    // a time parameter drives it, the time handed to the leaves (normalized), and the state's
    // new and previous normalized times.
    struct StateSideTime
    {
        float length = 0.0f;
        float speedParameter = 1.0f;
        bool timeParameterDriven = false;
        float time = 0.0f;
        float newTime = 0.0f;
        float previousTime = 0.0f;
    };

    // One motion set's state-machine mixer: a current side and a next side, each a blend-tree
    // player, and a pose that stands in for an interrupted source.
    class StateMachineMotionSet
    {
      public:
        virtual ~StateMachineMotionSet() = default;
        // The side plays something (a blend tree with a clip, or the captured pose).
        virtual bool SideHasInput(StateMachineSide side) const = 0;
        // The source was frozen while it played nothing.
        virtual bool SourceSideEmpty() const = 0;
        virtual void SwapSides() = 0;
        virtual void FreezeSource(bool ikOnFeet, bool sourceSideEmpty) = 0;
        virtual void SetSideWeights(float current, float next) = 0;
        // The pose captures the blended result at its next evaluation.
        virtual void RequestPoseCapture() = 0;
        // The side plays the state's tree (null: nothing).
        virtual void SetSideBlendTree(StateMachineSide side, const BlendTreeConstant* tree, const StateConstant& state,
                                      const BlendTreeClipTable& clips) = 0;
        // Every leaf weight of the side to 0.
        virtual void ClearSideWeights(StateMachineSide side) = 0;
        virtual void SetSideLeaves(StateMachineSide side, const BlendTreeOutput& leaves, const StateConstant& state,
                                   bool mirror, float cycleOffset) = 0;
        // True when the side's values stay as they are where it writes nothing.
        virtual bool SetSideTime(StateMachineSide side, const StateSideTime& time) = 0;
        virtual void SetSideKeepValues(StateMachineSide side, bool keep) = 0;
    };

    // False stops the evaluation at once (a behaviour changed the animator under it).
    class StateMachineAbortCheck
    {
      public:
        virtual ~StateMachineAbortCheck() = default;
        virtual bool ShouldContinue() const = 0;
    };

    enum StateMachineSelectorMessage : uint32_t
    {
        kStateMachineEnterMessage = 32,
        kStateMachineExitMessage = 64
    };

    // Entry and exit selectors announce themselves to the layer's behaviours.
    class StateMachineSelectorSender
    {
      public:
        virtual ~StateMachineSelectorSender() = default;
        virtual bool HasBehaviours() const = 0;
        virtual void SendSelectorMessage(uint32_t fullPathID, int32_t layer, StateMachineSelectorMessage message) = 0;
    };

    struct StateMachineInput
    {
        float m_DeltaTime = 0.0f;
        BlendTreeClipTable m_Clips;
        float m_Speed = 1.0f;
        const ValueArray* m_Values = nullptr;
        // One per motion set; null: motion set 0 at 1, the others at 0.
        const float* m_MotionSetWeights = nullptr;
        GotoStateInfo* m_GotoStateInfo = nullptr;
        // 1: a state's first message is enter (25) instead of update (28).
        int32_t m_EvaluationMode = 0;
        const StateMachineAbortCheck* m_AbortCheck = nullptr;
        StateMachineSelectorSender* m_SelectorSender = nullptr;
        int32_t m_LayerIndex = 0;
    };

    inline constexpr uint32_t kStateEnterMessages = kMessageEnter | kMessageMove | kMessageIK;
    inline constexpr uint32_t kStateExitMessages = kMessageExit | kMessageMove | kMessageIK;
    inline constexpr uint32_t kStateUpdateMessages = kMessageUpdate | kMessageMove | kMessageIK;

    // The output's motion sets must be set (output.m_MotionSetPlayables, one per motion set;
    // a null entry is skipped) and the workspace's values constant and trigger flags.
    void StartStateMachine(const StateMachineConstant& constant, const StateMachineInput& input,
                           StateMachineOutput& output, StateMachineMemory& memory, StateMachineWorkspace& workspace);
    void EvaluateStateMachine(const StateMachineConstant& constant, const StateMachineInput& input,
                              StateMachineOutput& output, StateMachineMemory& memory, StateMachineWorkspace& workspace);
    bool IsStateMachineEvaluationAborted(const StateMachineInput& input);

    // s = input speed x speed parameter x |state speed|; also stores the speed parameter.
    float ComputeStateSpeed(const StateConstant& state, const StateMachineInput& input,
                            const StateMachineWorkspace& workspace, float* speedParameter = nullptr);

    // A condition against the parameters (missing parameter, unknown mode or kind: false).
    bool EvaluateCondition(const ConditionConstant& condition, const ValueArrayConstant* constant,
                           const ValueArray& values);

    // Exit time crossed (moving from `previous` to `time`, forward or not) and conditions;
    // `overshoot` is how far past the exit time the state went (0 when not crossed).
    bool EvaluateTransition(const TransitionConstant& transition, const ValueArrayConstant* constant,
                            const ValueArray& values, float time, float previous, bool forward, float& overshoot,
                            bool& crossed);
} // namespace ravelon
