#pragma once
// TransformChangeDispatch: tells up to 64 registered systems which transforms
// changed for them.
//
// A system registers for some of the nine change kinds and watches slots
// either explicitly (SetSystemInterested) or through a type interest (every
// transform whose own type or whose game object's component types derive from
// the registered type). Setters flag, per slot, the systems that watch the
// slot and care about the kind (changed |= interest AND kind systems) and
// queue the record; a system later asks for its changed transforms, which a
// parallel walk over the queued records collects and clears.
//
// Threading: registration, interest changes, flagging, queueing and the
// queries are main-thread calls. ForEachChangedTransform runs its callback on
// job threads, several at once; each job touches only its own records.
//
// One instance exists (Get), created by the transform module's start-up
// (order -2) and destroyed at shutdown.

#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

namespace Kolvi
{
    class Type;
}

enum TransformChangeKind : uint32_t
{
    kChangePosition = 0,
    kChangeRotation = 1,
    kChangeScale = 2,
    kChangeRendererRefresh = 3,
    kChangeParent = 4,
    kChangeSiblingOrder = 5,
    kChangePhysicsAnimation = 6,
    kChangeLocalSelf = 7,
    kChangeLightRefresh = 8,
    kTransformChangeKindCount = 9,
};

inline constexpr uint32_t TransformChangeKindBit(TransformChangeKind kind)
{
    return 1u << uint32_t(kind);
}

class TransformChangeDispatch
{
  public:
    static constexpr int kMaxSystems = 64;
    static constexpr uint32_t kBatchSize = 32;

    // (userData, jobIndex, accesses, masks, count): a batch of up to 32 changed
    // transforms with, per entry, the bits of the asked systems that changed.
    typedef void (*ChangedCallback)(void* userData, unsigned jobIndex, const TransformAccess* accesses,
                                    const uint64_t* masks, unsigned count);

    TransformChangeDispatch();
    ~TransformChangeDispatch();

    static TransformChangeDispatch* Get();
    // Creates (idempotent) and destroys the instance.
    static void CreateInstance();
    static void DestroyInstance();

    // Lowest free index, or -1 with an error when all 64 are taken.
    int32_t RegisterSystem(const char* name, uint32_t kindMask);
    int32_t RegisterSystemWithTypeInterest(const char* name, const Kolvi::Type* type, uint32_t kindMask);
    // -1 does nothing; sets index to -1. Bits already on slots stay.
    void UnregisterSystem(int32_t& index);
    const char* GetSystemName(int32_t index) const;

    uint64_t GetInterestedSystems(uint32_t kindMask) const;
    uint64_t GetKindSystems(TransformChangeKind kind) const { return m_KindSystems[kind]; }
    uint64_t GetTypeInterestSystems() const { return m_TypeInterestSystems; }
    uint64_t GetHasChangedSystemMask() const { return m_HasChangedSystemMask; }
    void SetHasChangedSystemMask(uint64_t mask) { m_HasChangedSystemMask = mask; }

    void SetSystemInterested(TransformHierarchy& record, uint32_t slot, int32_t index, bool interested);
    bool IsSystemInterested(const TransformHierarchy& record, uint32_t slot, int32_t index) const;
    // Copies the masks of kinds LocalSelf, Position, Rotation and Scale into the record.
    void CopyCachedKindMasks(TransformHierarchy& record) const;

    void QueueHierarchy(TransformHierarchy& record);
    void DequeueHierarchy(TransformHierarchy& record);
    size_t GetQueuedHierarchyCount() const { return m_Queue.size(); }
    uint64_t GetDirtySystems() const { return m_DirtySystems; }
    // False when no transform can be changed for any system of the mask: the queries below
    // then find and clear nothing, so a caller may skip them and what it builds for them.
    bool MayHaveChanges(uint64_t systemMask) const { return (systemMask & m_DirtySystems) != 0 && !m_Queue.empty(); }

    // The transforms changed for one system; clears its bits on them.
    size_t GetChangedTransforms(int32_t index, dynamic_array<TransformAccess>& out);
    // The transforms changed for any system of the mask, with the changed
    // bits per transform at the same position; clears those bits.
    size_t GetChangedTransformsWithIndices(uint64_t systemMask, dynamic_array<TransformAccess>& outAccesses,
                                           dynamic_array<uint64_t>& outMasks);
    bool AnyTransformChanged(uint64_t systemMask);
    void ForEachChangedTransform(uint64_t systemMask, ChangedCallback callback, void* userData);

    // Type-interest upkeep of one slot.
    void AddTypeInterest(TransformHierarchy& record, uint32_t slot, const Kolvi::Type* componentType);
    void OnTypeRemoved(TransformHierarchy& record, uint32_t slot, const Kolvi::Type* componentType);
    void RefreshTypeInterest(TransformHierarchy& record, uint32_t slot);
    // Systems with a type interest matching the type (or one of its bases).
    uint64_t GetTypeInterest(const Kolvi::Type* type) const;

  private:
    size_t ChangedUpperBound(uint64_t systemMask);

    uint64_t m_DirtySystems = 0;
    dynamic_array<TransformHierarchy*> m_Queue;
    uint64_t m_KindSystems[kTransformChangeKindCount] = {};
    uint64_t m_UsedSystems = 0;
    core::string m_SystemNames[kMaxSystems];
    uint64_t m_TypeInterestSystems = 0;
    // Registered type -> systems; looked up along the base chain so that types
    // registered (or renumbered) later still match.
    struct TypeInterest
    {
        const Kolvi::Type* type;
        uint64_t systems;
    };
    dynamic_array<TypeInterest> m_TypeInterests;
    uint64_t m_HasChangedSystemMask = 0;
};
