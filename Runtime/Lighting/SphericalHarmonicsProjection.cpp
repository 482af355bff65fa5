/*
 * Projects the texels of a cube face onto the nine basis functions and, separately, finds a
 * point's weights in a triangle. The projection turns each texel into a direction and a colour,
 * sums them with solid-angle weights, then applies the evaluation constants and adds the result to
 * the caller's set. Six calls on one set build up the whole sphere.
 */
#include "Runtime/Lighting/SphericalHarmonicsProjection.h"

#include "Runtime/GfxDevice/Formats/Image.h"
#include "Runtime/Lighting/SphericalHarmonics.h"

#include <cmath>
#include <cstring>

namespace
{
    // Values over 1, possible in float faces, take a plain 2.2 power: 2 becomes about 4.59.
    // Negative values stay on the linear segment.
    float SRGBToLinear(float e)
    {
        if (e <= 0.04045f)
            return e / 12.92f;
        if (e < 1.0f)
            return std::pow((e + 0.055f) / 1.055f, 2.4f);
        if (e == 1.0f)
            return 1.0f;
        return std::pow(e, 2.2f);
    }
} // namespace

void ProjectCubemapFaceToSH(SphericalHarmonicsL2& sh, const ImageReference& face, int, const Vector3f& axisU,
                            const Vector3f& axisV, const Vector3f& centre, bool convertFromSRGB)
{
    const TextureFormat format = face.GetFormat();
    if ((format != kTexFormatARGB32 && format != kTexFormatARGBFloat) || face.GetImageData() == nullptr)
        return;
    // The width also counts the rows, so the face must be square.
    const int n = face.GetWidth();
    float accumulated[27] = {};
    float weightSum = 0.0f;
    for (int r = 0; r < n; ++r)
    {
        const uint8_t* row = face.GetRowPtr(r);
        for (int c = 0; c < n; ++c)
        {
            // Texel centres, not edges: n = 2 gives -0.5 and 0.5.
            const float u = -1.0f + float(2 * c + 1) / float(n);
            const float v = -1.0f + float(2 * r + 1) / float(n);
            Vector3f d = centre + axisU * u + axisV * v;
            const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
            d = d * (1.0f / length);
            // Texels near a face corner cover less of the sphere. The factor 4 cancels against
            // weightSum.
            const float w = 4.0f / std::pow(1.0f + u * u + v * v, 1.5f);
            // Alpha comes first in both formats and is skipped.
            float colour[3];
            if (format == kTexFormatARGB32)
                for (int k = 0; k < 3; ++k)
                    colour[k] = float(row[c * 4 + 1 + k]) * 0.003921569f;
            else
                std::memcpy(colour, row + c * 16 + 4, 12);
            if (convertFromSRGB)
                for (float& e : colour)
                    e = SRGBToLinear(e);
            float basis[9];
            SHEvaluateBasis(d, basis);
            for (int channel = 0; channel < 3; ++channel)
                for (int i = 0; i < 9; ++i)
                    accumulated[channel * 9 + i] += w * colour[channel] * basis[i];
            weightSum += w;
        }
    }
    // A face of width zero ends here, before the division.
    if (weightSum <= 0.0f)
        return;
    // Dividing by weightSum gives the face a sixth of 4 pi at any resolution.
    const float factor = 12.566371f / weightSum / 6.0f;
    for (int channel = 0; channel < 3; ++channel)
        for (int i = 0; i < 9; ++i)
            sh.sh[channel * 9 + i] += accumulated[channel * 9 + i] * kSHEvaluationConstants[i] * factor;
}

Vector3f TriangleBarycentricWeights(const Vector3f& a, const Vector3f& b, const Vector3f& c, const Vector3f& p)
{
    const Vector3f e1 = b - a, e2 = c - a;
    const Vector3f n(e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x);
    const float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
    // The two coordinates kept, and the dropped component of n (twice the signed area).
    int i0, i1;
    float denominator;
    if (ax >= ay && ax >= az)
    {
        // The index pairs stay cyclic, (1,2), (2,0), (0,1), so area() and the denominator agree in
        // sign for either winding.
        i0 = 1;
        i1 = 2;
        denominator = n.x;
    }
    else if (ay >= ax && ay >= az)
    {
        i0 = 2;
        i1 = 0;
        denominator = n.y;
    }
    else
    {
        i0 = 0;
        i1 = 1;
        denominator = n.z;
    }
    auto at = [](const Vector3f& v, int i) { return i == 0 ? v.x : i == 1 ? v.y : v.z; };
    auto area = [&](const Vector3f& p0, const Vector3f& p1, const Vector3f& p2)
    {
        return (at(p1, i0) - at(p0, i0)) * (at(p2, i1) - at(p0, i1)) -
               (at(p2, i0) - at(p0, i0)) * (at(p1, i1) - at(p0, i1));
    };
    // The largest component is zero only if the whole normal is, as for collinear corners.
    if (denominator == 0.0f)
        return Vector3f(1.0f / 3.0f, 1.0f / 3.0f, 1.0f / 3.0f);
    const float wa = area(p, b, c) / denominator;
    const float wb = area(p, c, a) / denominator;
    // The sum is 1 by construction; a point outside the triangle gets a negative weight.
    return Vector3f(wa, wb, 1.0f - wa - wb);
}
