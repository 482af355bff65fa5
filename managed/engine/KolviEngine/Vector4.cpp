/*
 * Registers the vector with the managed runtime and defines the members that need the shared
 * value-type helpers or the maths library; the plain arithmetic stays inline in the header.
 * Component access, hashing and formatting go through helpers, and the two kinds of equality meet
 * here: operator== tolerates small differences, while both Equals overloads end in an exact
 * comparison.
 */
#include "KolviEngine/Vector4.h"

#include "KolviEngine/ValueTypeSupport.h"
#include "KolviEngine/KolviString.h"
#include "xk/register.h"

#include <cmath>

// clang-format off
XK_BEGIN_STRUCT(KolviEngine::Vector4, "KolviEngine.CoreModule.dll", "KolviEngine", "Vector4", xk::TA_Public | xk::TA_Serializable | xk::TA_Sealed)
    XK_FIELD(x, xk::FA_Public)
    XK_FIELD(y, xk::FA_Public)
    XK_FIELD(z, xk::FA_Public)
    XK_FIELD(w, xk::FA_Public)
    XK_METHOD(get_Item, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_Item, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_zero, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_one, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_sqrMagnitude, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_magnitude, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(Dot, xk::MA_Public)
    XK_METHOD_SIG(Equals, bool(Ref<System::Object>), xk::MA_Public | xk::MA_Virtual)
    XK_METHOD_SIG(Equals, bool(KolviEngine::Vector4), xk::MA_Public)
    XK_METHOD(GetHashCode, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(ToString, xk::MA_Public | xk::MA_Virtual)
XK_END_CLASS()
// clang-format on

namespace KolviEngine
{
    using namespace xk::literals;

    float Vector4::get_Item(int32_t index) const
    {
        return detail::FloatField<4>(*this, index);
    }

    // FloatField yields the component itself rather than a copy, so assigning to its result writes
    // into this vector.
    void Vector4::set_Item(int32_t index, float value)
    {
        detail::FloatField<4>(*this, index) = value;
    }

    float Vector4::get_magnitude() const
    {
        return std::sqrt(get_sqrMagnitude());
    }

    // The type test runs first, so a boxed value of another type answers false and is not unboxed.
    bool Vector4::Equals(Ref<System::Object> other) const
    {
        return xk::Is<Vector4>(other) && Equals(xk::Unbox<Vector4>(other));
    }

    int32_t Vector4::GetHashCode() const
    {
        return detail::CombineHash4(detail::FloatHash(x), detail::FloatHash(y), detail::FloatHash(z),
                                    detail::FloatHash(w));
    }

    Ref<System::String> Vector4::ToString() const
    {
        return KolviString::Format(u"({0}, {1}, {2}, {3})"_s, x, y, z, w);
    }

    // Compares the squared distance, which needs no square root. A gap of 0.000005 in one
    // component gives 2.5e-11 and counts as equal; 0.00002 gives 4e-10 and does not. A NaN
    // component makes the result false, even against itself.
    bool operator==(Vector4 lhs, Vector4 rhs)
    {
        const float dx = lhs.x - rhs.x;
        const float dy = lhs.y - rhs.y;
        const float dz = lhs.z - rhs.z;
        const float dw = lhs.w - rhs.w;
        return dx * dx + dy * dy + dz * dz + dw * dw < detail::kEqualityThreshold;
    }
} // namespace KolviEngine
