/*
 * Tests the scalar math helpers and, through Vector3.h, the vector functions for slerp,
 * perpendicular vectors and normalizing. The sine and cosine are measured against the
 * double-precision library versions, and the rest is checked on small inputs with known answers,
 * including degenerate ones.
 */
#include "Runtime/Math/FloatConversion.h"
#include "Runtime/Math/Vector3.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(FloatConversion, FastSinCosErrorBound)
{
    double maxError = 0.0;
    for (int i = -200000; i <= 200000; ++i)
    {
        // Each angle is computed from the integer index, so rounding error does not build up over
        // the 400,001 steps.
        float a = i * 0.0005f; // -100 .. 100 radians
        float s, c;
        FastSinCos(a, s, c);
        maxError = std::fmax(maxError, std::fabs(s - std::sin((double)a)));
        maxError = std::fmax(maxError, std::fabs(c - std::cos((double)a)));
    }
    EXPECT_LT(maxError, 2e-5);

    const float angles[4] = {0.0f, 1.5707964f, -3.1415927f, 10.0f};
    float s4[4], c4[4];
    FastSinCos4(angles, s4, c4);
    for (int i = 0; i < 4; ++i)
    {
        float s, c;
        FastSinCos(angles[i], s, c);
        // Exact equality is expected because both functions run the same per-lane code.
        EXPECT_EQ(s4[i], s);
        EXPECT_EQ(c4[i], c);
    }
    EXPECT_NEAR(s4[1], 1.0f, 1e-6f);
    EXPECT_NEAR(c4[2], -1.0f, 1e-6f);
}

TEST(FloatConversion, RepeatAndPingPongHandleZeroLength)
{
    EXPECT_FLOAT_EQ(Repeat(5.5f, 2.0f), 1.5f);
    // floor(-0.5 / 2) is -1, so one whole length is added: -0.5 + 2 = 1.5.
    EXPECT_FLOAT_EQ(Repeat(-0.5f, 2.0f), 1.5f);
    EXPECT_FLOAT_EQ(PingPong(3.0f, 2.0f), 1.0f);
    // Wrapping into twice the length gives 3.5, and 2 - |3.5 - 2| is 0.5.
    EXPECT_FLOAT_EQ(PingPong(-0.5f, 2.0f), 0.5f);
    EXPECT_EQ(Repeat(3.0f, 0.0f), 0.0f);
    EXPECT_EQ(PingPong(3.0f, 0.0f), 0.0f);
    EXPECT_EQ(InverseLerp(2.0f, 2.0f, 5.0f), 0.0f);
}

TEST(Vector3, SlerpOppositeShortAndLengths)
{
    // Opposite directions turn about OrthoNormalVector(a), keeping unit length.
    Vector3f mid = Vector3f::Slerp(Vector3f(1, 0, 0), Vector3f(-1, 0, 0), 0.5f);
    EXPECT_NEAR(Magnitude(mid), 1.0f, 1e-5f);
    EXPECT_NEAR(mid.x, 0.0f, 1e-5f);
    // Lengths interpolate linearly.
    Vector3f r = Vector3f::Slerp(Vector3f(2, 0, 0), Vector3f(0, 4, 0), 0.5f);
    EXPECT_NEAR(Magnitude(r), 3.0f, 1e-5f);
    // Halfway through the 90 degree turn from x to y is 45 degrees, where both components are
    // equal.
    EXPECT_NEAR(r.x, r.y, 1e-5f);
    // A near-zero input falls back to the linear blend.
    EXPECT_EQ(Vector3f::Slerp(Vector3f(0, 0, 0), Vector3f(0, 2, 0), 0.25f), Vector3f(0, 0.5f, 0));

    const Vector3f normals[] = {Vector3f(0, 0, 1), Vector3f(1, 0, 0), Normalize(Vector3f(0.3f, -0.9f, 0.8f))};
    for (const Vector3f& n : normals)
    {
        Vector3f o = OrthoNormalVector(n);
        EXPECT_NEAR(Dot(o, n), 0.0f, 1e-6f);
        EXPECT_NEAR(Magnitude(o), 1.0f, 1e-6f);
    }
}

TEST(Vector3, NormalizeRobust)
{
    float inv;
    // An input this short is expected to give the fixed direction (0, 1, 0) and an inverse length
    // of 0.
    EXPECT_EQ(NormalizeRobust(Vector3f(1e-7f, -1e-7f, 0), inv), Vector3f(0, 1, 0));
    EXPECT_EQ(inv, 0.0f);
    // The length is 5, so the inverse is 0.2 and the tiny y component has no visible effect.
    Vector3f n = NormalizeRobust(Vector3f(3, 1e-7f, 4), inv);
    EXPECT_TRUE(CompareApproximately(n, Vector3f(0.6f, 0, 0.8f), 1e-6f));
    EXPECT_NEAR(inv, 0.2f, 1e-6f);
}
