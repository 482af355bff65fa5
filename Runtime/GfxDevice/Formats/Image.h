#pragma once
// CPU images: `ImageReference`, a non-owning view of a pixel block (format, width, height,
// row pitch, data), and `Image`, which owns its block. Every copy, format conversion, scale,
// vertical flip and clear between two views goes through the blits declared here.
//
// Storage: an Image's rows are never padded (rowBytes = width x bytes per pixel); its block
// is 16-byte aligned under the image's memory label ("Image" by default).
// A view whose size or format is not a valid CPU image (IsValidImageSize) has no data, and
// every operation on it does nothing.
// Threading: no shared state; callers keep two threads from writing one block.
// Ownership: an Image frees its block when destroyed or reallocated; views own nothing.

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/Formats/TextureFormat.h"
#include "Runtime/Math/Color.h"

#include <cstdint>

enum BlitMode : int32_t
{
    kBlitCopy = 0,
    kBlitPointScale = 1,
    kBlitBilinearScale = 2,
    kBlitHighQualityScale = 3,
};

// width > 0, height > 0 and one of the uncompressed CPU formats (1-9, 13-23, 62, 63, 1000,
// 1002).
bool IsValidImageSize(int width, int height, TextureFormat format);
// The formats with an alpha channel (including compressed ones).
bool HasAlphaTextureFormat(TextureFormat format);

class ImageReference
{
  public:
    ImageReference() = default;
    // Keeps `data` only when IsValidImageSize holds.
    ImageReference(int width, int height, int rowBytes, TextureFormat format, void* data);

    TextureFormat GetFormat() const { return m_Format; }
    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    int GetRowBytes() const { return m_RowBytes; }
    uint8_t* GetImageData() const { return m_Image; }
    uint8_t* GetRowPtr(int y) const { return m_Image + size_t(y) * size_t(m_RowBytes); }
    bool IsValidImage() const;

    // The sub-view of the rectangle clipped to the view (empty when nothing is left).
    ImageReference ClipImage(int x, int y, int width, int height) const;
    // Reverses the row order in place.
    ImageReference& FlipImageY();
    // Sets the channels selected by mask (bit 0 colour, bit 1 alpha) of every pixel.
    void ClearImage(const ColorRGBA32& color, int mask = 3);

    // Writes `source` into this view (the destination).
    void BlitImage(const ImageReference& source, BlitMode mode = kBlitCopy);
    void BlitImage(int x, int y, const ImageReference& source);

  protected:
    TextureFormat m_Format = kTexFormatNone;
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    int32_t m_RowBytes = 0;
    uint8_t* m_Image = nullptr;
};

// The full blit: with a non-zero offset a clipped copy at (x, y) (mode ignored); else by
// mode. With `flip` the source is read from its last row upwards.
void BlitImage(ImageReference& destination, int x, int y, const ImageReference& source, BlitMode mode, bool flip);
void BlitImageAt(ImageReference& destination, int x, int y, const ImageReference& source);
void BlitImageAtFlipped(ImageReference& destination, int x, int y, const ImageReference& source);
// Repeats the last filled column and row over the rest of the view
// (1 <= filled <= size).
void ExtendImageEdges(ImageReference& image, int filledWidth, int filledHeight);

class Image : public ImageReference
{
  public:
    explicit Image(MemLabelId label = kMemImage) : m_Label(label) {}
    Image(int width, int height, TextureFormat format, MemLabelId label = kMemImage);
    ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    MemLabelId GetMemoryLabel() const { return m_Label; }
    // Keeps the block when it is large enough (exactSize: exactly as large); contents
    // undefined after a reallocation.
    void ReformatImage(int width, int height, TextureFormat format, bool exactSize = false);
    void SetImage(const ImageReference& source, bool exactSize = false);
    // A new block of width x height in format, filled by blitting `source` (which may be
    // this image) with `mode`.
    void ConvertFrom(const ImageReference& source, int width, int height, TextureFormat format, BlitMode mode);
    void Convert(int width, int height, TextureFormat format, BlitMode mode);

  private:
    void FreeBlock();
    MemLabelId m_Label;
};
