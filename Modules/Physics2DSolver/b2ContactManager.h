#pragma once
// Turns broad-phase pairs into contacts, keeps them current and destroys them. Contacts live in
// the world's list and in exactly one of two dense arrays (discrete, continuous) by index.

#include "Modules/Physics2DSolver/b2BroadPhase.h"
#include "Runtime/Utilities/dynamic_array.h"

class b2BlockAllocator;
class b2Contact;
class b2ContactFilter;
class b2ContactListener;

class b2ContactManager
{
  public:
    b2ContactManager();

    void AddPair(void* proxyUserDataA, void* proxyUserDataB);
    void FindNewContacts();
    void Destroy(b2Contact* contact);
    // Serial collide over one of the two arrays.
    void Collide(dynamic_array<b2Contact*>& contacts);
    // The same collide with the contacts that certainly need an update (or, no longer
    // overlapping, their destruction) dealt with first on jobs; the filtering, destruction,
    // waking and listener calls then run in array order on this thread exactly as the serial
    // collide makes them.
    void CollideJobs(dynamic_array<b2Contact*>& contacts);
    // The pair search of the moved proxies on jobs, each job keeping its own pairs (sorted,
    // unique, without pairs of one body or pairs that already have a contact); the contacts
    // are then made on this thread by MergeNewPairs: in (proxy A, proxy B) order with
    // `consistencySorting` (the serial search's order), else job by job.
    void FindNewContactsJobs(bool consistencySorting);
    void DestroyAllContacts();

  private:
    void CollidePass(dynamic_array<b2Contact*>& contacts);
    // What a collide job left for this thread at the contact's turn: the destroy bit destroys
    // it (false), else its wake and listener calls are made.
    bool ProcessDeferredContactActions(b2Contact* c);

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
