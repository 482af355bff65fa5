#include "Runtime/GfxDevice/Formats/DecompressImage.h"

#include "Runtime/GfxDevice/Formats/ETCDecoder.h"

bool DecompressImage(TextureFormat srcFormat, TextureFormat dstFormat, int width, int height, const uint8_t* src,
                     int dstWidth, int dstHeight, uint8_t* dst)
{
    // A destination format the decoder has no writer for is refused rather than reported as
    // decoded: callers would otherwise upload or hand out a buffer nothing was written to.
    if (IsETCDecoderSource(srcFormat))
        return DecodeETCImage(srcFormat, dstFormat, src, width, height, dstWidth, dstHeight, dst);
    return false;
}
