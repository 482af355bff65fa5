/*
 * Turns a headerless byte buffer into points: the length, the count and the pointer are checked in
 * that order before storage is allocated or a byte is read.
 */
#include "platform/kits/LinePoints.h"

#include <cstring>

namespace kits::lines
{
    namespace
    {
        // Builds the number by shifts, so the host's byte order does not matter: 00 00 80 3F gives
        // 0x3F800000, which is 1.0. The memcpy carries the bit pattern over without a numeric
        // conversion.
        float LittleEndianFloat(const uint8_t* p)
        {
            const uint32_t bits =
                uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
            float value;
            std::memcpy(&value, &bits, sizeof value);
            return value;
        }
    } // namespace

    std::optional<std::vector<WorldPoint>> WorldPointsFromBytes(const uint8_t* bytes, size_t size, std::string& error)
    {
        if (size % kBytesPerWorldPoint != 0)
        {
            error = "points bytes: " + std::to_string(size) + " bytes are not a whole number of 12-byte points";
            return std::nullopt;
        }
        const size_t count = size / kBytesPerWorldPoint;
        if (count > kMaxLinePoints)
        {
            error = "points bytes: " + std::to_string(count) + " points are more than a line holds (" +
                    std::to_string(kMaxLinePoints) + ")";
            return std::nullopt;
        }
        // A null pointer is accepted with size 0, because an empty vector's data() may be null.
        if (count > 0 && bytes == nullptr)
        {
            error = "points bytes: no bytes";
            return std::nullopt;
        }
        std::vector<WorldPoint> points(count);
        for (size_t i = 0; i < count; ++i)
        {
            const uint8_t* p = bytes + i * kBytesPerWorldPoint;
            points[i] = {LittleEndianFloat(p), LittleEndianFloat(p + 4), LittleEndianFloat(p + 8)};
        }
        return points;
    }
} // namespace kits::lines
