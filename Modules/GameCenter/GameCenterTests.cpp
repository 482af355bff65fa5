/*
 * Drives the game-service layer through its back-end interface, callback queue, achievement
 * progress cache and plain-function saved-games plug-in. The back-end's completions put their work
 * on a shared queue, and the test thread runs that work by flushing the queue in PumpUntil, so a
 * test that waits for a queued result has to pump. The back-end and the queue are shared by the
 * whole process, so the fixture installs a fresh fake over its own folder and clears both
 * afterwards. Most tests on the fake sign in first, because scores, achievements and saved games
 * fail without a sign-in.
 */
#include "Modules/GameCenter/AchievementProgressCache.h"
#include "Modules/GameCenter/GameCenterBackend.h"
#include "Modules/GameCenter/GameCenterCallbackQueue.h"
#include "Modules/GameCenter/SavedGamesPlugin.h"
#include "Modules/Audio/AudioTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <cstdlib>
#include <thread>
#include <unistd.h>

namespace
{
    // Runs queued completions on this (the "main") thread until `done` holds.
    template <class Pred> bool PumpUntil(Pred done)
    {
        // The steady clock keeps the limit at 30 seconds of real waiting even if the system time
        // is changed meanwhile.
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done())
        {
            // A flush runs at most one completion, so `done` is asked again after each. The thread
            // sleeps only when the queue was empty, so a backlog drains without pauses.
            if (!gamecenter::FlushGameCenterCallbackQueue())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            // A lost answer ends as a false result, which the caller's assertion reports, instead
            // of a test that hangs.
            if (std::chrono::steady_clock::now() > until)
                return false;
        }
        return true;
    }

    // Wraps a back-end completion so that it is queued and runs where the queue is flushed,
    // recording that thread.
    struct Delivery
    {
        // Written by the queued part, so it names the thread that flushed the queue.
        std::thread::id ranOn;
        // Written when the back-end calls the completion, before anything is queued, so it names
        // the thread the answer came on.
        std::thread::id completedOn;
        // Set after the wrapped handler has returned, so a wait on it also guarantees that the
        // handler's results are in place.
        bool ran = false;
    };

    // Gives each test a signed-out fake service that keeps its files in m_Folder. Table tests also
    // call TearDown and SetUp themselves to restart the service between rows, so the pair has to
    // work when repeated.
    class GameCenterFake : public ::testing::Test
    {
      protected:
        void SetUp() override
        {
            const char* tmp = std::getenv("KOLVI_TEST_TMP");
            // The process ID keeps test runs that go on at the same time apart. Tests within one
            // process share the path, which is why TearDown has to delete the folder.
            m_Folder = std::string(tmp ? tmp : "/tmp") + "/gamecenter-" + std::to_string(getpid());
            // Queued completions refer to locals of the test that made them, so leftovers must go
            // before this test pumps.
            gamecenter::DropQueued();
            gamecenter::SetBackend(gamecenter::CreateFakeBackend(m_Folder));
        }
        void TearDown() override
        {
            // The back-end is replaced before the queue is emptied, so that what it had queued up
            // to then is dropped too.
            gamecenter::SetBackend(nullptr);
            gamecenter::DropQueued();
            // The quotes keep a temporary path with spaces in one piece for the shell.
            std::system(("rm -rf '" + m_Folder + "'").c_str());
        }
        // The service's own folder: a game saved as "slot" is the file "slot" directly inside it,
        // which lets tests plant and inspect files.
        std::string m_Folder;
    };

    // With a null back-end set, Backend() still returns an object that can be called, so callers
    // need no null check of their own.
    TEST(GameCenterAbsent, SignInIsNotSupportedAndRequestsAnswerEmpty)
    {
        gamecenter::SetBackend(nullptr);
        gamecenter::GameCenterBackend& b = gamecenter::Backend();
        EXPECT_FALSE(b.IsSupported());
        EXPECT_FALSE(b.IsAuthenticated());
        std::vector<gamecenter::SignInStep> steps;
        b.Authenticate([&](gamecenter::SignInStep step) { steps.push_back(step); });
        // Nothing is pumped here, so the single answer must have come during the Authenticate call
        // itself.
        ASSERT_EQ(steps.size(), 1u);
        EXPECT_FALSE(steps[0].showsSignInView);
        EXPECT_FALSE(steps[0].authenticated);
        EXPECT_EQ(steps[0].error, "GameCenter is not supported");
        EXPECT_FALSE(b.HasServiceScreens());
        // Starts as true so that a request that is never answered fails the check below.
        bool saved = true;
        std::string error;
        b.SaveGame("slot", {1, 2},
                   [&](std::optional<gamecenter::SavedGameRecord> r, std::string e)
                   {
                       saved = r.has_value();
                       error = e;
                   });
        EXPECT_FALSE(saved);
        EXPECT_EQ(error, "GameCenter is not supported");
    }

    // Without a service the player, achievement and leaderboard requests reach nothing, so
    // none of them is ever answered (sign-in and saved games answer "not supported" above).
    TEST(GameCenterAbsent, PlayerAchievementAndLeaderboardRequestsNeverAnswer)
    {
        gamecenter::SetBackend(nullptr);
        gamecenter::GameCenterBackend& b = gamecenter::Backend();
        std::vector<std::string> answered;
        // Each row wraps one request whose completion would add the row's name to `answered`, so
        // an unexpected answer tells which request gave it.
        const struct
        {
            const char* what;
            std::function<void()> request;
        } kRequests[] = {
            {"friends", [&] { b.LoadFriends([&](auto) { answered.push_back("friends"); }); }},
            {"players", [&] { b.LoadPlayers({std::string("G:1")}, [&](auto) { answered.push_back("players"); }); }},
            {"achievements", [&] { b.LoadAchievements([&](auto) { answered.push_back("achievements"); }); }},
            {"descriptions", [&] { b.LoadAchievementDescriptions([&](auto) { answered.push_back("descriptions"); }); }},
            {"achievement image",
             [&] { b.LoadAchievementImage("a", [&](auto) { answered.push_back("achievement image"); }); }},
            {"progress",
             [&] { b.ReportProgress(std::string("a"), 50, false, [&](bool) { answered.push_back("progress"); }); }},
            {"reset", [&] { b.ResetAchievements([&](bool) { answered.push_back("reset"); }); }},
            {"score", [&] { b.ReportScore(10, std::string("board"), [&](bool) { answered.push_back("score"); }); }},
            {"scores", [&] { b.LoadScores("board", {}, [&](auto) { answered.push_back("scores"); }); }},
        };
        for (const auto& r : kRequests)
        {
            SCOPED_TRACE(r.what);
            r.request();
        }
        // front() is evaluated only when the check fails, and then the list has at least one
        // entry.
        EXPECT_TRUE(answered.empty()) << answered.front();
    }

    // Only a report that raises an achievement below 100 percent is sent; one the cache lacks
    // is sent whatever its progress, and kept.
    TEST(GameCenterAchievementCache, OnlyIncreasesOfIncompleteAchievementsAreReported)
    {
        // Each row loads one achievement at `cached`, reports `reported` and checks both the
        // decision and the stored value. With 60 cached, a report of 50 is refused and 60 stays;
        // with 99.5 cached, 100 is sent and kept; once 100 is stored even 150 is refused.
        struct
        {
            const char* what;
            double cached;
            double reported;
            bool sent;
            double kept;
        } cases[] = {
            {"the same progress", 40, 40, false, 40}, {"one percent more", 40, 41, true, 41},
            {"less than before", 60, 50, false, 60},  {"anything after 100", 100, 150, false, 100},
            {"up to complete", 99.5, 100, true, 100},
        };
        for (const auto& c : cases)
        {
            // A new cache for each row, so that Exists() can be seen false before the first
            // Replace.
            gamecenter::AchievementProgressCache cache;
            EXPECT_FALSE(cache.Exists());
            cache.Replace({{"a", c.cached, false, false, 0}});
            EXPECT_EQ(cache.Raise("a", c.reported), c.sent) << c.what;
            EXPECT_EQ(cache.ProgressOf("a"), std::optional<double>(c.kept)) << c.what;
        }
        gamecenter::AchievementProgressCache cache;
        // Replacing with an empty list still creates the cache: a player without achievements
        // differs from a list that was never loaded.
        cache.Replace({});
        EXPECT_TRUE(cache.Exists());
        // Raise is true for 0 percent here because "new" is absent. The second report of 0 below
        // is refused, since it is now stored and 0 is no increase.
        EXPECT_TRUE(cache.Raise("new", 0));
        EXPECT_EQ(cache.ProgressOf("new"), std::optional<double>(0));
        EXPECT_FALSE(cache.Raise("new", 0));
        // A load made while a report waited for its own does not replace the newer cache; a
        // plain load does.
        cache.CreateIfAbsent({{"new", 80, false, false, 0}});
        EXPECT_EQ(cache.ProgressOf("new"), std::optional<double>(0));
        cache.Replace({{"other", 10, false, false, 0}});
        // Replace swaps the whole content and does not merge, so an achievement missing from the
        // new list is forgotten.
        EXPECT_EQ(cache.ProgressOf("new"), std::nullopt);
        EXPECT_EQ(cache.ProgressOf("other"), std::optional<double>(10));
    }

    // Completions run in the order they were queued, one for each flush, and a running completion
    // may queue more.
    TEST(GameCenterQueue, OneCompletionPerFlushOldestFirstAndReentrant)
    {
        // These tests run without the fixture, so they clear what earlier tests may have left in
        // the shared queue.
        gamecenter::DropQueued();
        std::vector<int> order;
        // The index is captured by value because the completions run after the loop has ended;
        // `order` is captured by reference to collect their output.
        for (int i = 0; i < 10; ++i)
            gamecenter::QueueCallback(
                [&order, i]
                {
                    order.push_back(i);
                    // A completion that queues another: it waits for a later flush.
                    if (i == 0)
                        gamecenter::QueueCallback([&order] { order.push_back(100); });
                });
        // Only completion 0 runs. It queues the one that writes 100 behind 1 to 9, which were
        // already waiting.
        EXPECT_TRUE(gamecenter::FlushGameCenterCallbackQueue());
        EXPECT_EQ(order, std::vector<int>({0}));
        while (gamecenter::FlushGameCenterCallbackQueue())
        {
        }
        // The nested completion comes last, as it was queued after the other nine.
        EXPECT_EQ(order, std::vector<int>({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 100}));
        // False means that nothing was run, which PumpUntil takes as its sign to sleep.
        EXPECT_FALSE(gamecenter::FlushGameCenterCallbackQueue());
    }

    // A result a service thread queues while a completion runs waits until that completion
    // is over.
    TEST(GameCenterQueue, AServiceThreadsResultWaitsForTheRunningCompletion)
    {
        gamecenter::DropQueued();
        // Atomic because the service thread writes it while the running completion reads it.
        std::atomic<bool> appended{false};
        // Starts as true so that a completion that never ran cannot pass for one that kept the
        // queue closed.
        bool appendedDuringTheCompletion = true;
        std::thread service;
        gamecenter::QueueCallback(
            [&]
            {
                // The thread starts inside the completion but is joined outside it. Its
                // QueueCallback waits for this completion to end, so a join in here would wait for
                // ever.
                service = std::thread(
                    [&]
                    {
                        gamecenter::QueueCallback([] {});
                        appended = true;
                    });
                // Ample time for the service thread to reach the queue, were it open.
                for (int i = 0; i < 100 && !appended; ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                // Taken after at most 100 waits of a millisecond. It stays false if the service
                // thread was held back all that time.
                appendedDuringTheCompletion = appended;
            });
        EXPECT_TRUE(gamecenter::FlushGameCenterCallbackQueue());
        // After the join the service thread has finished queueing, so the count below can no
        // longer change.
        service.join();
        EXPECT_FALSE(appendedDuringTheCompletion);
        // The late result is still waiting: the flush that held it back did not go on to run it.
        EXPECT_EQ(gamecenter::QueuedCount(), 1u);
        gamecenter::DropQueued();
    }

    // Follows the main path from sign-in through scores to a saved game, and checks that handlers
    // run on the flushing thread although the sign-in answer comes on another.
    TEST_F(GameCenterFake, SignInScoreAndSavedGameRoundTripOnTheMainThread)
    {
        const std::thread::id mainThread = std::this_thread::get_id();
        gamecenter::GameCenterBackend& b = gamecenter::Backend();
        ASSERT_TRUE(b.IsSupported());

        // Turns a handler into a back-end completion. The completion notes its thread and queues a
        // closure with copies of the results; the flush then notes its own thread and calls the
        // handler. The Delivery is held by reference, so it must live until the queued part has
        // run.
        auto queued = [](Delivery& d, auto then)
        {
            return [&d, then](auto... results)
            {
                d.completedOn = std::this_thread::get_id();
                // The results are captured by value because the completion's own parameters are
                // gone by the time the queue is flushed.
                gamecenter::QueueCallback(
                    [&d, then, results...]
                    {
                        d.ranOn = std::this_thread::get_id();
                        then(results...);
                        d.ran = true;
                    });
            };
        };

        // The first sign-in shows the service's sign-in view, then answers without it; a later
        // one answers at once.
        Delivery signIn;
        std::vector<gamecenter::SignInStep> steps;
        b.Authenticate(queued(signIn, [&](gamecenter::SignInStep step) { steps.push_back(step); }));
        // One Authenticate call completes twice, so the wait counts steps; signIn.ran is already
        // true after the first.
        ASSERT_TRUE(PumpUntil([&] { return steps.size() == 2; }));
        EXPECT_TRUE(steps[0].showsSignInView);
        EXPECT_FALSE(steps[0].authenticated);
        EXPECT_FALSE(steps[1].showsSignInView);
        EXPECT_TRUE(steps[1].authenticated);
        EXPECT_EQ(signIn.ranOn, mainThread);
        EXPECT_NE(signIn.completedOn, mainThread);
        EXPECT_EQ(b.LocalPlayer().alias, "Kolvi Tester");
        steps.clear();
        // The outer completion runs on the service's side and only queues; `steps` is touched by
        // the flushing thread alone.
        b.Authenticate([&](gamecenter::SignInStep step)
                       { gamecenter::QueueCallback([&, step] { steps.push_back(step); }); });
        ASSERT_TRUE(PumpUntil([&] { return steps.size() == 1; }));
        EXPECT_FALSE(steps[0].showsSignInView);
        EXPECT_TRUE(steps[0].authenticated);

        Delivery report, load;
        bool reported = false;
        std::vector<gamecenter::ScoreRecord> scores;
        std::string title;
        b.ReportScore(1234, "board.main", queued(report, [&](bool ok) { reported = ok; }));
        // Its completion does nothing. What the report did shows in the load that follows.
        b.ReportScore(99, "board.main", [](bool) {});
        b.LoadScores("board.main", {},
                     queued(load,
                            [&](gamecenter::ScoresAnswer s)
                            {
                                scores = s.records;
                                title = s.title;
                            }));
        // Both flags are awaited, since report and load have a queued completion each and a flush
        // runs just one.
        ASSERT_TRUE(PumpUntil([&] { return report.ran && load.ran; }));
        EXPECT_TRUE(reported);
        // With the service's older score of another player (800).
        ASSERT_EQ(scores.size(), 3u);
        // The board holds 1234, 800 and 99, so 1234 ranks first. Three records also show that both
        // reports of the same player are listed.
        EXPECT_EQ(scores[0].value, 1234);
        EXPECT_EQ(scores[0].rank, 1);
        EXPECT_EQ(title, "Main board");
        EXPECT_EQ(load.ranOn, mainThread);

        Delivery save, fetch, read;
        std::optional<gamecenter::SavedGameRecord> savedGame;
        std::optional<std::vector<gamecenter::SavedGameRecord>> games;
        std::optional<std::vector<uint8_t>> bytes;
        // The bytes include 250 to cover a value above 127.
        b.SaveGame("slot one", {1, 2, 3, 250},
                   queued(save, [&](std::optional<gamecenter::SavedGameRecord> r, std::string) { savedGame = r; }));
        // Awaited before going on, because the load below needs the record that this save returns.
        ASSERT_TRUE(PumpUntil([&] { return save.ran; }));
        ASSERT_TRUE(savedGame.has_value());
        EXPECT_EQ(savedGame->name, "slot one");
        b.FetchSavedGames(
            queued(fetch, [&](std::optional<std::vector<gamecenter::SavedGameRecord>> g, std::string) { games = g; }));
        // The game is asked for by its whole record, with device, name and date, and not by its
        // name alone.
        b.LoadGame(*savedGame, queued(read, [&](std::optional<std::vector<uint8_t>> d, std::string) { bytes = d; }));
        ASSERT_TRUE(PumpUntil([&] { return fetch.ran && read.ran; }));
        ASSERT_TRUE(games.has_value());
        // The fake's folder was fresh, so the game just saved is the only one listed.
        ASSERT_EQ(games->size(), 1u);
        ASSERT_TRUE(bytes.has_value());
        EXPECT_EQ(*bytes, std::vector<uint8_t>({1, 2, 3, 250}));
        EXPECT_EQ(read.ranOn, mainThread);
    }

    TEST_F(GameCenterFake, SavedGameNamesStayInsideTheSandboxAndStaleRecordsLoadNothing)
    {
        gamecenter::GameCenterBackend& b = gamecenter::Backend();
        bool ready = false;
        // Sign-in may answer in two steps, the first of them unauthenticated, so `ready` gathers
        // them and turns true with the step that signs in.
        b.Authenticate([&](gamecenter::SignInStep step)
                       { gamecenter::QueueCallback([&, step] { ready = ready || step.authenticated; }); });
        ASSERT_TRUE(PumpUntil([&] { return ready; }));
        // Four kinds of refused names: one that climbs out of the folder, one with a separator, an
        // empty one and one with a leading dot.
        for (const char* name : {"../escape", "a/b", "", ".hidden"})
        {
            // `saved` starts as true, so only an actual refusal makes the check pass.
            bool done = false, saved = true;
            b.SaveGame(name, {1},
                       [&](std::optional<gamecenter::SavedGameRecord> r, std::string)
                       {
                           gamecenter::QueueCallback(
                               [&, ok = r.has_value()]
                               {
                                   saved = ok;
                                   done = true;
                               });
                       });
            ASSERT_TRUE(PumpUntil([&] { return done; }));
            EXPECT_FALSE(saved) << name;
        }
        // A record of a game never saved, or of a FIFO or a folder in a game's place, loads nothing
        // (the FIFO's open used to hold the service's thread for ever).
        ASSERT_EQ(mkfifo((m_Folder + "/fifo").c_str(), 0600), 0);
        // Both are planted directly in the service's folder, where games with these names would
        // lie.
        ASSERT_EQ(mkdir((m_Folder + "/folder").c_str(), 0700), 0);
        for (const char* name : {"never-saved", "fifo", "folder"})
        {
            struct stat st
            {
            };
            // The record carries the planted entry's real modification time, so a wrong date
            // cannot be what turns it down. Whole seconds and nanoseconds are joined: 5 s and
            // 500000000 ns give 5.5. For the game never saved stat fails and 0.0 is used.
            const double when = stat((m_Folder + "/" + name).c_str(), &st) == 0
                                    ? double(st.st_mtim.tv_sec) + double(st.st_mtim.tv_nsec) * 1e-9
                                    : 0.0;
            bool done = false;
            // Starts with a byte in it, so the check passes only if the answer really emptied it.
            std::optional<std::vector<uint8_t>> bytes = std::vector<uint8_t>{9};
            b.LoadGame({"Kolvi Test Device", name, when},
                       [&](std::optional<std::vector<uint8_t>> d, std::string)
                       {
                           gamecenter::QueueCallback(
                               [&, d]
                               {
                                   bytes = d;
                                   done = true;
                               });
                       });
            // A service thread stuck on the FIFO would show here, as a wait that runs out after 30
            // seconds.
            ASSERT_TRUE(PumpUntil([&] { return done; })) << name;
            EXPECT_FALSE(bytes.has_value()) << name;
        }
    }

    // A service that is present but not signed in does answer, with false, whereas without a
    // service the same request gets no answer at all.
    TEST_F(GameCenterFake, RequestsBeforeSignInFail)
    {
        gamecenter::GameCenterBackend& b = gamecenter::Backend();
        bool done = false, ok = true;
        b.ReportScore(5, "board",
                      [&](bool r)
                      {
                          gamecenter::QueueCallback(
                              [&, r]
                              {
                                  ok = r;
                                  done = true;
                              });
                      });
        ASSERT_TRUE(PumpUntil([&] { return done; }));
        EXPECT_FALSE(ok);
    }

    // Runs a request whose completion takes one value and waits for it on this thread.
    template <class T, class Request> T AwaitFake(Request request)
    {
        // Both locals are written by the queued part, so they change only while PumpUntil flushes
        // on this thread.
        bool done = false;
        // T needs a default value, which is also what the caller gets when the wait times out:
        // false for a bool, for instance.
        T value{};
        request(
            [&](T result)
            {
                gamecenter::QueueCallback(
                    [&, result]
                    {
                        value = result;
                        done = true;
                    });
            });
        // A non-fatal check, because GoogleTest's fatal assertions can only be used in functions
        // that return void.
        EXPECT_TRUE(PumpUntil([&] { return done; }));
        return value;
    }

    // Signs in and waits until a step reports the player as authenticated. If that times out, the
    // fatal assertion leaves this helper but not the test that called it.
    void SignInFake()
    {
        bool ready = false;
        gamecenter::Backend().Authenticate(
            [&](gamecenter::SignInStep step)
            { gamecenter::QueueCallback([&, step] { ready = ready || step.authenticated; }); });
        ASSERT_TRUE(PumpUntil([&] { return ready; }));
    }

    // The size is tested first so that the comparison stays inside the vector. It must exceed 8,
    // so a bare signature without content does not count as a picture.
    bool IsPng(const std::vector<uint8_t>& bytes)
    {
        static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
        return bytes.size() > 8 && std::equal(signature, signature + 8, bytes.begin());
    }

    // A scope decides which scores are listed, and ranks are then counted within that list.
    TEST_F(GameCenterFake, PlayerAndTimeScopesNarrowALoadAndRankWithinIt)
    {
        gamecenter::GameCenterBackend& b = gamecenter::Backend();
        SignInFake();
        // Awaited first, so that the local player's score is on the board before the narrowed
        // loads.
        ASSERT_TRUE(AwaitFake<bool>([&](auto done) { b.ReportScore(500, "board.main", done); }));
        using Player = gamecenter::LeaderboardPlayerScope;
        using Time = gamecenter::LeaderboardTimeScope;
        // One pair of scopes and the player IDs it should leave. The local player (G:1000) is also
        // expected in the friends-only lists.
        struct Case
        {
            Player player;
            Time time;
            std::vector<std::string> expected; // player IDs, best first
        };
        // Noor (G:2000) is no friend and scored in 2023; the local player scored now.
        const Case cases[] = {
            {Player::Global, Time::AllTime, {"G:2000", "G:1000"}},
            {Player::FriendsOnly, Time::AllTime, {"G:1000"}},
            {Player::Global, Time::Week, {"G:1000"}},
            {Player::Global, Time::Today, {"G:1000"}},
            {Player::FriendsOnly, Time::Today, {"G:1000"}},
        };
        for (const Case& c : cases)
        {
            // A failure shows the row as one number, the player scope times ten plus the time
            // scope.
            SCOPED_TRACE(int(c.player) * 10 + int(c.time));
            gamecenter::ScoresAnswer answer = AwaitFake<gamecenter::ScoresAnswer>(
                [&](auto done) {
                    b.LoadScores("board.main", {c.player, c.time}, done);
                });
            ASSERT_FALSE(answer.error.has_value());
            std::vector<std::string> got;
            for (size_t i = 0; i < answer.records.size(); ++i)
            {
                got.push_back(answer.records[i].playerID);
                // Ranks start at 1 in each answer. G:1000 is second of all players for all time,
                // yet first as soon as the scope leaves G:2000 out.
                EXPECT_EQ(answer.records[i].rank, int32_t(i + 1));
            }
            EXPECT_EQ(got, c.expected);
        }
        // The service knows that player, so a leaderboard can be narrowed to her.
        std::vector<gamecenter::PlayerRecord> noor = AwaitFake<std::vector<gamecenter::PlayerRecord>>(
            [&](auto done) {
                b.LoadPlayers({std::string("G:2000"), std::string("G:9999")}, done);
            });
        // Two IDs were asked for and one record came: an unknown ID is left out and does not fail
        // the request.
        ASSERT_EQ(noor.size(), 1u);
        EXPECT_EQ(noor[0].alias, "Noor");
    }

    TEST_F(GameCenterFake, LoadsBeforeSignInFailAndAfterItAnswerEvenWhenEmpty)
    {
        gamecenter::GameCenterBackend& b = gamecenter::Backend();
        // This and the two lambdas after it send a new request at each call, so the same lambda
        // shows the service before and after sign-in.
        auto achievements = [&]
        {
            return AwaitFake<gamecenter::ServiceAnswer<gamecenter::AchievementRecord>>([&](auto done)
                                                                                       { b.LoadAchievements(done); });
        };
        auto descriptions = [&]
        {
            return AwaitFake<gamecenter::ServiceAnswer<gamecenter::AchievementDescriptionRecord>>(
                [&](auto done) { b.LoadAchievementDescriptions(done); });
        };
        auto scores = [&]
        { return AwaitFake<gamecenter::ScoresAnswer>([&](auto done) { b.LoadScores("board.main", {}, done); }); };
        EXPECT_TRUE(achievements().error.has_value());
        EXPECT_TRUE(descriptions().error.has_value());
        EXPECT_TRUE(scores().error.has_value());
        SignInFake();
        // Success without records: the error, not the empty list, is what tells a failed load
        // apart.
        gamecenter::ServiceAnswer<gamecenter::AchievementRecord> none = achievements();
        EXPECT_FALSE(none.error.has_value());
        EXPECT_TRUE(none.records.empty());
        // The descriptions are there before any progress is reported, as they belong to the game
        // and not to the player.
        EXPECT_EQ(descriptions().records.size(), 2u);
        EXPECT_FALSE(scores().error.has_value());
        // An unknown board is an error even when signed in, unlike a known one, which loads
        // without an error.
        EXPECT_EQ(
            AwaitFake<gamecenter::ScoresAnswer>([&](auto done) { b.LoadScores("board.missing", {}, done); }).error,
            std::optional<std::string>("The requested leaderboard does not exist."));
        // The service takes any signed-in report and keeps the highest progress.
        EXPECT_TRUE(AwaitFake<bool>([&](auto done) { b.ReportProgress("first.drawing", 60, true, done); }));
        // The report is accepted although 50 is below 60. The progress stays at 60, while the
        // banner flag becomes this report's false.
        EXPECT_TRUE(AwaitFake<bool>([&](auto done) { b.ReportProgress("first.drawing", 50, false, done); }));
        gamecenter::ServiceAnswer<gamecenter::AchievementRecord> one = achievements();
        ASSERT_EQ(one.records.size(), 1u);
        EXPECT_EQ(one.records[0].percentComplete, 60);
        // Each report sets whether the service shows its banner on completion.
        EXPECT_FALSE(one.records[0].showsCompletionBanner);
        // A higher report moves the flag back to true, so the flag follows the latest report and
        // not the highest.
        EXPECT_TRUE(AwaitFake<bool>([&](auto done) { b.ReportProgress("first.drawing", 70, true, done); }));
        EXPECT_TRUE(achievements().records[0].showsCompletionBanner);
    }

    TEST_F(GameCenterFake, PhotosAndAchievementImagesArriveOrFailWithoutAPicture)
    {
        // `photo` chooses between a player's photo and an achievement's image, and `size` is the
        // expected width and height alike. A failed row expects 0 for both.
        struct
        {
            bool photo;
            const char* id;
            bool failed;
            int32_t size;
        } cases[] = {
            {true, "G:1000", false, 48}, {true, "G:1001", false, 32},         {true, "G:1002", true, 0},
            {true, "G:9999", true, 0},   {false, "first.drawing", false, 24}, {false, "first.export", true, 0},
        };
        // There is no sign-in in this test: the fake answers image requests without one.
        gamecenter::GameCenterBackend& b = gamecenter::Backend();
        for (const auto& c : cases)
        {
            gamecenter::ServiceImage image = AwaitFake<gamecenter::ServiceImage>(
                [&](auto done)
                {
                    if (c.photo)
                        b.LoadPhoto(c.id, done);
                    else
                        b.LoadAchievementImage(c.id, done);
                });
            EXPECT_EQ(image.failed, c.failed) << c.id;
            EXPECT_EQ(image.width, c.size) << c.id;
            EXPECT_EQ(image.height, c.size) << c.id;
            // PNG bytes must come exactly when the request did not fail.
            EXPECT_EQ(IsPng(image.png), !c.failed) << c.id;
        }
    }

    TEST_F(GameCenterFake, ServiceScreensCloseOnTheServiceThread)
    {
        gamecenter::GameCenterBackend& b = gamecenter::Backend();
        ASSERT_TRUE(b.HasServiceScreens());
        const std::thread::id mainThread = std::this_thread::get_id();
        std::thread::id closedOn;
        bool closed = false;
        // The callback takes no arguments and comes on another thread, so it notes that thread and
        // leaves `closed` to the queue. By the time the pump sees `closed`, `closedOn` has been
        // written.
        b.WatchServiceScreen(
            [&]
            {
                closedOn = std::this_thread::get_id();
                gamecenter::QueueCallback([&] { closed = true; });
            });
        ASSERT_TRUE(PumpUntil([&] { return closed; }));
        EXPECT_NE(closedOn, mainThread);
    }

    // What the saved-games plug-in's callbacks received (plain function pointers).
    struct PluginSeen
    {
        std::vector<gamecenter::SavedGameRecord> conflicts;
        // Grows with each notice, whereas `conflicts` holds just the latest one.
        std::vector<std::string> modified;
        bool saved = false;
        // A count and not a flag, so that a test with two resolutions can wait for the second
        // answer.
        int results = 0;
        bool lastResult = false;
    };
    // Global because a plain function pointer carries no context. Tests reset it before the
    // requests whose answers they read.
    PluginSeen g_PluginSeen;

    // Copies each record into strings of its own, because the plug-in's records point to text that
    // lives only while the callback runs.
    void PluginConflicts(const SavedGameData* records, int32_t count)
    {
        g_PluginSeen.conflicts.clear();
        for (int32_t i = 0; i < count; ++i)
            g_PluginSeen.conflicts.push_back({records[i].deviceName, records[i].name, records[i].modificationDate});
    }
    void PluginModified(const SavedGameData* record)
    {
        g_PluginSeen.modified.push_back(record->name);
    }
    // Set for a failed save as well, when the record is null, so it means that the save was
    // answered and not that it succeeded.
    void PluginSaved(const SavedGameData*)
    {
        g_PluginSeen.saved = true;
    }
    void PluginResult(bool ok)
    {
        g_PluginSeen.lastResult = ok;
        ++g_PluginSeen.results;
    }

    // Tests for presence alone, so a folder counts as well as a file.
    bool FileExists(const std::string& path)
    {
        return access(path.c_str(), F_OK) == 0;
    }

    // A file that cannot be opened gives an empty vector, just as an empty file does.
    std::vector<uint8_t> FileBytes(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // What a fetch or a load handed its plain callback: whether a pointer came (a null one is
    // the failure) and how many records or bytes.
    struct PluginAnswer
    {
        bool answered = false, pointer = false;
        // Starts at -1, which no answer gives, so that an answer of 0 can be told from none.
        int32_t count = -1;
    };
    // Shared by fetches and loads. Each callback overwrites all three fields, so a test clears it
    // before each request it waits for.
    PluginAnswer g_PluginAnswer;
    void PluginGames(const SavedGameData* records, int32_t count)
    {
        g_PluginAnswer = {true, records != nullptr, count};
    }
    void PluginBytes(const uint8_t* bytes, int32_t length)
    {
        g_PluginAnswer = {true, bytes != nullptr, length};
    }

    // An empty answer that succeeded is not the failure: none saved, or a game of no bytes,
    // still comes with a pointer, so the bridge hands an empty array, not a null one.
    TEST_F(GameCenterFake, EmptyAnswersAreNotFailures)
    {
        // `load` picks a load over a fetch. The expected count is 0 in each row, so the pointer
        // alone separates success from failure.
        struct
        {
            const char* what;
            bool signIn, saveEmptyGame, load;
            bool pointer;
            int32_t count;
        } cases[] = {
            {"fetch before sign-in", false, false, false, false, 0},
            {"fetch of no games", true, false, false, true, 0},
            {"load of a game of no bytes", true, true, true, true, 0},
            {"load before sign-in", false, false, true, false, 0},
        };
        for (const auto& c : cases)
        {
            // The fixture has already set up once. Restarting it gives each row a signed-out
            // service and an empty folder.
            TearDown();
            SetUp();
            if (c.signIn)
                SignInFake();
            SavedGameData wanted{"Kolvi Test Device", "empty", 0.0};
            // Declared outside the block below because `wanted` will point into its strings, which
            // must still exist when the load is made.
            std::optional<gamecenter::SavedGameRecord> saved;
            if (c.saveEmptyGame)
            {
                // AwaitFake expects a completion with one value, so the inner lambda passes the
                // record on and drops the error text.
                saved = AwaitFake<std::optional<gamecenter::SavedGameRecord>>(
                    [](auto done)
                    {
                        gamecenter::Backend().SaveGame("empty", {},
                                                       [done](std::optional<gamecenter::SavedGameRecord> r, std::string)
                                                       { done(r); });
                    });
                ASSERT_TRUE(saved.has_value()) << c.what;
                wanted = {saved->deviceName.c_str(), saved->name.c_str(), saved->modificationDate};
            }
            g_PluginAnswer = {};
            if (c.load)
                LoadSavedGameData(&wanted, &PluginBytes);
            else
                FetchSavedGames(&PluginGames);
            ASSERT_TRUE(PumpUntil([] { return g_PluginAnswer.answered; })) << c.what;
            EXPECT_EQ(g_PluginAnswer.pointer, c.pointer) << c.what;
            EXPECT_EQ(g_PluginAnswer.count, c.count) << c.what;
        }
    }

    // A request the service fails logs the service's words for it, as the platform logs its
    // errors' descriptions; a load whose record matches no game fails without a word, and a
    // save nobody waits for says nothing.
    TEST_F(GameCenterFake, FailedRequestsLogTheServicesWords)
    {
        const std::string notSignedIn =
            "The requested operation could not be completed because local player has not been authenticated.";
        // One request, the state it runs in and the line it should leave in the log.
        struct Case
        {
            const char* what;
            bool signIn;
            std::function<void()> request;
            std::string logged; // empty: no line
        };
        const uint8_t one[] = {1};
        // Its name was never saved, so it matches no game of the service.
        SavedGameData stale{"Kolvi Test Device", "never-saved", 3.0};
        const Case cases[] = {
            {"fetch before sign-in", false, [] { FetchSavedGames(&PluginGames); }, notSignedIn},
            {"delete before sign-in", false, [] { DeleteSavedGame("slot", &PluginResult); }, notSignedIn},
            {"resolve before sign-in", false, [&] { ResolveConflictingSavedGames(&stale, 1, one, 1, &PluginResult); },
             notSignedIn},
            {"save of a name with a path", true, [&] { SaveGameData(one, 1, "../escape", &PluginSaved); },
             "'../escape' is not a saved game's name"},
            {"delete of a game never saved", true, [] { DeleteSavedGame("never-saved", &PluginResult); },
             "no saved game 'never-saved'"},
            {"load of a record that matches no game", true, [&] { LoadSavedGameData(&stale, &PluginBytes); }, ""},
        };
        for (const Case& c : cases)
        {
            // A restart for each row, as otherwise a sign-in made for one row would carry over to
            // the next.
            TearDown();
            SetUp();
            if (c.signIn)
                SignInFake();
            g_PluginSeen = PluginSeen();
            g_PluginAnswer = {};
            // Starts after the sign-in, so only what is logged from the request onwards is
            // captured.
            AudioTest::LogCapture log;
            c.request();
            // Three signals for three kinds of callback: fetch and load fill the answer, delete
            // and resolve count a result, and save sets its flag.
            ASSERT_TRUE(
                PumpUntil([] { return g_PluginAnswer.answered || g_PluginSeen.results > 0 || g_PluginSeen.saved; }))
                << c.what;
            if (!c.logged.empty())
                EXPECT_EQ(log.Count(c.logged.c_str()), 1) << c.what;
            else
                EXPECT_EQ(log.Count("saved game"), 0) << c.what;
        }
        // A failed save nobody waits for says nothing.
        SignInFake();
        AudioTest::LogCapture log;
        // With a null callback there is nothing to wait on directly, so the fetch below serves as
        // the marker.
        SaveGameData(one, 1, "../quiet", nullptr);
        // The service answers in order: once a later fetch is answered, the save has been.
        g_PluginAnswer = {};
        FetchSavedGames(&PluginGames);
        ASSERT_TRUE(PumpUntil([] { return g_PluginAnswer.answered; }));
        EXPECT_EQ(log.Count("'../quiet' is not a saved game's name"), 0);
    }

    // Plays a second device by planting a file, then goes from the conflict notice through a
    // resolution that matches nothing to one that settles it.
    TEST_F(GameCenterFake, AnotherDevicesVersionConflictsAndResolvingKeepsOneVersion)
    {
        SignInFake();
        g_PluginSeen = PluginSeen();
        // The fake takes files in this subfolder as another device's versions of the games.
        const std::string other = m_Folder + "/other-device";
        mkdir(other.c_str(), 0755);
        // The unnamed stream closes at the end of the statement, so the file is complete before
        // the save that meets it.
        std::ofstream(other + "/slot", std::ios::binary) << "old";
        // Registered before the save, since that save sets off both notices.
        RegisterSavedGameListener(&PluginConflicts, &PluginModified);

        const uint8_t mine[] = {1, 2, 3};
        AudioTest::LogCapture log;
        SaveGameData(mine, 3, "slot", &PluginSaved);
        // Already logged when SaveGameData returns: this line is written in the call and does not
        // go through the queue.
        EXPECT_EQ(log.Count("Trying to save under name slot"), 1);
        // The save's answer and the conflict notice are queued separately, so the wait asks for
        // both.
        ASSERT_TRUE(PumpUntil([] { return g_PluginSeen.saved && g_PluginSeen.conflicts.size() == 2; }));
        EXPECT_EQ(g_PluginSeen.modified, std::vector<std::string>({"slot"}));
        EXPECT_EQ(g_PluginSeen.conflicts[0].deviceName, "Kolvi Test Device");
        EXPECT_EQ(g_PluginSeen.conflicts[1].deviceName, "Kolvi Other Device");

        // A record that matches no known version adds nothing: the service resolves an empty list,
        // answers true, and both versions stay.
        SavedGameData stale{"Kolvi Other Device", "slot", 12.0};
        const uint8_t ignored[] = {0};
        ResolveConflictingSavedGames(&stale, 1, ignored, 1, &PluginResult);
        ASSERT_TRUE(PumpUntil([] { return g_PluginSeen.results == 1; }));
        EXPECT_TRUE(g_PluginSeen.lastResult);
        EXPECT_TRUE(FileExists(other + "/slot"));

        // These views point into the strings of g_PluginSeen.conflicts, which a new notice would
        // replace. Nothing is pumped between here and the resolve call, so they hold long enough.
        std::vector<SavedGameData> both;
        for (const gamecenter::SavedGameRecord& r : g_PluginSeen.conflicts)
            both.push_back({r.deviceName.c_str(), r.name.c_str(), r.modificationDate});
        const uint8_t resolved[] = {10, 11, 12, 13};
        // Both records match candidates that the plug-in kept from the conflict notice; no fetch
        // is needed first.
        ResolveConflictingSavedGames(both.data(), int32_t(both.size()), resolved, 4, &PluginResult);
        ASSERT_TRUE(PumpUntil([] { return g_PluginSeen.results == 2; }));
        EXPECT_TRUE(g_PluginSeen.lastResult);
        // After resolving, the other device's version is gone and the local file holds the four
        // resolved bytes, not the three saved before.
        EXPECT_FALSE(FileExists(other + "/slot"));
        EXPECT_EQ(FileBytes(m_Folder + "/slot"), std::vector<uint8_t>({10, 11, 12, 13}));
        // The listener outlives the test, so null callbacks keep later notices from reaching this
        // test's functions.
        RegisterSavedGameListener(nullptr, nullptr);
    }

} // namespace
