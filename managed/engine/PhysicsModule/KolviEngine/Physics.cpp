/*
 * Runs the static 3D physics queries against the default physics scene. Short overloads fill in
 * defaults and pass control to the fullest overload of their kind, which alone reaches the scene
 * or a native call. Single-hit and into-array raycasts go through PhysicsScene, while the
 * RaycastAll, sphere cast and overlap queries call the native side directly, the casts among them
 * after scaling the direction to unit length. The registration table spells out each overload's
 * signature, since the names are shared. No state is kept here between queries.
 */
#include "KolviEngine/Physics.h"

#include "KolviEngine/Collider.h"
#include "KolviEngine/Mathf.h"
#include "xk/icall.h"
#include "xk/register.h"

#include <limits>

// clang-format off
XK_BEGIN_CLASS(KolviEngine::Physics, "KolviEngine.PhysicsModule.dll", "KolviEngine", "Physics", xk::TA_Public | xk::TA_Sealed)
    XK_METHOD(get_defaultPhysicsScene, xk::MA_Public | xk::MA_SpecialName)
    XK_STATIC_METHOD_SIG(Raycast, bool(KolviEngine::Vector3, KolviEngine::Vector3, float, int32_t, KolviEngine::QueryTriggerInteraction), xk::MA_Public)
    XK_STATIC_METHOD_SIG(Raycast, bool(KolviEngine::Vector3, KolviEngine::Vector3, float, int32_t), xk::MA_Public)
    XK_STATIC_METHOD_SIG(Raycast, bool(KolviEngine::Vector3, KolviEngine::Vector3, float), xk::MA_Public)
    XK_STATIC_METHOD_SIG(Raycast, bool(KolviEngine::Vector3, KolviEngine::Vector3), xk::MA_Public)
    XK_STATIC_METHOD_SIG(Raycast, bool(KolviEngine::Vector3, KolviEngine::Vector3, KolviEngine::RaycastHit&, float, int32_t, KolviEngine::QueryTriggerInteraction), xk::MA_Public)
    XK_STATIC_METHOD_SIG(Raycast, bool(KolviEngine::Vector3, KolviEngine::Vector3, KolviEngine::RaycastHit&, float, int32_t), xk::MA_Public)
    XK_STATIC_METHOD_SIG(Raycast, bool(KolviEngine::Vector3, KolviEngine::Vector3, KolviEngine::RaycastHit&, float), xk::MA_Public)
    XK_STATIC_METHOD_SIG(Raycast, bool(KolviEngine::Vector3, KolviEngine::Vector3, KolviEngine::RaycastHit&), xk::MA_Public)
    XK_STATIC_METHOD_SIG(Raycast, bool(KolviEngine::Ray, float, int32_t, KolviEngine::QueryTriggerInteraction), xk::MA_Public)
    XK_STATIC_METHOD_SIG(Raycast, bool(KolviEngine::Ray, float, int32_t), xk::MA_Public)
    XK_STATIC_METHOD_SIG(Raycast, bool(KolviEngine::Ray, float), xk::MA_Public)
    XK_STATIC_METHOD_SIG(Raycast, bool(KolviEngine::Ray), xk::MA_Public)
    XK_STATIC_METHOD_SIG(Raycast, bool(KolviEngine::Ray, KolviEngine::RaycastHit&, float, int32_t, KolviEngine::QueryTriggerInteraction), xk::MA_Public)
    XK_STATIC_METHOD_SIG(Raycast, bool(KolviEngine::Ray, KolviEngine::RaycastHit&, float, int32_t), xk::MA_Public)
    XK_STATIC_METHOD_SIG(Raycast, bool(KolviEngine::Ray, KolviEngine::RaycastHit&, float), xk::MA_Public)
    XK_STATIC_METHOD_SIG(Raycast, bool(KolviEngine::Ray, KolviEngine::RaycastHit&), xk::MA_Public)
    XK_STATIC_METHOD_SIG(RaycastAll, Ref<xk::Array<KolviEngine::RaycastHit>>(KolviEngine::Vector3, KolviEngine::Vector3, float, int32_t, KolviEngine::QueryTriggerInteraction), xk::MA_Public)
    XK_STATIC_METHOD_SIG(RaycastAll, Ref<xk::Array<KolviEngine::RaycastHit>>(KolviEngine::Vector3, KolviEngine::Vector3, float, int32_t), xk::MA_Public)
    XK_STATIC_METHOD_SIG(RaycastAll, Ref<xk::Array<KolviEngine::RaycastHit>>(KolviEngine::Vector3, KolviEngine::Vector3, float), xk::MA_Public)
    XK_STATIC_METHOD_SIG(RaycastAll, Ref<xk::Array<KolviEngine::RaycastHit>>(KolviEngine::Vector3, KolviEngine::Vector3), xk::MA_Public)
    XK_STATIC_METHOD_SIG(RaycastAll, Ref<xk::Array<KolviEngine::RaycastHit>>(KolviEngine::Ray, float, int32_t, KolviEngine::QueryTriggerInteraction), xk::MA_Public)
    XK_STATIC_METHOD_SIG(RaycastAll, Ref<xk::Array<KolviEngine::RaycastHit>>(KolviEngine::Ray, float, int32_t), xk::MA_Public)
    XK_STATIC_METHOD_SIG(RaycastAll, Ref<xk::Array<KolviEngine::RaycastHit>>(KolviEngine::Ray, float), xk::MA_Public)
    XK_STATIC_METHOD_SIG(RaycastAll, Ref<xk::Array<KolviEngine::RaycastHit>>(KolviEngine::Ray), xk::MA_Public)
    XK_STATIC_METHOD_SIG(RaycastNonAlloc, int32_t(KolviEngine::Ray, Ref<xk::Array<KolviEngine::RaycastHit>>, float, int32_t, KolviEngine::QueryTriggerInteraction), xk::MA_Public)
    XK_STATIC_METHOD_SIG(RaycastNonAlloc, int32_t(KolviEngine::Ray, Ref<xk::Array<KolviEngine::RaycastHit>>, float, int32_t), xk::MA_Public)
    XK_STATIC_METHOD_SIG(RaycastNonAlloc, int32_t(KolviEngine::Ray, Ref<xk::Array<KolviEngine::RaycastHit>>, float), xk::MA_Public)
    XK_STATIC_METHOD_SIG(RaycastNonAlloc, int32_t(KolviEngine::Ray, Ref<xk::Array<KolviEngine::RaycastHit>>), xk::MA_Public)
    XK_STATIC_METHOD_SIG(RaycastNonAlloc, int32_t(KolviEngine::Vector3, KolviEngine::Vector3, Ref<xk::Array<KolviEngine::RaycastHit>>, float, int32_t, KolviEngine::QueryTriggerInteraction), xk::MA_Public)
    XK_STATIC_METHOD_SIG(RaycastNonAlloc, int32_t(KolviEngine::Vector3, KolviEngine::Vector3, Ref<xk::Array<KolviEngine::RaycastHit>>, float, int32_t), xk::MA_Public)
    XK_STATIC_METHOD_SIG(RaycastNonAlloc, int32_t(KolviEngine::Vector3, KolviEngine::Vector3, Ref<xk::Array<KolviEngine::RaycastHit>>, float), xk::MA_Public)
    XK_STATIC_METHOD_SIG(RaycastNonAlloc, int32_t(KolviEngine::Vector3, KolviEngine::Vector3, Ref<xk::Array<KolviEngine::RaycastHit>>), xk::MA_Public)
    XK_STATIC_METHOD_SIG(SphereCast, bool(KolviEngine::Vector3, float, KolviEngine::Vector3, KolviEngine::RaycastHit&, float, int32_t, KolviEngine::QueryTriggerInteraction), xk::MA_Public)
    XK_STATIC_METHOD_SIG(SphereCast, bool(KolviEngine::Vector3, float, KolviEngine::Vector3, KolviEngine::RaycastHit&, float), xk::MA_Public)
    XK_STATIC_METHOD_SIG(SphereCast, bool(KolviEngine::Ray, float, KolviEngine::RaycastHit&, float), xk::MA_Public)
    XK_STATIC_METHOD_SIG(SphereCastAll, Ref<xk::Array<KolviEngine::RaycastHit>>(KolviEngine::Vector3, float, KolviEngine::Vector3, float, int32_t, KolviEngine::QueryTriggerInteraction), xk::MA_Public)
    XK_STATIC_METHOD_SIG(SphereCastAll, Ref<xk::Array<KolviEngine::RaycastHit>>(KolviEngine::Ray, float, float, int32_t, KolviEngine::QueryTriggerInteraction), xk::MA_Public)
    XK_STATIC_METHOD_SIG(SphereCastAll, Ref<xk::Array<KolviEngine::RaycastHit>>(KolviEngine::Ray, float, float), xk::MA_Public)
    XK_STATIC_METHOD_SIG(OverlapSphere, Ref<xk::Array<Ref<KolviEngine::Collider>>>(KolviEngine::Vector3, float, int32_t, KolviEngine::QueryTriggerInteraction), xk::MA_Public)
    XK_STATIC_METHOD_SIG(OverlapSphere, Ref<xk::Array<Ref<KolviEngine::Collider>>>(KolviEngine::Vector3, float), xk::MA_Public)
    XK_STATIC_METHOD_SIG(OverlapBox, Ref<xk::Array<Ref<KolviEngine::Collider>>>(KolviEngine::Vector3, KolviEngine::Vector3, KolviEngine::Quaternion, int32_t, KolviEngine::QueryTriggerInteraction), xk::MA_Public)
    XK_STATIC_METHOD_SIG(OverlapBox, Ref<xk::Array<Ref<KolviEngine::Collider>>>(KolviEngine::Vector3, KolviEngine::Vector3), xk::MA_Public)
    XK_STATIC_METHOD_SIG(CheckSphere, bool(KolviEngine::Vector3, float, int32_t, KolviEngine::QueryTriggerInteraction), xk::MA_Public)
    XK_STATIC_METHOD_SIG(CheckSphere, bool(KolviEngine::Vector3, float), xk::MA_Public)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(get_defaultPhysicsScene_Injected, "KolviEngine.Physics::get_defaultPhysicsScene_Injected(KolviEngine.PhysicsScene&)",
                     void(KolviEngine::PhysicsScene*))
    XK_INTERNAL_CALL(Internal_RaycastAll_Injected, "KolviEngine.Physics::Internal_RaycastAll_Injected(KolviEngine.PhysicsScene&,KolviEngine.Ray&,System.Single,System.Int32,KolviEngine.QueryTriggerInteraction)",
                     Ref<xk::Array<KolviEngine::RaycastHit>>(KolviEngine::PhysicsScene*, KolviEngine::Ray*, float, int32_t, int32_t))
    XK_INTERNAL_CALL(Query_SphereCastAll_Injected, "KolviEngine.Physics::Query_SphereCastAll_Injected(KolviEngine.PhysicsScene&,KolviEngine.Vector3&,System.Single,KolviEngine.Vector3&,System.Single,System.Int32,KolviEngine.QueryTriggerInteraction)",
                     Ref<xk::Array<KolviEngine::RaycastHit>>(KolviEngine::PhysicsScene*, KolviEngine::Vector3*, float, KolviEngine::Vector3*, float, int32_t, int32_t))
    XK_INTERNAL_CALL(OverlapSphere_Internal_Injected, "KolviEngine.Physics::OverlapSphere_Internal_Injected(KolviEngine.PhysicsScene&,KolviEngine.Vector3&,System.Single,System.Int32,KolviEngine.QueryTriggerInteraction)",
                     Ref<xk::Array<Ref<KolviEngine::Collider>>>(KolviEngine::PhysicsScene*, KolviEngine::Vector3*, float, int32_t, int32_t))
    XK_INTERNAL_CALL(Query_SphereCast_Injected, "KolviEngine.Physics::Query_SphereCast_Injected(KolviEngine.PhysicsScene&,KolviEngine.Vector3&,System.Single,KolviEngine.Vector3&,KolviEngine.RaycastHit&,System.Single,System.Int32,KolviEngine.QueryTriggerInteraction)",
                     int32_t(KolviEngine::PhysicsScene*, KolviEngine::Vector3*, float, KolviEngine::Vector3*, KolviEngine::RaycastHit*, float, int32_t, int32_t))
    XK_INTERNAL_CALL(OverlapBox_Internal_Injected, "KolviEngine.Physics::OverlapBox_Internal_Injected(KolviEngine.PhysicsScene&,KolviEngine.Vector3&,KolviEngine.Vector3&,KolviEngine.Quaternion&,System.Int32,KolviEngine.QueryTriggerInteraction)",
                     Ref<xk::Array<Ref<KolviEngine::Collider>>>(KolviEngine::PhysicsScene*, KolviEngine::Vector3*, KolviEngine::Vector3*, KolviEngine::Quaternion*, int32_t, int32_t))
XK_END_CLASS()
// clang-format on

namespace KolviEngine
{
    namespace
    {
        // Default distance of the overloads that take none; every finite hit distance is below it,
        // so it sets no limit of its own.
        constexpr float kPhysicsInfinity = std::numeric_limits<float>::infinity();
        // Default trigger handling of the overloads that take none: the choice is left to the
        // global setting instead of being made by the call.
        constexpr QueryTriggerInteraction kPhysicsGlobal = QueryTriggerInteraction::UseGlobal;

        // Scales a direction to length 1 for the casts that call the native side directly. It
        // returns false, with unit left as it was, when the direction is too short to have a
        // usable heading, and callers must then skip the native call. Example: (0, 3, 4) has
        // length 5 and gives (0, 0.6, 0.8).
        bool PhysicsUnitDirection(Vector3 direction, Vector3& unit)
        {
            const float length = direction.get_magnitude();
            // Written as a negated "greater than" so that a NaN length is refused too; with
            // "length <= limit" a NaN would pass and spread into the unit vector. A zero vector
            // stops here, before the division by its length.
            if (!(length > MathfLimits::SmallestDenormal))
                return false;
            unit = direction / length;
            return true;
        }
    } // namespace

    // Every query below starts here, directly or through another overload. The handle is fetched
    // anew each time instead of being cached, so a query works on whatever scene is the default at
    // that moment.
    PhysicsScene Physics::get_defaultPhysicsScene()
    {
        PhysicsScene scene;
        // The native call returns nothing and writes the scene through the pointer, as the
        // signature in the table above declares.
        XK_CALL(get_defaultPhysicsScene_Injected)(&scene);
        return scene;
    }

    // The yes-or-no raycast that the overloads without a hit record end in. The direction is
    // passed on as given; PhysicsUnitDirection is not applied on this path.
    bool Physics::Raycast(Vector3 origin, Vector3 direction, float maxDistance, int32_t layerMask,
                          QueryTriggerInteraction queryTriggerInteraction)
    {
        return get_defaultPhysicsScene().Raycast(origin, direction, maxDistance, layerMask, queryTriggerInteraction);
    }
    bool Physics::Raycast(Vector3 origin, Vector3 direction, float maxDistance, int32_t layerMask)
    {
        // Only the trigger handling is defaulted; the caller's mask is used as it is.
        return Raycast(origin, direction, maxDistance, layerMask, kPhysicsGlobal);
    }
    bool Physics::Raycast(Vector3 origin, Vector3 direction, float maxDistance)
    {
        // Without a mask the query uses kDefaultRaycastLayers, not kAllLayers, so the two must not
        // be swapped: OverlapSphere and OverlapBox are the ones that default to all layers.
        return Raycast(origin, direction, maxDistance, kDefaultRaycastLayers, kPhysicsGlobal);
    }
    bool Physics::Raycast(Vector3 origin, Vector3 direction)
    {
        // Both the distance and the mask are defaulted here, so the cast reaches as far as the
        // scene does.
        return Raycast(origin, direction, kPhysicsInfinity, kDefaultRaycastLayers, kPhysicsGlobal);
    }
    // The raycast that reports its hit; the overloads with a RaycastHit& end here. The scene's
    // method receives the caller's own record by reference, so what it writes is what the caller
    // sees.
    bool Physics::Raycast(Vector3 origin, Vector3 direction, RaycastHit& hitInfo, float maxDistance, int32_t layerMask,
                          QueryTriggerInteraction queryTriggerInteraction)
    {
        return get_defaultPhysicsScene().Raycast(origin, direction, hitInfo, maxDistance, layerMask,
                                                 queryTriggerInteraction);
    }
    bool Physics::Raycast(Vector3 origin, Vector3 direction, RaycastHit& hitInfo, float maxDistance, int32_t layerMask)
    {
        // The hit record goes through by reference at each step of the chain, so no overload has
        // to copy a result back.
        return Raycast(origin, direction, hitInfo, maxDistance, layerMask, kPhysicsGlobal);
    }
    bool Physics::Raycast(Vector3 origin, Vector3 direction, RaycastHit& hitInfo, float maxDistance)
    {
        // The float after the hit record is a distance. A mask passed alone in this place would
        // convert to float without an error and be taken as a length, so a caller with a mask must
        // give the distance too.
        return Raycast(origin, direction, hitInfo, maxDistance, kDefaultRaycastLayers, kPhysicsGlobal);
    }
    bool Physics::Raycast(Vector3 origin, Vector3 direction, RaycastHit& hitInfo)
    {
        return Raycast(origin, direction, hitInfo, kPhysicsInfinity, kDefaultRaycastLayers, kPhysicsGlobal);
    }
    // Splits the ray into origin and direction, after which it behaves exactly as the Vector3
    // overload does. The shorter Ray overloads come through here, so they need no split of their
    // own.
    bool Physics::Raycast(Ray ray, float maxDistance, int32_t layerMask,
                          QueryTriggerInteraction queryTriggerInteraction)
    {
        return Raycast(ray.m_Origin, ray.m_Direction, maxDistance, layerMask, queryTriggerInteraction);
    }
    bool Physics::Raycast(Ray ray, float maxDistance, int32_t layerMask)
    {
        return Raycast(ray, maxDistance, layerMask, kPhysicsGlobal);
    }
    bool Physics::Raycast(Ray ray, float maxDistance)
    {
        // The same trap as with the Vector3 form: Raycast(ray, 8) means 8 units of distance on the
        // default layers, not a layer mask of 8.
        return Raycast(ray, maxDistance, kDefaultRaycastLayers, kPhysicsGlobal);
    }
    bool Physics::Raycast(Ray ray)
    {
        return Raycast(ray, kPhysicsInfinity, kDefaultRaycastLayers, kPhysicsGlobal);
    }
    // Ray form of the hit-reporting raycast. It differs from the Vector3 overload only in where
    // origin and direction come from.
    bool Physics::Raycast(Ray ray, RaycastHit& hitInfo, float maxDistance, int32_t layerMask,
                          QueryTriggerInteraction queryTriggerInteraction)
    {
        return Raycast(ray.m_Origin, ray.m_Direction, hitInfo, maxDistance, layerMask, queryTriggerInteraction);
    }
    bool Physics::Raycast(Ray ray, RaycastHit& hitInfo, float maxDistance, int32_t layerMask)
    {
        return Raycast(ray, hitInfo, maxDistance, layerMask, kPhysicsGlobal);
    }
    bool Physics::Raycast(Ray ray, RaycastHit& hitInfo, float maxDistance)
    {
        return Raycast(ray, hitInfo, maxDistance, kDefaultRaycastLayers, kPhysicsGlobal);
    }
    bool Physics::Raycast(Ray ray, RaycastHit& hitInfo)
    {
        // The shortest hit-reporting form: unlimited distance, default layers, global trigger
        // handling.
        return Raycast(ray, hitInfo, kPhysicsInfinity, kDefaultRaycastLayers, kPhysicsGlobal);
    }

    // Collects the hits into an array made by the native side, so each call allocates;
    // RaycastNonAlloc fills an array of the caller's instead. The other RaycastAll overloads end
    // here. The order of the hits is not set or changed by this code, so a caller that needs the
    // nearest first should sort them.
    Ref<xk::Array<RaycastHit>> Physics::RaycastAll(Vector3 origin, Vector3 direction, float maxDistance,
                                                   int32_t layerMask, QueryTriggerInteraction queryTriggerInteraction)
    {
        // The unit direction is written straight into the ray, and the origin is filled in only
        // once the direction is known to be usable.
        Ray ray;
        if (!PhysicsUnitDirection(direction, ray.m_Direction))
            return xk::Array<RaycastHit>::New(0);
        // The origin is not touched by the scaling. Since the direction now has length 1,
        // maxDistance counts in world units: a direction of (0, 0, 10) with a maxDistance of 5
        // reaches 5 units, not 50.
        ray.m_Origin = origin;
        PhysicsScene scene = get_defaultPhysicsScene();
        // The scene and the ray are passed by address, which is fine for locals as the call
        // finishes before they go out of scope. The enum is cast because the native signature
        // takes a plain int32_t.
        return XK_CALL(Internal_RaycastAll_Injected)(&scene, &ray, maxDistance, layerMask,
                                                     int32_t(queryTriggerInteraction));
    }
    Ref<xk::Array<RaycastHit>> Physics::RaycastAll(Vector3 origin, Vector3 direction, float maxDistance,
                                                   int32_t layerMask)
    {
        return RaycastAll(origin, direction, maxDistance, layerMask, kPhysicsGlobal);
    }
    Ref<xk::Array<RaycastHit>> Physics::RaycastAll(Vector3 origin, Vector3 direction, float maxDistance)
    {
        // A direction of zero length still gives an empty array here, not null, because the test
        // sits in the full overload.
        return RaycastAll(origin, direction, maxDistance, kDefaultRaycastLayers, kPhysicsGlobal);
    }
    Ref<xk::Array<RaycastHit>> Physics::RaycastAll(Vector3 origin, Vector3 direction)
    {
        return RaycastAll(origin, direction, kPhysicsInfinity, kDefaultRaycastLayers, kPhysicsGlobal);
    }
    // The ray's direction goes through the same scaling as a plain vector, so a ray whose fields
    // were set by hand need not be of unit length.
    Ref<xk::Array<RaycastHit>> Physics::RaycastAll(Ray ray, float maxDistance, int32_t layerMask,
                                                   QueryTriggerInteraction queryTriggerInteraction)
    {
        return RaycastAll(ray.m_Origin, ray.m_Direction, maxDistance, layerMask, queryTriggerInteraction);
    }
    Ref<xk::Array<RaycastHit>> Physics::RaycastAll(Ray ray, float maxDistance, int32_t layerMask)
    {
        return RaycastAll(ray, maxDistance, layerMask, kPhysicsGlobal);
    }
    Ref<xk::Array<RaycastHit>> Physics::RaycastAll(Ray ray, float maxDistance)
    {
        return RaycastAll(ray, maxDistance, kDefaultRaycastLayers, kPhysicsGlobal);
    }
    Ref<xk::Array<RaycastHit>> Physics::RaycastAll(Ray ray)
    {
        // With no distance limit and no mask of the caller's, the array can be as large as the
        // number of colliders on the line, so this is the costliest form to call often.
        return RaycastAll(ray, kPhysicsInfinity, kDefaultRaycastLayers, kPhysicsGlobal);
    }

    // Fills the caller's array through the scene's array overload and returns its count. Entries
    // past that count are not part of the answer, so a caller that reuses the array must loop to
    // the count and not to the array's length.
    int32_t Physics::RaycastNonAlloc(Ray ray, Ref<xk::Array<RaycastHit>> results, float maxDistance, int32_t layerMask,
                                     QueryTriggerInteraction queryTriggerInteraction)
    {
        return get_defaultPhysicsScene().Raycast(ray.m_Origin, ray.m_Direction, results, maxDistance, layerMask,
                                                 queryTriggerInteraction);
    }
    int32_t Physics::RaycastNonAlloc(Ray ray, Ref<xk::Array<RaycastHit>> results, float maxDistance, int32_t layerMask)
    {
        // The array is passed on as a reference, so every overload in the chain fills the same
        // object and none allocates another.
        return RaycastNonAlloc(ray, results, maxDistance, layerMask, kPhysicsGlobal);
    }
    int32_t Physics::RaycastNonAlloc(Ray ray, Ref<xk::Array<RaycastHit>> results, float maxDistance)
    {
        return RaycastNonAlloc(ray, results, maxDistance, kDefaultRaycastLayers, kPhysicsGlobal);
    }
    int32_t Physics::RaycastNonAlloc(Ray ray, Ref<xk::Array<RaycastHit>> results)
    {
        // The size of the array does not shorten the ray: the distance stays unlimited even for an
        // array of length 1.
        return RaycastNonAlloc(ray, results, kPhysicsInfinity, kDefaultRaycastLayers, kPhysicsGlobal);
    }
    // Calls the scene itself instead of going through the Ray overload, so the two full forms
    // stand side by side. A change to one, such as an extra check, has to be made in the other as
    // well.
    int32_t Physics::RaycastNonAlloc(Vector3 origin, Vector3 direction, Ref<xk::Array<RaycastHit>> results,
                                     float maxDistance, int32_t layerMask,
                                     QueryTriggerInteraction queryTriggerInteraction)
    {
        return get_defaultPhysicsScene().Raycast(origin, direction, results, maxDistance, layerMask,
                                                 queryTriggerInteraction);
    }
    int32_t Physics::RaycastNonAlloc(Vector3 origin, Vector3 direction, Ref<xk::Array<RaycastHit>> results,
                                     float maxDistance, int32_t layerMask)
    {
        return RaycastNonAlloc(origin, direction, results, maxDistance, layerMask, kPhysicsGlobal);
    }
    int32_t Physics::RaycastNonAlloc(Vector3 origin, Vector3 direction, Ref<xk::Array<RaycastHit>> results,
                                     float maxDistance)
    {
        // Here too the float is the distance; the mask can be given only together with it.
        return RaycastNonAlloc(origin, direction, results, maxDistance, kDefaultRaycastLayers, kPhysicsGlobal);
    }
    int32_t Physics::RaycastNonAlloc(Vector3 origin, Vector3 direction, Ref<xk::Array<RaycastHit>> results)
    {
        return RaycastNonAlloc(origin, direction, results, kPhysicsInfinity, kDefaultRaycastLayers, kPhysicsGlobal);
    }

    // Sweeps a sphere along the direction and reports one hit. Unlike Raycast it does not go
    // through PhysicsScene but scales the direction and calls the native query itself. The other
    // SphereCast overloads end here.
    bool Physics::SphereCast(Vector3 origin, float radius, Vector3 direction, RaycastHit& hitInfo, float maxDistance,
                             int32_t layerMask, QueryTriggerInteraction queryTriggerInteraction)
    {
        // Cleared before anything can return, so a caller that reuses one record does not read the
        // previous cast's hit after a refused direction.
        hitInfo = RaycastHit();
        Vector3 unit;
        // A direction without a heading counts as a miss, not as an error. A sphere that already
        // overlaps something at the origin is then not reported either; CheckSphere is the query
        // for that.
        if (!PhysicsUnitDirection(direction, unit))
            return false;
        PhysicsScene scene = get_defaultPhysicsScene();
        // The argument order is origin, radius, direction, with the record before the distance, as
        // in the registered signature. The native side fills hitInfo through the pointer and
        // answers with an int32_t, which the comparison turns into a bool.
        return 0 != XK_CALL(Query_SphereCast_Injected)(&scene, &origin, radius, &unit, &hitInfo, maxDistance, layerMask,
                                                       int32_t(queryTriggerInteraction));
    }
    // There is no overload with a mask but no trigger handling: a caller that wants its own mask
    // must use the full form and give both.
    bool Physics::SphereCast(Vector3 origin, float radius, Vector3 direction, RaycastHit& hitInfo, float maxDistance)
    {
        return SphereCast(origin, radius, direction, hitInfo, maxDistance, kDefaultRaycastLayers, kPhysicsGlobal);
    }
    // Reaches the full form in two steps: the ray is split here, and the Vector3 overload adds the
    // default layers and trigger handling.
    bool Physics::SphereCast(Ray ray, float radius, RaycastHit& hitInfo, float maxDistance)
    {
        return SphereCast(ray.m_Origin, radius, ray.m_Direction, hitInfo, maxDistance);
    }

    // Sphere sweep that returns all hits in a new array from the native side. It has no record to
    // clear, so its only work before the call is the direction.
    Ref<xk::Array<RaycastHit>> Physics::SphereCastAll(Vector3 origin, float radius, Vector3 direction,
                                                      float maxDistance, int32_t layerMask,
                                                      QueryTriggerInteraction queryTriggerInteraction)
    {
        Vector3 unit;
        // An empty array stands for "no hits" here, so callers can loop over the result of a
        // refused direction without a null test.
        if (!PhysicsUnitDirection(direction, unit))
            return xk::Array<RaycastHit>::New(0);
        PhysicsScene scene = get_defaultPhysicsScene();
        // The unit vector is passed, not the caller's direction, so maxDistance is the length of
        // the sweep whatever the direction's length was.
        return XK_CALL(Query_SphereCastAll_Injected)(&scene, &origin, radius, &unit, maxDistance, layerMask,
                                                     int32_t(queryTriggerInteraction));
    }
    // Mind the order of the two floats: the radius comes first and then the distance. Swapping
    // them compiles and sweeps a different sphere.
    Ref<xk::Array<RaycastHit>> Physics::SphereCastAll(Ray ray, float radius, float maxDistance, int32_t layerMask,
                                                      QueryTriggerInteraction queryTriggerInteraction)
    {
        return SphereCastAll(ray.m_Origin, radius, ray.m_Direction, maxDistance, layerMask, queryTriggerInteraction);
    }
    Ref<xk::Array<RaycastHit>> Physics::SphereCastAll(Ray ray, float radius, float maxDistance)
    {
        return SphereCastAll(ray, radius, maxDistance, kDefaultRaycastLayers, kPhysicsGlobal);
    }

    // Finds colliders around a point. There is no direction, so nothing is scaled or refused here,
    // and position and radius reach the native query as given. CheckSphere is built on this
    // method, so a change to its result changes that test too.
    Ref<xk::Array<Ref<Collider>>> Physics::OverlapSphere(Vector3 position, float radius, int32_t layerMask,
                                                         QueryTriggerInteraction queryTriggerInteraction)
    {
        PhysicsScene scene = get_defaultPhysicsScene();
        // The result holds collider references and not hit records, so it carries no point, normal
        // or distance.
        return XK_CALL(OverlapSphere_Internal_Injected)(&scene, &position, radius, layerMask,
                                                        int32_t(queryTriggerInteraction));
    }
    Ref<xk::Array<Ref<Collider>>> Physics::OverlapSphere(Vector3 position, float radius)
    {
        // Overlaps default to kAllLayers while casts and CheckSphere default to
        // kDefaultRaycastLayers. The short forms of OverlapSphere and CheckSphere can therefore
        // disagree about the same sphere.
        return OverlapSphere(position, radius, kAllLayers, kPhysicsGlobal);
    }
    // The box is given by its centre and half sizes: halfExtents of (1, 2, 3) describe a box of 2
    // by 4 by 6, turned by the orientation.
    Ref<xk::Array<Ref<Collider>>> Physics::OverlapBox(Vector3 center, Vector3 halfExtents, Quaternion orientation,
                                                      int32_t layerMask,
                                                      QueryTriggerInteraction queryTriggerInteraction)
    {
        PhysicsScene scene = get_defaultPhysicsScene();
        // All three shape values go by address, in the order centre, half sizes, orientation. The
        // first two have the same type, so a swap would not be caught by the compiler.
        return XK_CALL(OverlapBox_Internal_Injected)(&scene, &center, &halfExtents, &orientation, layerMask,
                                                     int32_t(queryTriggerInteraction));
    }
    Ref<xk::Array<Ref<Collider>>> Physics::OverlapBox(Vector3 center, Vector3 halfExtents)
    {
        // The identity rotation leaves the box lined up with the world axes.
        return OverlapBox(center, halfExtents, Quaternion::get_identity(), kAllLayers, kPhysicsGlobal);
    }
    // Answers whether anything overlaps the sphere by running the full overlap query and testing
    // for a nonempty result. It therefore costs as much as OverlapSphere, array included, even
    // though only a bool comes back.
    bool Physics::CheckSphere(Vector3 position, float radius, int32_t layerMask,
                              QueryTriggerInteraction queryTriggerInteraction)
    {
        Ref<xk::Array<Ref<Collider>>> found = OverlapSphere(position, radius, layerMask, queryTriggerInteraction);
        // A null array counts as "nothing found"; testing it first keeps get_Length from being
        // called on null.
        return found.raw() && found->get_Length() > 0;
    }
    bool Physics::CheckSphere(Vector3 position, float radius)
    {
        // Uses the raycast default layers, so a collider on a layer outside that mask is not seen
        // here although the short OverlapSphere would ask for it.
        return CheckSphere(position, radius, kDefaultRaycastLayers, kPhysicsGlobal);
    }
} // namespace KolviEngine
