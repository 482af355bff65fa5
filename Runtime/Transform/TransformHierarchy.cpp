/*
 * Stores a tree of transforms as parallel arrays in one memory block and computes world-space
 * values by climbing parent slots. Used slots form a doubly linked chain in depth order, so a
 * subtree is a run of subtreeSizes[slot] neighbours in it; unused slots form a second chain
 * through the same links. Structural edits are made of small steps: copy or unlink a run, link it,
 * adjust the counts, then repair the pointers between slots and Transform objects. Reads do not
 * wait for jobs, so callers must have completed the record's fence. Writes that matter to change
 * systems go through FlagSubtree.
 */
#include "Runtime/Transform/TransformHierarchy.h"

#include "Runtime/BaseClasses/HierarchyStructureVersion.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"

#include <atomic>
#include <cmath>
#include <cstring>

namespace
{
    // Works for powers of two only: AlignUp(20, 16) is 35 & ~15 = 32, and an aligned value stays
    // as it is.
    size_t AlignUp(size_t value, size_t align)
    {
        return (value + align - 1) & ~(align - 1);
    }

    // Never returns 0: a zero scale counts as positive and -0.0f as negative, so the products of
    // signs below stay 1 or -1.
    inline float SignOf(float c)
    {
        return std::signbit(c) ? -1.0f : 1.0f;
    }

    // A scale axis of zero has no inverse. Giving 0 flattens that axis and keeps infinities and
    // NaN out of the result.
    inline float GuardedReciprocal(float c)
    {
        return std::fabs(c) < 1e-9f ? 0.0f : 1.0f / c;
    }

    inline Vector3f GuardedInverse(const Vector3f& s)
    {
        return Vector3f(GuardedReciprocal(s.x), GuardedReciprocal(s.y), GuardedReciprocal(s.z));
    }

    // Slots from `slot` up to the root, in a small inline buffer when shallow.
    class AncestorPath
    {
      public:
        // Collects the slot itself first and the root last. The inverse conversions need the
        // opposite order and read the path from its end.
        AncestorPath(const TransformHierarchy& record, int32_t slot) : m_Heap(kMemTempAlloc)
        {
            for (int32_t s = slot; s >= 0; s = record.parentSlots[s])
            {
                if (m_Count < kInline)
                    m_Inline[m_Count] = s;
                else
                {
                    // At the 65th slot the 64 inline entries are copied over, so the heap array
                    // holds the complete path and indexing needs no split.
                    if (m_Heap.empty())
                        m_Heap.assign(m_Inline, m_Inline + kInline);
                    m_Heap.push_back(s);
                }
                ++m_Count;
            }
        }
        uint32_t size() const { return m_Count; }
        int32_t operator[](uint32_t i) const { return m_Count <= kInline ? m_Inline[i] : m_Heap[i]; }

      private:
        static constexpr uint32_t kInline = 64;
        int32_t m_Inline[kInline];
        uint32_t m_Count = 0;
        dynamic_array<int32_t> m_Heap;
    };

    // S^-1 * R(conj q) of one slot, guarded.
    Matrix3x3f InverseLinear(const TransformTRS& trs)
    {
        Matrix3x3f r;
        QuaternionToMatrix(Conjugate(trs.q), r);
        Vector3f inv = GuardedInverse(trs.s);
        for (int c = 0; c < 3; ++c)
        {
            // Scaling whole rows is the same as multiplying by the inverse scale from the left, so
            // the rotation is undone first and the scale second.
            r.Get(0, c) *= inv.x;
            r.Get(1, c) *= inv.y;
            r.Get(2, c) *= inv.z;
        }
        return r;
    }
} // namespace

// Classifies a scale: (1,1,1) is no scale, (2,2,2) is uniform and (1,2,1) is non-uniform. With an
// odd number of negative axes the result is non-uniform plus the odd flag, even for (-1,-1,-1),
// because such a scale mirrors.
uint8_t ComputeTransformTypeFlags(const Vector3f& s)
{
    int negatives = int(std::signbit(s.x)) + int(std::signbit(s.y)) + int(std::signbit(s.z));
    bool odd = (negatives & 1) != 0;
    const float e = 1e-4f;
    bool nonUniform = std::fabs(s.x - s.y) > e || std::fabs(s.y - s.z) > e || std::fabs(s.z - s.x) > e;
    // Read only when the axes agree within the tolerance, so it tells a common factor from a scale
    // of one.
    bool notOne = std::fabs(s.x - 1.0f) > e && std::fabs(s.y - 1.0f) > e && std::fabs(s.z - 1.0f) > e;
    if (!odd && !nonUniform)
        return notOne ? kUniformScaleTransformType : kNoScaleTransformType;
    return uint8_t(kNonUniformScaleTransformType | (odd ? kOddNegativeScaleTransformType : 0));
}

Quaternionf NormalizeTransformRotation(const Quaternionf& q)
{
    float sq = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    // Written as a negated comparison so that NaN also ends up as identity, as does a zero
    // quaternion.
    if (!(sq > 1e-30f))
        return Quaternionf::identity();
    float inv = 1.0f / std::sqrt(sq);
    return Quaternionf(q.x * inv, q.y * inv, q.z * inv, q.w * inv);
}

// Carries a rotation across a mirroring scale: each vector component takes the signs of the two
// other axes. For s = (-1,1,1) the result is (x, -y, -z, w). Sizes don't matter, and applying it
// twice gives back the input.
Quaternionf MirrorRotationByScale(const Vector3f& s, const Quaternionf& q)
{
    float sx = SignOf(s.x), sy = SignOf(s.y), sz = SignOf(s.z);
    return Quaternionf(q.x * sy * sz, q.y * sx * sz, q.z * sx * sy, q.w);
}

namespace
{
    std::atomic<uint64_t> g_TransformAccessVersion{1};
} // namespace

uint64_t TransformHierarchy::GetAccessVersion()
{
    return g_TransformAccessVersion.load(std::memory_order_relaxed);
}

// Called when slots are reassigned to transforms, so a holder of an access can compare versions to
// learn that it may be stale. Relaxed order makes the number itself atomic but does not publish
// any other write.
void TransformHierarchy::BumpAccessVersion()
{
    g_TransformAccessVersion.fetch_add(1, std::memory_order_relaxed);
}

// Computes all offsets first, then allocates the header and the arrays as one block. That makes a
// single free enough, but it also fixes the capacity: a bigger tree needs a new record.
TransformHierarchy* TransformHierarchy::Create(uint32_t capacity, MemLabelId label)
{
    size_t offset = AlignUp(sizeof(TransformHierarchy), 16);
    size_t trsOffset = offset;
    offset += sizeof(TransformTRS) * capacity;
    size_t changedOffset = AlignUp(offset, 8);
    offset = changedOffset + sizeof(uint64_t) * capacity;
    // Follows an array of 8-byte values, so it is aligned without rounding. The 4-byte arrays
    // further down rely on the same thing, and the byte array comes last because it can start
    // anywhere.
    size_t interestOffset = offset;
    offset += sizeof(uint64_t) * capacity;
    size_t transformsOffset = AlignUp(offset, alignof(Transform*));
    offset = transformsOffset + sizeof(Transform*) * capacity;
    size_t parentOffset = AlignUp(offset, 4);
    offset = parentOffset + sizeof(int32_t) * capacity;
    size_t subtreeOffset = offset;
    offset += sizeof(uint32_t) * capacity;
    size_t hierarchyInterestOffset = offset;
    offset += sizeof(uint32_t) * capacity;
    size_t nextOffset = offset;
    offset += sizeof(int32_t) * capacity;
    size_t prevOffset = offset;
    offset += sizeof(int32_t) * capacity;
    size_t typesOffset = offset;
    offset += capacity;

    uint8_t* block = static_cast<uint8_t*>(KOLVI_MALLOC_ALIGNED(label, offset, 16));
    TransformHierarchy* record = new (block) TransformHierarchy();
    record->capacity = capacity;
    // A new record has every slot in the free chain, which starts at slot 0 and is empty when the
    // capacity is 0.
    record->freeHead = capacity > 0 ? 0 : -1;
    record->localTRS = reinterpret_cast<TransformTRS*>(block + trsOffset);
    record->changedMasks = reinterpret_cast<uint64_t*>(block + changedOffset);
    record->interestMasks = reinterpret_cast<uint64_t*>(block + interestOffset);
    record->transforms = reinterpret_cast<Transform**>(block + transformsOffset);
    record->parentSlots = reinterpret_cast<int32_t*>(block + parentOffset);
    record->subtreeSizes = reinterpret_cast<uint32_t*>(block + subtreeOffset);
    record->hierarchyInterests = reinterpret_cast<uint32_t*>(block + hierarchyInterestOffset);
    record->nextInDepthOrder = reinterpret_cast<int32_t*>(block + nextOffset);
    record->prevInDepthOrder = reinterpret_cast<int32_t*>(block + prevOffset);
    record->transformTypes = block + typesOffset;
    record->dispatchQueueIndex = -1;
    record->combinedChangedMask = 0;
    record->combinedInterestMask = 0;
    record->memLabel = label;
    record->selfChangeSystems = record->positionChangeSystems = 0;
    record->rotationChangeSystems = record->scaleChangeSystems = 0;
    // Setters use these cached masks to know which systems care about which kind of change.
    // Without a dispatcher they stay 0 and nothing is flagged.
    if (TransformChangeDispatch* dispatch = TransformChangeDispatch::Get())
        dispatch->CopyCachedKindMasks(*record);

    std::memset(record->changedMasks, 0, sizeof(uint64_t) * capacity);
    std::memset(record->interestMasks, 0, sizeof(uint64_t) * capacity);
    std::memset(record->transforms, 0, sizeof(Transform*) * capacity);
    std::memset(record->hierarchyInterests, 0, sizeof(uint32_t) * capacity);
    std::memset(record->transformTypes, 0, capacity);
    for (uint32_t i = 0; i < capacity; ++i)
    {
        record->parentSlots[i] = -1;
        record->subtreeSizes[i] = 0;
        // For a capacity of 3 the next links are 1, 2, -1 and the previous links -1, 0, 1.
        // TakeFirstSlots and CopySubtreeToFront depend on this ascending order.
        record->nextInDepthOrder[i] = i + 1 < capacity ? int32_t(i + 1) : -1;
        record->prevInDepthOrder[i] = int32_t(i) - 1;
        TransformTRS& trs = record->localTRS[i];
        trs.t = Vector3f::zero;
        trs.tPad = 0.0f;
        trs.q = Quaternionf::identity();
        trs.s = Vector3f::one;
        trs.sPad = 0.0f;
    }
    return record;
}

void TransformHierarchy::Destroy(TransformHierarchy* record)
{
    if (record == nullptr)
        return;
    // A job may still be using the arrays, so it has to finish before anything is torn down.
    record->fence.Complete();
    // Taken out of the queue while the record exists, or the dispatcher would keep a pointer to
    // freed memory.
    if (TransformChangeDispatch* dispatch = TransformChangeDispatch::Get())
        dispatch->DequeueHierarchy(*record);
    // The label lives inside the block, so it is copied out before the destructor and the free.
    MemLabelId label = record->memLabel;
    record->~TransformHierarchy();
    KOLVI_FREE(label, record);
}

// Turns slots 0 to count - 1 into the used chain. It expects the untouched free chain of a new
// record and a count no larger than the capacity. With 4 slots and a count of 2, slot 1 ends the
// used chain and slot 2 becomes the free head.
void TransformHierarchy::TakeFirstSlots(uint32_t count)
{
    if (count == 0)
        return;
    nextInDepthOrder[count - 1] = -1;
    prevInDepthOrder[0] = -1;
    if (count < capacity)
    {
        freeHead = int32_t(count);
        prevInDepthOrder[count] = -1;
    }
    else
        freeHead = -1;
}

namespace
{
    // Copies the data of one slot but no links: the parent slot is reset, because slot numbers of
    // the source mean nothing here, and is filled in later by FixBackPointers or
    // RestoreChildLists. A changed bit survives only if the same system is also interested.
    void CopySlot(TransformHierarchy& dst, int32_t d, const TransformHierarchy& src, int32_t s, bool masked,
                  uint64_t typeSystems, uint64_t flagSystems, uint32_t hierarchyTypeSystems)
    {
        dst.localTRS[d] = src.localTRS[s];
        dst.transformTypes[d] = src.transformTypes[s];
        dst.subtreeSizes[d] = src.subtreeSizes[s];
        dst.transforms[d] = src.transforms[s];
        dst.parentSlots[d] = -1;
        uint64_t interest, changed;
        uint32_t hierarchyInterest;
        if (!masked)
        {
            interest = src.interestMasks[s];
            changed = interest & src.changedMasks[s];
            hierarchyInterest = src.hierarchyInterests[s];
        }
        else
        {
            interest = src.interestMasks[s] & typeSystems;
            // Masked copies keep the interest of the given systems and also flag flagSystems as
            // changed. With interest 0110, typeSystems 0100, flagSystems 1100 and no pending
            // change, both results are 0100.
            changed = interest & (flagSystems | src.changedMasks[s]);
            hierarchyInterest = src.hierarchyInterests[s] & hierarchyTypeSystems;
        }
        dst.interestMasks[d] = interest;
        dst.changedMasks[d] = changed;
        dst.hierarchyInterests[d] = hierarchyInterest;
        // The combined masks only gain bits here, so they cover every slot but may hold a bit that
        // no slot has any more.
        dst.combinedChangedMask |= changed;
        dst.combinedInterestMask |= interest;
    }
} // namespace

// Copies a subtree into slots taken from the free chain, which must hold at least as many as the
// subtree needs. The returned first and last slot bound a run that is not yet part of the used
// chain; LinkRangeAfter joins it to one.
std::pair<int32_t, int32_t> TransformHierarchy::CopySubtreeInto(const TransformHierarchy& source, int32_t sourceSlot,
                                                                bool masked, uint64_t typeSystems, uint64_t flagSystems,
                                                                uint32_t hierarchyTypeSystems)
{
    // Slots may bring interests in systems registered after this record was made.
    if (TransformChangeDispatch* dispatch = TransformChangeDispatch::Get())
        dispatch->CopyCachedKindMasks(*this);
    uint32_t n = source.subtreeSizes[sourceSlot];
    int32_t first = -1, previous = -1;
    int32_t s = sourceSlot;
    for (uint32_t i = 0; i < n; ++i, s = source.nextInDepthOrder[s])
    {
        int32_t d = freeHead;
        // The next free slot is read before the links of d are overwritten below.
        freeHead = nextInDepthOrder[d];
        if (freeHead >= 0)
            prevInDepthOrder[freeHead] = -1;
        CopySlot(*this, d, source, s, masked, typeSystems, flagSystems, hierarchyTypeSystems);
        prevInDepthOrder[d] = previous;
        nextInDepthOrder[d] = -1;
        if (previous >= 0)
            nextInDepthOrder[previous] = d;
        else
            first = d;
        previous = d;
    }
    return {first, previous};
}

// Variant for a new record: the subtree fills slots 0 to n - 1 in depth order. The links already
// run in ascending order, so they need no writing, but this holds only while the free chain is
// untouched.
void TransformHierarchy::CopySubtreeToFront(const TransformHierarchy& source, int32_t sourceSlot, bool masked,
                                            uint64_t typeSystems, uint64_t flagSystems, uint32_t hierarchyTypeSystems)
{
    if (TransformChangeDispatch* dispatch = TransformChangeDispatch::Get())
        dispatch->CopyCachedKindMasks(*this);
    uint32_t n = source.subtreeSizes[sourceSlot];
    TakeFirstSlots(n);
    int32_t s = sourceSlot;
    for (uint32_t i = 0; i < n; ++i, s = source.nextInDepthOrder[s])
        CopySlot(*this, int32_t(i), source, s, masked, typeSystems, flagSystems, hierarchyTypeSystems);
}

// Cuts a run out of its chain and closes the gap. Taking 1..2 out of 0-1-2-3 links 0 to 3
// directly. Links inside the run stay, and neither subtree counts nor slot contents change.
void TransformHierarchy::UnlinkRange(int32_t first, int32_t last)
{
    int32_t before = prevInDepthOrder[first];
    int32_t after = nextInDepthOrder[last];
    if (before >= 0)
        nextInDepthOrder[before] = after;
    if (after >= 0)
        prevInDepthOrder[after] = before;
    prevInDepthOrder[first] = -1;
    nextInDepthOrder[last] = -1;
}

void TransformHierarchy::LinkRangeAfter(int32_t after, int32_t first, int32_t last)
{
    // Saved first, because the next line overwrites it and the end of the run still has to be
    // joined to it.
    int32_t next = nextInDepthOrder[after];
    nextInDepthOrder[after] = first;
    prevInDepthOrder[first] = after;
    nextInDepthOrder[last] = next;
    if (next >= 0)
        prevInDepthOrder[next] = last;
}

// Clears the slots of a run and puts it in front of the free chain. The run must have been
// unlinked before, since its outer links are overwritten without repairing the neighbours.
void TransformHierarchy::FreeRange(int32_t first, int32_t last)
{
    for (int32_t s = first;; s = nextInDepthOrder[s])
    {
        transforms[s] = nullptr;
        changedMasks[s] = 0;
        interestMasks[s] = 0;
        hierarchyInterests[s] = 0;
        subtreeSizes[s] = 0;
        parentSlots[s] = -1;
        // Tested before stepping on, so the link behind the last slot is never followed.
        if (s == last)
            break;
    }
    nextInDepthOrder[last] = freeHead;
    if (freeHead >= 0)
        prevInDepthOrder[freeHead] = last;
    freeHead = first;
    prevInDepthOrder[first] = -1;
}

// Adds delta to the slot and all its ancestors. It climbs by parent slots, so these must still
// describe the tree that the change belongs to.
void TransformHierarchy::AddToDeepCounts(int32_t slot, int32_t delta)
{
    for (int32_t s = slot; s >= 0; s = parentSlots[s])
        subtreeSizes[s] = uint32_t(int32_t(subtreeSizes[s]) + delta);
}

// Makes the transforms of a subtree point at their current slots and rebuilds the parent slots
// from m_Father. Depth order puts a parent before its children, so its index is already up to date
// when they read it; the father of firstSlot must be valid beforehand.
void TransformHierarchy::FixBackPointers(int32_t firstSlot)
{
    BumpAccessVersion();
    uint32_t n = subtreeSizes[firstSlot];
    int32_t s = firstSlot;
    for (uint32_t i = 0; i < n; ++i, s = nextInDepthOrder[s])
    {
        Transform* transform = transforms[s];
        transform->m_HierarchyAccess.hierarchy = this;
        transform->m_HierarchyAccess.index = uint32_t(s);
        if (s == 0 || transform->m_Father == nullptr)
            parentSlots[s] = -1;
        else
            parentSlots[s] = int32_t(transform->m_Father->m_HierarchyAccess.index);
    }
}

// The opposite of FixBackPointers: the slots are right and the Transform objects still need their
// father and children. Entry i of sourceChildLists belongs to position i in depth order, not to
// slot i. The mapper turns an original child into its copy, and children it maps to null are left
// out.
void TransformHierarchy::RestoreChildLists(const dynamic_array<Transform*>* const* sourceChildLists,
                                           CloneChildMapper mapChild, void* userData, int32_t firstSlot)
{
    // Copied slots carry their deep counts but not their parent slots; the
    // parents follow from the pre-order run and those counts.
    struct Open
    {
        int32_t slot;
        // Position just behind the last descendant. With sizes 4, 2, 1, 1 the ends are 4, 3, 3, 4:
        // at position 3 the second and third entries are popped and the first is the parent.
        uint32_t end;
    };
    BumpAccessVersion();
    NoteHierarchyStructureChange();
    const uint32_t n = subtreeSizes[firstSlot];
    dynamic_array<Open> open(kMemTempAlloc);
    int32_t s = firstSlot;
    for (uint32_t i = 0; i < n && s >= 0; ++i, s = nextInDepthOrder[s])
    {
        while (!open.empty() && open.back().end <= i)
            open.pop_back();
        if (i > 0)
            parentSlots[s] = open.empty() ? -1 : open.back().slot;
        else if (s == 0)
            parentSlots[s] = -1;
        open.push_back(Open{s, i + subtreeSizes[s]});

        Transform* transform = transforms[s];
        if (transform == nullptr)
            continue;
        transform->m_HierarchyAccess.hierarchy = this;
        transform->m_HierarchyAccess.index = uint32_t(s);
        const int32_t parentSlot = parentSlots[s];
        transform->m_Father = parentSlot >= 0 ? transforms[parentSlot] : nullptr;
        transform->m_Children.clear();
        const dynamic_array<Transform*>* originals = sourceChildLists != nullptr ? sourceChildLists[i] : nullptr;
        if (originals == nullptr || mapChild == nullptr)
            continue;
        for (Transform* original : *originals)
        {
            if (Transform* copy = original != nullptr ? mapChild(original, userData) : nullptr)
                transform->m_Children.push_back(copy);
        }
    }
}

// Gives -1 when the chain ends before all the steps are made; zero steps return the slot itself.
int32_t TransformHierarchy::Advance(int32_t slot, uint32_t steps) const
{
    for (uint32_t i = 0; i < steps && slot >= 0; ++i)
        slot = nextInDepthOrder[slot];
    return slot;
}

// Follows the last child at each level, which costs the depth and not the size of the subtree. It
// relies on child lists and access indices that match the slots.
int32_t TransformHierarchy::GetLastSlotOfSubtree(int32_t slot) const
{
    const Transform* t = transforms[slot];
    while (!t->m_Children.empty())
        t = t->m_Children.back();
    return int32_t(t->m_HierarchyAccess.index);
}

void TransformHierarchy::UpdateTransformType(int32_t slot)
{
    transformTypes[slot] = ComputeTransformTypeFlags(localTRS[slot].s);
}

// Stores the values as given: no normalising, no change flags and no wait for the fence. Only the
// type flags are kept in step with the scale.
void TransformHierarchy::SetLocalTRSRaw(int32_t slot, const Vector3f& position, const Quaternionf& rotation,
                                        const Vector3f& scale)
{
    TransformTRS& trs = localTRS[slot];
    trs.t = position;
    trs.q = rotation;
    trs.s = scale;
    UpdateTransformType(slot);
}

uint8_t TransformHierarchy::GetCombinedTransformType(int32_t slot) const
{
    uint8_t r = transformTypes[slot];
    for (int32_t p = parentSlots[slot]; p >= 0; p = parentSlots[p])
    {
        uint8_t a = transformTypes[p];
        // The two low bits add up along the path, while bit 4 toggles: a mirrored child under a
        // mirrored parent is not mirrored overall.
        r = uint8_t(((r | a) & 3) | ((r ^ a) & 4));
    }
    // A non-uniform scale anywhere on the path makes the whole path non-uniform.
    if (r & kNonUniformScaleTransformType)
        r &= ~kUniformScaleTransformType;
    return r;
}

// Applies scale, rotation and translation of each ancestor, nearest first; the slot's own rotation
// and scale play no part. A local x of 1 under an unrotated parent at x = 10 with scale 2 gives
// 12.
Vector3f TransformHierarchy::GetWorldPosition(int32_t slot) const
{
    Vector3f v = localTRS[slot].t;
    for (int32_t p = parentSlots[slot]; p >= 0; p = parentSlots[p])
    {
        const TransformTRS& a = localTRS[p];
        v = RotateVectorByQuat(a.q, Scale(a.s, v)) + a.t;
    }
    return v;
}

Quaternionf TransformHierarchy::GetWorldRotation(int32_t slot) const
{
    Quaternionf q = localTRS[slot].q;
    // The rotation is mirrored by an ancestor's scale before that ancestor's rotation is applied,
    // so negative scales flip it correctly.
    for (int32_t p = parentSlots[slot]; p >= 0; p = parentSlots[p])
        q = localTRS[p].q * MirrorRotationByScale(localTRS[p].s, q);
    return q;
}

// Gives the results of the two getters above with a single climb.
void TransformHierarchy::GetWorldPositionAndRotation(int32_t slot, Vector3f& position, Quaternionf& rotation) const
{
    Vector3f v = localTRS[slot].t;
    Quaternionf q = localTRS[slot].q;
    for (int32_t p = parentSlots[slot]; p >= 0; p = parentSlots[p])
    {
        const TransformTRS& a = localTRS[p];
        v = RotateVectorByQuat(a.q, Scale(a.s, v)) + a.t;
        q = a.q * MirrorRotationByScale(a.s, q);
    }
    position = v;
    rotation = q;
}

void TransformHierarchy::GetLocalToWorldMatrix(int32_t slot, Matrix4x4f& out) const
{
    const TransformTRS& self = localTRS[slot];
    out.SetTRS(self.t, self.q, self.s);
    for (int32_t p = parentSlots[slot]; p >= 0; p = parentSlots[p])
    {
        Matrix4x4f m;
        m.SetTRS(localTRS[p].t, localTRS[p].q, localTRS[p].s);
        // Ancestors multiply from the left, and the product is written back over one of its
        // inputs.
        Matrix4x4f::MultiplyAffine(m, out, out);
    }
}

// Multiplies the inverses from the slot up to the root, so that a world point meets the root's
// inverse first. Axes with zero scale come out as zero.
void TransformHierarchy::GetWorldToLocalMatrix(int32_t slot, Matrix4x4f& out) const
{
    out.SetIdentity();
    for (int32_t s = slot; s >= 0; s = parentSlots[s])
    {
        const TransformTRS& trs = localTRS[s];
        Matrix3x3f linear = InverseLinear(trs);
        Matrix4x4f inv(linear);
        // The inverse of a translation has to be expressed in the rotated and scaled space, hence
        // the negated product.
        inv.SetPosition(-linear.MultiplyVector3(trs.t));
        Matrix4x4f::MultiplyAffine(out, inv, out);
    }
    out.Get(3, 0) = out.Get(3, 1) = out.Get(3, 2) = 0.0f;
    out.Get(3, 3) = 1.0f;
}

// Takes the world rotation out of the world matrix. What remains is scale, together with skew when
// rotated children sit under non-uniform scales, which is why the result is a matrix and not a
// vector.
void TransformHierarchy::GetWorldScaleMatrix(int32_t slot, Matrix3x3f& out) const
{
    Matrix4x4f world;
    GetLocalToWorldMatrix(slot, world);
    Matrix3x3f inverseRotation;
    QuaternionToMatrix(Conjugate(GetWorldRotation(slot)), inverseRotation);
    out = inverseRotation * Matrix3x3f(world);
}

Vector3f TransformHierarchy::TransformPoint(int32_t slot, const Vector3f& point) const
{
    Vector3f v = point;
    // Starts at the slot itself, unlike GetWorldPosition, which starts at the parent. The zero
    // point therefore maps to the slot's world position.
    for (int32_t s = slot; s >= 0; s = parentSlots[s])
    {
        const TransformTRS& a = localTRS[s];
        v = RotateVectorByQuat(a.q, Scale(a.s, v)) + a.t;
    }
    return v;
}

Vector3f TransformHierarchy::InverseTransformPoint(int32_t slot, const Vector3f& point) const
{
    // A negative slot stands for having no parent, where local and world space are the same.
    if (slot < 0)
        return point;
    AncestorPath path(*this, slot);
    Vector3f v = point;
    // Undoes the root first and the slot last, and counts down without letting the unsigned index
    // go below 0. A world x of 12 under a parent at 10 with scale 2 gives (12 - 10) / 2 = 1.
    for (uint32_t i = path.size(); i-- > 0;)
    {
        const TransformTRS& a = localTRS[path[i]];
        v = Scale(GuardedInverse(a.s), RotateVectorByQuat(Conjugate(a.q), v - a.t));
    }
    return v;
}

Quaternionf TransformHierarchy::WorldToLocalRotation(int32_t slot, const Quaternionf& rotation) const
{
    if (slot < 0)
        return rotation;
    AncestorPath path(*this, slot);
    Quaternionf q = rotation;
    for (uint32_t i = path.size(); i-- > 0;)
    {
        const TransformTRS& a = localTRS[path[i]];
        // Reverses one step of GetWorldRotation: first the ancestor's rotation is removed, then
        // the same mirroring is applied, which is its own inverse.
        q = MirrorRotationByScale(a.s, Conjugate(a.q) * q);
    }
    return q;
}

// Flags the slot with one set of systems and its descendants with another, leaving out the
// excluded ones. The descendants are the n - 1 slots that follow in depth order, and the walk is
// skipped when no system wants them.
void TransformHierarchy::FlagSubtree(int32_t slot, uint64_t selfSystems, uint64_t descendantSystems, uint64_t excluded)
{
    FlagSlot(slot, selfSystems & ~excluded);
    uint32_t n = subtreeSizes[slot];
    uint64_t desc = descendantSystems & ~excluded;
    if (desc == 0)
        return;
    int32_t s = nextInDepthOrder[slot];
    for (uint32_t i = 1; i < n; ++i, s = nextInDepthOrder[s])
        FlagSlot(s, desc);
}

// Makes the slot reach a world pose and tells whether any local value changed. Position and
// rotation are stored first because the scale is then worked out relative to the new local
// rotation.
bool TransformHierarchy::SetWorldPositionAndRotation(int32_t slot, const Vector3f& position,
                                                     const Quaternionf& rotation, const Matrix3x3f& scaleMatrix)
{
    int32_t parent = parentSlots[slot];
    Vector3f localPosition = position;
    Quaternionf localRotation = rotation;
    if (slot != 0 && parent >= 0)
    {
        localPosition = InverseTransformPoint(parent, position);
        localRotation = WorldToLocalRotation(parent, rotation);
    }
    // Normalised before the comparison, so that the check and the stored value use the same form.
    localRotation = NormalizeTransformRotation(localRotation);

    TransformTRS& trs = localTRS[slot];
    bool positionChanged = trs.t != localPosition;
    bool rotationChanged = trs.q != localRotation;
    trs.t = localPosition;
    trs.q = localRotation;
    if (positionChanged || rotationChanged)
    {
        uint64_t self = selfChangeSystems | (positionChanged ? positionChangeSystems : 0) |
                        (rotationChanged ? rotationChangeSystems : 0);
        // Descendants are displaced by a move as well as by a rotation, so their position is
        // flagged in both cases; their rotation changes only along with this one.
        uint64_t desc = positionChangeSystems | (rotationChanged ? rotationChangeSystems : 0);
        FlagSubtree(slot, self, desc);
    }

    Matrix3x3f wanted;
    QuaternionToMatrix(rotation, wanted);
    wanted = wanted * scaleMatrix;
    Matrix3x3f parentInverse;
    // Inverses are appended from the nearest parent upwards, giving the linear part of world to
    // parent space.
    for (int32_t p = slot != 0 ? parent : -1; p >= 0; p = parentSlots[p])
        parentInverse = parentInverse * InverseLinear(localTRS[p]);
    Matrix3x3f localInverseRotation;
    QuaternionToMatrix(Conjugate(trs.q), localInverseRotation);
    Matrix3x3f m = localInverseRotation * parentInverse * wanted;
    // Only the diagonal is kept, since a local scale can't express skew. For a root with
    // scaleMatrix diag(2,3,4) the rotations cancel and the scale becomes (2,3,4).
    Vector3f scale(m.Get(0, 0), m.Get(1, 1), m.Get(2, 2));
    bool scaleChanged = trs.s != scale;
    if (scaleChanged)
    {
        trs.s = scale;
        UpdateTransformType(slot);
        // A parent's scale moves its descendants, resizes them and, when a sign flips, turns them,
        // so all three kinds are flagged below. The slot's own position and rotation were dealt
        // with above.
        FlagSubtree(slot, selfChangeSystems | scaleChangeSystems,
                    positionChangeSystems | rotationChangeSystems | scaleChangeSystems);
    }
    return positionChanged || rotationChanged || scaleChanged;
}
