/*
 * Implements a rectangle kept as a minimum corner plus a width and height, with edge setters, hit
 * tests, overlap tests and value equality. Sizes may be negative, and nothing here corrects them
 * on the way in. The hit test and the plain overlap test take the edges as they stand, and the
 * overload with allowInverse first reorders copies through OrderMinMax.
 */
#include "KolviEngine/Rect.h"

#include "KolviEngine/ValueTypeSupport.h"
#include "KolviEngine/KolviString.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_STRUCT(KolviEngine::Rect, "KolviEngine.CoreModule.dll", "KolviEngine", "Rect", xk::TA_Public | xk::TA_Serializable | xk::TA_Sealed)
    XK_FIELD(m_XMin, xk::FA_Private)
    XK_FIELD(m_YMin, xk::FA_Private)
    XK_FIELD(m_Width, xk::FA_Private)
    XK_FIELD(m_Height, xk::FA_Private)
    XK_METHOD(get_zero, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(MinMaxRect, xk::MA_Public)
    XK_METHOD(get_x, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_x, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_y, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_y, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_width, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_width, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_height, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_height, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_position, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_min, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_size, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_center, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_max, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_xMin, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_xMin, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_yMin, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_yMin, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_xMax, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_xMax, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_yMax, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_yMax, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD_SIG(Contains, bool(KolviEngine::Vector2), xk::MA_Public)
    XK_METHOD_SIG(Contains, bool(KolviEngine::Vector3), xk::MA_Public)
    XK_METHOD_SIG(Overlaps, bool(KolviEngine::Rect), xk::MA_Public)
    XK_METHOD_SIG(Overlaps, bool(KolviEngine::Rect, bool), xk::MA_Public)
    XK_METHOD(OrderMinMax, xk::MA_Private)
    XK_METHOD_SIG(Equals, bool(Ref<System::Object>), xk::MA_Public | xk::MA_Virtual)
    XK_METHOD_SIG(Equals, bool(KolviEngine::Rect), xk::MA_Public)
    XK_METHOD(GetHashCode, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(ToString, xk::MA_Public | xk::MA_Virtual)
XK_END_CLASS()
// clang-format on

namespace KolviEngine
{
    using namespace xk::literals;

    // Turns edges into sizes: (1, 2, 4, 6) gives x 1, y 2, width 3, height 4. A maximum below its
    // minimum is kept as a negative size.
    Rect Rect::MinMaxRect(float xmin, float ymin, float xmax, float ymax)
    {
        return Rect(xmin, ymin, xmax - xmin, ymax - ymin);
    }

    // Moves the left edge and keeps the right one in place, so the width changes. With the right
    // edge at 8, a new left edge of 5 gives width 3, and 10 gives width -2.
    void Rect::set_xMin(float value)
    {
        // Has to be read before m_XMin changes, as the old right edge is needed for the new width.
        const float xMax = get_xMax();
        m_XMin = value;
        m_Width = xMax - m_XMin;
    }

    void Rect::set_yMin(float value)
    {
        const float yMax = get_yMax();
        m_YMin = value;
        m_Height = yMax - m_YMin;
    }

    // The minimum edges belong to the rectangle and the maximum edges do not, so a point on the
    // border shared by two adjoining rectangles is in one of them. A zero or negative size
    // contains no point.
    bool Rect::Contains(Vector2 point) const
    {
        return point.x >= m_XMin && point.x < get_xMax() && point.y >= m_YMin && point.y < get_yMax();
    }

    // The z component is ignored.
    bool Rect::Contains(Vector3 point) const
    {
        return Contains(Vector2(point.x, point.y));
    }

    // The comparisons are strict, so rectangles that merely touch do not overlap: spans 0 to 4 and
    // 4 to 8 fail because 4 < 4 is false.
    bool Rect::Overlaps(Rect other) const
    {
        return other.get_xMax() > get_xMin() && other.get_xMin() < get_xMax() && other.get_yMax() > get_yMin() &&
               other.get_yMin() < get_yMax();
    }

    // With allowInverse a rectangle at x 4 with width -4 is treated as the span 0 to 4 and can
    // overlap 1 to 3; without it the test 3 > 4 fails. Both rectangles are copies, so neither
    // original is reordered.
    bool Rect::Overlaps(Rect other, bool allowInverse) const
    {
        Rect self = *this;
        if (allowInverse)
        {
            self = OrderMinMax(self);
            other = OrderMinMax(other);
        }
        return self.Overlaps(other);
    }

    // Rewrites a negative size as the same area with a positive one: x 5 with width -3 becomes x 2
    // with width 3. Each axis is handled on its own, and a zero size is left alone.
    Rect Rect::OrderMinMax(Rect rect)
    {
        if (rect.m_XMin > rect.m_XMin + rect.m_Width)
        {
            // The corner moves while the width still has its negative sign; negating first would
            // push it the wrong way.
            rect.m_XMin += rect.m_Width;
            rect.m_Width = -rect.m_Width;
        }
        if (rect.m_YMin > rect.m_YMin + rect.m_Height)
        {
            rect.m_YMin += rect.m_Height;
            rect.m_Height = -rect.m_Height;
        }
        return rect;
    }

    bool Rect::Equals(Ref<System::Object> other) const
    {
        return xk::Is<Rect>(other) && Equals(xk::Unbox<Rect>(other));
    }

    // Compares the stored corner and size, so two rectangles covering the same area, one of them
    // inverted, are not equal.
    bool Rect::Equals(Rect other) const
    {
        return detail::SameFloat(m_XMin, other.m_XMin) && detail::SameFloat(m_YMin, other.m_YMin) &&
               detail::SameFloat(m_Width, other.m_Width) && detail::SameFloat(m_Height, other.m_Height);
    }

    // Covers the fields that Equals compares, but takes the width before the y minimum, unlike the
    // field order.
    int32_t Rect::GetHashCode() const
    {
        return detail::CombineHash4(detail::FloatHash(m_XMin), detail::FloatHash(m_Width), detail::FloatHash(m_YMin),
                                    detail::FloatHash(m_Height));
    }

    // Prints the stored sizes, so an inverted rectangle shows its negative width or height.
    Ref<System::String> Rect::ToString() const
    {
        return KolviString::Format(u"(x {0}, y {1}, width {2}, height {3})"_s, m_XMin, m_YMin, m_Width, m_Height);
    }
} // namespace KolviEngine
