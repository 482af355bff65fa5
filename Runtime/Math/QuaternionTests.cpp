/*
 * Checks the quaternion conversions against hand-built reference values and by round trips: Euler
 * angles in six rotation orders, 3x3 matrices, axis-angle, look and from-to rotations, and slerp.
 * The anonymous namespace supplies the shared inputs and a reference matrix builder. The broad
 * Euler tests loop over every pairing of the order list with the angle table and compare rotations
 * rather than angles, since different triples can describe one rotation. The shared tables are
 * constant, so the tests do not depend on run order.
 */
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"

#include <gtest/gtest.h>

namespace
{
    const RotationOrder kQuatTestAllOrders[] = {kOrderXYZ, kOrderXZY, kOrderYZX, kOrderYXZ, kOrderZXY, kOrderZYX};

    // Rotation built by applying the three axis rotations one after the other,
    // first axis first, with matrices from std trig (independent of the
    // quaternion code under test).
    Matrix3x3f QuatTestEulerMatrix(const Vector3f& e, RotationOrder order)
    {
        // Indexed by the numeric value of RotationOrder, so the rows must follow the enum's
        // numbering. Each row lists axis indices in the sequence they are applied: row 4, {2, 0,
        // 1}, turns about z, then x, then y.
        static const int kAxes[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 2, 0}, {1, 0, 2}, {2, 0, 1}, {2, 1, 0}};
        static const Vector3f kAxisVectors[3] = {Vector3f::xAxis, Vector3f::yAxis, Vector3f::zAxis};
        // The loop relies on a default-constructed matrix being the identity.
        Matrix3x3f result;
        for (int i = 0; i < 3; ++i)
        {
            int axis = kAxes[order][i];
            Matrix3x3f r;
            r.SetAxisAngle(kAxisVectors[axis], e[axis]);
            // Each later rotation multiplies on the left, so the first axis in the row acts on a
            // vector first. For ZXY the product is Ry * Rx * Rz.
            result = r * result;
        }
        return result;
    }

    // q and -q give the same matrix, so comparing through this helper ignores the quaternion's
    // sign.
    Matrix3x3f QuatTestToMatrix(const Quaternionf& q)
    {
        Matrix3x3f m;
        QuaternionToMatrix(q, m);
        return m;
    }

    // The float nearest to pi/2, about 4e-8 above it, so the locked cases sit at the pole only to
    // within rounding.
    const float kQuatTestHalfPi = 1.5707964f;

    // Radians, stored as (x, y, z) whatever the order. Some angles exceed 90 degrees, so
    // QuaternionToEuler may return another triple for the same rotation.
    const Vector3f kQuatTestAngles[] = {
        {0.0f, 0.0f, 0.0f},
        {0.3f, -0.7f, 1.1f},
        {-2.5f, 0.4f, 3.0f},
        {1.0f, 2.0f, -1.5f},
        {3.1f, -3.1f, 0.2f},
        // Gimbal lock for every order: each axis at +-90 degrees in turn.
        {kQuatTestHalfPi, 0.4f, -0.9f},
        {-kQuatTestHalfPi, 0.4f, -0.9f},
        {0.4f, kQuatTestHalfPi, -0.9f},
        {0.4f, -kQuatTestHalfPi, -0.9f},
        {0.4f, -0.9f, kQuatTestHalfPi},
        {0.4f, -0.9f, -kQuatTestHalfPi},
    };
} // namespace

// Pins what an order's name means: its letters give the axes in application sequence. Covers 66
// combinations, 6 orders by 11 triples.
TEST(Quaternion, EulerToQuaternionAppliesAxesInTheOrdersSequence)
{
    for (RotationOrder order : kQuatTestAllOrders)
        for (const Vector3f& e : kQuatTestAngles)
        {
            Matrix3x3f expected = QuatTestEulerMatrix(e, order);
            Matrix3x3f actual = QuatTestToMatrix(EulerToQuaternion(e, order));
            EXPECT_TRUE(CompareApproximately(expected, actual, 1e-5f))
                << "order " << order << " angles " << e.x << ", " << e.y << ", " << e.z;
        }
}

// Pins the product convention: the right-hand quaternion acts first, so z, applied first, stands
// last.
TEST(Quaternion, OrderZXYIsQyQxQz)
{
    Vector3f e(0.3f, -1.2f, 2.0f);
    Quaternionf qx(std::sin(e.x / 2), 0, 0, std::cos(e.x / 2));
    Quaternionf qy(0, std::sin(e.y / 2), 0, std::cos(e.y / 2));
    Quaternionf qz(0, 0, std::sin(e.z / 2), std::cos(e.z / 2));
    Quaternionf expected = (qy * qx) * qz;
    Quaternionf q = EulerToQuaternion(e, kOrderZXY);
    // Checked per component, so the sign is pinned too; -q would fail here although it is the same
    // rotation.
    EXPECT_NEAR(q.x, expected.x, 1e-6f);
    EXPECT_NEAR(q.y, expected.y, 1e-6f);
    EXPECT_NEAR(q.z, expected.z, 1e-6f);
    EXPECT_NEAR(q.w, expected.w, 1e-6f);
}

// Euler -> quaternion -> matrix -> quaternion -> Euler -> quaternion gives the
// same rotation for every order, including the gimbal-locked angles.
TEST(Quaternion, EulerMatrixRoundTripForAllOrders)
{
    for (RotationOrder order : kQuatTestAllOrders)
        for (const Vector3f& e : kQuatTestAngles)
        {
            Quaternionf q0 = EulerToQuaternion(e, order);
            Quaternionf q1 = MatrixToQuaternion(QuatTestToMatrix(q0));
            EXPECT_TRUE(CompareApproximately(q0, q1, 1e-5f)) << "order " << order;
            Vector3f e2 = QuaternionToEuler(q1, order);
            Quaternionf q2 = EulerToQuaternion(e2, order);
            // Looser than the matrix leg's 1e-5 because near 90 degrees an angle is poorly
            // determined by its sine: an error of 6e-8 in a sine near 1 moves the angle by about
            // 3.5e-4.
            EXPECT_TRUE(CompareApproximately(QuatTestToMatrix(q0), QuatTestToMatrix(q2), 2e-3f))
                << "order " << order << " angles " << e.x << ", " << e.y << ", " << e.z << " -> " << e2.x << ", "
                << e2.y << ", " << e2.z;
        }
}

TEST(Quaternion, QuaternionToEulerRecoversAnglesAwayFromGimbalLock)
{
    // All three angles lie inside +-90 degrees, so whichever axis is in the middle the triple is
    // unique and can be compared directly.
    Vector3f e(0.3f, -0.7f, 1.1f);
    for (RotationOrder order : kQuatTestAllOrders)
    {
        Vector3f back = QuaternionToEuler(EulerToQuaternion(e, order), order);
        EXPECT_TRUE(CompareApproximately(back, e, 1e-5f)) << "order " << order;
    }
}

// At the pole only a combination of the first and last angles is determined, so how it is split
// between them is a convention.
TEST(Quaternion, GimbalLockPutsFirstAppliedAngleToZero)
{
    // Order ZXY applies z first; with x at 90 degrees z folds into y.
    Vector3f e = QuaternionToEuler(EulerToQuaternion(Vector3f(kQuatTestHalfPi, 0.5f, 0.25f), kOrderZXY), kOrderZXY);
    EXPECT_NEAR(e.x, kQuatTestHalfPi, 2e-3f);
    // Compared exactly: the locked angle has to be set to 0, not just come out small.
    EXPECT_EQ(e.z, 0.0f);
}

TEST(Quaternion, InvalidOrdersGiveIdentityAndZeroAngles)
{
    // 6 and 7 lie just past the six orders. Neither input is neutral, so identity and zero here
    // show the fallback at work.
    Quaternionf q = EulerToQuaternion(Vector3f(1, 2, 3), (RotationOrder)6);
    EXPECT_EQ(q, Quaternionf::identity());
    EXPECT_EQ(QuaternionToEuler(Normalize(Quaternionf(0.1f, 0.2f, 0.3f, 0.9f)), (RotationOrder)7), Vector3f::zero);
}

// One rotation per branch of MatrixToQuaternion: positive trace, and each of
// the three diagonal elements as the largest.
TEST(Quaternion, MatrixToQuaternionEachBranch)
{
    struct Case
    {
        Vector3f axis;
        float angle;
    };
    // The trace is 1 + 2 * cos(angle): about 2.76 for 0.5 and -0.98 for 3.0. With a negative trace
    // the largest axis component gives the largest diagonal element, which selects the branch.
    const Case cases[] = {
        {Vector3f(0.2f, 0.9f, -0.3f), 0.5f},  // trace > 0
        {Vector3f(1.0f, 0.1f, 0.05f), 3.0f},  // m00 largest
        {Vector3f(0.1f, 1.0f, -0.05f), 3.0f}, // m11 largest
        {Vector3f(0.05f, -0.1f, 1.0f), 3.0f}, // m22 largest
        {Vector3f(0.0f, 0.0f, 1.0f), kPI},    // exact half turn
    };
    for (const Case& c : cases)
    {
        Vector3f axis = Normalize(c.axis);
        // Built from the half-angle formula so the check does not lean on AxisAngleToQuaternion.
        Quaternionf expected(axis.x * std::sin(c.angle / 2), axis.y * std::sin(c.angle / 2),
                             axis.z * std::sin(c.angle / 2), std::cos(c.angle / 2));
        Matrix3x3f m;
        m.SetAxisAngle(axis, c.angle);
        Quaternionf q = MatrixToQuaternion(m);
        EXPECT_NEAR(Magnitude(q), 1.0f, 1e-6f);
        EXPECT_TRUE(CompareApproximately(q, expected, 1e-6f)) << c.angle;
    }
}

TEST(Quaternion, LookRotationDegenerateInputsReturnFalseAndLeaveOutput)
{
    struct Case
    {
        Vector3f forward, up;
    };
    // The second forward is perpendicular to its up and is rejected for its length alone; the next
    // three are parallel or antiparallel to up, which leaves the roll undetermined.
    const Case cases[] = {
        {Vector3f(0, 0, 0), Vector3f(0, 1, 0)}, {Vector3f(0, 0.000001f, 0), Vector3f(0, 0, 1)},
        {Vector3f(0, 2, 0), Vector3f(0, 1, 0)}, {Vector3f(0, -3, 0), Vector3f(0, 1, 0)},
        {Vector3f(1, 1, 1), Vector3f(2, 2, 2)}, {Vector3f(0, 0, 1), Vector3f(0, 0, 0)},
    };
    for (const Case& c : cases)
    {
        // A recognisable non-unit value, so a write on the failure path shows up in the exact
        // comparison.
        Quaternionf out(1, 2, 3, 4);
        EXPECT_FALSE(LookRotationToQuaternion(c.forward, c.up, &out));
        EXPECT_EQ(out, Quaternionf(1, 2, 3, 4));
    }
}

TEST(Quaternion, LookRotationAlignsForwardAndUp)
{
    const Vector3f forwards[] = {Vector3f(1, 0, 0), Vector3f(0, 0, -1), Vector3f(3, -2, 5), Vector3f(0, 0, 1)};
    // Neither unit length nor perpendicular to any of the forwards: up only picks the roll, while
    // forward is matched exactly.
    Vector3f up(0.1f, 1.0f, 0.2f);
    for (const Vector3f& f : forwards)
    {
        Quaternionf q;
        // ASSERT rather than EXPECT, since the checks below mean nothing without a valid q.
        ASSERT_TRUE(LookRotationToQuaternion(f, up, &q));
        EXPECT_TRUE(CompareApproximately(RotateVectorByQuat(q, Vector3f::zAxis), Normalize(f), 1e-5f));
        Vector3f y = RotateVectorByQuat(q, Vector3f::yAxis);
        EXPECT_NEAR(Dot(y, Normalize(f)), 0.0f, 1e-5f);
        EXPECT_GT(Dot(y, up), 0.0f);
    }
}

TEST(Quaternion, FromToRotationHandlesOppositeAndEqualVectors)
{
    const Vector3f froms[] = {Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1), Normalize(Vector3f(1, 2, 3)),
                              Normalize(Vector3f(-0.2f, 0.1f, 0.9f))};
    for (const Vector3f& from : froms)
    {
        // For the opposite and equal targets the cross product with from vanishes, so it cannot
        // supply a rotation axis.
        const Vector3f targets[] = {-from, from, Normalize(Vector3f(from.y + 0.3f, -from.x, from.z + 0.5f))};
        for (const Vector3f& to : targets)
        {
            Matrix3x3f m = FromToRotationMatrix(from, to);
            EXPECT_TRUE(CompareApproximately(m.MultiplyVector3(from), to, 1e-5f));
            // Determinant +1 rules out a reflection, which could also carry from onto to; together
            // with m * mt = identity it proves a proper rotation.
            EXPECT_NEAR(m.GetDeterminant(), 1.0f, 1e-5f);
            Matrix3x3f mt = m;
            mt.Transpose();
            EXPECT_TRUE(CompareApproximately(m * mt, Matrix3x3f::identity, 1e-5f));
        }
    }
}

TEST(Quaternion, SlerpEndpointsShortestArcAndMidpoint)
{
    Quaternionf a = Quaternionf::identity();
    Quaternionf b = AxisAngleToQuaternion(Vector3f::yAxis, kHalfPI);
    EXPECT_TRUE(CompareApproximately(Quaternionf::Slerp(a, b, 0.0f), a, 1e-6f));
    EXPECT_TRUE(CompareApproximately(Quaternionf::Slerp(a, b, 1.0f), b, 1e-6f));
    Quaternionf mid = Quaternionf::Slerp(a, b, 0.5f);
    EXPECT_NEAR(AngularDistance(mid, a), kHalfPI / 2, 1e-4f);
    // -b is the same rotation; the interpolation must still take the short way.
    Quaternionf midNeg = Quaternionf::Slerp(a, -b, 0.5f);
    EXPECT_TRUE(CompareApproximately(midNeg, mid, 1e-6f));
    // Close rotations take the normalised linear path and stay unit length.
    Quaternionf c = AxisAngleToQuaternion(Vector3f::xAxis, 0.1f);
    // A plain linear blend would be too short here: with half angle 0.05 and t = 0.3 its length is
    // about 0.99974, well outside the tolerance.
    EXPECT_NEAR(Magnitude(Quaternionf::Slerp(a, c, 0.3f)), 1.0f, 1e-6f);
}

TEST(Quaternion, AxisAngleRoundTrip)
{
    Vector3f axis = Normalize(Vector3f(1, -2, 0.5f));
    Quaternionf q = AxisAngleToQuaternion(axis, 1.3f);
    Vector3f outAxis;
    float outAngle;
    QuaternionToAxisAngle(q, outAxis, outAngle);
    // (-axis, 2 * pi - angle) is the same rotation, so this also pins which of the two forms is
    // returned: the one with the angle below pi.
    EXPECT_TRUE(CompareApproximately(outAxis, axis, 1e-5f));
    EXPECT_NEAR(outAngle, 1.3f, 1e-5f);
}

TEST(Quaternion, EulerVectorFormAgreesWithScalarForm)
{
    for (RotationOrder order : kQuatTestAllOrders)
        for (const Vector3f& e : kQuatTestAngles)
        {
            Quaternionf q = EulerToQuaternion(e, order);
            Vector4f v = QuaternionToEulerVector(Vector4f(q.x, q.y, q.z, q.w), order);
            EXPECT_EQ(v.w, 0.0f);
            // Goes back through the scalar function, so the two forms must agree on the rotation
            // but not on the angles themselves.
            Quaternionf back = EulerToQuaternion(Vector3f(v.x, v.y, v.z), order);
            EXPECT_TRUE(CompareApproximately(QuatTestToMatrix(back), QuatTestToMatrix(q), 2e-3f)) << "order " << order;
        }
    EXPECT_EQ(QuaternionToEulerVector(Vector4f(0, 0, 0, 1), (RotationOrder)6), Vector4f(0, 0, 0, 0));
}
