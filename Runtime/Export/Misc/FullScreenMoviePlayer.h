#pragma once
// The platform's full-screen movie player as Handheld.PlayFullScreenMovie reaches it:
// one seam the shell fills at start-up. The colour is 8-bit RGBA; the modes are the
// managed control and scaling enumerations' values. Main thread.

#include "Runtime/Core/Containers/String.h"

#include <cstdint>

struct FullScreenMoviePlayerSeams
{
    // Starts the movie (or does nothing, for an empty path or while one is showing) and
    // reports true.
    bool (*play)(const core::string& path, const uint8_t color[4], int controlMode, int scalingMode) = nullptr;
};
FullScreenMoviePlayerSeams& GetFullScreenMoviePlayerSeams();
