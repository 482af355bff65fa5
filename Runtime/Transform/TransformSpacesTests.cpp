/*
 * Checks the space conversions and setters of Transform on small hierarchies whose world values
 * can be worked out by hand. Each test builds its transforms through the fixture, sets local
 * values and compares the world results, or goes the other way and reads back what a world setter
 * stored. Approximate helpers serve computed values, while exact comparison is kept for cases
 * where a value must be stored or returned unaltered. Signs of scales, zero scales and degenerate
 * rotations get cases of their own, because there the conversions for points, directions and
 * rotations differ.
 */
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformTestFixture.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace TransformTest;

namespace
{
    const float kPi = 3.14159265358979f;

    ::testing::AssertionResult Near(const Vector3f& a, const Vector3f& b, float eps = 1e-4f)
    {
        // The tolerance applies to each component separately and includes the limit. A NaN in
        // either vector makes the comparisons false and so fails the check.
        if (std::fabs(a.x - b.x) <= eps && std::fabs(a.y - b.y) <= eps && std::fabs(a.z - b.z) <= eps)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "(" << a.x << ", " << a.y << ", " << a.z << ") != (" << b.x << ", " << b.y << ", " << b.z << ")";
    }

    ::testing::AssertionResult SameRotation(const Quaternionf& a, const Quaternionf& b, float eps = 1e-4f)
    {
        if (CompareApproximately(a, b, eps))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ", " << a.w << ") != ("
                                             << b.x << ", " << b.y << ", " << b.z << ", " << b.w << ")";
    }

    // Reference rotation computed with the standard sine and cosine, independently of the code
    // under test. The angle is in radians, and the axis may have any length except zero.
    Quaternionf AxisAngle(Vector3f axis, float angle)
    {
        axis = Normalize(axis);
        float s = std::sin(angle * 0.5f);
        return Quaternionf(axis.x * s, axis.y * s, axis.z * s, std::cos(angle * 0.5f));
    }

    class TransformSpacesTest : public Fixture
    {
      protected:
        // A at (1, 0, 0) scaled 2; B at local (1, 0, 0) turned 90 degrees about
        // y; C at local (0, 0, 1) scaled (1, 2, 3).
        void BuildChain()
        {
            a = Make("A");
            b = Make("B", a);
            c = Make("C", b);
            a->SetLocalPosition(Vector3f(1, 0, 0));
            a->SetLocalScale(Vector3f(2, 2, 2));
            b->SetLocalPosition(Vector3f(1, 0, 0));
            b->SetLocalRotation(AxisAngle(Vector3f(0, 1, 0), kPi / 2));
            c->SetLocalPosition(Vector3f(0, 0, 1));
            c->SetLocalScale(Vector3f(1, 2, 3));
        }
        Transform* a = nullptr;
        Transform* b = nullptr;
        Transform* c = nullptr;
    };

    TEST_F(TransformSpacesTest, ThreeLevelWorldValues)
    {
        BuildChain();
        EXPECT_TRUE(Near(a->GetPosition(), Vector3f(1, 0, 0)));
        // A scales B's offset: 1 + 2 * 1 = 3.
        EXPECT_TRUE(Near(b->GetPosition(), Vector3f(3, 0, 0)));
        // B's quarter turn about y takes C's offset (0, 0, 1) to (1, 0, 0), and A doubles it: 3 +
        // 2 = 5.
        EXPECT_TRUE(Near(c->GetPosition(), Vector3f(5, 0, 0)));
        EXPECT_TRUE(SameRotation(c->GetRotation(), AxisAngle(Vector3f(0, 1, 0), kPi / 2)));
        // A's uniform 2 multiplies C's (1, 2, 3) to (2, 4, 6). B's turn adds no shear because the
        // scale above it is uniform.
        EXPECT_TRUE(Near(c->GetWorldScaleLossy(), Vector3f(2, 4, 6)));

        Matrix4x4f world = c->GetLocalToWorldMatrix();
        EXPECT_TRUE(Near(world.GetPosition(), Vector3f(5, 0, 0)));
        // Local x (scaled 1 * 2) ends up along world -z.
        EXPECT_TRUE(Near(world.MultiplyVector3(Vector3f(1, 0, 0)), Vector3f(0, 0, -2)));
        Matrix4x4f inverse = c->GetWorldToLocalMatrix();
        Matrix4x4f product = world * inverse;
        EXPECT_TRUE(CompareApproximately4x4(product, Matrix4x4f::identity, 1e-4f));

        Vector3f p(0.5f, -1, 2);
        EXPECT_TRUE(Near(c->TransformPoint(p), world.MultiplyPoint3(p)));
        EXPECT_TRUE(Near(c->InverseTransformPoint(c->TransformPoint(p)), p));
        Vector3f d = c->TransformDirection(Vector3f(1, 0, 0));
        // Same axis as in the matrix check above, but with length 1 instead of 2, since directions
        // ignore the size of scales.
        EXPECT_TRUE(Near(d, Vector3f(0, 0, -1)));
        EXPECT_TRUE(Near(c->InverseTransformDirection(d), Vector3f(1, 0, 0)));

        Matrix4x4f noScale = c->GetLocalToWorldMatrixNoScale();
        // Without scale the local x axis is one unit along world -z, starting at C's position (5,
        // 0, 0).
        EXPECT_TRUE(Near(noScale.MultiplyPoint3(Vector3f(1, 0, 0)), Vector3f(5, 0, -1)));
        EXPECT_TRUE(Near(c->GetWorldToLocalMatrixNoScale().MultiplyPoint3(Vector3f(5, 0, -1)), Vector3f(1, 0, 0)));
    }

    TEST_F(TransformSpacesTest, WorldSettersRoundTrip)
    {
        BuildChain();
        Quaternionf q = AxisAngle(Vector3f(1, 2, 3), 0.7f);
        c->SetPosition(Vector3f(-2, 4, 1));
        EXPECT_TRUE(Near(c->GetPosition(), Vector3f(-2, 4, 1)));
        b->SetRotation(q);
        EXPECT_TRUE(SameRotation(b->GetRotation(), q));
        // C's parent now has the rotation set just before, so both the position and the rotation
        // must be converted through the changed parent.
        c->SetPositionAndRotation(Vector3f(1, 1, 1), q);
        EXPECT_TRUE(Near(c->GetPosition(), Vector3f(1, 1, 1)));
        EXPECT_TRUE(SameRotation(c->GetRotation(), q));

        // A root stores the value unchanged.
        a->SetPosition(Vector3f(0.25f, 0.5f, 0.75f));
        // Compared exactly, because the root slot takes the world value without any conversion
        // that could round it.
        EXPECT_EQ(a->GetLocalPosition(), Vector3f(0.25f, 0.5f, 0.75f));
    }

    TEST_F(TransformSpacesTest, ScaledParentPointConversions)
    {
        Transform* parent = Make("P");
        parent->SetLocalPosition(Vector3f(1, 0, 0));
        parent->SetLocalScale(Vector3f(2, 2, 2));
        Transform* child = Make("Q", parent);
        child->SetLocalPosition(Vector3f(1, 0, 0));
        EXPECT_TRUE(Near(child->GetPosition(), Vector3f(3, 0, 0)));
        // Inverse of the line above: (3 - 1) / 2 = 1.
        EXPECT_TRUE(Near(parent->InverseTransformPoint(Vector3f(3, 0, 0)), Vector3f(1, 0, 0)));

        parent->SetLocalScale(Vector3f(0, 1, 1));
        Vector3f local = parent->InverseTransformPoint(Vector3f(5, 2, 3));
        // A zero scale has no inverse. The conversion has to give exactly 0 on that axis, not
        // infinity or NaN, while the other axes convert normally: (5 - 1, 2, 3) gives (0, 2, 3).
        EXPECT_EQ(local.x, 0.0f);
        EXPECT_TRUE(Near(local, Vector3f(0, 2, 3)));
    }

    TEST_F(TransformSpacesTest, NegativeScaleMirrorsRotationAndType)
    {
        Transform* p1 = Make("P1");
        Transform* p2 = Make("P2", p1);
        Transform* child = Make("K", p2);
        Quaternionf q = AxisAngle(Vector3f(1, 1, 1), 0.5f);
        child->SetLocalRotation(q);
        p2->SetLocalScale(Vector3f(-1, 1, 1));
        Quaternionf world = child->GetRotation();
        // Mirroring along x keeps the x and w parts of the quaternion and negates y and z.
        EXPECT_NEAR(world.x, q.x, 1e-6f);
        EXPECT_NEAR(world.y, -q.y, 1e-6f);
        EXPECT_NEAR(world.z, -q.z, 1e-6f);
        EXPECT_NEAR(world.w, q.w, 1e-6f);
        EXPECT_TRUE(child->GetTransformType() & kOddNegativeScaleTransformType);
        p1->SetLocalScale(Vector3f(-1, 1, 1));
        // Two mirrored ancestors cancel out: the combined type looks at whether the number of
        // negative scales is odd, not at whether there are any.
        EXPECT_FALSE(child->GetTransformType() & kOddNegativeScaleTransformType);

        // A mirrored parent's lossy scale keeps the sign on x.
        p1->SetLocalScale(Vector3f(1, 1, 1));
        p2->SetLocalScale(Vector3f(-2, 3, 1));
        child->SetLocalRotation(Quaternionf::identity());
        EXPECT_TRUE(Near(child->GetWorldScaleLossy(), Vector3f(-2, 3, 1)));
    }

    // Covers unit, uniform and non-uniform scales. One negative component gives 6, but two give 2,
    // so the bit of value 4 follows an odd number of negative signs. The last case lies within
    // tolerance of 1 and counts as unscaled.
    TEST_F(TransformSpacesTest, TypeFlagsOfScales)
    {
        struct Case
        {
            Vector3f scale;
            uint8_t flags;
        };
        const Case cases[] = {{Vector3f(1, 1, 1), 0},  {Vector3f(2, 2, 2), 1},   {Vector3f(1, 2, 1), 2},
                              {Vector3f(-1, 1, 1), 6}, {Vector3f(-1, -1, 1), 2}, {Vector3f(1.00001f, 1, 1), 0}};
        for (const Case& c : cases)
            EXPECT_EQ(ComputeTransformTypeFlags(c.scale), c.flags) << c.scale.x << " " << c.scale.y << " " << c.scale.z;
    }

    // A scale of -0 mirrors rotations and the type flags (its sign bit is set)
    // but not directions, which flip only on components below zero; directions
    // never take the scale's magnitude.
    TEST_F(TransformSpacesTest, NegativeZeroScaleMirrorsRotationsButNotDirections)
    {
        Transform* parent = Make("P");
        Transform* child = Make("K", parent);
        Quaternionf q = AxisAngle(Vector3f(1, 1, 1), 0.5f);
        child->SetLocalRotation(q);
        // A plain 0 would not do here, as only the sign bit distinguishes the two behaviours
        // checked below.
        parent->SetLocalScale(Vector3f(-0.0f, 1, 1));

        Quaternionf world = child->GetRotation();
        EXPECT_NEAR(world.x, q.x, 1e-6f);
        EXPECT_NEAR(world.y, -q.y, 1e-6f);
        EXPECT_NEAR(world.z, -q.z, 1e-6f);
        EXPECT_NEAR(world.w, q.w, 1e-6f);
        EXPECT_EQ(ComputeTransformTypeFlags(Vector3f(-0.0f, 1, 1)), 6);
        EXPECT_TRUE(child->GetTransformType() & kOddNegativeScaleTransformType);

        child->SetLocalRotation(Quaternionf::identity());
        // The direction code tests for values below zero, and -0 is not below zero, so x keeps its
        // sign both ways.
        EXPECT_TRUE(Near(child->TransformDirection(Vector3f(1, 0, 0)), Vector3f(1, 0, 0)));
        EXPECT_TRUE(Near(child->InverseTransformDirection(Vector3f(1, 0, 0)), Vector3f(1, 0, 0)));

        parent->SetLocalScale(Vector3f(-2, 3, 1));
        // Only the sign of -2 shows up. Had the magnitudes been used, the result would be (-2, 3,
        // 0).
        EXPECT_TRUE(Near(child->TransformDirection(Vector3f(1, 1, 0)), Vector3f(-1, 1, 0)));
        EXPECT_TRUE(Near(child->InverseTransformDirection(Vector3f(-1, 1, 0)), Vector3f(1, 1, 0)));
    }

    // The zero quaternion has no direction to normalize and falls back to the identity; (0, 0, 0,
    // 2) is merely too long and becomes the identity by normalizing. Both are compared exactly.
    TEST_F(TransformSpacesTest, DegenerateRotationsBecomeIdentity)
    {
        Transform* t = Make("T");
        t->SetLocalRotation(Quaternionf(0, 0, 0, 0));
        EXPECT_EQ(t->GetLocalRotation(), Quaternionf::identity());
        t->SetLocalRotation(Quaternionf(0, 0, 0, 2));
        EXPECT_EQ(t->GetLocalRotation(), Quaternionf::identity());
    }

    TEST_F(TransformSpacesTest, WorldPositionStaysUnderScaledParent)
    {
        Transform* parent = Make("P");
        parent->SetLocalPosition(Vector3f(3, -1, 2));
        // The parent's scale is uniform on purpose. With an uneven scale and different rotations
        // the world scale would contain shear, which a local scale cannot reproduce.
        parent->SetLocalScale(Vector3f(2, 2, 2));
        parent->SetLocalRotation(AxisAngle(Vector3f(0, 0, 1), 0.3f));
        Transform* t = Make("T");
        t->SetLocalPosition(Vector3f(1, 2, 3));
        t->SetLocalRotation(AxisAngle(Vector3f(1, 0, 0), 0.4f));
        t->SetLocalScale(Vector3f(4, 4, 4));
        Vector3f position = t->GetPosition();
        Quaternionf rotation = t->GetRotation();
        Vector3f lossy = t->GetWorldScaleLossy();

        // An assertion rather than an expectation, since the checks that follow mean nothing if
        // the parent was not set.
        ASSERT_TRUE(t->SetParent(parent, Transform::kWorldPositionStays));
        EXPECT_TRUE(Near(t->GetPosition(), position));
        EXPECT_TRUE(SameRotation(t->GetRotation(), rotation));
        EXPECT_TRUE(Near(t->GetWorldScaleLossy(), lossy));
        // The world scale of 4 is kept below a parent scaled 2, so the local scale must become 4 /
        // 2 = 2. Detaching again brings it back to 4.
        EXPECT_TRUE(Near(t->GetLocalScale(), Vector3f(2, 2, 2)));

        ASSERT_TRUE(t->SetParent(nullptr, Transform::kWorldPositionStays));
        EXPECT_TRUE(Near(t->GetLocalPosition(), position));
        EXPECT_TRUE(Near(t->GetLocalScale(), Vector3f(4, 4, 4)));
    }

    TEST_F(TransformSpacesTest, LookAtAndRotateAround)
    {
        Transform* t = Make("T");
        t->LookAt(Vector3f(5, 0, 0), Vector3f(0, 1, 0));
        EXPECT_TRUE(Near(t->TransformDirection(Vector3f(0, 0, 1)), Vector3f(1, 0, 0)));
        // Straight up: the look rotation fails, the from-to rotation takes over.
        t->LookAt(Vector3f(0, 3, 0), Vector3f(0, 1, 0));
        EXPECT_TRUE(Near(t->TransformDirection(Vector3f(0, 0, 1)), Vector3f(0, 1, 0)));
        Quaternionf before = t->GetLocalRotation();
        // Looking at its own position gives a zero-length direction, for which LookAt returns
        // before writing. The rotation must therefore stay exactly the same.
        t->LookAt(t->GetPosition(), Vector3f(0, 1, 0));
        EXPECT_EQ(t->GetLocalRotation(), before);

        Transform* u = Make("U");
        // The axis has length 2 to show that it is normalized: the turn must be a quarter, not a
        // half. The check after it allows a wider tolerance, as the turn is built with FastSinCos.
        EXPECT_TRUE(u->RotateAroundInternal(Vector3f(0, 2, 0), kPi / 2));
        EXPECT_TRUE(Near(u->TransformDirection(Vector3f(0, 0, 1)), Vector3f(1, 0, 0), 1e-3f));
        // A zero axis leads to the identity turn, so the stored rotation stays equal and the call
        // reports no change.
        EXPECT_FALSE(u->RotateAroundInternal(Vector3f(0, 0, 0), 1.0f));
    }

} // namespace
