#pragma once
// KolviEngine.Vector4: four floats x, y, z, w, passed by value with the layout of the
// engine's four-float vector. Computed in managed code. `==` compares with a tolerance
// (squared distance below 9.9999994e-11); Equals compares exactly. Any thread.

#include "KolviEngine/Vector3.h"

namespace KolviEngine
{
    struct Vector4
    {
        XK_STRUCT(Vector4)
        float x = 0;
        float y = 0;
        float z = 0;
        float w = 0;

        Vector4() = default;
        constexpr Vector4(float inX, float inY, float inZ, float inW) : x(inX), y(inY), z(inZ), w(inW) {}
        // Implicit conversion from Vector3: w = 0.
        constexpr Vector4(Vector3 v) : x(v.x), y(v.y), z(v.z), w(0.0f) {}
        // Implicit conversion to Vector3 drops w.
        constexpr operator Vector3() const { return Vector3(x, y, z); }

        // 0 -> x, 1 -> y, 2 -> z, 3 -> w; anything else raises IndexOutOfRangeException.
        float get_Item(int32_t index) const;
        void set_Item(int32_t index, float value);

        static Vector4 get_zero() { return Vector4(0.0f, 0.0f, 0.0f, 0.0f); }
        static Vector4 get_one() { return Vector4(1.0f, 1.0f, 1.0f, 1.0f); }

        float get_sqrMagnitude() const { return x * x + y * y + z * z + w * w; }
        float get_magnitude() const;
        static float Dot(Vector4 a, Vector4 b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

        bool Equals(Ref<System::Object> other) const;
        bool Equals(Vector4 other) const { return x == other.x && y == other.y && z == other.z && w == other.w; }
        int32_t GetHashCode() const;
        Ref<System::String> ToString() const;
    };

    inline Vector4 operator+(Vector4 a, Vector4 b)
    {
        return Vector4(a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w);
    }
    inline Vector4 operator-(Vector4 a, Vector4 b)
    {
        return Vector4(a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w);
    }
    inline Vector4 operator*(Vector4 a, float d)
    {
        return Vector4(a.x * d, a.y * d, a.z * d, a.w * d);
    }
    inline Vector4 operator/(Vector4 a, float d)
    {
        return Vector4(a.x / d, a.y / d, a.z / d, a.w / d);
    }
    bool operator==(Vector4 lhs, Vector4 rhs);
    inline bool operator!=(Vector4 lhs, Vector4 rhs)
    {
        return !(lhs == rhs);
    }
} // namespace KolviEngine
