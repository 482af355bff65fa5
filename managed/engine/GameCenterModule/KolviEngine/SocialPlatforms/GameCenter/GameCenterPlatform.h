#pragma once
// KolviEngine.SocialPlatforms.GameCenter.GameCenterPlatform: the managed face of the game
// services: signing the local player in, the local player's name and identifier, and
// reporting a score. The engine answers through the static callback wrappers below, always
// on the main thread. Main thread only.

#include "xk/actions.h"
#include "xk/array.h"
#include "xk/object.h"
#include "xk/string.h"

#include <cstdint>

namespace KolviEngine
{
    class Texture2D;
}

namespace KolviEngine::SocialPlatforms::GameCenter
{
    using xk::Ref;

    // Records the engine fills (field order fixed).
    struct GcUserProfileData
    {
        XK_STRUCT(GcUserProfileData)
        Ref<System::String> userName;
        Ref<System::String> userID;
        int32_t isFriend = 0;
        Ref<System::Object> image;
    };

    struct GcScoreData
    {
        XK_STRUCT(GcScoreData)
        Ref<System::String> m_Category;
        uint32_t m_ValueLow = 0;
        int32_t m_ValueHigh = 0;
        int32_t m_Date = 0;
        Ref<System::String> m_FormattedValue;
        Ref<System::String> m_PlayerID;
        int32_t m_Rank = 0;

        int64_t value() const { return (int64_t(m_ValueHigh) << 32) | int64_t(m_ValueLow); }
    };

    struct GcAchievementDescriptionData
    {
        XK_STRUCT(GcAchievementDescriptionData)
        Ref<System::String> m_Identifier;
        Ref<System::String> m_Title;
        Ref<System::Object> m_Image;
        Ref<System::String> m_AchievedDescription;
        Ref<System::String> m_UnachievedDescription;
        int32_t m_Hidden = 0;
        int32_t m_Points = 0;
    };

    struct GcAchievementData
    {
        XK_STRUCT(GcAchievementData)
        Ref<System::String> m_Identifier;
        double m_PercentCompleted = 0;
        int32_t m_Completed = 0;
        int32_t m_Hidden = 0;
        int32_t m_LastReportedDate = 0;
    };

    // One leaderboard's score load: the engine fills it (scores, the local player's score, the
    // board's size and title) and then answers the callback. Dispose once done.
    class GcLeaderboard : public System::Object
    {
        XK_CLASS(GcLeaderboard, System::Object)
      public:
        void* m_InternalLeaderboard = nullptr;
        Ref<xk::Array<GcScoreData>> m_Scores;
        Ref<System::String> m_Title;
        uint32_t m_MaxRange = 0;
        int64_t m_LocalScore = 0;
        bool m_HasLocalScore = false;

        void ctor() {}
        void LoadScores(Ref<System::String> category, int32_t from, int32_t count, Ref<System::Action1<bool>> callback);
        bool Loading();
        void Dispose();
        void Finalize() override { Dispose(); }

        // Called by the engine.
        void SetScores(Ref<xk::Array<GcScoreData>> scores) { m_Scores = scores; }
        void SetLocalScore(GcScoreData score)
        {
            m_LocalScore = score.value();
            m_HasLocalScore = true;
        }
        void SetMaxRange(uint32_t range) { m_MaxRange = range; }
        void SetTitle(Ref<System::String> title) { m_Title = title; }
    };

    class GameCenterPlatform : public System::Object
    {
        XK_CLASS(GameCenterPlatform, System::Object)
      public:
        static inline Ref<System::Action2<bool, Ref<System::String>>> s_AuthenticateCallback;

        static void Authenticate(Ref<System::Action2<bool, Ref<System::String>>> callback);
        static bool get_authenticated();
        static Ref<System::String> get_userName();
        static Ref<System::String> get_userID();
        static void ReportScore(int64_t score, Ref<System::String> board, Ref<System::Action1<bool>> callback);
        // Only increases are reported; the answer is false for anything else.
        static void ReportProgress(Ref<System::String> id, double progress, Ref<System::Action1<bool>> callback);
        static void LoadScores(Ref<System::String> board, Ref<System::Action1<Ref<xk::Array<GcScoreData>>>> callback);
        static void LoadFriends(Ref<System::Action1<bool>> callback);
        static void LoadAchievements(Ref<System::Action1<Ref<xk::Array<GcAchievementData>>>> callback);
        static void ResetAllAchievements(Ref<System::Action1<bool>> callback);
        static void ShowDefaultAchievementCompletionBanner(bool value);
        static bool get_underage();
        // The local player's photo; a new 76 x 76 placeholder when there is none (the service
        // here delivers no photos).
        static Ref<KolviEngine::Texture2D> get_userImage();
        // The service's own screens; a platform without them shows nothing.
        static void ShowAchievementsUI();
        static void ShowLeaderboardUI();
        static void ShowLeaderboardUI(Ref<System::String> leaderboardID, int32_t timeScope);
        static inline Ref<System::Action1<bool>> s_ResetAchievements;
        static void LoadUsers(Ref<xk::Array<Ref<System::String>>> ids, Ref<System::Action1<bool>> callback);
        static Ref<xk::Array<GcUserProfileData>> get_users() { return s_users; }
        static void LoadAchievementDescriptions(Ref<System::Action1<bool>> callback);
        static Ref<xk::Array<GcAchievementDescriptionData>> get_achievementDescriptions() { return s_descriptions; }
        static inline Ref<xk::Array<GcUserProfileData>> s_users;
        static inline Ref<xk::Array<GcAchievementDescriptionData>> s_descriptions;
        static Ref<xk::Array<GcUserProfileData>> get_friends() { return s_friends; }

        static inline Ref<xk::Array<GcUserProfileData>> s_friends;

        // Called by the engine.
        static void AuthenticateCallbackWrapper(int32_t result, Ref<System::String> error);
        static void ScoreCallbackWrapper(Ref<System::Object> callback, int32_t result);
        static void ProgressCallbackWrapper(Ref<System::Object> callback, int32_t result);
        static void ScoreLoaderCallbackWrapper(Ref<System::Object> callback, Ref<xk::Array<GcScoreData>> scores);
        static void ClearFriends(int32_t count);
        static void SetFriends(GcUserProfileData data, int32_t index);
        static void TriggerFriendsCallbackWrapper(Ref<System::Object> callback, int32_t result);
        static void AchievementCallbackWrapper(Ref<System::Object> callback, Ref<xk::Array<GcAchievementData>> result);
        static void TriggerResetAchievementCallback(int32_t result);
        static void ClearUsers(int32_t count);
        static void SetUser(GcUserProfileData data, int32_t index);
        static void TriggerUsersCallbackWrapper(Ref<System::Object> callback);
        static void ClearAchievementDescriptions(int32_t count);
        static void SetAchievementDescription(GcAchievementDescriptionData data, int32_t index);
        static void TriggerAchievementDescriptionCallback(Ref<System::Object> callback);
        static void LeaderboardCallbackWrapper(Ref<System::Object> callback, int32_t result);
    };
} // namespace KolviEngine::SocialPlatforms::GameCenter
