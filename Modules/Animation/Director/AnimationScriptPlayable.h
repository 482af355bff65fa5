#pragma once
// The playable through which a script's animation job reads and writes an animator's stream.
// In each pose pass it evaluates its animation inputs into the output it is handed, then runs
// its job on that output as an AnimationStream: the job reads the values its handles name and
// writes new ones, which the animator then writes back like any evaluated value. A value a
// job writes counts as evaluated, so the defaults never cover it.
//
// The stream's layout matches the managed KolviEngine.Experimental.Animations.AnimationStream
// that the job is handed; handles (TransformStreamHandle, PropertyStreamHandle) come from the
// animator they were bound on (Animator::BindStreamTransform, BindStreamProperty) and address
// only that animator's streams; each rebinding resolves them again.
//
// Threading: the job runs in the animator's evaluation job; it must touch nothing but the
// stream.

#include "Modules/Animation/Director/AnimationPlayable.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

class AnimationStreamHandles;

struct AnimationStream
{
    uint32_t m_AnimatorBindingsVersion = 0;
    const AnimationEvaluationContext* constant = nullptr;
    const ravelon::animation::EvaluationOutput* input = nullptr;
    ravelon::animation::EvaluationOutput* output = nullptr;
    void* workspace = nullptr;
    void* inputStreamAccessor = nullptr;
    const AnimationStreamHandles* animationHandleBinder = nullptr;

    bool IsValid() const { return constant != nullptr && output != nullptr && animationHandleBinder != nullptr; }
};

// A transform's position, rotation and scale in a stream (three stream handles).
struct TransformStreamHandle
{
    const AnimationStreamHandles* m_Binder = nullptr;
    int32_t m_PositionHandle = -1;
    int32_t m_RotationHandle = -1;
    int32_t m_ScaleHandle = -1;

    // Bound to the stream's animator and resolved in its current bindings.
    bool IsResolved(const AnimationStream& stream) const;
    // Local values; what the stream does not hold reads as zero (the identity for rotation).
    Vector3f GetLocalPosition(const AnimationStream& stream) const;
    Quaternionf GetLocalRotation(const AnimationStream& stream) const;
    Vector3f GetLocalScale(const AnimationStream& stream) const;
    // Whether the value was written (false when the handle does not resolve in the stream).
    bool SetLocalPosition(AnimationStream& stream, const Vector3f& position) const;
    bool SetLocalRotation(AnimationStream& stream, const Quaternionf& rotation) const;
    bool SetLocalScale(AnimationStream& stream, const Vector3f& scale) const;
};

// A property in a stream: floats, bools and integers are held as floats.
struct PropertyStreamHandle
{
    const AnimationStreamHandles* m_Binder = nullptr;
    int32_t m_Handle = -1;

    bool IsResolved(const AnimationStream& stream) const;
    float GetFloat(const AnimationStream& stream) const;
    bool SetFloat(AnimationStream& stream, float value) const;
    bool GetBool(const AnimationStream& stream) const;
    bool SetBool(AnimationStream& stream, bool value) const;
    int32_t GetInt(const AnimationStream& stream) const;
    bool SetInt(AnimationStream& stream, int32_t value) const;

  private:
    bool IsIntegerValue(const AnimationStream& stream) const;
    int32_t* IntegerSlot(const AnimationStream& stream, bool write) const;
};

// What a script playable runs: ProcessAnimation once per pose pass, after its inputs.
class IAnimationJob
{
  public:
    virtual ~IAnimationJob() = default;
    virtual void ProcessAnimation(AnimationStream& stream) = 0;
};

class AnimationScriptPlayable : public AnimationPlayable
{
  public:
    explicit AnimationScriptPlayable(int32_t kind);
    ~AnimationScriptPlayable() override;
    ScriptingClassPtr GetManagedAnimationType() const override;

    // The playable owns its job.
    void SetJob(IAnimationJob* job);
    IAnimationJob* GetJob() const { return m_Job; }

    void EvaluateValues(const AnimationEvaluationContext& context, const AnimationEvaluationRecord& record,
                        AnimationPassOutput& output) override;

  private:
    IAnimationJob* m_Job = nullptr;
};
