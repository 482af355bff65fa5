// One animation event dispatched to the scripts of a game object: the parameter each
// signature receives, the object parameter only where the reference fits, the error for a
// signature that takes none of the accepted parameters, every script with the method called
// in component order, nothing on an inactive object, and the object-operation restriction
// the call runs under.
#include "Modules/Animation/AnimationEvent.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/Tests/ScriptingTestFixture.h"
#include "Runtime/Scripting/Tests/Scripts/TestScriptEvents.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"

#include "KolviEngine/GameObject.h"
#include "KolviEngine/MonoBehaviour.h"
#include "xk/register.h"
#include "xk/utf8.h"

#include <cstdio>
#include <string>

namespace AnimationEventTest
{
    using xk::Ref;

    // The cases send the integer 7, which none of these members has, so the enum case also shows
    // that the number passes through unchanged.
    enum class EventMood : int32_t
    {
        Calm = 0,
        Cross = 1,
        Glad = 2
    };

    // The name of the engine object behind a wrapper, or "null".
    std::string NameBehind(const void* wrapper)
    {
        // Null is told apart before the lookup, so "null" in the record means that the argument
        // itself was null. Objects other than a game object are recorded only as "object".
        if (wrapper == nullptr)
            return "null";
        Object* object =
            Scripting::GetEngineObjectFromWrapper(static_cast<ScriptingObjectPtr>(const_cast<void*>(wrapper)));
        if (auto* go = dynamic_kolvi_object_cast<GameObject>(object))
            return go->GetName();
        return "object";
    }

    // Each method takes a different signature and records its own name with the value it got, so
    // one line shows both which method ran and which field of the event reached it.
    class EventReceiverFirst : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(EventReceiverFirst, KolviEngine::MonoBehaviour)
      public:
        // Both receivers write to the one list behind TestScriptEvents, which is how the order
        // between components becomes visible.
        static void Note(const std::string& text) { TestScriptEvents().push_back("first." + text); }
        void Bare() { Note("Bare"); }
        void Count(int32_t value) { Note("Count:" + std::to_string(value)); }
        void Amount(float value)
        {
            char text[32];
            // Three fixed decimals give a stable text to compare: 1.5 is recorded as "1.500".
            std::snprintf(text, sizeof(text), "%.3f", double(value));
            Note(std::string("Amount:") + text);
        }
        void Word(Ref<System::String> value) { Note("Word:" + (value.raw() ? xk::Utf8Of(value) : "null")); }
        void Mood(EventMood mood) { Note("Mood:" + std::to_string(int32_t(mood))); }
        void Target(Ref<KolviEngine::GameObject> target) { Note("Target:" + NameBehind(target.raw())); }
        // Records the class of the object that arrived, not the declared parameter type, so a
        // derived script shows under its own class name.
        void Peer(Ref<KolviEngine::MonoBehaviour> peer)
        {
            Note(std::string("Peer:") + (peer.raw()
                                             ? ScriptingClassGetName(ScriptingObjectGetClass(
                                                   static_cast<ScriptingObjectPtr>(static_cast<void*>(peer.raw()))))
                                             : "null"));
        }
        // Exists to be refused for its two parameters. It still records a line, so a call made by
        // mistake would show in the expected text.
        void Pair(int32_t, int32_t) { Note("Pair"); }
        // Reads the restriction while the call is running, the only moment at which the one set by
        // FireEvent can be seen.
        void Guard() { Note("Guard:" + std::to_string(GetObjectOperationRestrictions())); }
    };

    // Shares only Bare with the first receiver, so Bare must be recorded twice and in component
    // order, while the other names reach the first receiver alone.
    class EventReceiverSecond : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(EventReceiverSecond, KolviEngine::MonoBehaviour)
      public:
        void Bare() { TestScriptEvents().push_back("second.Bare"); }
    };
} // namespace AnimationEventTest

// The registrations below tie the C++ types to managed names. The fixture asks for the classes by
// those names, such as AnimationEventReceiverFirst for EventReceiverFirst, and an event finds a
// method by the name registered for it.
XK_ENUM_DECL(AnimationEventTest::EventMood)

// clang-format off
XK_BEGIN_ENUM(AnimationEventTest::EventMood, "KolviTestScripts.dll", "KolviTests", "AnimationEventMood", xk::TA_Public)
    XK_ENUM_VALUE(Calm)
    XK_ENUM_VALUE(Cross)
    XK_ENUM_VALUE(Glad)
XK_END_CLASS()
XK_BEGIN_CLASS(AnimationEventTest::EventReceiverFirst, "KolviTestScripts.dll", "KolviTests", "AnimationEventReceiverFirst", xk::TA_Public)
    XK_CTOR()
    XK_METHOD(Bare, xk::MA_Public)
    XK_METHOD(Count, xk::MA_Public)
    XK_METHOD(Amount, xk::MA_Public)
    XK_METHOD(Word, xk::MA_Public)
    XK_METHOD(Mood, xk::MA_Public)
    XK_METHOD(Target, xk::MA_Public)
    XK_METHOD(Peer, xk::MA_Public)
    XK_METHOD(Pair, xk::MA_Public)
    XK_METHOD(Guard, xk::MA_Public)
XK_END_CLASS()
XK_BEGIN_CLASS(AnimationEventTest::EventReceiverSecond, "KolviTestScripts.dll", "KolviTests", "AnimationEventReceiverSecond", xk::TA_Public)
    XK_CTOR()
    XK_METHOD(Bare, xk::MA_Public)
XK_END_CLASS()
// clang-format on

namespace animation_event_tests
{
    // The %s is filled with the function name of each case, while the class is fixed because only
    // the first receiver has methods that get refused. The wording, line break included, must stay
    // equal to the message FireEvent formats.
    const char* const kUnsupported = "Failed to call AnimationEvent %s of class AnimationEventReceiverFirst.\nThe "
                                     "function must have either 0 or 1 parameters and the parameter can only be: "
                                     "string, float, int, enum, Object and AnimationEvent.";

    class AnimationEventDispatchTest : public ScriptingTest
    {
      protected:
        void SetUp() override
        {
            ScriptingTest::SetUp();
            holder = MakeGameObject("Holder");
            // The order of these two calls sets the component order that the expected text
            // "first.Bare second.Bare" relies on.
            first = AddScriptComponent(*holder, TestClass("AnimationEventReceiverFirst"));
            second = AddScriptComponent(*holder, TestClass("AnimationEventReceiverSecond"));
            ASSERT_NE(first, nullptr);
            ASSERT_NE(second, nullptr);
            // Cleared last, so anything recorded while the scripts were being added does not count
            // towards a test.
            TestScriptEvents().clear();
        }

        GameObject* holder = nullptr;
        MonoBehaviour* first = nullptr;
        MonoBehaviour* second = nullptr;
    };

    enum class Reference
    {
        None,
        Holder,
        SecondScript
    };

    // Every event carries a string, a float and an integer at once, so a method that received the
    // wrong field would record a different value.
    TEST_F(AnimationEventDispatchTest, EachSignatureReceivesItsParameterOrIsRefused)
    {
        struct Case
        {
            const char* function;
            Reference reference;
            // The recorded lines joined by spaces; an empty text means that no method ran.
            const char* calls;
            bool refused;
        };
        // Pair and Missing both call nothing, but only Pair is refused: its method exists with a
        // signature that does not fit, while a name without a method stays silent. Target appears
        // three times to cover a fitting, an unfitting and an empty reference.
        const Case cases[] = {
            {"Bare", Reference::None, "first.Bare second.Bare", false},
            {"Count", Reference::None, "first.Count:7", false},
            {"Amount", Reference::None, "first.Amount:1.500", false},
            {"Word", Reference::None, "first.Word:hello", false},
            {"Mood", Reference::None, "first.Mood:7", false},
            {"Target", Reference::Holder, "first.Target:Holder", false},
            // A reference of another class is no GameObject, and the parameter is no enum.
            {"Target", Reference::SecondScript, "", true},
            {"Target", Reference::None, "first.Target:null", false},
            // A script's object is taken by its script class.
            {"Peer", Reference::SecondScript, "first.Peer:AnimationEventReceiverSecond", false},
            {"Pair", Reference::None, "", true},
            {"Missing", Reference::None, "", false},
        };
        for (const Case& c : cases)
        {
            // Gives a failure its case, for example "Target 2" for the reference to the second
            // script.
            SCOPED_TRACE(std::string(c.function) + " " + std::to_string(int(c.reference)));
            // The record and the log outlive a pass of the loop, so without clearing them the
            // counts and texts of earlier cases would add up.
            TestScriptEvents().clear();
            Logs().clear();
            AnimationEvent event;
            event.functionName = c.function;
            event.data = "hello";
            event.floatParameter = 1.5f;
            event.intParameter = 7;
            if (c.reference == Reference::Holder)
                event.objectReferenceParameter = PPtr<Object>(holder);
            else if (c.reference == Reference::SecondScript)
                event.objectReferenceParameter = PPtr<Object>(second);
            // True is expected for refused and missing methods too, since the result only tells
            // whether the object was active.
            EXPECT_TRUE(FireEvent(event, *first, nullptr, nullptr, nullptr));
            EXPECT_EQ(TestScriptEventsJoined(), c.calls);
            char message[512];
            std::snprintf(message, sizeof(message), kUnsupported, c.function);
            EXPECT_EQ(CountLogsContaining(message), c.refused ? 1 : 0);
            // The check above pins the exact text; this one counts by prefix, so an extra error
            // with other wording or for the other receiver fails as well.
            EXPECT_EQ(CountLogsContaining("Failed to call AnimationEvent"), c.refused ? 1 : 0);
            EXPECT_EQ(event.stateSender, nullptr);
        }
    }

    TEST_F(AnimationEventDispatchTest, AnInactiveObjectCallsNothingAndReportsIt)
    {
        // Bare is a method both receivers have, so the empty record below can come only from the
        // object being inactive.
        holder->SetActive(false);
        AnimationEvent event;
        event.functionName = "Bare";
        EXPECT_FALSE(FireEvent(event, *first, nullptr, nullptr, nullptr));
        EXPECT_EQ(TestScriptEventsJoined(), "");
    }

    TEST_F(AnimationEventDispatchTest, TheCallRunsWithImmediateDestructionAloneDisallowed)
    {
        // Whatever restriction the caller runs under, the receiver gets that one alone, and
        // the caller's comes back afterwards.
        const uint32_t outer = SetObjectOperationRestrictions(kDisallowSendMessage);
        AnimationEvent event;
        event.functionName = "Guard";
        EXPECT_TRUE(FireEvent(event, *first, nullptr, nullptr, nullptr));
        // The caller's restriction is a non-default one on purpose: a firing that merely reset the
        // value to zero would fail here.
        EXPECT_EQ(GetObjectOperationRestrictions(), uint32_t(kDisallowSendMessage));
        // Restored before the last check so that later tests do not inherit the restriction.
        SetObjectOperationRestrictions(outer);
        // The recorded number must equal the one flag exactly. Had the caller's flag been combined
        // with it, the sum would differ.
        EXPECT_EQ(TestScriptEventsJoined(), "first.Guard:" + std::to_string(uint32_t(kDisallowImmediateDestruction)));
    }
} // namespace animation_event_tests
