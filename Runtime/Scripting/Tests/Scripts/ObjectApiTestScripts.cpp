/*
 * Defines and registers scripts for parent change notes, moving a transform, load-time
 * initialisation and the different things a coroutine can yield. Most of them log to the shared
 * event list through Note, while ParentNotes gathers its text in a string of its own and the two
 * movers log nothing. The YieldProbe iterators number their lines around each yield, so a test can
 * tell from the list how far each one has been resumed. AfterFirstScene depends on its table
 * entries, where the load attribute marks all its methods but one.
 */
#include "ObjectApiTestScripts.h"
#include "TestScriptEvents.h"

#include "KolviEngine/RuntimeInitializeOnLoadMethodAttribute.h"
#include "KolviEngine/YieldInstruction.h"
#include "xk/actions.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_CLASS(KolviTests::Linked, "KolviTestScripts.dll", "KolviTests", "Linked", xk::TA_Public)
    XK_FIELD(inside, xk::FA_Public)
    XK_FIELD(outside, xk::FA_Public)
    XK_FIELD(number, xk::FA_Public)
    XK_CTOR()
XK_END_CLASS()
XK_BEGIN_CLASS(KolviTests::ParentNotes, "KolviTestScripts.dll", "KolviTests", "ParentNotes", xk::TA_Public)
    XK_CTOR()
    XK_METHOD(Awake, xk::MA_Private)
    XK_METHOD(OnTransformParentChanged, xk::MA_Private)
    XK_METHOD(OnTransformChildrenChanged, xk::MA_Private)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviTests::PositionMover, "KolviTestScripts.dll", "KolviTests", "PositionMover", xk::TA_Public)
    XK_FIELD(cached, xk::FA_Private)
    XK_CTOR()
    XK_METHOD(Awake, xk::MA_Private)
    XK_METHOD(Update, xk::MA_Private)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviTests::PositionMoverAsking, "KolviTestScripts.dll", "KolviTests", "PositionMoverAsking", xk::TA_Public)
    XK_CTOR()
    XK_METHOD(Update, xk::MA_Private)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviTests::AfterFirstScene, "KolviTestScripts.dll", "KolviTests", "AfterFirstScene", xk::TA_Public)
    XK_CTOR()
    XK_METHOD(First, xk::MA_Public, XK_ATTRS(XK_ATTR(KolviEngine::RuntimeInitializeOnLoadMethodAttribute)))
    XK_METHOD(Throwing, xk::MA_Public, XK_ATTRS(XK_ATTR(KolviEngine::RuntimeInitializeOnLoadMethodAttribute)))
    XK_METHOD(Last, xk::MA_Public, XK_ATTRS(XK_ATTR(KolviEngine::RuntimeInitializeOnLoadMethodAttribute)))
    XK_METHOD(Unmarked, xk::MA_Public)
    XK_METHOD(OnInstance, xk::MA_Public, XK_ATTRS(XK_ATTR(KolviEngine::RuntimeInitializeOnLoadMethodAttribute)))
XK_END_CLASS()
XK_BEGIN_CLASS(KolviTests::CountdownInstruction, "KolviTestScripts.dll", "KolviTests", "CountdownInstruction", xk::TA_Public)
    XK_FIELD(remaining, xk::FA_Private)
    XK_CTOR_SIG(void(int32_t))
    XK_METHOD(get_keepWaiting, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviTests::YieldProbe, "KolviTestScripts.dll", "KolviTests", "YieldProbe", xk::TA_Public)
    XK_FIELD(awaited, xk::FA_Public)
    XK_FIELD(ready, xk::FA_Public)
    XK_CTOR()
    XK_METHOD(Zero, xk::MA_Private)
    XK_METHOD(EndOfFrame, xk::MA_Private)
    XK_METHOD(Fixed, xk::MA_Private)
    XK_METHOD(Outer, xk::MA_Private)
    XK_METHOD(Inner, xk::MA_Private)
    XK_METHOD(Custom, xk::MA_Private)
    XK_METHOD(Ticker, xk::MA_Private)
    XK_METHOD(AwaitFirst, xk::MA_Private)
    XK_METHOD(AwaitSecond, xk::MA_Private)
    XK_METHOD(Nothing, xk::MA_Private)
    XK_METHOD(Realtime, xk::MA_Private)
    XK_METHOD(Until, xk::MA_Private)
    XK_METHOD(Ping, xk::MA_Private)
XK_END_CLASS()
// clang-format on

namespace KolviTests
{
    namespace
    {
        void Note(const char* text)
        {
            TestScriptEvents().push_back(text);
        }
    } // namespace

    void AfterFirstScene::First()
    {
        Note("init.First");
    }
    void AfterFirstScene::Throwing()
    {
        Note("init.Throwing");
        // First and Last are marked in the same way, so their lines show whether an exception here
        // keeps other marked methods from running.
        xk::Throw(xk::New<System::InvalidOperationException>(xk::NewStringUtf8("initialisation failed")));
    }
    void AfterFirstScene::Last()
    {
        Note("init.Last");
    }
    // Its table entry has no load attribute, so "init.Unmarked" in the list means it was picked up
    // without being marked.
    void AfterFirstScene::Unmarked()
    {
        Note("init.Unmarked");
    }
    void AfterFirstScene::OnInstance()
    {
        Note("init.OnInstance");
    }

    // One string is shared by all instances and created on first use. Nothing here empties it, so
    // text builds up across objects; the reference returned lets a caller read or clear it. Each
    // note ends in a space, giving for example "Awake OnTransformParentChanged ".
    std::string& ParentNotes::Notes()
    {
        static std::string s_Notes;
        return s_Notes;
    }
    void ParentNotes::Awake()
    {
        Notes() += "Awake ";
    }
    void ParentNotes::OnTransformParentChanged()
    {
        Notes() += "OnTransformParentChanged ";
    }
    void ParentNotes::OnTransformChildrenChanged()
    {
        Notes() += "OnTransformChildrenChanged ";
    }
    void PositionMover::Awake()
    {
        // Must run before the first Update, which uses the stored transform without checking it.
        cached = get_transform();
    }
    void PositionMover::Update()
    {
        // Moves a fixed 0.001 along x per call, not scaled by frame time, so 1000 updates add
        // about 1 unit.
        cached->set_position(cached->get_position() + KolviEngine::Vector3(0.001f, 0.0f, 0.0f));
    }
    void PositionMoverAsking::Update()
    {
        // Fetches the transform on every Update, where PositionMover keeps it from Awake. The
        // movement is the same, so the two differ only in the lookup.
        Ref<KolviEngine::Transform> transform = get_transform();
        transform->set_position(transform->get_position() + KolviEngine::Vector3(0.001f, 0.0f, 0.0f));
    }

    xk::Iterator YieldProbe::Zero()
    {
        Note("zero.0");
        // Even a wait of zero seconds is a real yield, so "zero.1" needs a further resume.
        co_yield xk::New<KolviEngine::WaitForSeconds>(0.0f);
        Note("zero.1");
    }
    xk::Iterator YieldProbe::EndOfFrame()
    {
        Note("end.0");
        co_yield xk::New<KolviEngine::WaitForEndOfFrame>();
        Note("end.1");
    }
    xk::Iterator YieldProbe::Fixed()
    {
        Note("fixed.0");
        co_yield xk::New<KolviEngine::WaitForFixedUpdate>();
        Note("fixed.1");
    }
    xk::Iterator YieldProbe::Outer()
    {
        Note("outer.0");
        Ref<System::Collections::IEnumerator> inner = Inner();
        // Hands the inner enumerator to the driver instead of stepping it here. If the driver
        // finishes it first, the order is outer.0, inner.0, inner.1, outer.1.
        co_yield inner;
        Note("outer.1");
    }
    xk::Iterator YieldProbe::Inner()
    {
        Note("inner.0");
        co_yield nullptr;
        Note("inner.1");
    }
    xk::Iterator YieldProbe::Custom()
    {
        Note("custom.0");
        // Starts the countdown instruction at 3. How long it holds the coroutine depends on its
        // get_keepWaiting, which is registered as virtual.
        co_yield xk::New<CountdownInstruction>(3);
        Note("custom.1");
    }
    xk::Iterator YieldProbe::Ticker()
    {
        // Never ends by itself: each resume logs one "tick", so whoever starts it also has to stop
        // it.
        for (;;)
        {
            Note("tick");
            co_yield nullptr;
        }
    }
    // Waits for `awaited` (a coroutine the test started); the second waiter is refused.
    xk::Iterator YieldProbe::AwaitFirst()
    {
        Note("first.0");
        // The field is read when the body gets here, so awaited must be set before then.
        co_yield awaited;
        Note("first.1");
    }
    xk::Iterator YieldProbe::AwaitSecond()
    {
        Note("second.0");
        // Yields the same object as AwaitFirst, and the separate tags show which of the two
        // waiters was resumed.
        co_yield awaited;
        Note("second.1");
    }
    xk::Iterator YieldProbe::Nothing()
    {
        Note("nothing");
        // Makes this function a coroutine although it yields nothing, which gives an iterator that
        // ends on its first step.
        co_return;
    }
    xk::Iterator YieldProbe::Realtime()
    {
        // Created once and yielded twice below, so the second wait shows whether a finished
        // instruction can be used again.
        Ref<KolviEngine::WaitForSecondsRealtime> wait = xk::New<KolviEngine::WaitForSecondsRealtime>(0.5f);
        Note("real.0");
        co_yield wait;
        Note("real.1");
        co_yield wait;
        Note("real.2");
    }
    xk::Iterator YieldProbe::Until()
    {
        Note("until.0");
        // The delegate captures its own reference to the probe, and ready is read each time the
        // delegate is called. Setting the field after the wait has begun can therefore still end
        // it.
        Ref<YieldProbe> self = this;
        co_yield xk::New<KolviEngine::WaitUntil>(xk::MakeDelegate<System::Func1<bool>>([self] { return self->ready; }));
        Note("until.1");
    }
    // A plain method among the iterators: it logs at once and has nothing to resume.
    void YieldProbe::Ping()
    {
        Note("ping");
    }
} // namespace KolviTests
