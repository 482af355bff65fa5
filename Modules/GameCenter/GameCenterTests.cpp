#include "Modules/GameCenter/GameCenterBackend.h"
#include "Modules/GameCenter/GameCenterCallbackQueue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <unistd.h>

namespace
{
    // Runs queued completions on this (the "main") thread until `done` holds.
    template <class Pred> bool PumpUntil(Pred done)
    {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done())
        {
            if (!gamecenter::FlushOne())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (std::chrono::steady_clock::now() > until)
                return false;
        }
        return true;
    }

    // Wraps a back-end completion so that it is queued and runs where the queue is flushed,
    // recording that thread.
    struct Delivery
    {
        std::thread::id ranOn;
        std::thread::id completedOn;
        bool ran = false;
    };

    class GameCenterFake : public ::testing::Test
    {
      protected:
        void SetUp() override
        {
            const char* tmp = std::getenv("KOLVI_TEST_TMP");
            m_Folder = std::string(tmp ? tmp : "/tmp") + "/gamecenter-" + std::to_string(getpid());
            gamecenter::DropQueued();
            gamecenter::SetBackend(gamecenter::CreateFakeBackend(m_Folder));
        }
        void TearDown() override
        {
            gamecenter::SetBackend(nullptr);
            gamecenter::DropQueued();
            std::system(("rm -rf '" + m_Folder + "'").c_str());
        }
        std::string m_Folder;
    };
} // namespace

TEST(GameCenterAbsent, SignInIsNotSupportedAndRequestsAnswerEmpty)
{
    gamecenter::SetBackend(nullptr);
    gamecenter::GameCenterBackend& b = gamecenter::Backend();
    EXPECT_FALSE(b.IsSupported());
    EXPECT_FALSE(b.IsAuthenticated());
    bool ok = true;
    std::string error;
    b.Authenticate(
        [&](bool success, std::string text)
        {
            ok = success;
            error = text;
        });
    EXPECT_FALSE(ok);
    EXPECT_EQ(error, "GameCenter is not supported");
    bool saved = true;
    b.SaveGame("slot", {1, 2}, [&](std::optional<gamecenter::SavedGameRecord> r) { saved = r.has_value(); });
    EXPECT_FALSE(saved);
}

TEST(GameCenterQueue, OneCompletionPerFlushOldestFirstAndReentrant)
{
    gamecenter::DropQueued();
    std::vector<int> order;
    for (int i = 0; i < 10; ++i)
        gamecenter::QueueCallback(
            [&order, i]
            {
                order.push_back(i);
                // A completion that queues another: it waits for a later flush.
                if (i == 0)
                    gamecenter::QueueCallback([&order] { order.push_back(100); });
            });
    EXPECT_TRUE(gamecenter::FlushOne());
    EXPECT_EQ(order, std::vector<int>({0}));
    while (gamecenter::FlushOne())
    {
    }
    EXPECT_EQ(order, std::vector<int>({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 100}));
    EXPECT_FALSE(gamecenter::FlushOne());
}

TEST_F(GameCenterFake, SignInScoreAndSavedGameRoundTripOnTheMainThread)
{
    const std::thread::id mainThread = std::this_thread::get_id();
    gamecenter::GameCenterBackend& b = gamecenter::Backend();
    ASSERT_TRUE(b.IsSupported());

    auto queued = [](Delivery& d, auto then)
    {
        return [&d, then](auto... results)
        {
            d.completedOn = std::this_thread::get_id();
            gamecenter::QueueCallback(
                [&d, then, results...]
                {
                    d.ranOn = std::this_thread::get_id();
                    then(results...);
                    d.ran = true;
                });
        };
    };

    Delivery signIn;
    bool signedIn = false;
    b.Authenticate(queued(signIn, [&](bool ok, std::string) { signedIn = ok; }));
    ASSERT_TRUE(PumpUntil([&] { return signIn.ran; }));
    EXPECT_TRUE(signedIn);
    EXPECT_EQ(signIn.ranOn, mainThread);
    EXPECT_NE(signIn.completedOn, mainThread);
    EXPECT_EQ(b.LocalPlayer().alias, "Kolvi Tester");

    Delivery report, load;
    bool reported = false;
    std::vector<gamecenter::ScoreRecord> scores;
    b.ReportScore(1234, "board.main", queued(report, [&](bool ok) { reported = ok; }));
    b.ReportScore(99, "board.main", [](bool) {});
    b.LoadScores("board.main", queued(load, [&](std::vector<gamecenter::ScoreRecord> s) { scores = s; }));
    ASSERT_TRUE(PumpUntil([&] { return report.ran && load.ran; }));
    EXPECT_TRUE(reported);
    ASSERT_EQ(scores.size(), 2u);
    EXPECT_EQ(scores[0].value, 1234);
    EXPECT_EQ(scores[0].rank, 1);
    EXPECT_EQ(load.ranOn, mainThread);

    Delivery save, fetch, read;
    std::optional<gamecenter::SavedGameRecord> savedGame;
    std::optional<std::vector<gamecenter::SavedGameRecord>> games;
    std::optional<std::vector<uint8_t>> bytes;
    b.SaveGame("slot one", {1, 2, 3, 250},
               queued(save, [&](std::optional<gamecenter::SavedGameRecord> r) { savedGame = r; }));
    ASSERT_TRUE(PumpUntil([&] { return save.ran; }));
    ASSERT_TRUE(savedGame.has_value());
    EXPECT_EQ(savedGame->name, "slot one");
    b.FetchSavedGames(queued(fetch, [&](std::optional<std::vector<gamecenter::SavedGameRecord>> g) { games = g; }));
    b.LoadGame(*savedGame, queued(read, [&](std::optional<std::vector<uint8_t>> d) { bytes = d; }));
    ASSERT_TRUE(PumpUntil([&] { return fetch.ran && read.ran; }));
    ASSERT_TRUE(games.has_value());
    ASSERT_EQ(games->size(), 1u);
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(*bytes, std::vector<uint8_t>({1, 2, 3, 250}));
    EXPECT_EQ(read.ranOn, mainThread);
}

TEST_F(GameCenterFake, SavedGameNamesStayInsideTheSandboxAndStaleRecordsLoadNothing)
{
    gamecenter::GameCenterBackend& b = gamecenter::Backend();
    Delivery signIn;
    bool ready = false;
    b.Authenticate([&](bool, std::string) { gamecenter::QueueCallback([&] { ready = true; }); });
    ASSERT_TRUE(PumpUntil([&] { return ready; }));
    for (const char* name : {"../escape", "a/b", "", ".hidden"})
    {
        bool done = false, saved = true;
        b.SaveGame(name, {1},
                   [&](std::optional<gamecenter::SavedGameRecord> r)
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
    bool done = false;
    std::optional<std::vector<uint8_t>> bytes = std::vector<uint8_t>{9};
    b.LoadGame({"Kolvi Test Device", "never-saved", 0},
               [&](std::optional<std::vector<uint8_t>> d)
               {
                   gamecenter::QueueCallback(
                       [&, d]
                       {
                           bytes = d;
                           done = true;
                       });
               });
    ASSERT_TRUE(PumpUntil([&] { return done; }));
    EXPECT_FALSE(bytes.has_value());
}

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
