#include "Runtime/Utilities/DateTime.h"
#include "Runtime/Utilities/ProcessClock.h"

#include <gtest/gtest.h>

#include <thread>

TEST(DateTime, PosixConversions)
{
    struct Case
    {
        int64_t seconds;
        int64_t ticks;
    } cases[] = {
        {0, 621355968000000000LL},
        {1, 621355968010000000LL},
        {-62135596800LL, 0}, // 0001-01-01
        {1700000000LL, 621355968000000000LL + 17000000000000000LL},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(DateTime::FromPosixSeconds(c.seconds).ticks, c.ticks);
        EXPECT_EQ(DateTime(c.ticks).ToPosixSeconds(), c.seconds);
    }
    // Sub-second ticks are dropped on the way back.
    EXPECT_EQ(DateTime(621355968000000000LL + 12345678).ToPosixSeconds(), 1);
    EXPECT_EQ(DateTime(621355968000000000LL + 12345678).ToPosixMilliseconds(), 1234);
}

TEST(DateTime, NowIsAfterTheEpoch)
{
    const int64_t now = GetDateTimeTicksNow();
    // Later than 2020-01-01.
    EXPECT_GT(DateTime(now).ToPosixSeconds(), 1577836800LL);
}

namespace
{
    struct ClockFixture : ::testing::Test
    {
        VirtualProcessClock clock{5000};
        void SetUp() override { SetProcessClock(&clock); }
        void TearDown() override { SetProcessClock(nullptr); }
    };

    TEST_F(ClockFixture, VirtualClockReplacesTheProcessClock)
    {
        EXPECT_EQ(GetProcessClock(), &clock);
        EXPECT_EQ(GetTicks(), 5000u);
        EXPECT_EQ(GetTimeSinceStartup(), 0.0);
        clock.AdvanceSeconds(1.0 / 60.0);
        EXPECT_NEAR(GetTimeSinceStartup(), 1.0 / 60.0, 1e-9);
        clock.AdvanceNanoseconds(500000000);
        EXPECT_NEAR(GetTimeSinceStartup(), 0.5 + 1.0 / 60.0, 1e-9);
        EXPECT_DOUBLE_EQ(TicksToMilliseconds(2000000), 2.0);
        // Never moves back.
        clock.SetNanoseconds(0);
        EXPECT_NEAR(GetTimeSinceStartup(), 0.5 + 1.0 / 60.0, 1e-9);
    }

    TEST_F(ClockFixture, RestoringTheSystemClockRestartsTheStartupBase)
    {
        clock.AdvanceSeconds(100.0);
        EXPECT_NEAR(GetTimeSinceStartup(), 0.0, 1e-9);
        SetProcessClock(nullptr);
        const double first = GetTimeSinceStartup();
        EXPECT_LT(first, 1.0);
        EXPECT_GE(GetTimeSinceStartup(), first);
    }

    // A clock whose ticks are longer than a nanosecond, otherwise as the virtual clock.
    class CoarseClock : public ProcessClock
    {
      public:
        uint64_t GetTicks() override { return ticks; }
        double GetNanosecondsPerTick() override { return 4.0; }
        uint64_t ticks = 0;
    };

    // Readings are reused while the ticks stand still; an installation must still restart the base
    // and take the new clock's tick length, even when the ticks it reads are the ones last read.
    TEST(ProcessClock, AnInstallationRestartsTheBaseWhateverTheTicksLastRead)
    {
        for (const bool sameClock : {true, false})
        {
            SCOPED_TRACE(sameClock ? "the same clock again" : "another clock at the same ticks");
            VirtualProcessClock fine{1000};
            CoarseClock coarse;
            SetProcessClock(&fine);
            EXPECT_EQ(GetTimeSinceStartup(), 0.0);
            fine.AdvanceNanoseconds(2000);
            EXPECT_DOUBLE_EQ(GetTimeSinceStartup(), 2000.0 / 1e9);
            EXPECT_DOUBLE_EQ(GetTimeSinceStartup(), 2000.0 / 1e9) << "read again at the same ticks";

            coarse.ticks = fine.GetTicks();
            ProcessClock& next = sameClock ? static_cast<ProcessClock&>(fine) : coarse;
            SetProcessClock(&next);
            EXPECT_EQ(GetTimeSinceStartup(), 0.0) << "the base is taken again";
            fine.AdvanceNanoseconds(500);
            coarse.ticks += 500;
            EXPECT_DOUBLE_EQ(GetTimeSinceStartup(), 500.0 * next.GetNanosecondsPerTick() / 1e9);
            SetProcessClock(nullptr);
        }
    }

    // Each thread keeps a reading of its own: a thread's first reading takes the start another
    // thread took, and the reading it keeps follows a clock installed after it last read.
    TEST_F(ClockFixture, AnotherThreadsReadingsShareTheStartAndFollowANewClock)
    {
        EXPECT_EQ(GetTimeSinceStartup(), 0.0);
        clock.AdvanceSeconds(0.5);
        VirtualProcessClock next{9000};
        double first = -1.0, afterAdvance = -1.0, underNext = -1.0;
        std::thread reader(
            [&]
            {
                first = GetTimeSinceStartup();
                clock.AdvanceSeconds(0.25);
                afterAdvance = GetTimeSinceStartup();
                SetProcessClock(&next);
                next.AdvanceSeconds(2.0);
                underNext = GetTimeSinceStartup();
            });
        reader.join();
        EXPECT_DOUBLE_EQ(first, 0.5);
        EXPECT_DOUBLE_EQ(afterAdvance, 0.75);
        EXPECT_EQ(underNext, 0.0) << "the new clock's base is its first reading";
        next.AdvanceSeconds(1.0);
        EXPECT_DOUBLE_EQ(GetTimeSinceStartup(), 1.0) << "this thread left the old clock's reading behind";
    }

} // namespace
