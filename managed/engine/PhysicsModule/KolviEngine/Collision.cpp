/*
 * Registers the contact and collision types and implements the accessors that do more than read a
 * field. A ContactPoint stores collider instance IDs and resolves them when asked, while a
 * Collision holds direct references to the other side's body and collider. Its contacts sit in a
 * reused array or in one of its own, and both contact accessors choose between the two by testing
 * which reference is set.
 */
#include "KolviEngine/Collision.h"

#include "KolviEngine/Collider.h"
#include "KolviEngine/GameObject.h"
#include "KolviEngine/Rigidbody.h"
#include "KolviEngine/Transform.h"
#include "xk/exception.h"
#include "xk/register.h"

// Two three-float vectors take 24 bytes, the two IDs 8 and the separation 4, which makes 36.
static_assert(sizeof(KolviEngine::ContactPoint) == 36, "the native contact layout");

// clang-format off
XK_BEGIN_STRUCT(KolviEngine::ContactPoint, "KolviEngine.PhysicsModule.dll", "KolviEngine", "ContactPoint", xk::TA_Public | xk::TA_Sealed)
    XK_FIELD(m_Point, xk::FA_Assembly)
    XK_FIELD(m_Normal, xk::FA_Assembly)
    XK_FIELD(m_ThisColliderInstanceID, xk::FA_Assembly)
    XK_FIELD(m_OtherColliderInstanceID, xk::FA_Assembly)
    XK_FIELD(m_Separation, xk::FA_Assembly)
    XK_METHOD(get_point, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_normal, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_separation, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_thisCollider, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_otherCollider, xk::MA_Public | xk::MA_SpecialName)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::Collision, "KolviEngine.PhysicsModule.dll", "KolviEngine", "Collision", xk::TA_Public)
    XK_CTOR()
    XK_FIELD(m_Impulse, xk::FA_Assembly)
    XK_FIELD(m_RelativeVelocity, xk::FA_Assembly)
    XK_FIELD(m_Rigidbody, xk::FA_Assembly)
    XK_FIELD(m_Collider, xk::FA_Assembly)
    XK_FIELD(m_ContactCount, xk::FA_Assembly)
    XK_FIELD(m_ReusedContacts, xk::FA_Assembly)
    XK_FIELD(m_LegacyContacts, xk::FA_Assembly)
    XK_METHOD(get_relativeVelocity, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_impulse, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_rigidbody, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_collider, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_transform, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_gameObject, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_contactCount, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_contacts, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(GetContact, xk::MA_Public)
XK_END_CLASS()
// clang-format on

namespace KolviEngine
{
    Ref<Collider> ContactPoint::get_thisCollider() const
    {
        // Null when the ID finds no object or finds one that is not a 3D collider.
        return xk::As<Collider>(Object::FindObjectFromInstanceID(m_ThisColliderInstanceID));
    }

    Ref<Collider> ContactPoint::get_otherCollider() const
    {
        return xk::As<Collider>(Object::FindObjectFromInstanceID(m_OtherColliderInstanceID));
    }

    Ref<Transform> Collision::get_transform()
    {
        // The body wins over the collider: for a collider on a child of the body's object, the
        // result is the body's transform, not the child's.
        if (m_Rigidbody.raw())
            return m_Rigidbody->get_transform();
        return m_Collider.raw() ? m_Collider->get_transform() : nullptr;
    }

    Ref<GameObject> Collision::get_gameObject()
    {
        // Same order as get_transform, so both accessors describe the same object.
        if (m_Rigidbody.raw())
            return m_Rigidbody->get_gameObject();
        return m_Collider.raw() ? m_Collider->get_gameObject() : nullptr;
    }

    Ref<xk::Array<ContactPoint>> Collision::get_contacts()
    {
        // This is the message's own array, handed out without a copy, so a script that writes to
        // it changes what GetContact reads later.
        if (m_LegacyContacts.raw())
            return m_LegacyContacts;
        // The reused array may be longer than this message's contacts and is refilled by later
        // ones, so the valid part is copied: with a count of 2 in an array of 8, the script gets a
        // new array of 2.
        Ref<xk::Array<ContactPoint>> copy = xk::Array<ContactPoint>::New(m_ContactCount);
        if (m_ReusedContacts.raw())
            for (int32_t i = 0; i < m_ContactCount && i < m_ReusedContacts->get_Length(); ++i)
                copy->at_unchecked(i) = m_ReusedContacts->at_unchecked(i);
        return copy;
    }

    ContactPoint Collision::GetContact(int32_t index)
    {
        Ref<xk::Array<ContactPoint>> contacts = m_ReusedContacts.raw() ? m_ReusedContacts : m_LegacyContacts;
        // The count is tested as well as the length because a reused array can hold old entries
        // past it: with a count of 2 in an array of 8, index 2 raises. These tests are what allows
        // the unchecked read below.
        if (index < 0 || index >= m_ContactCount || !contacts.raw() || index >= contacts->get_Length())
            xk::ThrowArgumentOutOfRange("index");
        return contacts->at_unchecked(index);
    }
} // namespace KolviEngine
