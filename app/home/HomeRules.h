#pragma once
// The home screen's small rules as pure functions: which reveal groups a page turn plays (and
// the page slider's value after each), which visit range asks for a store rating, and the age
// gate's keypad and year check.
//
// Thread: any.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace home
{
    struct PageTurnPlan
    {
        bool resetAll = false;          // every group is reset first
        std::vector<int32_t> groups;    // shown in this order, 0.1 s apart
        std::vector<float> sliderSteps; // the page slider's value before each wait (empty: untouched)
    };
    // After the page number was increased (forward) or decreased to `page`.
    PageTurnPlan PlanPageTurn(int32_t page, bool forward);

    // Visit thresholds of the rating prompt.
    inline constexpr int32_t kRatingThresholds[3] = {5, 10, 20};
    // The visit range (0, 1, 2) whose prompt shows at `visits`, or -1: above the third
    // threshold the third range, strictly between thresholds the lower one; at a threshold
    // none. A range asks once (`asked`), and never after a rating (`rated`).
    int32_t RatingRange(int32_t visits, bool rated, const std::array<bool, 3>& asked);

    // The age gate's four digit labels.
    class AgeGateDigits
    {
      public:
        // The digit goes into the first empty label; true when it filled the fourth (the year
        // is complete). A press with all four filled changes nothing.
        bool Enter(int32_t digit);
        // Clears the last filled label.
        void Delete();
        void Clear() { m_Digits = {}; }
        const std::array<std::string, 4>& Labels() const { return m_Digits; }
        // The year the four labels spell; -1 unless all are filled with digits.
        int32_t Year() const;

      private:
        std::array<std::string, 4> m_Digits;
    };

    // The gate passes adults only: a year from 1900 to `currentYear` with currentYear - year
    // >= 18. Years before 1900 or after the current year are refused as not plausible.
    bool AgeGatePasses(int32_t year, int32_t currentYear);

    // Links the gate may open: https addresses and the support mailto.
    bool IsAllowedExternalLink(const std::string& url);

    // The last-saved label of the legacy project's button: the stored time, ISO 8601 as the
    // project store writes it ("2026-12-19T17:13:25+01:00"; "Z" or no offset too, seconds
    // optional) and then the invariant "MM/dd/yyyy HH:mm:ss", shown as "19 Dec 2026 17:13" in
    // the time the text was written in. Empty for a text neither reads (the label is skipped),
    // and for dates and times out of range.
    std::string LastSavedLabel(const std::string& stored);
} // namespace home
