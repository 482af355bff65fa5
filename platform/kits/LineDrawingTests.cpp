/*
 * Checks the end-cap registry and the line camera through their public functions. Both are
 * process-wide state, so the first test removes the styles it registered and the second sets the
 * camera back to 0.
 */
#include "platform/kits/LineDrawing.h"

#include <gtest/gtest.h>

namespace kits::lines
{
    // A table of registrations against one registry: refused ones change nothing, a name
    // registered again is replaced (one style per name), and removal finds only what is there.
    TEST(LineDrawing, EndCapStylesAreCheckedAndReplacedByName)
    {
        struct Case
        {
            const char* name;
            int32_t kind, first, second;
            bool accepted;
            int32_t countAfter;
        };
        // The rows build on each other and need an empty registry at the start: Round makes 1, the
        // five refused rows stay at 1, Square makes 2, and Round again replaces its style and
        // stays at 2. Kinds 3 and -1 lie just outside the valid range.
        const Case cases[] = {
            {"Round", 2, 11, 12, true, 1},  {"", 2, 11, 12, false, 1},       {"Square", 2, 0, 12, false, 1},
            {"Square", 2, 11, 0, false, 1}, {"Square", 3, 11, 12, false, 1}, {"Square", -1, 11, 12, false, 1},
            {"Square", 0, 21, 22, true, 2}, {"Round", 1, 31, 32, true, 2},
        };
        for (const Case& c : cases)
        {
            EXPECT_EQ(RegisterEndCap(c.name, EndCapKind(c.kind), c.first, c.second), c.accepted) << c.name << c.kind;
            EXPECT_EQ(EndCapCount(), c.countAfter) << c.name;
        }
        const EndCapStyle* round = FindEndCap("Round");
        ASSERT_NE(round, nullptr);
        EXPECT_EQ(round->kind, EndCapKind::Back);
        EXPECT_EQ(round->firstTexture, 31);
        EXPECT_EQ(round->secondTexture, 32);
        EXPECT_EQ(FindEndCap("Oval"), nullptr);
        EXPECT_FALSE(RemoveEndCap("Oval"));
        EXPECT_TRUE(RemoveEndCap("Round"));
        EXPECT_TRUE(RemoveEndCap("Square"));
        EXPECT_EQ(EndCapCount(), 0);
    }

    TEST(LineDrawing, TheLastCameraHandedOverIsTheLineCamera)
    {
        SetLineCamera(0);
        EXPECT_EQ(LineCamera(), 0);
        SetLineCamera(42);
        // A negative ID is kept as given, not taken for "none".
        SetLineCamera(-7);
        EXPECT_EQ(LineCamera(), -7);
        SetLineCamera(0);
    }
} // namespace kits::lines
