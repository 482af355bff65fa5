/*
 * Keeps the tables that texture streaming works from: texture slots, renderer records and one
 * shared array of entries in which each renderer owns a contiguous block. Removed textures and
 * freed small blocks are chained into free lists whose links live inside the freed elements, so
 * reuse needs no extra storage. Larger freed blocks are just counted until CompactCopy builds a
 * packed copy. Writers obtain a private object through Unshare before changing anything, so a
 * reader holding another reference keeps a stable view.
 */
#include "Runtime/Streaming/TextureStreamingData.h"

#include <algorithm>
#include <cstring>

TextureStreamingData::TextureStreamingData()
    : m_Label(kMemTextureStreaming), m_Textures(kMemTextureStreaming), m_Renderers(kMemTextureStreaming),
      m_Entries(kMemTextureStreaming), m_TextureInUse(kMemTextureStreaming)
{
    // -1 marks an empty list, because 0 is a valid entry index.
    std::fill(std::begin(m_FreeBlockHeads), std::end(m_FreeBlockHeads), -1);
}

// The reference count is deliberately absent from the list: it starts at 1 through its member
// initialiser, giving the copy a single owner whatever the source's count was.
TextureStreamingData::TextureStreamingData(const TextureStreamingData& other)
    : m_Label(other.m_Label), m_Textures(other.m_Textures, kMemTextureStreaming),
      m_Renderers(other.m_Renderers, kMemTextureStreaming), m_Entries(other.m_Entries, kMemTextureStreaming),
      m_TextureInUse(other.m_TextureInUse, kMemTextureStreaming), m_FreeTextureHead(other.m_FreeTextureHead),
      m_LiveTextureCount(other.m_LiveTextureCount), m_FreeTextureCount(other.m_FreeTextureCount),
      m_UsedEntryCount(other.m_UsedEntryCount), m_FreeEntryCount(other.m_FreeEntryCount)
{
    std::copy(std::begin(other.m_FreeBlockHeads), std::end(other.m_FreeBlockHeads), std::begin(m_FreeBlockHeads));
}

TextureStreamingData* TextureStreamingData::Create()
{
    return KOLVI_NEW(TextureStreamingData, kMemTextureStreaming)();
}

void TextureStreamingData::Release()
{
    // fetch_sub returns the count before the decrement, so 1 means this was the last reference.
    // The acquire-release order makes other holders' earlier accesses complete before the object
    // is destroyed.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        auto* self = this;
        KOLVI_DELETE(self, kMemTextureStreaming);
    }
}

TextureStreamingData* TextureStreamingData::Unshare()
{
    if (GetRefCount() == 1)
        return this;
    // Copy first, release second: another holder may let go in the meantime, and then Release
    // frees this object.
    TextureStreamingData* copy = KOLVI_NEW(TextureStreamingData, kMemTextureStreaming)(*this);
    Release();
    return copy;
}

// Packs blocks in renderer order. If renderer 0 has 3 entries at 5 and renderer 1 has 2 at 0, the
// copy places them at 0 and 3 and holds 5 entries. Texture slots keep their indices, so the
// entries' texture references stay valid. The free block lists stay empty, as Create left them.
TextureStreamingData* TextureStreamingData::CompactCopy() const
{
    TextureStreamingData* copy = Create();
    copy->m_Textures = m_Textures;
    copy->m_TextureInUse = m_TextureInUse;
    copy->m_FreeTextureHead = m_FreeTextureHead;
    copy->m_LiveTextureCount = m_LiveTextureCount;
    copy->m_FreeTextureCount = m_FreeTextureCount;
    copy->m_Renderers = m_Renderers;
    copy->m_Entries.reserve(size_t(m_UsedEntryCount));
    uint64_t used = 0;
    for (StreamingRenderer& renderer : copy->m_Renderers)
    {
        const uint32_t count = renderer.GetEntryCount();
        if (renderer.firstEntry < 0 || count == 0)
            continue;
        const int32_t start = int32_t(copy->m_Entries.size());
        for (uint32_t i = 0; i < count; ++i)
            copy->m_Entries.push_back(m_Entries[size_t(renderer.firstEntry) + i]);
        // Changed only after the loop, which still needs the old position to read from the source
        // array.
        renderer.firstEntry = start;
        used += count;
    }
    copy->m_UsedEntryCount = used;
    copy->m_FreeEntryCount = 0;
    return copy;
}

// The test is strict: 25 free entries out of 100 exceed a threshold of 0.2 but not one of 0.25.
bool TextureStreamingData::NeedsCompaction(float threshold) const
{
    // With no entries the quotient is no number, and no number exceeds the threshold.
    return threshold < float(m_FreeEntryCount) / float(m_Entries.size());
}

int TextureStreamingData::AddTexture(int width, int height, TextureFormat format, int priority, int initialMip)
{
    ++m_LiveTextureCount;
    GrowStreamingArray(m_Textures, size_t(m_LiveTextureCount));
    GrowStreamingArray(m_TextureInUse, size_t(m_LiveTextureCount));
    int index;
    if (m_FreeTextureHead == -1)
    {
        index = int(m_Textures.size());
        m_Textures.push_back(StreamingTexture());
        m_TextureInUse.push_back(0);
    }
    else
    {
        index = m_FreeTextureHead;
        --m_FreeTextureCount;
        // The next link is stored in mipSizes[0], so it has to be read before the slot is reset
        // below.
        m_FreeTextureHead = m_Textures[size_t(index)].mipSizes[0];
        // Takes part in jobs only after the next refresh of the flags.
        m_TextureInUse[size_t(index)] = 0;
    }
    StreamingTexture& texture = m_Textures[size_t(index)];
    texture = StreamingTexture();
    texture.texelCount = float(width) * float(height);
    texture.priority = int8_t(std::clamp(priority, -128, 127));
    // Requested and loaded level start out equal, so the new texture has no load in flight; the
    // mask also leaves the referenced bit clear.
    texture.requestedMip = uint8_t(initialMip & 127);
    texture.loadedMipAndReferenced = uint8_t(initialMip & 127);

    const TextureFormat effective = GetUncrunchedFormat(format);
    // Runs from the smallest level up so that each slot holds its own level plus all smaller ones.
    // At 4 bytes per texel, a 256x256 texture gives 4 for level 8, 16 + 4 = 20 for level 7 and 64
    // + 20 = 84 for level 6. The sum is 64-bit and is capped when stored.
    uint64_t sum = 0;
    for (int m = StreamingTexture::kMipSizeCount - 1; m >= 0; --m)
    {
        const int w = std::max(1, m < 31 ? width >> m : 0);
        const int h = std::max(1, m < 31 ? height >> m : 0);
        sum += CalculateImageSize(w, h, effective);
        texture.mipSizes[m] = int32_t(std::min<uint64_t>(sum, INT32_MAX));
    }
    return index;
}

void TextureStreamingData::RemoveTexture(int index)
{
    if (index < 0 || size_t(index) >= m_Textures.size())
        return;
    --m_LiveTextureCount;
    StreamingTexture& texture = m_Textures[size_t(index)];
    // Pushes the slot on the front of the free list: after removing 3 and then 7, the next
    // AddTexture gets 7, then 3. Indices of other textures do not move.
    texture.mipSizes[0] = m_FreeTextureHead;
    m_FreeTextureHead = index;
    ++m_FreeTextureCount;
    texture.texelCount = -1.0f;
    m_TextureInUse[size_t(index)] = 0;
}

int TextureStreamingData::AddRenderer()
{
    GrowStreamingArray(m_Renderers, m_Renderers.size() + 1);
    m_Renderers.push_back(StreamingRenderer());
    return int(m_Renderers.size()) - 1;
}

void TextureStreamingData::RemoveRenderer(int index)
{
    if (index < 0 || size_t(index) >= m_Renderers.size())
        return;
    // The block has to be freed while the record still names it. The last renderer then takes over
    // this index, so whoever holds the last index has to update it.
    FreeEntries(index);
    m_Renderers[size_t(index)] = m_Renderers.back();
    m_Renderers.pop_back();
}

// Replaces the record's block without freeing an earlier one, so FreeEntries has to come first. A
// count of 0 finds no free list and records an empty block at the end of the array.
void TextureStreamingData::AllocateEntries(int renderer, int count)
{
    if (renderer < 0 || size_t(renderer) >= m_Renderers.size() || count < 0)
        return;
    GrowStreamingArray(m_Entries, m_Entries.size() + size_t(count));
    int32_t start;
    // Lists are kept per exact size, from 1 to 31: a free block of 3 is not split to serve a
    // request for 2. The link to the next block sits in the first entry's textureIndex.
    if (count <= kFreeBlockLists - 1 && m_FreeBlockHeads[count] != -1)
    {
        start = m_FreeBlockHeads[count];
        m_FreeBlockHeads[count] = m_Entries[size_t(start)].textureIndex;
        m_FreeEntryCount -= uint64_t(count);
    }
    else
    {
        start = int32_t(m_Entries.size());
        m_Entries.resize_initialized(m_Entries.size() + size_t(count));
    }
    m_UsedEntryCount += uint64_t(count);
    StreamingRenderer& record = m_Renderers[size_t(renderer)];
    record.firstEntry = start;
    // Replaces the low 30 bits and keeps the refresh and active flags above them.
    record.countAndFlags =
        (record.countAndFlags & ~StreamingRenderer::kCountMask) | (uint32_t(count) & StreamingRenderer::kCountMask);
}

void TextureStreamingData::SetEntries(int renderer, int count, const StreamingRendererEntry* source)
{
    AllocateEntries(renderer, count);
    // Repeats the checks because AllocateEntries rejects bad arguments silently. The source must
    // not point into m_Entries, whose storage the allocation may move.
    if (renderer < 0 || size_t(renderer) >= m_Renderers.size() || count <= 0)
        return;
    std::memcpy(&m_Entries[size_t(m_Renderers[size_t(renderer)].firstEntry)], source,
                sizeof(StreamingRendererEntry) * size_t(count));
}

void TextureStreamingData::FreeEntries(int renderer)
{
    if (renderer < 0 || size_t(renderer) >= m_Renderers.size())
        return;
    StreamingRenderer& record = m_Renderers[size_t(renderer)];
    const uint32_t count = record.GetEntryCount();
    if (record.firstEntry < 0 || count == 0)
        return;
    m_UsedEntryCount -= count;
    m_FreeEntryCount += count;
    // Blocks of 32 or more are only counted: compaction reclaims them.
    if (count < uint32_t(kFreeBlockLists))
    {
        // The link overwrites the block's first entry, so its contents are gone once it is freed.
        m_Entries[size_t(record.firstEntry)].textureIndex = m_FreeBlockHeads[count];
        m_FreeBlockHeads[count] = record.firstEntry;
    }
    record.countAndFlags &= ~StreamingRenderer::kCountMask;
    record.firstEntry = -1;
}

// Turns on the flags that AddTexture leaves at 0; RemoveTexture clears them at once without
// waiting for this.
void TextureStreamingData::RefreshInUseFlags()
{
    for (size_t i = 0; i < m_Textures.size(); ++i)
        m_TextureInUse[i] = m_Textures[i].IsValid() ? 1 : 0;
}
