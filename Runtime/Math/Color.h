#pragma once
// Colours: ColorRGBAf (four floats, linear or gamma as the caller knows) and
// ColorRGBA32 (four bytes r, g, b, a in memory order; as a 32-bit value r is
// the lowest byte on this little-endian target).

#include "Runtime/Math/FloatConversion.h"

#include <cstdint>

class ColorRGBAf
{
  public:
    float r, g, b, a;

    ColorRGBAf() : r(0.0f), g(0.0f), b(0.0f), a(0.0f) {}
    ColorRGBAf(float inR, float inG, float inB, float inA = 1.0f) : r(inR), g(inG), b(inB), a(inA) {}

    float& operator[](int i) { return (&r)[i]; }
    const float& operator[](int i) const { return (&r)[i]; }
    float* GetPtr() { return &r; }
    const float* GetPtr() const { return &r; }
    void Set(float inR, float inG, float inB, float inA)
    {
        r = inR;
        g = inG;
        b = inB;
        a = inA;
    }

    ColorRGBAf& operator+=(const ColorRGBAf& c)
    {
        r += c.r;
        g += c.g;
        b += c.b;
        a += c.a;
        return *this;
    }
    ColorRGBAf& operator*=(float s)
    {
        r *= s;
        g *= s;
        b *= s;
        a *= s;
        return *this;
    }
    bool operator==(const ColorRGBAf& c) const { return r == c.r && g == c.g && b == c.b && a == c.a; }
    bool operator!=(const ColorRGBAf& c) const { return !(*this == c); }

    float GreyScaleValue() const { return r * 0.30f + g * 0.59f + b * 0.11f; }
};

inline ColorRGBAf operator+(const ColorRGBAf& x, const ColorRGBAf& y)
{
    return ColorRGBAf(x.r + y.r, x.g + y.g, x.b + y.b, x.a + y.a);
}
inline ColorRGBAf operator-(const ColorRGBAf& x, const ColorRGBAf& y)
{
    return ColorRGBAf(x.r - y.r, x.g - y.g, x.b - y.b, x.a - y.a);
}
inline ColorRGBAf operator*(const ColorRGBAf& x, const ColorRGBAf& y)
{
    return ColorRGBAf(x.r * y.r, x.g * y.g, x.b * y.b, x.a * y.a);
}
inline ColorRGBAf operator*(const ColorRGBAf& x, float s)
{
    return ColorRGBAf(x.r * s, x.g * s, x.b * s, x.a * s);
}
inline ColorRGBAf operator*(float s, const ColorRGBAf& x)
{
    return x * s;
}
inline ColorRGBAf Lerp(const ColorRGBAf& from, const ColorRGBAf& to, float t)
{
    return from + (to - from) * t;
}
inline bool CompareApproximately(const ColorRGBAf& x, const ColorRGBAf& y, float epsilon = kEpsilon)
{
    return CompareApproximately(x.r, y.r, epsilon) && CompareApproximately(x.g, y.g, epsilon) &&
           CompareApproximately(x.b, y.b, epsilon) && CompareApproximately(x.a, y.a, epsilon);
}

class ColorRGBA32
{
  public:
    uint8_t r, g, b, a;

    ColorRGBA32() : r(0), g(0), b(0), a(0) {}
    ColorRGBA32(uint8_t inR, uint8_t inG, uint8_t inB, uint8_t inA) : r(inR), g(inG), b(inB), a(inA) {}
    explicit ColorRGBA32(const ColorRGBAf& c) { *this = FromColorRGBAf(c); }

    // Each channel clamped to [0, 1], times 255, plus 0.5, truncated.
    static ColorRGBA32 FromColorRGBAf(const ColorRGBAf& c)
    {
        return ColorRGBA32(ToByte(c.r), ToByte(c.g), ToByte(c.b), ToByte(c.a));
    }
    ColorRGBAf ToColorRGBAf() const
    {
        const float k = 1.0f / 255.0f;
        return ColorRGBAf(r * k, g * k, b * k, a * k);
    }
    // r in the lowest byte.
    uint32_t AsUInt32() const { return (uint32_t)r | ((uint32_t)g << 8) | ((uint32_t)b << 16) | ((uint32_t)a << 24); }
    static ColorRGBA32 FromUInt32(uint32_t v)
    {
        return ColorRGBA32((uint8_t)v, (uint8_t)(v >> 8), (uint8_t)(v >> 16), (uint8_t)(v >> 24));
    }

    uint8_t& operator[](int i) { return (&r)[i]; }
    const uint8_t& operator[](int i) const { return (&r)[i]; }
    bool operator==(const ColorRGBA32& c) const { return r == c.r && g == c.g && b == c.b && a == c.a; }
    bool operator!=(const ColorRGBA32& c) const { return !(*this == c); }

  private:
    static uint8_t ToByte(float v)
    {
        // NaN compares false both ways and lands on 0.
        float c = v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
        return (uint8_t)(c * 255.0f + 0.5f);
    }
};

// Packs a float colour as ColorRGBA32::FromColorRGBAf does, r in the lowest byte.
inline uint32_t PackColor32(const ColorRGBAf& c)
{
    return ColorRGBA32::FromColorRGBAf(c).AsUInt32();
}

// sRGB transfer: v <= 0.04045 gives v / 12.92, v < 1 ((v + 0.055) / 1.055)^2.4,
// exactly 1 gives 1 and v > 1 gives v^2.2.
float GammaToLinearSpace(float v);
// The inverse: v <= 0.0031308 gives 12.92 v, v < 1 1.055 v^(1/2.4) - 0.055,
// exactly 1 gives 1 and v > 1 gives v^(1/2.2).
float LinearToGammaSpace(float v);
// Red, green and blue converted, alpha unchanged.
ColorRGBAf GammaToLinearSpace(const ColorRGBAf& c);
ColorRGBAf LinearToGammaSpace(const ColorRGBAf& c);

// Parses "#RGB", "#RGBA", "#RRGGBB", "#RRGGBBAA" or one of 23 colour names
// (ASCII case ignored). out is first set to opaque white and stays white when
// false is returned. text may be null (false).
bool TryParseHtmlColor(const char* text, ColorRGBA32& out);
