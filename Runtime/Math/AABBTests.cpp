/*
 * Tests the boxes together with the matrix, plane and rectangle code they work with. Expected
 * values are small enough to check by hand, except for the frustum planes, which are compared with
 * planes built one at a time in the test. Two ways of transforming a box are held against each
 * other, and the overlap tests concentrate on boxes and spheres that just touch, where strict and
 * non-strict comparisons differ. Each test builds its own data, so their order doesn't matter.
 */
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Plane.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Rect.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

TEST(AABB, TransformAABBIncludesRotationAndTranslation)
{
    AABB box(Vector3f(1, 0, 0), Vector3f(1, 1, 1));
    Matrix4x4f m;
    m.SetTR(Vector3f(10, 0, 0), AxisAngleToQuaternion(Vector3f::zAxis, kPI / 4));
    AABB out;
    TransformAABB(box, m, out);
    // Turning a square of half size 1 by 45 degrees gives a half width of cos 45 + sin 45 =
    // sqrt(2) in x and y. The z extent stays 1 because the rotation is about z.
    float r = std::sqrt(2.0f);
    EXPECT_TRUE(CompareApproximately(out.m_Extent, Vector3f(r, r, 1), 1e-5f));
    EXPECT_TRUE(CompareApproximately(out.m_Center, m.MultiplyPoint3(box.m_Center), 1e-5f));
    AABB byExtents = TransformAABBByExtents(box, m);
    EXPECT_TRUE(CompareApproximately(byExtents.m_Center, out.m_Center, 1e-5f));
    EXPECT_TRUE(CompareApproximately(byExtents.m_Extent, out.m_Extent, 1e-5f));
}

TEST(AABB, TransformMinMaxStartsEmpty)
{
    // out already holds a large box; the result must not include it.
    MinMaxAABB out(Vector3f(-100, -100, -100), Vector3f(100, 100, 100));
    Matrix4x4f m;
    m.SetScale(Vector3f(2, -1, 1));
    TransformAABB(MinMaxAABB(Vector3f(1, 1, 1), Vector3f(2, 3, 4)), m, out);
    // The negative scale swaps the ends in y: 1 to 3 becomes -3 to -1. Copying the transformed
    // minimum and maximum without sorting them would fail here.
    EXPECT_EQ(out.m_Min, Vector3f(2, -3, 1));
    EXPECT_EQ(out.m_Max, Vector3f(4, -1, 4));
    MinMaxAABB empty;
    EXPECT_FALSE(empty.IsValid());
    empty.Encapsulate(Vector3f(1, 2, 3));
    EXPECT_TRUE(empty.IsValid());
    // One point makes the box valid with zero size, since both corners move from infinity to that
    // point.
    EXPECT_EQ(empty.GetExtent(), Vector3f::zero);
}

TEST(AABB, OverlapTestsAreStrict)
{
    AABB box(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    struct SphereCase
    {
        Vector3f center;
        float radius;
        bool expected;
    };
    // The last two spheres lie diagonally off an edge, at squared distance 1 + 1 = 2. Radius 1.4
    // gives 1.96 and misses, while 1.5 gives 2.25 and hits.
    const SphereCase spheres[] = {
        {Vector3f(0, 0, 0), 0.0f, false},                                   // radius 0 never overlaps, even inside
        {Vector3f(0, 0, 0), 0.5f, true},  {Vector3f(3, 0, 0), 2.0f, false}, // touching
        {Vector3f(3, 0, 0), 2.01f, true}, {Vector3f(2, 2, 0), 1.4f, false}, {Vector3f(2, 2, 0), 1.5f, true},
    };
    for (const SphereCase& c : spheres)
        EXPECT_EQ(IntersectAABBSphere(box, c.center, c.radius), c.expected) << c.center.x << " r " << c.radius;

    EXPECT_FALSE(IntersectAABBAABB(box, AABB(Vector3f(2, 0, 0), Vector3f(1, 1, 1))));
    EXPECT_TRUE(IntersectAABBAABB(box, AABB(Vector3f(1.9f, 0, 0), Vector3f(1, 1, 1))));
    EXPECT_EQ(SqrDistancePointAABB(Vector3f(0.5f, 0.5f, 0.5f), box), 0.0f);
    // The point is 2 outside in x, level in y and 1 outside in z, so 4 + 0 + 1 = 5.
    EXPECT_EQ(SqrDistancePointAABB(Vector3f(3, 0, 2), box), 5.0f);
}

TEST(AABB, FrustumPlanesAndMask)
{
    Matrix4x4f ortho;
    ortho.SetOrtho(-10, 10, -10, 10, 0, 100);
    Plane planes[6];
    ExtractProjectionPlanes(ortho, planes);
    // The view looks along negative z, so z = -50 is halfway between the near and far distances.
    // The three boxes differ only in x, against a left plane at x = -10.
    AABB inside(Vector3f(0, 0, -50), Vector3f(1, 1, 1));
    AABB leftOfFrustum(Vector3f(-20, 0, -50), Vector3f(1, 1, 1));
    AABB straddling(Vector3f(-10, 0, -50), Vector3f(1, 1, 1));
    EXPECT_TRUE(IntersectAABBFrustum(inside, planes));
    EXPECT_FALSE(IntersectAABBFrustum(leftOfFrustum, planes));
    EXPECT_TRUE(IntersectAABBFrustum(straddling, planes));
    EXPECT_TRUE(IsAABBInsidePlanes(inside, planes, 6));
    // The straddling box passes the intersection test but not this one, which needs the whole box
    // on the inner side of the planes.
    EXPECT_FALSE(IsAABBInsidePlanes(straddling, planes, 6));
    // Without the left plane's bit the box is no longer culled.
    EXPECT_TRUE(IntersectAABBFrustumMasked(leftOfFrustum, planes, 0x3F & ~(1u << kPlaneFrustumLeft)));
    // With only the left plane selected, the box is still rejected, so that plane alone does the
    // culling.
    EXPECT_FALSE(IntersectAABBFrustumMasked(leftOfFrustum, planes, 1u << kPlaneFrustumLeft));
}

TEST(AABB, RobustFarPlaneSurvivesHugeAndTinyComponents)
{
    // Row 3 - row 2 is the far plane: (3e20, 4e20, 5e-17, 5e20), whose squared length
    // overflows a float; the component below 1e-16 counts as zero.
    Matrix4x4f m;
    m.SetIdentity();
    m.Get(2, 0) = -3e20f;
    m.Get(2, 1) = -4e20f;
    m.Get(2, 2) = -5e-17f;
    m.Get(2, 3) = -5e20f;
    // Row 3 must be all zeros, so that row 3 - row 2 is exactly the negated row 2.
    m.Get(3, 2) = 0.0f;
    m.Get(3, 3) = 0.0f;
    Plane robust[6];
    ExtractProjectionPlanesRobust(m, robust);
    const Plane& far = robust[kPlaneFrustumFar];
    // The normal has length 5e20, a 3-4-5 triangle, so dividing gives 0.6 and 0.8, and the
    // distance 5e20 becomes 1.
    EXPECT_FLOAT_EQ(0.6f, far.normal.x);
    EXPECT_FLOAT_EQ(0.8f, far.normal.y);
    EXPECT_EQ(0.0f, far.normal.z);
    EXPECT_FLOAT_EQ(1.0f, far.distance);
    // The other planes are the plain ones.
    Plane plain[6];
    ExtractProjectionPlanes(m, plain);
    // The far plane's index is the loop bound, so the comparison covers the planes with lower
    // indices.
    for (int i = 0; i < kPlaneFrustumFar; ++i)
    {
        EXPECT_EQ(plain[i].normal, robust[i].normal);
        EXPECT_EQ(plain[i].distance, robust[i].distance);
    }
}

TEST(Rect, IntersectAndRounding)
{
    Rectf r(0, 0, 10, 10);
    r.Intersect(Rectf(5, -5, 10, 10));
    // In x, 0..10 meets 5..15 and leaves 5..10; in y, 0..10 meets -5..5 and leaves 0..5.
    EXPECT_EQ(r, Rectf(5, 0, 5, 5));
    Rectf apart(0, 0, 1, 1);
    apart.Intersect(Rectf(5, 5, 1, 1));
    // Rectangles that don't meet must give a size of zero, not the negative size a plain
    // subtraction of the edges would leave.
    EXPECT_EQ(apart.width, 0.0f);
    EXPECT_EQ(apart.height, 0.0f);

    // Edges are rounded, not sizes. The width 1.2 alone would round to 1, but the edges 0.4 and
    // 1.6 go to 0 and 2, so the width is 2.
    RectInt ri = RoundRectToRectInt(Rectf(0.4f, 0.6f, 1.2f, 1.2f));
    EXPECT_EQ(ri, RectInt(0, 1, 2, 1)); // right edge 1.6 -> 2, top edge 1.8 -> 2
}

// The frustum planes are built four at a time; each must be bit for bit the plane the
// one-at-a-time steps give (the culling results and the shaders' clip planes depend on it),
// also for the planes of zero length Normalize leaves alone and for values out of range.
TEST(AABB, FrustumPlanesAreBitForBitThePlanesNormalizedOneByOne)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Matrix4x4f view;
    view.SetTRS(Vector3f(3.5f, -2.25f, 17.0f), AxisAngleToQuaternion(Normalize(Vector3f(1, 2, 3)), 0.7f),
                Vector3f(1, 1, 1));
    Matrix4x4f perspective, ortho, offAxis, zeroRows, tiny, huge, odd;
    perspective.SetPerspective(60.0f, 16.0f / 9.0f, 0.3f, 1000.0f);
    ortho.SetOrtho(-8.0f, 8.0f, -4.5f, 4.5f, -1.0f, 50.0f);
    offAxis.SetFrustum(-0.1f, 0.3f, -0.2f, 0.05f, 0.1f, 1e6f);
    // Rows 3 and 0 equal: the left plane has zero length.
    zeroRows.SetIdentity();
    // Row 3 becomes (1, 0, 0, 0), the same as row 0, so r3 - r0, entry 1 of the rows below, is all
    // zeros.
    zeroRows.Get(3, 0) = 1.0f;
    zeroRows.Get(3, 3) = 0.0f;
    tiny.SetIdentity();
    huge.SetIdentity();
    odd.SetIdentity();
    for (int i = 0; i < 16; ++i)
    {
        // Squares of the tiny values are too small for a float and squares of the huge ones too
        // large, so both ends of the length calculation are reached.
        tiny.m_Data[i] = 1e-30f * float(i + 1);
        huge.m_Data[i] = 3e19f * float(16 - i);
    }
    odd.Get(0, 0) = inf;
    odd.Get(1, 2) = nan;
    odd.Get(2, 1) = -0.0f;
    const struct
    {
        const char* name;
        Matrix4x4f m;
    } cases[] = {{"perspective", perspective},      {"perspective x view", perspective * view},
                 {"ortho x view", ortho * view},    {"off-axis, far away", offAxis * view},
                 {"a zero-length plane", zeroRows}, {"denormal lengths", tiny},
                 {"lengths that overflow", huge},   {"infinity, NaN, -0", odd}};
    for (const auto& c : cases)
    {
        Plane planes[6];
        ExtractProjectionPlanes(c.m, planes);
        const Vector4f r0 = c.m.GetRow(0), r1 = c.m.GetRow(1), r2 = c.m.GetRow(2), r3 = c.m.GetRow(3);
        // The order here must match the order in which ExtractProjectionPlanes writes its planes,
        // because they are compared by index.
        const Vector4f rows[6] = {r3 + r0, r3 - r0, r3 + r1, r3 - r1, r3 + r2, r3 - r2};
        for (int i = 0; i < 6; ++i)
        {
            Plane expected;
            expected.SetABCD(rows[i].x, rows[i].y, rows[i].z, rows[i].w);
            expected.Normalize();
            // Compares bytes because == would reject equal NaNs and accept 0 in place of -0.
            EXPECT_EQ(0, std::memcmp(&expected, &planes[i], sizeof(Plane))) << c.name << ", plane " << i;
        }
    }
}
