/*
 * Creates, checks and samples clips whose curves are split into streamed, dense and constant
 * groups. SampleClip writes the three groups one after another into a single float array, and
 * SampleTransformIntoValues then picks runs of 3 or 4 floats out of it for one transform. Only the
 * streamed group needs state between calls: ClipMemory keeps the current segment of each curve and
 * the place reached in the stream, so it must stay with one clip. IsClipWellFormed walks the same
 * stream layout as the sampler, so a change to the layout has to be made in both.
 */
#include "Modules/Animation/ravelon/Clip.h"

#include "Modules/Animation/ravelon/BlobTransfer.h"
#include "Modules/Animation/ravelon/ValueArray.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace ravelon
{
    namespace animation
    {
        // Fields go through in declaration order, here and in the other records, so reordering
        // these lines changes the stored layout.
        template <class TransferFunction> void StreamedClip::Transfer(TransferFunction& transfer)
        {
            RAVELON_TRANSFER_BLOB_ARRAY(dataSize, data, "data");
            TRANSFER(curveCount);
        }

        template <class TransferFunction> void DenseClip::Transfer(TransferFunction& transfer)
        {
            TRANSFER(m_FrameCount);
            TRANSFER(m_CurveCount);
            TRANSFER(m_SampleRate);
            TRANSFER(m_BeginTime);
            RAVELON_TRANSFER_BLOB_ARRAY(m_SampleArraySize, m_SampleArray, "m_SampleArray");
        }

        template <class TransferFunction> void ConstantClip::Transfer(TransferFunction& transfer)
        {
            RAVELON_TRANSFER_BLOB_ARRAY(dataSize, data, "data");
        }

        template <class TransferFunction> void Clip::Transfer(TransferFunction& transfer)
        {
            TRANSFER(m_StreamedClip);
            TRANSFER(m_DenseClip);
            TRANSFER(m_ConstantClip);
        }

        // The Transfer bodies are defined in this source file and not in the header, so other
        // source files can link only to what is instantiated here.
        RAVELON_INSTANTIATE_TRANSFER(StreamedClip)
        RAVELON_INSTANTIATE_TRANSFER(DenseClip)
        RAVELON_INSTANTIATE_TRANSFER(ConstantClip)
        RAVELON_INSTANTIATE_TRANSFER(Clip)

        namespace
        {
            // A frame takes 2 header words plus 5 per key: with 3 keys that is 2 + 3 * 5 = 17
            // words.
            constexpr uint32_t kFrameHeaderWords = 2;
            constexpr uint32_t kKeyWords = 5;

            // Reinterprets the bits without converting the number: 0x3F800000 becomes 1.0f.
            // Copying the bytes avoids the undefined behaviour of reading a uint32_t through a
            // float pointer.
            float WordAsFloat(uint32_t word)
            {
                float f;
                std::memcpy(&f, &word, 4);
                return f;
            }

            // Returns either a complete memory or null. If the cache cannot be allocated, the
            // record already made is released first.
            ClipMemory* MakeClipMemory(const Clip& clip, uint32_t constantCount, RuntimeBaseAllocator& allocator)
            {
                ClipMemory* memory = New<ClipMemory>(allocator, 8);
                if (memory == nullptr)
                    return nullptr;
                const uint32_t streamed = clip.m_StreamedClip.curveCount;
                if (streamed != 0)
                {
                    CurveSegment* cache = NewArray<CurveSegment>(allocator, streamed, 4);
                    if (cache == nullptr)
                    {
                        Delete(memory, allocator);
                        return nullptr;
                    }
                    // With all coefficients zero, a curve evaluates to 0 until its first key has
                    // been read.
                    std::memset(static_cast<void*>(cache), 0, sizeof(CurveSegment) * streamed);
                    memory->m_Cache.Set(cache);
                }
                memory->m_CacheCount = streamed;
                // Minus infinity differs from any finite time and lies before it, so the first
                // sample always reads the stream, starting at word 0.
                memory->m_LastTime = -std::numeric_limits<float>::infinity();
                memory->m_ReadOffset = 0;
                memory->m_ConstantCount = constantCount;
                return memory;
            }

            // Brings the cache up to the given time, then evaluates each cached segment. With
            // frames at 0, 1 and 3, sampling at 1.5 consumes the first two and stops at the third.
            // A following sample at 2.0 reads only that frame's header and evaluates the cached
            // segments, with t = 1 for a curve last keyed at time 1.
            void SampleStreamed(const StreamedClip& streamed, float time, ClipMemory& memory, float* output)
            {
                const uint32_t* words = streamed.data.Get();
                const uint32_t size = streamed.dataSize;
                CurveSegment* cache = memory.m_Cache.Get();
                // At an unchanged time the cache already holds the right segments, so only the
                // evaluation below runs.
                if (time != memory.m_LastTime)
                {
                    // Segments carry no link to their predecessors, so going back in time means
                    // replaying the stream from its start.
                    if (time < memory.m_LastTime)
                    {
                        memory.m_LastTime = -std::numeric_limits<float>::infinity();
                        memory.m_ReadOffset = 0;
                    }
                    uint32_t offset = memory.m_ReadOffset;
                    while (offset + kFrameHeaderWords <= size)
                    {
                        const float frameTime = WordAsFloat(words[offset]);
                        // Written as a negation so that a NaN time also stops the loop. At a
                        // finite time the closing frame at +infinity stops it too, and the offset
                        // stays on that frame.
                        if (!(frameTime <= time))
                            break;
                        const uint32_t keyCount = words[offset + 1];
                        // The product is taken in 64 bits because a large key count times 5 would
                        // wrap in 32 bits and pass the test. The subtraction cannot go below zero,
                        // since the loop condition has shown that the header fits.
                        if (uint64_t(keyCount) * kKeyWords > size - offset - kFrameHeaderWords)
                            break;
                        const uint32_t* key = words + offset + kFrameHeaderWords;
                        for (uint32_t k = 0; k < keyCount; ++k, key += kKeyWords)
                        {
                            const uint32_t curve = key[0];
                            // The index comes from the clip data, so it is compared with the size
                            // of the cache before anything is written there.
                            if (curve >= memory.m_CacheCount)
                                continue;
                            CurveSegment& segment = cache[curve];
                            segment.time = frameTime;
                            for (int c = 0; c < 4; ++c)
                                segment.coeff[c] = WordAsFloat(key[1 + c]);
                        }
                        offset += kFrameHeaderWords + keyCount * kKeyWords;
                    }
                    memory.m_LastTime = time;
                    // Counted in words and pointing at the first frame not yet applied, where the
                    // next forward sample resumes.
                    memory.m_ReadOffset = offset;
                }
                // The smaller count keeps the reads inside the cache even if the memory was made
                // for a clip with fewer streamed curves.
                const uint32_t count = std::min(streamed.curveCount, memory.m_CacheCount);
                for (uint32_t i = 0; i < count; ++i)
                {
                    const CurveSegment& s = cache[i];
                    const float t = time - s.time;
                    // The cubic in nested form, with coeff[0] as the cubic term. For coefficients
                    // 1, 2, 3, 4 and t = 2 it gives 4 + 2 * (3 + 2 * (2 + 2 * 1)) = 26.
                    output[i] = s.coeff[3] + t * (s.coeff[2] + t * (s.coeff[1] + t * s.coeff[0]));
                }
            }

            void SampleDense(const DenseClip& dense, float time, float* output)
            {
                const uint32_t curves = dense.m_CurveCount;
                // Without frames, or with fewer samples than frames times curves, nothing is
                // written and the output keeps what it held before.
                if (dense.m_FrameCount <= 0 || curves == 0 ||
                    uint64_t(dense.m_FrameCount) * curves > dense.m_SampleArraySize)
                    return;
                // Time in units of frames. With begin time 1, rate 30 and time 1.25, f is 7.5,
                // which blends frames 7 and 8 half and half.
                const float f = (time - dense.m_BeginTime) * dense.m_SampleRate;
                const float whole = std::trunc(f);
                const float u = f - whole;
                const int32_t last = dense.m_FrameCount - 1;
                // Clamp in floating point first: a huge time must not overflow the integer.
                const int32_t n = int32_t(std::clamp(whole, -1.0f, float(last)));
                // Past the end both frames become the last one, so their difference is zero and u
                // drops out. With 10 frames and f = 12.3, n is 9 and n + 1 is clamped back to 9.
                const int32_t frame0 = std::clamp(n, 0, last);
                const int32_t frame1 = std::clamp(n + 1, 0, last);
                // Samples are stored frame by frame, with one value per curve in each. Widening to
                // size_t first keeps the product from wrapping in 32 bits.
                const float* s0 = dense.m_SampleArray.Get() + size_t(frame0) * curves;
                const float* s1 = dense.m_SampleArray.Get() + size_t(frame1) * curves;
                for (uint32_t i = 0; i < curves; ++i)
                    output[i] = s0[i] + u * (s1[i] - s0[i]);
            }
        } // namespace

        Clip* CreateClip(RuntimeBaseAllocator& allocator)
        {
            return New<Clip>(allocator, 8);
        }

        ClipMemory* CreateClipMemory(const Clip& clip, RuntimeBaseAllocator& allocator)
        {
            return MakeClipMemory(clip, clip.m_ConstantClip.dataSize, allocator);
        }

        // Whatever the total leaves after the streamed and dense curves counts as constants. With
        // 3 streamed and 2 dense curves, a total of 10 gives 5, while a total of 4 gives 0 instead
        // of wrapping below zero.
        ClipMemory* CreateClipMemoryForCurveCount(const Clip& clip, uint32_t totalCurveCount,
                                                  RuntimeBaseAllocator& allocator)
        {
            const uint32_t leading = clip.m_StreamedClip.curveCount + clip.m_DenseClip.m_CurveCount;
            return MakeClipMemory(clip, totalCurveCount > leading ? totalCurveCount - leading : 0, allocator);
        }

        // The cache goes first because its pointer is stored in the record. Use the allocator that
        // created the memory.
        void DestroyClipMemory(ClipMemory* memory, RuntimeBaseAllocator& allocator)
        {
            if (memory == nullptr)
                return;
            memory::DeallocateIfNotNull(memory->m_Cache.Get(), allocator);
            Delete(memory, allocator);
        }

        // A count of 0 yields a record without a value array, which is a valid result and not a
        // failure. Null means that an allocation was refused.
        ClipOutput* CreateClipOutputOfSize(uint32_t count, RuntimeBaseAllocator& allocator)
        {
            ClipOutput* output = New<ClipOutput>(allocator, 8);
            if (output == nullptr || count == 0)
                return output;
            float* values = NewArray<float>(allocator, count, 16);
            if (values == nullptr)
            {
                Delete(output, allocator);
                return nullptr;
            }
            output->m_Values.Set(values);
            return output;
        }

        ClipOutput* CreateClipOutput(const Clip& clip, RuntimeBaseAllocator& allocator)
        {
            return CreateClipOutputOfSize(ClipCurveCount(clip), allocator);
        }

        // The record does not store its length, so count must not exceed the size it was created
        // with.
        void ClearClipOutput(ClipOutput& output, uint32_t count)
        {
            if (count != 0 && !output.m_Values.IsNull())
                std::memset(output.m_Values.Get(), 0, sizeof(float) * count);
        }

        void DestroyClipOutput(ClipOutput* output, RuntimeBaseAllocator& allocator)
        {
            if (output == nullptr)
                return;
            memory::DeallocateIfNotNull(output->m_Values.Get(), allocator);
            Delete(output, allocator);
        }

        // The output needs room for every curve that the clip writes, because its size is not
        // known here. An output without a value array is left alone.
        void SampleClip(const Clip& clip, float time, ClipMemory& memory, ClipOutput& output)
        {
            float* values = output.m_Values.Get();
            if (values == nullptr)
                return;
            if (clip.m_StreamedClip.curveCount != 0)
                SampleStreamed(clip.m_StreamedClip, time, memory, values);
            // The offsets come from the curve counts and not from what was actually written, so a
            // dense group that samples as nothing does not move the constants.
            float* dense = values + clip.m_StreamedClip.curveCount;
            if (clip.m_DenseClip.m_CurveCount != 0)
                SampleDense(clip.m_DenseClip, time, dense);
            // The memory may ask for fewer constants than the clip holds, and the clip may hold
            // fewer than the memory asks for. The smaller number respects both.
            const uint32_t constants = std::min(memory.m_ConstantCount, clip.m_ConstantClip.dataSize);
            if (constants != 0)
                std::memcpy(dense + clip.m_DenseClip.m_CurveCount, clip.m_ConstantClip.data.Get(),
                            sizeof(float) * constants);
        }

        bool IsClipWellFormed(const Clip& clip, const char** reason)
        {
            // The reason is optional and is written only on failure, so after a success the
            // caller's pointer is unchanged.
            auto fail = [reason](const char* why)
            {
                if (reason != nullptr)
                    *reason = why;
                return false;
            };
            const StreamedClip& streamed = clip.m_StreamedClip;
            const uint32_t* words = streamed.data.Get();
            uint32_t offset = 0;
            // A clip without streamed curves may have no stream at all. Any other stream has to
            // reach the closing frame below, so streamed curves with no data are refused.
            bool terminated = streamed.dataSize == 0 && streamed.curveCount == 0;
            float previousTime = -std::numeric_limits<float>::infinity();
            while (offset < streamed.dataSize)
            {
                if (streamed.dataSize - offset < kFrameHeaderWords)
                    return fail("a key frame of the stream is cut short");
                const float frameTime = WordAsFloat(words[offset]);
                const uint32_t keyCount = words[offset + 1];
                // Equal times are accepted. The negated test also refuses NaN, which compares
                // false with everything.
                if (!(frameTime >= previousTime))
                    return fail("the key frames of the stream are not in time order");
                previousTime = frameTime;
                // Must come before the keys are read, and also ensures that the 32-bit advance of
                // the offset below cannot wrap.
                if (uint64_t(keyCount) * kKeyWords > streamed.dataSize - offset - kFrameHeaderWords)
                    return fail("the keys of a stream frame run past its end");
                const uint32_t* key = words + offset + kFrameHeaderWords;
                for (uint32_t k = 0; k < keyCount; ++k, key += kKeyWords)
                    if (key[0] >= streamed.curveCount)
                        return fail("a streamed key names a curve beyond the streamed curve count");
                offset += kFrameHeaderWords + keyCount * kKeyWords;
                if (std::isinf(frameTime) && frameTime > 0.0f)
                {
                    // The closing frame has to be empty and be the very last thing in the stream,
                    // so trailing words after it also count as a failure.
                    terminated = keyCount == 0 && offset == streamed.dataSize;
                    break;
                }
            }
            if (!terminated)
                return fail("the key stream does not end with its closing frame");
            const DenseClip& dense = clip.m_DenseClip;
            if (dense.m_FrameCount < 0)
                return fail("the dense frame count is negative");
            // The negative case is already gone, so the cast keeps the value. Comparing in 64 bits
            // matters: 65536 frames of 65536 curves would wrap to 0 in 32 bits and match an empty
            // array.
            if (uint64_t(uint32_t(dense.m_FrameCount)) * dense.m_CurveCount != dense.m_SampleArraySize)
                return fail("the dense samples are not frames times curves");
            // An infinite or NaN rate can turn the frame position into NaN, which passes through
            // the clamp in SampleDense and has no defined conversion to an integer.
            if (dense.m_CurveCount != 0 && dense.m_FrameCount != 0 && !(std::isfinite(dense.m_SampleRate)))
                return fail("the dense sample rate is not finite");
            return true;
        }

        namespace
        {
            float3 ReadFloat3(const float* values, int32_t index)
            {
                return float3(values[index], values[index + 1], values[index + 2], 0.0f);
            }
            // The four components are sampled as separate curves, so together they need not have
            // unit length.
            float4 ReadQuaternion(const float* values, int32_t index)
            {
                return NormalizeOrIdentity(
                    float4(values[index], values[index + 1], values[index + 2], values[index + 3]));
            }
        } // namespace

        // For each element the clip's curves win and set the mask to true. Without a curve the
        // default is copied and the mask takes defaultFlag, which lets the caller decide whether
        // defaults count as written. Elements with an index out of range keep both their value and
        // their mask. Only the counts of output are tested, so the defaults, the mask and the
        // index tables must cover the same elements.
        void SampleTransformIntoValues(int32_t positionIndex, int32_t rotationIndex, int32_t scaleIndex,
                                       const ValueArray& defaults, const ClipOutput& clipOutput,
                                       const ClipTransformCurveIndex& curves, ValueArray& output,
                                       ValueArrayMask& outputMask, bool defaultFlag)
        {
            const float* values = clipOutput.m_Values.Get();
            if (positionIndex >= 0 && uint32_t(positionIndex) < output.m_PositionCount)
            {
                // The index is the offset of the first component, so 7 reads values 7, 8 and 9. It
                // is not compared with the size of the output, so the table has to match the curve
                // layout of the sampled clip.
                const int32_t c = curves.position[positionIndex];
                if (c != -1)
                {
                    output.m_PositionValues[positionIndex] = ReadFloat3(values, c);
                    outputMask.m_PositionValues[positionIndex] = true;
                }
                else
                {
                    output.m_PositionValues[positionIndex] = defaults.m_PositionValues[positionIndex];
                    outputMask.m_PositionValues[positionIndex] = defaultFlag;
                }
            }
            if (rotationIndex >= 0 && uint32_t(rotationIndex) < output.m_QuaternionCount)
            {
                const int32_t q = curves.quaternion[rotationIndex];
                const int32_t e = curves.euler[rotationIndex];
                // Quaternion curves take precedence: if both kinds are bound to the element, the
                // Euler curves are ignored.
                if (q != -1)
                {
                    output.m_QuaternionValues[rotationIndex] = ReadQuaternion(values, q);
                    outputMask.m_QuaternionValues[rotationIndex] = true;
                }
                else if (e != -1)
                {
                    // The rotation order is stored per element and read only here, so it matters
                    // only for elements driven by Euler curves.
                    output.m_QuaternionValues[rotationIndex] =
                        EulerToQuaternion(ReadFloat3(values, e), curves.eulerOrder[rotationIndex]);
                    outputMask.m_QuaternionValues[rotationIndex] = true;
                }
                else
                {
                    output.m_QuaternionValues[rotationIndex] = defaults.m_QuaternionValues[rotationIndex];
                    outputMask.m_QuaternionValues[rotationIndex] = defaultFlag;
                }
            }
            if (scaleIndex >= 0 && uint32_t(scaleIndex) < output.m_ScaleCount)
            {
                const int32_t c = curves.scale[scaleIndex];
                if (c != -1)
                {
                    output.m_ScaleValues[scaleIndex] = ReadFloat3(values, c);
                    outputMask.m_ScaleValues[scaleIndex] = true;
                }
                else
                {
                    output.m_ScaleValues[scaleIndex] = defaults.m_ScaleValues[scaleIndex];
                    outputMask.m_ScaleValues[scaleIndex] = defaultFlag;
                }
            }
        }
    } // namespace animation
} // namespace ravelon
