/*
 * Exercises the 4x4 matrix class and, at the end, the 3x3 pseudo-inverse, checking results against
 * hand-computed values or against a second route to the same answer. Composed transforms are
 * compared with explicit products and quaternion rotation, inverses with the identity, and
 * projections with known corners of their volume. Tolerances loosen where more rounding piles up.
 * The tests share no state, so they can run in any order.
 */
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Quaternion.h"

#include <gtest/gtest.h>

TEST(Matrix4x4, ColumnMajorLayoutAndSetTRS)
{
    Quaternionf q = Normalize(Quaternionf(0.1f, 0.7f, -0.2f, 0.6f));
    Vector3f t(1, 2, 3), s(2, 0.5f, -1.5f);
    Matrix4x4f m;
    m.SetTRS(t, q, s);
    // Element (row, column) sits at column * 4 + row, so the translation column starts at index
    // 12. Get takes the row first: Get(3, 0) must be 0, while swapped arguments would read index
    // 12 and give 1.
    EXPECT_EQ(m.m_Data[12], 1.0f);
    EXPECT_EQ(m.m_Data[13], 2.0f);
    EXPECT_EQ(m.m_Data[14], 3.0f);
    EXPECT_EQ(m.Get(3, 3), 1.0f);
    EXPECT_EQ(m.Get(3, 0), 0.0f);

    Matrix4x4f tm, rm, sm;
    tm.SetTranslate(t);
    QuaternionToMatrix(q, rm);
    sm.SetScale(s);
    // The rightmost factor acts first: scale, then rotate, then translate. The point check below
    // repeats that order without using a matrix product.
    EXPECT_TRUE(CompareApproximately4x4(m, tm * rm * sm, 1e-6f));
    Vector3f p(0.3f, -1, 2);
    EXPECT_TRUE(CompareApproximately(m.MultiplyPoint3(p), t + RotateVectorByQuat(q, Scale(s, p)), 1e-5f));
}

TEST(Matrix4x4, TRSDecomposition)
{
    Quaternionf q = Normalize(Quaternionf(-0.3f, 0.2f, 0.5f, 0.8f));
    Vector3f t(-4, 0.5f, 9);
    // No component may be zero, because the loop divides by each one. The negative x covers
    // mirroring, where the sign must come back on the same axis, and 0.01 beside 5 covers very
    // uneven scale.
    const Vector3f scales[] = {Vector3f(1, 1, 1), Vector3f(2, 3, 4), Vector3f(-2, 3, 4), Vector3f(0.01f, 5, 1)};
    for (const Vector3f& s : scales)
    {
        Matrix4x4f m;
        m.SetTRS(t, q, s);
        EXPECT_TRUE(CompareApproximately(m.GetPosition(), t, 1e-6f));
        EXPECT_TRUE(CompareApproximately(m.GetLossyScale(), s, 1e-4f));
        Matrix3x3f r(m);
        // The upper 3x3 is rotation times scale, so scaling by the reciprocals leaves a pure
        // rotation, which the quaternion conversion needs. For s = (-2, 3, 4) the factor -1/2 also
        // removes the mirroring.
        r.Scale(Vector3f(1 / s.x, 1 / s.y, 1 / s.z));
        EXPECT_TRUE(CompareApproximately(MatrixToQuaternion(r), q, 1e-5f));
    }
}

TEST(Matrix4x4, InvertFullOfSingularMatrixGivesZerosAndFalse)
{
    Matrix4x4f m;
    m.SetScale(Vector3f(1, 0, 1));
    Matrix4x4f out;
    EXPECT_FALSE(Matrix4x4f::Invert_Full(m, out));
    // A failed inversion still writes its output: callers that ignore the result get zeros, not
    // stale values.
    for (float v : out.m_Data)
        EXPECT_EQ(v, 0.0f);

    // Rank 3 with no zero row or column: two equal columns.
    const float data[16] = {1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 4, 2, 0, 1, 1};
    EXPECT_FALSE(Matrix4x4f::Invert_Full(Matrix4x4f(data), out));
}

TEST(Matrix4x4, InvertFullOfProjectionAndAliasing)
{
    Matrix4x4f p;
    // A perspective matrix has a bottom row other than (0, 0, 0, 1), so the affine inverses do not
    // apply to it.
    p.SetPerspective(60.0f, 1.5f, 0.3f, 1000.0f);
    Matrix4x4f inv;
    ASSERT_TRUE(Matrix4x4f::Invert_Full(p, inv));
    EXPECT_TRUE(CompareApproximately4x4(p * inv, Matrix4x4f::identity, 1e-4f));
    Matrix4x4f alias = p;
    // Source and destination are the same object, so the inverse must not overwrite elements it
    // has yet to read.
    ASSERT_TRUE(Matrix4x4f::Invert_Full(alias, alias));
    EXPECT_TRUE(CompareApproximately4x4(alias, inv, 1e-6f));
}

TEST(Matrix4x4, AffineInverses)
{
    Matrix4x4f m;
    m.SetTRS(Vector3f(1, -2, 3), Normalize(Quaternionf(0.2f, 0.3f, 0.1f, 0.9f)), Vector3f(2, 3, 0.5f));
    Matrix4x4f inv;
    ASSERT_TRUE(Matrix4x4f::InvertAffine(m, inv));
    EXPECT_TRUE(CompareApproximately4x4(m * inv, Matrix4x4f::identity, 1e-5f));
    Matrix4x4f inv3;
    ASSERT_TRUE(Matrix4x4f::Invert_General3D(m, inv3));
    // Two separate routines must agree on a well-conditioned matrix; its determinant is 2 * 3 *
    // 0.5 = 3.
    EXPECT_TRUE(CompareApproximately4x4(inv, inv3, 1e-5f));

    // Determinant 1e-15: too small for the fast affine inverse (det^2 < 1e-25),
    // still invertible by the general one.
    Matrix4x4f tiny;
    tiny.SetScale(Vector3f(1e-5f, 1e-5f, 1e-5f));
    tiny.SetPosition(Vector3f(1e-5f, 0, 0));
    EXPECT_FALSE(Matrix4x4f::InvertAffine(tiny, inv));
    // inv still held the good inverse from above, so zeros here prove that the failing call
    // overwrote it.
    for (float v : inv.m_Data)
        EXPECT_EQ(v, 0.0f);
    ASSERT_TRUE(Matrix4x4f::Invert_General3D(tiny, inv3));
    // The round trip takes (1, 2, 3) to (2e-5, 2e-5, 3e-5) and back, so the inverse has to undo
    // the tiny translation as well as the scale.
    EXPECT_TRUE(
        CompareApproximately(inv3.MultiplyPoint3(tiny.MultiplyPoint3(Vector3f(1, 2, 3))), Vector3f(1, 2, 3), 1e-4f));

    Matrix4x4f flat;
    flat.SetScale(Vector3f(1, 1, 0));
    EXPECT_FALSE(Matrix4x4f::Invert_General3D(flat, inv3));
}

TEST(Matrix4x4, MultiplyAffineMatchesFullProduct)
{
    Matrix4x4f a, b, out;
    a.SetTRS(Vector3f(1, 2, 3), Normalize(Quaternionf(0.1f, 0.2f, 0.3f, 0.9f)), Vector3f(1, 2, 1));
    b.SetTRS(Vector3f(-3, 0, 1), Normalize(Quaternionf(0.4f, -0.2f, 0.1f, 0.8f)), Vector3f(0.5f, 1, 3));
    // The shortcut may be compared with the full product because both inputs come from SetTRS and
    // so have the bottom row (0, 0, 0, 1).
    Matrix4x4f::MultiplyAffine(a, b, out);
    EXPECT_TRUE(CompareApproximately4x4(out, a * b, 1e-5f));
    Matrix4x4f c = a;
    // The operand is also the target; the product has to be formed from the old values throughout.
    c *= c;
    EXPECT_TRUE(CompareApproximately4x4(c, a * a, 1e-5f));
}

TEST(Matrix4x4, ProjectionsMapTheirVolumeToClipSpace)
{
    Matrix4x4f p;
    p.SetPerspective(90.0f, 2.0f, 1.0f, 100.0f);
    Vector3f out;
    // With a 90 degree vertical field of view the half height at near distance 1 is tan(45) = 1,
    // and aspect 2 makes the half width 2. The view looks down -z, so (2, 1, -1) is the top right
    // near corner.
    ASSERT_TRUE(p.PerspectiveMultiplyPoint3(Vector3f(2, 1, -1), out));
    EXPECT_TRUE(CompareApproximately(out, Vector3f(1, 1, -1), 1e-5f));
    ASSERT_TRUE(p.PerspectiveMultiplyPoint3(Vector3f(0, 0, -100), out));
    EXPECT_NEAR(out.z, 1.0f, 1e-5f);

    Matrix4x4f o;
    o.SetOrtho(-1, 3, 0, 2, 0.5f, 10);
    EXPECT_TRUE(CompareApproximately(o.MultiplyPoint3(Vector3f(-1, 0, -0.5f)), Vector3f(-1, -1, -1), 1e-5f));
    EXPECT_TRUE(CompareApproximately(o.MultiplyPoint3(Vector3f(3, 2, -10)), Vector3f(1, 1, 1), 1e-5f));

    Matrix4x4f f;
    // Half extents of 1 at near distance 1 again mean 90 degrees, so both ways of building the
    // projection must agree.
    f.SetFrustum(-1, 1, -1, 1, 1, 100);
    Matrix4x4f fp;
    fp.SetPerspective(90.0f, 1.0f, 1, 100);
    EXPECT_TRUE(CompareApproximately4x4(f, fp, 1e-5f));
}

TEST(Matrix4x4, ScaleType)
{
    struct Case
    {
        Vector3f scale;
        TransformType expected;
    };
    const Case cases[] = {{Vector3f(1, 1, 1), kNoScaleTransform},
                          {Vector3f(2, 2, 2), kUniformScaleTransform},
                          {Vector3f(2, 2, 3), kNonUniformScaleTransform},
                          {Vector3f(1, 1, 1.5f), kNonUniformScaleTransform}};
    for (const Case& c : cases)
    {
        Matrix4x4f m;
        // The rotation spreads the scale over the off-diagonal elements, so reading the diagonal
        // alone would misclassify these matrices.
        m.SetTRS(Vector3f(5, 5, 5), Normalize(Quaternionf(0.3f, 0.1f, 0.2f, 0.9f)), c.scale);
        EXPECT_EQ(ComputeScaleType(m, 1e-4f), c.expected);
    }
}

TEST(Matrix4x4, TransformPointsWithStride)
{
    struct Vertex
    {
        Vector3f p;
        float pad;
    };
    Vertex v[2] = {{Vector3f(1, 0, 0), 7}, {Vector3f(0, 1, 0), 8}};
    Matrix4x4f m;
    m.SetTranslate(Vector3f(1, 2, 3));
    // Transforms in place, stepping by the whole vertex rather than by the vector. The pad check
    // at the end catches a write that spills past the three floats of a point.
    TransformPoints3x4(m, &v[0].p, sizeof(Vertex), &v[0].p, sizeof(Vertex), 2);
    EXPECT_EQ(v[0].p, Vector3f(2, 2, 3));
    EXPECT_EQ(v[1].p, Vector3f(1, 3, 3));
    EXPECT_EQ(v[1].pad, 8.0f);
}

TEST(Matrix3x3, PseudoInverse)
{
    Vector3f cols[3] = {Vector3f(2, 0, 1), Vector3f(0, 3, 0), Vector3f(1, 1, 4)};
    Vector3f inv[3];
    // These columns have determinant 21, so the pseudo-inverse must equal the ordinary inverse.
    PseudoInverse3x3(cols, inv);
    Matrix3x3f a, b;
    a.SetBasis(cols[0], cols[1], cols[2]);
    b.SetBasis(inv[0], inv[1], inv[2]);
    EXPECT_TRUE(CompareApproximately(a * b, Matrix3x3f::identity, 1e-5f));

    // Rank 1: A A+ A = A must still hold and nothing blows up.
    Vector3f rank1[3] = {Vector3f(1, 2, 3), Vector3f(2, 4, 6), Vector3f(0, 0, 0)};
    PseudoInverse3x3(rank1, inv);
    a.SetBasis(rank1[0], rank1[1], rank1[2]);
    b.SetBasis(inv[0], inv[1], inv[2]);
    EXPECT_TRUE(CompareApproximately(a * b * a, a, 1e-4f));
}
