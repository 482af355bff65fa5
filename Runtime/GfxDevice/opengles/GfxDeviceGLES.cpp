// The OpenGL ES device as a whole: creation and initialisation, destruction, state
// invalidation, plug-in brackets, frames and presentation, thread ownership, the
// render-state operations, viewport and scissor, and the single-pass stereo operations.
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

#include "Runtime/GfxDevice/GfxDeviceBackEnds.h"
#include "Runtime/GfxDevice/GpuFrameObject.h"

#include "Runtime/Core/Services/ShellServices.h"
#include "Runtime/GfxDevice/FrameTimingManager.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/opengles/BlitProgramGLES.h"
#include "Runtime/GfxDevice/opengles/DataBuffersGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"
#include "Runtime/GfxDevice/opengles/TextureIdMapGLES.h"
#include "Runtime/GfxDevice/opengles/VertexDeclarationGLES.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/GfxDevice/Plugins.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{
    // Indexed by context level, in the same order as the clamped table below, so a new level needs
    // a row at the same index in both and a wider range check in GetContextLevelName.
    const char* const kLevelNames[14] = {
        " <OpenGL>",        " <OpenGL ES 2.0>", " <OpenGL ES 3.0>", " <OpenGL ES 3.1>", " <OpenGL ES 3.1 AEP>",
        " <OpenGL ES 3.2>", " <OpenGL 3.2>",    " <OpenGL 3.3>",    " <OpenGL 4.0>",    " <OpenGL 4.1>",
        " <OpenGL 4.2>",    " <OpenGL 4.3>",    " <OpenGL 4.4>",    " <OpenGL 4.5>"};
    const char* const kClampedLevelNames[14] = {" <OpenGL>",
                                                " <OpenGL ES 2.0 (no extensions)>",
                                                " <OpenGL ES 3.0 (no extensions)>",
                                                " <OpenGL ES 3.1 (no extensions)>",
                                                " <OpenGL ES 3.1 AEP (no extensions)>",
                                                " <OpenGL ES 3.2 (no extensions)>",
                                                " <OpenGL 3.2 (no extensions)>",
                                                " <OpenGL 3.3 (no extensions)>",
                                                " <OpenGL 4.0 (no extensions)>",
                                                " <OpenGL 4.1 (no extensions)>",
                                                " <OpenGL 4.2 (no extensions)>",
                                                " <OpenGL 4.3 (no extensions)>",
                                                " <OpenGL 4.4 (no extensions)>",
                                                " <OpenGL 4.5 (no extensions)>"};

    // Set at the end of Init and cleared by the destructor of the device it points to; it holds no
    // ownership.
    GfxDeviceGLES* s_RealDeviceGLES = nullptr;

    // The native device pointer the plug-ins receive is the context level.
    void SendDeviceEvent(GfxDeviceGLES& device, int event)
    {
        Plugins::InvokeGraphicsDeviceEvent(device.GetNativeDevicePointer(), device.GetRenderer(), event);
    }
} // namespace

// Level 0 and values outside 1 to 13 give the plain " <OpenGL>" entry, so the tables are never
// read out of bounds. Level 2 gives " <OpenGL ES 3.0>", or its "(no extensions)" form when
// clamped.
const char* GetContextLevelName(int level, bool clamped)
{
    if (level <= 0 || level > 13)
        return kLevelNames[0];
    return clamped ? kClampedLevelNames[level] : kLevelNames[level];
}

// ---------------------------------------------------------------------------------
// GpuWriteTrackerGLES

uint32_t GpuWriteTrackerGLES::Bit(int kind)
{
    // The bits are not simply 1 shifted by kind: the sequence skips 0x10, so kind 3 is 0x8 and
    // kind 4 is 0x20. Go through Bit rather than shifting by hand. A kind out of range yields 0,
    // which adds nothing to a mask.
    static const uint32_t kBits[13] = {0x1,   0x2,   0x4,   0x8,   0x20,   0x40,  0x80,
                                       0x100, 0x200, 0x400, 0x800, 0x1000, 0x2000};
    return kind >= 0 && kind < 13 ? kBits[kind] : 0;
}

// Defers the barrier instead of issuing it: the kind is only marked pending, and FlushPending
// later covers all marked kinds in one call. Nothing is marked when a barrier of this kind was
// already issued at or after the write's epoch.
void GpuWriteTrackerGLES::RecordUse(uint64_t writeEpoch, int kind)
{
    if (lastIssued[kind] < writeEpoch)
        pending |= Bit(kind);
}

// Immediate counterpart of RecordUse, for one kind. If the last barrier of the kind was stamped 5,
// a write of epoch 5 is already covered and returns early, while a write of epoch 6 issues a new
// one.
void GpuWriteTrackerGLES::BarrierIfNeeded(ApiGLES& api, uint64_t writeEpoch, int kind)
{
    if (lastIssued[kind] >= writeEpoch)
        return;
    if (api.gl.glMemoryBarrier)
        api.gl.glMemoryBarrier(Bit(kind));
    // The barrier is stamped with the current epoch before the counter moves on. A write stamped
    // with the new value therefore compares as later than this barrier and asks for another.
    lastIssued[kind] = epoch;
    ++epoch;
    // The barrier just accounted for also covers uses of this kind that were still waiting, so the
    // next flush need not repeat it.
    pending &= ~Bit(kind);
}

// Merges the waiting kinds into a single glMemoryBarrier. With pending 0x5 and allowed 0x4, only
// 0x4 is issued and stamped; 0x1 stays pending for a later flush.
void GpuWriteTrackerGLES::FlushPending(ApiGLES& api)
{
    if (pending == 0)
        return;
    const uint32_t issue = pending & allowed;
    if (issue != 0 && api.gl.glMemoryBarrier)
        api.gl.glMemoryBarrier(issue);
    // Stamps only the kinds that were really part of this barrier; the held-back ones keep their
    // old stamp and so still count as uncovered.
    for (int k = 0; k < 13; ++k)
        if (issue & Bit(k))
        {
            lastIssued[k] = epoch;
            pending &= ~Bit(k);
        }
    ++epoch;
    // A narrowed mask holds for one flush only, since it is put back to the default here. The
    // early return for an empty pending set leaves a narrowed mask in place.
    allowed = 0x3C2F;
}

// ---------------------------------------------------------------------------------
// Creation and destruction

GfxDeviceGLES::GfxDeviceGLES(MemLabelId label) : GfxThreadableDevice(label)
{
    // The cache is told whether the threading mode is the threaded client or a higher one. It must
    // exist before Init, and the destructor drops it while the context is still up.
    m_VertexDecls.reset(new VertexDeclarationCacheGLES(GetGfxThreadingMode() >= kGfxThreadingModeThreadedClient));
    m_FrameTimingManager = new FrameTimingManager();
}

// Turns a renderer type into a context level and returns an initialised device, owned by the
// caller. An unknown renderer type leaves the level at none and gives null.
GfxDevice* GfxDeviceCreateGLES(int renderer, const GfxDeviceOptions& options)
{
    int level = kLevelNone;
    if (renderer == kGfxRendererOpenGLCore)
        level = kLevelCore45;
    else if (renderer == kGfxRendererOpenGLES3x)
        level = kLevelES32;
    else if (renderer == kGfxRendererOpenGLES20)
        level = kLevelES20;
    if (level == kLevelES32)
    {
        const int api = ShellServices::Get().SelectedRenderingAPI();
        // The shell's choices 2 to 5 map to levels 1 to 4: choice 3 becomes level 2, the OpenGL ES
        // 3.0 row of the name table. Other choices keep 3.2. When this lowers the level to ES 2.0,
        // Init also reports the ES 2.0 renderer type rather than the one asked for.
        if (api >= 2 && api <= 5)
            level = api - 1;
        // A project that dispatches compute kernels asks for OpenGL ES 3.1 over the shell's 3.0,
        // one that renders instanced stereo into texture arrays for 3.2.
        if (level == kLevelES30 && options.glesContextLevel == GlesContextRequest::kES31)
            level = kLevelES31;
        else if (level == kLevelES30 && options.glesContextLevel == GlesContextRequest::kES32)
            level = kLevelES32;
    }
    if (level == kLevelNone)
        return nullptr;
    GfxDeviceGLES* device = new GfxDeviceGLES(kMemGfxDevice);
    // Init works on a constructed device, so on failure the destructor has to cope with a partly
    // built one; m_Initialised tells it which steps to leave out.
    if (!device->Init(level, options))
    {
        delete device;
        return nullptr;
    }
    return device;
}

// The order matters: the master context comes before the entry points, the context manager before
// the first activation, and the activation before InvalidateState, which reads the current
// framebuffer and default vertex array. Plug-ins are told last, once the device is complete and
// registered.
bool GfxDeviceGLES::Init(int level, const GfxDeviceOptions& options)
{
    SetGfxContextLevelGLES(GfxContextLevelGLES(level));
    ShellServices::Get().InitializeMasterContextGLES();
    SetCurrentDeviceStateGLES(&m_State);
    // The renderer type, from the level asked for.
    m_Renderer = level == kLevelES20 ? kGfxRendererOpenGLES20
                                     : (IsDesktopLevelGLES(level) ? kGfxRendererOpenGLCore : kGfxRendererOpenGLES3x);
    // The framebuffer layer of each native context, from here on.
    m_Contexts.reset(new ContextManagerGLES(m_Api, *this));
    // Entry points, capabilities, tables (may lower the level).
    m_Api.Init(level, options);
    m_Level = level;
    SetCurrentApiGLES(&m_Api);
    m_State.api = &m_Api;
    SetComputeBufferRegistryGLES(this);
    // The master context becomes current in the framebuffer layer.
    m_State.Init(m_Api);
    // From here on GetCurrentFrameBuffer has something to return; it dereferences the manager's
    // current framebuffer without a check.
    ActivateGraphicsContext(ContextManagerGLES::kPlatformContext);
    const GraphicsCapsGLES& caps = GetGraphicsCapsGLES();
    LogPrintf("OPENGL LOG: Creating OpenGL%s%d.%d graphics device ; Context level %s ; Context handle %d\n",
              IsESLevelGLES(level) ? " ES " : " ", caps.majorVersion, caps.minorVersion,
              GetContextLevelName(level, options.forceClampedContext),
              int32_t(uint32_t(m_Api.GetNativeContextHandle())));
    // Brings the context in line with the cached state, so that later setters, which skip
    // unchanged values, start from a known point.
    InvalidateState();
    m_Initialised = true;
    m_GlobalDepthBias = m_GlobalSlopeDepthBias = 0.0f;
    m_UserBackfaceMode = false;
    m_RenderStateDirty = true;
    // Single-pass stereo (creates the two stereo constant buffers).
    m_Stereo.Initialize(this);
    // Shared buffers of the device layer.
    CreateDefaultVertexBuffers();
    // GLESBackEnd::CreateProgram returns null until this is set, so programs can be created only
    // from this point on.
    s_RealDeviceGLES = this;
    // Native plug-ins hear of the device.
    SendDeviceEvent(*this, 0);
    return true;
}

// Tears down in reverse dependency order. GL objects go while the master context is current,
// buffers return to their pool before the pool is destroyed, and the context is shut down only
// after its users are gone.
GfxDeviceGLES::~GfxDeviceGLES()
{
    ShellServices::Get().MakeMasterContextCurrentGLES();
    // Plug-ins hear of the shutdown while the device still works, so they can release their own
    // objects. A device whose Init did not finish never announced itself and sends nothing.
    if (m_Initialised)
        SendDeviceEvent(*this, 1);
    ReleaseDeviceBuffers();
    if (m_Blit)
        m_Blit->Destroy(*this);
    m_State.constantBuffers.ReleaseAll();
    // The map holds pool buffers, not owned objects, so each has to be handed back before
    // DataBufferPoolGLES::Destroy below.
    for (auto& entry : m_ComputeConstantBuffers)
        DataBufferPoolGLES::Get().Release(entry.second);
    m_ComputeConstantBuffers.clear();
    if (m_CounterBuffer)
        DataBufferPoolGLES::Get().Release(m_CounterBuffer);
    m_CounterBuffer = nullptr;
    DataBufferPoolGLES::Destroy();
    m_VertexDecls.reset();
    delete m_FrameTimingManager;
    m_FrameTimingManager = nullptr;
    // Sampler slots are filled on demand, with 0 meaning no object. Without sampler object
    // support, or before Init completed, there is nothing to delete.
    if (GetGraphicsCapsGLES().hasSamplerObjects && m_Initialised)
        for (uint32_t& sampler : m_State.samplers)
            if (sampler != 0)
                m_Api.DeleteSampler(sampler);
    TextureIdMapGLES::ClearAll();
    m_Contexts.reset();
    ShellServices::Get().ShutdownMasterContextGLES();
    // Compared with this so that destroying one device does not unregister another that has
    // registered since. The same holds for the real-device pointer below.
    if (GetComputeBufferRegistryGLES() == this)
        SetComputeBufferRegistryGLES(nullptr);
    if (s_RealDeviceGLES == this)
        s_RealDeviceGLES = nullptr;
    // The back-buffer records are this device's own copies of the shell's surfaces.
    for (RenderSurfaceBase** record : {&m_BackBufferColor, &m_BackBufferDepth})
    {
        if (*record != nullptr)
            DeallocRenderSurface(*record);
        *record = nullptr;
    }
}

GfxDeviceGLES* GetRealGfxDeviceGLES()
{
    return s_RealDeviceGLES;
}

// Needs a current context, because the manager's pointer is dereferenced unchecked. Code that may
// run without one asks the manager directly and tests for null, as InvalidateState does.
FrameBufferGLES& GfxDeviceGLES::GetCurrentFrameBuffer() const
{
    return *m_Contexts->GetCurrentFrameBuffer();
}

FrameBufferGLES* GetCurrentFrameBufferGLES(GfxDevice& device)
{
    // The renderer type is what makes the cast below valid. A device of another back end yields
    // null instead of being misread as this class.
    if (device.GetRenderer() != kGfxRendererOpenGLES20 && device.GetRenderer() != kGfxRendererOpenGLES3x &&
        device.GetRenderer() != kGfxRendererOpenGLCore)
        return nullptr;
    return static_cast<GfxDeviceGLES&>(device).GetContextManager().GetCurrentFrameBuffer();
}

BlitProgramGLES& GfxDeviceGLES::GetBlitProgram()
{
    // Built on first use, so a device that never blits pays nothing. The destructor calls Destroy
    // on it only if it was created.
    if (!m_Blit)
    {
        m_Blit.reset(new BlitProgramGLES());
        m_Blit->Create(*this, 1, false);
    }
    return *m_Blit;
}

// ---------------------------------------------------------------------------------
// The device as a whole

void GfxDeviceGLES::InvalidateState()
{
    GfxThreadableDevice::InvalidateState();
    m_State.builtinMatricesDirty = true;
    m_WorldChanged = true;
    m_TransformDirtyBits = 3;
    // May be null when no context is current; an empty handle then stands for the default
    // framebuffer and the framebuffer's own invalidation is skipped.
    FrameBufferGLES* fb = m_Contexts->GetCurrentFrameBuffer();
    m_State.Reset(fb ? fb->GetDefaultFramebuffer() : HandleGLES(), m_Contexts->GetDefaultVertexArray());
    // Reset has just rewritten the cached flip, so the winding is sent again from the two flags.
    // The rule is the same wherever it is set: equal flags give GL_CW, different flags GL_CCW.
    m_Api.gl.glFrontFace(m_State.frontFaceFlipped == m_UserBackfaceMode ? GL_CW : GL_CCW);
    SetSRGBWrite(m_State.requestedSRGBWrite);
    if (m_CurrentProgram)
        m_CurrentProgram->RequestRebind();
    if (fb)
        fb->InvalidateState();
}

// Lighter than InvalidateState: the state cache is not reset as a whole. Only the front face,
// scissor and sRGB write are put back, along with the matrix marks, the program and the
// framebuffer.
void GfxDeviceGLES::InvalidateStateAfterPresent()
{
    GfxThreadableDevice::InvalidateState();
    m_State.builtinMatricesDirty = true;
    m_WorldChanged = true;
    m_TransformDirtyBits = 3;
    // Cleared before glFrontFace, as the winding is worked out from it: with the user back-face
    // mode off this gives GL_CW, with it on GL_CCW.
    m_State.frontFaceFlipped = false;
    m_Api.gl.glFrontFace(m_State.frontFaceFlipped == m_UserBackfaceMode ? GL_CW : GL_CCW);
    DisableScissor();
    SetSRGBWrite(m_State.requestedSRGBWrite);
    if (m_CurrentProgram)
        m_CurrentProgram->RequestRebind();
    if (FrameBufferGLES* fb = m_Contexts->GetCurrentFrameBuffer())
        fb->InvalidateState();
}

void GfxDeviceGLES::BeforePluginRender()
{
    // The plug-in draws with its own GL calls and bypasses the device's draw path, so the
    // framebuffer has to be made ready for it here.
    GetCurrentFrameBuffer().PrepareForDraw();
    CheckErrorGLES(&m_Api, "OPENGL NATIVE PLUG-IN ERROR", "Runtime/GfxDevice/opengles/GfxDeviceGLES", __LINE__);
}

void GfxDeviceGLES::AfterPluginRender()
{
    // Checked before InvalidateState, whose own GL calls would otherwise blur which side raised an
    // error.
    CheckErrorGLES(&m_Api, "OPENGL NATIVE PLUG-IN ERROR", "Runtime/GfxDevice/opengles/GfxDeviceGLES", __LINE__);
    // A plug-in can change any GL state behind the cache. Without this, later setters would
    // compare against stale records and skip calls that are needed.
    InvalidateState();
}

void* GfxDeviceGLES::GetNativeDevicePointer()
{
    // The level number is carried in the pointer's value; there is no object behind it, so it must
    // never be dereferenced.
    return reinterpret_cast<void*>(intptr_t(m_Level));
}

void GfxDeviceGLES::BeginFrame()
{
    m_InsideFrame = true;
    m_RenderStateDirty = true;
    GetCurrentFrameBuffer().BeginFrame();
}

void GfxDeviceGLES::EndFrame()
{
    GetCurrentFrameBuffer().InvalidateDefaultDepth(true);
    // Moves on the frame number that BeginGpuObjectUse stamps and IsFencePassed compares with, so
    // this has to run once per frame.
    DataBufferPoolGLES::Get().AdvanceFrame();
    m_InsideFrame = false;
    m_RenderStateDirty = true;
}

// Framebuffer and vertex array objects are not shared between GL contexts, so the cache is reset
// to the defaults of the context just made current. The current program is per-context state as
// well, hence the rebind request at the end.
void GfxDeviceGLES::ActivateGraphicsContext(ContextHandleGLES context)
{
    ContextStateGLES* state = m_Contexts->MakeCurrent(context);
    m_State.Reset(state->frameBuffer->GetDefaultFramebuffer(), state->defaultVertexArray);
    SetSRGBWrite(m_State.requestedSRGBWrite);
    ProcessPendingMipSurfaces();
    state->frameBuffer->Activate();
    if (m_CurrentProgram)
        m_CurrentProgram->RequestRebind();
}

bool GfxDeviceGLES::IsValid() const
{
    return true;
}

bool GfxDeviceGLES::IsValidState()
{
    return true;
}

void GfxDeviceGLES::FlushCommands() {}

void GfxDeviceGLES::PresentFrame()
{
    // A target nothing drew on this frame is presented cleared, as chosen.
    GetCurrentFrameBuffer().SettleOwedClear();
    if (GetGraphicsCaps().needsClearBeforePresent)
    {
        FrameBufferGLES& fb = GetCurrentFrameBuffer();
        // The default setup has to be bound first, or the clear would land on whichever target was
        // used last.
        fb.SetRenderTargets(fb.GetDefaultSetup());
        fb.PrepareForDraw(true);
        ClearBuffersGLES(true, false, false, ColorRGBAf(0, 0, 0, 1), 0, 1.0f);
    }
    FrameStatsGLES stats;
    // The counters are copied into a plain record, which keeps the shell independent of the
    // device's own statistics types.
    const DeviceFrameStats::Counters& c = m_Stats.counters;
    stats.drawCalls = c.drawCalls;
    stats.batches = c.batches;
    stats.triangles = c.triangles;
    stats.vertices = c.vertices;
    stats.renderTargetChanges = c.renderTargetChanges;
    stats.setPassCalls = uint32_t(c.setPassCalls);
    ShellServices::Get().PresentFrameGLES(stats);
}

// On a lost context, the buffer pool is told first, then resources are reloaded, and the old
// framebuffer layers are released before the platform context is activated again. The state is
// invalidated whether or not the context was lost, and the result is always true.
bool GfxDeviceGLES::HandleInvalidState()
{
    if (ShellServices::Get().QueryContextLostGLES())
    {
        DataBufferPoolGLES::Get().OnContextLost();
        ReloadGfxResources(kGfxReloadRenderTextures | kGfxReloadShaders | kGfxReloadTextures);
        m_Contexts->ReleaseAll();
        ActivateGraphicsContext(ContextManagerGLES::kPlatformContext);
    }
    InvalidateState();
    return true;
}

void GfxDeviceGLES::FinishRendering()
{
    m_Api.Submit(0);
}

void GfxDeviceGLES::FlushRendering()
{
    m_Api.Submit(1);
}

void GfxDeviceGLES::AcquireThreadOwnership()
{
    ShellServices::Get().AcquireThreadOwnershipGLES();
}

void GfxDeviceGLES::ReleaseThreadOwnership()
{
    // Submitted before ownership is given up, because GL calls are valid only on the thread that
    // holds the context.
    if (IsValidState())
        m_Api.Submit(0);
    ShellServices::Get().ReleaseThreadOwnershipGLES();
}

// Stamps the object with the buffer pool's current frame.
void GfxDeviceGLES::BeginGpuObjectUse(GpuFrameObject* object, uint32_t, uint32_t)
{
    // Without a pool the stamp is 0. IsFencePassed reports every fence as passed in that case, so
    // such an object is never waited for.
    if (object != nullptr)
        object->lastUse.store(DataBufferPoolGLES::Exists() ? DataBufferPoolGLES::Get().GetCurrentFrame() : 0);
}

void GfxDeviceGLES::ReleaseGpuObjectResource(GpuFrameObject*) {}

bool GfxDeviceGLES::IsFencePassed(uint64_t fence) const
{
    if (!DataBufferPoolGLES::Exists())
        return true;
    const DataBufferPoolGLES& pool = DataBufferPoolGLES::Get();
    // With completed frame 5 and current frame 7, fences up to 5 have passed, while 6 and 7 have
    // not. Fence 8 is beyond any frame the pool has reached and counts as passed, so nobody waits
    // on it.
    return pool.GetCompletedFrame() >= fence || fence > pool.GetCurrentFrame();
}

// ---------------------------------------------------------------------------------
// Render state

DeviceBlendState* GfxDeviceGLES::CreateBlendState(const GfxBlendState& state)
{
    // Records are found or created in the state cache, which keeps them; equal descriptions can
    // share one. The const is dropped only to fit the interface, and callers must not change or
    // delete the record.
    return const_cast<DeviceBlendStateGLES*>(m_State.FindOrCreateBlend(state));
}

DeviceDepthState* GfxDeviceGLES::CreateDepthState(const GfxDepthState& state)
{
    return const_cast<DeviceDepthStateGLES*>(m_State.FindOrCreateDepth(state));
}

DeviceStencilState* GfxDeviceGLES::CreateStencilState(const GfxStencilState& state)
{
    return const_cast<DeviceStencilStateGLES*>(m_State.FindOrCreateStencil(state));
}

DeviceRasterState* GfxDeviceGLES::CreateRasterState(const GfxRasterState& state)
{
    return const_cast<DeviceRasterStateGLES*>(m_State.FindOrCreateRaster(state));
}

// The applied record depends on the render target as well as on the request, so the same state can
// give different results after a target change. Null leaves the current blend state alone.
void GfxDeviceGLES::SetBlendState(const DeviceBlendState* state)
{
    const DeviceBlendStateGLES* record = static_cast<const DeviceBlendStateGLES*>(state);
    if (record == nullptr)
        return;
    const FrameBufferGLES& fb = GetCurrentFrameBuffer();
    // A pending setup is preferred because it is the one the next draw will use; the active one
    // may be about to be replaced.
    const RenderTargetSetup& active = fb.HasPending() ? fb.GetPendingSetup() : fb.GetActiveSetup();
    const RenderSurfaceBase* first = active.colorCount > 0 ? active.color[0].object : nullptr;
    // A first colour target without storage has nothing to write to, so a copy of the request with
    // every write mask at 0 is used. The rest of the blend description is kept, and the cache
    // supplies the matching record.
    if (first != nullptr && (first->flags & kSurfaceFlagNoStorage))
    {
        GfxBlendState noColor = record->sourceState;
        for (GfxBlendState::RenderTarget& t : noColor.renderTarget)
            t.writeMask = 0;
        record = m_State.FindOrCreateBlend(noColor);
    }
    else if (record->sourceState.renderTarget[0].writeMask == 0)
        record = m_State.noColorWriteState;
    m_State.ApplyBlendState(record, GetActiveRenderTargetCount());
}

void GfxDeviceGLES::SetDepthState(const DeviceDepthState* state)
{
    const DeviceDepthStateGLES* record = static_cast<const DeviceDepthStateGLES*>(state);
    const FrameBufferGLES& fb = GetCurrentFrameBuffer();
    const RenderTargetSetup& active = fb.HasPending() ? fb.GetPendingSetup() : fb.GetActiveSetup();
    // Without depth storage the requested tests and writes have no meaning, so the shared no-depth
    // record replaces the request. As with blending, a pending setup wins over the active one.
    if (active.depth.object != nullptr && (active.depth.object->flags & kSurfaceFlagNoStorage))
        record = m_State.noDepthState;
    m_State.ApplyDepthState(record);
}

void GfxDeviceGLES::SetStencilState(const DeviceStencilState* state, int stencilRef)
{
    m_State.ApplyStencilState(static_cast<const DeviceStencilStateGLES*>(state), stencilRef);
    m_StencilRef = stencilRef;
}

void GfxDeviceGLES::SetRasterState(const DeviceRasterState* state)
{
    const DeviceRasterStateGLES* record = static_cast<const DeviceRasterStateGLES*>(state);
    // Null means apply the last request again, which SetForceCullMode relies on after changing its
    // override. If nothing was ever requested or applied, the call does nothing.
    if (record == nullptr)
        record = m_State.requestedRaster != nullptr ? m_State.requestedRaster : m_State.currentRaster;
    if (record == nullptr)
        return;
    // The unmodified request is remembered, not the adjusted record built below. With a state bias
    // of 1 and a global bias of 2, 3 is applied; re-applying starts from 1 again and gives 3, not
    // 5.
    m_State.requestedRaster = record;
    if (m_GlobalDepthBias != 0.0f || m_GlobalSlopeDepthBias != 0.0f || m_ForceCullMode != -1)
    {
        GfxRasterState changed = record->sourceState;
        changed.depthBias += m_GlobalDepthBias;
        changed.slopeScaledDepthBias += m_GlobalSlopeDepthBias;
        // -1 stands for no override, and the state's own cull mode is then kept.
        if (m_ForceCullMode != -1)
            changed.cullMode = m_ForceCullMode;
        record = m_State.FindOrCreateRaster(changed);
    }
    m_State.ApplyRasterState(record);
}

bool GfxDeviceGLES::GetSRGBWrite()
{
    return false;
}

void GfxDeviceGLES::SetWireframe(bool) {}

bool GfxDeviceGLES::GetWireframe() const
{
    return false;
}

void GfxDeviceGLES::SetInvertProjectionMatrix(bool) {}

void GfxDeviceGLES::SetSRGBWrite(bool enable)
{
    // The request is remembered even where sRGB textures are unsupported, since InvalidateState
    // and ActivateGraphicsContext pass it in again.
    m_State.requestedSRGBWrite = enable;
    if (GetGraphicsCaps().hasSRGBTextures && m_State.appliedSRGBWrite != int(enable))
        m_State.appliedSRGBWrite = int(enable);
}

void GfxDeviceGLES::SetUserBackfaceMode(bool enable)
{
    if (m_UserBackfaceMode == enable)
        return;
    m_UserBackfaceMode = enable;
    m_RenderStateDirty = true;
    m_Api.gl.glFrontFace(enable == m_State.frontFaceFlipped ? GL_CW : GL_CCW);
}

void GfxDeviceGLES::SetForceCullMode(int cullMode)
{
    if (m_ForceCullMode == cullMode)
        return;
    m_ForceCullMode = cullMode;
    m_RenderStateDirty = true;
    // Re-applies the last requested raster state so that the override, or its removal, takes
    // effect at once.
    SetRasterState(nullptr);
}

void GfxDeviceGLES::BlendBarrier()
{
    // A barrier between overlapping advanced blend draws is needed only where the hardware does
    // not keep them coherent by itself; elsewhere this costs nothing.
    if (GetGraphicsCaps().supportsAdvancedBlendOps && !GetGraphicsCaps().supportsAdvancedBlendOpsCoherent &&
        m_Api.gl.glBlendBarrier)
        m_Api.gl.glBlendBarrier();
}

void GfxDeviceGLES::SetWorldMatrix(const Matrix4x4f& matrix)
{
    GfxThreadableDevice::SetWorldMatrix(matrix);
    // Also one of the marks ViewMatrixSetChangesNothing requires to be standing.
    m_WorldChanged = true;
}

namespace
{
    // Bitwise differences of 64-byte matrices, gathered without a branch: the view-set check
    // below compares thirteen of them each time, and all are equal when it pays.
    class MatrixBitsDiff
    {
      public:
        // Differences pile up by OR, so one differing bit in any pair makes None false for good.
        // Being bitwise, it treats 0.0 and -0.0 as different, which at worst causes a redundant
        // set. The pointers need no alignment.
        void Add(const void* a, const Matrix4x4f& b)
        {
            const auto* x = static_cast<const unsigned char*>(a);
            const auto* y = reinterpret_cast<const unsigned char*>(b.m_Data);
#if defined(__SSE2__)
            const __m128i d0 = _mm_xor_si128(Load(x), Load(y));
            const __m128i d1 = _mm_xor_si128(Load(x + 16), Load(y + 16));
            const __m128i d2 = _mm_xor_si128(Load(x + 32), Load(y + 32));
            const __m128i d3 = _mm_xor_si128(Load(x + 48), Load(y + 48));
            m_Bits = _mm_or_si128(m_Bits, _mm_or_si128(_mm_or_si128(d0, d1), _mm_or_si128(d2, d3)));
#else
            for (int i = 0; i < 64; i += 8)
            {
                uint64_t p, q;
                std::memcpy(&p, x + i, 8);
                std::memcpy(&q, y + i, 8);
                m_Bits |= p ^ q;
            }
#endif
        }
        bool None() const
        {
#if defined(__SSE2__)
            // Each of the 16 accumulated bytes equal to zero sets one mask bit, so 0xFFFF means no
            // byte differed.
            return _mm_movemask_epi8(_mm_cmpeq_epi8(m_Bits, _mm_setzero_si128())) == 0xFFFF;
#else
            return m_Bits == 0;
#endif
        }

      private:
#if defined(__SSE2__)
        static __m128i Load(const unsigned char* p)
        {
            return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        }
        __m128i m_Bits = _mm_setzero_si128();
#else
        uint64_t m_Bits = 0;
#endif
    };
} // namespace

// Lets SetViewMatrix skip its work when repeating it would leave values and marks exactly as they
// are. Any doubt returns false, which costs only the normal path.
bool GfxDeviceGLES::ViewMatrixSetChangesNothing(const Matrix4x4f& matrix) const
{
    // Every mark the set makes must still be standing: nothing was uploaded or reset since.
    if (!m_LastViewSet.valid || m_SinglePassStereo != 0 || !m_WorldChanged || !m_WorldViewStale ||
        (m_TransformDirtyBits & 1) == 0 || !m_BuiltinParamValues.IsDirty())
        return false;
    // Every value it writes must be there bit for bit. The same view and projection give
    // the same inverse and product, so the recorded ones stand for what it would compute;
    // the device's own copies are compared because anyone may have written them since.
    const ViewMatrixRecord& last = m_LastViewSet;
    const BuiltinShaderParamValues& values = m_BuiltinParamValues;
    MatrixBitsDiff diff;
    diff.Add(matrix.m_Data, last.view);
    // A view set leaves the world matrix at identity, so a different world matrix set since then
    // has to defeat the shortcut.
    diff.Add(m_WorldMatrix.m_Data, Matrix4x4f::identity);
    diff.Add(values.GetMatrixParam(kShaderMatView).m_Data, last.view);
    diff.Add(values.GetMatrixParam(kShaderMatInvView).m_Data, last.inverse);
    diff.Add(values.GetMatrixParam(kShaderMatProj).m_Data, last.projection);
    diff.Add(values.GetMatrixParam(kShaderMatViewProj).m_Data, last.viewProjection);
    // The mono stereo rows and the constant buffer they are uploaded to.
    const uint8_t* block = m_Stereo.GetBlockByIndex(0);
    diff.Add(block + StereoSupportExt::kRowView, last.view);
    diff.Add(block + StereoSupportExt::kRowInvView, last.inverse);
    diff.Add(block + StereoSupportExt::kRowViewProjection, last.viewProjection);
    const ConstantBufferGLES* buffer =
        m_StereoBuffers[0] >= 0 ? m_State.constantBuffers.Get(m_StereoBuffers[0]) : nullptr;
    // With no buffer there is no uploaded copy to compare. A shadow too short to hold the last row
    // fails the check rather than being read past its end.
    if (buffer != nullptr)
    {
        const size_t end = size_t(StereoSupportExt::kRowViewProjection) + sizeof(Matrix4x4f::m_Data);
        if (buffer->shadow.size() < end)
            return false;
        diff.Add(buffer->shadow.data() + StereoSupportExt::kRowView, last.view);
        diff.Add(buffer->shadow.data() + StereoSupportExt::kRowInvView, last.inverse);
        diff.Add(buffer->shadow.data() + StereoSupportExt::kRowViewProjection, last.viewProjection);
    }
    return diff.None();
}

void GfxDeviceGLES::SetViewMatrix(const Matrix4x4f& matrix)
{
    if (ViewMatrixSetChangesNothing(matrix))
        return;
    GfxThreadableDevice::SetViewMatrix(matrix);
    m_WorldChanged = true;
    m_Stereo.AfterSetViewMatrix();
    const BuiltinShaderParamValues& values = m_BuiltinParamValues;
    // Recorded after the base class and the stereo part have run, so the inverse and product are
    // the ones really stored. In a stereo mode the record is marked invalid, because the check
    // compares only the mono rows.
    m_LastViewSet.view = values.GetMatrixParam(kShaderMatView);
    m_LastViewSet.inverse = values.GetMatrixParam(kShaderMatInvView);
    m_LastViewSet.projection = values.GetMatrixParam(kShaderMatProj);
    m_LastViewSet.viewProjection = values.GetMatrixParam(kShaderMatViewProj);
    m_LastViewSet.valid = m_SinglePassStereo == 0;
}

void GfxDeviceGLES::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    GfxThreadableDevice::SetProjectionMatrix(matrix);
    m_Stereo.AfterSetProjectionMatrix();
}

void GfxDeviceGLES::UpdateViewProjectionMatrix()
{
    GfxThreadableDevice::UpdateViewProjectionMatrix();
    // Sets both transform marks; the low one is the bit ViewMatrixSetChangesNothing tests.
    m_TransformDirtyBits |= 3;
    m_Stereo.AfterUpdateViewProjection();
}

void GfxDeviceGLES::SetFrontFaceFlip(bool flip)
{
    if (m_State.frontFaceFlipped == flip)
        return;
    m_State.frontFaceFlipped = flip;
    // A mirrored object under a mirrored view (the user back-face mode) winds as drawn.
    m_Api.gl.glFrontFace(flip == m_UserBackfaceMode ? GL_CW : GL_CCW);
}

// ---------------------------------------------------------------------------------
// Viewport and scissor

RectInt GfxDeviceGLES::GetViewport() const
{
    return m_Viewport;
}

bool GfxDeviceGLES::IsScissorEnabled() const
{
    return m_State.scissorEnabled;
}

RectInt GfxDeviceGLES::GetScissorRect() const
{
    return m_Scissor;
}

void GfxDeviceGLES::SetViewport(const RectInt& rect)
{
    m_Viewport = rect;
    m_State.viewport = rect;
    // In stereo mode 1 the rectangle is only recorded here; ApplyViewport is the path that sends
    // one to the framebuffer without touching the recorded value.
    if (m_SinglePassStereo != 1)
        GetCurrentFrameBuffer().SetViewport(rect);
}

// Setting a rectangle also turns the test on, so there is no separate enable step. The cached flag
// avoids repeating the GL call.
void GfxDeviceGLES::SetScissorRect(const RectInt& rect)
{
    if (!m_State.scissorEnabled)
    {
        m_Api.Enable(kGLCapScissorTest);
        m_State.scissorEnabled = true;
    }
    m_Scissor = rect;
    m_State.scissor = rect;
    GetCurrentFrameBuffer().SetScissor(rect);
}

void GfxDeviceGLES::DisableScissor()
{
    if (m_State.scissorEnabled)
    {
        m_Api.Disable(kGLCapScissorTest);
        m_State.scissorEnabled = false;
    }
}

// ---------------------------------------------------------------------------------
// Single-pass stereo

void GfxDeviceGLES::ApplyViewport(const RectInt& rect)
{
    GetCurrentFrameBuffer().SetViewport(rect);
}

void GfxDeviceGLES::EnableScissor()
{
    if (!m_State.scissorEnabled)
        m_State.scissorEnabled = true;
}

void GfxDeviceGLES::ApplyScissor(const RectInt& rect)
{
    // Passes the rectangle on without storing it, so GetScissorRect still returns the one given to
    // SetScissorRect.
    GetCurrentFrameBuffer().SetScissor(rect);
}

void GfxDeviceGLES::SetActiveEye(int eyeIndex, bool keepGlobals)
{
    // Uploads the constant buffers for the given eye, so changes meant for that eye have to be
    // made before this call.
    m_State.constantBuffers.Flush(m_Api, eyeIndex, keepGlobals);
}

void GfxDeviceGLES::CreateStereoBuffer(int blockIndex, int nameID, uint32_t size, const void* initialData)
{
    if (blockIndex < 0 || blockIndex > 1)
        return;
    // The key joins size and name, so two blocks of the same name but different size are separate
    // buffers. The index returned is what the update methods below use; block indices other than 0
    // and 1 are ignored.
    m_StereoBuffers[blockIndex] = m_State.constantBuffers.FindOrCreate(
        ConstantBufferListGLES::MakeKey(size, uint32_t(nameID)), initialData, size);
}

void GfxDeviceGLES::UpdateStereoBlock(int blockIndex, const void* block)
{
    if (blockIndex >= 0 && blockIndex <= 1)
        m_State.constantBuffers.Update(m_StereoBuffers[blockIndex], 0, block, kStereoBlockSize);
}

void GfxDeviceGLES::UpdateStereoMatrix(int blockIndex, uint32_t byteOffset, const Matrix4x4f& matrix)
{
    if (blockIndex >= 0 && blockIndex <= 1)
        m_State.constantBuffers.Update(m_StereoBuffers[blockIndex], byteOffset, matrix.m_Data, 64);
}

void GfxDeviceGLES::UpdateStereoVector(int blockIndex, uint32_t byteOffset, const float vector[4])
{
    if (blockIndex >= 0 && blockIndex <= 1)
        m_State.constantBuffers.Update(m_StereoBuffers[blockIndex], byteOffset, vector, 16);
}

void GfxDeviceGLES::DrawStereo(const StereoDrawArgs& args, int instanceShift)
{
    uint32_t maxVertex = 0;
    // Takes the largest vertex count of the ranges: counts of 4, 36 and 12 give 36, and no ranges
    // give 0.
    for (int i = 0; i < args.rangeCount; ++i)
        maxVertex = std::max(maxVertex, args.ranges[i].vertexCount);
    // Any index stride other than 4 is treated as 2. The shift only matters as zero or not zero
    // here; its size is not passed on.
    DrawBufferRangesGLES(args.indexBuffer, args.indexStride == 4 ? 4 : 2, args.vertexBuffers, args.vertexStrides,
                         args.streamCount, args.ranges, args.rangeCount, args.vertexDecl, maxVertex,
                         instanceShift != 0);
}

// ---------------------------------------------------------------------------------
// Registration

namespace
{
    class GLESBackEnd : public GLESBackEndService
    {
      public:
        GfxDevice* CreateDevice(int renderer, const GfxDeviceOptions& options) override
        {
            return GfxDeviceCreateGLES(renderer, options);
        }
        GpuProgram* CreateProgram(int, const uint8_t* data, size_t size, GpuProgramCreationOutput& output) override
        {
            // Compiling needs the API object of an initialised device, so without one no program
            // is made.
            GfxDeviceGLES* device = GetRealGfxDeviceGLES();
            if (device == nullptr)
                return nullptr;
            // The source is copied with its explicit size, so it need not end in a zero byte.
            return new GlslGpuProgramGLES(device->GetApi(),
                                          std::string(reinterpret_cast<const char*>(data), data ? size : 0), output);
        }
        bool AcceptsProgramType(int programType) override
        {
            const GraphicsCapsGLES& caps = GetGraphicsCapsGLES();
            // The accepted types come from the capabilities, so the answer depends on the context
            // that was detected.
            for (int i = 0; i < caps.gpuProgramTypeCount; ++i)
                if (caps.gpuProgramTypes[i] == programType)
                    return true;
            return false;
        }
    };
    GLESBackEnd s_GLESBackEnd;
} // namespace

void RegisterGfxDeviceGLES()
{
    // Registers a static object by address; it lives as long as the program, so the service never
    // has to free it.
    GLESBackEndService::Set(&s_GLESBackEnd);
}
