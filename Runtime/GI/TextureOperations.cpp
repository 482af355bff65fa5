/*
 * Fills uncovered texels from their covered neighbours and then halves the image, for 8-bit and
 * half-float RGBA alike. Both public dilation functions only reinterpret the caller's arrays as
 * four-channel texels and hand them to Run, which checks the sizes, works in two scratch buffers
 * and writes the destination in one final copy. What differs between the formats sits in the two
 * traits types that Dilate is built with. The channel swizzle is separate and works in place.
 */
#include "Runtime/GI/TextureOperations.h"

#include "Runtime/GI/HashFile.h"
#include "Runtime/Math/Half.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
    // The GI input images are converted back to half floats by truncating the mantissa (not
    // rounding it, as the general conversion does): too large becomes infinity, below the
    // smallest denormal zero, each with its sign; only denormal results are rounded.
    uint16_t FloatToHalfTruncated(float f)
    {
        uint32_t bits;
        std::memcpy(&bits, &f, sizeof(bits));
        const uint16_t sign = uint16_t((bits >> 16) & 0x8000u);
        const int32_t exponent = int32_t((bits >> 23) & 0xFFu);
        const uint32_t mantissa = bits & 0x7FFFFFu;
        // A NaN keeps its upper mantissa bits; 0x200 is set as well, since a payload held only in
        // the 13 dropped bits would otherwise turn into infinity.
        if (exponent == 255)
            return uint16_t(sign | 0x7C00u | (mantissa != 0 ? 0x200u | (mantissa >> 13) : 0u));
        const int32_t halfExponent = exponent - 127 + 15;
        if (halfExponent >= 31)
            return uint16_t(sign | 0x7C00u);
        // For 1.0 the float exponent 127 becomes 15, and 15 << 10 gives 0x3C00.
        if (halfExponent > 0)
            return uint16_t(sign | uint32_t(halfExponent) << 10 | mantissa >> 13);
        // 2^-24, the smallest denormal, has the float exponent 103.
        if (exponent < 103)
            return sign;
        // In units of 2^-24, rounded half up; a carry into 0x400 is the smallest normal.
        const int32_t shift = 126 - exponent;
        // The shift lies between 14 and 23 here. Exactly 2^-24 has shift 23: 0x800000 + 0x400000
        // shifted down gives 1.
        const uint32_t full = mantissa | 0x800000u;
        return uint16_t(sign | ((full + (1u << (shift - 1))) >> shift));
    }

    // Offsets of the texel's neighbourhood by its place in the image (itself included).
    int Neighbourhood(int32_t x, int32_t y, int32_t w, int32_t h, int offsets[9])
    {
        int n = 0;
        // Neighbours that would fall outside the image or wrap into the adjoining row are left
        // out: the corner (0, 0) of a 4-wide image gets the offsets 0, 1, 4 and 5, an inner texel
        // all nine.
        const bool left = x == 0, right = x == w - 1, top = y == 0, bottom = y == h - 1;
        for (int dy = -1; dy <= 1; ++dy)
        {
            if ((dy < 0 && top) || (dy > 0 && bottom))
                continue;
            for (int dx = -1; dx <= 1; ++dx)
            {
                if ((dx < 0 && left) || (dx > 0 && right))
                    continue;
                offsets[n++] = dy * w + dx;
            }
        }
        return n;
    }

    // Reads only `in` and writes only `out`, so a texel filled in this pass cannot feed its
    // neighbours before the next one; each pass grows the covered area by at most one texel.
    template <class Texel, class Traits>
    void Dilate(int32_t w, int32_t h, const Texel* in, Texel* out, const ChartMask* mask)
    {
        int offsets[9];
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
            {
                const int index = y * w + x;
                if (Traits::Alpha(in[index]) != 0.0f)
                {
                    out[index] = in[index];
                    continue;
                }
                const int count = Neighbourhood(x, y, w, h, offsets);
                float weight = 0.0f, colour[3] = {0, 0, 0};
                int covered = 0;
                for (int k = 0; k < count; ++k)
                {
                    const int other = index + offsets[k];
                    // Equal mask values mean the same chart; without this test colour would bleed
                    // across chart borders.
                    if (mask != nullptr && mask->data[other] != mask->data[index])
                        continue;
                    const float a = Traits::Alpha(in[other]);
                    if (a == 0.0f)
                        continue;
                    ++covered;
                    weight += a;
                    for (int c = 0; c < 3; ++c)
                        colour[c] += a * Traits::Channel(in[other], c);
                }
                // Neighbours with alpha 1.0 and 0.5 and red 1.0 and 0.4 give red (1.0 + 0.2) / 1.5
                // = 0.8 and alpha 1.5 / 2 = 0.75; uncovered ones count in neither.
                if (covered > 0)
                    out[index] = Traits::Make(colour, weight, covered);
            }
    }

    // Must stay exactly four bytes: byte arrays are reinterpreted as this type, and Run selects
    // the integer average by that size.
    struct Rgba8
    {
        uint8_t v[4];
    };
    struct Rgba16
    {
        uint16_t v[4];
    };

    struct Traits8
    {
        static float Alpha(const Rgba8& t) { return float(t.v[3]) / 255.0f; }
        static float Channel(const Rgba8& t, int c) { return float(t.v[c]) / 255.0f; }
        static Rgba8 Make(const float colour[3], float weight, int count)
        {
            Rgba8 t;
            for (int c = 0; c < 3; ++c)
                t.v[c] = uint8_t(std::min(255.0f, colour[c] / weight * 255.0f));
            // Truncated, not rounded: a mean alpha of 0.75 is 191.25 and is stored as 191. The cap
            // keeps a float error above 255 from overflowing the byte.
            t.v[3] = uint8_t(std::min(255.0f, weight / float(count) * 255.0f));
            return t;
        }
    };

    struct Traits16
    {
        static float Alpha(const Rgba16& t) { return HalfToFloat(t.v[3]); }
        static float Channel(const Rgba16& t, int c) { return HalfToFloat(t.v[c]); }
        static Rgba16 Make(const float colour[3], float weight, int count)
        {
            Rgba16 t;
            for (int c = 0; c < 3; ++c)
                t.v[c] = FloatToHalfTruncated(colour[c] / weight);
            t.v[3] = FloatToHalfTruncated(weight / float(count));
            return t;
        }
    };

    bool SizesAllowed(int32_t width, int32_t height, int steps, const ChartMask* mask)
    {
        // The product is taken in 64 bits so that it cannot overflow. 8192 x 8192 is exactly the
        // limit and passes, which keeps the int texel indices of Dilate in range.
        if (width < 2 || height < 2 || steps < 0 || int64_t(width) * height > (int64_t(1) << 26))
            return false;
        if (mask != nullptr && (mask->data == nullptr || mask->width != width || mask->height != height))
            return false;
        // Plays the halvings through before any work is done: 8 x 4 allows two steps (4 x 2, 2 x
        // 1) and fails a third.
        for (int s = 0; s < steps; ++s)
        {
            if (width < 2 || height < 2 || (width & 1) != 0 || (height & 1) != 0)
                return false;
            width /= 2;
            height /= 2;
        }
        return true;
    }

    template <class Texel, class Traits>
    bool Run(int32_t w, int32_t h, const Texel* source, int steps, int passes, Texel* destination,
             const ChartMask* mask)
    {
        if (source == nullptr || destination == nullptr || !SizesAllowed(w, h, steps, mask))
            return false;
        std::vector<Texel> a(source, source + size_t(w) * size_t(h)), b(a.size(), Texel{});
        for (int p = 0; p < passes; ++p)
        {
            Dilate<Texel, Traits>(w, h, a.data(), b.data(), mask);
            // The newest image is in `a` after every pass, and also when there are no passes, so
            // the downsampling can start from it.
            a.swap(b);
        }
        for (int s = 0; s < steps; ++s)
        {
            const int32_t ow = w / 2, oh = h / 2;
            for (int32_t y = 0; y < oh; ++y)
                for (int32_t x = 0; x < ow; ++x)
                {
                    const Texel* q[4] = {&a[size_t(2 * y) * w + 2 * x], &a[size_t(2 * y) * w + 2 * x + 1],
                                         &a[size_t(2 * y + 1) * w + 2 * x], &a[size_t(2 * y + 1) * w + 2 * x + 1]};
                    Texel t;
                    for (int c = 0; c < 4; ++c)
                    {
                        // A plain truncating mean of each channel, alpha included and not used as
                        // a weight: 1, 2, 2, 2 gives 7 / 4 = 1.
                        if constexpr (sizeof(Texel) == 4)
                            t.v[c] = uint8_t((unsigned(q[0]->v[c]) + q[1]->v[c] + q[2]->v[c] + q[3]->v[c]) / 4);
                        else
                            t.v[c] = FloatToHalfTruncated((HalfToFloat(q[0]->v[c]) + HalfToFloat(q[1]->v[c]) +
                                                           HalfToFloat(q[2]->v[c]) + HalfToFloat(q[3]->v[c])) *
                                                          0.25f);
                    }
                    // Writing into the buffer being read works because the output index never
                    // reaches a block still to come: in a 4-wide image output 1 lands on texel 1,
                    // which block 0 has already used.
                    a[size_t(y) * ow + x] = t;
                }
            w = ow;
            h = oh;
        }
        // The sizes are the reduced ones by now: 8 x 8 with two steps writes 2 x 2 texels.
        std::memcpy(destination, a.data(), size_t(w) * size_t(h) * sizeof(Texel));
        return true;
    }
} // namespace

bool DilateAndDownsample(int32_t width, int32_t height, const uint8_t* source, int downsampleSteps, int dilationPasses,
                         uint8_t* destination, const ChartMask* chartMask)
{
    return Run<Rgba8, Traits8>(width, height, reinterpret_cast<const Rgba8*>(source), downsampleSteps, dilationPasses,
                               reinterpret_cast<Rgba8*>(destination), chartMask);
}

bool DilateAndDownsampleHalf(int32_t width, int32_t height, const uint16_t* source, int downsampleSteps,
                             int dilationPasses, uint16_t* destination, const ChartMask* chartMask)
{
    return Run<Rgba16, Traits16>(width, height, reinterpret_cast<const Rgba16*>(source), downsampleSteps,
                                 dilationPasses, reinterpret_cast<Rgba16*>(destination), chartMask);
}

void SwizzleARGBToRGBA(uint8_t* texels, int32_t width, int32_t height)
{
    for (int64_t i = 0; i < int64_t(width) * height; ++i)
    {
        uint8_t* t = texels + i * 4;
        // The first byte is saved because the shift overwrites it: 10 20 30 40 becomes 20 30 40
        // 10.
        const uint8_t a = t[0];
        t[0] = t[1];
        t[1] = t[2];
        t[2] = t[3];
        t[3] = a;
    }
}
