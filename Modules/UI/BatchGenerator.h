#pragma once
// Canvas batch generation: the instruction list of a canvas becomes entries (one per drawn
// sub-mesh), the entries get layers so that entries which do not overlap can share a draw,
// the sorted run is cut into batches (one material) and sub-batches (one texture, clip
// rectangle and alpha-8 flag, at most 65535 vertices), and the geometry job writes the
// vertices and rebased 16-bit indices of every sub-batch into the canvas's buffers.
//
// The steps are plain functions over their inputs so that the build jobs and the tests call
// the same code. ScheduleCanvasBatchBuild runs them: expansion on the calling (main) thread,
// because it resolves material instance IDs; layering, sorting and generation as one worker
// job; the vertex writing as a geometry job of the device after it.
//
// Threading: the functions touch only their arguments. Ownership: expanded entries and
// geometry items each hold one SharedMeshData reference; ReleaseEntries / the geometry job
// drop them.

#include "Modules/UI/UIStructs.h"
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/Jobs/JobFence.h"

namespace UI
{
    // Appends the renderable entries of the instructions and adds their vertex and index
    // counts and bounds. `materialExists` answers whether a material instance ID resolves
    // (null: every non-zero ID does).
    typedef bool (*MaterialExistsQuery)(int32_t instanceID);
    void ExpandInstructions(const CanvasInstruction* instructions, size_t count, const BatchBuildSettings& settings,
                            MaterialExistsQuery materialExists, dynamic_array<BatchEntry>& entries, uint32_t& vertexSum,
                            uint32_t& indexSum, UIBounds& bounds);
    // Whether the mesh's vertex colours make the whole mesh invisible.
    bool IsMeshFullyTransparent(const SharedMeshData& mesh);

    // Layering: the depth of every entry (entries in order), computed over a grid of cells.
    void ComputeEntryDepths(const dynamic_array<BatchEntry>& entries, const UIBounds& contentBounds,
                            const BatchBuildSettings& settings, dynamic_array<int32_t>& depths);
    // Sorted by (depth, material, texture unsigned, entry index).
    void SortEntries(const dynamic_array<BatchEntry>& entries, const dynamic_array<int32_t>& depths,
                     dynamic_array<BatchEntry>& sorted);

    // Cuts the sorted entries into batches and sub-batches; writes one geometry item per
    // entry (taking mesh references of the valid ones). Sub-batch property sheets are filled
    // here (reused when nobody else holds them). Entries of more than 65535 vertices are
    // skipped with one warning per call. Returns the vertex and index totals written.
    void GenerateBatches(const dynamic_array<BatchEntry>& sorted, BatchOutput& output,
                         dynamic_array<GeometryItem>& items, bool linearColorSpace, uint32_t& vertexTotal,
                         uint32_t& indexTotal);

    // Writes the items' vertices (stride by channel flags) and rebased indices.
    // `indexCapacity` bounds the index output (in indices); items whose writes do not fit
    // are not written. Indices of an item's source that point past the item's vertices are
    // dropped by whole triangles.
    void WriteCanvasGeometry(const GeometryItem* items, size_t count, uint32_t channelFlags, bool linearColorSpace,
                             uint8_t* vertexOut, uint32_t vertexCapacity, uint16_t* indexOut, uint32_t indexCapacity);

    // Drops the mesh references of entries / items.
    void ReleaseEntries(dynamic_array<BatchEntry>& entries);
    void ReleaseItems(dynamic_array<GeometryItem>& items);

    // Makes sure the output's buffers hold the totals (replaced when too small, of another
    // stride or still held by a draw). Needs a device.
    void EnsureCanvasBuffers(BatchOutput& output, uint32_t vertexTotal, uint32_t indexTotal, uint32_t channelFlags);

    // The pending work of a canvas's build.
    struct BatchBuildState
    {
        JobFence batchFence;
        GeometryJobFenceNumber geometryFence = kInvalidGeometryJobFence;
    };

    // Waits for the previous build, empties the output and starts a new build of the
    // instructions. With no instructions, vertices or indices the output stays empty.
    void ScheduleCanvasBatchBuild(BatchOutput& output, BatchBuildState& state, const CanvasInstruction* instructions,
                                  size_t count, uint32_t vertexTotal, uint32_t indexTotal,
                                  const BatchBuildSettings& settings);
    // Completes the batch job and the geometry job of a build.
    void CompleteCanvasBatchBuild(BatchBuildState& state);
    // Releases the output's sheets and buffers (after completing the build).
    void ReleaseBatchOutput(BatchOutput& output, BatchBuildState& state);

    // sRGB-encoded channel to linear (values above 1 use the 2.2 power).
    float GammaToLinearChannel(float c);
} // namespace UI
