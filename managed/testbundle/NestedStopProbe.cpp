/*
 * `Start` runs `Outer`, which waits on `Inner`; `Inner` stops the behaviour's coroutines, and
 * `Update` reports through `outerResumed` whether `Outer` went on.
 */
#include "NestedStopProbe.h"

#include "KolviEngine/Time.h"
#include "TestLogText.h"
#include "xk/register.h"

namespace TestBundle
{
    void NestedStopProbe::Start()
    {
        StartCoroutine(Outer());
    }

    void NestedStopProbe::Update()
    {
        if (KolviEngine::Time::get_frameCount() != 3)
            return;
        LogLine line("[NestedStop] frame=");
        line.Int(KolviEngine::Time::get_frameCount()).Text(" outerResumed=").Text(outerResumed ? "True" : "False");
        line.Post();
    }

    xk::Iterator NestedStopProbe::Outer()
    {
        co_yield Inner().enumerator();
        // Reached only if `Outer` is resumed after its yield, so the flag records exactly that.
        outerResumed = true;
    }

    xk::Iterator NestedStopProbe::Inner()
    {
        // `Outer` is suspended at its `co_yield` while this runs, so the stop hits a coroutine
        // that is waiting on this one.
        StopAllCoroutines();
        LogLine("[NestedStop] inner stopped the coroutines").Post();
        co_return;
    }
} // namespace TestBundle

// clang-format off
XK_BEGIN_CLASS(TestBundle::NestedStopProbe, "Assembly-CSharp.dll", "", "NestedStopProbe", xk::TA_Public)
    XK_CTOR()
    XK_FIELD(outerResumed, xk::FA_Private)
    XK_METHOD(Start, xk::MA_Private)
    XK_METHOD(Update, xk::MA_Private)
    XK_METHOD(Outer, xk::MA_Private)
    XK_METHOD(Inner, xk::MA_Private)
XK_END_CLASS()
// clang-format on
