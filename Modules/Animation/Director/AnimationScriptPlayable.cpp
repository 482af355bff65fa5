/*
 * Gives an animation job typed access to the values of a pose, and runs that job after the
 * playable's inputs have been evaluated. Getters and setters share one path: ResolvedHandle checks
 * the handle against the stream, then StreamSlot turns it into a pointer into the matching value
 * array. The value mask is shared by both directions: writes set its flags, and reads consult them
 * to choose between the evaluated value and the default. Enum properties branch off to the integer
 * array, with rounding where a float meets an integer.
 */
#include "Modules/Animation/Director/AnimationScriptPlayable.h"

#include "Modules/Animation/AnimationScriptingClasses.h"
#include "Modules/Animation/Director/AnimationStreamHandles.h"
#include "Modules/Animation/ravelon/ValueArray.h"

#include <cmath>
#include <cstdint>

using ravelon::float3;
using ravelon::float4;
using ravelon::ToFloat3;

namespace
{
    // Handle `index` of `binder` when it resolves in the stream (null for another animator's
    // handle, an unresolved one, an index past the list).
    const StreamHandle* ResolvedHandle(const AnimationStream& stream, const AnimationStreamHandles* binder,
                                       int32_t index)
    {
        // IsValid comes first because it guarantees the binder dereferenced below is not null; the
        // equality test then also rules out a handle with no binder. The index check catches the
        // -1 of a handle that was never bound.
        if (!stream.IsValid() || binder != stream.animationHandleBinder || index < 0)
            return nullptr;
        const dynamic_array<StreamHandle>& handles = stream.animationHandleBinder->GetHandles();
        // The size test must precede the element access. A negative valueIndex marks a handle in
        // the list that has no value in the current bindings.
        if (size_t(index) >= handles.size() || handles[size_t(index)].valueIndex < 0)
            return nullptr;
        // Points into the binder's own list, so callers use it at once and do not keep it.
        return &handles[size_t(index)];
    }

    // The slot of a resolved handle's value. A write marks it evaluated; a read of a value no
    // input evaluated yet gives the animator's default for it.
    template <class T>
    T* StreamSlot(const AnimationStream& stream, const AnimationStreamHandles* binder, int32_t index,
                  ravelon::OffsetPtr<T> ravelon::ValueArray::*values, uint32_t ravelon::ValueArray::*count,
                  ravelon::OffsetPtr<bool> ravelon::ValueArrayMask::*mask, bool write)
    {
        // The member pointers select one kind of value, and all three must name the same kind.
        // SetLocalPosition, for instance, passes the position values, position count and position
        // mask, so valueIndex 2 means the third position.
        const StreamHandle* handle = ResolvedHandle(stream, binder, index);
        ravelon::ValueArray* array = stream.output->m_Values;
        if (handle == nullptr || array == nullptr || uint32_t(handle->valueIndex) >= array->*count)
            return nullptr;
        // The cast cannot wrap, because ResolvedHandle has already refused negative indices.
        const uint32_t at = uint32_t(handle->valueIndex);
        // The mask is optional: without it a read takes the array's value as it stands, and a
        // write leaves no mark.
        ravelon::ValueArrayMask* written = stream.output->m_ValueMask;
        bool* flags = written != nullptr ? (written->*mask).Get() : nullptr;
        // The flag is set before the caller stores anything, so a caller asking for a write slot
        // must then fill it; otherwise a leftover value would pass for an evaluated one.
        if (write)
        {
            if (flags != nullptr)
                flags[at] = true;
        }
        else if (flags != nullptr && !flags[at])
        {
            // Used when nothing has evaluated the value. If the defaults are missing or too short,
            // say index 5 with 4 defaults, the read falls through to the array's own value.
            const ravelon::ValueArray* defaults = stream.constant->m_DefaultValues;
            if (defaults != nullptr && at < defaults->*count)
                return const_cast<T*>((defaults->*values).Get() + at);
        }
        return (array->*values).Get() + at;
    }

    // Half up, as the curves write integers; a value past the integers' range (or not a
    // number) is held at the range's end (0 for NaN) rather than converted out of range.
    int32_t RoundToInteger(float value)
    {
        // Working in double keeps the added 0.5 exact: 0.49999997f gives 0, where float arithmetic
        // would round the sum up to 1. Halves go upwards, so 2.5 gives 3 and -2.5 gives -2.
        const double rounded = std::floor(double(value) + 0.5);
        // NaN is the one value unequal to itself. It must be caught here, since both range tests
        // below are false for it and it would reach the cast.
        if (!(rounded == rounded))
            return 0;
        // Converting an out-of-range double to an integer is undefined in C++, so the ends are
        // tested first: 3e9 becomes INT32_MAX.
        if (rounded <= double(INT32_MIN))
            return INT32_MIN;
        if (rounded >= double(INT32_MAX))
            return INT32_MAX;
        return int32_t(rounded);
    }

    ravelon::float3 ToFloat3(const Vector3f& v)
    {
        ravelon::float3 out;
        out.x = v.x;
        out.y = v.y;
        out.z = v.z;
        return out;
    }
} // namespace

// One resolved part is enough, so true does not promise that a particular setter will succeed;
// each setter reports that itself.
bool TransformStreamHandle::IsResolved(const AnimationStream& stream) const
{
    return ResolvedHandle(stream, m_Binder, m_PositionHandle) != nullptr ||
           ResolvedHandle(stream, m_Binder, m_RotationHandle) != nullptr ||
           ResolvedHandle(stream, m_Binder, m_ScaleHandle) != nullptr;
}

Vector3f TransformStreamHandle::GetLocalPosition(const AnimationStream& stream) const
{
    const ravelon::float3* v =
        StreamSlot(stream, m_Binder, m_PositionHandle, &ravelon::ValueArray::m_PositionValues,
                   &ravelon::ValueArray::m_PositionCount, &ravelon::ValueArrayMask::m_PositionValues, false);
    return v != nullptr ? Vector3f(v->x, v->y, v->z) : Vector3f(0, 0, 0);
}

Quaternionf TransformStreamHandle::GetLocalRotation(const AnimationStream& stream) const
{
    const ravelon::float4* q =
        StreamSlot(stream, m_Binder, m_RotationHandle, &ravelon::ValueArray::m_QuaternionValues,
                   &ravelon::ValueArray::m_QuaternionCount, &ravelon::ValueArrayMask::m_QuaternionValues, false);
    return q != nullptr ? Quaternionf(q->x, q->y, q->z, q->w) : Quaternionf(0, 0, 0, 1);
}

// The fallback is zero, not one, so a scale without a slot reads the same as a real zero scale.
Vector3f TransformStreamHandle::GetLocalScale(const AnimationStream& stream) const
{
    const ravelon::float3* v =
        StreamSlot(stream, m_Binder, m_ScaleHandle, &ravelon::ValueArray::m_ScaleValues,
                   &ravelon::ValueArray::m_ScaleCount, &ravelon::ValueArrayMask::m_ScaleValues, false);
    return v != nullptr ? Vector3f(v->x, v->y, v->z) : Vector3f(0, 0, 0);
}

// Asking for the slot in write mode also marks the position evaluated, so later reads return it
// and not the default.
bool TransformStreamHandle::SetLocalPosition(AnimationStream& stream, const Vector3f& position) const
{
    ravelon::float3* v =
        StreamSlot(stream, m_Binder, m_PositionHandle, &ravelon::ValueArray::m_PositionValues,
                   &ravelon::ValueArray::m_PositionCount, &ravelon::ValueArrayMask::m_PositionValues, true);
    if (v != nullptr)
        *v = ToFloat3(position);
    return v != nullptr;
}

// The four components are stored as given, without normalising.
bool TransformStreamHandle::SetLocalRotation(AnimationStream& stream, const Quaternionf& rotation) const
{
    ravelon::float4* q =
        StreamSlot(stream, m_Binder, m_RotationHandle, &ravelon::ValueArray::m_QuaternionValues,
                   &ravelon::ValueArray::m_QuaternionCount, &ravelon::ValueArrayMask::m_QuaternionValues, true);
    if (q != nullptr)
    {
        q->x = rotation.x;
        q->y = rotation.y;
        q->z = rotation.z;
        q->w = rotation.w;
    }
    return q != nullptr;
}

bool TransformStreamHandle::SetLocalScale(AnimationStream& stream, const Vector3f& scale) const
{
    ravelon::float3* v = StreamSlot(stream, m_Binder, m_ScaleHandle, &ravelon::ValueArray::m_ScaleValues,
                                    &ravelon::ValueArray::m_ScaleCount, &ravelon::ValueArrayMask::m_ScaleValues, true);
    if (v != nullptr)
        *v = ToFloat3(scale);
    return v != nullptr;
}

// Looks at the handle alone; whether its index fits the value array is tested by StreamSlot on
// access.
bool PropertyStreamHandle::IsResolved(const AnimationStream& stream) const
{
    return ResolvedHandle(stream, m_Binder, m_Handle) != nullptr;
}

// An enum field's value lives among the stream's integers (its handle's index counts those);
// every other property's among its floats.
bool PropertyStreamHandle::IsIntegerValue(const AnimationStream& stream) const
{
    // An unresolved handle answers false, which sends callers down the float path, where
    // StreamSlot finds no slot either.
    const StreamHandle* handle = ResolvedHandle(stream, m_Binder, m_Handle);
    return handle != nullptr && handle->boundKind == int32_t(kBindEnum);
}

// Call it only once IsIntegerValue is true: a float property's index would otherwise pick an
// unrelated integer.
int32_t* PropertyStreamHandle::IntegerSlot(const AnimationStream& stream, bool write) const
{
    return StreamSlot(stream, m_Binder, m_Handle, &ravelon::ValueArray::m_IntValues, &ravelon::ValueArray::m_IntCount,
                      &ravelon::ValueArrayMask::m_IntValues, write);
}

float PropertyStreamHandle::GetFloat(const AnimationStream& stream) const
{
    if (IsIntegerValue(stream))
    {
        // Integers beyond 2^24 may lose precision as floats: 16777217 reads as 16777216. GetInt
        // avoids this by reading the integer directly.
        const int32_t* v = IntegerSlot(stream, false);
        return v != nullptr ? float(*v) : 0.0f;
    }
    const float* v = StreamSlot(stream, m_Binder, m_Handle, &ravelon::ValueArray::m_FloatValues,
                                &ravelon::ValueArray::m_FloatCount, &ravelon::ValueArrayMask::m_FloatValues, false);
    return v != nullptr ? *v : 0.0f;
}

bool PropertyStreamHandle::SetFloat(AnimationStream& stream, float value) const
{
    // SetFloat and SetInt forward to each other, but on opposite answers of IsIntegerValue, so the
    // recursion ends after one step. An enum given 2.5 stores 3.
    if (IsIntegerValue(stream))
        return SetInt(stream, RoundToInteger(value));
    float* v = StreamSlot(stream, m_Binder, m_Handle, &ravelon::ValueArray::m_FloatValues,
                          &ravelon::ValueArray::m_FloatCount, &ravelon::ValueArrayMask::m_FloatValues, true);
    if (v != nullptr)
        *v = value;
    return v != nullptr;
}

// Animated booleans are true outside -0.001..0.001; integers are stored rounded.
bool PropertyStreamHandle::GetBool(const AnimationStream& stream) const
{
    // An enum arrives here as a float, so any nonzero integer is true. A float of 0.0005 is false,
    // and so is NaN, since both comparisons fail.
    const float v = GetFloat(stream);
    return v > 0.001f || v < -0.001f;
}

bool PropertyStreamHandle::SetBool(AnimationStream& stream, bool value) const
{
    return SetFloat(stream, value ? 1.0f : 0.0f);
}

int32_t PropertyStreamHandle::GetInt(const AnimationStream& stream) const
{
    if (IsIntegerValue(stream))
    {
        const int32_t* v = IntegerSlot(stream, false);
        return v != nullptr ? *v : 0;
    }
    // Float properties are rounded, not truncated: 1.5 reads as 2.
    return RoundToInteger(GetFloat(stream));
}

bool PropertyStreamHandle::SetInt(AnimationStream& stream, int32_t value) const
{
    if (IsIntegerValue(stream))
    {
        int32_t* v = IntegerSlot(stream, true);
        if (v != nullptr)
            *v = value;
        return v != nullptr;
    }
    return SetFloat(stream, float(value));
}

AnimationScriptPlayable::AnimationScriptPlayable(int32_t kind) : AnimationPlayable(kind) {}

AnimationScriptPlayable::~AnimationScriptPlayable()
{
    delete m_Job;
}

ScriptingClassPtr AnimationScriptPlayable::GetManagedAnimationType() const
{
    return GetAnimationScriptingClasses().animationScriptPlayable;
}

void AnimationScriptPlayable::SetJob(IAnimationJob* job)
{
    // Setting the current job again must do nothing; without this test the job would be deleted
    // and its dangling pointer stored. Passing null deletes the old job and leaves the playable
    // without one.
    if (job == m_Job)
        return;
    delete m_Job;
    m_Job = job;
}

void AnimationScriptPlayable::EvaluateValues(const AnimationEvaluationContext& context,
                                             const AnimationEvaluationRecord& record, AnimationPassOutput& output)
{
    // The inputs must be evaluated first, since the job reads and overrides their results. With no
    // job, the playable just passes these values on.
    AnimationPlayable::EvaluateValues(context, record, output);
    if (m_Job == nullptr || output.m_Output == nullptr || context.m_StreamHandles == nullptr)
        return;
    // The stream lives for this call only, so a job must not keep a pointer to it.
    AnimationStream stream;
    stream.m_AnimatorBindingsVersion = context.m_BindingsVersion;
    stream.constant = &context;
    // Input and output are the same object, so the job works in place: a value it has written is
    // what it reads back afterwards.
    stream.input = output.m_Output;
    stream.output = output.m_Output;
    // Handles are accepted only if their m_Binder is this same pointer.
    stream.animationHandleBinder = context.m_StreamHandles;
    m_Job->ProcessAnimation(stream);
}
