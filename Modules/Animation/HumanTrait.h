#pragma once
// The fixed knowledge of the 55 human bones that humanoid descriptions map onto a rig: body
// bones 0..24 ("Hips" first), then 15 finger bones per hand (finger k / 3, phalanx k % 3),
// named "Left Thumb Proximal" ... "Right Little Distal"; which bones a description must map;
// and each bone's parent bone.
//
// The name table is built by the Animator's class initialisation and freed by its clean-up;
// the counts, the required mask and the parents are constants. Main thread for the table.

#include "Runtime/Core/Containers/String.h"

#include <cstdint>
#include <vector>

namespace HumanTrait
{
    int32_t BodyBoneCount();
    int32_t LeftHandBoneCount();
    int32_t RightHandBoneCount();
    core::string BodyBoneName(int32_t bone);
    // k above 14: only the prefix ("Left " / "Right ").
    core::string LeftHandBoneName(int32_t k);
    core::string RightHandBoneName(int32_t k);
    // The 55 names in bone order (empty before InitHumanBoneTraits).
    const std::vector<core::string>& HumanBoneNames();
    bool IsRequiredBone(int32_t bone);
    int32_t GetParentBone(int32_t bone);
    // The bone of a name (0..54), or -1.
    int32_t FindBone(const char* name);
    void InitHumanBoneTraits();
    void CleanupHumanBoneTraits();
} // namespace HumanTrait
