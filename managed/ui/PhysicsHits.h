#pragma once
// The hit records of the physics ray queries, as the raycasters read them: the collider
// hit (a component, with its game object), the point, the surface normal and the distance
// along the ray. The 3D record is the physics module's own; the 2D one belongs to the 2D
// physics module's image, which has no query class yet, so no query fills it.

#include "KolviEngine/Component.h"
#include "KolviEngine/Collider.h"
#include "KolviEngine/RaycastHit.h"
#include "KolviEngine/Vector2.h"
#include "KolviEngine/Vector3.h"

namespace KolviEngine
{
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
