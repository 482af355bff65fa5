/*
 * Walks through the game services as a chain of callbacks: a callback logs its answer and issues
 * the request that follows, so the log shows how far the chain got. Start signs in, and the chain
 * then runs from the score through progress, friends, achievements, users and leaderboards to the
 * service's own screens. It forks once, where a second user request runs beside the friends
 * request and ends with its own line. The callbacks are plain functions, so boards and the screen
 * state are kept in file-level variables. The screens advance on focus changes, not on callbacks.
 */
#include "GameCenterProbe.h"

#include "KolviEngine/SocialPlatforms/GameCenter/GameCenterPlatform.h"
#include "KolviEngine/Texture.h"
#include "KolviEngine/Time.h"
#include "TestLogText.h"
#include "xk/register.h"

using KolviEngine::SocialPlatforms::IAchievement;
using KolviEngine::SocialPlatforms::IAchievementDescription;
using KolviEngine::SocialPlatforms::ILeaderboard;
using KolviEngine::SocialPlatforms::IScore;
using KolviEngine::SocialPlatforms::IUserProfile;
using KolviEngine::SocialPlatforms::Score;
using KolviEngine::SocialPlatforms::GameCenter::GameCenterPlatform;

namespace TestBundle
{
    namespace
    {
        template <class T> using ArrayOf = xk::Ref<xk::Array<xk::Ref<T>>>;

        // The load's callback receives only a bool, so OnBoard has to find the board it reports on
        // here.
        xk::Ref<ILeaderboard> g_Board;
        // Which service screen is open: 0 none, 1 achievements, 2 leaderboard.
        int g_Screen = 0;

        // Appends a size such as 64x64 and leaves posting to the caller, so a picture can sit in
        // the middle of a longer line.
        void Picture(LogLine& line, xk::Ref<KolviEngine::Texture2D> image)
        {
            if (!image.raw())
            {
                line.Text("none");
                return;
            }
            line.Int(image->get_width()).Text("x").Int(image->get_height());
        }

        // One variable for each further board request, for the same reason as g_Board: the
        // callback is not told which board was loaded.
        xk::Ref<ILeaderboard> g_MissingBoard;
        xk::Ref<ILeaderboard> g_FriendsBoard;
        xk::Ref<ILeaderboard> g_StrangersBoard;

        // Writes -1 for a null score array, which the log can then tell from 0 for an empty one,
        // and follows the count with the user ID of each score. Returns the line so that the
        // caller can chain Post.
        LogLine& BoardScores(LogLine& line, ILeaderboard& b)
        {
            line.Text(" scores=").Int(b.get_scores().raw() ? b.get_scores()->get_Length() : -1);
            for (int32_t i = 0; b.get_scores().raw() && i < b.get_scores()->get_Length(); ++i)
                line.Text(" ").Str((*b.get_scores())[i]->get_userID());
            return line;
        }

        // Players the service does not know: the leaderboard holds every player's scores.
        void OnStrangersBoard(bool ok)
        {
            LogLine line("[Game] unknown players board ok=");
            line.Bool(ok);
            BoardScores(line, *g_StrangersBoard).Post();
            // Set before the screen is asked for, so a focus change that arrives at once already
            // finds the new state.
            g_Screen = 1;
            GameCenterPlatform::ShowAchievementsUI();
        }

        // Friends only: the player's friends and the player, not the stranger's older score.
        void OnFriendsBoard(bool ok)
        {
            LogLine line("[Game] friends board ok=");
            line.Bool(ok);
            BoardScores(line, *g_FriendsBoard).Post();
            g_StrangersBoard = GameCenterPlatform::CreateLeaderboard();
            g_StrangersBoard->set_id(xk::NewStringUtf8("board.main"));
            auto ids = xk::Array<xk::Ref<System::String>>::New(1);
            (*ids)[0] = xk::NewStringUtf8("G:9999");
            // The board has the same ID as the friends board but is narrowed by a list of player
            // IDs instead of by scope. The filter is set before LoadScores so that the request can
            // take it into account.
            g_StrangersBoard->SetUserFilter(ids);
            g_StrangersBoard->LoadScores(xk::MakeDelegate<System::Action1<bool>>(&OnStrangersBoard));
        }

        // A leaderboard the service does not have: its load fails and says so, and the board
        // gets no scores.
        void OnMissingBoard(bool ok)
        {
            LogLine("[Game] missing leaderboard ok=")
                .Bool(ok)
                .Text(" scores=")
                .Int(g_MissingBoard->get_scores().raw() ? g_MissingBoard->get_scores()->get_Length() : -1)
                .Text(" loading=")
                .Bool(g_MissingBoard->get_loading())
                .Post();
            // Goes on to the friends board whatever ok was, as a failed load is the outcome this
            // step looks for.
            g_FriendsBoard = GameCenterPlatform::CreateLeaderboard();
            g_FriendsBoard->set_id(xk::NewStringUtf8("board.main"));
            g_FriendsBoard->set_userScope(KolviEngine::SocialPlatforms::UserScope::FriendsOnly);
            g_FriendsBoard->LoadScores(xk::MakeDelegate<System::Action1<bool>>(&OnFriendsBoard));
        }

        // Logs the main board. The score list and the local score are checked separately, so a
        // board with three scores and none by the local player logs scores=3 and local=-1. The
        // next request is made even when ok is false.
        void OnBoard(bool ok)
        {
            ILeaderboard& b = *g_Board;
            LogLine("[Game] leaderboard ok=")
                .Bool(ok)
                .Text(" title=")
                .Str(b.get_title())
                .Text(" scores=")
                .Int(b.get_scores().raw() ? b.get_scores()->get_Length() : -1)
                .Text(" range=")
                .Int(b.get_maxRange())
                .Text(" local=")
                .Int(b.get_localUserScore().raw() ? b.get_localUserScore()->get_value() : -1)
                .Text(" loading=")
                .Bool(b.get_loading())
                .Post();
            g_MissingBoard = GameCenterPlatform::CreateLeaderboard();
            g_MissingBoard->set_id(xk::NewStringUtf8("board.missing"));
            g_MissingBoard->LoadScores(xk::MakeDelegate<System::Action1<bool>>(&OnMissingBoard));
        }

        // Takes the answer for the two IDs asked for in OnDescriptions. A null array logs count=-1
        // and skips the loop, and the walk goes on to the leaderboards either way.
        void OnUsers(ArrayOf<IUserProfile> users)
        {
            LogLine line("[Game] users count=");
            line.Int(users.raw() ? users->get_Length() : -1);
            for (int32_t i = 0; users.raw() && i < users->get_Length(); ++i)
            {
                line.Text(" ").Str((*users)[i]->get_userName()).Text(" friend=").Bool((*users)[i]->get_isFriend());
                line.Text(" image=");
                Picture(line, (*users)[i]->get_image());
            }
            line.Post();
            // Stored before LoadScores is called, so OnBoard finds the board even if the answer
            // comes during the call.
            g_Board = GameCenterPlatform::CreateLeaderboard();
            g_Board->set_id(xk::NewStringUtf8("board.main"));
            g_Board->LoadScores(xk::MakeDelegate<System::Action1<bool>>(&OnBoard));
        }

        // Logs each description with its title, points and picture; a null list logs count=-1, and
        // the user request follows all the same.
        void OnDescriptions(ArrayOf<IAchievementDescription> list)
        {
            LogLine line("[Game] descriptions count=");
            line.Int(list.raw() ? list->get_Length() : -1);
            for (int32_t i = 0; list.raw() && i < list->get_Length(); ++i)
            {
                line.Text(" ").Str((*list)[i]->get_title()).Text(" points=").Int((*list)[i]->get_points());
                line.Text(" image=");
                Picture(line, (*list)[i]->get_image());
            }
            line.Post();
            // G:1001 is also requested in OnScores, and G:9999 is the ID that OnFriendsBoard later
            // uses as an unknown player, so a count below 2 shows that an ID was left out of the
            // answer.
            auto ids = xk::Array<xk::Ref<System::String>>::New(2);
            (*ids)[0] = xk::NewStringUtf8("G:1001");
            (*ids)[1] = xk::NewStringUtf8("G:9999");
            GameCenterPlatform::LoadUsers(ids, xk::MakeDelegate<GameCenterPlatform::UsersCallback>(&OnUsers));
        }

        // The descriptions are requested whether or not the reset succeeded.
        void OnReset(bool ok)
        {
            LogLine("[Game] reset ok=").Bool(ok).Post();
            GameCenterPlatform::LoadAchievementDescriptions(
                xk::MakeDelegate<GameCenterPlatform::DescriptionsCallback>(&OnDescriptions));
        }

        // The reset comes only after the achievements were listed and the completion was answered,
        // because it would wipe the progress that those earlier steps work with.
        void OnCompleted(bool ok)
        {
            LogLine("[Game] completed ok=").Bool(ok).Post();
            GameCenterPlatform::ResetAllAchievements(xk::MakeDelegate<System::Action1<bool>>(&OnReset));
        }

        // Logs the count and, if the list is not empty, its first entry. The percentage is cut to
        // a whole number, so 50.0 logs as 50 and 99.9 as 99.
        void OnAchievements(ArrayOf<IAchievement> list)
        {
            LogLine line("[Game] achievements count=");
            line.Int(list.raw() ? list->get_Length() : -1);
            if (list.raw() && list->get_Length() > 0)
                line.Text(" ")
                    .Str((*list)[0]->get_id())
                    .Text(" percent=")
                    .Int(int64_t((*list)[0]->get_percentCompleted()));
            line.Post();
            // With the banner asked for, the service shows it as the report completes the
            // achievement.
            GameCenterPlatform::ShowDefaultAchievementCompletionBanner(true);
            GameCenterPlatform::ReportProgress(xk::NewStringUtf8("first.drawing"), 100.0,
                                               xk::MakeDelegate<System::Action1<bool>>(&OnCompleted));
        }

        // The answer itself carries only success, so the friends are read back from the local
        // user. Of the two requests started in OnScores, this is the one whose callback carries
        // the walk on.
        void OnFriends(bool ok)
        {
            ArrayOf<IUserProfile> friends = GameCenterPlatform::get_localUser()->get_friends();
            LogLine line("[Game] friends ok=");
            line.Bool(ok).Text(" count=").Int(friends.raw() ? friends->get_Length() : -1);
            for (int32_t i = 0; friends.raw() && i < friends->get_Length(); ++i)
            {
                line.Text(" ").Str((*friends)[i]->get_userName()).Text(" image=");
                Picture(line, (*friends)[i]->get_image());
            }
            line.Post();
            GameCenterPlatform::LoadAchievements(
                xk::MakeDelegate<GameCenterPlatform::AchievementsCallback>(&OnAchievements));
        }

        // Ends its branch: it starts no further request, so its line can land before or after the
        // friends line without holding up the walk.
        void OnUsersAlongside(ArrayOf<IUserProfile> users)
        {
            LogLine line("[Game] users alongside count=");
            line.Int(users.raw() ? users->get_Length() : -1);
            for (int32_t i = 0; users.raw() && i < users->get_Length(); ++i)
            {
                line.Text(" ").Str((*users)[i]->get_userName()).Text(" image=");
                Picture(line, (*users)[i]->get_image());
            }
            line.Post();
        }

        // Logs the count and, if there is a first score, its value and rank; an empty list logs
        // just count=0. Both requests below are made even then.
        void OnScores(ArrayOf<IScore> scores)
        {
            LogLine line("[Game] scores count=");
            line.Int(scores.raw() ? scores->get_Length() : -1);
            if (scores.raw() && scores->get_Length() > 0)
                line.Text(" top=").Int((*scores)[0]->get_value()).Text(" rank=").Int((*scores)[0]->get_rank());
            line.Post();
            // Two player lists load their photos at the same time; each answers once its own
            // photos are in.
            GameCenterPlatform::get_localUser()->LoadFriends(xk::MakeDelegate<System::Action1<bool>>(&OnFriends));
            auto ids = xk::Array<xk::Ref<System::String>>::New(1);
            (*ids)[0] = xk::NewStringUtf8("G:1001");
            GameCenterPlatform::LoadUsers(ids, xk::MakeDelegate<GameCenterPlatform::UsersCallback>(&OnUsersAlongside));
        }

        // Here ok=False is the expected answer, so the walk goes on to the scores without testing
        // it.
        void OnProgressAgain(bool ok)
        {
            LogLine("[Game] progress again ok=").Bool(ok).Post();
            GameCenterPlatform::LoadScores(xk::NewStringUtf8("board.main"),
                                           xk::MakeDelegate<GameCenterPlatform::ScoresCallback>(&OnScores));
        }

        // The same progress again raises nothing: it is answered false without a report.
        void OnProgress(bool ok)
        {
            LogLine("[Game] progress ok=").Bool(ok).Post();
            GameCenterPlatform::ReportProgress(xk::NewStringUtf8("first.drawing"), 50.0,
                                               xk::MakeDelegate<System::Action1<bool>>(&OnProgressAgain));
        }

        // Progress for no achievement at all (a null name): the service refuses it and keeps
        // no nameless achievement.
        void OnProgressWithoutName(bool ok)
        {
            LogLine("[Game] progress without a name ok=").Bool(ok).Post();
            GameCenterPlatform::ReportProgress(xk::NewStringUtf8("first.drawing"), 50.0,
                                               xk::MakeDelegate<System::Action1<bool>>(&OnProgress));
        }

        // Together with OnSignedIn this is where a failure ends the walk; the callbacks after it
        // log ok and continue regardless.
        void OnScore(bool ok)
        {
            LogLine("[Game] score ok=").Bool(ok).Text(" frame=").Int(KolviEngine::Time::get_frameCount()).Post();
            if (ok)
                GameCenterPlatform::ReportProgress(nullptr, 50.0,
                                                   xk::MakeDelegate<System::Action1<bool>>(&OnProgressWithoutName));
        }

        // A null error is logged as none. The name and the picture are logged after a failed
        // sign-in too, and only the score report depends on ok.
        void OnSignedIn(bool ok, xk::Ref<System::String> error)
        {
            auto user = GameCenterPlatform::get_localUser();
            LogLine("[Game] signed in ok=")
                .Bool(ok)
                .Text(" error=")
                .Str(error.raw() ? error : xk::Ref<System::String>(xk::NewStringUtf8("none")))
                .Text(" name=")
                .Str(user->get_userName())
                .Text(" frame=")
                .Int(KolviEngine::Time::get_frameCount())
                .Post();
            LogLine image("[Game] user image=");
            Picture(image, user->get_image());
            image.Post();
            if (ok)
            {
                // The score goes to board.main, the board that later steps load, so 1234 can turn
                // up as the local score in the leaderboard line.
                auto score = xk::New<Score>(xk::NewStringUtf8("board.main"), int64_t(1234));
                score->ReportScore(xk::MakeDelegate<System::Action1<bool>>(&OnScore));
            }
        }
    } // namespace

    // The frame is logged before the request is made, so the sign-in line shows how long the
    // answer took: asked in frame 3 and answered in frame 40 is 37 frames.
    void GameCenterProbe::Start()
    {
        LogLine("[Game] asked frame=").Int(KolviEngine::Time::get_frameCount()).Post();
        GameCenterPlatform::get_localUser()->Authenticate(
            xk::MakeDelegate<System::Action2<bool, xk::Ref<System::String>>>(&OnSignedIn));
    }

    // Steps through the screens each time focus comes back. OnStrangersBoard sets g_Screen to 1 as
    // it opens the achievements; the next gain of focus opens the leaderboard and sets 2, and the
    // one after that logs the end and sets 0. A loss of focus is only logged, and so is a gain
    // while the state is 0.
    void GameCenterProbe::OnApplicationFocus(bool hasFocus)
    {
        LogLine("[Game] focus ").Bool(hasFocus).Post();
        if (!hasFocus)
            return;
        if (g_Screen == 1)
        {
            // Advanced before the call, so a focus change during it cannot take this branch again
            // and open the leaderboard twice.
            g_Screen = 2;
            GameCenterPlatform::ShowLeaderboardUI(xk::NewStringUtf8("board.main"),
                                                  KolviEngine::SocialPlatforms::TimeScope::AllTime);
        }
        else if (g_Screen == 2)
        {
            g_Screen = 0;
            LogLine("[Game] screens closed").Post();
        }
    }
} // namespace TestBundle

// clang-format off
XK_BEGIN_CLASS(TestBundle::GameCenterProbe, "Assembly-CSharp.dll", "", "GameCenterProbe", xk::TA_Public)
    XK_CTOR()
    XK_METHOD(Start, xk::MA_Private)
    XK_METHOD(OnApplicationFocus, xk::MA_Private)
XK_END_CLASS()
// clang-format on
