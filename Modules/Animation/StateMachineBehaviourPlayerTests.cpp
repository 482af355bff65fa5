// Which method of a state-machine behaviour class answers a message: the accepted shapes of
// the state and state-machine messages, other types refused, other counts taken as they are,
// methods found in base classes below StateMachineBehaviour and never in it.
#include "Modules/Animation/StateMachineBehaviourPlayer.h"
#include "Modules/Animation/RavelonAnimation.h"
#include "Runtime/Core/Services/IAnimation.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Modules/Animation/AnimationScriptingClasses.h"
#include "Modules/Animation/Director/AnimationClipPlayable.h"
#include "Modules/Animation/Director/AnimationPlayable.h"
#include "Modules/Animation/Director/AnimatorControllerPlayable.h"
#include "Runtime/Director/Core/DirectorManager.h"
#include "Runtime/Director/Core/PlayableGraph.h"

#include "KolviEngine/Animator.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/Tests/ScriptingTestFixture.h"
#include "Runtime/Scripting/Tests/Scripts/TestScriptEvents.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Modules/Animation/AnimatorController.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"
#include "xk/register.h"

#include <cstring>
#include <string>
#include <vector>

namespace BehaviourMessageTest
{
    using KolviEngine::Animator;
    using KolviEngine::AnimatorStateInfo;
    using KolviEngine::Animations::AnimatorControllerPlayable;
    using xk::Ref;

    // Declares the three-parameter form of the message. The signature equals the base's virtual,
    // so it is an override, and the lookup has to return this method rather than the empty body it
    // replaces.
    class ShortEnter : public KolviEngine::StateMachineBehaviour
    {
        XK_CLASS(ShortEnter, KolviEngine::StateMachineBehaviour)
      public:
        void ctor() { StateMachineBehaviour::ctor(); }
        void OnStateEnter(Ref<Animator>, AnimatorStateInfo, int32_t) override {}
    };
    // Declares the form with the controller playable as a fourth parameter, the longest one the
    // message accepts.
    class LongEnter : public KolviEngine::StateMachineBehaviour
    {
        XK_CLASS(LongEnter, KolviEngine::StateMachineBehaviour)
      public:
        void ctor() { StateMachineBehaviour::ctor(); }
        void OnStateEnter(Ref<Animator>, AnimatorStateInfo, int32_t, AnimatorControllerPlayable) override {}
    };
    // Has the right parameter count with the last two types exchanged. It therefore overrides
    // nothing and is a new method under the message's name, which shows that a count of three
    // alone is not enough.
    class SwappedEnter : public KolviEngine::StateMachineBehaviour
    {
        XK_CLASS(SwappedEnter, KolviEngine::StateMachineBehaviour)
      public:
        void ctor() { StateMachineBehaviour::ctor(); }
        void OnStateEnter(Ref<Animator>, int32_t, AnimatorStateInfo) {}
    };
    // Takes no parameters. Types are compared only for the counts the message knows, three and
    // four, so a count of zero is taken as it is.
    class BareEnter : public KolviEngine::StateMachineBehaviour
    {
        XK_CLASS(BareEnter, KolviEngine::StateMachineBehaviour)
      public:
        void ctor() { StateMachineBehaviour::ctor(); }
        void OnStateEnter() {}
    };
    // Declares no message method of its own, so the search has to climb one class to find the one
    // in ShortEnter.
    class InheritedEnter : public ShortEnter
    {
        XK_CLASS(InheritedEnter, ShortEnter)
      public:
        void ctor() { ShortEnter::ctor(); }
    };
    // Pairs an accepted state-machine method with a refused one: the enter message has the two
    // expected types in order, the exit message has the same two reversed.
    class MachineMessages : public KolviEngine::StateMachineBehaviour
    {
        XK_CLASS(MachineMessages, KolviEngine::StateMachineBehaviour)
      public:
        void ctor() { StateMachineBehaviour::ctor(); }
        void OnStateMachineEnter(Ref<Animator>, int32_t) override {}
        void OnStateMachineExit(int32_t, Ref<Animator>) {}
    };
    // Records each call it answers.
    class CountingEnter : public KolviEngine::StateMachineBehaviour
    {
        XK_CLASS(CountingEnter, KolviEngine::StateMachineBehaviour)
      public:
        void ctor() { StateMachineBehaviour::ctor(); }
        void OnStateEnter(Ref<Animator>, AnimatorStateInfo, int32_t layer) override
        {
            // Writes the layer into the event, so a test can tell that the argument arrived as
            // well as that the call happened.
            TestScriptEvents().push_back("enter:" + std::to_string(layer));
        }
    };
    // More parameters than the message has: found, never called.
    class FiveEnter : public KolviEngine::StateMachineBehaviour
    {
        XK_CLASS(FiveEnter, KolviEngine::StateMachineBehaviour)
      public:
        void ctor() { StateMachineBehaviour::ctor(); }
        // One parameter more than the four a state message can supply. The count is outside three
        // and four, so the lookup does not compare types, and it is the sending step that has to
        // turn the method down.
        void OnStateEnter(Ref<Animator>, AnimatorStateInfo, int32_t, AnimatorControllerPlayable, int32_t)
        {
            TestScriptEvents().push_back("five");
        }
    };
    // Classes whose script caches are first made while the module runs, and after it stopped.
    class MadeWhileRunning : public KolviEngine::StateMachineBehaviour
    {
        XK_CLASS(MadeWhileRunning, KolviEngine::StateMachineBehaviour)
      public:
        void ctor() { StateMachineBehaviour::ctor(); }
    };
    class MadeWhileStopped : public KolviEngine::StateMachineBehaviour
    {
        XK_CLASS(MadeWhileStopped, KolviEngine::StateMachineBehaviour)
      public:
        void ctor() { StateMachineBehaviour::ctor(); }
    };
    // Not a behaviour: its method of the same name answers nothing.
    class Bystander : public System::Object
    {
        XK_CLASS(Bystander, System::Object)
      public:
        void ctor() {}
        // Has exactly the accepted three-parameter signature, so only the class not deriving from
        // StateMachineBehaviour can be the reason it is refused.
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
XK_BEGIN_CLASS(BehaviourMessageTest::CountingEnter, "KolviTestScripts.dll", "KolviTests", "BehaviourCountingEnter", xk::TA_Public)
    XK_CTOR()
    XK_METHOD_SIG(OnStateEnter, void(Ref<KolviEngine::Animator>, KolviEngine::AnimatorStateInfo, int32_t), xk::MA_Public | xk::MA_Virtual)
XK_END_CLASS()
XK_BEGIN_CLASS(BehaviourMessageTest::FiveEnter, "KolviTestScripts.dll", "KolviTests", "BehaviourFiveEnter", xk::TA_Public)
    XK_CTOR()
    XK_METHOD_SIG(OnStateEnter, void(Ref<KolviEngine::Animator>, KolviEngine::AnimatorStateInfo, int32_t, KolviEngine::Animations::AnimatorControllerPlayable, int32_t), xk::MA_Public)
XK_END_CLASS()
XK_BEGIN_CLASS(BehaviourMessageTest::MadeWhileRunning, "KolviTestScripts.dll", "KolviTests", "BehaviourMadeWhileRunning", xk::TA_Public)
    XK_CTOR()
XK_END_CLASS()
XK_BEGIN_CLASS(BehaviourMessageTest::MadeWhileStopped, "KolviTestScripts.dll", "KolviTests", "BehaviourMadeWhileStopped", xk::TA_Public)
    XK_CTOR()
XK_END_CLASS()
XK_BEGIN_CLASS(BehaviourMessageTest::Bystander, "KolviTestScripts.dll", "KolviTests", "BehaviourBystander", xk::TA_Public)
    XK_CTOR()
    XK_METHOD_SIG(OnStateEnter, void(Ref<KolviEngine::Animator>, KolviEngine::AnimatorStateInfo, int32_t), xk::MA_Public)
XK_END_CLASS()
// clang-format on

namespace behaviour_message_tests
{
    // An empty fixture that gives these tests their own suite name. It sits in a namespace of its
    // own because the global scope already has a namespace called BehaviourMessageTest, and a
    // class there could not share that name.
    class BehaviourMessageTest : public ScriptingTest
    {
    };

    // Runs one table of class and slot pairs through the lookup, then asks for
    // StateMachineBehaviour itself.
    TEST_F(BehaviourMessageTest, OnlyTheAcceptedShapesOfAMessageAnswerIt)
    {
        struct Case
        {
            const char* className;
            // One of the method slots 21 to 27. The last row uses 20, just below the first, to
            // show that a slot outside the messages finds nothing.
            int slot;
            // -1: no method answers; otherwise the found method's parameter count and class.
            int parameters;
            // The class that declares the method, which differs from className when the method is
            // inherited: BehaviourInheritedEnter expects BehaviourShortEnter here.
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
        // The row asking BehaviourShortEnter for the exit slot matters as much as the refused
        // shapes: the class has no exit method, and the base's empty one must not be returned in
        // its place.
        for (const Case& c : cases)
        {
            // Every row goes through the same checks, so the class and slot are attached to a
            // failure to tell which row it came from.
            SCOPED_TRACE(testing::Message() << c.className << " slot " << c.slot);
            ScriptingClassPtr klass = TestClass(c.className);
            ASSERT_NE(klass, nullptr);
            ScriptingMethodPtr method = FindStateMachineBehaviourMethod(klass, c.slot);
            if (c.parameters < 0)
            {
                // A refused row ends here, since there is no method whose parameter count or class
                // could be read.
                EXPECT_EQ(method, nullptr);
                continue;
            }
            // Stops the test on null, because the next two checks read from the method.
            ASSERT_NE(method, nullptr);
            EXPECT_EQ(ScriptingMethodGetParamCount(method), c.parameters);
            // Compares the text of the names, not the pointers.
            EXPECT_STREQ(ScriptingClassGetName(ScriptingMethodGetClass(method)), c.owner);
        }
        // The base class's own empty bodies never answer.
        ScriptingClassPtr base =
            LookupScriptingClass("KolviEngine.AnimationModule.dll", "KolviEngine", "StateMachineBehaviour");
        ASSERT_NE(base, nullptr);
        // The base class does have a method of this name, so null here means that the search stops
        // before reaching it.
        EXPECT_EQ(FindStateMachineBehaviourMethod(base, kOnStateEnterSlot), nullptr);
    }

    // The controller's side of the player: a behaviour table and the instances it indexes.
    class TableSender final : public IStateMachineBehaviourSender
    {
      public:
        // Stays true throughout, so a run is never cut short by the sender becoming invalid.
        bool IsValid() const override { return true; }
        // Derived from the array itself, so the two answers cannot disagree.
        bool HasBehaviourInstances() const override { return !instances.empty(); }
        const dynamic_array<int32_t>& GetBehaviourInstances() const override { return instances; }
        const StateMachineBehaviourVectorDescription* GetBehaviourTable() const override { return &table; }

        // Filled directly by the test. The getters hand out references and pointers to these two
        // members, so the sender has to live as long as the player uses it.
        dynamic_array<int32_t> instances{kMemTempAlloc};
        StateMachineBehaviourVectorDescription table;
    };

    // The module's start has every script cache made from then on tell whether its class is a
    // state-machine behaviour (which the behaviour's messages and lifetime follow); its stop
    // takes that away again.
    TEST_F(BehaviourMessageTest, ScriptCachesKnowStateMachineBehavioursWhileTheModuleRuns)
    {
        // Remembers whether the module was running, so that the test can leave it as it was found.
        const bool wasRunning = !IAnimation::IsNull();
        RavelonAnimation::Publish();
        // The order matters: the record notes what its class is when it is made, so it has to be
        // made after Publish.
        MonoScriptCache* running = MonoScriptCache::GetOrCreate(TestClass("BehaviourMadeWhileRunning"), nullptr, 0);
        ASSERT_NE(running, nullptr);
        EXPECT_TRUE(running->IsStateMachineBehaviour());
        RavelonAnimation::Withdraw();
        // Uses a second class because the first already has a record from the running module, and
        // only a record made after Withdraw can show the difference.
        MonoScriptCache* stopped = MonoScriptCache::GetOrCreate(TestClass("BehaviourMadeWhileStopped"), nullptr, 0);
        ASSERT_NE(stopped, nullptr);
        EXPECT_FALSE(stopped->IsStateMachineBehaviour());
        // Gives back both records obtained above, once nothing reads them any more.
        running->Release();
        stopped->Release();
        if (wasRunning)
            RavelonAnimation::Publish();
    }

    // Each behaviour of a state's run is called when it is one of the instances, has the
    // message's method and takes no more than the message has; an unknown message calls none.
    TEST_F(BehaviourMessageTest, AStateMessageCallsTheRunsBehavioursThatCanTakeIt)
    {
        // Comes before any behaviour is given its class, since the message names have to be known
        // before script records are built.
        RegisterStateMachineBehaviourMessages();
        std::vector<MonoBehaviour*> made;
        // Makes a behaviour of the named test class, keeps the pointer for the cleanup at the end
        // and returns the instance ID, which is what the sender's array holds.
        const auto make = [&](const char* className)
        {
            MonoBehaviour* behaviour = Object::Produce<MonoBehaviour>();
            behaviour->SetScriptClass(TestClass(className));
            made.push_back(behaviour);
            return behaviour->GetInstanceID();
        };
        TableSender sender;
        // Instances 0..4: the counting one at 3, a five-parameter one at 1.
        sender.instances.push_back(0);
        // The zeros around the two real behaviours make an instance's index differ from its place
        // in the run, so mixing up the two would call the wrong one or none.
        sender.instances.push_back(make("BehaviourFiveEnter"));
        sender.instances.push_back(0);
        sender.instances.push_back(make("BehaviourCountingEnter"));
        sender.instances.push_back(0);
        constexpr uint32_t kState = 0x1234u;
        // The state's run names instances 3, 7 (past the array) and 1.
        sender.table.m_StateMachineBehaviourIndices = {3, 7, 1};
        // A run is found by state and layer together. The state ID is the value later put into the
        // info's fullPathHash, and the layer is the one passed to SendStateMessage.
        StateKey key;
        key.m_StateID = kState;
        key.m_LayerIndex = 2;
        StateRange range;
        // Start 0 and count 3 cover the whole index list {3, 7, 1}.
        range.m_StartIndex = 0;
        range.m_Count = 3;
        sender.table.m_StateMachineBehaviourRanges = {{key, range}};
        // The animator and the controller playable stay null. That is enough here, because the one
        // behaviour method that gets called reads nothing but its layer.
        StateMachineBehaviourPlayer player;
        player.sender = &sender;
        AnimatorStateInfo info{};
        info.fullPathHash = kState;

        TestScriptEvents().clear();
        Logs().clear();
        // Index 3 reaches the counting behaviour, which records its call; 7 lies past the five
        // instances and is passed over; 1 reaches the five-parameter behaviour, which is logged
        // instead of called. One completed call is enough for a true result.
        EXPECT_TRUE(player.SendStateMessage(info, 2, 1));
        // The exact text shows one call, made with layer 2, and no "five" entry.
        EXPECT_EQ(TestScriptEventsJoined(), "enter:2");
        EXPECT_EQ(CountLogsContaining("OnStateEnter of BehaviourFiveEnter takes 5 parameters"), 1);
        // Another layer has no run.
        TestScriptEvents().clear();
        // The state is the same, but the only run is keyed to layer 2, so layer 1 finds nothing to
        // call and the result is false.
        EXPECT_FALSE(player.SendStateMessage(info, 1, 1));
        EXPECT_EQ(TestScriptEventsJoined(), "");
        // Two bits are no message: each candidate is warned about, none is called.
        Logs().clear();
        // 5 is 1 | 4, the enter and update messages together; an ID has to be exactly one of the
        // message values.
        EXPECT_FALSE(player.SendStateMessage(info, 2, 5));
        EXPECT_EQ(TestScriptEventsJoined(), "");
        // Two warnings for a run of three indices, because index 7 names no instance and so is not
        // a candidate.
        EXPECT_EQ(CountLogsContaining("Unknown Message ID: 5"), 2);
        // The test made these objects and destroys them itself; the sender holds only their IDs.
        for (MonoBehaviour* behaviour : made)
            Object::DestroyAndFree(behaviour);
    }

    // An animation output answers as the module's managed output class, and as no other.
    TEST_F(BehaviourMessageTest, AnAnimationOutputIsOfItsManagedClass)
    {
        const AnimationScriptingClasses& classes = GetAnimationScriptingClasses();
        // The managed class has to be there first, or the type checks below would be comparing
        // against null.
        ASSERT_NE(classes.animationPlayableOutput, nullptr);
        // Drops any director left from before, so the graph is made in a new one.
        DestroyDirectorManager();
        DirectorManager& director = CreateDirectorManager();
        PlayableGraph* graph = director.CreateGraph("Outputs");
        ASSERT_NE(graph, nullptr);
        AnimationPlayableOutput* output = CreateAnimationPlayableOutput(*graph);
        ASSERT_NE(output, nullptr);
        EXPECT_TRUE(output->IsOutputOfType(classes.animationPlayableOutput));
        // The clip playable's class comes from the same module but describes a playable, so an
        // output must not answer to it.
        EXPECT_FALSE(output->IsOutputOfType(classes.animationClipPlayable));
        // Ends the test without a director; the graph and its output are not destroyed one by one.
        DestroyDirectorManager();
    }

    // An animation playable answers for its own managed class and, through the base playable's
    // test, for the core Playable class every playable is; for another playable class it does not.
    TEST_F(BehaviourMessageTest, AnAnimationPlayableIsOfItsOwnClassAndOfTheBasePlayableClass)
    {
        const AnimationScriptingClasses& classes = GetAnimationScriptingClasses();
        ASSERT_NE(classes.animationClipPlayable, nullptr);
        // Looked up by name in the core module, because the class belongs there and not to the
        // animation classes fetched above.
        ScriptingClassPtr playable =
            LookupScriptingClass("KolviEngine.CoreModule.dll", "KolviEngine.Playables", "Playable");
        ASSERT_NE(playable, nullptr);
        DestroyDirectorManager();
        DirectorManager& director = CreateDirectorManager();
        PlayableGraph* graph = director.CreateGraph("Playables");
        ASSERT_NE(graph, nullptr);
        AnimationClipPlayable* clip = CreatePlayable<AnimationClipPlayable>(*graph, kAnimationOutputKind, 0);
        ASSERT_NE(clip, nullptr);
        // The type it reports is the most derived one, while the checks that follow also accept
        // the base class.
        EXPECT_EQ(clip->GetPlayableType(), classes.animationClipPlayable);
        EXPECT_TRUE(clip->IsPlayableOfType(classes.animationClipPlayable));
        EXPECT_TRUE(clip->IsPlayableOfType(playable));
        // The mixer's class is another animation playable class, so sharing the Playable base must
        // not be enough to match.
        EXPECT_FALSE(clip->IsPlayableOfType(classes.animationMixerPlayable));
        // Null stands for no class at all and must not count as a match.
        EXPECT_FALSE(clip->IsPlayableOfType(nullptr));
        DestroyDirectorManager();
    }
} // namespace behaviour_message_tests
