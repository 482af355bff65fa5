/*
 * Works on texture memory directly with the CPU: copies between textures and buffers, clears,
 * multisample resolves and mip chain generation. Each operation looks up planes with
 * Texture::plane, drops out when there is no memory to work on, and then walks depth images and
 * rows of blocks with addresses from At. Copies move raw bytes and never convert between formats;
 * only mip generation decodes channels to numbers and encodes them back. Nothing is kept between
 * calls and no lock is taken, so the caller orders these operations against other access to the
 * same memory.
 */
#include "platform/metal/TextureOps.h"

#include "platform/metal/PixelFormats.h"
#include "platform/metal/Validation.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace mtl
{
    namespace ops
    {
        namespace
        {
            // Two formats pass when their blocks have the same byte size, width and height, even
            // if the formats themselves differ, because the callers only move bytes. A format with
            // no info entry is refused. The caller's name in `what` starts the error message, and
            // after a false result the caller must return without copying.
            bool Compatible(const Texture* a, const Texture* b, const char* what)
            {
                const PixelFormatInfo* ia = GetPixelFormatInfo(a->pixelFormat());
                const PixelFormatInfo* ib = GetPixelFormatInfo(b->pixelFormat());
                if (ia == nullptr || ib == nullptr || ia->bytesPerBlock != ib->bytesPerBlock ||
                    ia->blockWidth != ib->blockWidth || ia->blockHeight != ib->blockHeight)
                {
                    ReportValidationError(std::string(what) + ": pixel formats of different sizes");
                    return false;
                }
                return true;
            }

            // Address of the block that holds pixel (x, y) of depth image z, for sample 0; callers
            // add the offset of later samples themselves. Pixel coordinates are divided down to
            // blocks, so with a block width of 4, x = 5 lands on block 1. There is no bounds
            // check, so coordinates must already lie inside the level.
            uint8_t* At(const TextureStorage::Plane& p, const PixelFormatInfo& info, NSUInteger x, NSUInteger y,
                        NSUInteger z)
            {
                return p.data + z * p.imageBytes + (y / info.blockHeight) * p.rowBytes +
                       (x / info.blockWidth) * info.bytesPerBlock;
            }

            // Widens a 16-bit half to a 32-bit float by rebuilding its bits, which is exact for
            // every finite value. The sign moves from bit 15 to bit 31, the exponent bias changes
            // from 15 to 127, and the 10 mantissa bits move up 13 places to fill 23. For example
            // 0x3C00 has exponent 15, which becomes 127, giving 1.0. Exponent 31 (infinity and
            // NaN) maps to the all-ones float exponent.
            float HalfToFloat(uint16_t h)
            {
                const uint32_t sign = uint32_t(h & 0x8000u) << 16;
                uint32_t exponent = (h >> 10) & 0x1F;
                uint32_t mantissa = h & 0x3FFu;
                uint32_t bits;
                if (exponent == 0)
                {
                    if (mantissa == 0)
                        bits = sign;
                    else
                    {
                        // A half subnormal is a normal float, so the mantissa is shifted up until
                        // its leading one reaches bit 10, lowering the exponent once per shift.
                        // For 0x0001 that takes ten shifts, the exponent goes from 113 to 103, and
                        // the result is 2^-24. The loop ends because zero was handled above.
                        exponent = 127 - 15 + 1;
                        while ((mantissa & 0x400u) == 0)
                        {
                            mantissa <<= 1;
                            --exponent;
                        }
                        bits = sign | (exponent << 23) | ((mantissa & 0x3FFu) << 13);
                    }
                }
                else if (exponent == 31)
                    bits = sign | 0x7F800000u | (mantissa << 13);
                else
                    bits = sign | ((exponent - 15 + 127) << 23) | (mantissa << 13);
                float f;
                // Copying the bytes reinterprets the bits without breaking the aliasing rules, as
                // a pointer cast would.
                std::memcpy(&f, &bits, 4);
                return f;
            }

            uint16_t FloatToHalfRounded(float f)
            {
                // Through the clear-colour encoder of a one-channel half format.
                uint16_t out = 0;
                // Sharing this encoder means mip levels and cleared pixels round to half in the
                // same way. The one-channel format writes two bytes, exactly the size of `out`.
                EncodeClearColor(PixelFormatR16Float, mtl::ClearColor{f, 0, 0, 0}, &out);
                return out;
            }

            // The sRGB decoding curve: a straight segment near black, a power curve above it.
            // Input is a stored value scaled to 0..1.
            double SRGBToLinear(double c)
            {
                return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
            }

            // Inverse of SRGBToLinear. The clamp comes first because the power of a negative base
            // would be NaN; the output therefore stays within 0..1 for ordinary numbers.
            double LinearToSRGB(double c)
            {
                c = std::clamp(c, 0.0, 1.0);
                return c <= 0.0031308 ? c * 12.92 : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055;
            }

            // Reads channel c of a pixel as a float (linear for sRGB colour channels).
            double ReadChannel(const PixelFormatInfo& info, const uint8_t* pixel, int c)
            {
                // Here c counts channels in memory order, so in a BGRA format c = 0 is blue.
                // Colour index 3 is alpha in both orders and stays linear even in an sRGB format.
                // The wider kinds are read through memcpy because the byte pointer promises no
                // alignment.
                switch (info.kind)
                {
                case ChannelKind::Unorm8:
                {
                    const double v = pixel[c] / 255.0;
                    const int colourIndex = info.bgra ? (c == 0 ? 2 : c == 2 ? 0 : c) : c;
                    return info.srgb && colourIndex < 3 ? SRGBToLinear(v) : v;
                }
                case ChannelKind::Unorm16:
                {
                    uint16_t v;
                    std::memcpy(&v, pixel + 2 * c, 2);
                    return v / 65535.0;
                }
                case ChannelKind::Float16:
                {
                    uint16_t v;
                    std::memcpy(&v, pixel + 2 * c, 2);
                    return HalfToFloat(v);
                }
                case ChannelKind::Float32:
                {
                    float v;
                    std::memcpy(&v, pixel + 4 * c, 4);
                    return v;
                }
                // Not reached from GenerateMipmaps, which lets only the four kinds above through
                // Filterable.
                default:
                    return 0;
                }
            }

            // Counterpart of ReadChannel: takes a linear value and stores it at the same
            // memory-order channel. The normalised kinds clamp to 0..1 and round to nearest, so
            // 0.5 in an 8-bit channel becomes 127.5 and is stored as 128. The float kinds are not
            // clamped here, which keeps values above 1 or below 0 through a mip chain.
            void WriteChannel(const PixelFormatInfo& info, uint8_t* pixel, int c, double v)
            {
                switch (info.kind)
                {
                case ChannelKind::Unorm8:
                {
                    const int colourIndex = info.bgra ? (c == 0 ? 2 : c == 2 ? 0 : c) : c;
                    if (info.srgb && colourIndex < 3)
                        v = LinearToSRGB(v);
                    pixel[c] = uint8_t(std::lround(std::clamp(v, 0.0, 1.0) * 255.0));
                    break;
                }
                case ChannelKind::Unorm16:
                {
                    const uint16_t w = uint16_t(std::lround(std::clamp(v, 0.0, 1.0) * 65535.0));
                    std::memcpy(pixel + 2 * c, &w, 2);
                    break;
                }
                case ChannelKind::Float16:
                {
                    const uint16_t w = FloatToHalfRounded(float(v));
                    std::memcpy(pixel + 2 * c, &w, 2);
                    break;
                }
                case ChannelKind::Float32:
                {
                    const float w = float(v);
                    std::memcpy(pixel + 4 * c, &w, 4);
                    break;
                }
                default:
                    break;
                }
            }

            // Uses the same test as ReadChannel and WriteChannel; the three must agree, or a
            // channel would be averaged in one space and stored in another.
            bool IsSRGBChannel(const PixelFormatInfo& info, int c)
            {
                const int colourIndex = info.bgra ? (c == 0 ? 2 : c == 2 ? 0 : c) : c;
                return info.srgb && colourIndex < 3;
            }

            // The kinds listed here are the ones ReadChannel and WriteChannel implement. Adding
            // one here without a case in both would make its mip levels read as 0 and stay
            // unwritten.
            bool Filterable(const PixelFormatInfo& info)
            {
                return info.kind == ChannelKind::Unorm8 || info.kind == ChannelKind::Unorm16 ||
                       info.kind == ChannelKind::Float16 || info.kind == ChannelKind::Float32;
            }
        } // namespace

        // Copies a box of pixels between two levels, for every depth image and for the samples
        // both textures have. Errors are reported and leave the destination untouched, since all
        // checks come before the first write. Note that slice comes before level in these
        // parameters, while Texture::plane takes level first.
        void CopyTexture(Texture* source, NSUInteger sourceSlice, NSUInteger sourceLevel, Origin sourceOrigin,
                         Size size, Texture* destination, NSUInteger destinationSlice, NSUInteger destinationLevel,
                         Origin destinationOrigin)
        {
            if (!Compatible(source, destination, "copyFromTexture"))
                return;
            TextureStorage::Plane* s = source->plane(sourceLevel, sourceSlice);
            TextureStorage::Plane* d = destination->plane(destinationLevel, destinationSlice);
            // The plane is null for a level or slice out of range and for a texture that has no
            // planes, such as a memoryless one.
            if (s == nullptr || d == nullptr || s->data == nullptr || d->data == nullptr)
            {
                ReportValidationError("copyFromTexture: level or slice without memory");
                return;
            }
            const Size ss = source->levelSize(sourceLevel);
            const Size ds = destination->levelSize(destinationLevel);
            // This must come before the clipping below: the sizes are unsigned, so subtracting an
            // origin larger than the level would wrap to a huge extent instead of going negative.
            if (sourceOrigin.x >= ss.width || sourceOrigin.y >= ss.height || sourceOrigin.z >= ss.depth ||
                destinationOrigin.x >= ds.width || destinationOrigin.y >= ds.height || destinationOrigin.z >= ds.depth)
            {
                ReportValidationError("copyFromTexture: origin outside a level");
                return;
            }
            // Sizes that reach past a level (block-rounded small mips) are clipped to it.
            size.width = std::min({size.width, ss.width - sourceOrigin.x, ds.width - destinationOrigin.x});
            size.height = std::min({size.height, ss.height - sourceOrigin.y, ds.height - destinationOrigin.y});
            // A depth of 0 counts as one image, so a caller copying a 2D region need not fill it
            // in.
            size.depth = std::min(
                {std::max<NSUInteger>(size.depth, 1), ss.depth - sourceOrigin.z, ds.depth - destinationOrigin.z});
            // The source's info serves both sides, because Compatible has shown that the block
            // size and dimensions are equal.
            const PixelFormatInfo& info = *GetPixelFormatInfo(source->pixelFormat());
            const size_t rowSize = BytesPerRowFor(source->pixelFormat(), size.width);
            const size_t rows = RowsFor(source->pixelFormat(), size.height);
            const size_t samples = std::min(source->sampleCount(), destination->sampleCount());
            for (size_t sample = 0; sample < samples; ++sample)
                for (NSUInteger z = 0; z < std::max<NSUInteger>(size.depth, 1); ++z)
                    for (size_t row = 0; row < rows; ++row)
                    {
                        // `row` counts rows of blocks, so it is multiplied by the block height to
                        // give At a pixel coordinate. A sample's depth images lie together, so
                        // sample n starts n * imageBytes * depth bytes in; each side uses its own
                        // plane's numbers, since the two may differ in size.
                        const uint8_t* from =
                            At(*s, info, sourceOrigin.x, sourceOrigin.y + row * info.blockHeight, sourceOrigin.z + z) +
                            sample * s->imageBytes * s->depth;
                        uint8_t* to = At(*d, info, destinationOrigin.x, destinationOrigin.y + row * info.blockHeight,
                                         destinationOrigin.z + z) +
                                      sample * d->imageBytes * d->depth;
                        // Source and destination may be the same plane, where a row can overlap
                        // itself, which memcpy does not allow.
                        std::memmove(to, from, rowSize);
                    }
        }

        // Writes a region of one level into a buffer, with rows `bytesPerRow` apart and depth
        // images `bytesPerImage` apart. It goes through memory() rather than contents(), so
        // private buffers work too. Only the first sample is read.
        void CopyTextureToBuffer(Texture* source, NSUInteger slice, NSUInteger level, Origin origin, Size size,
                                 Buffer* destination, NSUInteger offset, NSUInteger bytesPerRow,
                                 NSUInteger bytesPerImage)
        {
            TextureStorage::Plane* s = source->plane(level, slice);
            if (s == nullptr || s->data == nullptr)
            {
                ReportValidationError("copyFromTexture:toBuffer: level or slice without memory");
                return;
            }
            const PixelFormatInfo& info = *GetPixelFormatInfo(source->pixelFormat());
            const size_t rowSize = BytesPerRowFor(source->pixelFormat(), size.width);
            const size_t rows = RowsFor(source->pixelFormat(), size.height);
            const NSUInteger depth = std::max<NSUInteger>(size.depth, 1);
            // A `bytesPerImage` of 0 means the depth images follow each other without a gap.
            const NSUInteger imageBytes = bytesPerImage != 0 ? bytesPerImage : bytesPerRow * rows;
            // The last row needs only its own bytes, not a full pitch. With offset 0, one image of
            // 4 rows, 16 bytes per row and a pitch of 256, the copy needs 3 * 256 + 16 = 784
            // bytes, so a buffer of 784 is accepted although 4 * 256 is 1024.
            if (offset + (depth - 1) * imageBytes + (rows - 1) * bytesPerRow + rowSize > destination->length())
            {
                ReportValidationError("copyFromTexture:toBuffer: the buffer is too small");
                return;
            }
            for (NSUInteger z = 0; z < depth; ++z)
                for (size_t row = 0; row < rows; ++row)
                    std::memcpy(destination->memory() + offset + z * imageBytes + row * bytesPerRow,
                                At(*s, info, origin.x, origin.y + row * info.blockHeight, origin.z + z), rowSize);
        }

        // Mirror of CopyTextureToBuffer, with the same layout rules and the same size test, here
        // applied to the buffer being read. Only the first sample is written.
        void CopyBufferToTexture(Buffer* source, NSUInteger offset, NSUInteger bytesPerRow, NSUInteger bytesPerImage,
                                 Size size, Texture* destination, NSUInteger slice, NSUInteger level, Origin origin)
        {
            TextureStorage::Plane* d = destination->plane(level, slice);
            if (d == nullptr || d->data == nullptr)
            {
                ReportValidationError("copyFromBuffer:toTexture: level or slice without memory");
                return;
            }
            const PixelFormatInfo& info = *GetPixelFormatInfo(destination->pixelFormat());
            const size_t rowSize = BytesPerRowFor(destination->pixelFormat(), size.width);
            const size_t rows = RowsFor(destination->pixelFormat(), size.height);
            const NSUInteger depth = std::max<NSUInteger>(size.depth, 1);
            const NSUInteger imageBytes = bytesPerImage != 0 ? bytesPerImage : bytesPerRow * rows;
            if (offset + (depth - 1) * imageBytes + (rows - 1) * bytesPerRow + rowSize > source->length())
            {
                ReportValidationError("copyFromBuffer:toTexture: the buffer is too small");
                return;
            }
            for (NSUInteger z = 0; z < depth; ++z)
                for (size_t row = 0; row < rows; ++row)
                    std::memcpy(At(*d, info, origin.x, origin.y + row * info.blockHeight, origin.z + z),
                                source->memory() + offset + z * imageBytes + row * bytesPerRow, rowSize);
        }

        // Repeats one encoded pixel over a whole depth image, in every sample. `pixel` must point
        // to at least bytesPerBlock bytes already in the texture's format. Missing memory or a
        // depth plane out of range is skipped without an error message.
        void FillPlane(Texture* texture, NSUInteger level, NSUInteger slice, NSUInteger depthPlane, const void* pixel)
        {
            TextureStorage::Plane* p = texture->plane(level, slice);
            if (p == nullptr || p->data == nullptr || depthPlane >= p->depth)
                return;
            const PixelFormatInfo& info = *GetPixelFormatInfo(texture->pixelFormat());
            // The count comes from the plane's bytes, not from the level's width and height: an
            // image of 64 bytes with 4-byte pixels gives 16.
            const size_t pixels = p->imageBytes / info.bytesPerBlock;
            for (size_t sample = 0; sample < texture->sampleCount(); ++sample)
            {
                // Skips the full depth stack of each earlier sample, then the earlier images of
                // this one. With depth 1, sample 3 starts three images in.
                uint8_t* image = p->data + (sample * p->depth + depthPlane) * p->imageBytes;
                for (size_t i = 0; i < pixels; ++i)
                    std::memcpy(image + i * info.bytesPerBlock, pixel, info.bytesPerBlock);
            }
        }

        void ClearColorPlane(Texture* texture, NSUInteger level, NSUInteger slice, NSUInteger depthPlane,
                             const mtl::ClearColor& color)
        {
            uint8_t pixel[16] = {};
            // When the encoder refuses the format, nothing is written and the texture keeps its
            // contents.
            if (EncodeClearColor(texture->pixelFormat(), color, pixel))
                FillPlane(texture, level, slice, depthPlane, pixel);
        }

        // Encodes into each pixel in place and passes both write flags down, instead of repeating
        // one prepared pixel as FillPlane does: a prepared pixel could not carry over a depth or
        // stencil value that differs from pixel to pixel. Missing memory and depth planes out of
        // range are skipped silently.
        void ClearDepthStencil(Texture* texture, NSUInteger level, NSUInteger slice, NSUInteger depthPlane,
                               double depth, uint32_t stencil, bool writeDepth, bool writeStencil)
        {
            TextureStorage::Plane* p = texture->plane(level, slice);
            if (p == nullptr || p->data == nullptr || depthPlane >= p->depth)
                return;
            const PixelFormatInfo& info = *GetPixelFormatInfo(texture->pixelFormat());
            const size_t pixels = p->imageBytes / info.bytesPerBlock;
            for (size_t sample = 0; sample < texture->sampleCount(); ++sample)
            {
                uint8_t* image = p->data + (sample * p->depth + depthPlane) * p->imageBytes;
                for (size_t i = 0; i < pixels; ++i)
                    EncodeDepthStencil(texture->pixelFormat(), depth, stencil, writeDepth, writeStencil,
                                       image + i * info.bytesPerBlock);
            }
        }

        // Copies the source's first sample of one depth image into the destination, byte for byte
        // and with no format conversion.
        void Resolve(Texture* source, NSUInteger level, NSUInteger slice, NSUInteger depthPlane, Texture* destination,
                     NSUInteger destinationLevel, NSUInteger destinationSlice, NSUInteger destinationDepthPlane)
        {
            if (!Compatible(source, destination, "multisample resolve"))
                return;
            TextureStorage::Plane* s = source->plane(level, slice);
            TextureStorage::Plane* d = destination->plane(destinationLevel, destinationSlice);
            if (s == nullptr || d == nullptr || s->data == nullptr || d->data == nullptr)
            {
                ReportValidationError("multisample resolve: an attachment without memory");
                return;
            }
            // Image bytes divided by row bytes gives the number of block rows. Taking the smaller
            // count and the smaller row keeps the copy within both images when their sizes or
            // pitches differ.
            const size_t rows = std::min(s->imageBytes / s->rowBytes, d->imageBytes / d->rowBytes);
            const size_t rowSize = std::min(s->rowBytes, d->rowBytes);
            for (size_t row = 0; row < rows; ++row)
                std::memcpy(d->data + destinationDepthPlane * d->imageBytes + row * d->rowBytes,
                            s->data + depthPlane * s->imageBytes + row * s->rowBytes, rowSize);
        }

        // Fills every level after the first by averaging the level above it, slice by slice, and
        // leaves level 0 as it is. Levels and slices are relative to this texture, so on a view
        // only the view's own range is rewritten. Formats that cannot be filtered and textures
        // without planes are left alone without an error.
        void GenerateMipmaps(Texture* texture)
        {
            const PixelFormatInfo* info = GetPixelFormatInfo(texture->pixelFormat());
            if (info == nullptr || !Filterable(*info) || !texture->hasStorage())
                return;
            const int channels = info->channels;
            for (NSUInteger slice = 0; slice < texture->sliceCount(); ++slice)
            {
                // Levels must go in ascending order, because each one reads the result just
                // written for the level before it.
                for (NSUInteger level = 1; level < texture->mipmapLevelCount(); ++level)
                {
                    const TextureStorage::Plane* s = texture->plane(level - 1, slice);
                    TextureStorage::Plane* d = texture->plane(level, slice);
                    const Size ss = texture->levelSize(level - 1);
                    const Size ds = texture->levelSize(level);
                    std::vector<const uint8_t*> taps;
                    for (NSUInteger z = 0; z < ds.depth; ++z)
                        for (NSUInteger y = 0; y < ds.height; ++y)
                            for (NSUInteger x = 0; x < ds.width; ++x)
                            {
                                taps.clear();
                                // Gathers 4 source pixels, or 8 when the source level has more
                                // than one depth image. Coordinates are clamped to the last pixel,
                                // so for a source 1 pixel wide both horizontal taps read column 0.
                                // The repeated tap is counted twice, which keeps the average
                                // correct without a special divisor.
                                for (NSUInteger dz = 0; dz < (ss.depth > 1 ? 2u : 1u); ++dz)
                                    for (NSUInteger dy = 0; dy < 2; ++dy)
                                        for (NSUInteger dx = 0; dx < 2; ++dx)
                                            taps.push_back(At(*s, *info, std::min(2 * x + dx, ss.width - 1),
                                                              std::min(2 * y + dy, ss.height - 1),
                                                              std::min(2 * z + dz, ss.depth - 1)));
                                uint8_t* out = At(*d, *info, x, y, z);
                                for (int c = 0; c < channels; ++c)
                                {
                                    // Plain 8-bit channels, including the alpha of an sRGB format,
                                    // skip the conversion to floating point.
                                    if (info->kind == ChannelKind::Unorm8 && !IsSRGBChannel(*info, c))
                                    {
                                        // Exact integer box filter, rounding halves up.
                                        unsigned total = 0;
                                        for (const uint8_t* tap : taps)
                                            total += tap[c];
                                        // Adding half the tap count before dividing does the
                                        // rounding: taps 1, 2, 2, 1 total 6, and (6 + 2) / 4 gives
                                        // 2 for an average of 1.5. Eight taps of 255 give 2044 / 8
                                        // = 255, so the result fits a byte.
                                        out[c] = uint8_t((total + taps.size() / 2) / taps.size());
                                        continue;
                                    }
                                    // sRGB colours are averaged as linear light. Two taps of 0 and
                                    // two of 255 average to 0.5 linear, which is stored as 188,
                                    // whereas averaging the stored bytes would give 128.
                                    double sum = 0;
                                    for (const uint8_t* tap : taps)
                                        sum += ReadChannel(*info, tap, c);
                                    WriteChannel(*info, out, c, sum / double(taps.size()));
                                }
                            }
                }
            }
        }
    } // namespace ops
} // namespace mtl
