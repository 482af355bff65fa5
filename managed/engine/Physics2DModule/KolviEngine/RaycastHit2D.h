#pragma once
// KolviEngine.RaycastHit2D (image "KolviEngine.Physics2DModule.dll"): one hit of a 2D ray
// query, copied whole (36 bytes) from the native record: centroid, point, normal, distance,
// fraction along the ray and the instance ID of the collider hit. The collider is looked
// up among the live objects, so a hit whose collider was destroyed since names none. Any
// thread for the values; get_collider on the main thread.

#include "KolviEngine/Vector2.h"

#include <cstdint>

namespace KolviEngine
{
    using xk::Ref;
    class Collider2D;

    struct RaycastHit2D
    {
        XK_STRUCT(RaycastHit2D)
        Vector2 m_Centroid;
        Vector2 m_Point;
        Vector2 m_Normal;
        float m_Distance = 0;
        float m_Fraction = 0;
        int32_t m_Collider = 0;

        Vector2 get_point() const { return m_Point; }
        Vector2 get_normal() const { return m_Normal; }
        float get_distance() const { return m_Distance; }
        float get_fraction() const { return m_Fraction; }
        // Null when nothing was hit, or when the object is gone or is no 2D collider.
        Ref<Collider2D> get_collider() const;
    };
} // namespace KolviEngine
