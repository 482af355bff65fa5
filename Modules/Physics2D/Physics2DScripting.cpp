/*
 * Turns a native 2D contact record into the managed collision object that script callbacks
 * receive. ViewOf first rewrites the record from the receiving collider's side, and
 * GetCollision2DScriptingObject then copies that view into managed fields and a contact array.
 * Depending on a physics setting, the object and array are either new for each message or one
 * cached pair that is overwritten. ReleaseCachedScriptingObjects lets go of that pair and must run
 * while the managed domain still exists.
 */
#include "Modules/Physics2D/Physics2DScripting.h"

#include "Modules/Physics2D/Physics2DScriptingClasses.h"
#include "Modules/Physics2D/PhysicsContacts2D.h"
#include "Modules/Physics2D/Public/Collider2D.h"
#include "Modules/Physics2D/Public/Physics2DSettings.h"
#include "Modules/Physics2D/Public/Rigidbody2D.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"

#include <algorithm>
#include <cstring>

namespace
{
    // Managed fields hold instance IDs instead of pointers. A missing object, such as the body of
    // a collider that has none, becomes 0.
    int32_t Collision2DIDOf(const Object* object)
    {
        return object != nullptr ? object->GetInstanceID() : 0;
    }

    // Shortest shared contact array of the reuse mode.
    constexpr int64_t kReusedContactCapacity = 128;

    // What "m_ReuseCollisionCallbacks" shares between messages; freed before the managed
    // domain goes and when the module stops.
    struct CachedCollision2DObjects
    {
        ScriptingGCHandle collision;
        ScriptingGCHandle contacts;
        // Length of the array behind the contacts handle, compared with each message's count to
        // decide whether it still fits. It is 0 whenever no array is held.
        int64_t contactsLength = 0;
    };
    // Allocated once and never deleted, so no destructor touches the handles at process exit, when
    // the managed runtime may already be gone.
    CachedCollision2DObjects& GetCachedCollision2DObjects()
    {
        static CachedCollision2DObjects* s_Cached = new CachedCollision2DObjects();
        return *s_Cached;
    }

    bool ReuseCollision2DCallbacks()
    {
        const Physics2DSettings* settings = GetPhysics2DSettings();
        return settings != nullptr && settings->GetReuseCollisionCallbacks();
    }

    // Copies raw bytes to the field's offset, so T must have the managed field's exact size. A
    // field the class does not have is skipped. Object references must not go through here;
    // storeArray handles those.
    template <class T>
    void WriteCollision2DField(ScriptingObjectPtr object, ScriptingClassPtr klass, const char* name, const T& value)
    {
        if (ScriptingFieldPtr field = ScriptingClassGetField(klass, name))
            std::memcpy(static_cast<char*>(object) + ScriptingFieldGetOffset(field), &value, sizeof(T));
    }
} // namespace

namespace Physics2DScripting
{
    Collision2DView ViewOf(const ContactRecord2D& s)
    {
        Collision2DView view;
        // The receiver becomes the "other" side of the view, and the collider it met becomes the
        // main one. If collider 2 receives, view.collider is collider 1 and view.otherCollider is
        // collider 2; the bodies follow the same rule.
        const bool first = s.receiving == s.collider1;
        const Collider2D* receiver = first ? s.collider1 : s.collider2;
        const Collider2D* other = first ? s.collider2 : s.collider1;
        const Rigidbody2D* receiverBody = first ? s.rigidbody1 : s.rigidbody2;
        const Rigidbody2D* otherBody = first ? s.rigidbody2 : s.rigidbody1;
        view.collider = Collision2DIDOf(other);
        view.otherCollider = Collision2DIDOf(receiver);
        view.rigidbody = Collision2DIDOf(otherBody);
        view.otherRigidbody = Collision2DIDOf(receiverBody);
        view.enabled = s.enabled;
        // Stored from collider 2 toward collider 1 and as body 2 minus body 1: the second side
        // sees both turned round.
        const float sign = first ? 1.0f : -1.0f;
        // The collision as a whole takes the velocity of the first point of the first entry. If
        // collider 2 receives and (3, 0) is stored, it sees (-3, 0). Without such a point the
        // view's initial value stays.
        if (s.entryCount > 0 && s.entries[0].pointCount > 0)
            view.relativeVelocity = s.entries[0].relativeVelocities[0] * sign;
        // Flattens the entries into one list in stored order: entries with 2 and 1 points give 3
        // contacts, the first two sharing a normal. Separation and impulses are copied without the
        // sign.
        for (int32_t e = 0; e < s.entryCount; ++e)
        {
            const ContactEntry2D& entry = s.entries[e];
            for (int32_t p = 0; p < entry.pointCount; ++p)
            {
                ContactPoint2DRecord point;
                point.point = entry.points[p];
                point.normal = entry.normal * sign;
                point.relativeVelocity = entry.relativeVelocities[p] * sign;
                point.separation = entry.separations[p];
                point.normalImpulse = entry.normalImpulses[p];
                point.tangentImpulse = entry.tangentImpulses[p];
                point.collider = view.collider;
                point.otherCollider = view.otherCollider;
                point.rigidbody = view.rigidbody;
                point.otherRigidbody = view.otherRigidbody;
                point.enabled = view.enabled ? 1 : 0;
                view.contacts.push_back(point);
            }
        }
        return view;
    }

    ScriptingObjectPtr GetCollision2DScriptingObject(const ContactRecord2D& snapshot)
    {
        const Physics2DScriptingClasses& classes = GetPhysics2DScriptingClasses();
        ScriptingClassPtr klass = classes.collision2D;
        ScriptingClassPtr pointClass = classes.contactPoint2D;
        // Without both classes no collision object can be built, so the caller gets null and must
        // expect it.
        if (klass == nullptr || pointClass == nullptr)
            return nullptr;
        const Collision2DView view = ViewOf(snapshot);
        const int64_t count = int64_t(view.contacts.size());
        const bool reuse = ReuseCollision2DCallbacks();
        ScriptingObjectPtr object = nullptr;
        ScriptingArrayPtr points = nullptr;
        if (reuse)
        {
            CachedCollision2DObjects& cached = GetCachedCollision2DObjects();
            points = static_cast<ScriptingArrayPtr>(cached.contacts.Resolve());
            if (points == nullptr || cached.contactsLength < count)
            {
                // The first array has room for at least 128 contacts, so 5 contacts still allocate
                // 128. Later growth is exact: a message with 130 contacts replaces it with an
                // array of 130.
                const int64_t length = points == nullptr ? std::max(count, kReusedContactCapacity) : count;
                points = ScriptingArrayNew(pointClass, int(sizeof(ContactPoint2DRecord)), length);
                cached.contacts.AcquireStrong(points);
                cached.contactsLength = points != nullptr ? length : 0;
            }
            // The same object serves message after message, so a script that keeps a reference to
            // it sees the values of the latest collision.
            object = cached.collision.Resolve();
            if (object == nullptr)
            {
                object = ScriptingObjectNew(klass);
                cached.collision.AcquireStrong(object);
            }
        }
        else
        {
            object = ScriptingObjectNew(klass);
            points = ScriptingArrayNew(pointClass, int(sizeof(ContactPoint2DRecord)), count);
        }
        if (object == nullptr)
            return nullptr;
        // The block copy is valid only if the managed element is as large as the native record;
        // with another size, the elements after the first would land at wrong offsets.
        if (points != nullptr && !view.contacts.empty() &&
            ScriptingClassArrayElementSize(pointClass) == int(sizeof(ContactPoint2DRecord)))
            std::memcpy(ScriptingArrayElementPtr(points, 0, int32_t(sizeof(ContactPoint2DRecord))),
                        view.contacts.data(), view.contacts.size() * sizeof(ContactPoint2DRecord));
        WriteCollision2DField(object, klass, "m_Collider", view.collider);
        WriteCollision2DField(object, klass, "m_OtherCollider", view.otherCollider);
        WriteCollision2DField(object, klass, "m_Rigidbody", view.rigidbody);
        WriteCollision2DField(object, klass, "m_OtherRigidbody", view.otherRigidbody);
        WriteCollision2DField(object, klass, "m_RelativeVelocity", view.relativeVelocity);
        // Widened to 32 bits to match the size WriteCollision2DField copies into the managed
        // field.
        WriteCollision2DField(object, klass, "m_Enabled", int32_t(view.enabled ? 1 : 0));
        WriteCollision2DField(object, klass, "m_ContactCount", int32_t(count));
        // The shared array is longer than the message's contacts: only the contact count says
        // how many are this message's.
        const auto storeArray = [&](const char* name, ScriptingArrayPtr array)
        {
            if (ScriptingFieldPtr field = ScriptingClassGetField(klass, name))
                ScriptingStoreRef(reinterpret_cast<void**>(static_cast<char*>(object) + ScriptingFieldGetOffset(field)),
                                  array);
        };
        // One field gets the array and the other is set to null, depending on the mode. In the
        // legacy field the array's length equals the contact count.
        storeArray("m_ReusedContacts", reuse ? points : nullptr);
        storeArray("m_LegacyContacts", reuse ? nullptr : points);
        return object;
    }

    // Safe to repeat, and reuse can go on afterwards: the next message finds both handles empty
    // and allocates a new pair.
    void ReleaseCachedScriptingObjects()
    {
        CachedCollision2DObjects& cached = GetCachedCollision2DObjects();
        cached.collision.ReleaseAndClear();
        cached.contacts.ReleaseAndClear();
        cached.contactsLength = 0;
    }
} // namespace Physics2DScripting
