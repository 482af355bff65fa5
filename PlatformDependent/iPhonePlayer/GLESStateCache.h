#pragma once
// The engine-side OpenGL ES state the shell keeps in step while it builds and binds
// display surfaces outside the graphics device: which context is current, the
// framebuffer and texture bindings of each context, and which GL framebuffer draws each
// pair of engine render surfaces. It stands in for the OpenGL ES device's state cache
// until that device exists; the C entry points below are the shell's only way in.
//
// Also the engine render-surface record that wraps a display's GL storage.
//
// Thread: main thread (the display code); the cache is process-wide.
#include <cstdint>

namespace eagl
{
    class Context;
}

// The OpenGL ES record of a display render surface over existing GL storage (a texture or
// a renderbuffer), or a placeholder with no storage. It stands in for the OpenGL ES
// device's surface record until that device exists.
struct RenderSurfaceGLES
{
    uint32_t textureID = 0; // engine texture id (0: none)
    int width = 0;
    int height = 0;
    int samples = 1;
    bool colorSurface = true;
    bool noStorage = false;
    uint32_t glTexture = 0;
    uint32_t glRenderbuffer = 0;
    uint32_t format = 0;
};

// The size and sample count a wrapped surface takes.
struct RenderSurfaceDesc
{
    int width = 0;
    int height = 0;
    int samples = 1;
};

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

// The OpenGL ES state-cache entry points.
// False when the command line holds "-no-extensions"; otherwise whether the current
// context lists `name` (GLES 3: the indexed list; GLES 2: the extension string, a whole
// word).
bool KolviGLESHasExtension(const char* name);
// Records that `color`/`depth` are drawn through `framebuffer` of the current context.
// Null when no context is current.
GLESFramebufferRecord* KolviGLESRegisterFramebuffer(RenderSurfaceGLES* color, RenderSurfaceGLES* depth,
                                                    uint32_t framebuffer);
// Binds through the cache: nothing is issued when the current context already has it.
void KolviGLESBindFramebuffer(GLESFramebufferBinding binding, uint32_t framebuffer);
// Tells the cache which context is current; 0xdeaddeaddeaddead is refused (false).
bool KolviGLESSetCurrentContext(eagl::Context* context);
// Resets every texture unit of the current context bound to `texture`; the active unit
// stays what it was.
void KolviGLESUnbindTexture(uint32_t texture);

namespace gles
{
    // Cache-side helpers for the display code and tests.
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

namespace iphone
{
    // The rendering API chosen at launch (KolviSelectedRenderingAPI); two entries, one
    // for the OpenGL ES device's creation and one for the device factory.
    int GetSelectedRenderingAPI();
    int GetSelectedRenderingAPIForFactory();
    bool IsGyroscopeAvailable();
    // Writes 0 to both and returns display index 0.
    int GetRelativeMousePosition(int* x, int* y);
    int PlatformFlagTrue();
} // namespace iphone
