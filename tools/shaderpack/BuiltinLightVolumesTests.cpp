/*
 * Checks the light volume geometry and the spot cookie as plain data, with no writer or engine
 * objects involved. The mesh tests share one helper that tests the winding and the distance of
 * each face, and add exact vertex and index counts. The cookie test samples chosen texels against
 * alpha values worked out by hand.
 */
#include "tools/shaderpack/BuiltinLightVolumes.h"
#include <gtest/gtest.h>

#include <cmath>

namespace
{
    // Every face turns outward (its cross product points away from the centre, the front
    // face of the engine's cull state) and its plane lies at least `reach` from the origin.
    void ExpectOutwardFacesBeyond(const LightVolumeGeometry& g, const Vector3f& centre, float reach)
    {
        ASSERT_EQ(0u, g.indices.size() % 3);
        for (size_t i = 0; i < g.indices.size(); i += 3)
        {
            ASSERT_LT(g.indices[i + 2], g.vertices.size());
            const Vector3f& a = g.vertices[g.indices[i]];
            const Vector3f n = Normalize(Cross(g.vertices[g.indices[i + 1]] - a, g.vertices[g.indices[i + 2]] - a));
            // `centre` must lie strictly inside the shape: for a point on a face's plane the
            // product is zero and the check fails.
            EXPECT_GT(Dot(n, a - centre), 0.0f) << "face " << i / 3;
            // The small allowance absorbs rounding, since a face scaled to touch the sphere may
            // come out just under 1.
            EXPECT_GE(Dot(n, a) + 1e-5f, reach) << "face " << i / 3;
        }
    }
} // namespace

TEST(BuiltinLightVolumes, SpheresHoldTheUnitSphereWithTheirFacesTouchingIt)
{
    const LightVolumeGeometry ico = MakeLightSphereGeometry(0);
    EXPECT_EQ(12u, ico.vertices.size());
    EXPECT_EQ(60u, ico.indices.size());
    ExpectOutwardFacesBeyond(ico, Vector3f(0, 0, 0), 1.0f);
    const LightVolumeGeometry sphere = MakeLightSphereGeometry(1);
    // 12 corners plus one midpoint for each of the 30 edges, and 20 * 4 triangles of three
    // indices. Midpoints not shared between neighbours would raise the vertex count to 72.
    EXPECT_EQ(42u, sphere.vertices.size());
    EXPECT_EQ(240u, sphere.indices.size());
    ExpectOutwardFacesBeyond(sphere, Vector3f(0, 0, 0), 1.0f);
    // Touching, not far beyond: the nearest face plane is at 1.
    float nearest = 10.0f;
    // The helper sets only a lower bound, so a sphere scaled to twice the size would pass it. This
    // loop bounds the size from above.
    for (size_t i = 0; i < sphere.indices.size(); i += 3)
    {
        const Vector3f& a = sphere.vertices[sphere.indices[i]];
        const Vector3f n =
            Normalize(Cross(sphere.vertices[sphere.indices[i + 1]] - a, sphere.vertices[sphere.indices[i + 2]] - a));
        nearest = std::min(nearest, Dot(n, a));
    }
    EXPECT_NEAR(1.0f, nearest, 1e-4f);
}

TEST(BuiltinLightVolumes, ThePyramidOpensFromItsApexToTheUnitSquareAtDepthOne)
{
    const LightVolumeGeometry pyramid = MakeLightPyramidGeometry();
    ASSERT_EQ(5u, pyramid.vertices.size());
    EXPECT_EQ(18u, pyramid.indices.size());
    // The four sides pass through the origin, so the reach is 0 and the centre is moved to a point
    // inside, at depth 0.75.
    ExpectOutwardFacesBeyond(pyramid, Vector3f(0, 0, 0.75f), 0.0f);
    for (size_t i = 1; i < 5; ++i)
    {
        EXPECT_EQ(1.0f, pyramid.vertices[i].z);
        EXPECT_EQ(1.0f, std::fabs(pyramid.vertices[i].x));
        EXPECT_EQ(1.0f, std::fabs(pyramid.vertices[i].y));
    }
}

TEST(BuiltinLightVolumes, TheCubeIsTheUnitBoxWithEveryFaceTurnedOut)
{
    const LightVolumeGeometry cube = MakeUnitCubeGeometry();
    ASSERT_EQ(8u, cube.vertices.size());
    EXPECT_EQ(36u, cube.indices.size());
    // Each face plane lies half a unit out, so a probe's box scaled by its size is covered.
    ExpectOutwardFacesBeyond(cube, Vector3f(0, 0, 0), 0.5f);
    for (const Vector3f& v : cube.vertices)
    {
        EXPECT_EQ(0.5f, std::fabs(v.x));
        EXPECT_EQ(0.5f, std::fabs(v.y));
        EXPECT_EQ(0.5f, std::fabs(v.z));
    }
}

TEST(BuiltinLightVolumes, TheSpotCookieIsFullWithinHalfItsRadiusAndEmptyPastItsEdge)
{
    const std::vector<uint8_t> pixels = BuiltinSpotCookiePixels();
    const int n = kBuiltinSpotCookieSize;
    ASSERT_EQ(size_t(n) * n * 4, pixels.size());
    auto alphaAt = [&](int x, int y) { return int(pixels[(size_t(y) * n + x) * 4 + 3]); };
    // Texel centres sit half a texel off, so the values are not round. For (16, 31) the distance
    // is about 0.9693, giving alpha 0.0615 and 15.7, which rounds to 16.
    const struct
    {
        int x, y, alpha;
        const char* where;
    } rows[] = {
        {n / 2, n / 2, 255, "the middle"},
        {n / 2 + n / 8, n / 2, 255, "a quarter of the radius out"},
        {0, 0, 0, "a corner, outside the cone"},
        {n / 2, n - 1, 16, "the last texel inside the edge"},
        {n / 2 + 3 * n / 8, n / 2, 111, "three quarters out, half way down the fall"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(row.alpha, alphaAt(row.x, row.y)) << row.where;
    // ASSERT stops at the first wrong texel instead of reporting up to 1024 of them.
    for (size_t i = 0; i < pixels.size(); i += 4)
        ASSERT_EQ(255, pixels[i]) << "colour stays white";
}
