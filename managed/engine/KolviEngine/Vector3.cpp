/*
 * Registers the three-float vector with the managed type system and implements the operations that
 * its header only declares. Most of them take vectors by value and return a new one, with
 * Normalize and Distance both built on Magnitude. Slerp is handed to the engine through an
 * internal call. SmoothDamp is the one operation that continues from call to call, and its state
 * lives in the caller's currentVelocity, not here.
 */
#include "KolviEngine/Vector3.h"

#include "KolviEngine/ValueTypeSupport.h"
#include "KolviEngine/KolviString.h"
#include "KolviEngine/Mathf.h"
#include "KolviEngine/Time.h"
#include "xk/icall.h"
#include "xk/register.h"

#include <cmath>
#include <limits>

// clang-format off
XK_BEGIN_STRUCT(KolviEngine::Vector3, "KolviEngine.CoreModule.dll", "KolviEngine", "Vector3", xk::TA_Public | xk::TA_Serializable | xk::TA_Sealed)
    XK_FIELD(x, xk::FA_Public)
    XK_FIELD(y, xk::FA_Public)
    XK_FIELD(z, xk::FA_Public)
    XK_METHOD(get_Item, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_Item, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_zero, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_one, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_up, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_down, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_left, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_right, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_forward, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_back, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_sqrMagnitude, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_magnitude, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_normalized, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(Magnitude, xk::MA_Public)
    XK_METHOD(SqrMagnitude, xk::MA_Public)
    XK_METHOD(Normalize, xk::MA_Public)
    XK_METHOD(Dot, xk::MA_Public)
    XK_METHOD(Cross, xk::MA_Public)
    XK_METHOD(Scale, xk::MA_Public)
    XK_METHOD(Distance, xk::MA_Public)
    XK_METHOD(ClampMagnitude, xk::MA_Public)
    XK_METHOD(Min, xk::MA_Public)
    XK_METHOD(Max, xk::MA_Public)
    XK_METHOD(Lerp, xk::MA_Public)
    XK_METHOD(Slerp, xk::MA_Public)
    XK_METHOD(MoveTowards, xk::MA_Public)
    XK_STATIC_METHOD_SIG(SmoothDamp, KolviEngine::Vector3(KolviEngine::Vector3, KolviEngine::Vector3, KolviEngine::Vector3&, float), xk::MA_Public)
    XK_STATIC_METHOD_SIG(SmoothDamp, KolviEngine::Vector3(KolviEngine::Vector3, KolviEngine::Vector3, KolviEngine::Vector3&, float, float, float), xk::MA_Public)
    XK_METHOD_SIG(Equals, bool(Ref<System::Object>), xk::MA_Public | xk::MA_Virtual)
    XK_METHOD_SIG(Equals, bool(KolviEngine::Vector3), xk::MA_Public)
    XK_METHOD(GetHashCode, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(ToString, xk::MA_Public | xk::MA_Virtual)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(Slerp_Injected, "KolviEngine.Vector3::Slerp_Injected(KolviEngine.Vector3&,KolviEngine.Vector3&,System.Single,KolviEngine.Vector3&)",
                     void(KolviEngine::Vector3*, KolviEngine::Vector3*, float, KolviEngine::Vector3*))
XK_END_CLASS()
// clang-format on

namespace KolviEngine
{
    using namespace xk::literals;

    float Vector3::get_Item(int32_t index) const
    {
        return detail::FloatField<3>(*this, index);
    }

    void Vector3::set_Item(int32_t index, float value)
    {
        // An index outside 0 to 2 raises inside FloatField, so no field is changed.
        detail::FloatField<3>(*this, index) = value;
    }

    float Vector3::get_magnitude() const
    {
        return std::sqrt(get_sqrMagnitude());
    }

    float Vector3::Magnitude(Vector3 vector)
    {
        return std::sqrt(vector.get_sqrMagnitude());
    }

    Vector3 Vector3::Normalize(Vector3 value)
    {
        // Unlike Vector2::Normalize this is static and returns the result, so a caller that
        // ignores the return value changes nothing. (0, 3, 4) gives (0, 0.6, 0.8).
        const float length = Magnitude(value);
        return length > detail::kNormalizeThreshold ? value / length : get_zero();
    }

    Vector3 Vector3::Cross(Vector3 lhs, Vector3 rhs)
    {
        // Order matters: (1, 0, 0) with (0, 1, 0) gives (0, 0, 1), and swapping them gives (0, 0,
        // -1). Parallel vectors give zero.
        return Vector3(lhs.y * rhs.z - lhs.z * rhs.y, lhs.z * rhs.x - lhs.x * rhs.z, lhs.x * rhs.y - lhs.y * rhs.x);
    }

    float Vector3::Distance(Vector3 a, Vector3 b)
    {
        return Magnitude(a - b);
    }

    Vector3 Vector3::ClampMagnitude(Vector3 vector, float maxLength)
    {
        // A zero vector never reaches the division, since 0 is not greater than a square.
        if (vector.get_sqrMagnitude() > maxLength * maxLength)
            return vector / vector.get_magnitude() * maxLength;
        return vector;
    }

    Vector3 Vector3::Min(Vector3 lhs, Vector3 rhs)
    {
        // Works field by field, so the result can be neither input: (1, 5, 3) and (2, 4, 3) give
        // (1, 4, 3).
        return Vector3(Mathf::Min(lhs.x, rhs.x), Mathf::Min(lhs.y, rhs.y), Mathf::Min(lhs.z, rhs.z));
    }

    Vector3 Vector3::Max(Vector3 lhs, Vector3 rhs)
    {
        // The same inputs as in Min give (2, 5, 3); together the two results are opposite corners
        // of the box around both points.
        return Vector3(Mathf::Max(lhs.x, rhs.x), Mathf::Max(lhs.y, rhs.y), Mathf::Max(lhs.z, rhs.z));
    }

    Vector3 Vector3::Lerp(Vector3 a, Vector3 b, float t)
    {
        // Keeps the result between a and b. At t = 1 it can still differ from b by rounding,
        // because b is reached as a + (b - a).
        t = Mathf::Clamp01(t);
        return Vector3(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t);
    }

    Vector3 Vector3::Slerp(Vector3 a, Vector3 b, float t)
    {
        Vector3 result;
        // The engine function returns nothing and writes through its last pointer. The addresses
        // are those of this method's own by-value copies, so the caller's vectors stay out of
        // reach; t is passed on unclamped.
        XK_CALL(Slerp_Injected)(&a, &b, t, &result);
        return result;
    }

    Vector3 Vector3::MoveTowards(Vector3 current, Vector3 target, float maxDistanceDelta)
    {
        const Vector3 d = target - current;
        const float sqr = d.get_sqrMagnitude();
        // Returning target itself makes arrival exact, so a caller can loop until the position
        // equals it. The zero test also keeps a zero distance out of the divisions below.
        if (sqr == 0.0f || (maxDistanceDelta >= 0.0f && sqr <= maxDistanceDelta * maxDistanceDelta))
            return target;
        const float distance = std::sqrt(sqr);
        return Vector3(current.x + d.x / distance * maxDistanceDelta, current.y + d.y / distance * maxDistanceDelta,
                       current.z + d.z / distance * maxDistanceDelta);
    }

    Vector3 Vector3::SmoothDamp(Vector3 current, Vector3 target, Vector3& currentVelocity, float smoothTime)
    {
        // An infinite maxSpeed makes maxChange infinite, so the limiting step in the full form is
        // never taken. Pass the same currentVelocity variable on each call for one motion; a fresh
        // one restarts it from that value.
        return SmoothDamp(current, target, currentVelocity, smoothTime, std::numeric_limits<float>::infinity(),
                          Time::get_deltaTime());
    }

    Vector3 Vector3::SmoothDamp(Vector3 current, Vector3 target, Vector3& currentVelocity, float smoothTime,
                                float maxSpeed, float deltaTime)
    {
        // The lower bound keeps omega finite when smoothTime is zero or negative; omega is then at
        // most about 20000.
        smoothTime = Mathf::Max(0.0001f, smoothTime);
        const float omega = 2.0f / smoothTime;
        const float x = omega * deltaTime;
        // A cheap approximation of exp(-x), the decay over this time step. For x = 1 it gives 1 /
        // 2.715, about 0.3683, against the true 0.3679.
        const float e = 1.0f / (1.0f + x + x * (x * 0.48f) + x * (x * (x * 0.235f)));
        Vector3 change = current - target;
        // target is moved below, but the overshoot test still needs the real one.
        const Vector3 originalTarget = target;
        // Speed is limited by limiting the gap the spring sees. With maxSpeed 10 and smoothTime
        // 0.5 that is 5 units, so a gap of 20 is treated as 5.
        const float maxChange = maxSpeed * smoothTime;
        const float sqrChange = change.get_sqrMagnitude();
        if (sqrChange > maxChange * maxChange)
            change = change / std::sqrt(sqrChange) * maxChange;
        // Places the working target at the limited gap from current; if nothing was limited, it
        // stays where it was apart from rounding.
        target = current - change;
        // Has to be computed before the next line replaces currentVelocity, since both the new
        // velocity and the output depend on the old one.
        const Vector3 temp = (currentVelocity + change * omega) * deltaTime;
        currentVelocity = (currentVelocity - temp * omega) * e;
        // With deltaTime 0, e is 1 and temp is zero, so the output is current again, up to
        // rounding.
        Vector3 output = target + (change + temp) * e;
        // A positive dot product means the output lies beyond the target as seen from current. On
        // one axis, going from 0 to 10 with an output of 10.5 gives 10 * 0.5 = 5, so it snaps back
        // to 10; an output of 9 gives -10 and is kept.
        if (Dot(originalTarget - current, output - originalTarget) > 0.0f)
        {
            // Assigned before the velocity, so the difference below is zero and the next call
            // starts from rest.
            output = originalTarget;
            // The output sits on the target; with no time passed the speed is 0, not 0 / 0.
            currentVelocity = deltaTime != 0.0f ? (output - originalTarget) / deltaTime : get_zero();
        }
        return output;
    }

    bool Vector3::Equals(Ref<System::Object> other) const
    {
        // An object of another type gives false without being unboxed.
        return xk::Is<Vector3>(other) && Equals(xk::Unbox<Vector3>(other));
    }

    int32_t Vector3::GetHashCode() const
    {
        // With z = 0 the hash equals that of a Vector2 with the same x and y. Zero and negative
        // zero hash alike, which the exact Equals requires.
        return detail::CombineHash4(detail::FloatHash(x), detail::FloatHash(y), detail::FloatHash(z), 0);
    }

    Ref<System::String> Vector3::ToString() const
    {
        return KolviString::Format(u"({0}, {1}, {2})"_s, x, y, z);
    }

    bool operator==(Vector3 lhs, Vector3 rhs)
    {
        const float dx = lhs.x - rhs.x;
        const float dy = lhs.y - rhs.y;
        const float dz = lhs.z - rhs.z;
        // The tolerance applies to the whole distance, not to each field. It also means == is not
        // transitive: a can equal b and b equal c while a and c are too far apart.
        return dx * dx + dy * dy + dz * dz < detail::kEqualityThreshold;
    }
} // namespace KolviEngine
