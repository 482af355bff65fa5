#pragma once
// The avatar asset: a rig's human description (which transform plays which human bone, the
// rig's reference pose by transform name, the twist and stretch factors) and the avatar
// constant built from it when the asset loads: the avatar skeleton (one node per reference
// bone, IDs the CRC-32 of the bone's path below the first bone), its reference pose, and,
// when the description maps human bones, the human constant with its joint axes.
//
// A description that fails a rule (no bone for a required human bone, two human bones on
// one transform, a transform named twice, a mapped transform missing from the reference
// skeleton, a bone whose parent is not in it) logs the first failing rule as an error naming
// the avatar, and the avatar keeps no constant: animators then animate generically.
//
// Main thread only; animators read the constant in place (it never changes after load).

#include "Modules/Animation/ravelon/memory/Allocator.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/UserList.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Core/Containers/String.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ravelon
{
    namespace animation
    {
        struct AvatarConstant;
    }
    namespace human
    {
        struct Human;
    }
    namespace skeleton
    {
        struct Skeleton;
        struct SkeletonPose;
    } // namespace skeleton
} // namespace ravelon

struct HumanLimit
{
    Vector3f m_Min = Vector3f(0, 0, 0);
    Vector3f m_Max = Vector3f(0, 0, 0);
    Vector3f m_Value = Vector3f(0, 0, 0);
    float m_Length = 0.0f;
    bool m_Modified = false;

    static const char* GetTypeString() { return "HumanLimit"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct HumanBone
{
    core::string m_TransformName; // the transform
    core::string m_HumanBoneName; // the human bone ("Hips", "Left Thumb Proximal", ...)
    HumanLimit m_Limit;

    static const char* GetTypeString() { return "HumanBone"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct SkeletonBone
{
    core::string m_Name;
    core::string m_ParentName;
    Vector3f m_Position = Vector3f(0, 0, 0);
    Quaternionf m_Rotation = Quaternionf(0, 0, 0, 1);
    Vector3f m_Scale = Vector3f(1, 1, 1);

    static const char* GetTypeString() { return "SkeletonBone"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct HumanDescription
{
    std::vector<HumanBone> m_Human;
    std::vector<SkeletonBone> m_Skeleton;
    float m_ArmTwist = 0.5f;
    float m_ForeArmTwist = 0.5f;
    float m_UpperLegTwist = 0.5f;
    float m_LegTwist = 0.5f;
    float m_ArmStretch = 0.05f;
    float m_LegStretch = 0.05f;
    float m_FeetSpacing = 0.0f;
    float m_GlobalScale = 1.0f;
    core::string m_RootMotionBoneName;
    bool m_HasTranslationDoF = false;
    bool m_SkeletonHasParents = true;

    static const char* GetTypeString() { return "HumanDescription"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

// Rules that need only the description: the required human bones named, no human bone or
// transform twice. `requireHumanBones`: an empty bone list fails too.
bool ValidateHumanDescription(const HumanDescription& description, std::string& error, bool requireHumanBones);

// The avatar constant of a description over its own reference skeleton (null and `error`
// set when a rule fails or the allocator refuses). The caller owns the result
// (ravelon::animation::DestroyAvatarConstant with the same allocator).
ravelon::animation::AvatarConstant* BuildAvatarConstantFromDescription(const HumanDescription& description,
                                                                       RuntimeBaseAllocator& allocator,
                                                                       std::string& error);

// The human over an avatar skeleton: `humanNode` gives each of the 55 human bones its avatar
// node (-1: none), `limits` each bone's description limit (or null), `globalB` the reference
// pose in global form, `nodeNames` each node's transform name for messages. Every mapped node
// and its ancestors up to the hips make the human skeleton. Null with `error` set when the hips
// have no parent node, a mapped node lies outside the hips, or the allocator refuses.
ravelon::human::Human* BuildAvatarHuman(const HumanDescription& description,
                                        const ravelon::skeleton::Skeleton& avatarSkeleton,
                                        const ravelon::skeleton::SkeletonPose& globalB,
                                        const std::vector<int32_t>& humanNode, const HumanLimit* const* limits,
                                        const std::vector<const char*>& nodeNames, RuntimeBaseAllocator& allocator,
                                        std::string& error);

// The human bone index (0..54) of a human bone name, or -1.
int32_t FindHumanBoneIndex(const char* name);

// Sent to the animators that use an avatar when its constant is built anew: what they bound
// points into the old one.
extern MessageIdentifier kDidModifyAvatar;

class Avatar : public NamedObject
{
    DECLARE_OBJECT_CLASS(Avatar, NamedObject)
    DECLARE_OBJECT_SERIALIZE()

  public:
    Avatar(MemLabelId label, ObjectCreationMode mode);

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override {}

    const ravelon::animation::AvatarConstant* GetAvatarConstant() const { return m_Constant; }
    bool HasAvatarConstant() const { return m_Constant != nullptr; }
    bool IsHuman() const;
    const HumanDescription& GetHumanDescription() const { return m_HumanDescription; }
    HumanDescription& GetHumanDescription() { return m_HumanDescription; }
    // Rebuilds the constant from the description (tests and the load); the users of an avatar
    // that had one hear "OnDidModifyAvatar".
    void BuildConstant();
    UserList& GetUserList() { return m_UserList; }

  protected:
    ~Avatar() override;

  private:
    void ReleaseConstant();

    HumanDescription m_HumanDescription;
    ravelon::memory::TrackingHeapAllocator m_Allocator;
    ravelon::animation::AvatarConstant* m_Constant = nullptr;
    UserList m_UserList{this};
};

void RegisterClass_Avatar();
