#pragma once
// Turns broad-phase pairs into contacts, keeps them current and destroys them. Contacts live in
// the world's list and in exactly one of two dense arrays (discrete, continuous) by index.

#include "Modules/Physics2DSolver/b2BroadPhase.h"
#include "Runtime/Utilities/dynamic_array.h"

class b2BlockAllocator;
class b2Contact;
class b2ContactFilter;
class b2ContactListener;
struct b2ContactsCollideTask;
struct b2FindNewContactsTask;

class b2ContactManager
{
  public:
    b2ContactManager();

    void AddPair(void* proxyUserDataA, void* proxyUserDataB);
    void FindNewContacts();
    void Destroy(b2Contact* contact);
    // Serial collide over one of the two arrays.
    void Collide(dynamic_array<b2Contact*>& contacts);
    // The collide of both arrays on jobs: the jobs filter, update or mark for destruction the
    // contacts of their ranges, judging every body as it was when the pass started; once both
    // arrays' jobs are done, the destruction, waking and listener calls are made on this
    // thread, the discrete array's first, each in array order.
    void CollideJobs();
    // The pair search of the moved proxies on jobs, each job keeping its own pairs (sorted,
    // unique, without pairs of one body, pairs that already have a contact or pairs the
    // filters refuse); the contacts are then made on this thread by MergeNewPairs: in
    // (proxy A, proxy B) order with `consistencySorting`, else job by job.
    void FindNewContactsJobs(bool consistencySorting);
    void DestroyAllContacts();

  private:
    // The lists, the bodies' contact edges and the waking of a contact just made.
    void AddContact(b2Contact* contact);
    // What the collide jobs of one array left for this thread: the destroy bit destroys a
    // contact, else its wake and listener calls are made.
    void ProcessDeferredContactActions(b2ContactsCollideTask& task);
    void MergeNewPairs(b2FindNewContactsTask& task, bool consistencySorting);

  public:
    b2BroadPhase m_broadPhase;
    b2Contact* m_contactList;
    int32_t m_contactCount;
    b2ContactFilter* m_contactFilter;
    b2ContactListener* m_contactListener;
    b2BlockAllocator* m_allocator;
    dynamic_array<b2Contact*> m_discreteContacts;
    dynamic_array<b2Contact*> m_continuousContacts;
};
