/*
 * Turns the system's wall-clock time into 100-nanosecond ticks.
 */
#include "Runtime/Utilities/DateTime.h"

#include <time.h>

int64_t GetDateTimeTicksNow()
{
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    // Up to 99 nanoseconds are cut off by the division.
    return DateTime::kTicksAtPosixEpoch + (int64_t)now.tv_sec * DateTime::kTicksPerSecond + now.tv_nsec / 100;
}
