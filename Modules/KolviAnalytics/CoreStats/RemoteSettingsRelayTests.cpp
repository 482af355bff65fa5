/*
 * Tests the relay against a real config store, driving the store directly in place of the worker.
 * Each text given to the store makes the relay queue notices, and the recording notifier sees them
 * only after Drain has run the background queue's callbacks. The tests check the order of the
 * notices, then that detaching or destroying the relay stops them. The callback queue is shared by
 * the process, so both tests empty it first.
 */
#include "Modules/KolviAnalytics/CoreStats/RemoteSettingsRelay.h"

#include "Runtime/Jobs/BackgroundJobQueue.h"

#include <gtest/gtest.h>

namespace KolviEngine::Analytics
{
    namespace
    {
        // Turns each notice into one line of text, so that a whole sequence, order included, is
        // compared as a list of strings.
        struct RecordingNotifier : RemoteSettingsNotifier
        {
            std::vector<std::string> log;
            void Updated(bool fromServer) override { log.push_back(fromServer ? "updated server" : "updated cache"); }
            void BeforeFetchFromServer() override { log.push_back("before fetch"); }
            void UpdateCompleted(bool wasFromServer, bool changed, int32_t code) override
            {
                log.push_back(std::string("completed ") + (wasFromServer ? "server " : "cache ") +
                              (changed ? "changed " : "same ") + std::to_string(code));
            }
            // What reached the main thread so far.
            std::vector<std::string> Drain()
            {
                // Stands in for the main thread's pass. The exchange empties the log, so each
                // expectation covers only the notices since the last Drain.
                GetBackgroundJobQueue().RunQueuedCallbacks();
                return std::exchange(log, {});
            }
        };

        // Gives back the reference that Create handed out. Declared before the relay in each test,
        // so it is destroyed after it.
        struct StoreHandle
        {
            AnalyticsConfigStore* store = AnalyticsConfigStore::Create();
            ~StoreHandle() { store->Release(); }
        };
    } // namespace

    TEST(AnalyticsRemoteSettingsRelay, NoticesReachTheMainThreadPass)
    {
        GetBackgroundJobQueue().RunQueuedCallbacks();
        StoreHandle h;
        h.store->OnConfigText(R"({"prefs":{"speed":4}})", false, true, 0); // the cached file at start
        RecordingNotifier n;
        RemoteSettingsRelay relay("prefs", &n);
        relay.Attach(h.store);
        EXPECT_TRUE(n.log.empty()); // queued, not called on the spot
        EXPECT_EQ(n.Drain(), (std::vector<std::string>{"updated cache"}));

        // From here the notices of one whole request are checked in order: before the request, the
        // section, then the completion with its code.
        h.store->RunBeforeRequest();
        h.store->OnConfigText(R"({"prefs":{"speed":5}})", true, true, 200);
        EXPECT_EQ(n.Drain(),
                  (std::vector<std::string>{"before fetch", "updated server", "completed server changed 200"}));
        relay.ReadSection(
            [](const ConfigValueMembers* prefs)
            {
                ASSERT_NE(prefs, nullptr);
                EXPECT_EQ(prefs->at("speed").value.i32, 5);
            });

        // A text without the section: no update notice, the completion still comes.
        h.store->OnConfigText(R"({"connect":{}})", true, true, 200);
        EXPECT_EQ(n.Drain(), (std::vector<std::string>{"completed server changed 200"}));
        relay.ReadSection([](const ConfigValueMembers* prefs) { EXPECT_EQ(prefs, nullptr); });
    }

    TEST(AnalyticsRemoteSettingsRelay, DetachingAndDestroyingStopTheNotices)
    {
        GetBackgroundJobQueue().RunQueuedCallbacks();
        StoreHandle h;
        RecordingNotifier n;
        {
            RemoteSettingsRelay relay("prefs", &n);
            relay.Attach(h.store);
            relay.Attach(h.store); // once only
            h.store->OnConfigText(R"({"prefs":{"a":1}})", true, true, 200);
            // Destroyed with its notices still queued: they are dropped.
        }
        EXPECT_TRUE(n.Drain().empty());
        h.store->OnConfigText(R"({"prefs":{"a":2}})", true, true, 200);
        EXPECT_TRUE(n.Drain().empty()); // no callback of the relay is left in the store

        RemoteSettingsRelay quiet("prefs", &n, 1); // another user value: section notices only
        quiet.Attach(h.store);
        h.store->RunBeforeRequest();
        h.store->OnConfigText(R"({"prefs":{"a":3}})", true, true, 200);
        // The first notice comes from Attach, which applies the section of the text with "a":2
        // that the store still holds; the second comes from the text with "a":3. The
        // before-request and completion notices are left out.
        EXPECT_EQ(n.Drain(), (std::vector<std::string>{"updated server", "updated server"}));
        quiet.Detach();
        EXPECT_FALSE(quiet.IsAttached());
        h.store->OnConfigText(R"({"prefs":{"a":4}})", true, true, 200);
        EXPECT_TRUE(n.Drain().empty());
    }
} // namespace KolviEngine::Analytics
