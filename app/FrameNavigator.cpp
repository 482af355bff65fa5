/*
 * Turns typed text into a frame number in two steps: parsing takes a whole number of whatever
 * size, then clamping brings it into range.
 */
#include "app/FrameNavigator.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

namespace studio
{
    bool ParseFrameNumber(std::string_view text, int64_t& n)
    {
        while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
            text.remove_prefix(1);
        while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
            text.remove_suffix(1);
        // from_chars reads a minus sign but rejects a plus.
        if (!text.empty() && text.front() == '+')
            text.remove_prefix(1);
        if (text.empty())
            return false;
        const char* end = text.data() + text.size();
        auto [ptr, ec] = std::from_chars(text.data(), end, n);
        // On overflow from_chars still moves ptr past all the digits, so ptr == end rules out
        // trailing junk.
        if (ec == std::errc::result_out_of_range && ptr == end)
        {
            // A whole number beyond any frame count clamps like any other.
            n = text.front() == '-' ? INT64_MIN : INT64_MAX;
            return true;
        }
        return ec == std::errc() && ptr == end;
    }

    EditStatus FrameNavigator::JumpTarget(std::string_view text, int32_t frameCount, int32_t& frame)
    {
        int64_t n = 0;
        if (!ParseFrameNumber(text, n))
            return EditStatus::BadArgument;
        // Clamped in 64 bits before narrowing; with no frames the upper bound stays 1.
        frame = static_cast<int32_t>(std::clamp<int64_t>(n, 1, std::max(frameCount, 1)));
        return EditStatus::Done;
    }
} // namespace studio
