/*
 * Holds the achievement objects' constructors and text forms, together with the date helpers that
 * the game-services code shares. Dates arrive as whole Unix seconds, are kept as DateTime ticks,
 * and go back through UnixSecondsOf when DateText formats them. The shorter Achievement
 * constructors chain into the fullest one, so the fields are assigned in one place. An Achievement
 * can send its own progress through GameCenterPlatform, while an AchievementDescription only
 * carries data.
 */
#include "KolviEngine/SocialPlatforms/Achievement.h"

#include "KolviEngine/SocialPlatforms/GameCenter/GameCenterPlatform.h"
#include "KolviEngine/SocialPlatforms/SocialText.h"
#include "KolviEngine/Texture.h"
#include "xk/register.h"
#include "xk/utf8.h"

#include <chrono>
#include <cstdio>
#include <ctime>

// clang-format off
XK_BEGIN_CLASS(KolviEngine::SocialPlatforms::Achievement, "KolviEngine.GameCenterModule.dll", "KolviEngine.SocialPlatforms", "Achievement", xk::TA_Public)
    XK_IMPLEMENTS(KolviEngine::SocialPlatforms::IAchievement)
    XK_FIELD(m_Completed, xk::FA_Private)
    XK_FIELD(m_Hidden, xk::FA_Private)
    XK_FIELD(m_LastReportedDate, xk::FA_Private)
    XK_FIELD(m_ID, xk::FA_Private)
    XK_FIELD(m_PercentCompleted, xk::FA_Private)
    XK_CTOR_SIG(void(Ref<System::String>, double, bool, bool, System::DateTime))
    XK_CTOR_SIG(void(Ref<System::String>, double))
    XK_CTOR_SIG(void())
    XK_METHOD(ReportProgress, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(get_id, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
    XK_METHOD(set_id, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
    XK_METHOD(get_percentCompleted, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
    XK_METHOD(set_percentCompleted, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
    XK_METHOD(get_completed, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
    XK_METHOD(get_hidden, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
    XK_METHOD(get_lastReportedDate, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
    XK_METHOD(ToString, xk::MA_Public | xk::MA_Virtual)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::SocialPlatforms::AchievementDescription, "KolviEngine.GameCenterModule.dll", "KolviEngine.SocialPlatforms", "AchievementDescription", xk::TA_Public)
    XK_IMPLEMENTS(KolviEngine::SocialPlatforms::IAchievementDescription)
    XK_FIELD(m_Title, xk::FA_Private)
    XK_FIELD(m_Image, xk::FA_Private)
    XK_FIELD(m_AchievedDescription, xk::FA_Private)
    XK_FIELD(m_UnachievedDescription, xk::FA_Private)
    XK_FIELD(m_Hidden, xk::FA_Private)
    XK_FIELD(m_Points, xk::FA_Private)
    XK_FIELD(m_ID, xk::FA_Private)
    XK_CTOR_SIG(void(Ref<System::String>, Ref<System::String>, Ref<KolviEngine::Texture2D>, Ref<System::String>, Ref<System::String>, bool, int32_t))
    XK_METHOD(SetImage, xk::MA_Public)
    XK_METHOD(get_id, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
    XK_METHOD(get_title, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
    XK_METHOD(get_image, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
    XK_METHOD(get_achievedDescription, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
    XK_METHOD(get_unachievedDescription, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
    XK_METHOD(get_hidden, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
    XK_METHOD(get_points, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
    XK_METHOD(ToString, xk::MA_Public | xk::MA_Virtual)
XK_END_CLASS()
XK_BEGIN_INTERFACE(KolviEngine::SocialPlatforms::IAchievement, "KolviEngine.GameCenterModule.dll", "KolviEngine.SocialPlatforms", "IAchievement", xk::TA_Public)
    XK_METHOD(ReportProgress, xk::MA_Public | xk::MA_Virtual | xk::MA_Abstract)
    XK_METHOD(get_id, xk::MA_Public | xk::MA_Virtual | xk::MA_Abstract | xk::MA_SpecialName)
    XK_METHOD(set_id, xk::MA_Public | xk::MA_Virtual | xk::MA_Abstract | xk::MA_SpecialName)
    XK_METHOD(get_percentCompleted, xk::MA_Public | xk::MA_Virtual | xk::MA_Abstract | xk::MA_SpecialName)
    XK_METHOD(set_percentCompleted, xk::MA_Public | xk::MA_Virtual | xk::MA_Abstract | xk::MA_SpecialName)
    XK_METHOD(get_completed, xk::MA_Public | xk::MA_Virtual | xk::MA_Abstract | xk::MA_SpecialName)
    XK_METHOD(get_hidden, xk::MA_Public | xk::MA_Virtual | xk::MA_Abstract | xk::MA_SpecialName)
    XK_METHOD(get_lastReportedDate, xk::MA_Public | xk::MA_Virtual | xk::MA_Abstract | xk::MA_SpecialName)
XK_END_CLASS()
XK_BEGIN_INTERFACE(KolviEngine::SocialPlatforms::IAchievementDescription, "KolviEngine.GameCenterModule.dll", "KolviEngine.SocialPlatforms", "IAchievementDescription", xk::TA_Public)
    XK_METHOD(get_id, xk::MA_Public | xk::MA_Virtual | xk::MA_Abstract | xk::MA_SpecialName)
    XK_METHOD(get_title, xk::MA_Public | xk::MA_Virtual | xk::MA_Abstract | xk::MA_SpecialName)
    XK_METHOD(get_image, xk::MA_Public | xk::MA_Virtual | xk::MA_Abstract | xk::MA_SpecialName)
    XK_METHOD(get_achievedDescription, xk::MA_Public | xk::MA_Virtual | xk::MA_Abstract | xk::MA_SpecialName)
    XK_METHOD(get_unachievedDescription, xk::MA_Public | xk::MA_Virtual | xk::MA_Abstract | xk::MA_SpecialName)
    XK_METHOD(get_hidden, xk::MA_Public | xk::MA_Virtual | xk::MA_Abstract | xk::MA_SpecialName)
    XK_METHOD(get_points, xk::MA_Public | xk::MA_Virtual | xk::MA_Abstract | xk::MA_SpecialName)
XK_END_CLASS()
// clang-format on

namespace KolviEngine::SocialPlatforms
{
    namespace
    {
        // Ticks (100 ns) from 0001-01-01 to 1970-01-01.
        constexpr int64_t kUnixEpochTicks = 621355968000000000LL;
        // One tick is 100 ns, so a second holds ten million of them.
        constexpr int64_t kTicksPerSecond = 10000000LL;
        // Keeps the low 62 bits of a DateTime's data. The top two bits hold the date's kind
        // (local, UTC or unspecified) and would spoil the arithmetic if they were left in.
        constexpr uint64_t kTicksMask = 0x3FFFFFFFFFFFFFFFULL;
    } // namespace

    // Moves the Unix epoch to the tick epoch: 0 gives 621355968000000000 ticks and 1 gives
    // 621355968010000000. The earliest date it can express is -62135596800 seconds, which gives 0
    // ticks.
    System::DateTime DateFromUnixSeconds(int64_t seconds)
    {
        System::DateTime date;
        // The kind bits stay zero for dates in range, which marks the date as unspecified rather
        // than UTC.
        date._dateData = uint64_t(kUnixEpochTicks + seconds * kTicksPerSecond);
        return date;
    }

    // The inverse of DateFromUnixSeconds, except that fractions of a second are dropped. C++
    // division truncates towards zero, so dates before 1970 need their own branch: 15000000 ticks
    // after the epoch give 1, one tick before it gives -1, and exactly 10000000 ticks before it
    // also give -1.
    int64_t UnixSecondsOf(System::DateTime date)
    {
        const int64_t ticks = int64_t(date._dateData & kTicksMask);
        const int64_t since = ticks - kUnixEpochTicks;
        // Whole seconds, rounded towards the past.
        return since >= 0 ? since / kTicksPerSecond : -((-since + kTicksPerSecond - 1) / kTicksPerSecond);
    }

    System::DateTime CurrentDate()
    {
        // time() counts whole UTC seconds, so the result has no fraction and does not depend on
        // the local time zone.
        return DateFromUnixSeconds(int64_t(std::time(nullptr)));
    }

    // Formats the date as it stands, with no shift to local time. 86399 seconds after the epoch
    // reads "1970-01-01 23:59:59".
    Ref<System::String> DateText(System::DateTime date)
    {
        const int64_t ticks = int64_t(date._dateData & kTicksMask);
        // Tick zero is the minimum date, which an achievement that was never reported carries. Its
        // text is fixed, so it does not depend on how the C library handles year 1.
        if (ticks == 0)
            return SocialString("0001-01-01 00:00:00");
        std::time_t seconds = std::time_t(UnixSecondsOf(date));
        std::tm parts{};
        // gmtime_r writes into the local `parts`, so no static buffer is shared between calls. It
        // counts years from 1900 and months from 0, hence the two offsets below: tm_year 70 and
        // tm_mon 0 print as 1970-01.
        gmtime_r(&seconds, &parts);
        char text[80]; // room for every field at its widest
        std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", parts.tm_year + 1900, parts.tm_mon + 1,
                      parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
        return SocialString(text);
    }

    void Achievement::ctor(Ref<System::String> id, double percent, bool completed, bool hidden, System::DateTime date)
    {
        m_ID = id;
        m_PercentCompleted = percent;
        m_Completed = completed;
        m_Hidden = hidden;
        m_LastReportedDate = date;
    }

    void Achievement::ctor(Ref<System::String> id, double percent)
    {
        // The default DateTime is the minimum date, which DateText prints as "0001-01-01
        // 00:00:00".
        ctor(id, percent, false, false, System::DateTime());
    }

    void Achievement::ctor()
    {
        // The placeholder is the text "unknown", so a caller has to set a real ID before reporting
        // progress.
        ctor(SocialString(kPlaceholderAchievementID), 0.0);
    }

    void Achievement::ReportProgress(Ref<System::Action1<bool>> callback)
    {
        // Sends the current ID and percentage, so set_id and set_percentCompleted must come first.
        // m_Completed and m_LastReportedDate are not changed by the report.
        GameCenter::GameCenterPlatform::ReportProgress(m_ID, m_PercentCompleted, callback);
    }

    Ref<System::String> Achievement::ToString()
    {
        char percent[32];
        // %g keeps six significant digits and drops trailing zeros: 50.0 prints as "50" and
        // 33.333333 as "33.3333".
        std::snprintf(percent, sizeof percent, "%g", m_PercentCompleted);
        // True and False are spelled as .NET spells them. An ID of "a" at 50 percent, neither
        // completed nor hidden and never reported, gives "a - 50 - False - False - 0001-01-01
        // 00:00:00".
        return SocialString(xk::Utf8Of(m_ID) + " - " + percent + " - " + (m_Completed ? "True" : "False") + " - " +
                            (m_Hidden ? "True" : "False") + " - " + xk::Utf8Of(DateText(m_LastReportedDate)));
    }

    void AchievementDescription::ctor(Ref<System::String> id, Ref<System::String> title,
                                      Ref<KolviEngine::Texture2D> image, Ref<System::String> achievedDescription,
                                      Ref<System::String> unachievedDescription, bool hidden, int32_t points)
    {
        m_ID = id;
        m_Title = title;
        // The picture may also come later, through SetImage, once the service has delivered it.
        m_Image = image;
        m_AchievedDescription = achievedDescription;
        m_UnachievedDescription = unachievedDescription;
        m_Hidden = hidden;
        m_Points = points;
    }

    Ref<System::String> AchievementDescription::ToString()
    {
        // The hidden flag comes last here, after the points, and the picture has no part in the
        // text.
        return SocialString(xk::Utf8Of(m_ID) + " - " + xk::Utf8Of(m_Title) + " - " + xk::Utf8Of(m_AchievedDescription) +
                            " - " + xk::Utf8Of(m_UnachievedDescription) + " - " + std::to_string(m_Points) + " - " +
                            (m_Hidden ? "True" : "False"));
    }
} // namespace KolviEngine::SocialPlatforms
