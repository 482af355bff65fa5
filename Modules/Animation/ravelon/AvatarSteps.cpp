/*
 * Carries an avatar through the steps of a frame that deal with root motion, foot contact and the
 * transfer of a human pose to the avatar's own skeleton. ComputeFeetPivot corrects the motion's
 * delta position in place, so a later IntegrateAvatarRootMotion with the same motion uses the
 * corrected delta. RetargetHumanPoseToSkeleton prepares the foot goals, EvaluateAvatarIK solves
 * and then clears them, and WriteHumanSkeletonToAvatarSkeleton copies the solved human pose out.
 * AvatarMemory links one frame to the next through the pivot, its weight and the held feet;
 * m_AvatarX and m_FirstEval are only read here. The human steps do nothing without a usable human
 * skeleton.
 */
#include "Modules/Animation/ravelon/AvatarSteps.h"

#include "Modules/Animation/AnimatorBindings.h"
#include "Modules/Animation/ravelon/Human.h"
#include "Modules/Animation/ravelon/Math.h"

#include <algorithm>
#include <cmath>

namespace ravelon
{
    namespace animation
    {
        namespace
        {
            // Scales a vector by another, axis by axis. The fourth component of the result is 0
            // whatever the inputs hold.
            float3 MulComponents(const float3& a, const float3& b)
            {
                return float3(a.x * b.x, a.y * b.y, a.z * b.z, 0.0f);
            }

            // A node's local transform from the values where they hold it, else from `pose`.
            xform NodeFromValues(const SkeletonValueIndex& index, const ValueArray& values, const xform& pose)
            {
                // Position, rotation and scale are decided separately, so a node may take its
                // rotation from the values and the rest from the pose. A negative index means the
                // values have no slot for that channel.
                xform x = pose;
                if (index.positionIndex >= 0 && uint32_t(index.positionIndex) < values.m_PositionCount)
                    x.t = values.m_PositionValues[uint32_t(index.positionIndex)];
                if (index.rotationIndex >= 0 && uint32_t(index.rotationIndex) < values.m_QuaternionCount)
                    x.q = values.m_QuaternionValues[uint32_t(index.rotationIndex)];
                if (index.scaleIndex >= 0 && uint32_t(index.scaleIndex) < values.m_ScaleCount)
                    x.s = values.m_ScaleValues[uint32_t(index.scaleIndex)];
                return x;
            }

            // The reverse of NodeFromValues: a channel without a slot is dropped and the values
            // stay as they were.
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

        // Moves the chain under a new root while the last bone keeps the place the values gave it.
        // On entry local.m_X[0] must hold the root the values were posed under: the first global
        // pass reads it before `root` replaces it. Only nodes 1 and up go back to the values.
        void ComputeRootMotionBoneChain(const AvatarConstant& avatar, const SkeletonValueIndex* nodeValueIndex,
                                        const xform& root, ValueArray& values, skeleton::SkeletonPose& local,
                                        skeleton::SkeletonPose& global)
        {
            const skeleton::Skeleton* chain = avatar.m_RootMotionSkeleton.Get();
            const int32_t* idx = avatar.m_RootMotionSkeletonIndexArray.Get();
            const skeleton::SkeletonPose* avatarPose = avatar.m_AvatarSkeletonPose.Get();
            const skeleton::SkeletonPose* defaultPose = avatar.m_DefaultPose.Get();
            const skeleton::Skeleton* avatarSkeleton = avatar.m_AvatarSkeleton.Get();
            // A chain of one node has no bone below its root, so at least two are needed; this
            // also makes d at least 1.
            if (chain == nullptr || idx == nullptr || nodeValueIndex == nullptr || avatarPose == nullptr ||
                defaultPose == nullptr || avatarSkeleton == nullptr || chain->m_Count < 2 ||
                avatar.m_RootMotionSkeletonIndexCount < chain->m_Count || local.m_Count < chain->m_Count ||
                global.m_Count < chain->m_Count)
                return;
            const uint32_t n = chain->m_Count;
            const uint32_t d = n - 1;
            // All indices are checked before anything is written, so a bad one leaves the values
            // untouched. Entry 0 is not checked because it is not used. The same indices address
            // nodeValueIndex and both poses, which must therefore cover the avatar skeleton.
            for (uint32_t a = 1; a <= d; ++a)
                if (idx[a] < 0 || uint32_t(idx[a]) >= avatarSkeleton->m_Count)
                    return;

            // The chain as the values pose it (parents first: the chain is in avatar order).
            for (uint32_t a = 1; a <= d; ++a)
                local.m_X[a] = NodeFromValues(nodeValueIndex[idx[a]], values, avatarPose->m_X[idx[a]]);
            // From here global.m_X[d] is the bone's place under the old root. It has to survive
            // until the bone's new local transform is taken from it, so the later global pass
            // starts at the node before the bone.
            skeleton::SkeletonPoseComputeGlobal(*chain, local, global);
            local.m_X[0] = root;
            // The nodes between the root and the bone stand at their default pose.
            for (uint32_t a = 1; a < d; ++a)
                local.m_X[a] = defaultPose->m_X[idx[a]];
            // The bone's parent under the new root, then the bone's local transform that keeps it
            // where the values put it.
            if (!avatar.HasHuman() && avatar.m_RootMotionBoneIndex > 0)
                skeleton::SkeletonPoseComputeGlobalOfNode(*chain, local, global, int32_t(n - 2), 0);
            // With translations only, a parent at 2 and a bone at 5 give a local offset of 3.
            // Where the pass above was skipped, the parent's global is still the one from the old
            // root.
            local.m_X[d] = XformInvMul(global.m_X[chain->m_Node[d].m_ParentId], global.m_X[d]);
            local.m_X[0] = xform();
            // The counter is unsigned and the loop ends at 1, so it cannot wrap below zero and the
            // root is not written.
            for (uint32_t a = d; a >= 1; --a)
                NodeToValues(nodeValueIndex[idx[a]], local.m_X[a], values);
        }

        void WriteSkeletonPoseToValues(uint32_t count, const skeleton::SkeletonPose& pose,
                                       const SkeletonValueIndex* nodeValueIndex, ValueArray& values)
        {
            if (nodeValueIndex == nullptr)
                return;
            // Stops at the shorter of count and the pose; nodeValueIndex must have an entry for
            // each node visited.
            for (uint32_t i = 0; i < count && i < pose.m_Count; ++i)
                NodeToValues(nodeValueIndex[i], pose.m_X[i], values);
        }

        // Applies one frame's delta in the avatar's own frame. For a human with m_Scale 1.2, a
        // delta of 0.5 along z and an avatar scale of 2 move the avatar 0.5 * 1.2 * 2 = 1.2 along
        // its own z axis.
        void IntegrateAvatarRootMotion(const AvatarConstant& avatar, const MotionOutput& motion, xform& avatarX)
        {
            float3 t = ToFloat3(motion.m_DeltaPosition);
            t.w = 0.0f;
            if (avatar.HasHuman())
                t = t * avatar.m_Human.Get()->m_Scale;
            // The position comes first because the delta is expressed in the orientation before
            // this frame's turn.
            avatarX.t = avatarX.t + QuatRotate(avatarX.q, MulComponents(t, avatarX.s));
            avatarX.q = QuatMul(avatarX.q, motion.m_DeltaRotation);
            // The delta's scale is 1: the avatar keeps its own.
        }

        namespace
        {
            // Returns the human only when its skeleton exists and has a node, so callers may
            // dereference m_Skeleton and read node 0 after one null check.
            const human::Human* AvatarStepHuman(const AvatarConstant& avatar)
            {
                const human::Human* h = avatar.HasHuman() ? avatar.m_Human.Get() : nullptr;
                const skeleton::Skeleton* s = h != nullptr ? h->m_Skeleton.Get() : nullptr;
                return s != nullptr && s->m_Count > 0 ? h : nullptr;
            }

            float AvatarStepLength(const float3& v)
            {
                return std::sqrt(Dot3(v, v));
            }

            // A rotation as the three angles 2 atan(q.xyz / w) (w kept off zero).
            float3 AvatarStepAngles(const float4& q)
            {
                // A quarter turn about x has q.x = q.w, so the angle is 2 atan(1) = pi / 2. The
                // ratio makes q and -q give the same angles.
                const float w = std::fabs(q.w) < 0.000001f ? 0.000001f : q.w;
                return float3(2.0f * std::atan(q.x / w), 2.0f * std::atan(q.y / w), 2.0f * std::atan(q.z / w), 0.0f);
            }

            // The speed a foot may move at: none at or below `still`, doubled above `fast`.
            float FootStepAllowance(float allowed, float still, float fast)
            {
                // With limits 0.1 and 1, a speed of 0.05 gives 0, 0.5 gives 0.5 and 2 gives 4.
                // Exactly 1 is not doubled.
                if (allowed <= still)
                    return 0.0f;
                return allowed > fast ? allowed * 2.0f : allowed;
            }

            float FootStepWrapAngle(float a)
            {
                constexpr float kPi = 3.14159265358979f;
                // Brings an angle into the range from -pi up to pi. fmod keeps the sign of its
                // input, hence the extra turn for negative remainders: -4 becomes -0.858, then
                // 5.425, and ends as 2.283, which is -4 plus a full turn.
                a = std::fmod(a + kPi, 2.0f * kPi);
                if (a < 0.0f)
                    a += 2.0f * kPi;
                return a - kPi;
            }
        } // namespace

        // Shifts the root delta so that the point between the feet stays where the previous frame
        // left it, then remembers the new point. bodyX receives the avatar transform moved by the
        // corrected delta; memory.m_AvatarX is not changed.
        void ComputeFeetPivot(const AvatarConstant& avatar, const AvatarInput& input, AvatarMemory& memory,
                              MotionOutput& motion, xform& bodyX)
        {
            const human::Human* h = AvatarStepHuman(avatar);
            if (h == nullptr)
                return;
            // The first evaluation has no earlier pivot to compare with, so the delta stays as it
            // is, but the pivot is still stored below for the next frame.
            if (!memory.m_FirstEval)
            {
                const float4 q = motion.m_DeltaRotation;
                const float3 t = ToFloat3(motion.m_DeltaPosition);
                // Takes the foot back by its own delta, then applies the root's rotation and
                // translation to that point.
                auto carried = [&](const xform& foot, const xform& footDelta)
                {
                    const float3 before = foot.t - footDelta.t;
                    return t + QuatRotate(q, before);
                };
                const float3 l = carried(motion.m_LeftFootX, motion.m_LeftFootDeltaX);
                const float3 r = carried(motion.m_RightFootX, motion.m_RightFootDeltaX);
                // Weight 0 is the left foot and 1 the right. This still uses the previous frame's
                // weight, the one the stored pivot was made with; the new weight is set only
                // afterwards.
                const float3 estimate = l + (r - l) * memory.m_PivotWeight;
                float3 c = memory.m_Pivot - estimate;
                c.y = 0.0f;
                c.w = 0.0f;
                // The correction is horizontal only. When either factor is 0 it vanishes and the
                // delta is written back with its old value.
                c = c * (input.m_FeetPivotActive * motion.m_PivotScale);
                const float3 moved = t + QuatRotate(q, c);
                motion.m_DeltaPosition = float4(moved.x, moved.y, moved.z, motion.m_DeltaPosition.w);
            }
            if (motion.m_PivotActive != 0.0f)
            {
                const float a = AvatarStepLength(MotionOutputGetFootVelocity(motion, true));
                const float b = AvatarStepLength(MotionOutputGetFootVelocity(motion, false));
                // Speeds a = 3 and b = 1 give 0.75 - 0.5 = 0.25, so with m_PivotScale 1 the weight
                // is 0.75, nearer the right foot. If both are 0 the division is skipped and the
                // weight is 0.5. An inactive pivot keeps its last weight.
                const float w = a + b > 0.0f ? std::clamp(a / (a + b), 0.0f, 1.0f) - 0.5f : 0.0f;
                memory.m_PivotWeight = w * motion.m_PivotScale + 0.5f;
            }
            const float3& lt = motion.m_LeftFootX.t;
            const float3& rt = motion.m_RightFootX.t;
            memory.m_Pivot = lt + (rt - lt) * memory.m_PivotWeight;
            memory.m_Pivot.w = 0.0f;

            const xform& x = memory.m_AvatarX;
            float3 move = ToFloat3(motion.m_DeltaPosition) * h->m_Scale;
            move.w = 0.0f;
            bodyX.t = x.t + QuatRotate(x.q, MulComponents(move, x.s));
            bodyX.q = QuatMul(x.q, motion.m_DeltaRotation);
            bodyX.s = x.s;
        }

        // Limits how far a foot goal may move and turn from the foot held last frame, then stores
        // the result as the new held foot. The allowance grows with the body's own movement since
        // m_AvatarX and with the speeds given by the motion.
        void StabilizeFootGoal(bool left, const AvatarConstant& avatar, const AvatarInput& input, AvatarMemory& memory,
                               const xform& current, const MotionOutput& motion, bool stabilize, human::HumanPose& pose)
        {
            const human::Human* h = AvatarStepHuman(avatar);
            if (h == nullptr)
                return;
            human::HumanGoal& goal = pose.m_GoalArray[left ? 0 : 1];
            xform& foot = left ? memory.m_LeftFootX : memory.m_RightFootX;
            const xform& previous = memory.m_AvatarX;
            // The conjugate is the inverse only for a unit rotation, so the stored rotations must
            // be normalized.
            const float4 inverse = QuatConj(previous.q);
            const float3 bodyMove = QuatRotate(inverse, current.t - previous.t);
            const float3 bodyAngles = AvatarStepAngles(QuatMul(inverse, current.q));
            // Full weights are set even when the goal is not stabilized, so the feet are still
            // pulled to their goals.
            goal.m_WeightT = 1.0f;
            goal.m_WeightR = 1.0f;
            if (stabilize && !memory.m_FirstEval)
            {
                const float dt = input.m_DeltaTime;
                const float4 footInverse = QuatConj(foot.q);
                // The goal's offset and turn as seen from the held foot. If nothing limits the
                // turn, multiplying it back onto foot.q returns the goal's rotation.
                float3 d = QuatRotate(footInverse, goal.m_X.t - foot.t);
                float4 e = QuatMul(footInverse, goal.m_X.q);
                // Written as a negated test so that a time step that is not a number lands here
                // too, as do zero and negative ones.
                if (!(dt > 0.0f))
                {
                    // No time passed: the foot cannot have gone anywhere.
                    d = float3(0, 0, 0, 0);
                    e = float4(0, 0, 0, 1);
                }
                else
                {
                    const float distance = AvatarStepLength(d);
                    // A zero distance would make speed zero and the ratio below 0 / 0.
                    if (distance > 0.0f)
                    {
                        const float speed = distance / dt;
                        const float linear = left ? motion.m_LeftFootSpeed : motion.m_RightFootSpeed;
                        // With dt 0.02 and a distance of 0.1 the speed is 5. A body move of 0.01
                        // gives 0.5, plus a foot speed of 0.3 makes 0.8, which lies between the
                        // limits, so the step shrinks to 0.1 * 0.8 / 5 = 0.016. The ratio cannot
                        // exceed 1, so a step is not lengthened.
                        const float allowed = FootStepAllowance(AvatarStepLength(bodyMove) / dt + linear, 0.1f, 1.0f);
                        d = d * (std::min(speed, allowed) / speed);
                    }
                    float3 angles = AvatarStepAngles(e);
                    const float turn = AvatarStepLength(angles);
                    if (turn > 0.0f)
                    {
                        constexpr float kHalfPi = 1.57079632679f;
                        const float speed = turn / dt;
                        const float angular = left ? motion.m_LeftFootAngularSpeed : motion.m_RightFootAngularSpeed;
                        // The same rule for turning, in radians per second: the limits are 10 and
                        // 100 degrees per second.
                        const float allowed =
                            FootStepAllowance(AvatarStepLength(bodyAngles) / dt + angular, 0.17453292f, 1.7453293f);
                        angles = angles * (std::min(speed, allowed) / speed);
                        float3 half;
                        for (int k = 0; k < 3; ++k)
                            half[k] = std::clamp(FootStepWrapAngle(angles[k]) * 0.5f, -kHalfPi, kHalfPi);
                        // Undoes AvatarStepAngles: an angle of pi / 2 about x gives tan(pi / 4) =
                        // 1, and (1, 0, 0, 1) normalizes back to a quarter turn.
                        e = NormalizeOrIdentity(float4(std::tan(half.x), std::tan(half.y), std::tan(half.z), 1.0f));
                    }
                }
                d.w = 0.0f;
                goal.m_X.t = foot.t + QuatRotate(foot.q, MulComponents(foot.s, d));
                goal.m_X.q = QuatMul(foot.q, e);
            }
            // The next frame holds the foot from here, before the feet are set apart (stored
            // after, the spacing would be added again every frame and walk the foot away).
            foot.t = goal.m_X.t;
            foot.q = goal.m_X.q;
            const float spacing = h->m_Scale * h->m_FeetSpacing;
            // The left foot moves along the goal's negative z axis and the right along the
            // positive one. Clearing y keeps the goal's height when the foot is tilted.
            float3 apart = QuatRotate(goal.m_X.q, float3(0, 0, left ? -spacing : spacing, 0));
            apart.y = 0.0f;
            goal.m_X.t = goal.m_X.t + MulComponents(apart, previous.s);
        }

        namespace
        {
            // Only weights are cleared. The goal transforms stay, and StabilizeFootGoal reads them
            // right after this call during retargeting.
            void ClearGoalWeights(human::HumanPose& pose)
            {
                pose.m_LookAtWeight = float4(0, 0, 0, 0);
                for (human::HumanGoal& goal : pose.m_GoalArray)
                    goal.m_WeightT = goal.m_WeightR = goal.m_HintWeightT = 0.0f;
            }
        } // namespace

        void RetargetHumanPoseToSkeleton(const AvatarConstant& avatar, const AvatarInput& input,
                                         const human::HumanPose& source, AvatarMemory& memory, const xform& current,
                                         const MotionOutput& motion, bool stabilize, human::HumanPose& work,
                                         skeleton::SkeletonPose& local, skeleton::SkeletonPose& global)
        {
            const human::Human* h = AvatarStepHuman(avatar);
            if (h == nullptr)
                return;
            human::HumanRetarget(*h, source, nullptr, memory.m_AvatarX, work, local, global);
            // Must come before the feet are stabilized, since that sets their weights to 1 and
            // clearing afterwards would switch them off again.
            ClearGoalWeights(work);
            // Without IK on the feet the goals keep zero weights and the held feet in memory are
            // not updated here.
            if (input.m_IKOnFeet == 0)
                return;
            StabilizeFootGoal(true, avatar, input, memory, current, motion, stabilize, work);
            StabilizeFootGoal(false, avatar, input, memory, current, motion, stabilize, work);
        }

        // Returns whether any goal was active, as found before the weights are cleared at the end.
        // With `ik` set, the hints are refreshed even if no goal is active.
        bool EvaluateAvatarIK(const AvatarConstant& avatar, AvatarMemory* memory, human::HumanPose& goals,
                              skeleton::SkeletonPose& local, skeleton::SkeletonPose& global, bool ik)
        {
            const human::Human* h = AvatarStepHuman(avatar);
            if (h == nullptr)
                return false;
            const skeleton::Skeleton& skeleton = *h->m_Skeleton.Get();
            const bool active = human::HumanPoseHasActiveGoals(goals);
            if (local.m_Count > 0)
                local.m_X[0] = goals.m_RootX;
            // Both the hints and the solver read global, so it is rebuilt after the root has been
            // replaced.
            if (active || ik)
            {
                skeleton::SkeletonPoseComputeGlobal(skeleton, local, global);
                // The hints come from the pose before the solver bends the limbs, so they have to
                // be computed first.
                if (ik)
                    for (int32_t i = 0; i < human::kGoalCount; ++i)
                    {
                        const float4 hint = human::HumanComputeGoalHint(*h, global, i);
                        goals.m_GoalArray[i].m_HintT = float3(hint.x, hint.y, hint.z, 0.0f);
                    }
                if (active)
                    human::HumanSolveIK(*h, goals, local, global);
            }
            // When memory is given, the goals' transforms as they stand now replace the held feet;
            // null leaves the held feet alone.
            if (memory != nullptr)
            {
                memory->m_LeftFootX = goals.m_GoalArray[human::kLeftFootGoal].m_X;
                memory->m_RightFootX = goals.m_GoalArray[human::kRightFootGoal].m_X;
            }
            ClearGoalWeights(goals);
            return active;
        }

        void WriteHumanSkeletonToAvatarSkeleton(const AvatarConstant& avatar, skeleton::SkeletonPose& avatarPose,
                                                const xform& avatarX, const skeleton::SkeletonPose& humanLocal,
                                                skeleton::SkeletonPose& work, skeleton::SkeletonPose& twist)
        {
            const human::Human* h = AvatarStepHuman(avatar);
            const skeleton::Skeleton* avatarSkeleton = avatar.m_AvatarSkeleton.Get();
            const skeleton::SkeletonPose* avatarDefault = avatar.m_AvatarSkeletonPose.Get();
            const int32_t* toAvatar = avatar.m_HumanSkeletonIndexArray.Get();
            if (h == nullptr || avatarSkeleton == nullptr || avatarDefault == nullptr || toAvatar == nullptr ||
                avatar.m_HumanSkeletonIndexCount == 0 || avatarPose.m_Count == 0)
                return;
            // All changes below go to this copy, so the caller's human pose stays as it was
            // solved.
            skeleton::SkeletonPoseCopy(humanLocal, work);
            // After IK, which may have turned a hand or foot: the forearm turns with the hand
            // rather than the wrist wringing.
            if (twist.m_Count >= work.m_Count)
                human::HumanTwistSolve(*h, work, twist);
            // Avatar nodes that no human bone maps to keep this default pose; mapped ones are
            // overwritten by the last loop.
            skeleton::SkeletonPoseCopy(*avatarDefault, avatarPose);
            avatarPose.m_X[0] = avatarX;
            // The smallest of the three sizes keeps the index map, the pose copy and the human
            // skeleton in range.
            const uint32_t count =
                std::min({avatar.m_HumanSkeletonIndexCount, work.m_Count, h->m_Skeleton.Get()->m_Count});
            auto valid = [&](int32_t node) { return node >= 0 && uint32_t(node) < avatarSkeleton->m_Count; };
            // The hips keep their place in the body frame while the human root takes the
            // avatar's real node c, with c where the rig puts it.
            const int32_t c = toAvatar[0];
            const int32_t hips = h->m_HumanBoneIndex[human::kHips];
            // Hips at index 0 would be the human root itself, which has no parent to be placed
            // under, so they are left out.
            if (valid(c) && hips > 0 && uint32_t(hips) < count)
            {
                xform parentGlobal;
                // Walks from the node up to the root, putting each parent in front, and ends at
                // the first invalid parent index. The result includes the node itself and avatarX.
                for (int32_t n = c; valid(n); n = avatarSkeleton->m_Node[n].m_ParentId)
                    parentGlobal = XformMul(avatarPose.m_X[n], parentGlobal);
                // With translations only, a human root at 4 and hips at 1 put the hips at 5; under
                // an avatar node at 3 their local offset becomes 2. This has to run before the
                // next line replaces the human root it reads.
                work.m_X[hips] = XformInvMul(parentGlobal, XformMul(work.m_X[0], work.m_X[hips]));
                work.m_X[0] = avatarPose.m_X[c];
            }
            // Since work.m_X[0] now equals the avatar node's own transform, copying it changes
            // nothing. Bones without a valid avatar node are skipped.
            for (uint32_t i = 0; i < count; ++i)
                if (valid(toAvatar[i]))
                    avatarPose.m_X[toAvatar[i]] = work.m_X[i];
        }
    } // namespace animation
} // namespace ravelon
