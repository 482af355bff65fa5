/*
 * Keeps a human avatar's skeleton pose for an animator and writes it to the bones' transforms. A
 * state holds the human skeleton's local and global poses, which the steps hand on: the feet pivot
 * step stores the frame's motion, the retarget reads it and fills the poses, foot holding and IK
 * correct them, and the bone write carries the result to the avatar's skeleton. The retarget also
 * leaves its goals in the state's work pose, where foot holding picks them up, so it must run
 * first. Until a retarget has marked the state as posed, the later steps leave the skeleton and
 * transforms alone. What feet and pivot remember between frames can be saved and restored
 * separately.
 */
#include "Modules/Animation/AnimatorHuman.h"

#include "Modules/Animation/AnimatorBindings.h"
#include "Modules/Animation/ravelon/AvatarSteps.h"
#include "Modules/Animation/ravelon/memory/Allocator.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Utilities/CRC32.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace
{
    // Scales a quaternion to unit length; (0, 0, 0, 2) has squared length 4, is divided by 2 and
    // gives (0, 0, 0, 1).
    Quaternionf HumanStateRotation(const ravelon::float4& q)
    {
        const float length2 = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
        // Written as a negated test so that a NaN length fails it too and gives identity, as a
        // zero quaternion does, instead of dividing by it.
        if (!(length2 > 1e-30f))
            return Quaternionf(0, 0, 0, 1);
        // Divided, as every other rotation the animator writes: the bone's bits match them.
        const float length = std::sqrt(length2);
        return Quaternionf(q.x / length, q.y / length, q.z / length, q.w / length);
    }

    // Writes a bone's local position and rotation, flagging what changed.
    bool HumanStateWriteBone(Transform& transform, const ravelon::xform& x, uint64_t extra)
    {
        const Vector3f position(x.t.x, x.t.y, x.t.z);
        const Quaternionf rotation = HumanStateRotation(x.q);
        TransformAccess access = transform.GetTransformAccessUnsynced();
        // With no hierarchy to write into, the values go through the transform's own setters, and
        // extra goes unused on this path.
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
        // Here the local values are stored straight into the hierarchy, past the setters, so each
        // store has to flag the change itself or the systems that watch transforms would miss it.
        TransformHierarchy& r = *access.hierarchy;
        TransformTRS& trs = r.localTRS[access.index];
        const int32_t slot = int32_t(access.index);
        bool changed = false;
        if (!(trs.t == position))
        {
            trs.t = position;
            // The bone gets the self and position flags; what hangs below it keeps its local
            // values but moves in the world, so it gets the position flags without the self ones.
            r.FlagSubtree(slot, r.selfChangeSystems | r.positionChangeSystems | extra, r.positionChangeSystems | extra);
            changed = true;
        }
        if (!(trs.q == rotation))
        {
            trs.q = rotation;
            // Turning a bone also moves its descendants: a child at (1, 0, 0) goes to (0, 1, 0)
            // under a quarter turn about z. So the subtree is flagged for position as well as
            // rotation, the bone itself for rotation.
            r.FlagSubtree(slot, r.selfChangeSystems | r.rotationChangeSystems | extra,
                          r.positionChangeSystems | r.rotationChangeSystems | extra);
            changed = true;
        }
        return changed;
    }
} // namespace

// Returns null when the avatar has no human, lacks its skeleton, default pose or index array, or
// when an allocation fails. The state keeps pointers to the constant and the bindings without
// owning them, so both must outlive it; the same allocator must be given to
// DestroyAnimatorHumanState.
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
    state->written = skeleton::CreateSkeletonPose(humanSkeleton, allocator);
    state->twist = skeleton::CreateSkeletonPose(humanSkeleton, allocator);
    state->work = New<human::HumanPose>(allocator, 16);
    state->goals = New<human::HumanPose>(allocator, 16);
    // Checked once after all seven allocations, so that the destroy call finds every pointer
    // assigned, whichever of them failed.
    if (state->local == nullptr || state->global == nullptr || state->avatarLocal == nullptr ||
        state->written == nullptr || state->twist == nullptr || state->work == nullptr || state->goals == nullptr)
    {
        DestroyAnimatorHumanState(state, allocator);
        return nullptr;
    }
    // Starts from the human's default pose, with the global pose to match, so bone queries have an
    // answer before the first retarget.
    skeleton::SkeletonPoseCopy(*constant.m_Human->m_SkeletonPose.Get(), *state->local);
    skeleton::SkeletonPoseComputeGlobal(humanSkeleton, *state->local, *state->global);
    state->bindings = &bindings;
    return state;
}

// Copies out what feet and pivot carry from one frame to the next. The poses are not included, and
// the first-evaluation flag stored is the one of the feet.
void SaveAnimatorAvatarMemory(const AnimatorHumanState& state, ravelon::animation::AvatarMemory& memory)
{
    memory.m_AvatarX = state.feet.m_AvatarX;
    memory.m_LeftFootX = state.feet.m_LeftFootX;
    memory.m_RightFootX = state.feet.m_RightFootX;
    memory.m_FirstEval = state.feet.m_FirstEval;
    memory.m_Pivot = state.pivot.m_Pivot;
    memory.m_PivotWeight = state.pivot.m_PivotWeight;
}

void RestoreAnimatorAvatarMemory(AnimatorHumanState& state, const ravelon::animation::AvatarMemory& memory)
{
    state.feet.m_AvatarX = memory.m_AvatarX;
    state.feet.m_LeftFootX = memory.m_LeftFootX;
    state.feet.m_RightFootX = memory.m_RightFootX;
    state.feet.m_FirstEval = memory.m_FirstEval;
    state.pivot.m_Pivot = memory.m_Pivot;
    state.pivot.m_PivotWeight = memory.m_PivotWeight;
    // The memory holds a single first-evaluation flag, which sets both the feet's and the pivot's.
    state.pivot.m_FirstEval = memory.m_FirstEval;
}

// Accepts null, and frees the poses and goals before the state that points to them. The constant
// and the bindings are left alone, as the state only borrows them.
void DestroyAnimatorHumanState(AnimatorHumanState* state, RuntimeBaseAllocator& allocator)
{
    using namespace ravelon;
    if (state == nullptr)
        return;
    skeleton::DestroySkeletonPose(state->local, allocator);
    skeleton::DestroySkeletonPose(state->global, allocator);
    skeleton::DestroySkeletonPose(state->avatarLocal, allocator);
    skeleton::DestroySkeletonPose(state->written, allocator);
    skeleton::DestroySkeletonPose(state->twist, allocator);
    Delete(state->work, allocator);
    Delete(state->goals, allocator);
    Delete(state, allocator);
}

void CarryAnimatorHumanFeetPivot(AnimatorHumanState& state, ravelon::animation::MotionOutput& motion,
                                 const ravelon::xform& root, float deltaTime)
{
    using namespace ravelon;
    // A zero, negative or NaN time step clears the stored motion, so a following retarget sees
    // none; the pivot memory and the last world positions stay as they were.
    if (!(deltaTime > 0.0f))
    {
        state.motion = animation::MotionOutput();
        return;
    }
    motion.m_DeltaTime = deltaTime;
    // The feet's speeds are the clips' own (the fastest of the clips blended): a foot may
    // follow the clip as fast as the clip moves it.
    animation::AvatarInput input;
    input.m_DeltaTime = deltaTime;
    state.pivot.m_AvatarX = root;
    xform body;
    animation::ComputeFeetPivot(*state.constant, input, state.pivot, motion, body);
    state.pivot.m_FirstEval = false;
    // The pivot is in units of the human scale, so it is scaled before the body's transform is
    // applied: with scale 0.9, a pivot of (0, 0, 1) and an unturned, unscaled body at (0, 1, 0),
    // the world pivot is (0, 1, 0.9). The fourth component is cleared to keep it out of the sum.
    float3 pivot = state.pivot.m_Pivot * state.Human().m_Scale;
    pivot.w = 0.0f;
    const float3 world = body.t + QuatRotate(body.q, Mul(pivot, body.s));
    state.pivotPosition = Vector3f(world.x, world.y, world.z);
    // The clip's body in its motion frame, in units of the human scale, carried with the root
    // to where this move takes it.
    float3 local = motion.m_RootX.t * state.Human().m_Scale;
    local.w = 0.0f;
    const float3 bodyWorld = body.t + QuatRotate(body.q, Mul(local, body.s));
    state.bodyPosition = Vector3f(bodyWorld.x, bodyWorld.y, bodyWorld.z);
    const float4 turn = QuatMul(body.q, motion.m_RootX.q);
    // This is the squared length; a product too short to normalize, or a NaN, gives identity.
    const float length = turn.x * turn.x + turn.y * turn.y + turn.z * turn.z + turn.w * turn.w;
    state.bodyRotation =
        length > 1e-30f ? NormalizeSafe(Quaternionf(turn.x, turn.y, turn.z, turn.w)) : Quaternionf(0, 0, 0, 1);
    // Stored last, with the time step filled in; the retarget and the foot holding read this copy,
    // so this step has to come before them in a frame.
    state.motion = motion;
}

void RetargetAnimatorHuman(AnimatorHumanState& state, const ravelon::human::HumanPose& pose)
{
    // In the root's space (the avatar transform is the identity); the feet a state holds are
    // held in the world by HoldAnimatorHumanFeet.
    ravelon::animation::AvatarMemory rootSpace;
    const ravelon::animation::AvatarInput noFootIK;
    ravelon::animation::RetargetHumanPoseToSkeleton(*state.constant, noFootIK, pose, rootSpace, ravelon::xform(),
                                                    state.motion, false, *state.work, *state.local, *state.global);
    // The twist of the limb bones is shared with their children when the bones are written,
    // after IK.
    ravelon::skeleton::SkeletonPoseComputeGlobal(*state.Human().m_Skeleton.Get(), *state.local, *state.global);
    state.posed = true;
}

// Keeps the feet from sliding: goals go to world space, are stabilized there against the
// remembered feet, and come back to the root's space for IK. A foot held at world z 5 while the
// root moves from z 5 to 5.2 gets a goal at z -0.2 under an unturned root, so the leg reaches
// back.
void HoldAnimatorHumanFeet(AnimatorHumanState& state, const ravelon::xform& root, float deltaTime)
{
    using namespace ravelon;
    if (!state.posed)
        return;
    // The goals as the retarget placed them on this skeleton (in the body's metres, at the
    // foot bones): the clip's own values are in units of the human scale, and a foot held from
    // them slid under root motion by part of the body's move each frame.
    human::HumanPose goals;
    for (int32_t k : {human::kLeftFootGoal, human::kRightFootGoal})
        goals.m_GoalArray[k].m_X = XformMul(root, state.work->m_GoalArray[k].m_X);
    animation::AvatarInput input;
    input.m_DeltaTime = deltaTime;
    animation::StabilizeFootGoal(true, *state.constant, input, state.feet, root, state.motion, true, goals);
    animation::StabilizeFootGoal(false, *state.constant, input, state.feet, root, state.motion, true, goals);
    for (int32_t k : {human::kLeftFootGoal, human::kRightFootGoal})
        goals.m_GoalArray[k].m_X = XformInvMul(root, goals.m_GoalArray[k].m_X);
    const skeleton::Skeleton& skeleton = *state.Human().m_Skeleton.Get();
    // IK gets a global pose that agrees with the local one, and the pose is computed again
    // afterwards because the solve changes the local pose.
    skeleton::SkeletonPoseComputeGlobal(skeleton, *state.local, *state.global);
    human::HumanSolveIK(state.Human(), goals, *state.local, *state.global);
    skeleton::SkeletonPoseComputeGlobal(skeleton, *state.local, *state.global);
    // The root is remembered only after both feet are stabilized, since until then the memory must
    // still hold the previous frame's.
    state.feet.m_AvatarX = root;
    state.feet.m_FirstEval = false;
}

// Applies the goals in the state to the posed skeleton and returns whether any were active.
bool SolveAnimatorHumanIK(AnimatorHumanState& state)
{
    using namespace ravelon;
    human::HumanPose& goals = *state.goals;
    if (!state.posed)
    {
        // Read before the weights are cleared below. Without a pose nothing can be solved, but the
        // caller still learns that goals were set, and they do not linger into a later frame.
        const bool active = human::HumanPoseHasActiveGoals(goals);
        goals.m_LookAtWeight = float4(0, 0, 0, 0);
        for (human::HumanGoal& goal : goals.m_GoalArray)
            goal.m_WeightT = goal.m_WeightR = goal.m_HintWeightT = 0.0f;
        return active;
    }
    // The skeleton stays where the retarget put it; the hints are the scripts' own, and the
    // feet a state holds are stored by their own step.
    goals.m_RootX = state.local->m_X[0];
    const bool active =
        animation::EvaluateAvatarIK(*state.constant, nullptr, goals, *state.local, *state.global, false);
    if (active)
        skeleton::SkeletonPoseComputeGlobal(*state.Human().m_Skeleton.Get(), *state.local, *state.global);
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
    // The smaller count bounds the loop, so neither the index array nor the human skeleton is read
    // past its end.
    const uint32_t humanCount = std::min(constant.m_HumanSkeletonIndexCount, humanSkeleton.m_Count);
    animation::WriteHumanSkeletonToAvatarSkeleton(constant, *state.avatarLocal, xform(), *state.local, *state.written,
                                                  *state.twist);
    bool changed = false;
    // Node 0, the skeleton's root, is skipped on the human side here and on the avatar side by the
    // test below. With indices {0, 3, -1} and a 4-node avatar, only avatar node 3 is written.
    for (uint32_t i = 1; i < humanCount; ++i)
    {
        const int32_t a = toAvatar[i];
        if (a <= 0 || uint32_t(a) >= avatarSkeleton.m_Count)
            continue;
        Transform* transform = state.NodeTransform(a);
        // The write stands left of the "or" on purpose: the other way round, the first changed
        // bone would stop all later ones from being written.
        if (transform != nullptr)
            changed = HumanStateWriteBone(*transform, state.avatarLocal->m_X[a], extraChangeMask) || changed;
    }
    return changed;
}

// Gives the bone's transform from the global pose, which a retarget leaves in the root's space,
// not the world's. A bone out of range, or one without a node in the skeleton, gives the identity.
ravelon::xform GetAnimatorHumanBoneX(const AnimatorHumanState& state, int32_t bone)
{
    const int32_t node = bone >= 0 && bone < ravelon::human::kBodyBoneCount ? state.Human().m_HumanBoneIndex[bone] : -1;
    return node >= 0 && uint32_t(node) < state.global->m_Count ? state.global->m_X[node] : ravelon::xform();
}
