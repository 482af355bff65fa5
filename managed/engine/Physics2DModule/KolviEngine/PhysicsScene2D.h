#pragma once
// KolviEngine.PhysicsScene2D (image "KolviEngine.Physics2DModule.dll"): names one 2D physics
// world by its handle; its ray queries run in that world. A handle that names no world
// answers no hits. Null result arrays or lists raise ArgumentNullException ("results").
// Main thread.

#include "KolviEngine/ContactFilter2D.h"
#include "KolviEngine/Ray.h"
#include "KolviEngine/RaycastHit2D.h"
#include "xk/array.h"
#include "xk/collections.h"

namespace KolviEngine
{
    using xk::Ref;

    struct PhysicsScene2D
    {
        XK_STRUCT(PhysicsScene2D)
        int32_t m_Handle = 0;

        // The nearest hit with a filter of the mask over every depth; a zeroed record when
        // nothing is hit.
        RaycastHit2D Raycast(Vector2 origin, Vector2 direction, float distance, int32_t layerMask);
        RaycastHit2D Raycast(Vector2 origin, Vector2 direction, float distance, ContactFilter2D contactFilter);
        // Nearest first into the array, at most its length; the count written.
        int32_t Raycast(Vector2 origin, Vector2 direction, float distance, ContactFilter2D contactFilter,
                        Ref<xk::Array<RaycastHit2D>> results);
        // Every hit, nearest first; the list grows to hold them all.
        int32_t Raycast(Vector2 origin, Vector2 direction, float distance, ContactFilter2D contactFilter,
                        Ref<xk::List<RaycastHit2D>> results);
        // 2D colliders crossed by a 3D ray, nearest depth first, at most the array's length.
        int32_t GetRayIntersection(Ray ray, float distance, Ref<xk::Array<RaycastHit2D>> results, int32_t layerMask);

        bool Equals(Ref<System::Object> other) const;
        int32_t GetHashCode() const { return m_Handle; }
        Ref<System::String> ToString() const;
    };
} // namespace KolviEngine
