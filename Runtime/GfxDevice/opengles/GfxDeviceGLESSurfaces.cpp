// Render surfaces of the OpenGL ES device: creation of their GL storage (textures or
// render buffers, multisampled, separate stencil), aliases sharing one reference count,
// resolves, discards, render-target selection, clears, the back buffer, and the entry
// points through which the shell wraps its own GL objects as engine surfaces.
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

#include "Runtime/Core/Services/XRService.h"

#include "Runtime/GfxDevice/opengles/BlitProgramGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"
#include "Runtime/GfxDevice/opengles/RenderSurfaceGLES.h"
#include "Runtime/GfxDevice/opengles/TextureIdMapGLES.h"
#include "Runtime/GfxDevice/opengles/TranslateGLES.h"
#include "Runtime/GfxDevice/Formats/GraphicsFormat.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

#include <algorithm>
#include <atomic>

namespace
{
    RenderSurfaceGLES* AsGLES(RenderSurfaceBase* s)
    {
        return static_cast<RenderSurfaceGLES*>(s);
    }

    // Looks up the capability table, where each format has a bit set of usages. The format passes
    // only when its render bit is set, so the answer depends on the running GL context.
    bool CanRender(GraphicsFormat format)
    {
        return (GetGraphicsCaps().formatUsage[format] & (1u << kUsageRender)) != 0;
    }

    // Walks a short preference list and returns the first format this context can render to. With
    // the 16-bit request, if D16 can't be rendered but D24S8 can, the result is D24S8, so a caller
    // that asked for no stencil may still get one. Any other request, or a list with no renderable
    // entry, ends in kFormatNone.
    GraphicsFormat DepthStencilFormatFor(DepthBufferFormat depthFormat)
    {
        if (depthFormat == kDepthFormatMin16bits_NoStencil)
        {
            for (GraphicsFormat f : {kFormatD16_UNorm, kFormatD24_UNorm_S8_UInt, kFormatD32_SFloat_S8_UInt})
                if (CanRender(f))
                    return f;
        }
        else if (depthFormat == kDepthFormatMin24bits_Stencil)
        {
            for (GraphicsFormat f : {kFormatD24_UNorm_S8_UInt, kFormatD32_SFloat_S8_UInt})
                if (CanRender(f))
                    return f;
        }
        return kFormatNone;
    }

    // Gives the surface a count of one only if it has none. Wrapping GL objects in the same
    // surface again therefore keeps the count that its aliases may already share.
    void EnsureRefCount(RenderSurfaceGLES* s)
    {
        if (s->refCount == nullptr)
            s->refCount = new std::atomic<int32_t>(1);
    }
} // namespace

size_t GfxDeviceGLES::GetRenderSurfaceRecordSize(bool isColor) const
{
    return sizeof(RenderSurfaceGLES);
}

// Gives a layered multisampled surface a texture ID when it came without one. With depth 2 and
// samples 4 it gets a texture; without the ID, storage creation would fall back to a render
// buffer, which is made from width and height alone and has no layers. It must run before
// InitRenderSurfaceGLES, which looks up the texture record through this ID.
void GfxDeviceGLES::CreateSurfaceResolveTarget(RenderSurfaceBase* surface)
{
    if (surface != nullptr && !surface->textureID.IsValid() && surface->depth >= 2 && surface->samples >= 2 &&
        !(surface->flags & kSurfaceFlagNoStorage))
        surface->textureID = CreateTextureID();
}

// Finds the texture record behind a surface, creating it with a GL name on first use. Returns null
// for a surface without a texture ID.
TextureGLES* GfxDeviceGLES::GetSurfaceTextureGLES(RenderSurfaceBase* surface)
{
    RenderSurfaceGLES* s = AsGLES(surface);
    // A surface that has a render buffer never gets a record created here. If it also has a
    // texture ID, only a record that already exists is returned.
    if (!s->textureID.IsValid() || s->renderBuffer != 0)
        return s->textureID.IsValid() ? TextureIdMapGLES::Query(s->textureID.m_ID) : nullptr;
    uint32_t target = GetTextureTargetForDimensionGLES(s->dim);
    // The target is settled when the record is made, so flags, dim and samples must be final by
    // then. A 2D array with 4 samples becomes a multisample array only if the context lacks
    // multiview multisampling; with that extension it stays a plain array, unless the multisample
    // texture flag is set.
    if (s->dim == kTexDim2D && (s->flags & kSurfaceFlagMultisampleTexture))
        target = GL_TEXTURE_2D_MULTISAMPLE;
    else if (s->dim == kTexDim2DArray && ((s->flags & kSurfaceFlagMultisampleTexture) ||
                                          (s->samples >= 2 && !GetGraphicsCaps().hasOVRMultiviewMultisample)))
        target = GL_TEXTURE_2D_MULTISAMPLE_ARRAY;
    return TextureIdMapGLES::GetOrCreateNamed(m_Api, target, s->textureID.m_ID);
}

// Prepares the bookkeeping shared by color and depth surfaces, without allocating storage. The
// format must already be set, because it is copied into the texture record here.
void GfxDeviceGLES::InitRenderSurfaceGLES(RenderSurfaceBase* surface)
{
    RenderSurfaceGLES* s = AsGLES(surface);
    // The count starts at one for this surface itself. AliasRenderSurfacePlatform adds to it and
    // ReleaseSurfaceStorage takes away.
    s->refCount = new std::atomic<int32_t>(1);
    // Clamps the sample count to between 1 and the context's limit: 0 becomes 1, and 8 on a
    // context limited to 4 becomes 4. This has to come before the record lookup below, which picks
    // the target from the sample count.
    s->samples = uint8_t(std::min<int>(std::max<int>(s->samples, 1), GetGraphicsCapsGLES().maxSamples));
    if (TextureGLES* record = GetSurfaceTextureGLES(surface))
        record->format = s->format;
}

// A surface to be allocated with the VR device wraps the texture a display plug-in owns,
// when the VR device gives one: the surface's own name is deleted for it and no storage is
// made. Otherwise (no device, no texture waiting) the surface makes its storage as any other.
bool GfxDeviceGLES::TakeEyeTextureGLES(RenderSurfaceGLES& surface, TextureGLES& record)
{
    if (!(surface.flags & kSurfaceFlagEyeTexture))
        return false;
    void* native = nullptr;
    // The plug-in is told the current GL name and may hand back another. A refusal or a null
    // result leaves the record untouched, so the caller goes on to allocate normally.
    if (!XRService::Get().CreateEyeTextureResources(record.name, &surface, &native) || native == nullptr)
        return false;
    const uint32_t given = uint32_t(uintptr_t(native));
    // The old name is deleted only when the plug-in returned a different one. If it gave back the
    // same name, deleting it would destroy the very texture being wrapped.
    if (given != record.name)
    {
        m_Api.DeleteTexture(record.name);
        record.name = given;
    }
    return true;
}

// Allocates the GL storage: a texture when the surface has a texture record and no render buffer,
// otherwise a render buffer. Size, format, flags and the clamped sample count must be set
// beforehand, normally by InitRenderSurfaceGLES and its callers.
void GfxDeviceGLES::CreateRenderSurfaceStorageGLES(RenderSurfaceBase* surface, int srgbDecode)
{
    RenderSurfaceGLES* s = AsGLES(surface);
    if (s->textureID.IsValid())
    {
        TextureBinding binding;
        binding.textureUnit = 0;
        binding.texture = s->textureID;
        SetTextures(kShaderFragment, 1, &binding);
    }
    TextureGLES* record =
        s->renderBuffer == 0 && s->textureID.IsValid() ? TextureIdMapGLES::Query(s->textureID.m_ID) : nullptr;
    if (record != nullptr)
    {
        record->internalFormat = m_Api.translate().GetFormatDesc(s->format).internalFormat;
        if (record->name == 0)
            return;
        int levels = 1;
        // Only a 3D texture also halves its depth from level to level, so depth counts towards the
        // chain length for that dimension alone; array layers do not shrink.
        if (s->flags & kSurfaceCreateMipmap)
            levels =
                ComputeMipmapCount(s->width, s->height, s->dim == kTexDim3D ? s->depth : 1, GraphicsFormat(s->format));
        // A cube passes 1 here, and its six faces are recorded separately below. For the other
        // dimensions a depth of 0 is raised to 1.
        const int depth = s->dim == kTexDimCUBE ? 1 : std::max<int>(s->depth, 1);
        // A wrapped eye texture already has its storage, so it is recorded with a single level
        // even if a mip chain was requested. Otherwise the level count recorded is the one
        // CreateTexture returns, which replaces the requested one.
        if (TakeEyeTextureGLES(*s, *record))
            levels = 1;
        else
            levels = m_Api.CreateTexture(
                record->name, record->target, s->format, levels, s->samples, s->width, s->height,
                s->dim == kTexDim3D || s->dim == kTexDim2DArray || s->dim == kTexDimCubeArray ? depth : 1);
        record->width = s->width;
        record->height = s->height;
        record->depth = s->dim == kTexDimCUBE ? 6 : uint32_t(depth);
        record->mipCount = uint32_t(levels);
        record->format = s->format;
        // Multisample targets are left out because GL gives them no sampler parameters. The other
        // dimensions skip this step too.
        if (s->dim == kTexDim2D && record->target == GL_TEXTURE_2D)
        {
            GfxSamplerDescGLES sampler;
            sampler.filter = 1;
            sampler.wrapU = sampler.wrapV = sampler.wrapW = 1;
            sampler.anisotropy = 0;
            sampler.hasMipmaps = levels > 1;
            sampler.compareMode = -1;
            // The texture is bound directly through the API, so the cached state of unit 0 is
            // updated by hand. Without that, later binds compared against the cache could be
            // skipped while another texture is really bound.
            m_Api.BindTexture(0, record->name, record->target);
            m_State.textureUnits[0].name = record->name;
            m_State.textureUnits[0].target = record->target;
            m_Api.SetTextureSamplerState(s->format, record->target, sampler, srgbDecode);
        }
        return;
    }
    // An existing render buffer is kept, so calling this again does not allocate a second one.
    if (s->renderBuffer == 0)
        s->renderBuffer = m_Api.CreateRenderbuffer(s->samples, s->format, s->width, s->height);
    const GraphicsFormat format = GraphicsFormat(s->format);
    // Without packed depth-stencil support, stencil needs a render buffer of its own. It uses the
    // same size and sample count as the main buffer, since attachments of one framebuffer have to
    // match in samples.
    if (s->stencilBuffer == 0 && !GetGraphicsCapsGLES().hasPackedDepthStencil &&
        (IsDepthFormat(format) || IsStencilFormat(format)))
        s->stencilBuffer = m_Api.CreateRenderbuffer(s->samples, kFormatS8_UInt, s->width, s->height);
}

// The order matters: the resolve texture ID and the format have to be in place before
// InitRenderSurfaceGLES creates and fills the record, and the storage step then reads that record.
// A surface flagged as having no storage stops after the bookkeeping.
bool GfxDeviceGLES::CreateColorRenderSurfacePlatform(RenderSurfaceBase* surface, int mipCount, GraphicsFormat format)
{
    CreateSurfaceResolveTarget(surface);
    AsGLES(surface)->format = format;
    InitRenderSurfaceGLES(surface);
    if (!(surface->flags & kSurfaceFlagNoStorage))
        CreateRenderSurfaceStorageGLES(surface, 1);
    return true;
}

// Follows the same order as the color path, but first turns the requested depth precision into a
// format the context can render.
bool GfxDeviceGLES::CreateDepthRenderSurfacePlatform(RenderSurfaceBase* surface, DepthBufferFormat depthFormat)
{
    CreateSurfaceResolveTarget(surface);
    AsGLES(surface)->format = DepthStencilFormatFor(depthFormat);
    InitRenderSurfaceGLES(surface);
    if (surface->flags & kSurfaceFlagNoStorage)
        return true;
    CreateRenderSurfaceStorageGLES(surface, 1);
    const TextureGLES* record =
        surface->textureID.IsValid() ? TextureIdMapGLES::Query(surface->textureID.m_ID) : nullptr;
    // Turns on depth comparison for shadow maps, so shadow samplers return the result of a
    // less-or-equal test instead of the raw depth. Multisampled surfaces are excluded because
    // their textures accept no such parameters. Unit 0 is used for the bind and its cached state
    // is kept in step.
    if (record != nullptr && record->name != 0 && (surface->flags & kSurfaceFlagShadow) && surface->samples < 2)
    {
        m_Api.BindTexture(0, record->name, record->target);
        m_State.textureUnits[0].name = record->name;
        m_State.textureUnits[0].target = record->target;
        m_Api.gl.glTexParameteri(record->target, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        m_Api.gl.glTexParameteri(record->target, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    }
    return true;
}

// Hands the surface to the current frame buffer object along with the contexts, rather than
// deleting GL objects here. Null is ignored.
void GfxDeviceGLES::DestroyRenderSurfacePlatform(RenderSurfaceBase* surface)
{
    if (surface == nullptr)
        return;
    GetCurrentFrameBuffer().DestroyRenderSurface(surface, m_Contexts.get());
}

// Drops one reference to the GL objects. The surface that takes the count to zero deletes them;
// the others lose only their own texture record. For a source with two aliases the count goes 3,
// 2, 1, 0, and the GL objects go with the last release, whichever surface that is. A surface
// without a count is left alone, so a second call on the same surface does nothing.
void GfxDeviceGLES::ReleaseSurfaceStorage(RenderSurfaceBase* surface)
{
    RenderSurfaceGLES* s = AsGLES(surface);
    if (s->refCount == nullptr)
        return;
    // The release decrement paired with the acquire fence below makes the work other threads did
    // before dropping their references visible to the thread that deletes the objects.
    if (s->refCount->fetch_sub(1, std::memory_order_release) == 1)
    {
        std::atomic_thread_fence(std::memory_order_acquire);
        delete s->refCount;
        s->refCount = nullptr;
        // A wrapped eye texture stays its owner's: only the engine's record of it goes.
        if (s->textureID.IsValid() && (s->flags & kSurfaceFlagEyeTexture) &&
            XRService::Get().DestroyEyeTextureResources(surface))
            TextureIdMapGLES::Remove(s->textureID.m_ID);
        else if (s->textureID.IsValid())
            DeleteTexture(s->textureID);
        m_Api.DeleteRenderbuffer(s->renderBuffer);
        m_Api.DeleteRenderbuffer(s->stencilBuffer);
        s->renderBuffer = s->stencilBuffer = 0;
        return;
    }
    // An alias (or the source while aliases remain): only the texture record goes.
    s->refCount = nullptr;
    if (s->textureID.IsValid())
        TextureIdMapGLES::Remove(s->textureID.m_ID);
}

// Expects the surface to carry the source's count pointer already; this adds the alias's own
// reference to it. The source's texture record is then registered under the alias's ID, so both
// IDs lead to the same GL texture. If the previous ID is invalid or has no record, only the count
// changes.
void GfxDeviceGLES::AliasRenderSurfacePlatform(RenderSurfaceBase* surface, TextureID previousTexture)
{
    RenderSurfaceGLES* s = AsGLES(surface);
    if (s->refCount != nullptr)
        s->refCount->fetch_add(1, std::memory_order_relaxed);
    if (previousTexture.IsValid())
        if (const TextureGLES* source = TextureIdMapGLES::Query(previousTexture.m_ID))
            TextureIdMapGLES::Alias(s->textureID.m_ID, *source);
}

// Both surfaces must be color surfaces, and the destination needs a texture with a GL name, since
// the result is written into it. Failures warn and leave the destination unchanged.
void GfxDeviceGLES::ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination)
{
    RenderSurfaceBase* src = source.object;
    RenderSurfaceBase* dst = destination.object;
    if (src == nullptr || dst == nullptr || !src->colorSurface || !dst->colorSurface)
    {
        WarningString("RenderTexture: Resolving non-color surfaces.");
        return;
    }
    const TextureGLES* record = TextureIdMapGLES::Query(dst->textureID.m_ID);
    if (record == nullptr || record->name == 0)
    {
        WarningString("RenderTexture: Resolving NULL buffers.");
        return;
    }
    // Shader writes recorded against the destination have to be ordered before framebuffer access
    // to it, so the barrier comes ahead of the resolve.
    m_Writes.BarrierIfNeeded(m_Api, record->writeEpoch, kBarrierFramebuffer);
    FrameBufferGLES& fb = GetCurrentFrameBuffer();
    fb.PrepareForDraw();
    fb.Resolve(dst, src);
}

void GfxDeviceGLES::ResolveDepthIntoTexture(RenderSurfaceHandle source, RenderSurfaceHandle destination)
{
    RenderSurfaceBase* dst = destination.object;
    if (dst == nullptr)
        return;
    // A destination without a texture record only skips the barrier; the resolve is still
    // requested.
    if (const TextureGLES* record = TextureIdMapGLES::Query(dst->textureID.m_ID))
        m_Writes.BarrierIfNeeded(m_Api, record->writeEpoch, kBarrierFramebuffer);
    FrameBufferGLES& fb = GetCurrentFrameBuffer();
    fb.PrepareForDraw();
    fb.ResolveDepth(dst);
}

// Despite its name, this sets no flags: it tells the current frame buffer that the surface's
// contents may be discarded.
void GfxDeviceGLES::SetSurfaceFlags(RenderSurfaceHandle surface)
{
    if (surface.object != nullptr)
        GetCurrentFrameBuffer().DiscardContents(surface.object);
}

// Answers from the pending setup, meaning the targets last requested, which may not be bound in GL
// yet. An index that is negative, beyond the supported maximum or not below the pending color
// count gives an empty handle.
RenderSurfaceHandle GfxDeviceGLES::GetActiveRenderColorSurface(int index) const
{
    const RenderTargetSetup& setup = GetCurrentFrameBuffer().GetPendingSetup();
    if (index < 0 || index >= kMaxSupportedRenderTargets || index >= setup.colorCount)
        return RenderSurfaceHandle();
    return setup.color[index];
}

RenderSurfaceHandle GfxDeviceGLES::GetActiveRenderDepthSurface() const
{
    return GetCurrentFrameBuffer().GetPendingSetup().depth;
}

int GfxDeviceGLES::GetActiveRenderTargetCount() const
{
    return GetCurrentFrameBuffer().GetPendingSetup().colorCount;
}

// Both the frame buffer object and the base class keep these surfaces, so the two calls belong
// together.
void GfxDeviceGLES::SetBackBufferColorDepthSurface(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    GetCurrentFrameBuffer().SetBackBufferSurfaces(color, depth);
    GfxThreadableDevice::SetBackBufferColorDepthSurface(color, depth);
}

// Labels the GL object for debugging tools. A surface without a texture ID is labelled through its
// render buffer, otherwise through its texture. Surfaces without storage are skipped.
void GfxDeviceGLES::SetRenderSurfaceName(RenderSurfaceBase* surface, const char* name)
{
    if (surface == nullptr || name == nullptr || !GetGraphicsCapsGLES().hasDebugLabel ||
        (surface->flags & kSurfaceFlagNoStorage))
        return;
    if (!surface->textureID.IsValid())
        m_Api.SetObjectLabel(kObjectRenderbuffer, AsGLES(surface)->renderBuffer, name);
    else if (const TextureGLES* record = TextureIdMapGLES::Query(surface->textureID.m_ID))
        m_Api.SetObjectLabel(kObjectTexture, record->name, name);
}

// Any nonzero eye selects the right back buffer; zero selects the left.
void GfxDeviceGLES::SetDrawBuffer(int eye)
{
    const uint32_t buffer = eye != 0 ? 0x0403 /* BACK_RIGHT */ : 0x0402 /* BACK_LEFT */;
    m_Api.DrawBuffers(1, &buffer);
}

void GfxDeviceGLES::InvalidateDefaultDepthStencil()
{
    GetCurrentFrameBuffer().InvalidateDefaultDepth(false);
}

// Records new render targets, skipping the work when the key equals that of the pending setup. The
// force bit bypasses that check and also has the frame buffer prepared at once instead of at a
// later draw.
void GfxDeviceGLES::SetRenderTargets(const RenderTargetSetup& setup)
{
    FrameBufferGLES& fb = GetCurrentFrameBuffer();
    const bool force = (setup.flags & 0x10) != 0;
    if (!force && RenderTargetKeyGLES::SameKey(setup, fb.GetPendingSetup()))
        return;
    ++m_Stats.counters.renderTargetChanges;
    // Pending mip chains are generated before the switch, so surfaces rendered earlier have
    // complete mips by the time they can be sampled under the new targets.
    ProcessPendingMipSurfaces();
    fb.SetRenderTargets(setup);
    if (force)
        fb.PrepareForDraw();
    // The stereo mode is applied again after each actual change of targets while stereo is active.
    if (m_Stereo.IsStereoActive())
        m_Stereo.SetSinglePassStereo(m_SinglePassStereo);
}

// Goes through the frame buffer object and passes on the scissor state, unlike the ClearBuffers
// family, which sets write masks itself and clears through the API directly.
void GfxDeviceGLES::Clear(uint32_t clearFlags, const ColorRGBAf& color, float depth, int stencil)
{
    const float rgba[4] = {color.r, color.g, color.b, color.a};
    GetCurrentFrameBuffer().Clear(clearFlags, rgba, depth, stencil, m_State.scissorEnabled);
}

// Leaves the blend, depth and stencil states that the clear needed in force. Use
// ClearBuffersKeepingState when the caller's states must survive.
void GfxDeviceGLES::ClearBuffers(bool color, bool depth, bool stencil, const float rgba[4], int stencilValue,
                                 float depthValue, int colorCount)
{
    ClearBuffersGLES(color, depth, stencil, ColorRGBAf(rgba[0], rgba[1], rgba[2], rgba[3]), stencilValue, depthValue);
}

// Remembers the current states, clears, and applies them again. The stencil reference is saved
// too, because it is set together with the stencil state; with no stencil state beforehand,
// nothing is restored for stencil.
void GfxDeviceGLES::ClearBuffersKeepingState(bool color, bool depth, bool stencil, const float rgba[4],
                                             int stencilValue, float depthValue, int)
{
    const DeviceBlendStateGLES* blend = m_State.currentBlend;
    const DeviceDepthStateGLES* depthState = m_State.currentDepth;
    const DeviceStencilStateGLES* stencilState = m_State.currentStencil;
    const int stencilRef = m_StencilRef;
    ClearBuffersGLES(color, depth, stencil, ColorRGBAf(rgba[0], rgba[1], rgba[2], rgba[3]), stencilValue, depthValue);
    m_State.ApplyBlendState(blend, GetActiveRenderTargetCount());
    m_State.ApplyDepthState(depthState);
    if (stencilState != nullptr)
        SetStencilState(stencilState, stencilRef);
}

// GL clears obey the color, depth and stencil write masks, so each requested buffer first gets a
// state that writes everything. The mask is built up alongside and a single clear is issued at the
// end.
void GfxDeviceGLES::ClearBuffersGLES(bool color, bool depth, bool stencil, const ColorRGBAf& rgba, int stencilValue,
                                     float depthValue)
{
    uint32_t mask = 0;
    // A state that already writes everything a clear needs is kept as it is (the record for
    // that description is the current one): no lookup of the state tables.
    if (color)
    {
        // Starts from a copy of the current blend description, so only the write masks differ. If
        // one target has mask 0x7, open turns false, every mask in the copy becomes 0xF and the
        // new state is applied. With no current state, open starts false and a state is always
        // applied.
        GfxBlendState writeAll = m_State.currentBlend ? m_State.currentBlend->sourceState : GfxBlendState();
        bool open = m_State.currentBlend != nullptr;
        for (GfxBlendState::RenderTarget& t : writeAll.renderTarget)
        {
            open = open && t.writeMask == 0xF;
            t.writeMask = 0xF;
        }
        if (!open)
            m_State.ApplyBlendState(m_State.FindOrCreateBlend(writeAll), GetActiveRenderTargetCount());
        mask |= GL_COLOR_BUFFER_BIT;
        if (GetGraphicsCapsGLES().hasCoverageSample)
            mask |= 0x8000;
    }
    if (depth)
    {
        // Only depth writing has to be on for the clear; the comparison function is carried over,
        // or is less-or-equal when no state is current.
        if (m_State.currentDepth == nullptr || m_State.currentDepth->sourceState.depthWrite != 1)
        {
            GfxDepthState write;
            write.depthFunc = m_State.currentDepth ? m_State.currentDepth->sourceState.depthFunc : uint8_t(kFuncLEqual);
            write.depthWrite = 1;
            m_State.ApplyDepthState(m_State.FindOrCreateDepth(write));
        }
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    if (stencil)
    {
        // The state is also set again when the reference in the state cache differs from the
        // device's own, even if the write mask is already full.
        if (m_State.currentStencil == nullptr || m_State.currentStencil->sourceState.writeMask != 0xFF ||
            m_State.stencilRef != m_StencilRef)
        {
            GfxStencilState writeStencil =
                m_State.currentStencil ? m_State.currentStencil->sourceState : GfxStencilState();
            writeStencil.writeMask = 0xFF;
            SetStencilState(m_State.FindOrCreateStencil(writeStencil), m_StencilRef);
        }
        mask |= GL_STENCIL_BUFFER_BIT;
    }
    const float values[4] = {rgba.r, rgba.g, rgba.b, rgba.a};
    m_Api.Clear(mask, values, false, stencilValue, depthValue);
}

// Queues a surface for mip generation, but only when it has both a mip chain and automatic mips;
// either flag alone is not enough. The search keeps a surface from being queued twice.
void GfxDeviceGLES::SettleSurface(RenderSurfaceBase* surface)
{
    if (surface == nullptr || (surface->flags & (uint32_t(kSurfaceCreateMipmap) | kSurfaceFlagAutoMips)) !=
                                  (uint32_t(kSurfaceCreateMipmap) | kSurfaceFlagAutoMips))
        return;
    if (std::find(m_PendingMipSurfaces.begin(), m_PendingMipSurfaces.end(), surface) == m_PendingMipSurfaces.end())
        m_PendingMipSurfaces.push_back(surface);
}

// The queue holds plain pointers that ProcessPendingMipSurfaces follows, so a surface has to be
// taken out here before its memory goes away. A surface that is not queued is no problem.
void GfxDeviceGLES::ForgetSurface(RenderSurfaceBase* surface)
{
    m_PendingMipSurfaces.erase(std::remove(m_PendingMipSurfaces.begin(), m_PendingMipSurfaces.end(), surface),
                               m_PendingMipSurfaces.end());
}

void GfxDeviceGLES::ProcessPendingMipSurfaces()
{
    for (RenderSurfaceBase* surface : m_PendingMipSurfaces)
    {
        // Surfaces whose texture record is gone or has no GL name are passed over.
        const TextureGLES* record = TextureIdMapGLES::Query(surface->textureID.m_ID);
        if (record != nullptr && record->name != 0)
            m_Api.GenerateMipmap(record->name, record->target);
    }
    // Swapping with an empty vector empties the queue and gives back its memory, which clear()
    // alone would not do.
    std::vector<RenderSurfaceBase*>().swap(m_PendingMipSurfaces);
}

void GfxDeviceGLES::DrawTextureRegion(TextureID texture, int textureWidth, int textureHeight, int x, int y, int width,
                                      int height, const RectInt& destination)
{
    GetBlitProgram().BlitRect(*this, textureWidth, textureHeight, texture, x, y, width, height, destination);
}

// ---------------------------------------------------------------------------------
// The shell's surfaces

RenderSurfaceBase* GfxDeviceGLES::CreatePlaceholderSurfaceGLES(bool isColor, int width, int height, bool backBuffer)
{
    RenderSurfaceGLES* s = AsGLES(AllocRenderSurface(isColor));
    s->colorSurface = isColor;
    s->width = s->scaledWidth = uint16_t(width);
    s->height = s->scaledHeight = uint16_t(height);
    s->samples = 1;
    s->dim = kTexDim2D;
    s->backBuffer = backBuffer;
    s->flags = kSurfaceFlagNoStorage;
    EnsureRefCount(s);
    return s;
}

// Puts a GL texture name made elsewhere behind an engine texture ID. The surface's ID is reused if
// valid; otherwise a new one is created and stored in the surface. A zero name with no valid ID
// gives an invalid ID, while a zero name with a valid ID leaves a record without a texture.
// Without a surface, the record is described as a 1x1 RGBA8 texture.
TextureID GfxDeviceGLES::RegisterExternalTextureGLES(RenderSurfaceBase* surface, uint32_t glTexture)
{
    TextureID id = surface ? surface->textureID : TextureID();
    if (!id.IsValid() && glTexture != 0)
    {
        id = CreateTextureID();
        if (surface)
            surface->textureID = id;
    }
    if (!id.IsValid())
        return TextureID();
    TextureGLES* record = TextureIdMapGLES::GetOrCreate(id.m_ID);
    if (record == nullptr)
        return TextureID();
    record->name = glTexture;
    record->format = surface ? AsGLES(surface)->format : kFormatRGBA8_UNorm;
    record->width = surface ? surface->width : 1;
    record->height = surface ? surface->height : 1;
    record->depth = 1;
    record->mipCount = 1;
    return id;
}

// Fills a new or existing surface so that it refers to the given texture ID and render buffer; no
// storage is allocated here. Passing an existing surface updates it in place, so handles to it
// stay valid.
RenderSurfaceBase* GfxDeviceGLES::SetupExternalSurfaceGLES(RenderSurfaceBase* surface, bool isColor, int dimension,
                                                           TextureID texture, uint32_t renderBuffer, uint32_t format,
                                                           uint32_t flags, int width, int height, int depth,
                                                           int samples, bool backBuffer)
{
    // Ownership is taken only when the caller is not on the device thread, and each return path
    // below must release it under the same condition. An added early return would have to do so as
    // well.
    const bool takeOwnership = !IsRealGfxDeviceThread();
    if (takeOwnership)
        AcquireThreadOwnership();
    if (flags & kSurfaceFlagNoStorage)
    {
        if (surface == nullptr)
            surface = CreatePlaceholderSurfaceGLES(isColor, width, height, backBuffer);
        else
        {
            RenderSurfaceGLES* s = AsGLES(surface);
            s->width = s->scaledWidth = uint16_t(width);
            s->height = s->scaledHeight = uint16_t(height);
            s->backBuffer = backBuffer;
            s->flags = kSurfaceFlagNoStorage;
            EnsureRefCount(s);
        }
        if (takeOwnership)
            ReleaseThreadOwnership();
        return surface;
    }
    RenderSurfaceGLES* s = AsGLES(surface ? surface : AllocRenderSurface(isColor));
    const bool hadSurface = surface != nullptr;
    s->colorSurface = isColor;
    s->textureID = texture;
    s->width = s->scaledWidth = uint16_t(width);
    s->height = s->scaledHeight = uint16_t(height);
    s->depth = uint16_t(std::max(depth, 1));
    s->samples = uint8_t(std::max(samples, 1));
    s->flags = flags;
    s->dim = dimension;
    s->backBuffer = backBuffer;
    if (flags & kSurfaceFlagMemoryless)
    {
        // Memoryless contents do not outlive the render pass, so there is nothing to load before
        // it or store after it.
        s->loadAction = kLoadActionDontCare;
        s->storeAction = kStoreActionDontCare;
    }
    if (flags & kSurfaceCreateMipmap)
    {
        int chain = ComputeMipmapCount(width, height, 1, GraphicsFormat(format));
        // If the context can limit the highest mip level, a smaller mipCount already in the
        // surface wins: a full chain of 11 with a mipCount of 4 stays at 4. A mipCount of 0 means
        // no limit was given.
        if (GetGraphicsCaps().hasMipMaxLevel && s->mipCount > 0)
            chain = std::min<int>(chain, s->mipCount);
        s->mipCount = uint8_t(chain);
    }
    EnsureRefCount(s);
    s->samples = uint8_t(std::min<int>(s->samples, GetGraphicsCapsGLES().maxSamples));
    s->renderBuffer = renderBuffer;
    s->format = format;
    s->stencilBuffer = 0;
    // The lookup comes after renderBuffer, flags, dim and the clamped samples are set, since those
    // decide whether a record is created and with which target.
    if (TextureGLES* record = GetSurfaceTextureGLES(s))
    {
        record->format = format;
        record->width = hadSurface || surface ? s->width : 1;
        record->height = hadSurface || surface ? s->height : 1;
        record->depth = 1;
        record->mipCount = 1;
    }
    if (takeOwnership)
        ReleaseThreadOwnership();
    return s;
}

// Translates a GL internal format to an engine format, then does the same as
// SetupExternalSurfaceGLES.
RenderSurfaceBase* GfxDeviceGLES::SetupExternalSurfaceFromGLFormatGLES(RenderSurfaceBase* surface, bool isColor,
                                                                       int dimension, TextureID texture,
                                                                       uint32_t renderBuffer, uint32_t glInternalFormat,
                                                                       uint32_t flags, int width, int height, int depth,
                                                                       int samples, bool backBuffer)
{
    uint32_t format = 0;
    // Takes the first table row whose internal format matches, so when several engine formats
    // share one GL format the lowest row wins. A zero GL format never matches and ends up as RGBA8
    // in the default case below.
    for (uint32_t row = 0; row < kGraphicsFormatCount && format == 0; ++row)
        if (m_Api.translate().GetFormatDesc(row).internalFormat == glInternalFormat && glInternalFormat != 0)
            format = row;
    if (format == 0)
    {
        // Covers GL formats that the table did not match. ETC1 data maps to the ETC2 RGB format
        // because ETC2 decoders also read ETC1.
        switch (glInternalFormat)
        {
        case 0x8C42: // SRGB_ALPHA_EXT
            format = kFormatRGBA8_SRGB;
            break;
        case 0x8D64: // ETC1_RGB8_OES
            format = kFormatRGB_ETC2_UNorm;
            break;
        case 0x93A1: // BGRA8_EXT
            format = kFormatBGRA8_UNorm;
            break;
        default:
            format = kFormatRGBA8_UNorm;
            break;
        }
    }
    return SetupExternalSurfaceGLES(surface, isColor, dimension, texture, renderBuffer, format, flags, width, height,
                                    depth, samples, backBuffer);
}
