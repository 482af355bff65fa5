#pragma once
// The muscle clip constant: the evaluation-ready form of an animation clip, one blob in the
// clip's chained allocator. It holds the compiled curves (Clip), the mapping of the 200
// built-in bindings to clip values (m_IndexArray), each value's start and stop
// (m_ValueArrayDelta), the reference pose, the time range, offsets and loop switches, the
// human pose change over the clip and the root and feet transforms at start and stop.
//
// Stored form ("ClipMuscleConstant", version 3) in field order; the type-tree reader
// upgrades version 1 (m_LoopTime from m_LoopBlend) and 2 (m_IndexArray entries 48..196
// move up by three), "HumanPose" version 1 (translation slots remapped). Fixed-size arrays
// keep at most their capacity.
//
// Human poses and goals are stored and carried here; human evaluation is not part of this
// runtime yet: clips that drive human values sample their generic values only.

#include "Modules/Animation/ravelon/Clip.h"
#include "Modules/Animation/ravelon/Math.h"
#include "Modules/Animation/ravelon/OffsetPtr.h"

#include <cstdint>

namespace ravelon
{
    namespace human
    {
        enum
        {
            kGoalCount = 4,
            kMuscleCount = 55,
            kTDoFCount = 21,
            kHandDoFCount = 20
        };

        struct alignas(16) HumanGoal
        {
            xform m_X;
            float m_WeightT = 0.0f;
            float m_WeightR = 0.0f;
            float3 m_HintT{0, 0, 0, 0};
            float m_HintWeightT = 0.0f;

            static const char* GetTypeString() { return "HumanGoal"; }
            template <class TransferFunction> void Transfer(TransferFunction& transfer);
        };
        static_assert(sizeof(HumanGoal) == 96, "a human goal is 96 bytes");

        struct alignas(16) HandPose
        {
            xform m_GrabX;
            float m_DoFArray[kHandDoFCount] = {};
            float m_Override = 0.0f;
            float m_CloseOpen = 0.0f;
            float m_InOut = 0.0f;
            float m_Grab = 0.0f;

            static const char* GetTypeString() { return "HandPose"; }
            template <class TransferFunction> void Transfer(TransferFunction& transfer);
        };
        static_assert(sizeof(HandPose) == 144, "a hand pose is 144 bytes");

        struct alignas(16) HumanPose
        {
            xform m_RootX;
            float3 m_LookAtPosition{0, 0, 0, 0};
            float4 m_LookAtWeight{0, 0, 0, 0};
            HumanGoal m_GoalArray[kGoalCount];
            HandPose m_LeftHandPose;
            HandPose m_RightHandPose;
            float m_DoFArray[kMuscleCount] = {};
            float3 m_TDoFArray[kTDoFCount];

            static const char* GetTypeString() { return "HumanPose"; }
            template <class TransferFunction> void Transfer(TransferFunction& transfer);
        };
        static_assert(sizeof(HumanPose) == 1312, "a human pose is 1312 bytes");
    } // namespace human

    namespace animation
    {
        enum
        {
            kBuiltinBindingCount = 200,
            // Built-in binding groups: root motion, root, then the human goals and values.
            kMotionBindingStart = 0,
            kRootBindingStart = 7,
            kHumanBindingStart = 14
        };

        struct ValueDelta
        {
            float m_Start = 0.0f;
            float m_Stop = 0.0f;

            static constexpr size_t kStoredSize = 8;
            static const char* GetTypeString() { return "ValueDelta"; }
            template <class TransferFunction> void Transfer(TransferFunction& transfer);
        };

        struct alignas(16) ClipMuscleConstant
        {
            ClipMuscleConstant();

            human::HumanPose m_DeltaPose;
            xform m_StartX;
            xform m_StopX;
            xform m_LeftFootStartX;
            xform m_RightFootStartX;
            float3 m_AverageSpeed{0, 0, 0, 0};
            OffsetPtr<Clip> m_Clip;
            float m_StartTime = 0.0f;
            float m_StopTime = 1.0f;
            float m_OrientationOffsetY = 0.0f;
            float m_Level = 0.0f;
            float m_CycleOffset = 0.0f;
            float m_AverageAngularSpeed = 0.0f;
            int32_t m_IndexArray[kBuiltinBindingCount];
            uint32_t m_ValueArrayDeltaCount = 0;
            OffsetPtr<ValueDelta> m_ValueArrayDelta;
            uint32_t m_ValueArrayReferencePoseCount = 0;
            OffsetPtr<float> m_ValueArrayReferencePose;
            bool m_Mirror = false;
            bool m_LoopTime = false;
            bool m_LoopBlend = false;
            bool m_LoopBlendOrientation = false;
            bool m_LoopBlendPositionY = false;
            bool m_LoopBlendPositionXZ = false;
            bool m_StartAtOrigin = true;
            bool m_KeepOriginalOrientation = false;
            bool m_KeepOriginalPositionY = true;
            bool m_KeepOriginalPositionXZ = false;
            bool m_HeightFromFeet = false;

            static const char* GetTypeString() { return "ClipMuscleConstant"; }
            template <class TransferFunction> void Transfer(TransferFunction& transfer);
        };
        static_assert(sizeof(ClipMuscleConstant) == 2400, "a muscle clip constant is 2400 bytes");

        // A constant for the compiled clip (16-aligned from the allocator), defaults as the
        // constructor, m_ValueArrayDelta one zeroed entry per curve; null on refusal.
        ClipMuscleConstant* CreateClipMuscleConstant(Clip* clip, RuntimeBaseAllocator& allocator);

        // Streamed + dense + constant curves (0 without a Clip).
        uint32_t ClipCurveCount(const ClipMuscleConstant& constant);
        // Any of the m_IndexArray entries 0..6 / 7..13 / 14..199 mapped.
        bool HasMotionCurves(const ClipMuscleConstant& constant);
        bool HasRootCurves(const ClipMuscleConstant& constant);
        bool HasHumanCurves(const ClipMuscleConstant& constant);

        // The checks a loaded constant must pass before it is sampled (see the clip's
        // transfer): a well-formed Clip, one value delta per curve, a reference pose that
        // is empty or one per curve, every m_IndexArray entry -1 or below the curve count.
        bool IsClipMuscleConstantWellFormed(const ClipMuscleConstant& constant, const char** reason);
    } // namespace animation
} // namespace ravelon
