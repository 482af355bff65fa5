/*
 * Logs application events as they arrive, requests a quit at a chosen frame, and separately
 * carries three preferences from one run to the next. The event handlers are free functions, so
 * they reach the component's settings and results through two file-wide variables instead of an
 * instance. Awake fills the quit flag, subscribes the handlers, and then logs a line that travels
 * back through the log handler into the echo text. Update makes the quit request, while the
 * preference script shares nothing with the rest.
 */
#include "AppEvents.h"

#include "KolviEngine/Application.h"
#include "KolviEngine/EngineHooks.h"
#include "KolviEngine/KolviSynchronizationContext.h"
#include "KolviEngine/PlayerPrefs.h"
#include "KolviEngine/Time.h"
#include "TestLogText.h"
#include "xk/register.h"
#include "xk/threading.h"

#include <string>

using namespace xk::literals;

namespace TestBundle
{
    namespace
    {
        // Indexed by the numeric value of the log type, so the order matters. LogReceived checks
        // against a literal 5, which has to change together with this list.
        const char* const kLogTypeNames[] = {"Error", "Assert", "Warning", "Log", "Exception"};

        // Copy of the component's refuseQuit taken in Awake. Changing the field later has no
        // effect on the answer, and another instance's Awake overwrites it.
        bool g_RefuseQuit = false;
        // Null until the first echo, so both readers substitute an empty string. It outlives the
        // component and keeps growing across instances.
        constinit Ref<System::String> g_Echoed;

        bool AnswerWantsToQuit()
        {
            LogLine("[AppEvents] wantsToQuit -> ").Bool(!g_RefuseQuit).Post();
            return !g_RefuseQuit;
        }

        void Quitting()
        {
            LogLine("[AppEvents] quitting").Post();
        }

        void FocusChanged(bool focused)
        {
            LogLine("[AppEvents] focus ").Bool(focused).Post();
        }

        void LowMemory()
        {
            LogLine("[AppEvents] low memory").Post();
        }

        // Only the behaviour's own lines other than these are echoed (no loop).
        void LogReceived(Ref<System::String> message, Ref<System::String>, KolviEngine::LogType type)
        {
            // The line this handler logs begins with "[AppEvents]", so it could not pass this
            // prefix test itself.
            if (!message.raw() || !message->StartsWith(u"[Echo]"_s))
                return;
            // A type outside 0 to 4 prints as "?" instead of indexing past the name table.
            const int32_t t = int32_t(type);
            g_Echoed = System::String::Concat(g_Echoed.raw() ? g_Echoed : u""_s, message, u"\n"_s);
            LogLine("[AppEvents] log ").Text(t >= 0 && t < 5 ? kLogTypeNames[t] : "?").Text(" ").Str(message).Post();
        }

        void PostedWork(Ref<System::Object>)
        {
            LogLine("[AppEvents] posted work ran frame=").Int(KolviEngine::Time::get_frameCount()).Post();
        }
    } // namespace

    void AppEvents::Awake()
    {
        using KolviEngine::Application;
        // Set before the subscription below, so the handler cannot answer with a value from before
        // this Awake.
        g_RefuseQuit = refuseQuit;
        Application::add_wantsToQuit(xk::MakeDelegate<System::Func1<bool>>(&AnswerWantsToQuit));
        Application::add_quitting(xk::MakeDelegate<System::Action>(&Quitting));
        Application::add_focusChanged(xk::MakeDelegate<System::Action1<bool>>(&FocusChanged));
        // Plain assignment, unlike the add_ calls around it: it replaces whatever the member held.
        Application::lowMemory = xk::MakeDelegate<Application::LowMemoryCallback>(&LowMemory);
        Application::add_logMessageReceived(xk::MakeDelegate<Application::LogCallback>(&LogReceived));
        Ref<System::Threading::SynchronizationContext> context =
            System::Threading::SynchronizationContext::get_Current();
        // Without a current context nothing is posted, and the awake line then shows
        // context=False.
        if (context.raw())
            context->Post(xk::MakeDelegate<System::Threading::SendOrPostCallback>(&PostedWork), nullptr);
        LogLine("[AppEvents] awake platform=")
            .Int(int32_t(Application::get_platform()))
            .Text(" product=")
            .Str(Application::get_productName())
            .Text(" context=")
            .Bool(context.raw() != nullptr)
            .Post();
        LogLine("[AppEvents] identity id=")
            .Str(Application::get_identifier())
            .Text(" version=")
            .Str(Application::get_version())
            .Text(" installMode=")
            .Int(int32_t(Application::get_installMode()))
            .Text(" installer=")
            .Str(Application::get_installerName())
            .Post();
        // Has to follow the log subscription, because this is the line that LogReceived picks up
        // by its prefix.
        LogLine("[Echo] hello").Post();
    }

    void AppEvents::Update()
    {
        // The test is for equality, so the request belongs to a single frame number: with
        // quitAtFrame 30, frames 29 and 31 both return here. Zero and negative values turn it off.
        if (quitAtFrame <= 0 || KolviEngine::Time::get_frameCount() != quitAtFrame)
            return;
        LogLine("[AppEvents] quit code=").Int(quitExitCode).Post();
        KolviEngine::Application::Quit(quitExitCode);
    }

    Ref<System::String> AppEvents::EchoedMessages()
    {
        return g_Echoed.raw() ? g_Echoed : u""_s;
    }

    void AppEvents::OnDestroy()
    {
        using KolviEngine::Application;
        Application::remove_logMessageReceived(xk::MakeDelegate<Application::LogCallback>(&LogReceived));
    }

    void AppEvents::OnApplicationQuit()
    {
        LogLine("[AppEvents] OnApplicationQuit").Post();
    }

    void PrefsKinds::Start()
    {
        using KolviEngine::PlayerPrefs;
        const int32_t run = PlayerPrefs::GetInt(u"kinds.int"_s, -1);
        const float real = PlayerPrefs::GetFloat(u"kinds.float"_s, -1.0f);
        Ref<System::String> text = PlayerPrefs::GetString(u"kinds.string"_s, u"none"_s);
        LogLine("[PrefsKinds] int=").Int(run).Text(" float=").Fixed(real, 2).Text(" string=").Str(text).Post();
        // A negative value, such as the default for a missing key, restarts the count at 1. A
        // stored 3 gives 4, and the writes below become 4, 5.0 and "run 4".
        const int32_t next = run < 0 ? 1 : run + 1;
        PlayerPrefs::SetInt(u"kinds.int"_s, next);
        PlayerPrefs::SetFloat(u"kinds.float"_s, float(next) * 1.25f);
        PlayerPrefs::SetString(u"kinds.string"_s, xk::NewStringUtf8(("run " + std::to_string(next)).c_str()));
        PlayerPrefs::Save();
    }
} // namespace TestBundle

// clang-format off
XK_BEGIN_CLASS(TestBundle::AppEvents, "Assembly-CSharp.dll", "", "AppEvents", xk::TA_Public)
    XK_FIELD(quitAtFrame, xk::FA_Public)
    XK_FIELD(quitExitCode, xk::FA_Public)
    XK_FIELD(refuseQuit, xk::FA_Public)
    XK_CTOR()
    XK_METHOD(Awake, xk::MA_Private)
    XK_METHOD(Update, xk::MA_Private)
    XK_METHOD(OnApplicationQuit, xk::MA_Private)
    XK_METHOD(OnDestroy, xk::MA_Private)
    XK_METHOD(EchoedMessages, xk::MA_Public)
XK_END_CLASS()
XK_BEGIN_CLASS(TestBundle::PrefsKinds, "Assembly-CSharp.dll", "", "PrefsKinds", xk::TA_Public)
    XK_CTOR()
    XK_METHOD(Start, xk::MA_Private)
XK_END_CLASS()
// clang-format on
