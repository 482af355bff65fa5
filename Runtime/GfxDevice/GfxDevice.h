#pragma once
// GfxDevice: the one abstract graphics device every rendering subsystem draws through.
//
// Class tree: GfxDevice <- GfxThreadableDevice <- the back ends (GfxDeviceGLES,
// GfxDeviceMetal, the null device, the recording test device); GfxDeviceClient derives
// from GfxDevice directly and stands in front of a real device in the client threading
// modes. The virtual operations below are in their fixed slot order; the base behaviour
// of each is its default body (pure: every created back end provides one).
//
// Storage and ownership: one device per process, created by InitializeGfxDevice
// (GfxDeviceSetup.h) and destroyed by DestroyGfxDevice, both under memory label
// GfxDevice. The device owns its built-in parameter values, statistics, stereo state,
// shared buffers (quad index and default streams), dynamic geometry buffer, the texture
// IDs it created through CreateTrackedTextureID and its vertex declaration MRU caches.
// Render surfaces, buffers and programs are created and destroyed through the device.
//
// Threading: the device returned by GetGfxDevice is used from the main thread only. The
// real device runs on the thread recorded by SetRealGfxDeviceThread (the main thread when
// rendering is direct). AllocateUniqueId and the Release* reference drops are atomic.
//
// Checking entries: callers set render targets and run render passes through the free
// functions ApplyRenderTargetSetup, StartRenderPass, AdvanceSubPass and FinishRenderPass
// (below), which validate and keep the device state before calling the slots of the same
// purpose (SetRenderTargets, BeginRenderPass, NextSubPass, EndRenderPass).

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/GfxDevice/GfxDeviceStats.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/RenderSurface.h"
#include "Runtime/GfxDevice/extensions/StereoSupportExt.h"
#include "Runtime/GfxDevice/utilities/VertexDeclarationCache.h"
#include "Runtime/Jobs/JobFence.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstddef>
#include <cstdint>

enum GraphicsFormat : uint32_t;
class ComputeBuffer;
class DynamicVBO;
class FrameTimingManager;
class GfxAsyncReadbackData;
class GfxDevice;
class GpuProgram;
class GpuProgramParamRecord;
class ImageReference;
class ProfilerMarker;
class ShaderPropertySheet;
class ShaderSubProgram;
class ThreadSharedObject;
struct AsyncReadbackRequest;
struct GfxAsyncTextureRequest;
struct GfxComputeProgram;
struct GfxDrawBuffersBatch;
struct GfxGPUFence;
struct GfxTextureCreationRecord;
struct GpuFrameObject;
struct GfxStereoDrawRecord;
struct GpuBlendShapeRequest;
struct GpuProgramCreationOutput;
struct GpuSkinningData;
struct GpuSkinningRequest;
struct ComputeProgramResources;
struct ComputeResourceBindings;
struct ComputeShaderParam;
struct GfxDeviceStateSnapshot;

// Depth-buffer formats of CreateRenderDepthSurface.
enum DepthBufferFormat : int32_t
{
    kDepthFormatNone = 0,
    kDepthFormatMin16bits_NoStencil = 1,
    kDepthFormatMin24bits_Stencil = 2,
};

// The CPU side of the per-frame dynamic geometry buffer's scratch memory (Metal): maps a
// fresh region of `size` bytes of `buffer` and returns its address.
class DynamicVBOScratchMemory
{
  public:
    virtual ~DynamicVBOScratchMemory() {}
    virtual void* RebindBuffer(GfxBuffer* buffer, uint64_t size) = 0;
};

// One range of UpdateBufferRanges.
struct GfxBufferUpdateRange
{
    uint32_t offset;
    uint32_t size;
    const void* data;
};

// One record of ExecuteAsync: `device` becomes the executing device before the function
// runs; Complete runs after it.
class GfxDeviceAsyncCommand
{
  public:
    virtual ~GfxDeviceAsyncCommand() {}
    virtual void Complete() {}
    GfxDevice* device = nullptr;
};
typedef void (*GfxDeviceAsyncFunction)(GfxDeviceAsyncCommand* command, void* userData);

typedef void (*GfxPluginEventFunc)(int eventId);
typedef void (*GfxPluginEventAndDataFunc)(int eventId, void* data);
typedef void (*GfxDeviceInvokeFunc)(GfxDevice& device, bool immediately);
typedef void (*GfxEndOfFrameTask)(GfxDevice& device, bool second);

// The two results of QueryTextureFormatSamples.
struct GfxFormatSamples
{
    int32_t first = 1;
    int32_t second = 1;
};

// Frame synchronisation points (OnFrameSyncPoint).
enum GfxFrameSyncPoint : int32_t
{
    kGfxSyncEndOfFrame = 0,
    kGfxSyncAfterScriptUpdate = 1,
    kGfxSyncAfterScriptLateUpdate = 2,
    kGfxSyncWaitForPresent = 3,
    kGfxSyncForce = 4,
};

// What QueryTextureResource asks.
enum GfxTextureResourceQuery : int
{
    // Result byte 0: a texture is registered under the id; byte 1: the answer is known.
    kTextureResourceQueryRegistered = 2,
};

class GfxDevice
{
  public:
    explicit GfxDevice(MemLabelId label);
    GfxDevice(const GfxDevice&) = delete;
    GfxDevice& operator=(const GfxDevice&) = delete;

    // ---- Destruction and plug-in hooks ----
    virtual ~GfxDevice();
    // User backface mode off, forced cull mode -1, immediate mode reset; back ends then
    // forget every cached state.
    virtual void InvalidateState();
    virtual void BeforePluginRender();
    virtual void AfterPluginRender();
    virtual void* GetNativeDevicePointer() { return nullptr; }
    // Stores the graphics tier into the capability record.
    virtual void SetGraphicsCapsInt(int value);
    virtual void SetMaxBufferedFrames(int count) { m_MaxBufferedFrames = count; }

    // ---- Render state ----
    virtual void Clear(uint32_t clearFlags, const ColorRGBAf& color, float depth, int stencil) = 0;
    virtual void SetInvertProjectionMatrix(bool invert);
    virtual void BlendBarrier() {}
    virtual int GetRenderJobCount() const { return 1; }
    virtual int GetRenderJobMinBatch() const { return 128; }
    virtual DeviceBlendState* CreateBlendState(const GfxBlendState& state) = 0;
    virtual DeviceDepthState* CreateDepthState(const GfxDepthState& state) = 0;
    virtual DeviceStencilState* CreateStencilState(const GfxStencilState& state) = 0;
    virtual DeviceRasterState* CreateRasterState(const GfxRasterState& state) = 0;
    virtual void SetBlendState(const DeviceBlendState* state) = 0;
    virtual void SetRasterState(const DeviceRasterState* state) = 0;
    virtual void SetDepthState(const DeviceDepthState* state) = 0;
    virtual void SetStencilState(const DeviceStencilState* state, int stencilRef) = 0;
    virtual void SetStencilReference(int stencilRef) { m_StencilRef = stencilRef; }
    virtual void SetSRGBWrite(bool enable) = 0;
    virtual bool GetSRGBWrite() = 0;
    virtual void SetUserBackfaceMode(bool enable) = 0;
    virtual void SetForceCullMode(int cullMode) = 0;
    virtual void SetWireframe(bool wire) = 0;
    virtual bool GetWireframe() const = 0;

    // ---- Transforms and stereo ----
    // SetWorldMatrix, then SetFrontFaceFlip with bit 2 (odd negative scale) of the type.
    virtual void SetWorldMatrixAndType(const Matrix4x4f& matrix, int transformTypeBits);
    virtual void SetWorldMatrix(const Matrix4x4f& matrix);
    virtual void SetViewMatrix(const Matrix4x4f& matrix);
    virtual void SetProjectionMatrix(const Matrix4x4f& matrix);
    virtual void UpdateViewProjectionMatrix();
    virtual const Matrix4x4f& GetStereoViewProjectionMatrix(int eye);
    virtual void SetStereoMatrix(int eye, int kind, const Matrix4x4f& matrix);
    // False (logged) for an unsupported kind; `out` is then untouched.
    virtual bool GetStereoMatrix(int eye, int kind, Matrix4x4f& out) const;
    virtual void SetStereoViewport(int eye, const RectInt& rect);
    virtual void SetStereoConstants(const GfxStereoScissors& scissors);
    // The stereo support links per-eye constant buffers through it: (left buffer name,
    // right buffer name, combined buffer name, size).
    virtual void SetViewportArray(uint32_t first, uint32_t second, uint32_t third, uint64_t fourth) {}
    virtual void SetStereoActiveEye(int eyeMask) { m_StereoEyeMask = eyeMask; }
    virtual void PushStereoMatrices();
    virtual void PopStereoMatrices();
    virtual const Matrix4x4f& GetWorldViewMatrix() const;
    virtual const Matrix4x4f& GetWorldMatrix() const { return m_WorldMatrix; }
    virtual const Matrix4x4f& GetViewMatrix() const;
    virtual const Matrix4x4f& GetProjectionMatrix() const { return m_ProjectionMatrix; }
    virtual const Matrix4x4f& GetDeviceProjectionMatrix() const;
    // Converts a projection to this device's clip space (clip depth -1..1 or 0..1,
    // reversed depth from the capabilities, optional Y flip).
    virtual void CalculateDeviceProjectionMatrix(Matrix4x4f& matrix, bool clipDepthMinusOneToOne, bool invertY) const;
    virtual void SetFrontFaceFlip(bool flip) = 0;

    // ---- Viewport, scissor, textures and shader state ----
    virtual void SetViewport(const RectInt& rect) = 0;
    virtual RectInt GetViewport() const = 0;
    virtual RectInt GetViewportForRendering() const { return GetViewport(); }
    virtual void SetScissorRect(const RectInt& rect) = 0;
    virtual void DisableScissor() = 0;
    virtual bool IsScissorEnabled() const = 0;
    virtual RectInt GetScissorRect() const = 0;
    virtual void SetTextures(ShaderType stage, int count, const TextureBinding* textures) = 0;
    // Words: bind point in the low 32 bits, sampler state in the high 32 bits.
    virtual void SetInlineSamplers(ShaderType stage, int count, const uint64_t* samplers) {}
    virtual void SetTextureParams(TextureID texture, const GfxSamplerDesc& sampler) = 0;
    virtual void SetShaderPropertiesCopied(const ShaderPropertySheet& properties) = 0;
    virtual void SetShaderPropertiesShared(const ShaderPropertySheet& properties)
    {
        SetShaderPropertiesCopied(properties);
    }
    // Creates the back end's program class for the type (GpuProgram.h); null when the
    // type cannot run here.
    virtual GpuProgram* CreateGpuProgram(int programType, const uint8_t* data, size_t size,
                                         GpuProgramCreationOutput& output);
    virtual void SetShadersMainThread(ShaderSubProgram* const programs[kShaderTypeCount],
                                      const ShaderPropertySheet* material, const ShaderPropertySheet* context) = 0;
    virtual bool IsShaderActive(ShaderType stage) const = 0;
    virtual void DestroyGpuProgramParameters(GpuProgramParamRecord* parameters) = 0;
    virtual void DestroyGpuProgram(GpuProgram* program);
    // Deletes a shader variant (DeleteShaderSubProgram); a device that replays commands
    // later deletes it behind the commands already recorded.
    virtual void DestroySubProgram(ShaderSubProgram* program);
    virtual void UpdateConstantBuffer(int32_t id, const void* data, uint32_t size) {}
    virtual void SetConstantBufferBindings(const int32_t* bufferIds, const int32_t* bindings, int count) {}
    // One temporary block (label TempAlloc, 16-byte aligned) per size.
    virtual void AllocateScratchConstantBuffers(void** outBlocks, const uint32_t* sizes, int count);
    // Completes the fence, then UpdateConstantBuffer (id, block, size) and frees each block.
    virtual void ReleaseScratchConstantBuffers(JobFence& fence, void* const* blocks, const int32_t* ids,
                                               const uint32_t* sizes, int count);

    // ---- Buffers and draws ----
    virtual GfxBuffer* CreateBuffer(const GfxBufferDesc& desc) = 0;
    virtual void InitializeBuffer(GfxBuffer* buffer, const void* data, uint32_t flags) = 0;
    // Sets the out pointer to null and creates {size, stride 0, target, mode, 1, 0}.
    virtual GfxBuffer* CreateBufferSimple(DynamicVBOScratchMemory*& outScratch, uint64_t size, uint32_t target,
                                          uint32_t mode);
    virtual void* RebindScratchMemoryBuffer(DynamicVBOScratchMemory* scratch, GfxBuffer* buffer, uint64_t size);
    virtual void* BeginBufferWriteWhole(GfxBuffer* buffer) { return BeginBufferWrite(buffer, 0, 0); }
    virtual void UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t flags) = 0;
    // Maps [first, end), copies every range to its offset, unmaps (end - first bytes).
    virtual void UpdateBufferRanges(GfxBuffer* buffer, const GfxBufferUpdateRange* ranges, int rangeCount,
                                    uint32_t first, uint32_t end);
    virtual void* BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size) = 0;
    virtual void EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten) = 0;
    virtual void DeleteBuffer(GfxBuffer* buffer) = 0;
    // Draws a render loop's batch; a device that cannot gives back what the batch hands over.
    virtual void DrawBuffersBatch(const GfxDrawBuffersBatch& batch);
    virtual VertexDeclaration* GetVertexDeclaration(const VertexChannelsInfo& channels) { return nullptr; }
    // The default-value stream of `kind` (0: 20-byte vertices, 1: 28-byte vertices) with
    // room for at least `vertexCount` vertices.
    virtual GfxBuffer* GetDefaultVertexBuffer(int kind, uint32_t vertexCount);
    virtual void DrawBuffers(GfxBuffer* indexBuffer, uint32_t indexStride, GfxBuffer* const* vertexBuffers,
                             const uint32_t* vertexStrides, int streamCount, const DrawBuffersRange* ranges,
                             int rangeCount, VertexDeclaration* vertexDecl)
    {
    }
    virtual void DrawBuffersIndirect(GfxBuffer* indexBuffer, GfxBuffer* const* vertexBuffers,
                                     const uint32_t* vertexStrides, int streamCount, int topology,
                                     GfxBuffer* argsBuffer, uint32_t argsOffset, VertexDeclaration* vertexDecl)
    {
    }
    // kind 1 vertices, 2 indices; through the dynamic geometry buffer.
    virtual GeometryBufferRef AllocateDynamicGeometrySpace(int kind, uint32_t elementCount, uint32_t elementSize);
    // Waits for the fence, then draws the job-written ranges (offsets of the references
    // added to the ranges).
    virtual void DrawGeometryJobBuffers(const GeometryBufferRef& vertexRef, uint32_t vertexStride,
                                        const GeometryBufferRef& indexRef, uint32_t indexSize,
                                        GeometryJobFenceNumber fence, const DrawBuffersRange* ranges, int rangeCount,
                                        VertexDeclaration* vertexDecl);
    virtual void ScheduleGeometryJobs(JobFunc jobFunction, const GeometryJobRequest* requests, int count);
    virtual void ScheduleDynamicVBOGeometryJobs(GeometryJobFenceNumber fence, JobForEachFunc itemFunction,
                                                JobFunc releaseFunction, DynamicVBOGeometryJobData* jobData,
                                                uint32_t itemCount, const GeometryBufferRef* vertexRef,
                                                const GeometryBufferRef* indexRef);
    // Nothing for kInvalidGeometryJobFence; afterwards the fence reads invalid.
    virtual void WaitOnGeometryJob(GeometryJobFenceNumber& fence);
    virtual void FinishPendingGeometryJobs();
    virtual void WaitOnAllGeometryJobs(uint32_t count);
    // This device's geometry jobs (GeometryJobTable works on them).
    GeometryJobSlots& GetGeometryJobSlots() { return *m_GeometryJobSlots; }
    virtual bool BeginDynamicBatching(uint32_t shaderChannels, uint32_t callerValue, uint32_t vertexStride,
                                      VertexDeclaration* vertexDecl, uint32_t vertexCount, uint32_t indexCount,
                                      int topology);
    virtual void DynamicBatchMesh(const Matrix4x4f& matrix, const uint8_t* vertexData, uint32_t firstVertex,
                                  uint32_t vertexCount, const uint16_t* indices, uint32_t indexCount,
                                  const VertexChannelsInfo& sourceChannels, uint32_t transformFlags);
    virtual void EndDynamicBatching(int transformType);
    virtual void AddSetPassCallStat() { ++m_Stats.counters.setPassCalls; }
    // The three drop one reference of a thread-shared object (SharedMeshData and
    // SharedTextureData are such objects); the last drop frees it.
    virtual void ReleaseSharedMeshData(ThreadSharedObject* data);
    virtual void ReleaseSharedTextureData(ThreadSharedObject* data);
    virtual void ReleaseThreadSharedObject(ThreadSharedObject* object);
    virtual GfxGPUFence* CreateGPUFence() { return nullptr; }
    virtual void InsertGPUFence(GfxGPUFence* fence) {}
    virtual GfxGPUFence* CreateAndInsertGPUFence();
    virtual void WaitOnGPUFence(GfxGPUFence* fence) {}
    virtual void WaitOnGPUFenceStage(GfxGPUFence* fence, int stage) {}
    virtual void WaitOnGPUFences(GfxGPUFence* const* fences, int count) {}
    // Dispatch the built-in skinning and blend-shape kernels through the current device's
    // compute calls (GpuSkinning.h); every back end and the client share these bodies.
    virtual void SkinOnGPU(const GpuSkinningRequest& request);
    virtual void ApplyBlendShape(const GpuBlendShapeRequest& request);
    virtual void ReleaseSkinningData(GpuSkinningData* data);

    // ---- Render surfaces and targets ----
    virtual RenderSurfaceHandle CreateRenderColorSurfaceSimple(TextureID texture, int width, int height, int samples,
                                                               int depth, int dim, uint32_t flags,
                                                               GraphicsFormat format);
    virtual RenderSurfaceHandle CreateRenderColorSurface(TextureID texture, int width, int height, int samples,
                                                         int depth, int mipCount, int dim, uint32_t flags,
                                                         GraphicsFormat format);
    virtual RenderSurfaceHandle CreateRenderDepthSurface(TextureID texture, int width, int height, int samples,
                                                         int depth, int dim, DepthBufferFormat depthFormat,
                                                         uint32_t flags);
    virtual void DestroyRenderSurface(RenderSurfaceHandle& surface);
    virtual void ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination) = 0;
    virtual void ResolveDepthIntoTexture(RenderSurfaceHandle source, RenderSurfaceHandle destination) {}
    virtual void SetSurfaceFlags(RenderSurfaceHandle surface) = 0;
    virtual void SkipNextRestoreOnActiveTargets() {}
    virtual void SkipNextRestoreOnSurface(RenderSurfaceHandle surface) {}
    virtual RenderSurfaceHandle GetActiveRenderColorSurface(int index) const = 0;
    virtual RenderSurfaceHandle GetActiveRenderDepthSurface() const = 0;
    virtual int GetActiveRenderTargetCount() const = 0;
    // Fills kMaxSupportedRenderTargets colour handles (and the depth one); returns the count.
    virtual int GetActiveRenderSurfaces(RenderSurfaceHandle* outColor, RenderSurfaceHandle* outDepth) const;
    virtual int GetActiveRenderSurfaceWidth() const;
    virtual int GetActiveRenderSurfaceHeight() const;
    virtual bool IsActiveRenderTargetBackBuffer() const;
    virtual RenderSurfaceHandle GetBackBufferColorSurface() const { return RenderSurfaceHandle(m_BackBufferColor); }
    virtual RenderSurfaceHandle GetBackBufferDepthSurface() const { return RenderSurfaceHandle(m_BackBufferDepth); }
    // Copies both records into the back-buffer records and sets their back-buffer flags.
    virtual void SetBackBufferColorDepthSurface(RenderSurfaceBase* color, RenderSurfaceBase* depth);
    virtual void UpdateFrameTimingScale(const FrameTimingScale& scale) {}
    virtual size_t GetRenderSurfaceRecordSize(bool isColor) const = 0;
    // Zeroed record of GetRenderSurfaceRecordSize bytes (label GfxDevice, 16-aligned).
    virtual RenderSurfaceBase* AllocRenderSurface(bool isColor);
    virtual void DeallocRenderSurface(RenderSurfaceBase* surface);
    virtual bool CreateColorRenderSurfacePlatform(RenderSurfaceBase* surface, int mipCount, GraphicsFormat format) = 0;
    virtual bool CreateDepthRenderSurfacePlatform(RenderSurfaceBase* surface, DepthBufferFormat depthFormat) = 0;
    virtual void DiscardColorSurfaceContents(RenderSurfaceHandle surface, bool flag) {}
    virtual void DiscardDepthSurfaceContents(RenderSurfaceHandle surface, bool flag) {}
    virtual void UpdateColorSurfaceUsage(RenderSurfaceHandle surface, int a, int b, int c, float d) {}
    virtual void UpdateDepthSurfaceUsage(RenderSurfaceHandle surface, int depthOrStencil, int a, int b, int c, float d)
    {
    }
    virtual void ScaleRenderSurface(RenderSurfaceHandle surface, float widthScale, float heightScale) {}
    virtual void DestroyRenderSurfacePlatform(RenderSurfaceBase* surface) = 0;
    // Copies GetRenderSurfaceRecordSize (of the source's kind) bytes.
    virtual void CopyRenderSurfaceDesc(RenderSurfaceBase* destination, const RenderSurfaceBase* source);
    virtual void AliasRenderSurfacePlatform(RenderSurfaceBase* surface, TextureID previousTexture) {}
    virtual void PrepareSurfaceForUse(RenderSurfaceHandle surface, uint32_t useFlags) {}

    // ---- Texture identifiers and textures ----
    // From the process-wide allocator: 11 upwards, reused only after 1024 later frees.
    virtual TextureID CreateTextureID();
    virtual void CreateSurfaceResolveTarget(RenderSurfaceBase* surface) {}
    virtual void FreeTextureID(TextureID texture);
    // Records `nativeTexture` under the ID in TextureIdMap (Register) or clears it.
    virtual void RegisterNativeTexture(TextureID texture, intptr_t nativeTexture, TextureDimension dim);
    virtual void UnregisterNativeTexture(TextureID texture);
    // Swaps the two map entries, then DeleteTexture (newID) and FreeTextureID (newID).
    virtual void RenameTexture(TextureID oldID, TextureID newID);
    virtual bool IsTextureCreated(TextureID texture, TextureDimension dim) const { return false; }
    virtual GfxAsyncTextureRequest* CreateAsyncTextureRequest(TextureID texture, TextureDimension dim,
                                                              const uint8_t* pixels, int width, int height,
                                                              GraphicsFormat format, size_t dataSize,
                                                              uint32_t mipCountAndFlags)
    {
        return nullptr;
    }
    virtual bool CreateTextureFromRequest(GfxAsyncTextureRequest* request, void** outHandle);
    virtual void FinishAsyncTextureRequest(GfxAsyncTextureRequest* request, void* handle) {}
    virtual void ReleaseAsyncTextureHandle(void*& handle) {}
    virtual void ReleaseAsyncTextureRequest(GfxAsyncTextureRequest* request) {}
    virtual void UploadTexture2D(TextureID texture, TextureDimension dim, const uint8_t* pixels, size_t size, int width,
                                 int height, GraphicsFormat format, int mipCount, uint32_t uploadFlags) = 0;
    virtual void UploadTextureSubData2D(TextureID texture, const uint8_t* pixels, size_t size, int mip, int x, int y,
                                        int width, int height, GraphicsFormat format) = 0;
    virtual void UploadTextureCube(TextureID texture, const uint8_t* pixels, size_t faceDataSize, int edge,
                                   GraphicsFormat format, int mipCount, uint32_t uploadFlags) = 0;
    virtual void UploadTexture3D(TextureID texture, const uint8_t* pixels, size_t size, int width, int height,
                                 int depth, GraphicsFormat format, int mipCount, uint32_t uploadFlags) = 0;
    virtual void DeleteTexture(TextureID texture) = 0;
    virtual void UploadTexture2DArray(TextureID texture, const uint8_t* pixels, size_t elementSize, int width,
                                      int height, int depth, GraphicsFormat format, int mipCount, uint32_t uploadFlags)
    {
    }
    virtual void UploadTextureCubeArray(TextureID texture, const uint8_t* pixels, size_t elementSize, int edge,
                                        int count, GraphicsFormat format, int mipCount, uint32_t uploadFlags)
    {
    }
    virtual void GenerateMips(RenderSurfaceHandle surface) {}
    virtual void CopyTexture(TextureID source, TextureID destination) {}
    virtual void CopyTextureElement(TextureID source, int sourceElement, int sourceMip, TextureID destination,
                                    int destinationElement, int destinationMip)
    {
    }
    virtual void CopyTextureRegion(TextureID source, int sourceElement, int sourceMip, int sourceX, int sourceY,
                                   int width, int height, TextureID destination, int destinationElement,
                                   int destinationMip, int destinationX, int destinationY)
    {
    }
    virtual GfxFormatSamples QueryTextureFormatSamples(GraphicsFormat format, int samples) { return {}; }
    virtual void SetTextureSamplerState(TextureID texture, const GfxSamplerDesc& sampler) {}

    // ---- Frames, presentation and fences ----
    virtual bool IsValid() const = 0;
    virtual void FlushCommands() {}
    virtual void BeginFrame() = 0;
    virtual void EndFrame() = 0;
    virtual void InvokeWithDevice(GfxDeviceInvokeFunc function) { function(*this, true); }
    virtual void PresentFrame() = 0;
    virtual void PresentFrameAlt(int value) { PresentFrame(); }
    virtual bool IsValidState() { return true; }
    virtual bool HandleInvalidState() { return true; }
    virtual void FinishRendering() {}
    virtual void FlushRendering() = 0;
    virtual uint32_t InsertCPUFence() { return 0; }
    virtual bool IsCPUFencePassed(uint32_t fence) { return true; }
    virtual void WaitOnCPUFence(uint32_t fence) {}
    virtual void AcquireThreadOwnership() {}
    virtual void ReleaseThreadOwnership() {}

    // ---- Immediate mode (forwarded to the device's immediate-mode object) ----
    virtual void ImmediateVertex(float x, float y, float z);
    virtual void ImmediateNormal(float x, float y, float z);
    virtual void ImmediateColor(float r, float g, float b, float a);
    virtual void ImmediateTexCoordAll(float x, float y, float z);
    virtual void ImmediateTexCoord(int unit, float x, float y, float z);
    virtual void ImmediateBegin(GfxPrimitiveType type, uint32_t channelMask);
    virtual void ImmediateEnd();

    // ---- Read-back, draw hooks, statistics and names ----
    virtual bool ReadbackTexture(int x, int y, int width, int height, uint8_t* destination) = 0;
    virtual bool ReadbackImage(ImageReference& image, int x, int y, int width, int height, int destinationX,
                               int destinationY) = 0;
    virtual void GrabIntoRenderTexture(RenderSurfaceHandle surface, RenderSurfaceHandle resolveSurface, int x, int y,
                                       int width, int height) = 0;
    virtual void BeforeDrawCall() = 0;
    virtual void BeforeStereoDraw(const GfxStereoDrawRecord* record) {}
    virtual void GenerateRenderSurfaceMips(RenderSurfaceHandle surface) {}
    virtual void ResetFrameStats();
    virtual void BeginFrameStats();
    virtual void EndFrameStats();
    virtual void SaveStats();
    virtual void RestoreStats();
    virtual void SyncStats() {}
    virtual void SetGlobalDepthBias(float bias, float slopeBias);
    virtual void GetGlobalDepthBias(float& bias, float& slopeBias) const;
    virtual void BeginProfileEvent(const ProfilerMarker* marker) {}
    virtual void EndProfileEvent() {}
    virtual void ReservedTimerOperation1() {}
    virtual void ReservedTimerOperation2() {}
    virtual void* ReservedTimerOperation3() { return nullptr; }
    virtual void ReservedTimerOperation4() {}
    virtual void ReservedTimerOperation5() {}
    virtual void ReservedTimerOperation6() {}
    virtual uint32_t ReservedTimerOperation7() { return 0; }
    virtual void SetTextureName(TextureID texture, const char* name) {}
    virtual void SetRenderSurfaceName(RenderSurfaceBase* surface, const char* name) {}
    virtual void SetBufferName(GfxBuffer* buffer, const char* name) {}
    virtual void SetGpuProgramName(GpuProgram* program, const char* name) {}
    virtual void* GetNativeRenderingDevice() { return nullptr; }
    virtual intptr_t GetNativeTexturePointer(TextureID texture) { return 0; }
    virtual void* GetNativeBufferPointer(GfxBuffer* buffer) { return nullptr; }

    // ---- Plug-ins, compute and null geometry ----
    virtual void IssuePluginEventAndData(GfxPluginEventAndDataFunc callback, int eventId, void* data)
    {
        callback(eventId, data);
    }
    virtual void IssuePluginCustomBlit(GfxPluginEventAndDataFunc callback, void* blitData)
    {
        IssuePluginEventAndData(callback, 6, blitData);
    }
    virtual void IssuePluginCustomTextureUpdate(GfxPluginEventAndDataFunc callback, void* updateRecord);
    virtual void ExecuteCommandBufferHook(void* commandBuffer);
    // BeforePluginRender, callback (event), AfterPluginRender.
    virtual void IssuePluginEvent(GfxPluginEventFunc callback, int eventId);
    // A process-wide counter, first ID 1; atomic.
    virtual uint32_t AllocateUniqueId();
    virtual void ReleaseUniqueId(uint32_t id) {}
    virtual void SetComputeBufferData(GfxBuffer* buffer, const void* data, size_t size, size_t offset) {}
    virtual void GetComputeBufferData(GfxBuffer* buffer, void* destination, size_t size, size_t offset) {}
    virtual void SetComputeBufferCounterValue(GfxBuffer* buffer, uint32_t value) {}
    virtual void CopyComputeBufferCount(GfxBuffer* source, GfxBuffer* destination, uint32_t offset) {}
    virtual void CopyBuffer(GfxBuffer* source, GfxBuffer* destination);
    virtual GfxAsyncReadbackData* CreateAsyncReadbackData();
    virtual void DestroyAsyncReadbackData(GfxAsyncReadbackData* data);
    virtual void QueueAsyncReadback(GfxAsyncReadbackData* data, const AsyncReadbackRequest* request);
    virtual void UpdateAsyncReadbackData(GfxAsyncReadbackData* data, bool wait) {}
    virtual void SetRandomWriteTargetTexture(int index, TextureID texture) {}
    virtual void SetRandomWriteTargetBuffer(int index, GfxBuffer* buffer) {}
    virtual void ClearRandomWriteTargets() {}
    virtual bool HasActiveRandomWriteTarget() const { return false; }
    virtual GfxComputeProgram* CreateComputeProgram(const uint8_t* code, size_t size, const char* name)
    {
        return nullptr;
    }
    virtual void DestroyComputeProgram(GfxComputeProgram*& program) {}
    virtual void ResolveComputeProgramResources(GfxComputeProgram* program, ComputeProgramResources& resources) {}
    // Up to 16 buffers.
    virtual void CreateComputeConstantBuffers(int count, const uint32_t* sizes, uint32_t* outIds) {}
    virtual void DestroyComputeConstantBuffers(int count, const uint32_t* ids) {}
    virtual void SetComputeUniform(GfxComputeProgram* program, const ComputeShaderParam& param, size_t size,
                                   const void* data)
    {
    }
    virtual void UpdateComputeConstantBuffers(int count, const uint32_t* ids, uint32_t dirtyMask, const uint8_t* data,
                                              const uint32_t* sizes, const uint32_t* offsets, const int32_t* bindPoints)
    {
    }
    virtual void UpdateComputeResources(const ComputeResourceBindings& bindings) {}
    virtual void SetComputeProgram(GfxComputeProgram* program) {}
    virtual void DispatchComputeProgram(GfxComputeProgram* program, uint32_t x, uint32_t y, uint32_t z) {}
    virtual void DispatchComputeProgramIndirect(GfxComputeProgram* program, GfxBuffer* argsBuffer, uint32_t offset) {}
    virtual void SetCommandQueueType(int queueType) {}
    virtual void DrawNullGeometry(GfxPrimitiveType topology, int vertexCount, int instanceCount) {}
    virtual void DrawNullGeometryIndirect(GfxPrimitiveType topology, GfxBuffer* argsBuffer, uint32_t offset) {}
    virtual void DrawIndexedNullGeometry(GfxPrimitiveType topology, GfxBuffer* indexBuffer, int indexCount,
                                         int instanceCount, int baseVertex)
    {
    }
    virtual void DrawIndexedNullGeometryIndirect(GfxPrimitiveType topology, GfxBuffer* indexBuffer,
                                                 GfxBuffer* argsBuffer, uint32_t offset)
    {
    }

    // ---- Stereo targets, uploads, state snapshots, frame hooks, fences, render passes ----
    virtual void SetDrawBuffer(int eye) {}
    virtual void BindDefaultFramebuffer(bool flag) {}
    virtual void SetSinglePassStereo(int mode);
    virtual RenderSurfaceHandle GetStereoTarget(int eye);
    virtual bool QueryCapability1() const { return true; }
    // The client caches the real device's value at every BeginFrame.
    virtual int GetFrameStateToken() const { return 0; }
    virtual bool QueryCapability2() const { return false; }
    virtual void SetRenderingDisplay(int displayIndex) {}
    // One slice of the asynchronous upload manager; settings: a SharedAsyncUploadSettings or null.
    virtual void ProcessAsyncUploads(int timeSliceMs, void* settings);
    // Returns once that upload request has moved past the version, running slices meanwhile.
    virtual void WaitForAsyncUpload(void* request, uint32_t version, void* settings);
    virtual void SaveDeviceState(GfxDeviceStateSnapshot& out) const;
    virtual void RestoreDeviceState(const GfxDeviceStateSnapshot& snapshot);
    virtual void CopyDeviceStateFrom(const GfxDevice& other);
    virtual void OnRenderThreadChanged(ThreadId thread) {}
    // Waits for the fence, then runs function (command, userData) for each record with
    // this device, each followed by its Complete.
    virtual void ExecuteAsync(int count, GfxDeviceAsyncFunction function, GfxDeviceAsyncCommand* const* commands,
                              void* userData, const JobFence& fence);
    virtual bool QueryCapability3() const { return false; }
    virtual GfxDevice* GetPreparedThreadedDeviceClient();
    virtual int GetDefaultFrameSyncPoint() const { return kGfxSyncAfterScriptUpdate; }
    virtual void SetFrameContext(void* context) { m_FrameContext = context; }
    virtual void* CreateFrameContext() { return nullptr; }
    virtual void CopyFrameContext(void*& out, void* context, int value) { out = context; }
    virtual void ReleaseFrameContext(void*& context) { context = nullptr; }
    virtual void InsertGraphicsFence(GfxGPUFence* fence, int stage, uint32_t flags) {}
    virtual void WaitOnGraphicsFence(GfxGPUFence* fence, int stage) {}
    // Every end-of-frame task in registration order, each with (device, false) then
    // (device, true).
    virtual void ProcessEndOfFrameTasks();
    // The slot behind ApplyRenderTargetSetup; back ends bind the targets.
    virtual void SetRenderTargets(const RenderTargetSetup& setup) = 0;
    virtual bool IsFencePassed(uint64_t fence) const { return true; }
    virtual void ReleaseFence(uint64_t fence) {}
    // The emulated render pass (back ends with native passes replace all three).
    virtual void BeginRenderPass(const RenderPassSetup& setup);
    virtual void NextSubPass();
    virtual void EndRenderPass();
    // Keeps the frame's value (pointer-sized; the base stores it, GetFrameValue answers it).
    virtual void StoreFrameValue(const uint64_t* value);
    // A key of the device's current frame for callers that cache per frame; 0 on every back
    // end of this build.
    virtual int GetFrameKeyValue() const { return 0; }
    // A GPU frame object is used from the current frame on (the back ends stamp its last use;
    // `a` and `b` are the caller's values), and no longer used. Behind a threaded client the
    // object stays alive until the render thread has passed it on.
    virtual void BeginGpuObjectUse(GpuFrameObject* object, uint32_t a, uint32_t b) {}
    virtual void EndGpuObjectUse(GpuFrameObject* object, uint32_t a) {}
    // A yes-or-no the device answers for itself (the client asks the real device); false here.
    virtual bool QueryDeviceBoolean() const { return false; }
    // A value of the device; 0 on every device of this build.
    virtual int32_t QueryDeviceValue() const { return 0; }
    // The last reference to a GPU frame object went (ReleaseGpuFrameObject): the device takes
    // its resource back. Nothing here.
    virtual void ReleaseGpuObjectResource(GpuFrameObject* object) {}
    // What the device knows of the texture under `texture` (`kind` says what is asked, a
    // GfxTextureResourceQuery; the answer is two bytes). False, the result untouched, on a
    // device that answers nothing (all but Metal).
    virtual bool QueryTextureResource(TextureID texture, int kind, const void* arguments, uint8_t result[2])
    {
        return false;
    }
    // A texture made in steps off the device thread: a record of its creation values, the
    // device object made from it, completion, and the frees. Null and false on a device
    // without them (the result cleared all the same).
    virtual GfxTextureCreationRecord* NewTextureCreationRecord(TextureID texture, TextureDimension dim, int width,
                                                               int height, int depth, GraphicsFormat format,
                                                               int mipCount, uint32_t flags)
    {
        return nullptr;
    }
    virtual bool CreateTextureFromRecord(GfxTextureCreationRecord* record, void** result)
    {
        if (result != nullptr)
            *result = nullptr;
        return false;
    }
    virtual void CompleteTextureCreation(GfxTextureCreationRecord* record) {}
    virtual void FreeCreatedTexture(void** created) {}
    virtual void DeleteTextureCreationRecord(GfxTextureCreationRecord* record) {}

    // ---- Non-virtual state and helpers ----
    uint64_t GetFrameValue() const { return m_FrameValue; }
    GfxDeviceRenderer GetRenderer() const { return m_Renderer; }
    MemLabelId GetMemoryLabel() const { return m_MemoryLabel; }
    bool IsInsideFrame() const { return m_InsideFrame; }
    bool IsThreadable() const { return m_IsThreadable; }
    bool IsDeviceClient() const { return m_IsDeviceClient; }
    // True while a device client records a display list (its calls are kept, not run).
    bool IsRecording() const { return m_IsRecording; }
    int GetMaxBufferedFrames() const { return m_MaxBufferedFrames; }
    int GetStencilReference() const { return m_StencilRef; }
    bool GetInvertProjectionMatrix() const { return m_InvertProjectionMatrix; }
    bool GetUserBackfaceMode() const { return m_UserBackfaceMode; }
    int GetForceCullMode() const { return m_ForceCullMode; }
    int GetStereoActiveEye() const { return m_StereoEyeMask; }
    int GetActiveStereoEyeIndex() const { return m_ActiveStereoEye; }
    int GetSinglePassStereo() const { return m_SinglePassStereo; }
    int GetActiveCubemapFace() const { return m_ActiveCubemapFace; }
    int GetActiveMipLevel() const { return m_ActiveMipLevel; }
    int GetActiveDepthSlice() const { return m_ActiveDepthSlice; }
    uint32_t GetTransformDirtyBits() const { return m_TransformDirtyBits; }
    void ClearTransformDirtyBits() { m_TransformDirtyBits = 0; }
    int GetImplicitDepthFormat() const { return m_ImplicitDepthFormat; }
    void* GetFrameContext() const { return m_FrameContext; }
    int GetFrameSyncPoint() const { return m_FrameSyncPoint; }
    void SetFrameSyncPoint(int point) { m_FrameSyncPoint = point; }
    int GetPresentSyncPlacement() const { return m_PresentSyncPlacement; }
    int GetCurrentSubPass() const { return m_CurrentSubPass; }
    const RenderPassSetup& GetCurrentRenderPass() const { return m_RenderPass; }
    FrameTimingManager* GetFrameTimingManager() const { return m_FrameTimingManager; }

    BuiltinShaderParamValues& GetBuiltinParamValues() { return m_BuiltinParamValues; }
    const BuiltinShaderParamValues& GetBuiltinParamValues() const { return m_BuiltinParamValues; }
    DeviceFrameStats& GetFrameStats() { return m_Stats; }
    const DeviceFrameStats& GetFrameStats() const { return m_Stats; }
    const DeviceFrameStats& GetSavedFrameStats() const { return m_SavedStats; }
    StereoSupportExt& GetStereoSupport() { return m_Stereo; }
    const StereoSupportExt& GetStereoSupport() const { return m_Stereo; }
    VertexDeclarationMRUCache& GetVertexDeclarationMRUCache(int kind) { return m_VertexDeclCaches[kind]; }
    dynamic_array<uint8_t>& GetParamScratchBytes() { return m_ParamScratch; }
    // Property IDs of "_KolviFBInput0" .. "_KolviFBInput7" (-1 until property names exist).
    int GetFramebufferFetchInputName(int index) const { return m_FramebufferFetchNames[index]; }

    // One draw of the statistics: draw calls + 1, primitives, triangles and vertices +
    // instances x count, batches + 1 when `firstRange`. `instances` 0 counts as 1.
    void AddDrawCallStats(int topology, uint32_t indexOrVertexCount, uint32_t vertexCount, uint32_t instances,
                          bool firstRange);

    // Creates the device's dynamic geometry buffer on first use (under the process-wide
    // device mutex); null while the mesh layer has not installed its factory.
    DynamicVBO* GetDynamicVBO();
    // Destroys the dynamic geometry buffer now. Its transient buffers go back through this
    // device's virtual operations, so this runs while the whole device still exists (the
    // destructor's own call would find only the base class).
    void DestroyDynamicVBO();
    // The shared quad index buffer (16-bit up to 16384 quads, 32-bit beyond when the
    // capabilities allow; null otherwise).
    GfxBuffer* GetQuadIndexBuffer(uint32_t quadCount);
    // Back ends call it when they finish construction / before they are destroyed.
    void CreateDefaultVertexBuffers();
    void ReleaseDeviceBuffers();
    // Deletes the default vertex streams and quad index buffers (a client's are the real
    // device's buffers, made through it).
    void ReleaseSharedBuffers();

    // The buffer list every back end links its live buffers into.
    void LinkBuffer(GfxBuffer* buffer);
    void UnlinkBuffer(GfxBuffer* buffer);
    // Calls `function(buffer, userData)` for every linked buffer.
    void ForEachBuffer(void (*function)(GfxBuffer* buffer, void* userData), void* userData);

    // CreateTextureID, remembered and freed with the device.
    TextureID CreateTrackedTextureID();
    void RegisterEndOfFrameTask(GfxEndOfFrameTask task);
    // Used by the threaded client's mirror of these records.
    void SetRenderTargetPlacement(int mipLevel, int cubeFace, int depthSlice);

  protected:
    friend void SetStereoActiveEyeIndex(GfxDevice& device, int eye);
    friend bool ApplyRenderTargetSetup(GfxDevice& device, const RenderTargetSetup& setup);
    friend bool StartRenderPass(GfxDevice& device, const RenderPassSetup& setup);
    friend void AdvanceSubPass(GfxDevice& device);
    friend void FinishRenderPass(GfxDevice& device);
    friend class StereoSupportExt;
    friend struct GfxDeviceStateSnapshot;

    // Builds one subpass's targets from the plan (render-pass emulation).
    void SetupSubPassTargets(int subPass);
    GfxBuffer* CreateDefaultVertexBuffer(int kind, uint32_t vertexCount);

    StereoSupportExt m_Stereo;
    MemLabelId m_MemoryLabel;
    BuiltinShaderParamValues m_BuiltinParamValues;
    Matrix4x4f m_WorldMatrix;
    Matrix4x4f m_ProjectionMatrix; // as last set, before device conversion
    mutable Matrix4x4f m_WorldViewMatrix;
    mutable bool m_WorldViewStale;
    // From the inside-frame flag through the global depth biases: the snapshot range.
    bool m_InsideFrame;
    int m_ActiveCubemapFace;
    int m_ActiveMipLevel;
    int m_ActiveDepthSlice;
    int m_ActiveStereoEye;
    int m_SinglePassStereo;
    int m_StereoEyeMask;
    bool m_InvertProjectionMatrix;
    bool m_UserBackfaceMode;
    int m_ForceCullMode;
    float m_GlobalDepthBias;
    float m_GlobalSlopeDepthBias;
    DeviceFrameStats m_Stats;
    DeviceFrameStats m_SavedStats;
    GfxBuffer* m_DefaultVertexBuffers[2];
    bool m_IsThreadable;
    bool m_IsDeviceClient;
    bool m_IsRecording = false;
    GfxBuffer* m_QuadIndexBuffer16;
    GfxBuffer* m_QuadIndexBuffer32;
    int m_QuadIndexBuffer32Capacity;
    int m_StencilRef;
    uint32_t m_TransformDirtyBits; // bit 0 view changed, bit 1 projection changed
    GfxDeviceRenderer m_Renderer;
    int m_MaxBufferedFrames;
    int m_ImplicitDepthFormat;
    RenderSurfaceBase* m_BackBufferColor;
    RenderSurfaceBase* m_BackBufferDepth;
    void* m_ImmediateMode;
    FrameTimingManager* m_FrameTimingManager;
    dynamic_array<JobFence> m_PendingJobFences;
    GeometryJobSlotsOwner m_GeometryJobSlots;
    uint64_t m_FrameValue;
    int m_CurrentSubPass;
    RenderPassSetup m_RenderPass;
    DynamicVBO* m_DynamicVBO;
    dynamic_array<GfxEndOfFrameTask> m_EndOfFrameTasks;
    dynamic_array<uint8_t> m_ParamScratch;
    GfxBuffer* m_BufferListHead;
    VertexDeclarationMRUCache m_VertexDeclCaches[4];
    dynamic_array<TextureID> m_OwnedTextureIDs;
    struct SubPassActions
    {
        dynamic_array<int32_t> colorLoadActions{kMemGfxDevice};
        dynamic_array<int32_t> colorStoreActions{kMemGfxDevice};
        int32_t depthLoadAction = kLoadActionLoad;
        int32_t depthStoreAction = kStoreActionStore;
    };
    dynamic_array<SubPassActions> m_SubPassPlan;
    int m_FramebufferFetchNames[8];
    int m_FrameSyncPoint;
    int m_PresentSyncPlacement;
    void* m_FrameContext;
    struct DynamicBatchState
    {
        bool chunkAcquired;
        uint64_t startTicks;
        uint32_t shaderChannels;
        uint32_t callerValue;
        uint32_t reservedVertices;
        uint32_t reservedIndices;
        uint32_t verticesWritten;
        uint32_t indicesWritten;
        uint32_t meshesBatched;
        int topology;
        uint32_t vertexStride;
        uint8_t* vertexWrite;
        uint16_t* indexWrite;
        VertexDeclaration* vertexDecl;
    };
    DynamicBatchState m_DynamicBatch;
};

// Operations added by the real back ends' common base.
class GfxThreadableDevice : public GfxDevice
{
  public:
    explicit GfxThreadableDevice(MemLabelId label);

    // Logs "Don't call SetShadersMainThread on threadable device! Use GraphicsHelper
    // instead" and binds nothing.
    void SetShadersMainThread(ShaderSubProgram* const programs[kShaderTypeCount], const ShaderPropertySheet* material,
                              const ShaderPropertySheet* context) override;

    // Called once on the real device after a client is created (false from the factory,
    // true from the render thread when it starts).
    virtual void FinishThreadedInitialization(bool drivenByWorkerThread) {}
    // Binds one program per stage with its parameters and prepared values (GpuProgramParamRecord.h).
    virtual void SetShadersThreadable(GpuProgram* const programs[kShaderTypeCount],
                                      const GpuProgramParamRecord* const parameters[kShaderTypeCount],
                                      const uint8_t* const values[kShaderTypeCount])
    {
    }
    virtual void* BeginBufferWriteThreadable(GfxBuffer* buffer, size_t offset, size_t size) { return nullptr; }
    virtual void EndBufferWriteThreadable(GfxBuffer* buffer, size_t bytesWritten) {}
    // Runs run(context) and returns its answer; a back end whose platform keeps autorelease
    // pools runs it in a pool of its own, so that what the call autoreleased is released
    // when it returns (the render thread runs each command so on Metal).
    virtual bool RunInAutoreleasePool(bool (*run)(void* context), void* context) { return run(context); }
};

// ---- The process-wide device accessors ----
// The device the main thread draws through (the client in client modes); asserts that
// one exists. GetGfxDeviceUnchecked: the same pointer, null when none.
GfxDevice& GetGfxDevice();
GfxDevice* GetGfxDeviceUnchecked();
bool HasGfxDevice();
void SetGfxDevice(GfxDevice* device);
// The real back-end device (the same as GetGfxDevice when direct).
GfxDevice& GetRealGfxDevice();
GfxDevice* GetRealGfxDeviceAlt();
void SetRealGfxDevice(GfxDevice* device);
// Records the thread owning the real device and tells that device.
void SetRealGfxDeviceThread(ThreadId thread);
bool IsRealGfxDeviceThread();
ThreadId GetRealGfxDeviceThread();
// Shuts the current device down (pending geometry released, device destroyed and freed,
// texture-ID map blocks freed). Nothing without a device.
void DestroyGfxDevice();
// Stops a threaded client's render thread; the calling thread owns the real device from
// then on (engine shutdown). Nothing for a direct device.
void SwitchGfxDeviceToDirect();

// For a scope in which code calls the real device itself: while a render thread owns the
// device, the calling thread borrows it (the client's thread-ownership hand-over) and gives
// it back on leaving; otherwise nothing happens.
class GfxRealDeviceScope
{
  public:
    GfxRealDeviceScope();
    ~GfxRealDeviceScope();
    GfxRealDeviceScope(const GfxRealDeviceScope&) = delete;
    GfxRealDeviceScope& operator=(const GfxRealDeviceScope&) = delete;

  private:
    bool m_Borrowed;
};
void DestroyRealGfxDevice();
// Runs a shader variant's destructor and frees it; defined by the shader code, which owns
// the type (the device only decides when).
void DeleteShaderSubProgram(ShaderSubProgram* program);

// ---- The checking entries ----
// Refuses a setup that mixes colour and depth kinds, has more than eight or a negative
// number of colour targets, or whose attachments differ in size or sample count (each
// with its log line); otherwise keeps mip, face and slice and calls SetRenderTargets.
bool ApplyRenderTargetSetup(GfxDevice& device, const RenderTargetSetup& setup);
// Validates the pass (its log line and false on failure), keeps it on the device, sets
// the current subpass to 0 and calls BeginRenderPass.
bool StartRenderPass(GfxDevice& device, const RenderPassSetup& setup);
bool ValidateRenderPassSetup(const RenderPassSetup& setup);
void AdvanceSubPass(GfxDevice& device);
void FinishRenderPass(GfxDevice& device);

// A record of the source's kind holding a copy of it under `texture`, aliased to the
// source's texture (AliasRenderSurfacePlatform); registered for dynamic scaling as a
// created surface would be.
RenderSurfaceHandle CreateAliasedRenderSurface(GfxDevice& device, TextureID texture, const RenderSurfaceBase* source);

// Vector "kolvi_StereoEyeIndex" x = 1 for eye 1, else 0; the active eye becomes `eye`.
void SetStereoActiveEyeIndex(GfxDevice& device, int eye);
// Sets the current device's world matrix and its back-face flip from the type bits.
void SetDeviceWorldMatrixAndType(const Matrix4x4f& matrix, int transformTypeBits);

// The snapshot of SaveDeviceState / RestoreDeviceState.
struct GfxDeviceStateSnapshot
{
    BuiltinShaderParamValues builtinParams;
    Matrix4x4f worldMatrix;
    Matrix4x4f projectionMatrix;
    Matrix4x4f worldViewMatrix;
    bool worldViewStale = true;
    bool insideFrame = false;
    int activeCubemapFace = -1;
    int activeMipLevel = 0;
    int activeDepthSlice = 0;
    int activeStereoEye = 0;
    int singlePassStereo = 0;
    int stereoEyeMask = 3;
    bool invertProjectionMatrix = false;
    bool userBackfaceMode = false;
    int forceCullMode = -1;
    float globalDepthBias = 0.0f;
    float globalSlopeDepthBias = 0.0f;
};
