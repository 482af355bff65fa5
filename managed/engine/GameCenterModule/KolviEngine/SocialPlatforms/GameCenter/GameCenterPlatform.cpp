#include "KolviEngine/SocialPlatforms/GameCenter/GameCenterPlatform.h"

#include "KolviEngine/Texture.h"

#include "xk/icall.h"
#include "xk/register.h"

using Self = KolviEngine::SocialPlatforms::GameCenter::GameCenterPlatform;

// clang-format off
XK_BEGIN_STRUCT(KolviEngine::SocialPlatforms::GameCenter::GcUserProfileData, "KolviEngine.GameCenterModule.dll", "KolviEngine.SocialPlatforms.GameCenter", "GcUserProfileData", xk::TA_Public | xk::TA_Sealed)
    XK_FIELD(userName, xk::FA_Public)
    XK_FIELD(userID, xk::FA_Public)
    XK_FIELD(isFriend, xk::FA_Public)
    XK_FIELD(image, xk::FA_Public)
XK_END_CLASS()
XK_BEGIN_STRUCT(KolviEngine::SocialPlatforms::GameCenter::GcScoreData, "KolviEngine.GameCenterModule.dll", "KolviEngine.SocialPlatforms.GameCenter", "GcScoreData", xk::TA_Public | xk::TA_Sealed)
    XK_FIELD(m_Category, xk::FA_Public)
    XK_FIELD(m_ValueLow, xk::FA_Public)
    XK_FIELD(m_ValueHigh, xk::FA_Public)
    XK_FIELD(m_Date, xk::FA_Public)
    XK_FIELD(m_FormattedValue, xk::FA_Public)
    XK_FIELD(m_PlayerID, xk::FA_Public)
    XK_FIELD(m_Rank, xk::FA_Public)
XK_END_CLASS()
XK_BEGIN_STRUCT(KolviEngine::SocialPlatforms::GameCenter::GcAchievementDescriptionData, "KolviEngine.GameCenterModule.dll", "KolviEngine.SocialPlatforms.GameCenter", "GcAchievementDescriptionData", xk::TA_Public | xk::TA_Sealed)
    XK_FIELD(m_Identifier, xk::FA_Public)
    XK_FIELD(m_Title, xk::FA_Public)
    XK_FIELD(m_Image, xk::FA_Public)
    XK_FIELD(m_AchievedDescription, xk::FA_Public)
    XK_FIELD(m_UnachievedDescription, xk::FA_Public)
    XK_FIELD(m_Hidden, xk::FA_Public)
    XK_FIELD(m_Points, xk::FA_Public)
XK_END_CLASS()
XK_BEGIN_STRUCT(KolviEngine::SocialPlatforms::GameCenter::GcAchievementData, "KolviEngine.GameCenterModule.dll", "KolviEngine.SocialPlatforms.GameCenter", "GcAchievementData", xk::TA_Public | xk::TA_Sealed)
    XK_FIELD(m_Identifier, xk::FA_Public)
    XK_FIELD(m_PercentCompleted, xk::FA_Public)
    XK_FIELD(m_Completed, xk::FA_Public)
    XK_FIELD(m_Hidden, xk::FA_Public)
    XK_FIELD(m_LastReportedDate, xk::FA_Public)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::SocialPlatforms::GameCenter::GcLeaderboard, "KolviEngine.GameCenterModule.dll", "KolviEngine.SocialPlatforms.GameCenter", "GcLeaderboard", xk::TA_Public)
    XK_FIELD(m_InternalLeaderboard, xk::FA_Private)
    XK_FIELD(m_Scores, xk::FA_Private)
    XK_FIELD(m_Title, xk::FA_Private)
    XK_FIELD(m_MaxRange, xk::FA_Private)
    XK_FIELD(m_LocalScore, xk::FA_Private)
    XK_FIELD(m_HasLocalScore, xk::FA_Private)
    XK_CTOR()
    XK_FINALIZER()
    XK_METHOD(LoadScores, xk::MA_Public)
    XK_METHOD(Loading, xk::MA_Public)
    XK_METHOD(Dispose, xk::MA_Public)
    XK_METHOD(SetScores, xk::MA_Assembly)
    XK_METHOD(SetLocalScore, xk::MA_Assembly)
    XK_METHOD(SetMaxRange, xk::MA_Assembly)
    XK_METHOD(SetTitle, xk::MA_Assembly)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(GcLeaderboard_LoadScores, "KolviEngine.SocialPlatforms.GameCenter.GcLeaderboard::GcLeaderboard_LoadScores(System.Object,System.String,System.Int32,System.Int32,System.String[],System.Int32,System.Int32,System.Object)", void*(Ref<System::Object>, Ref<System::String>, int32_t, int32_t, Ref<xk::Array<Ref<System::String>>>, int32_t, int32_t, Ref<System::Object>))
    XK_INTERNAL_CALL(GcLeaderboard_Loading, "KolviEngine.SocialPlatforms.GameCenter.GcLeaderboard::GcLeaderboard_Loading(System.IntPtr)", int32_t(void*))
    XK_INTERNAL_CALL(GcLeaderboard_Dispose, "KolviEngine.SocialPlatforms.GameCenter.GcLeaderboard::GcLeaderboard_Dispose(System.IntPtr)", void(void*))
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::SocialPlatforms::GameCenter::GameCenterPlatform, "KolviEngine.GameCenterModule.dll", "KolviEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", xk::TA_Public)
    XK_STATIC_FIELD(s_AuthenticateCallback, xk::FA_Private)
    XK_STATIC_FIELD(s_friends, xk::FA_Private)
    XK_STATIC_FIELD(s_ResetAchievements, xk::FA_Private)
    XK_STATIC_FIELD(s_users, xk::FA_Private)
    XK_STATIC_FIELD(s_descriptions, xk::FA_Private)
    XK_CTOR()
    XK_STATIC_METHOD_SIG(Authenticate, void(Ref<System::Action2<bool, Ref<System::String>>>), xk::MA_Public)
    XK_STATIC_METHOD_SIG(get_authenticated, bool(), xk::MA_Public | xk::MA_SpecialName)
    XK_STATIC_METHOD_SIG(get_userName, Ref<System::String>(), xk::MA_Public | xk::MA_SpecialName)
    XK_STATIC_METHOD_SIG(get_userID, Ref<System::String>(), xk::MA_Public | xk::MA_SpecialName)
    XK_STATIC_METHOD_SIG(ReportScore, void(int64_t, Ref<System::String>, Ref<System::Action1<bool>>), xk::MA_Public)
    XK_STATIC_METHOD_SIG(AuthenticateCallbackWrapper, void(int32_t, Ref<System::String>), xk::MA_Private)
    XK_STATIC_METHOD_SIG(ScoreCallbackWrapper, void(Ref<System::Object>, int32_t), xk::MA_Private)
    XK_STATIC_METHOD_SIG(ReportProgress, void(Ref<System::String>, double, Ref<System::Action1<bool>>), xk::MA_Public)
    XK_STATIC_METHOD_SIG(LoadScores, void(Ref<System::String>, Ref<System::Action1<Ref<xk::Array<KolviEngine::SocialPlatforms::GameCenter::GcScoreData>>>>), xk::MA_Public)
    XK_STATIC_METHOD_SIG(LoadFriends, void(Ref<System::Action1<bool>>), xk::MA_Public)
    XK_STATIC_METHOD_SIG(get_friends, Ref<xk::Array<KolviEngine::SocialPlatforms::GameCenter::GcUserProfileData>>(), xk::MA_Public | xk::MA_SpecialName)
    XK_STATIC_METHOD_SIG(ProgressCallbackWrapper, void(Ref<System::Object>, int32_t), xk::MA_Private)
    XK_STATIC_METHOD_SIG(ScoreLoaderCallbackWrapper, void(Ref<System::Object>, Ref<xk::Array<KolviEngine::SocialPlatforms::GameCenter::GcScoreData>>), xk::MA_Private)
    XK_STATIC_METHOD_SIG(ClearFriends, void(int32_t), xk::MA_Private)
    XK_STATIC_METHOD_SIG(SetFriends, void(KolviEngine::SocialPlatforms::GameCenter::GcUserProfileData, int32_t), xk::MA_Private)
    XK_STATIC_METHOD_SIG(TriggerFriendsCallbackWrapper, void(Ref<System::Object>, int32_t), xk::MA_Private)
    XK_STATIC_METHOD_SIG(LoadAchievements, void(Ref<System::Action1<Ref<xk::Array<KolviEngine::SocialPlatforms::GameCenter::GcAchievementData>>>>), xk::MA_Public)
    XK_STATIC_METHOD_SIG(ResetAllAchievements, void(Ref<System::Action1<bool>>), xk::MA_Public)
    XK_STATIC_METHOD_SIG(ShowDefaultAchievementCompletionBanner, void(bool), xk::MA_Public)
    XK_STATIC_METHOD_SIG(get_underage, bool(), xk::MA_Public | xk::MA_SpecialName)
    XK_STATIC_METHOD_SIG(get_userImage, Ref<KolviEngine::Texture2D>(), xk::MA_Public | xk::MA_SpecialName)
    XK_STATIC_METHOD_SIG(ShowAchievementsUI, void(), xk::MA_Public)
    XK_STATIC_METHOD_SIG(ShowLeaderboardUI, void(), xk::MA_Public)
    XK_STATIC_METHOD_SIG(ShowLeaderboardUI, void(Ref<System::String>, int32_t), xk::MA_Public)
    XK_STATIC_METHOD_SIG(AchievementCallbackWrapper, void(Ref<System::Object>, Ref<xk::Array<KolviEngine::SocialPlatforms::GameCenter::GcAchievementData>>), xk::MA_Private)
    XK_STATIC_METHOD_SIG(TriggerResetAchievementCallback, void(int32_t), xk::MA_Private)
    XK_STATIC_METHOD_SIG(LoadUsers, void(Ref<xk::Array<Ref<System::String>>>, Ref<System::Action1<bool>>), xk::MA_Public)
    XK_STATIC_METHOD_SIG(get_users, Ref<xk::Array<KolviEngine::SocialPlatforms::GameCenter::GcUserProfileData>>(), xk::MA_Public | xk::MA_SpecialName)
    XK_STATIC_METHOD_SIG(LoadAchievementDescriptions, void(Ref<System::Action1<bool>>), xk::MA_Public)
    XK_STATIC_METHOD_SIG(get_achievementDescriptions, Ref<xk::Array<KolviEngine::SocialPlatforms::GameCenter::GcAchievementDescriptionData>>(), xk::MA_Public | xk::MA_SpecialName)
    XK_STATIC_METHOD_SIG(ClearUsers, void(int32_t), xk::MA_Private)
    XK_STATIC_METHOD_SIG(SetUser, void(KolviEngine::SocialPlatforms::GameCenter::GcUserProfileData, int32_t), xk::MA_Private)
    XK_STATIC_METHOD_SIG(TriggerUsersCallbackWrapper, void(Ref<System::Object>), xk::MA_Private)
    XK_STATIC_METHOD_SIG(ClearAchievementDescriptions, void(int32_t), xk::MA_Private)
    XK_STATIC_METHOD_SIG(SetAchievementDescription, void(KolviEngine::SocialPlatforms::GameCenter::GcAchievementDescriptionData, int32_t), xk::MA_Private)
    XK_STATIC_METHOD_SIG(TriggerAchievementDescriptionCallback, void(Ref<System::Object>), xk::MA_Private)
    XK_STATIC_METHOD_SIG(LeaderboardCallbackWrapper, void(Ref<System::Object>, int32_t), xk::MA_Private)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(Internal_Authenticate, "KolviEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Authenticate()", void())
    XK_INTERNAL_CALL(GetAuthenticated, "KolviEngine.SocialPlatforms.GameCenter.GameCenterPlatform::GetAuthenticated()", int32_t())
    XK_INTERNAL_CALL(Internal_UserName, "KolviEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_UserName()", Ref<System::String>())
    XK_INTERNAL_CALL(Internal_UserID, "KolviEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_UserID()", Ref<System::String>())
    XK_INTERNAL_CALL(InternalReportScore, "KolviEngine.SocialPlatforms.GameCenter.GameCenterPlatform::InternalReportScore(System.Int64,System.String,System.Object)", void(int64_t, Ref<System::String>, Ref<System::Object>))
    XK_INTERNAL_CALL(InternalReportProgress, "KolviEngine.SocialPlatforms.GameCenter.GameCenterPlatform::InternalReportProgress(System.String,System.Double,System.Object)", void(Ref<System::String>, double, Ref<System::Object>))
    XK_INTERNAL_CALL(InternalLoadScores, "KolviEngine.SocialPlatforms.GameCenter.GameCenterPlatform::InternalLoadScores(System.String,System.Object)", void(Ref<System::String>, Ref<System::Object>))
    XK_INTERNAL_CALL(Internal_LoadFriends, "KolviEngine.SocialPlatforms.GameCenter.GameCenterPlatform::LoadFriends(System.Object)", void(Ref<System::Object>))
    XK_INTERNAL_CALL(InternalLoadAchievements, "KolviEngine.SocialPlatforms.GameCenter.GameCenterPlatform::InternalLoadAchievements(System.Object)", void(Ref<System::Object>))
    XK_INTERNAL_CALL(Internal_ResetAllAchievements, "KolviEngine.SocialPlatforms.GameCenter.GameCenterPlatform::ResetAllAchievements()", void())
    XK_INTERNAL_CALL(Internal_ShowDefaultAchievementBanner, "KolviEngine.SocialPlatforms.GameCenter.GameCenterPlatform::ShowDefaultAchievementBanner(System.Boolean)", void(int32_t))
    XK_INTERNAL_CALL(GetUserImage, "KolviEngine.SocialPlatforms.GameCenter.GameCenterPlatform::GetUserImage()", Ref<KolviEngine::Texture2D>())
    XK_INTERNAL_CALL(Internal_ShowAchievementsUI, "KolviEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_ShowAchievementsUI()", void())
    XK_INTERNAL_CALL(Internal_ShowLeaderboardUI, "KolviEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_ShowLeaderboardUI()", void())
    XK_INTERNAL_CALL(ShowSpecificLeaderboardUI, "KolviEngine.SocialPlatforms.GameCenter.GameCenterPlatform::ShowSpecificLeaderboardUI(System.String,System.Int32)", void(Ref<System::String>, int32_t))
    XK_INTERNAL_CALL(GetIsUnderage, "KolviEngine.SocialPlatforms.GameCenter.GameCenterPlatform::GetIsUnderage()", int32_t())
    XK_INTERNAL_CALL(Internal_LoadUsers, "KolviEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_LoadUsers(System.String[],System.Object)", void(Ref<xk::Array<Ref<System::String>>>, Ref<System::Object>))
    XK_INTERNAL_CALL(InternalLoadAchievementDescriptions, "KolviEngine.SocialPlatforms.GameCenter.GameCenterPlatform::InternalLoadAchievementDescriptions(System.Object)", void(Ref<System::Object>))
XK_END_CLASS()
// clang-format on

namespace KolviEngine::SocialPlatforms::GameCenter
{
    void GcLeaderboard::LoadScores(Ref<System::String> category, int32_t from, int32_t count,
                                   Ref<System::Action1<bool>> callback)
    {
        if (m_InternalLeaderboard != nullptr)
            XK_CALL(GcLeaderboard_Dispose)(m_InternalLeaderboard);
        m_InternalLeaderboard = XK_CALL(GcLeaderboard_LoadScores)(Ref<System::Object>(this), category, from, count,
                                                                  nullptr, 0, 2, Ref<System::Object>(callback));
    }

    bool GcLeaderboard::Loading()
    {
        return m_InternalLeaderboard != nullptr && XK_CALL(GcLeaderboard_Loading)(m_InternalLeaderboard) != 0;
    }

    void GcLeaderboard::Dispose()
    {
        if (m_InternalLeaderboard != nullptr)
            XK_CALL(GcLeaderboard_Dispose)(m_InternalLeaderboard);
        m_InternalLeaderboard = nullptr;
    }

    void GameCenterPlatform::LeaderboardCallbackWrapper(Ref<System::Object> callback, int32_t result)
    {
        if (Ref<System::Action1<bool>> action = xk::As<System::Action1<bool>>(callback); action.raw())
            action->Invoke(result != 0);
    }

    void GameCenterPlatform::Authenticate(Ref<System::Action2<bool, Ref<System::String>>> callback)
    {
        s_AuthenticateCallback = callback;
        XK_CALL(Internal_Authenticate)();
    }

    bool GameCenterPlatform::get_authenticated()
    {
        return XK_CALL(GetAuthenticated)() != 0;
    }
    Ref<System::String> GameCenterPlatform::get_userName()
    {
        return XK_CALL(Internal_UserName)();
    }
    Ref<System::String> GameCenterPlatform::get_userID()
    {
        return XK_CALL(Internal_UserID)();
    }

    void GameCenterPlatform::ReportScore(int64_t score, Ref<System::String> board, Ref<System::Action1<bool>> callback)
    {
        XK_CALL(InternalReportScore)(score, board, Ref<System::Object>(callback));
    }

    void GameCenterPlatform::AuthenticateCallbackWrapper(int32_t result, Ref<System::String> error)
    {
        if (Ref<System::Action2<bool, Ref<System::String>>> callback = s_AuthenticateCallback; callback.raw())
            callback->Invoke(result != 0, error);
    }

    void GameCenterPlatform::ScoreCallbackWrapper(Ref<System::Object> callback, int32_t result)
    {
        if (Ref<System::Action1<bool>> action = xk::As<System::Action1<bool>>(callback); action.raw())
            action->Invoke(result != 0);
    }
    void GameCenterPlatform::ReportProgress(Ref<System::String> id, double progress,
                                            Ref<System::Action1<bool>> callback)
    {
        XK_CALL(InternalReportProgress)(id, progress, Ref<System::Object>(callback));
    }

    void GameCenterPlatform::LoadScores(Ref<System::String> board,
                                        Ref<System::Action1<Ref<xk::Array<GcScoreData>>>> callback)
    {
        XK_CALL(InternalLoadScores)(board, Ref<System::Object>(callback));
    }

    void GameCenterPlatform::LoadFriends(Ref<System::Action1<bool>> callback)
    {
        XK_CALL(Internal_LoadFriends)(Ref<System::Object>(callback));
    }

    void GameCenterPlatform::ProgressCallbackWrapper(Ref<System::Object> callback, int32_t result)
    {
        if (Ref<System::Action1<bool>> action = xk::As<System::Action1<bool>>(callback); action.raw())
            action->Invoke(result != 0);
    }

    void GameCenterPlatform::ScoreLoaderCallbackWrapper(Ref<System::Object> callback,
                                                        Ref<xk::Array<GcScoreData>> scores)
    {
        if (auto action = xk::As<System::Action1<Ref<xk::Array<GcScoreData>>>>(callback); action.raw())
            action->Invoke(scores);
    }

    void GameCenterPlatform::ClearFriends(int32_t count)
    {
        s_friends = xk::Array<GcUserProfileData>::New(count);
    }

    void GameCenterPlatform::SetFriends(GcUserProfileData data, int32_t index)
    {
        if (s_friends.raw() && index >= 0 && index < s_friends->get_Length())
            (*s_friends)[index] = data;
    }

    void GameCenterPlatform::TriggerFriendsCallbackWrapper(Ref<System::Object> callback, int32_t result)
    {
        if (Ref<System::Action1<bool>> action = xk::As<System::Action1<bool>>(callback); action.raw())
            action->Invoke(result != 0);
    }
    void GameCenterPlatform::LoadAchievements(Ref<System::Action1<Ref<xk::Array<GcAchievementData>>>> callback)
    {
        XK_CALL(InternalLoadAchievements)(Ref<System::Object>(callback));
    }

    void GameCenterPlatform::ResetAllAchievements(Ref<System::Action1<bool>> callback)
    {
        s_ResetAchievements = callback;
        XK_CALL(Internal_ResetAllAchievements)();
    }

    void GameCenterPlatform::ShowDefaultAchievementCompletionBanner(bool value)
    {
        XK_CALL(Internal_ShowDefaultAchievementBanner)(value ? 1 : 0);
    }

    bool GameCenterPlatform::get_underage()
    {
        return XK_CALL(GetIsUnderage)() != 0;
    }

    Ref<KolviEngine::Texture2D> GameCenterPlatform::get_userImage()
    {
        if (Ref<KolviEngine::Texture2D> image = XK_CALL(GetUserImage)(); image.raw())
            return image;
        return xk::New<KolviEngine::Texture2D>(76, 76);
    }

    void GameCenterPlatform::ShowAchievementsUI()
    {
        XK_CALL(Internal_ShowAchievementsUI)();
    }
    void GameCenterPlatform::ShowLeaderboardUI()
    {
        XK_CALL(Internal_ShowLeaderboardUI)();
    }
    void GameCenterPlatform::ShowLeaderboardUI(Ref<System::String> leaderboardID, int32_t timeScope)
    {
        XK_CALL(ShowSpecificLeaderboardUI)(leaderboardID, timeScope);
    }

    void GameCenterPlatform::AchievementCallbackWrapper(Ref<System::Object> callback,
                                                        Ref<xk::Array<GcAchievementData>> result)
    {
        if (auto action = xk::As<System::Action1<Ref<xk::Array<GcAchievementData>>>>(callback); action.raw())
            action->Invoke(result);
    }

    void GameCenterPlatform::TriggerResetAchievementCallback(int32_t result)
    {
        if (Ref<System::Action1<bool>> callback = s_ResetAchievements; callback.raw())
            callback->Invoke(result != 0);
    }
    void GameCenterPlatform::LoadUsers(Ref<xk::Array<Ref<System::String>>> ids, Ref<System::Action1<bool>> callback)
    {
        XK_CALL(Internal_LoadUsers)(ids, Ref<System::Object>(callback));
    }

    void GameCenterPlatform::LoadAchievementDescriptions(Ref<System::Action1<bool>> callback)
    {
        XK_CALL(InternalLoadAchievementDescriptions)(Ref<System::Object>(callback));
    }

    void GameCenterPlatform::ClearUsers(int32_t count)
    {
        s_users = xk::Array<GcUserProfileData>::New(count);
    }

    void GameCenterPlatform::SetUser(GcUserProfileData data, int32_t index)
    {
        if (s_users.raw() && index >= 0 && index < s_users->get_Length())
            (*s_users)[index] = data;
    }

    void GameCenterPlatform::TriggerUsersCallbackWrapper(Ref<System::Object> callback)
    {
        if (Ref<System::Action1<bool>> action = xk::As<System::Action1<bool>>(callback); action.raw())
            action->Invoke(s_users.raw() && s_users->get_Length() > 0);
    }

    void GameCenterPlatform::ClearAchievementDescriptions(int32_t count)
    {
        s_descriptions = xk::Array<GcAchievementDescriptionData>::New(count);
    }

    void GameCenterPlatform::SetAchievementDescription(GcAchievementDescriptionData data, int32_t index)
    {
        if (s_descriptions.raw() && index >= 0 && index < s_descriptions->get_Length())
            (*s_descriptions)[index] = data;
    }

    void GameCenterPlatform::TriggerAchievementDescriptionCallback(Ref<System::Object> callback)
    {
        if (Ref<System::Action1<bool>> action = xk::As<System::Action1<bool>>(callback); action.raw())
            action->Invoke(s_descriptions.raw() && s_descriptions->get_Length() > 0);
    }
} // namespace KolviEngine::SocialPlatforms::GameCenter
