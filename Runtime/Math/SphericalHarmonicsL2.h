#pragma once
// Third-order spherical harmonics of an RGB signal: 27 coefficients, nine per
// colour channel (red 0..8, green 9..17, blue 18..26). 108 bytes. Serialized
// as "sh[ 0]" ... "sh[26]" (the index right-aligned in two characters).

struct SphericalHarmonicsL2
{
    enum
    {
        kCoefficientCount = 27
    };

    float sh[kCoefficientCount] = {};

    bool operator==(const SphericalHarmonicsL2& o) const
    {
        for (int i = 0; i < kCoefficientCount; ++i)
            if (sh[i] != o.sh[i])
                return false;
        return true;
    }
    bool operator!=(const SphericalHarmonicsL2& o) const { return !(*this == o); }
};
