/*
 * Decodes PNG and JPEG data through libpng and libjpeg, pulling the bytes from a caller's read
 * function. Each decoder works in two steps: ReadHeader creates the library object, reads the size
 * and checks it against the limit, and Decode then writes the pixels into the caller's rows. The
 * library object lives in the decoder between the steps, and a failure destroys it and marks the
 * decoder failed, which turns later calls into no-ops. Library errors arrive as long jumps, so
 * each method that calls into a library sets its own recovery point first.
 */
#include "Modules/ImageConversion/ImageDecoder.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Modules/ImageConversion/ImageLibraryErrors.h"

// libpng and libjpeg report errors by long-jumping back to a recovery point. Nothing with a
// destructor lives across those points: the row pointers are plain allocations that the
// recovery path frees.

size_t ReadFromMemoryStream(void* user, void* buffer, size_t count)
{
    auto* stream = static_cast<MemoryReadStream*>(user);
    // Hands out at most what is left, so a short count marks the end: asking for 10 bytes with 4
    // left gives 4, and the next call gives 0.
    size_t n = count < stream->remaining ? count : stream->remaining;
    if (n != 0)
    {
        std::memcpy(buffer, stream->cursor, n);
        stream->cursor += n;
        stream->remaining -= n;
    }
    return n;
}

// ---- PNG ----

struct ImageDecoderAccess
{
    // Gives the free callback function below access to the decoder's read function and its user
    // pointer.
    static size_t Read(ImageDecoder& decoder, void* buffer, size_t count)
    {
        return decoder.m_Read(decoder.m_ReadUser, buffer, count);
    }
};

namespace
{
    void PngReadCallback(png_structp png, png_bytep data, size_t length)
    {
        // The pointer was stored as an ImageDecoder pointer in ReadHeader. It must be cast back to
        // that same type, since it passed through void.
        auto* decoder = static_cast<ImageDecoder*>(imageconversion::Png().png_get_io_ptr(png));
        // libpng's read callback cannot return a count, so a short read has to end in png_error,
        // which jumps to the recovery point. This is why a PNG that is cut short fails.
        if (ImageDecoderAccess::Read(*decoder, data, length) < length)
            imageconversion::Png().png_error(png, "Read Error");
    }
} // namespace

PngDecoder::~PngDecoder()
{
    Destroy();
}

// Can be called repeatedly: the pointers are cleared, and a later call returns at once. The
// failure paths rely on this, because the destructor calls it again.
void PngDecoder::Destroy()
{
    if (m_Png == nullptr)
        return;
    png_structp png = static_cast<png_structp>(m_Png);
    png_infop info = static_cast<png_infop>(m_Info);
    // The info pointer is null when its creation failed after the read struct was made, and is
    // then left out.
    imageconversion::Png().png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
    m_Png = nullptr;
    m_Info = nullptr;
}

// On success the libpng objects stay alive, positioned before the pixel data, for Decode or
// DecodeRows to continue. On failure they are destroyed and the decoder is marked failed.
void PngDecoder::ReadHeader()
{
    if (m_Failed)
        return;
    if (m_Read == nullptr || !imageconversion::PngLibraryLoaded())
    {
        Fail();
        return;
    }
    // libpng's own handlers: a warning or an error is printed, and an error jumps back to
    // the recovery point below.
    png_structp png = imageconversion::Png().png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? imageconversion::Png().png_create_info_struct(png) : nullptr;
    // Stored in the members before the recovery point is set, so Destroy finds both objects
    // wherever the jump comes from.
    m_Png = png;
    m_Info = info;
    if (png == nullptr || info == nullptr)
    {
        Destroy();
        Fail();
        return;
    }
    // Comes before the calls that can raise an error. The point is valid until this method
    // returns, which is why the decoding methods set a new one.
    if (setjmp(imageconversion::PngJumpBuffer(png)))
    {
        Destroy();
        Fail();
        return;
    }
    // Larger images are refused by libpng itself while it reads the header.
    imageconversion::Png().png_set_user_limits(png, m_MaxSide, m_MaxSide);
    imageconversion::Png().png_set_read_fn(png, static_cast<ImageDecoder*>(this), PngReadCallback);
    imageconversion::Png().png_read_info(png, info);
    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colorType = 0, interlace = PNG_INTERLACE_NONE;
    imageconversion::Png().png_get_IHDR(png, info, &width, &height, &bitDepth, &colorType, &interlace, nullptr,
                                        nullptr);
    m_Width = width;
    m_Height = height;
    m_Interlaced = interlace != PNG_INTERLACE_NONE;
    // The limit is checked again on the stored sides, after libpng has accepted the header.
    if (!SidesAllowed())
    {
        Destroy();
        Fail();
    }
}

// Chooses the transformations that turn any PNG layout into 4 bytes a pixel in the wanted order,
// and returns the number of passes, or 0 for a format not handled here. It may jump, so the caller
// must have set its recovery point.
int PngDecoder::PrepareRows(int32_t textureFormat)
{
    png_structp png = static_cast<png_structp>(m_Png);
    png_infop info = static_cast<png_infop>(m_Info);
    int bitDepth = imageconversion::Png().png_get_bit_depth(png, info);
    int colorType = imageconversion::Png().png_get_color_type(png, info);
    // Tells about an alpha channel in the colour type. Transparency from a tRNS chunk is not
    // counted here and is expanded further down.
    bool noAlpha = (colorType & PNG_COLOR_MASK_ALPHA) == 0;
    switch (textureFormat)
    {
    case kImageDecodeBGRA32:
        imageconversion::Png().png_set_bgr(png);
        if (noAlpha)
            imageconversion::Png().png_set_add_alpha(png, 255, PNG_FILLER_AFTER);
        break;
    case kImageDecodeARGB32:
        // A filler is placed where it is asked for; the swap only moves a real alpha.
        if (noAlpha)
            imageconversion::Png().png_set_add_alpha(png, 255, PNG_FILLER_BEFORE);
        // Moves alpha from last to first: an RGBA pixel 10, 20, 30, 40 comes out as 40, 10, 20,
        // 30.
        imageconversion::Png().png_set_swap_alpha(png);
        break;
    case kImageDecodeRGBA32:
        if (noAlpha)
            imageconversion::Png().png_set_add_alpha(png, 255, PNG_FILLER_AFTER);
        break;
    default:
        // The 24-bit formats end here too, and both callers treat 0 as a failure.
        return 0;
    }
    // Brings 16-bit samples down to 8 bits, while packing spreads samples of 1, 2 or 4 bits to a
    // byte each. Without them the row size check below would not hold.
    imageconversion::Png().png_set_strip_16(png);
    imageconversion::Png().png_set_packing(png);
    // Without CRC checking, chunks whose checksum does not match are used silently, both critical
    // and ancillary ones.
    if (!m_CheckCRC)
        imageconversion::Png().png_set_crc_action(png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
    // Palette indices become RGB colours. The two cases after it widen grey below 8 bits and turn
    // a tRNS chunk into alpha.
    if (colorType == PNG_COLOR_TYPE_PALETTE)
        imageconversion::Png().png_set_expand(png);
    if ((colorType & PNG_COLOR_MASK_COLOR) == 0 && bitDepth < 8)
        imageconversion::Png().png_set_expand(png);
    if (imageconversion::Png().png_get_valid(png, info, PNG_INFO_tRNS))
        imageconversion::Png().png_set_expand(png);
    // Grey has one colour channel and is repeated into three, as the output formats need.
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
        imageconversion::Png().png_set_gray_to_rgb(png);
    double gamma = 0.0;
    // Applies to files that carry a gAMA chunk; others keep their samples. A stored gamma of 0.5
    // times 2.0 gives 1, so such a file is left unchanged.
    if (imageconversion::Png().png_get_gAMA(png, info, &gamma))
        imageconversion::Png().png_set_gamma(png, 2.0, gamma);
    // Gives 1 for a plain image and 7 for an interlaced one.
    int passes = imageconversion::Png().png_set_interlace_handling(png);
    // Must follow the transformations above, because the row size read next is that of the
    // transformed rows.
    imageconversion::Png().png_read_update_info(png, info);
    // The transformed rows are 4 bytes a pixel.
    if (imageconversion::Png().png_get_rowbytes(png, info) != size_t(m_Width) * 4)
        imageconversion::Png().png_error(png, "Unexpected row size");
    return passes;
}

// Reads the whole image through a table of row pointers, which is also how the vertical flip is
// done. Rows written before an error stay in the destination, so the caller has to look at the
// failure state.
void PngDecoder::Decode(uint8_t* destination, size_t rowBytes, bool flipVertically, int32_t textureFormat)
{
    if (m_Failed || m_Png == nullptr)
        return;
    png_structp png = static_cast<png_structp>(m_Png);
    // Volatile because it changes between setjmp and a possible jump, after which an ordinary
    // local would have an indeterminate value. While it is still null, the free in the recovery
    // path does nothing.
    png_bytep* volatile rows = nullptr;
    if (setjmp(imageconversion::PngJumpBuffer(png)))
    {
        std::free(rows);
        Destroy();
        Fail();
        return;
    }
    const int passes = PrepareRows(textureFormat);
    // The rows must fit the caller's.
    if (passes == 0 || size_t(m_Width) * 4 > rowBytes)
    {
        Destroy();
        Fail();
        return;
    }

    uint32_t height = m_Height;
    // Asks for at least one entry, so a null result means that memory ran out and not that the
    // size was zero.
    rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * (height != 0 ? height : 1)));
    if (rows == nullptr)
        imageconversion::Png().png_error(png, "Out of memory");
    // With 3 rows and flipping, file row 0 goes to memory row 2, row 1 stays, and row 2 goes to
    // memory row 0.
    for (uint32_t i = 0; i < height; ++i)
        rows[i] = destination + size_t(flipVertically ? height - 1 - i : i) * rowBytes;
    // Each pass of an interlaced image visits the same rows and fills in more of their pixels, so
    // the rows must keep their content between passes.
    for (int pass = 0; pass < passes; ++pass)
        imageconversion::Png().png_read_rows(png, rows, nullptr, height);
    std::free(rows);
    // Cleared because png_read_end can still jump, and the recovery path would then free the table
    // a second time.
    rows = nullptr;
    // Reads the chunks after the pixels. An error there still marks the decoder failed, although
    // the rows are already written.
    imageconversion::Png().png_read_end(png, nullptr);
}

// Decodes through one row buffer, which must hold 4 bytes for each pixel of the width. The sink
// gets rows from the file's top down and has to use each before returning, as the next overwrites
// it. After a late error the sink has already seen the earlier rows.
void PngDecoder::DecodeRows(uint8_t* row, RowSink sink, void* user, int32_t textureFormat)
{
    if (m_Failed || m_Png == nullptr)
        return;
    png_structp png = static_cast<png_structp>(m_Png);
    if (setjmp(imageconversion::PngJumpBuffer(png)))
    {
        Destroy();
        Fail();
        return;
    }
    // An interlaced row is complete only after the last pass, so it cannot be handed out one at a
    // time. PrepareRows comes last and runs when the other conditions have passed.
    if (m_Interlaced || row == nullptr || sink == nullptr || PrepareRows(textureFormat) != 1)
    {
        Destroy();
        Fail();
        return;
    }
    for (uint32_t y = 0; y < m_Height; ++y)
    {
        imageconversion::Png().png_read_row(png, row, nullptr);
        sink(user, y, row);
    }
    imageconversion::Png().png_read_end(png, nullptr);
}

// ---- JPEG ----

namespace
{
    enum
    {
        kJpegInputBufferSize = 65536,
    };

    // The manager must stay the first member: libjpeg holds a pointer to it, and the callbacks
    // cast that pointer back to the whole struct.
    struct JpegCallbackSource
    {
        jpeg_source_mgr manager;
        ImageReadFunction read;
        void* user;
        // Room for the end-of-image code after a full read of the buffer's size.
        JOCTET buffer[kJpegInputBufferSize + 2];
    };

    void JpegInitSource(j_decompress_ptr) {}
    void JpegTermSource(j_decompress_ptr) {}

    // Refills the buffer from its start. A file of 100000 bytes gives 65536, then 34464 and the 2
    // marker bytes. When the length is an exact multiple of 65536, the next read gives 0 and the
    // buffer holds the marker alone.
    boolean JpegFillInput(j_decompress_ptr info)
    {
        auto* source = reinterpret_cast<JpegCallbackSource*>(info->src);
        size_t n = source->read(source->user, source->buffer, kJpegInputBufferSize);
        if (n < kJpegInputBufferSize)
        {
            // A stream cut short ends as a complete image.
            source->buffer[n] = 0xFF;
            source->buffer[n + 1] = JPEG_EOI;
            n += 2;
        }
        source->manager.next_input_byte = source->buffer;
        source->manager.bytes_in_buffer = n;
        return TRUE;
    }

    void JpegSkipInput(j_decompress_ptr info, long count)
    {
        if (count <= 0)
            return;
        jpeg_source_mgr* source = info->src;
        // Skips across refills: 70000 bytes with 65536 buffered leaves 4464 to skip in the next
        // buffer. The loop ends even past the end of the stream, since a refill supplies at least
        // the 2 marker bytes.
        while (size_t(count) > source->bytes_in_buffer)
        {
            count -= long(source->bytes_in_buffer);
            JpegFillInput(info);
        }
        source->next_input_byte += count;
        source->bytes_in_buffer -= size_t(count);
    }

    void InstallJpegSource(j_decompress_ptr info, ImageReadFunction read, void* user)
    {
        // Allocated from libjpeg's permanent pool, so jpeg_destroy_decompress releases it and
        // Destroy has no separate free for it.
        if (info->src == nullptr)
            info->src = static_cast<jpeg_source_mgr*>((*info->mem->alloc_small)(
                reinterpret_cast<j_common_ptr>(info), JPOOL_PERMANENT, sizeof(JpegCallbackSource)));
        auto* source = reinterpret_cast<JpegCallbackSource*>(info->src);
        source->read = read;
        source->user = user;
        source->manager.init_source = JpegInitSource;
        source->manager.fill_input_buffer = JpegFillInput;
        source->manager.skip_input_data = JpegSkipInput;
        source->manager.resync_to_restart = imageconversion::Jpeg().jpeg_resync_to_restart;
        source->manager.term_source = JpegTermSource;
        // The first buffer is loaded here, so the header read finds data waiting.
        JpegFillInput(info);
    }

    // Decoding a progressive image keeps its coefficients in memory; past this the
    // library stops with an error instead of exhausting the process.
    constexpr long kJpegMaxMemory = 512L * 1024 * 1024;
} // namespace

JpegDecoder::~JpegDecoder()
{
    Destroy();
}

void JpegDecoder::Destroy()
{
    if (m_Decompress != nullptr)
    {
        auto* info = static_cast<jpeg_decompress_struct*>(m_Decompress);
        // The error pointer is still null when setup stopped before libjpeg was started, and then
        // there is nothing for the library to destroy.
        if (info->err != nullptr)
            imageconversion::Jpeg().jpeg_destroy_decompress(info);
        std::free(m_Decompress);
        m_Decompress = nullptr;
    }
    // Freed after the decompressor, which refers to the error manager while it is being destroyed.
    std::free(m_Error);
    m_Error = nullptr;
}

void JpegDecoder::ReadHeader()
{
    if (m_Failed)
        return;
    if (m_Read == nullptr || !imageconversion::JpegLibraryLoaded())
    {
        Fail();
        return;
    }
    // Zeroed memory makes the error pointer null, which is what Destroy tests.
    auto* info = static_cast<jpeg_decompress_struct*>(std::calloc(1, sizeof(jpeg_decompress_struct)));
    auto* error =
        static_cast<imageconversion::JpegErrorRecord*>(std::calloc(1, sizeof(imageconversion::JpegErrorRecord)));
    // Both pointers are stored before the null check, so Destroy frees the one that was allocated
    // if the other was not.
    m_Decompress = info;
    m_Error = error;
    if (info == nullptr || error == nullptr)
    {
        Destroy();
        Fail();
        return;
    }
    imageconversion::Jpeg().jpeg_std_error(&error->manager);
    // Set after jpeg_std_error, which fills in the whole manager and would put the default handler
    // back. That default ends the process.
    error->manager.error_exit = imageconversion::JpegErrorJump;
    if (setjmp(error->jump))
    {
        Destroy();
        Fail();
        return;
    }
    info->err = &error->manager;
    // Clears the struct except for its error pointer, so the memory limit and the source have to
    // be set after it.
    imageconversion::Jpeg().jpeg_CreateDecompress(info, JPEG_LIB_VERSION, sizeof(jpeg_decompress_struct));
    info->mem->max_memory_to_use = kJpegMaxMemory;
    InstallJpegSource(info, m_Read, m_ReadUser);
    int result = imageconversion::Jpeg().jpeg_read_header(info, TRUE);
    m_Width = info->image_width;
    m_Height = info->image_height;
    if (result != JPEG_HEADER_OK || m_Height == 0 || !SidesAllowed())
    {
        Destroy();
        Fail();
    }
}

void JpegDecoder::Decode(uint8_t* destination, size_t rowBytes, bool flipVertically, int32_t textureFormat)
{
    if (m_Failed || m_Decompress == nullptr)
        return;
    auto* info = static_cast<jpeg_decompress_struct*>(m_Decompress);
    auto* error = static_cast<imageconversion::JpegErrorRecord*>(m_Error);
    // The jump buffer is shared with ReadHeader, whose frame is gone by now, so it must be set
    // again before libjpeg is called.
    if (setjmp(error->jump))
    {
        Destroy();
        Fail();
        return;
    }
    // libjpeg converts straight into the wanted channel order, and the pixel size is kept for the
    // row check below.
    size_t pixelBytes;
    switch (textureFormat)
    {
    case kImageDecodeRGB24:
        info->out_color_space = JCS_RGB, pixelBytes = 3;
        break;
    case kImageDecodeRGBA32:
        info->out_color_space = JCS_EXT_RGBA, pixelBytes = 4;
        break;
    case kImageDecodeARGB32:
        info->out_color_space = JCS_EXT_ARGB, pixelBytes = 4;
        break;
    case kImageDecodeBGR24:
        info->out_color_space = JCS_EXT_BGR, pixelBytes = 3;
        break;
    case kImageDecodeBGRA32:
        info->out_color_space = JCS_EXT_BGRA, pixelBytes = 4;
        break;
    default:
        Destroy();
        Fail();
        return;
    }
    if (!imageconversion::Jpeg().jpeg_start_decompress(info))
    {
        Destroy();
        Fail();
        return;
    }
    // The output must be the size the header promised and fit the caller's rows.
    if (info->output_width != m_Width || info->output_height != m_Height ||
        size_t(info->output_width) * pixelBytes > rowBytes)
    {
        Destroy();
        Fail();
        return;
    }
    uint32_t height = m_Height;
    while (info->output_scanline < info->output_height)
    {
        uint32_t k = info->output_scanline;
        // With 16 rows and flipping, scanline 0 is written to memory row 15 and scanline 15 to row
        // 0.
        JSAMPROW row = destination + size_t(flipVertically ? height - 1 - k : k) * rowBytes;
        // Leaving early does not pass as success: jpeg_finish_decompress raises an error when
        // scanlines are missing, and that jumps to the recovery point.
        if (imageconversion::Jpeg().jpeg_read_scanlines(info, &row, 1) != 1)
            break;
    }
    imageconversion::Jpeg().jpeg_finish_decompress(info);
    // The decompressor is released after success as well, so a second Decode returns at once
    // without writing and without marking a failure.
    Destroy();
}
