/*
 * Registers Color's fields and methods with the runtime and implements those that are not inline:
 * channel access by index, interpolation, conversion to linear space, equality, hashing and text.
 * Only set_Item changes the colour it is called on; the others return new values. Equality
 * compares the four channels directly, while hashing goes through the conversion to Vector4.
 */
#include "KolviEngine/Color.h"

#include "KolviEngine/ValueTypeSupport.h"
#include "KolviEngine/KolviString.h"
#include "KolviEngine/Mathf.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_STRUCT(KolviEngine::Color, "KolviEngine.CoreModule.dll", "KolviEngine", "Color", xk::TA_Public | xk::TA_Serializable | xk::TA_Sealed)
    XK_FIELD(r, xk::FA_Public)
    XK_FIELD(g, xk::FA_Public)
    XK_FIELD(b, xk::FA_Public)
    XK_FIELD(a, xk::FA_Public)
    XK_METHOD(get_red, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_green, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_blue, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_white, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_black, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_yellow, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_cyan, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_gray, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_clear, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_Item, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_Item, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(Lerp, xk::MA_Public)
    XK_METHOD(RGBMultiplied, xk::MA_Public)
    XK_METHOD(get_linear, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_maxColorComponent, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD_SIG(Equals, bool(Ref<System::Object>), xk::MA_Public | xk::MA_Virtual)
    XK_METHOD_SIG(Equals, bool(KolviEngine::Color), xk::MA_Public)
    XK_METHOD(GetHashCode, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(ToString, xk::MA_Public | xk::MA_Virtual)
XK_END_CLASS()
// clang-format on

namespace KolviEngine
{
    using namespace xk::literals;

    float Color::get_Item(int32_t index) const
    {
        return detail::FloatField<4>(*this, index);
    }

    void Color::set_Item(int32_t index, float value)
    {
        // FloatField yields a reference to the chosen channel, so the assignment writes into this
        // colour. The value is stored as given, with no clamp.
        detail::FloatField<4>(*this, index) = value;
    }

    Color Color::Lerp(Color from, Color to, float t)
    {
        // Without this clamp a t outside the range would extrapolate past the two colours.
        t = Mathf::Clamp01(t);
        // Alpha is blended like the other channels. With r going from 0.2 to 0.6 and t = 0.25, r
        // becomes 0.2 + 0.4 * 0.25 = 0.3.
        return Color(from.r + (to.r - from.r) * t, from.g + (to.g - from.g) * t, from.b + (to.b - from.b) * t,
                     from.a + (to.a - from.a) * t);
    }

    Color Color::get_linear() const
    {
        return Color(Mathf::GammaToLinearSpace(r), Mathf::GammaToLinearSpace(g), Mathf::GammaToLinearSpace(b), a);
    }

    float Color::get_maxColorComponent() const
    {
        // Alpha takes no part, and values above 1 come back as they are: (0.5, 2, 1, 3) gives 2.
        return Mathf::Max(Mathf::Max(r, g), b);
    }

    bool Color::Equals(Ref<System::Object> other) const
    {
        // The type test must come first, because && then skips the unboxing for an object that is
        // not a boxed Color.
        return xk::Is<Color>(other) && Equals(xk::Unbox<Color>(other));
    }

    bool Color::Equals(Color other) const
    {
        // Stricter than ==, which accepts a small distance: r values of 0.5 and 0.500001 with the
        // other channels equal pass == but are not Equals.
        return detail::SameFloat(r, other.r) && detail::SameFloat(g, other.g) && detail::SameFloat(b, other.b) &&
               detail::SameFloat(a, other.a);
    }

    int32_t Color::GetHashCode() const
    {
        return Vector4(*this).GetHashCode();
    }

    Ref<System::String> Color::ToString() const
    {
        return KolviString::Format(u"({0}, {1}, {2}, {3})"_s, r, g, b, a);
    }
} // namespace KolviEngine
