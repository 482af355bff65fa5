/*
 * Opens the achievements and leaderboard screens and frees them when the player closes them. Both
 * requests go through ShowScreen, which creates the controller, configures it, presents it and
 * then has the backend watch for its closing. The two owning pointers are the state: a non-null
 * one means that screen is open, and it turns away a second request of the same kind.
 */
#include "PlatformDependent/iPhonePlayer/GameCenterScreens.h"

#include "Modules/GameCenter/GameCenterBackend.h"
#include "Modules/GameCenter/GameCenterCallbackQueue.h"
#include "PlatformDependent/iPhonePlayer/KolviAppController.h"
#include "Runtime/PlayerLoop/PlayerFrameServices.h"

namespace iphone
{
    namespace
    {
        std::unique_ptr<GameServicesViewController> g_AchievementsScreen;
        std::unique_ptr<GameServicesViewController> g_LeaderboardScreen;

        std::unique_ptr<GameServicesViewController>& Owner(GameCenterScreen kind)
        {
            return kind == GameCenterScreen::Achievements ? g_AchievementsScreen : g_LeaderboardScreen;
        }

        // Makes the owner of that kind and shows it, configured by `setUp`.
        template <class SetUp> void ShowScreen(GameCenterScreen kind, SetUp setUp)
        {
            gamecenter::GameCenterBackend& backend = gamecenter::Backend();
            std::unique_ptr<GameServicesViewController>& owner = Owner(kind);
            // Asked again while it shows, the screen stays as it is: a new controller in its
            // place would free the one on screen.
            if (!backend.HasServiceScreens() || owner != nullptr)
                return;
            owner = std::make_unique<GameServicesViewController>();
            setUp(*owner);
            PresentGameServicesView(*owner);
            // The player closes it: the application has its focus back.
            backend.WatchServiceScreen(
                [kind]
                {
                    // The closing goes through the callback queue, so the controller is freed and
                    // the focus returned where the queue is flushed. The lambda carries only the
                    // kind and looks the owner up when it runs.
                    gamecenter::QueueCallback(
                        [kind]
                        {
                            DismissGameServicesView(Owner(kind));
                            SetApplicationFocus(true);
                        });
                });
        }
    } // namespace

    void PresentGameServicesView(GameServicesViewController& controller)
    {
        if (hk::ViewController* root = KolviGetRootViewController())
            root->presentViewController(&controller, true);
        // The focus is given up even when there is no root view controller. Whoever dismisses the
        // view must call SetApplicationFocus(true), as DismissGameServicesView does not.
        SetApplicationFocus(false);
    }

    void DismissGameServicesView(std::unique_ptr<GameServicesViewController>& controller)
    {
        if (controller != nullptr && controller->presentingViewController() != nullptr)
            controller->presentingViewController()->dismissViewController(true);
        // Freed after the dismissal, because the presenter was given a plain pointer to it.
        controller.reset();
    }

    void ShowGameCenterAchievements()
    {
        ShowScreen(GameCenterScreen::Achievements,
                   [](GameServicesViewController& c) { c.setViewState(GameCenterViewState::Achievements); });
    }

    void ShowGameCenterLeaderboard(std::optional<std::string> leaderboard, int32_t timeScope)
    {
        ShowScreen(GameCenterScreen::Leaderboard,
                   [&leaderboard, timeScope](GameServicesViewController& c)
                   {
                       c.setViewState(GameCenterViewState::Leaderboards);
                       if (!leaderboard)
                           return;
                       // ShowScreen runs this lambda before it returns, so the string can be
                       // captured by reference and moved from.
                       c.setLeaderboardIdentifier(std::move(*leaderboard));
                       c.setLeaderboardTimeScope(timeScope);
                   });
    }

    const GameServicesViewController* OpenGameCenterScreen(GameCenterScreen kind)
    {
        return Owner(kind).get();
    }
} // namespace iphone
