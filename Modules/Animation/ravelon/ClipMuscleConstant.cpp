/*
 * Streams the human pose records and the muscle clip constant field by field, creates a constant
 * for a compiled clip, and answers questions about a loaded one. Each Transfer template names its
 * fields in stored order; only the SafeBinaryRead instantiation also compiles the steps that bring
 * older versions up to date. The index array ties the rest together: the constructor marks its
 * entries unmapped, loading fills them, the curve queries look for mapped ones, and the
 * well-formed check compares them with the clip's curve count.
 */
#include "Modules/Animation/ravelon/ClipMuscleConstant.h"

#include "Modules/Animation/ravelon/BlobTransfer.h"

#include <algorithm>
#include <cstring>

namespace ravelon
{
    namespace human
    {
        template <class TransferFunction> void HumanGoal::Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(m_X, "m_X");
            TRANSFER(m_WeightT);
            TRANSFER(m_WeightR);
            transfer.Transfer(m_HintT, "m_HintT", kTransferUsingFlowMappingStyle);
            TRANSFER(m_HintWeightT);
        }

        template <class TransferFunction> void HandPose::Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(m_GrabX, "m_GrabX");
            RAVELON_TRANSFER_STATIC_VECTOR(m_DoFArray, "m_DoFArray");
            TRANSFER(m_Override);
            TRANSFER(m_CloseOpen);
            TRANSFER(m_InOut);
            TRANSFER(m_Grab);
        }

        namespace
        {
            // Version 1 stored fewer translation slots in another order.
            void UpgradeTDoFArray(float3 (&tdof)[kTDoFCount], size_t storedCount)
            {
                // Slots past the stored count are cleared before the moves, so no target receives
                // a leftover value. With 7 stored entries, slot 7 is zeroed here and slot 17 then
                // copies that zero.
                for (size_t i = storedCount; i < kTDoFCount; ++i)
                    tdof[i] = float3(0, 0, 0, 0);
                tdof[17] = tdof[7];
                tdof[13] = tdof[6];
                // Slot 5 is both a source and a target, so its old value has to reach slot 9
                // before slot 4 is copied over it. Swapped, slots 9 and 5 would both end up with
                // the old slot 4.
                tdof[9] = tdof[5];
                tdof[5] = tdof[4];
            }

            // A fixed-capacity array view that also remembers the stored count (the count
            // version 1 of the pose needs).
            template <class T, size_t N> struct CountingStaticElements
            {
                typedef T value_type;
                T* elements;
                size_t kept = N;
                size_t stored = 0;
                bool seen = false;
                size_t size() const { return kept; }
                // Keeps the count as asked in stored and the clamped one in kept, so iteration
                // stays inside the array while the upgrade can still see what the stream held.
                // resize(24) with N of 21 gives stored 24 and kept 21; seen tells a stored count
                // of 0 from no resize at all.
                void resize(size_t n)
                {
                    stored = n;
                    seen = true;
                    kept = std::min(n, N);
                }
                T* begin() const { return elements; }
                T* end() const { return elements + kept; }
            };

            // Lets the counting view travel as a named field. The view is held by pointer so that
            // the caller can read its counts after the transfer.
            struct TDoFField
            {
                float3 (&tdof)[kTDoFCount];
                CountingStaticElements<float3, kTDoFCount>* counter;
                static const char* GetTypeString() { return "staticvector"; }
                template <class TransferFunction> void Transfer(TransferFunction& transfer)
                {
                    transfer.TransferSTLStyleArray(*counter, kNoTransferFlags);
                }
            };
        } // namespace

        template <class TransferFunction> void HumanPose::Transfer(TransferFunction& transfer)
        {
            transfer.SetVersion(2);
            transfer.Transfer(m_RootX, "m_RootX");
            transfer.Transfer(m_LookAtPosition, "m_LookAtPosition", kTransferUsingFlowMappingStyle);
            transfer.Transfer(m_LookAtWeight, "m_LookAtWeight", kTransferUsingFlowMappingStyle);
            RAVELON_TRANSFER_STATIC_VECTOR(m_GoalArray, "m_GoalArray");
            transfer.Transfer(m_LeftHandPose, "m_LeftHandPose");
            transfer.Transfer(m_RightHandPose, "m_RightHandPose");
            RAVELON_TRANSFER_STATIC_VECTOR(m_DoFArray, "m_DoFArray");
            if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
            {
                CountingStaticElements<float3, kTDoFCount> counter{m_TDoFArray};
                TDoFField field{m_TDoFArray, &counter};
                transfer.Transfer(field, "m_TDoFArray");
                // The array must have been resized during this read, must have held fewer than the
                // full 21 slots, and must come from version 1 or lower. A full array of 21 keeps
                // its order.
                if (counter.seen && counter.stored <= 20 && transfer.StoredVersionAtMost(1))
                    UpgradeTDoFArray(m_TDoFArray, counter.stored);
            }
            else
                RAVELON_TRANSFER_STATIC_VECTOR(m_TDoFArray, "m_TDoFArray");
        }

        RAVELON_INSTANTIATE_TRANSFER(HumanGoal)
        RAVELON_INSTANTIATE_TRANSFER(HandPose)
        RAVELON_INSTANTIATE_TRANSFER(HumanPose)
    } // namespace human

    namespace animation
    {
        ClipMuscleConstant::ClipMuscleConstant()
        {
            // -1 marks a binding without a curve. Zero would not do as a default, since it names
            // curve 0 and would make AnyMapped report every binding group as present.
            std::fill(std::begin(m_IndexArray), std::end(m_IndexArray), -1);
        }

        template <class TransferFunction> void ValueDelta::Transfer(TransferFunction& transfer)
        {
            TRANSFER(m_Start);
            TRANSFER(m_Stop);
        }

        namespace
        {
            // Version 2 had three built-in entries fewer below the finger muscles.
            void UpgradeIndexArray(int32_t (&indices)[kBuiltinBindingCount])
            {
                // Runs from the top down because source and target ranges overlap: entry 196 goes
                // to 199, the last slot, and 51 goes to 54 before 48 is written over 51. Counting
                // up would carry the values of 48 to 50 through the whole range.
                for (int i = 196; i >= 48; --i)
                    indices[i + 3] = indices[i];
            }
        } // namespace

        template <class TransferFunction> void ClipMuscleConstant::Transfer(TransferFunction& transfer)
        {
            transfer.SetVersion(3);
            transfer.Transfer(m_DeltaPose, "m_DeltaPose");
            transfer.Transfer(m_StartX, "m_StartX");
            transfer.Transfer(m_StopX, "m_StopX");
            transfer.Transfer(m_LeftFootStartX, "m_LeftFootStartX");
            transfer.Transfer(m_RightFootStartX, "m_RightFootStartX");
            transfer.Transfer(m_AverageSpeed, "m_AverageSpeed", kTransferUsingFlowMappingStyle);
            // The stream holds the Clip's fields in place of the pointer; readers make it first.
            TRANSFER(m_Clip);
            TRANSFER(m_StartTime);
            TRANSFER(m_StopTime);
            TRANSFER(m_OrientationOffsetY);
            TRANSFER(m_Level);
            TRANSFER(m_CycleOffset);
            TRANSFER(m_AverageAngularSpeed);
            RAVELON_TRANSFER_STATIC_VECTOR(m_IndexArray, "m_IndexArray");
            RAVELON_TRANSFER_BLOB_ARRAY(m_ValueArrayDeltaCount, m_ValueArrayDelta, "m_ValueArrayDelta");
            RAVELON_TRANSFER_BLOB_ARRAY(m_ValueArrayReferencePoseCount, m_ValueArrayReferencePose,
                                        "m_ValueArrayReferencePose");
            TRANSFER(m_Mirror);
            TRANSFER(m_LoopTime);
            TRANSFER(m_LoopBlend);
            if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
            {
                if (transfer.StoredVersionAtMost(1))
                    m_LoopTime = m_LoopBlend;
            }
            TRANSFER(m_LoopBlendOrientation);
            TRANSFER(m_LoopBlendPositionY);
            TRANSFER(m_LoopBlendPositionXZ);
            TRANSFER(m_StartAtOrigin);
            TRANSFER(m_KeepOriginalOrientation);
            TRANSFER(m_KeepOriginalPositionY);
            TRANSFER(m_KeepOriginalPositionXZ);
            TRANSFER(m_HeightFromFeet);
            transfer.Align();
            if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
            {
                // The test is at most 2, so version 1 data gets this step as well as the
                // m_LoopTime one. It has to follow the transfer of m_IndexArray, which it
                // rearranges in place.
                if (transfer.StoredVersionAtMost(2))
                    UpgradeIndexArray(m_IndexArray);
            }
        }

        RAVELON_INSTANTIATE_TRANSFER(ValueDelta)
        RAVELON_INSTANTIATE_TRANSFER(ClipMuscleConstant)

        ClipMuscleConstant* CreateClipMuscleConstant(Clip* clip, RuntimeBaseAllocator& allocator)
        {
            ClipMuscleConstant* constant = New<ClipMuscleConstant>(allocator, 16);
            if (constant == nullptr)
                return nullptr;
            constant->m_Clip.Set(clip);
            // A null clip counts as zero curves: no delta array is allocated and the count stays
            // 0, which is what IsClipMuscleConstantWellFormed expects of a constant without a
            // clip.
            const uint32_t count = clip != nullptr ? ClipCurveCount(*clip) : 0;
            if (count != 0)
            {
                ValueDelta* deltas = NewArray<ValueDelta>(allocator, count, 4);
                if (deltas == nullptr)
                {
                    // The half-built constant goes back to the allocator before null is returned.
                    // The clip is not deleted here and stays with the caller.
                    Delete(constant, allocator);
                    return nullptr;
                }
                constant->m_ValueArrayDelta.Set(deltas);
                constant->m_ValueArrayDeltaCount = count;
            }
            return constant;
        }

        uint32_t ClipCurveCount(const ClipMuscleConstant& constant)
        {
            const Clip* clip = constant.m_Clip.Get();
            return clip != nullptr ? ClipCurveCount(*clip) : 0;
        }

        namespace
        {
            // Both bounds are inclusive. The callers split the 200 entries into 0 to 6, 7 to 13
            // and 14 to 199, without gap or overlap, so a mapped entry counts for exactly one of
            // the three queries.
            bool AnyMapped(const ClipMuscleConstant& constant, int first, int last)
            {
                for (int i = first; i <= last; ++i)
                    if (constant.m_IndexArray[i] != -1)
                        return true;
                return false;
            }
        } // namespace

        bool HasMotionCurves(const ClipMuscleConstant& constant)
        {
            return AnyMapped(constant, 0, 6);
        }
        bool HasRootCurves(const ClipMuscleConstant& constant)
        {
            return AnyMapped(constant, 7, 13);
        }
        bool HasHumanCurves(const ClipMuscleConstant& constant)
        {
            return AnyMapped(constant, 14, kBuiltinBindingCount - 1);
        }

        bool IsClipMuscleConstantWellFormed(const ClipMuscleConstant& constant, const char** reason)
        {
            auto fail = [reason](const char* why)
            {
                if (reason != nullptr)
                    *reason = why;
                return false;
            };
            // No curve data at all (an older file without the constant) is an empty clip.
            const Clip* clip = constant.m_Clip.Get();
            // The clip is judged first because its curve count is the measure for everything
            // below. IsClipWellFormed gets the same reason pointer, so it can report its own
            // message to the caller.
            if (clip != nullptr && !IsClipWellFormed(*clip, reason))
                return false;
            const uint32_t curves = clip != nullptr ? ClipCurveCount(*clip) : 0;
            // With 5 curves there must be 5 deltas, a reference pose of 0 or 5 values, and indices
            // that are -1 or 0 to 4. Without a clip the curve count is 0, so the deltas must be
            // empty and each index must be -1.
            if (constant.m_ValueArrayDeltaCount != curves)
                return fail("its value deltas are not one per curve");
            if (constant.m_ValueArrayReferencePoseCount != 0 && constant.m_ValueArrayReferencePoseCount != curves)
                return fail("its reference pose is not one value per curve");
            for (int32_t index : constant.m_IndexArray)
                if (index != -1 && (index < 0 || uint32_t(index) >= curves))
                    return fail("a built-in binding names a curve beyond the curve count");
            return true;
        }
    } // namespace animation
} // namespace ravelon
