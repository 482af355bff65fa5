#pragma once
// KolviEngine.SocialPlatforms.Score and Leaderboard: one score on a leaderboard, and a
// leaderboard as scripts load it (which players, which ranks, which time span; then its title,
// scores, size and the local player's score). Main thread.

#include "xk/actions.h"
#include "xk/array.h"
#include "xk/corlib.h"
#include "xk/object.h"
#include "xk/string.h"

#include <cstdint>

namespace KolviEngine::SocialPlatforms
{
    using xk::Ref;

    inline constexpr const char* kPlaceholderLeaderboardID = "Invalid";

    enum class UserScope : int32_t
    {
        Global = 0,
        FriendsOnly = 1,
    };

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
        int32_t count = 0;
    };

    class Score : public System::Object
    {
        XK_CLASS(Score, System::Object)
      public:
        System::DateTime m_Date;
        Ref<System::String> m_FormattedValue;
        Ref<System::String> m_UserID;
        int32_t m_Rank = 0;
        Ref<System::String> m_LeaderboardID;
        int64_t m_Value = 0;

        void ctor(Ref<System::String> leaderboardID, int64_t value, Ref<System::String> userID, System::DateTime date,
                  Ref<System::String> formattedValue, int32_t rank);
        // The placeholder user, now, no formatted value, rank -1.
        void ctor(Ref<System::String> leaderboardID, int64_t value);
        // The placeholder leaderboard and 0.
        void ctor();

        // Through the game-services platform.
        void ReportScore(Ref<System::Action1<bool>> callback);

        Ref<System::String> get_leaderboardID() { return m_LeaderboardID; }
        void set_leaderboardID(Ref<System::String> id) { m_LeaderboardID = id; }
        int64_t get_value() { return m_Value; }
        void set_value(int64_t value) { m_Value = value; }
        System::DateTime get_date() { return m_Date; }
        Ref<System::String> get_formattedValue() { return m_FormattedValue; }
        Ref<System::String> get_userID() { return m_UserID; }
        int32_t get_rank() { return m_Rank; }
        // "rank - value - leaderboard ID - user ID - date".
        Ref<System::String> ToString() override;
    };

    class Leaderboard : public System::Object
    {
        XK_CLASS(Leaderboard, System::Object)
      public:
        bool m_Loading = false;
        Ref<Score> m_LocalUserScore;
        uint32_t m_MaxRange = 0;
        Ref<xk::Array<Ref<Score>>> m_Scores;
        Ref<System::String> m_Title;
        Ref<xk::Array<Ref<System::String>>> m_UserIDs;
        Ref<System::String> m_ID;
        UserScope m_UserScope = UserScope::Global;
        Range m_Range;
        TimeScope m_TimeScope = TimeScope::AllTime;

        // The placeholder ID and title, global, ranks 1..10, all time, nothing loaded.
        void ctor();

        void SetUserFilter(Ref<xk::Array<Ref<System::String>>> userIDs) { m_UserIDs = userIDs; }
        // Through the game-services platform; `loading` asks it too.
        void LoadScores(Ref<System::Action1<bool>> callback);
        bool get_loading();

        Ref<System::String> get_id() { return m_ID; }
        void set_id(Ref<System::String> id) { m_ID = id; }
        UserScope get_userScope() { return m_UserScope; }
        void set_userScope(UserScope scope) { m_UserScope = scope; }
        Range get_range() { return m_Range; }
        void set_range(Range range) { m_Range = range; }
        TimeScope get_timeScope() { return m_TimeScope; }
        void set_timeScope(TimeScope scope) { m_TimeScope = scope; }
        Ref<Score> get_localUserScore() { return m_LocalUserScore; }
        uint32_t get_maxRange() { return m_MaxRange; }
        Ref<xk::Array<Ref<Score>>> get_scores() { return m_Scores; }
        Ref<System::String> get_title() { return m_Title; }
        Ref<xk::Array<Ref<System::String>>> GetUserFilter() { return m_UserIDs; }

        void SetLocalUserScore(Ref<Score> score) { m_LocalUserScore = score; }
        void SetMaxRange(uint32_t range) { m_MaxRange = range; }
        void SetScores(Ref<xk::Array<Ref<Score>>> scores) { m_Scores = scores; }
        void SetTitle(Ref<System::String> title) { m_Title = title; }
        // "ID - title - loading - from,count - maximum range - scores - user scope - time scope - user IDs".
        Ref<System::String> ToString() override;
    };
} // namespace KolviEngine::SocialPlatforms

XK_ENUM_DECL(KolviEngine::SocialPlatforms::UserScope)
XK_ENUM_DECL(KolviEngine::SocialPlatforms::TimeScope)
