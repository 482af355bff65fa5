#include "Runtime/GfxDevice/Formats/DecompressImage.h"

bool DecompressImage(TextureFormat srcFormat, TextureFormat dstFormat, int width, int height, const uint8_t* src,
                     int dstWidth, int dstHeight, uint8_t* dst)
{
    (void)srcFormat;
    (void)dstFormat;
    (void)width;
    (void)height;
    (void)src;
    (void)dstWidth;
    (void)dstHeight;
    (void)dst;
    return false;
}
