#pragma once
// KolviEngine.SocialPlatforms.GameCenter.GameCenterPlatform: the managed face of the game
// services: signing the local player in, friends and other players, achievements and their
// descriptions, progress and scores, leaderboards, and the service's own screens. Requests go
// to the engine through internal calls; the engine answers by calling the static entry points
// below by name (always on the main thread), passing the Gc* records, which become the
// generic social classes (KolviEngine.SocialPlatforms) handed to the caller's callback.
//
// Every request but Authenticate, ResetAllAchievements, the banner switch and the specific
// leaderboard screen answers at once when the player is not signed in: false or an empty
// array, and a logged message. Main thread only.

#include "KolviEngine/SocialPlatforms/Achievement.h"
#include "KolviEngine/SocialPlatforms/Leaderboard.h"
#include "KolviEngine/SocialPlatforms/UserProfile.h"
#include "xk/actions.h"
#include "xk/array.h"
#include "xk/collections.h"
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
        Ref<KolviEngine::Texture2D> image;

        Ref<UserProfile> ToUserProfile();
        // Stores the profile at `index`; an index outside the array is logged and ignored.
        void AddToArray(Ref<xk::Array<Ref<IUserProfile>>> array, int32_t index);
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

        int64_t value() const { return int64_t((uint64_t(uint32_t(m_ValueHigh)) << 32) | uint64_t(m_ValueLow)); }
        Ref<Score> ToScore();
    };

    struct GcAchievementDescriptionData
    {
        XK_STRUCT(GcAchievementDescriptionData)
        Ref<System::String> m_Identifier;
        Ref<System::String> m_Title;
        Ref<KolviEngine::Texture2D> m_Image;
        Ref<System::String> m_AchievedDescription;
        Ref<System::String> m_UnachievedDescription;
        int32_t m_Hidden = 0;
        int32_t m_Points = 0;

        Ref<AchievementDescription> ToAchievementDescription();
    };

    struct GcAchievementData
    {
        XK_STRUCT(GcAchievementData)
        Ref<System::String> m_Identifier;
        double m_PercentCompleted = 0;
        int32_t m_Completed = 0;
        int32_t m_Hidden = 0;
        int32_t m_LastReportedDate = 0;

        Ref<Achievement> ToAchievement();
    };

    // One leaderboard's score load: the engine fills its Leaderboard (scores, the local
    // player's score, the board's size and title) and then answers the callback.
    class GcLeaderboard : public System::Object
    {
        XK_CLASS(GcLeaderboard, System::Object)
      public:
        void* m_InternalLeaderboard = nullptr;
        Ref<Leaderboard> m_GenericLeaderboard;

        void ctor(Ref<Leaderboard> board) { m_GenericLeaderboard = board; }
        bool Contains(Ref<ILeaderboard> board) { return board.raw() == m_GenericLeaderboard.raw(); }
        void Internal_LoadScores(Ref<System::String> category, int32_t from, int32_t count,
                                 Ref<xk::Array<Ref<System::String>>> userIDs, int32_t playerScope, int32_t timeScope,
                                 Ref<System::Object> callback);
        bool Loading();
        void Dispose();
        void Finalize() override { Dispose(); }

        // Called by the engine.
        void SetScores(Ref<xk::Array<GcScoreData>> scores);
        void SetLocalScore(GcScoreData score);
        void SetMaxRange(uint32_t range);
        void SetTitle(Ref<System::String> title);
    };

    class GameCenterPlatform : public System::Object
    {
        XK_CLASS(GameCenterPlatform, System::Object)
      public:
        using AuthenticateCallback = System::Action2<bool, Ref<System::String>>;
        using BoolCallback = System::Action1<bool>;
        using DescriptionsCallback = System::Action1<Ref<xk::Array<Ref<IAchievementDescription>>>>;
        using AchievementsCallback = System::Action1<Ref<xk::Array<Ref<IAchievement>>>>;
        using ScoresCallback = System::Action1<Ref<xk::Array<Ref<IScore>>>>;
        using UsersCallback = System::Action1<Ref<xk::Array<Ref<IUserProfile>>>>;

        static inline Ref<AuthenticateCallback> s_AuthenticateCallback;
        static inline Ref<xk::Array<Ref<IAchievementDescription>>> s_adCache;
        static inline Ref<xk::Array<Ref<IUserProfile>>> s_friends;
        static inline Ref<xk::Array<Ref<IUserProfile>>> s_users;
        static inline Ref<BoolCallback> s_ResetAchievements;
        static inline Ref<LocalUser> m_LocalUser;
        static inline Ref<xk::List<Ref<GcLeaderboard>>> m_GcBoards;

        static void Authenticate(Ref<ILocalUser> user, Ref<AuthenticateCallback> callback);
        static void Authenticate(Ref<ILocalUser> user, Ref<BoolCallback> callback);
        // Made once; refreshed while signed in and still holding the placeholder ID.
        static Ref<ILocalUser> get_localUser();
        static void LoadFriends(Ref<ILocalUser> user, Ref<BoolCallback> callback);
        static void LoadAchievementDescriptions(Ref<DescriptionsCallback> callback);
        // Only increases are reported; the answer is false for anything else.
        static void ReportProgress(Ref<System::String> id, double progress, Ref<BoolCallback> callback);
        static void LoadAchievements(Ref<AchievementsCallback> callback);
        static void ReportScore(int64_t score, Ref<System::String> board, Ref<BoolCallback> callback);
        static void LoadScores(Ref<System::String> category, Ref<ScoresCallback> callback);
        // InvalidCastException for a leaderboard that is not a Leaderboard.
        static void LoadScores(Ref<ILeaderboard> board, Ref<BoolCallback> callback);
        static bool GetLoading(Ref<ILeaderboard> board);
        // The service's own screens: the application loses focus while one shows.
        static void ShowAchievementsUI();
        static void ShowLeaderboardUI();
        static void ShowLeaderboardUI(Ref<System::String> leaderboardID, TimeScope timeScope);
        static void LoadUsers(Ref<xk::Array<Ref<System::String>>> userIDs, Ref<UsersCallback> callback);
        static Ref<ILeaderboard> CreateLeaderboard();
        static Ref<IAchievement> CreateAchievement();
        static void ResetAllAchievements(Ref<BoolCallback> callback);
        static void ShowDefaultAchievementCompletionBanner(bool value);

        // Called by the engine.
        static void AuthenticateCallbackWrapper(int32_t result, Ref<System::String> error);
        static void ClearFriends(int32_t size);
        static void SetFriends(GcUserProfileData data, int32_t index);
        static void SetFriendImage(Ref<KolviEngine::Texture2D> texture, int32_t index);
        static void TriggerFriendsCallbackWrapper(Ref<System::Object> callback, int32_t result);
        static void ClearUsers(int32_t size);
        static void SetUser(GcUserProfileData data, int32_t index);
        static void SetUserImage(Ref<KolviEngine::Texture2D> texture, int32_t index);
        static void TriggerUsersCallbackWrapper(Ref<System::Object> callback);
        static void ClearAchievementDescriptions(int32_t size);
        static void SetAchievementDescription(GcAchievementDescriptionData data, int32_t index);
        static void SetAchievementDescriptionImage(Ref<KolviEngine::Texture2D> texture, int32_t index);
        static void TriggerAchievementDescriptionCallback(Ref<System::Object> callback);
        static void AchievementCallbackWrapper(Ref<System::Object> callback, Ref<xk::Array<GcAchievementData>> result);
        static void ProgressCallbackWrapper(Ref<System::Object> callback, int32_t result);
        static void ScoreCallbackWrapper(Ref<System::Object> callback, int32_t result);
        static void ScoreLoaderCallbackWrapper(Ref<System::Object> callback, Ref<xk::Array<GcScoreData>> result);
        static void LeaderboardCallbackWrapper(Ref<System::Object> callback, int32_t result);
        static void TriggerResetAchievementCallback(int32_t result);

        static void PopulateLocalUser();
        // Stores the picture into entry `index` of `array`; outside the array it logs and stores nothing.
        static void SafeSetUserImage(Ref<xk::Array<Ref<IUserProfile>>> array, Ref<KolviEngine::Texture2D> texture,
                                     int32_t index);
        static bool VerifyAuthentication();

      private:
        static void EnsureState();
    };
} // namespace KolviEngine::SocialPlatforms::GameCenter
