/*
 * Holds the pixels of a texture's images and mips in one allocation and copies single images out
 * of it. Create and Clone build blocks, while GetMipOffset and GetImageReference turn an image
 * index and mip into a place in the storage. ExtractImage builds on these: it sends crunched data
 * through Decrunch, decodes other compressed formats into a scratch buffer, and blits uncompressed
 * mips directly. ExtractImageInto does the same between two blocks, with a shortcut that copies
 * compressed blocks without decoding them. Offsets are checked against the storage size before
 * pixels are touched, because the header fields may not match the bytes.
 */
#include "Runtime/Graphics/SharedTextureData.h"

#include "Runtime/GfxDevice/Formats/DecompressImage.h"
#include "Runtime/Graphics/CrunchCompression.h"
#include "Runtime/GfxDevice/Formats/Image.h"
#include "Runtime/GfxDevice/GraphicsUtilities.h"
#include "Runtime/Logging/LogAssert.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
    // Base-2 logarithm of the smallest power of two not below x; -1 for 0.
    int CeilLog2(int x)
    {
        if (x <= 0)
            return -1;
        // For x = 5 the powers 1, 2 and 4 are too small and 8 is not, so the result is 3; for x =
        // 4 it is 2. The shift is done in 64 bits because values above 2^30 need 2^31, which does
        // not fit in an int.
        int l = 0;
        while ((int64_t(1) << l) < x)
            ++l;
        return l;
    }
} // namespace

SharedTextureData::SharedTextureData(MemLabelId dataLabel) : ThreadSharedObject(kMemTexture), m_DataLabel(dataLabel) {}

SharedTextureData::~SharedTextureData()
{
    if (m_Data != nullptr)
        KOLVI_FREE(m_DataLabel, m_Data);
}

SharedTextureData* SharedTextureData::Create(MemLabelId dataLabel, int width, int height, TextureFormat format,
                                             uint64_t imageSize, int imageCount, int mipCount, uint16_t storage)
{
    // The total is imageSize * imageCount plus the tail, with a negative count taken as 0. An
    // overflowing product or a total above half the address range is refused before the record is
    // allocated, so there is nothing to free on this path.
    uint64_t bytes = 0;
    if ((storage & kAllocateStorage) != 0 &&
        (!TryMultiplyAdd(imageSize, uint64_t(std::max(imageCount, 0)), GetTextureDataTailBytes(format), bytes) ||
         bytes > uint64_t(SIZE_MAX / 2)))
        return nullptr;
    SharedTextureData* block = KOLVI_NEW(SharedTextureData, kMemTexture)(dataLabel);
    block->m_Width = width;
    block->m_Height = height;
    block->m_Format = format;
    block->m_ImageSize = imageSize;
    block->m_ImageCount = imageCount;
    block->m_MipCount = mipCount;
    // Without this flag m_Data stays null and m_DataSize stays 0, yet the dimensions and format
    // above are still set, so a block can describe a layout it holds no pixels for.
    if ((storage & kAllocateStorage) != 0)
    {
        block->m_DataSize = size_t(bytes);
        block->m_Data = static_cast<uint8_t*>(KOLVI_MALLOC_ALIGNED(dataLabel, block->m_DataSize, 16));
        // The low byte only chooses the fill: kAllocateAndFill (0x101) leaves 1 here and fills
        // with 205, kAllocateStorage (0x100) leaves 0 and clears. Either way the tail is
        // initialised too.
        if ((storage & 0xFF) != 0)
            std::memset(block->m_Data, 205, block->m_DataSize);
        else
            std::memset(block->m_Data, 0, block->m_DataSize);
    }
    return block;
}

SharedTextureData* SharedTextureData::Clone(const SharedTextureData& source)
{
    SharedTextureData* copy = KOLVI_NEW(SharedTextureData, kMemTexture)(source.m_DataLabel);
    copy->m_Width = source.m_Width;
    copy->m_Height = source.m_Height;
    copy->m_Format = source.m_Format;
    copy->m_ImageSize = source.m_ImageSize;
    copy->m_ImageCount = source.m_ImageCount;
    copy->m_MipCount = source.m_MipCount;
    // m_DataSize includes the tail, so the copy keeps it. A source without storage gives a copy
    // without storage.
    if (source.m_Data != nullptr)
    {
        copy->m_DataSize = source.m_DataSize;
        copy->m_Data = static_cast<uint8_t*>(KOLVI_MALLOC_ALIGNED(source.m_DataLabel, source.m_DataSize, 16));
        std::memcpy(copy->m_Data, source.m_Data, source.m_DataSize);
    }
    return copy;
}

bool SharedTextureData::HasSameLayout(const SharedTextureData& other) const
{
    // Compares the description only; pixels, data label and the presence of storage play no part.
    return m_Width == other.m_Width && m_Height == other.m_Height && m_Format == other.m_Format &&
           m_ImageSize == other.m_ImageSize && m_ImageCount == other.m_ImageCount && m_MipCount == other.m_MipCount;
}

uint64_t SharedTextureData::GetMipOffset(int mip) const
{
    // The size of the first `mip` levels together is also the offset at which level `mip` starts.
    return CalculateImageMipMapSize(m_Width, m_Height, m_Format, mip);
}

bool SharedTextureData::GetImageReference(ImageReference& out, int imageIndex, int mip) const
{
    if (m_Data == nullptr || IsAnyCompressedTextureFormat(m_Format) || imageIndex < 0 || imageIndex >= m_ImageCount ||
        mip < 0 || mip >= std::max(m_MipCount, 1))
        return false;
    // Shifting a 32-bit int by 32 or more is undefined, hence the cap at 31. The clamp to 1 keeps
    // small sides alive: at mip 3 an 8x4 image gives 8 >> 3 = 1 and 4 >> 3 = 0, so the mip is 1x1.
    const int shift = std::min(mip, 31);
    const int w = std::max(1, m_Width >> shift);
    const int h = std::max(1, m_Height >> shift);
    const uint64_t offset = m_ImageSize * uint64_t(imageIndex) + GetMipOffset(mip);
    // The check below tests the offset first, so that m_DataSize - offset cannot wrap; adding
    // offset and mipBytes instead could overflow.
    const uint64_t mipBytes = uint64_t(GetRowBytesFromWidthAndFormat(w, m_Format)) * uint64_t(h);
    // The view must lie inside the storage (a header that disagrees with its bytes gives none).
    if (offset > m_DataSize || mipBytes > m_DataSize - offset)
        return false;
    // The view points into this block's storage and takes no reference, so it is valid only while
    // the block lives. Writing through it changes the block's pixels.
    out = ImageReference(w, h, int(GetRowBytesFromWidthAndFormat(w, m_Format)), m_Format, m_Data + offset);
    return out.GetImageData() != nullptr;
}

SharedTextureData* SharedTextureData::Decrunch() const
{
    // Both start as the crunched values and are read again after the decode, as the decoded size
    // and format.
    uint64_t size = m_DataSize;
    TextureFormat format = m_Format;
    // At least 1, because the decoded size is divided by it below.
    const int images = std::max(m_ImageCount, 1);
    uint8_t* decoded = m_Data != nullptr ? DecompressCrunch(m_Data, size, format, std::max(m_MipCount, 1), m_Width,
                                                            m_Height, images, kMemTempAlloc, 0)
                                         : nullptr;
    SharedTextureData* block = decoded != nullptr
                                   ? Create(kMemTempAlloc, m_Width, m_Height, format, size / uint64_t(images), images,
                                            m_MipCount, kAllocateStorage)
                                   : nullptr;
    // The division can lose a remainder: 100 bytes over 6 images gives 16 each, 96 in total. If
    // the tail does not make up the difference, the block is too small for the copy and is
    // dropped.
    if (block != nullptr && block->GetDataSize() >= size)
        std::memcpy(block->GetData(), decoded, size_t(size));
    else if (block != nullptr)
    {
        block->Release();
        block = nullptr;
    }
    // The scratch is freed whether or not the block was built, since the block holds its own copy.
    if (decoded != nullptr)
        KOLVI_FREE(kMemTempAlloc, decoded);
    if (block == nullptr)
        ErrorString("Decrunching failed.");
    return block;
}

bool SharedTextureData::ExtractImage(ImageReference& destination, int blitMode, bool pickMip, int imageIndex) const
{
    if (destination.GetImageData() == nullptr)
        return false;
    if (IsCompressedCrunchTextureFormat(m_Format))
    {
        // The decrunched copy belongs to this call, so it is released after the extraction whether
        // that succeeded or not.
        SharedTextureData* decrunched = Decrunch();
        if (decrunched == nullptr)
            return false;
        // A stream whose blocks are of a format the kit did not name stays crunched: no loop.
        const bool extracted = !IsCompressedCrunchTextureFormat(decrunched->GetFormat()) &&
                               decrunched->ExtractImage(destination, blitMode, pickMip, imageIndex);
        decrunched->Release();
        return extracted;
    }
    int mip = 0;
    if (pickMip)
    {
        // Takes the larger of the two size differences so that neither side of the mip is too big.
        // From 256x64 to 64x64 the differences are 8 - 6 = 2 and 6 - 6 = 0, which picks mip 2, a
        // 64x16 image.
        mip = std::max(0, std::max(CeilLog2(m_Width) - CeilLog2(destination.GetWidth()),
                                   CeilLog2(m_Height) - CeilLog2(destination.GetHeight())));
        mip = std::min(mip, std::max(m_MipCount, 1) - 1);
    }
    // `source` may point into `decoded`, so the vector is declared at this level to outlive the
    // branch that fills it.
    ImageReference source;
    // Compressed mips are decoded in whole 4x4 blocks; the mip's real size is the corner
    // taken from the decoded scratch.
    std::vector<uint8_t> decoded;
    if (IsAnyCompressedTextureFormat(m_Format))
    {
        if (m_Data == nullptr || imageIndex < 0 || imageIndex >= m_ImageCount)
            return false;
        const int shift = std::min(mip, 31);
        const int w = std::max(1, m_Width >> shift);
        const int h = std::max(1, m_Height >> shift);
        // Rounds up to a multiple of 4: a width of 5 becomes 8, and a width of 1 becomes 4.
        const int blockW = (w + 3) / 4 * 4, blockH = (h + 3) / 4 * 4;
        const uint64_t offset = m_ImageSize * uint64_t(imageIndex) + GetMipOffset(mip);
        const uint64_t mipBytes = GetMipOffset(mip + 1) - GetMipOffset(mip);
        if (offset > m_DataSize || mipBytes > m_DataSize - offset)
            return false;
        // HDR sources keep their range through a float scratch when the device samples one;
        // anything else decodes to 8-bit RGBA.
        const TextureFormat scratch = TextureFormat(GetDecompressionTextureFormat(m_Format));
        const size_t pixelBytes = GetBytesFromTextureFormat(scratch);
        decoded.resize(size_t(blockW) * size_t(blockH) * pixelBytes);
        if (!DecompressImage(m_Format, scratch, w, h, m_Data + offset, blockW, blockH, decoded.data()))
            return false;
        // The view has the real width but the padded row length. At w = 5 each row is 8 pixels
        // long and the last 3 are skipped.
        source = ImageReference(w, h, int(size_t(blockW) * pixelBytes), scratch, decoded.data());
    }
    else if (!GetImageReference(source, imageIndex, mip))
        return false;
    if (blitMode != kBlitCopy)
    {
        BlitImage(destination, 0, 0, source, BlitMode(blitMode), false);
        return true;
    }
    // A plain copy does not scale, so a destination larger than the source is only partly covered;
    // the call below then extends the edges outward from the area the two sizes share.
    BlitImage(destination, 0, 0, source, kBlitCopy, false);
    ExtendImageEdges(destination, std::min(source.GetWidth(), destination.GetWidth()),
                     std::min(source.GetHeight(), destination.GetHeight()));
    return true;
}

// Failure is silent: the early returns leave the destination as it was, and the result of
// ExtractImage is not passed on.
void SharedTextureData::ExtractImageInto(const SharedTextureData& source, SharedTextureData& destination,
                                         int imageIndex, int mip, bool pad, bool scale)
{
    if (source.m_Width == 0 || source.m_Height == 0)
        return;
    if (pad && IsAnyCompressedTextureFormat(destination.m_Format))
    {
        const int shift = std::min(mip, 31);
        const int dw = std::max(1, destination.m_Width >> shift);
        const int dh = std::max(1, destination.m_Height >> shift);
        // Same choice as in ExtractImage, measured against the destination's mip. For a 16x16
        // source and mip 1 of an 8x8 destination, dw is 4, so the source mip is 4 - 2 = 2.
        int sourceMip =
            std::max(0, std::max(CeilLog2(source.m_Width) - CeilLog2(dw), CeilLog2(source.m_Height) - CeilLog2(dh)));
        sourceMip = std::min(sourceMip, std::max(source.m_MipCount, 1) - 1);
        const int sw = std::max(1, source.m_Width >> sourceMip);
        const int sh = std::max(1, source.m_Height >> sourceMip);
        const uint64_t sourceOffset = source.m_ImageSize * uint64_t(imageIndex) + source.GetMipOffset(sourceMip);
        const uint64_t destinationOffset =
            destination.m_ImageSize * uint64_t(imageIndex) + destination.GetMipOffset(mip);
        // Blocks are copied as they lie: both blocks must hold the same block format.
        if (source.m_Data == nullptr || destination.m_Data == nullptr || source.m_Format != destination.m_Format ||
            sourceOffset > source.m_DataSize || destinationOffset > destination.m_DataSize)
            return;
        // Passes the bytes left from each offset to the end of the storage, not the size of the
        // mip.
        CopyCompressedImageBlocks(destination.m_Format, source.m_Data + sourceOffset, source.m_DataSize - sourceOffset,
                                  sw, sh, destination.m_Data + destinationOffset,
                                  destination.m_DataSize - destinationOffset, dw, dh, true);
        return;
    }
    // The view lies in the destination's storage, so the extraction writes there directly. A
    // compressed destination without `pad` gets no view and is left unchanged.
    ImageReference view;
    if (!destination.GetImageReference(view, imageIndex, mip))
        return;
    source.ExtractImage(view, scale ? kBlitBilinearScale : kBlitCopy, true, imageIndex);
}
