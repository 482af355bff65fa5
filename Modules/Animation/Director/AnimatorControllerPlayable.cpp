/*
 * Plays an animator controller inside a playable graph. SetController and Rebuild create the
 * controller's input, memory and workspace blocks and a sub-graph: one layer mixer, with a
 * state-machine mixer below it for each layer that has a state machine. Each frame PrepareFrame
 * evaluates the state machines, which drive those mixers, and passes on the layer weights; the
 * evaluation passes then forward to the layer mixer. Three shortcuts save work while little
 * changes: a steady-state record, a remembered sole leaf and held visits of the sub-graph. They
 * keep raw pointers, so whatever frees a block or a playable must drop them first.
 */
#include "Modules/Animation/Director/AnimatorControllerPlayable.h"

#include "Modules/Animation/Animator.h"

#include "Modules/Animation/AnimationClip.h"
#include "Modules/Animation/Director/AnimationLayerMixerPlayable.h"
#include "Modules/Animation/Motion.h"
#include "Modules/Animation/StateMachineBehaviourPlayer.h"
#include "Modules/Animation/ravelon/ClipMuscleConstant.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Director/Core/PlayableGraph.h"
#include "Runtime/GameCode/CloneObject.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Word.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <type_traits>
#include <utility>

using namespace ravelon;

namespace
{
    // The sub-graph's playables are the controller's own (their animation kind).
    constexpr int32_t kControllerSubgraphKind = 7;

    // Only what is unbound or dirty is bound again: a pose keeps what it captured while a leaf
    // of its layer takes another clip.
    void BindSubtree(AnimationPlayable& playable, const AnimationEvaluationContext& context)
    {
        // A playable that is clean and allocated keeps its memory, but its inputs are still
        // visited below, because a dirty leaf can sit under a clean parent. The old memory is
        // released before the new is allocated, so a dirty playable never holds two sets.
        if (playable.AreBindingsDirty() || !playable.IsMemoryAllocated())
        {
            playable.ReleaseEvaluationMemory();
            playable.AllocateEvaluationMemory(context);
        }
        // Inputs are bound after their parent has its memory. The parent's rebinding mark goes
        // only when the whole branch below it has been bound, and it goes even when the parent
        // itself needed no new memory.
        for (int32_t i = 0; i < playable.GetInputCount(); ++i)
            if (AnimationPlayable* input = playable.GetAnimationInput(i))
                BindSubtree(*input, context);
        playable.ClearNeedsRebinding();
    }

    // The line number logged is that of this helper, whoever calls it, since __LINE__ expands
    // here. The text and the instance ID are what tell one warning from another; callers pass 0
    // when there is no controller.
    void Warn(const core::string& message, int32_t instanceID)
    {
        DebugStringToFile(message.c_str(), KOLVI_LOG_FILE, __LINE__, kLogMessageFlagScriptingWarning, instanceID);
    }

    // A loaded managed behaviour whose class does not say it is shared between animators: each
    // animator plays a copy of its own.
    bool IsOwnCopyBehaviour(const MonoBehaviour* behaviour)
    {
        // A behaviour that is null, has no managed instance or has no script cache counts as not
        // needing a copy. CloneBehaviours then lists the original's own ID, and
        // DestroyBehaviourClones leaves that object alone.
        const MonoScriptCache* cache = behaviour != nullptr ? behaviour->GetScriptCache() : nullptr;
        return behaviour != nullptr && behaviour->GetInstance() != nullptr && cache != nullptr &&
               !cache->IsSharedBetweenAnimators();
    }

    // A copy's Awake runs script while the animator is still setting up its controller, with
    // the animator, its game object and the controller all on the stack: none of them may be
    // destroyed until the cloning is over (the script is told so). Objects that already carried
    // the flag keep it afterwards.
    class DestructionHold
    {
      public:
        DestructionHold(std::initializer_list<Object*> objects)
        {
            // An object that has the flag already is not recorded, so the destructor clears only
            // flags set here. With two nested holds on one animator the inner records nothing and
            // the outer one clears the flag at its end; an object listed twice is likewise
            // recorded once.
            for (Object* object : objects)
                if (object != nullptr && !object->TestHideFlag(kDontAllowDestruction))
                {
                    object->SetHideFlags(object->GetHideFlags() | kDontAllowDestruction);
                    m_Held.push_back(object->GetInstanceID());
                }
        }
        ~DestructionHold()
        {
            // The objects were stored as instance IDs and are looked up again, so one that went
            // away in the meantime gives null and is skipped instead of being reached through a
            // stale pointer.
            for (int32_t id : m_Held)
                if (Object* object = Object::IDToPointer(id))
                    object->SetHideFlags(object->GetHideFlags() & ~uint32_t(kDontAllowDestruction));
        }
        // A copy would clear the flags when it ended, while the first hold was still meant to be
        // in force.
        DestructionHold(const DestructionHold&) = delete;
        DestructionHold& operator=(const DestructionHold&) = delete;

      private:
        std::vector<int32_t> m_Held;
    };
} // namespace

AnimatorControllerPlayable::AnimatorControllerPlayable(int32_t kind) : AnimationPlayable(kind)
{
    SetAnimationKind(3);
    // Marks this playable as one that may hold back the visits of its inputs. StartDeferring
    // refuses a sub-graph containing another playable with this flag, so held walks do not nest.
    SetFlag(kDefersInputsFlag, true);
    m_BehaviourPlayer.sender = this;
}

AnimatorControllerPlayable::~AnimatorControllerPlayable()
{
    ReleaseControllerData();
    // These two are not part of ReleaseControllerData because they follow the evaluation layout,
    // not the controller's blocks: AllocateEvaluationMemory creates and replaces them, and they
    // outlast a change of controller until the next binding.
    DestroyValueArrayMask(m_ParameterPassMask, m_EvaluationAllocator);
    animation::DestroyEvaluationOutput(m_ParameterOutput, m_EvaluationAllocator);
}

// What is returned is the controller asset, not a clip; it is null while no controller is set.
Object* AnimatorControllerPlayable::GetAnimationClip() const
{
    return m_Controller;
}

void AnimatorControllerPlayable::SetController(RuntimeAnimatorController* controller)
{
    // Setting the same controller again changes nothing: the current states, their times and the
    // parameters all stay as they are.
    if (controller == m_Controller)
        return;
    // The copies must go before Rebuild, since CloneBehaviours does nothing while
    // m_BehaviourInstances has entries; copies left here would be taken for the new controller's.
    DestroyBehaviourClones();
    m_Controller = controller;
    Rebuild();
    // The sub-graph that Rebuild made has no evaluation memory yet. The rebinding leads to
    // AllocateEvaluationMemory, which binds the new mixers and works out again which parameters
    // are driven by curves.
    RequestRebinding();
    SetJobSafe(controller != nullptr && controller->CanRunMultiThreaded());
}

void AnimatorControllerPlayable::ReleaseControllerData()
{
    // Frees the three blocks but not the sub-graph, which RemoveSubgraph takes down. Where both
    // are needed RemoveSubgraph runs first, because catching up the held visits needs the
    // playables and their data still in place.
    animation::DestroyControllerInput(m_Input, m_EvaluationAllocator);
    animation::DestroyControllerMemory(m_Memory, m_EvaluationAllocator);
    animation::DestroyControllerWorkspace(m_Workspace, m_EvaluationAllocator);
    m_Input = nullptr;
    m_Memory = nullptr;
    m_Workspace = nullptr;
    // From here on everything that pointed into the freed blocks or the controller's constant is
    // dropped: the prefetch addresses, the first layer's output and the steady-state record.
    // Anything new that caches such an address has to be reset here as well.
    m_FramePrefetchCount = 0;
    m_FirstLayerStateMachineMixer = nullptr;
    m_FirstLayerStateMachineOutput = nullptr;
    m_Constant = nullptr;
    m_SteadyState = SteadyStateRecord();
    m_SoleLeafKnown = false;
    NoteGraphChange();
}

void AnimatorControllerPlayable::RemoveSubgraph()
{
    // Held visits are made while their playables still stand.
    if (GetGraph() != nullptr)
        GetGraph()->CatchUpDeferredVisits();
    // A layer mixer already marked destroyed is not destroyed a second time; only the pointers to
    // it and to the mixers below it are dropped.
    if (m_LayerMixer != nullptr && GetGraph() != nullptr && !m_LayerMixer->IsDestroyed())
        GetGraph()->DestroySubgraph(m_LayerMixer->GetHandle());
    m_LayerMixer = nullptr;
    m_StateMachineMixers.clear();
    m_FirstLayerStateMachineMixer = nullptr;
    // The state-machine outputs in the workspace still hold addresses of these arrays. Both
    // callers go on to ReleaseControllerData, which frees the workspace, before any state machine
    // could be evaluated again.
    m_MotionSets.clear();
    m_FramePrefetchCount = 0;
    m_SteadyState = SteadyStateRecord();
    m_SoleLeafKnown = false;
    NoteGraphChange();
}

void AnimatorControllerPlayable::OnDestroy()
{
    // The sub-graph goes first, while the clip table and the workspace its playables were built on
    // still exist. The base class has its turn last, when nothing of the controller is left.
    RemoveSubgraph();
    DestroyBehaviourClones();
    ReleaseControllerData();
    AnimationPlayable::OnDestroy();
}

void AnimatorControllerPlayable::BuildClipTable()
{
    // The table is refilled in place and not replaced, because Rebuild gave its address to the
    // sides of every state-machine mixer.
    m_Clips.clips.clear();
    m_Clips.constants.clear();
    if (m_Controller == nullptr)
        return;
    for (int32_t id : m_Controller->GetAnimationClips())
    {
        // A clip that cannot be found still takes its place, as null in both lists, because
        // blend-tree leaves address clips by position. With the clips A, missing, C the lists hold
        // A, null, C, and a leaf with clip ID 2 still gets C.
        AnimationClip* clip = PPtr<AnimationClip>(id).Dereference();
        // The muscle clip has to be built before the line below asks for it: GetBuiltMuscleClip is
        // what fills the constant at the same position.
        if (clip != nullptr)
            clip->EnsureMuscleClip();
        m_Clips.clips.push_back(clip);
        m_Clips.constants.push_back(clip != nullptr ? clip->GetBuiltMuscleClip() : nullptr);
    }
}

void AnimatorControllerPlayable::OnOverrideClipsChanged()
{
    // Exchanges the clips beneath running state machines without a Rebuild, so the current states,
    // their times and the parameters are kept. It needs the blocks of an earlier successful
    // Rebuild and does nothing without them.
    if (m_Memory == nullptr || m_Constant == nullptr)
        return;
    BuildClipTable();
    // The index j is used on the constant's machines and on the mixers alike, so the smaller of
    // the two counts is the limit.
    const uint32_t machines =
        std::min<uint32_t>(m_Constant->m_StateMachineCount, uint32_t(m_StateMachineMixers.size()));
    for (uint32_t j = 0; j < machines; ++j)
    {
        const StateMachineConstant& machine = *m_Constant->m_StateMachineArray[j];
        const StateMachineMemory& memory = *m_Memory->m_StateMachineMemory[j];
        for (uint32_t k = 0; k < m_StateMachineMixers[j].size(); ++k)
        {
            AnimationStateMachineMixerPlayable* mixer = m_StateMachineMixers[j][k];
            // A slot stays null when no layer of the controller claimed that synchronized index in
            // Rebuild.
            if (mixer == nullptr)
                continue;
            // A side whose input is the frozen pose has no clips (the current side before the
            // end of an interrupted transition).
            const std::pair<StateMachineSide, uint32_t> sides[] = {
                {kStateMachineNextSide, memory.m_NextStateIndex},
                {kStateMachineCurrentSide, memory.m_CurrentStateIndex}};
            for (const auto& [side, index] : sides)
            {
                AnimationBlendTreePlayable* player = mixer->GetSideBlendTree(side);
                // The range check also covers a side that has no state, whose index lies beyond
                // the machine's states.
                if (player == nullptr || index >= machine.m_StateConstantCount)
                    continue;
                const StateConstant& state = *machine.m_StateConstantArray[index];
                player->AssignLeafClips(animation::GetStateBlendTree(state, k), state, m_Clips);
            }
        }
    }
}

void AnimatorControllerPlayable::Rebuild()
{
    // Everything of the previous controller is removed before the new one is looked at. Each early
    // return below therefore leaves the playable empty, not half of one controller and half of
    // another.
    RemoveSubgraph();
    ReleaseControllerData();
    const ControllerConstant* constant =
        m_Controller != nullptr ? static_cast<const ControllerConstant*>(m_Controller->GetControllerConstant(true))
                                : nullptr;
    if (constant == nullptr)
    {
        // Taking the controller away is no fault.
        if (m_Controller != nullptr)
            Warn(Format("The Animator Controller (%s) you have used is not valid. Animations will not play",
                        m_Controller->GetName()),
                 m_Controller->GetInstanceID());
        return;
    }
    m_Input = animation::CreateControllerInput(*constant, m_EvaluationAllocator);
    m_Memory = animation::CreateControllerMemory(*constant, m_EvaluationAllocator);
    m_Workspace = animation::CreateControllerWorkspace(*constant, m_EvaluationAllocator);
    // All or nothing: if one block could not be created, or the playable is in no graph, the
    // blocks that were made are freed again and m_Constant stays null.
    if (m_Input == nullptr || m_Memory == nullptr || m_Workspace == nullptr || GetGraph() == nullptr)
    {
        ReleaseControllerData();
        return;
    }
    // Set only once all three blocks exist, because the other methods take a constant to mean that
    // the blocks are there too.
    m_Constant = constant;
    BuildClipTable();

    PlayableGraph& graph = *GetGraph();
    m_LayerMixer = CreatePlayable<AnimationLayerMixerPlayable>(graph, kAnimationOutputKind, 0);
    m_LayerMixer->SetAnimationKind(kControllerSubgraphKind);
    // Port 0 is used again when an earlier controller left this playable with an input.
    // PrepareFrame looks for the sub-graph at input 0 and does nothing if that is empty.
    Connect(m_LayerMixer, 0, this, GetInputCount() > 0 ? 0 : -1);
    m_LayerMixer->SetInputCount(int32_t(constant->m_LayerCount));

    // Two tables of the same shape, indexed by state machine and then by synchronized layer. The
    // first serves this class; rows of the second are handed to the state machine as its motion
    // sets. If layers 0 and 1 both use machine 0 with synchronized indices 0 and 1, row 0 holds
    // the mixers of layers 0 and 1.
    m_StateMachineMixers.assign(constant->m_StateMachineCount, {});
    m_MotionSets.assign(constant->m_StateMachineCount, {});
    for (uint32_t j = 0; j < constant->m_StateMachineCount; ++j)
    {
        const uint32_t count = constant->m_StateMachineArray[j]->m_SynchronizedLayerCount;
        m_StateMachineMixers[j].assign(count, nullptr);
        m_MotionSets[j].assign(count, nullptr);
    }
    for (uint32_t i = 0; i < constant->m_LayerCount; ++i)
    {
        const LayerConstant& layer = *constant->m_LayerArray[i];
        const uint32_t j = layer.m_StateMachineIndex;
        // A layer without a state machine gets no mixer. Its input on the layer mixer stays
        // unconnected, and GetLayerStateMachineMixer returns null for it, which callers have to
        // expect.
        if (j >= constant->m_StateMachineCount)
            continue;
        // Must be below the machine's m_SynchronizedLayerCount, by which the rows of both tables
        // were sized.
        const uint32_t k = layer.m_StateMachineSynchronizedLayerIndex;
        m_Memory->m_StateMachineMemory[j]->m_SourceFrozen = false;
        AnimationStateMachineMixerPlayable* mixer =
            CreatePlayable<AnimationStateMachineMixerPlayable>(graph, kAnimationOutputKind, 0);
        mixer->SetAnimationKind(kControllerSubgraphKind);
        Connect(mixer, 0, m_LayerMixer, int32_t(i));
        m_LayerMixer->SetInputWeight(int32_t(i), i == 0 ? 1.0f : m_Memory->m_LayerWeights[i]);
        mixer->CreateSides(graph, int32_t(m_Workspace->m_StateMachineWorkspace[j]->m_LeafCapacity), &m_Clips);
        m_StateMachineMixers[j][k] = mixer;
        m_MotionSets[j][k] = mixer;
    }
    // The machines start only after the loop above has connected every mixer, since a machine
    // drives the whole row of its motion sets, including those of layers that come later. The
    // start uses a step of zero.
    for (uint32_t j = 0; j < constant->m_StateMachineCount; ++j)
    {
        StateMachineInput input = MakeInput(j, 0.0f);
        StateMachineOutput& output = *m_Workspace->m_StateMachineOutput[j];
        output.m_MotionSetPlayables = m_MotionSets[j].data();
        StartStateMachine(*constant->m_StateMachineArray[j], input, output, *m_Memory->m_StateMachineMemory[j],
                          *m_Workspace->m_StateMachineWorkspace[j]);
    }
    // The two lookups fill their own shortcuts: both members were cleared at the top of Rebuild,
    // so these calls take the full path once and later calls for layer 0 return the stored
    // pointer.
    m_FirstLayerStateMachineMixer = GetLayerStateMachineMixer(0);
    m_FirstLayerStateMachineOutput = GetStateMachineOutput(0);
    ApplyLayerWeights();
    // Cloning can run script, and that script can cost this playable its controller, so it comes
    // after the rest of the setup. The prefetch addresses are gathered only afterwards, when it is
    // settled whether the blocks remain.
    CloneBehaviours();
    GatherFramePrefetch();
}

void AnimatorControllerPlayable::GatherFramePrefetch()
{
    // Collects the addresses that PrepareFrame is about to touch. They are raw pointers, so the
    // count has to go back to zero whenever a block or a mixer is freed, as ReleaseControllerData
    // and RemoveSubgraph do.
    m_FramePrefetchCount = 0;
    // Null addresses are passed over, and once all kFramePrefetchSlots are taken further ones are
    // dropped. The order of the calls below is therefore their priority.
    const auto remember = [this](const void* p)
    {
        if (p != nullptr && m_FramePrefetchCount < kFramePrefetchSlots)
            m_FramePrefetch[m_FramePrefetchCount++] = p;
    };
    if (!IsValid())
        return;
    remember(m_Input);
    remember(m_Input->m_GotoStateInfos);
    remember(m_Memory);
    remember(m_Memory->m_LayerWeights.Get());
    remember(m_Memory->m_StateMachineMemory.Get());
    if (const ValueArray* values = m_Memory->m_Values.Get())
    {
        remember(values);
        remember(values->m_FloatValues.Get());
        remember(values->m_BoolValues.Get());
    }
    remember(m_Workspace);
    remember(m_Workspace->m_StateMachineWorkspace);
    remember(m_Workspace->m_StateMachineOutput);
    remember(m_Workspace->m_SynchronizedLayerWeights);
    remember(m_Workspace->m_TriggerConsumed);
    // Only the first state machine is followed down to its blend tree; the blocks of further
    // machines are left to be loaded when they are used.
    if (m_Constant->m_StateMachineCount > 0)
    {
        const StateMachineMemory* memory = m_Memory->m_StateMachineMemory[0].Get();
        remember(memory);
        if (memory != nullptr)
            remember(memory->m_MotionSetAutoWeightArray.Get());
        remember(m_Workspace->m_StateMachineOutput[0]);
        if (const StateMachineWorkspace* workspace = m_Workspace->m_StateMachineWorkspace[0])
        {
            remember(workspace);
            if (const BlendTreeWorkSet* trees = workspace->m_BlendTrees; trees != nullptr && trees->m_Count > 0)
            {
                remember(trees);
                remember(trees->m_Outputs[0]);
                remember(trees->m_Workspaces[0]);
                if (trees->m_Outputs[0] != nullptr)
                    remember(trees->m_Outputs[0]->m_Leaves);
                if (trees->m_Workspaces[0] != nullptr)
                    remember(trees->m_Workspaces[0]->m_NodeWeights);
            }
        }
        if (!m_StateMachineMixers.empty() && !m_StateMachineMixers[0].empty())
            remember(m_StateMachineMixers[0][0]);
    }
    remember(m_LayerMixer);
}

StateMachineInput AnimatorControllerPlayable::MakeInput(uint32_t machine, float deltaTime)
{
    StateMachineInput input;
    input.m_DeltaTime = deltaTime;
    input.m_Clips = m_Clips.AsBlendTreeClips();
    input.m_Speed = m_Input->m_Speed;
    input.m_Values = m_Memory->m_Values.Get();
    // The weights are one array in the workspace shared by all state machines. An input is good
    // only until the next call of MakeInput, which is why the callers build one, evaluate with it
    // and only then go on to the next machine.
    float* weights = m_Workspace->m_SynchronizedLayerWeights;
    input.m_MotionSetWeights = weights;
    input.m_AbortCheck = this;
    input.m_SelectorSender = m_SelectorSender;
    input.m_EvaluationMode = int32_t(m_Memory->m_UpdateState);
    for (uint32_t i = 0; i < m_Constant->m_LayerCount; ++i)
    {
        const LayerConstant& layer = *m_Constant->m_LayerArray[i];
        if (layer.m_StateMachineIndex != machine)
            continue;
        const uint32_t k = layer.m_StateMachineSynchronizedLayerIndex;
        // The machine's own layer counts in full. A synchronized layer counts with its weight if
        // it affects the timing, and otherwise not at all. For synchronized indices 0, 1 and 2,
        // where index 1 affects timing at layer weight 0.4 and index 2 does not, the weights are
        // 1, 0.4 and 0.
        if (weights != nullptr)
            weights[k] = k == 0 ? 1.0f : layer.m_SyncedLayerAffectsTiming ? m_Memory->m_LayerWeights[i] : 0.0f;
        // Requests and the layer index come from the layer that owns the machine. GotoState
        // refuses synchronized layers, so no request can be waiting in another layer's slot.
        if (k == 0)
        {
            input.m_GotoStateInfo = &m_Input->m_GotoStateInfos[i];
            input.m_LayerIndex = int32_t(i);
        }
    }
    return input;
}

void AnimatorControllerPlayable::PrepareFrame(const DirectorVisitorInfo& info)
{
    // Only a hint to the processor, asking for the memory with a write in view; it changes no
    // result. It comes first so that the loads can overlap with the checks that follow.
    for (int32_t p = 0; p < m_FramePrefetchCount; ++p)
        __builtin_prefetch(m_FramePrefetch[p], 1);
    // Stands for no frame, so every early return below leaves this frame not quiet and DeferInputs
    // lets the ordinary walk go ahead.
    m_QuietFrameID = ~uint64_t(0);
    const float dt = info.frame != nullptr ? float(info.frame->deltaTime) : float(info.delta);
    // After RestoreMemory the state machines are not stepped while the recording flag stands;
    // otherwise the restored state would move on at the next frame.
    if (!IsValid() || GetInputCount() < 1 || GetInput(0).child == nullptr || m_Memory->m_StateFromRecording)
        return;
    // A step of zero does not count as the first update: the controller stays in its not-updated
    // state until time really passes.
    if (m_Memory->m_UpdateState == kControllerNotUpdated && dt != 0.0f)
        m_Memory->m_UpdateState = kControllerUpdated;
    m_PrepareBindingsRequest = 0;
    ValueArray& values = *m_Memory->m_Values.Get();
    // The marks are gathered over all state machines and acted on after the loop. A trigger
    // consumed by machine 0 is thus still set when machine 1 is evaluated, and both can respond to
    // it in the same frame.
    if (m_Workspace->m_TriggerConsumed != nullptr)
        std::fill(m_Workspace->m_TriggerConsumed, m_Workspace->m_TriggerConsumed + values.m_BoolCount, uint8_t(0));
    for (uint32_t j = 0; j < m_Constant->m_StateMachineCount; ++j)
    {
        StateMachineOutput& output = *m_Workspace->m_StateMachineOutput[j];
        StateMachineMemory& memory = *m_Memory->m_StateMachineMemory[j];
        output.m_MotionSetPlayables = m_MotionSets[j].data();
        // The shortcut replaces the evaluation of a single state machine only. When it declines,
        // it has changed nothing of the machine's memory, so the full evaluation starts from the
        // same state.
        if (m_Constant->m_StateMachineCount == 1 && PrepareSteadyState(dt))
            ++m_SteadyStateFrames;
        else
        {
            StateMachineInput input = MakeInput(j, dt);
            const bool inTransition = memory.m_InTransition;
            EvaluateStateMachine(*m_Constant->m_StateMachineArray[j], input, output, memory,
                                 *m_Workspace->m_StateMachineWorkspace[j]);
            // Of the state machine's own state GetSoleClipLeaf reads the transition alone: its
            // start or end need change no weight or connection.
            if (memory.m_InTransition != inTransition)
                NoteGraphChange();
        }
        // One machine with a frozen source or a state that keeps its values is enough to ask for a
        // pose to be captured; later machines cannot take the request back.
        if (memory.m_SourceFrozen || output.m_KeepValues)
            m_PrepareBindingsRequest = 1;
        memory.m_RestoredFromRecording = false;
        // An evaluation can leave this playable without its controller. The references taken above
        // would then point into freed blocks, so nothing after this line may be reached.
        if (!IsValid())
            return;
    }
    // Only triggers that some transition used up are reset; the others stay set for a later frame.
    if (m_Workspace->m_TriggerConsumed != nullptr)
        for (uint32_t b = 0; b < values.m_BoolCount; ++b)
            if (m_Workspace->m_TriggerConsumed[b] != 0)
                values.m_BoolValues[b] = false;
    ApplyLayerWeights();
    // The animator binds and prepares the bindings of the playable at the top of the chain: it
    // must know that this one is still unbound (it was given its controller before it was
    // connected there) or that a pose of this one is to be captured.
    const bool unbound = AreBindingsDirty() || NeedsRebinding() || !IsMemoryAllocated();
    if (unbound || m_PrepareBindingsRequest != 0)
        if (AnimationPlayable* top = GetTopAnimationPlayable(this); top != nullptr && top != this)
        {
            // The two requests are separate: an unbound controller needs the whole chain bound,
            // while a pose capture needs only the bindings prepared. When this playable is itself
            // the top of its chain there is nobody to tell.
            if (unbound)
                top->SetNeedsRebinding();
            if (m_PrepareBindingsRequest != 0)
                top->RequestPrepareBindings();
        }
    // Decided last, because it reads the transition, the frozen source and the binding request as
    // this frame's evaluation left them. DeferInputs later compares the stored ID with the frame
    // it is asked about.
    if (IsQuietFrame(info))
        m_QuietFrameID = info.frame->frameID;
}

namespace
{
    // Shared by all controllers. When it is off, PrepareSteadyState declines and each state
    // machine goes through the full evaluation.
    bool s_UseSteadyState = true;
}

void AnimatorControllerPlayable::SetUseSteadyState(bool use)
{
    s_UseSteadyState = use;
}

void AnimatorControllerPlayable::TakeSteadyStateRecord(uint32_t stateIndex)
{
    // The index is noted before any test. A state that does not qualify leaves a record with its
    // index and a null state, so it is examined once and not every frame, until the state changes
    // or the record is reset.
    m_SteadyState = SteadyStateRecord();
    m_SteadyState.stateIndex = stateIndex;
    // The shortcut covers one layer with one state machine and one motion set. With more there
    // would be synchronized weights and further blend trees to work out.
    if (m_Constant->m_LayerCount != 1 || m_Constant->m_StateMachineCount != 1 || m_StateMachineMixers.size() != 1 ||
        m_StateMachineMixers[0].size() != 1 || m_MotionSets.size() != 1 || m_MotionSets[0].size() != 1)
        return;
    const LayerConstant& layer = *m_Constant->m_LayerArray[0];
    const StateMachineConstant& machine = *m_Constant->m_StateMachineArray[0];
    const StateMachineMemory& memory = *m_Memory->m_StateMachineMemory[0];
    // Transitions from any state would have to be tested every frame, which the shortcut does not
    // do.
    if (layer.m_StateMachineIndex != 0 || layer.m_StateMachineSynchronizedLayerIndex != 0 ||
        memory.m_MotionSetCount != 1 || machine.m_AnyStateTransitionConstantCount != 0 ||
        stateIndex >= machine.m_StateConstantCount)
        return;
    const StateConstant* state = machine.m_StateConstantArray[stateIndex].Get();
    // The state must have no transitions of its own, and no parameter may drive its speed,
    // mirroring, cycle offset or time. What is left of its update then depends only on constants,
    // the controller's speed and the step.
    if (state == nullptr || state->m_TransitionConstantCount != 0 || state->m_SpeedParamID != 0 ||
        state->m_MirrorParamID != 0 || state->m_CycleOffsetParamID != 0 || state->m_TimeParamID != 0)
        return;
    const BlendTreeConstant* tree = animation::GetStateBlendTree(*state, 0);
    const StateMachineWorkspace* workspace = m_Workspace->m_StateMachineWorkspace[0];
    const BlendTreeWorkSet* work = workspace != nullptr ? workspace->m_BlendTrees : nullptr;
    if (tree == nullptr || tree->m_NodeCount != 1 || work == nullptr || work->m_Count < 1 ||
        work->m_Outputs[0] == nullptr || work->m_Outputs[0]->m_Capacity < 1 || work->m_Workspaces[0] == nullptr ||
        work->m_Workspaces[0]->m_NodeCapacity < 1)
        return;
    const BlendTreeNodeConstant* node = tree->m_NodeArray[0].Get();
    AnimationStateMachineMixerPlayable* mixer = m_StateMachineMixers[0][0];
    // The blend tree must be a single leaf that names a clip. The signed comparison turns away
    // every clip ID with its top bit set: 0xFFFFFFFF, for instance, reads as -1.
    if (node == nullptr || !node->IsLeaf() || int32_t(node->m_ClipID) < 0 || mixer == nullptr ||
        m_MotionSets[0][0] != mixer)
        return;
    // The tree's one leaf at full weight lasts its clip's length times its own duration.
    const BlendTreeClipTable clips = m_Clips.AsBlendTreeClips();
    float clipLength = 0.0f;
    if (node->m_ClipID < clips.count && clips.clips[node->m_ClipID] != nullptr)
        clipLength = clips.clips[node->m_ClipID]->m_StopTime - clips.clips[node->m_ClipID]->m_StartTime;
    // A clip from 0.5 s to 2.5 s with a leaf duration of 0.5 gives 2.0 * 0.5 = 1.0 s. The absolute
    // value keeps the length positive when the duration is negative.
    const float length = std::fabs(clipLength * node->m_Duration);
    // The state is filled in only after every test has passed; a non-null state is what marks the
    // record as usable.
    m_SteadyState.state = state;
    m_SteadyState.mixer = mixer;
    m_SteadyState.leafMirror = node->m_Mirror;
    m_SteadyState.leafCycleOffset = node->m_CycleOffset;
    // A length of zero, as from a missing clip, becomes 1, because PrepareSteadyState divides by
    // it.
    m_SteadyState.length = length == 0.0f ? 1.0f : length;
}

bool AnimatorControllerPlayable::PrepareSteadyState(float deltaTime)
{
    // Every reason to decline is tested before the first write to the state machine's memory or
    // output, so that returning false hands an untouched machine to EvaluateStateMachine.
    if (!s_UseSteadyState)
        return false;
    StateMachineMemory& memory = *m_Memory->m_StateMachineMemory[0];
    // A transition, a waiting request or swap, a frozen source or a restored recording all need
    // work that only the full evaluation does; a restored machine, for one, has to give its sides
    // their blend trees again.
    if (memory.m_InTransition || memory.m_StateRequestPending || memory.m_SwapPending || memory.m_SourceFrozen ||
        memory.m_RestoredFromRecording)
        return false;
    if (m_SteadyState.stateIndex != memory.m_CurrentStateIndex)
        TakeSteadyStateRecord(memory.m_CurrentStateIndex);
    const StateConstant* state = m_SteadyState.state;
    AnimationBlendTreePlayable* side =
        state != nullptr ? m_SteadyState.mixer->GetSideBlendTree(kStateMachineCurrentSide) : nullptr;
    // The current side must already be playing exactly one leaf. The full evaluation sets that up,
    // so it is what runs on frames where the side is not yet ready.
    if (side == nullptr || side->GetActiveLeafCount() != 1)
        return false;

    // As the whole update of this state: the synchronized weight of the layer, a fresh output,
    // the sides' weights, then the state's evaluation.
    if (float* weights = m_Workspace->m_SynchronizedLayerWeights)
        weights[0] = 1.0f;
    StateMachineOutput& output = *m_Workspace->m_StateMachineOutput[0];
    output.m_Interrupted = false;
    output.m_TransitionFinished = false;
    output.m_CurrentMessages = output.m_NextMessages = output.m_InterruptedMessages = kMessageNone;
    m_SteadyState.mixer->SetSideWeights(1.0f, 0.0f);
    const float length = m_SteadyState.length;
    // The whole update's speed, its speed parameter 1 (the same product, bit for bit).
    const float s = m_Input->m_Speed * 1.0f * std::fabs(state->m_Speed);
    memory.m_CurrentSpeedParameter = 1.0f;
    // The length in seconds at the present speed: a state of 2 s at speed 0.5 lasts 4 s. At speed
    // 0 it never ends, which is stored as infinity.
    memory.m_CurrentStateLength = s == 0.0f ? std::numeric_limits<float>::infinity() : length / std::fabs(s);
    // State time is in units of the state's length and is not wrapped here. With time 1.25, speed
    // 1, a step of 0.1 s and a length of 2 s the new time is 1.25 + 0.1 / 2 = 1.3, which is the
    // second time through.
    const float t = memory.m_CurrentStateTime + s * deltaTime / length;
    const bool weighted = side->PlaySoleLeaf(m_SteadyState.leafMirror, m_SteadyState.leafCycleOffset, state->m_Mirror,
                                             state->m_CycleOffset, t, memory.m_CurrentStateTime);
    // Values are kept only if the state does not write defaults and PlaySoleLeaf returned false;
    // PrepareFrame reads the flag from the output and asks for a pose to be captured.
    const bool keep = !state->m_WriteDefaultValues && !weighted;
    side->SetKeepValues(keep);
    output.m_KeepValues = keep;
    // The frame the controller first updates, the state is entered.
    output.m_CurrentMessages =
        m_Memory->m_UpdateState == kControllerUpdated ? kStateEnterMessages : kStateUpdateMessages;
    // Stored only now, because PlaySoleLeaf above needs the previous time along with the new one.
    memory.m_CurrentStateTime = t;
    output.m_IKOnFeet = output.m_IKOnFeet || state->m_IKOnFeet;
    // The current side plays its leaf.
    if (float* autoWeights = memory.m_MotionSetAutoWeightArray.Get())
        autoWeights[0] = 1.0f;
    return true;
}

// --- The sub-graph's walk held for later ---

namespace
{
    // Shared by all controllers. Turning it off also ends a hold in progress: the next frame is no
    // longer quiet, and DeferInputs then catches up before it lets the walk through.
    bool s_DeferControllerInputs = true;
}

void AnimatorControllerPlayable::SetDeferInputs(bool defer)
{
    s_DeferControllerInputs = defer;
}

bool AnimatorControllerPlayable::GetDeferInputs()
{
    return s_DeferControllerInputs;
}

bool AnimatorControllerPlayable::IsQuietFrame(const DirectorVisitorInfo& info) const
{
    // Visits may be held only in an ordinary frame update of a controller that has no parent in
    // the walk, in a graph with one output and with no pose to capture. A frozen pose at input 0
    // rules it out too. The constant is read without a check, so the caller must have made sure
    // the controller is valid.
    if (!s_DeferControllerInputs || info.frame == nullptr || info.frame->evaluationKind != kEvaluateFrameUpdate ||
        info.parent != nullptr || m_PrepareBindingsRequest != 0 || m_Constant->m_LayerCount != 1 ||
        m_Constant->m_StateMachineCount != 1 || m_FirstLayerStateMachineMixer == nullptr ||
        m_FirstLayerStateMachineMixer->GetPoseInputIndex() == 0 || GetGraph() == nullptr ||
        GetGraph()->GetOutputCount() != 1)
        return false;
    const StateMachineMemory& memory = *m_Memory->m_StateMachineMemory[0];
    // A transition moves the weights of the sides from frame to frame, so its walk cannot be put
    // off and repeated from the first frame's data.
    return !memory.m_InTransition && !memory.m_SourceFrozen;
}

bool AnimatorControllerPlayable::StartDeferring(const DirectorVisitorInfo& info, double delay)
{
    // Starts a hold or refuses it. It collects the sub-graph into playables whose visits wait and
    // leaves whose time was set, and no playable is marked until the whole sub-graph has been
    // found fit.
    m_HeldInputs.clear();
    m_TimedLeaves.clear();
    // The sub-graph is a tree of playables the walk would find playing as they were, with
    // nothing of their own to run (script, animated fields) and no change to report.
    std::vector<Playable*> pending;
    for (int32_t i = 0; i < GetInputCount(); ++i)
        if (Playable* child = GetInput(i).child)
            pending.push_back(child);
    bool fit = true;
    while (fit && !pending.empty())
    {
        Playable* p = pending.back();
        pending.pop_back();
        // Meeting a playable twice means the sub-graph is not a tree. Catching up advances each
        // playable from a plain list, which relies on one visit per frame.
        const bool seen = std::find(m_HeldInputs.begin(), m_HeldInputs.end(), p) != m_HeldInputs.end() ||
                          std::find(m_TimedLeaves.begin(), m_TimedLeaves.end(), p) != m_TimedLeaves.end();
        // A playable with flags already pending, not playing now or at its last visit, carrying a
        // script or property evaluator, or visited in this frame already would have something to
        // do or report in the walk, so it ends the attempt.
        fit = !seen && !p->HasFlag(kDeferredFlag | kDefersInputsFlag | kDirtyFlag | kDestroyedFlag) &&
              p->GetPlayState() == kPlayStatePlaying && p->m_LastPlayState == kPlayStatePlaying &&
              p->m_LastEffectivePlayState == kPlayStatePlaying && p->GetScriptInstance() == nullptr &&
              p->GetPropertyEvaluator() == nullptr && p->m_LastFrameID != info.frame->frameID;
        if (!fit)
            break;
        if (p->HasFlag(kTimeSetFlag))
        {
            // A timed leaf's visit only settles the flags of its time: it has no inputs.
            fit = p->GetInputCount() == 0;
            // Leaves whose time the state machine sets are listed apart: DeferInputs settles them
            // every frame, while the others wait for CatchUpInputs.
            m_TimedLeaves.push_back(p);
            continue;
        }
        m_HeldInputs.push_back(p);
        for (int32_t i = 0; i < p->GetInputCount(); ++i)
            if (Playable* child = p->GetInput(i).child)
                pending.push_back(child);
    }
    // Without a single timed leaf, or with a delay, there is no hold. Both lists are emptied so
    // that a refusal leaves nothing for a later frame to find.
    if (!fit || m_TimedLeaves.empty() || delay != 0.0)
    {
        m_HeldInputs.clear();
        m_TimedLeaves.clear();
        return false;
    }
    // Marked only now that all were accepted, so a refused attempt has no flags to take back.
    // CatchUpInputs removes them.
    for (Playable* p : m_HeldInputs)
        p->SetFlag(kDeferredFlag, true);
    // The frame is copied, not pointed to: later frames are compared with it, and CatchUpInputs
    // builds its visits from it after this walk is over.
    m_DeferredFrom.frame = *info.frame;
    m_DeferredFrom.port = info.port;
    m_DeferredFrom.weight = info.weight;
    m_DeferredSteps.clear();
    m_DeferredFrames = 0;
    m_Deferring = true;
    // Lets the graph reach this playable from CatchUpDeferredVisits, which is how a hold is ended
    // by others, for example before the sub-graph is destroyed.
    GetGraph()->AddDeferringPlayable(*this);
    return true;
}

bool AnimatorControllerPlayable::DeferInputs(const DirectorVisitorInfo& info, int32_t state, float speed,
                                             float parentWeight, double delay)
{
    // Returns true when this frame's visit of the inputs was recorded for later, and false when
    // the caller has to make it now.
    const DirectorFrameData& frame = *info.frame;
    // The frame's update asked for it (a stop or start report of the same frame did not).
    bool quiet = m_QuietFrameID == frame.frameID && frame.evaluationKind == kEvaluateFrameUpdate &&
                 state == kPlayStatePlaying && delay == 0.0;
    if (quiet && m_Deferring)
    {
        // The held visits go on only from a frame like the first (but for the time).
        const DirectorFrameData& from = m_DeferredFrom.frame;
        quiet = frame.sampleRate == from.sampleRate && frame.userObject == from.userObject &&
                frame.evaluationKind == from.evaluationKind && frame.onJobThread == from.onJobThread &&
                frame.output == from.output && info.port == m_DeferredFrom.port && info.weight == m_DeferredFrom.weight;
        // The state machine must have set each leaf's time again for this frame. A leaf without a
        // fresh time, a dirty one or one already visited needs the real walk.
        for (const Playable* leaf : m_TimedLeaves)
            quiet = quiet && leaf->HasFlag(kTimeSetFlag) && !leaf->HasFlag(kDirtyFlag) &&
                    leaf->m_LastFrameID != frame.frameID;
    }
    if (!quiet)
    {
        // The held frames are made before the ordinary walk of this frame, so that the walk finds
        // every playable at the time it would have had.
        if (m_Deferring)
            GetGraph()->CatchUpDeferredVisits();
        return false;
    }
    if (!m_Deferring && !StartDeferring(info, delay))
        return false;
    // What the walk does to a leaf whose time was set: the time stays (the step is not used),
    // its flags settle.
    for (Playable* leaf : m_TimedLeaves)
    {
        leaf->m_LastFrameID = frame.frameID;
        leaf->AdvanceTime(0.0);
    }
    ++m_HeldFrameCount;
    // The last field is the number of frames this step stands for, which begins at 1.
    const DeferredStep step{frame.frameID, frame.samplePosition, frame.deltaTime, info.delta, delay,
                            speed,         parentWeight,         state,           1};
    DeferredStep* last = m_DeferredSteps.empty() ? nullptr : &m_DeferredSteps.back();
    // Frames that follow each other without a gap and agree in everything else share one entry. A
    // step at frame 10 that stands for 3 frames covers 10, 11 and 12, so only frame 13 can extend
    // it. The comparisons are exact, since the replay uses the stored values for all the frames of
    // the entry.
    if (last != nullptr && step.frameID == last->frameID + last->frames &&
        step.samplePosition == last->samplePosition && step.deltaTime == last->deltaTime && step.delta == last->delta &&
        step.delay == last->delay && step.speed == last->speed && step.parentWeight == last->parentWeight &&
        step.state == last->state)
        ++last->frames;
    else
        m_DeferredSteps.push_back(step);
    // A long run is made now and then, so that catching up never costs more than a few frames.
    if (++m_DeferredFrames >= kMaxDeferredFrames || m_DeferredSteps.size() >= kMaxDeferredSteps)
        GetGraph()->CatchUpDeferredVisits();
    // True even when the hold was just caught up: this frame's step was in the list and has been
    // replayed, so a walk now would advance the sub-graph twice. The next quiet frame begins a new
    // hold.
    return true;
}

void AnimatorControllerPlayable::CatchUpInputs()
{
    // With nothing held this does nothing, so it may be called for any controller at any time.
    if (!m_Deferring)
        return;
    // The state and the flags are cleared before the replay, so the visits below meet ordinary
    // playables, and a nested call returns at once.
    m_Deferring = false;
    for (Playable* p : m_HeldInputs)
        p->SetFlag(kDeferredFlag, false);
    bool dirty = false;
    DeferredInputsVisit visit = m_DeferredFrom;
    // Makes the visit of one held frame: frame f of a step has the ID step.frameID + f, and
    // everything else is the same throughout the step. It returns whether the visit did nothing
    // but advance times.
    const auto visitFrame = [&](const DeferredStep& step, uint32_t f, std::vector<DeferredAdvance>* advances)
    {
        visit.frame.frameID = step.frameID + f;
        visit.frame.samplePosition = step.samplePosition;
        visit.frame.deltaTime = step.deltaTime;
        visit.delta = step.delta;
        visit.delay = step.delay;
        visit.speed = step.speed;
        visit.parentWeight = step.parentWeight;
        visit.state = step.state;
        // The timed leaves had their visit of that frame.
        for (Playable* leaf : m_TimedLeaves)
            leaf->m_LastFrameID = visit.frame.frameID;
        bool timeOnly = false;
        // The visit stands on the left of the ||, so it is made even when an earlier frame has
        // already set dirty.
        dirty = VisitInputsAsDeferred(*this, visit, advances, &timeOnly) || dirty;
        return timeOnly;
    };
    // Steps of one speed, parent weight, state and delay are a run: every frame of it descends
    // to the same playables with the same speeds. When its first frame only advanced times, the
    // rest of the run is those advances, a playable at a time: the same calls in the same order
    // for each playable, and no playable's advance reads another's.
    std::vector<DeferredAdvance> advances;
    for (size_t first = 0; first < m_DeferredSteps.size();)
    {
        const DeferredStep& head = m_DeferredSteps[first];
        // The steps of a run may differ in their time step; only what decides where the walk goes
        // and how fast each playable runs has to agree. Three frames at one step length and two at
        // another are thus one run of five.
        size_t end = first + 1;
        uint64_t frames = head.frames;
        while (end < m_DeferredSteps.size() && m_DeferredSteps[end].speed == head.speed &&
               m_DeferredSteps[end].parentWeight == head.parentWeight && m_DeferredSteps[end].state == head.state &&
               m_DeferredSteps[end].delay == head.delay)
            frames += m_DeferredSteps[end++].frames;
        advances.clear();
        // The advances are recorded only if further frames follow to repeat them for.
        const bool timeOnly = visitFrame(head, 0, frames > 1 ? &advances : nullptr);
        if (timeOnly)
        {
            const DeferredStep& last = m_DeferredSteps[end - 1];
            // A step that begins at frame 10 and stands for 3 frames ends at 10 + 3 - 1 = 12, the
            // frame a full walk would have left in each playable.
            const uint64_t lastFrame = last.frameID + last.frames - 1;
            for (const DeferredAdvance& advance : advances)
            {
                for (size_t s = first; s < end; ++s)
                {
                    const DeferredStep& step = m_DeferredSteps[s];
                    const double by = step.delta * double(advance.speed);
                    // The first frame of the run was made by visitFrame, so the first step has one
                    // repetition fewer. For steps of 3 and 2 frames that is 2 + 2 repetitions
                    // after the first visit, 5 frames in all. The advance is repeated, not
                    // multiplied, to keep the results of single frames.
                    advance.playable->AdvanceTimeRepeatedly(by, step.frames - (s == first ? 1u : 0u));
                }
                advance.playable->m_LastFrameID = lastFrame;
            }
            for (Playable* leaf : m_TimedLeaves)
                leaf->m_LastFrameID = lastFrame;
        }
        else
            for (size_t s = first; s < end; ++s)
                for (uint32_t f = s == first ? 1 : 0; f < m_DeferredSteps[s].frames; ++f)
                    visitFrame(m_DeferredSteps[s], f, nullptr);
        first = end;
    }
    if (!m_DeferredSteps.empty())
    {
        // The replay moved the leaves' frame IDs about. They end on the last held frame, the one
        // in which DeferInputs had already settled them.
        const DeferredStep& last = m_DeferredSteps.back();
        for (Playable* leaf : m_TimedLeaves)
            leaf->m_LastFrameID = last.frameID + last.frames - 1;
    }
    m_DeferredSteps.clear();
    m_DeferredFrames = 0;
    m_HeldInputs.clear();
    m_TimedLeaves.clear();
    // A change found in the replay could not be reported while the walk was held. It is reported
    // now to the outputs fed by this playable and to the graph.
    if (dirty && GetGraph() != nullptr)
    {
        for (PlayableOutput* output = GetGraph()->GetOutputs().First(); output != nullptr; output = output->m_ListNext)
            if (output->GetSourcePlayable() == this)
                output->SetDirty(true);
        GetGraph()->MarkDirty();
    }
}

bool AnimatorControllerPlayable::RestoreMemory(const ControllerMemory& recorded)
{
    // Returns false if this playable has no valid controller or the recorded memory cannot be
    // copied into its own; nothing below is then touched.
    if (!IsValid() || !animation::CopyControllerMemoryState(recorded, *m_Memory))
        return false;
    // The copy may start or end a transition, and GetSoleClipLeaf depends on that, so its
    // remembered answer must not stand.
    NoteGraphChange();
    // A recording restored mid-interruption (or past one) must show the side its memory holds:
    // each layer's mixer freezes or lets go of its source as the restored machine says.
    for (int32_t i = 0; i < GetLayerCount(); ++i)
    {
        AnimationStateMachineMixerPlayable* mixer = GetLayerStateMachineMixer(i);
        const StateMachineMemory* machine = GetStateMachineMemory(i);
        const StateMachineOutput* machineOutput = GetStateMachineOutput(i);
        if (mixer != nullptr && machine != nullptr && machineOutput != nullptr)
            mixer->SyncWithMemory(machine->m_SourceFrozen, machineOutput->m_IKOnFeet);
    }
    // The recorded times go to the state-machine mixers' leaves: an evaluation without a step
    // (the restored flag gives the sides their states' blend trees again).
    for (uint32_t j = 0; j < m_Constant->m_StateMachineCount; ++j)
    {
        StateMachineInput input = MakeInput(j, 0.0f);
        StateMachineOutput& output = *m_Workspace->m_StateMachineOutput[j];
        StateMachineMemory& memory = *m_Memory->m_StateMachineMemory[j];
        output.m_MotionSetPlayables = m_MotionSets[j].data();
        EvaluateStateMachine(*m_Constant->m_StateMachineArray[j], input, output, memory,
                             *m_Workspace->m_StateMachineWorkspace[j]);
        // The flag serves a single evaluation, the one above. Left set, it would also keep
        // PrepareSteadyState from taking over.
        memory.m_RestoredFromRecording = false;
        if (!IsValid())
            return false;
    }
    ApplyLayerWeights();
    // Set only when every machine has been evaluated. From now on PrepareFrame returns early and
    // the restored state stays where it is.
    m_Memory->m_StateFromRecording = true;
    return true;
}

void AnimatorControllerPlayable::ApplyLayerWeights()
{
    if (m_LayerMixer == nullptr || !IsValid())
        return;
    // Runs after the state machines, since the automatic weights it reads are results of their
    // evaluation.
    for (uint32_t i = 0; i < m_Constant->m_LayerCount; ++i)
    {
        const LayerConstant& layer = *m_Constant->m_LayerArray[i];
        const bool additive = layer.m_LayerBlendingMode == kLayerBlendingAdditive;
        // The base layer is always at full weight.
        if (i == 0)
        {
            m_LayerMixer->SetLayer(0, 1.0f, 1.0f, additive);
            continue;
        }
        // A layer's weight is multiplied by the automatic weight its state machine gave its motion
        // set; both the product and the plain weight go to the mixer. With 0.5 and 0.8 the mixer
        // gets 0.4 and 0.5. Without a state machine or a matching motion set the automatic weight
        // stays 0.
        const float w = m_Memory->m_LayerWeights[i];
        float a = 0.0f;
        if (layer.m_StateMachineIndex < m_Constant->m_StateMachineCount)
        {
            const StateMachineMemory& memory = *m_Memory->m_StateMachineMemory[layer.m_StateMachineIndex];
            if (layer.m_StateMachineSynchronizedLayerIndex < memory.m_MotionSetCount)
                a = memory.m_MotionSetAutoWeightArray[layer.m_StateMachineSynchronizedLayerIndex];
        }
        m_LayerMixer->SetLayer(int32_t(i), w * a, w, additive);
    }
}

void AnimatorControllerPlayable::AllocateEvaluationMemory(const AnimationEvaluationContext& context)
{
    // Parameters that a float curve on the animator itself drives (path "", the animator's
    // type, the parameter's name): the curve writes them, scripts no longer may.
    m_ParameterCurveMap.clear();
    const ValueArrayConstant* parameters = IsValid() ? m_Constant->m_Values.Get() : nullptr;
    if (parameters != nullptr && context.m_FloatBindings != nullptr)
    {
        static const int32_t kAnimatorPersistentTypeID = TypeOf<Animator>()->GetPersistentTypeID();
        // One entry per parameter: the index of the float binding that drives it, or -1. If the
        // parameters are Speed and Jump and float binding 4 is a curve for Speed, the map is 4,
        // -1.
        m_ParameterCurveMap.assign(parameters->m_Count, -1);
        for (uint32_t f = 0; f < context.m_FloatBindingCount; ++f)
        {
            const GenericBinding& b = context.m_FloatBindings[f];
            if (b.path != 0 || b.typeID != kAnimatorPersistentTypeID || b.customType != 0 || b.isPPtrCurve != 0)
                continue;
            const int32_t i = FindValueIndex(parameters, b.attribute);
            // Only float parameters can be driven by a curve. A binding whose name matches a bool,
            // an integer or a trigger is passed over.
            if (i >= 0 && parameters->m_ValueArray[i].m_Type == kFloatType)
                m_ParameterCurveMap[size_t(i)] = int32_t(f);
        }
        // An empty map means that no parameter is driven by a curve. AccessParameter and
        // TakeParameterCurves test for that first, so a map holding nothing but -1 is not kept.
        if (std::all_of(m_ParameterCurveMap.begin(), m_ParameterCurveMap.end(), [](int32_t f) { return f < 0; }))
            m_ParameterCurveMap.clear();
    }
    // The old mask and output were made for the previous value layout, so they are replaced even
    // if the same parameters are driven again. The pointers stay null when no parameter is driven.
    DestroyValueArrayMask(m_ParameterPassMask, m_EvaluationAllocator);
    animation::DestroyEvaluationOutput(m_ParameterOutput, m_EvaluationAllocator);
    m_ParameterPassMask = nullptr;
    m_ParameterOutput = nullptr;
    if (!m_ParameterCurveMap.empty())
    {
        m_ParameterPassMask = CreateValueArrayMask(context.m_Values, m_EvaluationAllocator);
        m_ParameterOutput = animation::CreateEvaluationOutput(context.m_Values, false, 1, m_EvaluationAllocator);
        // The mask names just the floats that drive parameters, so the extra evaluation in
        // TakeParameterCurves asks for nothing else.
        if (m_ParameterPassMask != nullptr)
            for (const int32_t f : m_ParameterCurveMap)
                if (f >= 0 && uint32_t(f) < m_ParameterPassMask->m_FloatCount)
                    m_ParameterPassMask->m_FloatValues[f] = true;
    }
    // Whether there is a parameter mask decides in FindSoleClipLeaf if a sole leaf may be used at
    // all, so an answer found before this binding is out of date.
    NoteGraphChange();
    if (m_LayerMixer != nullptr)
    {
        if (!m_LayerMixer->IsMemoryAllocated())
            for (uint32_t i = 0; i < m_Constant->m_LayerCount; ++i)
            {
                const LayerConstant& layer = *m_Constant->m_LayerArray[i];
                m_LayerMixer->SetLayerMask(int32_t(i), layer.m_BodyMask, layer.m_SkeletonMask.Get());
            }
        // Layer masks are handed over before this call gives the mixer its memory. BindSubtree
        // then goes through the whole sub-graph and leaves clean playables with what they have
        // captured.
        BindSubtree(*m_LayerMixer, context);
    }
    AnimationPlayable::AllocateEvaluationMemory(context);
}

void AnimatorControllerPlayable::EvaluateMotion(const AnimationEvaluationContext& context,
                                                const AnimationEvaluationRecord& record, AnimationPassOutput& output)
{
    if (m_LayerMixer == nullptr || !IsValid())
        return;
    // The layer mixer does its own pass first; the parameter curves follow as a separate
    // evaluation into m_ParameterOutput and do not touch the caller's output.
    m_LayerMixer->EvaluateMotion(context, record, output);
    TakeParameterCurves(context, record);
}

void AnimatorControllerPlayable::EvaluateValues(const AnimationEvaluationContext& context,
                                                const AnimationEvaluationRecord& record, AnimationPassOutput& output)
{
    // Parameters are not taken here: the motion pass has already fetched them for this frame.
    if (m_LayerMixer != nullptr && IsValid())
        m_LayerMixer->EvaluateValues(context, record, output);
}

void AnimatorControllerPlayable::TakeParameterCurves(const AnimationEvaluationContext& context,
                                                     const AnimationEvaluationRecord& record)
{
    // The curves' values become the parameters at the state-machine pass, whatever that pass
    // asks for otherwise (a culled animator's pose pass asks for its root alone): a script run
    // between the passes reads this frame's values, and the next update's state machines read
    // them too.
    const ValueArrayConstant* parameters = m_Constant->m_Values.Get();
    animation::EvaluationOutput* out = m_ParameterOutput;
    if (m_ParameterCurveMap.empty() || m_ParameterPassMask == nullptr || out == nullptr || out->m_Values == nullptr ||
        out->m_ValueMask == nullptr || parameters == nullptr)
        return;
    // A parameter no clip covers in full takes the rest of its value from its default.
    for (size_t i = 0; i < m_ParameterCurveMap.size() && i < parameters->m_Count; ++i)
    {
        // The defaults go into the output before the evaluation, because the clips are blended
        // over whatever stands there.
        const int32_t f = m_ParameterCurveMap[i];
        if (f >= 0 && uint32_t(f) < out->m_Values->m_FloatCount)
            out->m_Values->m_FloatValues[f] = GetParameterDefaultFloat(int32_t(i));
    }
    // A copy of the caller's record with its mask replaced, so the caller's own request stays as
    // it was.
    AnimationEvaluationRecord own = record;
    own.m_ValueMask = m_ParameterPassMask;
    own.m_ValuesFlag = true;
    own.m_WithinMotionPass = true;
    AnimationPassOutput pass;
    pass.m_Output = out;
    m_LayerMixer->EvaluateValues(context, own, pass);
    ValueArray& values = *m_Memory->m_Values.Get();
    for (size_t i = 0; i < m_ParameterCurveMap.size() && i < parameters->m_Count; ++i)
    {
        const int32_t f = m_ParameterCurveMap[i];
        // Two numberings meet here: f counts the float values the animator evaluates, slot counts
        // the controller's float parameters. A curve at float 4 may well drive the parameter in
        // slot 0.
        const uint32_t slot = parameters->m_ValueArray[i].m_Index;
        if (f < 0 || uint32_t(f) >= out->m_Values->m_FloatCount || uint32_t(f) >= out->m_ValueMask->m_FloatCount ||
            slot >= values.m_FloatCount)
            continue;
        // No clip playing now has the curve: the parameter goes back to its default.
        values.m_FloatValues[slot] =
            out->m_ValueMask->m_FloatValues[f] ? out->m_Values->m_FloatValues[f] : GetParameterDefaultFloat(int32_t(i));
    }
}

float AnimatorControllerPlayable::GetParameterDefaultFloat(int32_t parameter) const
{
    // Takes the position of the parameter, not its name hash, and does not look at its type, so it
    // is meant for float parameters. Without a controller or default values, or with an index out
    // of range, the result is 0.
    const ValueArrayConstant* parameters = IsValid() ? m_Constant->m_Values.Get() : nullptr;
    const ValueArray* defaults = IsValid() ? m_Constant->m_DefaultValues.Get() : nullptr;
    if (parameters == nullptr || defaults == nullptr || parameter < 0 || uint32_t(parameter) >= parameters->m_Count)
        return 0.0f;
    const uint32_t slot = parameters->m_ValueArray[parameter].m_Index;
    return slot < defaults->m_FloatCount ? defaults->m_FloatValues[slot] : 0.0f;
}

void AnimatorControllerPlayable::PrepareBindings(const AnimationEvaluationContext& context, AnimationPassOutput& output)
{
    // The sub-graph's connections have been seen (as the base does for every playable).
    m_InputsChanged = 0;
    if (m_LayerMixer != nullptr && IsValid())
        m_LayerMixer->PrepareBindings(context, output);
    // The request has been met by the call above and must not carry over; PrepareFrame raises it
    // again for as long as a pose is needed.
    m_PrepareBindingsRequest = 0;
}

void AnimatorControllerPlayable::CollectClips(dynamic_array<AnimationClip*>& clips)
{
    if (!IsValid())
        return;
    // Appends to the list without clearing it, and leaves out the null entries that BuildClipTable
    // keeps for missing clips.
    for (AnimationClip* clip : m_Clips.clips)
        if (clip != nullptr)
            clips.push_back(clip);
}

void AnimatorControllerPlayable::CollectEventRecords(dynamic_array<AnimationEventRecord>& records, float weight)
{
    if (!IsValid() || m_LayerMixer == nullptr)
        return;
    for (int32_t i = 0; i < GetLayerCount(); ++i)
    {
        const float c = m_LayerMixer->GetLayerWeight(i);
        AnimationStateMachineMixerPlayable* mixer = GetLayerStateMachineMixer(i);
        const StateMachineOutput* output = GetStateMachineOutput(i);
        if (c == 0.0f || mixer == nullptr || output == nullptr)
            continue;
        for (StateMachineSide side : {kStateMachineCurrentSide, kStateMachineNextSide})
        {
            // A current side replaced by the frozen pose plays no clips, so it has no events to
            // report.
            if (side == kStateMachineCurrentSide && mixer->GetPoseInputIndex() == 0)
                continue;
            AnimationBlendTreePlayable* tree = mixer->GetSideBlendTree(side);
            if (tree == nullptr)
                continue;
            // The weight of an event is the product of the layer's, the caller's, the side's and
            // the leaf's weights: 0.5 * 1 * 0.8 * 0.5 = 0.2.
            const float g = c * weight * mixer->GetInputWeight(int32_t(side));
            const uint32_t mask = side == kStateMachineCurrentSide ? output->m_CurrentMessages : output->m_NextMessages;
            const bool exiting = (mask & kMessageExit) != 0;
            // Remembers where this side's records begin, so that the state information is written
            // into those alone and not into records collected earlier.
            const size_t first = records.size();
            // An event's receiver is told which state fired it; the state's speed parameter
            // turns the leaves' windows (a negative one plays the state backwards).
            AnimatorStateInfo info;
            const bool hasInfo =
                GetStateInfo(i, side == kStateMachineCurrentSide ? kStateInfoCurrent : kStateInfoNext, info);
            for (int32_t k = 0; k < tree->GetLeafCount(); ++k)
            {
                AnimationClipPlayable* leaf = tree->GetLeaf(k);
                if (leaf == nullptr)
                    continue;
                // Set on every collection, since the state behind this leaf may have changed.
                // Without state information the factor is 1, which leaves the leaf's window
                // unaltered.
                leaf->m_EventSpeedFactor = hasInfo ? info.speedMultiplier : 1.0f;
                // A leaf without weight reports nothing but may have to note the weight for its
                // next window. One with weight reports if its product is not 0, and on the frame a
                // state is entered or left even if it is. Records of a side being left carry
                // weight 0.
                const float h = tree->GetInputWeight(k);
                if (h == 0.0f)
                {
                    if (g > 0.0f)
                        leaf->SetPreviousEventWeight(g);
                }
                else if ((mask & (kMessageEnter | kMessageExit)) != 0 || g * h != 0.0f)
                    leaf->CollectEventRecords(records, exiting ? 0.0f : g * h);
            }
            // The information is copied as bytes into a field of the record; the assertion stops
            // the build if the two sizes ever differ.
            if (records.size() > first && hasInfo)
            {
                const ManagedAnimatorStateInfo managed = ToManagedStateInfo(info);
                static_assert(sizeof(managed) == sizeof(AnimationEventRecord::stateInfo),
                              "an event record holds the managed state information");
                for (size_t r = first; r < records.size(); ++r)
                    std::memcpy(records[r].stateInfo, &managed, sizeof(managed));
            }
        }
    }
}

void AnimatorControllerPlayable::AttachAnimatorRecord(UserList& record)
{
    // The controller is asked first whether it knows this user, so that attaching the same record
    // again does not add it twice.
    if (m_Controller != nullptr && !m_Controller->GetUserList().HasUser(record))
        m_Controller->GetUserList().AddUser(record);
    AnimationPlayable::AttachAnimatorRecord(record);
}

// --- Parameters ---

const ValueConstant* AnimatorControllerPlayable::FindParameter(uint32_t id, int32_t& result) const
{
    // The result code is set on every path, so callers may pass it in uninitialised. The pointer
    // returned lies in the controller's constant and is good only as long as that is.
    if (!IsValid())
    {
        result = kParameterControllerNotValid;
        return nullptr;
    }
    const int32_t index = FindValueIndex(m_Constant->m_Values.Get(), id);
    if (index < 0)
    {
        result = kParameterNotFound;
        return nullptr;
    }
    result = kParameterOK;
    return &m_Constant->m_Values->m_ValueArray[uint32_t(index)];
}

int32_t AnimatorControllerPlayable::AccessParameter(uint32_t id, uint32_t kind, void* value, bool write) const
{
    // The one path behind all getters and setters. The value must point to a float, an int32_t or
    // a bool, as the kind says, and is left alone on every failure. The method can write although
    // it is const, because the values live in the memory block and not in this object.
    int32_t result;
    const ValueConstant* entry = FindParameter(id, result);
    if (entry == nullptr)
        return result;
    // Only writing is refused for a parameter driven by a curve; reading gives the value the curve
    // left. The distance of the entry from the start of the array is the parameter's position in
    // the map.
    if (write && !m_ParameterCurveMap.empty())
    {
        const size_t i = size_t(entry - m_Constant->m_Values->m_ValueArray.Get());
        if (i < m_ParameterCurveMap.size() && m_ParameterCurveMap[i] != -1)
            return kParameterControlledByCurve;
    }
    // Triggers are stored among the bools and answer to bool access, so asking for a bool accepts
    // both. Other kinds must match exactly: an integer parameter cannot be read as a float.
    const bool boolean = entry->m_Type == kBoolType || entry->m_Type == kTriggerType;
    if (kind == kBoolType ? !boolean : entry->m_Type != kind)
        return kParameterTypeMismatch;
    ValueArray& values = *m_Memory->m_Values.Get();
    const auto access = [&](auto* slot)
    {
        using T = std::remove_pointer_t<decltype(slot)>;
        if (write)
            *slot = *static_cast<const T*>(value);
        else
            *static_cast<T*>(value) = *slot;
    };
    if (kind == kFloatType)
        access(&values.m_FloatValues[entry->m_Index]);
    else if (kind == kInt32Type)
        access(&values.m_IntValues[entry->m_Index]);
    else
        access(&values.m_BoolValues[entry->m_Index]);
    return kParameterOK;
}

int32_t AnimatorControllerPlayable::GetFloat(uint32_t id, float& value) const
{
    // AccessParameter does not touch the value on failure, so a getter clears it first and an
    // unknown parameter reads as 0.
    value = 0.0f;
    return AccessParameter(id, kFloatType, &value, false);
}

int32_t AnimatorControllerPlayable::SetFloat(uint32_t id, float value)
{
    return AccessParameter(id, kFloatType, &value, true);
}

int32_t AnimatorControllerPlayable::GetInteger(uint32_t id, int32_t& value) const
{
    value = 0;
    return AccessParameter(id, kInt32Type, &value, false);
}

int32_t AnimatorControllerPlayable::SetInteger(uint32_t id, int32_t value)
{
    return AccessParameter(id, kInt32Type, &value, true);
}

int32_t AnimatorControllerPlayable::GetBool(uint32_t id, bool& value) const
{
    value = false;
    return AccessParameter(id, kBoolType, &value, false);
}

int32_t AnimatorControllerPlayable::SetBool(uint32_t id, bool value)
{
    // Also sets and resets triggers, as they share the bools' storage. PrepareFrame clears a
    // trigger once a transition has used it.
    return AccessParameter(id, kBoolType, &value, true);
}

// --- Layers and states ---

int32_t AnimatorControllerPlayable::GetLayerCount() const
{
    // Zero without a valid controller, so the comparisons of a layer index with this count fail
    // before m_Constant is read.
    return IsValid() ? int32_t(m_Constant->m_LayerCount) : 0;
}

bool AnimatorControllerPlayable::GetLayerIKPass(int32_t layer) const
{
    return layer >= 0 && layer < GetLayerCount() && m_Constant->m_LayerArray[uint32_t(layer)]->m_IKPass;
}

bool AnimatorControllerPlayable::ValidateLayerIndex(int32_t layer) const
{
    if (layer >= 0 && layer < GetLayerCount())
        return true;
    Warn(Format("Invalid Layer Index '%d'", layer), m_Controller != nullptr ? m_Controller->GetInstanceID() : 0);
    return false;
}

const StateMachineMemory* AnimatorControllerPlayable::GetStateMachineMemory(int32_t layer) const
{
    if (layer < 0 || layer >= GetLayerCount())
        return nullptr;
    // Layers synchronized with each other name the same state machine and get the same memory:
    // states, times and transitions are common to them, and only mixers and weights are their own.
    const uint32_t j = m_Constant->m_LayerArray[uint32_t(layer)]->m_StateMachineIndex;
    return j < m_Constant->m_StateMachineCount ? m_Memory->m_StateMachineMemory[j].Get() : nullptr;
}

const StateMachineOutput* AnimatorControllerPlayable::GetStateMachineOutput(int32_t layer) const
{
    // The stored pointer spares the base layer all the checks below. It points into the workspace
    // and is valid only because ReleaseControllerData clears it.
    if (layer == 0 && m_FirstLayerStateMachineOutput != nullptr)
        return m_FirstLayerStateMachineOutput;
    if (layer < 0 || layer >= GetLayerCount())
        return nullptr;
    const uint32_t j = m_Constant->m_LayerArray[uint32_t(layer)]->m_StateMachineIndex;
    return j < m_Constant->m_StateMachineCount ? m_Workspace->m_StateMachineOutput[j] : nullptr;
}

AnimationStateMachineMixerPlayable* AnimatorControllerPlayable::GetLayerStateMachineMixer(int32_t layer) const
{
    if (layer == 0 && m_FirstLayerStateMachineMixer != nullptr)
        return m_FirstLayerStateMachineMixer;
    if (layer < 0 || layer >= GetLayerCount())
        return nullptr;
    // Unlike the memory and the output, the mixer is found with both indices, since every
    // synchronized layer has one of its own.
    const LayerConstant& constant = *m_Constant->m_LayerArray[uint32_t(layer)];
    if (constant.m_StateMachineIndex >= m_StateMachineMixers.size())
        return nullptr;
    const auto& mixers = m_StateMachineMixers[constant.m_StateMachineIndex];
    return constant.m_StateMachineSynchronizedLayerIndex < mixers.size()
               ? mixers[constant.m_StateMachineSynchronizedLayerIndex]
               : nullptr;
}

const AnimationClipPlayable* AnimatorControllerPlayable::GetHeldSoleClipLeaf() const
{
    const PlayableGraph* graph = GetGraph();
    // Never searches. Null means either that no answer is held for the graph's present version or
    // that the answer held is that there is no sole leaf.
    return m_SoleLeafKnown && graph != nullptr && graph->GetChangeVersion() == m_SoleLeafVersion ? m_SoleLeaf : nullptr;
}

AnimationClipPlayable* AnimatorControllerPlayable::GetSoleClipLeaf(const ValueArrayMask& output) const
{
    // Of the output the search reads its counts alone (against the first layer's mask).
    const uint32_t counts[5] = {output.m_PositionCount, output.m_QuaternionCount, output.m_ScaleCount,
                                output.m_FloatCount, output.m_IntCount};
    const PlayableGraph* graph = GetGraph();
    // An answer holds while the graph's change version and the five counts are the same. Null is
    // remembered too, so a controller without a sole leaf is not searched again every frame.
    if (m_SoleLeafKnown && graph != nullptr && graph->GetChangeVersion() == m_SoleLeafVersion &&
        std::equal(counts, counts + 5, m_SoleLeafCounts))
        return m_SoleLeaf;
    AnimationClipPlayable* leaf = FindSoleClipLeaf(output);
    ++m_SoleLeafSearches;
    // Without a graph there is no version to tell when the answer grows old, so it is not kept.
    m_SoleLeafKnown = graph != nullptr;
    m_SoleLeaf = leaf;
    m_SoleLeafVersion = graph != nullptr ? graph->GetChangeVersion() : 0;
    std::copy(counts, counts + 5, m_SoleLeafCounts);
    return leaf;
}

AnimationClipPlayable* AnimatorControllerPlayable::FindSoleClipLeaf(const ValueArrayMask& output) const
{
    // Looks for a single clip whose pose is the controller's whole result: one layer, no
    // transition, no parameter curves. It then goes down from the layer mixer through the state
    // machine and one side to a leaf, and every stage must have a single input in effect.
    if (!IsValid() || m_LayerMixer == nullptr || m_ParameterPassMask != nullptr || GetLayerCount() != 1 ||
        IsInTransition(0))
        return nullptr;
    AnimationStateMachineMixerPlayable* machine = GetLayerStateMachineMixer(0);
    if (machine == nullptr || m_LayerMixer->GetSoleUnmaskedLayerInput(output) != machine)
        return nullptr;
    const AnimationPlayable* side = machine->GetSoleFullWeightInput();
    if (side == nullptr)
        return nullptr;
    AnimationBlendTreePlayable* tree = nullptr;
    // The mixer returns its input as a general playable. Comparing it with the two sides yields
    // the blend tree itself, and a frozen pose, being neither of them, ends the search.
    for (StateMachineSide s : {kStateMachineCurrentSide, kStateMachineNextSide})
        if (AnimationBlendTreePlayable* player = machine->GetSideBlendTree(s); player == side)
            tree = player;
    const AnimationPlayable* leaf = tree != nullptr ? tree->GetSoleFullWeightInput() : nullptr;
    for (int32_t k = 0; leaf != nullptr && k < tree->GetLeafCount(); ++k)
        if (AnimationClipPlayable* candidate = tree->GetLeaf(k); candidate == leaf)
            return candidate;
    return nullptr;
}

bool AnimatorControllerPlayable::IsInTransition(int32_t layer) const
{
    const StateMachineMemory* memory = GetStateMachineMemory(layer);
    return memory != nullptr && memory->m_InTransition;
}

bool AnimatorControllerPlayable::GetStateInfo(int32_t layer, AnimatorStateInfoKind kind, AnimatorStateInfo& info) const
{
    const StateMachineMemory* m = GetStateMachineMemory(layer);
    if (m == nullptr)
        return false;
    uint32_t state = 0;
    float time = 0.0f, length = 0.0f, speed = 0.0f;
    switch (kind)
    {
    case kStateInfoCurrent:
        state = m->m_CurrentStateIndex, time = m->m_CurrentStateTime, length = m->m_CurrentStateLength,
        speed = m->m_CurrentSpeedParameter;
        break;
    case kStateInfoNext:
        // Outside a transition there is no next state, and the fields would describe an earlier
        // one.
        if (!m->m_InTransition)
            return false;
        state = m->m_NextStateIndex, time = m->m_NextStateTime, length = m->m_NextStateLength,
        speed = m->m_NextSpeedParameter;
        break;
    case kStateInfoExited:
        state = m->m_ExitedStateIndex, time = m->m_ExitedStateTime, length = m->m_ExitedStateLength,
        speed = m->m_ExitedSpeedParameter;
        break;
    case kStateInfoPreviousNext:
        state = m->m_PreviousNextStateIndex, time = m->m_PreviousNextStateTime, length = m->m_PreviousNextStateLength,
        speed = m->m_PreviousNextSpeedParameter;
        break;
    default:
        return false;
    }
    // The layer and its machine index need no check here: GetStateMachineMemory returned memory
    // above, which it does only when both are in range.
    const StateMachineConstant& machine =
        *m_Constant->m_StateMachineArray[m_Constant->m_LayerArray[uint32_t(layer)]->m_StateMachineIndex];
    // A side that never held a state has no valid index. The info is then left untouched, so
    // callers must look at the result first.
    if (state >= machine.m_StateConstantCount)
        return false;
    const StateConstant& s = *machine.m_StateConstantArray[state];
    info =
        AnimatorStateInfo{s.m_NameID, s.m_PathID, s.m_FullPathID, time, length, s.m_Speed, speed, s.m_TagID, s.m_Loop};
    return true;
}

void AnimatorControllerPlayable::PlayState(int32_t layer, uint32_t stateHash, float normalizedTime)
{
    // A jump is a transition of no duration, with its time given in units of the state's length.
    GotoState(layer, stateHash, false, normalizedTime, 0.0f, 0.0f);
}

void AnimatorControllerPlayable::GotoState(int32_t layer, uint32_t stateHash, bool fixedTime, float time,
                                           float transitionDuration, float transitionTime)
{
    // Changes no state by itself. It leaves a request in the layer's slot for the next evaluation
    // of the state machine, so a second call before then replaces the first.
    if (!IsValid())
        return;
    const int32_t instanceID = m_Controller != nullptr ? m_Controller->GetInstanceID() : 0;
    // Layer -1 asks for a search: the first layer that owns its state machine and has the state is
    // taken, while synchronized layers are skipped. Hash 0 goes straight to layer 0. If nothing is
    // found the layer stays -1, and ValidateLayerIndex below turns it away.
    if (layer == -1)
    {
        if (stateHash == 0)
            layer = 0;
        for (uint32_t i = 0; layer == -1 && i < m_Constant->m_LayerCount; ++i)
        {
            const LayerConstant& candidate = *m_Constant->m_LayerArray[i];
            if (candidate.m_StateMachineSynchronizedLayerIndex == 0 &&
                candidate.m_StateMachineIndex < m_Constant->m_StateMachineCount &&
                FindStateByID(*m_Constant->m_StateMachineArray[candidate.m_StateMachineIndex], stateHash) >= 0)
                layer = int32_t(i);
        }
        if (layer == -1)
            Warn("Animator.GotoState: State could not be found", instanceID);
    }
    if (!ValidateLayerIndex(layer))
        return;
    const LayerConstant& constant = *m_Constant->m_LayerArray[uint32_t(layer)];
    // A layer that has no state machine is passed over without a word; any other index out of
    // range is reported.
    if (constant.m_StateMachineIndex == kNoneID)
        return;
    if (constant.m_StateMachineIndex >= m_Constant->m_StateMachineCount)
    {
        Warn("Animator.GotoState: Cannot find statemachine", instanceID);
        return;
    }
    // A synchronized layer follows the states of the layer that owns the machine, so the request
    // has to be made there.
    if (constant.m_StateMachineSynchronizedLayerIndex > 0)
    {
        Warn("Calling Animator.GotoState on Synchronize layer", instanceID);
        return;
    }
    StateMachineMemory& memory = *m_Memory->m_StateMachineMemory[constant.m_StateMachineIndex];
    // Negative infinity stands for no time given. If the state is already current and no
    // transition runs, the call does nothing; otherwise the state starts at 0. Asking for the
    // current state with an explicit time of 0 does restart it.
    if (std::isinf(time) && time < 0.0f)
    {
        const StateMachineConstant& machine = *m_Constant->m_StateMachineArray[constant.m_StateMachineIndex];
        if (!memory.m_InTransition && memory.m_CurrentStateIndex < machine.m_StateConstantCount)
        {
            const StateConstant& current = *machine.m_StateConstantArray[memory.m_CurrentStateIndex];
            if (stateHash == current.m_FullPathID || stateHash == current.m_PathID || stateHash == current.m_NameID)
                return;
        }
        time = 0.0f;
    }
    // The flag also makes PrepareSteadyState step aside, so the request reaches the full
    // evaluation even in a state that could use the shortcut.
    memory.m_StateRequestPending = true;
    // The time goes into one of two fields, in units of the state's length or in seconds, and the
    // other is 0. A fixed time of 1.5 is stored as 0, 1.5.
    m_Input->m_GotoStateInfos[uint32_t(layer)] = GotoStateInfo{
        stateHash, fixedTime ? 0.0f : time, fixedTime ? time : 0.0f, transitionDuration, transitionTime, fixedTime};
}

const StateMachineBehaviourVectorDescription* AnimatorControllerPlayable::GetBehaviourTable() const
{
    return m_Controller != nullptr ? m_Controller->GetBehaviourTable() : nullptr;
}

bool AnimatorControllerPlayable::CloneBehaviours()
{
    // Runs once per controller: with instances already present there is nothing to do, and that
    // counts as success.
    if (!IsValid() || !m_BehaviourInstances.empty())
        return true;
    m_BehaviourPlayer.controllerPlayable = this;
    // A copy of the controller's list, because a behaviour's Awake runs inside the loop and may
    // change the list or take the controller away.
    const std::vector<int32_t> list =
        m_Controller != nullptr ? m_Controller->GetBehaviourList() : std::vector<int32_t>();
    m_BehaviourInstances.reserve(list.size());
    const int32_t controllerID = m_Controller != nullptr ? m_Controller->GetInstanceID() : 0;
    Kolvi::Component* animator = dynamic_kolvi_object_cast<Kolvi::Component>(m_BehaviourPlayer.animator);
    const DestructionHold hold{m_BehaviourPlayer.animator, animator != nullptr ? animator->GetGameObjectPtr() : nullptr,
                               m_Controller};
    for (int32_t id : list)
    {
        MonoBehaviour* behaviour = dynamic_kolvi_object_cast<MonoBehaviour>(Object::IDToPointer(id));
        if (!IsOwnCopyBehaviour(behaviour))
        {
            // There is one entry per behaviour of the list, in its order: the original's ID when
            // it is shared, the copy's ID when it was cloned, and 0 when cloning failed. Positions
            // therefore match those in the controller's list.
            m_BehaviourInstances.push_back(id);
            continue;
        }
        // Read before the cloning, since the message below needs the name after Awake has run,
        // when the original may no longer be there to ask.
        const core::string className = behaviour->GetManagedReference().GetScriptClassName();
        Object* clone = CloneObject(*behaviour);
        MonoBehaviour* copy = dynamic_kolvi_object_cast<MonoBehaviour>(clone);
        m_BehaviourInstances.push_back(copy != nullptr ? copy->GetInstanceID() : 0);
        if (clone != nullptr)
            clone->SetHideFlags(61);
        // The copy's Awake reset the animator (deactivated its object, say): this playable has
        // no controller left to clone for, and the copies made are nobody's.
        if (m_Controller == nullptr || m_Controller->GetBehaviourList().empty())
        {
            // The copies made so far are destroyed before the blocks are released. The loop then
            // ends at once, because neither the controller nor its list can be relied on any more.
            DestroyBehaviourClones();
            ReleaseControllerData();
            DebugStringToFile(
                Format("An animator Reset was caused during %s::Awake. This will lead to undefined behaviour",
                       className.c_str())
                    .c_str(),
                KOLVI_LOG_FILE, __LINE__, kLogMessageFlagScriptingError, controllerID);
            return false;
        }
    }
    return !m_BehaviourInstances.empty();
}

void AnimatorControllerPlayable::DestroyBehaviourClones()
{
    // Told apart by what each instance is, not by the controller's list: that list may have
    // changed or gone (an override controller that lost its base) since the cloning, and a
    // shared behaviour is the controller's to keep. Nor is a loaded asset anyone's copy.
    for (int32_t id : m_BehaviourInstances)
    {
        // An ID whose object is gone gives null, which does not count as a copy and is skipped, so
        // copies destroyed elsewhere need no special care.
        MonoBehaviour* behaviour = dynamic_kolvi_object_cast<MonoBehaviour>(Object::IDToPointer(id));
        if (IsOwnCopyBehaviour(behaviour) && !behaviour->IsPersistent())
            GameObjectUtility::DestroyObjectHighLevel(behaviour);
    }
    // The empty list is also what allows CloneBehaviours to run again for the next controller.
    m_BehaviourInstances.clear();
}
