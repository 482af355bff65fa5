/*
 * Blends one controller layer from the clips of a current and a next state, with a captured pose
 * that can take the current side's place. m_PoseInputIndex tells the two layouts apart: 2 while
 * the pose waits, 0 while it stands in. Calls go from the state-machine mixer to a side's blend
 * tree, which turns them into weights, times and flags on its clip leaves. Clips must be assigned
 * first, since that sets the active leaf count, lengths and speed the later steps read. A capture
 * is only requested as a flag; the pose copies the output in PrepareBindings and plays it back in
 * the later passes.
 */
#include "Modules/Animation/Director/AnimationStateMachineMixerPlayable.h"

#include "Modules/Animation/AnimationClip.h"
#include "Modules/Animation/ravelon/ClipMuscleConstant.h"
#include "Modules/Animation/ravelon/Human.h"
#include "Runtime/Director/Core/PlayableGraph.h"

#include <algorithm>

using namespace ravelon;

// --- Pose ---

AnimationPosePlayable::AnimationPosePlayable(int32_t kind) : AnimationPlayable(kind) {}

AnimationPosePlayable::~AnimationPosePlayable()
{
    // m_Stored belongs to this playable and goes back through the allocator it was created with.
    // After ReleaseEvaluationMemory the pointer is already null here.
    animation::DestroyEvaluationOutput(m_Stored, m_EvaluationAllocator);
}

// Keeps a stored output that already exists but forgets its contents: with m_Captured false
// nothing is played back until the next capture. A pending request stays set, and a later
// PrepareBindings can still serve it.
void AnimationPosePlayable::AllocateEvaluationMemory(const AnimationEvaluationContext& context)
{
    if (m_Stored == nullptr)
        m_Stored = animation::CreateEvaluationOutput(context.m_Values, context.m_Human, 1, m_EvaluationAllocator);
    m_Captured = false;
    AnimationPlayable::AllocateEvaluationMemory(context);
}

void AnimationPosePlayable::ReleaseEvaluationMemory()
{
    animation::DestroyEvaluationOutput(m_Stored, m_EvaluationAllocator);
    // Null makes the next AllocateEvaluationMemory create a new output from the context it is
    // given then.
    m_Stored = nullptr;
    m_Captured = false;
    AnimationPlayable::ReleaseEvaluationMemory();
}

// Copies the output once per request. While the stored output or the parent's values or mask are
// missing, m_CapturePending stays set, so the request waits for a later call and is not lost.
void AnimationPosePlayable::PrepareBindings(const AnimationEvaluationContext& context, AnimationPassOutput& output)
{
    if (m_CapturePending && m_Stored != nullptr && output.m_Output != nullptr && output.m_Output->m_Values != nullptr &&
        output.m_Output->m_ValueMask != nullptr)
    {
        // Values and mask must come from the same evaluation, because playback reads a value only
        // where the stored mask has its flag.
        ValueArrayCopy(*output.m_Output->m_Values, *m_Stored->m_Values);
        ValueArrayMaskCopy(*output.m_Output->m_ValueMask, *m_Stored->m_ValueMask);
        // The frozen side keeps placing the root where the pose had it, written or not.
        if (context.m_HasRootTransform)
            ValueArrayMaskSetTransform(context.m_RootPositionIndex, context.m_RootRotationIndex,
                                       context.m_RootScaleIndex, *m_Stored->m_ValueMask, true);
        // The move too: the frozen side goes on moving the root by it. A pass that wrote none
        // leaves no move (not whatever the record last held).
        animation::CopyEvaluationMotion(*output.m_Output, *m_Stored);
        if (!m_Stored->m_MotionWritten)
            animation::ResetEvaluationMotion(*m_Stored);
        if (m_Stored->m_HumanPose != nullptr && output.m_Output->m_HumanPose != nullptr)
        {
            *m_Stored->m_HumanPose = *output.m_Output->m_HumanPose;
            // The flag travels with the human pose: EvaluateValues plays the stored one only if
            // the captured pass had written it.
            m_Stored->m_HumanPosesWritten = output.m_Output->m_HumanPosesWritten;
        }
        m_CapturePending = false;
        m_Captured = true;
    }
    AnimationPlayable::PrepareBindings(context, output);
}

// Motion pass: hands out the stored move and root transform and, when the record asks for values,
// the floats. The other values and the human pose wait for EvaluateValues.
void AnimationPosePlayable::EvaluateMotion(const AnimationEvaluationContext& context,
                                           const AnimationEvaluationRecord& record, AnimationPassOutput& output)
{
    animation::EvaluationOutput* out = output.m_Output;
    if (out == nullptr)
        return;
    // The reset comes before the capture check, so an output that is used again does not carry an
    // old move when there is nothing to play back.
    animation::ResetEvaluationMotion(*out);
    // The interrupted side goes on moving the root as it did when it was frozen.
    if (m_Stored != nullptr && m_Captured && record.m_ApplyRootMotion)
    {
        animation::CopyEvaluationMotion(*m_Stored, *out);
        // Set even when the captured pass wrote no move: the capture has then reset the stored
        // one, and that is the frozen side's answer.
        out->m_MotionWritten = 1;
    }
    if (m_Stored == nullptr || !m_Captured || out->m_ValueMask == nullptr)
        return;
    // The state-machine pass places the root: the frozen pose's, as it was captured.
    if (context.m_HasRootTransform)
    {
        // The capture forced the root flags on in the stored mask, so this copy marks the output's
        // root as written too.
        ValueArrayMaskCopyTransform(context.m_RootPositionIndex, context.m_RootRotationIndex, context.m_RootScaleIndex,
                                    *m_Stored->m_ValueMask, *out->m_ValueMask);
        ValueArrayCopyTransform(context.m_RootPositionIndex, context.m_RootRotationIndex, context.m_RootScaleIndex,
                                *m_Stored->m_Values, *out->m_Values);
    }
    if (!record.m_ValuesFlag)
        return;
    // Flags merge, values overwrite. With output flags 1 0 1 and stored flags 0 1 1 the output
    // ends with 1 1 1: float 0 keeps its own value, floats 1 and 2 take the stored ones.
    ValueArrayMaskOrFloats(*m_Stored->m_ValueMask, *out->m_ValueMask);
    ValueArrayCopyFloatsMasked(*m_Stored->m_Values, *out->m_Values, *m_Stored->m_ValueMask);
}

// Value pass: lays the captured values and human pose over the output. With nothing captured it
// returns early and leaves the output as it was, the IK flag included.
void AnimationPosePlayable::EvaluateValues(const AnimationEvaluationContext& context,
                                           const AnimationEvaluationRecord& record, AnimationPassOutput& output)
{
    animation::EvaluationOutput* out = output.m_Output;
    if (out == nullptr || m_Stored == nullptr || !m_Captured || out->m_ValueMask == nullptr)
        return;
    // The root was placed by the state-machine pass; the pose pass leaves it to that (its flags
    // are held out of the stored mask while it is read, and set again after).
    const bool root = context.m_HasRootTransform;
    // The stored mask itself is changed here, so the set further down must follow. Without it the
    // next EvaluateMotion would copy cleared root flags, and the frozen root would no longer be
    // placed.
    if (root)
        ValueArrayMaskClearTransform(context.m_RootPositionIndex, context.m_RootRotationIndex, context.m_RootScaleIndex,
                                     *m_Stored->m_ValueMask);
    ValueArrayMaskOr(*m_Stored->m_ValueMask, *out->m_ValueMask);
    ValueArrayCopyMasked(*m_Stored->m_Values, *out->m_Values, *m_Stored->m_ValueMask);
    if (root)
    {
        ValueArrayMaskClearTransform(context.m_RootPositionIndex, context.m_RootRotationIndex, context.m_RootScaleIndex,
                                     *out->m_ValueMask);
        ValueArrayMaskSetTransform(context.m_RootPositionIndex, context.m_RootRotationIndex, context.m_RootScaleIndex,
                                   *m_Stored->m_ValueMask, true);
    }
    if (m_Stored->m_HumanPose != nullptr && out->m_HumanPose != nullptr && m_Stored->m_HumanPosesWritten)
    {
        // Only the body parts of the layer playing the pose.
        const HumanPoseMask body = record.m_BodyMask != nullptr ? *static_cast<const HumanPoseMask*>(record.m_BodyMask)
                                                                : human::HumanPoseMaskFull();
        human::HumanPoseCopyMasked(*out->m_HumanPose, *m_Stored->m_HumanPose, body);
        if (m_Stored->m_SecondHumanPose != nullptr && out->m_SecondHumanPose != nullptr)
            human::HumanPoseCopyMasked(*out->m_SecondHumanPose, *m_Stored->m_SecondHumanPose, body);
        out->m_HumanPosesWritten = 1;
    }
    output.m_IKOnFeet = m_IKOnFeet;
}

// --- Blend tree ---

AnimationBlendTreePlayable::AnimationBlendTreePlayable(int32_t kind) : AnimationMixerPlayable(kind) {}

AnimationBlendTreePlayable::~AnimationBlendTreePlayable() = default;

// Meant for a mixer that has no inputs yet: each weight is set by index right after the Connect,
// which fits only while the child just connected is input i. With leafCount 3 the leaves are
// inputs 0 to 2 and the pose is input 3.
void AnimationBlendTreePlayable::CreateLeafInputs(PlayableGraph& graph, int32_t leafCount)
{
    for (int32_t i = 0; i < leafCount; ++i)
    {
        AnimationClipPlayable* leaf = CreatePlayable<AnimationClipPlayable>(graph, kAnimationOutputKind, 0);
        leaf->SetAnimationKind(7);
        Connect(leaf, 0, this, -1);
        SetInputWeight(i, 0.0f);
    }
    AnimationPosePlayable* pose = CreatePlayable<AnimationPosePlayable>(graph, kAnimationOutputKind, 0);
    pose->SetAnimationKind(7);
    Connect(pose, 0, this, -1);
    SetInputWeight(leafCount, 0.0f);
    // One length per leaf input, so an index below GetLeafCount() is valid here as well.
    m_LeafLengths.assign(size_t(leafCount), 0.0f);
}

// Gives input i the clip of the i-th leaf node in node-array order, and SetLeafWeights relies on
// m_LeafOrdinal counting the same way. Nodes branch, leaf A, leaf B put A at input 0 and B at
// input 1, with an active count of 2. Leaf nodes beyond the inputs are dropped.
void AnimationBlendTreePlayable::AssignLeafClips(const BlendTreeConstant* tree, const StateConstant& state,
                                                 const ControllerClipTable& clips)
{
    int32_t i = 0;
    if (tree != nullptr)
        for (uint32_t n = 0; n < tree->m_NodeCount && i < GetLeafCount(); ++n)
        {
            const BlendTreeNodeConstant* node = tree->m_NodeArray[n].Get();
            if (node == nullptr || !node->IsLeaf())
                continue;
            AnimationClipPlayable* leaf = GetLeaf(i);
            // A clip ID past the end of the table gives no clip and a length of 0, but the leaf
            // still uses up its ordinal, so the leaves after it keep theirs.
            AnimationClip* clip = node->m_ClipID < clips.clips.size() ? clips.clips[node->m_ClipID] : nullptr;
            const animation::ClipMuscleConstant* constant =
                node->m_ClipID < clips.constants.size() ? clips.constants[node->m_ClipID] : nullptr;
            // SetClip runs only on a change, so a new state with the same clip at the same input
            // leaves that playable alone.
            if (leaf != nullptr && leaf->GetClip() != clip)
                leaf->SetClip(clip);
            if (leaf != nullptr)
                leaf->m_FootIK = state.m_IKOnFeet;
            m_LeafLengths[size_t(i)] = constant != nullptr ? constant->m_StopTime - constant->m_StartTime : 0.0f;
            ++i;
        }
    // Inputs from this count on are spare. They lose their clips below, but their weights are left
    // for ClearLeafWeights.
    m_ActiveLeafCount = i;
    for (int32_t k = i; k < GetLeafCount(); ++k)
        if (AnimationClipPlayable* leaf = GetLeaf(k))
        {
            leaf->m_FootIK = false;
            if (leaf->GetClip() != nullptr)
                leaf->SetClip(nullptr);
        }
    // Only the sign is used later, for the leaves' m_Direction; a speed of 0 counts as forward.
    m_StateSpeed = state.m_Speed;
}

void AnimationBlendTreePlayable::ClearLeafWeights()
{
    // Goes over all the leaf inputs, not just the active ones, since an earlier state may have
    // used more of them. The pose input after them is not touched.
    for (int32_t i = 0; i < GetLeafCount(); ++i)
        SetInputWeight(i, 0.0f);
}

// Expects ClearLeafWeights to have run: only listed leaves are written, and a leaf missing from
// the list would keep its old weight.
void AnimationBlendTreePlayable::SetLeafWeights(const BlendTreeOutput& leaves, bool mirror, float cycleOffset)
{
    for (uint32_t k = 0; k < leaves.m_Capacity && int32_t(k) < m_ActiveLeafCount; ++k)
    {
        const BlendTreeLeaf& entry = leaves.m_Leaves[k];
        // A negative clip ID ends the list, so entries after it are not read.
        if (entry.m_ClipID < 0)
            break;
        if (entry.m_LeafOrdinal >= m_ActiveLeafCount)
            continue;
        SetInputWeight(entry.m_LeafOrdinal, entry.m_Weight);
        if (AnimationClipPlayable* leaf = GetLeaf(entry.m_LeafOrdinal))
        {
            leaf->m_Mirror = entry.m_Mirror != mirror;
            // Offsets add up in cycles: 0.2 from the leaf, 0.1 from the state and 0.5 for a
            // mirrored state give 0.8. The sum is not wrapped here and may pass 1.
            leaf->m_CycleOffset = entry.m_CycleOffset + cycleOffset + (mirror ? 0.5f : 0.0f);
            leaf->m_Direction = m_StateSpeed < 0.0f ? -1.0f : 1.0f;
        }
    }
}

// Scales one normalized time by each leaf's length, which keeps leaves of different lengths in
// phase: at 0.5 a clip of length 2 is set to 1.0 and a clip of length 1 to 0.5. The weights must
// be set first, as leaves without weight are passed over and keep their time.
bool AnimationBlendTreePlayable::SetLeafTimes(const StateSideTime& time)
{
    bool weighted = false;
    for (int32_t i = 0; i < m_ActiveLeafCount; ++i)
    {
        // The negated test also skips a weight that is NaN.
        if (!(GetInputWeight(i) > 0.0f))
            continue;
        AnimationClipPlayable* leaf = GetLeaf(i);
        if (leaf == nullptr || leaf->GetClip() == nullptr)
            continue;
        weighted = true;
        const double length = m_LeafLengths[size_t(i)];
        // A time parameter drives the leaf by its own values: the window runs from the value
        // it gave last. Otherwise the state's step gives both ends.
        if (time.timeParameterDriven)
            leaf->SetTime(length * double(time.time));
        else
            leaf->SetTimeFrom(length * double(time.time), length * double(time.previousTime));
    }
    return weighted;
}

// AssignLeafClips must already have put the tree's one leaf at input 0. With length 2, previous
// 0.25 and time 0.5, the leaf steps from 0.5 to 1.0.
bool AnimationBlendTreePlayable::PlaySoleLeaf(bool leafMirror, float leafCycleOffset, bool mirror, float cycleOffset,
                                              float time, float previous)
{
    // Each weight is written once, so that a frame that leaves them as they were counts no
    // change of the graph.
    for (int32_t i = 1; i < GetLeafCount(); ++i)
        SetInputWeight(i, 0.0f);
    SetInputWeight(0, 1.0f);
    AnimationClipPlayable* leaf = GetLeaf(0);
    if (leaf == nullptr)
        return false;
    leaf->m_Mirror = leafMirror != mirror;
    leaf->m_CycleOffset = leafCycleOffset + cycleOffset + (mirror ? 0.5f : 0.0f);
    leaf->m_Direction = m_StateSpeed < 0.0f ? -1.0f : 1.0f;
    // Without a clip only the time step is left out; weight, mirror and offset are already set.
    if (leaf->GetClip() == nullptr)
        return false;
    const double length = m_LeafLengths[0];
    leaf->SetTimeFrom(length * double(time), length * double(previous));
    return true;
}

// --- State-machine mixer ---

AnimationStateMachineMixerPlayable::AnimationStateMachineMixerPlayable(int32_t kind) : AnimationMixerPlayable(kind) {}

AnimationStateMachineMixerPlayable::~AnimationStateMachineMixerPlayable() = default;

void AnimationStateMachineMixerPlayable::CreateSides(PlayableGraph& graph, int32_t leafCount,
                                                     const ControllerClipTable* clips)
{
    // Only the pointer is kept, so the table must live as long as clips are assigned through this
    // mixer.
    m_Clips = clips;
    for (int32_t side = 0; side < 2; ++side)
    {
        AnimationBlendTreePlayable* tree = CreatePlayable<AnimationBlendTreePlayable>(graph, kAnimationOutputKind, 0);
        tree->SetAnimationKind(7);
        tree->CreateLeafInputs(graph, leafCount);
        Connect(tree, 0, this, -1);
    }
    AnimationPosePlayable* pose = CreatePlayable<AnimationPosePlayable>(graph, kAnimationOutputKind, 0);
    pose->SetAnimationKind(7);
    Connect(pose, 0, this, -1);
    m_PoseInputIndex = 2;
    SetInputWeight(0, 1.0f);
    SetInputWeight(1, 0.0f);
    SetInputWeight(2, 0.0f);
}

AnimationPlayable* AnimationStateMachineMixerPlayable::GetSideInput(StateMachineSide side) const
{
    return GetAnimationInput(int32_t(side));
}

// Null for the current side while the pose stands there, because input 0 is then no blend tree and
// the cast would be wrong. The side setters below count on this to leave a frozen side alone.
AnimationBlendTreePlayable* AnimationStateMachineMixerPlayable::GetSideBlendTree(StateMachineSide side) const
{
    if (side == kStateMachineCurrentSide && m_PoseInputIndex == 0)
        return nullptr;
    return static_cast<AnimationBlendTreePlayable*>(GetSideInput(side));
}

// Finds the pose through m_PoseInputIndex, so look it up either before both the connections and
// the index change or after both have.
AnimationPosePlayable* AnimationStateMachineMixerPlayable::GetPoseInput() const
{
    return static_cast<AnimationPosePlayable*>(GetAnimationInput(m_PoseInputIndex));
}

bool AnimationStateMachineMixerPlayable::SideHasInput(StateMachineSide side) const
{
    // A frozen pose has no leaves to count, so being connected is enough.
    if (side == kStateMachineCurrentSide && m_PoseInputIndex == 0)
        return GetSideInput(side) != nullptr;
    const AnimationBlendTreePlayable* tree = GetSideBlendTree(side);
    return tree != nullptr && tree->GetActiveLeafCount() > 0;
}

void AnimationStateMachineMixerPlayable::Reconnect(std::initializer_list<std::pair<Playable*, int32_t>> inputs)
{
    // The children trade places, so every listed slot is emptied before one is filled. Callers
    // must fetch the child pointers beforehand. A null child leaves its slot empty.
    for (const auto& input : inputs)
        DisconnectInput(this, input.second);
    for (const auto& input : inputs)
        if (input.first != nullptr)
            Connect(input.first, 0, this, input.second);
    // Moving the sides is the state machine's own business, not a change of the graph: the
    // animator must not rebind for it (a rebind would drop what the pose just captured).
    m_InputsChanged = 0;
}

// Makes the next side the current one. From tree A, tree B, pose the inputs become B, A, pose;
// from the frozen layout pose, B, A they become B, A, pose as well.
void AnimationStateMachineMixerPlayable::SwapSides()
{
    Playable* current = GetInputCount() > 0 ? GetInput(0).child : nullptr;
    Playable* next = GetInputCount() > 1 ? GetInput(1).child : nullptr;
    if (m_PoseInputIndex != 0)
    {
        Reconnect({{next, 0}, {current, 1}});
        if (AnimationBlendTreePlayable* fresh = GetSideBlendTree(kStateMachineNextSide); fresh && m_Clips)
        {
            const StateConstant none;
            // A null tree sets the active leaf count to 0, so SideHasInput is false for the next
            // side until a state is assigned to it.
            fresh->AssignLeafClips(nullptr, none, *m_Clips);
            fresh->ClearLeafWeights();
        }
    }
    else
    {
        Playable* unfrozen = GetInputCount() > 2 ? GetInput(2).child : nullptr;
        Reconnect({{next, 0}, {unfrozen, 1}, {current, 2}});
        // Must come before GetPoseInput, which would otherwise take the blend tree now at input 0
        // for the pose.
        m_PoseInputIndex = 2;
        NoteGraphChange();
        if (AnimationPosePlayable* pose = GetPoseInput())
            pose->SetIKOnFeet(false);
    }
    SetInputWeight(1, 0.0f);
    SetInputWeight(2, 0.0f);
}

// Puts the pose at input 0 and parks the current tree where the pose was: A, B, pose becomes pose,
// B, A. The next side stays connected throughout. The pose is fetched while m_PoseInputIndex still
// names its old input, and the index changes only after the reconnect.
void AnimationStateMachineMixerPlayable::FreezeSource(bool ikOnFeet, bool sourceSideEmpty)
{
    m_SourceSideEmpty = sourceSideEmpty;
    AnimationPosePlayable* pose = GetPoseInput();
    if (pose != nullptr)
        pose->SetIKOnFeet(ikOnFeet);
    Playable* current = GetInputCount() > 0 ? GetInput(0).child : nullptr;
    Reconnect({{pose, 0}, {current, m_PoseInputIndex}});
    SetInputWeight(2, 0.0f);
    m_PoseInputIndex = 0;
    NoteGraphChange();
}

void AnimationStateMachineMixerPlayable::SyncWithMemory(bool sourceFrozen, bool ikOnFeet)
{
    // Nothing happens when the layout already agrees with the memory.
    if (m_PoseInputIndex == 0 && !sourceFrozen)
        SwapSides();
    else if (m_PoseInputIndex != 0 && sourceFrozen)
        FreezeSource(ikOnFeet, false);
}

void AnimationStateMachineMixerPlayable::SetSideWeights(float current, float next)
{
    SetInputWeight(0, current);
    SetInputWeight(1, next);
}

void AnimationStateMachineMixerPlayable::RequestPoseCapture()
{
    // Only raises the flag; the copy is made in the pose's PrepareBindings, from the output it is
    // given there.
    if (AnimationPosePlayable* pose = GetPoseInput())
        pose->SetCapturePending(true);
}

void AnimationStateMachineMixerPlayable::SetSideBlendTree(StateMachineSide side, const BlendTreeConstant* tree,
                                                          const StateConstant& state, const BlendTreeClipTable&)
{
    // Uses m_Clips and not the table passed in: leaves need AnimationClip pointers, and a
    // BlendTreeClipTable made by AsBlendTreeClips carries only the constants.
    if (AnimationBlendTreePlayable* player = GetSideBlendTree(side); player != nullptr && m_Clips != nullptr)
        player->AssignLeafClips(tree, state, *m_Clips);
}

void AnimationStateMachineMixerPlayable::ClearSideWeights(StateMachineSide side)
{
    if (AnimationBlendTreePlayable* player = GetSideBlendTree(side))
        player->ClearLeafWeights();
}

void AnimationStateMachineMixerPlayable::SetSideLeaves(StateMachineSide side, const BlendTreeOutput& leaves,
                                                       const StateConstant&, bool mirror, float cycleOffset)
{
    if (AnimationBlendTreePlayable* player = GetSideBlendTree(side))
        player->SetLeafWeights(leaves, mirror, cycleOffset);
}

bool AnimationStateMachineMixerPlayable::SetSideTime(StateMachineSide side, const StateSideTime& time)
{
    AnimationBlendTreePlayable* player = GetSideBlendTree(side);
    // A frozen current side gives false too, as it has no leaves to step.
    return player != nullptr && player->SetLeafTimes(time);
}

void AnimationStateMachineMixerPlayable::SetSideKeepValues(StateMachineSide side, bool keep)
{
    if (AnimationBlendTreePlayable* player = GetSideBlendTree(side))
        player->SetKeepValues(keep);
}
