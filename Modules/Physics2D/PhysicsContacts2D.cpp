/*
 * Turns the solver's contact callbacks into the enter, stay and exit messages of 2D collisions and
 * triggers. BeginContact and EndContact keep one record per pair of colliders, while PreSolve and
 * PostSolve fill in the geometry and impulses of its contacts. ProcessContacts then queues a
 * message for the state of each record it handles, advances that state and drops finished pairs.
 * Deliver sends the queue only after that, since a message handler may change the physics scene.
 * Records and solver contacts refer to each other, so whatever moves or frees a record's entries
 * must also update m_trackingRecord and m_trackingIndex.
 */
#include "Modules/Physics2D/PhysicsContacts2D.h"

#include "Modules/Physics2D/Public/Collider2D.h"
#include "Modules/Physics2D/Public/Rigidbody2D.h"
#include "Modules/Physics2DSolver/b2Body.h"
#include "Modules/Physics2DSolver/b2Contact.h"
#include "Modules/Physics2DSolver/b2Fixture.h"
#include "Modules/Physics2DSolver/b2RangedTask.h"
#include "Modules/Physics2DSolver/b2Settings.h"
#include "Modules/Physics2DSolver/b2WorldCallbacks.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Scripting/Scripting.h"
#include "Modules/Physics2D/Physics2DScripting.h"

#include <algorithm>

namespace
{
    // A rigid body on its collider's own game object is left out, so that game object is
    // not messaged twice.
    int32_t MessagedRigidbodyID(const Collider2D* collider, const Rigidbody2D* rb)
    {
        // Zero means "no target"; Deliver skips it.
        if (rb == nullptr || collider == nullptr || rb->GetGameObjectPtr() == collider->GetGameObjectPtr())
            return 0;
        return rb->GetInstanceID();
    }

    bool AwakeRigidbody2D(const Rigidbody2D* rb)
    {
        // A missing body counts as not awake, so a sleeping body resting on a collider without a
        // body gives no reason for a stay message.
        return rb != nullptr && !rb->IsSleeping();
    }
} // namespace

namespace
{
    constexpr MessageIdentifier::Options kCollision2DOptions =
        MessageIdentifier::Options(MessageIdentifier::kSendToScripts | MessageIdentifier::kUseNotificationManager);
    // Collision messages carry the managed Collision2D made for each receiving side.
    MessageIdentifier kOnCollisionEnter2D("OnCollisionEnter2D", kCollision2DOptions,
                                          Scripting::GetManagedObjectMessageDataType());
    MessageIdentifier kOnCollisionExit2D("OnCollisionExit2D", kCollision2DOptions,
                                         Scripting::GetManagedObjectMessageDataType());
    MessageIdentifier kOnCollisionStay2D("OnCollisionStay2D", kCollision2DOptions,
                                         Scripting::GetManagedObjectMessageDataType());
    // Trigger messages carry the other Collider2D itself, so unlike collisions they need no
    // managed object built for them.
    MessageIdentifier kOnTriggerEnter2D("OnTriggerEnter2D", MessageIdentifier::kSendToScripts, TypeOf<Collider2D>());
    MessageIdentifier kOnTriggerExit2D("OnTriggerExit2D", MessageIdentifier::kSendToScripts, TypeOf<Collider2D>());
    MessageIdentifier kOnTriggerStay2D("OnTriggerStay2D", MessageIdentifier::kSendToScripts, TypeOf<Collider2D>());
    // A composite collider tells the colliders whose shapes it takes over, or gives back, with
    // these; they reach no script and have no mask bit. No composite component exists in this
    // program yet, so nothing sends them.
    MessageIdentifier kOnCompositeColliderAdded("OnCompositeColliderAdded");
    MessageIdentifier kOnCompositeColliderRemoved("OnCompositeColliderRemoved");

    // Sends to every component of the game object of the object `receiverID` names.
    void SendContactMessage(const MessageIdentifier& message, int32_t receiverID, const ContactRecord2D* snapshot,
                            int32_t otherColliderID)
    {
        // The ID is resolved at the moment of sending, so a receiver destroyed by an earlier
        // handler is quietly passed over. It may name a collider or a rigid body, as both are
        // components.
        Kolvi::Component* receiver = dynamic_kolvi_object_cast<Kolvi::Component>(Object::IDToPointer(receiverID));
        if (receiver == nullptr || receiver->GetGameObjectPtr() == nullptr)
            return;
        GameObject& go = receiver->GetGameObject();
        if (snapshot == nullptr)
        {
            if (Object* other = Object::IDToPointer(otherColliderID))
                go.SendMessage(message, other, TypeOf<Collider2D>());
            return;
        }
        // Asked first so that no managed collision object is built for a game object that has no
        // use for the message.
        if (!go.WillHandleMessage(message))
            return;
        if (ScriptingObjectPtr collision = Physics2DScripting::GetCollision2DScriptingObject(*snapshot))
            go.SendMessage(message, collision, Scripting::GetManagedObjectMessageDataType());
    }

    PhysicsContacts2D::MessageSink g_ContactMessageSink = &SendContactMessage;
} // namespace

const MessageIdentifier& PhysicsContacts2D::CollisionEnter()
{
    return kOnCollisionEnter2D;
}

const MessageIdentifier& PhysicsContacts2D::CollisionStay()
{
    return kOnCollisionStay2D;
}

const MessageIdentifier& PhysicsContacts2D::CollisionExit()
{
    return kOnCollisionExit2D;
}

const MessageIdentifier& PhysicsContacts2D::TriggerEnter()
{
    return kOnTriggerEnter2D;
}

const MessageIdentifier& PhysicsContacts2D::TriggerStay()
{
    return kOnTriggerStay2D;
}

const MessageIdentifier& PhysicsContacts2D::TriggerExit()
{
    return kOnTriggerExit2D;
}

const MessageIdentifier& PhysicsContacts2D::CompositeColliderAdded()
{
    return kOnCompositeColliderAdded;
}

const MessageIdentifier& PhysicsContacts2D::CompositeColliderRemoved()
{
    return kOnCompositeColliderRemoved;
}

// Returns the sink that was in use so that the caller can put it back. Passing null selects
// SendContactMessage again, so the sink pointer is never null.
PhysicsContacts2D::MessageSink PhysicsContacts2D::SetMessageSink(MessageSink sink)
{
    MessageSink previous = g_ContactMessageSink;
    g_ContactMessageSink = sink != nullptr ? sink : &SendContactMessage;
    return previous;
}

// Mixes the instance IDs in wrapping unsigned arithmetic. The two sides are treated differently,
// so (a, b) and (b, a) hash apart and callers must sort the pair first. The IDs are read through
// the pointers, so both colliders must still exist when a pair is looked up, added or erased.
size_t PhysicsContacts2D::PairHash::operator()(const PairKey& key) const
{
    const uint32_t id1 = uint32_t(key.a->GetInstanceID());
    const uint32_t id2 = uint32_t(key.b->GetInstanceID());
    const uint32_t c = id1 * 4097u + 0x7ED55D16u;
    const uint32_t d = id2 ^ c ^ (c >> 19) ^ 0xC761C23Cu;
    return size_t((d * 16896u - 1395695104u) ^ (d * 33u - 369570787u));
}

PhysicsContacts2D::PhysicsContacts2D() = default;

PhysicsContacts2D::~PhysicsContacts2D() = default;

const ContactRecord2D* PhysicsContacts2D::FindRecord(const Collider2D* a, const Collider2D* b) const
{
    if (a == nullptr || b == nullptr)
        return nullptr;
    // Keys hold the lower instance ID first. Asking for colliders 12 and 7 looks up (7, 12), so
    // either argument order finds the same record.
    if (b->GetInstanceID() < a->GetInstanceID())
        std::swap(a, b);
    auto found = m_Pairs.find(PairKey{a, b});
    return found != m_Pairs.end() ? m_Records[found->second].get() : nullptr;
}

void PhysicsContacts2D::FillEntry(ContactRecord2D& record, int32_t slot, b2Contact& contact)
{
    ContactEntry2D& entry = record.entries[slot];
    // Clears what an earlier contact left in this slot, so that old impulses and the old step
    // stamp do not carry over.
    entry = ContactEntry2D();
    entry.enabled = contact.IsEnabled();
    entry.contact = &contact;
    // A flipped record has the solver's fixture B as side 1, and the child indexes are swapped
    // along with the fixtures.
    entry.fixture1 = record.flipped ? contact.GetFixtureB() : contact.GetFixtureA();
    entry.fixture2 = record.flipped ? contact.GetFixtureA() : contact.GetFixtureB();
    entry.child1 = record.flipped ? contact.GetChildIndexB() : contact.GetChildIndexA();
    entry.child2 = record.flipped ? contact.GetChildIndexA() : contact.GetChildIndexB();
    contact.m_trackingIndex = slot;
}

// Fills the gap with the last entry, so the order of entries is not kept. Removing slot 1 of 4
// moves entry 3 into slot 1, tells its contact the new index and leaves a count of 3. An entry
// whose contact has already ended has nobody to tell.
void PhysicsContacts2D::RemoveEntry(ContactRecord2D& record, int32_t slot)
{
    const int32_t last = record.entryCount - 1;
    if (slot != last)
    {
        record.entries[slot] = record.entries[last];
        if (b2Contact* moved = record.entries[slot].contact)
            moved->m_trackingIndex = slot;
    }
    --record.entryCount;
}

void PhysicsContacts2D::BeginContact(b2Contact& contact)
{
    // A contact still held disabled starts with its enabled bit off, so the IsEnabled calls below
    // report it as disabled.
    if ((contact.m_flags & b2Contact::e_heldDisabledFlag) != 0)
        contact.m_flags &= ~b2Contact::e_enabledFlag;
    Collider2D* a = static_cast<Collider2D*>(contact.GetFixtureA()->GetUserData());
    Collider2D* b = static_cast<Collider2D*>(contact.GetFixtureB()->GetUserData());
    if (a == nullptr || b == nullptr)
        return;
    // Side 1 is the collider with the lower instance ID. If fixture A belongs to collider 12 and
    // fixture B to collider 7, then 7 becomes side 1 and the pair is flipped.
    const bool flipped = b->GetInstanceID() < a->GetInstanceID();
    Collider2D* c1 = flipped ? b : a;
    Collider2D* c2 = flipped ? a : b;
    const bool trigger = contact.GetFixtureA()->IsSensor() || contact.GetFixtureB()->IsSensor();
    auto found = m_Pairs.find(PairKey{c1, c2});
    if (found != m_Pairs.end())
    {
        ContactRecord2D& record = *m_Records[found->second];
        if (trigger)
        {
            record.isTrigger = true;
            // Trigger contacts are only counted. Index -1 says that the contact belongs to a
            // record but has no entry in it.
            ++record.liveContacts;
            contact.m_trackingIndex = -1;
        }
        else
        {
            if (record.entryCount == ContactRecord2D::kMaxEntries)
            {
                // The pair's entries are full. Index -2 marks a contact that was never counted, so
                // EndContact must not subtract it and the solve callbacks pass it by.
                contact.m_trackingIndex = -2;
                return;
            }
            record.isTrigger = false;
            ++record.liveContacts;
            FillEntry(record, record.entryCount++, contact);
        }
        contact.m_trackingRecord = &record;
        // The pair was kept across a rebuild of its contacts, so the new contact takes over the
        // record's enabled state, with one of the two flags set and the other cleared. The
        // record's state stays as it is, and no enter message results.
        if (record.keep)
        {
            contact.m_flags &= ~(b2Contact::e_enabledFlag | b2Contact::e_heldDisabledFlag);
            contact.m_flags |= record.enabled ? b2Contact::e_enabledFlag : b2Contact::e_heldDisabledFlag;
            return;
        }
        record.enabled = contact.IsEnabled();
        // The pair parted and met again before its messages were processed. A pending exit is
        // cancelled: EnterAndExit goes back to Enter, and Exit goes back to Stay. Enter and Stay
        // need no change.
        if (record.state == ContactRecord2D::State::EnterAndExit)
            record.state = ContactRecord2D::State::Enter;
        else if (record.state == ContactRecord2D::State::Exit)
            record.state = ContactRecord2D::State::Stay;
        return;
    }
    auto record = std::make_unique<ContactRecord2D>();
    record->collider1 = c1;
    record->collider2 = c2;
    record->rigidbody1 = c1->GetAttachedRigidbody(false);
    record->rigidbody2 = c2->GetAttachedRigidbody(false);
    record->enabled = contact.IsEnabled();
    // Must be set before FillEntry, which reads it to sort the fixtures into sides.
    record->flipped = flipped;
    record->isTrigger = trigger;
    record->state = ContactRecord2D::State::Enter;
    record->liveContacts = 1;
    if (!trigger)
        FillEntry(*record, record->entryCount++, contact);
    else
        contact.m_trackingIndex = -1;
    contact.m_trackingRecord = record.get();
    // The record's index is the current size, because it is appended right after: with 5 records
    // stored, the new one gets index 5.
    m_Pairs.emplace(PairKey{c1, c2}, m_Records.size());
    m_Records.push_back(std::move(record));
}

void PhysicsContacts2D::EndContact(b2Contact& contact)
{
    // Undoes a held disable, so the contact leaves here with its enabled bit set and its held bit
    // clear, tracked or not.
    contact.m_flags &= ~b2Contact::e_heldDisabledFlag;
    contact.m_flags |= b2Contact::e_enabledFlag;
    ContactRecord2D* record = static_cast<ContactRecord2D*>(contact.m_trackingRecord);
    if (contact.m_trackingIndex == -2 || record == nullptr)
        return;
    --record->liveContacts;
    const int32_t slot = contact.m_trackingIndex;
    if (!record->isTrigger && slot >= 0 && slot < record->entryCount)
    {
        // An enter message not yet sent still needs this contact's points, so the entry stays with
        // a null contact until CompactEntries drops it. In the other states the entry goes at
        // once.
        if (record->state == ContactRecord2D::State::Enter || record->state == ContactRecord2D::State::EnterAndExit)
            record->entries[slot].contact = nullptr;
        else
            RemoveEntry(*record, slot);
    }
    contact.m_trackingIndex = -1;
    contact.m_trackingRecord = nullptr;
    // Only the end of a pair's last contact changes its state. A kept record waits for
    // QueueRecordMessage to see whether new contacts have arrived.
    if (record->liveContacts > 0 || record->keep)
        return;
    if (record->state == ContactRecord2D::State::Enter)
        record->state = ContactRecord2D::State::EnterAndExit;
    else if (record->state == ContactRecord2D::State::Stay)
        record->state = ContactRecord2D::State::Exit;
}

void PhysicsContacts2D::UpdateEntryGeometry(ContactRecord2D& record, ContactEntry2D& entry, bool firstThisStep)
{
    b2Contact& contact = *entry.contact;
    b2WorldManifold world;
    contact.GetWorldManifold(&world);
    // The solver's normal points from fixture A to fixture B, while the stored one points from
    // side 2 to side 1. Unflipped, (0, 1) is stored as (0, -1); flipped, it is stored as it is.
    const b2Vec2 n = record.flipped ? world.normal : -world.normal;
    entry.normal = Vector2f(n.x, n.y);
    entry.pointCount = contact.GetManifold()->pointCount;
    for (int32_t i = 0; i < entry.pointCount; ++i)
    {
        entry.points[i] = Vector2f(world.points[i].x, world.points[i].y);
        entry.separations[i] = world.separations[i];
        // Later calls within the same step refresh the points and separations but keep the first
        // velocities and the impulses summed so far.
        if (!firstThisStep)
            continue;
        const b2Body* body1 = entry.fixture1->GetBody();
        const b2Body* body2 = entry.fixture2->GetBody();
        const b2Vec2 v1 = body1->GetLinearVelocityFromWorldPoint(world.points[i]);
        const b2Vec2 v2 = body2->GetLinearVelocityFromWorldPoint(world.points[i]);
        // Side 2 relative to side 1, taken at the contact point so that spin counts too.
        // Velocities (2, 0) for body 1 and (-1, 0) for body 2 give (-3, 0).
        entry.relativeVelocities[i] = Vector2f(v2.x - v1.x, v2.y - v1.y);
        entry.normalImpulses[i] = 0.0f;
        entry.tangentImpulses[i] = 0.0f;
    }
}

void PhysicsContacts2D::PreSolve(b2Contact& contact)
{
    ContactRecord2D* record = static_cast<ContactRecord2D*>(contact.m_trackingRecord);
    if (contact.m_trackingIndex == -2 || record == nullptr)
        return;
    record->enabled = contact.IsEnabled();
    const int32_t slot = contact.m_trackingIndex;
    if (slot < 0 || slot >= record->entryCount)
        return;
    ContactEntry2D& entry = record->entries[slot];
    // A contact can be solved more than once in a step. The stamp tells the first time from the
    // rest, so it must be compared before the next line overwrites it.
    UpdateEntryGeometry(*record, entry, entry.stepStamp != m_StepCounter);
    entry.stepStamp = m_StepCounter;
}

void PhysicsContacts2D::PostSolve(b2Contact& contact, const b2ContactImpulse& impulse)
{
    ContactRecord2D* record = static_cast<ContactRecord2D*>(contact.m_trackingRecord);
    const int32_t slot = contact.m_trackingIndex;
    // The negative marks -1 and -2 are both caught by the slot test, so triggers and uncounted
    // contacts collect no impulses.
    if (record == nullptr || slot < 0 || slot >= record->entryCount)
        return;
    ContactEntry2D& entry = record->entries[slot];
    b2WorldManifold world;
    contact.GetWorldManifold(&world);
    // Same direction rule as in UpdateEntryGeometry. The normal is read again because solving may
    // have moved the bodies; the points keep their values from PreSolve.
    const b2Vec2 n = record->flipped ? world.normal : -world.normal;
    entry.normal = Vector2f(n.x, n.y);
    entry.pointCount = contact.GetManifold()->pointCount;
    for (int32_t i = 0; i < std::min<int32_t>(impulse.count, 2); ++i)
    {
        // Added, not assigned, so that the entry holds the total over the step's solves: 1.5
        // followed by 0.5 reads 2.0.
        entry.normalImpulses[i] += impulse.normalImpulses[i];
        entry.tangentImpulses[i] += impulse.tangentImpulses[i];
    }
}

void PhysicsContacts2D::ForgetRecord(const ContactRecord2D& record)
{
    auto forget = [&record](b2Contact* c)
    {
        // A body's contact list also holds contacts of other pairs, so only those that point at
        // this record are cleared.
        if (c != nullptr && c->m_trackingRecord == &record)
        {
            c->m_trackingRecord = nullptr;
            c->m_trackingIndex = -1;
        }
    };
    for (int32_t i = 0; i < record.entryCount; ++i)
        forget(record.entries[i].contact);
    // A trigger's contacts are counted but hold no entry: they are found on the body of a
    // side that still has fixtures (a pair's contacts sit on both bodies' lists). Their end
    // of contact, when those fixtures go, must not reach the freed record.
    if (record.liveContacts <= 0)
        return;
    for (const Collider2D* collider : {record.collider1, record.collider2})
        if (collider != nullptr && !collider->GetFixtures().empty())
        {
            // The first fixture's body stands for the whole collider. One side's list is enough,
            // hence the return after it.
            for (b2ContactEdge* edge = collider->GetFixtures()[0]->GetBody()->GetContactList(); edge != nullptr;
                 edge = edge->next)
                forget(edge->contact);
            return;
        }
}

// Frees the record and moves the last one into its place. Removing index 1 of 5 puts record 4 at
// index 1 and corrects its entry in m_Pairs. A loop over the records must therefore look at the
// same index again after this call.
void PhysicsContacts2D::RemoveRecordAt(size_t index)
{
    ContactRecord2D& record = *m_Records[index];
    // Forgetting the contacts and erasing the key both read the record, so they come before the
    // move below frees it.
    ForgetRecord(record);
    m_Pairs.erase(PairKey{record.collider1, record.collider2});
    const size_t last = m_Records.size() - 1;
    if (index != last)
    {
        m_Records[index] = std::move(m_Records[last]);
        m_Pairs[PairKey{m_Records[index]->collider1, m_Records[index]->collider2}] = index;
    }
    m_Records.pop_back();
}

// Writes one message for the given state, with EnterAndExit counting as enter. Triggers need only
// IDs. A collision gets its own copy of the record, so later compaction or removal cannot change
// what its receivers see.
void PhysicsContacts2D::Queue(const ContactRecord2D& record, ContactRecord2D::State state, bool withEntries,
                              std::vector<TriggerMessage>& triggers, std::vector<CollisionMessage>& collisions) const
{
    const bool enter = state == ContactRecord2D::State::Enter || state == ContactRecord2D::State::EnterAndExit;
    const bool exit = state == ContactRecord2D::State::Exit;
    const int32_t c1 = record.collider1->GetInstanceID(), c2 = record.collider2->GetInstanceID();
    const int32_t rb1 = MessagedRigidbodyID(record.collider1, record.rigidbody1);
    const int32_t rb2 = MessagedRigidbodyID(record.collider2, record.rigidbody2);
    if (record.isTrigger)
    {
        const MessageIdentifier& message = enter ? TriggerEnter() : exit ? TriggerExit() : TriggerStay();
        triggers.push_back(TriggerMessage{&message, c1, c2, rb1, rb2});
        return;
    }
    const MessageIdentifier& message = enter ? CollisionEnter() : exit ? CollisionExit() : CollisionStay();
    auto snapshot = std::make_unique<ContactRecord2D>(record);
    snapshot->state = state;
    // Used for the exit that follows an enter in the same pass, which carries no contact points.
    if (!withEntries)
    {
        snapshot->entryCount = 0;
        snapshot->liveContacts = 0;
    }
    // Unlike rb1 and rb2, these IDs name the body even when it shares its collider's game object.
    // Deliver uses them to notice that a body was destroyed.
    const int32_t body1 = record.rigidbody1 != nullptr ? record.rigidbody1->GetInstanceID() : 0;
    const int32_t body2 = record.rigidbody2 != nullptr ? record.rigidbody2->GetInstanceID() : 0;
    collisions.push_back(CollisionMessage{&message, c1, c2, rb1, rb2, std::move(snapshot), body1, body2});
}

void PhysicsContacts2D::QueueRecordMessage(ContactRecord2D& record, bool sendMessages,
                                           std::vector<TriggerMessage>& triggers,
                                           std::vector<CollisionMessage>& collisions) const
{
    // Keeping lasts until this call. If no contact has come back by now, the pair has really
    // parted and gets its exit.
    if (record.keep)
    {
        record.keep = false;
        if (record.liveContacts == 0)
            record.state = ContactRecord2D::State::Exit;
    }
    // Enter and exit are queued whatever the bodies do. A stay needs an awake body on either side,
    // or a Rigidbody2D that has no solver body, so sleeping pairs stay silent.
    if (sendMessages && (record.state != ContactRecord2D::State::Stay || AwakeRigidbody2D(record.rigidbody1) ||
                         AwakeRigidbody2D(record.rigidbody2) ||
                         (record.rigidbody1 != nullptr && record.rigidbody1->GetBody() == nullptr) ||
                         (record.rigidbody2 != nullptr && record.rigidbody2->GetBody() == nullptr)))
        Queue(record, record.state, true, triggers, collisions);
}

// Walks from the end because RemoveEntry moves the last entry into the gap. That entry has already
// been checked, so it needs no second look. A trigger has no entries, so nothing happens for it.
void PhysicsContacts2D::CompactEntries(ContactRecord2D& record)
{
    for (int32_t e = record.entryCount; e-- > 0;)
        if (record.entries[e].contact == nullptr)
            RemoveEntry(record, e);
}

// Looks the index up afresh, because each removal can move another record to a new index.
void PhysicsContacts2D::RemoveRecord(const ContactRecord2D& record)
{
    auto found = m_Pairs.find(PairKey{record.collider1, record.collider2});
    if (found != m_Pairs.end())
        RemoveRecordAt(found->second);
}

struct PhysicsContacts2D::ProcessJobs
{
    const PhysicsContacts2D* contacts = nullptr;
    bool sendMessages = false;
    b2RangedTask task;
    ProcessedRange ranges[kMaxBlockRangeJobs];

    // One job: its records advance as the serial pass would, except that compaction and
    // removal are only listed (they move entries and records another job may be reading).
    static void Range(void* context, int32_t begin, int32_t end)
    {
        ProcessJobs& jobs = *static_cast<ProcessJobs*>(context);
        // Each job writes to its own output and handles its own records, so no lock is needed.
        ProcessedRange& out = jobs.ranges[jobs.task.JobOf(begin)];
        for (int32_t i = begin; i < end; ++i)
        {
            ContactRecord2D& record = *jobs.contacts->m_Records[size_t(i)];
            jobs.contacts->QueueRecordMessage(record, jobs.sendMessages, out.triggers, out.collisions);
            if (record.entryCount != record.liveContacts)
                out.compact.push_back(&record);
            switch (record.state)
            {
            case ContactRecord2D::State::EnterAndExit:
                if (jobs.sendMessages)
                {
                    // QueueRecordMessage has just queued this record's message, so the last
                    // snapshot is its own. It is relabelled as a plain Enter before the separate
                    // Exit is added.
                    if (!record.isTrigger && !out.collisions.empty())
                        out.collisions.back().snapshot->state = ContactRecord2D::State::Enter;
                    jobs.contacts->Queue(record, ContactRecord2D::State::Exit, false, out.triggers, out.collisions);
                }
                out.remove.push_back(&record);
                break;
            case ContactRecord2D::State::Exit:
                out.remove.push_back(&record);
                break;
            case ContactRecord2D::State::Enter:
                record.state = ContactRecord2D::State::Stay;
                break;
            case ContactRecord2D::State::Stay:
                break;
            }
        }
    }
};

void PhysicsContacts2D::ProcessContactsOnJobs(bool sendMessages)
{
    auto jobs = std::make_unique<ProcessJobs>();
    jobs->contacts = this;
    jobs->sendMessages = sendMessages;
    constexpr int32_t kRecordsPerJob = 100;
    // Scripts see the split: each job's triggers, then its collisions, job by job. So the
    // records are split by the per-job rule at every size, not run as one range below the
    // world passes' spread floor.
    jobs->task.Schedule(&ProcessJobs::Range, jobs.get(), int32_t(m_Records.size()), kRecordsPerJob,
                        b2SmallPass::SplitByMinimum);
    jobs->task.Complete();
    const int jobCount = int(jobs->task.ranges[0].rangesTotal);
    for (int j = 0; j < jobCount; ++j)
    {
        // A record can be in both lists, so a job's entries are compacted before its records are
        // removed and freed. The pointers stay good while indexes change, because each record is a
        // separate allocation.
        for (ContactRecord2D* record : jobs->ranges[j].compact)
            CompactEntries(*record);
        for (ContactRecord2D* record : jobs->ranges[j].remove)
            RemoveRecord(*record);
    }
    if (!sendMessages)
        return;
    // Sent only after the lists of all jobs are applied, so handlers find the records already
    // settled.
    for (int j = 0; j < jobCount; ++j)
        Deliver(jobs->ranges[j].triggers, jobs->ranges[j].collisions);
}

// With a collider given, only its pairs are handled, and always on this thread. With sendMessages
// false the states still advance and finished pairs are still removed, but nothing is queued or
// sent.
void PhysicsContacts2D::ProcessContacts(const Collider2D* onlyCollider, bool sendMessages)
{
    if (m_Records.empty())
        return;
    if (onlyCollider == nullptr && b2GetRuntimeSettings().jobOptions.useMultithreading)
    {
        ProcessContactsOnJobs(sendMessages);
        return;
    }
    std::vector<TriggerMessage> triggers;
    std::vector<CollisionMessage> collisions;
    for (size_t i = 0; i < m_Records.size();)
    {
        ContactRecord2D& record = *m_Records[i];
        if (onlyCollider != nullptr && record.collider1 != onlyCollider && record.collider2 != onlyCollider)
        {
            ++i;
            continue;
        }
        QueueRecordMessage(record, sendMessages, triggers, collisions);
        // The counts differ when ended contacts have left entries behind. They also differ for a
        // trigger with live contacts, where compaction finds nothing to do.
        if (record.entryCount != record.liveContacts)
            CompactEntries(record);
        switch (record.state)
        {
        case ContactRecord2D::State::EnterAndExit:
            if (sendMessages)
            {
                // Makes the message queued just above a plain Enter; the Exit is queued after it,
                // so receivers get the two in that order.
                if (!collisions.empty() && !record.isTrigger)
                    collisions.back().snapshot->state = ContactRecord2D::State::Enter;
                Queue(record, ContactRecord2D::State::Exit, false, triggers, collisions);
            }
            RemoveRecordAt(i);
            // The index is not advanced, because another record may now stand at i.
            continue;
        case ContactRecord2D::State::Exit:
            RemoveRecordAt(i);
            continue;
        case ContactRecord2D::State::Enter:
            // The enter message is handled, so the next pass treats the pair as staying.
            record.state = ContactRecord2D::State::Stay;
            break;
        case ContactRecord2D::State::Stay:
            break;
        }
        ++i;
    }
    if (sendMessages)
        Deliver(triggers, collisions);
}

// Carries a collider's pairs over a change that ends its contacts and starts them anew. Whatever
// state was pending becomes Stay, and until the next processing EndContact and BeginContact leave
// that state alone.
void PhysicsContacts2D::KeepColliderContacts(const Collider2D* collider)
{
    for (const std::unique_ptr<ContactRecord2D>& record : m_Records)
        if (record->collider1 == collider || record->collider2 == collider)
        {
            record->keep = true;
            record->state = ContactRecord2D::State::Stay;
        }
}

// Drops the collider's pairs without queuing an exit. Call it while the collider still exists,
// since erasing a pair reads both instance IDs.
void PhysicsContacts2D::RemoveCollider(const Collider2D* collider)
{
    for (size_t i = 0; i < m_Records.size();)
        if (m_Records[i]->collider1 == collider || m_Records[i]->collider2 == collider)
            RemoveRecordAt(i);
        else
            ++i;
}

void PhysicsContacts2D::Deliver(std::vector<TriggerMessage>& triggers, std::vector<CollisionMessage>& collisions)
{
    // Handlers run while the queue is being walked, so immediate destruction is disallowed on top
    // of the restrictions already set.
    const uint32_t previous =
        SetObjectOperationRestrictions(GetObjectOperationRestrictions() | kDisallowImmediateDestruction);
    // Each side in turn, its collider's game object first, then its rigid body's; the other
    // collider is resolved when sent, so one destroyed by an earlier message is not passed on.
    for (const TriggerMessage& m : triggers)
    {
        for (int32_t target : {m.collider1, m.rigidbody1})
            if (target != 0)
                g_ContactMessageSink(*m.message, target, nullptr, m.collider2);
        for (int32_t target : {m.collider2, m.rigidbody2})
            if (target != 0)
                g_ContactMessageSink(*m.message, target, nullptr, m.collider1);
    }
    // A handler may destroy a side outright (an engine caller is not held to the restriction):
    // the snapshot then names it no more, instead of pointing at what was freed.
    auto forgetDestroyed = [](ContactRecord2D& snapshot, const CollisionMessage& m)
    {
        // Tests the ID and not the pointer, which may already lead to freed memory.
        if (snapshot.collider1 != nullptr && Object::IDToPointer(m.collider1) == nullptr)
            snapshot.collider1 = nullptr;
        if (snapshot.collider2 != nullptr && Object::IDToPointer(m.collider2) == nullptr)
            snapshot.collider2 = nullptr;
        if (snapshot.rigidbody1 != nullptr && Object::IDToPointer(m.body1) == nullptr)
            snapshot.rigidbody1 = nullptr;
        if (snapshot.rigidbody2 != nullptr && Object::IDToPointer(m.body2) == nullptr)
            snapshot.rigidbody2 = nullptr;
    };
    for (CollisionMessage& m : collisions)
    {
        ContactRecord2D& snapshot = *m.snapshot;
        for (int32_t target : {m.collider1, m.rigidbody1})
            if (target != 0)
            {
                // Repeated before each send, because the handler called just before may have
                // destroyed something.
                forgetDestroyed(snapshot, m);
                // The collider's game object and the rigid body's both get the collision as seen
                // from side 1, with side 2 as the other. The loop below turns this round.
                snapshot.receiving = snapshot.collider1;
                g_ContactMessageSink(*m.message, target, &snapshot, m.collider2);
            }
        for (int32_t target : {m.collider2, m.rigidbody2})
            if (target != 0)
            {
                forgetDestroyed(snapshot, m);
                snapshot.receiving = snapshot.collider2;
                g_ContactMessageSink(*m.message, target, &snapshot, m.collider1);
            }
    }
    // Puts the earlier mask back instead of clearing the bit, so a caller that had already set the
    // restriction keeps it.
    SetObjectOperationRestrictions(previous);
}
