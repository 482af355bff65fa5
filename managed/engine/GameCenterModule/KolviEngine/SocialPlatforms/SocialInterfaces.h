/*
 * Declares the interfaces, enums and rank range through which scripts deal with players,
 * achievements, scores and leaderboards without naming the concrete classes. Calls that involve
 * the service return nothing and take a callback, while the getters read what the object currently
 * holds. Setters appear only for what a caller chooses, such as IDs, a score's value or a
 * leaderboard's filters; results have getters alone.
 */
#pragma once
// The read-only faces of the game services' social classes, as scripts and the platform see
// them: a player's profile, the local player, an achievement and its description, a score and
// a leaderboard (KolviEngine.SocialPlatforms, image "KolviEngine.GameCenterModule.dll").
// Main thread.

#include "xk/actions.h"
#include "xk/array.h"
#include "xk/corlib.h"
#include "xk/object.h"
#include "xk/string.h"

#include <cstdint>

namespace KolviEngine
{
    // Used below only inside Ref in declarations, so a forward declaration is enough. Code that
    // creates a texture includes KolviEngine/Texture.h, as UserProfile.cpp does.
    class Texture2D;
}

namespace KolviEngine::SocialPlatforms
{
    using xk::Ref;

    // Zero means Online, so a zeroed value would read as a player who is present; UserProfile
    // therefore starts at Offline explicitly. The numbers show up in UserProfile::ToString.
    enum class UserState : int32_t
    {
        Online = 0,
        OnlineAndAway = 1,
        OnlineAndBusy = 2,
        Offline = 3,
        Playing = 4,
    };

    enum class UserScope : int32_t
    {
        Global = 0,
        FriendsOnly = 1,
    };

    // Zero is Today, while a new Leaderboard asks for AllTime, so the default has to be set by
    // name and not left to zeroing.
    enum class TimeScope : int32_t
    {
        Today = 0,
        Week = 1,
        AllTime = 2,
    };

    // Ranks `from` (1 is the best) onwards, `count` of them.
    struct Range
    {
        XK_STRUCT(Range)
        int32_t from = 0;
        // A length, not the last rank: from 11 with count 10 covers ranks 11 to 20.
        int32_t count = 0;
    };

    // Getters only; the matching setters are on UserProfile, so code that holds just this
    // interface cannot change a profile.
    class IUserProfile
    {
        XK_INTERFACE(IUserProfile)
      public:
        virtual Ref<System::String> get_userName() = 0;
        virtual Ref<System::String> get_id() = 0;
        virtual bool get_isFriend() = 0;
        virtual UserState get_state() = 0;
        virtual Ref<KolviEngine::Texture2D> get_image() = 0;
    };

    // The local player: a profile (its getters are repeated here) that signs in and has friends.
    class ILocalUser
    {
        XK_INTERFACE(ILocalUser)
      public:
        // ILocalUser does not derive from IUserProfile, hence the repeated getters. LocalUser
        // inherits both, and its one override of each getter serves the two interfaces.
        virtual Ref<System::String> get_userName() = 0;
        virtual Ref<System::String> get_id() = 0;
        virtual bool get_isFriend() = 0;
        virtual UserState get_state() = 0;
        virtual Ref<KolviEngine::Texture2D> get_image() = 0;
        virtual void Authenticate(Ref<System::Action1<bool>> callback) = 0;
        virtual void Authenticate(Ref<System::Action2<bool, Ref<System::String>>> callback) = 0;
        // The callback carries only a bool; the friends themselves are read from get_friends.
        virtual void LoadFriends(Ref<System::Action1<bool>> callback) = 0;
        virtual Ref<xk::Array<Ref<IUserProfile>>> get_friends() = 0;
        virtual bool get_authenticated() = 0;
        virtual bool get_underage() = 0;
    };

    class IAchievement
    {
        XK_INTERFACE(IAchievement)
      public:
        virtual void ReportProgress(Ref<System::Action1<bool>> callback) = 0;
        virtual Ref<System::String> get_id() = 0;
        virtual void set_id(Ref<System::String> id) = 0;
        virtual double get_percentCompleted() = 0;
        virtual void set_percentCompleted(double value) = 0;
        virtual bool get_completed() = 0;
        virtual bool get_hidden() = 0;
        virtual System::DateTime get_lastReportedDate() = 0;
    };

    class IAchievementDescription
    {
        XK_INTERFACE(IAchievementDescription)
      public:
        virtual Ref<System::String> get_id() = 0;
        virtual Ref<System::String> get_title() = 0;
        virtual Ref<KolviEngine::Texture2D> get_image() = 0;
        virtual Ref<System::String> get_achievedDescription() = 0;
        virtual Ref<System::String> get_unachievedDescription() = 0;
        virtual bool get_hidden() = 0;
        virtual int32_t get_points() = 0;
    };

    // A caller may change just the leaderboard ID and the value, the two things ReportScore sends
    // in Score.
    class IScore
    {
        XK_INTERFACE(IScore)
      public:
        virtual void ReportScore(Ref<System::Action1<bool>> callback) = 0;
        virtual Ref<System::String> get_leaderboardID() = 0;
        virtual void set_leaderboardID(Ref<System::String> id) = 0;
        virtual int64_t get_value() = 0;
        virtual void set_value(int64_t value) = 0;
        virtual System::DateTime get_date() = 0;
        virtual Ref<System::String> get_formattedValue() = 0;
        virtual Ref<System::String> get_userID() = 0;
        virtual int32_t get_rank() = 0;
    };

    // The members with setters, together with the user filter, describe the request and belong
    // before LoadScores. Local score, maximum range, scores and title are its results.
    class ILeaderboard
    {
        XK_INTERFACE(ILeaderboard)
      public:
        // Write-only through this interface; the concrete Leaderboard offers GetUserFilter to read
        // it back.
        virtual void SetUserFilter(Ref<xk::Array<Ref<System::String>>> userIDs) = 0;
        virtual void LoadScores(Ref<System::Action1<bool>> callback) = 0;
        virtual bool get_loading() = 0;
        virtual Ref<System::String> get_id() = 0;
        virtual void set_id(Ref<System::String> id) = 0;
        virtual UserScope get_userScope() = 0;
        virtual void set_userScope(UserScope scope) = 0;
        virtual Range get_range() = 0;
        virtual void set_range(Range range) = 0;
        virtual TimeScope get_timeScope() = 0;
        virtual void set_timeScope(TimeScope scope) = 0;
        virtual Ref<IScore> get_localUserScore() = 0;
        virtual uint32_t get_maxRange() = 0;
        virtual Ref<xk::Array<Ref<IScore>>> get_scores() = 0;
        virtual Ref<System::String> get_title() = 0;
    };
} // namespace KolviEngine::SocialPlatforms

// These stand outside the namespace with fully qualified names. The matching value tables are in
// UserProfile.cpp for UserState and in Leaderboard.cpp for the two scopes.
XK_ENUM_DECL(KolviEngine::SocialPlatforms::UserState)
XK_ENUM_DECL(KolviEngine::SocialPlatforms::UserScope)
XK_ENUM_DECL(KolviEngine::SocialPlatforms::TimeScope)
