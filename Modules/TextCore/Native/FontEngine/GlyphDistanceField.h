#pragma once
// Signed distance fields of single glyphs, 8 bits a texel: 128 on the outline, rising
// inside and falling outside, reaching 255 and 0 at the padding's reach. Two generators:
// a brute-force search over a monochrome rendering (at the atlas size or upsampled), and
// the anti-aliased Euclidean distance transform over an 8-bit coverage rendering.
// Images are row-major with row 0 at the top. Thread: any; the functions touch only
// their arguments.

#include <cstdint>
#include <vector>

namespace TextCore
{
    // `samples`: sampleWidth x sampleRows bytes (row stride `pitch`), non-zero inside,
    // `upsampling` samples to a texel. Writes (w + 2 padding) x (h + 2 padding) texels to
    // `out` (row stride w + 2 padding): texel (i, j) of the glyph's w x h rectangle lands
    // at row i + padding, column j + padding.
    void BruteForceDistanceField(const uint8_t* samples, int32_t sampleWidth, int32_t sampleRows, int32_t pitch,
                                 int32_t w, int32_t h, int32_t padding, int32_t upsampling, uint8_t* out);

    // One texel of an anti-aliased distance transform.
    struct EdtTexel
    {
        float coverage;
        float sum; // distance to the nearest edge, in texels (the value compared)
        float d2;  // squared integer offset to the edge texel
        float e;   // sub-texel distance from that texel's centre to the edge
        float gradientX;
        float gradientY;
        float offsetX;
        float offsetY;
    };
    static_assert(sizeof(EdtTexel) == 32, "eight floats a texel");

    // The transform of a coverage image (values 0..1): `texels` holds width x rows records
    // whose coverage is set; the rest is computed.
    void AntiAliasedDistanceTransform(std::vector<EdtTexel>& texels, int32_t width, int32_t rows);

    // `coverage`: width x rows bytes (stride `pitch`). Writes (width + 2 padding) x
    // (rows + 2 padding) texels to `out` (row stride width + 2 padding), the glyph at
    // (padding, padding).
    void CoverageDistanceField(const uint8_t* coverage, int32_t width, int32_t rows, int32_t pitch, int32_t padding,
                               uint8_t* out);
} // namespace TextCore
