/*
 * Offers the 2D ray queries as static calls on the default physics scene. In each family the
 * shorter overloads go straight to a fuller one with the omitted values filled in, so a change in
 * behaviour belongs in the fullest overload. The legacy Raycast forms turn mask and depths into a
 * ContactFilter2D, and the filter forms pass the caller's on. GetRayIntersectionAll makes its own
 * internal call, while the others that reach native queries do so through PhysicsScene2D.
 */
#include "KolviEngine/Physics2D.h"

#include "xk/icall.h"
#include "xk/register.h"

#include <limits>

// clang-format off
XK_BEGIN_CLASS(KolviEngine::Physics2D, "KolviEngine.Physics2DModule.dll", "KolviEngine", "Physics2D", xk::TA_Public)
    XK_METHOD(get_defaultPhysicsScene, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_queriesHitTriggers, xk::MA_Public | xk::MA_SpecialName)
    XK_STATIC_METHOD_SIG(Raycast, KolviEngine::RaycastHit2D(KolviEngine::Vector2, KolviEngine::Vector2), xk::MA_Public)
    XK_STATIC_METHOD_SIG(Raycast, KolviEngine::RaycastHit2D(KolviEngine::Vector2, KolviEngine::Vector2, float), xk::MA_Public)
    XK_STATIC_METHOD_SIG(Raycast, KolviEngine::RaycastHit2D(KolviEngine::Vector2, KolviEngine::Vector2, float, int32_t), xk::MA_Public)
    XK_STATIC_METHOD_SIG(Raycast, KolviEngine::RaycastHit2D(KolviEngine::Vector2, KolviEngine::Vector2, float, int32_t, float), xk::MA_Public)
    XK_STATIC_METHOD_SIG(Raycast, KolviEngine::RaycastHit2D(KolviEngine::Vector2, KolviEngine::Vector2, float, int32_t, float, float), xk::MA_Public)
    XK_STATIC_METHOD_SIG(Raycast, int32_t(KolviEngine::Vector2, KolviEngine::Vector2, KolviEngine::ContactFilter2D, Ref<xk::Array<KolviEngine::RaycastHit2D>>), xk::MA_Public)
    XK_STATIC_METHOD_SIG(Raycast, int32_t(KolviEngine::Vector2, KolviEngine::Vector2, KolviEngine::ContactFilter2D, Ref<xk::Array<KolviEngine::RaycastHit2D>>, float), xk::MA_Public)
    XK_STATIC_METHOD_SIG(Raycast, int32_t(KolviEngine::Vector2, KolviEngine::Vector2, KolviEngine::ContactFilter2D, Ref<xk::List<KolviEngine::RaycastHit2D>>, float), xk::MA_Public)
    XK_STATIC_METHOD_SIG(GetRayIntersectionAll, Ref<xk::Array<KolviEngine::RaycastHit2D>>(KolviEngine::Ray), xk::MA_Public)
    XK_STATIC_METHOD_SIG(GetRayIntersectionAll, Ref<xk::Array<KolviEngine::RaycastHit2D>>(KolviEngine::Ray, float), xk::MA_Public)
    XK_STATIC_METHOD_SIG(GetRayIntersectionAll, Ref<xk::Array<KolviEngine::RaycastHit2D>>(KolviEngine::Ray, float, int32_t), xk::MA_Public)
    XK_STATIC_METHOD_SIG(GetRayIntersectionNonAlloc, int32_t(KolviEngine::Ray, Ref<xk::Array<KolviEngine::RaycastHit2D>>), xk::MA_Public)
    XK_STATIC_METHOD_SIG(GetRayIntersectionNonAlloc, int32_t(KolviEngine::Ray, Ref<xk::Array<KolviEngine::RaycastHit2D>>, float), xk::MA_Public)
    XK_STATIC_METHOD_SIG(GetRayIntersectionNonAlloc, int32_t(KolviEngine::Ray, Ref<xk::Array<KolviEngine::RaycastHit2D>>, float, int32_t), xk::MA_Public)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(get_queriesHitTriggers, "KolviEngine.Physics2D::get_queriesHitTriggers()", int32_t())
    XK_INTERNAL_CALL(GetRayIntersectionAll_Internal_Injected, "KolviEngine.Physics2D::GetRayIntersectionAll_Internal_Injected(KolviEngine.PhysicsScene2D&,KolviEngine.Vector3&,KolviEngine.Vector3&,System.Single,System.Int32)",
                     Ref<xk::Array<KolviEngine::RaycastHit2D>>(KolviEngine::PhysicsScene2D*, KolviEngine::Vector3*, KolviEngine::Vector3*, float, int32_t))
XK_END_CLASS()
// clang-format on

namespace KolviEngine
{
    namespace
    {
        // Stands for an unlimited distance or an open depth bound. Depths are later replaced by
        // the largest finite floats in CheckConsistency, but a distance reaches the native query
        // still infinite.
        constexpr float kPhysics2DInfinity = std::numeric_limits<float>::infinity();
    } // namespace

    bool Physics2D::get_queriesHitTriggers()
    {
        // The internal call is registered as returning int32_t, so the comparison reduces it to a
        // proper bool.
        return XK_CALL(get_queriesHitTriggers)() != 0;
    }

    // The default mask -5 is the complement of 4, so every bit but bit 2 is set and layer 2 is
    // left out.
    RaycastHit2D Physics2D::Raycast(Vector2 origin, Vector2 direction)
    {
        return Raycast(origin, direction, kPhysics2DInfinity, kDefaultRaycastLayers, -kPhysics2DInfinity,
                       kPhysics2DInfinity);
    }
    RaycastHit2D Physics2D::Raycast(Vector2 origin, Vector2 direction, float distance)
    {
        return Raycast(origin, direction, distance, kDefaultRaycastLayers, -kPhysics2DInfinity, kPhysics2DInfinity);
    }
    RaycastHit2D Physics2D::Raycast(Vector2 origin, Vector2 direction, float distance, int32_t layerMask)
    {
        return Raycast(origin, direction, distance, layerMask, -kPhysics2DInfinity, kPhysics2DInfinity);
    }
    // Only the upper depth stays open. A minDepth of 3, for example, gives the filter a range from
    // 3 to the largest finite float.
    RaycastHit2D Physics2D::Raycast(Vector2 origin, Vector2 direction, float distance, int32_t layerMask,
                                    float minDepth)
    {
        return Raycast(origin, direction, distance, layerMask, minDepth, kPhysics2DInfinity);
    }
    RaycastHit2D Physics2D::Raycast(Vector2 origin, Vector2 direction, float distance, int32_t layerMask,
                                    float minDepth, float maxDepth)
    {
        // The filter is built anew at each call, so a change to the trigger setting affects the
        // next ray. Depths given in the wrong order are swapped there: 5 and 2 search from 2 to 5.
        // Passing a filter rather than a mask selects the scene overload that uses it as it
        // stands.
        return get_defaultPhysicsScene().Raycast(origin, direction, distance,
                                                 ContactFilter2D::CreateLegacyFilter(layerMask, minDepth, maxDepth));
    }

    // The type of results picks the array overload here. There is no such short form for a list,
    // whose callers must give a distance.
    int32_t Physics2D::Raycast(Vector2 origin, Vector2 direction, ContactFilter2D contactFilter,
                               Ref<xk::Array<RaycastHit2D>> results)
    {
        return Raycast(origin, direction, contactFilter, results, kPhysics2DInfinity);
    }
    int32_t Physics2D::Raycast(Vector2 origin, Vector2 direction, ContactFilter2D contactFilter,
                               Ref<xk::Array<RaycastHit2D>> results, float distance)
    {
        // The scene takes distance before the filter and the results, unlike this method. The
        // filter is not run through CheckConsistency on the way, so ranges a caller wrote by hand
        // go on unordered if they were unordered.
        return get_defaultPhysicsScene().Raycast(origin, direction, distance, contactFilter, results);
    }
    int32_t Physics2D::Raycast(Vector2 origin, Vector2 direction, ContactFilter2D contactFilter,
                               Ref<xk::List<RaycastHit2D>> results, float distance)
    {
        // Differs from the array form only in the type of results, which leads to a separate
        // internal call in the scene.
        return get_defaultPhysicsScene().Raycast(origin, direction, distance, contactFilter, results);
    }

    Ref<xk::Array<RaycastHit2D>> Physics2D::GetRayIntersectionAll(Ray ray)
    {
        return GetRayIntersectionAll(ray, kPhysics2DInfinity, kDefaultRaycastLayers);
    }
    Ref<xk::Array<RaycastHit2D>> Physics2D::GetRayIntersectionAll(Ray ray, float distance)
    {
        return GetRayIntersectionAll(ray, distance, kDefaultRaycastLayers);
    }
    // No ContactFilter2D is made on this path, so neither the trigger setting nor a depth range is
    // passed; the native query gets just the ray, distance and mask.
    Ref<xk::Array<RaycastHit2D>> Physics2D::GetRayIntersectionAll(Ray ray, float distance, int32_t layerMask)
    {
        // The internal call takes the scene by address, and the getter returns a temporary, so a
        // named local is needed.
        PhysicsScene2D scene = get_defaultPhysicsScene();
        // The ray arrives by value, so these pointers refer to this call's own copy and are valid
        // only until it returns.
        return XK_CALL(GetRayIntersectionAll_Internal_Injected)(&scene, &ray.m_Origin, &ray.m_Direction, distance,
                                                                layerMask);
    }
    int32_t Physics2D::GetRayIntersectionNonAlloc(Ray ray, Ref<xk::Array<RaycastHit2D>> results)
    {
        return GetRayIntersectionNonAlloc(ray, results, kPhysics2DInfinity, kDefaultRaycastLayers);
    }
    int32_t Physics2D::GetRayIntersectionNonAlloc(Ray ray, Ref<xk::Array<RaycastHit2D>> results, float distance)
    {
        return GetRayIntersectionNonAlloc(ray, results, distance, kDefaultRaycastLayers);
    }
    // Fills the caller's array instead of returning a new one, which suits queries repeated every
    // frame with one buffer.
    int32_t Physics2D::GetRayIntersectionNonAlloc(Ray ray, Ref<xk::Array<RaycastHit2D>> results, float distance,
                                                  int32_t layerMask)
    {
        // Here distance comes before results, the reverse of this method's own parameters.
        return get_defaultPhysicsScene().GetRayIntersection(ray, distance, results, layerMask);
    }
} // namespace KolviEngine
