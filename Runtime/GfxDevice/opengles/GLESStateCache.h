#pragma once
// The OpenGL ES state the application shell keeps in step while it builds, binds and
// presents display surfaces outside the device's own operations: which context is current,
// the framebuffer and texture bindings of each context, and which GL framebuffer draws
// each pair of display render surfaces. These C entry points are the shell's only way in.
//
// When the OpenGL ES device is the real device and its context is the current one, every
// entry point goes through the device: binds through its GL layer (so that its cache of
// GL state stays true), framebuffer registrations into its framebuffer cache, context
// changes through its context manager. Without the device (before it exists, or when
// another device runs) a cache of its own keeps the same answers.
//
// Also the display render-surface records: the device's RenderSurfaceGLES, wrapping GL
// storage the shell made, created with or without the device.
//
// Thread: main thread (the display code); the cache is process-wide.
#include "Runtime/GfxDevice/opengles/RenderSurfaceGLES.h"

#include <cstdint>

namespace eagl
{
    class Context;
}

// What the cache knows of one colour/depth pair's framebuffer.
struct GLESFramebufferRecord
{
    RenderSurfaceGLES* color = nullptr;
    RenderSurfaceGLES* depth = nullptr;
    uint32_t framebuffer = 0;
    eagl::Context* context = nullptr;
};

enum GLESFramebufferBinding
{
    kGLESDrawFramebuffer = 0,
    kGLESReadFramebuffer = 1,
    kGLESFramebuffer = 2, // both
};

// False when the current api was made with the "no extensions" option; otherwise whether
// the current context lists `name` (GLES 3: the indexed list; GLES 2: the extension string, a whole
// word).
bool KolviGLESHasExtension(const char* name);
// Records that `color`/`depth` are drawn through `framebuffer` of the current context
// (and hands the pair to the device's framebuffer cache). Null when no context is current.
GLESFramebufferRecord* KolviGLESRegisterFramebuffer(RenderSurfaceGLES* color, RenderSurfaceGLES* depth,
                                                    uint32_t framebuffer);
// Binds through the cache: nothing is issued when the current context already has it.
void KolviGLESBindFramebuffer(GLESFramebufferBinding binding, uint32_t framebuffer);
// Tells the cache (and the device) which context is current; 0xdeaddeaddeaddead is
// refused (false).
bool KolviGLESSetCurrentContext(eagl::Context* context);
// Resets every texture unit of the current context bound to `texture`; the active unit
// stays what it was.
void KolviGLESUnbindTexture(uint32_t texture);

namespace gles
{
    // The framebuffer registered for the pair, or null.
    GLESFramebufferRecord* FindRegisteredFramebuffer(const RenderSurfaceGLES* color, const RenderSurfaceGLES* depth);
    // Forgets every record that names `surface` (it is being destroyed).
    void ForgetSurface(const RenderSurfaceGLES* surface);
    // Binds `texture` to `target` on the active unit through the cache; returns the
    // texture bound there before.
    uint32_t BindTexture(uint32_t target, uint32_t texture);
    // The current context's cached framebuffer binding (draw or read).
    uint32_t CachedFramebuffer(GLESFramebufferBinding binding);
    // Forgets what the cache knows of `context` (it is being destroyed).
    void ForgetContext(eagl::Context* context);
    // glBindFramebuffer calls the cache has issued (for tests).
    uint64_t IssuedFramebufferBinds();
    eagl::Context* CachedCurrentContext();
} // namespace gles

// Display render surfaces over GL storage the shell owns (a texture, a renderbuffer, or
// none for a placeholder). Records come from the graphics-device memory label, so that
// the device and the shell free each other's. A texture gets an engine texture ID whose
// record names the GL texture.
struct DisplaySurfaceDescGLES
{
    int width = 0;
    int height = 0;
    int samples = 1;
};
RenderSurfaceGLES* WrapDisplaySurfaceGLES(RenderSurfaceGLES* surface, bool isColor, uint32_t glTexture,
                                          uint32_t glRenderbuffer, uint32_t glInternalFormat,
                                          const DisplaySurfaceDescGLES& desc);
RenderSurfaceGLES* PlaceholderDisplaySurfaceGLES(RenderSurfaceGLES* surface, bool isColor,
                                                 const DisplaySurfaceDescGLES& desc);
// Forgets the surface everywhere (framebuffer records, the device's framebuffer cache,
// its texture record) and frees it; the GL storage stays the shell's.
void DestroyDisplaySurfaceGLES(RenderSurfaceGLES* surface);
// The GL texture a display surface wraps (0: none).
uint32_t DisplaySurfaceTextureGLES(const RenderSurfaceGLES* surface);
bool IsPlaceholderDisplaySurfaceGLES(const RenderSurfaceGLES* surface);
// The engine format of a GL internal format the shell allocates (RGBA8, the depth formats);
// the device's own table decides once it exists.
uint32_t GraphicsFormatForGLInternalFormatGLES(uint32_t glInternalFormat);
