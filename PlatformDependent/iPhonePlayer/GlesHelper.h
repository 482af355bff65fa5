#pragma once
// OpenGL ES display surfaces: the renderbuffer that shares storage with the view's
// layer and its framebuffer (system buffers), an off-screen target texture when the
// rendering size differs from the drawable's, a multisampled framebuffer, the
// depth-stencil renderbuffer, and the engine render surfaces around them. At present
// time it resolves, discards, copies the target onto the screen and presents the
// layer's renderbuffer. Also the context helpers of the shell and the frame-present hook.
//
// Every GL call on a surface's objects runs inside that surface's context scope, so the
// previously current context is current again afterwards.
// Thread: main thread. Misuse (a non-GLES API, presenting an off-screen target without
// system surfaces) is an assertion failure.
#include "PlatformDependent/iPhonePlayer/DisplayManager.h"
#include "Runtime/GfxDevice/opengles/GLESStateCache.h"

#include <cstdint>

namespace eagl
{
    class Context;
    class Layer;
} // namespace eagl

struct KolviDisplaySurfaceGLES : KolviDisplaySurfaceBase
{
    eagl::Layer* layer;
    eagl::Context* context;
    uint32_t systemFramebuffer;
    uint32_t systemColorRenderbuffer;
    uint32_t targetFramebuffer;
    uint32_t targetColorTexture;
    uint32_t msaaFramebuffer;
    uint32_t msaaColorRenderbuffer;
    RenderSurfaceGLES* resolvedColorBuffer;
    uint32_t depthRenderbuffer;
    uint32_t colorFormat;
    uint32_t depthFormat;
};

// Context helpers.
void KolviMakeCurrentGLESContext(eagl::Context* context);
eagl::Context* KolviGetCurrentGLESContext();
// A new context in `master`'s share group with its API (the given API, alone, without a
// master). Null when the driver refuses.
eagl::Context* CreateSharedGLESContext(eagl::Context* master, int api);
bool BindDrawableStorage(eagl::Context* context, eagl::Layer* layer);
bool UnbindDrawableStorage(eagl::Context* context);

// Makes a context current for a scope and tells the engine's state cache; restores the
// previous one on leaving. Nothing happens when it is already current, or for a Metal
// surface. While a render thread owns the device, the scope borrows it (the device client's
// thread-ownership hand-over) and gives it back on leaving.
class GLESContextScope
{
  public:
    explicit GLESContextScope(eagl::Context* context);
    explicit GLESContextScope(const KolviDisplaySurfaceBase* surface);
    ~GLESContextScope();
    GLESContextScope(const GLESContextScope&) = delete;
    GLESContextScope& operator=(const GLESContextScope&) = delete;

  private:
    void enter(eagl::Context* context);
    eagl::Context* m_Previous = nullptr;
    bool m_Switched = false;
    bool m_Borrowed = false;
};

// Capability flags, set once by InitRenderingGLES.
struct GLESRenderingCaps
{
    bool discardSupported = false;
    bool multisamplingSupported = false;
    bool packedDepthStencilSupported = false;
};
const GLESRenderingCaps& GetGLESRenderingCaps();

// Surface operations (called by the display manager).
void InitRenderingGLES();
void BuildDrawableBuffersGLES(KolviDisplaySurfaceGLES* surface);
void ReleaseDrawableBuffersGLES(KolviDisplaySurfaceGLES* surface);
void BuildTargetBuffersGLES(KolviDisplaySurfaceGLES* surface);
void ReleaseTargetBuffersGLES(KolviDisplaySurfaceGLES* surface);
void BuildDepthBuffersGLES(KolviDisplaySurfaceGLES* surface);
void ReleaseDepthBuffersGLES(KolviDisplaySurfaceGLES* surface);
void BuildEngineSurfacesGLES(KolviDisplaySurfaceGLES* surface);
void ReleaseEngineSurfacesGLES(KolviDisplaySurfaceGLES* surface);
void PreparePresentGLES(KolviDisplaySurfaceGLES* surface);
void PresentRenderbufferGLES(KolviDisplaySurfaceGLES* surface);

// Engine render-surface helpers: the device's surface records over the display's GL storage
// (Runtime/GfxDevice/opengles/GLESStateCache.h).
typedef DisplaySurfaceDescGLES RenderSurfaceDesc;
RenderSurfaceGLES* WrapGLESRenderSurface(RenderSurfaceGLES* surface, bool isColor, uint32_t texture,
                                         uint32_t renderbuffer, uint32_t format, const RenderSurfaceDesc& desc);
RenderSurfaceGLES* CreatePlaceholderSurface(RenderSurfaceGLES* surface, bool isColor, const RenderSurfaceDesc& desc);
void DestroyEngineSurface(RenderSurfaceGLES* surface);
// Copies `source` onto the system surfaces (scaled to their size). The copy reads the
// source through the blit texture's ID in the OpenGL ES texture-ID map, which it points
// at the source's GL texture.
void ResolveCopyToScreen(RenderSurfaceGLES* source, RenderSurfaceGLES* systemColor, RenderSurfaceGLES* systemDepth);
// The blit texture's ID (0 before the first copy).
uint32_t GetScreenCopyTextureID();

// Frame statistics handed to the present callback.
struct KolviFrameStats
{
    uint64_t values[9];
    int32_t ints0[2];
    uint64_t value9;
    int32_t ints1[3];
    uint64_t value10;
    int32_t ints2[8];
};

// Hooks the OpenGL ES device calls. The device's context is the main display's.
bool CreateMasterContextGLES();
bool IsValidStateGLES();
bool HandleInvalidStateGLES(bool* needsReset);
void AcquireThreadOwnershipGLES();
void ReleaseThreadOwnershipGLES();
eagl::Context* CurrentContextGLES();
void DestroyPresentBlitterGLES();
// The display code destroys `context`: the hooks stop using it.
void ForgetDeviceContextGLES(eagl::Context* context);
// Collects the frame statistics and calls the application controller's present callback;
// the OpenGL ES device then forgets the GL state it cached (presenting changed it).
void PresentFrameHookGLES();
// Frames presented through the hook since start.
uint64_t PresentedFrameCountGLES();
// Registers the OpenGL ES device with the device layer and fills its platform hooks (master
// context, thread ownership, present, context loss, the current-context query and the
// capability answers of this host). Start-up calls it once.
void InstallGLESDeviceHooks();
// The statistics of the frame being presented: values[0..6] and values[7] (the 32-bit
// value, widened) are the engine's frame timing record, copied whole; the real device's
// counters of the finished frame follow: values[8] triangles, ints0 draw calls and
// batches, value9 vertices, ints1 set-pass calls, render-target changes and dynamic
// batches, value10 primitives, ints2 vertex and index buffer uploads, used textures,
// render textures and shadow casters. The null device counts nothing, so they are 0.
void CollectFrameStatsGLES(KolviFrameStats* stats);
