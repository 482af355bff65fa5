#include "app/home/HomeRules.h"

#include <cctype>

namespace home
{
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
            if (d.size() != 1 || !std::isdigit(static_cast<unsigned char>(d[0])))
                return -1;
            year = year * 10 + (d[0] - '0');
        }
        return year;
    }

    bool AgeGatePasses(int32_t year, int32_t currentYear)
    {
        return year >= 1900 && year <= currentYear && currentYear - year >= 18;
    }

    bool IsAllowedExternalLink(const std::string& url)
    {
        auto startsWith = [&](const char* prefix)
        {
            size_t i = 0;
            for (; prefix[i] != '\0'; ++i)
                if (i >= url.size() || std::tolower(static_cast<unsigned char>(url[i])) != prefix[i])
                    return false;
            return true;
        };
        if (startsWith("https://"))
            return url.size() > 8 && url.find_first_of(" \t\r\n") == std::string::npos;
        return startsWith("mailto:") && url.find_first_of("\r\n") == std::string::npos;
    }
} // namespace home
