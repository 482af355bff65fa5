#pragma once
// The hit records of the physics ray queries, as the raycasters read them: the collider
// hit (a component, with its game object), the point, the surface normal and the distance
// along the ray. They belong to the physics modules' images; this player has no physics
// module yet, so no query fills them and the raycasters never meet one.

#include "KolviEngine/Component.h"
#include "KolviEngine/Vector2.h"
#include "KolviEngine/Vector3.h"

namespace KolviEngine
{
    struct RaycastHit
    {
        XK_STRUCT(RaycastHit)
        Vector3 m_Point;
        Vector3 m_Normal;
        float m_Distance = 0;
        Ref<Component> m_Collider;

        Ref<Component> get_collider() const { return m_Collider; }
        Vector3 get_point() const { return m_Point; }
        Vector3 get_normal() const { return m_Normal; }
        float get_distance() const { return m_Distance; }
    };

    struct RaycastHit2D
    {
        XK_STRUCT(RaycastHit2D)
        Vector2 m_Point;
        Vector2 m_Normal;
        float m_Distance = 0;
        Ref<Component> m_Collider;

        Ref<Component> get_collider() const { return m_Collider; }
        Vector2 get_point() const { return m_Point; }
        Vector2 get_normal() const { return m_Normal; }
        float get_distance() const { return m_Distance; }
    };
} // namespace KolviEngine
