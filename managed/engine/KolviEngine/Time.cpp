/*
 * Exposes the engine's frame clock to scripts as static properties, each forwarding to the
 * internal call registered under its name. Nothing is cached or computed here, so each read goes
 * to the engine and the class has no state of its own. A new property needs its method entry, its
 * internal call entry with a matching signature, and a forwarding body.
 */
#include "KolviEngine/Time.h"

#include "xk/icall.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_CLASS(KolviEngine::Time, "KolviEngine.CoreModule.dll", "KolviEngine", "Time", xk::TA_Public)
    XK_METHOD(get_time, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_deltaTime, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_unscaledTime, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_fixedUnscaledTime, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_unscaledDeltaTime, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_fixedDeltaTime, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_smoothDeltaTime, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_timeScale, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_frameCount, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_realtimeSinceStartup, xk::MA_Public | xk::MA_SpecialName)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(get_time, "KolviEngine.Time::get_time()", float())
    XK_INTERNAL_CALL(get_deltaTime, "KolviEngine.Time::get_deltaTime()", float())
    XK_INTERNAL_CALL(get_unscaledTime, "KolviEngine.Time::get_unscaledTime()", float())
    XK_INTERNAL_CALL(get_fixedUnscaledTime, "KolviEngine.Time::get_fixedUnscaledTime()", float())
    XK_INTERNAL_CALL(get_unscaledDeltaTime, "KolviEngine.Time::get_unscaledDeltaTime()", float())
    XK_INTERNAL_CALL(set_fixedDeltaTime, "KolviEngine.Time::set_fixedDeltaTime(System.Single)", void(float))
    XK_INTERNAL_CALL(get_smoothDeltaTime, "KolviEngine.Time::get_smoothDeltaTime()", float())
    XK_INTERNAL_CALL(get_timeScale, "KolviEngine.Time::get_timeScale()", float())
    XK_INTERNAL_CALL(get_frameCount, "KolviEngine.Time::get_frameCount()", int32_t())
    XK_INTERNAL_CALL(get_realtimeSinceStartup, "KolviEngine.Time::get_realtimeSinceStartup()", float())
XK_END_CLASS()
// clang-format on

namespace KolviEngine
{
    // A float holds 24 significant bits, so the steps grow as the clock runs: from 131072 seconds,
    // about 36 hours, neighbouring values lie 1/64 second apart. Summing deltaTime or comparing
    // for equality gets coarser accordingly.
    float Time::get_time()
    {
        return XK_CALL(get_time)();
    }

    float Time::get_deltaTime()
    {
        return XK_CALL(get_deltaTime)();
    }

    float Time::get_unscaledTime()
    {
        return XK_CALL(get_unscaledTime)();
    }

    float Time::get_fixedUnscaledTime()
    {
        return XK_CALL(get_fixedUnscaledTime)();
    }

    float Time::get_unscaledDeltaTime()
    {
        return XK_CALL(get_unscaledDeltaTime)();
    }

    // The value is passed on unchanged, since the limits are applied by the engine: 0 would take
    // effect as 0.0001 and 20 as 10.
    void Time::set_fixedDeltaTime(float value)
    {
        XK_CALL(set_fixedDeltaTime)(value);
    }

    float Time::get_smoothDeltaTime()
    {
        return XK_CALL(get_smoothDeltaTime)();
    }

    float Time::get_timeScale()
    {
        return XK_CALL(get_timeScale)();
    }

    int32_t Time::get_frameCount()
    {
        return XK_CALL(get_frameCount)();
    }

    // Two reads in one frame can differ, so keep the first result where one consistent moment is
    // needed.
    float Time::get_realtimeSinceStartup()
    {
        return XK_CALL(get_realtimeSinceStartup)();
    }
} // namespace KolviEngine
