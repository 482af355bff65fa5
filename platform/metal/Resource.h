#pragma once
// Resources in CPU memory: buffers, textures (and texture views), heaps and fences.
//
// Storage: a buffer owns 256-byte aligned memory, so `contents` never moves; a private
// buffer keeps its memory too (the "GPU side" the executor uses) but hands no CPU
// address out. A texture owns one plane per (slice, mip level) holding every depth
// image and every sample (sample s after the s-1 earlier ones), rows tightly packed in
// whole blocks; a view shares its parent's planes; a linear texture made on a buffer
// uses the buffer's memory with the given row pitch; a memoryless texture has no planes.
// Heaps do size-and-alignment bookkeeping: a resource made from a heap takes a range of
// it until it is released or made aliasable.
//
// CPU access (replaceRegion, getBytes) copies exactly and refuses (with a validation
// error) private and memoryless storage and regions outside the level.
// Threading: any thread; the caller orders CPU access against GPU work (as on hardware).
#include "platform/metal/Object.h"
#include "platform/metal/Types.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace mtl
{
    class Heap;
    class Texture;
    class TextureDescriptor;

    class Resource : public Object
    {
      public:
        ~Resource() override;

        const std::string& label() const { return m_Label; }
        void setLabel(std::string label) { m_Label = std::move(label); }
        NSUInteger resourceOptions() const { return m_Options; }
        StorageMode storageMode() const { return StorageModeOf(m_Options); }
        CPUCacheMode cpuCacheMode() const { return CacheModeOf(m_Options); }
        Heap* heap() const { return m_Heap.get(); }
        // Gives the heap range back for reuse; the resource's contents become undefined.
        void makeAliasable();
        bool isAliasable() const { return m_Aliasable; }
        NSUInteger setPurgeableState(NSUInteger state);
        NSUInteger purgeableState() const { return m_Purgeable; }

      protected:
        explicit Resource(NSUInteger options) : m_Options(options) {}
        friend class Heap;

        std::string m_Label;
        NSUInteger m_Options;
        Ref<Heap> m_Heap;
        NSUInteger m_HeapOffset = 0;
        NSUInteger m_HeapSize = 0;
        bool m_Aliasable = false;
        NSUInteger m_Purgeable = PurgeableStateNonVolatile;
    };

    class Buffer : public Resource
    {
      public:
        Buffer(NSUInteger length, NSUInteger options, const void* bytes = nullptr);
        ~Buffer() override;
        const char* className() const override { return "MTLBuffer"; }

        // CPU address of the first byte; null for private storage.
        void* contents() const { return storageMode() == StorageModePrivate ? nullptr : m_Memory; }
        NSUInteger length() const { return m_Length; }
        // A texture whose pixels are this buffer's memory from `offset`, rows `bytesPerRow` apart.
        Ref<Texture> newTextureWithDescriptor(const TextureDescriptor& descriptor, NSUInteger offset,
                                              NSUInteger bytesPerRow);
        void didModifyRange(Range range) {}

        // The memory whatever the storage mode (the executor's view).
        uint8_t* memory() const { return m_Memory; }

      private:
        uint8_t* m_Memory = nullptr;
        NSUInteger m_Length = 0;
    };

    // The planes of a texture and of every view on it.
    struct TextureStorage
    {
        struct Plane
        {
            uint8_t* data = nullptr;
            size_t rowBytes = 0;   // bytes of one row of blocks
            size_t imageBytes = 0; // bytes of one depth image of one sample
            size_t depth = 1;
        };

        PixelFormat format = PixelFormatInvalid;
        TextureType type = TextureType2D;
        size_t width = 1, height = 1, depth = 1;
        size_t levels = 1;
        size_t slices = 1; // array length x 6 for cube kinds
        size_t samples = 1;
        std::vector<Plane> planes; // slice * levels + level
        std::vector<std::vector<uint8_t>> owned;
        Ref<Buffer> backing; // linear textures

        Plane* plane(size_t level, size_t slice)
        {
            return level < levels && slice < slices && !planes.empty() ? &planes[slice * levels + level] : nullptr;
        }
    };

    class Texture : public Resource
    {
      public:
        // A texture of the descriptor (planes allocated unless memoryless).
        explicit Texture(const TextureDescriptor& descriptor);
        const char* className() const override { return "MTLTexture"; }

        TextureType textureType() const { return m_Type; }
        PixelFormat pixelFormat() const { return m_Format; }
        NSUInteger width() const;
        NSUInteger height() const;
        NSUInteger depth() const;
        NSUInteger mipmapLevelCount() const { return m_LevelCount; }
        NSUInteger sampleCount() const { return m_Storage->samples; }
        NSUInteger arrayLength() const;
        NSUInteger usage() const { return m_Usage; }
        bool isFramebufferOnly() const { return m_FramebufferOnly; }
        void setFramebufferOnly(bool only) { m_FramebufferOnly = only; }
        Texture* parentTexture() const { return m_Parent.get(); }
        Buffer* buffer() const { return m_Storage->backing.get(); }

        void replaceRegion(const Region& region, NSUInteger level, NSUInteger slice, const void* bytes,
                           NSUInteger bytesPerRow, NSUInteger bytesPerImage);
        void replaceRegion(const Region& region, NSUInteger level, const void* bytes, NSUInteger bytesPerRow)
        {
            replaceRegion(region, level, 0, bytes, bytesPerRow, 0);
        }
        void getBytes(void* bytes, NSUInteger bytesPerRow, NSUInteger bytesPerImage, const Region& region,
                      NSUInteger level, NSUInteger slice) const;
        void getBytes(void* bytes, NSUInteger bytesPerRow, const Region& region, NSUInteger level) const
        {
            getBytes(bytes, bytesPerRow, 0, region, level, 0);
        }
        // A view over `levels` and `slices` of this texture (relative to this texture), in
        // a format of the same block size. Nil (with a validation error) otherwise.
        Ref<Texture> newTextureViewWithPixelFormat(PixelFormat format, TextureType type, Range levels, Range slices);
        Ref<Texture> newTextureViewWithPixelFormat(PixelFormat format);

        // ---- The executor's access (levels and slices relative to this texture) ----
        // Slices of this texture: arrayLength x 6 for cube kinds.
        NSUInteger sliceCount() const { return m_SliceCount; }
        TextureStorage::Plane* plane(NSUInteger level, NSUInteger slice) const;
        // Width, height, depth of a level of this texture.
        Size levelSize(NSUInteger level) const;
        bool hasStorage() const { return !m_Storage->planes.empty(); }
        // Whether CPU calls may touch the memory (logs the misuse otherwise).
        bool checkCpuAccess(const char* what) const;

      private:
        Texture(const Texture& parent, PixelFormat format, TextureType type, Range levels, Range slices);
        friend class Buffer;

        std::shared_ptr<TextureStorage> m_Storage;
        Ref<Texture> m_Parent;
        PixelFormat m_Format;
        TextureType m_Type;
        NSUInteger m_BaseLevel = 0;
        NSUInteger m_LevelCount = 1;
        NSUInteger m_BaseSlice = 0;
        NSUInteger m_SliceCount = 1;
        NSUInteger m_Usage = TextureUsageShaderRead;
        bool m_FramebufferOnly = false;
    };

    class Heap : public Object
    {
      public:
        Heap(NSUInteger size, StorageMode storageMode, CPUCacheMode cacheMode);
        const char* className() const override { return "MTLHeap"; }

        NSUInteger size() const { return m_Size; }
        NSUInteger usedSize() const;
        StorageMode storageMode() const { return m_StorageMode; }
        CPUCacheMode cpuCacheMode() const { return m_CacheMode; }
        // The largest request of that alignment that fits now.
        NSUInteger maxAvailableSizeWithAlignment(NSUInteger alignment) const;
        // Nil when the heap has no room (or the options ask for another storage mode).
        Ref<Buffer> newBufferWithLength(NSUInteger length, NSUInteger options);
        Ref<Texture> newTextureWithDescriptor(const TextureDescriptor& descriptor);

        // Sizes the layer gives heap placements (rounded to their alignment).
        static SizeAndAlign BufferSizeAndAlign(NSUInteger length);
        static SizeAndAlign TextureSizeAndAlign(const TextureDescriptor& descriptor);

      private:
        friend class Resource;
        bool Allocate(NSUInteger size, NSUInteger alignment, NSUInteger& offset);
        void Free(NSUInteger offset);

        NSUInteger m_Size;
        StorageMode m_StorageMode;
        CPUCacheMode m_CacheMode;
        mutable std::mutex m_Lock;
        std::vector<std::pair<NSUInteger, NSUInteger>> m_Ranges; // (offset, size), sorted
    };

    class Fence : public Object
    {
      public:
        const char* className() const override { return "MTLFence"; }
        std::string label;
    };

    // Bytes a texture of the descriptor takes.
    size_t TextureBytes(const TextureDescriptor& descriptor);
} // namespace mtl
