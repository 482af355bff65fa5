#pragma once
// Batch rendering: turning a run of render nodes that share one material pass into as few
// device draws as possible.
//
// RenderMultipleMeshes (the mesh renderers' batch draw) walks the run once: an instanced
// pass hands it whole to the instancing batcher; runs of statically batched sub-meshes of
// one combined mesh become one DrawBuffers call with merged index ranges; runs of small
// meshes (at most 300 vertices and 900 vertex attributes each, 16-bit indices, a packed
// first stream) are transformed into world space by geometry jobs and drawn with one call
// per pass of jobs; everything else is drawn alone through the node's own draw.
//
// Dynamic batching jobs: the run's items are packed into jobs of at most 64 items and an
// index budget (32000 indices shared by the job workers, never below 4000 per job), at most
// 88 jobs per pass and 32000 indices per pass; the device reserves the pass's vertices and
// indices, the jobs write them on workers and the pass's single draw waits on their fence.
// The same packing serves sprites (DrawDynamicBatch). An item whose indices lie outside its
// mesh's index data is skipped, never read.
//
// Threading: the render loop's thread; the job bodies on job workers, each writing only its
// own output ranges. Shared mesh data stays referenced until the draws are issued and is
// given back through the device (so a threaded device drops it after its own use).

#include "Runtime/Graphics/BaseRenderer.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Matrix4x4.h"

#include <cstddef>
#include <cstdint>

class GfxBuffer;
class GfxDevice;
class SharedMeshData;
class VertexDeclaration;
class VertexData;
struct InstancingPreparedDraw;
struct MeshRenderingData;
struct SubMesh;

// One mesh of a dynamic batch.
struct DynamicBatchItem
{
    Matrix4x4f matrix;
    // The sub-mesh's indices (16-bit), null when they lie outside the mesh's index data.
    const uint8_t* indexSource;
    const uint8_t* vertexSource;
    uint32_t indexCount;
    uint32_t firstVertex;
    uint32_t vertexCount;
    // Bits 0-31 offset of the first copied non-position channel, 32-39 bytes copied per
    // vertex, 40-47 stride of that stream, 48-55 stride of stream 0.
    uint64_t extraDescriptor;
    // VertexTransformFlags, the packed colour in the high word.
    uint64_t transformFlags;
};

enum
{
    kDynamicBatchMaxItemsPerJob = 64,
    kDynamicBatchMaxJobsPerPass = 88,
    kDynamicBatchMaxIndices = 32000,
    kDynamicBatchMaxVertices = 65535,
    kDynamicBatchMinJobIndices = 4000,
};

// Indices per job for `workerCount` job workers (0 counts as 1).
uint32_t GetDynamicBatchJobIndexBudget(uint32_t workerCount);
// Indices an item adds to its pass: strips rounded up to even plus 2 stitching indices when
// the pass has vertices, quads 6 per 4, else the count.
uint32_t GetDynamicBatchItemIndexCount(int topology, uint32_t indexCount, bool passHasVertices);

// Writes count source indices plus (destination base - source first vertex); with `stitch`
// joins a strip to the previous one through degenerate triangles and pads odd strips.
// Returns the indices written.
uint32_t CopyBatchIndices(uint16_t* destination, const uint16_t* source, uint32_t count, uint32_t sourceFirstVertex,
                          uint32_t destinationBaseVertex, bool stitch);
// The item's vertices through TransformVertices; returns the vertex count.
uint32_t TransformBatchVertices(uint8_t* destination, const DynamicBatchItem& item);

// What one draw of a dynamic batch is made of: the items (any count), their topology, the
// output vertex stride and declaration. Issues one DrawGeometryJobBuffers per pass of jobs;
// returns the number of passes drawn.
int DrawDynamicBatch(GfxDevice& device, const DynamicBatchItem* items, size_t count, int topology,
                     uint32_t vertexStride, VertexDeclaration* declaration);

// Mesh-side helpers.
bool CanDynamicBatchSubMesh(const SharedMeshData& mesh, uint32_t channelMask, uint32_t subMeshVertexCount,
                            uint32_t subMeshBaseVertex);
bool IsFastBatchableVertexLayout(const VertexData& data);
// The requested mask with every bit between the lowest and the highest of its bits 3-11.
uint32_t FillBatchChannelMask(uint32_t requested);

// Draws the items of one static batch (consecutive sub-meshes of one combined mesh) with one
// DrawBuffers call; adjacent ranges of triangles (or of quads under tessellation) merge.
void DrawStaticBatch(GfxDevice& device, const Matrix4x4f& matrix, const SubMesh* subMeshes, uint32_t subMeshCount,
                     const RenderNode* const* nodes, const int32_t* subMeshIndices, size_t itemCount,
                     GfxBuffer* indexBuffer, uint32_t indexStride, GfxBuffer* const* vertexBuffers,
                     const uint32_t* vertexStrides, int streamCount, VertexDeclaration* declaration);
// The ranges DrawStaticBatch draws (tests): `out` holds room for itemCount ranges.
size_t BuildStaticBatchRanges(const SubMesh* subMeshes, uint32_t subMeshCount, const int32_t* subMeshIndices,
                              size_t itemCount, bool tessellation, DrawBuffersRange* out);

// The mesh renderers' batch draw (RenderNode::drawBatchCallback).
void RenderMultipleMeshes(RenderNodeQueue& queue, const RenderNodeBatch& batch, uint32_t channelMask);
// The mesh renderers' preparation of one instance's sub-mesh for the instancing batcher.
bool PrepareInstancedSubMeshDraw(const RenderNode& node, uint32_t channelMask, int subMesh,
                                 InstancingPreparedDraw& out);
// MeshRenderingData's draw preparation: buffers (with the default stream for requested
// channels the formats lack), declaration and range of a sub-mesh; false without sub-meshes
// or vertices.
bool PrepareSubMeshDraw(const MeshRenderingData& data, GfxDevice& device, uint32_t channelMask, int subMesh,
                        InstancingPreparedDraw& out);
