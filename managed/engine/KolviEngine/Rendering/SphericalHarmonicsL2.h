#pragma once
// KolviEngine.Rendering.SphericalHarmonicsL2: third-order spherical harmonics,
// nine coefficients for red, then green, then blue (27 floats), passed by
// value. Layout only.

#include "xk/object.h"

namespace KolviEngine::Rendering
{
    struct SphericalHarmonicsL2
    {
        XK_STRUCT(SphericalHarmonicsL2)
        float shr0 = 0, shr1 = 0, shr2 = 0, shr3 = 0, shr4 = 0, shr5 = 0, shr6 = 0, shr7 = 0, shr8 = 0;
        float shg0 = 0, shg1 = 0, shg2 = 0, shg3 = 0, shg4 = 0, shg5 = 0, shg6 = 0, shg7 = 0, shg8 = 0;
        float shb0 = 0, shb1 = 0, shb2 = 0, shb3 = 0, shb4 = 0, shb5 = 0, shb6 = 0, shb7 = 0, shb8 = 0;
    };
} // namespace KolviEngine::Rendering
