#pragma once
// PhysicsContacts2D: the contact tracking of one 2D physics scene. The solver reports
// contacts per fixture pair; scripts get one conversation per collider pair: one enter,
// stays while touching, one exit. The scene's contact listener feeds begin, end, pre-solve
// and post-solve into one record per collider pair (the lower instance ID is collider 1);
// after each step ProcessContacts runs every record through enter, stay and exit, queues the
// messages and delivers them with immediate destruction forbidden.
//
// A pair keeps at most 32 solver contacts: further ones are neither stored nor counted. A
// collider that rebuilds its fixtures keeps its records (no exit and enter for the rebuild);
// one that goes removes them without messages, so no message names a collider that is gone.
//
// With the settings' "useMultithreading" on, processing every record runs on jobs of at most
// 100 consecutive records each: each job advances its records into queues of its own, then
// the calling thread compacts and removes the records the jobs listed and delivers the
// queues job by job (each job's triggers, then its collisions).
//
// Threads: main thread (the solver calls the listener on the stepping thread); the
// processing jobs read their own records and write only their own queues and lists.
#include "Runtime/Math/Vector2.h"

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

class b2Contact;
class b2Fixture;
struct b2ContactImpulse;
class Collider2D;
class Rigidbody2D;
class MessageIdentifier;

struct ContactEntry2D
{
    bool enabled = false;
    b2Contact* contact = nullptr;
    b2Fixture* fixture1 = nullptr;
    b2Fixture* fixture2 = nullptr;
    int32_t child1 = 0;
    int32_t child2 = 0;
    int32_t stepStamp = 0;
    int32_t pointCount = 0;
    // From collider 2 toward collider 1.
    Vector2f normal{0.0f, 0.0f};
    Vector2f points[2] = {{0.0f, 0.0f}, {0.0f, 0.0f}};
    // Collider 2's body's velocity minus collider 1's at each point.
    Vector2f relativeVelocities[2] = {{0.0f, 0.0f}, {0.0f, 0.0f}};
    float separations[2] = {0.0f, 0.0f};
    float normalImpulses[2] = {0.0f, 0.0f};
    float tangentImpulses[2] = {0.0f, 0.0f};
};

struct ContactRecord2D
{
    static constexpr int kMaxEntries = 32;
    enum class State : int32_t
    {
        Enter = 1,
        Exit = 2,
        EnterAndExit = 3,
        Stay = 4,
    };

    ContactEntry2D entries[kMaxEntries];
    int32_t entryCount = 0;
    State state = State::Enter;
    int32_t liveContacts = 0;
    Collider2D* collider1 = nullptr;
    Collider2D* collider2 = nullptr;
    Rigidbody2D* rigidbody1 = nullptr;
    Rigidbody2D* rigidbody2 = nullptr;
    // Set only in message snapshots: the side the message goes to.
    Collider2D* receiving = nullptr;
    bool enabled = true;
    bool isTrigger = false;
    bool keep = false;
    bool flipped = false;
};

class PhysicsContacts2D
{
  public:
    // The script messages: "OnCollisionEnter2D" and the rest.
    static const MessageIdentifier& CollisionEnter();
    static const MessageIdentifier& CollisionStay();
    static const MessageIdentifier& CollisionExit();
    static const MessageIdentifier& TriggerEnter();
    static const MessageIdentifier& TriggerStay();
    static const MessageIdentifier& TriggerExit();
    // "OnCompositeColliderAdded" and "OnCompositeColliderRemoved".
    static const MessageIdentifier& CompositeColliderAdded();
    static const MessageIdentifier& CompositeColliderRemoved();

    // Where messages go: `receiverID` names the collider or rigid body whose game object
    // receives; a collision carries its snapshot (its receiving side set), a trigger the
    // other collider. Tests record them; null puts back the sending to game objects.
    using MessageSink = void (*)(const MessageIdentifier& message, int32_t receiverID, const ContactRecord2D* snapshot,
                                 int32_t otherColliderID);
    static MessageSink SetMessageSink(MessageSink sink);

    PhysicsContacts2D();
    ~PhysicsContacts2D();
    PhysicsContacts2D(const PhysicsContacts2D&) = delete;
    PhysicsContacts2D& operator=(const PhysicsContacts2D&) = delete;

    void BeginContact(b2Contact& contact);
    void EndContact(b2Contact& contact);
    void PreSolve(b2Contact& contact);
    void PostSolve(b2Contact& contact, const b2ContactImpulse& impulse);

    // Every record (onlyCollider null) or only that collider's: states advance, messages are
    // queued and, with sendMessages, delivered.
    void ProcessContacts(const Collider2D* onlyCollider, bool sendMessages);
    void KeepColliderContacts(const Collider2D* collider);
    void RemoveCollider(const Collider2D* collider);

    void NextStep() { ++m_StepCounter; }
    size_t GetRecordCount() const { return m_Records.size(); }
    // In processing order.
    const ContactRecord2D* GetRecordAt(size_t index) const
    {
        return index < m_Records.size() ? m_Records[index].get() : nullptr;
    }
    const ContactRecord2D* FindRecord(const Collider2D* a, const Collider2D* b) const;

  private:
    struct PairKey
    {
        const Collider2D* a;
        const Collider2D* b;
        bool operator==(const PairKey& other) const { return a == other.a && b == other.b; }
    };
    struct PairHash
    {
        size_t operator()(const PairKey& key) const;
    };
    struct TriggerMessage
    {
        const MessageIdentifier* message;
        int32_t collider1, collider2, rigidbody1, rigidbody2;
    };
    struct CollisionMessage
    {
        const MessageIdentifier* message;
        int32_t collider1, collider2, rigidbody1, rigidbody2;
        std::unique_ptr<ContactRecord2D> snapshot;
        // The snapshot's bodies, also one on its collider's own game object (not messaged
        // apart, so 0 above): a handler destroying one is seen by these.
        int32_t body1 = 0, body2 = 0;
    };

    // What one processing job leaves for the calling thread, in its records' order.
    struct ProcessedRange
    {
        std::vector<TriggerMessage> triggers;
        std::vector<CollisionMessage> collisions;
        std::vector<ContactRecord2D*> compact;
        std::vector<ContactRecord2D*> remove;
    };
    struct ProcessJobs;

    // Every solver contact still naming the record forgets it.
    static void ForgetRecord(const ContactRecord2D& record);
    void RemoveRecordAt(size_t index);
    void RemoveRecord(const ContactRecord2D& record);
    // Clears a kept record's mark and queues its message: what every record gets first.
    void QueueRecordMessage(ContactRecord2D& record, bool sendMessages, std::vector<TriggerMessage>& triggers,
                            std::vector<CollisionMessage>& collisions) const;
    static void CompactEntries(ContactRecord2D& record);
    void ProcessContactsOnJobs(bool sendMessages);
    static void RemoveEntry(ContactRecord2D& record, int32_t slot);
    static void FillEntry(ContactRecord2D& record, int32_t slot, b2Contact& contact);
    static void UpdateEntryGeometry(ContactRecord2D& record, ContactEntry2D& entry, bool firstThisStep);
    void Queue(const ContactRecord2D& record, ContactRecord2D::State state, bool withEntries,
               std::vector<TriggerMessage>& triggers, std::vector<CollisionMessage>& collisions) const;
    static void Deliver(std::vector<TriggerMessage>& triggers, std::vector<CollisionMessage>& collisions);

    std::unordered_map<PairKey, size_t, PairHash> m_Pairs;
    std::vector<std::unique_ptr<ContactRecord2D>> m_Records;
    int32_t m_StepCounter = 0;
};
