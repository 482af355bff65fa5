#pragma once
// Plays one animation clip: the playable time becomes clip time (looping when the clip loops
// in time, cycle offset, direction by the sign of the speed factor), the clip's muscle clip
// is sampled into the playable's own clip output, and the samples become the target's
// values through the clip's entry among the target's clip bindings. When the pass asks for
// root motion and the clip's curves animate the target's root transform, the move of the root
// between the previous and the current time becomes the motion record (looping clips carry
// it across each wrap); human poses are not sampled (generic clips only).
//
// A clip that is not among the target's clip bindings, or has no built muscle clip,
// allocates nothing and writes no values.
//
// Threading: as AnimationPlayable.

#include "Modules/Animation/AnimationScriptingClasses.h"
#include "Modules/Animation/Director/AnimationPlayable.h"
#include "Modules/Animation/ravelon/ClipEvaluation.h"

class AnimationClipPlayable : public AnimationPlayable
{
  public:
    explicit AnimationClipPlayable(int32_t kind);
    ~AnimationClipPlayable() override;
    ScriptingClassPtr GetManagedAnimationType() const override
    {
        return GetAnimationScriptingClasses().animationClipPlayable;
    }

    // Marks the bindings dirty (and asks the top animation playable for a rebinding).
    void SetClip(AnimationClip* clip);
    AnimationClip* GetClip() const { return m_Clip; }
    Object* GetAnimationClip() const override;

    void EvaluateMotion(const AnimationEvaluationContext& context, const AnimationEvaluationRecord& record,
                        AnimationPassOutput& output) override;
    void EvaluateValues(const AnimationEvaluationContext& context, const AnimationEvaluationRecord& record,
                        AnimationPassOutput& output) override;
    void CollectClips(dynamic_array<AnimationClip*>& clips) override;
    void CollectClipPlayables(dynamic_array<AnimationClipPlayable*>& playables) override;
    // The clip seconds the last time step crossed, while the playable has weight and once more
    // as its weight drops to 0; entering moves the start back by 1e-6 s so that an event at the
    // start fires, and a loop crossed in the step extends the range by whole lengths.
    void CollectEventRecords(dynamic_array<AnimationEventRecord>& records, float weight) override;
    void SetPreviousEventWeight(float weight) override { m_PreviousEventWeight = weight; }
    // A time set by the blend tree every frame keeps the time before it as the previous time,
    // whether or not the frame set one already: the event window runs between the two.
    void SetTime(double time) override
    {
        CatchUpIfDeferred();
        const double previous = m_Time;
        Playable::SetTime(time);
        m_PreviousTime = previous;
    }
    // A state's own step: the time the state machine moved from. A state played at a time (or
    // entered by a transition) steps from just before that time, not from wherever this leaf
    // stood when it last played, so the events and the root motion of the jump are not crossed.
    void SetTimeFrom(double time, double previous)
    {
        CatchUpIfDeferred();
        Playable::SetTime(time);
        m_PreviousTime = previous;
    }
    void AllocateEvaluationMemory(const AnimationEvaluationContext& context) override;
    void ReleaseEvaluationMemory() override;

    // Set by whoever owns the leaf: the sign plays the clip backwards, the offset shifts
    // its cycle.
    float m_Direction = 1.0f;
    float m_CycleOffset = 0.0f;
    // The owning state's speed parameter, set before each event collection: with the direction
    // it gives an event window's speed, and so the way its events fire.
    float m_EventSpeedFactor = 1.0f;
    // Plays a human clip's pose (and its motion) mirrored left for right, XOR the clip's own
    // mirror setting.
    bool m_Mirror = false;
    // Its state holds a humanoid's feet with IK; it asks for an IK pass of its layer. Both go
    // to the output of every pose pass on a humanoid.
    bool m_FootIK = false;
    bool m_SecondIK = false;
    // Above 0: the clip is sampled at whole frames of this rate (the clip time rounded to
    // 1 / rate), for a stepped look; -1 samples continuously.
    float m_SampleFrameRate = -1.0f;
    // Handed to the clip's sampling with every time it is sampled at.
    bool m_SamplingFlag = false;

    // The value pass of a clip that is its animator's whole pose (no human pose, no root
    // motion, not additive, nothing between it and the animator that changes its values), up
    // to the point where EvaluateValues fills the output's values: the clip is sampled as
    // there and its samples returned with the curve table the fill would read (null, and
    // nothing done, without a bound muscle clip).
    const float* SampleOnlyClip(const AnimationEvaluationContext& context, const AnimationEvaluationRecord& record,
                                AnimationPassOutput& output, ravelon::animation::ClipCurveIndexTable& table);
    bool HasMuscleClip() const { return m_MuscleClip != nullptr; }
    void Prefetch(PrefetchStep step) const override;
    float GetNormalizedLocalTime() const { return m_NormalizedLocalTime; }

  private:
    // The motion step when the motion pass did not run, and the sampling it left pending.
    void SampleForValues(const AnimationEvaluationContext& context, const AnimationEvaluationRecord& record,
                         AnimationPassOutput& output);
    ravelon::animation::ClipInput MakeClipInput(const AnimationEvaluationRecord& record) const;
    ravelon::animation::ClipCurveIndexTable MakeCurveTable() const;
    void AllocateAdditiveReference(const AnimationEvaluationContext& context);
    // The motion record of this frame's step and its gravity weight.
    void ComputeMotion(const AnimationEvaluationContext& context, const AnimationEvaluationRecord& record,
                       const ravelon::animation::ClipInput& input, ravelon::animation::EvaluationOutput& output);
    void ComputeMotionRecord(const AnimationEvaluationRecord& record, const ravelon::animation::ClipInput& input,
                             ravelon::animation::EvaluationOutput& output);

    const ravelon::animation::ClipMuscleConstant* m_MuscleClip = nullptr;
    const ravelon::animation::AnimationSetClip* m_Binding = nullptr;
    ravelon::animation::ClipMemory* m_ClipMemory = nullptr;
    ravelon::animation::ClipOutput* m_ClipOutput = nullptr;
    // The sampling at the previous time, for root motion (only when the root is animated).
    ravelon::animation::ClipMemory* m_PreviousClipMemory = nullptr;
    ravelon::animation::ClipOutput* m_PreviousClipOutput = nullptr;
    // Curve rows of the root transform's position, quaternion and Euler values (-1 none).
    int32_t m_RootPositionCurve = -1;
    int32_t m_RootQuaternionCurve = -1;
    int32_t m_RootEulerCurve = -1;
    int32_t m_RootEulerOrder = 0;
    // The clip has motion or root built-in curves: they, not the root's own curves, move it.
    bool m_MotionCurves = false;
    // The clip drives a humanoid's muscles, goals or body (its pose counts in blends).
    bool m_HumanClip = false;
    ravelon::animation::RootMotionState m_RootMotionState;
    // Poses of a generic avatar's root-motion chain (the context names a root-motion bone).
    ravelon::skeleton::SkeletonPose* m_RootMotionLocal = nullptr;
    ravelon::skeleton::SkeletonPose* m_RootMotionGlobal = nullptr;
    // The values an additive pass subtracts (the clip's reference pose, else its start),
    // shaped like the target's values.
    ravelon::ValueArray* m_AdditiveReference = nullptr;
    float m_NormalizedLocalTime = 0.0f;
    // This frame's motion came from the clip's root or motion curves (m_RootMotionState holds
    // the root relative to the motion frame).
    bool m_RootMotionEvaluated = false;
    float m_PreviousEventWeight = 0.0f;
    bool m_Evaluated = false;
    // The motion pass asked for no root motion: the clip is sampled at m_PendingInput when
    // its values are taken, right before they are read.
    bool m_SamplePending = false;
    // The bound clip's stop less start time (0 unbound), kept here so that a frame's clip
    // time needs no look into the clip's constant.
    float m_ClipLength = 0.0f;
    ravelon::animation::ClipInput m_PendingInput;
    // The binding's curve rows, taken once when the clip binds (object-reference mapping
    // left out: it is read from the clip only for a target with integer values).
    ravelon::animation::ClipCurveIndexTable m_CurveTable;
    // Where the value pass reads, for Prefetch: the curve cache, the sampled values and
    // the clip's curves (all fixed while the clip is bound).
    const void* m_PrefetchCache = nullptr;
    uint32_t m_PrefetchCacheBytes = 0;
    const void* m_PrefetchValues = nullptr;
    const void* m_PrefetchClip = nullptr;
    bool m_LoopTime = false;
    AnimationClip* m_Clip = nullptr;
};

// Adds its animation inputs by their input weights and fills what they leave uncovered
// from the default values (none for additive passes). Inputs at weight 0 or still delayed
// take no part; a single input at weight exactly 1 writes the output itself.
//
// Threading: as AnimationPlayable.
class AnimationMixerPlayable : public AnimationPlayable
{
  public:
    explicit AnimationMixerPlayable(int32_t kind);
    ~AnimationMixerPlayable() override;
    ScriptingClassPtr GetManagedAnimationType() const override
    {
        return GetAnimationScriptingClasses().animationMixerPlayable;
    }

    void EvaluateMotion(const AnimationEvaluationContext& context, const AnimationEvaluationRecord& record,
                        AnimationPassOutput& output) override;
    void EvaluateValues(const AnimationEvaluationContext& context, const AnimationEvaluationRecord& record,
                        AnimationPassOutput& output) override;
    void AllocateEvaluationMemory(const AnimationEvaluationContext& context) override;
    void ReleaseEvaluationMemory() override;
    // The input that takes part alone at weight exactly 1 (its values pass through the mixer
    // unchanged), or null.
    AnimationPlayable* GetSoleFullWeightInput() const;

  private:
    // The input that takes part through connection i (weight above 0, not delayed), or null.
    AnimationPlayable* ActiveInput(int32_t i, float& weight) const;
    // The first input taking part and how many take part (counted up to 2).
    int32_t FirstActiveInput(AnimationPlayable*& first, float& firstWeight) const;
    template <bool Values>
    void Blend(const AnimationEvaluationContext& context, const AnimationEvaluationRecord& record,
               AnimationPassOutput& output);

    ravelon::ValueArrayWeight* m_Weights = nullptr;
    ravelon::animation::EvaluationOutput* m_InputOutput = nullptr;
    dynamic_array<AnimationPlayable*> m_ActiveInputs{kMemAnimation};
    dynamic_array<float> m_ActiveWeights{kMemAnimation};
};
