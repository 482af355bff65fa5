// The analytics module image: the notices the engine raises by name reach the scripts'
// handlers in subscription order (nothing happens without one), remote configuration
// objects release their native object once, and RemoteSettings.GetObject checks its type
// before it asks the engine.
#include "KolviEngine/Analytics/AnalyticsSessionInfo.h"
#include "KolviEngine/Object.h"
#include "KolviEngine/RemoteSettings.h"
#include "xk/icall.h"
#include "xk/register.h"
#include "xk/test/collect.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace AnalyticsModuleTest
{
    using xk::Ref;

    // The C++ class could be instantiated; what makes it abstract to the runtime is the
    // TA_Abstract flag in its registration below. GetObjectRefusesTypesItCannotMake uses it as a
    // type that cannot be created.
    class AbstractPrefs : public System::Object
    {
        XK_CLASS(AbstractPrefs, System::Object)
    };
} // namespace AnalyticsModuleTest

// clang-format off
XK_BEGIN_CLASS(AnalyticsModuleTest::AbstractPrefs, "AnalyticsModuleTests.dll", "", "AbstractPrefs", xk::TA_Public | xk::TA_Abstract)
XK_END_CLASS()
// clang-format on

namespace AnalyticsModuleTest
{
    using KolviEngine::RemoteConfigSettings;
    using KolviEngine::RemoteSettings;
    using KolviEngine::Analytics::AnalyticsSessionInfo;
    using KolviEngine::Analytics::AnalyticsSessionState;

    // What the handlers heard, in the order they ran. It is global because the handlers are
    // lambdas without captures and have no other place to write to.
    std::vector<std::string> g_Heard;
    // One entry per release, repeats included, so its size counts the calls to the native destroy
    // function.
    std::vector<void*> g_Released;

    // Records the pointer and never follows it, which is why a test may pass the address of a
    // local variable as its native object.
    void FakeInternalDestroy(void* settings)
    {
        g_Released.push_back(settings);
    }

    // Gives each test empty logs and, afterwards, notices without handlers. The handler fields are
    // static, so the tests share them within the process.
    class AnalyticsModuleClasses : public ::testing::Test
    {
      protected:
        void SetUp() override
        {
            // The runtime comes up before the native function is registered and before a test
            // makes managed objects.
            xk::test::EnsureRuntime();
            // A static initialiser runs once, so the registration happens for the first test only,
            // however many follow.
            static const bool s_Registered = []
            {
                xk::AddInternalCall("KolviEngine.RemoteConfigSettings::Internal_Destroy",
                                    (const void*)&FakeInternalDestroy);
                return true;
            }();
            (void)s_Registered;
            g_Heard.clear();
            g_Released.clear();
        }
        void TearDown() override
        {
            // Static delegates outlive the test. Left in place, a handler would still answer in
            // the next test and break its check that nothing happens without one.
            AnalyticsSessionInfo::sessionStateChanged = nullptr;
            RemoteSettings::Updated = nullptr;
            RemoteSettings::BeforeFetchFromServer = nullptr;
            RemoteSettings::Completed = nullptr;
        }
    };

    TEST_F(AnalyticsModuleClasses, SessionNoticesReachEverySubscriberInOrder)
    {
        // No handler: nothing happens.
        AnalyticsSessionInfo::CallSessionStateChanged(AnalyticsSessionState::kSessionStarted, 5, 0, true);
        EXPECT_TRUE(g_Heard.empty());

        auto first = xk::MakeDelegate<AnalyticsSessionInfo::SessionStateHandler>(
            [](AnalyticsSessionState state, int64_t id, int64_t elapsed, bool changed)
            {
                // Writes every argument into one line, so a swapped or truncated argument shows as
                // a different string. Paused, -7, 1500 and false give "first 2 -7 1500 same".
                g_Heard.push_back("first " + std::to_string(int(state)) + " " + std::to_string(id) + " " +
                                  std::to_string(elapsed) + (changed ? " new" : " same"));
            });
        auto second = xk::MakeDelegate<AnalyticsSessionInfo::SessionStateHandler>(
            [](AnalyticsSessionState, int64_t, int64_t, bool) { g_Heard.push_back("second"); });
        AnalyticsSessionInfo::add_sessionStateChanged(first);
        AnalyticsSessionInfo::add_sessionStateChanged(second);
        // A negative id shows that the value arrives signed.
        AnalyticsSessionInfo::CallSessionStateChanged(AnalyticsSessionState::kSessionPaused, -7, 1500, false);
        EXPECT_EQ(g_Heard, (std::vector<std::string>{"first 2 -7 1500 same", "second"}));

        // Removal takes the same delegate that was added, and only that subscription goes; the
        // second handler must still be called.
        AnalyticsSessionInfo::remove_sessionStateChanged(first);
        g_Heard.clear();
        AnalyticsSessionInfo::CallSessionStateChanged(AnalyticsSessionState::kSessionResumed, 1, 2, true);
        EXPECT_EQ(g_Heard, (std::vector<std::string>{"second"}));
    }

    TEST_F(AnalyticsModuleClasses, RemoteSettingsNoticesPassOnTheirArguments)
    {
        // Raised before anything is subscribed: all three notices must accept an empty handler
        // field.
        RemoteSettings::RemoteSettingsUpdated(true);
        RemoteSettings::RemoteSettingsBeforeFetchFromServer();
        RemoteSettings::RemoteSettingsUpdateCompleted(true, false, 200);
        EXPECT_TRUE(g_Heard.empty());

        // This handler takes no parameters, so the flag given to RemoteSettingsUpdated does not
        // reach it; only the completion handler below has arguments to check.
        RemoteSettings::add_Updated(
            xk::MakeDelegate<RemoteSettings::UpdatedHandler>([] { g_Heard.push_back("updated"); }));
        RemoteSettings::add_BeforeFetchFromServer(
            xk::MakeDelegate<System::Action>([] { g_Heard.push_back("before fetch"); }));
        RemoteSettings::add_Completed(xk::MakeDelegate<System::Action3<bool, bool, int32_t>>(
            [](bool fromServer, bool changed, int32_t code)
            {
                // The two flags choose words and the code is appended: true, false and 304 become
                // "completed server same 304".
                g_Heard.push_back(std::string("completed ") + (fromServer ? "server " : "cache ") +
                                  (changed ? "changed " : "same ") + std::to_string(code));
            }));
        // Raised in another order than the handlers were added, so the expected list shows the
        // order of the notices and not of the subscriptions.
        RemoteSettings::RemoteSettingsBeforeFetchFromServer();
        RemoteSettings::RemoteSettingsUpdated(false);
        RemoteSettings::RemoteSettingsUpdateCompleted(true, false, 304);
        EXPECT_EQ(g_Heard, (std::vector<std::string>{"before fetch", "updated", "completed server same 304"}));
    }

    TEST_F(AnalyticsModuleClasses, RemoteConfigObjectsReleaseTheirNativeObjectOnce)
    {
        // Only its address is used, as a recognisable native pointer.
        int native = 0;
        Ref<RemoteConfigSettings> settings = xk::New<RemoteConfigSettings>();
        settings->m_Ptr = &native;
        settings->Dispose();
        // The first call has cleared m_Ptr, and a cleared pointer is what makes this one do
        // nothing.
        settings->Dispose();
        EXPECT_EQ(g_Released, (std::vector<void*>{&native}));
        EXPECT_EQ(settings->m_Ptr, nullptr);

        // The finalizer releases what Dispose did not.
        Ref<RemoteConfigSettings> forgotten = xk::New<RemoteConfigSettings>();
        forgotten->m_Ptr = &native;
        // Called directly, so that the result does not depend on when a collection runs. The same
        // address is released again for another owner, which makes two entries in the log.
        forgotten->Finalize();
        EXPECT_EQ(g_Released.size(), 2u);
        Ref<RemoteConfigSettings> never = xk::New<RemoteConfigSettings>();
        never->Dispose(); // no native object: no release
        EXPECT_EQ(g_Released.size(), 2u);
    }

    TEST_F(AnalyticsModuleClasses, RemoteConfigUpdateNeedsAnObject)
    {
        // The object is the receiver of the notice, so a null one raises instead of being ignored
        // like a missing handler.
        EXPECT_THROW(RemoteConfigSettings::RemoteConfigSettingsUpdated(Ref<RemoteConfigSettings>(), true),
                     xk::Thrown<System::NullReferenceException>);
        Ref<RemoteConfigSettings> settings = xk::New<RemoteConfigSettings>();
        RemoteConfigSettings::RemoteConfigSettingsUpdated(settings, true); // no handler: nothing
        // This handler belongs to one settings object and goes with it, so TearDown has nothing to
        // clear here.
        settings->Updated = xk::MakeDelegate<System::Action1<bool>>(
            [](bool fromServer) { g_Heard.push_back(fromServer ? "server" : "cache"); });
        // False selects "cache", which shows that the argument reaches the handler unchanged.
        RemoteConfigSettings::RemoteConfigSettingsUpdated(settings, false);
        EXPECT_EQ(g_Heard, (std::vector<std::string>{"cache"}));
    }

    TEST_F(AnalyticsModuleClasses, GetObjectRefusesTypesItCannotMake)
    {
        using namespace xk::literals;
        // A missing type has its own exception; the abstract type and the engine object type below
        // are both refused with ArgumentException. The fixture registers no native function for
        // this query, so the refusals must come from the checks made before the engine is asked.
        EXPECT_THROW(RemoteSettings::GetObject(Ref<System::Type>(), u"key"_s),
                     xk::Thrown<System::ArgumentNullException>);
        EXPECT_THROW(RemoteSettings::GetObject(xk::TypeOf<AbstractPrefs>(), u"key"_s),
                     xk::Thrown<System::ArgumentException>);
        EXPECT_THROW(RemoteSettings::GetObject(xk::TypeOf<KolviEngine::Object>(), u"key"_s),
                     xk::Thrown<System::ArgumentException>);
    }
} // namespace AnalyticsModuleTest
