/*
 * Registers the two-float vector with the managed type system and implements the operations that
 * its header only declares. Length-based methods start from get_sqrMagnitude and take a square
 * root only once a real length is needed. Hashing follows the exact Equals, not the tolerant ==,
 * so two vectors that are == can still have different hash codes.
 */
#include "KolviEngine/Vector2.h"

#include "KolviEngine/ValueTypeSupport.h"
#include "KolviEngine/KolviString.h"
#include "KolviEngine/Mathf.h"
#include "KolviEngine/Vector3.h"
#include "xk/register.h"

#include <cmath>

// clang-format off
XK_BEGIN_STRUCT(KolviEngine::Vector2, "KolviEngine.CoreModule.dll", "KolviEngine", "Vector2", xk::TA_Public | xk::TA_Serializable | xk::TA_Sealed)
    XK_FIELD(x, xk::FA_Public)
    XK_FIELD(y, xk::FA_Public)
    XK_METHOD(get_Item, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_Item, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_zero, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_one, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_up, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_right, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_sqrMagnitude, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_magnitude, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_normalized, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(Normalize, xk::MA_Public)
    XK_METHOD(Dot, xk::MA_Public)
    XK_METHOD(Scale, xk::MA_Public)
    XK_METHOD(Lerp, xk::MA_Public)
    XK_METHOD(MoveTowards, xk::MA_Public)
    XK_METHOD(Angle, xk::MA_Public)
    XK_METHOD(ClampMagnitude, xk::MA_Public)
    XK_METHOD_SIG(Equals, bool(Ref<System::Object>), xk::MA_Public | xk::MA_Virtual)
    XK_METHOD_SIG(Equals, bool(KolviEngine::Vector2), xk::MA_Public)
    XK_METHOD(GetHashCode, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(ToString, xk::MA_Public | xk::MA_Virtual)
XK_END_CLASS()
// clang-format on

namespace KolviEngine
{
    using namespace xk::literals;

    float Vector2::get_Item(int32_t index) const
    {
        // FloatField compares the index as unsigned, so a negative one turns into a huge number
        // and fails the same single test as 2 does.
        return detail::FloatField<2>(*this, index);
    }

    void Vector2::set_Item(int32_t index, float value)
    {
        // FloatField returns a reference into this vector, which is what makes the assignment
        // reach x or y.
        detail::FloatField<2>(*this, index) = value;
    }

    float Vector2::get_magnitude() const
    {
        return std::sqrt(get_sqrMagnitude());
    }

    void Vector2::Normalize()
    {
        // The length is taken before the fields are overwritten. (3, 4) has length 5 and becomes
        // (0.6, 0.8); a NaN length fails the comparison and gives zero.
        const float length = get_magnitude();
        *this = length > detail::kNormalizeThreshold ? *this / length : get_zero();
    }

    Vector2 Vector2::get_normalized() const
    {
        // Normalize works in place, so a copy keeps this vector unchanged.
        Vector2 copy = *this;
        copy.Normalize();
        return copy;
    }

    Vector2 Vector2::Lerp(Vector2 a, Vector2 b, float t)
    {
        // Without the clamp, t = 1.5 would run past b. From 2 to 10, t = 0.25 gives 4.
        t = Mathf::Clamp01(t);
        return Vector2(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t);
    }

    Vector2 Vector2::MoveTowards(Vector2 current, Vector2 target, float maxDistanceDelta)
    {
        const float dx = target.x - current.x;
        const float dy = target.y - current.y;
        const float sqr = dx * dx + dy * dy;
        // The zero test prevents 0 / 0 below. The sign test is needed because squaring loses the
        // sign: a step of -5 would otherwise land on a target 3 away.
        if (sqr == 0.0f || (maxDistanceDelta >= 0.0f && sqr <= maxDistanceDelta * maxDistanceDelta))
            return target;
        const float distance = std::sqrt(sqr);
        // From (0, 0) towards (3, 4) with a step of 1 the result is (0.6, 0.8).
        return Vector2(current.x + dx / distance * maxDistanceDelta, current.y + dy / distance * maxDistanceDelta);
    }

    float Vector2::Angle(Vector2 from, Vector2 to)
    {
        const float denominator = std::sqrt(from.get_sqrMagnitude() * to.get_sqrMagnitude());
        if (denominator < 1e-15f)
            return 0.0f;
        // Rounding can push the quotient just past 1, where acos returns NaN.
        const float cosine = Mathf::Clamp(Dot(from, to) / denominator, -1.0f, 1.0f);
        return std::acos(cosine) * 57.29578f;
    }

    Vector2 Vector2::ClampMagnitude(Vector2 vector, float maxLength)
    {
        // Comparing squares saves the root for vectors already short enough. (3, 4) limited to 2
        // becomes (1.2, 1.6).
        if (vector.get_sqrMagnitude() > maxLength * maxLength)
            return vector / vector.get_magnitude() * maxLength;
        return vector;
    }

    bool Vector2::Equals(Ref<System::Object> other) const
    {
        // The type test has to come first, as it guards the unboxing.
        return xk::Is<Vector2>(other) && Equals(xk::Unbox<Vector2>(other));
    }

    int32_t Vector2::GetHashCode() const
    {
        // The zero arguments drop out of the XOR. Shifting y's hash makes (1, 0) and (0, 1)
        // differ.
        return detail::CombineHash4(detail::FloatHash(x), detail::FloatHash(y), 0, 0);
    }

    Ref<System::String> Vector2::ToString() const
    {
        return KolviString::Format(u"({0}, {1})"_s, x, y);
    }

    // Defined here because the header only forward-declares Vector3.
    Vector2::Vector2(const Vector3& v) : x(v.x), y(v.y) {}

    bool operator==(Vector2 lhs, Vector2 rhs)
    {
        const float dx = lhs.x - rhs.x;
        const float dy = lhs.y - rhs.y;
        // NaN in a field makes this false, even for a vector compared with itself.
        return dx * dx + dy * dy < detail::kEqualityThreshold;
    }
} // namespace KolviEngine
