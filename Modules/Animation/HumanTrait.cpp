/*
 * Builds the bone names and answers queries about the bones by number. Names are composed on
 * request from the body and hand tables in ravelon; InitHumanBoneTraits stores them in one shared
 * vector, which HumanBoneNames exposes and FindBone searches. FindBone also works while that
 * vector is empty, by composing the same names as it goes. The required mask and the parent lookup
 * do not touch the vector.
 */
#include "Modules/Animation/HumanTrait.h"

#include "Modules/Animation/ravelon/Human.h"

#include <cstring>

namespace HumanTrait
{
    namespace
    {
        std::vector<core::string>& NameTable()
        {
            // The vector is held by pointer and never deleted, so no static destructor runs on it
            // at exit; CleanupHumanBoneTraits releases its contents instead.
            static std::vector<core::string>* s_HumanTraitNames = new std::vector<core::string>();
            return *s_HumanTraitNames;
        }

        core::string HandBoneName(const char* side, int32_t k)
        {
            core::string name(side);
            // Rejects negative k too: -1 / 3 is 0 but -1 % 3 is -1, which would reach
            // PhalangeName. The result then is the bare prefix, trailing space included.
            if (k < 0 || k >= ravelon::hand::kHandBoneCount)
                return name;
            name += ravelon::hand::FingerName(k / 3);
            name += " ";
            name += ravelon::hand::PhalangeName(k % 3);
            return name;
        }

        // Hips, the upper and lower legs, the feet, the spine, the head, the upper and lower
        // arms and the hands.
        constexpr uint32_t kRequiredBoneMask = 0xFC8FFu;
    } // namespace

    int32_t BodyBoneCount()
    {
        return ravelon::human::kBodyBoneCount;
    }
    int32_t LeftHandBoneCount()
    {
        return ravelon::hand::kHandBoneCount;
    }
    int32_t RightHandBoneCount()
    {
        return ravelon::hand::kHandBoneCount;
    }
    core::string BodyBoneName(int32_t bone)
    {
        const char* name = ravelon::human::HumanBoneName(bone);
        return core::string(name != nullptr ? name : "");
    }
    core::string LeftHandBoneName(int32_t k)
    {
        return HandBoneName("Left ", k);
    }
    core::string RightHandBoneName(int32_t k)
    {
        return HandBoneName("Right ", k);
    }
    const std::vector<core::string>& HumanBoneNames()
    {
        return NameTable();
    }
    bool IsRequiredBone(int32_t bone)
    {
        // The range test must come first, as shifting a 32-bit value by a negative count or by 32
        // or more is undefined. Bone 11 shifts the mask to 0x1F9, low bit set, so it is required;
        // bone 8 gives 0xFC8, so it is not.
        return bone >= 0 && bone < ravelon::human::kBodyBoneCount && ((kRequiredBoneMask >> bone) & 1u) != 0;
    }
    int32_t GetParentBone(int32_t bone)
    {
        return ravelon::human::HumanBoneParent(bone);
    }
    int32_t FindBone(const char* name)
    {
        if (name == nullptr)
            return -1;
        const std::vector<core::string>& names = NameTable();
        if (!names.empty())
        {
            // The index is the bone number only because InitHumanBoneTraits pushes body, left
            // hand, right hand in that order.
            for (size_t i = 0; i < names.size(); ++i)
                if (names[i] == name)
                    return int32_t(i);
            return -1;
        }
        // Before the table exists (tools, tests): the same names, built on the fly.
        for (int32_t i = 0; i < ravelon::human::kBodyBoneCount; ++i)
            if (BodyBoneName(i) == name)
                return i;
        for (int32_t k = 0; k < ravelon::hand::kHandBoneCount; ++k)
        {
            if (LeftHandBoneName(k) == name)
                return ravelon::human::kLeftHandBoneStart + k;
            if (RightHandBoneName(k) == name)
                return ravelon::human::kRightHandBoneStart + k;
        }
        return -1;
    }
    void InitHumanBoneTraits()
    {
        std::vector<core::string>& names = NameTable();
        // Clearing first keeps a repeated call from appending the names twice.
        names.clear();
        names.reserve(ravelon::human::kHumanBoneCount);
        for (int32_t i = 0; i < ravelon::human::kBodyBoneCount; ++i)
            names.push_back(BodyBoneName(i));
        for (int32_t k = 0; k < ravelon::hand::kHandBoneCount; ++k)
            names.push_back(LeftHandBoneName(k));
        for (int32_t k = 0; k < ravelon::hand::kHandBoneCount; ++k)
            names.push_back(RightHandBoneName(k));
    }
    void CleanupHumanBoneTraits()
    {
        std::vector<core::string>& names = NameTable();
        names.clear();
        // clear() alone keeps the capacity; this asks for the storage back.
        names.shrink_to_fit();
    }
} // namespace HumanTrait
