#pragma once
// Render nodes of sprite renderers and their drawing.
//
// Preparation (main thread and job workers) turns each visible sprite renderer into one
// node whose type data is a SpriteRenderNodeData carved from the queue's pages: it holds a
// reference on the mesh chosen for drawing (and on the secondary-texture sheet when it has
// properties) until the queue is cleared. A worker defers renderers whose render data or
// materials are not ready to the main thread, which prepares (and uploads) them, and those
// whose mesh is not one indexed sub-mesh, which the main thread reports once and skips.
// These nodes keep the renderer's probe data and ask for instancing; a node asked for alone
// (SpriteRenderer::AddAsRenderNode) takes neither. A node's mesh ID is the sprite's ID, with
// the renderer's added when it draws its own sliced or tiled mesh.
//
// Drawing alone: the sprite's vertices are copied into the device's dynamic vertex buffer with
// the renderer's flips applied and its colour written into a colour channel added for
// shaders that want one (sprite meshes carry none), then drawn with the world matrix the
// render loop set for the node. "_RendererColor" and "_Flip" are set to neutral values,
// since the copy already applied both.
//
// Threading: preparation as above; drawing on the thread that runs the render loop.

#include "Runtime/Graphics/Mesh/MeshBuffers.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Color.h"

#include <cstdint>

class RenderNodeQueue;
class ShaderPropertySheet;
class SharedMeshData;
class SpriteRenderer;
class VertexFormat;
struct InstancingPreparedDraw;
struct RenderNode;
struct RenderNodeBatch;
struct RenderNodePrepareContext;

struct SpriteRenderNodeData
{
    SharedMeshData* mesh;
    ColorRGBAf color;
    uint8_t flipX;
    uint8_t flipY;
    int32_t maskInteraction;
    ShaderPropertySheet* properties;
    VertexFormat* vertexFormat;
    MeshDrawBuffers buffers;
};

// Registers the main-thread and worker preparation of renderer type 3 (class start-up).
void RegisterSpriteRendererPrepareCallbacks();
// The sprite renderers' node preparation over a run of the context.
void PrepareSpriteRendererNodes(RenderNodePrepareContext& context, bool threaded);

// Draws a sprite node through the dynamic vertex buffer (the render loops' draw hook).
void DrawSpriteNode(const RenderNode& node, int materialIndex, uint32_t channelMask);
// Draws a run of sprite nodes sharing the pass (the render loops' batch hook): instanced
// through the pass's instancing batcher, or in dynamic batches of small sprites written by
// geometry jobs, or node by node.
void DrawSpriteNodeBatch(RenderNodeQueue& queue, const RenderNodeBatch& batch, uint32_t channelMask);
// One dynamic batch of the sprite nodes at `nodeIndices` (world-space copies with the flips
// and colours applied); returns the draws issued.
int DrawSpritesBatched(RenderNodeQueue& queue, const uint32_t* nodeIndices, size_t count, uint32_t channelMask);
// The instancing batcher's preparation of a sprite node: its own GPU buffers, the default
// stream for channels the sprite lacks, and the range of its sub-mesh.
bool PrepareSpriteInstanceDraw(const RenderNode& node, uint32_t channelMask, int subMesh, InstancingPreparedDraw& out);
// Releases the node's mesh and sheet references (the queue's cleanup hook).
void ReleaseSpriteRenderNodeData(RenderNodeQueue& queue, uint32_t nodeIndex);

// The renderer colour as the device takes it: red, green and blue to linear when the
// project is linear, each clamped to 0..1, scaled to 0..255 and rounded; RGBA byte order.
uint32_t PackSpriteColor(const ColorRGBAf& color);
// Node bounds centred on the sprite's pivot (sort point "pivot"): simple mode uses the
// sprite's pivot-centred bounds; sliced and tiled scale the draw-mode box around the
// (flipped) pivot.
AABB CalculateSpritePivotBounds(const SpriteRenderer& renderer);
// Stores local bounds in the node and recomputes its world bounds from its world matrix.
void SetNodeLocalAABB(RenderNode& node, const AABB& local);
