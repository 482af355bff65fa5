#pragma once
// MetalCommandContext: the part of the Metal device that talks to Metal's command
// objects. It owns the command queue in use, the frame's main command buffer, a second
// command buffer for compute work, the one render, compute or blit encoder that may be
// open at a time (only the compute command buffer's encoder may be open beside a render
// encoder), the fences that order work on heap resources, and the render state set but
// not yet sent (targets, pending clear, viewport, scissor, state objects, programs,
// sub-pass remap key, random-write targets).
//
// Rules: command buffers are made lazily; the compute command buffer is enqueued when
// made, the main one when committed (so compute work runs first); each new encoder gets
// the process-wide debug-group names pushed and pops them when it ends; asking for an
// encoder ends nothing (callers end the render encoder first).
//
// Ownership: the device's member `m_Context`. Threading: the thread that owns the device;
// completed handlers (GPU timeline) only write frame-timing values.
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/RenderSurface.h"
#include "Runtime/GfxDevice/metal/MetalBufferBindings.h"
#include "Runtime/Math/Rect.h"

#include "platform/metal/CommandBuffer.h"

#include <cstdint>

class GfxDeviceMetalBase;
class GpuProgram;
class GpuProgramMetal;
class GpuProgramParamRecord;
struct BuiltinMatrixParamInfo;
struct ComputeProgramMetal;
struct DeviceBlendState;
struct DeviceDepthState;
struct DeviceRasterState;
struct DeviceStencilState;
class GfxBuffer;

struct MetalFencePair
{
    mtl::Ref<mtl::Fence> current;
    mtl::Ref<mtl::Fence> previous;
};

enum MetalCommitMode : int32_t
{
    kMetalCommit = 0,
    kMetalCommitAndWaitScheduled = 1,
    kMetalCommitAndWaitCompleted = 2,
};

class MetalCommandContext
{
  public:
    MetalCommandContext();
    ~MetalCommandContext();
    MetalCommandContext(const MetalCommandContext&) = delete;
    MetalCommandContext& operator=(const MetalCommandContext&) = delete;

    void SetDevice(GfxDeviceMetalBase* owner);
    void SetEncoderEndCallback(void (*callback)(void*), void* userData);
    void Shutdown();

    void SetRenderTargetSetup(const RenderTargetSetup& setup);
    void SetPendingClear(uint32_t flags, const float color[4], int stencil, float depth);
    mtl::CommandBuffer* GetCommandBuffer(bool create);
    void CreateCommandBuffer();
    void SelectCommandQueue();
    void Commit(MetalCommitMode mode);
    void CommitWhenEncoderEnds();
    void BeginRenderEncoder(mtl::RenderPassDescriptor* descriptor);
    void EndRenderEncoder();
    mtl::ComputeCommandEncoder* GetComputeEncoder();
    mtl::ComputeCommandEncoder* GetAsyncComputeEncoder();
    void EndComputeEncoder();
    mtl::BlitCommandEncoder* GetBlitEncoder();
    void EndBlitEncoder();
    void SetAttachmentResolved(const RenderSurfaceBase* surface, bool value);
    mtl::Texture* GetResolveTexture(const RenderSurfaceBase* surface) const;
    static void PushDebugGroup(MetalCommandContext* context, const char* name);
    static void PopDebugGroup(MetalCommandContext* context);
    // Binds the programs of a pass: declares their constant buffers, writes their prepared
    // values and rebuilds the built-in matrix rows.
    void ApplyGpuPrograms(GpuProgram* const programs[kShaderTypeCount],
                          const GpuProgramParamRecord* const parameters[kShaderTypeCount],
                          const uint8_t* const values[kShaderTypeCount]);
    // The open encoder: render, else compute, else blit (nil when none).
    mtl::CommandEncoder* GetOpenEncoder() const;
    void EndOpenEncoder();

    // ---- State (the record's fields) ----
    struct ConstantBufferRow
    {
        uint8_t stageMask = 0;
        const BuiltinMatrixParamInfo* entries[5] = {};
        int32_t indices[5] = {-1, -1, -1, -1, -1};
    };
    ConstantBufferRow programConstantBufferRows[6];
    GpuProgramMetal* programs[6] = {};
    const GpuProgramParamRecord* programParameters[6] = {};
    ComputeProgramMetal* computeProgram = nullptr;
    mtl::RenderPipelineState* currentRenderPipeline = nullptr;
    mtl::ComputePipelineState* currentComputePipeline = nullptr;
    GfxDeviceMetalBase* device = nullptr;
    mtl::Ref<mtl::CommandQueue> commandQueue;
    mtl::Ref<mtl::CommandBuffer> commandBuffer;
    mtl::Ref<mtl::CommandBuffer> computeCommandBuffer;
    MetalFencePair renderFences, computeFences, tessellationFences;
    bool usesHeapFences = false;
    mtl::Ref<mtl::RenderCommandEncoder> renderEncoder;
    mtl::Ref<mtl::ComputeCommandEncoder> computeEncoder;
    mtl::Ref<mtl::BlitCommandEncoder> blitEncoder;
    bool commitPending = false;
    bool attachmentResolved[8] = {};
    uint32_t pendingClearFlags = 0;
    float pendingClearColor[4] = {};
    float pendingClearDepth = 1.0f;
    int32_t pendingClearStencil = 0;
    bool pendingClear = false;
    mtl::Ref<mtl::RenderPassDescriptor> renderPassDescriptor;
    RectInt viewport;
    RectInt scissorRect;
    bool scissorEnabled = false;
    uint16_t renderPassFormatId = 0xFFFF;
    const DeviceBlendState* blendState = nullptr;
    const DeviceRasterState* rasterState = nullptr;
    const DeviceDepthState* depthState = nullptr;
    const DeviceStencilState* stencilState = nullptr;
    int32_t stencilRef = -1;
    RenderTargetSetup renderTargetSetup;
    bool rasterStateDirty = true;
    bool depthStencilStateDirty = true;
    uint64_t remapKey = 0x0123456701234567ull;
    int32_t passDepthAttachmentIndex = -1;
    bool frontFaceFlip = false;
    bool wireframe = false;
    bool sRGBWrite = false;
    int32_t randomWriteTargetMax = -1;
    int32_t randomWriteTextures[8] = {};
    GfxBuffer* randomWriteBuffers[8] = {};
    MetalBufferBindings bufferBindings;
    using EncoderEndCallback = void (*)(void*);
    EncoderEndCallback encoderEndCallback = nullptr;
    void* encoderEndUserData = nullptr;

  private:
    mtl::Fence* RotateFences(MetalFencePair& pair);
    void PushGroupsOnto(mtl::CommandEncoder* encoder);
    void PopGroupsFrom(mtl::CommandEncoder* encoder);
    void ResolveDeferredStoreActions();
    void AddGpuTimeHandler(mtl::CommandBuffer* buffer, bool compute);
};

// The debug-group names of the process (the device's profile events).
size_t GetMetalDebugGroupDepth();
