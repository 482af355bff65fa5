#pragma once
// The Metal device's render-surface record and the operations on the textures behind it:
// the render texture, a single-sample resolve texture for multisampled surfaces, the
// stencil pair of depth surfaces (the depth textures themselves for formats with
// stencil), optional per-surface heaps for aliasable surfaces, and surfaces around
// textures made outside the device (the drawable and the display's targets).
//
// Use flag 4: the surface renders single-sampled into its resolve texture.
// Ownership: the record holds strong references to its textures and heaps; the device
// allocates and frees records (GfxDeviceMetalBase::AllocRenderSurface). The two back-
// buffer records are process-wide. Threading: the thread that owns the device.
#include "Runtime/GfxDevice/RenderSurface.h"

#include "platform/metal/Object.h"
#include "platform/metal/Types.h"

#include <cstdint>

namespace mtl
{
    class Heap;
    class IOSurface;
    class Texture;
    class TextureDescriptor;
} // namespace mtl
enum GraphicsFormat : uint32_t;

enum MetalSurfaceUseFlags : uint32_t
{
    kMetalSurfaceRenderSingleSampled = 4,
};

struct MetalSurfaceTextureSet
{
    mtl::Ref<mtl::Texture> texture;
    mtl::Ref<mtl::Texture> resolveTexture;
    mtl::Ref<mtl::Heap> textureHeap;
    mtl::Ref<mtl::Heap> resolveHeap;
    bool recreated = false;

    void ReleaseTextures();
};

struct RenderSurfaceMetal : RenderSurfaceBase
{
    MetalSurfaceTextureSet textures; // colour or depth
    mtl::Ref<mtl::IOSurface> sharedSurface;
    uint32_t useFlags = 0;
    void* drawableSource = nullptr; // colour surfaces of the screen: the display surface
    uint32_t colorFormat = 0;       // colour surfaces: the graphics format last used
    MetalSurfaceTextureSet stencil; // depth surfaces
    uint32_t depthFormat = 0;       // depth surfaces: the depth-buffer format code last used
    TextureID resolveTextureID;     // a texture registered as this surface's resolve target
};

inline RenderSurfaceMetal* AsMetalSurface(RenderSurfaceBase* surface)
{
    return static_cast<RenderSurfaceMetal*>(surface);
}
inline const RenderSurfaceMetal* AsMetalSurface(const RenderSurfaceBase* surface)
{
    return static_cast<const RenderSurfaceMetal*>(surface);
}

// The process-wide back-buffer records.
RenderSurfaceMetal& GetMetalBackBufferColor();
RenderSurfaceMetal& GetMetalBackBufferDepth();

// Texture creation and destruction.
void CreateColorSurfaceTextures(RenderSurfaceMetal* surface, GraphicsFormat format, uint32_t width, uint32_t height);
void CreateDepthSurfaceTextures(RenderSurfaceMetal* surface, int depthFormat, uint32_t width, uint32_t height);
void CreateDepthResolveFallback(RenderSurfaceMetal* surface, int depthFormat);
void ScaleSurfaceTextures(RenderSurfaceMetal* surface, float widthScale, float heightScale);
void ReleaseSurfaceTextures(RenderSurfaceMetal* surface);
void DestroySurfaceTextures(RenderSurfaceMetal* surface);

// Helpers.
mtl::Ref<mtl::TextureDescriptor> MakeSurfaceTextureDescriptor(const RenderSurfaceMetal* surface, uint32_t pixelFormat,
                                                              uint32_t width, uint32_t height);
void CreateSurfaceTexture(RenderSurfaceMetal* surface, MetalSurfaceTextureSet& set, mtl::TextureDescriptor& descriptor);
mtl::Ref<mtl::Texture> CreateSurfaceResolveTexture(RenderSurfaceMetal* surface, MetalSurfaceTextureSet& set,
                                                   const mtl::TextureDescriptor& descriptor);
void ReleaseSurfaceHeaps(MetalSurfaceTextureSet& set);
void SetSurfaceUseFlags(RenderSurfaceBase* surface, uint32_t flags);
void ResetMSAASurfaceUseFlags(const RenderTargetSetup& current, const RenderTargetSetup& next, bool force);
bool IsDummySurface(const RenderSurfaceBase* surface);
uint32_t GetSurfacePixelFormat(const RenderSurfaceBase* surface);
int ClampSampleCount(int count);
void ClampSurfaceSampleCount(RenderSurfaceBase* surface);

// Surfaces around outside textures (the shell's display code).
struct MetalSurfaceDescription
{
    uint32_t width = 0, height = 0, depth = 1, sampleCount = 1;
    int32_t backBuffer = 0;
};
TextureID RegisterExternalSurfaceTexture(RenderSurfaceBase* surface, mtl::Texture* texture);
RenderSurfaceBase* SetupExternalSurface(RenderSurfaceBase* surface, bool isColor, int dimension, TextureID texture,
                                        uint32_t flags, const MetalSurfaceDescription& description);
RenderSurfaceBase* CreateDummySurface(bool isColor, const MetalSurfaceDescription& description);
void MakeDummySurface(RenderSurfaceBase* surface, const MetalSurfaceDescription& description);

// A screen surface still waiting for its display's drawable takes it now: the drawable's
// texture replaces the resolve texture (when the surface has one) or the main texture,
// and the link is dropped. Answers the drawable's texture, or null when the surface had
// no link or the display had no drawable to give.
mtl::Texture* TakePendingDrawable(RenderSurfaceMetal* surface);

// The store action a colour attachment gets (state: the setup's store action).
mtl::StoreAction ChooseMetalStoreAction(uint32_t state, uint32_t useFlags, uint64_t storageMode, bool hasResolve,
                                        bool forceResolve);
