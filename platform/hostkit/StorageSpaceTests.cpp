#include "platform/hostkit/StorageSpace.h"

#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

using namespace hk;

TEST(StorageSpace, MegabytesRoundDownAndAFailedQueryIsUnknown)
{
    EXPECT_EQ(ToMegabytes(1572863), 1u);
    EXPECT_EQ(ToMegabytes(1048575), 0u);
    EXPECT_EQ(ToMegabytes(uint64_t(5) << 20), 5u);
    testsupport::TemporaryFolder tmp("space");
    std::optional<VolumeSpace> s = QueryVolumeSpace(tmp.Path());
    ASSERT_TRUE(s.has_value());
    EXPECT_GT(s->totalBytes, 0u);
    EXPECT_LE(s->freeBytes, s->totalBytes);
    EXPECT_EQ(s->UsedBytes(), s->totalBytes - s->freeBytes);
    EXPECT_FALSE(QueryVolumeSpace(tmp.PathOf("missing")).has_value());
}

// A shortfall of a few kilobytes read "0 MB needed, 0 MB free": both sizes now show in the
// unit of the larger, and the needed one never rounds down to the free one.
TEST(StorageSpace, ShortfallsReadInTheUnitThatShowsThem)
{
    struct Case
    {
        uint64_t needed, free;
        const char* text;
    } const cases[] = {
        {15 * 1024, 2560, "15.0 KB needed, 2.5 KB free"},
        {15 * 1024 + 1, 0, "15.1 KB needed, 0.0 KB free"},
        {900, 12, "900 bytes needed, 12 bytes free"},
        {1023, 1022, "1023 bytes needed, 1022 bytes free"},
        {1024, 1023, "1.0 KB needed, 0.9 KB free"},
        {(uint64_t(5) << 20) + 1, (uint64_t(5) << 20), "5.1 MB needed, 5.0 MB free"},
        {(uint64_t(3) << 30) + (uint64_t(512) << 20), uint64_t(700) << 20, "3.5 GB needed, 0.6 GB free"},
        {uint64_t(4096) << 30, 0, "4096.0 GB needed, 0.0 GB free"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DescribeShortfall(c.needed, c.free), c.text) << c.needed << " " << c.free;
}
