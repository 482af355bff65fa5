#pragma once
// SortingGroupManager: the engine-wide registry of sorting groups (a group makes the
// renderers of its subtree sort as one unit at its position, layer and order). It keeps
// the registered groups by index (a group's index is its sorting-group ID), the groups
// whose renderers must be re-sorted (a circular list threaded through the groups), and the
// per-group sort data that culling copies each frame; renderers report to it when their
// sorting changes.
//
// No component of this build is a sorting group, so nothing registers one: the table
// stays empty, the update returns at once and every renderer's entries are "none". The
// group interface below is what such a component implements; the manager, the renderers
// and culling need no change when one is added.
//
// Storage: one manager from CreateSortingGroupManager to DestroySortingGroupManager (the
// renderer module's start-up and shutdown). The manager does not own its groups: a group
// leaves the registry (Unregister) before it goes.
// Threading: main thread (renderer callbacks, the frame's update, culling's copy).

#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

class GameObject;
class Renderer;

// Sorting-group ID of a renderer entry outside every group (20 bits).
const uint32_t kSortingGroupNone = 0xFFFFFu;

// What culling receives of one group.
struct SortingGroupData
{
    Vector3f position;
    Vector3f extents;
    uint32_t sortKey;
};

// The sort key of a layer value and order: compared as unsigned numbers, keys order by
// layer, then by order, both as signed values.
inline uint32_t MakeSortingGroupKey(int16_t layerValue, int16_t order)
{
    return ((uint32_t(int32_t(layerValue) + 32768) & 0xFFFFu) << 16) | uint32_t(int32_t(order) + 32768);
}

// The part of a sorting-group component the manager reads and calls.
class SortingGroup
{
  public:
    struct ListNode
    {
        ListNode* previous = nullptr;
        ListNode* next = nullptr;
        SortingGroup* owner = nullptr;
    };

    SortingGroup() { m_ListNode.owner = this; }
    virtual ~SortingGroup() = default;
    SortingGroup(const SortingGroup&) = delete;
    SortingGroup& operator=(const SortingGroup&) = delete;

    // The per-frame update of a dirty group: re-sorts its renderers and leaves the dirty list.
    virtual void UpdateSortingGroup() = 0;
    virtual bool IsGroupEnabledAndActive() const = 0;
    virtual GameObject* GetGroupGameObject() const = 0;
    // The world position of the group's transform.
    virtual Vector3f GetGroupPosition() const = 0;

    int16_t sortingLayerValue = 0;
    int16_t sortingOrder = 0;
    uint8_t dirty = 0;
    // The enclosing group's index (kSortingGroupNone: a root group).
    uint32_t enclosingGroupIndex = kSortingGroupNone;
    // This group's index in the manager (kSortingGroupNone: not registered).
    uint32_t index = kSortingGroupNone;

    ListNode& GetListNode() { return m_ListNode; }
    bool IsInDirtyList() const { return m_ListNode.next != nullptr; }
    // Leaves the dirty list (nothing when not in it).
    void RemoveFromDirtyList();

  private:
    ListNode m_ListNode;
};

class SortingGroupManager
{
  public:
    SortingGroupManager();
    ~SortingGroupManager();
    SortingGroupManager(const SortingGroupManager&) = delete;
    SortingGroupManager& operator=(const SortingGroupManager&) = delete;

    // Runs every dirty group's update, then rebuilds the root groups' sort data; nothing
    // without groups.
    void Update();
    // Resizes `destination` to the sort data and copies it.
    void CopySortingData(dynamic_array<SortingGroupData>& destination) const;
    // Marks a registered group dirty and puts it first in the dirty list; "none" and
    // indices at or beyond the group count are ignored.
    void SetGroupDirty(uint32_t index);
    // Sets a group's dirty byte and, when it is registered, puts it first in the dirty list.
    void MarkDirty(SortingGroup& group);

    // A group component's registration: the next index, and back to "none".
    void Register(SortingGroup& group);
    void Unregister(SortingGroup& group);

    size_t GetGroupCount() const { return m_Groups.size(); }
    SortingGroup* GetGroup(uint32_t index) const { return index < m_Groups.size() ? m_Groups[index] : nullptr; }
    const dynamic_array<SortingGroupData>& GetSortData() const { return m_SortData; }
    // The dirty groups, first to last (tests).
    dynamic_array<SortingGroup*> GetDirtyGroups() const;

  private:
    void MoveToFront(SortingGroup& group);

    dynamic_array<SortingGroup*> m_Groups;
    dynamic_array<SortingGroupData> m_SortData;
    SortingGroup::ListNode m_DirtyList;
};

void CreateSortingGroupManager();
void DestroySortingGroupManager();
// The manager, or null outside start-up and shutdown.
SortingGroupManager* GetSortingGroupManager();
// The frame's sorting-groups update (the player loop's step): the manager's update while
// one exists.
void UpdateSortingGroups();

// The renderer recomputed its sorting key and its group must be re-evaluated (or it already
// belongs to one): finds the enclosing group of a renderer without one, else marks its own
// group dirty.
void OnRendererSortingChanged(Renderer& renderer);
// The nearest enabled, active and registered group on the renderer's game object or an
// ancestor; null when there is none.
SortingGroup* FindSortingGroupInParents(Renderer& renderer);
// Every sorting entry of the renderer to "none".
void ClearRendererSortingGroups(Renderer& renderer);
