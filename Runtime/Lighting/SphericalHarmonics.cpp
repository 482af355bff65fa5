#include "Runtime/Lighting/SphericalHarmonics.h"

#include <cmath>

namespace
{
    constexpr float kSHPi = 3.14159265358979f;

    void EvaluateBasis(const Vector3f& d, float out[9])
    {
        out[0] = 0.282094792f;
        out[1] = 0.488602512f * d.y;
        out[2] = 0.488602512f * d.z;
        out[3] = 0.488602512f * d.x;
        out[4] = 1.092548431f * d.x * d.y;
        out[5] = 1.092548431f * d.y * d.z;
        out[6] = 0.315391565f * (3.0f * d.z * d.z - 1.0f);
        out[7] = 1.092548431f * d.x * d.z;
        out[8] = 0.546274215f * (d.x * d.x - d.y * d.y);
    }

    void AddWeighted(SphericalHarmonicsL2& sh, const Vector3f& direction, float r, float g, float b)
    {
        float basis[9];
        EvaluateBasis(direction, basis);
        for (int i = 0; i < 9; ++i)
        {
            sh.sh[i] += r * basis[i];
            sh.sh[9 + i] += g * basis[i];
            sh.sh[18 + i] += b * basis[i];
        }
    }

    // Solid angle of the part of a cube face (at distance 1) between the origin-centred
    // corner (0, 0) and (x, y).
    float AreaElement(float x, float y)
    {
        return std::atan2(x * y, std::sqrt(x * x + y * y + 1.0f));
    }
} // namespace

void SHAddDirectionalLight(SphericalHarmonicsL2& sh, const Vector3f& direction, const ColorRGBAf& color)
{
    const float k = 16.0f * kSHPi / 17.0f;
    AddWeighted(sh, direction, color.r * k, color.g * k, color.b * k);
}

void SHAddAmbient(SphericalHarmonicsL2& sh, const ColorRGBAf& color)
{
    sh.sh[0] += color.r;
    sh.sh[9] += color.g;
    sh.sh[18] += color.b;
}

void SHAdd(SphericalHarmonicsL2& sh, const SphericalHarmonicsL2& other)
{
    for (int i = 0; i < SphericalHarmonicsL2::kCoefficientCount; ++i)
        sh.sh[i] += other.sh[i];
}

void SHScale(SphericalHarmonicsL2& sh, float factor)
{
    for (float& c : sh.sh)
        c *= factor;
}

void SHGetShaderConstants(const SphericalHarmonicsL2& sh, Vector4f out[7])
{
    // Basis constants folded with the clamped-cosine convolution (pi, 2 pi / 3, pi / 4)
    // and the 1 / pi of a diffuse surface.
    const float c0 = 0.282094792f;
    const float c1 = 0.488602512f * (2.0f / 3.0f);
    const float c2 = 1.092548431f * 0.25f;
    const float c3 = 0.315391565f * 0.25f;
    const float c4 = 0.546274215f * 0.25f;
    for (int ch = 0; ch < 3; ++ch)
    {
        const float* s = sh.sh + ch * 9;
        out[ch] = Vector4f(c1 * s[3], c1 * s[1], c1 * s[2], c0 * s[0] - c3 * s[6]);
        out[3 + ch] = Vector4f(c2 * s[4], c2 * s[5], 3.0f * c3 * s[6], c2 * s[7]);
    }
    out[6] = Vector4f(c4 * sh.sh[8], c4 * sh.sh[17], c4 * sh.sh[26], 1.0f);
}

void SHAddCubeMap(SphericalHarmonicsL2& sh, const ColorRGBA32* const faces[6], int size)
{
    if (size <= 0)
        return;
    // Face axes (right, up, outward) of +X, -X, +Y, -Y, +Z, -Z.
    static const Vector3f kAxes[6][3] = {
        {Vector3f(0, 0, -1), Vector3f(0, 1, 0), Vector3f(1, 0, 0)},
        {Vector3f(0, 0, 1), Vector3f(0, 1, 0), Vector3f(-1, 0, 0)},
        {Vector3f(1, 0, 0), Vector3f(0, 0, -1), Vector3f(0, 1, 0)},
        {Vector3f(1, 0, 0), Vector3f(0, 0, 1), Vector3f(0, -1, 0)},
        {Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1)},
        {Vector3f(-1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, -1)},
    };
    SphericalHarmonicsL2 sum;
    float weightSum = 0.0f;
    const float texel = 2.0f / float(size);
    for (int f = 0; f < 6; ++f)
    {
        if (faces[f] == nullptr)
            continue;
        const Vector3f& right = kAxes[f][0];
        const Vector3f& up = kAxes[f][1];
        const Vector3f& outward = kAxes[f][2];
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
            {
                const float u0 = -1.0f + x * texel, u1 = u0 + texel;
                const float v0 = 1.0f - (y + 1) * texel, v1 = v0 + texel;
                const float weight =
                    AreaElement(u0, v0) - AreaElement(u0, v1) - AreaElement(u1, v0) + AreaElement(u1, v1);
                const float u = 0.5f * (u0 + u1), v = 0.5f * (v0 + v1);
                Vector3f d(outward.x + u * right.x + v * up.x, outward.y + u * right.y + v * up.y,
                           outward.z + u * right.z + v * up.z);
                const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
                d /= length;
                const ColorRGBAf c = faces[f][y * size + x].ToColorRGBAf();
                AddWeighted(sum, d, c.r * weight, c.g * weight, c.b * weight);
                weightSum += std::fabs(weight);
            }
    }
    if (weightSum <= 0.0f)
        return;
    SHScale(sum, 4.0f * kSHPi / weightSum);
    SHAdd(sh, sum);
}
