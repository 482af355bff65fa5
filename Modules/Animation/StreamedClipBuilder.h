#pragma once
// Compiles the streamed curves of a clip into one key stream ordered by time (the format of
// ravelon/Clip.h): one key record per curve value and segment (the segment's cubic), a
// constant before the first key and after the last, frames of equal time, and the closing
// frame {+infinity, 0}. A sampler playing forward then reads only the keys it passes.
//
// The builder trusts its caller: curve indices are below the curve count and every curve
// has keys. Scratch memory is temporary (TempAlloc); the stream goes to the given allocator
// in one block. One thread.

#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

class RuntimeBaseAllocator;
namespace ravelon
{
    namespace animation
    {
        struct StreamedClip;
    }
} // namespace ravelon

class StreamedClipBuilder
{
  public:
    struct StreamedClipKey
    {
        float time;
        int32_t curveIndex;
        float coeff[4];
    };

    StreamedClipBuilder(int32_t curveCount, size_t reserve);

    void AddFloatCurve(int32_t curveIndex, const AnimationCurve& curve);
    void AddVector3Curve(int32_t firstCurveIndex, const AnimationCurveVec3& curve);
    void AddQuaternionCurve(int32_t firstCurveIndex, const AnimationCurveQuaternion& curve);
    // A stepped curve: value i from time i on; the first value holds from the start.
    void AddConstantKeys(int32_t curveIndex, const float* times, const int32_t* values, size_t count);

    // Writes the stream into the clip's "data" words; false when the allocator refuses.
    bool Build(ravelon::animation::StreamedClip& out, RuntimeBaseAllocator& allocator);

    const dynamic_array<StreamedClipKey>& GetKeys() const { return m_Keys; }

  private:
    template <class T> void AddComponents(int32_t firstCurveIndex, const AnimationCurveTpl<T>& curve, int components);

    dynamic_array<StreamedClipKey> m_Keys{kMemTempAlloc};
    int32_t m_CurveCount;
};
