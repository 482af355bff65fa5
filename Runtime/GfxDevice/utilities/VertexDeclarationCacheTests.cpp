/*
 * Checks that equal channel layouts resolve to one declaration object, whether the cache is built
 * for one thread or for several. A derived cache counts creations in the overridden hook, so a
 * test can tell a cache hit from a rebuild without looking inside the cache. Layouts come from a
 * helper that fills just the vertex and colour channels. The later tests cover the memory label of
 * the single-threaded map, the order of its keys, and a small front cache that goes to the device
 * on a miss.
 */
#include "Runtime/GfxDevice/GfxDeviceTestFixture.h"
#include "Runtime/GfxDevice/utilities/VertexDeclarationCache.h"
#include "Runtime/Allocator/MemoryManager.h"

#include <atomic>
#include <thread>

namespace
{
    class CountingDeclarationCache : public VertexDeclarationCache
    {
      public:
        explicit CountingDeclarationCache(bool threaded) : VertexDeclarationCache(threaded) {}
        // Cleanup has to start here: once the base destructor runs, virtual calls no longer reach
        // this class's DestroyVertexDeclaration.
        ~CountingDeclarationCache() override { DestroyAllDeclarations(); }
        // Atomic, so the count stays right even if several threads get into
        // CreateVertexDeclaration together.
        std::atomic<int> created{0};
        int destroyed = 0;

      protected:
        VertexDeclaration* CreateVertexDeclaration(const VertexChannelsInfo& channels) override
        {
            ++created;
            return new VertexDeclaration(channels);
        }
        void DestroyVertexDeclaration(VertexDeclaration* declaration) override
        {
            ++destroyed;
            delete declaration;
        }
    };

    VertexChannelsInfo Layout(uint8_t positionStream, uint8_t colorStream, uint8_t dimensionFlags = 0)
    {
        VertexChannelsInfo channels;
        // With dimensionFlags 0x10 the last byte becomes 0x13: the low half still reads 3, and the
        // two layouts differ in that byte alone.
        channels.channels[kShaderChannelVertex] = ChannelInfo{positionStream, 0, 0, uint8_t(3 | dimensionFlags)};
        channels.channels[kShaderChannelColor] = ChannelInfo{colorStream, 12, 2, 4};
        return channels;
    }
} // namespace

TEST(VertexDeclarationCache, EqualLayoutsShareOneDeclaration)
{
    for (bool threaded : {false, true})
    {
        CountingDeclarationCache cache(threaded);
        VertexDeclaration* first = cache.GetVertexDeclaration(Layout(0, 2));
        EXPECT_EQ(cache.GetVertexDeclaration(Layout(0, 2)), first);
        // Streams 0 and 2 give the bits 1 | 4 = 5.
        EXPECT_EQ(first->GetStreamMask(), 5u);
        // A flag bit in the high half of a dimension byte makes another key.
        EXPECT_NE(cache.GetVertexDeclaration(Layout(0, 2, 0x10)), first);
        // Three lookups, two creations: the repeat was a hit and the flagged layout a miss.
        EXPECT_EQ(cache.created.load(), 2);
        EXPECT_EQ(VertexDeclaration::ComputeStreamMask(VertexChannelsInfo()), 0u);
    }
}

TEST(VertexDeclarationCache, ThreadsAskingForOneLayoutGetOneDeclaration)
{
    CountingDeclarationCache cache(true);
    std::atomic<VertexDeclaration*> results[8] = {};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] { results[t] = cache.GetVertexDeclaration(Layout(1, 1)); });
    for (std::thread& thread : threads)
        thread.join();
    // The slots are compared after the joins, when no thread writes to them any more.
    for (int t = 1; t < 8; ++t)
        EXPECT_EQ(results[t].load(), results[0].load());
    EXPECT_EQ(cache.created.load(), 1);
}

// The single-threaded map's entries are counted under the vertex data label; a cache that
// goes gives that memory back.
TEST(VertexDeclarationCache, TheMapsEntriesLiveUnderTheVertexDataLabel)
{
    // Taken outside the inner scope, so the last check can compare it with the total after the
    // cache is destroyed.
    const int64_t before = MemoryManager::GetAllocatedBytes(kMemVertexData);
    {
        CountingDeclarationCache cache(false);
        const int64_t empty = MemoryManager::GetAllocatedBytes(kMemVertexData);
        cache.GetVertexDeclaration(Layout(0, 1));
        cache.GetVertexDeclaration(Layout(0, 2));
        // A lower bound: two distinct keys are stored, and the map may add its own bookkeeping.
        EXPECT_GE(MemoryManager::GetAllocatedBytes(kMemVertexData) - empty, int64_t(2 * sizeof(VertexChannelsInfo)));
    }
    EXPECT_EQ(MemoryManager::GetAllocatedBytes(kMemVertexData), before);
}

TEST(VertexDeclarationCache, OrderOfTheSingleThreadedMapIsLastWordFirst)
{
    VertexChannelsInfo low, high;
    low.channels[kShaderChannelBlendIndices] = ChannelInfo{0, 0, 0, 1}; // in the last 8 bytes
    high.channels[kShaderChannelVertex] = ChannelInfo{9, 0, 0, 3};      // in the first 8 bytes
    EXPECT_TRUE(VertexChannelsInfoLess()(high, low));
    EXPECT_FALSE(VertexChannelsInfoLess()(low, high));
    EXPECT_FALSE(VertexChannelsInfoLess()(low, low));
}

TEST_F(GfxDeviceTest, MRUCacheKeepsFourLayouts)
{
    VertexDeclarationMRUCache mru;
    VertexDeclaration* declarations[5];
    for (uint8_t i = 0; i < 5; ++i)
        declarations[i] = mru.Get(*device, Layout(i, i));
    // The fifth replaced the least recently used (the first).
    EXPECT_EQ(mru.GetOrder(0), 0);
    // Empties the log, so the lookups below are judged without the five that filled the cache.
    device->ClearLog();
    EXPECT_EQ(mru.Get(*device, Layout(4, 4)), declarations[4]);
    EXPECT_EQ(mru.Get(*device, Layout(2, 2)), declarations[2]);
    EXPECT_TRUE(Recorded("GetVertexDeclaration").empty());
    EXPECT_EQ(mru.Get(*device, Layout(0, 0)), declarations[0]); // was evicted: asks the device again
    EXPECT_EQ(Recorded("GetVertexDeclaration").size(), 1u);
}
