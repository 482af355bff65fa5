/*
 * Resamples images with separable cubic filters and builds mip chains in one contiguous buffer.
 * ScaleImageHighQuality has BuildAxis tabulate source positions and weights for each axis, then
 * filters horizontally into a float buffer and vertically into the destination. CreateMipMap does
 * not use those filters: it halves each level with the bilinear blitter and, for volumes, averages
 * pairs of slices. Working memory comes from the temporary allocator and no state is kept between
 * calls.
 */
#include "Runtime/GfxDevice/Formats/ImageMipMap.h"

#include "Runtime/GfxDevice/Formats/Blitter.h"
#include "Runtime/GfxDevice/Formats/Image.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Half.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

// The two cubic pieces meet at 1/18 for x = 1 and the outer one reaches 0 at x = 2. Beyond x = 8/7
// the outer piece is negative, which sharpens edges but lets results overshoot the source range.
float MitchellKernel(float x)
{
    x = std::fabs(x);
    if (x < 1.0f)
        return (21.0f * x * x * x - 36.0f * x * x + 16.0f) / 18.0f;
    if (x < 2.0f)
        return (-7.0f * x * x * x + 36.0f * x * x - 60.0f * x + 32.0f) / 18.0f;
    return 0.0f;
}

float PositiveMitchellKernel(float x)
{
    if (std::fabs(x) >= 2.0f)
        return 0.0f;
    // The plain kernel never falls below about -0.036, so adding 2/27 (about 0.074) keeps the
    // weights positive. The offset raises the area under the curve from 1 to 35/27, and the factor
    // 27/35 brings it back to 1. It also leaves a value of 2/35 near the ends, hence the explicit
    // cut at 2.
    return (MitchellKernel(x) + 2.0f / 27.0f) * 27.0f / 35.0f;
}

// Never negative, so enlarging cannot overshoot. At a sample position the neighbours weigh 1/6,
// 4/6 and 1/6, so source values are smoothed rather than reproduced exactly.
float CubicBSplineKernel(float x)
{
    x = std::fabs(x);
    if (x < 1.0f)
        return (4.0f - 6.0f * x * x + 3.0f * x * x * x) / 6.0f;
    if (x < 2.0f)
    {
        const float t = 2.0f - x;
        return t * t * t / 6.0f;
    }
    return 0.0f;
}

namespace
{
    enum ChannelType
    {
        kChannelU8,
        kChannelU16,
        kChannelF32,
    };

    struct ScaleLayout
    {
        ChannelType type;
        int channels;
    };

    // Channels are filtered independently, so their order is irrelevant and RGB24 shares a layout
    // with BGR24. The accepted formats must match the scalable list in Image.cpp; a format present
    // only there would be chosen for scaling and then ignored here. On false, out is left unset.
    bool GetScaleLayout(TextureFormat format, ScaleLayout& out)
    {
        switch (format)
        {
        case kTexFormatAlpha8:
            out = {kChannelU8, 1};
            return true;
        case kTexFormatRGB24:
        case kTexFormatBGR24:
            out = {kChannelU8, 3};
            return true;
        case kTexFormatRGBA32:
        case kTexFormatARGB32:
        case kTexFormatBGRA32:
            out = {kChannelU8, 4};
            return true;
        case kTexFormatR16:
            out = {kChannelU16, 1};
            return true;
        case kTexFormatRGBFloat:
            out = {kChannelF32, 3};
            return true;
        case kTexFormatARGBFloat:
        case kTexFormatRGBAFloat:
            out = {kChannelF32, 4};
            return true;
        default:
            return false;
        }
    }

    // Source taps and weights of every output index along one axis. A scale is a burst of
    // short-lived work, so its tables come from the thread's temporary allocator.
    struct AxisWeights
    {
        // Output i uses the entries from first[i] to first[i] + count[i] - 1 of index and weight,
        // which run in parallel.
        dynamic_array<int> first{kMemTempAlloc};
        dynamic_array<int> count{kMemTempAlloc};
        dynamic_array<int> index{kMemTempAlloc};
        dynamic_array<float> weight{kMemTempAlloc};
    };

    // Both sizes must be positive, as the scale is a ratio that is also divided by. highRange
    // matters only when shrinking, where it selects the kernel without negative weights so that a
    // very bright pixel cannot push its neighbours below zero.
    void BuildAxis(int sourceSize, int destinationSize, bool highRange, AxisWeights& out)
    {
        const bool shrink = destinationSize < sourceSize;
        const float scale = float(destinationSize) / float(sourceSize);
        // When shrinking, the kernel is stretched in source pixels so that every source pixel
        // contributes: going from 4 to 2 gives a scale of 0.5 and a reach of 4 on either side.
        const float support = shrink ? 2.0f / scale : 2.0f;
        float (*kernel)(float) = shrink ? (highRange ? &PositiveMitchellKernel : &MitchellKernel) : &CubicBSplineKernel;
        out.first.resize_uninitialized(size_t(destinationSize));
        out.count.resize_uninitialized(size_t(destinationSize));
        out.index.clear();
        out.weight.clear();
        for (int i = 0; i < destinationSize; ++i)
        {
            // Pixel centres lie at half positions. Going from 4 to 2, output 0 is centred at 0.5 /
            // 0.5 - 0.5 = 0.5, midway between source pixels 0 and 1.
            const float center = (float(i) + 0.5f) / scale - 0.5f;
            const int lo = int(std::floor(center - support));
            const int hi = int(std::ceil(center + support));
            out.first[size_t(i)] = int(out.index.size());
            float total = 0.0f;
            const size_t start = out.weight.size();
            for (int j = lo; j <= hi; ++j)
            {
                const float d = float(j) - center;
                const float w = kernel(shrink ? d * scale : d);
                if (w == 0.0f)
                    continue;
                // Positions outside the image repeat the edge pixel. In the 4 to 2 case, output 0
                // keeps positions -3 to 4, which are stored as 0, 0, 0, 0, 1, 2, 3, 3.
                out.index.push_back(std::min(std::max(j, 0), sourceSize - 1));
                out.weight.push_back(w);
                total += w;
            }
            // Dividing by the total makes the weights sum to 1, so a flat area keeps its value
            // whatever the sampling phase.
            if (total != 0.0f)
                for (size_t k = start; k < out.weight.size(); ++k)
                    out.weight[k] /= total;
            out.count[size_t(i)] = int(out.index.size()) - out.first[size_t(i)];
        }
    }

    // element counts channels, not pixels. The wider types go through memcpy because a row has no
    // guaranteed alignment for them.
    float LoadChannel(const uint8_t* row, size_t element, ChannelType type)
    {
        switch (type)
        {
        case kChannelU8:
            return float(row[element]);
        case kChannelU16:
        {
            uint16_t v;
            std::memcpy(&v, row + element * 2, 2);
            return float(v);
        }
        default:
        {
            float v;
            std::memcpy(&v, row + element * 4, 4);
            return v;
        }
        }
    }

    void StoreChannel(uint8_t* row, size_t element, ChannelType type, float value)
    {
        switch (type)
        {
        case kChannelU8:
            // Adding 0.5 makes the cast round to nearest, so 99.6 becomes 100. The clamp has to
            // come before the cast, since negative weights can push the sum out of range and
            // converting such a float to an integer is undefined.
            row[element] = uint8_t(std::min(std::max(value + 0.5f, 0.0f), 255.0f));
            return;
        case kChannelU16:
        {
            const uint16_t v = uint16_t(std::min(std::max(value + 0.5f, 0.0f), 65535.0f));
            std::memcpy(row + element * 2, &v, 2);
            return;
        }
        default:
            std::memcpy(row + element * 4, &value, 4);
            return;
        }
    }
} // namespace

void ScaleImageHighQuality(const ImageReference& source, ImageReference& destination)
{
    ScaleLayout layout;
    // Non-null data also guarantees positive sizes, which BuildAxis needs. Any mismatch leaves the
    // destination untouched.
    if (source.GetImageData() == nullptr || destination.GetImageData() == nullptr ||
        source.GetFormat() != destination.GetFormat() || !GetScaleLayout(source.GetFormat(), layout))
        return;
    const int sw = source.GetWidth(), sh = source.GetHeight();
    const int dw = destination.GetWidth(), dh = destination.GetHeight();
    const int f = int(source.GetFormat());
    const bool highRange = f == 6 || f == 20 || f == 23;
    AxisWeights horizontal, vertical;
    BuildAxis(sw, dw, highRange, horizontal);
    BuildAxis(sh, dh, highRange, vertical);
    const int c = layout.channels;
    // Horizontal pass into floats (sh rows of dw pixels), then the vertical pass.
    dynamic_array<float> rows(kMemTempAlloc);
    // Intermediate values stay as floats, neither rounded nor clamped, so integer formats are
    // rounded only once, at the end. Scaling 100 x 50 RGBA to 20 x 10 needs 50 * 20 * 4 = 4000
    // floats.
    rows.resize_uninitialized(size_t(sh) * size_t(dw) * size_t(c));
    for (int y = 0; y < sh; ++y)
    {
        const uint8_t* src = source.GetRowPtr(y);
        float* out = &rows[size_t(y) * size_t(dw) * size_t(c)];
        for (int x = 0; x < dw; ++x)
        {
            const int first = horizontal.first[size_t(x)];
            const int count = horizontal.count[size_t(x)];
            for (int k = 0; k < c; ++k)
            {
                float sum = 0.0f;
                for (int t = 0; t < count; ++t)
                    sum += horizontal.weight[size_t(first + t)] *
                           LoadChannel(src, size_t(horizontal.index[size_t(first + t)]) * size_t(c) + size_t(k),
                                       layout.type);
                out[size_t(x) * size_t(c) + size_t(k)] = sum;
            }
        }
    }
    for (int y = 0; y < dh; ++y)
    {
        uint8_t* dst = destination.GetRowPtr(y);
        const int first = vertical.first[size_t(y)];
        const int count = vertical.count[size_t(y)];
        // The vertical weights are the same for a whole row, so the row is treated as dw * c
        // separate values. The source image is no longer read at this point.
        for (int e = 0; e < dw * c; ++e)
        {
            float sum = 0.0f;
            for (int t = 0; t < count; ++t)
                sum += vertical.weight[size_t(first + t)] *
                       rows[size_t(vertical.index[size_t(first + t)]) * size_t(dw) * size_t(c) + size_t(e)];
            StoreChannel(dst, size_t(e), layout.type, sum);
        }
    }
}

namespace
{
    // The average replaces the first input, so the caller can scale one slice straight into its
    // final place and needs scratch space only for the other.
    void AverageSlices(uint8_t* destination, const uint8_t* other, size_t pixels, TextureFormat format)
    {
        const size_t bytes = pixels * GetBytesFromTextureFormat(format);
        if (IsHalfTextureFormat(format))
        {
            for (size_t i = 0; i + 1 < bytes; i += 2)
            {
                uint16_t a, b;
                std::memcpy(&a, destination + i, 2);
                std::memcpy(&b, other + i, 2);
                // Half values must be decoded before averaging, because the mean of two bit
                // patterns is not the mean of the numbers they encode.
                const uint16_t r = FloatToHalf((HalfToFloat(a) + HalfToFloat(b)) * 0.5f);
                std::memcpy(destination + i, &r, 2);
            }
        }
        else if (IsFloatTextureFormat(format))
        {
            for (size_t i = 0; i + 3 < bytes; i += 4)
            {
                float a, b;
                std::memcpy(&a, destination + i, 4);
                std::memcpy(&b, other + i, 4);
                const float r = (a + b) * 0.5f;
                std::memcpy(destination + i, &r, 4);
            }
        }
        else
        {
            for (size_t i = 0; i < bytes; ++i)
                destination[i] = uint8_t((uint32_t(destination[i]) + other[i]) >> 1);
        }
    }
} // namespace

// The buffer must already have room for every level, packed without gaps. mipCount includes the
// full-size level, so a count below 2 leaves nothing to do. It is not checked against the size:
// once all sides reach 1, further levels are still written, one pixel each.
void CreateMipMap(uint8_t* data, int width, int height, int depth, int mipCount, TextureFormat format)
{
    if (width == 0 || height == 0)
    {
        char message[128];
        std::snprintf(message, sizeof(message), "Invalid width (%d) or height (%d) used for creating mipmaps.", width,
                      height);
        WarningString(message);
        return;
    }
    if (mipCount < 2 || data == nullptr || width < 0 || height < 0 || depth < 1)
        return;
    const size_t bpp = GetBytesFromTextureFormat(format);
    dynamic_array<uint8_t> temp(kMemTempAlloc);
    int w = width, h = height, d = depth;
    uint8_t* level = data;
    for (int mip = 1; mip < mipCount; ++mip)
    {
        // Each side halves, rounding down, and stops at 1, so 5 x 2 is followed by 2 x 1 and then
        // 1 x 1.
        const int nw = std::max(1, w / 2), nh = std::max(1, h / 2), nd = std::max(1, d / 2);
        const size_t sliceBytes = size_t(w) * size_t(h) * bpp;
        const size_t nextSliceBytes = size_t(nw) * size_t(nh) * bpp;
        // The next level starts after all slices of the current one, so this needs the current
        // sizes, which are replaced only at the end of the loop.
        uint8_t* next = level + sliceBytes * size_t(d);
        if (d == 1)
        {
            ImageReference src(w, h, int(size_t(w) * bpp), format, level);
            ImageReference dst(nw, nh, int(size_t(nw) * bpp), format, next);
            BlitterBlit(src, dst, kBlitBilinearScale);
        }
        else
        {
            // Sized once, at the first volume level; later levels are never larger, so the scratch
            // slice keeps fitting.
            if (temp.empty())
                temp.resize_uninitialized(nextSliceBytes + bpp);
            // The depth is at least 2 here and nd is its half rounded down, so slice 2 * j + 1
            // always exists. With depth 4, slices 0 and 1 make new slice 0, and slices 2 and 3
            // make slice 1.
            for (int j = 0; j < nd; ++j)
            {
                ImageReference a(w, h, int(size_t(w) * bpp), format, level + sliceBytes * size_t(2 * j));
                ImageReference b(w, h, int(size_t(w) * bpp), format, level + sliceBytes * size_t(2 * j + 1));
                ImageReference out(nw, nh, int(size_t(nw) * bpp), format, next + nextSliceBytes * size_t(j));
                ImageReference spare(nw, nh, int(size_t(nw) * bpp), format, temp.data());
                BlitterBlit(a, out, kBlitBilinearScale);
                BlitterBlit(b, spare, kBlitBilinearScale);
                AverageSlices(next + nextSliceBytes * size_t(j), temp.data(), size_t(nw) * size_t(nh), format);
            }
        }
        // The level just written becomes the source of the next, so each level is filtered from
        // its predecessor and not from the full-size image.
        level = next;
        w = nw;
        h = nh;
        d = nd;
    }
}
