/*
 * Turns the collider ID stored in a hit into live objects on demand. The rigidbody is reached
 * through the collider, and the transform through either; nothing is cached, so each call looks
 * the collider up again.
 */
#include "KolviEngine/RaycastHit.h"

#include "KolviEngine/Collider.h"
#include "KolviEngine/Rigidbody.h"
#include "KolviEngine/Transform.h"
#include "xk/register.h"

// 12 + 12 + 4 + 4 + 8 + 4 = 44 bytes. Only the size is checked: swapping two fields of equal size
// would still compile but misread the native record.
static_assert(sizeof(KolviEngine::RaycastHit) == 44, "the native hit record's layout");

// clang-format off
XK_BEGIN_ENUM(KolviEngine::QueryTriggerInteraction, "KolviEngine.PhysicsModule.dll", "KolviEngine", "QueryTriggerInteraction", xk::TA_Public)
    XK_ENUM_VALUE(UseGlobal) XK_ENUM_VALUE(Ignore) XK_ENUM_VALUE(Collide)
XK_END_CLASS()
XK_BEGIN_STRUCT(KolviEngine::RaycastHit, "KolviEngine.PhysicsModule.dll", "KolviEngine", "RaycastHit", xk::TA_Public | xk::TA_Sealed)
    XK_FIELD(m_Point, xk::FA_Assembly)
    XK_FIELD(m_Normal, xk::FA_Assembly)
    XK_FIELD(m_FaceID, xk::FA_Assembly)
    XK_FIELD(m_Distance, xk::FA_Assembly)
    XK_FIELD(m_UV, xk::FA_Assembly)
    XK_FIELD(m_Collider, xk::FA_Assembly)
    XK_METHOD(get_point, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_normal, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_distance, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_triangleIndex, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_collider, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_rigidbody, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_transform, xk::MA_Public | xk::MA_SpecialName)
XK_END_CLASS()
    // clang-format on

    namespace KolviEngine
{
    Ref<Collider> RaycastHit::get_collider() const
    {
        // The result can be null, which is why the methods below test raw() before using it.
        return xk::As<Collider>(Object::FindObjectFromInstanceID(m_Collider));
    }

    Ref<Rigidbody> RaycastHit::get_rigidbody() const
    {
        Ref<Collider> collider = get_collider();
        return collider.raw() ? collider->get_attachedRigidbody() : nullptr;
    }

    Ref<Transform> RaycastHit::get_transform() const
    {
        // The body's transform wins, so a hit on a collider attached to a body elsewhere in the
        // hierarchy reports the body, not the collider's own object.
        if (Ref<Rigidbody> body = get_rigidbody(); body.raw())
            return body->get_transform();
        Ref<Collider> collider = get_collider();
        return collider.raw() ? collider->get_transform() : nullptr;
    }
} // namespace KolviEngine
