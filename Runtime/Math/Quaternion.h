#pragma once
// Rotation quaternion (x, y, z, w), w the scalar part, 16 bytes. The product
// a * b applies b first, then a. Euler angles are in radians unless a name
// says otherwise.

#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

class Matrix3x3f;
class Matrix4x4f;

// Orders of the three Euler rotations, named by the order in which they are
// applied: kOrderXYZ rotates about x first and z last (q = qZ * qY * qX).
enum RotationOrder
{
    kOrderXYZ = 0,
    kOrderXZY = 1,
    kOrderYZX = 2,
    kOrderYXZ = 3,
    kOrderZXY = 4,
    kOrderZYX = 5,
    kRotationOrderLast = kOrderZYX,
    kOrderDefault = kOrderZXY
};

struct Quaternionf
{
    float x, y, z, w;

    Quaternionf() : x(0.0f), y(0.0f), z(0.0f), w(1.0f) {}
    Quaternionf(float inX, float inY, float inZ, float inW) : x(inX), y(inY), z(inZ), w(inW) {}

    float& operator[](int i) { return (&x)[i]; }
    const float& operator[](int i) const { return (&x)[i]; }
    float* GetPtr() { return &x; }
    const float* GetPtr() const { return &x; }

    bool operator==(const Quaternionf& q) const { return x == q.x && y == q.y && z == q.z && w == q.w; }
    bool operator!=(const Quaternionf& q) const { return !(*this == q); }
    Quaternionf operator-() const { return Quaternionf(-x, -y, -z, -w); }
    Quaternionf& operator+=(const Quaternionf& q)
    {
        x += q.x;
        y += q.y;
        z += q.z;
        w += q.w;
        return *this;
    }
    Quaternionf& operator*=(float s)
    {
        x *= s;
        y *= s;
        z *= s;
        w *= s;
        return *this;
    }

    static Quaternionf identity() { return Quaternionf(0.0f, 0.0f, 0.0f, 1.0f); }

    // Shortest-arc spherical interpolation: b is negated when a . b < 0; at a
    // cosine of 0.95 or more it blends linearly and renormalises.
    static Quaternionf Slerp(const Quaternionf& a, const Quaternionf& b, float t);
};

inline Quaternionf operator+(const Quaternionf& a, const Quaternionf& b)
{
    return Quaternionf(a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w);
}
inline Quaternionf operator-(const Quaternionf& a, const Quaternionf& b)
{
    return Quaternionf(a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w);
}
inline Quaternionf operator*(const Quaternionf& q, float s)
{
    return Quaternionf(q.x * s, q.y * s, q.z * s, q.w * s);
}
inline Quaternionf operator*(float s, const Quaternionf& q)
{
    return q * s;
}
inline Quaternionf operator/(const Quaternionf& q, float s)
{
    return Quaternionf(q.x / s, q.y / s, q.z / s, q.w / s);
}
inline Quaternionf operator*(const Quaternionf& a, const Quaternionf& b)
{
    return Quaternionf(a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z,
                       a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z);
}
inline float Dot(const Quaternionf& a, const Quaternionf& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}
inline float SqrMagnitude(const Quaternionf& q)
{
    return Dot(q, q);
}
inline float Magnitude(const Quaternionf& q)
{
    return std::sqrt(Dot(q, q));
}
inline Quaternionf Normalize(const Quaternionf& q)
{
    return q / Magnitude(q);
}
// Identity for a (near) zero quaternion, where Normalize would give NaNs.
inline Quaternionf NormalizeSafe(const Quaternionf& q)
{
    float m = Magnitude(q);
    return m < kEpsilon ? Quaternionf::identity() : q / m;
}
inline Quaternionf Conjugate(const Quaternionf& q)
{
    return Quaternionf(-q.x, -q.y, -q.z, q.w);
}
inline Quaternionf Inverse(const Quaternionf& q)
{
    return Conjugate(q) / SqrMagnitude(q);
}
// Normalised linear interpolation along the shortest arc.
inline Quaternionf Lerp(const Quaternionf& a, const Quaternionf& b, float t)
{
    Quaternionf bb = Dot(a, b) < 0.0f ? -b : b;
    return NormalizeSafe(a + (bb - a) * t);
}

// Rotates v by the unit quaternion q.
inline Vector3f RotateVectorByQuat(const Quaternionf& q, const Vector3f& v)
{
    Vector3f u(q.x, q.y, q.z);
    Vector3f t = Cross(u, v) * 2.0f;
    return v + t * q.w + Cross(u, t);
}
inline Vector3f operator*(const Quaternionf& q, const Vector3f& v)
{
    return RotateVectorByQuat(q, v);
}

// True when a and b are the same rotation within epsilon (q and -q are equal).
bool CompareApproximately(const Quaternionf& a, const Quaternionf& b, float epsilon = 0.00001f);
// Angle in radians between two unit quaternions (0 to pi).
float AngularDistance(const Quaternionf& a, const Quaternionf& b);

// Rotation of angle radians about the unit axis (sine and cosine from FastSinCos).
Quaternionf AxisAngleToQuaternion(const Vector3f& axis, float angle);
// Axis and angle of a unit quaternion; the identity gives axis (1, 0, 0), angle 0.
void QuaternionToAxisAngle(const Quaternionf& q, Vector3f& outAxis, float& outAngle);

// The three half-angle rotations multiplied in the order's sequence; an order
// outside 0..5 gives the identity.
Quaternionf EulerToQuaternion(const Vector3f& eulerRadians, RotationOrder order = kOrderDefault);
// Euler angles (radians) for a unit quaternion; an order outside 0..5 gives
// zero angles. At gimbal lock the first-applied angle is 0.
Vector3f QuaternionToEuler(const Quaternionf& q, RotationOrder order = kOrderDefault);

// The vector-math form: q as (x, y, z, w) in a Vector4f; angles in x, y, z and
// 0 in w; an order outside 0..5 gives the zero vector. The gimbal case is
// taken when the governing matrix term reaches 0.99999595.
Vector4f QuaternionToEulerVector(const Vector4f& q, RotationOrder order);

// Rotation matrices of a quaternion (not normalised first).
void QuaternionToMatrix(const Quaternionf& q, Matrix3x3f& out);
void QuaternionToMatrix(const Quaternionf& q, Matrix4x4f& out);
// Unit quaternion of a rotation matrix (trace method with the largest-diagonal
// fallback, normalised at the end).
Quaternionf MatrixToQuaternion(const Matrix3x3f& m);
void MatrixToQuaternion(const Matrix3x3f& m, Quaternionf& out);
// The same for the upper-left 3x3 block of a 4x4 matrix.
Quaternionf Matrix4x4ToQuaternion(const Matrix4x4f& m);

// The rotation whose +z axis is forward and whose +y axis lies in the plane of
// forward and up. False, with out untouched, when forward is (near) zero or
// parallel to up.
bool LookRotationToQuaternion(const Vector3f& forward, const Vector3f& up, Quaternionf* out);
// Shortest rotation taking the unit vector from onto the unit vector to.
Quaternionf FromToQuaternion(const Vector3f& from, const Vector3f& to);

// Writes the rotation of q (not normalised) into the upper 3x3 of any matrix
// type with Get(row, column); shared by the 3x3 and 4x4 conversions.
template <class Matrix> inline void WriteQuaternionRotation(const Quaternionf& q, Matrix& m)
{
    float x = q.x, y = q.y, z = q.z, w = q.w;
    m.Get(0, 0) = 1.0f - 2.0f * (y * y + z * z);
    m.Get(1, 0) = 2.0f * (x * y + w * z);
    m.Get(2, 0) = 2.0f * (x * z - w * y);
    m.Get(0, 1) = 2.0f * (x * y - w * z);
    m.Get(1, 1) = 1.0f - 2.0f * (x * x + z * z);
    m.Get(2, 1) = 2.0f * (y * z + w * x);
    m.Get(0, 2) = 2.0f * (x * z + w * y);
    m.Get(1, 2) = 2.0f * (y * z - w * x);
    m.Get(2, 2) = 1.0f - 2.0f * (x * x + y * y);
}
