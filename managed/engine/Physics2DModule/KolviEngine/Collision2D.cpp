/*
 * Registers the contact record and the collision object, then turns the stored data into what
 * scripts ask for. Colliders and bodies are held as instance IDs, not references, and looked up
 * again at every call, so a getter can return null later even if it returned an object before.
 * get_transform and get_gameObject build on those getters. Contact points sit in one of two
 * arrays, which get_contacts and GetContact consult in opposite order, both with m_ContactCount as
 * the number of points when reading the reused one.
 */
#include "KolviEngine/Collision2D.h"

#include "KolviEngine/GameObject.h"
#include "KolviEngine/Object.h"
#include "KolviEngine/Physics2DComponents.h"
#include "KolviEngine/Transform.h"
#include "xk/exception.h"
#include "xk/register.h"

// Three vectors of 8 bytes, three floats and five 32-bit integers make 24 + 12 + 20 = 56.
// m_Enabled is an int32_t rather than a bool to keep its place in this layout, so adding, resizing
// or reordering a field breaks the match with the native record.
static_assert(sizeof(KolviEngine::ContactPoint2D) == 56, "the native contact layout");

// clang-format off
XK_BEGIN_STRUCT(KolviEngine::ContactPoint2D, "KolviEngine.Physics2DModule.dll", "KolviEngine", "ContactPoint2D", xk::TA_Public | xk::TA_Sealed)
    XK_FIELD(m_Point, xk::FA_Assembly)
    XK_FIELD(m_Normal, xk::FA_Assembly)
    XK_FIELD(m_RelativeVelocity, xk::FA_Assembly)
    XK_FIELD(m_Separation, xk::FA_Assembly)
    XK_FIELD(m_NormalImpulse, xk::FA_Assembly)
    XK_FIELD(m_TangentImpulse, xk::FA_Assembly)
    XK_FIELD(m_Collider, xk::FA_Assembly)
    XK_FIELD(m_OtherCollider, xk::FA_Assembly)
    XK_FIELD(m_Rigidbody, xk::FA_Assembly)
    XK_FIELD(m_OtherRigidbody, xk::FA_Assembly)
    XK_FIELD(m_Enabled, xk::FA_Assembly)
    XK_METHOD(get_point, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_normal, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_relativeVelocity, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_separation, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_normalImpulse, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_tangentImpulse, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_enabled, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_collider, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_otherCollider, xk::MA_Public | xk::MA_SpecialName)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::Collision2D, "KolviEngine.Physics2DModule.dll", "KolviEngine", "Collision2D", xk::TA_Public)
    XK_CTOR()
    XK_FIELD(m_Collider, xk::FA_Assembly)
    XK_FIELD(m_OtherCollider, xk::FA_Assembly)
    XK_FIELD(m_Rigidbody, xk::FA_Assembly)
    XK_FIELD(m_OtherRigidbody, xk::FA_Assembly)
    XK_FIELD(m_RelativeVelocity, xk::FA_Assembly)
    XK_FIELD(m_Enabled, xk::FA_Assembly)
    XK_FIELD(m_ContactCount, xk::FA_Assembly)
    XK_FIELD(m_ReusedContacts, xk::FA_Assembly)
    XK_FIELD(m_LegacyContacts, xk::FA_Assembly)
    XK_METHOD(get_collider, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_otherCollider, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_rigidbody, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_otherRigidbody, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_transform, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_gameObject, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_relativeVelocity, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_enabled, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_contactCount, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_contacts, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(GetContact, xk::MA_Public)
XK_END_CLASS()
// clang-format on

namespace KolviEngine
{
    Ref<Collider2D> ContactPoint2D::get_collider() const
    {
        return xk::As<Collider2D>(KolviEngine::Object::FindObjectFromInstanceID(m_Collider));
    }

    Ref<Collider2D> ContactPoint2D::get_otherCollider() const
    {
        return xk::As<Collider2D>(KolviEngine::Object::FindObjectFromInstanceID(m_OtherCollider));
    }

    Ref<Collider2D> Collision2D::get_collider()
    {
        return xk::As<Collider2D>(KolviEngine::Object::FindObjectFromInstanceID(m_Collider));
    }

    Ref<Collider2D> Collision2D::get_otherCollider()
    {
        return xk::As<Collider2D>(KolviEngine::Object::FindObjectFromInstanceID(m_OtherCollider));
    }

    Ref<Rigidbody2D> Collision2D::get_rigidbody()
    {
        return xk::As<Rigidbody2D>(KolviEngine::Object::FindObjectFromInstanceID(m_Rigidbody));
    }

    Ref<Rigidbody2D> Collision2D::get_otherRigidbody()
    {
        return xk::As<Rigidbody2D>(KolviEngine::Object::FindObjectFromInstanceID(m_OtherRigidbody));
    }

    // The body wins over the collider: when a collider sits on a child object of its body, the
    // result is the body's transform, not the child's. With neither found the result is null, so
    // callers must check it.
    Ref<Transform> Collision2D::get_transform()
    {
        if (Ref<Rigidbody2D> body = get_rigidbody(); body.raw())
            return body->get_transform();
        Ref<Collider2D> collider = get_collider();
        return collider.raw() ? collider->get_transform() : nullptr;
    }

    // Follows the same order as get_transform, so the two describe the same object; keep them in
    // step.
    Ref<GameObject> Collision2D::get_gameObject()
    {
        if (Ref<Rigidbody2D> body = get_rigidbody(); body.raw())
            return body->get_gameObject();
        Ref<Collider2D> collider = get_collider();
        return collider.raw() ? collider->get_gameObject() : nullptr;
    }

    Ref<xk::Array<ContactPoint2D>> Collision2D::get_contacts()
    {
        // This hands out the stored array itself, so a caller's writes to it show up in later
        // calls.
        if (m_LegacyContacts.raw())
            return m_LegacyContacts;
        // The copy is not stored back, so each call on this path allocates; GetContact reads a
        // single point without that cost.
        Ref<xk::Array<ContactPoint2D>> copy = xk::Array<ContactPoint2D>::New(m_ContactCount);
        // The second bound matters because at_unchecked does no range check. With m_ContactCount 3
        // and a reused array of length 2, entries 0 and 1 are copied and the third keeps what New
        // gave it.
        if (m_ReusedContacts.raw())
            for (int32_t i = 0; i < m_ContactCount && i < m_ReusedContacts->get_Length(); ++i)
                copy->at_unchecked(i) = m_ReusedContacts->at_unchecked(i);
        return copy;
    }

    ContactPoint2D Collision2D::GetContact(int32_t index)
    {
        Ref<xk::Array<ContactPoint2D>> contacts = m_ReusedContacts.raw() ? m_ReusedContacts : m_LegacyContacts;
        // The count is tested as well as the length: with 2 contacts in an array of 8, index 5 is
        // refused although the slot exists. Having no array at all raises the same exception, and
        // these tests must come before the unchecked read.
        if (index < 0 || index >= m_ContactCount || !contacts.raw() || index >= contacts->get_Length())
            xk::ThrowArgumentOutOfRange("index");
        return contacts->at_unchecked(index);
    }
} // namespace KolviEngine
