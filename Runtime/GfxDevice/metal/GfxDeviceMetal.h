#pragma once
// The Metal device: GfxDeviceMetalBase implements the device interface over Metal
// command buffers and encoders (through the layer in platform/metal); GfxDeviceMetal
// adds the caches and memory managers the operations draw on (render-pass format
// identifiers, compute pipelines, depth-stencil states, vertex declarations, compute
// buffers, scratch memory, heaps).
//
// One frame: render targets, clears, viewport and scissor are only recorded; the first
// draw opens the render encoder from a render-pass descriptor built then; each draw takes
// its pipeline state from the vertex program's cache, binds constants written
// copy-on-write into scratch memory and encodes the draw; at the frame's end the command
// buffer is committed after waiting on the frame semaphore (at most four frames in
// flight) and its completion handler publishes the completed frame index that frame-
// stamped memory (scratch chunks, heaps, renamed buffers) is reused after.
//
// Storage and ownership: exactly one GfxDeviceMetal exists, made by CreateMetalGfxDevice
// (label GfxDevice, 64-byte aligned) and destroyed with the graphics shut-down. The two
// back-buffer surface records are process-wide. A GfxDeviceMetalBase alone exists only
// while a GfxDeviceMetal is being built or torn down; it refuses buffer creation.
// Threading: the thread that owns the real device; completion handlers on the GPU
// timeline only publish frame indices, GPU times and read-back data.
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceOptions.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetalOperations.h"
#include "Runtime/GfxDevice/metal/MetalCommandContext.h"
#include "Runtime/GfxDevice/metal/MetalPlatform.h"
#include "Runtime/GfxDevice/metal/ScratchMemoryMetal.h"
#include "Runtime/GfxDevice/utilities/GfxDoubleCache.h"

#include "platform/metal/Object.h"
#include "platform/metal/Types.h"

#include <map>
#include <memory>
#include <vector>

class BufferMetal;
class FixedSizeAllocator;
class GfxDeviceStateCache;
class GpuProgramMetal;
class MetalHeapAllocator;
class TexturesMetal;
class VertexDeclarationCacheMetal;
struct RenderSurfaceMetal;
namespace mtl
{
    class ComputePipelineState;
    class DepthStencilState;
    class Buffer;
    class Function;
    class RenderPipelineState;
    class VertexDescriptor;
    class RenderPassAttachmentDescriptor;
    class RenderPassDescriptor;
    class Texture;
} // namespace mtl

// The record of the two built-in programs that clear by drawing.
struct MetalClearShader
{
    GpuProgramMetal* vertexProgram = nullptr;
    GpuProgramMetal* fragmentProgram = nullptr;
    GpuProgramParamRecord* vertexParameters = nullptr;
    GpuProgramParamRecord* fragmentParameters = nullptr;
};

// The final blit's pipeline (process-wide, built on first use): functions, geometry,
// pipeline state, vertex layout and the target of the last blit.
struct MetalFinalBlit
{
    mtl::Ref<mtl::Function> vertexFunction;
    mtl::Ref<mtl::Function> fragmentFunction;
    mtl::Ref<mtl::Buffer> vertexBuffer;
    mtl::Ref<mtl::Buffer> indexBuffer;
    mtl::Ref<mtl::RenderPipelineState> pipeline;
    mtl::Ref<mtl::VertexDescriptor> vertexDescriptor;
    mtl::Ref<mtl::Texture> target;
    // The pipeline blends with the target's alpha (the "preserve framebuffer alpha" option).
    bool blendsAlpha = false;
    int pipelineBuilds = 0; // how often a pipeline was made (tests)
};

// The two textures of a copy and what the copy loop needs of them: slices and mip levels
// both have, the smallest mip size of the source's format, and whether a plain blit copy
// works (false when the formats differ and the destination's format is one copies may
// convert into; `force` keeps it true, as region copies need).
struct MetalCopyTexturePair
{
    mtl::Ref<mtl::Texture> source;
    mtl::Ref<mtl::Texture> destination;
    uint32_t destinationId = 0;
    uint32_t sliceCount = 0;
    uint32_t mipCount = 0;
    uint32_t minimumMipSize = 0;
    bool plainCopy = false;

    MetalCopyTexturePair(mtl::Texture* source, mtl::Texture* destination, bool force);
    // From texture IDs: the source's resolved texture when it has one; empty unless both exist.
    MetalCopyTexturePair(TextureID source, TextureID destination, bool force);

  private:
    void Fill(mtl::Texture* source, mtl::Texture* destination, bool force);
};

// Where a texture copy reads and writes (the region in pixels of the first mip copied).
struct MetalTextureCopyRegion
{
    uint32_t sourceElement = 0, sourceMip = 0, sourceX = 0, sourceY = 0, sourceZ = 0;
    uint32_t destinationElement = 0, destinationMip = 0, destinationX = 0, destinationY = 0, destinationZ = 0;
    uint32_t elementCount = 1, mipCount = 1;
    uint32_t width = 0, height = 0, depth = 1;
};

// Pixels read back from a surface: rows bottom-up as the texture holds them.
struct MetalReadback
{
    uint32_t pixelFormat = 0;
    int width = 0, height = 0;
    size_t rowBytes = 0;
    std::vector<uint8_t> bytes;
};

// What PrepareDraw hands to the draw: the pipeline key as built and whether a pipeline exists.
struct MetalPipeKey
{
    const GpuProgramMetal* vertexProgram;
    const GpuProgramMetal* fragmentProgram;
    const VertexDeclaration* vertexDeclaration;
    const DeviceBlendState* blendState;
    uint64_t remapKey;
    uint16_t renderPassFormatId;
    uint16_t firstVertexBufferIndex;
    uint8_t flags; // bit 0: tessellated
    uint8_t strides[8];
    uint8_t padding[3];

    // Zero-filled, the remap key at "no remapping".
    MetalPipeKey();
};
static_assert(sizeof(MetalPipeKey) == 56, "the pipeline key hashes 56 bytes");

struct MetalPreparedDraw
{
    MetalPipeKey key;
    bool drawable = false;
};

// Render-pass format key of a target set (formats, sample count, colour count).
struct MetalRenderPassFormatKey
{
    uint16_t colorFormats[8];
    uint16_t depthFormat;
    uint8_t sampleCount;
    uint8_t colorCount;

    MetalRenderPassFormatKey();
    bool operator<(const MetalRenderPassFormatKey& other) const;
    bool operator==(const MetalRenderPassFormatKey& other) const;
};

// Key of the compute pipeline cache.
struct MetalComputePipelineKey
{
    mtl::Function* function = nullptr;
    const GpuProgramMetal* stageInputProgram = nullptr;
    const VertexDeclaration* vertexDeclaration = nullptr;
    uint32_t indexType = 0;
    uint16_t firstVertexBufferIndex = 0;
    uint8_t instanceShift = 0;
    uint8_t strides[8] = {};
    bool operator<(const MetalComputePipelineKey& other) const;
};

// Compute program handle (CreateComputeProgram).
struct ComputeProgramMetal
{
    mtl::Ref<mtl::ComputePipelineState> pipeline;
    uint32_t threadsX = 0, threadsY = 0, threadsZ = 0;
};

class GfxDeviceMetalBase : public GfxThreadableDevice, public ISinglePassStereoImpl
{
  public:
    explicit GfxDeviceMetalBase(MemLabelId label);
    // What the device was created with (GfxDeviceSetup.h); the defaults until then.
    const GfxDeviceOptions& GetOptions() const { return m_Options; }
    void SetOptions(const GfxDeviceOptions& options) { m_Options = options; }
    ~GfxDeviceMetalBase() override;

    // Key of the depth-stencil state cache (zero-filled before use).
    struct DepthStencilKey
    {
        const DeviceDepthState* depth;
        const DeviceStencilState* stencil;
        uint8_t invertProjection;
        uint8_t hasDepth;
        uint8_t hasStencil;
        uint8_t padding[5];
    };
    // The depth-stencil cache's sentinels: the empty key is every byte 0xFE; the deleted
    // key sets only the fields to 0xFF, its padding stays 0xFE.
    struct DepthStencilKeySentinels
    {
        static void GetEmptyKey(DepthStencilKey& key);
        static void GetDeletedKey(DepthStencilKey& key);
    };

    // ---- The device table's operations ----
    // Declared from the table (GfxDeviceOperations.h, which gives each its contract) where
    // GfxDeviceMetalOperations.h gives this class a body of its own (Base or Both); the
    // bodies are in GfxDeviceMetal*.cpp. The base refuses read-backs.
    KOLVI_GFX_DEVICE_OPERATIONS(KOLVI_GFX_METAL_BASE_DECL)
    KOLVI_GFX_THREADABLE_OPERATIONS(KOLVI_GFX_METAL_BASE_DECL)

    // ---- ISinglePassStereoImpl ----
    void ApplyViewport(const RectInt& rect) override;
    void EnableScissor() override { m_Context.scissorEnabled = true; }
    void ApplyScissor(const RectInt& rect) override;
    void SetActiveEye(int eyeIndex, bool keepGlobals) override;
    void CreateStereoBuffer(int blockIndex, int nameID, uint32_t size, const void* initialData) override {}
    void UpdateStereoBlock(int blockIndex, const void* block) override {}
    void UpdateStereoMatrix(int blockIndex, uint32_t byteOffset, const Matrix4x4f& matrix) override {}
    void UpdateStereoVector(int blockIndex, uint32_t byteOffset, const float vector[4]) override {}
    void DrawStereo(const StereoDrawArgs& args, int instanceShift) override;

    // ---- Operations the Metal device adds ----
    virtual void DrawTessellated(const MetalPreparedDraw& prepared, GfxBuffer* indexBuffer, uint32_t indexFormat,
                                 GfxBuffer* const* vertexBuffers, const uint32_t* strides, int streamCount,
                                 const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                                 uint32_t maxVertexCount, int instanceShift);
    virtual void DrawTessellationPatches(const MetalPreparedDraw& prepared, GfxBuffer* indexBuffer,
                                         uint32_t indexFormat, GfxBuffer* const* vertexBuffers, const uint32_t* strides,
                                         int streamCount, const DrawBuffersRange* ranges, int rangeCount,
                                         VertexDeclaration* declaration, uint32_t maxVertexCount, int instanceShift);
    // The new current tessellation fence (the old one becomes the previous); nil without
    // fence support.
    mtl::Fence* NewTessFence();
    // A buffer from the heaps (nil without heap support).
    mtl::Ref<mtl::Buffer> NewTransientBuffer(uint32_t size, uint64_t options, MetalBufferSlice* slice, bool transient);
    virtual int ReservedOperation1() { return 0; }
    virtual int ReservedOperation2() { return 0; }
    virtual int ReservedOperation3() { return 0; }
    virtual int ReservedOperation4() { return 0; }
    virtual void SplitCommandBuffer();

    // ---- The device's own steps (other Parts and tests) ----
    MetalCommandContext& GetContext() { return m_Context; }
    TexturesMetal& GetTextures() { return *m_Textures; }
    GfxDeviceStateCache& GetStateCaches() { return *m_StateCaches; }
    void FinishRenderPass(bool keepTargets);
    mtl::RenderPassDescriptor* CreateRenderPassDescriptor();
    void ApplyRenderTargetSetup(const RenderTargetSetup& setup, const float (*clearColors)[4],
                                const float* depthStencilClear);
    void SetViewportRect(const RectInt& rect);
    void ApplyViewportToEncoder();
    void SetScissorRectInternal(const RectInt& rect);
    void ApplyScissorToEncoder();
    void ResetScissor();
    void DiscardSurfaceContents(RenderSurfaceBase* surface);
    void ClearTargets(uint32_t flags, const ColorRGBAf& color, float depth, int stencil);
    void EnsureRenderEncoder();
    void StartRenderEncoder(mtl::RenderPassDescriptor* descriptor);
    void ResetEncoderState();
    void ClearUninitialisedSurface(RenderSurfaceBase* surface);
    void RebindBackBuffer(RenderSurfaceBase* color, RenderSurfaceBase* depth);
    void SubmitFrame();
    void SubmitRenderingWork(MetalCommitMode mode);
    void OptimizeTextureForGPUAccess(mtl::Texture* texture);
    MetalPreparedDraw PrepareDraw(VertexDeclaration* declaration, GfxBuffer* const* vertexBuffers,
                                  const uint32_t* strides, int streamCount, bool callBeforeDraw);
    void DrawRanges(const MetalPreparedDraw& prepared, GfxBuffer* indexBuffer, uint32_t indexFormat,
                    GfxBuffer* const* vertexBuffers, const uint32_t* strides, int streamCount,
                    const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                    uint32_t maxVertexCount, int instanceShift);
    void SetDrawCallInfo(uint32_t firstInstance, uint32_t instanceCount);
    virtual mtl::DepthStencilState* GetDepthStencilState(const DepthStencilKey& key) { return nullptr; }
    virtual uint16_t UpdateRenderPassFormatId(const RenderTargetSetup& setup) { return 0xFFFF; }
    virtual const MetalRenderPassFormatKey* GetRenderPassFormat(uint16_t id) const { return nullptr; }
    virtual mtl::ComputePipelineState* GetComputePipeline(const MetalComputePipelineKey& key) { return nullptr; }
    virtual BufferMetal* FindComputeBuffer(uint32_t id) const { return nullptr; }
    virtual MetalScratchBuffer* GetGeneralScratch() const { return nullptr; }
    virtual MetalScratchBuffer* GetPrivateScratch() const { return nullptr; }
    virtual MetalHeapAllocator* GetHeapAllocator() const { return nullptr; }
    virtual void PerFrameMaintenance() {}
    // Flips a rectangle into the coordinates of a back-buffer or unflipped surface.
    static RectInt FlipRectForSurface(const RenderSurfaceBase* surface, const RectInt& rect);
    static bool IsScissorEnabledOn(const GfxDeviceMetalBase& device) { return device.m_Context.scissorEnabled; }
    // The clear-by-drawing programs (built on first use).
    MetalClearShader& GetClearShader() { return m_ClearShader; }

  protected:
    friend class MetalCommandContext;
    static void OnEncoderEnded(void* device);
    void DrawClear(uint32_t flags, const ColorRGBAf& color);
    bool EnsureClearShader();
    void DestroyClearShader();
    void UploadPerEyeConstants(int eye, uint32_t flags);
    // The upload statistics: vertex and/or index counters by the buffer's target bits.
    void AddUploadStats(const GfxBuffer* buffer, uint64_t bytes);
    void BindRandomWriteTargetsForDraw();
    // Whether a draw can double its instance count for instanced stereo (mode 2).
    enum StereoInstancing
    {
        kStereoInstancesDoubled,
        kStereoInstancesFixed,
    };
    // Runs `draw` once, or once per enabled eye in stereo mode 1 (and in mode 2 for a draw
    // whose instances are fixed).
    template <class Draw> void ForEachStereoPass(Draw draw, StereoInstancing instancing = kStereoInstancesDoubled);
    // An indirect draw; without indirect-draw support the arguments are read on the CPU
    // when `cpuFallback` allows it. False when nothing was encoded.
    bool EmitIndirectDraw(mtl::PrimitiveType type, BufferMetal* indexBuffer, uint32_t indexFormat, BufferMetal* args,
                          uint32_t argsOffset, bool cpuFallback);

    MetalCommandContext m_Context;
    // Clear values of the most recent target setup (colours, depth, stencil).
    float m_ClearColors[8][4] = {};
    float m_ClearDepth = 0.0f;
    int32_t m_ClearStencil = 0;
    GfxDeviceStateCache* m_StateCaches;
    MetalClearShader m_ClearShader;
    TexturesMetal* m_Textures;
    FixedSizeAllocator* m_AsyncReadbackPool;
    GfxDeviceOptions m_Options;
};

class GfxDeviceMetal : public GfxDeviceMetalBase
{
  public:
    explicit GfxDeviceMetal(MemLabelId label = kMemGfxDevice);
    ~GfxDeviceMetal() override;

    // ---- The device table's operations ----
    // Those GfxDeviceMetalOperations.h gives the device a body of its own (Device or Both).
    KOLVI_GFX_DEVICE_OPERATIONS(KOLVI_GFX_METAL_DEVICE_DECL)
    KOLVI_GFX_THREADABLE_OPERATIONS(KOLVI_GFX_METAL_DEVICE_DECL)

    // Whole-texture copy of two Metal textures (read-back, texture re-creation).
    virtual void CopyTextureWhole(mtl::Texture* source, mtl::Texture* destination);
    void RunTextureCopy(MetalCopyTexturePair& pair, const MetalTextureCopyRegion& region);
    // Ends the pass, submits, waits for the GPU and reads a rectangle (y from the bottom
    // unless the projection is inverted). False without a texture.
    bool ReadbackSurfacePixels(RenderSurfaceBase* surface, int x, int y, int width, int height, MetalReadback& out);
    // The grab between formats no blit can reinterpret: read back, converted on the CPU into
    // 16-bit float RGBA (the one destination format it serves; others copy nothing, with a
    // warning) and written into the destination; a private destination is replaced by the
    // shared texture that took the pixels.
    void GrabThroughHalfFloatImage(RenderSurfaceMetal& source, RenderSurfaceMetal& destination, int x, int y, int width,
                                   int height);
    // Rows top-down, 8-bit RGBA; false for formats other than 8-bit RGBA or BGRA.
    static bool DeliverRGBA8(const MetalReadback& pixels, uint8_t* destination, size_t destinationRowBytes);
    // Rows reversed (the read is bottom-up) and converted into the destination's format.
    static bool DeliverInto(MetalReadback& pixels, ImageReference& destination);
    // A rectangle of the active colour target as 8-bit RGBA rows (what ReadbackImage reads).
    bool ReadbackRenderTargetRGBA8(int x, int y, int width, int height, uint8_t* destination);

    // ---- GfxDeviceMetal's caches ----
    uint16_t UpdateRenderPassFormatId(const RenderTargetSetup& setup) override;
    uint16_t GetRenderPassFormatId(const MetalRenderPassFormatKey& key);
    const MetalRenderPassFormatKey* GetRenderPassFormat(uint16_t id) const override;
    mtl::ComputePipelineState* GetComputePipeline(const MetalComputePipelineKey& key) override;
    BufferMetal* FindComputeBuffer(uint32_t id) const override;
    void RegisterComputeBuffer(uint32_t id, BufferMetal* buffer);
    void UnregisterComputeBuffer(uint32_t id, BufferMetal* buffer);
    MetalScratchBuffer* GetGeneralScratch() const override { return m_GeneralScratch; }
    MetalScratchBuffer* GetPrivateScratch() const override { return m_PrivateScratch; }
    MetalHeapAllocator* GetHeapAllocator() const override { return m_HeapAllocator; }
    MetalRetiredChunks& GetRetiredChunks() { return m_RetiredChunks; }
    mtl::DepthStencilState* GetDepthStencilState(const DepthStencilKey& key) override;
    void PerFrameMaintenance() override;
    size_t GetComputePipelineCount() const { return m_ComputePipelines.size(); }
    size_t GetRenderPassFormatCount() const { return m_RenderPassFormats.size(); }

  private:
    void RecordBlitWrite(BufferMetal* destination);
    void BindComputeBuffer(uint32_t id, int index, bool writable);

    std::map<MetalRenderPassFormatKey, uint16_t> m_RenderPassFormatIds;
    dynamic_array<const MetalRenderPassFormatKey*> m_RenderPassFormats;
    std::map<MetalComputePipelineKey, mtl::Ref<mtl::ComputePipelineState>> m_ComputePipelines;
    using DepthStencilStateCache =
        GfxDoubleCache<DepthStencilKey, mtl::DepthStencilState*, GfxGenericHash<DepthStencilKey>,
                       MemCmpEqualTo<DepthStencilKey>, GfxDoubleCacheConcurrencyPolicy::LocklessGet,
                       DepthStencilKeySentinels>;
    DepthStencilStateCache* m_DepthStencilStates;
    VertexDeclarationCacheMetal* m_VertexDeclarationCache;
    std::map<uint32_t, BufferMetal*> m_ComputeBuffers;
    MetalScratchBuffer* m_GeneralScratch = nullptr;
    MetalScratchBuffer* m_PrivateScratch = nullptr;
    MetalHeapAllocator* m_HeapAllocator;
    MetalRetiredChunks m_RetiredChunks;
    uint32_t m_LastBeginFrameIndex = 0;
};

// A depth-stencil state object for a key (the cache's creator; the result is owned by the caller).
mtl::DepthStencilState* CreateMetalDepthStencilState(const GfxDeviceMetalBase::DepthStencilKey& key);
// The device factory (renderer 16): null when the shell has no Metal device.
GfxDevice* CreateMetalGfxDevice(const GfxDeviceOptions& options = GfxDeviceOptions());
GfxDeviceMetal* GetGfxDeviceMetal();
// The real device when it is the Metal device (GetRealGfxDeviceAlt), else null.
GfxDeviceMetal* GetRealMetalGfxDevice();
// The current command buffer of the real device's context, made when there is none.
mtl::CommandBuffer* KolviCurrentMTLCommandBuffer();
// Runs `function(object, argument)` inside an autorelease pool (the render thread's replay).
void* InvokeInAutoreleasePool(void* object, void* (*function)(void*, void*), void* argument);
MetalFinalBlit& GetMetalFinalBlit();
// Builds the blit's functions, buffers and, for a new target pixel format or another
// `blendAlpha`, its pipeline; remembers the target. False when the blit's vertex function
// is missing.
bool PrepareFinalBlit(MetalFinalBlit& blit, mtl::Texture* target, bool blendAlpha);
// Draws `source` (one slice and mip of a 2D, 2D-array or cube texture) onto the prepared
// target; with `keepAspect` the source is fitted and centred, the rest cleared to black.
void FinalBlitTexture(MetalFinalBlit& blit, GfxDeviceMetalBase& device, mtl::Texture* source, int sourceSlice,
                      int sourceMip, int targetSlice, int targetMip, bool keepAspect);
void FinalBlitTextureId(MetalFinalBlit& blit, GfxDeviceMetalBase& device, TextureID texture, bool keepAspect);
// Registers the Metal device's factories (device and programs) with the device layer.
void RegisterMetalGfxDevice();
