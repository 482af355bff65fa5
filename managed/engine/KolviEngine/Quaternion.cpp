/*
 * Implements rotation values partly in plain arithmetic and partly through internal calls into the
 * engine. The calls pass structures by address: a wrapper takes its arguments by value, hands over
 * pointers to these copies and to a local result, and returns that local, so the caller's values
 * are untouched. The angle methods with Euler in their name talk to the engine in radians and
 * convert to and from degrees on this side. Products, vector rotation and comparison use the
 * fields as they are and normalise nothing.
 */
#include "KolviEngine/Quaternion.h"

#include "KolviEngine/ValueTypeSupport.h"
#include "KolviEngine/KolviString.h"
#include "xk/icall.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_STRUCT(KolviEngine::Quaternion, "KolviEngine.CoreModule.dll", "KolviEngine", "Quaternion", xk::TA_Public | xk::TA_Serializable | xk::TA_Sealed)
    XK_FIELD(x, xk::FA_Public)
    XK_FIELD(y, xk::FA_Public)
    XK_FIELD(z, xk::FA_Public)
    XK_FIELD(w, xk::FA_Public)
    XK_METHOD(get_identity, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(Dot, xk::MA_Public)
    XK_METHOD(Inverse, xk::MA_Public)
    XK_METHOD(Slerp, xk::MA_Public)
    XK_METHOD(Lerp, xk::MA_Public)
    XK_STATIC_METHOD_SIG(Euler, KolviEngine::Quaternion(float, float, float), xk::MA_Public)
    XK_STATIC_METHOD_SIG(Euler, KolviEngine::Quaternion(KolviEngine::Vector3), xk::MA_Public)
    XK_METHOD(AngleAxis, xk::MA_Public)
    XK_METHOD(LookRotation, xk::MA_Public)
    XK_METHOD(SetLookRotation, xk::MA_Public)
    XK_METHOD(get_eulerAngles, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(Internal_FromEulerRad, xk::MA_Private)
    XK_METHOD(Internal_ToEulerRad, xk::MA_Private)
    XK_METHOD(Internal_MakePositive, xk::MA_Private)
    XK_METHOD_SIG(Equals, bool(Ref<System::Object>), xk::MA_Public | xk::MA_Virtual)
    XK_METHOD_SIG(Equals, bool(KolviEngine::Quaternion), xk::MA_Public)
    XK_METHOD(GetHashCode, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(ToString, xk::MA_Public | xk::MA_Virtual)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(Inverse_Injected, "KolviEngine.Quaternion::Inverse_Injected(KolviEngine.Quaternion&,KolviEngine.Quaternion&)",
                     void(KolviEngine::Quaternion*, KolviEngine::Quaternion*))
    XK_INTERNAL_CALL(Slerp_Injected, "KolviEngine.Quaternion::Slerp_Injected(KolviEngine.Quaternion&,KolviEngine.Quaternion&,System.Single,KolviEngine.Quaternion&)",
                     void(KolviEngine::Quaternion*, KolviEngine::Quaternion*, float, KolviEngine::Quaternion*))
    XK_INTERNAL_CALL(Lerp_Injected, "KolviEngine.Quaternion::Lerp_Injected(KolviEngine.Quaternion&,KolviEngine.Quaternion&,System.Single,KolviEngine.Quaternion&)",
                     void(KolviEngine::Quaternion*, KolviEngine::Quaternion*, float, KolviEngine::Quaternion*))
    XK_INTERNAL_CALL(Internal_FromEulerRad_Injected, "KolviEngine.Quaternion::Internal_FromEulerRad_Injected(KolviEngine.Vector3&,KolviEngine.Quaternion&)",
                     void(KolviEngine::Vector3*, KolviEngine::Quaternion*))
    XK_INTERNAL_CALL(Internal_ToEulerRad_Injected, "KolviEngine.Quaternion::Internal_ToEulerRad_Injected(KolviEngine.Quaternion&,KolviEngine.Vector3&)",
                     void(KolviEngine::Quaternion*, KolviEngine::Vector3*))
    XK_INTERNAL_CALL(AngleAxis_Injected, "KolviEngine.Quaternion::AngleAxis_Injected(System.Single,KolviEngine.Vector3&,KolviEngine.Quaternion&)",
                     void(float, KolviEngine::Vector3*, KolviEngine::Quaternion*))
    XK_INTERNAL_CALL(LookRotation_Injected, "KolviEngine.Quaternion::LookRotation_Injected(KolviEngine.Vector3&,KolviEngine.Vector3&,KolviEngine.Quaternion&)",
                     void(KolviEngine::Vector3*, KolviEngine::Vector3*, KolviEngine::Quaternion*))
XK_END_CLASS()
// clang-format on

namespace KolviEngine
{
    using namespace xk::literals;

    Quaternion Quaternion::Inverse(Quaternion rotation)
    {
        Quaternion result;
        XK_CALL(Inverse_Injected)(&rotation, &result);
        return result;
    }

    // The factor t is passed on as given; its limits are applied behind the internal call, not
    // here.
    Quaternion Quaternion::Slerp(Quaternion a, Quaternion b, float t)
    {
        Quaternion result;
        XK_CALL(Slerp_Injected)(&a, &b, t, &result);
        return result;
    }

    Quaternion Quaternion::Lerp(Quaternion a, Quaternion b, float t)
    {
        Quaternion result;
        XK_CALL(Lerp_Injected)(&a, &b, t, &result);
        return result;
    }

    // The factor is pi / 180, since the internal call expects radians: 90 degrees becomes about
    // 1.5708.
    Quaternion Quaternion::Euler(float x, float y, float z)
    {
        return Internal_FromEulerRad(Vector3(x, y, z) * 0.017453292f);
    }

    Quaternion Quaternion::Euler(Vector3 euler)
    {
        return Internal_FromEulerRad(euler * 0.017453292f);
    }

    // The angle goes to the engine in degrees, without the conversion that Euler makes. Scaling it
    // here would shrink the rotation about 57 times.
    Quaternion Quaternion::AngleAxis(float angle, Vector3 axis)
    {
        Quaternion result;
        XK_CALL(AngleAxis_Injected)(angle, &axis, &result);
        return result;
    }

    Quaternion Quaternion::LookRotation(Vector3 forward, Vector3 upwards)
    {
        Quaternion result;
        XK_CALL(LookRotation_Injected)(&forward, &upwards, &result);
        return result;
    }

    // Replaces all four fields, so nothing of the previous rotation remains.
    void Quaternion::SetLookRotation(Vector3 view, Vector3 up)
    {
        *this = LookRotation(view, up);
    }

    // The factor is 180 / pi, and the conversion has to come before Internal_MakePositive, whose
    // limits are in degrees. An engine result of -pi / 2 becomes -90 and then 270.
    Vector3 Quaternion::get_eulerAngles()
    {
        return Internal_MakePositive(Internal_ToEulerRad(*this) * 57.29578f);
    }

    Quaternion Quaternion::Internal_FromEulerRad(Vector3 euler)
    {
        Quaternion result;
        XK_CALL(Internal_FromEulerRad_Injected)(&euler, &result);
        return result;
    }

    Vector3 Quaternion::Internal_ToEulerRad(Quaternion rotation)
    {
        Vector3 result;
        XK_CALL(Internal_ToEulerRad_Injected)(&rotation, &result);
        return result;
    }

    // Shifts each component by at most one turn, which suits input within about one turn of zero:
    // -90 gives 270 and 400 gives 40, but -450 gives just -90. NaN fails both comparisons and
    // stays.
    Vector3 Quaternion::Internal_MakePositive(Vector3 euler)
    {
        // The tolerance is 0.0001 radians in degrees, and the upper limit is 360 less that amount.
        // It keeps rounding noise around zero from jumping to almost 360: -0.003 stays as it is,
        // while 359.998 becomes about -0.002. Callers can therefore see slightly negative angles.
        const float negativeFlip = -0.005729578f;
        const float positiveFlip = 359.99426f;
        for (int32_t i = 0; i < 3; ++i)
        {
            const float angle = euler.get_Item(i);
            if (angle < negativeFlip)
                euler.set_Item(i, angle + 360.0f);
            else if (angle > positiveFlip)
                euler.set_Item(i, angle - 360.0f);
        }
        return euler;
    }

    // The type test has to come first, because the unboxing on the right is reached only when the
    // object holds a Quaternion.
    bool Quaternion::Equals(Ref<System::Object> other) const
    {
        return xk::Is<Quaternion>(other) && Equals(xk::Unbox<Quaternion>(other));
    }

    // Stricter than operator==: two rotations a tiny angle apart are equal there but differ here.
    bool Quaternion::Equals(Quaternion other) const
    {
        return detail::SameFloat(x, other.x) && detail::SameFloat(y, other.y) && detail::SameFloat(z, other.z) &&
               detail::SameFloat(w, other.w);
    }

    // Hashes the same four fields that Equals compares. The two have to change together, or equal
    // values could land in different hash buckets.
    int32_t Quaternion::GetHashCode() const
    {
        return detail::CombineHash4(detail::FloatHash(x), detail::FloatHash(y), detail::FloatHash(z),
                                    detail::FloatHash(w));
    }

    // Shows the raw components, not angles in degrees.
    Ref<System::String> Quaternion::ToString() const
    {
        return KolviString::Format(u"({0}, {1}, {2}, {3})"_s, x, y, z, w);
    }

    // The order of the operands matters, since swapping them flips the sign of the cross-product
    // terms. Two quarter turns about z, each (0, 0, 0.7071, 0.7071), give z = 0.5 + 0.5 = 1 and w
    // = 0.5 - 0.5 = 0, a half turn. Rounding errors in length build up over long chains of
    // products.
    Quaternion operator*(Quaternion lhs, Quaternion rhs)
    {
        return Quaternion(lhs.w * rhs.x + lhs.x * rhs.w + lhs.y * rhs.z - lhs.z * rhs.y,
                          lhs.w * rhs.y + lhs.y * rhs.w + lhs.z * rhs.x - lhs.x * rhs.z,
                          lhs.w * rhs.z + lhs.z * rhs.w + lhs.x * rhs.y - lhs.y * rhs.x,
                          lhs.w * rhs.w - lhs.x * rhs.x - lhs.y * rhs.y - lhs.z * rhs.z);
    }

    // Expands the quaternion into a 3x3 matrix and applies it to the point. For a quarter turn
    // about z, (0, 0, 0.7071, 0.7071), zz and wz are both about 1, so the point (1, 0, 0) goes to
    // (0, 1, 0). The matrix is a pure rotation only for a unit quaternion.
    Vector3 operator*(Quaternion rotation, Vector3 point)
    {
        // Doubling one factor up front supplies the 2 that each matrix term needs. Each term is a
        // product of two components, so q and -q rotate a point alike.
        const float x = rotation.x * 2.0f;
        const float y = rotation.y * 2.0f;
        const float z = rotation.z * 2.0f;
        const float xx = rotation.x * x;
        const float yy = rotation.y * y;
        const float zz = rotation.z * z;
        const float xy = rotation.x * y;
        const float xz = rotation.x * z;
        const float yz = rotation.y * z;
        const float wx = rotation.w * x;
        const float wy = rotation.w * y;
        const float wz = rotation.w * z;
        return Vector3((1.0f - (yy + zz)) * point.x + (xy - wz) * point.y + (xz + wy) * point.z,
                       (xy + wz) * point.x + (1.0f - (xx + zz)) * point.y + (yz - wx) * point.z,
                       (xz - wy) * point.x + (yz + wx) * point.y + (1.0f - (xx + yy)) * point.z);
    }

    // For unit quaternions the dot product is the cosine of half the angle between the rotations,
    // so this limit accepts differences up to about 0.16 degrees. Such a comparison is not
    // transitive, which makes it unfit for keys in a hashed collection. A NaN component makes it
    // false.
    bool operator==(Quaternion lhs, Quaternion rhs)
    {
        return Quaternion::Dot(lhs, rhs) > 0.999999f;
    }
} // namespace KolviEngine
