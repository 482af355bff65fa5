/*
 * Evaluates several child playables as ordered layers and combines their animation values, human
 * poses and root motion into one output. Each input has a settings record in m_Layers, and
 * AllocateEvaluationMemory gives it an output buffer and a per-channel mask built from its
 * skeleton mask. EvaluateMotion and EvaluateValues share the Drive template, which runs each
 * playing layer into its own buffer, masks the result and blends it over the layers below. A lone
 * override layer skips that blending: it writes straight into the caller's output and is then
 * mirrored into its buffer. A new skeleton mask or layer count takes effect in those buffers only
 * when they are allocated again, so such changes request a rebinding.
 */
#include "Modules/Animation/Director/AnimationLayerMixerPlayable.h"

#include "Modules/Animation/ravelon/Evaluation.h"
#include "Modules/Animation/ravelon/Human.h"
#include "Modules/Animation/ravelon/Skeleton.h"
#include "Modules/Animation/ravelon/ValueBlend.h"

#include <algorithm>
#include <vector>

using namespace ravelon;

namespace
{
    // Tests one bit of a mask spread over three 32-bit words. Callers must pass a bit from 0 to
    // 95: everything from 64 up reads word2, so bit 96 would wrap round to the bit of 64.
    bool LayerMaskSelects(const HumanPoseMask& mask, int32_t bit)
    {
        const uint32_t word = bit < 32 ? mask.word0 : bit < 64 ? mask.word1 : mask.word2;
        // Bit 57, for example, reads word1 and shifts it by 57 % 32 = 25.
        return (word >> (bit % 32) & 1u) != 0;
    }

    // A layer moves the body's root and reaches the IK goals only where its body mask says so
    // (bit 0 the root, bits 56-59 the four goals); its muscles are its own either way.
    void ResetUnmaskedRootAndGoals(human::HumanPose& pose, const HumanPoseMask& mask)
    {
        // The pose is changed in place, so a root the mask leaves out loses whatever the layer
        // evaluated for it.
        if (!LayerMaskSelects(mask, 0))
            pose.m_RootX = xform();
        // Goal 2 is tested through bit 58, and each goal is reset on its own.
        for (int32_t goal = 0; goal < human::kGoalCount; ++goal)
            if (!LayerMaskSelects(mask, 56 + goal))
                pose.m_GoalArray[goal].m_X = xform();
    }

    // Writes the channel counts in a fixed order: position, quaternion, scale, float, int. Callers
    // compare two such arrays element by element, so the order must stay the same for every mask.
    void LayerMaskCounts(const ValueArrayMask& mask, uint32_t (&counts)[5])
    {
        counts[0] = mask.m_PositionCount;
        counts[1] = mask.m_QuaternionCount;
        counts[2] = mask.m_ScaleCount;
        counts[3] = mask.m_FloatCount;
        counts[4] = mask.m_IntCount;
    }

    // True when no flag in any of the five arrays is off. An array with a count of 0 passes, since
    // all_of holds for an empty range.
    bool LayerMaskPassesAll(const ValueArrayMask& mask)
    {
        const auto all = [](const OffsetPtr<bool>& flags, uint32_t count)
        { return std::all_of(flags.Get(), flags.Get() + count, [](bool flag) { return flag; }); };
        return all(mask.m_PositionValues, mask.m_PositionCount) &&
               all(mask.m_QuaternionValues, mask.m_QuaternionCount) && all(mask.m_ScaleValues, mask.m_ScaleCount) &&
               all(mask.m_FloatValues, mask.m_FloatCount) && all(mask.m_IntValues, mask.m_IntCount);
    }

    // Whether a layer's skeleton mask keeps the bone a generic avatar takes its root motion from
    // (an element for the bone's path with a weight above 0). A human avatar's root is its body.
    bool MaskKeepsRootMotionBone(const std::vector<skeleton::SkeletonMaskElement>& mask,
                                 const animation::AvatarConstant* avatar)
    {
        // A human avatar gives false here, so on one a later layer with a skeleton mask does not
        // own the root, whatever bones that mask lists.
        if (avatar == nullptr || avatar->HasHuman() || !avatar->HasRootMotionNode())
            return false;
        const skeleton::Skeleton* skeleton = avatar->m_AvatarSkeleton.Get();
        const int32_t node = avatar->m_RootMotionBoneIndex;
        // The sign is tested before the cast, because a negative index cast to uint32_t would turn
        // into a huge one.
        if (skeleton == nullptr || node < 0 || uint32_t(node) >= skeleton->m_Count)
            return false;
        const uint32_t path = skeleton->m_ID[uint32_t(node)];
        // One matching element with a positive weight is enough; a matching element at weight 0
        // counts the same as none.
        return std::any_of(mask.begin(), mask.end(),
                           [path](const skeleton::SkeletonMaskElement& element)
                           { return element.m_PathHash == path && element.m_Weight > 0.0f; });
    }
} // namespace

AnimationLayerMixerPlayable::AnimationLayerMixerPlayable(int32_t kind) : AnimationPlayable(kind) {}

AnimationLayerMixerPlayable::~AnimationLayerMixerPlayable()
{
    // The layer buffers are held through plain pointers, so destroying the lists alone would not
    // free them.
    ReleaseEvaluationMemory();
}

// Keeps one settings record per input. The setters call it freely, since it returns at once when
// the sizes agree. A change of size asks for a rebinding because the buffers are made per layer;
// until they are made again, Drive runs only as many layers as have both a record and a buffer
// slot.
void AnimationLayerMixerPlayable::ResizeLayers()
{
    if (m_Layers.size() == size_t(GetInputCount()))
        return;
    m_Layers.resize(size_t(GetInputCount()));
    RequestRebinding();
    NoteGraphChange();
}

void AnimationLayerMixerPlayable::SetInputCount(int32_t count)
{
    AnimationPlayable::SetInputCount(count);
    // Has to follow the base call, because it takes the new size from GetInputCount.
    ResizeLayers();
}

bool AnimationLayerMixerPlayable::SetInput(Playable* child, int32_t index, int32_t sourceOutputPort)
{
    if (!AnimationPlayable::SetInput(child, index, sourceOutputPort))
        return false;
    // Connecting a child may have changed the input count, so the records are matched again; a
    // refused connection leaves them alone.
    ResizeLayers();
    return true;
}

// A layer carries two weights: the input weight, which Drive blends by, and the weight in its
// record, which CollectEventRecords uses as a gate. This call sets both to the same number, while
// SetLayerWeight sets only the second.
void AnimationLayerMixerPlayable::SetInputWeight(int32_t index, float weight)
{
    AnimationPlayable::SetInputWeight(index, weight);
    SetLayerWeight(index, weight);
}

void AnimationLayerMixerPlayable::SetLayerWeight(int32_t layer, float weight)
{
    ResizeLayers();
    if (layer >= 0 && size_t(layer) < m_Layers.size())
        m_Layers[size_t(layer)].weight = weight;
}

float AnimationLayerMixerPlayable::GetLayerWeight(int32_t layer) const
{
    // An index out of range reads as weight 0, which CollectEventRecords treats as a silent layer.
    return layer >= 0 && size_t(layer) < m_Layers.size() ? m_Layers[size_t(layer)].weight : 0.0f;
}

void AnimationLayerMixerPlayable::SetLayerAdditive(int32_t layer, bool additive)
{
    ResizeLayers();
    // Only a real change is noted. The flag matters to the shape of evaluation, since it decides
    // whether a lone layer may take the direct path in Drive.
    if (layer >= 0 && size_t(layer) < m_Layers.size() && m_Layers[size_t(layer)].additive != additive)
    {
        m_Layers[size_t(layer)].additive = additive;
        NoteGraphChange();
    }
}

void AnimationLayerMixerPlayable::SetLayer(int32_t layer, float inputWeight, float weight, bool additive)
{
    // Every controller sets each of its layers every frame, nearly always as they were: then
    // there is nothing to change or note.
    if (layer >= 0 && layer < GetInputCount() && m_Layers.size() == size_t(GetInputCount()) && inputWeight >= 0.0f &&
        GetInput(layer).weight == inputWeight && m_Layers[size_t(layer)].weight == weight &&
        m_Layers[size_t(layer)].additive == additive)
        return;
    // Must come before the record is written: SetInputWeight also stores inputWeight as the
    // layer's own weight. With an input weight of 1 and a layer weight of 0.5, the record briefly
    // holds 1 and then gets its 0.5 below; in the other order the 0.5 would be lost.
    SetInputWeight(layer, inputWeight);
    ResizeLayers();
    if (layer < 0 || size_t(layer) >= m_Layers.size())
        return;
    m_Layers[size_t(layer)].weight = weight;
    if (m_Layers[size_t(layer)].additive != additive)
        NoteGraphChange();
    m_Layers[size_t(layer)].additive = additive;
}

// Stores copies of both masks, so the caller's objects need not outlive the call. The body mask is
// read from the record at each evaluation, but the skeleton mask is turned into channel flags only
// in AllocateEvaluationMemory, hence the rebinding request.
void AnimationLayerMixerPlayable::SetLayerMask(int32_t layer, const HumanPoseMask& body,
                                               const skeleton::SkeletonMask* mask)
{
    ResizeLayers();
    if (layer < 0 || size_t(layer) >= m_Layers.size())
        return;
    LayerMixerLayer& record = m_Layers[size_t(layer)];
    record.bodyMask = body;
    // A null mask leaves this list empty, which means no restriction on the layer's channels and
    // also lets the layer own the root.
    record.skeletonMask.clear();
    if (mask != nullptr)
        record.skeletonMask.assign(mask->m_Data.Get(), mask->m_Data.Get() + mask->m_Count);
    RequestRebinding();
    NoteGraphChange();
}

// Builds the buffers, channel masks and first-layer shortcuts that evaluation relies on. It does
// nothing while memory is already allocated, so a changed skeleton mask needs a release first.
void AnimationLayerMixerPlayable::AllocateEvaluationMemory(const AnimationEvaluationContext& context)
{
    if (IsMemoryAllocated())
        return;
    // Brings the records in line with the inputs before n is taken from them, so that each input
    // gets a buffer slot.
    ResizeLayers();
    const size_t n = m_Layers.size();
    m_LayerOutputs.assign(n, nullptr);
    m_LayerMasks.assign(n, nullptr);
    m_LayerMaskShapes.assign(n, MaskShape());
    // Working copy of what the layers below have produced, refreshed by Drive before each layer is
    // evaluated.
    m_LowerValues = ValueArray::CreateFromConstant(context.m_Values, m_EvaluationAllocator);
    for (size_t i = 0; i < n; ++i)
    {
        m_LayerOutputs[i] =
            animation::CreateEvaluationOutput(context.m_Values, context.m_Human, 1, m_EvaluationAllocator);
        m_LayerMasks[i] = CreateValueArrayMask(context.m_Values, m_EvaluationAllocator);
        // The slot stays in the lists even when one of the two could not be made, so indexes still
        // match the layers; Drive passes over a layer with a null entry.
        if (m_LayerOutputs[i] == nullptr || m_LayerMasks[i] == nullptr)
            continue;
        // The buffer is read before it is first written: DriveSoleLayer hands layer 0's values to
        // its input as the defaults. Starting from the default values gives that first evaluation
        // something meaningful.
        if (context.m_DefaultValues != nullptr)
            ValueArrayCopy(*context.m_DefaultValues, *m_LayerOutputs[i]->m_Values);
        // Everything passes at first, which is the final state for a layer without a skeleton
        // mask.
        ValueArrayMaskFill(*m_LayerMasks[i], true);
        const std::vector<skeleton::SkeletonMaskElement>& mask = m_Layers[i].skeletonMask;
        if (mask.empty() || context.m_Values == nullptr)
            continue;
        ValueArrayMask& flags = *m_LayerMasks[i];
        for (uint32_t e = 0; e < context.m_Values->m_Count; ++e)
        {
            const ValueConstant& entry = context.m_Values->m_ValueArray[e];
            // Float channels keep their flag on: a skeleton mask does not restrict them.
            if (entry.m_Type == kFloatType)
                continue;
            // An entry with ID 0 is kept whatever the mask says. Any other needs an element of the
            // same path hash with a positive weight. Given elements A at 1 and B at 0, channels of
            // A stay, while those of B and of an unlisted C are switched off.
            bool allowed = entry.m_ID == 0;
            for (const skeleton::SkeletonMaskElement& element : mask)
                allowed = allowed || (element.m_PathHash == entry.m_ID && element.m_Weight > 0.0f);
            switch (entry.m_Type)
            {
            case kPositionType:
                // m_Index counts within the entry's own type, so it is checked against the count
                // of that type's array.
                if (entry.m_Index < flags.m_PositionCount)
                    flags.m_PositionValues[entry.m_Index] = allowed;
                break;
            case kQuaternionType:
                if (entry.m_Index < flags.m_QuaternionCount)
                    flags.m_QuaternionValues[entry.m_Index] = allowed;
                break;
            case kScaleType:
                if (entry.m_Index < flags.m_ScaleCount)
                    flags.m_ScaleValues[entry.m_Index] = allowed;
                break;
            case kInt32Type:
                if (entry.m_Index < flags.m_IntCount)
                    flags.m_IntValues[entry.m_Index] = allowed;
                break;
            default:
                break;
            }
        }
    }
    // The shapes summarise the finished flags, so they are taken after the masks are filled. They
    // let ApplyLayerMask skip its work without scanning the flags at each evaluation.
    for (size_t i = 0; i < n; ++i)
        if (m_LayerMasks[i] != nullptr)
        {
            LayerMaskCounts(*m_LayerMasks[i], m_LayerMaskShapes[i].counts);
            m_LayerMaskShapes[i].passesAll = LayerMaskPassesAll(*m_LayerMasks[i]);
        }
    if (n > 0)
    {
        // These are second references to slot 0, kept for the direct path; the lists remain the
        // owners.
        m_FirstLayerOutput = m_LayerOutputs[0];
        m_FirstLayerMask = m_LayerMasks[0];
        m_FirstLayerMaskShape = m_LayerMaskShapes[0];
        m_FirstLayerPrefetchCount = 0;
        // Notes the addresses that mirroring layer 0 will write, for DriveSoleLayer to prefetch.
        // Empty arrays are left out, and addresses beyond the last slot are dropped, which costs
        // only a hint and never changes a result.
        const auto remember = [this](const void* p, uint32_t count)
        {
            if (p != nullptr && count != 0 && m_FirstLayerPrefetchCount < kFirstLayerPrefetchSlots)
                m_FirstLayerPrefetch[m_FirstLayerPrefetchCount++] = p;
        };
        if (const animation::EvaluationOutput* mirror = m_FirstLayerOutput)
        {
            remember(mirror, 1);
            if (const ValueArray* v = mirror->m_Values)
            {
                remember(v, 1);
                remember(v->m_PositionValues.Get(), v->m_PositionCount);
                remember(v->m_QuaternionValues.Get(), v->m_QuaternionCount);
                remember(v->m_ScaleValues.Get(), v->m_ScaleCount);
                remember(v->m_FloatValues.Get(), v->m_FloatCount);
                remember(v->m_IntValues.Get(), v->m_IntCount);
            }
            if (const ValueArrayMask* m = mirror->m_ValueMask)
            {
                remember(m, 1);
                remember(m->m_PositionValues.Get(), m->m_PositionCount);
                remember(m->m_QuaternionValues.Get(), m->m_QuaternionCount);
                remember(m->m_ScaleValues.Get(), m->m_ScaleCount);
                remember(m->m_FloatValues.Get(), m->m_FloatCount);
            }
            remember(mirror->m_Motion, 1);
        }
    }
    // The first layer's output, mask and shape are new.
    NoteGraphChange();
    AnimationPlayable::AllocateEvaluationMemory(context);
}

// Destroys what the lists hold and then empties them, leaving no stale pointer for a later
// evaluation or a second release.
void AnimationLayerMixerPlayable::ReleaseEvaluationMemory()
{
    for (animation::EvaluationOutput* output : m_LayerOutputs)
        animation::DestroyEvaluationOutput(output, m_EvaluationAllocator);
    for (ValueArrayMask* mask : m_LayerMasks)
        DestroyValueArrayMask(mask, m_EvaluationAllocator);
    m_LayerOutputs.clear();
    m_LayerMasks.clear();
    m_LayerMaskShapes.clear();
    // Only cleared, not destroyed: it refers to the same object as slot 0, which the loop above
    // has already destroyed.
    m_FirstLayerOutput = nullptr;
    m_FirstLayerMask = nullptr;
    m_FirstLayerMaskShape = MaskShape();
    m_FirstLayerPrefetchCount = 0;
    DestroyValueArray(m_LowerValues, m_EvaluationAllocator);
    m_LowerValues = nullptr;
    NoteGraphChange();
    AnimationPlayable::ReleaseEvaluationMemory();
}

// Switches off, in place, each flag of mask that the layer's own mask has off. A null layer mask
// restricts nothing.
void AnimationLayerMixerPlayable::ApplyLayerMask(const ValueArrayMask* layerMask, const MaskShape& shape,
                                                 ValueArrayMask& mask)
{
    if (layerMask == nullptr)
        return;
    // Combining with flags that are all on changes nothing, so the step is skipped, but only when
    // all five counts agree. With a different count the two masks do not describe the same
    // channels one for one, and the full operation runs.
    if (shape.passesAll)
    {
        uint32_t counts[5];
        LayerMaskCounts(mask, counts);
        if (std::equal(counts, counts + 5, shape.counts))
            return;
    }
    ValueArrayMaskAnd(*layerMask, mask);
}

// Gives the child of a lone override layer whose channel mask would leave the output's flags
// unchanged, and null in every other case, including before allocation, when there are no layer
// outputs.
AnimationPlayable* AnimationLayerMixerPlayable::GetSoleUnmaskedLayerInput(const ValueArrayMask& output) const
{
    // Written as a negated comparison so that a NaN weight is refused along with zero and negative
    // ones.
    if (std::min(m_Layers.size(), m_LayerOutputs.size()) != 1 || m_Layers[0].additive ||
        m_FirstLayerOutput == nullptr || !(GetInputWeight(0) > 0.0f))
        return nullptr;
    if (m_FirstLayerMask != nullptr)
    {
        uint32_t counts[5];
        LayerMaskCounts(output, counts);
        if (!m_FirstLayerMaskShape.passesAll || !std::equal(counts, counts + 5, m_FirstLayerMaskShape.counts))
            return nullptr;
    }
    return GetAnimationInput(0);
}

// The base layer, a layer without a skeleton mask, and on a generic avatar whose root motion
// comes from a bone a layer whose mask keeps that bone.
bool AnimationLayerMixerPlayable::LayerOwnsRoot(const AnimationEvaluationContext& context, const LayerMixerLayer& layer,
                                                size_t index)
{
    // The base layer owns the root even when it has a skeleton mask, so the avatar is looked up
    // only for later layers that have one.
    return index == 0 || layer.skeletonMask.empty() || MaskKeepsRootMotionBone(layer.skeletonMask, context.m_Avatar);
}

// Where the pass restricts the root to the body masks, a layer places the root only when it owns
// it and, on a humanoid, its body mask keeps the root.
bool AnimationLayerMixerPlayable::LayerMovesRoot(const AnimationEvaluationContext& context,
                                                 const AnimationEvaluationRecord& record, const LayerMixerLayer& layer,
                                                 size_t index)
{
    // Without the flag no layer is held back here; its channel mask has still been applied to the
    // root's flags by the time Drive asks.
    if (!record.m_BodyMaskFlag)
        return true;
    // The body mask's root bit counts only for a humanoid; on a generic avatar ownership alone
    // decides.
    return LayerOwnsRoot(context, layer, index) && !(context.m_Human && !LayerMaskSelects(layer.bodyMask, 0));
}

// A lone override layer plays straight into the output, whatever its weight.
template <bool Values>
void AnimationLayerMixerPlayable::DriveSoleLayer(const AnimationEvaluationContext& context,
                                                 const AnimationEvaluationRecord& record, AnimationPassOutput& output)
{
    animation::EvaluationOutput& out = *output.m_Output;
    AnimationPlayable* input = GetAnimationInput(0);
    // With no child connected, the output reports no values and no move, and the mirror keeps what
    // it had.
    if (input == nullptr)
    {
        ValueArrayMaskClear(*out.m_ValueMask);
        animation::ResetEvaluationMotion(out);
        return;
    }
    for (int32_t p = 0; p < m_FirstLayerPrefetchCount; ++p)
        __builtin_prefetch(m_FirstLayerPrefetch[p], 1);
    // The caller's record is constant, so the layer's settings go into a copy.
    AnimationEvaluationRecord layerRecord = record;
    layerRecord.m_Additive = m_Layers[0].additive;
    layerRecord.m_BodyMask = &m_Layers[0].bodyMask;
    // A state at part weight keeps, for the rest of the weight, what the layer gave last.
    layerRecord.m_DefaultsOverride = m_FirstLayerOutput->m_Values;
    // Evaluation comes before mirroring in both branches. The child reads the mirror's values as
    // its defaults while it runs, so they must still be those of the last evaluation.
    if constexpr (Values)
    {
        input->EvaluateValues(context, layerRecord, output);
        MirrorSoleLayerValues(out);
    }
    else
    {
        input->EvaluateMotion(context, layerRecord, output);
        MirrorSoleLayerMotion(context, record, out);
    }
}

// Layer output 0 mirrors what was evaluated: an interrupted transition's frozen pose is
// captured from it. The state-machine pass has written only the move, the root and the floats,
// so only those are taken from it.
void AnimationLayerMixerPlayable::MirrorSoleLayerMotion(const AnimationEvaluationContext& context,
                                                        const AnimationEvaluationRecord& record,
                                                        animation::EvaluationOutput& out)
{
    animation::EvaluationOutput& mirror = *m_FirstLayerOutput;
    if (record.m_ApplyRootMotion)
        animation::CopyEvaluationMotion(out, mirror);
    // The move is mirrored before this test, since it may be wanted even when neither the root
    // transform nor the floats were evaluated.
    if (!context.m_HasRootTransform && !record.m_ValuesFlag)
        return;
    // Narrows the caller's flags as well as the mirrored ones: a channel the layer masks out is
    // then not reported as written by either.
    ApplyLayerMask(m_FirstLayerMask, m_FirstLayerMaskShape, *out.m_ValueMask);
    if (context.m_HasRootTransform)
    {
        ValueArrayCopyTransform(context.m_RootPositionIndex, context.m_RootRotationIndex, context.m_RootScaleIndex,
                                *out.m_Values, *mirror.m_Values);
        ValueArrayMaskCopyTransform(context.m_RootPositionIndex, context.m_RootRotationIndex, context.m_RootScaleIndex,
                                    *out.m_ValueMask, *mirror.m_ValueMask);
    }
    if (record.m_ValuesFlag)
    {
        ValueArrayCopyFloats(*out.m_Values, *mirror.m_Values);
        ValueArrayMaskCopyFloats(*out.m_ValueMask, *mirror.m_ValueMask);
    }
}

void AnimationLayerMixerPlayable::MirrorSoleLayerValues(animation::EvaluationOutput& out)
{
    animation::EvaluationOutput& mirror = *m_FirstLayerOutput;
    ApplyLayerMask(m_FirstLayerMask, m_FirstLayerMaskShape, *out.m_ValueMask);
    // Copies only flagged channels, so a channel not written this time keeps its earlier value in
    // the mirror and can serve as the default next time.
    ValueArrayCopyMasked(*out.m_Values, *mirror.m_Values, *out.m_ValueMask);
    // Adds flags to the mirror instead of replacing them, which keeps those that
    // MirrorSoleLayerMotion has put there.
    ValueArrayMaskOr(*out.m_ValueMask, *mirror.m_ValueMask);
    if (out.m_HumanPose == nullptr || mirror.m_HumanPose == nullptr)
        return;
    // Done on the output's pose before it is copied, so that the output and the mirror agree on
    // the root and goals.
    ResetUnmaskedRootAndGoals(*out.m_HumanPose, m_Layers[0].bodyMask);
    // The human pose helpers take the destination first, whereas the value array helpers around
    // them take the source first.
    human::HumanPoseCopyMasked(*mirror.m_HumanPose, *out.m_HumanPose, m_Layers[0].bodyMask);
    if (out.m_SecondHumanPose != nullptr && mirror.m_SecondHumanPose != nullptr)
        human::HumanPoseCopyMasked(*mirror.m_SecondHumanPose, *out.m_SecondHumanPose, m_Layers[0].bodyMask);
    mirror.m_HumanPosesWritten = out.m_HumanPosesWritten;
}

// Runs one pass over the layers from the lowest up. The template flag picks the pass at compile
// time: false for the move, root transform and floats, true for the full set of values and the
// human poses.
template <bool Values>
void AnimationLayerMixerPlayable::Drive(const AnimationEvaluationContext& context,
                                        const AnimationEvaluationRecord& record, AnimationPassOutput& output)
{
    animation::EvaluationOutput* out = output.m_Output;
    if (out == nullptr || out->m_ValueMask == nullptr || out->m_Values == nullptr)
        return;
    const auto pass = [&](AnimationPlayable& input, const AnimationEvaluationRecord& r, AnimationPassOutput& into)
    {
        if constexpr (Values)
            input.EvaluateValues(context, r, into);
        else
            input.EvaluateMotion(context, r, into);
    };
    const size_t n = std::min(m_Layers.size(), m_LayerOutputs.size());
    // An override from the caller comes first, so a mixer playing as a layer of another one blends
    // against the values below it there.
    const ValueArray* defaults =
        record.m_DefaultsOverride != nullptr ? record.m_DefaultsOverride : context.m_DefaultValues;
    // An additive layer does not qualify even when alone, because it has to be added to something
    // instead of standing in for the output.
    if (n == 1 && !m_Layers[0].additive && m_FirstLayerOutput != nullptr)
    {
        DriveSoleLayer<Values>(context, record, output);
        return;
    }
    animation::ResetEvaluationMotion(*out);
    // Cleared before the early return below, so that an output with no usable layers claims no
    // values instead of keeping old flags.
    ValueArrayMaskClear(*out->m_ValueMask);
    if (n == 0 || m_LowerValues == nullptr || defaults == nullptr)
        return;
    // Copied whole once; the copies inside the loop then need to carry over only the channels
    // flagged by the layers so far.
    ValueArrayCopy(*out->m_Values, *m_LowerValues);
    // A humanoid's layers blend their poses over the ones below, through their body masks.
    const bool humanPoses = Values && out->m_HumanPose != nullptr;
    if (humanPoses)
    {
        human::HumanPoseReset(*out->m_HumanPose);
        out->m_HumanPosesWritten = 0;
    }
    for (size_t i = 0; i < n; ++i)
    {
        const float w = GetInputWeight(int32_t(i));
        AnimationPlayable* input = GetAnimationInput(int32_t(i));
        animation::EvaluationOutput* layerOutput = m_LayerOutputs[i];
        // A skipped layer leaves the blend of the layers below as it is. The negated test also
        // skips a NaN weight, and an input still waiting out its delay counts as not playing.
        if (!(w > 0.0f) || input == nullptr || input->GetDelay() > 0.0 || layerOutput == nullptr ||
            m_LayerMasks[i] == nullptr)
            continue;
        // Brings the lower values up to date with the layers already blended. This layer's input
        // gets them as its defaults, so they must be current before it is evaluated: for layer 2
        // they hold the result of layers 0 and 1.
        ValueArrayCopyMasked(*out->m_Values, *m_LowerValues, *out->m_ValueMask);
        AnimationEvaluationRecord layerRecord = record;
        layerRecord.m_Additive = m_Layers[i].additive;
        layerRecord.m_BodyMask = &m_Layers[i].bodyMask;
        layerRecord.m_DefaultsOverride = m_LowerValues;
        AnimationPassOutput into;
        into.m_Output = layerOutput;
        // The buffer still holds the flags of an earlier evaluation. Left set, they would let old
        // channels or an old pose be blended as though this layer had just written them.
        ValueArrayMaskClear(*layerOutput->m_ValueMask);
        layerOutput->m_HumanPosesWritten = 0;
        pass(*input, layerRecord, into);
        if (humanPoses && layerOutput->m_HumanPose != nullptr && layerOutput->m_HumanPosesWritten)
        {
            if (m_Layers[i].additive)
                human::HumanPoseAddMasked(*out->m_HumanPose, *layerOutput->m_HumanPose, m_Layers[i].bodyMask, w);
            else
                human::HumanPoseBlendMasked(*out->m_HumanPose, *layerOutput->m_HumanPose, m_Layers[i].bodyMask, w);
            out->m_HumanPosesWritten = 1;
        }
        // One layer asking for IK is enough, whatever its weight.
        output.m_IKOnFeet |= into.m_IKOnFeet;
        output.m_SecondIK |= into.m_SecondIK;
        // Must run before the blends below, which take these flags to tell which of the layer's
        // channels take part.
        ApplyLayerMask(m_LayerMasks[i], m_LayerMaskShapes[i], *layerOutput->m_ValueMask);
        if constexpr (Values)
            ValueArrayBlendLayer(*defaults, *layerOutput->m_Values, *layerOutput->m_ValueMask, m_Layers[i].additive,
                                 *out->m_Values, *out->m_ValueMask, w);
        else
        {
            // This pass blends only the root transform and, on request, the floats; the other
            // channels are left to the values pass.
            if (context.m_HasRootTransform && LayerMovesRoot(context, record, m_Layers[i], i))
                TransformBlendLayer(context.m_RootPositionIndex, context.m_RootRotationIndex, context.m_RootScaleIndex,
                                    *defaults, *layerOutput->m_Values, *layerOutput->m_ValueMask, m_Layers[i].additive,
                                    *out->m_Values, w, *out->m_ValueMask);
            if (record.m_ValuesFlag)
                ValueArrayBlendLayerFloats(*defaults, *layerOutput->m_Values, *layerOutput->m_ValueMask,
                                           m_Layers[i].additive, *out->m_Values, *out->m_ValueMask, w);
            // Root motion comes from the layers that own the root: the base layer, those
            // without a skeleton mask, and on a generic avatar whose root motion comes from a
            // bone, those whose mask keeps that bone; additive layers add none.
            const bool ownsRoot = LayerOwnsRoot(context, m_Layers[i], i);
            // Ownership alone is asked here, not LayerMovesRoot, so a body mask without the root
            // bit does not hold back the move itself.
            if (layerOutput->m_MotionWritten && record.m_ApplyRootMotion && !m_Layers[i].additive && ownsRoot &&
                out->m_Motion != nullptr && layerOutput->m_Motion != nullptr)
            {
                // From the reset motion (no move) a layer at partial weight moves the root by
                // part of its move; a later layer blends over the ones below by its weight.
                // A humanoid's feet come with the move (they carry the feet pivot), each foot
                // from the layers whose body mask has its goal.
                animation::MotionMask parts;
                parts.m_LeftFoot = human::HumanPoseMaskHasLeftFootGoal(m_Layers[i].bodyMask);
                parts.m_RightFoot = human::HumanPoseMaskHasRightFootGoal(m_Layers[i].bodyMask);
                animation::MotionOutputBlend(*out->m_Motion, *layerOutput->m_Motion, context.m_Human, parts, w);
            }
            out->m_MotionWritten |= layerOutput->m_MotionWritten;
        }
    }
}

void AnimationLayerMixerPlayable::EvaluateMotion(const AnimationEvaluationContext& context,
                                                 const AnimationEvaluationRecord& record, AnimationPassOutput& output)
{
    Drive<false>(context, record, output);
}

void AnimationLayerMixerPlayable::EvaluateValues(const AnimationEvaluationContext& context,
                                                 const AnimationEvaluationRecord& record, AnimationPassOutput& output)
{
    Drive<true>(context, record, output);
}

void AnimationLayerMixerPlayable::PrepareBindings(const AnimationEvaluationContext& context,
                                                  AnimationPassOutput& output)
{
    m_InputsChanged = 0;
    for (int32_t i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* input = GetAnimationInput(i))
        {
            AnimationPassOutput layer;
            // Each child is prepared against its own layer's buffer. Where no buffer slot exists,
            // for instance before allocation, the caller's output stands in.
            layer.m_Output = size_t(i) < m_LayerOutputs.size() ? m_LayerOutputs[size_t(i)] : output.m_Output;
            input->PrepareBindings(context, layer);
        }
}

void AnimationLayerMixerPlayable::CollectEventRecords(dynamic_array<AnimationEventRecord>& records, float weight)
{
    for (int32_t i = 0; i < GetInputCount(); ++i)
    {
        const float w = GetInputWeight(i);
        // The layer's own weight only opens or closes the gate and does not scale the events. With
        // an input weight of 0.5 and an incoming weight of 0.8 the child receives 0.4, whether the
        // layer weight is 1 or 0.1.
        if (w == 0.0f || !(GetLayerWeight(i) > 0.0f))
            continue;
        if (AnimationPlayable* input = GetAnimationInput(i))
            input->CollectEventRecords(records, w * weight);
    }
}
