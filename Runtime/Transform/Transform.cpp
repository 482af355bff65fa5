/*
 * Keeps a transform tree in two forms: father and child pointers on the objects, and one
 * TransformHierarchy record per tree that holds local position, rotation and scale by slot.
 * RebuildTransformHierarchy makes the record from the pointers, SetParent and SetSiblingIndex edit
 * both forms, and ReleaseTransformHierarchy writes the values back to the objects. While a record
 * exists, its values win over the m_Local fields, which serve loading and saving. Edits are
 * reported through dispatchers and script messages. Roots are also linked into a scene, and
 * CheckConsistency repairs the loaded links that the tree walks depend on.
 */
#include "Runtime/Transform/Transform.h"
#include "Runtime/Core/Services/SceneManagerServices.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/HierarchyStructureVersion.h"
#include "Runtime/BaseClasses/StoredValueRepair.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Persistence/AwakeFromLoadQueue.h"
#include "Runtime/Serialize/MathTransferProxies.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/Utilities/Word.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

MessageIdentifier kBeforeTransformParentChanged("OnBeforeTransformParentChanged", MessageIdentifier::kSendToScripts);
MessageIdentifier kTransformChildrenChanged("OnTransformChildrenChanged", MessageIdentifier::kSendToScripts);

namespace
{

    TransformChangeDispatch* ChangeDispatch()
    {
        return TransformChangeDispatch::Get();
    }

    // Gives the mask of systems that listen for these kinds of change. Without a dispatcher the
    // mask is 0, so a later FlagSubtree call gets no bits to set.
    uint64_t KindSystems(uint32_t kindMask)
    {
        TransformChangeDispatch* dispatch = ChangeDispatch();
        return dispatch != nullptr ? dispatch->GetInterestedSystems(kindMask) : 0;
    }

    // Every structural edit of a tree passes here or through DispatchHierarchyAncestors.
    void DispatchHierarchySubtree(TransformHierarchy* record, int32_t slot, uint32_t kinds)
    {
        // Noted before the checks, so an edit on a transform without storage, or with nobody
        // listening, still counts as a structure change.
        NoteHierarchyStructureChange();
        if (record != nullptr && kinds != 0)
            if (TransformHierarchyChangeDispatch* dispatch = TransformHierarchyChangeDispatch::Get())
                dispatch->DispatchSubtree(*record, slot, kinds);
    }

    void DispatchHierarchyAncestors(Transform* transform, uint32_t kinds)
    {
        NoteHierarchyStructureChange();
        // SetParent passes its old and new parent here, and one of them is null when a root is
        // made or taken in.
        if (transform == nullptr)
            return;
        TransformAccess access = transform->GetTransformAccessUnsynced();
        if (access.hierarchy != nullptr)
            if (TransformHierarchyChangeDispatch* dispatch = TransformHierarchyChangeDispatch::Get())
                dispatch->DispatchAncestors(*access.hierarchy, int32_t(access.index), kinds);
    }

    void SendToGameObject(Transform* transform, const MessageIdentifier& message)
    {
        if (transform == nullptr)
            return;
        if (GameObject* gameObject = transform->GetGameObjectPtr())
        {
            MessageData data;
            gameObject->SendMessageAny(message, data);
        }
    }

    const char* GameObjectName(const Transform* transform)
    {
        // Falls back to an empty string instead of null, so the result can go straight into a
        // format string or into CalculateTransformPath.
        GameObject* gameObject = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
        return gameObject != nullptr ? gameObject->GetName() : "";
    }

    // Takes out the first match and keeps the order of the rest, which matters because the order
    // of m_Children is the sibling order. A value that is not in the list leaves it as it was and
    // gives false.
    bool RemoveFirst(dynamic_array<Transform*>& list, const Transform* value)
    {
        for (size_t i = 0; i < list.size(); ++i)
        {
            if (list[i] == value)
            {
                list.erase(list.begin() + i);
                return true;
            }
        }
        return false;
    }

    int g_FindPathNesting = 0;
    // Measures how deep the path search is nested, including calls that go through
    // GameObject::FindByPath. The destructor undoes the increment on every way out, so early
    // returns cannot leave the count too high.
    struct FindPathNestingScope
    {
        FindPathNestingScope() { ++g_FindPathNesting; }
        ~FindPathNestingScope() { --g_FindPathNesting; }
    };
} // namespace

IMPLEMENT_OBJECT_SERIALIZE(Transform)

KOLVI_SERVICE(TransformSceneService, NullTransformSceneService, Subsystem::kScenes)

// --- TransformRootList ---

TransformRootList::TransformRootList()
{
    // An empty list is a head that points at itself. The ring has no null ends, which spares
    // PushBack and Remove special cases for the first and last root.
    m_Head.next = &m_Head;
    m_Head.previous = &m_Head;
}

// Unlinks the roots so that none keeps a pointer into the head that is going away. The transforms
// themselves are not deleted.
TransformRootList::~TransformRootList()
{
    while (!Empty())
        Remove(*m_Head.next->owner);
}

// Puts the root at the end of this list. The link is part of the Transform, so it can sit in one
// list at a time; without the Remove, its old neighbours would go on pointing at it.
void TransformRootList::PushBack(Transform& root)
{
    Remove(root);
    TransformSceneRootLink& link = root.m_SceneRootLink;
    link.owner = &root;
    link.previous = m_Head.previous;
    link.next = &m_Head;
    m_Head.previous->next = &link;
    m_Head.previous = &link;
}

// Works on the neighbours alone, so the caller need not say which list the root is in. Clearing
// both pointers marks the root as unlinked, which turns a second call into a no-op.
void TransformRootList::Remove(Transform& root)
{
    TransformSceneRootLink& link = root.m_SceneRootLink;
    if (!link.IsLinked())
        return;
    link.previous->next = link.next;
    link.next->previous = link.previous;
    link.next = link.previous = nullptr;
}

// Counts by walking the ring, so the cost grows with the number of roots.
size_t TransformRootList::Size() const
{
    size_t n = 0;
    for (const TransformSceneRootLink* it = m_Head.next; it != &m_Head; it = it->next)
        ++n;
    return n;
}

// Appends in list order and does not clear what the caller already has in out.
void TransformRootList::Get(dynamic_array<Transform*>& out) const
{
    for (const TransformSceneRootLink* it = m_Head.next; it != &m_Head; it = it->next)
        out.push_back(it->owner);
}

// --- Transform ---

Transform::Transform(MemLabelId label, ObjectCreationMode mode)
    : Component(label, mode), m_LocalPosition(0, 0, 0), m_LocalScale(1, 1, 1), m_Children(label)
{
    // The way back from a link to its transform, used when a list is walked or emptied.
    m_SceneRootLink.owner = this;
}

Transform::~Transform() = default;

void Transform::LinkIntoSceneRoots(KolviScene& scene)
{
    // Set on the root on behalf of its whole tree: GetScene reads it from there for the
    // descendants.
    m_Scene = &scene;
    TransformSceneService::Get().AddRoot(scene, *this);
}

void Transform::UnlinkFromSceneRoots()
{
    if (!m_SceneRootLink.IsLinked())
        return;
    if (m_Scene != nullptr)
        TransformSceneService::Get().RemoveRoot(*m_Scene, *this);
    // Does nothing if the service has unlinked the transform already. Otherwise, for example when
    // m_Scene is null, it takes the link out itself. m_Scene keeps its value either way.
    TransformRootList::Remove(*this);
}

// Completes the record's fence before handing out the slot, so work pending on the record is
// finished when the caller touches it. A transform without storage yields a null hierarchy, which
// callers have to test for.
TransformAccess Transform::GetTransformAccess()
{
    if (m_HierarchyAccess.hierarchy != nullptr)
        m_HierarchyAccess.hierarchy->fence.Complete();
    return m_HierarchyAccess;
}

void Transform::QueueHierarchyForDispatch()
{
    if (m_HierarchyAccess.hierarchy != nullptr)
        if (TransformChangeDispatch* dispatch = ChangeDispatch())
            dispatch->QueueHierarchy(*m_HierarchyAccess.hierarchy);
}

// Writes the serialized fields here, not the record. AwakeFromLoad in its default mode, or
// CopySerializedFieldsToStorage, carries them into the storage.
void Transform::Reset()
{
    Super::Reset();
    m_LocalRotation = Quaternionf::identity();
    m_LocalPosition = Vector3f::zero;
    m_LocalScale = Vector3f::one;
}

void Transform::ResetLayout() {}

// A root reports 0, so 0 does not prove that there is a parent. The result -1 means the father's
// list lacks this transform, a mismatch that CheckConsistency mends.
int Transform::GetSiblingIndex() const
{
    if (m_Father == nullptr)
        return 0;
    for (size_t i = 0; i < m_Father->m_Children.size(); ++i)
    {
        if (m_Father->m_Children[i] == this)
            return int(i);
    }
    return -1;
}

Transform* Transform::GetRoot()
{
    // Slot 0 of a record is the root of the tree, so storage answers without a climb. The loop
    // below serves transforms that have no record yet and ends only if the father chain is free of
    // loops.
    TransformAccess access = GetTransformAccess();
    if (access.hierarchy != nullptr)
        return access.hierarchy->transforms[0];
    Transform* t = this;
    while (t->m_Father != nullptr)
        t = t->m_Father;
    return t;
}

// The count includes the root: a root with two leaf children gives 3. The result 0 means there is
// no storage, not that the tree is empty.
uint32_t Transform::GetHierarchyTransformCount()
{
    TransformAccess access = GetTransformAccess();
    if (access.hierarchy != nullptr)
        return access.hierarchy->subtreeSizes[0];
    return 0;
}

// Last means last in depth order, which need not be the highest slot number once ranges have been
// relinked. The result is -1 without storage.
int32_t Transform::GetLastDescendantIndex()
{
    TransformAccess access = GetTransformAccess();
    if (access.hierarchy == nullptr)
        return -1;
    return access.hierarchy->GetLastSlotOfSubtree(int32_t(access.index));
}

// A transform counts as a child of itself. CheckConsistency relies on this to catch a self-listed
// transform and a listed ancestor with one test.
bool Transform::IsChildOf(const Transform& other) const
{
    for (const Transform* t = this; t != nullptr; t = t->m_Father)
    {
        if (t == &other)
            return true;
    }
    return false;
}

int Transform::GetAncestorCount() const
{
    int n = 0;
    for (const Transform* t = m_Father; t != nullptr; t = t->m_Father)
        ++n;
    return n;
}

// A transform that was moved under a parent still carries the m_Scene it had as a root, because
// UnlinkFromSceneRoots does not clear it. The scene is therefore read from the root, unless this
// transform is itself linked as one.
KolviScene* Transform::GetScene() const
{
    if (m_SceneRootLink.IsLinked())
        return m_Scene;
    const Transform* root = this;
    if (m_HierarchyAccess.hierarchy != nullptr)
        root = m_HierarchyAccess.hierarchy->transforms[0];
    else
        while (root->m_Father != nullptr)
            root = root->m_Father;
    return root->m_Scene;
}

// Looks at the position in the tree and at persistence, not at whether the transform has been
// linked into a scene yet.
bool Transform::IsRootInScene() const
{
    return m_Father == nullptr && !IsPersistent();
}

void Transform::BroadcastMessageAny(const MessageIdentifier& message, MessageData& data)
{
    if (GameObject* gameObject = GetGameObjectPtr())
        gameObject->SendMessageAny(message, data);
    // Handlers may edit the tree: walk a snapshot by instance ID.
    std::vector<int32_t> children;
    children.reserve(m_Children.size());
    for (Transform* child : m_Children)
        children.push_back(child->GetInstanceID());
    // An ID whose object has gone since the snapshot yields no Transform and is skipped. A child
    // that a handler moved elsewhere still gets the message, while one added after the snapshot is
    // not reached from this loop.
    for (int32_t id : children)
        if (Transform* child = dynamic_kolvi_object_cast<Transform>(FindObjectByInstanceID(id)))
            child->BroadcastMessageAny(message, data);
}

// Builds one new record for the whole tree, whichever member it is called on, and moves the
// transforms over to it. Values come from the old record where a transform had one, otherwise from
// its m_Local fields. The father chain and the child lists must be free of loops, or the walks
// below would not end.
void Transform::RebuildTransformHierarchy()
{
    Transform* root = this;
    while (root->m_Father != nullptr)
        root = root->m_Father;

    // Pre-order with children in sibling order.
    std::vector<Transform*> order;
    std::vector<int32_t> parents;
    {
        // An explicit stack keeps deep trees from using up the call stack. Children are pushed
        // last to first so that the first one is popped first. With A holding B and D, and B
        // holding C, the order is A, B, C, D and the parents are -1, 0, 1, 0.
        std::vector<std::pair<Transform*, int32_t>> stack;
        stack.emplace_back(root, -1);
        while (!stack.empty())
        {
            auto [t, parent] = stack.back();
            stack.pop_back();
            int32_t slot = int32_t(order.size());
            order.push_back(t);
            parents.push_back(parent);
            for (size_t i = t->m_Children.size(); i-- > 0;)
            {
                if (t->m_Children[i] != nullptr)
                    stack.emplace_back(t->m_Children[i], slot);
            }
        }
    }
    uint32_t n = uint32_t(order.size());

    TransformHierarchy* record = TransformHierarchy::Create(n, root->GetMemoryLabel());
    record->TakeFirstSlots(n);
    TransformChangeDispatch* dispatch = ChangeDispatch();
    TransformHierarchyChangeDispatch* hierarchyDispatch = TransformHierarchyChangeDispatch::Get();
    uint64_t hasChanged = dispatch != nullptr ? dispatch->GetHasChangedSystemMask() : 0;

    TransformHierarchy::BumpAccessVersion();
    std::vector<TransformHierarchy*> oldRecords;
    for (uint32_t slot = 0; slot < n; ++slot)
    {
        Transform* t = order[slot];
        TransformHierarchy* old = t->m_HierarchyAccess.hierarchy;
        record->transforms[slot] = t;
        record->parentSlots[slot] = parents[slot];
        record->subtreeSizes[slot] = 0;
        if (old != nullptr)
        {
            // The old arrays are about to be read, so pending work on them must be finished. Masks
            // are copied along with the values, which lets unreported changes and registered
            // interests outlive the rebuild.
            old->fence.Complete();
            uint32_t from = t->m_HierarchyAccess.index;
            record->localTRS[slot] = old->localTRS[from];
            record->transformTypes[slot] = old->transformTypes[from];
            record->changedMasks[slot] = old->changedMasks[from];
            record->interestMasks[slot] = old->interestMasks[from];
            record->hierarchyInterests[slot] = old->hierarchyInterests[from];
            // Many transforms can come from the same old record. Listing it once means it is
            // checked, and perhaps destroyed, once.
            if (std::find(oldRecords.begin(), oldRecords.end(), old) == oldRecords.end())
                oldRecords.push_back(old);
        }
        else
        {
            // First storage for this transform. The systems in hasChanged start out both
            // interested and flagged, and the dispatchers then refresh the interests that follow
            // from its type.
            record->SetLocalTRSRaw(int32_t(slot), t->m_LocalPosition, t->m_LocalRotation, t->m_LocalScale);
            record->changedMasks[slot] = hasChanged;
            record->interestMasks[slot] = hasChanged;
            record->hierarchyInterests[slot] = 0;
            if (dispatch != nullptr)
                dispatch->RefreshTypeInterest(*record, slot);
            if (hierarchyDispatch != nullptr)
                hierarchyDispatch->RefreshTypeInterest(*record, slot);
        }
        // The combined masks are the union over the slots, so a glance at the record tells whether
        // some slot has a pending change, as EnsureHierarchyCapacity does.
        record->combinedChangedMask |= record->changedMasks[slot];
        record->combinedInterestMask |= record->interestMasks[slot];
        t->m_HierarchyAccess.hierarchy = record;
        t->m_HierarchyAccess.index = slot;
    }
    // Runs backwards because in pre-order a child has a higher slot than its parent, so a size is
    // final before it is added upwards. For parents -1, 0, 1, 0 the sizes become 4, 2, 1, 1.
    for (uint32_t slot = n; slot-- > 0;)
    {
        record->subtreeSizes[slot] += 1;
        if (parents[slot] >= 0)
            record->subtreeSizes[parents[slot]] += record->subtreeSizes[slot];
    }

    if (dispatch != nullptr)
        dispatch->QueueHierarchy(*record);
    // An old record goes once none of its transforms still lives in it.
    for (TransformHierarchy* old : oldRecords)
    {
        // The old slots still list the transforms that have just moved, so the test asks where
        // each transform now points. A record that also serves transforms outside this tree is
        // thereby kept.
        bool stillUsed = false;
        for (uint32_t s = 0; s < old->capacity && !stillUsed; ++s)
        {
            Transform* t = old->transforms[s];
            stillUsed = t != nullptr && t->m_HierarchyAccess.hierarchy == old;
        }
        if (!stillUsed)
            TransformHierarchy::Destroy(old);
    }
    DispatchHierarchySubtree(record, 0, kHierarchyReindexed);
}

// The reverse of RebuildTransformHierarchy, for the whole tree whichever member it is called on.
// Listeners are told first, while the record can still be read, and afterwards the m_Local fields
// hold the current values again.
void Transform::ReleaseTransformHierarchy()
{
    TransformHierarchy* record = GetTransformAccess().hierarchy;
    if (record == nullptr)
        return;
    DispatchHierarchySubtree(record, 0, kHierarchyReleased);
    TransformHierarchy::BumpAccessVersion();
    uint32_t n = record->subtreeSizes[0];
    int32_t s = 0;
    // Follows the depth-order chain, not the slot numbers, since live slots may be scattered after
    // edits. The count ends the walk, and a negative link ends it early.
    for (uint32_t i = 0; i < n && s >= 0; ++i, s = record->nextInDepthOrder[s])
    {
        Transform* t = record->transforms[s];
        if (t == nullptr)
            continue;
        const TransformTRS& trs = record->localTRS[s];
        t->m_LocalPosition = trs.t;
        t->m_LocalRotation = trs.q;
        t->m_LocalScale = trs.s;
        t->m_HierarchyAccess = TransformAccess();
    }
    TransformHierarchy::Destroy(record);
}

// Makes room for more slots, replacing the record when it is too small. With 10 transforms, a
// capacity of 12 and 5 to add, 15 are needed and the new record gets 30. A record pointer fetched
// before the call may be dead afterwards, so callers must read m_HierarchyAccess again.
void Transform::EnsureHierarchyCapacity(uint32_t added)
{
    TransformHierarchy* record = GetTransformAccess().hierarchy;
    if (record == nullptr)
        return;
    uint32_t needed = added + record->subtreeSizes[0];
    if (record->capacity >= needed)
        return;
    TransformHierarchy* grown = TransformHierarchy::Create(needed * 2, record->transforms[0]->GetMemoryLabel());
    grown->CopySubtreeToFront(*record, 0, false, 0, 0, 0);
    // Has to come before the Destroy below, or the transforms would be left pointing into the
    // destroyed record.
    grown->FixBackPointers(0);
    TransformHierarchy::Destroy(record);
    // Changes not yet reported were carried into the new record, so it has to be queued in its own
    // right.
    if (grown->combinedChangedMask != 0)
        if (TransformChangeDispatch* dispatch = ChangeDispatch())
            dispatch->QueueHierarchy(*grown);
    DispatchHierarchySubtree(grown, 0, kHierarchyReindexed);
}

// Moves this transform with its subtree under newParent, or makes it a root when newParent is
// null. The order is checks, pointers, record, dispatch, messages, scene. False means the move was
// refused before the tree was touched; true also covers a parent that was already the right one.
bool Transform::SetParent(Transform* newParent, SetParentOption option, ParentChangeMessages messages)
{
    const bool sendMessages = messages == ParentChangeMessages::kSend;
    GetTransformAccess();
    if (newParent != nullptr)
        newParent->GetTransformAccess();

    // Null to null ends here as well, which is why the branch for a null oldParent further down
    // uses newParent without testing it.
    if (newParent == m_Father)
        return true;

    GameObject* gameObject = GetGameObjectPtr();
    GameObject* newParentObject = newParent != nullptr ? newParent->GetGameObjectPtr() : nullptr;
    GameObject* oldParentObject = m_Father != nullptr ? m_Father->GetGameObjectPtr() : nullptr;
    if (gameObject != nullptr && gameObject->IsDestroying())
    {
        ErrorStringFormat("Cannot set the parent of the GameObject '%s' while it is being destroyed.",
                          gameObject->GetName());
        return false;
    }
    if (newParentObject != nullptr && newParentObject->IsDestroying())
    {
        ErrorStringFormat("Cannot set the parent of the GameObject '%s' while its new parent '%s' is being destroyed",
                          GameObjectName(this), newParentObject->GetName());
        return false;
    }
    if ((oldParentObject != nullptr && oldParentObject->IsActivating()) ||
        (newParentObject != nullptr && newParentObject->IsActivating()))
    {
        ErrorStringFormat(
            "Cannot set the parent of the GameObject '%s' while activating or deactivating the parent GameObject '%s'.",
            GameObjectName(this), oldParentObject != nullptr ? oldParentObject->GetName() : newParentObject->GetName());
        return false;
    }
    // Climbs from newParent to its root. Meeting this transform means newParent is the transform
    // itself or lies below it, and the move would close a loop in the father chain. This case is
    // refused without logging an error.
    for (Transform* t = newParent; t != nullptr; t = t->m_Father)
    {
        if (t == this)
            return false;
    }

    MessageData none;
    // Sent while the old parent is still in place. Handlers can run script code that edits the
    // tree, so the storage is checked and fetched again after this call.
    if (sendMessages)
        BroadcastMessageAny(kBeforeTransformParentChanged, none);

    // Transforms that were never awoken get their storage now.
    if (m_HierarchyAccess.hierarchy == nullptr)
        RebuildTransformHierarchy();
    if (newParent != nullptr && newParent->m_HierarchyAccess.hierarchy == nullptr)
        newParent->RebuildTransformHierarchy();
    GetTransformAccess();
    if (newParent != nullptr)
        newParent->GetTransformAccess();

    Vector3f worldPosition;
    Quaternionf worldRotation;
    Matrix3x3f worldScale;
    UI::RectTransform* rectTransform = nullptr;
    Vector3f rectWorldPosition;
    Vector2f rectSize;
    // World values have to be read while the old links still hold: under another parent, the same
    // local values describe a different place in the world.
    if (option == kWorldPositionStays)
    {
        GetPositionAndRotation(worldPosition, worldRotation);
        GetWorldScaleMatrix(worldScale);
        if (GetType() == TypeOf<UI::RectTransform>())
        {
            rectTransform = static_cast<UI::RectTransform*>(this);
            rectTransform->SaveWorldRect(rectWorldPosition, rectSize);
        }
    }

    // Taken before the move because GetScene answers for the tree the transform is in at that
    // moment.
    KolviScene* oldScene = GetScene();
    Transform* oldParent = m_Father;
    if (oldParent != nullptr)
        RemoveFirst(oldParent->m_Children, this);

    TransformHierarchy* oldRecord = m_HierarchyAccess.hierarchy;
    int32_t slot = int32_t(m_HierarchyAccess.index);
    uint32_t size = oldRecord->subtreeSizes[slot];
    int32_t linkPoint = -1;
    if (newParent != nullptr)
    {
        // Extra slots are needed when the subtree comes from another record; inside one record it
        // keeps the slots it has. The call may replace the new parent's record, so that record is
        // looked up after it.
        if (oldParent == nullptr || oldParent->m_HierarchyAccess.hierarchy != newParent->m_HierarchyAccess.hierarchy)
            newParent->EnsureHierarchyCapacity(size);
        linkPoint =
            newParent->m_HierarchyAccess.hierarchy->GetLastSlotOfSubtree(int32_t(newParent->m_HierarchyAccess.index));
        newParent->m_Children.push_back(this);
    }
    m_Father = newParent;

    // Tells listeners whether slots they remember still hold: kHierarchyReindexed is added in the
    // branches that move the subtree into another record and left out where it stays in the same
    // one.
    uint32_t kinds = kHierarchyParentChanged;
    if (oldParent == nullptr)
    {
        TransformHierarchy* target = newParent->m_HierarchyAccess.hierarchy;
        // A former root owns its record alone, so the whole of it is copied from slot 0 and the
        // emptied record can be destroyed.
        auto [first, last] = target->CopySubtreeInto(*oldRecord, 0, false, 0, 0, 0);
        target->LinkRangeAfter(linkPoint, first, last);
        target->AddToDeepCounts(int32_t(newParent->m_HierarchyAccess.index), int32_t(size));
        target->FixBackPointers(first);
        TransformHierarchy::Destroy(oldRecord);
        kinds |= kHierarchyReindexed;
    }
    else if (newParent != nullptr && oldParent->m_HierarchyAccess.hierarchy == newParent->m_HierarchyAccess.hierarchy)
    {
        int32_t last = oldRecord->GetLastSlotOfSubtree(slot);
        oldRecord->UnlinkRange(slot, last);
        oldRecord->AddToDeepCounts(int32_t(oldParent->m_HierarchyAccess.index), -int32_t(size));
        oldRecord->LinkRangeAfter(linkPoint, slot, last);
        oldRecord->AddToDeepCounts(int32_t(newParent->m_HierarchyAccess.index), int32_t(size));
        oldRecord->FixBackPointers(slot);
    }
    else if (newParent != nullptr)
    {
        TransformHierarchy* target = newParent->m_HierarchyAccess.hierarchy;
        // The last slot must be found before UnlinkRange cuts the chain, and the copy must be made
        // before FreeRange gives the source slots up.
        int32_t oldLast = oldRecord->GetLastSlotOfSubtree(slot);
        auto [first, last] = target->CopySubtreeInto(*oldRecord, slot, false, 0, 0, 0);
        oldRecord->UnlinkRange(slot, oldLast);
        oldRecord->AddToDeepCounts(int32_t(oldParent->m_HierarchyAccess.index), -int32_t(size));
        oldRecord->FreeRange(slot, oldLast);
        target->LinkRangeAfter(linkPoint, first, last);
        target->AddToDeepCounts(int32_t(newParent->m_HierarchyAccess.index), int32_t(size));
        target->FixBackPointers(first);
        kinds |= kHierarchyReindexed;
    }
    else
    {
        // A new root needs a record of its own, with itself in slot 0, where GetRoot and GetScene
        // look for the root. The record is made exactly as large as the subtree.
        TransformHierarchy* own = TransformHierarchy::Create(size, GetMemoryLabel());
        own->CopySubtreeToFront(*oldRecord, slot, false, 0, 0, 0);
        int32_t oldLast = oldRecord->GetLastSlotOfSubtree(slot);
        oldRecord->UnlinkRange(slot, oldLast);
        oldRecord->FreeRange(slot, oldLast);
        oldRecord->AddToDeepCounts(int32_t(oldParent->m_HierarchyAccess.index), -int32_t(size));
        own->FixBackPointers(0);
        kinds |= kHierarchyReindexed;
    }

    // Read again because the subtree may by now live in a different record and slot.
    TransformHierarchy* record = m_HierarchyAccess.hierarchy;
    slot = int32_t(m_HierarchyAccess.index);
    // A new parent can change the world values of the whole subtree even where local values stay
    // the same, so position, rotation and scale are flagged together with the parent change.
    uint64_t moved = KindSystems(TransformChangeKindBit(kChangePosition) | TransformChangeKindBit(kChangeRotation) |
                                 TransformChangeKindBit(kChangeScale) | TransformChangeKindBit(kChangeParent));
    record->FlagSubtree(slot, moved, moved);
    QueueHierarchyForDispatch();

    if (option == kWorldPositionStays)
    {
        // Done after the relinking so that the saved world pose is applied under the new parent.
        // Without kWorldPositionStays the local values are kept instead, and the subtree may shift
        // in the world.
        record->SetWorldPositionAndRotation(slot, worldPosition, worldRotation, worldScale);
        if (rectTransform != nullptr)
            rectTransform->RestoreWorldRect(rectWorldPosition, rectSize);
    }
    QueueHierarchyForDispatch();

    // Listeners are called once links, record and pose are in place, so they can read the tree as
    // it now is.
    DispatchHierarchySubtree(m_HierarchyAccess.hierarchy, int32_t(m_HierarchyAccess.index), kinds);
    DispatchHierarchyAncestors(oldParent, kHierarchyChildrenChanged);
    DispatchHierarchyAncestors(newParent, kHierarchyChildrenChanged);

    if (gameObject != nullptr)
        gameObject->TransformParentHasChanged();
    if (sendMessages)
    {
        BroadcastMessageAny(kTransformParentChanged, none);
        SendToGameObject(oldParent, kTransformChildrenChanged);
        SendToGameObject(newParent, kTransformChildrenChanged);
    }

    // A child that becomes a root joins the roots of the scene it was in as part of its old tree.
    // Persistent transforms stay out.
    if (oldParent != nullptr && newParent == nullptr && oldScene != nullptr && !IsPersistent())
        LinkIntoSceneRoots(*oldScene);
    // The former root must be unlinked before GetScene is asked again. While it is linked,
    // GetScene returns its own m_Scene and a change of scene would go unnoticed.
    if (oldParent == nullptr)
        UnlinkFromSceneRoots();
    KolviScene* newScene = GetScene();
    if (newScene != oldScene && gameObject != nullptr)
        TransformSceneService::Get().GameObjectSceneChanged(*gameObject, oldScene, newScene);
    return true;
}

// Moves this transform within its father's list; a root is left alone. An index outside 0 to n - 1
// means the last place. The target counts positions after the removal, so moving B to 2 in A, B,
// C, D goes through A, C, D and ends as A, C, B, D.
void Transform::SetSiblingIndex(int index, bool notify)
{
    GetTransformAccess();
    if (m_Father == nullptr)
        return;
    dynamic_array<Transform*>& siblings = m_Father->m_Children;
    int n = int(siblings.size());
    if (index >= 0 && index < n && siblings[index] == this)
        return;
    int target = (index < 0 || index >= n) ? n - 1 : index;
    RemoveFirst(siblings, this);
    siblings.insert(siblings.begin() + target, this);

    TransformHierarchy* record = m_HierarchyAccess.hierarchy;
    if (record != nullptr)
    {
        int32_t slot = int32_t(m_HierarchyAccess.index);
        int32_t last = record->GetLastSlotOfSubtree(slot);
        record->UnlinkRange(slot, last);
        // Depth order has to match the list. A first child follows its father directly, a later
        // one follows the whole subtree of the sibling before it: in the case above, B goes behind
        // the last slot below C. The slots stay the same, only the chain changes.
        int32_t linkPoint = target == 0
                                ? int32_t(m_Father->m_HierarchyAccess.index)
                                : record->GetLastSlotOfSubtree(int32_t(siblings[target - 1]->m_HierarchyAccess.index));
        record->LinkRangeAfter(linkPoint, slot, last);
    }
    if (!notify)
        return;
    DispatchHierarchyAncestors(m_Father, kHierarchyChildrenChanged);
    if (record != nullptr)
    {
        uint64_t systems = KindSystems(TransformChangeKindBit(kChangeSiblingOrder));
        record->FlagSubtree(int32_t(m_HierarchyAccess.index), systems, systems);
        QueueHierarchyForDispatch();
    }
    SendToGameObject(m_Father, kTransformChildrenChanged);
}

// Cuts the tie between slots and transforms in both directions. It needs the depth-order chain
// intact, so it has to run before UnlinkRange and FreeRange. The count stops it where the chain
// would run on into the next sibling. Unlike ReleaseTransformHierarchy, it does not copy local
// values back to the fields.
void Transform::DetachSubtreeFromStorage(TransformHierarchy& record, int32_t slot, uint32_t count)
{
    TransformHierarchy::BumpAccessVersion();
    int32_t s = slot;
    for (uint32_t i = 0; i < count && s >= 0; ++i, s = record.nextInDepthOrder[s])
    {
        if (Transform* t = record.transforms[s])
            t->m_HierarchyAccess = TransformAccess();
        record.transforms[s] = nullptr;
    }
}

// Takes the whole subtree out of the storage, so the descendants are left without a record too.
// The father's list loses its entry, while m_Father itself stays set.
void Transform::RemoveFromHierarchyForDestroy()
{
    TransformHierarchy* record = GetTransformAccess().hierarchy;
    if (record == nullptr)
    {
        if (m_Father != nullptr)
            RemoveFirst(m_Father->m_Children, this);
        return;
    }
    int32_t slot = int32_t(m_HierarchyAccess.index);
    // Sent before the slots are cleared, while the record still names the transforms being
    // destroyed.
    DispatchHierarchySubtree(record, slot, kHierarchyDestroyed);
    if (m_Father != nullptr)
    {
        RemoveFirst(m_Father->m_Children, this);
        // Size and last slot are read while the range is still linked. The size is needed again at
        // the end: removing a subtree of 3 takes 3 off the father's counts.
        uint32_t size = record->subtreeSizes[slot];
        int32_t last = record->GetLastSlotOfSubtree(slot);
        DetachSubtreeFromStorage(*record, slot, size);
        record->UnlinkRange(slot, last);
        record->FreeRange(slot, last);
        record->AddToDeepCounts(int32_t(m_Father->m_HierarchyAccess.index), -int32_t(size));
        DispatchHierarchyAncestors(m_Father, kHierarchyChildrenChanged);
        SendToGameObject(m_Father, kTransformChildrenChanged);
    }
    else
    {
        DetachSubtreeFromStorage(*record, 0, record->subtreeSizes[0]);
        TransformHierarchy::Destroy(record);
    }
}

void Transform::MainThreadCleanup()
{
    Super::MainThreadCleanup();
    if (m_Father == nullptr)
    {
        // The scene pointer is cleared second because UnlinkFromSceneRoots needs it to reach the
        // service.
        UnlinkFromSceneRoots();
        m_Scene = nullptr;
    }
    // After RemoveFromHierarchyForDestroy the access is empty and the block below is skipped.
    TransformHierarchy* record = GetTransformAccess().hierarchy;
    if (record != nullptr)
    {
        DispatchHierarchySubtree(record, 0, kHierarchyDestroyed);
        DetachSubtreeFromStorage(*record, 0, record->subtreeSizes[0]);
        TransformHierarchy::Destroy(record);
    }
}

void Transform::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // The rebuild covers the whole tree, so the first transform to awake pays for it and the
    // others find their storage in place.
    if (m_HierarchyAccess.hierarchy == nullptr)
        RebuildTransformHierarchy();
    TransformAccess access = GetTransformAccess();
    if (mode == kDefaultAwakeFromLoad)
    {
        // In the default mode the loaded fields win: they overwrite what the record held, and the
        // change is flagged for the systems that listen.
        TransformHierarchy& record = *access.hierarchy;
        record.SetLocalTRSRaw(int32_t(access.index), m_LocalPosition, m_LocalRotation, m_LocalScale);
        uint64_t moved = KindSystems(TransformChangeKindBit(kChangePosition) | TransformChangeKindBit(kChangeRotation) |
                                     TransformChangeKindBit(kChangeScale));
        record.FlagSubtree(int32_t(access.index), moved | KindSystems(TransformChangeKindBit(kChangeLocalSelf)), moved);
        QueueHierarchyForDispatch();
    }
    if (!m_SceneRootLink.IsLinked() && m_Father == nullptr && !IsPersistent())
    {
        // There may be no scene to join, in which case the root stays unlinked and a later call
        // tries again.
        if (KolviScene* scene = TransformSceneService::Get().SceneForNewRoot())
        {
            LinkIntoSceneRoots(*scene);
            GameObject* gameObject = GetGameObjectPtr();
            if (gameObject != nullptr)
                TransformSceneService::Get().GameObjectSceneChanged(*gameObject, nullptr, scene);
        }
    }
}

// Brings the fields up to date from the record. Without storage there is nothing to do, as the
// fields are then the current values themselves.
void Transform::CopyStorageToSerializedFields()
{
    TransformAccess access = GetTransformAccess();
    if (access.hierarchy == nullptr)
        return;
    const TransformTRS& trs = access.hierarchy->localTRS[access.index];
    m_LocalPosition = trs.t;
    m_LocalRotation = trs.q;
    m_LocalScale = trs.s;
}

// The opposite direction, for values that have just been read. It flags no change and queues no
// dispatch itself; AwakeFromLoad does that separately.
void Transform::CopySerializedFieldsToStorage()
{
    TransformAccess access = GetTransformAccess();
    if (access.hierarchy == nullptr)
        return;
    access.hierarchy->SetLocalTRSRaw(int32_t(access.index), m_LocalPosition, m_LocalRotation, m_LocalScale);
}

// Without storage this can be skipped, because RebuildTransformHierarchy refreshes the interests
// when it gives a transform its first slot.
void Transform::RefreshTypeInterests()
{
    TransformAccess access = GetTransformAccess();
    if (access.hierarchy == nullptr)
        return;
    if (TransformChangeDispatch* dispatch = ChangeDispatch())
        dispatch->RefreshTypeInterest(*access.hierarchy, access.index);
    if (TransformHierarchyChangeDispatch* dispatch = TransformHierarchyChangeDispatch::Get())
        dispatch->RefreshTypeInterest(*access.hierarchy, access.index);
}

// --- Transfer ---

template <class TransferFunction> void Transform::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The record holds the live values, and the fields may lag behind it. Without this copy,
    // writing would store outdated values.
    if (transfer.IsWriting() && m_HierarchyAccess.hierarchy != nullptr)
        CopyStorageToSerializedFields();

    MathTransfer::Quaternion rotation{m_LocalRotation};
    MathTransfer::Vector3 position{m_LocalPosition};
    MathTransfer::Vector3 scale{m_LocalScale};
    transfer.Transfer(rotation, "m_LocalRotation");
    transfer.Transfer(position, "m_LocalPosition");
    transfer.Transfer(scale, "m_LocalScale");

    // With kDontTransferOwnerReference set, the father and child links are neither written nor
    // replaced, and just the local values are transferred.
    if ((transfer.GetFlags() & kDontTransferOwnerReference) == 0)
    {
        dynamic_array<PPtr<Transform>> children(kMemTempAlloc);
        children.resize_uninitialized(m_Children.size());
        for (size_t i = 0; i < m_Children.size(); ++i)
            children[i] = PPtr<Transform>(m_Children[i]);
        PPtr<Transform> father(m_Father);
        transfer.Transfer(children, "m_Children", TransferMetaFlags(kHideInEditorMask | kStrongPPtrMask));
        transfer.Transfer(father, "m_Father", kHideInEditorMask);
        // A remapping pass can change references just as a read does, so both write the results
        // back to the pointers. The links are taken as they come; CheckConsistency is where null
        // children and mismatches are sorted out.
        if (transfer.IsReading() || transfer.IsRemapPPtrTransfer())
        {
            NoteHierarchyStructureChange();
            m_Children.resize_uninitialized(children.size());
            for (size_t i = 0; i < children.size(); ++i)
                m_Children[i] = children[i].Dereference();
            m_Father = father.Dereference();
        }
    }

    // If storage already exists, what was read must reach it too, or the next write would copy the
    // old values back over the fields.
    if (transfer.IsReading() && m_HierarchyAccess.hierarchy != nullptr)
        CopySerializedFieldsToStorage();
}

// --- Consistency ---

Transform* Transform::FindFatherLoopEntry()
{
    // Two walkers up the father links, one twice as fast: they meet only inside a loop.
    Transform* slow = this;
    // Take T below A, with the fathers A to B, B to C and C to A. The walkers stand at A and B,
    // then B and A, then meet at C. Restarted from T and C, one step brings both to A, the entry.
    // A chain that ends in a null father gives null.
    Transform* fast = this;
    while (fast != nullptr && fast->m_Father != nullptr)
    {
        slow = slow->m_Father;
        fast = fast->m_Father->m_Father;
        if (slow == fast)
        {
            // From the start and from the meeting point, one step at a time, the walkers meet
            // where the chain enters the loop (this transform when it is on the loop).
            slow = this;
            while (slow != fast)
            {
                slow = slow->m_Father;
                fast = fast->m_Father;
            }
            return slow;
        }
    }
    return nullptr;
}

void Transform::BreakFatherLoop()
{
    // A father chain that comes back on itself would make every walk up the tree endless
    // (activity, roots, storage): the transform where the chain enters the loop becomes a
    // root, once, by whichever transform of the chain is checked first.
    Transform* entry = FindFatherLoopEntry();
    if (entry == nullptr)
        return;
    ErrorStringObject(
        Format("CheckConsistency: Transform '%s' is its own ancestor; it becomes a root", GameObjectName(entry))
            .c_str(),
        entry->GetInstanceID());
    // The entry is removed first because the list is reached through m_Father, which is cleared
    // next.
    RemoveFirst(entry->m_Father->m_Children, entry);
    entry->m_Father = nullptr;
}

void Transform::CheckConsistency()
{
    Super::CheckConsistency();
    NoteHierarchyStructureChange();

    // Non-finite values become 0 (then the rotation rule below makes an all-zero rotation the
    // identity), each field reported once.
    StoredValues::RepairNonFinite(*this,
                                  {StoredValues::Field("m_LocalRotation", m_LocalRotation, Quaternionf(0, 0, 0, 0)),
                                   StoredValues::Field("m_LocalPosition", m_LocalPosition, Vector3f::zero),
                                   StoredValues::Field("m_LocalScale", m_LocalScale, Vector3f::zero)});
    Quaternionf& q = m_LocalRotation;
    // A length close to 0 gives no usable direction, so such a rotation becomes the identity.
    // Others are scaled to length 1: (0, 0, 0, 2) has length 2 and becomes (0, 0, 0, 1). Lengths
    // already within the tolerance are left untouched.
    float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    if (length < 1e-5f)
        q = Quaternionf::identity();
    else if (!(std::fabs(length - 1.0f) < 1e-5f))
        q = Quaternionf(q.x / length, q.y / length, q.z / length, q.w / length);

    BreakFatherLoop();
    if (m_Father != nullptr)
    {
        // The father link is trusted over the father's list, and a missing entry is appended,
        // which makes this the last sibling. Left out, the transform would be missed by
        // RebuildTransformHierarchy, which descends through the child lists.
        bool listed = false;
        for (Transform* child : m_Father->m_Children)
            listed = listed || child == this;
        if (!listed)
            m_Father->m_Children.push_back(this);
    }

    // The index advances past entries that are kept. After an erase the next entry has slid into
    // position i, so the loop continues without a step.
    for (size_t i = 0; i < m_Children.size();)
    {
        Transform* child = m_Children[i];
        if (child == nullptr)
        {
            ErrorStringObject("CheckConsistency: Transform child can't be loaded", GetInstanceID());
            m_Children.erase(m_Children.begin() + i);
            continue;
        }
        // The child's own loop is broken first, so that a loop is repaired the same way
        // whichever of its transforms is checked first.
        child->BreakFatherLoop();
        // List and father link disagree. A child that names another father keeps it and the entry
        // here is dropped; the child's own check adds it to that father's list if needed.
        if (child->m_Father != this)
        {
            if (child->m_Father != nullptr)
            {
                ErrorStringObject("CheckConsistency: Transform child has another parent", child->GetInstanceID());
                m_Children.erase(m_Children.begin() + i);
                continue;
            }
            // A child that names no parent would break the tree's storage; the list that
            // holds it wins, unless taking it would close a loop (itself, or an ancestor).
            if (IsChildOf(*child))
            {
                const core::string message =
                    child == this ? Format("CheckConsistency: Transform '%s' lists itself as its child; the entry is "
                                           "removed",
                                           GameObjectName(this))
                                  : Format("CheckConsistency: Transform '%s' lists its ancestor '%s' as its child; the "
                                           "entry is removed",
                                           GameObjectName(this), GameObjectName(child));
                ErrorStringObject(message.c_str(), GetInstanceID());
                m_Children.erase(m_Children.begin() + i);
                continue;
            }
            child->m_Father = this;
        }
        bool removed = false;
        // Keeps the first entry, so the sibling position is that of the earliest mention: A, B, A
        // becomes A, B. A duplicate left in would be given two slots by RebuildTransformHierarchy.
        for (size_t j = i + 1; j < m_Children.size();)
        {
            if (m_Children[j] == child)
            {
                m_Children.erase(m_Children.begin() + j);
                removed = true;
            }
            else
                ++j;
        }
        if (removed)
            ErrorStringObject(
                "CheckConsistency: Transform child is linked multiple times to parent; removed extraneous links from "
                "parent",
                child->GetInstanceID());
        ++i;
    }
}

// --- Paths ---

Transform* Transform::FindRelativeTransformWithPath(const char* path, bool onlyActive)
{
    FindPathNestingScope scope;
    // Caps the recursion: beyond 2000 nested calls the search gives up and reports nothing found
    // instead of going deeper.
    if (g_FindPathNesting > 2000 || path == nullptr)
        return nullptr;
    // Also finishes a path with a trailing slash: "A/" enters A with an empty rest, which returns
    // A.
    if (*path == '\0')
        return this;
    // A leading slash makes the path absolute, so the search starts over from the active game
    // objects and ignores this transform. A double slash has the same effect, since "A//B" enters
    // A with "/B".
    if (*path == '/')
        return GameObject::FindByPath(path);

    const char* slash = std::strchr(path, '/');
    size_t length = slash != nullptr ? size_t(slash - path) : std::strlen(path);
    // Two dots climb to the father: "../B" looks for B among the father's children. On a root the
    // result is null.
    if (length == 2 && path[0] == '.' && path[1] == '.')
    {
        if (slash == nullptr)
            return m_Father;
        return m_Father != nullptr ? m_Father->FindRelativeTransformWithPath(slash + 1, onlyActive) : nullptr;
    }
    if (m_Children.empty())
        return nullptr;
    for (size_t i = 0; i < m_Children.size(); ++i)
    {
        Transform* child = m_Children[i];
        if (child == nullptr)
            continue;
        GameObject* gameObject = child->GetGameObjectPtr();
        if (gameObject == nullptr)
            continue;
        if (onlyActive && !gameObject->IsActive())
            continue;
        const char* name = gameObject->GetName();
        // Comparing the lengths first keeps the name "Arm" from matching the path part "Armor".
        // The comparison is case-sensitive.
        if (std::strlen(name) != length || std::strncmp(name, path, length) != 0)
            continue;
        if (slash == nullptr)
            return child;
        // Siblings may share a name, so a failed search below one of them moves on to the next.
        // With two children named A, "A/B" finds the B under the second if the first has none.
        if (Transform* found = child->FindRelativeTransformWithPath(slash + 1, false))
            return found;
    }
    return nullptr;
}

Transform* GameObject::FindByPath(const char* path)
{
    if (path == nullptr)
        return nullptr;
    // With a leading slash, the first name must belong to a transform without a parent; otherwise
    // an active object at a deeper level can start the path too. A lone "/" finds nothing.
    bool rootsOnly = false;
    if (*path == '/')
    {
        rootsOnly = true;
        ++path;
    }
    if (*path == '\0')
        return nullptr;
    std::vector<GameObject*> candidates;
    GameObject::GetActiveGameObjects(candidates);
    for (GameObject* gameObject : candidates)
    {
        const char* name = gameObject->GetName();
        size_t length = std::strlen(name);
        // Compares over the length of the object's name, not up to the first slash, so an object
        // whose own name contains a slash can match here.
        if (std::strncmp(path, name, length) != 0)
            continue;
        Transform* transform = gameObject->QueryComponent<Transform>();
        if (transform == nullptr)
            continue;
        if (rootsOnly && transform->GetParent() != nullptr)
            continue;
        // For the path "Arm/Hand" and an object named Arm, the rest is "/Hand", and "Hand" is then
        // searched below it. An empty rest means the object itself is the target.
        const char* rest = path + length;
        if (*rest == '/')
            ++rest;
        if (*rest == '\0')
            return transform;
        // If the rest is not found here, the next candidate is tried. Between several matches, the
        // order of the active objects decides.
        if (Transform* found = transform->FindRelativeTransformWithPath(rest, true))
            return found;
    }
    return nullptr;
}

// Searches depth first and tests this transform before its children, so a deep match under an
// early sibling beats a shallow one under a later sibling. A null name finds nothing.
Transform* Transform::FindChildByNameRecursive(const char* name)
{
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject != nullptr && name != nullptr && std::strcmp(gameObject->GetName(), name) == 0)
        return this;
    for (Transform* child : m_Children)
    {
        if (child == nullptr)
            continue;
        if (Transform* found = child->FindChildByNameRecursive(name))
            return found;
    }
    return nullptr;
}

core::string Transform::CalculateTransformPath(const Transform& transform, const Transform* root)
{
    // Names are gathered from the transform upwards and joined in reverse. For Head below Spine
    // below Hips, with Hips as root, the result is "Spine/Head". The root's own name is left out;
    // with a null root the path starts at the top of the tree, and a transform that is the root
    // itself gives an empty path.
    std::vector<const char*> names;
    for (const Transform* t = &transform; t != nullptr && t != root; t = t->m_Father)
        names.push_back(GameObjectName(t));
    core::string path;
    for (size_t i = names.size(); i-- > 0;)
        AppendTransformPath(path, names[i]);
    return path;
}

// The first name is added without a slash, so the result is a relative path and not one that
// FindRelativeTransformWithPath would treat as absolute.
void Transform::AppendTransformPath(core::string& path, const char* name)
{
    if (path.empty())
        path = name;
    else
    {
        path += "/";
        path += name;
    }
}

// Builds the storage for queued transforms that have none. GetRoot has to climb the father links
// for these, so loops must have been broken by CheckConsistency before this runs.
void EnsureTransformHierarchies(const AwakeFromLoadQueue& queue)
{
    for (const AwakeFromLoadQueue::Item& item : queue.GetQueue(AwakeFromLoadQueue::kTransformQueue))
    {
        Object* object = Object::IDToPointer(item.instanceID);
        // The queue holds IDs, not pointers: one may no longer lead to an object, or lead to one
        // that is not a Transform.
        if (object == nullptr || !object->IsDerivedFrom<Transform>())
            continue;
        Transform& transform = static_cast<Transform&>(*object);
        // One rebuild covers every transform of the root's tree.
        if (!transform.HasStorage())
            transform.GetRoot()->RebuildTransformHierarchy();
    }
}
