#pragma once
// Tests and benchmarks only: an RGBA picture (rows top first, no padding) as PNG bytes
// through libpng's simplified API at its default settings; empty when libpng refuses.
// Header-only and free of engine code; the including target links libpng.

#include <png.h>

#include <cstdint>
#include <vector>

namespace testsupport
{
    inline std::vector<uint8_t> EncodeRgbaPng(const std::vector<uint8_t>& rgba, uint32_t width, uint32_t height)
    {
        if (rgba.size() < size_t(width) * height * 4)
            return {};
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        image.width = width;
        image.height = height;
        image.format = PNG_FORMAT_RGBA;
        png_alloc_size_t size = 0;
        if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr))
            return {};
        std::vector<uint8_t> out(size);
        if (!png_image_write_to_memory(&image, out.data(), &size, 0, rgba.data(), 0, nullptr))
            return {};
        out.resize(size);
        return out;
    }
} // namespace testsupport
