/*
 * Supplies the arithmetic the solver's positions, velocities and shapes are built from. Everything
 * is passed and returned by value or const reference and no state is shared, so any thread may
 * call it. Default values are zero for vectors, matrices and sweeps, and identity for rotations
 * and transforms. In the products, b2Mul goes from local to outer space and b2MulT goes back,
 * which holds only while a rotation's sine and cosine keep unit length; nothing here renormalises
 * them.
 */
#pragma once
// Small value types of the 2D solver: vectors, rotations, transforms, 2x2 matrices and the
// sweep that describes a body's motion over one step. Plain floats, no SIMD: the results must
// be the same on every thread and in every build, because the job path is compared with the
// serial one.

#include <cfloat>
#include <cmath>
#include <cstdint>

inline constexpr float b2_epsilon = 1.1920929e-7f;
inline constexpr float b2_pi = 3.14159265359f;

// False for NaN as well as for both infinities.
inline bool b2IsValid(float x)
{
    return std::isfinite(x);
}

inline float b2Sqrt(float x)
{
    return std::sqrt(x);
}

struct b2Vec2
{
    float x = 0.0f, y = 0.0f;

    constexpr b2Vec2() = default;
    constexpr b2Vec2(float xIn, float yIn) : x(xIn), y(yIn) {}

    void SetZero()
    {
        x = 0.0f;
        y = 0.0f;
    }
    void Set(float xIn, float yIn)
    {
        x = xIn;
        y = yIn;
    }
    b2Vec2 operator-() const { return b2Vec2(-x, -y); }
    // Index 0 reads x; every other index reads y, with no range check.
    float operator()(int i) const { return i == 0 ? x : y; }
    void operator+=(const b2Vec2& v)
    {
        x += v.x;
        y += v.y;
    }
    void operator-=(const b2Vec2& v)
    {
        x -= v.x;
        y -= v.y;
    }
    void operator*=(float a)
    {
        x *= a;
        y *= a;
    }
    float Length() const { return b2Sqrt(x * x + y * y); }
    float LengthSquared() const { return x * x + y * y; }
    // Normalises in place and returns the former length; leaves a vector shorter than epsilon alone.
    float Normalize()
    {
        // The early exit avoids dividing by a length near zero. A caller that needs a unit vector
        // has to check for the 0 result, because the vector then keeps its short value. Example:
        // (3, 4) returns 5 and becomes (0.6, 0.8).
        float length = Length();
        if (length < b2_epsilon)
            return 0.0f;
        float inv = 1.0f / length;
        x *= inv;
        y *= inv;
        return length;
    }
    bool IsValid() const { return b2IsValid(x) && b2IsValid(y); }
    // (-y, x): turned counter-clockwise.
    b2Vec2 Skew() const { return b2Vec2(-y, x); }
};

struct b2Vec3
{
    float x = 0.0f, y = 0.0f, z = 0.0f;
};

// Stored by columns: ex is the first column and ey the second, so the top row is (ex.x, ey.x).
struct b2Mat22
{
    b2Vec2 ex, ey;

    constexpr b2Mat22() = default;
    constexpr b2Mat22(const b2Vec2& c1, const b2Vec2& c2) : ex(c1), ey(c2) {}
    void SetZero()
    {
        ex.SetZero();
        ey.SetZero();
    }
    // The inverse; a singular matrix gives zero.
    b2Mat22 GetInverse() const
    {
        float a = ex.x, b = ey.x, c = ex.y, d = ey.y;
        // Only an exact zero counts as singular; a nearly singular matrix gives very large
        // entries. Example: columns (2, 0) and (0, 4) have determinant 8 and invert to (0.5, 0)
        // and (0, 0.25).
        float det = a * d - b * c;
        if (det != 0.0f)
            det = 1.0f / det;
        b2Mat22 m;
        m.ex.x = det * d;
        m.ey.x = -det * b;
        m.ex.y = -det * c;
        m.ey.y = det * a;
        return m;
    }
};

// A rotation kept as sine and cosine, so turning a vector needs no trigonometric call.
struct b2Rot
{
    float s = 0.0f, c = 1.0f;

    constexpr b2Rot() = default;
    explicit b2Rot(float angle) : s(std::sin(angle)), c(std::cos(angle)) {}
    void Set(float angle)
    {
        s = std::sin(angle);
        c = std::cos(angle);
    }
    void SetIdentity()
    {
        s = 0.0f;
        c = 1.0f;
    }
    // The result lies within plus or minus pi; whole turns are lost, which is why b2Sweep keeps
    // plain angles.
    float GetAngle() const { return std::atan2(s, c); }
};

// Rotates by q first, then shifts by p.
struct b2Transform
{
    b2Vec2 p;
    b2Rot q;

    constexpr b2Transform() = default;
    constexpr b2Transform(const b2Vec2& position, const b2Rot& rotation) : p(position), q(rotation) {}
    void SetIdentity()
    {
        p.SetZero();
        q.SetIdentity();
    }
    void Set(const b2Vec2& position, float angle)
    {
        p = position;
        q.Set(angle);
    }
};

inline b2Vec2 operator+(const b2Vec2& a, const b2Vec2& b)
{
    return b2Vec2(a.x + b.x, a.y + b.y);
}
inline b2Vec2 operator-(const b2Vec2& a, const b2Vec2& b)
{
    return b2Vec2(a.x - b.x, a.y - b.y);
}
inline b2Vec2 operator*(float s, const b2Vec2& a)
{
    return b2Vec2(s * a.x, s * a.y);
}
// Exact comparison without tolerance; a vector holding NaN is unequal even to itself.
inline bool operator==(const b2Vec2& a, const b2Vec2& b)
{
    return a.x == b.x && a.y == b.y;
}
inline bool operator!=(const b2Vec2& a, const b2Vec2& b)
{
    return !(a == b);
}
inline float b2Dot(const b2Vec2& a, const b2Vec2& b)
{
    return a.x * b.x + a.y * b.y;
}
// Positive when b lies counter-clockwise of a, zero when they are parallel. The polygon code
// relies on this sign for its winding.
inline float b2Cross(const b2Vec2& a, const b2Vec2& b)
{
    return a.x * b.y - a.y * b.x;
}
// Turns a clockwise by a quarter and scales by s: (1, 0) with s = 1 gives (0, -1). The overload
// below turns the other way, so swapping the arguments flips the sign.
inline b2Vec2 b2Cross(const b2Vec2& a, float s)
{
    return b2Vec2(s * a.y, -s * a.x);
}
// The velocity of a point at offset a from a centre that spins at angular velocity s.
inline b2Vec2 b2Cross(float s, const b2Vec2& a)
{
    return b2Vec2(-s * a.y, s * a.x);
}
// Component-wise product: the linear velocity factor masks frozen axes with it.
inline b2Vec2 b2Mul(const b2Vec2& a, const b2Vec2& b)
{
    return b2Vec2(a.x * b.x, a.y * b.y);
}
inline b2Vec2 b2Mul(const b2Mat22& A, const b2Vec2& v)
{
    return b2Vec2(A.ex.x * v.x + A.ey.x * v.y, A.ex.y * v.x + A.ey.y * v.y);
}
inline float b2Distance(const b2Vec2& a, const b2Vec2& b)
{
    return (a - b).Length();
}
inline float b2DistanceSquared(const b2Vec2& a, const b2Vec2& b)
{
    b2Vec2 c = a - b;
    return b2Dot(c, c);
}
inline float b2Abs(float a)
{
    return a > 0.0f ? a : -a;
}
inline b2Vec2 b2Abs(const b2Vec2& a)
{
    return b2Vec2(b2Abs(a.x), b2Abs(a.y));
}
// When the comparison fails, as it does for NaN, the second argument is returned; b2Max does the
// same.
template <class T> inline T b2Min(T a, T b)
{
    return a < b ? a : b;
}
template <class T> inline T b2Max(T a, T b)
{
    return a > b ? a : b;
}
inline b2Vec2 b2Min(const b2Vec2& a, const b2Vec2& b)
{
    return b2Vec2(b2Min(a.x, b.x), b2Min(a.y, b.y));
}
inline b2Vec2 b2Max(const b2Vec2& a, const b2Vec2& b)
{
    return b2Vec2(b2Max(a.x, b.x), b2Max(a.y, b.y));
}
// The lower bound is applied last, so it wins if low exceeds high. A NaN input comes out as high
// when the bounds are in order.
template <class T> inline T b2Clamp(T a, T low, T high)
{
    return b2Max(low, b2Min(a, high));
}
template <class T> inline void b2Swap(T& a, T& b)
{
    T t = a;
    a = b;
    b = t;
}

// Rotations
inline b2Rot b2Mul(const b2Rot& q, const b2Rot& r)
{
    b2Rot qr;
    qr.s = q.s * r.c + q.c * r.s;
    qr.c = q.c * r.c - q.s * r.s;
    return qr;
}
// The angle of r minus the angle of q, that is r as seen from q.
inline b2Rot b2MulT(const b2Rot& q, const b2Rot& r)
{
    b2Rot qr;
    qr.s = q.c * r.s - q.s * r.c;
    qr.c = q.c * r.c + q.s * r.s;
    return qr;
}
inline b2Vec2 b2Mul(const b2Rot& q, const b2Vec2& v)
{
    return b2Vec2(q.c * v.x - q.s * v.y, q.s * v.x + q.c * v.y);
}
inline b2Vec2 b2MulT(const b2Rot& q, const b2Vec2& v)
{
    return b2Vec2(q.c * v.x + q.s * v.y, -q.s * v.x + q.c * v.y);
}

// Transforms
inline b2Vec2 b2Mul(const b2Transform& T, const b2Vec2& v)
{
    return b2Vec2((T.q.c * v.x - T.q.s * v.y) + T.p.x, (T.q.s * v.x + T.q.c * v.y) + T.p.y);
}
inline b2Vec2 b2MulT(const b2Transform& T, const b2Vec2& v)
{
    // Undoes the transform in reverse order: the shift is removed before the rotation.
    float px = v.x - T.p.x;
    float py = v.y - T.p.y;
    return b2Vec2(T.q.c * px + T.q.s * py, -T.q.s * px + T.q.c * py);
}
// Applying the result equals applying B first and then A.
inline b2Transform b2Mul(const b2Transform& A, const b2Transform& B)
{
    return b2Transform(b2Mul(A.q, B.p) + A.p, b2Mul(A.q, B.q));
}
// Gives B expressed in the frame of A.
inline b2Transform b2MulT(const b2Transform& A, const b2Transform& B)
{
    return b2Transform(b2MulT(A.q, B.p - A.p), b2MulT(A.q, B.q));
}

// Motion of a body over one step, for continuous collision.
struct b2Sweep
{
    // The centre of mass in body coordinates. The sweep interpolates this centre, not the body
    // origin, because a free body turns about it.
    b2Vec2 localCenter;
    // c0 and a0 hold the state at time alpha0, c and a the state at the end of the step.
    b2Vec2 c0, c;
    float a0 = 0.0f, a = 0.0f;
    float alpha0 = 0.0f;

    // The transform at fraction beta of the step.
    void GetTransform(b2Transform* xf, float beta) const
    {
        // Interpolates between c0 and c, so after Advance beta counts from the advanced start. The
        // rotation must be set before the last line, which uses it to step from the centre of mass
        // back to the body origin.
        xf->p = (1.0f - beta) * c0 + beta * c;
        float angle = (1.0f - beta) * a0 + beta * a;
        xf->q.Set(angle);
        xf->p -= b2Mul(xf->q, localCenter);
    }
    // Moves the start of the sweep forward to alpha.
    void Advance(float alpha)
    {
        // Rescales alpha to the part of the step still left, so alpha0 must be below 1. Example:
        // going from 0.5 to 0.75 gives beta 0.5 and moves the start halfway to the end.
        float beta = (alpha - alpha0) / (1.0f - alpha0);
        c0 += beta * (c - c0);
        a0 += beta * (a - a0);
        alpha0 = alpha;
    }
    // Brings the start angle into [0, 2 pi), both angles by the same amount.
    void Normalize()
    {
        float twoPi = 6.2831855f;
        // Floor also handles negative angles: a0 = -1 gives d = -2 pi and becomes about 5.28.
        // Shifting a by the same d keeps the rotation over the step unchanged.
        float d = twoPi * std::floor(a0 * 0.15915494f);
        a0 -= d;
        a -= d;
    }
};
