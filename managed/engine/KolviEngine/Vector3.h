#pragma once
// KolviEngine.Vector3: three floats x, y, z, passed by value with the layout of the
// engine's three-float vector. Computed in managed code except Slerp (an internal call).
// `==` compares with a tolerance (squared distance below 9.9999994e-11); Equals
// compares exactly. Any thread, except the SmoothDamp form that reads the frame's delta
// time (main thread).

#include "KolviEngine/Vector2.h"

namespace KolviEngine
{
    struct Vector3
    {
        XK_STRUCT(Vector3)
        float x = 0;
        float y = 0;
        float z = 0;

        Vector3() = default;
        constexpr Vector3(float inX, float inY, float inZ) : x(inX), y(inY), z(inZ) {}
        constexpr Vector3(float inX, float inY) : x(inX), y(inY), z(0.0f) {}
        // Implicit conversion from Vector2: z = 0.
        constexpr Vector3(Vector2 v) : x(v.x), y(v.y), z(0.0f) {}

        // 0 -> x, 1 -> y, 2 -> z; anything else raises IndexOutOfRangeException.
        float get_Item(int32_t index) const;
        void set_Item(int32_t index, float value);

        static Vector3 get_zero() { return Vector3(0.0f, 0.0f, 0.0f); }
        static Vector3 get_one() { return Vector3(1.0f, 1.0f, 1.0f); }
        static Vector3 get_up() { return Vector3(0.0f, 1.0f, 0.0f); }
        static Vector3 get_down() { return Vector3(0.0f, -1.0f, 0.0f); }
        static Vector3 get_left() { return Vector3(-1.0f, 0.0f, 0.0f); }
        static Vector3 get_right() { return Vector3(1.0f, 0.0f, 0.0f); }
        static Vector3 get_forward() { return Vector3(0.0f, 0.0f, 1.0f); }
        static Vector3 get_back() { return Vector3(0.0f, 0.0f, -1.0f); }

        float get_sqrMagnitude() const { return x * x + y * y + z * z; }
        float get_magnitude() const;
        Vector3 get_normalized() const { return Normalize(*this); }

        static float Magnitude(Vector3 vector);
        static float SqrMagnitude(Vector3 vector) { return vector.get_sqrMagnitude(); }
        // value / |value|, or zero when |value| is 1e-05 or less.
        static Vector3 Normalize(Vector3 value);
        static float Dot(Vector3 lhs, Vector3 rhs) { return lhs.x * rhs.x + lhs.y * rhs.y + lhs.z * rhs.z; }
        static Vector3 Cross(Vector3 lhs, Vector3 rhs);
        static Vector3 Scale(Vector3 a, Vector3 b) { return Vector3(a.x * b.x, a.y * b.y, a.z * b.z); }
        static float Distance(Vector3 a, Vector3 b);
        static Vector3 ClampMagnitude(Vector3 vector, float maxLength);
        static Vector3 Min(Vector3 lhs, Vector3 rhs);
        static Vector3 Max(Vector3 lhs, Vector3 rhs);
        // t clamped to [0, 1].
        static Vector3 Lerp(Vector3 a, Vector3 b, float t);
        // Internal call: direction interpolated on the sphere, length linearly.
        static Vector3 Slerp(Vector3 a, Vector3 b, float t);
        // A negative maxDistanceDelta moves away from target.
        static Vector3 MoveTowards(Vector3 current, Vector3 target, float maxDistanceDelta);
        // Critically damped spring; the short form uses maxSpeed = +inf and the frame's delta time.
        static Vector3 SmoothDamp(Vector3 current, Vector3 target, Vector3& currentVelocity, float smoothTime);
        static Vector3 SmoothDamp(Vector3 current, Vector3 target, Vector3& currentVelocity, float smoothTime,
                                  float maxSpeed, float deltaTime);

        bool Equals(Ref<System::Object> other) const;
        bool Equals(Vector3 other) const { return x == other.x && y == other.y && z == other.z; }
        int32_t GetHashCode() const;
        Ref<System::String> ToString() const;
    };

    inline Vector3 operator+(Vector3 a, Vector3 b)
    {
        return Vector3(a.x + b.x, a.y + b.y, a.z + b.z);
    }
    inline Vector3 operator-(Vector3 a, Vector3 b)
    {
        return Vector3(a.x - b.x, a.y - b.y, a.z - b.z);
    }
    inline Vector3 operator-(Vector3 a)
    {
        return Vector3(-a.x, -a.y, -a.z);
    }
    inline Vector3 operator*(Vector3 a, float d)
    {
        return Vector3(a.x * d, a.y * d, a.z * d);
    }
    inline Vector3 operator*(float d, Vector3 a)
    {
        return Vector3(a.x * d, a.y * d, a.z * d);
    }
    inline Vector3 operator/(Vector3 a, float d)
    {
        return Vector3(a.x / d, a.y / d, a.z / d);
    }
    bool operator==(Vector3 lhs, Vector3 rhs);
    inline bool operator!=(Vector3 lhs, Vector3 rhs)
    {
        return !(lhs == rhs);
    }
} // namespace KolviEngine
