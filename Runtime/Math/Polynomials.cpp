#include "Runtime/Math/Polynomials.h"

#include <cmath>

int SolveQuadraticRoots(float a, float b, float c, float roots[2])
{
    if (a == 0.0f)
    {
        if (b == 0.0f)
            return 0;
        roots[0] = -c / b;
        return 1;
    }
    double disc = (double)b * b - 4.0 * (double)a * c;
    if (disc < 0.0)
        return 0;
    if (disc == 0.0)
    {
        roots[0] = (float)(-b / (2.0 * a));
        return 1;
    }
    // The form without cancellation between -b and the square root.
    double sq = std::sqrt(disc);
    double q = -0.5 * ((double)b + (b >= 0.0f ? sq : -sq));
    roots[0] = (float)(q / a);
    roots[1] = q != 0.0 ? (float)(c / q) : (float)(-b / a - roots[0]);
    return 2;
}

int SolveCubicRoots(float a, float b, float c, float d, float roots[3])
{
    if (std::fabs(a) < 0.0001f)
    {
        if (std::fabs(b) < 0.00001f)
        {
            if (c == 0.0f)
                return 0;
            roots[0] = -d / c;
            return 1;
        }
        return SolveQuadraticRoots(b, c, d, roots);
    }

    // Depressed cubic x^3 + p x + q with t = x - B/3.
    double B = (double)b / a, C = (double)c / a, D = (double)d / a;
    double p = C - B * B / 3.0;
    double q = 2.0 * B * B * B / 27.0 - B * C / 3.0 + D;
    double disc = q * q / 4.0 + p * p * p / 27.0;
    double x;
    if (disc > 0.0)
    {
        double sq = std::sqrt(disc);
        x = std::cbrt(-q / 2.0 + sq) + std::cbrt(-q / 2.0 - sq);
    }
    else if (p == 0.0)
    {
        x = std::cbrt(-q);
    }
    else
    {
        // Three real roots; take the largest trigonometric one.
        double r = std::sqrt(-p / 3.0);
        double arg = (3.0 * q / (2.0 * p)) / r;
        arg = arg < -1.0 ? -1.0 : (arg > 1.0 ? 1.0 : arg);
        x = 2.0 * r * std::cos(std::acos(arg) / 3.0);
    }
    double t0 = x - B / 3.0;
    roots[0] = (float)t0;

    // Deflate: a t^3 + b t^2 + c t + d = (t - t0)(a t^2 + e t + f).
    double e = b + a * t0;
    double f = c + e * t0;
    float rest[2];
    int n = SolveQuadraticRoots(a, (float)e, (float)f, rest);
    for (int i = 0; i < n; ++i)
        roots[1 + i] = rest[i];
    return 1 + n;
}
