/*
 * Tests the smaller maths helpers: random numbers, gradient noise, polynomial roots, half floats,
 * ray and segment intersection, and 2D polygons. Most tests feed tables or hand-picked shapes with
 * known answers, while the random range and noise tests also sample many values and check bounds.
 * The polygon test additionally captures logged errors through a callback that writes to a string
 * at file scope, which it clears before use.
 */
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Half.h"
#include "Runtime/Math/Intersection.h"
#include "Runtime/Math/PerlinNoise.h"
#include "Runtime/Math/Polygon2D.h"
#include "Runtime/Math/Plane.h"
#include "Runtime/Math/Polynomials.h"
#include "Runtime/Math/Random.h"

#include <gtest/gtest.h>

#include <optional>
#include <algorithm>
#include <string>
#include <cmath>

TEST(Random, SeedingAndFirstDraw)
{
    Rand zero(0);
    EXPECT_EQ(zero.x, 0u);
    EXPECT_EQ(zero.y, 1u);
    EXPECT_EQ(zero.z, 0x6C078966u);
    EXPECT_EQ(zero.w, 0x714ACB3Fu);

    for (uint32_t s : {0u, 1u, 12345u, 0xFFFFFFFFu})
    {
        Rand r(s);
        // Computes the last state word straight from the seed, modulo 2^32. For s = 0 it gives
        // 1900727103, which is the 0x714ACB3F checked above.
        uint32_t w = 1790253981u * s + 1900727103u;
        uint32_t t = s ^ (s << 11);
        // This is one xorshift step built from the first and last state words. With s = 0, t is 0
        // and the draw reduces to w ^ (w >> 19).
        EXPECT_EQ(r.Get(), w ^ (w >> 19) ^ t ^ (t >> 8)) << s;
    }

    // The low 23 bits alone decide the result, and the range includes 1.0. The second value has
    // just the upper nine bits set and so gives 0.
    EXPECT_EQ(Rand::GetFloatFromInt(0x7FFFFFu), 1.0f);
    EXPECT_EQ(Rand::GetFloatFromInt(0xFF800000u), 0.0f);

    RandomX4 x4;
    x4.InitState(10);
    uint32_t lanes[4];
    x4.Get(lanes);
    for (uint32_t k = 0; k < 4; ++k)
    {
        // The four lanes behave like separate generators seeded 367 apart, here 10, 377, 744 and
        // 1111.
        Rand r(10 + 367 * k);
        EXPECT_EQ(lanes[k], r.Get());
    }
}

TEST(Random, RangeInt)
{
    Rand r(7);
    for (int i = 0; i < 1000; ++i)
    {
        int v = Random::RangeInt(r, -3, 5);
        EXPECT_GE(v, -3);
        EXPECT_LT(v, 5);
        // With the bounds reversed the first one is still included and the second still excluded,
        // so u runs from -2 to 5.
        int u = Random::RangeInt(r, 5, -3);
        EXPECT_LE(u, 5);
        EXPECT_GT(u, -3);
    }
    // Two generators with the same seed reveal a hidden draw: if equal bounds consumed one, the
    // next values would differ.
    Rand a(3), b(3);
    EXPECT_EQ(Random::RangeInt(a, 4, 4), 4);
    EXPECT_EQ(a.Get(), b.Get()); // equal bounds take no step
    Rand c(1);
    // The width of this range is 2^32 - 1, which overflows a signed int, so it has to be worked
    // out in unsigned arithmetic.
    int extreme = Random::RangeInt(c, INT32_MIN, INT32_MAX);
    EXPECT_LT(extreme, INT32_MAX);
}

TEST(PerlinNoise, LatticeZeroSymmetryAndRange)
{
    EXPECT_EQ(PerlinNoise2D(3.0f, 7.0f), 0.0f); // gradient noise is 0 on lattice points
    EXPECT_EQ(PerlinNoise2D(-1.3f, 2.7f), PerlinNoise2D(1.3f, 2.7f));
    EXPECT_EQ(PerlinNoise2D(NAN, 1.0f), 0.0f);
    // Both start at the far end of the range, so samples inside it pull them apart.
    float lo = 1, hi = -1;
    for (int i = 0; i < 4000; ++i)
    {
        // The steps are not whole numbers, which keeps samples off the zero lattice points, and
        // the walk passes 256 on both axes, covering the wrap.
        float v = PerlinNoise2D(i * 0.173f, i * 0.311f);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    EXPECT_GT(lo, -1.0f);
    EXPECT_LT(hi, 1.0f);
    // These inner limits reject noise that stays in bounds merely by being nearly flat.
    EXPECT_LT(lo, -0.2f);
    EXPECT_GT(hi, 0.2f);
    // Continuous across cell borders.
    EXPECT_NEAR(PerlinNoise2D(4.9999f, 2.5f), PerlinNoise2D(5.0001f, 2.5f), 1e-3f);
    // Cells repeat every 256.
    EXPECT_NEAR(PerlinNoise2D(1.25f, 2.5f), PerlinNoise2D(257.25f, 2.5f), 1e-4f);
}

TEST(Polynomials, SolveCubicRoots)
{
    struct Case
    {
        float a, b, c, d;
        int count;
        float roots[3];
    };
    // A leading coefficient that is tiny but not zero drops the degree. Solved as a true cubic,
    // the fourth row would have a third root near -100000; as t^2 - 3t + 2 it has just 1 and 2.
    const Case cases[] = {
        {1, -6, 11, -6, 3, {1, 2, 3}},   // (t-1)(t-2)(t-3)
        {2, 0, 0, -16, 1, {2}},          // 2t^3 = 16
        {1, 0, 1, 0, 1, {0}},            // t (t^2 + 1)
        {0.00001f, 1, -3, 2, 2, {1, 2}}, // treated as quadratic
        {0, 0.000001f, 2, -4, 1, {2}},   // linear
        {0, 0, 0, 5, 0, {}},             // nothing to solve
        {0, 1, 0, 1, 0, {}},             // t^2 + 1
    };
    for (const Case& k : cases)
    {
        float roots[3];
        int n = SolveCubicRoots(k.a, k.b, k.c, k.d, roots);
        // Stops the test on a wrong count, since the loop below trusts n when it reads the
        // expected roots.
        ASSERT_EQ(n, k.count) << k.a << " " << k.b << " " << k.c << " " << k.d;
        // Sorting keeps the test independent of the order in which the solver returns roots.
        std::sort(roots, roots + n);
        for (int i = 0; i < n; ++i)
            EXPECT_NEAR(roots[i], k.roots[i], 1e-4f);
    }
}

TEST(Half, FloatToHalfRoundingAndSpecials)
{
    struct Case
    {
        float f;
        uint16_t h;
    };
    // 65504 is the largest finite half. 65520 lies midway between it and 65536, so it rounds up to
    // infinity. 6.1035156e-5 is 2^-14, the smallest normal half.
    const Case cases[] = {
        {0.0f, 0x0000},          {-0.0f, 0x8000},         {1.0f, 0x3C00},           {-2.0f, 0xC000},
        {65504.0f, 0x7BFF},      {65520.0f, 0x7C00},      {1e10f, 0x7C00},          {-INFINITY, 0xFC00},
        {5.9604645e-8f, 0x0001}, {2.9802322e-8f, 0x0001}, // half of the smallest subnormal rounds away from zero
        {1e-10f, 0x0000},        {6.1035156e-5f, 0x0400}, {1.00048828125f, 0x3C01}, // tie 1 + 2^-11 rounds up
    };
    for (const Case& c : cases)
        EXPECT_EQ(FloatToHalf(c.f), c.h) << c.f;
    uint16_t nan = FloatToHalf(std::nanf(""));
    EXPECT_EQ(nan & 0x7C00, 0x7C00);
    EXPECT_NE(nan & 0x3FF, 0);
    // NaNs keep their sign and top ten fraction bits with fraction bit 8 set; a full
    // payload must not round over into the sign bit.
    const struct
    {
        uint32_t bits;
        uint16_t h;
    } nans[] = {{0x7FC00000u, 0x7F00},
                {0x7F800001u, 0x7D00},
                {0x7FFFFFFFu, 0x7FFF},
                {0xFFFFFFFFu, 0xFFFF},
                {0xFFA00000u, 0xFD00}};
    // For example 0x7F800001 has its top ten fraction bits clear, so setting bit 8 gives 0x7C00 |
    // 0x100 = 0x7D00. Without that bit it would turn into infinity.
    for (const auto& c : nans)
    {
        float f;
        std::memcpy(&f, &c.bits, sizeof(f));
        EXPECT_EQ(FloatToHalf(f), c.h) << std::hex << c.bits;
    }
    // Every half is exactly representable as a float, so the round trip must return the same bits.
    // The range covers positive subnormals and normals and stops before infinity at 0x7C00.
    for (uint32_t h = 0; h < 0x7C00; h += 7)
        EXPECT_EQ(FloatToHalf(HalfToFloat((uint16_t)h)), h);
}

TEST(Intersection, RayTests)
{
    Ray ray(Vector3f(0, 0, -5), Vector3f(0, 0, 1));
    float t = -1;
    EXPECT_TRUE(IntersectRayTriangle(ray, Vector3f(-1, -1, 0), Vector3f(1, -1, 0), Vector3f(0, 1, 0), &t));
    EXPECT_FLOAT_EQ(t, 5.0f);
    EXPECT_FALSE(IntersectRayTriangle(ray, Vector3f(1, 1, 0), Vector3f(2, 1, 0), Vector3f(1, 2, 0)));
    EXPECT_FALSE(IntersectRayTriangle(ray, Vector3f(0, 0, 0), Vector3f(1, 1, 0), Vector3f(2, 2, 0))); // degenerate
    EXPECT_FALSE(IntersectRayTriangle(Ray(Vector3f(0, 0, 5), Vector3f(0, 0, 1)), Vector3f(-1, -1, 0),
                                      Vector3f(1, -1, 0), Vector3f(0, 1, 0))); // behind

    // The box is given by centre and half extents, so its near face is at z = -1, four units from
    // the origin of the ray.
    EXPECT_TRUE(IntersectRayAABB(ray, AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)), &t));
    EXPECT_FLOAT_EQ(t, 4.0f);
    EXPECT_FALSE(IntersectRayAABB(ray, AABB(Vector3f(3, 0, 0), Vector3f(1, 1, 1))));
    EXPECT_TRUE(IntersectRaySphere(ray, Sphere(Vector3f(0, 0, 0), 2), &t));
    EXPECT_FLOAT_EQ(t, 3.0f);
    EXPECT_FALSE(IntersectRaySphere(ray, Sphere(Vector3f(0, 3, 0), 2)));
    Plane p;
    p.SetNormalAndPosition(Vector3f(0, 0, -1), Vector3f(0, 0, 2));
    // The origin is 5 + 2 = 7 in front of the plane and the ray closes that at one unit per step.
    // The next ray runs parallel to the plane and never meets it.
    EXPECT_TRUE(IntersectRayPlane(ray, p, &t));
    EXPECT_FLOAT_EQ(t, 7.0f);
    EXPECT_FALSE(IntersectRayPlane(Ray(Vector3f(0, 0, 0), Vector3f(1, 0, 0)), p));
}

TEST(Intersection, LineSegment)
{
    Vector2f out;
    // The first two points bound a segment, but the last two define an endless line: (-5, 0) to
    // (-4, 0) stops well short of x = 0 and still hits. Parallel input reports no hit.
    EXPECT_TRUE(LineSegmentIntersection(Vector2f(0, -1), Vector2f(0, 1), Vector2f(-5, 0), Vector2f(-4, 0), out));
    EXPECT_EQ(out, Vector2f(0, 0));
    EXPECT_FALSE(LineSegmentIntersection(Vector2f(0, 1), Vector2f(0, 2), Vector2f(-5, 0), Vector2f(-4, 0), out));
    EXPECT_FALSE(LineSegmentIntersection(Vector2f(0, 0), Vector2f(1, 0), Vector2f(0, 1), Vector2f(1, 1), out));
}

namespace
{
    // The callback is a plain function without a context argument, so the message has to live
    // outside the test.
    std::string gPolygonTestLastError;
    void PolygonTestLogCallback(const LogEntry& entry, LogType type, bool)
    {
        if (type == kLogTypeError)
            gPolygonTestLastError = entry.message;
    }
} // namespace

TEST(Polygon2D, SetPathRulesAndLabels)
{
    // Held in an optional so that the capture can end in mid-test, before the remaining checks.
    std::optional<ScopedLogCallback> capture;
    capture.emplace(PolygonTestLogCallback);
    gPolygonTestLastError.clear();
    Polygon2D poly(kMemPhysics2D);
    const Vector2f square[] = {Vector2f(0, 0), Vector2f(1, 0), Vector2f(1, 1), Vector2f(0, 1)};
    poly.SetPath(0, square, 4); // creates the first path of an empty polygon
    ASSERT_EQ(poly.GetPathCount(), 1u);
    EXPECT_EQ(poly.GetPath(0).size(), 4u);
    EXPECT_EQ(poly.GetPath(0).get_memory_label(), kMemPhysics2D);

    // Proves that the valid call logged nothing, so the message checked next comes from the bad
    // index.
    EXPECT_EQ(gPolygonTestLastError, "");
    poly.SetPath(3, square, 2); // out of range: logged, nothing changes
    EXPECT_EQ(poly.GetPathCount(), 1u);
    EXPECT_EQ(gPolygonTestLastError, "Failed setting path. Index is out of bounds.");
    capture.reset();

    poly.SetPathCount(3);
    EXPECT_EQ(poly.GetPath(2).size(), 0u);
    EXPECT_EQ(poly.GetPath(2).get_memory_label(), kMemPhysics2D);
    const Vector2f bad[] = {Vector2f(NAN, 1), Vector2f(2, INFINITY), Vector2f(3, 4)};
    poly.SetPath(2, bad, 3);
    EXPECT_EQ(poly.GetTotalPointCount(), 7u);
    poly.ReplaceNonFinitePoints();
    // One bad coordinate resets the whole point: (NaN, 1) becomes (0, 0), not (0, 1).
    EXPECT_EQ(poly.GetPath(2)[0], Vector2f(0, 0));
    EXPECT_EQ(poly.GetPath(2)[1], Vector2f(0, 0));
    EXPECT_EQ(poly.GetPath(2)[2], Vector2f(3, 4));
    poly.SetPathCount(1);
    EXPECT_EQ(poly.GetTotalPointCount(), 4u);
    poly.Clear();
    EXPECT_TRUE(poly.IsEmpty());
}
