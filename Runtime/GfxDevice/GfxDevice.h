#pragma once
// GfxDevice: the one abstract graphics device every rendering subsystem draws through.
//
// Class tree: GfxDevice <- GfxThreadableDevice <- the back ends (GfxDeviceGLES,
// GfxDeviceMetal, the null device, the recording test device); GfxDeviceClient derives
// from GfxDevice directly and stands in front of a real device in the client threading
// modes. The virtual operations are declared from the operation table
// (GfxDeviceOperations.h) in their fixed slot order; the base behaviour of each is its
// default body there (pure: every created back end provides one).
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
#include "Runtime/GfxDevice/GfxDeviceOperations.h"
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

// A virtual operation as the interface declares it: its table row's signature and body
// column, (PURE, ) "= 0", (DEFINED, ) a body in a .cpp of the device, (INLINE, { ... })
// the body given.
#define KOLVI_GFX_INTERFACE_BODY_PURE(...) = 0;
#define KOLVI_GFX_INTERFACE_BODY_DEFINED(...) ;
#define KOLVI_GFX_INTERFACE_BODY_INLINE(...) __VA_ARGS__
#define KOLVI_GFX_INTERFACE_BODY(kind, ...) KOLVI_GFX_INTERFACE_BODY_##kind(__VA_ARGS__)
#define KOLVI_GFX_INTERFACE_DECL(ret, name, params, args, cv, layout, cmd, client, replay, flags, null, body)          \
    virtual ret name params cv KOLVI_GFX_INTERFACE_BODY body
#define KOLVI_GFX_INTERFACE_THREADABLE_DECL(ret, name, params, args, cv, layout, null, body)                           \
    virtual ret name params cv KOLVI_GFX_INTERFACE_BODY body

class GfxDevice
{
  public:
    explicit GfxDevice(MemLabelId label);
    GfxDevice(const GfxDevice&) = delete;
    GfxDevice& operator=(const GfxDevice&) = delete;

    virtual ~GfxDevice();

    // ---- The virtual operations ----
    // Declared from the operation table (GfxDeviceOperations.h) in slot order, each with
    // what it does and its default body (pure: every created back end provides one).
    KOLVI_GFX_DEVICE_OPERATIONS(KOLVI_GFX_INTERFACE_DECL)

    // This device's geometry jobs (GeometryJobTable works on them).
    GeometryJobSlots& GetGeometryJobSlots() { return *m_GeometryJobSlots; }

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
    // Set by the operations that change how primitives are rasterised (culling, winding,
    // depth bias, stereo mode, projection flip, back-buffer size) and at the frame's edges;
    // for code that caches render state outside the device (native plug-ins).
    bool IsRenderStateDirty() const { return m_RenderStateDirty; }
    void SetRenderStateDirty(bool dirty) { m_RenderStateDirty = dirty; }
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
    bool m_RenderStateDirty;
    GfxDeviceRenderer m_Renderer;
    int m_MaxBufferedFrames;
    int m_ImplicitDepthFormat;
    RenderSurfaceBase* m_BackBufferColor;
    RenderSurfaceBase* m_BackBufferDepth;
    int m_BackBufferWidth = 0;
    int m_BackBufferHeight = 0;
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

    // The operations the real back ends add (the operation table's threadable rows).
    KOLVI_GFX_THREADABLE_OPERATIONS(KOLVI_GFX_INTERFACE_THREADABLE_DECL)
};

#undef KOLVI_GFX_INTERFACE_DECL
#undef KOLVI_GFX_INTERFACE_THREADABLE_DECL
#undef KOLVI_GFX_INTERFACE_BODY
#undef KOLVI_GFX_INTERFACE_BODY_PURE
#undef KOLVI_GFX_INTERFACE_BODY_DEFINED
#undef KOLVI_GFX_INTERFACE_BODY_INLINE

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
