/*
 * Implements the behaviour that back ends and the threaded client inherit: transform and stereo
 * state, the list of live buffers, forwarding of geometry jobs, statistics, and fallbacks for
 * operations a device does not support. Two process-wide pointers tie it together: the device that
 * callers use, and the real device that does the work, which differ when a client stands in front.
 * Setters change CPU-side state and mark it dirty. Teardown has a strict order, because buffers
 * have to be deleted through devices that are still whole.
 */
#include "Runtime/GfxDevice/GfxDevice.h"

#include "Runtime/Core/Services/GraphicsServices.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/GfxDrawBuffersBatch.h"

#include "Runtime/Core/Services/XRService.h"
#include "Runtime/GfxDevice/GfxAsyncReadbackData.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/AsyncUploadManager.h"
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxResourceIDMap.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GpuProgramParamRecord.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/ThreadSharedObject.h"
#include "Runtime/Utilities/ProcessClock.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

namespace
{
    // The device handed to callers. It is either the real device itself or a client in front of
    // it.
    GfxDevice* s_GfxDevice = nullptr;
    GfxDevice* s_RealGfxDevice = nullptr;
    // Zero means that no owner has been recorded yet; IsRealGfxDeviceThread then falls back to the
    // main thread.
    std::atomic<ThreadId> s_RealGfxDeviceThread{0};
    std::atomic<uint32_t> s_UniqueIdCounter{0};

    // Guards the creation of the devices' dynamic geometry buffers.
    Mutex& GetDeviceMutex()
    {
        // Built on first use and shared by all devices, so creating a dynamic buffer on one device
        // also holds up creation on another.
        static Mutex mutex;
        return mutex;
    }

    // The list head every device links its buffers behind.
    class GfxBufferListHead : public GfxBuffer
    {
      public:
        // The base constructor is protected, hence this small type. Both links of a new head point
        // to itself, which is how an empty list looks, so linking and unlinking need no null
        // tests.
        GfxBufferListHead() : GfxBuffer(GfxBufferDesc()) {}
    };

    const char* const kFramebufferFetchNames[8] = {"_KolviFBInput0", "_KolviFBInput1", "_KolviFBInput2",
                                                   "_KolviFBInput3", "_KolviFBInput4", "_KolviFBInput5",
                                                   "_KolviFBInput6", "_KolviFBInput7"};
} // namespace

// ---------------------------------------------------------------------------------------
// Construction

GfxDevice::GfxDevice(MemLabelId label)
    : m_Stereo(*this), m_MemoryLabel(label), m_WorldViewStale(true), m_InsideFrame(false), m_ActiveCubemapFace(-1),
      m_ActiveMipLevel(0), m_ActiveDepthSlice(0), m_ActiveStereoEye(0), m_SinglePassStereo(0), m_StereoEyeMask(3),
      m_InvertProjectionMatrix(false), m_UserBackfaceMode(false), m_ForceCullMode(-1), m_GlobalDepthBias(0.0f),
      m_GlobalSlopeDepthBias(0.0f), m_DefaultVertexBuffers{nullptr, nullptr}, m_IsThreadable(false),
      m_IsDeviceClient(false), m_QuadIndexBuffer16(nullptr), m_QuadIndexBuffer32(nullptr),
      m_QuadIndexBuffer32Capacity(0), m_StencilRef(0), m_TransformDirtyBits(0), m_RenderStateDirty(false),
      m_Renderer(kGfxRendererNull), m_MaxBufferedFrames(1), m_ImplicitDepthFormat(0), m_BackBufferColor(nullptr),
      m_BackBufferDepth(nullptr), m_ImmediateMode(nullptr), m_FrameTimingManager(nullptr), m_PendingJobFences(label),
      m_GeometryJobSlots(CreateGeometryJobSlots()), m_FrameValue(0), m_CurrentSubPass(-1), m_DynamicVBO(nullptr),
      m_EndOfFrameTasks(label), m_ParamScratch(label), m_BufferListHead(nullptr), m_OwnedTextureIDs(label),
      m_SubPassPlan(kMemGfxDevice), m_FrameSyncPoint(kGfxSyncAfterScriptUpdate), m_PresentSyncPlacement(0),
      m_FrameContext(nullptr)
{
    m_BuiltinParamValues.Reset();
    // Clears the batch record byte by byte, so it has to remain a plain type without constructors
    // or owning members.
    std::memset(&m_DynamicBatch, 0, sizeof(m_DynamicBatch));
    // The derived part of the device does not exist yet at this point, so the service cannot count
    // on back-end overrides here. Later uses test the result for null.
    m_ImmediateMode = ImmediateModeService::Get().CreateImmediateMode(*this);
    // Has to exist before a back end's constructor body runs, since LinkBuffer inserts behind it.
    m_BufferListHead = KOLVI_NEW(GfxBufferListHead, label)();
    for (int i = 0; i < 8; ++i)
        m_FramebufferFetchNames[i] = ResolveShaderPropertyName(kFramebufferFetchNames[i]);
}

// By now the derived part is gone and virtual calls reach only this class. DestroyGfxDevice and
// DestroyRealGfxDevice therefore destroy the dynamic buffer beforehand, and the call here then
// finds nothing to do.
GfxDevice::~GfxDevice()
{
    DestroyDynamicVBO();
    for (TextureID id : m_OwnedTextureIDs)
        FreeTextureID(id);
    m_OwnedTextureIDs.clear_dealloc();
    // Buffers still linked belong to the back end, which deleted or abandoned them.
    GfxBuffer* head = m_BufferListHead;
    // Each leftover buffer is linked to itself, so unlinking it later touches only that buffer and
    // not the deleted head. The next pointer is read before it is overwritten.
    for (GfxBuffer* buffer = head->m_ListNext; buffer != head;)
    {
        GfxBuffer* next = buffer->m_ListNext;
        buffer->m_ListNext = buffer->m_ListPrev = buffer;
        buffer = next;
    }
    // Cast back to the type it was created as, and freed under the label it was allocated with.
    KolviDeleteImpl(static_cast<GfxBufferListHead*>(m_BufferListHead), m_MemoryLabel);
    m_BufferListHead = nullptr;
    if (m_ImmediateMode != nullptr)
        ImmediateModeService::Get().DestroyImmediateMode(m_ImmediateMode);
    m_ImmediateMode = nullptr;
    // Each global is cleared only if it names this device, so deleting a client leaves the pointer
    // to the real device in place.
    if (s_RealGfxDevice == this)
        s_RealGfxDevice = nullptr;
    if (s_GfxDevice == this)
        s_GfxDevice = nullptr;
}

// ---------------------------------------------------------------------------------------
// Destruction and plug-in hooks

void GfxDevice::InvalidateState()
{
    // Puts the two overrides back to their constructor values and resets immediate mode. Matrices
    // and the other mirrored state stay as they are.
    m_UserBackfaceMode = false;
    m_ForceCullMode = -1;
    if (m_ImmediateMode != nullptr)
        ImmediateModeService::Get().ResetImmediateMode(m_ImmediateMode);
}

// Plug-in code can issue graphics calls the device does not see, so the state is dropped both
// before and after it runs.
void GfxDevice::BeforePluginRender()
{
    InvalidateState();
}

void GfxDevice::AfterPluginRender()
{
    InvalidateState();
}

// Changes the process-wide capability record and not a field of this device, so the new tier
// applies to every reader of that record.
void GfxDevice::SetGraphicsCapsInt(int value)
{
    GetGraphicsCaps().activeTier = value;
}

// ---------------------------------------------------------------------------------------
// Transforms (the client keeps the same state as its mirror)

void GfxDevice::SetWorldMatrixAndType(const Matrix4x4f& matrix, int transformTypeBits)
{
    SetWorldMatrix(matrix);
    // Bit value 4 selects the flipped front face: type bits 5 (binary 101) turn it on, 3 (binary
    // 011) turn it off.
    SetFrontFaceFlip((transformTypeBits & 4) != 0);
}

void GfxDevice::SetWorldMatrix(const Matrix4x4f& matrix)
{
    m_WorldMatrix = matrix;
    // The world-view product is not computed here; GetWorldViewMatrix does it on demand, so
    // several changes in a row cost one multiplication.
    m_WorldViewStale = true;
}

// Updates everything that follows from the view: its inverse, the view-projection product and the
// stale mark of the world-view product. It also resets the world matrix, so a caller sets the view
// first and the world matrix after it.
void GfxDevice::SetViewMatrix(const Matrix4x4f& matrix)
{
    m_WorldViewStale = true;
    m_BuiltinParamValues.SetMatrixParam(kShaderMatView, matrix);
    Matrix4x4f inverse;
    // Uses the affine inverse, so the view matrix must not contain a perspective part.
    Matrix4x4f::InvertAffine(matrix, inverse);
    m_BuiltinParamValues.SetMatrixParam(kShaderMatInvView, inverse);
    m_WorldMatrix.SetIdentity();
    MultiplyMatrices4x4(m_BuiltinParamValues.GetMatrixParam(kShaderMatProj), matrix,
                        m_BuiltinParamValues.GetWritableMatrixParam(kShaderMatViewProj));
    // In the dirty mask bit 1 stands for the view and bit 2 for the projection.
    m_TransformDirtyBits |= 1;
    // In single-pass stereo a plain view applies to both eyes. Eyes that need different matrices
    // are set through SetStereoMatrix afterwards.
    if (m_SinglePassStereo != 0)
    {
        m_Stereo.SetStereoMatrix(0, kShaderMatView, matrix);
        m_Stereo.SetStereoMatrix(1, kShaderMatView, matrix);
    }
}

// Keeps two versions: m_ProjectionMatrix as the caller gave it, and the built-in parameter
// converted to the device's clip space. The view-projection product is not refreshed here;
// UpdateViewProjectionMatrix or the next SetViewMatrix does that.
void GfxDevice::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    Matrix4x4f& deviceProjection = m_BuiltinParamValues.GetWritableMatrixParam(kShaderMatProj);
    deviceProjection = matrix;
    // The real device does the conversion when there is one, so a client's mirror follows the
    // conventions of the device behind it.
    const GfxDevice* real = GetRealGfxDeviceAlt();
    (real != nullptr ? real : this)
        ->CalculateDeviceProjectionMatrix(deviceProjection, GetGraphicsCaps().hasMinusOneToOneClipDepth,
                                          m_InvertProjectionMatrix);
    m_ProjectionMatrix = matrix;
    m_TransformDirtyBits |= 2;
    if (m_SinglePassStereo != 0)
    {
        // The eyes receive the caller's matrix and not the converted one.
        m_Stereo.SetStereoMatrix(0, kShaderMatProj, matrix);
        m_Stereo.SetStereoMatrix(1, kShaderMatProj, matrix);
    }
}

void GfxDevice::UpdateViewProjectionMatrix()
{
    // Projection times view, in this order; both factors come from the built-in parameters, so the
    // device version of the projection is used.
    MultiplyMatrices4x4(m_BuiltinParamValues.GetMatrixParam(kShaderMatProj),
                        m_BuiltinParamValues.GetMatrixParam(kShaderMatView),
                        m_BuiltinParamValues.GetWritableMatrixParam(kShaderMatViewProj));
}

const Matrix4x4f& GfxDevice::GetWorldViewMatrix() const
{
    // Recomputed only after the world or view matrix has changed. Because this const getter writes
    // the cached product, it is not a pure read when two threads share a device.
    if (m_WorldViewStale)
    {
        MultiplyMatrices4x4(m_BuiltinParamValues.GetMatrixParam(kShaderMatView), m_WorldMatrix, m_WorldViewMatrix);
        m_WorldViewStale = false;
    }
    return m_WorldViewMatrix;
}

const Matrix4x4f& GfxDevice::GetViewMatrix() const
{
    return m_BuiltinParamValues.GetMatrixParam(kShaderMatView);
}

const Matrix4x4f& GfxDevice::GetDeviceProjectionMatrix() const
{
    return m_BuiltinParamValues.GetMatrixParam(kShaderMatProj);
}

// Converts a projection with clip depth from -w to w, in place, to what the device expects. Row 1
// holds y, row 2 depth and row 3 w.
void GfxDevice::CalculateDeviceProjectionMatrix(Matrix4x4f& m, bool clipDepthMinusOneToOne, bool invertY) const
{
    const bool reversed = GetGraphicsCaps().usesReverseZ;
    // The depth range already fits, so only a reversed depth needs work, by negating the row. This
    // path returns before invertY is looked at.
    if (clipDepthMinusOneToOne)
    {
        if (reversed)
            for (int c = 0; c < 4; ++c)
                m.Get(2, c) = -m.Get(2, c);
        return;
    }
    if (invertY)
        for (int c = 0; c < 4; ++c)
            m.Get(1, c) = -m.Get(1, c);
    // Maps depth from -w..w to 0..w. Normally the near plane z = -w gives -0.5w + 0.5w = 0 and the
    // far plane z = w gives w. With reversed depth the factor is -0.5, so near gives w and far
    // gives 0.
    const float s = reversed ? -0.5f : 0.5f;
    for (int c = 0; c < 4; ++c)
        m.Get(2, c) = s * m.Get(2, c) + 0.5f * m.Get(3, c);
}

void GfxDevice::SetInvertProjectionMatrix(bool invert)
{
    // This early return is needed for correctness as well as speed: the entries below are negated
    // in place, so a second pass for the same flag would undo the first.
    if (invert == m_InvertProjectionMatrix)
        return;
    m_InvertProjectionMatrix = invert;
    // Shaders read the sign of the flip from here, so it has to change together with the matrix.
    m_BuiltinParamValues.GetWritableVectorParam(kShaderVecProjectionParams).x = invert ? -1.0f : 1.0f;
    Matrix4x4f& deviceProjection = m_BuiltinParamValues.GetWritableMatrixParam(kShaderMatProj);
    deviceProjection.m_Data[5] = -deviceProjection.m_Data[5];
    deviceProjection.m_Data[9] = -deviceProjection.m_Data[9];
    deviceProjection.m_Data[13] = -deviceProjection.m_Data[13];
    m_TransformDirtyBits |= 2;
    m_RenderStateDirty = true;
    // The base computation only: a client forwards the flag change, not a second call.
    GfxDevice::UpdateViewProjectionMatrix();
    m_BuiltinParamValues.SetDirty();
}

void SetStereoActiveEyeIndex(GfxDevice& device, int eye)
{
    // The shader value is 1 for eye 1 and 0 for any other value, while m_ActiveStereoEye keeps the
    // number exactly as passed.
    device.m_BuiltinParamValues.GetWritableVectorParam(kShaderVecStereoEyeIndex).x = eye == 1 ? 1.0f : 0.0f;
    device.m_ActiveStereoEye = eye;
}

void SetDeviceWorldMatrixAndType(const Matrix4x4f& matrix, int transformTypeBits)
{
    GetGfxDevice().SetWorldMatrixAndType(matrix, transformTypeBits);
}

// ---------------------------------------------------------------------------------------
// Stereo (the embedded support does the work)

const Matrix4x4f& GfxDevice::GetStereoViewProjectionMatrix(int eye)
{
    return m_Stereo.GetStereoViewProjectionMatrix(eye);
}

void GfxDevice::SetStereoMatrix(int eye, int kind, const Matrix4x4f& matrix)
{
    m_Stereo.SetStereoMatrix(eye, kind, matrix);
}

void GfxDevice::UpdateStereoViewProjectionMatrix(int eye)
{
    m_Stereo.UpdateStereoViewProjection(eye, true);
}

bool GfxDevice::GetStereoMatrix(int eye, int kind, Matrix4x4f& out) const
{
    return m_Stereo.GetStereoMatrix(eye, kind, out);
}

void GfxDevice::SetStereoViewport(int eye, const RectInt& rect)
{
    m_Stereo.SetStereoViewport(eye, rect);
}

void GfxDevice::SetStereoConstants(const GfxStereoScissors& scissors)
{
    m_Stereo.SetStereoConstants(scissors);
}

void GfxDevice::PushStereoMatrices()
{
    m_Stereo.PushStereoMatrices();
}

void GfxDevice::PopStereoMatrices()
{
    m_Stereo.PopStereoMatrices();
}

void GfxDevice::SetSinglePassStereo(int mode)
{
    // Setting the same mode again leaves the render state unmarked, so repeated calls cause no
    // extra work.
    if (mode == m_SinglePassStereo)
        return;
    m_Stereo.SetSinglePassStereo(mode);
    m_RenderStateDirty = true;
}

RenderSurfaceHandle GfxDevice::GetStereoTarget(int eye)
{
    // The XR device's eye target; none without a device.
    return RenderSurfaceHandle(XRService::Get().GetStereoTarget(eye));
}

// ---------------------------------------------------------------------------------------
// Shader state

GpuProgram* GfxDevice::CreateGpuProgram(int programType, const uint8_t* data, size_t size,
                                        GpuProgramCreationOutput& output)
{
    // The program must suit the renderer that will run it, so a client asks the real device for
    // its type and uses its own only when there is none.
    GfxDevice* real = GetRealGfxDeviceAlt();
    return CreateGpuProgramForType((real != nullptr ? real : this)->GetRenderer(), programType, data, size, output);
}

void GfxDevice::DestroyGpuProgram(GpuProgram* program)
{
    delete program;
}

void GfxDevice::DestroySubProgram(ShaderSubProgram* program)
{
    DeleteShaderSubProgram(program);
}

// Hands out one 16-byte aligned temporary block per size. Each call is paired with
// ReleaseScratchConstantBuffers, given the same blocks, sizes and count, which uploads and frees
// them.
void GfxDevice::AllocateScratchConstantBuffers(void** outBlocks, const uint32_t* sizes, int count)
{
    for (int i = 0; i < count; ++i)
        outBlocks[i] = MemAlloc(sizes[i], 16, kMemTempAlloc, kAllocateOptionNone, __FILE__, __LINE__);
}

void GfxDevice::ReleaseScratchConstantBuffers(JobFence& fence, void* const* blocks, const int32_t* ids,
                                              const uint32_t* sizes, int count)
{
    // The jobs behind this fence may still be writing to the blocks, so they have to finish before
    // the first upload reads one.
    fence.Complete();
    for (int i = 0; i < count; ++i)
    {
        UpdateConstantBuffer(ids[i], blocks[i], sizes[i]);
        // Freed right after its upload, so UpdateConstantBuffer must be done with the memory by
        // the time it returns.
        MemFree(blocks[i], kMemTempAlloc);
    }
}

// ---------------------------------------------------------------------------------------
// Buffers

GfxBuffer* GfxDevice::CreateBufferSimple(DynamicVBOScratchMemory*& outScratch, uint64_t size, uint32_t target,
                                         uint32_t mode)
{
    // The base has no scratch memory to offer, so the caller gets a plain buffer. Passing the null
    // on to RebindScratchMemoryBuffer is allowed and returns null.
    outScratch = nullptr;
    GfxBufferDesc desc;
    desc.size = size;
    desc.stride = 0;
    desc.target = target;
    desc.mode = mode;
    desc.simple = 1;
    desc.bufferID = 0;
    return CreateBuffer(desc);
}

void* GfxDevice::RebindScratchMemoryBuffer(DynamicVBOScratchMemory* scratch, GfxBuffer* buffer, uint64_t size)
{
    return scratch != nullptr ? scratch->RebindBuffer(buffer, size) : nullptr;
}

void GfxDevice::UpdateBufferRanges(GfxBuffer* buffer, const GfxBufferUpdateRange* ranges, int rangeCount,
                                   uint32_t first, uint32_t end)
{
    // One mapping covers first up to, but not including, end; end must not be below first, or the
    // unsigned difference wraps. Range offsets are added to the mapped pointer, so they count from
    // first: with first = 64, an offset of 16 lands on byte 80.
    uint8_t* mapped = static_cast<uint8_t*>(BeginBufferWrite(buffer, first, end - first));
    if (mapped != nullptr)
        for (int i = 0; i < rangeCount; ++i)
            std::memcpy(mapped + ranges[i].offset, ranges[i].data, ranges[i].size);
    // Runs even when the mapping returned null, which keeps begin and end paired; in that case
    // nothing was copied.
    EndBufferWrite(buffer, end - first);
}

void GfxDevice::LinkBuffer(GfxBuffer* buffer)
{
    // Makes linking repeatable: a buffer that is already in a list is taken out and moved to the
    // front. For a new, self-linked buffer this changes nothing.
    UnlinkBuffer(buffer);
    GfxBuffer* head = m_BufferListHead;
    buffer->m_ListNext = head->m_ListNext;
    buffer->m_ListPrev = head;
    // The old first element is reached through head->m_ListNext, so its back link must be set
    // before that pointer is replaced.
    head->m_ListNext->m_ListPrev = buffer;
    head->m_ListNext = buffer;
}

// Works without knowing the head. A self-linked buffer only writes to itself, and the buffer ends
// up self-linked, so calling this twice does no harm.
void GfxDevice::UnlinkBuffer(GfxBuffer* buffer)
{
    buffer->m_ListPrev->m_ListNext = buffer->m_ListNext;
    buffer->m_ListNext->m_ListPrev = buffer->m_ListPrev;
    buffer->m_ListNext = buffer->m_ListPrev = buffer;
}

void GfxDevice::ForEachBuffer(void (*function)(GfxBuffer* buffer, void* userData), void* userData)
{
    GfxBuffer* head = m_BufferListHead;
    for (GfxBuffer* buffer = head->m_ListNext; buffer != head;)
    {
        // Read before the callback, so the function may unlink or delete the buffer it was given.
        // It must not remove the following one, which is already held here.
        GfxBuffer* next = buffer->m_ListNext;
        function(buffer, userData);
        buffer = next;
    }
}

// Gives back one reference; the data lives on while others hold it. Null is accepted.
void GfxDevice::ReleaseSharedMeshData(ThreadSharedObject* data)
{
    if (data != nullptr)
        data->Release();
}

void GfxDevice::ReleaseSharedTextureData(ThreadSharedObject* data)
{
    if (data != nullptr)
        data->Release();
}

void GfxDevice::ReleaseThreadSharedObject(ThreadSharedObject* object)
{
    if (object != nullptr)
        object->Release();
}

GfxGPUFence* GfxDevice::CreateAndInsertGPUFence()
{
    GfxGPUFence* fence = CreateGPUFence();
    InsertGPUFence(fence);
    return fence;
}

// Can be called repeatedly because the pointer is cleared afterwards. The destroy functions call
// it early, and the destructor calls it once more.
void GfxDevice::DestroyDynamicVBO()
{
    // Without the meshes' service, a buffer here was made by a derived device itself, which
    // deletes it.
    if (m_DynamicVBO == nullptr || DynamicGeometryService::IsNull())
        return;
    DynamicGeometryService::Get().DestroyDynamicVBO(m_DynamicVBO, m_MemoryLabel);
    m_DynamicVBO = nullptr;
}

DynamicVBO* GfxDevice::GetDynamicVBO()
{
    // Test and creation happen under one lock, so two threads that ask at the same time get the
    // same buffer and not two.
    Mutex::AutoLock lock(GetDeviceMutex());
    if (m_DynamicVBO == nullptr)
        m_DynamicVBO = DynamicGeometryService::Get().CreateDynamicVBO(*this, m_MemoryLabel);
    return m_DynamicVBO;
}

GeometryBufferRef GfxDevice::AllocateDynamicGeometrySpace(int kind, uint32_t elementCount, uint32_t elementSize)
{
    DynamicVBO* vbo = GetDynamicVBO();
    // Without a dynamic buffer the caller receives an empty reference, which it has to check
    // before writing.
    if (vbo == nullptr)
        return GeometryBufferRef();
    return DynamicGeometryService::Get().AllocateGeometrySpace(*vbo, kind, elementCount, elementSize);
}

// ---------------------------------------------------------------------------------------
// Geometry jobs

void GfxDevice::ScheduleGeometryJobs(JobFunc jobFunction, const GeometryJobRequest* requests, int count)
{
    // The table keeps the job under the fence number of its request, and that number is what later
    // waits and draws refer to.
    GeometryJobTable::ScheduleGeometryJobs(*this, jobFunction, requests, count);
}

void GfxDevice::ScheduleDynamicVBOGeometryJobs(GeometryJobFenceNumber fence, JobForEachFunc itemFunction,
                                               JobFunc releaseFunction, DynamicVBOGeometryJobData* jobData,
                                               uint32_t itemCount, const GeometryBufferRef* vertexRef,
                                               const GeometryBufferRef* indexRef)
{
    GeometryJobTable::ScheduleDynamicVBOGeometryJobs(*this, fence, itemFunction, releaseFunction, nullptr, nullptr,
                                                     jobData, itemCount, vertexRef, indexRef);
}

// Takes the number by reference and invalidates it, so waiting again through the same variable
// returns at once. Copies held elsewhere still carry the old number and go to the table when
// waited on.
void GfxDevice::WaitOnGeometryJob(GeometryJobFenceNumber& fence)
{
    if (fence == kInvalidGeometryJobFence)
        return;
    GeometryJobTable::WaitOnJob(*this, fence);
    fence = kInvalidGeometryJobFence;
}

void GfxDevice::FinishPendingGeometryJobs()
{
    // All fences are completed before the list is cleared, so no pending job loses its fence. The
    // GPU fence update follows once the jobs are done.
    CompleteFences(m_PendingJobFences.data(), static_cast<int>(m_PendingJobFences.size()));
    m_PendingJobFences.clear();
    RenderTargetsService::Get().UpdateGpuFences(*this);
}

void GfxDevice::WaitOnAllGeometryJobs(uint32_t count)
{
    // The count is how many fence numbers were handed out: after two calls to Next in a frame, it
    // is 2.
    GeometryJobTable::WaitOnAllJobs(*this, count);
}

// ---------------------------------------------------------------------------------------
// Render-surface queries

int GfxDevice::GetActiveRenderSurfaces(RenderSurfaceHandle* outColor, RenderSurfaceHandle* outDepth) const
{
    int count = GetActiveRenderTargetCount();
    // Fills the whole array, so outColor needs room for kMaxSupportedRenderTargets handles. With
    // two active targets, entries 0 and 1 are real and the others are empty handles.
    for (int i = 0; i < kMaxSupportedRenderTargets; ++i)
        outColor[i] = i < count ? GetActiveRenderColorSurface(i) : RenderSurfaceHandle();
    if (outDepth != nullptr)
        *outDepth = GetActiveRenderDepthSurface();
    return count;
}

int GfxDevice::GetActiveRenderSurfaceWidth() const
{
    // The first colour target stands for the whole set. Without a valid one the size is 0, so
    // callers must not divide by it untested.
    RenderSurfaceHandle surface = GetActiveRenderColorSurface(0);
    return surface.IsValid() ? surface.object->width : 0;
}

int GfxDevice::GetActiveRenderSurfaceHeight() const
{
    RenderSurfaceHandle surface = GetActiveRenderColorSurface(0);
    return surface.IsValid() ? surface.object->height : 0;
}

bool GfxDevice::IsActiveRenderTargetBackBuffer() const
{
    RenderSurfaceHandle surface = GetActiveRenderColorSurface(0);
    return surface.IsValid() && surface.object->backBuffer;
}

// ---------------------------------------------------------------------------------------
// Textures

bool GfxDevice::CreateTextureFromRequest(GfxAsyncTextureRequest* request, void** outHandle)
{
    // The base cannot create textures this way. It clears the handle so that a caller who
    // overlooks the false result does not use an old value.
    if (outHandle != nullptr)
        *outHandle = nullptr;
    return false;
}

// ---------------------------------------------------------------------------------------
// Immediate mode

void GfxDevice::ImmediateVertex(float x, float y, float z)
{
    // Without an immediate-mode object these calls do nothing. Attributes with three components
    // pass 0 as the fourth, and the unit matters only for ImmediateTexCoord.
    if (m_ImmediateMode != nullptr)
        ImmediateModeService::Get().SetAttribute(m_ImmediateMode, ImmediateAttributeKind::kVertex, 0, x, y, z, 0.0f);
}

void GfxDevice::ImmediateNormal(float x, float y, float z)
{
    if (m_ImmediateMode != nullptr)
        ImmediateModeService::Get().SetAttribute(m_ImmediateMode, ImmediateAttributeKind::kNormal, 0, x, y, z, 0.0f);
}

void GfxDevice::ImmediateColor(float r, float g, float b, float a)
{
    if (m_ImmediateMode != nullptr)
        ImmediateModeService::Get().SetAttribute(m_ImmediateMode, ImmediateAttributeKind::kColor, 0, r, g, b, a);
}

void GfxDevice::ImmediateTexCoordAll(float x, float y, float z)
{
    if (m_ImmediateMode != nullptr)
        ImmediateModeService::Get().SetAttribute(m_ImmediateMode, ImmediateAttributeKind::kTexCoordAll, 0, x, y, z,
                                                 0.0f);
}

void GfxDevice::ImmediateTexCoord(int unit, float x, float y, float z)
{
    if (m_ImmediateMode != nullptr)
        ImmediateModeService::Get().SetAttribute(m_ImmediateMode, ImmediateAttributeKind::kTexCoord, unit, x, y, z,
                                                 0.0f);
}

void GfxDevice::ImmediateBegin(GfxPrimitiveType type, uint32_t channelMask)
{
    if (m_ImmediateMode != nullptr)
        ImmediateModeService::Get().Begin(m_ImmediateMode, type, channelMask);
}

void GfxDevice::ImmediateEnd()
{
    if (m_ImmediateMode != nullptr)
        ImmediateModeService::Get().End(m_ImmediateMode, *this);
}

// ---------------------------------------------------------------------------------------
// Statistics

void GfxDevice::ResetFrameStats()
{
    m_Stats.ResetCounters();
}

void GfxDevice::BeginFrameStats()
{
    // Pairs with EndFrameStats, which measures from the start time stored here. A second begin
    // before the end restarts the measurement.
    m_Stats.running = true;
    m_Stats.frameStartTime = GetTimeSinceStartup();
}

void GfxDevice::EndFrameStats()
{
    m_Stats.running = false;
    double elapsed = GetTimeSinceStartup() - m_Stats.frameStartTime;
    // Adds to the total instead of replacing it: a frame from 10.0 to 10.5 seconds raises it by
    // 0.5. The sum is formed in double precision and narrowed only when stored.
    m_Stats.accumulatedFrameTime = static_cast<float>(m_Stats.accumulatedFrameTime + elapsed);
}

void GfxDevice::SaveStats()
{
    // There is a single save slot, so saves do not nest: a second one replaces the first. Going by
    // the call used, only the counters are copied in both directions.
    m_SavedStats.CopyCountersFrom(m_Stats);
}

void GfxDevice::RestoreStats()
{
    m_Stats.CopyCountersFrom(m_SavedStats);
}

void GfxDevice::AddDrawCallStats(int topology, uint32_t indexOrVertexCount, uint32_t vertexCount, uint32_t instances,
                                 bool firstRange)
{
    // Zero instances means an ordinary draw and counts as one. The 64-bit type also keeps the
    // products below from overflowing 32 bits.
    const uint64_t instanceCount = instances == 0 ? 1 : instances;
    // For a range of 2 primitives and 4 vertices drawn with 3 instances, the primitive count rises
    // by 6 and the vertex count by 12.
    const uint64_t primitives = instanceCount * GetPrimitiveCount(topology, indexOrVertexCount);
    DeviceFrameStats::Counters& counters = m_Stats.counters;
    ++counters.drawCalls;
    counters.primitives += primitives;
    counters.triangles += primitives;
    counters.vertices += instanceCount * vertexCount;
    counters.instances += instanceCount;
    // A draw made of several ranges is several draw calls but one batch, so only its first range
    // counts here.
    if (firstRange)
        ++counters.batches;
}

void GfxDevice::SetGlobalDepthBias(float bias, float slopeBias)
{
    m_GlobalDepthBias = bias;
    m_GlobalSlopeDepthBias = slopeBias;
    m_RenderStateDirty = true;
}

void GfxDevice::GetGlobalDepthBias(float& bias, float& slopeBias) const
{
    bias = m_GlobalDepthBias;
    slopeBias = m_GlobalSlopeDepthBias;
}

// Records the size and marks the state that depends on it; no surface is created or resized here.
void GfxDevice::SetBackBufferSize(int width, int height)
{
    m_BackBufferWidth = width;
    m_BackBufferHeight = height;
    m_RenderStateDirty = true;
    m_BuiltinParamValues.SetDirty();
}

void GfxDevice::GetBackBufferSize(int& width, int& height) const
{
    width = m_BackBufferWidth;
    height = m_BackBufferHeight;
}

// ---------------------------------------------------------------------------------------
// Plug-ins

void GfxDevice::IssuePluginCustomTextureUpdate(GfxPluginEventAndDataFunc callback, void* updateRecord)
{
    ErrorString("IssuePluginCustomTextureUpdate is not supported by this GfxDevice");
}

void GfxDevice::ExecuteCommandBufferHook(void* commandBuffer)
{
    CommandBufferPluginService::Get().ExecuteCommandBuffer(commandBuffer);
}

// Runs the callback at once on the calling thread, between two state resets. The callback must not
// be null, as it is called without a test.
void GfxDevice::IssuePluginEvent(GfxPluginEventFunc callback, int eventId)
{
    BeforePluginRender();
    callback(eventId);
    AfterPluginRender();
}

uint32_t GfxDevice::AllocateUniqueId()
{
    // fetch_add returns the value before the addition, so the first ID is 1 and 0 can stand for
    // "none". Relaxed order is enough because only uniqueness matters, not the order of other
    // memory.
    return s_UniqueIdCounter.fetch_add(1, std::memory_order_relaxed) + 1;
}

void GfxDevice::CopyBuffer(GfxBuffer* source, GfxBuffer* destination)
{
    ErrorString("CopyBuffer is not supported by this GfxDevice");
}

GfxAsyncReadbackData* GfxDevice::CreateAsyncReadbackData()
{
    // The new record reports kStatusNone from its initializer. It has to be freed through
    // DestroyAsyncReadbackData, which uses the same memory label.
    return KOLVI_NEW(GfxAsyncReadbackData, m_MemoryLabel)();
}

void GfxDevice::DestroyAsyncReadbackData(GfxAsyncReadbackData* data)
{
    KOLVI_DELETE(data, m_MemoryLabel);
}

void GfxDevice::QueueAsyncReadback(GfxAsyncReadbackData* data, const AsyncReadbackRequest* request)
{
    if (data == nullptr)
        return;
    ErrorString("This GfxDevice does not support asynchronous readback");
    // Set so that a caller polling the status sees a failed request and does not wait for a result
    // that will not come.
    data->status = GfxAsyncReadbackData::kStatusNone;
}

// ---------------------------------------------------------------------------------------
// Uploads, state snapshots, frame hooks

void GfxDevice::ProcessAsyncUploads(int timeSliceMs, void* settings)
{
    GetAsyncUploadManager().AsyncResourceUpload(*this, timeSliceMs, LoadAsyncUploadSettings(settings));
}

void GfxDevice::WaitForAsyncUpload(void* request, uint32_t version, void* settings)
{
    GetAsyncUploadManager().WaitForUpload(*this, static_cast<AsyncUploadRequest*>(request), version,
                                          LoadAsyncUploadSettings(settings));
}

// Has to list the same fields as RestoreDeviceState, so a new one goes into both functions and the
// snapshot type. The world-view matrix travels with its stale flag, since it means nothing without
// it. The dirty marks, the stereo support and the back-buffer size are not part of the snapshot.
void GfxDevice::SaveDeviceState(GfxDeviceStateSnapshot& out) const
{
    out.builtinParams = m_BuiltinParamValues;
    out.worldMatrix = m_WorldMatrix;
    out.projectionMatrix = m_ProjectionMatrix;
    out.worldViewMatrix = m_WorldViewMatrix;
    out.worldViewStale = m_WorldViewStale;
    out.insideFrame = m_InsideFrame;
    out.activeCubemapFace = m_ActiveCubemapFace;
    out.activeMipLevel = m_ActiveMipLevel;
    out.activeDepthSlice = m_ActiveDepthSlice;
    out.activeStereoEye = m_ActiveStereoEye;
    out.singlePassStereo = m_SinglePassStereo;
    out.stereoEyeMask = m_StereoEyeMask;
    out.invertProjectionMatrix = m_InvertProjectionMatrix;
    out.userBackfaceMode = m_UserBackfaceMode;
    out.forceCullMode = m_ForceCullMode;
    out.globalDepthBias = m_GlobalDepthBias;
    out.globalSlopeDepthBias = m_GlobalSlopeDepthBias;
}

// Assigns the fields directly instead of calling the setters, so nothing is recomputed and neither
// m_TransformDirtyBits nor m_RenderStateDirty is set here.
void GfxDevice::RestoreDeviceState(const GfxDeviceStateSnapshot& snapshot)
{
    m_BuiltinParamValues = snapshot.builtinParams;
    m_WorldMatrix = snapshot.worldMatrix;
    m_ProjectionMatrix = snapshot.projectionMatrix;
    m_WorldViewMatrix = snapshot.worldViewMatrix;
    m_WorldViewStale = snapshot.worldViewStale;
    m_InsideFrame = snapshot.insideFrame;
    m_ActiveCubemapFace = snapshot.activeCubemapFace;
    m_ActiveMipLevel = snapshot.activeMipLevel;
    m_ActiveDepthSlice = snapshot.activeDepthSlice;
    m_ActiveStereoEye = snapshot.activeStereoEye;
    m_SinglePassStereo = snapshot.singlePassStereo;
    m_StereoEyeMask = snapshot.stereoEyeMask;
    m_InvertProjectionMatrix = snapshot.invertProjectionMatrix;
    m_UserBackfaceMode = snapshot.userBackfaceMode;
    m_ForceCullMode = snapshot.forceCullMode;
    m_GlobalDepthBias = snapshot.globalDepthBias;
    m_GlobalSlopeDepthBias = snapshot.globalSlopeDepthBias;
}

void GfxDevice::CopyDeviceStateFrom(const GfxDevice& other)
{
    // Goes through a snapshot so that copying between devices covers exactly what saving and
    // restoring cover.
    GfxDeviceStateSnapshot snapshot;
    other.SaveDeviceState(snapshot);
    RestoreDeviceState(snapshot);
}

void GfxDevice::ExecuteAsync(int count, GfxDeviceAsyncFunction function, GfxDeviceAsyncCommand* const* commands,
                             void* userData, const JobFence& fence)
{
    // The commands may depend on the work behind this fence, so it is waited for once, before the
    // first command.
    fence.Wait();
    for (int i = 0; i < count; ++i)
    {
        // The function reads its device from the command, so this comes before the call. Complete
        // comes last because it tells waiting code that the command is finished. This base version
        // runs all commands in order on the calling thread.
        commands[i]->device = this;
        function(commands[i], userData);
        commands[i]->Complete();
    }
}

GfxDevice* GfxDevice::GetPreparedThreadedDeviceClient()
{
    ErrorString("GetPreparedThreadedDeviceClient is not supported by this GfxDevice");
    return nullptr;
}

void GfxDevice::ProcessEndOfFrameTasks()
{
    // This device plays both roles, so each task runs twice in a row, first with false and then
    // with true. The loop uses an index and reads the size again each time, so a task may register
    // another one while it runs; the new one is then run in the same pass.
    for (size_t i = 0; i < m_EndOfFrameTasks.size(); ++i)
    {
        m_EndOfFrameTasks[i](*this, false);
        m_EndOfFrameTasks[i](*this, true);
    }
}

void GfxDevice::StoreFrameValue(const uint64_t* value)
{
    // Null leaves the previous value in place.
    if (value != nullptr)
        m_FrameValue = *value;
}

// The device's frame callbacks: ProcessEndOfFrameTasks runs each task at every frame's end,
// with second false on the main thread and second true where the real device works (the
// render thread behind the threaded client). A task is kept once, so a subsystem may
// register again with the same device.
void GfxDevice::RegisterEndOfFrameTask(GfxEndOfFrameTask task)
{
    for (GfxEndOfFrameTask registered : m_EndOfFrameTasks)
        if (registered == task)
            return;
    m_EndOfFrameTasks.push_back(task);
}

TextureID GfxDevice::CreateTrackedTextureID()
{
    TextureID id = CreateTextureID();
    // Remembered so that the destructor can free the ID, which means the caller must not free it
    // as well.
    m_OwnedTextureIDs.push_back(id);
    return id;
}

void GfxDevice::SetRenderTargetPlacement(int mipLevel, int cubeFace, int depthSlice)
{
    m_ActiveMipLevel = mipLevel;
    m_ActiveCubemapFace = cubeFace;
    m_ActiveDepthSlice = depthSlice;
}

// ---------------------------------------------------------------------------------------
// GfxThreadableDevice

GfxThreadableDevice::GfxThreadableDevice(MemLabelId label) : GfxDevice(label)
{
    m_IsThreadable = true;
}

void GfxThreadableDevice::SetShadersMainThread(ShaderSubProgram* const programs[kShaderTypeCount],
                                               const ShaderPropertySheet* material, const ShaderPropertySheet* context)
{
    ErrorString("Don't call SetShadersMainThread on threadable device! Use GraphicsHelper instead");
}

// ---------------------------------------------------------------------------------------
// Process-wide accessors

GfxDevice& GetGfxDevice()
{
    // For callers that know a device exists. Where there may be none, HasGfxDevice or
    // GetGfxDeviceUnchecked is the way to ask.
    Assert(s_GfxDevice != nullptr);
    return *s_GfxDevice;
}

GfxDevice* GetGfxDeviceUnchecked()
{
    return s_GfxDevice;
}

bool HasGfxDevice()
{
    return s_GfxDevice != nullptr;
}

void SetGfxDevice(GfxDevice* device)
{
    // Replaces only the pointer. The previous device is not destroyed, so its owner has to keep
    // track of it.
    s_GfxDevice = device;
}

GfxDevice& GetRealGfxDevice()
{
    Assert(s_RealGfxDevice != nullptr);
    return *s_RealGfxDevice;
}

GfxDevice* GetRealGfxDeviceAlt()
{
    return s_RealGfxDevice;
}

void SetRealGfxDevice(GfxDevice* device)
{
    s_RealGfxDevice = device;
}

void SetRealGfxDeviceThread(ThreadId thread)
{
    // The owner is stored before the device is notified, so IsRealGfxDeviceThread already gives
    // the new answer inside OnRenderThreadChanged. The release store pairs with the acquire loads
    // in the readers.
    s_RealGfxDeviceThread.store(thread, std::memory_order_release);
    if (s_RealGfxDevice != nullptr)
        s_RealGfxDevice->OnRenderThreadChanged(thread);
}

bool IsRealGfxDeviceThread()
{
    ThreadId owner = s_RealGfxDeviceThread.load(std::memory_order_acquire);
    // Before any device recorded an owner the main thread owns the device.
    if (owner == 0)
        return Thread::CurrentThreadIsMainThread();
    return owner == Thread::GetCurrentThreadID();
}

ThreadId GetRealGfxDeviceThread()
{
    return s_RealGfxDeviceThread.load(std::memory_order_acquire);
}

// Borrows the real device for the calling thread, but only when a client is in front of it and
// another thread owns it. Otherwise the scope does nothing. The decision is stored because the
// ownership test would answer differently once the device has been acquired.
GfxRealDeviceScope::GfxRealDeviceScope()
    : m_Borrowed(s_GfxDevice != nullptr && s_GfxDevice->IsDeviceClient() && !IsRealGfxDeviceThread())
{
    if (m_Borrowed)
        s_GfxDevice->AcquireThreadOwnership();
}

GfxRealDeviceScope::~GfxRealDeviceScope()
{
    // Releases only what the constructor acquired. The null test covers a device that was
    // destroyed inside the scope.
    if (m_Borrowed && s_GfxDevice != nullptr)
        s_GfxDevice->ReleaseThreadOwnership();
}

void SwitchGfxDeviceToDirect()
{
    // The cast relies on IsDeviceClient being true only for GfxDeviceClient and types derived from
    // it.
    if (s_GfxDevice != nullptr && s_GfxDevice->IsDeviceClient())
        static_cast<GfxDeviceClient*>(s_GfxDevice)->SwitchToDirect();
}

void DestroyGfxDevice()
{
    GfxDevice* device = s_GfxDevice;
    if (device == nullptr)
        return;
    // Pending buffers, callbacks and render targets are dealt with first, while both devices are
    // still whole. The client is then switched to direct mode before anything is deleted through
    // it.
    DynamicGeometryService::Get().ReleasePendingGeometryBuffers();
    GetGfxDeviceCallbacks().beforeDeviceDestroyed.Invoke();
    RenderTargetsService::Get().BeforeDeviceDestroyed();
    SwitchGfxDeviceToDirect();
    // Kept in a local because the destructor clears s_RealGfxDevice when it names the device being
    // deleted. Without a client, real and device are the same object, and the comparisons below
    // prevent a second delete.
    GfxDevice* real = s_RealGfxDevice;
    // Transient buffers are deleted through the devices' virtual operations: before any
    // destructor runs.
    device->DestroyDynamicVBO();
    if (real != nullptr && real != device)
    {
        // A client's shared buffers (default vertex streams, quad indices) are buffers of the
        // real device made through the client: they go back through it while both exist, as a
        // back end's own go in its destructor. Its own dynamic buffer stays its to delete.
        device->ReleaseSharedBuffers();
        real->DestroyDynamicVBO();
    }
    // The front device goes before the real one, since a client still refers to the device behind
    // it.
    KolviDeleteImpl(device, device->GetMemoryLabel());
    s_GfxDevice = nullptr;
    // A client leaves the real device behind it to be destroyed here.
    if (real != nullptr && real != device)
        KolviDeleteImpl(real, real->GetMemoryLabel());
    s_RealGfxDevice = nullptr;
    // The names described the device that is gone; the next back end fills them afresh.
    GetGraphicsCaps().ReleaseStrings();
    GetTextureIdMap().FreeBlocks();
    // Told last, when both devices and the texture ID map have been dealt with.
    RenderTargetsService::Get().AfterDeviceDestroyed();
}

// Destroys only the device behind a client. s_GfxDevice stays as it is unless it names the same
// device, in which case the destructor clears it.
void DestroyRealGfxDevice()
{
    GfxDevice* real = s_RealGfxDevice;
    if (real == nullptr)
        return;
    // Read in advance, because the label is stored inside the object about to be deleted.
    MemLabelId label = real->GetMemoryLabel();
    real->DestroyDynamicVBO();
    KOLVI_DELETE(real, label);
    s_RealGfxDevice = nullptr;
}

// ---- Batch records (GfxDrawBuffersBatch.h) ----

GfxBatchInstanceData* CreateBatchInstanceData(uint32_t count, uint32_t stride, const void* elements)
{
    // Multiplied in 64 bits: 65536 elements of 65536 bytes would give 0 in 32 bits and pass for an
    // empty request.
    const uint64_t bytes = uint64_t(count) * stride;
    // Keeps the casts to size_t below from cutting off the value, which matters most where size_t
    // has 32 bits.
    if (bytes > uint64_t(SIZE_MAX / 2))
        return nullptr;
    void* memory = MemAlloc(sizeof(GfxBatchInstanceData), alignof(GfxBatchInstanceData), kMemTempJobAlloc,
                            kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
    if (memory == nullptr)
        return nullptr;
    GfxBatchInstanceData* instances = new (memory) GfxBatchInstanceData();
    // A request for zero bytes still returns a record, just without a data block, so null means
    // failure and nothing else.
    if (bytes != 0)
    {
        instances->data = static_cast<uint8_t*>(
            MemAlloc(size_t(bytes), 16, kMemTempJobAlloc, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
        if (instances->data == nullptr)
        {
            // Undoes the placement new by hand before the raw memory is freed, so a failed second
            // allocation leaves nothing behind.
            instances->~GfxBatchInstanceData();
            MemFree(memory, kMemTempJobAlloc);
            return nullptr;
        }
        // Without source elements the block is zeroed, so the caller can fill it later without
        // exposing old memory.
        if (elements != nullptr)
            std::memcpy(instances->data, elements, size_t(bytes));
        else
            std::memset(instances->data, 0, size_t(bytes));
    }
    instances->elementCount = count;
    instances->stride = stride;
    return instances;
}

void ReleaseBatchInstanceData(GfxBatchInstanceData* instances)
{
    // fetch_sub returns the count before the subtraction, so 1 marks the last holder: of two
    // holders, the first sees 2 and returns, the second sees 1 and frees. The acquire-release
    // order makes the other threads' writes visible before the memory is freed.
    if (instances == nullptr || instances->refCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    MemFree(instances->data, kMemTempJobAlloc);
    instances->~GfxBatchInstanceData();
    MemFree(instances, kMemTempJobAlloc);
}

// Gives back one reference per item and frees the item array, so it must run exactly once per
// batch. The batch is const and keeps its old pointers, which must not be used afterwards.
void ReleaseDrawBuffersBatch(const GfxDrawBuffersBatch& batch)
{
    if (batch.instanceData != nullptr)
        for (int32_t i = 0; i < batch.itemCount; ++i)
            ReleaseBatchInstanceData(batch.instanceData[i]);
    MemFree(batch.items, kMemTempJobAlloc);
}

void GfxDevice::DrawBuffersBatch(const GfxDrawBuffersBatch& batch)
{
    // Nothing is drawn here, but the batch is still consumed: the callee releases it, so an
    // override that draws has to do the same when it is done.
    ReleaseDrawBuffersBatch(batch);
}
