#pragma once
// Calendar time as a 64-bit count of 100-nanosecond ticks since 0001-01-01
// 00:00:00 UTC (proleptic Gregorian), the format used by managed code.

#include <cstdint>

struct DateTime
{
    // Ticks at 1970-01-01 00:00:00 UTC.
    static constexpr int64_t kTicksAtPosixEpoch = 621355968000000000LL;
    static constexpr int64_t kTicksPerSecond = 10000000LL;
    static constexpr int64_t kTicksPerMillisecond = 10000LL;

    int64_t ticks = 0;

    constexpr DateTime() = default;
    constexpr explicit DateTime(int64_t t) : ticks(t) {}

    static constexpr DateTime FromPosixSeconds(int64_t seconds)
    {
        return DateTime(seconds * kTicksPerSecond + kTicksAtPosixEpoch);
    }
    // Whole seconds, truncated toward zero as the division does.
    constexpr int64_t ToPosixSeconds() const { return (ticks - kTicksAtPosixEpoch) / kTicksPerSecond; }
    constexpr int64_t ToPosixMilliseconds() const { return (ticks - kTicksAtPosixEpoch) / kTicksPerMillisecond; }

    constexpr bool operator==(const DateTime& o) const { return ticks == o.ticks; }
    constexpr bool operator<(const DateTime& o) const { return ticks < o.ticks; }
};

// The current time of day (UTC) in DateTime ticks. Reads the wall clock, not
// the replaceable process clock.
int64_t GetDateTimeTicksNow();
