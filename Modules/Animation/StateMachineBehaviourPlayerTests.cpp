// Which method of a state-machine behaviour class answers a message: the accepted shapes of
// the state and state-machine messages, other types refused, other counts taken as they are,
// methods found in base classes below StateMachineBehaviour and never in it.
#include "Modules/Animation/StateMachineBehaviourPlayer.h"
#include "Modules/Animation/AnimationScriptingClasses.h"
#include "Modules/Animation/Director/AnimationPlayable.h"
#include "Runtime/Director/Core/DirectorManager.h"
#include "Runtime/Director/Core/PlayableGraph.h"

#include "KolviEngine/Animator.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/Tests/ScriptingTestFixture.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"
#include "xk/register.h"

#include <cstring>

namespace BehaviourMessageTest
{
    using KolviEngine::Animator;
    using KolviEngine::AnimatorStateInfo;
    using KolviEngine::Animations::AnimatorControllerPlayable;
    using xk::Ref;

    class ShortEnter : public KolviEngine::StateMachineBehaviour
    {
        XK_CLASS(ShortEnter, KolviEngine::StateMachineBehaviour)
      public:
        void ctor() { StateMachineBehaviour::ctor(); }
        void OnStateEnter(Ref<Animator>, AnimatorStateInfo, int32_t) override {}
    };
    class LongEnter : public KolviEngine::StateMachineBehaviour
    {
        XK_CLASS(LongEnter, KolviEngine::StateMachineBehaviour)
      public:
        void ctor() { StateMachineBehaviour::ctor(); }
        void OnStateEnter(Ref<Animator>, AnimatorStateInfo, int32_t, AnimatorControllerPlayable) override {}
    };
    class SwappedEnter : public KolviEngine::StateMachineBehaviour
    {
        XK_CLASS(SwappedEnter, KolviEngine::StateMachineBehaviour)
      public:
        void ctor() { StateMachineBehaviour::ctor(); }
        void OnStateEnter(Ref<Animator>, int32_t, AnimatorStateInfo) {}
    };
    class BareEnter : public KolviEngine::StateMachineBehaviour
    {
        XK_CLASS(BareEnter, KolviEngine::StateMachineBehaviour)
      public:
        void ctor() { StateMachineBehaviour::ctor(); }
        void OnStateEnter() {}
    };
    class InheritedEnter : public ShortEnter
    {
        XK_CLASS(InheritedEnter, ShortEnter)
      public:
        void ctor() { ShortEnter::ctor(); }
    };
    class MachineMessages : public KolviEngine::StateMachineBehaviour
    {
        XK_CLASS(MachineMessages, KolviEngine::StateMachineBehaviour)
      public:
        void ctor() { StateMachineBehaviour::ctor(); }
        void OnStateMachineEnter(Ref<Animator>, int32_t) override {}
        void OnStateMachineExit(int32_t, Ref<Animator>) {}
    };
    // Not a behaviour: its method of the same name answers nothing.
    class Bystander : public System::Object
    {
        XK_CLASS(Bystander, System::Object)
      public:
        void ctor() {}
        void OnStateEnter(Ref<Animator>, AnimatorStateInfo, int32_t) {}
    };
} // namespace BehaviourMessageTest

// clang-format off
XK_BEGIN_CLASS(BehaviourMessageTest::ShortEnter, "KolviTestScripts.dll", "KolviTests", "BehaviourShortEnter", xk::TA_Public)
    XK_CTOR()
    XK_METHOD_SIG(OnStateEnter, void(Ref<KolviEngine::Animator>, KolviEngine::AnimatorStateInfo, int32_t), xk::MA_Public | xk::MA_Virtual)
XK_END_CLASS()
XK_BEGIN_CLASS(BehaviourMessageTest::LongEnter, "KolviTestScripts.dll", "KolviTests", "BehaviourLongEnter", xk::TA_Public)
    XK_CTOR()
    XK_METHOD_SIG(OnStateEnter, void(Ref<KolviEngine::Animator>, KolviEngine::AnimatorStateInfo, int32_t, KolviEngine::Animations::AnimatorControllerPlayable), xk::MA_Public | xk::MA_Virtual)
XK_END_CLASS()
XK_BEGIN_CLASS(BehaviourMessageTest::SwappedEnter, "KolviTestScripts.dll", "KolviTests", "BehaviourSwappedEnter", xk::TA_Public)
    XK_CTOR()
    XK_METHOD_SIG(OnStateEnter, void(Ref<KolviEngine::Animator>, int32_t, KolviEngine::AnimatorStateInfo), xk::MA_Public)
XK_END_CLASS()
XK_BEGIN_CLASS(BehaviourMessageTest::BareEnter, "KolviTestScripts.dll", "KolviTests", "BehaviourBareEnter", xk::TA_Public)
    XK_CTOR()
    XK_METHOD_SIG(OnStateEnter, void(), xk::MA_Public)
XK_END_CLASS()
XK_BEGIN_CLASS(BehaviourMessageTest::InheritedEnter, "KolviTestScripts.dll", "KolviTests", "BehaviourInheritedEnter", xk::TA_Public)
    XK_CTOR()
XK_END_CLASS()
XK_BEGIN_CLASS(BehaviourMessageTest::MachineMessages, "KolviTestScripts.dll", "KolviTests", "BehaviourMachineMessages", xk::TA_Public)
    XK_CTOR()
    XK_METHOD_SIG(OnStateMachineEnter, void(Ref<KolviEngine::Animator>, int32_t), xk::MA_Public | xk::MA_Virtual)
    XK_METHOD_SIG(OnStateMachineExit, void(int32_t, Ref<KolviEngine::Animator>), xk::MA_Public)
XK_END_CLASS()
XK_BEGIN_CLASS(BehaviourMessageTest::Bystander, "KolviTestScripts.dll", "KolviTests", "BehaviourBystander", xk::TA_Public)
    XK_CTOR()
    XK_METHOD_SIG(OnStateEnter, void(Ref<KolviEngine::Animator>, KolviEngine::AnimatorStateInfo, int32_t), xk::MA_Public)
XK_END_CLASS()
// clang-format on

namespace behaviour_message_tests
{
    class BehaviourMessageTest : public ScriptingTest
    {
    };

    TEST_F(BehaviourMessageTest, OnlyTheAcceptedShapesOfAMessageAnswerIt)
    {
        struct Case
        {
            const char* className;
            int slot;
            // -1: no method answers; otherwise the found method's parameter count and class.
            int parameters;
            const char* owner;
        } cases[] = {
            {"BehaviourShortEnter", kOnStateEnterSlot, 3, "BehaviourShortEnter"},
            {"BehaviourLongEnter", kOnStateEnterSlot, 4, "BehaviourLongEnter"},
            {"BehaviourSwappedEnter", kOnStateEnterSlot, -1, nullptr},
            {"BehaviourBareEnter", kOnStateEnterSlot, 0, "BehaviourBareEnter"},
            {"BehaviourInheritedEnter", kOnStateEnterSlot, 3, "BehaviourShortEnter"},
            {"BehaviourShortEnter", kOnStateExitSlot, -1, nullptr},
            {"BehaviourMachineMessages", kOnStateMachineEnterSlot, 2, "BehaviourMachineMessages"},
            {"BehaviourMachineMessages", kOnStateMachineExitSlot, -1, nullptr},
            {"BehaviourBystander", kOnStateEnterSlot, -1, nullptr},
            {"BehaviourShortEnter", 20, -1, nullptr},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(testing::Message() << c.className << " slot " << c.slot);
            ScriptingClassPtr klass = TestClass(c.className);
            ASSERT_NE(klass, nullptr);
            ScriptingMethodPtr method = FindStateMachineBehaviourMethod(klass, c.slot);
            if (c.parameters < 0)
            {
                EXPECT_EQ(method, nullptr);
                continue;
            }
            ASSERT_NE(method, nullptr);
            EXPECT_EQ(ScriptingMethodGetParamCount(method), c.parameters);
            EXPECT_STREQ(ScriptingClassGetName(ScriptingMethodGetClass(method)), c.owner);
        }
        // The base class's own empty bodies never answer.
        ScriptingClassPtr base =
            LookupScriptingClass("KolviEngine.AnimationModule.dll", "KolviEngine", "StateMachineBehaviour");
        ASSERT_NE(base, nullptr);
        EXPECT_EQ(FindStateMachineBehaviourMethod(base, kOnStateEnterSlot), nullptr);
    }

    // An animation output answers as the module's managed output class, and as no other.
    TEST_F(BehaviourMessageTest, AnAnimationOutputIsOfItsManagedClass)
    {
        const AnimationScriptingClasses& classes = GetAnimationScriptingClasses();
        ASSERT_NE(classes.animationPlayableOutput, nullptr);
        DestroyDirectorManager();
        DirectorManager& director = CreateDirectorManager();
        PlayableGraph* graph = director.CreateGraph("Outputs");
        ASSERT_NE(graph, nullptr);
        AnimationPlayableOutput* output = CreateAnimationPlayableOutput(*graph);
        ASSERT_NE(output, nullptr);
        EXPECT_TRUE(output->IsOutputOfType(classes.animationPlayableOutput));
        EXPECT_FALSE(output->IsOutputOfType(classes.animationClipPlayable));
        DestroyDirectorManager();
    }
} // namespace behaviour_message_tests
