#include "Modules/Animation/ravelon/AvatarSteps.h"

#include "Modules/Animation/AnimatorBindings.h"
#include "Modules/Animation/ravelon/Math.h"

namespace ravelon
{
    namespace animation
    {
        namespace
        {
            float3 MulComponents(const float3& a, const float3& b)
            {
                return float3(a.x * b.x, a.y * b.y, a.z * b.z, 0.0f);
            }

            // A node's local transform from the values where they hold it, else from `pose`.
            xform NodeFromValues(const SkeletonValueIndex& index, const ValueArray& values, const xform& pose)
            {
                xform x = pose;
                if (index.positionIndex >= 0 && uint32_t(index.positionIndex) < values.m_PositionCount)
                    x.t = values.m_PositionValues[uint32_t(index.positionIndex)];
                if (index.rotationIndex >= 0 && uint32_t(index.rotationIndex) < values.m_QuaternionCount)
                    x.q = values.m_QuaternionValues[uint32_t(index.rotationIndex)];
                if (index.scaleIndex >= 0 && uint32_t(index.scaleIndex) < values.m_ScaleCount)
                    x.s = values.m_ScaleValues[uint32_t(index.scaleIndex)];
                return x;
            }

            void NodeToValues(const SkeletonValueIndex& index, const xform& x, ValueArray& values)
            {
                if (index.positionIndex >= 0 && uint32_t(index.positionIndex) < values.m_PositionCount)
                    values.m_PositionValues[uint32_t(index.positionIndex)] = x.t;
                if (index.rotationIndex >= 0 && uint32_t(index.rotationIndex) < values.m_QuaternionCount)
                    values.m_QuaternionValues[uint32_t(index.rotationIndex)] = x.q;
                if (index.scaleIndex >= 0 && uint32_t(index.scaleIndex) < values.m_ScaleCount)
                    values.m_ScaleValues[uint32_t(index.scaleIndex)] = x.s;
            }
        } // namespace

        void ComputeRootMotionBoneChain(const AvatarConstant& avatar, const SkeletonValueIndex* nodeValueIndex,
                                        const xform& root, ValueArray& values, skeleton::SkeletonPose& local,
                                        skeleton::SkeletonPose& global)
        {
            const skeleton::Skeleton* chain = avatar.m_RootMotionSkeleton.Get();
            const int32_t* idx = avatar.m_RootMotionSkeletonIndexArray.Get();
            const skeleton::SkeletonPose* avatarPose = avatar.m_AvatarSkeletonPose.Get();
            const skeleton::SkeletonPose* defaultPose = avatar.m_DefaultPose.Get();
            const skeleton::Skeleton* avatarSkeleton = avatar.m_AvatarSkeleton.Get();
            if (chain == nullptr || idx == nullptr || nodeValueIndex == nullptr || avatarPose == nullptr ||
                defaultPose == nullptr || avatarSkeleton == nullptr || chain->m_Count < 2 ||
                avatar.m_RootMotionSkeletonIndexCount < chain->m_Count || local.m_Count < chain->m_Count ||
                global.m_Count < chain->m_Count)
                return;
            const uint32_t n = chain->m_Count;
            const uint32_t d = n - 1;
            for (uint32_t a = 1; a <= d; ++a)
                if (idx[a] < 0 || uint32_t(idx[a]) >= avatarSkeleton->m_Count)
                    return;

            // The chain as the values pose it (parents first: the chain is in avatar order).
            for (uint32_t a = 1; a <= d; ++a)
                local.m_X[a] = NodeFromValues(nodeValueIndex[idx[a]], values, avatarPose->m_X[idx[a]]);
            skeleton::SkeletonPoseComputeGlobal(*chain, local, global);
            local.m_X[0] = root;
            // The nodes between the root and the bone stand at their default pose.
            for (uint32_t a = 1; a < d; ++a)
                local.m_X[a] = defaultPose->m_X[idx[a]];
            // The bone's parent under the new root, then the bone's local transform that keeps it
            // where the values put it.
            if (!avatar.HasHuman() && avatar.m_RootMotionBoneIndex > 0)
                skeleton::SkeletonPoseComputeGlobalOfNode(*chain, local, global, int32_t(n - 2), 0);
            local.m_X[d] = XformInvMul(global.m_X[chain->m_Node[d].m_ParentId], global.m_X[d]);
            local.m_X[0] = xform();
            for (uint32_t a = d; a >= 1; --a)
                NodeToValues(nodeValueIndex[idx[a]], local.m_X[a], values);
        }

        void WriteSkeletonPoseToValues(uint32_t count, const skeleton::SkeletonPose& pose,
                                       const SkeletonValueIndex* nodeValueIndex, ValueArray& values)
        {
            if (nodeValueIndex == nullptr)
                return;
            for (uint32_t i = 0; i < count && i < pose.m_Count; ++i)
                NodeToValues(nodeValueIndex[i], pose.m_X[i], values);
        }

        void IntegrateAvatarRootMotion(const AvatarConstant& avatar, const MotionOutput& motion, xform& avatarX)
        {
            float3 t = ToFloat3(motion.m_DeltaPosition);
            t.w = 0.0f;
            if (avatar.HasHuman())
                t = t * avatar.m_Human.Get()->m_Scale;
            avatarX.t = avatarX.t + QuatRotate(avatarX.q, MulComponents(t, avatarX.s));
            avatarX.q = QuatMul(avatarX.q, motion.m_DeltaRotation);
            // The delta's scale is 1: the avatar keeps its own.
        }
    } // namespace animation
} // namespace ravelon
