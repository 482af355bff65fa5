#pragma once
// KolviEngine.Quaternion: a rotation as x, y, z (vector part) and w (scalar part),
// passed by value with the layout of the engine's quaternion. Products, dot product,
// comparison and vector rotation are computed here; inversion, interpolation, Euler
// angles, axis-angle and look rotations are internal calls. Euler angles rotate about z
// first, then x, then y. `==` holds when the dot product exceeds 0.999999 (q and -q are
// not equal); Equals compares the fields, NaN equal to NaN. Any thread.

#include "KolviEngine/Vector3.h"

namespace KolviEngine
{
    struct Quaternion
    {
        XK_STRUCT(Quaternion)
        float x = 0;
        float y = 0;
        float z = 0;
        float w = 0;

        Quaternion() = default;
        constexpr Quaternion(float inX, float inY, float inZ, float inW) : x(inX), y(inY), z(inZ), w(inW) {}

        static Quaternion get_identity() { return Quaternion(0.0f, 0.0f, 0.0f, 1.0f); }

        static float Dot(Quaternion a, Quaternion b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
        // The conjugate (-x, -y, -z, w); not divided by the squared norm.
        static Quaternion Inverse(Quaternion rotation);
        // t clamped to [0, 1].
        static Quaternion Slerp(Quaternion a, Quaternion b, float t);
        static Quaternion Lerp(Quaternion a, Quaternion b, float t);
        // Degrees.
        static Quaternion Euler(float x, float y, float z);
        static Quaternion Euler(Vector3 euler);
        static Quaternion AngleAxis(float angle, Vector3 axis);
        // Identity (after logging "Look rotation viewing vector is zero") for a zero forward.
        static Quaternion LookRotation(Vector3 forward, Vector3 upwards);
        void SetLookRotation(Vector3 view, Vector3 up);

        // Degrees, each within one step of [0, 360).
        Vector3 get_eulerAngles();
        static Quaternion Internal_FromEulerRad(Vector3 euler);
        static Vector3 Internal_ToEulerRad(Quaternion rotation);
        // Per component: below -0.005729578 add 360, above 359.99426 subtract 360.
        static Vector3 Internal_MakePositive(Vector3 euler);

        bool Equals(Ref<System::Object> other) const;
        bool Equals(Quaternion other) const;
        int32_t GetHashCode() const;
        Ref<System::String> ToString() const;
    };

    // Hamilton product: applying the result applies rhs first, then lhs.
    Quaternion operator*(Quaternion lhs, Quaternion rhs);
    // Rotates point by the (not normalised) rotation.
    Vector3 operator*(Quaternion rotation, Vector3 point);
    bool operator==(Quaternion lhs, Quaternion rhs);
    inline bool operator!=(Quaternion lhs, Quaternion rhs)
    {
        return !(lhs == rhs);
    }
} // namespace KolviEngine
