/*
 * Collects the keys of many curves and writes them as one stream of 4-byte words ordered by time.
 * The Add methods split each curve into scalar components, one curve index apiece, and append keys
 * of four coefficients to a shared list. Build then sorts that list, groups keys of equal time
 * into frames and copies the result into memory from the caller's allocator. Curves may be added
 * in any order, but all of them before Build.
 */
#include "Modules/Animation/StreamedClipBuilder.h"

#include "Modules/Animation/ravelon/Clip.h"
#include "Modules/Animation/ravelon/memory/Allocator.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
    // The lowest finite float. A key at this time sorts ahead of all later ones and gives its
    // curve a value before its first real key.
    constexpr float kBeforeEverything = -FLT_MAX;

    // These overloads let AddComponents read any value type by component number; a float has one
    // component, so the number is ignored.
    float ComponentOf(float v, int)
    {
        return v;
    }
    float ComponentOf(const Vector3f& v, int c)
    {
        return (&v.x)[c];
    }
    float ComponentOf(const Quaternionf& q, int c)
    {
        return q[c];
    }

    // Copies the bit pattern unchanged, so the argument must point to a value exactly 4 bytes
    // wide, float or integer.
    void AppendWord(dynamic_array<uint8_t>& bytes, const void* word)
    {
        const size_t at = bytes.size();
        bytes.resize(at + 4);
        std::memcpy(bytes.data() + at, word, 4);
    }
} // namespace

StreamedClipBuilder::StreamedClipBuilder(int32_t curveCount, size_t reserve) : m_CurveCount(curveCount)
{
    if (reserve != 0)
        m_Keys.reserve(reserve);
}

// Adds a lead-in key, one key per segment and a closing key for each component. A Vector3f curve
// of 3 keys gives 3 * (1 + 2 + 1) = 12 keys; an empty curve gives none.
template <class T>
void StreamedClipBuilder::AddComponents(int32_t firstCurveIndex, const AnimationCurveTpl<T>& curve, int components)
{
    const int n = curve.GetKeyCount();
    if (n == 0)
        return;
    for (int c = 0; c < components; ++c)
    {
        const int32_t index = firstCurveIndex + c;
        // Skipped when the curve itself starts at that time, which would otherwise give it two
        // keys at one time.
        if (curve.GetKey(0).time != kBeforeEverything)
            m_Keys.push_back(
                StreamedClipKey{kBeforeEverything, index, {0, 0, 0, ComponentOf(curve.GetKey(0).value, c)}});
        for (int i = 0; i + 1 < n; ++i)
        {
            typename AnimationCurveTpl<T>::Cache cache;
            curve.CalculateCacheData(cache, i, i + 1, 0.0f);
            m_Keys.push_back(StreamedClipKey{curve.GetKey(i).time,
                                             index,
                                             {ComponentOf(cache.coeff[0], c), ComponentOf(cache.coeff[1], c),
                                              ComponentOf(cache.coeff[2], c), ComponentOf(cache.coeff[3], c)}});
        }
        // The last key starts no segment, so it holds its value: zero coefficients except the
        // constant.
        m_Keys.push_back(
            StreamedClipKey{curve.GetKey(n - 1).time, index, {0, 0, 0, ComponentOf(curve.GetKey(n - 1).value, c)}});
    }
}

void StreamedClipBuilder::AddFloatCurve(int32_t curveIndex, const AnimationCurve& curve)
{
    AddComponents(curveIndex, curve, 1);
}

// Takes three consecutive indices: a first index of 10 fills 10, 11 and 12.
void StreamedClipBuilder::AddVector3Curve(int32_t firstCurveIndex, const AnimationCurveVec3& curve)
{
    AddComponents(firstCurveIndex, curve, 3);
}

void StreamedClipBuilder::AddQuaternionCurve(int32_t firstCurveIndex, const AnimationCurveQuaternion& curve)
{
    AddComponents(firstCurveIndex, curve, 4);
}

// Each value holds until the next key. The first applies from before everything, so times[0] is
// not read.
void StreamedClipBuilder::AddConstantKeys(int32_t curveIndex, const float* times, const int32_t* values, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        m_Keys.push_back(
            StreamedClipKey{i == 0 ? kBeforeEverything : times[i], curveIndex, {0, 0, 0, float(values[i])}});
}

bool StreamedClipBuilder::Build(ravelon::animation::StreamedClip& out, RuntimeBaseAllocator& allocator)
{
    // A key time that is not a number orders against no other and equals none, not even its
    // own: such a key (from a damaged stored curve) is dropped rather than left to break the
    // order and end no run of equal times.
    m_Keys.erase(
        std::remove_if(m_Keys.begin(), m_Keys.end(), [](const StreamedClipKey& key) { return std::isnan(key.time); }),
        m_Keys.end());
    // Equal times by curve index; a curve's keys at one time keep the order they were added.
    std::stable_sort(m_Keys.begin(), m_Keys.end(),
                     [](const StreamedClipKey& a, const StreamedClipKey& b)
                     {
                         if (a.time != b.time)
                             return a.time < b.time;
                         return a.curveIndex < b.curveIndex;
                     });
    dynamic_array<uint8_t> bytes(kMemDynamicArray);
    // An upper bound: a key alone at its time takes 8 bytes of frame header and 20 of its own. Two
    // keys sharing a time take 48 bytes, not 56.
    bytes.reserve(28 * m_Keys.size() + 28);
    size_t i = 0;
    while (i < m_Keys.size())
    {
        size_t run = i;
        while (run < m_Keys.size() && m_Keys[run].time == m_Keys[i].time)
            ++run;
        const uint32_t count = uint32_t(run - i);
        AppendWord(bytes, &m_Keys[i].time);
        AppendWord(bytes, &count);
        for (size_t k = i; k < run; ++k)
        {
            AppendWord(bytes, &m_Keys[k].curveIndex);
            for (float coeff : m_Keys[k].coeff)
                AppendWord(bytes, &coeff);
        }
        i = run;
    }
    // An infinite time with no keys closes the stream, so even a builder without keys writes two
    // words.
    const float infinity = std::numeric_limits<float>::infinity();
    const uint32_t none = 0;
    AppendWord(bytes, &infinity);
    AppendWord(bytes, &none);
    const uint32_t words = uint32_t(bytes.size() / 4);
    uint32_t* data = ravelon::NewArray<uint32_t>(allocator, words, 4);
    out.curveCount = uint32_t(m_CurveCount);
    if (data == nullptr)
    {
        // Leaves an empty clip when allocation fails; only the curve count stays set.
        out.dataSize = 0;
        out.data.Reset();
        return false;
    }
    std::memcpy(data, bytes.data(), bytes.size());
    out.data.Set(data);
    // The size is in words, not bytes: 56 bytes are 14.
    out.dataSize = words;
    return true;
}
