/*
 * Keeps a motion's editable curves and events, stores and loads them, and turns the curves into a
 * ClipMuscleConstant, the form that the duration, speed and loop queries read. BuildMuscleClip
 * hands the curve lists to a RavelonClipBuilder and finishes the result from the clip's settings,
 * while a load fills the same constant from stored data and checks it against the bindings. The
 * constant's memory comes from m_ClipAllocator, so ReleaseMuscleClip drops it in one go together
 * with the bindings. After appending curves, call NotifyModified(true): EnsureMuscleClip builds
 * only when there is no constant.
 */
#include "Modules/Animation/AnimationClip.h"

#include "Modules/Animation/AnimationSetBinding.h"
#include "Modules/Animation/GenericAnimationBindingCache.h"
#include "Modules/Animation/RavelonClipBuilder.h"
#include "Modules/Animation/ravelon/BlobTransfer.h"
#include "Modules/Animation/ravelon/BuiltinBindings.h"
#include "Modules/Animation/ravelon/Clip.h"
#include "Modules/Animation/ravelon/ClipEvaluation.h"
#include "Modules/Animation/ravelon/ClipMuscleConstant.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/BuiltinManagedTypeLayouts.h"
#include "Runtime/Serialize/MathTransferProxies.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TransferNameConversions.h"
#include "Runtime/Utilities/CRC32.h"
#include "Runtime/Utilities/Word.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

using ravelon::animation::ClipMuscleConstant;

// --- Keyframes of three-component and rotation curves ("Keyframe" version 3) ---

template <> struct SerializeTraits<KeyframeTpl<Vector3f>>
{
    static const char* GetTypeString() { return "Keyframe"; }
    static constexpr bool IsBasicType() { return false; }
    template <class TransferFunction> static void Transfer(KeyframeTpl<Vector3f>& key, TransferFunction& transfer)
    {
        // The names and order of these calls, with the version, define the stored key. StoredCurve
        // sends Vector3f and Quaternionf keys through these two traits, so keep the two in step.
        transfer.SetVersion(3);
        transfer.Transfer(key.time, "time");
        MathTransfer::Vector3 value{key.value}, inSlope{key.inSlope}, outSlope{key.outSlope};
        MathTransfer::Vector3 inWeight{key.inWeight}, outWeight{key.outWeight};
        transfer.Transfer(value, "value", kTransferUsingFlowMappingStyle);
        transfer.Transfer(inSlope, "inSlope", kTransferUsingFlowMappingStyle);
        transfer.Transfer(outSlope, "outSlope", kTransferUsingFlowMappingStyle);
        transfer.Transfer(key.weightedMode, "weightedMode");
        transfer.Transfer(inWeight, "inWeight", kTransferUsingFlowMappingStyle);
        transfer.Transfer(outWeight, "outWeight", kTransferUsingFlowMappingStyle);
    }
};

template <> struct SerializeTraits<KeyframeTpl<Quaternionf>>
{
    static const char* GetTypeString() { return "Keyframe"; }
    static constexpr bool IsBasicType() { return false; }
    template <class TransferFunction> static void Transfer(KeyframeTpl<Quaternionf>& key, TransferFunction& transfer)
    {
        transfer.SetVersion(3);
        transfer.Transfer(key.time, "time");
        MathTransfer::Quaternion value{key.value}, inSlope{key.inSlope}, outSlope{key.outSlope};
        MathTransfer::Quaternion inWeight{key.inWeight}, outWeight{key.outWeight};
        transfer.Transfer(value, "value", kTransferUsingFlowMappingStyle);
        transfer.Transfer(inSlope, "inSlope", kTransferUsingFlowMappingStyle);
        transfer.Transfer(outSlope, "outSlope", kTransferUsingFlowMappingStyle);
        transfer.Transfer(key.weightedMode, "weightedMode");
        transfer.Transfer(inWeight, "inWeight", kTransferUsingFlowMappingStyle);
        transfer.Transfer(outWeight, "outWeight", kTransferUsingFlowMappingStyle);
    }
};

namespace
{
    // With this transfer flag set, a compressed clip leaves its compressed rotation list out of
    // the stream, on writing and on reading alike.
    constexpr uint32_t kNoCompressedRotationCurvesFlag = 0x2000000u;
    constexpr int32_t kAnimatorPersistentTypeID = 95;

    // "AnimationCurve" version 2 of every key form.
    template <class T> struct StoredCurve
    {
        // Held by reference, so a read lands directly in the record's curve; the wrapper must not
        // outlive that record.
        AnimationCurveTpl<T>& curve;
        static const char* GetTypeString() { return "AnimationCurve"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            if constexpr (std::is_same_v<T, float>)
                TransferAnimationCurve(curve, transfer);
            else
            {
                transfer.SetVersion(2);
                transfer.Transfer(curve.m_Curve, "m_Curve");
                transfer.Align();
                transfer.Transfer(curve.m_PreInfinity, "m_PreInfinity");
                transfer.Transfer(curve.m_PostInfinity, "m_PostInfinity");
                transfer.Transfer(curve.m_RotationOrder, "m_RotationOrder");
                // A read has replaced the keys directly in m_Curve, so anything the curve cached
                // about the old keys has to go.
                if (transfer.IsReading())
                    curve.InvalidateCache();
            }
        }
    };

    // "classID" ("Type*", a 4-byte persistent type ID): unknown IDs other than -1 get a
    // placeholder type, -1 none. A read starts from -1, so stored data without the field
    // leaves no type behind from what the curve held before.
    template <class TransferFunction> void TransferClassID(const Kolvi::Type*& type, TransferFunction& transfer)
    {
        int32_t id = type != nullptr && !transfer.IsReading() ? type->GetPersistentTypeID() : -1;
        transfer.TransferWithTypeString(id, "classID", "Type*");
        if (!transfer.IsReading())
            return;
        if (id == -1)
        {
            type = nullptr;
            return;
        }
        type = Kolvi::Type::FindTypeByPersistentTypeID(id);
        if (type == nullptr)
            type = GetOrCreateUnregisteredType(id);
    }

    // An instance ID stored as an object reference.
    struct ObjectReference
    {
        int32_t& id;
        static const char* GetTypeString() { return "PPtr<Object>"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer) { transfer.TransferPPtr(id); }
    };

    // The stored packed bit vectors: integer, quaternion and float forms.
    enum class PackedForm
    {
        kInts,
        kQuaternions,
        kFloats
    };
    template <PackedForm Form> struct StoredPackedBits
    {
        PackedBitVector& v;
        static const char* GetTypeString() { return "PackedBitVector"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(v.m_NumItems, "m_NumItems");
            // Only the float form has a range and a start to store; integers and quaternions are
            // decoded without them.
            if constexpr (Form == PackedForm::kFloats)
            {
                transfer.Transfer(v.m_Range, "m_Range");
                transfer.Transfer(v.m_Start, "m_Start");
            }
            transfer.Transfer(v.m_Data, "m_Data", kAlignBytesFlag);
            // Quaternions store no bit size: each one takes four bytes, which is what the size
            // check in DecompressQuatCurve counts on.
            if constexpr (Form != PackedForm::kQuaternions)
                transfer.Transfer(v.m_BitSize, "m_BitSize", kAlignBytesFlag);
        }
    };

    // Tells how many of the constant's curves one binding stands for: a transform binding covers
    // the width of its attribute, any other binding covers one. CheckLoadedMuscleClip adds these
    // up to test loaded data.
    uint32_t CurveOccupancy(const GenericBinding& binding)
    {
        return GenericAnimationBindingCache::IsTransformBinding(binding) ? BoundCurveWidth(binding.attribute) : 1;
    }

    // An inverted range that any finite time replaces through min and max: widening it by 0.5 and
    // 2 gives exactly {0.5, 2}. It also marks m_CachedRange as not computed.
    const std::pair<float, float> kUnsetRange{std::numeric_limits<float>::infinity(),
                                              -std::numeric_limits<float>::infinity()};

    bool IsUnset(const std::pair<float, float>& range)
    {
        // Both ends must still be infinite. A range with just one end widened already counts as
        // set.
        return range.first == kUnsetRange.first && range.second == kUnsetRange.second;
    }

    void Widen(std::pair<float, float>& range, float first, float last)
    {
        // Each end is tested by itself, so a NaN or infinite time leaves that end as it was and
        // cannot spoil what the other curves gave.
        if (std::isfinite(first))
            range.first = std::min(range.first, first);
        if (std::isfinite(last))
            range.second = std::max(range.second, last);
    }

    int32_t BuiltinIndexOfAttribute(const core::string& attribute)
    {
        // Built-in attributes are found by the CRC32 of their name, without the terminator.
        // Callers treat a negative index as no match.
        return ravelon::animation::FindBuiltinBindingIndex(CRC32::Compute(attribute.c_str(), attribute.size()));
    }

    bool IsAnimatorCurve(const FloatCurve& curve)
    {
        return curve.type != nullptr && curve.type->GetPersistentTypeID() == kAnimatorPersistentTypeID;
    }

    template <class TransferFunction>
    constexpr bool kIsClipReader =
        std::is_same_v<TransferFunction, BinaryStreamRead> || std::is_same_v<TransferFunction, SafeBinaryRead>;

    // A field that notes whether the type-tree reader found it.
    template <class T> struct NotedField
    {
        T& value;
        bool seen = false;
        static const char* GetTypeString() { return SerializeTraits<T>::GetTypeString(); }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            // Reached only when the reader has the field, so a field missing from the stored data
            // leaves both seen and the default value alone.
            seen = true;
            SerializeTraits<T>::Transfer(value, transfer);
        }
    };
} // namespace

// --- Curve records ---

template <class TransferFunction> void QuaternionCurve::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    StoredCurve<Quaternionf> stored{curve};
    transfer.Transfer(stored, "curve");
    TRANSFER(path);
}

template <class TransferFunction> void Vector3Curve::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    StoredCurve<Vector3f> stored{curve};
    transfer.Transfer(stored, "curve");
    TRANSFER(path);
}

template <class TransferFunction> void FloatCurve::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    StoredCurve<float> stored{curve};
    transfer.Transfer(stored, "curve");
    TRANSFER(attribute);
    TRANSFER(path);
    TransferClassID(type, transfer);
    TRANSFER(script);
}

template <class TransferFunction> void PPtrKeyframe::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    TRANSFER(time);
    TRANSFER(value);
}

template <class TransferFunction> void PPtrCurve::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    TRANSFER(curve);
    TRANSFER(attribute);
    TRANSFER(path);
    TransferClassID(type, transfer);
    TRANSFER(script);
}

template <class TransferFunction> void CompressedAnimationCurve::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Path);
    StoredPackedBits<PackedForm::kInts> times{m_Times};
    StoredPackedBits<PackedForm::kQuaternions> values{m_Values};
    StoredPackedBits<PackedForm::kFloats> slopes{m_Slopes};
    transfer.Transfer(times, "m_Times");
    transfer.Transfer(values, "m_Values");
    transfer.Transfer(slopes, "m_Slopes");
    TRANSFER(m_PreInfinity);
    TRANSFER(m_PostInfinity);
}

template <class TransferFunction> void GenericBinding::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    TRANSFER(path);
    TRANSFER(attribute);
    ObjectReference scriptReference{script};
    transfer.Transfer(scriptReference, "script");
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
    {
        // Version 1 data names the type through a class ID entry where later versions store typeID
        // itself. The entry is read into a temporary type and turned back into its persistent ID,
        // with -1 for no type.
        if (transfer.StoredVersionAtMost(1))
        {
            const Kolvi::Type* type = nullptr;
            TransferClassID(type, transfer);
            typeID = type != nullptr ? type->GetPersistentTypeID() : -1;
        }
        else
            TRANSFER(typeID);
    }
    else
        TRANSFER(typeID);
    TRANSFER(customType);
    TRANSFER(isPPtrCurve);
    transfer.Align();
}

template <class TransferFunction> void AnimationClipBindingConstant::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(genericBindings, "genericBindings", kAlignBytesFlag);
    transfer.Transfer(pptrCurveMapping, "pptrCurveMapping", kAlignBytesFlag);
}

INSTANTIATE_TEMPLATE_TRANSFER(QuaternionCurve)
INSTANTIATE_TEMPLATE_TRANSFER(Vector3Curve)
INSTANTIATE_TEMPLATE_TRANSFER(FloatCurve)
INSTANTIATE_TEMPLATE_TRANSFER(PPtrKeyframe)
INSTANTIATE_TEMPLATE_TRANSFER(PPtrCurve)
INSTANTIATE_TEMPLATE_TRANSFER(CompressedAnimationCurve)
INSTANTIATE_TEMPLATE_TRANSFER(GenericBinding)
INSTANTIATE_TEMPLATE_TRANSFER(AnimationClipBindingConstant)

// --- Compressed rotation curves ---

namespace
{
    // A key's offset from the curve's base in whole hundredths. Every time a clip can hold
    // truncates as it always has; where the plain conversion would be undefined the code is
    // clamped instead: a NaN time sits on the key before it (a step of 0, so the later keys
    // keep their times) and one past the range of 32-bit hundredths (about 4.3e7 s) takes its top.
    uint32_t HundredthsSinceBase(float hundredths, uint32_t previous)
    {
        // NaN has to be caught first: each comparison below is false for it, so it would fall
        // through to the cast. Ordinary values are cut, not rounded: 123.9 gives 123.
        if (std::isnan(hundredths))
            return previous;
        if (hundredths >= 4294967296.0f)
            return std::numeric_limits<uint32_t>::max();
        if (hundredths <= 0.0f)
            return 0;
        return uint32_t(hundredths);
    }
} // namespace

void CompressedAnimationCurve::CompressQuatCurve(const QuaternionCurve& record)
{
    const AnimationCurveQuaternion& curve = record.curve;
    const uint32_t n = uint32_t(curve.GetKeyCount());
    // Starts at 0, so the base moves only for negative times; a curve that begins at 0.5 keeps its
    // delay. The base is not stored: keys at -0.5, 0 and 1 become 0, 50 and 150 hundredths and
    // load back as 0, 0.5 and 1.5.
    float smallest = 0.0f;
    for (uint32_t i = 0; i < n; ++i)
        smallest = std::min(smallest, curve.GetKey(int(i)).time);
    dynamic_array<uint32_t> times(kMemTempAlloc);
    times.resize_uninitialized(n);
    uint32_t previous = 0;
    for (uint32_t i = 0; i < n; ++i)
    {
        const uint32_t hundredths = HundredthsSinceBase((curve.GetKey(int(i)).time - smallest) * 100.0f, previous);
        // The step is the difference of two truncated totals, so the truncation error does not add
        // up along the curve: times 0.333, 0.666 and 0.999 give totals 33, 66 and 99 and steps of
        // 33 each. The steps are unsigned, so this relies on keys in time order.
        times[i] = hundredths - previous;
        previous = hundredths;
    }
    m_Times.EncodeInts(times.data(), n);
    dynamic_array<float> values(kMemTempAlloc);
    values.resize_uninitialized(size_t(n) * 4);
    // One component that differs in one key is enough to store outgoing slopes for the whole
    // curve; otherwise they are left out and the reader reuses the incoming ones.
    bool outDiffers = false;
    for (uint32_t i = 0; i < n; ++i)
    {
        const KeyframeQuaternion& key = curve.GetKey(int(i));
        for (int c = 0; c < 4; ++c)
        {
            values[size_t(i) * 4 + size_t(c)] = key.value[c];
            outDiffers = outDiffers || key.outSlope[c] != key.inSlope[c];
        }
    }
    m_Values.EncodeQuaternions(values.data(), n);
    dynamic_array<float> slopes(kMemTempAlloc);
    // All incoming slopes come first and all outgoing ones follow from index n * 4. With two keys,
    // component 2 of key 1 has its incoming slope at 6 and its outgoing slope at 14.
    // DecompressQuatCurve relies on this layout and tells the two cases apart by the item count.
    // Tangent weights are not stored.
    slopes.resize_uninitialized(size_t(n) * (outDiffers ? 8 : 4));
    for (uint32_t i = 0; i < n; ++i)
        for (int c = 0; c < 4; ++c)
        {
            slopes[size_t(i) * 4 + size_t(c)] = curve.GetKey(int(i)).inSlope[c];
            if (outDiffers)
                slopes[size_t(n) * 4 + size_t(i) * 4 + size_t(c)] = curve.GetKey(int(i)).outSlope[c];
        }
    m_Slopes.EncodeFloats(slopes.data(), 1, 4, uint32_t(slopes.size()), 6, false);
    m_PreInfinity = curve.m_PreInfinity;
    m_PostInfinity = curve.m_PostInfinity;
    m_Path = record.path;
}

void CompressedAnimationCurve::DecompressQuatCurve(QuaternionCurve& record) const
{
    AnimationCurveQuaternion& curve = record.curve;
    // The keys are cleared before anything is checked, so a damaged curve still ends up with its
    // path and infinity modes, but with no keys.
    curve.m_Curve.clear();
    record.path = m_Path;
    curve.m_PreInfinity = m_PreInfinity;
    curve.m_PostInfinity = m_PostInfinity;
    // The counts come from the file: the values must hold one quaternion per time and the
    // slopes four or eight values per key, each vector with the bytes its codes need.
    const uint32_t n = m_Times.m_NumItems;
    const uint64_t slopeItems = m_Slopes.m_NumItems;
    // The products are taken in 64 bits because n comes from the file: 0x40000000 * 4 would wrap
    // to 0 in 32 bits and pass for an empty buffer. All of this has to hold before n is used to
    // size the arrays below and before anything is decoded into them.
    const bool fits = m_Values.m_NumItems == n && uint64_t(n) * 4 <= m_Values.m_Data.size() &&
                      (slopeItems == uint64_t(n) * 4 || slopeItems == uint64_t(n) * 8) &&
                      m_Times.FitsData(PackedBitVector::kMaxIntBits) &&
                      m_Slopes.FitsData(PackedBitVector::kMaxFloatBits);
    if (!fits)
    {
        ErrorStringFormat("The compressed rotation curve '%s' is damaged (%u times, %u values, %u slopes); it loads "
                          "with no keys",
                          m_Path.c_str(), n, m_Values.m_NumItems, m_Slopes.m_NumItems);
        curve.InvalidateCache();
        return;
    }
    if (n == 0)
    {
        curve.InvalidateCache();
        return;
    }
    dynamic_array<uint32_t> deltas(kMemTempAlloc);
    deltas.resize_initialized(n, 0);
    m_Times.DecodeInts(deltas.data());
    dynamic_array<float> quats(kMemTempAlloc);
    quats.resize_initialized(size_t(n) * 4, 0.0f);
    m_Values.DecodeQuaternions(quats.data());
    const bool separateOut = slopeItems == uint64_t(n) * 8;
    // Cannot overflow: the check above matched this same product, taken in 64 bits, against a
    // 32-bit item count.
    const uint32_t slopeCount = n * (separateOut ? 8 : 4);
    dynamic_array<float> slopes(kMemTempAlloc);
    slopes.resize_initialized(slopeCount, 0.0f);
    m_Slopes.DecodeFloats(slopes.data(), 1, 4, 0, slopeCount);
    curve.m_Curve.resize_initialized(n);
    // The steps are summed as whole numbers in a double and scaled once per key, so rounding does
    // not build up: steps of 33, 33 and 33 give 0.33, 0.66 and 0.99.
    double sum = 0.0;
    for (uint32_t i = 0; i < n; ++i)
    {
        KeyframeQuaternion& key = curve.m_Curve[i];
        sum += double(deltas[i]);
        key.time = float(0.01 * sum);
        for (int c = 0; c < 4; ++c)
        {
            key.value[c] = quats[size_t(i) * 4 + size_t(c)];
            key.inSlope[c] = slopes[size_t(i) * 4 + size_t(c)];
            // A curve stored with four slopes per key had equal slopes on both sides, so the
            // incoming one serves for both.
            key.outSlope[c] = separateOut ? slopes[size_t(n) * 4 + size_t(i) * 4 + size_t(c)] : key.inSlope[c];
            key.inWeight[c] = kDefaultKeyframeWeight;
            key.outWeight[c] = kDefaultKeyframeWeight;
        }
        // Weights are not part of the compressed form, so each key comes back unweighted, with the
        // default weight filled in above.
        key.weightedMode = 0;
    }
    curve.InvalidateCache();
}

// --- The clip ---

DEFINE_OBJECT_FACTORY(AnimationClip)
IMPLEMENT_REGISTER_CLASS_FULL(AnimationClip, "AnimationClip", "", "Animation", 74,
                              KOLVI_OBJECT_FACTORY_NAME(AnimationClip), nullptr, nullptr, nullptr, nullptr, 0)
IMPLEMENT_OBJECT_SERIALIZE(AnimationClip)

void RegisterAnimationClipFieldRenames()
{
    static bool s_Registered = false;
    // Later calls stop here, so each rename is registered once.
    if (s_Registered)
        return;
    s_Registered = true;
    RegisterFieldRename("AnimationClip", "m_UseCompression", "m_Compressed");
    RegisterFieldRename("AnimationClip", "m_MuscleClipInfo", "m_AnimationClipSettings");
}

AnimationClip::AnimationClip(MemLabelId label, ObjectCreationMode mode)
    : Motion(label, mode), m_ClipAllocator(4096, label)
{
}

AnimationClip::~AnimationClip()
{
    ReleaseMuscleClip();
}

void AnimationClip::MainThreadCleanup()
{
    // Users are told before the base cleanup runs and are handed the clip itself, so they can let
    // go of it while it still exists.
    NotifyUsers(kDidDeleteMotion, this);
    Motion::MainThreadCleanup();
}

void AnimationClip::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Motion::AwakeFromLoad(mode);
    NotifyUsers(kDidModifyMotion);
    // The load has replaced the curves and events, so a range worked out from the old ones no
    // longer applies.
    m_CachedRange = kUnsetRange;
}

void AnimationClip::Reset()
{
    Motion::Reset();
    m_WrapMode = 0;
}

void AnimationClip::SetName(const char* name)
{
    // The comparison has to come before the base call, which replaces the name. A null name counts
    // as a change.
    const bool differs = name == nullptr || std::strcmp(GetName(), name) != 0;
    Motion::SetName(name);
    if (differs)
        NotifyUsers(kDidModifyMotion);
}

float AnimationClip::MotionDuration() const
{
    // The length is known only once a constant exists; before that, and for legacy clips that were
    // never given one, it is 0, and event windows are then walked as a single cycle.
    return m_MuscleClip != nullptr ? m_MuscleClip->m_StopTime - m_MuscleClip->m_StartTime : 0.0f;
}

float AnimationClip::MotionAngularSpeed() const
{
    return m_MuscleClip != nullptr ? m_MuscleClip->m_AverageAngularSpeed : 0.0f;
}

Vector3f AnimationClip::MotionVelocity() const
{
    if (m_MuscleClip == nullptr)
        return Vector3f(0, 0, 0);
    const ravelon::float3& v = m_MuscleClip->m_AverageSpeed;
    return Vector3f(v.x, v.y, v.z);
}

float AnimationClip::MotionApparentSpeed() const
{
    const Vector3f v = MotionVelocity();
    // The length of the velocity is scaled by 1 + (w / 2)^2, where w is the average angular speed.
    // Velocity (3, 0, 4) has length 5, and with w = 2 the result is 5 * (1 + 1) = 10.
    const double s = std::sqrt(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z);
    const double a = double(MotionAngularSpeed()) * 0.5;
    return float(s * (1.0 + a * a));
}

bool AnimationClip::AnimatesHuman() const
{
    // A constant, when there is one, decides alone. Otherwise the raw curves are searched for an
    // Animator curve whose attribute has a built-in index above 13; an unknown attribute does not
    // count.
    if (m_MuscleClip != nullptr)
        return ravelon::animation::HasHumanCurves(*m_MuscleClip);
    for (const FloatCurve& curve : m_FloatCurves)
        if (IsAnimatorCurve(curve) && BuiltinIndexOfAttribute(curve.attribute) > 13)
            return true;
    return false;
}

bool AnimationClip::LoopsInTime() const
{
    return m_MuscleClip != nullptr && m_MuscleClip->m_LoopTime;
}

void AnimationClip::CollectClipIDs(dynamic_array<int32_t>& ids) const
{
    ids.push_back(GetInstanceID());
}

const ClipMuscleConstant* AnimationClip::GetBuiltMuscleClip() const
{
    // A size of 0 marks the empty constant that BuildMuscleClip makes when there is nothing to
    // build. Callers get null for it and so need a single test.
    return m_MuscleClip != nullptr && m_MuscleClipSize != 0 ? m_MuscleClip : nullptr;
}

void AnimationClip::EnsureMuscleClip()
{
    // A constant is still not certain afterwards: a legacy clip or a failed build leaves
    // m_MuscleClip null. An empty constant does count as built and is not built again.
    if (m_MuscleClip == nullptr)
        BuildMuscleClip();
}

void AnimationClip::ReleaseMuscleClip()
{
    // Listeners hear of the release first, while the constant can still be read. Resetting the
    // allocator then frees it with its arrays, so the pointer and size are cleared right after.
    // The bindings describe the curves of that constant and go with it.
    m_ChangeListeners.Notify(kChangeListenerReleased);
    m_ClipAllocator.Reset();
    m_MuscleClip = nullptr;
    m_MuscleClipSize = 0;
    m_ClipBindingConstant.genericBindings.clear();
    m_ClipBindingConstant.pptrCurveMapping.clear();
}

void AnimationClip::ClearCurves()
{
    m_RotationCurves.clear();
    m_EulerCurves.clear();
    m_PositionCurves.clear();
    m_ScaleCurves.clear();
    m_FloatCurves.clear();
    m_PPtrCurves.clear();
    // Events are kept. The release matters because the old constant would otherwise still play the
    // curves just removed.
    NotifyModified(true);
}

void AnimationClip::NotifyModified(bool release)
{
    // With release false the built constant stays in use and just the users and the cached range
    // are refreshed, so pass true whenever curves have changed.
    if (release)
        ReleaseMuscleClip();
    NotifyUsers(kDidModifyMotion);
    m_CachedRange = kUnsetRange;
}

void AnimationClip::AppendRotationCurve(const AnimationCurveQuaternion& curve, const core::string& path)
{
    // Like the other Append functions, this adds the record and nothing else: the constant, the
    // cached range and the users stay as they were until NotifyModified is called. That lets many
    // curves be added for the cost of one rebuild.
    m_RotationCurves.push_back(QuaternionCurve{path, curve});
}

void AnimationClip::AppendEulerCurve(const AnimationCurveVec3& curve, const core::string& path)
{
    m_EulerCurves.push_back(Vector3Curve{path, curve});
}

void AnimationClip::AppendPositionCurve(const AnimationCurveVec3& curve, const core::string& path)
{
    m_PositionCurves.push_back(Vector3Curve{path, curve});
}

void AnimationClip::AppendScaleCurve(const AnimationCurveVec3& curve, const core::string& path)
{
    m_ScaleCurves.push_back(Vector3Curve{path, curve});
}

void AnimationClip::AppendFloatCurve(const AnimationCurve& curve, const core::string& path, const Kolvi::Type* type,
                                     const core::string& attribute, MonoScript* script)
{
    FloatCurve record;
    record.path = path;
    record.attribute = attribute;
    record.type = type;
    record.script = script;
    record.curve = curve;
    m_FloatCurves.push_back(std::move(record));
}

void AnimationClip::AppendPPtrCurve(const dynamic_array<PPtrKeyframe>& keys, const core::string& path,
                                    const Kolvi::Type* type, const core::string& attribute, MonoScript* script)
{
    PPtrCurve record;
    record.path = path;
    record.attribute = attribute;
    record.type = type;
    record.script = script;
    record.curve = keys;
    m_PPtrCurves.push_back(std::move(record));
}

void AnimationClip::SetEvents(const Events& events)
{
    m_Events = events;
    NotifyUsers(kDidChangeMotionEvents);
    // Event times take part in TimeRange, so its cached result is dropped. The constant is kept.
    m_CachedRange = kUnsetRange;
}

std::pair<float, float> AnimationClip::TimeRange()
{
    if (!IsUnset(m_CachedRange))
        return m_CachedRange;
    std::pair<float, float> range = kUnsetRange;
    // A built constant gives the starting range for non-legacy clips, and keys or events outside
    // it still widen it. BuildMuscleClip releases the constant first, so during a build the range
    // comes from the keys and events alone.
    if (!m_Legacy && m_MuscleClip != nullptr)
        range = {m_MuscleClip->m_StartTime, m_MuscleClip->m_StopTime};
    // The value of an object key lasts for one more frame after its time: at 50 samples per second
    // a last key at 1.0 extends the range to 1.02.
    WidenByKeys(range, 1.0f / m_SampleRate);
    // With no keys or events the range becomes 0 to 1. This also means an unset range is never
    // cached, so the test at the top stays reliable.
    if (IsUnset(range))
        range = {0.0f, 1.0f};
    m_CachedRange = range;
    return range;
}

std::pair<float, float> AnimationClip::KeyTimeRange() const
{
    // Worked out afresh on each call from keys and events, without the extra frame for object keys
    // and without the constant's times. A clip with neither gives 0 to 0, unlike the 0 to 1 of
    // TimeRange.
    std::pair<float, float> range = kUnsetRange;
    WidenByKeys(range, 0.0f);
    return IsUnset(range) ? std::pair<float, float>(0.0f, 0.0f) : range;
}

void AnimationClip::WidenByKeys(std::pair<float, float>& range, float objectKeyTail) const
{
    auto widenBy = [&range](const auto& curve)
    {
        const std::pair<float, float> r = curve.GetRange();
        Widen(range, r.first, r.second);
    };
    for (const QuaternionCurve& c : m_RotationCurves)
        widenBy(c.curve);
    for (const Vector3Curve& c : m_EulerCurves)
        widenBy(c.curve);
    for (const Vector3Curve& c : m_PositionCurves)
        widenBy(c.curve);
    for (const Vector3Curve& c : m_ScaleCurves)
        widenBy(c.curve);
    for (const FloatCurve& c : m_FloatCurves)
        widenBy(c.curve);
    // Only the first and last keys are looked at, so object keys have to be in time order, and so
    // do the events below. An empty list is skipped because front and back need an element.
    for (const PPtrCurve& c : m_PPtrCurves)
        if (!c.curve.empty())
            Widen(range, c.curve.front().time, c.curve.back().time + objectKeyTail);
    if (!m_Events.empty())
        Widen(range, m_Events.front().time, m_Events.back().time);
}

namespace
{
    // Calls fire(event index, window time) for every event the window crosses, in firing order.
    template <class Fire>
    void WalkEventWindow(const AnimationClip::Events& events, float duration, bool loops,
                         const AnimationClipEventWindow& window, Fire fire)
    {
        const float c = window.currentTime;
        const float p = window.previousTime;
        if (c == p || events.empty())
            return;
        // A looping clip is walked once for each cycle begun by the current time: with a duration
        // of 2 and a current time of 5, floor(2.5) + 1 = 3 cycles. The test for a zero duration
        // avoids dividing by it, and a negative duration can give a count below 1, which ends the
        // walk.
        int64_t n = 1;
        if (c >= duration && duration != 0.0f && loops)
            n = int64_t(std::floor(c / duration)) + 1;
        if (n < 1)
            return;
        // A damaged or runaway window must not spin: no more cycles than the window spans.
        n = std::min<int64_t>(n, 1 << 20);
        if (p < c)
        {
            // A negative speed with time moving forward fires nothing. signbit is also true for
            // -0.0, which a comparison with zero would let through.
            if (std::signbit(window.speed))
                return;
            // An event fires when previous < t <= current, so one that lies on the border of two
            // adjoining windows fires in the first and not again in the second. With a duration of
            // 2 and an event at 0.5, a window from 1 to 5 tries 0.5, 2.5 and 4.5 and fires the
            // last two.
            for (int64_t k = 0; k < n; ++k)
                for (size_t e = 0; e < events.size(); ++e)
                {
                    // An event at time 0 in the last cycle falls where the cycle before it ends:
                    // with a duration of 2 and a current time of 4 it is tried at 4. It is left
                    // out there unless the window asks for it. A walk of a single cycle is not
                    // affected.
                    if (events[e].time == 0.0f && k == n - 1 && n > 1 && !window.fireTimeZeroInLastCycle)
                        continue;
                    const float t = float(k) * duration + events[e].time;
                    if (t > c)
                        break;
                    if (p < t)
                        fire(e, t);
                }
            return;
        }
        // Backwards the events run from last to first and the borders swap: current <= t <
        // previous. Going from 1 to 0.25, events at 0.5 and 0.25 fire and one at 1 does not, since
        // the window that reached 1 has had its chance.
        for (int64_t k = 0; k < n; ++k)
            for (size_t e = events.size(); e-- > 0;)
            {
                const float t = events[e].time - float(k) * duration;
                if (c <= t && t < p)
                    fire(e, t);
                if (t <= c)
                    break;
            }
    }
} // namespace

void AnimationClip::ApplyWrapToEvents(const AnimationClipEventWindow& window, Kolvi::Component& receiver)
{
    WalkEventWindow(m_Events, MotionDuration(), LoopsInTime(), window,
                    [&](size_t e, float)
                    {
                        // The walk holds a reference to m_Events, so the index is checked again in
                        // case an event fired earlier in the walk has shortened the list.
                        if (e < m_Events.size())
                            FireEvent(m_Events[e], receiver, nullptr, window.stateInfo, window.clipInfo);
                    });
}

std::vector<float> AnimationClip::EventTimesInWindow(const AnimationClipEventWindow& window) const
{
    std::vector<float> times;
    const float duration = MotionDuration();
    // Runs the same walk as ApplyWrapToEvents without firing anything. The times are on the
    // window's scale, not the clip's: an event at 0.5 in the second cycle of a clip 2 long is
    // reported as 2.5.
    WalkEventWindow(m_Events, duration, LoopsInTime(), window, [&](size_t, float t) { times.push_back(t); });
    return times;
}

void AnimationClip::CompressRotationCurves(std::vector<CompressedAnimationCurve>& out) const
{
    out.clear();
    out.resize(m_RotationCurves.size());
    bool reported = false;
    for (size_t i = 0; i < m_RotationCurves.size(); ++i)
    {
        const AnimationCurveQuaternion& curve = m_RotationCurves[i].curve;
        // Looking at the first key is enough when keys are in time order. The message is logged at
        // most once per call, however many curves start below zero, and the curves are compressed
        // all the same.
        if (!reported && curve.GetKeyCount() > 0 && curve.GetKey(0).time < -0.00001f)
        {
            reported = true;
            const core::string message =
                Format("Animation Clip %s contains negative time keys. This may cause your animation to look wrong, as "
                       "negative time keys are not supported in compressed animation clips!",
                       GetName());
            DebugStringToFile(message.c_str(), KOLVI_LOG_FILE, __LINE__, kLogMessageFlagLog, GetInstanceID());
        }
        out[i].CompressQuatCurve(m_RotationCurves[i]);
    }
}

void AnimationClip::DecompressRotationCurves(const std::vector<CompressedAnimationCurve>& compressed)
{
    m_RotationCurves.clear();
    // Each compressed curve keeps its index, and a damaged one still takes its place as a record
    // with a path and no keys.
    m_RotationCurves.resize(compressed.size());
    for (size_t i = 0; i < compressed.size(); ++i)
        compressed[i].DecompressQuatCurve(m_RotationCurves[i]);
}

void AnimationClip::RenameMotionCurvesToRoot(FloatCurves& curves)
{
    static const char* const kMotion[7] = {"MotionT.x", "MotionT.y", "MotionT.z", "MotionQ.x",
                                           "MotionQ.y", "MotionQ.z", "MotionQ.w"};
    static const char* const kRoot[7] = {"RootT.x", "RootT.y", "RootT.z", "RootQ.x", "RootQ.y", "RootQ.z", "RootQ.w"};
    for (FloatCurve& curve : curves)
    {
        if (!IsAnimatorCurve(curve))
            continue;
        // The two tables match index by index, so MotionQ.x becomes RootQ.x. Only Animator curves
        // are renamed; another component may have a field with the same name.
        for (int i = 0; i < 7; ++i)
            if (curve.attribute == kMotion[i])
            {
                curve.attribute = kRoot[i];
                break;
            }
    }
}

// Like the other curve lists: hidden from editing, aligned after their elements.
static constexpr TransferMetaFlags kCurveListFlags = kHideInEditorMask | kAlignBytesFlag;

// Moves the rotation curves in one of two lists, both of which normally have their place in the
// stream. The list not in use is written empty and read into a throwaway. m_Compressed has to be
// transferred before this runs, since it picks the list, and the read branch has to mirror the
// write branch call for call or the fields after it would be read from the wrong place.
template <class TransferFunction> void AnimationClip::TransferRotationCurves(TransferFunction& transfer)
{
    const bool skipCompressed = m_Compressed && (transfer.GetFlags() & kNoCompressedRotationCurvesFlag) != 0;
    if constexpr (std::is_same_v<TransferFunction, BinaryStreamWrite>)
    {
        if (m_Compressed)
        {
            QuaternionCurves none;
            transfer.Transfer(none, "m_RotationCurves", kCurveListFlags);
            if (!skipCompressed)
            {
                std::vector<CompressedAnimationCurve> compressed;
                CompressRotationCurves(compressed);
                transfer.Transfer(compressed, "m_CompressedRotationCurves", kCurveListFlags);
            }
        }
        else
        {
            transfer.Transfer(m_RotationCurves, "m_RotationCurves", kCurveListFlags);
            std::vector<CompressedAnimationCurve> none;
            transfer.Transfer(none, "m_CompressedRotationCurves", kCurveListFlags);
        }
    }
    else if constexpr (std::is_same_v<TransferFunction, BinaryStreamRead> ||
                       std::is_same_v<TransferFunction, SafeBinaryRead>)
    {
        if (m_Compressed)
        {
            QuaternionCurves dropped;
            transfer.Transfer(dropped, "m_RotationCurves", kCurveListFlags);
            if (!skipCompressed)
            {
                std::vector<CompressedAnimationCurve> compressed;
                NotedField<std::vector<CompressedAnimationCurve>> field{compressed};
                transfer.Transfer(field, "m_CompressedRotationCurves", kCurveListFlags);
                // When the stored data has no compressed list, the rotation curves the clip
                // already holds are left in place. With the list left out by the flag they are
                // cleared instead.
                if (field.seen)
                    DecompressRotationCurves(compressed);
            }
            else
                m_RotationCurves.clear();
        }
        else
        {
            transfer.Transfer(m_RotationCurves, "m_RotationCurves", kCurveListFlags);
            std::vector<CompressedAnimationCurve> dropped;
            transfer.Transfer(dropped, "m_CompressedRotationCurves", kCurveListFlags);
        }
    }
    else
    {
        // Type tree and reference remapping: the two lists as declared.
        transfer.Transfer(m_RotationCurves, "m_RotationCurves", kCurveListFlags);
        // The elements only describe the list's layout, so an empty temporary is enough. The same
        // flag applies as for real data, so that the description agrees with the stream.
        if (!skipCompressed)
        {
            std::vector<CompressedAnimationCurve> described;
            transfer.Transfer(described, "m_CompressedRotationCurves", kCurveListFlags);
        }
    }
}

template <class TransferFunction> void AnimationClip::TransferMuscleClip(TransferFunction& transfer)
{
    transfer.Transfer(m_MuscleClipSize, "m_MuscleClipSize");
    if constexpr (std::is_same_v<TransferFunction, TypeTreeBuilder>)
    {
        // A temporary serves to describe the layout, so that building a type tree does not give
        // the clip a constant.
        ClipMuscleConstant described;
        transfer.Transfer(described, "m_MuscleClip");
        return;
    }
    else if constexpr (std::is_same_v<TransferFunction, RemapPPtrTransfer>)
        return;
    else
    {
        // The arrays inside the constant have to be allocated from the clip's own allocator,
        // because that is what ReleaseMuscleClip resets. The previous user data is put back at the
        // end so that the fields that follow are not affected.
        void* previousAllocator = transfer.GetUserData();
        ravelon::SetTransferAllocator(transfer, &m_ClipAllocator);
        if (m_MuscleClip == nullptr)
        {
            if constexpr (kIsClipReader<TransferFunction>)
            {
                // The stored size only sizes one block: it can never ask for more than the
                // rest of the object could describe.
                const size_t left = transfer.GetCachedReader().GetRemainingBytes();
                // With 1000 bytes left the limit is 1000 * 4 + 65536 = 69536. A larger stored size
                // does not fail the load; it only skips the reservation, and the constant is still
                // read through the allocator.
                const uint64_t cap = uint64_t(left) * 4 + 65536;
                if (m_MuscleClipSize != 0 && m_MuscleClipSize <= cap)
                    m_ClipAllocator.Reserve(m_MuscleClipSize);
            }
            // This also happens on a write: a clip that has no constant stores an empty one, so
            // the field is present in the stream either way.
            m_MuscleClip = ravelon::New<ClipMuscleConstant>(m_ClipAllocator, 16);
        }
        // If even the empty constant could not be allocated, the reader is marked as corrupted,
        // since the bytes of the constant were not consumed. CheckLoadedMuscleClip then reports
        // the clip.
        if (m_MuscleClip != nullptr)
            transfer.Transfer(*m_MuscleClip, "m_MuscleClip");
        else if constexpr (kIsClipReader<TransferFunction>)
            transfer.GetCachedReader().MarkCorrupted();
        transfer.SetUserData(previousAllocator);
    }
}

bool AnimationClip::CheckLoadedMuscleClip(bool readerCorrupted)
{
    const char* reason = readerCorrupted ? "its stored data is damaged" : nullptr;
    // Reports the first reason found: damaged data, then a malformed constant, then bindings that
    // do not add up to its curves. A binding three curves wide and a single float binding need a
    // constant with 4 curves. The sum is kept in 64 bits so that it cannot wrap into a match. A
    // clip without a constant passes.
    if (reason == nullptr && m_MuscleClip != nullptr &&
        ravelon::animation::IsClipMuscleConstantWellFormed(*m_MuscleClip, &reason))
    {
        uint64_t occupied = 0;
        for (const GenericBinding& binding : m_ClipBindingConstant.genericBindings)
            occupied += CurveOccupancy(binding);
        if (occupied != ravelon::animation::ClipCurveCount(*m_MuscleClip))
            reason = "its bindings do not name one binding per curve";
    }
    if (reason == nullptr)
        return true;
    const core::string message = Format(
        "The AnimationClip '%s' has a damaged muscle clip (%s); it is loaded without curves.", GetName(), reason);
    DebugStringToFile(message.c_str(), KOLVI_LOG_FILE, __LINE__, kLogMessageFlagError, GetInstanceID());
    // Drops the constant and the bindings together, so nothing later indexes curves with bindings
    // that do not fit them. The editable curve lists are kept.
    ReleaseMuscleClip();
    return false;
}

template <class TransferFunction> void AnimationClip::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(6);
    TRANSFER(m_Legacy);
    transfer.Transfer(m_Compressed, "m_Compressed", TransferMetaFlags(16));
    transfer.Transfer(m_UseHighQualityCurve, "m_UseHighQualityCurve", TransferMetaFlags(16));
    transfer.Align();
    TransferRotationCurves(transfer);
    transfer.Transfer(m_EulerCurves, "m_EulerCurves", TransferMetaFlags(1) | kAlignBytesFlag);
    transfer.Transfer(m_PositionCurves, "m_PositionCurves", TransferMetaFlags(1) | kAlignBytesFlag);
    transfer.Transfer(m_ScaleCurves, "m_ScaleCurves", TransferMetaFlags(1) | kAlignBytesFlag);
    transfer.Transfer(m_FloatCurves, "m_FloatCurves", TransferMetaFlags(1) | kAlignBytesFlag);
    transfer.Transfer(m_PPtrCurves, "m_PPtrCurves", TransferMetaFlags(1) | kAlignBytesFlag);
    TRANSFER(m_SampleRate);
    TRANSFER(m_WrapMode);
    // The bounds are read through a layout type with its own transfer code, so the memory layout
    // of m_Bounds has to stay the same as that of BuiltinLayouts::AABB.
    BuiltinLayouts::AABB& bounds = reinterpret_cast<BuiltinLayouts::AABB&>(m_Bounds);
    transfer.Transfer(bounds, "m_Bounds");
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
    {
        // Applies to data of version 4 or older. The float curves have to be read by now, because
        // AnimatesHuman looks through them when there is no constant and the rename changes them
        // in place.
        if (transfer.StoredVersionAtMost(4) && !AnimatesHuman())
            RenameMotionCurvesToRoot(m_FloatCurves);
        if (transfer.StoredVersionAtMost(5))
        {
            int32_t animationType = -1;
            NotedField<int32_t> field{animationType};
            transfer.Transfer(field, "m_AnimationType");
            // Data of version 5 or older gets its legacy flag from the animation type: 1 gives
            // true, any other stored value false, and a missing field true.
            m_Legacy = field.seen ? animationType == 1 : true;
        }
    }
    TransferMuscleClip(transfer);
    TRANSFER(m_ClipBindingConstant);
    transfer.Transfer(m_HasGenericRootTransform, "m_HasGenericRootTransform", TransferMetaFlags(16));
    transfer.Transfer(m_HasMotionFloatCurves, "m_HasMotionFloatCurves", TransferMetaFlags(16));
    transfer.Align();
    transfer.Transfer(m_Events, "m_Events", TransferMetaFlags(1) | kAlignBytesFlag);
    // Has to come after the bindings, which are compared with the constant, and after the last
    // field, so that a read past the end anywhere in the object counts as damage.
    if constexpr (kIsClipReader<TransferFunction>)
        CheckLoadedMuscleClip(transfer.GetCachedReader().IsOutOfBounds());
}

// --- Building ---

void AnimationClip::BuildMuscleClip()
{
    // The old constant goes even if nothing replaces it: a legacy clip returns right after this
    // with none.
    ReleaseMuscleClip();
    if (m_Legacy)
        return;
    RavelonClipBuilder builder;
    // The cached range may still include the times of the constant just released, so it is dropped
    // and worked out again from the curves and events.
    m_CachedRange = kUnsetRange;
    const std::pair<float, float> range = TimeRange();
    builder.startTime = range.first;
    builder.stopTime = range.second;
    builder.hasEvents = !m_Events.empty();
    builder.sampleRate = m_SampleRate;

    m_HasGenericRootTransform = false;
    m_HasMotionFloatCurves = false;
    for (const FloatCurve& curve : m_FloatCurves)
    {
        if (!IsAnimatorCurve(curve))
            continue;
        const int32_t index = BuiltinIndexOfAttribute(curve.attribute);
        // Built-in indices 0 to 6 are the motion curves. One match settles the flag, so the search
        // stops there.
        if (index >= 0 && index < 7)
        {
            m_HasMotionFloatCurves = true;
            break;
        }
    }

    // Weighted tangents are resampled at the sample rate; the copies live until the build
    // is done (the builder keeps pointers).
    std::vector<AnimationCurveVec3> vec3Copies;
    std::vector<AnimationCurveQuaternion> quatCopies;
    std::vector<AnimationCurve> floatCopies;
    // Reserving room for the largest possible number of copies keeps the vectors from moving their
    // elements, which would leave the builder with dangling pointers. A new curve list that uses
    // one of these vectors has to be added to its sum.
    vec3Copies.reserve(m_PositionCurves.size() + m_EulerCurves.size() + m_ScaleCurves.size());
    quatCopies.reserve(m_RotationCurves.size());
    floatCopies.reserve(m_FloatCurves.size());
    // Gives back the curve itself when it has no weighted keys, so most of the time nothing need
    // be copied. The return type has to stay a reference: a returned value would die before the
    // builder reads it.
    auto unweighted = [this](const auto& curve, auto& copies) -> const auto&
    {
        if (!curve.HasWeightedKeys())
            return curve;
        copies.emplace_back();
        curve.ResampleWeighted(copies.back(), m_SampleRate);
        return copies.back();
    };
    const bool high = m_UseHighQualityCurve;
    for (const Vector3Curve& c : m_PositionCurves)
    {
        builder.AddPositionCurve(unweighted(c.curve, vec3Copies), c, high);
        // A curve with an empty path moves the object the clip plays on. Position, rotation and
        // Euler curves count for this flag; scale curves do not.
        m_HasGenericRootTransform = m_HasGenericRootTransform || c.path.empty();
    }
    for (const QuaternionCurve& c : m_RotationCurves)
    {
        builder.AddRotationCurve(unweighted(c.curve, quatCopies), c, high);
        m_HasGenericRootTransform = m_HasGenericRootTransform || c.path.empty();
    }
    for (const Vector3Curve& c : m_EulerCurves)
    {
        builder.AddEulerCurve(unweighted(c.curve, vec3Copies), c, high);
        m_HasGenericRootTransform = m_HasGenericRootTransform || c.path.empty();
    }
    for (const Vector3Curve& c : m_ScaleCurves)
        builder.AddScaleCurve(unweighted(c.curve, vec3Copies), c, high);

    GenericAnimationBindingCache fallback;
    // The shared cache may not exist yet, so a local one stands in for the length of this build.
    const GenericAnimationBindingCache* cache =
        GenericAnimationBindingCache::Get() != nullptr ? GenericAnimationBindingCache::Get() : &fallback;
    for (const FloatCurve& c : m_FloatCurves)
    {
        // A curve without a type cannot be bound. It is reported and skipped, and the rest of the
        // clip is still built.
        if (c.type == nullptr)
        {
            const core::string path = c.path.empty() ? core::string() : core::string(" (") + c.path + ")";
            const core::string message = Format("Can't use curve '%s'%s in clip '%s', because curve type is invalid.",
                                                c.attribute.c_str(), path.c_str(), GetName());
            DebugStringToFile(message.c_str(), KOLVI_LOG_FILE, __LINE__, kLogMessageFlagError, GetInstanceID());
            continue;
        }
        GenericBinding binding;
        cache->CreateGenericBinding(c.path, c.type, c.script.GetInstanceID(), c.attribute, false, binding);
        builder.AddFloatCurve(unweighted(c.curve, floatCopies), binding, high);
    }
    for (const PPtrCurve& c : m_PPtrCurves)
    {
        if (c.type == nullptr)
        {
            const core::string path = c.path.empty() ? core::string() : core::string("(") + c.path + ")";
            const core::string message = Format("Can't use curve '%s' %s in clip '%s', because curve type is invalid.",
                                                c.attribute.c_str(), path.c_str(), GetName());
            DebugStringToFile(message.c_str(), KOLVI_LOG_FILE, __LINE__, kLogMessageFlagError, GetInstanceID());
            continue;
        }
        GenericBinding binding;
        cache->CreateGenericBinding(c.path, c.type, c.script.GetInstanceID(), c.attribute, true, binding);
        builder.AddPPtrCurve(c.curve, binding);
    }

    if (builder.PrepareBuild())
    {
        m_MuscleClip = builder.BuildClipMuscleConstant(m_ClipBindingConstant, m_ClipAllocator);
        // A failed build may have left bindings or part of its memory behind, so everything is
        // released again and the clip ends with no constant.
        if (m_MuscleClip == nullptr)
        {
            ReleaseMuscleClip();
            return;
        }
        std::vector<uint8_t> scratch;
        ravelon::WriteBlob(*m_MuscleClip, scratch, false);
        // Measured before finishing: an additive clip's reference pose is not counted, so a
        // reader's first block can fall short of it and the chain grows a block for the rest.
        m_MuscleClipSize = uint32_t(scratch.size());
        // Runs after the size is set: a clip that serves as its own additive reference gets its
        // constant through GetBuiltMuscleClip, which returns null while the size is 0.
        FinishBuiltConstant();
    }
    else
    {
        // Nothing to build still gives an empty constant, so EnsureMuscleClip does not try again
        // on each call. The size of 0 makes GetBuiltMuscleClip return null for it.
        m_MuscleClip = ravelon::New<ClipMuscleConstant>(m_ClipAllocator, 16);
        m_MuscleClipSize = 0;
    }
}

void AnimationClip::FinishBuiltConstant()
{
    ClipMuscleConstant& c = *m_MuscleClip;
    const AnimationClipSettings& s = m_Settings;
    // The settings decide the start and stop times here, not the range of the curves given to the
    // builder, so MotionDuration follows the settings.
    c.m_StartTime = s.m_StartTime;
    c.m_StopTime = s.m_StopTime;
    c.m_OrientationOffsetY = s.m_OrientationOffsetY;
    c.m_Level = s.m_Level;
    c.m_CycleOffset = s.m_CycleOffset;
    c.m_LoopTime = s.m_LoopTime;
    c.m_LoopBlend = s.m_LoopBlend;
    c.m_LoopBlendOrientation = s.m_LoopBlendOrientation;
    c.m_LoopBlendPositionY = s.m_LoopBlendPositionY;
    c.m_LoopBlendPositionXZ = s.m_LoopBlendPositionXZ;
    c.m_KeepOriginalOrientation = s.m_KeepOriginalOrientation;
    c.m_KeepOriginalPositionY = s.m_KeepOriginalPositionY;
    c.m_KeepOriginalPositionXZ = s.m_KeepOriginalPositionXZ;
    c.m_HeightFromFeet = s.m_HeightFromFeet;
    c.m_Mirror = s.m_Mirror;
    // These steps work on the finished constant, so they have to stay below the copied settings.
    // The caller must have set m_MuscleClip.
    ravelon::animation::PrecomputeClipStartStop(c, ravelon::animation::HasHumanCurves(c));
    ravelon::animation::PrecomputeClipAverages(c, 20);
    BuildAdditiveReferencePose();
}

void AnimationClip::BuildAdditiveReferencePose()
{
    using namespace ravelon::animation;
    const AnimationClipSettings& s = m_Settings;
    if (!s.m_HasAdditiveReferencePose || m_MuscleClip == nullptr)
        return;
    AnimationClip* reference = s.m_AdditiveReferencePoseClip;
    if (reference == nullptr)
        return;
    // The reference is built on demand. This clip is left out because building it again would
    // release the constant being finished. Two clips that refer to each other do not recurse
    // without end: this clip's constant is set by now, so the other one finds it and goes on.
    if (reference != this && reference->m_MuscleClip == nullptr)
        reference->BuildMuscleClip();
    const ClipMuscleConstant* theirs = reference->GetBuiltMuscleClip();
    const uint32_t count = m_MuscleClip->m_ValueArrayDeltaCount;
    if (theirs == nullptr || theirs->m_Clip.Get() == nullptr || count == 0)
        return;

    ravelon::memory::HeapAllocator temp(kMemTempAlloc);
    // The order fixes the indices used below: clips[0] is this clip and clips[1] the reference.
    const AnimationClip* pair[2] = {this, reference};
    AnimationSetBindings* set = CreateAnimationSetBindings(pair, 2, temp);
    const Clip& referenceClip = *theirs->m_Clip.Get();
    ClipMemory* memory = CreateClipMemory(referenceClip, temp);
    ClipOutput* output = CreateClipOutput(referenceClip, temp);
    // The pose comes from the clip's allocator because the constant keeps it; the bindings, memory
    // and output are needed only here and come from the temporary one.
    float* pose = ravelon::NewArray<float>(m_ClipAllocator, count, 4);
    const AnimationSet* animationSet = set != nullptr ? set->animationSet : nullptr;
    if (animationSet == nullptr || animationSet->clipCount < 2 || memory == nullptr || output == nullptr ||
        pose == nullptr)
    {
        // A refused block leaves the pose empty: additive clips then add from their start.
        if (pose != nullptr)
            m_ClipAllocator.Deallocate(pose);
        DestroyClipOutput(output, temp);
        DestroyClipMemory(memory, temp);
        FreeAnimationSetBindings(set, temp);
        return;
    }
    SampleClip(referenceClip, s.m_AdditiveReferencePoseTime, *memory, *output);
    const float* values = output->m_Values.Get();
    const uint32_t theirCount = ClipCurveCount(referenceClip);
    const AnimationSetClip& mine = animationSet->clips[0];
    const AnimationSetClip& other = animationSet->clips[1];
    // Copies n values of curve row b of the reference into row a of this clip, when both fit.
    auto copy = [&](int32_t a, int32_t b, uint32_t n)
    {
        // Negative rows are refused first, since they would turn into huge numbers when cast to
        // unsigned. A run is copied whole or not at all: 4 values at row 10 need 14 rows, so with
        // a count of 12 none are copied.
        if (a < 0 || b < 0 || uint32_t(a) + n > count || uint32_t(b) + n > theirCount)
            return;
        std::copy(values + b, values + b + n, pose + a);
    };
    // A clip without this kind of curve has no row array. That gives -1, which copy and the tests
    // below take as no curve.
    auto row = [](const int16_t* rows, uint32_t i) { return rows != nullptr ? int32_t(rows[i]) : -1; };
    for (uint32_t i = 0; i < animationSet->positionCount; ++i)
        copy(row(mine.positionCurves, i), row(other.positionCurves, i), 3);
    for (uint32_t i = 0; i < animationSet->scaleCount; ++i)
        copy(row(mine.scaleCurves, i), row(other.scaleCurves, i), 3);
    for (uint32_t i = 0; i < animationSet->floatCount; ++i)
        copy(row(mine.floatCurves, i), row(other.floatCurves, i), 1);
    for (uint32_t i = 0; i < animationSet->rotationCount; ++i)
    {
        // Each clip may hold a rotation as a quaternion or as Euler angles, which gives four
        // pairings. Equal forms are copied and mixed ones converted to the form this clip uses.
        // The conversions do not go through copy, so they carry their own bounds tests. When
        // either clip lacks the rotation, nothing is written.
        const int32_t myQ = row(mine.quaternionCurves, i), myE = row(mine.eulerCurves, i);
        const int32_t theirQ = row(other.quaternionCurves, i), theirE = row(other.eulerCurves, i);
        if (myQ >= 0 && theirQ >= 0)
            copy(myQ, theirQ, 4);
        else if (myE >= 0 && theirE >= 0)
            copy(myE, theirE, 3);
        else if (myE >= 0 && theirQ >= 0 && uint32_t(myE) + 3 <= count && uint32_t(theirQ) + 4 <= theirCount)
        {
            // The reference turns into this clip's angles, in this clip's rotation order.
            const ravelon::float3 e = ravelon::QuaternionToEuler(
                ravelon::float4(values[theirQ], values[theirQ + 1], values[theirQ + 2], values[theirQ + 3]),
                row(mine.eulerOrders, i));
            pose[myE] = e.x;
            pose[myE + 1] = e.y;
            pose[myE + 2] = e.z;
        }
        else if (myQ >= 0 && theirE >= 0 && uint32_t(myQ) + 4 <= count && uint32_t(theirE) + 3 <= theirCount)
        {
            const ravelon::float4 q = ravelon::EulerToQuaternion(
                ravelon::float3(values[theirE], values[theirE + 1], values[theirE + 2], 0.0f),
                row(other.eulerOrders, i));
            for (int k = 0; k < 4; ++k)
                pose[myQ + k] = q[k];
        }
    }
    // Built-in curves are matched through the index arrays of the two constants rather than the
    // animation set, one value each. Entries that are negative in either clip are refused by copy.
    for (int32_t b = 0; b < kBuiltinBindingCount; ++b)
        copy(m_MuscleClip->m_IndexArray[b], theirs->m_IndexArray[b], 1);
    // The constant gets the pose only after it is filled, so each early return above leaves the
    // clip with no reference pose.
    m_MuscleClip->m_ValueArrayReferencePoseCount = count;
    m_MuscleClip->m_ValueArrayReferencePose.Set(pose);
    DestroyClipOutput(output, temp);
    DestroyClipMemory(memory, temp);
    FreeAnimationSetBindings(set, temp);
}
