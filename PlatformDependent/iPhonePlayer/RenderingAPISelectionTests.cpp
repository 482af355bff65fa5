// The launch-time API choice and the display-link timing, with probes standing in
// for context and device creation.
#include "PlatformDependent/iPhonePlayer/RenderingAPISelection.h"

#include "Runtime/Input/TimeManager.h"

#include <gtest/gtest.h>

#include <vector>

namespace rendering_api_selection_tests
{
    // Covers order, skipping, the limit of three and the fallback in one table.
    TEST(RenderingAPISelection, PreferredListMapsTheFirstThreeEngineDeviceTypes)
    {
        struct Case
        {
            std::vector<int32_t> types;
            std::vector<int> expected;
        };
        // In the last row both 21s are dropped but still take places, so the 8 in fourth position
        // is not reached and the result is {4}, not {4, 2}.
        const Case cases[] = {
            {{16, 11}, {4, 3}},
            {{11, 8, 16}, {3, 2, 4}},
            {{21}, {2}}, // no supported entry (a Vulkan-only list)
            {{}, {2}},
            {{21, 2, 4, 11}, {2}}, // a fourth entry is never looked at
            {{21, 16, 21, 8}, {4}},
        };
        for (const Case& c : cases)
            EXPECT_EQ(KolviPreferredRenderingAPIs(c.types.data(), c.types.size()), c.expected);
    }

    TEST(RenderingAPISelection, MetalFailingFallsBackToTheNextCandidate)
    {
        // Both probes write to this list, so it shows the order of attempts as well as which were
        // made.
        std::vector<int> tried;
        RenderingAPIProbes probes;
        probes.createGLES = [&](int api)
        {
            tried.push_back(api);
            return true;
        };
        probes.createMetal = [&]
        {
            tried.push_back(4);
            return false;
        };
        // Metal refuses and is tried once, then GLES 3 accepts and ends the search.
        EXPECT_EQ(KolviSelectRenderingAPIFrom({4, 3}, probes), 3);
        EXPECT_EQ(tried, (std::vector<int>{4, 3}));
    }

    // All three candidates are refused, so the loop runs out and the answer is apiNone, which is
    // 0.
    TEST(RenderingAPISelection, NothingCreatedLeavesNoAPI)
    {
        RenderingAPIProbes probes;
        probes.createGLES = [](int) { return false; };
        probes.createMetal = [] { return false; };
        EXPECT_EQ(KolviSelectRenderingAPIFrom({4, 3, 2}, probes), 0);
    }

    // The factory is process-wide, so the test puts null back; the last check also proves that
    // null restores the default.
    TEST(RenderingAPISelection, MetalDeviceOnlyWhenAFactoryProvidesOne)
    {
        EXPECT_FALSE(KolviCreateMetalSystemDefaultDevice());
        KolviSetMetalDeviceFactory([] { return true; });
        EXPECT_TRUE(KolviCreateMetalSystemDefaultDevice());
        KolviSetMetalDeviceFactory(nullptr);
        EXPECT_FALSE(KolviCreateMetalSystemDefaultDevice());
    }

    TEST(RenderingAPISelection, DisplayLinkTimingFollowsTheTargetFrameRate)
    {
        // The target frame rate is global too. The checks are EXPECTs, which carry on after a
        // failure, so the restore at the end is still reached.
        int saved = GetTargetFrameRate();
        SetTargetFrameRate(-1);
        struct Case
        {
            int rate, maxFps, cpus, fps;
            bool extraInputPass;
        };
        // The row with 45 against 60 has four processors and still gets no extra pass: the rate
        // has to reach the maximum as well.
        const Case cases[] = {
            {-1, 60, 2, 30, false},                         // no target yet: 30
            {0, 60, 2, 30, false},  {120, 60, 2, 60, true}, // capped at the screen's maximum, extra input pass
            {60, 60, 2, 60, true},  {60, 60, 1, 60, false}, // one processor: no extra pass
            {45, 60, 4, 45, false}, {120, 120, 2, 120, true},
        };
        for (const Case& c : cases)
        {
            KolviDisplayLinkTiming t = KolviDisplayLinkTimingFor(c.rate, c.maxFps, c.cpus);
            EXPECT_EQ(t.preferredFramesPerSecond, c.fps) << c.rate << " " << c.maxFps;
            EXPECT_EQ(t.processTouchEvents, c.extraInputPass) << c.rate << " " << c.maxFps << " " << c.cpus;
        }
        // A new target must show in the next call, so the rate is read each time and not
        // remembered.
        SetTargetFrameRate(50);
        EXPECT_EQ(KolviDisplayLinkTimingFor(-1, 60, 2).preferredFramesPerSecond, 50);
        SetTargetFrameRate(saved);
    }
} // namespace rendering_api_selection_tests
