#include "KolviEngine/SystemClock.h"

#include "xk/register.h"

#include <ctime>

// clang-format off
XK_BEGIN_CLASS(KolviEngine::SystemClock, "KolviEngine.CoreModule.dll", "KolviEngine", "SystemClock", xk::TA_Public | xk::TA_Abstract | xk::TA_Sealed)
    XK_STATIC_FIELD(s_Epoch, xk::FA_Private)
    XK_METHOD(get_now, xk::MA_Public | xk::MA_SpecialName)
XK_END_CLASS()
// clang-format on

namespace
{
    // A date-time value keeps its ticks (100 ns since 0001-01-01) in the low 62 bits and its
    // kind in the top two: 1 UTC, 2 local.
    constexpr uint64_t kUnixEpochTicks = 621355968000000000ull;
    constexpr uint64_t kKindUtc = 1ull << 62;
    constexpr uint64_t kKindLocal = 2ull << 62;

    System::DateTime DateTimeFromData(uint64_t data)
    {
        System::DateTime value;
        value._dateData = data;
        return value;
    }
} // namespace

namespace KolviEngine
{
    System::DateTime SystemClock::s_Epoch = DateTimeFromData(kUnixEpochTicks | kKindUtc);

    System::DateTime SystemClock::get_now()
    {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        tm local{};
        const time_t seconds = now.tv_sec;
        localtime_r(&seconds, &local);
        const int64_t localSeconds = int64_t(seconds) + int64_t(local.tm_gmtoff);
        const uint64_t ticks = kUnixEpochTicks + uint64_t(localSeconds) * 10000000ull + uint64_t(now.tv_nsec / 100);
        return DateTimeFromData(ticks | kKindLocal);
    }
} // namespace KolviEngine
