/*
 * Turns memory rows into PNG or JPEG bytes and hands them to a caller's callback. Both writers
 * reject unusable arguments, create the library's objects, set a recovery point, feed the rows and
 * free what they created on success and failure alike. PNG output goes to the callback as libpng
 * emits it. JPEG output gathers in one buffer that is delivered each time it fills, and the
 * remainder follows once the library has finished.
 */
#include "Modules/ImageConversion/ImageEncoder.h"

#include "Runtime/Utilities/dynamic_array.h"

#include <csetjmp>
#include <cstdlib>
#include <cstring>

#include "Modules/ImageConversion/ImageLibraryErrors.h"

void AppendToByteArray(void* user, const void* bytes, size_t count)
{
    auto& array = *static_cast<dynamic_array<uint8_t>*>(user);
    size_t size = array.size();
    if (array.capacity() < size + count)
    {
        // Growing by half keeps a run of small appends from reallocating each time, and a larger
        // need wins. With size and capacity both 100, adding 10 bytes reserves 150 and adding 80
        // reserves 180. From capacity 0 the growth is 0, so the exact need is reserved.
        size_t grown = array.capacity() + array.capacity() / 2;
        array.reserve(size + count > grown ? size + count : grown);
    }
    array.resize_uninitialized(size + count);
    std::memcpy(array.data() + size, bytes, count);
}

// ---- PNG ----

namespace
{
    struct PngWriteContext
    {
        ImageWriteFunction write;
        void* user;
    };

    void PngWriteCallback(png_structp png, png_bytep data, size_t length)
    {
        auto* context = static_cast<PngWriteContext*>(imageconversion::Png().png_get_io_ptr(png));
        context->write(context->user, data, length);
    }
    // Nothing is held back here, so there is nothing to flush. It is still passed, because given a
    // null flush function libpng's standard one would treat the context as a FILE.
    void PngFlushCallback(png_structp) {}
} // namespace

bool WritePngToCallback(const uint8_t* pixels, uint32_t width, uint32_t height, size_t rowBytes, int channels,
                        void* user, ImageWriteFunction write)
{
    if (pixels == nullptr || write == nullptr || (channels != 3 && channels != 4) ||
        !imageconversion::PngLibraryLoaded())
        return false;
    // libpng's own handlers: a warning or an error is printed, and an error jumps back to
    // the recovery point below.
    png_structp png = imageconversion::Png().png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? imageconversion::Png().png_create_info_struct(png) : nullptr;
    if (png == nullptr || info == nullptr)
    {
        imageconversion::Png().png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
        return false;
    }
    PngWriteContext context{write, user};
    // The direct call yields 0 and goes on. An error in a later png call returns here with a
    // nonzero value, and png and info still hold their values because nothing changes them in
    // between.
    if (setjmp(imageconversion::PngJumpBuffer(png)))
    {
        imageconversion::Png().png_destroy_write_struct(&png, &info);
        return false;
    }
    imageconversion::Png().png_set_write_fn(png, &context, PngWriteCallback, PngFlushCallback);
    imageconversion::Png().png_set_compression_level(png, 1);
    imageconversion::Png().png_set_IHDR(png, info, width, height, 8,
                                        channels == 4 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
                                        PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    imageconversion::Png().png_write_info(png, info);
    // With height 5, i runs from 0 to 4 and picks memory rows 4 down to 0.
    for (uint32_t i = 0; i < height; ++i)
        imageconversion::Png().png_write_row(png, pixels + size_t(height - 1 - i) * rowBytes);
    imageconversion::Png().png_write_end(png, nullptr);
    imageconversion::Png().png_destroy_write_struct(&png, &info);
    return true;
}

// ---- JPEG ----

namespace
{
    enum
    {
        kJpegOutputBufferSize = 65535,
    };

    struct JpegCallbackDestination
    {
        // Must stay the first member: the library only knows info->dest, and the callbacks cast
        // that pointer back to the whole record.
        jpeg_destination_mgr manager;
        JOCTET* buffer;
        uint32_t bufferSize;
        size_t pending;
        uint32_t* byteCounter;
        uint32_t flushesWithoutWriter;
        void* user;
        ImageWriteFunction write;
    };

    void JpegInitDestination(j_compress_ptr info)
    {
        auto* d = reinterpret_cast<JpegCallbackDestination*>(info->dest);
        d->manager.next_output_byte = d->buffer;
        d->manager.free_in_buffer = d->bufferSize;
        d->pending = 0;
        d->flushesWithoutWriter = 0;
    }

    // Sends the whole buffer whatever free_in_buffer says, since libjpeg calls this only when the
    // buffer is full and does not keep the two fields current for it. Returning FALSE would
    // suspend the compressor.
    boolean JpegEmptyOutput(j_compress_ptr info)
    {
        auto* d = reinterpret_cast<JpegCallbackDestination*>(info->dest);
        if (d->write != nullptr)
            d->write(d->user, d->buffer, d->bufferSize);
        else
            ++d->flushesWithoutWriter;
        d->manager.next_output_byte = d->buffer;
        d->manager.free_in_buffer = d->bufferSize;
        return TRUE;
    }

    // Only measures the tail: with 65000 bytes still free, pending is 535. WriteJpegToCallback
    // delivers it after jpeg_finish_compress.
    void JpegTermDestination(j_compress_ptr info)
    {
        auto* d = reinterpret_cast<JpegCallbackDestination*>(info->dest);
        d->pending = d->bufferSize - d->manager.free_in_buffer;
        if (d->byteCounter != nullptr)
            *d->byteCounter += uint32_t(d->pending);
    }

} // namespace

bool WriteJpegToCallback(const uint8_t* pixels, uint32_t width, uint32_t height, size_t rowBytes, int quality,
                         void* user, ImageWriteFunction write)
{
    if (pixels == nullptr || write == nullptr || !imageconversion::JpegLibraryLoaded())
        return false;
    // Heap records: nothing with a destructor may live across the recovery point.
    auto* info = static_cast<jpeg_compress_struct*>(std::calloc(1, sizeof(jpeg_compress_struct)));
    auto* error =
        static_cast<imageconversion::JpegErrorRecord*>(std::calloc(1, sizeof(imageconversion::JpegErrorRecord)));
    auto* buffer = static_cast<JOCTET*>(std::malloc(kJpegOutputBufferSize));
    uint32_t byteCount = 0;
    // Volatile because it is set after setjmp and read after a possible longjmp.
    volatile bool ok = false;
    if (info != nullptr && error != nullptr && buffer != nullptr)
    {
        imageconversion::Jpeg().jpeg_std_error(&error->manager);
        // Has to follow jpeg_std_error, which installs a handler that exits the process.
        error->manager.error_exit = imageconversion::JpegErrorJump;
        info->err = &error->manager;
        if (setjmp(error->jump) == 0)
        {
            imageconversion::Jpeg().jpeg_CreateCompress(info, JPEG_LIB_VERSION, sizeof(jpeg_compress_struct));
            // The permanent pool outlives jpeg_finish_compress, so d->pending can still be read
            // afterwards; jpeg_destroy_compress frees it.
            auto* d = static_cast<JpegCallbackDestination*>((*info->mem->alloc_small)(
                reinterpret_cast<j_common_ptr>(info), JPOOL_PERMANENT, sizeof(JpegCallbackDestination)));
            std::memset(d, 0, sizeof(*d));
            d->manager.init_destination = JpegInitDestination;
            d->manager.empty_output_buffer = JpegEmptyOutput;
            d->manager.term_destination = JpegTermDestination;
            d->buffer = buffer;
            d->bufferSize = kJpegOutputBufferSize;
            d->byteCounter = &byteCount;
            d->user = user;
            d->write = write;
            info->dest = &d->manager;
            info->image_width = width;
            info->image_height = height;
            info->input_components = 3;
            info->in_color_space = JCS_RGB;
            // Reads in_color_space to choose the file's colour space, so the input fields are set
            // first.
            imageconversion::Jpeg().jpeg_set_defaults(info);
            imageconversion::Jpeg().jpeg_set_quality(info, quality, FALSE);
            imageconversion::Jpeg().jpeg_start_compress(info, TRUE);
            while (info->next_scanline < info->image_height)
            {
                JSAMPROW row = const_cast<JSAMPROW>(pixels + size_t(height - 1 - info->next_scanline) * rowBytes);
                imageconversion::Jpeg().jpeg_write_scanlines(info, &row, 1);
            }
            imageconversion::Jpeg().jpeg_finish_compress(info);
            if (d->pending != 0)
                write(user, buffer, d->pending);
            ok = true;
        }
        // Runs after success and after a jump, and before the error record it may use is freed.
        imageconversion::Jpeg().jpeg_destroy_compress(info);
    }
    std::free(buffer);
    std::free(error);
    std::free(info);
    return ok;
}
