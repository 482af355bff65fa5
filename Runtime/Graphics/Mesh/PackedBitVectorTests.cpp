/*
 * Checks that packed integers, floats and quaternions survive encoding and decoding within their
 * quantisation error, that damaged vectors decode without leaving their data, and that a
 * compressed mesh with contradictory counts is refused. Several expectations pin exact bytes or
 * bit widths, so a change to the packed layout shows up here.
 */
#include "Runtime/Graphics/Mesh/CompressedMesh.h"
#include "Runtime/Graphics/Mesh/PackedBitVector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

TEST(PackedBitVector, IntegersOfEveryWidthRoundTrip)
{
    for (int width = 1; width <= 32; ++width)
    {
        uint32_t top = width == 32 ? 0xFFFFFFFFu : (1u << width) - 1;
        // top comes first to force the width under test, and top ^ (top >> 1) leaves just the
        // highest bit, 8 for width 4. The 64-bit addition stops top + 1 from wrapping to a zero
        // divisor at width 32.
        std::vector<uint32_t> values = {top, 0, top / 2, 1 % (top + 1ull) ? 1u : 0u, top ^ (top >> 1), top};
        PackedBitVector v;
        v.EncodeInts(values.data(), uint32_t(values.size()));
        EXPECT_EQ(v.m_BitSize, width);
        EXPECT_EQ(v.m_Data.size(), (size_t(width) * values.size() + 7) / 8);
        std::vector<uint32_t> out(values.size());
        v.DecodeInts(out.data());
        EXPECT_EQ(out, values) << width;
    }
    // Three bits each: 5 fills bits 0 to 2, 0 fills 3 to 5, and 7 straddles the byte boundary at 6
    // to 8. That gives 0x05 | 0xC0 = 0xC5, then 0x01.
    const uint32_t small[3] = {5, 0, 7};
    PackedBitVector v;
    v.EncodeInts(small, 3);
    ASSERT_EQ(v.m_Data.size(), 2u);
    EXPECT_EQ(v.m_Data[0], 0xC5);
    EXPECT_EQ(v.m_Data[1], 0x01);
}

TEST(PackedBitVector, FloatsQuantiseOverTheirRange)
{
    const float values[3] = {0.0f, 0.5f, 1.0f};
    PackedBitVector v;
    v.EncodeFloats(values, 1, 4, 3, 2, false);
    EXPECT_EQ(v.m_BitSize, 2);
    float out[3];
    v.DecodeFloats(out, 1, 4, 0, -1);
    EXPECT_FLOAT_EQ(out[0], 0.0f);
    // Two bits allow codes 0 to 3: 0.5 * 3 + 0.5 = 2, which decodes to 2/3.
    EXPECT_NEAR(out[1], 0.6667f, 1e-4f);
    EXPECT_FLOAT_EQ(out[2], 1.0f);

    const float same[4] = {3, 3, 3, 3};
    v.EncodeFloats(same, 1, 4, 4, 16, false);
    EXPECT_EQ(v.m_BitSize, 0);
    EXPECT_TRUE(v.m_Data.empty());
    // The count is explicit because the vector holds 4 items and out has room for 3.
    v.DecodeFloats(out, 1, 4, 0, 3);
    EXPECT_EQ(out[2], 3.0f);

    struct Case
    {
        float range;
        int wantBits;
    } const ranges[] = {{100.0f, 23}, {1000.0f, 24}, {0.5f, 16}};
    // 16 bits plus 7 for a range of 100 is 23; 1000 would need 26 and is capped at 24; 0.5 adds
    // nothing.
    for (const Case& c : ranges)
    {
        const float pair[2] = {0.0f, c.range};
        v.EncodeFloats(pair, 2, 8, 1, 16, true);
        EXPECT_EQ(v.m_BitSize, c.wantBits) << c.range;
    }
}

TEST(PackedBitVector, ANaNFloatPacksAsTheStartOfTheRangeOfTheOthers)
{
    const float values[4] = {-1.0f, std::nanf(""), 3.0f, 1.0f};
    PackedBitVector v;
    v.EncodeFloats(values, 1, 4, 4, 6, false);
    EXPECT_EQ(v.m_Start, -1.0f);
    EXPECT_EQ(v.m_Range, 4.0f);
    float out[4];
    v.DecodeFloats(out, 1, 4, 0, -1);
    EXPECT_FLOAT_EQ(out[0], -1.0f);
    EXPECT_FLOAT_EQ(out[1], -1.0f);
    EXPECT_FLOAT_EQ(out[2], 3.0f);
    // The tolerance is one step, the range of 4 over 63 codes.
    EXPECT_NEAR(out[3], 1.0f, 4.0f / 63.0f);
}

TEST(PackedBitVector, DamagedVectorsNeverReadPastTheirBytes)
{
    PackedBitVector v;
    v.m_NumItems = 4;
    v.m_BitSize = 8;
    v.m_Data.push_back(9);
    EXPECT_FALSE(v.FitsData(PackedBitVector::kMaxIntBits));
    uint32_t out[4];
    v.DecodeInts(out);
    EXPECT_EQ(out[0], 9u);
    EXPECT_EQ(out[3], 0u);
    // 25 is above the float limit of 24, so the width alone is enough for a refusal.
    v.m_BitSize = 25;
    EXPECT_FALSE(v.FitsData(PackedBitVector::kMaxFloatBits));
}

TEST(PackedBitVector, QuaternionsKeepTheirLargestComponentSign)
{
    const float q[8] = {0, 0, 0, 1, 0, 0, 0, -1};
    PackedBitVector v;
    v.EncodeQuaternions(q, 2);
    EXPECT_EQ(v.m_Data[0] & 7, 3);
    EXPECT_EQ(v.m_Data[4] & 7, 7);
    float out[8];
    v.DecodeQuaternions(out);
    EXPECT_NEAR(out[3], 1.0f, 1e-3f);
    EXPECT_NEAR(out[7], -1.0f, 1e-3f);
    // With w dropped, x gets 9 bits: 0 becomes code 255, which decodes to about -0.002.
    EXPECT_NEAR(out[0], 0.0f, 3e-3f);
}

TEST(CompressedMesh, InconsistentCountsAreRefused)
{
    // The huge count, 3 * 2^30, is divisible by 3 and needs no bytes at zero width, so neither of
    // those tests would catch it.
    struct Case
    {
        const char* what;
        void (*damage)(CompressedMesh&);
    } const cases[] = {
        {"vertices not a multiple of 3", [](CompressedMesh& m) { m.m_Vertices.m_NumItems = 4; }},
        {"normals without signs", [](CompressedMesh& m) { m.m_Normals.m_NumItems = 2; }},
        {"bit size above 24", [](CompressedMesh& m) { m.m_UV.m_BitSize = 30; }},
        {"items beyond the data",
         [](CompressedMesh& m) { m.m_Triangles.m_BitSize = 16, m.m_Triangles.m_NumItems = 9; }},
        {"huge count with no bits", [](CompressedMesh& m) { m.m_Vertices.m_NumItems = 3u << 30; }},
    };
    for (const Case& c : cases)
    {
        CompressedMesh mesh;
        mesh.m_Vertices.m_NumItems = 3;
        c.damage(mesh);
        EXPECT_FALSE(mesh.IsConsistent()) << c.what;
    }
    CompressedMesh empty;
    EXPECT_TRUE(empty.IsConsistent());
}
