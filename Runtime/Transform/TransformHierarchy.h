#pragma once
// TransformHierarchy: the working data of one transform tree, one block per
// tree, as parallel arrays indexed by slot.
//
// Slot 0 is the root. The used slots form a depth-first pre-order chain from
// slot 0 through nextInDepthOrder (children in sibling order), ending with -1;
// a subtree is the run of subtreeSizes[slot] slots starting at the slot. Free
// slots form their own chain from freeHead through the same arrays. Slots are
// not ordered by index in general; only a freshly built record numbers them
// in chain order.
//
// Threading: main thread. A job that reads or writes a record leaves its fence
// in `fence`; main-thread code completes it first (Transform::GetTransformAccess).
// The record-level functions below assume the caller already did.
//
// Ownership: Create allocates the block under the given label, Destroy frees
// it (completing the fence and leaving the change dispatcher's queue first).

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Jobs/JobFence.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/dynamic_array_fwd.h"

#include <cstdint>
#include <utility>

class Transform;
class Matrix3x3f;
class Matrix4x4f;

// Local position, rotation and scale of one slot, each a 16-byte vector
// (the fourth float of position and scale is 0).
struct alignas(16) TransformTRS
{
    Vector3f t;
    float tPad;
    Quaternionf q;
    Vector3f s;
    float sPad;
};

// Transform-type flags of one slot's local scale.
enum TransformTypeFlags : uint8_t
{
    kNoScaleTransformType = 0,
    kUniformScaleTransformType = 1,
    kNonUniformScaleTransformType = 2,
    kOddNegativeScaleTransformType = 4,
};

struct TransformHierarchy;

// Where a transform's working data lives: its record and slot.
struct TransformAccess
{
    TransformHierarchy* hierarchy = nullptr;
    uint32_t index = 0;

    bool operator==(const TransformAccess& o) const { return hierarchy == o.hierarchy && index == o.index; }
};

struct TransformHierarchy
{
    JobFence fence;
    uint32_t capacity;
    int32_t freeHead;
    TransformTRS* localTRS;
    int32_t* parentSlots;
    uint32_t* subtreeSizes;
    Transform** transforms;
    int32_t dispatchQueueIndex;
    uint64_t combinedChangedMask;
    uint64_t selfChangeSystems;
    uint64_t positionChangeSystems;
    uint64_t rotationChangeSystems;
    uint64_t scaleChangeSystems;
    uint64_t* changedMasks;
    uint64_t* interestMasks;
    uint64_t combinedInterestMask;
    uint32_t* hierarchyInterests;
    uint8_t* transformTypes;
    int32_t* nextInDepthOrder;
    int32_t* prevInDepthOrder;
    MemLabelId memLabel;

    // A count that moves on whenever any transform's record or slot changes (main thread): an
    // access copied at one count is still the transform's own while the count stays.
    static uint64_t GetAccessVersion();
    static void BumpAccessVersion();

    // --- Record operations ---
    // New record with `capacity` free slots (0, 1, ..., capacity-1), not queued,
    // no masks, the cached kind masks copied from the change dispatcher.
    static TransformHierarchy* Create(uint32_t capacity, MemLabelId label);
    // Completes the fence, leaves the dispatcher's queue and frees the block.
    // Null does nothing.
    static void Destroy(TransformHierarchy* record);

    // Takes slots 0..count-1 of a fresh record as the used chain.
    void TakeFirstSlots(uint32_t count);
    // Copies the subtree of sourceSlot (chain order) into free slots of this
    // record; returns the first and last copied slot, the run unlinked.
    std::pair<int32_t, int32_t> CopySubtreeInto(const TransformHierarchy& source, int32_t sourceSlot, bool masked,
                                                uint64_t typeSystems, uint64_t flagSystems,
                                                uint32_t hierarchyTypeSystems);
    // Copies the subtree of sourceSlot into slots 0..n-1 of this fresh record.
    void CopySubtreeToFront(const TransformHierarchy& source, int32_t sourceSlot, bool masked, uint64_t typeSystems,
                            uint64_t flagSystems, uint32_t hierarchyTypeSystems);
    void UnlinkRange(int32_t first, int32_t last);
    void LinkRangeAfter(int32_t after, int32_t first, int32_t last);
    // Pushes the run onto the front of the free chain; its slots lose their
    // transform and their pending changes.
    void FreeRange(int32_t first, int32_t last);
    void AddToDeepCounts(int32_t slot, int32_t delta);
    // For the subtree starting at firstSlot: every transform points back to
    // this record and its slot, and parent slots follow "m_Father".
    void FixBackPointers(int32_t firstSlot);
    // For object cloning, after the slots were copied from the original's record
    // and `transforms` holds the copies: for every slot of the subtree at
    // firstSlot (chain order, i-th slot = i-th entry of sourceChildLists) the copy
    // points back to this record and slot, its parent is the copy in its parent
    // slot (null for a slot without parent), and its children are the i-th
    // original's children mapped through mapChild in the same order. A child
    // that mapChild answers null for is left out.
    using CloneChildMapper = Transform* (*)(const Transform* originalChild, void* userData);
    void RestoreChildLists(const dynamic_array<Transform*>* const* sourceChildLists, CloneChildMapper mapChild,
                           void* userData, int32_t firstSlot);
    // The slot `steps` positions after `slot` on its chain (-1 past the end).
    int32_t Advance(int32_t slot, uint32_t steps) const;
    // Last slot of the subtree of `slot`.
    int32_t GetLastSlotOfSubtree(int32_t slot) const;

    // --- Arithmetic (main thread or the job that owns the record) ---
    // Stores all three values, recomputes the type flags, flags nothing.
    void SetLocalTRSRaw(int32_t slot, const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale);
    void UpdateTransformType(int32_t slot);
    uint8_t GetCombinedTransformType(int32_t slot) const;

    Vector3f GetWorldPosition(int32_t slot) const;
    Quaternionf GetWorldRotation(int32_t slot) const;
    void GetWorldPositionAndRotation(int32_t slot, Vector3f& position, Quaternionf& rotation) const;
    void GetLocalToWorldMatrix(int32_t slot, Matrix4x4f& out) const;
    void GetWorldToLocalMatrix(int32_t slot, Matrix4x4f& out) const;
    void GetWorldScaleMatrix(int32_t slot, Matrix3x3f& out) const;
    Vector3f TransformPoint(int32_t slot, const Vector3f& v) const;
    // From the root down to `slot`; slot -1 returns v unchanged.
    Vector3f InverseTransformPoint(int32_t slot, const Vector3f& v) const;
    Quaternionf WorldToLocalRotation(int32_t slot, const Quaternionf& q) const;

    // Flags kind systems on one slot: changed |= interest AND systems.
    void FlagSlot(int32_t slot, uint64_t systems)
    {
        uint64_t bits = interestMasks[slot] & systems;
        changedMasks[slot] |= bits;
        combinedChangedMask |= bits;
    }
    // Flags selfSystems on slot and descendantSystems on every other slot of
    // its subtree (excluded systems never).
    void FlagSubtree(int32_t slot, uint64_t selfSystems, uint64_t descendantSystems, uint64_t excluded = 0);

    // Used by SetParent in mode 1: places the slot at a world position and
    // rotation, keeping the world scale matrix as far as a local scale can.
    // Returns whether anything changed; does not queue.
    bool SetWorldPositionAndRotation(int32_t slot, const Vector3f& position, const Quaternionf& rotation,
                                     const Matrix3x3f& scaleMatrix);
};

// Type flags of a local scale (0 unit, 1 uniform, 2 non-uniform, 6 odd-negative).
uint8_t ComputeTransformTypeFlags(const Vector3f& scale);
// Normalised rotation, the identity when its squared length is at most 1e-30.
Quaternionf NormalizeTransformRotation(const Quaternionf& q);
// (x * sy * sz, y * sx * sz, z * sx * sy, w) with the sign-bit signs of s.
Quaternionf MirrorRotationByScale(const Vector3f& s, const Quaternionf& q);
