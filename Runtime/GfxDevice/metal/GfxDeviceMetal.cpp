/*
 * Creates and destroys the Metal graphics device and holds its caches. CreateMetalGfxDevice sets
 * up the platform and the capabilities, then constructs the device, which publishes itself in a
 * file-level pointer that the free functions read. The base class prepares the command context,
 * textures and read-back pool, and the derived class adds scratch buffers, state caches and the
 * back buffer's records. Render-pass formats are turned into small ids, and compute pipelines are
 * built on first request and kept. Destruction first waits for the GPU, then takes things apart so
 * that users of the scratch memory let go before it is deleted.
 */
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"

#include "Runtime/GfxDevice/GfxDeviceBackEnds.h"

#include "Runtime/Allocator/FixedSizeAllocator.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/metal/BufferMetal.h"
#include "Runtime/GfxDevice/metal/FrameTimingMetal.h"
#include "Runtime/GfxDevice/metal/GpuProgramMetal.h"
#include "Runtime/GfxDevice/metal/GraphicsCapsMetal.h"
#include "Runtime/GfxDevice/metal/HeapAllocatorMetal.h"
#include "Runtime/GfxDevice/metal/MetalClassTable.h"
#include "Runtime/GfxDevice/metal/MetalGlobals.h"
#include "Runtime/GfxDevice/metal/PixelFormatsMetal.h"
#include "Runtime/GfxDevice/metal/RenderSurfaceMetal.h"
#include "Runtime/GfxDevice/metal/TexturesMetal.h"
#include "Runtime/GfxDevice/metal/VertexDeclarationMetal.h"
#include "Runtime/GfxDevice/metal/VertexFormatsMetal.h"
#include "Runtime/GfxDevice/utilities/GfxDeviceStateCache.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/GfxDevice/Plugins.h"

#include "platform/metal/Device.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <new>

namespace
{
    // Set by the device's constructor and cleared by its destructor; null means there is no Metal
    // device.
    GfxDeviceMetal* s_CurrentMetalDevice = nullptr;

    void InitBackBufferRecord(RenderSurfaceMetal& record, bool isColor)
    {
        // The back buffer's records are not owned by the device, so its constructor and destructor
        // both reset them here. The textures are released before the fields that describe them are
        // set afresh.
        ReleaseSurfaceTextures(&record);
        record.stencil.ReleaseTextures();
        RenderSurfaceBaseInit(record, isColor);
        record.mipCount = 1;
        record.dim = kTexDim2D;
        record.backBuffer = true;
        record.useFlags = 0;
        record.drawableSource = nullptr;
    }

    bool ThreadedGraphicsMode()
    {
        const GfxThreadingMode mode = GetGfxThreadingMode();
        // A range test, so it depends on the order of the enumerators: a mode added between these
        // two counts as threaded.
        return mode >= kGfxThreadingModeThreadedClient && mode <= kGfxThreadingModeDirectWithNativeJobs;
    }
} // namespace

MetalRenderPassFormatKey::MetalRenderPassFormatKey()
{
    // Clears the padding along with the fields. The comparisons below look at raw bytes, so
    // leftover padding would make equal formats differ.
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
}

bool MetalRenderPassFormatKey::operator<(const MetalRenderPassFormatKey& o) const
{
    // Gives a consistent order for lookup, not a numeric one: on a little-endian CPU a 16-bit 256
    // sorts before 1, because its low byte comes first.
    return std::memcmp(this, &o, sizeof(*this)) < 0;
}

bool MetalRenderPassFormatKey::operator==(const MetalRenderPassFormatKey& o) const
{
    return std::memcmp(this, &o, sizeof(*this)) == 0;
}

bool MetalComputePipelineKey::operator<(const MetalComputePipelineKey& o) const
{
    // A field that affects the pipeline has to be compared here; otherwise two different keys
    // would count as equal and share one cached pipeline.
    if (function != o.function)
        return function < o.function;
    if (stageInputProgram != o.stageInputProgram)
        return stageInputProgram < o.stageInputProgram;
    if (vertexDeclaration != o.vertexDeclaration)
        return vertexDeclaration < o.vertexDeclaration;
    if (indexType != o.indexType)
        return indexType < o.indexType;
    if (firstVertexBufferIndex != o.firstVertexBufferIndex)
        return firstVertexBufferIndex < o.firstVertexBufferIndex;
    if (instanceShift != o.instanceShift)
        return instanceShift < o.instanceShift;
    return std::memcmp(strides, o.strides, sizeof(strides)) < 0;
}

// ---------------------------------------------------------------------------------
// GfxDeviceMetalBase

GfxDeviceMetalBase::GfxDeviceMetalBase(MemLabelId label)
    : GfxThreadableDevice(label), m_StateCaches(nullptr), m_Textures(nullptr), m_AsyncReadbackPool(nullptr)
{
    m_Context.SetDevice(this);
    m_Textures = KOLVI_NEW(TexturesMetal, label)();
    // Virtual calls made in a constructor do not reach a derived class, and the qualified names
    // make it plain that the base versions run.
    GfxDeviceMetalBase::ClearRandomWriteTargets();
    GfxDeviceMetalBase::InvalidateState();
    ResetFrameStats();
    m_Renderer = kGfxRendererMetal;
    m_IsThreadable = true;
    m_GlobalDepthBias = m_GlobalSlopeDepthBias = 0.0f;
    m_UserBackfaceMode = false;
    m_RenderStateDirty = true;
    // The derived constructor creates the frame semaphore with this count.
    m_MaxBufferedFrames = 4;
    m_ImplicitDepthFormat = kDepthFormatMin24bits_Stencil;
    m_Stereo.Initialize(this);
    m_Context.SetEncoderEndCallback(&GfxDeviceMetalBase::OnEncoderEnded, this);
    // 16 is the element size, which must hold an AsyncReadbackDataMetal; a static_assert beside
    // that class checks it.
    m_AsyncReadbackPool = KOLVI_NEW(FixedSizeAllocator, label)(16, label);
}

GfxDeviceMetalBase::~GfxDeviceMetalBase()
{
    m_Context.bufferBindings.ResetBindingTable();
    m_Context.bufferBindings.InvalidateBindings();
    KolviDeleteImpl(m_AsyncReadbackPool, m_MemoryLabel);
    DestroyClearShader();
    KolviDeleteImpl(m_Textures, m_MemoryLabel);
    m_Textures = nullptr;
}

void GfxDeviceMetalBase::OnEncoderEnded(void* device)
{
    // The context passes back the pointer registered in the constructor. The texture pointer is
    // tested because the destructor nulls it while the context still exists.
    GfxDeviceMetalBase* self = static_cast<GfxDeviceMetalBase*>(device);
    if (self->m_Textures != nullptr)
        self->m_Textures->FlushNativeTextureUpdates(self->m_Context);
}

void GfxDeviceMetalBase::DepthStencilKeySentinels::GetEmptyKey(DepthStencilKey& key)
{
    // The sentinels mark free and removed slots of the depth-stencil cache, so a real key must not
    // have either byte pattern.
    std::memset(static_cast<void*>(&key), 0xFE, sizeof(key));
}

void GfxDeviceMetalBase::DepthStencilKeySentinels::GetDeletedKey(DepthStencilKey& key)
{
    // Fills the whole key first, so the padding is defined too. The deleted key then differs from
    // the empty one in the bytes before the padding, 0xFF against 0xFE.
    GetEmptyKey(key);
    std::memset(static_cast<void*>(&key), 0xFF, offsetof(DepthStencilKey, padding));
}

// ---------------------------------------------------------------------------------
// GfxDeviceMetal

GfxDeviceMetal::GfxDeviceMetal(MemLabelId label)
    : GfxDeviceMetalBase(label), m_RenderPassFormats(kMemDynamicArray),
      m_DepthStencilStates(KOLVI_NEW(DepthStencilStateCache, label)(true)),
      m_VertexDeclarationCache(KOLVI_NEW(VertexDeclarationCacheMetal, label)(ThreadedGraphicsMode())),
      m_HeapAllocator(KOLVI_NEW(MetalHeapAllocator, label)())
{
    // Published before the rest is built, so that code called from this constructor can already
    // find the device.
    s_CurrentMetalDevice = this;
    m_StateCaches = KOLVI_NEW(GfxDeviceStateCache, label)();
    CreateMetalFrameSemaphore(m_MaxBufferedFrames);
    // Chunks of 4 MiB. Both scratch buffers share the list of retired chunks with the rings that
    // BufferMetal creates.
    m_GeneralScratch = KOLVI_NEW(MetalScratchBuffer, label)(0, 4194304, 16, 4, 0, &m_RetiredChunks);
    m_Context.bufferBindings.SetScratch(m_GeneralScratch);
    m_Context.bufferBindings.ResetConstantBuffers();
    // Private storage has no CPU address, so its contents can be written by the GPU alone.
    m_PrivateScratch =
        KOLVI_NEW(MetalScratchBuffer, label)(3, 4194304, 1, 1, mtl::ResourceStorageModePrivate, &m_RetiredChunks);
    InitBackBufferRecord(GetMetalBackBufferColor(), true);
    InitBackBufferRecord(GetMetalBackBufferDepth(), false);
    m_BackBufferColor = &GetMetalBackBufferColor();
    m_BackBufferDepth = &GetMetalBackBufferDepth();
    m_RenderPassFormats.reserve(16);
    CreateDefaultVertexBuffers();
    m_FrameTimingManager = KOLVI_NEW(FrameTimingManagerMetal, label)();
    // Comes last, so plug-ins hear of the device once its caches and buffers exist. The destructor
    // sends the matching event with 1 before it takes these apart.
    Plugins::InvokeGraphicsDeviceEvent(GetMetalDevice(), kGfxRendererMetal, 0);
}

GfxDeviceMetal::~GfxDeviceMetal()
{
    // Completion handlers refer to the device: let the submitted work finish first.
    FinishRenderPass(true);
    m_Context.Commit(kMetalCommitAndWaitCompleted);
    mtl::WaitGpuIdle();
    Plugins::InvokeGraphicsDeviceEvent(GetMetalDevice(), kGfxRendererMetal, 1);
    ReleaseDeviceBuffers();
    KolviDeleteImpl(m_VertexDeclarationCache, m_MemoryLabel);
    // The cache stores plain pointers, so the reference held on each state is released by hand
    // before the cache goes.
    m_DepthStencilStates->ForEachThenClear(
        [](mtl::DepthStencilState*& state)
        {
            if (state != nullptr)
                state->release();
        });
    KolviDeleteImpl(m_DepthStencilStates, m_MemoryLabel);
    KolviDeleteImpl(m_StateCaches, m_MemoryLabel);
    m_StateCaches = nullptr;
    // The bindings point into the general scratch buffer. They drop the scratch pointer and the
    // slices of their groups before that buffer is deleted below.
    m_Context.bufferBindings.ResetConstantBuffers();
    m_Context.bufferBindings.SetScratch(nullptr);
    for (int g = 0; g < 5; ++g)
        m_Context.bufferBindings.GetGroup(g).slice.Reset();
    KolviDeleteImpl(m_GeneralScratch, m_MemoryLabel);
    KolviDeleteImpl(m_PrivateScratch, m_MemoryLabel);
    m_GeneralScratch = m_PrivateScratch = nullptr;
    // If another device has been created since, the pointer refers to that one and must stay.
    if (s_CurrentMetalDevice == this)
        s_CurrentMetalDevice = nullptr;
    // Cast back to the type it was created with, so that the deletion works on the real class.
    KolviDeleteImpl(static_cast<FrameTimingManagerMetal*>(m_FrameTimingManager), m_MemoryLabel);
    m_FrameTimingManager = nullptr;
    m_ComputePipelines.clear();
    m_ComputeBuffers.clear();
    m_RenderPassFormatIds.clear();
    m_RenderPassFormats.clear();
    KolviDeleteImpl(m_HeapAllocator, m_MemoryLabel);
    m_HeapAllocator = nullptr;
    // The scratch buffers were given this list, so it is handled after they are gone. The GPU is
    // idle by now, hence true where PerFrameMaintenance passes false.
    ReleaseRetiredScratchChunks(m_RetiredChunks, true);
    m_Context.Shutdown();
    InitBackBufferRecord(GetMetalBackBufferColor(), true);
    InitBackBufferRecord(GetMetalBackBufferDepth(), false);
    DestroyMetalFrameSemaphore();
}

GfxDeviceMetal* GetGfxDeviceMetal()
{
    return s_CurrentMetalDevice;
}

GfxDeviceMetal* GetRealMetalGfxDevice()
{
    // The one Metal device is the real device whenever it exists (tests drive it directly).
    return s_CurrentMetalDevice;
}

GfxDevice* CreateMetalGfxDevice(const GfxDeviceOptions& options)
{
    LoadMetalClasses();
    MetalPlatformService& platform = MetalPlatformService::Get();
    platform.InitMainScreenRendering();
    mtl::Device* device = platform.MetalDevice();
    // Stored even when it is null, so the global agrees with the failure returned below.
    SetMetalDevice(device);
    if (device == nullptr)
        return nullptr;
    platform.PatchDescriptorProperties();
    // The capabilities are filled before the device exists, since its methods read them when they
    // choose formats and pipelines.
    InitializeMetalCaps(*device, options);
    // The object is built in place in memory aligned to 64 bytes. The constructor gets the same
    // label the memory was allocated with.
    void* memory = MemAlloc(sizeof(GfxDeviceMetal), 64, kMemGfxDevice, kAllocateOptionNone, __FILE__, __LINE__);
    GfxDeviceMetal* metal = new (memory) GfxDeviceMetal(kMemGfxDevice);
    metal->SetOptions(options);
    return metal;
}

mtl::CommandBuffer* KolviCurrentMTLCommandBuffer()
{
    GfxDeviceMetal* device = GetRealMetalGfxDevice();
    return device != nullptr ? device->GetContext().GetCommandBuffer(true) : nullptr;
}

void* InvokeInAutoreleasePool(void* object, void* (*function)(void*, void*), void* argument)
{
    // The pool is drained when this function returns, so an autoreleased object from the callee
    // must be retained if it is to outlive the call.
    mtl::AutoreleasePool pool;
    return function(object, argument);
}

namespace
{
    GfxDevice* CreateMetalBackEnd(const GfxDeviceOptions& options)
    {
        return CreateMetalGfxDevice(options);
    }
} // namespace

namespace
{
    // Adapts the free creation functions to the service interface through which other code reaches
    // the Metal back end.
    class MetalBackEnd : public MetalBackEndService
    {
      public:
        GfxDevice* CreateDevice(const GfxDeviceOptions& options) override { return CreateMetalBackEnd(options); }
        GpuProgram* CreateProgram(int programType, const uint8_t* data, size_t size) override
        {
            return CreateGpuProgramMetal(programType, data, size);
        }
    };
    MetalBackEnd s_MetalBackEnd;
} // namespace

void RegisterMetalGfxDevice()
{
    // The service is handed an address, which stays valid because the object is static.
    MetalBackEndService::Set(&s_MetalBackEnd);
}

// ---------------------------------------------------------------------------------
// GfxDeviceMetal's caches

uint16_t GfxDeviceMetal::UpdateRenderPassFormatId(const RenderTargetSetup& setup)
{
    // The key starts zeroed, so unused colour slots stay 0 and equal setups give identical bytes.
    MetalRenderPassFormatKey key;
    const GraphicsCapsMetal& caps = GetGraphicsCapsMetal();
    for (int i = 0; i < setup.colorCount && i < 8; ++i)
    {
        const RenderSurfaceBase* s = setup.color[i].object;
        key.colorFormats[i] = uint16_t(GetSurfacePixelFormat(s));
    }
    key.depthFormat = uint16_t(GetSurfacePixelFormat(setup.depth.object));
    const RenderSurfaceMetal* first = AsMetalSurface(setup.color[0].object);
    if (first != nullptr)
    {
        // The first colour surface decides the sample count. One with 4 samples and the
        // single-sampled flag counts as 1 on a GPU without memoryless targets and as 4 on a GPU
        // with them. Without colour the depth surface decides, and without either the count stays
        // 0.
        key.sampleCount = first->samples;
        if ((first->useFlags & kMetalSurfaceRenderSingleSampled) != 0 && !caps.memorylessRenderTargets)
            key.sampleCount = 1;
    }
    else if (setup.depth.object != nullptr)
        key.sampleCount = setup.depth.object->samples;
    key.colorCount = uint8_t(setup.colorCount);
    return GetRenderPassFormatId(key);
}

uint16_t GfxDeviceMetal::GetRenderPassFormatId(const MetalRenderPassFormatKey& key)
{
    auto found = m_RenderPassFormatIds.find(key);
    if (found != m_RenderPassFormatIds.end())
        return found->second;
    // The id is the index the format is about to get in the list: 0 for the first, 1 for the
    // second. Map and list must therefore grow together.
    const uint16_t id = uint16_t(m_RenderPassFormats.size());
    auto inserted = m_RenderPassFormatIds.emplace(key, id).first;
    // The list points at the key inside the map, which relies on the map leaving its entries in
    // place as it grows, as std::map does.
    m_RenderPassFormats.push_back(&inserted->first);
    return id;
}

const MetalRenderPassFormatKey* GfxDeviceMetal::GetRenderPassFormat(uint16_t id) const
{
    // An id that was never handed out gives null.
    return id < m_RenderPassFormats.size() ? m_RenderPassFormats[id] : nullptr;
}

mtl::ComputePipelineState* GfxDeviceMetal::GetComputePipeline(const MetalComputePipelineKey& key)
{
    auto found = m_ComputePipelines.find(key);
    if (found != m_ComputePipelines.end())
        return found->second.get();
    mtl::Device* device = GetMetalDevice();
    mtl::Ref<mtl::ComputePipelineDescriptor> d =
        mtl::NewObject<mtl::ComputePipelineDescriptor>(g_MTLComputePipelineDescriptorClass);
    // Falls back to building the descriptor directly when the class table yields no object. The
    // descriptors below follow the same pattern.
    if (!d)
        d = mtl::Make<mtl::ComputePipelineDescriptor>();
    d->computeFunction = mtl::Ref<mtl::Function>(key.function);
    const GraphicsCapsMetal& caps = GetGraphicsCapsMetal();
    if (caps.functionLabels && key.function != nullptr && !key.function->label().empty())
        d->label = key.function->label();
    // Needed when the compute function takes vertex attributes as stage input; the declaration
    // then says where each attribute lies.
    if (key.stageInputProgram != nullptr)
    {
        mtl::Ref<mtl::StageInputOutputDescriptor> si =
            mtl::NewObject<mtl::StageInputOutputDescriptor>(g_MTLStageInputOutputDescriptorClass);
        if (!si)
            si = mtl::Make<mtl::StageInputOutputDescriptor>();
        bool used[8] = {};
        const VertexDeclarationMetal* decl = static_cast<const VertexDeclarationMetal*>(key.vertexDeclaration);
        const GpuProgramMetal* program = key.stageInputProgram;
        for (int c = 0; c < kShaderChannelCount && decl != nullptr; ++c)
        {
            // Skips the channels the program does not read, so that their streams get no layout on
            // that account.
            if ((program->GetVertexInputChannelMask() & (1 << c)) == 0)
                continue;
            const ChannelInfo& ch = decl->GetChannels().channels[c];
            mtl::Ref<mtl::AttributeDescriptor> a =
                mtl::NewObject<mtl::AttributeDescriptor>(g_MTLAttributeDescriptorClass);
            if (!a)
                a = mtl::Make<mtl::AttributeDescriptor>();
            // Only the low four bits of the dimension count the components: 0x13 gives 3.
            a->format = GetMetalVertexFormat(ch.format, ch.dimension & 0xF);
            a->offset = ch.offset;
            // Streams occupy consecutive buffer slots: with a first index of 4, stream 2 is read
            // from slot 6.
            a->bufferIndex = key.firstVertexBufferIndex + ch.stream;
            const int location = program->GetAttributeLocation(c);
            if (location >= 0)
                si->attributes.setObject(a.get(), location);
            if (ch.stream < 8)
                used[ch.stream] = true;
        }
        for (int s = 0; s < 8; ++s)
        {
            // A stream gets a layout only if an attribute above uses it and its stride is not 255,
            // the value that excludes it.
            if (key.strides[s] == 255 || !used[s])
                continue;
            mtl::Ref<mtl::BufferLayoutDescriptor> l =
                mtl::NewObject<mtl::BufferLayoutDescriptor>(g_MTLBufferLayoutDescriptorClass);
            if (!l)
                l = mtl::Make<mtl::BufferLayoutDescriptor>();
            // Stride 0 means that every thread reads the same element: a constant step with rate 0
            // and a nominal stride of 16. A stride of 12 instead advances 12 bytes per thread, by
            // way of the index buffer when there is one.
            l->stride = key.strides[s] != 0 ? key.strides[s] : 16;
            l->stepFunction = key.strides[s] == 0  ? mtl::StepFunctionConstant
                              : key.indexType != 0 ? mtl::StepFunctionThreadPositionInGridXIndexed
                                                   : mtl::StepFunctionThreadPositionInGridX;
            l->stepRate = key.strides[s] == 0 ? 0 : 1;
            si->layouts.setObject(l.get(), key.firstVertexBufferIndex + s);
        }
        if (key.indexType != 0)
        {
            // Type 4 means 32-bit indices, any other non-zero value 16-bit. The index buffer sits
            // in the slot just before the first vertex buffer, such as 3 when that is 4, so the
            // first index must be at least 1 here.
            si->indexType = key.indexType == 4 ? mtl::IndexTypeUInt32 : mtl::IndexTypeUInt16;
            si->indexBufferIndex = key.firstVertexBufferIndex - 1;
        }
        d->stageInputDescriptor = si;
    }
    mtl::Ref<mtl::Error> error;
    mtl::Ref<mtl::ComputePipelineState> state;
    if (device != nullptr)
        state = caps.computePipelineDescriptors ? device->newComputePipelineStateWithDescriptor(*d, 0, nullptr, &error)
                                                : device->newComputePipelineStateWithFunction(key.function, &error);
    if (error)
    {
        char text[1024];
        std::snprintf(text, sizeof(text), "Metal: Error creating compute pipeline state: %s\n%s\n",
                      error->localizedDescription().c_str(), error->localizedFailureReason().c_str());
        LogPrintf("%s", text);
    }
    // Keys are compared by the function's address. The extra reference keeps that address from
    // being reused by another function while the entry exists.
    if (key.function != nullptr && key.stageInputProgram == nullptr)
        key.function->retain(); // the key's own reference
    // A failed creation is cached as null too, so the same key is neither compiled nor logged
    // again.
    m_ComputePipelines.emplace(key, state);
    return state.get();
}

BufferMetal* GfxDeviceMetal::FindComputeBuffer(uint32_t id) const
{
    auto found = m_ComputeBuffers.find(id);
    return found != m_ComputeBuffers.end() ? found->second : nullptr;
}

void GfxDeviceMetal::FlushRendering()
{
    FinishRendering();
}

void GfxDeviceMetal::CreateComputeConstantBuffers(int count, const uint32_t* sizes, uint32_t* outIds) {}

void GfxDeviceMetal::DestroyComputeConstantBuffers(int count, const uint32_t* ids) {}

void GfxDeviceMetal::RegisterComputeBuffer(uint32_t id, BufferMetal* buffer)
{
    // An id that is already present keeps its first buffer. BufferMetal::Release unregisters
    // before Initialize registers again, so a buffer that is initialized anew is entered afresh.
    m_ComputeBuffers.emplace(id, buffer);
}

void GfxDeviceMetal::UnregisterComputeBuffer(uint32_t id, BufferMetal* buffer)
{
    m_ComputeBuffers.erase(id);
}

mtl::DepthStencilState* GfxDeviceMetal::GetDepthStencilState(const DepthStencilKey& key)
{
    // The cache holds the reference to each state the lambda creates, and the destructor releases
    // it.
    return m_DepthStencilStates->Get(key, [](const DepthStencilKey& k) { return CreateMetalDepthStencilState(k); });
}

void GfxDeviceMetal::PerFrameMaintenance()
{
    m_GeneralScratch->Update();
    m_PrivateScratch->Update();
    // Metal heaps exist from system version 10 on, so there is nothing to collect before that.
    if (MetalOSAtLeast(10))
        m_HeapAllocator->CollectGarbage(false);
    // Passes false because the GPU may still be working on earlier frames here, unlike in the
    // destructor.
    ReleaseRetiredScratchChunks(m_RetiredChunks, false);
    m_Context.bufferBindings.ResetConstantBuffers();
}

VertexDeclaration* GfxDeviceMetal::GetVertexDeclaration(const VertexChannelsInfo& channels)
{
    return m_VertexDeclarationCache->GetVertexDeclaration(channels);
}

VertexDeclaration* GfxDeviceMetalBase::GetVertexDeclaration(const VertexChannelsInfo& channels)
{
    // Forwards to the real device when this object is not that device itself. The comparison with
    // this prevents endless recursion, and the result is then null.
    GfxDevice* real = GetRealGfxDeviceAlt();
    return real != nullptr && real != this ? real->GetVertexDeclaration(channels) : nullptr;
}

bool GfxDeviceMetalBase::RunInAutoreleasePool(bool (*run)(void* context), void* context)
{
    // Objects autoreleased during the callback are freed on return; the bool result does not
    // depend on them.
    mtl::AutoreleasePool pool;
    return run(context);
}
