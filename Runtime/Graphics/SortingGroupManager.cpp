/*
 * Keeps sorting groups in a table addressed by index and threads the ones with pending work
 * through a circular list whose head node lives in the manager. A renderer's change arrives
 * through OnRendererSortingChanged, which finds the group by ID or by climbing the transforms and
 * moves it to the front of that list. Update runs the listed groups first and then writes the sort
 * data, so CopySortingData hands out the state of the last Update. Groups are held by plain
 * pointer and must be unregistered before they are destroyed.
 */
#include "Runtime/Graphics/SortingGroupManager.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Transform/Transform.h"

namespace
{
    SortingGroupManager* g_SortingGroupManager = nullptr;

    void UnlinkDirtyNode(SortingGroup::ListNode& node)
    {
        // Nodes in the circular list have no null neighbours, so a null next means "not listed"
        // and a repeated unlink does nothing.
        if (node.next == nullptr)
            return;
        node.previous->next = node.next;
        node.next->previous = node.previous;
        node.previous = nullptr;
        node.next = nullptr;
    }
} // namespace

void SortingGroup::RemoveFromDirtyList()
{
    UnlinkDirtyNode(m_ListNode);
}

SortingGroupManager::SortingGroupManager() : m_Groups(kMemDynamicArray), m_SortData(kMemDynamicArray)
{
    // An empty list is the head pointing at itself, which spares insertion and removal any null
    // checks.
    m_DirtyList.previous = &m_DirtyList;
    m_DirtyList.next = &m_DirtyList;
}

SortingGroupManager::~SortingGroupManager()
{
    while (m_DirtyList.next != &m_DirtyList)
        UnlinkDirtyNode(*m_DirtyList.next);
    // Register refuses a group that has an index, so a surviving group needs "none" again to join
    // another manager.
    for (SortingGroup* group : m_Groups)
        if (group != nullptr)
            group->index = kSortingGroupNone;
}

void SortingGroupManager::Update()
{
    if (m_Groups.empty())
        return;
    // A group's update takes it off the list: the next node is read before each call.
    for (SortingGroup::ListNode* node = m_DirtyList.next; node != &m_DirtyList;)
    {
        // A group not yet listed that is marked during the walk enters at the front, behind the
        // walk, and waits for the next Update.
        SortingGroup::ListNode* next = node->next;
        node->owner->UpdateSortingGroup();
        node = next;
    }
    m_SortData.resize_initialized(m_Groups.size(), SortingGroupData{Vector3f(0, 0, 0), Vector3f(0, 0, 0), 0});
    for (size_t i = 0; i < m_Groups.size(); ++i)
    {
        const SortingGroup* group = m_Groups[i];
        // Nested groups sort inside their root: their entries keep what they held.
        if (group == nullptr || group->enclosingGroupIndex != kSortingGroupNone)
            continue;
        // Root entries are rewritten whether or not the group was dirty, so a moved group needs no
        // marking for its position to arrive here.
        m_SortData[i] = SortingGroupData{group->GetGroupPosition(), Vector3f(1, 1, 1),
                                         MakeSortingGroupKey(group->sortingLayerValue, group->sortingOrder)};
    }
}

void SortingGroupManager::CopySortingData(dynamic_array<SortingGroupData>& destination) const
{
    destination.assign(m_SortData.begin(), m_SortData.end());
}

void SortingGroupManager::MoveToFront(SortingGroup& group)
{
    SortingGroup::ListNode& node = group.GetListNode();
    if (m_DirtyList.next == &node)
        return;
    // Unlinking first keeps a group listed once: with b, a in the list, marking a gives a, b.
    UnlinkDirtyNode(node);
    node.previous = &m_DirtyList;
    node.next = m_DirtyList.next;
    // Must come before the head's next changes, as that still names the old first node; in an
    // empty list it is the head itself.
    m_DirtyList.next->previous = &node;
    m_DirtyList.next = &node;
}

void SortingGroupManager::MarkDirty(SortingGroup& group)
{
    group.dirty = 1;
    // An unregistered group stays unlisted, because Unregister returns early for it and would not
    // unlink it.
    if (group.index != kSortingGroupNone)
        MoveToFront(group);
}

void SortingGroupManager::SetGroupDirty(uint32_t index)
{
    if (index == kSortingGroupNone || index >= m_Groups.size() || m_Groups[index] == nullptr)
        return;
    MarkDirty(*m_Groups[index]);
}

void SortingGroupManager::Register(SortingGroup& group)
{
    if (group.index != kSortingGroupNone)
        return;
    group.index = uint32_t(m_Groups.size());
    m_Groups.push_back(&group);
}

void SortingGroupManager::Unregister(SortingGroup& group)
{
    if (group.index == kSortingGroupNone || group.index >= m_Groups.size() || m_Groups[group.index] != &group)
        return;
    group.RemoveFromDirtyList();
    // Indices are the renderers' IDs: the slot stays, empty, while later groups keep theirs.
    m_Groups[group.index] = nullptr;
    group.index = kSortingGroupNone;
    // Only trailing empty slots go. With groups 0, 1, 2, removing 1 keeps the count at 3; removing
    // 2 then drops both slots, and the next group gets index 1.
    while (!m_Groups.empty() && m_Groups.back() == nullptr)
        m_Groups.pop_back();
    // This only shrinks; growth is left to Update, which fills new entries with zeros.
    if (m_SortData.size() > m_Groups.size())
        m_SortData.resize_uninitialized(m_Groups.size());
}

dynamic_array<SortingGroup*> SortingGroupManager::GetDirtyGroups() const
{
    dynamic_array<SortingGroup*> groups(kMemDynamicArray);
    for (const SortingGroup::ListNode* node = m_DirtyList.next; node != &m_DirtyList; node = node->next)
        groups.push_back(node->owner);
    return groups;
}

void CreateSortingGroupManager()
{
    if (g_SortingGroupManager == nullptr)
        g_SortingGroupManager = KOLVI_NEW(SortingGroupManager, kMemManager)();
}

void DestroySortingGroupManager()
{
    KOLVI_DELETE(g_SortingGroupManager, kMemManager);
}

SortingGroupManager* GetSortingGroupManager()
{
    return g_SortingGroupManager;
}

void UpdateSortingGroups()
{
    if (g_SortingGroupManager != nullptr)
        g_SortingGroupManager->Update();
}

SortingGroup* FindSortingGroupInParents(Renderer& renderer)
{
    SortingGroupManager* manager = g_SortingGroupManager;
    GameObject* gameObject = renderer.GetGameObjectPtr();
    if (manager == nullptr || gameObject == nullptr || manager->GetGroupCount() == 0)
        return nullptr;
    Transform* transform = gameObject->QueryComponent<Transform>();
    while (gameObject != nullptr)
    {
        // A registered group is the only kind the registry knows; one that is disabled or
        // inactive lets the search continue above it.
        for (uint32_t i = 0; i < manager->GetGroupCount(); ++i)
        {
            SortingGroup* group = manager->GetGroup(i);
            if (group != nullptr && group->GetGroupGameObject() == gameObject && group->IsGroupEnabledAndActive())
                return group;
        }
        // Both pointers turn null above the topmost transform, which ends the loop.
        transform = transform != nullptr ? transform->GetParent() : nullptr;
        gameObject = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
    }
    return nullptr;
}

void ClearRendererSortingGroups(Renderer& renderer)
{
    // A renderer keeps one sorting entry.
    renderer.SetSortingGroupID(kSortingGroupNone);
}

void OnRendererSortingChanged(Renderer& renderer)
{
    // A renderer with an ID marks that group without a search. One without an ID marks the group
    // found above it, and its ID is not written here.
    const uint32_t id = renderer.GetSortingGroupID();
    if (id == kSortingGroupNone)
    {
        SortingGroup* group = FindSortingGroupInParents(renderer);
        if (group == nullptr)
            ClearRendererSortingGroups(renderer);
        else if (g_SortingGroupManager != nullptr)
            g_SortingGroupManager->MarkDirty(*group);
        return;
    }
    if (g_SortingGroupManager != nullptr)
        g_SortingGroupManager->SetGroupDirty(id);
}
