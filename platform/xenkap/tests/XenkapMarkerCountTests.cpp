// The collector's marker count: the processors the process may use, bounded by its heap.
#include "platform/xenkap/src/MarkerCount.h"
#include "xk/embed/xenkap.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sched.h>
#include <string>

namespace
{
    constexpr size_t kMB = size_t(1) << 20;

    TEST(XenkapMarkerCount, FollowsTheUsableProcessorsWithinTheHeapAndTheCollectorsLimit)
    {
        struct Case
        {
            unsigned cpus;
            size_t heapLimit;
            unsigned markers;
        };
        const Case cases[] = {
            {1, 0, 1},         // one processor: the collecting thread alone
            {0, 0, 1},         // an unknown count still marks
            {2, 0, 2},         // the two-core check
            {6, 0, 6},         // a process pinned to six of the machine's processors
            {15, 0, 15},       // the whole machine
            {64, 0, 16},       // the collector's own ceiling
            {6, 5 * kMB, 2},   // a capped heap needs fewer
            {6, 1 * kMB, 1},   // a heap below one marker's share
            {6, 200 * kMB, 6}, // a large cap leaves the processors to decide
        };
        for (const Case& c : cases)
            EXPECT_EQ(xk::MarkerCount(c.cpus, c.heapLimit), c.markers)
                << c.cpus << " processors, heap limit " << c.heapLimit;
    }

    TEST(XenkapMarkerCount, ReadsTheHeapLimitAsTheCollectorDoes)
    {
        struct Case
        {
            const char* text;
            size_t bytes;
        };
        const Case cases[] = {
            {"4096", 4096},  {"64k", 64u << 10}, {"64K", 64u << 10},
            {"3m", 3 * kMB}, {"3M", 3 * kMB},    {"1G", size_t(1) << 30},
            {"", 0},         {"M", 0},           {"12MB", 0},
            {"12x", 0},      {"-5", 0},
        };
        for (const Case& c : cases)
            EXPECT_EQ(xk::HeapSizeFromText(c.text), c.bytes) << '"' << c.text << '"';
    }

    // The count only takes effect when set before the collector starts; the collector
    // then runs with it.
    TEST(XenkapMarkerCount, TheRunningCollectorMarksWithTheProcessorsThisProcessMayRunOn)
    {
        if (std::getenv("GC_MARKERS") != nullptr || std::getenv("GC_MAXIMUM_HEAP_SIZE") != nullptr)
            GTEST_SKIP() << "the collector's own settings are in the environment";
        ASSERT_TRUE(xk_init("XENKAP Root Domain", "v4.0.30319"));
        cpu_set_t mask;
        CPU_ZERO(&mask);
        ASSERT_EQ(sched_getaffinity(0, sizeof mask, &mask), 0);
        const unsigned expected = xk::MarkerCount(unsigned(CPU_COUNT(&mask)), 0);
        EXPECT_EQ(xk::MarkerCountForThisProcess(), expected);
        EXPECT_EQ(xk::RunningMarkerCount(), expected);
    }
} // namespace
