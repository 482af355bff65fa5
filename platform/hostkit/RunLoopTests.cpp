/*
 * Checks the run loop and its display links by counting callbacks, mostly on a virtual clock that
 * turns advance without sleeping, so the timings are repeatable. The loop tests build a clock,
 * then a loop on that clock, then links that write into local counters or lists. That declaration
 * order matters: locals are destroyed in reverse, so links go before the loop and the loop before
 * its clock. The final test runs the clock in real mode and therefore asserts lower bounds only.
 */
#include "platform/hostkit/DisplayLink.h"
#include "platform/hostkit/HostClock.h"
#include "platform/hostkit/RunLoop.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace hk
{
    namespace
    {
        // A fresh clock and loop per call leave no state between runs, so two calls with equal
        // arguments can be compared for exact equality.
        std::vector<double> RunLinkTimestamps(int fps, int turns)
        {
            HostClock clock(ClockMode::Virtual);
            RunLoop loop(&clock, 60);
            std::vector<double> stamps;
            DisplayLink link([&](DisplayLink& l) { stamps.push_back(l.timestamp()); });
            link.setPreferredFramesPerSecond(fps);
            link.addToRunLoop(loop);
            for (int i = 0; i < turns; ++i)
                loop.runTurn();
            return stamps;
        }
    } // namespace

    TEST(RunLoop, VirtualClockStepsAtTheLinkRateTheSameEveryRun)
    {
        const auto a = RunLinkTimestamps(30, 90);
        const auto b = RunLinkTimestamps(30, 90);
        ASSERT_EQ(a.size(), 90u);
        EXPECT_EQ(a, b);
        // The clock advances before links fire, so the first stamp is one interval, 1/30 s, and
        // not zero.
        for (size_t k = 0; k < a.size(); ++k)
            EXPECT_NEAR(a[k], double(k + 1) / 30.0, 1e-9) << k;
        // 90 frames at 30 per second: three seconds of virtual time, no sleeping.
        EXPECT_NEAR(a.back(), 3.0, 1e-6);
    }

    TEST(RunLoop, PostedTasksRunInTheNextTurnInOrder)
    {
        HostClock clock(ClockMode::Virtual);
        RunLoop loop(&clock, 60);
        std::vector<int> order;
        // The first task posts 3 while turn one is running its batch, which was already taken out
        // of the queue, so 3 waits for turn two even though it has no delay.
        loop.post(
            [&]
            {
                order.push_back(1);
                loop.post([&] { order.push_back(3); }); // posted during a turn: next turn
            });
        loop.post([&] { order.push_back(2); });
        loop.post([&] { order.push_back(4); }, 0.06); // 60 ms: due at the fourth tick (66.7 ms)
        EXPECT_TRUE(order.empty());
        loop.runTurn();
        EXPECT_EQ(order, (std::vector<int>{1, 2}));
        loop.runTurn();
        EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
        loop.runTurn();
        EXPECT_EQ(order.size(), 3u);
        loop.runTurn();
        EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
        EXPECT_EQ(loop.pendingTaskCount(), 0u);
    }

    TEST(RunLoop, TurnStepsRunInTheirOrder)
    {
        HostClock clock(ClockMode::Virtual);
        RunLoop loop(&clock, 60);
        std::vector<std::string> steps;
        loop.setTurnHook([&](uint64_t) { steps.push_back("hook"); });
        loop.setInputHandler(
            [&]
            {
                steps.push_back("input");
                return true;
            });
        loop.setLayoutHook([&] { steps.push_back("layout"); });
        DisplayLink link([&](DisplayLink&) { steps.push_back("frame"); });
        link.addToRunLoop(loop);
        loop.post([&] { steps.push_back("task"); });
        loop.runTurn();
        EXPECT_EQ(steps, (std::vector<std::string>{"hook", "task", "input", "layout", "frame"}));
    }

    struct LinkRateCase
    {
        int preferredFps;
        int frameInterval; // used when > 0 instead of preferredFps
        int screenMax;
        int expectedFps;
    };

    class DisplayLinkRate : public ::testing::TestWithParam<LinkRateCase>
    {
    };

    TEST_P(DisplayLinkRate, CapsAtTheScreenMaximum)
    {
        const LinkRateCase& c = GetParam();
        HostClock clock(ClockMode::Virtual);
        RunLoop loop(&clock, c.screenMax);
        int frames = 0;
        DisplayLink link([&](DisplayLink&) { ++frames; });
        if (c.frameInterval > 0)
            link.setFrameInterval(c.frameInterval);
        else
            link.setPreferredFramesPerSecond(c.preferredFps);
        link.addToRunLoop(loop);
        EXPECT_EQ(link.effectiveFramesPerSecond(c.screenMax), c.expectedFps);
        // One virtual second.
        while (clock.now() < 1.0 - 1e-9)
            loop.runTurn();
        // The loop above stops once the clock is within 1e-9 s of one second, so a rounding error
        // in the last tick cannot add a turn and a frame.
        EXPECT_EQ(frames, c.expectedFps);
        // The duration is one screen refresh whatever the link's own rate: a 30 fps link on a 60
        // fps screen still reports 1/60 s.
        EXPECT_NEAR(link.duration(), 1.0 / c.screenMax, 1e-12);
    }

    // A request for 120 on a 60 fps screen is capped to 60, and both 0 and -5 give the screen's
    // maximum. Frame intervals count in sixtieths of a second and not in screen refreshes: an
    // interval of 2 gives 30, and an interval of 1 on a 120 fps screen gives 60.
    INSTANTIATE_TEST_SUITE_P(Table, DisplayLinkRate,
                             ::testing::Values(LinkRateCase{30, 0, 60, 30}, LinkRateCase{120, 0, 60, 60},
                                               LinkRateCase{0, 0, 60, 60}, LinkRateCase{120, 0, 120, 120},
                                               LinkRateCase{0, 2, 60, 30}, LinkRateCase{0, 1, 120, 60},
                                               LinkRateCase{-5, 0, 60, 60}, LinkRateCase{20, 0, 60, 20}));

    TEST(DisplayLink, PausedLinksSkipFramesWhileTheLoopTurns)
    {
        HostClock clock(ClockMode::Virtual);
        RunLoop loop(&clock, 60);
        int frames = 0;
        DisplayLink link([&](DisplayLink&) { ++frames; });
        link.setPreferredFramesPerSecond(60);
        link.addToRunLoop(loop);
        loop.runTurn();
        // With its one link paused, the loop has no active rate to follow and paces itself by the
        // maximum of 60, so time goes on while frames stays at 1.
        link.setPaused(true);
        loop.runTurn();
        loop.runTurn();
        EXPECT_EQ(frames, 1);
        EXPECT_EQ(loop.turnCount(), 3u);
        EXPECT_NEAR(clock.now(), 3.0 / 60.0, 1e-9); // time still moves at the screen rate
        link.setPaused(false);
        loop.runTurn();
        EXPECT_EQ(frames, 2);
    }

    TEST(DisplayLink, PausingInsideTheCallbackAndInvalidatingStopFrames)
    {
        HostClock clock(ClockMode::Virtual);
        RunLoop loop(&clock, 60);
        int frames = 0;
        DisplayLink link(
            [&](DisplayLink& l)
            {
                // The shell's pattern: pause while the frame runs, resume at its end.
                l.setPaused(true);
                ++frames;
                l.setPaused(false);
                if (frames == 3)
                    l.invalidate();
            });
        link.addToRunLoop(loop);
        for (int i = 0; i < 10; ++i)
            loop.runTurn();
        EXPECT_EQ(frames, 3);
        EXPECT_FALSE(link.isValid());
        link.addToRunLoop(loop); // an invalid link cannot come back
        loop.runTurn();
        EXPECT_EQ(frames, 3);
    }

    TEST(DisplayLink, TwoLinksAtDifferentRatesEachKeepTheirOwn)
    {
        HostClock clock(ClockMode::Virtual);
        RunLoop loop(&clock, 60);
        int fast = 0, slow = 0;
        DisplayLink a([&](DisplayLink&) { ++fast; });
        DisplayLink b([&](DisplayLink&) { ++slow; });
        a.setPreferredFramesPerSecond(60);
        b.setPreferredFramesPerSecond(30);
        a.addToRunLoop(loop);
        b.addToRunLoop(loop);
        for (int i = 0; i < 60; ++i)
            loop.runTurn();
        // Turns come every 16.7 ms, set by the faster link; b fires on turns 1, 3, 5 and so on up
        // to 59.
        EXPECT_EQ(fast, 60);
        EXPECT_EQ(slow, 30);
        EXPECT_EQ(loop.framesFired(), 90u);
    }

    // A turn fires the links it had when it began, at any count: one taken out by an earlier
    // link's callback does not fire, one put in there waits for the next turn.
    TEST(DisplayLink, ATurnFiresTheLinksItBeganWithAtAnyCount)
    {
        // Eight links still fit runTurn's fixed array and nine make it switch to the vector, so
        // both sides of that limit are covered.
        for (const int count : {1, 2, 8, 9, 20})
        {
            SCOPED_TRACE(count);
            HostClock clock(ClockMode::Virtual);
            RunLoop loop(&clock, 60);
            std::vector<int> fired(size_t(count) + 1, 0);
            std::vector<std::unique_ptr<DisplayLink>> links;
            DisplayLink added([&](DisplayLink&) { ++fired[size_t(count)]; });
            for (int i = 0; i < count; ++i)
                links.push_back(std::make_unique<DisplayLink>(
                    [&, i](DisplayLink&)
                    {
                        ++fired[size_t(i)];
                        // turnCount() is raised before links fire, so it reads 1 during the first
                        // turn and the change happens once. With a single link, links.back() would
                        // be link 0 itself, hence the count check.
                        if (i == 0 && loop.turnCount() == 1)
                        {
                            if (count > 1)
                                links.back()->removeFromRunLoop();
                            added.addToRunLoop(loop);
                        }
                    }));
            for (auto& link : links)
                link->addToRunLoop(loop);
            loop.runTurn();
            // With count 9, link 8 is removed before its place in the snapshot is reached and
            // stays at 0; links 0 to 7 reach 1 here and 2 after the next turn.
            for (int i = 0; i < count; ++i)
                EXPECT_EQ(fired[size_t(i)], count > 1 && i == count - 1 ? 0 : 1) << "link " << i;
            EXPECT_EQ(fired[size_t(count)], 0);
            loop.runTurn();
            for (int i = 0; i < count; ++i)
                EXPECT_EQ(fired[size_t(i)], count > 1 && i == count - 1 ? 0 : 2) << "link " << i;
            EXPECT_EQ(fired[size_t(count)], 1);
        }
    }

    TEST(HostClock, RealClockSleepsToTheTickAndNeverGoesBack)
    {
        HostClock clock(ClockMode::Real);
        int64_t t1 = clock.advanceToNextTick(2000000); // 2 ms
        int64_t t2 = clock.advanceToNextTick(2000000);
        EXPECT_GE(t1, 2000000);
        EXPECT_GE(t2, t1 + 2000000);
        EXPECT_GE(clock.nowNanoseconds(), t2);
    }
} // namespace hk
