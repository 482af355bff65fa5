/*
 * Interpolates and compares quaternions and converts them to and from axis-angle, Euler angles and
 * matrices. Matrices are the common route: Euler extraction reads its angles from a rotation
 * matrix, except for the ZXY order in QuaternionToEuler, which works on the components directly.
 * The look and from-to rotations are built as matrices and then converted back. Most functions
 * expect unit quaternions and do not check for them.
 */
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"

namespace
{
    // Axes of the three rotations of an order, in the order they apply.
    const int kEulerOrderAxes[6][3] = {
        {0, 1, 2}, // XYZ
        {0, 2, 1}, // XZY
        {1, 2, 0}, // YZX
        {1, 0, 2}, // YXZ
        {2, 0, 1}, // ZXY
        {2, 1, 0}, // ZYX
    };

    // Sin of the middle angle above which the decomposition treats the
    // rotation as gimbal-locked (2 * 0.499999).
    const float kEulerGimbalThreshold = 0.999998f;

    // Declared ahead because both Euler extractors call it before its definition.
    Vector3f MatrixToEulerForOrder(const Quaternionf& q, RotationOrder order, float gimbalThreshold);
} // namespace

Quaternionf Quaternionf::Slerp(const Quaternionf& a, const Quaternionf& b, float t)
{
    float d = Dot(a, b);
    Quaternionf bb = b;
    // q and -q are the same rotation, so flipping b picks the shorter way. A dot of -0.5 becomes
    // 0.5, and the arc drops from 120 to 60 degrees.
    if (d < 0.0f)
    {
        d = -d;
        bb = -b;
    }
    // Below 0.95 the sine of theta is at least about 0.31, so the division is well conditioned.
    // Closer quaternions take the linear blend, whose result is shorter than unit length and must
    // be normalised.
    if (d < 0.95f)
    {
        float theta = std::acos(d);
        float invSin = 1.0f / std::sin(theta);
        return (a * std::sin((1.0f - t) * theta) + bb * std::sin(t * theta)) * invSin;
    }
    Quaternionf r = a + (bb - a) * t;
    return r / Magnitude(r);
}

// For unit input the dot is the cosine of half the angle between the rotations, so epsilon is not
// an angle: the default 0.00001 accepts about 0.5 degrees.
bool CompareApproximately(const Quaternionf& a, const Quaternionf& b, float epsilon)
{
    return Abs(Dot(a, b)) >= 1.0f - epsilon;
}

float AngularDistance(const Quaternionf& a, const Quaternionf& b)
{
    float d = Abs(Dot(a, b));
    // Rounding can push the dot of equal rotations just above 1, where acos would return NaN.
    return d >= 1.0f ? 0.0f : 2.0f * std::acos(d);
}

Quaternionf AxisAngleToQuaternion(const Vector3f& axis, float angle)
{
    float s, c;
    FastSinCos(angle * 0.5f, s, c);
    return Quaternionf(axis.x * s, axis.y * s, axis.z * s, c);
}

void QuaternionToAxisAngle(const Quaternionf& q, Vector3f& outAxis, float& outAngle)
{
    Quaternionf n = NormalizeSafe(q);
    float w = Clamp(n.w, -1.0f, 1.0f);
    // Ranges from 0 to 2 pi, as a negative w gives an angle above pi.
    outAngle = 2.0f * std::acos(w);
    float s = std::sqrt(std::fmax(0.0f, 1.0f - w * w));
    // The sine of the half angle is too small to divide by, and the axis is undefined. This also
    // catches w near -1, where a full turn is reported as angle 0.
    if (s < 0.00001f)
    {
        outAxis = Vector3f::xAxis;
        outAngle = 0.0f;
        return;
    }
    outAxis = Vector3f(n.x / s, n.y / s, n.z / s);
}

Quaternionf EulerToQuaternion(const Vector3f& euler, RotationOrder order)
{
    // The cast turns negative values into large ones, so one comparison guards the table lookup at
    // both ends.
    if ((unsigned)order > (unsigned)kRotationOrderLast)
        return Quaternionf::identity();
    float sx = std::sin(euler.x * 0.5f), cx = std::cos(euler.x * 0.5f);
    float sy = std::sin(euler.y * 0.5f), cy = std::cos(euler.y * 0.5f);
    float sz = std::sin(euler.z * 0.5f), cz = std::cos(euler.z * 0.5f);
    Quaternionf q[3] = {Quaternionf(sx, 0.0f, 0.0f, cx), Quaternionf(0.0f, sy, 0.0f, cy),
                        Quaternionf(0.0f, 0.0f, sz, cz)};
    const int* axes = kEulerOrderAxes[order];
    // The first axis applies first, so it stands rightmost: (q2 * q1) * q0.
    return (q[axes[2]] * q[axes[1]]) * q[axes[0]];
}

Vector3f QuaternionToEuler(const Quaternionf& q, RotationOrder order)
{
    if ((unsigned)order > (unsigned)kRotationOrderLast)
        return Vector3f::zero;

    if (order == kOrderZXY)
    {
        float x = q.x, y = q.y, z = q.z, w = q.w;
        // Minus half the sine of the x angle, so the limit 0.499999 below matches
        // kEulerGimbalThreshold. A quarter turn about y has s = 0 and gives e.y = atan2(1, 0),
        // which is pi / 2.
        float s = y * z - x * w;
        Vector3f e;
        e.x = -std::asin(Clamp(2.0f * s, -1.0f, 1.0f));
        if (Abs(s) < 0.499999f)
        {
            e.y = std::atan2(2.0f * (x * z + y * w), w * w - x * x - y * y + z * z);
            e.z = std::atan2(2.0f * (x * y + z * w), w * w - x * x + y * y - z * z);
        }
        else
        {
            // With z fixed at 0, y takes the whole remaining turn. At x = 90 degrees and y = v the
            // terms are A = 0, H = 1/2, K = cos(v) / 2 and L = sin(v) / 2, so atan2 returns v.
            float A = x * y + z * w, K = y * z + x * w, H = x * w - y * z, L = x * y - z * w;
            e.z = 0.0f;
            e.y = std::atan2(A * K + H * L, H * K - A * L);
        }
        return e;
    }

    return MatrixToEulerForOrder(q, order, kEulerGimbalThreshold);
}

Vector4f QuaternionToEulerVector(const Vector4f& v, RotationOrder order)
{
    if ((unsigned)order > (unsigned)kRotationOrderLast)
        return Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    // ZXY goes through the matrix here too. The lower threshold enters the gimbal case about 0.16
    // degrees from a right angle, against about 0.11 in QuaternionToEuler.
    Vector3f e = MatrixToEulerForOrder(Quaternionf(v.x, v.y, v.z, v.w), order, 0.99999595f);
    return Vector4f(e.x, e.y, e.z, 0.0f);
}

namespace
{
    Vector3f MatrixToEulerForOrder(const Quaternionf& q, RotationOrder order, float gimbalThreshold)
    {
        // R = Rc * Rb * Ra with a applied first. For cyclic orders (a, b, c) the
        // element M[c][a] is -sin(b), for the others +sin(b).
        Matrix3x3f m;
        QuaternionToMatrix(q, m);
        const int* axes = kEulerOrderAxes[order];
        int a = axes[0], b = axes[1], c = axes[2];
        // Tells cyclic orders from the others: XYZ gives (1 - 0 + 3) % 3 = 1 and sign +1, XZY
        // gives 2 and sign -1.
        float sign = ((b - a + 3) % 3 == 1) ? 1.0f : -1.0f;
        float sinB = -sign * m.Get(c, a);
        Vector3f e;
        if (Abs(sinB) < gimbalThreshold)
        {
            e[b] = std::asin(Clamp(sinB, -1.0f, 1.0f));
            // Both arguments carry the factor cos(b), which is positive here and cancels in atan2.
            // Near lock it goes to zero and the angles would be noise.
            e[a] = std::atan2(sign * m.Get(c, b), m.Get(c, c));
            e[c] = std::atan2(sign * m.Get(b, a), m.Get(a, a));
        }
        else
        {
            // Gimbal lock: the first and last rotations share an axis; put all of
            // it into the last one.
            e[b] = sinB > 0.0f ? kHalfPI : -kHalfPI;
            e[a] = 0.0f;
            e[c] = std::atan2(-sign * m.Get(a, b), m.Get(b, b));
        }
        return e;
    }
} // namespace

void QuaternionToMatrix(const Quaternionf& q, Matrix3x3f& m)
{
    WriteQuaternionRotation(q, m);
}

void QuaternionToMatrix(const Quaternionf& q, Matrix4x4f& m)
{
    m.SetTR(Vector3f::zero, q);
}

void MatrixToQuaternion(const Matrix3x3f& m, Quaternionf& q)
{
    // For a rotation matrix the trace is 4 * w * w - 1, so a positive trace means |w| is above 0.5
    // and dividing by s is well conditioned.
    float trace = m.Get(0, 0) + m.Get(1, 1) + m.Get(2, 2);
    if (trace > 0.0f)
    {
        float s = std::sqrt(trace + 1.0f);
        q.w = s * 0.5f;
        s = 0.5f / s;
        q.x = (m.Get(2, 1) - m.Get(1, 2)) * s;
        q.y = (m.Get(0, 2) - m.Get(2, 0)) * s;
        q.z = (m.Get(1, 0) - m.Get(0, 1)) * s;
    }
    else
    {
        static const int kNext[3] = {1, 2, 0};
        int i = 0;
        // Picks the largest of x, y and z, which is at least 0.5 in size when the trace is not
        // positive. A half turn about y has the diagonal (-1, 1, -1), so i = 1, s = 2 and y = 1.
        if (m.Get(1, 1) > m.Get(0, 0))
            i = 1;
        if (m.Get(2, 2) > m.Get(i, i))
            i = 2;
        // j and k follow i cyclically; the sign of w below depends on that order.
        int j = kNext[i];
        int k = kNext[j];
        float s = std::sqrt(m.Get(i, i) - m.Get(j, j) - m.Get(k, k) + 1.0f);
        float* v[3] = {&q.x, &q.y, &q.z};
        *v[i] = s * 0.5f;
        s = 0.5f / s;
        q.w = (m.Get(k, j) - m.Get(j, k)) * s;
        *v[j] = (m.Get(j, i) + m.Get(i, j)) * s;
        *v[k] = (m.Get(k, i) + m.Get(i, k)) * s;
    }
    q = q / Magnitude(q);
}

Quaternionf MatrixToQuaternion(const Matrix3x3f& m)
{
    Quaternionf q;
    MatrixToQuaternion(m, q);
    return q;
}

Quaternionf Matrix4x4ToQuaternion(const Matrix4x4f& m)
{
    return MatrixToQuaternion(Matrix3x3f(m));
}

bool LookRotationToQuaternion(const Vector3f& forward, const Vector3f& up, Quaternionf* out)
{
    Matrix3x3f m;
    if (!LookRotationToMatrix(forward, up, &m))
        return false;
    // Reached only on success, so out must then point to a quaternion.
    MatrixToQuaternion(m, *out);
    return true;
}

// MatrixToQuaternion normalises the result, which absorbs rounding from the matrix step.
Quaternionf FromToQuaternion(const Vector3f& from, const Vector3f& to)
{
    Matrix3x3f m;
    FromToRotationMatrix(from, to, m);
    return MatrixToQuaternion(m);
}
