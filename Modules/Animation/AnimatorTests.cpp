#include "Modules/Animation/Animator.h"

#include "Modules/Animation/AnimationTestSupport.h"
#include "Modules/Animation/AnimatorBindings.h"
#include "Modules/Animation/AnimatorController.h"
#include "Modules/Animation/AnimatorEvaluation.h"
#include "Modules/Animation/AnimatorHuman.h"
#include "Modules/Animation/Avatar.h"
#include "Modules/Animation/AvatarBuilder.h"
#include "Modules/Animation/AvatarTestSupport.h"
#include "Modules/Animation/Director/AnimationClipPlayable.h"
#include "Modules/Animation/Director/AnimationLayerMixerPlayable.h"
#include "Modules/Animation/Director/AnimatorControllerPlayable.h"
#include "Modules/Animation/Director/AnimationScriptPlayable.h"
#include "Modules/Animation/Director/AnimationStreamHandles.h"
#include "Modules/Animation/Constraints/Constraint.h"
#include "Modules/Animation/GenericAnimationBindingCache.h"
#include "Modules/Animation/RavelonAnimation.h"
#include "Modules/Animation/ravelon/ConstantBuilderTestSupport.h"
#include "Modules/Animation/ravelon/Skeleton.h"
#include "Modules/Animation/ravelon/ValueArray.h"
#include "Modules/Animation/ravelon/AvatarSteps.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Director/Core/DirectorManager.h"
#include "Runtime/Director/Core/PlayableGraph.h"
#include "Modules/Animation/Bindings/CameraAnimationBinding.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/Mesh/SkinnedMeshRenderer.h"
#include "Modules/Animation/Bindings/RendererAnimationBindings.h"
#include "Modules/Animation/Bindings/LightAnimationBinding.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Shaders/ShaderImpl/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShadersModule.h"
#include "Modules/Animation/Bindings/MonoBehaviourAnimationBinding.h"
#include "Modules/Animation/Bindings/RectTransformAnimationBinding.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformTestFixture.h"
#include "Runtime/Utilities/CRC32.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <initializer_list>
#include <cmath>
#include <limits>

namespace animator_tests
{
    using namespace animation_test;
    using namespace ravelon;

    uint32_t Hash(const char* name)
    {
        return CRC32::Compute(name, std::strlen(name));
    }

    std::vector<std::string> RecorderErrors()
    {
        std::vector<std::string> out;
        for (const std::string& line : CapturedLog())
            if (line.rfind("error: ", 0) == 0)
                out.push_back(line);
        return out;
    }

    // A hierarchy Root / Panel with an animator on Root. Its controller plays Idle (clip Slide:
    // Panel from (0,0,0) to (2,0,0) in a second) and Shown (clip Up: Panel held at (0,4,0)),
    // from Idle to Shown on the trigger Show with a fixed 0.25 s cross-fade, and has a float
    // parameter Speed.
    class AnimatorFixture : public TransformTest::Fixture
    {
      protected:
        void SetUp() override
        {
            TransformTest::Fixture::SetUp();
            RegisterObjectModelClasses();
            AnimationModule::RegisterClasses();
            // The animator's class set-up (its message handlers), as the player's start runs it.
            TypeManager::InitializeAllTypes();
            CapturedLog().clear();
            RegisterLogCallback(&CaptureAnimationLog);
            SetLogConsoleOutputEnabled(false);
            DestroyDirectorManager();
            director = &CreateDirectorManager();
            RavelonAnimation::Publish();

            slide = MovingClip("Slide", {"Panel"});
            up = Produce<AnimationClip>("Up");
            AnimationCurveVec3 holding;
            holding.AddKey(KeyframeTpl<Vector3f>(0, Vector3f(0, 4, 0)));
            holding.AddKey(KeyframeTpl<Vector3f>(1, Vector3f(0, 4, 0)));
            up->AppendPositionCurve(holding, "Panel");
            up->BuildMuscleClip();
            controller = MakeController();

            root = Make("Root");
            panel = Make("Panel", root);
        }
        void TearDown() override
        {
            for (Transform* t : {panel, root})
                if (t != nullptr)
                    Destroy(t);
            DestroyDirectorManager();
            RavelonAnimation::Withdraw();
            for (Object* o : m_Assets)
                Object::DestroyAndFree(o);
            m_Assets.clear();
            AnimatorEvaluation::SetUseJobs(true);
            AnimatorEvaluation::SetUseFlatPose(true);
            AnimatorControllerPlayable::SetDeferInputs(true);
            AnimatorControllerPlayable::SetUseSteadyState(true);
            SetLogConsoleOutputEnabled(true);
            UnregisterLogCallback(&CaptureAnimationLog);
            TransformTest::Fixture::TearDown();
        }

        template <class T> T* Produce(const char* name)
        {
            T* object = Object::Produce<T>();
            object->SetName(name);
            m_Assets.push_back(object);
            return object;
        }

        // A looping clip moving each of `paths` from `from` to `to` over its one second (by
        // default from 0 to 2 along x).
        AnimationClip* MovingClip(const char* name, std::initializer_list<const char*> paths,
                                  const Vector3f& to = Vector3f(2, 0, 0), const Vector3f& from = Vector3f(0, 0, 0))
        {
            AnimationClip* clip = Produce<AnimationClip>(name);
            AnimationCurveVec3 moving;
            KeyframeTpl<Vector3f> start(0, from), end(1, to);
            start.outSlope = end.inSlope = to - from;
            moving.AddKey(start);
            moving.AddKey(end);
            for (const char* path : paths)
                clip->AppendPositionCurve(moving, path);
            clip->GetSettings().m_LoopTime = true;
            clip->BuildMuscleClip();
            return clip;
        }

        StateConstant* State(const char* name, uint32_t clip)
        {
            StateConstant* state = b.Make<StateConstant>();
            state->m_NameID = state->m_PathID = state->m_FullPathID = Hash(name);
            state->m_Speed = 1.0f;
            state->m_IKOnFeet = footIK;
            BlendTreeConstant* tree = b.Make<BlendTreeConstant>();
            b.Records(tree->m_NodeCount, tree->m_NodeArray, {b.Leaf(clip, 1.0f)});
            b.Array(state->m_BlendTreeConstantIndexCount, state->m_BlendTreeConstantIndexArray, {0});
            b.Records(state->m_BlendTreeCount, state->m_BlendTreeConstantArray, {tree});
            return state;
        }

        // `interruptible`: Shown's own transition back to Idle (trigger Hide, a fixed 0.25 s) may
        // interrupt the way to Shown. `overlay`: a second layer (weight 1, override) plays `second`
        // over the base through the body mask `overlayBody`.
        AnimatorController* MakeController(AnimationClip* first = nullptr, AnimationClip* second = nullptr,
                                           bool interruptible = false, const HumanPoseMask* overlayBody = nullptr)
        {
            ControllerConstant* c = b.Make<ControllerConstant>();
            ValueArrayConstant* parameters = b.Make<ValueArrayConstant>();
            b.Array(parameters->m_Count, parameters->m_ValueArray,
                    {ValueConstant{Hash("Show"), kTriggerType, 0}, ValueConstant{Hash("Speed"), kFloatType, 0},
                     ValueConstant{Hash("Hide"), kTriggerType, 1}});
            c->m_Values.Set(parameters);
            c->m_DefaultValues.Set(ValueArray::CreateFromConstant(parameters, b.chain));
            StateConstant* idle = State("Idle", 0);
            StateConstant* shown = State("Shown", 1);
            ConditionConstant* show = b.Make<ConditionConstant>();
            show->m_EventID = Hash("Show");
            show->m_ConditionMode = 1;
            TransitionConstant* toShown = b.Make<TransitionConstant>();
            b.Records(toShown->m_ConditionConstantCount, toShown->m_ConditionConstantArray, {show});
            toShown->m_DestinationState = 1;
            toShown->m_TransitionDuration = 0.25f;
            toShown->m_HasFixedDuration = true;
            b.Records(idle->m_TransitionConstantCount, idle->m_TransitionConstantArray, {toShown});
            if (interruptible)
            {
                toShown->m_InterruptionSource = 2;
                ConditionConstant* hide = b.Make<ConditionConstant>();
                hide->m_EventID = Hash("Hide");
                hide->m_ConditionMode = 1;
                TransitionConstant* toIdle = b.Make<TransitionConstant>();
                b.Records(toIdle->m_ConditionConstantCount, toIdle->m_ConditionConstantArray, {hide});
                toIdle->m_DestinationState = 0;
                toIdle->m_TransitionDuration = 0.25f;
                toIdle->m_HasFixedDuration = true;
                b.Records(shown->m_TransitionConstantCount, shown->m_TransitionConstantArray, {toIdle});
            }
            StateMachineConstant* machine = b.Make<StateMachineConstant>();
            b.Records(machine->m_StateConstantCount, machine->m_StateConstantArray, {idle, shown});
            machine->m_SynchronizedLayerCount = 1;
            // As the bake writes them: a layer animates the whole body of a humanoid.
            const HumanPoseMask wholeBody{0xFFFFFFFFu, 0xFFFFFFFFu, 0x7FFFFu};
            LayerConstant* base = b.Make<LayerConstant>();
            base->m_DefaultWeight = 1.0f;
            base->m_BodyMask = wholeBody;
            if (overlayBody != nullptr)
            {
                StateMachineConstant* over = b.Make<StateMachineConstant>();
                b.Records(over->m_StateConstantCount, over->m_StateConstantArray, {State("Raised", 1)});
                over->m_SynchronizedLayerCount = 1;
                LayerConstant* top = b.Make<LayerConstant>();
                top->m_StateMachineIndex = 1;
                top->m_DefaultWeight = 1.0f;
                top->m_BodyMask = *overlayBody;
                b.Records(c->m_StateMachineCount, c->m_StateMachineArray, {machine, over});
                b.Records(c->m_LayerCount, c->m_LayerArray, {base, top});
            }
            else
            {
                b.Records(c->m_StateMachineCount, c->m_StateMachineArray, {machine});
                b.Records(c->m_LayerCount, c->m_LayerArray, {base});
            }

            AnimatorController* made = Produce<AnimatorController>("Screens");
            made->GetClipList() = {PPtr<AnimationClip>(first != nullptr ? first : slide),
                                   PPtr<AnimationClip>(second != nullptr ? second : up)};
            made->SetControllerConstant(c, 0);
            made->AwakeFromLoad(kDefaultAwakeFromLoad);
            EXPECT_NE(made->GetConstant(), nullptr);
            return made;
        }

        Animator* AddAnimator(Transform& where, RuntimeAnimatorController* with)
        {
            Animator* a =
                static_cast<Animator*>(GameObjectUtility::AddComponent(*where.GetGameObjectPtr(), TypeOf<Animator>()));
            if (a != nullptr && with != nullptr)
                a->SetRuntimeAnimatorController(with);
            return a;
        }

        // One frame of the director: sampling, then the two animation stages.
        void Frame(float dt)
        {
            director->SampleFrameTimeFrom(dt, dt);
            director->RunStage(kDirectorStageAnimationBegin);
            director->RunStage(kDirectorStageAnimationEnd);
        }

        ravelon_test::ConstantBuilderBase b;
        // The states MakeController makes hold a humanoid's feet with IK.
        bool footIK = false;
        DirectorManager* director = nullptr;
        AnimationClip* slide = nullptr;
        AnimationClip* up = nullptr;
        AnimatorController* controller = nullptr;
        Transform* root = nullptr;
        Transform* panel = nullptr;

        // Destroyed by the test itself.
        void Forget(Object* object)
        {
            m_Assets.erase(std::remove(m_Assets.begin(), m_Assets.end(), object), m_Assets.end());
        }

      private:
        std::vector<Object*> m_Assets;
    };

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
                    EXPECT_EQ(animator->SetTrigger(Hash("Show")), kParameterOK);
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

    // A clip moving the animator's own transform by 2 along x each looping second: with root
    // motion on the move goes into the transform in the root's frame (turned and scaled with
    // it) and keeps adding up over loops; off, the curve itself places the root.
    TEST_F(AnimatorFixture, RootMotionMovesTheObjectByTheClipsMoveInItsOwnFrame)
    {
        AnimationClip* walk = MovingClip("Walk", {""});
        AnimatorController* walker = MakeController(walk, up);
        struct Case
        {
            const char* name;
            bool apply;
            Quaternionf rotation;
            float scale;
            Vector3f after15, delta;
        };
        const Quaternionf quarter = AxisAngleToQuaternion(Vector3f(0, 1, 0), 1.5707964f);
        const Case cases[] = {
            {"on", true, Quaternionf(0, 0, 0, 1), 1.0f, Vector3f(3, 0, 0), Vector3f(0.2f, 0, 0)},
            {"on, turned and scaled", true, quarter, 2.0f, Vector3f(0, 0, -6), Vector3f(0, 0, -0.4f)},
            // Nobody asks for the move: none is computed.
            {"off", false, Quaternionf(0, 0, 0, 1), 1.0f, Vector3f(1, 0, 0), Vector3f(0, 0, 0)},
            // A turn that the identity, turned through it and back, leaves with rounding in.
            {"off, turned and scaled", false, NormalizeSafe(Quaternionf(0.1f, 0.1f, 0.2f, 0.5f)), 2.0f,
             Vector3f(1, 0, 0), Vector3f(0, 0, 0)},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            root->SetLocalPosition(Vector3f(0, 0, 0));
            root->SetLocalRotation(c.rotation);
            root->SetLocalScale(Vector3f(c.scale, c.scale, c.scale));
            Animator* animator = AddAnimator(*root, nullptr);
            ASSERT_NE(animator, nullptr);
            animator->SetApplyRootMotion(c.apply);
            animator->SetRuntimeAnimatorController(walker);
            for (int k = 0; k < 15; ++k)
                Frame(0.1f);
            const Vector3f p = root->GetLocalPosition();
            EXPECT_NEAR(p.x, c.after15.x, 1e-3f);
            EXPECT_NEAR(p.y, c.after15.y, 1e-3f);
            EXPECT_NEAR(p.z, c.after15.z, 1e-3f);
            // What a script's OnAnimatorMove reads: the last frame's move in the world.
            const Vector3f d = animator->GetDeltaPosition();
            EXPECT_NEAR(d.x, c.delta.x, 1e-4f);
            EXPECT_NEAR(d.z, c.delta.z, 1e-4f);
            EXPECT_NEAR(animator->GetDeltaRotation().w, 1.0f, 1e-6f);
            // No move is no move exactly, however the root is turned: a script adding the
            // deltas up every frame must not drift.
            if (!c.apply)
            {
                EXPECT_EQ(d, Vector3f(0, 0, 0));
                EXPECT_EQ(animator->GetDeltaRotation(), Quaternionf(0, 0, 0, 1));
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

    // Parameter calls answer codes; the texts of codes 2 and 4 are warnings, once per
    // animator and name.
    TEST_F(AnimatorFixture, ParameterCallsAnswerCodesAndWarnOncePerName)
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
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            const int32_t result = c.call(*animator, Hash(c.name));
            EXPECT_EQ(result, c.code);
            animator->ReportParameterResult(result, c.name);
            animator->ReportParameterResult(result, c.name);
        }
        std::vector<std::string> warnings;
        for (const std::string& line : CapturedLog())
            if (line.rfind("warning: Parameter", 0) == 0)
                warnings.push_back(line);
        const std::vector<std::string> expected = {
            "warning: Parameter type 'Show' does not match.", "warning: Parameter type 'Speed' does not match.",
            "warning: Parameter 'Shw' does not exist.", "warning: Parameter 'Hidden' does not exist."};
        EXPECT_EQ(warnings, expected);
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
                EXPECT_EQ(animator->SetTrigger(Hash("Show")), kParameterOK);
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

    // The frame count comes from scripts: a count the ring cannot hold is refused, saying
    // so, and the animator keeps what it had.
    TEST_F(AnimatorFixture, RecordingFrameCountsOutsideTheBoundAreRefused)
    {
        Animator* animator = AddAnimator(*root, controller);
        ASSERT_TRUE(animator->StartRecording(5));
        Frame(0.1f);
        Frame(0.1f);
        for (int32_t count : {0, -1, -7, AvatarPlayback::kMaxFrames + 1})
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

    // Write-back compares before it writes, and coalesces AwakeFromLoad over runs of bindings
    // of one target: A, A, B, A that all change notify A, B, A; unchanged values nobody.
    TEST_F(AnimatorFixture, WriteBackReportsEachChangedObjectOncePerRun)
    {
        float storage[4] = {0, 0, 0, 0};
        Object* a = root->GetGameObjectPtr();
        Object* bObject = panel->GetGameObjectPtr();
        Object* targets[4] = {a, a, bObject, a};
        BoundCurve curves[4];
        for (int i = 0; i < 4; ++i)
        {
            curves[i].targetType = kBindFloat;
            curves[i].targetPtr = &storage[i];
            curves[i].targetObject = targets[i];
        }
        AnimatorBindings bindings;
        bindings.floatCount = 4;
        bindings.floats = curves;
        ValueArrayConstant layout;
        memory::HeapAllocator heap(kMemAnimation);
        ASSERT_TRUE(ValueArrayConstantFill(layout, kFloatType, 4, heap));
        ValueArray* values = ValueArray::CreateFromConstant(&layout, heap);
        ASSERT_NE(values, nullptr);

        struct Case
        {
            float v[4];
            std::vector<Object*> notified;
        };
        const Case cases[] = {
            {{1, 2, 3, 4}, {a, bObject, a}},
            {{1, 2, 3, 4}, {}},
            {{1, 5, 3, 4}, {a}},
            {{1, 5, 6, 4}, {bObject}},
        };
        for (const Case& c : cases)
        {
            for (int i = 0; i < 4; ++i)
                values->m_FloatValues[i] = c.v[i];
            dynamic_array<Object*> notified(kMemTempAlloc);
            WriteAnimatorPropertyValues(bindings, *values, &notified);
            EXPECT_EQ(std::vector<Object*>(notified.begin(), notified.end()), c.notified);
            for (int i = 0; i < 4; ++i)
                EXPECT_EQ(storage[i], c.v[i]);
        }
        bindings.floats = nullptr;
        bindings.floatCount = 0;
        DestroyValueArray(values, heap);
        memory::DeallocateIfNotNull(layout.m_ValueArray.Get(), heap);
    }

    // Transforms are written only where a value changed; a zero rotation becomes the identity.
    TEST_F(AnimatorFixture, TransformWriteBackWritesOnlyWhatChanged)
    {
        const AnimationClip* clips[] = {slide};
        memory::HeapAllocator heap(kMemAnimation);
        animation::AnimationSetBindings* set = animation::CreateAnimationSetBindings(clips, 1, heap);
        ASSERT_NE(set, nullptr);
        panel->SetLocalPosition(Vector3f(1, 2, 3));
        AnimatorBindings* bindings = animation::CreateAnimationSetBindings(*set, *root, nullptr, false, heap);
        ASSERT_NE(bindings, nullptr);
        ASSERT_EQ(bindings->transformCount, 1u);
        EXPECT_EQ(bindings->transforms[0].targetObject, panel);
        EXPECT_EQ(bindings->rootPosition, -1);
        // The default is what the transform held when it was bound.
        EXPECT_EQ(bindings->defaults->m_PositionValues[0].y, 2.0f);
        ValueArray* values = ValueArray::CreateFromConstant(set->animationSet->valueConstant, heap);
        ValueArrayCopy(*bindings->defaults, *values);
        EXPECT_FALSE(WriteAnimatorTransformValues(*bindings, *values, 0, nullptr));
        values->m_PositionValues[0] = float3(4, 5, 6);
        EXPECT_TRUE(WriteAnimatorTransformValues(*bindings, *values, 0, nullptr));
        EXPECT_EQ(panel->GetLocalPosition(), Vector3f(4, 5, 6));
        EXPECT_FALSE(WriteAnimatorTransformValues(*bindings, *values, 0, nullptr));
        DestroyValueArray(values, heap);
        animation::DestroyAnimationSetBindings(bindings, heap);
        animation::FreeAnimationSetBindings(set, heap);
    }

    // The transform write keeps where each target's data lives until a transform's storage
    // changes anywhere: through the edits below, run in order, every write still lands in its own
    // transform and nowhere else.
    TEST_F(AnimatorFixture, TransformWritesFollowTheirTargetsThroughHierarchyEdits)
    {
        Transform* inner = Make("Inner", panel);
        Transform* side = Make("Side", root);
        Transform* bystander = Make("Bystander", root);
        Transform* elsewhere = Make("Elsewhere");
        AnimationClip* three = Produce<AnimationClip>("Three");
        for (const char* path : {"Panel", "Panel/Inner", "Side"})
        {
            AnimationCurveVec3 held;
            held.AddKey(KeyframeTpl<Vector3f>(0, Vector3f(0, 0, 0)));
            held.AddKey(KeyframeTpl<Vector3f>(1, Vector3f(0, 0, 0)));
            three->AppendPositionCurve(held, path);
        }
        three->BuildMuscleClip();
        const AnimationClip* clips[] = {three};
        memory::HeapAllocator heap(kMemAnimation);
        animation::AnimationSetBindings* set = animation::CreateAnimationSetBindings(clips, 1, heap);
        ASSERT_NE(set, nullptr);
        AnimatorBindings* bindings = animation::CreateAnimationSetBindings(*set, *root, nullptr, false, heap);
        ASSERT_NE(bindings, nullptr);
        ASSERT_EQ(bindings->transformCount, 3u);
        ValueArray* values = ValueArray::CreateFromConstant(set->animationSet->valueConstant, heap);
        ValueArrayCopy(*bindings->defaults, *values);

        std::vector<Transform*> extras;
        struct Edit
        {
            const char* name;
            std::function<void()> apply;
        };
        const Edit script[] = {
            {"nothing", [] {}},
            {"a target moves to another tree", [&] { side->SetParent(elsewhere); }},
            {"and back", [&] { side->SetParent(root); }},
            {"the tree outgrows its storage",
             [&]
             {
                 for (int i = 0; i < 40; ++i)
                     extras.push_back(Make("Extra", root));
             }},
            {"a bystander before a target goes",
             [&]
             {
                 Destroy(bystander);
                 bystander = nullptr;
             }},
            {"siblings reorder", [&] { side->SetAsFirstSibling(); }},
            {"the whole tree moves under another", [&] { root->SetParent(elsewhere); }},
            {"and out again", [&] { root->SetParent(nullptr); }},
            {"a target moves inside the tree", [&] { inner->SetParent(side); }},
            {"the extras go",
             [&]
             {
                 for (Transform* t : extras)
                     Destroy(t);
                 extras.clear();
             }},
            {"nothing again", [] {}},
        };
        float step = 1.0f;
        for (const Edit& edit : script)
        {
            edit.apply();
            std::vector<std::pair<Transform*, Vector3f>> others;
            for (Transform* t : {root, elsewhere, bystander})
                if (t != nullptr)
                    others.emplace_back(t, t->GetLocalPosition());
            for (Transform* t : extras)
                others.emplace_back(t, t->GetLocalPosition());
            for (uint32_t i = 0; i < bindings->transformCount; ++i)
                values->m_PositionValues[uint32_t(bindings->transformValueIndex[i])] = float3(step, float(i), 0, 0);
            EXPECT_TRUE(WriteAnimatorTransformValues(*bindings, *values, 0, nullptr)) << edit.name;
            for (uint32_t i = 0; i < bindings->transformCount; ++i)
                EXPECT_EQ(static_cast<Transform*>(bindings->transforms[i].targetObject)->GetLocalPosition(),
                          Vector3f(step, float(i), 0))
                    << edit.name << ", curve " << i;
            for (const auto& [t, before] : others)
                EXPECT_EQ(t->GetLocalPosition(), before) << edit.name;
            EXPECT_TRUE(TransformTest::HierarchyIsValid(*root)) << edit.name;
            step += 1.0f;
        }
        std::vector<Object*> targets;
        for (uint32_t i = 0; i < bindings->transformCount; ++i)
            targets.push_back(bindings->transforms[i].targetObject);
        for (Transform* t : {panel, inner, side})
            EXPECT_NE(std::find(targets.begin(), targets.end(), t), targets.end());
        DestroyValueArray(values, heap);
        animation::DestroyAnimationSetBindings(bindings, heap);
        animation::FreeAnimationSetBindings(set, heap);
        Destroy(inner);
        Destroy(side);
        Destroy(elsewhere);
    }

    // With root motion the root's position and rotation are the motion's, its scale the curves'.
    TEST_F(AnimatorFixture, RootMotionLeavesTheRootsScaleToItsCurves)
    {
        AnimationClip* grow = Produce<AnimationClip>("Grow");
        for (int part = 0; part < 2; ++part)
        {
            AnimationCurveVec3 curve;
            curve.AddKey(KeyframeTpl<Vector3f>(0, Vector3f(1, 1, 1)));
            curve.AddKey(KeyframeTpl<Vector3f>(1, Vector3f(1, 1, 1)));
            if (part == 0)
                grow->AppendPositionCurve(curve, "");
            else
                grow->AppendScaleCurve(curve, "");
        }
        AnimationCurveQuaternion turn;
        turn.AddKey(KeyframeTpl<Quaternionf>(0, Quaternionf(0, 1, 0, 0)));
        turn.AddKey(KeyframeTpl<Quaternionf>(1, Quaternionf(0, 1, 0, 0)));
        grow->AppendRotationCurve(turn, "");
        grow->BuildMuscleClip();
        const AnimationClip* clips[] = {grow};
        memory::HeapAllocator heap(kMemAnimation);
        animation::AnimationSetBindings* set = animation::CreateAnimationSetBindings(clips, 1, heap);
        ASSERT_NE(set, nullptr);
        AnimatorBindings* bindings = animation::CreateAnimationSetBindings(*set, *root, nullptr, false, heap);
        ASSERT_NE(bindings, nullptr);
        ValueArray* values = ValueArray::CreateFromConstant(set->animationSet->valueConstant, heap);
        ValueArrayCopy(*bindings->defaults, *values);
        ASSERT_NE(bindings->rootScale, -1);
        values->m_PositionValues[bindings->rootPosition] = float3(4, 5, 6);
        values->m_QuaternionValues[bindings->rootRotation] = float4(0, 1, 0, 0);
        values->m_ScaleValues[bindings->rootScale] = float3(2, 2, 2);
        EXPECT_FALSE(WriteAnimatorTransformValues(*bindings, *values, 0, root)) << "the whole root skipped";
        EXPECT_EQ(root->GetLocalScale(), Vector3f(1, 1, 1));
        EXPECT_TRUE(WriteAnimatorTransformValues(*bindings, *values, 0, root, false));
        EXPECT_EQ(root->GetLocalPosition(), Vector3f(0, 0, 0));
        EXPECT_EQ(root->GetLocalRotation().w, 1.0f);
        EXPECT_EQ(root->GetLocalScale(), Vector3f(2, 2, 2));
        EXPECT_TRUE(WriteAnimatorTransformValues(*bindings, *values, 0, nullptr));
        EXPECT_EQ(root->GetLocalPosition(), Vector3f(4, 5, 6));
        DestroyValueArray(values, heap);
        animation::DestroyAnimationSetBindings(bindings, heap);
        animation::FreeAnimationSetBindings(set, heap);
    }

    // Publishing the interface registers every owner's binding with the cache under its
    // number; a second publish makes nothing new.
    TEST_F(AnimatorFixture, PublishingRegistersTheOwnersBindings)
    {
        UI::RegisterRectTransformAnimationBinding();
        RegisterMonoBehaviourAnimationBinding();
        RegisterRendererAnimationBinding();
        RegisterSpriteRendererAnimationBinding();
        RegisterLineRendererAnimationBinding();
        RegisterTrailRendererAnimationBinding();
        RegisterLightAnimationBinding();
        RegisterCameraAnimationBinding();
        RavelonAnimation::Withdraw();
        EXPECT_EQ(GetIAnimation(), nullptr);
        EXPECT_EQ(GenericAnimationBindingCache::Get(), nullptr);
        RavelonAnimation::Publish();
        IAnimation* published = GetIAnimation();
        ASSERT_NE(published, nullptr);
        RavelonAnimation::Publish();
        EXPECT_EQ(GetIAnimation(), published);
        GenericAnimationBindingCache* cache = GenericAnimationBindingCache::Get();
        ASSERT_NE(cache, nullptr);
        struct Case
        {
            int32_t number;
            const IAnimationBinding* binding;
        };
        const Case cases[] = {
            {UI::kRectTransformBindingNumber, &UI::GetRectTransformAnimationBinding()},
            {kMonoBehaviourBindingKind, GetMonoBehaviourAnimationBinding()},
            {kSpriteRendererBindingNumber, &GetSpriteRendererAnimationBinding()},
            {kRendererPropertyBindingNumber, &GetRendererPropertyAnimationBinding()},
            {kLineParametersBindingNumber, &GetLineParametersAnimationBinding()},
            {kTrailParametersBindingNumber, &GetTrailRendererParametersAnimationBinding()},
            {kRendererMaterialSlotBindingNumber, &GetRendererMaterialSlotAnimationBinding()},
            {kRendererMaterialPropertyBindingNumber, &GetRendererMaterialPropertyAnimationBinding()},
            {kLightBindingNumber, &GetLightAnimationBinding()},
            {kCameraBindingNumber, &GetCameraAnimationBinding()},
        };
        for (const Case& c : cases)
            EXPECT_EQ(cache->GetCustomBinding(c.number), c.binding) << c.number;
    }
} // namespace animator_tests

namespace animator_tests
{
    // Curves that write a renderer's shader properties go into its renderer-wide sheet while
    // the animator runs; deactivating the animator's object gives the renderer its materials'
    // look back.
    TEST_F(AnimatorFixture, AnimatedMaterialValuesGoWithTheAnimator)
    {
        RegisterMeshRendererClass();
        RegisterRendererAnimationBinding();
        InitializeShaderRegistries();
        MeshRenderer* renderer = static_cast<MeshRenderer*>(
            GameObjectUtility::AddComponent(*panel->GetGameObjectPtr(), TypeOf<MeshRenderer>()));
        ASSERT_NE(renderer, nullptr);
        AnimationClip* glow = Produce<AnimationClip>("Glow");
        AnimationCurve alpha;
        alpha.AddKey(KeyframeTpl<float>(0, 0.25f));
        alpha.AddKey(KeyframeTpl<float>(1, 0.25f));
        glow->AppendFloatCurve(alpha, "Panel", TypeOf<MeshRenderer>(), "material._Color.a", nullptr);
        glow->BuildMuscleClip();

        ControllerConstant* c = b.Make<ControllerConstant>();
        ValueArrayConstant* parameters = b.Make<ValueArrayConstant>();
        c->m_Values.Set(parameters);
        c->m_DefaultValues.Set(ValueArray::CreateFromConstant(parameters, b.chain));
        StateMachineConstant* machine = b.Make<StateMachineConstant>();
        b.Records(machine->m_StateConstantCount, machine->m_StateConstantArray, {State("Glow", 0)});
        machine->m_SynchronizedLayerCount = 1;
        LayerConstant* base = b.Make<LayerConstant>();
        base->m_DefaultWeight = 1.0f;
        b.Records(c->m_StateMachineCount, c->m_StateMachineArray, {machine});
        b.Records(c->m_LayerCount, c->m_LayerArray, {base});
        AnimatorController* glowing = Produce<AnimatorController>("Glowing");
        glowing->GetClipList() = {PPtr<AnimationClip>(glow)};
        glowing->SetControllerConstant(c, 0);
        glowing->AwakeFromLoad(kDefaultAwakeFromLoad);
        ASSERT_NE(glowing->GetConstant(), nullptr);

        Animator* animator = AddAnimator(*root, glowing);
        ASSERT_NE(animator, nullptr);
        Frame(0.1f);
        ASSERT_EQ(animator->GetAnimatedRenderers(), std::vector<int32_t>{renderer->GetInstanceID()});
        const ShaderPropertySheet* sheet = renderer->GetCustomPropertiesRaw();
        ASSERT_NE(sheet, nullptr);
        const int color = sheet->FindPropertyIndex(FastPropertyName("_Color"), kShaderPropVector);
        ASSERT_GE(color, 0);
        EXPECT_NEAR(sheet->GetVector(color).w, 0.25f, 1e-6f);

        root->GetGameObjectPtr()->SetActive(false);
        EXPECT_EQ(renderer->GetCustomPropertiesRaw(), nullptr);
        EXPECT_TRUE(animator->GetAnimatedRenderers().empty());
        root->GetGameObjectPtr()->SetActive(true);
    }
} // namespace animator_tests

namespace animator_tests
{
    // A source subtree that changes is bound again from what the targets held when the
    // animator first bound them: the old graph's last values are written back first.
    TEST_F(AnimatorFixture, AChangedSourceSubtreeRebindsFromTheBoundDefaults)
    {
        panel->SetLocalPosition(Vector3f(9, 9, 9));
        Animator* animator = AddAnimator(*root, controller);
        ASSERT_NE(animator, nullptr);
        ASSERT_EQ(animator->GetBoundOutputs().size(), 1u);
        AnimationPlayableOutput* output = animator->GetBoundOutputs()[0].output;
        ASSERT_NE(output, nullptr);
        PlayableGraph& graph = *animator->GetGraph();
        AnimationMixerPlayable* mixer = CreatePlayable<AnimationMixerPlayable>(graph, kAnimationOutputKind, 0);
        ASSERT_TRUE(Connect(animator->GetControllerPlayable(), 0, mixer, -1));
        mixer->SetInputWeight(0, 1.0f);
        ASSERT_TRUE(output->SetSourcePlayable(mixer));
        Frame(0.1f);
        Frame(0.1f);
        EXPECT_GT(panel->GetLocalPosition().x, 0.1f) << "the controller animates the panel through the mixer";
        // A second input joins the mixer: the output's subtree changed.
        AnimationClipPlayable* extra = CreatePlayable<AnimationClipPlayable>(graph, kAnimationOutputKind, 0);
        extra->SetClip(up);
        ASSERT_TRUE(Connect(extra, 0, mixer, -1));
        Frame(0.1f);
        ASSERT_NE(animator->GetBindings(), nullptr);
        ASSERT_NE(animator->GetBindings()->defaults, nullptr);
        ASSERT_GE(animator->GetBindings()->defaults->m_PositionCount, 1u);
        const float3 d = animator->GetBindings()->defaults->m_PositionValues[0];
        EXPECT_EQ(Vector3f(d.x, d.y, d.z), Vector3f(9, 9, 9));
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
                ASSERT_EQ(animator->SetTrigger(Hash("Show")), kParameterOK);
            if (k == 5)
                ASSERT_EQ(animator->SetTrigger(Hash("Hide")), kParameterOK);
            Frame(0.1f);
            EXPECT_NEAR(panel->GetLocalPosition().x, frames[k].x, 1e-4f) << "frame " << k + 1;
            EXPECT_NEAR(panel->GetLocalPosition().y, frames[k].y, 1e-4f) << "frame " << k + 1;
        }
        AnimatorStateInfo info;
        ASSERT_TRUE(animator->GetCurrentStateInfo(0, info));
        EXPECT_EQ(info.nameHash, Hash("Idle"));
    }

    // The clips an animator plays tell it when they get events (so it starts firing them) and
    // when they change or go (it unbinds, and binds again before its next evaluation).
    TEST_F(AnimatorFixture, ClipsTellTheirAnimatorOfTheirChanges)
    {
        Animator* animator = AddAnimator(*root, controller);
        ASSERT_TRUE(animator->IsInitialized());
        EXPECT_FALSE(animator->HasEvents());
        AnimationEvent half;
        half.time = 0.5f;
        half.functionName = "Half";
        slide->SetEvents({half});
        EXPECT_TRUE(animator->HasEvents());
        ASSERT_TRUE(animator->IsInitialized());
        slide->SetName("Slid");
        EXPECT_FALSE(animator->IsInitialized()) << "a changed clip unbinds";
        // The controller changed with its clip: its state machines start again.
        Frame(0.1f);
        Frame(0.1f);
        EXPECT_TRUE(animator->IsInitialized());
        EXPECT_GT(panel->GetLocalPosition().x, 0.1f);
    }

    // An object the animator animates may go while the animator stays bound: its entries are
    // cleared at once, the animator writes the rest and never the freed object.
    TEST_F(AnimatorFixture, AnAnimatedObjectThatGoesIsNoLongerWritten)
    {
        Transform* badge = Make("Badge", root);
        AnimationClip* both = Produce<AnimationClip>("Both");
        both->AppendPositionCurve(slide->GetPositionCurves()[0].curve, "Panel");
        both->AppendPositionCurve(slide->GetPositionCurves()[0].curve, "Badge");
        both->GetSettings().m_LoopTime = true;
        both->BuildMuscleClip();
        Animator* animator = AddAnimator(*root, MakeController(both, up));
        ASSERT_TRUE(animator->IsInitialized());
        Frame(0.1f);
        EXPECT_NEAR(badge->GetLocalPosition().x, 0.2f, 1e-4f);
        Object* const gone = badge;
        Destroy(badge);
        const AnimatorBindings* bindings = animator->GetBindings();
        ASSERT_NE(bindings, nullptr);
        for (uint32_t i = 0; i < bindings->transformCount; ++i)
            EXPECT_NE(bindings->transforms[i].targetObject, gone) << i;
        for (int k = 2; k <= 4; ++k)
        {
            Frame(0.1f);
            EXPECT_NEAR(panel->GetLocalPosition().x, 0.2f * float(k), 1e-4f) << "frame " << k;
        }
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

    // The scripting domain coming back rebinds every animator: each binds its targets again.
    TEST_F(AnimatorFixture, ADomainReloadRebindsEveryAnimator)
    {
        Transform* other = Make("Other");
        Transform* otherPanel = Make("Panel", other);
        Animator* first = AddAnimator(*root, controller);
        Animator* second = AddAnimator(*other, controller);
        ASSERT_TRUE(first->IsInitialized() && second->IsInitialized());
        Frame(0.1f);
        panel->SetLocalPosition(Vector3f(7, 7, 7));
        otherPanel->SetLocalPosition(Vector3f(5, 5, 5));
        GlobalCallbacks::Get().domainReloaded.Invoke();
        for (auto [animator, expected] : {std::pair{first, Vector3f(7, 7, 7)}, std::pair{second, Vector3f(5, 5, 5)}})
        {
            ASSERT_TRUE(animator->IsInitialized());
            EXPECT_FALSE(animator->IsInGlobalRebind());
            const float3 d = animator->GetBindings()->defaults->m_PositionValues[0];
            EXPECT_EQ(Vector3f(d.x, d.y, d.z), expected) << "bound again from what the panel holds now";
        }
        Object::DestroyAndFree(second);
        Destroy(otherPanel);
        Destroy(other);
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

    // A humanoid rig below the animator: muscle curves turn the bones through the avatar,
    // and a script's IK goal pulls a hand.
    class HumanoidAnimatorFixture : public AnimatorFixture
    {
      protected:
        void SetUp() override
        {
            AnimatorFixture::SetUp();
            const HumanDescription description = avatar_test::StickFigureDescription();
            avatar = Produce<Avatar>("Stick");
            avatar->GetHumanDescription() = description;
            avatar->BuildConstant();
            ASSERT_TRUE(avatar->IsHuman());
            figure = Make("Figure");
            std::map<std::string, Transform*> made{{"Figure", figure}};
            for (size_t i = 1; i < description.m_Skeleton.size(); ++i)
            {
                const SkeletonBone& bone = description.m_Skeleton[i];
                Transform* t = Make(bone.m_Name.c_str(), made[bone.m_ParentName.c_str()]);
                t->SetLocalPosition(bone.m_Position);
                made[bone.m_Name.c_str()] = t;
                bones.push_back(t);
            }
            bend = Produce<AnimationClip>("Bend");
            bend->AppendFloatCurve(MakeLinearCurve({{0, 0}, {1, 1}}), "", TypeOf<Animator>(), "Left Forearm Stretch",
                                   nullptr);
            bend->AppendFloatCurve(MakeLinearCurve({{0, 0.5f}, {1, 0.5f}}), "", TypeOf<Animator>(), "Right Arm Down-Up",
                                   nullptr);
            bend->GetSettings().m_LoopTime = true;
            bend->BuildMuscleClip();
            humanController = MakeController(bend, bend);
        }
        void TearDown() override
        {
            for (auto it = bones.rbegin(); it != bones.rend(); ++it)
                Destroy(*it);
            bones.clear();
            if (figure != nullptr)
                Destroy(figure);
            AnimatorFixture::TearDown();
        }
        Transform* Bone(const char* name)
        {
            for (Transform* t : bones)
                if (std::strcmp(t->GetGameObjectPtr()->GetName(), name) == 0)
                    return t;
            return nullptr;
        }
        // A humanoid clip with root motion: the body moves `bodyZ` along z over its second, the
        // feet stand 0.1 to each side and 0.75 below it with the (time, z) keys given, in the
        // body's space.
        AnimationClip* FeetClip(const char* name, float bodyZ, const std::vector<std::pair<float, float>>& leftZ,
                                const std::vector<std::pair<float, float>>& rightZ)
        {
            AnimationClip* clip = Produce<AnimationClip>(name);
            const Kolvi::Type* type = TypeOf<Animator>();
            clip->AppendFloatCurve(MakeLinearCurve({{0, 1}, {1, 1}}), "", type, "RootT.y", nullptr);
            clip->AppendFloatCurve(MakeLinearCurve({{0, 0}, {1, bodyZ}}), "", type, "RootT.z", nullptr);
            clip->AppendFloatCurve(MakeLinearCurve({{0, -0.1f}, {1, -0.1f}}), "", type, "LeftFootT.x", nullptr);
            clip->AppendFloatCurve(MakeLinearCurve({{0, -0.75f}, {1, -0.75f}}), "", type, "LeftFootT.y", nullptr);
            clip->AppendFloatCurve(MakeLinearCurve(leftZ), "", type, "LeftFootT.z", nullptr);
            clip->AppendFloatCurve(MakeLinearCurve({{0, 0.1f}, {1, 0.1f}}), "", type, "RightFootT.x", nullptr);
            clip->AppendFloatCurve(MakeLinearCurve({{0, -0.75f}, {1, -0.75f}}), "", type, "RightFootT.y", nullptr);
            clip->AppendFloatCurve(MakeLinearCurve(rightZ), "", type, "RightFootT.z", nullptr);
            clip->GetSettings().m_LoopTime = true;
            clip->BuildMuscleClip();
            return clip;
        }
        // The local rotation a muscle vector gives the bone playing `humanBone`.
        Quaternionf MuscleRotation(int32_t humanBone, const float4& muscles)
        {
            const human::Human& h = *avatar->GetAvatarConstant()->m_Human.Get();
            memory::HeapAllocator heap(kMemAnimation);
            skeleton::SkeletonPose* pose = skeleton::CreateSkeletonPose(*h.m_Skeleton.Get(), heap);
            skeleton::SkeletonMusclesToNode(*h.m_Skeleton.Get(), *pose, muscles, h.m_HumanBoneIndex[humanBone]);
            const float4 q = pose->m_X[h.m_HumanBoneIndex[humanBone]].q;
            skeleton::DestroySkeletonPose(pose, heap);
            return Quaternionf(q.x, q.y, q.z, q.w);
        }

        Avatar* avatar = nullptr;
        Transform* figure = nullptr;
        std::vector<Transform*> bones;
        AnimationClip* bend = nullptr;
        AnimatorController* humanController = nullptr;
    };

    float DegreesBetween(const Quaternionf& a, const Quaternionf& b)
    {
        const float d = std::fabs(a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w);
        return 2.0f * std::acos(std::min(d, 1.0f)) * 57.29578f;
    }

    TEST_F(HumanoidAnimatorFixture, MuscleCurvesTurnTheBonesThroughTheAvatar)
    {
        for (bool jobs : {true, false})
        {
            SCOPED_TRACE(jobs ? "jobs" : "one thread");
            AnimatorEvaluation::SetJobUse(jobs ? AnimatorEvaluation::JobUse::kEveryPass
                                               : AnimatorEvaluation::JobUse::kNone);
            Animator* animator = AddAnimator(*figure, nullptr);
            ASSERT_NE(animator, nullptr);
            animator->SetAvatar(avatar);
            animator->SetRuntimeAnimatorController(humanController);
            const Quaternionf straight = MuscleRotation(human::kLeftLowerArm, float4(0, 0, 0, 0));
            const Quaternionf raised = MuscleRotation(human::kRightUpperArm, float4(0, 0, 0.5f, 0));
            for (int k = 1; k <= 9; ++k)
            {
                Frame(0.1f);
                ASSERT_TRUE(animator->IsHuman()) << k;
                const float t = 0.1f * float(k);
                // Left Forearm Stretch t: the elbow turns t times its 80 degree limit.
                EXPECT_NEAR(DegreesBetween(Bone("ElbowL")->GetLocalRotation(), straight), 80.0f * t, 0.05f)
                    << "frame " << k;
                EXPECT_LT(DegreesBetween(Bone("ArmR")->GetLocalRotation(), raised), 0.05f) << "frame " << k;
                EXPECT_EQ(animator->GetBoneTransform(human::kLeftLowerArm), Bone("ElbowL"));
            }
            // Bones keep their lengths; the figure's own transform is not a bone.
            EXPECT_NEAR(Bone("ElbowL")->GetLocalPosition().x, -0.3f, 1e-5f);
            EXPECT_EQ(figure->GetLocalRotation(), Quaternionf(0, 0, 0, 1));
            Object::DestroyAndFree(animator);
        }
    }

    // The body's curves move a humanoid with root motion on by its human scale, and the body
    // stays where the clip puts it relative to the moving root; without root motion the body
    // moves inside a standing root.
    TEST_F(HumanoidAnimatorFixture, BodyCurvesMoveTheRootByTheHumanScale)
    {
        AnimationClip* run = Produce<AnimationClip>("Run");
        run->AppendFloatCurve(MakeLinearCurve({{0, 1}, {1, 1}}), "", TypeOf<Animator>(), "RootT.y", nullptr);
        run->AppendFloatCurve(MakeLinearCurve({{0, 0}, {1, 1}}), "", TypeOf<Animator>(), "RootT.z", nullptr);
        run->GetSettings().m_LoopTime = true;
        run->BuildMuscleClip();
        AnimatorController* running = MakeController(run, run);
        for (bool applied : {true, false})
        {
            SCOPED_TRACE(applied ? "root motion" : "in place");
            figure->SetLocalPosition(Vector3f(0, 0, 0));
            Animator* animator = AddAnimator(*figure, nullptr);
            animator->SetAvatar(avatar);
            animator->SetApplyRootMotion(applied);
            animator->SetRuntimeAnimatorController(running);
            float hipsZ = 0.0f;
            for (int k = 1; k <= 15; ++k)
            {
                Frame(0.1f);
                ASSERT_TRUE(animator->IsHuman());
                const float t = 0.1f * float(k);
                const float scale = animator->GetHumanScale();
                const float z = Bone("Pelvis")->GetLocalPosition().z;
                if (k == 1)
                    hipsZ = z - (applied ? 0.0f : scale * t);
                if (applied)
                {
                    EXPECT_NEAR(figure->GetLocalPosition().z, scale * t, 1e-4f) << "frame " << k;
                    EXPECT_NEAR(z, hipsZ, 1e-4f) << "frame " << k;
                }
                else
                {
                    EXPECT_EQ(figure->GetLocalPosition().z, 0.0f) << "frame " << k;
                    EXPECT_NEAR(z, hipsZ + scale * (t - std::floor(t)), 1e-4f) << "frame " << k;
                }
            }
            Object::DestroyAndFree(animator);
        }
    }

    // A walk with root motion: the body goes 2 m/s along z, the left foot stands at z 0.5 for
    // the first half while the right one swings, then the right one stands at 1.5 (the goal
    // curves hold the feet in the body's space). The animator's feet pivot stands on the planted
    // foot in the world and the clean walk's move is not corrected; a state with foot IK keeps
    // each planted foot still in the world while the other swings past.
    TEST_F(HumanoidAnimatorFixture, TheFeetPivotStandsOnThePlantedFootOfAWalk)
    {
        AnimationClip* walk =
            FeetClip("Walk", 2.0f, {{0, 0.5f}, {0.5f, -0.5f}, {1, 0.5f}}, {{0, -0.5f}, {0.5f, 0.5f}, {1, -0.5f}});
        for (bool held : {false, true})
        {
            SCOPED_TRACE(held ? "foot IK" : "no foot IK");
            footIK = held;
            figure->SetLocalPosition(Vector3f(0, 0, 0));
            Animator* animator = AddAnimator(*figure, nullptr);
            animator->SetAvatar(avatar);
            animator->SetApplyRootMotion(true);
            animator->SetRuntimeAnimatorController(MakeController(walk, walk));
            Vector3f planted[2];
            float slid[2] = {0, 0};
            float swung[2] = {0, 0};
            for (int k = 1; k <= 10; ++k)
            {
                SCOPED_TRACE(testing::Message() << "frame " << k);
                Frame(0.1f);
                ASSERT_TRUE(animator->IsHuman());
                const float h = animator->GetHumanScale();
                const bool leftStands = k <= 5;
                EXPECT_NEAR(figure->GetLocalPosition().z, h * 0.2f * float(k), 1e-4f);
                const Vector3f pivot = animator->GetPivotPosition();
                EXPECT_NEAR(pivot.x, h * (leftStands ? -0.1f : 0.1f), 1e-4f);
                EXPECT_NEAR(pivot.z, h * (leftStands ? 0.5f : 1.5f), 1e-4f);
                const int standing = leftStands ? 0 : 1;
                const Vector3f feet[2] = {Bone("FootL")->GetPosition(), Bone("FootR")->GetPosition()};
                if (k == 1 || k == 6)
                    planted[standing] = feet[standing];
                slid[standing] = std::max(slid[standing], Magnitude(feet[standing] - planted[standing]));
                swung[1 - standing] =
                    std::max(swung[1 - standing], Magnitude(feet[1 - standing] - planted[1 - standing]));
            }
            if (held)
            {
                EXPECT_LT(std::max(slid[0], slid[1]), 2e-3f) << "a planted foot stays";
                EXPECT_GT(std::min(swung[0], swung[1]), 0.3f) << "the other one swings past";
            }
            else
                EXPECT_GT(slid[0], 0.1f) << "without foot IK the foot goes with the body";
            Object::DestroyAndFree(animator);
        }
    }

    // A transition between two stands whose feet lie 0.4 apart along z: the blended feet carry
    // the pivot, so while the weights move the root steps back under feet that stay where they
    // stand in the world (feet the blend dropped would leave the root still and then jump).
    TEST_F(HumanoidAnimatorFixture, ATransitionCarriesTheFeetThatHoldThePivot)
    {
        AnimationClip* here = FeetClip("Here", 0.0f, {{0, 0}, {1, 0}}, {{0, 0}, {1, 0}});
        AnimationClip* ahead = FeetClip("Ahead", 0.0f, {{0, 0.4f}, {1, 0.4f}}, {{0, 0.4f}, {1, 0.4f}});
        figure->SetLocalPosition(Vector3f(0, 0, 0));
        Animator* animator = AddAnimator(*figure, nullptr);
        animator->SetAvatar(avatar);
        animator->SetApplyRootMotion(true);
        animator->SetRuntimeAnimatorController(MakeController(here, ahead));
        Frame(0.05f);
        ASSERT_TRUE(animator->IsHuman());
        const float h = animator->GetHumanScale();
        EXPECT_NEAR(animator->GetPivotPosition().z, 0.0f, 1e-4f);
        ASSERT_EQ(animator->SetTrigger(Hash("Show")), kParameterOK);
        int between = 0;
        for (int k = 0; k < 10; ++k)
        {
            SCOPED_TRACE(testing::Message() << "frame " << k);
            Frame(0.05f);
            EXPECT_NEAR(animator->GetPivotPosition().z, 0.0f, 1e-4f);
            EXPECT_NEAR(animator->GetPivotPosition().x, 0.0f, 1e-4f) << "both feet stand";
            const float z = figure->GetLocalPosition().z;
            between += z < -0.01f * h && z > -0.39f * h ? 1 : 0;
        }
        EXPECT_GE(between, 3) << "the root glides while the weights move";
        EXPECT_NEAR(figure->GetLocalPosition().z, -0.4f * h, 1e-4f);
        Object::DestroyAndFree(animator);
    }

    // A state with foot IK holds the left foot where it first stood while the clip's muscles
    // swing the leg and its foot goal creeps forward slower than a still body lets a foot move;
    // without it the foot swings with the leg.
    TEST_F(HumanoidAnimatorFixture, AStateWithFootIKHoldsTheFootWhereItStood)
    {
        AnimationClip* step = Produce<AnimationClip>("Step");
        const Kolvi::Type* type = TypeOf<Animator>();
        step->AppendFloatCurve(MakeLinearCurve({{0, 1}, {1, 1}}), "", type, "RootT.y", nullptr);
        step->AppendFloatCurve(MakeLinearCurve({{0, 0}, {1, 1}}), "", type, "Left Upper Leg Front-Back", nullptr);
        step->AppendFloatCurve(MakeLinearCurve({{0, -0.1f}, {1, -0.1f}}), "", type, "LeftFootT.x", nullptr);
        step->AppendFloatCurve(MakeLinearCurve({{0, -0.75f}, {1, -0.75f}}), "", type, "LeftFootT.y", nullptr);
        step->AppendFloatCurve(MakeLinearCurve({{0, 0.1f}, {1, 0.3f}}), "", type, "LeftFootT.z", nullptr);
        step->GetSettings().m_LoopTime = true;
        step->BuildMuscleClip();
        for (bool held : {false, true})
        {
            SCOPED_TRACE(held ? "foot IK" : "no foot IK");
            footIK = held;
            Animator* animator = AddAnimator(*figure, MakeController(step, step));
            animator->SetAvatar(avatar);
            Transform* foot = Bone("FootL");
            Vector3f first;
            float moved = 0.0f;
            for (int k = 1; k <= 6; ++k)
            {
                Frame(0.1f);
                ASSERT_TRUE(animator->IsHuman());
                const Vector3f p = foot->GetPosition();
                ASSERT_TRUE(IsFinite(p));
                if (k == 1)
                    first = p;
                moved = std::max(moved, Magnitude(p - first));
            }
            if (held)
                EXPECT_LT(moved, 2e-3f);
            else
                EXPECT_GT(moved, 0.02f);
            Object::DestroyAndFree(animator);
        }
    }

    // A bone may be destroyed while its humanoid animator stays bound: it is forgotten at once,
    // the other bones go on turning and nothing writes the freed transform.
    TEST_F(HumanoidAnimatorFixture, ADestroyedBoneIsForgotten)
    {
        Animator* animator = AddAnimator(*figure, nullptr);
        animator->SetAvatar(avatar);
        animator->SetRuntimeAnimatorController(humanController);
        Frame(0.1f);
        Transform* hand = Bone("HandL");
        ASSERT_NE(hand, nullptr);
        ASSERT_EQ(animator->GetBoneTransform(human::kLeftHand), hand);
        bones.erase(std::find(bones.begin(), bones.end(), hand));
        Destroy(hand);
        EXPECT_EQ(animator->GetBoneTransform(human::kLeftHand), nullptr);
        const Quaternionf straight = MuscleRotation(human::kLeftLowerArm, float4(0, 0, 0, 0));
        for (int k = 2; k <= 4; ++k)
        {
            Frame(0.1f);
            EXPECT_NEAR(DegreesBetween(Bone("ElbowL")->GetLocalRotation(), straight), 8.0f * float(k), 0.05f)
                << "frame " << k;
        }
        Object::DestroyAndFree(animator);
    }

    // A script's non-finite goal is refused with one error and the goal kept, so no NaN reaches
    // the bones the solver moves.
    TEST_F(HumanoidAnimatorFixture, NonFiniteIKAndLookAtPositionsAreRefused)
    {
        Animator* animator = AddAnimator(*figure, humanController);
        animator->SetAvatar(avatar);
        Frame(0.1f);
        ASSERT_TRUE(animator->IsHuman());
        const Vector3f reach(0.4f, 1.2f, 0.3f);
        animator->SetIKPositionWeight(kAvatarIKLeftHand, 1.0f);
        animator->SetIKPosition(kAvatarIKLeftHand, reach);
        animator->SetLookAtWeight(1, 1, 1, 1, 0.5f);
        animator->SetLookAtPosition(Vector3f(0, 1.5f, 2));
        const float nan = std::numeric_limits<float>::quiet_NaN();
        const float inf = std::numeric_limits<float>::infinity();
        const Vector3f bad[] = {Vector3f(nan, 0, 0), Vector3f(0, inf, 0), Vector3f(0, 0, -inf)};
        for (const Vector3f& p : bad)
        {
            CapturedLog().clear();
            animator->SetIKPosition(kAvatarIKLeftHand, p);
            ASSERT_EQ(CapturedLog().size(), 1u);
            EXPECT_NE(CapturedLog()[0].find("Animator 'Figure': SetIKPosition refused: the position is not finite"),
                      std::string::npos)
                << CapturedLog()[0];
            const Vector3f kept = animator->GetIKPosition(kAvatarIKLeftHand);
            EXPECT_NEAR(kept.x, reach.x, 1e-5f);
            EXPECT_NEAR(kept.y, reach.y, 1e-5f);
            EXPECT_NEAR(kept.z, reach.z, 1e-5f);
            CapturedLog().clear();
            animator->SetLookAtPosition(p);
            ASSERT_EQ(CapturedLog().size(), 1u);
            EXPECT_NE(CapturedLog()[0].find("SetLookAtPosition refused"), std::string::npos) << CapturedLog()[0];
            CapturedLog().clear();
            animator->SetIKHintPositionWeight(kAvatarIKHintLeftElbow, 1.0f);
            animator->SetIKHintPosition(kAvatarIKHintLeftElbow, Vector3f(0.4f, 1.0f, -0.5f));
            animator->SetIKHintPosition(kAvatarIKHintLeftElbow, p);
            ASSERT_EQ(CapturedLog().size(), 1u);
            EXPECT_NE(CapturedLog()[0].find("SetIKHintPosition refused"), std::string::npos) << CapturedLog()[0];
            const Vector3f hint = animator->GetIKHintPosition(kAvatarIKHintLeftElbow);
            EXPECT_NEAR(hint.z, -0.5f, 1e-5f) << "the hint kept";
        }
        Frame(0.1f);
        for (Transform* t : bones)
        {
            const Quaternionf q = t->GetLocalRotation();
            EXPECT_TRUE(IsFinite(t->GetLocalPosition()) && std::isfinite(q.x) && std::isfinite(q.y) &&
                        std::isfinite(q.z) && std::isfinite(q.w))
                << t->GetGameObjectPtr()->GetName();
        }
        Object::DestroyAndFree(animator);
    }

    TEST_F(HumanoidAnimatorFixture, WithoutAHumanAvatarMuscleCurvesMoveNothing)
    {
        Animator* animator = AddAnimator(*figure, humanController);
        ASSERT_NE(animator, nullptr);
        const Quaternionf before = Bone("ElbowL")->GetLocalRotation();
        Frame(0.1f);
        Frame(0.1f);
        EXPECT_FALSE(animator->IsHuman());
        EXPECT_EQ(Bone("ElbowL")->GetLocalRotation(), before);
        // An avatar whose description fails its rules builds nothing: still generic.
        Avatar* broken = Produce<Avatar>("Broken");
        broken->GetHumanDescription() = avatar_test::StickFigureDescription();
        broken->GetHumanDescription().m_Human.erase(broken->GetHumanDescription().m_Human.begin());
        CapturedLog().clear();
        broken->BuildConstant();
        EXPECT_FALSE(broken->HasAvatarConstant());
        ASSERT_EQ(CapturedLog().size(), 1u);
        EXPECT_NE(CapturedLog()[0].find("Avatar 'Broken': Required human bone 'Hips' not found"), std::string::npos)
            << CapturedLog()[0];
        animator->SetAvatar(broken);
        Frame(0.1f);
        EXPECT_FALSE(animator->IsHuman());
        EXPECT_EQ(Bone("ElbowL")->GetLocalRotation(), before);
        // The avatar going away unbinds the human, and nothing reads its constant.
        animator->SetAvatar(avatar);
        Frame(0.1f);
        EXPECT_TRUE(animator->IsHuman());
        Forget(avatar);
        Object::DestroyAndFree(avatar);
        avatar = nullptr;
        Frame(0.1f);
        EXPECT_FALSE(animator->IsHuman());
        Object::DestroyAndFree(animator);
    }
    // The muscle's index in a human pose's mask (bit 0 is the root, then one bit per muscle).
    int32_t MuscleMaskBit(const char* name)
    {
        for (int32_t m = 0; m < human::kMuscleCount; ++m)
            if (std::strcmp(human::HumanMuscleName(m), name) == 0)
                return m + 1;
        return -1;
    }

    HumanPoseMask MaskOfBits(std::initializer_list<int32_t> bits)
    {
        HumanPoseMask mask;
        for (int32_t bit : bits)
            (bit < 32 ? mask.word0 : bit < 64 ? mask.word1 : mask.word2) |= 1u << (bit % 32);
        return mask;
    }

    // A second layer over the base animates only the body parts of its mask: all of them, one
    // muscle, or none (a layer stored without a mask).
    TEST_F(HumanoidAnimatorFixture, ALayerAnimatesTheBodyPartsOfItsMask)
    {
        AnimationClip* drop = Produce<AnimationClip>("Drop");
        drop->AppendFloatCurve(MakeLinearCurve({{0, 0.25f}, {1, 0.25f}}), "", TypeOf<Animator>(),
                               "Left Forearm Stretch", nullptr);
        drop->AppendFloatCurve(MakeLinearCurve({{0, -0.5f}, {1, -0.5f}}), "", TypeOf<Animator>(), "Right Arm Down-Up",
                               nullptr);
        drop->GetSettings().m_LoopTime = true;
        drop->BuildMuscleClip();
        const int32_t arm = MuscleMaskBit("Right Arm Down-Up");
        ASSERT_GT(arm, 0);
        struct Case
        {
            const char* name;
            HumanPoseMask body;
            bool elbowFromOverlay, armFromOverlay;
        } cases[] = {{"whole body", HumanPoseMask{0xFFFFFFFFu, 0xFFFFFFFFu, 0x7FFFFu}, true, true},
                     {"the right arm's muscle", MaskOfBits({arm}), false, true},
                     {"nothing", HumanPoseMask{}, false, false}};
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            AnimatorController* layered = MakeController(bend, drop, false, &c.body);
            Animator* animator = AddAnimator(*figure, nullptr);
            animator->SetAvatar(avatar);
            animator->SetRuntimeAnimatorController(layered);
            for (int k = 1; k <= 4; ++k)
            {
                Frame(0.1f);
                ASSERT_TRUE(animator->IsHuman());
                const float stretch = c.elbowFromOverlay ? 0.25f : 0.1f * float(k);
                const float down = c.armFromOverlay ? -0.5f : 0.5f;
                EXPECT_NEAR(DegreesBetween(Bone("ElbowL")->GetLocalRotation(),
                                           MuscleRotation(human::kLeftLowerArm, float4(0, 0, 0, 0))),
                            80.0f * stretch, 0.05f)
                    << "frame " << k;
                EXPECT_LT(DegreesBetween(Bone("ArmR")->GetLocalRotation(),
                                         MuscleRotation(human::kRightUpperArm, float4(0, 0, down, 0))),
                          0.05f)
                    << "frame " << k;
            }
            Object::DestroyAndFree(animator);
        }
    }

    // An interrupted transition of a humanoid fades from the body's pose at the interruption:
    // the frozen side holds the muscles it had.
    TEST_F(HumanoidAnimatorFixture, AnInterruptionFadesFromTheFrozenBodyPose)
    {
        AnimationClip* still = Produce<AnimationClip>("Still");
        still->AppendFloatCurve(MakeLinearCurve({{0, 0}, {1, 0}}), "", TypeOf<Animator>(), "Left Forearm Stretch",
                                nullptr);
        still->BuildMuscleClip();
        AnimatorController* interruptible = MakeController(bend, still, true);
        Animator* animator = AddAnimator(*figure, nullptr);
        animator->SetAvatar(avatar);
        animator->SetRuntimeAnimatorController(interruptible);
        // Show before frame 4, Hide before frame 6: frame 5's stretch (0.6 of Idle at 0.5 s,
        // 0.4 of Still) is frozen and fades into Idle started again.
        const float frozen = 0.6f * 0.5f;
        const float stretches[] = {
            0.1f, 0.2f, 0.3f, 0.4f, frozen, frozen, 0.6f * frozen + 0.4f * 0.1f, 0.2f * frozen + 0.8f * 0.2f,
            0.3f, 0.4f};
        const Quaternionf straight = MuscleRotation(human::kLeftLowerArm, float4(0, 0, 0, 0));
        for (size_t k = 0; k < std::size(stretches); ++k)
        {
            if (k == 3)
                ASSERT_EQ(animator->SetTrigger(Hash("Show")), kParameterOK);
            if (k == 5)
                ASSERT_EQ(animator->SetTrigger(Hash("Hide")), kParameterOK);
            Frame(0.1f);
            EXPECT_NEAR(DegreesBetween(Bone("ElbowL")->GetLocalRotation(), straight), 80.0f * stretches[k], 0.05f)
                << "frame " << k + 1;
        }
        AnimatorStateInfo info;
        ASSERT_TRUE(animator->GetCurrentStateInfo(0, info));
        EXPECT_EQ(info.nameHash, Hash("Idle"));
        Object::DestroyAndFree(animator);
    }
    // A skinned mesh below an animator without its transform hierarchy finds its bones among
    // the avatar skeleton's nodes by their path hashes: all or nothing, stopping at the first
    // bone the skeleton lacks (one error naming the avatar); an animator that keeps its
    // hierarchy, or has no avatar, maps nothing.
    TEST_F(HumanoidAnimatorFixture, BoneHashesMapToTheAvatarSkeletonsNodes)
    {
        const skeleton::Skeleton& nodes = *avatar->GetAvatarConstant()->m_AvatarSkeleton.Get();
        ASSERT_GE(nodes.m_Count, 4u);
        const uint32_t h1 = nodes.m_ID[1], h3 = nodes.m_ID[3], missing = Hash("Nowhere");
        Animator* animator = AddAnimator(*figure, nullptr);
        animator->SetAvatar(avatar);
        IAnimation* animation = GetIAnimation();
        ASSERT_NE(animation, nullptr);
        const std::string error =
            "error: The input bones do not match the skeleton of the Avatar(Stick).\nPlease check if the Avatar is "
            "generated in optimized mode, or if the Avatar is valid for the attached SkinnedMeshRenderer.";
        struct Case
        {
            const char* name;
            bool keepsHierarchy;
            bool withAvatar;
            std::vector<uint32_t> hashes;
            bool result;
            std::vector<int16_t> out;
            bool logged;
        } cases[] = {
            {"keeps its hierarchy", true, true, {h1, h3}, false, {99, 99, 99}, false},
            {"no bones", false, true, {}, true, {99, 99, 99}, false},
            {"all found", false, true, {h3, h1}, true, {3, 1, 99}, false},
            {"one missing", false, true, {h1, missing, h3}, false, {1, -1, 99}, true},
            {"no avatar", false, false, {h1}, false, {99, 99, 99}, false},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            CapturedLog().clear();
            animator->SetHasTransformHierarchy(c.keepsHierarchy);
            animator->SetAvatar(c.withAvatar ? avatar : nullptr);
            std::vector<int16_t> out(3, 99);
            EXPECT_EQ(
                animation->MapBoneHashesToSkeletonIndices(*animator, c.hashes.data(), c.hashes.size(), out.data()),
                c.result);
            EXPECT_EQ(out, c.out);
            EXPECT_EQ(CapturedLog(), c.logged ? std::vector<std::string>{error} : std::vector<std::string>{});
        }
        animator->SetHasTransformHierarchy(true);
        Object::DestroyAndFree(animator);
    }

    // --- Bindings ---

    AnimationCurveVec3 HeldCurve(const Vector3f& v)
    {
        AnimationCurveVec3 curve;
        curve.AddKey(KeyframeTpl<Vector3f>(0, v));
        curve.AddKey(KeyframeTpl<Vector3f>(1, v));
        return curve;
    }

    // Paths hash their "/"-joined names below the root, pre-order from the root (hash 0); two
    // siblings of one name share a hash and curves bind the first of them.
    TEST_F(AnimatorFixture, TransformPathsHashTheirNamesBelowTheRoot)
    {
        Transform* hips = Make("Hips", root);
        Transform* spine = Make("Spine", hips);
        Transform* first = Make("Twin", root);
        Transform* second = Make("Twin", root);
        dynamic_array<animation::TransformPath> paths(kMemTempAlloc);
        animation::CollectTransformPaths(*root, CRC32::kInitial, paths, nullptr, animation::kLookupBySkeletonID);
        const struct
        {
            Transform* transform;
            uint32_t hash;
        } expected[] = {{root, 0u},
                        {panel, Hash("Panel")},
                        {hips, Hash("Hips")},
                        {spine, Hash("Hips/Spine")},
                        {first, Hash("Twin")},
                        {second, Hash("Twin")}};
        ASSERT_EQ(paths.size(), std::size(expected));
        for (size_t i = 0; i < paths.size(); ++i)
        {
            EXPECT_EQ(paths[i].transform, expected[i].transform) << i;
            EXPECT_EQ(paths[i].pathHash, expected[i].hash) << i;
            EXPECT_EQ(paths[i].skeletonNode, -1) << i;
        }
        AnimationClip* clip = Produce<AnimationClip>("Twins");
        clip->AppendPositionCurve(HeldCurve(Vector3f(1, 2, 3)), "Twin");
        clip->BuildMuscleClip();
        const AnimationClip* clips[] = {clip};
        memory::HeapAllocator heap(kMemAnimation);
        animation::AnimationSetBindings* set = animation::CreateAnimationSetBindings(clips, 1, heap);
        AnimatorBindings* bindings = animation::CreateAnimationSetBindings(*set, *root, nullptr, false, heap);
        ASSERT_NE(bindings, nullptr);
        ASSERT_EQ(bindings->transformCount, 1u);
        EXPECT_EQ(bindings->transforms[0].targetObject, first);
        animation::DestroyAnimationSetBindings(bindings, heap);
        animation::FreeAnimationSetBindings(set, heap);
        for (Transform* t : {spine, hips, first, second})
            Destroy(t);
    }

    // With the constant-clip optimisation, constant transform curves after the last one that
    // differs from its object's value are cut; when all are, the value layout loses them too.
    TEST_F(AnimatorFixture, ConstantCurvesEqualToTheirTargetsAreCut)
    {
        Transform* side = Make("Side", root);
        AnimationClip* mixed = Produce<AnimationClip>("Mixed");
        AnimationCurveVec3 moving;
        moving.AddKey(KeyframeTpl<Vector3f>(0, Vector3f(0, 0, 0)));
        moving.AddKey(KeyframeTpl<Vector3f>(1, Vector3f(2, 0, 0)));
        mixed->AppendPositionCurve(moving, "Panel");
        mixed->AppendScaleCurve(HeldCurve(Vector3f(1, 1, 1)), "Panel");
        mixed->AppendPositionCurve(HeldCurve(Vector3f(0, 3, 0)), "Side");
        mixed->BuildMuscleClip();
        const AnimationClip* clips[] = {mixed};
        memory::HeapAllocator heap(kMemAnimation);
        animation::AnimationSetBindings* set = animation::CreateAnimationSetBindings(clips, 1, heap);
        ASSERT_NE(set, nullptr);
        ASSERT_EQ(set->transformBindingCount, 3u);
        ASSERT_EQ(set->animatedTransformCount, 1u);
        const uint32_t entries = set->animationSet->valueConstant->m_Count;
        struct Case
        {
            const char* name;
            bool constantClip;
            Vector3f side, panelScale;
            uint32_t kept;
            bool dropped;
            uint32_t layout;
        } cases[] = {
            {"without the optimisation", false, Vector3f(0, 3, 0), Vector3f(1, 1, 1), 3, false, entries},
            {"all equal", true, Vector3f(0, 3, 0), Vector3f(1, 1, 1), 1, true, entries - 2},
            {"the first differs", true, Vector3f(0, 0, 0), Vector3f(1, 1, 1), 2, false, entries},
            {"the last differs", true, Vector3f(0, 3, 0), Vector3f(2, 2, 2), 3, false, entries},
            {"within 1e-5", true, Vector3f(0, 3.000005f, 0), Vector3f(1, 1, 1), 1, true, entries - 2},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            side->SetLocalPosition(c.side);
            panel->SetLocalScale(c.panelScale);
            AnimatorBindings* bindings =
                animation::CreateAnimationSetBindings(*set, *root, nullptr, c.constantClip, heap);
            ASSERT_NE(bindings, nullptr);
            EXPECT_EQ(bindings->transformCount, c.kept);
            EXPECT_EQ(bindings->constantCurvesDropped, c.dropped);
            EXPECT_EQ(bindings->valueSet->valueLayout->m_Count, c.layout);
            ValueArray* values = ValueArray::CreateFromConstant(bindings->valueSet->valueLayout, heap);
            ValueArrayCopy(*bindings->defaults, *values);
            // What is still written holds the clip's constants.
            WriteAnimatorTransformValues(*bindings, *values, 0, nullptr);
            if (c.kept >= 2)
                EXPECT_EQ(side->GetLocalPosition(), Vector3f(0, 3, 0));
            else
                EXPECT_EQ(side->GetLocalPosition(), c.side);
            DestroyValueArray(values, heap);
            animation::DestroyAnimationSetBindings(bindings, heap);
        }
        animation::FreeAnimationSetBindings(set, heap);
        panel->SetLocalScale(Vector3f(1, 1, 1));
        Destroy(side);
    }

    // The animator passes its flag on: with it, a constant curve equal to the target's value
    // is never written, so what a script sets stays; without it, every frame writes it back.
    TEST_F(AnimatorFixture, TheConstantClipFlagLeavesConstantTargetsAlone)
    {
        AnimationClip* held = Produce<AnimationClip>("Held");
        held->AppendPositionCurve(HeldCurve(Vector3f(0, 4, 0)), "Panel");
        held->GetSettings().m_LoopTime = true;
        held->BuildMuscleClip();
        AnimatorController* still = MakeController(held, held);
        for (bool allow : {true, false})
        {
            SCOPED_TRACE(allow ? "allowed" : "not allowed");
            panel->SetLocalPosition(Vector3f(0, 4, 0));
            Animator* animator = AddAnimator(*root, nullptr);
            ASSERT_NE(animator, nullptr);
            animator->SetAllowConstantClipSamplingOptimization(allow);
            animator->SetRuntimeAnimatorController(still);
            Frame(1.0f / 30);
            ASSERT_NE(animator->GetBindings(), nullptr);
            EXPECT_EQ(animator->GetBindings()->transformCount, allow ? 0u : 1u);
            EXPECT_EQ(animator->GetBindings()->constantCurvesDropped, allow);
            panel->SetLocalPosition(Vector3f(5, 0, 0));
            Frame(1.0f / 30);
            // Written back, it holds the clip's constant.
            EXPECT_EQ(panel->GetLocalPosition(), allow ? Vector3f(5, 0, 0) : Vector3f(0, 4, 0));
            Object::DestroyAndFree(animator);
        }
        panel->SetLocalPosition(Vector3f(0, 0, 0));
    }

    // A small generic rig: Arm at (1, 0, 0) below the root, Hand at (2, 0, 0) below the arm, and
    // Leg beside the arm; a hierarchy stripped of its transforms keeps Hand as the root's child.
    class FlatAnimatorFixture : public AnimatorFixture
    {
      protected:
        void SetUp() override
        {
            AnimatorFixture::SetUp();
            rig = Produce<Avatar>("Rig");
            HumanDescription& d = rig->GetHumanDescription();
            d.m_Skeleton = {
                avatar_test::HumanoidBone("Rig", "", 0, 0, 0), avatar_test::HumanoidBone("Arm", "Rig", 1, 0, 0),
                avatar_test::HumanoidBone("Hand", "Arm", 2, 0, 0), avatar_test::HumanoidBone("Leg", "Rig", 0, -1, 0)};
            rig->BuildConstant();
            ASSERT_TRUE(rig->HasAvatarConstant());
            ASSERT_FALSE(rig->IsHuman());
            flat = Make("Flat");
            hand = Make("Hand", flat);
            leg = Make("Leg", flat);
            stray = Make("Stray", flat);
        }
        void TearDown() override
        {
            for (Transform* t : {stray, leg, hand, flat})
                if (t != nullptr)
                    Destroy(t);
            AnimatorFixture::TearDown();
        }
        Avatar* rig = nullptr;
        Transform* flat = nullptr;
        Transform* hand = nullptr;
        Transform* leg = nullptr;
        Transform* stray = nullptr;
    };

    // Without transforms the root's children that name an avatar node are exposed; the scale
    // mask follows scale curves down the skeleton; a destroyed exposed transform is forgotten.
    TEST_F(FlatAnimatorFixture, AvatarBindingsExposeTheRootsNamedChildren)
    {
        memory::HeapAllocator heap(kMemAnimation);
        const animation::AvatarConstant* constant = rig->GetAvatarConstant();
        animation::AvatarBindings* avatarBindings = animation::CreateAvatarBindings(*flat, constant, heap);
        ASSERT_NE(avatarBindings, nullptr);
        EXPECT_EQ(avatarBindings->nodeCount, 0u);
        EXPECT_EQ(avatarBindings->pose, nullptr);
        EXPECT_EQ(avatarBindings->rootObjectID, 0);
        ASSERT_EQ(avatarBindings->exposedCount, 2u);
        EXPECT_EQ(avatarBindings->exposedTransforms[0].transform, hand);
        EXPECT_EQ(avatarBindings->exposedTransforms[0].skeletonNode, 2);
        EXPECT_EQ(avatarBindings->exposedTransforms[0].drivingNode, 2);
        EXPECT_EQ(avatarBindings->exposedTransforms[1].transform, leg);

        struct Case
        {
            const char* scaled;
            uint8_t hand, leg;
        } cases[] = {{"Arm", 1, 0}, {"Arm/Hand", 1, 0}, {"Leg", 0, 1}, {"", 1, 1}, {"Elsewhere", 0, 0}};
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.scaled);
            AnimationClip* clip = Produce<AnimationClip>("Scaled");
            AnimationCurveVec3 growing;
            growing.AddKey(KeyframeTpl<Vector3f>(0, Vector3f(1, 1, 1)));
            growing.AddKey(KeyframeTpl<Vector3f>(1, Vector3f(2, 2, 2)));
            clip->AppendScaleCurve(growing, c.scaled);
            clip->BuildMuscleClip();
            const AnimationClip* clips[] = {clip};
            animation::AnimationSetBindings* set = animation::CreateAnimationSetBindings(clips, 1, heap);
            AnimatorBindings* bindings = animation::CreateAnimationSetBindingsWithoutHierarchy(
                *set, *flat, constant, *avatarBindings, true, heap);
            ASSERT_NE(bindings, nullptr);
            EXPECT_EQ(bindings->transformCount, 0u);
            ASSERT_EQ(bindings->exposedCount, 2u);
            EXPECT_EQ(bindings->exposedScaleMask[0], c.hand);
            EXPECT_EQ(bindings->exposedScaleMask[1], c.leg);
            EXPECT_EQ(bindings->rootScale, std::strcmp(c.scaled, "") == 0 ? 0 : -1);
            animation::DestroyAnimationSetBindings(bindings, heap);
            animation::FreeAnimationSetBindings(set, heap);
        }
        Destroy(leg);
        leg = nullptr;
        EXPECT_EQ(avatarBindings->exposedTransforms[1].transform, nullptr);
        EXPECT_EQ(avatarBindings->exposedTransforms[0].transform, hand);
        animation::DestroyAvatarBindings(avatarBindings, heap);
    }

    // Without a hierarchy a property curve reaches the exposed transform of the skeleton node its
    // path names; a path that names no node stays unbound, though a child of that name exists. A
    // skinned mesh whose mesh's root bone is a node is exposed and follows that node.
    TEST_F(FlatAnimatorFixture, WithoutAHierarchyCurvesBindThroughTheSkeleton)
    {
        RegisterSkinnedMeshRendererClass();
        Transform* skin = Make("Skin", flat);
        SkinnedMeshRenderer* renderer = static_cast<SkinnedMeshRenderer*>(
            GameObjectUtility::AddComponent(*skin->GetGameObjectPtr(), TypeOf<SkinnedMeshRenderer>()));
        ASSERT_NE(renderer, nullptr);
        Mesh* mesh = Produce<Mesh>("Skinned");
        mesh->SetRootBoneNameHash(Hash("Arm"));
        renderer->SetMesh(mesh->GetInstanceID());
        AnimationClip* blink = Produce<AnimationClip>("Blink");
        for (const char* path : {"Arm/Hand", "Hand"})
            blink->AppendFloatCurve(MakeLinearCurve({{0, 0}, {1, 1}}), path, TypeOf<GameObject>(), "m_IsActive",
                                    nullptr);
        blink->BuildMuscleClip();
        const AnimationClip* clips[] = {blink};
        memory::HeapAllocator heap(kMemAnimation);
        animation::AnimationSetBindings* set = animation::CreateAnimationSetBindings(clips, 1, heap);
        const animation::AvatarConstant* constant = rig->GetAvatarConstant();
        animation::AvatarBindings* avatarBindings = animation::CreateAvatarBindings(*flat, constant, heap);
        ASSERT_NE(avatarBindings, nullptr);
        ASSERT_EQ(avatarBindings->exposedCount, 3u);
        EXPECT_EQ(avatarBindings->exposedTransforms[2].transform, skin);
        EXPECT_EQ(avatarBindings->exposedTransforms[2].skeletonNode, -1);
        EXPECT_EQ(avatarBindings->exposedTransforms[2].drivingNode, 1);
        AnimatorBindings* bindings =
            animation::CreateAnimationSetBindingsWithoutHierarchy(*set, *flat, constant, *avatarBindings, true, heap);
        ASSERT_NE(bindings, nullptr);
        ASSERT_EQ(bindings->floatCount, 2u);
        std::vector<Object*> targets{bindings->floats[0].targetObject, bindings->floats[1].targetObject};
        std::sort(targets.begin(), targets.end());
        std::vector<Object*> expected{nullptr, hand->GetGameObjectPtr()};
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(targets, expected);
        animation::DestroyAnimationSetBindings(bindings, heap);
        animation::DestroyAvatarBindings(avatarBindings, heap);
        animation::FreeAnimationSetBindings(set, heap);
        Destroy(skin);
    }

    // An animator without a transform hierarchy poses its avatar's skeleton from its curves and
    // moves the exposed transforms after their nodes: the arm's turn carries the hand, though
    // no transform named Arm exists; the other children stay where they are.
    TEST_F(FlatAnimatorFixture, WithoutAHierarchyTheExposedTransformsFollowTheirNodes)
    {
        AnimationClip* swing = Produce<AnimationClip>("Swing");
        AnimationCurveQuaternion turn;
        const Quaternionf quarter = AxisAngleToQuaternion(Vector3f(0, 0, 1), 1.5707964f);
        turn.AddKey(KeyframeTpl<Quaternionf>(0, quarter));
        turn.AddKey(KeyframeTpl<Quaternionf>(1, quarter));
        swing->AppendRotationCurve(turn, "Arm");
        swing->GetSettings().m_LoopTime = true;
        swing->BuildMuscleClip();
        AnimatorController* swinging = MakeController(swing, swing);
        stray->SetLocalPosition(Vector3f(7, 7, 7));
        struct Case
        {
            const char* name;
            bool hierarchy;
            Vector3f hand;
        } cases[] = {
            {"without a hierarchy", false, Vector3f(1, 2, 0)},
            {"with one (no transform Arm)", true, Vector3f(0, 0, 0)},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            hand->SetLocalPosition(Vector3f(0, 0, 0));
            hand->SetLocalRotation(Quaternionf(0, 0, 0, 1));
            Animator* animator = AddAnimator(*flat, nullptr);
            ASSERT_NE(animator, nullptr);
            animator->SetHasTransformHierarchy(c.hierarchy);
            animator->SetAvatar(rig);
            animator->SetRuntimeAnimatorController(swinging);
            Frame(1.0f / 30);
            ASSERT_TRUE(animator->IsInitialized());
            const Vector3f p = hand->GetLocalPosition();
            EXPECT_NEAR(p.x, c.hand.x, 1e-4f);
            EXPECT_NEAR(p.y, c.hand.y, 1e-4f);
            EXPECT_NEAR(p.z, c.hand.z, 1e-4f);
            if (!c.hierarchy)
                EXPECT_LT(DegreesBetween(hand->GetLocalRotation(), quarter), 0.1f);
            EXPECT_EQ(stray->GetLocalPosition(), Vector3f(7, 7, 7));
            EXPECT_EQ(leg->GetLocalPosition(), c.hierarchy ? Vector3f(0, 0, 0) : Vector3f(0, -1, 0));
            if (!c.hierarchy)
            {
                // An avatar built anew tells its animators, which bind to its new constant.
                rig->GetHumanDescription().m_Skeleton[2].m_Position = Vector3f(3, 0, 0);
                rig->BuildConstant();
                Frame(1.0f / 30);
                EXPECT_TRUE(animator->IsInitialized());
                EXPECT_NEAR(hand->GetLocalPosition().y, 3.0f, 1e-4f);
                rig->GetHumanDescription().m_Skeleton[2].m_Position = Vector3f(2, 0, 0);
                rig->BuildConstant();
            }
            Object::DestroyAndFree(animator);
            leg->SetLocalPosition(Vector3f(0, 0, 0));
        }
    }

    // Without a hierarchy a skinned mesh's bones map to skeleton nodes by their path hashes,
    // and the bone matrices are the animator's transform times the nodes' pose; an index past
    // the skeleton gives identity and one error.
    TEST_F(FlatAnimatorFixture, WithoutAHierarchySkinMatricesComeFromTheSkeletonsPose)
    {
        AnimationClip* swing = Produce<AnimationClip>("Swing");
        AnimationCurveQuaternion turn;
        const Quaternionf quarter = AxisAngleToQuaternion(Vector3f(0, 0, 1), 1.5707964f);
        turn.AddKey(KeyframeTpl<Quaternionf>(0, quarter));
        turn.AddKey(KeyframeTpl<Quaternionf>(1, quarter));
        swing->AppendRotationCurve(turn, "Arm");
        swing->GetSettings().m_LoopTime = true;
        swing->BuildMuscleClip();
        AnimatorController* swinging = MakeController(swing, swing);
        flat->SetLocalPosition(Vector3f(0, 5, 0));
        Animator* animator = AddAnimator(*flat, nullptr);
        animator->SetHasTransformHierarchy(false);
        animator->SetAvatar(rig);
        animator->SetRuntimeAnimatorController(swinging);

        const uint32_t hashes[] = {Hash("Arm/Hand"), Hash("Leg"), Hash("Arm")};
        uint16_t nodes[3] = {};
        ASSERT_TRUE(animator->MapSkeletonHashes(hashes, 3, nodes));
        EXPECT_EQ(nodes[0], 2);
        EXPECT_EQ(nodes[1], 3);
        EXPECT_EQ(nodes[2], 1);
        const uint32_t missing[] = {Hash("Arm"), Hash("Nowhere")};
        uint16_t unused[2] = {};
        EXPECT_FALSE(animator->MapSkeletonHashes(missing, 2, unused));

        const Matrix4x4f toWorld = flat->GetLocalToWorldMatrix();
        alignas(16) Matrix4x4f out[3];
        // Before the first evaluation the default pose: the hand at (3, 0) of the rig.
        ASSERT_TRUE(animator->CalculateSkinMatrices(nodes, 2, toWorld, out));
        EXPECT_NEAR(out[0].GetPosition().x, 3.0f, 1e-5f);
        EXPECT_NEAR(out[0].GetPosition().y, 5.0f, 1e-5f);
        EXPECT_NEAR(out[1].GetPosition().y, 4.0f, 1e-5f);
        // The arm turned a quarter about z carries the hand to (1, 2) of the rig.
        Frame(1.0f / 30);
        ASSERT_TRUE(animator->CalculateSkinMatrices(nodes, 3, toWorld, out));
        EXPECT_NEAR(out[0].GetPosition().x, 1.0f, 1e-4f);
        EXPECT_NEAR(out[0].GetPosition().y, 7.0f, 1e-4f);
        EXPECT_NEAR(out[2].GetPosition().x, 1.0f, 1e-4f);
        EXPECT_NEAR(out[2].m_Data[0], 0.0f, 1e-4f) << "the arm's x axis turned onto y";
        EXPECT_NEAR(out[2].m_Data[1], 1.0f, 1e-4f);

        const uint16_t wrong[] = {2, 99, 4};
        CapturedLog().clear();
        ASSERT_TRUE(animator->CalculateSkinMatrices(wrong, 3, toWorld, out));
        EXPECT_NEAR(out[0].GetPosition().y, 7.0f, 1e-4f);
        for (int k = 0; k < 16; ++k)
        {
            EXPECT_EQ(out[1].m_Data[k], Matrix4x4f::identity.m_Data[k]);
            EXPECT_EQ(out[2].m_Data[k], Matrix4x4f::identity.m_Data[k]);
        }
        ASSERT_EQ(CapturedLog().size(), 1u);
        EXPECT_NE(
            CapturedLog()[0].find("Animator 'Flat': a skinned bone names no node of the avatar's 4-node skeleton"),
            std::string::npos)
            << CapturedLog()[0];

        // An animator that keeps its hierarchy skins from the bone transforms, not from here.
        animator->SetHasTransformHierarchy(true);
        Frame(1.0f / 30);
        EXPECT_FALSE(animator->MapSkeletonHashes(hashes, 1, nodes));
        Object::DestroyAndFree(animator);
        flat->SetLocalPosition(Vector3f(0, 0, 0));
    }

    // Without an avatar skeleton an animator without a hierarchy has nothing to bind.
    TEST_F(FlatAnimatorFixture, WithoutAHierarchyOrAnAvatarNothingIsBound)
    {
        Animator* animator = AddAnimator(*flat, nullptr);
        animator->SetHasTransformHierarchy(false);
        animator->SetRuntimeAnimatorController(controller);
        Frame(1.0f / 30);
        EXPECT_FALSE(animator->IsInitialized());
        EXPECT_EQ(animator->GetBindings(), nullptr);
        Object::DestroyAndFree(animator);
    }

    // A human avatar with its hierarchy binds its human's bones and the chain above the human's
    // root, not the rig's other bones; a generic avatar binds none and keeps the identity pose.
    TEST_F(HumanoidAnimatorFixture, TransformBindingsBindTheHumansBones)
    {
        Avatar* tailed = Produce<Avatar>("Tailed");
        tailed->GetHumanDescription() = avatar_test::StickFigureDescription();
        tailed->GetHumanDescription().m_Skeleton.push_back(avatar_test::HumanoidBone("Tail", "Pelvis", 0, 0, -0.2f));
        tailed->BuildConstant();
        ASSERT_TRUE(tailed->IsHuman());
        Avatar* generic = Produce<Avatar>("Generic");
        generic->GetHumanDescription().m_Skeleton = avatar_test::StickFigureDescription().m_Skeleton;
        generic->BuildConstant();
        ASSERT_FALSE(generic->IsHuman());
        Transform* tail = Make("Tail", Bone("Pelvis"));
        memory::HeapAllocator heap(kMemAnimation);
        struct Case
        {
            const char* name;
            const Avatar* avatar;
            uint64_t nodes, bound;
            bool tailBound;
        } cases[] = {
            {"human", tailed, 18, 17, false},
            {"generic", generic, 17, 0, false},
            {"no avatar", nullptr, 0, 0, false},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            const animation::AvatarConstant* constant = c.avatar != nullptr ? c.avatar->GetAvatarConstant() : nullptr;
            animation::AvatarBindings* b = animation::CreateTransformBindings(*figure, constant, heap);
            ASSERT_NE(b, nullptr);
            EXPECT_EQ(b->nodeCount, c.nodes);
            EXPECT_EQ(b->rootObjectID, figure->GetGameObjectPtr()->GetInstanceID());
            uint64_t bound = 0;
            for (uint64_t i = 0; i < b->nodeCount; ++i)
            {
                bound += b->nodeTransforms[i] != nullptr;
                EXPECT_NE(b->nodeTransforms[i], tail) << i;
            }
            EXPECT_EQ(bound, c.bound);
            EXPECT_EQ(b->nodeTransforms != nullptr && b->nodeTransforms[0] == figure, c.bound != 0);
            EXPECT_EQ(b->pose != nullptr, c.nodes != 0);
            // The pose is read from the bound transforms; unbound nodes keep the identity.
            for (uint64_t i = 0; b->pose != nullptr && i < b->nodeCount; ++i)
                if (b->nodeTransforms[i] == Bone("Pelvis"))
                    EXPECT_EQ(b->pose->m_X[i].t.y, 1.0f);
                else if (b->nodeTransforms[i] == nullptr)
                    EXPECT_EQ(b->pose->m_X[i].t.y, 0.0f);
            animation::DestroyAvatarBindings(b, heap);
        }
        Destroy(tail);
    }

    // A transform curve on a human bone is evaluated but never written: the human pose drives
    // the bone (its scale stays), while a transform below it that is no bone takes its curve.
    TEST_F(HumanoidAnimatorFixture, TransformCurvesOnHumanBonesAreNotWritten)
    {
        Transform* hat = Make("Hat", Bone("Skull"));
        AnimationClip* grow = Produce<AnimationClip>("Grow");
        AnimationCurveVec3 growing;
        growing.AddKey(KeyframeTpl<Vector3f>(0, Vector3f(2, 2, 2)));
        growing.AddKey(KeyframeTpl<Vector3f>(1, Vector3f(3, 3, 3)));
        grow->AppendScaleCurve(growing, "Pelvis/Back/Ribs/Skull");
        grow->AppendScaleCurve(growing, "Pelvis/Back/Ribs/Skull/Hat");
        grow->GetSettings().m_LoopTime = true;
        grow->BuildMuscleClip();
        const AnimationClip* clips[] = {grow};
        memory::HeapAllocator heap(kMemAnimation);
        animation::AnimationSetBindings* set = animation::CreateAnimationSetBindings(clips, 1, heap);
        AnimatorBindings* bindings =
            animation::CreateAnimationSetBindings(*set, *figure, avatar->GetAvatarConstant(), true, heap);
        ASSERT_NE(bindings, nullptr);
        ASSERT_EQ(bindings->transformCount, 2u);
        std::vector<Object*> targets{bindings->transforms[0].targetObject, bindings->transforms[1].targetObject};
        EXPECT_NE(std::find(targets.begin(), targets.end(), hat), targets.end());
        EXPECT_NE(std::find(targets.begin(), targets.end(), nullptr), targets.end());
        animation::DestroyAnimationSetBindings(bindings, heap);
        animation::FreeAnimationSetBindings(set, heap);

        Animator* animator = AddAnimator(*figure, nullptr);
        animator->SetAvatar(avatar);
        animator->SetRuntimeAnimatorController(MakeController(grow, grow));
        Frame(1.0f / 30);
        Frame(1.0f / 30);
        ASSERT_TRUE(animator->IsHuman());
        EXPECT_EQ(Bone("Skull")->GetLocalScale(), Vector3f(1, 1, 1));
        EXPECT_GT(hat->GetLocalScale().x, 2.0f);
        Object::DestroyAndFree(animator);
        Destroy(hat);
    }

    // A humanoid without its transform hierarchy (only the hand kept, as the root's child named
    // like its bone) puts the hand where the same clip puts the hand of the full rig.
    TEST_F(HumanoidAnimatorFixture, WithoutAHierarchyAHumanoidsExposedBonesFollowItsPose)
    {
        Transform* stripped = Make("Stripped");
        Transform* hand = Make("HandL", stripped);
        Animator* full = AddAnimator(*figure, nullptr);
        full->SetAvatar(avatar);
        full->SetRuntimeAnimatorController(humanController);
        Animator* flat = AddAnimator(*stripped, nullptr);
        flat->SetHasTransformHierarchy(false);
        flat->SetAvatar(avatar);
        flat->SetRuntimeAnimatorController(humanController);
        for (int k = 1; k <= 5; ++k)
        {
            Frame(0.1f);
            ASSERT_TRUE(flat->IsInitialized());
            ASSERT_TRUE(flat->IsHuman());
            const Vector3f want = figure->InverseTransformPoint(Bone("HandL")->GetPosition());
            const Vector3f got = hand->GetLocalPosition();
            EXPECT_NEAR(got.x, want.x, 1e-4f) << "frame " << k;
            EXPECT_NEAR(got.y, want.y, 1e-4f) << "frame " << k;
            EXPECT_NEAR(got.z, want.z, 1e-4f) << "frame " << k;
        }
        // The elbow bent, so the hand moved off its rest place.
        EXPECT_GT(std::fabs(hand->GetLocalPosition().x - -0.75f) + std::fabs(hand->GetLocalPosition().y - 1.45f),
                  0.05f);
        EXPECT_EQ(flat->GetBoneTransform(human::kLeftHand), nullptr);
        Object::DestroyAndFree(flat);
        Object::DestroyAndFree(full);
        Destroy(hand);
        Destroy(stripped);
    }

} // namespace animator_tests

namespace animator_tests
{
    // A job of a test's own: runs `process` on every stream it is handed.
    struct LambdaJob final : IAnimationJob
    {
        std::function<void(AnimationStream&)> process;
        void ProcessAnimation(AnimationStream& stream) override { process(stream); }
    };

    class StreamHandleFixture : public AnimatorFixture
    {
      protected:
        void SetUp() override
        {
            AnimatorFixture::SetUp();
            side = Make("Side", root);
            side->SetLocalPosition(Vector3f(5, 0, 0));
            group = static_cast<PositionConstraint*>(
                GameObjectUtility::AddComponent(*side->GetGameObjectPtr(), TypeOf<PositionConstraint>()));
            group->SetWeight(0.3f);
        }
        void TearDown() override
        {
            if (side != nullptr)
                Destroy(side);
            AnimatorFixture::TearDown();
        }

        // The animator on Root plays its controller through a script playable running `job`.
        Animator* AnimatorWithJob(LambdaJob* job)
        {
            Animator* animator = AddAnimator(*root, controller);
            if (animator == nullptr)
                return nullptr;
            animator->Rebind();
            if (animator->GetControllerPlayable() == nullptr || animator->GetBoundOutputs().size() != 1)
                return nullptr;
            PlayableGraph& graph = *animator->GetGraph();
            AnimationScriptPlayable* script = CreatePlayable<AnimationScriptPlayable>(graph, kAnimationOutputKind, 0);
            script->SetJob(job);
            if (!Connect(animator->GetControllerPlayable(), 0, script, -1))
                return nullptr;
            script->SetInputWeight(0, 1.0f);
            if (!animator->GetBoundOutputs()[0].output->SetSourcePlayable(script))
                return nullptr;
            return animator;
        }

        // An animator on Root playing `with`, through a script playable whose job does nothing
        // when `throughScript` (then with the fixture's controller).
        Animator* AnimatorPlaying(AnimatorController* with, bool throughScript)
        {
            if (!throughScript)
                return AddAnimator(*root, with);
            LambdaJob* job = new LambdaJob;
            job->process = [](AnimationStream&) {};
            return AnimatorWithJob(job);
        }

        Transform* side = nullptr;
        PositionConstraint* group = nullptr;
    };

    // A job reads the clip's pose of Panel, Side's own pose (no clip animates it) and the weight
    // of Side's constraint through handles, and writes Side's position, rotation and scale,
    // Panel's scale and the weight: the animator writes what the job wrote, on jobs and on one thread alike.
    TEST_F(StreamHandleFixture, AJobReadsAndWritesTransformsAndAFloatPropertyThroughHandles)
    {
        for (bool jobs : {true, false})
        {
            SCOPED_TRACE(jobs ? "on jobs" : "on one thread");
            AnimatorEvaluation::SetJobUse(jobs ? AnimatorEvaluation::JobUse::kEveryPass
                                               : AnimatorEvaluation::JobUse::kNone);
            side->SetLocalPosition(Vector3f(5, 0, 0));
            side->SetLocalRotation(Quaternionf(0, 0, 0, 1));
            side->SetLocalScale(Vector3f(1, 1, 1));
            panel->SetLocalScale(Vector3f(1, 1, 1));
            group->SetWeight(0.3f);
            struct Seen
            {
                Vector3f panel, side;
                Quaternionf sideRotation;
                float weight = -1;
                bool resolved = false;
            } seen;
            TransformStreamHandle panelHandle, sideHandle;
            PropertyStreamHandle weight;
            const Quaternionf turned = AxisAngleToQuaternion(Vector3f(0, 1, 0), 0.5f);
            LambdaJob* job = new LambdaJob;
            job->process = [&](AnimationStream& stream)
            {
                seen.resolved =
                    panelHandle.IsResolved(stream) && sideHandle.IsResolved(stream) && weight.IsResolved(stream);
                seen.panel = panelHandle.GetLocalPosition(stream);
                seen.side = sideHandle.GetLocalPosition(stream);
                seen.sideRotation = sideHandle.GetLocalRotation(stream);
                seen.weight = weight.GetFloat(stream);
                sideHandle.SetLocalPosition(stream, seen.panel + Vector3f(0, 1, 0));
                sideHandle.SetLocalRotation(stream, turned);
                sideHandle.SetLocalScale(stream, Vector3f(3, 3, 3));
                panelHandle.SetLocalScale(stream, Vector3f(2, 2, 2));
                weight.SetFloat(stream, seen.weight + 0.25f);
            };
            Animator* animator = AnimatorWithJob(job);
            ASSERT_NE(animator, nullptr);
            panelHandle = animator->BindStreamTransform(*panel);
            sideHandle = animator->BindStreamTransform(*side);
            weight = animator->BindStreamProperty(*side, TypeOf<PositionConstraint>(), "m_Weight");

            Frame(0.25f);
            ASSERT_TRUE(seen.resolved);
            struct Case
            {
                const char* what;
                float got, want;
            } cases[] = {
                {"read: the clip's Panel x at 0.25 s", seen.panel.x, 0.5f},
                {"read: Side's own x", seen.side.x, 5.0f},
                {"read: Side's own rotation w", seen.sideRotation.w, 1.0f},
                {"read: the constraint's weight", seen.weight, 0.3f},
                {"written: Side x", side->GetLocalPosition().x, 0.5f},
                {"written: Side y", side->GetLocalPosition().y, 1.0f},
                {"written: Side rotation y", side->GetLocalRotation().y, turned.y},
                {"written: Side scale", side->GetLocalScale().z, 3.0f},
                {"written: Panel scale", panel->GetLocalScale().x, 2.0f},
                {"the clip still moves Panel", panel->GetLocalPosition().x, 0.5f},
                {"written: the weight", group->GetWeight(), 0.55f},
            };
            for (const Case& c : cases)
                EXPECT_NEAR(c.got, c.want, 1e-5f) << c.what;
            // The next frame reads the weight's default again (nothing animates it), not what the
            // job wrote last frame.
            Frame(0.25f);
            EXPECT_NEAR(seen.panel.x, 1.0f, 1e-5f);
            EXPECT_NEAR(seen.weight, 0.3f, 1e-5f);
            EXPECT_NEAR(group->GetWeight(), 0.55f, 1e-5f);
            EXPECT_TRUE(RecorderErrors().empty());
            Object::DestroyAndFree(animator);
        }
    }

    // Handles of transforms that no avatar covers give the animator an avatar of its own
    // hierarchy: its skeleton holds the handle's transform and the job reads and writes it. A
    // handle whose name begins with "(" never asks for one.
    TEST_F(StreamHandleFixture, HandlesNoAvatarCoversGiveTheAnimatorAnAvatarOfItsHierarchy)
    {
        Transform* hidden = Make("(Hidden)", root);
        TransformStreamHandle sideHandle, hiddenHandle;
        Vector3f seen(-1, -1, -1);
        LambdaJob* job = new LambdaJob;
        job->process = [&](AnimationStream& stream)
        {
            if (!sideHandle.IsResolved(stream))
                return;
            seen = sideHandle.GetLocalPosition(stream);
            sideHandle.SetLocalPosition(stream, seen + Vector3f(0, 2, 0));
        };
        Animator* animator = AnimatorWithJob(job);
        ASSERT_NE(animator, nullptr);
        hiddenHandle = animator->BindStreamTransform(*hidden);
        Frame(0.25f);
        EXPECT_EQ(animator->GetBoundAvatarConstant(), nullptr) << "a \"(\" name asks for no avatar";

        sideHandle = animator->BindStreamTransform(*side);
        Frame(0.25f);
        const ravelon::animation::AvatarConstant* own = animator->GetBoundAvatarConstant();
        ASSERT_NE(own, nullptr);
        ASSERT_NE(own->m_AvatarSkeleton.Get(), nullptr);
        EXPECT_NE(ravelon::skeleton::SkeletonFindNode(*own->m_AvatarSkeleton, Hash("Side")), -1);
        EXPECT_NEAR(seen.x, 5.0f, 1e-5f);
        EXPECT_NEAR(side->GetLocalPosition().y, 2.0f, 1e-5f);
        EXPECT_NEAR(panel->GetLocalPosition().x, 1.0f, 1e-5f) << "the clip still moves Panel";
        EXPECT_TRUE(RecorderErrors().empty());
        Object::DestroyAndFree(animator);
        Destroy(hidden);
    }

    // Handles of another animator, of a transform outside the hierarchy and of a property the
    // object does not have never resolve: the job reads zeros and its writes change nothing.
    TEST_F(StreamHandleFixture, ForeignAndUnresolvableHandlesNeitherReadNorWrite)
    {
        Transform* elsewhere = Make("Elsewhere");
        Animator* other = AddAnimator(*elsewhere, nullptr);
        ASSERT_NE(other, nullptr);
        TransformStreamHandle foreign, outside;
        PropertyStreamHandle missing;
        bool wrote = true;
        LambdaJob* job = new LambdaJob;
        job->process = [&](AnimationStream& stream)
        {
            wrote = foreign.SetLocalPosition(stream, Vector3f(7, 7, 7)) ||
                    outside.SetLocalPosition(stream, Vector3f(7, 7, 7)) || missing.SetFloat(stream, 7);
            EXPECT_FALSE(foreign.IsResolved(stream));
            EXPECT_EQ(outside.GetLocalPosition(stream), Vector3f(0, 0, 0));
        };
        Animator* animator = AnimatorWithJob(job);
        ASSERT_NE(animator, nullptr);
        foreign = other->BindStreamTransform(*side);
        outside = animator->BindStreamTransform(*elsewhere);
        missing = animator->BindStreamProperty(*side, TypeOf<PositionConstraint>(), "m_NoSuchField");
        bool warned = false;
        for (const std::string& line : CapturedLog())
            warned = warned || line == "warning: Could not resolve 'Elsewhere' because it is not a child Transform in "
                                       "the Animator hierarchy.";
        EXPECT_TRUE(warned);
        Frame(0.25f);
        EXPECT_FALSE(wrote);
        EXPECT_EQ(side->GetLocalPosition(), Vector3f(5, 0, 0));
        EXPECT_EQ(elsewhere->GetLocalPosition(), Vector3f(0, 0, 0));
        Object::DestroyAndFree(animator);
        Object::DestroyAndFree(other);
        Destroy(elsewhere);
    }

    // Resolving against a constant directly: without an avatar and not bound over a hierarchy a
    // transform handle warns that the avatar is invalid, a property handle on the root (path
    // hash 0) resolves by its binding; with an avatar skeleton a path it lacks warns that the
    // transform is not a child.
    TEST_F(StreamHandleFixture, HandlesResolveAgainstTheEvaluationConstant)
    {
        AnimationStreamHandles handles;
        const int32_t position = handles.AddTransformHandle("Panel", kBindTransformPosition);
        GenericBinding speed;
        speed.path = 0;
        speed.attribute = Hash("Speed");
        speed.typeID = 95;
        const int32_t property = handles.AddPropertyHandle("", "Speed", speed, kBindFloat);
        GenericBinding floats[2];
        floats[0].path = Hash("Other");
        floats[1] = speed;
        AnimatorEvaluationConstant constant;
        constant.floatBindings = floats;
        constant.floatCount = 2;
        handles.Resolve(constant);
        EXPECT_EQ(handles.GetHandles()[position].valueIndex, -1);
        EXPECT_EQ(handles.GetHandles()[property].valueIndex, 1);
        ASSERT_EQ(CapturedLog().size(), 1u);
        EXPECT_EQ(CapturedLog()[0], "warning: Could not resolve 'Panel' because the avatar is invalid. Please assign "
                                    "a valid Avatar or create one with AvatarBuilder.");
        EXPECT_TRUE(handles.HasUnresolvableTransform(nullptr));

        // The handles clip is built once per change of the handles.
        AnimationClip* clip = handles.GetHandlesClip();
        ASSERT_NE(clip, nullptr);
        EXPECT_EQ(clip->GetPositionCurves().size(), 1u);
        EXPECT_EQ(clip->GetFloatCurves().size(), 1u);
        EXPECT_FALSE(handles.IsClipDirty());
        EXPECT_EQ(handles.GetHandlesClip(), clip);
        handles.AddTransformHandle("Side", kBindTransformRotation);
        EXPECT_TRUE(handles.IsClipDirty());
        EXPECT_EQ(handles.GetHandlesClip(), clip);
        EXPECT_EQ(clip->GetRotationCurves().size(), 1u);
        handles.Release();
    }

    // Destroying a referenced object clears only the references to it.
    TEST_F(StreamHandleFixture, ADestroyedObjectClearsOnlyItsReferences)
    {
        AnimationStreamHandles handles;
        handles.AddTransformReference(*side);
        handles.AddTransformReference(*panel);
        GenericBinding alphaBinding;
        GenericAnimationBindingCache::Get()->CreateGenericBinding("", TypeOf<PositionConstraint>(), 0, "m_Weight",
                                                                  false, alphaBinding);
        handles.AddPropertyReference(*side, alphaBinding);
        handles.AddPropertyReference(*panel, alphaBinding);
        handles.Bind();
        handles.ReadPropertyValues();
        EXPECT_NEAR(handles.GetPropertyReferences()[0].lastValue, 0.3f, 1e-6f);
        EXPECT_EQ(handles.GetPropertyReferences()[1].bound.targetType, uint32_t(kUnbound)) << "Panel has no constraint";
        Object::DestroyAndFree(group);
        group = nullptr;
        EXPECT_EQ(handles.GetPropertyReferences()[0].bound.targetObject, nullptr);
        EXPECT_EQ(handles.GetPropertyReferences()[0].target, side) << "the transform is still there";
        Destroy(side);
        side = nullptr;
        EXPECT_EQ(handles.GetTransformReferences()[0].transform, nullptr);
        EXPECT_EQ(handles.GetPropertyReferences()[0].target, nullptr);
        EXPECT_EQ(handles.GetTransformReferences()[1].transform, panel);
        EXPECT_EQ(handles.GetPropertyReferences()[1].target, panel);
        handles.Release();
    }

    // An animator whose pose is one clip played as it is takes the clip's samples straight into
    // its transforms. Over a table of controllers each frame's transforms equal, bit for bit,
    // what the whole playable walk writes; the one-clip path is left while a transition runs
    // (and taken again after it), and never taken with a second layer, a parameter driven by a
    // curve or a script playable between the controller and the output. (This fixture gives the
    // script playable.)
    TEST_F(StreamHandleFixture, TheOneClipPoseWritesWhatTheWholeWalkWrites)
    {
        Transform* arm = Make("Arm", root);
        arm->SetLocalScale(Vector3f(1, 2, 3));
        // Panel starts where no two of its coordinates are equal: a clip without its curve (Tilt)
        // puts it back at that default.
        // Turn moves Panel, turns and grows Arm; Tilt turns Arm by Euler angles. Up (Shown's clip
        // in most controllers) animates Panel alone: Arm then takes its defaults.
        AnimationClip* turn = MovingClip("Turn", {"Panel"}, Vector3f(1, 2, 3), Vector3f(-1, 0, 0.5f));
        AnimationCurveQuaternion turning;
        KeyframeTpl<Quaternionf> q0(0, Quaternionf(0, 0, 0, 1)), q1(1, AxisAngleToQuaternion(Vector3f(0, 1, 0), 1.0f));
        turning.AddKey(q0);
        turning.AddKey(q1);
        turn->AppendRotationCurve(turning, "Arm");
        AnimationCurveVec3 growing;
        KeyframeTpl<Vector3f> s0(0, Vector3f(1, 1, 1)), s1(1, Vector3f(2, 0.5f, 1));
        s0.outSlope = s1.inSlope = Vector3f(1, -0.5f, 0);
        growing.AddKey(s0);
        growing.AddKey(s1);
        turn->AppendScaleCurve(growing, "Arm");
        turn->BuildMuscleClip();
        AnimationClip* tilt = Produce<AnimationClip>("Tilt");
        AnimationCurveVec3 tilting;
        KeyframeTpl<Vector3f> e0(0, Vector3f(0, 0, 0)), e1(1, Vector3f(30, 45, 90));
        e0.outSlope = e1.inSlope = Vector3f(30, 45, 90);
        tilting.AddKey(e0);
        tilting.AddKey(e1);
        tilt->AppendEulerCurve(tilting, "Arm");
        tilt->GetSettings().m_LoopTime = true;
        tilt->BuildMuscleClip();
        AnimationClip* dial = Produce<AnimationClip>("Dial");
        dial->AppendFloatCurve(MakeLinearCurve({{0, 0}, {1, 2}}), "", TypeOf<Animator>(), "Speed", nullptr);
        dial->AppendPositionCurve(slide->GetPositionCurves()[0].curve, "Panel");
        dial->GetSettings().m_LoopTime = true;
        dial->BuildMuscleClip();
        const HumanPoseMask overlay{1u, 0u, 0u};

        enum class Path
        {
            kOneClipOutsideTransitions,
            kWholeWalk
        };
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
        struct Shot
        {
            float values[13];
            size_t oneClip;
            bool inTransition;
        };
        const auto play = [&](const Case& c, bool oneClip)
        {
            AnimatorEvaluation::SetUseFlatPose(oneClip);
            panel->SetLocalPosition(Vector3f(9, 8, 7));
            arm->SetLocalPosition(Vector3f(0, 0, 0));
            arm->SetLocalRotation(Quaternionf(0, 0, 0, 1));
            arm->SetLocalScale(Vector3f(1, 2, 3));
            Animator* animator = AnimatorPlaying(c.controller, c.scriptPlayable);
            std::vector<Shot> frames;
            if (animator == nullptr)
                return frames;
            animator->SetSpeed(c.speed);
            for (int k = 0; k < 14; ++k)
            {
                if (k == 4)
                    animator->SetTrigger(Hash("Show"));
                if (k == 6 && c.interrupt)
                    animator->SetTrigger(Hash("Hide"));
                Frame(0.1f);
                const Vector3f p = panel->GetLocalPosition(), a = arm->GetLocalPosition(), s = arm->GetLocalScale();
                const Quaternionf r = arm->GetLocalRotation();
                frames.push_back(Shot{{p.x, p.y, p.z, a.x, a.y, a.z, r.x, r.y, r.z, r.w, s.x, s.y, s.z},
                                      AnimatorEvaluation::GetLastFlatPoseCount(),
                                      animator->GetControllerPlayable()->IsInTransition(0)});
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
            ASSERT_EQ(walked.size(), 14u);
            ASSERT_EQ(flat.size(), walked.size());
            bool transitioned = false;
            for (size_t k = 0; k < walked.size(); ++k)
            {
                for (size_t v = 0; v < 13; ++v)
                    EXPECT_EQ(flat[k].values[v], walked[k].values[v]) << "frame " << k << ", value " << v;
                EXPECT_EQ(walked[k].oneClip, 0u) << "frame " << k;
                transitioned = transitioned || flat[k].inTransition;
                const bool expected = c.path == Path::kOneClipOutsideTransitions && !flat[k].inTransition;
                EXPECT_EQ(flat[k].oneClip, expected ? 1u : 0u) << "frame " << k;
            }
            EXPECT_TRUE(transitioned || c.scriptPlayable);
            // The first frames play Idle, the last Shown: the path covers both states.
            EXPECT_FALSE(flat.front().inTransition);
            EXPECT_FALSE(flat.back().inTransition);
        }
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
        struct StateLook
        {
            float speed = 1.0f;
            bool mirror = false;
            float cycleOffset = 0.0f;
            bool writeDefaults = true;
        };
        AnimationClip* walk = MovingClip("Walk", {""}, Vector3f(0, 0, 3));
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
            b.Array(parameters->m_Count, parameters->m_ValueArray, {ValueConstant{Hash("Pace"), kFloatType, 0}});
            c->m_Values.Set(parameters);
            c->m_DefaultValues.Set(ValueArray::CreateFromConstant(parameters, b.chain));
            StateConstant* a = State("A", 0);
            a->m_Speed = look.speed;
            a->m_Mirror = look.mirror;
            a->m_CycleOffset = look.cycleOffset;
            a->m_WriteDefaultValues = look.writeDefaults;
            if (kind == Kind::kSpeedParameter)
                a->m_SpeedParamID = Hash("Pace");
            StateConstant* second = State("B", 1);
            StateMachineConstant* machine = b.Make<StateMachineConstant>();
            b.Records(machine->m_StateConstantCount, machine->m_StateConstantArray, {a, second});
            machine->m_SynchronizedLayerCount = 1;
            LayerConstant* base = b.Make<LayerConstant>();
            base->m_DefaultWeight = 1.0f;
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
            kEveryFrame,
            // None before the first moment (the state has a transition or a speed parameter), some
            // after it.
            kOnlyAfterTheFirstMoment,
            kNever
        };
        struct Case
        {
            const char* name;
            Kind kind;
            StateLook look;
            AnimationClip* clip;
            bool rootMotion;
            std::vector<Moment> moments;
            Steady steady;
        };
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
        constexpr int kFrames = 16;
        struct Shot
        {
            std::vector<float> values;
            uint64_t steadyFrames;
            bool inTransition;
        };
        const auto play = [&](const Case& c, AnimatorController* with, bool steady)
        {
            AnimatorControllerPlayable::SetUseSteadyState(steady);
            root->SetLocalPosition(Vector3f(0, 0, 0));
            panel->SetLocalPosition(Vector3f(9, 8, 7));
            Animator* animator = AddAnimator(*root, nullptr);
            std::vector<Shot> frames;
            if (animator == nullptr)
                return frames;
            animator->SetApplyRootMotion(c.rootMotion);
            animator->SetRuntimeAnimatorController(with);
            for (int k = 0; k < kFrames; ++k)
            {
                for (const Moment& m : c.moments)
                {
                    if (m.frame != k)
                        continue;
                    switch (m.act)
                    {
                    case Act::kNothing:
                        break;
                    case Act::kPlayB:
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
                std::vector<float>& v = shot.values;
                const Vector3f p = panel->GetLocalPosition(), r = root->GetLocalPosition();
                v.insert(v.end(), {p.x, p.y, p.z, r.x, r.y, r.z});
                const Vector3f d = animator->GetDeltaPosition();
                v.insert(v.end(), {d.x, d.y, d.z});
                const AnimatorControllerPlayable* playable = animator->GetControllerPlayable();
                if (playable != nullptr)
                {
                    shot.steadyFrames = playable->GetSteadyStateFrames();
                    shot.inTransition = playable->IsInTransition(0);
                    for (AnimatorStateInfoKind kind : {kStateInfoCurrent, kStateInfoNext})
                    {
                        AnimatorStateInfo info;
                        const bool got = playable->GetStateInfo(0, kind, info);
                        v.insert(v.end(), {float(got), float(info.fullPathHash), info.normalizedTime, info.length,
                                           info.speed, info.speedMultiplier, float(info.loop)});
                    }
                    if (const ravelon::StateMachineMemory* m = playable->GetStateMachineMemory(0))
                        v.insert(v.end(), {float(m->m_CurrentStateIndex), m->m_CurrentStateTime,
                                           m->m_CurrentStateLength, m->m_CurrentSpeedParameter, m->m_NextStateTime,
                                           m->m_MotionSetAutoWeightArray.Get()[0]});
                    if (const ravelon::StateMachineOutput* o = playable->GetStateMachineOutput(0))
                        v.insert(v.end(), {float(o->m_CurrentMessages), float(o->m_NextMessages),
                                           float(o->m_InterruptedMessages), float(o->m_KeepValues),
                                           float(o->m_IKOnFeet), float(o->m_Interrupted)});
                    if (const AnimationStateMachineMixerPlayable* mixer = playable->GetLayerStateMachineMixer(0))
                        for (int32_t i = 0; i < mixer->GetInputCount(); ++i)
                        {
                            v.push_back(mixer->GetInputWeight(i));
                            const AnimationBlendTreePlayable* tree =
                                i < 2 ? mixer->GetSideBlendTree(ravelon::StateMachineSide(i)) : nullptr;
                            if (tree == nullptr)
                                continue;
                            v.push_back(float(tree->GetKeepValues()));
                            for (int32_t l = 0; l < tree->GetInputCount(); ++l)
                                v.push_back(tree->GetInputWeight(l));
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
            AnimatorController* with = make(c.kind, c.look, c.clip);
            const std::vector<Shot> whole = play(c, with, false);
            const std::vector<Shot> steady = play(c, with, true);
            ASSERT_EQ(whole.size(), size_t(kFrames));
            ASSERT_EQ(steady.size(), whole.size());
            uint64_t before = 0;
            bool left = false, back = false, all = true, early = false;
            for (size_t k = 0; k < whole.size(); ++k)
            {
                ASSERT_EQ(steady[k].values.size(), whole[k].values.size()) << "frame " << k;
                for (size_t i = 0; i < whole[k].values.size(); ++i)
                    EXPECT_EQ(steady[k].values[i], whole[k].values[i]) << "frame " << k << ", value " << i;
                EXPECT_EQ(whole[k].steadyFrames, 0u) << "frame " << k;
                const bool took = steady[k].steadyFrames > before;
                before = steady[k].steadyFrames;
                // A frame that ends in a transition started it or ran it: the whole update.
                if (steady[k].inTransition)
                    EXPECT_FALSE(took) << "frame " << k;
                left = left || !took;
                back = back || (took && left);
                all = all && took;
                early = early || (took && int(k) < c.moments.front().frame);
            }
            switch (c.steady)
            {
            case Steady::kLeftAndTakenAgain:
                EXPECT_TRUE(steady.front().steadyFrames > 0u && back) << "taken, left and taken again";
                break;
            case Steady::kEveryFrame:
                EXPECT_TRUE(all);
                break;
            case Steady::kOnlyAfterTheFirstMoment:
                EXPECT_FALSE(early);
                EXPECT_GT(steady.back().steadyFrames, 0u);
                break;
            case Steady::kNever:
                EXPECT_EQ(steady.back().steadyFrames, 0u);
                break;
            }
        }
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
        AnimationEvent quarter, threeQuarters;
        quarter.time = 0.25f;
        quarter.functionName = "Quarter";
        threeQuarters.time = 0.75f;
        threeQuarters.functionName = "ThreeQuarters";
        marked->SetEvents({quarter, threeQuarters});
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
        constexpr int kFrames = 12;
        constexpr int kActFrame = 4;
        struct Shot
        {
            Vector3f position;
            size_t flat;
            bool found;
            bool searched;
        };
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
                tree->SetInputWeight(0, 0.5f);
                break;
            case Act::kNextSideWeighted:
                mixer->SetInputWeight(1, 0.5f);
                break;
            case Act::kLayerMadeAdditive:
                playable->GetLayerMixer()->SetLayerAdditive(0, true);
                break;
            case Act::kLayerWeightZero:
                playable->GetLayerMixer()->SetInputWeight(0, 0.0f);
                break;
            case Act::kTreeDelayed:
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
        const auto play = [&](const Case& c, bool oneClip)
        {
            AnimatorEvaluation::SetUseFlatPose(oneClip);
            panel->SetLocalPosition(Vector3f(9, 8, 7));
            Animator* animator = AddAnimator(*root, c.controller);
            std::vector<Shot> frames;
            if (animator == nullptr)
                return frames;
            EXPECT_EQ(animator->HasEvents(), c.controller == firing);
            for (int k = 0; k < kFrames; ++k)
            {
                const AnimatorControllerPlayable* playable = animator->GetControllerPlayable();
                const uint64_t searches = playable->GetSoleLeafSearchCount();
                if (k == kActFrame && !c.betweenStages)
                    act(*animator, c.act);
                director->SampleFrameTimeFrom(0.1f, 0.1f);
                director->RunStage(kDirectorStageAnimationBegin);
                if (k == kActFrame && c.betweenStages)
                    act(*animator, c.act);
                director->RunStage(kDirectorStageAnimationEnd);
                playable = animator->GetControllerPlayable();
                const ravelon::animation::EvaluationOutput* output = animator->GetAvatarOutput();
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
            bool keptBefore = false, keptAfter = false;
            for (size_t k = 0; k < flat.size(); ++k)
            {
                EXPECT_EQ(flat[k].position.x, walked[k].position.x) << "frame " << k;
                EXPECT_EQ(flat[k].position.y, walked[k].position.y) << "frame " << k;
                EXPECT_EQ(flat[k].position.z, walked[k].position.z) << "frame " << k;
                EXPECT_EQ(flat[k].flat, flat[k].found ? 1u : 0u) << "frame " << k;
                keptBefore = keptBefore || (int(k) < kActFrame && flat[k].flat == 1u && !flat[k].searched);
                keptAfter = keptAfter || (int(k) > kActFrame && flat[k].flat == 1u && !flat[k].searched);
            }
            EXPECT_EQ(flat[kActFrame].searched, c.act != Act::kNothing) << "a change is seen in the frame it is made";
            EXPECT_EQ(keptBefore, c.keptBefore);
            EXPECT_TRUE(keptAfter);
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
        AnimatorController* held = MakeController(up, slide);
        AnimationClip* marked = MovingClip("Marked", {"Panel"});
        AnimationEvent half;
        half.time = 0.5f;
        half.functionName = "Half";
        marked->SetEvents({half});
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
        constexpr int kFrames = 8;
        constexpr int kActFrame = 3;
        struct Shot
        {
            Vector3f position;
            uint64_t statePass;
            uint64_t posePass;
        };
        Transform* holder = Make("Holder");
        Transform* other = Make("Other");
        Make("Panel", other);
        const auto play = [&](const Case& c, bool carry)
        {
            AnimatorEvaluation::SetUseCarriedRecords(carry);
            panel->SetLocalPosition(Vector3f(9, 8, 7));
            Animator* animator = AddAnimator(*root, c.controller);
            Animator* second = nullptr;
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
            for (Animator* a : {animator, second})
                if (a != nullptr)
                    Object::DestroyAndFree(a);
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
                EXPECT_EQ(collecting[k].statePass + collecting[k].posePass, 0u) << "frame " << k;
            }
            const uint64_t steady = c.controller == firing ? 0u : 1u;
            for (int k = 1; k < kActFrame; ++k)
            {
                EXPECT_EQ(carried[size_t(k)].statePass, steady) << "frame " << k;
                EXPECT_EQ(carried[size_t(k)].posePass, steady) << "frame " << k;
            }
            const Shot& changed = carried[kActFrame];
            if (c.betweenStages)
            {
                EXPECT_EQ(changed.statePass, steady) << "the change comes after the state pass";
                EXPECT_EQ(changed.posePass, c.collectsAgain ? 0u : steady) << "the change is seen in its frame";
            }
            else
                EXPECT_EQ(changed.statePass, c.collectsAgain ? 0u : steady) << "the change is seen in its frame";
            const bool takenAfter = carried[kFrames - 1].statePass != 0 && carried[kFrames - 1].posePass != 0;
            EXPECT_EQ(takenAfter, c.takenAfter);
        }
        AnimatorEvaluation::SetUseCarriedRecords(true);
    }

    // A frame in one state out of transition holds the walk below the controller: the pose, the
    // event windows and the state's time of every frame, and every playable's time, previous
    // time, flags and frame as read whenever they are read, equal the whole walk's, through
    // state changes, speeds, frame times and runs longer than the playable holds them.
    TEST_F(StreamHandleFixture, HeldSubgraphVisitsReadAsTheWholeWalk)
    {
        AnimationClip* once = MovingClip("Once", {"Panel"}, Vector3f(3, 1, 0));
        once->GetSettings().m_LoopTime = false;
        once->BuildMuscleClip();
        AnimationClip* slow = Produce<AnimationClip>("Slow");
        AnimationCurveVec3 long3;
        KeyframeTpl<Vector3f> l0(0, Vector3f(0, 0, 0)), l1(3, Vector3f(0, 6, 0));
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
            int hide;
            // Every how many frames the playables are read (the held visits then catch up).
            int readEvery;
            int frames;
            bool varyFrameTime;
            // The animator's speed changes before this frame; -1: never.
            int speedChange;
            bool scriptPlayable;
        };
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
        struct Shot
        {
            Vector3f panel;
            float normalizedTime;
            bool inTransition;
            std::vector<AnimationEventRecord> events;
            std::vector<PlayableShot> playables;
        };
        const auto play = [&](const Case& c, bool hold, uint64_t& heldFrames)
        {
            AnimatorControllerPlayable::SetDeferInputs(hold);
            panel->SetLocalPosition(Vector3f(9, 9, 9));
            Animator* animator = AnimatorPlaying(c.controller, c.scriptPlayable);
            std::vector<Shot> frames;
            if (animator == nullptr)
                return frames;
            animator->SetSpeed(c.speed);
            const float times[] = {0.1f, 0.05f, 1.0f / 30.0f, 0.07f};
            for (int k = 0; k < c.frames; ++k)
            {
                if (k == c.show)
                    animator->SetTrigger(Hash("Show"));
                if (k == c.hide)
                    animator->SetTrigger(Hash("Hide"));
                if (k == c.speedChange)
                    animator->SetSpeed(c.speed * 1.5f);
                Frame(c.varyFrameTime ? times[k % 4] : 0.1f);
                if (animator->GetControllerPlayable() == nullptr)
                    return frames;
                AnimatorControllerPlayable& playable = *animator->GetControllerPlayable();
                Shot shot;
                shot.panel = panel->GetLocalPosition();
                shot.inTransition = playable.IsInTransition(0);
                AnimatorStateInfo info;
                shot.normalizedTime = playable.GetStateInfo(0, kStateInfoCurrent, info) ? info.normalizedTime : -1.0f;
                dynamic_array<AnimationEventRecord> events(kMemTempAlloc);
                playable.CollectEventRecords(events, 1.0f);
                shot.events.assign(events.begin(), events.end());
                if ((k + 1) % c.readEvery == 0 || k + 1 == c.frames)
                    for (const Playable* p = animator->GetGraph()->GetPlayables().First(); p != nullptr;
                         p = p->m_ListNext)
                    {
                        // Reading the time first is what any reader does.
                        const double time = p->GetTime();
                        shot.playables.push_back(PlayableShot{time, p->GetPreviousTime(),
                                                              p->GetFlags() & ~uint32_t(Playable::kDeferredFlag),
                                                              p->m_LastFrameID, p->m_LastPlayState});
                    }
                frames.push_back(std::move(shot));
            }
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
            size_t quiet = 0, events = 0;
            for (size_t k = 0; k < walked.size(); ++k)
            {
                const Shot& w = walked[k];
                const Shot& d = deferred[k];
                EXPECT_EQ(d.panel, w.panel) << "frame " << k;
                EXPECT_EQ(d.normalizedTime, w.normalizedTime) << "frame " << k;
                EXPECT_EQ(d.inTransition, w.inTransition) << "frame " << k;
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
                EXPECT_GE(held + 3, quiet);
            }
            if (c.controller != controller && c.controller->GetAnimationClips().front() == marked->GetInstanceID())
                EXPECT_GT(events, 0u);
        }
        AnimatorControllerPlayable::SetDeferInputs(true);
    }
} // namespace animator_tests

namespace animator_tests
{
    // A generic avatar naming Root/Hips its root-motion bone: a walk moving Hips along x by 2
    // each looping second moves the animator's object by the clip's deltas, and Hips stays
    // where the clip starts it. Without root motion the object stays and Hips walks.
    TEST_F(AnimatorFixture, AGenericAvatarsRootMotionBoneMovesTheObject)
    {
        Transform* hips = Make("Hips", root);
        hips->SetLocalPosition(Vector3f(0, 1, 0));
        AnimationClip* stroll = MovingClip("Stroll", {"Hips"}, Vector3f(2, 1, 0), Vector3f(0, 1, 0));
        AnimatorController* strolling = MakeController(stroll, up);
        Avatar* avatar = Produce<Avatar>("Strider");
        HumanDescription& description = avatar->GetHumanDescription();
        description.m_Skeleton = {avatar_test::HumanoidBone("Root", "", 0, 0, 0),
                                  avatar_test::HumanoidBone("Hips", "Root", 0, 1, 0)};
        description.m_RootMotionBoneName = "Hips";
        avatar->BuildConstant();
        ASSERT_NE(avatar->GetAvatarConstant(), nullptr);
        ASSERT_EQ(avatar->GetAvatarConstant()->m_RootMotionBoneIndex, 1);

        for (bool apply : {true, false})
        {
            SCOPED_TRACE(apply ? "root motion" : "no root motion");
            root->SetLocalPosition(Vector3f(0, 0, 0));
            hips->SetLocalPosition(Vector3f(0, 1, 0));
            Animator* animator = AddAnimator(*root, nullptr);
            ASSERT_NE(animator, nullptr);
            animator->SetAvatar(avatar);
            animator->SetApplyRootMotion(apply);
            animator->SetRuntimeAnimatorController(strolling);
            struct Step
            {
                float dt, rootX, hipsX;
            } steps[] = {{0.25f, 0.5f, 0.5f}, {0.25f, 1.0f, 1.0f}, {0.5f, 2.0f, 0.0f}, {0.25f, 2.5f, 0.5f}};
            for (const Step& step : steps)
            {
                Frame(step.dt);
                EXPECT_NEAR(root->GetLocalPosition().x, apply ? step.rootX : 0.0f, 1e-4f);
                EXPECT_NEAR(hips->GetLocalPosition().x, apply ? 0.0f : step.hipsX, 1e-4f);
                EXPECT_NEAR(hips->GetLocalPosition().y, 1.0f, 1e-4f);
                EXPECT_NEAR(root->GetLocalPosition().y, 0.0f, 1e-4f);
            }
            Object::DestroyAndFree(animator);
        }
        EXPECT_TRUE(RecorderErrors().empty());
        Destroy(hips);
    }

    // A root-motion bone the description's skeleton lacks fails the build with its message.
    TEST_F(AnimatorFixture, AnAbsentRootMotionBoneFailsTheAvatar)
    {
        HumanDescription description;
        description.m_Skeleton = {avatar_test::HumanoidBone("Root", "", 0, 0, 0),
                                  avatar_test::HumanoidBone("Hips", "Root", 0, 1, 0)};
        description.m_RootMotionBoneName = "Pelvis";
        ravelon::memory::HeapAllocator allocator(kMemAnimation);
        std::string error;
        EXPECT_EQ(BuildAvatarConstantFromDescription(description, allocator, error), nullptr);
        EXPECT_EQ(error, "Cannot find root motion transform 'Pelvis'.");
    }

    // The chain's bone takes the values' pose and its rotation, which no value holds, from the
    // avatar pose; an intermediate node stands at its default pose; nothing is written for a
    // missing index.
    TEST_F(AnimatorFixture, TheRootMotionChainKeepsTheBoneUnderTheNewRoot)
    {
        HumanDescription description;
        description.m_Skeleton = {avatar_test::HumanoidBone("Root", "", 0, 0, 0),
                                  avatar_test::HumanoidBone("Pelvis", "Root", 0, 1, 0),
                                  avatar_test::HumanoidBone("Hips", "Pelvis", 1, 0, 0)};
        description.m_RootMotionBoneName = "Hips";
        ravelon::memory::HeapAllocator allocator(kMemAnimation);
        std::string error;
        animation::AvatarConstant* avatar = BuildAvatarConstantFromDescription(description, allocator, error);
        ASSERT_NE(avatar, nullptr) << error;
        ASSERT_EQ(avatar->m_RootMotionSkeleton.Get()->m_Count, 3u);
        // Values: one position (Hips'), Pelvis animated to (0, 5, 0) but held at default.
        ValueArrayConstant* layout = b.Make<ValueArrayConstant>();
        b.Array(layout->m_Count, layout->m_ValueArray,
                {ValueConstant{1, kPositionType, 0}, ValueConstant{2, kPositionType, 1},
                 ValueConstant{3, kQuaternionType, 0}});
        ValueArray* values = ValueArray::CreateFromConstant(layout, allocator);
        ASSERT_NE(values, nullptr);
        values->m_PositionValues[0] = float3(3, 1, 0, 0); // Hips
        values->m_PositionValues[1] = float3(0, 5, 0, 0); // Pelvis
        values->m_QuaternionValues[0] = float4(0, 0, 0, 1);
        animation::SkeletonValueIndex index[3];
        index[1].positionIndex = 1;
        index[2].positionIndex = 0;
        skeleton::SkeletonPose* local = skeleton::CreateSkeletonPose(*avatar->m_RootMotionSkeleton.Get(), allocator);
        skeleton::SkeletonPose* global = skeleton::CreateSkeletonPose(*avatar->m_RootMotionSkeleton.Get(), allocator);
        xform moved;
        moved.t = float3(2, 0, 0, 0);
        animation::ComputeRootMotionBoneChain(*avatar, index, moved, *values, *local, *global);
        // Hips was at (3, 6, 0) in the avatar's frame (Pelvis at y 5); under the root moved by
        // 2 along x with Pelvis back at y 1 it lies at (1, 5, 0) from Pelvis.
        const float3 hipsLocal = values->m_PositionValues[0];
        EXPECT_NEAR(hipsLocal.x, 1.0f, 1e-5f);
        EXPECT_NEAR(hipsLocal.y, 5.0f, 1e-5f);
        EXPECT_NEAR(values->m_PositionValues[1].y, 1.0f, 1e-5f) << "Pelvis written at its default";
        EXPECT_EQ(values->m_QuaternionValues[0].w, 1.0f) << "no rotation index: nothing written";
        skeleton::DestroySkeletonPose(local, allocator);
        skeleton::DestroySkeletonPose(global, allocator);
        DestroyValueArray(values, allocator);
        animation::DestroyAvatarConstant(avatar, allocator);
    }
} // namespace animator_tests

namespace animator_tests
{
    // The builder's walk and the generic avatar it makes: one node per transform in depth-first
    // order, named by its path hash, parented by its transform's parent, posed as the
    // transforms stand; an excluded transform's children are still collected.
    TEST_F(AnimatorFixture, AGenericAvatarIsBuiltFromTheHierarchy)
    {
        Transform* arm = Make("Arm", root);
        Transform* hand = Make("Hand", arm);
        hand->SetLocalPosition(Vector3f(0, 2, 0));
        dynamic_array<TransformEntry> entries(kMemTempAlloc);
        CollectTransforms(*root, entries);
        struct Row
        {
            const char* path;
            Transform* transform;
        } rows[] = {{"", root}, {"Panel", panel}, {"Arm", arm}, {"Arm/Hand", hand}};
        ASSERT_EQ(entries.size(), std::size(rows));
        for (size_t i = 0; i < entries.size(); ++i)
        {
            EXPECT_EQ(entries[i].path, rows[i].path);
            EXPECT_EQ(entries[i].pathHash, i == 0 ? 0u : Hash(rows[i].path));
            EXPECT_EQ(entries[i].transform, rows[i].transform);
        }
        dynamic_array<TransformEntry> some(kMemTempAlloc);
        CollectTransforms(*root, some, {"Arm"});
        ASSERT_EQ(some.size(), 3u);
        EXPECT_EQ(some[2].path, "Arm/Hand") << "the excluded transform's child is still collected";

        ravelon::memory::HeapAllocator allocator(kMemAnimation);
        animation::AvatarConstant* avatar = BuildAvatarFromHierarchy(nullptr, *root->GetGameObjectPtr(), allocator);
        ASSERT_NE(avatar, nullptr);
        const skeleton::Skeleton& s = *avatar->m_AvatarSkeleton.Get();
        ASSERT_EQ(s.m_Count, 4u);
        const int32_t parents[] = {-1, 0, 0, 2};
        for (uint32_t i = 0; i < s.m_Count; ++i)
        {
            EXPECT_EQ(s.m_Node[i].m_ParentId, parents[i]);
            EXPECT_EQ(s.m_ID[i], entries[i].pathHash);
        }
        EXPECT_EQ(avatar->m_DefaultPose.Get()->m_X[3].t.y, 2.0f);
        EXPECT_EQ(avatar->m_RootMotionBoneIndex, -1);
        EXPECT_EQ(avatar->m_SkeletonNameIDArray[3], Hash("Hand"));
        animation::DestroyAvatarConstant(avatar, allocator);

        // A rig of Arm/Hand elsewhere: below Root the best match is Body, which holds an
        // Arm/Hand of its own, by paths and by its children's names alike; a rig of nodes no
        // transform has finds none.
        Transform* body = Make("Body", root);
        Transform* bodyArm = Make("Arm", body);
        Transform* bodyHand = Make("Hand", bodyArm);
        Transform* rig = Make("Rig");
        Transform* rigArm = Make("Arm", rig);
        Transform* rigHand = Make("Hand", rigArm);
        Transform* leg = Make("Leg", rig);
        animation::AvatarConstant* rigAvatar = BuildAvatarFromHierarchy(nullptr, *rig->GetGameObjectPtr(), allocator);
        ASSERT_NE(rigAvatar, nullptr);
        const skeleton::Skeleton& rigSkeleton = *rigAvatar->m_AvatarSkeleton.Get();
        const uint32_t* names = rigAvatar->m_SkeletonNameIDArray.Get();
        EXPECT_EQ(FindAvatarRoot(rigSkeleton, names, rigAvatar->m_SkeletonNameIDCount, *root, true), root)
            << "Root's own Arm/Hand match two nodes first; Body's match no more";
        Destroy(hand);
        Destroy(arm);
        arm = hand = nullptr;
        EXPECT_EQ(FindAvatarRoot(rigSkeleton, names, rigAvatar->m_SkeletonNameIDCount, *root, true), body);
        const uint32_t legOnly[] = {Hash("Leg")};
        EXPECT_EQ(FindAvatarRoot(rigSkeleton, legOnly, 1, *root, false), nullptr);
        EXPECT_EQ(FindAvatarRoot(rigSkeleton, names, rigAvatar->m_SkeletonNameIDCount, *root, false), body);
        animation::DestroyAvatarConstant(rigAvatar, allocator);
        for (Transform* t : {leg, rigHand, rigArm, rig, bodyHand, bodyArm, body})
            Destroy(t);
    }

    // A generic avatar naming a root-motion transform the hierarchy lacks is refused with its
    // message and the game object as context.
    TEST_F(AnimatorFixture, TheBuilderRefusesAnAbsentRootMotionTransform)
    {
        Avatar* avatar = Produce<Avatar>("Walker");
        avatar->GetHumanDescription().m_Skeleton = {avatar_test::HumanoidBone("Root", "", 0, 0, 0),
                                                    avatar_test::HumanoidBone("Panel", "Root", 0, 0, 0)};
        avatar->BuildConstant();
        ASSERT_NE(avatar->GetAvatarConstant(), nullptr);
        avatar->GetHumanDescription().m_RootMotionBoneName = "Pelvis";
        ravelon::memory::HeapAllocator allocator(kMemAnimation);
        EXPECT_EQ(BuildAvatarFromHierarchy(avatar, *root->GetGameObjectPtr(), allocator), nullptr);
        ASSERT_EQ(RecorderErrors().size(), 1u);
        EXPECT_EQ(RecorderErrors()[0], "error: Cannot find root motion transform 'Pelvis'.");
        avatar->GetHumanDescription().m_RootMotionBoneName = "Panel";
        animation::AvatarConstant* built = BuildAvatarFromHierarchy(avatar, *root->GetGameObjectPtr(), allocator);
        ASSERT_NE(built, nullptr);
        EXPECT_EQ(built->m_RootMotionBoneIndex, 1);
        EXPECT_EQ(built->m_RootMotionSkeleton.Get()->m_Count, 2u);
        animation::DestroyAvatarConstant(built, allocator);
    }

    // A stick figure's avatar and its transforms as the description's reference skeleton
    // stands, the first bone the figure's own (parentless) transform.
    class HumanBuilderFixture : public AnimatorFixture
    {
      public:
        void SetUp() override
        {
            AnimatorFixture::SetUp();
            MakeRig();
        }
        void TearDown() override
        {
            DropRig();
            AnimatorFixture::TearDown();
        }
        void MakeRig()
        {
            description = avatar_test::StickFigureDescription();
            avatar = Produce<Avatar>("Stick");
            avatar->GetHumanDescription() = description;
            avatar->BuildConstant();
            for (const SkeletonBone& bone : description.m_Skeleton)
            {
                Transform* t = Make(bone.m_Name.c_str(), Named(bone.m_ParentName.c_str()));
                t->SetLocalPosition(bone.m_Position);
                made.push_back(t);
            }
            CapturedLog().clear();
        }
        // The tops of whatever was made (their children go with them).
        void DropRig()
        {
            std::vector<Transform*> tops;
            for (Transform* t : made)
                if (t->GetParent() == nullptr)
                    tops.push_back(t);
            for (Transform* t : tops)
                Destroy(t);
            made.clear();
        }
        Transform* Named(const char* name) const
        {
            for (Transform* t : made)
                if (std::strcmp(t->GetGameObjectPtr()->GetName(), name) == 0)
                    return t;
            return nullptr;
        }
        Transform* Add(const char* name, const char* parent)
        {
            made.push_back(Make(name, parent != nullptr ? Named(parent) : nullptr));
            return made.back();
        }
        GameObject& Figure() { return *Named("Figure")->GetGameObjectPtr(); }
        // The hips on the figure's own transform, the spine on the pelvis.
        void HipsOnTheFigure()
        {
            HumanDescription& d = avatar->GetHumanDescription();
            d.m_Human[0].m_TransformName = "Figure";
            d.m_Human[7].m_TransformName = "Pelvis";
        }
        // A neck between the ribs and the skull that no skeleton bone names.
        void NeckTheSkeletonLacks()
        {
            Transform* neck = Add("Neck", "Ribs");
            Named("Skull")->SetParent(neck, Transform::kLocalPositionStays);
        }

        HumanDescription description;
        Avatar* avatar = nullptr;
        std::vector<Transform*> made;
    };

    // A human avatar rebuilt from its hierarchy: a node for every transform (a prop the
    // description does not know too), and the human over the transforms that play its bones,
    // which stand as the description's reference skeleton: the same human skeleton, bone
    // indices and joint axes as the avatar built from the description alone.
    TEST_F(HumanBuilderFixture, AHumanAvatarIsRebuiltFromItsHierarchy)
    {
        ASSERT_NE(avatar->GetAvatarConstant(), nullptr);
        ASSERT_TRUE(avatar->GetAvatarConstant()->HasHuman());
        Add("Prop", "HandR");
        ravelon::memory::HeapAllocator allocator(kMemAnimation);
        animation::AvatarConstant* built = BuildAvatarFromHierarchy(avatar, Figure(), allocator);
        ASSERT_NE(built, nullptr) << (RecorderErrors().empty() ? "" : RecorderErrors()[0]);
        EXPECT_TRUE(RecorderErrors().empty());
        EXPECT_EQ(built->m_AvatarSkeleton.Get()->m_Count, uint32_t(description.m_Skeleton.size() + 1));
        EXPECT_EQ(built->m_RootMotionBoneIndex, -1);
        ASSERT_TRUE(built->HasHuman());
        const human::Human& ours = *built->m_Human.Get();
        const human::Human& theirs = *avatar->GetAvatarConstant()->m_Human.Get();
        const skeleton::Skeleton& a = *ours.m_Skeleton.Get();
        const skeleton::Skeleton& b = *theirs.m_Skeleton.Get();
        ASSERT_EQ(a.m_Count, b.m_Count);
        ASSERT_EQ(a.m_AxesCount, b.m_AxesCount);
        for (uint32_t i = 0; i < a.m_Count; ++i)
        {
            EXPECT_EQ(a.m_ID[i], b.m_ID[i]) << i;
            EXPECT_EQ(a.m_Node[i].m_ParentId, b.m_Node[i].m_ParentId) << i;
            EXPECT_EQ(a.m_Node[i].m_AxesId, b.m_Node[i].m_AxesId) << i;
        }
        for (uint32_t k = 0; k < a.m_AxesCount; ++k)
        {
            const ravelon::float4 p = a.m_AxesArray[k].m_PreQ, q = b.m_AxesArray[k].m_PreQ;
            EXPECT_NEAR(p.x, q.x, 1e-6f) << k;
            EXPECT_NEAR(p.y, q.y, 1e-6f) << k;
            EXPECT_NEAR(p.z, q.z, 1e-6f) << k;
            EXPECT_NEAR(p.w, q.w, 1e-6f) << k;
        }
        for (int32_t bone = 0; bone < human::kBodyBoneCount; ++bone)
            EXPECT_EQ(ours.m_HumanBoneIndex[bone], theirs.m_HumanBoneIndex[bone]) << bone;
        EXPECT_EQ(a.m_ID[size_t(ours.m_HumanBoneIndex[human::kHips])], Hash("Pelvis"));
        animation::DestroyAvatarConstant(built, allocator);
    }

    // The rules a human hierarchy must meet, each refused with its message and nothing built; a
    // cleared parent check skips the last two; a parent named like the first bone accepts any.
    TEST_F(HumanBuilderFixture, AHumanHierarchyIsCheckedAgainstItsDescription)
    {
        struct Case
        {
            const char* name;
            std::function<void(HumanBuilderFixture&)> change;
            const char* error; // null: builds
        } cases[] = {
            {"a mapped transform missing",
             [](HumanBuilderFixture& f) { f.avatar->GetHumanDescription().m_Human[8].m_TransformName = "Nowhere"; },
             "Transform 'Nowhere' for human bone 'Chest' not found"},
            {"a mapped transform twice", [](HumanBuilderFixture& f) { f.Add("Skull", "HandL"); },
             "Ambiguous Transform 'Pelvis/Back/Ribs/Skull' and 'Pelvis/Back/Ribs/ArmL/ElbowL/HandL/Skull' found in "
             "hierarchy for human bone 'Head'. Transform name mapped to a human bone must be unique."},
            {"hips without a parent", [](HumanBuilderFixture& f) { f.HipsOnTheFigure(); },
             "Hips bone 'Figure' must have a parent"},
            {"hips whose parent is outside",
             [](HumanBuilderFixture& f)
             {
                 f.HipsOnTheFigure();
                 Transform* stage = f.Add("Stage", nullptr);
                 f.Named("Figure")->SetParent(stage, Transform::kLocalPositionStays);
             },
             "Hips bone parent 'Stage' must be included in the HumanDescription Skeleton"},
            {"a bone below another limb",
             [](HumanBuilderFixture& f)
             { f.Named("FootL")->SetParent(f.Named("ShinR"), Transform::kLocalPositionStays); },
             "Transform 'ShinL' is not an ancestor of 'FootL'"},
            {"a transform the skeleton lacks", [](HumanBuilderFixture& f) { f.NeckTheSkeletonLacks(); },
             "Transform 'Neck' not found in HumanDescription."},
            {"no parent check",
             [](HumanBuilderFixture& f)
             {
                 f.NeckTheSkeletonLacks();
                 f.avatar->GetHumanDescription().m_SkeletonHasParents = false;
             },
             nullptr},
            {"another parent",
             [](HumanBuilderFixture& f)
             { f.Named("ArmL")->SetParent(f.Named("Back"), Transform::kLocalPositionStays); },
             "Parent for 'ArmL' differs from one found in HumanDescription. 'Back' was found instead of 'Ribs'."},
            {"a parent named like the first bone",
             [](HumanBuilderFixture& f)
             {
                 f.avatar->GetHumanDescription().m_Skeleton.push_back(
                     avatar_test::HumanoidBone("Offset", "Figure", 0, 0, 0));
                 Transform* offset = f.Add("Offset", "Figure");
                 f.Named("Pelvis")->SetParent(offset, Transform::kLocalPositionStays);
             },
             nullptr},
        };
        for (const Case& c : cases)
        {
            DropRig();
            MakeRig();
            c.change(*this);
            ravelon::memory::HeapAllocator allocator(kMemAnimation);
            animation::AvatarConstant* built = BuildAvatarFromHierarchy(avatar, Figure(), allocator);
            const std::vector<std::string> errors = RecorderErrors();
            if (c.error == nullptr)
            {
                EXPECT_NE(built, nullptr) << c.name << ": " << (errors.empty() ? "" : errors[0]);
                EXPECT_TRUE(errors.empty()) << c.name;
            }
            else
            {
                EXPECT_EQ(built, nullptr) << c.name;
                ASSERT_EQ(errors.size(), 1u) << c.name;
                EXPECT_EQ(errors[0], std::string("error: ") + c.error) << c.name;
            }
            if (built != nullptr)
                animation::DestroyAvatarConstant(built, allocator);
        }
    }
} // namespace animator_tests
