/*
 * Turns each message from the engine into a log line, so their order can be read from the log. The
 * handlers do not call one another; the sole state they share is a counter that FixedUpdate raises
 * and Update prints. The table at the end lists every handler by name, so a renamed one must be
 * changed there too.
 */
#include "LifecycleLogger.h"

#include "KolviEngine/Time.h"
#include "TestLogText.h"
#include "xk/register.h"

namespace TestBundle
{
    void LifecycleLogger::Awake()
    {
        LogLine("[Lifecycle] Awake").Post();
    }

    void LifecycleLogger::OnEnable()
    {
        LogLine("[Lifecycle] OnEnable").Post();
    }

    void LifecycleLogger::Start()
    {
        LogLine("[Lifecycle] Start frame=").Int(KolviEngine::Time::get_frameCount()).Post();
    }

    void LifecycleLogger::FixedUpdate()
    {
        // Counted instead of logged, since fixed steps need not match frames one to one.
        ++fixedUpdateCount;
    }

    void LifecycleLogger::Update()
    {
        // The count is a running total that is not reset: 12 in one line and 14 in the next mean
        // two fixed steps in between.
        LogLine("[Lifecycle] Update frame=")
            .Int(KolviEngine::Time::get_frameCount())
            .Text(" time=")
            .Fixed(KolviEngine::Time::get_time(), 4)
            .Text(" deltaTime=")
            .Fixed(KolviEngine::Time::get_deltaTime(), 4)
            .Text(" fixedUpdates=")
            .Int(fixedUpdateCount)
            .Post();
    }

    void LifecycleLogger::OnApplicationPause(bool pauseStatus)
    {
        // The flag is logged as received, so pausing and resuming share this handler and differ in
        // the value alone.
        LogLine("[Lifecycle] OnApplicationPause paused=").Bool(pauseStatus).Post();
    }

    void LifecycleLogger::OnApplicationFocus(bool hasFocus)
    {
        LogLine("[Lifecycle] OnApplicationFocus focused=").Bool(hasFocus).Post();
    }

    void LifecycleLogger::OnDisable()
    {
        LogLine("[Lifecycle] OnDisable").Post();
    }

    void LifecycleLogger::OnDestroy()
    {
        LogLine("[Lifecycle] OnDestroy").Post();
    }

    void LifecycleLogger::OnApplicationQuit()
    {
        LogLine("[Lifecycle] OnApplicationQuit").Post();
    }
} // namespace TestBundle

// clang-format off
XK_BEGIN_CLASS(TestBundle::LifecycleLogger, "Assembly-CSharp.dll", "", "LifecycleLogger", xk::TA_Public)
    XK_FIELD(fixedUpdateCount, xk::FA_Private)
    XK_CTOR()
    XK_METHOD(Awake, xk::MA_Private)
    XK_METHOD(OnEnable, xk::MA_Private)
    XK_METHOD(Start, xk::MA_Private)
    XK_METHOD(FixedUpdate, xk::MA_Private)
    XK_METHOD(Update, xk::MA_Private)
    XK_METHOD(OnApplicationPause, xk::MA_Private)
    XK_METHOD(OnApplicationFocus, xk::MA_Private)
    XK_METHOD(OnDisable, xk::MA_Private)
    XK_METHOD(OnDestroy, xk::MA_Private)
    XK_METHOD(OnApplicationQuit, xk::MA_Private)
XK_END_CLASS()
// clang-format on
