#pragma once
// KolviEngine.Collider and its shapes (image "KolviEngine.PhysicsModule.dll"):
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

    // The capsule and sphere shapes and the character controller's hit: no component of this
    // build makes them, so no object of them reaches a script; the classes are there because
    // the module's class table names them (a class it misses is reported at every rebuild).
    class CapsuleCollider : public Collider
    {
        XK_CLASS(CapsuleCollider, Collider)
    };

    class SphereCollider : public Collider
    {
        XK_CLASS(SphereCollider, Collider)
    };

    class ControllerColliderHit : public System::Object
    {
        XK_CLASS(ControllerColliderHit, System::Object)
    };
} // namespace KolviEngine
