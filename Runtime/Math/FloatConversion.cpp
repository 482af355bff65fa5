#include "Runtime/Math/FloatConversion.h"

namespace
{
    // Nearest integer by adding and removing 2^23 with the sign of t (exact
    // for |t| < 2^23, ties to even).
    inline float RoundNearestBy2Pow23(float t)
    {
        float big = std::copysign(8388608.0f, t);
        float r = t + big;
        return r - big;
    }

    // r in [-0.25, 0.25] turns; returns sin(2 pi r).
    inline float SinPolynomialTurns(float r)
    {
        float r2 = r * r;
        return r * (6.283185f + r2 * (-41.34166f + r2 * (81.60182f + r2 * (-76.56862f + r2 * 39.657032f))));
    }

    inline void SinCosLane(float angle, float& s, float& c)
    {
        float t = angle * 0.15915494f;
        float rc = 0.25f - Abs(t - RoundNearestBy2Pow23(t));
        float ts = t - 0.25f;
        float rs = 0.25f - Abs(ts - RoundNearestBy2Pow23(ts));
        c = SinPolynomialTurns(rc);
        s = SinPolynomialTurns(rs);
    }
} // namespace

void FastSinCos(float angle, float& outSin, float& outCos)
{
    SinCosLane(angle, outSin, outCos);
}

void FastSinCos4(const float angles[4], float outSin[4], float outCos[4])
{
    for (int i = 0; i < 4; ++i)
        SinCosLane(angles[i], outSin[i], outCos[i]);
}
