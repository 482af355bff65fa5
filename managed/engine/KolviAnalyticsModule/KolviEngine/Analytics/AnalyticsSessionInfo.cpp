#include "KolviEngine/Analytics/AnalyticsSessionInfo.h"

#include "xk/register.h"

// clang-format off
XK_BEGIN_ENUM(KolviEngine::Analytics::AnalyticsSessionState, "KolviEngine.KolviAnalyticsModule.dll", "KolviEngine.Analytics", "AnalyticsSessionState", xk::TA_Public)
    XK_ENUM_VALUE(kSessionStopped) XK_ENUM_VALUE(kSessionStarted) XK_ENUM_VALUE(kSessionPaused) XK_ENUM_VALUE(kSessionResumed)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::Analytics::AnalyticsSessionInfo::SessionStateHandler, "KolviEngine.KolviAnalyticsModule.dll", "", "SessionStateHandler", xk::TA_NestedPublic | xk::TA_Sealed)
    XK_NESTED_IN(KolviEngine::Analytics::AnalyticsSessionInfo)
    XK_METHOD(Invoke, xk::MA_Public | xk::MA_Virtual)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::Analytics::AnalyticsSessionInfo, "KolviEngine.KolviAnalyticsModule.dll", "KolviEngine.Analytics", "AnalyticsSessionInfo", xk::TA_Public | xk::TA_Sealed | xk::TA_Abstract)
    XK_STATIC_FIELD(sessionStateChanged, xk::FA_Private)
    XK_STATIC_METHOD_SIG(add_sessionStateChanged, void(Ref<KolviEngine::Analytics::AnalyticsSessionInfo::SessionStateHandler>), xk::MA_Public | xk::MA_SpecialName)
    XK_STATIC_METHOD_SIG(remove_sessionStateChanged, void(Ref<KolviEngine::Analytics::AnalyticsSessionInfo::SessionStateHandler>), xk::MA_Public | xk::MA_SpecialName)
    XK_STATIC_METHOD_SIG(CallSessionStateChanged, void(KolviEngine::Analytics::AnalyticsSessionState, int64_t, int64_t, bool), xk::MA_Assembly)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::Analytics::ContinuousEvent, "KolviEngine.KolviAnalyticsModule.dll", "KolviEngine.Analytics", "ContinuousEvent", xk::TA_Public | xk::TA_Sealed | xk::TA_Abstract)
XK_END_CLASS()
    // clang-format on

    namespace KolviEngine::Analytics
{

    void AnalyticsSessionInfo::add_sessionStateChanged(Ref<SessionStateHandler> handler)
    {
        xk::EventAdd(sessionStateChanged, handler);
    }

    void AnalyticsSessionInfo::remove_sessionStateChanged(Ref<SessionStateHandler> handler)
    {
        xk::EventRemove(sessionStateChanged, handler);
    }

    void AnalyticsSessionInfo::CallSessionStateChanged(AnalyticsSessionState state, int64_t sessionId, int64_t elapsed,
                                                       bool changed)
    {
        Ref<SessionStateHandler> handler = sessionStateChanged;
        if (handler)
            handler->Invoke(state, sessionId, elapsed, changed);
    }
} // namespace KolviEngine::Analytics
