/*
 * Checks the resize arithmetic, lookup, insertion, erasure and clearing of GfxDoubleCache, first
 * from one thread and then with four readers against one writer. Apart from the pure threshold
 * test, the tests run on a fixture that restarts EndOfFrameCallback, because a rebuilt table is
 * handed to that queue and freed later. Keys and values come from two small helpers, so an
 * expected value can be recomputed from its key at any point instead of being remembered.
 */
#include "Runtime/GfxDevice/utilities/GfxDoubleCache.h"
#include "Runtime/Misc/EndOfFrameCallback.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
    struct CacheKey
    {
        uint32_t a;
        uint32_t b;
    };
    typedef GfxDoubleCache<CacheKey, uintptr_t> TestCache;
    // Same key and value types, but with the hash, the equality and the locking policy spelled
    // out; keys are compared as raw bytes, which works because two uint32_t members leave no
    // padding.
    typedef GfxDoubleCache<CacheKey, uintptr_t, GfxGenericHash<CacheKey>, MemCmpEqualTo<CacheKey>,
                           GfxDoubleCacheConcurrencyPolicy::ReadWriteLocked>
        LockedCache;

    CacheKey Key(uint32_t i)
    {
        CacheKey key;
        key.a = i;
        key.b = i * 7 + 1;
        return key;
    }
    // The low bit is set so that no value is 0, which the tests use for a failed creation or a
    // miss. Key(3) gives (3 << 8) | 1 = 769.
    uintptr_t ValueFor(const CacheKey& key)
    {
        return (uintptr_t(key.a) << 8) | 1;
    }

} // namespace

class DoubleCacheTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // Restarting the queue keeps callbacks of an earlier test out of the counts; the
        // read-write-locked test compares with an absolute 0.
        EndOfFrameCallback::Shutdown();
        EndOfFrameCallback::Initialize();
    }
    void TearDown() override { EndOfFrameCallback::Shutdown(); }
};

TEST(GfxDoubleCacheResizeTest, ThresholdsAndDecisions)
{
    // With 32 buckets the limits are a fifth rounded down, 32 / 5 = 6, and a half, 32 / 2 = 16.
    EXPECT_EQ(gfxdoublecache::ShrinkThreshold(32), 6u);
    EXPECT_EQ(gfxdoublecache::EnlargeThreshold(32), 16u);
    struct Case
    {
        bool considerShrink;
        // The element count includes deleted buckets, so 20 elements with 15 deleted are 5 live
        // ones. The expected result is the bucket count to rebuild with, or 0 to keep the table.
        size_t buckets, elements, deleted, expected;
    } cases[] = {
        {false, 32, 15, 0, 0},   // 16 after adding: still fits
        {false, 32, 16, 0, 64},  // the 17th entry grows the table
        {false, 64, 20, 0, 0},   // plenty of room
        {true, 128, 20, 15, 32}, // 5 live entries under 25: halved while they stay under a fifth
        {true, 256, 4, 0, 32},   // halves down to the minimum
        {true, 32, 1, 0, 0},     // never below 32
        {false, 32, 16, 10, 32}, // deleted buckets full the table: rebuilt at the same size without them
    };
    for (const Case& c : cases)
        EXPECT_EQ(gfxdoublecache::ResizeDecision(c.considerShrink, c.buckets, c.elements, c.deleted), c.expected)
            << c.buckets << " " << c.elements << " " << c.deleted;
}

TEST_F(DoubleCacheTest, GetCreatesOnceAndTheSeventeenthEntryRebuilds)
{
    TestCache cache;
    int created = 0;
    auto creator = [&created](const CacheKey& key)
    {
        ++created;
        return ValueFor(key);
    };
    for (uint32_t i = 0; i < 16; ++i)
        EXPECT_EQ(cache.Get(Key(i), creator), ValueFor(Key(i)));
    EXPECT_EQ(cache.GetBucketCount(), 32u);
    const void* before = cache.GetTableIdentity();
    // Taken just before the 17th key, so that the later comparison measures only what this one
    // rebuild queues.
    const int queued = EndOfFrameCallback::GetQueuedCount(true);
    EXPECT_EQ(cache.Get(Key(16), creator), ValueFor(Key(16)));
    EXPECT_EQ(cache.GetBucketCount(), 64u);
    EXPECT_NE(cache.GetTableIdentity(), before);
    // The old table waits for the end of the next frame.
    EXPECT_EQ(EndOfFrameCallback::GetQueuedCount(true), queued + 1);
    // A second pass over all 17 keys must be hits: an entry lost in the rebuild would call the
    // creator again and push the count past 17.
    for (uint32_t i = 0; i < 17; ++i)
        EXPECT_EQ(cache.Get(Key(i), creator), ValueFor(Key(i)));
    EXPECT_EQ(created, 17);
    EndOfFrameCallback::InvokeAll();
    EndOfFrameCallback::InvokeAll();
    EXPECT_EQ(EndOfFrameCallback::GetQueuedCount(true), 0);
}

TEST_F(DoubleCacheTest, AFailedCreationIsCachedAndNotRetried)
{
    TestCache cache;
    int calls = 0;
    auto failing = [&calls](const CacheKey&)
    {
        ++calls;
        return uintptr_t(0);
    };
    EXPECT_EQ(cache.Get(Key(1), failing), 0u);
    EXPECT_EQ(cache.Get(Key(1), failing), 0u);
    EXPECT_EQ(calls, 1);
    // Find gives back the caller's default for a key whose stored value is 0, so a cached failure
    // looks like a miss here although Get will not retry it.
    EXPECT_EQ(cache.Find(Key(1), 77), 77u);
}

TEST_F(DoubleCacheTest, InsertKeepsTheFirstValue)
{
    TestCache cache;
    EXPECT_EQ(cache.Insert(Key(3), 5), 5u);
    // Insert returns the value that is in the cache afterwards, so a caller that comes second gets
    // 5 and not its own 9.
    EXPECT_EQ(cache.Insert(Key(3), 9), 5u);
    EXPECT_FALSE(cache.TryInsert(Key(3), 9));
    EXPECT_TRUE(cache.TryInsert(Key(4), 9));
    EXPECT_EQ(cache.Find(Key(3)), 5u);
}

TEST_F(DoubleCacheTest, ErasingBelowTheShrinkThresholdShrinksOnTheNextInsertion)
{
    TestCache cache;
    for (uint32_t i = 0; i < 40; ++i)
        cache.Insert(Key(i), ValueFor(Key(i)));
    ASSERT_EQ(cache.GetBucketCount(), 128u);
    // Leaves keys 36 to 39, four live entries in 128 buckets, far below a fifth of the table.
    for (uint32_t i = 0; i < 36; ++i)
        cache.Erase(Key(i));
    EXPECT_EQ(cache.Find(Key(0), 42), 42u);
    EXPECT_EQ(cache.GetLiveCount(), 4u);
    // Erasing alone is not expected to shrink anything; this insertion is what triggers the
    // smaller table, and the four survivors must be carried over into it.
    cache.Insert(Key(100), 1);
    EXPECT_LT(cache.GetBucketCount(), 128u);
    for (uint32_t i = 36; i < 40; ++i)
        EXPECT_EQ(cache.Find(Key(i)), ValueFor(Key(i)));
    cache.Erase(Key(999)); // absent: nothing
}

TEST_F(DoubleCacheTest, ClearAndForEachThenClear)
{
    TestCache uninitialised(false);
    uninitialised.Clear(); // no table: nothing
    EXPECT_EQ(uninitialised.GetBucketCount(), 0u);

    TestCache cache;
    for (uint32_t i = 0; i < 20; ++i)
        cache.Insert(Key(i), ValueFor(Key(i)));
    uintptr_t sum = 0;
    // The sum shows that no entry is skipped or visited twice: 256 * (0 + ... + 19) + 20 = 48660.
    cache.ForEachThenClear([&sum](uintptr_t& value) { sum += value; });
    uintptr_t expected = 0;
    for (uint32_t i = 0; i < 20; ++i)
        expected += ValueFor(Key(i));
    EXPECT_EQ(sum, expected);
    EXPECT_EQ(cache.GetLiveCount(), 0u);
    // Clearing also returns the grown table to the minimum size.
    EXPECT_EQ(cache.GetBucketCount(), 32u);
}

TEST_F(DoubleCacheTest, SentinelKeysAreNeverStored)
{
    TestCache cache;
    // Keys filled with 0xFE or 0xFF bytes are the ones the table reserves to mark empty and
    // deleted buckets, so storing one would corrupt probing.
    CacheKey empty;
    std::memset(&empty, 0xFE, sizeof(empty));
    CacheKey deleted;
    std::memset(&deleted, 0xFF, sizeof(deleted));
    int calls = 0;
    auto creator = [&calls](const CacheKey&) { return uintptr_t(++calls); };
    cache.Get(empty, creator);
    cache.Get(empty, creator);
    // Both calls ran the creator, since its result is handed back but not kept.
    EXPECT_EQ(calls, 2);
    EXPECT_FALSE(cache.TryInsert(deleted, 1));
    EXPECT_EQ(cache.GetLiveCount(), 0u);
}

TEST_F(DoubleCacheTest, ReadWriteLockedCacheBehavesAlike)
{
    LockedCache cache;
    for (uint32_t i = 0; i < 100; ++i)
        EXPECT_EQ(cache.Get(Key(i), [](const CacheKey& key) { return ValueFor(key); }), ValueFor(Key(i)));
    for (uint32_t i = 0; i < 100; ++i)
        EXPECT_EQ(cache.Find(Key(i)), ValueFor(Key(i)));
    // Growing to 100 entries rebuilds the table several times, yet nothing is queued: under this
    // policy old tables do not wait for a frame end.
    EXPECT_EQ(EndOfFrameCallback::GetQueuedCount(true), 0);
}

// Readers on four threads look keys up without locks while the main thread keeps adding
// keys, rebuilding the table several times; two threads missing one key create it once.
// Built with the tsan preset this runs under ThreadSanitizer.
TEST_F(DoubleCacheTest, ConcurrentReadersWhileOneThreadWrites)
{
    TestCache cache;
    const uint32_t kKeys = 3000;
    // Number of keys inserted so far. The release store pairs with the readers' acquire load, so a
    // reader that sees n knows keys 0 to n - 1 went in before.
    std::atomic<uint32_t> published{0};
    std::atomic<bool> done{false};
    std::atomic<int> wrong{0};
    std::atomic<int> creations{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t)
        readers.emplace_back(
            [&, t]
            {
                uint32_t i = static_cast<uint32_t>(t);
                while (!done.load(std::memory_order_acquire))
                {
                    const uint32_t limit = published.load(std::memory_order_acquire);
                    if (limit == 0)
                        continue;
                    // The remainder keeps the index below the published count, so only keys
                    // already inserted are looked up.
                    const CacheKey key = Key(i % limit);
                    const uintptr_t found = cache.Find(key, 0);
                    // Counts a wrong value only; a result of 0 is tolerated while the writer is
                    // rebuilding.
                    if (found != 0 && found != ValueFor(key))
                        ++wrong;
                    // A shared key every thread asks for: created once.
                    const uintptr_t shared = cache.Get(Key(kKeys + 1),
                                                       [&creations](const CacheKey& k)
                                                       {
                                                           ++creations;
                                                           return ValueFor(k);
                                                       });
                    // Key 3001 lies outside the writer's range of 0 to 2999, so it can only come
                    // from the readers' creator.
                    if (shared != ValueFor(Key(kKeys + 1)))
                        ++wrong;
                    i += 7;
                }
            });
    for (uint32_t i = 0; i < kKeys; ++i)
    {
        cache.Insert(Key(i), ValueFor(Key(i)));
        published.store(i + 1, std::memory_order_release);
    }
    done.store(true, std::memory_order_release);
    // The counters and the final lookups are read after the join, when no reader can still hold an
    // old table.
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(wrong.load(), 0);
    // Zero is allowed too, as the writer may finish before any reader gets as far as asking for
    // the shared key.
    EXPECT_LE(creations.load(), 1);
    for (uint32_t i = 0; i < kKeys; ++i)
        ASSERT_EQ(cache.Find(Key(i)), ValueFor(Key(i)));
    // Old tables are freed two frames on.
    EndOfFrameCallback::InvokeAll();
    EndOfFrameCallback::InvokeAll();
}
