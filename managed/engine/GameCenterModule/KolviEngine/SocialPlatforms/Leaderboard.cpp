/*
 * Registers the score and leaderboard types with the xk runtime, enums, range and interfaces
 * included, and implements the parts of Score and Leaderboard that are more than field access.
 * Both classes hold plain state and leave the service work to GameCenterPlatform: a score hands
 * over its value and leaderboard ID, while a leaderboard hands over itself. A script sets the
 * leaderboard's ID, scopes, range and user filter first, then calls LoadScores, then reads the
 * results from the same object. Constructors fill in placeholders, so a fresh object can be read
 * and printed before anything has been loaded.
 */
#include "KolviEngine/SocialPlatforms/Leaderboard.h"

#include "KolviEngine/SocialPlatforms/Achievement.h"
#include "KolviEngine/SocialPlatforms/GameCenter/GameCenterPlatform.h"
#include "KolviEngine/SocialPlatforms/SocialText.h"
#include "KolviEngine/SocialPlatforms/UserProfile.h"
#include "xk/register.h"
#include "xk/utf8.h"

// clang-format off
XK_BEGIN_ENUM(KolviEngine::SocialPlatforms::UserScope, "KolviEngine.GameCenterModule.dll", "KolviEngine.SocialPlatforms", "UserScope", xk::TA_Public)
    XK_ENUM_VALUE(Global) XK_ENUM_VALUE(FriendsOnly)
XK_END_CLASS()
XK_BEGIN_ENUM(KolviEngine::SocialPlatforms::TimeScope, "KolviEngine.GameCenterModule.dll", "KolviEngine.SocialPlatforms", "TimeScope", xk::TA_Public)
    XK_ENUM_VALUE(Today) XK_ENUM_VALUE(Week) XK_ENUM_VALUE(AllTime)
XK_END_CLASS()
XK_BEGIN_STRUCT(KolviEngine::SocialPlatforms::Range, "KolviEngine.GameCenterModule.dll", "KolviEngine.SocialPlatforms", "Range", xk::TA_Public | xk::TA_Sealed)
    XK_FIELD(from, xk::FA_Public)
    XK_FIELD(count, xk::FA_Public)
XK_END_CLASS()
XK_BEGIN_INTERFACE(KolviEngine::SocialPlatforms::IScore, "KolviEngine.GameCenterModule.dll", "KolviEngine.SocialPlatforms", "IScore", xk::TA_Public)
    XK_METHOD(ReportScore, xk::MA_Public | xk::MA_Virtual | xk::MA_Abstract)
    XK_METHOD(get_leaderboardID, xk::MA_Public | xk::MA_Virtual | xk::MA_Abstract | xk::MA_SpecialName)
    XK_METHOD(set_leaderboardID, xk::MA_Public | xk::MA_Virtual | xk::MA_Abstract | xk::MA_SpecialName)
    XK_METHOD(get_value, xk::MA_Public | xk::MA_Virtual | xk::MA_Abstract | xk::MA_SpecialName)
    XK_METHOD(set_value, xk::MA_Public | xk::MA_Virtual | xk::MA_Abstract | xk::MA_SpecialName)
    XK_METHOD(get_date, xk::MA_Public | xk::MA_Virtual | xk::MA_Abstract | xk::MA_SpecialName)
    XK_METHOD(get_formattedValue, xk::MA_Public | xk::MA_Virtual | xk::MA_Abstract | xk::MA_SpecialName)
    XK_METHOD(get_userID, xk::MA_Public | xk::MA_Virtual | xk::MA_Abstract | xk::MA_SpecialName)
    XK_METHOD(get_rank, xk::MA_Public | xk::MA_Virtual | xk::MA_Abstract | xk::MA_SpecialName)
XK_END_CLASS()
XK_BEGIN_INTERFACE(KolviEngine::SocialPlatforms::ILeaderboard, "KolviEngine.GameCenterModule.dll", "KolviEngine.SocialPlatforms", "ILeaderboard", xk::TA_Public)
    XK_METHOD(SetUserFilter, xk::MA_Public | xk::MA_Virtual | xk::MA_Abstract)
    XK_METHOD(LoadScores, xk::MA_Public | xk::MA_Virtual | xk::MA_Abstract)
    XK_METHOD(get_loading, xk::MA_Public | xk::MA_Virtual | xk::MA_Abstract | xk::MA_SpecialName)
    XK_METHOD(get_id, xk::MA_Public | xk::MA_Virtual | xk::MA_Abstract | xk::MA_SpecialName)
    XK_METHOD(set_id, xk::MA_Public | xk::MA_Virtual | xk::MA_Abstract | xk::MA_SpecialName)
    XK_METHOD(get_userScope, xk::MA_Public | xk::MA_Virtual | xk::MA_Abstract | xk::MA_SpecialName)
    XK_METHOD(set_userScope, xk::MA_Public | xk::MA_Virtual | xk::MA_Abstract | xk::MA_SpecialName)
    XK_METHOD(get_range, xk::MA_Public | xk::MA_Virtual | xk::MA_Abstract | xk::MA_SpecialName)
    XK_METHOD(set_range, xk::MA_Public | xk::MA_Virtual | xk::MA_Abstract | xk::MA_SpecialName)
    XK_METHOD(get_timeScope, xk::MA_Public | xk::MA_Virtual | xk::MA_Abstract | xk::MA_SpecialName)
    XK_METHOD(set_timeScope, xk::MA_Public | xk::MA_Virtual | xk::MA_Abstract | xk::MA_SpecialName)
    XK_METHOD(get_localUserScore, xk::MA_Public | xk::MA_Virtual | xk::MA_Abstract | xk::MA_SpecialName)
    XK_METHOD(get_maxRange, xk::MA_Public | xk::MA_Virtual | xk::MA_Abstract | xk::MA_SpecialName)
    XK_METHOD(get_scores, xk::MA_Public | xk::MA_Virtual | xk::MA_Abstract | xk::MA_SpecialName)
    XK_METHOD(get_title, xk::MA_Public | xk::MA_Virtual | xk::MA_Abstract | xk::MA_SpecialName)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::SocialPlatforms::Score, "KolviEngine.GameCenterModule.dll", "KolviEngine.SocialPlatforms", "Score", xk::TA_Public)
    XK_IMPLEMENTS(KolviEngine::SocialPlatforms::IScore)
    XK_FIELD(m_Date, xk::FA_Private)
    XK_FIELD(m_FormattedValue, xk::FA_Private)
    XK_FIELD(m_UserID, xk::FA_Private)
    XK_FIELD(m_Rank, xk::FA_Private)
    XK_FIELD(m_LeaderboardID, xk::FA_Private)
    XK_FIELD(m_Value, xk::FA_Private)
    XK_CTOR_SIG(void(Ref<System::String>, int64_t, Ref<System::String>, System::DateTime, Ref<System::String>, int32_t))
    XK_CTOR_SIG(void(Ref<System::String>, int64_t))
    XK_CTOR_SIG(void())
    XK_METHOD(ReportScore, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(get_leaderboardID, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
    XK_METHOD(set_leaderboardID, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
    XK_METHOD(get_value, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
    XK_METHOD(set_value, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
    XK_METHOD(get_date, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
    XK_METHOD(get_formattedValue, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
    XK_METHOD(get_userID, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
    XK_METHOD(get_rank, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
    XK_METHOD(ToString, xk::MA_Public | xk::MA_Virtual)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::SocialPlatforms::Leaderboard, "KolviEngine.GameCenterModule.dll", "KolviEngine.SocialPlatforms", "Leaderboard", xk::TA_Public)
    XK_IMPLEMENTS(KolviEngine::SocialPlatforms::ILeaderboard)
    XK_FIELD(m_Loading, xk::FA_Private)
    XK_FIELD(m_LocalUserScore, xk::FA_Private)
    XK_FIELD(m_MaxRange, xk::FA_Private)
    XK_FIELD(m_Scores, xk::FA_Private)
    XK_FIELD(m_Title, xk::FA_Private)
    XK_FIELD(m_UserIDs, xk::FA_Private)
    XK_FIELD(m_ID, xk::FA_Private)
    XK_FIELD(m_UserScope, xk::FA_Private)
    XK_FIELD(m_Range, xk::FA_Private)
    XK_FIELD(m_TimeScope, xk::FA_Private)
    XK_CTOR()
    XK_METHOD(SetUserFilter, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(LoadScores, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(get_loading, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
    XK_METHOD(get_id, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
    XK_METHOD(set_id, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
    XK_METHOD(get_userScope, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
    XK_METHOD(set_userScope, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
    XK_METHOD(get_range, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
    XK_METHOD(set_range, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
    XK_METHOD(get_timeScope, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
    XK_METHOD(set_timeScope, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
    XK_METHOD(get_localUserScore, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
    XK_METHOD(get_maxRange, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
    XK_METHOD(get_scores, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
    XK_METHOD(get_title, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
    XK_METHOD(GetUserFilter, xk::MA_Public)
    XK_METHOD(SetLocalUserScore, xk::MA_Public)
    XK_METHOD(SetMaxRange, xk::MA_Public)
    XK_METHOD(SetScores, xk::MA_Public)
    XK_METHOD(SetTitle, xk::MA_Public)
    XK_METHOD(ToString, xk::MA_Public | xk::MA_Virtual)
XK_END_CLASS()
    // clang-format on

    namespace KolviEngine::SocialPlatforms
{
    // The full constructor, which the two shorter ones end in, so a new field needs its starting
    // value set only here. It stores the arguments as given, with no check on the rank or the ID.
    // Date, user ID, formatted value and rank have no setter in this class, so this is where they
    // normally get their values.
    void Score::ctor(Ref<System::String> leaderboardID, int64_t value, Ref<System::String> userID,
                     System::DateTime date, Ref<System::String> formattedValue, int32_t rank)
    {
        m_LeaderboardID = leaderboardID;
        m_Value = value;
        m_UserID = userID;
        m_Date = date;
        m_FormattedValue = formattedValue;
        m_Rank = rank;
    }

    // For a score that a script is about to report: only the leaderboard and the value are known
    // yet. Rank -1 marks it as unranked, since real ranks start at 1. The date is taken when the
    // object is built, not when it is reported, so a score kept for a while still carries its
    // creation time.
    void Score::ctor(Ref<System::String> leaderboardID, int64_t value)
    {
        ctor(leaderboardID, value, SocialString(kPlaceholderID), CurrentDate(), SocialString(""), -1);
    }

    void Score::ctor()
    {
        // Goes through the two-argument form, so a default score also gets the placeholder user,
        // the current date and rank -1. Call set_leaderboardID and set_value before reporting it.
        ctor(SocialString(kPlaceholderLeaderboardID), 0);
    }

    void Score::ReportScore(Ref<System::Action1<bool>> callback)
    {
        // Only the value and the leaderboard ID go out. User ID, date, rank and formatted value
        // stay behind, and because the score object itself is not passed, this call gives the
        // platform nothing through which to update them. The outcome is left to the callback.
        GameCenter::GameCenterPlatform::ReportScore(m_Value, m_LeaderboardID, callback);
    }

    Ref<System::String> Score::ToString()
    {
        // The rank comes first and the raw value is printed, not m_FormattedValue. A score built
        // with ID "board" and value 50 gives "-1 - 50 - board - 0 - " followed by the date text,
        // where -1 is the missing rank and 0 the placeholder user ID.
        return SocialString(std::to_string(m_Rank) + " - " + std::to_string(m_Value) + " - " +
                            xk::Utf8Of(m_LeaderboardID) + " - " + xk::Utf8Of(m_UserID) + " - " +
                            xk::Utf8Of(DateText(m_Date)));
    }

    // Sets every field, so that no reference is left unset and the getters return usable objects
    // before the first load. The ID is a placeholder too: set_id has to be called before
    // LoadScores to name a real leaderboard.
    void Leaderboard::ctor()
    {
        m_ID = SocialString(kPlaceholderLeaderboardID);
        m_Title = SocialString(kPlaceholderLeaderboardID);
        m_UserScope = UserScope::Global;
        // First rank and number of ranks, not first and last: {1, 10} covers ranks 1 to 10, and
        // the next page would be {11, 10}. A default Range is {0, 0}, so this line is what gives a
        // new leaderboard a non-empty request.
        m_Range = Range{1, 10};
        m_TimeScope = TimeScope::AllTime;
        m_Loading = false;
        // A stand-alone score with value 0 and rank -1, so get_localUserScore gives an object even
        // when nothing has been loaded. Check the rank, not the value, to tell it from a real
        // score of 0.
        m_LocalUserScore = xk::New<Score>(SocialString(kPlaceholderLeaderboardID), int64_t(0));
        m_MaxRange = 0;
        // Empty arrays, not null ones, so callers can take the length or loop over the scores and
        // the user filter straight away. SetScores and SetUserFilter replace the whole array
        // later.
        m_Scores = xk::Array<Ref<IScore>>::New(0);
        m_UserIDs = xk::Array<Ref<System::String>>::New(0);
    }

    void Leaderboard::LoadScores(Ref<System::Action1<bool>> callback)
    {
        // Passes the leaderboard itself, so the platform can read the request from its getters and
        // put the results back through SetScores, SetTitle, SetMaxRange and SetLocalUserScore.
        // Nothing is returned here; completion is reported through the callback, and the request
        // fields should be set before this call.
        GameCenter::GameCenterPlatform::LoadScores(this, callback);
    }

    bool Leaderboard::get_loading()
    {
        // The platform is asked about this particular leaderboard on each call; the m_Loading
        // field is not read here.
        return GameCenter::GameCenterPlatform::GetLoading(this);
    }

    // Prints counts for the scores and the user filter, not their contents, and the scopes as
    // their enum numbers. The loading part comes from the m_Loading field, so building the text
    // makes no platform call.
    Ref<System::String> Leaderboard::ToString()
    {
        // A fresh leaderboard gives "Invalid - Invalid - False - 1,10 - 0 - 0 - 0 - 2 - 0"; the 2
        // is TimeScope::AllTime. Both array references are tested first because their setters
        // accept any reference, and a null one counts as 0 entries. The parentheses around each
        // conditional are needed, since + binds tighter than ?: and would otherwise pull the
        // preceding text into the condition.
        return SocialString(xk::Utf8Of(m_ID) + " - " + xk::Utf8Of(m_Title) + " - " + (m_Loading ? "True" : "False") +
                            " - " + std::to_string(m_Range.from) + "," + std::to_string(m_Range.count) + " - " +
                            std::to_string(m_MaxRange) + " - " +
                            std::to_string(m_Scores.raw() ? m_Scores->get_Length() : 0) + " - " +
                            std::to_string(int32_t(m_UserScope)) + " - " + std::to_string(int32_t(m_TimeScope)) +
                            " - " + std::to_string(m_UserIDs.raw() ? m_UserIDs->get_Length() : 0));
    }
} // namespace KolviEngine::SocialPlatforms
