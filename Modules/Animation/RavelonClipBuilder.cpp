/*
 * Sorts animation curves into streamed, dense and constant sections and packs them into one clip
 * constant. Each Add method picks a section for its curve and stores a pointer to it there, so the
 * curves have to stay alive and unchanged until the build is done. PrepareBuild then counts and
 * numbers the curves, and BuildClipMuscleConstant takes its array sizes from those counts. The
 * sample rate is read during classification as well as sampling, so it has to be set before the
 * first Add call; the time range is needed only by the build.
 */
#include "Modules/Animation/RavelonClipBuilder.h"

#include "Modules/Animation/AnimationClip.h"
#include "Modules/Animation/GenericAnimationBindingCache.h"
#include "Modules/Animation/StreamedClipBuilder.h"
#include "Modules/Animation/ravelon/ClipMuscleConstant.h"
#include "Runtime/Logging/LogAssert.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
    // Tests the exponent bits: all of them set means infinity or NaN. The bits of 1.0f are
    // 0x3F800000, so the masked value differs and the result is true.
    bool IsFiniteFloat(float v)
    {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        return (bits & 0x7F800000u) != 0x7F800000u;
    }
    bool IsFiniteVec(const Vector3f& v)
    {
        return IsFiniteFloat(v.x) && IsFiniteFloat(v.y) && IsFiniteFloat(v.z);
    }
    bool IsFiniteVec(const Quaternionf& q)
    {
        return IsFiniteFloat(q.x) && IsFiniteFloat(q.y) && IsFiniteFloat(q.z) && IsFiniteFloat(q.w);
    }
    bool IsFiniteVec(float v)
    {
        return IsFiniteFloat(v);
    }
    float DistanceSq(const Vector3f& a, const Vector3f& b)
    {
        const float x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
        return x * x + y * y + z * z;
    }
    float DistanceSq(const Quaternionf& a, const Quaternionf& b)
    {
        const float x = a.x - b.x, y = a.y - b.y, z = a.z - b.z, w = a.w - b.w;
        return x * x + y * y + z * z + w * w;
    }

    template <class T> bool FiniteRange(const AnimationCurveTpl<T>& curve)
    {
        // The callers rule out an empty curve before they ask for its range.
        const std::pair<float, float> range = curve.GetRange();
        return IsFiniteFloat(range.first) && IsFiniteFloat(range.second);
    }

    // Rules 3 to 8 of a non-constant curve.
    template <class T>
    ClipCurveClass ClassifyMoving(const AnimationCurveTpl<T>& curve, bool highQuality, float sampleRate,
                                  float valuesPerFrame, float bytesPerKey)
    {
        // High quality keeps every moving curve streamed, whatever its samples would cost.
        if (highQuality)
            return kClipCurveStreamed;
        const int n = curve.GetKeyCount();
        // Key 0 is tested here because the loop below starts at key 1. A non-finite slope in any
        // key keeps the curve streamed.
        if (!IsFiniteVec(curve.GetKey(0).inSlope) || !IsFiniteVec(curve.GetKey(0).outSlope))
            return kClipCurveStreamed;
        const float frame = 1.0f / sampleRate;
        const std::pair<float, float> range = curve.GetRange();
        // Weighs the samples against the keys. A one-second vector curve at 30 samples per second
        // costs 30 * 12 = 360: with 5 keys (5 * 60 = 300) it stays streamed, with 7 keys (420) it
        // may become dense.
        if ((range.second - range.first) / frame * valuesPerFrame > bytesPerKey * float(n))
            return kClipCurveStreamed;
        if (n < 2)
            return kClipCurveDense;
        for (int i = 1; i < n; ++i)
        {
            const auto& key = curve.GetKey(i);
            if (!IsFiniteVec(key.inSlope) || !IsFiniteVec(key.outSlope))
                return kClipCurveStreamed;
            // Detail between keys closer than one frame would fall between samples. The slack
            // absorbs rounding: at 30 samples per second a gap of 0.033 is about 0.0003 short and
            // passes, while a gap of 0.02 keeps the curve streamed.
            if (std::fabs(key.time - curve.GetKey(i - 1).time) - frame < -0.0005f)
                return kClipCurveStreamed;
        }
        return kClipCurveDense;
    }

    // The component number is unused for a scalar; the overload lets the fill code in
    // BuildClipMuscleConstant treat all curve types alike.
    float CurveValueComponent(float v, int)
    {
        return v;
    }
    float CurveValueComponent(const Vector3f& v, int c)
    {
        // Relies on x, y and z lying next to each other in memory.
        return (&v.x)[c];
    }
    float CurveValueComponent(const Quaternionf& q, int c)
    {
        return q[c];
    }
} // namespace

// The inverted infinite range stands for no time yet: the first minimum and maximum taken against
// it replace both ends.
RavelonClipBuilder::RavelonClipBuilder()
    : startTime(std::numeric_limits<float>::infinity()), stopTime(-std::numeric_limits<float>::infinity())
{
    // -1 marks a built-in index that no curve drives.
    std::fill(std::begin(m_BuiltinIndex), std::end(m_BuiltinIndex), -1);
}

ClipCurveClass RavelonClipBuilder::ClassifyVector3(const AnimationCurveVec3& curve, bool highQuality) const
{
    const int n = curve.GetKeyCount();
    // An empty curve has no value to store, and an infinite or NaN range cannot be sampled.
    if (n == 0 || !FiniteRange(curve))
        return kClipCurveDropped;
    bool constant = true;
    const Vector3f zero(0, 0, 0);
    for (int i = 0; i < n && constant; ++i)
    {
        const KeyframeVec3& key = curve.GetKey(i);
        // These are squared distances, so 1e-12 means a tolerance of 1e-6, as in ClassifyFloat.
        // Slopes count too, since equal keys with steep slopes still swing in between. A NaN or
        // infinite slope fails the comparison, so such a curve is not constant.
        constant = DistanceSq(key.value, curve.GetKey(0).value) <= 1e-12f && DistanceSq(key.inSlope, zero) <= 1e-12f &&
                   DistanceSq(key.outSlope, zero) <= 1e-12f;
    }
    if (constant)
        return kClipCurveConstant;
    return ClassifyMoving(curve, highQuality, sampleRate, 12.0f, 60.0f);
}

ClipCurveClass RavelonClipBuilder::ClassifyQuaternion(const AnimationCurveQuaternion& curve, bool highQuality) const
{
    const int n = curve.GetKeyCount();
    if (n == 0 || !FiniteRange(curve))
        return kClipCurveDropped;
    bool constant = true;
    const Quaternionf q0 = curve.GetKey(0).value;
    // q and -q are the same rotation, so keys that differ only in sign still count as constant.
    const Quaternionf negated(-q0.x, -q0.y, -q0.z, -q0.w);
    const Quaternionf zero(0, 0, 0, 0);
    for (int i = 0; i < n && constant; ++i)
    {
        const KeyframeQuaternion& key = curve.GetKey(i);
        constant = (DistanceSq(key.value, q0) <= 1e-12f || DistanceSq(key.value, negated) <= 1e-12f) &&
                   DistanceSq(key.inSlope, zero) <= 1e-12f && DistanceSq(key.outSlope, zero) <= 1e-12f;
    }
    if (constant)
        return kClipCurveConstant;
    // One second at 30 samples per second costs 30 * 16 = 480 here, so 6 keys (456) stay streamed
    // and 7 keys (532) may become dense.
    return ClassifyMoving(curve, highQuality, sampleRate, 16.0f, 76.0f);
}

ClipCurveClass RavelonClipBuilder::ClassifyFloat(const AnimationCurve& curve, bool highQuality) const
{
    const int n = curve.GetKeyCount();
    if (n == 0 || !FiniteRange(curve))
        return kClipCurveDropped;
    bool constant = true;
    for (int i = 0; i < n && constant; ++i)
    {
        const Keyframe& key = curve.GetKey(i);
        constant = std::fabs(key.value - curve.GetKey(0).value) <= 1e-6f && std::fabs(key.inSlope) <= 1e-6f &&
                   std::fabs(key.outSlope) <= 1e-6f;
    }
    if (constant)
        return kClipCurveConstant;
    return ClassifyMoving(curve, highQuality, sampleRate, 4.0f, 28.0f);
}

// Bindings are kept in the order of the Add calls, while the build numbers curves by kind. For the
// two to agree, the calls have to run positions, rotations, Eulers, scales, floats, object
// references.
void RavelonClipBuilder::AddPositionCurve(const AnimationCurveVec3& curve, const Vector3Curve& record, bool highQuality)
{
    const ClipCurveClass c = ClassifyVector3(curve, highQuality);
    // The dropped class is -1 and would index before m_Sections, so it has to leave here. The
    // other class values are the section numbers.
    if (c == kClipCurveDropped)
        return;
    RavelonClipSection& section = m_Sections[c];
    section.positions.push_back(&curve);
    GenericBinding binding;
    GenericAnimationBindingCache::CreateTransformBinding(record.path, kBindTransformPosition, binding);
    section.bindings.push_back(binding);
}

void RavelonClipBuilder::AddEulerCurve(const AnimationCurveVec3& curve, const Vector3Curve& record, bool highQuality)
{
    const ClipCurveClass c = ClassifyVector3(curve, highQuality);
    if (c == kClipCurveDropped)
        return;
    RavelonClipSection& section = m_Sections[c];
    section.eulers.push_back(&curve);
    GenericBinding binding;
    GenericAnimationBindingCache::CreateTransformBinding(record.path, kBindTransformEuler, binding);
    // The same three angles give different rotations in different orders, so the curve's rotation
    // order travels with the binding.
    binding.customType = uint8_t(curve.m_RotationOrder);
    section.bindings.push_back(binding);
}

void RavelonClipBuilder::AddScaleCurve(const AnimationCurveVec3& curve, const Vector3Curve& record, bool highQuality)
{
    const ClipCurveClass c = ClassifyVector3(curve, highQuality);
    if (c == kClipCurveDropped)
        return;
    RavelonClipSection& section = m_Sections[c];
    section.scales.push_back(&curve);
    GenericBinding binding;
    GenericAnimationBindingCache::CreateTransformBinding(record.path, kBindTransformScale, binding);
    section.bindings.push_back(binding);
}

void RavelonClipBuilder::AddRotationCurve(const AnimationCurveQuaternion& curve, const QuaternionCurve& record,
                                          bool highQuality)
{
    const ClipCurveClass c = ClassifyQuaternion(curve, highQuality);
    if (c == kClipCurveDropped)
        return;
    RavelonClipSection& section = m_Sections[c];
    section.rotations.push_back(&curve);
    GenericBinding binding;
    GenericAnimationBindingCache::CreateTransformBinding(record.path, kBindTransformRotation, binding);
    section.bindings.push_back(binding);
}

void RavelonClipBuilder::AddFloatCurve(const AnimationCurve& curve, const GenericBinding& binding, bool highQuality)
{
    // Tested before anything is stored, so a refused curve leaves neither a pointer nor a binding
    // behind.
    if (GenericAnimationBindingCache::IsTransformBinding(binding))
    {
        WarningString("Cannot bind generic curve on Transform component, only position, rotation and scale curve are "
                      "supported.");
        return;
    }
    const ClipCurveClass c = ClassifyFloat(curve, highQuality);
    if (c == kClipCurveDropped)
        return;
    RavelonClipSection& section = m_Sections[c];
    section.floats.push_back(&curve);
    section.bindings.push_back(binding);
}

// Object references cannot be interpolated, so they skip classification and go to the streamed
// section, where the build writes them as constant keys. An empty list or a Transform binding is
// passed over without a warning.
void RavelonClipBuilder::AddPPtrCurve(const dynamic_array<PPtrKeyframe>& keys, const GenericBinding& binding)
{
    if (keys.empty() || GenericAnimationBindingCache::IsTransformBinding(binding))
        return;
    RavelonClipSection& section = m_Sections[kClipCurveStreamed];
    section.pptrs.push_back(&keys);
    section.bindings.push_back(binding);
}

bool RavelonClipBuilder::PrepareBuild()
{
    // Holds the curve total of the sections already visited, which turns a position inside a
    // section into a clip-wide number.
    uint64_t before = 0;
    m_TotalBindings = 0;
    m_TotalCurves = 0;
    for (RavelonClipSection& section : m_Sections)
    {
        // A curve here is one float channel, while a binding covers a whole record. Two positions,
        // one rotation and three floats make 6 + 4 + 3 = 13 curves but 6 bindings.
        const uint64_t transformValues = 3 * section.positions.size() + 4 * section.rotations.size() +
                                         3 * section.eulers.size() + 3 * section.scales.size();
        section.curveCount = transformValues + section.floats.size() + section.pptrs.size();
        // Counts key values rather than keys: a position curve with 5 keys adds 15.
        uint64_t keys = 0;
        for (const auto* c : section.positions)
            keys += uint64_t(c->GetKeyCount()) * 3;
        for (const auto* c : section.rotations)
            keys += uint64_t(c->GetKeyCount()) * 4;
        for (const auto* c : section.eulers)
            keys += uint64_t(c->GetKeyCount()) * 3;
        for (const auto* c : section.scales)
            keys += uint64_t(c->GetKeyCount()) * 3;
        for (const auto* c : section.floats)
            keys += uint64_t(c->GetKeyCount());
        for (const auto* c : section.pptrs)
            keys += c->size();
        section.keyEstimate = keys;
        const size_t transformCurves =
            section.positions.size() + section.rotations.size() + section.eulers.size() + section.scales.size();
        for (size_t k = 0; k < section.floats.size(); ++k)
        {
            // Float bindings follow the section's transform bindings, hence the offset.
            const GenericBinding& binding = section.bindings[transformCurves + k];
            // The limit of 200 is the size of m_BuiltinIndex. If 13 curves come before this
            // section and it holds one position, its second float gets 13 + 3 + 1 = 17.
            if (GenericAnimationBindingCache::IsMuscleBinding(binding) && binding.attribute < 200)
                m_BuiltinIndex[binding.attribute] = int32_t(before + transformValues + k);
        }
        before += section.curveCount;
        m_TotalBindings += section.bindings.size();
        m_TotalCurves += section.curveCount;
    }
    // Events alone are enough to build a clip, even with no curve to sample.
    return m_TotalCurves > 0 || hasEvents;
}

int32_t RavelonClipBuilder::DenseFrameCount() const
{
    // A span of 20.5 frames becomes about 21.5, is cut to 21 and gains one closing sample, giving
    // 22.
    const float v = (stopTime - startTime) * sampleRate;
    const float w = v >= 0.0f ? v + 0.99999994f : v;
    const float frames = std::trunc(w) + 1.0f;
    // The negated test also catches NaN. A range left as the constructor set it spans minus
    // infinity and ends here too.
    if (!(frames >= 2.0f))
        return 2;
    // A dense clip longer than this would not fit in memory; the curves then stay streamed
    // upstream (their sample size test), so this only bounds a damaged range.
    return frames > 1e7f ? 10000000 : int32_t(frames);
}

// Returns null as soon as an allocation fails. The bindings have been rewritten by then, so only
// the returned pointer tells whether the build succeeded.
ravelon::animation::ClipMuscleConstant*
RavelonClipBuilder::BuildClipMuscleConstant(AnimationClipBindingConstant& bindings, RuntimeBaseAllocator& allocator)
{
    using namespace ravelon::animation;
    bindings.genericBindings.clear();
    bindings.pptrCurveMapping.clear();
    for (const RavelonClipSection& section : m_Sections)
        for (const GenericBinding& b : section.bindings)
            bindings.genericBindings.push_back(b);

    Clip* clip = CreateClip(allocator);
    if (clip == nullptr)
        return nullptr;
    const RavelonClipSection& streamed = m_Sections[kClipCurveStreamed];
    const RavelonClipSection& dense = m_Sections[kClipCurveDense];
    const RavelonClipSection& constant = m_Sections[kClipCurveConstant];
    StreamedClipBuilder stream(int32_t(streamed.curveCount), size_t(streamed.keyEstimate));

    clip->m_ConstantClip.dataSize = uint32_t(constant.curveCount);
    if (constant.curveCount != 0)
    {
        float* values = ravelon::NewArray<float>(allocator, size_t(constant.curveCount), 4);
        if (values == nullptr)
            return nullptr;
        clip->m_ConstantClip.data.Set(values);
    }
    const int32_t frames = DenseFrameCount();
    DenseClip& denseClip = clip->m_DenseClip;
    denseClip.m_FrameCount = frames;
    denseClip.m_CurveCount = uint32_t(dense.curveCount);
    denseClip.m_SampleRate = sampleRate;
    denseClip.m_BeginTime = startTime;
    const uint64_t samples = uint64_t(frames) * dense.curveCount;
    denseClip.m_SampleArraySize = uint32_t(samples);
    if (samples != 0)
    {
        float* values = ravelon::NewArray<float>(allocator, size_t(samples), 4);
        if (values == nullptr)
            return nullptr;
        denseClip.m_SampleArray.Set(values);
    }

    // Samples are stored frame by frame, with all curves of one frame together. With 7 dense
    // curves, component 1 of a rotation numbered 3 at frame 2 goes to 3 + 1 + 2 * 7 = 18.
    auto fillDense = [&](auto& curve, uint32_t number, int components)
    {
        for (int32_t f = 0; f < frames; ++f)
        {
            const auto value = curve.Evaluate(startTime + float(f) / sampleRate);
            for (int c = 0; c < components; ++c)
                denseClip.m_SampleArray[size_t(number) + size_t(c) + size_t(f) * dense.curveCount] =
                    CurveValueComponent(value, c);
        }
    };
    // Key 0 stands for the whole curve: classification found at least one key, and every key equal
    // to the first within the tolerance.
    auto fillConstant = [&](auto& curve, uint32_t number, int components)
    {
        for (int c = 0; c < components; ++c)
            clip->m_ConstantClip.data[number + uint32_t(c)] = CurveValueComponent(curve.GetKey(0).value, c);
    };

    for (int s = 0; s < 3; ++s)
    {
        const RavelonClipSection& section = m_Sections[s];
        // Restarts for each section, because each of the three clips numbers its own curves from
        // 0. The numbers in m_BuiltinIndex run through the whole clip instead.
        uint32_t number = 0;
        auto place = [&](auto& curve, int components)
        {
            if (s == kClipCurveStreamed)
            {
                // The curves arrive as const references; without the decay no comparison would
                // match and every kind would fall through to AddFloatCurve.
                if constexpr (std::is_same_v<std::decay_t<decltype(curve)>, AnimationCurveVec3>)
                    stream.AddVector3Curve(int32_t(number), curve);
                else if constexpr (std::is_same_v<std::decay_t<decltype(curve)>, AnimationCurveQuaternion>)
                    stream.AddQuaternionCurve(int32_t(number), curve);
                else
                    stream.AddFloatCurve(int32_t(number), curve);
            }
            else if (s == kClipCurveDense)
                fillDense(curve, number, components);
            else
                fillConstant(curve, number, components);
            number += uint32_t(components);
        };
        // This order of kinds has to match PrepareBuild, which numbers the floats after all
        // transform values.
        for (const auto* c : section.positions)
            place(*c, 3);
        for (const auto* c : section.rotations)
            place(*c, 4);
        for (const auto* c : section.eulers)
            place(*c, 3);
        for (const auto* c : section.scales)
            place(*c, 3);
        for (const auto* c : section.floats)
            place(*c, 1);
        for (const auto* keys : section.pptrs)
        {
            std::vector<float> times(keys->size());
            std::vector<int32_t> values(keys->size());
            for (size_t k = 0; k < keys->size(); ++k)
            {
                times[k] = (*keys)[k].time;
                // The stream stores indices into pptrCurveMapping, with a new entry for each key
                // even when an object repeats. If the first curve has 2 keys (0 and 1), the next
                // one starts at 2.
                values[k] = int32_t(bindings.pptrCurveMapping.size());
                bindings.pptrCurveMapping.push_back(PPtr<Object>((*keys)[k].value));
            }
            stream.AddConstantKeys(int32_t(number), times.data(), values.data(), keys->size());
            number += 1;
        }
    }
    if (!stream.Build(clip->m_StreamedClip, allocator))
        return nullptr;
    ClipMuscleConstant* result = CreateClipMuscleConstant(clip, allocator);
    if (result == nullptr)
        return nullptr;
    std::copy(std::begin(m_BuiltinIndex), std::end(m_BuiltinIndex), result->m_IndexArray);
    return result;
}
