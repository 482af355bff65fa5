/*
 * Builds the GL framebuffers behind a display surface, resolves the finished frame into the system
 * framebuffer and presents it. The build functions depend on one another in the order drawable,
 * target, depth, engine surfaces, because each reads names, sizes or formats that the earlier ones
 * left in the surface. PreparePresentGLES then has to run before PresentRenderbufferGLES. Surface
 * work runs inside a GLESContextScope, which switches to the surface's context and back. The
 * capabilities, the device context and the screen-copy blitter are shared by all surfaces.
 */
#include "PlatformDependent/iPhonePlayer/GlesHelper.h"

#include "PlatformDependent/iPhonePlayer/KolviAppController.h"
#include "PlatformDependent/iPhonePlayer/PlatformQueries.h"
#include "PlatformDependent/iPhonePlayer/RenderPluginDelegate.h"
#include "PlatformDependent/iPhonePlayer/ShellStartupServices.h"
#include "Modules/ScreenCapture/Public/ICaptureScreenshot.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"

#include "Runtime/GfxDevice/opengles/BlitProgramGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"
#include "Runtime/GfxDevice/opengles/TextureIdMapGLES.h"
#include "Runtime/Graphics/GraphicsHelper.h"
#include "Runtime/Graphics/LowerResBlitTexture.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Profiler/FrameTimingRecord.h"

#include "platform/eagl/Context.h"
#include "platform/eagl/GLLoader.h"
#include "platform/eagl/Layer.h"
#include "platform/hostkit/Diagnostics.h"

#include <GLES3/gl3.h>

#include <cstring>

namespace
{
    // Written by InitRenderingGLES, which has to run before any buffers are built: the
    // multisampling choice, the depth format and the discards at present time all read it.
    GLESRenderingCaps s_Caps;
    // A borrowed pointer: nothing here deletes the context. ForgetDeviceContextGLES has to be
    // called when the context goes away, or the next ownership change would make a dead context
    // current.
    eagl::Context* s_DeviceContext = nullptr;
    // The texture ID the screen copy reads from: the screen manager's blit texture, or one
    // of its own when there is no screen manager (made on first use).
    TextureID s_BlitTextureID;
    // The device's blitter for the screen copy (made on first use, released with the device).
    BlitProgramGLES* s_PresentBlitter = nullptr;

    // GL ES 2 extension entry points, present only when their extension is.
    using RenderbufferStorageMultisampleFn = void (*)(GLenum, GLsizei, GLenum, GLsizei, GLsizei);
    using DiscardFramebufferFn = void (*)(GLenum, GLsizei, const GLenum*);
    using ResolveMultisampleFn = void (*)();

    bool IsGLES3(const KolviDisplaySurfaceGLES* surface)
    {
        return surface->api == apiOpenGLES3;
    }

    // A sample count of 1 means no multisampling. A surface asking for 4 samples still gets plain
    // buffers when the capability is missing, so callers test this and not sampleCount alone.
    bool UsesMultisampling(const KolviDisplaySurfaceGLES* surface)
    {
        return s_Caps.multisamplingSupported && surface->sampleCount > 1;
    }

    // Works on whichever renderbuffer is bound to GL_RENDERBUFFER, so the caller binds the new one
    // first. The size is the target size, which can differ from the system size.
    void AllocateMultisampleStorage(const KolviDisplaySurfaceGLES* surface, GLenum format)
    {
        if (IsGLES3(surface))
        {
            glRenderbufferStorageMultisample(GL_RENDERBUFFER, surface->sampleCount, format,
                                             GLsizei(surface->targetWidth), GLsizei(surface->targetHeight));
        }
        else
        {
            // Multisampling is on only with the multisample extension, so its entry point is
            // what allocates the storage (tying it to the discard extension instead would
            // leave the framebuffer without storage on drivers that lack discard).
            auto fn = reinterpret_cast<RenderbufferStorageMultisampleFn>(
                eagl::GetGLProcAddress("glRenderbufferStorageMultisampleAPPLE"));
            if (fn != nullptr)
                fn(GL_RENDERBUFFER, surface->sampleCount, format, GLsizei(surface->targetWidth),
                   GLsizei(surface->targetHeight));
        }
    }

    // Drops attachments of the bound read framebuffer (GL ES 3) or of the framebuffer
    // bound to `target` (GL ES 2 with the discard extension).
    void DropAttachments(const KolviDisplaySurfaceGLES* surface, GLenum target, const GLenum* attachments, int count)
    {
        if (IsGLES3(surface))
        {
            glInvalidateFramebuffer(target, count, attachments);
            return;
        }
        auto fn = reinterpret_cast<DiscardFramebufferFn>(eagl::GetGLProcAddress("glDiscardFramebufferEXT"));
        if (fn != nullptr)
            fn(target, count, attachments);
    }

    // Zero stands for "no object". Clearing the name after deletion makes a second release
    // harmless, which the build functions rely on when they release before building.
    // DeleteRenderbuffer follows the same rule.
    void DeleteFramebuffer(uint32_t& name)
    {
        if (name != 0)
        {
            glDeleteFramebuffers(1, &name);
            name = 0;
        }
    }

    void DeleteRenderbuffer(uint32_t& name)
    {
        if (name != 0)
        {
            glDeleteRenderbuffers(1, &name);
            name = 0;
        }
    }

    // Gives null when there is no main display, when it has no surface, or when the surface
    // belongs to Metal and the downcast would be wrong. A GLESContextScope made from that null
    // leaves the current context as it is.
    KolviDisplaySurfaceGLES* MainSurfaceGLES()
    {
        DisplayConnection* main = DisplayManager::Instance().mainDisplay();
        KolviDisplaySurfaceBase* s = main != nullptr ? main->surface() : nullptr;
        return s != nullptr && s->api != apiMetal ? static_cast<KolviDisplaySurfaceGLES*>(s) : nullptr;
    }

    // A blitter or screen-copy record left from an earlier device belongs to GL objects of
    // that device, which the new device must not draw with or delete: they are forgotten
    // without GL calls, and the first copy makes them anew.
    void ResetPresentBlitter()
    {
        if (s_BlitTextureID.IsValid())
            TextureIdMapGLES::Remove(s_BlitTextureID.m_ID);
        s_BlitTextureID = TextureID();
        delete s_PresentBlitter;
        s_PresentBlitter = nullptr;
    }

    // Takes the pointer by reference so that the surface's own field is cleared and cannot be
    // destroyed twice.
    void DestroyAndClear(RenderSurfaceGLES*& surface)
    {
        DestroyEngineSurface(surface);
        surface = nullptr;
    }
} // namespace

// ---------------------------------------------------------------------------------
// Context helpers

void KolviMakeCurrentGLESContext(eagl::Context* context)
{
    eagl::Context::SetCurrent(context);
}

eagl::Context* KolviGetCurrentGLESContext()
{
    return eagl::Context::Current();
}

// With a master, the new context takes the master's API and `api` is ignored, since sharing
// objects needs matching contexts. Without one, an API other than GL ES 2 or 3 gives null.
// release() hands ownership to the caller, who must delete the context.
eagl::Context* CreateSharedGLESContext(eagl::Context* master, int api)
{
    if (master != nullptr)
        return eagl::Context::Create(master->api(), master).release();
    if (api != apiOpenGLES2 && api != apiOpenGLES3)
        return nullptr;
    return eagl::Context::Create(api == apiOpenGLES2 ? eagl::API::GLES2 : eagl::API::GLES3).release();
}

// Gives the currently bound renderbuffer the layer's storage, so the renderbuffer must be bound
// before the call. A null context gives false.
bool BindDrawableStorage(eagl::Context* context, eagl::Layer* layer)
{
    return context != nullptr && context->renderbufferStorage(GL_RENDERBUFFER, layer);
}

// A null layer detaches the storage from the bound renderbuffer. ReleaseDrawableBuffersGLES does
// this before it deletes the renderbuffer.
bool UnbindDrawableStorage(eagl::Context* context)
{
    return context != nullptr && context->renderbufferStorage(GL_RENDERBUFFER, nullptr);
}

GLESContextScope::GLESContextScope(eagl::Context* context)
{
    enter(context);
}

// A null or Metal surface leaves the scope empty: there is no switch, no borrowing, and nothing
// for the destructor to undo.
GLESContextScope::GLESContextScope(const KolviDisplaySurfaceBase* surface)
{
    if (surface != nullptr && surface->api != apiMetal)
        enter(static_cast<const KolviDisplaySurfaceGLES*>(surface)->context);
}

// Borrows the device first if needed, then switches context. Each of the two steps sets its own
// flag, so the destructor undoes just the steps that took place.
void GLESContextScope::enter(eagl::Context* context)
{
    // While the render thread owns the device (and its context), this thread borrows it.
    if (context != nullptr && HasGfxDevice() && GetGfxDevice().IsDeviceClient() && !IsRealGfxDeviceThread())
    {
        GetGfxDevice().AcquireThreadOwnership();
        m_Borrowed = true;
    }
    // Read after the borrowing, so the destructor returns to whatever was current once this thread
    // had the device.
    m_Previous = eagl::Context::Current();
    // Nested scopes on the same context end here. BuildTargetBuffersGLES, for example, opens a
    // scope and calls ReleaseTargetBuffersGLES, which opens another; the inner one changes nothing
    // and so restores nothing.
    if (context == nullptr || context == m_Previous)
        return;
    if (!eagl::Context::SetCurrent(context))
        return;
    // The engine's own record of the current context has to change together with the real one,
    // here and in the destructor. It is left alone when SetCurrent fails.
    KolviGLESSetCurrentContext(context);
    m_Switched = true;
}

// Undoes the steps in reverse order: the old context returns while this thread still holds the
// device, and ownership is given back last.
GLESContextScope::~GLESContextScope()
{
    if (m_Switched)
    {
        eagl::Context::SetCurrent(m_Previous);
        KolviGLESSetCurrentContext(m_Previous);
    }
    if (m_Borrowed)
        GetGfxDevice().ReleaseThreadOwnership();
}

const GLESRenderingCaps& GetGLESRenderingCaps()
{
    return s_Caps;
}

// ---------------------------------------------------------------------------------
// Surface operations

void InitRenderingGLES()
{
    const int api = KolviSelectedRenderingAPI();
    if (!(api == apiOpenGLES2 || api == apiOpenGLES3))
    {
        hk::HandleAssertionFailure("InitRenderingGLES", "GlesHelper", 0, "api == apiOpenGLES2 || api == apiOpenGLES3");
        return;
    }
    // Extension queries are answered by the current context, so the main surface's context is made
    // current first.
    GLESContextScope scope(MainSurfaceGLES());
    if (api == apiOpenGLES2)
    {
        s_Caps.discardSupported = KolviGLESHasExtension("GL_EXT_discard_framebuffer");
        s_Caps.multisamplingSupported = KolviGLESHasExtension("GL_APPLE_framebuffer_multisample");
        s_Caps.packedDepthStencilSupported = KolviGLESHasExtension("GL_OES_packed_depth_stencil");
    }
    else
    {
        // Discarding, multisampling and packed depth-stencil are core features of GL ES 3, so no
        // extension is looked up.
        s_Caps.discardSupported = s_Caps.multisamplingSupported = s_Caps.packedDepthStencilSupported = true;
    }
}

// Makes the renderbuffer that shares storage with the layer, and the system framebuffer around it.
// If the surface has no off-screen framebuffer, the release at the start also deletes the depth
// buffer, so BuildDepthBuffersGLES has to follow.
void BuildDrawableBuffersGLES(KolviDisplaySurfaceGLES* surface)
{
    GLESContextScope scope(surface);
    ReleaseDrawableBuffersGLES(surface);
    if (surface->layer != nullptr)
    {
        PlayerSettings* settings = GetPlayerSettingsOrNull();
        // Without player settings the alpha is not kept and the layer is opaque.
        const bool keepAlpha = settings != nullptr && settings->preserveFramebufferAlpha;
        surface->layer->opaque = !keepAlpha;
        if (keepAlpha)
        {
            const float transparentWhite[4] = {1, 1, 1, 0};
            std::memcpy(surface->layer->backgroundColor, transparentWhite, sizeof(transparentWhite));
        }
        // The layer need not keep its pixels after a present, so each frame has to be drawn in
        // full. These layer properties are set before BindDrawableStorage, which allocates the
        // storage from them.
        surface->layer->retainedBacking = false;
        surface->layer->colorFormat = "RGBA8";
    }
    // BuildTargetBuffersGLES and BuildEngineSurfacesGLES read this format, which is one reason the
    // drawable is built first.
    surface->colorFormat = GL_RGBA8;
    glGenRenderbuffers(1, &surface->systemColorRenderbuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, surface->systemColorRenderbuffer);
    BindDrawableStorage(surface->context, surface->layer);
    glGenFramebuffers(1, &surface->systemFramebuffer);
    KolviGLESBindFramebuffer(kGLESDrawFramebuffer, surface->systemFramebuffer);
    glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                              surface->systemColorRenderbuffer);
}

void ReleaseDrawableBuffersGLES(KolviDisplaySurfaceGLES* surface)
{
    GLESContextScope scope(surface);
    // Without a current context the GL calls could not reach the objects, so the names stay in the
    // surface instead of being cleared.
    if (eagl::Context::Current() == nullptr)
        return;
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    KolviGLESBindFramebuffer(kGLESDrawFramebuffer, 0);
    if (surface->systemColorRenderbuffer != 0)
    {
        // The storage call acts on the bound renderbuffer, so this one is bound again just to
        // detach the layer from it. Deletion comes after that.
        glBindRenderbuffer(GL_RENDERBUFFER, surface->systemColorRenderbuffer);
        UnbindDrawableStorage(surface->context);
        glBindRenderbuffer(GL_RENDERBUFFER, 0);
        DeleteRenderbuffer(surface->systemColorRenderbuffer);
    }
    // Without an off-screen framebuffer the depth buffer hangs on the system one.
    if (surface->targetFramebuffer == 0 && surface->msaaFramebuffer == 0)
        DeleteRenderbuffer(surface->depthRenderbuffer);
    DeleteFramebuffer(surface->systemFramebuffer);
}

// Makes the off-screen buffers a surface needs, which may be none. A target of 960x540 on a
// 1920x1080 system surface gets a colour texture to be scaled up at present. Equal sizes without
// the CoreVideo flag get no texture, and rendering goes straight to the system framebuffer or to
// the multisample one.
void BuildTargetBuffersGLES(KolviDisplaySurfaceGLES* surface)
{
    GLESContextScope scope(surface);
    ReleaseTargetBuffersGLES(surface);
    const GLsizei w = GLsizei(surface->targetWidth), h = GLsizei(surface->targetHeight);
    if (surface->targetWidth != surface->systemWidth || surface->targetHeight != surface->systemHeight ||
        surface->useCoreVideoCache)
    {
        // No CoreVideo pixel buffers on this host: the target is always a plain texture.
        glGenTextures(1, &surface->targetColorTexture);
        // The previous binding is kept and put back below, so building a surface does not change
        // the texture that other code has bound.
        const uint32_t previous = gles::BindTexture(GL_TEXTURE_2D, surface->targetColorTexture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        // The texture has a single level. GL's default minifying filter expects mipmaps and would
        // leave it incomplete, and GL ES 2 also needs edge clamping for sizes that are not powers
        // of two.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glGenFramebuffers(1, &surface->targetFramebuffer);
        KolviGLESBindFramebuffer(kGLESDrawFramebuffer, surface->targetFramebuffer);
        glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, surface->targetColorTexture,
                               0);
        gles::BindTexture(GL_TEXTURE_2D, previous);
    }
    // Independent of the texture above: with both, the multisample buffer resolves into the
    // texture; with multisampling alone, it resolves into the system framebuffer.
    if (UsesMultisampling(surface))
    {
        glGenRenderbuffers(1, &surface->msaaColorRenderbuffer);
        glGenFramebuffers(1, &surface->msaaFramebuffer);
        // Binding comes before the allocation because AllocateMultisampleStorage fills the bound
        // renderbuffer.
        glBindRenderbuffer(GL_RENDERBUFFER, surface->msaaColorRenderbuffer);
        KolviGLESBindFramebuffer(kGLESDrawFramebuffer, surface->msaaFramebuffer);
        AllocateMultisampleStorage(surface, surface->colorFormat);
        glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                  surface->msaaColorRenderbuffer);
    }
}

void ReleaseTargetBuffersGLES(KolviDisplaySurfaceGLES* surface)
{
    GLESContextScope scope(surface);
    if (eagl::Context::Current() == nullptr)
        return;
    // A texture that came from CoreVideo is not deleted by name here; its fields are just cleared
    // below.
    if (surface->targetColorTexture != 0 && surface->coreVideoTexture == nullptr)
    {
        KolviGLESUnbindTexture(surface->targetColorTexture);
        glDeleteTextures(1, &surface->targetColorTexture);
    }
    surface->targetColorTexture = 0;
    // Both bindings are moved to 0 through the engine's wrapper before deletion. GL resets the
    // binding of a deleted framebuffer by itself, which the cached bindings would not see.
    KolviGLESBindFramebuffer(kGLESDrawFramebuffer, 0);
    KolviGLESBindFramebuffer(kGLESReadFramebuffer, 0);
    surface->coreVideoTexture = nullptr;
    surface->coreVideoPixelBuffer = nullptr;
    surface->coreVideoTextureCache = nullptr;
    DeleteFramebuffer(surface->targetFramebuffer);
    DeleteRenderbuffer(surface->msaaColorRenderbuffer);
    DeleteFramebuffer(surface->msaaFramebuffer);
}

// Makes the depth buffer at target size and attaches it to the framebuffer that the scene is drawn
// into. It must run after the drawable and target buffers, whose names decide where it is
// attached.
void BuildDepthBuffersGLES(KolviDisplaySurfaceGLES* surface)
{
    GLESContextScope scope(surface);
    ReleaseDepthBuffersGLES(surface);
    if (surface->noDepthStencil)
        return;
    // Without the packed format the surface has depth but no stencil, and the stencil attachment
    // below is skipped.
    surface->depthFormat = s_Caps.packedDepthStencilSupported ? GL_DEPTH24_STENCIL8 : GL_DEPTH_COMPONENT24;
    glGenRenderbuffers(1, &surface->depthRenderbuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, surface->depthRenderbuffer);
    // All attachments of a framebuffer need the same sample count, so this makes the same choice
    // as the colour buffer did.
    if (!UsesMultisampling(surface))
        glRenderbufferStorage(GL_RENDERBUFFER, surface->depthFormat, GLsizei(surface->targetWidth),
                              GLsizei(surface->targetHeight));
    else
        AllocateMultisampleStorage(surface, surface->depthFormat);
    // The multisample framebuffer comes first, then the target, then the system one.
    // BuildEngineSurfacesGLES picks its colour buffer in the same order, so colour and depth end
    // up in the same framebuffer.
    const uint32_t fb = surface->msaaFramebuffer != 0     ? surface->msaaFramebuffer
                        : surface->targetFramebuffer != 0 ? surface->targetFramebuffer
                                                          : surface->systemFramebuffer;
    KolviGLESBindFramebuffer(kGLESDrawFramebuffer, fb);
    glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, surface->depthRenderbuffer);
    if (s_Caps.packedDepthStencilSupported)
        glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                  surface->depthRenderbuffer);
}

// Leaves the name in place when no context is current, as the other release functions do.
void ReleaseDepthBuffersGLES(KolviDisplaySurfaceGLES* surface)
{
    GLESContextScope scope(surface);
    if (eagl::Context::Current() != nullptr)
        DeleteRenderbuffer(surface->depthRenderbuffer);
}

// Describes the GL buffers to the engine as render surfaces. With 4 samples and a scaled target,
// the render colour is the multisample renderbuffer, the resolved colour is the target texture and
// the system colour is the layer's renderbuffer. With neither, the render surfaces describe the
// system framebuffer itself and the other three are destroyed. Run it again after any buffer is
// rebuilt, since the surfaces hold GL names.
void BuildEngineSurfacesGLES(KolviDisplaySurfaceGLES* surface)
{
    GLESContextScope scope(surface);
    uint32_t framebuffer = surface->systemFramebuffer;
    uint32_t texture = 0, renderbuffer = surface->systemColorRenderbuffer;
    if (surface->msaaFramebuffer != 0)
    {
        framebuffer = surface->msaaFramebuffer;
        renderbuffer = surface->msaaColorRenderbuffer;
    }
    else if (surface->targetFramebuffer != 0)
    {
        framebuffer = surface->targetFramebuffer;
        texture = surface->targetColorTexture;
        // A colour surface is backed by a texture or by a renderbuffer, not both, so the unused
        // name is 0.
        renderbuffer = 0;
    }
    RenderSurfaceDesc target;
    target.width = int(surface->targetWidth);
    target.height = int(surface->targetHeight);
    target.samples = surface->sampleCount;
    surface->renderColorBuffer =
        WrapGLESRenderSurface(surface->renderColorBuffer, true, texture, renderbuffer, surface->colorFormat, target);
    if (surface->depthRenderbuffer != 0)
        surface->renderDepthBuffer = WrapGLESRenderSurface(surface->renderDepthBuffer, false, 0,
                                                           surface->depthRenderbuffer, surface->depthFormat, target);
    else
        surface->renderDepthBuffer = CreatePlaceholderSurface(surface->renderDepthBuffer, false, target);
    // Ties the colour and depth pair to the framebuffer name. ResolveCopyToScreen later finds the
    // system framebuffer through such a pair.
    KolviGLESRegisterFramebuffer(surface->renderColorBuffer, surface->renderDepthBuffer, framebuffer);

    if (surface->msaaFramebuffer != 0 || surface->targetFramebuffer != 0)
    {
        RenderSurfaceDesc system;
        system.width = int(surface->systemWidth);
        system.height = int(surface->systemHeight);
        system.samples = 1;
        surface->systemColorBuffer = WrapGLESRenderSurface(
            surface->systemColorBuffer, true, 0, surface->systemColorRenderbuffer, surface->colorFormat, system);
        surface->systemDepthBuffer = CreatePlaceholderSurface(surface->systemDepthBuffer, false, system);
        KolviGLESRegisterFramebuffer(surface->systemColorBuffer, surface->systemDepthBuffer,
                                     surface->systemFramebuffer);
        // A separate resolved surface is needed just when both exist. With the target alone, the
        // render colour already is the texture.
        if (surface->msaaFramebuffer != 0 && surface->targetFramebuffer != 0)
        {
            RenderSurfaceDesc resolved = target;
            resolved.samples = 1;
            surface->resolvedColorBuffer = WrapGLESRenderSurface(
                surface->resolvedColorBuffer, true, surface->targetColorTexture, 0, surface->colorFormat, resolved);
        }
        else
            DestroyAndClear(surface->resolvedColorBuffer);
    }
    else
    {
        DestroyAndClear(surface->systemColorBuffer);
        DestroyAndClear(surface->systemDepthBuffer);
        DestroyAndClear(surface->resolvedColorBuffer);
    }
}

// Destroys the engine's records of the buffers; the GL names in the surface are released by the
// other release functions.
void ReleaseEngineSurfacesGLES(KolviDisplaySurfaceGLES* surface)
{
    GLESContextScope scope(surface);
    DestroyAndClear(surface->renderColorBuffer);
    DestroyAndClear(surface->systemColorBuffer);
    DestroyAndClear(surface->renderDepthBuffer);
    DestroyAndClear(surface->systemDepthBuffer);
    DestroyAndClear(surface->resolvedColorBuffer);
}

// Turns the finished frame into what the system renderbuffer shows. The order matters: the
// multisample resolve, then a screenshot, then the render delegate, then the scaled copy to the
// system framebuffer, and last the discards, which may destroy what the earlier steps read.
void PreparePresentGLES(KolviDisplaySurfaceGLES* surface)
{
    {
        GLESContextScope scope(surface);
        if (eagl::Context::Current() == nullptr)
            return;
        if (UsesMultisampling(surface) && surface->msaaFramebuffer != 0)
        {
            // Without an off-screen target the samples resolve straight into the system
            // framebuffer, and the copy further down is skipped because there is no target
            // texture.
            const uint32_t draw =
                surface->targetFramebuffer != 0 ? surface->targetFramebuffer : surface->systemFramebuffer;
            KolviGLESBindFramebuffer(kGLESReadFramebuffer, surface->msaaFramebuffer);
            KolviGLESBindFramebuffer(kGLESDrawFramebuffer, draw);
            const GLenum depthStencil[2] = {GL_DEPTH_ATTACHMENT, GL_STENCIL_ATTACHMENT};
            // Depth and stencil are not needed once the scene is drawn. Dropping them before the
            // resolve spares a tiled GPU from writing them to memory, and the colour samples stay
            // intact.
            DropAttachments(surface, GL_READ_FRAMEBUFFER, depthStencil, 2);
            if (IsGLES3(surface))
            {
                const GLint w = GLint(surface->targetWidth), h = GLint(surface->targetHeight);
                // GL ES 3 resolves samples just between rectangles of equal size. That holds for
                // the system framebuffer too, because a target of another size would have had its
                // own texture.
                glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
            }
            else if (auto fn = reinterpret_cast<ResolveMultisampleFn>(
                         eagl::GetGLProcAddress("glResolveMultisampleFramebufferAPPLE")))
            {
                fn();
            }
        }
        // A pending file capture reads the resolved frame.
        ICaptureScreenshot* capture = GetCaptureScreenshotImplementation();
        if (surface->captureEnabled != 0 && capture != nullptr && capture->IsScreenshotRequested())
        {
            KolviGLESBindFramebuffer(kGLESReadFramebuffer, surface->targetFramebuffer != 0
                                                               ? surface->targetFramebuffer
                                                               : surface->systemFramebuffer);
            capture->CaptureRequestedScreenshot();
        }
    }

    // Outside the surface's scope: the delegate may use its own context.
    if (KolviAppControllerInstance != nullptr && KolviAppControllerInstance->renderDelegate != nullptr)
        KolviAppControllerInstance->renderDelegate->onFrameResolved();

    if (surface->targetColorTexture != 0)
    {
        GLESContextScope scope(MainSurfaceGLES());
        // The copy needs the system pair that BuildEngineSurfacesGLES makes. Without it the frame
        // is reported and abandoned here, before the discards.
        if (!(surface->systemColorBuffer != 0 && surface->systemDepthBuffer != 0))
        {
            hk::HandleAssertionFailure("PreparePresentGLES", "GlesHelper", 0,
                                       "surface->systemColorBuffer != 0 && surface->systemDepthBuffer != 0");
            return;
        }
        // The resolved surface exists with multisampling plus a target texture. Otherwise the
        // render colour is itself that texture.
        ResolveCopyToScreen(surface->resolvedColorBuffer != nullptr ? surface->resolvedColorBuffer
                                                                    : surface->renderColorBuffer,
                            surface->systemColorBuffer, surface->systemDepthBuffer);
    }

    // The contents are no longer needed, so the driver may skip storing them. This has to stay
    // after the copy, which reads the target texture.
    if (s_Caps.discardSupported)
    {
        GLESContextScope scope(surface);
        const GLenum all[3] = {GL_COLOR_ATTACHMENT0, GL_DEPTH_ATTACHMENT, GL_STENCIL_ATTACHMENT};
        if (surface->msaaFramebuffer != 0)
        {
            KolviGLESBindFramebuffer(kGLESReadFramebuffer, surface->msaaFramebuffer);
            DropAttachments(surface, GL_READ_FRAMEBUFFER, all, 3);
        }
        if (surface->targetFramebuffer != 0)
        {
            KolviGLESBindFramebuffer(kGLESFramebuffer, surface->targetFramebuffer);
            DropAttachments(surface, GL_FRAMEBUFFER, all, 3);
        }
        KolviGLESBindFramebuffer(kGLESFramebuffer, surface->systemFramebuffer);
        // Starting at all + 1 with a count of 2 names depth and stencil, and leaves out the system
        // colour, which is about to be presented.
        DropAttachments(surface, GL_FRAMEBUFFER, all + 1, 2);
    }
}

// Presents whichever renderbuffer is bound, hence the binding first. A surface without a context
// or a system renderbuffer is skipped.
void PresentRenderbufferGLES(KolviDisplaySurfaceGLES* surface)
{
    if (surface->context == nullptr || surface->systemColorRenderbuffer == 0)
        return;
    GLESContextScope scope(surface);
    glBindRenderbuffer(GL_RENDERBUFFER, surface->systemColorRenderbuffer);
    surface->context->presentRenderbuffer(GL_RENDERBUFFER);
}

// ---------------------------------------------------------------------------------
// Engine render surfaces

RenderSurfaceGLES* WrapGLESRenderSurface(RenderSurfaceGLES* surface, bool isColor, uint32_t texture,
                                         uint32_t renderbuffer, uint32_t format, const RenderSurfaceDesc& desc)
{
    return WrapDisplaySurfaceGLES(surface, isColor, texture, renderbuffer, format, desc);
}

RenderSurfaceGLES* CreatePlaceholderSurface(RenderSurfaceGLES* surface, bool isColor, const RenderSurfaceDesc& desc)
{
    return PlaceholderDisplaySurfaceGLES(surface, isColor, desc);
}

void DestroyEngineSurface(RenderSurfaceGLES* surface)
{
    DestroyDisplaySurfaceGLES(surface);
}

// Draws the source over the whole system surface, scaling as needed: 960x540 fills 1920x1080 at
// twice the size. The device draws it with a blitter when it exists and the source has a texture;
// otherwise GL blits between framebuffers. A null surface, an unregistered system pair or a
// missing context means no copy.
void ResolveCopyToScreen(RenderSurfaceGLES* source, RenderSurfaceGLES* systemColor, RenderSurfaceGLES* systemDepth)
{
    if (source == nullptr || systemColor == nullptr || eagl::Context::Current() == nullptr)
        return;
    GLESFramebufferRecord* target = gles::FindRegisteredFramebuffer(systemColor, systemDepth);
    if (target == nullptr)
        return;
    // The blit texture takes the source's GL texture and size.
    LowerResBlitTexture* blitTexture = nullptr;
    if (ScreenManager* screen = GetScreenManagerPtr())
        blitTexture = screen->GetLowerResBlitTexture();
    if (blitTexture != nullptr && blitTexture->GetTextureID().IsValid())
    {
        // The record under the old ID is removed when the screen manager's texture takes over or
        // changes its ID, so it does not linger in the map.
        if (s_BlitTextureID.IsValid() && s_BlitTextureID != blitTexture->GetTextureID())
            TextureIdMapGLES::Remove(s_BlitTextureID.m_ID);
        s_BlitTextureID = blitTexture->GetTextureID();
        blitTexture->SetSize(source->width, source->height);
    }
    else if (!s_BlitTextureID.IsValid())
        s_BlitTextureID =
            TextureID(GetRealGfxDeviceGLES() != nullptr ? GetRealGfxDeviceGLES()->CreateTextureID().m_ID : 0xFFF00u);
    TextureGLES* blit = TextureIdMapGLES::GetOrCreate(s_BlitTextureID.m_ID);
    const uint32_t sourceName = DisplaySurfaceTextureGLES(source);
    if (blit != nullptr)
    {
        // No pixels are copied: the blit ID is pointed at the source's GL texture. This is
        // repeated for each copy, because the source and its size can change between frames.
        blit->name = sourceName;
        blit->target = GL_TEXTURE_2D;
        blit->width = source->width;
        blit->height = source->height;
    }
    if (GfxDeviceGLES* device = GetRealGfxDeviceGLES(); device != nullptr && sourceName != 0)
    {
        // The device draws the copy: its state stays what it knows.
        KolviGLESRegisterFramebuffer(systemColor, systemDepth, target->framebuffer);
        FrameBufferGLES& fb = device->GetCurrentFrameBuffer();
        RenderTargetSetup setup;
        setup.color[0] = RenderSurfaceHandle(systemColor);
        setup.colorCount = 1;
        setup.depth = RenderSurfaceHandle(systemDepth);
        fb.SetRenderTargets(setup);
        device->SetViewport(RectInt(0, 0, systemColor->width, systemColor->height));
        // A scissor left over from the scene would cut both the clear and the copy.
        device->DisableScissor();
        fb.PrepareForDraw(true);
        device->ClearBuffersGLES(true, false, false, ColorRGBAf(0, 0, 0, 1), 0, 1.0f);
        // The alpha choice is fixed when the blitter is made. A later change of the setting shows
        // after DestroyPresentBlitterGLES or ResetPresentBlitter has dropped it.
        if (s_PresentBlitter == nullptr)
        {
            PlayerSettings* settings = GetPlayerSettingsOrNull();
            const bool keepAlpha = settings != nullptr && settings->preserveFramebufferAlpha;
            s_PresentBlitter = new BlitProgramGLES();
            s_PresentBlitter->Create(*device, keepAlpha ? 1 : 0, false);
        }
        s_PresentBlitter->BlitWhole(*device, s_BlitTextureID);
        return;
    }
    // Without the device: a framebuffer blit (framebuffers are not shared between
    // contexts, so the source is read through one of this context).
    GLuint read = 0;
    glGenFramebuffers(1, &read);
    // The temporary framebuffer is bound with plain GL calls, behind the cache. Putting the cached
    // name back at the end keeps cache and GL in agreement.
    const uint32_t oldRead = gles::CachedFramebuffer(kGLESReadFramebuffer);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, read);
    // A source without a texture, such as a wrapped renderbuffer, is attached as a renderbuffer
    // instead.
    if (sourceName != 0)
        glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, sourceName, 0);
    else
        glFramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, source->renderBuffer);
    KolviGLESBindFramebuffer(kGLESDrawFramebuffer, target->framebuffer);
    glViewport(0, 0, systemColor->width, systemColor->height);
    // The scissor test also limits clears and blits, so it is switched off for the copy and
    // restored afterwards.
    GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glBlitFramebuffer(0, 0, source->width, source->height, 0, 0, systemColor->width, systemColor->height,
                      GL_COLOR_BUFFER_BIT, GL_LINEAR);
    if (scissor)
        glEnable(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, oldRead);
    glDeleteFramebuffers(1, &read);
}

uint32_t GetScreenCopyTextureID()
{
    return s_BlitTextureID.m_ID;
}

// ---------------------------------------------------------------------------------
// Device hooks

bool CreateMasterContextGLES()
{
    eagl::Context* master = KolviGetMainGLESContext();
    KolviInitMainScreenRenderingCallback();
    s_DeviceContext = static_cast<eagl::Context*>(KolviGetMainDisplayContextGLES());
    if (s_DeviceContext == nullptr)
        s_DeviceContext = static_cast<eagl::Context*>(KolviGetMainDisplayContextGLES2());
    if (s_DeviceContext != nullptr)
    {
        eagl::Context::SetCurrent(s_DeviceContext);
        KolviGLESSetCurrentContext(s_DeviceContext);
    }
    // The main display's rendering size is known now: cameras with an automatic aspect take it.
    ReportedScreenSizeService::Get().ReportedSizeChanged();
    // A new device starts here, so screen-copy objects of an earlier one are dropped without GL
    // calls.
    ResetPresentBlitter();
    return master != nullptr;
}

bool IsValidStateGLES()
{
    return true;
}

// Always reports the state as handled with no reset needed, in line with IsValidStateGLES. The out
// parameter may be null.
bool HandleInvalidStateGLES(bool* needsReset)
{
    if (needsReset != nullptr)
        *needsReset = false;
    return true;
}

void AcquireThreadOwnershipGLES()
{
    // The context is looked up again when it was not found earlier or when ForgetDeviceContextGLES
    // has cleared it.
    if (s_DeviceContext == nullptr)
        s_DeviceContext = static_cast<eagl::Context*>(KolviGetMainDisplayContextGLES());
    eagl::Context::SetCurrent(s_DeviceContext);
    KolviGLESSetCurrentContext(s_DeviceContext);
}

// Leaves this thread without a context, so that another thread can make the device's context
// current; a GL context serves one thread at a time.
void ReleaseThreadOwnershipGLES()
{
    eagl::Context::SetCurrent(nullptr);
    KolviGLESSetCurrentContext(nullptr);
}

eagl::Context* CurrentContextGLES()
{
    return eagl::Context::Current();
}

// Compares first, so that destroying some other context does not make the device lose its own.
void ForgetDeviceContextGLES(eagl::Context* context)
{
    if (s_DeviceContext == context)
        s_DeviceContext = nullptr;
}

// Unlike ResetPresentBlitter, this runs while the device still lives and frees the blitter's GL
// objects through it. The ID is cleared even if no blitter was made, since the copy without a
// device uses an ID too.
void DestroyPresentBlitterGLES()
{
    // The screen copy's texture record goes with the blitter.
    if (s_BlitTextureID.IsValid())
        TextureIdMapGLES::Remove(s_BlitTextureID.m_ID);
    s_BlitTextureID = TextureID();
    if (s_PresentBlitter == nullptr)
        return;
    if (GfxDeviceGLES* device = GetRealGfxDeviceGLES())
        s_PresentBlitter->Destroy(*device);
    delete s_PresentBlitter;
    s_PresentBlitter = nullptr;
}

// Zeroes the record first, so a missing timing record or device leaves zeros in its part. The
// first seven values come from the timing record, values[7] from its value32, and values[8] starts
// the device's counters. The receiver reads by position, so the order of these assignments'
// targets must stay.
void CollectFrameStatsGLES(KolviFrameStats* stats)
{
    std::memset(stats, 0, sizeof(*stats));
    if (const FrameTimingRecord* timing = GetFrameTimingRecord())
    {
        for (int i = 0; i < 7; ++i)
            stats->values[i] = timing->values[i];
        stats->values[7] = timing->value32;
    }
    if (GfxDevice* device = GetRealGfxDeviceAlt())
    {
        const DeviceFrameStats::Counters& c = device->GetFrameStats().counters;
        stats->values[8] = c.triangles;
        stats->ints0[0] = int32_t(c.drawCalls);
        stats->ints0[1] = int32_t(c.batches);
        stats->value9 = c.vertices;
        stats->ints1[0] = int32_t(c.setPassCalls);
        stats->ints1[1] = int32_t(c.renderTargetChanges);
        stats->ints1[2] = int32_t(c.dynamicBatches);
        stats->value10 = c.primitives;
        stats->ints2[0] = int32_t(c.vertexBufferUploads);
        stats->ints2[1] = int32_t(c.indexBufferUploads);
        stats->ints2[2] = int32_t(c.usedTextureCount);
        stats->ints2[3] = int32_t(c.renderTextureCount);
        stats->ints2[4] = int32_t(c.shadowCasters);
    }
}

namespace
{
    uint64_t s_PresentedFrames = 0;
}

// Collects the statistics before the present, so they describe the frame being shown, and settles
// the device's view of GL state after it.
void PresentFrameHookGLES()
{
    ++s_PresentedFrames;
    KolviFrameStats stats;
    CollectFrameStatsGLES(&stats);
    KolviPresentCallback(&stats);
    // The present's own GL work keeps the device's caches true; a render delegate's is
    // unknown to the device, so its GL state is then set anew.
    if (GfxDeviceGLES* device = GetRealGfxDeviceGLES())
    {
        // Takes the full invalidation whenever a delegate is set, whether or not it drew this
        // frame.
        if (KolviAppControllerInstance != nullptr && KolviAppControllerInstance->renderDelegate != nullptr)
            device->InvalidateState();
        else
            device->InvalidateStateAfterPresent();
    }
}

// Counts calls of the present hook, including those where a surface had nothing to present.
uint64_t PresentedFrameCountGLES()
{
    return s_PresentedFrames;
}

void InstallGLESDeviceHooks()
{
    RegisterGfxDeviceGLES();
}
