#pragma once
// The per-instance records the animation playables and their owner evaluate into (avatar
// input, memory, workspace and output; evaluation outputs of values, masks, the motion
// record and human poses), and the kernels that fill value arrays from sampled clips and
// from a clip's start and stop values.
//
// Human poses are carried (created, copied whole, reset) but never computed here: the human
// runtime is not part of this system, so body masks are not applied and avatar constants
// are assembled without a human.
//
// Ownership: everything comes from the caller's ravelon allocator and goes back through the
// matching Destroy (null is ignored). The kernels run in evaluation jobs on any thread and
// neither allocate nor keep state.

#include "Modules/Animation/ravelon/Clip.h"
#include "Modules/Animation/ravelon/ClipEvaluation.h"
#include "Modules/Animation/ravelon/Human.h"
#include "Modules/Animation/ravelon/Skeleton.h"
#include "Modules/Animation/ravelon/ValueArray.h"

#include <cstdint>

namespace ravelon
{
    namespace animation
    {
        struct AvatarConstant
        {
            OffsetPtr<skeleton::Skeleton> m_AvatarSkeleton;
            OffsetPtr<skeleton::SkeletonPose> m_AvatarSkeletonPose;
            OffsetPtr<skeleton::SkeletonPose> m_DefaultPose;
            uint32_t m_SkeletonNameIDCount = 0;
            OffsetPtr<uint32_t> m_SkeletonNameIDArray;
            OffsetPtr<human::Human> m_Human;
            uint32_t m_HumanSkeletonIndexCount = 0;
            OffsetPtr<int32_t> m_HumanSkeletonIndexArray;
            uint32_t m_HumanSkeletonReverseIndexCount = 0;
            OffsetPtr<int32_t> m_HumanSkeletonReverseIndexArray;
            int32_t m_RootMotionBoneIndex = -1;
            xform m_RootMotionBoneX;
            OffsetPtr<skeleton::Skeleton> m_RootMotionSkeleton;
            OffsetPtr<skeleton::SkeletonPose> m_RootMotionSkeletonPose;
            uint32_t m_RootMotionSkeletonIndexCount = 0;
            OffsetPtr<int32_t> m_RootMotionSkeletonIndexArray;

            bool HasRootMotionNode() const { return m_RootMotionBoneIndex != -1; }
            bool HasHuman() const
            {
                const human::Human* h = m_Human.Get();
                return h != nullptr && h->m_Skeleton.Get() != nullptr && h->m_Skeleton.Get()->m_Count != 0;
            }
        };

        struct AvatarInput
        {
            float m_DeltaTime = 0.0f;
            int32_t m_TargetIndex = -1;
            float m_TargetTime = 1.0f;
            float m_FeetPivotActive = 1.0f;
            uint8_t m_Flag = 0;
            uint8_t m_SingleHumanPose = 0;
            uint8_t m_LinearVelocityBlending = 0;
            uint8_t m_IKOnFeet = 0;
            uint8_t m_SecondIKFlag = 0;
        };

        struct alignas(16) AvatarMemory
        {
            xform m_AvatarX;
            xform m_LeftFootX;
            xform m_RightFootX;
            float3 m_Pivot{0, 0, 0, 0};
            float m_PivotWeight = 0.5f;
            bool m_FirstEval = true;
            bool m_SkeletonPoseOutputReady = false;

            static const char* GetTypeString() { return "AvatarMemory"; }
            template <class TransferFunction> void Transfer(TransferFunction& transfer);
        };
        static_assert(sizeof(AvatarMemory) == 176, "an avatar memory is 176 bytes");

        struct AvatarWorkspace
        {
            skeleton::SkeletonPose* m_BodySkeletonPoseWs = nullptr;
            skeleton::SkeletonPose* m_BodySkeletonPoseWsA = nullptr;
            skeleton::SkeletonPose* m_BodySkeletonPoseWsB = nullptr;
            xform m_AvatarX;
            bool m_IKFlags[2] = {false, false};
            uint8_t m_Reserved = 0;
        };

        struct EvaluationOutput
        {
            ValueArray* m_Values = nullptr;
            ValueArrayMask* m_ValueMask = nullptr;
            MotionOutput* m_Motion = nullptr;
            uint8_t m_MotionWritten = 0;
            human::HumanPose* m_HumanPose = nullptr;
            human::HumanPose* m_SecondHumanPose = nullptr;
            uint8_t m_HumanPosesWritten = 0;
        };

        struct AvatarOutput
        {
            ValueArray* m_Values = nullptr;
            ValueArrayMask* m_ValueMask = nullptr;
            skeleton::SkeletonPose* m_SkeletonPose = nullptr;
            skeleton::SkeletonPose* m_BuiltSkeletonPose = nullptr;
            MotionOutput* m_Motion = nullptr;
            human::HumanPose* m_HumanPoses[3] = {nullptr, nullptr, nullptr};
        };

        // Per value element the curves that feed it in a sampled clip (-1: none): the
        // transform part, then per float a curve, per integer a curve and whether its sample
        // is an index into `mapping` (`mappingCount` 32-bit values `mappingStride` bytes
        // apart; a sample that is no index below the count gives the default).
        struct ClipCurveIndexTable
        {
            ClipTransformCurveIndex transforms;
            const int16_t* floatCurves = nullptr;
            const int16_t* intCurves = nullptr;
            const int16_t* intMapped = nullptr;
            const uint8_t* mapping = nullptr;
            uint32_t mappingCount = 0;
            uint32_t mappingStride = 4;
        };

        AvatarConstant* CreateAvatarConstant(skeleton::Skeleton* skeleton, skeleton::SkeletonPose* pose,
                                             skeleton::SkeletonPose* defaultPose,
                                             skeleton::Skeleton* rootMotionSkeleton, int32_t rootMotionIndex,
                                             const xform& rootMotionX, RuntimeBaseAllocator& allocator);
        // With a human: the human-to-avatar and avatar-to-human node maps are built (by ID).
        AvatarConstant* CreateAvatarConstant(skeleton::Skeleton* skeleton, skeleton::SkeletonPose* pose,
                                             skeleton::SkeletonPose* defaultPose, human::Human* human,
                                             skeleton::Skeleton* rootMotionSkeleton, int32_t rootMotionIndex,
                                             const xform& rootMotionX, RuntimeBaseAllocator& allocator);
        void DestroyAvatarConstant(AvatarConstant* constant, RuntimeBaseAllocator& allocator);
        AvatarInput* CreateAvatarInput(RuntimeBaseAllocator& allocator);
        void DestroyAvatarInput(AvatarInput* input, RuntimeBaseAllocator& allocator);
        AvatarMemory* CreateAvatarMemory(RuntimeBaseAllocator& allocator);
        void DestroyAvatarMemory(AvatarMemory* memory, RuntimeBaseAllocator& allocator);
        AvatarWorkspace* CreateAvatarWorkspace(const AvatarConstant& constant, RuntimeBaseAllocator& allocator);
        void DestroyAvatarWorkspace(AvatarWorkspace* workspace, RuntimeBaseAllocator& allocator);
        AvatarOutput* CreateAvatarOutput(const AvatarConstant& constant, bool skipPoses,
                                         RuntimeBaseAllocator& allocator);
        bool CreateAvatarOutputValues(AvatarOutput& output, const ValueArrayConstant* values,
                                      RuntimeBaseAllocator& allocator);
        void DestroyAvatarOutputValues(AvatarOutput* output, RuntimeBaseAllocator& allocator);
        void DestroyAvatarOutput(AvatarOutput* output, RuntimeBaseAllocator& allocator);

        // Values and mask shaped by the constant and a motion record; with the human flag a
        // first human pose and, unless bit 0 of singlePose is set, a second one.
        EvaluationOutput* CreateEvaluationOutput(const ValueArrayConstant* values, bool human, uint32_t singlePose,
                                                 RuntimeBaseAllocator& allocator);
        void DestroyEvaluationOutput(EvaluationOutput* output, RuntimeBaseAllocator& allocator);
        void CopyEvaluationOutput(const EvaluationOutput& source, EvaluationOutput& destination, bool human);
        void CopyEvaluationMotion(const EvaluationOutput& source, EvaluationOutput& destination);
        void CopyEvaluationHumanPoses(const EvaluationOutput& source, EvaluationOutput& destination);
        void ResetEvaluationMotion(EvaluationOutput& output);
        void ResetEvaluationHumanPoses(EvaluationOutput& output);

        // The masks of one bound output: which values it evaluates and three words of body
        // parts. Created whole or not at all; destroying clears both fields.
        struct OutputMaskSet
        {
            ValueArrayMask* m_ValueMask = nullptr;
            uint32_t* m_BodyWords = nullptr;
        };
        bool CreateOutputMaskSet(OutputMaskSet& record, const ValueArrayConstant* values,
                                 RuntimeBaseAllocator& allocator);
        void DestroyOutputMaskSet(OutputMaskSet& record, RuntimeBaseAllocator& allocator);

        // Nodes from `first` on get the default pose with the values the index map names
        // ({position, rotation, scale} value indices per node, -1 keeps the default); nodes
        // whose skip entry is not -1 are left alone.
        struct NodeValueIndex
        {
            int32_t position = -1, rotation = -1, scale = -1;
        };
        void ValuesFromPose(const skeleton::Skeleton& skeleton, const skeleton::SkeletonPose& defaultPose,
                            const ValueArray& values, const NodeValueIndex* map, skeleton::SkeletonPose& output,
                            const int32_t* skip, uint32_t first);

        // Fill kernels: sampled clip values into a value array through the curve table; an
        // element without a curve gets the default and the default flag. A restricting mask
        // skips the elements whose flag it has clear (integers are never restricted).
        void ValuesFromClip(const ValueArray& defaults, const ClipOutput& clip, const ClipCurveIndexTable& table,
                            ValueArray& output, ValueArrayMask& mask, bool defaultFlag,
                            const ValueArrayMask* restrict = nullptr);
        // The elements the clip has curves of, as ValuesFromClip gives them, into `values`, their
        // flags set in `mask`; every other element and flag is left as it is.
        void SampledValuesFromClip(const float* sampled, const ClipCurveIndexTable& table, ValueArray& values,
                                   ValueArrayMask& mask, const ValueArrayMask* restrict = nullptr);
        // One element as ValuesFromClip gives it (`sampled`: the clip's sampled curves);
        // `sampledValue` tells whether a curve gave it (else it is the default).
        float3 PositionFromClip(const ValueArray& defaults, const float* sampled, const ClipTransformCurveIndex& t,
                                uint32_t i, bool& sampledValue);
        float4 QuaternionFromClip(const ValueArray& defaults, const float* sampled, const ClipTransformCurveIndex& t,
                                  uint32_t i, bool& sampledValue);
        float3 ScaleFromClip(const ValueArray& defaults, const float* sampled, const ClipTransformCurveIndex& t,
                             uint32_t i, bool& sampledValue);
        void FloatValuesFromClip(const ValueArray& defaults, const ClipOutput& clip, const ClipCurveIndexTable& table,
                                 ValueArray& output, ValueArrayMask& mask, bool defaultFlag,
                                 const ValueArrayMask* restrict = nullptr);
        // Start, stop and reference values (the reference pose when the constant has one,
        // else the start) of the masked elements that have curves.
        void ValuesFromDeltas(const ClipMuscleConstant& constant, const ClipCurveIndexTable& table,
                              const ValueArrayMask& mask, ValueArray& start, ValueArray& stop, ValueArray& reference);
        void FloatValuesFromDeltas(const ClipMuscleConstant& constant, const ClipCurveIndexTable& table,
                                   const ValueArrayMask& mask, ValueArray& start, ValueArray& stop,
                                   ValueArray& reference);
    } // namespace animation
} // namespace ravelon
