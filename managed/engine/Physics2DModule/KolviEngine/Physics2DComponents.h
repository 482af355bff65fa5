#pragma once
// The 2D physics components' managed faces (image "KolviEngine.Physics2DModule.dll"): the
// members of Rigidbody2D, Collider2D, EdgeCollider2D and PolygonCollider2D that scripts set,
// and the PhysicsMaterial2D asset. Every member forwards to the native component; a
// destroyed one raises NullReferenceException. Main thread.

#include "KolviEngine/Component.h"
#include "KolviEngine/Object.h"
#include "KolviEngine/Vector2.h"
#include "xk/array.h"

namespace KolviEngine
{
    using xk::Ref;

    class PhysicsMaterial2D : public Object
    {
        XK_CLASS(PhysicsMaterial2D, Object)
    };

    class Rigidbody2D : public Component
    {
        XK_CLASS(Rigidbody2D, Component)
      public:
        // A static body warns and keeps its velocity.
        void set_velocity(Vector2 value);
        void WakeUp();
    };

    class Collider2D : public Behaviour
    {
        XK_CLASS(Collider2D, Behaviour)
      public:
        void set_isTrigger(bool value);
        // Null removes the collider's own material.
        void set_sharedMaterial(Ref<PhysicsMaterial2D> value);
    };

    class EdgeCollider2D : public Collider2D
    {
        XK_CLASS(EdgeCollider2D, Collider2D)
      public:
        // Null or fewer than two points leave the collider as it is.
        void set_points(Ref<xk::Array<Vector2>> value);
        // The edges' thickness either side; a negative or non-finite radius is 0.
        void set_edgeRadius(float value);
    };

    class PolygonCollider2D : public Collider2D
    {
        XK_CLASS(PolygonCollider2D, Collider2D)
      public:
        // A negative count raises ArgumentException and leaves the paths as they are.
        void set_pathCount(int32_t value);
        // A negative index raises ArgumentOutOfRangeException; null points raise
        // ArgumentNullException; an empty array changes nothing.
        void SetPath(int32_t index, Ref<xk::Array<Vector2>> points);
    };
} // namespace KolviEngine
