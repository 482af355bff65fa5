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

// The level-of-detail selection of a culling pass as culling reads it (the "scene masks"):
// per LOD data set, one byte per LOD group naming the levels shown (bit i = level i). A
// node's lodDataIndex picks the set, its LOD group index (flags bits 0-27) the byte, and its
// lodMask must share a bit with that byte; group index 0 takes no part in the test.
struct SceneMaskArray
{
    const uint8_t* masks = nullptr;
    uint32_t count = 0;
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
    // Bit 18 of the renderer's flags (dynamic occludee); the flag the list splitter reads.
    uint8_t rendererFlag = 1;
    uint32_t flags = 0;

    uint32_t GetLODGroupIndex() const { return flags & kSceneNodeLODGroupMask; }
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
