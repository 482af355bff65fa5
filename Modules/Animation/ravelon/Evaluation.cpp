/*
 * Turns the flat float array sampled from a clip into typed value arrays plus a mask of the
 * elements written, reads a clip's start, stop and reference values through the same curve index
 * table, and lays values onto a skeleton pose. In that table an element's entry is the place of
 * its first float, and -1 means it has no curve. The rest creates, copies, resets and destroys the
 * records that hold constants, workspaces and results. Creators report a failed allocation with
 * null or false after giving back what they allocated, mostly through the matching Destroy
 * function, which therefore has to cope with half-built records.
 */
#include "Modules/Animation/ravelon/Evaluation.h"

#include "Modules/Animation/ravelon/BlobTransfer.h"
#include "Modules/Animation/ravelon/ClipMuscleConstant.h"

#include <cmath>
#include <cstring>

namespace ravelon
{
    namespace animation
    {
        // The measuring and the writing pass are both instantiated from this one body, so they
        // visit the same fields in the same order and the measured size fits what is written. A
        // new field of the record has to be listed here to take part in either pass.
        template <class TransferFunction> void AvatarMemory::Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(m_AvatarX, "m_AvatarX");
            transfer.Transfer(m_LeftFootX, "m_LeftFootX");
            transfer.Transfer(m_RightFootX, "m_RightFootX");
            transfer.Transfer(m_Pivot, "m_Pivot");
            // The last three have no names of their own in the blob.
            transfer.Transfer(m_PivotWeight, "");
            transfer.Transfer(m_FirstEval, "");
            transfer.Transfer(m_SkeletonPoseOutputReady, "");
        }
        // Blob-only: measured and flattened (snapshots), never stored.
        template void AvatarMemory::Transfer(BlobSize&);
        template void AvatarMemory::Transfer(BlobWriter&);

        namespace
        {
            // Takes three consecutive floats and sets the fourth component to 0. The index must be
            // a real curve: callers rule out -1 first, since it would read in front of the array.
            float3 SampledFloat3(const float* values, int32_t index)
            {
                return float3(values[index], values[index + 1], values[index + 2], 0.0f);
            }

            // Sampled components need not form a unit quaternion, so the result is normalised
            // here. For example (0, 0, 0, 2) has squared length 4 and inverse 0.5, which gives (0,
            // 0, 0, 1).
            float4 SampledQuaternion(const float* values, int32_t index)
            {
                const float4 q(values[index], values[index + 1], values[index + 2], values[index + 3]);
                const float lengthSq = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
                // The negated comparison is deliberate in effect: a NaN length fails the
                // greater-than test and takes the identity, as does a near-zero quaternion whose
                // division would blow up.
                if (!(lengthSq > 1e-30f))
                    return kQuaternionIdentity;
                const float inverse = 1.0f / std::sqrt(lengthSq);
                return float4(q.x * inverse, q.y * inverse, q.z * inverse, q.w * inverse);
            }

            // The member pointer picks which kind's flags to test, so one helper serves positions,
            // quaternions and scales. A true flag in the mask allows the element, and a null mask
            // allows all of them. The index is not checked against the mask's size, so the mask
            // must cover as many elements as the array being filled.
            bool Restricted(const ValueArrayMask* restrict, const OffsetPtr<bool> ValueArrayMask::*flags, uint32_t i)
            {
                return restrict != nullptr && !((*restrict) .*flags)[i];
            }

            // Writes each allowed float either from its curve or from the defaults, and sets its
            // mask flag to match. Shared by ValuesFromClip and FloatValuesFromClip, so both treat
            // floats alike.
            void FillFloats(const ValueArray& defaults, const float* sampled, const ClipCurveIndexTable& table,
                            ValueArray& output, ValueArrayMask& mask, bool defaultFlag, const ValueArrayMask* restrict)
            {
                // The arrays once: every clip of every animator goes through here each frame.
                const uint32_t count = output.m_FloatCount;
                float* values = output.m_FloatValues.Get();
                bool* flags = mask.m_FloatValues.Get();
                const float* defaultValues = defaults.m_FloatValues.Get();
                const uint32_t defaultCount = defaults.m_FloatCount;
                const int16_t* curves = table.floatCurves;
                const bool* allowed = restrict != nullptr ? restrict->m_FloatValues.Get() : nullptr;
                for (uint32_t i = 0; i < count; ++i)
                {
                    // A disallowed element keeps both its old value and its old flag; it is not
                    // reset to the default.
                    if (allowed != nullptr && !allowed[i])
                        continue;
                    // With no float curve table each element counts as having no curve and takes
                    // the default path below.
                    const int32_t k = curves != nullptr ? curves[i] : -1;
                    if (k != -1)
                    {
                        values[i] = sampled[k];
                        flags[i] = true;
                    }
                    else
                    {
                        // The defaults may hold fewer floats than the output. With 3 defaults,
                        // element 2 takes the third default and element 5 takes 0.
                        values[i] = i < defaultCount ? defaultValues[i] : 0.0f;
                        // The caller decides whether a default counts as a written value: with
                        // defaultFlag false the value is filled in but the mask still shows it as
                        // not coming from the clip.
                        flags[i] = defaultFlag;
                    }
                }
            }

            // The value an integer's curve gives; false when it has none, or when its sample
            // comes from a stored curve and names no entry of the mapping.
            bool IntFromClip(const float* sampled, const ClipCurveIndexTable& table, uint32_t i, int32_t& value)
            {
                const int32_t k = table.intCurves != nullptr ? table.intCurves[i] : -1;
                if (k == -1)
                    return false;
                const float v = sampled[k];
                // For a mapped integer the sample is not the value but the number of an entry in
                // the mapping. With a stride of 8, a sample of 2.0 reads the four bytes at offset
                // 16; a sample of 2.9 truncates to the same entry.
                if (table.intMapped != nullptr && table.intMapped[i] != 0)
                {
                    // Written so that a NaN sample fails as well. With 4 entries, 3.5 is accepted
                    // and names entry 3, while 4.0 and -1.0 are refused.
                    if (table.mapping == nullptr || !(v >= 0.0f && v < float(table.mappingCount)))
                        return false;
                    // Copying the bytes avoids any demand on the alignment of the entry, which a
                    // stride alone does not guarantee.
                    std::memcpy(&value, table.mapping + size_t(uint32_t(v)) * table.mappingStride, 4);
                    return true;
                }
                // Converting a float outside the int range is undefined behaviour, so the limit
                // stays a little below 2147483647. Values past it, infinities and NaN become 0 and
                // still count as sampled. Other values truncate toward zero: 2.9 gives 2 and -2.9
                // gives -2.
                value = std::isfinite(v) && std::fabs(v) < 2.1e9f ? int32_t(v) : 0;
                return true;
            }

            // Guards against a defaults array shorter than the output: an index past its count
            // yields the fallback instead of reading beyond the end.
            template <class T> T DefaultOf(const OffsetPtr<T>& values, uint32_t count, uint32_t i, const T& fallback)
            {
                return i < count ? values[i] : fallback;
            }
        } // namespace

        // The out parameter is set on both paths. True means the clip supplied the position; false
        // means the result is the default, or zero when the defaults do not reach this element.
        float3 PositionFromClip(const ValueArray& defaults, const float* sampled, const ClipTransformCurveIndex& t,
                                uint32_t i, bool& sampledValue)
        {
            const int32_t k = t.position != nullptr ? t.position[i] : -1;
            sampledValue = k != -1;
            return sampledValue ? SampledFloat3(sampled, k)
                                : DefaultOf(defaults.m_PositionValues, defaults.m_PositionCount, i, float3(0, 0, 0, 0));
        }

        // A quaternion curve wins over an Euler curve when an element has both. The Euler path
        // reads three floats and converts them with the element's own rotation order, and the
        // order table is touched on that path alone. Without either curve the default is returned
        // as stored, with no normalisation.
        float4 QuaternionFromClip(const ValueArray& defaults, const float* sampled, const ClipTransformCurveIndex& t,
                                  uint32_t i, bool& sampledValue)
        {
            const int32_t q = t.quaternion != nullptr ? t.quaternion[i] : -1;
            const int32_t e = t.euler != nullptr ? t.euler[i] : -1;
            sampledValue = q != -1 || e != -1;
            if (q != -1)
                return SampledQuaternion(sampled, q);
            if (e != -1)
                return EulerToQuaternion(SampledFloat3(sampled, e), t.eulerOrder[i]);
            return DefaultOf(defaults.m_QuaternionValues, defaults.m_QuaternionCount, i, kQuaternionIdentity);
        }

        // Missing defaults fall back to 1 on each axis, not 0, so that an element nobody describes
        // keeps its size and does not collapse to a point.
        float3 ScaleFromClip(const ValueArray& defaults, const float* sampled, const ClipTransformCurveIndex& t,
                             uint32_t i, bool& sampledValue)
        {
            const int32_t k = t.scale != nullptr ? t.scale[i] : -1;
            sampledValue = k != -1;
            return sampledValue ? SampledFloat3(sampled, k)
                                : DefaultOf(defaults.m_ScaleValues, defaults.m_ScaleCount, i, float3(1, 1, 1, 0));
        }

        // The dense conversion: each element that restrict lets through gets a value, from the
        // clip or from the defaults, so stale data does not survive in it. SampledValuesFromClip
        // is the sparse counterpart that leaves elements without a curve alone. The output's
        // counts drive the loops, so the mask must be at least as large.
        void ValuesFromClip(const ValueArray& defaults, const ClipOutput& clip, const ClipCurveIndexTable& table,
                            ValueArray& output, ValueArrayMask& mask, bool defaultFlag, const ValueArrayMask* restrict)
        {
            const float* sampled = clip.m_Values.Get();
            const ClipTransformCurveIndex& t = table.transforms;
            for (uint32_t i = 0; i < output.m_PositionCount; ++i)
            {
                // Skipping before the write leaves value and flag as they were, which lets a
                // caller fill part of an array that already holds other results.
                if (Restricted(restrict, &ValueArrayMask::m_PositionValues, i))
                    continue;
                bool sampledValue;
                output.m_PositionValues[i] = PositionFromClip(defaults, sampled, t, i, sampledValue);
                // The flag is true for a sampled element whatever defaultFlag says; for a default
                // it is exactly defaultFlag.
                mask.m_PositionValues[i] = sampledValue || defaultFlag;
            }
            for (uint32_t i = 0; i < output.m_QuaternionCount; ++i)
            {
                if (Restricted(restrict, &ValueArrayMask::m_QuaternionValues, i))
                    continue;
                bool sampledValue;
                output.m_QuaternionValues[i] = QuaternionFromClip(defaults, sampled, t, i, sampledValue);
                mask.m_QuaternionValues[i] = sampledValue || defaultFlag;
            }
            for (uint32_t i = 0; i < output.m_ScaleCount; ++i)
            {
                if (Restricted(restrict, &ValueArrayMask::m_ScaleValues, i))
                    continue;
                bool sampledValue;
                output.m_ScaleValues[i] = ScaleFromClip(defaults, sampled, t, i, sampledValue);
                mask.m_ScaleValues[i] = sampledValue || defaultFlag;
            }
            // Unlike the other kinds, integers are written without consulting restrict, here and
            // in SampledValuesFromClip.
            for (uint32_t i = 0; i < output.m_IntCount; ++i)
            {
                int32_t value;
                const bool sampledValue = IntFromClip(sampled, table, i, value);
                // The local value is uninitialised when IntFromClip returns false, so it may be
                // read only behind this test. A mapped sample that names no entry ends up on the
                // default here.
                output.m_IntValues[i] =
                    sampledValue ? value : DefaultOf(defaults.m_IntValues, defaults.m_IntCount, i, int32_t(0));
                mask.m_IntValues[i] = sampledValue || defaultFlag;
            }
            FillFloats(defaults, sampled, table, output, mask, defaultFlag, restrict);
        }

        namespace
        {
            // The elements of one three-value kind that have a curve, the arrays read once: the
            // one-clip pose path keeps every played animator's layer output this way each frame.
            void SampledFloat3s(const float* sampled, const int16_t* curves, OffsetPtr<float3>& valueArray,
                                OffsetPtr<bool>& flagArray, uint32_t count, const bool* allowed)
            {
                // Without curves of this kind nothing is sampled, so the values and flags stay as
                // the caller left them.
                if (curves == nullptr)
                    return;
                float3* values = valueArray.Get();
                bool* flags = flagArray.Get();
                for (uint32_t i = 0; i < count; ++i)
                    if (const int32_t k = curves[i]; k != -1 && (allowed == nullptr || allowed[i]))
                    {
                        values[i] = SampledFloat3(sampled, k);
                        flags[i] = true;
                    }
            }
        } // namespace

        // Writes just the elements that have a curve and takes no defaults. It raises mask flags
        // but never lowers one, so flags from an earlier call stay set and results accumulate; a
        // caller that wants this clip's flags alone has to clear the mask first.
        void SampledValuesFromClip(const float* sampled, const ClipCurveIndexTable& table, ValueArray& values,
                                   ValueArrayMask& mask, const ValueArrayMask* restrict)
        {
            // Where no curve gives an element, it is not written.
            const ClipTransformCurveIndex& t = table.transforms;
            SampledFloat3s(sampled, t.position, values.m_PositionValues, mask.m_PositionValues, values.m_PositionCount,
                           restrict != nullptr ? restrict->m_PositionValues.Get() : nullptr);
            // Either curve table may be missing on its own, so the loop runs when at least one
            // exists and tests each of them per element.
            if (t.quaternion != nullptr || t.euler != nullptr)
            {
                float4* quaternions = values.m_QuaternionValues.Get();
                bool* flags = mask.m_QuaternionValues.Get();
                const bool* allowed = restrict != nullptr ? restrict->m_QuaternionValues.Get() : nullptr;
                for (uint32_t i = 0; i < values.m_QuaternionCount; ++i)
                {
                    if (allowed != nullptr && !allowed[i])
                        continue;
                    const int32_t q = t.quaternion != nullptr ? t.quaternion[i] : -1;
                    const int32_t e = t.euler != nullptr ? t.euler[i] : -1;
                    // Keeps the precedence of QuaternionFromClip, quaternion before Euler, so the
                    // sparse and dense paths give the same rotation for the same sample.
                    if (q != -1)
                        quaternions[i] = SampledQuaternion(sampled, q);
                    else if (e != -1)
                        quaternions[i] = EulerToQuaternion(SampledFloat3(sampled, e), t.eulerOrder[i]);
                    else
                        continue;
                    // Reached only after one of the two branches has written, because an element
                    // without a curve has already continued.
                    flags[i] = true;
                }
            }
            SampledFloat3s(sampled, t.scale, values.m_ScaleValues, mask.m_ScaleValues, values.m_ScaleCount,
                           restrict != nullptr ? restrict->m_ScaleValues.Get() : nullptr);
            // The null test sits in the loop condition to skip the whole walk when no integer has
            // a curve. A mapped sample that names no entry leaves the element untouched, where
            // ValuesFromClip would write the default.
            for (uint32_t i = 0; table.intCurves != nullptr && i < values.m_IntCount; ++i)
                if (int32_t value; IntFromClip(sampled, table, i, value))
                {
                    values.m_IntValues[i] = value;
                    mask.m_IntValues[i] = true;
                }
            const bool* allowedFloats = restrict != nullptr ? restrict->m_FloatValues.Get() : nullptr;
            for (uint32_t i = 0; table.floatCurves != nullptr && i < values.m_FloatCount; ++i)
                if (const int32_t k = table.floatCurves[i]; k != -1 && (allowedFloats == nullptr || allowedFloats[i]))
                {
                    values.m_FloatValues[i] = sampled[k];
                    mask.m_FloatValues[i] = true;
                }
        }

        // For callers that need the float values alone: positions, quaternions, scales and
        // integers in the output and the mask are not touched.
        void FloatValuesFromClip(const ValueArray& defaults, const ClipOutput& clip, const ClipCurveIndexTable& table,
                                 ValueArray& output, ValueArrayMask& mask, bool defaultFlag,
                                 const ValueArrayMask* restrict)
        {
            FillFloats(defaults, clip.m_Values.Get(), table, output, mask, defaultFlag, restrict);
        }

        namespace
        {
            // The start, stop and reference values of `count` consecutive curves from `first`.
            struct DeltaReader
            {
                // Held by reference, so the reader must not outlive the constant. Curve numbers
                // are cast to unsigned without a check, which would turn -1 into 4294967295;
                // callers test for -1 before they read.
                const ClipMuscleConstant& constant;
                float Start(int32_t curve) const { return constant.m_ValueArrayDelta[uint32_t(curve)].m_Start; }
                float Stop(int32_t curve) const { return constant.m_ValueArrayDelta[uint32_t(curve)].m_Stop; }
                // A clip without a reference pose uses its start values as the reference, so start
                // and reference come out equal. When a pose is present it is indexed by the same
                // curve number as the start and stop values.
                float Reference(int32_t curve) const
                {
                    return constant.m_ValueArrayReferencePoseCount != 0
                               ? constant.m_ValueArrayReferencePose[uint32_t(curve)]
                               : Start(curve);
                }
                // The argument is a pointer to Start, Stop or Reference, so one body reads all
                // three. With k = 6 and Stop it returns the stop values of curves 6, 7 and 8.
                template <class Read> float3 Vector(int32_t k, Read read) const
                {
                    return float3((this->*read)(k), (this->*read)(k + 1), (this->*read)(k + 2), 0.0f);
                }
                // The four components are returned as stored, without the normalisation that
                // SampledQuaternion applies.
                template <class Read> float4 Quaternion(int32_t k, Read read) const
                {
                    return float4((this->*read)(k), (this->*read)(k + 1), (this->*read)(k + 2), (this->*read)(k + 3));
                }
            };

            // An element is written only when it has a curve and its mask flag is set; otherwise
            // all three arrays keep what they held. The loop follows the count of start, so mask,
            // stop and reference must cover at least as many floats.
            void FloatDeltas(const DeltaReader& d, const ClipCurveIndexTable& table, const ValueArrayMask& mask,
                             ValueArray& start, ValueArray& stop, ValueArray& reference)
            {
                for (uint32_t i = 0; i < start.m_FloatCount; ++i)
                {
                    const int32_t k = table.floatCurves != nullptr ? table.floatCurves[i] : -1;
                    if (k == -1 || !mask.m_FloatValues[i])
                        continue;
                    start.m_FloatValues[i] = d.Start(k);
                    stop.m_FloatValues[i] = d.Stop(k);
                    reference.m_FloatValues[i] = d.Reference(k);
                }
            }
        } // namespace

        // Fills three arrays in parallel for the elements that are both masked and driven by a
        // curve. No defaults are applied and no flags are changed, so the caller must know from
        // the mask and table which elements are meaningful. Integer values are not filled.
        void ValuesFromDeltas(const ClipMuscleConstant& constant, const ClipCurveIndexTable& table,
                              const ValueArrayMask& mask, ValueArray& start, ValueArray& stop, ValueArray& reference)
        {
            const DeltaReader d{constant};
            const ClipTransformCurveIndex& t = table.transforms;
            for (uint32_t i = 0; i < start.m_PositionCount; ++i)
            {
                const int32_t k = t.position != nullptr ? t.position[i] : -1;
                if (k == -1 || !mask.m_PositionValues[i])
                    continue;
                start.m_PositionValues[i] = d.Vector(k, &DeltaReader::Start);
                stop.m_PositionValues[i] = d.Vector(k, &DeltaReader::Stop);
                reference.m_PositionValues[i] = d.Vector(k, &DeltaReader::Reference);
            }
            for (uint32_t i = 0; i < start.m_QuaternionCount; ++i)
            {
                if (!mask.m_QuaternionValues[i])
                    continue;
                const int32_t q = t.quaternion != nullptr ? t.quaternion[i] : -1;
                const int32_t e = t.euler != nullptr ? t.euler[i] : -1;
                // The same choice as in QuaternionFromClip, so that these values describe the same
                // curves as the sampled rotation.
                if (q != -1)
                {
                    start.m_QuaternionValues[i] = d.Quaternion(q, &DeltaReader::Start);
                    stop.m_QuaternionValues[i] = d.Quaternion(q, &DeltaReader::Stop);
                    reference.m_QuaternionValues[i] = d.Quaternion(q, &DeltaReader::Reference);
                }
                else if (e != -1)
                {
                    // One rotation order serves start, stop and reference; the angles are
                    // converted to quaternions here, so users of the arrays need not know which
                    // elements came from Euler curves.
                    const int order = t.eulerOrder[i];
                    start.m_QuaternionValues[i] = EulerToQuaternion(d.Vector(e, &DeltaReader::Start), order);
                    stop.m_QuaternionValues[i] = EulerToQuaternion(d.Vector(e, &DeltaReader::Stop), order);
                    reference.m_QuaternionValues[i] = EulerToQuaternion(d.Vector(e, &DeltaReader::Reference), order);
                }
            }
            for (uint32_t i = 0; i < start.m_ScaleCount; ++i)
            {
                const int32_t k = t.scale != nullptr ? t.scale[i] : -1;
                if (k == -1 || !mask.m_ScaleValues[i])
                    continue;
                start.m_ScaleValues[i] = d.Vector(k, &DeltaReader::Start);
                stop.m_ScaleValues[i] = d.Vector(k, &DeltaReader::Stop);
                reference.m_ScaleValues[i] = d.Vector(k, &DeltaReader::Reference);
            }
            FloatDeltas(d, table, mask, start, stop, reference);
        }

        // The float part of ValuesFromDeltas on its own; the other kinds in the three arrays keep
        // their contents.
        void FloatValuesFromDeltas(const ClipMuscleConstant& constant, const ClipCurveIndexTable& table,
                                   const ValueArrayMask& mask, ValueArray& start, ValueArray& stop,
                                   ValueArray& reference)
        {
            FloatDeltas(DeltaReader{constant}, table, mask, start, stop, reference);
        }

        // Goes from values to a pose, whatever the name suggests: each node starts from its
        // default transform and has the parts replaced for which the map names a value. Nodes
        // before first, and nodes whose skip entry is not -1, keep what the output already holds.
        // The map, and skip when given, need an entry for each node visited.
        void ValuesFromPose(const skeleton::Skeleton& skeleton, const skeleton::SkeletonPose& defaultPose,
                            const ValueArray& values, const NodeValueIndex* map, skeleton::SkeletonPose& output,
                            const int32_t* skip, uint32_t first)
        {
            // The smallest of the three sizes bounds the loop. With 60 skeleton nodes, 60 default
            // nodes and an output of 50, nodes 0 to 49 are written.
            const uint32_t count = std::min({skeleton.m_Count, defaultPose.m_Count, output.m_Count});
            for (uint32_t a = first; a < count; ++a)
            {
                if (skip != nullptr && skip[a] != -1)
                    continue;
                xform x = defaultPose.m_X[a];
                const NodeValueIndex& m = map[a];
                // Position, rotation and scale are mapped independently: a node mapped as 3, -1,
                // -1 takes position 3 from the values and keeps the default rotation and scale. An
                // index past the end of the array also leaves the default in place.
                if (m.position != -1 && uint32_t(m.position) < values.m_PositionCount)
                    x.t = values.m_PositionValues[uint32_t(m.position)];
                if (m.rotation != -1 && uint32_t(m.rotation) < values.m_QuaternionCount)
                    x.q = values.m_QuaternionValues[uint32_t(m.rotation)];
                if (m.scale != -1 && uint32_t(m.scale) < values.m_ScaleCount)
                    x.s = values.m_ScaleValues[uint32_t(m.scale)];
                output.m_X[a] = x;
            }
        }

        // --- Records ---

        AvatarConstant* CreateAvatarConstant(skeleton::Skeleton* skeleton, skeleton::SkeletonPose* pose,
                                             skeleton::SkeletonPose* defaultPose,
                                             skeleton::Skeleton* rootMotionSkeleton, int32_t rootMotionIndex,
                                             const xform& rootMotionX, RuntimeBaseAllocator& allocator)
        {
            // Passing no human sends the longer overload to its root-motion branch.
            return CreateAvatarConstant(skeleton, pose, defaultPose, nullptr, rootMotionSkeleton, rootMotionIndex,
                                        rootMotionX, allocator);
        }

        // Stores the given pointers without copying what they point to. On success the constant
        // owns them and DestroyAvatarConstant frees them through its allocator, so they must come
        // from that same allocator. On failure just the blocks allocated here are returned, and
        // the skeletons, poses and human still belong to the caller.
        AvatarConstant* CreateAvatarConstant(skeleton::Skeleton* skeleton, skeleton::SkeletonPose* pose,
                                             skeleton::SkeletonPose* defaultPose, human::Human* human,
                                             skeleton::Skeleton* rootMotionSkeleton, int32_t rootMotionIndex,
                                             const xform& rootMotionX, RuntimeBaseAllocator& allocator)
        {
            AvatarConstant* constant = New<AvatarConstant>(allocator, 16);
            if (constant == nullptr)
                return nullptr;
            constant->m_AvatarSkeleton.Set(skeleton);
            constant->m_AvatarSkeletonPose.Set(pose);
            constant->m_DefaultPose.Set(defaultPose);
            constant->m_RootMotionSkeleton.Set(rootMotionSkeleton);
            constant->m_RootMotionBoneIndex = rootMotionIndex;
            constant->m_RootMotionBoneX = rootMotionX;
            constant->m_Human.Set(human);
            const skeleton::Skeleton* humanSkeleton = human != nullptr ? human->m_Skeleton.Get() : nullptr;
            if (humanSkeleton != nullptr && humanSkeleton->m_Count != 0 && skeleton != nullptr &&
                skeleton->m_Count != 0)
            {
                // Two tables are made, one for each direction. A human skeleton of 25 nodes and an
                // avatar skeleton of 60 give 25 entries toward the avatar and 60 back toward the
                // human.
                int32_t* toAvatar = NewArray<int32_t>(allocator, humanSkeleton->m_Count, 4);
                int32_t* toHuman = NewArray<int32_t>(allocator, skeleton->m_Count, 4);
                // Both allocations are tried before this test, so either pointer may be the null
                // one and each is released conditionally.
                if (toAvatar == nullptr || toHuman == nullptr)
                {
                    memory::DeallocateIfNotNull(toAvatar, allocator);
                    memory::DeallocateIfNotNull(toHuman, allocator);
                    allocator.Deallocate(constant);
                    return nullptr;
                }
                // The order matters: the reverse table is derived from the forward one, which must
                // be filled first.
                skeleton::SkeletonBuildIndexArray(toAvatar, *humanSkeleton, *skeleton);
                skeleton::SkeletonBuildReverseIndexArray(toHuman, toAvatar, humanSkeleton->m_Count, *skeleton);
                constant->m_HumanSkeletonIndexArray.Set(toAvatar);
                constant->m_HumanSkeletonIndexCount = humanSkeleton->m_Count;
                constant->m_HumanSkeletonReverseIndexArray.Set(toHuman);
                constant->m_HumanSkeletonReverseIndexCount = skeleton->m_Count;
            }
            else if (rootMotionIndex != -1 && rootMotionSkeleton != nullptr && skeleton != nullptr &&
                     rootMotionSkeleton->m_Count != 0)
            {
                // Reached when there is no human and avatar skeleton pair with nodes, so a
                // constant built here carries either the human tables or the root-motion table,
                // not both. The table has one entry per root-motion node.
                int32_t* indices = NewArray<int32_t>(allocator, rootMotionSkeleton->m_Count, 4);
                if (indices == nullptr)
                {
                    allocator.Deallocate(constant);
                    return nullptr;
                }
                skeleton::SkeletonBuildIndexArray(indices, *rootMotionSkeleton, *skeleton);
                constant->m_RootMotionSkeletonIndexArray.Set(indices);
                constant->m_RootMotionSkeletonIndexCount = rootMotionSkeleton->m_Count;
            }
            return constant;
        }

        // Frees each part as its own allocation, including those handed to CreateAvatarConstant.
        // The same pointer must therefore not fill two roles, such as pose and default pose, nor
        // be shared with another constant, or it would be freed twice.
        void DestroyAvatarConstant(AvatarConstant* constant, RuntimeBaseAllocator& allocator)
        {
            if (constant == nullptr)
                return;
            skeleton::DestroySkeleton(constant->m_AvatarSkeleton.Get(), allocator);
            skeleton::DestroySkeletonPose(constant->m_AvatarSkeletonPose.Get(), allocator);
            skeleton::DestroySkeletonPose(constant->m_DefaultPose.Get(), allocator);
            skeleton::DestroySkeleton(constant->m_RootMotionSkeleton.Get(), allocator);
            skeleton::DestroySkeletonPose(constant->m_RootMotionSkeletonPose.Get(), allocator);
            human::DestroyHuman(constant->m_Human.Get(), allocator);
            memory::DeallocateIfNotNull(constant->m_HumanSkeletonIndexArray.Get(), allocator);
            memory::DeallocateIfNotNull(constant->m_HumanSkeletonReverseIndexArray.Get(), allocator);
            memory::DeallocateIfNotNull(constant->m_RootMotionSkeletonIndexArray.Get(), allocator);
            memory::DeallocateIfNotNull(constant->m_SkeletonNameIDArray.Get(), allocator);
            allocator.Deallocate(constant);
        }

        AvatarInput* CreateAvatarInput(RuntimeBaseAllocator& allocator)
        {
            return New<AvatarInput>(allocator, 4);
        }
        // Returns the record's single block and nothing else; an owning pointer added to
        // AvatarInput would have to be released here first.
        void DestroyAvatarInput(AvatarInput* input, RuntimeBaseAllocator& allocator)
        {
            memory::DeallocateIfNotNull(input, allocator);
        }
        AvatarMemory* CreateAvatarMemory(RuntimeBaseAllocator& allocator)
        {
            return New<AvatarMemory>(allocator, 16);
        }
        void DestroyAvatarMemory(AvatarMemory* memory, RuntimeBaseAllocator& allocator)
        {
            memory::DeallocateIfNotNull(memory, allocator);
        }

        namespace
        {
            // The human's skeleton when the constant has one with nodes beside an avatar
            // skeleton, else null.
            const skeleton::Skeleton* HumanSkeletonOf(const AvatarConstant& constant)
            {
                const human::Human* human = constant.m_Human.Get();
                const skeleton::Skeleton* body = human != nullptr ? human->m_Skeleton.Get() : nullptr;
                if (body == nullptr || body->m_Count == 0 || constant.m_AvatarSkeleton.IsNull())
                    return nullptr;
                return body;
            }
        } // namespace

        // A workspace without body poses is a valid result for a constant that has no usable human
        // skeleton. Null means that an allocation failed.
        AvatarWorkspace* CreateAvatarWorkspace(const AvatarConstant& constant, RuntimeBaseAllocator& allocator)
        {
            AvatarWorkspace* workspace = New<AvatarWorkspace>(allocator, 16);
            const skeleton::Skeleton* body = HumanSkeletonOf(constant);
            // Covers two outcomes with one return: null when the record could not be allocated,
            // and a bare workspace when there is no body to pose.
            if (workspace == nullptr || body == nullptr)
                return workspace;
            workspace->m_BodySkeletonPoseWs = skeleton::CreateSkeletonPose(*body, allocator);
            workspace->m_BodySkeletonPoseWsA = skeleton::CreateSkeletonPose(*body, allocator);
            workspace->m_BodySkeletonPoseWsB = skeleton::CreateSkeletonPose(*body, allocator);
            if (workspace->m_BodySkeletonPoseWs == nullptr || workspace->m_BodySkeletonPoseWsA == nullptr ||
                workspace->m_BodySkeletonPoseWsB == nullptr)
            {
                // Any of the three poses may be missing at this point, so the clean-up relies on
                // DestroySkeletonPose accepting null.
                DestroyAvatarWorkspace(workspace, allocator);
                return nullptr;
            }
            return workspace;
        }
        void DestroyAvatarWorkspace(AvatarWorkspace* workspace, RuntimeBaseAllocator& allocator)
        {
            if (workspace == nullptr)
                return;
            skeleton::DestroySkeletonPose(workspace->m_BodySkeletonPoseWsB, allocator);
            skeleton::DestroySkeletonPose(workspace->m_BodySkeletonPoseWsA, allocator);
            skeleton::DestroySkeletonPose(workspace->m_BodySkeletonPoseWs, allocator);
            allocator.Deallocate(workspace);
        }

        // What is allocated depends on two conditions. Without skipPoses an avatar skeleton gets
        // both the working and the built pose; with skipPoses it gets the working pose if there is
        // a human, and none otherwise. A human adds three human poses in each case. The values,
        // mask and motion come separately from CreateAvatarOutputValues.
        AvatarOutput* CreateAvatarOutput(const AvatarConstant& constant, bool skipPoses,
                                         RuntimeBaseAllocator& allocator)
        {
            AvatarOutput* output = New<AvatarOutput>(allocator, 8);
            if (output == nullptr)
                return nullptr;
            const skeleton::Skeleton* skeleton = constant.m_AvatarSkeleton.Get();
            const bool hasHuman = !constant.m_Human.IsNull();
            bool complete = true;
            if (skeleton != nullptr && skeleton->m_Count != 0 && (!skipPoses || hasHuman))
            {
                // Skipping the poses still leaves a human the pose its bones are written from.
                output->m_SkeletonPose = skeleton::CreateSkeletonPose(*skeleton, allocator);
                complete = output->m_SkeletonPose != nullptr;
                if (!skipPoses)
                {
                    output->m_BuiltSkeletonPose = skeleton::CreateSkeletonPoseFromSkeleton(*skeleton, allocator);
                    // Combining with the earlier result keeps a failure of the first pose from
                    // being hidden by success of the second.
                    complete = complete && output->m_BuiltSkeletonPose != nullptr;
                }
            }
            // The loop stops at the first failed allocation and does not run at all after an
            // earlier failure, so complete still holds the failure when it is tested below.
            for (int k = 0; hasHuman && complete && k < 3; ++k)
            {
                output->m_HumanPoses[k] = New<human::HumanPose>(allocator, 16);
                complete = output->m_HumanPoses[k] != nullptr;
            }
            if (!complete)
            {
                DestroyAvatarOutput(output, allocator);
                return nullptr;
            }
            return output;
        }

        // A second step for an output that already exists. It overwrites the three pointers
        // without releasing them, so an output that has values needs DestroyAvatarOutputValues
        // before another call. On failure the three parts are gone but the output itself remains
        // with the caller.
        bool CreateAvatarOutputValues(AvatarOutput& output, const ValueArrayConstant* values,
                                      RuntimeBaseAllocator& allocator)
        {
            output.m_Motion = New<MotionOutput>(allocator, 16);
            output.m_Values = ValueArray::CreateFromConstant(values, allocator);
            output.m_ValueMask = CreateValueArrayMask(values, allocator);
            if (output.m_Motion == nullptr || output.m_Values == nullptr || output.m_ValueMask == nullptr)
            {
                DestroyAvatarOutputValues(&output, allocator);
                return false;
            }
            return true;
        }

        void DestroyAvatarOutputValues(AvatarOutput* output, RuntimeBaseAllocator& allocator)
        {
            if (output == nullptr)
                return;
            memory::DeallocateIfNotNull(output->m_Motion, allocator);
            DestroyValueArray(output->m_Values, allocator);
            DestroyValueArrayMask(output->m_ValueMask, allocator);
            // Clearing the pointers lets this run again on the same output, which happens when
            // DestroyAvatarOutput follows an explicit call.
            output->m_Motion = nullptr;
            output->m_Values = nullptr;
            output->m_ValueMask = nullptr;
        }

        // Also serves as the failure path of CreateAvatarOutput, so any part may still be null.
        void DestroyAvatarOutput(AvatarOutput* output, RuntimeBaseAllocator& allocator)
        {
            if (output == nullptr)
                return;
            DestroyAvatarOutputValues(output, allocator);
            skeleton::DestroySkeletonPose(output->m_SkeletonPose, allocator);
            skeleton::DestroySkeletonPose(output->m_BuiltSkeletonPose, allocator);
            for (human::HumanPose* pose : output->m_HumanPoses)
                memory::DeallocateIfNotNull(pose, allocator);
            allocator.Deallocate(output);
        }

        // Bit 0 of singlePose suppresses the second human pose: 1 or 3 gives one pose, 0 or 2
        // gives two. Without a human neither is made and singlePose has no effect. Values, mask
        // and motion are required in each case.
        EvaluationOutput* CreateEvaluationOutput(const ValueArrayConstant* values, bool human, uint32_t singlePose,
                                                 RuntimeBaseAllocator& allocator)
        {
            EvaluationOutput* output = New<EvaluationOutput>(allocator, 8);
            if (output == nullptr)
                return nullptr;
            output->m_Values = ValueArray::CreateFromConstant(values, allocator);
            output->m_ValueMask = CreateValueArrayMask(values, allocator);
            output->m_Motion = New<MotionOutput>(allocator, 16);
            bool complete = output->m_Values != nullptr && output->m_ValueMask != nullptr && output->m_Motion;
            if (complete && human)
            {
                output->m_HumanPose = New<human::HumanPose>(allocator, 16);
                complete = output->m_HumanPose != nullptr;
                if (complete && (singlePose & 1u) == 0)
                {
                    output->m_SecondHumanPose = New<human::HumanPose>(allocator, 16);
                    complete = output->m_SecondHumanPose != nullptr;
                }
            }
            if (!complete)
            {
                DestroyEvaluationOutput(output, allocator);
                return nullptr;
            }
            return output;
        }

        void DestroyEvaluationOutput(EvaluationOutput* output, RuntimeBaseAllocator& allocator)
        {
            if (output == nullptr)
                return;
            DestroyValueArray(output->m_Values, allocator);
            DestroyValueArrayMask(output->m_ValueMask, allocator);
            memory::DeallocateIfNotNull(output->m_Motion, allocator);
            memory::DeallocateIfNotNull(output->m_HumanPose, allocator);
            memory::DeallocateIfNotNull(output->m_SecondHumanPose, allocator);
            allocator.Deallocate(output);
        }

        // Copies the contents, not the pointer, so each record keeps its own motion block. The
        // written marker follows the source even when one side has no motion to copy.
        void CopyEvaluationMotion(const EvaluationOutput& source, EvaluationOutput& destination)
        {
            if (source.m_Motion != nullptr && destination.m_Motion != nullptr)
                *destination.m_Motion = *source.m_Motion;
            destination.m_MotionWritten = source.m_MotionWritten;
        }

        // A pose is copied where both records have one; with a second pose on one side alone, the
        // destination's stays as it was. The written marker is not copied here, so a caller using
        // this directly has to carry it over, as CopyEvaluationOutput does.
        void CopyEvaluationHumanPoses(const EvaluationOutput& source, EvaluationOutput& destination)
        {
            if (source.m_HumanPose != nullptr && destination.m_HumanPose != nullptr)
                *destination.m_HumanPose = *source.m_HumanPose;
            if (source.m_SecondHumanPose != nullptr && destination.m_SecondHumanPose != nullptr)
                *destination.m_SecondHumanPose = *source.m_SecondHumanPose;
        }

        // Copies into the blocks the destination already has and allocates nothing; a part missing
        // on either side is skipped. With human false the destination keeps its human poses and
        // their marker.
        void CopyEvaluationOutput(const EvaluationOutput& source, EvaluationOutput& destination, bool human)
        {
            if (source.m_Values != nullptr && destination.m_Values != nullptr)
                ValueArrayCopy(*source.m_Values, *destination.m_Values);
            if (source.m_ValueMask != nullptr && destination.m_ValueMask != nullptr)
                ValueArrayMaskCopy(*source.m_ValueMask, *destination.m_ValueMask);
            CopyEvaluationMotion(source, destination);
            if (human)
            {
                CopyEvaluationHumanPoses(source, destination);
                destination.m_HumanPosesWritten = source.m_HumanPosesWritten;
            }
        }

        // Contents and marker are reset together, so the marker does not claim a motion that has
        // just been cleared.
        void ResetEvaluationMotion(EvaluationOutput& output)
        {
            if (output.m_Motion != nullptr)
                MotionOutputReset(*output.m_Motion);
            output.m_MotionWritten = 0;
        }

        bool CreateOutputMaskSet(OutputMaskSet& record, const ValueArrayConstant* values,
                                 RuntimeBaseAllocator& allocator)
        {
            // Releases what the record held, so it can be rebuilt for other values without a leak.
            // This requires its pointers to be null or owned on entry; an uninitialised record
            // would have garbage freed.
            DestroyOutputMaskSet(record, allocator);
            record.m_ValueMask = CreateValueArrayMask(values, allocator);
            record.m_BodyWords = NewArray<uint32_t>(allocator, 3);
            if (record.m_ValueMask != nullptr && record.m_BodyWords != nullptr)
                return true;
            // One of the two allocations may have succeeded. Destroying the set returns it and
            // leaves both pointers null, so a failed call leaves an empty record and not half a
            // set.
            DestroyOutputMaskSet(record, allocator);
            return false;
        }

        // The record itself belongs to the caller; its two blocks are freed and the pointers
        // cleared, which makes a repeated call do nothing further to them.
        void DestroyOutputMaskSet(OutputMaskSet& record, RuntimeBaseAllocator& allocator)
        {
            DestroyValueArrayMask(record.m_ValueMask, allocator);
            if (record.m_BodyWords != nullptr)
                allocator.Deallocate(record.m_BodyWords);
            record.m_ValueMask = nullptr;
            record.m_BodyWords = nullptr;
        }

        // Assigns a freshly constructed pose over each one present, keeping the allocations, and
        // clears the marker with them. An output created without a human merely has its marker set
        // to 0.
        void ResetEvaluationHumanPoses(EvaluationOutput& output)
        {
            if (output.m_HumanPose != nullptr)
                *output.m_HumanPose = human::HumanPose();
            if (output.m_SecondHumanPose != nullptr)
                *output.m_SecondHumanPose = human::HumanPose();
            output.m_HumanPosesWritten = 0;
        }
    } // namespace animation
} // namespace ravelon
