#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"

#include "Runtime/GfxDevice/GfxAsyncReadbackData.h"
#include "Runtime/GfxDevice/GpuProgram.h"

#include <cstring>
#include <map>
#include <memory>
#include <string>

// The client state objects: the description, and the real device's object.
template <class Device> struct ClientState : Device
{
    Device* realState = nullptr;
};
typedef ClientState<DeviceBlendState> ClientBlendState;
typedef ClientState<DeviceDepthState> ClientDepthState;
typedef ClientState<DeviceStencilState> ClientStencilState;
typedef ClientState<DeviceRasterState> ClientRasterState;

namespace
{
    template <class Description> std::string ClientStateKey(const Description& description)
    {
        return std::string(reinterpret_cast<const char*>(&description), sizeof(Description));
    }
} // namespace

// Keyed by the description's bytes: every distinct description is created on the real
// device once per client.
struct GfxDeviceClient::StateMaps
{
    std::map<std::string, ClientBlendState*> blend;
    std::map<std::string, ClientDepthState*> depth;
    std::map<std::string, ClientStencilState*> stencil;
    std::map<std::string, ClientRasterState*> raster;

    ~StateMaps()
    {
        for (auto& entry : blend)
            delete entry.second;
        for (auto& entry : depth)
            delete entry.second;
        for (auto& entry : stencil)
            delete entry.second;
        for (auto& entry : raster)
            delete entry.second;
    }
};

GfxDeviceClient::GfxDeviceClient(MemLabelId label, uint32_t clientFlags)
    : GfxDevice(label), m_Real(nullptr), m_Threaded(false), m_Serialize(false),
      m_WorkerNotOwned((clientFlags & 1) != 0), m_States(new StateMaps), m_ScissorState(-1), m_Wireframe(false),
      m_SRGBWrite(false), m_ContextStencilRef(0), m_ActiveColorCount(0), m_ClientBackBufferColor(nullptr),
      m_ClientBackBufferDepth(nullptr)
{
    m_IsDeviceClient = true;
    m_ClientBackBufferColor = new ClientRenderSurface;
    InitClientSurface(*m_ClientBackBufferColor, true, true);
    m_ClientBackBufferDepth = new ClientRenderSurface;
    InitClientSurface(*m_ClientBackBufferDepth, false, true);
    m_BackBufferColor = m_ClientBackBufferColor;
    m_BackBufferDepth = m_ClientBackBufferDepth;
}

GfxDeviceClient::~GfxDeviceClient()
{
    delete m_ClientBackBufferColor;
    delete m_ClientBackBufferDepth;
    m_BackBufferColor = m_BackBufferDepth = nullptr;
    delete m_States;
}

void GfxDeviceClient::AdoptRealDevice(GfxDevice* real)
{
    m_Real = real;
    if (real == nullptr)
    {
        m_Renderer = kGfxRendererNull;
        m_MaxBufferedFrames = 1;
        return;
    }
    m_Renderer = real->GetRenderer();
    m_MaxBufferedFrames = real->GetMaxBufferedFrames();
    RefreshBackBuffers();
}

void GfxDeviceClient::InitClientSurface(ClientRenderSurface& surface, bool isColor, bool backBuffer)
{
    std::memset(static_cast<void*>(&surface), 0, sizeof(surface));
    surface.samples = 1;
    surface.mipCount = 1;
    surface.dim = kTexDim2D;
    surface.colorSurface = isColor;
    surface.backBuffer = backBuffer;
    surface.isClientProxy = true;
}

void GfxDeviceClient::RefreshBackBuffers()
{
    RenderSurfaceBase* realColor = m_Real->GetBackBufferColorSurface().object;
    RenderSurfaceBase* realDepth = m_Real->GetBackBufferDepthSurface().object;
    ClientRenderSurface* records[2] = {m_ClientBackBufferColor, m_ClientBackBufferDepth};
    RenderSurfaceBase* reals[2] = {realColor, realDepth};
    for (int i = 0; i < 2; ++i)
    {
        if (reals[i] != nullptr)
            std::memcpy(static_cast<void*>(records[i]), reals[i], sizeof(RenderSurfaceBase));
        records[i]->colorSurface = i == 0;
        records[i]->backBuffer = true;
        records[i]->isClientProxy = true;
        records[i]->resolveSurface = nullptr;
        records[i]->realSurface = reals[i];
    }
}

template <class Map, class Description, class Create>
typename Map::mapped_type GfxDeviceClient::FindOrCreateState(Map& map, const Description& description, Create create)
{
    typename Map::mapped_type& slot = map[ClientStateKey(description)];
    if (slot == nullptr)
    {
        slot = new typename std::remove_pointer<typename Map::mapped_type>::type;
        slot->sourceState = description;
        slot->realState = create(description);
    }
    return slot;
}

const DeviceBlendState* GfxDeviceClient::RealState(const DeviceBlendState* state)
{
    return state != nullptr ? static_cast<const ClientBlendState*>(state)->realState : nullptr;
}

const DeviceDepthState* GfxDeviceClient::RealState(const DeviceDepthState* state)
{
    return state != nullptr ? static_cast<const ClientDepthState*>(state)->realState : nullptr;
}

const DeviceStencilState* GfxDeviceClient::RealState(const DeviceStencilState* state)
{
    return state != nullptr ? static_cast<const ClientStencilState*>(state)->realState : nullptr;
}

const DeviceRasterState* GfxDeviceClient::RealState(const DeviceRasterState* state)
{
    return state != nullptr ? static_cast<const ClientRasterState*>(state)->realState : nullptr;
}

const RenderSurfaceBase* GfxDeviceClient::RealSurface(const RenderSurfaceBase* surface)
{
    return RealSurface(const_cast<RenderSurfaceBase*>(surface));
}

RenderSurfaceBase* GfxDeviceClient::RealSurface(RenderSurfaceBase* surface)
{
    if (surface == nullptr || !surface->isClientProxy)
        return surface;
    return static_cast<ClientRenderSurface*>(surface)->realSurface;
}

RenderSurfaceHandle GfxDeviceClient::RealHandle(RenderSurfaceHandle surface)
{
    return RenderSurfaceHandle(RealSurface(surface.object));
}

RenderSurfaceHandle GfxDeviceClient::WrapRealSurface(RenderSurfaceHandle real)
{
    if (!real.IsValid())
        return real;
    ClientRenderSurface* client = static_cast<ClientRenderSurface*>(
        MemAlloc(sizeof(ClientRenderSurface), 16, kMemGfxThread, kAllocateOptionNone, __FILE__, __LINE__));
    InitClientSurface(*client, real.object->colorSurface, false);
    std::memcpy(static_cast<void*>(client), real.object, sizeof(RenderSurfaceBase));
    client->isClientProxy = true;
    client->resolveSurface = nullptr;
    client->realSurface = real.object;
    return RenderSurfaceHandle(client);
}

void GfxDeviceClient::CopyDescriptorToReal(RenderSurfaceBase* surface)
{
    RenderSurfaceBase* real = RealSurface(surface);
    if (real == nullptr || real == surface)
        return;
    std::memcpy(static_cast<void*>(real), surface, sizeof(RenderSurfaceBase));
    real->isClientProxy = false;
    real->resolveSurface = RealSurface(surface->resolveSurface);
}

void GfxDeviceClient::SetRenderTargetsOnReal(const RenderTargetSetup& setup)
{
    for (int i = 0; i < kMaxSupportedRenderTargets; ++i)
        m_ActiveColor[i] = i < setup.colorCount ? setup.color[i] : RenderSurfaceHandle();
    m_ActiveDepth = setup.depth;
    m_ActiveColorCount = setup.colorCount;
    RenderTargetSetup real = setup;
    for (int i = 0; i < setup.colorCount; ++i)
        real.color[i] = RealHandle(setup.color[i]);
    real.depth = RealHandle(setup.depth);
    ApplyRenderTargetSetup(*m_Real, real);
}

void GfxDeviceClient::StartRenderPassOnReal(const RenderPassSetup& setup)
{
    RenderPassSetup real = setup;
    for (RenderPassSetup::Attachment& attachment : real.attachments)
        attachment.surface = RealSurface(attachment.surface);
    StartRenderPass(*m_Real, real);
}

void GfxDeviceClient::InvalidateState()
{
    GfxDevice::InvalidateState();
    m_Real->InvalidateState();
}

void GfxDeviceClient::BeforePluginRender()
{
    // The real device hears of plug-in rendering on its own thread, not through the client.
}

void GfxDeviceClient::AfterPluginRender()
{
    // As BeforePluginRender.
}

void* GfxDeviceClient::GetNativeDevicePointer()
{
    return m_Real->GetNativeDevicePointer();
}

void GfxDeviceClient::SetGraphicsCapsInt(int value)
{
    m_Real->SetGraphicsCapsInt(value);
}

void GfxDeviceClient::SetMaxBufferedFrames(int count)
{
    GfxDevice::SetMaxBufferedFrames(count);
    m_Real->SetMaxBufferedFrames(count);
}

void GfxDeviceClient::Clear(uint32_t clearFlags, const ColorRGBAf& color, float depth, int stencil)
{
    m_Real->Clear(clearFlags, color, depth, stencil);
}

void GfxDeviceClient::SetInvertProjectionMatrix(bool invert)
{
    if (invert == m_InvertProjectionMatrix)
        return;
    GfxDevice::SetInvertProjectionMatrix(invert);
    m_Real->SetInvertProjectionMatrix(invert);
}

void GfxDeviceClient::BlendBarrier()
{
    m_Real->BlendBarrier();
}

int GfxDeviceClient::GetRenderJobCount() const
{
    return m_Real->GetRenderJobCount();
}

int GfxDeviceClient::GetRenderJobMinBatch() const
{
    return m_Real->GetRenderJobMinBatch();
}

DeviceBlendState* GfxDeviceClient::CreateBlendState(const GfxBlendState& state)
{
    return FindOrCreateState(m_States->blend, state,
                             [this](const GfxBlendState& s) { return m_Real->CreateBlendState(s); });
}

DeviceDepthState* GfxDeviceClient::CreateDepthState(const GfxDepthState& state)
{
    return FindOrCreateState(m_States->depth, state,
                             [this](const GfxDepthState& s) { return m_Real->CreateDepthState(s); });
}

DeviceStencilState* GfxDeviceClient::CreateStencilState(const GfxStencilState& state)
{
    return FindOrCreateState(m_States->stencil, state,
                             [this](const GfxStencilState& s) { return m_Real->CreateStencilState(s); });
}

DeviceRasterState* GfxDeviceClient::CreateRasterState(const GfxRasterState& state)
{
    return FindOrCreateState(m_States->raster, state,
                             [this](const GfxRasterState& s) { return m_Real->CreateRasterState(s); });
}

void GfxDeviceClient::SetBlendState(const DeviceBlendState* state)
{
    m_Real->SetBlendState(RealState(state));
}

void GfxDeviceClient::SetRasterState(const DeviceRasterState* state)
{
    m_Real->SetRasterState(RealState(state));
}

void GfxDeviceClient::SetDepthState(const DeviceDepthState* state)
{
    m_Real->SetDepthState(RealState(state));
}

void GfxDeviceClient::SetStencilState(const DeviceStencilState* state, int stencilRef)
{
    m_Real->SetStencilState(RealState(state), stencilRef);
}

void GfxDeviceClient::SetStencilReference(int stencilRef)
{
    // The reference travels with SetStencilState.
    m_StencilRef = stencilRef;
    m_ContextStencilRef = stencilRef;
}

void GfxDeviceClient::SetSRGBWrite(bool enable)
{
    m_SRGBWrite = enable;
    m_Real->SetSRGBWrite(enable);
}

bool GfxDeviceClient::GetSRGBWrite()
{
    return m_SRGBWrite;
}

void GfxDeviceClient::SetUserBackfaceMode(bool enable)
{
    m_UserBackfaceMode = enable;
    m_Real->SetUserBackfaceMode(enable);
}

void GfxDeviceClient::SetForceCullMode(int cullMode)
{
    m_ForceCullMode = cullMode;
    m_Real->SetForceCullMode(cullMode);
}

void GfxDeviceClient::SetWireframe(bool wire)
{
    m_Wireframe = wire;
    m_Real->SetWireframe(wire);
}

bool GfxDeviceClient::GetWireframe() const
{
    return m_Wireframe;
}

void GfxDeviceClient::SetWorldMatrixAndType(const Matrix4x4f& matrix, int transformTypeBits)
{
    GfxDevice::SetWorldMatrix(matrix);
    m_Real->SetWorldMatrixAndType(matrix, transformTypeBits);
}

void GfxDeviceClient::SetWorldMatrix(const Matrix4x4f& matrix)
{
    GfxDevice::SetWorldMatrix(matrix);
    m_Real->SetWorldMatrix(matrix);
}

void GfxDeviceClient::SetViewMatrix(const Matrix4x4f& matrix)
{
    GfxDevice::SetViewMatrix(matrix);
    m_Real->SetViewMatrix(matrix);
}

void GfxDeviceClient::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    GfxDevice::SetProjectionMatrix(matrix);
    m_Real->SetProjectionMatrix(matrix);
}

void GfxDeviceClient::UpdateViewProjectionMatrix()
{
    GfxDevice::UpdateViewProjectionMatrix();
    m_Real->UpdateViewProjectionMatrix();
}

void GfxDeviceClient::SetStereoMatrix(int eye, int kind, const Matrix4x4f& matrix)
{
    GfxDevice::SetStereoMatrix(eye, kind, matrix);
    m_Real->SetStereoMatrix(eye, kind, matrix);
}

void GfxDeviceClient::SetStereoViewport(int eye, const RectInt& rect)
{
    m_Stereo.SetStereoViewport(eye, rect, false);
    m_Real->SetStereoViewport(eye, rect);
}

void GfxDeviceClient::SetStereoConstants(const GfxStereoScissors& scissors)
{
    m_Real->SetStereoConstants(scissors);
}

void GfxDeviceClient::SetViewportArray(uint32_t first, uint32_t second, uint32_t third, uint64_t fourth)
{
    m_Real->SetViewportArray(first, second, third, fourth);
}

void GfxDeviceClient::SetStereoActiveEye(int eyeMask)
{
    if (eyeMask == m_StereoEyeMask)
        return;
    GfxDevice::SetStereoActiveEye(eyeMask);
    m_Real->SetStereoActiveEye(eyeMask);
}

void GfxDeviceClient::PushStereoMatrices()
{
    m_Real->PushStereoMatrices();
}

void GfxDeviceClient::PopStereoMatrices()
{
    m_Real->PopStereoMatrices();
}

void GfxDeviceClient::CalculateDeviceProjectionMatrix(Matrix4x4f& matrix, bool clipDepthMinusOneToOne,
                                                      bool invertY) const
{
    m_Real->CalculateDeviceProjectionMatrix(matrix, clipDepthMinusOneToOne, invertY);
}

void GfxDeviceClient::SetFrontFaceFlip(bool flip)
{
    m_Real->SetFrontFaceFlip(flip);
}

void GfxDeviceClient::SetViewport(const RectInt& rect)
{
    m_Viewport = rect;
    m_Real->SetViewport(rect);
}

RectInt GfxDeviceClient::GetViewport() const
{
    return m_Viewport;
}

void GfxDeviceClient::SetScissorRect(const RectInt& rect)
{
    m_Scissor = rect;
    m_ScissorState = 1;
    m_Real->SetScissorRect(rect);
}

void GfxDeviceClient::DisableScissor()
{
    m_ScissorState = 0;
    m_Real->DisableScissor();
}

bool GfxDeviceClient::IsScissorEnabled() const
{
    return m_ScissorState == 1;
}

RectInt GfxDeviceClient::GetScissorRect() const
{
    return m_Scissor;
}

void GfxDeviceClient::SetTextures(ShaderType stage, int count, const TextureBinding* textures)
{
    m_Real->SetTextures(stage, count, textures);
}

void GfxDeviceClient::SetInlineSamplers(ShaderType stage, int count, const uint64_t* samplers)
{
    m_Real->SetInlineSamplers(stage, count, samplers);
}

void GfxDeviceClient::SetTextureParams(TextureID texture, const GfxSamplerDesc& sampler)
{
    m_Real->SetTextureParams(texture, sampler);
}

void GfxDeviceClient::SetShaderPropertiesCopied(const ShaderPropertySheet& properties)
{
    m_Real->SetShaderPropertiesCopied(properties);
}

void GfxDeviceClient::SetShaderPropertiesShared(const ShaderPropertySheet& properties)
{
    m_Real->SetShaderPropertiesShared(properties);
}

GpuProgram* GfxDeviceClient::CreateGpuProgram(int programType, const uint8_t* data, size_t size,
                                              GpuProgramCreationOutput& output)
{
    return m_Real->CreateGpuProgram(programType, data, size, output);
}

void GfxDeviceClient::SetShadersMainThread(ShaderSubProgram* const programs[kShaderTypeCount],
                                           const ShaderPropertySheet* material, const ShaderPropertySheet* context)
{
    m_Real->SetShadersMainThread(programs, material, context);
}

bool GfxDeviceClient::IsShaderActive(ShaderType stage) const
{
    return m_Real->IsShaderActive(stage);
}

void GfxDeviceClient::DestroyGpuProgramParameters(GpuProgramParamRecord* parameters)
{
    m_Real->DestroyGpuProgramParameters(parameters);
}

void GfxDeviceClient::DestroyGpuProgram(GpuProgram* program)
{
    m_Real->DestroyGpuProgram(program);
}

void GfxDeviceClient::DestroySubProgram(ShaderSubProgram* program)
{
    m_Real->DestroySubProgram(program);
}

void GfxDeviceClient::UpdateConstantBuffer(int32_t id, const void* data, uint32_t size)
{
    m_Real->UpdateConstantBuffer(id, data, size);
}

void GfxDeviceClient::SetConstantBufferBindings(const int32_t* bufferIds, const int32_t* bindings, int count)
{
    m_Real->SetConstantBufferBindings(bufferIds, bindings, count);
}

void GfxDeviceClient::AllocateScratchConstantBuffers(void** outBlocks, const uint32_t* sizes, int count)
{
    m_Real->AllocateScratchConstantBuffers(outBlocks, sizes, count);
}

void GfxDeviceClient::ReleaseScratchConstantBuffers(JobFence& fence, void* const* blocks, const int32_t* ids,
                                                    const uint32_t* sizes, int count)
{
    m_Real->ReleaseScratchConstantBuffers(fence, blocks, ids, sizes, count);
}

GfxBuffer* GfxDeviceClient::CreateBuffer(const GfxBufferDesc& desc)
{
    return m_Real->CreateBuffer(desc);
}

void GfxDeviceClient::InitializeBuffer(GfxBuffer* buffer, const void* data, uint32_t flags)
{
    m_Real->InitializeBuffer(buffer, data, flags);
}

GfxBuffer* GfxDeviceClient::CreateBufferSimple(DynamicVBOScratchMemory*& outScratch, uint64_t size, uint32_t target,
                                               uint32_t mode)
{
    return m_Real->CreateBufferSimple(outScratch, size, target, mode);
}

void* GfxDeviceClient::RebindScratchMemoryBuffer(DynamicVBOScratchMemory* scratch, GfxBuffer* buffer, uint64_t size)
{
    return m_Real->RebindScratchMemoryBuffer(scratch, buffer, size);
}

void* GfxDeviceClient::BeginBufferWriteWhole(GfxBuffer* buffer)
{
    return m_Real->BeginBufferWriteWhole(buffer);
}

void GfxDeviceClient::UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t flags)
{
    m_Real->UpdateBuffer(buffer, data, flags);
}

void GfxDeviceClient::UpdateBufferRanges(GfxBuffer* buffer, const GfxBufferUpdateRange* ranges, int rangeCount,
                                         uint32_t first, uint32_t end)
{
    m_Real->UpdateBufferRanges(buffer, ranges, rangeCount, first, end);
}

void* GfxDeviceClient::BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size)
{
    return m_Real->BeginBufferWrite(buffer, offset, size);
}

void GfxDeviceClient::EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten)
{
    m_Real->EndBufferWrite(buffer, bytesWritten);
}

void GfxDeviceClient::DeleteBuffer(GfxBuffer* buffer)
{
    m_Real->DeleteBuffer(buffer);
}

void GfxDeviceClient::DrawBuffersBatch(const GfxDrawBuffersBatch& batch)
{
    m_Real->DrawBuffersBatch(batch);
}

VertexDeclaration* GfxDeviceClient::GetVertexDeclaration(const VertexChannelsInfo& channels)
{
    return m_Real->GetVertexDeclaration(channels);
}

GfxBuffer* GfxDeviceClient::GetDefaultVertexBuffer(int kind, uint32_t vertexCount)
{
    return m_Real->GetDefaultVertexBuffer(kind, vertexCount);
}

void GfxDeviceClient::DrawBuffers(GfxBuffer* indexBuffer, uint32_t indexStride, GfxBuffer* const* vertexBuffers,
                                  const uint32_t* vertexStrides, int streamCount, const DrawBuffersRange* ranges,
                                  int rangeCount, VertexDeclaration* vertexDecl)
{
    m_Real->DrawBuffers(indexBuffer, indexStride, vertexBuffers, vertexStrides, streamCount, ranges, rangeCount,
                        vertexDecl);
}

void GfxDeviceClient::DrawBuffersIndirect(GfxBuffer* indexBuffer, GfxBuffer* const* vertexBuffers,
                                          const uint32_t* vertexStrides, int streamCount, int topology,
                                          GfxBuffer* argsBuffer, uint32_t argsOffset, VertexDeclaration* vertexDecl)
{
    m_Real->DrawBuffersIndirect(indexBuffer, vertexBuffers, vertexStrides, streamCount, topology, argsBuffer,
                                argsOffset, vertexDecl);
}

GeometryBufferRef GfxDeviceClient::AllocateDynamicGeometrySpace(int kind, uint32_t elementCount, uint32_t elementSize)
{
    return m_Real->AllocateDynamicGeometrySpace(kind, elementCount, elementSize);
}

void GfxDeviceClient::DrawGeometryJobBuffers(const GeometryBufferRef& vertexRef, uint32_t vertexStride,
                                             const GeometryBufferRef& indexRef, uint32_t indexSize,
                                             GeometryJobFenceNumber fence, const DrawBuffersRange* ranges,
                                             int rangeCount, VertexDeclaration* vertexDecl)
{
    m_Real->DrawGeometryJobBuffers(vertexRef, vertexStride, indexRef, indexSize, fence, ranges, rangeCount, vertexDecl);
}

void GfxDeviceClient::ScheduleGeometryJobs(JobFunc jobFunction, const GeometryJobRequest* requests, int count)
{
    m_Real->ScheduleGeometryJobs(jobFunction, requests, count);
}

void GfxDeviceClient::ScheduleDynamicVBOGeometryJobs(GeometryJobFenceNumber fence, JobForEachFunc itemFunction,
                                                     JobFunc releaseFunction, DynamicVBOGeometryJobData* jobData,
                                                     uint32_t itemCount, const GeometryBufferRef* vertexRef,
                                                     const GeometryBufferRef* indexRef)
{
    m_Real->ScheduleDynamicVBOGeometryJobs(fence, itemFunction, releaseFunction, jobData, itemCount, vertexRef,
                                           indexRef);
}

void GfxDeviceClient::WaitOnGeometryJob(GeometryJobFenceNumber& fence)
{
    m_Real->WaitOnGeometryJob(fence);
}

void GfxDeviceClient::FinishPendingGeometryJobs()
{
    GfxDevice::FinishPendingGeometryJobs();
    m_Real->FinishPendingGeometryJobs();
}

void GfxDeviceClient::WaitOnAllGeometryJobs(uint32_t count)
{
    m_Real->WaitOnAllGeometryJobs(count);
}

bool GfxDeviceClient::BeginDynamicBatching(uint32_t shaderChannels, uint32_t callerValue, uint32_t vertexStride,
                                           VertexDeclaration* vertexDecl, uint32_t vertexCount, uint32_t indexCount,
                                           int topology)
{
    return m_Real->BeginDynamicBatching(shaderChannels, callerValue, vertexStride, vertexDecl, vertexCount, indexCount,
                                        topology);
}

void GfxDeviceClient::DynamicBatchMesh(const Matrix4x4f& matrix, const uint8_t* vertexData, uint32_t firstVertex,
                                       uint32_t vertexCount, const uint16_t* indices, uint32_t indexCount,
                                       const VertexChannelsInfo& sourceChannels, uint32_t transformFlags)
{
    m_Real->DynamicBatchMesh(matrix, vertexData, firstVertex, vertexCount, indices, indexCount, sourceChannels,
                             transformFlags);
}

void GfxDeviceClient::EndDynamicBatching(int transformType)
{
    m_Real->EndDynamicBatching(transformType);
}

void GfxDeviceClient::AddSetPassCallStat()
{
    m_Real->AddSetPassCallStat();
}

void GfxDeviceClient::ReleaseSharedMeshData(ThreadSharedObject* data)
{
    m_Real->ReleaseSharedMeshData(data);
}

void GfxDeviceClient::ReleaseSharedTextureData(ThreadSharedObject* data)
{
    m_Real->ReleaseSharedTextureData(data);
}

void GfxDeviceClient::ReleaseThreadSharedObject(ThreadSharedObject* object)
{
    m_Real->ReleaseThreadSharedObject(object);
}

GfxGPUFence* GfxDeviceClient::CreateGPUFence()
{
    return m_Real->CreateGPUFence();
}

void GfxDeviceClient::InsertGPUFence(GfxGPUFence* fence)
{
    m_Real->InsertGPUFence(fence);
}

GfxGPUFence* GfxDeviceClient::CreateAndInsertGPUFence()
{
    return m_Real->CreateAndInsertGPUFence();
}

void GfxDeviceClient::WaitOnGPUFence(GfxGPUFence* fence)
{
    m_Real->WaitOnGPUFence(fence);
}

void GfxDeviceClient::WaitOnGPUFenceStage(GfxGPUFence* fence, int stage)
{
    m_Real->WaitOnGPUFenceStage(fence, stage);
}

void GfxDeviceClient::WaitOnGPUFences(GfxGPUFence* const* fences, int count)
{
    m_Real->WaitOnGPUFences(fences, count);
}

void GfxDeviceClient::SkinOnGPU(const GpuSkinningRequest& request)
{
    m_Real->SkinOnGPU(request);
}

void GfxDeviceClient::ApplyBlendShape(const GpuBlendShapeRequest& request)
{
    m_Real->ApplyBlendShape(request);
}

void GfxDeviceClient::ReleaseSkinningData(GpuSkinningData* data)
{
    m_Real->ReleaseSkinningData(data);
}

RenderSurfaceHandle GfxDeviceClient::CreateRenderColorSurfaceSimple(TextureID texture, int width, int height,
                                                                    int samples, int depth, int dim, uint32_t flags,
                                                                    GraphicsFormat format)
{
    return WrapRealSurface(
        m_Real->CreateRenderColorSurfaceSimple(texture, width, height, samples, depth, dim, flags, format));
}

RenderSurfaceHandle GfxDeviceClient::CreateRenderColorSurface(TextureID texture, int width, int height, int samples,
                                                              int depth, int mipCount, int dim, uint32_t flags,
                                                              GraphicsFormat format)
{
    return WrapRealSurface(
        m_Real->CreateRenderColorSurface(texture, width, height, samples, depth, mipCount, dim, flags, format));
}

RenderSurfaceHandle GfxDeviceClient::CreateRenderDepthSurface(TextureID texture, int width, int height, int samples,
                                                              int depth, int dim, DepthBufferFormat depthFormat,
                                                              uint32_t flags)
{
    return WrapRealSurface(
        m_Real->CreateRenderDepthSurface(texture, width, height, samples, depth, dim, depthFormat, flags));
}

void GfxDeviceClient::DestroyRenderSurface(RenderSurfaceHandle& surface)
{
    if (!surface.IsValid() || surface.object->backBuffer)
        return;
    if (!surface.object->isClientProxy)
    {
        m_Real->DestroyRenderSurface(surface);
        return;
    }
    ClientRenderSurface* client = static_cast<ClientRenderSurface*>(surface.object);
    RenderSurfaceHandle real(client->realSurface);
    m_Real->DestroyRenderSurface(real);
    MemFree(client, kMemGfxThread);
    surface.Reset();
}

void GfxDeviceClient::ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination)
{
    m_Real->ResolveColorSurface(RealHandle(source), RealHandle(destination));
}

void GfxDeviceClient::ResolveDepthIntoTexture(RenderSurfaceHandle source, RenderSurfaceHandle destination)
{
    m_Real->ResolveDepthIntoTexture(RealHandle(source), RealHandle(destination));
}

void GfxDeviceClient::SetSurfaceFlags(RenderSurfaceHandle surface)
{
    if (!surface.IsValid())
        return;
    if (surface.object->isClientProxy)
    {
        static_cast<ClientRenderSurface*>(surface.object)->contentState = 0;
        surface.object->loadAction = kLoadActionDontCare;
    }
    m_Real->SetSurfaceFlags(RealHandle(surface));
}

void GfxDeviceClient::SkipNextRestoreOnActiveTargets()
{
    m_Real->SkipNextRestoreOnActiveTargets();
}

void GfxDeviceClient::SkipNextRestoreOnSurface(RenderSurfaceHandle surface)
{
    m_Real->SkipNextRestoreOnSurface(RealHandle(surface));
}

RenderSurfaceHandle GfxDeviceClient::GetActiveRenderColorSurface(int index) const
{
    return index >= 0 && index < kMaxSupportedRenderTargets ? m_ActiveColor[index] : RenderSurfaceHandle();
}

RenderSurfaceHandle GfxDeviceClient::GetActiveRenderDepthSurface() const
{
    return m_ActiveDepth;
}

int GfxDeviceClient::GetActiveRenderTargetCount() const
{
    return m_ActiveColorCount;
}

void GfxDeviceClient::SetBackBufferColorDepthSurface(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    m_Real->SetBackBufferColorDepthSurface(RealSurface(color), RealSurface(depth));
    RefreshBackBuffers();
}

void GfxDeviceClient::UpdateFrameTimingScale(const FrameTimingScale& scale)
{
    m_Real->UpdateFrameTimingScale(scale);
}

size_t GfxDeviceClient::GetRenderSurfaceRecordSize(bool isColor) const
{
    return sizeof(ClientRenderSurface);
}

RenderSurfaceBase* GfxDeviceClient::AllocRenderSurface(bool isColor)
{
    ClientRenderSurface* surface = static_cast<ClientRenderSurface*>(
        MemAlloc(sizeof(ClientRenderSurface), 16, kMemGfxThread, kAllocateOptionNone, __FILE__, __LINE__));
    InitClientSurface(*surface, isColor, false);
    surface->realSurface = m_Real->AllocRenderSurface(isColor);
    return surface;
}

void GfxDeviceClient::DeallocRenderSurface(RenderSurfaceBase* surface)
{
    if (surface == nullptr)
        return;
    if (!surface->isClientProxy)
    {
        m_Real->DeallocRenderSurface(surface);
        return;
    }
    ClientRenderSurface* client = static_cast<ClientRenderSurface*>(surface);
    if (client->realSurface != nullptr)
        m_Real->DeallocRenderSurface(client->realSurface);
    MemFree(client, kMemGfxThread);
}

bool GfxDeviceClient::CreateColorRenderSurfacePlatform(RenderSurfaceBase* surface, int mipCount, GraphicsFormat format)
{
    m_Real->CreateSurfaceResolveTarget(surface);
    CopyDescriptorToReal(surface);
    return m_Real->CreateColorRenderSurfacePlatform(RealSurface(surface), mipCount, format);
}

bool GfxDeviceClient::CreateDepthRenderSurfacePlatform(RenderSurfaceBase* surface, DepthBufferFormat depthFormat)
{
    m_Real->CreateSurfaceResolveTarget(surface);
    CopyDescriptorToReal(surface);
    return m_Real->CreateDepthRenderSurfacePlatform(RealSurface(surface), depthFormat);
}

void GfxDeviceClient::DiscardColorSurfaceContents(RenderSurfaceHandle surface, bool flag)
{
    m_Real->DiscardColorSurfaceContents(RealHandle(surface), flag);
}

void GfxDeviceClient::DiscardDepthSurfaceContents(RenderSurfaceHandle surface, bool flag)
{
    m_Real->DiscardDepthSurfaceContents(RealHandle(surface), flag);
}

void GfxDeviceClient::UpdateColorSurfaceUsage(RenderSurfaceHandle surface, int a, int b, int c, float d)
{
    m_Real->UpdateColorSurfaceUsage(RealHandle(surface), a, b, c, d);
}

void GfxDeviceClient::UpdateDepthSurfaceUsage(RenderSurfaceHandle surface, int depthOrStencil, int a, int b, int c,
                                              float d)
{
    m_Real->UpdateDepthSurfaceUsage(RealHandle(surface), depthOrStencil, a, b, c, d);
}

void GfxDeviceClient::ScaleRenderSurface(RenderSurfaceHandle surface, float widthScale, float heightScale)
{
    m_Real->ScaleRenderSurface(RealHandle(surface), widthScale, heightScale);
}

void GfxDeviceClient::DestroyRenderSurfacePlatform(RenderSurfaceBase* surface)
{
    m_Real->DestroyRenderSurfacePlatform(RealSurface(surface));
}

void GfxDeviceClient::CopyRenderSurfaceDesc(RenderSurfaceBase* destination, const RenderSurfaceBase* source)
{
    if (destination->isClientProxy && source->isClientProxy)
    {
        ClientRenderSurface* to = static_cast<ClientRenderSurface*>(destination);
        const ClientRenderSurface* from = static_cast<const ClientRenderSurface*>(source);
        RenderSurfaceBase* keepReal = to->realSurface;
        std::memcpy(static_cast<void*>(to), from, sizeof(ClientRenderSurface));
        to->realSurface = keepReal;
    }
    m_Real->CopyRenderSurfaceDesc(RealSurface(destination), RealSurface(source));
}

void GfxDeviceClient::AliasRenderSurfacePlatform(RenderSurfaceBase* surface, TextureID previousTexture)
{
    CopyDescriptorToReal(surface);
    m_Real->AliasRenderSurfacePlatform(RealSurface(surface), previousTexture);
}

void GfxDeviceClient::PrepareSurfaceForUse(RenderSurfaceHandle surface, uint32_t useFlags)
{
    m_Real->PrepareSurfaceForUse(RealHandle(surface), useFlags);
}

TextureID GfxDeviceClient::CreateTextureID()
{
    return m_Real->CreateTextureID();
}

void GfxDeviceClient::CreateSurfaceResolveTarget(RenderSurfaceBase* surface)
{
    m_Real->CreateSurfaceResolveTarget(RealSurface(surface));
}

void GfxDeviceClient::FreeTextureID(TextureID texture)
{
    m_Real->FreeTextureID(texture);
}

void GfxDeviceClient::RegisterNativeTexture(TextureID texture, intptr_t nativeTexture, TextureDimension dim)
{
    m_Real->RegisterNativeTexture(texture, nativeTexture, dim);
}

void GfxDeviceClient::UnregisterNativeTexture(TextureID texture)
{
    m_Real->UnregisterNativeTexture(texture);
}

void GfxDeviceClient::RenameTexture(TextureID oldID, TextureID newID)
{
    m_Real->RenameTexture(oldID, newID);
}

bool GfxDeviceClient::IsTextureCreated(TextureID texture, TextureDimension dim) const
{
    return m_Real->IsTextureCreated(texture, dim);
}

GfxAsyncTextureRequest* GfxDeviceClient::CreateAsyncTextureRequest(TextureID texture, TextureDimension dim,
                                                                   const uint8_t* pixels, int width, int height,
                                                                   GraphicsFormat format, size_t dataSize,
                                                                   uint32_t mipCountAndFlags)
{
    return m_Real->CreateAsyncTextureRequest(texture, dim, pixels, width, height, format, dataSize, mipCountAndFlags);
}

bool GfxDeviceClient::CreateTextureFromRequest(GfxAsyncTextureRequest* request, void** outHandle)
{
    return m_Real->CreateTextureFromRequest(request, outHandle);
}

void GfxDeviceClient::FinishAsyncTextureRequest(GfxAsyncTextureRequest* request, void* handle)
{
    m_Real->FinishAsyncTextureRequest(request, handle);
}

void GfxDeviceClient::ReleaseAsyncTextureHandle(void*& handle)
{
    m_Real->ReleaseAsyncTextureHandle(handle);
}

void GfxDeviceClient::ReleaseAsyncTextureRequest(GfxAsyncTextureRequest* request)
{
    m_Real->ReleaseAsyncTextureRequest(request);
}

void GfxDeviceClient::UploadTexture2D(TextureID texture, TextureDimension dim, const uint8_t* pixels, size_t size,
                                      int width, int height, GraphicsFormat format, int mipCount, uint32_t uploadFlags)
{
    m_Real->UploadTexture2D(texture, dim, pixels, size, width, height, format, mipCount, uploadFlags);
}

void GfxDeviceClient::UploadTextureSubData2D(TextureID texture, const uint8_t* pixels, size_t size, int mip, int x,
                                             int y, int width, int height, GraphicsFormat format)
{
    m_Real->UploadTextureSubData2D(texture, pixels, size, mip, x, y, width, height, format);
}

void GfxDeviceClient::UploadTextureCube(TextureID texture, const uint8_t* pixels, size_t faceDataSize, int edge,
                                        GraphicsFormat format, int mipCount, uint32_t uploadFlags)
{
    m_Real->UploadTextureCube(texture, pixels, faceDataSize, edge, format, mipCount, uploadFlags);
}

void GfxDeviceClient::UploadTexture3D(TextureID texture, const uint8_t* pixels, size_t size, int width, int height,
                                      int depth, GraphicsFormat format, int mipCount, uint32_t uploadFlags)
{
    m_Real->UploadTexture3D(texture, pixels, size, width, height, depth, format, mipCount, uploadFlags);
}

void GfxDeviceClient::DeleteTexture(TextureID texture)
{
    m_Real->DeleteTexture(texture);
}

void GfxDeviceClient::UploadTexture2DArray(TextureID texture, const uint8_t* pixels, size_t elementSize, int width,
                                           int height, int depth, GraphicsFormat format, int mipCount,
                                           uint32_t uploadFlags)
{
    m_Real->UploadTexture2DArray(texture, pixels, elementSize, width, height, depth, format, mipCount, uploadFlags);
}

void GfxDeviceClient::UploadTextureCubeArray(TextureID texture, const uint8_t* pixels, size_t elementSize, int edge,
                                             int count, GraphicsFormat format, int mipCount, uint32_t uploadFlags)
{
    m_Real->UploadTextureCubeArray(texture, pixels, elementSize, edge, count, format, mipCount, uploadFlags);
}

void GfxDeviceClient::GenerateMips(RenderSurfaceHandle surface)
{
    m_Real->GenerateMips(RealHandle(surface));
}

void GfxDeviceClient::CopyTexture(TextureID source, TextureID destination)
{
    m_Real->CopyTexture(source, destination);
}

void GfxDeviceClient::CopyTextureElement(TextureID source, int sourceElement, int sourceMip, TextureID destination,
                                         int destinationElement, int destinationMip)
{
    m_Real->CopyTextureElement(source, sourceElement, sourceMip, destination, destinationElement, destinationMip);
}

void GfxDeviceClient::CopyTextureRegion(TextureID source, int sourceElement, int sourceMip, int sourceX, int sourceY,
                                        int width, int height, TextureID destination, int destinationElement,
                                        int destinationMip, int destinationX, int destinationY)
{
    m_Real->CopyTextureRegion(source, sourceElement, sourceMip, sourceX, sourceY, width, height, destination,
                              destinationElement, destinationMip, destinationX, destinationY);
}

GfxFormatSamples GfxDeviceClient::QueryTextureFormatSamples(GraphicsFormat format, int samples)
{
    return m_Real->QueryTextureFormatSamples(format, samples);
}

void GfxDeviceClient::SetTextureSamplerState(TextureID texture, const GfxSamplerDesc& sampler)
{
    m_Real->SetTextureSamplerState(texture, sampler);
}

bool GfxDeviceClient::IsValid() const
{
    return m_Real->IsValid();
}

void GfxDeviceClient::FlushCommands()
{
    m_Real->FlushCommands();
}

void GfxDeviceClient::BeginFrame()
{
    m_InsideFrame = true;
    m_Real->BeginFrame();
    // A device may rebind its back buffer to the display's surfaces at the frame start
    // (Metal takes the frame's drawable then): the proxies follow its size and flags.
    RefreshBackBuffers();
}

void GfxDeviceClient::EndFrame()
{
    m_InsideFrame = false;
    m_Real->EndFrame();
}

void GfxDeviceClient::InvokeWithDevice(GfxDeviceInvokeFunc function)
{
    m_Real->InvokeWithDevice(function);
}

void GfxDeviceClient::PresentFrame()
{
    m_Real->PresentFrame();
}

void GfxDeviceClient::PresentFrameAlt(int value)
{
    m_Real->PresentFrameAlt(value);
}

bool GfxDeviceClient::IsValidState()
{
    return m_Real->IsValidState();
}

bool GfxDeviceClient::HandleInvalidState()
{
    return m_Real->HandleInvalidState();
}

void GfxDeviceClient::FinishRendering()
{
    m_Real->FinishRendering();
}

void GfxDeviceClient::FlushRendering()
{
    m_Real->FlushRendering();
}

uint32_t GfxDeviceClient::InsertCPUFence()
{
    return m_Real->InsertCPUFence();
}

bool GfxDeviceClient::IsCPUFencePassed(uint32_t fence)
{
    return m_Real->IsCPUFencePassed(fence);
}

void GfxDeviceClient::WaitOnCPUFence(uint32_t fence)
{
    m_Real->WaitOnCPUFence(fence);
}

void GfxDeviceClient::AcquireThreadOwnership()
{
    // Nothing: without a render thread the calling thread always owns the real device.
}

void GfxDeviceClient::ReleaseThreadOwnership()
{
    // As AcquireThreadOwnership.
}

void GfxDeviceClient::ImmediateVertex(float x, float y, float z)
{
    m_Real->ImmediateVertex(x, y, z);
}

void GfxDeviceClient::ImmediateNormal(float x, float y, float z)
{
    m_Real->ImmediateNormal(x, y, z);
}

void GfxDeviceClient::ImmediateColor(float r, float g, float b, float a)
{
    m_Real->ImmediateColor(r, g, b, a);
}

void GfxDeviceClient::ImmediateTexCoordAll(float x, float y, float z)
{
    m_Real->ImmediateTexCoordAll(x, y, z);
}

void GfxDeviceClient::ImmediateTexCoord(int unit, float x, float y, float z)
{
    m_Real->ImmediateTexCoord(unit, x, y, z);
}

void GfxDeviceClient::ImmediateBegin(GfxPrimitiveType type, uint32_t channelMask)
{
    m_Real->ImmediateBegin(type, channelMask);
}

void GfxDeviceClient::ImmediateEnd()
{
    m_Real->ImmediateEnd();
}

bool GfxDeviceClient::ReadbackTexture(int x, int y, int width, int height, uint8_t* destination)
{
    return m_Real->ReadbackTexture(x, y, width, height, destination);
}

bool GfxDeviceClient::ReadbackImage(ImageReference& image, int x, int y, int width, int height, int destinationX,
                                    int destinationY)
{
    return m_Real->ReadbackImage(image, x, y, width, height, destinationX, destinationY);
}

void GfxDeviceClient::GrabIntoRenderTexture(RenderSurfaceHandle surface, RenderSurfaceHandle resolveSurface, int x,
                                            int y, int width, int height)
{
    m_Real->GrabIntoRenderTexture(RealHandle(surface), RealHandle(resolveSurface), x, y, width, height);
}

void GfxDeviceClient::BeforeDrawCall()
{
    m_Real->BeforeDrawCall();
}

void GfxDeviceClient::GenerateRenderSurfaceMips(RenderSurfaceHandle surface)
{
    m_Real->GenerateRenderSurfaceMips(RealHandle(surface));
}

void GfxDeviceClient::ResetFrameStats()
{
    m_Real->ResetFrameStats();
}

void GfxDeviceClient::BeginFrameStats()
{
    m_Real->BeginFrameStats();
}

void GfxDeviceClient::EndFrameStats()
{
    m_Real->EndFrameStats();
}

void GfxDeviceClient::SaveStats()
{
    m_Real->SaveStats();
}

void GfxDeviceClient::RestoreStats()
{
    m_Real->RestoreStats();
}

void GfxDeviceClient::SyncStats()
{
    m_Real->SyncStats();
    m_Stats = m_Real->GetFrameStats();
}

void GfxDeviceClient::SetGlobalDepthBias(float bias, float slopeBias)
{
    GfxDevice::SetGlobalDepthBias(bias, slopeBias);
    m_Real->SetGlobalDepthBias(bias, slopeBias);
}

void GfxDeviceClient::BeginProfileEvent(const ProfilerMarker* marker)
{
    m_Real->BeginProfileEvent(marker);
}

void GfxDeviceClient::EndProfileEvent()
{
    m_Real->EndProfileEvent();
}

void GfxDeviceClient::ReservedTimerOperation1()
{
    m_Real->ReservedTimerOperation1();
}

void GfxDeviceClient::ReservedTimerOperation2()
{
    m_Real->ReservedTimerOperation2();
}

void* GfxDeviceClient::ReservedTimerOperation3()
{
    return m_Real->ReservedTimerOperation3();
}

void GfxDeviceClient::ReservedTimerOperation4()
{
    m_Real->ReservedTimerOperation4();
}

void GfxDeviceClient::ReservedTimerOperation5()
{
    m_Real->ReservedTimerOperation5();
}

void GfxDeviceClient::ReservedTimerOperation6()
{
    m_Real->ReservedTimerOperation6();
}

uint32_t GfxDeviceClient::ReservedTimerOperation7()
{
    return m_Real->ReservedTimerOperation7();
}

void GfxDeviceClient::SetTextureName(TextureID texture, const char* name)
{
    m_Real->SetTextureName(texture, name);
}

void GfxDeviceClient::SetRenderSurfaceName(RenderSurfaceBase* surface, const char* name)
{
    m_Real->SetRenderSurfaceName(RealSurface(surface), name);
}

void GfxDeviceClient::SetBufferName(GfxBuffer* buffer, const char* name)
{
    m_Real->SetBufferName(buffer, name);
}

void GfxDeviceClient::SetGpuProgramName(GpuProgram* program, const char* name)
{
    m_Real->SetGpuProgramName(program, name);
}

void* GfxDeviceClient::GetNativeRenderingDevice()
{
    return m_Real->GetNativeRenderingDevice();
}

intptr_t GfxDeviceClient::GetNativeTexturePointer(TextureID texture)
{
    return m_Real->GetNativeTexturePointer(texture);
}

void* GfxDeviceClient::GetNativeBufferPointer(GfxBuffer* buffer)
{
    return m_Real->GetNativeBufferPointer(buffer);
}

void GfxDeviceClient::IssuePluginEventAndData(GfxPluginEventAndDataFunc callback, int eventId, void* data)
{
    m_Real->IssuePluginEventAndData(callback, eventId, data);
}

void GfxDeviceClient::IssuePluginCustomBlit(GfxPluginEventAndDataFunc callback, void* blitData)
{
    m_Real->IssuePluginCustomBlit(callback, blitData);
}

void GfxDeviceClient::IssuePluginCustomTextureUpdate(GfxPluginEventAndDataFunc callback, void* updateRecord)
{
    m_Real->IssuePluginCustomTextureUpdate(callback, updateRecord);
}

void GfxDeviceClient::ExecuteCommandBufferHook(void* commandBuffer)
{
    m_Real->ExecuteCommandBufferHook(commandBuffer);
}

void GfxDeviceClient::IssuePluginEvent(GfxPluginEventFunc callback, int eventId)
{
    m_Real->IssuePluginEvent(callback, eventId);
}

uint32_t GfxDeviceClient::AllocateUniqueId()
{
    return m_Real->AllocateUniqueId();
}

void GfxDeviceClient::ReleaseUniqueId(uint32_t id)
{
    m_Real->ReleaseUniqueId(id);
}

void GfxDeviceClient::SetComputeBufferData(GfxBuffer* buffer, const void* data, size_t size, size_t offset)
{
    m_Real->SetComputeBufferData(buffer, data, size, offset);
}

void GfxDeviceClient::GetComputeBufferData(GfxBuffer* buffer, void* destination, size_t size, size_t offset)
{
    m_Real->GetComputeBufferData(buffer, destination, size, offset);
}

void GfxDeviceClient::SetComputeBufferCounterValue(GfxBuffer* buffer, uint32_t value)
{
    m_Real->SetComputeBufferCounterValue(buffer, value);
}

void GfxDeviceClient::CopyComputeBufferCount(GfxBuffer* source, GfxBuffer* destination, uint32_t offset)
{
    m_Real->CopyComputeBufferCount(source, destination, offset);
}

void GfxDeviceClient::CopyBuffer(GfxBuffer* source, GfxBuffer* destination)
{
    m_Real->CopyBuffer(source, destination);
}

GfxAsyncReadbackData* GfxDeviceClient::CreateAsyncReadbackData()
{
    return m_Real->CreateAsyncReadbackData();
}

void GfxDeviceClient::DestroyAsyncReadbackData(GfxAsyncReadbackData* data)
{
    m_Real->DestroyAsyncReadbackData(data);
}

void GfxDeviceClient::QueueAsyncReadback(GfxAsyncReadbackData* data, const AsyncReadbackRequest* request)
{
    m_Real->QueueAsyncReadback(data, request);
}

void GfxDeviceClient::UpdateAsyncReadbackData(GfxAsyncReadbackData* data, bool wait)
{
    m_Real->UpdateAsyncReadbackData(data, wait);
}

void GfxDeviceClient::SetRandomWriteTargetTexture(int index, TextureID texture)
{
    m_Real->SetRandomWriteTargetTexture(index, texture);
}

void GfxDeviceClient::SetRandomWriteTargetBuffer(int index, GfxBuffer* buffer)
{
    m_Real->SetRandomWriteTargetBuffer(index, buffer);
}

void GfxDeviceClient::ClearRandomWriteTargets()
{
    m_Real->ClearRandomWriteTargets();
}

bool GfxDeviceClient::HasActiveRandomWriteTarget() const
{
    return m_Real->HasActiveRandomWriteTarget();
}

GfxComputeProgram* GfxDeviceClient::CreateComputeProgram(const uint8_t* code, size_t size, const char* name)
{
    return m_Real->CreateComputeProgram(code, size, name);
}

void GfxDeviceClient::DestroyComputeProgram(GfxComputeProgram*& program)
{
    m_Real->DestroyComputeProgram(program);
}

void GfxDeviceClient::ResolveComputeProgramResources(GfxComputeProgram* program, ComputeProgramResources& resources)
{
    m_Real->ResolveComputeProgramResources(program, resources);
}

void GfxDeviceClient::CreateComputeConstantBuffers(int count, const uint32_t* sizes, uint32_t* outIds)
{
    m_Real->CreateComputeConstantBuffers(count, sizes, outIds);
}

void GfxDeviceClient::DestroyComputeConstantBuffers(int count, const uint32_t* ids)
{
    m_Real->DestroyComputeConstantBuffers(count, ids);
}

void GfxDeviceClient::SetComputeUniform(GfxComputeProgram* program, const ComputeShaderParam& param, size_t size,
                                        const void* data)
{
    m_Real->SetComputeUniform(program, param, size, data);
}

void GfxDeviceClient::UpdateComputeConstantBuffers(int count, const uint32_t* ids, uint32_t dirtyMask,
                                                   const uint8_t* data, const uint32_t* sizes, const uint32_t* offsets,
                                                   const int32_t* bindPoints)
{
    m_Real->UpdateComputeConstantBuffers(count, ids, dirtyMask, data, sizes, offsets, bindPoints);
}

void GfxDeviceClient::UpdateComputeResources(const ComputeResourceBindings& bindings)
{
    m_Real->UpdateComputeResources(bindings);
}

void GfxDeviceClient::SetComputeProgram(GfxComputeProgram* program)
{
    m_Real->SetComputeProgram(program);
}

void GfxDeviceClient::DispatchComputeProgram(GfxComputeProgram* program, uint32_t x, uint32_t y, uint32_t z)
{
    m_Real->DispatchComputeProgram(program, x, y, z);
}

void GfxDeviceClient::DispatchComputeProgramIndirect(GfxComputeProgram* program, GfxBuffer* argsBuffer, uint32_t offset)
{
    m_Real->DispatchComputeProgramIndirect(program, argsBuffer, offset);
}

void GfxDeviceClient::SetCommandQueueType(int queueType)
{
    m_Real->SetCommandQueueType(queueType);
}

void GfxDeviceClient::DrawNullGeometry(GfxPrimitiveType topology, int vertexCount, int instanceCount)
{
    m_Real->DrawNullGeometry(topology, vertexCount, instanceCount);
}

void GfxDeviceClient::DrawNullGeometryIndirect(GfxPrimitiveType topology, GfxBuffer* argsBuffer, uint32_t offset)
{
    m_Real->DrawNullGeometryIndirect(topology, argsBuffer, offset);
}

void GfxDeviceClient::DrawIndexedNullGeometry(GfxPrimitiveType topology, GfxBuffer* indexBuffer, int indexCount,
                                              int instanceCount, int baseVertex)
{
    m_Real->DrawIndexedNullGeometry(topology, indexBuffer, indexCount, instanceCount, baseVertex);
}

void GfxDeviceClient::DrawIndexedNullGeometryIndirect(GfxPrimitiveType topology, GfxBuffer* indexBuffer,
                                                      GfxBuffer* argsBuffer, uint32_t offset)
{
    m_Real->DrawIndexedNullGeometryIndirect(topology, indexBuffer, argsBuffer, offset);
}

void GfxDeviceClient::SetDrawBuffer(int eye)
{
    m_Real->SetDrawBuffer(eye);
}

void GfxDeviceClient::BindDefaultFramebuffer(bool flag)
{
    m_Real->BindDefaultFramebuffer(flag);
}

void GfxDeviceClient::SetSinglePassStereo(int mode)
{
    GfxDevice::SetSinglePassStereo(mode);
    m_Real->SetSinglePassStereo(mode);
}

RenderSurfaceHandle GfxDeviceClient::GetStereoTarget(int eye)
{
    return m_Real->GetStereoTarget(eye);
}

bool GfxDeviceClient::QueryCapability1() const
{
    return m_Real->QueryCapability1();
}

int GfxDeviceClient::GetFrameStateToken() const
{
    return m_Real->GetFrameStateToken();
}

bool GfxDeviceClient::QueryCapability2() const
{
    return m_Real->QueryCapability2();
}

void GfxDeviceClient::SetRenderingDisplay(int displayIndex)
{
    m_Real->SetRenderingDisplay(displayIndex);
    RefreshBackBuffers();
}

void GfxDeviceClient::ProcessAsyncUploads(int timeSliceMs, void* settings)
{
    m_Real->ProcessAsyncUploads(timeSliceMs, settings);
}

void GfxDeviceClient::QueueAsyncTextureUpload(void* texture, void* data, void* settings)
{
    m_Real->QueueAsyncTextureUpload(texture, data, settings);
}

void GfxDeviceClient::CopyDeviceStateFrom(const GfxDevice& other)
{
    if (&other == this)
        return;
    GfxDevice::CopyDeviceStateFrom(other);
    for (RenderSurfaceHandle& color : m_ActiveColor)
        color.Reset();
    m_ActiveDepth.Reset();
    m_ActiveColorCount = 0;
    if (other.IsDeviceClient())
        m_SRGBWrite = static_cast<const GfxDeviceClient&>(other).m_SRGBWrite;
}

void GfxDeviceClient::ExecuteAsync(int count, GfxDeviceAsyncFunction function, GfxDeviceAsyncCommand* const* commands,
                                   void* userData, const JobFence& fence)
{
    m_Real->ExecuteAsync(count, function, commands, userData, fence);
}

bool GfxDeviceClient::QueryCapability3() const
{
    return m_Real->QueryCapability3();
}

int GfxDeviceClient::GetDefaultFrameSyncPoint() const
{
    return m_Real->GetDefaultFrameSyncPoint();
}

void GfxDeviceClient::SetFrameContext(void* context)
{
    m_Real->SetFrameContext(context);
}

void* GfxDeviceClient::CreateFrameContext()
{
    return m_Real->CreateFrameContext();
}

void GfxDeviceClient::CopyFrameContext(void*& out, void* context, int value)
{
    m_Real->CopyFrameContext(out, context, value);
}

void GfxDeviceClient::ReleaseFrameContext(void*& context)
{
    m_Real->ReleaseFrameContext(context);
}

void GfxDeviceClient::InsertGraphicsFence(GfxGPUFence* fence, int stage, uint32_t flags)
{
    m_Real->InsertGraphicsFence(fence, stage, flags);
}

void GfxDeviceClient::WaitOnGraphicsFence(GfxGPUFence* fence, int stage)
{
    m_Real->WaitOnGraphicsFence(fence, stage);
}

void GfxDeviceClient::ProcessEndOfFrameTasks()
{
    GfxDevice::ProcessEndOfFrameTasks();
    m_Real->ProcessEndOfFrameTasks();
}

void GfxDeviceClient::SetRenderTargets(const RenderTargetSetup& setup)
{
    SetRenderTargetsOnReal(setup);
}

void GfxDeviceClient::ReleaseFence(uint64_t fence)
{
    m_Real->ReleaseFence(fence);
}

void GfxDeviceClient::BeginRenderPass(const RenderPassSetup& setup)
{
    StartRenderPassOnReal(setup);
}

void GfxDeviceClient::NextSubPass()
{
    AdvanceSubPass(*m_Real);
}

void GfxDeviceClient::EndRenderPass()
{
    FinishRenderPass(*m_Real);
}
