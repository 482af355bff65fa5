/*
 * Drives the store through a fake engine whose log feeds each line back into the queue, so
 * notices, warnings and errors come round as records just as ordinary messages do. The tests set
 * the fake's clock, scene, data folder and receiver by hand and call the frame functions
 * themselves, which makes each drain an explicit step. They cover filtering and grouping,
 * counting, threaded capture, the memory cap, notifications, saving, frame statistics and
 * case-insensitive search. The save tests use a folder of their own on disk.
 */
#include "app/auxiliary/logviewer/LogEntryStore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace log_entry_store_tests
{
    using auxiliary::CapturedLog;
    using auxiliary::LogEntryStore;
    using auxiliary::LogType;

    // Stands in for the engine: its log reports every line back to the store's queued handler,
    // as the engine's threaded log event does.
    class RecordingHost : public auxiliary::LogStoreHost
    {
      public:
        // Must be set before the store logs anything, as the log methods use it without a check.
        // Constructing the store is fine before that, because its constructor just asks for the
        // scene count.
        LogEntryStore* store = nullptr;
        // Time stands still unless a test moves it, so the frame-rate window closes exactly when a
        // test wants it to.
        float clock = 0.0f;
        int32_t sceneIndex = 0;
        std::string dataPath = "/tmp";
        // Counts the calls made by ClearAll, which lets a test tell how often the store was
        // emptied.
        int32_t collections = 0;
        std::vector<std::string> warnings;
        std::vector<std::string> errors;
        std::vector<std::string> exceptions;
        // Plays the receiver. Left empty, the notification does nothing.
        std::function<void(const CapturedLog&)> onNotify;

        float RealTimeSinceStartup() override { return clock; }
        int32_t ActiveSceneBuildIndex() override { return sceneIndex; }
        std::string ActiveSceneName() override { return "Scene" + std::to_string(sceneIndex); }
        int32_t SceneCountInBuildList() override { return 2; }
        // Exactly 3 MB, so managedHeapMB should come out as 3.
        int64_t ManagedHeapBytes() override { return 3 * 1024 * 1024; }
        void CollectGarbage() override { ++collections; }
        float ScreenHeight() override { return 640.0f; }
        std::string PersistentDataPath() override { return dataPath; }
        void LogPlain(const std::string& text) override { store->CaptureQueued(text, "", LogType::Log); }
        // The text is kept in a list as well as queued, so a test can check the warning without
        // draining the store.
        void LogWarning(const std::string& text) override
        {
            warnings.push_back(text);
            store->CaptureQueued(text, "", LogType::Warning);
        }
        void LogError(const std::string& text) override
        {
            errors.push_back(text);
            store->CaptureQueued(text, "", LogType::Error);
        }
        void LogException(const std::string& what) override
        {
            exceptions.push_back(what);
            store->CaptureQueued(what, "", LogType::Exception);
        }
        void NotifyEntryAdded(const CapturedLog& record) override
        {
            if (onNotify)
                onNotify(record);
        }
    };

    struct LogStoreTest : ::testing::Test
    {
        RecordingHost host;
        // Declared after host because members are built in order and the store's constructor
        // already calls the host. Destruction runs the other way round, so the store goes first.
        LogEntryStore store{host};
        LogStoreTest() { host.store = &store; }

        // Copies the texts in list order, so a comparison checks the order of the rows as well as
        // their content.
        std::vector<std::string> VisibleMessages() const
        {
            std::vector<std::string> out;
            for (const CapturedLog* record : store.VisibleEntries())
                out.push_back(*record->message);
            return out;
        }
    };

    // One message to feed to AddEntry. The nine rows of kArrivals form seven pairs: "Loaded" with
    // stack "a" comes three times, at positions 0, 2 and 8. "Low Memory" and "low memory" stay two
    // pairs, because interning distinguishes case although the search does not.
    struct Arrival
    {
        const char* message;
        const char* stack;
        LogType type;
    };

    // Repeats, the same text under two stacks, every type code.
    const Arrival kArrivals[] = {
        {"Loaded", "a", LogType::Log},       {"Low Memory", "b", LogType::Warning},
        {"Loaded", "a", LogType::Log},       {"Loaded", "other", LogType::Log},
        {"boom", "c", LogType::Error},       {"check failed", "d", LogType::Assert},
        {"Thrown", "e", LogType::Exception}, {"low memory", "b", LogType::Warning},
        {"Loaded", "a", LogType::Log},
    };

    TEST_F(LogStoreTest, VisibleListFollowsSwitchesGroupingAndSearchOnArrivalAndOnRebuild)
    {
        struct Case
        {
            const char* name;
            bool messages, warnings, errors, group;
            const char* search;
            std::vector<std::string> visible;
        };
        // In the grouped cases "Loaded" still shows twice, once for stack "a" and once for
        // "other", since a pair is the message together with its stack.
        const Case cases[] = {
            {"everything",
             true,
             true,
             true,
             false,
             "",
             {"Loaded", "Low Memory", "Loaded", "Loaded", "boom", "check failed", "Thrown", "low memory", "Loaded"}},
            {"grouped keeps each pair's first",
             true,
             true,
             true,
             true,
             "",
             {"Loaded", "Low Memory", "Loaded", "boom", "check failed", "Thrown", "low memory"}},
            {"errors take assertions and exceptions",
             false,
             false,
             true,
             false,
             "",
             {"boom", "check failed", "Thrown"}},
            {"warnings only", false, true, false, false, "", {"Low Memory", "low memory"}},
            {"search ignores case", true, true, true, false, "MEMORY", {"Low Memory", "low memory"}},
            // "a"/"b" stacks are not searched: only the message is.
            {"search skips the stack", true, true, true, false, "other", {}},
            {"grouped search", true, false, false, true, "load", {"Loaded", "Loaded"}},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            // Clearing removes the previous case's records but not its settings, so the switches,
            // grouping and search text are all assigned again below.
            store.ClearAll();
            // The settings have to be in place before the arrivals, because AddEntry filters a
            // record at the moment it is stored.
            store.includeMessages = c.messages;
            store.includeWarnings = c.warnings;
            store.includeErrors = c.errors;
            store.groupDuplicates = c.group;
            store.searchText = c.search;
            for (const Arrival& a : kArrivals)
                store.AddEntry(a.message, a.stack, a.type);
            EXPECT_EQ(VisibleMessages(), c.visible) << "on arrival";
            // Builds the list again from the stored records with unchanged settings; a difference
            // from the first check would mean that arrival and rebuild apply different rules.
            store.RebuildVisible();
            EXPECT_EQ(VisibleMessages(), c.visible) << "rebuilt";
        }
    }

    TEST_F(LogStoreTest, RepeatsCountOnThePairsFirstRecordAndCollapseTogglesBack)
    {
        for (const Arrival& a : kArrivals)
            store.AddEntry(a.message, a.stack, a.type);
        // Nine arrivals less the two repeats of "Loaded" with "a". ASSERT stops the test here if
        // the size is wrong, before the list is indexed.
        ASSERT_EQ(store.UniqueEntries().size(), 7u);
        EXPECT_EQ(store.UniqueEntries()[0]->count, 3); // "Loaded"/"a"
        EXPECT_EQ(store.UniqueEntries()[2]->count, 1); // "Loaded"/"other": another pair
        EXPECT_EQ(store.AllEntries().size(), 9u);
        EXPECT_EQ(store.Snapshots().size(), 9u);
        // One snapshot is taken per stored record and nothing was cleared, so the ninth record
        // points at the ninth snapshot.
        EXPECT_EQ(store.AllEntries()[8]->snapshotIndex, 8);
        // Equal texts are one instance.
        EXPECT_EQ(store.AllEntries()[0]->message, store.AllEntries()[8]->message);
        // The totals count repeats: four times "Loaded", two warnings, and one error, one
        // assertion and one exception together as errors. The unique counts below differ just for
        // the messages, which fall from 4 to 2.
        EXPECT_EQ(store.messageCount, 4);
        EXPECT_EQ(store.warningCount, 2);
        EXPECT_EQ(store.errorCount, 3);
        EXPECT_EQ(store.uniqueMessageCount, 2);
        EXPECT_EQ(store.uniqueWarningCount, 2);
        EXPECT_EQ(store.uniqueErrorCount, 3);

        store.groupDuplicates = true;
        // Changing the switch alone does not touch the visible list; the rebuild applies it.
        store.RebuildVisible();
        EXPECT_EQ(store.VisibleEntries().size(), 7u);
        store.groupDuplicates = false;
        store.RebuildVisible();
        EXPECT_EQ(store.VisibleEntries().size(), 9u);

        // A selected repeat hidden by grouping scrolls the list to its pair's first record.
        store.selectedEntry = store.AllEntries()[8].get();
        store.groupDuplicates = true;
        // A position other than zero, so the check below proves that the rebuild moved the list.
        // Record 8 repeats record 0, whose row 0 gives 0 * 32 = 0.
        store.listScrollY = 500.0f;
        store.RebuildVisible();
        EXPECT_EQ(store.listScrollY, 0.0f);
    }

    TEST_F(LogStoreTest, EightWorkersAndTheMainThreadArriveWholeWhileTheStoreDrainsEveryFrame)
    {
        constexpr int kThreads = 8;
        // In total 90,000 records at roughly 50 to 60 bytes apiece, snapshot included, come to
        // about 5 MB. That stays under the default cap of 20 MB; a clearing would spoil the counts
        // checked at the end.
        constexpr int kPerThread = 10000;
        constexpr int kDistinct = 10;
        std::atomic<int> running{kThreads};
        std::vector<std::thread> workers;
        for (int t = 0; t < kThreads; ++t)
            workers.emplace_back(
                [&, t]
                {
                    // A stack text per worker keeps the pairs of different threads apart, so a
                    // lost or mixed-up message shows in that thread's counts.
                    const std::string stack = "worker " + std::to_string(t);
                    for (int i = 0; i < kPerThread; ++i)
                        store.CaptureQueued("message " + std::to_string(i % kDistinct), stack,
                                            i % 2 ? LogType::Warning : LogType::Error);
                    // Lowered after the worker's last message, so a value of zero means that all
                    // workers have finished queueing.
                    running.fetch_sub(1);
                });
        int mainLogged = 0;
        int frames = 0;
        while (running.load() > 0 || mainLogged < kPerThread)
        {
            // The main thread adds at most 100 messages a frame, which forces at least 100 drains
            // while the workers may still be queueing.
            for (int i = 0; i < 100 && mainLogged < kPerThread; ++i, ++mainLogged)
                store.CaptureQueued("message " + std::to_string(mainLogged % kDistinct), "main", LogType::Log);
            store.FrameUpdate();
            ++frames;
        }
        for (std::thread& worker : workers)
            worker.join();
        // A worker may queue its last messages after the loop's final drain, so one more drain
        // follows once the threads have been joined.
        store.FrameUpdate();

        EXPECT_GT(frames, 1);
        EXPECT_EQ(store.AllEntries().size(), static_cast<size_t>((kThreads + 1) * kPerThread));
        // Eight workers and the main thread with ten messages apiece make 90 pairs.
        ASSERT_EQ(store.UniqueEntries().size(), static_cast<size_t>((kThreads + 1) * kDistinct));
        // Keyed by the texts and not by their pointers, so a failure names the message and stack
        // it concerns.
        std::map<std::pair<std::string, std::string>, int32_t> counts;
        for (const CapturedLog* record : store.UniqueEntries())
            counts[{*record->message, *record->stackTrace}] = record->count;
        for (const auto& [pair, count] : counts)
            EXPECT_EQ(count, kPerThread / kDistinct) << pair.first << " / " << pair.second;
        EXPECT_EQ(store.messageCount, kPerThread);
        // Odd values of i are warnings and even ones errors, half of each worker's messages: 8 *
        // 10,000 / 2 = 40,000. The main thread adds plain messages and changes neither count.
        EXPECT_EQ(store.warningCount, kThreads * kPerThread / 2);
        EXPECT_EQ(store.errorCount, kThreads * kPerThread / 2);
        EXPECT_EQ(store.PendingCount(), 0u);
    }

    TEST_F(LogStoreTest, TheRecordThatPassesTheCapIsDroppedAndTheNoticeIsTheFirstRecordAfter)
    {
        // Each record of a 1,000-character message and empty stack costs (1000+8)+(0+8) interned
        // bytes the first time, 2,012 for itself and 13 for its snapshot.
        store.memoryCapMB = 0.01f;
        // The attempt number makes each text new, so each pays for interning. At 1,001 characters
        // a text is charged 1,001 * 2 + 8 = 2,010 for interning, 2,014 for the record and 13 for
        // the snapshot. Two such records fit under the 10,485 bytes of 0.01 MB and the third
        // passes the cap.
        const std::string text(1000, 'x');
        int stored = 0;
        // stored follows errorCount as long as records are kept. The clearing sets errorCount back
        // to 0 while stored keeps its value, and that mismatch ends the loop; 100 is just a stop
        // for a cap that does not work.
        for (int attempt = 0; attempt < 100 && store.errorCount == stored; ++attempt)
        {
            store.CaptureQueued(text + std::to_string(attempt), "", LogType::Error);
            store.FrameUpdate();
            if (store.errorCount == stored + 1)
                ++stored;
        }
        // More than one record must have fitted, otherwise the test would show a cap that refuses
        // everything rather than one that fills up.
        EXPECT_GT(stored, 1);
        EXPECT_TRUE(store.AllEntries().empty());
        // The snapshot of the dropped record is gone as well, so both parts of the estimate are
        // back at zero.
        EXPECT_EQ(store.TotalMemoryMB(), 0.0f);
        EXPECT_EQ(host.collections, 1);
        EXPECT_EQ(store.PendingCount(), 1u) << "the notice went to the engine's log, which reports it back";

        store.CaptureQueued("after", "", LogType::Log);
        // The notice was queued during the previous drain, ahead of "after", and the drain keeps
        // that order.
        store.FrameUpdate();
        ASSERT_EQ(store.AllEntries().size(), 2u);
        // The cap of 0.01 is written with one decimal, hence "0.0 MB".
        EXPECT_EQ(*store.AllEntries()[0]->message,
                  "Log viewer: the log passed its memory cap of 0.0 MB and was cleared.");
        EXPECT_EQ(store.AllEntries()[0]->type, LogType::Log);
        EXPECT_EQ(*store.AllEntries()[1]->message, "after");
        EXPECT_EQ(store.errorCount, 0);
        EXPECT_EQ(store.messageCount, 2);
    }

    // Under a cap that every record passes, each record clears the store; its notice passes the
    // cap too, and clearing and announcing again for it would repeat on every drain.
    TEST_F(LogStoreTest, AStoreUnderACapEveryRecordPassesDoesNotFeedOnItsOwnNotices)
    {
        // Written straight to the field, because SetMemoryCap would refuse a value below the
        // smallest entry.
        store.memoryCapMB = LogEntryStore::kSmallestEntryMB / 2;
        store.CaptureQueued("one", "", LogType::Log);
        store.CaptureQueued("two", "", LogType::Log);
        store.FrameUpdate();
        EXPECT_EQ(host.collections, 2) << "one clearing a record";
        EXPECT_EQ(store.PendingCount(), 2u) << "each clearing announced once";
        // The first of these frames drains both notices. Each finds an empty store and equals the
        // last notice, so it is cleared away without a new announcement: 2 + 2 = 4 collections,
        // and the remaining frames have nothing to do.
        for (int frame = 0; frame < 5; ++frame)
            store.FrameUpdate();
        EXPECT_EQ(host.collections, 4) << "each notice dropped once, and nothing after";
        EXPECT_EQ(store.PendingCount(), 0u);
        EXPECT_TRUE(store.AllEntries().empty());
        EXPECT_EQ(store.TotalMemoryMB(), 0.0f);
    }

    TEST_F(LogStoreTest, ACapThatCannotHoldOneEntryIsRefusedWithOneWarning)
    {
        struct Case
        {
            float cap;
            bool taken;
        };
        // The border itself is taken, since the test in SetMemoryCap is "at least". Not-a-number
        // fails that comparison and is refused with the small values, while infinity passes.
        const Case cases[] = {
            {0.0f, false},
            {-5.0f, false},
            {std::numeric_limits<float>::quiet_NaN(), false},
            {-std::numeric_limits<float>::infinity(), false},
            {LogEntryStore::kSmallestEntryMB / 2, false},
            {LogEntryStore::kSmallestEntryMB, true},
            {0.5f, true},
            {std::numeric_limits<float>::infinity(), true},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.cap);
            // A new host and store for each case, so the cap starts at its default and the
            // warnings of one case do not count in the next.
            RecordingHost caseHost;
            LogEntryStore caseStore{caseHost};
            caseHost.store = &caseStore;
            EXPECT_EQ(caseStore.SetMemoryCap(c.cap), c.taken);
            if (c.taken)
            {
                EXPECT_EQ(caseStore.memoryCapMB, c.cap);
                EXPECT_TRUE(caseHost.warnings.empty());
                continue;
            }
            // 20 is the default of memoryCapMB, which nothing has changed in this store.
            EXPECT_EQ(caseStore.memoryCapMB, 20.0f) << "the cap stays as it was";
            ASSERT_EQ(caseHost.warnings.size(), 1u);
            EXPECT_NE(caseHost.warnings[0].find("cannot hold one entry; the cap stays at 20.0 MB"), std::string::npos)
                << caseHost.warnings[0];
            // The store works under the kept cap: the warning and a record are stored.
            caseStore.CaptureQueued("after", "", LogType::Log);
            caseStore.FrameUpdate();
            // The refusal's warning was queued first and "after" second; both are stored by the
            // one drain.
            EXPECT_EQ(caseStore.AllEntries().size(), 2u);
            // No collection means the store was not cleared, so the refused cap had no effect on
            // storing.
            EXPECT_EQ(caseHost.collections, 0);
        }
    }

    TEST_F(LogStoreTest, AMessageLoggedWhileStoringQueuesForTheNextDrain)
    {
        // A receiver that logs: with the lock held over the drain this would deadlock or walk a
        // growing list.
        int notified = 0;
        host.onNotify = [&](const CapturedLog& record)
        {
            ++notified;
            // Answers just the first message. Logging for each record would queue another one in
            // each drain without end.
            if (*record.message == "first")
                store.CaptureQueued("from receiver", "", LogType::Log);
        };
        store.CaptureQueued("first", "", LogType::Log);
        store.CaptureQueued("second", "", LogType::Log);
        store.FrameUpdate();
        // "from receiver" was queued while "first" was being stored, but the drain works on the
        // list it took out beforehand, so just the two original messages are in.
        ASSERT_EQ(store.AllEntries().size(), 2u);
        EXPECT_EQ(*store.AllEntries()[1]->message, "second");
        EXPECT_EQ(store.PendingCount(), 1u);
        store.FrameUpdate();
        ASSERT_EQ(store.AllEntries().size(), 3u);
        EXPECT_EQ(*store.AllEntries()[2]->message, "from receiver");
        // One notification for each of the three stored records, the receiver's own message
        // included.
        EXPECT_EQ(notified, 3);
    }

    TEST_F(LogStoreTest, MissingReceiverReportsOfTheNotificationAreNotCapturedAgain)
    {
        // Starts with the prefix the store looks for and contains its second piece after the
        // object's name, so both tests match.
        const std::string report =
            "SendMessage: object LogViewer does not have receiver for function OnLogEntryAdded!\n";
        // Sends the report from inside the notification, on the same thread, which is the case the
        // store filters.
        host.onNotify = [&](const CapturedLog&) { store.CaptureQueued(report, "", LogType::Error); };
        store.CaptureQueued("hello", "", LogType::Log);
        // Several frames, because a captured report would be stored by the next drain and cause
        // another report in turn; the count would then grow with the frames.
        for (int frame = 0; frame < 3; ++frame)
            store.FrameUpdate();
        EXPECT_EQ(store.AllEntries().size(), 1u);
        EXPECT_EQ(store.PendingCount(), 0u);

        // The same report from the application's own sends is kept.
        host.onNotify = nullptr;
        // Sent outside a notification, so the thread's marker is not set and the same text is
        // queued like other messages.
        store.CaptureQueued(report, "", LogType::Error);
        store.FrameUpdate();
        EXPECT_EQ(store.AllEntries().size(), 2u);
    }

    TEST_F(LogStoreTest, AReceiversExceptionIsLoggedAndTheRecordKept)
    {
        host.onNotify = [](const CapturedLog&) { throw std::runtime_error("receiver failed"); };
        // The call returns normally: the store catches what the receiver throws and passes its
        // text to LogException.
        store.AddEntry("hello", "", LogType::Log);
        EXPECT_EQ(store.AllEntries().size(), 1u);
        EXPECT_EQ(host.exceptions, std::vector<std::string>{"receiver failed"});
    }

    struct LogStoreSaveTest : LogStoreTest
    {
        std::filesystem::path folder;
        LogStoreSaveTest()
        {
            // The test seed and the fixture's address go into the name to keep folders of
            // different runs and fixtures apart.
            folder = std::filesystem::temp_directory_path() /
                     ("kolvi-logstore-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                      std::to_string(reinterpret_cast<uintptr_t>(this)));
            std::filesystem::create_directories(folder);
            // Replaces the default folder, so SavePath leads into the test's own folder; the path
            // has no slash at its end and SavePath adds it.
            host.dataPath = folder.string();
        }
        // Runs before the base fixture's members are destroyed, so the store still exists while
        // its files are removed.
        ~LogStoreSaveTest() override { std::filesystem::remove_all(folder); }

        // getline drops the line ends, and the line end after the last record does not produce an
        // extra empty line, so one single-line record gives one element.
        std::vector<std::string> FileLines() const
        {
            std::ifstream in(folder / LogEntryStore::kFileName);
            std::vector<std::string> lines;
            for (std::string line; std::getline(in, line);)
                lines.push_back(line);
            return lines;
        }
    };

    TEST_F(LogStoreSaveTest, SavedLinesEqualTheStore)
    {
        for (const Arrival& a : kArrivals)
            store.AddEntry(a.message, a.stack, a.type);
        // An older, longer file is replaced.
        std::ofstream(folder / LogEntryStore::kFileName) << std::string(5000, 'z');
        // The old file's stream was a temporary and closed at the end of its statement, so its
        // 5,000 characters are on disk before the save starts. Any left over would spoil the
        // comparison below.
        ASSERT_TRUE(store.SaveEntriesToFile());
        std::vector<std::string> expected;
        // Read after the save: the save's own notice is just queued, so the store still holds the
        // nine records that were written.
        for (const auto& record : store.AllEntries())
            expected.push_back(auxiliary::LogTypeName(record->type) + LogEntryStore::kSeparator + *record->message +
                               LogEntryStore::kSeparator + *record->stackTrace);
        EXPECT_EQ(FileLines(), expected);
        // A literal line, checked because the expected list above is built with the same functions
        // and constants as the file.
        EXPECT_EQ(FileLines()[5], "Assert | check failed | d");

        store.ClearAll();
        // Saving an empty store counts as a success and leaves a file of no bytes, so the earlier
        // content does not survive.
        ASSERT_TRUE(store.SaveEntriesToFile());
        EXPECT_EQ(std::filesystem::file_size(folder / LogEntryStore::kFileName), 0u);
    }

    TEST_F(LogStoreSaveTest, AFailedSaveIsLoggedAndTheStoreKeepsRunning)
    {
        store.AddEntry("kept", "", LogType::Log);
        // Neither folder exists, and opening a file does not create folders, so the stream fails
        // on opening.
        host.dataPath = (folder / "missing" / "deeper").string();
        EXPECT_FALSE(store.SaveEntriesToFile());
        ASSERT_EQ(host.errors.size(), 1u);
        EXPECT_NE(host.errors[0].find("not saved"), std::string::npos);
        // The drain shows that the store still takes in records after the failure.
        store.FrameUpdate();
        // The save notice, then the failure, arrive as records.
        ASSERT_EQ(store.AllEntries().size(), 3u);
        // Position 0 is "kept", 1 the notice that the save began and 2 the failure, in the order
        // they were logged.
        EXPECT_EQ(store.AllEntries()[2]->type, LogType::Error);
    }

    TEST_F(LogStoreTest, SnapshotsNameTheSceneAndTheFrameRateWindowNeedsElevenFrames)
    {
        store.FrameUpdate(); // first frame: the window starts at 0
        // The clock reaches 1.0, well past the quarter second, so the frame count alone holds the
        // rate back.
        for (int frame = 1; frame <= 10; ++frame)
        {
            host.clock = frame * 0.1f;
            store.FrameUpdate();
        }
        EXPECT_EQ(store.framesPerSecond, 0.0f) << "ten frames are not enough";
        host.clock = 1.1f;
        // The eleventh counted frame closes the window: 11 frames in 1.1 seconds give 10.
        store.FrameUpdate();
        EXPECT_NEAR(store.framesPerSecond, 10.0f, 1e-4);
        // The text is made at the start of a frame and the rate at its end, so it takes one more
        // frame for the new rate to be shown.
        store.FrameUpdate();
        EXPECT_EQ(store.framesPerSecondText, "10.00");
        EXPECT_NEAR(store.managedHeapMB, 3.0f, 1e-6);

        store.AddEntry("in scene", "", LogType::Log);
        // Changed between the two records: the first snapshot keeps scene 0 and the second gets
        // the mark for a scene outside the build list.
        host.sceneIndex = -1;
        store.AddEntry("outside", "", LogType::Log);
        // The name comes from the table that the earlier FrameUpdate calls filled, not from the
        // snapshot, which holds just the index.
        EXPECT_EQ(store.SceneName(store.Snapshots()[0].sceneIndex), "Scene0");
        EXPECT_EQ(store.Snapshots()[1].sceneIndex, 255);
        EXPECT_EQ(store.SceneName(store.Snapshots()[1].sceneIndex), LogEntryStore::kOutsideScenePlaceholder);
    }

    // The viewer's update opens the viewer between the two halves of the store's frame work:
    // the statistics are fresh before its opening checks, the queue is stored after them.
    TEST_F(LogStoreTest, TheFramesStatisticsComeBeforeAndTheDrainAfter)
    {
        store.CaptureQueued("queued", "", LogType::Log);
        host.sceneIndex = 1;
        // Asks for the name of the newly active scene, but leaves the queue alone, as the pending
        // count below shows.
        store.FrameStatistics();
        EXPECT_NEAR(store.managedHeapMB, 3.0f, 1e-6);
        EXPECT_EQ(LogEntryStore::SceneNames()[1], "Scene1");
        EXPECT_EQ(store.PendingCount(), 1u);
        EXPECT_TRUE(store.AllEntries().empty());
        store.FrameDrain();
        EXPECT_EQ(store.PendingCount(), 0u);
        ASSERT_EQ(store.AllEntries().size(), 1u);
    }

    // The search ignores the case of every letter, not only A to Z, on arrival and on rebuild.
    TEST_F(LogStoreTest, SearchIgnoresTheCaseOfLettersBeyondAscii)
    {
        struct Case
        {
            const char* search;
            std::vector<std::string> visible;
        };
        // Capital É is C3 89, code point C9; its lower case is E9, written back as C3 A9, the same
        // bytes as é in the search text. The pairs work in both directions because text and search
        // are both folded. "ß" is already a lower-case letter and must come through unchanged.
        const Case cases[] = {
            {"échec", {"ÉCHEC du réseau", "échec local"}},
            {"ÉCHEC", {"ÉCHEC du réseau", "échec local"}},
            {"ДИСК", {"Диск полон"}},
            {"RÉSEAU", {"ÉCHEC du réseau"}},
            {"ß", {"Straße"}},
            {"plain", {"plain"}},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.search);
            store.ClearAll();
            // Set before the messages arrive, so AddEntry's own filter is tested first and the
            // rebuild's filter after it.
            store.searchText = c.search;
            for (const char* message : {"ÉCHEC du réseau", "échec local", "Диск полон", "Straße", "plain"})
                store.AddEntry(message, "", LogType::Log);
            EXPECT_EQ(VisibleMessages(), c.visible) << "on arrival";
            store.RebuildVisible();
            EXPECT_EQ(VisibleMessages(), c.visible) << "rebuilt";
        }
    }
} // namespace log_entry_store_tests
