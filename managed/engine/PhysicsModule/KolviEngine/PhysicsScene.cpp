/*
 * Runs the raycasts of one physics world by handing a unit-length ray to the native side. Each
 * Raycast first rejects a direction too short to normalise, then passes pointers to a local copy
 * of the scene and to the ray through an internal call. The yes or no forms turn the native
 * int32_t into a bool, while the array form returns it as the count. The table at the top ties
 * each internal call to its managed signature, so a changed parameter has to change there and at
 * the call together.
 */
#include "KolviEngine/PhysicsScene.h"

#include "KolviEngine/KolviString.h"
#include "KolviEngine/Mathf.h"
#include "KolviEngine/Ray.h"
#include "xk/icall.h"
#include "xk/register.h"

#include <cstring>

// clang-format off
XK_BEGIN_STRUCT(KolviEngine::PhysicsScene, "KolviEngine.PhysicsModule.dll", "KolviEngine", "PhysicsScene", xk::TA_Public | xk::TA_Sealed)
    XK_FIELD(m_Handle, xk::FA_Private)
    XK_METHOD_SIG(Raycast, bool(KolviEngine::Vector3, KolviEngine::Vector3, float, int32_t, KolviEngine::QueryTriggerInteraction), xk::MA_Public)
    XK_METHOD_SIG(Raycast, bool(KolviEngine::Vector3, KolviEngine::Vector3, KolviEngine::RaycastHit&, float, int32_t, KolviEngine::QueryTriggerInteraction), xk::MA_Public)
    XK_METHOD_SIG(Raycast, int32_t(KolviEngine::Vector3, KolviEngine::Vector3, Ref<xk::Array<KolviEngine::RaycastHit>>, float, int32_t, KolviEngine::QueryTriggerInteraction), xk::MA_Public)
    XK_METHOD(Equals, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(GetHashCode, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(ToString, xk::MA_Public | xk::MA_Virtual)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(Internal_RaycastTest_Injected, "KolviEngine.PhysicsScene::Internal_RaycastTest_Injected(KolviEngine.PhysicsScene&,KolviEngine.Ray&,System.Single,System.Int32,KolviEngine.QueryTriggerInteraction)",
                     int32_t(KolviEngine::PhysicsScene*, KolviEngine::Ray*, float, int32_t, int32_t))
    XK_INTERNAL_CALL(Internal_Raycast_Injected, "KolviEngine.PhysicsScene::Internal_Raycast_Injected(KolviEngine.PhysicsScene&,KolviEngine.Ray&,System.Single,KolviEngine.RaycastHit&,System.Int32,KolviEngine.QueryTriggerInteraction)",
                     int32_t(KolviEngine::PhysicsScene*, KolviEngine::Ray*, float, KolviEngine::RaycastHit*, int32_t, int32_t))
    XK_INTERNAL_CALL(Internal_RaycastNonAlloc_Injected, "KolviEngine.PhysicsScene::Internal_RaycastNonAlloc_Injected(KolviEngine.PhysicsScene&,KolviEngine.Ray&,KolviEngine.RaycastHit[],System.Single,System.Int32,KolviEngine.QueryTriggerInteraction)",
                     int32_t(KolviEngine::PhysicsScene*, KolviEngine::Ray*, Ref<xk::Array<KolviEngine::RaycastHit>>, float, int32_t, int32_t))
XK_END_CLASS()
// clang-format on

namespace KolviEngine
{
    using namespace xk::literals;

    namespace
    {
        // The ray of a direction longer than the smallest float, made unit length by division.
        bool PhysicsSceneUnitRay(Vector3 origin, Vector3 direction, Ray& ray)
        {
            // The length is measured once and reused as the divisor: (0, 3, 4) has length 5 and
            // becomes (0, 0.6, 0.8).
            const float length = direction.get_magnitude();
            // Written as a negated "greater than" so that a NaN length is rejected as well, since
            // every ordered comparison with NaN is false. A zero length stops here too, before the
            // division.
            if (!(length > MathfLimits::SmallestDenormal))
                return false;
            // The ray is written only once the direction has passed, so after a false return it
            // still holds whatever it held before.
            ray.m_Origin = origin;
            ray.m_Direction = direction / length;
            return true;
        }
    } // namespace

    bool PhysicsScene::Raycast(Vector3 origin, Vector3 direction, float maxDistance, int32_t layerMask,
                               QueryTriggerInteraction queryTriggerInteraction)
    {
        Ray ray;
        if (!PhysicsSceneUnitRay(origin, direction, ray))
            return false;
        // The native side takes a non-const pointer; pointing it at a copy keeps this object's
        // handle out of its reach.
        PhysicsScene self = *this;
        return 0 != XK_CALL(Internal_RaycastTest_Injected)(&self, &ray, maxDistance, layerMask,
                                                           int32_t(queryTriggerInteraction));
    }

    bool PhysicsScene::Raycast(Vector3 origin, Vector3 direction, RaycastHit& hitInfo, float maxDistance,
                               int32_t layerMask, QueryTriggerInteraction queryTriggerInteraction)
    {
        // Cleared before the direction check, so even the early return leaves no hit from a
        // previous query in a reused record; its collider ID is then 0.
        hitInfo = RaycastHit();
        Ray ray;
        if (!PhysicsSceneUnitRay(origin, direction, ray))
            return false;
        PhysicsScene self = *this;
        // The native order differs from this method's own: the distance goes before the hit
        // record, and the mask after it.
        return 0 != XK_CALL(Internal_Raycast_Injected)(&self, &ray, maxDistance, &hitInfo, layerMask,
                                                       int32_t(queryTriggerInteraction));
    }

    int32_t PhysicsScene::Raycast(Vector3 origin, Vector3 direction, Ref<xk::Array<RaycastHit>> raycastHits,
                                  float maxDistance, int32_t layerMask, QueryTriggerInteraction queryTriggerInteraction)
    {
        // The same threshold as in PhysicsSceneUnitRay, NaN included. Returning 0 here leaves the
        // caller's array untouched, so older entries may still be in it.
        if (!(direction.get_magnitude() > MathfLimits::SmallestDenormal))
            return 0;
        Ray ray(origin, direction.get_normalized());
        PhysicsScene self = *this;
        return XK_CALL(Internal_RaycastNonAlloc_Injected)(&self, &ray, raycastHits, maxDistance, layerMask,
                                                          int32_t(queryTriggerInteraction));
    }

    bool PhysicsScene::Equals(Ref<System::Object> other) const
    {
        // The type test has to come first, because && then keeps Unbox from running on a box of
        // another type. Equal handles also give equal hash codes, as GetHashCode returns the
        // handle.
        return xk::Is<PhysicsScene>(other) && xk::Unbox<PhysicsScene>(other).m_Handle == m_Handle;
    }

    Ref<System::String> PhysicsScene::ToString() const
    {
        // A handle of 3 prints as "(3)".
        return KolviString::Format(u"({0})"_s, m_Handle);
    }
} // namespace KolviEngine
