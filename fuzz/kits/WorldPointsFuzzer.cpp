/*
 * Checks that raw bytes either become line points matching them byte for byte or are refused with
 * a non-empty error.
 */
#include "platform/kits/LinePoints.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string error;
    const auto points = kits::lines::WorldPointsFromBytes(data, size, error);
    // Accepted: whole points within a line's bound, each the bytes it came from.
    if (points)
    {
        // Requiring the exact product means an input with a trailing partial point must not be
        // accepted.
        if (!error.empty() || points->size() * kits::lines::kBytesPerWorldPoint != size ||
            points->size() > kits::lines::kMaxLinePoints)
            std::abort();
        for (size_t i = 0; i < points->size(); ++i)
            if (std::memcmp(&(*points)[i], data + i * kits::lines::kBytesPerWorldPoint, 12) != 0)
                std::abort();
    }
    else if (error.empty())
        std::abort();
    return 0;
}
