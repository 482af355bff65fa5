#pragma once
// The human model: 25 body bones and 15 finger bones per hand mapped onto one avatar's
// skeleton, 55 body muscles and 20 finger muscles per hand as normalised joint angles, the
// human constant that ties the model to a skeleton (its rest body frame, scale, bone masses,
// joint axes), operations on human poses (reset, copy, weighted accumulation, layer
// blending), the conversion between a node's rotation and its muscles, and the retargeting of
// a pose onto the skeleton with IK on the hand and foot goals and the look-at.
//
// A muscle value is 0 at the joint's rest orientation and -1 / +1 at its limits; the joint
// frame of each node comes from its Axes record (pre-rotation from the parent's frame,
// post-rotation from the node's own, signs and limits in radians).
//
// Ownership: CreateHuman/CreateHand blocks come from the caller's allocator and go back with
// DestroyHuman/DestroyHand (null is ignored). Pose operations work in place on caller
// records, never allocate, and may run on any thread.

#include "Modules/Animation/ravelon/ClipMuscleConstant.h"
#include "Modules/Animation/ravelon/ControllerConstant.h"
#include "Modules/Animation/ravelon/Math.h"
#include "Modules/Animation/ravelon/OffsetPtr.h"
#include "Modules/Animation/ravelon/Skeleton.h"

#include <cstdint>

class RuntimeBaseAllocator;

namespace ravelon
{
    namespace hand
    {
        enum
        {
            kFingerCount = 5,
            kPhalangeCount = 3,
            kHandBoneCount = 15,
            kFingerMuscleCount = 4
        };

        struct Hand
        {
            int32_t m_HandBoneIndex[kHandBoneCount];
        };

        const char* FingerName(int32_t finger);
        const char* PhalangeName(int32_t phalange);
        const char* FingerMuscleName(int32_t muscle);

        Hand* CreateHand(RuntimeBaseAllocator& allocator);
        void DestroyHand(Hand* hand, RuntimeBaseAllocator& allocator);
        void HandPoseClear(human::HandPose& pose);
        void HandPoseCopyMuscles(const human::HandPose& source, human::HandPose& destination);
        void SetupHandAxes(const Hand& hand, const skeleton::SkeletonPose& globalPose, skeleton::Skeleton& skeleton,
                           bool left);
        void HandPoseToSkeleton(const Hand& hand, const skeleton::Skeleton& skeleton, const human::HandPose& pose,
                                skeleton::SkeletonPose& localPose);
    } // namespace hand

    namespace skeleton
    {
        struct AxesDefinition
        {
            float4 m_PreQ{0, 0, 0, 1};
            float4 m_RefAxis{0, 0, 0, 0};
            float4 m_LimitMin{0, 0, 0, 0}; // degrees
            float4 m_LimitMax{0, 0, 0, 0}; // degrees
            float4 m_Sgn{1, 1, 1, 1};
            int32_t m_Type = 1;
            int32_t m_FrameMode = 0;
        };

        // The node's three muscle values (fourth component 0).
        float4 SkeletonNodeToMuscles(const Skeleton& skeleton, const SkeletonPose& localPose, int32_t node);
        // The node's local rotation from three muscle values.
        void SkeletonMusclesToNode(const Skeleton& skeleton, SkeletonPose& localPose, const float4& muscles,
                                   int32_t node);
        // Fills node's axes from the global pose; `target` is -1 or the node the frame's x axis
        // points to; `ratio` scales that direction (negative reverses it).
        float4 SkeletonSetupAxes(Skeleton& skeleton, const SkeletonPose& globalPose, const AxesDefinition& definition,
                                 int32_t node, int32_t target, bool mirror, float ratio);
        // The rotation of an unnormalised matrix of three columns (the branch structure other
        // code relies on).
        float4 RotationFromMatrixColumns(const float3& c0, const float3& c1, const float3& c2);

        // --- Limb and aim tools of the IK ---
        // The rotation (weighted by weight.x) that turns the aim point of a frame (origin less
        // the frame's `axis` scaled to the target's distance) towards `target` about the node;
        // the caller applies it on the left of the node's global rotation.
        float4 SkeletonAimRotation(const xform& node, const float3& origin, const float4& frame, const float3& axis,
                                   const float3& target, const float4& weight);
        // Lengthens the middle and end translations (by at most 1 + stretch) towards a target
        // the limb cannot reach.
        void SkeletonStretchLimb(const Skeleton& skeleton, int32_t top, int32_t middle, int32_t end,
                                 const float3& target, float stretch, SkeletonPose& local, const SkeletonPose& global);
        // Two-bone IK: with weight 1 the end reaches a reachable goal position exactly.
        void SkeletonLimbIK(const Skeleton& skeleton, int32_t top, int32_t middle, int32_t end, const xform& goal,
                            SkeletonPose& local, SkeletonPose& global, float weight);
        // Turns the limb about its top-to-end line towards `hint`; a limb whose middle lies
        // within `threshold` limb lengths of that line is left alone.
        void SkeletonLimbHint(const Skeleton& skeleton, int32_t top, int32_t middle, int32_t end, const float3& hint,
                              SkeletonPose& local, SkeletonPose& global, float weight, float threshold);
        // Turns `localRotation` so the node's bone axis lies where `previousLocal` had it: only
        // the twist about the bone changes. Nothing for a node without axes.
        void SkeletonAlignBoneAxis(const Skeleton& skeleton, const float4& previousLocal, float4& localRotation,
                                   int32_t node);
    } // namespace skeleton

    namespace human
    {
        enum HumanBone
        {
            kHips = 0,
            kLeftUpperLeg,
            kRightUpperLeg,
            kLeftLowerLeg,
            kRightLowerLeg,
            kLeftFoot,
            kRightFoot,
            kSpine,
            kChest,
            kUpperChest,
            kNeck,
            kHead,
            kLeftShoulder,
            kRightShoulder,
            kLeftUpperArm,
            kRightUpperArm,
            kLeftLowerArm,
            kRightLowerArm,
            kLeftHand,
            kRightHand,
            kLeftToes,
            kRightToes,
            kLeftEye,
            kRightEye,
            kJaw,
            kBodyBoneCount
        };

        enum
        {
            kHumanBoneCount = 55,
            kLeftHandBoneStart = 25,
            kRightHandBoneStart = 40
        };

        enum HumanGoalIndex
        {
            kLeftFootGoal = 0,
            kRightFootGoal,
            kLeftHandGoal,
            kRightHandGoal
        };

        struct alignas(16) Human
        {
            xform m_RootX;
            OffsetPtr<skeleton::Skeleton> m_Skeleton;
            OffsetPtr<skeleton::SkeletonPose> m_SkeletonPose;
            OffsetPtr<hand::Hand> m_LeftHand;
            OffsetPtr<hand::Hand> m_RightHand;
            int32_t m_HumanBoneIndex[kBodyBoneCount];
            float m_HumanBoneMass[kBodyBoneCount];
            float m_Scale = 1.0f;
            float m_ArmTwist = 0.5f;
            float m_ForeArmTwist = 0.5f;
            float m_UpperLegTwist = 0.5f;
            float m_LegTwist = 0.5f;
            float m_ArmStretch = 0.05f;
            float m_LegStretch = 0.05f;
            float m_FeetSpacing = 0.0f;
            bool m_HasLeftHand = false;
            bool m_HasRightHand = false;
            bool m_HasTDoF = false;
        };

        // --- Tables ---
        const char* HumanBoneName(int32_t bone);     // 0..24, else null
        const char* HumanMuscleName(int32_t muscle); // 0..54, else null
        bool HumanRequiredBone(int32_t bone);
        int32_t HumanBoneParent(int32_t bone); // 0..54, else -1
        int32_t HumanBoneFromTDoF(int32_t tdof);
        // The body bone a goal moves (left foot, right foot, left hand, right hand), or -1.
        int32_t HumanGoalBone(int32_t goal);
        // The muscle of the bone's joint axis (0 x, 1 y, 2 z), or -1.
        int32_t HumanBoneMuscle(int32_t bone, int32_t axis);
        float HumanBoneDefaultMass(int32_t bone);
        const skeleton::AxesDefinition& HumanBoneDefaultAxes(int32_t bone);
        float4 HumanGoalOrientationOffset(int32_t goal);
        HumanPoseMask HumanPoseMaskFull();
        bool HumanPoseMaskIsFull(const HumanPoseMask& mask);
        bool HumanPoseMaskHasLeftFootGoal(const HumanPoseMask& mask);
        bool HumanPoseMaskHasRightFootGoal(const HumanPoseMask& mask);

        // --- The constant ---
        Human* CreateHuman(skeleton::Skeleton* skeleton, skeleton::SkeletonPose* pose, RuntimeBaseAllocator& allocator);
        void DestroyHuman(Human* human, RuntimeBaseAllocator& allocator);
        void HumanAdjustMass(Human& human);
        float HumanSubtreeMass(int32_t bone, float* output);
        // Root frame, scale, default local pose and the body bones' axes from the rest pose in
        // global space (one xform per human skeleton node).
        void HumanSetup(Human& human, const skeleton::SkeletonPose& globalPose);
        float3 HumanBoneCenter(const Human& human, const skeleton::SkeletonPose& globalPose, int32_t bone);
        float3 HumanCenterOfMass(const Human& human, const skeleton::SkeletonPose& globalPose);
        float4 HumanBodyRotation(const Human& human, const skeleton::SkeletonPose& globalPose);

        // --- Poses ---
        void HumanPoseReset(HumanPose& pose);
        void HumanPoseClear(HumanPose& pose);
        void HumanPoseCopy(HumanPose& destination, const HumanPose& source, bool musclesOnly);
        void HumanPoseCopyMasked(HumanPose& destination, const HumanPose& source, const HumanPoseMask& mask);
        void HumanPoseApplyMask(HumanPose& pose, const HumanPoseMask& mask);
        void HumanPoseAddMul(HumanPose& accumulator, const HumanPose& source, float weight);
        void HumanPoseFinishAccumulation(HumanPose& pose, float totalWeight);
        void HumanPoseBlendMasked(HumanPose& destination, const HumanPose& source, const HumanPoseMask& mask,
                                  float weight);
        void HumanPoseAddMasked(HumanPose& destination, const HumanPose& source, const HumanPoseMask& mask,
                                float weight);
        void HumanPoseMirror(HumanPose& pose);
        // Root and goal transforms composed (a * b), muscles, finger muscles and translation
        // offsets added; look-at and goal weights of `result` untouched. `result` may be a or b.
        void HumanPoseAdd(HumanPose& result, const HumanPose& a, const HumanPose& b);
        // a relative to b: transforms inverse(b) * a with unit scale, the values a - b.
        void HumanPoseSub(HumanPose& result, const HumanPose& a, const HumanPose& b);
        // Transforms scaled (t by w, the rotation's vector part by w, renormalised; unit scale),
        // the values times w.
        void HumanPoseScale(HumanPose& result, const HumanPose& source, float weight);
        void HumanPoseFixMissingBones(const Human& human, HumanPose& pose);

        // --- Skeleton ---
        void HumanApplyBoneMuscles(const Human& human, const float* muscles, skeleton::SkeletonPose& localPose,
                                   int32_t bone);
        void HumanApplyMuscles(const Human& human, const HumanPose& pose, skeleton::SkeletonPose& localPose);
        void HumanApplyTDoF(const Human& human, const HumanPose& pose, skeleton::SkeletonPose& localPose,
                            skeleton::SkeletonPose& globalPose);
        // The local (and, as work, global) skeleton pose that realises `source` on this human,
        // its body frame placed by `avatarX`; `second` (optional) then replaces the muscles.
        void HumanRetarget(const Human& human, const HumanPose& source, const HumanPose* second, const xform& avatarX,
                           HumanPose& work, skeleton::SkeletonPose& localPose, skeleton::SkeletonPose& globalPose);
        // The muscles of the skeleton's present pose (the inverse of the muscle application).
        void HumanPoseFromSkeleton(const Human& human, const skeleton::SkeletonPose& localPose, HumanPose& pose);

        // --- IK ---
        bool HumanPoseHasActiveGoals(const HumanPose& pose);
        float4 HumanComputeGoalHint(const Human& human, const skeleton::SkeletonPose& globalPose, int32_t goal);
        // Look-at, position goals, then rotation goals; `globalPose` must be the global form
        // of `localPose` on entry.
        void HumanSolveIK(const Human& human, const HumanPose& pose, skeleton::SkeletonPose& localPose,
                          skeleton::SkeletonPose& globalPose);
        // The goal bone's global xform in the skeleton (the root's space).
        xform HumanGetGoalX(const Human& human, const skeleton::SkeletonPose& globalPose, int32_t goal);
        // A node's joint frame for a rotation of the node (goal rotations, hints and the look
        // direction are given in it), and back.
        float4 AxesFrameFromRotation(const skeleton::Skeleton& skeleton, int32_t node, const float4& rotation);
        float4 RotationFromAxesFrame(const skeleton::Skeleton& skeleton, int32_t node, const float4& frame);
        // The hand's or foot's global rotation becomes `target`; the twist about its own axis
        // then moves into the forearm or shin.
        void HumanSetGoalRotation(const Human& human, const float4& target, int32_t goal,
                                  skeleton::SkeletonPose& localPose, skeleton::SkeletonPose& globalPose,
                                  skeleton::SkeletonPose& workPose);
        // Keeps `*factor` of a limb bone's twist in the bone (human bone indices) and gives the
        // rest to its child, whose orientation stays; `workPose` is scratch.
        void HumanTwistBone(const Human& human, skeleton::SkeletonPose& localPose, skeleton::SkeletonPose& workPose,
                            int32_t bone, int32_t child, const float* factor);
        // The twist shares of the eight limb bones, with the human's twist factors.
        void HumanTwistSolve(const Human& human, skeleton::SkeletonPose& localPose, skeleton::SkeletonPose& workPose);
    } // namespace human
} // namespace ravelon
