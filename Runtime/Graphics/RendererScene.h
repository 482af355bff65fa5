#pragma once
// RendererScene: the one engine-wide, flat store of every component renderer culling can
// see, plus the global list of one-frame (intermediate) renderers.
//
// Storage: three parallel arrays (DynamicArray label) indexed by SceneHandle: scene nodes,
// world bounds and visibility bytes. A renderer owns exactly one slot while it is in the
// scene and stores its handle; the scene keeps that stored handle correct whenever it moves
// a node (removal swaps the last node into the freed slot). Nodes [0, staticCount) would be
// the static part ordered by occlusion data; no occlusion data exists here, so staticCount
// is 0 and every node is dynamic.
//
// A new node's bounds slot starts as an empty box at the origin (centre 0, extents 0) until
// the renderer's first bounds update writes it, so a node is never culled (or kept) by
// whatever bytes the slot held before.
//
// Threading: all changes on the main thread. Culling jobs read the node and bounds arrays
// between the start and the end of a camera's culling; during that time (and while
// visibility callbacks run) the owner holds a prevent section (SetPreventAddRemoveRenderer)
// and additions and removals are queued, applied later by ApplyPendingAddRemoveNodes.
// Ownership: the scene never owns component renderers; it owns the intermediate renderers
// of its global list.

#include "Runtime/Graphics/IntermediateRenderer.h"
#include "Runtime/Graphics/SceneNode.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

class Renderer;

typedef int32_t SceneHandle;
const SceneHandle kInvalidSceneHandle = -1;

// One visible list of a culling pass: indices into its renderer source, ascending.
struct IndexList
{
    int32_t* indices = nullptr;
    int32_t size = 0;
    int32_t reserved = 0;
};

// The renderer sources of a culling pass, in list order.
enum RendererCullingListIndex
{
    kCullingListStaticScene = 0,
    kCullingListDynamicScene = 1,
    kCullingListGlobalIntermediate = 2,
    kCullingListCameraIntermediate = 3,
    kCullingListExtension0 = 4,
    // Never prepared into render nodes.
    kCullingListExtension1 = 5,
    kCullingListFixedCount = 6,
};

enum SceneVisibilityBits : uint8_t
{
    kVisibleThisFrame = 1,
    kVisiblePreviousFrame = 2,
    kBecameVisibleSent = 4,
};

class RendererScene
{
  public:
    RendererScene();
    ~RendererScene();
    RendererScene(const RendererScene&) = delete;
    RendererScene& operator=(const RendererScene&) = delete;

    // A new node for the renderer (its layer, an empty bounds box, visibility 0) and its
    // index; while prevented the renderer is queued instead and -1 comes back.
    SceneHandle AddRenderer(Renderer* renderer);
    // The renderer the node held (null for a placeholder). A handle outside [0, count) logs
    // "Invalid SceneHandle" and changes nothing. While prevented the node stays in place
    // with its removal-pending bit and the handle is queued (once).
    Renderer* RemoveRenderer(SceneHandle handle);
    // Forgets a queued addition of the renderer (it is being destroyed or deactivated).
    void CancelPendingAdd(Renderer* renderer);
    // Enter (true) or leave (false) a section in which nodes must not move; also locks the
    // global intermediate list. Sections nest.
    void SetPreventAddRemoveRenderer(bool enter);
    bool IsPreventingAddRemove() const { return m_PreventAddRemove != 0; }
    // Applies the queued additions and removals (removals in descending handle order).
    void ApplyPendingAddRemoveNodes();
    void ApplyPendingChangesAndRebuildStatic();

    // After a camera's scene culling: marks the visible nodes of lists 0 (static) and 1
    // (dynamic, relative to the dynamic start) and sends became-visible once per frame.
    void NotifyVisible(const IndexList* lists, int listCount);
    // Once per frame: became-invisible for nodes seen last frame and not this one; ages the
    // visibility bytes; applies the queues.
    void NotifyInvisible();

    // ---- culling input ----
    size_t GetNodeCount() const { return m_Nodes.size(); }
    size_t GetStaticObjectCount() const { return m_StaticCount; }
    size_t GetDynamicObjectCount() const { return m_Nodes.size() - m_StaticCount; }
    const SceneNode* GetStaticSceneNodes() const { return m_Nodes.data(); }
    const AABB* GetStaticBoundingBoxes() const { return m_Bounds.data(); }
    const SceneNode* GetDynamicSceneNodes() const { return m_Nodes.data() + m_StaticCount; }
    const AABB* GetDynamicBoundingBoxes() const { return m_Bounds.data() + m_StaticCount; }
    uint64_t GetOcclusionDataHandle() const { return 0; }
    const void* GetStaticVisibilityBuffer() const { return nullptr; }
    IntermediateRenderers& GetIntermediateRenderers() { return m_Intermediate; }
    // Destroys the global intermediate renderers.
    void ClearIntermediateRenderers() { m_Intermediate.Resize(0); }

    // ---- renderer access (main thread) ----
    SceneNode& GetNode(SceneHandle handle) { return m_Nodes[size_t(handle)]; }
    const SceneNode& GetNode(SceneHandle handle) const { return m_Nodes[size_t(handle)]; }
    AABB& GetBounds(SceneHandle handle) { return m_Bounds[size_t(handle)]; }
    // The bounds array the renderer update callbacks write into (index = handle).
    AABB* GetBoundsArray() { return m_Bounds.data(); }
    uint8_t GetVisibility(SceneHandle handle) const { return m_Visibility[size_t(handle)]; }
    bool HasPendingAdd(const Renderer* renderer) const;
    size_t GetPendingRemovalCount() const { return m_PendingRemovals.size(); }

  private:
    struct PendingAdd
    {
        Renderer* renderer;
        uint8_t addBeforeRemovals;
    };
    void RefreshPending(bool addBeforeRemovals);

    IntermediateRenderers m_Intermediate;
    dynamic_array<PendingAdd> m_PendingAdds;
    dynamic_array<int32_t> m_PendingRemovals;
    dynamic_array<SceneNode> m_Nodes;
    dynamic_array<AABB> m_Bounds;
    dynamic_array<uint8_t> m_Visibility;
    size_t m_StaticCount = 0;
    int32_t m_PreventAddRemove = 0;
    bool m_StaticLayoutChanged = false;
};

// The scene (created on first use and at start-up, destroyed at runtime cleanup).
RendererScene& GetRendererScene();
RendererScene* GetRendererSceneIfExists();
