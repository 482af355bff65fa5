/*
 * Registers the 2D hit record and its getters with the runtime, and turns the collider ID stored
 * in a hit into an object on request.
 */
#include "KolviEngine/RaycastHit2D.h"

#include "KolviEngine/Object.h"
#include "KolviEngine/Physics2DComponents.h"
#include "xk/register.h"

// Three two-float vectors take 24 bytes, the two floats 8 and the ID 4, which makes 36; a field
// added or widened stops the build here.
static_assert(sizeof(KolviEngine::RaycastHit2D) == 36, "the native 2D hit record's layout");

// clang-format off
XK_BEGIN_STRUCT(KolviEngine::RaycastHit2D, "KolviEngine.Physics2DModule.dll", "KolviEngine", "RaycastHit2D", xk::TA_Public | xk::TA_Sealed)
    XK_FIELD(m_Centroid, xk::FA_Private)
    XK_FIELD(m_Point, xk::FA_Private)
    XK_FIELD(m_Normal, xk::FA_Private)
    XK_FIELD(m_Distance, xk::FA_Private)
    XK_FIELD(m_Fraction, xk::FA_Private)
    XK_FIELD(m_Collider, xk::FA_Private)
    XK_METHOD(get_point, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_normal, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_distance, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_fraction, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_collider, xk::MA_Public | xk::MA_SpecialName)
XK_END_CLASS()
// clang-format on

namespace KolviEngine
{
    Ref<Collider2D> RaycastHit2D::get_collider() const
    {
        // The lookup runs on each call, so the same hit can name a collider now and none later.
        return xk::As<Collider2D>(Object::FindObjectFromInstanceID(m_Collider));
    }
} // namespace KolviEngine
