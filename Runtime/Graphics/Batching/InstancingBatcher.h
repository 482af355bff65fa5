#pragma once
// InstancingBatcher: draws many copies of one mesh and sub-mesh per draw call, the
// per-copy values read by the shader from the arrays of its instancing constant buffers.
//
// Setup reads one shader pass's programs once: every instancing buffer ("KolviInstancing"
// names) made of struct arrays becomes part of an InstancedPropertyLayout, and the
// smallest array (or, where the device resizes instancing buffers, what fits the largest
// constant buffer) fixes how many instances one batch holds. A pass whose arrays cannot
// hold a single instance, or whose buffers exceed what the device can bind, does not draw
// instanced (the setup warns and the batcher stays inactive).
//
// Drawing splits a run of instances into batches: per batch the device hands out scratch
// constant memory, one job fills it (InstancingProps.h) and the device uploads it once the
// job is done; within a batch, one draw per run of instances of the same mesh and
// sub-mesh, its first instance given to the shader as "kolvi_BaseInstanceID".
//
// Capabilities: computed once the device's capabilities are final (bit 0 instancing,
// bit 1 resizable buffers, bit 2 instance counts raised to multiples of 32, bit 3 buffers
// sized exactly), with the largest constant buffer and the most instances per batch.
//
// Threading: set up and drawn on the thread that runs the render loop; fill jobs run on
// job workers and read only the copied layout and the items or sheet of their batch.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/Batching/InstancingProps.h"
#include "Runtime/Jobs/JobFence.h"

#include <cstdint>

class GfxBuffer;
class GfxDevice;
class GpuProgramParamRecord;
class RenderNodeQueue;
class ShaderPropertySheet;
class VertexDeclaration;
struct GraphicsCaps;
struct RenderNode;
struct ShaderKeywordSet;

enum InstancingCapabilityBits : uint32_t
{
    kInstancingSupported = 1,
    kInstancingResizableBuffers = 2,
    kInstancingResizeBy32 = 4,
    kInstancingExactBufferSize = 8,
};

struct InstancingCapabilities
{
    uint32_t flags = 0;
    uint32_t maxConstantBufferSize = 0;
    // Per batch; 0xFFFFFFFF: no limit of the device's own.
    uint32_t maxInstances = 0xFFFFFFFFu;
};

// The capabilities that a device of `renderer` with `caps` gives.
InstancingCapabilities ComputeInstancingCapabilities(const GraphicsCaps& caps, int renderer);
// Computes them for the current device (registered on graphicsCapsInitialized).
void UpdateInstancingCapabilities();
// Registers UpdateInstancingCapabilities once.
void RegisterInstancingCapabilitiesCallback();
const InstancingCapabilities& GetInstancingCapabilities();
// Replaces the process-wide capabilities (tests); returns the previous ones.
InstancingCapabilities SetInstancingCapabilities(const InstancingCapabilities& capabilities);
bool SupportsInstancing();
bool InstancingUsesResizableBuffersBy32();

enum InstancingKeywordMode
{
    kInstancingKeywordsOff = 0,
    kInstancingKeywordsInstanced = 1,
    kInstancingKeywordsProcedural = 2,
};
void SetInstancingKeywords(ShaderKeywordSet& keywords, InstancingKeywordMode mode);

// What the preparation of one instance's sub-mesh gives for its draws.
struct InstancingPreparedDraw
{
    GfxBuffer* indexBuffer = nullptr;
    uint32_t indexStride = 0;
    int streamCount = 0;
    GfxBuffer* vertexBuffers[8] = {};
    uint32_t vertexStrides[8] = {};
    DrawBuffersRange range;
    VertexDeclaration* declaration = nullptr;
};
// Prepares the sub-mesh of `node` for the channels; false when it cannot be drawn.
typedef bool (*InstancingPrepareFunction)(const RenderNode& node, uint32_t channelMask, int subMesh,
                                          InstancingPreparedDraw& out);

class InstancingBatcher
{
  public:
    InstancingBatcher();
    ~InstancingBatcher();
    InstancingBatcher(const InstancingBatcher&) = delete;
    InstancingBatcher& operator=(const InstancingBatcher&) = delete;

    // From the pass's six programs' parameters (any may be null).
    void Setup(const GpuProgramParamRecord* const programs[6]);
    void Reset();
    // The pass draws instanced.
    bool IsActive() const { return m_MaxInstances != 0xFFFFFFFFu && m_MaxInstances != 0; }

    // True when every property of the sheet can be supplied per instance.
    bool IsSheetCompatible(const ShaderPropertySheet& sheet) const;
    // The instance count of `itemCount` items; stride and the offsets of the probe, occlusion
    // and lightmap groups inside an instance's block of items.
    uint32_t GetInstanceItemLayout(uint32_t itemCount, uint32_t& stride, uint32_t groupOffsets[3]) const;

    // Render-node instances: items are 16-byte records, `stride` per instance, the first of
    // each {node index, sub-mesh}. `defaults` is the material's sheet.
    void RenderInstances(RenderNodeQueue& queue, const void* items, uint32_t itemCount, uint32_t channelMask,
                         InstancingPrepareFunction prepare, const ShaderPropertySheet* defaults);
    // One prepared sub-mesh drawn `instanceCount` times (negative: the length of the sheet's
    // "kolvi_ObjectToWorldArray") with values from the sheet's arrays; the fill jobs' fences
    // go into `dependencies` when given.
    void RenderMeshInstanced(const InstancingPreparedDraw& draw, const ShaderPropertySheet& sheet,
                             const InstancedDrawBuiltins& builtins, int instanceCount,
                             const ShaderPropertySheet* defaults, JobFence* dependencies = nullptr);
    // With resizable buffers: buffers for the most instances filled with every property's
    // default, uploaded; false otherwise.
    bool FillDefaultInstances(const ShaderPropertySheet* defaults);

    uint32_t GetMaxInstances() const { return m_MaxInstances; }
    uint32_t GetBuiltinMask() const { return m_BuiltinMask; }
    bool HasResizableBuffers() const { return m_ResizableBuffers; }
    const InstancedPropertyLayout& GetLayout() const { return m_Layout; }
    int GetBufferCount() const { return int(m_BufferKeys.size()); }
    // Low 32 bits name ID, high 32 bits the declared size.
    uint64_t GetBufferKey(int index) const { return m_BufferKeys[size_t(index)]; }
    // Kind of a parameter name: 0/1/2 instanced scalar, vector, matrix; 3 ordinary; -1 none.
    int GetParameterKind(int32_t nameID) const;

    // Scratch buffers of one batch of `count` instances (shared by every draw path).
    struct BatchBuffers
    {
        int count = 0;
        void* blocks[8] = {};
        int32_t ids[8] = {};
        uint32_t sizes[8] = {};
        uint32_t dataSizes[8] = {};
        bool resized = false;
    };
    // Allocation count of a batch of `count` instances and each buffer's size (tests).
    void ComputeBatchBuffers(uint32_t count, BatchBuffers& out) const;

  private:
    void AllocateBatch(GfxDevice& device, uint32_t count, BatchBuffers& out) const;
    void RestoreDeclaredSizes(GfxDevice& device, const BatchBuffers& batch) const;

    bool m_ResizableBuffers = false;
    uint32_t m_MaxInstances = 0xFFFFFFFFu;
    uint32_t m_BuiltinMask = 0;
    struct ParameterName
    {
        int32_t nameID;
        int32_t kind;
    };
    dynamic_array<ParameterName> m_ParameterNames;
    dynamic_array<uint64_t> m_BufferKeys;
    dynamic_array<uint32_t> m_LastProperty;
    InstancedPropertyLayout m_Layout;
};
