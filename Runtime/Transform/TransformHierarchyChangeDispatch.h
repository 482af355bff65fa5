#pragma once
// TransformHierarchyChangeDispatch: delivers structural events of transform
// trees (storage moved, children changed, parent changed, destroyed,
// component replaced, storage released) to up to 31 registered systems,
// synchronously, by callback, while the event happens.
//
// A system watches a slot through its bit in the slot's hierarchyInterests,
// set explicitly or through a type interest (see TransformChangeDispatch).
//
// Threading: main thread only; callbacks run on the caller's thread inside the
// edit that raised the event.

#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

namespace Kolvi
{
    class Type;
}

enum TransformHierarchyChangeKind : uint32_t
{
    kHierarchyReindexed = 1,
    kHierarchyChildrenChanged = 2,
    kHierarchyParentChanged = 4,
    kHierarchyDestroyed = 8,
    kHierarchyComponentReplaced = 16,
    kHierarchyReleased = 32,
};

class TransformHierarchyChangeDispatch
{
  public:
    static constexpr int kMaxSystems = 31;
    typedef void (*Callback)(const TransformAccess* accesses, size_t count);

    static TransformHierarchyChangeDispatch* Get();
    static void CreateInstance();
    static void DestroyInstance();

    // First slot whose kind mask is 0, or -1 with an error when all are taken.
    int32_t RegisterSystem(const char* name, uint32_t kindMask, Callback callback);
    int32_t RegisterSystemWithTypeInterest(const char* name, const Kolvi::Type* type, uint32_t kindMask,
                                           Callback callback);
    void UnregisterSystem(int32_t& index);
    const char* GetSystemName(int32_t index) const;
    uint32_t GetTypeInterestSystems() const { return m_TypeInterestSystems; }

    void SetSystemInterested(TransformHierarchy& record, uint32_t slot, int32_t index, bool interested);
    bool IsSystemInterested(const TransformHierarchy& record, uint32_t slot, int32_t index) const;

    // Raises kinds for the subtree of slot, for slot and its ancestors, or for
    // the slot alone.
    void DispatchSubtree(const TransformHierarchy& record, int32_t slot, uint32_t kinds);
    void DispatchAncestors(const TransformHierarchy& record, int32_t slot, uint32_t kinds);
    void DispatchSingle(const TransformHierarchy& record, int32_t slot, uint32_t kinds);
    // DispatchSubtree for every used slot from slot 0.
    void DispatchAll(const TransformHierarchy& record, uint32_t kinds) { DispatchSubtree(record, 0, kinds); }

    void AddTypeInterest(TransformHierarchy& record, uint32_t slot, const Kolvi::Type* componentType);
    void OnTypeRemoved(TransformHierarchy& record, uint32_t slot, const Kolvi::Type* componentType);
    void RefreshTypeInterest(TransformHierarchy& record, uint32_t slot);
    uint32_t GetTypeInterest(const Kolvi::Type* type) const;

  private:
    // Slots: Count() and ForEach(visit(slot)) in delivery order.
    template <class Slots> void Deliver(const TransformHierarchy& record, const Slots& slots, uint32_t kinds);

    struct System
    {
        uint32_t kindMask = 0;
        Callback callback = nullptr;
        core::string name;
    };
    uint32_t m_UsedSystems = 0;
    System m_Systems[kMaxSystems];
    uint32_t m_TypeInterestSystems = 0;
    struct TypeInterest
    {
        const Kolvi::Type* type;
        uint32_t systems;
    };
    dynamic_array<TypeInterest> m_TypeInterests;
};
