// Render passes, encoder switching and frame submission; render targets and surfaces;
// native render passes with sub-pass attachment maps.
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"

#include "Runtime/GfxDevice/GfxResourceIDMap.h"
#include "Runtime/GfxDevice/metal/BufferMetal.h"
#include "Runtime/GfxDevice/metal/GraphicsCapsMetal.h"
#include "Runtime/GfxDevice/metal/HeapAllocatorMetal.h"
#include "Runtime/GfxDevice/metal/MetalClassTable.h"
#include "Runtime/GfxDevice/metal/MetalGlobals.h"
#include "Runtime/GfxDevice/metal/RenderSurfaceMetal.h"
#include "Runtime/GfxDevice/metal/TexturesMetal.h"
#include "Runtime/GfxDevice/Formats/GraphicsFormat.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Threads/Semaphore.h"

#include "platform/metal/Device.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{
    // Keeps the bound targets, viewport, scissor and pending clear in m_Context and turns them
    // into Metal render encoders only when needed. SetRenderTargets and BeginRenderPass go through
    // ApplyRenderTargetSetup, which closes the old pass and stores the new setup;
    // EnsureRenderEncoder later builds a descriptor from it and opens the encoder. Metal allows
    // one open encoder per command buffer, so resolves and submission call FinishRenderPass(true)
    // first, which also carries out a clear still waiting. The surface functions create, copy,
    // scale and label the textures the descriptor attaches, and the sub-pass functions derive a
    // key that remaps attachment slots.
    void SizeOf(const RenderSurfaceBase* s, int& width, int& height)
    {
        width = height = 0;
        if (s == nullptr)
            return;
        // The scaled size counts only if both parts are non-zero: 1920x1080 scaled to 960x540
        // yields 960x540, but a scaledWidth of 960 with a scaledHeight of 0 yields 1920x1080.
        if (s->scaledWidth != 0 && s->scaledHeight != 0)
        {
            width = s->scaledWidth;
            height = s->scaledHeight;
        }
        else
        {
            width = s->width;
            height = s->height;
        }
    }

    // Returns a borrowed pointer, or null if the ID is invalid, above the maximum or has no
    // record, so callers must test the result.
    mtl::Texture* TextureRegisteredAs(TextureID id)
    {
        if (!id.IsValid())
            return nullptr;
        // The range test comes before the lookup, so an ID that is too large is reported and never
        // reaches GetRecord.
        if (id.m_ID > gfxresourceidmap::kMaxResourceID)
        {
            gfxresourceidmap::ReportOutOfRange("GetResource", id.m_ID);
            return nullptr;
        }
        TextureMetal* record = TexturesMetal::GetRecord(id);
        return record != nullptr ? record->texture.get() : nullptr;
    }

    // Any value other than clear or don't-care becomes Load, the choice that keeps the existing
    // contents.
    mtl::LoadAction LoadActionOf(uint8_t action)
    {
        switch (action)
        {
        case kLoadActionClear:
            return mtl::LoadActionClear;
        case kLoadActionDontCare:
            return mtl::LoadActionDontCare;
        default:
            return mtl::LoadActionLoad;
        }
    }
} // namespace

// ---------------------------------------------------------------------------------
// Passes

void GfxDeviceMetalBase::FinishRenderPass(bool keepTargets)
{
    MetalCommandContext& c = m_Context;
    // Two cases need work: an open encoder has to be ended, and a clear recorded with no encoder
    // open has to be carried out. With neither, the call does nothing.
    if (c.renderEncoder)
    {
        c.EndRenderEncoder();
        // Mipmaps are rebuilt only for colour surfaces with both flag bits set. This must follow
        // EndRenderEncoder, because the blit encoder cannot open while the render encoder is open
        // and level 0 is complete only once the pass has ended.
        for (int i = 0; i < c.renderTargetSetup.colorCount && i < 8; ++i)
        {
            RenderSurfaceMetal* s = AsMetalSurface(c.renderTargetSetup.color[i].object);
            if (s != nullptr && s->textures.texture && (s->flags & 0x80) != 0 && (s->flags & 0x02) != 0)
            {
                if (mtl::BlitCommandEncoder* blit = c.GetBlitEncoder())
                    blit->generateMipmapsForTexture(s->textures.texture.get());
                c.EndBlitEncoder();
            }
        }
        if (!keepTargets)
        {
            // Starting from a copy keeps the fields not assigned below, such as the load and store
            // actions. Only colour slot 0, depth, the colour count and the mip level move to the
            // back buffer.
            RenderTargetSetup setup = c.renderTargetSetup;
            setup.color[0] = RenderSurfaceHandle(m_BackBufferColor);
            setup.depth = RenderSurfaceHandle(m_BackBufferDepth);
            setup.colorCount = 1;
            setup.mipLevel = 0;
            int w, h;
            SizeOf(m_BackBufferColor, w, h);
            c.viewport = RectInt(0, 0, w, h);
            c.scissorRect = RectInt(0, 0, w, h);
            c.SetRenderTargetSetup(setup);
        }
    }
    else if (c.pendingClear)
    {
        // Nothing was drawn after the clear was requested, so an empty pass is opened and closed:
        // its load actions do the clearing.
        mtl::Ref<mtl::RenderPassDescriptor> descriptor(CreateRenderPassDescriptor());
        descriptor->release(); // the Ref holds the caller's reference
        c.BeginRenderEncoder(descriptor.get());
        c.EndRenderEncoder();
    }
}

namespace
{
    // Chooses the mip level and the layer by the surface's dimension: arrays use the slice, 3D
    // textures use it as a depth plane, cubes use the face. Out-of-range values are clamped, so
    // mip 5 of a texture with 3 levels attaches level 2, and a cube face of -1 attaches face 0.
    void SetAttachmentSlice(mtl::RenderPassAttachmentDescriptor* a, const RenderSurfaceBase* surface, int mipLevel,
                            int face, int slice, mtl::Texture* texture)
    {
        const int levels = texture != nullptr ? int(texture->mipmapLevelCount()) : 1;
        a->level = mtl::NSUInteger(texture != nullptr ? std::clamp(mipLevel, 0, levels - 1) : 0);
        a->slice = 0;
        a->depthPlane = 0;
        const int dim = surface != nullptr ? surface->dim : kTexDim2D;
        if (dim == kTexDim2DArray || dim == kTexDimCubeArray)
            a->slice = mtl::NSUInteger(std::max(slice, 0));
        else if (dim == kTexDim3D)
            a->depthPlane = mtl::NSUInteger(std::max(slice, 0));
        else if (dim == kTexDimCUBE)
            a->slice = mtl::NSUInteger(std::clamp(face, 0, 5));
    }
} // namespace

// Builds the descriptor from the current setup and consumes the pending clear on the way, so
// calling it twice does not give the same result twice. The result carries one extra reference,
// which callers balance by wrapping it in a Ref and then calling release.
mtl::RenderPassDescriptor* GfxDeviceMetalBase::CreateRenderPassDescriptor()
{
    MetalCommandContext& c = m_Context;
    const RenderTargetSetup& setup = c.renderTargetSetup;
    const GraphicsCapsMetal& caps = GetGraphicsCapsMetal();
    // The resolved marks belong to one pass; a mark left from the previous pass would wrongly
    // apply to this one.
    for (bool& r : c.attachmentResolved)
        r = false;
    mtl::Ref<mtl::RenderPassDescriptor> d =
        NewMetalDescriptor<mtl::RenderPassDescriptor>(g_MTLRenderPassDescriptorClass);
    for (int i = 0; i < setup.colorCount && i < 8; ++i)
    {
        // A slot with neither a texture nor a drawable source stays empty in the descriptor. Later
        // slots keep their own index, so shader outputs still line up.
        RenderSurfaceMetal* s = AsMetalSurface(setup.color[i].object);
        if (s == nullptr || (!s->textures.texture && s->drawableSource == nullptr))
            continue;
        mtl::Ref<mtl::RenderPassColorAttachmentDescriptor> a =
            NewMetalDescriptor<mtl::RenderPassColorAttachmentDescriptor>(g_MTLRenderPassColorAttachmentDescriptorClass);
        // A texture registered under resolveTextureID takes priority. The surface's own resolve
        // texture is used only if the surface was not created with kSurfaceCreateBindMS.
        mtl::Texture* resolveCandidate = TextureRegisteredAs(s->resolveTextureID);
        if (resolveCandidate == nullptr && (s->flags & kSurfaceCreateBindMS) == 0)
            resolveCandidate = s->textures.resolveTexture.get();
        // With fewer than 2 samples there is nothing to resolve, so the candidate is dropped as a
        // resolve target. It can still become the render texture below.
        mtl::Texture* resolveTarget = s->samples >= 2 ? resolveCandidate : nullptr;
        mtl::Texture* renderTexture = s->textures.texture.get();
        // A surface flagged for single-sampled rendering draws straight into the resolve texture,
        // so no resolve follows. Where memoryless targets are supported, the flag has no effect
        // here and the multisampled texture stays attached.
        if ((s->useFlags & kMetalSurfaceRenderSingleSampled) != 0 && !caps.memorylessRenderTargets &&
            resolveCandidate != nullptr)
        {
            renderTexture = resolveCandidate;
            resolveTarget = nullptr;
        }
        // The drawable stands in for whatever this pass writes last: its resolve target, or,
        // for a pass drawn single-sampled straight into the resolve texture, its render texture.
        if (mtl::Texture* drawable = TakePendingDrawable(s))
        {
            if (resolveTarget != nullptr)
                resolveTarget = drawable;
            else
                renderTexture = drawable;
        }
        if (renderTexture == nullptr)
            continue;
        a->texture = mtl::Ref<mtl::Texture>(renderTexture);
        SetAttachmentSlice(a.get(), s, setup.mipLevel, setup.cubemapFace, setup.depthSlice, renderTexture);
        // A pending clear with bit 1 set overrides the load action and clear colour of every
        // colour slot. Otherwise each slot uses its own m_ClearColors entry and the action from
        // the setup.
        const float* clear =
            (c.pendingClear && (c.pendingClearFlags & 1) != 0) ? c.pendingClearColor : m_ClearColors[i];
        a->clearColor = mtl::ClearColor{clear[0], clear[1], clear[2], clear[3]};
        mtl::LoadAction load = (c.pendingClear && (c.pendingClearFlags & 1) != 0)
                                   ? mtl::LoadActionClear
                                   : LoadActionOf(setup.colorLoadAction[i]);
        // A newly created texture has undefined contents, so don't-care is raised to a clear on
        // its first use. The flag is reset here, so the upgrade happens once; an explicit Load is
        // left unchanged.
        if (s->textures.recreated)
        {
            s->textures.recreated = false;
            if (load == mtl::LoadActionDontCare)
                load = mtl::LoadActionClear;
        }
        a->loadAction = load;
        if (caps.deferredStoreActions)
        {
            // The store action is chosen when the encoder ends. Only a multisampled pass
            // gets a resolve texture: resolving a single-sampled attachment (or one
            // rendered straight into its resolve texture) would write a texture onto itself.
            a->storeAction = mtl::StoreActionUnknown;
            a->resolveTexture = mtl::Ref<mtl::Texture>(resolveTarget);
            if (resolveTarget != nullptr)
                c.attachmentResolved[i] = true;
        }
        else
        {
            // Without deferred store actions the choice is final at this point, so it is made from
            // the setup's store action, the use flags, the storage mode and whether a resolve
            // target exists.
            a->storeAction =
                ChooseMetalStoreAction(setup.colorStoreAction[i], s->useFlags, uint64_t(renderTexture->storageMode()),
                                       resolveTarget != nullptr, false);
            a->resolveTexture = mtl::Ref<mtl::Texture>(resolveTarget);
        }
        d->colorAttachments.setObject(a.get(), i);
    }

    RenderSurfaceMetal* depth = AsMetalSurface(setup.depth.object);
    if (depth != nullptr && !IsDummySurface(depth))
    {
        // A multisampled depth surface flagged for single-sampled rendering needs a texture in its
        // resolve slot. If there is none, the fallback makes one first, using the surface's own
        // depth format or, when that is 0, the device's implicit one.
        if (depth->samples > 1 && (depth->useFlags & kMetalSurfaceRenderSingleSampled) != 0 &&
            !caps.memorylessRenderTargets && !depth->textures.resolveTexture)
            CreateDepthResolveFallback(depth,
                                       depth->depthFormat != 0 ? int(depth->depthFormat) : m_ImplicitDepthFormat);
        const bool singleSampled =
            (depth->useFlags & kMetalSurfaceRenderSingleSampled) != 0 && !caps.memorylessRenderTargets;
        // After the fallback only the single-sampled texture in the resolve slot remains:
        // the pass attaches it, as the single-sampled rule does for a complete surface.
        mtl::Texture* depthTexture = singleSampled && depth->textures.resolveTexture
                                         ? depth->textures.resolveTexture.get()
                                         : depth->textures.texture.get();
        if (depthTexture != nullptr)
        {
            mtl::RenderPassDepthAttachmentDescriptor* a = d->depthAttachment.get();
            a->texture = mtl::Ref<mtl::Texture>(depthTexture);
            SetAttachmentSlice(a, depth, setup.mipLevel, setup.cubemapFace, setup.depthSlice, depthTexture);
            const bool clearDepth = c.pendingClear && (c.pendingClearFlags & 2) != 0;
            // The stored depth is inverted for Metal: a clear depth of 1 is written as 0.0, and 0
            // as 1.0. Code that sets m_ClearDepth or the pending depth must pass the uninverted
            // value.
            a->clearDepth = 1.0 - double(clearDepth ? c.pendingClearDepth : m_ClearDepth);
            mtl::LoadAction load = clearDepth ? mtl::LoadActionClear : LoadActionOf(setup.depthLoadAction);
            if (depth->textures.recreated)
            {
                depth->textures.recreated = false;
                if (load == mtl::LoadActionDontCare)
                    load = mtl::LoadActionClear;
            }
            a->loadAction = load;
            a->storeAction =
                setup.depthStoreAction == kStoreActionDontCare ? mtl::StoreActionDontCare : mtl::StoreActionStore;
            // A depth resolve needs a multisampled source, a separate resolve texture and support
            // from the device. In the single-sampled case the resolve texture is already the
            // attachment, so resolving would make it both source and target.
            if (depth->textures.resolveTexture && !singleSampled && caps.depthResolve &&
                !caps.memorylessRenderTargets && depth->samples > 1)
            {
                a->storeAction = mtl::StoreActionMultisampleResolve;
                a->resolveTexture = depth->textures.resolveTexture;
            }
            // This replaces the action chosen above but leaves resolveTexture set. Metal requires
            // a real action to be supplied before an encoder with an unknown one ends.
            if (caps.deferredStoreActions)
                a->storeAction = mtl::StoreActionUnknown;
        }
        mtl::Texture* stencilTexture = singleSampled && depth->stencil.resolveTexture
                                           ? depth->stencil.resolveTexture.get()
                                           : depth->stencil.texture.get();
        if (stencilTexture != nullptr)
        {
            mtl::RenderPassStencilAttachmentDescriptor* a = d->stencilAttachment.get();
            a->texture = mtl::Ref<mtl::Texture>(stencilTexture);
            SetAttachmentSlice(a, depth, setup.mipLevel, setup.cubemapFace, setup.depthSlice, stencilTexture);
            const bool clearStencil = c.pendingClear && (c.pendingClearFlags & 4) != 0;
            a->clearStencil = uint32_t(clearStencil ? c.pendingClearStencil : m_ClearStencil);
            // Stencil has no load or store action of its own in the setup and follows the depth
            // ones, but its pending clear is separate: flag 4 for stencil, 2 for depth.
            mtl::LoadAction load = clearStencil ? mtl::LoadActionClear : LoadActionOf(setup.depthLoadAction);
            if (depth->stencil.recreated)
            {
                depth->stencil.recreated = false;
                if (load == mtl::LoadActionDontCare)
                    load = mtl::LoadActionClear;
            }
            a->loadAction = load;
            a->storeAction =
                setup.depthStoreAction == kStoreActionDontCare ? mtl::StoreActionDontCare : mtl::StoreActionStore;
            if (depth->stencil.resolveTexture && singleSampled && caps.depthResolve && !caps.memorylessRenderTargets)
                a->loadAction = mtl::LoadActionClear;
            if (caps.deferredStoreActions)
                a->storeAction = mtl::StoreActionUnknown;
        }
    }
    // The clear now lives in the descriptor's load actions. If it stayed pending, the next pass
    // would wipe what this one draws.
    c.pendingClear = false;
    mtl::RenderPassDescriptor* result = d.get();
    result->retain(); // the caller's reference
    return result;
}

void GfxDeviceMetalBase::ApplyRenderTargetSetup(const RenderTargetSetup& setup, const float (*clearColors)[4],
                                                const float* depthStencilClear)
{
    // This must run while m_Context still holds the old setup, since it takes both the old and the
    // new one.
    if (GetGraphicsCapsMetal().discardOldAttachments)
        ResetMSAASurfaceUseFlags(m_Context.renderTargetSetup, setup, false);
    // Ends the pass on the old targets, or carries out a clear still pending for them, before the
    // setup changes. In the opposite order that clear would land on the new targets.
    FinishRenderPass(true);
    m_Context.SetRenderTargetSetup(setup);
    int w, h;
    // The size comes from the first colour surface, or from depth if there is no colour, and is
    // shifted by the mip level: a 1024x512 target at mip 2 gets a 256x128 viewport and scissor.
    SizeOf(setup.colorCount > 0 && setup.color[0].IsValid() ? setup.color[0].object : setup.depth.object, w, h);
    w = std::max(w >> setup.mipLevel, 0);
    h = std::max(h >> setup.mipLevel, 0);
    m_Context.viewport = RectInt(0, 0, w, h);
    m_Context.scissorRect = RectInt(0, 0, w, h);
    // All 8 entries are rewritten, so slots beyond colorCount, or every slot when no colours are
    // given, fall back to zero instead of keeping the values of an earlier pass.
    for (int i = 0; i < 8; ++i)
        for (int k = 0; k < 4; ++k)
            m_ClearColors[i][k] = clearColors != nullptr && i < setup.colorCount ? clearColors[i][k] : 0.0f;
    if (depthStencilClear != nullptr)
    {
        m_ClearDepth = depthStencilClear[0];
        // The second element holds the stencil value as raw integer bits in a float slot, so it is
        // copied bytewise. A numeric conversion would change it.
        std::memcpy(&m_ClearStencil, &depthStencilClear[1], 4);
    }
    else
    {
        m_ClearDepth = 0.0f;
        m_ClearStencil = 0;
    }
}

// The rectangle is stored even with no encoder open; StartRenderEncoder applies it to the next
// one. The scissor functions below work the same way.
void GfxDeviceMetalBase::SetViewportRect(const RectInt& rect)
{
    m_Context.viewport = rect;
    ApplyViewportToEncoder();
}

void GfxDeviceMetalBase::ApplyViewportToEncoder()
{
    if (!m_Context.renderEncoder)
        return;
    const RectInt& r = m_Context.viewport;
    m_Context.renderEncoder->setViewport(
        mtl::Viewport{double(r.x), double(r.y), double(r.width), double(r.height), 0.0, 1.0});
}

void GfxDeviceMetalBase::SetScissorRectInternal(const RectInt& rect)
{
    m_Context.scissorRect = rect;
    ApplyScissorToEncoder();
}

void GfxDeviceMetalBase::ApplyScissorToEncoder()
{
    // A disabled scissor is only remembered, not sent to the encoder.
    if (!m_Context.renderEncoder || !m_Context.scissorEnabled)
        return;
    const RectInt& r = m_Context.scissorRect;
    // Metal takes unsigned values here, so negatives are clamped to 0; an x of -8 would otherwise
    // wrap to a huge offset.
    m_Context.renderEncoder->setScissorRect(
        mtl::ScissorRect{mtl::NSUInteger(std::max(r.x, 0)), mtl::NSUInteger(std::max(r.y, 0)),
                         mtl::NSUInteger(std::max(r.width, 0)), mtl::NSUInteger(std::max(r.height, 0))});
}

void GfxDeviceMetalBase::ResetScissor()
{
    int w, h;
    SizeOf(m_Context.renderTargetSetup.color[0].object, w, h);
    SetScissorRectInternal(RectInt(0, 0, w, h));
}

void GfxDeviceMetalBase::DiscardSurfaceContents(RenderSurfaceBase* surface)
{
    // Changes the live setup by reference, in each slot that holds the surface. Without deferred
    // store actions, an encoder already open took its actions from its descriptor, so the change
    // then affects only descriptors built later.
    RenderTargetSetup& setup = m_Context.renderTargetSetup;
    for (int i = 0; i < setup.colorCount && i < 8; ++i)
        if (setup.color[i].object == surface)
            setup.colorStoreAction[i] = kStoreActionDontCare;
    if (setup.depth.object == surface)
        setup.depthStoreAction = kStoreActionDontCare;
}

void GfxDeviceMetalBase::SetSurfaceFlags(RenderSurfaceHandle surface)
{
    if (!surface.IsValid())
        return;
    // Its contents are given up: the next pass into it need not load them either.
    surface.object->loadAction = kLoadActionDontCare;
    DiscardSurfaceContents(surface.object);
}

void GfxDeviceMetalBase::ClearTargets(uint32_t flags, const ColorRGBAf& color, float depth, int stencil)
{
    // Load actions are fixed once an encoder is open, so a clear in the middle of a pass has to be
    // drawn, and it is skipped if the clear shader is unavailable.
    if (m_Context.renderEncoder)
    {
        if (EnsureClearShader())
            DrawClear(flags, color);
        return;
    }
    // With no encoder open, this carries out a clear that is already pending. There is only one
    // pending slot, so a colour clear followed by a depth clear would otherwise lose the colour
    // clear.
    FinishRenderPass(true);
    const float rgba[4] = {color.r, color.g, color.b, color.a};
    m_Context.SetPendingClear(flags, rgba, stencil, depth);
}

void GfxDeviceMetalBase::EnsureRenderEncoder()
{
    // Safe to call before any draw: an open encoder is kept, and only a missing one causes a
    // descriptor to be built and the pending clear to be used up.
    if (m_Context.renderEncoder)
        return;
    mtl::Ref<mtl::RenderPassDescriptor> descriptor(CreateRenderPassDescriptor());
    descriptor->release();
    StartRenderEncoder(descriptor.get());
}

void GfxDeviceMetalBase::StartRenderEncoder(mtl::RenderPassDescriptor* descriptor)
{
    // With a null descriptor no encoder is started, and only the state below is sent again.
    // Otherwise the compute encoder has to end first, since two encoders cannot be open together.
    if (descriptor != nullptr)
    {
        m_Context.EndComputeEncoder();
        m_Context.BeginRenderEncoder(descriptor);
    }
    // A new Metal encoder inherits no buffers, textures, viewport or scissor from the one before
    // it, so all of them are set again from the cached values.
    m_Context.bufferBindings.FlushBindings(kMetalStageVertex, kMetalStageFragment);
    m_Textures->ApplyRenderBindings(m_Context.renderEncoder.get(), true);
    ResetEncoderState();
    ApplyViewportToEncoder();
    ApplyScissorToEncoder();
}

void GfxDeviceMetalBase::ResetEncoderState()
{
    // The dirty flags and null pipelines make the cached state count as unset, so later draws and
    // dispatches bind it again. Without this, a draw using the same pipeline as before would skip
    // binding it on the new encoder.
    m_Context.rasterStateDirty = true;
    m_Context.depthStencilStateDirty = true;
    m_Context.currentRenderPipeline = nullptr;
    m_Context.currentComputePipeline = nullptr;
    m_Context.computeProgram = nullptr;
}

// Clears a recreated surface once, in a pass of its own. It opens a render encoder directly, so
// the caller must have ended the current pass, as both resolve functions do with
// FinishRenderPass(true).
void GfxDeviceMetalBase::ClearUninitialisedSurface(RenderSurfaceBase* surface)
{
    RenderSurfaceMetal* s = AsMetalSurface(surface);
    if (s == nullptr || !s->textures.recreated || !s->textures.texture)
        return;
    s->textures.recreated = false;
    mtl::Ref<mtl::RenderPassDescriptor> d =
        NewMetalDescriptor<mtl::RenderPassDescriptor>(g_MTLRenderPassDescriptorClass);
    auto fill = [&](mtl::RenderPassAttachmentDescriptor* a, MetalSurfaceTextureSet& set)
    {
        a->texture = set.texture;
        a->resolveTexture = set.resolveTexture;
        a->loadAction = mtl::LoadActionClear;
        // With a resolve texture present, the cleared samples are resolved into it, so the texture
        // that is read afterwards is initialised too.
        a->storeAction = set.resolveTexture ? mtl::StoreActionMultisampleResolve : mtl::StoreActionStore;
    };
    if (s->colorSurface)
    {
        mtl::RenderPassColorAttachmentDescriptor* a = d->colorAttachments.object(0);
        fill(a, s->textures);
        a->clearColor = mtl::ClearColor{0, 0, 0, 1};
    }
    else
    {
        fill(d->depthAttachment.get(), s->textures);
        d->depthAttachment->clearDepth = 0.0;
        // Stencil has its own recreated flag and is cleared only if its texture is new as well;
        // existing stencil contents are not touched.
        if (s->stencil.texture && s->stencil.recreated)
        {
            fill(d->stencilAttachment.get(), s->stencil);
            d->stencilAttachment->clearStencil = 0;
            s->stencil.recreated = false;
        }
    }
    m_Context.BeginRenderEncoder(d.get());
    m_Context.EndRenderEncoder();
}

void GfxDeviceMetalBase::RebindBackBuffer(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    // Passing null for both surfaces keeps the current back buffer and only binds it again. Both
    // back-buffer surfaces must exist by the next line, because they are dereferenced.
    if (color != nullptr || depth != nullptr)
        SetBackBufferColorDepthSurface(color, depth);
    // The clear action is set on the surfaces first and then copied into the setup below, so the
    // first pass on the back buffer starts from cleared targets.
    m_BackBufferColor->loadAction = kLoadActionClear;
    m_BackBufferDepth->loadAction = kLoadActionClear;
    if (GetGraphicsCapsMetal().depthResolve)
    {
        SetSurfaceUseFlags(m_BackBufferColor, 0);
        SetSurfaceUseFlags(m_BackBufferDepth, 0);
    }
    RenderTargetSetup setup;
    setup.color[0] = RenderSurfaceHandle(m_BackBufferColor);
    setup.depth = RenderSurfaceHandle(m_BackBufferDepth);
    setup.colorCount = 1;
    setup.mipLevel = 0;
    setup.cubemapFace = -1;
    setup.colorLoadAction[0] = m_BackBufferColor->loadAction;
    setup.depthLoadAction = m_BackBufferDepth->loadAction;
    ::ApplyRenderTargetSetup(*this, setup);
}

void GfxDeviceMetalBase::SubmitFrame()
{
    CappedSemaphore* semaphore = GetMetalFrameSemaphore();
    // Holds the CPU back until a frame slot is free. Each wait is matched by one signal: from the
    // completion handler if there is a command buffer, or directly below if there is none. A
    // missed signal would eventually block this line for good.
    if (semaphore != nullptr)
        semaphore->WaitForSignal();
    if (mtl::CommandBuffer* cb = m_Context.GetCommandBuffer(false))
    {
        // The index is captured by value because the handler runs after the GPU has finished, when
        // AdvanceMetalCurrentFrameIndex has already moved the global on.
        const int32_t frame = GetMetalCurrentFrameIndex();
        cb->addCompletedHandler(
            [frame](mtl::CommandBuffer*)
            {
                SetMetalCompletedFrameIndex(frame);
                if (CappedSemaphore* s = GetMetalFrameSemaphore())
                    s->Signal();
            });
    }
    else if (semaphore != nullptr)
        semaphore->Signal();
    PerFrameMaintenance();
    if (MetalOSAtLeast(10) && GetHeapAllocator() != nullptr)
        GetHeapAllocator()->MakeTransientsAliasable();
    // Metal accepts completion handlers only before a command buffer is committed, so the commit
    // comes after the registration. The frame index advances last, so the work above still belongs
    // to this frame.
    m_Context.Commit(kMetalCommit);
    AdvanceMetalCurrentFrameIndex();
}

void GfxDeviceMetalBase::SubmitRenderingWork(MetalCommitMode mode)
{
    // A command buffer cannot be committed with an encoder open. The targets are kept, so
    // rendering can continue on them in the next buffer, and a pending clear is included in this
    // commit.
    FinishRenderPass(true);
    m_Context.Commit(mode);
}

// ---------------------------------------------------------------------------------
// Render targets and surfaces

RenderSurfaceBase* GfxDeviceMetalBase::AllocRenderSurface(bool isColor)
{
    // The record is built by placement new in memory from MemAlloc, so it must be freed through
    // DeallocRenderSurface and not with delete. Colour and depth surfaces share this one record
    // type.
    void* memory = MemAlloc(sizeof(RenderSurfaceMetal), 16, kMemGfxDevice, kAllocateOptionNone, __FILE__, __LINE__);
    RenderSurfaceMetal* surface = new (memory) RenderSurfaceMetal();
    RenderSurfaceBaseInit(*surface, isColor);
    return surface;
}

void GfxDeviceMetalBase::DeallocRenderSurface(RenderSurfaceBase* surface)
{
    if (surface == nullptr)
        return;
    RenderSurfaceMetal* s = AsMetalSurface(surface);
    // Textures are released while the record is still alive; then the destructor is called by hand
    // and the memory goes back under the label it was allocated with.
    ReleaseSurfaceTextures(s);
    s->~RenderSurfaceMetal();
    MemFree(s, kMemGfxDevice);
}

size_t GfxDeviceMetalBase::GetRenderSurfaceRecordSize(bool isColor) const
{
    return sizeof(RenderSurfaceMetal);
}

bool GfxDeviceMetalBase::CreateColorRenderSurfacePlatform(RenderSurfaceBase* surface, int mipCount,
                                                          GraphicsFormat format)
{
    // The sample count is clamped before the textures are made, so creation sees the adjusted
    // value. A dummy surface is given format 0 instead of the requested one.
    ClampSurfaceSampleCount(surface);
    CreateColorSurfaceTextures(AsMetalSurface(surface), IsDummySurface(surface) ? GraphicsFormat(0) : format, 0, 0);
    return true;
}

bool GfxDeviceMetalBase::CreateDepthRenderSurfacePlatform(RenderSurfaceBase* surface, DepthBufferFormat depthFormat)
{
    ClampSurfaceSampleCount(surface);
    CreateDepthSurfaceTextures(AsMetalSurface(surface), depthFormat, 0, 0);
    return true;
}

void GfxDeviceMetalBase::ScaleRenderSurface(RenderSurfaceHandle surface, float widthScale, float heightScale)
{
    // An invalid handle, or a device without dynamic resolution, leaves the surface at its current
    // size with no error.
    if (surface.IsValid() && GetGraphicsCaps().supportsDynamicResolution)
        ScaleSurfaceTextures(AsMetalSurface(surface.object), widthScale, heightScale);
}

void GfxDeviceMetalBase::DestroyRenderSurfacePlatform(RenderSurfaceBase* surface)
{
    DestroySurfaceTextures(AsMetalSurface(surface));
}

void GfxDeviceMetalBase::AliasRenderSurfacePlatform(RenderSurfaceBase* surface, TextureID previousTexture)
{
    RenderSurfaceMetal* s = AsMetalSurface(surface);
    // Registers the surface's present texture under its own ID, so lookups by that ID find it.
    // Without a valid ID or a texture, the registration is left alone.
    if (s->textureID.IsValid() && s->textures.texture)
        m_Textures->RegisterNativeTexture(s->textureID, s->textures.texture.get(), 0);
}

void GfxDeviceMetalBase::CopyRenderSurfaceDesc(RenderSurfaceBase* destination, const RenderSurfaceBase* source)
{
    RenderSurfaceMetal* d = AsMetalSurface(destination);
    const RenderSurfaceMetal* s = AsMetalSurface(source);
    // If both records describe the same texture at the same size, the destination keeps its own
    // use flags and format; otherwise it takes the source's. A 512x512 destination copying a
    // 256x256 source therefore takes the source's.
    const bool same = d->textureID == s->textureID && d->width == s->width && d->height == s->height;
    const RenderSurfaceMetal* keep = same ? d : s;
    // These two values are read before the assignments because keep may point at the destination,
    // which is about to be overwritten.
    const uint32_t useFlags = keep->useFlags;
    const uint32_t format = source->colorSurface ? keep->colorFormat : keep->depthFormat;
    static_cast<RenderSurfaceBase&>(*d) = static_cast<const RenderSurfaceBase&>(*s);
    // The texture references are shared, not duplicated: afterwards both surfaces refer to the
    // same Metal textures.
    d->textures = s->textures;
    d->sharedSurface = s->sharedSurface;
    d->drawableSource = s->drawableSource;
    d->resolveTextureID = s->resolveTextureID;
    if (!source->colorSurface)
        d->stencil = s->stencil;
    else
        d->stencil = MetalSurfaceTextureSet();
    // Puts back the saved values after the copy. A colour destination also has its stencil set
    // emptied above, so it does not hold on to stencil textures from an earlier use.
    d->useFlags = useFlags;
    if (source->colorSurface)
        d->colorFormat = format;
    else
        d->depthFormat = format;
}

void GfxDeviceMetalBase::PrepareSurfaceForUse(RenderSurfaceHandle surface, uint32_t useFlags)
{
    if (!surface.IsValid())
        return;
    // The single-sampled flag changes which texture the next descriptor attaches. For a surface
    // that is bound now, that would move rendering away from the multisampled texture already in
    // use, so the flag is removed.
    if ((useFlags & kMetalSurfaceRenderSingleSampled) != 0 && !GetGraphicsCapsMetal().memorylessRenderTargets)
    {
        const RenderTargetSetup& setup = m_Context.renderTargetSetup;
        const mtl::Texture* texture = AsMetalSurface(surface.object)->textures.texture.get();
        bool bound = false;
        for (int i = 0; i < setup.colorCount && i < 8; ++i)
        {
            const RenderSurfaceMetal* s = AsMetalSurface(setup.color[i].object);
            // Textures are compared instead of surface pointers because two surfaces can share one
            // texture, as after CopyRenderSurfaceDesc.
            bound = bound || (s != nullptr && texture != nullptr && s->textures.texture.get() == texture);
        }
        const RenderSurfaceMetal* depth = AsMetalSurface(setup.depth.object);
        bound = bound || (depth != nullptr && texture != nullptr && depth->textures.texture.get() == texture);
        if (bound)
            useFlags &= ~uint32_t(kMetalSurfaceRenderSingleSampled);
    }
    SetSurfaceUseFlags(surface.object, useFlags);
}

void GfxDeviceMetal::SetRenderSurfaceName(RenderSurfaceBase* surface, const char* name)
{
    if (surface == nullptr || IsDummySurface(surface) || name == nullptr)
        return;
    RenderSurfaceMetal* s = AsMetalSurface(surface);
    // The resolve label is built from the label just set on the main texture: "Shadow" with 4
    // samples gives "Shadow MSAA" and "Shadow MSAA resolved". A resolve texture without a main
    // texture gets no label.
    auto label = [&](MetalSurfaceTextureSet& set)
    {
        if (set.texture)
            set.texture->setLabel(std::string(name) + (s->samples > 1 ? " MSAA" : ""));
        if (set.resolveTexture && set.texture)
            set.resolveTexture->setLabel(set.texture->label() + " resolved");
    };
    label(s->textures);
    if (!s->colorSurface)
        label(s->stencil);
}

RenderSurfaceHandle GfxDeviceMetalBase::GetActiveRenderColorSurface(int index) const
{
    return m_Context.renderTargetSetup.color[index];
}

RenderSurfaceHandle GfxDeviceMetalBase::GetActiveRenderDepthSurface() const
{
    return m_Context.renderTargetSetup.depth;
}

void GfxDeviceMetalBase::SetBackBufferColorDepthSurface(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    // The base call comes first because FinishRenderPass(false) reads the back-buffer surfaces
    // when it moves the setup onto them.
    GfxDevice::SetBackBufferColorDepthSurface(color, depth);
    FinishRenderPass(false);
}

void GfxDeviceMetalBase::SetRenderTargets(const RenderTargetSetup& setup)
{
    // New targets begin at the first eye: a pass must not inherit the eye a previous
    // pass's draw switched to.
    if (GetSinglePassStereo() != 0)
        m_Stereo.SetSinglePassStereo(GetSinglePassStereo());
    const RenderTargetSetup& current = m_Context.renderTargetSetup;
    // Load and store actions are left out of the comparison, so a change in them alone does not
    // end the pass. Colour slots past colorCount are compared, so a different handle there counts
    // as a change.
    bool equal = setup.colorCount == current.colorCount && setup.depth == current.depth &&
                 setup.mipLevel == current.mipLevel && setup.cubemapFace == current.cubemapFace &&
                 setup.depthSlice == current.depthSlice;
    for (int i = 0; i < kMaxSupportedRenderTargets && equal; ++i)
        equal = setup.color[i] == current.color[i];
    if (equal)
    {
        // The waiting clear is turned into an encoder before the setup is replaced, so it runs
        // with the actions in force when it was requested. The new setup then supplies the actions
        // for later use.
        if (m_Context.pendingClear)
            EnsureRenderEncoder();
        m_Context.SetRenderTargetSetup(setup);
        return;
    }
    ++m_Stats.counters.renderTargetChanges;
    // Null clear values reset all stored clear values to zero; only native render passes supply
    // their own.
    ApplyRenderTargetSetup(setup, nullptr, nullptr);
    SplitCommandBuffer();
}

void GfxDeviceMetal::ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination)
{
    RenderSurfaceMetal* s = AsMetalSurface(source.object);
    RenderSurfaceMetal* d = AsMetalSurface(destination.object);
    if (s == nullptr || d == nullptr)
        return;
    // The resolved texture is preferred because a Metal texture copy needs equal sample counts on
    // both sides.
    mtl::Texture* sourceTexture =
        s->textures.resolveTexture ? s->textures.resolveTexture.get() : s->textures.texture.get();
    // Memoryless contents do not outlive their pass, so there is nothing to blit afterwards. The
    // destination takes over the source texture itself and registers it under its own ID.
    if ((s->flags & kSurfaceCreateMemoryless) != 0)
    {
        d->textures.texture = mtl::Ref<mtl::Texture>(sourceTexture);
        m_Textures->RegisterNativeTexture(d->textureID, sourceTexture, 0);
        return;
    }
    if (s->isClientProxy)
    {
        // If the context has no resolve texture for the proxy, the destination keeps what it had.
        if (mtl::Texture* resolved = m_Context.GetResolveTexture(s))
        {
            d->textures.texture = mtl::Ref<mtl::Texture>(resolved);
            m_Textures->RegisterNativeTexture(d->textureID, resolved, 0);
        }
        return;
    }
    // The mark must be set before the pass ends, since FinishRenderPass closes the encoder that
    // the mark refers to.
    m_Context.SetAttachmentResolved(s, true);
    FinishRenderPass(true);
    // Initialises a new destination before the copy, so texels outside the copied area are
    // defined, and so is the whole texture if the copy is skipped for lack of a source.
    ClearUninitialisedSurface(d);
    if (sourceTexture == nullptr || !d->textures.texture)
        return;
    if (mtl::BlitCommandEncoder* blit = m_Context.GetBlitEncoder())
        blit->copyFromTexture(
            sourceTexture, 0, 0, mtl::Origin{},
            mtl::Size{s->scaledWidth ? s->scaledWidth : s->width, s->scaledHeight ? s->scaledHeight : s->height, 1},
            d->textures.texture.get(), 0, 0, mtl::Origin{});
    m_Context.EndBlitEncoder();
}

void GfxDeviceMetal::ResolveDepthIntoTexture(RenderSurfaceHandle source, RenderSurfaceHandle destination)
{
    // Depth has to be stored by the end of its pass before a blit can read it. Keeping the targets
    // matters here, because the next line takes the depth surface from the bound setup.
    FinishRenderPass(true);
    RenderSurfaceMetal* depth = AsMetalSurface(m_Context.renderTargetSetup.depth.object);
    RenderSurfaceMetal* d = AsMetalSurface(destination.object);
    if (d == nullptr)
        return;
    ClearUninitialisedSurface(d);
    if (depth == nullptr || !depth->textures.texture || !d->textures.texture)
        return;
    if (mtl::BlitCommandEncoder* blit = m_Context.GetBlitEncoder())
        blit->copyFromTexture(depth->textures.texture.get(), 0, 0, mtl::Origin{},
                              mtl::Size{depth->scaledWidth ? depth->scaledWidth : depth->width,
                                        depth->scaledHeight ? depth->scaledHeight : depth->height, 1},
                              d->textures.texture.get(), 0, 0, mtl::Origin{});
    m_Context.EndBlitEncoder();
}

// ---------------------------------------------------------------------------------
// Native render passes

void GfxDeviceMetalBase::BeginRenderPass(const RenderPassSetup& pass)
{
    RenderTargetSetup setup;
    setup.colorCount = 0;
    setup.cubemapFace = -1;
    setup.colorLoadAction[0] = 0;
    float clearColors[8][4] = {};
    float depthClear[2] = {};
    m_Context.passDepthAttachmentIndex = -1;
    for (size_t j = 0; j < pass.attachments.size(); ++j)
    {
        const RenderPassSetup::Attachment& a = pass.attachments[j];
        // The depth attachment is taken out of the list and the colours close the gap. With three
        // attachments and depth at index 1, attachments 0 and 2 become colour slots 0 and 1. With
        // no depth, the index stays -1.
        if (int(j) == pass.depthAttachment)
        {
            setup.depth = RenderSurfaceHandle(a.surface);
            setup.depthLoadAction = uint8_t(a.loadAction);
            setup.depthStoreAction = uint8_t(a.storeAction);
            m_Context.passDepthAttachmentIndex = int32_t(j);
            // The depth attachment's clear value holds depth in its first 4 bytes and stencil in
            // the next 4. Both are copied as raw bits, which ApplyRenderTargetSetup expects for
            // stencil.
            std::memcpy(&depthClear[0], &a.clearValue[0], 4);
            std::memcpy(&depthClear[1], &a.clearValue[1], 4);
        }
        else if (setup.colorCount < kMaxSupportedRenderTargets)
        {
            const int k = setup.colorCount++;
            setup.color[k] = RenderSurfaceHandle(a.surface);
            setup.colorLoadAction[k] = uint8_t(a.loadAction);
            setup.colorStoreAction[k] = uint8_t(a.storeAction);
            std::memcpy(clearColors[k], a.clearValue, 16);
        }
        // Attachment 0 alone decides the face, mip level and slice for the whole pass, since the
        // setup holds just one of each.
        if (j == 0)
        {
            setup.cubemapFace = a.GetCubeFace();
            setup.mipLevel = a.GetMipLevel();
            setup.depthSlice = a.GetDepthSlice();
        }
    }
    ++m_Stats.counters.renderTargetChanges;
    ApplyRenderTargetSetup(setup, clearColors, depthClear);
    SplitCommandBuffer();
    // Runs after the loop because the slot remapping reads passDepthAttachmentIndex.
    NextSubPass();
}

void GfxDeviceMetalBase::NextSubPass()
{
    // An index of -1 turns into 0xFFFFFFFF, so without a depth attachment the "greater than d"
    // tests below never succeed and no index is shifted.
    const uint32_t d = uint32_t(m_Context.passDepthAttachmentIndex);
    const int current = GetCurrentSubPass();
    const RenderPassSetup& pass = GetCurrentRenderPass();
    // With no valid current sub-pass, the previous key stays in place.
    if (current < 0 || size_t(current) >= pass.subPasses.size())
        return;
    const RenderPassSetup::SubPass& sub = pass.subPasses[current];
    // Packs one 4-bit colour slot per shader output, lowest output first, using the numbering
    // without depth from BeginRenderPass. With depth at 1 and colours {2, 0}, output 0 goes to
    // slot 1 and output 1 to slot 0; the unused outputs map to themselves, giving 0x76543201.
    uint32_t output = 0;
    for (uint32_t i = 0; i < 8; ++i)
    {
        uint32_t v = i;
        if (i < sub.colors.size())
        {
            v = uint32_t(sub.colors[i]);
            if (v > d)
                --v;
        }
        output |= (v & 0xF) << (4 * i);
    }
    uint32_t input = 0;
    for (uint32_t i = 0; i < 8; ++i)
    {
        uint32_t v = i;
        if (i < sub.inputs.size())
        {
            uint32_t a = uint32_t(sub.inputs[i]);
            if (a == d)
                a = 7;
            v = a > d ? a - 1 : a;
        }
        input |= (v & 0xF) << (4 * i);
    }
    // Outputs fill the upper 32 bits and inputs the lower, so a change in either map yields a
    // different key.
    m_Context.remapKey = (uint64_t(output) << 32) | input;
}

void GfxDeviceMetalBase::EndRenderPass()
{
    // Sets the key to a fixed value so that the last sub-pass's map does not carry over to later
    // draws. The encoder and the bound targets are not touched here.
    m_Context.remapKey = 0x0123456701234567ull;
}
