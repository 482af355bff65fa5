#pragma once
// Keyframe curves: cubic Hermite segments between keys sorted by time, with
// optional weighted (Bezier) tangents and wrap modes outside the key range.
// AnimationCurve is the float curve; AnimationCurveVec3 and
// AnimationCurveQuaternion evaluate every component the same way (the
// quaternion result is normalised).
//
// Serialized (version 2) as "m_Curve" (vector of "Keyframe", version 3),
// "m_PreInfinity", "m_PostInfinity", "m_RotationOrder"; a reader must call
// InvalidateCache after writing the fields.
//
// Threading: Evaluate without a cache of the caller's reads and rewrites the
// curve's own caches, so one curve must not be evaluated from two threads at
// once unless each passes its own AnimationCurveCache. Edits are not
// thread-safe.

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <utility>

// Bits of Keyframe::weightedMode: which tangents of the key use their weight.
enum WeightedMode
{
    kNotWeighted = 0,
    kInWeighted = 1 << 0,
    kOutWeighted = 1 << 1,
    kBothWeighted = kInWeighted | kOutWeighted
};

// m_PreInfinity / m_PostInfinity values.
enum InternalWrapMode
{
    kInternalWrapModePingPong = 0,
    kInternalWrapModeRepeat = 1,
    kInternalWrapModeClamp = 2
};

inline constexpr float kDefaultKeyframeWeight = 1.0f / 3.0f;

template <class T> struct KeyframeTpl
{
    float time;
    T value;
    T inSlope;
    T outSlope;
    int32_t weightedMode;
    T inWeight;
    T outWeight;

    // Everything zero except the weights (1/3).
    KeyframeTpl();
    // Slopes 0, weighted mode 0, both weights 1/3.
    KeyframeTpl(float time, const T& value);

    bool operator==(const KeyframeTpl& k) const;
    bool operator!=(const KeyframeTpl& k) const { return !(*this == k); }
};

// One cached segment: value(x) = ((coeff[0] u + coeff[1]) u + coeff[2]) u + coeff[3]
// with u = x - time, valid for time <= x < timeEnd. Empty: time +infinity, timeEnd 0.
template <class T> struct AnimationCurveCacheTpl
{
    int32_t index;
    float time;
    float timeEnd;
    T coeff[4];

    AnimationCurveCacheTpl() { Invalidate(); }
    void Invalidate()
    {
        index = 0;
        time = INFINITY;
        timeEnd = 0.0f;
    }
};

template <class T> class AnimationCurveTpl
{
  public:
    typedef KeyframeTpl<T> Keyframe;
    typedef dynamic_array<Keyframe> KeyframeContainer;
    typedef AnimationCurveCacheTpl<T> Cache;

    // Keys under kMemAnimation; no keys; pre and post wrap clamp (2); rotation
    // order 4.
    AnimationCurveTpl();

    // Value at time t. One key gives its value; no keys, a non-finite first
    // or last key time, or a NaN t give zero. Outside the key range the wrap
    // modes apply (an infinite t in a repeating mode gives the first key's
    // value). cache null uses the curve's own caches.
    T Evaluate(float t, Cache* cache = nullptr) const;

    // Inserts the key by time; -1 and no change when a key has exactly that
    // time. Invalidates the caches.
    int AddKey(const Keyframe& key);
    // Inserts (time, value) and smooths it and its neighbours with weight 0;
    // -1 and no change when a key has exactly that time.
    int AddKeyAndSmooth(float time, const T& value);
    // Replaces the key at index; keeps the order sorted by moving it when its
    // time changed. Returns the new index, or -1 (nothing changed) when index
    // is out of range or another key has that time.
    int MoveKey(int index, const Keyframe& key);
    // No change for an out-of-range index.
    void RemoveKey(int index);

    // Replaces the keys, drops keys with a non-finite time or value, sorts by
    // time (stable) and invalidates the caches.
    void SetKeysAndSort(const Keyframe* keys, size_t count);
    // Removes keys whose time or value is infinite or NaN, keeping the order.
    void RemoveInvalidKeys();
    void RemoveNonFiniteKeys() { RemoveInvalidKeys(); }
    void Sort();

    // Auto tangents of key index blended by weight (-1..1); nothing for fewer
    // than two keys or an out-of-range index.
    void SmoothTangents(int index, float weight);
    // Out slope of key i and in slope of key i + 1 set to the straight line.
    void SetLinearTangents();

    // Fills cache for the segment lhs -> rhs; cache.time is key lhs's time + timeOffset.
    void CalculateCacheData(Cache& cache, int lhs, int rhs, float timeOffset) const;
    void InvalidateCache();

    // At least two keys and some key with a non-zero weighted mode.
    bool HasWeightedKeys() const;
    // Copies the curve into out with every weighted segment replaced by keys
    // sampled at the frame times (multiples of 1 / sampleRate) strictly inside
    // it; true when a segment was replaced. out must not be this curve.
    bool ResampleWeighted(AnimationCurveTpl& out, float sampleRate) const;

    // {first key time, last key time}; {+infinity, -infinity} without keys.
    std::pair<float, float> GetRange() const;

    int GetKeyCount() const { return (int)m_Curve.size(); }
    // Writing a key through these requires InvalidateCache afterwards.
    Keyframe& GetKey(int index) { return m_Curve[index]; }
    const Keyframe& GetKey(int index) const { return m_Curve[index]; }
    KeyframeContainer& GetKeys() { return m_Curve; }
    const KeyframeContainer& GetKeys() const { return m_Curve; }
    bool IsValid() const { return m_Curve.size() > 0; }

    int GetPreInfinity() const { return m_PreInfinity; }
    int GetPostInfinity() const { return m_PostInfinity; }
    void SetPreInfinity(int mode);
    void SetPostInfinity(int mode);

    // Same keys and the same three modes (caches are not compared).
    bool operator==(const AnimationCurveTpl& other) const;
    bool operator!=(const AnimationCurveTpl& other) const { return !(*this == other); }

    // Heap curve (kMemAnimation) built from keys with SetKeysAndSort; free
    // with Destroy (null is ignored).
    static AnimationCurveTpl* Create(const Keyframe* keys, size_t count);
    static void Destroy(AnimationCurveTpl* curve);
    // True for the same curve; false when either is null; else operator==.
    static bool Equals(const AnimationCurveTpl* a, const AnimationCurveTpl* b);

    KeyframeContainer m_Curve;
    mutable Cache m_Cache;
    mutable Cache m_ClampCache;
    int32_t m_PreInfinity;
    int32_t m_PostInfinity;
    int32_t m_RotationOrder;

  private:
    T EvaluateSegment(float t, int lhs, int rhs, Cache* fillCache) const;
};

typedef KeyframeTpl<float> Keyframe;
typedef KeyframeTpl<Vector3f> KeyframeVec3;
typedef KeyframeTpl<Quaternionf> KeyframeQuaternion;
typedef AnimationCurveCacheTpl<float> AnimationCurveCache;
typedef AnimationCurveTpl<float> AnimationCurve;
typedef AnimationCurveTpl<Vector3f> AnimationCurveVec3;
typedef AnimationCurveTpl<Quaternionf> AnimationCurveQuaternion;

extern template struct KeyframeTpl<float>;
extern template struct KeyframeTpl<Vector3f>;
extern template struct KeyframeTpl<Quaternionf>;
extern template class AnimationCurveTpl<float>;
extern template class AnimationCurveTpl<Vector3f>;
extern template class AnimationCurveTpl<Quaternionf>;
