/*
 * Builds the picture procedurally in one RGBA byte buffer, with no file or shared state, so the
 * same seed and size repeat the same calls. One integer generator feeds all the random choices in
 * a fixed order. The strokes come first and can only darken the paper; the discs follow and
 * overwrite what lies under them.
 */
#pragma once
// Benchmarks only: a studio-like drawn frame to encode, save or export.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace benchsupport
{
    // White paper with dark anti-aliased strokes and a few filled shapes, RGBA, bottom row
    // first; `seed` moves the strokes so that frames differ.
    inline std::vector<uint8_t> MakeLineArt(uint32_t seed, uint32_t width = 1920, uint32_t height = 1080)
    {
        // Widening to size_t first keeps the product out of 32-bit arithmetic. Filling with 255
        // also sets the alpha, which nothing later writes.
        std::vector<uint8_t> pixels(size_t(width) * height * 4, 255);
        auto plot = [&](int x, int y, float coverage)
        {
            if (x < 0 || y < 0 || x >= int(width) || y >= int(height))
                return;
            uint8_t* p = pixels.data() + (size_t(y) * width + size_t(x)) * 4;
            uint8_t ink = uint8_t(255.0f * (1.0f - coverage));
            // Keeping the darker value stops a stroke's soft edge from lightening ink already
            // there.
            for (int k = 0; k < 3; ++k)
                p[k] = p[k] < ink ? p[k] : ink;
        };
        uint32_t state = 12345u + seed * 7919u;
        // Unsigned wrap-around is intended; the shift drops the low bits, the least random ones of
        // such a generator.
        auto next = [&]() { return (state = state * 1664525u + 1013904223u) >> 8; };
        for (int stroke = 0; stroke < 60; ++stroke)
        {
            float x = float(next() % width), y = float(next() % height);
            float angle = float(next() % 6283) / 1000.0f;
            for (int step = 0; step < 400; ++step)
            {
                // Each step turns by -0.05 to 0.0495 radians, so strokes curve gently; they may
                // leave the page, where plot drops them.
                angle += (float(next() % 200) - 100.0f) / 2000.0f;
                x += std::cos(angle) * 1.5f;
                y += std::sin(angle) * 1.5f;
                for (int dy = -2; dy <= 2; ++dy)
                    for (int dx = -2; dx <= 2; ++dx)
                    {
                        float d = std::sqrt(float(dx * dx + dy * dy));
                        // Distance 1.41 gives full ink, 2 gives coverage 0.5 (ink 127), and the
                        // corners at 2.83 are skipped.
                        if (d < 2.5f)
                            plot(int(x) + dx, int(y) + dy, d < 1.5f ? 1.0f : 2.5f - d);
                    }
            }
        }
        for (int shape = 0; shape < 8; ++shape)
        {
            int cx = int(next() % width), cy = int(next() % height), r = 20 + int(next() % 60);
            uint8_t colour[3] = {uint8_t(next()), uint8_t(next()), uint8_t(next())};
            for (int y = cy - r; y <= cy + r; ++y)
                for (int x = cx - r; x <= cx + r; ++x)
                    if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r && x >= 0 && y >= 0 && x < int(width) &&
                        y < int(height))
                        std::memcpy(pixels.data() + (size_t(y) * width + size_t(x)) * 4, colour, 3);
        }
        return pixels;
    }
} // namespace benchsupport
