#include "app/project/ProgressPacer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace studio;
using namespace std::chrono_literals;

namespace
{
    struct Poll
    {
        int ms;
        int64_t done, total;
        bool told;
    };

    ProgressPacer::Clock::time_point At(std::chrono::milliseconds ms)
    {
        return ProgressPacer::Clock::time_point{} + 1h + ms;
    }
} // namespace

TEST(ProgressPacer, TellsTheFirstFigureThenEachIntervalAndTheEndOnce)
{
    struct Case
    {
        const char* name;
        std::vector<Poll> polls;
    };
    const Case cases[] = {
        {"nothing before the total is known", {{0, 0, 0, false}, {900, 0, 0, false}, {1000, 0, 10, true}}},
        {"the first figure at once, then one per interval",
         {{0, 1, 10, true},
          {100, 2, 10, false},
          {499, 3, 10, false},
          {500, 3, 10, true},
          {700, 4, 10, false},
          {1000, 5, 10, true}}},
        {"a figure that has not moved is told again",
         {{0, 4, 10, true}, {500, 4, 10, true}, {800, 4, 10, false}, {1000, 4, 10, true}}},
        {"the end at once and once",
         {{0, 1, 10, true}, {10, 10, 10, true}, {600, 10, 10, false}, {2000, 10, 10, false}}},
        {"a count past its total is the end", {{0, 11, 10, true}, {800, 11, 10, false}}},
    };
    for (const Case& c : cases)
    {
        ProgressPacer pacer(500ms);
        for (const Poll& p : c.polls)
            EXPECT_EQ(pacer.Due(At(std::chrono::milliseconds(p.ms)), p.done, p.total), p.told)
                << c.name << ": at " << p.ms << " ms, " << p.done << "/" << p.total;
    }
}

// An open of 1,000 frames as it went under load: the read's figures come unevenly (the first
// tenth takes 2.3 s, the rest 1.7 s, in batches of 50), and the main thread looks each frame
// (every 70 ms, a slow frame). Lines are never more than a second apart, and the end is told.
TEST(ProgressPacer, AnUnevenReadIsToldAtLeastOnceASecond)
{
    struct Batch
    {
        int endMs;
        int64_t done;
    };
    std::vector<Batch> batches = {{2300, 100}};
    for (int64_t done = 150; done <= 1000; done += 50)
        batches.push_back({2300 + int((done - 100) * 1700 / 900), done});
    ProgressPacer pacer;
    std::vector<int> told;
    int64_t last = 0;
    for (int ms = 0; ms <= 4200; ms += 70)
    {
        int64_t done = 0;
        for (const Batch& b : batches)
            if (b.endMs <= ms)
                done = b.done;
        if (pacer.Due(At(std::chrono::milliseconds(ms)), done, 1000))
        {
            told.push_back(ms);
            last = done;
        }
    }
    ASSERT_FALSE(told.empty());
    EXPECT_EQ(last, 1000);
    EXPECT_LE(told.front(), 70);
    for (size_t i = 1; i < told.size(); ++i)
        EXPECT_LE(told[i] - told[i - 1], 1000) << "lines at " << told[i - 1] << " and " << told[i] << " ms";
}
