#pragma once
// The depth and replacement passes: objects drawn with shaders other than their forward
// passes. The depth pass draws opaque objects (queue 2500 or less) with their shadow-caster
// pass into a depth target; the replacement pass draws objects with the sub-shader of a
// replacement shader that a shader tag picks. Both sort their items by a 64-bit key and draw
// them through the draw batcher in render jobs.
//
// Threading: main thread, inside the camera render; the draws run as render jobs through
// the graphics device.

#include "Runtime/RenderLoop/RenderLoopContext.h"

#include <cstdint>

class Shader;

// The sort key shared by both passes, from the most significant bit: the sub-shader (8
// bits); the node's batching identifier when statically batched, else all ones (14 bits);
// the top 10 bits of the depth's float (a camera-space z, negative in front: the farther, the
// larger); the material instance ID halved (8 bits); the first static-batch sub-mesh (8 bits);
// the batching identifier again (16 bits).
uint64_t MakeDepthPassSortKey(int subShaderIndex, bool staticBatched, uint32_t batchIdentifier, float depth,
                              int32_t materialInstanceID, uint32_t firstSubMesh);

// How the sorted items go to render jobs: min(device jobs, items / 256 + 1) jobs of
// items / jobs each, the last one also the remainder.
struct DepthPassJobSlices
{
    int jobCount = 0;
    int perJob = 0;
};
DepthPassJobSlices SliceDepthPassJobs(int items, int deviceRenderJobs);

// Whether an object's material slot reaches the depth pass: queue 2500 or less, a sub-shader
// and a shadow-caster pass for it (the fallback's counts).
struct DepthPassItemChoice
{
    bool drawn = false;
    int subShaderIndex = -1;
};
DepthPassItemChoice ChooseDepthPassItem(int renderQueue, const Shader* drawingShader, int subShaderIndex);

// Where a depth pass item's sort depth comes from: the camera-space z of the node's bounds
// centre for the pass over the render's nodes, the record's sort distance for a list.
enum DepthPassSortDepth
{
    kDepthPassSortByViewDepth,
    kDepthPassSortBySortDistance
};

// The depth pass over a list of objects (the deferred paths' forward-drawn ones) and over
// every opaque object of the render; `replacement` may be null.
void RenderDepthPassItems(RenderLoopContext& context, const dynamic_array<RenderObjectData>& objects,
                          const Shader* replacement, DepthPassSortDepth sortDepth = kDepthPassSortByViewDepth);

// The replacement pass over the context's lists (built with the replacement shader): every
// pass of each object's replacement sub-shader, sorted by node sorting key, then key, then
// canvas batch order (descending).
void RenderReplacementPassItems(RenderLoopContext& context, Shader* replacement);
// The replacement pass over a list of objects (the deferred paths' forward-drawn ones):
// `tagID` picks each object's replacement sub-shader (0: the first).
void RenderReplacementPassForList(RenderLoopContext& context, const dynamic_array<RenderObjectData>& objects,
                                  Shader* replacement, int tagID);
// The replacement pass over every render node of the context's queue, shadows-only nodes
// included (they have no place in the lists); `tagID` picks each slot's replacement
// sub-shader (0: the first).
void RenderReplacementPassForNodes(RenderLoopContext& context, Shader* replacement, int tagID);
