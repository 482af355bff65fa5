#pragma once
// The face record a text-package font asset stores: a font's names and metrics at one pixel
// size, read through the engine's font engine so the bundle holds exactly what the player
// would read from the same font at run time. Main thread (the font engine's one face).

#include <string>
#include <utility>
#include <vector>

namespace TextRendering
{
    class Font;
}

struct BakedFaceInfo
{
    std::string familyName;
    std::string styleName;
    int pointSize = 0;
    // The float fields by their stored names, in stored order.
    std::vector<std::pair<const char*, float>> metrics;
};

// False with `error` set when the font holds no font file or the engine cannot open it.
bool ReadBakedFaceInfo(const TextRendering::Font& font, int pixelSize, BakedFaceInfo& out, std::string& error);
