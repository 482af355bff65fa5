/*
 * Accumulates light into 27 coefficients and repacks them for shaders. Directional lights pass
 * through the basis and the evaluation constants, while constant colours go straight into the
 * first coefficient of each channel. Both end up on the same scale, so sets can be added or scaled
 * freely before SHGetShaderConstants turns them into seven vectors.
 */
#include "Runtime/Lighting/SphericalHarmonics.h"

namespace
{
    constexpr float kSHPi = 3.14159265358979f;
} // namespace

const float kSHEvaluationConstants[9] = {0.2820948f,  -0.325735f, 0.325735f,   -0.325735f, 0.2731371f,
                                         -0.2731371f, 0.0788479f, -0.2731371f, 0.1365685f};

void SHEvaluateBasis(const Vector3f& d, float out[9])
{
    out[0] = 0.282095f;
    out[1] = -0.488603f * d.y;
    out[2] = 0.488603f * d.z;
    out[3] = -0.488603f * d.x;
    out[4] = 1.092548f * d.x * d.y;
    out[5] = -1.092548f * d.y * d.z;
    out[6] = 0.946175f * (d.z * d.z - 1.0f / 3.0f);
    out[7] = -1.092548f * d.x * d.z;
    out[8] = 0.546274f * (d.x * d.x - d.y * d.y);
}

void SHAddDirectionalLight(SphericalHarmonicsL2& sh, const Vector3f& direction, const ColorRGBAf& color)
{
    const float k = 16.0f * kSHPi / 17.0f;
    float basis[9];
    SHEvaluateBasis(direction, basis);
    for (int i = 0; i < 9; ++i)
    {
        // The direction is used as given, without normalising. A light of red 1 from +y gives c0 =
        // 4/17 and c1 = 8/17; with c6 and c8 the sum at normal +y is 1.
        const float weight = k * basis[i] * kSHEvaluationConstants[i];
        sh.sh[i] += color.r * weight;
        sh.sh[9 + i] += color.g * weight;
        sh.sh[18 + i] += color.b * weight;
    }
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
    // The coefficients carry their basis and convolution constants already: only the
    // constant part of the (3 z^2 - 1) term moves into the first vector's w.
    for (int ch = 0; ch < 3; ++ch)
    {
        const float* s = sh.sh + ch * 9;
        // Slots follow the normal's x, y, z while the coefficients run y, z, x, hence s[3] first.
        out[ch] = Vector4f(s[3], s[1], s[2], s[0] - s[6]);
        out[3 + ch] = Vector4f(s[4], s[5], 3.0f * s[6], s[7]);
    }
    out[6] = Vector4f(sh.sh[8], sh.sh[17], sh.sh[26], 1.0f);
}
