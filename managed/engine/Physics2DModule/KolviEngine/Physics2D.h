#pragma once
// KolviEngine.Physics2D (image "KolviEngine.Physics2DModule.dll"): the 2D ray queries of the
// default 2D physics world (handle 0). Each overload fills in what it omits: distance
// +infinity, layer mask -5 (every layer but "Ignore Raycast"), depths -infinity to
// +infinity; the legacy overloads build their filter with triggers as the settings' query
// choice at the moment of the call. Main thread.

#include "KolviEngine/PhysicsScene2D.h"

namespace KolviEngine
{
    using xk::Ref;

    class Physics2D : public System::Object
    {
        XK_CLASS(Physics2D, System::Object)
      public:
        static constexpr int32_t kDefaultRaycastLayers = -5;

        static PhysicsScene2D get_defaultPhysicsScene() { return PhysicsScene2D(); }
        // The 2D settings' "m_QueriesHitTriggers".
        static bool get_queriesHitTriggers();

        // The nearest hit; a zeroed record when nothing is hit.
        static RaycastHit2D Raycast(Vector2 origin, Vector2 direction);
        static RaycastHit2D Raycast(Vector2 origin, Vector2 direction, float distance);
        static RaycastHit2D Raycast(Vector2 origin, Vector2 direction, float distance, int32_t layerMask);
        static RaycastHit2D Raycast(Vector2 origin, Vector2 direction, float distance, int32_t layerMask,
                                    float minDepth);
        static RaycastHit2D Raycast(Vector2 origin, Vector2 direction, float distance, int32_t layerMask,
                                    float minDepth, float maxDepth);
        // Nearest first into the array or the list; the count.
        static int32_t Raycast(Vector2 origin, Vector2 direction, ContactFilter2D contactFilter,
                               Ref<xk::Array<RaycastHit2D>> results);
        static int32_t Raycast(Vector2 origin, Vector2 direction, ContactFilter2D contactFilter,
                               Ref<xk::Array<RaycastHit2D>> results, float distance);
        static int32_t Raycast(Vector2 origin, Vector2 direction, ContactFilter2D contactFilter,
                               Ref<xk::List<RaycastHit2D>> results, float distance);

        // 2D colliders crossed by a 3D ray, nearest depth first.
        static Ref<xk::Array<RaycastHit2D>> GetRayIntersectionAll(Ray ray);
        static Ref<xk::Array<RaycastHit2D>> GetRayIntersectionAll(Ray ray, float distance);
        static Ref<xk::Array<RaycastHit2D>> GetRayIntersectionAll(Ray ray, float distance, int32_t layerMask);
        static int32_t GetRayIntersectionNonAlloc(Ray ray, Ref<xk::Array<RaycastHit2D>> results);
        static int32_t GetRayIntersectionNonAlloc(Ray ray, Ref<xk::Array<RaycastHit2D>> results, float distance);
        static int32_t GetRayIntersectionNonAlloc(Ray ray, Ref<xk::Array<RaycastHit2D>> results, float distance,
                                                  int32_t layerMask);
    };
} // namespace KolviEngine
