#include "Runtime/Core/Containers/DoubleBufferedMap.h"

#include <gtest/gtest.h>

namespace
{
    // Every key hashes alike, as two classes whose hashes collide would.
    struct EqualHashHasher
    {
        uint64_t operator()(uint64_t) const { return 0x5A5Au; }
    };
} // namespace

TEST(DoubleBufferedMap, KeysWithEqualHashesKeepTheirOwnEntries)
{
    DoubleBufferedMap<int, kMemDefault, EqualHashHasher> map;
    // Enough keys to grow the table past its first size while every key shares one chain.
    for (uint64_t key = 1; key <= 100; ++key)
        ASSERT_TRUE(map.Insert(~key, int(key)));
    EXPECT_FALSE(map.Insert(~uint64_t(7), -1));
    EXPECT_EQ(map.Count(), 100u);
    for (uint64_t key = 1; key <= 100; ++key)
    {
        int value = 0;
        ASSERT_TRUE(map.Find(~key, value)) << key;
        EXPECT_EQ(value, int(key));
    }
    int value = 0;
    EXPECT_FALSE(map.Find(~uint64_t(101), value));
    map.Clear([](int) {});
    EXPECT_FALSE(map.Find(~uint64_t(1), value));
}
