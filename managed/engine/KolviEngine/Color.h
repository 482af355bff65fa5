#pragma once
// KolviEngine.Color: r, g, b, a as floats (nominally 0..1, never clamped on storage),
// passed by value with the layout of the engine's float colour and of Vector4. `==`
// compares as Vector4 does (squared distance below 9.9999994e-11); Equals compares the
// fields, NaN equal to NaN. Any thread, except `linear`, which uses an internal call
// (any thread as well; it is pure).

#include "KolviEngine/Vector4.h"

namespace KolviEngine
{
    struct Color
    {
        XK_STRUCT(Color)
        float r = 0;
        float g = 0;
        float b = 0;
        float a = 0;

        Color() = default;
        constexpr Color(float inR, float inG, float inB, float inA) : r(inR), g(inG), b(inB), a(inA) {}
        constexpr Color(float inR, float inG, float inB) : r(inR), g(inG), b(inB), a(1.0f) {}
        // Implicit conversions to and from Vector4 ((r, g, b, a) as (x, y, z, w)).
        constexpr Color(Vector4 v) : r(v.x), g(v.y), b(v.z), a(v.w) {}
        constexpr operator Vector4() const { return Vector4(r, g, b, a); }

        static Color get_red() { return Color(1.0f, 0.0f, 0.0f, 1.0f); }
        static Color get_green() { return Color(0.0f, 1.0f, 0.0f, 1.0f); }
        static Color get_blue() { return Color(0.0f, 0.0f, 1.0f, 1.0f); }
        static Color get_white() { return Color(1.0f, 1.0f, 1.0f, 1.0f); }
        static Color get_black() { return Color(0.0f, 0.0f, 0.0f, 1.0f); }
        static Color get_yellow() { return Color(1.0f, 0.92156863f, 0.015686275f, 1.0f); }
        static Color get_cyan() { return Color(0.0f, 1.0f, 1.0f, 1.0f); }
        static Color get_gray() { return Color(0.5f, 0.5f, 0.5f, 1.0f); }
        static Color get_clear() { return Color(0.0f, 0.0f, 0.0f, 0.0f); }

        // 0 -> r, 1 -> g, 2 -> b, 3 -> a; anything else raises IndexOutOfRangeException.
        float get_Item(int32_t index) const;
        void set_Item(int32_t index, float value);

        // t clamped to [0, 1].
        static Color Lerp(Color a, Color b, float t);
        // Red, green and blue times multiplier; alpha kept.
        Color RGBMultiplied(float multiplier) const { return Color(r * multiplier, g * multiplier, b * multiplier, a); }
        // Red, green and blue from gamma to linear space; alpha kept.
        Color get_linear() const;
        float get_maxColorComponent() const;

        bool Equals(Ref<System::Object> other) const;
        bool Equals(Color other) const;
        int32_t GetHashCode() const;
        Ref<System::String> ToString() const;
    };

    inline Color operator+(Color x, Color y)
    {
        return Color(x.r + y.r, x.g + y.g, x.b + y.b, x.a + y.a);
    }
    inline Color operator-(Color x, Color y)
    {
        return Color(x.r - y.r, x.g - y.g, x.b - y.b, x.a - y.a);
    }
    inline Color operator*(Color x, Color y)
    {
        return Color(x.r * y.r, x.g * y.g, x.b * y.b, x.a * y.a);
    }
    inline Color operator*(Color x, float s)
    {
        return Color(x.r * s, x.g * s, x.b * s, x.a * s);
    }
    inline Color operator/(Color x, float s)
    {
        return Color(x.r / s, x.g / s, x.b / s, x.a / s);
    }
    inline bool operator==(Color lhs, Color rhs)
    {
        return Vector4(lhs) == Vector4(rhs);
    }
    inline bool operator!=(Color lhs, Color rhs)
    {
        return !(lhs == rhs);
    }
} // namespace KolviEngine
