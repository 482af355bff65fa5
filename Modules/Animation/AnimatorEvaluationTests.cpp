// The evaluation's short cuts against the whole walk: the one-clip pose, the steady-state step,
// the kept sole clip leaf, the records a pass carries while nothing changed, and held subgraphs.

#include "Modules/Animation/AnimatorEvaluation.h"

#include "Modules/Animation/AnimatorTestFixture.h"
#include "Modules/Animation/Director/AnimationClipPlayable.h"
#include "Modules/Animation/Director/AnimationLayerMixerPlayable.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace animator_tests
{
    // An animator whose pose is one clip played as it is takes the clip's samples straight into
    // its transforms. Over a table of controllers each frame's transforms equal, bit for bit,
    // what the whole playable walk writes; the one-clip path is left while a transition runs
    // (and taken again after it), and never taken with a second layer, a parameter driven by a
    // curve or a script playable between the controller and the output. (This fixture gives the
    // script playable.)
    TEST_F(StreamHandleFixture, TheOneClipPoseWritesWhatTheWholeWalkWrites)
    {
        // Arm gives the comparison a second transform with rotation and scale, which the fixture's
        // Panel alone would not exercise.
        Transform* arm = Make("Arm", root);
        // Three different scale components: when a state's clip has no curve for Arm, its scale
        // must come back as exactly (1, 2, 3), so an identity scale, or two components swapped,
        // would show in the compared values.
        arm->SetLocalScale(Vector3f(1, 2, 3));
        // Panel starts where no two of its coordinates are equal: a clip without its curve (Tilt)
        // puts it back at that default.
        // Turn moves Panel, turns and grows Arm; Tilt turns Arm by Euler angles. Up (Shown's clip
        // in most controllers) animates Panel alone: Arm then takes its defaults.
        AnimationClip* turn = MovingClip("Turn", {"Panel"}, Vector3f(1, 2, 3), Vector3f(-1, 0, 0.5f));
        // Arm turns about the y axis, from no rotation at 0 s to one radian at 1 s.
        AnimationCurveQuaternion turning;
        KeyframeTpl<Quaternionf> q0(0, Quaternionf(0, 0, 0, 1)), q1(1, AxisAngleToQuaternion(Vector3f(0, 1, 0), 1.0f));
        turning.AddKey(q0);
        turning.AddKey(q1);
        turn->AppendRotationCurve(turning, "Arm");
        AnimationCurveVec3 growing;
        KeyframeTpl<Vector3f> s0(0, Vector3f(1, 1, 1)), s1(1, Vector3f(2, 0.5f, 1));
        // Both slopes equal the difference between the keys over their one second, so the curve is
        // a straight line: at 0.5 s the scale is (1.5, 0.75, 1).
        s0.outSlope = s1.inSlope = Vector3f(1, -0.5f, 0);
        growing.AddKey(s0);
        growing.AddKey(s1);
        turn->AppendScaleCurve(growing, "Arm");
        // Called once the last curve is appended. Each clip of this test follows that order:
        // curves and settings first, then the build.
        turn->BuildMuscleClip();
        AnimationClip* tilt = Produce<AnimationClip>("Tilt");
        AnimationCurveVec3 tilting;
        KeyframeTpl<Vector3f> e0(0, Vector3f(0, 0, 0)), e1(1, Vector3f(30, 45, 90));
        // Slopes equal to the key difference over one second make the angles linear, (15, 22.5,
        // 45) at 0.5 s. All three axes move at different rates, so a wrong rotation order or a
        // swapped axis changes the quaternion.
        e0.outSlope = e1.inSlope = Vector3f(30, 45, 90);
        tilting.AddKey(e0);
        tilting.AddKey(e1);
        tilt->AppendEulerCurve(tilting, "Arm");
        tilt->GetSettings().m_LoopTime = true;
        tilt->BuildMuscleClip();
        AnimationClip* dial = Produce<AnimationClip>("Dial");
        // The curve targets a property of the Animator itself instead of a transform, which makes
        // this the clip of the driven-parameter case. It rises from 0 to 2 in one second.
        dial->AppendFloatCurve(MakeLinearCurve({{0, 0}, {1, 2}}), "", TypeOf<Animator>(), "Speed", nullptr);
        // Borrows slide's first position curve, so Panel still moves in this case and the
        // transforms compared are not all standing still.
        dial->AppendPositionCurve(slide->GetPositionCurves()[0].curve, "Panel");
        dial->GetSettings().m_LoopTime = true;
        dial->BuildMuscleClip();
        // Handing the address of this mask to MakeController is what gives the controller its
        // second layer; the other cases leave that argument out.
        const HumanPoseMask overlay{1u, 0u, 0u};

        // What GetLastFlatPoseCount must report for a case. The first value expects 1 on a frame
        // out of transition and 0 on a frame within one; the second expects 0 on every frame.
        enum class Path
        {
            kOneClipOutsideTransitions,
            kWholeWalk
        };
        // One row of the table. The rows below are filled by position, so a field added or moved
        // here must be moved in each of them too.
        struct Case
        {
            const char* name;
            AnimatorController* controller;
            Path path;
            float speed;
            bool scriptPlayable;
            // Hide, mid-way through the cross-fade to Shown, interrupts it.
            bool interrupt;
        };
        // Controllers are made once, here, and both runs of a case play the same one, so a
        // difference between the runs can only come from the path taken.
        const Case cases[] = {
            {"slide, then up", controller, Path::kOneClipOutsideTransitions, 1.0f, false, false},
            {"turn and grow, then Arm's defaults", MakeController(turn, up), Path::kOneClipOutsideTransitions, 1.0f,
             false, false},
            {"Euler tilt at twice the speed", MakeController(tilt, turn), Path::kOneClipOutsideTransitions, 2.0f, false,
             false},
            {"an interrupted cross-fade", MakeController(turn, up, true), Path::kOneClipOutsideTransitions, 1.0f, false,
             true},
            {"a second layer", MakeController(slide, turn, false, &overlay), Path::kWholeWalk, 1.0f, false, false},
            {"a parameter driven by a curve", MakeController(dial, up), Path::kWholeWalk, 1.0f, false, false},
            {"a script playable", controller, Path::kWholeWalk, 1.0f, true, false},
        };
        // What is kept of one frame: the transforms as written, whether the one-clip path ran and
        // whether the controller was in a transition.
        struct Shot
        {
            // In order: Panel's position (0 to 2), Arm's position (3 to 5), Arm's rotation as x,
            // y, z, w (6 to 9) and Arm's scale (10 to 12). The "value" number in a failure message
            // indexes this array.
            float values[13];
            // Number of records that took the path in the pose pass of this frame. One animator
            // plays at a time, so it is 0 or 1.
            size_t oneClip;
            bool inTransition;
        };
        // Plays one case from a fixed start and returns its 14 frames. The result is empty when no
        // animator could be made, which the size check of the caller reports.
        const auto play = [&](const Case& c, bool oneClip)
        {
            // The switch is global, not a property of the animator: it holds for all passes from
            // here until it is set again, hence the reset at the end of the test.
            AnimatorEvaluation::SetUseFlatPose(oneClip);
            // Both runs use the same scene objects, and the run before left them in its last pose.
            // They are put back before the animator is made, so each run starts from the same
            // values.
            panel->SetLocalPosition(Vector3f(9, 8, 7));
            arm->SetLocalPosition(Vector3f(0, 0, 0));
            arm->SetLocalRotation(Quaternionf(0, 0, 0, 1));
            arm->SetLocalScale(Vector3f(1, 2, 3));
            Animator* animator = AnimatorPlaying(c.controller, c.scriptPlayable);
            std::vector<Shot> frames;
            if (animator == nullptr)
                return frames;
            animator->SetSpeed(c.speed);
            // 14 frames of 0.1 s are 1.4 s, which leaves room for some frames of Idle, the whole
            // cross-fade and some frames of Shown.
            for (int k = 0; k < 14; ++k)
            {
                // Set before the fifth frame runs, so frames 0 to 3 play Idle undisturbed and the
                // one-clip path is seen before any transition.
                if (k == 4)
                    animator->SetTrigger(Hash("Show"));
                if (k == 6 && c.interrupt)
                    animator->SetTrigger(Hash("Hide"));
                Frame(0.1f);
                // Read after the whole frame has run, so these are the values that reached the
                // transforms and not those in the animator's output.
                const Vector3f p = panel->GetLocalPosition(), a = arm->GetLocalPosition(), s = arm->GetLocalScale();
                const Quaternionf r = arm->GetLocalRotation();
                frames.push_back(Shot{{p.x, p.y, p.z, a.x, a.y, a.z, r.x, r.y, r.z, r.w, s.x, s.y, s.z},
                                      AnimatorEvaluation::GetLastFlatPoseCount(),
                                      animator->GetControllerPlayable()->IsInTransition(0)});
            }
            // The animator goes away before the next run adds its own to the same root, and
            // flushing the director's commands keeps what this run queued from reaching into that
            // run.
            Object::DestroyAndFree(animator);
            director->FlushCommands();
            return frames;
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            // The reference run comes first. The order of the two does not matter to the result,
            // as play puts back everything it compares.
            const std::vector<Shot> walked = play(c, false);
            const std::vector<Shot> flat = play(c, true);
            ASSERT_EQ(walked.size(), 14u);
            ASSERT_EQ(flat.size(), walked.size());
            // Set by the runs on the one-clip path; it shows that a case really went through a
            // transition and did not just stay in Idle.
            bool transitioned = false;
            for (size_t k = 0; k < walked.size(); ++k)
            {
                // Exact comparison, with no tolerance: the one-clip path must repeat the walk's
                // arithmetic to the last bit, not come close to it.
                for (size_t v = 0; v < 13; ++v)
                    EXPECT_EQ(flat[k].values[v], walked[k].values[v]) << "frame " << k << ", value " << v;
                // With the path switched off no record may be counted as having taken it,
                // otherwise the reference would be compared with itself.
                EXPECT_EQ(walked[k].oneClip, 0u) << "frame " << k;
                transitioned = transitioned || flat[k].inTransition;
                // In the first case, a frame out of transition expects 1 and a frame during the
                // cross-fade expects 0; the frames after the fade expect 1 again. A whole-walk
                // case expects 0 throughout.
                const bool expected = c.path == Path::kOneClipOutsideTransitions && !flat[k].inTransition;
                EXPECT_EQ(flat[k].oneClip, expected ? 1u : 0u) << "frame " << k;
            }
            // Without a transition the check that the path is left and taken again would pass
            // having tested nothing. The case with the script playable is exempt.
            EXPECT_TRUE(transitioned || c.scriptPlayable);
            // The first frames play Idle, the last Shown: the path covers both states.
            EXPECT_FALSE(flat.front().inTransition);
            EXPECT_FALSE(flat.back().inTransition);
        }
        // Back to the default, as the setting would outlive this test.
        AnimatorEvaluation::SetUseFlatPose(true);
        Destroy(arm);
    }

    // A controller of one layer that plays one state as it is updates its state machine by the
    // steady-state step. Over a table of controllers and moments, every frame's state (its
    // times, length, speed parameter and state infos), messages and kept values, the mixer's
    // and the leaf's weights, the leaf's time, mirror, cycle offset and direction, the pose and
    // the root's move equal, bit for bit, what the whole state-machine update gives; the step is
    // left at each moment it does not cover (a Play, a cross-fade, a trigger's transition, a
    // state with a transition, a speed parameter, a second layer) and taken again after it.
    TEST_F(AnimatorFixture, TheSteadyStateStepGivesWhatTheWholeStateMachineGives)
    {
        // Kinds of controller: two states without transitions (Play and cross-fades move between
        // them); the fixture's Idle -> Shown on a trigger; a state whose speed a parameter drives;
        // a second layer.
        enum class Kind
        {
            kTwoStandingStates,
            kTriggeredCrossFade,
            kSpeedParameter,
            kSecondLayer
        };
        // How state A plays. The values are written into the state's constant below. The defaults
        // are a plain state, and a row that gives fewer values, such as {2.0f}, changes the first
        // ones and keeps the rest.
        struct StateLook
        {
            float speed = 1.0f;
            bool mirror = false;
            float cycleOffset = 0.0f;
            bool writeDefaults = true;
        };
        // Moves by 3 along z and nothing along x and y. The root motion case is the one that plays
        // it, and there the root's position and the frame's delta are compared as well.
        AnimationClip* walk = MovingClip("Walk", {""}, Vector3f(0, 0, 3));
        // Builds the controller of a case. The look is used for the hand-built kinds alone: the
        // two kinds that return early come from the fixture's MakeController, so a look given with
        // them has no effect.
        const auto make = [&](Kind kind, const StateLook& look, AnimationClip* first)
        {
            if (kind == Kind::kTriggeredCrossFade)
                return MakeController(first, up);
            if (kind == Kind::kSecondLayer)
            {
                const HumanPoseMask overlay{1u, 0u, 0u};
                return MakeController(first, up, false, &overlay);
            }
            ControllerConstant* c = b.Make<ControllerConstant>();
            ValueArrayConstant* parameters = b.Make<ValueArrayConstant>();
            // Each hand-built controller declares the float parameter Pace, but a state refers to
            // it just in the speed parameter kind. In the others the parameter is there and drives
            // nothing.
            b.Array(parameters->m_Count, parameters->m_ValueArray, {ValueConstant{Hash("Pace"), kFloatType, 0}});
            c->m_Values.Set(parameters);
            // The default values are created from the same constant that describes the parameters,
            // so the two agree in count and type. Both must be changed together.
            c->m_DefaultValues.Set(ValueArray::CreateFromConstant(parameters, b.chain));
            StateConstant* a = State("A", 0);
            // The look goes to A alone; B keeps what State gives it. A case that plays B therefore
            // also tests leaving A's speed, mirror and offset behind.
            a->m_Speed = look.speed;
            a->m_Mirror = look.mirror;
            a->m_CycleOffset = look.cycleOffset;
            a->m_WriteDefaultValues = look.writeDefaults;
            // A's speed follows Pace while B's does not, so the steady step is refused in A and
            // becomes possible once the case plays B at frame 4.
            if (kind == Kind::kSpeedParameter)
                a->m_SpeedParamID = Hash("Pace");
            StateConstant* second = State("B", 1);
            StateMachineConstant* machine = b.Make<StateMachineConstant>();
            // Neither state is given a transition here. That is what lets the steady step cover
            // them; moves between them come from Play and GotoState in the moments.
            b.Records(machine->m_StateConstantCount, machine->m_StateConstantArray, {a, second});
            machine->m_SynchronizedLayerCount = 1;
            LayerConstant* base = b.Make<LayerConstant>();
            base->m_DefaultWeight = 1.0f;
            // One state machine and one layer, since a second layer rules the steady step out.
            b.Records(c->m_StateMachineCount, c->m_StateMachineArray, {machine});
            b.Records(c->m_LayerCount, c->m_LayerArray, {base});
            AnimatorController* made = Produce<AnimatorController>("Standing");
            made->GetClipList() = {PPtr<AnimationClip>(first), PPtr<AnimationClip>(up)};
            made->SetControllerConstant(c, 0);
            made->AwakeFromLoad(kDefaultAwakeFromLoad);
            return made;
        };
        // What a frame may do before it runs.
        enum class Act
        {
            kNothing,
            kPlayB,
            kCrossFadeToA,
            kShowTrigger,
            kSpeedHalf,
            kSpeedZero,
            kDisable,
            kEnable,
            kRebind
        };
        // An act and the frame it precedes, counted from 0: {3, kPlayB} plays B after frames 0 to
        // 2 have run and before frame 3 does.
        struct Moment
        {
            int frame;
            Act act;
        };
        // Which frames take the steady step.
        enum class Steady
        {
            // All but those of the moments it does not cover (and the frames of their transitions).
            kLeftAndTakenAgain,
            // For changes the step must follow without being left, such as the animator's speed,
            // even at zero.
            kEveryFrame,
            // None before the first moment (the state has a transition or a speed parameter), some
            // after it.
            kOnlyAfterTheFirstMoment,
            // Not before the moments and not after them either: the count must still be 0 at the
            // last frame.
            kNever
        };
        // One row of the table: the controller to make, what happens to it when, and which frames
        // must take the steady step.
        struct Case
        {
            const char* name;
            Kind kind;
            StateLook look;
            AnimationClip* clip;
            bool rootMotion;
            // In rising order of frame and not empty: the check for early steady frames takes the
            // first entry as the earliest moment.
            std::vector<Moment> moments;
            Steady steady;
        };
        // In the case of the halved speed, the state's own speed of 2 meets an animator speed of
        // 1, then 0.5 from frame 4, then 0 from frame 9; each of its 16 frames must still count as
        // steady. The backwards case gives all four values of the look and cross-fades from A to
        // A.
        const Case cases[] = {
            {"Play, then a cross-fade back",
             Kind::kTwoStandingStates,
             {},
             slide,
             false,
             {{3, Act::kPlayB}, {7, Act::kCrossFadeToA}},
             Steady::kLeftAndTakenAgain},
            {"backwards, mirrored and offset, without write defaults",
             Kind::kTwoStandingStates,
             {-1.5f, true, 0.25f, false},
             slide,
             false,
             {{5, Act::kCrossFadeToA}},
             Steady::kLeftAndTakenAgain},
            {"the animator's speed halved, then stopped",
             Kind::kTwoStandingStates,
             {2.0f},
             slide,
             false,
             {{4, Act::kSpeedHalf}, {9, Act::kSpeedZero}},
             Steady::kEveryFrame},
            {"disabled, enabled and rebound",
             Kind::kTwoStandingStates,
             {},
             slide,
             false,
             {{3, Act::kDisable}, {5, Act::kEnable}, {8, Act::kRebind}},
             Steady::kLeftAndTakenAgain},
            {"root motion", Kind::kTwoStandingStates, {}, walk, true, {{6, Act::kPlayB}}, Steady::kLeftAndTakenAgain},
            {"a trigger's cross-fade into a state without transitions",
             Kind::kTriggeredCrossFade,
             {},
             slide,
             false,
             {{4, Act::kShowTrigger}},
             Steady::kOnlyAfterTheFirstMoment},
            {"a speed parameter",
             Kind::kSpeedParameter,
             {},
             slide,
             false,
             {{4, Act::kPlayB}},
             Steady::kOnlyAfterTheFirstMoment},
            {"a second layer", Kind::kSecondLayer, {}, slide, false, {{4, Act::kShowTrigger}}, Steady::kNever},
        };
        // The latest moment in the table is before frame 9, so at least six frames follow it in
        // which the steady step can be taken again.
        constexpr int kFrames = 16;
        // One frame's state flattened into floats, so that one exact comparison covers times,
        // weights, flags and indices alike.
        struct Shot
        {
            std::vector<float> values;
            // A running count as the playable reports it, not a flag for this frame. Whether a
            // frame took the step is found by comparing it with the count of the frame before.
            uint64_t steadyFrames;
            bool inTransition;
        };
        // Runs a case with the steady step allowed or not and records all its frames. Both runs
        // get the same controller object.
        const auto play = [&](const Case& c, AnimatorController* with, bool steady)
        {
            AnimatorControllerPlayable::SetUseSteadyState(steady);
            // The root has to be put back as well as Panel, because the root motion case moves it.
            root->SetLocalPosition(Vector3f(0, 0, 0));
            panel->SetLocalPosition(Vector3f(9, 8, 7));
            // Added without a controller, so that root motion is already switched on or off by the
            // time the controller is set two steps later.
            Animator* animator = AddAnimator(*root, nullptr);
            std::vector<Shot> frames;
            if (animator == nullptr)
                return frames;
            animator->SetApplyRootMotion(c.rootMotion);
            animator->SetRuntimeAnimatorController(with);
            for (int k = 0; k < kFrames; ++k)
            {
                // All moments are looked through on each frame, so two acts may share a frame;
                // they are then carried out in the order of the table.
                for (const Moment& m : c.moments)
                {
                    if (m.frame != k)
                        continue;
                    switch (m.act)
                    {
                    case Act::kNothing:
                        break;
                    case Act::kPlayB:
                        // Starts B at a normalized time of 0.25 on layer 0, so that a step which
                        // restarted the state at zero would give another time.
                        animator->Play(Hash("B"), 0, 0.25f);
                        break;
                    case Act::kCrossFadeToA:
                        animator->GetControllerPlayable()->GotoState(0, Hash("A"), true, 0.0f, 0.25f, 0.0f);
                        break;
                    case Act::kShowTrigger:
                        animator->SetTrigger(Hash("Show"));
                        break;
                    case Act::kSpeedHalf:
                        animator->SetSpeed(0.5f);
                        break;
                    case Act::kSpeedZero:
                        animator->SetSpeed(0.0f);
                        break;
                    case Act::kDisable:
                        // Disabled before frame 3 and enabled before frame 5, so frames 3 and 4
                        // run with the animator off. They cannot take the step, which is what
                        // counts as having left it in that case.
                        animator->SetEnabled(false);
                        break;
                    case Act::kEnable:
                        animator->SetEnabled(true);
                        break;
                    case Act::kRebind:
                        animator->Rebind();
                        break;
                    }
                }
                Frame(0.1f);
                Shot shot{{}, 0, false};
                // For reading a failure by its number: 0 to 2 are Panel's position, 3 to 5 the
                // root's, 6 to 8 the delta. With a controller playable, 9 to 22 are the current
                // and next state infos, seven values each; with memory and output present, 23 to
                // 28 are the memory and 29 to 34 the output. Mixer, tree and leaf values follow.
                std::vector<float>& v = shot.values;
                const Vector3f p = panel->GetLocalPosition(), r = root->GetLocalPosition();
                v.insert(v.end(), {p.x, p.y, p.z, r.x, r.y, r.z});
                const Vector3f d = animator->GetDeltaPosition();
                v.insert(v.end(), {d.x, d.y, d.z});
                const AnimatorControllerPlayable* playable = animator->GetControllerPlayable();
                // Without a controller playable the frame keeps its first nine values and a steady
                // count of 0. Both runs must then be without one, or the sizes compared later
                // differ.
                if (playable != nullptr)
                {
                    shot.steadyFrames = playable->GetSteadyStateFrames();
                    shot.inTransition = playable->IsInTransition(0);
                    for (AnimatorStateInfoKind kind : {kStateInfoCurrent, kStateInfoNext})
                    {
                        // A fresh info for each kind. Whether the query succeeded is recorded
                        // first, so one run having a next state where the other has none is
                        // caught, whatever the remaining fields hold.
                        AnimatorStateInfo info;
                        const bool got = playable->GetStateInfo(0, kind, info);
                        v.insert(v.end(), {float(got), float(info.fullPathHash), info.normalizedTime, info.length,
                                           info.speed, info.speedMultiplier, float(info.loop)});
                    }
                    // Memory and output are added when they exist. A run lacking one of them gives
                    // a shorter list, which the size check reports before values are compared out
                    // of step.
                    if (const ravelon::StateMachineMemory* m = playable->GetStateMachineMemory(0))
                        v.insert(v.end(), {float(m->m_CurrentStateIndex), m->m_CurrentStateTime,
                                           m->m_CurrentStateLength, m->m_CurrentSpeedParameter, m->m_NextStateTime,
                                           m->m_MotionSetAutoWeightArray.Get()[0]});
                    if (const ravelon::StateMachineOutput* o = playable->GetStateMachineOutput(0))
                        v.insert(v.end(), {float(o->m_CurrentMessages), float(o->m_NextMessages),
                                           float(o->m_InterruptedMessages), float(o->m_KeepValues),
                                           float(o->m_IKOnFeet), float(o->m_Interrupted)});
                    // The weight of each mixer input is recorded, whichever input plays, so weight
                    // left on a side that should be silent is seen too.
                    if (const AnimationStateMachineMixerPlayable* mixer = playable->GetLayerStateMachineMixer(0))
                        for (int32_t i = 0; i < mixer->GetInputCount(); ++i)
                        {
                            v.push_back(mixer->GetInputWeight(i));
                            // Inputs 0 and 1 are the two sides of the state machine and have a
                            // blend tree each. Later inputs have no such side, so for them the
                            // weight is all that is recorded, and the cast is not made with an
                            // index out of its range.
                            const AnimationBlendTreePlayable* tree =
                                i < 2 ? mixer->GetSideBlendTree(ravelon::StateMachineSide(i)) : nullptr;
                            if (tree == nullptr)
                                continue;
                            v.push_back(float(tree->GetKeepValues()));
                            for (int32_t l = 0; l < tree->GetInputCount(); ++l)
                                v.push_back(tree->GetInputWeight(l));
                            // The first leaf stands for the tree here: these controllers give each
                            // state a single clip. Its time is narrowed from double to float for
                            // the list.
                            if (const AnimationClipPlayable* leaf = tree->GetLeaf(0))
                                v.insert(v.end(), {float(leaf->GetTime()), float(leaf->m_Mirror), leaf->m_CycleOffset,
                                                   leaf->m_Direction});
                        }
                }
                frames.push_back(std::move(shot));
            }
            Object::DestroyAndFree(animator);
            director->FlushCommands();
            return frames;
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            // Made once per case and given to both runs, so hashes and state indices agree between
            // them.
            AnimatorController* with = make(c.kind, c.look, c.clip);
            const std::vector<Shot> whole = play(c, with, false);
            const std::vector<Shot> steady = play(c, with, true);
            ASSERT_EQ(whole.size(), size_t(kFrames));
            ASSERT_EQ(steady.size(), whole.size());
            // The steady count after the frame before. It starts at 0, so a count of 1 after frame
            // 0 means that frame 0 already took the step.
            uint64_t before = 0;
            // left: some frame did not take the step. back: a frame took it after one that did
            // not. all: no frame missed it. early: one took it before the first moment. Counts of
            // 1, 2, 3, 3, 3, 4 set left at frame 3 and back at frame 5.
            bool left = false, back = false, all = true, early = false;
            for (size_t k = 0; k < whole.size(); ++k)
            {
                // Must stop the test instead of going on: the loop below indexes both lists by the
                // size of one.
                ASSERT_EQ(steady[k].values.size(), whole[k].values.size()) << "frame " << k;
                for (size_t i = 0; i < whole[k].values.size(); ++i)
                    EXPECT_EQ(steady[k].values[i], whole[k].values[i]) << "frame " << k << ", value " << i;
                // The reference run must not have used the step, or the comparison would say
                // nothing about the whole update.
                EXPECT_EQ(whole[k].steadyFrames, 0u) << "frame " << k;
                const bool took = steady[k].steadyFrames > before;
                before = steady[k].steadyFrames;
                // A frame that ends in a transition started it or ran it: the whole update.
                if (steady[k].inTransition)
                {
                    EXPECT_FALSE(took) << "frame " << k;
                }
                left = left || !took;
                back = back || (took && left);
                all = all && took;
                early = early || (took && int(k) < c.moments.front().frame);
            }
            switch (c.steady)
            {
            case Steady::kLeftAndTakenAgain:
                // The first frame must already be steady: nothing in these cases stands against
                // the step until their first moment.
                EXPECT_TRUE(steady.front().steadyFrames > 0u && back) << "taken, left and taken again";
                break;
            case Steady::kEveryFrame:
                EXPECT_TRUE(all);
                break;
            case Steady::kOnlyAfterTheFirstMoment:
                // Here the state played first rules the step out, by its transition or its speed
                // parameter, so a steady frame before the moment would mean that the condition was
                // missed.
                EXPECT_FALSE(early);
                EXPECT_GT(steady.back().steadyFrames, 0u);
                break;
            case Steady::kNever:
                // The count runs on from frame to frame, so looking at the last one covers the
                // frames before it.
                EXPECT_EQ(steady.back().steadyFrames, 0u);
                break;
            }
        }
        // On again for later tests, since the switch belongs to the class and not to one playable.
        AnimatorControllerPlayable::SetUseSteadyState(true);
    }

    // The pose pass keeps the controller's sole clip leaf while its graph's change version
    // stays. Over a table of changes made before a frame or between its two stages (as a script
    // or an event of the state pass would), each frame's pose equals, bit for bit, what the
    // whole walk writes; the one-clip path is taken exactly when a search of the sub-graph finds
    // a leaf; each change has the pose pass search again, and a frame with no change after it
    // takes the kept answer again.
    TEST_F(AnimatorFixture, TheKeptSoleClipLeafIsWhatASearchFinds)
    {
        // Changes that must make the pose pass search for the sole leaf again, with kNothing as
        // the control. The weights, the additive flag and the delay are set straight on playables;
        // the last three go through the animator.
        enum class Act
        {
            kNothing,
            kLeafWeightHalved,
            kNextSideWeighted,
            kLayerMadeAdditive,
            kLayerWeightZero,
            kTreeDelayed,
            kPlayShown,
            kShowTrigger,
            kRebind
        };
        // Idle and Shown without transitions: the state machine's steady step plays them, and only
        // a change leaves the answer kept. (In the fixture's controller Idle has a transition to
        // test every frame: its full update clears and sets the leaf weights each frame.)
        ControllerConstant* constant = b.Make<ControllerConstant>();
        ValueArrayConstant* parameters = b.Make<ValueArrayConstant>();
        b.Array(parameters->m_Count, parameters->m_ValueArray, {ValueConstant{Hash("Show"), kTriggerType, 0}});
        constant->m_Values.Set(parameters);
        constant->m_DefaultValues.Set(ValueArray::CreateFromConstant(parameters, b.chain));
        StateMachineConstant* machine = b.Make<StateMachineConstant>();
        // No transitions are added to these states, so the state pass has nothing to test for them
        // and leaves the graph as it is from frame to frame.
        b.Records(machine->m_StateConstantCount, machine->m_StateConstantArray, {State("Idle", 0), State("Shown", 1)});
        machine->m_SynchronizedLayerCount = 1;
        LayerConstant* base = b.Make<LayerConstant>();
        base->m_DefaultWeight = 1.0f;
        b.Records(constant->m_StateMachineCount, constant->m_StateMachineArray, {machine});
        b.Records(constant->m_LayerCount, constant->m_LayerArray, {base});
        AnimatorController* standing = Produce<AnimatorController>("Standing");
        standing->GetClipList() = {PPtr<AnimationClip>(slide), PPtr<AnimationClip>(up)};
        standing->SetControllerConstant(constant, 0);
        standing->AwakeFromLoad(kDefaultAwakeFromLoad);
        // The same with Idle's clip firing events: the state pass then runs them on the main
        // thread between the walk and the pose.
        AnimationClip* marked = MovingClip("Marked", {"Panel"});
        // Two events, so the state pass has event work at more than one place in the clip during
        // the 1.2 s that are played.
        AnimationEvent quarter, threeQuarters;
        quarter.time = 0.25f;
        quarter.functionName = "Quarter";
        threeQuarters.time = 0.75f;
        threeQuarters.functionName = "ThreeQuarters";
        marked->SetEvents({quarter, threeQuarters});
        // Uses the very same constant as the controller above and differs from it in the first
        // clip alone. What differs between their cases thus comes from the events.
        AnimatorController* firing = Produce<AnimatorController>("Firing");
        firing->GetClipList() = {PPtr<AnimationClip>(marked), PPtr<AnimationClip>(up)};
        firing->SetControllerConstant(constant, 0);
        firing->AwakeFromLoad(kDefaultAwakeFromLoad);

        struct Case
        {
            const char* name;
            AnimatorController* controller;
            Act act;
            // Between the state stage and the pose stage, else before the frame.
            bool betweenStages;
            // Whether frames before the change keep the answer.
            bool keptBefore;
        };
        const Case cases[] = {
            {"the leaf's weight halved", standing, Act::kLeafWeightHalved, true, true},
            {"the next side weighted", standing, Act::kNextSideWeighted, true, true},
            {"the layer made additive", standing, Act::kLayerMadeAdditive, true, true},
            {"the layer's weight at zero", standing, Act::kLayerWeightZero, true, true},
            {"the state's tree delayed", standing, Act::kTreeDelayed, true, true},
            {"Play of another state", standing, Act::kPlayShown, false, true},
            {"rebound", standing, Act::kRebind, false, true},
            {"a trigger's cross-fade into a state without transitions", controller, Act::kShowTrigger, false, false},
            {"clip events, nothing changed", firing, Act::kNothing, false, true},
            {"clip events, the leaf's weight halved", firing, Act::kLeafWeightHalved, true, true},
        };
        // 12 frames with the change at the fifth: frames 0 to 3 can show the answer being kept,
        // frame 4 must show the search, and frames 5 to 11 must come back to a kept answer.
        constexpr int kFrames = 12;
        constexpr int kActFrame = 4;
        // found is what a search made by the test gives after the frame; searched tells whether
        // the pose pass itself had to search during the frame. A frame on the one-clip path with
        // searched false used the kept answer.
        struct Shot
        {
            Vector3f position;
            size_t flat;
            bool found;
            bool searched;
        };
        // Carries out one change. The playable, its first layer's mixer and the tree of the
        // current side are fetched up front, so it must be called while the animator has a
        // controller playable, as it has in each case here.
        const auto act = [](Animator& animator, Act what)
        {
            AnimatorControllerPlayable* playable = animator.GetControllerPlayable();
            AnimationStateMachineMixerPlayable* mixer = playable->GetLayerStateMachineMixer(0);
            AnimationBlendTreePlayable* tree = mixer->GetSideBlendTree(kStateMachineCurrentSide);
            switch (what)
            {
            case Act::kNothing:
                break;
            case Act::kLeafWeightHalved:
                // At half weight the clip is no longer played as it is, so the kept leaf must not
                // be used for this frame's pose.
                tree->SetInputWeight(0, 0.5f);
                break;
            case Act::kNextSideWeighted:
                // Input 1 is the next side. Weight on it means that the current side's clip is not
                // the whole pose any more, although the leaf itself is untouched.
                mixer->SetInputWeight(1, 0.5f);
                break;
            case Act::kLayerMadeAdditive:
                playable->GetLayerMixer()->SetLayerAdditive(0, true);
                break;
            case Act::kLayerWeightZero:
                playable->GetLayerMixer()->SetInputWeight(0, 0.0f);
                break;
            case Act::kTreeDelayed:
                // 0.25 s is longer than two of the test's frames.
                tree->SetDelay(0.25);
                break;
            case Act::kPlayShown:
                animator.Play(Hash("Shown"), 0, 0.5f);
                break;
            case Act::kShowTrigger:
                animator.SetTrigger(Hash("Show"));
                break;
            case Act::kRebind:
                animator.Rebind();
                break;
            }
        };
        // Runs the stages one by one instead of by the fixture's Frame, so a change can be slipped
        // in between the state pass and the pose pass.
        const auto play = [&](const Case& c, bool oneClip)
        {
            AnimatorEvaluation::SetUseFlatPose(oneClip);
            panel->SetLocalPosition(Vector3f(9, 8, 7));
            Animator* animator = AddAnimator(*root, c.controller);
            std::vector<Shot> frames;
            if (animator == nullptr)
                return frames;
            // Makes sure that the cases named for clip events really have them, and that the
            // others do not leave the event-free path by accident.
            EXPECT_EQ(animator->HasEvents(), c.controller == firing);
            for (int k = 0; k < kFrames; ++k)
            {
                const AnimatorControllerPlayable* playable = animator->GetControllerPlayable();
                // Read before the change and before both stages, so a search caused anywhere in
                // this frame shows as a difference.
                const uint64_t searches = playable->GetSoleLeafSearchCount();
                if (k == kActFrame && !c.betweenStages)
                    act(*animator, c.act);
                director->SampleFrameTimeFrom(0.1f, 0.1f);
                director->RunStage(kDirectorStageAnimationBegin);
                if (k == kActFrame && c.betweenStages)
                    act(*animator, c.act);
                director->RunStage(kDirectorStageAnimationEnd);
                // Fetched again, because a change such as Rebind may have given the animator
                // another playable than the one read at the top of the loop.
                playable = animator->GetControllerPlayable();
                const ravelon::animation::EvaluationOutput* output = animator->GetAvatarOutput();
                // The test's own search, with the mask of values the animator's output holds. A
                // missing playable, output or mask counts as not found. It runs before the search
                // count is read below, so the test relies on a direct search not being counted.
                const bool found = playable != nullptr && output != nullptr && output->m_ValueMask != nullptr &&
                                   playable->FindSoleClipLeaf(*output->m_ValueMask) != nullptr;
                frames.push_back(Shot{panel->GetLocalPosition(), AnimatorEvaluation::GetLastFlatPoseCount(), found,
                                      playable != nullptr && playable->GetSoleLeafSearchCount() != searches});
            }
            Object::DestroyAndFree(animator);
            director->FlushCommands();
            return frames;
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            const std::vector<Shot> walked = play(c, false);
            const std::vector<Shot> flat = play(c, true);
            ASSERT_EQ(walked.size(), size_t(kFrames));
            ASSERT_EQ(flat.size(), walked.size());
            // Each becomes true once some frame on its side of the change took the one-clip path
            // without a search. The frame of the change belongs to neither.
            bool keptBefore = false, keptAfter = false;
            for (size_t k = 0; k < flat.size(); ++k)
            {
                EXPECT_EQ(flat[k].position.x, walked[k].position.x) << "frame " << k;
                EXPECT_EQ(flat[k].position.y, walked[k].position.y) << "frame " << k;
                EXPECT_EQ(flat[k].position.z, walked[k].position.z) << "frame " << k;
                // Both directions are tested: no one-clip pose where a search finds no leaf, and
                // no whole walk where it finds one.
                EXPECT_EQ(flat[k].flat, flat[k].found ? 1u : 0u) << "frame " << k;
                keptBefore = keptBefore || (int(k) < kActFrame && flat[k].flat == 1u && !flat[k].searched);
                keptAfter = keptAfter || (int(k) > kActFrame && flat[k].flat == 1u && !flat[k].searched);
            }
            // Also tests the control: with kNothing the pose pass must not search in this frame,
            // even after events have fired in the state pass.
            EXPECT_EQ(flat[kActFrame].searched, c.act != Act::kNothing) << "a change is seen in the frame it is made";
            // An equality, not a minimum: for the trigger case the answer must not be kept while
            // Idle plays, as its weights are set anew each frame.
            EXPECT_EQ(keptBefore, c.keptBefore);
            EXPECT_TRUE(keptAfter);
        }
        AnimatorEvaluation::SetUseFlatPose(true);
    }

    // A lone layer whose state plays at part weight fills the rest from what the layer gave last
    // frame, not from the bound values' defaults, and so does it after frames of the one-clip
    // path (which keeps what the layer gave as the walk does).
    TEST_F(AnimatorFixture, ALoneLayerAtPartWeightHoldsWhatItGaveLast)
    {
        // One clip and one layer, so what fills the missing half of the weight can only be the
        // layer's last values or the defaults.
        AnimatorController* sliding = MakeController(slide);
        // The change comes in the last frame played, after four frames at full weight have given
        // the layer something to hold.
        constexpr int kHalvedFrame = 4;
        // Returns Panel's x after each of the frames 0 to 4. tookOneClip is set from the frame
        // before the last, the one whose values the layer must hold.
        const auto play = [&](bool oneClip, bool halve, bool& tookOneClip)
        {
            AnimatorEvaluation::SetUseFlatPose(oneClip);
            panel->SetLocalPosition(Vector3f(9, 8, 7));
            Animator* animator = AddAnimator(*root, sliding);
            std::vector<float> xs;
            if (animator == nullptr)
                return xs;
            for (int k = 0; k <= kHalvedFrame; ++k)
            {
                director->SampleFrameTimeFrom(0.1f, 0.1f);
                director->RunStage(kDirectorStageAnimationBegin);
                // Halved after the state pass, which has then already done its work on the weights
                // for this frame, so the pose pass sees the 0.5.
                if (k == kHalvedFrame && halve)
                    animator->GetControllerPlayable()
                        ->GetLayerStateMachineMixer(0)
                        ->GetSideBlendTree(kStateMachineCurrentSide)
                        ->SetInputWeight(0, 0.5f);
                director->RunStage(kDirectorStageAnimationEnd);
                // Read one frame before the halving, because the question is which path kept the
                // values that the half-weight frame falls back on.
                if (k == kHalvedFrame - 1)
                    tookOneClip = AnimatorEvaluation::GetLastFlatPoseCount() == 1u;
                xs.push_back(panel->GetLocalPosition().x);
            }
            Object::DestroyAndFree(animator);
            director->FlushCommands();
            return xs;
        };
        for (const bool oneClip : {false, true})
        {
            SCOPED_TRACE(oneClip ? "after the one-clip path" : "after the whole walk");
            bool tookOneClip = false;
            // The same run without and with the halving. Both write tookOneClip, so the check
            // below sees the value of the second one, the run that is halved.
            const std::vector<float> full = play(oneClip, false, tookOneClip);
            const std::vector<float> halved = play(oneClip, true, tookOneClip);
            ASSERT_EQ(full.size(), size_t(kHalvedFrame + 1));
            ASSERT_EQ(halved.size(), full.size());
            EXPECT_EQ(tookOneClip, oneClip);
            // If the panel stood still, holding last frame's value and playing this frame's would
            // give the same number, and the blend below would prove nothing.
            EXPECT_GT(full[kHalvedFrame], full[kHalvedFrame - 1]) << "the clip moves the panel";
            // Up to the change the two runs are identical, so the full run's value for the frame
            // before serves as the held value.
            EXPECT_EQ(halved[kHalvedFrame - 1], full[kHalvedFrame - 1]);
            // With 0.3 in the frame before and 0.4 at full weight now, the result is 0.35. Filling
            // from Panel's starting x of 9 would give 4.7 instead, far beyond the tolerance, which
            // allows for rounding in the blend.
            EXPECT_NEAR(halved[kHalvedFrame], 0.5f * (full[kHalvedFrame] + full[kHalvedFrame - 1]), 1e-5f);
        }
        AnimatorEvaluation::SetUseFlatPose(true);
    }

    // Each pass takes the records the pass before it collected (the pose pass the state pass's,
    // the state pass the last frame's) while nothing a collection reads changed since. Over a
    // table of changes made between the two stages or before a frame (as a script, an event or
    // another system would), each frame's pose equals, bit for bit, what passes collecting their
    // own records write; a change that alters what a collection finds has the next pass collect
    // again, and frames with nothing changed after it take the records again.
    TEST_F(AnimatorFixture, EachPassTakesTheRecordsBeforeItOnlyWhileNothingChanged)
    {
        // Changes to the animator, its object, its outputs, its graph and the scene around it. The
        // table tells which of them alter what a collection of records reads.
        enum class Act
        {
            kNothing,
            kDisabled,
            kDeactivated,
            kDestroyed,
            kControllerSwapped,
            kOutputWeightHalved,
            kLeafWeightHalved,
            kPlayShown,
            kRootReparented,
            kCulledAway,
            kRebound,
            kRootMotionOn,
            kSecondAnimator
        };
        // The controller that is swapped in. It has the fixture's two clips the other way round,
        // so records that still pointed to the first controller would pose Panel differently.
        AnimatorController* held = MakeController(up, slide);
        AnimationClip* marked = MovingClip("Marked", {"Panel"});
        AnimationEvent half;
        half.time = 0.5f;
        half.functionName = "Half";
        marked->SetEvents({half});
        // Plays a clip with an event, the case in which the passes are expected to take no records
        // at all.
        AnimatorController* firing = MakeController(marked);
        struct Case
        {
            const char* name;
            AnimatorController* controller;
            Act act;
            // Between the state stage and the pose stage, else before the frame.
            bool betweenStages;
            // The change alters what a collection finds: the pass after it collects.
            bool collectsAgain;
            // Frames after the change take the records again.
            bool takenAfter;
        };
        // Halving the leaf's weight or playing another state changes what the sources evaluate but
        // not the records, so those are still taken. The output's weight is part of a record's
        // entry and has them collected again. A disabled, destroyed or culled animator leaves no
        // record to take afterwards.
        const Case cases[] = {
            {"nothing", controller, Act::kNothing, true, false, true},
            {"the animator disabled", controller, Act::kDisabled, true, true, false},
            {"its object deactivated", controller, Act::kDeactivated, true, true, false},
            {"the animator destroyed", controller, Act::kDestroyed, true, true, false},
            {"another controller", controller, Act::kControllerSwapped, true, true, true},
            {"the output's weight halved", controller, Act::kOutputWeightHalved, true, true, true},
            {"the leaf's weight halved", controller, Act::kLeafWeightHalved, true, false, true},
            {"Play of another state", controller, Act::kPlayShown, true, false, true},
            {"the root moved under another object", controller, Act::kRootReparented, true, true, true},
            {"culled away", controller, Act::kCulledAway, true, true, false},
            {"rebound", controller, Act::kRebound, true, true, true},
            {"root motion applied", controller, Act::kRootMotionOn, true, true, false},
            {"a second animator", controller, Act::kSecondAnimator, true, true, true},
            {"before the frame: the animator disabled", controller, Act::kDisabled, false, true, false},
            {"before the frame: the animator destroyed", controller, Act::kDestroyed, false, true, false},
            {"before the frame: another controller", controller, Act::kControllerSwapped, false, true, true},
            {"before the frame: the output's weight halved", controller, Act::kOutputWeightHalved, false, true, true},
            {"before the frame: Play of another state", controller, Act::kPlayShown, false, false, true},
            {"before the frame: the root moved", controller, Act::kRootReparented, false, true, true},
            {"before the frame: culled away", controller, Act::kCulledAway, false, true, false},
            {"before the frame: a second animator", controller, Act::kSecondAnimator, false, true, true},
            {"clip events fired", firing, Act::kNothing, true, false, false},
        };
        // Frame 0 has no pass before it, frames 1 and 2 show the steady behaviour, frame 3 has the
        // change, and four more frames follow for it to settle.
        constexpr int kFrames = 8;
        constexpr int kActFrame = 3;
        struct Shot
        {
            Vector3f position;
            // Records taken by each pass during this frame alone, as the difference of two
            // readings of the running counts.
            uint64_t statePass;
            uint64_t posePass;
        };
        // Three helpers made once for all cases: a new parent for the root, and a second root with
        // its own child named Panel, so the second animator finds a transform for the same curves.
        Transform* holder = Make("Holder");
        Transform* other = Make("Other");
        Make("Panel", other);
        const auto play = [&](const Case& c, bool carry)
        {
            AnimatorEvaluation::SetUseCarriedRecords(carry);
            panel->SetLocalPosition(Vector3f(9, 8, 7));
            Animator* animator = AddAnimator(*root, c.controller);
            Animator* second = nullptr;
            // Holds the run's variables by reference, since it may destroy the animator or add a
            // second one and the clean-up must see both.
            const auto act = [&]
            {
                switch (c.act)
                {
                case Act::kNothing:
                    break;
                case Act::kDisabled:
                    animator->SetEnabled(false);
                    break;
                case Act::kDeactivated:
                    root->GetGameObjectPtr()->SetActive(false);
                    break;
                case Act::kDestroyed:
                    Object::DestroyAndFree(animator);
                    // Cleared at once, so that the clean-up loop at the end of the run does not
                    // destroy it again.
                    animator = nullptr;
                    break;
                case Act::kControllerSwapped:
                    animator->SetRuntimeAnimatorController(held);
                    break;
                case Act::kOutputWeightHalved:
                    animator->GetBoundOutputs()[0].output->SetWeight(0.5f);
                    break;
                case Act::kLeafWeightHalved:
                    animator->GetControllerPlayable()
                        ->GetLayerStateMachineMixer(0)
                        ->GetSideBlendTree(kStateMachineCurrentSide)
                        ->SetInputWeight(0, 0.5f);
                    break;
                case Act::kPlayShown:
                    animator->Play(Hash("Shown"), 0, 0.5f);
                    break;
                case Act::kRootReparented:
                    root->SetParent(holder);
                    break;
                case Act::kCulledAway:
                    // Both settings are needed: the mode makes the animator subject to culling,
                    // and the visibility then culls it.
                    animator->SetCullingMode(Animator::kCullAllWhenInvisible);
                    animator->SetVisible(false);
                    break;
                case Act::kRebound:
                    animator->Rebind();
                    break;
                case Act::kRootMotionOn:
                    animator->SetApplyRootMotion(true);
                    break;
                case Act::kSecondAnimator:
                    second = AddAnimator(*other, controller);
                    break;
                }
            };
            std::vector<Shot> frames;
            for (int k = 0; k < kFrames; ++k)
            {
                // Taken before the change and before the stages, because the counts run on over
                // passes, cases and tests; what matters is what this frame adds.
                const AnimatorEvaluation::CarriedRecordCounts taken = AnimatorEvaluation::GetCarriedRecordCounts();
                if (k == kActFrame && !c.betweenStages)
                    act();
                director->SampleFrameTimeFrom(0.1f, 0.1f);
                director->RunStage(kDirectorStageAnimationBegin);
                if (k == kActFrame && c.betweenStages)
                    act();
                director->RunStage(kDirectorStageAnimationEnd);
                const AnimatorEvaluation::CarriedRecordCounts now = AnimatorEvaluation::GetCarriedRecordCounts();
                frames.push_back(
                    Shot{panel->GetLocalPosition(), now.statePass - taken.statePass, now.posePass - taken.posePass});
            }
            // Either pointer may be null here: the first after the case that destroys the
            // animator, the second in each case that adds no other.
            for (Animator* a : {animator, second})
                if (a != nullptr)
                    Object::DestroyAndFree(a);
            // Undoes what the deactivating and reparenting cases did to the shared root, so the
            // next run starts from the same scene.
            root->GetGameObjectPtr()->SetActive(true);
            root->SetParent(nullptr);
            director->FlushCommands();
            return frames;
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            const std::vector<Shot> collecting = play(c, false);
            const std::vector<Shot> carried = play(c, true);
            ASSERT_EQ(collecting.size(), size_t(kFrames));
            ASSERT_EQ(carried.size(), collecting.size());
            for (size_t k = 0; k < carried.size(); ++k)
            {
                EXPECT_EQ(carried[k].position.x, collecting[k].position.x) << "frame " << k;
                EXPECT_EQ(carried[k].position.y, collecting[k].position.y) << "frame " << k;
                EXPECT_EQ(carried[k].position.z, collecting[k].position.z) << "frame " << k;
                // Adding the two counts is enough, as both are unsigned: the sum is 0 just when
                // neither pass took a record.
                EXPECT_EQ(collecting[k].statePass + collecting[k].posePass, 0u) << "frame " << k;
            }
            // The number of records each pass takes on an undisturbed frame: the one animator's,
            // or none while its clip has an event to fire.
            const uint64_t steady = c.controller == firing ? 0u : 1u;
            // Starts at 1, since the state pass of frame 0 comes before any collection of this
            // run.
            for (int k = 1; k < kActFrame; ++k)
            {
                EXPECT_EQ(carried[size_t(k)].statePass, steady) << "frame " << k;
                EXPECT_EQ(carried[size_t(k)].posePass, steady) << "frame " << k;
            }
            // For a change between the stages, the state pass of this frame has already run and
            // must look undisturbed, so the pose pass is the one tested. For a change before the
            // frame it is the state pass that must notice.
            const Shot& changed = carried[kActFrame];
            if (c.betweenStages)
            {
                EXPECT_EQ(changed.statePass, steady) << "the change comes after the state pass";
                EXPECT_EQ(changed.posePass, c.collectsAgain ? 0u : steady) << "the change is seen in its frame";
            }
            else
                EXPECT_EQ(changed.statePass, c.collectsAgain ? 0u : steady) << "the change is seen in its frame";
            // Compared with zero and not with one, because two animators are playing after the
            // case that adds the second.
            const bool takenAfter = carried[kFrames - 1].statePass != 0 && carried[kFrames - 1].posePass != 0;
            EXPECT_EQ(takenAfter, c.takenAfter);
        }
        // Back to the default for the tests that run after this one.
        AnimatorEvaluation::SetUseCarriedRecords(true);
    }

    // A frame in one state out of transition holds the walk below the controller: the pose, the
    // event windows and the state's time of every frame, and every playable's time, previous
    // time, flags and frame as read whenever they are read, equal the whole walk's, through
    // state changes, speeds, frame times and runs longer than the playable holds them.
    TEST_F(StreamHandleFixture, HeldSubgraphVisitsReadAsTheWholeWalk)
    {
        // Clips of three kinds for the held walk: one that stops at its end, one much longer than
        // a second, and one with events. Changed loop settings are followed by a new build of the
        // clip.
        AnimationClip* once = MovingClip("Once", {"Panel"}, Vector3f(3, 1, 0));
        once->GetSettings().m_LoopTime = false;
        once->BuildMuscleClip();
        AnimationClip* slow = Produce<AnimationClip>("Slow");
        AnimationCurveVec3 long3;
        KeyframeTpl<Vector3f> l0(0, Vector3f(0, 0, 0)), l1(3, Vector3f(0, 6, 0));
        // A slope of 2 over 3 s from 0 to 6 is a straight line. At half speed a 0.1 s frame
        // advances the clip by 0.05 s, so the 40 frames of its case cover 2 s, with the change of
        // state on the way.
        l0.outSlope = l1.inSlope = Vector3f(0, 2, 0);
        long3.AddKey(l0);
        long3.AddKey(l1);
        slow->AppendPositionCurve(long3, "Panel");
        slow->GetSettings().m_LoopTime = true;
        slow->BuildMuscleClip();
        AnimationClip* marked = MovingClip("Marked", {"Panel"});
        AnimationEvent quarter, threeQuarters;
        quarter.time = 0.25f;
        quarter.functionName = "Quarter";
        threeQuarters.time = 0.75f;
        threeQuarters.functionName = "ThreeQuarters";
        marked->SetEvents({quarter, threeQuarters});
        const HumanPoseMask overlay{1u, 0u, 0u};

        // Whether the playable may hold the walk at all in a case. The first value leads to bounds
        // on the number of held frames, the second to exactly 0.
        enum class Held
        {
            kOutsideTransitions,
            kNever
        };
        struct Case
        {
            const char* name;
            AnimatorController* controller;
            Held held;
            float speed;
            // Frames the trigger Show (and Hide) is set before; -1: never.
            int show;
            // Set two frames after Show in the case that uses it, while the cross-fade is still
            // running.
            int hide;
            // Every how many frames the playables are read (the held visits then catch up).
            int readEvery;
            // Also decides the last reading: the playables are read after the final frame,
            // whatever readEvery is.
            int frames;
            bool varyFrameTime;
            // The animator's speed changes before this frame; -1: never.
            int speedChange;
            bool scriptPlayable;
        };
        // A readEvery of 1000 exceeds the length of its runs, so the playables are read once, at
        // the end, and everything held until then must be caught up in one go. With 1 they are
        // read after every frame.
        const Case cases[] = {
            {"looping slide, read every 5th frame", controller, Held::kOutsideTransitions, 1.0f, 12, -1, 5, 30, false,
             -1, false},
            {"read every frame", controller, Held::kOutsideTransitions, 1.0f, 12, -1, 1, 30, false, -1, false},
            {"a clip that holds its end", MakeController(once, up), Held::kOutsideTransitions, 1.0f, -1, -1, 7, 30,
             false, -1, false},
            {"twice the speed", controller, Held::kOutsideTransitions, 2.0f, 9, -1, 4, 30, false, -1, false},
            {"a three-second clip at half speed", MakeController(slow, up), Held::kOutsideTransitions, 0.5f, 20, -1, 6,
             40, false, -1, false},
            {"events", MakeController(marked, up), Held::kOutsideTransitions, 1.0f, 15, -1, 8, 36, false, -1, false},
            {"an interrupted cross-fade", MakeController(slide, up, true), Held::kOutsideTransitions, 1.0f, 5, 7, 3, 30,
             false, -1, false},
            {"frame times that vary", MakeController(marked, up), Held::kOutsideTransitions, 1.0f, 25, -1, 11, 60, true,
             -1, false},
            {"the animator's speed changes", controller, Held::kOutsideTransitions, 1.0f, -1, -1, 6, 30, false, 13,
             false},
            {"a run longer than the playable holds", MakeController(marked, up), Held::kOutsideTransitions, 1.0f, 280,
             -1, 1000, 300, false, -1, false},
            {"long runs read once, a new speed and a transition between them", controller, Held::kOutsideTransitions,
             1.0f, 150, -1, 1000, 200, false, 90, false},
            {"a second layer", MakeController(slide, up, false, &overlay), Held::kNever, 1.0f, 12, -1, 5, 30, false, -1,
             false},
            {"a script playable over the controller", controller, Held::kNever, 1.0f, 12, -1, 5, 30, false, -1, true},
        };
        // What a reader can see of one playable. Compared exactly, doubles included, because
        // catching up must land on the same values that visiting every frame would have given.
        struct PlayableShot
        {
            double time, previous;
            uint32_t flags;
            uint64_t frame;
            int32_t state;
            bool operator==(const PlayableShot& o) const
            {
                return time == o.time && previous == o.previous && flags == o.flags && frame == o.frame &&
                       state == o.state;
            }
        };
        // One frame of a run. The list of playables stays empty on frames after which they are not
        // read, in both runs alike.
        struct Shot
        {
            Vector3f panel;
            float normalizedTime;
            bool inTransition;
            std::vector<AnimationEventRecord> events;
            std::vector<PlayableShot> playables;
        };
        // Plays a case with the walk held or not. heldFrames receives the playable's count of held
        // frames at the end of the run.
        const auto play = [&](const Case& c, bool hold, uint64_t& heldFrames)
        {
            // Set before the animator is made, so the whole run from its first frame is under one
            // setting.
            AnimatorControllerPlayable::SetDeferInputs(hold);
            panel->SetLocalPosition(Vector3f(9, 9, 9));
            Animator* animator = AnimatorPlaying(c.controller, c.scriptPlayable);
            std::vector<Shot> frames;
            if (animator == nullptr)
                return frames;
            animator->SetSpeed(c.speed);
            // Four unequal steps taken in turn, so a held run cannot be caught up correctly by
            // multiplying one frame time by the number of frames.
            const float times[] = {0.1f, 0.05f, 1.0f / 30.0f, 0.07f};
            for (int k = 0; k < c.frames; ++k)
            {
                if (k == c.show)
                    animator->SetTrigger(Hash("Show"));
                if (k == c.hide)
                    animator->SetTrigger(Hash("Hide"));
                // A new rate in the middle of a held run: the frames held before it must be caught
                // up with the old speed and those after it with the new one, 1.5 times the first.
                if (k == c.speedChange)
                    animator->SetSpeed(c.speed * 1.5f);
                Frame(c.varyFrameTime ? times[k % 4] : 0.1f);
                // Returns what was recorded so far; the check on the number of frames then fails
                // the case instead of a null playable being used.
                if (animator->GetControllerPlayable() == nullptr)
                    return frames;
                AnimatorControllerPlayable& playable = *animator->GetControllerPlayable();
                Shot shot;
                shot.panel = panel->GetLocalPosition();
                shot.inTransition = playable.IsInTransition(0);
                AnimatorStateInfo info;
                // -1 stands for a failed query, a value that playing forward from zero does not
                // give, so it cannot be mistaken for a time.
                shot.normalizedTime = playable.GetStateInfo(0, kStateInfoCurrent, info) ? info.normalizedTime : -1.0f;
                dynamic_array<AnimationEventRecord> events(kMemTempAlloc);
                // The windows are asked of the playable itself, so they are compared as ranges and
                // weights, before any event is called.
                playable.CollectEventRecords(events, 1.0f);
                shot.events.assign(events.begin(), events.end());
                // With 5, the frames 4, 9, 14 and so on are read. Between them nothing looks at
                // the playables' times, which gives the controller a run of frames to hold. The
                // graph's list gives both runs the same order, so entries can be compared by
                // position.
                if ((k + 1) % c.readEvery == 0 || k + 1 == c.frames)
                    for (const Playable* p = animator->GetGraph()->GetPlayables().First(); p != nullptr;
                         p = p->m_ListNext)
                    {
                        // Reading the time first is what any reader does.
                        const double time = p->GetTime();
                        // The deferred flag is masked out, as it marks the holding itself and may
                        // differ between the runs; the other flags must agree.
                        shot.playables.push_back(PlayableShot{time, p->GetPreviousTime(),
                                                              p->GetFlags() & ~uint32_t(Playable::kDeferredFlag),
                                                              p->m_LastFrameID, p->m_LastPlayState});
                    }
                frames.push_back(std::move(shot));
            }
            // Read before the animator is destroyed, since the playable that keeps the count goes
            // with it.
            heldFrames = animator->GetControllerPlayable()->GetHeldFrameCount();
            Object::DestroyAndFree(animator);
            director->FlushCommands();
            return frames;
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            uint64_t walkedHeld = 0, held = 0;
            const std::vector<Shot> walked = play(c, false, walkedHeld);
            const std::vector<Shot> deferred = play(c, true, held);
            ASSERT_EQ(walked.size(), size_t(c.frames));
            ASSERT_EQ(deferred.size(), walked.size());
            EXPECT_EQ(walkedHeld, 0u);
            // quiet counts the frames out of transition in the reference run, the ones that may be
            // held; events counts the windows it collected.
            size_t quiet = 0, events = 0;
            for (size_t k = 0; k < walked.size(); ++k)
            {
                const Shot& w = walked[k];
                const Shot& d = deferred[k];
                EXPECT_EQ(d.panel, w.panel) << "frame " << k;
                EXPECT_EQ(d.normalizedTime, w.normalizedTime) << "frame " << k;
                EXPECT_EQ(d.inTransition, w.inTransition) << "frame " << k;
                // Stops the test on a mismatch, since the windows are then compared one by one by
                // position.
                ASSERT_EQ(d.events.size(), w.events.size()) << "frame " << k;
                for (size_t e = 0; e < w.events.size(); ++e)
                {
                    EXPECT_EQ(d.events[e].clip, w.events[e].clip) << "frame " << k;
                    EXPECT_EQ(d.events[e].from, w.events[e].from) << "frame " << k;
                    EXPECT_EQ(d.events[e].to, w.events[e].to) << "frame " << k;
                    EXPECT_EQ(d.events[e].weight, w.events[e].weight) << "frame " << k;
                }
                events += w.events.size();
                ASSERT_EQ(d.playables.size(), w.playables.size()) << "frame " << k;
                for (size_t p = 0; p < w.playables.size(); ++p)
                    EXPECT_TRUE(d.playables[p] == w.playables[p]) << "frame " << k << ", playable " << p;
                quiet += w.inTransition ? 0 : 1;
            }
            if (c.held == Held::kNever)
                EXPECT_EQ(held, 0u);
            else
            {
                // The frames out of transition, but for the first of the animator and of each state.
                EXPECT_LE(held, quiet);
                // In a run of 30 frames without a transition, between 27 and 30 must have been
                // held. Written as a sum because quiet is unsigned and quiet - 3 would wrap round
                // below 3.
                EXPECT_GE(held + 3, quiet);
            }
            // Picks the cases that play the clip with events, by the identity of their first clip.
            // If such a run collected no windows, the comparison of events above would have passed
            // without testing one.
            if (c.controller != controller && c.controller->GetAnimationClips().front() == marked->GetInstanceID())
            {
                EXPECT_GT(events, 0u);
            }
        }
        // On again for later tests; like the other switches it applies to all playables of the
        // class.
        AnimatorControllerPlayable::SetDeferInputs(true);
    }
} // namespace animator_tests
