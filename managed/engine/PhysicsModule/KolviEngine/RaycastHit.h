#pragma once
// KolviEngine.RaycastHit and KolviEngine.QueryTriggerInteraction (image
// "KolviEngine.PhysicsModule.dll"): one hit of a 3D scene query, copied whole (44 bytes)
// from the native record: point, normal, triangle index, distance, the kit's two triangle
// coordinates and the instance ID of the collider hit. The collider is looked up among the
// live objects, so a hit whose collider was destroyed since names none. Any thread for the
// values; get_collider on the main thread.

#include "KolviEngine/Vector2.h"
#include "KolviEngine/Vector3.h"

#include <cstdint>

namespace KolviEngine
{
    using xk::Ref;
    class Collider;
    class Rigidbody;
    class Transform;

    // Whether a query reports trigger colliders: the settings' choice, never, always.
    enum class QueryTriggerInteraction : int32_t
    {
        UseGlobal = 0,
        Ignore = 1,
        Collide = 2,
    };

    struct RaycastHit
    {
        XK_STRUCT(RaycastHit)
        Vector3 m_Point;
        Vector3 m_Normal;
        uint32_t m_FaceID = 0;
        float m_Distance = 0;
        Vector2 m_UV;
        int32_t m_Collider = 0;

        Vector3 get_point() const { return m_Point; }
        Vector3 get_normal() const { return m_Normal; }
        float get_distance() const { return m_Distance; }
        int32_t get_triangleIndex() const { return int32_t(m_FaceID); }
        Ref<Collider> get_collider() const;
        Ref<Rigidbody> get_rigidbody() const;
        Ref<Transform> get_transform() const;
    };
} // namespace KolviEngine

XK_ENUM_DECL(KolviEngine::QueryTriggerInteraction)
