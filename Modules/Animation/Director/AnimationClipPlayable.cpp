/*
 * Plays single animation clips and mixes the results of several playables by weight, writing
 * motion, human pose and curve values into an evaluation output. Buffers are allocated per binding
 * from the evaluation context, and a clip is sampled only once they exist. Evaluation comes in a
 * motion pass and a value pass; a clip samples in the motion pass when root motion needs it, and
 * otherwise stores its input for the value pass to sample. The mixer runs one blend routine for
 * both passes: a lone input at full weight writes straight into the caller's output, while several
 * inputs take turns in one scratch output and are added up.
 */
#include "Modules/Animation/Director/AnimationClipPlayable.h"

#include "Modules/Animation/ravelon/AvatarSteps.h"

#include "Modules/Animation/ravelon/Human.h"

#include "Modules/Animation/AnimationClip.h"
#include "Modules/Animation/ravelon/ClipEvaluation.h"
#include "Modules/Animation/ravelon/ClipMuscleConstant.h"
#include "Modules/Animation/ravelon/ValueBlend.h"

#include <algorithm>
#include <cmath>

// --- AnimationClipPlayable ---

AnimationClipPlayable::AnimationClipPlayable(int32_t kind) : AnimationPlayable(kind)
{
    SetAnimationKind(3);
}

AnimationClipPlayable::~AnimationClipPlayable()
{
    // In a destructor a virtual call reaches this class's own version, so the buffers of this
    // class are freed here before the base part is destroyed.
    ReleaseEvaluationMemory();
}

// Setting the same clip again returns early and so keeps the current binding and its event state.
// For a new clip this method only asks for a rebinding; the muscle clip, binding and sample
// buffers are replaced when memory is released and allocated again.
void AnimationClipPlayable::SetClip(AnimationClip* clip)
{
    if (clip == m_Clip)
        return;
    m_Clip = clip;
    // With no clip the duration is zero, so the time range of the former clip does not linger.
    SetDuration(clip != nullptr ? double(clip->MotionDuration()) : 0.0);
    RequestRebinding();
}

Object* AnimationClipPlayable::GetAnimationClip() const
{
    return m_Clip;
}

// Finds the clip's entry in the context, creates the sampling buffers and commits to them only if
// they all exist. A non-null m_MuscleClip is the sign of success that the other methods test
// before they sample. Calling it again with memory held only drops the evaluation state, which
// makes the next value pass sample afresh.
void AnimationClipPlayable::AllocateEvaluationMemory(const AnimationEvaluationContext& context)
{
    // A rebinding releases first: memory still held is this binding's, and is kept with the
    // event weight it has seen.
    m_Evaluated = false;
    m_SamplePending = false;
    if (IsMemoryAllocated() || m_Clip == nullptr)
        return;
    const ravelon::animation::ClipMuscleConstant* constant = m_Clip != nullptr ? m_Clip->GetBuiltMuscleClip() : nullptr;
    const ravelon::animation::AnimationSetClip* binding = nullptr;
    // Entries are matched by clip pointer and the first match wins. Without a match binding stays
    // null and no sampling buffers are created.
    for (uint32_t i = 0; constant != nullptr && i < context.m_ClipBindingCount; ++i)
        if (context.m_ClipBindings[i].clip == m_Clip)
        {
            binding = &context.m_ClipBindings[i];
            break;
        }
    const ravelon::animation::Clip* clip = constant != nullptr ? constant->m_Clip.Get() : nullptr;
    if (binding != nullptr && clip != nullptr)
    {
        m_ClipMemory = ravelon::animation::CreateClipMemoryForCurveCount(*clip, uint32_t(binding->totalCurveCount),
                                                                         m_EvaluationAllocator);
        // The output takes the larger of the two counts so that a curve index valid for either one
        // fits. A clip with 10 curves and a binding total of 12 gets room for 12 values.
        m_ClipOutput = ravelon::animation::CreateClipOutputOfSize(
            std::max(ravelon::animation::ClipCurveCount(*clip), uint32_t(binding->totalCurveCount)),
            m_EvaluationAllocator);
        // Translates a value index of the context into a curve index of this clip. If the index is
        // 2 and rows[2] holds 7, curve 7 drives that value; a missing table or a negative index
        // gives -1, meaning no curve. The index has to lie within the binding's table.
        const auto row = [](const int16_t* rows, int32_t index)
        { return rows != nullptr && index >= 0 ? rows[index] : -1; };
        m_RootPositionCurve = row(binding->positionCurves, context.m_RootPositionIndex);
        m_RootQuaternionCurve = row(binding->quaternionCurves, context.m_RootRotationIndex);
        // Euler curves are looked up only when the root has no quaternion curve, so the rotation
        // has one source at most. The rotation order is read only together with Euler curves.
        m_RootEulerCurve = m_RootQuaternionCurve == -1 ? row(binding->eulerCurves, context.m_RootRotationIndex) : -1;
        m_RootEulerOrder = m_RootEulerCurve == -1 ? 0 : row(binding->eulerOrders, context.m_RootRotationIndex);
        m_MotionCurves = ravelon::animation::HasMotionCurves(*constant) || ravelon::animation::HasRootCurves(*constant);
        const bool root =
            m_MotionCurves || m_RootPositionCurve != -1 || m_RootQuaternionCurve != -1 || m_RootEulerCurve != -1;
        // Root motion compares the sample at the current time with one at the previous time, so a
        // clip that can move the root needs a second set of buffers. Other clips go without, and
        // EvaluateMotion takes a null m_PreviousClipOutput as a reason to defer sampling.
        if (root)
        {
            m_PreviousClipMemory = ravelon::animation::CreateClipMemoryForCurveCount(
                *clip, uint32_t(binding->totalCurveCount), m_EvaluationAllocator);
            m_PreviousClipOutput = ravelon::animation::CreateClipOutputOfSize(
                std::max(ravelon::animation::ClipCurveCount(*clip), uint32_t(binding->totalCurveCount)),
                m_EvaluationAllocator);
        }
        // All or nothing: the previous-time buffers count only when the clip has root curves, and
        // any missing buffer leads to a full release, so m_MuscleClip is not set beside incomplete
        // memory.
        if (m_ClipMemory != nullptr && m_ClipOutput != nullptr &&
            (!root || (m_PreviousClipMemory != nullptr && m_PreviousClipOutput != nullptr)))
        {
            m_MuscleClip = constant;
            m_Binding = binding;
            // A clip bound again enters again: its next event window starts just before its
            // previous time.
            m_PreviousEventWeight = 0.0f;
            const ravelon::skeleton::Skeleton* chain =
                context.m_NodeValueIndex != nullptr && context.m_Avatar != nullptr
                    ? context.m_Avatar->m_RootMotionSkeleton.Get()
                    : nullptr;
            // The bone chain step needs at least two nodes. A pose that could not be created does
            // not fail the allocation, because EvaluateValues skips that step unless both poses
            // exist.
            if (chain != nullptr && chain->m_Count >= 2)
            {
                m_RootMotionLocal = ravelon::skeleton::CreateSkeletonPose(*chain, m_EvaluationAllocator);
                m_RootMotionGlobal = ravelon::skeleton::CreateSkeletonPose(*chain, m_EvaluationAllocator);
            }
            m_LoopTime = m_Clip->LoopsInTime();
            m_HumanClip = ravelon::animation::HasHumanCurves(*constant) || ravelon::animation::HasRootCurves(*constant);
            // Kept in seconds of clip time; MakeClipInput divides by it to turn playable time into
            // clip lengths.
            m_ClipLength = constant->m_StopTime - constant->m_StartTime;
            m_CurveTable = MakeCurveTable();
            // Keeping these addresses here lets Prefetch request the memory without first reading
            // through m_ClipMemory and m_ClipOutput, which would wait on the very data it wants to
            // bring in.
            m_PrefetchCache = m_ClipMemory->m_Cache.Get();
            m_PrefetchCacheBytes = uint32_t(sizeof(ravelon::animation::CurveSegment) * m_ClipMemory->m_CacheCount);
            m_PrefetchValues = m_ClipOutput->m_Values.Get();
            m_PrefetchClip = clip;
            // The cached table is used only when the output holds no integer values, so it drops
            // the object-reference mapping. With integers present, SampleOnlyClip and
            // EvaluateValues build a complete table instead.
            m_CurveTable.intMapped = nullptr;
            m_CurveTable.mapping = nullptr;
            m_CurveTable.mappingCount = 0;
            // Has to follow the assignments of m_MuscleClip and m_Binding, since it reads both,
            // directly and through MakeCurveTable.
            AllocateAdditiveReference(context);
        }
        else
            ReleaseEvaluationMemory();
    }
    m_Evaluated = false;
    m_SamplePending = false;
    // Also reached when no binding matched or a buffer was missing; the null m_MuscleClip then
    // tells the evaluation methods that there is nothing to sample.
    AnimationPlayable::AllocateEvaluationMemory(context);
}

// Has ValuesFromDeltas produce start, stop and reference values and keeps only the reference. A
// clip that stores fewer deltas than it has bound curves, say 10 for 12, gets no reference, and an
// additive value pass then leaves out the subtraction.
void AnimationClipPlayable::AllocateAdditiveReference(const AnimationEvaluationContext& context)
{
    // The reference is the same every frame: taken once for every value the clip animates.
    if (context.m_Values == nullptr || uint32_t(m_Binding->totalCurveCount) > m_MuscleClip->m_ValueArrayDeltaCount)
        return;
    // The start and stop arrays and the mask are needed only during this call, so they come from a
    // temporary allocator and are destroyed on both paths below. Only the reference uses the
    // playable's own allocator, because it lives as long as the binding.
    ravelon::memory::HeapAllocator temp(kMemTempAlloc);
    ravelon::ValueArray* start = ravelon::ValueArray::CreateFromConstant(context.m_Values, temp);
    ravelon::ValueArray* stop = ravelon::ValueArray::CreateFromConstant(context.m_Values, temp);
    ravelon::ValueArrayMask* all = ravelon::CreateValueArrayMask(context.m_Values, temp);
    m_AdditiveReference = ravelon::ValueArray::CreateFromConstant(context.m_Values, m_EvaluationAllocator);
    if (start != nullptr && stop != nullptr && all != nullptr && m_AdditiveReference != nullptr)
    {
        // A full mask asks for every value, so the result does not depend on the mask of a
        // particular evaluation.
        ravelon::ValueArrayMaskFill(*all, true);
        // A complete table is built here because m_CurveTable has already lost its
        // object-reference mapping.
        ravelon::animation::ValuesFromDeltas(*m_MuscleClip, MakeCurveTable(), *all, *start, *stop,
                                             *m_AdditiveReference);
    }
    else
    {
        ravelon::DestroyValueArray(m_AdditiveReference, m_EvaluationAllocator);
        m_AdditiveReference = nullptr;
    }
    ravelon::DestroyValueArrayMask(all, temp);
    ravelon::DestroyValueArray(stop, temp);
    ravelon::DestroyValueArray(start, temp);
}

// Gathers pointers into the binding and the clip without copying the arrays, so the table is valid
// only while both stay alive and unchanged. m_Binding and m_Clip must be set.
ravelon::animation::ClipCurveIndexTable AnimationClipPlayable::MakeCurveTable() const
{
    ravelon::animation::ClipCurveIndexTable table;
    table.transforms.position = m_Binding->positionCurves;
    table.transforms.quaternion = m_Binding->quaternionCurves;
    table.transforms.euler = m_Binding->eulerCurves;
    table.transforms.eulerOrder = m_Binding->eulerOrders;
    table.transforms.scale = m_Binding->scaleCurves;
    table.floatCurves = m_Binding->floatCurves;
    table.intCurves = m_Binding->discreteCurves;
    // Object-reference curves sample indices into the clip's reference table: the value is the
    // referenced object's instance ID.
    const auto& references = m_Clip->GetBindingConstant().pptrCurveMapping;
    table.intMapped = m_Binding->discreteIsPPtr;
    // The reference list is handed over as raw bytes with a stride: entry i starts i times
    // mappingStride bytes in. An empty list gives a null pointer together with a count of zero.
    table.mapping = references.empty() ? nullptr : reinterpret_cast<const uint8_t*>(references.data());
    table.mappingCount = uint32_t(references.size());
    table.mappingStride = uint32_t(sizeof(PPtr<Object>));
    return table;
}

// Destroys the buffers and puts the binding state back to its unbound values. Pointers are nulled
// after they are destroyed, so a repeated call, such as the one from the destructor, does not free
// them twice. The previous event weight is not touched here; the next successful allocation clears
// it.
void AnimationClipPlayable::ReleaseEvaluationMemory()
{
    ravelon::DestroyValueArray(m_AdditiveReference, m_EvaluationAllocator);
    m_AdditiveReference = nullptr;
    ravelon::animation::DestroyClipMemory(m_ClipMemory, m_EvaluationAllocator);
    ravelon::animation::DestroyClipOutput(m_ClipOutput, m_EvaluationAllocator);
    ravelon::animation::DestroyClipMemory(m_PreviousClipMemory, m_EvaluationAllocator);
    ravelon::animation::DestroyClipOutput(m_PreviousClipOutput, m_EvaluationAllocator);
    m_ClipMemory = nullptr;
    m_ClipOutput = nullptr;
    m_PreviousClipMemory = nullptr;
    m_PreviousClipOutput = nullptr;
    ravelon::skeleton::DestroySkeletonPose(m_RootMotionLocal, m_EvaluationAllocator);
    ravelon::skeleton::DestroySkeletonPose(m_RootMotionGlobal, m_EvaluationAllocator);
    m_RootMotionLocal = nullptr;
    m_RootMotionGlobal = nullptr;
    // -1 stands for no curve. Zero would be a valid curve index and would make the first curve
    // look like root motion.
    m_RootPositionCurve = m_RootQuaternionCurve = m_RootEulerCurve = -1;
    m_RootEulerOrder = 0;
    m_MotionCurves = false;
    m_MuscleClip = nullptr;
    m_Binding = nullptr;
    m_HumanClip = false;
    m_SamplePending = false;
    m_ClipLength = 0.0f;
    m_CurveTable = ravelon::animation::ClipCurveIndexTable();
    // These point into the buffers just destroyed and into the clip, so they have to be dropped
    // along with them.
    m_PrefetchCache = m_PrefetchValues = m_PrefetchClip = nullptr;
    m_PrefetchCacheBytes = 0;
    AnimationPlayable::ReleaseEvaluationMemory();
}

// Adds a record of the clip time passed since the previous step, then lets the base collect in
// turn. A clip whose weight has just fallen to zero still gets one last record; while the weight
// stays at zero there are none.
void AnimationClipPlayable::CollectEventRecords(dynamic_array<AnimationEventRecord>& records, float weight)
{
    if (m_Clip != nullptr && m_MuscleClip != nullptr && !m_Clip->GetEvents().empty())
    {
        // For weights 0, 0.5, 0.5 and 0 on successive calls, the second is entering and the fourth
        // is leaving, and the last three calls add a record. The stored weight must be updated
        // only after both tests.
        const bool entering = weight > 0.0f && m_PreviousEventWeight == 0.0f;
        const bool leaving = weight == 0.0f && m_PreviousEventWeight > 0.0f;
        m_PreviousEventWeight = weight;
        if (weight > 0.0f || leaving)
        {
            AnimationEventRecord record;
            record.clip = m_Clip;
            record.clipID = m_Clip->GetInstanceID();
            record.weight = weight;
            // The sign gives the direction of play; the window corrections below depend on it.
            record.speed = m_EventSpeedFactor * m_Direction;
            record.fireAtEnd = 1;
            const float start = m_MuscleClip->m_StartTime, stop = m_MuscleClip->m_StopTime;
            const float length = stop - start;
            // A clip without length would divide by zero, so its times are divided by 1 instead.
            const float scale = length > 0.0f ? length : 1.0f;
            const float cycleOffset = m_MuscleClip->m_CycleOffset + m_CycleOffset;
            float normalized = 0.0f, fromCycles = 0.0f, toCycles = 0.0f;
            // Times are turned from seconds into clip lengths: 3 seconds into a 2-second clip is
            // 1.5.
            const float fromTime = float(GetPreviousTime()) / scale, toTime = float(GetTime()) / scale;
            // Both ends wrap as the playable's time does now: a step across time 0 stays one
            // window through 0, not a wrapped start past its end.
            const bool reverse = GetTime() < 0.0;
            record.from = ravelon::animation::ComputeClipTime(m_LoopTime, normalized, fromCycles, reverse, fromTime,
                                                              start, stop, cycleOffset, m_Direction, -1.0f);
            record.to = ravelon::animation::ComputeClipTime(m_LoopTime, normalized, toCycles, reverse, toTime, start,
                                                            stop, cycleOffset, m_Direction, -1.0f);
            // Both ends come back as times within the clip, so a step over the loop point would
            // seem to run backwards. The end is moved on by the cycles crossed: in a clip from 0
            // to 2, a step from 1.8 to 0.3 of the next cycle becomes 1.8 to 2.3. Playing in
            // reverse, 0.3 to 1.8 of the cycle before becomes 0.3 to -0.2.
            if (toCycles > fromCycles && record.speed > 0.0f)
                record.to += length * (toCycles - fromCycles);
            else if (toCycles < fromCycles && record.speed < 0.0f)
                record.to -= length * (fromCycles - toCycles);
            // Moves the start a little against the direction of play, so an event lying exactly on
            // the entry time falls inside the window: from 0.5 it becomes 0.499999 going forward
            // and 0.500001 in reverse.
            if (entering)
                record.from -= std::copysign(1e-6f, record.speed);
            records.push_back(record);
        }
    }
    AnimationPlayable::CollectEventRecords(records, weight);
}

// Packs the playable's state for the sampler. Times are given in clip lengths and are not wrapped
// here, so 5 seconds into a 2-second clip is passed as 2.5. Without a muscle clip the length
// counts as zero, which gives time 0.
ravelon::animation::ClipInput AnimationClipPlayable::MakeClipInput(const AnimationEvaluationRecord& record) const
{
    const float length = m_MuscleClip != nullptr ? m_ClipLength : 0.0f;
    ravelon::animation::ClipInput input;
    // A clip without length holds one pose: it stands at its start whatever the time.
    input.m_Time = length > 0.0f ? float(GetTime()) / length : 0.0f;
    input.m_PreviousTime = length > 0.0f ? float(GetPreviousTime()) / length : 0.0f;
    input.m_Speed = m_Direction;
    input.m_Mirror = m_Mirror;
    input.m_CycleOffset = m_CycleOffset;
    input.m_BodyMask = record.m_BodyMaskFlag;
    input.m_SamplingFlag = m_SamplingFlag;
    input.m_FrameRate = m_SampleFrameRate;
    return input;
}

// Works in two steps, because the second reads pointers that the first brings into the cache. The
// mixer asks for the own fields two inputs ahead and for the memory behind them one input ahead,
// which leaves the first request time to finish.
void AnimationClipPlayable::Prefetch(PrefetchStep step) const
{
    if (step == kPrefetchOwnFields)
    {
        // Only addresses inside this object are formed here; no field is read, so this step does
        // not wait on memory itself.
        for (const void* p : {static_cast<const void*>(&m_MuscleClip), static_cast<const void*>(&m_CurveTable),
                              static_cast<const void*>(&m_PendingInput), static_cast<const void*>(&m_Direction),
                              static_cast<const void*>(&m_RootMotionEvaluated)})
            __builtin_prefetch(p);
        return;
    }
    if (m_MuscleClip == nullptr)
        return;
    for (const void* p : {static_cast<const void*>(m_MuscleClip), static_cast<const void*>(&m_MuscleClip->m_StartTime),
                          static_cast<const void*>(m_ClipMemory), static_cast<const void*>(m_ClipOutput),
                          m_PrefetchValues, m_PrefetchClip, static_cast<const void*>(m_CurveTable.floatCurves)})
        if (p != nullptr)
            __builtin_prefetch(p);
    // The cache of a clip with many curves is read line by line as it is sampled: the first
    // few lines are enough to start.
    const char* cache = static_cast<const char*>(m_PrefetchCache);
    // At most eight lines of 64 bytes are requested. A cache of 200 bytes takes four, at offsets
    // 0, 64, 128 and 192.
    const uint32_t bytes = std::min(m_PrefetchCacheBytes, 8u * 64u);
    for (uint32_t offset = 0; cache != nullptr && offset < bytes; offset += 64)
        __builtin_prefetch(cache + offset);
}

// Ends in one of three ways: without a clip the motion is reset, without a use for root motion the
// input is stored for SampleForValues, and otherwise the clip is sampled at the current and the
// previous time and its motion computed.
void AnimationClipPlayable::EvaluateMotion(const AnimationEvaluationContext& context,
                                           const AnimationEvaluationRecord& record, AnimationPassOutput& output)
{
    // Without root motion asked for no motion is written: the record stays as it is, marked
    // unwritten (a reset of it for every clip of every animator each frame costs more than
    // the sampling).
    if (output.m_Output != nullptr)
    {
        // Without a clip no later step fills the record, so it is reset here even if no root
        // motion was asked for.
        if (m_MuscleClip == nullptr || record.m_ApplyRootMotion)
            ravelon::animation::ResetEvaluationMotion(*output.m_Output);
        else
            output.m_Output->m_MotionWritten = 0;
    }
    // Set even when there is no clip, so that the value pass does not run the motion pass a second
    // time.
    m_Evaluated = true;
    m_SamplePending = false;
    if (m_MuscleClip == nullptr)
        return;
    ravelon::animation::ClipInput input = MakeClipInput(record);
    // Cleared on each pass that has a clip and set again only by ComputeMotionRecord's curve path.
    // Otherwise EvaluateValues could place the body relative to a motion frame left from an
    // earlier pass.
    m_RootMotionEvaluated = false;
    ravelon::animation::EvaluationOutput* out = output.m_Output;
    if (!record.m_ApplyRootMotion || out == nullptr || out->m_Motion == nullptr || m_PreviousClipOutput == nullptr)
    {
        // Nothing reads the sampled curves before the value pass: sampling there, right
        // before the values are taken, reads them while they are still in the cache (a
        // mixer's motion pass over many clips would have pushed them out).
        m_PendingInput = input;
        m_SamplePending = true;
        return;
    }
    // The returned cycle position is kept for the value pass, where the loop-pose correction is
    // weighted by it.
    m_NormalizedLocalTime =
        ravelon::animation::EvaluateClip(*m_MuscleClip, input, *m_ClipMemory, *m_ClipOutput, m_LoopTime);
    // Uses the second set of buffers, so the current samples in m_ClipOutput stay intact for the
    // value pass.
    ravelon::animation::EvaluateClipAtPreviousTime(*m_MuscleClip, input, *m_PreviousClipMemory, *m_PreviousClipOutput,
                                                   m_LoopTime);
    // An additive pass adds no move of its own.
    if (record.m_Additive)
    {
        // The reset record is still marked as written, so a mixer counts this input's weight in
        // its motion sum.
        ravelon::animation::MotionOutputReset(*out->m_Motion);
        out->m_MotionWritten = 1;
        return;
    }
    ComputeMotion(context, record, input, *out);
}

// Computes the root's move and then adds the gravity weight to the same record. Needs both sample
// outputs filled for this input, which EvaluateMotion sees to before the call.
void AnimationClipPlayable::ComputeMotion(const AnimationEvaluationContext& context,
                                          const AnimationEvaluationRecord& record,
                                          const ravelon::animation::ClipInput& input,
                                          ravelon::animation::EvaluationOutput& output)
{
    ravelon::animation::EvaluationOutput* out = &output;
    ComputeMotionRecord(record, input, *out);
    // How much gravity the move leaves to physics: the clip's own gravity curve when it has
    // one, else whether a humanoid clip keeps its height (loop pose on y), else all of it.
    float gravity = 1.0f;
    const int32_t gravityIndex = context.m_GravityWeightIndex;
    int32_t gravityCurve = -1;
    // Leads from the float value's index to the curve that drives it. The index is checked against
    // the default values' float count, which the binding's float table has to match in length.
    if (gravityIndex >= 0 && m_Binding != nullptr && m_Binding->floatCurves != nullptr &&
        context.m_DefaultValues != nullptr && uint32_t(gravityIndex) < context.m_DefaultValues->m_FloatCount)
        gravityCurve = m_Binding->floatCurves[gravityIndex];
    const ravelon::animation::Clip* clip = m_MuscleClip->m_Clip.Get();
    // A curve index must also lie below the clip's own curve count: with 7 curves, index 6 is read
    // and index 7 falls through to the loop-pose rules. A generic avatar with a root motion node
    // follows the same rule as a humanoid.
    if (record.m_ValuesFlag && gravityCurve >= 0 && clip != nullptr &&
        uint32_t(gravityCurve) < ravelon::animation::ClipCurveCount(*clip))
        gravity = m_ClipOutput->m_Values[uint32_t(gravityCurve)];
    else if (context.m_Human)
        gravity = m_MuscleClip->m_LoopBlendPositionY ? 1.0f : 0.0f;
    else if (context.m_Avatar != nullptr && !context.m_Avatar->HasHuman() && context.m_Avatar->HasRootMotionNode())
        gravity = m_MuscleClip->m_LoopBlendPositionY ? 1.0f : 0.0f;
    if (out->m_Motion != nullptr)
        out->m_Motion->m_GravityWeight = gravity;
}

// Derives the move from the clip's motion or root curves when there are any, else from the curves
// of the root transform. Both ways read the previous and the current samples, so the caller must
// have checked that the previous output and the motion record exist.
void AnimationClipPlayable::ComputeMotionRecord(const AnimationEvaluationRecord& record,
                                                const ravelon::animation::ClipInput& input,
                                                ravelon::animation::EvaluationOutput& output)
{
    ravelon::animation::EvaluationOutput* out = &output;
    if (m_MotionCurves)
    {
        // The clip's own motion (or root) curves say how the root moves.
        uint32_t flags = m_LoopTime ? 1u << ravelon::animation::kRootMotionLoopShift : 0u;
        if (ravelon::animation::HasHumanCurves(*m_MuscleClip))
            flags |= ravelon::animation::kRootMotionHuman;
        // Besides the move this fills m_RootMotionState, whose root-in-motion transform
        // EvaluateValues later passes to the human pose.
        ravelon::animation::ComputeClipRootMotion(*m_MuscleClip, input, m_PreviousClipOutput->m_Values.Get(),
                                                  m_ClipOutput->m_Values.Get(), *out->m_Motion, m_RootMotionState,
                                                  flags);
        out->m_MotionWritten = 1;
        m_RootMotionEvaluated = true;
        return;
    }
    ravelon::animation::RootXforms root;
    // Curve indices of -1 mark the parts the root does not animate. This path leaves
    // m_RootMotionEvaluated false, so no motion frame is handed to the human pose.
    ravelon::animation::SampleRootXforms(m_RootPositionCurve, m_RootQuaternionCurve, m_RootEulerCurve, m_RootEulerOrder,
                                         *m_MuscleClip, m_PreviousClipOutput->m_Values.Get(),
                                         m_ClipOutput->m_Values.Get(), root);
    ravelon::animation::ComputeGenericRootMotion(*m_MuscleClip, input, root, m_LoopTime, *out->m_Motion);
    out->m_MotionWritten = 1;
}

// Brings m_ClipOutput up to date before values are read, whichever pass ran before: it runs the
// motion pass if that was skipped, then does any sampling that pass put off.
void AnimationClipPlayable::SampleForValues(const AnimationEvaluationContext& context,
                                            const AnimationEvaluationRecord& record, AnimationPassOutput& output)
{
    if (!m_Evaluated)
        EvaluateMotion(context, record, output);
    // Outside a motion pass the evaluation is used up, so the next value pass evaluates again even
    // if no motion pass comes between. Within a motion pass the flag stays, and a later value pass
    // reuses the same samples.
    if (!record.m_WithinMotionPass)
        m_Evaluated = false;
    if (m_SamplePending)
    {
        // A pending sample implies a bound clip: the flag is set only after that test in
        // EvaluateMotion, and releasing the memory clears it. That is why the pointers are used
        // here without a check.
        m_SamplePending = false;
        m_NormalizedLocalTime =
            ravelon::animation::EvaluateClip(*m_MuscleClip, m_PendingInput, *m_ClipMemory, *m_ClipOutput, m_LoopTime);
    }
}

// Gives the caller the raw curve samples and the table to read them with, without copying into the
// output's values. Loop-pose correction, additive reference and bone chain step are not applied.
// Returns null, with the table untouched, if there is no clip or no place for values; the pointer
// belongs to this playable and its contents change with the next sampling.
const float* AnimationClipPlayable::SampleOnlyClip(const AnimationEvaluationContext& context,
                                                   const AnimationEvaluationRecord& record, AnimationPassOutput& output,
                                                   ravelon::animation::ClipCurveIndexTable& table)
{
    if (m_MuscleClip == nullptr || m_ClipOutput == nullptr || output.m_Output == nullptr ||
        output.m_Output->m_Values == nullptr)
        return nullptr;
    SampleForValues(context, record, output);
    // The full table with object references is built only for outputs that hold integer values;
    // otherwise the cached one will do.
    table = output.m_Output->m_Values->m_IntCount != 0 ? MakeCurveTable() : m_CurveTable;
    return m_ClipOutput->m_Values.Get();
}

// Samples first, then fills the human pose, then the values. The steps on the values are ordered
// as well: curves are written, the loop correction is added to them, and last comes either the
// additive subtraction or the root bone's correction.
void AnimationClipPlayable::EvaluateValues(const AnimationEvaluationContext& context,
                                           const AnimationEvaluationRecord& record, AnimationPassOutput& output)
{
    SampleForValues(context, record, output);
    ravelon::animation::EvaluationOutput* out = output.m_Output;
    if (out != nullptr && out->m_HumanPose != nullptr && context.m_Human)
    {
        // A humanoid's clip drives its muscles and body; a clip with neither (a prop's or a
        // material's curves on a layer of their own) samples the neutral pose but leaves it
        // unwritten, so it does not pull the body towards it.
        if (m_MuscleClip != nullptr && m_ClipOutput != nullptr && record.m_ValuesFlag)
        {
            ravelon::human::HumanPose& pose = *out->m_HumanPose;
            // Starts from a default pose, so nothing remains of what an earlier evaluation left in
            // this output.
            pose = ravelon::human::HumanPose();
            // The root moves the animator by this frame's delta: the body stays where the
            // clip puts it relative to its motion frame, or it would move twice.
            const ravelon::animation::ClipInput input = MakeClipInput(record);
            ravelon::animation::EvaluateClipHumanPose(
                *m_MuscleClip, input, m_ClipOutput->m_Values.Get(),
                m_RootMotionEvaluated ? &m_RootMotionState.m_RootInMotion : nullptr, pose, m_LoopTime);
            if (record.m_Additive)
            {
                // An additive clip adds what it changes from its reference pose (the values
                // its clip stored for it, else its start), mirrored as the clip plays.
                ravelon::human::HumanPose reference;
                if (m_MuscleClip->m_ValueArrayReferencePoseCount != 0)
                    ravelon::animation::ValuesToHumanPose(*m_MuscleClip, m_MuscleClip->m_ValueArrayReferencePose.Get(),
                                                          reference);
                else
                    ravelon::animation::DeltaStartToHumanPose(*m_MuscleClip, reference);
                // The reference is mirrored when exactly one of the two settings is on; if both
                // are, they cancel out.
                if (m_MuscleClip->m_Mirror != input.m_Mirror)
                    ravelon::human::HumanPoseMirror(reference);
                // Puts the goals under the reference's root transform. This has to follow the
                // mirroring, so that the mirrored root is used, and come before the subtraction
                // that consumes the goals.
                for (ravelon::human::HumanGoal& goal : reference.m_GoalArray)
                    goal.m_X = ravelon::XformMul(reference.m_RootX, goal.m_X);
                ravelon::human::HumanPoseSub(pose, pose, reference);
            }
            // Copied after the additive step, so both poses hold the same difference.
            if (out->m_SecondHumanPose != nullptr)
                *out->m_SecondHumanPose = pose;
            // A clip without human curves leaves the flag as it found it. The mixer clears the
            // flag before each input, so such a clip does not count towards its pose weight.
            if (m_HumanClip)
                out->m_HumanPosesWritten = 1;
        }
        else
            out->m_HumanPosesWritten = 0;
        // The state's IK requests hold whatever its clip animates.
        if (m_FootIK)
            output.m_IKOnFeet = 1;
        // The requests are only set here and not cleared, so one already present in the output is
        // kept.
        if (m_SecondIK)
            output.m_SecondIK = 1;
    }
    if (out == nullptr || out->m_Values == nullptr || out->m_ValueMask == nullptr)
        return;
    // Defaults given by the record take precedence over those of the context.
    const ravelon::ValueArray* defaults =
        record.m_DefaultsOverride != nullptr ? record.m_DefaultsOverride : context.m_DefaultValues;
    if (m_MuscleClip == nullptr || defaults == nullptr)
    {
        // A cleared mask marks no value as written, so the caller does not take old contents of
        // the array for this clip's result.
        ravelon::ValueArrayMaskClear(*out->m_ValueMask);
        return;
    }
    const bool values = record.m_ValuesFlag;
    if (values)
    {
        const ravelon::animation::ClipCurveIndexTable table =
            out->m_Values->m_IntCount != 0 ? MakeCurveTable() : m_CurveTable;
        // Must run before the corrections below, which change the values in place and go by the
        // mask passed here.
        ravelon::animation::ValuesFromClip(*defaults, *m_ClipOutput, table, *out->m_Values, *out->m_ValueMask, false,
                                           record.m_ValueMask);
        // A looping clip with the loop-pose correction spreads its root's start-to-stop
        // difference over the cycle, so the root ends each loop where it began.
        if (m_LoopTime && m_MuscleClip->m_LoopBlend && context.m_HasRootTransform)
        {
            ravelon::xform start, stop, reference;
            ravelon::animation::RootXformsFromDeltas(context.m_RootPositionIndex, context.m_RootRotationIndex,
                                                     context.m_RootScaleIndex, *m_MuscleClip, table.transforms,
                                                     *out->m_ValueMask, start, stop, reference);
            // The difference is weighted by the position in the cycle. With a root height of 1.0
            // at the start and 1.4 at the stop, the correction is -0.2 halfway and -0.4 at the
            // end, which brings the height back to 1.0.
            ravelon::TransformAddDifference(context.m_RootPositionIndex, context.m_RootRotationIndex,
                                            context.m_RootScaleIndex, start, stop, *out->m_Values,
                                            m_NormalizedLocalTime);
        }
        // An additive pass adds what the clip changes from its reference pose.
        if (record.m_Additive && m_AdditiveReference != nullptr)
            ravelon::ValueArraySubtractReference(*m_AdditiveReference, *out->m_ValueMask, *out->m_Values);
        // Root motion from a generic avatar's bone: the root takes the bone's move since the
        // clip's start, and the bone keeps the rest, or it would move twice.
        else if (m_RootMotionLocal != nullptr && m_RootMotionGlobal != nullptr && record.m_ApplyRootMotion &&
                 !record.m_Additive && !m_MotionCurves)
        {
            ravelon::animation::RootXforms root;
            const float* sampled = m_ClipOutput->m_Values.Get();
            // The current samples serve as both previous and current, since only the present and
            // the start transforms are used below and no frame delta is needed.
            ravelon::animation::SampleRootXforms(m_RootPositionCurve, m_RootQuaternionCurve, m_RootEulerCurve,
                                                 m_RootEulerOrder, *m_MuscleClip, sampled, sampled, root);
            // A part without a curve keeps the default value in both transforms, so it cancels out
            // and adds no move.
            ravelon::xform current, start;
            if (root.hasPosition)
            {
                current.t = root.b.t;
                start.t = root.start.t;
            }
            if (root.hasRotation)
            {
                current.q = root.b.q;
                start.q = root.start.q;
            }
            // Multiplies the present transform by the inverse of the start. Without rotation, a
            // bone that starts at x = 1 and is now at x = 3 has moved by 2.
            const ravelon::xform moved = ravelon::XformMul(current, ravelon::XformInvMul(start, ravelon::xform()));
            ravelon::animation::ComputeRootMotionBoneChain(*context.m_Avatar, context.m_NodeValueIndex,
                                                           ravelon::XformWithUnitScale(moved), *out->m_Values,
                                                           *m_RootMotionLocal, *m_RootMotionGlobal);
        }
    }
    else
        ravelon::ValueArrayMaskClear(*out->m_ValueMask);
}

void AnimationClipPlayable::CollectClips(dynamic_array<AnimationClip*>& clips)
{
    if (m_Clip != nullptr)
        clips.push_back(m_Clip);
    AnimationPlayable::CollectClips(clips);
}

void AnimationClipPlayable::CollectClipPlayables(dynamic_array<AnimationClipPlayable*>& playables)
{
    // Added even when no clip is set, unlike in CollectClips, so a caller has to expect playables
    // without one.
    playables.push_back(this);
    AnimationPlayable::CollectClipPlayables(playables);
}

// --- AnimationMixerPlayable ---

AnimationMixerPlayable::AnimationMixerPlayable(int32_t kind) : AnimationPlayable(kind) {}

AnimationMixerPlayable::~AnimationMixerPlayable()
{
    ReleaseEvaluationMemory();
}

// Creates the per-value weights and a single scratch output that the inputs share in turn. If
// either is missing both are released and the base allocation is skipped; Blend can then still
// pass on a lone input at full weight.
void AnimationMixerPlayable::AllocateEvaluationMemory(const AnimationEvaluationContext& context)
{
    if (!IsMemoryAllocated())
    {
        m_Weights = ravelon::CreateValueArrayWeight(context.m_Values, m_EvaluationAllocator);
        m_InputOutput =
            ravelon::animation::CreateEvaluationOutput(context.m_Values, context.m_Human, 1, m_EvaluationAllocator);
        if (m_Weights == nullptr || m_InputOutput == nullptr)
        {
            ReleaseEvaluationMemory();
            return;
        }
    }
    AnimationPlayable::AllocateEvaluationMemory(context);
}

void AnimationMixerPlayable::ReleaseEvaluationMemory()
{
    ravelon::DestroyValueArrayWeight(m_Weights, m_EvaluationAllocator);
    ravelon::animation::DestroyEvaluationOutput(m_InputOutput, m_EvaluationAllocator);
    m_Weights = nullptr;
    m_InputOutput = nullptr;
    AnimationPlayable::ReleaseEvaluationMemory();
}

// Returns the input to evaluate, or null when it has no positive weight, is no animation playable
// or is still waiting out its delay. The weight is written in every case, so a caller must look at
// the returned pointer before using it.
AnimationPlayable* AnimationMixerPlayable::ActiveInput(int32_t i, float& weight) const
{
    // Each connection is read once; only a chain through other playables is followed.
    const PlayableInput& connection = GetInput(i);
    weight = connection.weight;
    // Written as a negated comparison so that a NaN weight is rejected too, along with zero and
    // negative ones.
    if (!(weight > 0.0f))
        return nullptr;
    AnimationPlayable* input = AsAnimationPlayable(connection.child);
    // The direct child is some other kind of playable, so the slower lookup follows the chain to
    // the animation playable behind it.
    if (input == nullptr && connection.child != nullptr)
        input = GetAnimationInput(i);
    return input == nullptr || input->GetDelay() > 0.0 ? nullptr : input;
}

// Counts only as far as two, so a result of 2 means two or more. Weights 0, 0.3, 0.7 and 0.5 on
// ready inputs return 2, with the second input and 0.3 as the first active one.
int32_t AnimationMixerPlayable::FirstActiveInput(AnimationPlayable*& first, float& firstWeight) const
{
    first = nullptr;
    firstWeight = 0.0f;
    int32_t activeCount = 0;
    for (int32_t i = 0; i < GetInputCount() && activeCount < 2; ++i)
    {
        float weight;
        if (AnimationPlayable* input = ActiveInput(i, weight))
        {
            if (activeCount++ == 0)
                first = input, firstWeight = weight;
        }
    }
    return activeCount;
}

AnimationPlayable* AnimationMixerPlayable::GetSoleFullWeightInput() const
{
    AnimationPlayable* first;
    float weight;
    // The weight must be exactly 1: a lone input at 0.5 gives null, because Blend does not pass it
    // through either.
    return FirstActiveInput(first, weight) == 1 && weight == 1.0f ? first : nullptr;
}

// Shared body of both passes; the template flag picks at compile time which method of the inputs
// is called and which parts are accumulated. Active inputs are evaluated one after another into
// the scratch output, added by weight, and finished by the sums of the weights.
template <bool Values>
void AnimationMixerPlayable::Blend(const AnimationEvaluationContext& context, const AnimationEvaluationRecord& record,
                                   AnimationPassOutput& output)
{
    const int32_t inputCount = GetInputCount();
    // Most mixers have one input at full weight (a state's blend tree, a tree's one leaf): found
    // without filling the active lists.
    AnimationPlayable* first = nullptr;
    float firstWeight = 0.0f;
    const int32_t activeCount = FirstActiveInput(first, firstWeight);
    ravelon::animation::EvaluationOutput* out = output.m_Output;
    const auto pass = [&](AnimationPlayable& input, AnimationPassOutput& into)
    {
        if constexpr (Values)
            input.EvaluateValues(context, record, into);
        else
            input.EvaluateMotion(context, record, into);
    };
    if (out == nullptr)
        return;
    // With nothing active the output is marked as empty rather than left alone, so results of an
    // earlier frame are not read again.
    if (activeCount == 0)
    {
        if (out->m_ValueMask != nullptr)
            ravelon::ValueArrayMaskClear(*out->m_ValueMask);
        ravelon::animation::ResetEvaluationMotion(*out);
        if constexpr (Values)
            out->m_HumanPosesWritten = 0;
        return;
    }
    // The input writes directly into the caller's output, which saves the scratch copy and works
    // even without the mixer's own buffers. A lone input below full weight takes the long way, so
    // that its values are blended with the defaults.
    if (activeCount == 1 && firstWeight == 1.0f)
    {
        pass(*first, output);
        return;
    }
    // The lists are members that are refilled on each call, so they hold nothing of value between
    // calls.
    m_ActiveInputs.clear();
    m_ActiveWeights.clear();
    for (int32_t i = 0; i < inputCount; ++i)
    {
        float weight;
        if (AnimationPlayable* input = ActiveInput(i, weight))
        {
            m_ActiveInputs.push_back(input);
            m_ActiveWeights.push_back(weight);
        }
    }
    if (m_InputOutput == nullptr || m_Weights == nullptr || out->m_Values == nullptr || out->m_ValueMask == nullptr)
        return;
    ravelon::animation::ResetEvaluationMotion(*out);
    if constexpr (Values)
    {
        // The weights are summed separately for each value, because inputs may animate different
        // values.
        ravelon::ValueArrayWeightFill(*m_Weights, 0.0f);
        ravelon::ValueArrayMaskClear(*out->m_ValueMask);
    }
    // Root motion is the weighted sum of the inputs that produced any; so is a human pose.
    float motionWeight = 0.0f;
    float humanWeight = 0.0f;
    const bool humanPoses = Values && out->m_HumanPose != nullptr && m_InputOutput->m_HumanPose != nullptr;
    if (humanPoses)
    {
        // The pose is a running sum, so it starts cleared. If no input adds to it, it is reset to
        // a usable pose after the loop.
        ravelon::human::HumanPoseClear(*out->m_HumanPose);
        out->m_HumanPosesWritten = 0;
    }
    const ravelon::animation::MotionMask wholeMotion;
    const size_t active = m_ActiveInputs.size();
    for (size_t j = 0; j < active; ++j)
    {
        // The inputs' memory lies apart: fetching the next input's while this one blends
        // hides most of the wait for it.
        if (j + 3 < active)
            __builtin_prefetch(m_ActiveInputs[j + 3]);
        // The requests are staggered: with four inputs, the first round asks for the fourth
        // object's head, the third's own fields and, in the value pass, the memory behind the
        // second.
        if (j + 2 < active)
            m_ActiveInputs[j + 2]->Prefetch(AnimationPlayable::kPrefetchOwnFields);
        if (Values && j + 1 < active)
            m_ActiveInputs[j + 1]->Prefetch(AnimationPlayable::kPrefetchValueMemory);
        AnimationPassOutput into;
        into.m_Output = m_InputOutput;
        // The scratch output is shared, so without this the values marked by the input before
        // would be added again under this input's weight.
        ravelon::ValueArrayMaskClear(*m_InputOutput->m_ValueMask);
        // The value pass reads no motion of its inputs (an input that still has to evaluate
        // its motion resets its own).
        // Only a written record is read, and every input that writes one resets it first:
        // marking it unwritten is enough.
        if constexpr (!Values)
            m_InputOutput->m_MotionWritten = 0;
        m_InputOutput->m_HumanPosesWritten = 0;
        pass(*m_ActiveInputs[j], into);
        // Only inputs that wrote a pose count. With weights 0.6 and 0.4 and a pose from the first
        // alone, humanWeight ends at 0.6 and the finish uses that instead of 1.
        if (humanPoses && m_InputOutput->m_HumanPosesWritten)
        {
            ravelon::human::HumanPoseAddMul(*out->m_HumanPose, *m_InputOutput->m_HumanPose, m_ActiveWeights[j]);
            humanWeight += m_ActiveWeights[j];
        }
        // IK requests are joined whatever the weight: one active input asking is enough.
        output.m_IKOnFeet |= into.m_IKOnFeet;
        output.m_SecondIK |= into.m_SecondIK;
        if constexpr (Values)
            ravelon::ValueArrayWeightedAdd(*m_InputOutput->m_Values, *m_InputOutput->m_ValueMask, *out->m_Values,
                                           *out->m_ValueMask, *m_Weights, m_ActiveWeights[j]);
        else if (m_InputOutput->m_MotionWritten && m_InputOutput->m_Motion != nullptr && out->m_Motion != nullptr)
        {
            // A humanoid's feet are mixed with the move: they carry the feet pivot.
            if (motionWeight == 0.0f)
                ravelon::animation::MotionOutputClear(*out->m_Motion, context.m_Human);
            ravelon::animation::MotionOutputAddMul(*out->m_Motion, *m_InputOutput->m_Motion, context.m_Human,
                                                   wholeMotion, m_ActiveWeights[j]);
            // Active weights are positive, so after the first addition the sum is no longer zero
            // and the clearing above happens just once.
            motionWeight += m_ActiveWeights[j];
            out->m_MotionWritten = 1;
        }
    }
    // A sum above zero also shows that out->m_Motion exists, since the weight grows only behind
    // that test.
    if (motionWeight > 0.0f)
        ravelon::animation::MotionOutputFinish(*out->m_Motion, context.m_Human, wholeMotion, motionWeight);
    if (humanPoses && humanWeight > 0.0f)
    {
        ravelon::human::HumanPoseFinishAccumulation(*out->m_HumanPose, humanWeight);
        out->m_HumanPosesWritten = 1;
    }
    else if (humanPoses)
        ravelon::human::HumanPoseReset(*out->m_HumanPose);
    if constexpr (Values)
    {
        // Additive values are differences from a reference pose, so no defaults are mixed into
        // them. Otherwise the record's own defaults come before those of the context.
        const ravelon::ValueArray* defaults = record.m_Additive                      ? nullptr
                                              : record.m_DefaultsOverride != nullptr ? record.m_DefaultsOverride
                                                                                     : context.m_DefaultValues;
        // Has to come last, once m_Weights holds the full sum for each value.
        ravelon::ValueArrayBlendDefaults(defaults, *out->m_ValueMask, *m_Weights, *out->m_Values);
    }
}

void AnimationMixerPlayable::EvaluateMotion(const AnimationEvaluationContext& context,
                                            const AnimationEvaluationRecord& record, AnimationPassOutput& output)
{
    Blend<false>(context, record, output);
}

void AnimationMixerPlayable::EvaluateValues(const AnimationEvaluationContext& context,
                                            const AnimationEvaluationRecord& record, AnimationPassOutput& output)
{
    Blend<true>(context, record, output);
}
