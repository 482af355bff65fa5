/*
 * Keeps one bit per registered system and uses it in masks on hierarchy records, so that a change
 * can be flagged once and collected later by the systems that care. A record with changed bits
 * enters m_Queue, and its dispatchQueueIndex mirrors its position there. The queries size their
 * output from an upper bound and then run ForEachChangedTransform, where jobs collect and clear
 * the asked bits. Records that still hold bits for other systems stay queued, and the main thread
 * closes the gaps once the jobs are done. The combined masks of a record may hold more bits than
 * its slots do, which costs a fruitless visit but loses no change.
 */
#include "Runtime/Transform/TransformChangeDispatch.h"

#include "Runtime/Allocator/ScopedTempAllocation.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Jobs/BatchedJobs.h"
#include "Runtime/Jobs/BlockRange.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformTypeInterest.h"

#include <atomic>
#include <new>
#include <cstdio>

namespace
{
    TransformChangeDispatch* g_TransformChangeDispatch = nullptr;

    // The index must be 0 to 63; callers filter out -1 first, since a shift by 64 or more is
    // undefined.
    inline uint64_t SystemBit(int32_t index)
    {
        return uint64_t(1) << uint32_t(index);
    }

    // State of one walk, shared by its jobs. The jobs read the common fields and write only their
    // own element of kept and their own range of the queue, so no lock is needed.
    struct WalkShared
    {
        uint64_t systemMask;
        TransformHierarchy** queue;
        void* userData;
        TransformChangeDispatch::ChangedCallback callback;
        BlockRange ranges[kMaxBlockRangeJobs];
        int jobCount;
        uint64_t hasChangedSystemMask;
        // Number of records each job left at the front of its range; the main thread reads it
        // after the fences complete.
        uint32_t kept[kMaxBlockRangeJobs];
    };

    struct WalkContext
    {
        WalkShared* shared;
        unsigned jobIndex;
    };

    // Walks one range of the queue, hands out changed slots in batches and clears their asked
    // bits. A batch may span several records, so it is flushed when full and once more at the end.
    // Records that still have work are packed to the front of the range.
    void WalkRangeJob(void* data)
    {
        WalkContext& context = *static_cast<WalkContext*>(data);
        WalkShared& shared = *context.shared;
        const BlockRange& range = shared.ranges[context.jobIndex];
        const uint64_t mask = shared.systemMask;

        TransformAccess batch[TransformChangeDispatch::kBatchSize];
        uint64_t masks[TransformChangeDispatch::kBatchSize];
        unsigned batchCount = 0;
        uint32_t kept = 0;

        for (unsigned i = 0; i < range.rangeSize; ++i)
        {
            TransformHierarchy* record = shared.queue[range.startIndex + i];
            // Has-changed systems are masked out here, so their bits alone neither start a slot
            // walk nor keep a record queued.
            uint64_t d = record->combinedChangedMask & ~shared.hasChangedSystemMask;
            if ((d & mask) != 0)
            {
                uint32_t n = record->subtreeSizes[0];
                int32_t slot = 0;
                // Starts at the root in slot 0 and follows the depth-order links for as many slots
                // as the root's subtree holds.
                for (uint32_t k = 0; k < n; ++k, slot = record->nextInDepthOrder[slot])
                {
                    uint64_t e = record->changedMasks[slot];
                    if ((e & mask) == 0)
                        continue;
                    // Only the asked bits go. With e = 0b0110 and mask = 0b0010 the slot keeps
                    // 0b0100 for the other system and the callback receives 0b0010.
                    record->changedMasks[slot] = e & ~mask;
                    batch[batchCount].hierarchy = record;
                    batch[batchCount].index = uint32_t(slot);
                    masks[batchCount] = e & mask;
                    if (++batchCount == TransformChangeDispatch::kBatchSize)
                    {
                        shared.callback(shared.userData, context.jobIndex, batch, masks, batchCount);
                        batchCount = 0;
                    }
                }
            }
            d &= ~mask;
            record->combinedChangedMask = d;
            if (d != 0)
            {
                // -2 is a placeholder for a kept record; the main thread writes the real position
                // after compaction.
                record->dispatchQueueIndex = -2;
                // kept never exceeds i, so this write can't overwrite an entry that is still to be
                // read.
                shared.queue[range.startIndex + kept++] = record;
            }
            else
                record->dispatchQueueIndex = -1;
        }
        if (batchCount > 0)
            shared.callback(shared.userData, context.jobIndex, batch, masks, batchCount);
        shared.kept[context.jobIndex] = kept;
    }

    struct AppendContext
    {
        TransformAccess* accesses;
        uint64_t* masks;
        std::atomic<size_t> count{0};
    };

    // Callback that gathers batches from several jobs into presized arrays. fetch_add reserves a
    // separate stretch for each batch: if batches of 32 and 5 arrive in that order, they get
    // positions 0 to 31 and 32 to 36. The order of the results therefore depends on job timing.
    // Relaxed ordering is enough, because the entries are read only after the job fences complete.
    void AppendChanged(void* userData, unsigned, const TransformAccess* accesses, const uint64_t* masks, unsigned count)
    {
        AppendContext& context = *static_cast<AppendContext*>(userData);
        size_t at = context.count.fetch_add(count, std::memory_order_relaxed);
        for (unsigned i = 0; i < count; ++i)
        {
            context.accesses[at + i] = accesses[i];
            if (context.masks != nullptr)
                context.masks[at + i] = masks[i];
        }
    }

    void NoteAnyChanged(void* userData, unsigned, const TransformAccess*, const uint64_t*, unsigned count)
    {
        if (count > 0)
            static_cast<std::atomic<bool>*>(userData)->store(true, std::memory_order_relaxed);
    }
} // namespace

// Gives each index a placeholder name, so GetSystemName has text for indices that were never
// registered.
TransformChangeDispatch::TransformChangeDispatch() : m_Queue(kMemBaseObject), m_TypeInterests(kMemBaseObject)
{
    for (int i = 0; i < kMaxSystems; ++i)
    {
        char name[32];
        std::snprintf(name, sizeof(name), "(unknown %d)", i);
        m_SystemNames[i] = name;
    }
}

TransformChangeDispatch::~TransformChangeDispatch() = default;

TransformChangeDispatch* TransformChangeDispatch::Get()
{
    return g_TransformChangeDispatch;
}

void TransformChangeDispatch::CreateInstance()
{
    if (g_TransformChangeDispatch == nullptr)
        g_TransformChangeDispatch = KOLVI_NEW(TransformChangeDispatch, kMemBaseObject)();
}

void TransformChangeDispatch::DestroyInstance()
{
    KOLVI_DELETE(g_TransformChangeDispatch, kMemBaseObject);
}

// Takes the lowest free bit and adds it to the system mask of each kind in kindMask. Bits of
// kindMask beyond the known kinds are ignored.
int32_t TransformChangeDispatch::RegisterSystem(const char* name, uint32_t kindMask)
{
    for (int32_t i = 0; i < kMaxSystems; ++i)
    {
        if ((m_UsedSystems & SystemBit(i)) != 0)
            continue;
        m_SystemNames[i] = name != nullptr ? name : "";
        m_UsedSystems |= SystemBit(i);
        for (uint32_t k = 0; k < kTransformChangeKindCount; ++k)
        {
            if ((kindMask & (1u << k)) != 0)
                m_KindSystems[k] |= SystemBit(i);
        }
        return i;
    }
    ErrorStringFormat("Only up to %d systems are supported in TransformChangeDispatch", kMaxSystems);
    return -1;
}

// With a null type this is a plain registration. No record is touched here: slots pick up the
// interest through AddTypeInterest or RefreshTypeInterest.
int32_t TransformChangeDispatch::RegisterSystemWithTypeInterest(const char* name, const Kolvi::Type* type,
                                                                uint32_t kindMask)
{
    int32_t index = RegisterSystem(name, kindMask);
    if (index < 0 || type == nullptr)
        return index;
    m_TypeInterestSystems |= SystemBit(index);
    // One entry per type, shared by its systems; an entry whose systems have all unregistered is
    // reused here too.
    for (TypeInterest& entry : m_TypeInterests)
    {
        if (entry.type == type)
        {
            entry.systems |= SystemBit(index);
            return index;
        }
    }
    m_TypeInterests.push_back(TypeInterest{type, SystemBit(index)});
    return index;
}

// Frees the index for the next RegisterSystem and removes its bit from the dispatcher's own masks.
// The name stays as "(old ...)", so the index can still be told apart until it is reused.
void TransformChangeDispatch::UnregisterSystem(int32_t& index)
{
    if (index < 0 || index >= kMaxSystems)
    {
        index = -1;
        return;
    }
    uint64_t bit = SystemBit(index);
    m_SystemNames[index] = core::string("(old ") + m_SystemNames[index] + ")";
    m_UsedSystems &= ~bit;
    m_DirtySystems &= ~bit;
    for (uint64_t& kind : m_KindSystems)
        kind &= ~bit;
    if ((m_TypeInterestSystems & bit) != 0)
    {
        m_TypeInterestSystems &= ~bit;
        for (TypeInterest& entry : m_TypeInterests)
            entry.systems &= ~bit;
    }
    // Resets the mask only when it names exactly this system; a mask of several bits is left as it
    // is.
    if (m_HasChangedSystemMask == bit)
        m_HasChangedSystemMask = 0;
    index = -1;
}

const char* TransformChangeDispatch::GetSystemName(int32_t index) const
{
    return index >= 0 && index < kMaxSystems ? m_SystemNames[index].c_str() : "";
}

// Union over the asked kinds: if position has systems 0b101 and scale 0b010, asking for both gives
// 0b111.
uint64_t TransformChangeDispatch::GetInterestedSystems(uint32_t kindMask) const
{
    uint64_t systems = 0;
    for (uint32_t k = 0; k < kTransformChangeKindCount; ++k)
    {
        if ((kindMask & (1u << k)) != 0)
            systems |= m_KindSystems[k];
    }
    return systems;
}

// The copies are snapshots, so a system registered later is absent from a record until the next
// call for that record.
void TransformChangeDispatch::CopyCachedKindMasks(TransformHierarchy& record) const
{
    record.selfChangeSystems = m_KindSystems[kChangeLocalSelf];
    record.positionChangeSystems = m_KindSystems[kChangePosition];
    record.rotationChangeSystems = m_KindSystems[kChangeRotation];
    record.scaleChangeSystems = m_KindSystems[kChangeScale];
}

// Refreshes the cached kind masks even for index -1. Dropping interest also discards the slot's
// pending change for that system, while the combined masks keep their bits, since other slots may
// still need them.
void TransformChangeDispatch::SetSystemInterested(TransformHierarchy& record, uint32_t slot, int32_t index,
                                                  bool interested)
{
    CopyCachedKindMasks(record);
    if (index < 0)
        return;
    uint64_t bit = SystemBit(index);
    if (interested)
    {
        record.interestMasks[slot] |= bit;
        record.combinedInterestMask |= bit;
    }
    else
    {
        record.interestMasks[slot] &= ~bit;
        record.changedMasks[slot] &= ~bit;
    }
}

bool TransformChangeDispatch::IsSystemInterested(const TransformHierarchy& record, uint32_t slot, int32_t index) const
{
    return index >= 0 && (record.interestMasks[slot] & SystemBit(index)) != 0;
}

// Call after combinedChangedMask has been updated. The dirty bits are merged even when the record
// is already queued, because MayHaveChanges relies on them. A record whose only bits belong to
// has-changed systems isn't queued.
void TransformChangeDispatch::QueueHierarchy(TransformHierarchy& record)
{
    m_DirtySystems |= record.combinedChangedMask;
    if (record.dispatchQueueIndex < 0 && (record.combinedChangedMask & ~m_HasChangedSystemMask) != 0)
    {
        record.dispatchQueueIndex = int32_t(m_Queue.size());
        m_Queue.push_back(&record);
    }
}

// Removes in constant time by moving the last record into the gap, so queue order isn't kept. Does
// nothing when the stored index doesn't lead back to this record.
void TransformChangeDispatch::DequeueHierarchy(TransformHierarchy& record)
{
    int32_t at = record.dispatchQueueIndex;
    if (at < 0 || size_t(at) >= m_Queue.size() || m_Queue[at] != &record)
        return;
    TransformHierarchy* last = m_Queue.back();
    m_Queue[at] = last;
    // Has to come before the reset to -1 below: when the record is itself the last one, it must
    // end up with -1.
    last->dispatchQueueIndex = at;
    m_Queue.resize_uninitialized(m_Queue.size() - 1);
    record.dispatchQueueIndex = -1;
}

// Counts all slots of each record that may hold changes for the mask, a limit the walk can't
// exceed because it reports a slot at most once.
size_t TransformChangeDispatch::ChangedUpperBound(uint64_t systemMask)
{
    if (!MayHaveChanges(systemMask))
        return 0;
    size_t bound = 0;
    for (TransformHierarchy* record : m_Queue)
    {
        if ((record->combinedInterestMask & systemMask) == 0)
            continue;
        // Jobs may still be writing to the record, so its fence is completed before the changed
        // mask is read. Records nobody in the mask watches are skipped without waiting.
        record->fence.Complete();
        if ((record->combinedChangedMask & systemMask) != 0)
            bound += record->subtreeSizes[0];
    }
    return bound;
}

size_t TransformChangeDispatch::GetChangedTransforms(int32_t index, dynamic_array<TransformAccess>& out)
{
    if (index < 0)
    {
        out.resize_uninitialized(0);
        return 0;
    }
    uint64_t systemMask = SystemBit(index);
    size_t bound = ChangedUpperBound(systemMask);
    // Sized before the walk, since the jobs write into the array directly and can't grow it; it is
    // cut to the real count afterwards.
    out.resize_uninitialized(bound);
    if (bound == 0)
        return 0;
    AppendContext context;
    context.accesses = out.data();
    context.masks = nullptr;
    ForEachChangedTransform(systemMask, &AppendChanged, &context);
    size_t count = context.count.load();
    out.resize_uninitialized(count);
    return count;
}

size_t TransformChangeDispatch::GetChangedTransformsWithIndices(uint64_t systemMask,
                                                                dynamic_array<TransformAccess>& outAccesses,
                                                                dynamic_array<uint64_t>& outMasks)
{
    size_t bound = ChangedUpperBound(systemMask);
    outAccesses.resize_uninitialized(bound);
    outMasks.resize_uninitialized(bound);
    if (bound == 0)
        return 0;
    AppendContext context;
    context.accesses = outAccesses.data();
    context.masks = outMasks.data();
    ForEachChangedTransform(systemMask, &AppendChanged, &context);
    size_t count = context.count.load();
    outAccesses.resize_uninitialized(count);
    return count;
}

// Also consumes the changes: the walk clears the asked bits, so a second call without new changes
// returns false.
bool TransformChangeDispatch::AnyTransformChanged(uint64_t systemMask)
{
    if (ChangedUpperBound(systemMask) == 0)
        return false;
    std::atomic<bool> any{false};
    // A walk is needed even when the bound is above 0, because a combined bit may outlive the slot
    // bits it stood for.
    ForEachChangedTransform(systemMask, &NoteAnyChanged, &any);
    return any.load();
}

// Schedules the walk jobs, waits for them, then compacts the queue. The callback must cope with
// concurrent calls, and userData has to stay valid only until this returns.
void TransformChangeDispatch::ForEachChangedTransform(uint64_t systemMask, ChangedCallback callback, void* userData)
{
    if (!MayHaveChanges(systemMask))
        return;
    int count = int(m_Queue.size());

    // One block holds the shared state followed by the job contexts; it must outlive the jobs, so
    // it is freed only after their fences complete.
    size_t blockSize = sizeof(WalkShared) + sizeof(WalkContext) * kMaxBlockRangeJobs;
    void* block = KOLVI_MALLOC(kMemTempJobAlloc, blockSize);
    WalkShared* shared = new (block) WalkShared();
    WalkContext* contexts = reinterpret_cast<WalkContext*>(static_cast<uint8_t*>(block) + sizeof(WalkShared));
    shared->systemMask = systemMask;
    shared->queue = m_Queue.data();
    shared->userData = userData;
    shared->callback = callback;
    shared->hasChangedSystemMask = m_HasChangedSystemMask;
    shared->jobCount = ConfigureBlockRangesWithMinIndicesPerJob(shared->ranges, count, 1);

    JobFence outputFences[kMaxBlockRangeJobs];
    {
        BatchedJobs batch;
        // Walks run every frame: up to 124 records their fences stay on the stack.
        ALLOC_TEMP(recordFences, JobFence, count);
        for (int j = 0; j < shared->jobCount; ++j)
        {
            const BlockRange& range = shared->ranges[j];
            int fenceCount = 0;
            for (unsigned i = 0; i < range.rangeSize; ++i)
            {
                JobFence& fence = m_Queue[range.startIndex + i]->fence;
                // Copies the fence before it is cleared below, so the job still waits for earlier
                // work on the record. Only neighbouring duplicates are dropped, which covers runs
                // of records that share one fence.
                if (!fence.IsNull() && (fenceCount == 0 || recordFences[fenceCount - 1] != fence))
                    new (&recordFences[fenceCount++]) JobFence(fence);
                fence.Clear();
            }
            JobFence depends = batch.CombineDependencies(recordFences, fenceCount);
            contexts[j].shared = shared;
            contexts[j].jobIndex = unsigned(j);
            batch.ScheduleJob(outputFences[j], &WalkRangeJob, &contexts[j], depends);
        }
        batch.KickJobs();
    }
    // The walk takes these bits from the queued records, so later queries can return early until
    // QueueHierarchy sets them again.
    m_DirtySystems &= ~systemMask;
    CompleteFences(outputFences, shared->jobCount);

    // The kept records of later ranges fill the gaps behind those of earlier
    // ranges, taken from the last ranges first.
    uint32_t keptTotal = 0;
    for (int j = 0; j < shared->jobCount; ++j)
        keptTotal += shared->kept[j];
    dynamic_array<uint32_t> gaps(kMemTempAlloc);
    dynamic_array<uint32_t> donors(kMemTempAlloc);
    // Example with ranges 0 to 3 and 4 to 7 that kept 2 and 3 records: keptTotal is 5, the gaps
    // are 2 and 3, and the donors are 6 and 5. Record 6 moves to 2 and record 5 to 3, while the
    // one at 4 stays. Gaps lie below keptTotal and donors at or above it, so no copy overwrites a
    // record still needed.
    for (int j = 0; j < shared->jobCount; ++j)
    {
        const BlockRange& range = shared->ranges[j];
        for (uint32_t p = range.startIndex + shared->kept[j]; p < range.startIndex + range.rangeSize; ++p)
        {
            if (p < keptTotal)
                gaps.push_back(p);
        }
    }
    for (int j = shared->jobCount - 1; j >= 0; --j)
    {
        const BlockRange& range = shared->ranges[j];
        for (uint32_t k = shared->kept[j]; k-- > 0;)
        {
            uint32_t p = range.startIndex + k;
            if (p >= keptTotal)
                donors.push_back(p);
        }
    }
    for (size_t i = 0; i < gaps.size() && i < donors.size(); ++i)
        m_Queue[gaps[i]] = m_Queue[donors[i]];
    m_Queue.resize_uninitialized(keptTotal);
    // Replaces the -2 placeholders and corrects moved records; DequeueHierarchy finds a record
    // only if its index matches its position.
    for (uint32_t i = 0; i < keptTotal; ++i)
        m_Queue[i]->dispatchQueueIndex = int32_t(i);

    shared->~WalkShared();
    KOLVI_FREE(kMemTempJobAlloc, block);
}

// Climbs from the type to its root base and joins the systems of each match, so an interest in a
// base type also covers a derived component.
uint64_t TransformChangeDispatch::GetTypeInterest(const Kolvi::Type* type) const
{
    uint64_t systems = 0;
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

// Only adds bits, so it suits a component that has just joined the slot; a removal goes through
// OnTypeRemoved.
void TransformChangeDispatch::AddTypeInterest(TransformHierarchy& record, uint32_t slot,
                                              const Kolvi::Type* componentType)
{
    // The record's cached kind masks may predate the systems gained here.
    CopyCachedKindMasks(record);
    uint64_t systems = GetTypeInterest(componentType);
    record.interestMasks[slot] |= systems;
    record.combinedInterestMask |= systems;
}

// Rebuilds instead of clearing the type's bits, because another component on the object may still
// match the same system. Types that no system watches skip the rebuild.
void TransformChangeDispatch::OnTypeRemoved(TransformHierarchy& record, uint32_t slot, const Kolvi::Type* componentType)
{
    if (GetTypeInterest(componentType) != 0)
        RefreshTypeInterest(record, slot);
}

void TransformChangeDispatch::RefreshTypeInterest(TransformHierarchy& record, uint32_t slot)
{
    CopyCachedKindMasks(record);
    // Keeps the bits of systems without a type interest and recomputes the rest. With interest
    // 0b0111, type-interest systems 0b0110 and 0b0010 collected, the result is 0b0001 | 0b0010 =
    // 0b0011.
    uint64_t a = record.interestMasks[slot] & ~m_TypeInterestSystems;
    a |=
        CollectTypeInterest(record.transforms[slot], [this](const Kolvi::Type* type) { return GetTypeInterest(type); });
    record.interestMasks[slot] = a;
    // Pending changes of systems that no longer watch the slot are dropped: 0b0101 under an
    // interest of 0b0011 leaves 0b0001.
    record.changedMasks[slot] &= a;
    record.combinedInterestMask |= a;
}
