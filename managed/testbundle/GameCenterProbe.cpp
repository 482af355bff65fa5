#include "GameCenterProbe.h"

#include "KolviEngine/SocialPlatforms/GameCenter/GameCenterPlatform.h"
#include "KolviEngine/Texture.h"
#include "KolviEngine/Time.h"
#include "TestLogText.h"
#include "xk/register.h"

using KolviEngine::SocialPlatforms::GameCenter::GameCenterPlatform;

namespace TestBundle
{
    namespace
    {
        xk::Ref<KolviEngine::SocialPlatforms::GameCenter::GcLeaderboard> g_Board;

        void OnBoard(bool ok)
        {
            auto& b = *g_Board;
            LogLine("[Game] leaderboard ok=")
                .Bool(ok)
                .Text(" title=")
                .Str(b.m_Title)
                .Text(" scores=")
                .Int(b.m_Scores.raw() ? b.m_Scores->get_Length() : -1)
                .Text(" range=")
                .Int(b.m_MaxRange)
                .Text(" local=")
                .Int(b.m_LocalScore)
                .Text(" loading=")
                .Bool(b.Loading())
                .Post();
            g_Board->Dispose();
            g_Board = nullptr;
            GameCenterPlatform::ShowAchievementsUI();
            GameCenterPlatform::ShowLeaderboardUI(xk::NewStringUtf8("board.main"), 2);
            auto image = GameCenterPlatform::get_userImage();
            LogLine("[Game] user image=").Int(image->get_width()).Text("x").Int(image->get_height()).Post();
        }

        void OnUsers(bool ok)
        {
            auto users = GameCenterPlatform::get_users();
            LogLine line("[Game] users ok=");
            line.Bool(ok).Text(" count=").Int(users.raw() ? users->get_Length() : -1);
            for (int32_t i = 0; users.raw() && i < users->get_Length(); ++i)
                line.Text(" ").Str((*users)[i].userName).Text(" friend=").Int((*users)[i].isFriend);
            line.Post();
            g_Board = xk::New<KolviEngine::SocialPlatforms::GameCenter::GcLeaderboard>();
            g_Board->LoadScores(xk::NewStringUtf8("board.main"), 1, 10,
                                xk::MakeDelegate<System::Action1<bool>>(&OnBoard));
        }

        void OnDescriptions(bool ok)
        {
            auto list = GameCenterPlatform::get_achievementDescriptions();
            LogLine line("[Game] descriptions ok=");
            line.Bool(ok).Text(" count=").Int(list.raw() ? list->get_Length() : -1);
            if (list.raw() && list->get_Length() > 0)
                line.Text(" ").Str((*list)[0].m_Title).Text(" points=").Int((*list)[0].m_Points);
            line.Post();
            auto ids = xk::Array<xk::Ref<System::String>>::New(2);
            (*ids)[0] = xk::NewStringUtf8("G:1001");
            (*ids)[1] = xk::NewStringUtf8("G:9999");
            GameCenterPlatform::LoadUsers(ids, xk::MakeDelegate<System::Action1<bool>>(&OnUsers));
        }

        void OnReset(bool ok)
        {
            LogLine("[Game] reset ok=").Bool(ok).Post();
            GameCenterPlatform::LoadAchievementDescriptions(xk::MakeDelegate<System::Action1<bool>>(&OnDescriptions));
        }

        void OnAchievements(xk::Ref<xk::Array<KolviEngine::SocialPlatforms::GameCenter::GcAchievementData>> list)
        {
            LogLine line("[Game] achievements count=");
            line.Int(list.raw() ? list->get_Length() : -1);
            if (list.raw() && list->get_Length() > 0)
                line.Text(" ")
                    .Str((*list)[0].m_Identifier)
                    .Text(" percent=")
                    .Int(int64_t((*list)[0].m_PercentCompleted));
            line.Post();
            GameCenterPlatform::ResetAllAchievements(xk::MakeDelegate<System::Action1<bool>>(&OnReset));
        }

        void OnFriends(bool ok)
        {
            auto friends = GameCenterPlatform::get_friends();
            LogLine line("[Game] friends ok=");
            line.Bool(ok).Text(" count=").Int(friends.raw() ? friends->get_Length() : -1);
            for (int32_t i = 0; friends.raw() && i < friends->get_Length(); ++i)
                line.Text(" ").Str((*friends)[i].userName);
            line.Post();
            GameCenterPlatform::LoadAchievements(
                xk::MakeDelegate<
                    System::Action1<xk::Ref<xk::Array<KolviEngine::SocialPlatforms::GameCenter::GcAchievementData>>>>(
                    &OnAchievements));
        }

        void OnScores(xk::Ref<xk::Array<KolviEngine::SocialPlatforms::GameCenter::GcScoreData>> scores)
        {
            LogLine line("[Game] scores count=");
            line.Int(scores.raw() ? scores->get_Length() : -1);
            if (scores.raw() && scores->get_Length() > 0)
                line.Text(" top=").Int((*scores)[0].value()).Text(" rank=").Int((*scores)[0].m_Rank);
            line.Post();
            GameCenterPlatform::LoadFriends(xk::MakeDelegate<System::Action1<bool>>(&OnFriends));
        }

        void OnProgress(bool ok)
        {
            LogLine("[Game] progress ok=").Bool(ok).Post();
            GameCenterPlatform::LoadScores(
                xk::NewStringUtf8("board.main"),
                xk::MakeDelegate<
                    System::Action1<xk::Ref<xk::Array<KolviEngine::SocialPlatforms::GameCenter::GcScoreData>>>>(
                    &OnScores));
        }

        void OnScore(bool ok)
        {
            LogLine("[Game] score ok=").Bool(ok).Text(" frame=").Int(KolviEngine::Time::get_frameCount()).Post();
            if (ok)
                GameCenterPlatform::ReportProgress(xk::NewStringUtf8("first.drawing"), 50.0,
                                                   xk::MakeDelegate<System::Action1<bool>>(&OnProgress));
        }

        void OnSignedIn(bool ok, xk::Ref<System::String> error)
        {
            LogLine("[Game] signed in ok=")
                .Bool(ok)
                .Text(" error=")
                .Str(error.raw() ? error : xk::Ref<System::String>(xk::NewStringUtf8("none")))
                .Text(" name=")
                .Str(GameCenterPlatform::get_userName())
                .Text(" frame=")
                .Int(KolviEngine::Time::get_frameCount())
                .Post();
            if (ok)
                GameCenterPlatform::ReportScore(1234, xk::NewStringUtf8("board.main"),
                                                xk::MakeDelegate<System::Action1<bool>>(&OnScore));
        }
    } // namespace

    void GameCenterProbe::Start()
    {
        GameCenterPlatform::Authenticate(xk::MakeDelegate<System::Action2<bool, xk::Ref<System::String>>>(&OnSignedIn));
    }
} // namespace TestBundle

// clang-format off
XK_BEGIN_CLASS(TestBundle::GameCenterProbe, "Assembly-CSharp.dll", "", "GameCenterProbe", xk::TA_Public)
    XK_CTOR()
    XK_METHOD(Start, xk::MA_Private)
XK_END_CLASS()
// clang-format on
