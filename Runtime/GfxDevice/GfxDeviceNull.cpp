#include "Runtime/GfxDevice/GfxDeviceNull.h"

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GpuProgramParamRecord.h"

#include <cstring>
#include <map>
#include <memory>
#include <string>

namespace
{
    // A buffer whose storage is CPU memory (label GfxDevice).
    class GfxBufferNull : public GfxBuffer
    {
      public:
        explicit GfxBufferNull(const GfxBufferDesc& desc) : GfxBuffer(desc), m_Data(kMemGfxDevice)
        {
            m_Data.resize(static_cast<size_t>(desc.size));
        }
        uint8_t* Data() { return m_Data.data(); }
        size_t Size() const { return m_Data.size(); }

      private:
        dynamic_array<uint8_t> m_Data;
    };

    class VertexDeclarationNull : public VertexDeclaration
    {
      public:
        explicit VertexDeclarationNull(const VertexChannelsInfo& channels)
            : VertexDeclaration(channels), m_Channels(channels)
        {
        }
        VertexChannelsInfo m_Channels;
    };

    class VertexDeclarationCacheNull : public VertexDeclarationCache
    {
      public:
        explicit VertexDeclarationCacheNull(bool threaded) : VertexDeclarationCache(threaded) {}
        ~VertexDeclarationCacheNull() override { DestroyAllDeclarations(); }

      protected:
        VertexDeclaration* CreateVertexDeclaration(const VertexChannelsInfo& channels) override
        {
            return KOLVI_NEW(VertexDeclarationNull, kMemGfxDevice)(channels);
        }
        void DestroyVertexDeclaration(VertexDeclaration* declaration) override
        {
            KolviDeleteImpl(static_cast<VertexDeclarationNull*>(declaration), kMemGfxDevice);
        }
    };

    template <class Description> std::string NullStateKey(const Description& description)
    {
        return std::string(reinterpret_cast<const char*>(&description), sizeof(Description));
    }

    bool NullDeviceThreadedMode()
    {
        const GfxThreadingMode mode = GetGfxThreadingMode();
        return mode >= kGfxThreadingModeThreadedClient && mode <= kGfxThreadingModeDirectWithNativeJobs;
    }
} // namespace

// Equal descriptions share one state object for the device's life.
struct GfxDeviceNull::StateObjects
{
    std::map<std::string, std::unique_ptr<DeviceBlendState>> blend;
    std::map<std::string, std::unique_ptr<DeviceDepthState>> depth;
    std::map<std::string, std::unique_ptr<DeviceStencilState>> stencil;
    std::map<std::string, std::unique_ptr<DeviceRasterState>> raster;
};

GfxDeviceNull::GfxDeviceNull(MemLabelId label)
    : GfxThreadableDevice(label), m_States(new StateObjects),
      m_VertexDecls(KOLVI_NEW(VertexDeclarationCacheNull, kMemGfxDevice)(NullDeviceThreadedMode()))
{
    m_Renderer = kGfxRendererNull;
    m_MaxBufferedFrames = 1;
    m_Stereo.Initialize(nullptr);
    m_BackBufferColor = AllocRenderSurface(true);
    m_BackBufferColor->backBuffer = true;
    m_BackBufferDepth = AllocRenderSurface(false);
    m_BackBufferDepth->backBuffer = true;
    CreateDefaultVertexBuffers();
}

GfxDeviceNull::~GfxDeviceNull()
{
    ReleaseDeviceBuffers();
    // Buffers callers did not delete still belong to this device.
    ForEachBuffer(
        [](GfxBuffer* buffer, void* self)
        {
            static_cast<GfxDeviceNull*>(self)->UnlinkBuffer(buffer);
            KolviDeleteImpl(static_cast<GfxBufferNull*>(buffer), kMemGfxDevice);
        },
        this);
    KolviDeleteImpl(static_cast<VertexDeclarationCacheNull*>(m_VertexDecls), kMemGfxDevice);
    m_VertexDecls = nullptr;
    delete m_States;
    if (m_BackBufferColor != nullptr)
        DeallocRenderSurface(m_BackBufferColor);
    if (m_BackBufferDepth != nullptr)
        DeallocRenderSurface(m_BackBufferDepth);
}

DeviceBlendState* GfxDeviceNull::CreateBlendState(const GfxBlendState& state)
{
    std::unique_ptr<DeviceBlendState>& slot = m_States->blend[NullStateKey(state)];
    if (!slot)
        slot.reset(new DeviceBlendState{state});
    return slot.get();
}

DeviceDepthState* GfxDeviceNull::CreateDepthState(const GfxDepthState& state)
{
    std::unique_ptr<DeviceDepthState>& slot = m_States->depth[NullStateKey(state)];
    if (!slot)
        slot.reset(new DeviceDepthState{state});
    return slot.get();
}

DeviceStencilState* GfxDeviceNull::CreateStencilState(const GfxStencilState& state)
{
    std::unique_ptr<DeviceStencilState>& slot = m_States->stencil[NullStateKey(state)];
    if (!slot)
        slot.reset(new DeviceStencilState{state});
    return slot.get();
}

DeviceRasterState* GfxDeviceNull::CreateRasterState(const GfxRasterState& state)
{
    std::unique_ptr<DeviceRasterState>& slot = m_States->raster[NullStateKey(state)];
    if (!slot)
        slot.reset(new DeviceRasterState{state});
    return slot.get();
}

void GfxDeviceNull::SetStencilState(const DeviceStencilState* state, int stencilRef)
{
    m_StencilState = state;
    m_StencilRef = stencilRef;
}

void GfxDeviceNull::SetScissorRect(const RectInt& rect)
{
    m_Scissor = rect;
    m_ScissorEnabled = true;
}

void GfxDeviceNull::SetShadersThreadable(GpuProgram* const programs[kShaderTypeCount],
                                         const GpuProgramParamRecord* const parameters[kShaderTypeCount],
                                         const uint8_t* const values[kShaderTypeCount])
{
    for (int stage = 0; stage < kShaderTypeCount; ++stage)
        m_ShaderActive[stage] = programs[stage] != nullptr;
}

bool GfxDeviceNull::IsShaderActive(ShaderType stage) const
{
    return stage >= 0 && stage < kShaderTypeCount && m_ShaderActive[stage];
}

void GfxDeviceNull::DestroyGpuProgramParameters(GpuProgramParamRecord* parameters)
{
    KOLVI_DELETE(parameters, kMemGfxDevice);
}

GfxBuffer* GfxDeviceNull::CreateBuffer(const GfxBufferDesc& desc)
{
    GfxBufferNull* buffer = KOLVI_NEW(GfxBufferNull, kMemGfxDevice)(desc);
    LinkBuffer(buffer);
    return buffer;
}

void GfxDeviceNull::InitializeBuffer(GfxBuffer* buffer, const void* data, uint32_t flags)
{
    GfxBufferNull* storage = static_cast<GfxBufferNull*>(buffer);
    if (data != nullptr && storage->Size() != 0)
        std::memcpy(storage->Data(), data, storage->Size());
}

void GfxDeviceNull::UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t flags)
{
    InitializeBuffer(buffer, data, flags);
    DeviceFrameStats::Counters& counters = m_Stats.counters;
    if (buffer->GetTarget() & kGfxBufferTargetVertex)
    {
        counters.vertexBufferBytes += buffer->GetBufferSize();
        ++counters.vertexBufferUploads;
    }
    if (buffer->GetTarget() & kGfxBufferTargetIndex)
    {
        counters.indexBufferBytes += buffer->GetBufferSize();
        ++counters.indexBufferUploads;
    }
}

void* GfxDeviceNull::BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size)
{
    GfxBufferNull* storage = static_cast<GfxBufferNull*>(buffer);
    if (storage == nullptr || offset > storage->Size() || size > storage->Size() - offset)
        return nullptr;
    return storage->Data() + offset;
}

void GfxDeviceNull::DeleteBuffer(GfxBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    UnlinkBuffer(buffer);
    KolviDeleteImpl(static_cast<GfxBufferNull*>(buffer), kMemGfxDevice);
}

VertexDeclaration* GfxDeviceNull::GetVertexDeclaration(const VertexChannelsInfo& channels)
{
    return m_VertexDecls->GetVertexDeclaration(channels);
}

void GfxDeviceNull::DrawBuffers(GfxBuffer* indexBuffer, uint32_t indexStride, GfxBuffer* const* vertexBuffers,
                                const uint32_t* vertexStrides, int streamCount, const DrawBuffersRange* ranges,
                                int rangeCount, VertexDeclaration* vertexDecl)
{
    if (vertexDecl == nullptr)
        return;
    BeforeDrawCall();
    for (int i = 0; i < rangeCount; ++i)
    {
        const DrawBuffersRange& range = ranges[i];
        AddDrawCallStats(range.topology, indexBuffer != nullptr ? range.indexCount : range.vertexCount,
                         range.vertexCount, range.instanceCount, i == 0);
    }
}

void GfxDeviceNull::DrawNullGeometry(GfxPrimitiveType topology, int vertexCount, int instanceCount)
{
    BeforeDrawCall();
    AddDrawCallStats(topology, static_cast<uint32_t>(vertexCount), static_cast<uint32_t>(vertexCount),
                     static_cast<uint32_t>(instanceCount), true);
}

void GfxDeviceNull::DrawIndexedNullGeometry(GfxPrimitiveType topology, GfxBuffer* indexBuffer, int indexCount,
                                            int instanceCount, int baseVertex)
{
    if (indexBuffer == nullptr)
        return;
    BeforeDrawCall();
    AddDrawCallStats(topology, static_cast<uint32_t>(indexCount), static_cast<uint32_t>(indexCount),
                     static_cast<uint32_t>(instanceCount), true);
}

RenderSurfaceHandle GfxDeviceNull::GetActiveRenderColorSurface(int index) const
{
    return index >= 0 && index < kMaxSupportedRenderTargets ? m_Targets.color[index] : RenderSurfaceHandle();
}

void GfxDeviceNull::SetRenderTargets(const RenderTargetSetup& setup)
{
    bool changed = setup.colorCount != m_Targets.colorCount || setup.depth != m_Targets.depth;
    for (int i = 0; i < setup.colorCount && !changed; ++i)
        changed = setup.color[i] != m_Targets.color[i];
    if (changed)
        ++m_Stats.counters.renderTargetChanges;
    m_Targets = setup;
}
