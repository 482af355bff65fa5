/*
 * Logs analytics session changes and remote settings notices while the probe component lives.
 * Awake subscribes three free functions to static events and OnDestroy removes the same three, so
 * the handlers need no pointer to the component. Each handler turns its notice into one posted
 * line. The update handler also reads the settings back, once by key and once through an
 * AnalyticsPrefs object, so that one line shows both routes side by side.
 */
#include "AnalyticsProbe.h"

#include "KolviEngine/Analytics/AnalyticsSessionInfo.h"
#include "KolviEngine/RemoteSettings.h"
#include "TestLogText.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_CLASS(TestBundle::AnalyticsPrefs, "Assembly-CSharp.dll", "", "AnalyticsPrefs", xk::TA_Public | xk::TA_Serializable)
    XK_CTOR()
    XK_FIELD(greeting, xk::FA_Public)
XK_END_CLASS()
XK_BEGIN_CLASS(TestBundle::AnalyticsProbe, "Assembly-CSharp.dll", "", "AnalyticsProbe", xk::TA_Public)
    XK_CTOR()
    XK_METHOD(Awake, xk::MA_Private)
    XK_METHOD(OnDestroy, xk::MA_Private)
XK_END_CLASS()
// clang-format on

namespace TestBundle
{
    namespace
    {
        using KolviEngine::RemoteSettings;
        using KolviEngine::Analytics::AnalyticsSessionInfo;
        using KolviEngine::Analytics::AnalyticsSessionState;

        // The two unnamed int64_t parameters only complete the handler signature; their values are
        // not logged.
        void AnalyticsProbeSession(AnalyticsSessionState state, int64_t, int64_t, bool changed)
        {
            // The state is written as its enum number, not as a name.
            LogLine("[Analytics] session state=").Int(int32_t(state)).Text(" new=").Bool(changed).Post();
        }

        xk::Ref<System::String> PrefsGreeting()
        {
            xk::Ref<AnalyticsPrefs> prefs = RemoteSettings::GetObject<AnalyticsPrefs>(xk::NewStringUtf8(""));
            // A null object becomes a null string here, so the caller can post its line without
            // testing the object first.
            return prefs ? prefs->greeting : xk::Ref<System::String>();
        }

        // The configuration's "prefs" section as a script reads it.
        void AnalyticsProbeUpdated()
        {
            // The lookup by key passes "none" as its default, while the object route supplies no
            // default of its own, so the two values can differ when the greeting is not set.
            LogLine("[Analytics] remote settings updated greeting=")
                .Str(RemoteSettings::GetString(xk::NewStringUtf8("greeting"), xk::NewStringUtf8("none")))
                .Text(" object=")
                .Str(PrefsGreeting())
                .Text(" keys=")
                .Int(RemoteSettings::GetCount())
                .Post();
        }

        void AnalyticsProbeCompleted(bool fromServer, bool changed, int32_t code)
        {
            LogLine("[Analytics] remote settings completed server=")
                .Bool(fromServer)
                .Text(" changed=")
                .Bool(changed)
                .Text(" code=")
                .Int(code)
                .Post();
        }
    } // namespace

    void AnalyticsProbe::Awake()
    {
        AnalyticsSessionInfo::add_sessionStateChanged(
            xk::MakeDelegate<AnalyticsSessionInfo::SessionStateHandler>(&AnalyticsProbeSession));
        RemoteSettings::add_Updated(xk::MakeDelegate<RemoteSettings::UpdatedHandler>(&AnalyticsProbeUpdated));
        RemoteSettings::add_Completed(xk::MakeDelegate<System::Action3<bool, bool, int32_t>>(&AnalyticsProbeCompleted));
        // Posted last, so once this line is in the log the three handlers have been registered.
        LogLine("[Analytics] probe awake").Post();
    }

    void AnalyticsProbe::OnDestroy()
    {
        // These are new delegate objects, not the ones made in Awake. Removal depends on a match
        // by target function and delegate type, so a handler changed in Awake must be changed here
        // as well.
        AnalyticsSessionInfo::remove_sessionStateChanged(
            xk::MakeDelegate<AnalyticsSessionInfo::SessionStateHandler>(&AnalyticsProbeSession));
        RemoteSettings::remove_Updated(xk::MakeDelegate<RemoteSettings::UpdatedHandler>(&AnalyticsProbeUpdated));
        RemoteSettings::remove_Completed(
            xk::MakeDelegate<System::Action3<bool, bool, int32_t>>(&AnalyticsProbeCompleted));
    }
} // namespace TestBundle
