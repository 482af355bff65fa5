// The animator playing its controller: jobs against one thread, states, parameters and the
// curves that drive them, interruptions, culling, the recorder, override controllers, and the
// controller's state across a deactivation.

#include "Modules/Animation/Animator.h"

#include "Modules/Animation/AnimatorBindings.h"
#include "Modules/Animation/AnimatorTestFixture.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Transform/TransformChangeDispatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace animator_tests
{
    // The animator evaluates its controller into Panel, frame by frame, on the job system and
    // on one thread alike: Idle slides, the trigger starts the cross-fade, Shown holds.
    TEST_F(AnimatorFixture, PlaysItsControllerIntoItsHierarchyOnJobsAndOnOneThread)
    {
        struct Expected
        {
            float x, y;
            const char* state;
        };
        // 0.1 s frames. Show is set before frame 5, whose evaluation takes the transition (the
        // next side at 0); the cross-fade then takes 0.25 s.
        const Expected frames[] = {
            {0.2f, 0.0f, "Idle"},
            {0.4f, 0.0f, "Idle"},
            {0.6f, 0.0f, "Idle"},
            {0.8f, 0.0f, "Idle"},
            {1.0f, 0.0f, "Idle"},
            {1.2f * 0.6f, 4.0f * 0.4f, "Idle"},
            {1.4f * 0.2f, 4.0f * 0.8f, "Idle"},
            {0.0f, 4.0f, "Shown"},
        };
        for (bool jobs : {true, false})
        {
            SCOPED_TRACE(jobs ? "jobs" : "one thread");
            AnimatorEvaluation::SetJobUse(jobs ? AnimatorEvaluation::JobUse::kEveryPass
                                               : AnimatorEvaluation::JobUse::kNone);
            panel->SetLocalPosition(Vector3f(9, 9, 9));
            Animator* animator = AddAnimator(*root, controller);
            ASSERT_NE(animator, nullptr);
            EXPECT_TRUE(animator->HasBoundPlayables());
            for (size_t k = 0; k < std::size(frames); ++k)
            {
                if (k == 4)
                {
                    EXPECT_EQ(animator->SetTrigger(Hash("Show")), kParameterOK);
                }
                Frame(0.1f);
                const Vector3f p = panel->GetLocalPosition();
                EXPECT_NEAR(p.x, frames[k].x, 1e-4f) << "frame " << k + 1;
                EXPECT_NEAR(p.y, frames[k].y, 1e-4f) << "frame " << k + 1;
                AnimatorStateInfo info;
                ASSERT_TRUE(animator->GetCurrentStateInfo(0, info));
                EXPECT_EQ(info.nameHash, Hash(frames[k].state)) << "frame " << k + 1;
            }
            GameObjectUtility::DestroyObjectHighLevel(animator);
            director->FlushCommands();
        }
    }

    TEST_F(AnimatorFixture, PlayGoesToAStateAtItsNormalizedTime)
    {
        Animator* animator = AddAnimator(*root, controller);
        Frame(0.1f);
        animator->Play(Hash("Idle"), -1, 0.5f);
        Frame(0.1f);
        EXPECT_NEAR(panel->GetLocalPosition().x, 1.0f, 1e-4f);
        animator->Play(Hash("Shown"), 0, 0.0f);
        Frame(0.1f);
        AnimatorStateInfo info;
        ASSERT_TRUE(animator->GetCurrentStateInfo(0, info));
        EXPECT_EQ(info.nameHash, Hash("Shown"));
        EXPECT_NEAR(panel->GetLocalPosition().y, 4.0f, 1e-4f);
    }

    // Parameter calls answer codes; the report formats the texts of codes 2, 4 and 16 and
    // posts nothing.
    TEST_F(AnimatorFixture, ParameterCallsAnswerCodesAndTheirReportIsSilent)
    {
        Animator* bare = AddAnimator(*panel, nullptr);
        EXPECT_EQ(bare->SetTrigger(Hash("Show")), kParameterNotBound);
        Animator* animator = AddAnimator(*root, controller);
        struct Case
        {
            const char* name;
            int32_t (*call)(Animator&, uint32_t);
            int32_t code;
        };
        const Case cases[] = {
            {"Show", [](Animator& a, uint32_t id) { return a.SetTrigger(id); }, kParameterOK},
            {"Show", [](Animator& a, uint32_t id) { return a.ResetTrigger(id); }, kParameterOK},
            {"Speed", [](Animator& a, uint32_t id) { return a.SetFloat(id, 2.0f); }, kParameterOK},
            {"Show", [](Animator& a, uint32_t id) { return a.SetFloat(id, 2.0f); }, kParameterTypeMismatch},
            {"Speed", [](Animator& a, uint32_t id) { return a.SetInteger(id, 2); }, kParameterTypeMismatch},
            {"Shw", [](Animator& a, uint32_t id) { return a.SetTrigger(id); }, kParameterNotFound},
            {"Hidden", [](Animator& a, uint32_t id) { return a.SetBool(id, true); }, kParameterNotFound},
        };
        const size_t logged = CapturedLog().size();
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            const int32_t result = c.call(*animator, Hash(c.name));
            EXPECT_EQ(result, c.code);
            animator->ReportParameterError(result, c.name);
        }
        struct Text
        {
            int32_t code;
            const char* text;
        } const texts[] = {
            {kParameterTypeMismatch, "Parameter type 'Goo' does not match."},
            {kParameterNotFound, "Parameter 'Goo' does not exist."},
            {kParameterControlledByCurve, "Parameter 'Goo' is controlled by a curve."},
            {kParameterOK, ""},
            {kParameterNotBound, ""},
            {kParameterTypeMismatch | kParameterNotFound, ""},
        };
        for (const Text& t : texts)
            EXPECT_STREQ(animator->ReportParameterError(t.code, "Goo").c_str(), t.text) << t.code;
        EXPECT_EQ(CapturedLog().size(), logged);
    }

    // Sixty recorded steps (Idle sliding, the cross-fade to Shown rising from step 20, Shown
    // after it) play back as recorded: the frame shown holds still over further frames, and
    // stopping the playback goes on from it as the recording did.
    TEST_F(AnimatorFixture, TheRecorderPlaysItsFramesBackAsTheyWereRecorded)
    {
        AnimationClip* rise = MovingClip("Rise", {"Panel"}, Vector3f(0, 3, 0));
        Animator* animator = AddAnimator(*root, MakeController(slide, rise));
        ASSERT_NE(animator, nullptr);
        const float dt = 0.05f;
        const int kFrames = 60;
        ASSERT_TRUE(animator->StartRecording(kFrames));
        std::vector<Vector3f> recorded;
        for (int k = 0; k < kFrames; ++k)
        {
            if (k == 20)
            {
                EXPECT_EQ(animator->SetTrigger(Hash("Show")), kParameterOK);
            }
            Frame(dt);
            recorded.push_back(panel->GetLocalPosition());
        }
        animator->StopRecording();
        ASSERT_NEAR(animator->GetRecorder().GetStopTime(), animator->GetRecorder().GetStartTime() + 59 * dt, 1e-4f);
        // The three phases differ, so a wrong frame shows.
        EXPECT_GT(recorded[30].y, 0.1f);
        EXPECT_NE(recorded[0].x, recorded[59].x);

        animator->StartPlayback();
        for (int k : {0, 21, 30, 59})
        {
            SCOPED_TRACE(k);
            animator->SetPlaybackTime((float(k) + 0.5f) * dt);
            for (int repeat = 0; repeat < 2; ++repeat)
            {
                Frame(dt);
                const Vector3f p = panel->GetLocalPosition();
                EXPECT_NEAR(p.x, recorded[size_t(k)].x, 1e-5f) << "frame " << repeat;
                EXPECT_NEAR(p.y, recorded[size_t(k)].y, 1e-5f) << "frame " << repeat;
            }
        }
        animator->SetPlaybackTime(30.5f * dt);
        Frame(dt);
        animator->StopPlayback();
        Frame(dt);
        EXPECT_NEAR(panel->GetLocalPosition().x, recorded[31].x, 1e-4f);
        EXPECT_NEAR(panel->GetLocalPosition().y, recorded[31].y, 1e-4f);
        EXPECT_TRUE(RecorderErrors().empty());

        // Another controller's states are not these frames': they go with the controller.
        animator->SetRuntimeAnimatorController(controller);
        EXPECT_EQ(animator->GetRecorderMode(), Animator::kRecorderOffline);
        EXPECT_EQ(animator->GetRecorder().GetStopTime(), -1.0f);
        animator->StartPlayback();
        Frame(dt);
        EXPECT_NEAR(panel->GetLocalPosition().x, 2.0f * dt, 1e-4f) << "the new controller plays on";
    }

    // Recording at a negative speed plays the frames back from the newest, one step further
    // back each frame: the recording rewinds, where stepping forward from the found frame
    // would play the newest frame's successors that were never recorded.
    TEST_F(AnimatorFixture, ARecordingAtANegativeSpeedRewinds)
    {
        AnimationClip* rise = MovingClip("Rise", {"Panel"}, Vector3f(0, 3, 0));
        Animator* animator = AddAnimator(*root, MakeController(slide, rise));
        ASSERT_NE(animator, nullptr);
        const float dt = 0.05f;
        ASSERT_TRUE(animator->StartRecording(40));
        std::vector<Vector3f> recorded;
        for (int k = 0; k < 20; ++k)
        {
            Frame(dt);
            recorded.push_back(panel->GetLocalPosition());
        }
        ASSERT_NE(recorded[17].x, recorded[18].x);
        animator->SetSpeed(-1.0f);
        for (int k : {18, 17, 16})
        {
            SCOPED_TRACE(k);
            Frame(dt);
            EXPECT_NEAR(panel->GetLocalPosition().x, recorded[size_t(k)].x, 1e-5f);
            EXPECT_NEAR(animator->GetRecorder().GetCurrentTime(), float(k) * dt, 1e-4f);
        }
        EXPECT_EQ(animator->GetRecorderMode(), Animator::kRecorderRecord);
        EXPECT_TRUE(RecorderErrors().empty());
    }

    // Animators of graphs that keep different clocks, evaluated in one pass: each steps by its
    // own graph's step (its recorder records it), not by whichever graph's output came first.
    TEST_F(AnimatorFixture, EachAnimatorStepsByItsOwnGraphsTime)
    {
        Transform* other = Make("Other");
        Make("Panel", other);
        Animator* scaled = AddAnimator(*root, controller);
        Animator* real = AddAnimator(*other, controller);
        ASSERT_NE(scaled, nullptr);
        ASSERT_NE(real, nullptr);
        Frame(0.1f);
        ASSERT_NE(real->GetGraph(), nullptr);
        director->SetUpdateMode(*real->GetGraph(), kDirectorUpdateRealFrameTime);
        ASSERT_TRUE(scaled->StartRecording(10));
        ASSERT_TRUE(real->StartRecording(10));
        // Half speed: the world's step is half the real one. The first frame recorded is at 0,
        // the second one step later.
        for (int k = 0; k < 2; ++k)
        {
            director->SampleFrameTimeFrom(0.1f, 0.2f);
            director->RunStage(kDirectorStageAnimationBegin);
            director->RunStage(kDirectorStageAnimationEnd);
        }
        EXPECT_NEAR(scaled->GetRecorder().GetStopTime(), 0.1f, 1e-6f);
        EXPECT_NEAR(real->GetRecorder().GetStopTime(), 0.2f, 1e-6f);
        EXPECT_TRUE(RecorderErrors().empty());
        Destroy(other);
    }

    // The frame count comes from scripts: a count that makes no store, or a ring too large to
    // make, is refused, saying so, and the animator keeps what it had; 0 records without a
    // limit.
    TEST_F(AnimatorFixture, RecordingFrameCountsOutsideTheBoundAreRefused)
    {
        Animator* animator = AddAnimator(*root, controller);
        ASSERT_TRUE(animator->StartRecording(5));
        Frame(0.1f);
        Frame(0.1f);
        for (int32_t count : {-1, AvatarPlayback::kMaxFrames + 1})
        {
            SCOPED_TRACE(count);
            CapturedLog().clear();
            EXPECT_FALSE(animator->StartRecording(count));
            ASSERT_EQ(RecorderErrors().size(), 1u);
            EXPECT_NE(CapturedLog()[0].find("StartRecording refused"), std::string::npos) << CapturedLog()[0];
            EXPECT_EQ(animator->GetRecorderMode(), Animator::kRecorderRecord);
            EXPECT_EQ(animator->GetRecorder().GetCapacity(), 5);
            EXPECT_FLOAT_EQ(animator->GetRecorder().GetStopTime(), 0.1f);
        }
        CapturedLog().clear();
        EXPECT_TRUE(animator->StartRecording(AvatarPlayback::kMaxFrames));
        Frame(0.1f);
        EXPECT_TRUE(CapturedLog().empty());
        EXPECT_EQ(animator->GetRecorder().GetStopTime(), 0.0f);

        EXPECT_TRUE(animator->StartRecording(0));
        for (int k = 0; k < 7; ++k)
            Frame(0.1f);
        EXPECT_TRUE(CapturedLog().empty());
        EXPECT_EQ(animator->GetRecorder().GetStart(), 0);
        EXPECT_EQ(animator->GetRecorder().GetEnd(), 6);
        EXPECT_NEAR(animator->GetRecorder().GetStopTime(), 0.6f, 1e-5f);
    }

    // The animator's own graph is named after its object and holds one animation output, named
    // as the system names it.
    TEST_F(AnimatorFixture, TheAnimatorsGraphHasItsOwnNamedOutput)
    {
        Animator* animator = AddAnimator(*root, controller);
        ASSERT_NE(animator, nullptr);
        PlayableGraph* graph = animator->GetGraph();
        ASSERT_NE(graph, nullptr);
        EXPECT_EQ(std::string(graph->GetName().c_str()),
                  std::string(root->GetGameObjectPtr()->GetName()) + ".Animator");
        ASSERT_EQ(graph->GetOutputCount(), 1u);
        const PlayableOutput* output = graph->GetOutputs().First();
        ASSERT_EQ(output->GetKind(), kAnimationOutputKind);
        EXPECT_STREQ(static_cast<const AnimationPlayableOutput*>(output)->GetName(), "AnimatorOuput");
    }

    // The animator's own output taken from it (a script targets another animator) takes the
    // controller with it: the animator stops hearing of the controller's changes, and hears
    // them again once the output is back and it has bound it.
    TEST_F(AnimatorFixture, AnOwnOutputTakenAwayTakesTheControllersLinkWithIt)
    {
        Animator* animator = AddAnimator(*root, controller);
        ASSERT_NE(animator, nullptr);
        Frame(0.1f);
        const size_t linked = controller->GetUserList().GetSize();
        AnimationPlayableOutput* output =
            static_cast<AnimationPlayableOutput*>(animator->GetGraph()->GetOutputs().First());
        output->SetTarget(nullptr);
        EXPECT_EQ(animator->GetControllerPlayable(), nullptr);
        EXPECT_EQ(controller->GetUserList().GetSize(), linked - 1);
        output->SetTarget(animator);
        Frame(0.1f);
        EXPECT_NE(animator->GetControllerPlayable(), nullptr);
        EXPECT_EQ(controller->GetUserList().GetSize(), linked);
        EXPECT_NEAR(panel->GetLocalPosition().x, 0.4f, 1e-4f);
    }

    // A bound output is recorded with the port it reads of its source, and a port below the
    // first (an output told to read none) counts as the first.
    TEST_F(AnimatorFixture, ABoundOutputKeepsItsSourcePort)
    {
        Animator* animator = AddAnimator(*root, controller);
        ASSERT_NE(animator, nullptr);
        AnimationPlayableOutput* output =
            static_cast<AnimationPlayableOutput*>(animator->GetGraph()->GetOutputs().First());
        for (const int32_t port : {2, -1})
        {
            SCOPED_TRACE(port);
            output->SetTarget(nullptr);
            output->SetSourceOutputPort(port);
            output->SetTarget(animator);
            ASSERT_EQ(animator->GetBoundOutputs().size(), 1u);
            EXPECT_EQ(animator->GetBoundOutputs()[0].sourcePort, std::max(0, port));
        }
    }

    // An animator bound to a script graph's controller playable besides its own builds its
    // bindings from both, and hears of the other controller's changes too: it binds again.
    TEST_F(AnimatorFixture, AScriptGraphsControllerTellsTheAnimatorOfItsChanges)
    {
        Animator* animator = AddAnimator(*root, controller);
        ASSERT_NE(animator, nullptr);
        Frame(0.1f);
        AnimatorController* other = MakeController();
        PlayableGraph* graph = director->CreateGraph("Script");
        AnimatorControllerPlayable* playable =
            CreatePlayable<AnimatorControllerPlayable>(*graph, kAnimationOutputKind, 0);
        ASSERT_NE(playable, nullptr);
        playable->SetController(other);
        AnimationPlayableOutput* output = CreateAnimationPlayableOutput(*graph);
        output->SetTarget(animator);
        ASSERT_TRUE(output->SetSourcePlayable(playable));
        director->Play(*graph);
        Frame(0.1f);
        ASSERT_EQ(animator->GetBoundOutputs().size(), 2u);
        ASSERT_TRUE(animator->IsInitialized());
        auto hears = [animator](RuntimeAnimatorController& c)
        {
            UserList& users = c.GetUserList();
            for (size_t i = 0; i < users.GetSize(); ++i)
                if (users.GetUserOwner(i) == animator)
                    return true;
            return false;
        };
        EXPECT_TRUE(hears(*other));
        other->NotifyUsers(kDidModifyAnimatorController);
        EXPECT_FALSE(animator->IsInitialized()) << "the change dropped the bindings";
        Frame(0.1f);
        EXPECT_TRUE(animator->IsInitialized());
        EXPECT_TRUE(hears(*other));
        director->DestroyGraph(graph->GetHandle());
        Object::DestroyAndFree(animator);
        EXPECT_FALSE(hears(*other)) << "a destroyed animator leaves no link behind";
    }

    // Recording and playing back end with the bindings, and so does the last frame's root move:
    // an object deactivated comes back with its animator offline, and meanwhile a script reads
    // no move.
    TEST_F(AnimatorFixture, DroppingTheBindingsEndsTheRecorderAndTheMove)
    {
        AnimationClip* walk = MovingClip("Walk", {""});
        Animator* animator = AddAnimator(*root, nullptr);
        ASSERT_NE(animator, nullptr);
        animator->SetApplyRootMotion(true);
        animator->SetRuntimeAnimatorController(MakeController(walk, up));
        for (int32_t mode : {Animator::kRecorderRecord, Animator::kRecorderPlayback})
        {
            SCOPED_TRACE(mode);
            ASSERT_TRUE(animator->StartRecording(5));
            Frame(0.1f);
            Frame(0.1f);
            if (mode == Animator::kRecorderPlayback)
            {
                animator->StopRecording();
                animator->StartPlayback();
            }
            else
                ASSERT_NE(animator->GetDeltaPosition(), Vector3f(0, 0, 0)) << "the walk moves the root";
            ASSERT_EQ(animator->GetRecorderMode(), mode);
            root->GetGameObjectPtr()->SetActive(false);
            EXPECT_EQ(animator->GetRecorderMode(), Animator::kRecorderOffline);
            EXPECT_EQ(animator->GetDeltaPosition(), Vector3f(0, 0, 0));
            EXPECT_EQ(animator->GetDeltaRotation(), Quaternionf(0, 0, 0, 1));
            root->GetGameObjectPtr()->SetActive(true);
            Frame(0.1f);
            EXPECT_EQ(animator->GetRecorderMode(), Animator::kRecorderOffline);
            EXPECT_TRUE(animator->IsInitialized());
        }
        EXPECT_TRUE(RecorderErrors().empty());
    }

    // A controller that goes while an animator plays it unbinds the animator, which goes on
    // without it.
    TEST_F(AnimatorFixture, AControllerThatGoesLeavesItsAnimatorUnbound)
    {
        AnimatorController* doomed = MakeController();
        Animator* animator = AddAnimator(*root, doomed);
        Frame(0.1f);
        ASSERT_NE(animator->GetControllerPlayable(), nullptr);
        EXPECT_NEAR(panel->GetLocalPosition().x, 0.2f, 1e-4f);
        Forget(doomed);
        Object::DestroyAndFree(doomed);
        EXPECT_EQ(animator->GetControllerPlayable(), nullptr);
        Frame(0.1f);
        Frame(0.1f);
        EXPECT_EQ(animator->GetRuntimeAnimatorController(), nullptr);
        EXPECT_EQ(animator->SetTrigger(Hash("Show")), 0);
    }

    TEST(AnimatorHash, NamesHashAsTheirCrcAndNothingAsZero)
    {
        EXPECT_EQ(Animator::StringToHash(nullptr), 0);
        EXPECT_EQ(Animator::StringToHash(""), 0);
        EXPECT_EQ(Animator::StringToHash("Show"), int32_t(Hash("Show")));
        EXPECT_EQ(Animator::StringToHash("Base Layer.Idle"), int32_t(Hash("Base Layer.Idle")));
    }

    // A float curve on the animator itself named like a controller parameter drives that
    // parameter: scripts can no longer set it (result 16), it follows the curve frame by frame,
    // and where no clip has the curve its default is the parameter's.
    // Culled (culling mode 1, no visible renderer), an animator still places its own object by
    // the clips' curves of the object itself; its other targets wait until it is seen.
    TEST_F(AnimatorFixture, ACulledAnimatorStillWritesItsOwnObjectsCurves)
    {
        AnimationClip* carry = Produce<AnimationClip>("Carry");
        AnimationCurveVec3 moving;
        KeyframeTpl<Vector3f> a(0, Vector3f(0, 0, 0)), b(1, Vector3f(0, 0, 5));
        a.outSlope = b.inSlope = Vector3f(0, 0, 5);
        moving.AddKey(a);
        moving.AddKey(b);
        carry->AppendPositionCurve(moving, "");
        carry->AppendPositionCurve(slide->GetPositionCurves()[0].curve, "Panel");
        carry->BuildMuscleClip();
        AnimatorController* carrying = MakeController(carry, up);
        for (int32_t mode : {Animator::kCullPoseWhenInvisible, Animator::kCullAllWhenInvisible})
        {
            SCOPED_TRACE(mode);
            root->SetLocalPosition(Vector3f(0, 0, 0));
            panel->SetLocalPosition(Vector3f(9, 9, 9));
            Animator* animator = AddAnimator(*root, nullptr);
            animator->SetCullingMode(mode);
            animator->SetRuntimeAnimatorController(carrying);
            ASSERT_FALSE(animator->IsVisible());
            for (int k = 1; k <= 4; ++k)
            {
                Frame(0.1f);
                EXPECT_NEAR(root->GetLocalPosition().z,
                            mode == Animator::kCullPoseWhenInvisible ? 0.5f * float(k) : 0.0f, 1e-4f)
                    << "frame " << k;
                EXPECT_EQ(panel->GetLocalPosition(), Vector3f(9, 9, 9)) << "frame " << k;
            }
            Object::DestroyAndFree(animator);
        }
    }

    // While culled, the state pass still walks the graph and asks the clip for a sample that no
    // pose pass takes. Once visible, the pose is its own frame's, whether the culled frames
    // computed a root move or not.
    TEST_F(AnimatorFixture, AnAnimatorShownAfterCulledFramesPosesItsOwnFrame)
    {
        for (bool rootMotion : {false, true})
            for (bool jobs : {true, false})
            {
                SCOPED_TRACE(std::string(rootMotion ? "root motion" : "no root motion") +
                             (jobs ? ", jobs" : ", one thread"));
                AnimatorEvaluation::SetJobUse(jobs ? AnimatorEvaluation::JobUse::kEveryPass
                                                   : AnimatorEvaluation::JobUse::kNone);
                panel->SetLocalPosition(Vector3f(9, 9, 9));
                Animator* animator = AddAnimator(*root, nullptr);
                animator->SetCullingMode(Animator::kCullPoseWhenInvisible);
                animator->SetApplyRootMotion(rootMotion);
                animator->SetRuntimeAnimatorController(controller);
                ASSERT_FALSE(animator->IsVisible());
                for (int k = 0; k < 3; ++k)
                    Frame(0.1f);
                EXPECT_EQ(panel->GetLocalPosition(), Vector3f(9, 9, 9)) << "culled frames write no pose";
                // Visible from the next pass on, as a renderer's callback between frames makes it.
                animator->SetApplyRootMotion(false);
                animator->SetCullingMode(Animator::kCullNone);
                ASSERT_TRUE(animator->IsVisible());
                Frame(0.1f);
                EXPECT_NEAR(panel->GetLocalPosition().x, 0.8f, 1e-4f);
                Frame(0.1f);
                EXPECT_NEAR(panel->GetLocalPosition().x, 1.0f, 1e-4f);
                GameObjectUtility::DestroyObjectHighLevel(animator);
                director->FlushCommands();
            }
        AnimatorEvaluation::SetUseJobs(true);
    }

    TEST_F(AnimatorFixture, ACurveOnTheAnimatorDrivesTheParameterOfItsName)
    {
        AnimationClip* dial = Produce<AnimationClip>("Dial");
        dial->AppendFloatCurve(MakeLinearCurve({{0, 0}, {1, 2}}), "", TypeOf<Animator>(), "Speed", nullptr);
        dial->AppendPositionCurve(slide->GetPositionCurves()[0].curve, "Panel");
        dial->GetSettings().m_LoopTime = true;
        dial->BuildMuscleClip();
        AnimatorController* driven = MakeController(dial, up);
        Animator* animator = AddAnimator(*root, driven);
        ASSERT_NE(animator, nullptr);
        ASSERT_TRUE(animator->IsInitialized());
        ASSERT_NE(animator->GetControllerPlayable(), nullptr);
        EXPECT_EQ(animator->SetFloat(Hash("Speed"), 5.0f), kParameterControlledByCurve);
        for (int k = 1; k <= 5; ++k)
        {
            Frame(0.1f);
            float speed = -1.0f;
            EXPECT_EQ(animator->GetFloat(Hash("Speed"), speed), kParameterOK);
            EXPECT_NEAR(speed, 0.2f * float(k), 1e-4f) << "frame " << k;
        }
        EXPECT_EQ(animator->SetFloat(Hash("Speed"), 5.0f), kParameterControlledByCurve);
        // Shown's clip has no such curve: the float falls back to the parameter's default (0).
        ASSERT_EQ(animator->SetTrigger(Hash("Show")), kParameterOK);
        for (int k = 0; k < 5; ++k)
            Frame(0.1f);
        AnimatorStateInfo info;
        ASSERT_TRUE(animator->GetCurrentStateInfo(0, info));
        ASSERT_EQ(info.nameHash, Hash("Shown"));
        float speed = -1.0f;
        EXPECT_EQ(animator->GetFloat(Hash("Speed"), speed), kParameterOK);
        EXPECT_NEAR(speed, 0.0f, 1e-4f);
        // A controller whose clips have no such curve lets scripts set it.
        Animator* plain = AddAnimator(*panel, controller);
        EXPECT_EQ(plain->SetFloat(Hash("Speed"), 5.0f), kParameterOK);
        Object::DestroyAndFree(plain);
        Object::DestroyAndFree(animator);
    }

    // Takes its animator's root move (OnAnimatorMove, between the state-machine and pose
    // passes) and reads the "Speed" parameter there.
    class SpeedReader : public Kolvi::Component
    {
        DECLARE_OBJECT_CLASS(SpeedReader, Kolvi::Component)
      public:
        SpeedReader(MemLabelId label, ObjectCreationMode mode) : Component(label, mode) {}
        std::vector<float> speeds;
    };
    IMPLEMENT_REGISTER_CLASS(SpeedReader, "AnimationTestSpeedReader", 92303)

    // A script that runs between the passes (here the root-move callback) reads the value the
    // parameter's curve has in this frame, not the last frame's.
    TEST_F(AnimatorFixture, AScriptBetweenThePassesReadsThisFramesCurveDrivenParameter)
    {
        RegisterClass_SpeedReader();
        const MessageIdentifier* move = MessageIdentifier::FindMessageByName("OnAnimatorMove");
        ASSERT_NE(move, nullptr);
        static bool s_Registered = false;
        if (!s_Registered)
        {
            s_Registered = true;
            GetMessageHandler().RegisterMessageCallback(
                TypeOf<SpeedReader>(), *move,
                [](void* receiver, int32_t, MessageData&)
                {
                    auto* reader = static_cast<SpeedReader*>(static_cast<Object*>(receiver));
                    float speed = -1.0f;
                    if (Animator* animator = reader->GetGameObject().QueryComponent<Animator>())
                        animator->GetFloat(Hash("Speed"), speed);
                    reader->speeds.push_back(speed);
                });
        }
        AnimationClip* dial = Produce<AnimationClip>("Dial");
        dial->AppendFloatCurve(MakeLinearCurve({{0, 0}, {1, 2}}), "", TypeOf<Animator>(), "Speed", nullptr);
        dial->AppendPositionCurve(slide->GetPositionCurves()[0].curve, "Panel");
        dial->GetSettings().m_LoopTime = true;
        dial->BuildMuscleClip();
        Animator* animator = AddAnimator(*root, MakeController(dial, up));
        ASSERT_NE(animator, nullptr);
        auto* reader = static_cast<SpeedReader*>(
            GameObjectUtility::AddComponent(*root->GetGameObjectPtr(), TypeOf<SpeedReader>()));
        ASSERT_NE(reader, nullptr);
        for (int k = 1; k <= 4; ++k)
            Frame(0.1f);
        ASSERT_EQ(reader->speeds.size(), 4u);
        for (size_t k = 0; k < reader->speeds.size(); ++k)
            EXPECT_NEAR(reader->speeds[k], 0.2f * float(k + 1), 1e-4f) << "frame " << k + 1;
        Object::DestroyAndFree(reader);
        Object::DestroyAndFree(animator);
    }

    // An interrupted transition fades from the pose it froze, through the animator as through
    // the controller alone: moving the state machine's sides is no change of the graph, so the
    // animator does not rebind (which would drop the captured pose and write the defaults).
    TEST_F(AnimatorFixture, AnInterruptionFadesFromThePoseItFroze)
    {
        AnimatorController* interruptible = MakeController(slide, up, true);
        Animator* animator = AddAnimator(*root, interruptible);
        ASSERT_NE(animator, nullptr);
        struct Expected
        {
            float x, y;
        };
        // Show before frame 4, Hide before frame 6: the pose of frame 5 (0.6 of Slide at
        // 0.5 s, 0.4 of Up) fades into Idle started again.
        const Expected frames[] = {
            {0.2f, 0.0f},
            {0.4f, 0.0f},
            {0.6f, 0.0f},
            {0.8f, 0.0f},
            {0.6f, 1.6f},
            {0.6f, 1.6f},
            {0.6f * 0.6f + 0.4f * 0.2f, 0.6f * 1.6f},
            {0.2f * 0.6f + 0.8f * 0.4f, 0.2f * 1.6f},
            {0.6f, 0.0f},
        };
        for (size_t k = 0; k < std::size(frames); ++k)
        {
            if (k == 3)
            {
                ASSERT_EQ(animator->SetTrigger(Hash("Show")), kParameterOK);
            }
            if (k == 5)
            {
                ASSERT_EQ(animator->SetTrigger(Hash("Hide")), kParameterOK);
            }
            Frame(0.1f);
            EXPECT_NEAR(panel->GetLocalPosition().x, frames[k].x, 1e-4f) << "frame " << k + 1;
            EXPECT_NEAR(panel->GetLocalPosition().y, frames[k].y, 1e-4f) << "frame " << k + 1;
        }
        AnimatorStateInfo info;
        ASSERT_TRUE(animator->GetCurrentStateInfo(0, info));
        EXPECT_EQ(info.nameHash, Hash("Idle"));
    }

    // A culled animator (culling mode 1) still runs its state machines, so the curves that drive
    // its parameters are still evaluated, whether or not its clips move its own object; its
    // other targets stay where they are. Culling mode 2 stands the animator still.
    TEST_F(AnimatorFixture, ACulledAnimatorsCurvesStillDriveItsParameters)
    {
        struct Case
        {
            const char* name;
            bool rootCurve;
            int32_t mode;
            bool follows;
        } cases[] = {{"parameter curve only", false, Animator::kCullPoseWhenInvisible, true},
                     {"with a curve of its own object", true, Animator::kCullPoseWhenInvisible, true},
                     {"all culled", false, Animator::kCullAllWhenInvisible, false}};
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            AnimationClip* dial = Produce<AnimationClip>("Dial");
            dial->AppendFloatCurve(MakeLinearCurve({{0, 0}, {1, 2}}), "", TypeOf<Animator>(), "Speed", nullptr);
            dial->AppendPositionCurve(slide->GetPositionCurves()[0].curve, "Panel");
            if (c.rootCurve)
            {
                AnimationCurveVec3 lifting;
                KeyframeTpl<Vector3f> a(0, Vector3f(0, 0, 0)), b(1, Vector3f(0, 3, 0));
                a.outSlope = b.inSlope = Vector3f(0, 3, 0);
                lifting.AddKey(a);
                lifting.AddKey(b);
                dial->AppendPositionCurve(lifting, "");
            }
            dial->GetSettings().m_LoopTime = true;
            dial->BuildMuscleClip();
            AnimatorController* driven = MakeController(dial, up);
            root->SetLocalPosition(Vector3f(0, 0, 0));
            panel->SetLocalPosition(Vector3f(9, 9, 9));
            Animator* animator = AddAnimator(*root, nullptr);
            animator->SetCullingMode(c.mode);
            animator->SetRuntimeAnimatorController(driven);
            ASSERT_FALSE(animator->IsVisible());
            EXPECT_EQ(animator->SetFloat(Hash("Speed"), 5.0f), kParameterControlledByCurve);
            for (int k = 1; k <= 4; ++k)
            {
                Frame(0.1f);
                float speed = -1.0f;
                EXPECT_EQ(animator->GetFloat(Hash("Speed"), speed), kParameterOK);
                EXPECT_NEAR(speed, c.follows ? 0.2f * float(k) : 0.0f, 1e-4f) << "frame " << k;
                EXPECT_EQ(panel->GetLocalPosition(), Vector3f(9, 9, 9)) << "frame " << k;
                EXPECT_NEAR(root->GetLocalPosition().y, c.rootCurve && c.follows ? 0.3f * float(k) : 0.0f, 1e-4f)
                    << "frame " << k;
            }
            Object::DestroyAndFree(animator);
        }
    }

    // Outside play an animator neither plays its graph nor pauses or resumes its sources as it
    // is culled; in play an invisible animator that culls everything pauses them, and plays
    // them again once it is seen.
    TEST_F(AnimatorFixture, CullingPausesTheSourcesOnlyInPlay)
    {
        struct PlayingScope
        {
            explicit PlayingScope(bool playing) { SetIsPlaying(playing); }
            ~PlayingScope() { SetIsPlaying(true); }
        };
        for (bool playing : {true, false})
        {
            SCOPED_TRACE(playing ? "in play" : "outside play");
            PlayingScope scope(playing);
            Animator* animator = AddAnimator(*root, nullptr);
            ASSERT_NE(animator, nullptr);
            animator->SetCullingMode(Animator::kCullAllWhenInvisible);
            animator->SetRuntimeAnimatorController(controller);
            ASSERT_FALSE(animator->IsVisible());
            ASSERT_NE(animator->GetGraph(), nullptr);
            ASSERT_NE(animator->GetControllerPlayable(), nullptr);
            EXPECT_EQ(animator->GetGraph()->IsPlaying(), playing);
            EXPECT_EQ(animator->GetControllerPlayable()->GetPlayState(),
                      playing ? kPlayStatePaused : kPlayStatePlaying);
            animator->GetControllerPlayable()->Pause();
            animator->SetVisible(true);
            EXPECT_EQ(animator->GetControllerPlayable()->GetPlayState(), playing ? kPlayStatePlaying : kPlayStatePaused)
                << "a source paused outside play stays paused";
            Object::DestroyAndFree(animator);
        }
    }

    // An override controller runs its base with clips replaced: the first entry for a clip
    // wins, a missing override plays the original, an entry for a clip the base does not play
    // changes nothing, and a clip the base lists twice is replaced twice.
    TEST_F(AnimatorFixture, AnOverrideControllerPlaysItsBaseWithItsClipsReplaced)
    {
        AnimationClip* rise = Produce<AnimationClip>("Rise");
        rise->AppendPositionCurve(
            []
            {
                AnimationCurveVec3 c;
                KeyframeTpl<Vector3f> a(0, Vector3f(0, 0, 0)), b(1, Vector3f(0, 3, 0));
                a.outSlope = b.inSlope = Vector3f(0, 3, 0);
                c.AddKey(a);
                c.AddKey(b);
                return c;
            }(),
            "Panel");
        rise->GetSettings().m_LoopTime = true;
        rise->BuildMuscleClip();
        AnimationClip* unused = Produce<AnimationClip>("Unused");
        AnimatorOverrideController* swap = Produce<AnimatorOverrideController>("Swap");
        swap->SetBase(controller);
        swap->GetClipsField() = {{PPtr<AnimationClip>(slide), PPtr<AnimationClip>(rise)},
                                 {PPtr<AnimationClip>(slide), PPtr<AnimationClip>(up)},
                                 {PPtr<AnimationClip>(unused), PPtr<AnimationClip>(up)},
                                 {PPtr<AnimationClip>(up), PPtr<AnimationClip>(nullptr)}};
        swap->UpdateOverrideIDs();
        swap->AwakeFromLoad(kDefaultAwakeFromLoad);
        EXPECT_EQ(swap->GetAnimationClips(), (std::vector<int32_t>{rise->GetInstanceID(), up->GetInstanceID()}));
        EXPECT_EQ(swap->GetControllerConstant(false), controller->GetControllerConstant(false));
        Animator* animator = AddAnimator(*root, swap);
        ASSERT_NE(animator, nullptr);
        ASSERT_TRUE(animator->IsInitialized());
        for (int k = 1; k <= 5; ++k)
        {
            Frame(0.1f);
            const Vector3f p = panel->GetLocalPosition();
            EXPECT_NEAR(p.x, 0.0f, 1e-4f) << "frame " << k << ": Idle plays Rise, not Slide";
            EXPECT_NEAR(p.y, 0.3f * float(k), 1e-4f) << "frame " << k;
        }
        // Without a base there is nothing to play and nothing to override.
        AnimatorOverrideController* orphan = Produce<AnimatorOverrideController>("Orphan");
        orphan->GetClipsField() = {{PPtr<AnimationClip>(slide), PPtr<AnimationClip>(rise)}};
        orphan->UpdateOverrideIDs();
        orphan->AwakeFromLoad(kDefaultAwakeFromLoad);
        EXPECT_TRUE(orphan->GetAnimationClips().empty());
        EXPECT_TRUE(orphan->GetClipsField().empty());
        EXPECT_EQ(orphan->GetControllerConstant(false), nullptr);
        EXPECT_FALSE(orphan->CanRunMultiThreaded());
        Object::DestroyAndFree(animator);
    }

    // An override controller whose replacement clips change tells its animators so: their state
    // machines stay where they are, at the same times, and the states play the new clips.
    TEST_F(AnimatorFixture, ChangedOverrideClipsPlayOnInTheSameStates)
    {
        AnimationClip* rise = MovingClip("Rise", {"Panel"}, Vector3f(0, 3, 0));
        AnimatorOverrideController* swap = Produce<AnimatorOverrideController>("Swap");
        swap->SetBase(controller);
        swap->GetClipsField() = {{PPtr<AnimationClip>(slide), PPtr<AnimationClip>(nullptr)}};
        swap->UpdateOverrideIDs();
        swap->AwakeFromLoad(kDefaultAwakeFromLoad);
        Animator* animator = AddAnimator(*root, swap);
        ASSERT_NE(animator, nullptr);
        for (int k = 1; k <= 3; ++k)
        {
            Frame(0.1f);
            EXPECT_NEAR(panel->GetLocalPosition().x, 0.2f * float(k), 1e-4f) << "frame " << k << ": Slide";
        }
        AnimatorControllerPlayable* before = animator->GetControllerPlayable();
        swap->GetClipsField() = {{PPtr<AnimationClip>(slide), PPtr<AnimationClip>(rise)}};
        swap->UpdateOverrideIDs();
        swap->RebuildBindings();
        swap->NotifyUsers(kDidModifyOverrideClip);
        for (int k = 4; k <= 6; ++k)
        {
            Frame(0.1f);
            const Vector3f p = panel->GetLocalPosition();
            EXPECT_NEAR(p.x, 0.0f, 1e-4f) << "frame " << k << ": Rise, not Slide";
            EXPECT_NEAR(p.y, 0.3f * float(k), 1e-4f) << "frame " << k << ": Idle went on from where it was";
            AnimatorStateInfo info;
            ASSERT_TRUE(animator->GetCurrentStateInfo(0, info));
            EXPECT_EQ(info.nameHash, Hash("Idle"));
        }
        EXPECT_EQ(animator->GetControllerPlayable(), before) << "the same state machines play on";
        Object::DestroyAndFree(animator);
    }

    // Keeping the controller's state over a deactivation keeps the state machine where it was
    // and the values the targets held at the first binding as the defaults; without it the
    // animator starts over in its default state.
    TEST_F(AnimatorFixture, KeepingTheControllerStateSurvivesADeactivation)
    {
        for (bool keep : {true, false})
        {
            SCOPED_TRACE(keep ? "kept" : "not kept");
            panel->SetLocalPosition(Vector3f(9, 9, 9));
            Animator* animator = AddAnimator(*root, nullptr);
            ASSERT_NE(animator, nullptr);
            animator->SetKeepAnimatorControllerStateOnDisable(keep);
            animator->SetRuntimeAnimatorController(controller);
            ASSERT_EQ(animator->SetTrigger(Hash("Show")), kParameterOK);
            for (int k = 0; k < 5; ++k)
                Frame(0.1f);
            AnimatorStateInfo info;
            ASSERT_TRUE(animator->GetCurrentStateInfo(0, info));
            ASSERT_EQ(info.nameHash, Hash("Shown"));
            AnimatorControllerPlayable* before = animator->GetControllerPlayable();
            root->GetGameObjectPtr()->SetActive(false);
            root->GetGameObjectPtr()->SetActive(true);
            Frame(0.1f);
            ASSERT_TRUE(animator->IsInitialized());
            ASSERT_TRUE(animator->GetCurrentStateInfo(0, info));
            EXPECT_EQ(info.nameHash, Hash(keep ? "Shown" : "Idle"));
            EXPECT_EQ(animator->GetControllerPlayable() == before, keep);
            ASSERT_NE(animator->GetBindings(), nullptr);
            const float3 d = animator->GetBindings()->defaults->m_PositionValues[0];
            if (keep)
                EXPECT_EQ(Vector3f(d.x, d.y, d.z), Vector3f(9, 9, 9));
            else
                EXPECT_NE(Vector3f(d.x, d.y, d.z), Vector3f(9, 9, 9));
            Object::DestroyAndFree(animator);
        }
    }

    // What a kept controller state saved of the targets is laid out for the controller's clips:
    // once the controller changes, the next binding takes its defaults from the targets again
    // instead of from values saved for other properties.
    TEST_F(AnimatorFixture, AChangedControllerForgetsTheKeptDefaults)
    {
        Transform* side = Make("Side", root);
        side->SetLocalPosition(Vector3f(5, 0, 0));
        panel->SetLocalPosition(Vector3f(9, 9, 9));
        AnimatorController* changing = MakeController();
        Animator* animator = AddAnimator(*root, nullptr);
        ASSERT_NE(animator, nullptr);
        animator->SetKeepAnimatorControllerStateOnDisable(true);
        animator->SetRuntimeAnimatorController(changing);
        for (int k = 0; k < 3; ++k)
            Frame(0.1f);
        ASSERT_NE(animator->GetBindings(), nullptr);
        ASSERT_EQ(animator->GetBindings()->defaults->m_PositionCount, 1u);
        // Its states now play clips that move Side alone.
        AnimationClip* sliding = MovingClip("SideSlide", {"Side"}, Vector3f(7, 0, 0), Vector3f(5, 0, 0));
        AnimationClip* holding = MovingClip("SideHold", {"Side"}, Vector3f(5, 0, 0), Vector3f(5, 0, 0));
        changing->GetClipList() = {PPtr<AnimationClip>(sliding), PPtr<AnimationClip>(holding)};
        changing->SetControllerConstant(const_cast<ControllerConstant*>(changing->GetConstant()),
                                        changing->GetControllerSize());
        changing->AwakeFromLoad(kDefaultAwakeFromLoad);
        changing->NotifyUsers(kDidModifyAnimatorController);
        Frame(0.1f);
        ASSERT_TRUE(animator->IsInitialized());
        ASSERT_NE(animator->GetBindings(), nullptr);
        ASSERT_EQ(animator->GetBindings()->defaults->m_PositionCount, 1u);
        const float3 d = animator->GetBindings()->defaults->m_PositionValues[0];
        EXPECT_EQ(Vector3f(d.x, d.y, d.z), Vector3f(5, 0, 0)) << "Side's own place, not the one kept for Panel";
        Object::DestroyAndFree(animator);
        Destroy(side);
    }

    // Two animators in one frame, each way a frame can run its steps: when no animator of a pass
    // needs the main thread after its jobs, when one does (root motion applied), when both
    // share a hierarchy (the writes cannot go in the pose jobs). Each way the poses land, the
    // applied move adds up, the controllers finish their update, the animators leave their
    // first evaluation and the written transforms are reported to a system watching them.
    TEST_F(AnimatorFixture, EveryWayAFrameRunsGivesTheSameResults)
    {
        AnimationClip* walk = MovingClip("Walk", {"", "Panel"});
        AnimatorController* walker = MakeController(walk, up);
        TransformChangeDispatch* dispatch = TransformChangeDispatch::Get();
        ASSERT_NE(dispatch, nullptr);
        int32_t watcher = dispatch->RegisterSystem("test.animated", TransformChangeKindBit(kChangePosition));
        ASSERT_GE(watcher, 0);

        struct Case
        {
            const char* name;
            bool shareHierarchy;
            bool applyRootMotion;
        };
        const Case cases[] = {
            {"apart", false, false},
            {"apart, root motion applied", false, true},
            {"one hierarchy", true, false},
            {"one hierarchy, root motion applied", true, true},
        };
        for (bool jobs : {true, false})
            for (const Case& c : cases)
            {
                SCOPED_TRACE(std::string(c.name) + (jobs ? ", jobs" : ", one thread"));
                AnimatorEvaluation::SetJobUse(jobs ? AnimatorEvaluation::JobUse::kEveryPass
                                                   : AnimatorEvaluation::JobUse::kNone);
                Transform* other = Make("Other", c.shareHierarchy ? root : nullptr);
                Transform* otherPanel = Make("Panel", other);
                panel->SetLocalPosition(Vector3f(9, 9, 9));
                Animator* first = AddAnimator(*root, controller);
                Animator* second = AddAnimator(*other, nullptr);
                ASSERT_NE(first, nullptr);
                ASSERT_NE(second, nullptr);
                second->SetApplyRootMotion(c.applyRootMotion);
                second->SetRuntimeAnimatorController(walker);
                for (Transform* t : {panel, otherPanel})
                {
                    const TransformAccess a = t->GetTransformAccess();
                    ASSERT_NE(a.hierarchy, nullptr);
                    dispatch->SetSystemInterested(*a.hierarchy, a.index, watcher, true);
                }
                dynamic_array<TransformAccess> changed(kMemTempAlloc);
                dispatch->GetChangedTransforms(watcher, changed);
                for (int k = 1; k <= 4; ++k)
                {
                    Frame(0.1f);
                    const float x = 0.2f * float(k);
                    EXPECT_NEAR(panel->GetLocalPosition().x, x, 1e-4f) << "frame " << k;
                    EXPECT_NEAR(otherPanel->GetLocalPosition().x, x, 1e-4f) << "frame " << k;
                    // With root motion off the curve places the root; on, the moves add up to it.
                    EXPECT_NEAR(other->GetLocalPosition().x, x, 1e-4f) << "frame " << k;
                    EXPECT_NEAR(second->GetDeltaPosition().x, c.applyRootMotion ? 0.2f : 0.0f, 1e-4f) << "frame " << k;
                    EXPECT_EQ(first->GetDeltaPosition(), Vector3f(0, 0, 0)) << "frame " << k;
                    for (Animator* a : {first, second})
                    {
                        EXPECT_FALSE(a->IsWaitingForFirstEvaluation()) << "frame " << k;
                        ASSERT_NE(a->GetControllerPlayable(), nullptr);
                        EXPECT_EQ(a->GetControllerPlayable()->GetUpdateState(), uint32_t(kControllerUpdateFinished))
                            << "frame " << k;
                    }
                    changed.clear();
                    dispatch->GetChangedTransforms(watcher, changed);
                    std::vector<int32_t> ids;
                    for (const TransformAccess& a : changed)
                        ids.push_back(int32_t(a.index) +
                                      (a.hierarchy == panel->GetTransformAccess().hierarchy ? 0 : 1000));
                    std::sort(ids.begin(), ids.end());
                    const TransformAccess p = panel->GetTransformAccess();
                    const TransformAccess o = otherPanel->GetTransformAccess();
                    std::vector<int32_t> expected = {int32_t(p.index),
                                                     int32_t(o.index) + (o.hierarchy == p.hierarchy ? 0 : 1000)};
                    std::sort(expected.begin(), expected.end());
                    EXPECT_EQ(ids, expected) << "frame " << k;
                }
                GameObjectUtility::DestroyObjectHighLevel(first);
                GameObjectUtility::DestroyObjectHighLevel(second);
                director->FlushCommands();
                Destroy(otherPanel);
                Destroy(other);
                root->SetLocalPosition(Vector3f(0, 0, 0));
            }
        dispatch->UnregisterSystem(watcher);
    }
} // namespace animator_tests
