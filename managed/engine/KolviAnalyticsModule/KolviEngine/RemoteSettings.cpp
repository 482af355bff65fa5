#include "KolviEngine/RemoteSettings.h"

#include "xk/icall.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_CLASS(KolviEngine::RemoteSettings::UpdatedHandler, "KolviEngine.KolviAnalyticsModule.dll", "", "UpdatedHandler", xk::TA_NestedPublic | xk::TA_Sealed)
    XK_NESTED_IN(KolviEngine::RemoteSettings)
    XK_METHOD(Invoke, xk::MA_Public | xk::MA_Virtual)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::RemoteSettings, "KolviEngine.KolviAnalyticsModule.dll", "KolviEngine", "RemoteSettings", xk::TA_Public | xk::TA_Sealed | xk::TA_Abstract)
    XK_STATIC_FIELD(Updated, xk::FA_Private)
    XK_STATIC_FIELD(BeforeFetchFromServer, xk::FA_Private)
    XK_STATIC_FIELD(Completed, xk::FA_Private)
    XK_STATIC_METHOD_SIG(add_Updated, void(Ref<KolviEngine::RemoteSettings::UpdatedHandler>), xk::MA_Public | xk::MA_SpecialName)
    XK_STATIC_METHOD_SIG(remove_Updated, void(Ref<KolviEngine::RemoteSettings::UpdatedHandler>), xk::MA_Public | xk::MA_SpecialName)
    XK_STATIC_METHOD_SIG(add_BeforeFetchFromServer, void(Ref<System::Action>), xk::MA_Public | xk::MA_SpecialName)
    XK_STATIC_METHOD_SIG(remove_BeforeFetchFromServer, void(Ref<System::Action>), xk::MA_Public | xk::MA_SpecialName)
    XK_STATIC_METHOD_SIG(add_Completed, void(Ref<System::Action3<bool, bool, int32_t>>), xk::MA_Public | xk::MA_SpecialName)
    XK_STATIC_METHOD_SIG(remove_Completed, void(Ref<System::Action3<bool, bool, int32_t>>), xk::MA_Public | xk::MA_SpecialName)
    XK_STATIC_METHOD_SIG(RemoteSettingsUpdated, void(bool), xk::MA_Assembly)
    XK_STATIC_METHOD_SIG(RemoteSettingsBeforeFetchFromServer, void(), xk::MA_Assembly)
    XK_STATIC_METHOD_SIG(RemoteSettingsUpdateCompleted, void(bool, bool, int32_t), xk::MA_Assembly)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::RemoteConfigSettings, "KolviEngine.KolviAnalyticsModule.dll", "KolviEngine", "RemoteConfigSettings", xk::TA_Public)
    XK_FIELD(m_Ptr, xk::FA_Assembly)
    XK_FIELD(Updated, xk::FA_Public)
    XK_FINALIZER()
    XK_METHOD(Dispose, xk::MA_Public)
    XK_STATIC_METHOD_SIG(RemoteConfigSettingsUpdated, void(Ref<KolviEngine::RemoteConfigSettings>, bool), xk::MA_Assembly)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(Internal_Destroy, "KolviEngine.RemoteConfigSettings::Internal_Destroy(System.IntPtr)", void(void*))
XK_END_CLASS()
// clang-format on

namespace KolviEngine
{

    void RemoteSettings::add_Updated(Ref<UpdatedHandler> handler)
    {
        xk::EventAdd(Updated, handler);
    }
    void RemoteSettings::remove_Updated(Ref<UpdatedHandler> handler)
    {
        xk::EventRemove(Updated, handler);
    }
    void RemoteSettings::add_BeforeFetchFromServer(Ref<System::Action> handler)
    {
        xk::EventAdd(BeforeFetchFromServer, handler);
    }
    void RemoteSettings::remove_BeforeFetchFromServer(Ref<System::Action> handler)
    {
        xk::EventRemove(BeforeFetchFromServer, handler);
    }
    void RemoteSettings::add_Completed(Ref<System::Action3<bool, bool, int32_t>> handler)
    {
        xk::EventAdd(Completed, handler);
    }
    void RemoteSettings::remove_Completed(Ref<System::Action3<bool, bool, int32_t>> handler)
    {
        xk::EventRemove(Completed, handler);
    }

    void RemoteSettings::RemoteSettingsUpdated(bool)
    {
        Ref<UpdatedHandler> handler = Updated;
        if (handler)
            handler->Invoke();
    }

    void RemoteSettings::RemoteSettingsBeforeFetchFromServer()
    {
        Ref<System::Action> handler = BeforeFetchFromServer;
        if (handler)
            handler->Invoke();
    }

    void RemoteSettings::RemoteSettingsUpdateCompleted(bool wasLastUpdatedFromServer, bool settingsChanged,
                                                       int32_t serverResponse)
    {
        Ref<System::Action3<bool, bool, int32_t>> handler = Completed;
        if (handler)
            handler->Invoke(wasLastUpdatedFromServer, settingsChanged, serverResponse);
    }

    void RemoteConfigSettings::Dispose()
    {
        if (m_Ptr != nullptr)
            XK_CALL(Internal_Destroy)(m_Ptr);
        m_Ptr = nullptr;
    }

    void RemoteConfigSettings::RemoteConfigSettingsUpdated(Ref<RemoteConfigSettings> settings,
                                                           bool wasLastUpdatedFromServer)
    {
        if (!settings)
            xk::ThrowNullReference();
        Ref<System::Action1<bool>> handler = settings->Updated;
        if (handler)
            handler->Invoke(wasLastUpdatedFromServer);
    }
} // namespace KolviEngine
