#pragma once
// RenderSurfaceGLES: the OpenGL ES device's render-surface record, the device layer's
// RenderSurfaceBase followed by the GL storage. A surface is stored either in the texture
// of its texture ID (TextureIdMapGLES) or, without a texture, in a render buffer; a depth
// surface of a stencil format may have a separate stencil render buffer. Aliases of a
// surface share its reference count: the last release deletes the GL objects.
//
// Ownership: allocated and freed by the device layer (AllocRenderSurface /
// DeallocRenderSurface); the GL objects belong to the record group sharing `refCount`.
// Threading: the device thread; the count is changed atomically because aliases may be
// released from different command streams.
#include "Runtime/GfxDevice/RenderSurface.h"

#include <atomic>
#include <cstdint>

struct RenderSurfaceGLES : RenderSurfaceBase
{
    std::atomic<int32_t>* refCount; // shared with aliases; allocated with 1 at set-up
    uint32_t renderBuffer;          // GL render buffer when there is no texture; 0 none
    uint32_t format;                // GraphicsFormat of the surface
    uint32_t stencilBuffer;         // separate GL_STENCIL_INDEX8 render buffer; 0 none
};

// Surface flags the OpenGL ES device reads beyond the device layer's own.
enum SurfaceFlagsGLES : uint32_t
{
    kSurfaceFlagSRGB = 0x4,
    kSurfaceFlagShadow = 0x8,
    kSurfaceFlagNoStorage = 0x40, // placeholder: no GL storage of its own
    kSurfaceFlagAutoMips = 0x80,
    kSurfaceFlagEyeTexture = 0x400,
    kSurfaceFlagMemoryless = 0x2000,
    kSurfaceFlagMultisampleTexture = 0x4000,
    kSurfaceFlagMultiview = 0x10000,
    kSurfaceFlagImplicitResolve = 0x20000,
};

inline bool IsPlaceholderSurfaceGLES(const RenderSurfaceBase* s)
{
    return s == nullptr || (s->flags & kSurfaceFlagNoStorage) != 0;
}
