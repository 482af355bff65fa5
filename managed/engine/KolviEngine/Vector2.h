#pragma once
// KolviEngine.Vector2: two floats x, y, passed by value with the layout of the engine's
// two-float vector. Computed in managed code. `==` compares with a tolerance (squared
// distance below 9.9999994e-11); Equals compares exactly. Any thread.

#include "xk/object.h"

namespace KolviEngine
{
    using xk::Ref;
    struct Vector3;

    struct Vector2
    {
        XK_STRUCT(Vector2)
        float x = 0;
        float y = 0;

        Vector2() = default;
        constexpr Vector2(float inX, float inY) : x(inX), y(inY) {}

        // 0 -> x, 1 -> y; anything else raises IndexOutOfRangeException.
        float get_Item(int32_t index) const;
        void set_Item(int32_t index, float value);

        static Vector2 get_zero() { return Vector2(0.0f, 0.0f); }
        static Vector2 get_one() { return Vector2(1.0f, 1.0f); }
        static Vector2 get_up() { return Vector2(0.0f, 1.0f); }
        static Vector2 get_right() { return Vector2(1.0f, 0.0f); }

        float get_sqrMagnitude() const { return x * x + y * y; }
        float get_magnitude() const;
        // In place: divided by its length, or zero when that is 1e-05 or less.
        void Normalize();
        Vector2 get_normalized() const;

        static float Dot(Vector2 lhs, Vector2 rhs) { return lhs.x * rhs.x + lhs.y * rhs.y; }
        static Vector2 Scale(Vector2 a, Vector2 b) { return Vector2(a.x * b.x, a.y * b.y); }
        // t clamped to [0, 1].
        static Vector2 Lerp(Vector2 a, Vector2 b, float t);
        // A negative maxDistanceDelta moves away from target.
        static Vector2 MoveTowards(Vector2 current, Vector2 target, float maxDistanceDelta);
        // Unsigned, in degrees; 0 when either vector is (near) zero.
        static float Angle(Vector2 from, Vector2 to);
        static Vector2 ClampMagnitude(Vector2 vector, float maxLength);

        bool Equals(Ref<System::Object> other) const;
        bool Equals(Vector2 other) const { return x == other.x && y == other.y; }
        int32_t GetHashCode() const;
        Ref<System::String> ToString() const;

        // Implicit conversion from Vector3 drops z (the reverse is a Vector3 constructor).
        Vector2(const Vector3& v);
    };

    inline Vector2 operator+(Vector2 a, Vector2 b)
    {
        return Vector2(a.x + b.x, a.y + b.y);
    }
    inline Vector2 operator-(Vector2 a, Vector2 b)
    {
        return Vector2(a.x - b.x, a.y - b.y);
    }
    inline Vector2 operator*(Vector2 a, Vector2 b)
    {
        return Vector2(a.x * b.x, a.y * b.y);
    }
    inline Vector2 operator/(Vector2 a, Vector2 b)
    {
        return Vector2(a.x / b.x, a.y / b.y);
    }
    inline Vector2 operator*(Vector2 a, float d)
    {
        return Vector2(a.x * d, a.y * d);
    }
    inline Vector2 operator*(float d, Vector2 a)
    {
        return Vector2(a.x * d, a.y * d);
    }
    inline Vector2 operator/(Vector2 a, float d)
    {
        return Vector2(a.x / d, a.y / d);
    }
    bool operator==(Vector2 lhs, Vector2 rhs);
    inline bool operator!=(Vector2 lhs, Vector2 rhs)
    {
        return !(lhs == rhs);
    }
} // namespace KolviEngine
