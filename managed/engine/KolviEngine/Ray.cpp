/*
 * Registers the ray type with the runtime and supplies its text form; the remaining methods are
 * short enough to live in the header.
 */
#include "KolviEngine/Ray.h"

#include "KolviEngine/KolviString.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_STRUCT(KolviEngine::Ray, "KolviEngine.CoreModule.dll", "KolviEngine", "Ray", xk::TA_Public | xk::TA_Sealed)
    XK_FIELD(m_Origin, xk::FA_Private)
    XK_FIELD(m_Direction, xk::FA_Private)
    XK_METHOD(get_origin, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_origin, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_direction, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_direction, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(GetPoint, xk::MA_Public)
    XK_METHOD(ToString, xk::MA_Public | xk::MA_Virtual)
XK_END_CLASS()
// clang-format on

namespace KolviEngine
{
    using namespace xk::literals;

    // Prints the stored direction, not the one passed in: a ray built with (0, 0, 5) shows the
    // unit vector along z.
    Ref<System::String> Ray::ToString() const
    {
        return KolviString::Format(u"origin {0}, direction {1}"_s, m_Origin, m_Direction);
    }
} // namespace KolviEngine
