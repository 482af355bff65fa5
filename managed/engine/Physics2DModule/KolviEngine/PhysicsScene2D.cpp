/*
 * Wraps a physics scene handle and runs ray queries against that scene. The mask form of Raycast
 * builds a legacy filter and joins the filter form, which returns one hit; the array and list
 * forms hand the caller's container to separate internal calls and return the count. The native
 * side takes structs by address, so each query passes pointers to locals or by-value parameters
 * that live until the call returns. Equality and text depend on the handle alone.
 */
#include "KolviEngine/PhysicsScene2D.h"

#include "KolviEngine/KolviString.h"
#include "KolviEngine/Physics2D.h"
#include "xk/icall.h"
#include "xk/register.h"

#include <limits>

// clang-format off
XK_BEGIN_STRUCT(KolviEngine::PhysicsScene2D, "KolviEngine.Physics2DModule.dll", "KolviEngine", "PhysicsScene2D", xk::TA_Public | xk::TA_Sealed)
    XK_FIELD(m_Handle, xk::FA_Private)
    XK_METHOD_SIG(Raycast, KolviEngine::RaycastHit2D(KolviEngine::Vector2, KolviEngine::Vector2, float, int32_t), xk::MA_Public)
    XK_METHOD_SIG(Raycast, KolviEngine::RaycastHit2D(KolviEngine::Vector2, KolviEngine::Vector2, float, KolviEngine::ContactFilter2D), xk::MA_Public)
    XK_METHOD_SIG(Raycast, int32_t(KolviEngine::Vector2, KolviEngine::Vector2, float, KolviEngine::ContactFilter2D, Ref<xk::Array<KolviEngine::RaycastHit2D>>), xk::MA_Public)
    XK_METHOD_SIG(Raycast, int32_t(KolviEngine::Vector2, KolviEngine::Vector2, float, KolviEngine::ContactFilter2D, Ref<xk::List<KolviEngine::RaycastHit2D>>), xk::MA_Public)
    XK_METHOD(GetRayIntersection, xk::MA_Public)
    XK_METHOD(Equals, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(GetHashCode, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(ToString, xk::MA_Public | xk::MA_Virtual)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(Raycast_Internal_Injected, "KolviEngine.PhysicsScene2D::Raycast_Internal_Injected(KolviEngine.PhysicsScene2D&,KolviEngine.Vector2&,KolviEngine.Vector2&,System.Single,KolviEngine.ContactFilter2D&,KolviEngine.RaycastHit2D&)",
                     void(KolviEngine::PhysicsScene2D*, KolviEngine::Vector2*, KolviEngine::Vector2*, float, KolviEngine::ContactFilter2D*, KolviEngine::RaycastHit2D*))
    XK_INTERNAL_CALL(RaycastArray_Internal_Injected, "KolviEngine.PhysicsScene2D::RaycastArray_Internal_Injected(KolviEngine.PhysicsScene2D&,KolviEngine.Vector2&,KolviEngine.Vector2&,System.Single,KolviEngine.ContactFilter2D&,KolviEngine.RaycastHit2D[])",
                     int32_t(KolviEngine::PhysicsScene2D*, KolviEngine::Vector2*, KolviEngine::Vector2*, float, KolviEngine::ContactFilter2D*, Ref<xk::Array<KolviEngine::RaycastHit2D>>))
    XK_INTERNAL_CALL(RaycastList_Internal_Injected, "KolviEngine.PhysicsScene2D::RaycastList_Internal_Injected(KolviEngine.PhysicsScene2D&,KolviEngine.Vector2&,KolviEngine.Vector2&,System.Single,KolviEngine.ContactFilter2D&,System.Collections.Generic.List`1<KolviEngine.RaycastHit2D>)",
                     int32_t(KolviEngine::PhysicsScene2D*, KolviEngine::Vector2*, KolviEngine::Vector2*, float, KolviEngine::ContactFilter2D*, Ref<xk::List<KolviEngine::RaycastHit2D>>))
    XK_INTERNAL_CALL(GetRayIntersectionArray_Internal_Injected, "KolviEngine.PhysicsScene2D::GetRayIntersectionArray_Internal_Injected(KolviEngine.PhysicsScene2D&,KolviEngine.Vector3&,KolviEngine.Vector3&,System.Single,System.Int32,KolviEngine.RaycastHit2D[])",
                     int32_t(KolviEngine::PhysicsScene2D*, KolviEngine::Vector3*, KolviEngine::Vector3*, float, int32_t, Ref<xk::Array<KolviEngine::RaycastHit2D>>))
XK_END_CLASS()
// clang-format on

namespace KolviEngine
{
    using namespace xk::literals;

    RaycastHit2D PhysicsScene2D::Raycast(Vector2 origin, Vector2 direction, float distance, int32_t layerMask)
    {
        constexpr float kInfinity = std::numeric_limits<float>::infinity();
        // The infinite depths become the lowest and largest finite floats while the filter is
        // built, so the depth test is switched on but spans the whole finite range. The trigger
        // choice is read from the 2D settings at this moment.
        return Raycast(origin, direction, distance,
                       ContactFilter2D::CreateLegacyFilter(layerMask, -kInfinity, kInfinity));
    }

    RaycastHit2D PhysicsScene2D::Raycast(Vector2 origin, Vector2 direction, float distance,
                                         ContactFilter2D contactFilter)
    {
        // The native call gets a copy of the scene, so nothing it does through the pointer can
        // change the caller's handle. The other queries below do the same.
        PhysicsScene2D self = *this;
        // The record is constructed before the call and filled through its address, as the
        // internal call returns void. If nothing is written to it, the caller receives it as
        // constructed.
        RaycastHit2D hit;
        XK_CALL(Raycast_Internal_Injected)(&self, &origin, &direction, distance, &contactFilter, &hit);
        return hit;
    }

    // The filter is passed on as given, so a caller who set its fields by hand should have run
    // CheckConsistency first. Results are written into the caller's own array, and only the
    // entries below the returned count belong to this query.
    int32_t PhysicsScene2D::Raycast(Vector2 origin, Vector2 direction, float distance, ContactFilter2D contactFilter,
                                    Ref<xk::Array<RaycastHit2D>> results)
    {
        PhysicsScene2D self = *this;
        return XK_CALL(RaycastArray_Internal_Injected)(&self, &origin, &direction, distance, &contactFilter, results);
    }

    int32_t PhysicsScene2D::Raycast(Vector2 origin, Vector2 direction, float distance, ContactFilter2D contactFilter,
                                    Ref<xk::List<RaycastHit2D>> results)
    {
        PhysicsScene2D self = *this;
        // The list has its own internal call because its managed type differs from an array's; the
        // rest of the arguments match the array form.
        return XK_CALL(RaycastList_Internal_Injected)(&self, &origin, &direction, distance, &contactFilter, results);
    }

    // Takes a plain mask and builds no filter, so unlike the mask form of Raycast it does not read
    // the trigger setting.
    int32_t PhysicsScene2D::GetRayIntersection(Ray ray, float distance, Ref<xk::Array<RaycastHit2D>> results,
                                               int32_t layerMask)
    {
        PhysicsScene2D self = *this;
        // Mask and results change places here: the method takes results before the mask, the
        // internal call takes the mask first.
        return XK_CALL(GetRayIntersectionArray_Internal_Injected)(&self, &ray.m_Origin, &ray.m_Direction, distance,
                                                                  layerMask, results);
    }

    bool PhysicsScene2D::Equals(Ref<System::Object> other) const
    {
        // The type test must stay on the left, since the unboxing is only valid for a boxed
        // PhysicsScene2D and is skipped when the test fails. Two separately boxed scenes with the
        // same handle are equal.
        return xk::Is<PhysicsScene2D>(other) && xk::Unbox<PhysicsScene2D>(other).m_Handle == m_Handle;
    }

    Ref<System::String> PhysicsScene2D::ToString() const
    {
        // The default scene, with handle 0, prints as (0).
        return KolviString::Format(u"({0})"_s, m_Handle);
    }
} // namespace KolviEngine
