/*
 * Implements the pixel views and owning images, and routes copies, conversions, scales and flips
 * to the Blitter functions or to ScaleImageHighQuality. A null data pointer is the shared sign of
 * an unusable image: the ImageReference constructor and ReformatImage leave it null for an invalid
 * size or format, and the operations test it before touching pixels. High-quality scaling needs
 * one common format on both sides, so HighQualityScale picks it and converts through temporary
 * images where necessary. Image adds ownership, and ConvertFrom replaces the block only after the
 * new one has been filled.
 */
#include "Runtime/GfxDevice/Formats/Image.h"

#include "Runtime/GfxDevice/Formats/Blitter.h"
#include "Runtime/GfxDevice/Formats/ImageMipMap.h"

#include <algorithm>
#include <cstring>

bool IsValidImageSize(int width, int height, TextureFormat format)
{
    if (width <= 0 || height <= 0)
        return false;
    // The range tests depend on the numeric order of TextureFormat, so a value inserted inside a
    // range is accepted automatically. Whatever passes must have a whole number of bytes per
    // pixel, because addresses are computed from that.
    return (format >= kTexFormatAlpha8 && format <= kTexFormatR16) ||
           (format >= kTexFormatRGBA4444 && format <= kTexFormatRGBFloat) || format == kTexFormatRG16 ||
           format == kTexFormatR8 || format == kTexFormatABGR32 || format == kTexFormatARGB1555;
}

bool HasAlphaTextureFormat(TextureFormat format)
{
    switch (format)
    {
    case kTexFormatAlpha8:
    case kTexFormatBGRA4444:
    case kTexFormatRGBA32:
    case kTexFormatARGB32:
    case kTexFormatARGBFloat:
    case kTexFormatDXT3:
    case kTexFormatDXT5:
    case kTexFormatRGBA4444:
    case kTexFormatBGRA32:
    case kTexFormatRGBAHalf:
    case kTexFormatRGBAFloat:
    case kTexFormatBC7:
    case kTexFormatDXT5Crunched:
    case kTexFormatPVRTC_RGBA2:
    case kTexFormatPVRTC_RGBA4:
    case kTexFormatETC2_RGBA1:
    case kTexFormatETC2_RGBA8:
    case kTexFormatETC2_RGBA8Crunched:
        return true;
    default:
        return (format >= kTexFormatASTC_4x4 && format <= kTexFormatASTC_12x12) ||
               (format >= kTexFormatASTC_HDR_4x4 && format <= kTexFormatASTC_HDR_12x12);
    }
}

// ---- ImageReference ----

ImageReference::ImageReference(int width, int height, int rowBytes, TextureFormat format, void* data)
    : m_Format(format), m_Width(width), m_Height(height), m_RowBytes(rowBytes)
{
    // Size, pitch and format are stored even when the pointer is dropped, so an unusable view
    // still reports what was asked for.
    if (IsValidImageSize(width, height, format))
        m_Image = static_cast<uint8_t*>(data);
}

bool ImageReference::IsValidImage() const
{
    return m_Image != nullptr && IsValidImageSize(m_Width, m_Height, m_Format);
}

ImageReference ImageReference::ClipImage(int x, int y, int width, int height) const
{
    // The result keeps the format and size but has no data and a row pitch of 0.
    if (m_Image == nullptr)
    {
        ImageReference empty;
        empty.m_Format = m_Format;
        empty.m_Width = m_Width;
        empty.m_Height = m_Height;
        return empty;
    }
    const int cx = x < 0 ? 0 : std::min(x, m_Width);
    const int cy = std::min(std::max(y, 0), m_Height);
    // The sum is done in 64 bits so that a huge width cannot overflow. In a view 10 pixels wide, x
    // = 8 and width = 5 give min(13, 10) - 8 = 2.
    const int cw = int(std::max<int64_t>(0, std::min<int64_t>(int64_t(cx) + width, m_Width) - cx));
    const int ch = int(std::max<int64_t>(0, std::min<int64_t>(int64_t(cy) + height, m_Height) - cy));
    // With x at the right edge this points just past the row, but the clipped width is then 0 and
    // the constructor discards the pointer.
    uint8_t* data = m_Image + size_t(cx) * GetBytesFromTextureFormat(m_Format) + size_t(cy) * size_t(m_RowBytes);
    return ImageReference(cw, ch, m_RowBytes, m_Format, data);
}

ImageReference& ImageReference::FlipImageY()
{
    if (m_Image != nullptr)
        BlitterFlipY(*this);
    return *this;
}

void ImageReference::ClearImage(const ColorRGBA32& color, int mask)
{
    if (m_Image != nullptr)
        BlitterClear(*this, color, mask);
}

void ImageReference::BlitImage(const ImageReference& source, BlitMode mode)
{
    ::BlitImage(*this, 0, 0, source, mode, false);
}

void ImageReference::BlitImage(int x, int y, const ImageReference& source)
{
    ::BlitImage(*this, x, y, source, kBlitCopy, false);
}

namespace
{
    // The format both sides of a high-quality scale can be filtered in, 0 when none.
    TextureFormat ChooseScaleFormat(TextureFormat source, TextureFormat destination)
    {
        static const TextureFormat kScalable[] = {
            kTexFormatAlpha8, kTexFormatRGB24, kTexFormatBGR24,    kTexFormatRGBA32,    kTexFormatBGRA32,
            kTexFormatARGB32, kTexFormatR16,   kTexFormatRGBFloat, kTexFormatARGBFloat, kTexFormatRGBAFloat};
        // Converting to the destination format before scaling is ruled out when that would drop
        // the source's alpha. RGBA32 to RGB24 is therefore scaled as RGBA32, and the alpha goes
        // only in the final blit.
        const bool alphaOk = HasAlphaTextureFormat(source) ? HasAlphaTextureFormat(destination) : true;
        // The first entry matching either side wins, so the order of the list decides when both
        // formats are scalable: BGRA32 to RGBA32 scales in RGBA32, the destination's format.
        for (TextureFormat f : kScalable)
        {
            if (f == source || (f == destination && alphaOk))
                return f;
        }
        // Packed 16-bit formats have no separately addressable channels to filter, so they are
        // widened to 8 bits per channel.
        if (source == kTexFormatBGRA4444 || destination == kTexFormatBGRA4444)
            return kTexFormatARGB32;
        if (source == kTexFormatRGBA4444 || destination == kTexFormatRGBA4444)
            return kTexFormatRGBA32;
        if (source == kTexFormatRGB565 || destination == kTexFormatRGB565)
            return kTexFormatRGB24;
        return kTexFormatNone;
    }

    void HighQualityScale(ImageReference& destination, const ImageReference& source)
    {
        const TextureFormat scale = ChooseScaleFormat(source.GetFormat(), destination.GetFormat());
        // Equal sizes need only a format conversion. Testing this before the scale format lets
        // pairs without a common format still be copied; at different sizes such a pair leaves the
        // destination unchanged.
        if (destination.GetWidth() == source.GetWidth() && destination.GetHeight() == source.GetHeight())
        {
            BlitterBlit(source, destination, 0);
            return;
        }
        if (scale == kTexFormatNone)
            return;
        const bool isSource = scale == source.GetFormat();
        const bool isDestination = scale == destination.GetFormat();
        if (isSource && isDestination)
        {
            ScaleImageHighQuality(source, destination);
        }
        else if (isSource)
        {
            // The scale runs in the source's format into a temporary of the destination's size,
            // and the conversion comes last.
            Image scaled(destination.GetWidth(), destination.GetHeight(), scale, kMemTempAlloc);
            ScaleImageHighQuality(source, scaled);
            BlitterBlit(scaled, destination, 0);
        }
        else if (isDestination)
        {
            Image converted(source.GetWidth(), source.GetHeight(), scale, kMemTempAlloc);
            BlitterBlit(source, converted, 0);
            ScaleImageHighQuality(converted, destination);
        }
        else
        {
            Image converted(source.GetWidth(), source.GetHeight(), scale, kMemTempAlloc);
            Image scaled(destination.GetWidth(), destination.GetHeight(), scale, kMemTempAlloc);
            BlitterBlit(source, converted, 0);
            ScaleImageHighQuality(converted, scaled);
            BlitterBlit(scaled, destination, 0);
        }
    }
} // namespace

void BlitImage(ImageReference& destination, int x, int y, const ImageReference& source, BlitMode mode, bool flip)
{
    if (destination.GetImageData() == nullptr || source.GetImageData() == nullptr)
        return;
    // Offset blits never scale, so a high-quality mode passed with an offset ends up as a plain
    // clipped copy.
    if (x != 0 || y != 0)
    {
        if (flip)
            BlitterBlitOffsetFlipped(source, destination, x, y);
        else
            BlitterBlitOffset(source, destination, x, y);
        return;
    }
    switch (mode)
    {
    case kBlitCopy:
    case kBlitPointScale:
    case kBlitBilinearScale:
        if (flip)
            BlitterBlitFlipped(source, destination, mode);
        else
            BlitterBlit(source, destination, mode);
        return;
    case kBlitHighQualityScale:
        // The scaler has no flipped variant, so the finished destination is reversed in place.
        HighQualityScale(destination, source);
        if (flip)
            destination.FlipImageY();
        return;
    default:
        return;
    }
}

void BlitImageAt(ImageReference& destination, int x, int y, const ImageReference& source)
{
    BlitImage(destination, x, y, source, kBlitCopy, false);
}

void BlitImageAtFlipped(ImageReference& destination, int x, int y, const ImageReference& source)
{
    BlitImage(destination, x, y, source, kBlitCopy, true);
}

void ExtendImageEdges(ImageReference& image, int filledWidth, int filledHeight)
{
    const int width = image.GetWidth();
    const int height = image.GetHeight();
    // At least one filled column and row is required, because the pixels to repeat are read at
    // filledWidth - 1 and filledHeight - 1.
    if (image.GetImageData() == nullptr || filledWidth < 1 || filledHeight < 1 || filledWidth > width ||
        filledHeight > height)
        return;
    const size_t bpp = GetBytesFromTextureFormat(image.GetFormat());
    if (filledWidth < width)
    {
        // Only the filled rows are widened here. With 3 of 5 columns filled, columns 3 and 4
        // receive copies of column 2.
        for (int y = 0; y < filledHeight; ++y)
        {
            uint8_t* row = image.GetRowPtr(y);
            const uint8_t* last = row + size_t(filledWidth - 1) * bpp;
            for (int x = filledWidth; x < width; ++x)
                std::memcpy(row + size_t(x) * bpp, last, bpp);
        }
    }
    if (filledHeight < height)
    {
        const uint8_t* lastRow = image.GetRowPtr(filledHeight - 1);
        for (int y = filledHeight; y < height; ++y)
        {
            uint8_t* row = image.GetRowPtr(y);
            std::memcpy(row, lastRow, size_t(filledWidth) * bpp);
            // The area below and to the right of the filled part takes the last filled pixel of
            // the last filled row.
            const uint8_t* corner = lastRow + size_t(filledWidth - 1) * bpp;
            for (int x = filledWidth; x < width; ++x)
                std::memcpy(row + size_t(x) * bpp, corner, bpp);
        }
    }
}

// ---- Image ----

Image::Image(int width, int height, TextureFormat format, MemLabelId label) : m_Label(label)
{
    // The base class has already set the data pointer to null, so this call finds no block to
    // reuse and goes straight to allocation.
    ReformatImage(width, height, format, true);
}

Image::~Image()
{
    FreeBlock();
}

void Image::FreeBlock()
{
    if (m_Image != nullptr)
        KOLVI_FREE(m_Label, m_Image);
    // Clearing the pointer makes a second call harmless, as when the destructor runs after an
    // earlier release.
    m_Image = nullptr;
}

void Image::ReformatImage(int width, int height, TextureFormat format, bool exactSize)
{
    // Computed before the fields below are overwritten, since it depends on the current height,
    // pitch and format.
    const uint64_t oldFootprint = m_Image != nullptr ? uint64_t(m_Height) * uint64_t(std::max(m_RowBytes, 0)) +
                                                           GetBytesFromTextureFormat(m_Format)
                                                     : 0;
    m_Format = format;
    m_Width = width;
    m_Height = height;
    const uint32_t bpp = GetBytesFromTextureFormat(format);
    uint64_t rowBytes = 0;
    uint64_t blockBytes = 0;
    // The checks short-circuit in order: the width is known to be positive before it is cast to
    // unsigned, and the pitch is known to fit 32 bits before it is multiplied by the height. For 4
    // x 4 RGBA32 this gives 16 bytes per row and 64 in all.
    const bool valid = IsValidImageSize(width, height, format) && TryMultiplyAdd(uint64_t(width), bpp, 0, rowBytes) &&
                       rowBytes <= uint64_t(INT32_MAX) && TryMultiplyAdd(rowBytes, uint64_t(height), 0, blockBytes);
    // An empty image still reports the pitch its size would have, so a caller sizing a
    // buffer from it gets the same answer before and after the allocation; only a pitch
    // that does not fit the field is dropped.
    const int64_t pitch = int64_t(width) * int64_t(bpp);
    m_RowBytes = pitch >= INT32_MIN && pitch <= INT32_MAX ? int32_t(pitch) : 0;
    const uint64_t newFootprint = bpp + blockBytes;
    if (m_Image != nullptr && valid &&
        ((!exactSize && oldFootprint >= newFootprint) || (exactSize && oldFootprint == newFootprint)))
        return;
    // The old block goes before the new one is requested, so the two never exist together and the
    // old pixels are lost. For an invalid size or format the image ends up without data but keeps
    // the new size and format.
    FreeBlock();
    if (valid && format != kTexFormatNone)
        m_Image = static_cast<uint8_t*>(KOLVI_MALLOC_ALIGNED(m_Label, size_t(blockBytes), 16));
}

void Image::SetImage(const ImageReference& source, bool exactSize)
{
    if (&source == this)
        return;
    ReformatImage(source.GetWidth(), source.GetHeight(), source.GetFormat(), exactSize);
    if (m_Image != nullptr && source.GetImageData() != nullptr)
        BlitterBlit(source, *this, 0);
}

void Image::ConvertFrom(const ImageReference& source, int width, int height, TextureFormat format, BlitMode mode)
{
    // The new image is completed before anything of this one is released, because the source may
    // be this image. It uses the same label, so the block taken over below is later freed under
    // the label it was allocated with. If it gets no block, this image still drops its pixels and
    // takes the requested size.
    Image converted(width, height, format, m_Label);
    if (converted.m_Image != nullptr)
        ::BlitImage(converted, 0, 0, source, mode, false);
    FreeBlock();
    m_Format = converted.m_Format;
    m_Width = converted.m_Width;
    m_Height = converted.m_Height;
    m_RowBytes = converted.m_RowBytes;
    m_Image = converted.m_Image;
    // Ownership has moved to this image; without this line the destructor of the temporary would
    // free the block just taken over.
    converted.m_Image = nullptr;
}

void Image::Convert(int width, int height, TextureFormat format, BlitMode mode)
{
    // When size and format already match, the block stays in place and the mode has no effect.
    if (width != m_Width || height != m_Height || format != m_Format)
        ConvertFrom(*this, width, height, format, mode);
}
