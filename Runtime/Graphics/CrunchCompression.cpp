#include "Runtime/Graphics/CrunchTextureData.h"

#include "Runtime/Logging/LogAssert.h"

bool DecompressCrunchedTexture(const uint8_t* data, uint64_t size, int width, int height, int mipCount, int imageCount,
                               CrunchDecompressed& out)
{
    out = CrunchDecompressed();
    (void)data;
    (void)size;
    (void)width;
    (void)height;
    (void)mipCount;
    (void)imageCount;
    // Without a decoder the stream's texture information cannot be read.
    ErrorString("Failed getting crunch texture info.");
    return false;
}
