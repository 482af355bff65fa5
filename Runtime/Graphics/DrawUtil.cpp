/*
 * Turns procedural geometry, meshes and line strips into device draws, and holds the helpers that
 * rewrite triangle strips as lists. A mesh draw first asks the mesh for its buffers, which also
 * uploads pending data, then adds a default stream for channels the mesh lacks, picks the index
 * range and submits it. Line strips are written by jobs; a batch gathers the strips sharing one
 * buffer and fence and tries to merge them into an indexed list, falling back to drawing the
 * strips themselves. The drawing entry points do nothing without a device.
 */
#include "Runtime/Graphics/DrawUtil.h"

#include "Runtime/Graphics/BaseRenderer.h"
#include "Runtime/Graphics/RenderNodeQueue.h"
#include "Runtime/Graphics/Batching/BatchRendering.h"
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Batching/InstancingBatcher.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Graphics/Mesh/VertexFormat.h"
#include "Runtime/Logging/LogAssert.h"

#include <algorithm>
#include <new>
#include <vector>

namespace
{
    // The line number comes from the caller's __LINE__, so the log points at the failing check and
    // not at this helper.
    void DrawUtilError(const char* text, int line)
    {
        DebugStringToFile(text, "Runtime/Graphics/DrawUtil", line, kLogMessageFlagError);
    }

    // Quads are rewritten as triangles only where the device cannot draw them and no hull or
    // domain shader is active; with tessellation they are handed on as quads.
    bool ProceduralQuadsNeedEmulation(GfxDevice& device, GfxPrimitiveType kind)
    {
        return kind == kPrimitiveQuads && !GetGraphicsCaps().hasNativeQuad && !device.IsShaderActive(kShaderHull) &&
               !device.IsShaderActive(kShaderDomain);
    }

    // Describes one interleaved stream. With lighting data, position, normal, tangent, colour and
    // texture coordinate take 12 + 12 + 16 + 4 + 8 = 52 bytes; without it, position, colour and
    // texture coordinate take 12 + 4 + 8 = 24. Those sums are the strides written out in
    // LineNodeRange, DrawLineNode and DrawLineNodesBatched, so a change here has to be made there
    // too.
    VertexDeclaration* LineNodeDeclaration(GfxDevice& device, bool lightingData)
    {
        VertexChannelsInfo channels;
        channels.channels[kShaderChannelVertex] = ChannelInfo{0, 0, kChannelFormatFloat32, 3};
        if (lightingData)
        {
            channels.channels[kShaderChannelNormal] = ChannelInfo{0, 12, kChannelFormatFloat32, 3};
            channels.channels[kShaderChannelTangent] = ChannelInfo{0, 24, kChannelFormatFloat32, 4};
            channels.channels[kShaderChannelColor] = ChannelInfo{0, 40, kChannelFormatUNorm8, 4};
            channels.channels[kShaderChannelTexCoord0] = ChannelInfo{0, 44, kChannelFormatFloat32, 2};
        }
        else
        {
            channels.channels[kShaderChannelColor] = ChannelInfo{0, 12, kChannelFormatUNorm8, 4};
            channels.channels[kShaderChannelTexCoord0] = ChannelInfo{0, 16, kChannelFormatFloat32, 2};
        }
        return device.GetVertexDeclaration(channels);
    }

    // The cast is unchecked, so the node must be a line node. The result can be null, which
    // callers test for.
    const LineNodeData* LineNodeDataOf(const RenderNode& node)
    {
        return static_cast<const LineNodeData*>(node.rendererTypeData);
    }

    DrawBuffersRange LineNodeRange(const LineNodeData& data)
    {
        const uint32_t stride = data.lightingData ? 52 : 24;
        DrawBuffersRange range;
        range.topology = kPrimitiveTriangleStrip;
        // The byte offset is rounded up to a whole vertex, because a draw can only start at a
        // multiple of the stride. With a stride of 24, offset 100 gives (100 + 23) / 24 = 5, so
        // the strip starts at byte 120.
        range.firstVertex = (data.vertexByteOffset + stride - 1) / stride;
        range.vertexCount = uint32_t(data.vertexCount);
        range.instanceCount = 0;
        return range;
    }

    // The layout in which a batch's untyped items are read, 16 bytes each. It must match what
    // fills the batch, since the items are reached by a plain cast.
    struct LineBatchItem
    {
        uint32_t nodeIndex;
        int32_t subMesh;
        uint32_t words[2];
    };

    // The index job of one batched run of strips: per 16-bit run, its strips written as one
    // triangle list (the scheduler's header first).
    struct LineListJob
    {
        // Must stay the first member: the scheduler is given a pointer to the header, and the
        // callbacks cast that same address back to the whole job.
        DynamicVBOGeometryJobData header;
        // This array and the run starts lie in the same memory block as the job, so they live
        // exactly as long as it does.
        const DrawBuffersRange* strips;
        const uint32_t* runStarts;
        uint32_t runCount;
        uint32_t stripCount;
    };

    // Writes the indices of one run. It reads the shared arrays and writes only its own output, so
    // runs do not depend on each other's order.
    void WriteLineListRun(void* data, unsigned run)
    {
        const LineListJob& job = *static_cast<const LineListJob*>(data);
        const DynamicVBOGeometryJobItem& output = job.header.items[run];
        if (output.indexWrite == nullptr)
            return;
        const uint32_t begin = job.runStarts[run];
        // A run ends where the next one starts; the last one ends with the strips.
        const uint32_t end = run + 1 < job.runCount ? job.runStarts[run + 1] : job.stripCount;
        // Indices count from the run's first vertex, which the draw adds back as its base vertex.
        // That keeps them within 16 bits however far into the buffer the run lies.
        WriteStripRangesAsList(job.strips + begin, end - begin, job.strips[begin].firstVertex,
                               static_cast<uint16_t*>(output.indexWrite));
    }

    // One free is enough, because the job, its outputs, the run starts and the strips share a
    // single allocation.
    void ReleaseLineListJob(void* data)
    {
        MemFree(data, kMemTempJobAlloc);
    }

    // A batched run of strips as few draws as 16-bit indices allow: one triangle-list range
    // per 65,536 vertices, in one device draw. False (nothing drawn) where the device gives
    // no room for indices or a strip is too long for them.
    bool DrawLineRangesAsList(GfxDevice& device, const LineNodeData& first, uint32_t stride,
                              const DrawBuffersRange* strips, size_t count, VertexDeclaration* declaration)
    {
        // In the worst case every strip starts a run, so there is room for one start per strip;
        // only the first `runs` entries are filled.
        std::vector<uint32_t> starts(count);
        const size_t runs = SplitStripRangesFor16BitIndices(strips, count, starts.data());
        std::vector<uint32_t> indexCounts(runs);
        uint32_t total = 0;
        for (size_t r = 0; r < runs; ++r)
        {
            const size_t end = r + 1 < runs ? starts[r + 1] : count;
            // Looking at runs of a single strip is enough, since the split never lets a strip this
            // long share a run.
            if (end - starts[r] == 1 && strips[starts[r]].vertexCount > 65536u)
                return false;
            indexCounts[r] = uint32_t(CountStripRangeListIndices(strips + starts[r], end - starts[r]));
            total += indexCounts[r];
        }
        // Nothing to index when each strip has fewer than three vertices; the caller then draws
        // the strips as they are.
        if (total == 0)
            return false;
        // All runs share one index allocation and follow each other in it, so a single device draw
        // can cover them.
        GeometryBufferRef indexRef = device.AllocateDynamicGeometrySpace(2, total, 2);
        if (indexRef.buffer == nullptr)
            return false;
        // One block: the job, its outputs, the run starts and a copy of the strips.
        const size_t itemsOffset = (sizeof(LineListJob) + 15) & ~size_t(15);
        const size_t startsOffset = itemsOffset + sizeof(DynamicVBOGeometryJobItem) * runs;
        // Rounded up to a multiple of 16 to keep the strips aligned: 100, for instance, becomes
        // 112.
        const size_t stripsOffset = (startsOffset + sizeof(uint32_t) * runs + 15) & ~size_t(15);
        const size_t bytes = stripsOffset + sizeof(DrawBuffersRange) * count;
        uint8_t* memory =
            static_cast<uint8_t*>(MemAlloc(bytes, 16, kMemTempJobAlloc, kAllocateOptionNone, __FILE__, __LINE__));
        if (memory == nullptr)
            return false;
        LineListJob* job = new (memory) LineListJob();
        job->header.items = reinterpret_cast<DynamicVBOGeometryJobItem*>(memory + itemsOffset);
        uint32_t* runStarts = reinterpret_cast<uint32_t*>(memory + startsOffset);
        DrawBuffersRange* copied = reinterpret_cast<DrawBuffersRange*>(memory + stripsOffset);
        // The job may run after this function has returned, while the caller's ranges may sit on
        // its stack, so the job gets a copy.
        std::copy(strips, strips + count, copied);
        std::copy(starts.begin(), starts.begin() + ptrdiff_t(runs), runStarts);
        job->strips = copied;
        job->runStarts = runStarts;
        job->runCount = uint32_t(runs);
        job->stripCount = uint32_t(count);
        std::vector<DrawBuffersRange> lists(runs);
        uint32_t firstIndex = 0;
        for (size_t r = 0; r < runs; ++r)
        {
            const size_t end = r + 1 < runs ? starts[r + 1] : count;
            DynamicVBOGeometryJobItem& item = job->header.items[r];
            // The pointers start out null, and WriteLineListRun skips an output whose index
            // pointer is still null. The index count is what this run will write.
            item = DynamicVBOGeometryJobItem{nullptr, nullptr, 0, indexCounts[r], 0, 2};
            const DrawBuffersRange& last = strips[end - 1];
            DrawBuffersRange& range = lists[r];
            range.topology = kPrimitiveTriangles;
            // A byte offset, with two bytes to an index: if the first run has 36 indices, the
            // second starts at byte 72.
            range.firstIndexByte = firstIndex * 2;
            range.indexCount = indexCounts[r];
            range.baseVertex = int32_t(strips[starts[r]].firstVertex);
            range.firstVertex = 0;
            // Measured from the run's first vertex to the end of its last strip. Strips of 10
            // vertices at 100 and 6 at 110 give base vertex 100, 16 vertices and 24 + 12 = 36
            // indices.
            range.vertexCount = last.firstVertex + last.vertexCount - strips[starts[r]].firstVertex;
            range.instanceCount = 0;
            firstIndex += indexCounts[r];
        }
        // Taken once and used for both the job and the list draw, which is what makes that draw
        // wait for its indices.
        const GeometryJobFenceNumber fence = GeometryJobFence::Next();
        // No vertices: an empty reference (the threaded client copies both).
        const GeometryBufferRef noVertices;
        // From here on the block belongs to the scheduler, which frees it through
        // ReleaseLineListJob, so the job must not be touched again. The code below uses only the
        // local ranges and the buffer references.
        device.ScheduleDynamicVBOGeometryJobs(fence, &WriteLineListRun, &ReleaseLineListJob, &job->header,
                                              uint32_t(runs), &noVertices, &indexRef);
        // The strips' own job wrote the vertices: a draw of no ranges finishes it where its
        // bytes were written (a threaded client sends what it staged), then the list draw
        // waits on the indices' job alone.
        device.DrawGeometryJobBuffers(first.buffer, stride, GeometryBufferRef(), 0, first.fence, lists.data(), 0,
                                      declaration);
        // Works on a copy, leaving the node's own reference intact. The mapped pointer is cleared
        // because the empty draw above has already finished those bytes.
        GeometryBufferRef vertices = first.buffer;
        vertices.mapped = nullptr;
        device.DrawGeometryJobBuffers(vertices, stride, indexRef, 2, fence, lists.data(), int(runs), declaration);
        return true;
    }

    // Counts the windows of three consecutive indices that are all different. Repeated indices,
    // often used to join strips, give triangles without area: 0 1 2 2 3 has three windows, of
    // which only the first counts.
    template <class Index> size_t CountStripTrianglesOf(const Index* s, size_t count)
    {
        if (count < 3)
            return 0;
        size_t t = 0;
        for (size_t j = 0; j + 2 < count; ++j)
            if (s[j] != s[j + 1] && s[j] != s[j + 2] && s[j + 1] != s[j + 2])
                ++t;
        return t;
    }

    // Appends the strip's triangles to whatever `out` already holds. The counting pass sizes the
    // array exactly, and the new entries start uninitialised, so the test for repeated indices
    // must stay the same as in CountStripTrianglesOf or the tail would hold garbage.
    template <class Index> void DestripifyStrip(const Index* s, size_t count, dynamic_array<uint32_t>& out)
    {
        const size_t triangles = CountStripTrianglesOf(s, count);
        size_t at = out.size();
        out.resize_uninitialized(at + 3 * triangles);
        for (size_t j = 0; j + 2 < count && triangles != 0; ++j)
        {
            const uint32_t a = s[j], b = s[j + 1], c = s[j + 2];
            if (a == b || a == c || b == c)
                continue;
            // Winding follows the window's position in the strip, not the number of triangles
            // written, so skipped windows still flip it. The strip 0 1 2 3 gives 0 1 2 and then 2
            // 1 3.
            if ((j & 1) == 0)
            {
                out[at++] = a;
                out[at++] = b;
            }
            else
            {
                out[at++] = b;
                out[at++] = a;
            }
            out[at++] = c;
        }
    }
} // namespace

namespace DrawUtil
{
    // Draws without vertex buffers, leaving the shader to make the vertices from their index.
    // Quads that the device cannot draw go through a shared index buffer as two triangles each.
    void DrawProcedural(GfxPrimitiveType kind, int vertexCount, int instanceCount)
    {
        if (!HasGfxDevice())
            return;
        GfxDevice& device = GetGfxDevice();
        // Counts of 0 and 1 pass as ordinary draws; only two or more instances need the
        // capability.
        if (instanceCount >= 2 && !SupportsInstancing())
        {
            DrawUtilError("Can't do instanced Graphics.DrawProcedural", __LINE__);
            return;
        }
        if (!ProceduralQuadsNeedEmulation(device, kind))
        {
            device.DrawNullGeometry(kind, vertexCount, instanceCount);
            return;
        }
        // Not even one whole quad.
        if (vertexCount < 4)
            return;
        // Only whole quads count, so 65539 vertices still mean 16384 quads with 65535 as the
        // highest index. One vertex more adds a quad that reaches index 65539, which 16 bits
        // cannot hold.
        if (vertexCount >= 65540 && !GetGraphicsCaps().hasIndex32)
        {
            DrawUtilError("Too much quads for DrawProcedural (platform does not support 32bits index buffer)",
                          __LINE__);
            return;
        }
        // Leftover vertices are dropped: 10 vertices give 2 quads and 12 indices.
        const uint32_t quads = uint32_t(vertexCount) / 4;
        GfxBuffer* indices = device.GetQuadIndexBuffer(quads);
        if (indices == nullptr)
        {
            DrawUtilError("Unable to create ProceduralQuad Index Buffer", __LINE__);
            return;
        }
        device.DrawIndexedNullGeometry(kPrimitiveTriangles, indices, int(quads * 6), instanceCount, 0);
    }

    // The caller's indices are used as they are, so there is no quad emulation here: `kind`
    // reaches the device unchanged.
    void DrawProceduralIndexed(GfxPrimitiveType kind, GfxBuffer* indexBuffer, int indexCount, int instanceCount,
                               int startIndex)
    {
        if (!HasGfxDevice())
            return;
        if (instanceCount >= 2 && !SupportsInstancing())
        {
            DrawUtilError("Can't do instanced Graphics.DrawProcedural", __LINE__);
            return;
        }
        GfxDevice& device = GetGfxDevice();
        device.DrawIndexedNullGeometry(kind, indexBuffer, indexCount, instanceCount, startIndex);
    }

    // The counts are in the argument buffer and are not read here, so unlike in DrawProcedural the
    // quads cannot be turned into an indexed draw; they are refused where the device lacks them.
    void DrawProceduralIndirect(GfxPrimitiveType kind, GfxBuffer* argumentBuffer, uint32_t argumentOffset)
    {
        if (!HasGfxDevice())
            return;
        if (!SupportsInstancing() || !GetGraphicsCaps().hasIndirectDraw)
        {
            DrawUtilError("Can't do indirect Graphics.DrawProcedural", __LINE__);
            return;
        }
        if (argumentBuffer == nullptr)
        {
            DrawUtilError("Graphics.DrawProceduralIndirect with invalid buffer", __LINE__);
            return;
        }
        if (kind == kPrimitiveQuads && !GetGraphicsCaps().hasNativeQuad)
        {
            DrawUtilError("DrawProceduralIndirect can't draw quads if platform does not support quad topology",
                          __LINE__);
            return;
        }
        GfxDevice& device = GetGfxDevice();
        device.DrawNullGeometryIndirect(kind, argumentBuffer, argumentOffset);
    }

    // Makes the same checks of capability and argument buffer as the version without indices, and
    // hands the topology on as given.
    void DrawProceduralIndexedIndirect(GfxPrimitiveType kind, GfxBuffer* indexBuffer, GfxBuffer* argumentBuffer,
                                       uint32_t argumentOffset)
    {
        if (!HasGfxDevice())
            return;
        if (!SupportsInstancing() || !GetGraphicsCaps().hasIndirectDraw)
        {
            DrawUtilError("Can't do indirect Graphics.DrawProcedural", __LINE__);
            return;
        }
        if (argumentBuffer == nullptr)
        {
            DrawUtilError("Graphics.DrawProceduralIndirect with invalid buffer", __LINE__);
            return;
        }
        GfxDevice& device = GetGfxDevice();
        device.DrawIndexedNullGeometryIndirect(kind, indexBuffer, argumentBuffer, argumentOffset);
    }

    // Draws one sub-mesh, or all of them for -1, under the given matrix. Any other number goes to
    // DrawSubMesh, which clamps it into range.
    void DrawMesh(uint32_t channelMask, Mesh& mesh, int subMesh, const Matrix4x4f& matrix, int transformType)
    {
        if (!HasGfxDevice())
            return;
        GfxDevice& device = GetGfxDevice();
        const Matrix4x4f saved = device.GetWorldMatrix();
        device.SetWorldMatrixAndType(matrix, transformType);
        if (subMesh == -1)
        {
            for (uint32_t i = 0; i < mesh.GetSubMeshCount(); ++i)
                DrawSubMesh(channelMask, mesh, int(i));
        }
        else
            DrawSubMesh(channelMask, mesh, subMesh);
        // Puts back the caller's matrix, so that later draws are not placed by this mesh's
        // transform.
        device.SetWorldMatrix(saved);
    }

    // A shorthand that declares the matrix as uniformly scaled; a caller with another kind of
    // transform passes its type to DrawMesh.
    void DrawMeshWithMatrix(uint32_t channelMask, Mesh& mesh, const Matrix4x4f& matrix, int subMesh)
    {
        DrawMesh(channelMask, mesh, subMesh, matrix, kUniformScaleTransform);
    }

    // Draws one sub-mesh, optionally with vertex streams from a second mesh. An index out of range
    // is clamped and not refused: with three sub-meshes, -3 draws the first and 7 the last.
    void DrawSubMesh(uint32_t channelMask, Mesh& mesh, int subMesh, Mesh* additionalStreams)
    {
        if (!HasGfxDevice())
            return;
        GfxDevice& device = GetGfxDevice();
        MeshDrawBuffers buffers;
        // The layout uploads what is pending, which makes a new mesh's vertex format: asked
        // before, a fresh mesh's first draw was dropped.
        if (!mesh.GetVertexStreamLayout(buffers, additionalStreams) || mesh.GetVertexFormat() == nullptr)
            return;
        // A channel counts as present if either mesh has it. The default stream is told which ones
        // are present and which ones the shader wants.
        uint32_t available = mesh.GetVertexFormat()->GetAvailableChannels();
        const VertexFormat* additionalFormat =
            additionalStreams != nullptr ? additionalStreams->GetVertexFormat() : nullptr;
        if (additionalFormat != nullptr)
            available |= additionalFormat->GetAvailableChannels();
        const uint32_t vertexCount = mesh.GetSubMeshCount() != 0 ? mesh.GetVertexCount() : 0;
        // Has to come before the strides are collected, because it can add a buffer to the list
        // the draw is given.
        AppendDefaultVertexStream(device, buffers, vertexCount, channelMask, available);
        VertexDeclaration* declaration =
            mesh.GetVertexFormat()->GetVertexDeclaration(device, channelMask, additionalFormat);
        if (buffers.indexBuffer == nullptr || mesh.GetSubMeshCount() == 0)
            return;
        // The clamp is done in 64 bits so that the unsigned count minus one is compared with the
        // signed index without wrapping.
        const uint32_t index = uint32_t(std::min<int64_t>(std::max(subMesh, 0), int64_t(mesh.GetSubMeshCount()) - 1));
        const SubMesh& s = mesh.GetSubMesh(index);
        const bool tessellation = device.IsShaderActive(kShaderHull) || device.IsShaderActive(kShaderDomain);
        DrawBuffersRange range;
        range.topology = s.topology;
        range.firstIndexByte = s.firstByte;
        range.indexCount = s.indexCount;
        // Two cases use the sub-mesh's triangulated indices: strips under tessellation, and quads
        // without it. Quads under tessellation and strips without it keep their own indices.
        // Topology, start and count have to change together, since they describe the same index
        // range.
        if ((tessellation && s.topology == kPrimitiveTriangleStrip) || (!tessellation && s.topology == kPrimitiveQuads))
        {
            range.topology = kPrimitiveTriangles;
            range.firstIndexByte = s.triangulatedFirstByte;
            range.indexCount = s.triangulatedIndexCount;
        }
        range.baseVertex = int32_t(s.baseVertex);
        range.firstVertex = s.firstVertex;
        range.vertexCount = s.vertexCount;
        if (range.vertexCount == 0)
            return;
        uint32_t strides[MeshDrawBuffers::kMaxVertexBuffers] = {};
        // A slot without a buffer gets stride 0, which keeps the two arrays parallel.
        for (int i = 0; i < buffers.vertexBufferCount; ++i)
            strides[i] = buffers.vertexBuffers[i] != nullptr ? buffers.vertexBuffers[i]->GetStride() : 0;
        device.DrawBuffers(buffers.indexBuffer, GetIndexFormatSize(mesh.GetIndexFormat()), buffers.vertexBuffers,
                           strides, buffers.vertexBufferCount, &range, 1, declaration);
    }

    // Takes the same route to the buffers as DrawSubMesh, but the device reads the index range
    // from the argument buffer. A null argument buffer is ignored silently; a missing capability
    // is logged.
    void DrawSubMeshIndirect(uint32_t channelMask, Mesh& mesh, int subMesh, GfxBuffer* argumentBuffer,
                             uint32_t argumentOffset)
    {
        if (!HasGfxDevice() || argumentBuffer == nullptr)
            return;
        if (!SupportsInstancing() || !GetGraphicsCaps().hasIndirectDraw)
        {
            DrawUtilError("Can't do indirect Graphics.DrawMeshInstancedIndirect", __LINE__);
            return;
        }
        GfxDevice& device = GetGfxDevice();
        MeshDrawBuffers buffers;
        // The layout uploads what is pending (and makes the vertex format of a new mesh).
        if (!mesh.GetVertexStreamLayout(buffers, nullptr) || mesh.GetVertexFormat() == nullptr ||
            buffers.indexBuffer == nullptr || mesh.GetSubMeshCount() == 0)
            return;
        const uint32_t available = mesh.GetVertexFormat()->GetAvailableChannels();
        AppendDefaultVertexStream(device, buffers, mesh.GetVertexCount(), channelMask, available);
        VertexDeclaration* declaration = mesh.GetVertexFormat()->GetVertexDeclaration(device, channelMask, nullptr);
        const uint32_t index = uint32_t(std::min<int64_t>(std::max(subMesh, 0), int64_t(mesh.GetSubMeshCount()) - 1));
        // The arguments name the index range; the sub-mesh gives the topology.
        int topology = mesh.GetSubMesh(index).topology;
        // The sub-mesh's quads are drawn as triangles, so the range named by the arguments is read
        // as triangle indices.
        if (topology == kPrimitiveQuads)
            topology = kPrimitiveTriangles;
        uint32_t strides[MeshDrawBuffers::kMaxVertexBuffers] = {};
        for (int i = 0; i < buffers.vertexBufferCount; ++i)
            strides[i] = buffers.vertexBuffers[i] != nullptr ? buffers.vertexBuffers[i]->GetStride() : 0;
        device.DrawBuffersIndirect(buffers.indexBuffer, buffers.vertexBuffers, strides, buffers.vertexBufferCount,
                                   topology, argumentBuffer, argumentOffset, declaration);
    }

    // A node without a property block for this material sets nothing, so what was applied before
    // stays in effect.
    void ApplyCustomPropertiesForSubMesh(GfxDevice& device, const RenderNode& node, int materialIndex)
    {
        if (const ShaderPropertySheet* sheet = node.GetCustomProperties(materialIndex))
            device.SetShaderPropertiesShared(*sheet);
    }

    void DrawMeshNode(const RenderNode& node, int subMesh, uint32_t channelMask)
    {
        const MeshRenderingData* data = static_cast<const MeshRenderingData*>(node.rendererTypeData);
        if (data == nullptr || !HasGfxDevice())
            return;
        GfxDevice& device = GetGfxDevice();
        // A statically batched node draws its slice of the combined mesh.
        int index = std::max(subMesh, 0);
        // With a first sub-mesh of 4 in the combined mesh, the node's own sub-mesh 1 becomes 5.
        if (node.rendererData.subMeshCount != 0)
            index += node.rendererData.firstSubMesh;
        InstancingPreparedDraw draw;
        if (!PrepareSubMeshDraw(*data, device, channelMask, index, draw))
            return;
        // Properties are looked up by the node's own number, not by the shifted index, which has a
        // meaning only inside the combined mesh.
        ApplyCustomPropertiesForSubMesh(device, node, subMesh);
        // The prepared draw is the one instancing uses, so the count is set to a single instance
        // here.
        draw.range.instanceCount = 1;
        device.DrawBuffers(draw.indexBuffer, draw.indexStride, draw.vertexBuffers, draw.vertexStrides, draw.streamCount,
                           &draw.range, 1, draw.declaration);
    }

    // Gives up the node's references to its shared meshes. The pointers are cleared afterwards, so
    // a second call on the same node returns early instead of releasing twice. The data block
    // itself is not freed here.
    void ReleaseMeshNode(RenderNodeQueue& queue, uint32_t nodeIndex)
    {
        RenderNode& node = queue.GetNode(nodeIndex);
        MeshRenderingData* data = static_cast<MeshRenderingData*>(node.rendererTypeData);
        if (data == nullptr)
            return;
        if (data->sharedMesh != nullptr)
            data->sharedMesh->Release();
        if (data->additionalSharedMesh != nullptr)
            data->additionalSharedMesh->Release();
        data->sharedMesh = nullptr;
        data->additionalSharedMesh = nullptr;
        node.rendererTypeData = nullptr;
    }

    // Draws one strip by itself. It is also the fallback of DrawLineNodesBatched for strips that
    // cannot join a batch, so it sets all the state it needs.
    void DrawLineNode(const RenderNode& node, int materialIndex, uint32_t channelMask)
    {
        (void)channelMask;
        const LineNodeData* data = LineNodeDataOf(node);
        if (data == nullptr || data->vertexCount == 0 || data->buffer.buffer == nullptr || !HasGfxDevice())
            return;
        GfxDevice& device = GetGfxDevice();
        // Strip vertices are in world space.
        device.SetWorldMatrixAndType(Matrix4x4f::identity, kNoScaleTransform);
        ApplyCustomPropertiesForSubMesh(device, node, materialIndex);
        const DrawBuffersRange range = LineNodeRange(*data);
        // The empty reference stands for indices, as a strip is drawn straight from its vertices.
        // The fence ties the draw to the job that writes them.
        device.DrawGeometryJobBuffers(data->buffer, data->lightingData ? 52 : 24, GeometryBufferRef(), 0, data->fence,
                                      &range, 1, LineNodeDeclaration(device, data->lightingData));
    }

    // Writes one range for each node that has line data and returns how many it wrote. `out` needs
    // room for the batch's full item count. Strips without vertices are kept here, whereas
    // DrawLineNodesBatched leaves them out.
    size_t BuildLineNodeRanges(const RenderNodeQueue& queue, const RenderNodeBatch& batch, DrawBuffersRange* out)
    {
        const LineBatchItem* items = static_cast<const LineBatchItem*>(batch.items);
        size_t count = 0;
        for (uint32_t i = 0; i < batch.itemCount; ++i)
        {
            const LineNodeData* data = LineNodeDataOf(queue.GetNode(items[i].nodeIndex));
            if (data != nullptr)
                out[count++] = LineNodeRange(*data);
        }
        return count;
    }

    void DrawLineNodesBatched(RenderNodeQueue& queue, const RenderNodeBatch& batch, uint32_t channelMask)
    {
        (void)channelMask;
        if (batch.items == nullptr || batch.itemCount == 0 || !HasGfxDevice())
            return;
        const LineBatchItem* items = static_cast<const LineBatchItem*>(batch.items);
        // Merging draws of small renderers is what the project's dynamic-batching setting
        // switches off: then every strip is its own draw.
        if (!batch.dynamicBatching)
        {
            for (uint32_t i = 0; i < batch.itemCount; ++i)
                DrawLineNode(queue.GetNode(items[i].nodeIndex), items[i].subMesh, channelMask);
            return;
        }
        // The first node sets the terms for the batch: its buffer, fence and vertex layout are
        // used for the merged draw, and every other node is compared with it.
        const LineNodeData* first = LineNodeDataOf(queue.GetNode(items[0].nodeIndex));
        if (first == nullptr || first->buffer.buffer == nullptr)
            return;
        GfxDevice& device = GetGfxDevice();
        device.SetWorldMatrixAndType(Matrix4x4f::identity, kNoScaleTransform);
        // Up to 62 strips fit on the stack; larger batches use the vector, so ordinary ones need
        // no heap memory for their ranges.
        DrawBuffersRange fixed[62];
        std::vector<DrawBuffersRange> many;
        DrawBuffersRange* ranges = fixed;
        if (batch.itemCount >= 63)
        {
            many.resize(batch.itemCount);
            ranges = many.data();
        }
        size_t count = 0;
        for (uint32_t i = 0; i < batch.itemCount; ++i)
        {
            const RenderNode& node = queue.GetNode(items[i].nodeIndex);
            // The block applied last is the one in effect for the draw: a batch holds only
            // nodes with the same properties.
            ApplyCustomPropertiesForSubMesh(device, node, items[i].subMesh);
            const LineNodeData* data = LineNodeDataOf(node);
            // One buffer and one fence hold the whole batch: a node written elsewhere (another
            // pass's jobs) is drawn on its own.
            if (data == nullptr || data->vertexCount == 0)
                continue;
            // The ranges are vertex numbers relative to one buffer reference and one stride, so a
            // strip from another buffer, offset or layout would read the wrong bytes, and one with
            // another fence might be drawn before it is written.
            if (data->buffer.buffer != first->buffer.buffer || data->buffer.offset != first->buffer.offset ||
                data->fence != first->fence || data->lightingData != first->lightingData)
            {
                // This draw happens at once, ahead of the strips still being gathered. It sets the
                // same identity matrix, so the merged draw is not disturbed.
                DrawLineNode(node, items[i].subMesh, channelMask);
                continue;
            }
            ranges[count++] = LineNodeRange(*data);
        }
        if (count == 0)
            return;
        const uint32_t stride = first->lightingData ? 52 : 24;
        VertexDeclaration* declaration = LineNodeDeclaration(device, first->lightingData);
        // Merging is tried from two strips on. When it returns false nothing has been drawn, so
        // the strips go out below as separate ranges of one call.
        if (count >= 2 && DrawLineRangesAsList(device, *first, stride, ranges, count, declaration))
            return;
        device.DrawGeometryJobBuffers(first->buffer, stride, GeometryBufferRef(), 0, first->fence, ranges, int(count),
                                      declaration);
    }
} // namespace DrawUtil

// Appends to `out` and widens the indices to 32 bits, so strips of either index size can be
// collected in one list.
void Destripify(const uint16_t* strip, size_t count, dynamic_array<uint32_t>& out)
{
    DestripifyStrip(strip, count, out);
}

void Destripify(const uint32_t* strip, size_t count, dynamic_array<uint32_t>& out)
{
    DestripifyStrip(strip, count, out);
}

// Gives the number of triangles Destripify will append, a third of the indices, with
// repeated-index windows left out.
size_t CountStripTriangles(const uint16_t* strip, size_t count)
{
    return CountStripTrianglesOf(strip, count);
}

size_t CountStripTriangles(const uint32_t* strip, size_t count)
{
    return CountStripTrianglesOf(strip, count);
}

// Counts the list indices for strips of consecutive vertices: n vertices give n - 2 triangles, and
// fewer than three give none. Strips of 4 and 2 vertices need 6 + 0 indices. The result must agree
// with what WriteStripRangesAsList writes, since it sizes that function's output.
size_t CountStripRangeListIndices(const DrawBuffersRange* strips, size_t count)
{
    size_t indices = 0;
    for (size_t i = 0; i < count; ++i)
        indices += strips[i].vertexCount >= 3 ? size_t(strips[i].vertexCount - 2) * 3 : 0;
    return indices;
}

// Writes the strips as one triangle list and returns the number of indices written; `out` needs
// room for CountStripRangeListIndices of them. A strip of 4 vertices at 100 with base 100 becomes
// 0 1 2, 2 1 3.
size_t WriteStripRangesAsList(const DrawBuffersRange* strips, size_t count, uint32_t baseVertex, uint16_t* out)
{
    uint16_t* next = out;
    for (size_t i = 0; i < count; ++i)
    {
        const uint32_t n = strips[i].vertexCount;
        if (n < 3)
            continue;
        // No strip may start below the base, or this subtraction wraps, and no vertex may lie
        // 65536 or more above it, or the casts below cut the index short.
        // SplitStripRangesFor16BitIndices chooses the runs to meet both.
        const uint32_t a = strips[i].firstVertex - baseVertex;
        // Window j of the strip: (j, j + 1, j + 2), the first two swapped at odd j so every
        // triangle keeps the strip's winding.
        for (uint32_t j = 0; j + 2 < n; ++j)
        {
            const uint32_t v = a + j;
            next[0] = uint16_t((j & 1u) != 0 ? v + 1 : v);
            next[1] = uint16_t((j & 1u) != 0 ? v : v + 1);
            next[2] = uint16_t(v + 2);
            next += 3;
        }
    }
    return size_t(next - out);
}

// Cuts the strips, in their given order, into runs whose vertices all lie within 65536 of the
// run's first vertex, and returns the number of runs. `runStarts` needs room for `count` entries.
// Strips of 40000 vertices at 0, 20000 at 40000 and 10000 at 60000 give runs starting at strips 0
// and 2, because the third would end at 70000.
size_t SplitStripRangesFor16BitIndices(const DrawBuffersRange* strips, size_t count, uint32_t* runStarts)
{
    const uint64_t kSpan = 65536;
    size_t runs = 0;
    uint64_t base = 0;
    for (size_t i = 0; i < count; ++i)
    {
        // Summed in 64 bits, so a strip near the top of the 32-bit range cannot wrap round and
        // seem to fit.
        const uint64_t first = strips[i].firstVertex;
        const uint64_t end = first + strips[i].vertexCount;
        const bool tooLong = strips[i].vertexCount > kSpan;
        // Makes the strip after an overlong one start afresh, so the overlong strip stays alone in
        // its run. DrawLineRangesAsList depends on that when it looks for strips it cannot index.
        const bool previousTooLong = i > 0 && strips[i - 1].vertexCount > kSpan;
        // A strip that starts below the base also opens a run, because its indices relative to
        // that base would be negative.
        if (runs == 0 || first < base || end - base > kSpan || tooLong || previousTooLong)
        {
            runStarts[runs++] = uint32_t(i);
            base = first;
        }
    }
    return runs;
}
