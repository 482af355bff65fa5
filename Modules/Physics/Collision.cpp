/*
 * Builds the script-side Collision object that the collision messages deliver, and defines the
 * physics message identifiers. Once InstallCollisionMessageConverter has run, the converter takes
 * the native record out of a message's data and passes it to CreateManagedCollision. That function
 * gets the script classes and field offsets from GetCollisionClasses, picks cached or new objects,
 * and fills them as seen from the record's side. The collision and joint-break identifiers have no
 * parameter type until CollisionMessageDataType first runs, which installing the converter brings
 * about. Two function-local statics hold the state: the class lookup and the reused objects.
 */
#include "Modules/Physics/Collision.h"

#include "Modules/Physics/Collider.h"
#include "Modules/Physics/PhysicsManager.h"
#include "Modules/Physics/PhysicsScriptingClasses.h"
#include "Modules/Physics/Rigidbody.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Mono/MonoBehaviourMessageArguments.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingNativeApi_Xenkap.inline.h"

#include <algorithm>
#include <cstring>

// The argument type is known at static initialisation here, unlike that of the collision messages,
// whose type must first be found or registered.
MessageIdentifier kTriggerEnter("OnTriggerEnter", MessageIdentifier::kSendToScripts, TypeOf<Collider>());
MessageIdentifier kTriggerStay("OnTriggerStay",
                               MessageIdentifier::Options(MessageIdentifier::kSendToScripts |
                                                          MessageIdentifier::kUseNotificationManager),
                               TypeOf<Collider>());
MessageIdentifier kTriggerExit("OnTriggerExit", MessageIdentifier::kSendToScripts, TypeOf<Collider>());
// Their data type is set when it is registered (CollisionMessageDataType). Each has a bit in
// the game objects' message masks, so that the reports skip pairs nobody listens to.
MessageIdentifier kCollisionEnter("OnCollisionEnter",
                                  MessageIdentifier::Options(MessageIdentifier::kSendToScripts |
                                                             MessageIdentifier::kUseNotificationManager));
MessageIdentifier kCollisionStay("OnCollisionStay",
                                 MessageIdentifier::Options(MessageIdentifier::kSendToScripts |
                                                            MessageIdentifier::kUseNotificationManager));
MessageIdentifier kCollisionExit("OnCollisionExit",
                                 MessageIdentifier::Options(MessageIdentifier::kSendToScripts |
                                                            MessageIdentifier::kUseNotificationManager));
MessageIdentifier kJointBreak("OnJointBreak", MessageIdentifier::kSendToScripts);

// The sign test comes first because a negative bit means the message has no place in the masks,
// and shifting by a negative count is undefined. With bit 3, for example, the mask is tested
// against 8.
bool MaskReceivesTriggerStay(uint32_t supportedMessages)
{
    return kTriggerStay.maskBit >= 0 && (supportedMessages & (1u << kTriggerStay.maskBit)) != 0;
}

namespace
{
    // The non-object type of the collision record (the static modules' type table).
    constexpr int32_t kPersistentTypeID_Collision = 100004;
    // The first cached contact array has at least this many elements, so that ordinary small
    // contact counts do not make a new array each time the count rises a little.
    constexpr int32_t kCachedContactsMinimum = 64;

    // The managed ContactPoint element, 36 bytes.
    struct ScriptingContactPoint
    {
        Vector3f point;
        Vector3f normal;
        int32_t thisColliderInstanceID;
        int32_t otherColliderInstanceID;
        float separation;
    };
    // FillContacts writes this struct straight into the managed array, so both layouts must agree:
    // two vectors of 12 bytes, two ids and a float of 4 each give 36.
    static_assert(sizeof(ScriptingContactPoint) == 36, "the managed ContactPoint layout");

    // `collision` and `contactPoint` stay null until both classes and all seven field offsets are
    // found, so a null `collision` is the one sign that no script object can be built.
    struct CollisionClasses
    {
        ScriptingClassPtr collision = nullptr;
        ScriptingClassPtr contactPoint = nullptr;
        // The table's slots the offsets were read for.
        ScriptingClassPtr tableCollision = nullptr;
        ScriptingClassPtr tableContactPoint = nullptr;
        int impulse = -1, relativeVelocity = -1, rigidbody = -1, collider = -1, contactCount = -1, reusedContacts = -1,
            legacyContacts = -1;
        // Set even when the lookup fails, so a failure is not tried again on every message but
        // only when the table names other classes.
        bool looked = false;
    };

    // Answers -1 for a field the class does not have. Offsets are otherwise not negative, so the
    // caller can test the sign.
    int CollisionFieldOffset(ScriptingClassPtr klass, const char* name)
    {
        ScriptingFieldPtr field = ScriptingClassGetField(klass, name);
        return field != nullptr ? ScriptingFieldGetOffset(field) : -1;
    }

    // The field offsets are read again whenever the table names another class (after the
    // scripts were reloaded).
    const CollisionClasses& GetCollisionClasses()
    {
        static CollisionClasses s_Classes;
        const PhysicsScriptingClasses& table = GetPhysicsScriptingClasses();
        if (s_Classes.looked && s_Classes.tableCollision == table.collision &&
            s_Classes.tableContactPoint == table.contactPoint)
            return s_Classes;
        // Everything is cleared before the new lookup. Without this, a lookup that fails halfway
        // would leave offsets and classes of the previous scripts in use.
        s_Classes = CollisionClasses();
        s_Classes.looked = true;
        s_Classes.tableCollision = table.collision;
        s_Classes.tableContactPoint = table.contactPoint;
        if (table.collision == nullptr || table.contactPoint == nullptr)
            return s_Classes;
        ScriptingClassPtr k = table.collision;
        // The names must match the fields of the script class exactly; one renamed field there
        // stops the building of every script Collision.
        s_Classes.impulse = CollisionFieldOffset(k, "m_Impulse");
        s_Classes.relativeVelocity = CollisionFieldOffset(k, "m_RelativeVelocity");
        s_Classes.rigidbody = CollisionFieldOffset(k, "m_Rigidbody");
        s_Classes.collider = CollisionFieldOffset(k, "m_Collider");
        s_Classes.contactCount = CollisionFieldOffset(k, "m_ContactCount");
        s_Classes.reusedContacts = CollisionFieldOffset(k, "m_ReusedContacts");
        s_Classes.legacyContacts = CollisionFieldOffset(k, "m_LegacyContacts");
        for (int offset : {s_Classes.impulse, s_Classes.relativeVelocity, s_Classes.rigidbody, s_Classes.collider,
                           s_Classes.contactCount, s_Classes.reusedContacts, s_Classes.legacyContacts})
            if (offset < 0)
                return s_Classes;
        // Published last, after all offsets have passed the check, so that no field is ever
        // written at offset -1.
        s_Classes.collision = table.collision;
        s_Classes.contactPoint = table.contactPoint;
        return s_Classes;
    }

    // The objects are held by strong handles because native statics alone would not keep them from
    // the garbage collector. `contactsLength` is the element count of the cached array, kept here
    // to compare it with a record's contacts.
    struct CachedCollisionObjects
    {
        ScriptingGCHandle collision;
        ScriptingGCHandle contacts;
        int64_t contactsLength = 0;
    };
    CachedCollisionObjects& GetCachedCollisionObjects()
    {
        // Allocated once and not deleted, so no destructor touches the script handles at program
        // exit; ReleaseCachedManagedObjects lets go of them instead.
        static CachedCollisionObjects* s_Cached = new CachedCollisionObjects();
        return *s_Cached;
    }

    // Copies raw bytes, so T must have the size and layout of the managed field and hold no
    // managed reference. References go through WriteCollisionRef.
    template <class T> void WriteCollisionField(ScriptingObjectPtr object, int offset, const T& value)
    {
        std::memcpy(static_cast<char*>(static_cast<void*>(object)) + offset, &value, sizeof(T));
    }
    void WriteCollisionRef(ScriptingObjectPtr object, int offset, ScriptingObjectPtr value)
    {
        ScriptingStoreRef(reinterpret_cast<void**>(static_cast<char*>(static_cast<void*>(object)) + offset), value);
    }

    // A contact without a collider gets instance id 0.
    int32_t ColliderInstanceID(const Collider* collider)
    {
        return collider != nullptr ? collider->GetInstanceID() : 0;
    }

    // The array must have room for all the record's contacts, as nothing here checks its length.
    // Elements after the last contact are left as they were, so in a reused array they can hold
    // contacts of an earlier message.
    void FillContacts(ScriptingArrayPtr array, const Collision& record)
    {
        ScriptingContactPoint* out = static_cast<ScriptingContactPoint*>(
            ScriptingArrayElementPtr(array, 0, int32_t(sizeof(ScriptingContactPoint))));
        const bool sideB = record.side == 1;
        for (size_t i = 0; i < record.contacts.size(); ++i)
        {
            const ContactEntry& entry = record.contacts[i];
            ScriptingContactPoint& point = out[i];
            point.point = entry.point;
            point.separation = entry.separation;
            point.thisColliderInstanceID = ColliderInstanceID(sideB ? entry.colliderB : entry.colliderA);
            point.otherColliderInstanceID = ColliderInstanceID(sideB ? entry.colliderA : entry.colliderB);
            // The stored normal points from B towards A. For side B it is turned round, so each
            // receiver sees it pointing towards itself: (0, 1, 0) for A becomes (0, -1, 0) for B.
            point.normal = sideB ? -entry.normal : entry.normal;
        }
    }

    // The message carries a pointer to the record, not a copy, so the record must outlive the
    // dispatch.
    ScriptingObjectPtr ConvertCollisionMessageArgument(const MessageData& data)
    {
        const Collision* record = data.GetData<const Collision*>();
        return record != nullptr ? CreateManagedCollision(*record) : nullptr;
    }
} // namespace

// Looks for a type already registered under the id and registers its own only when there is none.
// The same first call completes the collision and joint-break identifiers; later calls just return
// the stored pointer.
const Kolvi::Type* CollisionMessageDataType()
{
    static const Kolvi::Type* s_Type = nullptr;
    if (s_Type == nullptr)
    {
        s_Type = Kolvi::Type::FindTypeByPersistentTypeID(kPersistentTypeID_Collision);
        if (s_Type == nullptr)
        {
            // Static because the registration and the identifiers keep its address for the rest of
            // the program.
            static Kolvi::Type s_Own;
            RegisterNonObjectType(&s_Own, kPersistentTypeID_Collision, "Collision");
            s_Type = &s_Own;
        }
        for (MessageIdentifier* message : {&kCollisionEnter, &kCollisionStay, &kCollisionExit})
            message->parameterType = s_Type;
        kJointBreak.parameterType = Kolvi::Type::FindTypeByPersistentTypeID(kPersistentTypeID_Float);
    }
    return s_Type;
}

// Asking for the data type here also registers it, so the identifiers are complete before the
// first converted message.
void InstallCollisionMessageConverter()
{
    SetMessageArgumentConverter(CollisionMessageDataType(), &ConvertCollisionMessageArgument);
}

void RemoveCollisionMessageConverter()
{
    SetMessageArgumentConverter(CollisionMessageDataType(), nullptr);
}

// The caller gets null when the classes are not usable or an allocation gives nothing. With reuse
// on, the returned object is the same one for successive messages, so a script that keeps it will
// see it change with the next collision.
ScriptingObjectPtr CreateManagedCollision(const Collision& record)
{
    const CollisionClasses& classes = GetCollisionClasses();
    if (classes.collision == nullptr)
        return nullptr;
    const bool sideB = record.side == 1;
    Rigidbody* otherBody = sideB ? record.rigidbodyA : record.rigidbodyB;
    Collider* otherCollider = sideB ? record.colliderA : record.colliderB;
    // The record holds A's velocity minus B's, while a script gets the other side's minus its own.
    // With A at 5 and B at 2 along an axis the record has 3: A is given -3 and B is given 3.
    const Vector3f relativeVelocity = sideB ? record.relativeVelocity : -record.relativeVelocity;
    const int64_t n = int64_t(record.contacts.size());

    const PhysicsManager* manager = GetPhysicsManagerPtr();
    // Without a physics manager the setting counts as off and new objects are made.
    const bool reuse = manager != nullptr && manager->GetReuseCollisionCallbacks();
    ScriptingObjectPtr object = nullptr;
    ScriptingArrayPtr contacts = nullptr;
    if (reuse)
    {
        CachedCollisionObjects& cached = GetCachedCollisionObjects();
        contacts = static_cast<ScriptingArrayPtr>(cached.contacts.Resolve());
        if (contacts == nullptr || cached.contactsLength < n)
        {
            // A first record with 10 contacts makes 64 elements. A later one with 100 replaces the
            // array by one of exactly 100, and a record with 80 after that keeps it.
            const int64_t length = contacts == nullptr ? std::max<int64_t>(n, kCachedContactsMinimum) : n;
            contacts = ScriptingArrayNew(classes.contactPoint, int(sizeof(ScriptingContactPoint)), length);
            cached.contacts.AcquireStrong(contacts);
            cached.contactsLength = length;
        }
        object = cached.collision.Resolve();
        if (object == nullptr)
        {
            object = ScriptingObjectNew(classes.collision);
            cached.collision.AcquireStrong(object);
        }
    }
    else
    {
        // The length is exactly the contact count here, so the script can hand out the array as it
        // is.
        contacts = ScriptingArrayNew(classes.contactPoint, int(sizeof(ScriptingContactPoint)), n);
        object = ScriptingObjectNew(classes.collision);
    }
    if (object == nullptr || contacts == nullptr)
        return nullptr;
    FillContacts(contacts, record);
    WriteCollisionField(object, classes.impulse, record.impulse);
    WriteCollisionField(object, classes.relativeVelocity, relativeVelocity);
    WriteCollisionRef(object, classes.rigidbody, Scripting::GetManagedWrapperForObject(otherBody));
    WriteCollisionRef(object, classes.collider, Scripting::GetManagedWrapperForObject(otherCollider));
    // Needed with a reused array, whose length can exceed the contacts of this message.
    WriteCollisionField(object, classes.contactCount, int32_t(n));
    // One of the two array fields is set and the other nulled. On a cached object this also
    // removes what an earlier message left there.
    WriteCollisionRef(object, classes.reusedContacts, reuse ? contacts : nullptr);
    WriteCollisionRef(object, classes.legacyContacts, reuse ? nullptr : contacts);
    return object;
}

// After this the next reused message finds empty handles and makes both objects again.
void ReleaseCachedManagedObjects()
{
    CachedCollisionObjects& cached = GetCachedCollisionObjects();
    cached.collision.ReleaseAndClear();
    cached.contacts.ReleaseAndClear();
    cached.contactsLength = 0;
}
