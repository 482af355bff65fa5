#pragma once
// The engine's splash logo, "KolviSplash-cube.png" in the resource file: a 64 x 64 picture
// of a cube drawn here (three faces in light, middle and dark grey on a clear ground, so
// the splash tints it white or black) with its texture 10403 and its sprite 10404.

#include <cstdint>
#include <string>
#include <vector>

enum BuiltinSplashLocalIDs : int64_t
{
    kBuiltinSplashTextureID = 10403,
    kBuiltinSplashSpriteID = 10404,
};
constexpr int kBuiltinSplashLogoSize = 64;

// The logo's RGBA32 pixels, bottom row first.
std::vector<uint8_t> BuiltinSplashLogoPixels();

class SerializedFileWriter;
// Adds the logo's texture and sprite to a resource file being written. False with `error`
// set when the texture or sprite class is not registered.
bool AddBuiltinSplashLogo(SerializedFileWriter& writer, std::string& error);
