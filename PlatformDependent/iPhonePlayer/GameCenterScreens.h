#pragma once
// Stands in for the game service's own views (its sign-in view, its achievements and
// leaderboard screens): presented over the application, which loses its focus meanwhile.
//
// The achievements screen and the leaderboard screen have an owner each, from a show request
// until the player closes that screen; the next request makes a new one. Main thread.
#include "platform/hostkit/ViewController.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace iphone
{
    // What a service screen opens on (the service's own values).
    enum class GameCenterViewState : int32_t
    {
        Leaderboards = 0,
        Achievements = 1,
    };

    class GameServicesViewController final : public hk::ViewController
    {
      public:
        GameCenterViewState viewState() const { return m_ViewState; }
        void setViewState(GameCenterViewState state) { m_ViewState = state; }
        // Absent: the service's list of leaderboards.
        const std::optional<std::string>& leaderboardIdentifier() const { return m_Leaderboard; }
        void setLeaderboardIdentifier(std::string identifier) { m_Leaderboard = std::move(identifier); }
        // Absent: the service's own choice; only set with an identifier.
        std::optional<int32_t> leaderboardTimeScope() const { return m_TimeScope; }
        void setLeaderboardTimeScope(int32_t scope) { m_TimeScope = scope; }

      private:
        GameCenterViewState m_ViewState = GameCenterViewState::Leaderboards;
        std::optional<std::string> m_Leaderboard;
        std::optional<int32_t> m_TimeScope;
    };

    // Over the root view controller (when there is one); the application loses its focus.
    void PresentGameServicesView(GameServicesViewController& controller);
    // Dismissed when presented, then freed; nothing for none.
    void DismissGameServicesView(std::unique_ptr<GameServicesViewController>& controller);

    enum class GameCenterScreen
    {
        Achievements,
        Leaderboard,
    };
    // Nothing without a service that has screens of its own.
    void ShowGameCenterAchievements();
    // `leaderboard` absent: every leaderboard, and the time scope is not set.
    void ShowGameCenterLeaderboard(std::optional<std::string> leaderboard, int32_t timeScope);
    // The screen of that kind while it is open, else null.
    const GameServicesViewController* OpenGameCenterScreen(GameCenterScreen kind);
} // namespace iphone
