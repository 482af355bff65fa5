#pragma once
// The animation runtime's value types: float3 and float4 (four floats in one 16-byte,
// 16-aligned slot; a float3 carries its fourth component along: 0 for translations and
// positions, 1 for scales), and xform {t, q, s}. Quaternions are (x, y, z, w), w the
// scalar part; a * b is the Hamilton product and applies b first.
//
// Stored forms: "float3" {x, y, z} and "float4" {x, y, z, w} (floats), "xform" {t, q, s}.
// The small vector nodes carry the flow-mapping meta flag in type trees.
//
// Header-only, pure; any thread.

#include <cmath>
#include <cstdint>

namespace ravelon
{
    struct alignas(16) float4
    {
        float x = 0.0f, y = 0.0f, z = 0.0f, w = 0.0f;

        constexpr float4() = default;
        constexpr float4(float inX, float inY, float inZ, float inW) : x(inX), y(inY), z(inZ), w(inW) {}

        float& operator[](int i) { return (&x)[i]; }
        float operator[](int i) const { return (&x)[i]; }

        static const char* GetTypeString() { return "float4"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer);
    };

    struct alignas(16) float3
    {
        float x = 0.0f, y = 0.0f, z = 0.0f, w = 0.0f;

        constexpr float3() = default;
        constexpr float3(float inX, float inY, float inZ, float inW = 0.0f) : x(inX), y(inY), z(inZ), w(inW) {}
        constexpr explicit float3(const float4& v) : x(v.x), y(v.y), z(v.z), w(v.w) {}
        constexpr explicit operator float4() const { return float4(x, y, z, w); }

        float& operator[](int i) { return (&x)[i]; }
        float operator[](int i) const { return (&x)[i]; }

        static const char* GetTypeString() { return "float3"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer);
    };

    static_assert(sizeof(float4) == 16 && alignof(float4) == 16, "a float4 is one 16-byte slot");
    static_assert(sizeof(float3) == 16 && alignof(float3) == 16, "a float3 is one 16-byte slot");

    inline constexpr float4 kQuaternionIdentity{0.0f, 0.0f, 0.0f, 1.0f};

    struct alignas(16) xform
    {
        float3 t{0.0f, 0.0f, 0.0f, 0.0f};
        float4 q{0.0f, 0.0f, 0.0f, 1.0f};
        float3 s{1.0f, 1.0f, 1.0f, 1.0f};

        static const char* GetTypeString() { return "xform"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer);
    };
    static_assert(sizeof(xform) == 48, "an xform is three 16-byte slots");

    // --- Component arithmetic (all four components) ---

    inline float4 operator+(const float4& a, const float4& b)
    {
        return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w};
    }
    inline float4 operator-(const float4& a, const float4& b)
    {
        return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w};
    }
    inline float4 operator-(const float4& a)
    {
        return {-a.x, -a.y, -a.z, -a.w};
    }
    inline float4 operator*(const float4& a, float s)
    {
        return {a.x * s, a.y * s, a.z * s, a.w * s};
    }
    inline float4 operator*(float s, const float4& a)
    {
        return a * s;
    }
    inline float3 operator+(const float3& a, const float3& b)
    {
        return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w};
    }
    inline float3 operator-(const float3& a, const float3& b)
    {
        return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w};
    }
    inline float3 operator*(const float3& a, float s)
    {
        return {a.x * s, a.y * s, a.z * s, a.w * s};
    }
    inline float3 operator*(float s, const float3& a)
    {
        return a * s;
    }
    // Component-wise product.
    inline float3 Mul(const float3& a, const float3& b)
    {
        return {a.x * b.x, a.y * b.y, a.z * b.z, a.w * b.w};
    }
    inline float4 Mul(const float4& a, const float4& b)
    {
        return {a.x * b.x, a.y * b.y, a.z * b.z, a.w * b.w};
    }

    inline float Dot4(const float4& a, const float4& b)
    {
        return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    }
    inline float Dot3(const float3& a, const float3& b)
    {
        return a.x * b.x + a.y * b.y + a.z * b.z;
    }
    inline float3 Cross(const float3& a, const float3& b)
    {
        return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f};
    }

    // --- Quaternions ---

    // Hamilton product: a * b applies b first.
    inline float4 QuatMul(const float4& a, const float4& b)
    {
        return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
                a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
    }
    inline float4 QuatConj(const float4& q)
    {
        return {-q.x, -q.y, -q.z, q.w};
    }
    // q / |q|; callers guard against zero length where the input may be degenerate.
    inline float4 Normalize4(const float4& q)
    {
        return q * (1.0f / std::sqrt(Dot4(q, q)));
    }
    // The sum of a weighted quaternion blend, normalised; the identity when the sum is too
    // short to carry a direction (opposite inputs cancelling, or nothing written).
    inline float4 NormalizeOrIdentity(const float4& q)
    {
        const float lengthSq = Dot4(q, q);
        if (!(lengthSq > 1e-30f))
            return kQuaternionIdentity;
        return q * (1.0f / std::sqrt(lengthSq));
    }
    // q (v, 0) q*.
    inline float3 QuatRotate(const float4& q, const float3& v)
    {
        const float3 u{q.x, q.y, q.z, 0.0f};
        const float3 t = Cross(u, v) * 2.0f;
        const float3 r = v + t * q.w + Cross(u, t);
        return {r.x, r.y, r.z, v.w};
    }
    // Spherical interpolation from a to b (b flipped into a's hemisphere).
    float4 QuatSlerp(const float4& a, const float4& b, float t);

    inline float4 ToFloat4(const float3& v)
    {
        return float4(v.x, v.y, v.z, v.w);
    }
    inline float3 ToFloat3(const float4& v)
    {
        return float3(v.x, v.y, v.z, v.w);
    }

    // --- xform arithmetic ---

    // parent * child: t = parent.t + rotate(parent.q, parent.s * child.t), q = parent.q *
    // child.q (not normalised), s = parent.s * child.s.
    xform XformMul(const xform& parent, const xform& child);
    // inverse(parent) * global, with a scale reciprocal that is 0 where |s| < 1e-9.
    xform XformInvMul(const xform& parent, const xform& global);
    // The record's position and rotation with scale (1, 1, 1, 1).
    inline xform XformWithUnitScale(const xform& x)
    {
        xform r;
        r.t = x.t;
        r.q = x.q;
        return r;
    }

    // Euler angles in degrees -> quaternion by rotation order (0 to 5); not normalised.
    float4 EulerToQuaternion(const float3& degrees, int rotationOrder);
    // Quaternion -> Euler angles in degrees for a rotation order (the inverse of the above
    // for unit quaternions).
    float3 QuaternionToEuler(const float4& q, int rotationOrder);
} // namespace ravelon
