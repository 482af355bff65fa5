// A human clip's pose: pose arithmetic, the start-to-stop difference a clip keeps for its
// loop-pose correction, mirroring (clip setting XOR playback), goals carried into the body's
// space, a mirrored clip's root motion, and the feet a walking clip hands the feet pivot.

#include "Modules/Animation/AnimationTestSupport.h"
#include "Modules/Animation/Animator.h"
#include "Modules/Animation/AvatarTestSupport.h"
#include "Modules/Animation/ravelon/AvatarSteps.h"
#include "Modules/Animation/ravelon/Clip.h"
#include "Modules/Animation/ravelon/ClipEvaluation.h"
#include "Modules/Animation/ravelon/Human.h"
#include "Modules/Animation/ravelon/memory/Allocator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

namespace
{
    using namespace ravelon;
    using animation_test::AnimationFixture;
    using animation_test::MakeLinearCurve;

    void ExpectXformNear(const xform& a, const xform& b, const char* what)
    {
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(a.t[i], b.t[i], 1e-5f) << what << " t" << i;
        // q and -q turn alike.
        const float sign = Dot4(a.q, b.q) < 0.0f ? -1.0f : 1.0f;
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(a.q[i], sign * b.q[i], 1e-5f) << what << " q" << i;
    }

    xform MakeX(float x, float y, float z, float angleY)
    {
        xform r;
        r.t = float3(x, y, z, 0);
        r.q = float4(0, std::sin(angleY * 0.5f), 0, std::cos(angleY * 0.5f));
        return r;
    }

    TEST(HumanPoseArithmetic, SubThenAddGivesThePoseBackAndScaleSpreadsIt)
    {
        struct Case
        {
            xform rootA, rootB, goalA, goalB;
            float muscleA, muscleB;
        } cases[] = {
            {MakeX(0, 1, 0, 0), MakeX(0, 1, 0, 0), MakeX(0.1f, -1, 0, 0), MakeX(0.1f, -1, 0, 0), 0.5f, 0.5f},
            {MakeX(1, 2, 3, 0.5f), MakeX(-1, 0, 2, -0.25f), MakeX(0.2f, 0, 0, 1), MakeX(0, 0.3f, 0, 0), 1, -1},
            {MakeX(0, 0, 5, 3.0f), MakeX(0, 0, 0, -3.0f), MakeX(0, 0, 0, 0), MakeX(1, 1, 1, 2), 0, 0.25f},
        };
        for (const Case& c : cases)
        {
            human::HumanPose a, b;
            a.m_RootX = c.rootA;
            b.m_RootX = c.rootB;
            a.m_GoalArray[human::kLeftHandGoal].m_X = c.goalA;
            b.m_GoalArray[human::kLeftHandGoal].m_X = c.goalB;
            a.m_DoFArray[42] = c.muscleA;
            b.m_DoFArray[42] = c.muscleB;
            a.m_RightHandPose.m_DoFArray[3] = c.muscleA;
            a.m_TDoFArray[2] = float3(c.muscleA, 0, c.muscleB, 0);

            human::HumanPose d, back;
            human::HumanPoseSub(d, a, b);
            EXPECT_NEAR(d.m_DoFArray[42], c.muscleA - c.muscleB, 1e-6f);
            // b composed with (a relative to b) is a.
            human::HumanPoseAdd(back, b, d);
            ExpectXformNear(back.m_RootX, a.m_RootX, "root");
            ExpectXformNear(back.m_GoalArray[human::kLeftHandGoal].m_X, a.m_GoalArray[human::kLeftHandGoal].m_X,
                            "goal");
            EXPECT_NEAR(back.m_DoFArray[42], c.muscleA, 1e-6f);
            EXPECT_NEAR(back.m_RightHandPose.m_DoFArray[3], c.muscleA, 1e-6f);
            EXPECT_NEAR(back.m_TDoFArray[2].x, c.muscleA, 1e-6f);
            EXPECT_NEAR(back.m_TDoFArray[2].z, c.muscleB, 1e-6f);

            human::HumanPose none, whole, half;
            human::HumanPoseScale(none, a, 0.0f);
            ExpectXformNear(none.m_RootX, xform(), "scaled by 0");
            EXPECT_EQ(none.m_DoFArray[42], 0.0f);
            human::HumanPoseScale(whole, a, 1.0f);
            ExpectXformNear(whole.m_RootX, a.m_RootX, "scaled by 1");
            human::HumanPoseScale(half, a, 0.5f);
            EXPECT_NEAR(half.m_RootX.t.z, 0.5f * a.m_RootX.t.z, 1e-6f);
            EXPECT_NEAR(half.m_DoFArray[42], 0.5f * c.muscleA, 1e-6f);
            EXPECT_NEAR(half.m_RightHandPose.m_DoFArray[3], 0.5f * c.muscleA, 1e-6f);
            // The rotation's vector part scaled and renormalised: a rotation about one axis
            // keeps its axis and turns less.
            EXPECT_NEAR(half.m_RootX.q.x, 0.0f, 1e-6f);
            EXPECT_LE(std::fabs(half.m_RootX.q.y), std::fabs(a.m_RootX.q.y) + 1e-6f);
            EXPECT_NEAR(Dot4(half.m_RootX.q, half.m_RootX.q), 1.0f, 1e-5f);
        }
    }

    // The root motion of a clip from time 0.4 to 0.5, as an animator stepping it sees it.
    void RootMotionFrom04To05(const animation::ClipMuscleConstant& constant, uint32_t flags,
                              animation::MotionOutput& motion, animation::RootMotionState& state)
    {
        memory::HeapAllocator heap(kMemAnimation);
        animation::ClipMemory* memory = animation::CreateClipMemory(*constant.m_Clip.Get(), heap);
        animation::ClipOutput* previous = animation::CreateClipOutput(*constant.m_Clip.Get(), heap);
        animation::ClipOutput* current = animation::CreateClipOutput(*constant.m_Clip.Get(), heap);
        animation::ClipInput input;
        input.m_PreviousTime = 0.4f;
        input.m_Time = 0.5f;
        animation::EvaluateClipAtPreviousTime(constant, input, *memory, *previous, false);
        animation::EvaluateClip(constant, input, *memory, *current, false);
        animation::ComputeClipRootMotion(constant, input, previous->m_Values.Get(), current->m_Values.Get(), motion,
                                         state, flags);
        animation::DestroyClipOutput(current, heap);
        animation::DestroyClipOutput(previous, heap);
        animation::DestroyClipMemory(memory, heap);
    }

    class HumanClipPoses : public AnimationFixture
    {
      protected:
        // A looping clip whose left forearm stretches 0 -> 1 by half time and back to 0.5 at
        // its end, with the body one up and the left foot goal a step to the side.
        AnimationClip* MakeSway(bool loopBlend, bool mirror)
        {
            AnimationClip* clip = NewClip("Sway");
            const Kolvi::Type* animator = TypeOf<Animator>();
            clip->AppendFloatCurve(MakeLinearCurve({{0, 0}, {0.5f, 1}, {1, 0.5f}}), "", animator,
                                   "Left Forearm Stretch", nullptr);
            clip->AppendFloatCurve(MakeLinearCurve({{0, 1}, {1, 1}}), "", animator, "RootT.y", nullptr);
            clip->AppendFloatCurve(MakeLinearCurve({{0, -0.1f}, {1, -0.3f}}), "", animator, "LeftFootT.x", nullptr);
            AnimationClipSettings& settings = clip->GetSettings();
            settings.m_LoopTime = true;
            settings.m_LoopBlend = loopBlend;
            settings.m_Mirror = mirror;
            clip->BuildMuscleClip();
            return clip;
        }

        // The clip's pose at normalized time u.
        human::HumanPose PoseAt(const AnimationClip& clip, float u, bool playMirrored)
        {
            const animation::ClipMuscleConstant& constant = *clip.GetBuiltMuscleClip();
            memory::HeapAllocator heap(kMemAnimation);
            animation::ClipMemory* memory = animation::CreateClipMemory(*constant.m_Clip.Get(), heap);
            animation::ClipOutput* output = animation::CreateClipOutput(*constant.m_Clip.Get(), heap);
            animation::ClipInput input;
            input.m_Time = u;
            input.m_Mirror = playMirrored;
            animation::EvaluateClip(constant, input, *memory, *output, true);
            human::HumanPose pose;
            animation::EvaluateClipHumanPose(constant, input, output->m_Values.Get(), nullptr, pose, true);
            animation::DestroyClipOutput(output, heap);
            animation::DestroyClipMemory(memory, heap);
            return pose;
        }
    };

    TEST_F(HumanClipPoses, AHumanClipKeepsItsStartRelativeToItsStop)
    {
        const AnimationClip* clip = MakeSway(false, false);
        const animation::ClipMuscleConstant& constant = *clip->GetBuiltMuscleClip();
        ASSERT_TRUE(animation::HasHumanCurves(constant));
        EXPECT_NEAR(constant.m_DeltaPose.m_DoFArray[42], -0.5f, 1e-5f);
        // The goals in the difference: the start foot relative to the stop foot.
        EXPECT_NEAR(constant.m_DeltaPose.m_GoalArray[human::kLeftFootGoal].m_X.t.x, 0.2f, 1e-5f);
        EXPECT_NEAR(constant.m_LeftFootStartX.t.x, -0.1f, 1e-5f);
        EXPECT_NEAR(constant.m_RightFootStartX.t.x, 0.0f, 1e-6f);
        EXPECT_NEAR(constant.m_StartX.t.y, 1.0f, 1e-6f);

        // A generic clip keeps no human difference.
        AnimationClip* generic = NewClip("Generic");
        generic->AppendFloatCurve(MakeLinearCurve({{0, 0}, {1, 2}}), "", TypeOf<Animator>(), "RootT.x", nullptr);
        generic->BuildMuscleClip();
        EXPECT_EQ(generic->GetBuiltMuscleClip()->m_DeltaPose.m_GoalArray[0].m_X.t.x, 0.0f);
    }

    TEST_F(HumanClipPoses, LoopPoseCorrectionAndMirroringShapeThePose)
    {
        struct Case
        {
            bool loopBlend, clipMirror, playMirrored;
            float u;
            float leftForearm, rightForearm; // muscles 42 and 51
            float leftFootX, rightFootX;     // goals in the body's space
        } cases[] = {
            // Plain: the curve itself; the goal is carried up with the body.
            {false, false, false, 0.25f, 0.5f, 0, -0.15f, 0},
            {false, false, false, 0.75f, 0.75f, 0, -0.25f, 0},
            // Loop pose: the end meets the start (0.5 of difference spread over the cycle; the
            // foot's 0.2 likewise).
            {true, false, false, 0.0f, 0.0f, 0, -0.1f, 0},
            {true, false, false, 0.5f, 0.75f, 0, -0.1f, 0},
            {true, false, false, 0.999f, 0.0015f, 0, -0.1f, 0},
            // Mirrored by the clip or by the playback: the right forearm and foot take the left
            // side's values, across the x axis.
            {false, true, false, 0.25f, 0, 0.5f, 0, 0.15f},
            {false, false, true, 0.25f, 0, 0.5f, 0, 0.15f},
            // Both mirrors cancel.
            {false, true, true, 0.25f, 0.5f, 0, -0.15f, 0},
            {true, false, true, 0.5f, 0, 0.75f, 0, 0.1f},
        };
        ASSERT_STREQ(human::HumanMuscleName(51), "Right Forearm Stretch");
        for (const Case& c : cases)
        {
            SCOPED_TRACE(testing::Message() << "loop pose " << c.loopBlend << " clip mirror " << c.clipMirror
                                            << " played mirrored " << c.playMirrored << " u " << c.u);
            const AnimationClip* clip = MakeSway(c.loopBlend, c.clipMirror);
            const human::HumanPose pose = PoseAt(*clip, c.u, c.playMirrored);
            EXPECT_NEAR(pose.m_DoFArray[42], c.leftForearm, 1e-4f);
            EXPECT_NEAR(pose.m_DoFArray[51], c.rightForearm, 1e-4f);
            EXPECT_NEAR(pose.m_GoalArray[human::kLeftFootGoal].m_X.t.x, c.leftFootX, 1e-4f);
            EXPECT_NEAR(pose.m_GoalArray[human::kRightFootGoal].m_X.t.x, c.rightFootX, 1e-4f);
            // The body stands one up and the goals are in its space.
            EXPECT_NEAR(pose.m_RootX.t.y, 1.0f, 1e-5f);
            EXPECT_NEAR(pose.m_GoalArray[human::kLeftFootGoal].m_X.t.y, 1.0f, 1e-5f);
        }
    }

    TEST_F(HumanClipPoses, AMirroredHumanClipMovesMirrored)
    {
        struct Case
        {
            bool human, mirror;
            float dx;
        } cases[] = {{false, false, 0.2f}, {false, true, 0.2f}, {true, false, 0.2f}, {true, true, -0.2f}};
        for (const Case& c : cases)
        {
            SCOPED_TRACE(testing::Message() << "human " << c.human << " mirror " << c.mirror);
            AnimationClip* clip = NewClip("Walk");
            clip->AppendFloatCurve(MakeLinearCurve({{0, 0}, {1, 2}}), "", TypeOf<Animator>(), "RootT.x", nullptr);
            clip->GetSettings().m_Mirror = c.mirror;
            clip->BuildMuscleClip();
            const animation::ClipMuscleConstant& constant = *clip->GetBuiltMuscleClip();
            animation::MotionOutput motion;
            animation::RootMotionState state;
            RootMotionFrom04To05(constant, c.human ? uint32_t(animation::kRootMotionHuman) : 0u, motion, state);
            EXPECT_NEAR(motion.m_DeltaPosition.x, c.dx, 1e-5f);
            // The feet (unturned goals) turn half round their up axis when mirrored, as a
            // mirrored pose's foot goals do.
            if (c.human)
                for (const xform* foot : {&motion.m_LeftFootX, &motion.m_RightFootX})
                {
                    EXPECT_NEAR(std::fabs(foot->q.y), c.mirror ? 1.0f : 0.0f, 1e-5f);
                    EXPECT_NEAR(std::fabs(foot->q.w), c.mirror ? 0.0f : 1.0f, 1e-5f);
                }
        }
    }

    // A human clip measured from its feet stands each motion frame at the lowest of its root and its
    // feet (goals in the root's space; the start frame's from the start feet), so the vertical move
    // follows a lower foot; feet above the root leave the root's height. The body stands 1 up and
    // goes 2 m/s along z; the left foot rises from 0.1 to 0.3, the right one stands at `rightY` + 1.
    TEST_F(HumanClipPoses, AClipMeasuredFromItsFeetMovesWithItsLowestFoot)
    {
        struct Case
        {
            const char* name;
            bool heightFromFeet, keepY;
            float leftY0, leftY1, rightY;
            float dy, currentY;
        } cases[] = {
            {"from the root", false, false, -0.9f, -0.7f, -0.5f, 0.0f, 1.0f},
            {"from the feet", true, false, -0.9f, -0.7f, -0.5f, 0.02f, 0.2f},
            {"feet above the root", true, false, 0.5f, 0.5f, 0.5f, 0.0f, 1.0f},
            {"the right foot lower", true, false, -0.9f, -0.7f, -0.95f, 0.0f, 0.05f},
            {"from the feet, kept at the start's height", true, true, -0.9f, -0.7f, -0.5f, 0.02f, 0.1f},
        };
        const Kolvi::Type* animator = TypeOf<Animator>();
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            AnimationClip* clip = NewClip("Steps");
            clip->AppendFloatCurve(MakeLinearCurve({{0, 1}, {1, 1}}), "", animator, "RootT.y", nullptr);
            clip->AppendFloatCurve(MakeLinearCurve({{0, 0}, {1, 2}}), "", animator, "RootT.z", nullptr);
            clip->AppendFloatCurve(MakeLinearCurve({{0, c.leftY0}, {1, c.leftY1}}), "", animator, "LeftFootT.y",
                                   nullptr);
            clip->AppendFloatCurve(MakeLinearCurve({{0, c.rightY}, {1, c.rightY}}), "", animator, "RightFootT.y",
                                   nullptr);
            clip->GetSettings().m_HeightFromFeet = c.heightFromFeet;
            clip->GetSettings().m_KeepOriginalPositionY = c.keepY;
            clip->BuildMuscleClip();
            const animation::ClipMuscleConstant& constant = *clip->GetBuiltMuscleClip();
            ASSERT_TRUE(animation::HasHumanCurves(constant));
            animation::MotionOutput motion;
            animation::RootMotionState state;
            RootMotionFrom04To05(constant, uint32_t(animation::kRootMotionHuman), motion, state);
            EXPECT_NEAR(motion.m_DeltaPosition.y, c.dy, 1e-5f);
            EXPECT_NEAR(motion.m_DeltaPosition.z, 0.2f, 1e-5f);
            EXPECT_NEAR(state.m_CurrentMotion.t.y, c.currentY, 1e-5f);
        }
    }

    // With the loop-pose correction a looping human clip's feet, as its root, come round to where
    // they began: halfway through the cycle a foot that steps 0.4 to the side over it is taken back
    // by half of that. Without the correction, or not looping, the foot stays where its goal puts
    // it. The body stands 1 up and goes 2 m/s along z; the left foot goes from x 0 to 0.4.
    TEST_F(HumanClipPoses, TheLoopPoseCorrectionBringsTheFeetRoundToWhereTheyBegan)
    {
        struct Case
        {
            const char* name;
            bool loopBlend, loop;
            float leftX;
        } cases[] = {
            {"corrected", true, true, 0.0f},
            {"no correction", false, true, 0.2f},
            {"not looping", true, false, 0.2f},
        };
        const Kolvi::Type* animator = TypeOf<Animator>();
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            AnimationClip* clip = NewClip("Side step");
            clip->AppendFloatCurve(MakeLinearCurve({{0, 1}, {1, 1}}), "", animator, "RootT.y", nullptr);
            clip->AppendFloatCurve(MakeLinearCurve({{0, 0}, {1, 2}}), "", animator, "RootT.z", nullptr);
            clip->AppendFloatCurve(MakeLinearCurve({{0, 0}, {1, 0.4f}}), "", animator, "LeftFootT.x", nullptr);
            clip->GetSettings().m_LoopTime = c.loop;
            clip->GetSettings().m_LoopBlend = c.loopBlend;
            clip->BuildMuscleClip();
            const animation::ClipMuscleConstant& constant = *clip->GetBuiltMuscleClip();
            ASSERT_TRUE(animation::HasHumanCurves(constant));
            animation::MotionOutput motion;
            animation::RootMotionState state;
            const uint32_t loop = c.loop ? 1u << animation::kRootMotionLoopShift : 0u;
            RootMotionFrom04To05(constant, uint32_t(animation::kRootMotionHuman) | loop, motion, state);
            // The foot relative to the body (whose own correction is its own matter).
            const xform foot = XformInvMul(state.m_RootInMotion, motion.m_LeftFootX);
            EXPECT_NEAR(foot.t.x, c.leftX, 1e-4f);
            EXPECT_NEAR(foot.t.z, 0.0f, 1e-4f);
        }
    }

    // A walk: the body goes 2 m/s along z; the left foot stands at z 0.5 for the first half
    // while the right one swings 4 m/s to z 1.5, then they change (the goal curves hold the
    // feet in the body's space, so a standing foot's goes back as the body goes on). Over the cycle the clip's motion
    // gives each foot in the body's frame and its own move (none while it stands), and the feet pivot stands on the
    // planted foot without correcting the body's clean move; played mirrored the feet change sides.
    TEST_F(HumanClipPoses, AWalkingClipsFeetCarryThePivotOverTheCycle)
    {
        AnimationClip* clip = NewClip("Walk");
        const Kolvi::Type* animator = TypeOf<Animator>();
        clip->AppendFloatCurve(MakeLinearCurve({{0, 0}, {1, 2}}), "", animator, "RootT.z", nullptr);
        clip->AppendFloatCurve(MakeLinearCurve({{0, -0.1f}, {1, -0.1f}}), "", animator, "LeftFootT.x", nullptr);
        clip->AppendFloatCurve(MakeLinearCurve({{0, 0.5f}, {0.5f, -0.5f}, {1, 0.5f}}), "", animator, "LeftFootT.z",
                               nullptr);
        clip->AppendFloatCurve(MakeLinearCurve({{0, 0.1f}, {1, 0.1f}}), "", animator, "RightFootT.x", nullptr);
        clip->AppendFloatCurve(MakeLinearCurve({{0, -0.5f}, {0.5f, 0.5f}, {1, -0.5f}}), "", animator, "RightFootT.z",
                               nullptr);
        clip->BuildMuscleClip();
        const animation::ClipMuscleConstant& constant = *clip->GetBuiltMuscleClip();

        memory::HeapAllocator heap(kMemAnimation);
        std::string error;
        animation::AvatarConstant* avatar =
            BuildAvatarConstantFromDescription(avatar_test::StickFigureDescription(), heap, error);
        ASSERT_NE(avatar, nullptr) << error;
        avatar->m_Human.Get()->m_Scale = 1.0f;
        animation::ClipMemory* memory = animation::CreateClipMemory(*constant.m_Clip.Get(), heap);
        animation::ClipOutput* previous = animation::CreateClipOutput(*constant.m_Clip.Get(), heap);
        animation::ClipOutput* current = animation::CreateClipOutput(*constant.m_Clip.Get(), heap);
        for (bool mirror : {false, true})
        {
            SCOPED_TRACE(mirror ? "mirrored" : "as made");
            // The side that stands first, as played.
            const float firstX = mirror ? 0.1f : -0.1f;
            animation::AvatarMemory feet;
            animation::AvatarInput input;
            for (int frame = 0; frame < 10; ++frame)
            {
                SCOPED_TRACE(testing::Message() << "frame " << frame);
                animation::ClipInput clipInput;
                clipInput.m_PreviousTime = 0.1f * float(frame);
                clipInput.m_Time = 0.1f * float(frame + 1);
                clipInput.m_Mirror = mirror;
                animation::EvaluateClipAtPreviousTime(constant, clipInput, *memory, *previous, false);
                animation::EvaluateClip(constant, clipInput, *memory, *current, false);
                animation::MotionOutput motion;
                animation::RootMotionState state;
                animation::ComputeClipRootMotion(constant, clipInput, previous->m_Values.Get(), current->m_Values.Get(),
                                                 motion, state, uint32_t(animation::kRootMotionHuman));
                const bool firstHalf = frame < 5;
                const float body = 0.2f * float(frame + 1);
                // The standing foot, in the body's frame at the frame's end.
                const float standingZ = (firstHalf ? 0.5f : 1.5f) - body;
                const xform& standing = firstHalf == !mirror ? motion.m_LeftFootX : motion.m_RightFootX;
                const xform& standingMove = firstHalf == !mirror ? motion.m_LeftFootDeltaX : motion.m_RightFootDeltaX;
                const xform& swingingMove = firstHalf == !mirror ? motion.m_RightFootDeltaX : motion.m_LeftFootDeltaX;
                EXPECT_NEAR(standing.t.z, standingZ, 1e-4f);
                EXPECT_NEAR(standingMove.t.z, 0.0f, 1e-4f) << "a standing foot does not move";
                EXPECT_NEAR(swingingMove.t.z, 0.4f, 1e-4f) << "the swinging foot's own move";
                EXPECT_EQ(motion.m_PivotActive, 1.0f);
                // The feet's speeds over the clip's own step (0.1 s): what the foot goals may
                // follow when the feet are held.
                const float standingSpeed = firstHalf == !mirror ? motion.m_LeftFootSpeed : motion.m_RightFootSpeed;
                const float swingingSpeed = firstHalf == !mirror ? motion.m_RightFootSpeed : motion.m_LeftFootSpeed;
                EXPECT_NEAR(motion.m_DeltaTime, 0.1f, 1e-6f);
                EXPECT_NEAR(standingSpeed, 0.0f, 1e-3f);
                EXPECT_NEAR(swingingSpeed, 4.0f, 1e-3f);
                EXPECT_NEAR(motion.m_LeftFootAngularSpeed, 0.0f, 1e-3f) << "the feet do not turn";

                xform bodyX;
                animation::ComputeFeetPivot(*avatar, input, feet, motion, bodyX);
                feet.m_AvatarX = bodyX;
                feet.m_FirstEval = false;
                EXPECT_NEAR(motion.m_DeltaPosition.z, 0.2f, 1e-4f) << "a clean walk's move is not corrected";
                EXPECT_NEAR(feet.m_PivotWeight, firstHalf == !mirror ? 0.0f : 1.0f, 1e-4f);
                EXPECT_NEAR(feet.m_Pivot.x, firstHalf ? firstX : -firstX, 1e-4f);
                EXPECT_NEAR(feet.m_Pivot.z, standingZ, 1e-4f);
                EXPECT_NEAR(feet.m_AvatarX.t.z, body, 1e-4f);
            }
        }
        animation::DestroyClipOutput(current, heap);
        animation::DestroyClipOutput(previous, heap);
        animation::DestroyClipMemory(memory, heap);
        animation::DestroyAvatarConstant(avatar, heap);
    }

    // A foot turning about two axes at once: its angular speed is the length of the three
    // angles 2 atan(q.xyz / w) of its turn over the clip's step (longer than the turn's own
    // angle), and a clip played backwards gives its feet the same speeds, never negative ones.
    TEST_F(HumanClipPoses, AFootsAngularSpeedIsTheLengthOfItsTurnsThreeAngles)
    {
        AnimationClip* clip = NewClip("Twist");
        const Kolvi::Type* animator = TypeOf<Animator>();
        // From no turn to about 120 degrees about (1, 1, 0) over the clip.
        const float half = 0.6123724f;
        clip->AppendFloatCurve(MakeLinearCurve({{0, 0}, {1, half}}), "", animator, "LeftFootQ.x", nullptr);
        clip->AppendFloatCurve(MakeLinearCurve({{0, 0}, {1, half}}), "", animator, "LeftFootQ.y", nullptr);
        clip->AppendFloatCurve(MakeLinearCurve({{0, 0}, {1, 0}}), "", animator, "LeftFootQ.z", nullptr);
        clip->AppendFloatCurve(MakeLinearCurve({{0, 1}, {1, 0.5f}}), "", animator, "LeftFootQ.w", nullptr);
        clip->AppendFloatCurve(MakeLinearCurve({{0, 0.3f}, {1, 0.7f}}), "", animator, "LeftFootT.z", nullptr);
        clip->AppendFloatCurve(MakeLinearCurve({{0, 0}, {1, 0}}), "", animator, "RootT.z", nullptr);
        clip->BuildMuscleClip();
        const animation::ClipMuscleConstant& constant = *clip->GetBuiltMuscleClip();
        memory::HeapAllocator heap(kMemAnimation);
        animation::ClipMemory* memory = animation::CreateClipMemory(*constant.m_Clip.Get(), heap);
        animation::ClipOutput* previous = animation::CreateClipOutput(*constant.m_Clip.Get(), heap);
        animation::ClipOutput* current = animation::CreateClipOutput(*constant.m_Clip.Get(), heap);
        float forward[2] = {};
        for (bool backwards : {false, true})
        {
            SCOPED_TRACE(backwards ? "backwards" : "forwards");
            animation::ClipInput input;
            input.m_PreviousTime = backwards ? 0.6f : 0.4f;
            input.m_Time = backwards ? 0.4f : 0.6f;
            animation::EvaluateClipAtPreviousTime(constant, input, *memory, *previous, false);
            animation::EvaluateClip(constant, input, *memory, *current, false);
            animation::MotionOutput motion;
            animation::RootMotionState state;
            animation::ComputeClipRootMotion(constant, input, previous->m_Values.Get(), current->m_Values.Get(), motion,
                                             state, uint32_t(animation::kRootMotionHuman));
            const float4& q = motion.m_LeftFootDeltaX.q;
            const float w = std::fabs(q.w) < 1e-6f ? 1e-6f : q.w;
            const float angles =
                2.0f * std::sqrt(std::atan(q.x / w) * std::atan(q.x / w) + std::atan(q.y / w) * std::atan(q.y / w) +
                                 std::atan(q.z / w) * std::atan(q.z / w));
            const float angle = 2.0f * std::atan2(std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z), std::fabs(q.w));
            ASSERT_GT(angles - angle, 1e-3f) << "a turn about two axes tells the two measures apart";
            EXPECT_NEAR(motion.m_LeftFootAngularSpeed, angles / 0.2f, 1e-3f);
            EXPECT_NEAR(motion.m_LeftFootSpeed, 0.08f / 0.2f, 1e-3f);
            EXPECT_NEAR(motion.m_RightFootSpeed, 0.0f, 1e-6f);
            if (!backwards)
            {
                forward[0] = motion.m_LeftFootSpeed;
                forward[1] = motion.m_LeftFootAngularSpeed;
            }
            else
            {
                EXPECT_NEAR(motion.m_LeftFootSpeed, forward[0], 1e-4f);
                EXPECT_NEAR(motion.m_LeftFootAngularSpeed, forward[1], 1e-3f);
            }
        }
        animation::DestroyClipOutput(current, heap);
        animation::DestroyClipOutput(previous, heap);
        animation::DestroyClipMemory(memory, heap);
    }
    // A generic clip whose root curves walk it from (0, 1, 0) to (2, 2, 4) while it turns from
    // heading 0 to 90 degrees, tilted 30 degrees about x all along; the settings vary by case.
    class RootCurveMotion : public AnimationFixture
    {
      protected:
        static float4 Tilt() { return float4(std::sin(0.2617994f), 0, 0, std::cos(0.2617994f)); }
        static float4 Heading(float radians)
        {
            return float4(0, std::sin(radians * 0.5f), 0, std::cos(radians * 0.5f));
        }

        const animation::ClipMuscleConstant& MakeStroll(const std::function<void(AnimationClipSettings&)>& set)
        {
            AnimationClip* clip = NewClip("Stroll");
            const Kolvi::Type* animator = TypeOf<Animator>();
            const float4 q0 = QuatMul(Heading(0), Tilt()), q1 = QuatMul(Heading(1.5707964f), Tilt());
            const char* axes[] = {"x", "y", "z", "w"};
            const float t0[] = {0, 1, 0}, t1[] = {2, 2, 4};
            for (int i = 0; i < 3; ++i)
                clip->AppendFloatCurve(MakeLinearCurve({{0, t0[i]}, {1, t1[i]}}), "", animator,
                                       (std::string("RootT.") + axes[i]).c_str(), nullptr);
            for (int i = 0; i < 4; ++i)
                clip->AppendFloatCurve(MakeLinearCurve({{0, q0[i]}, {1, q1[i]}}), "", animator,
                                       (std::string("RootQ.") + axes[i]).c_str(), nullptr);
            AnimationClipSettings& settings = clip->GetSettings();
            settings.m_KeepOriginalPositionY = false;
            if (set)
                set(settings);
            clip->BuildMuscleClip();
            return *clip->GetBuiltMuscleClip();
        }

        // The root motion of one step from `previous` to `current` (normalized times).
        static void Step(const animation::ClipMuscleConstant& constant, float previous, float current, bool loop,
                         uint32_t flags, animation::MotionOutput& motion, animation::RootMotionState& state,
                         float speed = 1.0f)
        {
            memory::HeapAllocator heap(kMemAnimation);
            animation::ClipMemory* memory = animation::CreateClipMemory(*constant.m_Clip.Get(), heap);
            animation::ClipOutput* before = animation::CreateClipOutput(*constant.m_Clip.Get(), heap);
            animation::ClipOutput* now = animation::CreateClipOutput(*constant.m_Clip.Get(), heap);
            animation::ClipInput input;
            input.m_PreviousTime = previous;
            input.m_Time = current;
            input.m_Speed = speed;
            input.m_RelativeToStart = false;
            animation::EvaluateClipAtPreviousTime(constant, input, *memory, *before, loop);
            animation::EvaluateClip(constant, input, *memory, *now, loop);
            if (loop)
                flags |= 1u << animation::kRootMotionLoopShift;
            animation::ComputeClipRootMotion(constant, input, before->m_Values.Get(), now->m_Values.Get(), motion,
                                             state, flags);
            animation::DestroyClipOutput(now, heap);
            animation::DestroyClipOutput(before, heap);
            animation::DestroyClipMemory(memory, heap);
        }
    };

    TEST_F(RootCurveMotion, AStepMovesByTheHeadingOfTheRootFrames)
    {
        const animation::ClipMuscleConstant& constant = MakeStroll(nullptr);
        animation::MotionOutput motion;
        animation::RootMotionState state;
        Step(constant, 0.4f, 0.6f, false, 0, motion, state);
        EXPECT_NEAR(motion.m_DeltaTime, 0.2f, 1e-6f);
        EXPECT_NEAR(motion.m_DeltaRotation.x, 0.0f, 1e-6f) << "a pure heading change";
        EXPECT_NEAR(motion.m_DeltaRotation.z, 0.0f, 1e-6f);
        EXPECT_GT(motion.m_DeltaRotation.y, 0.0f);
        ExpectXformNear(state.m_RootInMotion, xform(float3(0, 0, 0, 0), Tilt(), float3(1, 1, 1, 1)),
                        "the root in its frame: no offset, its tilt");
        EXPECT_EQ(motion.m_HorizontalWeight, 1.0f);
        EXPECT_TRUE(state.m_FromCurves && state.m_RelativeFromCurves);

        Step(constant, 0.5f, 0.5f, false, 0, motion, state);
        EXPECT_EQ(motion.m_DeltaTime, 0.0f);
        ExpectXformNear(xform(float3(motion.m_DeltaPosition.x, motion.m_DeltaPosition.y, motion.m_DeltaPosition.z, 0),
                              motion.m_DeltaRotation, float3(1, 1, 1, 1)),
                        xform(), "equal times move nothing");
    }

    // Each setting against the plain clip's step from 0.4 to 0.6.
    TEST_F(RootCurveMotion, TheClipsSettingsShapeTheFramesAndTheStep)
    {
        animation::MotionOutput plain;
        animation::RootMotionState plainState;
        Step(MakeStroll(nullptr), 0.4f, 0.6f, false, 0, plain, plainState);
        ASSERT_GT(std::fabs(plain.m_DeltaPosition.y), 0.05f);
        ASSERT_GT(std::fabs(plain.m_DeltaPosition.x) + std::fabs(plain.m_DeltaPosition.z), 0.1f);

        struct Case
        {
            const char* name;
            std::function<void(AnimationClipSettings&)> set;
            std::function<void(const animation::MotionOutput&, const animation::RootMotionState&)> check;
        };
        const Case cases[] = {
            {"height baked", [](AnimationClipSettings& s) { s.m_LoopBlendPositionY = true; },
             [&](const animation::MotionOutput& m, const animation::RootMotionState& st)
             {
                 EXPECT_NEAR(m.m_DeltaPosition.y, 0.0f, 1e-6f);
                 EXPECT_NEAR(st.m_CurrentMotion.t.y, st.m_StartFrame.t.y, 1e-6f) << "at the start's height";
                 EXPECT_NEAR(m.m_DeltaPosition.x, plain.m_DeltaPosition.x, 1e-5f);
             }},
            {"horizontal baked", [](AnimationClipSettings& s) { s.m_LoopBlendPositionXZ = true; },
             [&](const animation::MotionOutput& m, const animation::RootMotionState& st)
             {
                 EXPECT_NEAR(m.m_DeltaPosition.x, 0.0f, 1e-6f);
                 EXPECT_NEAR(m.m_DeltaPosition.z, 0.0f, 1e-6f);
                 EXPECT_EQ(m.m_HorizontalWeight, 0.0f);
                 EXPECT_NEAR(st.m_CurrentMotion.t.x, st.m_StartFrame.t.x, 1e-6f);
             }},
            {"orientation baked", [](AnimationClipSettings& s) { s.m_LoopBlendOrientation = true; },
             [&](const animation::MotionOutput& m, const animation::RootMotionState& st)
             {
                 ExpectXformNear(xform(float3(0, 0, 0, 0), m.m_DeltaRotation, float3(1, 1, 1, 1)), xform(), "no turn");
                 ExpectXformNear(xform(float3(0, 0, 0, 0), st.m_CurrentMotion.q, float3(1, 1, 1, 1)),
                                 xform(float3(0, 0, 0, 0), st.m_StartFrame.q, float3(1, 1, 1, 1)), "start heading");
             }},
            {"level 0.5", [](AnimationClipSettings& s) { s.m_Level = 0.5f; },
             [&](const animation::MotionOutput& m, const animation::RootMotionState& st)
             {
                 EXPECT_NEAR(st.m_CurrentMotion.t.y, plainState.m_CurrentMotion.t.y + 0.5f, 1e-5f);
                 EXPECT_NEAR(st.m_RootInMotion.t.y, -0.5f, 1e-5f) << "the root half a unit below its frame";
                 EXPECT_NEAR(m.m_DeltaPosition.y, plain.m_DeltaPosition.y, 1e-5f);
             }},
            {"height kept, level 0.5",
             [](AnimationClipSettings& s)
             {
                 s.m_KeepOriginalPositionY = true;
                 s.m_Level = 0.5f;
             },
             [&](const animation::MotionOutput&, const animation::RootMotionState& st)
             { EXPECT_NEAR(st.m_StartFrame.t.y, 0.5f, 1e-5f) << "the start frame at the level"; }},
            {"turned 90 degrees", [](AnimationClipSettings& s) { s.m_OrientationOffsetY = 90.0f; },
             [&](const animation::MotionOutput& m, const animation::RootMotionState& st)
             {
                 const float4 turned = QuatMul(Heading(1.5707964f), plainState.m_CurrentMotion.q);
                 ExpectXformNear(st.m_CurrentMotion,
                                 xform(plainState.m_CurrentMotion.t, turned, plainState.m_CurrentMotion.s),
                                 "heading turned, place kept");
                 // The same turn, and as far: only the frame it is told in turned.
                 ExpectXformNear(xform(float3(0, 0, 0, 0), m.m_DeltaRotation, float3(1, 1, 1, 1)),
                                 xform(float3(0, 0, 0, 0), plain.m_DeltaRotation, float3(1, 1, 1, 1)), "turn");
                 EXPECT_NEAR(Dot4(m.m_DeltaPosition, m.m_DeltaPosition),
                             Dot4(plain.m_DeltaPosition, plain.m_DeltaPosition), 1e-5f);
             }},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            animation::MotionOutput motion;
            animation::RootMotionState state;
            Step(MakeStroll(c.set), 0.4f, 0.6f, false, 0, motion, state);
            c.check(motion, state);
        }
    }

    TEST_F(RootCurveMotion, IgnoringTheCurvesLeavesEverythingAtRest)
    {
        animation::MotionOutput motion;
        motion.m_DeltaTime = 7.0f;
        animation::RootMotionState state;
        state.m_FromCurves = true;
        Step(MakeStroll(nullptr), 0.4f, 0.6f, false, animation::kRootMotionIgnoreCurves, motion, state);
        EXPECT_EQ(motion.m_DeltaTime, 0.0f);
        EXPECT_EQ(motion.m_HorizontalWeight, 0.0f);
        for (const xform* x : {&state.m_RelativeMotion, &state.m_RootInMotion, &state.m_CurrentMotion,
                               &state.m_StopFrame, &state.m_StartFrame})
            ExpectXformNear(*x, xform(), "identity");
        EXPECT_FALSE(state.m_FromCurves);
        EXPECT_FALSE(state.m_RelativeFromCurves);
    }

    // Looping from 0.9 to 1.2 crosses the clip's end: the step carries on by the cycle's
    // displacement instead of jumping back; played backwards it runs the cycle the other way.
    TEST_F(RootCurveMotion, ALoopCrossedAddsTheCyclesDisplacement)
    {
        const animation::ClipMuscleConstant& constant = MakeStroll(nullptr);
        const auto frameAt = [&](float u)
        {
            animation::MotionOutput unused;
            animation::RootMotionState at;
            Step(constant, u, u, false, 0, unused, at);
            return at.m_CurrentMotion;
        };
        struct Case
        {
            const char* name;
            float speed;
            float fromU, toU; // the clip's own normalized times of the two ends
            bool forwardCycle;
        };
        const Case cases[] = {{"forwards", 1.0f, 0.9f, 0.2f, true}, {"backwards", -1.0f, 0.1f, 0.8f, false}};
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            animation::MotionOutput across;
            animation::RootMotionState state;
            Step(constant, 0.9f, 1.2f, true, 0, across, state, c.speed);
            const xform& start = state.m_StartFrame;
            const xform& stop = state.m_StopFrame;
            const xform cycle = c.forwardCycle ? XformMul(stop, XformInvMul(start, xform()))
                                               : XformMul(start, XformInvMul(stop, xform()));
            const xform step = XformInvMul(frameAt(c.fromU), XformMul(cycle, frameAt(c.toU)));
            EXPECT_NEAR(across.m_DeltaPosition.x, step.t.x, 1e-4f);
            EXPECT_NEAR(across.m_DeltaPosition.y, step.t.y, 1e-4f);
            EXPECT_NEAR(across.m_DeltaPosition.z, step.t.z, 1e-4f);
            EXPECT_LT(std::fabs(across.m_DeltaPosition.z), 2.0f) << "a short step, not a jump across the clip";
        }
    }
} // namespace
