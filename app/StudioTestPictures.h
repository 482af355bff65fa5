#pragma once
// Test pictures of the studio's tests: PNG stand-ins made from short texts, so a frame's
// picture reads as the text that made it.

#include "app/StudioDocument.h"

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

    // "a b c": the pictures of frames 1..n.
    inline std::string Pictures(const StudioDocument& d)
    {
        std::string out;
        for (int32_t n = 1; n <= d.frameCount(); ++n)
            out += (n > 1 ? " " : "") + Text(d.GetFrame(n)->image);
        return out;
    }
} // namespace studio::test
