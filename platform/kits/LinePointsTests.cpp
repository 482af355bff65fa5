/*
 * Checks the points reader on byte buffers built in memory: the layout of two points, the sizes at
 * and around the limits, and float values that a plain comparison cannot check.
 */
#include "platform/kits/LinePoints.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace line_points_tests
{
    using kits::lines::WorldPoint;

    // Writes each float's lowest byte first by shifting its bits, so the buffers are the same on a
    // host of either byte order.
    std::vector<uint8_t> Bytes(const std::vector<float>& floats)
    {
        std::vector<uint8_t> out;
        for (float f : floats)
        {
            uint32_t bits;
            std::memcpy(&bits, &f, sizeof bits);
            for (int b = 0; b < 4; ++b)
                out.push_back(uint8_t(bits >> (8 * b)));
        }
        return out;
    }

    TEST(LinePoints, TwentyFourBytesAreTwoPointsInLittleEndianOrder)
    {
        // 1.0f is 00 00 80 3F little-endian: the reader takes bytes, not the host's order.
        const std::vector<uint8_t> bytes = Bytes({1, -2, 0.5f, 3, 4, -1e6f});
        // Pins the helper's own output first; a byte order wrong in both helper and reader would
        // otherwise cancel out.
        ASSERT_EQ(bytes[2], 0x80);
        ASSERT_EQ(bytes[3], 0x3F);
        std::string error;
        const auto points = kits::lines::WorldPointsFromBytes(bytes.data(), bytes.size(), error);
        ASSERT_TRUE(points);
        EXPECT_EQ(*points, (std::vector<WorldPoint>{{1, -2, 0.5f}, {3, 4, -1e6f}}));
        EXPECT_EQ(error, "");
    }

    TEST(LinePoints, LengthsAndCountsTheKitRefuses)
    {
        struct Case
        {
            size_t size;
            bool accepted;
            size_t points;
        };
        const size_t max = kits::lines::kMaxLinePoints;
        // 25 leaves a remainder of 1 and 11 is short of one point. 12 * (max + 1) is 196608, a
        // whole number of points, so only the count limit can refuse it.
        const Case cases[] = {{0, true, 0},   {12, true, 1},         {25, false, 0},
                              {11, false, 0}, {12 * max, true, max}, {12 * (max + 1), false, 0}};
        for (const Case& c : cases)
        {
            const std::vector<uint8_t> bytes(c.size, 0);
            std::string error;
            const auto points = kits::lines::WorldPointsFromBytes(bytes.data(), bytes.size(), error);
            EXPECT_EQ(points.has_value(), c.accepted) << c.size;
            EXPECT_EQ(error.empty(), c.accepted) << c.size << ": " << error;
            if (points)
            {
                EXPECT_EQ(points->size(), c.points) << c.size;
            }
        }
    }

    TEST(LinePoints, FloatsAreTakenAsStored)
    {
        // NaN is unequal to itself and -0.0f equals 0.0f, so the checks below ask for the class
        // and sign of each value.
        const std::vector<uint8_t> bytes = Bytes({INFINITY, NAN, -0.0f});
        std::string error;
        const auto points = kits::lines::WorldPointsFromBytes(bytes.data(), bytes.size(), error);
        ASSERT_TRUE(points);
        EXPECT_TRUE(std::isinf((*points)[0].x));
        EXPECT_TRUE(std::isnan((*points)[0].y));
        EXPECT_TRUE(std::signbit((*points)[0].z));
    }
} // namespace line_points_tests
