/*
 * Computes 2D gradient noise from a fixed permutation table. The point is folded into the positive
 * quadrant and split into a cell and a position inside it; the table hashes the cell's four
 * corners, each hash picks a gradient, and the four results are blended with a smooth fade. The
 * only data kept is the constant table, so equal inputs give equal results.
 */
#include "Runtime/Math/PerlinNoise.h"

#include <cmath>
#include <cstdint>

namespace
{
    // The published reference permutation of improved noise.
    const uint8_t kPerlinPermutation[256] = {
        151, 160, 137, 91,  90,  15,  131, 13,  201, 95,  96,  53,  194, 233, 7,   225, 140, 36,  103, 30,  69,  142,
        8,   99,  37,  240, 21,  10,  23,  190, 6,   148, 247, 120, 234, 75,  0,   26,  197, 62,  94,  252, 219, 203,
        117, 35,  11,  32,  57,  177, 33,  88,  237, 149, 56,  87,  174, 20,  125, 136, 171, 168, 68,  175, 74,  165,
        71,  134, 139, 48,  27,  166, 77,  146, 158, 231, 83,  111, 229, 122, 60,  211, 133, 230, 220, 105, 92,  41,
        55,  46,  245, 40,  244, 102, 143, 54,  65,  25,  63,  161, 1,   216, 80,  73,  209, 76,  132, 187, 208, 89,
        18,  169, 200, 196, 135, 130, 116, 188, 159, 86,  164, 100, 109, 198, 173, 186, 3,   64,  52,  217, 226, 250,
        124, 123, 5,   202, 38,  147, 118, 126, 255, 82,  85,  212, 207, 206, 59,  227, 47,  16,  58,  17,  182, 189,
        28,  42,  223, 183, 170, 213, 119, 248, 152, 2,   44,  154, 163, 70,  221, 153, 101, 155, 167, 43,  172, 9,
        129, 22,  39,  253, 19,  98,  108, 110, 79,  113, 224, 232, 178, 185, 112, 104, 218, 246, 97,  228, 251, 34,
        242, 193, 238, 210, 144, 12,  191, 179, 162, 241, 81,  51,  145, 235, 249, 14,  239, 107, 49,  192, 214, 31,
        181, 199, 106, 157, 184, 84,  204, 176, 115, 121, 50,  45,  127, 4,   150, 254, 138, 236, 205, 93,  222, 114,
        67,  29,  24,  72,  243, 141, 128, 195, 78,  66,  215, 61,  156, 180};

    inline int PerlinPerm(int i)
    {
        // The mask closes the table into a ring: X + 1 = 256 reads entry 0, and sums such as 255 +
        // 255 stay in range.
        return kPerlinPermutation[i & 255];
    }

    inline float PerlinFade(float f)
    {
        // Runs from 0 to 1 with zero first and second derivatives at both ends, so neighbouring
        // cells join smoothly.
        return f * f * f * (f * (f * 6.0f - 15.0f) + 10.0f);
    }

    inline float PerlinGrad(int h, float x, float y)
    {
        // The low four bits of the hash choose the gradient: h = 0 gives x + y, h = 1 gives -x +
        // y, and h = 4 gives x alone.
        float u = (h & 8) == 0 ? x : y;
        float v = (h & 15) < 4 ? y : ((h & 13) == 12 ? x : 0.0f);
        return ((h & 1) ? -u : u) + ((h & 2) ? -v : v);
    }

    inline float PerlinLerp(float t, float a, float b)
    {
        return a + t * (b - a);
    }
} // namespace

float PerlinNoise2D(float x, float y)
{
    x = std::fabs(x);
    y = std::fabs(y);
    // Must come before the casts below, because converting NaN or infinity to int is undefined.
    if (!std::isfinite(x) || !std::isfinite(y))
        return 0.0f;
    float fx = std::floor(x), fy = std::floor(y);
    // Cell modulo 256 taken on the float so huge inputs do not overflow an int.
    int X = (int)std::fmod(fx, 256.0f);
    int Y = (int)std::fmod(fy, 256.0f);
    x = std::fmin(x - fx, 1.0f);
    y = std::fmin(y - fy, 1.0f);
    float u = PerlinFade(x), v = PerlinFade(y);
    // For cell (1, 2), A = 160 + 2 = 162 and B = 137 + 2 = 139.
    int A = PerlinPerm(X) + Y, B = PerlinPerm(X + 1) + Y;
    int AA = PerlinPerm(A), AB = PerlinPerm(A + 1), BA = PerlinPerm(B), BB = PerlinPerm(B + 1);
    return PerlinLerp(v, PerlinLerp(u, PerlinGrad(AA, x, y), PerlinGrad(BA, x - 1.0f, y)),
                      PerlinLerp(u, PerlinGrad(AB, x, y - 1.0f), PerlinGrad(BB, x - 1.0f, y - 1.0f)));
}
