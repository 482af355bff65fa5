#include "Runtime/GfxDevice/Formats/DecompressImage.h"

#include "Runtime/GfxDevice/Formats/ETCDecoder.h"
#include "Runtime/GfxDevice/Formats/ImagePixels.h"
#include "Runtime/GfxDevice/Formats/PVRTCDecoder.h"
#include "Runtime/Logging/LogAssert.h"
#include "platform/texcodecs/ASTCCodec.h"

#include <mutex>
#include <string>

namespace
{
    // Block size of an ASTC source (0 for another format) and whether it is HDR.
    int ASTCBlockSize(TextureFormat format, bool& hdr)
    {
        static const int kSizes[] = {4, 5, 6, 8, 10, 12};
        hdr = format >= kTexFormatASTC_HDR_4x4 && format <= kTexFormatASTC_HDR_12x12;
        if (hdr)
            return kSizes[format - kTexFormatASTC_HDR_4x4];
        if (format >= kTexFormatASTC_4x4 && format <= kTexFormatASTC_12x12)
            return kSizes[format - kTexFormatASTC_4x4];
        return 0;
    }

    // Block by block from the top left; texels past the destination are dropped.
    bool DecodeASTCImage(int blockSize, bool hdr, TextureFormat dstFormat, int width, int height, const uint8_t* src,
                         int dstWidth, int dstHeight, uint8_t* dst)
    {
        if (!CanWritePixelFormat(dstFormat) || IsAnyCompressedTextureFormat(dstFormat))
            return false;
        std::string why;
        if (!texcodecs::LoadASTCCodec(why))
        {
            // Said once: every later ASTC image is refused the same way.
            static std::once_flag s_Reported;
            std::call_once(s_Reported, [&] { ErrorStringFormat("ASTC textures cannot be decoded: %s", why.c_str()); });
            return false;
        }
        const size_t pixelBytes = GetBytesFromTextureFormat(dstFormat);
        const int columns = (width + blockSize - 1) / blockSize;
        const int rows = (height + blockSize - 1) / blockSize;
        float texels[12 * 12 * 4];
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c)
            {
                const uint8_t* block = src + (size_t(r) * size_t(columns) + size_t(c)) * 16;
                const texcodecs::ASTCStatus status = texcodecs::DecodeASTCBlock(
                    blockSize, hdr ? texcodecs::ASTCProfile::kHDR : texcodecs::ASTCProfile::kLDR, block, texels);
                if (status != texcodecs::ASTCStatus::kOk)
                {
                    // The codec library has no error hook of its own: its refusals are said
                    // here, and decoding goes on (the block's texels stay as they were).
                    ASTCencInternalError(__FILE__, __LINE__);
                    continue;
                }
                for (int y = 0; y < blockSize; ++y)
                {
                    const int py = r * blockSize + y;
                    if (py >= dstHeight)
                        break;
                    for (int x = 0; x < blockSize; ++x)
                    {
                        const int px = c * blockSize + x;
                        if (px >= dstWidth)
                            break;
                        const float* t = texels + (size_t(y) * size_t(blockSize) + size_t(x)) * 4;
                        WriteColorToPixel(dst + (size_t(py) * size_t(dstWidth) + size_t(px)) * pixelBytes,
                                          ColorRGBAf(t[0], t[1], t[2], t[3]), dstFormat);
                    }
                }
            }
        return true;
    }
} // namespace

void ASTCencInternalError(const char* file, int line)
{
    LogPrintf("ASTCenc: Internal error: File=%s Line=%d\n", file, line);
}

bool DecompressImage(TextureFormat srcFormat, TextureFormat dstFormat, int width, int height, const uint8_t* src,
                     int dstWidth, int dstHeight, uint8_t* dst)
{
    // A destination format the decoder has no writer for is refused rather than reported as
    // decoded: callers would otherwise upload or hand out a buffer nothing was written to.
    if (IsETCDecoderSource(srcFormat))
        return DecodeETCImage(srcFormat, dstFormat, src, width, height, dstWidth, dstHeight, dst);
    if (IsPVRTCDecoderSource(srcFormat))
        return dstFormat == kTexFormatRGBA32 && dstHeight >= height &&
               DecodePVRTCImage(srcFormat, src, width, height, dstWidth, dst);
    bool hdr = false;
    if (const int blockSize = ASTCBlockSize(srcFormat, hdr))
        return DecodeASTCImage(blockSize, hdr, dstFormat, width, height, src, dstWidth, dstHeight, dst);
    return false;
}
