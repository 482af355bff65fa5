#pragma once
// The records of canvas batching: a canvas's instruction list (one record per canvas-renderer
// draw and one placeholder per nested canvas, in hierarchy order), the temporary entries a
// build expands them into, and the batches, sub-batches, geometry items and device buffers a
// build leaves behind.
//
// Ownership: instructions hold one reference on their mesh's SharedMeshData; entries and
// geometry items take their own. Sub-batches hold one reference on their property sheet.
// CanvasBuffers is counted: the canvas holds one reference, every emitted draw another.
// Threading: instruction lists are main-thread data; a build copies what its jobs read.

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <atomic>
#include <cstdint>

class GfxBuffer;
class SharedMeshData;
class ShaderPropertySheet;

namespace UI
{
    class CanvasRenderer;

    constexpr int kMaxCanvasSubMeshes = 8;
    // Indices are 16-bit and relative to a sub-batch's base vertex.
    constexpr uint32_t kMaxSubBatchVertices = 65535;

    // Axis-aligned bounds by corners; empty is min +infinity, max -infinity.
    struct UIBounds
    {
        Vector3f min{Vector3f::infinityVec};
        Vector3f max{-Vector3f::infinityVec};

        bool IsEmpty() const { return !(min.x <= max.x && min.y <= max.y && min.z <= max.z); }
        void Encapsulate(const Vector3f& p)
        {
            min = ::min(min, p);
            max = ::max(max, p);
        }
        void Encapsulate(const UIBounds& b)
        {
            min = ::min(min, b.min);
            max = ::max(max, b.max);
        }
    };

    // The bounds of `local` after the affine transform (empty stays empty).
    UIBounds TransformBounds(const UIBounds& local, const Matrix4x4f& transform);

    // The drawn part of a sub-mesh.
    struct UISubMesh
    {
        uint32_t firstByte = 0;
        uint32_t indexCount = 0;
        uint32_t firstVertex = 0;
        uint32_t vertexCount = 0;
    };

    struct CanvasInstruction
    {
        int32_t materials[kMaxCanvasSubMeshes] = {};
        UISubMesh subMeshes[kMaxCanvasSubMeshes];
        int32_t subMeshCount = 0;
        int32_t texture = 0;
        int32_t alphaTexture = 0;
        Vector4f texelSize{0, 0, 0, 0};
        SharedMeshData* meshData = nullptr;
        int32_t order = 0;
        Matrix4x4f transform;
        UIBounds localBounds;
        UIBounds bounds;
        // (minX, minY, -maxX, -maxY) and (maxX, maxY, -minX, -minY): overlap and emptiness are
        // one four-lane compare each.
        Vector4f rectLo{0, 0, 0, 0};
        Vector4f rectHi{0, 0, 0, 0};
        Vector4f colour{1, 1, 1, 1};
        float inheritedAlpha = 1.0f;
        Vector4f clipRect{0, 0, 0, 0};
        bool alpha8Texture = false;
        bool clipEnabled = false;
        bool nestedCanvas = false;
        bool flat = true;
        bool culled = false;
        bool cullTransparentMesh = false;
        // Placeholder of a nested canvas: which child canvas (its placement index).
        int32_t childIndex = -1;

        // Sets bounds, rectLo/rectHi and flat from localBounds and transform.
        void UpdateWorldRect();
    };

    struct InstructionList;

    // Where a renderer's instruction sits (two per renderer: main and pop).
    struct InstructionHandle
    {
        InstructionList* list = nullptr;
        int32_t index = -1;
        int32_t slot = -1;
        int32_t absoluteDepth = -1;

        void Reset()
        {
            list = nullptr;
            index = -1;
            slot = -1;
            absoluteDepth = -1;
        }
    };

    enum InstructionListFlags : uint16_t
    {
        kRebuildBatches = 1u << 1,
        kRebuildInstructions = 1u << 2,
    };

    struct InstructionList
    {
        InstructionList();
        Matrix4x4f rootWorldToLocal;
        dynamic_array<InstructionHandle*> handles;
        dynamic_array<CanvasInstruction> instructions;
        // Which renderer each instruction came from (null for placeholders), for the rebuild
        // walk's comparison.
        dynamic_array<CanvasRenderer*> owners;
        uint32_t vertexTotal = 0;
        uint32_t indexTotal = 0;
        uint16_t flags = 0;
    };

    // One drawn sub-mesh of a build.
    struct BatchEntry
    {
        int32_t material = 0;
        int32_t texture = 0;
        int32_t alphaTexture = 0;
        Vector4f texelSize{0, 0, 0, 0};
        SharedMeshData* meshData = nullptr;
        UISubMesh subMesh;
        int32_t entryIndex = 0;
        Matrix4x4f transform;
        Vector4f rectLo{0, 0, 0, 0};
        Vector4f rectHi{0, 0, 0, 0};
        UIBounds bounds;
        Vector4f colour{1, 1, 1, 1};
        float inheritedAlpha = 1.0f;
        Vector4f clipRect{0, 0, 0, 0};
        bool alpha8Texture = false;
        bool clipEnabled = false;
        bool nestedCanvas = false;
        bool flat = true;
        bool renderable = false;
    };

    struct CanvasBatch
    {
        bool nestedCanvas = false;
        int32_t material = 0;
        int32_t firstSubBatch = 0;
        int32_t subBatchCount = 0;
    };

    // The draw range of a sub-batch, laid out as the device's DrawBuffersRange.
    struct UIDrawRange
    {
        int32_t topology = -1;
        uint32_t firstIndexByte = 0;
        uint32_t indexCount = 0;
        uint32_t baseVertex = 0;
        uint32_t firstVertex = 0;
        uint32_t vertexCount = 0;
        uint32_t instanceCount = 0;
        uint32_t firstInstance = 0;
    };

    struct CanvasSubBatch
    {
        ShaderPropertySheet* properties = nullptr;
        UIDrawRange range;
        // Taken from the first entry; the sheet is filled from these on the main thread.
        int32_t texture = 0;
        int32_t alphaTexture = 0;
        Vector4f texelSize{0, 0, 0, 0};
        bool alpha8Texture = false;
        bool clipEnabled = false;
        Vector4f clipRect{0, 0, 0, 0};
    };

    // Device buffers of one canvas, shared with the draws emitted from them.
    struct CanvasBuffers
    {
        std::atomic<int32_t> refCount{1};
        GfxBuffer* vertexBuffer = nullptr;
        GfxBuffer* indexBuffer = nullptr;
        uint32_t vertexBytes = 0;
        uint32_t indexBytes = 0;
        uint32_t stride = 0;

        void Retain() { refCount.fetch_add(1, std::memory_order_relaxed); }
        // The last release deletes both device buffers and the record.
        void Release();
    };

    // One sub-mesh written by the geometry job.
    struct GeometryItem
    {
        SharedMeshData* meshData = nullptr;
        uint32_t firstVertex = 0;
        uint32_t vertexCount = 0;
        uint32_t firstIndexByte = 0;
        uint32_t indexCount = 0;
        Matrix4x4f transform;
        float r = 1, g = 1, b = 1;
        float alpha = 1;
        uint32_t baseVertex = 0;
        bool valid = false;
    };

    // The additional vertex channels a canvas asks for.
    enum AdditionalShaderChannels : uint32_t
    {
        kCanvasChannelTexCoord1 = 1u << 0,
        kCanvasChannelTexCoord2 = 1u << 1,
        kCanvasChannelTexCoord3 = 1u << 2,
        kCanvasChannelNormal = 1u << 3,
        kCanvasChannelTangent = 1u << 4,
    };

    // The packed vertex of a canvas: 24 bytes plus the optional channels (at most 76).
    uint32_t CanvasVertexStride(uint32_t channelFlags);
    // Shader-channel mask of the canvas vertex: position, colour and texture coordinate 0
    // always (0x19), bit 1 normal, bit 2 tangent, bits 5-7 texture coordinates 1-3.
    uint32_t CanvasVertexChannelMask(uint32_t channelFlags);

    // Settings of one build.
    struct BatchBuildSettings
    {
        bool notWorldSpace = true;
        float bucketFactor = 0.1f;
        int32_t minimumCellSize = 120;
        uint32_t channelFlags = 0;
        bool linearColorSpace = false;
    };

    // What a build leaves for drawing.
    struct BatchOutput
    {
        dynamic_array<CanvasBatch> batches;
        dynamic_array<CanvasSubBatch> subBatches;
        int32_t usedSubBatches = 0;
        UIBounds contentBounds;
        CanvasBuffers* buffers = nullptr;
        uint32_t channelMask = 0x19;
        uint32_t channelFlags = 0;
    };
} // namespace UI
