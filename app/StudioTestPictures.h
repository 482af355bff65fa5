#pragma once
// Test pictures of the studio's tests: PNG stand-ins made from short texts, so a frame's
// picture reads as the text that made it.

#include "app/StudioDocument.h"

#include <cstdint>
#include <string>
#include <vector>

namespace studio::test
{
    inline PngBytes Pic(const std::string& s)
    {
        return MakePng(std::vector<uint8_t>(s.begin(), s.end()));
    }
    inline std::string Text(const PngBytes& p)
    {
        return p ? std::string(p->begin(), p->end()) : "<working>";
    }

    // A w x h RGBA picture in a texture's row order (row 0 the bottom): pixel (x, row) is
    // (x, row, seed, 255).
    inline std::vector<uint8_t> Pixels(uint32_t w, uint32_t h, uint8_t seed)
    {
        std::vector<uint8_t> pixels(size_t(w) * h * 4);
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x)
            {
                uint8_t* p = &pixels[(size_t(y) * w + x) * 4];
                p[0] = uint8_t(x), p[1] = uint8_t(y), p[2] = seed, p[3] = 255;
            }
        return pixels;
    }

    // "a b c": the pictures of frames 1..n.
    inline std::string Pictures(const StudioDocument& d)
    {
        std::string out;
        for (int32_t n = 1; n <= d.frameCount(); ++n)
            out += (n > 1 ? " " : "") + Text(d.GetFrame(n)->image);
        return out;
    }
} // namespace studio::test
