#include "app/project/TimeSlice.h"

#include "app/project/ProgressPacer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace studio;
using namespace std::chrono_literals;

namespace
{
    TimeSlice::Clock::time_point At(std::chrono::microseconds us)
    {
        return TimeSlice::Clock::time_point{} + 1h + us;
    }

    // `steps` steps of `step` each, sliced with `budget` a frame and `frame` of drawing between
    // slices, each slice told to `pacer` as done of all: the slices' step counts, and the times
    // (ms) of the lines the pacer told.
    struct Sliced
    {
        std::vector<int> slices;
        std::vector<double> told;
        int64_t lastTold = 0;
    };
    Sliced Slice(int steps, std::chrono::microseconds step, std::chrono::milliseconds budget,
                 std::chrono::milliseconds frame)
    {
        Sliced run;
        TimeSlice slice(budget);
        ProgressPacer pacer;
        std::chrono::microseconds now{0};
        int done = 0;
        while (done < steps)
        {
            slice.Begin(At(now));
            int inSlice = 0;
            while (done < steps && slice.More(At(now)))
            {
                now += step;
                ++done;
                ++inSlice;
            }
            run.slices.push_back(inSlice);
            if (pacer.Due(At(now), done, steps))
            {
                run.told.push_back(double(now.count()) / 1000);
                run.lastTold = done;
            }
            now += frame;
        }
        return run;
    }
} // namespace

TEST(TimeSlice, ASliceEndsOnceItsBudgetHasPassedAndAlwaysTakesAStep)
{
    struct Case
    {
        const char* name;
        int steps;
        std::chrono::microseconds step;
        std::chrono::milliseconds budget;
        std::vector<int> slices;
    };
    const Case cases[] = {
        {"all in one slice", 10, 1ms, 100ms, {10}},
        // Each step starts while the slice is under its budget: 100 ms hold 4 steps of 30 ms.
        {"in slices of the budget", 10, 30ms, 100ms, {4, 4, 2}},
        {"a step longer than the budget still moves the work", 3, 250ms, 100ms, {1, 1, 1}},
        {"a step as long as the budget ends its slice", 4, 100ms, 100ms, {1, 1, 1, 1}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Slice(c.steps, c.step, c.budget, 50ms).slices, c.slices) << c.name;
}

// A 1,000-frame strip as it is made under load (1.2 ms an item, 300 ms to draw a frame): sliced,
// its progress is told at least once a second and its end is told; made in one block it went
// 1.2 s without a line.
TEST(TimeSlice, ALongStripIsToldAtLeastOnceASecond)
{
    const Sliced run = Slice(1000, 1200us, 100ms, 300ms);
    EXPECT_GT(run.slices.size(), 1u);
    EXPECT_EQ(run.lastTold, 1000);
    ASSERT_FALSE(run.told.empty());
    // The first line comes with the first slice.
    EXPECT_LE(run.told.front(), 101.2);
    for (size_t i = 1; i < run.told.size(); ++i)
        EXPECT_LE(run.told[i] - run.told[i - 1], 1000) << "lines at " << run.told[i - 1] << " and " << run.told[i];

    const Sliced block = Slice(1000, 1200us, 10000ms, 300ms);
    EXPECT_EQ(block.slices, std::vector<int>{1000});
    ASSERT_EQ(block.told.size(), 1u);
    EXPECT_GT(block.told.front(), 1000);
}
