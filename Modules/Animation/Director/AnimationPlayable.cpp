/*
 * Passes calls down a tree of animation playables and links the tree's root to the target that
 * evaluates it. The director's stage callbacks reach the targets through RunTargetPass, and the
 * default passes here forward to the inputs, so a class overrides just the ones where it has work
 * of its own. Non-animation playables in between are skipped by following recorded ports, both
 * below a playable and below an output. Flags travel the other way: RequestRebinding climbs to the
 * top playable. An output caches the playable it resolves to, and the cache has to be refreshed
 * whenever its source or port changes.
 */
#include "Modules/Animation/Director/AnimationPlayable.h"

#include "Modules/Animation/AnimationScriptingClasses.h"
#include "Modules/Animation/AnimatorEvaluation.h"

#include "Runtime/Director/Core/DirectorManager.h"
#include "Runtime/Director/Core/PlayableGraph.h"

// --- AnimationPlayable ---

AnimationPlayable::AnimationPlayable(int32_t kind) : Playable(kind) {}

AnimationPlayable::~AnimationPlayable() = default;

void AnimationPlayable::OnDestroy()
{
    // Done here rather than in the destructor because a virtual call made from a base destructor
    // no longer reaches the derived class's override, which would leave that class's memory
    // unreleased.
    ReleaseEvaluationMemory();
    Playable::OnDestroy();
}

bool AnimationPlayable::SetInput(Playable* child, int32_t index, int32_t sourceOutputPort)
{
    const bool connected = Playable::SetInput(child, index, sourceOutputPort);
    // Set whatever the base call returns, so a refused connection also counts as a change until
    // PrepareBindings clears it.
    m_InputsChanged = 1;
    return connected;
}

AnimationPlayable* AnimationPlayable::GetAnimationInputThrough(int32_t index) const
{
    if (index < 0 || index >= GetInputCount())
        return nullptr;
    const PlayableInput* input = &GetInput(index);
    // A chain of non-animation playables can only be as long as the graph; the bound keeps
    // a damaged graph from spinning.
    for (int guard = 0; guard < 4096 && input->child != nullptr; ++guard)
    {
        if (AnimationPlayable* animation = AsAnimationPlayable(input->child))
            return animation;
        const Playable* through = input->child;
        // The port by which a playable is left is also the index of the input to follow into it.
        // If input 0 is a script playable connected at port 1, the walk goes on at that script
        // playable's input 1. A negative port counts as 0, and a port beyond the inputs ends the
        // walk with null.
        const int32_t port = input->sourceOutputPort < 0 ? 0 : input->sourceOutputPort;
        if (port >= through->GetInputCount())
            return nullptr;
        input = &through->GetInput(port);
    }
    return nullptr;
}

void AnimationPlayable::EvaluateMotion(const AnimationEvaluationContext& context,
                                       const AnimationEvaluationRecord& record, AnimationPassOutput& output)
{
    // The inputs share one record and one output, and no input weight is applied. A class that
    // blends or masks has to override this pass and EvaluateValues.
    for (int32_t i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* input = GetAnimationInput(i))
            input->EvaluateMotion(context, record, output);
}

void AnimationPlayable::EvaluateValues(const AnimationEvaluationContext& context,
                                       const AnimationEvaluationRecord& record, AnimationPassOutput& output)
{
    for (int32_t i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* input = GetAnimationInput(i))
            input->EvaluateValues(context, record, output);
}

void AnimationPlayable::CollectClips(dynamic_array<AnimationClip*>& clips)
{
    for (int32_t i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* input = GetAnimationInput(i))
            input->CollectClips(clips);
}

void AnimationPlayable::PrepareBindings(const AnimationEvaluationContext& context, AnimationPassOutput& output)
{
    // The request stays: it is the controller's to clear, whose state machines asked for it.
    m_InputsChanged = 0;
    for (int32_t i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* input = GetAnimationInput(i))
            input->PrepareBindings(context, output);
}

void AnimationPlayable::CollectEventRecords(dynamic_array<AnimationEventRecord>& records, float weight)
{
    // Weights multiply on the way down: a weight of 0.5 arriving here and an input weight of 0.4
    // give that input 0.2. An input of weight 0 is still visited, with 0.
    for (int32_t i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* input = GetAnimationInput(i))
            input->CollectEventRecords(records, weight * GetInputWeight(i));
}

void AnimationPlayable::CollectClipPlayables(dynamic_array<AnimationClipPlayable*>& playables)
{
    for (int32_t i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* input = GetAnimationInput(i))
            input->CollectClipPlayables(playables);
}

void AnimationPlayable::CollectControllerPlayables(dynamic_array<AnimatorControllerPlayable*>& playables)
{
    for (int32_t i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* input = GetAnimationInput(i))
            input->CollectControllerPlayables(playables);
}

void AnimationPlayable::AttachAnimatorRecord(UserList& record)
{
    for (int32_t i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* input = GetAnimationInput(i))
            input->AttachAnimatorRecord(record);
}

// The base only keeps the flags, and does not go on to the inputs. An override that makes buffers
// must set the same flags, directly or by calling this.
void AnimationPlayable::AllocateEvaluationMemory(const AnimationEvaluationContext&)
{
    m_MemoryAllocated = 1;
    m_BindingsDirty = 0;
}

void AnimationPlayable::ReleaseEvaluationMemory()
{
    m_MemoryAllocated = 0;
}

void AnimationPlayable::RequestRebinding()
{
    m_BindingsDirty = 1;
    AnimationPlayable* top = GetTopAnimationPlayable(this);
    // The dirty mark stays on this playable while the request goes to the top one. When this
    // playable is the top itself, only its dirty mark is set.
    if (top != nullptr && top != this)
        top->m_NeedsRebinding = 1;
}

AnimationPlayable* GetTopAnimationPlayable(Playable* playable)
{
    // Iterative form of "the answer for the playable fed by the only output port, else this
    // one when it is an animation playable".
    AnimationPlayable* best = nullptr;
    for (int guard = 0; guard < 4096 && playable != nullptr; ++guard)
    {
        if (AnimationPlayable* animation = AsAnimationPlayable(playable))
            best = animation;
        // Tested after the playable itself was considered, so one with no output or with several
        // can still be the answer, but nothing above it can. For a clip feeding a script playable
        // feeding a mixer with two outputs, the result is the mixer.
        if (playable->GetOutputCount() != 1)
            break;
        playable = playable->GetOutput(0);
    }
    return best;
}

// --- AnimationPlayableOutput ---

namespace
{
    // Animators are evaluated together, one record each (AnimatorEvaluation); other targets
    // one output at a time.
    template <void (AnimationOutputTarget::*Pass)(AnimationPlayableOutput&),
              void (*AnimatorPass)(const dynamic_array<PlayableOutput*>&)>
    void RunTargetPass(const dynamic_array<PlayableOutput*>& outputs)
    {
        dynamic_array<PlayableOutput*> animators(kMemTempAlloc);
        for (PlayableOutput* output : outputs)
        {
            // The cast relies on this pass being registered by AnimationPlayableOutput alone, for
            // its own outputs.
            AnimationPlayableOutput* animation = static_cast<AnimationPlayableOutput*>(output);
            AnimationOutputTarget* target = animation->GetTarget();
            if (target == nullptr)
                continue;
            // Other targets run at once, inside the loop; animators are gathered and run in one
            // call after it, in the order of their outputs.
            if (target->EvaluatesAsAnimator())
                animators.push_back(output);
            else
                (target->*Pass)(*animation);
        }
        if (!animators.empty())
            AnimatorPass(animators);
    }
} // namespace

AnimationPlayableOutput::AnimationPlayableOutput(PlayableGraph* graph, const char* name)
    : PlayableOutput(kAnimationOutputKind, graph), m_Name(name != nullptr ? name : "")
{
}

AnimationPlayableOutput::~AnimationPlayableOutput() = default;

ScriptingClassPtr AnimationPlayableOutput::GetOutputType() const
{
    return GetAnimationScriptingClasses().animationPlayableOutput;
}

AnimationPlayableOutput* CreateAnimationPlayableOutput(PlayableGraph& graph, const char* name)
{
    return CreateOutput<AnimationPlayableOutput>(graph, name);
}

void AnimationPlayableOutput::RegisterStageCallbacks(dynamic_array<StageCallbackRequest>& requests)
{
    // Read once, at registration: a target set or an update mode changed later moves the passes to
    // other stages only when the callbacks are registered again. Without a target the two
    // animation stages are used.
    const bool physics = m_Target != nullptr && m_Target->GetUpdateMode() == 1;
    requests.push_back(StageCallbackRequest{
        &RunTargetPass<&AnimationOutputTarget::EvaluateStateMachinePass, &AnimatorEvaluation::EvaluateStateMachinePass>,
        physics ? kDirectorStageFixedUpdate : kDirectorStageAnimationBegin});
    requests.push_back(StageCallbackRequest{
        &RunTargetPass<&AnimationOutputTarget::EvaluatePosePass, &AnimatorEvaluation::EvaluatePosePass>,
        physics ? kDirectorStageFixedUpdatePostPhysics : kDirectorStageAnimationEnd});
}

void AnimationPlayableOutput::UpdateEvaluatedPlayable()
{
    Playable* p = GetSourcePlayable();
    int32_t index = GetSourceOutputPort() < 0 ? 0 : GetSourceOutputPort();
    // The source itself is tested first, so the port matters only when the source is not an
    // animation playable. Running out of inputs, children or steps leaves null as the evaluated
    // playable.
    for (int guard = 0; guard < 4096 && p != nullptr && AsAnimationPlayable(p) == nullptr; ++guard)
    {
        if (index >= p->GetInputCount())
        {
            p = nullptr;
            break;
        }
        const PlayableInput& input = p->GetInput(index);
        index = input.sourceOutputPort < 0 ? 0 : input.sourceOutputPort;
        p = input.child;
    }
    m_EvaluatedPlayable = AsAnimationPlayable(p);
}

void AnimationPlayableOutput::SetTarget(AnimationOutputTarget* target)
{
    // Removal comes first, while the output still holds its old target and evaluated playable; the
    // new target is told last, when both are up to date. The source and port setters keep the same
    // order.
    if (m_Target != nullptr)
        m_Target->RemoveBoundOutput(*this);
    m_Target = target;
    UpdateEvaluatedPlayable();
    if (m_Target != nullptr)
        m_Target->AddBoundOutput(*this);
}

bool AnimationPlayableOutput::SetSourcePlayable(Playable* source)
{
    if (m_Target != nullptr)
        m_Target->RemoveBoundOutput(*this);
    const bool set = PlayableOutput::SetSourcePlayable(source);
    UpdateEvaluatedPlayable();
    if (m_Target != nullptr)
        m_Target->AddBoundOutput(*this);
    // The output is bound again even when the base refused the source, so the removal above is
    // always matched.
    return set;
}

void AnimationPlayableOutput::SetSourceOutputPort(int32_t port)
{
    if (m_Target != nullptr)
        m_Target->RemoveBoundOutput(*this);
    PlayableOutput::SetSourceOutputPort(port);
    UpdateEvaluatedPlayable();
    if (m_Target != nullptr)
        m_Target->AddBoundOutput(*this);
}

void AnimationPlayableOutput::OnTargetDestroyed(Object* object)
{
    // SetTarget still calls RemoveBoundOutput on the old target, so this has to run while that
    // target can take calls.
    if (m_Target != nullptr && m_Target->GetTargetObject() == object)
        SetTarget(nullptr);
}

void AnimationPlayableOutput::OnSourceChanged()
{
    // Refreshed before the target is told, so that GetEvaluatedPlayable already gives the new
    // playable inside the callback. The binding itself stays as it is.
    UpdateEvaluatedPlayable();
    if (m_Target != nullptr)
        m_Target->OnOutputSourceChanged(*this, GetSourceOutputPort());
}

void AnimationPlayableOutput::Detach()
{
    // Only the target's side of the link is undone; this output keeps its target pointer and
    // evaluated playable.
    if (m_Target != nullptr)
        m_Target->RemoveBoundOutput(*this);
}

ScriptingClassPtr AnimationPlayable::GetPlayableType() const
{
    if (ScriptingClassPtr klass = GetManagedAnimationType())
        return klass;
    return Playable::GetPlayableType();
}

bool AnimationPlayable::IsPlayableOfType(ScriptingClassPtr klass) const
{
    ScriptingClassPtr own = GetManagedAnimationType();
    // The null test keeps a null class from matching a kind that has no managed type.
    if (own != nullptr && klass == own)
        return true;
    return IsOfBasePlayableType(klass);
}
