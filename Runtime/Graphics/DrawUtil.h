#pragma once
// DrawUtil: the draws that do not go through a renderer's own material loop: procedural
// draws (vertices made in the vertex program from the vertex index), drawing a mesh or a
// sub-mesh with a given matrix, the render-node draws of mesh and strip (line and trail)
// nodes, and the conversion of triangle strips into lists. Every draw goes to the current
// device (which counts it in its frame statistics); refusals are errors in the log, nothing is
// drawn after one, and nothing is returned to the caller.
//
// Strip nodes: a line or trail node carries a LineNodeData (the job fence, the vertex range
// its geometry job writes into, whether the vertices carry lighting data); a run of such
// nodes of one kind is drawn with one device draw (node by node where the pass does not
// allow dynamic batching): its strips turned into one triangle list of 16-bit indices,
// written by a geometry job (one range per 65,536 vertices the run spans), or, where the
// device has no space for indices, one triangle-strip range per node.
//
// Threading: the thread that drives the device.

#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstddef>
#include <cstdint>

class GfxBuffer;
class GfxDevice;
class Matrix4x4f;
class Mesh;
class RenderNodeQueue;
struct RenderNode;
struct RenderNodeBatch;

// The strip draw block of a line or trail node.
struct LineNodeData
{
    GeometryJobFenceNumber fence;
    GeometryBufferRef buffer;
    uint32_t vertexByteOffset;
    bool lightingData;
    uint64_t vertexCount;
};

namespace DrawUtil
{
    void DrawProcedural(GfxPrimitiveType kind, int vertexCount, int instanceCount);
    void DrawProceduralIndexed(GfxPrimitiveType kind, GfxBuffer* indexBuffer, int indexCount, int instanceCount,
                               int startIndex);
    void DrawProceduralIndirect(GfxPrimitiveType kind, GfxBuffer* argumentBuffer, uint32_t argumentOffset);
    void DrawProceduralIndexedIndirect(GfxPrimitiveType kind, GfxBuffer* indexBuffer, GfxBuffer* argumentBuffer,
                                       uint32_t argumentOffset);

    // Draws sub-mesh `subMesh` (-1: all) of `mesh` with the matrix, restoring the device's
    // world matrix afterwards.
    void DrawMesh(uint32_t channelMask, Mesh& mesh, int subMesh, const Matrix4x4f& matrix, int transformType);
    void DrawMeshWithMatrix(uint32_t channelMask, Mesh& mesh, const Matrix4x4f& matrix, int subMesh);
    void DrawSubMesh(uint32_t channelMask, Mesh& mesh, int subMesh, Mesh* additionalStreams = nullptr);
    // The sub-mesh's buffers drawn instanced with the index count, instance count, first
    // index, base vertex and first instance read by the device from the arguments buffer.
    void DrawSubMeshIndirect(uint32_t channelMask, Mesh& mesh, int subMesh, GfxBuffer* argumentBuffer,
                             uint32_t argumentOffset);

    // Render-node draws.
    // Hands the node's property block of slot `materialIndex` (the node's single block when it
    // keeps no block per slot) to the device as shared shader properties; nothing without one.
    void ApplyCustomPropertiesForSubMesh(GfxDevice& device, const RenderNode& node, int materialIndex);
    void DrawMeshNode(const RenderNode& node, int subMesh, uint32_t channelMask);
    void ReleaseMeshNode(RenderNodeQueue& queue, uint32_t nodeIndex);
    void DrawLineNode(const RenderNode& node, int materialIndex, uint32_t channelMask);
    void DrawLineNodesBatched(RenderNodeQueue& queue, const RenderNodeBatch& batch, uint32_t channelMask);
    // The ranges DrawLineNodesBatched draws, one per node of the batch (tests).
    size_t BuildLineNodeRanges(const RenderNodeQueue& queue, const RenderNodeBatch& batch, DrawBuffersRange* out);
} // namespace DrawUtil

// The triangle-list form of consecutive strip ranges (each strip's vertices in a row from
// its first vertex, as line and trail geometry lies): a strip of n vertices gives n - 2
// triangles in the strip's winding, written as indices from `baseVertex` (each strip must
// lie within [baseVertex, baseVertex + 65536)). Returns the indices written (Count...: the
// number it would write).
size_t CountStripRangeListIndices(const DrawBuffersRange* strips, size_t count);
size_t WriteStripRangesAsList(const DrawBuffersRange* strips, size_t count, uint32_t baseVertex, uint16_t* out);
// Cuts consecutive strip ranges into runs whose vertices span at most 65,536 (16-bit
// indices from the run's first vertex); writes each run's first strip index to `runStarts`
// (room for `count`) and returns the number of runs. A strip that starts before the run's
// first vertex starts a new run; one longer than 65,536 vertices is a run of its own (drawn
// as a strip).
size_t SplitStripRangesFor16BitIndices(const DrawBuffersRange* strips, size_t count, uint32_t* runStarts);

// Appends the triangles of a strip of 16-bit or 32-bit indices (degenerate windows dropped,
// the strip's winding kept) to `out`.
void Destripify(const uint16_t* strip, size_t count, dynamic_array<uint32_t>& out);
void Destripify(const uint32_t* strip, size_t count, dynamic_array<uint32_t>& out);
size_t CountStripTriangles(const uint16_t* strip, size_t count);
size_t CountStripTriangles(const uint32_t* strip, size_t count);
