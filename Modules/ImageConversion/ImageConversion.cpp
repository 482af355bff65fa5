#include "Modules/ImageConversion/ImageConversion.h"

#include "Modules/ImageConversion/ImageDecoder.h"
#include "Modules/ImageConversion/ImageEncoder.h"
#include "Runtime/VirtualFileSystem/FileUtilities.h"
#include "Runtime/GfxDevice/Formats/Blitter.h"
#include "Runtime/GfxDevice/Formats/GraphicsFormat.h"
#include "Runtime/GfxDevice/Formats/Image.h"
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <algorithm>
#include <cstring>

// White (W) and red (R), memory rows bottom first; upright it shows a red '?'.
#define W 255, 255, 255
#define R 255, 0, 0
const uint8_t kErrorImageRGB24[8 * 8 * 3] = {
    W, W, W, R, R, W, W, W, //
    W, W, W, R, R, W, W, W, //
    W, W, W, W, W, W, W, W, //
    W, W, W, R, R, W, W, W, //
    W, W, W, W, R, R, W, W, //
    W, R, R, W, W, R, R, W, //
    W, R, R, W, W, R, R, W, //
    W, W, R, R, R, R, W, W, //
};
#undef W
#undef R

namespace
{
    bool IsDXTFormat(TextureFormat format)
    {
        return format == kTexFormatDXT1 || format == kTexFormatDXT3 || format == kTexFormatDXT5;
    }

    // The largest side the device can hold, never more than any texture may have.
    uint32_t DecodeSideLimit()
    {
        const int deviceMax = GetGraphicsCaps().maxTextureSize;
        const uint32_t limit = ImageDecoder::kDefaultMaxSide;
        return deviceMax > 0 ? std::min(uint32_t(deviceMax), limit) : limit;
    }

    // Makes the texture (or, for compression, a temporary RGBA buffer) ready to take width x
    // height decoded pixels in `format`, and describes where they go.
    bool PrepareTextureForDecode(Texture2D& texture, TextureFormat format, uint32_t width, uint32_t height,
                                 bool compress, ImageReference& outImage, dynamic_array<uint8_t>& temporaryBuffer)
    {
        const bool mips = (texture.GetCreationFlags() & kTextureCreationMipChain) != 0 || texture.GetMipmapCount() > 1;
        const SharedTextureData* data = texture.GetSharedTextureData();
        const bool reuse = data != nullptr && data->HasStorage() && uint32_t(data->GetWidth()) == width &&
                           uint32_t(data->GetHeight()) == height && data->GetFormat() == format;
        if (!reuse)
        {
            // The compressed texture is never filled from the decoded pixels, so its memory is
            // cleared rather than left as it was.
            const uint32_t flags = (mips ? uint32_t(kTextureCreationMipChain) : 0u) |
                                   (compress ? 0u : uint32_t(kTextureCreationUninitialized));
            if (!texture.InitTexture(int(width), int(height), format, flags, 1, -1))
                return false;
        }
        if (!compress)
            return texture.GetImageReference(outImage, 0, 0);

        uint64_t size = uint64_t(width) * height * 4;
        if (mips)
        {
            size = 0;
            for (uint64_t w = width, h = height;; w = std::max<uint64_t>(w / 2, 1), h = std::max<uint64_t>(h / 2, 1))
            {
                size += w * h * 4;
                if (w == 1 && h == 1)
                    break;
            }
        }
        if (size == 0 || size > uint64_t(INT32_MAX))
            return false;
        temporaryBuffer.resize_uninitialized(size_t(size));
        outImage = ImageReference(int(width), int(height), int(width * 4), kTexFormatRGBA32, temporaryBuffer.data());
        return outImage.GetImageData() != nullptr;
    }

    template <class Decoder>
    bool LoadIntoTexture(Texture2D& texture, const uint8_t* data, size_t size, bool compress, TextureFormat format,
                         dynamic_array<uint8_t>& temporaryBuffer)
    {
        MemoryReadStream stream;
        stream.cursor = data;
        stream.remaining = data != nullptr ? size : 0;
        Decoder decoder;
        decoder.SetMaxSide(DecodeSideLimit());
        decoder.SetSource(&stream, data != nullptr ? &ReadFromMemoryStream : nullptr);
        decoder.ReadHeader();
        // A refused header leaves the texture alone; the caller puts the error image in.
        if (decoder.IsFailed())
            return false;
        ImageReference image;
        if (!PrepareTextureForDecode(texture, compress ? kTexFormatDXT5 : format, decoder.GetWidth(),
                                     decoder.GetHeight(), compress, image, temporaryBuffer))
            return false;
        decoder.Decode(image.GetImageData(), size_t(image.GetRowBytes()), true, int32_t(image.GetFormat()));
        if (decoder.IsFailed())
        {
            temporaryBuffer.clear_dealloc();
            return false;
        }
        return true;
    }

    bool PutErrorImage(Texture2D& texture)
    {
        if (!texture.InitTexture(8, 8, kTexFormatRGB24, kTextureCreationNone, 1, -1))
            return false;
        ImageReference image;
        if (!texture.GetImageReference(image, 0, 0) || image.GetRowBytes() != 8 * 3)
            return false;
        std::memcpy(image.GetImageData(), kErrorImageRGB24, sizeof(kErrorImageRGB24));
        return true;
    }

    // The view's pixels in `target` (the view itself when it already is), or an empty view
    // when the conversion is not possible.
    const ImageReference& InFormat(const ImageReference& view, TextureFormat target, Image& converted)
    {
        if (view.GetFormat() == target)
            return view;
        converted.ReformatImage(view.GetWidth(), view.GetHeight(), target);
        // Unconverted memory must never reach a file.
        if (!BlitterBlit(view, converted, kBlitCopy))
            converted.ReformatImage(0, 0, target);
        return converted;
    }

    // Appends the writer's bytes; on any failure the output is back to what it was.
    template <class Writer>
    bool WriteWith(const ImageReference& pixels, dynamic_array<uint8_t>& output, const Writer& writer)
    {
        if (pixels.GetImageData() == nullptr)
            return false;
        const size_t start = output.size();
        if (output.capacity() < 4096)
            output.reserve(4096);
        if (writer(pixels.GetImageData(), uint32_t(pixels.GetWidth()), uint32_t(pixels.GetHeight()),
                   size_t(pixels.GetRowBytes())) &&
            output.size() > start)
            return true;
        output.resize_uninitialized(start);
        return false;
    }

    bool EncodeImage8Bit(const ImageReference& view, dynamic_array<uint8_t>& output)
    {
        const bool alpha = HasAlphaTextureFormat(view.GetFormat());
        Image converted(kMemImage);
        const ImageReference& pixels = InFormat(view, alpha ? kTexFormatRGBA32 : kTexFormatRGB24, converted);
        return WriteWith(pixels, output,
                         [&](const uint8_t* p, uint32_t w, uint32_t h, size_t rowBytes)
                         { return WritePngToCallback(p, w, h, rowBytes, alpha ? 4 : 3, &output, &AppendToByteArray); });
    }

    bool EncodeImageToJPG(const ImageReference& view, dynamic_array<uint8_t>& output, int quality)
    {
        Image converted(kMemImage);
        const ImageReference& pixels = InFormat(view, kTexFormatRGB24, converted);
        return WriteWith(pixels, output,
                         [&](const uint8_t* p, uint32_t w, uint32_t h, size_t rowBytes)
                         { return WriteJpegToCallback(p, w, h, rowBytes, quality, &output, &AppendToByteArray); });
    }
} // namespace

bool LoadImageIntoTexture(Texture2D& texture, const uint8_t* data, size_t size, int compression, bool nonReadable,
                          bool* outDecoded)
{
    if (outDecoded != nullptr)
        *outDecoded = false;
    dynamic_array<uint8_t> temporaryBuffer(kMemTempAlloc);
    const bool supported = GetGraphicsCaps().IsFormatSupported(kFormatRGBA_DXT5_UNorm, 0);
    texture.UnshareTextureData();
    const bool compress = compression != 0 && supported;

    bool loaded = false;
    if (data != nullptr && size > 0)
    {
        if (data[0] == 0xFF)
            loaded = LoadIntoTexture<JpegDecoder>(texture, data, size, compress, kTexFormatRGB24, temporaryBuffer);
        if (!loaded && data[0] == 0x89)
            loaded = LoadIntoTexture<PngDecoder>(texture, data, size, compress, kTexFormatARGB32, temporaryBuffer);
    }
    if (!loaded && !PutErrorImage(texture))
        return false;
    if (outDecoded != nullptr)
        *outDecoded = loaded;
    // Compressing decoded pixels is not done on this platform: the texture keeps its cleared
    // DXT storage and the load reports failure, so nothing half-made is uploaded.
    if (IsDXTFormat(texture.GetTextureFormat()))
        return false;
    temporaryBuffer.clear_dealloc();
    if (nonReadable)
        texture.MarkNoLongerReadable();
    return true;
}

bool LoadImageAndUpload(Texture2D& texture, const uint8_t* data, size_t size, int compression, bool nonReadable)
{
    bool decoded = false;
    if (!LoadImageIntoTexture(texture, data, size, compression, nonReadable, &decoded))
        return false;
    // The error image is uploaded too, so what could not be read shows as such.
    texture.UpdateImageData();
    return decoded;
}

namespace
{
    // The encoders' messages name the source position their readers know them by.
    enum EncodeMessageLine : int
    {
        kEncodeLineCompressedFormat = 34,
        kEncodeLineNoImage = 40,
        kEncodeLineFailed = 73,
    };
    constexpr const char* kEncodeMessageFile = "Modules/ImageConversion/Texture2D_EncodeTo";
} // namespace

bool EncodeTo(Texture2D& texture, dynamic_array<uint8_t>& output, TextureEncodeFormat format, int flags)
{
    const TextureFormat textureFormat = texture.GetTextureFormat();
    if (IsAnyCompressedTextureFormat(textureFormat) || IsCompressedCrunchTextureFormat(textureFormat))
    {
        DebugStringToFile(
            "Unsupported texture format - Texture2D::EncodeTo functions do not support compressed texture formats.",
            kEncodeMessageFile, kEncodeLineCompressedFormat, kLogMessageFlagError, texture.GetInstanceID());
        return false;
    }
    // Encoding only reads the pixels, so the data block stays shared.
    const SharedTextureData* data = texture.GetSharedTextureData();
    ImageReference view;
    if (data == nullptr || !data->GetImageReference(view, 0, 0) || view.GetImageData() == nullptr)
    {
        DebugStringToFile("Unable to retrieve image reference", kEncodeMessageFile, kEncodeLineNoImage,
                          kLogMessageFlagError, texture.GetInstanceID());
        return false;
    }
    const bool ok = format == kTextureEncodeJPG ? EncodeImageToJPG(view, output, flags) : EncodeImage8Bit(view, output);
    if (ok)
        return true;
    PostFormattedLogEntry(kEncodeMessageFile, kEncodeLineFailed, kLogMessageFlagError, 0, "Failed to encode to %s",
                          format == kTextureEncodeJPG ? "JPG" : "PNG");
    return false;
}

bool SaveImageAsPNGFile(const ImageReference& image, const char* path)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    if (!EncodeImage8Bit(image, bytes))
        return false;
    return WriteBytesToFile(bytes.data(), bytes.size(), path);
}
