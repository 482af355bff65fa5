/*
 * Backs a device that renders nothing with real bookkeeping: CPU-memory buffers, cached state
 * objects, bound targets and draw statistics. The device class forwards its stateful operations to
 * static hook functions, which receive the device first and work directly on its members. The
 * constructor builds the state maps, the declaration cache and the back-buffer surfaces before it
 * asks for the default vertex buffers, and the destructor releases what is left. Buffers go
 * through a shared list guarded by a mutex, while state objects stay in their maps until the
 * device dies.
 */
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
        // The storage gets its full size here and no hook resizes it, so pointers handed out by
        // BeginBufferWrite stay valid until the buffer is deleted.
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
        // The declarations must go here, not in the base destructor: by then the
        // DestroyVertexDeclaration override below could no longer be reached through virtual
        // dispatch.
        ~VertexDeclarationCacheNull() override { DestroyAllDeclarations(); }

      protected:
        VertexDeclaration* CreateVertexDeclaration(const VertexChannelsInfo& channels) override
        {
            return KOLVI_NEW(VertexDeclarationNull, kMemGfxDevice)(channels);
        }
        void DestroyVertexDeclaration(VertexDeclaration* declaration) override
        {
            // The cast restores the concrete type that CreateVertexDeclaration allocated, and the
            // label must match the one used there.
            KolviDeleteImpl(static_cast<VertexDeclarationNull*>(declaration), kMemGfxDevice);
        }
    };

    // Turns a description into a map key by copying its raw bytes. The explicit length keeps zero
    // bytes from ending the key early. It suits only plain-data descriptions, since a pointer
    // member would be compared by address and not by content.
    template <class Description> std::string NullStateKey(const Description& description)
    {
        return std::string(reinterpret_cast<const char*>(&description), sizeof(Description));
    }

    // The test is a range over the enum, so a mode added between the two bounds counts as threaded
    // as well.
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

// Virtual calls made while this body runs reach this class's operations and not those of a derived
// device, whose part does not exist yet.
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
            // Unlinking comes before the delete so that the device's list does not keep a pointer
            // to freed memory.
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

DeviceBlendState* GfxDeviceNullHooks::CreateBlendState(GfxDeviceNull& device, const GfxBlendState& state)
{
    // Indexing the map inserts an empty slot for a new key, which is filled just below; a repeated
    // description finds the slot full and gets the same pointer. The map keeps ownership, so
    // callers must not delete the result. The three functions after this one work the same way.
    std::unique_ptr<DeviceBlendState>& slot = device.m_States->blend[NullStateKey(state)];
    if (!slot)
        slot.reset(new DeviceBlendState{state});
    return slot.get();
}

DeviceDepthState* GfxDeviceNullHooks::CreateDepthState(GfxDeviceNull& device, const GfxDepthState& state)
{
    std::unique_ptr<DeviceDepthState>& slot = device.m_States->depth[NullStateKey(state)];
    if (!slot)
        slot.reset(new DeviceDepthState{state});
    return slot.get();
}

DeviceStencilState* GfxDeviceNullHooks::CreateStencilState(GfxDeviceNull& device, const GfxStencilState& state)
{
    std::unique_ptr<DeviceStencilState>& slot = device.m_States->stencil[NullStateKey(state)];
    if (!slot)
        slot.reset(new DeviceStencilState{state});
    return slot.get();
}

DeviceRasterState* GfxDeviceNullHooks::CreateRasterState(GfxDeviceNull& device, const GfxRasterState& state)
{
    std::unique_ptr<DeviceRasterState>& slot = device.m_States->raster[NullStateKey(state)];
    if (!slot)
        slot.reset(new DeviceRasterState{state});
    return slot.get();
}

void GfxDeviceNullHooks::SetStencilState(GfxDeviceNull& device, const DeviceStencilState* state, int stencilRef)
{
    // Only the pointer is kept. The reference value is stored beside it because one state object
    // may be shared by uses with different references.
    device.m_StencilState = state;
    device.m_StencilRef = stencilRef;
}

void GfxDeviceNullHooks::SetScissorRect(GfxDeviceNull& device, const RectInt& rect)
{
    device.m_Scissor = rect;
    device.m_ScissorEnabled = true;
}

void GfxDeviceNullHooks::DisableScissor(GfxDeviceNull& device)
{
    // The rectangle itself is left as last set; only the flag changes.
    device.m_ScissorEnabled = false;
}

void GfxDeviceNullHooks::SetShadersThreadable(GfxDeviceNull& device, GpuProgram* const programs[kShaderTypeCount],
                                              const GpuProgramParamRecord* const parameters[kShaderTypeCount],
                                              const uint8_t* const values[kShaderTypeCount])
{
    for (int stage = 0; stage < kShaderTypeCount; ++stage)
        device.m_ShaderActive[stage] = programs[stage] != nullptr;
    // The Null renderer makes no GPU programs, so a pass arrives here without any: it binds
    // the pass as a back end binds its vertex and fragment programs, and immediate-mode draws
    // after a SetPass go through as on a device that runs them.
    if (device.GetRenderer() == kGfxRendererNull)
        device.m_ShaderActive[kShaderVertex] = device.m_ShaderActive[kShaderFragment] = true;
}

bool GfxDeviceNullHooks::IsShaderActive(const GfxDeviceNull& device, ShaderType stage)
{
    // The range test comes first, so an out-of-range stage answers false without reading the
    // array.
    return stage >= 0 && stage < kShaderTypeCount && device.m_ShaderActive[stage];
}

void GfxDeviceNullHooks::DestroyGpuProgramParameters(GfxDeviceNull& device, GpuProgramParamRecord* parameters)
{
    KOLVI_DELETE(parameters, kMemGfxDevice);
}

GfxBuffer* GfxDeviceNullHooks::CreateBuffer(GfxDeviceNull& device, const GfxBufferDesc& desc)
{
    // Allocation happens before the lock is taken, so the mutex covers only the list change.
    GfxBufferNull* buffer = KOLVI_NEW(GfxBufferNull, kMemGfxDevice)(desc);
    std::lock_guard<std::mutex> lock(device.m_BufferListMutex);
    device.LinkBuffer(buffer);
    return buffer;
}

void GfxDeviceNullHooks::InitializeBuffer(GfxDeviceNull& device, GfxBuffer* buffer, const void* data, uint32_t flags)
{
    GfxBufferNull* storage = static_cast<GfxBufferNull*>(buffer);
    // The copy always covers the whole buffer, so data must hold at least Size() bytes. Null data
    // leaves the contents alone.
    if (data != nullptr && storage->Size() != 0)
        std::memcpy(storage->Data(), data, storage->Size());
}

void GfxDeviceNullHooks::UpdateBuffer(GfxDeviceNull& device, GfxBuffer* buffer, const void* data, uint32_t flags)
{
    // Goes through the device's virtual operation, so a derived device's override also sees the
    // upload.
    device.InitializeBuffer(buffer, data, flags);
    DeviceFrameStats::Counters& counters = device.m_Stats.counters;
    // Targets are tested as bits, and the two tests are independent: a 256-byte buffer with both
    // bits set adds 256 bytes and one upload to each pair of counters.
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

void* GfxDeviceNullHooks::BeginBufferWrite(GfxDeviceNull& device, GfxBuffer* buffer, size_t offset, size_t size)
{
    GfxBufferNull* storage = static_cast<GfxBufferNull*>(buffer);
    // Subtracting after the offset check avoids the overflow that offset + size could cause. With
    // 100 bytes of storage, offset 60 and size 50 fail because 50 exceeds the 40 left, while
    // offset 60 and size 40 pass.
    if (storage == nullptr || offset > storage->Size() || size > storage->Size() - offset)
        return nullptr;
    return storage->Data() + offset;
}

void GfxDeviceNullHooks::DeleteBuffer(GfxDeviceNull& device, GfxBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    {
        // The inner scope drops the lock before the memory is freed. The buffer must be one that
        // CreateBuffer made, as the cast below relies on it.
        std::lock_guard<std::mutex> lock(device.m_BufferListMutex);
        device.UnlinkBuffer(buffer);
    }
    KolviDeleteImpl(static_cast<GfxBufferNull*>(buffer), kMemGfxDevice);
}

VertexDeclaration* GfxDeviceNullHooks::GetVertexDeclaration(GfxDeviceNull& device, const VertexChannelsInfo& channels)
{
    // The cache owns the declaration and destroys it with the device, so callers must not free it.
    return device.m_VertexDecls->GetVertexDeclaration(channels);
}

void GfxDeviceNullHooks::DrawBuffers(GfxDeviceNull& device, GfxBuffer* indexBuffer, uint32_t indexStride,
                                     GfxBuffer* const* vertexBuffers, const uint32_t* vertexStrides, int streamCount,
                                     const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* vertexDecl)
{
    // Without a declaration the draw is dropped whole and leaves no trace in the statistics.
    if (vertexDecl == nullptr)
        return;
    device.BeforeDrawCall();
    for (int i = 0; i < rangeCount; ++i)
    {
        const DrawBuffersRange& range = ranges[i];
        // Each range is recorded separately, but only the first passes true as the last argument:
        // three ranges give true, false, false. Without an index buffer the vertex count also
        // serves as the element count.
        device.AddDrawCallStats(range.topology, indexBuffer != nullptr ? range.indexCount : range.vertexCount,
                                range.vertexCount, range.instanceCount, i == 0);
    }
}

void GfxDeviceNullHooks::DrawNullGeometry(GfxDeviceNull& device, GfxPrimitiveType topology, int vertexCount,
                                          int instanceCount)
{
    device.BeforeDrawCall();
    // Counts must not be negative, since the cast would turn -1 into 4294967295.
    device.AddDrawCallStats(topology, static_cast<uint32_t>(vertexCount), static_cast<uint32_t>(vertexCount),
                            static_cast<uint32_t>(instanceCount), true);
}

void GfxDeviceNullHooks::DrawIndexedNullGeometry(GfxDeviceNull& device, GfxPrimitiveType topology,
                                                 GfxBuffer* indexBuffer, int indexCount, int instanceCount,
                                                 int baseVertex)
{
    if (indexBuffer == nullptr)
        return;
    device.BeforeDrawCall();
    // The caller gives no vertex count, so the index count stands in for it.
    device.AddDrawCallStats(topology, static_cast<uint32_t>(indexCount), static_cast<uint32_t>(indexCount),
                            static_cast<uint32_t>(instanceCount), true);
}

RenderSurfaceHandle GfxDeviceNullHooks::GetActiveRenderColorSurface(const GfxDeviceNull& device, int index)
{
    return index >= 0 && index < kMaxSupportedRenderTargets ? device.m_Targets.color[index] : RenderSurfaceHandle();
}

void GfxDeviceNullHooks::SetRenderTargets(GfxDeviceNull& device, const RenderTargetSetup& setup)
{
    // The colour loop runs only while nothing differs yet, so both setups have the same colorCount
    // when slots are compared. Binding the same colours and depth again is not counted as a
    // change; slots beyond colorCount are ignored.
    bool changed = setup.colorCount != device.m_Targets.colorCount || setup.depth != device.m_Targets.depth;
    for (int i = 0; i < setup.colorCount && !changed; ++i)
        changed = setup.color[i] != device.m_Targets.color[i];
    if (changed)
        ++device.m_Stats.counters.renderTargetChanges;
    // Stored after the comparison, which needs the previous targets, and stored even when no
    // change was counted.
    device.m_Targets = setup;
}

void GfxDeviceNullHooks::BeginFrame(GfxDeviceNull& device)
{
    device.m_InsideFrame = true;
}

void GfxDeviceNullHooks::EndFrame(GfxDeviceNull& device)
{
    device.m_InsideFrame = false;
}
