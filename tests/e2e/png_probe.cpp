// Prints what an end-to-end test needs of a PNG the player wrote: its size, then the
// RGBA value of each pixel asked for (x from the left, y from the top).
// usage: png_probe FILE [X Y]...   Exit 1 when the file cannot be read or a point is outside.
//        png_probe FILE rgb-hash  prints the size, then rgb=<FNV-1a of the red, green and blue
//                                 bytes, rows from the top, 8 hex digits>.
#include <png.h>

#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

int main(int argc, char** argv)
{
    const bool hash = argc == 3 && std::strcmp(argv[2], "rgb-hash") == 0;
    if (argc < 2 || (argc % 2 != 0 && !hash))
    {
        std::fprintf(stderr, "usage: png_probe FILE [X Y]...\n");
        return 1;
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, argv[1]))
    {
        std::fprintf(stderr, "png_probe: %s: %s\n", argv[1], image.message);
        return 1;
    }
    image.format = PNG_FORMAT_RGBA;
    std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr))
    {
        std::fprintf(stderr, "png_probe: %s: %s\n", argv[1], image.message);
        return 1;
    }
    std::printf("%ux%u\n", image.width, image.height);
    if (hash)
    {
        uint32_t h = 2166136261u;
        for (size_t i = 0; i < pixels.size(); i += 4)
            for (size_t c = 0; c < 3; ++c)
                h = (h ^ pixels[i + c]) * 16777619u;
        std::printf("rgb=%08x\n", h);
        return 0;
    }
    for (int i = 2; i + 1 < argc; i += 2)
    {
        long x = std::strtol(argv[i], nullptr, 10), y = std::strtol(argv[i + 1], nullptr, 10);
        if (x < 0 || y < 0 || x >= long(image.width) || y >= long(image.height))
        {
            std::fprintf(stderr, "png_probe: point %ld,%ld is outside the image\n", x, y);
            return 1;
        }
        const unsigned char* p = &pixels[(size_t(y) * image.width + size_t(x)) * 4];
        std::printf("%ld,%ld=%u %u %u %u\n", x, y, p[0], p[1], p[2], p[3]);
    }
    return 0;
}
