/*
 * Builds the textures of one Metal display, wraps them in engine render surfaces, and carries each
 * frame from a stand-by proxy to a presented drawable. RecreateSurfaceMTL runs the build steps in
 * order; then a frame goes through BeginFrameOnSurfaceMTL, ResolveForPresentMTL, a present and
 * EndFrameRenderingMTL. ShellMetalPlatform is the device's way into this: it forwards calls to the
 * surface held in s_MainSurface, and gives null or does nothing while there is none. The tail of
 * the code fills two tables of function pointers through which native plug-ins reach the same
 * device, encoder and textures.
 */
#include "PlatformDependent/iPhonePlayer/MetalHelper.h"

#include "PlatformDependent/iPhonePlayer/DisplayManager.h"
#include "PlatformDependent/iPhonePlayer/GlesHelper.h"
#include "PlatformDependent/iPhonePlayer/KolviAppController.h"
#include "PlatformDependent/iPhonePlayer/PlatformQueries.h"
#include "PlatformDependent/iPhonePlayer/RenderPluginDelegate.h"

#include "Runtime/Core/Callbacks/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Core/Services/XRService.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsUtilities.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/MetalGlobals.h"
#include "Runtime/GfxDevice/metal/MetalPlatform.h"
#include "Runtime/GfxDevice/metal/RenderSurfaceMetal.h"
#include "Runtime/Graphics/VRDeviceInterface.h"
#include "Runtime/Graphics/GraphicsHelper.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/PlayerSettings.h"

#include "platform/hostkit/Device.h"
#include "platform/hostkit/Screen.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <string>
#include <cstring>

namespace
{
    const uint32_t kColorUsage = mtl::TextureUsageShaderRead | mtl::TextureUsageRenderTarget;
    // A combined format: BuildDepthBuffersMTL hands the one texture out both as depth and as
    // stencil.
    const mtl::PixelFormat kDepthStencilFormat = mtl::PixelFormat(260);

    // Not owned. InstallMetalDisplayHooks sets it, and KolviDestroyDisplaySurfaceMTL clears it
    // before deleting that surface, so the platform does not answer from freed memory. Null is a
    // normal state that readers have to check for.
    KolviDisplaySurfaceMTL* s_MainSurface = nullptr;

    // A texture with one mip level and one slice. More than one sample also switches the texture
    // type, because Metal rejects a sample count above 1 on a plain 2D texture.
    mtl::Ref<mtl::TextureDescriptor> Describe(uint32_t format, uint32_t width, uint32_t height, uint32_t samples = 1)
    {
        mtl::Ref<mtl::TextureDescriptor> d = mtl::Make<mtl::TextureDescriptor>();
        d->textureType = samples > 1 ? mtl::TextureType2DMultisample : mtl::TextureType2D;
        d->pixelFormat = mtl::PixelFormat(format);
        d->width = width;
        d->height = height;
        d->depth = 1;
        d->arrayLength = 1;
        d->mipmapLevelCount = 1;
        d->sampleCount = samples;
        d->usage = kColorUsage;
        return d;
    }

    // Falls back to 4 samples when the device refuses the count: a request for 8 on a device
    // without it gives 4. Colour and depth both come through here, so their counts agree.
    uint32_t SupportedSamples(mtl::Device* device, int samples)
    {
        return device->supportsTextureSampleCount(mtl::NSUInteger(samples)) ? uint32_t(samples) : 4u;
    }

    // An engine surface around outside textures; `pending`: the display surface whose
    // drawable the surface receives when the device first renders to it.
    // The device's own record (the real device: a threaded client must not make it).
    RenderSurfaceBase* Record(RenderSurfaceBase* surface, bool isColor)
    {
        // A record made earlier is reused, so wrapping again at each frame start allocates nothing
        // new.
        if (surface != nullptr)
            return surface;
        GfxDeviceMetal* device = GetGfxDeviceMetal();
        return device != nullptr ? device->AllocRenderSurface(isColor) : nullptr;
    }

    // `main` is the texture drawn into; `resolve` is the single-sample texture that a multisampled
    // `main` is resolved to, or null. The result is null while there is no Metal device, and
    // ShellMetalPlatform::StartFrameRendering builds the surfaces again when it finds the main
    // one's render colour surface null.
    RenderSurfaceBase* WrapColor(RenderSurfaceBase* surface, mtl::Texture* main, mtl::Texture* resolve, uint32_t width,
                                 uint32_t height, int samples, KolviDisplaySurfaceMTL* pending)
    {
        surface = Record(surface, true);
        if (surface == nullptr)
            return nullptr;
        MetalSurfaceDescription description;
        description.width = width;
        description.height = height;
        description.sampleCount = uint32_t(samples < 1 ? 1 : samples);
        description.backBuffer = 1;
        uint32_t flags = 0;
        if (main != nullptr && main->storageMode() == mtl::StorageModeMemoryless)
            flags |= kSurfaceCreateMemoryless;
        // The registered texture is the resolved one when there is one, since that holds the
        // finished single-sample picture; otherwise it is the texture drawn into.
        const TextureID id = RegisterExternalSurfaceTexture(surface, resolve != nullptr ? resolve : main);
        surface = SetupExternalSurface(surface, true, kTexDim2D, id, flags, description);
        RenderSurfaceMetal* s = AsMetalSurface(surface);
        s->textures.texture = mtl::Ref<mtl::Texture>(main);
        s->textures.resolveTexture = mtl::Ref<mtl::Texture>(resolve);
        // Written even when null: the record is reused, and a surface that now renders off screen
        // must lose the link from an earlier build, or it would still take a drawable.
        s->drawableSource = pending;
        return surface;
    }

    // The depth counterpart of WrapColor. It has no drawable link, because a drawable supplies
    // only colour.
    RenderSurfaceBase* WrapDepth(RenderSurfaceBase* surface, mtl::Texture* depth, mtl::Texture* stencil, uint32_t width,
                                 uint32_t height, int samples)
    {
        MetalSurfaceDescription description;
        description.width = width;
        description.height = height;
        description.sampleCount = uint32_t(samples < 1 ? 1 : samples);
        description.backBuffer = 1;
        surface = Record(surface, false);
        if (surface == nullptr)
            return nullptr;
        // No depth texture still gives a usable surface, a dummy of the same size and sample
        // count. This is the path for a display with noDepthStencil set and for every system depth
        // surface.
        if (depth == nullptr)
        {
            MakeDummySurface(surface, description);
            return surface;
        }
        const uint32_t flags = depth->storageMode() == mtl::StorageModeMemoryless ? kSurfaceCreateMemoryless : 0u;
        surface = SetupExternalSurface(surface, false, kTexDim2D, TextureID(), flags, description);
        RenderSurfaceMetal* s = AsMetalSurface(surface);
        s->textures.texture = mtl::Ref<mtl::Texture>(depth);
        s->stencil.texture = mtl::Ref<mtl::Texture>(stencil);
        return surface;
    }

    // Takes the pointer by reference and nulls it, so a second release does nothing and a later
    // build allocates a new record.
    void DestroyEngineSurface(RenderSurfaceBase*& surface)
    {
        if (surface == nullptr)
            return;
        GfxDeviceMetal* device = GetGfxDeviceMetal();
        // The texture id is stored in the record, so it has to be unregistered before the record
        // is freed.
        if (device != nullptr && surface->textureID.IsValid())
            device->UnregisterNativeTexture(surface->textureID);
        RenderSurfaceMetal* s = AsMetalSurface(surface);
        ReleaseSurfaceTextures(s);
        s->stencil.ReleaseTextures();
        if (device != nullptr)
            device->DeallocRenderSurface(surface);
        else
        {
            // At shutdown the device goes before the display: the record is plain engine memory.
            s->~RenderSurfaceMetal();
            MemFree(s, kMemGfxDevice);
        }
        surface = nullptr;
    }
} // namespace

KolviDisplaySurfaceMTL::KolviDisplaySurfaceMTL()
{
    // Clears the base part only. The derived members are already constructed here, and overwriting
    // their references byte by byte would bypass their own initialisation.
    std::memset(static_cast<KolviDisplaySurfaceBase*>(this), 0, sizeof(KolviDisplaySurfaceBase));
    // Has to follow the clearing, which would reset it.
    api = apiMetal;
}

KolviDisplaySurfaceMTL* KolviCreateDisplaySurfaceMTL(qc::MetalLayer* layer, mtl::Device* device)
{
    KolviDisplaySurfaceMTL* s = new KolviDisplaySurfaceMTL();
    s->layer = mtl::Ref<qc::MetalLayer>(layer);
    s->device = mtl::Ref<mtl::Device>(device);
    // The first queue is the one the platform reports as the main display's command queue; the
    // second carries the presents made by QueueDrawablePresentMTL. Without a device both stay
    // null, and the build functions return early.
    if (device != nullptr)
    {
        s->commandQueue = device->newCommandQueue();
        s->drawableCommandQueue = device->newCommandQueue();
    }
    return s;
}

void KolviDestroyDisplaySurfaceMTL(KolviDisplaySurfaceMTL* surface)
{
    if (surface == nullptr)
        return;
    // The platform must stop answering from this surface before its parts go away.
    if (s_MainSurface == surface)
        RemoveMetalDisplayHooks();
    // The engine surfaces hold references to the textures released below, so they go first.
    ReleaseEngineSurfacesMTL(surface);
    ReleaseDepthBuffersMTL(surface);
    ReleaseTargetBuffersMTL(surface);
    delete surface;
}

// Wide colour needs both the request and the display's support; if either is missing the result is
// an 8-bit BGRA format, in its sRGB form when `srgb` is set.
uint32_t MetalColorFormat(bool srgb, bool wideColor, bool displaySupportsWideColor)
{
    if (wideColor && displaySupportsWideColor)
        return srgb ? 555u : 554u;
    return srgb ? uint32_t(mtl::PixelFormatBGRA8Unorm_sRGB) : uint32_t(mtl::PixelFormatBGRA8Unorm);
}

void InitMetalRendering()
{
    // Multisampling counts as supported on Metal; descriptors come from the layer's
    // class table, which needs nothing set up here.
}

void KolviPatchMetalDescriptorProperties()
{
    // The layer's heap descriptor has its storage-mode and size properties already.
}

void BuildDrawableBuffersMTL(KolviDisplaySurfaceMTL* s)
{
    qc::MetalLayer* layer = s->layer.get();
    // Returns before colorFormat is set, so a surface without a layer or device keeps its old
    // format and proxies.
    if (layer == nullptr || !s->device)
        return;
    layer->presentsWithTransaction = false;
    layer->drawsAsynchronously = true;
    const PlayerSettings* settings = GetPlayerSettingsOrNull();
    // To keep the framebuffer's alpha the layer must not be opaque, and its background gets alpha
    // 0 so that it does not cover what lies behind the view.
    if (settings != nullptr && settings->preserveFramebufferAlpha)
    {
        layer->opaque = false;
        const float clear[4] = {1.0f, 1.0f, 1.0f, 0.0f};
        std::memcpy(layer->backgroundColor, clear, sizeof(clear));
    }
    // Display support is passed as false, so the layer gets one of the two BGRA8 formats here
    // whatever wideColor says. The target textures made afterwards use the same stored format.
    s->colorFormat = MetalColorFormat(s->srgb != 0, s->wideColor != 0, false);
    layer->setDevice(s->device.get());
    layer->setPixelFormat(mtl::PixelFormat(s->colorFormat));
    layer->setFramebufferOnly(s->framebufferOnly != 0);
    layer->setDrawableSize(s->systemWidth, s->systemHeight);
    // The proxies share the drawable's format and size, so a render surface can be described by
    // one before the real drawable is taken.
    mtl::Ref<mtl::TextureDescriptor> d = Describe(s->colorFormat, s->systemWidth, s->systemHeight);
    for (int i = 0; i < 2; ++i)
    {
        // A full barrier before the proxies change.
        std::atomic_thread_fence(std::memory_order_seq_cst);
        s->drawableProxies[i] = s->device->newTextureWithDescriptor(*d);
        if (s->drawableProxies[i])
        {
            s->drawableProxies[i]->setLabel("DrawableProxy");
            s->drawableProxies[i]->setPurgeableState(4);
        }
    }
}

void ReleaseDrawableBuffersMTL(KolviDisplaySurfaceMTL*)
{
    // The proxies are replaced at the next build.
}

void BuildTargetBuffersMTL(KolviDisplaySurfaceMTL* s)
{
    // Old targets go first, because later steps choose their path by which target textures exist.
    // A display that returns to its native size without multisampling has to end up with none, and
    // then renders straight to the drawable.
    ReleaseTargetBuffersMTL(s);
    if (!s->device)
        return;
    // No CoreVideo pixel buffers on this host: a cache request gets a plain target texture.
    if (s->targetWidth != s->systemWidth || s->targetHeight != s->systemHeight || s->useCoreVideoCache != 0)
    {
        s->targetColorTexture =
            s->device->newTextureWithDescriptor(*Describe(s->colorFormat, s->targetWidth, s->targetHeight));
        if (s->targetColorTexture)
            s->targetColorTexture->setLabel("targetColorRT");
    }
    // With a 1920x1080 drawable, a 1920x1080 target and 4 samples, the size test above made
    // nothing, so both the multisampled texture and its resolve target are made here. With a
    // 1280x720 target the resolve target already exists and only the multisampled one is added.
    if (s->sampleCount > 1)
    {
        mtl::Ref<mtl::TextureDescriptor> d = Describe(s->colorFormat, s->targetWidth, s->targetHeight,
                                                      SupportedSamples(s->device.get(), s->sampleCount));
        s->targetAAColorTexture = s->device->newTextureWithDescriptor(*d);
        if (s->targetAAColorTexture)
            s->targetAAColorTexture->setLabel("targetAAColorRT");
        if (!s->targetColorTexture)
        {
            s->targetColorTexture =
                s->device->newTextureWithDescriptor(*Describe(s->colorFormat, s->targetWidth, s->targetHeight));
            if (s->targetColorTexture)
                s->targetColorTexture->setLabel("targetColorRT");
        }
    }
}

void ReleaseTargetBuffersMTL(KolviDisplaySurfaceMTL* s)
{
    s->targetColorTexture = mtl::Ref<mtl::Texture>();
    s->targetAAColorTexture = mtl::Ref<mtl::Texture>();
    s->coreVideoTexture = nullptr;
    s->coreVideoPixelBuffer = nullptr;
    s->coreVideoTextureCache = nullptr;
}

void BuildDepthBuffersMTL(KolviDisplaySurfaceMTL* s)
{
    ReleaseDepthBuffersMTL(s);
    // The textures stay null, which WrapDepth turns into a dummy surface.
    if (s->noDepthStencil != 0 || !s->device)
        return;
    // The same fallback as for the colour target: attachments of one render pass must have equal
    // sample counts.
    const uint32_t samples = s->sampleCount > 1 ? SupportedSamples(s->device.get(), s->sampleCount) : 1u;
    mtl::Ref<mtl::TextureDescriptor> d = Describe(kDepthStencilFormat, s->targetWidth, s->targetHeight, samples);
    // Memoryless contents exist only during a render pass and cannot be loaded or stored.
    // WrapDepth reads the storage mode back from the texture and flags the surface accordingly.
    if (s->memorylessDepth != 0)
        d->resourceOptions = mtl::ResourceStorageModeMemoryless;
    s->depthTexture = s->device->newTextureWithDescriptor(*d);
    s->stencilTexture = s->depthTexture;
}

void ReleaseDepthBuffersMTL(KolviDisplaySurfaceMTL* s)
{
    s->depthTexture = mtl::Ref<mtl::Texture>();
    s->stencilTexture = mtl::Ref<mtl::Texture>();
}

void BuildEngineSurfacesMTL(KolviDisplaySurfaceMTL* s)
{
    s->systemColorTexture = s->drawableProxies[0];
    // Three cases. A multisampled target is drawn into and resolved to the colour target. A colour
    // target alone is drawn into directly. With neither, the surface starts on the proxy and is
    // linked to the display surface, so that rendering to it takes the drawable. Only the last
    // case passes `s` as the pending source.
    if (s->targetAAColorTexture)
        s->renderColorSurface =
            WrapColor(s->renderColorSurface, s->targetAAColorTexture.get(), s->targetColorTexture.get(), s->targetWidth,
                      s->targetHeight, s->sampleCount, nullptr);
    else if (s->targetColorTexture)
        s->renderColorSurface = WrapColor(s->renderColorSurface, s->targetColorTexture.get(), nullptr, s->targetWidth,
                                          s->targetHeight, s->sampleCount, nullptr);
    else
        s->renderColorSurface = WrapColor(s->renderColorSurface, s->systemColorTexture.get(), nullptr, s->targetWidth,
                                          s->targetHeight, s->sampleCount, s);
    s->renderDepthSurface = WrapDepth(s->renderDepthSurface, s->depthTexture.get(), s->stencilTexture.get(),
                                      s->targetWidth, s->targetHeight, s->sampleCount);
    // The system surface stands for the screen itself: drawable size, one sample, and linked to
    // the drawable even when the frame is rendered off screen.
    s->systemColorSurface =
        WrapColor(s->systemColorSurface, s->systemColorTexture.get(), nullptr, s->systemWidth, s->systemHeight, 1, s);
    s->systemDepthSurface = WrapDepth(s->systemDepthSurface, nullptr, nullptr, s->systemWidth, s->systemHeight, 1);
}

void ReleaseEngineSurfacesMTL(KolviDisplaySurfaceMTL* s)
{
    DestroyEngineSurface(s->renderColorSurface);
    DestroyEngineSurface(s->systemColorSurface);
    DestroyEngineSurface(s->renderDepthSurface);
    DestroyEngineSurface(s->systemDepthSurface);
}

bool RecreateSurfaceMTL(KolviDisplaySurfaceMTL* s, const RenderingSurfaceParams& p, uint32_t systemWidth,
                        uint32_t systemHeight)
{
    // The engine surfaces are the device's records: a render thread lends the device meanwhile.
    GfxRealDeviceScope borrow;
    // The last argument reports that there is no system colour texture, which asks for the
    // drawables to be built.
    const SurfaceRebuilds rebuilds = TakeSurfaceParams(*s, p, systemWidth, systemHeight,
                                                       KolviMultisamplingSupported(apiMetal), !s->systemColorTexture);
    s->framebufferOnly = p.metalFramebufferOnly;
    const bool rebuildSystem = rebuilds.system, rebuildColor = rebuilds.color, rebuildDepth = rebuilds.depth;
    if (!rebuildSystem && !rebuildColor && !rebuildDepth)
        return false;
    // The drawables come first because this step sets colorFormat, which the colour targets are
    // created with. The engine surfaces come last because they wrap the textures of all three
    // steps.
    if (rebuildSystem)
        BuildDrawableBuffersMTL(s);
    if (rebuildColor)
        BuildTargetBuffersMTL(s);
    if (rebuildDepth)
        BuildDepthBuffersMTL(s);
    BuildEngineSurfacesMTL(s);
    return true;
}

// Puts the display back on its proxy, so that a frame which never draws to the screen takes no
// drawable.
void BeginFrameOnSurfaceMTL(KolviDisplaySurfaceMTL* s)
{
    s->drawable = mtl::Ref<qc::MetalDrawable>();
    s->systemColorTexture = s->drawableProxies[0];
    s->systemColorSurface =
        WrapColor(s->systemColorSurface, s->systemColorTexture.get(), nullptr, s->systemWidth, s->systemHeight, 1, s);
    // Without a colour target the render surface refers to the screen's texture and must be
    // wrapped again for each frame. With one, its textures are the same from frame to frame and it
    // is left alone.
    if (!s->targetColorTexture)
    {
        if (s->targetAAColorTexture)
            s->renderColorSurface =
                WrapColor(s->renderColorSurface, s->targetAAColorTexture.get(), s->systemColorTexture.get(),
                          s->targetWidth, s->targetHeight, s->sampleCount, s);
        else
            s->renderColorSurface = WrapColor(s->renderColorSurface, s->systemColorTexture.get(), nullptr,
                                              s->targetWidth, s->targetHeight, s->sampleCount, s);
    }
}

mtl::Texture* KolviCurrentDrawableTexture(KolviDisplaySurfaceMTL* s)
{
    if (s == nullptr || !s->layer)
        return nullptr;
    // Taken on first demand and kept until the frame ends, so repeated calls give the same
    // texture. A failed attempt is not remembered: the next call asks the layer again.
    if (!s->drawable)
    {
        s->drawable = s->layer->nextDrawable();
        if (!s->drawable)
            return nullptr;
    }
    s->systemColorTexture = mtl::Ref<mtl::Texture>(s->drawable->texture());
    return s->systemColorTexture.get();
}

void ResolveForPresentMTL(KolviDisplaySurfaceMTL* s)
{
    GfxDeviceMetal* device = GetGfxDeviceMetal();
    // Without a colour target the frame was drawn to the drawable itself and needs no blit.
    if (s->targetColorTexture && device != nullptr)
    {
        // The rendered frame is fitted onto the drawable (taken now if still pending).
        if (mtl::Texture* screen = KolviCurrentDrawableTexture(s))
        {
            MetalFinalBlit& blit = GetMetalFinalBlit();
            if (PrepareFinalBlit(blit, screen, device->GetOptions().preserveFramebufferAlpha))
                FinalBlitTexture(blit, *device, s->targetColorTexture.get(), 0, 0, 0, 0, true);
        }
    }
    // The delegate is told on each call, whether or not a blit took place.
    if (KolviAppControllerInstance != nullptr && KolviAppControllerInstance->renderDelegate != nullptr)
        KolviAppControllerInstance->renderDelegate->onFrameResolved();
}

double MetalPresentTargetFrameRate()
{
    // The scripts' target frame rate; without one an active headset's refresh rate, else 30.
    double targetFPS = double(GetTargetFrameRate());
    // A script rate of 60 is returned as it is. With -1, an active headset at 90 gives 90, and no
    // headset gives 30.
    if (targetFPS < 1.0)
    {
        const IVRDevice* vr = XRService::Get().Device();
        if (vr != nullptr && vr->GetActive())
            targetFPS = double(vr->GetRefreshRate());
    }
    // Also catches a headset that reports a rate below 1, which keeps the interval 1.0 / rate in
    // PresentMTL from growing past one second.
    if (targetFPS < 1.0)
        targetFPS = 30.0;
    return targetFPS;
}

void PresentMTL(KolviDisplaySurfaceMTL* s)
{
    // No drawable was taken, so nothing reached the screen in this frame and there is nothing to
    // present.
    if (!s->drawable)
        return;
    // The present goes on the engine's own command buffer, so it follows the rendering recorded
    // there. On system 12.1.3 (120103) at rate 30 it carries an interval of about 0.033 s; on 10.2
    // (100200) it carries none.
    mtl::CommandBuffer* buffer = KolviCurrentMTLCommandBuffer();
    if (buffer == nullptr)
        return;
    // Paced presents exist from system version 10.3 on.
    if (MetalOSVersionFromString(hk::Device::Current().systemVersion()) >= 100300)
        buffer->presentDrawable(s->drawable.get(), 1.0 / MetalPresentTargetFrameRate());
    else
        buffer->presentDrawable(s->drawable.get());
}

// Only records the present, on a buffer of the display's second queue. Nothing is submitted until
// EndFrameRenderingMTL commits that buffer.
void QueueDrawablePresentMTL(KolviDisplaySurfaceMTL* s)
{
    if (!s->drawable || !s->drawableCommandQueue)
        return;
    s->presentCommandBuffer = s->drawableCommandQueue->commandBuffer();
    s->presentCommandBuffer->presentDrawable(s->drawable.get());
}

void EndFrameRenderingMTL(KolviDisplaySurfaceMTL* s)
{
    // Objects autoreleased while the frame ends are freed on return instead of lingering in an
    // outer pool.
    mtl::AutoreleasePool pool;
    if (s->presentCommandBuffer)
    {
        s->presentCommandBuffer->enqueue();
        s->presentCommandBuffer->commit();
        // Dropped after the commit, since a command buffer can be committed only once and the next
        // frame may queue none.
        s->presentCommandBuffer = mtl::Ref<mtl::CommandBuffer>();
    }
    // Both references to the drawable are let go. A layer has few drawables, and holding one over
    // the frame's end would leave fewer for nextDrawable. BeginFrameOnSurfaceMTL puts the proxy
    // back.
    s->systemColorTexture = mtl::Ref<mtl::Texture>();
    s->drawable = mtl::Ref<qc::MetalDrawable>();
}

mtl::Device* ShellMetalPlatform::MetalDevice()
{
    // Once the launch hooks are in, the application controller's device answers even if no main
    // surface exists yet, which device start-up relies on to make that surface.
    if (m_DeviceHooksInstalled)
        return static_cast<mtl::Device*>(KolviGetMetalDevice());
    return s_MainSurface != nullptr ? s_MainSurface->device.get() : nullptr;
}

void ShellMetalPlatform::PatchDescriptorProperties()
{
    KolviPatchMetalDescriptorProperties();
}

void ShellMetalPlatform::StartFrameRendering()
{
    if (s_MainSurface == nullptr)
        return;
    // Surfaces built before the device existed get their engine records now.
    if (s_MainSurface->renderColorSurface == nullptr)
        BuildEngineSurfacesMTL(s_MainSurface);
    // Every display's frame starts with the device's; the display manager starts the main
    // one's too when the main surface is its main display's.
    DisplayConnection* main = DisplayManager::Exists() ? DisplayManager::Instance().mainDisplay() : nullptr;
    if (main == nullptr || main->surface() != s_MainSurface)
        BeginFrameOnSurfaceMTL(s_MainSurface);
    // Without a display manager there are no further displays whose frames need starting.
    if (DisplayManager::Exists())
        KolviStartFrameRenderingCallback();
}

void ShellMetalPlatform::EndFrameRendering()
{
    if (s_MainSurface != nullptr)
        EndFrameRenderingMTL(s_MainSurface);
}

RenderSurfaceBase* ShellMetalPlatform::MainDisplayColorSurface()
{
    return s_MainSurface != nullptr ? s_MainSurface->renderColorSurface : nullptr;
}

RenderSurfaceBase* ShellMetalPlatform::MainDisplayDepthSurface()
{
    return s_MainSurface != nullptr ? s_MainSurface->renderDepthSurface : nullptr;
}

mtl::CommandQueue* ShellMetalPlatform::MainDisplayCommandQueue()
{
    return s_MainSurface != nullptr ? s_MainSurface->commandQueue.get() : nullptr;
}

// The second queue of the main display (what a VR device renders the screen through).
mtl::CommandQueue* ShellMetalPlatform::MainDisplayVRCommandQueue()
{
    return s_MainSurface != nullptr ? s_MainSurface->drawableCommandQueue.get() : nullptr;
}

// The frame goes to the shell's present callback, which resolves and presents the main
// display and queues the presents of the others.
void ShellMetalPlatform::Present(const MetalFrameStats& stats)
{
    // This checks the size only. The record is copied byte by byte, so the order and types of the
    // fields in both structures must be kept in step by hand.
    static_assert(sizeof(KolviFrameStats) == sizeof(MetalFrameStats), "one present record");
    KolviFrameStats record;
    std::memcpy(static_cast<void*>(&record), &stats, sizeof(record));
    KolviPresentCallback(&record);
}

mtl::Texture* ShellMetalPlatform::CurrentDrawableTexture(void* source)
{
    // `source` is the pointer that WrapColor stored as drawableSource. It must have been a
    // KolviDisplaySurfaceMTL pointer, as the cast is unchecked.
    return KolviCurrentDrawableTexture(static_cast<KolviDisplaySurfaceMTL*>(source));
}

void ShellMetalPlatform::InitMainScreenRendering()
{
    if (m_DeviceHooksInstalled)
        KolviInitMainScreenRenderingCallback();
}

mtl::Bundle* ShellMetalPlatform::MetalBundle()
{
    if (!m_DeviceHooksInstalled)
        return NullMetalPlatformService::MetalBundle();
    // Looked up at the first call after the launch hooks are in, then kept for the life of the
    // process.
    static mtl::Ref<mtl::Bundle> s_Bundle = mtl::Bundle::Framework();
    return s_Bundle.get();
}

int ShellMetalPlatform::OSVersionNumber()
{
    if (!m_DeviceHooksInstalled)
        return NullMetalPlatformService::OSVersionNumber();
    return MetalOSVersionFromString(hk::Device::Current().systemVersion());
}

int ShellMetalPlatform::ScreenMaximumFramesPerSecond()
{
    const hk::Screen* screen = m_DeviceHooksInstalled ? hk::Screen::Main() : nullptr;
    return screen != nullptr ? screen->maximumFramesPerSecond() : 0;
}

int ShellMetalPlatform::ActiveColorGamut()
{
    return m_DeviceHooksInstalled ? GetActiveColorGamut() : NullMetalPlatformService::ActiveColorGamut();
}

float ShellMetalPlatform::EstimateGraphicsMemoryMB()
{
    if (!m_DeviceHooksInstalled)
        return NullMetalPlatformService::EstimateGraphicsMemoryMB();
    return float(iphone::EstimateGraphicsMemoryMB());
}

void ShellMetalPlatform::MainDisplayReadbackHelper()
{
    if (!m_DeviceHooksInstalled || s_MainSurface == nullptr || s_MainSurface->renderColorSurface == nullptr)
        return;
    // Makes the main display's colour and depth surfaces the current render targets again, so that
    // a readback sees the main display.
    RenderTargetSetup setup;
    setup.color[0] = RenderSurfaceHandle(s_MainSurface->renderColorSurface);
    setup.colorCount = 1;
    setup.depth = RenderSurfaceHandle(s_MainSurface->renderDepthSurface);
    if (GfxDeviceMetal* device = GetGfxDeviceMetal())
        ApplyRenderTargetSetup(*device, setup);
}

ShellMetalPlatform& GetShellMetalPlatform()
{
    // Made at first use and never replaced, so the address given to MetalPlatformService stays
    // valid.
    static ShellMetalPlatform s_Platform;
    return s_Platform;
}

// `main` may be null, as it is at launch before a display surface exists. A later call simply
// replaces the surface.
void InstallMetalDisplayHooks(KolviDisplaySurfaceMTL* main)
{
    s_MainSurface = main;
    MetalPlatformService::Set(&GetShellMetalPlatform());
    RegisterMetalGfxDevice();
}

qc::MetalLayer* KolviMainDisplayMetalLayer()
{
    return s_MainSurface != nullptr ? s_MainSurface->layer.get() : nullptr;
}

bool KolviCopyMainDisplayImage(std::vector<uint8_t>& pixels, uint64_t& width, uint64_t& height)
{
    // The layer's presented image fills the output and sets its size. The code below replaces the
    // pixels only when the frame was rendered into an off-screen target.
    if (s_MainSurface == nullptr || !s_MainSurface->layer ||
        !s_MainSurface->layer->copyPresentedImage(pixels, width, height))
        return false;
    const mtl::Texture* target = s_MainSurface->targetColorTexture.get();
    const mtl::TextureStorage::Plane* source = target != nullptr ? target->plane(0, 0) : nullptr;
    // The layer's image stands as it is when there is no target, when the target has no readable
    // data, when the formats differ, or when the image is not 4 bytes per pixel. The copy below
    // moves raw 4-byte pixels without converting them.
    if (source == nullptr || source->data == nullptr || target->pixelFormat() != s_MainSurface->layer->pixelFormat() ||
        pixels.size() != size_t(width * height * 4))
        return true;
    const int targetWidth = int(target->width()), targetHeight = int(target->height());
    const RectInt fitted = FitRectKeepAspect(targetWidth, targetHeight, int(width), int(height));
    // The blit's own clear outside the fitted rectangle: opaque black in either byte order.
    for (size_t i = 0; i < pixels.size(); i += 4)
        pixels[i] = pixels[i + 1] = pixels[i + 2] = 0, pixels[i + 3] = 255;
    for (int y = 0; y < fitted.height; ++y)
    {
        // Nearest-pixel scaling. With 300 target rows fitted to 900, rows 0 to 2 read source row
        // 0, row 3 reads row 1 and row 899 reads row 299. As y stays below fitted.height, the
        // result stays below targetHeight; a fitted height of 0 never enters the loop, so there is
        // no division by zero.
        const size_t sy = size_t(y) * size_t(targetHeight) / size_t(fitted.height);
        for (int x = 0; x < fitted.width; ++x)
        {
            const size_t sx = size_t(x) * size_t(targetWidth) / size_t(fitted.width);
            // The destination is indexed by the image's full width plus the fitted offset, the
            // source by its own row stride, which may be larger than width * 4.
            std::memcpy(&pixels[(size_t(fitted.y + y) * width + size_t(fitted.x + x)) * 4],
                        source->data + sy * source->rowBytes + sx * 4, 4);
        }
    }
    return true;
}

// Reads up to three dot-separated numbers and stops at the first thing that does not fit. "10.3"
// gives 100300, "9" gives 90000, "12.1b2" gives 120100 and an empty text gives 0.
int MetalOSVersionFromString(const std::string& version)
{
    int parts[3] = {0, 0, 0};
    size_t at = 0;
    for (int i = 0; i < 3 && at < version.size(); ++i)
    {
        size_t end = at;
        while (end < version.size() && version[end] >= '0' && version[end] <= '9')
            ++end;
        // No digits where a part should start: "12..3" ends here with 120000.
        if (end == at)
            break;
        // The cap keeps each part within its two decimal digits, so a large minor number cannot
        // carry into the major one and comparisons such as >= 100300 stay right.
        parts[i] = std::min(std::atoi(version.substr(at, end - at).c_str()), 99);
        if (end >= version.size() || version[end] != '.')
            break;
        at = end + 1;
    }
    return parts[0] * 10000 + parts[1] * 100 + parts[2];
}

void InstallMetalDeviceHooks()
{
    // Set before the platform is installed, so the first question from the device is already
    // answered for the launched application.
    GetShellMetalPlatform().AnswerForTheLaunchedDevice();
    // The main display's answers are neutral until a Metal display surface exists.
    InstallMetalDisplayHooks(s_MainSurface);
}

void RemoveMetalDisplayHooks()
{
    // The hooks stay: without a main surface they answer as no display would.
    s_MainSurface = nullptr;
}

namespace
{
    // Looked up at each call, so the plug-in entries follow the device as it comes and goes. Null
    // means there is no Metal device.
    MetalCommandContext* PluginContext()
    {
        GfxDeviceMetal* device = GetRealMetalGfxDevice();
        return device != nullptr ? &device->GetContext() : nullptr;
    }

    // The lambdas capture nothing and so convert to plain function pointers. The tables can
    // therefore be filled during static initialisation, before any device exists.
    KolviMetalPluginInterface MakeMetalPluginInterface()
    {
        KolviMetalPluginInterface table;
        table.MetalBundle = [] { return MetalPlatformService::Get().MetalBundle(); };
        table.MetalDevice = [] { return GetMetalDevice(); };
        table.CurrentCommandBuffer = [] { return KolviCurrentMTLCommandBuffer(); };
        table.CurrentCommandEncoder = []
        {
            MetalCommandContext* context = PluginContext();
            return context != nullptr ? context->GetOpenEncoder() : nullptr;
        };
        table.EndCurrentCommandEncoder = []
        {
            if (MetalCommandContext* context = PluginContext())
                context->EndOpenEncoder();
        };
        table.CurrentRenderPassDescriptor = []() -> mtl::RenderPassDescriptor*
        {
            MetalCommandContext* context = PluginContext();
            if (context == nullptr || !context->renderPassDescriptor)
                return nullptr;
            // The plug-in gets a copy, so its changes do not reach the engine's descriptor. The
            // copy is autoreleased: a plug-in that needs it beyond the current pool has to retain
            // it.
            mtl::RenderPassDescriptor* copy = context->renderPassDescriptor->copy();
            copy->autorelease();
            return copy;
        };
        table.RenderBufferFromHandle = [](RenderSurfaceBase* handle) { return AsMetalSurface(handle); };
        table.TextureFromRenderBuffer = [](RenderSurfaceMetal* s) -> mtl::Texture*
        {
            if (s == nullptr)
                return nullptr;
            // Without this a screen surface would hand out its proxy. The call can therefore take
            // the frame's drawable, even if the plug-in then draws nothing.
            if (s->colorSurface)
                TakePendingDrawable(s);
            return s->textures.texture.get();
        };
        table.AATextureFromRenderBuffer = [](RenderSurfaceMetal* s) -> mtl::Texture*
        {
            // Only colour surfaces have a resolve texture here; a depth surface answers null. The
            // stencil entry below is the reverse and answers null for colour.
            if (s == nullptr || !s->colorSurface)
                return nullptr;
            TakePendingDrawable(s);
            return s->textures.resolveTexture.get();
        };
        table.StencilTextureFromRenderBuffer = [](RenderSurfaceMetal* s) -> mtl::Texture*
        { return s != nullptr && !s->colorSurface ? s->stencil.texture.get() : nullptr; };
        return table;
    }

    // The registry is given the addresses of these tables, so they need static storage. Each
    // identifier has its own object with the same entries.
    KolviMetalPluginInterface s_MetalPluginInterface = MakeMetalPluginInterface();
    KolviMetalPluginInterface s_MetalPluginInterfaceV2 = MakeMetalPluginInterface();
    RuntimeInitializeAndCleanupNode s_MetalPluginNode;
} // namespace

void PublishMetalPluginInterfaces()
{
    PluginInterfaceRegistry* registry = GetPluginInterfaceRegistry();
    registry->RegisterInterfaceSplit(kMetalPluginInterfaceGUID.high, kMetalPluginInterfaceGUID.low,
                                     &s_MetalPluginInterface);
    registry->RegisterInterfaceSplit(kMetalPluginInterfaceV2GUID.high, kMetalPluginInterfaceV2GUID.low,
                                     &s_MetalPluginInterfaceV2);
}

void RegisterMetalPluginInterfaces()
{
    // Only links the step; publishing happens when the runtime initialises. There is no cleanup
    // callback, as the tables are statics with nothing to free.
    RegisterRuntimeInitializeAndCleanup(
        s_MetalPluginNode, [](void*) { PublishMetalPluginInterfaces(); }, nullptr, 0);
}

const KolviMetalPluginInterface& GetMetalPluginInterface()
{
    return s_MetalPluginInterface;
}
