#include "app/sound/PlaybackPasses.h"

#include "app/sound/PlaybackClock.h"

#include <gtest/gtest.h>

using namespace studio;

// 1,000 passes of a 3-frame loop stepped by whole engine frames of the DSP clock: every pass
// is scheduled before its start, exactly at start + p x L, and every frame of every pass shows
// for two or three engine frames, in order.
TEST(PlaybackPasses, ThousandPassesStartOnTheirComputedSamples)
{
    struct Case
    {
        const char* name;
        int rate;
        int64_t perStep; // samples mixed per engine frame
        int64_t first;
    } cases[] = {
        {"30 fps at 48 kHz", 48000, 1600, 0},
        {"30 fps at 44.1 kHz from a late start", 44100, 1470, 123457},
        {"60 fps at 48 kHz", 48000, 800, 7},
    };
    for (const Case& c : cases)
    {
        PlaybackPasses passes(c.rate, 2 * c.perStep);
        const int64_t length = PassLengthSamples(3, c.rate);
        std::vector<int64_t> scheduled;
        int32_t lastFrame = 0, lastPass = 0, runs = 0;
        for (int64_t now = c.first; scheduled.size() < 1001; now += c.perStep)
        {
            const PassStep step = passes.Step(now, 3);
            for (const ScheduledPass& s : step.schedule)
            {
                EXPECT_FALSE(s.late) << c.name << " pass " << s.pass;
                ASSERT_EQ(s.pass, int32_t(scheduled.size())) << c.name;
                EXPECT_EQ(s.sample, c.first + s.pass * length) << c.name;
                EXPECT_LE(now, s.sample) << c.name << " pass " << s.pass << " scheduled after its start";
                scheduled.push_back(s.sample);
            }
            EXPECT_EQ(step.frame, FrameAtSample(now - (c.first + step.pass * length), c.rate, 3)) << c.name;
            if (step.frame != lastFrame || step.pass != lastPass)
            {
                if (lastFrame != 0)
                {
                    EXPECT_TRUE(step.frame == lastFrame % 3 + 1) << c.name << " " << lastFrame << "->" << step.frame;
                    if (c.perStep == 1600)
                    {
                        EXPECT_TRUE(runs == 2 || runs == 3) << c.name << " frame shown " << runs << " steps";
                    }
                }
                lastFrame = step.frame;
                lastPass = step.pass;
                runs = 0;
            }
            ++runs;
        }
    }
}

// A caller held up past the lookahead: the missed pass starts at once, the next ones keep
// their computed starts (no drift from the delay).
TEST(PlaybackPasses, AHeldUpCallerStartsTheMissedPassAtOnceAndKeepsTheGrid)
{
    PlaybackPasses passes(48000, 1600);
    const int64_t length = PassLengthSamples(3, 48000);
    ASSERT_EQ(passes.Step(0, 3).schedule.size(), 1u);
    // Held up until 5,000 samples into pass 1.
    const PassStep late = passes.Step(length + 5000, 3);
    ASSERT_EQ(late.schedule.size(), 1u);
    EXPECT_TRUE(late.schedule[0].late);
    EXPECT_EQ(late.schedule[0].pass, 1);
    EXPECT_EQ(late.schedule[0].sample, length + 5000);
    EXPECT_EQ(late.frame, 2);
    const PassStep next = passes.Step(2 * length - 1000, 3);
    ASSERT_EQ(next.schedule.size(), 1u);
    EXPECT_EQ(next.schedule[0].pass, 2);
    EXPECT_EQ(next.schedule[0].sample, 2 * length);
    EXPECT_FALSE(next.schedule[0].late);
}
