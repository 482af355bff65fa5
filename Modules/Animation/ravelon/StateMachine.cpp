/*
 * Advances one layer's state machine by a frame: it evaluates the current state, applies a state
 * request or looks for a transition to take, then advances the running transition and blends the
 * two sides. Results go to the motion sets, each with a current and a next side, and to message
 * slots in the output. StateMachineMemory carries everything that lasts between frames, while a
 * Frame holds what the steps share within one. The order matters: transitions are tested against
 * the current state's new time, and the next state is evaluated after a transition has had the
 * chance to replace it. A finished transition swaps the sides at the start of the following
 * evaluation.
 */
#include "Modules/Animation/ravelon/StateMachine.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ravelon
{
    namespace
    {
        constexpr float kInfinity = std::numeric_limits<float>::infinity();

        // Gives null for an index past the end, so callers test the result instead of the index.
        const StateConstant* StateAt(const StateMachineConstant& constant, uint32_t index)
        {
            return index < constant.m_StateConstantCount ? constant.m_StateConstantArray[index].Get() : nullptr;
        }

        uint32_t MotionSetCount(const StateMachineMemory& memory)
        {
            return memory.m_MotionSetCount;
        }

        StateMachineMotionSet* MotionSet(const StateMachineOutput& output, uint32_t i)
        {
            return output.m_MotionSetPlayables != nullptr ? output.m_MotionSetPlayables[i] : nullptr;
        }

        // Without a weight array the first motion set counts fully and the others not at all.
        float MotionSetWeight(const StateMachineInput& input, uint32_t i)
        {
            if (input.m_MotionSetWeights != nullptr)
                return input.m_MotionSetWeights[i];
            return i == 0 ? 1.0f : 0.0f;
        }

        float* AutoWeights(StateMachineMemory& memory)
        {
            return memory.m_MotionSetAutoWeightArray.Get();
        }

        void SetAllAutoWeights(StateMachineMemory& memory, float weight)
        {
            if (float* weights = AutoWeights(memory))
                for (uint32_t i = 0; i < memory.m_MotionSetCount; ++i)
                    weights[i] = weight;
        }

        // Gives a set full weight if its current side has input and zero otherwise.
        // SetTransitionWeights later overrides this for sets that have something on one side only.
        void SetAutoWeightsFromCurrentSide(const StateMachineOutput& output, StateMachineMemory& memory)
        {
            float* weights = AutoWeights(memory);
            if (weights == nullptr)
                return;
            for (uint32_t i = 0; i < memory.m_MotionSetCount; ++i)
            {
                const StateMachineMotionSet* set = MotionSet(output, i);
                weights[i] = set != nullptr && set->SideHasInput(kStateMachineCurrentSide) ? 1.0f : 0.0f;
            }
        }

        // A parameter of the given kinds, by ID.
        const ValueConstant* FindParameter(const ValueArrayConstant* constant, uint32_t id)
        {
            const int32_t index = FindValueIndex(constant, id);
            return index < 0 ? nullptr : &constant->m_ValueArray[uint32_t(index)];
        }

        // Writes value only on success, so a caller can preload it with a fallback. ID 0 means
        // that no parameter is bound, and a parameter of another type counts as not found.
        bool FindFloatParameter(const StateMachineInput& input, const StateMachineWorkspace& workspace, uint32_t id,
                                float& value)
        {
            if (id == 0 || input.m_Values == nullptr)
                return false;
            const ValueConstant* entry = FindParameter(workspace.m_ValuesConstant, id);
            if (entry == nullptr || entry->m_Type != kFloatType || entry->m_Index >= input.m_Values->m_FloatCount)
                return false;
            value = input.m_Values->m_FloatValues[entry->m_Index];
            return true;
        }

        bool FindBoolParameter(const StateMachineInput& input, const StateMachineWorkspace& workspace, uint32_t id,
                               bool& value)
        {
            if (id == 0 || input.m_Values == nullptr)
                return false;
            const ValueConstant* entry = FindParameter(workspace.m_ValuesConstant, id);
            // A trigger shares the bool values but is no mirror switch: it is set for one frame only.
            if (entry == nullptr || entry->m_Type != kBoolType || entry->m_Index >= input.m_Values->m_BoolCount)
                return false;
            value = input.m_Values->m_BoolValues[entry->m_Index];
            return true;
        }

        bool Aborted(const StateMachineInput& input)
        {
            return IsStateMachineEvaluationAborted(input);
        }

        // The triggers a taken transition (or selector transition) read are used up.
        void ConsumeTriggers(const OffsetPtr<ConditionConstant>* conditions, uint32_t count,
                             const StateMachineWorkspace& workspace)
        {
            if (workspace.m_TriggerConsumed == nullptr)
                return;
            for (uint32_t c = 0; c < count; ++c)
            {
                // Mode 1 is the one mode in which EvaluateCondition lets a trigger pass, so other
                // modes have no trigger to use up.
                const ConditionConstant* condition = conditions[c].Get();
                if (condition == nullptr || condition->m_ConditionMode != 1)
                    continue;
                const ValueConstant* entry = FindParameter(workspace.m_ValuesConstant, condition->m_EventID);
                if (entry != nullptr && entry->m_Type == kTriggerType)
                    workspace.m_TriggerConsumed[entry->m_Index] = 1;
            }
        }

        // An empty list holds, which makes a transition without conditions unconditional. A null
        // condition fails the whole list.
        bool AllConditions(const OffsetPtr<ConditionConstant>* conditions, uint32_t count,
                           const ValueArrayConstant* constant, const ValueArray& values)
        {
            for (uint32_t c = 0; c < count; ++c)
            {
                const ConditionConstant* condition = conditions[c].Get();
                if (condition == nullptr || !EvaluateCondition(*condition, constant, values))
                    return false;
            }
            return true;
        }

        // The per-evaluation facts the steps share.
        struct Frame
        {
            const StateMachineConstant& constant;
            const StateMachineInput& input;
            StateMachineOutput& output;
            StateMachineMemory& memory;
            StateMachineWorkspace& workspace;
            // Taken before transitions are examined, because TakeTransition overwrites the index
            // it is looked up by.
            const TransitionConstant* runningAtStart = nullptr;
            // The current state's time before this evaluation, the start of the span in which exit
            // times are tested.
            float previousCurrentTime = 0.0f;
            bool transitionTaken = false;
            bool requestApplied = false;
            // How far the time ran past the exit time, in normalized state time. AdvanceTransition
            // gives it to the transition as a head start.
            float overshoot = 0.0f;
        };

        // Hands each motion set its own blend tree of the state. This is needed when a side gets a
        // new state, before EvaluateState sets leaves and times on it.
        void SetStateBlendTrees(Frame& f, StateMachineSide side, const StateConstant& state)
        {
            for (uint32_t i = 0; i < MotionSetCount(f.memory); ++i)
                if (StateMachineMotionSet* set = MotionSet(f.output, i))
                    set->SetSideBlendTree(side, animation::GetStateBlendTree(state, i), state, f.input.m_Clips);
        }

        // Algorithms: evaluating a state. `isNext` picks the memory fields of the next state.
        void EvaluateState(Frame& f, const StateConstant& state, StateMachineSide side, uint32_t& slot, bool isNext,
                           bool requestJustApplied)
        {
            // Evaluates the blend trees first, because their durations give the state length,
            // which turns the frame's seconds into normalized time. That time then goes to the
            // motion sets and is stored for the next frame.
            StateMachineMemory& m = f.memory;
            const StateMachineInput& input = f.input;
            const uint32_t sets = MotionSetCount(m);
            BlendTreeWorkSet* work = f.workspace.m_BlendTrees;

            float length = 0.0f;
            for (uint32_t i = 0; i < sets; ++i)
            {
                StateMachineMotionSet* set = MotionSet(f.output, i);
                // Cleared before the tree test, so a set without a tree in this state keeps no
                // weights from earlier.
                if (set != nullptr)
                    set->ClearSideWeights(side);
                const BlendTreeConstant* tree = animation::GetStateBlendTree(state, i);
                if (tree == nullptr || work == nullptr || i >= work->m_Count)
                    continue;
                BlendTreeInput& treeInput = *work->m_Inputs[i];
                BlendTreeOutput& treeOutput = *work->m_Outputs[i];
                treeInput.m_ValuesConstant = f.workspace.m_ValuesConstant;
                treeInput.m_Values = input.m_Values;
                EvaluateBlendTree(*tree, treeInput, treeOutput, *work->m_Workspaces[i], input.m_Clips);
                // The state's own value stands unless a bool parameter is bound and found.
                bool mirror = state.m_Mirror;
                FindBoolParameter(input, f.workspace, state.m_MirrorParamID, mirror);
                float cycleOffset = state.m_CycleOffset;
                if (FindFloatParameter(input, f.workspace, state.m_CycleOffsetParamID, cycleOffset))
                    cycleOffset = std::clamp(cycleOffset, 0.0f, 1.0f);
                if (set != nullptr)
                    set->SetSideLeaves(side, treeOutput, state, mirror, cycleOffset);
                // Higher motion sets cover the lower ones by their weights.
                float covered = 1.0f;
                // Sets without a tree in this state cover nothing. With durations 1 and 2 and
                // weights 1 and 0.25, the length is 1 * 1 * 0.75 + 2 * 0.25 = 1.25.
                for (uint32_t j = i + 1; j < sets; ++j)
                    if (animation::GetStateBlendTree(state, j) != nullptr)
                        covered *= 1.0f - MotionSetWeight(input, j);
                length += treeOutput.m_Duration * MotionSetWeight(input, i) * covered;
            }
            // A state without any timed motion gets length 1, since the length is a divisor below.
            if (length == 0.0f)
                length = 1.0f;
            if (isNext)
                m.m_NextBlendLength = length;

            float speedParameter = 1.0f;
            const float s = ComputeStateSpeed(state, input, f.workspace, &speedParameter);
            (isNext ? m.m_NextSpeedParameter : m.m_CurrentSpeedParameter) = speedParameter;
            // The stored length is in seconds at the current speed: blend length 1.25 at speed 2
            // lasts 0.625 s. A stopped state lasts forever, and code that divides or multiplies by
            // this length has to handle infinity.
            const float seconds = s == 0.0f ? kInfinity : length / std::fabs(s);
            (isNext ? m.m_NextStateLength : m.m_CurrentStateLength) = seconds;
            // Normalized time, where 1 is one full pass: speed 2 for 0.1 s over length 1.25 gives
            // 0.16. Negative speed runs it backwards.
            const float step = s * input.m_DeltaTime / length;

            float& stored = isNext ? m.m_NextStateTime : m.m_CurrentStateTime;
            float previous = stored;
            float t;
            GotoStateInfo* request = input.m_GotoStateInfo;
            // State ID 0 names no state to look up: it sets the time of the state being evaluated.
            // TakeTransition uses this to give the next state its start time.
            if (m.m_StateRequestPending && request != nullptr && request->m_StateID == 0)
            {
                // The offset is in seconds and is turned into normalized time, with the sign of
                // the speed so that it also points backwards in reverse play.
                const float offset = std::isinf(seconds) ? 0.0f : std::copysign(request->m_TimeOffset, s) / seconds;
                t = request->m_NormalizedTime + offset;
                // Placed one step behind the new time, so the motion sets see an ordinary frame
                // and not a jump from the old time.
                previous = t - step;
                m.m_StateRequestPending = false;
                // Cleared once used, or a later evaluation could add it again.
                request->m_TimeOffset = 0.0f;
            }
            else if (requestJustApplied && request != nullptr)
            {
                // The next state's time already holds the request's normalized time, so only the
                // offset in seconds is added.
                const float offset = std::isinf(seconds) ? 0.0f : request->m_TimeOffset / seconds;
                t = m.m_NextStateTime + offset;
                previous = t - step;
                request->m_TimeOffset = 0.0f;
            }
            else
                t = previous + step;

            float timeParameter = 0.0f;
            // A time parameter replaces the time that is shown, but the stored time still advances
            // by the step, and exit times are tested against that one.
            const bool timeDriven = FindFloatParameter(input, f.workspace, state.m_TimeParamID, timeParameter);
            for (uint32_t i = 0; i < sets; ++i)
            {
                StateMachineMotionSet* set = MotionSet(f.output, i);
                if (set == nullptr)
                    continue;
                StateSideTime time;
                time.length = seconds;
                time.speedParameter = speedParameter;
                time.timeParameterDriven = timeDriven;
                time.time = timeDriven ? timeParameter : t;
                time.newTime = t;
                time.previousTime = previous;
                const bool setterResult = set->SetSideTime(side, time);
                // Values are kept only if the state does not write defaults and the time setter
                // returned false.
                const bool keep = !state.m_WriteDefaultValues && !setterResult;
                set->SetSideKeepValues(side, keep);
                f.output.m_KeepValues = keep;
            }
            // A slot that is already filled wins, so the enter message set when a transition
            // starts is not replaced by an update.
            if (slot == kMessageNone)
                slot = input.m_EvaluationMode == 1 ? kStateEnterMessages : kStateUpdateMessages;
            stored = t;
            f.output.m_IKOnFeet = f.output.m_IKOnFeet || state.m_IKOnFeet;
        }

        // kAborted ends the whole evaluation at once, while kNone lets a transition that is
        // already running go on.
        enum class Examined
        {
            kNone,
            kTaken,
            kAborted
        };

        // Follows selectors to a state; the result is 0 when no selector transition holds.
        uint32_t ResolveTransitionDestination(Frame& f, uint32_t destination, bool& aborted)
        {
            // One pass per selector plus one more lets a chain visit each selector once and still
            // return its state. With two selectors, passes 0 and 1 follow them and pass 2 returns.
            // A cycle runs out of passes and gives 0.
            const StateMachineConstant& c = f.constant;
            // A selector may lead to another one; a cycle of them would never end.
            for (uint32_t hops = 0; hops <= c.m_SelectorStateConstantCount; ++hops)
            {
                if (destination == kNoneID)
                    return 0;
                // Values below the encoding base are plain state indices. Values from the base up
                // are selector indices with the base added.
                if (destination < kSelectorStateEncoding)
                    return destination;
                const uint32_t index = destination - kSelectorStateEncoding;
                const SelectorStateConstant* selector =
                    index < c.m_SelectorStateConstantCount ? c.m_SelectorStateConstantArray[index].Get() : nullptr;
                if (selector == nullptr)
                    return 0;
                f.memory.m_NotificationFlags += selector->m_IsEntry ? 2u : 4u;
                StateMachineSelectorSender* sender = f.input.m_SelectorSender;
                if (sender != nullptr && sender->HasBehaviours())
                    sender->SendSelectorMessage(selector->m_FullPathID, f.input.m_LayerIndex,
                                                selector->m_IsEntry ? kStateMachineEnterMessage
                                                                    : kStateMachineExitMessage);
                // Tested right after the message, because behaviours that receive it may cause the
                // abort.
                if (Aborted(f.input))
                {
                    aborted = true;
                    return 0;
                }
                const SelectorTransitionConstant* chosen = nullptr;
                // The first transition whose conditions hold wins, so the order in the array is
                // the priority. One without conditions acts as a default and hides those after it.
                for (uint32_t k = 0; k < selector->m_TransitionConstantCount && chosen == nullptr; ++k)
                {
                    const SelectorTransitionConstant* candidate = selector->m_TransitionConstantArray[k].Get();
                    if (candidate != nullptr && f.input.m_Values != nullptr &&
                        AllConditions(candidate->m_ConditionConstantArray.Get(), candidate->m_ConditionConstantCount,
                                      f.workspace.m_ValuesConstant, *f.input.m_Values))
                        chosen = candidate;
                }
                if (chosen == nullptr)
                    return 0;
                // Done before moving on, so the triggers of every selector transition along the
                // chain are used up.
                ConsumeTriggers(chosen->m_ConditionConstantArray.Get(), chosen->m_ConditionConstantCount, f.workspace);
                destination = chosen->m_Destination;
            }
            return 0;
        }

        struct TransitionList
        {
            const OffsetPtr<TransitionConstant>* transitions = nullptr;
            uint32_t count = 0;
            int32_t owner = -1; // -1 any state
            float time = 0.0f;
            float previous = 0.0f;
            bool forward = true;
            // Examine only the transitions before this index.
            uint32_t limit = 0xFFFFFFFFu;
        };

        // Transitions from any state have no time of their own, so their exit times are measured
        // on the current state, even during a transition.
        TransitionList AnyStateList(const Frame& f)
        {
            TransitionList list;
            list.transitions = f.constant.m_AnyStateTransitionConstantArray.Get();
            list.count = f.constant.m_AnyStateTransitionConstantCount;
            list.owner = -1;
            list.time = f.memory.m_CurrentStateTime;
            list.previous = f.previousCurrentTime;
            list.forward = f.memory.m_CurrentSpeedParameter >= 0.0f;
            return list;
        }

        // An index without a state gives an empty list, which ExamineList passes over.
        TransitionList StateList(const Frame& f, uint32_t stateIndex, bool next)
        {
            TransitionList list;
            const StateConstant* state = StateAt(f.constant, stateIndex);
            if (state != nullptr)
            {
                list.transitions = state->m_TransitionConstantArray.Get();
                list.count = state->m_TransitionConstantCount;
            }
            list.owner = int32_t(stateIndex);
            const StateMachineMemory& m = f.memory;
            if (next)
            {
                // The next state is evaluated after transitions are examined, so this is its time
                // from the preceding evaluation.
                list.time = m.m_NextStateTime;
                // An infinite or zero length gives no step. Previous and current time are then
                // equal, and no exit time can be crossed.
                const float step = std::isinf(m.m_NextStateLength) || m.m_NextStateLength == 0.0f
                                       ? 0.0f
                                       : f.input.m_DeltaTime * f.input.m_Speed / m.m_NextStateLength;
                list.previous = m.m_NextStateTime - step;
                list.forward = m.m_NextSpeedParameter >= 0.0f;
            }
            else
            {
                list.time = m.m_CurrentStateTime;
                list.previous = f.previousCurrentTime;
                list.forward = m.m_CurrentSpeedParameter >= 0.0f;
            }
            return list;
        }

        // Finds the transition from the two numbers kept in memory: the list (negative for any
        // state, otherwise the owning state) and the index in it. A transition started by a state
        // request has index -1 and gives null.
        const TransitionConstant* RunningTransition(const StateMachineConstant& constant,
                                                    const StateMachineMemory& memory)
        {
            if (memory.m_TransitionIndex < 0)
                return nullptr;
            const uint32_t index = uint32_t(memory.m_TransitionIndex);
            if (memory.m_TransitionList < 0)
                return index < constant.m_AnyStateTransitionConstantCount
                           ? constant.m_AnyStateTransitionConstantArray[index].Get()
                           : nullptr;
            const StateConstant* state = StateAt(constant, uint32_t(memory.m_TransitionList));
            if (state == nullptr || index >= state->m_TransitionConstantCount)
                return nullptr;
            return state->m_TransitionConstantArray[index].Get();
        }

        Examined TakeTransition(Frame& f, const TransitionConstant& transition, uint32_t index,
                                const TransitionList& list, float overshoot)
        {
            StateMachineMemory& m = f.memory;
            // The triggers are used up before the destination is resolved, so they stay used even
            // if the evaluation is then aborted.
            ConsumeTriggers(transition.m_ConditionConstantArray.Get(), transition.m_ConditionConstantCount,
                            f.workspace);
            m.m_InTransition = true;
            // Has to be set before the destination is resolved, because each selector on the way
            // adds to it: an exit and then an entry give 1 + 4 + 2 = 7.
            m.m_NotificationFlags = 1;
            bool aborted = false;
            // From here on the index is a real state: selectors have been followed, and a chain
            // that leads nowhere has become state 0.
            m.m_NextStateIndex = ResolveTransitionDestination(f, transition.m_DestinationState, aborted);
            if (aborted || Aborted(f.input))
                return Examined::kAborted;
            m.m_TransitionIndex = int32_t(index);
            m.m_TransitionList = list.owner;
            m.m_TransitionDuration = transition.m_TransitionDuration;
            m.m_TransitionOffset = transition.m_TransitionOffset;
            m.m_TransitionTime = 0.0f;
            // With an exit time the start is the exit time itself and not the frame's time, which
            // may already lie beyond it.
            m.m_TransitionStartTime = transition.m_HasExitTime ? transition.m_ExitTime : list.time;
            m.m_FixedDuration = transition.m_HasFixedDuration;
            // Together with state ID 0 below, this makes the next state's evaluation start at the
            // transition offset instead of stepping on from an old time.
            m.m_StateRequestPending = true;
            if (GotoStateInfo* request = f.input.m_GotoStateInfo)
            {
                request->m_StateID = 0;
                request->m_NormalizedTime = transition.m_TransitionOffset;
                // Turns normalized overshoot into seconds: 0.05 past the exit time of a 2 s state
                // starts the next state 0.1 s in. An infinite length is left out, as 0 times
                // infinity is not a number.
                request->m_TimeOffset = std::isinf(m.m_CurrentStateLength) ? 0.0f : overshoot * m.m_CurrentStateLength;
            }
            // Set before the next state is evaluated, since EvaluateState fills only an empty
            // slot.
            f.output.m_NextMessages = kStateEnterMessages;
            return Examined::kTaken;
        }

        // Takes the first transition that passes, so the array order is the priority. Without
        // values no condition can be tested and nothing is taken.
        Examined ExamineList(Frame& f, const TransitionList& list)
        {
            if (f.input.m_Values == nullptr)
                return Examined::kNone;
            const uint32_t count = std::min(list.count, list.limit);
            for (uint32_t k = 0; k < count; ++k)
            {
                const TransitionConstant* transition = list.transitions[k].Get();
                if (transition == nullptr)
                    continue;
                float overshoot = 0.0f;
                bool crossed = false;
                const bool passes = EvaluateTransition(*transition, f.workspace.m_ValuesConstant, *f.input.m_Values,
                                                       list.time, list.previous, list.forward, overshoot, crossed);
                f.overshoot = crossed ? overshoot : 0.0f;
                if (!passes)
                    continue;
                // Outside a transition, a state re-enters itself only if the transition allows it.
                // During a transition the check is dropped, so an interruption may lead back to
                // the current state.
                if (transition->m_DestinationState == f.memory.m_CurrentStateIndex &&
                    !transition->m_CanTransitionToSelf && !f.memory.m_InTransition)
                    continue;
                return TakeTransition(f, *transition, k, list, crossed ? overshoot : 0.0f);
            }
            return Examined::kNone;
        }

        // Algorithms: examining transitions, pass by pass.
        Examined ExamineTransitions(Frame& f)
        {
            const StateMachineMemory& m = f.memory;
            // Null when no transition is running. The running transition decides which lists may
            // interrupt it.
            const TransitionConstant* running = m.m_InTransition ? RunningTransition(f.constant, m) : nullptr;
            TransitionList passes[3];
            int32_t passCount = 0;
            int32_t sourceRank = -1, destinationRank = -1;
            if (running == nullptr)
            {
                // Any-state transitions come before the state's own, here and in each interruption
                // setting below.
                passes[0] = AnyStateList(f);
                passes[1] = StateList(f, m.m_CurrentStateIndex, false);
                passCount = 2;
            }
            else
            {
                const TransitionList source = StateList(f, m.m_CurrentStateIndex, false);
                const TransitionList destination = StateList(f, m.m_NextStateIndex, true);
                passes[0] = AnyStateList(f);
                switch (running->m_InterruptionSource)
                {
                case 1:
                    passes[1] = source, sourceRank = 1, passCount = 2;
                    break;
                case 2:
                    passes[1] = destination, destinationRank = 1, passCount = 2;
                    break;
                case 3:
                    passes[1] = source, passes[2] = destination, sourceRank = 1, destinationRank = 2;
                    passCount = 3;
                    break;
                case 4:
                    passes[1] = destination, passes[2] = source, destinationRank = 1, sourceRank = 2;
                    passCount = 3;
                    break;
                // Any other interruption source means the transition cannot be interrupted, not
                // even from any state.
                default:
                    passCount = 0;
                    break;
                }
                if (running->m_OrderedInterruption && passCount > 0)
                {
                    // The rank of the list the running transition came from.
                    int32_t rank = -1;
                    // A rank is the position of the list in passes. If the current and next state
                    // are the same one, the source rank is used.
                    if (m.m_TransitionList < 0)
                        rank = 0;
                    else if (uint32_t(m.m_TransitionList) == m.m_CurrentStateIndex)
                        rank = sourceRank;
                    else if (uint32_t(m.m_TransitionList) == m.m_NextStateIndex)
                        rank = destinationRank;
                    // Ordering ranks the lists the source names; a running transition from a
                    // list it does not name leaves the others unrestricted.
                    if (rank >= 0)
                    {
                        // Lists after the running transition's own are dropped, and its own list
                        // is cut before its index. With source 1 and transition 2 of the current
                        // state running, all any-state transitions are tested, then transitions 0
                        // and 1 of that state. The next state's list is not cut.
                        passCount = std::min(passCount, rank + 1);
                        if (rank != destinationRank)
                            passes[rank].limit = uint32_t(m.m_TransitionIndex);
                    }
                }
            }
            for (int32_t p = 0; p < passCount; ++p)
            {
                // The first list with a result ends the search, so a later list cannot replace a
                // transition already taken.
                const Examined result = ExamineList(f, passes[p]);
                if (result != Examined::kNone)
                    return result;
                if (Aborted(f.input))
                    return Examined::kAborted;
            }
            return Examined::kNone;
        }

        // Algorithms: advancing a transition and setting the two sides' weights.
        void AdvanceTransition(Frame& f)
        {
            // Works on the fraction done, where 1 is finished. The duration is in seconds if fixed
            // and otherwise in normalized time of the current state.
            StateMachineMemory& m = f.memory;
            bool fixed = m.m_FixedDuration;
            if (!fixed && f.runningAtStart != nullptr)
                fixed = f.runningAtStart->m_HasFixedDuration;
            const float v = f.input.m_DeltaTime * f.input.m_Speed;
            const float length = m.m_CurrentStateLength;
            float step;
            // Without a duration the transition completes in this frame, and dividing by zero is
            // avoided.
            if (m.m_TransitionDuration == 0.0f)
                step = 1.0f;
            else
            {
                // A transition taken in this frame gets only its overshoot. For a running one with
                // duration 0.25, a 0.1 s frame at speed 1 in a 2 s state adds (0.1 / 2) / 0.25 =
                // 0.2, or 0.1 / 0.25 = 0.4 if fixed.
                const float frameStep =
                    f.transitionTaken ? 0.0f : v / (fixed ? 1.0f : (length == 0.0f ? 1.0f : length));
                // The overshoot is normalized, so a fixed duration needs it multiplied by the
                // state length to become seconds.
                const float overshootScale = fixed ? (std::isinf(length) ? 1.0f : length) : 1.0f;
                step = (frameStep + f.overshoot * overshootScale) / m.m_TransitionDuration;
            }
            m.m_TransitionTime += step;
        }

        void SetTransitionWeights(Frame& f)
        {
            StateMachineMemory& m = f.memory;
            // Overshoot or a long frame can push the time past 1, and the weights must not follow
            // it there.
            const float u = std::clamp(m.m_TransitionTime, 0.0f, 1.0f);
            float* weights = AutoWeights(m);
            for (uint32_t i = 0; i < MotionSetCount(m); ++i)
            {
                StateMachineMotionSet* set = MotionSet(f.output, i);
                if (set == nullptr)
                    continue;
                const bool current = set->SideHasInput(kStateMachineCurrentSide) && !set->SourceSideEmpty();
                const bool next = set->SideHasInput(kStateMachineNextSide);
                // With motion on both sides the set fades between them and keeps its auto weight.
                if (current && next)
                    set->SetSideWeights(1.0f - u, u);
                else if (next)
                {
                    // With nothing to fade from, the next side is shown fully and the whole set
                    // fades in: at u = 0.25 the auto weight is 0.25 and the side weights are 0 and
                    // 1.
                    if (weights != nullptr)
                        weights[i] = u;
                    set->SetSideWeights(0.0f, 1.0f);
                }
                else if (current)
                {
                    // The mirror case: the current side stays at full weight while the whole set
                    // fades out.
                    if (weights != nullptr)
                        weights[i] = 1.0f - u;
                    set->SetSideWeights(1.0f, 0.0f);
                }
                else
                {
                    // Neither side has motion, so the auto weight of 0 takes the set out of the
                    // result.
                    if (weights != nullptr)
                        weights[i] = 0.0f;
                    set->SetSideWeights(1.0f - u, u);
                }
            }
        }

        // Makes the next state the current one. The exited state is saved first, because the
        // copies below overwrite its fields.
        void FinishTransition(Frame& f)
        {
            StateMachineMemory& m = f.memory;
            f.output.m_TransitionFinished = true;
            m.m_ExitedStateIndex = m.m_CurrentStateIndex;
            m.m_ExitedStateTime = m.m_CurrentStateTime;
            m.m_ExitedStateLength = m.m_CurrentStateLength;
            m.m_ExitedSpeedParameter = m.m_CurrentSpeedParameter;
            // Replaces the update message that the leaving state got earlier in this evaluation.
            f.output.m_CurrentMessages = kStateExitMessages;
            m.m_InTransition = false;
            m.m_RequestedTransition = false;
            m.m_TransitionTime = 0.0f;
            m.m_TransitionOffset = 0.0f;
            m.m_TransitionIndex = -1;
            m.m_TransitionList = -1;
            m.m_CurrentStateIndex = m.m_NextStateIndex;
            m.m_CurrentStateTime = m.m_NextStateTime;
            m.m_CurrentStateLength = m.m_NextStateLength;
            m.m_CurrentSpeedParameter = m.m_NextSpeedParameter;
            // The motion sets still show this last blended frame, so their sides are swapped at
            // the start of the next evaluation and not here. Until then memory already names the
            // new state as current while its motion is on the next side.
            m.m_SwapPending = true;
        }
    } // namespace

    bool IsStateMachineEvaluationAborted(const StateMachineInput& input)
    {
        // Without a check there is nothing that could abort.
        return input.m_AbortCheck != nullptr && !input.m_AbortCheck->ShouldContinue();
    }

    // Also hands back the speed parameter, 1 if none is bound. Its sign is what later decides
    // whether exit times are crossed forwards or backwards.
    float ComputeStateSpeed(const StateConstant& state, const StateMachineInput& input,
                            const StateMachineWorkspace& workspace, float* speedParameter)
    {
        float p = 1.0f;
        if (!FindFloatParameter(input, workspace, state.m_SpeedParamID, p))
            p = 1.0f;
        if (speedParameter != nullptr)
            *speedParameter = p;
        // The sign of the state's own speed is not used, so a negative result comes from the input
        // speed or the parameter.
        return input.m_Speed * p * std::fabs(state.m_Speed);
    }

    // False for a missing parameter, an index outside the values, or a mode that does not fit the
    // parameter's type. A broken condition therefore blocks its transition.
    bool EvaluateCondition(const ConditionConstant& condition, const ValueArrayConstant* constant,
                           const ValueArray& values)
    {
        const ValueConstant* entry = FindParameter(constant, condition.m_EventID);
        if (entry == nullptr)
            return false;
        const uint32_t mode = condition.m_ConditionMode;
        const float threshold = condition.m_EventThreshold;
        switch (entry->m_Type)
        {
        case kFloatType:
        {
            if (entry->m_Index >= values.m_FloatCount)
                return false;
            const float v = values.m_FloatValues[entry->m_Index];
            // Floats have only greater (3) and less (4). The equality modes 6 and 7 work for ints
            // only.
            return mode == 3 ? v > threshold : mode == 4 ? v < threshold : false;
        }
        case kInt32Type:
        {
            if (entry->m_Index >= values.m_IntCount)
                return false;
            const float v = float(values.m_IntValues[entry->m_Index]);
            switch (mode)
            {
            case 3:
                return v > threshold;
            case 4:
                return v < threshold;
            case 6:
                return v == threshold;
            case 7:
                return v != threshold;
            default:
                return false;
            }
        }
        case kBoolType:
        case kTriggerType:
        {
            if (entry->m_Index >= values.m_BoolCount)
                return false;
            const bool v = values.m_BoolValues[entry->m_Index];
            if (mode == 1)
                return v;
            // Only a bool can be tested for false. A trigger in this mode never passes.
            if (mode == 2 && entry->m_Type == kBoolType)
                return !v;
            return false;
        }
        default:
            return false;
        }
    }

    // Reports the crossing of the exit time apart from the result: crossed and overshoot are set
    // even if the conditions then fail.
    bool EvaluateTransition(const TransitionConstant& transition, const ValueArrayConstant* constant,
                            const ValueArray& values, float time, float previous, bool forward, float& overshoot,
                            bool& crossed)
    {
        overshoot = 0.0f;
        crossed = false;
        const OffsetPtr<ConditionConstant>* conditions = transition.m_ConditionConstantArray.Get();
        const uint32_t conditionCount = transition.m_ConditionConstantCount;
        // Without an exit time at least one condition is required, or the transition would fire in
        // each frame.
        if (!transition.m_HasExitTime)
            return conditionCount != 0 && AllConditions(conditions, conditionCount, constant, values);

        const float e = transition.m_ExitTime;
        // The span is open at the start and closed at the end. A frame that lands exactly on the
        // exit time crosses it, and the next frame, which starts there, does not cross it again.
        auto crossedWithin = [&](float n)
        {
            const float from = previous - n, to = time - n;
            return forward ? (from < e && e <= to) : (from > e && e >= to);
        };
        // An exit time up to 1 is tested in each loop. With exit time 0.9, moving from 1.85 to
        // 1.95 is 0.85 to 0.95 within loop 1: crossed, with overshoot 0.05.
        if (e <= 1.0f)
        {
            float n = std::trunc(previous);
            crossed = crossedWithin(n);
            // The frame may have entered another loop. With exit time 0.1, moving from 1.95 to
            // 2.15 misses in loop 1, but in loop 2 it is -0.05 to 0.15: crossed, again with
            // overshoot 0.05.
            if (!crossed && std::trunc(time) != n)
            {
                n = std::trunc(time);
                crossed = crossedWithin(n);
            }
            if (crossed)
                overshoot = (time - n) - e;
        }
        else
        {
            // Beyond 1 the exit time counts whole loops from the state's start: 2.5 is crossed
            // once, halfway through the third pass.
            crossed = forward ? (previous < e && e <= time) : (previous > e && e >= time);
            if (crossed)
                overshoot = time - e;
        }
        return crossed && AllConditions(conditions, conditionCount, constant, values);
    }

    // Puts the current state on the motion sets and evaluates it, without testing transitions or
    // requests. A state index out of range leaves everything as it was.
    void StartStateMachine(const StateMachineConstant& constant, const StateMachineInput& input,
                           StateMachineOutput& output, StateMachineMemory& memory, StateMachineWorkspace& workspace)
    {
        const StateConstant* state = StateAt(constant, memory.m_CurrentStateIndex);
        if (state == nullptr)
            return;
        Frame f{constant, input, output, memory, workspace};
        SetStateBlendTrees(f, kStateMachineCurrentSide, *state);
        EvaluateState(f, *state, kStateMachineCurrentSide, output.m_CurrentMessages, false, false);
        // Comes last, because it asks the motion sets whether the current side has received input.
        SetAutoWeightsFromCurrentSide(output, memory);
    }

    void EvaluateStateMachine(const StateMachineConstant& constant, const StateMachineInput& input,
                              StateMachineOutput& output, StateMachineMemory& memory, StateMachineWorkspace& workspace)
    {
        output.m_Interrupted = false;
        // A machine without states must not affect the pose, so its sets get zero weight.
        if (constant.m_StateConstantCount == 0)
        {
            SetAllAutoWeights(memory, 0.0f);
            return;
        }
        output.m_TransitionFinished = false;
        output.m_CurrentMessages = output.m_NextMessages = output.m_InterruptedMessages = kMessageNone;
        const uint32_t sets = MotionSetCount(memory);
        // Carries out the swap left by FinishTransition. It has to come before anything touches
        // the sides, because memory already calls the new state the current one. A frozen source
        // goes away with the old side.
        if (memory.m_SwapPending)
        {
            for (uint32_t i = 0; i < sets; ++i)
                if (StateMachineMotionSet* set = MotionSet(output, i))
                    set->SwapSides();
            memory.m_SwapPending = false;
            memory.m_SourceFrozen = false;
        }

        Frame f{constant, input, output, memory, workspace};
        f.runningAtStart = memory.m_InTransition ? RunningTransition(constant, memory) : nullptr;
        const StateConstant* current = StateAt(constant, memory.m_CurrentStateIndex);
        if (current == nullptr)
            return;
        StateMachineMotionSet* first = MotionSet(output, 0);
        // Builds the current side if it has no input yet or if memory was restored from a
        // recording. A restored machine with a frozen source is left alone, as that side no longer
        // follows the state.
        if ((first != nullptr && !first->SideHasInput(kStateMachineCurrentSide)) ||
            (memory.m_RestoredFromRecording && !memory.m_SourceFrozen))
            SetStateBlendTrees(f, kStateMachineCurrentSide, *current);

        // Starts with full weight on the current side. SetTransitionWeights replaces this if a
        // transition is still active further down.
        for (uint32_t i = 0; i < sets; ++i)
            if (StateMachineMotionSet* set = MotionSet(output, i))
                set->SetSideWeights(1.0f, 0.0f);
        // Has to be read before EvaluateState stores the new time, or no exit time would ever be
        // crossed.
        f.previousCurrentTime = memory.m_CurrentStateTime;

        if (memory.m_SourceFrozen)
        {
            // A frozen source is not evaluated and its time stands still. Its length is still
            // refreshed, because AdvanceTransition divides by it when the duration is not fixed.
            const float s = ComputeStateSpeed(*current, input, workspace);
            memory.m_CurrentStateLength = s == 0.0f ? kInfinity : memory.m_NextBlendLength / std::fabs(s);
            output.m_CurrentMessages = kStateUpdateMessages;
        }
        else
            EvaluateState(f, *current, kStateMachineCurrentSide, output.m_CurrentMessages, false, false);

        // A request or an interruption below may replace the next state, so the one blended until
        // now is kept here first.
        if (memory.m_InTransition)
        {
            memory.m_PreviousNextStateIndex = memory.m_NextStateIndex;
            memory.m_PreviousNextStateTime = memory.m_NextStateTime;
            memory.m_PreviousNextStateLength = memory.m_NextStateLength;
            memory.m_PreviousNextSpeedParameter = memory.m_NextSpeedParameter;
        }
        SetAutoWeightsFromCurrentSide(output, memory);

        // A state request (Play, CrossFade) starts a transition of its own.
        if (memory.m_StateRequestPending && input.m_GotoStateInfo != nullptr)
        {
            const GotoStateInfo& request = *input.m_GotoStateInfo;
            // An unknown ID changes nothing, and the request stays pending.
            const int32_t found = FindStateByID(constant, request.m_StateID);
            if (found >= 0)
            {
                const bool wasRunning = memory.m_InTransition;
                memory.m_StateRequestPending = false;
                memory.m_InTransition = true;
                memory.m_RequestedTransition = true;
                memory.m_NextStateIndex = uint32_t(found);
                // No list owns this transition, so RunningTransition gives null for it.
                memory.m_TransitionIndex = -1;
                memory.m_TransitionList = -1;
                memory.m_TransitionDuration = request.m_TransitionDuration;
                memory.m_TransitionOffset = request.m_NormalizedTime;
                memory.m_TransitionStartTime = memory.m_CurrentStateTime;
                memory.m_TransitionTime = request.m_TransitionTime;
                memory.m_FixedDuration = request.m_FixedDuration;
                // EvaluateState adds the request's offset in seconds to this value once the state
                // length is known.
                memory.m_NextStateTime = request.m_NormalizedTime;
                output.m_Interrupted = wasRunning;
                output.m_NextMessages = kStateEnterMessages;
                f.requestApplied = true;
            }
        }

        if (input.m_AbortCheck == nullptr)
            return;

        // Out of transition with no transition to test (none from any state, none from this
        // one) the frame is done: examining empty lists could only find an abort, which ends
        // the evaluation here as well.
        if (!memory.m_InTransition && constant.m_AnyStateTransitionConstantCount == 0 &&
            current->m_TransitionConstantCount == 0)
            return;
        // Has to be read before the transitions are examined: TakeTransition sets the
        // in-transition flag, and an interruption would then look the same as a fresh start.
        const bool runningBefore = memory.m_InTransition && !f.requestApplied;
        // Transitions are not examined while a requested one runs, so it can be replaced only by
        // another request.
        if (!f.requestApplied && !memory.m_RequestedTransition)
        {
            const Examined result = ExamineTransitions(f);
            if (result == Examined::kAborted)
                return;
            f.transitionTaken = result == Examined::kTaken;
        }

        if (f.transitionTaken && runningBefore)
        {
            output.m_InterruptedMessages = kStateExitMessages;
            output.m_Interrupted = true;
            // The source is frozen at the first interruption only. It then stays frozen through
            // further ones, until the sides are swapped.
            if (!memory.m_SourceFrozen)
            {
                for (uint32_t i = 0; i < sets; ++i)
                    if (StateMachineMotionSet* set = MotionSet(output, i))
                        set->FreezeSource(output.m_IKOnFeet, !set->SideHasInput(kStateMachineCurrentSide));
                memory.m_SourceFrozen = true;
            }
            // Unlike the freeze, this is asked for at each interruption, because the new
            // transition has to start from the blend shown at that moment.
            for (uint32_t i = 0; i < sets; ++i)
                if (StateMachineMotionSet* set = MotionSet(output, i))
                    set->RequestPoseCapture();
        }

        if (!memory.m_InTransition)
            return;
        const StateConstant* next = StateAt(constant, memory.m_NextStateIndex);
        if (next == nullptr)
            return;
        const bool started = f.transitionTaken || f.requestApplied;
        // The next side keeps its blend trees while a transition runs, so they are set only for a
        // new destination or after a restore.
        if (started || memory.m_RestoredFromRecording)
            SetStateBlendTrees(f, kStateMachineNextSide, *next);
        // A request's first frame shows its own transition time, as a taken transition's does.
        const bool saveTaken = f.transitionTaken;
        f.transitionTaken = started;
        AdvanceTransition(f);
        f.transitionTaken = saveTaken;
        // Runs after AdvanceTransition, so the transition's step uses the current state's length,
        // and before the weights, which ask whether the next side has input.
        EvaluateState(f, *next, kStateMachineNextSide, output.m_NextMessages, true,
                      memory.m_RequestedTransition && f.requestApplied);
        output.m_IKOnFeet = output.m_IKOnFeet || next->m_IKOnFeet;
        SetTransitionWeights(f);
        // A transition without a duration gets here in the frame it starts, so a single evaluation
        // can both enter the next state and exit the old one.
        if (memory.m_TransitionTime >= 1.0f)
            FinishTransition(f);
    }
} // namespace ravelon
