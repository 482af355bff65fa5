#pragma once
// Steps of an avatar's evaluation that sit between the clips and the write-back: a generic
// avatar's root motion taken from a bone other than its root (the bone's chain recomputed
// under the root's new transform, so the bone does not move twice), a skeleton pose written
// into a value array through the per-node value indices, the avatar transform integrated
// from a frame's motion, the feet pivot a human body turns about, a human's foot goals held
// where the feet stand, the human pose onto its skeleton, IK on the goals, the human skeleton
// into the avatar skeleton, and the record's zero-time flag.
//
// Threading: these run in the animator's evaluation jobs, one animator per job; they touch
// only the records they are handed.

#include "Modules/Animation/ravelon/ClipEvaluation.h"
#include "Modules/Animation/ravelon/Evaluation.h"

namespace ravelon
{
    namespace animation
    {
        struct SkeletonValueIndex;

        // Generic root motion from a bone: with S the avatar's root-motion skeleton (n nodes,
        // the bone d = n - 1) and idx its avatar nodes, fills S's local pose from the values
        // (the avatar pose where a node has no value), recomputes the bone's local transform
        // under `root` with the nodes between at their default pose, and writes the chain back
        // into the values. `local` and `global` are poses of S. Nothing happens without a
        // root-motion skeleton of at least two nodes.
        void ComputeRootMotionBoneChain(const AvatarConstant& avatar, const SkeletonValueIndex* nodeValueIndex,
                                        const xform& root, ValueArray& values, skeleton::SkeletonPose& local,
                                        skeleton::SkeletonPose& global);

        // For every node i < count: its t, q and s into the values at the node's indices (-1
        // and indices past the values skip).
        void WriteSkeletonPoseToValues(uint32_t count, const skeleton::SkeletonPose& pose,
                                       const SkeletonValueIndex* nodeValueIndex, ValueArray& values);

        // The avatar transform moved by a frame's motion: X.t += X.q (delta.t * X.s), X.q =
        // X.q delta.q, X.s = X.s * delta.s; a human avatar's delta is in units of its scale.
        void IntegrateAvatarRootMotion(const AvatarConstant& avatar, const MotionOutput& motion, xform& avatarX);

        // The feet pivot of a human avatar (nothing without a human skeleton). Unless this is
        // the avatar's first evaluation, the body's move is corrected so that the pivot stays
        // where it was: each foot of the motion is taken back through its own move and forward
        // through the body's move (into the last frame's body space), the two mixed by the stored
        // pivot weight; the horizontal part of (stored pivot - that estimate), times the input's
        // feet pivot value and the motion's pivot scale, is added to the body move's translation
        // in its rotated frame. Then, while the motion's feet carry the pivot, the pivot weight
        // goes toward the slower foot: (|vl| / (|vl| + |vr|) - 0.5) * pivot scale + 0.5 (0.5 when
        // both stand); the pivot is the point that far from the left foot to the right one.
        // `bodyX`: the avatar transform moved by the (corrected) motion.
        void ComputeFeetPivot(const AvatarConstant& avatar, const AvatarInput& input, AvatarMemory& memory,
                              MotionOutput& motion, xform& bodyX);

        // One foot goal of `pose` (goal 0 with `left`, else 1) held against the stored foot
        // (memory's m_LeftFootX or m_RightFootX), with `current` the avatar transform of this
        // frame and the memory's m_AvatarX the last one's. The goal's weights become 1. With
        // `stabilize` and after the first evaluation, the goal may move away from the stored
        // foot only as fast as the body moved plus the motion's allowance for that foot (an
        // allowance of 0.1 m/s or less holds the foot still, one above 1 m/s is doubled), and
        // turn likewise (10 and 100 degrees a second). Without time passing the goal stays at
        // the stored foot. The stored foot then takes the goal, which in every case is last set
        // apart by the human's feet spacing (left inward -, right +) along the goal's z,
        // horizontally, in the avatar's scale.
        void StabilizeFootGoal(bool left, const AvatarConstant& avatar, const AvatarInput& input, AvatarMemory& memory,
                               const xform& current, const MotionOutput& motion, bool stabilize,
                               human::HumanPose& pose);

        // The human pose onto the human skeleton (nothing without a human skeleton): `source`
        // retargeted with its body frame placed by the memory's m_AvatarX into `work` and the
        // skeleton poses (`global` as work); the working pose's goal, hint and look-at weights
        // then 0. With the input's foot-IK flag its two foot goals are stabilised
        // (StabilizeFootGoal, left then right, with `current`, `motion` and `stabilize`).
        void RetargetHumanPoseToSkeleton(const AvatarConstant& avatar, const AvatarInput& input,
                                         const human::HumanPose& source, AvatarMemory& memory, const xform& current,
                                         const MotionOutput& motion, bool stabilize, human::HumanPose& work,
                                         skeleton::SkeletonPose& local, skeleton::SkeletonPose& global);

        // IK on the goals of `goals` (nothing without a human skeleton). With a goal active (a
        // look-at weight or a goal's position, rotation or hint weight above 0) or `ik`: the
        // skeleton's root takes the pose's m_RootX and `global` is made from `local`; with `ik`
        // each goal's hint comes from the skeleton; active goals are reached (HumanSolveIK).
        // Goals 0 and 1 then become the memory's stored feet (none with a null memory) and
        // every goal and look-at weight is cleared. Whether a goal was active.
        bool EvaluateAvatarIK(const AvatarConstant& avatar, AvatarMemory* memory, human::HumanPose& goals,
                              skeleton::SkeletonPose& local, skeleton::SkeletonPose& global, bool ik);

        // The human skeleton's local pose into the avatar skeleton's (nothing without a human
        // skeleton): `avatarPose` is reset to the avatar's pose with node 0 at `avatarX`, and
        // each human node goes to its avatar node, the hips placed under the avatar node c of
        // the human root as they stood in the body frame (c itself keeps its pose). The limb
        // bones written share their twist with their children (the human's post-IK step; the
        // human pose itself keeps it). `work` and `twist` are poses of the human skeleton,
        // scratch.
        void WriteHumanSkeletonToAvatarSkeleton(const AvatarConstant& avatar, skeleton::SkeletonPose& avatarPose,
                                                const xform& avatarX, const skeleton::SkeletonPose& humanLocal,
                                                skeleton::SkeletonPose& work, skeleton::SkeletonPose& twist);

        // Keeps the zero-time flag set only while every step's delta time is 0.
        inline void AccumulateZeroDeltaTime(bool& zeroTime, float deltaTime)
        {
            zeroTime = zeroTime && deltaTime == 0.0f;
        }
    } // namespace animation
} // namespace ravelon
