#pragma once
// KolviEngine.Analytics.AnalyticsSessionInfo: the session-state notices of the analytics
// session service, raised as a managed event. The engine calls CallSessionStateChanged by
// name on the main thread. Main thread only.

#include "xk/delegate.h"
#include "xk/object.h"

#include <cstdint>

namespace KolviEngine::Analytics
{
    using xk::Ref;

    enum class AnalyticsSessionState : int32_t
    {
        kSessionStopped = 0,
        kSessionStarted = 1,
        kSessionPaused = 2,
        kSessionResumed = 3,
    };

    class AnalyticsSessionInfo : public System::Object
    {
        XK_CLASS(AnalyticsSessionInfo, System::Object)
      public:
        class SessionStateHandler : public xk::DelegateOf<void(AnalyticsSessionState, int64_t, int64_t, bool)>
        {
            XK_CLASS(SessionStateHandler, xk::DelegateOf<void(AnalyticsSessionState, int64_t, int64_t, bool)>)
        };
        static inline constinit Ref<SessionStateHandler> sessionStateChanged;

        static void add_sessionStateChanged(Ref<SessionStateHandler> handler);
        static void remove_sessionStateChanged(Ref<SessionStateHandler> handler);
        // Called by the engine.
        static void CallSessionStateChanged(AnalyticsSessionState state, int64_t sessionId, int64_t elapsed,
                                            bool changed);
    };

    // Named by the engine's continuous-event collectors; scripts reach nothing through it.
    class ContinuousEvent : public System::Object
    {
        XK_CLASS(ContinuousEvent, System::Object)
    };
} // namespace KolviEngine::Analytics
