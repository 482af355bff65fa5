#pragma once
// Steps of an avatar's evaluation that sit between the clips and the write-back: a generic
// avatar's root motion taken from a bone other than its root (the bone's chain recomputed
// under the root's new transform, so the bone does not move twice), a skeleton pose written
// into a value array through the per-node value indices, the avatar transform integrated
// from a frame's motion, and the record's zero-time flag.
//
// Threading: these run in the animator's evaluation jobs, one animator per job; they touch
// only the records they are handed.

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

        // Keeps the zero-time flag set only while every step's delta time is 0.
        inline void AccumulateZeroDeltaTime(bool& zeroTime, float deltaTime)
        {
            zeroTime = zeroTime && deltaTime == 0.0f;
        }
    } // namespace animation
} // namespace ravelon
