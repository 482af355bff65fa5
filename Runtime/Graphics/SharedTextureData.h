#pragma once
// SharedTextureData: the CPU-side image data of a Texture2D or Cubemap: one contiguous
// block of `imageCount` images of equal size, each followed by its mip levels, plus a tail
// (one pixel for uncompressed formats) that lets readers look one element past the last
// row.
//
// Storage: the pixels are allocated 16-byte aligned under the block's data label
// ("TextureCache" for textures of that label, else "Texture"); the record itself under
// "Texture". A block created without storage has no pixels (they arrive elsewhere).
// Threading: the reference count is atomic (the device, asynchronous upload and other
// textures drop references on their threads); pixels are written only by the main thread
// on a block whose count is 1 (copy-on-write: see Texture2D::UnshareTextureData).
// Ownership: every holder owns one reference; the last Release frees the block.

#include "Runtime/GfxDevice/Formats/TextureFormat.h"
#include "Runtime/Threads/ThreadSharedObject.h"

#include <cstddef>
#include <cstdint>

class Image;
class ImageReference;

class SharedTextureData : public ThreadSharedObject
{
  public:
    // Storage options: high byte asks for storage, low byte to fill it with 205.
    enum StorageOptions : uint16_t
    {
        kNoStorage = 0,
        kAllocateStorage = 0x100,
        kAllocateAndFill = 0x101,
    };

    // Returns null (nothing allocated) when the storage size does not fit in memory: the
    // sizes come from files and callers.
    static SharedTextureData* Create(MemLabelId dataLabel, int width, int height, TextureFormat format,
                                     uint64_t imageSize, int imageCount, int mipCount, uint16_t storage);
    // A private copy (count 1) with the same fields and pixels.
    static SharedTextureData* Clone(const SharedTextureData& source);

    bool HasSameLayout(const SharedTextureData& other) const;
    bool GetImageReference(ImageReference& out, int imageIndex, int mip) const;
    // An uncompressed copy (count 1) of crunched data in its stream's block format; null after
    // "Decrunching failed.".
    SharedTextureData* Decrunch() const;
    // Copies one image (mip picked to fit the destination when asked) into the view; crunched
    // data through a decrunched copy.
    bool ExtractImage(ImageReference& destination, int blitMode, bool pickMip, int imageIndex) const;
    static void ExtractImageInto(const SharedTextureData& source, SharedTextureData& destination, int imageIndex,
                                 int mip, bool pad, bool scale);

    uint8_t* GetData() { return m_Data; }
    const uint8_t* GetData() const { return m_Data; }
    size_t GetDataSize() const { return m_DataSize; }
    // Bytes of the images (without the tail).
    uint64_t GetImagesSize() const { return m_ImageSize * uint64_t(m_ImageCount > 0 ? m_ImageCount : 0); }
    bool HasStorage() const { return m_Data != nullptr; }
    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    TextureFormat GetFormat() const { return m_Format; }
    uint64_t GetImageSize() const { return m_ImageSize; }
    int GetImageCount() const { return m_ImageCount; }
    int GetMipCount() const { return m_MipCount; }
    MemLabelId GetDataLabel() const { return m_DataLabel; }
    // Offset of mip `mip` inside one image.
    uint64_t GetMipOffset(int mip) const;

  private:
    SharedTextureData(MemLabelId dataLabel);
    ~SharedTextureData() override;

    MemLabelId m_DataLabel;
    uint8_t* m_Data = nullptr;
    size_t m_DataSize = 0;
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    TextureFormat m_Format = kTexFormatNone;
    uint64_t m_ImageSize = 0;
    int32_t m_ImageCount = 0;
    int32_t m_MipCount = 0;
};
