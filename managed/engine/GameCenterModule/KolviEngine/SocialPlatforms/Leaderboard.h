#pragma once
// KolviEngine.SocialPlatforms.Score and Leaderboard: one score on a leaderboard, and a
// leaderboard as scripts load it (which players, which ranks, which time span; then its title,
// scores, size and the local player's score). Main thread.

#include "KolviEngine/SocialPlatforms/SocialInterfaces.h"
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

    class Score : public System::Object, public IScore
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
        void ReportScore(Ref<System::Action1<bool>> callback) override;

        Ref<System::String> get_leaderboardID() override { return m_LeaderboardID; }
        void set_leaderboardID(Ref<System::String> id) override { m_LeaderboardID = id; }
        int64_t get_value() override { return m_Value; }
        void set_value(int64_t value) override { m_Value = value; }
        System::DateTime get_date() override { return m_Date; }
        Ref<System::String> get_formattedValue() override { return m_FormattedValue; }
        Ref<System::String> get_userID() override { return m_UserID; }
        int32_t get_rank() override { return m_Rank; }
        // "rank - value - leaderboard ID - user ID - date".
        Ref<System::String> ToString() override;
    };

    class Leaderboard : public System::Object, public ILeaderboard
    {
        XK_CLASS(Leaderboard, System::Object)
      public:
        bool m_Loading = false;
        Ref<IScore> m_LocalUserScore;
        uint32_t m_MaxRange = 0;
        Ref<xk::Array<Ref<IScore>>> m_Scores;
        Ref<System::String> m_Title;
        Ref<xk::Array<Ref<System::String>>> m_UserIDs;
        Ref<System::String> m_ID;
        UserScope m_UserScope = UserScope::Global;
        Range m_Range;
        TimeScope m_TimeScope = TimeScope::AllTime;

        // The placeholder ID and title, global, ranks 1..10, all time, nothing loaded.
        void ctor();

        void SetUserFilter(Ref<xk::Array<Ref<System::String>>> userIDs) override { m_UserIDs = userIDs; }
        // Through the game-services platform; `loading` asks it too.
        void LoadScores(Ref<System::Action1<bool>> callback) override;
        bool get_loading() override;

        Ref<System::String> get_id() override { return m_ID; }
        void set_id(Ref<System::String> id) override { m_ID = id; }
        UserScope get_userScope() override { return m_UserScope; }
        void set_userScope(UserScope scope) override { m_UserScope = scope; }
        Range get_range() override { return m_Range; }
        void set_range(Range range) override { m_Range = range; }
        TimeScope get_timeScope() override { return m_TimeScope; }
        void set_timeScope(TimeScope scope) override { m_TimeScope = scope; }
        Ref<IScore> get_localUserScore() override { return m_LocalUserScore; }
        uint32_t get_maxRange() override { return m_MaxRange; }
        Ref<xk::Array<Ref<IScore>>> get_scores() override { return m_Scores; }
        Ref<System::String> get_title() override { return m_Title; }
        Ref<xk::Array<Ref<System::String>>> GetUserFilter() { return m_UserIDs; }

        void SetLocalUserScore(Ref<IScore> score) { m_LocalUserScore = score; }
        void SetMaxRange(uint32_t range) { m_MaxRange = range; }
        void SetScores(Ref<xk::Array<Ref<IScore>>> scores) { m_Scores = scores; }
        void SetTitle(Ref<System::String> title) { m_Title = title; }
        // "ID - title - loading - from,count - maximum range - scores - user scope - time scope - user IDs".
        Ref<System::String> ToString() override;
    };
} // namespace KolviEngine::SocialPlatforms
