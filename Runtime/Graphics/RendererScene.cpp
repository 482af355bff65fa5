/*
 * Keeps the renderers in parallel node, bounds and visibility arrays, where a handle is the index
 * into all three. Additions append and removals fill the gap with the last node, so handles change
 * and the moved renderer is told its new one. While the prevent count is above zero, both
 * operations go to queues that ApplyPendingAddRemoveNodes works off later. Culling results arrive
 * through a global callback into NotifyVisible, and NotifyInvisible closes the cycle once per
 * frame.
 */
#include "Runtime/Graphics/RendererScene.h"

#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/RuntimeStatic.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Logging/LogAssert.h"

#include <algorithm>

namespace
{
    RuntimeStatic<RendererScene> s_RendererScene(kMemRenderer);

    // The culling pass raises this with its visible lists (list 0 static, 1 dynamic).
    void NotifyVisibleAfterCulling(void* visibleLists, const void*)
    {
        if (visibleLists != nullptr)
            GetRendererScene().NotifyVisible(static_cast<const IndexList*>(visibleLists), 2);
    }

    const AABB kEmptyBounds(Vector3f::zero, Vector3f::zero);

    // A node whose removal is queued may name a renderer that is already destroyed (its
    // owner only forgot the handle): it gets no more notifications.
    bool IsLiveNode(const SceneNode& node)
    {
        return node.renderer != nullptr && (node.flags & kSceneNodeRemovalPendingBit) == 0;
    }
} // namespace

RendererScene& GetRendererScene()
{
    return *s_RendererScene.Get();
}

RendererScene* GetRendererSceneIfExists()
{
    return s_RendererScene.GetIfExists();
}

RendererScene::RendererScene()
    : m_PendingAdds(kMemDynamicArray), m_PendingRemovals(kMemDynamicArray), m_Nodes(kMemDynamicArray),
      m_Bounds(kMemDynamicArray), m_Visibility(kMemDynamicArray)
{
    GlobalCallbacks::Get().afterSceneCulling.Register(&NotifyVisibleAfterCulling);
}

RendererScene::~RendererScene()
{
    m_Intermediate.Resize(0);
    GlobalCallbacks::Get().afterSceneCulling.Unregister(&NotifyVisibleAfterCulling);
    // Renderers still registered forget their node so that a later scene starts clean (a
    // node waiting for removal may name a renderer that is gone).
    for (SceneNode& node : m_Nodes)
    {
        if (IsLiveNode(node))
            static_cast<Renderer*>(node.renderer)->SetSceneHandleInternal(kInvalidSceneHandle);
    }
}

SceneHandle RendererScene::AddRenderer(Renderer* renderer)
{
    if (m_PreventAddRemove != 0)
    {
        PendingAdd* entry = nullptr;
        for (PendingAdd& pending : m_PendingAdds)
        {
            if (pending.renderer == renderer)
            {
                entry = &pending;
                break;
            }
        }
        // A renderer keeps a single live entry however often it is added during one section, so
        // the apply step refreshes it once.
        if (entry == nullptr)
        {
            m_PendingAdds.push_back(PendingAdd{renderer, 1});
            entry = &m_PendingAdds.back();
        }
        entry->addBeforeRemovals = 1;
        // Re-added while its old node still waits for removal: add after the removals.
        for (int32_t handle : m_PendingRemovals)
        {
            // Compares pointers without following the node's one, since a node waiting for removal
            // may name a destroyed renderer.
            if (m_Nodes[size_t(handle)].renderer == static_cast<BaseRenderer*>(renderer))
                entry->addBeforeRemovals = 0;
        }
        return kInvalidSceneHandle;
    }
    SceneNode node;
    node.renderer = renderer;
    node.layer = uint32_t(renderer->GetLayer());
    const SceneHandle handle = SceneHandle(m_Nodes.size());
    // The three arrays must grow together; a missing push would shift every later handle against
    // its bounds or visibility.
    m_Nodes.push_back(node);
    m_Bounds.push_back(kEmptyBounds);
    m_Visibility.push_back(0);
    return handle;
}

Renderer* RendererScene::RemoveRenderer(SceneHandle handle)
{
    if (handle < 0 || size_t(handle) >= m_Nodes.size())
    {
        // The scene's own source name, as the message has always carried it.
        DebugStringToFile("Invalid SceneHandle", "Runtime/Camera/RendererScene", 0, kLogMessageFlagError);
        return nullptr;
    }
    SceneNode& node = m_Nodes[size_t(handle)];
    Renderer* removed = static_cast<Renderer*>(node.renderer);
    if (m_PreventAddRemove != 0)
    {
        // Cancels a queued add whose renderer still holds this handle. The test reads through the
        // queued pointer, so a renderer being destroyed has to leave the queue through
        // CancelPendingAdd first.
        for (PendingAdd& pending : m_PendingAdds)
        {
            if (pending.renderer != nullptr && pending.renderer->GetSceneHandle() == handle)
                pending.renderer = nullptr;
        }
        node.flags |= kSceneNodeRemovalPendingBit;
        if (std::find(m_PendingRemovals.begin(), m_PendingRemovals.end(), handle) == m_PendingRemovals.end())
            m_PendingRemovals.push_back(handle);
        return removed;
    }
    // A static slot is blanked instead of filled, because moving a node into it would break the
    // static order. With m_StaticCount at 0 this branch is not taken.
    if (size_t(handle) < m_StaticCount)
    {
        m_Visibility[size_t(handle)] = 0;
        node.renderer = nullptr;
        return removed;
    }
    const size_t last = m_Nodes.size() - 1;
    // With four nodes, removing handle 1 copies node 3 into slot 1, tells its renderer that its
    // handle is now 1, and pops slot 3. Removing the last node needs no copy.
    if (size_t(handle) != last && m_Nodes[last].renderer != nullptr)
    {
        m_Nodes[size_t(handle)] = m_Nodes[last];
        m_Bounds[size_t(handle)] = m_Bounds[last];
        m_Visibility[size_t(handle)] = m_Visibility[last];
        static_cast<Renderer*>(m_Nodes[size_t(handle)].renderer)->SetSceneHandleInternal(handle);
    }
    m_Nodes.pop_back();
    m_Bounds.pop_back();
    m_Visibility.pop_back();
    return removed;
}

void RendererScene::CancelPendingAdd(Renderer* renderer)
{
    for (PendingAdd& pending : m_PendingAdds)
    {
        // Blanks the entry instead of erasing it, so a RefreshPending walk in progress keeps its
        // index.
        if (pending.renderer == renderer)
            pending.renderer = nullptr;
    }
}

bool RendererScene::HasPendingAdd(const Renderer* renderer) const
{
    for (const PendingAdd& pending : m_PendingAdds)
    {
        if (pending.renderer == renderer)
            return true;
    }
    return false;
}

void RendererScene::SetPreventAddRemoveRenderer(bool enter)
{
    // Every enter needs its leave. Leaving does not apply the queues; that takes a separate call
    // once the count is back to 0.
    const int delta = enter ? 1 : -1;
    m_PreventAddRemove += delta;
    m_Intermediate.AddLock(delta);
}

void RendererScene::RefreshPending(bool addBeforeRemovals)
{
    // A refresh may queue nothing new (the scene is not prevented now), but it may cancel
    // later entries; walk by index over the array as it stands.
    for (size_t i = 0; i < m_PendingAdds.size(); ++i)
    {
        PendingAdd entry = m_PendingAdds[i];
        if (entry.renderer == nullptr || (entry.addBeforeRemovals != 0) != addBeforeRemovals)
            continue;
        entry.renderer->RefreshSceneRegistration(0);
    }
}

void RendererScene::ApplyPendingAddRemoveNodes()
{
    if (m_PreventAddRemove != 0)
        return;
    RefreshPending(true);
    if (!m_PendingRemovals.empty())
    {
        dynamic_array<int32_t> removals(kMemTempAlloc);
        removals.swap(m_PendingRemovals);
        std::sort(removals.begin(), removals.end());
        // Goes from the highest handle down, so the last node moved into a gap is not itself
        // waiting for removal. With nodes 0 to 2 and removals 0 and 2, slot 2 is popped first and
        // node 1 then moves to 0. Ascending order would move node 2, whose renderer may be gone,
        // and leave handle 2 out of range.
        for (size_t i = removals.size(); i-- > 0;)
        {
            const int32_t handle = removals[i];
            if (size_t(handle) < m_Nodes.size())
                m_Nodes[size_t(handle)].flags &= ~kSceneNodeRemovalPendingBit;
            RemoveRenderer(handle);
        }
    }
    RefreshPending(false);
    m_PendingAdds.clear_dealloc();
}

void RendererScene::ApplyPendingChangesAndRebuildStatic()
{
    ApplyPendingAddRemoveNodes();
    // No occlusion data exists, so the static part is never rebuilt; the flag is only
    // cleared to keep its meaning.
    m_StaticLayoutChanged = false;
}

void RendererScene::NotifyVisible(const IndexList* lists, int listCount)
{
    if (listCount > 0)
    {
        for (int32_t i = 0; i < lists[0].size; ++i)
        {
            const int32_t v = lists[0].indices[i];
            if (v >= 0 && size_t(v) < m_StaticCount)
                m_Visibility[size_t(v)] |= kVisibleThisFrame;
        }
    }
    if (listCount > 1)
    {
        for (int32_t i = 0; i < lists[1].size; ++i)
        {
            const size_t v = m_StaticCount + size_t(lists[1].indices[i]);
            // A negative index wraps in the unsigned sum above, so the raw value is tested too.
            if (lists[1].indices[i] >= 0 && v < m_Nodes.size())
                m_Visibility[v] |= kVisibleThisFrame;
        }
    }
    SetPreventAddRemoveRenderer(true);
    for (size_t i = 0; i < m_Nodes.size(); ++i)
    {
        // Only a byte of exactly 1 gets a notice. It then becomes 5, so a second camera in the
        // frame sends nothing, and 3 means the renderer was already visible last frame.
        if (m_Visibility[i] != kVisibleThisFrame || !IsLiveNode(m_Nodes[i]))
            continue;
        m_Visibility[i] |= kBecameVisibleSent;
        static_cast<Renderer*>(m_Nodes[i].renderer)->RendererBecameVisible();
    }
    SetPreventAddRemoveRenderer(false);
}

void RendererScene::NotifyInvisible()
{
    // Holds the nodes still while callbacks run: a callback that disables a renderer would
    // otherwise swap nodes under the loop index.
    SetPreventAddRemoveRenderer(true);
    for (size_t i = 0; i < m_Nodes.size(); ++i)
    {
        if (m_Visibility[i] == kVisiblePreviousFrame && IsLiveNode(m_Nodes[i]))
            static_cast<Renderer*>(m_Nodes[i].renderer)->RendererBecameInvisible();
        // Ages the byte: 5 or 3 becomes 2, and an unseen 2 becomes 0 after its notice. The shift
        // also drops the sent bit, which allows a new became-visible later.
        m_Visibility[i] = uint8_t((m_Visibility[i] & kVisibleThisFrame) << 1);
    }
    SetPreventAddRemoveRenderer(false);
    // Comes after leaving the section, since the apply returns at once while the count is above 0,
    // as it still is inside an outer section.
    ApplyPendingAddRemoveNodes();
}
