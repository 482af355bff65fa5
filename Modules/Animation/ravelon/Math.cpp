/*
 * Blends quaternions, composes and inverts transforms, and converts Euler angles to and from
 * quaternions. XformMul and XformInvMul undo each other except on axes whose parent scale is near
 * zero, and the two Euler functions handle the order index alike. The functions keep no state
 * between calls.
 */
#include "Modules/Animation/ravelon/Math.h"

#include "Runtime/Math/Quaternion.h"

#include <algorithm>

namespace ravelon
{
    float4 QuatSlerp(const float4& a, const float4& b, float t)
    {
        float4 target = b;
        float cosine = Dot4(a, b);
        // q and -q are the same rotation, so a negative dot product means that -b lies on the
        // shorter arc.
        if (cosine < 0.0f)
        {
            cosine = -cosine;
            target = -b;
        }
        // Near-equal inputs would divide by a sine close to zero below, so they are blended
        // linearly and renormalised.
        if (cosine > 0.9995f)
            return NormalizeOrIdentity(a + (target - a) * t);
        const float angle = std::acos(std::min(cosine, 1.0f));
        const float sine = std::sin(angle);
        const float wa = std::sin((1.0f - t) * angle) / sine;
        const float wb = std::sin(t * angle) / sine;
        // The result isn't renormalised: it has unit length only if a and b do.
        return a * wa + target * wb;
    }

    xform XformMul(const xform& parent, const xform& child)
    {
        xform r;
        r.t = parent.t + QuatRotate(parent.q, Mul(parent.s, child.t));
        r.t.w = 0.0f;
        r.q = QuatMul(parent.q, child.q);
        r.s = Mul(parent.s, child.s);
        return r;
    }

    xform XformInvMul(const xform& parent, const xform& global)
    {
        // A collapsed axis yields 0 here, which keeps infinities and NaNs out of the local
        // transform.
        auto safeReciprocal = [](float s) { return std::fabs(s) < 1e-9f ? 0.0f : 1.0f / s; };
        const float3 reciprocal{safeReciprocal(parent.s.x), safeReciprocal(parent.s.y), safeReciprocal(parent.s.z),
                                1.0f};
        const float4 inverseRotation = QuatConj(parent.q);
        xform r;
        // Takes XformMul's steps backwards: translation, rotation, then scale. Unrotated, with
        // parent t.x 4 and s.x 2, a global x of 10 gives (10 - 4) / 2 = 3.
        r.t = Mul(QuatRotate(inverseRotation, global.t - parent.t), reciprocal);
        r.t.w = 0.0f;
        r.q = QuatMul(inverseRotation, global.q);
        r.s = Mul(global.s, reciprocal);
        r.s.w = 1.0f;
        return r;
    }

    namespace
    {
        struct EulerSigns
        {
            float4 v;
            float4 w;
        };
        // Per rotation order, the signs of the two product terms of the half-angle formula.
        const EulerSigns kEulerSigns[6] = {
            {{1, 1, 1, 1}, {-1, 1, -1, 1}}, {{1, 1, 1, 1}, {1, 1, -1, -1}}, {{1, -1, 1, 1}, {-1, 1, 1, 1}},
            {{1, 1, 1, 1}, {-1, 1, 1, -1}}, {{1, -1, 1, 1}, {1, 1, -1, 1}}, {{1, -1, 1, 1}, {1, 1, 1, -1}},
        };
    } // namespace

    float4 EulerToQuaternion(const float3& degrees, int rotationOrder)
    {
        // An out-of-range order falls back to 4, which turns about z first, then x, then y.
        const int order = rotationOrder >= 0 && rotationOrder < 6 ? rotationOrder : 4;
        constexpr float kHalfDegree = 3.14159265358979323846f / 360.0f;
        const float hx = degrees.x * kHalfDegree, hy = degrees.y * kHalfDegree, hz = degrees.z * kHalfDegree;
        const float cx = std::cos(hx), sx = std::sin(hx);
        const float cy = std::cos(hy), sy = std::sin(hy);
        const float cz = std::cos(hz), sz = std::sin(hz);
        const float4 a{sx * cy * cz, sx * cy * sz, cx * cy * sz, cx * cy * cz};
        const float4 b{cx * sy * sz, cx * sy * cz, sx * sy * cz, sx * sy * sz};
        // For 90 degrees about x alone, b is zero and every order gives about (0.707, 0, 0,
        // 0.707).
        return Mul(kEulerSigns[order].v, a) + Mul(kEulerSigns[order].w, b);
    }

    float3 QuaternionToEuler(const float4& q, int rotationOrder)
    {
        // Must use the same fallback as EulerToQuaternion, or a round trip with an invalid order
        // would change the rotation.
        const int order = rotationOrder >= 0 && rotationOrder < 6 ? rotationOrder : 4;
        const Vector3f radians = ::QuaternionToEuler(Quaternionf(q.x, q.y, q.z, q.w), RotationOrder(order));
        constexpr float kToDegrees = 180.0f / 3.14159265358979323846f;
        return {radians.x * kToDegrees, radians.y * kToDegrees, radians.z * kToDegrees, 0.0f};
    }
} // namespace ravelon
