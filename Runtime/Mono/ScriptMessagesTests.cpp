/*
 * Runs the script message, destroy, search and creation functions against managed test classes,
 * then covers engine messages, attribute usage, the collection marker and coroutines that wait for
 * operations. The usual pattern is to build game objects, add scripts, clear the shared event log,
 * act and compare the joined log, where each entry is a short script prefix and an event name. The
 * clear comes after the set-up because adding, enabling or running a script may already write
 * events. ScriptMessagesTest registers what the tests need and destroys the objects they leave
 * behind. Tests that change shared settings, such as play mode, restrictions or converters, put
 * them back themselves.
 */
#include "Runtime/Scripting/Tests/ScriptingTestFixture.h"

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Callbacks/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/PreloadManager/PreloadManagerOperation.h"
#include "Runtime/Profiler/ProfilerManager.h"
#include "Runtime/Mono/LazyScriptCache.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoBehaviourMessageArguments.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptMessages.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/Generated/CoreScriptingClasses.h"
#include "Runtime/Scripting/ManagedAttributeManager.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingArguments.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingProfiler.h"
#include "Runtime/Scripting/Tests/Scripts/TestScriptEvents.h"
#include "Runtime/ScriptingBackend/InternalCallRegistration.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"
#include "Runtime/Transform/Transform.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace
{
    // The type is made and registered on the first call, because kTestCollision below asks for it
    // during static initialization. Later calls return the same pointer, which lets the tests use
    // it as the key of a converter.
    Kolvi::Type* TestCollisionType()
    {
        static Kolvi::Type* s_Type = []
        {
            static Kolvi::Type type;
            RegisterNonObjectType(&type, 100100, "TestCollision");
            return &type;
        }();
        return s_Type;
    }

    MessageIdentifier kTestAlways("OnTestAlways",
                                  MessageIdentifier::Options(MessageIdentifier::kSendToScripts |
                                                             MessageIdentifier::kUseNotificationManager));
    // Differs from kTestAlways in that a disabled behaviour does not receive it; one test sends
    // both to the same receiver to show this.
    MessageIdentifier kTestEnabledOnly("OnTestEnabledOnly", MessageIdentifier::kSendToScriptsAndDontSendToDisabled);
    MessageIdentifier kTestCollision("OnTestCollision", MessageIdentifier::kSendToScripts, TestCollisionType());
    // The script's handler for this message takes a String, so a test can send one object that
    // fits and one that does not, both under the same native data type.
    MessageIdentifier kTestTyped("OnTestTyped", MessageIdentifier::kSendToScripts,
                                 Scripting::GetManagedObjectMessageDataType());
    MessageIdentifier kTestObject("OnTestObject", MessageIdentifier::kSendToScripts,
                                  Scripting::GetManagedObjectMessageDataType());

    // Called from managed test code to destroy the caller's game object at once, in the middle of
    // the caller's own method. The cast below is unchecked, so `self` must wrap a component.
    void DestroyGameObjectHook(ScriptingObjectPtr self)
    {
        Object* object = Scripting::GetEngineObjectFromWrapper(self);
        if (object != nullptr)
            GameObjectUtility::DestroyObjectIfAllowed(static_cast<Kolvi::Component*>(object)->GetGameObjectPtr());
    }

    // A native behaviour (no script): Destroy disables those too.
    class MessagesTestNativeBehaviour : public Behaviour
    {
        DECLARE_OBJECT_CLASS(MessagesTestNativeBehaviour, Behaviour)
      public:
        MessagesTestNativeBehaviour(MemLabelId label, ObjectCreationMode mode) : Behaviour(label, mode) {}
    };
    IMPLEMENT_REGISTER_CLASS(MessagesTestNativeBehaviour, "MessagesTestNativeBehaviour", 95410)

    ScriptingObjectPtr ConvertTestCollision(const MessageData&)
    {
        // The message data is ignored, since the test only needs some managed object to come out
        // of the conversion.
        return ScriptingStringNew("hit");
    }

    class ScriptMessagesTest : public ScriptingTest
    {
      protected:
        void SetUp() override
        {
            ScriptingTest::SetUp();
            RegisterTransformModule();
            RegisterClass_MessagesTestNativeBehaviour();
            // SetUp runs before every test, while the internal call is to be registered only once
            // in the process, hence the static flag.
            static bool s_Hooked = false;
            if (!s_Hooked)
            {
                s_Hooked = true;
                Scripting::RegisterInternalCall("KolviTests.MessageHooks::DestroyGameObject", &DestroyGameObjectHook);
            }
        }

        // Parenting goes through Transform, so tests that build hierarchies use this helper. The
        // ID is recorded for TearDown, and a test may still destroy the object itself.
        GameObject* MakeWithTransform(const char* name)
        {
            GameObject* go = GameObjectUtility::CreateGameObject(name, "Transform", nullptr);
            m_Owned.push_back(go->GetInstanceID());
            return go;
        }

        MonoBehaviour* Add(GameObject& go, const char* className)
        {
            return AddScriptComponent(go, TestClass(className));
        }

        // Walks IDs rather than pointers, because a test may have destroyed an object already, or
        // its parent may have taken it along a moment ago. Such IDs resolve to null and are
        // skipped. The objects go before the base fixture tears down what they run on.
        void TearDown() override
        {
            for (int32_t id : m_Owned)
                if (Object* object = Object::IDToPointer(id))
                    GameObjectUtility::DestroyObjectHighLevel(object);
            m_Owned.clear();
            ScriptingTest::TearDown();
        }

        std::vector<int32_t> m_Owned;
    };

    // ---- SendMessage / BroadcastMessage -------------------------------------------------------

    TEST_F(ScriptMessagesTest, SendMessage_InactiveGameObjectCallsNothing)
    {
        GameObject* go = MakeGameObject("Inactive");
        Add(*go, "MessageReceiver");
        go->SetActive(false);
        // Cleared after the deactivation, so events from adding or disabling the script cannot be
        // mistaken for a delivered message.
        TestScriptEvents().clear();
        // The receiver does have a Ping method, so the false answer comes from the inactive game
        // object alone.
        EXPECT_FALSE(Scripting::SendMessage(*go, "Ping", nullptr));
        EXPECT_EQ(TestScriptEventsJoined(), "");
    }

    // The first receiver is disabled and still comes first in the log, which shows both that the
    // enabled state is ignored and that component order decides.
    TEST_F(ScriptMessagesTest, SendMessage_ReachesDisabledBehavioursInComponentOrder)
    {
        GameObject* go = MakeGameObject("Receivers");
        MonoBehaviour* first = Add(*go, "MessageReceiver");
        Add(*go, "SecondReceiver");
        first->SetEnabled(false);
        TestScriptEvents().clear();
        EXPECT_TRUE(Scripting::SendMessage(*go, "Ping", nullptr));
        EXPECT_EQ(TestScriptEventsJoined(), "R.Ping S.Ping");
        // No receiver: false and nothing logged.
        EXPECT_FALSE(Scripting::SendMessage(*go, "NobodyHasThis", nullptr));
        EXPECT_EQ(Logs().size(), 0u);
    }

    TEST_F(ScriptMessagesTest, SendMessage_ArgumentGoesToOneParameterMethods)
    {
        GameObject* go = MakeGameObject("Argument");
        Add(*go, "MessageReceiver");
        TestScriptEvents().clear();
        EXPECT_TRUE(Scripting::SendMessage(*go, "PingWith", ScriptingStringNew("hello")));
        // Ping takes no parameter, so the argument is dropped and the call still goes through
        // without an error.
        EXPECT_TRUE(Scripting::SendMessage(*go, "Ping", ScriptingStringNew("ignored")));
        EXPECT_EQ(TestScriptEventsJoined(), "R.PingWith:hello R.Ping");
    }

    // Both components have the Kill method, so a second "R.Kill" would appear if the walk went on
    // after the first. The result is still true, because a receiver was found before the object
    // went away.
    TEST_F(ScriptMessagesTest, SendMessage_StopsWhenAReceiverDestroysTheGameObject)
    {
        GameObject* go = MakeWithTransform("Doomed");
        Add(*go, "MessageReceiver");
        Add(*go, "MessageReceiver");
        TestScriptEvents().clear();
        EXPECT_TRUE(Scripting::SendMessage(*go, "Kill", nullptr));
        EXPECT_EQ(TestScriptEventsJoined(), "R.Kill");
    }

    // The call starts from the first component's wrapper, yet the second receiver answers too, so
    // the message goes to the whole game object and not just to the component it was sent through.
    TEST_F(ScriptMessagesTest, SendMessageFromManagedComponent_UsesItsGameObject)
    {
        GameObject* go = MakeGameObject("FromManaged");
        MonoBehaviour* receiver = Add(*go, "MessageReceiver");
        Add(*go, "SecondReceiver");
        TestScriptEvents().clear();
        EXPECT_TRUE(Scripting::SendMessageFromManaged(receiver->GetInstance(), ScriptingStringNew("Ping"), nullptr, 0));
        EXPECT_EQ(TestScriptEventsJoined(), "R.Ping S.Ping");
    }

    TEST_F(ScriptMessagesTest, BroadcastMessage_DepthFirstThroughChildren)
    {
        GameObject* root = MakeWithTransform("Root");
        GameObject* a = MakeWithTransform("A");
        GameObject* a1 = MakeWithTransform("A1");
        GameObject* b = MakeWithTransform("B");
        // Builds Root with the children A and B, and A1 below A. A and B share a script class, so
        // their "C." entries look alike, and B is deactivated so that only A can write one.
        a->QueryComponent<Transform>()->SetParent(root->QueryComponent<Transform>());
        a1->QueryComponent<Transform>()->SetParent(a->QueryComponent<Transform>());
        b->QueryComponent<Transform>()->SetParent(root->QueryComponent<Transform>());
        Add(*root, "MessageReceiver");
        Add(*a, "ChildReceiver");
        Add(*a1, "SecondReceiver");
        Add(*b, "ChildReceiver");
        b->SetActive(false);
        TestScriptEvents().clear();
        EXPECT_TRUE(Scripting::BroadcastMessage(*root, "Ping", nullptr));
        // Root answers first, then A, then A1 below A; inactive B adds nothing. A breadth-first
        // walk could not be told apart while B is silent, so the order shown here is that of
        // parent before child.
        EXPECT_EQ(TestScriptEventsJoined(), "R.Ping C.Ping S.Ping");
        TestScriptEvents().clear();
        // A broadcast that starts at a leaf reaches only the leaf and does not climb to A or Root.
        EXPECT_TRUE(Scripting::BroadcastMessage(*a1, "Ping", nullptr));
        EXPECT_FALSE(Scripting::BroadcastMessage(*b, "Ping", nullptr));
        EXPECT_EQ(TestScriptEventsJoined(), "S.Ping");
    }

    TEST_F(ScriptMessagesTest, SendMessage_DuringAwakeWarnsAndStillDelivers)
    {
        GameObject* go = MakeGameObject("Restricted");
        Add(*go, "MessageReceiver");
        TestScriptEvents().clear();
        // The restriction mask is shared state, so the previous value is kept and put back right
        // after the send.
        const uint32_t previous = SetObjectOperationRestrictions(kDisallowSendMessage);
        EXPECT_TRUE(Scripting::SendMessage(*go, "Ping", nullptr));
        SetObjectOperationRestrictions(previous);
        EXPECT_EQ(CountLogsContaining("SendMessage cannot be called during Awake, CheckConsistency, or OnValidate."),
                  1);
        EXPECT_EQ(TestScriptEventsJoined(), "R.Ping");
    }

    // ---- lazy script method cache -------------------------------------------------------------

    TEST_F(ScriptMessagesTest, LazyCache_AnswersRepeatedQuestionsWithoutSearching)
    {
        GameObject* go = MakeGameObject("Cached");
        Add(*go, "MessageReceiver");
        // The cache starts empty and the count is compared with its value at this point, so
        // searches made by earlier tests do not matter.
        LazyScriptCache::Clear();
        const size_t before = LazyScriptCache::GetSearchCount();
        Scripting::SendMessage(*go, "Ping", nullptr);
        Scripting::SendMessage(*go, "Missing", nullptr);
        // One search for Ping and one for Missing. Repeating both leaves the count at before + 2,
        // so a failed lookup is remembered as well as a successful one.
        EXPECT_EQ(LazyScriptCache::GetSearchCount(), before + 2);
        Scripting::SendMessage(*go, "Ping", nullptr);
        Scripting::SendMessage(*go, "Missing", nullptr);
        EXPECT_EQ(LazyScriptCache::GetSearchCount(), before + 2);
        EXPECT_NE(LazyScriptCache::FindMethod(TestClass("MessageReceiver"), "Ping"), nullptr);
        EXPECT_EQ(LazyScriptCache::FindMethod(TestClass("MessageReceiver"), "Missing"), nullptr);
        EXPECT_EQ(LazyScriptCache::GetSearchCount(), before + 2);
        // The engine's list that empties per-class managed caches clears it too.
        GlobalCallbacks::Get().clearManagedClassCaches.Invoke();
        // Emptying the cache through the callback costs one new search for Ping, hence before + 3.
        Scripting::SendMessage(*go, "Ping", nullptr);
        EXPECT_EQ(LazyScriptCache::GetSearchCount(), before + 3);
        // Base-class methods count (Ping is declared on the script class itself,
        // StartCoroutine on KolviEngine.MonoBehaviour).
        EXPECT_NE(LazyScriptCache::FindMethod(TestClass("MessageReceiver"), "StartCoroutine"), nullptr);
        // A null class is a valid question with a null answer, which SendMessage then treats as no
        // receiver.
        EXPECT_EQ(LazyScriptCache::FindMethod(nullptr, "Ping"), nullptr);
    }

    // ---- engine messages ----------------------------------------------------------------------

    TEST_F(ScriptMessagesTest, EngineMessage_DisabledBehavioursGetOnlyMessagesWithoutTheDisabledFlag)
    {
        GameObject* go = MakeGameObject("Engine");
        MonoBehaviour* receiver = Add(*go, "MessageReceiver");
        receiver->SetEnabled(false);
        TestScriptEvents().clear();
        MessageData none;
        // The handler is called on the component directly, so these checks cover the message flags
        // and not the way a game object picks its receivers.
        GetMessageHandler().HandleMessage(receiver, kTestEnabledOnly.messageID, none);
        GetMessageHandler().HandleMessage(receiver, kTestAlways.messageID, none);
        EXPECT_EQ(TestScriptEventsJoined(), "R.Always");
        receiver->SetEnabled(true);
        GetMessageHandler().HandleMessage(receiver, kTestEnabledOnly.messageID, none);
        // The log is not cleared in between, so "R.Always" is still the entry from the disabled
        // phase and only "R.EnabledOnly" is new.
        EXPECT_EQ(TestScriptEventsJoined(), "R.Always R.EnabledOnly");
    }

    // The message carries data that would be converted for a handler with a parameter, but the
    // script's handler declares none. It must still be called, without a mismatch being logged.
    TEST_F(ScriptMessagesTest, EngineMessage_CollisionHandlerWithoutParameterIsCalled)
    {
        SetMessageArgumentConverter(TestCollisionType(), &ConvertTestCollision);
        GameObject* go = MakeGameObject("Collision");
        MonoBehaviour* receiver = Add(*go, "MessageReceiver");
        TestScriptEvents().clear();
        // The value 1 is never looked at, as ConvertTestCollision ignores its input; only the type
        // matters for finding the converter.
        MessageData data(intptr_t(1), TestCollisionType());
        EXPECT_TRUE(GetMessageHandler().HandleMessage(receiver, kTestCollision.messageID, data));
        EXPECT_EQ(TestScriptEventsJoined(), "R.Collision");
        EXPECT_EQ(Logs().size(), 0u);
        // The converter is registered outside the fixture, so it is removed here to keep it from
        // reaching other tests.
        SetMessageArgumentConverter(TestCollisionType(), nullptr);
    }

    TEST_F(ScriptMessagesTest, EngineMessage_ManagedObjectArgumentAndSupportedMask)
    {
        GameObject* go = MakeGameObject("ObjectMessage");
        MonoBehaviour* receiver = Add(*go, "MessageReceiver");
        MonoBehaviour* second = Add(*go, "SecondReceiver");
        TestScriptEvents().clear();
        MessageData data(ScriptingObjectPtr(ScriptingStringNew("payload")),
                         Scripting::GetManagedObjectMessageDataType());
        GetMessageHandler().HandleMessage(receiver, kTestObject.messageID, data);
        EXPECT_EQ(TestScriptEventsJoined(), "R.Object:payload");
        // The bit is used as a shift count below, so a message without one has to end the test
        // here.
        ASSERT_GE(kTestAlways.maskBit, 0);
        // Only MessageReceiver has a handler for this message. The mask and CanHandleMessage must
        // agree on that for both scripts.
        EXPECT_NE(receiver->GetSupportedMessages() & (1u << kTestAlways.maskBit), 0u);
        EXPECT_EQ(second->GetSupportedMessages() & (1u << kTestAlways.maskBit), 0u);
        EXPECT_FALSE(MonoBehaviour::CanHandleMessage(second, kTestAlways.messageID));
        EXPECT_TRUE(MonoBehaviour::CanHandleMessage(receiver, kTestAlways.messageID));
    }

    // A behaviour that lost its script answers nothing: its load takes its messages off its
    // game object's mask.
    TEST_F(ScriptMessagesTest, AScriptlessBehaviourLoadsWithoutItsMessagesOnTheGameObject)
    {
        GameObject* go = MakeGameObject("Scriptless");
        MonoBehaviour* receiver = Add(*go, "MessageReceiver");
        ASSERT_GE(kTestAlways.maskBit, 0);
        // The bit has to be set at first, or the final check for a cleared bit would prove
        // nothing.
        ASSERT_NE(go->GetSupportedMessages() & (1u << kTestAlways.maskBit), 0u);
        // A script whose class is gone.
        MonoScript* missing = Object::Produce<MonoScript>();
        // Renewing the script with no class leaves a valid MonoScript object that has nothing to
        // instantiate.
        missing->Renew(nullptr);
        m_Owned.push_back(missing->GetInstanceID());
        // Switching to the classless script also costs the behaviour its managed instance, which
        // the next assertion confirms.
        ASSERT_TRUE(receiver->SetScript(missing));
        ASSERT_EQ(receiver->GetInstance(), nullptr);
        // The awake is the step under test: the game object's mask is expected to lose the bit
        // after it.
        receiver->AwakeFromLoad(kDefaultAwakeFromLoad);
        EXPECT_EQ(go->GetSupportedMessages() & (1u << kTestAlways.maskBit), 0u);
    }

    TEST_F(ScriptMessagesTest, EngineMessage_ObjectOfTheWrongClassIsRefusedWithAnError)
    {
        GameObject* go = MakeGameObject("Typed");
        MonoBehaviour* receiver = Add(*go, "MessageReceiver");
        TestScriptEvents().clear();
        MessageData text(ScriptingObjectPtr(ScriptingStringNew("fits")), Scripting::GetManagedObjectMessageDataType());
        GetMessageHandler().HandleMessage(receiver, kTestTyped.messageID, text);
        // This is the type object that describes MessageReceiver, not an instance of it, so its
        // own class is one of the runtime's and not String.
        ScriptingObjectPtr wrongObject = ScriptingClassGetTypeObject(TestClass("MessageReceiver"));
        MessageData wrong(wrongObject, Scripting::GetManagedObjectMessageDataType());
        GetMessageHandler().HandleMessage(receiver, kTestTyped.messageID, wrong);
        EXPECT_EQ(TestScriptEventsJoined(), "R.Typed:fits");
        // The class name is asked of the object itself, because the concrete class of a type
        // object is up to the runtime.
        const std::string expected = std::string("OnTestTyped couldn't be called because the expected parameter String "
                                                 "doesn't match ") +
                                     ScriptingClassGetName(ScriptingObjectGetClass(wrongObject)) + ".";
        EXPECT_EQ(CountLogsContaining(expected.c_str()), 1);
        ASSERT_FALSE(Logs().empty());
        // The error must carry the receiver's ID, so that the log entry leads to the behaviour
        // that refused the call.
        EXPECT_EQ(Logs().back().instanceID, receiver->GetInstanceID());
    }

    // ---- Destroy from scripts -----------------------------------------------------------------

    TEST_F(ScriptMessagesTest, DestroyInUpdate_SkipsLateUpdateAndDestroysWithTheDelayedCall)
    {
        GameObject* go = MakeGameObject("SelfDestroy");
        MonoBehaviour* behaviour = Add(*go, "SelfDestroyer");
        // Kept as an ID, since the pointer is no longer usable after the frame.
        const int32_t id = behaviour->GetInstanceID();
        TestScriptEvents().clear();
        RunFrame();
        // One frame holds the whole story. Update asks for the destruction, which disables the
        // behaviour at once, so LateUpdate is skipped, and the delayed call then destroys it
        // before the frame is over.
        EXPECT_EQ(TestScriptEventsJoined(), "D.Update D.OnDestroy");
        EXPECT_EQ(Object::IDToPointer(id), nullptr);
        EXPECT_EQ(Logs().size(), 0u);
    }

    // Game time decides here. After two frames of one second, 2.0 is still below 2.5 and the
    // object lives; the third frame brings 3.0 and it is gone. The log shows that it kept getting
    // Update and LateUpdate while it waited.
    TEST_F(ScriptMessagesTest, DestroyGameObjectWithDelay_NothingDisabledUntilTheTimeHasPassed)
    {
        GameObject* go = GameObjectUtility::CreateGameObject("Later", nullptr);
        const int32_t goID = go->GetInstanceID();
        MonoBehaviour* receiver = Add(*go, "LifecycleA");
        RunFrame();
        // The frame before this lets the script get through its start-up, so only regular updates
        // are counted afterwards.
        TestScriptEvents().clear();
        Scripting::DestroyObjectFromScript(goID, 2.5f);
        EXPECT_TRUE(receiver->GetEnabled());
        RunFrame(1.0);
        RunFrame(1.0);
        EXPECT_NE(Object::IDToPointer(goID), nullptr);
        EXPECT_EQ(TestScriptEventsJoined(), "A.Update A.LateUpdate A.Update A.LateUpdate");
        RunFrame(1.0);
        EXPECT_EQ(Object::IDToPointer(goID), nullptr);
    }

    // Builds three levels, because the immediate disabling reaches the object and its direct
    // children but not the grandchild. The objects themselves outlive the call and go with the
    // next frame.
    TEST_F(ScriptMessagesTest, DestroyGameObjectNow_DisablesItsBehavioursAndThoseOfItsChildren)
    {
        GameObject* parent = MakeWithTransform("Parent");
        GameObject* child = MakeWithTransform("Child");
        GameObject* grandchild = MakeWithTransform("Grandchild");
        child->QueryComponent<Transform>()->SetParent(parent->QueryComponent<Transform>());
        grandchild->QueryComponent<Transform>()->SetParent(child->QueryComponent<Transform>());
        MonoBehaviour* a = Add(*parent, "LifecycleA");
        MonoBehaviour* b = Add(*child, "LifecycleB");
        // Native behaviours are disabled with the scripts, one level of children deep.
        auto addNative = [](GameObject& go)
        {
            return static_cast<Behaviour*>(
                GameObjectUtility::AddComponent(go, TypeOf<MessagesTestNativeBehaviour>(), nullptr, nullptr));
        };
        Behaviour* own = addNative(*parent);
        Behaviour* ofChild = addNative(*child);
        Behaviour* deeper = addNative(*grandchild);
        ASSERT_TRUE(own != nullptr && ofChild != nullptr && deeper != nullptr);
        // All three must start out enabled, or the checks after the destroy call would pass
        // without any disabling.
        ASSERT_TRUE(own->GetEnabled() && ofChild->GetEnabled() && deeper->GetEnabled());
        const int32_t parentID = parent->GetInstanceID();
        Scripting::DestroyObjectFromScript(parentID, 0.0f);
        EXPECT_FALSE(a->GetEnabled());
        EXPECT_FALSE(b->GetEnabled());
        EXPECT_FALSE(own->GetEnabled()) << "a native behaviour of the game object";
        EXPECT_FALSE(ofChild->GetEnabled()) << "a native behaviour of a child";
        EXPECT_TRUE(deeper->GetEnabled()) << "only the direct children are disabled at once";
        // The call only schedules the destruction, so the ID still resolves until a frame has run.
        EXPECT_NE(Object::IDToPointer(parentID), nullptr);
        RunFrame();
        EXPECT_EQ(Object::IDToPointer(parentID), nullptr);
        // Unknown IDs are ignored.
        Scripting::DestroyObjectFromScript(parentID, 0.0f);
        // Filled with a string first, so that a null afterwards shows the function cleared it. The
        // null object passed along is ignored.
        ScriptingExceptionPtr exception = ScriptingStringNew("stale");
        Scripting::DestroyObjectFromScriptImmediate(nullptr, false, &exception);
        EXPECT_EQ(exception, nullptr);
    }

    // The refusal comes before anything is touched: the behaviour stays enabled, and the frame
    // that follows shows that no destruction was scheduled either.
    TEST_F(ScriptMessagesTest, DestroyOutsidePlay_IsRefusedWithTheEditModeError)
    {
        GameObject* go = MakeWithTransform("Kept");
        MonoBehaviour* behaviour = Add(*go, "LifecycleA");
        const int32_t goID = go->GetInstanceID();
        SetIsPlaying(false);
        Scripting::DestroyObjectFromScript(goID, 0.0f);
        // Play mode is switched back before the checks, because RunFrame and the other tests
        // depend on it.
        SetIsPlaying(true);
        EXPECT_EQ(CountLogsContaining("Destroy may not be called from edit mode! Use DestroyImmediate instead.\n"
                                      "Destroying an object in edit mode destroys it permanently."),
                  1);
        EXPECT_TRUE(behaviour->GetEnabled());
        RunFrame();
        EXPECT_NE(Object::IDToPointer(goID), nullptr);
    }

    // ---- FindObjectsOfType ----------------------------------------------------------------------

    TEST_F(ScriptMessagesTest, FindObjectsOfType_SkipsInactiveHiddenAndAssets_AllFindsThem)
    {
        // Four game objects carry the same script, and three of them each fail one filter: an
        // inactive game object, a hidden component and a persistent component. Only the first is
        // left for the scene search, while the search for anything returns all four.
        ScriptingObjectPtr type = ScriptingClassGetTypeObject(TestClass("MessageReceiver"));
        GameObject* active = MakeGameObject("Active");
        GameObject* inactive = MakeGameObject("Inactive");
        GameObject* hidden = MakeGameObject("Hidden");
        GameObject* asset = MakeGameObject("Asset");
        MonoBehaviour* found = Add(*active, "MessageReceiver");
        Add(*inactive, "MessageReceiver");
        Add(*hidden, "MessageReceiver")->SetHideFlags(kDontSaveInEditor);
        Add(*asset, "MessageReceiver")->SetIsPersistent(true);
        inactive->SetActive(false);

        ScriptingArrayPtr some = Scripting::FindAllObjectsOfType(type, Scripting::kFindActiveSceneObjects);
        ASSERT_NE(some, nullptr);
        ASSERT_EQ(ScriptingArrayLength(some), 1);
        EXPECT_EQ(*ScriptingArrayElementPtrRef(some, 0), found->GetInstance());
        ScriptingArrayPtr all = Scripting::FindAllObjectsOfType(type, Scripting::kFindAnything);
        ASSERT_NE(all, nullptr);
        EXPECT_EQ(ScriptingArrayLength(all), 4);
        // The array has the requested element class, so managed code can use it as
        // MessageReceiver[] without a cast.
        EXPECT_EQ(ScriptingObjectGetClass(all), ScriptingClassGetArrayClass(TestClass("MessageReceiver"), 1));
        // The persistent mark was only needed for the search and is taken off before the object is
        // torn down.
        asset->QueryComponentByType(TypeOf<MonoBehaviour>())->SetIsPersistent(false);
    }

    // Covers the two ways a type can be refused. No type at all stops at the class lookup, while a
    // real class outside the engine's object hierarchy gets as far as the native type lookup. The
    // mode plays no part in either.
    TEST_F(ScriptMessagesTest, FindObjectsOfType_BadTypesLogAndAnswerNull)
    {
        EXPECT_EQ(Scripting::FindAllObjectsOfType(nullptr, 1), nullptr);
        EXPECT_EQ(CountLogsContaining("FindAllObjectsOfType: Invalid Type"), 1);
        CommonScriptingClasses* common = GetCommonScriptingClasses();
        ScriptingObjectPtr stringType = ScriptingClassGetTypeObject(common->systemType);
        EXPECT_EQ(Scripting::FindAllObjectsOfType(stringType, 2), nullptr);
        EXPECT_EQ(
            CountLogsContaining("FindAllObjectsOfType: The type has to be derived from KolviEngine.Object. Type is "
                                "Type."),
            1);
    }

    // ---- ScriptableObject creation --------------------------------------------------------------

    TEST_F(ScriptMessagesTest, ScriptableObject_CreateInstanceAwakesAndEnables)
    {
        ScriptingObjectPtr type = ScriptingClassGetTypeObject(TestClass("TestScriptable"));
        // With true the host is also reset and awakened, which is why Awake and OnEnable are in
        // the log as soon as the call returns.
        ScriptingObjectPtr instance = Scripting::CreateScriptableObjectInstanceFromType(type, true);
        ASSERT_NE(instance, nullptr);
        Object* host = Scripting::GetEngineObjectFromWrapper(instance);
        ASSERT_NE(host, nullptr);
        m_Owned.push_back(host->GetInstanceID());
        EXPECT_EQ(TestScriptEventsJoined(), "SO.Awake SO.OnEnable");
        // Host and instance must lead to each other: the wrapper gives the host, and the host
        // gives back the same managed object.
        EXPECT_EQ(static_cast<MonoBehaviour*>(host)->GetInstance(), instance);
        EXPECT_EQ(Logs().size(), 0u);
        EXPECT_EQ(Scripting::CreateScriptableObjectInstanceFromType(nullptr, true), nullptr);
    }

    // The instance is made by managed code with `new`, so the native host is added while the
    // constructor runs. Apart from the warning, the script should see the same events as after
    // CreateInstance.
    TEST_F(ScriptMessagesTest, ScriptableObject_ConstructedWithNewWarnsAndStillWorks)
    {
        ScriptingInvocation invocation(TestClass("TestScriptable"), "MakeWithNew");
        ScriptingExceptionPtr exception = nullptr;
        ScriptingObjectPtr instance = invocation.Invoke(&exception);
        ASSERT_EQ(exception, nullptr);
        ASSERT_NE(instance, nullptr);
        Object* host = Scripting::GetEngineObjectFromWrapper(instance);
        ASSERT_NE(host, nullptr);
        m_Owned.push_back(host->GetInstanceID());
        EXPECT_EQ(CountLogsContaining("KolviTests.TestScriptable must be instantiated using the "
                                      "ScriptableObject.CreateInstance method instead of new TestScriptable."),
                  1);
        EXPECT_EQ(TestScriptEventsJoined(), "SO.Awake SO.OnEnable");
        // The instance is bound through the script reference, whose record the behaviour's alias mirrors.
        MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(host);
        EXPECT_EQ(behaviour->GetInstance(), instance);
        ASSERT_NE(behaviour->GetManagedReference().GetCacheRecord(), nullptr);
        EXPECT_EQ(behaviour->GetScriptCache(), behaviour->GetManagedReference().GetCacheRecord());
        EXPECT_EQ(behaviour->GetScriptClass(), TestClass("TestScriptable"));
        // A second call on the same object changes nothing.
        Scripting::CreateScriptableObject(instance);
        // The count stays at 1, as the instance now has a native object and CreateScriptableObject
        // returns before it warns.
        EXPECT_EQ(CountLogsContaining("must be instantiated"), 1);
        EXPECT_EQ(Scripting::GetEngineObjectFromWrapper(instance), host);
    }

    // A ScriptableObject has no game object, so the host is destroyed directly. It is not added to
    // m_Owned, because the test destroys it itself.
    TEST_F(ScriptMessagesTest, ScriptableObject_DestroyedHearsOnDisableThenOnDestroy)
    {
        ScriptingObjectPtr type = ScriptingClassGetTypeObject(TestClass("TestScriptable"));
        ScriptingObjectPtr instance = Scripting::CreateScriptableObjectInstanceFromType(type, true);
        ASSERT_NE(instance, nullptr);
        Object* host = Scripting::GetEngineObjectFromWrapper(instance);
        ASSERT_NE(host, nullptr);
        TestScriptEvents().clear();
        GameObjectUtility::DestroyObjectHighLevel(host);
        EXPECT_EQ(TestScriptEventsJoined(), "SO.OnDisable SO.OnDestroy");
    }

    // ---- calls with an inferred parameter -------------------------------------------------------

    TEST_F(ScriptMessagesTest, InferredParameter_StartWantingAnIntIsNotCalledAndSaysWhy)
    {
        GameObject* go = MakeWithTransform("Typed");
        MonoBehaviour* receiver = Add(*go, "TypedReceiver");
        ASSERT_NE(receiver, nullptr);
        // The lookup with -1 is not tied to a parameter count, which is needed because this Start
        // declares one parameter.
        ScriptingMethodPtr start = ScriptingClassFindMethodByName(TestClass("TypedReceiver"), "Start", -1);
        ASSERT_NE(start, nullptr);
        TestScriptEvents().clear();
        // A null argument counts as calling with no parameters. The one-parameter Start is
        // therefore refused with a log entry and no coroutine comes back, instead of running with
        // a made-up value.
        EXPECT_EQ(receiver->CallMethodInferringParameters(start, nullptr), nullptr);
        EXPECT_EQ(TestScriptEventsJoined(), "");
        EXPECT_EQ(
            CountLogsContaining("Failed to call function Start of class TypedReceiver\nCalling function Start with "
                                "no parameters but the function requires 1."),
            1);
    }

    // Each case boxes one primitive and sends it to a method that wants another. Conversion to int
    // cuts off the fraction: 2.9 becomes 2, where rounding would give 3, and 0.5 becomes 0.
    TEST_F(ScriptMessagesTest, InferredParameter_PrimitivesConvertBetweenIntFloatAndDouble)
    {
        GameObject* go = MakeWithTransform("Typed");
        ASSERT_NE(Add(*go, "TypedReceiver"), nullptr);
        CommonScriptingClasses* common = GetCommonScriptingClasses();
        const int32_t three = 3;
        const double twoPointNine = 2.9;
        const float half = 0.5f;
        ScriptingObjectPtr boxedThree = ScriptingValueBox(common->int32, &three);
        ScriptingObjectPtr boxedDouble = ScriptingValueBox(common->floatDouble, &twoPointNine);
        ScriptingObjectPtr boxedHalf = ScriptingValueBox(common->floatSingle, &half);

        struct Case
        {
            const char* method;
            ScriptingObjectPtr argument;
            const char* expected;
        };
        const Case cases[] = {
            {"TakeFloat", boxedThree, "T.Float:3.000000"},
            {"TakeInt", boxedDouble, "T.Int:2"},
            {"TakeInt", boxedThree, "T.Int:3"},
            {"TakeDouble", boxedHalf, "T.Double:0.500000"},
            {"TakeDouble", boxedThree, "T.Double:3.000000"},
            {"TakeFloat", boxedDouble, "T.Float:2.900000"},
            {"TakeInt", boxedHalf, "T.Int:0"},
        };
        for (const Case& c : cases)
        {
            // Cleared for each case, so every expected string stands alone.
            TestScriptEvents().clear();
            EXPECT_TRUE(Scripting::SendMessage(*go, c.method, c.argument));
            EXPECT_EQ(TestScriptEventsJoined(), c.expected) << c.method;
        }
        // The conversions must happen without a managed exception, even one that was caught and
        // logged.
        EXPECT_EQ(CountExceptionLogs(), 0);
    }

    // Only a method declared to return IEnumerator starts a coroutine; the same enumerator
    // handed back by a method typed to return an object is left alone.
    TEST_F(ScriptMessagesTest, InferredParameter_OnlyAMethodDeclaredToReturnAnEnumeratorStartsACoroutine)
    {
        GameObject* go = MakeWithTransform("Typed");
        MonoBehaviour* receiver = Add(*go, "TypedReceiver");
        ASSERT_NE(receiver, nullptr);
        ScriptingClassPtr klass = TestClass("TypedReceiver");
        ScriptingMethodPtr steps = ScriptingClassFindMethodByName(klass, "Steps", -1);
        ScriptingMethodPtr asObject = ScriptingClassFindMethodByName(klass, "StepsAsObject", -1);
        ASSERT_NE(steps, nullptr);
        ASSERT_NE(asObject, nullptr);

        TestScriptEvents().clear();
        // The method does return an enumerator, but an iterator's body does not run until it is
        // first advanced. The empty log therefore shows that nobody started it.
        EXPECT_EQ(receiver->CallMethodInferringParameters(asObject, nullptr), nullptr);
        EXPECT_EQ(receiver->GetActiveCoroutineCount(), 0);
        EXPECT_EQ(TestScriptEventsJoined(), "");

        // The declared return type makes this call start a coroutine. Its first part runs inside
        // the call, so "T.Steps" is logged before any frame, and it stays active until it is
        // stopped by name.
        Coroutine* coroutine = receiver->CallMethodInferringParameters(steps, nullptr);
        EXPECT_NE(coroutine, nullptr);
        EXPECT_EQ(receiver->GetActiveCoroutineCount(), 1);
        EXPECT_EQ(TestScriptEventsJoined(), "T.Steps");
        receiver->StopCoroutine("Steps");
        EXPECT_EQ(receiver->GetActiveCoroutineCount(), 0);
        EXPECT_EQ(CountExceptionLogs(), 0);
    }

    // Two refusals from different places. An int for a long parameter goes on to managed code,
    // whose exception text is expected, while a second required parameter is reported by a call
    // error that gives both counts.
    TEST_F(ScriptMessagesTest, InferredParameter_OtherKindsGoThroughManagedCodeAndSurplusParametersAreRefused)
    {
        GameObject* go = MakeWithTransform("Typed");
        ASSERT_NE(Add(*go, "TypedReceiver"), nullptr);
        const int32_t five = 5;
        ScriptingObjectPtr boxedFive = ScriptingValueBox(GetCommonScriptingClasses()->int32, &five);

        // The native side does not widen an int to a long; the managed fallback refuses it as the runtime does.
        TestScriptEvents().clear();
        Scripting::SendMessage(*go, "TakeLong", boxedFive);
        EXPECT_EQ(TestScriptEventsJoined(), "");
        EXPECT_EQ(CountLogsContaining("cannot be converted to type 'System.Int64'"), 1);

        Scripting::SendMessage(*go, "TakeTwo", boxedFive);
        // The log was not cleared since before TakeLong, so this also confirms that neither method
        // ran.
        EXPECT_EQ(TestScriptEventsJoined(), "");
        EXPECT_EQ(CountLogsContaining("Calling function TakeTwo with 1 parameter but the function requires 2."), 1);
    }

    // ---- attribute usage --------------------------------------------------------------------

    TEST_F(ScriptMessagesTest, AttributeUsage_NotInheritedIsOnlyFoundOnItsCarrier)
    {
        // MarkedBase carries both attributes and MarkedDerived adds none. A lookup on the derived
        // class can therefore only succeed by climbing to the base, which is allowed for the
        // inherited mark alone.
        ScriptingClassPtr notInherited = TestClass("NotInheritedMark");
        ScriptingClassPtr inherited = TestClass("InheritedMark");
        ScriptingClassPtr base = TestClass("MarkedBase");
        ScriptingClassPtr derived = TestClass("MarkedDerived");
        ASSERT_NE(notInherited, nullptr);
        ASSERT_NE(derived, nullptr);

        // The first attribute class declares its own usage and the second leaves it out, so the
        // second shows the defaults: inherited and not repeatable.
        const ManagedAttributeManager::AttributeUsage declared = ManagedAttributeManager::ResolveUsage(notInherited);
        EXPECT_FALSE(declared.inherited);
        EXPECT_TRUE(declared.allowMultiple);
        EXPECT_EQ(declared.targets, 4);
        const ManagedAttributeManager::AttributeUsage defaults = ManagedAttributeManager::ResolveUsage(inherited);
        EXPECT_TRUE(defaults.inherited);
        EXPECT_FALSE(defaults.allowMultiple);
        EXPECT_EQ(defaults.targets, -1);

        EXPECT_EQ(ManagedAttributeManager::FindAttributeCarrier(base, notInherited), base);
        EXPECT_EQ(ManagedAttributeManager::FindAttributeCarrier(derived, notInherited), nullptr);
        // The answer is the class where the attribute was found, so the derived class yields its
        // base and not itself.
        EXPECT_EQ(ManagedAttributeManager::FindAttributeCarrier(derived, inherited), base);
        EXPECT_EQ(ManagedAttributeManager::FindAttributeCarrier(derived, nullptr), nullptr);
    }

    // ---- collector marker ---------------------------------------------------------------------

    std::vector<int> g_GCMarkerEvents;
    // Keeps only the event type, as the test merely asks whether any event arrived.
    void RecordGCMarkerEvent(const ProfilerMarker*, uint16_t eventType, uint16_t, const ProfilerMarkerData*, void*)
    {
        g_GCMarkerEvents.push_back(eventType);
    }

    // The marker exists from the program's load, but the player installs no runtime
    // profiler, so a full collection fires it neither directly nor through the recorder.
    TEST_F(ScriptMessagesTest, FullCollectionDoesNotFireTheGCCollectMarker)
    {
        ProfilerManager* profiler = GetProfilerManager();
        ASSERT_NE(profiler, nullptr);
        ProfilerMarker* marker = const_cast<ProfilerMarker*>(profiler->GetMarker("GC.Collect"));
        ASSERT_NE(marker, nullptr);
        EXPECT_EQ(marker->GetCategory(), kProfilerCategoryGC);
        // The record lives on the stack and is registered by address, so it has to be removed
        // before the test returns. No assertion that could leave early stands between the two
        // calls.
        ProfilerMarkerCallbackRecord record;
        record.callback = &RecordGCMarkerEvent;
        g_GCMarkerEvents.clear();
        profiler->AddMarkerEventCallback(marker, &record);
        ScriptingProfiler::Initialize();
        // Collection events are asked for explicitly, so a silent marker cannot be put down to the
        // event mask.
        ScriptingRuntime::SetProfiledEvents(ScriptingRuntime::kProfiledEventsGC);
        ScriptingGCCollect();
        profiler->RemoveMarkerEventCallback(marker, &record);
        EXPECT_TRUE(g_GCMarkerEvents.empty());
        ASSERT_NE(ScriptingProfiler::Get(), nullptr);
        EXPECT_EQ(*ScriptingProfiler::Get(), int32_t(ScriptingProfiler::kDefaultSettings));
    }

    // The player's start-up and shutdown run the initializers and cleanups; here a child
    // process runs them, so that no other test sees them run.
    int RecordCollectionsFromStartUpToShutdown()
    {
        // Runs in the child process, where the exit code is the only result: 0 means success, and
        // 2 to 5 each name the check that failed.
        RunRuntimeInitializers();
        ProfilerRecorder* recorder = ScriptingProfiler::GetGCCollectRecorder();
        if (recorder == nullptr)
            return 2;
        if (!recorder->IsEnabled() || std::string(recorder->GetMarker()->GetName()) != "GC.Collect")
            return 3;
        // Compared with the count at this point, so samples taken during start-up would not
        // matter; two collections must leave it unchanged.
        const uint64_t before = recorder->GetSampleCount();
        ScriptingGCCollect();
        ScriptingGCCollect();
        if (recorder->GetSampleCount() != before)
            return 4;
        RunRuntimeCleanups();
        // The cleanups must also remove the recorder, so a pointer that is still there ends in
        // code 5.
        return ScriptingProfiler::GetGCCollectRecorder() == nullptr ? 0 : 5;
    }

    // The "threadsafe" style runs the test program anew for the child, which does not inherit a
    // half-copied set of threads. std::_Exit then ends it without static destructors or exit
    // handlers, so only the checked function decides the code.
    TEST_F(ScriptMessagesTest, RuntimeStartUpHoldsAnEnabledGCCollectRecorderThatCollectionsLeaveEmpty)
    {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        EXPECT_EXIT(std::_Exit(RecordCollectionsFromStartUpToShutdown()), ::testing::ExitedWithCode(0), "");
    }

    // ---- coroutines waiting for asynchronous operations ---------------------------------------

    class TestOperation : public AsyncOperation
    {
      public:
        TestOperation() : AsyncOperation(kMemBaseObject) {}
        bool IsDone() override { return done; }
        float GetProgress() override { return done ? 1.0f : 0.0f; }
        int GetPriority() override { return 0; }
        void SetPriority(int) override {}
        // Tests complete the operation by hand in two steps: this flag answers IsDone, and
        // InvokeCompletionEvent tells those who wait. Setting the flag alone notifies nobody.
        bool done = false;
    };

    // A managed AsyncOperation over the native one (cleared again before the
    // collector may finalize it).
    ScriptingObjectPtr WrapOperation(AsyncOperation* operation)
    {
        ScriptingObjectPtr managed = ScriptingObjectNew(GetCoreScriptingClasses().asyncOperation);
        // Only the raw pointer is stored and no reference is taken, so the wrapper adds nothing to
        // the counts checked below. The test has to keep the operation alive for as long as the
        // pointer is set.
        ScriptingObjectSetCachedPtr(managed, operation);
        return managed;
    }

    TEST_F(ScriptMessagesTest, CoroutineYieldingAnOperationResumesWhenItCompletes)
    {
        TestOperation* operation = KOLVI_NEW(TestOperation, kMemBaseObject)();
        ScriptingGCHandle managed;
        // The strong handle keeps the collector from taking the managed object while only native
        // code refers to it.
        managed.AcquireStrong(WrapOperation(operation));
        GameObject* go = MakeGameObject("Waiter");
        MonoBehaviour* waiter = AddScriptComponent(*go, TestClass("AsyncWaiter"));
        MonoBehaviour* second = AddScriptComponent(*go, TestClass("AsyncWaiter"));
        TestScriptEvents().clear();

        waiter->StartCoroutineManaged("WaitFor", managed.Resolve());
        // One reference belongs to the test and one to the waiting coroutine.
        EXPECT_EQ(operation->GetRefCount(), 2);
        // The same operation yielded again: an error, and that coroutine goes on next frame.
        second->StartCoroutineManaged("WaitFor", managed.Resolve());
        EXPECT_EQ(CountLogsContaining("This asynchronous operation is already being yielded from another coroutine."),
                  1);
        RunFrame();
        RunFrame();
        // Both coroutines log "before" at once. The single "after" belongs to the second one,
        // which was refused the operation and went on with the next frame; the first is still
        // waiting after two frames.
        EXPECT_EQ(TestScriptEventsJoined(), "AW.before AW.before AW.after");

        operation->done = true;
        // The coroutine resumes inside this call, so its "after" is expected without another
        // frame, and its reference is gone as well.
        operation->InvokeCompletionEvent();
        EXPECT_EQ(TestScriptEventsJoined(), "AW.before AW.before AW.after AW.after");
        EXPECT_EQ(waiter->GetActiveCoroutineCount(), 0);
        EXPECT_EQ(operation->GetRefCount(), 1);
        // Completed operations resume at once on the next frame.
        TestScriptEvents().clear();
        // The operation is already done, so no completion event will come for this coroutine. It
        // picks up again with the frame that follows.
        waiter->StartCoroutineManaged("WaitFor", managed.Resolve());
        RunFrame();
        EXPECT_EQ(TestScriptEventsJoined(), "AW.before AW.after");

        // The wrapper loses its pointer first, then the handle is let go, and only then is the
        // last reference released. In another order, the managed object could still hold the
        // address of a freed operation.
        ScriptingObjectSetCachedPtr(managed.Resolve(), nullptr);
        managed.ReleaseAndClear();
        operation->Release();
    }

    int g_NativeCompletions = 0;
    void CountNativeCompletion(AsyncOperation*, void*)
    {
        ++g_NativeCompletions;
    }

    // Completion runs the native callback once and clears it, then lets go of the managed
    // operation: a second completion reaches neither.
    TEST_F(ScriptMessagesTest, ACompletedOperationClearsItsCallbackAndLetsGoOfItsManagedObject)
    {
        TestOperation* operation = KOLVI_NEW(TestOperation, kMemBaseObject)();
        ScriptingGCHandle managed;
        managed.AcquireStrong(WrapOperation(operation));
        // The operation now refers to its managed object, which completion is expected to drop.
        operation->SetManagedObject(managed.Resolve());
        g_NativeCompletions = 0;
        operation->SetCompletionCallback(&CountNativeCompletion, nullptr);
        operation->done = true;
        operation->InvokeCompletionEvent();
        EXPECT_EQ(g_NativeCompletions, 1);
        EXPECT_EQ(operation->GetManagedObject(), nullptr);
        // The second completion finds neither callback nor managed object, so the counter stays at
        // 1.
        operation->InvokeCompletionEvent();
        EXPECT_EQ(g_NativeCompletions, 1);

        ScriptingObjectSetCachedPtr(managed.Resolve(), nullptr);
        managed.ReleaseAndClear();
        operation->Release();
    }

    // Stopping a coroutine must undo its wait completely. The reference count falls from 2 to 1,
    // and the completion that comes later must not resume the stopped coroutine, so "AW.after"
    // never appears.
    TEST_F(ScriptMessagesTest, StoppedCoroutineLetsGoOfItsOperation)
    {
        TestOperation* operation = KOLVI_NEW(TestOperation, kMemBaseObject)();
        ScriptingGCHandle managed;
        managed.AcquireStrong(WrapOperation(operation));
        GameObject* go = MakeGameObject("Stopped");
        MonoBehaviour* waiter = AddScriptComponent(*go, TestClass("AsyncWaiter"));
        waiter->StartCoroutineManaged("WaitFor", managed.Resolve());
        EXPECT_EQ(operation->GetRefCount(), 2);
        waiter->StopAllCoroutinesOnDeactivate();
        EXPECT_EQ(operation->GetRefCount(), 1);
        EXPECT_EQ(waiter->GetActiveCoroutineCount(), 0);
        // The operation is still completed after the stop, because only then would a leftover link
        // to the coroutine show itself.
        operation->done = true;
        operation->InvokeCompletionEvent();
        EXPECT_EQ(TestScriptEventsJoined(), "AW.before");

        ScriptingObjectSetCachedPtr(managed.Resolve(), nullptr);
        managed.ReleaseAndClear();
        operation->Release();
    }

} // namespace
