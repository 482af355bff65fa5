/*
 * Sizes the streaming job's arrays and manages their reference-counted lifetime. The batch count
 * follows from the renderer count and the batch size; batchResults holds one array per batch,
 * indexed by texture. Reset and SetRenderersPerBatch both recompute that count, then trim or
 * extend the outer array to match. Unshare and CompactCopy both go through the copy constructor.
 */
#include "Runtime/Streaming/TextureStreamingResults.h"

TextureStreamingResults::TextureStreamingResults()
    : batchResults(kMemTextureStreaming), order(kMemTextureStreaming), textureResults(kMemTextureStreaming),
      requests(kMemTextureStreaming)
{
}

// The reference count is not copied: the new object starts at 1, owned by whoever asked for the
// copy.
TextureStreamingResults::TextureStreamingResults(const TextureStreamingResults& other)
    : maxMipReduction(other.maxMipReduction), minMip(other.minMip), batchResults(kMemTextureStreaming),
      order(kMemTextureStreaming), textureResults(kMemTextureStreaming), requests(kMemTextureStreaming),
      rendererCount(other.rendererCount), renderersPerBatch(other.renderersPerBatch), batchCount(other.batchCount),
      requestCount(other.requestCount)
{
    // Each array at exactly its size.
    batchResults.reserve(other.batchResults.size());
    for (const auto& batch : other.batchResults)
    {
        dynamic_array<StreamingBatchEntry> copy(kMemTextureStreaming);
        copy.reserve(batch.size());
        copy.assign(batch.begin(), batch.end());
        batchResults.push_back(std::move(copy));
    }
    order.reserve(other.order.size());
    order.assign(other.order.begin(), other.order.end());
    textureResults.reserve(other.textureResults.size());
    textureResults.assign(other.textureResults.begin(), other.textureResults.end());
    requests.reserve(other.requests.size());
    requests.assign(other.requests.begin(), other.requests.end());
}

TextureStreamingResults* TextureStreamingResults::Create()
{
    return KOLVI_NEW(TextureStreamingResults, kMemTextureStreaming)();
}

void TextureStreamingResults::Release()
{
    // fetch_sub returns the count before the decrement, so 1 means this was the last reference.
    // The acquire-release order makes the other holders' earlier writes visible before the object
    // is deleted.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        auto* self = this;
        KOLVI_DELETE(self, kMemTextureStreaming);
    }
}

// Returns this object when the caller holds the only reference, otherwise a copy. The caller must
// go on with the returned pointer, since its reference to the old object has been given up.
TextureStreamingResults* TextureStreamingResults::Unshare()
{
    if (m_RefCount.load(std::memory_order_acquire) == 1)
        return this;
    // Copy before Release: once the reference is dropped, another holder could delete the object
    // while it is being read.
    TextureStreamingResults* copy = KOLVI_NEW(TextureStreamingResults, kMemTextureStreaming)(*this);
    Release();
    return copy;
}

TextureStreamingResults* TextureStreamingResults::CompactCopy() const
{
    return KOLVI_NEW(TextureStreamingResults, kMemTextureStreaming)(*this);
}

// Compares the unused share of textureResults with the threshold. With 60 entries in a capacity of
// 100 the share is 0.4, so a threshold of 0.3 gives true. A capacity of zero returns early and
// avoids the division.
bool TextureStreamingResults::NeedsCompaction(float threshold) const
{
    const size_t capacity = textureResults.capacity();
    if (capacity == 0)
        return false;
    return threshold < 1.0f - float(textureResults.size()) / float(capacity);
}

int TextureStreamingResults::ComputeBatchCount() const
{
    if (renderersPerBatch < 1)
        return 1;
    // Rounds up, so a partly filled last batch counts: 1000 renderers at 512 give 1511 / 512 = 2.
    // Zero renderers still give one batch.
    const int count = (rendererCount + renderersPerBatch - 1) / renderersPerBatch;
    return count < 1 ? 1 : count;
}

dynamic_array<StreamingBatchEntry> TextureStreamingResults::MakeBatchArray(size_t size) const
{
    dynamic_array<StreamingBatchEntry> array(kMemTextureStreaming);
    StreamingBatchEntry fill;
    fill.mip = maxMipReduction;
    array.resize_initialized(size, fill);
    return array;
}

// Set maxMipReduction before calling, since the fill values are taken from it. A negative texture
// count is treated as zero.
void TextureStreamingResults::Reset(int textureCount, int newRendererCount)
{
    rendererCount = newRendererCount;
    batchCount = ComputeBatchCount();
    const size_t textures = size_t(textureCount < 0 ? 0 : textureCount);
    StreamingBatchEntry fill;
    fill.mip = maxMipReduction;
    while (batchResults.size() > size_t(batchCount))
        batchResults.pop_back();
    while (batchResults.size() < size_t(batchCount))
        batchResults.push_back(MakeBatchArray(0));
    // Must be read before textureResults is resized below, as its size stands for the previous
    // texture count. If the count is unchanged, order and textureResults keep their contents.
    const bool resized = textures != textureResults.size();
    for (auto& batch : batchResults)
    {
        if (resized)
            GrowStreamingArray(batch, textures);
        batch.resize_initialized(textures, fill);
    }
    if (resized)
    {
        GrowStreamingArray(textureResults, textures);
        GrowStreamingArray(order, textures);
        StreamingTextureResult result;
        result.desiredMip = result.budgetedMip = maxMipReduction;
        textureResults.resize_initialized(textures, result);
        order.resize_initialized(textures, 0);
    }
}

// Ignores zero and negative counts. With 1000 renderers, going from 512 to 256 raises the batch
// count from 2 to 4; the added arrays get their full texture size here, because no later loop
// sizes them as in Reset.
void TextureStreamingResults::SetRenderersPerBatch(int count)
{
    if (count <= 0)
        return;
    renderersPerBatch = count;
    batchCount = ComputeBatchCount();
    while (batchResults.size() > size_t(batchCount))
        batchResults.pop_back();
    while (batchResults.size() < size_t(batchCount))
        batchResults.push_back(MakeBatchArray(textureResults.size()));
}

void TextureStreamingResults::ResizeRequests(int count)
{
    requests.resize_initialized(size_t(count < 0 ? 0 : count), 0);
    // Also clears the entries kept from an earlier size, so every request is 0 afterwards.
    // requestCount is left alone.
    for (int32_t& request : requests)
        request = 0;
}
