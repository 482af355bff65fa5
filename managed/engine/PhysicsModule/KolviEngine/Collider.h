#pragma once
// KolviEngine.Collider, BoxCollider and MeshCollider (image "KolviEngine.PhysicsModule.dll"):
// the managed faces of the 3D colliders: the body a collider is attached to and whether it
// is a trigger. A destroyed collider raises NullReferenceException. Main thread.

#include "KolviEngine/Component.h"

namespace KolviEngine
{
    using xk::Ref;
    class Rigidbody;

    class Collider : public Component
    {
        XK_CLASS(Collider, Component)
      public:
        // Null on a static collider.
        Ref<Rigidbody> get_attachedRigidbody();
        bool get_isTrigger();
    };

    class BoxCollider : public Collider
    {
        XK_CLASS(BoxCollider, Collider)
    };

    class MeshCollider : public Collider
    {
        XK_CLASS(MeshCollider, Collider)
    };
} // namespace KolviEngine
