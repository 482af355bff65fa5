#include "Runtime/Graphics/Blitter.h"

#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/ImagePixels.h"
#include "Runtime/Logging/LogAssert.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace
{
    // Float channels convert through floats; everything else (16-bit R16 included, whose
    // 8-bit form is its high byte) through 8-bit colours.
    bool UsesFloatPath(TextureFormat a, TextureFormat b)
    {
        return (IsHighPrecisionPixelFormat(a) && a != kTexFormatR16) ||
               (IsHighPrecisionPixelFormat(b) && b != kTexFormatR16);
    }

    bool HasPixels(const ImageReference& image)
    {
        return image.GetWidth() > 0 && image.GetHeight() > 0 && image.GetImageData() != nullptr;
    }

    bool CheckConverter(TextureFormat source, TextureFormat destination)
    {
        if (source == destination || (CanReadPixelFormat(source) && CanWritePixelFormat(destination)))
            return true;
        char message[96];
        std::snprintf(message, sizeof(message), "Remapping between formats %d -> %d is not supported", int(source),
                      int(destination));
        ErrorString(message);
        return false;
    }

    // The source row a destination row reads, top-down or flipped.
    const uint8_t* SourceRow(const ImageReference& source, int y, bool flip)
    {
        return source.GetRowPtr(flip ? source.GetHeight() - 1 - y : y);
    }

    // Converts `count` pixels of one row; high-precision pairs go through floats.
    void ConvertRow(const uint8_t* src, TextureFormat srcFormat, uint8_t* dst, TextureFormat dstFormat, int count)
    {
        const size_t sb = GetBytesFromTextureFormat(srcFormat);
        const size_t db = GetBytesFromTextureFormat(dstFormat);
        if (srcFormat == dstFormat)
        {
            std::memcpy(dst, src, size_t(count) * sb);
            return;
        }
        if (srcFormat == kTexFormatRGBA32 && dstFormat == kTexFormatBGRA32)
        {
            for (int i = 0; i < count; ++i, src += 4, dst += 4)
            {
                dst[0] = src[2];
                dst[1] = src[1];
                dst[2] = src[0];
                dst[3] = src[3];
            }
            return;
        }
        if (UsesFloatPath(srcFormat, dstFormat))
        {
            for (int i = 0; i < count; ++i, src += sb, dst += db)
            {
                ColorRGBAf c(1.0f, 1.0f, 1.0f, 1.0f);
                ReadPixelToColor(src, srcFormat, c);
                WriteColorToPixel(dst, c, dstFormat);
            }
            return;
        }
        for (int i = 0; i < count; ++i, src += sb, dst += db)
        {
            ColorRGBA32 c(255, 255, 255, 255);
            ReadPixelToColor32(src, srcFormat, c);
            WriteColor32ToPixel(dst, c, dstFormat);
        }
    }

    bool CopyOrConvert(const ImageReference& source, ImageReference& destination, bool flip)
    {
        if (!CheckConverter(source.GetFormat(), destination.GetFormat()))
            return false;
        const int width = std::min(source.GetWidth(), destination.GetWidth());
        const int height = std::min(source.GetHeight(), destination.GetHeight());
        // A flipped copy of a taller source reads its bottom rows first.
        for (int y = 0; y < height; ++y)
            ConvertRow(SourceRow(source, y, flip), source.GetFormat(), destination.GetRowPtr(y),
                       destination.GetFormat(), width);
        return true;
    }

    // 16.16 source positions for every destination index.
    void PointPositions(int sourceSize, int destinationSize, std::vector<int>& out)
    {
        out.resize(size_t(destinationSize));
        for (int i = 0; i < destinationSize; ++i)
        {
            const uint64_t pos = ((uint64_t(i) << 16) + (1u << 15)) * uint64_t(sourceSize) / uint64_t(destinationSize);
            out[size_t(i)] = std::min(int(pos >> 16), sourceSize - 1);
        }
    }

    bool PointScale(const ImageReference& source, ImageReference& destination, bool flip)
    {
        if (!CheckConverter(source.GetFormat(), destination.GetFormat()))
            return false;
        std::vector<int> xs, ys;
        PointPositions(source.GetWidth(), destination.GetWidth(), xs);
        PointPositions(source.GetHeight(), destination.GetHeight(), ys);
        const size_t sb = GetBytesFromTextureFormat(source.GetFormat());
        std::vector<uint8_t> row(size_t(destination.GetWidth()) * sb);
        for (int y = 0; y < destination.GetHeight(); ++y)
        {
            const uint8_t* src = SourceRow(source, ys[size_t(y)], flip);
            for (int x = 0; x < destination.GetWidth(); ++x)
                std::memcpy(&row[size_t(x) * sb], src + size_t(xs[size_t(x)]) * sb, sb);
            ConvertRow(row.data(), source.GetFormat(), destination.GetRowPtr(y), destination.GetFormat(),
                       destination.GetWidth());
        }
        return true;
    }

    struct Tap
    {
        int i0, i1;
        float t;
    };

    // Shrinking samples (i + 0.5) * s / d - 0.5; growing or keeping i * (s - 1) / (d - 1).
    void BilinearTaps(int sourceSize, int destinationSize, std::vector<Tap>& out)
    {
        out.resize(size_t(destinationSize));
        for (int i = 0; i < destinationSize; ++i)
        {
            int64_t pos; // 16.16
            if (destinationSize < sourceSize)
                pos = ((int64_t(2 * i + 1) << 16) * sourceSize / (2 * int64_t(destinationSize))) - (1 << 15);
            else if (destinationSize > 1)
                pos = (int64_t(i) << 16) * (sourceSize - 1) / (destinationSize - 1);
            else
                pos = 0;
            pos = std::max<int64_t>(pos, 0);
            int i0 = int(pos >> 16);
            float t = float(pos & 0xFFFF) / 65536.0f;
            if (i0 >= sourceSize - 1)
            {
                i0 = sourceSize - 1;
                t = 0.0f;
            }
            out[size_t(i)] = {i0, std::min(i0 + 1, sourceSize - 1), t};
        }
    }

    bool BilinearScale(const ImageReference& source, ImageReference& destination, bool flip)
    {
        if (!CheckConverter(source.GetFormat(), destination.GetFormat()))
            return false;
        const TextureFormat sf = source.GetFormat();
        const TextureFormat df = destination.GetFormat();
        std::vector<Tap> xs, ys;
        BilinearTaps(source.GetWidth(), destination.GetWidth(), xs);
        BilinearTaps(source.GetHeight(), destination.GetHeight(), ys);
        const size_t sb = GetBytesFromTextureFormat(sf);
        const size_t db = GetBytesFromTextureFormat(df);
        const bool precise = UsesFloatPath(sf, df);
        if (!precise && sf == kTexFormatRGBA32 && df == kTexFormatRGBA32)
        {
            // The common case: integer weights on four 8-bit channels.
            for (int y = 0; y < destination.GetHeight(); ++y)
            {
                const Tap& ty = ys[size_t(y)];
                const uint8_t* r0 = SourceRow(source, ty.i0, flip);
                const uint8_t* r1 = SourceRow(source, ty.i1, flip);
                const uint32_t wy = uint32_t(ty.t * 256.0f + 0.5f);
                uint8_t* out = destination.GetRowPtr(y);
                for (int x = 0; x < destination.GetWidth(); ++x, out += 4)
                {
                    const Tap& tx = xs[size_t(x)];
                    const uint32_t wx = uint32_t(tx.t * 256.0f + 0.5f);
                    const uint8_t* a = r0 + size_t(tx.i0) * 4;
                    const uint8_t* b = r0 + size_t(tx.i1) * 4;
                    const uint8_t* c = r1 + size_t(tx.i0) * 4;
                    const uint8_t* d = r1 + size_t(tx.i1) * 4;
                    for (int k = 0; k < 4; ++k)
                    {
                        const uint32_t top = a[k] * (256 - wx) + b[k] * wx;
                        const uint32_t bottom = c[k] * (256 - wx) + d[k] * wx;
                        out[k] = uint8_t((top * (256 - wy) + bottom * wy + 32768) >> 16);
                    }
                }
            }
            return true;
        }
        for (int y = 0; y < destination.GetHeight(); ++y)
        {
            const Tap& ty = ys[size_t(y)];
            const uint8_t* r0 = SourceRow(source, ty.i0, flip);
            const uint8_t* r1 = SourceRow(source, ty.i1, flip);
            uint8_t* out = destination.GetRowPtr(y);
            for (int x = 0; x < destination.GetWidth(); ++x, out += db)
            {
                const Tap& tx = xs[size_t(x)];
                ColorRGBAf c[4];
                const uint8_t* p[4] = {r0 + size_t(tx.i0) * sb, r0 + size_t(tx.i1) * sb, r1 + size_t(tx.i0) * sb,
                                       r1 + size_t(tx.i1) * sb};
                for (int k = 0; k < 4; ++k)
                {
                    c[k] = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
                    ReadPixelToColor(p[k], sf, c[k]);
                }
                ColorRGBAf r;
                for (int k = 0; k < 4; ++k)
                    r[k] = (c[0][k] * (1.0f - tx.t) + c[1][k] * tx.t) * (1.0f - ty.t) +
                           (c[2][k] * (1.0f - tx.t) + c[3][k] * tx.t) * ty.t;
                WriteColorToPixel(out, r, df);
            }
        }
        return true;
    }

    bool Blit(const ImageReference& source, ImageReference& destination, int mode, bool flip)
    {
        if (!HasPixels(source) || !HasPixels(destination))
            return false;
        const bool sameSize =
            source.GetWidth() == destination.GetWidth() && source.GetHeight() == destination.GetHeight();
        if (sameSize || mode == 0)
            return CopyOrConvert(source, destination, flip);
        if (mode == 1)
            return PointScale(source, destination, flip);
        if (mode == 2)
            return BilinearScale(source, destination, flip);
        return false;
    }

    bool BlitOffset(const ImageReference& source, ImageReference& destination, int x, int y, bool flip)
    {
        if (!HasPixels(source) || !HasPixels(destination))
            return false;
        const int64_t x0 = std::max<int64_t>(x, 0);
        const int64_t y0 = std::max<int64_t>(y, 0);
        const int64_t x1 = std::min<int64_t>(int64_t(x) + source.GetWidth(), destination.GetWidth());
        const int64_t y1 = std::min<int64_t>(int64_t(y) + source.GetHeight(), destination.GetHeight());
        if (x0 >= x1 || y0 >= y1)
            return false;
        if (!CheckConverter(source.GetFormat(), destination.GetFormat()))
            return false;
        const size_t sb = GetBytesFromTextureFormat(source.GetFormat());
        const size_t db = GetBytesFromTextureFormat(destination.GetFormat());
        for (int64_t dy = y0; dy < y1; ++dy)
        {
            const int sy = int(dy - y);
            const uint8_t* src = SourceRow(source, sy, flip) + size_t(x0 - x) * sb;
            uint8_t* dst = destination.GetRowPtr(int(dy)) + size_t(x0) * db;
            ConvertRow(src, source.GetFormat(), dst, destination.GetFormat(), int(x1 - x0));
        }
        return true;
    }
} // namespace

bool BlitterBlit(const ImageReference& source, ImageReference& destination, int mode)
{
    return Blit(source, destination, mode, false);
}

bool BlitterBlitFlipped(const ImageReference& source, ImageReference& destination, int mode)
{
    return Blit(source, destination, mode, true);
}

bool BlitterBlitOffset(const ImageReference& source, ImageReference& destination, int x, int y)
{
    return BlitOffset(source, destination, x, y, false);
}

bool BlitterBlitOffsetFlipped(const ImageReference& source, ImageReference& destination, int x, int y)
{
    return BlitOffset(source, destination, x, y, true);
}

void BlitterFlipY(ImageReference& image)
{
    if (image.GetImageData() == nullptr || image.GetWidth() == 0 || image.GetHeight() <= 1)
        return;
    const size_t bytes = size_t(image.GetWidth()) * GetBytesFromTextureFormat(image.GetFormat());
    std::vector<uint8_t> temp(bytes);
    for (int k = 0; k < image.GetHeight() / 2; ++k)
    {
        uint8_t* a = image.GetRowPtr(k);
        uint8_t* b = image.GetRowPtr(image.GetHeight() - 1 - k);
        std::memcpy(temp.data(), a, bytes);
        std::memcpy(a, b, bytes);
        std::memcpy(b, temp.data(), bytes);
    }
}

void BlitterClear(ImageReference& image, const ColorRGBA32& color, int mask)
{
    if (!HasPixels(image))
        return;
    const TextureFormat format = image.GetFormat();
    if (IsHighPrecisionPixelFormat(format) && format != kTexFormatR16)
    {
        ErrorString("Clearing float images not supported in player");
        return;
    }
    const size_t bpp = GetBytesFromTextureFormat(format);
    // The pixel with only the selected channels taken from the colour: encode the colour
    // and an inverted probe to find which bits each channel group owns.
    uint8_t full[16] = {}, colorBits[16] = {}, alphaBits[16] = {};
    WriteColor32ToPixel(full, color, format);
    WriteColor32ToPixel(colorBits, ColorRGBA32(255, 255, 255, 0), format);
    WriteColor32ToPixel(alphaBits, ColorRGBA32(0, 0, 0, 255), format);
    uint8_t keep[16];
    for (size_t i = 0; i < bpp; ++i)
    {
        uint8_t selected = 0;
        if (mask & 1)
            selected |= colorBits[i];
        if (mask & 2)
            selected |= alphaBits[i];
        keep[i] = uint8_t(~selected);
        full[i] &= selected;
    }
    for (int y = 0; y < image.GetHeight(); ++y)
    {
        uint8_t* p = image.GetRowPtr(y);
        for (int x = 0; x < image.GetWidth(); ++x, p += bpp)
            for (size_t i = 0; i < bpp; ++i)
                p[i] = uint8_t((p[i] & keep[i]) | full[i]);
    }
}
