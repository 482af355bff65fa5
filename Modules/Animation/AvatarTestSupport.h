#pragma once
// A small humanoid rig for tests: a stick figure standing on y = 0 facing +z, with the
// required bones and a chest, named unlike the human bones it plays.

#include "Modules/Animation/Avatar.h"

namespace avatar_test
{
    inline SkeletonBone HumanoidBone(const char* name, const char* parent, float x, float y, float z)
    {
        SkeletonBone b;
        b.m_Name = name;
        b.m_ParentName = parent;
        b.m_Position = Vector3f(x, y, z);
        return b;
    }

    // A small stick figure standing on y = 0, facing +z: the required bones and a chest.
    inline HumanDescription StickFigureDescription()
    {
        HumanDescription d;
        d.m_Skeleton = {
            HumanoidBone("Figure", "", 0, 0, 0),           HumanoidBone("Pelvis", "Figure", 0, 1, 0),
            HumanoidBone("ThighL", "Pelvis", -0.1f, 0, 0), HumanoidBone("ShinL", "ThighL", 0, -0.45f, 0),
            HumanoidBone("FootL", "ShinL", 0, -0.45f, 0),  HumanoidBone("ThighR", "Pelvis", 0.1f, 0, 0),
            HumanoidBone("ShinR", "ThighR", 0, -0.45f, 0), HumanoidBone("FootR", "ShinR", 0, -0.45f, 0),
            HumanoidBone("Back", "Pelvis", 0, 0.1f, 0),    HumanoidBone("Ribs", "Back", 0, 0.2f, 0),
            HumanoidBone("Skull", "Ribs", 0, 0.3f, 0),     HumanoidBone("ArmL", "Ribs", -0.2f, 0.15f, 0),
            HumanoidBone("ElbowL", "ArmL", -0.3f, 0, 0),   HumanoidBone("HandL", "ElbowL", -0.25f, 0, 0),
            HumanoidBone("ArmR", "Ribs", 0.2f, 0.15f, 0),  HumanoidBone("ElbowR", "ArmR", 0.3f, 0, 0),
            HumanoidBone("HandR", "ElbowR", 0.25f, 0, 0),
        };
        const char* const map[][2] = {
            {"Pelvis", "Hips"},     {"ThighL", "LeftUpperLeg"},  {"ShinL", "LeftLowerLeg"},
            {"FootL", "LeftFoot"},  {"ThighR", "RightUpperLeg"}, {"ShinR", "RightLowerLeg"},
            {"FootR", "RightFoot"}, {"Back", "Spine"},           {"Ribs", "Chest"},
            {"Skull", "Head"},      {"ArmL", "LeftUpperArm"},    {"ElbowL", "LeftLowerArm"},
            {"HandL", "LeftHand"},  {"ArmR", "RightUpperArm"},   {"ElbowR", "RightLowerArm"},
            {"HandR", "RightHand"},
        };
        for (const auto& m : map)
        {
            HumanBone b;
            b.m_TransformName = m[0];
            b.m_HumanBoneName = m[1];
            d.m_Human.push_back(b);
        }
        return d;
    }

} // namespace avatar_test
