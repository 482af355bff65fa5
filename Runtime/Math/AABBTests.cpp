#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Plane.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Rect.h"

#include <gtest/gtest.h>

TEST(AABB, TransformAABBIncludesRotationAndTranslation)
{
    AABB box(Vector3f(1, 0, 0), Vector3f(1, 1, 1));
    Matrix4x4f m;
    m.SetTR(Vector3f(10, 0, 0), AxisAngleToQuaternion(Vector3f::zAxis, kPI / 4));
    AABB out;
    TransformAABB(box, m, out);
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
    EXPECT_EQ(out.m_Min, Vector3f(2, -3, 1));
    EXPECT_EQ(out.m_Max, Vector3f(4, -1, 4));
    MinMaxAABB empty;
    EXPECT_FALSE(empty.IsValid());
    empty.Encapsulate(Vector3f(1, 2, 3));
    EXPECT_TRUE(empty.IsValid());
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
    EXPECT_EQ(SqrDistancePointAABB(Vector3f(3, 0, 2), box), 5.0f);
}

TEST(AABB, FrustumPlanesAndMask)
{
    Matrix4x4f ortho;
    ortho.SetOrtho(-10, 10, -10, 10, 0, 100);
    Plane planes[6];
    ExtractProjectionPlanes(ortho, planes);
    AABB inside(Vector3f(0, 0, -50), Vector3f(1, 1, 1));
    AABB leftOfFrustum(Vector3f(-20, 0, -50), Vector3f(1, 1, 1));
    AABB straddling(Vector3f(-10, 0, -50), Vector3f(1, 1, 1));
    EXPECT_TRUE(IntersectAABBFrustum(inside, planes));
    EXPECT_FALSE(IntersectAABBFrustum(leftOfFrustum, planes));
    EXPECT_TRUE(IntersectAABBFrustum(straddling, planes));
    EXPECT_TRUE(IsAABBInsidePlanes(inside, planes, 6));
    EXPECT_FALSE(IsAABBInsidePlanes(straddling, planes, 6));
    // Without the left plane's bit the box is no longer culled.
    EXPECT_TRUE(IntersectAABBFrustumMasked(leftOfFrustum, planes, 0x3F & ~(1u << kPlaneFrustumLeft)));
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
    m.Get(3, 2) = 0.0f;
    m.Get(3, 3) = 0.0f;
    Plane robust[6];
    ExtractProjectionPlanesRobust(m, robust);
    const Plane& far = robust[kPlaneFrustumFar];
    EXPECT_FLOAT_EQ(0.6f, far.normal.x);
    EXPECT_FLOAT_EQ(0.8f, far.normal.y);
    EXPECT_EQ(0.0f, far.normal.z);
    EXPECT_FLOAT_EQ(1.0f, far.distance);
    // The other planes are the plain ones.
    Plane plain[6];
    ExtractProjectionPlanes(m, plain);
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
    EXPECT_EQ(r, Rectf(5, 0, 5, 5));
    Rectf apart(0, 0, 1, 1);
    apart.Intersect(Rectf(5, 5, 1, 1));
    EXPECT_EQ(apart.width, 0.0f);
    EXPECT_EQ(apart.height, 0.0f);

    RectInt ri = RoundRectToRectInt(Rectf(0.4f, 0.6f, 1.2f, 1.2f));
    EXPECT_EQ(ri, RectInt(0, 1, 2, 1)); // right edge 1.6 -> 2, top edge 1.8 -> 2
}
