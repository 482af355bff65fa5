/*
 * Turns a serialized description of a skeleton and its human bone mapping into the runtime avatar
 * constant that the Avatar object holds. Loading reads the description, then AwakeFromLoad
 * triggers BuildConstant, which drops the old constant and builds a new one. The build validates
 * the mapping, lays out the nodes with their parents, path hashes and poses, and then adds either
 * a human with its own smaller skeleton or, for a generic avatar, an optional root motion chain.
 * Steps depend on stored bone order, with parents ahead of children, and on index tables that lead
 * from human bone to avatar node to human node. A failed build returns null, with the reason in an
 * error string that BuildConstant logs.
 */
#include "Modules/Animation/Avatar.h"

#include "Modules/Animation/HumanTrait.h"

#include "Modules/Animation/ravelon/Evaluation.h"
#include "Modules/Animation/ravelon/Human.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/MathTransferProxies.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/CRC32.h"
#include "Runtime/Utilities/Word.h"

#include <algorithm>
#include <cstring>

template <class TransferFunction> void HumanLimit::Transfer(TransferFunction& transfer)
{
    // The vector fields go through math proxies, while the scalar and the flag are transferred
    // directly. The call order is the order in which fields reach the transfer, so keep it stable
    // for data that is read back by position.
    MathTransfer::Vector3 minimum{m_Min}, maximum{m_Max}, value{m_Value};
    transfer.Transfer(minimum, "m_Min");
    transfer.Transfer(maximum, "m_Max");
    transfer.Transfer(value, "m_Value");
    TRANSFER(m_Length);
    transfer.Transfer(m_Modified, "m_Modified", kAlignBytesFlag);
}

template <class TransferFunction> void HumanBone::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_TransformName);
    TRANSFER(m_HumanBoneName);
    TRANSFER(m_Limit);
}

template <class TransferFunction> void SkeletonBone::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Name);
    TRANSFER(m_ParentName);
    // The bone's translation, rotation and scale use proxies too. The builder later reads them as
    // a local pose, relative to the bone named by m_ParentName.
    MathTransfer::Vector3 position{m_Position}, scale{m_Scale};
    MathTransfer::Quaternion rotation{m_Rotation};
    transfer.Transfer(position, "m_Position");
    transfer.Transfer(rotation, "m_Rotation");
    transfer.Transfer(scale, "m_Scale");
}

template <class TransferFunction> void HumanDescription::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Human);
    TRANSFER(m_Skeleton);
    TRANSFER(m_ArmTwist);
    TRANSFER(m_ForeArmTwist);
    TRANSFER(m_UpperLegTwist);
    TRANSFER(m_LegTwist);
    TRANSFER(m_ArmStretch);
    TRANSFER(m_LegStretch);
    TRANSFER(m_FeetSpacing);
    TRANSFER(m_GlobalScale);
    TRANSFER(m_RootMotionBoneName);
    TRANSFER(m_HasTranslationDoF);
    transfer.Transfer(m_SkeletonHasParents, "m_SkeletonHasParents", kAlignBytesFlag);
}

namespace
{
    // One entry for each description bone, at the same index. The root keeps these defaults: no
    // parent, id 0 and an empty path, so its own name doesn't show up in the paths below it.
    struct AvatarBuildNode
    {
        int32_t parent = -1;
        uint32_t id = 0;
        std::string path;
    };

    // The description's twist, stretch, feet spacing and translation settings.
    void CopyAvatarHumanTuning(const HumanDescription& description, ravelon::human::Human& human)
    {
        human.m_ArmTwist = description.m_ArmTwist;
        human.m_ForeArmTwist = description.m_ForeArmTwist;
        human.m_UpperLegTwist = description.m_UpperLegTwist;
        human.m_LegTwist = description.m_LegTwist;
        human.m_ArmStretch = description.m_ArmStretch;
        human.m_LegStretch = description.m_LegStretch;
        human.m_FeetSpacing = description.m_FeetSpacing;
        human.m_HasTDoF = description.m_HasTranslationDoF;
    }

    // The limits a description modified, in radians, on the axes of their bones' human nodes.
    void ApplyModifiedAvatarLimits(const HumanLimit* const* limits, const std::vector<int32_t>& humanNode,
                                   const std::vector<int32_t>& avatarToHuman,
                                   ravelon::skeleton::Skeleton& humanSkeleton)
    {
        // Three index spaces meet here: b is a human bone, humanNode[b] a node of the avatar
        // skeleton, and avatarToHuman turns that into a node of the human skeleton, which is what
        // m_AxesId belongs to.
        for (int32_t b = 0; b < ravelon::human::kHumanBoneCount; ++b)
        {
            // Bones without an entry, with an unmodified limit or without a node keep whatever
            // limits the human setup left on their axes.
            if (limits[b] == nullptr || !limits[b]->m_Modified || humanNode[b] == -1)
                continue;
            const int32_t node = avatarToHuman[humanNode[b]];
            const int32_t axesIndex = humanSkeleton.m_Node[node].m_AxesId;
            if (axesIndex < 0)
                continue;
            ravelon::skeleton::Axes& a = humanSkeleton.m_AxesArray[axesIndex];
            // Degrees to radians: a minimum of -90 on x is stored as about -1.5708. The fourth
            // component is unused by the limits and set to zero.
            const float k = 0.017453292f;
            a.m_LimitMin =
                ravelon::float4(limits[b]->m_Min.x * k, limits[b]->m_Min.y * k, limits[b]->m_Min.z * k, 0.0f);
            a.m_LimitMax =
                ravelon::float4(limits[b]->m_Max.x * k, limits[b]->m_Max.y * k, limits[b]->m_Max.z * k, 0.0f);
        }
    }
} // namespace

// Builds the human part from an avatar skeleton whose nodes come after their parents. humanNode
// holds an avatar node or -1 for each human bone, and globalB must already be the global rest
// pose. The caller owns the returned human and keeps ownership of the skeleton and pose passed in.
// On failure the result is null, error is set, and what was allocated here has been released.
ravelon::human::Human* BuildAvatarHuman(const HumanDescription& description,
                                        const ravelon::skeleton::Skeleton& avatarSkeleton,
                                        const ravelon::skeleton::SkeletonPose& globalB,
                                        const std::vector<int32_t>& humanNode, const HumanLimit* const* limits,
                                        const std::vector<const char*>& nodeNames, RuntimeBaseAllocator& allocator,
                                        std::string& error)
{
    using namespace ravelon;
    const uint32_t count = avatarSkeleton.m_Count;
    const int32_t hips = humanNode[human::kHips];
    // The hips need a parent because that node becomes node 0 of the human skeleton. The test on
    // hips comes first so that an unmapped bone, -1, isn't used as an index.
    const int32_t hipsParent = hips >= 0 ? avatarSkeleton.m_Node[hips].m_ParentId : -1;
    if (hipsParent < 0)
    {
        error = Format("Hips bone '%s' must have a parent", hips >= 0 ? nodeNames[hips] : "").c_str();
        return nullptr;
    }
    auto isAncestorOrSelf = [&](int32_t ancestor, int32_t node)
    {
        for (int32_t n = node; n != -1; n = avatarSkeleton.m_Node[n].m_ParentId)
            if (n == ancestor)
                return true;
        return false;
    };
    // fail captures this variable by reference, so it destroys the human as it stands at the time
    // of the call: null before CreateHuman, the partly filled one afterwards.
    human::Human* humanConstant = nullptr;
    auto fail = [&]()
    {
        error = "Out of memory building the avatar";
        human::DestroyHuman(humanConstant, allocator);
        return static_cast<human::Human*>(nullptr);
    };
    // Every mapped node and its ancestors up to the hips form the human skeleton, behind
    // a root node that stands for the hips' parent.
    std::vector<bool> mapped(count, false), flagged(count, false);
    for (int32_t b = 0; b < human::kHumanBoneCount; ++b)
        if (humanNode[b] != -1)
        {
            // The upward walk below stops at the hips. A bone outside the hips' subtree would miss
            // that stop and flag nodes up to the avatar's root.
            if (!isAncestorOrSelf(hips, humanNode[b]))
            {
                error = Format("Transform '%s' is not an ancestor of '%s'", nodeNames[hips], nodeNames[humanNode[b]])
                            .c_str();
                return nullptr;
            }
            mapped[humanNode[b]] = true;
            // Unmapped nodes in between are flagged as well, so that parent links stay unbroken.
            // With hips at 2, an unmapped node 3 under it and a mapped spine at 4, the spine's
            // walk flags 4, 3 and 2, but just 2 and 4 are mapped.
            for (int32_t n = humanNode[b]; n != -1; n = avatarSkeleton.m_Node[n].m_ParentId)
            {
                flagged[n] = true;
                if (n == hips)
                    break;
            }
        }
    // Counting flags instead of steps counts a shared ancestor once. In the example above this
    // gives 3 flagged and 2 mapped nodes, hence a human skeleton of 4 nodes, including the root,
    // and 2 axes.
    const uint32_t flaggedCount = uint32_t(std::count(flagged.begin(), flagged.end(), true));
    const uint32_t mappedCount = uint32_t(std::count(mapped.begin(), mapped.end(), true));
    skeleton::Skeleton* humanSkeleton = skeleton::CreateSkeleton(flaggedCount + 1, mappedCount, allocator);
    skeleton::SkeletonPose* humanPose =
        humanSkeleton != nullptr ? skeleton::CreateSkeletonPose(*humanSkeleton, allocator) : nullptr;
    if (humanSkeleton == nullptr || humanPose == nullptr)
    {
        // No human holds the skeleton yet, so fail() can't reach it and it has to be released
        // here.
        skeleton::DestroySkeleton(humanSkeleton, allocator);
        return fail();
    }
    // Once this succeeds, the skeleton and pose belong to the human, and later failures release
    // them through it alone.
    humanConstant = human::CreateHuman(humanSkeleton, humanPose, allocator);
    if (humanConstant == nullptr)
    {
        skeleton::DestroySkeleton(humanSkeleton, allocator);
        skeleton::DestroySkeletonPose(humanPose, allocator);
        return fail();
    }
    // Avatar node to human node, with -1 for nodes left out of the human skeleton.
    std::vector<int32_t> avatarToHuman(count, -1);
    humanSkeleton->m_Node[0].m_ParentId = -1;
    humanSkeleton->m_ID[0] = avatarSkeleton.m_ID[hipsParent];
    avatarToHuman[hipsParent] = 0;
    int32_t next = 1, axes = 0;
    // Walking in ascending order relies on parents preceding children: a parent's human index must
    // be filled in before a child looks it up. For avatar nodes root 0, armature 1, hips 2, spine
    // 3, the armature maps to 0, the hips to 1 with parent 0, and the spine to 2 with parent 1.
    for (uint32_t i = 0; i < count; ++i)
    {
        if (!flagged[i])
            continue;
        humanSkeleton->m_ID[next] = avatarSkeleton.m_ID[i];
        humanSkeleton->m_Node[next].m_ParentId =
            avatarSkeleton.m_Node[i].m_ParentId >= 0 ? avatarToHuman[avatarSkeleton.m_Node[i].m_ParentId] : 0;
        // Axes are numbered densely over mapped nodes, which matches the mappedCount requested
        // from CreateSkeleton. Nodes that merely link others get -1 and are skipped when limits
        // are applied.
        humanSkeleton->m_Node[next].m_AxesId = mapped[i] ? axes++ : -1;
        avatarToHuman[i] = next++;
    }
    // Only body bones are indexed here; finger bones are stored in the hand objects below,
    // relative to their hand's first bone.
    for (int32_t b = 0; b < human::kBodyBoneCount; ++b)
        humanConstant->m_HumanBoneIndex[b] = humanNode[b] != -1 ? avatarToHuman[humanNode[b]] : -1;
    for (int side = 0; side < 2; ++side)
    {
        const int32_t start = side == 0 ? human::kLeftHandBoneStart : human::kRightHandBoneStart;
        bool any = false;
        for (int32_t k = 0; k < hand::kHandBoneCount; ++k)
            any = any || humanNode[start + k] != -1;
        // A side with no mapped finger bone gets no hand object, and the later axes setup tests
        // for that.
        if (!any)
            continue;
        hand::Hand* h = hand::CreateHand(allocator);
        if (h == nullptr)
            return fail();
        for (int32_t k = 0; k < hand::kHandBoneCount; ++k)
            h->m_HandBoneIndex[k] = humanNode[start + k] != -1 ? avatarToHuman[humanNode[start + k]] : -1;
        // The hand is attached before the next side can fail, so fail() then finds it inside the
        // human.
        if (side == 0)
        {
            humanConstant->m_LeftHand.Set(h);
            humanConstant->m_HasLeftHand = true;
        }
        else
        {
            humanConstant->m_RightHand.Set(h);
            humanConstant->m_HasRightHand = true;
        }
    }
    CopyAvatarHumanTuning(description, *humanConstant);

    // The rest pose in the avatar root's space, node 0 the identity: the space the human's pose
    // is written back from, which takes the hips into their parent's space itself. In the
    // parent's space a lifted armature would shrink the human and sink the body by its lift.
    skeleton::SkeletonPose* restGlobal = skeleton::CreateSkeletonPose(*humanSkeleton, allocator);
    if (restGlobal == nullptr)
        return fail();
    // The test is > 0, not >= 0: it skips nodes outside the human skeleton and also the hips'
    // parent, human node 0, whose transform is set to the identity after the loop.
    for (uint32_t i = 0; i < count; ++i)
        if (avatarToHuman[i] > 0)
            restGlobal->m_X[avatarToHuman[i]] = globalB.m_X[i];
    restGlobal->m_X[0] = xform();
    human::HumanAdjustMass(*humanConstant);
    human::HumanSetup(*humanConstant, *restGlobal);
    // The hand axes are computed from the same global rest pose as the body, so restGlobal has to
    // stay alive until both hands are done. The last argument is true for the left hand and false
    // for the right.
    if (humanConstant->m_LeftHand.Get() != nullptr)
        hand::SetupHandAxes(*humanConstant->m_LeftHand.Get(), *restGlobal, *humanSkeleton, true);
    if (humanConstant->m_RightHand.Get() != nullptr)
        hand::SetupHandAxes(*humanConstant->m_RightHand.Get(), *restGlobal, *humanSkeleton, false);
    skeleton::DestroySkeletonPose(restGlobal, allocator);
    // Comes after the setup calls so that limits modified in the description are the last ones
    // written to the axes.
    ApplyModifiedAvatarLimits(limits, humanNode, avatarToHuman, *humanSkeleton);
    return humanConstant;
}

// Callers treat a result of -1 as an unknown bone name.
int32_t FindHumanBoneIndex(const char* name)
{
    return HumanTrait::FindBone(name);
}

// Checks the human bone list on its own, without looking at the skeleton, and stops at the first
// problem, which it describes in error. requireHumanBones governs only the test for an empty list;
// the other checks run either way. On success error is left untouched.
bool ValidateHumanDescription(const HumanDescription& description, std::string& error, bool requireHumanBones)
{
    const std::vector<HumanBone>& bones = description.m_Human;
    if (requireHumanBones && bones.empty())
    {
        error = "No human bone found. Ensure both rig type match";
        return false;
    }
    for (int32_t b = 0; b < ravelon::human::kBodyBoneCount; ++b)
    {
        if (!ravelon::human::HumanRequiredBone(b))
            continue;
        const char* name = ravelon::human::HumanBoneName(b);
        // The match is on the human bone name alone; whether the entry's transform exists is
        // settled later, when the build looks it up in the skeleton.
        if (std::none_of(bones.begin(), bones.end(), [&](const HumanBone& h) { return h.m_HumanBoneName == name; }))
        {
            error = Format("Required human bone '%s' not found", name).c_str();
            return false;
        }
    }
    // One human bone must not drive two transforms. Entries without a transform name don't count:
    // "Hips" listed with "A" and again with "B" is rejected, while "Hips" with "A" and "Hips" with
    // no transform passes this check.
    for (size_t i = 0; i < bones.size(); ++i)
    {
        if (bones[i].m_TransformName.empty())
            continue;
        for (size_t j = i + 1; j < bones.size(); ++j)
            if (!bones[j].m_TransformName.empty() && bones[j].m_HumanBoneName == bones[i].m_HumanBoneName)
            {
                error = Format("Found duplicate human bone '%s' with transform '%s' and '%s'",
                               bones[i].m_HumanBoneName.c_str(), bones[j].m_TransformName.c_str(),
                               bones[i].m_TransformName.c_str())
                            .c_str();
                return false;
            }
    }
    // The reverse check: one transform must not serve two human bones. The inner loop needs no
    // test for an empty name, since it compares against a name already known to be non-empty.
    for (size_t i = 0; i < bones.size(); ++i)
    {
        if (bones[i].m_TransformName.empty())
            continue;
        for (size_t j = i + 1; j < bones.size(); ++j)
            if (bones[j].m_TransformName == bones[i].m_TransformName)
            {
                error = Format("Found duplicate transform '%s' for human bone '%s' and '%s'",
                               bones[i].m_TransformName.c_str(), bones[j].m_HumanBoneName.c_str(),
                               bones[i].m_HumanBoneName.c_str())
                            .c_str();
                return false;
            }
    }
    return true;
}

// Returns a constant that the caller must destroy with the same allocator, or null with error set.
// The checks on names and hierarchy come before the first skeleton allocation, so up to that point
// a plain return is enough; afterwards failures go through fail, until the finished constant owns
// the parts.
ravelon::animation::AvatarConstant* BuildAvatarConstantFromDescription(const HumanDescription& description,
                                                                       RuntimeBaseAllocator& allocator,
                                                                       std::string& error)
{
    using namespace ravelon;
    const std::vector<SkeletonBone>& bones = description.m_Skeleton;
    if (bones.empty())
    {
        error = "The avatar's skeleton is empty";
        return nullptr;
    }
    // A non-empty bone list is what makes the avatar human; otherwise it is generic. This local
    // doesn't hide the namespace of the same name, because a name before :: is looked up among
    // namespaces and types only.
    const bool human = !description.m_Human.empty();
    if (human && !ValidateHumanDescription(description, error, true))
        return nullptr;

    // Nodes in stored order; a parent must come before its children.
    std::vector<AvatarBuildNode> nodes(bones.size());
    // Bone 0 is the root and is skipped, so its parent name is not examined.
    for (size_t i = 1; i < bones.size(); ++i)
    {
        int32_t parent = -1;
        // Only earlier bones are searched, so a parent stored after its child is reported as
        // missing. There is no break: if bones 2 and 5 share the parent's name, a child at 7 is
        // attached to 5.
        for (size_t j = 0; j < i; ++j)
            if (bones[j].m_Name == bones[i].m_ParentName)
                parent = int32_t(j);
        if (parent == -1)
        {
            error = Format("Transform '%s' parent '%s' must be included in the HumanDescription Skeleton",
                           bones[i].m_Name.c_str(), bones[i].m_ParentName.c_str())
                        .c_str();
            return nullptr;
        }
        nodes[i].parent = parent;
        const std::string& parentPath = nodes[parent].path;
        // A child of the root starts the path without a slash. Root "Rig", child "Hips" and
        // grandchild "Spine" give "Hips" and "Hips/Spine", and the node's id is the CRC32 of that
        // path.
        nodes[i].path =
            parentPath.empty() ? std::string(bones[i].m_Name.c_str()) : parentPath + "/" + bones[i].m_Name.c_str();
        nodes[i].id = CRC32::Compute(nodes[i].path.data(), nodes[i].path.size());
    }
    // Returns the first match or -1, and counts the matches so that the caller can tell a missing
    // name from an ambiguous one.
    auto findNode = [&](const core::string& name, int32_t& count)
    {
        int32_t found = -1;
        count = 0;
        for (size_t i = 0; i < bones.size(); ++i)
            if (bones[i].m_Name == name)
            {
                if (found == -1)
                    found = int32_t(i);
                ++count;
            }
        return found;
    };

    // Human bone -> avatar node.
    std::vector<int32_t> humanNode(human::kHumanBoneCount, -1);
    // These point into description.m_Human, so the description must not change while the build
    // runs.
    const HumanLimit* limits[human::kHumanBoneCount] = {};
    for (const HumanBone& bone : description.m_Human)
    {
        const int32_t index = FindHumanBoneIndex(bone.m_HumanBoneName.c_str());
        if (index == -1)
        {
            error = Format("Unknown human bone '%s'", bone.m_HumanBoneName.c_str()).c_str();
            return nullptr;
        }
        int32_t count = 0;
        const int32_t node = findNode(bone.m_TransformName, count);
        if (node == -1)
        {
            error = Format("Transform '%s' for human bone '%s' not found", bone.m_TransformName.c_str(),
                           bone.m_HumanBoneName.c_str())
                        .c_str();
            return nullptr;
        }
        if (count > 1)
        {
            error = Format("Ambiguous Transform '%s' found in hierarchy for human bone '%s'. Transform name mapped to "
                           "a human bone must be unique.",
                           bone.m_TransformName.c_str(), bone.m_HumanBoneName.c_str())
                        .c_str();
            return nullptr;
        }
        humanNode[index] = node;
        limits[index] = &bone.m_Limit;
    }
    const int32_t hips = human ? humanNode[human::kHips] : -1;
    // Rejects both -1, hips not mapped, and 0, hips mapped to the root, which has no parent.
    // std::max keeps the index into bones valid for the message.
    if (human && hips <= 0)
    {
        error = Format("Hips bone '%s' must have a parent", bones[std::max(hips, 0)].m_Name.c_str()).c_str();
        return nullptr;
    }
    auto isAncestorOrSelf = [&](int32_t ancestor, int32_t node)
    {
        for (int32_t n = node; n != -1; n = nodes[n].parent)
            if (n == ancestor)
                return true;
        return false;
    };
    if (human)
        for (int32_t b = 1; b < human::kHumanBoneCount; ++b)
        {
            if (humanNode[b] == -1)
                continue;
            // Climbs past optional bones and non-body bones to the nearest required one. If a
            // bone's direct parent is optional, the comparison is made with the next required bone
            // above it, so leaving the optional one out doesn't matter. The range test must come
            // before HumanRequiredBone, which is asked about body bones only.
            int32_t up = human::HumanBoneParent(b);
            while (up != -1 && !(up < human::kBodyBoneCount && human::HumanRequiredBone(up)))
                up = human::HumanBoneParent(up);
            if (up != -1 && humanNode[up] != -1 && !isAncestorOrSelf(humanNode[up], humanNode[b]))
            {
                error = Format("Transform '%s' is not an ancestor of '%s'", bones[humanNode[up]].m_Name.c_str(),
                               bones[humanNode[b]].m_Name.c_str())
                            .c_str();
                return nullptr;
            }
        }

    const uint32_t count = uint32_t(bones.size());
    // The avatar skeleton requests no axes; those live in the human's own skeleton. The poses are
    // attempted only if it exists, and one test below covers all four allocations.
    skeleton::Skeleton* avatarSkeleton = skeleton::CreateSkeleton(count, 0, allocator);
    skeleton::SkeletonPose* poseB = avatarSkeleton ? skeleton::CreateSkeletonPose(*avatarSkeleton, allocator) : nullptr;
    skeleton::SkeletonPose* poseA = avatarSkeleton ? skeleton::CreateSkeletonPose(*avatarSkeleton, allocator) : nullptr;
    skeleton::SkeletonPose* globalB =
        avatarSkeleton ? skeleton::CreateSkeletonPose(*avatarSkeleton, allocator) : nullptr;
    human::Human* humanConstant = nullptr;
    // Captures the pointers by reference, so it releases their current values. That is why globalB
    // is set to null after its early release, and why this must not be called once the constant
    // owns the parts.
    auto fail = [&](const char* message)
    {
        error = message;
        human::DestroyHuman(humanConstant, allocator);
        skeleton::DestroySkeletonPose(globalB, allocator);
        skeleton::DestroySkeletonPose(poseA, allocator);
        skeleton::DestroySkeletonPose(poseB, allocator);
        skeleton::DestroySkeleton(avatarSkeleton, allocator);
        return nullptr;
    };
    if (avatarSkeleton == nullptr || poseB == nullptr || poseA == nullptr || globalB == nullptr)
        return fail("Out of memory building the avatar");
    for (uint32_t i = 0; i < count; ++i)
    {
        avatarSkeleton->m_Node[i].m_ParentId = nodes[i].parent;
        avatarSkeleton->m_ID[i] = nodes[i].id;
        xform& x = poseB->m_X[i];
        x.t = float3(bones[i].m_Position.x, bones[i].m_Position.y, bones[i].m_Position.z, 0.0f);
        x.q = NormalizeOrIdentity(
            float4(bones[i].m_Rotation.x, bones[i].m_Rotation.y, bones[i].m_Rotation.z, bones[i].m_Rotation.w));
        x.s = float3(bones[i].m_Scale.x, bones[i].m_Scale.y, bones[i].m_Scale.z, 1.0f);
    }
    // Both stored poses hold the same local rest pose. globalB is a temporary with parent
    // transforms applied, needed for the human and for the root motion rotation.
    skeleton::SkeletonPoseCopy(*poseB, *poseA);
    skeleton::SkeletonPoseComputeGlobal(*avatarSkeleton, *poseB, *globalB);

    if (human)
    {
        // These borrow the description's strings and serve the human builder's error messages.
        std::vector<const char*> names(count);
        for (uint32_t i = 0; i < count; ++i)
            names[i] = bones[i].m_Name.c_str();
        humanConstant =
            BuildAvatarHuman(description, *avatarSkeleton, *globalB, humanNode, limits, names, allocator, error);
        if (humanConstant == nullptr)
        {
            // BuildAvatarHuman has already put the reason in error, but fail overwrites it while
            // cleaning up. The copy preserves the message for the caller.
            const std::string kept = error;
            fail("");
            error = kept;
            return nullptr;
        }
    }
    // A generic avatar's root motion comes from the bone its description names: the chain of
    // nodes from the root down to it, and the bone's rest rotation in the avatar's space.
    int32_t rootMotionBone = -1;
    skeleton::Skeleton* rootMotionSkeleton = nullptr;
    xform rootMotionX;
    if (!human && !description.m_RootMotionBoneName.empty())
    {
        // The first bone with that name wins; unlike human bones, a repeated name is not rejected
        // here.
        for (uint32_t i = 0; i < count && rootMotionBone == -1; ++i)
            if (bones[i].m_Name == description.m_RootMotionBoneName)
                rootMotionBone = int32_t(i);
        if (rootMotionBone == -1)
        {
            const std::string message =
                Format("Cannot find root motion transform '%s'.", description.m_RootMotionBoneName.c_str()).c_str();
            return fail(message.c_str());
        }
        // Only the rotation is taken from the rest pose; translation and scale keep their default
        // values.
        rootMotionX.q = globalB->m_X[rootMotionBone].q;
        std::vector<int32_t> chain;
        // Inserting at the front turns the upward walk into root-first order. For bone 5 under 2
        // under root 0, the chain is 0, 2, 5, and the parents written below are -1, 0 and 1,
        // positions in the chain rather than avatar nodes.
        for (int32_t n = rootMotionBone; n != -1; n = nodes[n].parent)
            chain.insert(chain.begin(), n);
        rootMotionSkeleton = skeleton::CreateSkeleton(uint32_t(chain.size()), 0, allocator);
        if (rootMotionSkeleton == nullptr)
            return fail("Out of memory building the avatar");
        for (size_t k = 0; k < chain.size(); ++k)
        {
            rootMotionSkeleton->m_Node[k].m_ParentId = int32_t(k) - 1;
            rootMotionSkeleton->m_ID[k] = avatarSkeleton->m_ID[chain[k]];
        }
    }
    // Last use of the global pose was above. Clearing the pointer keeps a later fail from
    // destroying it a second time.
    skeleton::DestroySkeletonPose(globalB, allocator);
    globalB = nullptr;
    animation::AvatarConstant* constant = animation::CreateAvatarConstant(
        avatarSkeleton, poseB, poseA, humanConstant, rootMotionSkeleton, rootMotionBone, rootMotionX, allocator);
    // When creation fails, the parts still belong to this function. fail doesn't know the root
    // motion skeleton, so it is released separately first.
    if (constant == nullptr)
        skeleton::DestroySkeleton(rootMotionSkeleton, allocator);
    if (constant == nullptr)
        return fail("Out of memory building the avatar");
    // Each node's own name: what a hierarchy stripped of its transforms keeps of a bone (the
    // root's child of that name).
    if (uint32_t* names = NewArray<uint32_t>(allocator, count, 4))
    {
        // Hashes the bare name, where m_ID hashes the path: for "Hips/Spine" this entry is the
        // CRC32 of "Spine". Unlike m_ID, the root gets a hash of its name here too.
        for (uint32_t i = 0; i < count; ++i)
            names[i] = CRC32::Compute(bones[i].m_Name.c_str(), bones[i].m_Name.size());
        constant->m_SkeletonNameIDArray.Set(names);
        constant->m_SkeletonNameIDCount = count;
    }
    else
    {
        // The constant now owns the skeleton, poses and human, so it is destroyed as a whole
        // instead of through fail.
        animation::DestroyAvatarConstant(constant, allocator);
        error = "Out of memory building the avatar";
        return nullptr;
    }
    return constant;
}

// --- Avatar ---

DEFINE_OBJECT_FACTORY(Avatar)
IMPLEMENT_REGISTER_CLASS_FULL(Avatar, "Avatar", "", "Animation", 90, KOLVI_OBJECT_FACTORY_NAME(Avatar), nullptr,
                              nullptr, nullptr, nullptr, 0)
IMPLEMENT_OBJECT_SERIALIZE(Avatar)

Avatar::Avatar(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode), m_Allocator(label) {}

Avatar::~Avatar()
{
    ReleaseConstant();
}

// Only the description is serialized. The constant is derived from it and gets rebuilt after
// loading.
template <class TransferFunction> void Avatar::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(1);
    transfer.Transfer(m_HumanDescription, "m_HumanDescription");
}

// Stays false until a constant has been built, even if the description lists human bones.
bool Avatar::IsHuman() const
{
    return m_Constant != nullptr && m_Constant->HasHuman();
}

// Clearing the pointer matters because IsHuman and BuildConstant both take non-null to mean a live
// constant.
void Avatar::ReleaseConstant()
{
    ravelon::animation::DestroyAvatarConstant(m_Constant, m_Allocator);
    m_Constant = nullptr;
}

MessageIdentifier kDidModifyAvatar("OnDidModifyAvatar");

// Rebuilds from the current description. The old constant is released first, so pointers into it
// are invalid from then on, and a failed build leaves the avatar with none.
void Avatar::BuildConstant()
{
    // Must be read before ReleaseConstant clears the pointer.
    const bool rebuilt = m_Constant != nullptr;
    ReleaseConstant();
    // An avatar without skeleton data simply has no constant; this isn't logged as an error.
    if (m_HumanDescription.m_Skeleton.empty())
        return;
    std::string error;
    m_Constant = BuildAvatarConstantFromDescription(m_HumanDescription, m_Allocator, error);
    if (m_Constant == nullptr)
    {
        const core::string message = Format("Avatar '%s': %s", GetName(), error.c_str());
        ErrorStringObject(message.c_str(), GetInstanceID());
    }
    // Users are told only when an earlier constant was replaced, not on the first build. The
    // message is also sent if the new build failed, so receivers have to cope with a null
    // constant.
    if (rebuilt)
        m_UserList.SendMessage(kDidModifyAvatar);
}

void Avatar::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    BuildConstant();
}
