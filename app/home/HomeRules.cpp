/*
 * Decides what a page turn plays, when a rating prompt is due, whether a year passes the age gate,
 * which links may open and how a saved time is shown. Nothing here reads a clock or a preference:
 * the visit count, the asked flags and the current year come in as arguments. The digit labels are
 * the one state kept between calls, and the year they spell is in the form the age check takes. A
 * stored time goes through one of two readers and then a shared range check before its label is
 * printed.
 */
#include "app/home/HomeRules.h"

#include <cctype>
#include <cstdio>

namespace home
{
    // A page with no entry for its direction gives the default plan: no reset, no groups and no
    // slider steps.
    PageTurnPlan PlanPageTurn(int32_t page, bool forward)
    {
        PageTurnPlan plan;
        auto groups = [&](std::initializer_list<int32_t> list, int32_t divisor, bool slider)
        {
            plan.resetAll = true;
            plan.groups = list;
            int32_t c = 0;
            for (size_t i = 0; i < plan.groups.size(); ++i)
            {
                ++c;
                // This is integer division, so the slider stays at 0 until the last group: four
                // groups with divisor 4 give 0, 0, 0, 1. That shape needs a divisor equal to the
                // number of groups.
                if (slider)
                    plan.sliderSteps.push_back(float(c / divisor));
            }
        };
        if (forward)
        {
            if (page == 2)
                groups({0, 1, 2}, 4, false);
            else if (page == 4)
                groups({3, 4, 5}, 4, false);
            else if (page == 7)
                groups({6, 7, 8, 9}, 4, true);
        }
        else
        {
            if (page == 3)
                groups({0, 1, 2}, 3, true);
            else if (page == 6)
                groups({3, 4, 5}, 3, true);
        }
        return plan;
    }

    int32_t RatingRange(int32_t v, bool rated, const std::array<bool, 3>& asked)
    {
        if (rated)
            return -1;
        const int32_t t1 = kRatingThresholds[0], t2 = kRatingThresholds[1], t3 = kRatingThresholds[2];
        // The comparisons are strict on both sides, so visits 5, 10 and 20 fall through to the
        // final -1. A range that was passed without asking is not made up later: visit 11 gives
        // range 1 whatever asked[0] holds.
        if (v > t3)
            return asked[2] ? -1 : 2;
        if (v > t2 && v < t3)
            return asked[1] ? -1 : 1;
        if (v > t1 && v < t2)
            return asked[0] ? -1 : 0;
        return -1;
    }

    bool AgeGateDigits::Enter(int32_t digit)
    {
        if (digit < 0 || digit > 9)
            return false;
        const std::string text(1, char('0' + digit));
        // Filling one of the first three labels returns false because the year is still
        // incomplete. Getting past the loop means those three are full, and the fourth decides.
        for (int i = 0; i < 3; ++i)
            if (m_Digits[i].empty())
            {
                m_Digits[i] = text;
                return false;
            }
        if (!m_Digits[3].empty())
            return false;
        m_Digits[3] = text;
        return true;
    }

    void AgeGateDigits::Delete()
    {
        // Labels fill from the left, so the rightmost filled one is the latest press. With none
        // filled nothing changes.
        for (int i = 3; i >= 0; --i)
            if (!m_Digits[i].empty())
            {
                m_Digits[i].clear();
                return;
            }
    }

    int32_t AgeGateDigits::Year() const
    {
        int32_t year = 0;
        for (const std::string& d : m_Digits)
        {
            // The size test comes first, so d[0] is not read from an empty label.
            if (d.size() != 1 || !std::isdigit(static_cast<unsigned char>(d[0])))
                return -1;
            year = year * 10 + (d[0] - '0');
        }
        return year;
    }

    bool AgeGatePasses(int32_t year, int32_t currentYear)
    {
        // Only year numbers are compared: in 2026, 2008 gives 18 and passes, 2009 gives 17 and
        // does not. The range tests run first, which also keeps the subtraction from overflowing.
        return year >= 1900 && year <= currentYear && currentYear - year >= 18;
    }

    bool IsAllowedExternalLink(const std::string& url)
    {
        auto startsWith = [&](const char* prefix)
        {
            size_t i = 0;
            // The link's characters are lowered but the prefix is not, so prefixes must be written
            // in lower case.
            for (; prefix[i] != '\0'; ++i)
                if (i >= url.size() || std::tolower(static_cast<unsigned char>(url[i])) != prefix[i])
                    return false;
            return true;
        };
        if (startsWith("https://"))
            return url.size() > 8 && url.find_first_of(" \t\r\n") == std::string::npos;
        // Spaces are accepted here, but a line break could begin another mail header.
        return startsWith("mailto:") && url.find_first_of("\r\n") == std::string::npos;
    }

    namespace
    {
        // Reads `width` digits at `at` into `out`; false unless all are digits.
        bool Digits(const std::string& text, size_t at, size_t width, int32_t& out)
        {
            // Checked before any read, so a caller may pass a position past the end. After a
            // false, `out` can hold a partial number.
            if (at + width > text.size())
                return false;
            out = 0;
            for (size_t i = at; i < at + width; ++i)
            {
                if (text[i] < '0' || text[i] > '9')
                    return false;
                out = out * 10 + (text[i] - '0');
            }
            return true;
        }

        struct Stamp
        {
            int32_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
        };

        bool DaysFit(const Stamp& t)
        {
            static const int32_t kDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
            // The month must be in range before it indexes kDays here and the month names later.
            // Second 60 admits a leap second.
            if (t.year < 1 || t.month < 1 || t.month > 12 || t.day < 1 || t.hour > 23 || t.minute > 59 || t.second > 60)
                return false;
            const bool leap = (t.year % 4 == 0 && t.year % 100 != 0) || t.year % 400 == 0;
            return t.day <= (t.month == 2 && !leap ? 28 : kDays[t.month - 1]);
        }

        // "YYYY-MM-DDTHH:MM[:SS][.fff][Z|+HH:MM|-HH:MM]".
        bool ReadIso(const std::string& s, Stamp& t)
        {
            // The size test has to precede the direct indexing, which reaches s[13].
            if (!Digits(s, 0, 4, t.year) || s.size() < 16 || s[4] != '-' || !Digits(s, 5, 2, t.month) || s[7] != '-' ||
                !Digits(s, 8, 2, t.day) || (s[10] != 'T' && s[10] != ' ') || !Digits(s, 11, 2, t.hour) ||
                s[13] != ':' || !Digits(s, 14, 2, t.minute))
                return false;
            size_t i = 16;
            if (i < s.size() && s[i] == ':')
            {
                if (!Digits(s, i + 1, 2, t.second))
                    return false;
                i += 3;
                if (i < s.size() && s[i] == '.')
                {
                    ++i;
                    const size_t first = i;
                    while (i < s.size() && s[i] >= '0' && s[i] <= '9')
                        ++i;
                    if (i == first)
                        return false;
                }
            }
            int32_t oh = 0, om = 0;
            if (i == s.size())
                return true;
            if (s[i] == 'Z')
                return i + 1 == s.size();
            // The offset must be exactly the last six characters, so "+01" or trailing text fails.
            // It is checked but not applied to the time.
            if ((s[i] == '+' || s[i] == '-') && i + 6 == s.size() && Digits(s, i + 1, 2, oh) && s[i + 3] == ':' &&
                Digits(s, i + 4, 2, om))
                return oh <= 14 && om <= 59;
            return false;
        }

        // "MM/dd/yyyy HH:mm:ss".
        bool ReadInvariant(const std::string& s, Stamp& t)
        {
            return s.size() == 19 && Digits(s, 0, 2, t.month) && s[2] == '/' && Digits(s, 3, 2, t.day) && s[5] == '/' &&
                   Digits(s, 6, 4, t.year) && s[10] == ' ' && Digits(s, 11, 2, t.hour) && s[13] == ':' &&
                   Digits(s, 14, 2, t.minute) && s[16] == ':' && Digits(s, 17, 2, t.second);
        }
    } // namespace

    std::string LastSavedLabel(const std::string& stored)
    {
        Stamp t;
        // A failed ISO read can leave fields filled ("12/19/2026 17:13:25" stops with year 12), so
        // the second reader starts from a blank stamp.
        if (!(ReadIso(stored, t) || (t = Stamp{}, ReadInvariant(stored, t))) || !DaysFit(t))
            return std::string();
        static const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
        char text[64]; // room for every field at its widest
        std::snprintf(text, sizeof text, "%d %s %04d %02d:%02d", t.day, kMonths[t.month - 1], t.year, t.hour, t.minute);
        return text;
    }
} // namespace home
