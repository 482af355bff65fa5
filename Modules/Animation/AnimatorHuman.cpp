#include "Modules/Animation/AnimatorHuman.h"

#include "Modules/Animation/AnimatorBindings.h"
#include "Modules/Animation/ravelon/AvatarSteps.h"
#include "Modules/Animation/ravelon/memory/Allocator.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Utilities/CRC32.h"

#include <algorithm>
#include <utility>

namespace
{
    Quaternionf HumanStateRotation(const ravelon::float4& q)
    {
        const float length2 = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
        if (!(length2 > 1e-30f))
            return Quaternionf(0, 0, 0, 1);
        const float k = 1.0f / std::sqrt(length2);
        return Quaternionf(q.x * k, q.y * k, q.z * k, q.w * k);
    }

    // Writes a bone's local position and rotation, flagging what changed.
    bool HumanStateWriteBone(Transform& transform, const ravelon::xform& x, uint64_t extra)
    {
        const Vector3f position(x.t.x, x.t.y, x.t.z);
        const Quaternionf rotation = HumanStateRotation(x.q);
        TransformAccess access = transform.GetTransformAccessUnsynced();
        if (access.hierarchy == nullptr)
        {
            bool changed = false;
            if (!(transform.GetSerializedLocalPosition() == position))
            {
                transform.SetLocalPosition(position);
                changed = true;
            }
            if (!(transform.GetSerializedLocalRotation() == rotation))
            {
                transform.SetLocalRotation(rotation);
                changed = true;
            }
            return changed;
        }
        TransformHierarchy& r = *access.hierarchy;
        TransformTRS& trs = r.localTRS[access.index];
        const int32_t slot = int32_t(access.index);
        bool changed = false;
        if (!(trs.t == position))
        {
            trs.t = position;
            r.FlagSubtree(slot, r.selfChangeSystems | r.positionChangeSystems | extra, r.positionChangeSystems | extra);
            changed = true;
        }
        if (!(trs.q == rotation))
        {
            trs.q = rotation;
            r.FlagSubtree(slot, r.selfChangeSystems | r.rotationChangeSystems | extra,
                          r.positionChangeSystems | r.rotationChangeSystems | extra);
            changed = true;
        }
        return changed;
    }
} // namespace

AnimatorHumanState* CreateAnimatorHumanState(const ravelon::animation::AvatarConstant& constant,
                                             const ravelon::animation::AvatarBindings& bindings,
                                             RuntimeBaseAllocator& allocator)
{
    using namespace ravelon;
    if (!constant.HasHuman() || constant.m_AvatarSkeleton.Get() == nullptr ||
        constant.m_AvatarSkeletonPose.Get() == nullptr || constant.m_HumanSkeletonIndexArray.Get() == nullptr)
        return nullptr;
    AnimatorHumanState* state = New<AnimatorHumanState>(allocator, 16);
    if (state == nullptr)
        return nullptr;
    state->constant = &constant;
    const skeleton::Skeleton& humanSkeleton = *constant.m_Human->m_Skeleton.Get();
    const skeleton::Skeleton& avatarSkeleton = *constant.m_AvatarSkeleton.Get();
    state->local = skeleton::CreateSkeletonPose(humanSkeleton, allocator);
    state->global = skeleton::CreateSkeletonPose(humanSkeleton, allocator);
    state->avatarLocal = skeleton::CreateSkeletonPose(avatarSkeleton, allocator);
    state->work = New<human::HumanPose>(allocator, 16);
    state->goals = New<human::HumanPose>(allocator, 16);
    if (state->local == nullptr || state->global == nullptr || state->avatarLocal == nullptr ||
        state->work == nullptr || state->goals == nullptr)
    {
        DestroyAnimatorHumanState(state, allocator);
        return nullptr;
    }
    skeleton::SkeletonPoseCopy(*constant.m_Human->m_SkeletonPose.Get(), *state->local);
    skeleton::SkeletonPoseComputeGlobal(humanSkeleton, *state->local, *state->global);
    state->bindings = &bindings;
    return state;
}

void DestroyAnimatorHumanState(AnimatorHumanState* state, RuntimeBaseAllocator& allocator)
{
    using namespace ravelon;
    if (state == nullptr)
        return;
    skeleton::DestroySkeletonPose(state->local, allocator);
    skeleton::DestroySkeletonPose(state->global, allocator);
    skeleton::DestroySkeletonPose(state->avatarLocal, allocator);
    Delete(state->work, allocator);
    Delete(state->goals, allocator);
    Delete(state, allocator);
}

void RetargetAnimatorHuman(AnimatorHumanState& state, const ravelon::human::HumanPose& pose)
{
    ravelon::human::HumanRetarget(state.Human(), pose, nullptr, ravelon::xform(), *state.work, *state.local,
                                  *state.global);
    // The limb bones keep their avatar's share of their twist and hand the rest to their
    // children (a forearm turning with the hand rather than the wrist wringing).
    ravelon::human::HumanTwistSolve(state.Human(), *state.local, *state.global);
    ravelon::skeleton::SkeletonPoseComputeGlobal(*state.Human().m_Skeleton.Get(), *state.local, *state.global);
    state.posed = true;
}

void HoldAnimatorHumanFeet(AnimatorHumanState& state, const ravelon::human::HumanPose& pose, const ravelon::xform& root,
                           float deltaTime)
{
    using namespace ravelon;
    if (!state.posed)
        return;
    human::HumanPose goals;
    for (int32_t k : {human::kLeftFootGoal, human::kRightFootGoal})
        goals.m_GoalArray[k].m_X = XformMul(root, pose.m_GoalArray[k].m_X);
    animation::AvatarInput input;
    input.m_DeltaTime = deltaTime;
    const animation::MotionOutput still;
    animation::StabilizeFootGoal(true, *state.constant, input, state.feet, root, still, true, goals);
    animation::StabilizeFootGoal(false, *state.constant, input, state.feet, root, still, true, goals);
    for (int32_t k : {human::kLeftFootGoal, human::kRightFootGoal})
        goals.m_GoalArray[k].m_X = XformInvMul(root, goals.m_GoalArray[k].m_X);
    const skeleton::Skeleton& skeleton = *state.Human().m_Skeleton.Get();
    skeleton::SkeletonPoseComputeGlobal(skeleton, *state.local, *state.global);
    human::HumanSolveIK(state.Human(), goals, *state.local, *state.global);
    skeleton::SkeletonPoseComputeGlobal(skeleton, *state.local, *state.global);
    state.feet.m_AvatarX = root;
    state.feet.m_FirstEval = false;
}

bool SolveAnimatorHumanIK(AnimatorHumanState& state)
{
    using namespace ravelon;
    human::HumanPose& goals = *state.goals;
    const bool active = human::HumanPoseHasActiveGoals(goals);
    if (active && state.posed)
    {
        skeleton::SkeletonPoseComputeGlobal(*state.Human().m_Skeleton.Get(), *state.local, *state.global);
        human::HumanSolveIK(state.Human(), goals, *state.local, *state.global);
        skeleton::SkeletonPoseComputeGlobal(*state.Human().m_Skeleton.Get(), *state.local, *state.global);
    }
    goals.m_LookAtWeight = float4(0, 0, 0, 0);
    for (human::HumanGoal& goal : goals.m_GoalArray)
        goal.m_WeightT = goal.m_WeightR = goal.m_HintWeightT = 0.0f;
    return active;
}

bool WriteAnimatorHumanBones(AnimatorHumanState& state, uint64_t extraChangeMask)
{
    using namespace ravelon;
    if (!state.posed)
        return false;
    const animation::AvatarConstant& constant = *state.constant;
    const skeleton::Skeleton& avatarSkeleton = *constant.m_AvatarSkeleton.Get();
    const skeleton::Skeleton& humanSkeleton = *state.Human().m_Skeleton.Get();
    const int32_t* toAvatar = constant.m_HumanSkeletonIndexArray.Get();
    const uint32_t humanCount = std::min(constant.m_HumanSkeletonIndexCount, humanSkeleton.m_Count);
    skeleton::SkeletonPoseCopy(*constant.m_AvatarSkeletonPose.Get(), *state.avatarLocal);
    state.avatarLocal->m_X[0] = xform();
    // The hips keep their place in the body frame while their real parent (the avatar node
    // behind human node 0) stays where the rig puts it.
    const int32_t hips = state.Human().m_HumanBoneIndex[human::kHips];
    const int32_t parentNode = toAvatar[0];
    xform parentGlobal;
    for (int32_t n = parentNode; n > 0; n = avatarSkeleton.m_Node[n].m_ParentId)
        parentGlobal = XformMul(state.avatarLocal->m_X[n], parentGlobal);
    bool changed = false;
    for (uint32_t i = 1; i < humanCount; ++i)
    {
        const int32_t a = toAvatar[i];
        if (a <= 0 || uint32_t(a) >= avatarSkeleton.m_Count)
            continue;
        xform local = state.local->m_X[i];
        if (int32_t(i) == hips)
            local = XformInvMul(parentGlobal, XformMul(state.local->m_X[0], state.local->m_X[i]));
        state.avatarLocal->m_X[a] = local;
        Transform* transform = state.NodeTransform(a);
        if (transform != nullptr)
            changed = HumanStateWriteBone(*transform, local, extraChangeMask) || changed;
    }
    return changed;
}

ravelon::xform GetAnimatorHumanBoneX(const AnimatorHumanState& state, int32_t bone)
{
    const int32_t node = bone >= 0 && bone < ravelon::human::kBodyBoneCount ? state.Human().m_HumanBoneIndex[bone] : -1;
    return node >= 0 && uint32_t(node) < state.global->m_Count ? state.global->m_X[node] : ravelon::xform();
}
