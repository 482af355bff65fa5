/*
 * Exercises the shared streaming data and the results object that a job run fills. The data tests
 * cover cumulative mip sizes, slot and entry-block reuse, compaction, renderer removal and
 * copy-on-write. Texture slots keep their index when freed, whereas renderer indices can move, and
 * the two are tested apart for that reason. The results test follows how batch storage is resized
 * while earlier values stay in place.
 */
#include "Runtime/Streaming/TextureStreamingData.h"
#include "Runtime/Streaming/TextureStreamingResults.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
    // Gives all entries the same texture index and density 1. Tests pass a different index for
    // each renderer, so blocks mixed up by a move would show. The vector is a temporary, so the
    // pointer from data() is good until the end of the calling statement.
    std::vector<StreamingRendererEntry> Entries(int count, int texture = 0)
    {
        return std::vector<StreamingRendererEntry>(size_t(count), StreamingRendererEntry{texture, 1.0f});
    }
} // namespace

TEST(TextureStreamingData, MipTailsOfASmallTextureCountEveryLevelToEight)
{
    TextureStreamingDataRef data(TextureStreamingData::Create());
    const int t = data->AddTexture(16, 16, kTexFormatRGBA32, 300, 2);
    const StreamingTexture& texture = data->GetTextures()[size_t(t)];
    // mipSizes[n] is the total of level n and the coarser levels up to 8. A 16 x 16 texture
    // reaches 1 x 1 at level 4, so levels 4 to 8 give five times 4 bytes, or 20, and level 0
    // totals 1024 + 256 + 64 + 16 + 20 = 1380.
    EXPECT_EQ(texture.mipSizes[8], 4);
    EXPECT_EQ(texture.mipSizes[4], 5 * 4);
    EXPECT_EQ(texture.mipSizes[0], 16 * 16 * 4 + 8 * 8 * 4 + 4 * 4 * 4 + 2 * 2 * 4 + 5 * 4);
    // Priorities are clamped to -128..127, so 300 becomes 127 here and -500 becomes -128 below.
    EXPECT_EQ(texture.priority, 127);
    EXPECT_EQ(texture.GetRequestedMip(), 2);
    EXPECT_EQ(texture.GetLoadedMip(), 2);
    EXPECT_FALSE(texture.IsReferenced());
    EXPECT_EQ(texture.SizeAt(9), 0u);

    // Levels past 8 of a large texture are never counted; a crunched format counts as
    // what it decodes to.
    const int large = data->AddTexture(1024, 1024, kTexFormatRGBA32, -500, 0);
    // 1024 halved eight times is 4, so level 8 is 4 x 4 texels of 4 bytes. The 2 x 2 and 1 x 1
    // levels add nothing.
    EXPECT_EQ(data->GetTextures()[size_t(large)].mipSizes[8], 4 * 4 * 4);
    EXPECT_EQ(data->GetTextures()[size_t(large)].priority, -128);
    const int crunched = data->AddTexture(8, 8, TextureFormat(28), 0, 0);
    const int plain = data->AddTexture(8, 8, TextureFormat(10), 0, 0);
    EXPECT_EQ(data->GetTextures()[size_t(crunched)].mipSizes[0], data->GetTextures()[size_t(plain)].mipSizes[0]);
}

TEST(TextureStreamingData, AFreedSlotIsReusedAndSitsOutUntilTheNextRefresh)
{
    TextureStreamingDataRef data(TextureStreamingData::Create());
    const int a = data->AddTexture(4, 4, kTexFormatRGBA32, 0, 0);
    const int b = data->AddTexture(4, 4, kTexFormatRGBA32, 0, 0);
    data->RefreshInUseFlags();
    data->RemoveTexture(a);
    EXPECT_FALSE(data->GetTextures()[size_t(a)].IsValid());
    EXPECT_EQ(data->GetFreeTextureCount(), 1);
    // The new texture takes over index a, but its in-use flag stays 0 until the next refresh. The
    // job skips slots with a 0 flag, so old renderer entries that still name this index don't act
    // on the new texture meanwhile.
    const int c = data->AddTexture(8, 8, kTexFormatRGBA32, 0, 0);
    EXPECT_EQ(c, a);
    EXPECT_EQ(data->GetLiveTextureCount(), 2);
    EXPECT_EQ(data->GetFreeTextureCount(), 0);
    EXPECT_EQ(data->GetTextureInUse()[size_t(c)], 0);
    EXPECT_EQ(data->GetTextureInUse()[size_t(b)], 1);
    data->RefreshInUseFlags();
    EXPECT_EQ(data->GetTextureInUse()[size_t(c)], 1);
    // Out-of-range removal changes nothing.
    data->RemoveTexture(99);
    EXPECT_EQ(data->GetLiveTextureCount(), 2);
}

TEST(TextureStreamingData, SmallBlocksAreReusedLargeOnesWaitForCompaction)
{
    TextureStreamingDataRef data(TextureStreamingData::Create());
    const int small = data->AddRenderer();
    const int large = data->AddRenderer();
    const int other = data->AddRenderer();
    data->SetEntries(small, 3, Entries(3, 7).data());
    data->SetEntries(large, 32, Entries(32, 8).data());
    data->SetEntries(other, 2, Entries(2, 9).data());
    EXPECT_EQ(data->GetUsedEntryCount(), 37u);
    const size_t size = data->GetEntries().size();

    data->FreeEntries(small);
    EXPECT_EQ(data->GetRenderers()[size_t(small)].firstEntry, -1);
    // The free list for blocks of three entries now starts at entry 0, where the first block was
    // placed. The next request for three entries takes it back without growing the array.
    EXPECT_EQ(data->GetFreeBlockHead(3), 0);
    data->SetEntries(small, 3, Entries(3, 5).data());
    EXPECT_EQ(data->GetRenderers()[size_t(small)].firstEntry, 0);
    EXPECT_EQ(data->GetEntries().size(), size);

    data->FreeEntries(large);
    EXPECT_EQ(data->GetFreeEntryCount(), 32u);
    data->SetEntries(large, 32, Entries(32, 6).data());
    EXPECT_EQ(data->GetEntries().size(), size + 32); // appended, not reused
    // 32 entries are free and 37 are in use at this point, which is over the 0.2 threshold.
    EXPECT_TRUE(data->NeedsCompaction(0.2f));

    TextureStreamingDataRef compact(data->CompactCopy());
    EXPECT_EQ(compact->GetEntries().size(), 37u);
    EXPECT_EQ(compact->GetFreeEntryCount(), 0u);
    EXPECT_EQ(compact->GetUsedEntryCount(), 37u);
    EXPECT_FALSE(compact->NeedsCompaction(0.0f));
    for (int r : {small, large, other})
    {
        // Compaction may move blocks, so each side is read through its own firstEntry and matched
        // by position within the block.
        const StreamingRenderer& before = data->GetRenderers()[size_t(r)];
        const StreamingRenderer& after = compact->GetRenderers()[size_t(r)];
        ASSERT_EQ(before.GetEntryCount(), after.GetEntryCount());
        for (uint32_t e = 0; e < after.GetEntryCount(); ++e)
            EXPECT_EQ(compact->GetEntries()[size_t(after.firstEntry) + e].textureIndex,
                      data->GetEntries()[size_t(before.firstEntry) + e].textureIndex);
    }
}

TEST(TextureStreamingData, NoEntriesNeverNeedCompaction)
{
    TextureStreamingDataRef data(TextureStreamingData::Create());
    // With no entries there is nothing to compact, and even a zero or negative threshold must not
    // trigger it.
    EXPECT_FALSE(data->NeedsCompaction(0.0f));
    EXPECT_FALSE(data->NeedsCompaction(-1.0f));
}

TEST(TextureStreamingData, RemovingARendererMovesTheLastIntoItsPlace)
{
    TextureStreamingDataRef data(TextureStreamingData::Create());
    const int a = data->AddRenderer();
    data->AddRenderer();
    const int c = data->AddRenderer();
    data->SetEntries(c, 2, Entries(2, 4).data());
    data->GetRenderers()[size_t(c)].SetFlag(StreamingRenderer::kActiveBit, true);
    // Index 0 is filled by the last renderer, along with its entries and flags. The index held in
    // c is stale afterwards, so callers that store indices must update them.
    data->RemoveRenderer(a);
    ASSERT_EQ(data->GetRenderers().size(), 2u);
    EXPECT_EQ(data->GetRenderers()[0].GetEntryCount(), 2u);
    EXPECT_TRUE(data->GetRenderers()[0].IsActive());
}

TEST(TextureStreamingData, WritersUnshareSoASnapshotNeverChanges)
{
    TextureStreamingDataRef data(TextureStreamingData::Create());
    data->AddTexture(4, 4, kTexFormatRGBA32, 0, 0);
    TextureStreamingDataRef snapshot = data;
    EXPECT_EQ(data->GetRefCount(), 2);
    // Two references share the object, so Unshared gives this one its own copy before the write.
    // Each object then has a single owner.
    data.Unshared().AddTexture(8, 8, kTexFormatRGBA32, 0, 0);
    EXPECT_NE(data.Get(), snapshot.Get());
    EXPECT_EQ(snapshot->GetTextures().size(), 1u);
    EXPECT_EQ(data->GetTextures().size(), 2u);
    EXPECT_EQ(snapshot->GetRefCount(), 1);
    EXPECT_EQ(data->GetRefCount(), 1);
    // Unique already: the same object.
    TextureStreamingData* before = data.Get();
    data.Unshared();
    EXPECT_EQ(data.Get(), before);
}

TEST(TextureStreamingResults, BatchesFollowTheRendererCountAndKeepTheirValues)
{
    TextureStreamingResultsRef results(TextureStreamingResults::Create());
    // Set before Reset, because newly made result slots start at this level.
    results->maxMipReduction = 3;
    results->Reset(4, 0);
    EXPECT_EQ(results->batchCount, 1);
    ASSERT_EQ(results->batchResults.size(), 1u);
    EXPECT_EQ(results->batchResults[0][2].mip, 3);
    EXPECT_EQ(results->textureResults[2].budgetedMip, 3);

    // 512 renderers fit in a batch, so 1025 need 512 + 512 + 1, or three batches. With no
    // renderers, as above, one batch remains.
    results->Reset(4, 1025);
    EXPECT_EQ(results->batchCount, 3);
    results->batchResults[0][1].mip = 1;
    // Adding a texture must not wipe earlier values, since the job merges batches written by
    // previous runs.
    results->Reset(5, 1025);
    EXPECT_EQ(results->batchResults[0][1].mip, 1);
    EXPECT_EQ(results->batchResults[2].size(), 5u);

    results->SetRenderersPerBatch(0); // ignored
    EXPECT_EQ(results->renderersPerBatch, 512);
    // The batch count is recomputed from the 1025 renderers: one batch at 2000 each, and eleven at
    // 100 each.
    results->SetRenderersPerBatch(2000);
    EXPECT_EQ(results->batchCount, 1);
    EXPECT_EQ(results->batchResults.size(), 1u);
    EXPECT_EQ(results->batchResults[0][1].mip, 1);
    results->SetRenderersPerBatch(100);
    EXPECT_EQ(results->batchCount, 11);
    EXPECT_EQ(results->batchResults[10].size(), 5u);

    results->ResizeRequests(3);
    EXPECT_EQ(results->requests.size(), 3u);
    TextureStreamingResultsRef compact(results->CompactCopy());
    EXPECT_EQ(compact->textureResults.capacity(), compact->textureResults.size());
    EXPECT_FALSE(compact->NeedsCompaction(0.1f));
}
