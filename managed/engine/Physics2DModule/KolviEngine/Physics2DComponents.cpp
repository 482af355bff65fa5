/*
 * Registers the 2D component classes with their internal calls and passes each setter's value on
 * to the native component. No state is kept on the managed side, and SetPath is the one method
 * that checks an argument before the call. The text and C++ signature of each registered call have
 * to agree with how the method below invokes it.
 */
#include "KolviEngine/Physics2DComponents.h"

#include "xk/exception.h"
#include "xk/icall.h"
#include "xk/register.h"
#include "xk/string.h"

// clang-format off
XK_BEGIN_CLASS(KolviEngine::PhysicsMaterial2D, "KolviEngine.Physics2DModule.dll", "KolviEngine", "PhysicsMaterial2D", xk::TA_Public | xk::TA_Sealed)
    XK_CTOR()
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::Rigidbody2D, "KolviEngine.Physics2DModule.dll", "KolviEngine", "Rigidbody2D", xk::TA_Public | xk::TA_Sealed)
    XK_CTOR()
    XK_METHOD(set_velocity, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(WakeUp, xk::MA_Public)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(set_velocity_Injected, "KolviEngine.Rigidbody2D::set_velocity_Injected(KolviEngine.Vector2&)", void(Ref<Self>, KolviEngine::Vector2*))
    XK_INTERNAL_CALL(WakeUp, "KolviEngine.Rigidbody2D::WakeUp()", void(Ref<Self>))
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::Collider2D, "KolviEngine.Physics2DModule.dll", "KolviEngine", "Collider2D", xk::TA_Public)
    XK_CTOR()
    XK_METHOD(set_isTrigger, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_sharedMaterial, xk::MA_Public | xk::MA_SpecialName)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(set_isTrigger, "KolviEngine.Collider2D::set_isTrigger(System.Boolean)", void(Ref<Self>, int32_t))
    XK_INTERNAL_CALL(set_sharedMaterial, "KolviEngine.Collider2D::set_sharedMaterial(KolviEngine.PhysicsMaterial2D)", void(Ref<Self>, Ref<KolviEngine::PhysicsMaterial2D>))
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::EdgeCollider2D, "KolviEngine.Physics2DModule.dll", "KolviEngine", "EdgeCollider2D", xk::TA_Public | xk::TA_Sealed)
    XK_CTOR()
    XK_METHOD(set_points, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_edgeRadius, xk::MA_Public | xk::MA_SpecialName)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(set_points, "KolviEngine.EdgeCollider2D::set_points(KolviEngine.Vector2[])", void(Ref<Self>, Ref<xk::Array<KolviEngine::Vector2>>))
    XK_INTERNAL_CALL(set_edgeRadius, "KolviEngine.EdgeCollider2D::set_edgeRadius(System.Single)", void(Ref<Self>, float))
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::PolygonCollider2D, "KolviEngine.Physics2DModule.dll", "KolviEngine", "PolygonCollider2D", xk::TA_Public | xk::TA_Sealed)
    XK_CTOR()
    XK_METHOD(set_pathCount, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(SetPath, xk::MA_Public)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(set_pathCount, "KolviEngine.PolygonCollider2D::set_pathCount(System.Int32)", void(Ref<Self>, int32_t))
    XK_INTERNAL_CALL(SetPath_Internal, "KolviEngine.PolygonCollider2D::SetPath_Internal(System.Int32,KolviEngine.Vector2[])", void(Ref<Self>, int32_t, Ref<xk::Array<KolviEngine::Vector2>>))
XK_END_CLASS()
// clang-format on

namespace KolviEngine
{
    void Rigidbody2D::set_velocity(Vector2 value)
    {
        // The registered call takes the vector by reference, so the address of the by-value
        // parameter is passed. It points to a local copy that ends with this method.
        XK_CALL(set_velocity_Injected)(this, &value);
    }

    void Rigidbody2D::WakeUp()
    {
        XK_CALL(WakeUp)(this);
    }

    void Collider2D::set_isTrigger(bool value)
    {
        // The registered signature carries System.Boolean as int32_t, so the bool is written out
        // as exactly 1 or 0.
        XK_CALL(set_isTrigger)(this, value ? 1 : 0);
    }

    void Collider2D::set_sharedMaterial(Ref<PhysicsMaterial2D> value)
    {
        // A null reference is passed through unchanged, as it is the way to clear the material.
        XK_CALL(set_sharedMaterial)(this, value);
    }

    // The array goes on without a length or null test; the rule about too few points is applied
    // beyond this call.
    void EdgeCollider2D::set_points(Ref<xk::Array<Vector2>> value)
    {
        XK_CALL(set_points)(this, value);
    }

    void EdgeCollider2D::set_edgeRadius(float value)
    {
        XK_CALL(set_edgeRadius)(this, value);
    }

    void PolygonCollider2D::set_pathCount(int32_t value)
    {
        // A negative count is not stopped here, unlike a negative index in SetPath, so the
        // exception for it comes out of the internal call.
        XK_CALL(set_pathCount)(this, value);
    }

    void PolygonCollider2D::SetPath(int32_t index, Ref<xk::Array<Vector2>> points)
    {
        // Testing first means that index -1 raises before the native collider is touched. An index
        // at or above the path count and a null array both pass this test and are left to the
        // internal call.
        if (index < 0)
            xk::ThrowArgumentOutOfRange("index");
        XK_CALL(SetPath_Internal)(this, index, points);
    }
} // namespace KolviEngine
