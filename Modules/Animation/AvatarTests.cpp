/*
 * Checks the humanoid pipeline on a stick figure: a description is built into an avatar constant,
 * muscle values become bone rotations and are read back, and goals, look-ats and twist factors
 * then change the solved pose. One holder owns the built constant, another adds a local, a global
 * and a muscle-zero pose around it. After such a solve the tests compute the global pose again
 * from the local one, so they measure what the local rotations really give. Further tests need no
 * skeleton and check pose blending, masks and the bone and muscle tables.
 */
#include "Modules/Animation/Avatar.h"
#include "Modules/Animation/AvatarTestSupport.h"
#include "Modules/Animation/HumanTrait.h"
#include "Modules/Animation/ravelon/Evaluation.h"
#include "Modules/Animation/ravelon/Human.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace avatar_human_tests
{
    using namespace ravelon;

    HumanDescription StickFigure()
    {
        return avatar_test::StickFigureDescription();
    }

    // Owns one built constant. The allocator is declared first, so it exists when the constructor
    // builds with it and still lives when the destructor body gives the constant back. A rejected
    // description leaves its reason in error and a null constant. Human() dereferences the
    // constant, so check it for null before calling that.
    struct BuiltHumanoid
    {
        memory::HeapAllocator allocator{kMemAnimation};
        animation::AvatarConstant* constant = nullptr;
        std::string error;
        explicit BuiltHumanoid(const HumanDescription& d)
        {
            constant = BuildAvatarConstantFromDescription(d, allocator, error);
        }
        ~BuiltHumanoid() { animation::DestroyAvatarConstant(constant, allocator); }
        const human::Human& Human() const { return *constant->m_Human.Get(); }
    };

    // The absolute dot product treats q and -q as the one rotation they are, and the cap at 1
    // keeps rounding from giving acos a value it answers with NaN. A dot product of 0.7071 gives
    // acos 45 degrees, doubled to a turn of 90. The float just below 1 already gives about 0.04
    // degrees, so a bound smaller than that passes only when the dot product rounds to exactly 1.
    float AngleBetweenDegrees(const float4& a, const float4& b)
    {
        const float d = std::fabs(Dot4(NormalizeOrIdentity(a), NormalizeOrIdentity(b)));
        return 2.0f * std::acos(std::min(d, 1.0f)) * 57.29578f;
    }

    // The indices in the edits follow the order of StickFigureDescription: human entry 0 is the
    // hips, 7 the spine, 8 the chest and 9 the head; skeleton entry 10 is Skull and 13 is HandL.
    // Reordering those lists changes which bone a row breaks. Entry 8 serves three rows because
    // the chest is optional, so spoiling it leaves no required bone missing that could be reported
    // instead.
    TEST(AvatarBuilder, DescriptionRulesNameTheirFirstFailure)
    {
        struct Case
        {
            const char* name;
            void (*edit)(HumanDescription&);
            const char* error;
        } cases[] = {
            {"valid", [](HumanDescription&) {}, ""},
            {"no hips", [](HumanDescription& d) { d.m_Human.erase(d.m_Human.begin()); },
             "Required human bone 'Hips' not found"},
            {"two bones on one transform", [](HumanDescription& d) { d.m_Human[8].m_TransformName = "Back"; },
             "Found duplicate transform 'Back' for human bone 'Chest' and 'Spine'"},
            {"a bone named twice", [](HumanDescription& d) { d.m_Human[8].m_HumanBoneName = "Spine"; },
             "Found duplicate human bone 'Spine' with transform 'Ribs' and 'Back'"},
            {"transform missing", [](HumanDescription& d) { d.m_Human[9].m_TransformName = "Nowhere"; },
             "Transform 'Nowhere' for human bone 'Head' not found"},
            {"hips without parent", [](HumanDescription& d) { d.m_Human[0].m_TransformName = "Figure"; },
             "Hips bone 'Figure' must have a parent"},
            {"parent not in the skeleton", [](HumanDescription& d) { d.m_Skeleton[10].m_ParentName = "Elsewhere"; },
             "Transform 'Skull' parent 'Elsewhere' must be included in the HumanDescription Skeleton"},
            {"limb outside its chain", [](HumanDescription& d) { d.m_Skeleton[13].m_ParentName = "Ribs"; },
             "Transform 'ElbowL' is not an ancestor of 'HandL'"},
            {"unknown bone", [](HumanDescription& d) { d.m_Human[8].m_HumanBoneName = "Tail"; },
             "Unknown human bone 'Tail'"},
        };
        for (const Case& c : cases)
        {
            // Each row edits its own description, so the damage of one doesn't reach the next. The
            // two duplicate messages name the later entry first: entry 8 (Chest, Ribs), then entry
            // 7 (Spine, Back).
            HumanDescription d = StickFigure();
            c.edit(d);
            BuiltHumanoid built(d);
            EXPECT_EQ(built.error, c.error) << c.name;
            EXPECT_EQ(built.constant != nullptr, std::string(c.error).empty()) << c.name;
        }
    }

    TEST(AvatarBuilder, HumanSkeletonKeepsTheMappedBonesBehindTheHipsParent)
    {
        BuiltHumanoid built(StickFigure());
        ASSERT_NE(built.constant, nullptr) << built.error;
        ASSERT_TRUE(built.constant->HasHuman());
        const human::Human& h = built.Human();
        const skeleton::Skeleton& hs = *h.m_Skeleton.Get();
        EXPECT_EQ(hs.m_Count, 17u); // every bone but the figure's root, plus the hips' parent
        EXPECT_EQ(hs.m_ID[0], 0u);  // the figure root's path is ""
        // A parent index below the child's lets a single pass from the front compute global
        // transforms, with each parent done before its children. Node 0 is the root, so the check
        // starts at 1.
        for (uint32_t i = 1; i < hs.m_Count; ++i)
            EXPECT_LT(hs.m_Node[i].m_ParentId, int32_t(i));
        // Each human node maps to the avatar node with its ID and back.
        for (uint32_t i = 0; i < built.constant->m_HumanSkeletonIndexCount; ++i)
        {
            const int32_t a = built.constant->m_HumanSkeletonIndexArray[i];
            // Stops the test before a negative index is used as a subscript in the two checks that
            // follow.
            ASSERT_GE(a, 0);
            EXPECT_EQ(built.constant->m_AvatarSkeleton->m_ID[a], hs.m_ID[i]);
            EXPECT_EQ(built.constant->m_HumanSkeletonReverseIndexArray[a], int32_t(i));
        }
        EXPECT_EQ(h.m_HumanBoneIndex[human::kUpperChest], -1);
        EXPECT_EQ(h.m_HumanBoneIndex[human::kNeck], -1);
        // Neck mass went to the chest through the missing upper chest.
        EXPECT_EQ(h.m_HumanBoneMass[human::kNeck], 0.0f);
        EXPECT_GT(h.m_HumanBoneMass[human::kChest], 0.0f);
        // Scale is the height of the centre of mass; the body frame faces the figure's way.
        EXPECT_NEAR(h.m_Scale, h.m_RootX.t.y, 1e-6f);
        // The hips stand at 1, the feet at 1 - 0.45 - 0.45 = 0.1 and the head at 1 + 0.1 + 0.2 +
        // 0.3 = 1.6. A centre of mass between 0.8 and 1.3 therefore lies around the hips and the
        // chest.
        EXPECT_GT(h.m_Scale, 0.8f);
        EXPECT_LT(h.m_Scale, 1.3f);
        EXPECT_LT(AngleBetweenDegrees(h.m_RootX.q, kQuaternionIdentity), 1e-3f);
    }

    // Writes three muscle values to one node and reads them back from the rotation they made. An
    // axis with a zero limit turns by nothing, whatever its value, so the value can't come back:
    // 0.9 on the lower leg's second axis and 0.5 on the foot's first both read 0.
    TEST(HumanMuscles, ConversionsRoundTripWithinTheLimits)
    {
        BuiltHumanoid built(StickFigure());
        ASSERT_NE(built.constant, nullptr) << built.error;
        const human::Human& h = built.Human();
        const skeleton::Skeleton& s = *h.m_Skeleton.Get();
        memory::HeapAllocator heap(kMemAnimation);
        skeleton::SkeletonPose* pose = skeleton::CreateSkeletonPose(s, heap);
        struct Case
        {
            int32_t bone;
            float4 muscles;
            float4 expected; // what comes back (a zero-limit axis reads 0)
        } cases[] = {
            {human::kSpine, {0.3f, -0.2f, 0.5f, 0}, {0.3f, -0.2f, 0.5f, 0}},
            {human::kLeftUpperArm, {-0.4f, 0.6f, 0.25f, 0}, {-0.4f, 0.6f, 0.25f, 0}},
            {human::kRightUpperLeg, {0.1f, -0.5f, -0.7f, 0}, {0.1f, -0.5f, -0.7f, 0}},
            {human::kLeftLowerLeg, {0.2f, 0.9f, -0.6f, 0}, {0.2f, 0.0f, -0.6f, 0}},
            {human::kRightLowerArm, {0.0f, 0.0f, 1.0f, 0}, {0.0f, 0.0f, 1.0f, 0}},
            {human::kLeftFoot, {0.5f, 0.4f, -0.3f, 0}, {0.0f, 0.4f, -0.3f, 0}},
        };
        for (const Case& c : cases)
        {
            // A bone number is not a node number: the skeleton has its own order, and a bone the
            // figure lacks maps to -1. New rows may therefore name only bones that
            // StickFigureDescription maps.
            const int32_t node = h.m_HumanBoneIndex[c.bone];
            skeleton::SkeletonMusclesToNode(s, *pose, c.muscles, node);
            const float4 back = skeleton::SkeletonNodeToMuscles(s, *pose, node);
            for (int i = 0; i < 3; ++i)
                EXPECT_NEAR(back[i], c.expected[i], 1e-4f) << human::HumanBoneName(c.bone) << " axis " << i;
        }
        skeleton::DestroySkeletonPose(pose, heap);
    }

    TEST(HumanMuscles, DefaultAxesReadEulerAngles)
    {
        memory::HeapAllocator heap(kMemAnimation);
        // Two nodes share one axes entry: node 1 takes entry 0 with its default values, while node
        // 0 is left without axes for the second half of the test.
        skeleton::Skeleton* s = skeleton::CreateSkeleton(2, 1, heap);
        s->m_Node[1].m_ParentId = 0;
        s->m_Node[1].m_AxesId = 0;
        skeleton::SkeletonPose* pose = skeleton::CreateSkeletonPose(*s, heap);
        const float4 angles(0.3f, -0.2f, 0.4f, 0);
        skeleton::SkeletonMusclesToNode(*s, *pose, angles, 1);
        const float4 back = skeleton::SkeletonNodeToMuscles(*s, *pose, 1);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(back[i], angles[i], 1e-5f);
        // A half turn (w = 0) converts without dividing by zero on a node without axes.
        pose->m_X[0].q = float4(1, 0, 0, 0);
        const float4 m = skeleton::SkeletonNodeToMuscles(*s, *pose, 0);
        // isfinite rejects infinity as well as NaN, the two results that a division by w = 0 could
        // leave.
        EXPECT_TRUE(std::isfinite(m.x));
        skeleton::DestroySkeletonPose(pose, heap);
        skeleton::DestroySkeleton(s, heap);
    }

    // A joint frame from its bone: without a usable bone (the target where the node is, or a
    // bone along the reference axis) the frame is the identity and the length |ratio|; a
    // negative ratio turns the frame's x axis back towards the node's parent.
    TEST(HumanMuscles, SetupAxesFramesTheBoneOrFallsBackToTheIdentity)
    {
        memory::HeapAllocator heap(kMemAnimation);
        skeleton::Skeleton* s = skeleton::CreateSkeleton(2, 1, heap);
        s->m_Node[1].m_ParentId = 0;
        s->m_Node[1].m_AxesId = 0;
        skeleton::SkeletonPose* global = skeleton::CreateSkeletonPose(*s, heap);
        skeleton::AxesDefinition definition{};
        // With an identity here the returned pre-rotation is the frame times (0, 0, 0, -1), the
        // same rotation with its sign turned. That is why the check against PostQ takes the
        // absolute dot product.
        definition.m_PreQ = float4(0, 0, 0, 1);
        definition.m_RefAxis = float4(0, 0, 1, 0);
        // Limits go in as degrees and are stored as radians: -45 becomes about -0.785 and 60 about
        // 1.047. The sign (1, -1, 1) times (-1, 1, -1) gives -1 on all three axes.
        definition.m_LimitMin = float4(-90, -45, -30, 0);
        definition.m_LimitMax = float4(90, 45, 60, 0);
        definition.m_Sgn = float4(1, -1, 1, 0);
        definition.m_Type = 1;
        struct Case
        {
            const char* name;
            float3 target;
            float4 reference;
            float ratio;
            float3 x; // where the frame takes the x axis
            float length;
        };
        // The first two rows have no usable bone: one of length 0, and one of length 3 that runs
        // along the reference. Both keep the x axis and report the ratio, 2, as the length. The
        // other two have a bone of length 3 along y, and with a ratio of 1 or -1 the length stays
        // 3 while the sign picks the direction.
        const Case cases[] = {
            {"target on the node", float3(0, 0, 0, 0), float4(0, 0, 1, 0), 2.0f, float3(1, 0, 0, 0), 2.0f},
            {"bone along the reference", float3(0, 0, 3, 0), float4(0, 0, 1, 0), 2.0f, float3(1, 0, 0, 0), 2.0f},
            {"bone up", float3(0, 3, 0, 0), float4(0, 0, 1, 0), 1.0f, float3(0, 1, 0, 0), 3.0f},
            {"negative ratio", float3(0, 3, 0, 0), float4(0, 0, 1, 0), -1.0f, float3(0, -1, 0, 0), 3.0f},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            global->m_X[0].t = c.target;
            global->m_X[1].t = float3(0, 0, 0, 0);
            definition.m_RefAxis = c.reference;
            // Frames node 1 towards node 0. The result goes into axes entry 0, which each row
            // overwrites, so one skeleton can serve them all; only the pre-rotation is returned.
            const float4 pre = skeleton::SkeletonSetupAxes(*s, *global, definition, 1, 0, false, c.ratio);
            const skeleton::Axes& axes = s->m_AxesArray[0];
            EXPECT_NEAR(axes.m_Length, c.length, 1e-5f);
            // Rotating the unit x axis by PostQ shows where the frame points. A row can then state
            // a plain direction and need not fix the turn about the bone, which a whole quaternion
            // would include.
            const float3 x = QuatRotate(axes.m_PostQ, float3(1, 0, 0, 0));
            for (int i = 0; i < 3; ++i)
                EXPECT_NEAR(x[i], c.x[i], 1e-5f) << "axis " << i;
            // Degrees to radians, and the sign turned by (-1, 1, -1) when not mirrored.
            EXPECT_FLOAT_EQ(axes.m_LimitMin.y, -45 * 0.017453292f);
            EXPECT_FLOAT_EQ(axes.m_LimitMax.z, 60 * 0.017453292f);
            EXPECT_EQ(axes.m_Sgn.x, -1.0f);
            EXPECT_EQ(axes.m_Sgn.y, -1.0f);
            EXPECT_EQ(axes.m_Sgn.z, -1.0f);
            EXPECT_EQ(axes.m_Type, 1u);
            // Unmirrored, the pre-rotation is (x, y, z, -w) of the definition's times the frame.
            EXPECT_NEAR(std::fabs(Dot4(pre, axes.m_PostQ)), 1.0f, 1e-5f);
        }
        // A node without axes returns the ratio.
        EXPECT_EQ(skeleton::SkeletonSetupAxes(*s, *global, definition, 0, -1, true, 0.75f).x, 0.75f);
        skeleton::DestroySkeletonPose(global, heap);
        skeleton::DestroySkeleton(s, heap);
    }

    // Holds a built figure and the poses the solver tests work on. Members are destroyed in
    // reverse order after the destructor body, so the heap and the avatar are still there when the
    // poses are freed. The constructor uses Human() without a null check and so relies on the
    // stick figure's description being valid.
    struct RetargetFixture
    {
        BuiltHumanoid built{StickFigure()};
        memory::HeapAllocator heap{kMemAnimation};
        skeleton::SkeletonPose* local = nullptr;
        skeleton::SkeletonPose* global = nullptr;
        skeleton::SkeletonPose* zero = nullptr; // every muscle 0
        human::HumanPose work;
        RetargetFixture()
        {
            const skeleton::Skeleton& s = *built.Human().m_Skeleton.Get();
            local = skeleton::CreateSkeletonPose(s, heap);
            global = skeleton::CreateSkeletonPose(s, heap);
            zero = skeleton::CreateSkeletonPose(s, heap);
            // A default pose has each muscle at 0, so this solve yields the baseline, which has to
            // be copied out of local before the next Retarget overwrites it. The baseline is not
            // the modelled rest pose: the figure's straight limbs need muscle values other than 0.
            Retarget(human::HumanPose());
            skeleton::SkeletonPoseCopy(*local, *zero);
        }
        ~RetargetFixture()
        {
            skeleton::DestroySkeletonPose(local, heap);
            skeleton::DestroySkeletonPose(global, heap);
            skeleton::DestroySkeletonPose(zero, heap);
        }
        // Overwrites local, global and work on each call, so a test that compares before and after
        // has to copy the values it needs first.
        void Retarget(const human::HumanPose& pose)
        {
            human::HumanRetarget(built.Human(), pose, nullptr, xform(), work, *local, *global);
        }
        // Compares local rotations, so a bone that is only carried along by a turning parent
        // counts as unmoved. The bone must be mapped: an index of -1 would read in front of the
        // array, so loops over all bones test for it before calling.
        float TurnOf(int32_t bone, const skeleton::SkeletonPose& from) const
        {
            const int32_t node = built.Human().m_HumanBoneIndex[bone];
            return AngleBetweenDegrees(local->m_X[node].q, from.m_X[node].q);
        }
    };

    TEST(HumanRetarget, TheMusclesOfTheRestPoseGiveTheRestPoseBack)
    {
        RetargetFixture f;
        const human::Human& h = f.built.Human();
        const skeleton::SkeletonPose& rest = *h.m_SkeletonPose.Get();
        human::HumanPose pose;
        human::HumanPoseFromSkeleton(h, rest, pose);
        // The stick figure's straight limbs are not the muscles' middle.
        EXPECT_GT(pose.m_DoFArray[42], 0.9f); // Left Forearm Stretch: a straight arm is stretched
        f.Retarget(pose);
        // Starts at 1 because the hips, bone 0, follow the root transform, and the root of the
        // posed figure is looked at separately below.
        for (int32_t bone = 1; bone < human::kBodyBoneCount; ++bone)
            if (h.m_HumanBoneIndex[bone] != -1)
            {
                // The bound lies under the smallest non-zero angle the helper can return, about
                // 0.04 degrees, so the two rotations have to agree to the last rounding step.
                EXPECT_LT(f.TurnOf(bone, rest), 2e-2f) << human::HumanBoneName(bone);
            }
        // An identity root puts the centre of mass on the skeleton's root...
        const float3 c = human::HumanCenterOfMass(h, *f.global);
        EXPECT_NEAR(c.x, 0.0f, 1e-5f);
        EXPECT_NEAR(c.y, 0.0f, 1e-5f);
        EXPECT_NEAR(c.z, 0.0f, 1e-5f);
        // ... and a root one human scale up stands the figure where it was modelled.
        pose.m_RootX.t = float3(0, 1, 0, 0);
        f.Retarget(pose);
        // The foot hangs two leg bones below the hips: 1 - 0.45 - 0.45 = 0.1. The root's y of 1
        // counts in human scales, and one scale is the height of the centre of mass, so the figure
        // regains its modelled height.
        EXPECT_NEAR(f.global->m_X[h.m_HumanBoneIndex[human::kLeftFoot]].t.y, 0.1f, 1e-3f);
        EXPECT_NEAR(f.global->m_X[h.m_HumanBoneIndex[human::kHips]].t.y, 1.0f, 1e-3f);
    }

    TEST(HumanRetarget, EachMuscleTurnsItsOwnBoneByItsLimit)
    {
        struct Case
        {
            int32_t muscle;
            int32_t bone;
            float value;
            // The size of the turn is the value times the limit on that side: a forearm stretch of
            // -0.5 against a limit of 80 gives 40 degrees, and a head nod of 0.25 against 40 gives
            // 10. The sign is lost, as the helper measures an unsigned angle.
            float degrees;
        } cases[] = {
            {42, human::kLeftLowerArm, 1.0f, 80.0f},  // Left Forearm Stretch
            {42, human::kLeftLowerArm, -0.5f, 40.0f}, // half the negative limit
            {24, human::kLeftLowerLeg, 1.0f, 80.0f},  // Left Lower Leg Stretch
            {0, human::kSpine, 1.0f, 40.0f},          // Spine Front-Back
            {41, human::kLeftUpperArm, -1.0f, 90.0f}, // Left Arm Twist In-Out
            {53, human::kRightHand, 0.5f, 40.0f},     // Right Hand Down-Up
            {12, human::kHead, 0.25f, 10.0f},         // Head Nod Down-Up
        };
        for (const Case& c : cases)
        {
            // A new fixture for each row, so the only difference from its muscle-zero pose is the
            // one muscle set here.
            RetargetFixture f;
            human::HumanPose pose;
            pose.m_DoFArray[c.muscle] = c.value;
            f.Retarget(pose);
            EXPECT_NEAR(f.TurnOf(c.bone, *f.zero), c.degrees, 0.05f) << human::HumanMuscleName(c.muscle);
            // No other mapped bone may turn in its local space, which shows that the muscle drives
            // a single bone. Bones that the figure lacks are passed over because they have no node
            // to compare.
            for (int32_t other = 1; other < human::kBodyBoneCount; ++other)
                if (other != c.bone && f.built.Human().m_HumanBoneIndex[other] != -1)
                {
                    EXPECT_LT(f.TurnOf(other, *f.zero), 1e-2f)
                        << human::HumanMuscleName(c.muscle) << " moved " << human::HumanBoneName(other);
                }
        }
    }

    TEST(HumanRetarget, MusclesOfAbsentBonesMoveToTheirNeighbours)
    {
        RetargetFixture f;
        human::HumanPose pose;
        pose.m_DoFArray[9] = 0.5f; // Neck Nod Down-Up, no neck: the head nods instead
        f.Retarget(pose);
        // The head nods by 40 degrees at a value of 1 (0.25 gave 10 in the test before), so the
        // neck's 0.5 turns it by 20.
        EXPECT_NEAR(f.TurnOf(human::kHead, *f.zero), 20.0f, 0.05f);
        // The work pose holds the muscles as they were applied.
        EXPECT_EQ(f.work.m_DoFArray[9], 0.0f);
        EXPECT_EQ(f.work.m_DoFArray[12], 0.5f);
        EXPECT_EQ(pose.m_DoFArray[9], 0.5f) << "the source pose is left alone";
    }

    TEST(HumanIK, AHandGoalPullsTheHandOntoItOrStraightensTheArmTowardsIt)
    {
        struct Case
        {
            const char* name;
            // The arm reaches 0.3 + 0.25 = 0.55 from the shoulder. The first three offsets are
            // about 0.41, 0.37 and 0.21 long and can be met by bending the elbow; the last is
            // about 0.71 long, so the hand can only point at it.
            float3 offset; // from the shoulder
            bool reachable;
        } cases[] = {
            {"in front", {-0.3f, -0.2f, 0.2f, 0}, true},
            {"above", {-0.1f, 0.35f, 0.05f, 0}, true},
            {"close in", {-0.15f, -0.1f, 0.1f, 0}, true},
            {"out of reach", {-0.5f, -0.4f, 0.3f, 0}, false},
        };
        for (const Case& c : cases)
        {
            RetargetFixture f;
            human::HumanPose pose;
            pose.m_RootX.t = float3(0, 1, 0, 0);
            f.Retarget(pose);
            const human::Human& h = f.built.Human();
            const int32_t top = h.m_HumanBoneIndex[human::kLeftUpperArm];
            const int32_t hand = h.m_HumanBoneIndex[human::kLeftHand];
            const int32_t right = h.m_HumanBoneIndex[human::kRightHand];
            const float3 shoulder = f.global->m_X[top].t;
            // Copied before the solve to serve as a control: a goal for the left hand must leave
            // the right arm where it was.
            const float3 rightBefore = f.global->m_X[right].t;
            human::HumanPose goals;
            goals.m_GoalArray[human::kLeftHandGoal].m_X.t = shoulder + c.offset;
            goals.m_GoalArray[human::kLeftHandGoal].m_WeightT = 1.0f;
            // Setting a weight is what makes a goal count. A default pose has no active goal, as
            // the last line of the test confirms, so without this the solve could pass with
            // nothing to do.
            ASSERT_TRUE(human::HumanPoseHasActiveGoals(goals));
            human::HumanSolveIK(h, goals, *f.local, *f.global);
            skeleton::SkeletonPose* check = skeleton::CreateSkeletonPose(*h.m_Skeleton.Get(), f.heap);
            // Builds the global pose again from the solved local one. A solver that moved only its
            // global pose, and left the local rotations behind, would fail here.
            skeleton::SkeletonPoseComputeGlobal(*h.m_Skeleton.Get(), *f.local, *check);
            const float3 toHand = check->m_X[hand].t - shoulder;
            const float3 toGoal = c.offset;
            if (c.reachable)
                for (int i = 0; i < 3; ++i)
                    EXPECT_NEAR(toHand[i], toGoal[i], 2e-3f) << c.name << " axis " << i;
            else
            {
                // The cross product vanishes when the hand lies on the line through shoulder and
                // goal. The length check after it shows that the hand stops short of the goal, so
                // the arm was not lengthened to reach it.
                const float3 side = Cross(toHand, toGoal);
                EXPECT_LT(std::sqrt(Dot3(side, side)), 2e-3f) << c.name; // on the line to the goal
                EXPECT_LT(Dot3(toHand, toHand), Dot3(toGoal, toGoal)) << c.name;
            }
            for (int i = 0; i < 3; ++i)
                EXPECT_NEAR(check->m_X[right].t[i], rightBefore[i], 1e-5f) << c.name << ": the other hand stays";
            skeleton::DestroySkeletonPose(check, f.heap);
        }
        EXPECT_FALSE(human::HumanPoseHasActiveGoals(human::HumanPose()));
    }

    // A goal's rotation is the joint frame the hand or foot is to take (as a clip's goals and the
    // foot goals of the retarget hold it): a full rotation weight gives the bone that frame, half
    // the weight part of the way.
    TEST(HumanIK, ARotationGoalGivesTheBoneItsJointFrame)
    {
        for (const int32_t goal : {int32_t(human::kLeftHandGoal), int32_t(human::kRightFootGoal)})
            for (const float weight : {1.0f, 0.5f})
            {
                SCOPED_TRACE(testing::Message() << "goal " << goal << " weight " << weight);
                // Solving changes local and global in place, so each pairing of goal and weight
                // starts from its own fixture.
                RetargetFixture f;
                human::HumanPose pose;
                pose.m_RootX.t = float3(0, 1, 0, 0);
                f.Retarget(pose);
                const human::Human& h = f.built.Human();
                const skeleton::Skeleton& s = *h.m_Skeleton.Get();
                const int32_t end =
                    h.m_HumanBoneIndex[goal == human::kLeftHandGoal ? human::kLeftHand : human::kRightFoot];
                // A bone's global rotation and its joint frame differ by the axes' own rotation.
                // Converting here puts the start, the result and the goal in the same terms, as
                // the goal is given as a joint frame.
                const float4 before = human::AxesFrameFromRotation(s, end, f.global->m_X[end].q);
                human::HumanPose goals;
                goals.m_GoalArray[goal].m_X.q = NormalizeOrIdentity(float4(0.3f, -0.5f, 0.2f, 0.8f));
                // Only the rotation weight is set; the translation weight keeps its default of 0,
                // so the goal's position doesn't pull the limb.
                goals.m_GoalArray[goal].m_WeightR = weight;
                human::HumanSolveIK(h, goals, *f.local, *f.global);
                skeleton::SkeletonPose* check = skeleton::CreateSkeletonPose(s, f.heap);
                skeleton::SkeletonPoseComputeGlobal(s, *f.local, *check);
                const float4 frame = human::AxesFrameFromRotation(s, end, check->m_X[end].q);
                skeleton::DestroySkeletonPose(check, f.heap);
                const float4 wanted = goals.m_GoalArray[goal].m_X.q;
                const float toGoal = AngleBetweenDegrees(frame, wanted);
                if (weight == 1.0f)
                    EXPECT_LT(toGoal, 0.1f);
                else
                {
                    // Half the weight has to land strictly between: nearer than at the start, yet
                    // more than a degree away. That catches a solver that treats any non-zero
                    // weight as full, and one that ignores it.
                    EXPECT_GT(toGoal, 1.0f);
                    EXPECT_LT(toGoal, AngleBetweenDegrees(before, wanted));
                }
            }
    }

    // The head looks along its joint frame's -y axis: a look-at with full head weight turns it
    // onto the target, half the weight part of the way, none leaves it; the body weight turns
    // the spine and chest too.
    TEST(HumanIK, ALookAtTurnsTheHeadTowardsItsTarget)
    {
        struct Case
        {
            const char* name;
            float4 weights; // clamp, body, head, eyes
            // Bounds on the angle left between look axis and target after the solve. The
            // full-weight rows must end within half a degree, half weight between 5 and 40, and
            // the row without weights must still be at least 20 off, which shows that the target
            // didn't lie straight ahead.
            float maxDegreesLeft, minDegreesLeft;
            bool spineMoves;
        } cases[] = {
            {"head", {0, 0, 1, 0}, 0.5f, 0.0f, false},
            {"half head", {0, 0, 0.5f, 0}, 40.0f, 5.0f, false},
            {"body and head", {0, 1, 1, 0}, 0.5f, 0.0f, true},
            {"nothing", {0, 0, 0, 0}, 90.0f, 20.0f, false},
        };
        for (const Case& c : cases)
        {
            RetargetFixture f;
            human::HumanPose pose;
            pose.m_RootX.t = float3(0, 1, 0, 0);
            f.Retarget(pose);
            const human::Human& h = f.built.Human();
            const skeleton::Skeleton& s = *h.m_Skeleton.Get();
            const int32_t head = h.m_HumanBoneIndex[human::kHead];
            const int32_t spine = h.m_HumanBoneIndex[human::kSpine];
            // A copy, since the solve rewrites the local pose that it will be compared with.
            const float4 spineBefore = f.local->m_X[spine].q;
            // The target is fixed in global space before the solve. Its offset lies about 57
            // degrees away from +z, the way the figure was modelled to face.
            const float3 target = f.global->m_X[head].t + float3(1.5f, 0.4f, 1.0f, 0);
            // Works out the angle from the local pose as it is at the time of the call, so the
            // same lambda serves before and after the solve. The head's position is read anew as
            // well, because a turning spine moves the head and with it the line to the target.
            auto lookAngle = [&]()
            {
                skeleton::SkeletonPose* g = skeleton::CreateSkeletonPose(s, f.heap);
                skeleton::SkeletonPoseComputeGlobal(s, *f.local, *g);
                const skeleton::Axes& axes = s.m_AxesArray[s.m_Node[head].m_AxesId];
                // The head's global rotation times its axes' PostQ is the joint frame, whose -y
                // axis is the direction of the look. The clamp below keeps a rounded cosine such
                // as 1.0000001 from turning into NaN.
                const float3 look =
                    QuatRotate(NormalizeOrIdentity(QuatMul(g->m_X[head].q, axes.m_PostQ)), float3(0, -1, 0, 0));
                const float3 to = target - g->m_X[head].t;
                skeleton::DestroySkeletonPose(g, f.heap);
                const float cosine = Dot3(look, to) / std::sqrt(Dot3(look, look) * Dot3(to, to));
                return std::acos(std::clamp(cosine, -1.0f, 1.0f)) * 57.29578f;
            };
            const float before = lookAngle();
            human::HumanPose goals;
            goals.m_LookAtPosition = target;
            goals.m_LookAtWeight = c.weights;
            human::HumanSolveIK(h, goals, *f.local, *f.global);
            const float after = lookAngle();
            EXPECT_LE(after, c.maxDegreesLeft) << c.name << " (from " << before << ")";
            EXPECT_GE(after, c.minDegreesLeft) << c.name << " (from " << before << ")";
            // Compares two truth values, so it fails both when the spine should turn and doesn't
            // and when it turns without a body weight. Half a degree separates a real turn from
            // rounding.
            EXPECT_EQ(AngleBetweenDegrees(f.local->m_X[spine].q, spineBefore) > 0.5f, c.spineMoves) << c.name;
        }
    }

    // A figure with eyes: the eyes weight turns each eye to look along its joint frame's x axis
    // at the target, and with both eyes the head aims from the point between them.
    TEST(HumanIK, TheEyesLookAtTheTargetAndTheHeadAimsFromBetweenThem)
    {
        // Adds two eyes under Skull, 0.04 to either side, 0.1 up and 0.09 forward. RetargetFixture
        // always builds the plain figure, so the loop below sets up its own avatar and poses and
        // has to free them at the end of each pass.
        HumanDescription d = StickFigure();
        d.m_Skeleton.push_back(avatar_test::HumanoidBone("EyeL", "Skull", -0.04f, 0.1f, 0.09f));
        d.m_Skeleton.push_back(avatar_test::HumanoidBone("EyeR", "Skull", 0.04f, 0.1f, 0.09f));
        const char* const eyeBones[][2] = {{"EyeL", "LeftEye"}, {"EyeR", "RightEye"}};
        for (const auto& m : eyeBones)
        {
            HumanBone b;
            b.m_TransformName = m[0];
            b.m_HumanBoneName = m[1];
            d.m_Human.push_back(b);
        }
        struct Case
        {
            const char* name;
            float4 weights; // clamp, body, head, eyes
            bool eyesLook, headLooksFromBetweenTheEyes;
        } cases[] = {
            {"eyes", {0, 0, 0, 1}, true, false},
            {"head", {0, 0, 1, 0}, false, true},
            {"head and eyes", {0, 0, 1, 1}, true, true},
        };
        for (const Case& c : cases)
        {
            BuiltHumanoid built(d);
            ASSERT_NE(built.constant, nullptr) << built.error;
            const human::Human& h = built.Human();
            const skeleton::Skeleton& s = *h.m_Skeleton.Get();
            memory::HeapAllocator heap{kMemAnimation};
            skeleton::SkeletonPose* local = skeleton::CreateSkeletonPose(s, heap);
            skeleton::SkeletonPose* global = skeleton::CreateSkeletonPose(s, heap);
            human::HumanPose work, pose;
            pose.m_RootX.t = float3(0, 1, 0, 0);
            human::HumanRetarget(h, pose, nullptr, xform(), work, *local, *global);
            const int32_t head = h.m_HumanBoneIndex[human::kHead];
            const int32_t eyes[] = {h.m_HumanBoneIndex[human::kLeftEye], h.m_HumanBoneIndex[human::kRightEye]};
            // The eyes must have been mapped, or the positions read through these indices would
            // lie outside the pose.
            ASSERT_GE(eyes[0], 0);
            ASSERT_GE(eyes[1], 0);
            const float3 target = global->m_X[head].t + float3(1.2f, 0.3f, 1.5f, 0);
            human::HumanPose goals;
            goals.m_LookAtPosition = target;
            goals.m_LookAtWeight = c.weights;
            human::HumanSolveIK(h, goals, *local, *global);
            skeleton::SkeletonPose* g = skeleton::CreateSkeletonPose(s, heap);
            skeleton::SkeletonPoseComputeGlobal(s, *local, *g);
            // Degrees between a node's look axis (in its joint frame) and the line from `from`
            // to the target.
            auto missed = [&](int32_t node, const float3& axis, const float3& from)
            {
                // Takes the axis and the starting point separately, because the checks use the
                // same joint frame with different ones: x from the eye itself, -y for the head
                // from two different origins.
                const float3 look = QuatRotate(human::AxesFrameFromRotation(s, node, g->m_X[node].q), axis);
                const float3 to = target - from;
                const float cosine = Dot3(look, to) / std::sqrt(Dot3(look, look) * Dot3(to, to));
                return std::acos(std::clamp(cosine, -1.0f, 1.0f)) * 57.29578f;
            };
            for (const int32_t eye : eyes)
            {
                const float off = missed(eye, float3(1, 0, 0, 0), g->m_X[eye].t);
                // The row without an eyes weight sets no expectation here; the eyes are then
                // simply carried along by the head.
                if (c.eyesLook)
                {
                    EXPECT_LT(off, 0.05f) << c.name;
                }
            }
            const skeleton::SkeletonPose& rest = *h.m_SkeletonPose.Get();
            // The rest positions are relative to the eyes' parent, the head, so their mean, (0,
            // 0.1, 0.09), is a point in head space.
            const float3 between = (rest.m_X[eyes[0]].t + rest.m_X[eyes[1]].t) * 0.5f;
            // Takes that point into global space in the usual order: scale, then rotate, then add
            // the head's position. The pose after the solve is used, so the point has moved with
            // the head.
            const float3 origin = g->m_X[head].t + QuatRotate(g->m_X[head].q, Mul(g->m_X[head].s, between));
            const float fromBetween = missed(head, float3(0, -1, 0, 0), origin);
            const float fromHead = missed(head, float3(0, -1, 0, 0), g->m_X[head].t);
            if (c.headLooksFromBetweenTheEyes)
            {
                EXPECT_LT(fromBetween, 0.5f) << c.name;
                // Tells the two possible origins apart: an offset of 0.1 across a line about 1.94
                // long changes its direction by about 3 degrees. Without this check a head that
                // aimed from its own centre could go unnoticed.
                EXPECT_GT(fromHead, 1.0f) << c.name << ": the eyes sit off the head's own line";
            }
            skeleton::DestroySkeletonPose(g, heap);
            skeleton::DestroySkeletonPose(local, heap);
            skeleton::DestroySkeletonPose(global, heap);
        }
    }

    TEST(HumanPoses, AccumulationAndLayerBlendsWeighTheirSources)
    {
        human::HumanPose a, b, sum;
        a.m_DoFArray[3] = 1.0f;
        b.m_DoFArray[3] = -1.0f;
        a.m_RootX.t = float3(2, 0, 0, 0);
        b.m_RootX.q = NormalizeOrIdentity(float4(0, 1, 0, 1)); // 90 degrees about y
        // The order matters: clear the sum, add each source with its weight, then finish with the
        // total of the weights. Here 0.75 * 1 + 0.25 * -1 gives muscle 3 the value 0.5, and 0.75 *
        // 2 gives the root an x of 1.5.
        human::HumanPoseClear(sum);
        human::HumanPoseAddMul(sum, a, 0.75f);
        human::HumanPoseAddMul(sum, b, 0.25f);
        human::HumanPoseFinishAccumulation(sum, 1.0f);
        EXPECT_NEAR(sum.m_DoFArray[3], 0.5f, 1e-6f);
        EXPECT_NEAR(sum.m_RootX.t.x, 1.5f, 1e-6f);
        // A quarter of 90 degrees is 22.5, but a normalised linear blend of the two quaternions
        // gives about 21.6, which is why the tolerance is 1.5 degrees and not a rounding error's
        // worth.
        EXPECT_NEAR(AngleBetweenDegrees(sum.m_RootX.q, kQuaternionIdentity), 22.5f, 1.5f);

        // A quarter weight in all is pulled three quarters of the way back to the identity.
        human::HumanPose partial;
        human::HumanPoseClear(partial);
        // The missing weight of 0.75 acts like the identity rotation that source a added above
        // with the same weight, so the same angle is expected.
        human::HumanPoseAddMul(partial, b, 0.25f);
        human::HumanPoseFinishAccumulation(partial, 0.25f);
        EXPECT_NEAR(AngleBetweenDegrees(partial.m_RootX.q, kQuaternionIdentity), 22.5f, 1.5f);

        const HumanPoseMask full = human::HumanPoseMaskFull();
        struct Case
        {
            float weight;
            float muscle;
        } blends[] = {{0.0f, 1.0f}, {0.5f, 0.0f}, {1.0f, -1.0f}};
        // The blend moves from 1 towards -1: at a weight of 0.5 that is 1 + 0.5 * (-1 - 1) = 0. It
        // writes into its destination, so each row starts from a copy of a.
        for (const Case& c : blends)
        {
            human::HumanPose d = a;
            human::HumanPoseBlendMasked(d, b, full, c.weight);
            EXPECT_NEAR(d.m_DoFArray[3], c.muscle, 1e-6f) << c.weight;
        }
        // Bits clear in the mask keep the destination; an additive layer adds its weight.
        HumanPoseMask noChest = full;
        // Muscle n sits one bit further up, at bit n + 1 of the first word for these low muscles:
        // 3 is bit 4 here, and the mask test below uses bit 8 for muscle 7.
        noChest.word0 &= ~(1u << 4); // muscle 3
        human::HumanPose d = a;
        human::HumanPoseBlendMasked(d, b, noChest, 1.0f);
        EXPECT_EQ(d.m_DoFArray[3], 1.0f);
        // Adding doesn't pull the destination towards the source: the kept 1 plus 0.5 * -1 gives
        // 0.5, whereas a blend of the same weight would give 0.
        human::HumanPoseAddMasked(d, b, full, 0.5f);
        EXPECT_NEAR(d.m_DoFArray[3], 0.5f, 1e-6f);
        // Mirroring twice restores the pose.
        human::HumanPose m = a;
        // Two kinds of muscle: 21 has a partner on the other side, 29, and the value changes
        // places with its sign kept, while 1 belongs to the middle of the body and has its sign
        // turned instead.
        m.m_DoFArray[21] = 0.3f;
        m.m_DoFArray[1] = 0.2f;
        human::HumanPoseMirror(m);
        EXPECT_EQ(m.m_DoFArray[29], 0.3f);
        EXPECT_EQ(m.m_DoFArray[1], -0.2f);
        human::HumanPoseMirror(m);
        EXPECT_EQ(m.m_DoFArray[21], 0.3f);
        EXPECT_EQ(m.m_DoFArray[1], 0.2f);
    }

    TEST(HumanPoses, AnAccumulatedRotationKeepsItsDirectionWhateverItsSign)
    {
        // q and -q are one rotation; a source whose four components are all negative must still
        // be pulled towards rest by the missing weight, not turned the other way round.
        const float4 positive(0.5f, 0.5f, 0.5f, 0.5f); // 120 degrees about (1, 1, 1)
        // A weight of 0.25 leaves 0.75 to be filled with the identity, where a wrong sign would
        // pull the other way; a weight of 1 leaves nothing to fill and checks the plain case.
        for (float weight : {0.25f, 1.0f})
        {
            human::HumanPose reference, flipped, a, b;
            a.m_RootX.q = positive;
            b.m_RootX.q = -positive;
            a.m_GoalArray[human::kLeftHandGoal].m_X.q = positive;
            b.m_GoalArray[human::kLeftHandGoal].m_X.q = -positive;
            human::HumanPoseClear(reference);
            human::HumanPoseClear(flipped);
            human::HumanPoseAddMul(reference, a, weight);
            human::HumanPoseAddMul(flipped, b, weight);
            human::HumanPoseFinishAccumulation(reference, weight);
            human::HumanPoseFinishAccumulation(flipped, weight);
            // The bound of 0.01 is below the helper's smallest non-zero angle, so both results
            // must be the same rotation up to rounding of the dot product. The hand goal is
            // checked too, as goals hold rotations of their own.
            EXPECT_LT(AngleBetweenDegrees(reference.m_RootX.q, flipped.m_RootX.q), 0.01f) << weight;
            EXPECT_LT(AngleBetweenDegrees(reference.m_GoalArray[human::kLeftHandGoal].m_X.q,
                                          flipped.m_GoalArray[human::kLeftHandGoal].m_X.q),
                      0.01f)
                << weight;
            // The angle helper ignores the sign of a quaternion, so this separate check is what
            // shows that the result was brought to the identity's side, where w is positive.
            EXPECT_GT(flipped.m_RootX.q.w, 0.0f) << weight;
        }
    }

    TEST(HumanPoses, OnlyTheExactFullMaskTakesThePlainCopy)
    {
        human::HumanPose source, untouched;
        // Three values stand for the parts of a pose: a look-at weight, a goal weight and a
        // muscle. Each differs from what a default pose holds, so a copied value can be told from
        // an untouched one.
        source.m_LookAtWeight = float4(1, 0.5f, 0.5f, 0.5f);
        source.m_GoalArray[human::kRightFootGoal].m_WeightT = 1.0f;
        source.m_DoFArray[7] = 0.25f;
        struct Case
        {
            const char* name;
            // The third word uses its low 19 bits, 0x7FFFF. The second row also sets the 13 bits
            // above them: it selects all that the full mask does, yet doesn't compare equal to it.
            HumanPoseMask mask;
            bool plainCopy;
        } cases[] = {
            {"full", human::HumanPoseMaskFull(), true},
            {"full with the unused high bits", {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu}, false},
            {"one muscle cleared", {0xFFFFFFFFu & ~(1u << 8), 0xFFFFFFFFu, 0x7FFFFu}, false},
        };
        for (const Case& c : cases)
        {
            human::HumanPose d;
            human::HumanPoseCopyMasked(d, source, c.mask);
            EXPECT_TRUE(human::HumanPoseMaskIsFull(c.mask) == c.plainCopy) << c.name;
            EXPECT_EQ(d.m_LookAtWeight.x, c.plainCopy ? 1.0f : untouched.m_LookAtWeight.x) << c.name;
            EXPECT_EQ(d.m_GoalArray[human::kRightFootGoal].m_WeightT, c.plainCopy ? 1.0f : 0.0f) << c.name;
            // The muscle follows its own bit, 8, whichever path is taken, so the second row copies
            // it although the look-at and goal weights stay behind. Only the third row, with that
            // bit cleared, leaves it at 0.
            EXPECT_EQ(d.m_DoFArray[7], (c.mask.word0 >> 8 & 1u) != 0 ? 0.25f : 0.0f) << c.name;
        }
    }

    // Pins the fixed numbering at its ends: body bones run from 0 to 24 and muscles from 0 to 54,
    // and one past either end gives a null name. Parents cover the finger bones as well, up to 54,
    // so 55 is the first to give -1.
    TEST(HumanTables, BonesMusclesAndMassesFollowTheModel)
    {
        EXPECT_STREQ(human::HumanBoneName(0), "Hips");
        EXPECT_STREQ(human::HumanMuscleName(42), "Left Forearm Stretch");
        EXPECT_STREQ(human::HumanMuscleName(0), "Spine Front-Back");
        EXPECT_STREQ(human::HumanMuscleName(54), "Right Hand In-Out");
        EXPECT_STREQ(human::HumanBoneName(24), "Jaw");
        EXPECT_EQ(human::HumanMuscleName(55), nullptr);
        EXPECT_EQ(human::HumanBoneName(25), nullptr);
        EXPECT_EQ(human::HumanBoneParent(26), 25);
        EXPECT_EQ(human::HumanBoneParent(43), 19);
        EXPECT_EQ(human::HumanBoneParent(55), -1);
        EXPECT_FALSE(human::HumanRequiredBone(8));
        EXPECT_FALSE(human::HumanRequiredBone(25));
        EXPECT_EQ(human::HumanBoneFromTDoF(21), -1);
        EXPECT_EQ(FindHumanBoneIndex("Left Thumb Intermediate"), 26);
        EXPECT_EQ(FindHumanBoneIndex("Right Index Proximal"), 43);
        float masses[human::kBodyBoneCount] = {};
        float expected = 0.0f;
        // Sums the default masses from the hips to the right toes. The total over the hips'
        // subtree has to match, which would fail if a bone were left out or reached twice; the
        // small tolerance allows for a different order of adding.
        for (int32_t b = 0; b <= human::kRightToes; ++b)
            expected += human::HumanBoneDefaultMass(b);
        EXPECT_NEAR(human::HumanSubtreeMass(human::kHips, masses), expected, 1e-4f);
    }

    // The table is shared by the whole test program, so the test makes it before use and ends by
    // making it again after the cleanup it checks. The parent column names the parent in the full
    // bone order, even where that bone is optional: the head's is the neck, 10.
    TEST(HumanTraitTable, NamesRequiredBonesAndParentsFollowTheBoneOrder)
    {
        struct Case
        {
            int32_t bone;
            const char* name;
            bool required;
            int32_t parent;
        } cases[] = {
            {0, "Hips", true, -1},
            {7, "Spine", true, 0},
            {8, "Chest", false, 7},
            {9, "UpperChest", false, 8},
            {10, "Neck", false, 9},
            {11, "Head", true, 10},
            {12, "LeftShoulder", false, 9},
            {19, "RightHand", true, 17},
            {20, "LeftToes", false, 5},
            {24, "Jaw", false, 11},
            {25, "Left Thumb Proximal", false, 18},
            {26, "Left Thumb Intermediate", false, 25},
            {43, "Right Index Proximal", false, 19},
            {54, "Right Little Distal", false, 53},
        };
        HumanTrait::InitHumanBoneTraits();
        const std::vector<core::string>& names = HumanTrait::HumanBoneNames();
        ASSERT_EQ(names.size(), 55u);
        for (const Case& c : cases)
        {
            EXPECT_EQ(names[size_t(c.bone)], c.name) << c.bone;
            EXPECT_EQ(HumanTrait::FindBone(c.name), c.bone) << c.name;
            EXPECT_EQ(HumanTrait::IsRequiredBone(c.bone), c.required) << c.name;
            EXPECT_EQ(HumanTrait::GetParentBone(c.bone), c.parent) << c.name;
        }
        EXPECT_EQ(HumanTrait::GetParentBone(55), -1);
        // A hand has 15 finger bones, 25 to 39 for the left one, so 15 is one past the last index
        // and only the prefix is left.
        EXPECT_EQ(HumanTrait::LeftHandBoneName(15), "Left ");
        EXPECT_EQ(HumanTrait::FindBone("Tail"), -1);
        // The required mask agrees with the human model's flags.
        for (int32_t b = 0; b < 25; ++b)
            EXPECT_EQ(HumanTrait::IsRequiredBone(b), human::HumanRequiredBone(b)) << b;
        // From here on the list of names is empty, and FindBone has to do without it.
        HumanTrait::CleanupHumanBoneTraits();
        EXPECT_TRUE(HumanTrait::HumanBoneNames().empty());
        EXPECT_EQ(HumanTrait::FindBone("Left Thumb Intermediate"), 26) << "found without the table too";
        HumanTrait::InitHumanBoneTraits();
    }
} // namespace avatar_human_tests

namespace avatar_human_tests
{
    // A twisted limb bone keeps its avatar's share of the twist (the twist factor) and hands the
    // rest to its child, whose orientation stays: upper arm to forearm by the arm twist, forearm
    // to hand by the forearm twist.
    TEST(HumanTwist, TheTwistFactorSharesABonesTwistWithItsChild)
    {
        // The pointer to member lets one loop set either twist factor of the avatar, so both limbs
        // run through the same checks.
        struct Case
        {
            int32_t bone, child;
            float human::Human::*factor;
        } limbs[] = {{human::kLeftUpperArm, human::kLeftLowerArm, &human::Human::m_ArmTwist},
                     {human::kLeftLowerArm, human::kLeftHand, &human::Human::m_ForeArmTwist}};
        for (const Case& limb : limbs)
            for (float share : {0.0f, 0.5f, 1.0f})
            {
                SCOPED_TRACE(testing::Message() << human::HumanBoneName(limb.bone) << " keeps " << share);
                RetargetFixture f;
                // The factor is part of the avatar, which the fixture hands out as const. The
                // fixture owns the constant and each pass builds a new one, so the change doesn't
                // reach the next pass.
                human::Human& h = const_cast<human::Human&>(f.built.Human());
                const skeleton::Skeleton& s = *h.m_Skeleton.Get();
                human::HumanPose pose;
                // Axis 0 is the twist about the bone itself, the same axis that .x of the muscles
                // read below stands for.
                const int32_t twistMuscle = human::HumanBoneMuscle(limb.bone, 0);
                ASSERT_GE(twistMuscle, 0);
                pose.m_DoFArray[twistMuscle] = -0.8f;
                f.Retarget(pose);
                const int32_t bone = h.m_HumanBoneIndex[limb.bone], child = h.m_HumanBoneIndex[limb.child];
                const float before = skeleton::SkeletonNodeToMuscles(s, *f.local, bone).x;
                // Makes sure there is a clear twist to share out; with a value near 0 the checks
                // after the solve would hold for any factor.
                ASSERT_LT(before, -0.5f);
                // Brings global in line with the local pose before the child's place is noted,
                // since these two values are the reference for what must not move.
                skeleton::SkeletonPoseComputeGlobal(s, *f.local, *f.global);
                const float4 childGlobal = f.global->m_X[child].q;
                const float3 childAt = f.global->m_X[child].t;
                // Set only after the retarget, so the solve called next is the step that applies
                // the share under test.
                h.*limb.factor = share;
                human::HumanTwistSolve(h, *f.local, *f.global);
                skeleton::SkeletonPoseComputeGlobal(s, *f.local, *f.global);
                // With a twist of -0.8 before, a share of 0.5 leaves -0.4, a share of 0 takes the
                // twist away and a share of 1 keeps it whole. What the bone gives up must turn up
                // in its child, which is why the child's global rotation is compared next.
                EXPECT_NEAR(skeleton::SkeletonNodeToMuscles(s, *f.local, bone).x, share * before, 1e-3f);
                EXPECT_LT(AngleBetweenDegrees(f.global->m_X[child].q, childGlobal), 0.05f) << "the child stays";
                // Only the twist changed: the bone still points at where its child was.
                const float3 off = f.global->m_X[child].t - childAt;
                EXPECT_LT(std::sqrt(Dot3(off, off)), 1e-4f);
            }
    }

    // A hint pulls a bent limb's middle joint towards it; a straight limb has no side to turn.
    TEST(HumanTwist, AHintTurnsABentLimbOnly)
    {
        RetargetFixture f;
        const human::Human& h = f.built.Human();
        const skeleton::Skeleton& s = *h.m_Skeleton.Get();
        const int32_t top = h.m_HumanBoneIndex[human::kLeftUpperArm], middle = h.m_HumanBoneIndex[human::kLeftLowerArm],
                      end = h.m_HumanBoneIndex[human::kLeftHand];
        // One fixture serves both passes, because Retarget writes the whole pose anew.
        for (bool bent : {false, true})
        {
            SCOPED_TRACE(bent ? "bent" : "straight");
            human::HumanPose pose;
            // Axis 2 of the forearm is its stretch: at 1 the arm is straight and at -0.5 the elbow
            // is bent.
            pose.m_DoFArray[human::HumanBoneMuscle(human::kLeftLowerArm, 2)] = bent ? -0.5f : 1.0f;
            f.Retarget(pose);
            skeleton::SkeletonPoseComputeGlobal(s, *f.local, *f.global);
            const float3 elbow = f.global->m_X[middle].t;
            // One unit along +z from the elbow itself, so the hint lies off the arm in both passes
            // and differs from the elbow's present place in a single direction.
            const float3 hint = elbow + float3(0, 0, 1, 0);
            skeleton::SkeletonLimbHint(s, top, middle, end, hint, *f.local, *f.global, 1.0f, 0.05f);
            skeleton::SkeletonPoseComputeGlobal(s, *f.local, *f.global);
            // The distance is taken between two global positions, the second computed from the
            // solved local pose. A bent elbow swings about the line from shoulder to hand; when
            // the arm is straight the elbow lies on that line, and turning about it moves nothing.
            const float moved = std::sqrt(Dot3(f.global->m_X[middle].t - elbow, f.global->m_X[middle].t - elbow));
            if (bent)
                EXPECT_GT(moved, 1e-3f);
            else
                EXPECT_LT(moved, 1e-5f);
        }
    }
} // namespace avatar_human_tests
