#pragma once
// KolviEngine.Collision and KolviEngine.ContactPoint (image "KolviEngine.PhysicsModule.dll"):
// what a collision message hands a script, as the native physics fills it for the receiving
// side: the other side's body and collider, the impulse, the relative velocity and the
// contact points. With "m_ReuseCollisionCallbacks" on, one object and one contact array
// serve every message (only the first contactCount entries are valid); otherwise each
// message gets a new object with an array of exactly its contacts. Main thread.

#include "KolviEngine/Vector3.h"
#include "xk/array.h"

namespace KolviEngine
{
    using xk::Ref;
    class Collider;
    class GameObject;
    class Rigidbody;
    class Transform;

    struct ContactPoint
    {
        XK_STRUCT(ContactPoint)
        Vector3 m_Point;
        Vector3 m_Normal;
        int32_t m_ThisColliderInstanceID = 0;
        int32_t m_OtherColliderInstanceID = 0;
        float m_Separation = 0;

        Vector3 get_point() const { return m_Point; }
        Vector3 get_normal() const { return m_Normal; }
        float get_separation() const { return m_Separation; }
        Ref<Collider> get_thisCollider() const;
        Ref<Collider> get_otherCollider() const;
    };

    class Collision : public System::Object
    {
        XK_CLASS(Collision, System::Object)
      public:
        Vector3 m_Impulse;
        Vector3 m_RelativeVelocity;
        Ref<Rigidbody> m_Rigidbody;
        Ref<Collider> m_Collider;
        int32_t m_ContactCount = 0;
        Ref<xk::Array<ContactPoint>> m_ReusedContacts;
        Ref<xk::Array<ContactPoint>> m_LegacyContacts;

        Vector3 get_relativeVelocity() { return m_RelativeVelocity; }
        Vector3 get_impulse() { return m_Impulse; }
        Ref<Rigidbody> get_rigidbody() { return m_Rigidbody; }
        Ref<Collider> get_collider() { return m_Collider; }
        Ref<Transform> get_transform();
        Ref<GameObject> get_gameObject();
        int32_t get_contactCount() { return m_ContactCount; }
        // A new array of the valid contacts when the object is reused, else its own.
        Ref<xk::Array<ContactPoint>> get_contacts();
        // Index outside 0..contactCount-1 raises ArgumentOutOfRangeException.
        ContactPoint GetContact(int32_t index);
    };
} // namespace KolviEngine
