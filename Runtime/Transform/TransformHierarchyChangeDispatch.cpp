/*
 * Keeps a table of registered systems and calls their callbacks, within the dispatching call, with
 * the slots of a transform record that an event concerns. A system's index in the table is also
 * its bit number in the per-slot hierarchyInterests masks, so a system has to be registered before
 * its interest can be set. Those bits are set directly for one slot or worked out from component
 * types. The dispatch methods differ only in the slots they choose; one shared routine then
 * filters by event kind and by interest bit.
 */
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"

#include "Runtime/Allocator/ScopedTempAllocation.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformTypeInterest.h"

namespace
{
    // Null until CreateInstance has run, so Get can return null before that.
    TransformHierarchyChangeDispatch* g_TransformHierarchyChangeDispatch = nullptr;

    // Calls visit(slot) for the slot and its subtree in chain order.
    struct SubtreeSlots
    {
        const TransformHierarchy& record;
        int32_t slot;
        uint32_t Count() const { return record.subtreeSizes[slot]; }
        template <class Visit> void ForEach(Visit visit) const
        {
            // The walk is bounded by the subtree size and not by the -1 at the chain's end,
            // because the chain runs on into the slots after the subtree. If slot 3 has size 2 and
            // the chain reads 3, 7, 5, only 3 and 7 are visited.
            int32_t s = slot;
            for (uint32_t i = 0, n = Count(); i < n; ++i, s = record.nextInDepthOrder[s])
                visit(s);
        }
    };

    // Calls visit(slot) for the slot, then each ancestor up to the root.
    struct AncestorSlots
    {
        const TransformHierarchy& record;
        int32_t slot;
        uint32_t Count() const
        {
            // No ancestor count is stored, so the parents are walked once here and again in
            // ForEach. A root has a negative parent slot, which ends both loops.
            uint32_t n = 0;
            for (int32_t s = slot; s >= 0; s = record.parentSlots[s])
                ++n;
            return n;
        }
        template <class Visit> void ForEach(Visit visit) const
        {
            for (int32_t s = slot; s >= 0; s = record.parentSlots[s])
                visit(s);
        }
    };

    struct SingleSlot
    {
        int32_t slot;
        uint32_t Count() const { return 1; }
        template <class Visit> void ForEach(Visit visit) const { visit(slot); }
    };
} // namespace

TransformHierarchyChangeDispatch* TransformHierarchyChangeDispatch::Get()
{
    return g_TransformHierarchyChangeDispatch;
}

void TransformHierarchyChangeDispatch::CreateInstance()
{
    // A repeated call keeps the existing instance and its registrations.
    if (g_TransformHierarchyChangeDispatch == nullptr)
        g_TransformHierarchyChangeDispatch = KOLVI_NEW(TransformHierarchyChangeDispatch, kMemBaseObject)();
}

void TransformHierarchyChangeDispatch::DestroyInstance()
{
    KOLVI_DELETE(g_TransformHierarchyChangeDispatch, kMemBaseObject);
}

// Returns the lowest free index, or -1 when the table is full. The caller must keep the index,
// since it is the handle for setting interest and for unregistering.
int32_t TransformHierarchyChangeDispatch::RegisterSystem(const char* name, uint32_t kindMask, Callback callback)
{
    for (int32_t i = 0; i < kMaxSystems; ++i)
    {
        // A nonzero kindMask is what marks an entry as taken. With 0, 1 and 2 registered and 1
        // then unregistered, the next registration gets index 1.
        if (m_Systems[i].kindMask != 0)
            continue;
        m_Systems[i].kindMask = kindMask;
        m_Systems[i].callback = callback;
        m_Systems[i].name = name != nullptr ? name : "";
        m_UsedSystems |= 1u << i;
        return i;
    }
    ErrorString("TransformHierarchyChangeDispatch only supports up to 31 systems");
    return -1;
}

// Registers as RegisterSystem does, then ties the system to a component type. A null type leaves a
// plain system whose interest is set slot by slot.
int32_t TransformHierarchyChangeDispatch::RegisterSystemWithTypeInterest(const char* name, const Kolvi::Type* type,
                                                                         uint32_t kindMask, Callback callback)
{
    int32_t index = RegisterSystem(name, kindMask, callback);
    if (index < 0 || type == nullptr)
        return index;
    uint32_t bit = 1u << index;
    m_TypeInterestSystems |= bit;
    // Systems registered for the same type share one entry: systems 1 and 3 give it the mask
    // 0b1010.
    for (TypeInterest& entry : m_TypeInterests)
    {
        if (entry.type == type)
        {
            entry.systems |= bit;
            return index;
        }
    }
    m_TypeInterests.push_back(TypeInterest{type, bit});
    return index;
}

// Takes the index by reference and leaves it at -1, so a second call with the same variable does
// nothing.
void TransformHierarchyChangeDispatch::UnregisterSystem(int32_t& index)
{
    if (index < 0 || index >= kMaxSystems)
    {
        index = -1;
        return;
    }
    uint32_t bit = 1u << index;
    m_UsedSystems &= ~bit;
    m_Systems[index].kindMask = 0;
    m_Systems[index].callback = nullptr;
    m_Systems[index].name.clear();
    if ((m_TypeInterestSystems & bit) != 0)
    {
        m_TypeInterestSystems &= ~bit;
        // The bit must leave the type entries too, or the next system given this index would
        // inherit the type interest. An entry whose mask drops to 0 stays in the list and is used
        // again when its type is registered anew.
        for (TypeInterest& entry : m_TypeInterests)
            entry.systems &= ~bit;
    }
    index = -1;
}

const char* TransformHierarchyChangeDispatch::GetSystemName(int32_t index) const
{
    return index >= 0 && index < kMaxSystems ? m_Systems[index].name.c_str() : "";
}

void TransformHierarchyChangeDispatch::SetSystemInterested(TransformHierarchy& record, uint32_t slot, int32_t index,
                                                           bool interested)
{
    // A failed registration yields -1, which is ignored here; shifting by a negative count would
    // be undefined.
    if (index < 0)
        return;
    if (interested)
        record.hierarchyInterests[slot] |= 1u << index;
    else
        record.hierarchyInterests[slot] &= ~(1u << index);
}

bool TransformHierarchyChangeDispatch::IsSystemInterested(const TransformHierarchy& record, uint32_t slot,
                                                          int32_t index) const
{
    return index >= 0 && (record.hierarchyInterests[slot] & (1u << index)) != 0;
}

// Makes at most one call per system, passing all its interested slots together. For a subtree of
// five slots where two carry the system's bit, the callback gets a count of 2; with none it isn't
// called.
template <class Slots>
void TransformHierarchyChangeDispatch::Deliver(const TransformHierarchy& record, const Slots& slots, uint32_t kinds)
{
    // Every event of an edit comes through here: small sets (up to 124 entries) stay off the heap.
    const uint32_t n = slots.Count();
    // Sized once for the whole set and refilled for each system, so a callback must not keep the
    // pointer after it returns.
    ALLOC_TEMP(scratch, TransformAccess, n);
    TransformHierarchy* mutableRecord = const_cast<TransformHierarchy*>(&record);
    for (int32_t system = 0; system < kMaxSystems; ++system)
    {
        const System& entry = m_Systems[system];
        // One shared kind is enough to match, and the callback isn't told which kinds were raised.
        if ((entry.kindMask & kinds) == 0 || entry.callback == nullptr)
            continue;
        const uint32_t bit = 1u << system;
        size_t collected = 0;
        // The slots are walked afresh for each system, so changes made by an earlier callback show
        // up for later ones. Collecting finishes before the callback runs, so no walk is under way
        // while it edits the tree.
        slots.ForEach(
            [&](int32_t s)
            {
                // A callback that edits the tree cannot make the scratch overflow.
                if ((record.hierarchyInterests[s] & bit) == 0 || collected == n)
                    return;
                scratch[collected].hierarchy = mutableRecord;
                scratch[collected].index = uint32_t(s);
                ++collected;
            });
        if (collected > 0)
            entry.callback(scratch, collected);
    }
}

void TransformHierarchyChangeDispatch::DispatchSubtree(const TransformHierarchy& record, int32_t slot, uint32_t kinds)
{
    // A negative slot, such as the parent slot of a root, delivers nothing.
    if (slot >= 0)
        Deliver(record, SubtreeSlots{record, slot}, kinds);
}

void TransformHierarchyChangeDispatch::DispatchAncestors(const TransformHierarchy& record, int32_t slot, uint32_t kinds)
{
    if (slot >= 0)
        Deliver(record, AncestorSlots{record, slot}, kinds);
}

void TransformHierarchyChangeDispatch::DispatchSingle(const TransformHierarchy& record, int32_t slot, uint32_t kinds)
{
    if (slot >= 0)
        Deliver(record, SingleSlot{slot}, kinds);
}

// Walks from the type up through its base classes, so a system registered for a base type also
// covers derived ones. If the type's entry holds 0b001 and its base's 0b100, the result is 0b101.
// A null type gives 0.
uint32_t TransformHierarchyChangeDispatch::GetTypeInterest(const Kolvi::Type* type) const
{
    uint32_t systems = 0;
    for (const Kolvi::Type* t = type; t != nullptr; t = t->GetBaseClass())
    {
        for (const TypeInterest& entry : m_TypeInterests)
        {
            if (entry.type == t)
                systems |= entry.systems;
        }
    }
    return systems;
}

// Only adds bits, so interest already set on the slot is kept.
void TransformHierarchyChangeDispatch::AddTypeInterest(TransformHierarchy& record, uint32_t slot,
                                                       const Kolvi::Type* componentType)
{
    record.hierarchyInterests[slot] |= GetTypeInterest(componentType);
}

void TransformHierarchyChangeDispatch::OnTypeRemoved(TransformHierarchy& record, uint32_t slot,
                                                     const Kolvi::Type* componentType)
{
    // The bits are rebuilt and not just cleared, because another component on the same transform
    // may want the same system. Types that no system asked for skip that work.
    if (GetTypeInterest(componentType) != 0)
        RefreshTypeInterest(record, slot);
}

void TransformHierarchyChangeDispatch::RefreshTypeInterest(TransformHierarchy& record, uint32_t slot)
{
    // Bits of systems without a type interest were set directly and are kept; the rest are
    // replaced by what the components call for, so a bit set by hand for a type-interest system
    // does not survive. With interests 0b0111, type systems 0b0110 and components wanting 0b0010,
    // the slot ends at 0b0011.
    uint32_t a = record.hierarchyInterests[slot] & ~m_TypeInterestSystems;
    a |=
        CollectTypeInterest(record.transforms[slot], [this](const Kolvi::Type* type) { return GetTypeInterest(type); });
    record.hierarchyInterests[slot] = a;
}
