/*
 * Checks the strips that BuildLine produces against hand-worked positions, counts and attributes.
 * The fixture owns one LineParameters block; tests adjust it and call Build, which sizes a buffer
 * from the count and stride functions, runs the builder, checks that it stopped exactly where
 * announced and decodes plain vertices. Lit output is left undecoded, so its test reads the raw
 * bytes that Build leaves in the fixture. The last test exercises the sharing behaviour of the
 * block itself.
 */
#include "Runtime/Graphics/LineBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
    // Mirrors the 24-byte plain vertex: position at 0, colour at 12, uv at 16. Build copies raw
    // bytes over it, so the member order and size must follow the writer.
    struct BuiltVertex
    {
        float x, y, z;
        uint8_t color[4];
        float u, v;
    };

    // Builds one line in transform-Z alignment through identity matrices (sides are the
    // travel direction turned right, so expected positions are easy to state).
    class LineBuilderTest : public ::testing::Test
    {
      protected:
        // Create hands back a block with one reference, which TearDown gives up. A test that
        // retains the block must balance that itself.
        void SetUp() override
        {
            params = LineParameters::Create(kMemRenderer);
            params->alignment = kLineAlignmentTransformZ;
        }
        void TearDown() override { params->Release(); }

        // Takes a loop's points without repeating the first; the closing point is added to the
        // count here. A per-point `widths` array therefore needs one more value than there are
        // points when `loop` is set.
        std::vector<BuiltVertex> Build(const std::vector<Vector3f>& points, bool loop, const float* widths = nullptr)
        {
            const int count = (int)points.size() + (loop ? 1 : 0);
            const uint32_t vertexCount = GetLineVertexCount(*params, count, loop);
            const uint32_t stride = GetLineVertexStride(*params);
            // One guard vertex past the end catches writes beyond the announced count.
            bytes.assign((vertexCount + 1) * stride, 0xCD);
            uint8_t* out = bytes.data();
            BuildLine(out, *params, Matrix4x4f(), Matrix4x4f(), points.data(), widths, count, loop, 0.0f);
            // The builder advances the pointer it is given, so the end position shows that the
            // number of vertices written matches GetLineVertexCount.
            EXPECT_EQ(out, bytes.data() + vertexCount * stride);
            for (uint32_t i = vertexCount * stride; i < bytes.size(); ++i)
                EXPECT_EQ(bytes[i], 0xCD);
            std::vector<BuiltVertex> vertices(vertexCount);
            // For the lit stride the returned vertices stay zeroed; their number is still right,
            // but their contents mean nothing.
            if (stride == 24)
            {
                for (uint32_t i = 0; i < vertexCount; ++i)
                    std::memcpy(&vertices[i], bytes.data() + i * stride, 24);
            }
            return vertices;
        }

        LineParameters* params = nullptr;
        std::vector<uint8_t> bytes;
    };

    // The position tolerance is far wider than the tiny error that the clamped slope of a vertical
    // segment puts into a mitre, while v is a simple fraction and is held much tighter.
    void ExpectLineVertexAt(const BuiltVertex& vertex, float x, float y, float v, const char* what)
    {
        SCOPED_TRACE(what);
        EXPECT_NEAR(vertex.x, x, 5e-3f);
        EXPECT_NEAR(vertex.y, y, 5e-3f);
        EXPECT_NEAR(vertex.v, v, 1e-6f);
    }

    float DistanceToCentre(const BuiltVertex& vertex, float x, float y)
    {
        return std::hypot(vertex.x - x, vertex.y - y);
    }

    // `index` is a position in the strip, where even indices start a pair. In the cases below
    // without caps, the even vertex of each pair has v = 1.
    struct ExpectedVertex
    {
        int index;
        float x, y, v;
    };

    // An empty `expected` list leaves the vertex count and the finiteness check as the test for
    // that line.
    struct LineCase
    {
        const char* name;
        std::vector<Vector3f> points;
        bool loop;
        int cornerVertices;
        int capVertices;
        uint32_t vertexCount;
        std::vector<ExpectedVertex> expected;
    };

    // The strip of each line: its vertex count (the strip's triangle count is that minus
    // two) and the positions that define the joins and caps.
    TEST_F(LineBuilderTest, PointsBecomeStripsWithJoinsAndCaps)
    {
        // Width is 1, so offsets are half a unit. In the right-angle case the mitre offset (1, -1)
        // times 0.5 puts the outer vertex at (10.5, -0.5). With four corner vertices the join
        // takes five pairs, indices 2 to 11. With three cap vertices the start cap fills 0 to 9,
        // the two points 10 to 13 and the end cap 14 to 23.
        const std::vector<LineCase> cases = {
            {"two points, no corners or caps",
             {{0, 0, 0}, {10, 0, 0}},
             false,
             0,
             0,
             4,
             {{0, 0, -0.5f, 1}, {1, 0, 0.5f, 0}, {2, 10, -0.5f, 1}, {3, 10, 0.5f, 0}}},
            {"three collinear points: the middle pair at plus and minus the half width",
             {{0, 0, 0}, {5, 0, 0}, {10, 0, 0}},
             false,
             0,
             0,
             6,
             {{2, 5, -0.5f, 1}, {3, 5, 0.5f, 0}}},
            {"right-angle mitre",
             {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}},
             false,
             0,
             0,
             6,
             {{2, 10.5f, -0.5f, 1}, {3, 9.5f, 0.5f, 0}, {4, 10.5f, 10, 1}, {5, 9.5f, 10, 0}}},
            {"right angle with four corner vertices: inner vertex fixed, outer sweeping 90 degrees",
             {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}},
             false,
             4,
             0,
             14,
             {{2, 9.5f, -0.5f, 1},
              {3, 9.5f, 0.5f, 0},
              {5, 9.5f, 0.5f, 0},
              {7, 9.5f, 0.5f, 0},
              {9, 9.5f, 0.5f, 0},
              {10, 10.5f, 0.5f, 1},
              {11, 9.5f, 0.5f, 0}}},
            {"two points with three cap vertices",
             {{0, 0, 0}, {10, 0, 0}},
             false,
             0,
             3,
             24,
             {{0, 0, 0.5f, 0},
              {1, 0, 0, 0.5f},
              {4, -0.5f, 0, 0.5f},
              {8, 0, -0.5f, 1},
              {10, 0, -0.5f, 1},
              {11, 0, 0.5f, 0},
              {12, 10, -0.5f, 1},
              {13, 10, 0.5f, 0},
              {14, 10, 0, 0.5f},
              {15, 10, 0.5f, 0},
              {19, 10.5f, 0, 0.5f},
              {23, 10, -0.5f, 1}}},
            {"looped triangle with two corner vertices", {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}}, true, 2, 0, 20, {}},
            {"looped square, mitred",
             {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}},
             true,
             0,
             0,
             10,
             {{0, -0.5f, -0.5f, 1}, {1, 0.5f, 0.5f, 0}, {2, 10.5f, -0.5f, 1}, {8, -0.5f, -0.5f, 1}}},
        };
        for (const LineCase& c : cases)
        {
            SCOPED_TRACE(c.name);
            params->numCornerVertices = c.cornerVertices;
            params->numCapVertices = c.capVertices;
            const std::vector<BuiltVertex> vertices = Build(c.points, c.loop);
            // A fatal assertion, because the indices used next would run past the end of a shorter
            // strip.
            ASSERT_EQ(vertices.size(), c.vertexCount);
            for (const ExpectedVertex& e : c.expected)
                ExpectLineVertexAt(vertices[e.index], e.x, e.y, e.v, ("vertex " + std::to_string(e.index)).c_str());
            for (const BuiltVertex& vertex : vertices)
                EXPECT_TRUE(std::isfinite(vertex.x) && std::isfinite(vertex.y));
        }
    }

    TEST_F(LineBuilderTest, LoopSeamIsCoveredOnceByTheClosingCorner)
    {
        // Three positions make four built points: one pair for the first and three for each of the
        // others, 20 vertices in all. The closing point's fan takes indices 14 to 19, so its last
        // pair is 18 and 19.
        params->numCornerVertices = 2;
        const std::vector<BuiltVertex> vertices = Build({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}}, true);
        ASSERT_EQ(vertices.size(), 20u);
        // The first point writes only the last pair of its corner; the closing point writes
        // the same corner in full and ends on that pair.
        ExpectLineVertexAt(vertices[0], vertices[18].x, vertices[18].y, vertices[18].v, "seam outer");
        ExpectLineVertexAt(vertices[1], vertices[19].x, vertices[19].y, vertices[19].v, "seam inner");
    }

    TEST_F(LineBuilderTest, SharpAngleMitreIsLimitedToThreeHalfWidths)
    {
        // Unlimited, the mitre of this turn would reach about 20 half widths. The fade for nearly
        // opposite sides halves that to about 10, still above the limit. The segment of length 10
        // has ratio 5, clamped to 1, so the limit is 3 half widths, or 1.5 units.
        const std::vector<BuiltVertex> vertices = Build({{0, 0, 0}, {10, 0, 0}, {0, 1, 0}}, false);
        ASSERT_EQ(vertices.size(), 6u);
        // The join almost reverses: the mitre would reach far past the point; it stops at
        // three half widths, symmetric about the centre.
        EXPECT_NEAR(DistanceToCentre(vertices[2], 10, 0), 1.5f, 1e-4f);
        EXPECT_NEAR(DistanceToCentre(vertices[3], 10, 0), 1.5f, 1e-4f);
        // The two vertices are the centre plus and minus the same offset, so their sum is twice
        // the centre (10, 0).
        EXPECT_NEAR(vertices[2].x + vertices[3].x, 20.0f, 1e-4f);
        EXPECT_NEAR(vertices[2].y + vertices[3].y, 0.0f, 1e-4f);
    }

    TEST_F(LineBuilderTest, TextureModesPlaceUAlongTheLine)
    {
        // The segments measure 1, 1, 4 and 2, total 8. Their unequal lengths make distance-based
        // and index-based modes give different values: the fourth point lies at 6 / 8 = 0.75 by
        // distance and at index 3 of 4, also 0.75, but the second gives 0.125 against 0.25.
        const std::vector<Vector3f> points = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {6, 0, 0}, {8, 0, 0}};
        struct ModeCase
        {
            LineTextureMode mode;
            float u[5];
        };
        const ModeCase cases[] = {
            {kLineTextureModeStretch, {0, 0.125f, 0.25f, 0.75f, 1}},
            {kLineTextureModeTile, {0, 1, 2, 6, 8}},
            {kLineTextureModeDistributePerSegment, {0, 0.25f, 0.5f, 0.75f, 1}},
            {kLineTextureModeRepeatPerSegment, {0, 1, 2, 3, 4}},
        };
        for (const ModeCase& c : cases)
        {
            SCOPED_TRACE(c.mode);
            params->textureMode = c.mode;
            const std::vector<BuiltVertex> vertices = Build(points, false);
            ASSERT_EQ(vertices.size(), 10u);
            for (int i = 0; i < 5; ++i)
            {
                EXPECT_NEAR(vertices[2 * i].u, c.u[i], 1e-5f);
                // Both vertices of a pair share one u, so the comparison can be exact.
                EXPECT_EQ(vertices[2 * i].u, vertices[2 * i + 1].u);
            }
        }
    }

    TEST_F(LineBuilderTest, WidthAndColourFollowCurveGradientAndPointWidths)
    {
        params->widthMultiplier = 2.0f;
        Keyframe keys[2] = {Keyframe(0.0f, 1.0f), Keyframe(1.0f, 0.5f)};
        // The slope of -0.5 equals the drop between the keys, which makes the curve a straight
        // ramp.
        keys[0].outSlope = keys[1].inSlope = -0.5f;
        params->widthCurve.SetKeysAndSort(keys, 2);
        Gradient::ColorKey colors[2] = {{ColorRGBAf(1, 0, 0, 1), 0.0f}, {ColorRGBAf(0, 0, 1, 1), 1.0f}};
        // The alpha keys are not touched, so the end vertex is still expected to be opaque.
        params->colorGradient.SetColorKeys(colors, 2);
        const float widths[2] = {1.0f, 0.0f};
        const std::vector<BuiltVertex> vertices = Build({{0, 0, 0}, {10, 0, 0}}, false, widths);
        ASSERT_EQ(vertices.size(), 4u);
        // Start: curve 1 x multiplier 2 x point width 1 = full width 2.
        ExpectLineVertexAt(vertices[0], 0, -1, 1, "start right");
        ExpectLineVertexAt(vertices[1], 0, 1, 0, "start left");
        // End: a point width of 0 collapses the pair onto the centre line.
        ExpectLineVertexAt(vertices[2], 10, 0, 1, "end right");
        ExpectLineVertexAt(vertices[3], 10, 0, 0, "end left");
        EXPECT_EQ(vertices[0].color[0], 255);
        EXPECT_EQ(vertices[0].color[2], 0);
        EXPECT_EQ(vertices[3].color[0], 0);
        EXPECT_EQ(vertices[3].color[2], 255);
        EXPECT_EQ(vertices[3].color[3], 255);
    }

    TEST_F(LineBuilderTest, DegenerateInputStaysFinite)
    {
        // Each line here drives one of the fallbacks for a direction, side or ratio that cannot be
        // computed normally: coinciding points, a zero divisor, travel along the z axis, and a
        // point at the viewer's position.
        struct DegenerateCase
        {
            const char* name;
            std::vector<Vector3f> points;
            float widthMultiplier;
            int alignment;
        };
        const DegenerateCase cases[] = {
            {"all points identical", {{3, 3, 0}, {3, 3, 0}, {3, 3, 0}}, 1.0f, kLineAlignmentTransformZ},
            {"a zero-length segment in the middle",
             {{0, 0, 0}, {5, 0, 0}, {5, 0, 0}, {10, 0, 0}},
             1.0f,
             kLineAlignmentTransformZ},
            {"width multiplier 0", {{0, 0, 0}, {5, 0, 0}, {5, 5, 0}}, 0.0f, kLineAlignmentTransformZ},
            {"segment along z, transform-Z alignment",
             {{0, 0, 0}, {0, 0, 5}, {0, 0, 10}},
             1.0f,
             kLineAlignmentTransformZ},
            {"facing the viewer at the origin", {{0, 0, 0}, {0, 0, 0}, {4, 0, 0}}, 1.0f, kLineAlignmentView},
        };
        for (const DegenerateCase& c : cases)
        {
            SCOPED_TRACE(c.name);
            params->widthMultiplier = c.widthMultiplier;
            params->alignment = c.alignment;
            // Corner and cap vertices are switched on so that the fan and cap code also runs on
            // these inputs, not just the plain pairs.
            params->numCornerVertices = 3;
            params->numCapVertices = 2;
            const std::vector<BuiltVertex> vertices = Build(c.points, false);
            ASSERT_EQ(vertices.size(), GetLineVertexCount(*params, (int)c.points.size(), false));
            for (const BuiltVertex& vertex : vertices)
                EXPECT_TRUE(std::isfinite(vertex.x) && std::isfinite(vertex.y) && std::isfinite(vertex.z));
        }
        // All points identical: the default direction (1, 0) gives a side of (0, -1).
        params->widthMultiplier = 1.0f;
        params->alignment = kLineAlignmentTransformZ;
        params->numCornerVertices = 0;
        params->numCapVertices = 0;
        // With two points there is no following segment to borrow from and no earlier direction,
        // so the +x default is used. The first vertex is the centre minus side times 0.5: 3 + 0.5
        // = 3.5 in y.
        const std::vector<BuiltVertex> same = Build({{3, 3, 0}, {3, 3, 0}}, false);
        ExpectLineVertexAt(same[0], 3, 3.5f, 1, "default direction");
    }

    TEST_F(LineBuilderTest, LitLayoutCarriesNormalAndTangent)
    {
        params->generateLightingData = true;
        EXPECT_EQ(GetLineVertexStride(*params), 52u);
        Build({{0, 0, 0}, {10, 0, 0}}, false);
        // Four vertices plus the guard vertex that Build adds.
        ASSERT_EQ(bytes.size(), 5u * 52u);
        float normal[3], tangent[4], uv[2];
        // In the lit layout the normal is at byte 12, the tangent at 24, the colour at 40 and uv
        // at 44. These reads look at the first vertex, the v = 1 half of the starting pair.
        std::memcpy(normal, bytes.data() + 12, 12);
        std::memcpy(tangent, bytes.data() + 24, 16);
        std::memcpy(uv, bytes.data() + 44, 8);
        // The identity output matrix leaves the z axis as it is, so the normal is (0, 0, 1).
        EXPECT_EQ(normal[2], 1.0f);
        // Side (0, 1) turns into the tangent (1, 0, 0): along the line.
        EXPECT_NEAR(tangent[0], 1.0f, 1e-6f);
        EXPECT_NEAR(tangent[1], 0.0f, 1e-6f);
        EXPECT_EQ(tangent[3], 1.0f);
        EXPECT_EQ(uv[1], 1.0f);
    }

    TEST_F(LineBuilderTest, UnshareCopiesOnlyASharedBlock)
    {
        // With a single reference nobody else can see a change, so the same block comes back.
        EXPECT_EQ(LineParameters::Unshare(params), params);

        params->Retain(); // a geometry job holds it too
        params->widthMultiplier = 3.0f;
        // Unshare gives up the caller's reference on the old block in exchange for the copy, which
        // is why both counts are 1 afterwards. `params` then stands for the reference retained
        // above and is released by TearDown.
        LineParameters* mine = LineParameters::Unshare(params);
        ASSERT_NE(mine, params);
        EXPECT_EQ(mine->refCount.load(), 1);
        EXPECT_EQ(params->refCount.load(), 1);
        EXPECT_EQ(mine->widthMultiplier, 3.0f);
        EXPECT_EQ(mine->widthCurve, params->widthCurve);
        // Writing to the copy must leave the block that the other holder reads unchanged.
        mine->widthMultiplier = 5.0f;
        EXPECT_EQ(params->widthMultiplier, 3.0f);
        mine->Release();
    }

} // namespace
