#pragma once
// The constraint manager: once a frame ("PreLateUpdate/ConstraintManagerUpdate") it orders
// every registered, valid constraint so that each runs after those it depends on (through
// its sources, its descendants and earlier constraints of its object), evaluates each group
// of equal depth as one parallel job of at most 16 ranges, and writes the results into the
// transforms, one group after another.
//
// Nothing is reported: an invalid constraint (no sources, evaluation off) is left out and its
// transform untouched; unresolved sources are skipped.
//
// The records (transform accesses, source lists) are made with the order and kept with it;
// each update the jobs read the constraints' current values into them. A group whose
// constraints read none of the transforms the group itself writes also writes its local
// values inside the jobs (each range its own slots); any other group writes them in the
// group's completion, after all of it evaluated. The change flags and the dispatch queue
// are the main thread's, after the last group.
//
// When the constraints fall apart into independent sets (none reads a transform another
// set writes, through its sources, its world-up object or its parents) and no set holds more
// than a quarter of them, the jobs run whole sets instead: one job of at most 16 ranges, each
// range taking its sets through the depth groups in order with the groups' own write rules.
// The result is the group-by-group one, without a wait between the groups (eight groups of
// short work each cost a wake of the workers, which then found most of it done).
//
// Threading: Update and the collection walks run on the main thread; while the groups run
// the main thread only waits. No job of this manager runs once Update returns.

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/GameCode/BehaviourManager.h"
#include "Runtime/Jobs/BlockRange.h"
#include "Runtime/Jobs/JobFence.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Transform/TransformHierarchy.h"

#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>

class BaseConstraint;
class GameObject;
class Transform;
namespace Kolvi
{
    class Component;
}

enum ConstraintJobKind : int32_t
{
    kConstraintJobPosition = 1,
    kConstraintJobRotation = 2,
    kConstraintJobScale = 3,
    kConstraintJobParent = 4,
    kConstraintJobAim = 6,
};

enum ConstraintResultBits : int32_t
{
    kConstraintResultPosition = 1,
    kConstraintResultRotation = 2,
    kConstraintResultScale = 4,
};

struct ConstraintValues
{
    Vector3f translation = Vector3f::zero;
    Vector3f rotation = Vector3f::zero; // Euler degrees
    Vector3f scale = Vector3f::one;
};

// Everything the evaluation job reads of one constraint, filled on the main thread.
struct ConstraintJobData
{
    int32_t kind = 0;
    ConstraintValues rest;
    ConstraintValues offset;
    float weight = 0.0f;
    uint32_t translationAxisMask = 0;
    uint32_t rotationAxisMask = 0;
    uint32_t scaleAxisMask = 0;
    Vector3f aimAxis = Vector3f::zero;
    Vector3f upAxis = Vector3f::zero;
    Vector3f worldUpDirection = Vector3f::zero;
    TransformAccess worldUpTransform;
    int32_t worldUpRule = 0;
    std::vector<TransformAccess> sourceTransforms;
    std::vector<float> sourceWeights;
    std::vector<Vector3f> sourceTranslationOffsets;
    std::vector<Vector3f> sourceRotationOffsets;
    TransformAccess constrained;
};

struct ConstraintResult
{
    Vector3f position = Vector3f::zero;
    Quaternionf rotation = Quaternionf::identity();
    Vector3f scale = Vector3f::one;
};

using ConstraintSet = std::unordered_set<BaseConstraint*>;

bool IsValidConstraint(const Kolvi::Component& component);
// Valid constraints of the object and every descendant (own objects only when active in
// the hierarchy; children of inactive ones are still visited). An explicit work list: a
// hierarchy of any depth takes no stack.
void CollectConstraintsInHierarchy(GameObject& root, ConstraintSet& out);
void CollectConstraintsInParents(GameObject& object, ConstraintSet& out);
// Every constraint the constraint depends on through its sources, transitively (the set stops
// cycles); a work list, not recursion.
void CollectSourceDependencies(BaseConstraint& constraint, ConstraintSet& out);

// The record of one constraint (main thread: obtaining accesses completes jobs).
ConstraintJobData FillConstraintJobData(BaseConstraint& constraint);
// The transform accesses of a record and, in `sourceIndices`, which of the constraint's
// sources each record source is (unresolved ones are skipped). Main thread.
void FillConstraintJobAccesses(BaseConstraint& constraint, ConstraintJobData& record,
                               std::vector<uint32_t>& sourceIndices);
// The constraint's current weights, rest and offset values, axes and world-up settings into
// a record its accesses were filled for; reads plain fields only, so a job may run it.
void RefreshConstraintJobValues(const BaseConstraint& constraint, ConstraintJobData& record,
                                const std::vector<uint32_t>& sourceIndices);
// Evaluates one record; `flags` gets kConstraintResult* bits.
void EvaluateConstraintJobData(const ConstraintJobData& record, ConstraintResult& result, int32_t& flags);
// The shortest rotation turning direction a into b.
Quaternionf QuaternionFromTo(const Vector3f& a, const Vector3f& b);

class ConstraintManager final : public BaseBehaviourManager
{
  public:
    ConstraintManager();
    ~ConstraintManager() override;
    ConstraintManager(const ConstraintManager&) = delete;
    ConstraintManager& operator=(const ConstraintManager&) = delete;

    void Update() override;

    // Group sizes of the last update in evaluation order (diagnostics and tests).
    const std::vector<size_t>& GetLastGroupSizes() const { return m_LastGroupSizes; }
    // Off: each group evaluates on the calling thread (the benchmark's reference).
    void SetUseJobs(bool on) { m_UseJobs = on; }
    // A constraint joined or left the manager's lists, or went: the next update walks them again
    // instead of taking the last walk's constraints.
    void NoteRegistrationChange() { ++m_RegistrationChanges; }

    // One constraint of a group: its record, made with the order, and this update's result.
    struct Entry
    {
        BaseConstraint* constraint = nullptr;
        ConstraintJobData record;
        std::vector<uint32_t> sourceIndices;
        ConstraintResult result;
        int32_t flags = 0;
        // kConstraintResult* bits of what the write changed.
        int32_t changed = 0;
    };
    struct Group
    {
        std::vector<Entry> entries;
        BlockRange ranges[kMaxBlockRangeJobs];
        int rangeCount = 0;
        JobFence fence;
    };

  private:
    // The depth groups of `collected`, deepest first, with their records.
    void OrderGroups(const std::vector<BaseConstraint*>& collected);
    void MakeGroupRecords();
    // Whether `collected` and the transforms' structure are still what the order was made from,
    // compared in place.
    struct OrderVersions
    {
        uint64_t access = ~uint64_t(0);
        uint64_t structure = ~uint64_t(0);
        uint64_t constraintEdits = ~uint64_t(0);
        bool operator==(const OrderVersions& o) const
        {
            return access == o.access && structure == o.structure && constraintEdits == o.constraintEdits;
        }
    };
    bool OrderStillHolds(const std::vector<BaseConstraint*>& collected, const OrderVersions& versions) const;
    void KeepOrderSignature(const std::vector<BaseConstraint*>& collected, const OrderVersions& versions);

    // The last order, kept while nothing it was made from changed: the registered constraints
    // in their order, each one's source and world-up transforms, the transforms' structure
    // (the access version moves whenever a transform is made, destroyed or moved to another
    // parent), the objects' activity and components (the hierarchy structure version), and
    // every constraint's evaluation switch and sources, evaluated or not (a disabled constraint
    // below a constrained object, or one reached through sources, moves depths too).
    std::vector<Group> m_Groups;
    std::vector<TransformHierarchy*> m_Hierarchies;
    std::vector<int32_t> m_OrderedFrom;
    std::vector<BaseConstraint*> m_OrderedConstraints;
    // Each ordered constraint's world-up reference (null: it has none), read only after the
    // constraint's instance ID matched.
    std::vector<const PPtr<Transform>*> m_OrderedWorldUp;
    OrderVersions m_OrderedAt;

    // Every registered constraint as the last walk of the lists found them, in their order.
    std::vector<BaseConstraint*> m_Registered;
    uint64_t m_RegistrationChanges = 0;
    uint64_t m_WalkedAtChange = ~uint64_t(0);

    bool m_UseJobs = true;
    std::vector<size_t> m_LastGroupSizes;
};

// The one manager, or null outside the animation module's lifetime.
ConstraintManager* GetConstraintManagerPtr();
void CreateConstraintManager();
void DestroyConstraintManager();
