#include "Modules/Animation/ravelon/AvatarSteps.h"

#include "Modules/Animation/AvatarTestSupport.h"
#include "Modules/Animation/ravelon/Human.h"
#include "Modules/Animation/ravelon/Math.h"
#include "Modules/Animation/ravelon/memory/Allocator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace avatar_steps_tests
{
    using namespace ravelon;
    using namespace ravelon::animation;

    constexpr float kDegrees = 0.017453292f;

    float4 TurnAboutY(float degrees)
    {
        return float4(0, std::sin(degrees * kDegrees * 0.5f), 0, std::cos(degrees * kDegrees * 0.5f));
    }

    float DegreesAboutY(const float4& q)
    {
        return 2.0f * std::atan2(q.y, q.w) / kDegrees;
    }

    // The stick figure's human avatar (feet 0.2 apart, hips 1 high).
    class AvatarStepsFixture : public ::testing::Test
    {
      protected:
        void SetUp() override
        {
            std::string error;
            human = BuildAvatarConstantFromDescription(avatar_test::StickFigureDescription(), allocator, error);
            ASSERT_NE(human, nullptr) << error;
            ASSERT_TRUE(human->HasHuman());
            HumanDescription plain;
            plain.m_Skeleton = {avatar_test::HumanoidBone("Root", "", 0, 0, 0),
                                avatar_test::HumanoidBone("Child", "Root", 0, 1, 0)};
            generic = BuildAvatarConstantFromDescription(plain, allocator, error);
            ASSERT_NE(generic, nullptr) << error;
            // Moves and spacings below are in metres of a human of scale 1, feet not set apart.
            human->m_Human.Get()->m_Scale = 1.0f;
            human->m_Human.Get()->m_FeetSpacing = 0.0f;
        }
        void TearDown() override
        {
            DestroyAvatarConstant(human, allocator);
            DestroyAvatarConstant(generic, allocator);
        }

        memory::HeapAllocator allocator{kMemAnimation};
        AvatarConstant* human = nullptr;
        AvatarConstant* generic = nullptr;
    };

    // One frame of a walk cycle in the body's space: each foot's place and its move this frame.
    struct WalkFrame
    {
        const char* phase;
        float leftZ, leftMove, rightZ, rightMove;
        float pivotActive, pivotScale;
        float weight; // the pivot weight after the frame
    };

    // Over a walk cycle the pivot stands on the foot that does not move: between both feet
    // while both stand, on the left one while the right one swings and the other way round;
    // a frame whose feet do not carry the pivot keeps the weight, and a smaller pivot scale
    // keeps the pivot nearer the middle.
    TEST_F(AvatarStepsFixture, TheFeetPivotStandsOnTheStillFootOverAWalkCycle)
    {
        const WalkFrame frames[] = {
            {"both stand", 0.0f, 0.0f, 0.0f, 0.0f, 1, 1, 0.5f},
            {"right swings", -0.1f, 0.0f, 0.1f, 0.2f, 1, 1, 0.0f},
            {"right lands", -0.2f, 0.0f, 0.2f, 0.1f, 1, 1, 0.0f},
            {"both stand again", -0.3f, 0.0f, 0.1f, 0.0f, 1, 1, 0.5f},
            {"left swings", -0.1f, 0.2f, 0.0f, 0.0f, 1, 1, 1.0f},
            {"pivot not carried", 0.1f, 0.2f, -0.1f, 0.0f, 0, 1, 1.0f},
            {"half scale, right swings", 0.0f, 0.0f, 0.1f, 0.2f, 1, 0.5f, 0.25f},
        };
        AvatarInput input;
        AvatarMemory memory;
        for (const WalkFrame& f : frames)
        {
            SCOPED_TRACE(f.phase);
            MotionOutput motion;
            motion.m_DeltaTime = 0.1f;
            motion.m_LeftFootX.t = float3(-0.1f, 0, f.leftZ, 0);
            motion.m_LeftFootDeltaX.t = float3(0, 0, f.leftMove, 0);
            motion.m_RightFootX.t = float3(0.1f, 0, f.rightZ, 0);
            motion.m_RightFootDeltaX.t = float3(0, 0, f.rightMove, 0);
            motion.m_PivotActive = f.pivotActive;
            motion.m_PivotScale = f.pivotScale;
            xform body;
            ComputeFeetPivot(*human, input, memory, motion, body);
            EXPECT_NEAR(memory.m_PivotWeight, f.weight, 1e-6f);
            EXPECT_NEAR(memory.m_Pivot.x, -0.1f + 0.2f * f.weight, 1e-6f);
            EXPECT_NEAR(memory.m_Pivot.z, f.leftZ + (f.rightZ - f.leftZ) * f.weight, 1e-6f);
        }
    }

    // After the first evaluation the body's move is corrected so that the pivot stays: the
    // stored pivot is the left foot at z 0.3 of the last frame's body space. A planted foot
    // 0.2 ahead after the body moved 0.1 lands on it (no correction); a foot the clip let slide
    // 0.02 takes the body back by that much, scaled by the input's feet pivot value and the
    // pivot scale; the vertical part never corrects; the body transform follows the move.
    TEST_F(AvatarStepsFixture, TheBodysMoveIsCorrectedSoThatThePivotStays)
    {
        struct Case
        {
            const char* what;
            float footY, footZ, feetPivot, pivotScale;
            bool first;
            float moveY, moveZ;
        } cases[] = {
            {"planted foot", 0.0f, 0.2f, 1, 1, false, 0.0f, 0.1f},
            {"sliding foot", 0.0f, 0.22f, 1, 1, false, 0.0f, 0.08f},
            {"half the feet pivot value", 0.0f, 0.22f, 0.5f, 1, false, 0.0f, 0.09f},
            {"pivot scale 0", 0.0f, 0.22f, 1, 0, false, 0.0f, 0.1f},
            {"first evaluation", 0.0f, 0.22f, 1, 1, true, 0.0f, 0.1f},
            {"a raised foot corrects nothing upward", 0.05f, 0.2f, 1, 1, false, 0.0f, 0.1f},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.what);
            AvatarInput input;
            input.m_FeetPivotActive = c.feetPivot;
            AvatarMemory memory;
            memory.m_FirstEval = c.first;
            memory.m_Pivot = float3(-0.1f, 0, 0.3f, 0);
            memory.m_PivotWeight = 0.0f;
            memory.m_AvatarX.t = float3(1, 0, 0, 0);
            MotionOutput motion;
            motion.m_DeltaTime = 0.1f;
            motion.m_DeltaPosition = float4(0, 0, 0.1f, 0);
            motion.m_LeftFootX.t = float3(-0.1f, c.footY, c.footZ, 0);
            motion.m_RightFootX.t = float3(0.1f, 0, 0.5f, 0);
            motion.m_PivotScale = c.pivotScale;
            xform body;
            ComputeFeetPivot(*human, input, memory, motion, body);
            EXPECT_NEAR(motion.m_DeltaPosition.y, c.moveY, 1e-6f);
            EXPECT_NEAR(motion.m_DeltaPosition.z, c.moveZ, 1e-6f);
            EXPECT_NEAR(body.t.x, 1.0f, 1e-6f);
            EXPECT_NEAR(body.t.z, c.moveZ, 1e-6f);
        }
    }

    // One foot goal against the stored foot at the origin (0.1 s frames): how far the goal
    // may move from it and turn, by the body's own move and turn and the foot's allowances.
    TEST_F(AvatarStepsFixture, StabilizedFootGoalsMoveOnlyAsFastAsTheBodyAllows)
    {
        struct Case
        {
            const char* what;
            float bodyMove, bodyTurn; // this frame, metres along z and degrees about y
            float goalMove, goalTurn; // the clip's goal away from the stored foot
            float linearAllowance;    // metres a second
            bool stabilize, first;
            float dt;
            float wantZ, wantTurn;
        } cases[] = {
            {"a planted foot stays", 0.1f, 0, 0, 0, 0, true, false, 0.1f, 0, 0},
            {"a still body holds a jittering foot", 0, 0, 0.005f, 0, 0, true, false, 0.1f, 0, 0},
            {"a swing faster than the body is cut to its speed", 0.1f, 0, 0.15f, 0, 0, true, false, 0.1f, 0.1f, 0},
            {"above 1 m/s the allowance doubles", 0.12f, 0, 0.15f, 0, 0, true, false, 0.1f, 0.15f, 0},
            {"the foot's own allowance", 0, 0, 0.15f, 0, 0.5f, true, false, 0.1f, 0.05f, 0},
            {"an allowance of 0.1 m/s holds the foot", 0, 0, 0.15f, 0, 0.1f, true, false, 0.1f, 0, 0},
            {"stabilising off", 0, 0, 0.15f, 0, 0, false, false, 0.1f, 0.15f, 0},
            {"the first evaluation", 0, 0, 0.15f, 0, 0, true, true, 0.1f, 0.15f, 0},
            {"no time passed", 0.1f, 0, 0.15f, 0, 0, true, false, 0.0f, 0, 0},
            {"a still body holds a turning foot", 0, 0, 0, 30, 0, true, false, 0.1f, 0, 0},
            {"a body turning fast lets the foot turn", 0, 20, 0, 30, 0, true, false, 0.1f, 0, 30},
            {"a body turning 12 degrees lets it turn 24", 0, 12, 0, 30, 0, true, false, 0.1f, 0, 24},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.what);
            AvatarInput input;
            input.m_DeltaTime = c.dt;
            AvatarMemory memory;
            memory.m_FirstEval = c.first;
            xform current;
            current.t = float3(0, 0, c.bodyMove, 0);
            current.q = TurnAboutY(c.bodyTurn);
            MotionOutput motion;
            motion.m_LeftFootSpeed = c.linearAllowance;
            human::HumanPose pose;
            pose.m_GoalArray[0].m_X.t = float3(0, 0, c.goalMove, 0);
            pose.m_GoalArray[0].m_X.q = TurnAboutY(c.goalTurn);
            StabilizeFootGoal(true, *human, input, memory, current, motion, c.stabilize, pose);
            const human::HumanGoal& goal = pose.m_GoalArray[0];
            EXPECT_EQ(goal.m_WeightT, 1.0f);
            EXPECT_EQ(goal.m_WeightR, 1.0f);
            EXPECT_NEAR(goal.m_X.t.z, c.wantZ, 1e-5f);
            EXPECT_NEAR(DegreesAboutY(goal.m_X.q), c.wantTurn, 1e-3f);
            EXPECT_NEAR(memory.m_LeftFootX.t.z, c.wantZ, 1e-5f) << "the stored foot follows";
            EXPECT_NEAR(DegreesAboutY(memory.m_LeftFootX.q), c.wantTurn, 1e-3f);
            EXPECT_EQ(pose.m_GoalArray[1].m_WeightT, 0.0f) << "the other foot's goal is not touched";
        }
    }

    // The feet are set apart by the human's spacing along each goal's own z, kept level and in
    // the avatar's scale, whether or not the goals are stabilised; an avatar without a human
    // leaves the goals alone.
    TEST_F(AvatarStepsFixture, FootGoalsAreSetApartByTheFeetSpacing)
    {
        human->m_Human.Get()->m_FeetSpacing = 0.05f;
        struct Case
        {
            const char* what;
            bool left;
            float turn, avatarScale;
            float wantX, wantZ;
        } cases[] = {
            {"left", true, 0, 1, 0, -0.05f},
            {"right", false, 0, 1, 0, 0.05f},
            {"left turned 90 degrees", true, 90, 1, -0.05f, 0},
            {"right in an avatar of scale 2", false, 0, 2, 0, 0.1f},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.what);
            AvatarInput input;
            input.m_DeltaTime = 0.1f;
            AvatarMemory memory;
            memory.m_AvatarX.s = float3(c.avatarScale, c.avatarScale, c.avatarScale, 0);
            human::HumanPose pose;
            human::HumanGoal& goal = pose.m_GoalArray[c.left ? 0 : 1];
            goal.m_X.q = TurnAboutY(c.turn);
            StabilizeFootGoal(c.left, *human, input, memory, memory.m_AvatarX, MotionOutput(), false, pose);
            EXPECT_NEAR(goal.m_X.t.x, c.wantX, 1e-6f);
            EXPECT_NEAR(goal.m_X.t.y, 0.0f, 1e-6f);
            EXPECT_NEAR(goal.m_X.t.z, c.wantZ, 1e-6f);
            const xform& stored = c.left ? memory.m_LeftFootX : memory.m_RightFootX;
            EXPECT_NEAR(stored.t.x, 0.0f, 1e-6f) << "the stored foot is kept without the spacing";
            EXPECT_NEAR(stored.t.z, 0.0f, 1e-6f);
        }

        human::HumanPose untouched;
        untouched.m_GoalArray[0].m_X.t = float3(0, 0, 0.3f, 0);
        AvatarMemory memory;
        memory.m_FirstEval = false;
        MotionOutput motion;
        motion.m_PivotActive = 1;
        xform body;
        StabilizeFootGoal(true, *generic, AvatarInput(), memory, xform(), motion, true, untouched);
        ComputeFeetPivot(*generic, AvatarInput(), memory, motion, body);
        EXPECT_EQ(untouched.m_GoalArray[0].m_WeightT, 0.0f);
        EXPECT_EQ(untouched.m_GoalArray[0].m_X.t.z, 0.3f);
        EXPECT_EQ(memory.m_PivotWeight, 0.5f);
    }

    // The human's poses of its skeleton and its avatar skeleton, made and freed with a test.
    struct HumanPoses
    {
        HumanPoses(const AvatarConstant& avatar, memory::HeapAllocator& allocator) : allocator(allocator)
        {
            const human::Human& h = *avatar.m_Human.Get();
            local = skeleton::CreateSkeletonPose(*h.m_Skeleton.Get(), allocator);
            global = skeleton::CreateSkeletonPose(*h.m_Skeleton.Get(), allocator);
            work = skeleton::CreateSkeletonPose(*h.m_Skeleton.Get(), allocator);
            avatarPose = skeleton::CreateSkeletonPose(*avatar.m_AvatarSkeleton.Get(), allocator);
            skeleton::SkeletonPoseCopy(*h.m_SkeletonPose.Get(), *local);
            skeleton::SkeletonPoseComputeGlobal(*h.m_Skeleton.Get(), *local, *global);
        }
        ~HumanPoses()
        {
            for (skeleton::SkeletonPose* p : {local, global, work, avatarPose})
                skeleton::DestroySkeletonPose(p, allocator);
        }
        memory::HeapAllocator& allocator;
        skeleton::SkeletonPose* local = nullptr;
        skeleton::SkeletonPose* global = nullptr;
        skeleton::SkeletonPose* work = nullptr;
        skeleton::SkeletonPose* avatarPose = nullptr;
    };

    // The retarget leaves the working pose's goals without weight unless the feet are held,
    // when both foot goals are stabilised (weights 1, the stored feet following them).
    TEST_F(AvatarStepsFixture, TheRetargetClearsTheGoalsUnlessTheFeetAreHeld)
    {
        HumanPoses poses(*human, allocator);
        for (bool held : {false, true})
        {
            SCOPED_TRACE(held ? "feet held" : "no foot IK");
            AvatarInput input;
            input.m_DeltaTime = 0.1f;
            input.m_IKOnFeet = held ? 1 : 0;
            AvatarMemory memory;
            human::HumanPose source;
            source.m_GoalArray[0].m_X.t = float3(-0.1f, 0, 0.3f, 0);
            for (human::HumanGoal& goal : source.m_GoalArray)
                goal.m_WeightT = goal.m_WeightR = goal.m_HintWeightT = 1.0f;
            source.m_LookAtWeight = float4(1, 1, 1, 1);
            human::HumanPose work;
            RetargetHumanPoseToSkeleton(*human, input, source, memory, xform(), MotionOutput(), true, work,
                                        *poses.local, *poses.global);
            EXPECT_EQ(work.m_LookAtWeight.x, 0.0f);
            EXPECT_EQ(work.m_GoalArray[0].m_WeightT, held ? 1.0f : 0.0f);
            EXPECT_EQ(work.m_GoalArray[1].m_WeightR, held ? 1.0f : 0.0f);
            EXPECT_EQ(work.m_GoalArray[2].m_WeightT, 0.0f) << "hands are never held";
            EXPECT_EQ(work.m_GoalArray[0].m_HintWeightT, 0.0f);
            EXPECT_NEAR(memory.m_LeftFootX.t.z, held ? work.m_GoalArray[0].m_X.t.z : 0.0f, 1e-6f);
        }
    }

    // IK reaches an active foot goal and keeps the feet it reached; inactive goals leave the
    // skeleton as it was; every weight is cleared after; hints come from the skeleton only
    // when asked for. An avatar without a human is left alone.
    TEST_F(AvatarStepsFixture, AvatarIKReachesActiveGoalsAndClearsThem)
    {
        const human::Human& h = *human->m_Human.Get();
        struct Case
        {
            const char* what;
            bool active, hints;
        } cases[] = {{"no goal", false, false}, {"a raised left foot", true, false}, {"hints asked for", false, true}};
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.what);
            HumanPoses poses(*human, allocator);
            const xform before = human::HumanGetGoalX(h, *poses.global, human::kLeftFootGoal);
            human::HumanPose goals;
            goals.m_RootX = poses.local->m_X[0];
            goals.m_GoalArray[0].m_X = before;
            goals.m_GoalArray[0].m_X.t.y += 0.1f;
            goals.m_GoalArray[0].m_HintT = float3(9, 9, 9, 0);
            goals.m_GoalArray[0].m_WeightT = c.active ? 1.0f : 0.0f;
            AvatarMemory memory;
            EXPECT_EQ(EvaluateAvatarIK(*human, &memory, goals, *poses.local, *poses.global, c.hints), c.active);
            skeleton::SkeletonPoseComputeGlobal(*h.m_Skeleton.Get(), *poses.local, *poses.global);
            const xform after = human::HumanGetGoalX(h, *poses.global, human::kLeftFootGoal);
            EXPECT_NEAR(after.t.y, before.t.y + (c.active ? 0.1f : 0.0f), 1e-3f);
            EXPECT_EQ(goals.m_GoalArray[0].m_WeightT, 0.0f);
            EXPECT_EQ(memory.m_LeftFootX.t.y, goals.m_GoalArray[0].m_X.t.y) << "the reached foot is stored";
            EXPECT_EQ(goals.m_GoalArray[0].m_HintT.x == 9.0f, !c.hints);
        }
        human::HumanPose untouched;
        untouched.m_GoalArray[0].m_WeightT = 1.0f;
        HumanPoses poses(*human, allocator);
        EXPECT_FALSE(EvaluateAvatarIK(*generic, nullptr, untouched, *poses.local, *poses.global, true));
        EXPECT_EQ(untouched.m_GoalArray[0].m_WeightT, 1.0f);
    }

    // The human skeleton into the avatar skeleton: the avatar's root takes the avatar
    // transform; the hips land under the human root's real parent by their place in the body
    // frame, so a body lifted by 0.25 lifts them by that much and a body the avatar transform
    // placed lands where an unplaced one does; the other human nodes keep their local poses.
    TEST_F(AvatarStepsFixture, TheHumanSkeletonLandsInTheAvatarSkeleton)
    {
        const human::Human& h = *human->m_Human.Get();
        const int32_t hips = h.m_HumanBoneIndex[human::kHips];
        const int32_t* toAvatar = human->m_HumanSkeletonIndexArray.Get();
        ASSERT_GT(hips, 0);
        const int32_t a = toAvatar[hips];
        float restY = 0.0f;
        for (float lift : {0.0f, 0.25f})
            for (float placedX : {0.0f, 5.0f})
            {
                SCOPED_TRACE(testing::Message() << "hips lifted " << lift << ", placed at x " << placedX);
                HumanPoses poses(*human, allocator);
                xform avatarX;
                avatarX.t = float3(placedX, 0, 0, 0);
                xform hipsGlobal = XformMul(poses.local->m_X[0], poses.local->m_X[hips]);
                hipsGlobal.t.y += lift;
                poses.local->m_X[hips] = XformInvMul(poses.local->m_X[0], hipsGlobal);
                poses.local->m_X[0] = XformMul(avatarX, poses.local->m_X[0]);
                WriteHumanSkeletonToAvatarSkeleton(*human, *poses.avatarPose, avatarX, *poses.local, *poses.work,
                                                   *poses.global);
                EXPECT_EQ(poses.avatarPose->m_X[0].t.x, placedX);
                if (lift == 0.0f && placedX == 0.0f)
                    restY = poses.avatarPose->m_X[a].t.y;
                EXPECT_NEAR(poses.avatarPose->m_X[a].t.y, restY + lift, 1e-5f);
                for (uint32_t i = 1; i < poses.local->m_Count; ++i)
                    if (int32_t(i) != hips && toAvatar[i] > 0)
                    {
                        EXPECT_EQ(poses.avatarPose->m_X[toAvatar[i]].t.y, poses.local->m_X[i].t.y) << i;
                    }
            }
    }

    // The limb bones written into the avatar share their twist with their children by the
    // human's factors, after IK had its say: a forearm given a twist keeps its share of it in
    // the avatar pose, the hand takes the rest and keeps its orientation, and the human pose it
    // came from keeps the whole twist.
    TEST_F(AvatarStepsFixture, TheWrittenLimbsShareTheirTwistWithTheirChildren)
    {
        human::Human& h = *human->m_Human.Get();
        const skeleton::Skeleton& s = *h.m_Skeleton.Get();
        const int32_t forearm = h.m_HumanBoneIndex[human::kLeftLowerArm];
        const int32_t hand = h.m_HumanBoneIndex[human::kLeftHand];
        const int32_t* toAvatar = human->m_HumanSkeletonIndexArray.Get();
        ASSERT_GT(forearm, 0);
        ASSERT_GT(hand, 0);
        for (float share : {1.0f, 0.5f, 0.0f})
        {
            SCOPED_TRACE(testing::Message() << "the forearm keeps " << share);
            h.m_ForeArmTwist = share;
            h.m_ArmTwist = 1.0f;
            HumanPoses poses(*human, allocator);
            float4 muscles = skeleton::SkeletonNodeToMuscles(s, *poses.local, forearm);
            muscles.x = -0.8f;
            skeleton::SkeletonMusclesToNode(s, *poses.local, muscles, forearm);
            const xform localForearm = poses.local->m_X[forearm];
            skeleton::SkeletonPoseComputeGlobal(s, *poses.local, *poses.global);
            const float4 handGlobal = poses.global->m_X[hand].q;
            skeleton::SkeletonPose* twist = skeleton::CreateSkeletonPose(s, allocator);
            ASSERT_NE(twist, nullptr);
            WriteHumanSkeletonToAvatarSkeleton(*human, *poses.avatarPose, xform(), *poses.local, *poses.work, *twist);
            skeleton::DestroySkeletonPose(twist, allocator);
            EXPECT_NEAR(skeleton::SkeletonNodeToMuscles(s, *poses.work, forearm).x, -0.8f * share, 1e-3f);
            const float4 written = poses.avatarPose->m_X[toAvatar[forearm]].q;
            const float4 kept = poses.work->m_X[forearm].q;
            EXPECT_NEAR(std::fabs(Dot4(written, kept)), 1.0f, 1e-6f) << "the avatar takes the shared twist";
            EXPECT_NEAR(skeleton::SkeletonNodeToMuscles(s, *poses.local, forearm).x, -0.8f, 1e-3f);
            EXPECT_EQ(poses.local->m_X[forearm].q.x, localForearm.q.x) << "the human pose is left as it was";
            skeleton::SkeletonPoseComputeGlobal(s, *poses.work, *poses.global);
            EXPECT_NEAR(std::fabs(Dot4(poses.global->m_X[hand].q, handGlobal)), 1.0f, 1e-5f) << "the hand stays";
        }
    }
} // namespace avatar_steps_tests
