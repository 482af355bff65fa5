#include "Runtime/Lighting/SphericalHarmonicsProjection.h"

#include "Runtime/GfxDevice/Formats/Image.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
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

    std::vector<float> FloatFace(int n, float r, float g, float b)
    {
        std::vector<float> texels;
        for (int i = 0; i < n * n; ++i)
            texels.insert(texels.end(), {1.0f, r, g, b});
        return texels;
    }
} // namespace

TEST(SphericalHarmonicsProjection, SixConstantFacesGiveTheColourInTheFirstCoefficientOnly)
{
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
    EXPECT_NEAR(converted.sh[0] / plain.sh[0], 0.2140411f / 0.5f, 1e-4f);
}

TEST(TriangleBarycentricWeights, CornersCentroidAndEveryProjectionPlane)
{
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
            const Vector3f w = TriangleBarycentricWeights(t.a, t.b, t.c, corners[k]);
            EXPECT_NEAR(w.x, k == 0 ? 1.0f : 0.0f, 1e-5f);
            EXPECT_NEAR(w.y, k == 1 ? 1.0f : 0.0f, 1e-5f);
            EXPECT_NEAR(w.z, k == 2 ? 1.0f : 0.0f, 1e-5f);
        }
        const Vector3f centroid = (t.a + t.b + t.c) * (1.0f / 3.0f);
        const Vector3f w = TriangleBarycentricWeights(t.a, t.b, t.c, centroid);
        EXPECT_NEAR(w.x, 1.0f / 3.0f, 1e-5f);
        EXPECT_NEAR(w.y, 1.0f / 3.0f, 1e-5f);
        EXPECT_NEAR(w.z, 1.0f / 3.0f, 1e-5f);
    }
}
