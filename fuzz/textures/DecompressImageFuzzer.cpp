// Software decoding of compressed images with any source and destination format, image
// size and destination size. Input: source format byte, destination format byte, width and
// height bytes (1 to 64), a flags byte (bit 0: destination rounded up to whole 4 x 4
// blocks), then the blocks; missing block bytes read as zero. The destination is exactly as
// large as its format's pixels need, so a writer that strays past it is caught.
#include "Runtime/GfxDevice/Formats/DecompressImage.h"

#include <algorithm>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 5)
        return 0;
    const TextureFormat source = TextureFormat(data[0]);
    const TextureFormat destination = TextureFormat(data[1]);
    const int width = data[2] % 64 + 1, height = data[3] % 64 + 1;
    const bool rounded = (data[4] & 1) != 0;
    const int dstWidth = rounded ? (width + 3) / 4 * 4 : width;
    const int dstHeight = rounded ? (height + 3) / 4 * 4 : height;
    // Enough for any block format read here: at most 16 bytes for 4 x 4 pixels, and at
    // least two blocks each way.
    const size_t needed = std::max<size_t>(size_t((width + 3) / 4 + 1) * size_t((height + 3) / 4 + 1) * 16, 64);
    std::vector<uint8_t> blocks(std::max(needed, size - 5), 0);
    std::memcpy(blocks.data(), data + 5, size - 5);
    const size_t pixelBytes = std::max<uint32_t>(GetTextureFormatPixelSize(destination), 1);
    std::vector<uint8_t> pixels(size_t(dstWidth) * size_t(dstHeight) * pixelBytes);
    DecompressImage(source, destination, width, height, blocks.data(), dstWidth, dstHeight, pixels.data());
    return 0;
}
