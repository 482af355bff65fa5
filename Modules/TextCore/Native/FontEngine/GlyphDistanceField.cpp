/*
 * Turns a glyph image into a byte distance field by one of two routes. The brute-force route
 * searches a window of monochrome samples around each output texel for the nearest one on either
 * side of the outline. The coverage route pads the glyph, runs the distance transform on it and on
 * its complement as two jobs, waits for both, then merges them. Both scale distances so that
 * padding + 1 texels span half the byte range, and share the same clamping and rounding.
 */
#include "Modules/TextCore/Native/FontEngine/GlyphDistanceField.h"

#include "Runtime/Jobs/JobFence.h"
#include "Runtime/Jobs/JobSystem.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace TextCore
{
    namespace
    {
        // Rounds by adding a half and truncating, which is right only for values of 0 or more;
        // callers pass 0 to 255, so 127.5 becomes 128 and 255 stays 255.
        uint8_t DistanceByte(float value)
        {
            return uint8_t(int(value + 0.5f));
        }

        // Limiting the offset to half the range keeps 127.5 plus or minus it within a byte, even
        // for the huge distances that stand for "nothing found".
        float ClampHalf(float v)
        {
            return std::clamp(v, 0.f, 127.5f);
        }
    } // namespace

    void BruteForceDistanceField(const uint8_t* samples, int32_t sampleWidth, int32_t sampleRows, int32_t pitch,
                                 int32_t w, int32_t h, int32_t padding, int32_t upsampling, uint8_t* out)
    {
        const int32_t p = std::max(padding, 0);
        const int32_t u = std::max(upsampling, 1);
        const int32_t outWidth = w + 2 * p;
        // Distances are measured in samples, hence the factor `u`. With padding 1 and no
        // upsampling s is 63.75, so 2 texels reach the full 127.5.
        const float s = 255.f / float((2 * p + 2) * u);
        for (int32_t i = -p; i < h + p; ++i)
        {
            for (int32_t j = -p; j < w + p; ++j)
            {
                // The texel's centre in sample units: at 8 samples a texel, row 2 has its centre
                // at 20.
                const float cy = (float(i) + 0.5f) * float(u);
                const float cx = (float(j) + 0.5f) * float(u);
                // If the window holds no sample of one kind, this value survives and clamps to a
                // full 0 or 255.
                float dIn = 1e22f;
                float dOut = 1e22f;
                // The search is limited to padding + 1 texels either way, yet its cost grows with
                // the square of that reach times `u`.
                for (int32_t k = (i - p - 1) * u; k <= (i + p + 1) * u; ++k)
                {
                    for (int32_t l = (j - p - 1) * u; l <= (j + p + 1) * u; ++l)
                    {
                        const float dy = float(k) + 0.5f - cy;
                        const float dx = float(l) + 0.5f - cx;
                        const float d = dx * dx + dy * dy;
                        // Samples beyond the bitmap count as outside, so a glyph touching its
                        // border still has an outline there. The range tests must come before the
                        // index, since padding texels give negative `k` and `l`.
                        const bool inside = k >= 0 && k < sampleRows && l >= 0 && l < sampleWidth &&
                                            samples[size_t(k) * size_t(pitch) + size_t(l)] != 0;
                        if (inside)
                            dIn = std::min(dIn, d);
                        else
                            dOut = std::min(dOut, d);
                    }
                }
                // The nearer kind of sample decides the side, and the distance to the other kind
                // gives the value; a tie counts as inside. One texel off an edge at padding 1,
                // dOut is 0 and dIn is 1, giving 63.75, stored as 64.
                const float value =
                    dOut < dIn ? 127.5f - ClampHalf(s * std::sqrt(dIn)) : 127.5f + ClampHalf(s * std::sqrt(dOut));
                out[size_t(i + p) * size_t(outWidth) + size_t(j + p)] = DistanceByte(value);
            }
        }
    }

    namespace
    {
        constexpr float kEdtSqrt2 = 1.4142135f;
        // Also what DistanceVia returns for a texel without coverage; no sum exceeds it, so such a
        // candidate can't win.
        constexpr float kEdtFar = 1000000.f;
        // A candidate must be nearer by more than this, so rounding noise can't keep the sweeps
        // running.
        constexpr float kEdtEpsilon = 1e-3f;

        // Gradient of the coverage where it is partial (the border stays 0).
        void ComputeGradient(std::vector<EdtTexel>& t, int32_t w, int32_t h)
        {
            // The 3 x 3 neighbourhood would read outside the image on the border.
            for (int32_t y = 1; y < h - 1; ++y)
            {
                for (int32_t x = 1; x < w - 1; ++x)
                {
                    const size_t k = size_t(y) * size_t(w) + size_t(x);
                    const float a = t[k].coverage;
                    if (!(a > 0.f && a < 1.f))
                        continue;
                    auto c = [&](int dx, int dy) { return t[size_t(int64_t(k) + dy * int64_t(w) + dx)].coverage; };
                    // The gradient points towards rising coverage: with columns of 1, 0.5 and 0
                    // from left to right, gx is about -3.41 and gy 0, normalized to (-1, 0).
                    float gx = -c(-1, -1) - kEdtSqrt2 * c(-1, 0) - c(-1, 1) + c(1, -1) + kEdtSqrt2 * c(1, 0) + c(1, 1);
                    float gy = -c(-1, -1) - kEdtSqrt2 * c(0, -1) - c(1, -1) + c(-1, 1) + kEdtSqrt2 * c(0, 1) + c(1, 1);
                    const float length = gx * gx + gy * gy;
                    if (length > 0.f)
                    {
                        const float l = std::sqrt(length);
                        gx /= l;
                        gy /= l;
                    }
                    t[k].gradientX = gx;
                    t[k].gradientY = gy;
                }
            }
        }

        // Distance from a texel's centre to the edge through it, from its coverage and the
        // edge's direction.
        float EdgeDistance(float gx, float gy, float a)
        {
            // An edge along an axis moves linearly with coverage: 0.25 puts it 0.25 from the
            // centre, and coverage above a half gives a negative distance. A zero gradient ends
            // here too.
            if (gx == 0.f || gy == 0.f)
                return 0.5f - a;
            const float length = std::sqrt(gx * gx + gy * gy);
            if (length > 0.f)
            {
                gx /= length;
                gy /= length;
            }
            gx = std::fabs(gx);
            gy = std::fabs(gy);
            // By symmetry only the slope matters, so the direction is folded to gx >= gy > 0,
            // which also keeps the division below defined.
            if (gx < gy)
                std::swap(gx, gy);
            // `a1` is the area of the corner triangle cut off when the edge passes through a
            // second corner. Below it the covered part is a triangle, above 1 - a1 the uncovered
            // part is, and between them the distance is linear. At 45 degrees a1 is 0.5, and
            // coverage 0.125 gives 0.707 - 0.354 = 0.354.
            const float a1 = 0.5f * gy / gx;
            if (a < a1)
                return 0.5f * (gx + gy) - std::sqrt(2.f * gx * gy * a);
            if (a < 1.f - a1)
                return (0.5f - a) * gx;
            return -0.5f * (gx + gy) + std::sqrt(2.f * gx * gy * (1.f - a));
        }

        // Distance to the edge texel `closest` from a texel `dx`, `dy` texels away from it.
        float DistanceVia(const EdtTexel& closest, float dx, float dy, float& d2, float& e)
        {
            const float a = std::clamp(closest.coverage, 0.f, 1.f);
            if (a == 0.f)
                return kEdtFar;
            d2 = dx * dx + dy * dy;
            const float di = std::sqrt(d2);
            // At zero offset there is no direction to the edge texel, so its own gradient is used;
            // otherwise the offset serves as the edge's direction.
            e = di == 0.f ? EdgeDistance(closest.gradientX, closest.gradientY, a) : EdgeDistance(dx, dy, a);
            return di + e;
        }
    } // namespace

    void AntiAliasedDistanceTransform(std::vector<EdtTexel>& t, int32_t w, int32_t h)
    {
        for (EdtTexel& texel : t)
        {
            // Zero offsets make each texel its own nearest edge texel until a sweep finds a better
            // one.
            texel.gradientX = texel.gradientY = texel.offsetX = texel.offsetY = 0.f;
            texel.d2 = 0.f;
            texel.e = 0.f;
        }
        ComputeGradient(t, w, h);
        for (EdtTexel& texel : t)
        {
            // Seeds the sweeps: empty texels start far away, partial ones at their own signed edge
            // distance, full ones at 0. The sweeps skip sums of 0 or less, so full texels keep
            // their seed.
            if (texel.coverage <= 0.f)
                texel.sum = kEdtFar;
            else if (texel.coverage < 1.f)
                texel.sum = texel.e = EdgeDistance(texel.gradientX, texel.gradientY, texel.coverage);
            else
                texel.sum = 0.f;
        }

        // Takes a neighbour's nearest edge when it is nearer to this texel.
        auto consider = [&](int32_t x, int32_t y, int32_t ox, int32_t oy, bool& changed)
        {
            const int32_t nx = x + ox;
            const int32_t ny = y + oy;
            if (nx < 0 || ny < 0 || nx >= w || ny >= h)
                return;
            EdtTexel& self = t[size_t(y) * size_t(w) + size_t(x)];
            const EdtTexel& n = t[size_t(ny) * size_t(w) + size_t(nx)];
            // An offset is a texel's position minus that of its edge texel. If x is 7 and the left
            // neighbour at 6 has offset 2, the edge is at column 4, and the new offset is 2 + 1 =
            // 3.
            const int32_t cx = nx - int32_t(n.offsetX);
            const int32_t cy = ny - int32_t(n.offsetY);
            if (cx < 0 || cy < 0 || cx >= w || cy >= h)
                return;
            const float newX = n.offsetX - float(ox);
            const float newY = n.offsetY - float(oy);
            float d2 = 0.f, e = 0.f;
            const float d = DistanceVia(t[size_t(cy) * size_t(w) + size_t(cx)], newX, newY, d2, e);
            if (d < self.sum - kEdtEpsilon)
            {
                self.sum = d;
                self.d2 = d2;
                self.e = e;
                self.offsetX = newX;
                self.offsetY = newY;
                changed = true;
            }
        };

        static const int32_t kFromAbove[][2] = {{-1, 0}, {-1, -1}, {0, -1}, {1, -1}};
        static const int32_t kFromBelow[][2] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}};
        bool changed = true;
        while (changed)
        {
            // Each pass sweeps down and then up, and passes repeat until one improves nothing.
            changed = false;
            for (int32_t y = 0; y < h; ++y)
            {
                for (int32_t x = 0; x < w; ++x)
                    if (t[size_t(y) * size_t(w) + size_t(x)].sum > 0.f)
                        for (const auto& o : kFromAbove)
                            consider(x, y, o[0], o[1], changed);
                // The forward scan carries distances from the left and above; this one brings them
                // back from the right before the next row reads them.
                for (int32_t x = w - 2; x >= 0; --x)
                    if (t[size_t(y) * size_t(w) + size_t(x)].sum > 0.f)
                        consider(x, y, 1, 0, changed);
            }
            // The mirror image of the downward sweep, carrying distances up from the rows below.
            for (int32_t y = h - 1; y >= 0; --y)
            {
                for (int32_t x = w - 1; x >= 0; --x)
                    if (t[size_t(y) * size_t(w) + size_t(x)].sum > 0.f)
                        for (const auto& o : kFromBelow)
                            consider(x, y, o[0], o[1], changed);
                for (int32_t x = 1; x < w; ++x)
                    if (t[size_t(y) * size_t(w) + size_t(x)].sum > 0.f)
                        consider(x, y, -1, 0, changed);
            }
        }
    }

    void CoverageDistanceField(const uint8_t* coverage, int32_t width, int32_t rows, int32_t pitch, int32_t padding,
                               uint8_t* out)
    {
        const int32_t p = std::max(padding, 0);
        const int32_t w = width + 2 * p;
        const int32_t h = rows + 2 * p;
        if (w <= 0 || h <= 0)
            return;
        std::vector<EdtTexel> normal(size_t(w) * size_t(h), EdtTexel{});
        std::vector<EdtTexel> inverted(normal.size(), EdtTexel{});
        for (int32_t y = 0; y < h; ++y)
        {
            for (int32_t x = 0; x < w; ++x)
            {
                const int32_t gy = y - p;
                const int32_t gx = x - p;
                float a = 0.f;
                // Padding texels keep coverage 0, so with padding of at least 1 no partial texel
                // lies on the border, where gradients are not computed.
                if (gx >= 0 && gy >= 0 && gx < width && gy < rows)
                    a = float(coverage[size_t(gy) * size_t(pitch) + size_t(gx)]) / 255.f;
                normal[size_t(y) * size_t(w) + size_t(x)].coverage = a;
                inverted[size_t(y) * size_t(w) + size_t(x)].coverage = 1.f - a;
            }
        }
        // The glyph and its complement are transformed side by side.
        struct Transform
        {
            std::vector<EdtTexel>* texels;
            int32_t w, h;
            static void Run(void* data)
            {
                Transform& t = *static_cast<Transform*>(data);
                AntiAliasedDistanceTransform(*t.texels, t.w, t.h);
            }
        } transforms[2] = {{&normal, w, h}, {&inverted, w, h}};
        // The jobs point at this function's locals, so both fences must complete before the sums
        // are read or the function returns. Each job writes only its own vector.
        JobFence fences[2];
        for (int k = 0; k < 2; ++k)
            ScheduleJob(fences[k], &Transform::Run, &transforms[k]);
        CompleteFences(fences, 2);
        const float s = 255.f / float(2 * p + 2);
        for (size_t i = 0; i < normal.size(); ++i)
        {
            const EdtTexel& n = normal[i];
            const EdtTexel& v = inverted[i];
            // The larger sum is the distance to the outline, and whichever image it comes from
            // gives the side. At padding 2, a texel one step outside a half-covered column has
            // n.sum near 1 and v.sum 0: 127.5 - 42.5 = 85.
            const float value = v.sum < n.sum ? 127.5f - ClampHalf(s * n.sum) : 127.5f + ClampHalf(s * v.sum);
            out[i] = DistanceByte(value);
        }
    }
} // namespace TextCore
