#pragma once
// The line-drawing kit's points assets: nothing but points, each three 32-bit IEEE floats
// (x, y, z) in little-endian order, 12 bytes a point, with no header or count.
//
// Bounded: a line holds at most kMaxLinePoints points, so a longer asset is refused like a
// length that is not a multiple of 12. Floats are taken as stored (infinities and NaNs too).
// Thread: any; no state.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kits::lines
{
    constexpr size_t kMaxLinePoints = 16383;
    constexpr size_t kBytesPerWorldPoint = 12;

    struct WorldPoint
    {
        float x = 0, y = 0, z = 0;
        bool operator==(const WorldPoint&) const = default;
    };

    // The points of the bytes, or nothing with `error` saying why (and `error` untouched on
    // success). No bytes give an empty list.
    std::optional<std::vector<WorldPoint>> WorldPointsFromBytes(const uint8_t* bytes, size_t size, std::string& error);
} // namespace kits::lines
