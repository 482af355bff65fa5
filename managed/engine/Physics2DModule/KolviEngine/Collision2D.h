#pragma once
// KolviEngine.Collision2D and KolviEngine.ContactPoint2D (image
// "KolviEngine.Physics2DModule.dll"): what a 2D collision message hands a script, as the
// native contact tracking fills it for the receiving side: the other collider and its body
// ("collider", "rigidbody"), the receiving ones ("otherCollider", "otherRigidbody"), the
// relative velocity and the contact points, each with its normal pointing from the other
// collider toward the receiver. Main thread.

#include "KolviEngine/Vector2.h"
#include "xk/array.h"

namespace KolviEngine
{
    using xk::Ref;
    class Collider2D;
    class GameObject;
    class Rigidbody2D;
    class Transform;

    // The native record, copied whole (56 bytes).
    struct ContactPoint2D
    {
        XK_STRUCT(ContactPoint2D)
        Vector2 m_Point;
        Vector2 m_Normal;
        Vector2 m_RelativeVelocity;
        float m_Separation = 0;
        float m_NormalImpulse = 0;
        float m_TangentImpulse = 0;
        int32_t m_Collider = 0;
        int32_t m_OtherCollider = 0;
        int32_t m_Rigidbody = 0;
        int32_t m_OtherRigidbody = 0;
        int32_t m_Enabled = 0;

        Vector2 get_point() const { return m_Point; }
        Vector2 get_normal() const { return m_Normal; }
        Vector2 get_relativeVelocity() const { return m_RelativeVelocity; }
        float get_separation() const { return m_Separation; }
        float get_normalImpulse() const { return m_NormalImpulse; }
        float get_tangentImpulse() const { return m_TangentImpulse; }
        bool get_enabled() const { return m_Enabled != 0; }
        Ref<Collider2D> get_collider() const;
        Ref<Collider2D> get_otherCollider() const;
    };

    class Collision2D : public System::Object
    {
        XK_CLASS(Collision2D, System::Object)
      public:
        int32_t m_Collider = 0;
        int32_t m_OtherCollider = 0;
        int32_t m_Rigidbody = 0;
        int32_t m_OtherRigidbody = 0;
        Vector2 m_RelativeVelocity;
        int32_t m_Enabled = 0;
        int32_t m_ContactCount = 0;
        Ref<xk::Array<ContactPoint2D>> m_ReusedContacts;
        Ref<xk::Array<ContactPoint2D>> m_LegacyContacts;

        // Null when the collider is gone.
        Ref<Collider2D> get_collider();
        Ref<Collider2D> get_otherCollider();
        Ref<Rigidbody2D> get_rigidbody();
        Ref<Rigidbody2D> get_otherRigidbody();
        // The other side's body's when it has one, else its collider's.
        Ref<Transform> get_transform();
        Ref<GameObject> get_gameObject();
        Vector2 get_relativeVelocity() { return m_RelativeVelocity; }
        bool get_enabled() { return m_Enabled != 0; }
        int32_t get_contactCount() { return m_ContactCount; }
        Ref<xk::Array<ContactPoint2D>> get_contacts();
        // Index outside 0..contactCount-1 raises ArgumentOutOfRangeException.
        ContactPoint2D GetContact(int32_t index);
    };
} // namespace KolviEngine
