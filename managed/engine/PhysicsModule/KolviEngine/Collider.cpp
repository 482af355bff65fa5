/*
 * Registers the collider classes and binds the two Collider properties to native calls by their
 * full signature strings. The shape classes register only a constructor and inherit both
 * properties from Collider. Each getter passes its own object as the sole argument and keeps no
 * copy of the answer.
 */
#include "KolviEngine/Collider.h"

#include "KolviEngine/Rigidbody.h"
#include "xk/icall.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_CLASS(KolviEngine::Collider, "KolviEngine.PhysicsModule.dll", "KolviEngine", "Collider", xk::TA_Public)
    XK_CTOR()
    XK_METHOD(get_attachedRigidbody, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_isTrigger, xk::MA_Public | xk::MA_SpecialName)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(get_attachedRigidbody, "KolviEngine.Collider::get_attachedRigidbody()", Ref<KolviEngine::Rigidbody>(Ref<Self>))
    XK_INTERNAL_CALL(get_isTrigger, "KolviEngine.Collider::get_isTrigger()", int32_t(Ref<Self>))
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::BoxCollider, "KolviEngine.PhysicsModule.dll", "KolviEngine", "BoxCollider", xk::TA_Public | xk::TA_Sealed)
    XK_CTOR()
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::MeshCollider, "KolviEngine.PhysicsModule.dll", "KolviEngine", "MeshCollider", xk::TA_Public | xk::TA_Sealed)
    XK_CTOR()
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::CapsuleCollider, "KolviEngine.PhysicsModule.dll", "KolviEngine", "CapsuleCollider", xk::TA_Public | xk::TA_Sealed)
    XK_CTOR()
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::SphereCollider, "KolviEngine.PhysicsModule.dll", "KolviEngine", "SphereCollider", xk::TA_Public | xk::TA_Sealed)
    XK_CTOR()
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::ControllerColliderHit, "KolviEngine.PhysicsModule.dll", "KolviEngine", "ControllerColliderHit", xk::TA_Public)
    XK_CTOR()
XK_END_CLASS()
// clang-format on

namespace KolviEngine
{
    Ref<Rigidbody> Collider::get_attachedRigidbody()
    {
        // Asked of the native side on each call, so a change of the attached body shows at the
        // next read.
        return XK_CALL(get_attachedRigidbody)(this);
    }

    bool Collider::get_isTrigger()
    {
        // The native call is declared with an int32_t result, to match its registration above; a
        // nonzero value becomes true.
        return XK_CALL(get_isTrigger)(this) != 0;
    }
} // namespace KolviEngine
