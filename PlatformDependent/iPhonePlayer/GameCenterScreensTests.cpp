/*
 * Runs the game service screens against the fake backend and checks what they open on, that a
 * repeated request changes nothing, and that closing frees them. The fixture gives each test a new
 * backend and an emptied queue. Its CloseAll flushes the callback queue until both screens are
 * gone; as a screen is freed only in such a flush, the pointers read before CloseAll stay valid up
 * to it. The last test runs without the fixture and without a backend, and expects no screen.
 */
#include "PlatformDependent/iPhonePlayer/GameCenterScreens.h"

#include "Modules/GameCenter/GameCenterBackend.h"
#include "Modules/GameCenter/GameCenterCallbackQueue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <unistd.h>

namespace
{
    using iphone::GameCenterScreen;
    using iphone::GameCenterViewState;
    using iphone::OpenGameCenterScreen;

    class GameCenterScreens : public ::testing::Test
    {
      protected:
        void SetUp() override
        {
            const char* tmp = std::getenv("KOLVI_TEST_TMP");
            // The process id keeps test processes that run side by side out of each other's
            // folder.
            m_Folder = std::string(tmp ? tmp : "/tmp") + "/gamecenter-screens-" + std::to_string(getpid());
            // Callbacks left over from an earlier test would otherwise run in this test's first
            // flush.
            gamecenter::DropQueued();
            gamecenter::SetBackend(gamecenter::CreateFakeBackend(m_Folder));
        }
        void TearDown() override
        {
            // The screens are closed while their backend is still in place. Their owners are
            // globals, and one left open would turn away the next test's show request.
            CloseAll();
            gamecenter::SetBackend(nullptr);
            gamecenter::DropQueued();
            std::system(("rm -rf '" + m_Folder + "'").c_str());
        }
        // The test service closes each screen at once; its closing runs where the queue is
        // flushed, on this thread.
        static bool CloseAll()
        {
            // The test cannot tell when the closing will be queued, so it polls with pauses of 1
            // ms. The limit of 30 seconds turns a closing that never comes into a failure instead
            // of a hang.
            auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (OpenGameCenterScreen(GameCenterScreen::Achievements) != nullptr ||
                   OpenGameCenterScreen(GameCenterScreen::Leaderboard) != nullptr)
            {
                if (!gamecenter::FlushGameCenterCallbackQueue())
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                if (std::chrono::steady_clock::now() > until)
                    return false;
            }
            return true;
        }
        std::string m_Folder;
    };

    TEST_F(GameCenterScreens, AchievementsAndLeaderboardScreensHaveAnOwnerEach)
    {
        iphone::ShowGameCenterAchievements();
        // Asked while the achievements screen shows, the leaderboard screen is not dropped.
        iphone::ShowGameCenterLeaderboard(std::string("board.main"), 0);
        const iphone::GameServicesViewController* achievements = OpenGameCenterScreen(GameCenterScreen::Achievements);
        const iphone::GameServicesViewController* leaderboard = OpenGameCenterScreen(GameCenterScreen::Leaderboard);
        ASSERT_NE(achievements, nullptr);
        ASSERT_NE(leaderboard, nullptr);
        EXPECT_EQ(achievements->viewState(), GameCenterViewState::Achievements);
        EXPECT_FALSE(achievements->leaderboardIdentifier().has_value());
        EXPECT_EQ(leaderboard->viewState(), GameCenterViewState::Leaderboards);
        EXPECT_EQ(leaderboard->leaderboardIdentifier(), std::optional<std::string>("board.main"));
        EXPECT_EQ(leaderboard->leaderboardTimeScope(), std::optional<int32_t>(0));
        // Asked again while it shows, a screen stays as it is.
        iphone::ShowGameCenterLeaderboard(std::nullopt, 2);
        // The same address shows that no new controller was made, and the unchanged identifier
        // that the refused request did not configure the open one.
        EXPECT_EQ(OpenGameCenterScreen(GameCenterScreen::Leaderboard), leaderboard);
        EXPECT_EQ(leaderboard->leaderboardIdentifier(), std::optional<std::string>("board.main"));
        ASSERT_TRUE(CloseAll());
    }

    TEST_F(GameCenterScreens, TheTimeScopeIsSetOnlyWithALeaderboardIdentifier)
    {
        struct Case
        {
            std::optional<std::string> leaderboard;
            int32_t timeScope;
            std::optional<int32_t> expectedScope;
        };
        // "" is what a script's null names.
        const Case cases[] = {{std::nullopt, 2, std::nullopt}, {std::string(""), 1, 1}, {std::string("b"), 2, 2}};
        // What counts is whether an identifier is present, not what it holds: the empty string
        // keeps its time scope 1, while the absent identifier drops its 2.
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.leaderboard.value_or("(none)"));
            iphone::ShowGameCenterLeaderboard(c.leaderboard, c.timeScope);
            const iphone::GameServicesViewController* screen = OpenGameCenterScreen(GameCenterScreen::Leaderboard);
            ASSERT_NE(screen, nullptr);
            EXPECT_EQ(screen->viewState(), GameCenterViewState::Leaderboards);
            EXPECT_EQ(screen->leaderboardIdentifier(), c.leaderboard);
            EXPECT_EQ(screen->leaderboardTimeScope(), c.expectedScope);
            // Once closed, the next request makes a new screen.
            ASSERT_TRUE(CloseAll());
        }
    }

    TEST(GameCenterScreensAbsent, NoServiceShowsNothing)
    {
        gamecenter::SetBackend(nullptr);
        iphone::ShowGameCenterAchievements();
        iphone::ShowGameCenterLeaderboard(std::string("board.main"), 0);
        EXPECT_EQ(OpenGameCenterScreen(GameCenterScreen::Achievements), nullptr);
        EXPECT_EQ(OpenGameCenterScreen(GameCenterScreen::Leaderboard), nullptr);
    }
} // namespace
