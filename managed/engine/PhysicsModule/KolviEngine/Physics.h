/*
 * Gives static access to raycasts, sphere casts and overlap tests, so a caller needs no
 * PhysicsScene of its own. The queries differ mainly in how they answer: a bool, one filled hit
 * record, a returned array, or a count of entries written into the caller's array. Most come as a
 * full form taking distance, layer mask and trigger choice, followed by shorter forms that drop
 * arguments from the end. A Ray argument stands for the separate origin and direction. No state is
 * declared here beyond the two mask constants.
 */
#pragma once
// KolviEngine.Physics (image "KolviEngine.PhysicsModule.dll"): the 3D scene queries of the
// default physics world. Each overload fills in what it omits: distance +infinity, layer
// mask -5 (every layer but "Ignore Raycast") for rays and sphere casts, -1 for overlaps,
// trigger interaction UseGlobal. Directions are made unit length first; a zero direction
// finds nothing without asking the native side. Main thread.

#include "KolviEngine/PhysicsScene.h"
#include "KolviEngine/Quaternion.h"
#include "KolviEngine/Ray.h"

namespace KolviEngine
{
    using xk::Ref;
    // A forward declaration is enough because Collider appears here only inside Ref in function
    // declarations. Code that calls methods on a returned collider has to include Collider.h
    // itself.
    class Collider;

    class Physics : public System::Object
    {
        XK_CLASS(Physics, System::Object)
      public:
        // In two's complement -5 is ~4, or ~(1 << 2): every bit is set except bit 2, so layer 2 is
        // the one left out.
        static constexpr int32_t kDefaultRaycastLayers = -5;
        // All 32 bits are set, so no layer is filtered out, including the one that
        // kDefaultRaycastLayers skips.
        static constexpr int32_t kAllLayers = -1;

        // Returned by value: a PhysicsScene holds nothing but its handle, so a copy names the same
        // world.
        static PhysicsScene get_defaultPhysicsScene();

        // Anything hit.
        static bool Raycast(Vector3 origin, Vector3 direction, float maxDistance, int32_t layerMask,
                            QueryTriggerInteraction queryTriggerInteraction);
        static bool Raycast(Vector3 origin, Vector3 direction, float maxDistance, int32_t layerMask);
        // The third argument is a distance, not a mask. An int converts to float silently, so
        // Raycast(origin, direction, 256) compiles and limits the ray to 256 units instead of
        // selecting layer 8. A mask can only be given after an explicit distance.
        static bool Raycast(Vector3 origin, Vector3 direction, float maxDistance);
        static bool Raycast(Vector3 origin, Vector3 direction);
        // The nearest hit.
        static bool Raycast(Vector3 origin, Vector3 direction, RaycastHit& hitInfo, float maxDistance,
                            int32_t layerMask, QueryTriggerInteraction queryTriggerInteraction);
        static bool Raycast(Vector3 origin, Vector3 direction, RaycastHit& hitInfo, float maxDistance,
                            int32_t layerMask);
        static bool Raycast(Vector3 origin, Vector3 direction, RaycastHit& hitInfo, float maxDistance);
        static bool Raycast(Vector3 origin, Vector3 direction, RaycastHit& hitInfo);
        static bool Raycast(Ray ray, float maxDistance, int32_t layerMask,
                            QueryTriggerInteraction queryTriggerInteraction);
        static bool Raycast(Ray ray, float maxDistance, int32_t layerMask);
        // Here too a lone number after the ray is the distance; a mask passed in its place is
        // converted to float without an error.
        static bool Raycast(Ray ray, float maxDistance);
        static bool Raycast(Ray ray);
        static bool Raycast(Ray ray, RaycastHit& hitInfo, float maxDistance, int32_t layerMask,
                            QueryTriggerInteraction queryTriggerInteraction);
        static bool Raycast(Ray ray, RaycastHit& hitInfo, float maxDistance, int32_t layerMask);
        static bool Raycast(Ray ray, RaycastHit& hitInfo, float maxDistance);
        static bool Raycast(Ray ray, RaycastHit& hitInfo);

        // Every collider hit (its nearest hit), nearest first.
        static Ref<xk::Array<RaycastHit>> RaycastAll(Vector3 origin, Vector3 direction, float maxDistance,
                                                     int32_t layerMask,
                                                     QueryTriggerInteraction queryTriggerInteraction);
        static Ref<xk::Array<RaycastHit>> RaycastAll(Vector3 origin, Vector3 direction, float maxDistance,
                                                     int32_t layerMask);
        static Ref<xk::Array<RaycastHit>> RaycastAll(Vector3 origin, Vector3 direction, float maxDistance);
        static Ref<xk::Array<RaycastHit>> RaycastAll(Vector3 origin, Vector3 direction);
        static Ref<xk::Array<RaycastHit>> RaycastAll(Ray ray, float maxDistance, int32_t layerMask,
                                                     QueryTriggerInteraction queryTriggerInteraction);
        static Ref<xk::Array<RaycastHit>> RaycastAll(Ray ray, float maxDistance, int32_t layerMask);
        static Ref<xk::Array<RaycastHit>> RaycastAll(Ray ray, float maxDistance);
        static Ref<xk::Array<RaycastHit>> RaycastAll(Ray ray);

        // Into the caller's array; the count written.
        static int32_t RaycastNonAlloc(Ray ray, Ref<xk::Array<RaycastHit>> results, float maxDistance,
                                       int32_t layerMask, QueryTriggerInteraction queryTriggerInteraction);
        static int32_t RaycastNonAlloc(Ray ray, Ref<xk::Array<RaycastHit>> results, float maxDistance,
                                       int32_t layerMask);
        static int32_t RaycastNonAlloc(Ray ray, Ref<xk::Array<RaycastHit>> results, float maxDistance);
        static int32_t RaycastNonAlloc(Ray ray, Ref<xk::Array<RaycastHit>> results);
        static int32_t RaycastNonAlloc(Vector3 origin, Vector3 direction, Ref<xk::Array<RaycastHit>> results,
                                       float maxDistance, int32_t layerMask,
                                       QueryTriggerInteraction queryTriggerInteraction);
        static int32_t RaycastNonAlloc(Vector3 origin, Vector3 direction, Ref<xk::Array<RaycastHit>> results,
                                       float maxDistance, int32_t layerMask);
        static int32_t RaycastNonAlloc(Vector3 origin, Vector3 direction, Ref<xk::Array<RaycastHit>> results,
                                       float maxDistance);
        static int32_t RaycastNonAlloc(Vector3 origin, Vector3 direction, Ref<xk::Array<RaycastHit>> results);

        // A sphere swept along the ray: the nearest hit, or every collider it meets.
        static bool SphereCast(Vector3 origin, float radius, Vector3 direction, RaycastHit& hitInfo, float maxDistance,
                               int32_t layerMask, QueryTriggerInteraction queryTriggerInteraction);
        static bool SphereCast(Vector3 origin, float radius, Vector3 direction, RaycastHit& hitInfo, float maxDistance);
        static bool SphereCast(Ray ray, float radius, RaycastHit& hitInfo, float maxDistance);
        static Ref<xk::Array<RaycastHit>> SphereCastAll(Vector3 origin, float radius, Vector3 direction,
                                                        float maxDistance, int32_t layerMask,
                                                        QueryTriggerInteraction queryTriggerInteraction);
        static Ref<xk::Array<RaycastHit>> SphereCastAll(Ray ray, float radius, float maxDistance, int32_t layerMask,
                                                        QueryTriggerInteraction queryTriggerInteraction);
        static Ref<xk::Array<RaycastHit>> SphereCastAll(Ray ray, float radius, float maxDistance);

        // The colliders overlapping the volume, each once.
        static Ref<xk::Array<Ref<Collider>>> OverlapSphere(Vector3 position, float radius, int32_t layerMask,
                                                           QueryTriggerInteraction queryTriggerInteraction);
        static Ref<xk::Array<Ref<Collider>>> OverlapSphere(Vector3 position, float radius);
        // The box is given by half its size on each axis: a box measuring 2 by 4 by 6 is passed as
        // (1, 2, 3).
        static Ref<xk::Array<Ref<Collider>>> OverlapBox(Vector3 center, Vector3 halfExtents, Quaternion orientation,
                                                        int32_t layerMask,
                                                        QueryTriggerInteraction queryTriggerInteraction);
        static Ref<xk::Array<Ref<Collider>>> OverlapBox(Vector3 center, Vector3 halfExtents);
        // The yes or no counterpart of OverlapSphere, for callers that don't need to know which
        // colliders are there.
        static bool CheckSphere(Vector3 position, float radius, int32_t layerMask,
                                QueryTriggerInteraction queryTriggerInteraction);
        static bool CheckSphere(Vector3 position, float radius);
    };
} // namespace KolviEngine
