#include "Runtime/Lighting/SphericalHarmonics.h"

#include "Runtime/GfxDevice/Formats/Image.h"
#include "Runtime/Lighting/SphericalHarmonicsProjection.h"
#include "Runtime/Lighting/LightingTestFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace
{
    using Radiance = std::function<float(const Vector3f&)>;

    // The six cube faces (+X, -X, +Y, -Y, +Z, -Z): axis U, axis V, centre.
    const Vector3f kCubeFaces[6][3] = {
        {Vector3f(0, 0, -1), Vector3f(0, -1, 0), Vector3f(1, 0, 0)},
        {Vector3f(0, 0, 1), Vector3f(0, -1, 0), Vector3f(-1, 0, 0)},
        {Vector3f(1, 0, 0), Vector3f(0, 0, 1), Vector3f(0, 1, 0)},
        {Vector3f(1, 0, 0), Vector3f(0, 0, -1), Vector3f(0, -1, 0)},
        {Vector3f(1, 0, 0), Vector3f(0, -1, 0), Vector3f(0, 0, 1)},
        {Vector3f(-1, 0, 0), Vector3f(0, -1, 0), Vector3f(0, 0, -1)},
    };

    // A float cube map of one grey radiance function, projected face by face.
    void ProjectRadiance(SphericalHarmonicsL2& sh, const Radiance& radiance, int n)
    {
        for (int f = 0; f < 6; ++f)
        {
            const Vector3f &u = kCubeFaces[f][0], &v = kCubeFaces[f][1], &c = kCubeFaces[f][2];
            std::vector<float> texels;
            for (int r = 0; r < n; ++r)
                for (int col = 0; col < n; ++col)
                {
                    const float tu = -1.0f + float(2 * col + 1) / float(n);
                    const float tv = -1.0f + float(2 * r + 1) / float(n);
                    Vector3f d = c + u * tu + v * tv;
                    d = d * (1.0f / std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z));
                    const float value = radiance(d);
                    texels.insert(texels.end(), {1.0f, value, value, value});
                }
            ImageReference face(n, n, n * 16, kTexFormatARGBFloat, texels.data());
            ProjectCubemapFaceToSH(sh, face, f, u, v, c, false);
        }
    }

    // A directional light of colour 1 as the order-2 lobe shows it at cos = n.l: the
    // clamped cosine's first three bands (1, 2/3, 1/4 of pi) scaled by 16/17.
    float DirectionalLobe(float cosine)
    {
        const float legendre2 = 0.5f * (3.0f * cosine * cosine - 1.0f);
        return (16.0f / 17.0f) * 0.25f * (1.0f + 2.0f * cosine + 1.25f * legendre2);
    }

    Vector3f Unit(float x, float y, float z)
    {
        const float length = std::sqrt(x * x + y * y + z * z);
        return Vector3f(x / length, y / length, z / length);
    }
} // namespace

// Every producer of coefficients, through the shader vectors, shows a white diffuse surface
// the light it describes: a constant colour k as k from every side, a light as its lobe.
TEST(SphericalHarmonicsLighting, ProducersThroughShaderConstantsGiveTheIrradianceTheyDescribe)
{
    const Vector3f diagonal = Unit(1, 1, -1);
    struct Case
    {
        std::string name;
        std::function<void(SphericalHarmonicsL2&)> produce;
        // Expected red, green and blue at a normal.
        std::function<Vector3f(const Vector3f&)> expected;
        float tolerance;
    } cases[] = {
        {"flat ambient", [](SphericalHarmonicsL2& sh) { SHAddAmbient(sh, ColorRGBAf(0, 0.4f, 0.8f, 1)); },
         [](const Vector3f&) { return Vector3f(0, 0.4f, 0.8f); }, 1e-6f},
        {"directional from +y",
         [](SphericalHarmonicsL2& sh) { SHAddDirectionalLight(sh, Vector3f(0, 1, 0), ColorRGBAf(1, 0.5f, 0, 1)); },
         [](const Vector3f& n)
         {
             const float lobe = DirectionalLobe(n.y);
             return Vector3f(lobe, 0.5f * lobe, 0);
         },
         1e-4f},
        {"directional on a diagonal (every band's sign)",
         [&](SphericalHarmonicsL2& sh) { SHAddDirectionalLight(sh, diagonal, ColorRGBAf(1, 1, 1, 1)); },
         [&](const Vector3f& n)
         {
             const float lobe = DirectionalLobe(Dot(n, diagonal));
             return Vector3f(lobe, lobe, lobe);
         },
         1e-4f},
        {"ambient and a light add",
         [](SphericalHarmonicsL2& sh)
         {
             SHAddAmbient(sh, ColorRGBAf(0.25f, 0.25f, 0.25f, 1));
             SHAddDirectionalLight(sh, Vector3f(-1, 0, 0), ColorRGBAf(1, 1, 1, 1));
         },
         [](const Vector3f& n)
         {
             const float v = 0.25f + DirectionalLobe(-n.x);
             return Vector3f(v, v, v);
         },
         1e-4f},
        // Cube maps: a constant, a linear and a quadratic radiance are all within order 2,
        // so their irradiance is exact: L1 is convolved by 2/3, L2 by 1/4.
        {"constant cube map",
         [](SphericalHarmonicsL2& sh)
         {
             ProjectRadiance(
                 sh, [](const Vector3f&) { return 0.6f; }, 8);
         },
         [](const Vector3f&) { return Vector3f(0.6f, 0.6f, 0.6f); }, 1e-4f},
        {"cube map brighter above",
         [](SphericalHarmonicsL2& sh)
         {
             ProjectRadiance(
                 sh, [](const Vector3f& d) { return 0.5f + 0.3f * d.y; }, 32);
         },
         [](const Vector3f& n)
         {
             const float v = 0.5f + 0.2f * n.y;
             return Vector3f(v, v, v);
         },
         2e-3f},
        {"cube map of x z",
         [](SphericalHarmonicsL2& sh)
         {
             ProjectRadiance(
                 sh, [](const Vector3f& d) { return 0.5f + 0.8f * d.x * d.z - 0.4f * d.z; }, 32);
         },
         [](const Vector3f& n)
         {
             const float v = 0.5f + 0.2f * n.x * n.z - 0.4f * (2.0f / 3.0f) * n.z;
             return Vector3f(v, v, v);
         },
         2e-3f},
    };
    const Vector3f normals[] = {Vector3f(0, 1, 0),    Vector3f(0, -1, 0), Vector3f(1, 0, 0), Vector3f(-1, 0, 0),
                                Vector3f(0, 0, 1),    Vector3f(0, 0, -1), Unit(1, 1, -1),    Unit(-1, 0.5f, 1),
                                Unit(0.3f, -1, 0.7f), Unit(1, 0, 1)};
    for (const Case& c : cases)
    {
        SphericalHarmonicsL2 sh;
        c.produce(sh);
        Vector4f constants[7];
        SHGetShaderConstants(sh, constants);
        for (const Vector3f& n : normals)
        {
            const Vector3f want = c.expected(n);
            const std::string where =
                c.name + " at (" + std::to_string(n.x) + ", " + std::to_string(n.y) + ", " + std::to_string(n.z) + ")";
            EXPECT_NEAR(LightingTest::ShadeSH(constants, 0, n), want.x, c.tolerance) << where;
            EXPECT_NEAR(LightingTest::ShadeSH(constants, 1, n), want.y, c.tolerance) << where;
            EXPECT_NEAR(LightingTest::ShadeSH(constants, 2, n), want.z, c.tolerance) << where;
        }
    }
}
