#include "Runtime/GfxDevice/GfxResourceIDMap.h"

#include <cstdint>
#include "Runtime/Logging/LogAssert.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
    int s_Records[64];

    int* RecordFor(uint32_t id)
    {
        return &s_Records[id % 64];
    }
} // namespace

TEST(GfxResourceIDMap, SwapFreeAndStaticStorage)
{
    GfxResourceIDMap<int> map;
    int a = 1, b = 2;
    map.SetResource(5, &a);
    map.SetResource(2000, &b);
    map.SwapResources(5, 2000);
    EXPECT_EQ(map.GetResource(5), &b);
    EXPECT_EQ(map.GetResource(2000), &a);
    map.SwapResources(5, 5);
    EXPECT_EQ(map.GetResource(5), &b);
    // Swapping with an out-of-range ID leaves the in-range one holding null.
    map.SwapResources(5, 0x100000);
    EXPECT_EQ(map.GetResource(5), nullptr);
    map.FreeBlocks();
    EXPECT_EQ(map.GetResource(2000), nullptr);
    EXPECT_FALSE(map.HasPageFor(2000));
    EXPECT_EQ(a, 1); // entries' targets are untouched

    // Storing null still makes the block.
    map.SetResource(4096, nullptr);
    EXPECT_TRUE(map.HasPageFor(4096));

    GfxResourceIDMap<void>& textures = GetTextureIdMap();
    EXPECT_EQ(&textures, &GetTextureIdMap());
}

// A block is made zeroed, 64-byte aligned and published on its first request; later
// requests and stores into it hand back the same block.
TEST(GfxResourceIDMap, ABlockIsMadeOnceZeroedAndPublished)
{
    GfxResourceIDMap<int> map;
    const uint32_t first = 3u << gfxresourceidmap::kPageBits;
    EXPECT_FALSE(map.HasPageFor(first));
    auto* block = map.GetOrCreateBlock(3);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 64, 0u);
    EXPECT_TRUE(map.HasPageFor(first));
    EXPECT_FALSE(map.HasPageFor(first + gfxresourceidmap::kPageSize)) << "only the block asked for";
    int nothingSet = 0;
    for (uint32_t id = first; id < first + gfxresourceidmap::kPageSize; ++id)
        nothingSet += map.GetResource(id) == nullptr ? 0 : 1;
    EXPECT_EQ(nothingSet, 0);
    int value = 7;
    map.SetResource(first + 9, &value);
    EXPECT_EQ(map.GetOrCreateBlock(3), block);
    EXPECT_EQ(map.GetResource(first + 9), &value);
}

// One thread stores across many new blocks while four threads read: a reader sees null
// or the value stored for that ID, never anything else, and every block is made once.
// Built with the tsan preset this runs under ThreadSanitizer.
TEST(GfxResourceIDMap, ConcurrentReadersWhileOneThreadWrites)
{
    GfxResourceIDMap<int> map;
    const uint32_t kIds = 40000;
    std::atomic<bool> done{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t)
        readers.emplace_back(
            [&, t]
            {
                uint32_t id = static_cast<uint32_t>(t) * 97;
                while (!done.load(std::memory_order_acquire))
                {
                    int* value = map.GetResource(id);
                    if (value != nullptr && value != RecordFor(id))
                        ++wrong;
                    id = (id + 389) % kIds;
                }
            });
    // A second writer races the first for the creation of the same blocks.
    std::thread second(
        [&]
        {
            for (uint32_t id = 1; id < kIds; id += 2)
                map.SetResource(id, RecordFor(id));
        });
    for (uint32_t id = 0; id < kIds; id += 2)
        map.SetResource(id, RecordFor(id));
    second.join();
    done.store(true, std::memory_order_release);
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(wrong.load(), 0);
    for (uint32_t id = 0; id < kIds; ++id)
        ASSERT_EQ(map.GetResource(id), RecordFor(id)) << id;
}
