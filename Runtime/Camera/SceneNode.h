#pragma once
// SceneNode: the culling record of one renderer, as the renderer scene and the
// intermediate-renderer lists keep it, parallel to an array of world bounds (AABB) with
// the same index. Culling jobs read these arrays; only the main thread writes them.

#include <cstdint>

class BaseRenderer;

enum SceneNodeFlagBits : uint32_t
{
    kSceneNodeLODGroupMask = 0x0FFFFFFFu,
    // The renderer's game object handles "OnWillRenderObject".
    kSceneNodeWillRenderBit = 1u << 28,
    // Removal is queued: the node stays in place for culling but is never visible.
    kSceneNodeRemovalPendingBit = 1u << 29,
    kSceneNodeShadowCastingShift = 30,
    kSceneNodeShadowCastingMask = 0x3u << kSceneNodeShadowCastingShift,
};

struct SceneNode
{
    // Null for an emptied static slot or a placeholder (never visible).
    BaseRenderer* renderer = nullptr;
    uint32_t layer = 0;
    // Scratch index while the static part is rebuilt; -1 otherwise.
    int32_t sortTarget = -1;
    int16_t lodDataIndex = 0;
    uint8_t lodMask = 0;
    // Bit 18 of the renderer's flags (dynamic occludee).
    uint8_t rendererFlag = 1;
    uint32_t flags = 0;

    uint32_t GetShadowCastingMode() const { return flags >> kSceneNodeShadowCastingShift; }
    void SetShadowCastingMode(uint32_t mode)
    {
        flags = (flags & ~kSceneNodeShadowCastingMask) | ((mode & 3u) << kSceneNodeShadowCastingShift);
    }
    void SetWillRender(bool willRender)
    {
        flags = willRender ? (flags | kSceneNodeWillRenderBit) : (flags & ~kSceneNodeWillRenderBit);
    }
};
static_assert(sizeof(SceneNode) == 24, "culling streams 24-byte scene nodes");
