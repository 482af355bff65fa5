#pragma once
// A compiled animation clip: its curves in three encodings under one Clip record, and
// their sampling. Streamed curves are one stream of cubic segments ordered by time, so a
// sampler playing forward reads only the segments it passes (a per-clip ClipMemory keeps
// each curve's current segment); dense curves are frames sampled at a fixed rate; constant
// curves are one value each. Sampling writes one float per curve into a ClipOutput, in the
// order streamed (by curve index), dense, constant.
//
// Key stream (StreamedClip "data", 32-bit words): frame records {float time; uint32 key
// count; key count x {int32 curve index; float a, b, c, d}} in increasing time, ending with
// {+infinity, 0}; from a frame's time on, a curve's value at x is a t^3 + b t^2 + c t + d
// with t = x - time.
//
// A clip read from a file is checked with IsClipWellFormed before it is sampled; sampling
// itself trusts a well-formed clip and never reads outside it.
//
// Creation through the caller's allocator (null on refusal); sampling is pure and runs in
// evaluation jobs on any thread, one ClipMemory per sampling thread.

#include "Modules/Animation/ravelon/Math.h"
#include "Modules/Animation/ravelon/OffsetPtr.h"

#include <cstdint>

namespace ravelon
{
    struct ValueArray;
    struct ValueArrayMask;

    namespace animation
    {
        struct StreamedClip
        {
            uint32_t dataSize = 0;
            OffsetPtr<uint32_t> data;
            uint32_t curveCount = 0;

            static const char* GetTypeString() { return "StreamedClip"; }
            template <class TransferFunction> void Transfer(TransferFunction& transfer);
        };

        struct DenseClip
        {
            int32_t m_FrameCount = 0;
            uint32_t m_CurveCount = 0;
            float m_SampleRate = 0.0f;
            float m_BeginTime = 0.0f;
            uint32_t m_SampleArraySize = 0;
            OffsetPtr<float> m_SampleArray;

            static const char* GetTypeString() { return "DenseClip"; }
            template <class TransferFunction> void Transfer(TransferFunction& transfer);
        };

        struct ConstantClip
        {
            uint32_t dataSize = 0;
            OffsetPtr<float> data;

            static const char* GetTypeString() { return "ConstantClip"; }
            template <class TransferFunction> void Transfer(TransferFunction& transfer);
        };

        struct Clip
        {
            StreamedClip m_StreamedClip;
            DenseClip m_DenseClip;
            ConstantClip m_ConstantClip;

            static const char* GetTypeString() { return "Clip"; }
            template <class TransferFunction> void Transfer(TransferFunction& transfer);
        };
        static_assert(sizeof(StreamedClip) == 24 && sizeof(DenseClip) == 32 && sizeof(ConstantClip) == 16,
                      "clip record sizes");
        static_assert(sizeof(Clip) == 72, "a clip is 72 bytes");

        // Per streamed curve the cached segment {time, a, b, c, d}.
        struct CurveSegment
        {
            float time;
            float coeff[4];
        };

        struct ClipMemory
        {
            OffsetPtr<CurveSegment> m_Cache;
            uint32_t m_CacheCount = 0;
            float m_LastTime = 0.0f;
            uint32_t m_ReadOffset = 0;
            uint32_t m_ConstantCount = 0;
        };

        struct ClipOutput
        {
            OffsetPtr<float> m_Values;
        };

        // Per value-array element the curve indices feeding it (-1: none); a curve index names
        // the first of 3 (position, scale, Euler degrees) or 4 (quaternion) clip values.
        struct ClipTransformCurveIndex
        {
            const int16_t* position = nullptr;
            const int16_t* quaternion = nullptr;
            const int16_t* euler = nullptr;
            const int16_t* eulerOrder = nullptr;
            const int16_t* scale = nullptr;
        };

        // Four xforms and two flags of the root transform (SampleRootXforms).
        struct RootXforms
        {
            xform a, b, start, stop;
            bool hasPosition = false;
            bool hasRotation = false;
        };

        // streamed curves + dense curves + constant values.
        inline uint32_t ClipCurveCount(const Clip& clip)
        {
            return clip.m_StreamedClip.curveCount + clip.m_DenseClip.m_CurveCount + clip.m_ConstantClip.dataSize;
        }

        Clip* CreateClip(RuntimeBaseAllocator& allocator);
        ClipMemory* CreateClipMemory(const Clip& clip, RuntimeBaseAllocator& allocator);
        ClipMemory* CreateClipMemoryForCurveCount(const Clip& clip, uint32_t totalCurveCount,
                                                  RuntimeBaseAllocator& allocator);
        void DestroyClipMemory(ClipMemory* memory, RuntimeBaseAllocator& allocator);
        ClipOutput* CreateClipOutput(const Clip& clip, RuntimeBaseAllocator& allocator);
        ClipOutput* CreateClipOutputOfSize(uint32_t count, RuntimeBaseAllocator& allocator);
        void ClearClipOutput(ClipOutput& output, uint32_t count);
        void DestroyClipOutput(ClipOutput* output, RuntimeBaseAllocator& allocator);

        // Every curve's value at time into output (Memory sized for this clip).
        void SampleClip(const Clip& clip, float time, ClipMemory& memory, ClipOutput& output);

        // What makes a stored clip safe to sample: the stream's frames lie inside its words,
        // every key's curve index is below the streamed curve count, the stream ends with
        // the +infinity terminator, the dense samples are exactly frames x curves (a dense
        // clip with curves and no frames is accepted and samples as nothing) and the
        // constant values are one per constant curve. On failure `reason` names the first
        // problem.
        bool IsClipWellFormed(const Clip& clip, const char** reason = nullptr);

        // One transform's three value-array elements from the clip output (-1 skips one).
        void SampleTransformIntoValues(int32_t positionIndex, int32_t rotationIndex, int32_t scaleIndex,
                                       const ValueArray& defaults, const ClipOutput& clipOutput,
                                       const ClipTransformCurveIndex& curves, ValueArray& output,
                                       ValueArrayMask& outputMask, bool defaultFlag);
    } // namespace animation
} // namespace ravelon
