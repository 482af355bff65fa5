/*
 * Evaluates and edits keyframe curves of floats, vectors and quaternions, treating each value as a
 * run of float components. Evaluate first tries the cached polynomials, then wraps the time into
 * the key range, finds the segment by binary search and hands it to EvaluateSegment. Segments
 * without weights become a cubic that is cached for later calls; weighted ones are solved as
 * Bezier curves on each call. The search needs keys sorted by time, which AddKey maintains and
 * SetKeysAndSort establishes. Code that changes keys or wrap modes must also drop the caches,
 * because they are consulted before the keys.
 */
#include "Runtime/Math/AnimationCurve.h"

#include <algorithm>
#include <cstring>

namespace
{
    // The curve value types are plain structs of floats; every operation runs
    // per component.
    template <class T> constexpr int CurveComponents()
    {
        // Gives 1 for float, 3 for Vector3f and 4 for Quaternionf. A type with padding or a member
        // that isn't a float would break every loop built on this count.
        return (int)(sizeof(T) / sizeof(float));
    }
    template <class T> inline float* CurveComp(T& v)
    {
        return reinterpret_cast<float*>(&v);
    }
    template <class T> inline const float* CurveComp(const T& v)
    {
        return reinterpret_cast<const float*>(&v);
    }
    template <class T> inline T CurveFilled(float f)
    {
        T v;
        for (int i = 0; i < CurveComponents<T>(); ++i)
            CurveComp(v)[i] = f;
        return v;
    }
    template <class T> inline bool CurveAllFinite(const T& v)
    {
        for (int i = 0; i < CurveComponents<T>(); ++i)
            if (!IsFinite(CurveComp(v)[i]))
                return false;
        return true;
    }

    inline float CurveFinishValue(float v)
    {
        return v;
    }
    inline Vector3f CurveFinishValue(const Vector3f& v)
    {
        return v;
    }
    // Interpolating the four components separately doesn't keep unit length, so rotations are
    // normalized as the last step. The cache holds the raw components, and cached results need
    // this call too.
    inline Quaternionf CurveFinishValue(const Quaternionf& q)
    {
        return NormalizeSafe(q);
    }

    template <class T> inline T EvaluateCurveCache(const AnimationCurveCacheTpl<T>& cache, float t)
    {
        // The polynomial runs in time since the segment's start, so coeff[3] is the value at that
        // start and u begins at 0.
        float u = t - cache.time;
        T r;
        for (int i = 0; i < CurveComponents<T>(); ++i)
        {
            float a = CurveComp(cache.coeff[0])[i], b = CurveComp(cache.coeff[1])[i];
            float c = CurveComp(cache.coeff[2])[i], d = CurveComp(cache.coeff[3])[i];
            CurveComp(r)[i] = ((a * u + b) * u + c) * u + d;
        }
        return r;
    }

    // Stores a constant as a cubic whose upper three coefficients are zero, so Evaluate can read
    // clamped ends through the same path as real segments. Any finite time within the window then
    // gives v.
    template <class T>
    inline void SetConstantCurveCache(AnimationCurveCacheTpl<T>& cache, int index, float start, float end, const T& v)
    {
        cache.index = index;
        cache.time = start;
        cache.timeEnd = end;
        cache.coeff[0] = cache.coeff[1] = cache.coeff[2] = CurveFilled<T>(0.0f);
        cache.coeff[3] = v;
    }

    inline float CurveCubicBezier(float p0, float p1, float p2, float p3, float u)
    {
        float v = 1.0f - u;
        return v * v * v * p0 + 3.0f * v * v * u * p1 + 3.0f * v * u * u * p2 + u * u * u * p3;
    }

    // Solves x(u) = x for the time curve of a weighted segment, x(u) the
    // Bezier (0, w1, 1 - w2, 1), monotonic for weights in [0, 1]. Newton steps
    // kept inside a shrinking bracket.
    float SolveWeightedBezierParameter(float x, float w1, float w2)
    {
        float p1 = w1, p2 = 1.0f - w2;
        // Starting at u = x is already the answer when both weights are 1/3, since x(u) is then u
        // itself.
        float lo = 0.0f, hi = 1.0f, u = x;
        for (int i = 0; i < 48; ++i)
        {
            float fx = CurveCubicBezier(0.0f, p1, p2, 1.0f, u) - x;
            if (Abs(fx) < 1e-7f)
                break;
            // x(u) rises with u, so a result above the target means the solution lies to the left,
            // and one below means it lies to the right.
            if (fx > 0.0f)
                hi = u;
            else
                lo = u;
            float v = 1.0f - u;
            float d = 3.0f * v * v * p1 + 6.0f * v * u * (p2 - p1) + 3.0f * u * u * (1.0f - p2);
            // Where the curve is almost flat, the Newton step would be huge or divide by zero, so
            // the bracket is halved instead.
            float next = d > 1e-6f ? u - fx / d : 0.5f * (lo + hi);
            // Written in negated form so that a NaN step is replaced by the midpoint as well.
            if (!(next > lo && next < hi))
                next = 0.5f * (lo + hi);
            u = next;
        }
        return u;
    }

    float EvaluateWeightedComponent(float t, float t0, float t1, float v0, float v1, float outSlope, float inSlope,
                                    float outWeight, float inWeight)
    {
        // An infinite slope on either side marks a stepped segment, which holds the left value
        // until the next key.
        if (std::isinf(outSlope) || std::isinf(inSlope))
            return v0;
        float dx = t1 - t0;
        // Keys at the same time leave no width to divide by.
        if (!(dx > 0.0f))
            return v0;
        // Weights outside 0..1 could make the time curve run backwards, and the solver relies on
        // it rising.
        float w1 = Clamp01(outWeight);
        float w2 = Clamp01(inWeight);
        float x = Clamp01((t - t0) / dx);
        float u = SolveWeightedBezierParameter(x, w1, w2);
        // Each inner control point lies its weight's share of dx along the tangent. With values 0
        // to 3, dx = 3, slopes 1 and weights 1/3 they are 1 and 2, which gives a straight line.
        return CurveCubicBezier(v0, v0 + w1 * dx * outSlope, v1 - w2 * dx * inSlope, v1, u);
    }

    const float kCurveSmoothWeight = 0.33333334f;
} // namespace

template <class T>
KeyframeTpl<T>::KeyframeTpl()
    : time(0.0f), value(CurveFilled<T>(0.0f)), inSlope(CurveFilled<T>(0.0f)), outSlope(CurveFilled<T>(0.0f)),
      weightedMode(kNotWeighted), inWeight(CurveFilled<T>(kDefaultKeyframeWeight)),
      outWeight(CurveFilled<T>(kDefaultKeyframeWeight))
{
}

template <class T>
KeyframeTpl<T>::KeyframeTpl(float inTime, const T& inValue)
    : time(inTime), value(inValue), inSlope(CurveFilled<T>(0.0f)), outSlope(CurveFilled<T>(0.0f)),
      weightedMode(kNotWeighted), inWeight(CurveFilled<T>(kDefaultKeyframeWeight)),
      outWeight(CurveFilled<T>(kDefaultKeyframeWeight))
{
}

// Compares exactly, including weights that the mode leaves unused. A key containing NaN is not
// equal even to itself.
template <class T> bool KeyframeTpl<T>::operator==(const KeyframeTpl& k) const
{
    return time == k.time && value == k.value && inSlope == k.inSlope && outSlope == k.outSlope &&
           weightedMode == k.weightedMode && inWeight == k.inWeight && outWeight == k.outWeight;
}

template <class T>
AnimationCurveTpl<T>::AnimationCurveTpl()
    : m_Curve(kMemAnimation), m_PreInfinity(kInternalWrapModeClamp), m_PostInfinity(kInternalWrapModeClamp),
      m_RotationOrder(kOrderDefault)
{
}

// Must follow each change to the keys or wrap modes, or Evaluate would go on answering from the
// old curve. It reaches only the two caches inside the curve; a cache passed to Evaluate has to be
// invalidated by its owner.
template <class T> void AnimationCurveTpl<T>::InvalidateCache()
{
    m_Cache.Invalidate();
    m_ClampCache.Invalidate();
}

template <class T> void AnimationCurveTpl<T>::SetPreInfinity(int mode)
{
    m_PreInfinity = mode;
    InvalidateCache();
}

template <class T> void AnimationCurveTpl<T>::SetPostInfinity(int mode)
{
    m_PostInfinity = mode;
    InvalidateCache();
}

// Turns a segment into the cubic that meets both values and both slopes. With values 0 to 1, dx =
// 1 and flat slopes, a = -2, b = 3 and c = 0, so u = 0.5 gives -0.25 + 0.75 = 0.5.
template <class T> void AnimationCurveTpl<T>::CalculateCacheData(Cache& cache, int lhs, int rhs, float timeOffset) const
{
    const Keyframe& l = m_Curve[lhs];
    const Keyframe& r = m_Curve[rhs];
    cache.index = lhs;
    cache.time = l.time + timeOffset;
    cache.timeEnd = r.time + timeOffset;

    // The lower bound keeps the divisions below finite for keys at the same or nearly the same
    // time.
    float dx = std::max(r.time - l.time, 0.0001f);
    for (int i = 0; i < CurveComponents<T>(); ++i)
    {
        float m1 = CurveComp(l.outSlope)[i];
        float m2 = CurveComp(r.inSlope)[i];
        float v0 = CurveComp(l.value)[i];
        float dv = CurveComp(r.value)[i] - v0;
        float a = 0.0f, b = 0.0f, c = 0.0f;
        // An infinite slope leaves a, b and c at zero, so this component holds v0 across the
        // segment while others may still move.
        if (!std::isinf(m1) && !std::isinf(m2))
        {
            a = (m1 * dx + m2 * dx - 2.0f * dv) / (dx * dx * dx);
            b = (3.0f * dv - 2.0f * m1 * dx - m2 * dx) / (dx * dx);
            c = m1;
        }
        CurveComp(cache.coeff[0])[i] = a;
        CurveComp(cache.coeff[1])[i] = b;
        CurveComp(cache.coeff[2])[i] = c;
        CurveComp(cache.coeff[3])[i] = v0;
    }
}

template <class T> T AnimationCurveTpl<T>::EvaluateSegment(float t, int lhs, int rhs, Cache* fillCache) const
{
    const Keyframe& l = m_Curve[lhs];
    const Keyframe& r = m_Curve[rhs];
    // A segment is shaped by the out side of its left key and the in side of its right key; their
    // other sides belong to the neighbours. Weighted results return without touching fillCache,
    // because the cached cubic cannot represent them.
    if ((l.weightedMode & kOutWeighted) || (r.weightedMode & kInWeighted))
    {
        T result;
        for (int i = 0; i < CurveComponents<T>(); ++i)
        {
            // When only one side is weighted, the other takes the default weight, whatever number
            // is stored in the key.
            float outWeight = (l.weightedMode & kOutWeighted) ? CurveComp(l.outWeight)[i] : kDefaultKeyframeWeight;
            float inWeight = (r.weightedMode & kInWeighted) ? CurveComp(r.inWeight)[i] : kDefaultKeyframeWeight;
            CurveComp(result)[i] =
                EvaluateWeightedComponent(t, l.time, r.time, CurveComp(l.value)[i], CurveComp(r.value)[i],
                                          CurveComp(l.outSlope)[i], CurveComp(r.inSlope)[i], outWeight, inWeight);
        }
        return result;
    }
    Cache local;
    Cache& cache = fillCache ? *fillCache : local;
    CalculateCacheData(cache, lhs, rhs, 0.0f);
    return EvaluateCurveCache(cache, t);
}

// Although const, this writes to the curve's own caches when no userCache is given. Threads that
// evaluate the same curve at once must therefore each pass a cache of their own.
template <class T> T AnimationCurveTpl<T>::Evaluate(float t, Cache* userCache) const
{
    const int count = (int)m_Curve.size();
    if (count == 1)
        return CurveFinishValue(m_Curve[0].value);

    // With a user cache both names refer to the same object, so it holds either a segment or a
    // clamped end, whichever was filled last.
    Cache& cache = userCache ? *userCache : m_Cache;
    Cache& clampCache = userCache ? *userCache : m_ClampCache;
    // Runs before the empty-curve check, so an invalidated cache must have a window that no time
    // falls into. A NaN time fails both comparisons and goes on to the check below.
    if (t >= cache.time && t < cache.timeEnd)
        return CurveFinishValue(EvaluateCurveCache(cache, t));
    if (t >= clampCache.time && t < clampCache.timeEnd)
        return CurveFinishValue(EvaluateCurveCache(clampCache, t));

    if (count == 0)
        return CurveFilled<T>(0.0f);
    const float first = m_Curve[0].time;
    const float last = m_Curve[count - 1].time;
    if (!IsFinite(first) || !IsFinite(last) || IsNAN(t))
        return CurveFilled<T>(0.0f);

    float wrapped = t;
    bool useCache = true;
    if (t >= last)
    {
        // Exactly at the last key the time is not wrapped, or a repeating curve would jump to its
        // first value there. With keys from 0 to 2, t = 2 gives the last value and t = 5 wraps to
        // 1.
        if (t > last && m_PostInfinity == kInternalWrapModeRepeat)
            wrapped = first + Repeat(t - first, last - first);
        else if (t > last && m_PostInfinity == kInternalWrapModePingPong)
        {
            wrapped = first + PingPong(t - first, last - first);
            useCache = false;
        }
        else
        {
            // The window is open to the right, so any later finite time is answered from the
            // cache. Other modes that reach this branch give the same value but are not cached.
            if (m_PostInfinity == kInternalWrapModeClamp)
                SetConstantCurveCache(clampCache, count - 1, last, INFINITY, m_Curve[count - 1].value);
            return CurveFinishValue(m_Curve[count - 1].value);
        }
    }
    else if (t < first)
    {
        if (m_PreInfinity == kInternalWrapModeRepeat)
            wrapped = first + Repeat(t - first, last - first);
        else if (m_PreInfinity == kInternalWrapModePingPong)
        {
            wrapped = first + PingPong(t - first, last - first);
            useCache = false;
        }
        else
        {
            // An infinite start would make the cached polynomial's u infinite
            // (0 * inf = NaN) for every later time.
            if (m_PreInfinity == kInternalWrapModeClamp && IsFinite(t))
                SetConstantCurveCache(clampCache, 0, t - 1000.0f, first, m_Curve[0].value);
            // For t = -5 and a first key at 0, the clamp window is -1005 to 0. An earlier time
            // misses it and comes back here to fill a new one.
            return CurveFinishValue(m_Curve[0].value);
        }
    }

    // An infinite time has no place in a repeating range.
    if (!IsFinite(wrapped))
        wrapped = first;
    // A wrapped time can land on the last key (zero-length range, rounding).
    if (wrapped >= last)
        return CurveFinishValue(m_Curve[count - 1].value);
    // Rounding in the wrapping may also land just before the first key.
    if (wrapped < first)
        wrapped = first;

    // The last key whose time is <= wrapped.
    const Keyframe* begin = m_Curve.begin();
    // upper_bound finds the first key later than the time, and the one before it starts the
    // segment. With keys 0, 1, 2 and time 1 it returns index 2, so lhs is 1. Among keys at equal
    // times the last one is used.
    const Keyframe* it =
        std::upper_bound(begin, begin + count, wrapped, [](float value, const Keyframe& k) { return value < k.time; });
    int lhs = (int)(it - begin) - 1;
    // At least two keys are left at this point, so the clamp guarantees that lhs + 1 exists.
    lhs = Clamp(lhs, 0, count - 2);
    // The cache is filled with the segment's own time window, not the unwrapped time, so later
    // calls hit it only with times inside the key range.
    return CurveFinishValue(EvaluateSegment(wrapped, lhs, lhs + 1, useCache ? &cache : nullptr));
}

// Inserts the key at its sorted place and returns its index, or -1 with the curve unchanged if a
// key has exactly that time.
template <class T> int AnimationCurveTpl<T>::AddKey(const Keyframe& key)
{
    Keyframe* begin = m_Curve.begin();
    Keyframe* end = m_Curve.end();
    Keyframe* it =
        std::lower_bound(begin, end, key.time, [](const Keyframe& k, float value) { return k.time < value; });
    if (it != end && it->time == key.time)
        return -1;
    // Taken before the insert, which may move the array and leave both pointers stale.
    int index = (int)(it - begin);
    m_Curve.insert(it, key);
    InvalidateCache();
    return index;
}

template <class T> int AnimationCurveTpl<T>::AddKeyAndSmooth(float time, const T& value)
{
    Keyframe key(time, value);
    // The key's mode stays unweighted, so these weights have no effect on evaluation until
    // weighting is turned on.
    key.inWeight = key.outWeight = CurveFilled<T>(kCurveSmoothWeight);
    int index = AddKey(key);
    if (index < 0)
        return -1;
    // The neighbours' slopes depend on the new key, so they are smoothed again. This replaces any
    // tangents they had.
    if (index > 0)
        SmoothTangents(index - 1, 0.0f);
    SmoothTangents(index, 0.0f);
    if (index + 1 < GetKeyCount())
        SmoothTangents(index + 1, 0.0f);
    return index;
}

template <class T> int AnimationCurveTpl<T>::MoveKey(int index, const Keyframe& key)
{
    if (index < 0 || index >= GetKeyCount())
        return -1;
    // Looking for a clash before the erase means a refused move leaves the curve as it was. The
    // returned index can differ from the old one, as the key is inserted again by time.
    for (int i = 0; i < GetKeyCount(); ++i)
        if (i != index && m_Curve[i].time == key.time)
            return -1;
    // The key argument must not refer to an element of this curve, since the erase shifts the
    // elements.
    m_Curve.erase(m_Curve.begin() + index);
    return AddKey(key);
}

template <class T> void AnimationCurveTpl<T>::RemoveKey(int index)
{
    if (index < 0 || index >= GetKeyCount())
        return;
    m_Curve.erase(m_Curve.begin() + index);
    InvalidateCache();
}

template <class T> void AnimationCurveTpl<T>::RemoveInvalidKeys()
{
    // Packs the valid keys to the front in their old order. It leaves the caches alone, so the
    // caller has to invalidate them.
    Keyframe* out = m_Curve.begin();
    for (Keyframe* it = m_Curve.begin(); it != m_Curve.end(); ++it)
        if (IsFinite(it->time) && CurveAllFinite(it->value))
            *out++ = *it;
    m_Curve.resize_uninitialized(out - m_Curve.begin());
}

template <class T> void AnimationCurveTpl<T>::Sort()
{
    // The stable sort keeps keys with equal times in the order given. Such duplicates are kept
    // here, although AddKey refuses them.
    std::stable_sort(m_Curve.begin(), m_Curve.end(),
                     [](const Keyframe& a, const Keyframe& b) { return a.time < b.time; });
    InvalidateCache();
}

template <class T> void AnimationCurveTpl<T>::SetKeysAndSort(const Keyframe* keys, size_t count)
{
    // The caller may pass the curve's own array after editing it in place. Copying it onto itself
    // is skipped, and count is then not used.
    if (keys != m_Curve.data())
        m_Curve.assign(keys, keys + count);
    // Must come before the sort: a NaN time compares false with everything, which breaks the
    // ordering std::stable_sort requires.
    RemoveInvalidKeys();
    InvalidateCache();
    Sort();
}

// Sets both tangents of a key from the slopes to its neighbours; end keys have only one. A weight
// of 0 averages the two, 1 takes only the left slope and -1 only the right. Slopes 1 and 3 with
// weight 0 give 2.
template <class T> void AnimationCurveTpl<T>::SmoothTangents(int index, float weight)
{
    const int count = GetKeyCount();
    if (count < 2 || index < 0 || index >= count)
        return;

    // A zero-length step would divide by zero; it counts as flat, as for the
    // middle keys.
    auto slope = [](const Keyframe& a, const Keyframe& b, int c)
    {
        float dt = b.time - a.time;
        return Abs(dt) > 0.00001f ? (CurveComp(b.value)[c] - CurveComp(a.value)[c]) / dt : 0.0f;
    };

    Keyframe& key = m_Curve[index];
    for (int c = 0; c < CurveComponents<T>(); ++c)
    {
        float s;
        if (index == 0)
            s = slope(m_Curve[0], m_Curve[1], c);
        else if (index == count - 1)
            s = slope(m_Curve[count - 2], m_Curve[count - 1], c);
        else
        {
            float s1 = slope(m_Curve[index - 1], key, c);
            float s2 = slope(key, m_Curve[index + 1], c);
            s = (weight + 1.0f) * 0.5f * s1 + (1.0f - weight) * 0.5f * s2;
        }
        CurveComp(key.inSlope)[c] = s;
        CurveComp(key.outSlope)[c] = s;
    }
    // End keys get the smooth weight only on the side that faces a segment.
    if (index == 0)
        key.outWeight = CurveFilled<T>(kCurveSmoothWeight);
    else if (index == count - 1)
        key.inWeight = CurveFilled<T>(kCurveSmoothWeight);
    else
        key.inWeight = key.outWeight = CurveFilled<T>(kCurveSmoothWeight);
    InvalidateCache();
}

// Points each segment's two tangents along the line between its keys. The first key's in slope and
// the last key's out slope belong to no segment and keep their values.
template <class T> void AnimationCurveTpl<T>::SetLinearTangents()
{
    const int count = GetKeyCount();
    for (int i = 0; i + 1 < count; ++i)
    {
        Keyframe& a = m_Curve[i];
        Keyframe& b = m_Curve[i + 1];
        float dt = b.time - a.time;
        for (int c = 0; c < CurveComponents<T>(); ++c)
        {
            float s = dt != 0.0f ? (CurveComp(b.value)[c] - CurveComp(a.value)[c]) / dt : 0.0f;
            CurveComp(a.outSlope)[c] = s;
            CurveComp(b.inSlope)[c] = s;
        }
    }
    InvalidateCache();
}

template <class T> bool AnimationCurveTpl<T>::HasWeightedKeys() const
{
    // A single key has no segment for a weight to shape.
    if (m_Curve.size() < 2)
        return false;
    for (const Keyframe& k : m_Curve)
        if (k.weightedMode != kNotWeighted)
            return true;
    return false;
}

// Writes to out a copy in which weighted segments are replaced by short straight pieces, and
// returns whether there were any. The copy is cleared before the source is read, so out must not
// be this curve.
template <class T> bool AnimationCurveTpl<T>::ResampleWeighted(AnimationCurveTpl& out, float sampleRate) const
{
    out.m_Curve.clear();
    out.m_PreInfinity = m_PreInfinity;
    out.m_PostInfinity = m_PostInfinity;
    out.m_RotationOrder = m_RotationOrder;
    out.InvalidateCache();

    const int count = GetKeyCount();
    if (count == 0)
        return false;
    const bool canSample = sampleRate > 0.0f && IsFinite(sampleRate);
    // Bounds the work a corrupt curve (huge range, tiny step) can cause.
    const int kMaxSamplesPerSegment = 1 << 16;
    bool replaced = false;
    // Each pass of the loop adds only its segment's end key, so shared keys are written once.
    out.m_Curve.push_back(m_Curve[0]);
    for (int i = 0; i + 1 < count; ++i)
    {
        const Keyframe& l = m_Curve[i];
        const Keyframe& r = m_Curve[i + 1];
        // An unusable sample rate copies the keys unchanged, with their weights.
        if (!canSample || !((l.weightedMode & kOutWeighted) || (r.weightedMode & kInWeighted)))
        {
            out.m_Curve.push_back(r);
            continue;
        }
        replaced = true;
        size_t start = out.m_Curve.size() - 1;
        // Only the out bit is cleared, as the in side of this key was settled by the segment
        // before it.
        out.m_Curve[start].weightedMode &= ~kOutWeighted;
        // Samples lie on multiples of 1 / sampleRate, starting with the first one after the left
        // key. A key at 0.25 with rate 10 gives floor(2.5) + 1 = 3, so time 0.3. The double keeps
        // the frame count exact at large times.
        double frame = std::floor((double)l.time * sampleRate) + 1.0;
        for (int n = 0; n < kMaxSamplesPerSegment; ++n, frame += 1.0)
        {
            float ft = (float)(frame / sampleRate);
            if (!(ft < r.time))
                break;
            // Converting to float can round the sample back onto the left key, which would create
            // a duplicate time.
            if (!(ft > l.time))
                continue;
            out.m_Curve.push_back(Keyframe(ft, CurveFinishValue(EvaluateSegment(ft, i, i + 1, nullptr))));
        }
        // Works on a copy, so the source keeps its weight. The out bit stays set, because the next
        // segment is judged by the source keys and clears it in turn.
        Keyframe end = r;
        end.weightedMode &= ~kInWeighted;
        out.m_Curve.push_back(end);
        // Straight tangents through the samples, from the segment's first key
        // to its end key (whose out side stays as it was).
        for (size_t k = start; k + 1 < out.m_Curve.size(); ++k)
        {
            Keyframe& a = out.m_Curve[k];
            Keyframe& b = out.m_Curve[k + 1];
            float dt = b.time - a.time;
            for (int c = 0; c < CurveComponents<T>(); ++c)
            {
                float s = dt != 0.0f ? (CurveComp(b.value)[c] - CurveComp(a.value)[c]) / dt : 0.0f;
                CurveComp(a.outSlope)[c] = s;
                CurveComp(b.inSlope)[c] = s;
            }
        }
    }
    return replaced;
}

template <class T> std::pair<float, float> AnimationCurveTpl<T>::GetRange() const
{
    // The inverted range of an empty curve leaves a running minimum and maximum unchanged when
    // merged into them.
    if (m_Curve.empty())
        return std::pair<float, float>(INFINITY, -INFINITY);
    return std::pair<float, float>(m_Curve[0].time, m_Curve[m_Curve.size() - 1].time);
}

// The caches are left out, so evaluating a curve doesn't change whether it equals another.
template <class T> bool AnimationCurveTpl<T>::operator==(const AnimationCurveTpl& other) const
{
    if (m_PreInfinity != other.m_PreInfinity || m_PostInfinity != other.m_PostInfinity ||
        m_RotationOrder != other.m_RotationOrder || m_Curve.size() != other.m_Curve.size())
        return false;
    for (size_t i = 0; i < m_Curve.size(); ++i)
        if (m_Curve[i] != other.m_Curve[i])
            return false;
    return true;
}

template <class T> AnimationCurveTpl<T>* AnimationCurveTpl<T>::Create(const Keyframe* keys, size_t count)
{
    AnimationCurveTpl* curve = KOLVI_NEW(AnimationCurveTpl, kMemAnimation)();
    curve->SetKeysAndSort(keys, count);
    return curve;
}

// Counterpart of Create, using the same memory label as the allocation.
template <class T> void AnimationCurveTpl<T>::Destroy(AnimationCurveTpl* curve)
{
    KOLVI_DELETE(curve, kMemAnimation);
}

template <class T> bool AnimationCurveTpl<T>::Equals(const AnimationCurveTpl* a, const AnimationCurveTpl* b)
{
    // Two null pointers count as equal, while a null and a curve do not.
    if (a == b)
        return true;
    if (a == nullptr || b == nullptr)
        return false;
    return *a == *b;
}

// The template bodies are defined in this source file, so a curve over another value type needs
// its own lines here to link.
template struct KeyframeTpl<float>;
template struct KeyframeTpl<Vector3f>;
template struct KeyframeTpl<Quaternionf>;
template class AnimationCurveTpl<float>;
template class AnimationCurveTpl<Vector3f>;
template class AnimationCurveTpl<Quaternionf>;
