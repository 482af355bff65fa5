/*
 * Keeps buffers and textures in ordinary process memory and tracks heap space as a list of
 * reserved ranges. A texture holds its planes in a shared storage object, one plane for each slice
 * and level, and views are further textures over the same storage with their own base level and
 * slice. CPU copies check access and region first, then move rows of blocks. Heaps reserve a range
 * before creating a resource, and the resource gives it back when destroyed or made aliasable. Bad
 * requests are reported as validation errors and end in null or no action.
 */
#include "platform/metal/Resource.h"

#include "platform/metal/Descriptors.h"
#include "platform/metal/PixelFormats.h"
#include "platform/metal/Validation.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace mtl
{
    namespace
    {
        // An alignment of 0 returns the value as it is and avoids a division by zero. 300 at 256
        // gives 555 / 256 * 256 = 512.
        NSUInteger RoundUp(NSUInteger value, NSUInteger alignment)
        {
            return alignment == 0 ? value : (value + alignment - 1) / alignment * alignment;
        }

        bool IsArrayType(TextureType type)
        {
            return type == TextureType1DArray || type == TextureType2DArray || type == TextureTypeCubeArray;
        }

        bool IsCubeType(TextureType type)
        {
            return type == TextureTypeCube || type == TextureTypeCubeArray;
        }

        // Array length counts for array types alone, and 0 is taken as 1. A cube array of 3 has 18
        // slices, a plain cube has 6.
        size_t SlicesOf(TextureType type, size_t arrayLength)
        {
            const size_t elements = IsArrayType(type) ? std::max<size_t>(arrayLength, 1) : 1;
            return IsCubeType(type) ? elements * 6 : elements;
        }

        // Two formats a view may reinterpret between without the view usage: the sRGB
        // and linear forms of one layout.
        bool SameLayoutSRGBPair(PixelFormat a, PixelFormat b)
        {
            const PixelFormatInfo* ia = GetPixelFormatInfo(a);
            const PixelFormatInfo* ib = GetPixelFormatInfo(b);
            return ia != nullptr && ib != nullptr && ia->kind == ib->kind && ia->channels == ib->channels &&
                   ia->bgra == ib->bgra && ia->bytesPerBlock == ib->bytesPerBlock && ia->blockWidth == ib->blockWidth &&
                   ia->blockHeight == ib->blockHeight && ia->srgb != ib->srgb;
        }
    } // namespace

    // ---------------------------------------------------------------------------------
    // Resource

    Resource::~Resource()
    {
        if (m_Heap && !m_Aliasable)
            m_Heap->Free(m_HeapOffset);
    }

    // Gives up the heap range while the object lives on, so the heap can hand out the same offsets
    // again. A second call does nothing.
    void Resource::makeAliasable()
    {
        if (!m_Heap || m_Aliasable)
            return;
        m_Aliasable = true;
        m_Heap->Free(m_HeapOffset);
    }

    // Only records the state and drops no memory here. Passing PurgeableStateKeepCurrent makes it
    // a query.
    NSUInteger Resource::setPurgeableState(NSUInteger state)
    {
        const NSUInteger previous = m_Purgeable;
        if (state != PurgeableStateKeepCurrent)
            m_Purgeable = state;
        return previous;
    }

    // ---------------------------------------------------------------------------------
    // Buffer

    Buffer::Buffer(NSUInteger length, NSUInteger options, const void* bytes) : Resource(options), m_Length(length)
    {
        // aligned_alloc needs a multiple of the alignment, and length 0 must still get memory, so
        // 0 takes 256 bytes and 300 takes 512. The padding is zeroed too, while m_Length keeps the
        // requested length.
        const size_t size = size_t(RoundUp(std::max<NSUInteger>(length, 1), 256));
        m_Memory = static_cast<uint8_t*>(std::aligned_alloc(256, size));
        std::memset(m_Memory, 0, size);
        if (bytes != nullptr && length > 0)
            std::memcpy(m_Memory, bytes, size_t(length));
    }

    Buffer::~Buffer()
    {
        std::free(m_Memory);
    }

    // Makes a one-level 2D texture over the buffer's own bytes, so writes to either show in both.
    // Every row must fit in full, the last included: 4 rows of 256 bytes from offset 512 need a
    // length of 1536.
    Ref<Texture> Buffer::newTextureWithDescriptor(const TextureDescriptor& descriptor, NSUInteger offset,
                                                  NSUInteger bytesPerRow)
    {
        const size_t rows = RowsFor(descriptor.pixelFormat, descriptor.height);
        const size_t minimumRow = BytesPerRowFor(descriptor.pixelFormat, descriptor.width);
        // A minimumRow of 0 catches an unknown format as well as a zero width.
        if (descriptor.textureType != TextureType2D || descriptor.mipmapLevelCount != 1 || bytesPerRow < minimumRow ||
            minimumRow == 0 || offset + bytesPerRow * rows > m_Length)
        {
            ReportValidationError("newTextureWithDescriptor:offset:bytesPerRow: layout does not fit the buffer");
            return nullptr;
        }
        // The texture's planes come from the buffer, so the constructor allocates none.
        Ref<TextureDescriptor> d(descriptor.copy());
        // Memoryless serves here as a signal to the constructor, set on a copy so the caller's
        // descriptor is unchanged. The buffer's own options replace it right after.
        d->resourceOptions = (d->resourceOptions & 0xF) | ResourceStorageModeMemoryless;
        Ref<Texture> texture(new Texture(*d));
        texture->m_Options = m_Options;
        TextureStorage& storage = *texture->m_Storage;
        // This reference keeps the plane's memory alive for as long as the texture, or a view of
        // it, shares the storage.
        storage.backing = Ref<Buffer>(this);
        storage.planes.assign(
            1, TextureStorage::Plane{m_Memory + offset, size_t(bytesPerRow), size_t(bytesPerRow) * rows, 1});
        return texture;
    }

    // ---------------------------------------------------------------------------------
    // Texture

    Texture::Texture(const TextureDescriptor& d)
        : Resource(d.resourceOptions), m_Storage(std::make_shared<TextureStorage>()), m_Format(d.pixelFormat),
          m_Type(d.textureType), m_Usage(d.usage)
    {
        // Zero sizes and counts are raised to 1. Sizes are filled in before the early return, so a
        // memoryless texture or one of unknown format still answers size queries but has no
        // planes.
        TextureStorage& s = *m_Storage;
        s.format = d.pixelFormat;
        s.type = d.textureType;
        s.width = std::max<size_t>(d.width, 1);
        s.height = std::max<size_t>(d.height, 1);
        s.depth = d.textureType == TextureType3D ? std::max<size_t>(d.depth, 1) : 1;
        s.levels = std::max<size_t>(d.mipmapLevelCount, 1);
        s.slices = SlicesOf(d.textureType, d.arrayLength);
        s.samples = std::max<size_t>(d.sampleCount, 1);
        m_LevelCount = s.levels;
        m_SliceCount = s.slices;
        if (StorageModeOf(d.resourceOptions) == StorageModeMemoryless || GetPixelFormatInfo(d.pixelFormat) == nullptr)
            return;
        s.planes.resize(s.slices * s.levels);
        s.owned.resize(s.slices * s.levels);
        for (size_t slice = 0; slice < s.slices; ++slice)
        {
            for (size_t level = 0; level < s.levels; ++level)
            {
                const size_t w = std::max<size_t>(s.width >> level, 1);
                const size_t h = std::max<size_t>(s.height >> level, 1);
                const size_t depth = std::max<size_t>(s.depth >> level, 1);
                // Planes are ordered by slice, then level: with 3 levels, slice 2 level 1 is entry
                // 7.
                TextureStorage::Plane& p = s.planes[slice * s.levels + level];
                p.rowBytes = BytesPerRowFor(s.format, w);
                p.imageBytes = p.rowBytes * RowsFor(s.format, h);
                p.depth = depth;
                // The plane points into this vector, so it must not be resized later. It holds all
                // depth images and samples of the level.
                std::vector<uint8_t>& bytes = s.owned[slice * s.levels + level];
                bytes.assign(p.imageBytes * depth * s.samples, 0);
                p.data = bytes.data();
            }
        }
    }

    // Base level and slice add up through nested views: level 1 of a view that starts at level 2
    // is storage level 3. The ranges are not checked here, so newTextureViewWithPixelFormat must
    // do it first.
    Texture::Texture(const Texture& parent, PixelFormat format, TextureType type, Range levels, Range slices)
        : Resource(parent.m_Options), m_Storage(parent.m_Storage), m_Parent(const_cast<Texture*>(&parent)),
          m_Format(format), m_Type(type), m_BaseLevel(parent.m_BaseLevel + levels.location),
          m_LevelCount(levels.length), m_BaseSlice(parent.m_BaseSlice + slices.location), m_SliceCount(slices.length),
          m_Usage(parent.m_Usage), m_FramebufferOnly(parent.m_FramebufferOnly)
    {
        m_Label = parent.m_Label;
    }

    // Gives the size of the view's first level, not of the storage: 64 pixels with base level 2
    // give 16.
    NSUInteger Texture::width() const
    {
        return std::max<NSUInteger>(m_Storage->width >> m_BaseLevel, 1);
    }

    NSUInteger Texture::height() const
    {
        return std::max<NSUInteger>(m_Storage->height >> m_BaseLevel, 1);
    }

    NSUInteger Texture::depth() const
    {
        return m_Type == TextureType3D ? std::max<NSUInteger>(m_Storage->depth >> m_BaseLevel, 1) : 1;
    }

    // A plain cube has 6 slices but answers 1; a cube array of 18 slices answers 3.
    NSUInteger Texture::arrayLength() const
    {
        if (!IsArrayType(m_Type))
            return 1;
        return IsCubeType(m_Type) ? m_SliceCount / 6 : m_SliceCount;
    }

    Size Texture::levelSize(NSUInteger level) const
    {
        const NSUInteger l = m_BaseLevel + level;
        return Size{std::max<NSUInteger>(m_Storage->width >> l, 1), std::max<NSUInteger>(m_Storage->height >> l, 1),
                    m_Storage->type == TextureType3D ? std::max<NSUInteger>(m_Storage->depth >> l, 1) : 1};
    }

    // Level and slice are relative to the view and are tested before the bases are added, so a
    // view cannot reach planes outside its range.
    TextureStorage::Plane* Texture::plane(NSUInteger level, NSUInteger slice) const
    {
        if (level >= m_LevelCount || slice >= m_SliceCount)
            return nullptr;
        return m_Storage->plane(m_BaseLevel + level, m_BaseSlice + slice);
    }

    // Reports the first reason that applies and stops, so one refused call gives one message.
    bool Texture::checkCpuAccess(const char* what) const
    {
        if (storageMode() == StorageModePrivate)
        {
            ReportValidationError(std::string(what) + ": CPU access to a private texture");
            return false;
        }
        if (!hasStorage())
        {
            ReportValidationError(std::string(what) + ": texture has no memory (memoryless)");
            return false;
        }
        if (m_FramebufferOnly)
        {
            ReportValidationError(std::string(what) + ": the texture is framebuffer-only");
            return false;
        }
        return true;
    }

    namespace
    {
        // Checks a region against a level; writes the row count and row size.
        bool RegionFits(const Texture& t, const Region& r, NSUInteger level, NSUInteger slice, const char* what)
        {
            if (level >= t.mipmapLevelCount() || slice >= t.sliceCount())
            {
                ReportValidationError(std::string(what) + ": level or slice outside the texture");
                return false;
            }
            const Size s = t.levelSize(level);
            if (r.origin.x + r.size.width > s.width || r.origin.y + r.size.height > s.height ||
                r.origin.z + std::max<NSUInteger>(r.size.depth, 1) > s.depth)
            {
                ReportValidationError(std::string(what) + ": region outside the level");
                return false;
            }
            return true;
        }
    } // namespace

    // Once both checks pass, plane() cannot return null, as it tests the same limits. A stride of
    // 0 means tightly packed: 8x8 pixels in 4x4 blocks of 16 bytes give a rowSize of 32, 2 rows
    // and 64 bytes per image.
    void Texture::replaceRegion(const Region& region, NSUInteger level, NSUInteger slice, const void* bytes,
                                NSUInteger bytesPerRow, NSUInteger bytesPerImage)
    {
        if (!checkCpuAccess("replaceRegion") || !RegionFits(*this, region, level, slice, "replaceRegion"))
            return;
        const PixelFormatInfo* info = GetPixelFormatInfo(m_Format);
        TextureStorage::Plane* p = plane(level, slice);
        const size_t rowSize = BytesPerRowFor(m_Format, region.size.width);
        const size_t rows = RowsFor(m_Format, region.size.height);
        const size_t srcRow = bytesPerRow != 0 ? size_t(bytesPerRow) : rowSize;
        const size_t srcImage = bytesPerImage != 0 ? size_t(bytesPerImage) : srcRow * rows;
        const uint8_t* src = static_cast<const uint8_t*>(bytes);
        for (NSUInteger z = 0; z < std::max<NSUInteger>(region.size.depth, 1); ++z)
        {
            uint8_t* image = p->data + (region.origin.z + z) * p->imageBytes;
            // Origins are divided down to blocks, so one inside a block starts at that block's
            // corner. For RGBA8 with 64-byte rows, origin (2, 1) lands at 1 * 64 + 2 * 4 = 72.
            for (size_t row = 0; row < rows; ++row)
                std::memcpy(image + (region.origin.y / info->blockHeight + row) * p->rowBytes +
                                region.origin.x / info->blockWidth * info->bytesPerBlock,
                            src + z * srcImage + row * srcRow, rowSize);
        }
    }

    // The mirror of replaceRegion, so a change to the offsets in one belongs in the other. After a
    // failed check the output bytes are left untouched.
    void Texture::getBytes(void* bytes, NSUInteger bytesPerRow, NSUInteger bytesPerImage, const Region& region,
                           NSUInteger level, NSUInteger slice) const
    {
        if (!checkCpuAccess("getBytes") || !RegionFits(*this, region, level, slice, "getBytes"))
            return;
        const PixelFormatInfo* info = GetPixelFormatInfo(m_Format);
        const TextureStorage::Plane* p = plane(level, slice);
        const size_t rowSize = BytesPerRowFor(m_Format, region.size.width);
        const size_t rows = RowsFor(m_Format, region.size.height);
        const size_t dstRow = bytesPerRow != 0 ? size_t(bytesPerRow) : rowSize;
        const size_t dstImage = bytesPerImage != 0 ? size_t(bytesPerImage) : dstRow * rows;
        uint8_t* dst = static_cast<uint8_t*>(bytes);
        for (NSUInteger z = 0; z < std::max<NSUInteger>(region.size.depth, 1); ++z)
        {
            const uint8_t* image = p->data + (region.origin.z + z) * p->imageBytes;
            for (size_t row = 0; row < rows; ++row)
                std::memcpy(dst + z * dstImage + row * dstRow,
                            image + (region.origin.y / info->blockHeight + row) * p->rowBytes +
                                region.origin.x / info->blockWidth * info->bytesPerBlock,
                            rowSize);
        }
    }

    Ref<Texture> Texture::newTextureViewWithPixelFormat(PixelFormat format, TextureType type, Range levels,
                                                        Range slices)
    {
        const PixelFormatInfo* from = GetPixelFormatInfo(m_Format);
        const PixelFormatInfo* to = GetPixelFormatInfo(format);
        // Block bytes and dimensions must match because the view reuses planes whose row and image
        // sizes were worked out for the storage's format.
        if (from == nullptr || to == nullptr || from->bytesPerBlock != to->bytesPerBlock ||
            from->blockWidth != to->blockWidth || from->blockHeight != to->blockHeight)
        {
            ReportValidationError("newTextureViewWithPixelFormat: formats of different block sizes");
            return nullptr;
        }
        // RGBA8Unorm and R32Float both take 4 bytes and pass the test above, but such a change
        // needs the usage flag. Switching between linear and sRGB does not.
        if (format != m_Format && (m_Usage & TextureUsagePixelFormatView) == 0 && !SameLayoutSRGBPair(format, m_Format))
        {
            ReportValidationError("newTextureViewWithPixelFormat: the texture lacks the pixel-format-view usage");
            return nullptr;
        }
        if (levels.length == 0 || levels.location + levels.length > m_LevelCount || slices.length == 0 ||
            slices.location + slices.length > m_SliceCount)
        {
            ReportValidationError("newTextureViewWithPixelFormat: levels or slices outside the texture");
            return nullptr;
        }
        return Ref<Texture>(new Texture(*this, format, type, levels, slices));
    }

    Ref<Texture> Texture::newTextureViewWithPixelFormat(PixelFormat format)
    {
        // The ranges start at 0, not at this view's bases, because the constructor adds those
        // itself.
        return newTextureViewWithPixelFormat(format, m_Type, Range{0, m_LevelCount}, Range{0, m_SliceCount});
    }

    // Adds up what the Texture constructor would allocate, without allocating: 4x4 RGBA8 with 3
    // levels is 64 + 16 + 4 = 84 bytes, times slices and samples. An unknown format gives 0.
    size_t TextureBytes(const TextureDescriptor& d)
    {
        size_t total = 0;
        const size_t slices = SlicesOf(d.textureType, d.arrayLength);
        for (size_t level = 0; level < std::max<NSUInteger>(d.mipmapLevelCount, 1); ++level)
        {
            const size_t w = std::max<size_t>(d.width >> level, 1);
            const size_t h = std::max<size_t>(d.height >> level, 1);
            const size_t depth = d.textureType == TextureType3D ? std::max<size_t>(d.depth >> level, 1) : 1;
            total += BytesPerRowFor(d.pixelFormat, w) * RowsFor(d.pixelFormat, h) * depth;
        }
        return total * slices * std::max<NSUInteger>(d.sampleCount, 1);
    }

    // ---------------------------------------------------------------------------------
    // Heap

    Heap::Heap(NSUInteger size, StorageMode storageMode, CPUCacheMode cacheMode)
        : m_Size(size), m_StorageMode(storageMode), m_CacheMode(cacheMode)
    {
    }

    // Sums the rounded sizes; gaps left by alignment do not count as used.
    NSUInteger Heap::usedSize() const
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        NSUInteger used = 0;
        for (const auto& r : m_Ranges)
            used += r.second;
        return used;
    }

    // Walks the gaps in offset order, so m_Ranges must stay sorted. In a heap of 4096 with one
    // range {0, 256}, alignment 1024 leaves 3072.
    NSUInteger Heap::maxAvailableSizeWithAlignment(NSUInteger alignment) const
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        NSUInteger best = 0;
        NSUInteger cursor = 0;
        auto consider = [&](NSUInteger end)
        {
            const NSUInteger start = RoundUp(cursor, std::max<NSUInteger>(alignment, 1));
            // Rounding can push start past the end of the gap, and the unsigned difference would
            // then wrap.
            if (end > start)
                best = std::max(best, end - start);
        };
        for (const auto& r : m_Ranges)
        {
            consider(r.first);
            cursor = r.first + r.second;
        }
        consider(m_Size);
        return best;
    }

    // Takes the first gap that fits after alignment, and inserting at i keeps the list sorted.
    // With {0, 256} and {4096, 4096}, a request for 256 at alignment 256 gets offset 256 and
    // becomes entry 1. On failure offset is not written.
    bool Heap::Allocate(NSUInteger size, NSUInteger alignment, NSUInteger& offset)
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        NSUInteger cursor = 0;
        for (size_t i = 0; i <= m_Ranges.size(); ++i)
        {
            // The last pass, with i equal to the number of ranges, tests the space up to the
            // heap's end.
            const NSUInteger end = i < m_Ranges.size() ? m_Ranges[i].first : m_Size;
            const NSUInteger start = RoundUp(cursor, std::max<NSUInteger>(alignment, 1));
            if (start + size <= end)
            {
                m_Ranges.insert(m_Ranges.begin() + std::ptrdiff_t(i), {start, size});
                offset = start;
                return true;
            }
            if (i < m_Ranges.size())
                cursor = m_Ranges[i].first + m_Ranges[i].second;
        }
        return false;
    }

    // The offset alone identifies a range, since reserved ranges do not overlap. An offset not in
    // the list is ignored.
    void Heap::Free(NSUInteger offset)
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        for (auto it = m_Ranges.begin(); it != m_Ranges.end(); ++it)
        {
            if (it->first == offset)
            {
                m_Ranges.erase(it);
                return;
            }
        }
    }

    // Must round as the Buffer constructor does, so that the reserved size matches the memory it
    // takes.
    SizeAndAlign Heap::BufferSizeAndAlign(NSUInteger length)
    {
        return SizeAndAlign{RoundUp(std::max<NSUInteger>(length, 1), 256), 256};
    }

    SizeAndAlign Heap::TextureSizeAndAlign(const TextureDescriptor& descriptor)
    {
        // The minimum of 1 keeps a format that counts 0 bytes from reserving an empty range; it
        // takes 4096 instead.
        return SizeAndAlign{RoundUp(std::max<size_t>(TextureBytes(descriptor), 1), 4096), 4096};
    }

    // The heap hands out offsets only; the buffer allocates its own memory. A full heap returns
    // null without a validation report, unlike a wrong storage mode.
    Ref<Buffer> Heap::newBufferWithLength(NSUInteger length, NSUInteger options)
    {
        if (StorageModeOf(options) != m_StorageMode)
        {
            ReportValidationError("heap newBufferWithLength: storage mode differs from the heap's");
            return nullptr;
        }
        const SizeAndAlign sa = BufferSizeAndAlign(length);
        NSUInteger offset = 0;
        if (!Allocate(sa.size, sa.align, offset))
            return nullptr;
        Ref<Buffer> buffer = Make<Buffer>(length, options);
        // Setting m_Heap is what makes the destructor return the range, and the reference keeps
        // the heap alive until then.
        buffer->m_Heap = Ref<Heap>(this);
        buffer->m_HeapOffset = offset;
        buffer->m_HeapSize = sa.size;
        return buffer;
    }

    // Reserves before creating, so a full heap never allocates the texture's planes.
    Ref<Texture> Heap::newTextureWithDescriptor(const TextureDescriptor& descriptor)
    {
        if (descriptor.storageMode() != m_StorageMode)
        {
            ReportValidationError("heap newTextureWithDescriptor: storage mode differs from the heap's");
            return nullptr;
        }
        const SizeAndAlign sa = TextureSizeAndAlign(descriptor);
        NSUInteger offset = 0;
        if (!Allocate(sa.size, sa.align, offset))
            return nullptr;
        Ref<Texture> texture = Make<Texture>(descriptor);
        texture->m_Heap = Ref<Heap>(this);
        texture->m_HeapOffset = offset;
        texture->m_HeapSize = sa.size;
        return texture;
    }
} // namespace mtl
