#pragma once
// GfxDeviceGLES: the OpenGL ES back end of the graphics device (renderers 8 OpenGL ES 2,
// 11 OpenGL ES 3 and 17 desktop OpenGL core). It takes the master GL context from the
// application shell, loads the GL entry points and detects the capabilities (ApiGLES),
// caches GL state (DeviceStateGLES), binds render targets through per-context framebuffer
// caches (ContextManagerGLES / FrameBufferGLES), and implements the device operations for
// textures, render surfaces, buffers, GLSL programs and their values, drawing, frames and
// compute.
//
// Ownership: created by GfxDeviceCreateGLES (the device layer's back-end factory) and
// destroyed through the device layer; owns its API object, state cache, context manager,
// blit program and the device-wide bookkeeping below.
// Threading: every operation runs on the thread that owns the GL context (the main thread
// when rendering is direct); AcquireThreadOwnership / ReleaseThreadOwnership move it.
// Failure: operations fail silently apart from the messages their behaviour names; GL
// errors are read only around native plug-in rendering.
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/BuffersGLES.h"
#include "Runtime/GfxDevice/opengles/DeviceStateGLES.h"
#include "Runtime/GfxDevice/opengles/FrameBufferGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLESOperations.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"
#include "Runtime/GfxDevice/opengles/TextureIdMapGLES.h"

#include <cstdint>
#include <memory>
#include <vector>

class BlitProgramGLES;
struct RenderSurfaceGLES;
class GlslGpuProgramGLES;
class VertexDeclarationCacheGLES;

// The frame statistics the device hands to the shell when it presents.
struct FrameStatsGLES
{
    uint32_t drawCalls = 0;
    uint32_t batches = 0;
    uint64_t triangles = 0;
    uint64_t vertices = 0;
    uint32_t renderTargetChanges = 0;
    uint32_t setPassCalls = 0;
};

// Barrier bookkeeping of shader writes (texture images, storage buffers).
struct GpuWriteTrackerGLES
{
    uint64_t lastIssued[13] = {};
    uint64_t epoch = 0;
    uint32_t pending = 0;
    uint32_t allowed = 0x3C2F;

    static uint32_t Bit(int kind);
    // Adds the kind's bit to `pending` when the resource was written after its last barrier.
    void RecordUse(uint64_t writeEpoch, int kind);
    // Issues the kind's barrier at once when needed.
    void BarrierIfNeeded(ApiGLES& api, uint64_t writeEpoch, int kind);
    // One glMemoryBarrier for the pending kinds that `allowed` lets through.
    void FlushPending(ApiGLES& api);
};

enum BarrierKindGLES : int
{
    kBarrierVertexAttribArray = 0,
    kBarrierElementArray = 1,
    kBarrierUniform = 2,
    kBarrierTextureFetch = 3,
    kBarrierShaderImageAccess = 4,
    kBarrierCommand = 5,
    kBarrierPixelBuffer = 6,
    kBarrierTextureUpdate = 7,
    kBarrierBufferUpdate = 8,
    kBarrierFramebuffer = 9,
    kBarrierTransformFeedback = 10,
    kBarrierAtomicCounter = 11,
    kBarrierShaderStorage = 12,
};

// One uniform of a compute program as the compute-shader object describes it (base type 0
// float, 1 int, 2 unsigned; location; array size; rows; columns).
struct ComputeUniformGLES
{
    int baseType = 0;
    int32_t location = -1;
    int arraySize = 0;
    int rows = 1;
    int columns = 1;
};

// The resources a dispatch binds: sampled textures, read buffers and written targets. The
// compute-shader object of the shader layer fills it from its kernel's lists; counter words
// hold the counter binding in the low and the byte offset in the high half (-1: none).
struct ComputeResourcesGLES
{
    struct Texture
    {
        TextureID texture;
        int dimension = 2;
        uint32_t unit = 0;
        uint32_t samplerKey = 0xFFFFFFFFu;
    };
    struct Buffer
    {
        uint32_t bufferID = 0;
        int32_t binding = 0;
        int64_t counterWord = -1;
    };
    struct Written
    {
        int32_t bindingWord = 0; // bit 31: an image at the low 31 bits
        uint32_t bufferID = 0;
        TextureID texture;
        int mipLevel = 0;
        int64_t counterWord = -1;
    };
    std::vector<Texture> textures;
    std::vector<Buffer> readBuffers;
    std::vector<Written> written;
};

class GfxDeviceGLES : public GfxThreadableDevice,
                      public ISinglePassStereoImpl,
                      public FrameBufferClientGLES,
                      public ProgramValueSinkGLES,
                      public ComputeBufferRegistryGLES
{
  public:
    explicit GfxDeviceGLES(MemLabelId label = kMemGfxDevice);
    ~GfxDeviceGLES() override;

    // Initialises against the shell's master context at `level` (GfxContextLevelGLES).
    bool Init(int level, const GfxDeviceOptions& options = GfxDeviceOptions());

    // ---- The device table's operations ----
    // Declared from the table (GfxDeviceOperations.h, which gives each its contract) where
    // GfxDeviceGLESOperations.h says this device has a body of its own; the bodies are in
    // GfxDeviceGLES*.cpp. Asynchronous read-back covers a 2D texture region at level ES 3.0
    // and up (a pixel-pack buffer behind a fence, copied out once the fence has passed);
    // other kinds and levels answer the error status.
    KOLVI_GFX_DEVICE_OPERATIONS(KOLVI_GFX_GLES_DECL)
    KOLVI_GFX_THREADABLE_OPERATIONS(KOLVI_GFX_GLES_DECL)

    // After a present the shell made: its GL work went through this device's caches (the
    // shell binds framebuffers through them) or put back what it changed (the layer's
    // capture, the window's copy), so the GL state the device knows still holds and is not
    // sent again. What a new frame starts from is: the scissor off, the front face unflipped,
    // the viewport, program and built-in matrices sent again, and the immediate mode reset.
    void InvalidateStateAfterPresent();

    // The compute operations whose records belong to the shader layer's compute-shader
    // object, in the device's own terms (the interface's forms forward here once those
    // records exist).
    uint32_t GetComputeProgramName(GfxComputeProgram* program);
    // Binds the program and reflects it (uniforms, constant buffers, textures, storage
    // buffers with counters, images) and its thread-group size. False for null.
    bool ReflectComputeProgramGLES(GfxComputeProgram* program, GpuProgramParamRecord& parameters,
                                   uint32_t threadGroupSize[3]);
    void SetComputeUniformGLES(GfxComputeProgram* program, const ComputeUniformGLES& uniform, size_t dataBytes,
                               const void* data);
    void UpdateComputeResourcesGLES(const ComputeResourcesGLES& resources);
    void RebindResolvedComputeResourcesGLES(GpuProgramParamRecord& parameters, ComputeProgramResources& resources);
    // (old keys, new keys, count, variant key); keys are size << 32 | name ID.
    void SetConstantBufferBindingsGLES(const uint64_t* oldKeys, const uint64_t* newKeys, int count,
                                       uint32_t variantKey);
    uint32_t GetVariantKey() const { return m_VariantKey; }
    int GetRandomWriteHighest() const { return m_RandomWriteHighest; }

    // ---- ISinglePassStereoImpl ----
    void ApplyViewport(const RectInt& rect) override;
    void EnableScissor() override;
    void ApplyScissor(const RectInt& rect) override;
    void SetActiveEye(int eyeIndex, bool keepGlobals) override;
    void CreateStereoBuffer(int blockIndex, int nameID, uint32_t size, const void* initialData) override;
    void UpdateStereoBlock(int blockIndex, const void* block) override;
    void UpdateStereoMatrix(int blockIndex, uint32_t byteOffset, const Matrix4x4f& matrix) override;
    void UpdateStereoVector(int blockIndex, uint32_t byteOffset, const float vector[4]) override;
    void DrawStereo(const StereoDrawArgs& args, int instanceShift) override;

    // ---- FrameBufferClientGLES ----
    void ClearBuffers(bool color, bool depth, bool stencil, const float rgba[4], int stencilValue, float depthValue,
                      int colorCount) override;
    void ClearBuffersKeepingState(bool color, bool depth, bool stencil, const float rgba[4], int stencilValue,
                                  float depthValue, int colorCount) override;
    void SettleSurface(RenderSurfaceBase* surface) override;
    void ForgetSurface(RenderSurfaceBase* surface) override;
    void ReleaseSurfaceStorage(RenderSurfaceBase* surface) override;
    void DrawTextureRegion(TextureID texture, int textureWidth, int textureHeight, int x, int y, int width, int height,
                           const RectInt& destination) override;

    // ---- ProgramValueSinkGLES ----
    ConstantBufferListGLES& GetConstantBufferList() override { return m_State.constantBuffers; }
    void SetProgramTextures(int count, const TextureBinding* bindings) override;
    void BindProgramBuffer(const GpuProgramParamRecord& parameters, int parameterIndex, uint32_t bufferID) override;
    void SetProgramInlineSamplers(int count, const uint64_t* samplers) override
    {
        SetInlineSamplers(kShaderVertex, count, samplers);
    }

    // ---- ComputeBufferRegistryGLES ----
    void OnBufferDestroyed(BufferGLES* buffer) override;

    // ---- OpenGL ES device operations the shell and the device itself use ----
    // Makes a native context current in the framebuffer layer (ContextManagerGLES::
    // kPlatformContext: the master context), resets the state cache, generates pending mips
    // and restores the context's default target.
    void ActivateGraphicsContext(ContextHandleGLES context);
    void InvalidateDefaultDepthStencil();
    // Sparse textures (registry of the texture-ID map).
    uint64_t CreateSparseTexture(TextureID texture, int width, int height, GraphicsFormat format, int mipCount);
    void UpdateSparseTextureTile(TextureID texture, int tileX, int tileY, int mip, const uint8_t* data);

    ApiGLES& GetApi() { return m_Api; }
    DeviceStateGLES& GetState() { return m_State; }
    ContextManagerGLES& GetContextManager() { return *m_Contexts; }
    // Null until Init.
    const ContextManagerGLES* FindContextManager() const { return m_Contexts.get(); }
    FrameBufferGLES& GetCurrentFrameBuffer() const;
    int GetContextLevel() const { return m_Level; }
    GpuWriteTrackerGLES& GetWriteTracker() { return m_Writes; }
    BlitProgramGLES& GetBlitProgram();
    // The device clear of FrameBufferGLES and the shell (ClearBuffersGLES).
    void ClearBuffersGLES(bool color, bool depth, bool stencil, const ColorRGBAf& rgba, int stencilValue,
                          float depthValue);
    // The shell's surfaces.
    RenderSurfaceBase* CreatePlaceholderSurfaceGLES(bool isColor, int width, int height, bool backBuffer);
    TextureID RegisterExternalTextureGLES(RenderSurfaceBase* surface, uint32_t glTexture);
    RenderSurfaceBase* SetupExternalSurfaceGLES(RenderSurfaceBase* surface, bool isColor, int dimension,
                                                TextureID texture, uint32_t renderBuffer, uint32_t format,
                                                uint32_t flags, int width, int height, int depth, int samples,
                                                bool backBuffer);
    RenderSurfaceBase* SetupExternalSurfaceFromGLFormatGLES(RenderSurfaceBase* surface, bool isColor, int dimension,
                                                            TextureID texture, uint32_t renderBuffer,
                                                            uint32_t glInternalFormat, uint32_t flags, int width,
                                                            int height, int depth, int samples, bool backBuffer);
    // The currently bound GLSL program (null: none).
    GlslGpuProgramGLES* GetCurrentProgram() const { return m_CurrentProgram; }
    uint64_t GetValueStamp() const { return m_ValueStamp; }

  private:
    bool UploadTextureGLES(TextureGLES* texture, GraphicsFormat format, const uint8_t* data, size_t layerStride,
                           int width, int height, int depth, int mipCount);
    TextureGLES* PrepareUploadTarget(TextureID texture, uint32_t target);
    void InitRenderSurfaceGLES(RenderSurfaceBase* surface);
    TextureGLES* GetSurfaceTextureGLES(RenderSurfaceBase* surface);
    void CreateRenderSurfaceStorageGLES(RenderSurfaceBase* surface, int srgbDecode);
    bool TakeEyeTextureGLES(RenderSurfaceGLES& surface, TextureGLES& record);
    void ProcessPendingMipSurfaces();
    // DrawBuffersBatch's parts: the items' constant blocks and instance chunks written into
    // pool buffers, and one item's bindings and draws.
    struct BatchBuffersGLES;
    void WriteBatchConstantsGLES(const GfxDrawBuffersBatch& batch, BatchBuffersGLES& buffers);
    void WriteBatchInstancesGLES(const GfxDrawBuffersBatch& batch, BatchBuffersGLES& buffers);
    void DrawBatchItemGLES(const GfxDrawBuffersBatch& batch, int item, BatchBuffersGLES& buffers);
    void DrawBufferRangesGLES(GfxBuffer* indexBuffer, int indexFormat, GfxBuffer* const* vertexBuffers,
                              const uint32_t* strides, int streamCount, const DrawBuffersRange* ranges, int rangeCount,
                              VertexDeclaration* vertexDecl, uint32_t maxVertex, bool stereoInstancing);
    void SetupVertexAttributes(VertexDeclaration* decl, GfxBuffer* const* vertexBuffers, const uint32_t* strides,
                               int streamCount, uint32_t firstVertex);
    void UploadBuiltinMatrix(int slot, const Matrix4x4f& matrix);
    void BindRandomWriteTargets();
    void PrepareDispatchGLES(GfxComputeProgram* program);
    void BindImageTargetGLES(TextureID texture, uint32_t unit, int mipLevel);
    void BindBufferTargetGLES(uint32_t bufferID, int32_t binding, int64_t counterWord, bool read, bool written);
    void AddBufferUploadStats(GfxBuffer* buffer, uint64_t bytes);
    void RecordConstantBufferUse();

    ApiGLES m_Api;
    DeviceStateGLES m_State;
    std::unique_ptr<ContextManagerGLES> m_Contexts;
    std::unique_ptr<VertexDeclarationCacheGLES> m_VertexDecls;
    std::unique_ptr<BlitProgramGLES> m_Blit;
    int m_Level = 0;
    bool m_Initialised = false;
    RectInt m_Viewport;
    RectInt m_Scissor;
    int m_StereoBuffers[2] = {-1, -1};

    GlslGpuProgramGLES* m_CurrentProgram = nullptr;
    const GpuProgramParamRecord* m_CurrentParameters = nullptr;
    uint64_t m_ValueStamp = 1;
    uint32_t m_VariantKey = 0;
    const BuiltinMatrixParamInfo* m_BuiltinSlots[6] = {};
    bool m_WorldChanged = true;
    // What the last view set wrote: its view, the inverse and view-projection it computed
    // and the projection that went into the latter. A set of that view again, while the
    // device still holds all of it and still owes the uploads the last set marked, leaves
    // every value and mark as it finds them, so it is skipped (a camera's passes set the
    // same view several times a frame).
    struct ViewMatrixRecord
    {
        Matrix4x4f view;
        Matrix4x4f inverse;
        Matrix4x4f projection;
        Matrix4x4f viewProjection;
        bool valid = false;
    };
    ViewMatrixRecord m_LastViewSet;
    bool ViewMatrixSetChangesNothing(const Matrix4x4f& matrix) const;

    std::vector<RenderSurfaceBase*> m_PendingMipSurfaces;
    GpuWriteTrackerGLES m_Writes;

    // Compute.
    std::map<uint32_t, DataBufferGLES*> m_ComputeConstantBuffers;
    DataBufferGLES* m_CounterBuffer = nullptr;
    BufferGLES* m_CounterSlots[256] = {};
    int m_RandomWriteHighest = -1;
    struct RandomWriteTarget
    {
        uint32_t texture = 0;
        uint32_t buffer = 0;
    };
    RandomWriteTarget m_RandomWrite[8];
};

// The back-end factory of the device layer: renderers 8, 11 and 17. Null when Init fails.
GfxDevice* GfxDeviceCreateGLES(int renderer, const GfxDeviceOptions& options = GfxDeviceOptions());
// " <OpenGL ES 3.0>" and the others; with "force-clamped" the "(no extensions)" names.
const char* GetContextLevelName(int level, bool clamped);
// The current framebuffer of a device (the shell binds and copies its surfaces through it).
FrameBufferGLES* GetCurrentFrameBufferGLES(GfxDevice& device);
// The OpenGL ES device when it is the real device, else null.
GfxDeviceGLES* GetRealGfxDeviceGLES();
// Installs the device's back-end factory and GLSL program factory in the device layer.
void RegisterGfxDeviceGLES();
