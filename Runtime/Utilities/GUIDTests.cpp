/*
 * Checks the digit order of GUID text and that two generated values are valid and distinct.
 */
#include "Runtime/Utilities/GUID.h"

#include <gtest/gtest.h>

TEST(GUID, TextIsLowNibbleFirstPerWord)
{
    // The first word 0x76543210 is printed from its lowest four bits up, so it reads 01234567.
    const GUID guid(0x76543210u, 0xFEDCBA98u, 0x00000001u, 0xA0000000u);
    EXPECT_EQ(GUIDToString(guid), "0123456789abcdef100000000000000a");
    EXPECT_EQ(GUIDToString(GUID()), "00000000000000000000000000000000");
}

TEST(GUID, GeneratedGuidsDiffer)
{
    const GUID a = GenerateGUID();
    const GUID b = GenerateGUID();
    EXPECT_TRUE(a.IsValid());
    EXPECT_NE(a, b);
    EXPECT_TRUE(a < b || b < a);
}
