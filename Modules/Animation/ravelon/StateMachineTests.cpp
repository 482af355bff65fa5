/*
 * Runs small hand-built machines through StartStateMachine and EvaluateStateMachine and compares
 * the layer's memory, output messages and recorded mixer calls with expected values. A test fills
 * a MachineBuilder, calls Finish, and hands the result to a Layer, whose constructor starts the
 * machine and whose Step plays one frame. Between steps the test sets parameters through Bool or
 * queues a state with Play. The Layer refers to constants the builder made, so the builder has to
 * be declared first and outlive it.
 */
#include "Modules/Animation/ravelon/StateMachine.h"

#include "Modules/Animation/ravelon/ClipMuscleConstant.h"
#include "Modules/Animation/ravelon/ConstantBuilderTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace state_machine_tests
{
    using namespace ravelon;

    // Parameters of every machine here.
    enum Parameter : uint32_t
    {
        // These IDs are what conditions and states refer to. The values live in one array per
        // kind, at the indices the MachineBuilder constructor assigns, so a test that sets a value
        // uses the index and not the ID.
        kSpeed = 100, // float 0.5
        kCount = 101, // int 3
        kFlag = 102,  // bool true
        kFire = 103,  // trigger
        // Set in a test as Bool(2), because triggers share the bool array with the bools.
        kGoB = 104,   // trigger
        kGoC = 105,   // trigger
        kHold = 106,  // bool false
        // Has no entry in the parameter table, so it exercises the lookup that finds nothing.
        kMissing = 999
    };
    enum StateName : uint32_t
    {
        // State IDs, as Play expects them. Transition destinations are positions in creation order
        // instead (0, 1, 2), and the two ranges are far apart so that mixing them up shows.
        kA = 1001,
        kB = 1002,
        kC = 1003
    };

    // A mixer that plays what it was given: a side has input once it got a tree, the frozen
    // source is the pose.
    struct RecordingMotionSet final : StateMachineMotionSet
    {
        // Indexed by StateMachineSide: 0 is the current side, 1 the next.
        bool has[2] = {false, false};
        bool frozen = false;
        bool sourceEmpty = false;
        int swaps = 0;
        int freezes = 0;
        int captures = 0;
        // Last weights given to SetSideWeights. The start values mean that only the current side
        // is heard, which is also what a test sees if the evaluation stops before it sets any.
        float current = 1.0f, next = 0.0f;
        StateSideTime times[2];

        bool SideHasInput(StateMachineSide side) const override
        {
            // A frozen source counts as input even if has[0] is false, since the captured pose
            // stands in for the tree.
            return side == kStateMachineCurrentSide && frozen ? true : has[side];
        }
        bool SourceSideEmpty() const override { return frozen && sourceEmpty; }
        void SwapSides() override
        {
            ++swaps;
            // The next side becomes the current one and leaves its old place empty. Dropping the
            // frozen flag matters too: otherwise the new current side would still be reported as
            // the captured pose.
            has[0] = has[1];
            has[1] = false;
            frozen = false;
        }
        void FreezeSource(bool, bool empty) override
        {
            // The has flags stay as they are. Only frozen and sourceEmpty change, and sourceEmpty
            // counts only while frozen is set, as SourceSideEmpty shows.
            ++freezes;
            frozen = true;
            sourceEmpty = empty;
        }
        void SetSideWeights(float c, float n) override { current = c, next = n; }
        void RequestPoseCapture() override { ++captures; }
        void SetSideBlendTree(StateMachineSide side, const BlendTreeConstant* tree, const StateConstant&,
                              const BlendTreeClipTable&) override
        {
            has[side] = tree != nullptr;
        }
        void ClearSideWeights(StateMachineSide) override {}
        bool mirrored = false;
        // Starts at a value outside 0 to 1, so a cycle offset that was never handed over cannot
        // pass for a real one.
        float cycleOffset = -1.0f;
        void SetSideLeaves(StateMachineSide, const BlendTreeOutput&, const StateConstant&, bool mirror,
                           float offset) override
        {
            mirrored = mirror, cycleOffset = offset;
        }
        bool SetSideTime(StateMachineSide side, const StateSideTime& time) override
        {
            // Keeps the latest time per side. The answer then asks for the side's values to be
            // kept exactly when a time parameter drives it.
            times[side] = time;
            return time.timeParameterDriven;
        }
        void SetSideKeepValues(StateMachineSide, bool) override {}
    };

    struct Continue final : StateMachineAbortCheck
    {
        // Tests set this to false after the Layer is built, so that StartStateMachine still runs
        // with a check that lets it continue.
        bool answer = true;
        bool ShouldContinue() const override { return answer; }
    };

    struct Selectors final : StateMachineSelectorSender
    {
        std::vector<std::pair<uint32_t, uint32_t>> sent; // {full path, message}
        bool HasBehaviours() const override { return true; }
        void SendSelectorMessage(uint32_t fullPathID, int32_t, StateMachineSelectorMessage message) override
        {
            sent.emplace_back(fullPathID, uint32_t(message));
        }
    };

    // States play one leaf of a 1-second clip, so a state's normalized time is its seconds.
    struct MachineBuilder : ravelon_test::ConstantBuilderBase
    {
        StateMachineConstant* machine = Make<StateMachineConstant>();
        ValueArrayConstant* parameters = Make<ValueArrayConstant>();
        // In creation order, which gives each state the index that transitions use as their
        // destination.
        std::vector<StateConstant*> states;

        MachineBuilder()
        {
            // The third field is the index inside the array of the parameter's kind. Bools and
            // triggers share one array, so they are numbered together: kFlag 0, kFire 1, kGoB 2,
            // kGoC 3, kHold 4, while kSpeed and kCount each have index 0 of their own array.
            Array(parameters->m_Count, parameters->m_ValueArray,
                  {ValueConstant{kSpeed, kFloatType, 0}, ValueConstant{kCount, kInt32Type, 0},
                   ValueConstant{kFlag, kBoolType, 0}, ValueConstant{kFire, kTriggerType, 1},
                   ValueConstant{kGoB, kTriggerType, 2}, ValueConstant{kGoC, kTriggerType, 3},
                   ValueConstant{kHold, kBoolType, 4}});
            // One motion set, in step with the one entry in Layer::sets and the one blend tree
            // index each state gets.
            machine->m_SynchronizedLayerCount = 1;
        }

        StateConstant* State(uint32_t name, float speed = 1.0f)
        {
            StateConstant* state = Make<StateConstant>();
            // All three IDs are equal, so a request finds the state whichever of them it is
            // compared with.
            state->m_NameID = state->m_PathID = state->m_FullPathID = name;
            state->m_Speed = speed;
            BlendTreeConstant* tree = Make<BlendTreeConstant>();
            // The leaf plays clip 0, the only one in Layer::clips, whose start and stop times are
            // 0 and 1.
            Records(tree->m_NodeCount, tree->m_NodeArray, {Leaf(0, 1.0f)});
            Array(state->m_BlendTreeConstantIndexCount, state->m_BlendTreeConstantIndexArray, {0});
            Records(state->m_BlendTreeCount, state->m_BlendTreeConstantArray, {tree});
            // The position in this list is the state's index, so the order of State calls in a
            // test decides what destination 1 or 2 means.
            states.push_back(state);
            return state;
        }

        // The default mode 1 holds while a bool or trigger is set. The threshold plays a part only
        // for the numeric comparisons.
        ConditionConstant* If(uint32_t parameter, uint32_t mode = 1, float threshold = 0.0f)
        {
            ConditionConstant* condition = Make<ConditionConstant>();
            condition->m_ConditionMode = mode;
            condition->m_EventID = parameter;
            condition->m_EventThreshold = threshold;
            return condition;
        }

        // The destination is a state index, or kSelectorStateEncoding plus a selector index.
        // Without conditions the transition can fire only if the test also gives it an exit time.
        TransitionConstant* Transition(uint32_t destination, std::initializer_list<ConditionConstant*> conditions,
                                       float duration = 0.25f, int32_t interruption = 0)
        {
            TransitionConstant* t = Make<TransitionConstant>();
            if (conditions.size() != 0)
                Records(t->m_ConditionConstantCount, t->m_ConditionConstantArray, conditions);
            t->m_DestinationState = destination;
            t->m_TransitionDuration = duration;
            t->m_InterruptionSource = interruption;
            // Off by default so that a transition's place in its list does not limit who may
            // interrupt it. The ordered interruption test switches it back on.
            t->m_OrderedInterruption = false;
            return t;
        }

        void Transitions(StateConstant* state, std::initializer_list<TransitionConstant*> transitions)
        {
            Records(state->m_TransitionConstantCount, state->m_TransitionConstantArray, transitions);
        }
        void AnyState(std::initializer_list<TransitionConstant*> transitions)
        {
            Records(machine->m_AnyStateTransitionConstantCount, machine->m_AnyStateTransitionConstantArray,
                    transitions);
        }

        // Call once every state and transition is made.
        StateMachineConstant& Finish()
        {
            // The pointer array can be made only now, when the number of states is known.
            // Transitions already refer to states by index, so they need no patching here.
            OffsetPtr<StateConstant>* slots = NewArray<OffsetPtr<StateConstant>>(chain, states.size(), 8);
            for (size_t i = 0; i < states.size(); ++i)
                slots[i].Set(states[i]);
            machine->m_StateConstantArray.Set(slots);
            machine->m_StateConstantCount = uint32_t(states.size());
            return *machine;
        }
    };

    // Plays one layer the way the controller does: trigger flags cleared before each frame,
    // consumed triggers reset after it.
    struct Layer
    {
        // Declared first and therefore destroyed last. The destructor body still needs it to
        // release the workspace, memory and values.
        memory::HeapAllocator heap{kMemAnimation};
        const StateMachineConstant& constant;
        const ValueArrayConstant* parameters;
        ValueArray* values = nullptr;
        StateMachineMemory* memory = nullptr;
        StateMachineWorkspace* workspace = nullptr;
        StateMachineOutput output;
        RecordingMotionSet motionSet;
        // Points into this object, as do clips and the input's pointers. A copied Layer would keep
        // referring to the members of the first one, so a test builds it in place.
        StateMachineMotionSet* sets[1] = {&motionSet};
        animation::ClipMuscleConstant clip;
        const animation::ClipMuscleConstant* clips[1] = {&clip};
        // The input holds a pointer to this record, so Play only has to overwrite it for the next
        // evaluation to see the new request.
        GotoStateInfo request;
        Continue abort;
        Selectors selectors;
        StateMachineInput input;
        // One flag per entry of the bool array, triggers and bools alike. Five are in use, and
        // Step indexes this array up to m_BoolCount, so adding more than three bools or triggers
        // means enlarging it.
        uint8_t consumed[8] = {};

        Layer(const StateMachineConstant& machine, const ValueArrayConstant* params)
            : constant(machine), parameters(params)
        {
            // The values set below are the ones the Parameter enum lists: speed 0.5, count 3 and
            // flag true. Tests set the triggers and kHold themselves after construction.
            values = ValueArray::CreateFromConstant(parameters, heap);
            values->m_FloatValues[0] = 0.5f;
            values->m_IntValues[0] = 3;
            values->m_BoolValues[0] = true;
            memory = CreateStateMachineMemory(constant, heap);
            workspace = CreateStateMachineWorkspace(constant, MaxStateMachineLeafCount(constant), heap);
            // The workspace is created without a parameter table or trigger flags, and the
            // evaluation needs both, so they are set before StartStateMachine is called.
            workspace->m_ValuesConstant = parameters;
            workspace->m_TriggerConsumed = consumed;
            output.m_MotionSetPlayables = sets;
            clip.m_StartTime = 0.0f;
            clip.m_StopTime = 1.0f;
            input.m_Clips = BlendTreeClipTable{clips, 1};
            input.m_Values = values;
            input.m_GotoStateInfo = &request;
            input.m_AbortCheck = &abort;
            input.m_SelectorSender = &selectors;
            // Comes last because it reads the input, output, memory and workspace set up above.
            // Anything a test changes afterwards, such as the state's time, overrides what the
            // start left there.
            StartStateMachine(constant, input, output, *memory, *workspace);
        }
        ~Layer()
        {
            DestroyStateMachineWorkspace(workspace, heap);
            DestroyStateMachineMemory(memory, heap);
            DestroyValueArray(values, heap);
        }

        // Takes an index into the shared bool and trigger array: 0 flag, 1 fire, 2 goB, 3 goC, 4
        // hold.
        bool& Bool(uint32_t index) { return values->m_BoolValues[index]; }

        void Step(float dt)
        {
            // Flags left over from an earlier frame would make the loop below reset a trigger that
            // was set again since and that no transition has used.
            std::fill(std::begin(consumed), std::end(consumed), uint8_t(0));
            input.m_DeltaTime = dt;
            EvaluateStateMachine(constant, input, output, *memory, *workspace);
            // The evaluation sees the values as const and only marks what it consumed, so the
            // reset happens here. A trigger that no taken transition used stays set for the next
            // frame.
            for (uint32_t i = 0; i < values->m_BoolCount; ++i)
                if (consumed[i] != 0)
                    values->m_BoolValues[i] = false;
        }

        // Queues a request that the next Step picks up. With fixed false the time is normalized;
        // with fixed true it is in seconds and goes into the other time field, leaving the
        // normalized one at 0.
        void Play(uint32_t state, float normalizedTime, float duration = 0.0f, bool fixed = false)
        {
            // The evaluation finds the request through this flag, so filling in the record alone
            // would start nothing.
            memory->m_StateRequestPending = true;
            request = GotoStateInfo{state, fixed ? 0.0f : normalizedTime, fixed ? normalizedTime : 0.0f, duration, 0.0f,
                                    fixed};
        }
    };

    // --- Exit times ---

    struct ExitTimeCase
    {
        const char* name;
        float exitTime;
        float startTime;
        int expectedFrame; // 0: never within 40 frames
        // How far the state's time is past the exit time when the transition starts. From 0 in
        // steps of 0.125, an exit time of 0.7 is crossed between 0.625 and 0.75, which gives frame
        // 6 and 0.05.
        float overshoot;
    };

    TEST(StateMachine, ExitTimeTransitionsFireInTheFrameTheTimeCrossesTheExitTime)
    {
        // An exit time below 1 repeats in every loop: starting at 1.0, 0.7 is crossed at 1.75. One
        // of 1 or more is tied to a single moment, so a state that starts at 1.625 never meets 1.5
        // again. An exit time of 0 is met when the time reaches the next whole number, here 0.5 +
        // 4 x 0.125 = 1.0.
        const ExitTimeCase cases[] = {
            {"0.7 from the start", 0.7f, 0.0f, 6, 0.05f},      {"0.7 in the second loop", 0.7f, 1.0f, 6, 0.05f},
            {"0.75 exactly on a frame", 0.75f, 0.0f, 6, 0.0f}, {"1.5 crossed once", 1.5f, 0.0f, 12, 0.0f},
            {"1.5 already behind", 1.5f, 1.625f, 0, 0.0f},     {"0 at the loop's wrap", 0.0f, 0.5f, 4, 0.0f},
        };
        for (const ExitTimeCase& c : cases)
        {
            SCOPED_TRACE(c.name);
            MachineBuilder b;
            StateConstant* a = b.State(kA);
            b.State(kB);
            TransitionConstant* toB = b.Transition(1, {});
            toB->m_HasExitTime = true;
            toB->m_ExitTime = c.exitTime;
            b.Transitions(a, {toB});
            Layer layer(b.Finish(), b.parameters);
            // Set after the Layer has started the machine, so that the first step moves on from
            // the case's time and not from the start time.
            layer.memory->m_CurrentStateTime = c.startTime;
            int taken = 0;
            for (int frame = 1; frame <= 40 && taken == 0; ++frame)
            {
                // 0.125 is exact in binary, so the sums have no rounding error and the cases that
                // land exactly on a frame are dependable.
                layer.Step(0.125f);
                if (layer.memory->m_InTransition)
                    taken = frame;
            }
            EXPECT_EQ(taken, c.expectedFrame);
            // The case that never fires has no transition whose progress or messages could be
            // checked.
            if (taken == 0)
                continue;
            EXPECT_EQ(layer.output.m_NextMessages, kStateEnterMessages);
            // With an overshoot of 0.05 and a duration of 0.25 the transition begins at 0.2. That
            // is below 1, so it is still running when the loop looks at m_InTransition.
            EXPECT_NEAR(layer.memory->m_TransitionTime, c.overshoot / 0.25f, 1e-5f)
                << "progress starts at the overshoot";
            EXPECT_NEAR(layer.memory->m_NextStateTime, c.overshoot, 1e-5f) << "the next state starts past its offset";
            // The exit time as given, not the accumulated state time: 0.7 in the second loop as
            // well, although the state stood at 1.75.
            EXPECT_EQ(layer.memory->m_TransitionStartTime, c.exitTime);
        }
    }

    TEST(StateMachine, ATransitionWithNeitherExitTimeNorConditionsNeverFires)
    {
        MachineBuilder b;
        StateConstant* a = b.State(kA);
        b.State(kB);
        b.Transitions(a, {b.Transition(1, {})});
        Layer layer(b.Finish(), b.parameters);
        for (int frame = 0; frame < 20; ++frame)
            layer.Step(0.1f);
        EXPECT_FALSE(layer.memory->m_InTransition);
        // The state's time keeps counting past 1 instead of wrapping: 20 x 0.1 s in a 1-second
        // clip gives 2.0, two full loops.
        EXPECT_NEAR(layer.memory->m_CurrentStateTime, 2.0f, 1e-4f);
    }

    // --- Conditions ---

    struct ConditionCase
    {
        uint32_t parameter;
        uint32_t mode;
        float threshold;
        bool expected;
    };

    TEST(StateMachine, ConditionsCompareEachKindByItsModes)
    {
        // Values: speed 0.5, count 3, flag true, fire set, goB clear, hold false.
        const ConditionCase cases[] = {
            {kSpeed, 3, 0.4f, true},    {kSpeed, 3, 0.5f, false},   {kSpeed, 4, 0.6f, true},  {kSpeed, 4, 0.5f, false},
            {kSpeed, 6, 0.5f, false},   {kSpeed, 1, 0.0f, false},   {kCount, 3, 2.0f, true},  {kCount, 4, 3.0f, false},
            {kCount, 6, 3.0f, true},    {kCount, 6, 2.5f, false},   {kCount, 7, 3.0f, false}, {kCount, 7, 2.0f, true},
            {kCount, 1, 0.0f, false},   {kFlag, 1, 0.0f, true},     {kFlag, 2, 0.0f, false},  {kHold, 2, 0.0f, true},
            {kHold, 1, 0.0f, false},    {kFlag, 3, 0.0f, false},    {kFire, 1, 0.0f, true},   {kGoB, 1, 0.0f, false},
            {kGoB, 2, 0.0f, false},     {kFlag, 5, 0.0f, false},    {kFlag, 0, 0.0f, false},  {kFlag, 8, 0.0f, false},
            {kMissing, 1, 0.0f, false}, {kMissing, 2, 0.0f, false},
        };
        MachineBuilder b;
        b.State(kA);
        Layer layer(b.Finish(), b.parameters);
        layer.Bool(1) = true; // fire
        for (const ConditionCase& c : cases)
        {
            ConditionConstant condition;
            condition.m_EventID = c.parameter;
            condition.m_ConditionMode = c.mode;
            condition.m_EventThreshold = c.threshold;
            EXPECT_EQ(EvaluateCondition(condition, b.parameters, *layer.values), c.expected)
                << "parameter " << c.parameter << " mode " << c.mode << " threshold " << c.threshold;
        }
    }

    TEST(StateMachine, ATriggerIsConsumedOnlyByTheTransitionThatIsTaken)
    {
        MachineBuilder b;
        StateConstant* a = b.State(kA);
        b.State(kB);
        b.State(kC);
        // To B needs fire and hold (false); to C needs goC.
        b.Transitions(a, {b.Transition(1, {b.If(kFire), b.If(kHold)}), b.Transition(2, {b.If(kGoC)})});
        Layer layer(b.Finish(), b.parameters);
        layer.Bool(1) = true;
        layer.Bool(3) = true;
        layer.Step(0.1f);
        EXPECT_EQ(layer.memory->m_NextStateIndex, 2u);
        EXPECT_EQ(layer.consumed[3], 1) << "goC";
        EXPECT_EQ(layer.consumed[1], 0) << "fire belongs to a transition that did not fire";
        EXPECT_TRUE(layer.Bool(1));
        EXPECT_FALSE(layer.Bool(3)) << "reset once consumed";
    }

    TEST(StateMachine, ATriggerFiresItsTransitionOnce)
    {
        MachineBuilder b;
        StateConstant* a = b.State(kA);
        StateConstant* bState = b.State(kB);
        b.Transitions(a, {b.Transition(1, {b.If(kGoB)}, 0.0f)});
        // B leads straight back to A on the same trigger, so a trigger that outlived its first use
        // would send the layer back.
        b.Transitions(bState, {b.Transition(0, {b.If(kGoB)}, 0.0f)});
        Layer layer(b.Finish(), b.parameters);
        layer.Bool(2) = true;
        layer.Step(0.1f);
        EXPECT_EQ(layer.memory->m_CurrentStateIndex, 1u);
        // An odd number of frames. If the trigger stayed set and the states changed places each
        // frame, five changes after the first would end in state 0 and fail the check below.
        for (int frame = 0; frame < 5; ++frame)
            layer.Step(0.1f);
        EXPECT_EQ(layer.memory->m_CurrentStateIndex, 1u) << "the trigger was used up by the first transition";
    }

    // --- Self transitions, durations, speeds ---

    TEST(StateMachine, ATransitionToTheCurrentStateNeedsItsFlagWhileIdle)
    {
        for (bool toSelf : {false, true})
        {
            MachineBuilder b;
            StateConstant* a = b.State(kA);
            TransitionConstant* again = b.Transition(0, {b.If(kFlag)});
            // The condition holds in both runs because kFlag is true from the start, so this flag
            // alone decides the result.
            again->m_CanTransitionToSelf = toSelf;
            b.Transitions(a, {again});
            Layer layer(b.Finish(), b.parameters);
            layer.Step(0.1f);
            EXPECT_EQ(layer.memory->m_InTransition, toSelf) << "can transition to self: " << toSelf;
        }
    }

    TEST(StateMachine, AZeroDurationFinishesInTheFrameItStarts)
    {
        MachineBuilder b;
        StateConstant* a = b.State(kA);
        b.State(kB);
        b.Transitions(a, {b.Transition(1, {b.If(kGoB)}, 0.0f)});
        Layer layer(b.Finish(), b.parameters);
        layer.Bool(2) = true;
        layer.Step(0.1f);
        EXPECT_FALSE(layer.memory->m_InTransition);
        EXPECT_TRUE(layer.output.m_TransitionFinished);
        EXPECT_EQ(layer.memory->m_CurrentStateIndex, 1u);
        EXPECT_EQ(layer.memory->m_ExitedStateIndex, 0u);
        // After a finished transition the output still describes the two states of this frame, so
        // the current messages belong to the state at m_ExitedStateIndex, although
        // m_CurrentStateIndex already names the new one.
        EXPECT_EQ(layer.output.m_CurrentMessages, kStateExitMessages) << "the state left";
        EXPECT_EQ(layer.output.m_NextMessages, kStateEnterMessages) << "the state entered";
        // The mixer keeps the old state on its current side for the frame that finishes the
        // transition, while the memory has already moved on. Code that relates sides to state
        // indices has to allow for this one-frame gap.
        EXPECT_EQ(layer.motionSet.swaps, 0);
        layer.Step(0.1f);
        EXPECT_EQ(layer.motionSet.swaps, 1) << "the sides swap at the next evaluation";
        EXPECT_EQ(layer.output.m_CurrentMessages, kStateUpdateMessages);
    }

    TEST(StateMachine, ASpeedOfZeroHoldsTheTimeAndGivesAnInfiniteLength)
    {
        MachineBuilder b;
        b.State(kA, 0.0f);
        Layer layer(b.Finish(), b.parameters);
        for (int frame = 0; frame < 3; ++frame)
            layer.Step(0.1f);
        EXPECT_EQ(layer.memory->m_CurrentStateTime, 0.0f);
        // The length is the clip's duration divided by the speed, so a speed of 0 gives infinity.
        // Code that divides by the length or shows it has to expect that.
        EXPECT_TRUE(std::isinf(layer.memory->m_CurrentStateLength));
    }

    TEST(StateMachine, TheSpeedParameterScalesTheState)
    {
        MachineBuilder b;
        // The sign is left out of the speed: 1 x 0.5 x 2 = 1, so the normalized time still grows,
        // by 0.1 in a 0.1 s step, and the length is 1 s / 1 = 1 s.
        StateConstant* a = b.State(kA, -2.0f);
        a->m_SpeedParamID = kSpeed;
        Layer layer(b.Finish(), b.parameters);
        layer.Step(0.1f);
        EXPECT_NEAR(layer.memory->m_CurrentStateTime, 0.1f, 1e-6f) << "1 x 0.5 x |-2|";
        EXPECT_NEAR(layer.memory->m_CurrentStateLength, 1.0f, 1e-6f);
        EXPECT_EQ(layer.memory->m_CurrentSpeedParameter, 0.5f);
    }

    struct MirrorCase
    {
        const char* name;
        uint32_t mirrorParameter;
        uint32_t cycleOffsetParameter;
        float floatValue;
        bool mirrored;
        float cycleOffset;
    };

    TEST(StateMachine, MirrorAndCycleOffsetComeFromTheirParametersOrTheState)
    {
        // A parameter ID of 0 means none. The fallback values are the state's own: not mirrored,
        // offset 0.25. An offset parameter is limited to 1, so 1.5 becomes 1.0, and a trigger does
        // not mirror even when it is set.
        const MirrorCase cases[] = {
            {"no parameters: the state's own", 0, 0, 0.5f, false, 0.25f},
            {"a bool parameter mirrors", kFlag, 0, 0.5f, true, 0.25f},
            {"a set trigger is no mirror switch", kFire, 0, 0.5f, false, 0.25f},
            {"a missing parameter falls back", kMissing, kMissing, 0.5f, false, 0.25f},
            {"a float parameter gives the offset", 0, kSpeed, 0.5f, false, 0.5f},
            {"the offset parameter is clamped", 0, kSpeed, 1.5f, false, 1.0f},
        };
        for (const MirrorCase& c : cases)
        {
            SCOPED_TRACE(c.name);
            MachineBuilder b;
            StateConstant* a = b.State(kA);
            a->m_CycleOffset = 0.25f;
            a->m_MirrorParamID = c.mirrorParameter;
            a->m_CycleOffsetParamID = c.cycleOffsetParameter;
            Layer layer(b.Finish(), b.parameters);
            // Sets fire in every case, so the trigger case shows that its kind rules it out and
            // not a false value.
            layer.Bool(1) = true;
            layer.values->m_FloatValues[0] = c.floatValue;
            layer.Step(0.1f);
            EXPECT_EQ(layer.motionSet.mirrored, c.mirrored);
            EXPECT_EQ(layer.motionSet.cycleOffset, c.cycleOffset);
        }
    }

    // --- Cross-fades ---

    TEST(StateMachine, AFixedCrossFadeMovesTheSideWeightsBySeconds)
    {
        MachineBuilder b;
        StateConstant* a = b.State(kA);
        b.State(kB);
        TransitionConstant* toB = b.Transition(1, {b.If(kGoB)}, 0.25f);
        // The 0.25 is then seconds and does not depend on the length of the source state.
        toB->m_HasFixedDuration = true;
        b.Transitions(a, {toB});
        Layer layer(b.Finish(), b.parameters);
        layer.Bool(2) = true;
        const float dt = 1.0f / 30.0f;
        std::vector<float> next;
        // Stops as soon as the transition ends, so a fade that finishes early gives too few
        // entries. One that runs too long still stops at nine steps and is caught by the
        // m_InTransition check.
        for (int frame = 0; frame < 9 && (frame == 0 || layer.memory->m_InTransition); ++frame)
        {
            layer.Step(dt);
            next.push_back(layer.motionSet.next);
        }
        ASSERT_EQ(next.size(), 9u) << "the frame that starts it, seven of 1/30 s, and the finishing one";
        // The starting frame has weight 0, and each later one adds (1/30) / 0.25 = 0.133. Frame 7
        // is at 0.933 and frame 8 would be at 1.067, so it is limited to 1 and finishes the fade.
        for (size_t k = 0; k + 1 < next.size(); ++k)
            EXPECT_NEAR(next[k], std::min(1.0f, float(k) * dt / 0.25f), 1e-5f) << "frame " << k;
        EXPECT_EQ(next.back(), 1.0f);
        EXPECT_FALSE(layer.memory->m_InTransition);
        EXPECT_EQ(layer.memory->m_CurrentStateIndex, 1u);
        // B starts at 0 in the first frame and moves on in each of the eight that follow, reaching
        // 8/30 s. Finishing the transition does not restart it.
        EXPECT_NEAR(layer.memory->m_CurrentStateTime, 8.0f * dt, 1e-5f) << "the destination played all along";
    }

    // Which lists may interrupt a running transition from A to B, by its interruption source.
    struct InterruptionCase
    {
        int32_t source;
        bool any, fromSource, fromDestination;
    };

    TEST(StateMachine, InterruptionSourcesNameTheListsThatMayInterrupt)
    {
        // Any-state transitions may interrupt with every source from 1 to 4. Source 1 adds the
        // source state's list, 2 the destination's, and 3 and 4 both. Source 0 and a value outside
        // the range, such as 7, allow none.
        const InterruptionCase cases[] = {
            {0, false, false, false}, {1, true, true, false}, {2, true, false, true},
            {3, true, true, true},    {4, true, true, true},  {7, false, false, false},
        };
        enum List
        {
            kAny,
            kSource,
            kDestination
        };
        for (const InterruptionCase& c : cases)
            for (List list : {kAny, kSource, kDestination})
            {
                SCOPED_TRACE(testing::Message() << "source " << c.source << " list " << int(list));
                MachineBuilder b;
                StateConstant* a = b.State(kA);
                StateConstant* bState = b.State(kB);
                b.State(kC);
                // The interruption source belongs to the running transition, not to the candidate.
                // The duration of 1.0 leaves it about a tenth done when the second step looks for
                // an interruption.
                TransitionConstant* toB = b.Transition(1, {b.If(kGoB)}, 1.0f, c.source);
                TransitionConstant* toC = b.Transition(2, {b.If(kGoC)}, 1.0f);
                if (list == kAny)
                    b.AnyState({toC}), b.Transitions(a, {toB});
                else if (list == kSource)
                    b.Transitions(a, {toB, toC});
                else
                    b.Transitions(a, {toB}), b.Transitions(bState, {toC});
                Layer layer(b.Finish(), b.parameters);
                layer.Bool(2) = true;
                layer.Step(0.1f);
                ASSERT_TRUE(layer.memory->m_InTransition);
                ASSERT_EQ(layer.memory->m_NextStateIndex, 1u);
                // Set only after the first step. Earlier, the any-state list could have led from A
                // straight to C, and no transition would have been there to interrupt.
                layer.Bool(3) = true;
                layer.Step(0.1f);
                const bool expected = list == kAny ? c.any : list == kSource ? c.fromSource : c.fromDestination;
                // After an interruption the new transition replaces the running one. B, which was
                // being entered, is the interrupted state and gets the exit messages; the current
                // state remains the source.
                EXPECT_EQ(layer.memory->m_NextStateIndex, expected ? 2u : 1u);
                EXPECT_EQ(layer.output.m_Interrupted, expected);
                EXPECT_EQ(layer.output.m_InterruptedMessages, expected ? kStateExitMessages : kMessageNone);
                EXPECT_EQ(layer.motionSet.freezes, expected ? 1 : 0) << "an interruption freezes the source";
                EXPECT_EQ(layer.motionSet.captures, expected ? 1 : 0) << "and captures its pose";
            }
    }

    TEST(StateMachine, OrderedInterruptionLetsOnlyEarlierTransitionsOfTheSameListInterrupt)
    {
        for (bool candidateFirst : {true, false})
        {
            MachineBuilder b;
            StateConstant* a = b.State(kA);
            b.State(kB);
            b.State(kC);
            // Interruption source 1 makes A's own list eligible, so the order inside that list is
            // the only thing that differs between the two runs.
            TransitionConstant* toB = b.Transition(1, {b.If(kGoB)}, 1.0f, 1);
            toB->m_OrderedInterruption = true;
            TransitionConstant* toC = b.Transition(2, {b.If(kGoC)}, 1.0f);
            if (candidateFirst)
                b.Transitions(a, {toC, toB});
            else
                b.Transitions(a, {toB, toC});
            Layer layer(b.Finish(), b.parameters);
            layer.Bool(2) = true;
            layer.Step(0.1f);
            ASSERT_EQ(layer.memory->m_NextStateIndex, 1u);
            // With toC at index 0 and toB at index 1 the candidate comes earlier and interrupts.
            // The other way round, its condition holds just the same but it is passed over.
            layer.Bool(3) = true;
            layer.Step(0.1f);
            EXPECT_EQ(layer.memory->m_NextStateIndex, candidateFirst ? 2u : 1u)
                << "candidate first: " << candidateFirst;
        }
    }

    // --- State requests ---

    struct RequestCase
    {
        const char* name;
        uint32_t state;
        float time;
        float duration;
        bool fixed;
        uint32_t expectedCurrent;
        // Where an immediate request names a time, the state stands exactly there after the step:
        // the frame's 0.1 s is not added.
        float expectedTime;
        bool inTransition;
    };

    TEST(StateMachine, StateRequestsStartTheirStateAtTheGivenTime)
    {
        // An ID of 0 restarts the current state. For an unknown ID state 0 simply plays on to 0.1.
        // The time in seconds equals the normalized one because the clip lasts 1 second. With a
        // duration, A stays current and also moves on to 0.1 while B becomes the next state.
        const RequestCase cases[] = {
            {"another state at half", kC, 0.5f, 0.0f, false, 2, 0.5f, false},
            {"the current state by ID 0", 0, 0.25f, 0.0f, false, 0, 0.25f, false},
            {"a state that does not exist", 4242, 0.5f, 0.0f, false, 0, 0.1f, false},
            {"in seconds", kC, 0.5f, 0.0f, true, 2, 0.5f, false},
            {"as a cross-fade", kB, 0.0f, 0.5f, false, 0, 0.1f, true},
        };
        for (const RequestCase& c : cases)
        {
            SCOPED_TRACE(c.name);
            MachineBuilder b;
            b.State(kA);
            b.State(kB);
            b.State(kC);
            Layer layer(b.Finish(), b.parameters);
            layer.Play(c.state, c.time, c.duration, c.fixed);
            layer.Step(0.1f);
            EXPECT_EQ(layer.memory->m_CurrentStateIndex, c.expectedCurrent);
            EXPECT_NEAR(layer.memory->m_CurrentStateTime, c.expectedTime, 1e-5f);
            EXPECT_EQ(layer.memory->m_InTransition, c.inTransition);
            if (c.inTransition)
            {
                EXPECT_TRUE(layer.memory->m_RequestedTransition);
                EXPECT_EQ(layer.memory->m_NextStateIndex, 1u);
                EXPECT_EQ(layer.output.m_NextMessages, kStateEnterMessages);
            }
            if (c.state == 4242)
            {
                EXPECT_TRUE(layer.memory->m_StateRequestPending) << "a request for no state stays pending";
            }
        }
    }

    TEST(StateMachine, NoTransitionIsExaminedWhileARequestedOneRuns)
    {
        MachineBuilder b;
        b.State(kA);
        b.State(kB);
        b.State(kC);
        b.AnyState({b.Transition(2, {b.If(kGoC)}, 0.0f, 3)});
        Layer layer(b.Finish(), b.parameters);
        layer.Play(kB, 0.0f, 0.5f);
        layer.Step(0.1f);
        // Set once the requested fade is running. It lasts 0.5, so it has not finished by the
        // second step, and an any-state transition whose condition holds must still wait.
        layer.Bool(3) = true;
        layer.Step(0.1f);
        EXPECT_EQ(layer.memory->m_NextStateIndex, 1u);
        EXPECT_TRUE(layer.Bool(3)) << "not consumed";
    }

    // --- Selectors ---

    TEST(StateMachine, SelectorsLeadToTheFirstStateWhoseConditionsHold)
    {
        for (bool hold : {false, true})
        {
            MachineBuilder b;
            StateConstant* a = b.State(kA);
            b.State(kB);
            b.State(kC);
            // Destinations from kSelectorStateEncoding upwards name a selector, and the amount
            // above it is the selector's index, here 0. The machine has to follow it to a real
            // state before the transition can finish.
            b.Transitions(a, {b.Transition(kSelectorStateEncoding, {b.If(kGoB)}, 0.0f)});
            SelectorTransitionConstant* toB = b.Make<SelectorTransitionConstant>();
            toB->m_Destination = 1;
            b.Records(toB->m_ConditionConstantCount, toB->m_ConditionConstantArray, {b.If(kHold)});
            // Has no conditions and still matches, unlike a state's transition, which needs an
            // exit time or a condition. Placed last, it is the fallback: C is reached when hold is
            // false, B when it is true.
            SelectorTransitionConstant* toC = b.Make<SelectorTransitionConstant>();
            toC->m_Destination = 2;
            SelectorStateConstant* entry = b.Make<SelectorStateConstant>();
            entry->m_IsEntry = true;
            entry->m_FullPathID = 77;
            b.Records(entry->m_TransitionConstantCount, entry->m_TransitionConstantArray, {toB, toC});
            b.Records(b.machine->m_SelectorStateConstantCount, b.machine->m_SelectorStateConstantArray, {entry});
            Layer layer(b.Finish(), b.parameters);
            layer.Bool(2) = true;
            layer.Bool(4) = hold;
            layer.Step(0.1f);
            EXPECT_EQ(layer.memory->m_CurrentStateIndex, hold ? 1u : 2u);
            EXPECT_EQ(layer.memory->m_NotificationFlags, 3u) << "started, through an entry selector";
            // The selector is announced once, with its own path ID and not that of the state it
            // led to.
            ASSERT_EQ(layer.selectors.sent.size(), 1u);
            EXPECT_EQ(layer.selectors.sent[0], std::make_pair(77u, uint32_t(kStateMachineEnterMessage)));
        }
    }

    TEST(StateMachine, ACycleOfSelectorsEndsInTheFirstState)
    {
        MachineBuilder b;
        StateConstant* a = b.State(kA);
        b.State(kB);
        b.Transitions(a, {b.Transition(kSelectorStateEncoding, {b.If(kGoB)}, 0.0f)});
        SelectorStateConstant* selectors[2];
        for (uint32_t k = 0; k < 2; ++k)
        {
            SelectorTransitionConstant* onward = b.Make<SelectorTransitionConstant>();
            // Selector 0 leads to selector 1 and selector 1 back to selector 0, both without
            // conditions. Following them would never reach a state, so the search has to end by
            // itself.
            onward->m_Destination = kSelectorStateEncoding + (1 - k);
            selectors[k] = b.Make<SelectorStateConstant>();
            b.Records(selectors[k]->m_TransitionConstantCount, selectors[k]->m_TransitionConstantArray, {onward});
        }
        b.Records(b.machine->m_SelectorStateConstantCount, b.machine->m_SelectorStateConstantArray,
                  {selectors[0], selectors[1]});
        Layer layer(b.Finish(), b.parameters);
        layer.Bool(2) = true;
        layer.Step(0.1f);
        EXPECT_EQ(layer.memory->m_CurrentStateIndex, 0u);
    }

    TEST(StateMachine, AnAbortStopsTheEvaluationWhereItIs)
    {
        MachineBuilder b;
        b.State(kA);
        b.State(kB);
        b.AnyState({b.Transition(1, {b.If(kGoB)})});
        Layer layer(b.Finish(), b.parameters);
        layer.Bool(2) = true;
        layer.abort.answer = false;
        layer.Step(0.1f);
        EXPECT_TRUE(IsStateMachineEvaluationAborted(layer.input));
        // The transition is already recorded in memory when the check is asked, so an abort does
        // not undo it. Whoever stops an evaluation finds the memory partly updated.
        EXPECT_TRUE(layer.memory->m_InTransition) << "taken before the check";
        EXPECT_EQ(layer.memory->m_TransitionIndex, -1) << "left where the check stopped it";
        EXPECT_EQ(layer.motionSet.next, 0.0f) << "no weights set past the stop";
    }
} // namespace state_machine_tests
