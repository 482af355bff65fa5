#include "platform/eagl/FenceWaitPacer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace eagl
{
    namespace
    {
        // A presenting thread and a GPU on one simulated clock: each frame the thread works
        // `workNs`, hands the frame over and waits, as a present does, until at most two
        // frames are unfinished. The GPU draws the frames in order, `drawNs` each; a sleep
        // lasts `oversleepNs` longer than asked, as a timer's slack makes it.
        struct PacedRun
        {
            double sleepsPerFrame = 0.0;
            // The share of the measured frames' time the GPU had nothing to draw.
            double gpuIdleShare = 0.0;
            uint64_t framePeriodNs = 0;
            bool eachWaitEndedWithTheFrame = true;
        };

        PacedRun RunPaced(uint64_t drawNs, uint64_t workNs, uint64_t oversleepNs)
        {
            constexpr int kFrames = 1200, kSettle = 200, kInFlight = 2;
            FenceWaitPacer pacer;
            uint64_t now = 0, gpuFree = 0, idle = 0, settledAt = 0;
            std::vector<uint64_t> done;
            int sleeps = 0;
            PacedRun run;
            for (int frame = 0; frame < kFrames; ++frame)
            {
                if (frame == kSettle)
                {
                    settledAt = now;
                    sleeps = 0;
                    idle = 0;
                }
                now += workNs;
                // The GPU starts the frame when it is handed over or when it finishes the one before.
                if (now > gpuFree && frame >= kSettle)
                    idle += now - gpuFree;
                gpuFree = std::max(now, gpuFree) + drawNs;
                done.push_back(gpuFree);
                if (frame < kInFlight)
                    continue;
                const uint64_t waitedFor = done[size_t(frame - kInFlight)];
                const FenceLook seen =
                    pacer.wait([&] { return now >= waitedFor ? FenceLook::kDone : FenceLook::kPending; },
                               [&](uint64_t ns)
                               {
                                   now += ns + oversleepNs;
                                   ++sleeps;
                               },
                               [&] { return now; });
                run.eachWaitEndedWithTheFrame =
                    run.eachWaitEndedWithTheFrame && seen == FenceLook::kDone && now >= waitedFor;
            }
            const double measured = double(kFrames - kSettle);
            run.sleepsPerFrame = sleeps / measured;
            run.gpuIdleShare = double(idle) / double(now - settledAt);
            run.framePeriodNs = uint64_t(double(now - settledAt) / measured);
            return run;
        }
    } // namespace

    // Waiting in sleeps must not slow the frames the GPU paces, and must not cost the thread
    // a wake-up per look: about one sleep a frame whatever the frame's length, a GPU that is
    // never left without a frame to draw while the thread is the faster side, and no sleep
    // at all when the thread is the slower one.
    TEST(FenceWaitPacer, SleepsAboutOnceAFrameAndKeepsTheGpuBusy)
    {
        struct Case
        {
            uint64_t drawNs, workNs, oversleepNs;
            double maxSleepsPerFrame;
        };
        const Case cases[] = {
            {250'000, 40'000, 0, 1.5},            // a cleared full screen on the software rasteriser
            {250'000, 40'000, 50'000, 1.5},       // the same with the default timer slack
            {2'000'000, 800'000, 50'000, 1.5},    // a thousand sprites
            {60'000, 20'000, 50'000, 1.5},        // a small screen: the slack outlasts the frame
            {40'000'000, 1'000'000, 50'000, 6.0}, // a frame of 40 ms: looked at in the longest steps
            {300'000, 500'000, 50'000, 0.0},      // the thread is slower than the GPU
        };
        for (const Case& c : cases)
        {
            const PacedRun run = RunPaced(c.drawNs, c.workNs, c.oversleepNs);
            SCOPED_TRACE(testing::Message() << "draw " << c.drawNs << " ns, work " << c.workNs << " ns, oversleep "
                                            << c.oversleepNs << " ns");
            EXPECT_TRUE(run.eachWaitEndedWithTheFrame);
            EXPECT_LE(run.sleepsPerFrame, c.maxSleepsPerFrame);
            const uint64_t paced = std::max(c.drawNs, c.workNs);
            if (c.workNs < c.drawNs && c.drawNs > 2 * (c.oversleepNs + FenceWaitPacer::kMinSleepNs))
            {
                EXPECT_LT(run.gpuIdleShare, 0.02);
                EXPECT_LT(run.framePeriodNs, paced + paced / 50);
            }
            else
                EXPECT_LT(run.framePeriodNs, paced + 2 * (c.oversleepNs + FenceWaitPacer::kMinSleepNs));
        }
    }

    // A frame found finished at the first look costs no sleep and lowers the estimate; a
    // stalled one is looked at in steps of at most the longest sleep and counts for no more
    // than that afterwards; a failed look ends the wait.
    TEST(FenceWaitPacer, FinishedStalledAndFailedFrames)
    {
        FenceWaitPacer pacer;
        uint64_t now = 0;
        int sleeps = 0;
        uint64_t longest = 0;
        const auto sleep = [&](uint64_t ns)
        {
            now += ns;
            ++sleeps;
            longest = std::max(longest, ns);
        };
        const auto clock = [&] { return now; };

        // A stall of ten seconds.
        const uint64_t stallEnd = 10'000'000'000ull;
        EXPECT_EQ(pacer.wait([&] { return now >= stallEnd ? FenceLook::kDone : FenceLook::kPending; }, sleep, clock),
                  FenceLook::kDone);
        EXPECT_LE(longest, FenceWaitPacer::kMaxSleepNs);
        EXPECT_GE(sleeps, int(stallEnd / FenceWaitPacer::kMaxSleepNs));
        EXPECT_LE(pacer.estimateNs(), 4 * FenceWaitPacer::kMaxSleepNs);
        EXPECT_LE(pacer.firstSleepNs(), FenceWaitPacer::kMaxSleepNs);

        const uint64_t before = pacer.estimateNs();
        sleeps = 0;
        EXPECT_EQ(pacer.wait([] { return FenceLook::kDone; }, sleep, clock), FenceLook::kDone);
        EXPECT_EQ(sleeps, 0);
        EXPECT_LT(pacer.estimateNs(), before);

        int looks = 0;
        EXPECT_EQ(pacer.wait(
                      [&]
                      {
                          ++looks;
                          return looks < 3 ? FenceLook::kPending : FenceLook::kFailed;
                      },
                      sleep, clock),
                  FenceLook::kFailed);
        EXPECT_EQ(looks, 3);
    }
} // namespace eagl
