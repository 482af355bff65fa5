#pragma once
// What an animator with a humanoid avatar keeps to turn the evaluated human pose into its
// bones: the human skeleton's local and global poses, the avatar skeleton's pose, the goals
// scripts set in OnAnimatorIK, and the transform of each avatar node below the animator.
//
// Per frame: the pose step retargets the blended human pose onto the human skeleton (a job);
// the IK callbacks may set goals (main thread), which IK then reaches; the write step puts the
// human skeleton into the avatar skeleton (the hips placed relative to their real parent) and
// writes each driven bone's local position and rotation, only where they changed.
//
// Goals and look-at positions are kept in the animator root's space (what the skeleton poses
// are in); the animator converts from world space when a script sets them.

#include "Modules/Animation/AnimatorBindings.h"
#include "Modules/Animation/ravelon/ClipEvaluation.h"
#include "Modules/Animation/ravelon/Evaluation.h"
#include "Modules/Animation/ravelon/Human.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

#include <cstdint>
#include <vector>

class Transform;

struct AnimatorHumanState
{
    const ravelon::animation::AvatarConstant* constant = nullptr;
    ravelon::skeleton::SkeletonPose* local = nullptr;
    ravelon::skeleton::SkeletonPose* global = nullptr;
    ravelon::skeleton::SkeletonPose* avatarLocal = nullptr;
    // Scratch of the human skeleton for the write into the avatar skeleton.
    ravelon::skeleton::SkeletonPose* written = nullptr;
    ravelon::skeleton::SkeletonPose* twist = nullptr;
    ravelon::human::HumanPose* work = nullptr;
    // The IK request of this frame (goal and look-at weights 0 when none).
    ravelon::human::HumanPose* goals = nullptr;
    // The avatar nodes' transforms (owned by the animator; null entries and no nodes without a
    // transform hierarchy).
    const ravelon::animation::AvatarBindings* bindings = nullptr;
    // The feet a state with foot IK holds: where they stood and the animator root's world
    // transform of the frame that placed them (first evaluation flag set until then).
    ravelon::animation::AvatarMemory feet;
    // The feet pivot the state pass keeps (the pivot in the body's frame, its weight between the
    // feet, the root's world transform before the frame's move), its world position, and the
    // frame's motion with the feet's speeds, which bound how fast a held foot may follow.
    ravelon::animation::AvatarMemory pivot;
    ravelon::animation::MotionOutput motion;
    Vector3f pivotPosition = Vector3f(0, 0, 0);
    Vector3f bodyPosition = Vector3f(0, 0, 0);
    Quaternionf bodyRotation = Quaternionf(0, 0, 0, 1);
    bool posed = false;

    const ravelon::human::Human& Human() const { return *constant->m_Human.Get(); }
    Transform* NodeTransform(int32_t node) const
    {
        return bindings != nullptr && node >= 0 && uint64_t(node) < bindings->nodeCount ? bindings->nodeTransforms[node]
                                                                                        : nullptr;
    }
};

// The animator's avatar memory as its recorder keeps it: the held feet with the root's world
// transform that placed them, and the feet pivot with its weight (the pivot's own root transform
// is taken again each frame before use). Restoring puts a recorded frame's back.
void SaveAnimatorAvatarMemory(const AnimatorHumanState& state, ravelon::animation::AvatarMemory& memory);
void RestoreAnimatorAvatarMemory(AnimatorHumanState& state, const ravelon::animation::AvatarMemory& memory);

// Null when the constant has no human or the allocator refuses.
AnimatorHumanState* CreateAnimatorHumanState(const ravelon::animation::AvatarConstant& constant,
                                             const ravelon::animation::AvatarBindings& bindings,
                                             RuntimeBaseAllocator& allocator);
void DestroyAnimatorHumanState(AnimatorHumanState* state, RuntimeBaseAllocator& allocator);

// State pass of a humanoid whose root motion is asked for: the frame's motion gets its time
// step and, where the clips gave none, each foot's own speed this frame; the body's move is
// corrected so that the feet pivot stays (ComputeFeetPivot), and the pivot's world position is
// kept. `root`: the animator root's world transform before the frame's move. A frame without
// time moves nothing and leaves the pivot as it was. Job side.
void CarryAnimatorHumanFeetPivot(AnimatorHumanState& state, ravelon::animation::MotionOutput& motion,
                                 const ravelon::xform& root, float deltaTime);
// Job side: the pose onto the human skeleton (the body frame in the root's space).
void RetargetAnimatorHuman(AnimatorHumanState& state, const ravelon::human::HumanPose& pose);
// A state with foot IK: the retargeted pose's foot goals (the root's space), held in the world
// where the feet stood unless the body moved (StabilizeFootGoal against `root`, the animator
// root's world transform now, with the feet's speeds of the state pass's motion), are reached
// on the retargeted skeleton. Job side, after the retarget.
void HoldAnimatorHumanFeet(AnimatorHumanState& state, const ravelon::xform& root, float deltaTime);
// Reaches the frame's goals, then clears them; whether any was active.
bool SolveAnimatorHumanIK(AnimatorHumanState& state);
// The human skeleton into the bones; whether a transform changed.
bool WriteAnimatorHumanBones(AnimatorHumanState& state, uint64_t extraChangeMask);
// The bone's current global xform in the root's space (after retargeting), or identity.
ravelon::xform GetAnimatorHumanBoneX(const AnimatorHumanState& state, int32_t bone);
