#include "KolviEngine/RemoteSettings.h"

#include "KolviEngine/Object.h"
#include "xk/exception.h"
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
    XK_STATIC_METHOD_SIG(HasKey, bool(Ref<System::String>), xk::MA_Public)
    XK_STATIC_METHOD_SIG(GetCount, int32_t(), xk::MA_Public)
    XK_STATIC_METHOD_SIG(GetKeys, Ref<xk::Array<Ref<System::String>>>(), xk::MA_Public)
    XK_STATIC_METHOD_SIG(GetInt, int32_t(Ref<System::String>), xk::MA_Public)
    XK_STATIC_METHOD_SIG(GetInt, int32_t(Ref<System::String>, int32_t), xk::MA_Public)
    XK_STATIC_METHOD_SIG(GetLong, int64_t(Ref<System::String>), xk::MA_Public)
    XK_STATIC_METHOD_SIG(GetLong, int64_t(Ref<System::String>, int64_t), xk::MA_Public)
    XK_STATIC_METHOD_SIG(GetFloat, float(Ref<System::String>), xk::MA_Public)
    XK_STATIC_METHOD_SIG(GetFloat, float(Ref<System::String>, float), xk::MA_Public)
    XK_STATIC_METHOD_SIG(GetBool, bool(Ref<System::String>), xk::MA_Public)
    XK_STATIC_METHOD_SIG(GetBool, bool(Ref<System::String>, bool), xk::MA_Public)
    XK_STATIC_METHOD_SIG(GetString, Ref<System::String>(Ref<System::String>), xk::MA_Public)
    XK_STATIC_METHOD_SIG(GetString, Ref<System::String>(Ref<System::String>, Ref<System::String>), xk::MA_Public)
    XK_STATIC_METHOD_SIG(GetObject, Ref<System::Object>(Ref<System::Type>, Ref<System::String>), xk::MA_Public)
    XK_STATIC_METHOD_SIG(RemoteSettingsUpdated, void(bool), xk::MA_Assembly)
    XK_STATIC_METHOD_SIG(RemoteSettingsBeforeFetchFromServer, void(), xk::MA_Assembly)
    XK_STATIC_METHOD_SIG(RemoteSettingsUpdateCompleted, void(bool, bool, int32_t), xk::MA_Assembly)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(HasKeyInternal, "KolviEngine.RemoteSettings::HasKeyInternal(System.String)", int32_t(Ref<System::String>))
    XK_INTERNAL_CALL(GetCountInternal, "KolviEngine.RemoteSettings::GetCountInternal()", int32_t())
    XK_INTERNAL_CALL(GetKeysInternal, "KolviEngine.RemoteSettings::GetKeysInternal()", Ref<xk::Array<Ref<System::String>>>())
    XK_INTERNAL_CALL(GetIntInternal, "KolviEngine.RemoteSettings::GetIntInternal(System.String,System.Int32)", int32_t(Ref<System::String>, int32_t))
    XK_INTERNAL_CALL(GetLongInternal, "KolviEngine.RemoteSettings::GetLongInternal(System.String,System.Int64)", int64_t(Ref<System::String>, int64_t))
    XK_INTERNAL_CALL(GetFloatInternal, "KolviEngine.RemoteSettings::GetFloatInternal(System.String,System.Single)", float(Ref<System::String>, float))
    XK_INTERNAL_CALL(GetBoolInternal, "KolviEngine.RemoteSettings::GetBoolInternal(System.String,System.Boolean)", int32_t(Ref<System::String>, int32_t))
    XK_INTERNAL_CALL(GetStringInternal, "KolviEngine.RemoteSettings::GetStringInternal(System.String,System.String)", Ref<System::String>(Ref<System::String>, Ref<System::String>))
    XK_INTERNAL_CALL(GetObjectInternal, "KolviEngine.RemoteSettings::GetObjectInternal(System.Type,System.String)", Ref<System::Object>(Ref<System::Type>, Ref<System::String>))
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
XK_BEGIN_CLASS(KolviEngine::RemoteConfigSettingsHelper, "KolviEngine.KolviAnalyticsModule.dll", "KolviEngine", "RemoteConfigSettingsHelper", xk::TA_Public | xk::TA_Sealed | xk::TA_Abstract)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::RemoteConfigSettingsHelper::Tag, "KolviEngine.KolviAnalyticsModule.dll", "", "Tag", xk::TA_NestedPublic | xk::TA_Sealed | xk::TA_Abstract)
    XK_NESTED_IN(KolviEngine::RemoteConfigSettingsHelper)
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

    bool RemoteSettings::HasKey(Ref<System::String> key)
    {
        return XK_CALL(HasKeyInternal)(key) != 0;
    }
    int32_t RemoteSettings::GetCount()
    {
        return XK_CALL(GetCountInternal)();
    }
    Ref<xk::Array<Ref<System::String>>> RemoteSettings::GetKeys()
    {
        return XK_CALL(GetKeysInternal)();
    }
    int32_t RemoteSettings::GetInt(Ref<System::String> key)
    {
        return GetInt(key, 0);
    }
    int32_t RemoteSettings::GetInt(Ref<System::String> key, int32_t defaultValue)
    {
        return XK_CALL(GetIntInternal)(key, defaultValue);
    }
    int64_t RemoteSettings::GetLong(Ref<System::String> key)
    {
        return GetLong(key, 0);
    }
    int64_t RemoteSettings::GetLong(Ref<System::String> key, int64_t defaultValue)
    {
        return XK_CALL(GetLongInternal)(key, defaultValue);
    }
    float RemoteSettings::GetFloat(Ref<System::String> key)
    {
        return GetFloat(key, 0.0f);
    }
    float RemoteSettings::GetFloat(Ref<System::String> key, float defaultValue)
    {
        return XK_CALL(GetFloatInternal)(key, defaultValue);
    }
    bool RemoteSettings::GetBool(Ref<System::String> key)
    {
        return GetBool(key, false);
    }
    bool RemoteSettings::GetBool(Ref<System::String> key, bool defaultValue)
    {
        return XK_CALL(GetBoolInternal)(key, defaultValue ? 1 : 0) != 0;
    }
    Ref<System::String> RemoteSettings::GetString(Ref<System::String> key)
    {
        return GetString(key, xk::NewStringUtf8(""));
    }
    Ref<System::String> RemoteSettings::GetString(Ref<System::String> key, Ref<System::String> defaultValue)
    {
        return XK_CALL(GetStringInternal)(key, defaultValue);
    }
    Ref<System::Object> RemoteSettings::GetObject(Ref<System::Type> type, Ref<System::String> key)
    {
        if (!type)
            xk::ThrowArgumentNull("type");
        if (type->get_IsAbstract() || type->IsSubclassOf(xk::TypeOf<KolviEngine::Object>()) ||
            type->Equals(xk::TypeOf<KolviEngine::Object>()))
            xk::Throw(xk::New<System::ArgumentException>(System::String::Concat(
                xk::NewStringUtf8("RemoteSettings cannot create objects of type '"), type->get_FullName(),
                xk::NewStringUtf8("': it is abstract or an engine object."))));
        return XK_CALL(GetObjectInternal)(type, key);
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
