/*
 * Checks the cube-face projection and the triangle weights against values worked out by hand or by
 * a separate double-precision sum. The projection tests build small faces in memory, project them
 * with the axes from kFaces and compare coefficients, where index 0, 9 and 18 start red, green and
 * blue. They cover normalisation, texel layout, row stride and the sRGB curve. The triangle tests
 * cover each projection plane, points off the plane and a triangle without area.
 */
#include "Runtime/Lighting/SphericalHarmonicsProjection.h"

#include "Runtime/GfxDevice/Formats/Image.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
    // Orientation of one face: u points along increasing columns, v along increasing rows, and c
    // from the cube's centre to the middle of the face. A texel's direction is c + u * tu + v * tv
    // before normalising.
    struct Face
    {
        Vector3f u, v, c;
    };
    // The six cube faces (+X, -X, +Y, -Y, +Z, -Z).
    const Face kFaces[6] = {
        {Vector3f(0, 0, -1), Vector3f(0, -1, 0), Vector3f(1, 0, 0)},
        {Vector3f(0, 0, 1), Vector3f(0, -1, 0), Vector3f(-1, 0, 0)},
        {Vector3f(1, 0, 0), Vector3f(0, 0, 1), Vector3f(0, 1, 0)},
        {Vector3f(1, 0, 0), Vector3f(0, 0, -1), Vector3f(0, -1, 0)},
        {Vector3f(1, 0, 0), Vector3f(0, -1, 0), Vector3f(0, 0, 1)},
        {Vector3f(-1, 0, 0), Vector3f(0, -1, 0), Vector3f(0, 0, -1)},
    };

    // Builds an n x n face of one colour as four floats per texel, alpha first, so a row takes n *
    // 16 bytes.
    std::vector<float> FloatFace(int n, float r, float g, float b)
    {
        std::vector<float> texels;
        for (int i = 0; i < n * n; ++i)
            texels.insert(texels.end(), {1.0f, r, g, b});
        return texels;
    }
} // namespace

// One face alone leaves values in the higher coefficients; they cancel only in the sum of all six,
// which is why the calls share one set. With n = 1 the six directions are the axes, and z^2 - 1/3
// sums to 2 - 6/3 = 0.
TEST(SphericalHarmonicsProjection, SixConstantFacesGiveTheColourInTheFirstCoefficientOnly)
{
    // The expected values do not depend on n, because each face is divided by its own weight sum.
    for (int n : {1, 4, 16})
    {
        SphericalHarmonicsL2 sh;
        std::vector<float> texels = FloatFace(n, 0.5f, 0.25f, 1.0f);
        ImageReference face(n, n, n * 16, kTexFormatARGBFloat, texels.data());
        for (int f = 0; f < 6; ++f)
            ProjectCubemapFaceToSH(sh, face, f, kFaces[f].u, kFaces[f].v, kFaces[f].c, false);
        const float colour[3] = {0.5f, 0.25f, 1.0f};
        for (int channel = 0; channel < 3; ++channel)
        {
            // 4 pi x 0.282095 x 0.2820948 = 1.
            EXPECT_NEAR(sh.sh[channel * 9], colour[channel], 1e-4f) << n;
            for (int i = 1; i < 9; ++i)
                EXPECT_NEAR(sh.sh[channel * 9 + i], 0.0f, 1e-4f) << n << " coefficient " << i;
        }
    }
}

// With n = 1 the only texel sits at u = v = 0, so its direction is the face centre and its weight
// cancels against the weight sum. What remains is the factor 4 pi / 6 = 2.0943951, and sh[0] comes
// to about 1/6, one face's share of a constant colour.
TEST(SphericalHarmonicsProjection, OneTexelFaceAddsItsCentreDirection)
{
    SphericalHarmonicsL2 sh;
    std::vector<float> texels = FloatFace(1, 1.0f, 0.0f, 0.0f);
    ImageReference face(1, 1, 16, kTexFormatARGBFloat, texels.data());
    ProjectCubemapFaceToSH(sh, face, 2, kFaces[2].u, kFaces[2].v, kFaces[2].c, false);
    // (4 pi / 6) x k x basis(+Y) x evaluation constants; +Y: basis 1 is -0.488603.
    EXPECT_NEAR(sh.sh[0], 2.0943951f * 0.282095f * 0.2820948f, 1e-5f);
    EXPECT_NEAR(sh.sh[1], 2.0943951f * -0.488603f * -0.325735f, 1e-5f);
    EXPECT_NEAR(sh.sh[9], 0.0f, 1e-7f) << "green has nothing";
}

TEST(SphericalHarmonicsProjection, ByteTexelsIgnoreAlphaAndOtherFormatsAddNothing)
{
    // Alpha 17, red 255. Reading the channels one byte early would put 255 into green, which the
    // zero checks on sh[9] would catch.
    const uint8_t argb[4] = {17, 255, 0, 0};
    uint8_t copy[4];
    std::memcpy(copy, argb, 4);
    SphericalHarmonicsL2 sh;
    ImageReference face(1, 1, 4, kTexFormatARGB32, copy);
    ProjectCubemapFaceToSH(sh, face, 0, kFaces[0].u, kFaces[0].v, kFaces[0].c, false);
    EXPECT_GT(sh.sh[0], 0.0f);
    EXPECT_EQ(sh.sh[9], 0.0f);
    EXPECT_EQ(sh.sh[18], 0.0f);
    SphericalHarmonicsL2 none;
    // The same bytes under a format the projection does not accept: it returns before touching the
    // set, so the set still equals a default one.
    ImageReference rgba(1, 1, 4, kTexFormatRGBA32, copy);
    ProjectCubemapFaceToSH(none, rgba, 0, kFaces[0].u, kFaces[0].v, kFaces[0].c, false);
    EXPECT_EQ(none, SphericalHarmonicsL2());
}

TEST(SphericalHarmonicsProjection, ConversionFromSRGBTurnsHalfIntoItsLinearValue)
{
    SphericalHarmonicsL2 converted, plain;
    std::vector<float> texels = FloatFace(1, 0.5f, 0.5f, 0.5f);
    ImageReference face(1, 1, 16, kTexFormatARGBFloat, texels.data());
    ProjectCubemapFaceToSH(converted, face, 0, kFaces[0].u, kFaces[0].v, kFaces[0].c, true);
    ProjectCubemapFaceToSH(plain, face, 0, kFaces[0].u, kFaces[0].v, kFaces[0].c, false);
    // Coefficients are linear in the colour, so direction, weight and constants cancel in the
    // ratio and only the curve's effect is left: 0.2140411 / 0.5, about 0.428.
    EXPECT_NEAR(converted.sh[0] / plain.sh[0], 0.2140411f / 0.5f, 1e-4f);
}

TEST(SphericalHarmonicsProjection, EachTexelAddsAtItsOwnDirectionAndWeightAndRowsFollowTheRowSize)
{
    // A 2 x 2 +Z face, each texel its own red, rows 12 bytes apart with 4 bytes of padding
    // that must never be read as a texel.
    const uint8_t reds[2][2] = {{255, 51}, {102, 204}};
    // Two rows of 8 texel bytes plus 4 of padding. With a stride of 8 instead of 12, the second
    // row would start in the padding and take 0xEE as its first red.
    uint8_t bytes[24];
    std::memset(bytes, 0xEE, sizeof(bytes));
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c)
        {
            uint8_t* texel = bytes + r * 12 + c * 4;
            texel[0] = 9;
            texel[1] = reds[r][c];
            texel[2] = texel[3] = 0;
        }
    SphericalHarmonicsL2 sh;
    ImageReference face(2, 2, 12, kTexFormatARGB32, bytes);
    ProjectCubemapFaceToSH(sh, face, 4, kFaces[4].u, kFaces[4].v, kFaces[4].c, false);

    // The same sums written out: texel centres at u, v = -1/2 or 1/2, the solid-angle
    // weight, and the first four basis functions.
    double sums[4] = {}, weightSum = 0;
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c)
        {
            const double u = -1.0 + (2 * c + 1) / 2.0, v = -1.0 + (2 * r + 1) / 2.0;
            // This is c + axisU * u + axisV * v for the +Z face: its v axis is (0, -1, 0), so y
            // falls as the row number grows.
            double x = u, y = -v, z = 1.0;
            const double length = std::sqrt(x * x + y * y + z * z);
            x /= length;
            y /= length;
            z /= length;
            const double w = 4.0 / std::pow(1.0 + u * u + v * v, 1.5);
            const double red = reds[r][c] / 255.0;
            const double basis[4] = {0.282095, -0.488603 * y, 0.488603 * z, -0.488603 * x};
            for (int i = 0; i < 4; ++i)
                sums[i] += w * red * basis[i];
            weightSum += w;
        }
    // Written out here instead of using kSHEvaluationConstants, so the expected values do not
    // depend on the table the projection uses.
    const double constants[4] = {0.2820948, -0.325735, 0.325735, -0.325735};
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(sh.sh[i], sums[i] * constants[i] * 12.566371 / weightSum / 6.0, 1e-6) << i;
    EXPECT_NE(sh.sh[1], 0.0f) << "the rows differ, so the y coefficient is not zero";
    // Red sums to 1.4 in the left column and 1.0 in the right, so the x terms cannot cancel.
    EXPECT_NE(sh.sh[3], 0.0f) << "the columns differ, so the x coefficient is not zero";
    EXPECT_EQ(sh.sh[9], 0.0f);
}

// Compares a stored value projected with conversion to its linear value projected without. Both
// runs share geometry and weights, so a difference can only come from the curve. 0.04045 sits on
// the inclusive end of the linear segment, and 2 takes the plain power, 2^2.2 = 4.5947934.
TEST(SphericalHarmonicsProjection, ConversionFromSRGBTakesEachBranchOfTheCurve)
{
    struct Case
    {
        float stored, linear;
    } const cases[] = {
        {0.02f, 0.02f / 12.92f}, {0.04045f, 0.04045f / 12.92f},
        {0.5f, 0.2140411f},      {1.0f, 1.0f},
        {2.0f, 4.5947934f},      {0.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        SphericalHarmonicsL2 converted, expected;
        std::vector<float> stored = FloatFace(1, c.stored, c.stored, c.stored);
        std::vector<float> linear = FloatFace(1, c.linear, c.linear, c.linear);
        ProjectCubemapFaceToSH(converted, ImageReference(1, 1, 16, kTexFormatARGBFloat, stored.data()), 0, kFaces[0].u,
                               kFaces[0].v, kFaces[0].c, true);
        ProjectCubemapFaceToSH(expected, ImageReference(1, 1, 16, kTexFormatARGBFloat, linear.data()), 0, kFaces[0].u,
                               kFaces[0].v, kFaces[0].c, false);
        for (int i = 0; i < 27; ++i)
            EXPECT_NEAR(converted.sh[i], expected.sh[i], 1e-6f) << c.stored << " coefficient " << i;
    }
}

TEST(TriangleBarycentricWeights, APointOffThePlaneIsProjectedAlongTheDroppedAxis)
{
    // Normal mostly along z: the point is moved along z only.
    const Vector3f a(0, 0, 0), b(4, 0, 1), c(0, 4, 1);
    // This is (1, 1, 0.5). The normal is (-4, -4, 16), so z is dropped and the denominator is 16;
    // the area opposite a is 8, hence the weight 0.5. Adding 7 to z changes none of these, while
    // adding 1 to x cuts that area to 4 and the weight to 0.25.
    const Vector3f inPlane = a * 0.5f + b * 0.25f + c * 0.25f;
    const Vector3f w = TriangleBarycentricWeights(a, b, c, inPlane + Vector3f(0, 0, 7));
    EXPECT_NEAR(w.x, 0.5f, 1e-5f);
    EXPECT_NEAR(w.y, 0.25f, 1e-5f);
    EXPECT_NEAR(w.z, 0.25f, 1e-5f);
    // Moving it along x changes the weights.
    EXPECT_GT(std::fabs(TriangleBarycentricWeights(a, b, c, inPlane + Vector3f(1, 0, 0)).x - 0.5f), 0.1f);
}

TEST(TriangleBarycentricWeights, ADegenerateTriangleGivesEqualWeightsInsteadOfNaN)
{
    // The corners lie on one line, so the normal is exactly zero. Without the early return, the
    // point a would give 0 / 0 and the point (5, -2, 0) would give 2 / 0.
    const Vector3f a(1, 1, 1), b(2, 2, 2), c(3, 3, 3);
    for (const Vector3f& p : {a, Vector3f(5, -2, 0)})
    {
        const Vector3f w = TriangleBarycentricWeights(a, b, c, p);
        // Exact comparison works because the function returns these same constants without further
        // arithmetic.
        EXPECT_EQ(w, Vector3f(1.0f / 3.0f, 1.0f / 3.0f, 1.0f / 3.0f));
    }
}

TEST(TriangleBarycentricWeights, CornersCentroidAndEveryProjectionPlane)
{
    // The normals are (0, 0, 1), (6, 0, 0), (0, -6, 0), (-1, -1, 0) and (48, 47, -3). They reach
    // all three projection branches, include negative denominators, and the fourth is a tie that
    // the first branch takes.
    struct Case
    {
        Vector3f a, b, c;
    } triangles[] = {
        {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)},       // normal along z
        {Vector3f(0, 0, 0), Vector3f(0, 2, 0), Vector3f(0, 0, 3)},       // the y-z plane
        {Vector3f(1, 0, 2), Vector3f(1, 0, -1), Vector3f(3, 0, 0)},      // normal along y
        {Vector3f(0, 0, 0), Vector3f(1, -1, 0), Vector3f(0, 0, 1)},      // |n.x| = |n.y| > |n.z|
        {Vector3f(-2, 5, 1), Vector3f(4, -1, 3), Vector3f(0.5f, 2, -6)}, // any orientation
    };
    for (const Case& t : triangles)
    {
        const Vector3f corners[3] = {t.a, t.b, t.c};
        for (int k = 0; k < 3; ++k)
        {
            // At a corner, the area opposite it is the whole triangle and the other two are zero,
            // so weight k is 1.
            const Vector3f w = TriangleBarycentricWeights(t.a, t.b, t.c, corners[k]);
            EXPECT_NEAR(w.x, k == 0 ? 1.0f : 0.0f, 1e-5f);
            EXPECT_NEAR(w.y, k == 1 ? 1.0f : 0.0f, 1e-5f);
            EXPECT_NEAR(w.z, k == 2 ? 1.0f : 0.0f, 1e-5f);
        }
        // The centroid splits the triangle into three equal areas, which the projection keeps
        // equal whichever axis is dropped.
        const Vector3f centroid = (t.a + t.b + t.c) * (1.0f / 3.0f);
        const Vector3f w = TriangleBarycentricWeights(t.a, t.b, t.c, centroid);
        EXPECT_NEAR(w.x, 1.0f / 3.0f, 1e-5f);
        EXPECT_NEAR(w.y, 1.0f / 3.0f, 1e-5f);
        EXPECT_NEAR(w.z, 1.0f / 3.0f, 1e-5f);
    }
}
