/*
 * Turns calls on the graphics device interface into lines of text that a test can compare or
 * inspect. A call reaches an override here by virtual dispatch, its arguments go to Log as pairs,
 * and the finished line joins m_Log, while m_Names keeps pointer names stable from line to line.
 * Work the null device does through its own virtual calls comes back in through the same
 * overrides, so one outside call can leave several lines. A test drives the device, lets the
 * calling threads stop, reads GetLog or GetOperations, and may use ClearLog to start the next
 * phase.
 */
#pragma once
// GfxDeviceRecorder: the recording test device. It behaves as the null device and logs
// every operation it receives, in order, as one line "Name(arg=value, ...)"; nested
// operations a base behaviour calls are logged too. Const queries (getters and pure
// conversions) are logged with a leading '?' so comparisons can leave them out.
//
// Pointers are logged as names in the order this recorder first saw them ("p1", "p2",
// ...; "null"), so two recorders that receive the same operations on objects created in
// the same order log the same text. Matrices, rectangles and colours are logged by value.
//
// Ownership and threading: as the null device. Lines are logged under a lock, so that a
// device the main thread and a render thread both reach keeps whole lines; read the log
// once both have stopped calling.

#include "Runtime/GfxDevice/GfxDeviceNull.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

// The mutex member makes the recorder neither copyable nor movable, so create it in place and hand
// it around by pointer or reference. Coverage depends on this list of overrides: a virtual added
// to the base without a matching override here still runs its inherited behaviour but leaves no
// line, and nothing fails to compile.
class GfxDeviceRecorder : public GfxDeviceNull
{
  public:
    // Explicit, so a bare memory label does not silently turn into a device. Recording is on from
    // the start, yet virtual calls made inside the base constructors leave no line, because during
    // base construction dispatch does not reach this class.
    explicit GfxDeviceRecorder(MemLabelId label = kMemGfxDevice);

    // Hands out the live vector without a copy or a lock. A line appended later can reallocate it
    // and invalidate iterators and element references, and ClearLog empties it under the reader.
    // GetOperations returns its own vector, which survives both: from three lines of which one
    // starts with '?', it yields two.
    const std::vector<std::string>& GetLog() const { return m_Log; }
    // The log without the '?' query lines.
    std::vector<std::string> GetOperations() const;
    // Empties the lines but leaves m_Names alone, so an object logged as p3 before the clear is
    // still p3 after it, and the next new pointer does not start again at p1. Two recorders being
    // compared should therefore share the whole call history, not just the part since the last
    // clear. Takes no lock, so call it while no other thread uses the device.
    void ClearLog() { m_Log.clear(); }
    // Writes a plain bool without the lock, so switch it while no other thread is calling the
    // device. Lines already in the log stay there.
    void SetRecording(bool recording) { m_Recording = recording; }
    // The name a pointer was logged under ("null" for null, "p<n>" otherwise).
    std::string NameOf(const void* pointer);
    // Lets tests present the recorder as another renderer.
    void SetRendererForTests(GfxDeviceRenderer renderer) { m_Renderer = renderer; }

    // From here on the overrides mirror the device interface. The override keyword turns a changed
    // base signature into a compile error; without it the function would become an unrelated
    // overload and its calls would drop out of the log unnoticed.
    void InvalidateState() override;
    void BeforePluginRender() override;
    void AfterPluginRender() override;
    void* GetNativeDevicePointer() override;
    void SetGraphicsCapsInt(int value) override;
    void SetMaxBufferedFrames(int count) override;
    void Clear(uint32_t clearFlags, const ColorRGBAf& color, float depth, int stencil) override;
    void SetInvertProjectionMatrix(bool invert) override;
    void BlendBarrier() override;
    // Being const puts this among the queries, whose lines start with '?'. A caller may ask a
    // different number of times from run to run without upsetting a comparison made on
    // GetOperations.
    int GetRenderJobCount() const override;
    int GetRenderJobMinBatch() const override;
    // State objects come back as pointers and are later passed to the matching Set call, which is
    // where pointer names pay off. If a blend state is the first pointer the recorder sees and a
    // depth state the second, they are p1 and p2, and setting the blend state again still shows
    // p1, whatever the real addresses are.
    DeviceBlendState* CreateBlendState(const GfxBlendState& state) override;
    DeviceDepthState* CreateDepthState(const GfxDepthState& state) override;
    DeviceStencilState* CreateStencilState(const GfxStencilState& state) override;
    DeviceRasterState* CreateRasterState(const GfxRasterState& state) override;
    void SetBlendState(const DeviceBlendState* state) override;
    void SetRasterState(const DeviceRasterState* state) override;
    void SetDepthState(const DeviceDepthState* state) override;
    void SetStencilState(const DeviceStencilState* state, int stencilRef) override;
    void SetStencilReference(int stencilRef) override;
    void SetSRGBWrite(bool enable) override;
    // Not const, unlike GetWireframe, so it cannot be called through a const device reference.
    bool GetSRGBWrite() override;
    void SetUserBackfaceMode(bool enable) override;
    void SetForceCullMode(int cullMode) override;
    void SetWireframe(bool wire) override;
    bool GetWireframe() const override;
    void SetWorldMatrixAndType(const Matrix4x4f& matrix, int transformTypeBits) override;
    void SetWorldMatrix(const Matrix4x4f& matrix) override;
    void SetViewMatrix(const Matrix4x4f& matrix) override;
    void SetProjectionMatrix(const Matrix4x4f& matrix) override;
    void UpdateViewProjectionMatrix() override;
    // Returns a reference and not a copy. Copy the matrix if its value is needed after further
    // matrix calls, as those may show through the reference.
    const Matrix4x4f& GetStereoViewProjectionMatrix(int eye) override;
    // Eye and kind are both plain int, so swapping them compiles without complaint.
    // GetStereoMatrix takes them in the same order.
    void SetStereoMatrix(int eye, int kind, const Matrix4x4f& matrix) override;
    bool GetStereoMatrix(int eye, int kind, Matrix4x4f& out) const override;
    void SetStereoViewport(int eye, const RectInt& rect) override;
    void SetStereoConstants(const GfxStereoScissors& scissors) override;
    void SetViewportArray(uint32_t first, uint32_t second, uint32_t third, uint64_t fourth) override;
    void SetStereoActiveEye(int eyeMask) override;
    // Pairs with PopStereoMatrices. The two are separate operations, so an unbalanced pair shows
    // up in the log as a missing or extra line.
    void PushStereoMatrices() override;
    void PopStereoMatrices() override;
    const Matrix4x4f& GetWorldViewMatrix() const override;
    const Matrix4x4f& GetWorldMatrix() const override;
    const Matrix4x4f& GetViewMatrix() const override;
    const Matrix4x4f& GetProjectionMatrix() const override;
    const Matrix4x4f& GetDeviceProjectionMatrix() const override;
    // Const towards the device, yet it takes the matrix by non-const reference, so the argument is
    // both input and result. Code that wants the incoming value has to read it before the base
    // version runs.
    void CalculateDeviceProjectionMatrix(Matrix4x4f& matrix, bool clipDepthMinusOneToOne, bool invertY) const override;
    void SetFrontFaceFlip(bool flip) override;
    void SetViewport(const RectInt& rect) override;
    RectInt GetViewport() const override;
    RectInt GetViewportForRendering() const override;
    void SetScissorRect(const RectInt& rect) override;
    void DisableScissor() override;
    bool IsScissorEnabled() const override;
    RectInt GetScissorRect() const override;
    // The array travels as a bare pointer with its length in count, so count must not exceed the
    // entries the caller really has. SetInlineSamplers follows the same pattern.
    void SetTextures(ShaderType stage, int count, const TextureBinding* textures) override;
    void SetInlineSamplers(ShaderType stage, int count, const uint64_t* samplers) override;
    void SetTextureParams(TextureID texture, const GfxSamplerDesc& sampler) override;
    void SetShaderPropertiesCopied(const ShaderPropertySheet& properties) override;
    void SetShaderPropertiesShared(const ShaderPropertySheet& properties) override;
    // There are two results: the returned program and the output argument, which is filled through
    // a non-const reference. Before the base version has run, output holds just what the caller
    // put there.
    GpuProgram* CreateGpuProgram(int programType, const uint8_t* data, size_t size,
                                 GpuProgramCreationOutput& output) override;
    // The bracketed size in the parameter is documentation to the compiler, which sees a plain
    // pointer. The caller must supply kShaderTypeCount entries, because a shorter array is not
    // diagnosed.
    void SetShadersMainThread(ShaderSubProgram* const programs[kShaderTypeCount], const ShaderPropertySheet* material,
                              const ShaderPropertySheet* context) override;
    bool IsShaderActive(ShaderType stage) const override;
    void DestroyGpuProgramParameters(GpuProgramParamRecord* parameters) override;
    void DestroyGpuProgram(GpuProgram* program) override;
    void DestroySubProgram(ShaderSubProgram* program) override;
    void UpdateConstantBuffer(int32_t id, const void* data, uint32_t size) override;
    void SetConstantBufferBindings(const int32_t* bufferIds, const int32_t* bindings, int count) override;
    // Sizes and outBlocks run in parallel, with count entries each: the block for sizes[i] comes
    // out in outBlocks[i]. The blocks are handed back through ReleaseScratchConstantBuffers, which
    // also takes the buffer ids and a fence.
    void AllocateScratchConstantBuffers(void** outBlocks, const uint32_t* sizes, int count) override;
    void ReleaseScratchConstantBuffers(JobFence& fence, void* const* blocks, const int32_t* ids, const uint32_t* sizes,
                                       int count) override;
    GfxBuffer* CreateBuffer(const GfxBufferDesc& desc) override;
    void InitializeBuffer(GfxBuffer* buffer, const void* data, uint32_t flags) override;
    // The scratch object comes back through the reference argument and the buffer through the
    // return value. RebindScratchMemoryBuffer takes both kinds again, so the caller has to keep
    // the two pointers.
    GfxBuffer* CreateBufferSimple(DynamicVBOScratchMemory*& outScratch, uint64_t size, uint32_t target,
                                  uint32_t mode) override;
    void* RebindScratchMemoryBuffer(DynamicVBOScratchMemory* scratch, GfxBuffer* buffer, uint64_t size) override;
    void* BeginBufferWriteWhole(GfxBuffer* buffer) override;
    void UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t flags) override;
    void UpdateBufferRanges(GfxBuffer* buffer, const GfxBufferUpdateRange* ranges, int rangeCount, uint32_t first,
                            uint32_t end) override;
    // The caller fills the memory through the returned pointer, with plain stores and not device
    // calls, so no operation of its own marks those bytes. The log sees the write through its
    // Begin and End calls. Note the order offset, then size; SetComputeBufferData takes size
    // first.
    void* BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size) override;
    void EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten) override;
    void DeleteBuffer(GfxBuffer* buffer) override;
    void DrawBuffersBatch(const GfxDrawBuffersBatch& batch) override;
    VertexDeclaration* GetVertexDeclaration(const VertexChannelsInfo& channels) override;
    GfxBuffer* GetDefaultVertexBuffer(int kind, uint32_t vertexCount) override;
    // Buffers and strides are parallel arrays of streamCount entries, while ranges has a length of
    // its own in rangeCount. Mixing up the two int counts compiles but reads past one of the
    // arrays when they differ.
    void DrawBuffers(GfxBuffer* indexBuffer, uint32_t indexStride, GfxBuffer* const* vertexBuffers,
                     const uint32_t* vertexStrides, int streamCount, const DrawBuffersRange* ranges, int rangeCount,
                     VertexDeclaration* vertexDecl) override;
    void DrawBuffersIndirect(GfxBuffer* indexBuffer, GfxBuffer* const* vertexBuffers, const uint32_t* vertexStrides,
                             int streamCount, int topology, GfxBuffer* argsBuffer, uint32_t argsOffset,
                             VertexDeclaration* vertexDecl) override;
    GeometryBufferRef AllocateDynamicGeometrySpace(int kind, uint32_t elementCount, uint32_t elementSize) override;
    void DrawGeometryJobBuffers(const GeometryBufferRef& vertexRef, uint32_t vertexStride,
                                const GeometryBufferRef& indexRef, uint32_t indexSize, GeometryJobFenceNumber fence,
                                const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* vertexDecl) override;
    void ScheduleGeometryJobs(JobFunc jobFunction, const GeometryJobRequest* requests, int count) override;
    void ScheduleDynamicVBOGeometryJobs(GeometryJobFenceNumber fence, JobForEachFunc itemFunction,
                                        JobFunc releaseFunction, DynamicVBOGeometryJobData* jobData, uint32_t itemCount,
                                        const GeometryBufferRef* vertexRef, const GeometryBufferRef* indexRef) override;
    // Takes the fence by non-const reference, so the caller's variable may change. Keep a copy if
    // the old number is still needed.
    void WaitOnGeometryJob(GeometryJobFenceNumber& fence) override;
    void FinishPendingGeometryJobs() override;
    void WaitOnAllGeometryJobs(uint32_t count) override;
    // Opens a batch that DynamicBatchMesh adds to and EndDynamicBatching closes. The bool result
    // tells the caller whether batching began, so it has to be passed on from the base unchanged
    // or the caller would take a different path under the recorder than on the null device.
    bool BeginDynamicBatching(uint32_t shaderChannels, uint32_t callerValue, uint32_t vertexStride,
                              VertexDeclaration* vertexDecl, uint32_t vertexCount, uint32_t indexCount,
                              int topology) override;
    void DynamicBatchMesh(const Matrix4x4f& matrix, const uint8_t* vertexData, uint32_t firstVertex,
                          uint32_t vertexCount, const uint16_t* indices, uint32_t indexCount,
                          const VertexChannelsInfo& sourceChannels, uint32_t transformFlags) override;
    void EndDynamicBatching(int transformType) override;
    void AddSetPassCallStat() override;
    void ReleaseSharedMeshData(ThreadSharedObject* data) override;
    void ReleaseSharedTextureData(ThreadSharedObject* data) override;
    void ReleaseThreadSharedObject(ThreadSharedObject* object) override;
    GfxGPUFence* CreateGPUFence() override;
    void InsertGPUFence(GfxGPUFence* fence) override;
    // If the base version is built from CreateGPUFence and InsertGPUFence, those calls dispatch
    // back to the overrides here and are logged as nested operations, beside the line for this
    // call.
    GfxGPUFence* CreateAndInsertGPUFence() override;
    void WaitOnGPUFence(GfxGPUFence* fence) override;
    void WaitOnGPUFenceStage(GfxGPUFence* fence, int stage) override;
    void WaitOnGPUFences(GfxGPUFence* const* fences, int count) override;
    void SkinOnGPU(const GpuSkinningRequest& request) override;
    void ApplyBlendShape(const GpuBlendShapeRequest& request) override;
    void ReleaseSkinningData(GpuSkinningData* data) override;
    RenderSurfaceHandle CreateRenderColorSurfaceSimple(TextureID texture, int width, int height, int samples, int depth,
                                                       int dim, uint32_t flags, GraphicsFormat format) override;
    // Differs from the Simple form by the mipCount before dim. Six int arguments stand in a row,
    // so a slip in their order is not caught by the compiler. The colour calls take flags before
    // format, whereas CreateRenderDepthSurface takes the format before flags.
    RenderSurfaceHandle CreateRenderColorSurface(TextureID texture, int width, int height, int samples, int depth,
                                                 int mipCount, int dim, uint32_t flags, GraphicsFormat format) override;
    RenderSurfaceHandle CreateRenderDepthSurface(TextureID texture, int width, int height, int samples, int depth,
                                                 int dim, DepthBufferFormat depthFormat, uint32_t flags) override;
    // Takes the handle by reference, so the caller's copy may be changed by the call. Whatever
    // identifies the surface in the log must be read from it before the base version runs.
    void DestroyRenderSurface(RenderSurfaceHandle& surface) override;
    void ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination) override;
    void ResolveDepthIntoTexture(RenderSurfaceHandle source, RenderSurfaceHandle destination) override;
    void SetSurfaceFlags(RenderSurfaceHandle surface) override;
    void SkipNextRestoreOnActiveTargets() override;
    void SkipNextRestoreOnSurface(RenderSurfaceHandle surface) override;
    RenderSurfaceHandle GetActiveRenderColorSurface(int index) const override;
    RenderSurfaceHandle GetActiveRenderDepthSurface() const override;
    int GetActiveRenderTargetCount() const override;
    // Const covers the device and not the arguments: colour and depth handles are delivered
    // through the two pointers. The returned int comes in addition to them.
    int GetActiveRenderSurfaces(RenderSurfaceHandle* outColor, RenderSurfaceHandle* outDepth) const override;
    int GetActiveRenderSurfaceWidth() const override;
    int GetActiveRenderSurfaceHeight() const override;
    bool IsActiveRenderTargetBackBuffer() const override;
    RenderSurfaceHandle GetBackBufferColorSurface() const override;
    RenderSurfaceHandle GetBackBufferDepthSurface() const override;
    void SetBackBufferColorDepthSurface(RenderSurfaceBase* color, RenderSurfaceBase* depth) override;
    void UpdateFrameTimingScale(const FrameTimingScale& scale) override;
    size_t GetRenderSurfaceRecordSize(bool isColor) const override;
    RenderSurfaceBase* AllocRenderSurface(bool isColor) override;
    void DeallocRenderSurface(RenderSurfaceBase* surface) override;
    bool CreateColorRenderSurfacePlatform(RenderSurfaceBase* surface, int mipCount, GraphicsFormat format) override;
    bool CreateDepthRenderSurfacePlatform(RenderSurfaceBase* surface, DepthBufferFormat depthFormat) override;
    void DiscardColorSurfaceContents(RenderSurfaceHandle surface, bool flag) override;
    void DiscardDepthSurfaceContents(RenderSurfaceHandle surface, bool flag) override;
    void UpdateColorSurfaceUsage(RenderSurfaceHandle surface, int a, int b, int c, float d) override;
    void UpdateDepthSurfaceUsage(RenderSurfaceHandle surface, int depthOrStencil, int a, int b, int c,
                                 float d) override;
    void ScaleRenderSurface(RenderSurfaceHandle surface, float widthScale, float heightScale) override;
    void DestroyRenderSurfacePlatform(RenderSurfaceBase* surface) override;
    // The destination comes first here, while CopyTexture and CopyBuffer take the source first.
    // With two non-const surfaces a swapped call still compiles and copies the wrong way.
    void CopyRenderSurfaceDesc(RenderSurfaceBase* destination, const RenderSurfaceBase* source) override;
    void AliasRenderSurfacePlatform(RenderSurfaceBase* surface, TextureID previousTexture) override;
    void PrepareSurfaceForUse(RenderSurfaceHandle surface, uint32_t useFlags) override;
    TextureID CreateTextureID() override;
    void CreateSurfaceResolveTarget(RenderSurfaceBase* surface) override;
    void FreeTextureID(TextureID texture) override;
    void RegisterNativeTexture(TextureID texture, intptr_t nativeTexture, TextureDimension dim) override;
    void UnregisterNativeTexture(TextureID texture) override;
    void RenameTexture(TextureID oldID, TextureID newID) override;
    bool IsTextureCreated(TextureID texture, TextureDimension dim) const override;
    GfxAsyncTextureRequest* CreateAsyncTextureRequest(TextureID texture, TextureDimension dim, const uint8_t* pixels,
                                                      int width, int height, GraphicsFormat format, size_t dataSize,
                                                      uint32_t mipCountAndFlags) override;
    bool CreateTextureFromRequest(GfxAsyncTextureRequest* request, void** outHandle) override;
    void FinishAsyncTextureRequest(GfxAsyncTextureRequest* request, void* handle) override;
    void ReleaseAsyncTextureHandle(void*& handle) override;
    void ReleaseAsyncTextureRequest(GfxAsyncTextureRequest* request) override;
    void UploadTexture2D(TextureID texture, TextureDimension dim, const uint8_t* pixels, size_t size, int width,
                         int height, GraphicsFormat format, int mipCount, uint32_t uploadFlags) override;
    void UploadTextureSubData2D(TextureID texture, const uint8_t* pixels, size_t size, int mip, int x, int y, int width,
                                int height, GraphicsFormat format) override;
    void UploadTextureCube(TextureID texture, const uint8_t* pixels, size_t faceDataSize, int edge,
                           GraphicsFormat format, int mipCount, uint32_t uploadFlags) override;
    void UploadTexture3D(TextureID texture, const uint8_t* pixels, size_t size, int width, int height, int depth,
                         GraphicsFormat format, int mipCount, uint32_t uploadFlags) override;
    void DeleteTexture(TextureID texture) override;
    void UploadTexture2DArray(TextureID texture, const uint8_t* pixels, size_t elementSize, int width, int height,
                              int depth, GraphicsFormat format, int mipCount, uint32_t uploadFlags) override;
    void UploadTextureCubeArray(TextureID texture, const uint8_t* pixels, size_t elementSize, int edge, int count,
                                GraphicsFormat format, int mipCount, uint32_t uploadFlags) override;
    void GenerateMips(RenderSurfaceHandle surface) override;
    void CopyTexture(TextureID source, TextureID destination) override;
    void CopyTextureElement(TextureID source, int sourceElement, int sourceMip, TextureID destination,
                            int destinationElement, int destinationMip) override;
    void CopyTextureRegion(TextureID source, int sourceElement, int sourceMip, int sourceX, int sourceY, int width,
                           int height, TextureID destination, int destinationElement, int destinationMip,
                           int destinationX, int destinationY) override;
    GfxFormatSamples QueryTextureFormatSamples(GraphicsFormat format, int samples) override;
    void SetTextureSamplerState(TextureID texture, const GfxSamplerDesc& sampler) override;
    bool IsValid() const override;
    void FlushCommands() override;
    void BeginFrame() override;
    void EndFrame() override;
    // Operations the callback performs on this device arrive as ordinary calls and get lines of
    // their own, so the log shows what the callback did as well as that it was invoked.
    void InvokeWithDevice(GfxDeviceInvokeFunc function) override;
    void PresentFrame() override;
    void PresentFrameAlt(int value) override;
    bool IsValidState() override;
    bool HandleInvalidState() override;
    void FinishRendering() override;
    void FlushRendering() override;
    uint32_t InsertCPUFence() override;
    // A poll is an operation in its own right. A loop that polls until the answer is true adds one
    // line per pass, so the length of the log can depend on how often the caller asks.
    bool IsCPUFencePassed(uint32_t fence) override;
    void WaitOnCPUFence(uint32_t fence) override;
    void AcquireThreadOwnership() override;
    void ReleaseThreadOwnership() override;
    void ImmediateVertex(float x, float y, float z) override;
    void ImmediateNormal(float x, float y, float z) override;
    void ImmediateColor(float r, float g, float b, float a) override;
    void ImmediateTexCoordAll(float x, float y, float z) override;
    void ImmediateTexCoord(int unit, float x, float y, float z) override;
    void ImmediateBegin(GfxPrimitiveType type, uint32_t channelMask) override;
    void ImmediateEnd() override;
    bool ReadbackTexture(int x, int y, int width, int height, uint8_t* destination) override;
    bool ReadbackImage(ImageReference& image, int x, int y, int width, int height, int destinationX,
                       int destinationY) override;
    void GrabIntoRenderTexture(RenderSurfaceHandle surface, RenderSurfaceHandle resolveSurface, int x, int y, int width,
                               int height) override;
    void BeforeDrawCall() override;
    void BeforeStereoDraw(const GfxStereoDrawRecord* record) override;
    void GenerateRenderSurfaceMips(RenderSurfaceHandle surface) override;
    void ResetFrameStats() override;
    void BeginFrameStats() override;
    void EndFrameStats() override;
    void SaveStats() override;
    void RestoreStats() override;
    void SyncStats() override;
    void SetGlobalDepthBias(float bias, float slopeBias) override;
    void GetGlobalDepthBias(float& bias, float& slopeBias) const override;
    void BeginProfileEvent(const ProfilerMarker* marker) override;
    void EndProfileEvent() override;
    void ReservedTimerOperation1() override;
    void ReservedTimerOperation2() override;
    void* ReservedTimerOperation3() override;
    void ReservedTimerOperation4() override;
    void ReservedTimerOperation5() override;
    void ReservedTimerOperation6() override;
    uint32_t ReservedTimerOperation7() override;
    void SetTextureName(TextureID texture, const char* name) override;
    void SetRenderSurfaceName(RenderSurfaceBase* surface, const char* name) override;
    void SetBufferName(GfxBuffer* buffer, const char* name) override;
    void SetGpuProgramName(GpuProgram* program, const char* name) override;
    void* GetNativeRenderingDevice() override;
    intptr_t GetNativeTexturePointer(TextureID texture) override;
    void* GetNativeBufferPointer(GfxBuffer* buffer) override;
    void IssuePluginEventAndData(GfxPluginEventAndDataFunc callback, int eventId, void* data) override;
    void IssuePluginCustomBlit(GfxPluginEventAndDataFunc callback, void* blitData) override;
    void IssuePluginCustomTextureUpdate(GfxPluginEventAndDataFunc callback, void* updateRecord) override;
    void ExecuteCommandBufferHook(void* commandBuffer) override;
    void IssuePluginEvent(GfxPluginEventFunc callback, int eventId) override;
    uint32_t AllocateUniqueId() override;
    void ReleaseUniqueId(uint32_t id) override;
    // Size comes before offset, the reverse of BeginBufferWrite. Both are size_t, so arguments in
    // the wrong order compile silently: 64 bytes at offset 16 is written as 64, 16 here and as 16,
    // 64 there.
    void SetComputeBufferData(GfxBuffer* buffer, const void* data, size_t size, size_t offset) override;
    void GetComputeBufferData(GfxBuffer* buffer, void* destination, size_t size, size_t offset) override;
    void SetComputeBufferCounterValue(GfxBuffer* buffer, uint32_t value) override;
    void CopyComputeBufferCount(GfxBuffer* source, GfxBuffer* destination, uint32_t offset) override;
    void CopyBuffer(GfxBuffer* source, GfxBuffer* destination) override;
    GfxAsyncReadbackData* CreateAsyncReadbackData() override;
    void DestroyAsyncReadbackData(GfxAsyncReadbackData* data) override;
    void QueueAsyncReadback(GfxAsyncReadbackData* data, const AsyncReadbackRequest* request) override;
    void UpdateAsyncReadbackData(GfxAsyncReadbackData* data, bool wait) override;
    void SetRandomWriteTargetTexture(int index, TextureID texture) override;
    void SetRandomWriteTargetBuffer(int index, GfxBuffer* buffer) override;
    void ClearRandomWriteTargets() override;
    bool HasActiveRandomWriteTarget() const override;
    GfxComputeProgram* CreateComputeProgram(const uint8_t* code, size_t size, const char* name) override;
    // Takes the pointer itself by reference, so the base may overwrite the caller's variable. The
    // name for the log has to be looked up from the old value first; afterwards the address may be
    // gone.
    void DestroyComputeProgram(GfxComputeProgram*& program) override;
    void ResolveComputeProgramResources(GfxComputeProgram* program, ComputeProgramResources& resources) override;
    void CreateComputeConstantBuffers(int count, const uint32_t* sizes, uint32_t* outIds) override;
    void DestroyComputeConstantBuffers(int count, const uint32_t* ids) override;
    void SetComputeUniform(GfxComputeProgram* program, const ComputeShaderParam& param, size_t size,
                           const void* data) override;
    // Several arrays share the one count, so entry i of ids, sizes, offsets and bindPoints belongs
    // together. Data is a single byte pointer beside them, which is why offsets are needed.
    void UpdateComputeConstantBuffers(int count, const uint32_t* ids, uint32_t dirtyMask, const uint8_t* data,
                                      const uint32_t* sizes, const uint32_t* offsets,
                                      const int32_t* bindPoints) override;
    void UpdateComputeResources(const ComputeResourceBindings& bindings) override;
    void SetComputeProgram(GfxComputeProgram* program) override;
    void DispatchComputeProgram(GfxComputeProgram* program, uint32_t x, uint32_t y, uint32_t z) override;
    void DispatchComputeProgramIndirect(GfxComputeProgram* program, GfxBuffer* argsBuffer, uint32_t offset) override;
    void SetCommandQueueType(int queueType) override;
    void DrawNullGeometry(GfxPrimitiveType topology, int vertexCount, int instanceCount) override;
    void DrawNullGeometryIndirect(GfxPrimitiveType topology, GfxBuffer* argsBuffer, uint32_t offset) override;
    void DrawIndexedNullGeometry(GfxPrimitiveType topology, GfxBuffer* indexBuffer, int indexCount, int instanceCount,
                                 int baseVertex) override;
    void DrawIndexedNullGeometryIndirect(GfxPrimitiveType topology, GfxBuffer* indexBuffer, GfxBuffer* argsBuffer,
                                         uint32_t offset) override;
    void SetDrawBuffer(int eye) override;
    void BindDefaultFramebuffer(bool flag) override;
    void SetSinglePassStereo(int mode) override;
    RenderSurfaceHandle GetStereoTarget(int eye) override;
    bool QueryCapability1() const override;
    int GetFrameStateToken() const override;
    bool QueryCapability2() const override;
    void SetRenderingDisplay(int displayIndex) override;
    void ProcessAsyncUploads(int timeSliceMs, void* settings) override;
    void WaitForAsyncUpload(void* request, uint32_t version, void* settings) override;
    // Const, as it reads the device and writes the snapshot, whereas RestoreDeviceState changes
    // the device. By the const rule the save is a query and the restore an operation, so
    // GetOperations can show a restore without the save that produced it.
    void SaveDeviceState(GfxDeviceStateSnapshot& out) const override;
    void RestoreDeviceState(const GfxDeviceStateSnapshot& snapshot) override;
    // Accepts a reference to the general device type, so the source need not be a recorder.
    // Nothing beyond the GfxDevice interface can be assumed of it.
    void CopyDeviceStateFrom(const GfxDevice& other) override;
    void OnRenderThreadChanged(ThreadId thread) override;
    // If the function calls this device from a worker thread, its lines interleave with those of
    // other threads. The lock keeps lines whole but does not fix their order, so such a log can
    // vary between runs.
    void ExecuteAsync(int count, GfxDeviceAsyncFunction function, GfxDeviceAsyncCommand* const* commands,
                      void* userData, const JobFence& fence) override;
    bool QueryCapability3() const override;
    GfxDevice* GetPreparedThreadedDeviceClient() override;
    int GetDefaultFrameSyncPoint() const override;
    void SetFrameContext(void* context) override;
    void* CreateFrameContext() override;
    void CopyFrameContext(void*& out, void* context, int value) override;
    // The context is passed by reference and may be reset by the call, so its name must be taken
    // beforehand, as in DestroyComputeProgram.
    void ReleaseFrameContext(void*& context) override;
    void InsertGraphicsFence(GfxGPUFence* fence, int stage, uint32_t flags) override;
    void WaitOnGraphicsFence(GfxGPUFence* fence, int stage) override;
    void ProcessEndOfFrameTasks() override;
    void SetRenderTargets(const RenderTargetSetup& setup) override;
    // Fences here are 64 bits wide, while InsertCPUFence and IsCPUFencePassed use 32. Passing one
    // of these to the CPU fence calls would silently drop the upper half of the value.
    bool IsFencePassed(uint64_t fence) const override;
    void ReleaseFence(uint64_t fence) override;
    // Opens a pass; NextSubPass moves on within it and EndRenderPass closes it. Neither of those
    // takes an argument, so their lines get their meaning from their position after this one.
    void BeginRenderPass(const RenderPassSetup& setup) override;
    void NextSubPass() override;
    void EndRenderPass() override;
    void BeginGpuObjectUse(GpuFrameObject* object, uint32_t a, uint32_t b) override;
    void EndGpuObjectUse(GpuFrameObject* object, uint32_t a) override;
    bool QueryDeviceBoolean() const override;
    void ReleaseGpuObjectResource(GpuFrameObject* object) override;
    void FinishThreadedInitialization(bool drivenByWorkerThread) override;
    // Three arrays indexed by shader stage, so entry i of programs, parameters and values
    // describes the same stage. As in SetShadersMainThread, the array sizes are not checked by the
    // compiler.
    void SetShadersThreadable(GpuProgram* const programs[kShaderTypeCount],
                              const GpuProgramParamRecord* const parameters[kShaderTypeCount],
                              const uint8_t* const values[kShaderTypeCount]) override;
    void* BeginBufferWriteThreadable(GfxBuffer* buffer, size_t offset, size_t size) override;
    void EndBufferWriteThreadable(GfxBuffer* buffer, size_t bytesWritten) override;

  private:
    // Only declared here, so its layout can change without rebuilding the code that includes this
    // header.
    class Record;
    friend class Record;
    // Const so that the const getters can log too. The members it feeds are not mutable, so
    // writing them from a const path takes a cast, and a recorder object must not itself be
    // declared const. The pack may be empty, which suits operations without arguments: the line is
    // then just the name with empty parentheses, after a '?' when query is true.
    template <class... Pairs> void Log(const char* name, bool query, const Pairs&... pairs) const;

    // Lines in the order they were logged. It grows for as long as recording is on, so long runs
    // should clear it or pause recording between phases.
    std::vector<std::string> m_Log;
    // Maps an address to the number in its name; null needs no entry, having a fixed name. The map
    // sorts by address, but names depend on the stored number and not on that order. The key is
    // the address alone, so while an entry remains, a new object allocated at the same address
    // shares the name of the old one.
    std::map<const void*, int> m_Names;
    // A std::mutex is not recursive. It must not be held while a base version runs, because a
    // nested operation would log, lock it again on the same thread and break the program.
    std::mutex m_LogMutex;
    // Not atomic and not tied to the lock by its setter, which is why SetRecording belongs in
    // moments when the device is idle.
    bool m_Recording = true;
};
