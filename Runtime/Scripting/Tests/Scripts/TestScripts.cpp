/*
 * Implements the test behaviours and describes their classes to the script runtime under the image
 * "KolviTestScripts.dll". Message methods and coroutine steps append short tags to one
 * process-wide list, so the order of its entries is the order in which the engine ran them. Native
 * tests read that list back, either entry by entry or joined into one string. TestNestedStopWay()
 * carries data the other way: a test sets it before StopsItsWaiter runs and reads it.
 */
#include "TestScripts.h"
#include "TestScriptEvents.h"

#include "KolviEngine/ComponentAttributes.h"
#include "KolviEngine/YieldInstruction.h"
#include "xk/icall.h"
#include "xk/register.h"
#include "xk/utf8.h"

// clang-format off
XK_BEGIN_CLASS(KolviTests::CallsMissing, "KolviTestScripts.dll", "KolviTests", "CallsMissing", xk::TA_Public)
    XK_CTOR()
    XK_METHOD(Run, xk::MA_Public | xk::MA_Static)
    XK_METHOD(Add, xk::MA_Public | xk::MA_Static)
    XK_METHOD(VirtualAdd, xk::MA_Public | xk::MA_Virtual)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(NobodyRegisteredThis, "KolviTests.CallsMissing::NobodyRegisteredThis()", void())
    // The wiring report's cases: registered with another shape; declared twice, differently.
    XK_INTERNAL_CALL(WrongShape, "KolviTests.CallsMissing::WrongShape(System.Int32)", int32_t(int32_t))
    XK_INTERNAL_CALL(Twin, "KolviTests.CallsMissing::Twin()", int32_t())
    XK_INTERNAL_CALL(Fine, "KolviTests.CallsMissing::Fine()", int32_t())
XK_END_CLASS()
// clang-format on

std::vector<std::string>& TestScriptEvents()
{
    // Built on the first call, so it is ready whatever the order of static initialisation. The
    // reference is mutable and nothing here empties the list: entries stay until a caller clears
    // them.
    static std::vector<std::string> s_Events;
    return s_Events;
}

TestNestedStop& TestNestedStopWay()
{
    // An assigned value stays for the rest of the process, so a test that needs the default after
    // another test has to set it again.
    static TestNestedStop s_Way = TestNestedStop::kStopAllCoroutines;
    return s_Way;
}

std::string TestScriptEventsJoined()
{
    std::string joined;
    for (const std::string& e : TestScriptEvents())
    {
        // The space goes in front of each entry after the first: "A.Awake" and "A.Start" give
        // "A.Awake A.Start", and an empty list gives "". PartnerHolder's entries contain spaces
        // themselves, so the joined text cannot always be split back into entries.
        if (!joined.empty())
            joined += ' ';
        joined += e;
    }
    return joined;
}

namespace KolviTests
{
    namespace
    {
        // The text is copied into a std::string, so the pointer has to be valid only for the call.
        void Record(const char* text)
        {
            TestScriptEvents().push_back(text);
        }
    } // namespace

    // The methods of LifecycleA do nothing but record, so its entries show exactly which messages
    // arrived and in what order.
    void LifecycleA::Awake()
    {
        Record("A.Awake");
    }
    void LifecycleA::OnEnable()
    {
        Record("A.OnEnable");
    }
    void LifecycleA::Start()
    {
        Record("A.Start");
    }
    void LifecycleA::Update()
    {
        Record("A.Update");
    }
    void LifecycleA::LateUpdate()
    {
        Record("A.LateUpdate");
    }
    void LifecycleA::OnDisable()
    {
        Record("A.OnDisable");
    }
    void LifecycleA::OnDestroy()
    {
        Record("A.OnDestroy");
    }

    // LifecycleB has no OnEnable, OnDisable or OnDestroy, so in a list with both tags those three
    // appear for A alone.
    void LifecycleB::Awake()
    {
        Record("B.Awake");
    }
    void LifecycleB::Start()
    {
        Record("B.Start");
    }
    void LifecycleB::Update()
    {
        Record("B.Update");
    }
    void LifecycleB::LateUpdate()
    {
        Record("B.LateUpdate");
    }

    void ThrowingUpdate::Update()
    {
        // Recorded before the throw, which leaves the method at once; the entry proves that the
        // message arrived even though it failed.
        Record("T.Update");
        xk::Throw(xk::New<System::InvalidOperationException>(xk::NewStringUtf8("update failed")));
    }

    // Records first, then throws. The entries of OnEnable and Update below then tell whether an
    // instance whose Awake failed still gets later messages.
    void ThrowingAwake::Awake()
    {
        Record("TA.Awake");
        xk::Throw(xk::New<System::InvalidOperationException>(xk::NewStringUtf8("awake failed")));
    }
    void ThrowingAwake::OnEnable()
    {
        Record("TA.OnEnable");
    }
    void ThrowingAwake::Update()
    {
        Record("TA.Update");
    }

    void CoroutineUser::Start()
    {
        // Recorded before the coroutine is started, so "C.Start" precedes "C.before" however soon
        // the routine's first step runs.
        Record("C.Start");
        StartCoroutine(Routine());
    }

    xk::Iterator CoroutineUser::Routine()
    {
        Record("C.before");
        // "C.after" needs a resume after this wait; if the coroutine is stopped meanwhile, the
        // list ends at "C.before".
        co_yield xk::New<KolviEngine::WaitForSeconds>(0.5f);
        Record("C.after");
    }

    // Two null yields split the body into three steps, one entry each, so the last of N.0, N.1 and
    // N.2 tells how many times it was advanced.
    xk::Iterator CoroutineUser::NullYields()
    {
        Record("N.0");
        co_yield nullptr;
        Record("N.1");
        co_yield nullptr;
        Record("N.2");
    }

    xk::Iterator CoroutineUser::WaitsForStarted()
    {
        Record("W.0");
        // What is yielded is the Coroutine that StartCoroutine returns, so NullYields runs as a
        // coroutine of its own. With the wait honoured, "W.1" comes after "N.2".
        co_yield StartCoroutine(NullYields());
        Record("W.1");
    }

    xk::Iterator CoroutineUser::WaitsForNested()
    {
        Record("X.0");
        // No StartCoroutine here: the bare enumerator goes to whatever drives this coroutine,
        // which has to run it to its end before "X.1" may appear.
        co_yield NullYields().enumerator();
        Record("X.1");
    }

    xk::Iterator CoroutineUser::WaitsForOneThatStopsIt()
    {
        Record("Y.0");
        // This coroutine is suspended here while StopsItsWaiter stops it. "Y.1" is the telltale:
        // it is recorded only if the waiter is resumed after all.
        co_yield StopsItsWaiter().enumerator();
        Record("Y.1");
    }

    xk::Iterator CoroutineUser::StopsItsWaiter()
    {
        using namespace xk::literals;
        // Recorded before the stop, so the list shows that the nested step was reached whichever
        // way is chosen.
        Record("S.0");
        switch (TestNestedStopWay())
        {
        case TestNestedStop::kStopAllCoroutines:
            StopAllCoroutines();
            break;
        case TestNestedStop::kStopCoroutineByName:
            // The name is plain text that the compiler does not check: it has to follow if
            // WaitsForOneThatStopsIt is renamed.
            StopCoroutine(u"WaitsForOneThatStopsIt"_s);
            break;
        case TestNestedStop::kDeactivateGameObject:
            // Reaches further than the other two ways, as the whole game object goes inactive and
            // not just the coroutines of this behaviour.
            get_gameObject()->SetActive(false);
            break;
        }
        // Without a co_yield in the body, this statement is what makes the function a coroutine.
        co_return;
    }

    // The inherited order of -100 shows only in where this entry stands among the Update entries
    // of other behaviours.
    void Early::Update()
    {
        Record("E.Update");
    }

    void PartnerHolder::Awake()
    {
        auto nameOf = [](Ref<PartnerHolder> behaviour)
        {
            // A missing behaviour and a behaviour without a label both read "null", so the entry
            // does not tell them apart.
            if (!behaviour.raw() || !behaviour->label.raw())
                return std::string("null");
            return xk::Utf8Of(behaviour->label);
        };
        // For label "a", partner "b", partners {b, none} and no link, the entry is "Partner.Awake
        // a partner=b partners=b,null link=null".
        std::string text = "Partner.Awake " + nameOf(this) + " partner=" + nameOf(partner) + " partners=";
        // The array is tested before its length is read, so a null array, like an empty one,
        // leaves nothing after "partners=". The bound on i is what permits at_unchecked.
        for (int32_t i = 0; partners.raw() && i < partners->get_Length(); ++i)
            text += (i ? "," : "") + nameOf(partners->at_unchecked(i));
        // A missing link and a link without a target both give "link=null".
        text += " link=" + nameOf(link.raw() ? link->target : nullptr);
        TestScriptEvents().push_back(text);
    }

    void CallsMissing::Run()
    {
        XK_CALL(NobodyRegisteredThis)();
    }
} // namespace KolviTests

// The empty body is enough: a reference to this symbol makes the linker take this object file out
// of a static library, and the class blocks below and above come with it.
void LinkTestScripts() {}

// clang-format off
XK_BEGIN_CLASS(KolviTests::LifecycleA, "KolviTestScripts.dll", "KolviTests", "LifecycleA", xk::TA_Public)
    XK_CTOR()
    XK_METHOD(Awake, xk::MA_Private)
    XK_METHOD(OnEnable, xk::MA_Private)
    XK_METHOD(Start, xk::MA_Private)
    XK_METHOD(Update, xk::MA_Private)
    XK_METHOD(LateUpdate, xk::MA_Private)
    XK_METHOD(OnDisable, xk::MA_Private)
    XK_METHOD(OnDestroy, xk::MA_Private)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviTests::LifecycleB, "KolviTestScripts.dll", "KolviTests", "LifecycleB", xk::TA_Public)
    XK_CTOR()
    XK_METHOD(Awake, xk::MA_Private)
    XK_METHOD(Start, xk::MA_Private)
    XK_METHOD(Update, xk::MA_Private)
    XK_METHOD(LateUpdate, xk::MA_Private)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviTests::ThrowingUpdate, "KolviTestScripts.dll", "KolviTests", "ThrowingUpdate", xk::TA_Public)
    XK_CTOR()
    XK_METHOD(Update, xk::MA_Private)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviTests::ThrowingAwake, "KolviTestScripts.dll", "KolviTests", "ThrowingAwake", xk::TA_Public)
    XK_CTOR()
    XK_METHOD(Awake, xk::MA_Private)
    XK_METHOD(OnEnable, xk::MA_Private)
    XK_METHOD(Update, xk::MA_Private)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviTests::CoroutineUser, "KolviTestScripts.dll", "KolviTests", "CoroutineUser", xk::TA_Public)
    XK_CTOR()
    XK_METHOD(Start, xk::MA_Private)
    XK_METHOD(Routine, xk::MA_Private)
    XK_METHOD(NullYields, xk::MA_Private)
    XK_METHOD(WaitsForStarted, xk::MA_Private)
    XK_METHOD(WaitsForNested, xk::MA_Private)
    XK_METHOD(WaitsForOneThatStopsIt, xk::MA_Private)
    XK_METHOD(StopsItsWaiter, xk::MA_Private)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviTests::EarlyBase, "KolviTestScripts.dll", "KolviTests", "EarlyBase", xk::TA_Public)
    XK_CLASS_ATTRS(XK_ATTR(KolviEngine::DefaultExecutionOrder, -100))
    XK_CTOR()
XK_END_CLASS()
XK_BEGIN_CLASS(KolviTests::Early, "KolviTestScripts.dll", "KolviTests", "Early", xk::TA_Public)
    XK_CTOR()
    XK_METHOD(Update, xk::MA_Private)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(Twin, "KolviTests.CallsMissing::Twin()", void(Ref<Self>))
XK_END_CLASS()
XK_BEGIN_CLASS(KolviTests::RequiringBase, "KolviTestScripts.dll", "KolviTests", "RequiringBase", xk::TA_Public)
    XK_CLASS_ATTRS(XK_ATTR(KolviEngine::DisallowMultipleComponent),
                   XK_ATTR(KolviEngine::RequireComponent, xk::TypeOf<KolviTests::CoroutineUser>()))
    XK_CTOR()
XK_END_CLASS()
XK_BEGIN_CLASS(KolviTests::Requiring, "KolviTestScripts.dll", "KolviTests", "Requiring", xk::TA_Public)
    XK_CLASS_ATTRS(XK_ATTR(KolviEngine::RequireComponent, xk::TypeOf<KolviTests::Early>(), xk::TypeOf<KolviTests::EarlyBase>()))
    XK_CTOR()
XK_END_CLASS()
XK_BEGIN_CLASS(KolviTests::RequiringPlain, "KolviTestScripts.dll", "KolviTests", "RequiringPlain", xk::TA_Public)
    XK_CTOR()
XK_END_CLASS()
XK_BEGIN_CLASS(KolviTests::CachedHolder, "KolviTestScripts.dll", "KolviTests", "CachedHolder", xk::TA_Public)
    XK_FIELD(m_Holder, xk::FA_Private)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviTests::PartnerHolder::Link, "KolviTestScripts.dll", "", "Link", xk::TA_NestedPublic | xk::TA_Serializable)
    XK_NESTED_IN(KolviTests::PartnerHolder)
    XK_FIELD(target, xk::FA_Public)
    XK_CTOR()
XK_END_CLASS()
XK_BEGIN_CLASS(KolviTests::PartnerHolder, "KolviTestScripts.dll", "KolviTests", "PartnerHolder", xk::TA_Public)
    XK_FIELD(label, xk::FA_Public)
    XK_FIELD(partner, xk::FA_Public)
    XK_FIELD(partners, xk::FA_Public)
    XK_FIELD(link, xk::FA_Public)
    XK_CTOR()
    XK_METHOD(Awake, xk::MA_Private)
XK_END_CLASS()
XK_BEGIN_STRUCT(KolviTests::Span, "KolviTestScripts.dll", "KolviTests", "Span", xk::TA_Public)
    XK_FIELD(from, xk::FA_Public)
    XK_FIELD(to, xk::FA_Public)
    XK_METHOD(Length, xk::MA_Public)
XK_END_CLASS()
// clang-format on
