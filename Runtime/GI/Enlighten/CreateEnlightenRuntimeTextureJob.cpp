/*
 * Copies one buffer of a realtime GI system into a new texture for a debug view. Execute finds the
 * system in the scene mapping, sizes it through TypeSize, widens that size when the system heads a
 * terrain chunk group, then fills the texture by one of three routes: a rectangle of the output
 * atlas, the emission rows, or 32-bit texels gathered chunk by chunk. Status is set ahead of each
 * check, so an early return leaves the reason behind. GITextureReference holds the counted use
 * that keeps the texture alive.
 */
#include "Runtime/GI/Enlighten/CreateEnlightenRuntimeTextureJob.h"

#include "Runtime/GI/EnlightenRuntimeManager.h"
#include "Runtime/GI/RadiosityData.h"
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Lighting/EnlightenSceneMapping.h"
#include "platform/gi/EnlightenKit.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

GITextureReference::GITextureReference(Texture2D* texture) : m_Texture(texture)
{
    if (m_Texture != nullptr)
        m_Texture->Retain();
}

GITextureReference::~GITextureReference()
{
    if (m_Texture != nullptr)
        m_Texture->Release();
}

// The use moves over with the pointer, so the count stays as it is; clearing the source keeps its
// destructor from releasing that use.
GITextureReference::GITextureReference(GITextureReference&& other) noexcept : m_Texture(other.m_Texture)
{
    other.m_Texture = nullptr;
}

GITextureReference& GITextureReference::operator=(GITextureReference&& other) noexcept
{
    // Without this test a self-move would release the texture and then null the only pointer to
    // it.
    if (this != &other)
    {
        if (m_Texture != nullptr)
            m_Texture->Release();
        m_Texture = other.m_Texture;
        other.m_Texture = nullptr;
    }
    return *this;
}

namespace
{
    struct Context
    {
        EnlightenRuntimeManager& manager;
        const EnlightenSceneMapping& mapping;
    };

    // Goes from system id to data hash to record. A default hash means the manager has no data for
    // the system, so callers must expect null.
    RadiosityData* FindRecord(EnlightenRuntimeManager& manager, const Hash128& systemId)
    {
        const Hash128 dataHash = manager.GetDataHash(systemId);
        return dataHash != Hash128() ? manager.GetDataStore().FindSystemData(dataHash) : nullptr;
    }

    // The texel size of a type for one system; false when there is none.
    bool TypeSize(EnlightenRuntimeManager& manager, const Hash128& systemId, GITextureType type, int32_t& w, int32_t& h)
    {
        const RadiosityData* record = FindRecord(manager, systemId);
        if (record == nullptr)
            return false;
        switch (type)
        {
        case kGITextureAlbedo:
        case kGITextureEmissive:
            return record->systemCore != nullptr &&
                   (type == kGITextureAlbedo ? record->albedoTextureData : record->emissiveTextureData) != nullptr &&
                   Enlighten::GetTextureSize(record->systemCore, 1, w, h);
        case kGITextureCharting:
        case kGITextureIrradiance:
        case kGITextureDirectionality:
            if (record->systemCore == nullptr)
                return false;
            // Output types take the core's own size, which Execute later uses to cut the atlas
            // rectangle.
            w = record->systemCore->width;
            h = record->systemCore->height;
            return w > 0 && h > 0;
        case kGITextureInputWorkspace:
        {
            const int32_t n = Enlighten::GetNumberOfPointsInInputWorkspace(record->inputWorkspace);
            if (n < 1)
                return false;
            // Points have no layout of their own, so they fill a nearly square grid in index
            // order. With 10 points w is 3 and h is 10 / 3 + 1 = 4, giving 12 texels; the extra
            // row means w * h always exceeds n.
            w = std::max(1, int32_t(std::sqrt(double(n))));
            h = n / w + 1;
            return true;
        }
        default:
            return false;
        }
    }

    // Matches only the group's first system. Asking for a later chunk of a terrain therefore finds
    // no group, and that chunk is shown alone.
    const EnlightenTerrainChunksInformation* FindChunkGroup(const EnlightenSceneMapping& mapping, int systemIndex)
    {
        for (const EnlightenTerrainChunksInformation& group : mapping.GetTerrainChunks())
            if (group.firstSystemId == systemIndex && group.numChunksInX > 0 && group.numChunksInY > 0)
                return &group;
        return nullptr;
    }

    // The 32-bit texels of one system for an input type (1 albedo, 7 input lighting).
    bool ProduceTexels(EnlightenRuntimeManager& manager, const Hash128& systemId, GITextureType type,
                       std::vector<uint8_t>& out, int32_t w, int32_t h)
    {
        const RadiosityData* record = FindRecord(manager, systemId);
        // Zero fill matters for input lighting: grid cells past the last point, and points that
        // give no lit result, stay at alpha 0, while lit points get alpha 255.
        out.assign(size_t(w) * size_t(h) * 4, 0);
        if (type == kGITextureAlbedo)
        {
            // The caller sized the grid from the group's first system, so a chunk whose albedo has
            // another size is refused before the copy could overrun either buffer.
            int32_t tw = 0, th = 0;
            if (record == nullptr || record->systemCore == nullptr || record->albedoTextureData == nullptr ||
                !Enlighten::GetTextureSize(record->systemCore, 1, tw, th) || tw != w || th != h)
                return false;
            std::memcpy(out.data(), record->albedoTextureData, out.size());
            return true;
        }
        if (type != kGITextureInputWorkspace)
            return false;
        Enlighten::MultithreadCpuUpdateManager* kit = manager.GetUpdateManager();
        if (kit == nullptr || record == nullptr || record->inputWorkspace == nullptr)
            return false;
        float* lighting = nullptr;
        Geo::GeoGuid guid;
        guid.a = systemId.u64[0];
        guid.b = systemId.u64[1];
        kit->CopyInputLightingBuffer(guid, &lighting);
        // The copy is done by the kit's worker and writes through the address of the local
        // pointer, so it must finish before lighting is read or this function returns.
        kit->Flush();
        const int32_t n = Enlighten::GetNumberOfPointsInInputWorkspace(record->inputWorkspace);
        // The grid size comes from the first chunk, so a later chunk with more points is cut off
        // at w * h.
        for (int32_t i = 0; i < n && lighting != nullptr && size_t(i) < size_t(w) * size_t(h); ++i)
        {
            Enlighten::InputWorkspaceDebugPoint point;
            if (!Enlighten::GetInputWorkspaceLitDebugPoint(record->inputWorkspace, point, i, lighting))
                continue;
            // Clamps before scaling, since the cast to a byte can't hold more than 255: 0.5
            // becomes 128 and 2.0 becomes 255.
            for (int c = 0; c < 3; ++c)
                out[size_t(i) * 4 + size_t(c)] =
                    uint8_t(std::min(1.0f, std::max(0.0f, point.litColour[c])) * 255.0f + 0.5f);
            out[size_t(i) * 4 + 3] = 255;
        }
        // The buffer handed back belongs to this function and must go back through the kit's
        // allocator.
        if (lighting != nullptr)
            GEO_FREE(lighting, "inputBuffer");
        return true;
    }

    // Rows of a block of another image (bpp bytes per texel), clipped to both.
    bool CopyBlock(const SharedTextureData& from, int32_t x, int32_t y, SharedTextureData& to, int32_t width,
                   int32_t height, int32_t bpp)
    {
        // A block that doesn't fit inside either image is refused whole; nothing is trimmed.
        if (x < 0 || y < 0 || x + width > from.GetWidth() || y + height > from.GetHeight() || width > to.GetWidth() ||
            height > to.GetHeight())
            return false;
        const size_t fromPitch = size_t(from.GetWidth()) * size_t(bpp), toPitch = size_t(to.GetWidth()) * size_t(bpp);
        // Guards against an image whose format has fewer bytes per texel than bpp, where the row
        // offsets below would run past its data.
        if (size_t(from.GetHeight()) * fromPitch > from.GetDataSize() || size_t(height) * toPitch > to.GetDataSize())
            return false;
        for (int32_t row = 0; row < height; ++row)
            std::memcpy(to.GetData() + size_t(row) * toPitch,
                        from.GetData() + size_t(y + row) * fromPitch + size_t(x) * size_t(bpp),
                        size_t(width) * size_t(bpp));
        return true;
    }
} // namespace

GITextureReference CreateEnlightenRuntimeTextureJob::Execute(EnlightenRuntimeManager& manager,
                                                             const EnlightenSceneMapping& mapping)
{
    status = kGIRuntimeTextureNoMapping;
    const int systemIndex = mapping.FindSystemIndex(systemId);
    if (systemIndex < 0)
        return GITextureReference();
    const EnlightenSystemInformation& entry = mapping.GetSystems()[size_t(systemIndex)];
    int32_t w = 0, h = 0;
    status = kGIRuntimeTextureNoSize;
    if (!TypeSize(manager, systemId, type, w, h))
        return GITextureReference();
    const bool output = type == kGITextureIrradiance || type == kGITextureDirectionality;
    if (output)
        sourceTexture = manager.GetOutputTexture(entry.radiositySystemHash, type == kGITextureIrradiance ? 0 : 1);
    // With 2 chunks of width 16 side by side, output is 2 * 15 + 1 = 31 texels wide and input 2 *
    // 16 = 32.
    const EnlightenTerrainChunksInformation* group = FindChunkGroup(mapping, systemIndex);
    // Neighbouring chunks share their edge texels of output, not of input.
    const int32_t W = group == nullptr ? w : output ? group->numChunksInX * (w - 1) + 1 : group->numChunksInX * w;
    const int32_t H = group == nullptr ? h : output ? group->numChunksInY * (h - 1) + 1 : group->numChunksInY * h;
    result = GITextureReference(BuildSystemTexture(W, H, type));

    status = kGIRuntimeTextureNoResult;
    SharedTextureData* target = result ? result.Get()->GetWritableImageData() : nullptr;
    if (output)
    {
        status = kGIRuntimeTextureNoSource;
        const SharedTextureData* source = sourceTexture != nullptr ? sourceTexture->GetSharedTextureData() : nullptr;
        if (source == nullptr)
            return GITextureReference();
        status = kGIRuntimeTextureNoResult;
        if (target == nullptr)
            return GITextureReference();
        status = kGIRuntimeTextureNoSource;
        // The offset is that of the requested system; for a group, W and H span all its chunks, so
        // one copy takes the whole terrain from the atlas.
        if (!CopyBlock(*source, entry.atlasOffsetX, entry.atlasOffsetY, *target, W, H, 4))
            return GITextureReference();
    }
    else if (type == kGITextureEmissive)
    {
        const RadiosityData* record = FindRecord(manager, systemId);
        status = kGIRuntimeTextureNoData;
        if (record == nullptr || record->systemCore == nullptr || record->emissiveTextureData == nullptr)
            return GITextureReference();
        status = kGIRuntimeTextureNoResult;
        if (target == nullptr || size_t(w) * size_t(h) * 8 > target->GetDataSize())
            return GITextureReference();
        const size_t pitch = size_t(target->GetWidth()) * 8;
        for (int32_t row = 0; row < h; ++row)
            std::memcpy(target->GetData() + size_t(row) * pitch,
                        record->emissiveTextureData + size_t(row) * size_t(w) * 8, size_t(w) * 8);
    }
    else
    {
        // Chunks are gathered here first, so the texture is written only once every chunk has
        // delivered; a single missing one ends the job.
        std::vector<uint8_t> block(size_t(W) * size_t(H) * 4, 0), texels;
        const int chunks = group != nullptr ? group->numChunksInX * group->numChunksInY : 1;
        for (int i = 0; i < chunks; ++i)
        {
            // The chunks of a group occupy consecutive indices in the mapping, starting at its
            // first system.
            const size_t chunkSystem = size_t(systemIndex) + size_t(i);
            status = kGIRuntimeTextureNoData;
            if (chunkSystem >= mapping.GetSystems().size() ||
                !ProduceTexels(manager, mapping.GetSystems()[chunkSystem].inputSystemHash, type, texels, w, h))
                return GITextureReference();
            // Chunk j of the group sits at column j mod nx, row j div nx.
            const int32_t column = group != nullptr ? i % group->numChunksInX : 0;
            const int32_t row = group != nullptr ? i / group->numChunksInX : 0;
            // For a 2 x 2 group of 16 x 16 chunks, i = 3 gives column 1 and row 1, so its first
            // texel lands at (16 * 32 + 16) * 4 = byte 2112.
            for (int32_t y = 0; y < h; ++y)
                std::memcpy(&block[(size_t(row * h + y) * size_t(W) + size_t(column * w)) * 4],
                            &texels[size_t(y) * size_t(w) * 4], size_t(w) * 4);
        }
        status = kGIRuntimeTextureNoResult;
        if (target == nullptr || block.size() > target->GetDataSize())
            return GITextureReference();
        std::memcpy(target->GetData(), block.data(), block.size());
    }
    // The texels so far were written only to the CPU copy; this uploads them.
    result.Get()->Apply(false, false);
    status = kGIRuntimeTextureDone;
    // Hands the caller a second use; the job's result keeps its own, so the texture lasts until
    // both are gone.
    return GITextureReference(result.Get());
}
