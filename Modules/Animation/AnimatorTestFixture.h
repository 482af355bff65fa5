#pragma once
// The animator tests' fixture: a hierarchy Root / Panel with an animator on Root playing a
// small controller, stepped through the frame pipeline, with the names' hashes and the
// recorder's errors the animator's test files read, and the fixture of the jobs reading and
// writing through stream handles.

#include "Modules/Animation/AnimationTestSupport.h"
#include "Modules/Animation/Animator.h"
#include "Modules/Animation/AnimatorController.h"
#include "Modules/Animation/AnimatorEvaluation.h"
#include "Modules/Animation/Constraints/Constraint.h"
#include "Modules/Animation/Director/AnimatorControllerPlayable.h"
#include "Modules/Animation/RavelonAnimation.h"
#include "Modules/Animation/ravelon/ConstantBuilderTestSupport.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Director/Core/DirectorManager.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Transform/TransformTestFixture.h"
#include "Runtime/Utilities/CRC32.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace animator_tests
{
    using namespace animation_test;

    using namespace ravelon;

    inline uint32_t Hash(const char* name)
    {
        return CRC32::Compute(name, std::strlen(name));
    }

    inline std::vector<std::string> RecorderErrors()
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

    inline float DegreesBetween(const Quaternionf& a, const Quaternionf& b)
    {
        const float d = std::fabs(a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w);
        return 2.0f * std::acos(std::min(d, 1.0f)) * 57.29578f;
    }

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
} // namespace animator_tests
