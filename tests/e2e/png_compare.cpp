// Compares two PNGs of one size the player wrote: at each point asked for, whether both
// images hold the same RGBA value, then how many pixels differ in all and how many of those
// lie away from every edge (a pixel whose 3 x 3 neighbourhood is one colour in both images).
// usage: png_compare A B [X Y]...   Prints "size WxH", one "X,Y=same" or "X,Y=differs A|B"
// line per point and "differing D off-edge E". Exit 1 when a file cannot be read, the sizes
// differ or a point is outside.
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
    struct Image
    {
        unsigned width = 0, height = 0;
        std::vector<unsigned char> pixels;
        const unsigned char* At(unsigned x, unsigned y) const { return &pixels[(size_t(y) * width + x) * 4]; }
    };

    bool Read(const char* path, Image& out)
    {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_file(&image, path))
        {
            std::fprintf(stderr, "png_compare: %s: %s\n", path, image.message);
            return false;
        }
        image.format = PNG_FORMAT_RGBA;
        out.pixels.resize(PNG_IMAGE_SIZE(image));
        if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr))
        {
            std::fprintf(stderr, "png_compare: %s: %s\n", path, image.message);
            return false;
        }
        out.width = image.width;
        out.height = image.height;
        return true;
    }

    // Every pixel of the 3 x 3 neighbourhood (clipped to the image) has the centre's value.
    bool Uniform(const Image& image, unsigned x, unsigned y)
    {
        const unsigned char* centre = image.At(x, y);
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
            {
                const long nx = long(x) + dx, ny = long(y) + dy;
                if (nx < 0 || ny < 0 || nx >= long(image.width) || ny >= long(image.height))
                    continue;
                if (std::memcmp(image.At(unsigned(nx), unsigned(ny)), centre, 4) != 0)
                    return false;
            }
        return true;
    }
} // namespace

int main(int argc, char** argv)
{
    if (argc < 3 || argc % 2 != 1)
    {
        std::fprintf(stderr, "usage: png_compare A B [X Y]...\n");
        return 1;
    }
    Image a, b;
    if (!Read(argv[1], a) || !Read(argv[2], b))
        return 1;
    if (a.width != b.width || a.height != b.height)
    {
        std::fprintf(stderr, "png_compare: %ux%u against %ux%u\n", a.width, a.height, b.width, b.height);
        return 1;
    }
    std::printf("size %ux%u\n", a.width, a.height);
    for (int i = 3; i + 1 < argc; i += 2)
    {
        const long x = std::strtol(argv[i], nullptr, 10), y = std::strtol(argv[i + 1], nullptr, 10);
        if (x < 0 || y < 0 || x >= long(a.width) || y >= long(a.height))
        {
            std::fprintf(stderr, "png_compare: point %ld,%ld is outside the image\n", x, y);
            return 1;
        }
        const unsigned char* p = a.At(unsigned(x), unsigned(y));
        const unsigned char* q = b.At(unsigned(x), unsigned(y));
        if (std::memcmp(p, q, 4) == 0)
            std::printf("%ld,%ld=same\n", x, y);
        else
            std::printf("%ld,%ld=differs %u %u %u %u|%u %u %u %u\n", x, y, p[0], p[1], p[2], p[3], q[0], q[1], q[2],
                        q[3]);
    }
    unsigned long differing = 0, offEdge = 0;
    for (unsigned y = 0; y < a.height; ++y)
        for (unsigned x = 0; x < a.width; ++x)
        {
            if (std::memcmp(a.At(x, y), b.At(x, y), 4) == 0)
                continue;
            ++differing;
            if (Uniform(a, x, y) && Uniform(b, x, y))
                ++offEdge;
        }
    std::printf("differing %lu off-edge %lu\n", differing, offEdge);
    return 0;
}
