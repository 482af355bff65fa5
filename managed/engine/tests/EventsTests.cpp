// Serializable events: persistent calls resolved by name and run before runtime
// listeners, the typed and array invoke paths, removal, destroyed targets and the
// argument cache. Targets are engine-object wrappers whose native pointer the tests set
// and clear (a cleared pointer reads as destroyed).
#include "KolviEngine/Events/KolviEvent.h"
#include "xk/register.h"
#include "xk/test/collect.h"
#include "xk/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace EventsTest
{
    using xk::Ref;
    // One list for all targets, in the order in which the calls ran, so a test can check the order
    // across several targets. Events::Calls reads and empties it.
    std::vector<std::string> g_Calls;

    // A null reference is spelled out, since a listener may be handed one and the log must still
    // show the call.
    std::string Text(Ref<System::String> s)
    {
        return s.raw() != nullptr ? xk::Utf8Of(s) : "null";
    }

    // Each method leaves a note of its name and argument, so what ran, on which target and with
    // which value can be read from g_Calls. The methods must also be registered below, because
    // persistent calls find them by name.
    class EventTarget : public KolviEngine::Object
    {
        XK_CLASS(EventTarget, KolviEngine::Object)
      public:
        int32_t id = 0;

        void Note(const std::string& what) { g_Calls.push_back(std::to_string(id) + ":" + what); }
        void Ping() { Note("Ping"); }
        void TakeInt(int32_t v) { Note("Int " + std::to_string(v)); }
        // std::to_string writes six decimals, so 0.5 becomes 0.500000 and the first four
        // characters give 0.50. This suits values from 0 up to below 10.
        void TakeFloat(float v) { Note("Float " + std::to_string(v).substr(0, 4)); }
        void TakeString(Ref<System::String> v) { Note("String " + Text(v)); }
        void TakeBool(bool v) { Note(v ? "Bool True" : "Bool False"); }
        void TakeTarget(Ref<EventTarget> v) { Note(v.raw() ? "Target " + std::to_string(v->id) : "Target null"); }
        // The parameter would accept any object, a boxed int included. It is here to show that an
        // int call does not bind to such a method.
        void TakeAnything(Ref<System::Object>) { Note("Anything"); }
        // Leaves no note before raising, so an empty log after the exception means that no other
        // listener ran.
        void Throw() { xk::ThrowInvalidOperation("listener failed"); }
        // Writes no id, as there is no target. If this text ever shows up in a log, a static
        // method was resolved by mistake.
        static void StaticPing() { g_Calls.push_back("static"); }
    };

    // A derived target: methods of the base are found from it.
    class DerivedTarget : public EventTarget
    {
        // Registers no methods of its own. Live hands out this type, so name lookups in most tests
        // have to walk up to EventTarget, even for its private method.
        XK_CLASS(DerivedTarget, EventTarget)
    };
} // namespace EventsTest

// clang-format off
XK_BEGIN_CLASS(EventsTest::EventTarget, "EventsTests.dll", "", "EventTarget", xk::TA_Public)
    XK_FIELD(id, xk::FA_Public)
    XK_METHOD(Ping, xk::MA_Public)
    XK_METHOD(TakeInt, xk::MA_Public)
    XK_METHOD(TakeFloat, xk::MA_Public)
    XK_METHOD(TakeString, xk::MA_Private)
    XK_METHOD(TakeBool, xk::MA_Public)
    XK_METHOD(TakeTarget, xk::MA_Public)
    XK_METHOD(TakeAnything, xk::MA_Public)
    XK_METHOD(Throw, xk::MA_Public)
    XK_METHOD(StaticPing, xk::MA_Public)
XK_END_CLASS()
XK_BEGIN_CLASS(EventsTest::DerivedTarget, "EventsTests.dll", "", "DerivedTarget", xk::TA_Public)
XK_END_CLASS()
// clang-format on

namespace events_tests
{
    using namespace EventsTest;
    using namespace KolviEngine::Events;
    using namespace xk::literals;
    using Mode = PersistentListenerMode;

    // One persistent call in short form. The defaults let a row name only the target, method and
    // mode.
    struct Stored
    {
        Ref<EventTarget> target;
        const char* method;
        Mode mode;
        int32_t intArgument = 0;
        // The default state lets a call run in these tests. A row has to ask for Off explicitly.
        KolviEventCallState state = KolviEventCallState::RuntimeOnly;
    };

    class Events : public ::testing::Test
    {
      protected:
        void SetUp() override
        {
            xk::test::EnsureRuntime();
            g_Calls.clear();
        }

        // Creates a target that counts as alive. The object is a DerivedTarget although the
        // returned reference has the base type.
        static Ref<EventTarget> Live(int32_t id)
        {
            Ref<EventTarget> target = xk::New<DerivedTarget>();
            target->id = id;
            // The address is made up and only has to differ from null, since a null here means
            // destroyed. Id 1 gives 0x1001.
            target->m_CachedPtr = reinterpret_cast<void*>(uintptr_t(0x1000 + id));
            return target;
        }

        // Stores the calls as reading the owner would, then marks the event as read.
        static void Store(Ref<KolviEventBase> event, std::initializer_list<Stored> calls)
        {
            // A new group replaces the event's old one, so a second Store would discard the first
            // calls. Runtime listeners are kept elsewhere and survive.
            Ref<PersistentCallGroup> group = xk::New<PersistentCallGroup>();
            for (const Stored& s : calls)
            {
                Ref<PersistentCall> call = xk::New<PersistentCall>();
                call->m_Target = s.target;
                // A null name stays a null reference and is not turned into an empty string, so
                // both cases can be tested.
                call->m_MethodName = s.method != nullptr ? xk::NewStringUtf8(s.method) : Ref<System::String>();
                call->m_Mode = s.mode;
                call->m_Arguments->m_IntArgument = s.intArgument;
                call->m_CallState = s.state;
                group->m_Calls->Add(call);
            }
            event->m_PersistentCalls = group;
            // Must come after the group is assigned. It makes the event take up the stored data,
            // and a later change to that data needs the same call again.
            event->OnAfterDeserialize();
        }

        // Joins the notes with commas and empties the list, so each check covers only what ran
        // since the one before.
        static std::string Calls()
        {
            std::string all;
            for (const std::string& c : g_Calls)
                all += (all.empty() ? "" : ", ") + c;
            g_Calls.clear();
            return all;
        }
    };

    TEST_F(Events, PersistentCallsRunBeforeRuntimeListenersEachInTheirOrder)
    {
        Ref<EventTarget> a = Live(1), b = Live(2);
        Ref<KolviEvent> event = xk::New<KolviEvent>();
        // The runtime listener is added before the owner is read.
        event->AddListener(xk::MakeDelegate<KolviAction>(b.get(), &EventTarget::Ping));
        // The braces end in the int argument: 5 goes to target 1 and 6 to target 2. Ping ignores
        // the value, so its row leaves it out.
        Store(event, {{a, "Ping", Mode::Void}, {a, "TakeInt", Mode::Int, 5}, {b, "TakeInt", Mode::Int, 6}});
        event->Invoke();
        // Target 2's Ping comes last although it was added first. The order is by kind of
        // listener, then by position within the kind.
        EXPECT_EQ(Calls(), "1:Ping, 1:Int 5, 2:Int 6, 2:Ping");
        // Clears runtime listeners only. The three persistent calls run again below.
        event->RemoveAllListeners();
        event->Invoke();
        EXPECT_EQ(Calls(), "1:Ping, 1:Int 5, 2:Int 6");
    }

    TEST_F(Events, TypedEventPassesItsArgumentExceptToCachedCalls)
    {
        Ref<EventTarget> a = Live(1);
        Ref<KolviEvent1<float>> event = xk::New<KolviEvent1<float>>();
        event->AddListener(xk::MakeDelegate<KolviAction1<float>>(a.get(), &EventTarget::TakeFloat));
        // Only the EventDefined row receives the value given to Invoke. The Int row keeps its
        // stored 3 and the Void row gets no argument.
        Store(event, {{a, "TakeFloat", Mode::EventDefined}, {a, "TakeInt", Mode::Int, 3}, {a, "Ping", Mode::Void}});
        event->Invoke(0.5f);
        EXPECT_EQ(Calls(), "1:Float 0.50, 1:Int 3, 1:Ping, 1:Float 0.50");
        // A second value shows that the argument is passed afresh each time: both Float notes
        // change to 0.25 while Int stays at 3.
        event->Invoke(0.25f);
        EXPECT_EQ(Calls(), "1:Float 0.25, 1:Int 3, 1:Ping, 1:Float 0.25");
    }

    TEST_F(Events, UnresolvableAndDestroyedPersistentCallsAreSkippedSilently)
    {
        Ref<EventTarget> live = Live(1), gone = Live(2), later = Live(3);
        // Cleared before the event is read, so this target is already gone when its call is
        // resolved. The target named later covers the other case.
        gone->m_CachedPtr = nullptr;
        Ref<KolviEvent> event = xk::New<KolviEvent>();
        // Only the last three rows, on later, TakeString and TakeBool, may leave a note. The rows
        // before them must neither raise nor keep the following ones from running.
        Store(event, {
                         {live, "Ping", Mode::Void, 0, KolviEventCallState::Off},
                         {gone, "Ping", Mode::Void},
                         {live, "", Mode::Void},
                         {live, nullptr, Mode::Void},
                         {live, "StaticPing", Mode::Void},
                         {live, "TakeAnything", Mode::Int}, // object parameter for an int
                         {live, "TakeInt", Mode::Float},    // no float overload
                         {live, "Missing", Mode::Void},
                         {live, "Ping", PersistentListenerMode(9)},
                         {nullptr, "Ping", Mode::Void},
                         {later, "Ping", Mode::Void},
                         {live, "TakeString", Mode::String}, // private methods are found
                         {live, "TakeBool", Mode::Bool},
                     });
        event->Invoke();
        // The string and bool arguments were never set on the stored calls, so the methods receive
        // the defaults, null and false.
        EXPECT_EQ(Calls(), "3:Ping, 1:String null, 1:Bool False");
        later->m_CachedPtr = nullptr; // destroyed after resolution: skipped, no error
        event->Invoke();
        EXPECT_EQ(Calls(), "1:String null, 1:Bool False");
    }

    TEST_F(Events, RemoveListenerRemovesEveryMatchAndLeavesPersistentCalls)
    {
        Ref<EventTarget> a = Live(1), b = Live(2);
        Ref<KolviEvent1<int32_t>> event = xk::New<KolviEvent1<int32_t>>();
        Store(event, {{a, "TakeInt", Mode::EventDefined}});
        Ref<KolviAction1<int32_t>> onA = xk::MakeDelegate<KolviAction1<int32_t>>(a.get(), &EventTarget::TakeInt);
        event->AddListener(onA);
        event->AddListener(xk::MakeDelegate<KolviAction1<int32_t>>(b.get(), &EventTarget::TakeInt));
        // A separate delegate object with the same target and method as onA, which is what the
        // removal below relies on.
        event->AddListener(xk::MakeDelegate<KolviAction1<int32_t>>(a.get(), &EventTarget::TakeInt));
        event->Invoke(7);
        EXPECT_EQ(Calls(), "1:Int 7, 1:Int 7, 2:Int 7, 1:Int 7");
        // Matching is by target and method, not by delegate object, so this removes both runtime
        // entries for target 1. Of the four calls, the persistent one and the one on target 2
        // remain.
        event->RemoveListener(onA);
        event->Invoke(8);
        EXPECT_EQ(Calls(), "1:Int 8, 2:Int 8");
        EXPECT_THROW(event->RemoveListener(nullptr), xk::Thrown<System::NullReferenceException>);
    }

    TEST_F(Events, ListenersChangedDuringAnInvokeTakeEffectNextTime)
    {
        Ref<EventTarget> a = Live(1);
        Ref<KolviEvent> event = xk::New<KolviEvent>();
        Ref<KolviAction> ping = xk::MakeDelegate<KolviAction>(a.get(), &EventTarget::Ping);
        // The listener changes the list that is being run. An invoke has to work on the listeners
        // it started with, or the new one would run at once.
        event->AddListener(xk::MakeDelegate<KolviAction>(
            [event, ping]
            {
                g_Calls.push_back("adder");
                event->AddListener(ping);
            }));
        event->Invoke();
        EXPECT_EQ(Calls(), "adder");
        event->Invoke();
        // This second invoke adds Ping once more, but runs only the one added during the first. A
        // third invoke would run it twice.
        EXPECT_EQ(Calls(), "adder, 1:Ping");
    }

    TEST_F(Events, AListenersExceptionEndsTheInvokeAndReachesTheCaller)
    {
        Ref<EventTarget> a = Live(1);
        Ref<KolviEvent> event = xk::New<KolviEvent>();
        // Persistent calls go first, so the exception comes before the runtime Ping has had its
        // turn.
        Store(event, {{a, "Throw", Mode::Void}});
        event->AddListener(xk::MakeDelegate<KolviAction>(a.get(), &EventTarget::Ping));
        EXPECT_THROW(event->Invoke(), xk::Thrown<System::InvalidOperationException>);
        EXPECT_EQ(Calls(), "");
    }

    TEST_F(Events, ArrayPathChecksLengthTypesAndNulls)
    {
        Ref<EventTarget> a = Live(1);
        // The calls are built directly, without an event, to reach the Invoke that takes an object
        // array and must check what a typed call gets from the compiler.
        Ref<InvokableCall1<int32_t>> intCall =
            xk::New<InvokableCall1<int32_t>>(xk::MakeDelegate<KolviAction1<int32_t>>(a.get(), &EventTarget::TakeInt));
        Ref<InvokableCall1<Ref<System::String>>> stringCall = xk::New<InvokableCall1<Ref<System::String>>>(
            xk::MakeDelegate<KolviAction1<Ref<System::String>>>(a.get(), &EventTarget::TakeString));
        auto array = [](std::initializer_list<Ref<System::Object>> items)
        {
            Ref<ObjectArray> args = ObjectArray::New(int32_t(items.size()));
            int32_t i = 0;
            for (const Ref<System::Object>& item : items)
                (*args)[i++] = item;
            return args;
        };
        // Boxing reads the value through a pointer, so the numbers need named variables.
        const int32_t four = 4;
        const float half = 0.5f;
        Ref<System::Object> boxedInt = Ref<System::Object>::FromRaw(xk::BoxValue(xk::ClassOf<int32_t>(), &four));
        Ref<System::Object> boxedFloat = Ref<System::Object>::FromRaw(xk::BoxValue(xk::ClassOf<float>(), &half));

        intCall->Invoke(array({boxedInt}));
        EXPECT_EQ(Calls(), "1:Int 4");
        // The boxed type has to be int itself: a float is refused, not converted. The check comes
        // before the listener runs, so nothing is noted.
        EXPECT_THROW(intCall->Invoke(array({boxedFloat})), xk::Thrown<System::ArgumentException>);
        // Null cannot be unboxed to an int and raises a different exception than a wrong type
        // does. For the string call below, null is a valid argument.
        EXPECT_THROW(intCall->Invoke(array({nullptr})), xk::Thrown<System::NullReferenceException>);
        // The array must hold exactly one element. An extra one is an error even if the first
        // would fit.
        EXPECT_THROW(intCall->Invoke(array({boxedInt, boxedInt})), xk::Thrown<System::ArgumentException>);
        EXPECT_THROW(intCall->Invoke(Ref<ObjectArray>()), xk::Thrown<System::NullReferenceException>);
        stringCall->Invoke(array({nullptr}));
        EXPECT_THROW(stringCall->Invoke(array({boxedInt})), xk::Thrown<System::ArgumentException>);
        // One note for the whole group since the last check: none of the refused calls reached the
        // target.
        EXPECT_EQ(Calls(), "1:String null");
        a->m_CachedPtr = nullptr;
        // The argument is valid, so only the destroyed target can stop this call. It is skipped
        // without an error.
        intCall->Invoke(array({boxedInt}));
        EXPECT_EQ(Calls(), "");
    }

    TEST_F(Events, ObjectArgumentsOfAnotherTypeArePassedAsNull)
    {
        Ref<EventTarget> a = Live(1);
        Ref<EventTarget> arg = xk::New<EventTarget>(); // the base class, not a DerivedTarget
        arg->id = 9;
        // The argument must count as alive too, or a null passed on could be blamed on its being
        // destroyed.
        arg->m_CachedPtr = reinterpret_cast<void*>(uintptr_t(0x2000));
        Ref<KolviEvent> event = xk::New<KolviEvent>();
        Store(event, {{a, "TakeTarget", Mode::Object}});
        // This is the cache of the stored call itself, so the changes below act on the event.
        // Store has already had the event read once, before a type name was set.
        Ref<ArgumentCache> cache = event->m_PersistentCalls->m_Calls->get_Item(0)->m_Arguments;
        cache->m_ObjectArgument = arg;
        cache->m_ObjectArgumentAssemblyTypeName = u"EventTarget, EventsTests"_s;
        event->OnAfterDeserialize();
        event->Invoke();
        EXPECT_EQ(Calls(), "1:Target 9");
        // A type the method takes but the argument is not: the argument goes as null.
        cache->m_ObjectArgumentAssemblyTypeName = u"DerivedTarget, EventsTests, Version=1.0.0.0"_s;
        // Without this step the event could go on using the call it resolved for the earlier type
        // name.
        event->OnAfterDeserialize();
        event->Invoke();
        EXPECT_EQ(Calls(), "1:Target null");
        // A type the method does not take, or no type (the engine object base type): not resolved.
        cache->m_ObjectArgumentAssemblyTypeName = u"KolviEngine.Events.ArgumentCache, KolviEngine.CoreModule"_s;
        event->OnAfterDeserialize();
        event->Invoke();
        cache->m_ObjectArgumentAssemblyTypeName = u"Nothing.ByThisName"_s;
        event->OnAfterDeserialize();
        event->Invoke();
        // Checks both preceding invokes at once, as the notes pile up until they are read.
        EXPECT_EQ(Calls(), "");
    }

    TEST_F(Events, ArgumentCacheKeepsOnlyTypeAndAssemblyNames)
    {
        struct Case
        {
            const char* stored;
            // Everything from the version, culture or key token on is cut, whichever comes first:
            // the second row has no version and is cut at its key token. The engine's own assembly
            // name is also changed, from KolviEngine to KolviEngine.CoreModule.
            const char* tidy;
        } cases[] = {
            {"A.B, Lib, Version=1.0.0.0, Culture=neutral, PublicKeyToken=null", "A.B, Lib"},
            {"A.B, Lib, PublicKeyToken=abc", "A.B, Lib"},
            {"A.B, Lib", "A.B, Lib"},
            {"KolviEngine.Transform, KolviEngine, Version=0.0.0.0", "KolviEngine.Transform, KolviEngine.CoreModule"},
            {"", ""},
        };
        for (const Case& c : cases)
        {
            Ref<ArgumentCache> cache = xk::New<ArgumentCache>();
            cache->m_ObjectArgumentAssemblyTypeName = xk::NewStringUtf8(c.stored);
            // Rewrites the field in place, which is why each row starts with a new cache.
            cache->OnBeforeSerialize();
            EXPECT_EQ(Text(cache->m_ObjectArgumentAssemblyTypeName), c.tidy) << c.stored;
        }
    }

    TEST_F(Events, CallablesRefuseNullTargetsAndMethods)
    {
        Ref<EventTarget> a = Live(1);
        // The empty type array asks for the Ping that takes no parameters.
        Ref<System::Reflection::MethodInfo> ping =
            xk::FindMethod(a->GetType(), u"Ping"_s, System::Reflection::Instance | System::Reflection::Public,
                           xk::Array<Ref<System::Type>>::New(0));
        // If the lookup failed, the null method would raise the same exception type as the null
        // target, and the check below would look at the wrong cause.
        ASSERT_TRUE(ping.raw());
        // A try block, because EXPECT_THROW checks only the type, and here the parameter name must
        // show that it was the target that was refused.
        try
        {
            xk::New<InvokableCall>(Ref<System::Object>(), ping);
            FAIL() << "no exception";
        }
        catch (const xk::Thrown<System::ArgumentNullException>& e)
        {
            EXPECT_EQ(Text(e.get()->get_ParamName()), "target");
        }
        EXPECT_THROW(xk::New<InvokableCall>(Ref<System::Object>(a), Ref<System::Reflection::MethodInfo>()),
                     xk::Thrown<System::ArgumentNullException>);
        Ref<InvokableCall> call = xk::New<InvokableCall>(Ref<System::Object>(a), ping);
        call->Invoke();
        EXPECT_EQ(Calls(), "1:Ping");
        EXPECT_TRUE(call->Find(a, ping));
        // The new target has the same id and the same made-up pointer as the first, yet it must
        // not match: Find goes by the object itself.
        EXPECT_FALSE(call->Find(Live(1), ping));
    }
} // namespace events_tests
