/*
 * Encodes RGBA bytes as a PNG through a libpng whose functions are reached by way of a table
 * loaded at run time. Input and library are checked before the file is opened, so those failures
 * leave an earlier file at the path as it was; once it is open, each failure closes and removes
 * it.
 */
#include "PlatformDependent/LinuxPlayer/PngWriter.h"

#include "Modules/ImageConversion/PngLibrary.h"

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

bool WritePngRGBA(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba, std::string& error)
{
    // More bytes than needed are accepted and ignored: 2 x 3 pixels need 24.
    if (width <= 0 || height <= 0 || rgba.size() < size_t(width) * size_t(height) * 4)
    {
        error = "no picture to write";
        return false;
    }
    // Before the file is made: without the library there is nothing to write into it.
    if (!imageconversion::LoadPngLibrary(error))
        return false;
    FILE* f = fopen(path.c_str(), "wb");
    if (f == nullptr)
    {
        error = std::string("cannot write '") + path + "': " + strerror(errno);
        return false;
    }
    png_structp png = imageconversion::Png().png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? imageconversion::Png().png_create_info_struct(png) : nullptr;
    if (png == nullptr || info == nullptr || setjmp(imageconversion::PngJumpBuffer(png)))
    {
        // libpng reports an error by jumping back to the setjmp above, so a failure in any call
        // below ends up here too.
        imageconversion::Png().png_destroy_write_struct(&png, &info);
        fclose(f);
        remove(path.c_str());
        error = std::string("cannot encode '") + path + "'";
        return false;
    }
    imageconversion::Png().png_init_io(png, f);
    imageconversion::Png().png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGBA,
                                        PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    imageconversion::Png().png_write_info(png, info);
    for (int y = 0; y < height; ++y)
        imageconversion::Png().png_write_row(png, const_cast<png_bytep>(rgba.data() + size_t(y) * size_t(width) * 4));
    imageconversion::Png().png_write_end(png, nullptr);
    imageconversion::Png().png_destroy_write_struct(&png, &info);
    // Closing flushes what is still buffered, so a full disk may show only now.
    if (fclose(f) != 0)
    {
        remove(path.c_str());
        error = std::string("cannot write '") + path + "'";
        return false;
    }
    return true;
}
