/*
 * Turns the items of a render-node batch into merged mesh draws where they are compatible and
 * draws the rest one at a time. RenderMultipleMeshes is the entry point: it passes instanced
 * batches on, and otherwise walks the items in order, growing a static or dynamic run from the
 * current one. Static runs become index ranges over one combined mesh and share its buffers.
 * Dynamic runs are split into passes and jobs by DrawDynamicBatch, and the jobs write transformed
 * vertices and rebased 16-bit indices into device memory. The index counts reserved on the calling
 * thread must match what the jobs write, so the counting and copying functions have to change
 * together.
 */
#include "Runtime/Graphics/Batching/BatchRendering.h"

#include "Runtime/Graphics/RenderNodeQueue.h"
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Batching/InstancingBatcher.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/Mesh/TransformVertices.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Graphics/Mesh/VertexFormat.h"
#include "Runtime/Jobs/JobQueue.h"

#include <algorithm>
#include <bitset>
#include <cstring>
#include <new>
#include <vector>

namespace
{
    // Upper bound for the indices of one static run, with the strip allowance included. A run may
    // reach 393216 indices but a sub-mesh that would take it past that starts a new one.
    const uint32_t kStaticBatchIndexLimit = 0x60000;
    const uint32_t kBatchColorAndTexCoordMask = 0xFF8u; // channels 3-11

    // The share of a pass that one job writes. Items are stored by value, so the job does not
    // depend on the caller's item array still being there when it runs.
    struct DynamicBatchJob
    {
        int32_t topology;
        // Counted from the first vertex of the pass, not of the job, because the whole pass is
        // drawn as one range.
        uint32_t baseVertex;
        uint32_t vertexStride;
        uint32_t itemCount;
        DynamicBatchItem items[kDynamicBatchMaxItemsPerJob];
    };

    // One pass: the scheduler's header first, then the job outputs and the jobs.
    struct DynamicBatchPass
    {
        // Has to stay the first member: the scheduler is given its address, and both callbacks
        // turn that same address back into the pass or into the block to free.
        DynamicVBOGeometryJobData header;
        DynamicBatchJob* jobs;
        uint32_t jobCount;
    };

    // Places the pass, its outputs and its jobs in one block, so a single free releases them
    // together. The offsets are rounded up to 16 bytes, for example 40 becomes 48. Just the pass
    // itself is constructed; output and job entries hold no meaningful values until
    // DrawDynamicBatch fills them. Returns null when the allocation fails.
    DynamicBatchPass* AllocateDynamicBatchPass(uint32_t jobCapacity)
    {
        const size_t outputsOffset = (sizeof(DynamicBatchPass) + 15) & ~size_t(15);
        const size_t jobsOffset = (outputsOffset + sizeof(DynamicVBOGeometryJobItem) * jobCapacity + 15) & ~size_t(15);
        const size_t bytes = jobsOffset + sizeof(DynamicBatchJob) * jobCapacity;
        uint8_t* memory =
            static_cast<uint8_t*>(MemAlloc(bytes, 16, kMemTempJobAlloc, kAllocateOptionNone, __FILE__, __LINE__));
        if (memory == nullptr)
            return nullptr;
        DynamicBatchPass* pass = new (memory) DynamicBatchPass();
        pass->header.items = reinterpret_cast<DynamicVBOGeometryJobItem*>(memory + outputsOffset);
        pass->jobs = reinterpret_cast<DynamicBatchJob*>(memory + jobsOffset);
        pass->jobCount = 0;
        return pass;
    }

    // The pointer must be the start of the block made by AllocateDynamicBatchPass, and the memory
    // label must be the same as there. It serves as the scheduler's release callback and is also
    // called directly for a pass that ended up without jobs.
    void ReleaseDynamicBatchJobData(void* data)
    {
        MemFree(data, kMemTempJobAlloc);
    }

    // Writes the indices and vertices of one job into the memory given by its output entry. Jobs
    // of a pass touch separate outputs and read shared data without changing it, so the index
    // alone tells them apart.
    void DynamicBatchGeometryJob(void* data, unsigned index)
    {
        DynamicBatchPass& pass = *static_cast<DynamicBatchPass*>(data);
        const DynamicVBOGeometryJobItem& output = pass.header.items[index];
        // DrawDynamicBatch leaves both pointers null when it closes a job. If either is still null
        // here there is no memory to fill.
        if (output.vertexWrite == nullptr || output.indexWrite == nullptr)
            return;
        const DynamicBatchJob& job = pass.jobs[index];
        std::vector<uint16_t> quads;
        if (job.topology == kPrimitiveQuads)
        {
            // The scratch buffer is sized once for the largest item and reused for the others. An
            // item of 8 quad indices needs 8 / 4 * 6 = 12 entries.
            uint32_t largest = 0;
            for (uint32_t i = 0; i < job.itemCount; ++i)
                largest = std::max(largest, job.items[i].indexCount / 4 * 6);
            quads.resize(largest);
        }
        uint32_t base = job.baseVertex;
        uint16_t* indices = static_cast<uint16_t*>(output.indexWrite);
        uint8_t* vertices = static_cast<uint8_t*>(output.vertexWrite);
        for (uint32_t i = 0; i < job.itemCount; ++i)
        {
            const DynamicBatchItem& item = job.items[i];
            const uint16_t* source = reinterpret_cast<const uint16_t*>(item.indexSource);
            uint32_t count = item.indexCount;
            bool stitch = job.topology == kPrimitiveTriangleStrip;
            if (job.topology == kPrimitiveQuads)
            {
                // Integer division drops an incomplete last quad: 10 indices give 2 groups and 12
                // triangle indices. GetDynamicBatchItemIndexCount rounds the same way.
                const uint32_t groups = item.indexCount / 4;
                for (uint32_t q = 0; q < groups; ++q)
                {
                    uint16_t corner[4];
                    std::memcpy(corner, source + 4 * q, sizeof(corner));
                    // Splits the quad along its first and third corners, keeping the winding: 10,
                    // 11, 12, 13 becomes 10, 11, 12 and 10, 12, 13.
                    const uint16_t six[6] = {corner[0], corner[1], corner[2], corner[0], corner[2], corner[3]};
                    std::memcpy(quads.data() + 6 * q, six, sizeof(six));
                }
                source = quads.data();
                count = groups * 6;
                stitch = false;
            }
            // The write position moves by the count actually written, which for strips includes
            // the joining and padding indices. The base moves afterwards, so the indices and
            // vertices of one item agree.
            indices += CopyBatchIndices(indices, source, count, item.firstVertex, base, stitch);
            TransformBatchVertices(vertices, item);
            base += item.vertexCount;
            vertices += size_t(item.vertexCount) * job.vertexStride;
        }
    }

    bool IsStripTopology(int topology)
    {
        return topology == kPrimitiveTriangleStrip;
    }

    uint32_t CountChannelBits(uint32_t mask)
    {
        return uint32_t(std::bitset<32>(mask).count());
    }
} // namespace

// Splits the index limit of a pass evenly over the workers, counting zero workers as one. The
// lower bound stops a large worker count from producing jobs too small to be worth scheduling.
uint32_t GetDynamicBatchJobIndexBudget(uint32_t workerCount)
{
    const uint32_t budget = kDynamicBatchMaxIndices / std::max<uint32_t>(workerCount, 1);
    return std::max<uint32_t>(budget, kDynamicBatchMinJobIndices);
}

// Gives the space an item with indices takes once CopyBatchIndices has written it. A strip is
// padded to an even count and gains two joining indices unless it opens the pass: 5 indices take 6
// at the start and 8 later. Quads count as the triangles they are split into.
uint32_t GetDynamicBatchItemIndexCount(int topology, uint32_t indexCount, bool passHasVertices)
{
    if (topology == kPrimitiveTriangleStrip)
        return ((indexCount + 1) & ~1u) + (passHasVertices ? 2u : 0u);
    if (topology == kPrimitiveQuads)
        return indexCount / 4 * 6;
    return indexCount;
}

// Rebases indices from the source mesh to the batch and returns how many were written. With
// stitching, source 10, 11, 12, first vertex 10, base 4 and a previous index of 3, it writes 3, 4,
// 4, 5, 6, 6 and returns 6. The destination needs room for the joins and padding as well as the
// source count.
uint32_t CopyBatchIndices(uint16_t* destination, const uint16_t* source, uint32_t count, uint32_t sourceFirstVertex,
                          uint32_t destinationBaseVertex, bool stitch)
{
    if (count == 0)
        return 0;
    // May wrap below zero when the batch position is lower than the source position. The unsigned
    // addition wraps back: 4 - 10 plus 12 gives 6.
    const uint32_t offset = destinationBaseVertex - sourceFirstVertex;
    uint32_t written = 0;
    // Repeating the last index of the previous strip and the first of this one makes triangles
    // without area between them. This reads one entry before the destination, so something must
    // already have been written there; a base of zero marks the first strip, which has no
    // predecessor.
    if (stitch && destinationBaseVertex != 0)
    {
        destination[0] = destination[-1];
        destination[1] = uint16_t(source[0] + offset);
        written = 2;
    }
    for (uint32_t i = 0; i < count; ++i)
        destination[written + i] = uint16_t(source[i] + offset);
    written += count;
    // An even length makes the next strip start at an even position, which keeps the facing of its
    // triangles.
    if (stitch && (count & 1u) != 0)
    {
        destination[written] = destination[written - 1];
        ++written;
    }
    return written;
}

// Unpacks the item's descriptor and transforms its vertices into the batch. The low 32 bits are
// the byte offset of the copied channels, followed by three 8-bit fields: bytes to copy, their
// stride, and the stride of the positions. BuildMeshBatchLayout packs these fields, so both places
// must agree.
uint32_t TransformBatchVertices(uint8_t* destination, const DynamicBatchItem& item)
{
    const uint32_t extraOffset = uint32_t(item.extraDescriptor);
    const uint32_t extraBytes = uint32_t(item.extraDescriptor >> 32) & 0xFFu;
    const uint32_t extraStride = uint32_t(item.extraDescriptor >> 40) & 0xFFu;
    const uint32_t stride0 = uint32_t(item.extraDescriptor >> 48) & 0xFFu;
    const uint8_t* positions = item.vertexSource + size_t(item.firstVertex) * stride0;
    // A zero byte count means there are no channels to copy, and the source pointer is then null.
    const uint8_t* extra =
        extraBytes != 0 ? item.vertexSource + extraOffset + size_t(item.firstVertex) * extraStride : nullptr;
    TransformVertices(destination, item.matrix, item.vertexCount, positions, stride0, extra, extraStride, extraBytes,
                      item.transformFlags);
    return item.vertexCount;
}

// Packs items into passes, each with its own buffers, fence and draw call, and returns the number
// of passes issued. An item that does not fit stays at the current position and opens the next
// pass. If the memory for a pass cannot be allocated, it stops and returns the count so far.
int DrawDynamicBatch(GfxDevice& device, const DynamicBatchItem* items, size_t count, int topology,
                     uint32_t vertexStride, VertexDeclaration* declaration)
{
    const uint32_t budget = GetDynamicBatchJobIndexBudget(uint32_t(std::max(0, JobQueue::GetWorkerThreadCount())));
    // The jobs have rewritten quads as triangle indices by the time the device reads them, so the
    // draw must say triangles.
    const int drawTopology = topology == kPrimitiveQuads ? kPrimitiveTriangles : topology;
    int passes = 0;
    size_t next = 0;
    while (next < count)
    {
        // A job holds at least one item, so the number of remaining items is enough job slots when
        // it is below the limit.
        const uint32_t capacity = uint32_t(std::min<size_t>(count - next, kDynamicBatchMaxJobsPerPass));
        DynamicBatchPass* pass = AllocateDynamicBatchPass(capacity);
        if (pass == nullptr)
            return passes;
        uint32_t passVertices = 0, passIndices = 0, jobIndices = 0;
        DynamicBatchJob* job = nullptr;
        // Records the size of the current job's output. The pass and job totals must already
        // include its last item, since the vertex count is the distance from the job's base to the
        // pass total.
        auto closeJob = [&]()
        {
            DynamicVBOGeometryJobItem& output = pass->header.items[pass->jobCount - 1];
            output.vertexWrite = nullptr;
            output.indexWrite = nullptr;
            output.vertexCount = passVertices - job->baseVertex;
            output.indexCount = jobIndices;
            output.vertexStride = vertexStride;
            output.indexStride = 2;
            job = nullptr;
        };
        while (next < count)
        {
            const DynamicBatchItem& item = items[next];
            // Recomputed against the current pass, because the same strip needs two indices fewer
            // when it comes first.
            const uint32_t indices = GetDynamicBatchItemIndexCount(topology, item.indexCount, passVertices != 0);
            // Nothing to draw, or indices outside the mesh's data: skipped, never read.
            if (item.vertexCount == 0 || indices == 0 || item.indexSource == nullptr || item.vertexSource == nullptr)
            {
                ++next;
                continue;
            }
            // The pass's indices are 16-bit offsets from its first vertex.
            const bool full = passIndices + indices >= kDynamicBatchMaxIndices ||
                              passVertices + item.vertexCount > kDynamicBatchMaxVertices;
            // An item over the limits on its own is still accepted into an empty pass. Breaking
            // there would leave the position unchanged and the outer loop would not end.
            if (full && passVertices != 0)
                break;
            if (job == nullptr)
            {
                // The job slots are used up, so the remaining items go to another pass.
                if (pass->jobCount == capacity)
                    break;
                job = &pass->jobs[pass->jobCount++];
                job->topology = topology;
                job->baseVertex = passVertices;
                job->vertexStride = vertexStride;
                job->itemCount = 0;
                jobIndices = 0;
            }
            job->items[job->itemCount++] = item;
            jobIndices += indices;
            passIndices += indices;
            passVertices += item.vertexCount;
            ++next;
            // Checked after the item is added, so a job can exceed the index budget by part of its
            // last item, while the item count stops exactly at the size of the array.
            if (jobIndices >= budget || job->itemCount == kDynamicBatchMaxItemsPerJob)
            {
                closeJob();
                // A strip pass is one job: its stitching runs through the whole job.
                if (IsStripTopology(topology))
                    break;
            }
        }
        // Closes a job that ran out of items or was cut off by a full pass. One closed inside the
        // loop has already reset the pointer and is not closed twice.
        if (job != nullptr)
            closeJob();
        // The items left were all skipped, so nothing will be scheduled and the block has to be
        // freed here. The position has then reached the end and the outer loop stops.
        if (pass->jobCount == 0)
        {
            ReleaseDynamicBatchJobData(pass);
            continue;
        }
        // The space is reserved for the whole pass at once, so the totals must be final. The jobs
        // write consecutive parts of it in the order they were closed.
        GeometryBufferRef vertexRef = device.AllocateDynamicGeometrySpace(1, passVertices, vertexStride);
        GeometryBufferRef indexRef = device.AllocateDynamicGeometrySpace(2, passIndices, 2);
        const GeometryJobFenceNumber fence = GeometryJobFence::Next();
        // Hands over the block together with its release callback. The pass must not be touched
        // after this call, which is why the draw below works from local totals.
        device.ScheduleDynamicVBOGeometryJobs(fence, &DynamicBatchGeometryJob, &ReleaseDynamicBatchJobData,
                                              &pass->header, pass->jobCount, &vertexRef, &indexRef);
        // The jobs have already applied each item's own matrix to its vertices, so a world matrix
        // here would transform them a second time.
        device.SetWorldMatrixAndType(Matrix4x4f::identity, kNoScaleTransform);
        // One range covers the pass. Base vertex and first vertex are zero because
        // CopyBatchIndices made the indices relative to the start of the pass.
        DrawBuffersRange range;
        range.topology = drawTopology;
        range.firstIndexByte = 0;
        range.indexCount = passIndices;
        range.baseVertex = 0;
        range.firstVertex = 0;
        range.vertexCount = passVertices;
        range.instanceCount = 0;
        range.firstInstance = 0;
        device.DrawGeometryJobBuffers(vertexRef, vertexStride, indexRef, 2, fence, &range, 1, declaration);
        ++passes;
    }
    return passes;
}

// ---------------------------------------------------------------------------------
// Mesh-side tests

bool IsFastBatchableVertexLayout(const VertexData& data)
{
    return IsBatchableVertexLayout(data);
}

// Limits dynamic batching to small sub-meshes, where transforming vertices on the CPU is cheap.
// The vertex count times the channel count may not exceed 900: three channels allow 300 vertices,
// four allow 225 and five allow 180. The base vertex must be zero because the copied indices are
// not adjusted by it, and the indices must be 16-bit because the job reads them as such.
bool CanDynamicBatchSubMesh(const SharedMeshData& mesh, uint32_t channelMask, uint32_t subMeshVertexCount,
                            uint32_t subMeshBaseVertex)
{
    return !mesh.indexBuffer.empty() && subMeshVertexCount <= 300 && mesh.vertexData.GetDataPtr() != nullptr &&
           int32_t(subMeshVertexCount * CountChannelBits(channelMask)) <= 900 && mesh.vertexData.IsBatchableLayout() &&
           subMeshBaseVertex == 0 && mesh.indexFormat == kIndexFormatUInt16;
}

// Closes gaps between the lowest and highest requested channel in the range 3 to 11. Their bytes
// are copied as one continuous block, so a channel lying in between is carried along. Requesting
// channels 0, 4 and 6 (0x51) gives 0x71, with channel 5 added. A mask without such channels is
// returned unchanged.
uint32_t FillBatchChannelMask(uint32_t requested)
{
    const uint32_t colorAndUV = requested & kBatchColorAndTexCoordMask;
    if (colorAndUV == 0)
        return requested;
    uint32_t low = 0, high = 0;
    for (uint32_t c = 3; c <= 11; ++c)
        if ((colorAndUV >> c) & 1u)
        {
            // Zero can mean not found yet, since the loop starts at channel 3.
            if (low == 0)
                low = c;
            high = c;
        }
    uint32_t filled = requested;
    for (uint32_t c = low; c <= high; ++c)
        filled |= 1u << c;
    return filled;
}

// ---------------------------------------------------------------------------------
// Static batches

size_t BuildStaticBatchRanges(const SubMesh* subMeshes, uint32_t subMeshCount, const int32_t* subMeshIndices,
                              size_t itemCount, bool tessellation, DrawBuffersRange* out)
{
    if (subMeshCount == 0)
        return 0;
    size_t ranges = 0;
    const SubMesh* previous = nullptr;
    bool previousReplaced = false;
    for (size_t i = 0; i < itemCount; ++i)
    {
        // Clamps to the existing sub-meshes, so -1 selects the first and a too large index the
        // last. The 64-bit comparison keeps the signed index and the unsigned count from being
        // mixed.
        const uint32_t index = uint32_t(std::min<int64_t>(std::max<int32_t>(subMeshIndices[i], 0), subMeshCount - 1));
        const SubMesh& s = subMeshes[index];
        // A range whose first sub-mesh was drawn from its triangle-list indices cannot grow
        // by the next sub-mesh's own indices: those are another topology's.
        const bool replace =
            (!tessellation && s.topology == kPrimitiveQuads) || (tessellation && s.topology == kPrimitiveTriangleStrip);
        // Compares byte positions at two bytes per index: after a sub-mesh at byte 0 with 6
        // indices, the next must start at byte 12. Strips are left out because joining them needs
        // extra indices that the buffer does not hold.
        if (previous != nullptr && !previousReplaced && !replace &&
            s.firstByte == previous->firstByte + 2 * previous->indexCount &&
            (s.topology == kPrimitiveTriangles || s.topology == kPrimitiveQuads) && s.topology == previous->topology)
        {
            DrawBuffersRange& r = out[ranges - 1];
            r.indexCount += s.indexCount;
            // The end must be computed before the first vertex is lowered, as it uses the old
            // start. Vertices 4 to 7 joined with 0 to 3 give an end of 8, a start of 0 and a count
            // of 8.
            const uint32_t end = std::max(r.firstVertex + r.vertexCount, s.firstVertex + s.vertexCount);
            r.firstVertex = std::min(r.firstVertex, s.firstVertex);
            r.vertexCount = end - r.firstVertex;
        }
        else
        {
            DrawBuffersRange r;
            r.topology = s.topology;
            r.firstIndexByte = s.firstByte;
            r.indexCount = s.indexCount;
            r.baseVertex = int32_t(s.baseVertex);
            r.firstVertex = s.firstVertex;
            r.vertexCount = s.vertexCount;
            r.instanceCount = 0;
            r.firstInstance = 0;
            // The vertex range stays as it is: the triangulated indices are another index list
            // over the same vertices.
            if (replace)
            {
                r.topology = kPrimitiveTriangles;
                r.firstIndexByte = s.triangulatedFirstByte;
                r.indexCount = s.triangulatedIndexCount;
            }
            out[ranges++] = r;
        }
        previous = &s;
        previousReplaced = replace;
    }
    return ranges;
}

// Draws sub-meshes of one combined mesh with a single matrix and one set of buffers. The pass must
// already be bound, because the active hull and domain shaders decide which index data
// BuildStaticBatchRanges picks.
void DrawStaticBatch(GfxDevice& device, const Matrix4x4f& matrix, const SubMesh* subMeshes, uint32_t subMeshCount,
                     const RenderNode* const*, const int32_t* subMeshIndices, size_t itemCount, GfxBuffer* indexBuffer,
                     uint32_t indexStride, GfxBuffer* const* vertexBuffers, const uint32_t* vertexStrides,
                     int streamCount, VertexDeclaration* declaration)
{
    device.SetWorldMatrixAndType(matrix, kNoScaleTransform);
    const bool tessellation = device.IsShaderActive(kShaderHull) || device.IsShaderActive(kShaderDomain);
    DrawBuffersRange fixed[62];
    std::vector<DrawBuffersRange> many;
    DrawBuffersRange* ranges = fixed;
    // Keeps short runs on the stack. With a range of 32 bytes, 62 items take 1984 bytes and use
    // the fixed array, while 63 take 2016 and use the vector.
    if (itemCount * sizeof(DrawBuffersRange) >= 2000)
    {
        many.resize(itemCount);
        ranges = many.data();
    }
    const size_t count =
        BuildStaticBatchRanges(subMeshes, subMeshCount, subMeshIndices, itemCount, tessellation, ranges);
    if (count != 0)
        device.DrawBuffers(indexBuffer, indexStride, vertexBuffers, vertexStrides, streamCount, ranges, int(count),
                           declaration);
}

// ---------------------------------------------------------------------------------
// Mesh runs

bool PrepareSubMeshDraw(const MeshRenderingData& data, GfxDevice& device, uint32_t channelMask, int subMesh,
                        InstancingPreparedDraw& out)
{
    if (data.sharedMesh == nullptr || data.vertexFormat == nullptr)
        return false;
    const SharedMeshData& shared = *data.sharedMesh;
    if (shared.subMeshes.empty() || shared.vertexData.GetVertexCount() == 0 || data.buffers.vertexBufferCount == 0)
        return false;
    const SubMesh& s = shared.subMeshes[std::min<size_t>(size_t(std::max(subMesh, 0)), shared.subMeshes.size() - 1)];
    const bool tessellation = device.IsShaderActive(kShaderHull) || device.IsShaderActive(kShaderDomain);
    DrawBuffersRange range;
    range.topology = s.topology;
    range.firstIndexByte = s.firstByte;
    range.indexCount = s.indexCount;
    // The same choice as in BuildStaticBatchRanges: quads without tessellation and strips with it
    // are drawn from the triangulated indices.
    if ((!tessellation && s.topology == kPrimitiveQuads) || (tessellation && s.topology == kPrimitiveTriangleStrip))
    {
        range.topology = kPrimitiveTriangles;
        range.firstIndexByte = s.triangulatedFirstByte;
        range.indexCount = s.triangulatedIndexCount;
    }
    range.baseVertex = int32_t(s.baseVertex);
    range.firstVertex = s.firstVertex;
    range.vertexCount = s.vertexCount;
    range.instanceCount = 0;
    range.firstInstance = 0;
    // Works on a copy, so a stream of default values appended for this channel mask does not stay
    // in the renderer's own data.
    MeshDrawBuffers buffers = data.buffers;
    // Channels from the additional format count as present too, so they are not replaced by
    // defaults.
    uint32_t available = data.vertexFormat->GetAvailableChannels();
    if (data.additionalVertexFormat != nullptr)
        available |= data.additionalVertexFormat->GetAvailableChannels();
    AppendDefaultVertexStream(device, buffers, shared.vertexData.GetVertexCount(), channelMask, available);
    out.range = range;
    out.indexBuffer = buffers.indexBuffer;
    out.indexStride = data.indexStride;
    // Limits the copy to eight streams. An empty slot gets a stride of zero.
    out.streamCount = std::min(buffers.vertexBufferCount, 8);
    for (int i = 0; i < out.streamCount; ++i)
    {
        out.vertexBuffers[i] = buffers.vertexBuffers[i];
        out.vertexStrides[i] = buffers.vertexBuffers[i] != nullptr ? buffers.vertexBuffers[i]->GetStride() : 0;
    }
    out.declaration = data.vertexFormat->GetVertexDeclaration(device, channelMask, data.additionalVertexFormat);
    return true;
}

// Has the form RenderInstances expects of its callback and works on the current device. Returning
// false tells the caller there is nothing to draw for this node.
bool PrepareInstancedSubMeshDraw(const RenderNode& node, uint32_t channelMask, int subMesh, InstancingPreparedDraw& out)
{
    const MeshRenderingData* data = static_cast<const MeshRenderingData*>(node.rendererTypeData);
    if (data == nullptr || !HasGfxDevice())
        return false;
    return PrepareSubMeshDraw(*data, GetGfxDevice(), channelMask, subMesh, out);
}

namespace
{
    // The view RenderMultipleMeshes takes of the untyped batch items through a cast, so the field
    // order and size must match what is stored there.
    struct MeshBatchItem
    {
        uint32_t nodeIndex;
        int32_t materialIndex;
        uint32_t words[2];
    };

    const MeshRenderingData* MeshRenderingDataOf(const RenderNode& node)
    {
        return static_cast<const MeshRenderingData*>(node.rendererTypeData);
    }

    // In a static batch the renderer's sub-meshes start at an offset within the combined mesh:
    // material 2 with a first sub-mesh of 5 selects 7. Without a static batch the material index
    // is used directly, and a negative one counts as 0.
    int32_t BatchedSubMeshOf(const RenderNode& node, int32_t materialIndex)
    {
        int32_t subMesh = std::max(materialIndex, 0);
        if (node.rendererData.subMeshCount != 0)
            subMesh += node.rendererData.firstSubMesh;
        return subMesh;
    }

    // The mesh must have at least one sub-mesh, or the size minus one would wrap around. The
    // callers check for an empty list first.
    const SubMesh& ClampedBatchSubMesh(const SharedMeshData& mesh, int32_t index)
    {
        return mesh.subMeshes[std::min<size_t>(size_t(std::max(index, 0)), mesh.subMeshes.size() - 1)];
    }

    // The fallback for a node that joins no run. The matrix is set before the callback so that it
    // draws with this node's transform and not with one left by an earlier draw.
    void DrawMeshNodeAlone(const RenderNode& node, int32_t materialIndex, uint32_t channelMask)
    {
        if (node.drawCallback == nullptr)
            return;
        SetDeviceWorldMatrixAndType(node.worldMatrix, node.transformType);
        node.drawCallback(node, materialIndex, channelMask);
    }

    // An odd number of negative axes mirrors the mesh and reverses its winding. A dynamic batch is
    // drawn under one transform type, so such nodes have to stay out of it.
    bool NodeHasOddNegativeScale(const RenderNode& node)
    {
        return (node.transformType & kOddNegativeScaleTransform) != 0;
    }

    // The output layout of a mesh batch and the per-item transform flags it implies.
    struct MeshBatchLayout
    {
        VertexChannelsInfo channels;
        uint32_t stride = 0;
        uint64_t baseFlags = 0;
        uint64_t extraDescriptorRest = 0; // bytes, extra stride, stride 0
        // Forms the low 32 bits of the item descriptor; the field above fills the bits from 32
        // upwards.
        uint32_t extraOffset = 0;
    };

    // Derives the output vertex layout from the first mesh of a run, for use by the whole run.
    // Channels in the mesh are transformed or copied, and some missing ones are filled with
    // defaults. The placement order must match the order in which TransformVertices writes,
    // otherwise the declaration would read the wrong bytes.
    MeshBatchLayout BuildMeshBatchLayout(const VertexData& first, uint32_t requested, uint32_t available)
    {
        MeshBatchLayout out;
        const uint32_t missing = requested & ~available;
        uint32_t defaults =
            missing & ((1u << kShaderChannelNormal) | (1u << kShaderChannelTangent) | (1u << kShaderChannelColor));
        const uint32_t texCoords = 0xFF0u;
        // One zero texture coordinate is enough for the missing ones, and it is written just when
        // the mesh has no channel for the first set.
        if ((missing & texCoords) != 0 && (available & (1u << kShaderChannelTexCoord0)) == 0)
            defaults |= 1u << kShaderChannelTexCoord0;
        uint64_t flags = 0;
        if (available & (1u << kShaderChannelNormal))
            flags |= kTransformNormal;
        if (available & (1u << kShaderChannelTangent))
            flags |= kTransformTangent;
        if (defaults & (1u << kShaderChannelNormal))
            flags |= kSynthesizeNormal;
        if (defaults & (1u << kShaderChannelColor))
            flags |= kWriteColor | VertexTransformColor(0xFFFFFFFFu);
        if (defaults & (1u << kShaderChannelTexCoord0))
            flags |= kWriteZeroUV;
        if (defaults & (1u << kShaderChannelTangent))
            flags |= kSynthesizeTangent;
        out.baseFlags = flags;
        // The order TransformVertices writes: position, normal, tangent, a written colour,
        // the copied channels, a zero texture coordinate.
        uint32_t offset = 0;
        // Appends a channel at the current offset, so the order of the calls is the layout.
        // Position, normal, a default colour and a zero texture coordinate land at 0, 12, 24 and
        // 28, for a stride of 36.
        auto place = [&](int channel, uint8_t format, uint8_t dimension)
        {
            out.channels.channels[channel] = ChannelInfo{0, uint8_t(offset), format, dimension};
            offset += dimension * GetVertexChannelFormatSize(format);
        };
        place(kShaderChannelVertex, kChannelFormatFloat32, 3);
        if (flags & (kTransformNormal | kSynthesizeNormal))
            place(kShaderChannelNormal, kChannelFormatFloat32, 3);
        if (flags & (kTransformTangent | kSynthesizeTangent))
            place(kShaderChannelTangent, kChannelFormatFloat32, 4);
        if (flags & kWriteColor)
            place(kShaderChannelColor, kChannelFormatUNorm8, 4);
        const uint32_t copied = available & kBatchColorAndTexCoordMask;
        uint32_t firstCopied = 0, copiedBytes = 0;
        bool any = false;
        for (int c = kShaderChannelColor; c <= kShaderChannelTexCoord7; ++c)
        {
            if ((copied & (1u << c)) == 0)
                continue;
            const ChannelInfo& info = first.GetChannel(c);
            // The first copied channel gives the start of the block; the others add to its length.
            // This relies on the copied channels lying next to each other in channel order.
            if (!any)
                firstCopied = first.GetStream(info.stream).offset + info.offset;
            any = true;
            copiedBytes += GetChannelSize(info);
            place(c, info.format, uint8_t(info.dimension & 0xF));
        }
        if (flags & kWriteZeroUV)
            place(kShaderChannelTexCoord0, kChannelFormatFloat32, 2);
        // Requested channels that are neither present nor defaulted read the last one placed.
        ChannelInfo last = out.channels.channels[kShaderChannelVertex];
        for (int c = 0; c < kShaderChannelCount; ++c)
        {
            // Walks upwards, so a missing channel takes the placement of the nearest valid one
            // below it. If channel 5 is requested but absent and channel 4 is present, both read
            // the same bytes.
            if (out.channels.channels[c].IsValid())
                last = out.channels.channels[c];
            else if ((requested & (1u << c)) != 0)
                out.channels.channels[c] = last;
        }
        out.stride = offset;
        const uint32_t stride0 = first.GetStream(0).stride;
        out.extraOffset = firstCopied;
        // Packs the fields TransformBatchVertices takes apart, using the first stream's stride for
        // both the positions and the copied channels. With 8 copied bytes and a stride of 32 the
        // result is 0x0020200800000000. The masks keep a value from spilling into the next field.
        out.extraDescriptorRest = (uint64_t(copiedBytes & 0xFFu) << 32) | (uint64_t(stride0 & 0xFFu) << 40) |
                                  (uint64_t(stride0 & 0xFFu) << 48);
        return out;
    }

    // The channel formats of channels 3-11 of the filled mask must agree with the first mesh.
    bool SameBatchChannelFormats(const VertexData& a, const VertexData& b, uint32_t filled)
    {
        for (int c = kShaderChannelColor; c <= kShaderChannelTexCoord7; ++c)
        {
            if ((filled & (1u << c)) == 0)
                continue;
            const ChannelInfo& x = a.GetChannel(c);
            const ChannelInfo& y = b.GetChannel(c);
            if (x.format != y.format || (x.dimension & 0xF) != (y.dimension & 0xF))
                return false;
        }
        return true;
    }

    // Converts a checked run of nodes into batch items and draws them. The first item must have a
    // mesh, and the others must match it in topology, channels and formats, which
    // RenderMultipleMeshes has established.
    void DynamicBatchMeshes(GfxDevice& device, RenderNodeQueue& queue, const MeshBatchItem* items, size_t count,
                            uint32_t requested, uint32_t available, int topology)
    {
        const RenderNode& firstNode = queue.GetNode(items[0].nodeIndex);
        const SharedMeshData& firstMesh = *MeshRenderingDataOf(firstNode)->sharedMesh;
        const MeshBatchLayout layout = BuildMeshBatchLayout(firstMesh.vertexData, requested, available);
        VertexDeclaration* declaration = device.GetVertexDeclaration(layout.channels);
        std::vector<DynamicBatchItem> batch;
        batch.reserve(count);
        // Every mesh of the run stays referenced until its draw is issued.
        std::vector<SharedMeshData*> references;
        references.reserve(count);
        for (size_t i = 0; i < count; ++i)
        {
            const RenderNode& node = queue.GetNode(items[i].nodeIndex);
            SharedMeshData* mesh = MeshRenderingDataOf(node)->sharedMesh;
            if (mesh->subMeshes.empty())
                continue;
            // Compares with the previous mesh alone, which is enough for runs of one mesh. A
            // sequence A, B, A retains A twice, and the loop at the end releases it twice.
            if (references.empty() || references.back() != mesh)
            {
                mesh->Retain();
                references.push_back(mesh);
            }
            const SubMesh& s = ClampedBatchSubMesh(*mesh, BatchedSubMeshOf(node, items[i].materialIndex));
            DynamicBatchItem item;
            item.matrix = node.worldMatrix;
            // Indices reaching past the mesh's data give a null source, and DrawDynamicBatch skips
            // the item. A sub-mesh at byte 12 with 6 indices needs a buffer of at least 24 bytes.
            item.indexSource = s.firstByte < mesh->indexBuffer.size() &&
                                       size_t(s.firstByte) + size_t(s.indexCount) * 2 <= mesh->indexBuffer.size()
                                   ? mesh->indexBuffer.data() + s.firstByte
                                   : nullptr;
            item.vertexSource = mesh->vertexData.GetDataPtr();
            item.indexCount = s.indexCount;
            item.firstVertex = s.firstVertex;
            item.vertexCount = s.vertexCount;
            item.extraDescriptor = layout.extraDescriptorRest | layout.extraOffset;
            item.transformFlags = layout.baseFlags;
            // Set per item because it depends on the node's own transform: under non-uniform
            // scale, normals need the inverse transpose to stay perpendicular to the surface.
            if ((available & (1u << kShaderChannelNormal)) && (node.transformType & kNonUniformScaleTransform) != 0)
                item.transformFlags |= kNormalsInverseTranspose;
            batch.push_back(item);
        }
        DrawDynamicBatch(device, batch.data(), batch.size(), topology, layout.stride, declaration);
        for (SharedMeshData* mesh : references)
            device.ReleaseSharedMeshData(mesh);
    }
} // namespace

// Draws the batch front to back, and whatever path an item takes, the position moves on by at
// least one. A static run is tried first, then a dynamic one, and a node that fits neither is
// drawn alone. An empty batch or a missing device ends the call at once.
void RenderMultipleMeshes(RenderNodeQueue& queue, const RenderNodeBatch& batch, uint32_t channelMask)
{
    if (batch.items == nullptr || batch.itemCount == 0 || !HasGfxDevice())
        return;
    if (batch.instancing != nullptr)
    {
        batch.instancing->RenderInstances(queue, batch.items, batch.itemCount, channelMask,
                                          &PrepareInstancedSubMeshDraw, batch.materialProperties);
        return;
    }
    GfxDevice& device = GetGfxDevice();
    const MeshBatchItem* items = static_cast<const MeshBatchItem*>(batch.items);
    const size_t count = batch.itemCount;
    const uint32_t filled = FillBatchChannelMask(channelMask);
    size_t i = 0;
    while (i < count)
    {
        const RenderNode& node = queue.GetNode(items[i].nodeIndex);
        const MeshRenderingData* data = MeshRenderingDataOf(node);
        if (data == nullptr || data->sharedMesh == nullptr || data->sharedMesh->subMeshes.empty())
        {
            ++i;
            continue;
        }
        const SharedMeshData& mesh = *data->sharedMesh;
        InstancingPreparedDraw first;
        const int32_t firstSubMesh = BatchedSubMeshOf(node, items[i].materialIndex);
        // Prepared before a run is chosen, as a static run draws with these buffers and a dynamic
        // one needs to know that an index buffer exists.
        if (!PrepareSubMeshDraw(*data, device, channelMask, firstSubMesh, first))
        {
            ++i;
            continue;
        }
        const SubMesh& s = ClampedBatchSubMesh(mesh, firstSubMesh);
        const int topology = s.topology;
        // Allows for the padding index of an odd strip. Later strips in a run are counted with
        // three more, one for padding and two for the join, so the sum is never below what is
        // written.
        const uint32_t indexCount = s.indexCount + (IsStripTopology(topology) ? 1u : 0u);

        if (node.rendererData.subMeshCount != 0)
        {
            // A static batch: consecutive sub-meshes of one combined mesh.
            std::vector<int32_t> subMeshes{firstSubMesh};
            uint32_t total = indexCount;
            const uint32_t meshChannels = data->vertexFormat->GetAvailableChannels();
            size_t end = i + 1;
            for (; end < count; ++end)
            {
                const RenderNode& other = queue.GetNode(items[end].nodeIndex);
                const MeshRenderingData* od = MeshRenderingDataOf(other);
                // A different mesh ends the run, since the collected indices are looked up in the
                // first node's sub-mesh list and drawn with its matrix.
                if (other.meshID != node.meshID || od == nullptr || od->sharedMesh == nullptr)
                    break;
                if (od->sharedMesh->subMeshes.empty())
                    continue;
                const int32_t index = BatchedSubMeshOf(other, items[end].materialIndex);
                const SubMesh& os = ClampedBatchSubMesh(*od->sharedMesh, index);
                const uint32_t add = os.indexCount + (IsStripTopology(os.topology) ? 3u : 0u);
                // The exclusive or leaves the channels in which the two formats differ, and the
                // mask keeps those the pass reads. A difference in an unread channel does not end
                // the run.
                if (os.topology != topology || od->buffers.indexBuffer != first.indexBuffer ||
                    ((od->vertexFormat->GetAvailableChannels() ^ meshChannels) & channelMask) != 0 ||
                    total + add > kStaticBatchIndexLimit)
                    break;
                total += add;
                subMeshes.push_back(index);
            }
            DrawStaticBatch(device, node.worldMatrix, mesh.subMeshes.data(), uint32_t(mesh.subMeshes.size()), nullptr,
                            subMeshes.data(), subMeshes.size(), first.indexBuffer, first.indexStride,
                            first.vertexBuffers, first.vertexStrides, first.streamCount, first.declaration);
            // Items passed over for having no sub-meshes are part of the run's length, so they are
            // not visited again.
            i = end;
            continue;
        }

        if (first.indexBuffer != nullptr && topology != kPrimitiveLineStrip && indexCount < kDynamicBatchMaxIndices &&
            batch.dynamicBatching && data->additionalSharedMesh == nullptr && !NodeHasOddNegativeScale(node) &&
            CanDynamicBatchSubMesh(mesh, filled, s.vertexCount, s.baseVertex))
        {
            // The channels the first mesh really has within the filled mask. The others must have
            // exactly the same set, because one layout and one vertex declaration serve the run.
            const uint32_t expected = mesh.vertexData.GetChannelMask() & filled;
            uint32_t vertices = s.vertexCount, indices = indexCount;
            size_t end = i + 1;
            for (; end < count; ++end)
            {
                const RenderNode& other = queue.GetNode(items[end].nodeIndex);
                const MeshRenderingData* od = MeshRenderingDataOf(other);
                if (od == nullptr || od->sharedMesh == nullptr || other.rendererData.subMeshCount != 0 ||
                    NodeHasOddNegativeScale(other) || od->additionalSharedMesh != nullptr)
                    break;
                const SharedMeshData& om = *od->sharedMesh;
                if (om.subMeshes.empty())
                    continue;
                const SubMesh& os = ClampedBatchSubMesh(om, BatchedSubMeshOf(other, items[end].materialIndex));
                const uint32_t addIndices = os.indexCount + (IsStripTopology(os.topology) ? 3u : 0u);
                // Each candidate must qualify for batching by itself and also keep the running
                // totals within the limits. The first one that fails ends the run and becomes the
                // start of the next, which preserves the draw order.
                if (os.topology != topology || !CanDynamicBatchSubMesh(om, filled, os.vertexCount, os.baseVertex) ||
                    vertices + os.vertexCount > kDynamicBatchMaxVertices ||
                    indices + addIndices > kDynamicBatchMaxIndices || od->buffers.indexBuffer == nullptr ||
                    !SameBatchChannelFormats(mesh.vertexData, om.vertexData, filled) ||
                    (om.vertexData.GetChannelMask() & filled) != expected)
                    break;
                vertices += os.vertexCount;
                indices += addIndices;
            }
            // A run of one gains nothing from being copied and falls through to the single draw. A
            // longer run without vertices or indices is stepped over with no draw.
            if (end - i >= 2)
            {
                if (vertices != 0 && indices != 0)
                    DynamicBatchMeshes(device, queue, items + i, end - i, channelMask, expected, topology);
                i = end;
                continue;
            }
        }
        DrawMeshNodeAlone(node, items[i].materialIndex, channelMask);
        ++i;
    }
}
