/*
 * Builds, scales and releases the Metal textures behind color and depth render surfaces, and
 * describes surfaces whose textures come from outside. Creation runs from a descriptor to the main
 * texture and then to the optional resolve texture, which takes its label from the main one.
 * Scaling releases the textures and follows the same path with a new size, while a surface's heaps
 * stay until it is destroyed. A threaded client's record can have a counterpart in the device,
 * found through GfxTranslate, and the two have to be kept in agreement.
 */
#include "Runtime/GfxDevice/metal/RenderSurfaceMetal.h"

#include "Runtime/Core/Services/XRService.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/GraphicsCapsMetal.h"
#include "Runtime/GfxDevice/metal/MetalClassTable.h"
#include "Runtime/GfxDevice/metal/MetalGlobals.h"
#include "Runtime/GfxDevice/metal/MetalPlatform.h"
#include "Runtime/GfxDevice/metal/PixelFormatsMetal.h"
#include "Runtime/GfxDevice/metal/TexturesMetal.h"
#include "Runtime/GfxDevice/Formats/GraphicsFormat.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/threaded/GfxCommandStream.h"

#include "platform/metal/Device.h"

#include <algorithm>
#include <cmath>

namespace
{
    RenderSurfaceMetal s_BackBufferColor{};
    RenderSurfaceMetal s_BackBufferDepth{};
    // Factors of the last scaling, shared by all surfaces, so that several surfaces scaled alike
    // submit pending work once and not once each.
    float s_LastScale[2] = {0.0f, 0.0f};

    // Counts level 0 as well: 256 by 64 by 1 halves eight times down to 1 and gives 9 levels. The
    // largest side decides, and a size of 0 still gives 1.
    uint32_t MipChain(uint32_t w, uint32_t h, uint32_t d)
    {
        uint32_t levels = 1;
        for (uint32_t size = std::max({w, h, d}); size > 1; size >>= 1)
            ++levels;
        return levels;
    }

    TexturesMetal* Textures()
    {
        GfxDeviceMetal* device = GetGfxDeviceMetal();
        return device != nullptr ? &device->GetTextures() : nullptr;
    }
} // namespace

void MetalSurfaceTextureSet::ReleaseTextures()
{
    texture = nullptr;
    resolveTexture = nullptr;
}

RenderSurfaceMetal& GetMetalBackBufferColor()
{
    return s_BackBufferColor;
}

RenderSurfaceMetal& GetMetalBackBufferDepth()
{
    return s_BackBufferDepth;
}

bool IsDummySurface(const RenderSurfaceBase* surface)
{
    return surface != nullptr && (surface->flags & kSurfaceCreateNeverUsed) != 0;
}

uint32_t GetSurfacePixelFormat(const RenderSurfaceBase* surface)
{
    const RenderSurfaceMetal* s = AsMetalSurface(surface);
    if (s == nullptr || IsDummySurface(s) || !s->textures.texture)
        return 0;
    return s->textures.texture->pixelFormat();
}

// Requests are first forced into 1 to 4, so 0 becomes 1 and 8 becomes 4. A count the device
// refuses, as 3 may be, becomes 4. Without a device only the range is applied.
int ClampSampleCount(int count)
{
    count = std::max(std::min(count, 4), 1);
    mtl::Device* device = GetMetalDevice();
    if (device != nullptr && !device->supportsTextureSampleCount(mtl::NSUInteger(count)))
        return 4;
    return count;
}

void ClampSurfaceSampleCount(RenderSurfaceBase* surface)
{
    surface->samples = uint8_t(ClampSampleCount(surface->samples));
    if (RenderSurfaceBase* real = GfxTranslate(surface))
        real->samples = surface->samples;
}

void SetSurfaceUseFlags(RenderSurfaceBase* surface, uint32_t flags)
{
    if (surface != nullptr)
        AsMetalSurface(surface)->useFlags = flags;
}

// Clears the use flags of multisampled surfaces that leave their slot. The comparison is per slot,
// so a surface moving from color 0 to color 1 counts as leaving; force clears the flags even for
// surfaces that stay.
void ResetMSAASurfaceUseFlags(const RenderTargetSetup& current, const RenderTargetSetup& next, bool force)
{
    for (int i = 0; i < current.colorCount && i < kMaxSupportedRenderTargets; ++i)
    {
        RenderSurfaceBase* s = current.color[i].object;
        if (s != nullptr && s->samples > 1 && (force || next.color[i].object != s))
            SetSurfaceUseFlags(s, 0);
    }
    RenderSurfaceBase* depth = current.depth.object;
    if (depth != nullptr && depth->samples > 1 && (force || next.depth.object != depth))
        SetSurfaceUseFlags(depth, 0);
}

// A width or height of 0 means the surface's own size. Scaling passes explicit sizes, and the mip
// count follows those and not the stored ones.
mtl::Ref<mtl::TextureDescriptor> MakeSurfaceTextureDescriptor(const RenderSurfaceMetal* surface, uint32_t pixelFormat,
                                                              uint32_t width, uint32_t height)
{
    if (width == 0)
        width = surface->width;
    if (height == 0)
        height = surface->height;
    // A surface marked to render single-sampled gets one sample here, although its samples field
    // keeps the higher count.
    const uint32_t samples = (surface->useFlags & kMetalSurfaceRenderSingleSampled) != 0 ? 1u : surface->samples;
    uint32_t mips = 1;
    // Only a 3D surface counts its depth: a 64 by 64 surface of depth 256 has 9 levels as a volume
    // and 7 otherwise.
    if (surface->flags & kSurfaceCreateMipmap)
        mips = MipChain(width, height, surface->dim == kTexDim3D ? surface->depth : 1);
    uint64_t usage = mtl::TextureUsageShaderRead | mtl::TextureUsageRenderTarget;
    if (surface->flags & kSurfaceCreateRandomWrite)
        usage |= mtl::TextureUsageShaderWrite;
    mtl::Ref<mtl::TextureDescriptor> d = MakeTextureDescriptor(
        surface->dim, pixelFormat, width, height, std::max<uint32_t>(surface->depth, 1), mips, samples, usage, 0);
    if (GetGraphicsCapsMetal().memorylessStorage && (surface->flags & kSurfaceCreateMemoryless) != 0)
        d->resourceOptions = mtl::ResourceStorageModeMemoryless;
    return d;
}

namespace
{
    // Leaves the slot empty when heaps are unavailable or the storage is neither private nor
    // shared, as with memoryless; the texture is then allocated normally. The heap is sized for
    // this one descriptor, so it has room for one such texture.
    void CreateSurfaceHeap(mtl::Ref<mtl::Heap>& slot, const mtl::TextureDescriptor& descriptor)
    {
        const mtl::StorageMode mode = descriptor.storageMode();
        mtl::Device* device = GetMetalDevice();
        if (!GetGraphicsCapsMetal().metalHeaps || device == nullptr ||
            (mode != mtl::StorageModePrivate && mode != mtl::StorageModeShared))
            return;
        mtl::Ref<mtl::HeapDescriptor> h = mtl::NewObject<mtl::HeapDescriptor>(g_MTLHeapDescriptorClass);
        if (!h)
            h = mtl::Make<mtl::HeapDescriptor>();
        h->storageMode = mode;
        h->size = device->heapTextureSizeAndAlignWithDescriptor(descriptor).size;
        slot = device->newHeapWithDescriptor(*h);
    }

    mtl::Ref<mtl::Texture> NewAliasableSurfaceTexture(mtl::Ref<mtl::Heap>& slot,
                                                      const mtl::TextureDescriptor& descriptor)
    {
        if (slot)
        {
            if (mtl::Ref<mtl::Texture> t = slot->newTextureWithDescriptor(descriptor))
            {
                // Marking the texture aliasable lets the next texture from this heap take the same
                // memory, even while a reference to this one remains. Without it the heap, sized
                // for one texture, would be full after the first.
                t->makeAliasable();
                return t;
            }
        }
        // Reached with no heap, or when the heap cannot fit the request, for example after scaling
        // up past the size it was made for.
        return NewMetalTexture(descriptor, false);
    }
} // namespace

// An existing texture is kept unless the surface scales dynamically, in which case a new one is
// made each time.
void CreateSurfaceTexture(RenderSurfaceMetal* surface, MetalSurfaceTextureSet& set, mtl::TextureDescriptor& descriptor)
{
    if (set.texture && (surface->flags & kSurfaceCreateDynamicScale) == 0)
        return;
    set.texture = nullptr;
    surface->sharedSurface = nullptr;
    mtl::Ref<mtl::Texture> texture;
    if ((surface->flags & kSurfaceCreateDynamicScale) != 0 && MetalOSAtLeast(10))
    {
        if (!set.textureHeap)
            CreateSurfaceHeap(set.textureHeap, descriptor);
        texture = NewAliasableSurfaceTexture(set.textureHeap, descriptor);
    }
    if (!texture)
        texture = NewMetalTexture(descriptor, false);
    // Points the surface's texture ID at the new object, so that lookups by ID do not stay with
    // the one just replaced.
    if (texture && surface->textureID.IsValid())
        if (TexturesMetal* textures = Textures())
            textures->RegisterNativeTexture(surface->textureID, texture.get(), 0);
    set.texture = texture;
}

mtl::Ref<mtl::Texture> CreateSurfaceResolveTexture(RenderSurfaceMetal* surface, MetalSurfaceTextureSet& set,
                                                   const mtl::TextureDescriptor& descriptor)
{
    // The copy keeps the size, format and usage. Sample count and type change together, because
    // one sample does not go with a multisample type.
    mtl::Ref<mtl::TextureDescriptor> copy(descriptor.copy());
    copy->sampleCount = 1;
    copy->textureType = mtl::TextureType2D;
    // A resolved image has to outlive the render pass, which memoryless storage does not allow, so
    // it goes to private memory.
    if (GetGraphicsCapsMetal().memorylessStorage && copy->storageMode() == mtl::StorageModeMemoryless)
        copy->resourceOptions = mtl::ResourceStorageModePrivate;
    mtl::Ref<mtl::Texture> texture;
    if (surface->flags & kSurfaceCreateDynamicScale)
    {
        if (MetalOSAtLeast(10))
        {
            // The resolve texture has its own heap, since it is in use at the same time as the
            // main one and must not share its memory.
            if (!set.resolveHeap)
                CreateSurfaceHeap(set.resolveHeap, *copy);
            texture = NewAliasableSurfaceTexture(set.resolveHeap, *copy);
        }
    }
    else if (surface->sharedSurface && MetalOSAtLeast(11) && GetMetalDevice() != nullptr)
        texture = GetMetalDevice()->newTextureWithDescriptor(*copy, surface->sharedSurface.get(), 0);
    if (!texture)
        texture = NewMetalTexture(*copy, false);
    if (!texture)
        return nullptr;
    if (set.texture && !set.texture->label().empty())
        texture->setLabel(set.texture->label() + " resolved");
    if (surface->textureID.IsValid())
        if (TexturesMetal* textures = Textures())
            textures->SetResolvedTexture(surface->textureID, texture.get());
    return texture;
}

void CreateColorSurfaceTextures(RenderSurfaceMetal* surface, GraphicsFormat format, uint32_t width, uint32_t height)
{
    // Goes one way: without the sRGB flag an sRGB format is made linear, but a linear format is
    // not raised when the flag is set.
    if ((surface->flags & kSurfaceCreateSRGB) == 0 && IsSRGBFormat(format))
        format = GetLinearFormat(format);
    // Stored before the dummy test, so a dummy still knows its format; ScaleSurfaceTextures later
    // passes the field back in.
    surface->colorFormat = format;
    const uint32_t pixelFormat = GetMetalPixelFormat(format);
    if (IsDummySurface(surface))
        return;
    surface->textures.ReleaseTextures();
    mtl::Ref<mtl::TextureDescriptor> d = MakeSurfaceTextureDescriptor(surface, pixelFormat, width, height);
    CreateSurfaceTexture(surface, surface->textures, *d);
    if (surface->samples > 1)
        surface->textures.resolveTexture = CreateSurfaceResolveTexture(surface, surface->textures, *d);
}

void CreateDepthSurfaceTextures(RenderSurfaceMetal* surface, int depthFormat, uint32_t width, uint32_t height)
{
    surface->depthFormat = uint32_t(depthFormat);
    const uint32_t pixelFormat = GetMetalDepthFormat(depthFormat);
    if (surface->dim == kTexDim3D)
        surface->dim = kTexDim2D;
    const GraphicsCapsMetal& caps = GetGraphicsCapsMetal();
    if (!IsDummySurface(surface))
    {
        surface->textures.ReleaseTextures();
        surface->stencil.ReleaseTextures();
        mtl::Ref<mtl::TextureDescriptor> d = MakeSurfaceTextureDescriptor(surface, pixelFormat, width, height);
        CreateSurfaceTexture(surface, surface->textures, *d);
        // Needs more than one sample, no request to bind the multisampled texture itself, and a
        // device that can resolve depth. When only the last is missing, the fallback below is
        // tried instead.
        const bool resolve = surface->samples > 1 && (surface->flags & kSurfaceCreateBindMS) == 0 && caps.depthResolve;
        if (resolve)
            surface->textures.resolveTexture = CreateSurfaceResolveTexture(surface, surface->textures, *d);
        if (IsMetalFormatWithStencil(pixelFormat))
        {
            // Depth and stencil live in one texture, so the stencil set is a second reference to
            // it, and both have to be dropped before the memory can go.
            surface->stencil.texture = surface->textures.texture;
            if (resolve)
                surface->stencil.resolveTexture = surface->textures.resolveTexture;
        }
    }
    if ((surface->flags & kSurfaceCreateBindMS) == 0 && !caps.depthResolve)
        CreateDepthResolveFallback(surface, depthFormat);
}

void CreateDepthResolveFallback(RenderSurfaceMetal* surface, int depthFormat)
{
    surface->depthFormat = uint32_t(depthFormat);
    const uint32_t pixelFormat = GetMetalDepthFormat(depthFormat);
    if (surface->dim == kTexDim3D)
        surface->dim = kTexDim2D;
    if (IsDummySurface(surface) || (surface->useFlags & kMetalSurfaceRenderSingleSampled) == 0)
        return;
    // The main textures are given up: the surface keeps just a resolve texture, which needs no
    // depth resolve because it is rendered with one sample. The descriptor gets that sample count
    // from the use flag tested above.
    surface->textures.ReleaseTextures();
    surface->stencil.ReleaseTextures();
    mtl::Ref<mtl::TextureDescriptor> d = MakeSurfaceTextureDescriptor(surface, pixelFormat, 0, 0);
    surface->textures.resolveTexture = NewMetalTexture(*d, false);
    if (IsMetalFormatWithStencil(pixelFormat))
        surface->stencil.resolveTexture = surface->textures.resolveTexture;
}

void ScaleSurfaceTextures(RenderSurfaceMetal* surface, float sx, float sy)
{
    if (!GetGraphicsCaps().supportsDynamicResolution)
        return;
    // Rounding up turns 1001 at 0.5 into 501 and keeps a side of 1 at 1 when scaled down. A 0
    // would make the descriptor fall back to the full size.
    const uint16_t w = uint16_t(uint32_t(std::ceil(float(surface->width) * sx)));
    const uint16_t h = uint16_t(uint32_t(std::ceil(float(surface->height) * sy)));
    if (w == surface->scaledWidth && h == surface->scaledHeight)
        return;
    surface->scaledWidth = w;
    surface->scaledHeight = h;
    // Commands already recorded may refer to the textures about to be replaced, so they are
    // submitted first, once per change of factors.
    if (sx != s_LastScale[0] || sy != s_LastScale[1])
    {
        s_LastScale[0] = sx;
        s_LastScale[1] = sy;
        if (GfxDeviceMetal* device = GetRealMetalGfxDevice())
            device->SubmitRenderingWork(kMetalCommit);
    }
    // Labels and the presence of textures must be read now, because the release below drops the
    // textures that carry them.
    auto labelOf = [](const mtl::Ref<mtl::Texture>& t) { return t ? t->label() : std::string(); };
    const std::string textureLabel = labelOf(surface->textures.texture);
    const std::string resolveLabel = labelOf(surface->textures.resolveTexture);
    const bool hadTexture = bool(surface->textures.texture);
    if (surface->colorSurface)
    {
        ReleaseSurfaceTextures(surface);
        CreateColorSurfaceTextures(surface, GraphicsFormat(surface->colorFormat), w, h);
    }
    else
    {
        const bool hadStencil = bool(surface->stencil.texture);
        ReleaseSurfaceTextures(surface);
        CreateDepthSurfaceTextures(surface, int(surface->depthFormat), w, h);
        surface->stencil.recreated = hadStencil;
    }
    if (surface->textures.texture && !textureLabel.empty())
        surface->textures.texture->setLabel(textureLabel);
    if (surface->textures.resolveTexture && !resolveLabel.empty())
        surface->textures.resolveTexture->setLabel(resolveLabel);
    surface->textures.recreated = hadTexture;
    // The new textures hold none of the old image, so there is nothing to load.
    surface->loadAction = kLoadActionClear;
}

// Heaps stay, which lets ScaleSurfaceTextures rebuild in them; DestroySurfaceTextures drops them
// itself. The stencil set is touched only on depth surfaces.
void ReleaseSurfaceTextures(RenderSurfaceMetal* surface)
{
    if (surface->sharedSurface)
    {
        // The headset's plug-in shares the eye's memory: it hears of the loss before the memory goes.
        if ((surface->flags & kSurfaceCreateAllocateWithVRDevice) != 0)
            XRService::Get().DestroyEyeTextureResources(surface);
        surface->sharedSurface = nullptr;
    }
    surface->textures.ReleaseTextures();
    if (!surface->colorSurface)
        surface->stencil.ReleaseTextures();
}

void ReleaseSurfaceHeaps(MetalSurfaceTextureSet& set)
{
    set.textureHeap = nullptr;
    set.resolveHeap = nullptr;
}

void DestroySurfaceTextures(RenderSurfaceMetal* surface)
{
    if (surface->textureID.IsValid())
    {
        if (GfxDevice* real = GetRealGfxDeviceAlt())
            real->DeleteTexture(surface->textureID);
        if (TexturesMetal* textures = Textures())
            textures->DeleteTexture(surface->textureID);
    }
    if (MetalOSAtLeast(10))
    {
        ReleaseSurfaceHeaps(surface->textures);
        if (!surface->colorSurface)
            ReleaseSurfaceHeaps(surface->stencil);
    }
    ReleaseSurfaceTextures(surface);
}

// The ID is returned but not stored in the surface, so the caller has to pass it on, for example
// as the texture argument of SetupExternalSurface. With neither a texture nor a valid ID the
// result is invalid.
TextureID RegisterExternalSurfaceTexture(RenderSurfaceBase* surface, mtl::Texture* texture)
{
    TextureID id = surface != nullptr ? surface->textureID : TextureID();
    if (texture != nullptr && !id.IsValid())
    {
        if (GfxDevice* device = GetGfxDeviceUnchecked())
            id = device->CreateTextureID();
    }
    // Without a texture the ID's record is emptied, so it never hands out the surface's last one.
    if (id.IsValid())
        if (TexturesMetal* textures = Textures())
            textures->RegisterNativeTexture(id, texture, 0);
    return id;
}

namespace
{
    // mipLimit: the most mips the record may keep (0: no limit, a fresh record).
    void DescribeExternalSurface(RenderSurfaceBase& record, int dimension, TextureID texture, uint32_t flags,
                                 const MetalSurfaceDescription& description, uint32_t mipLimit)
    {
        record.textureID = texture;
        record.width = record.scaledWidth = uint16_t(description.width);
        record.height = record.scaledHeight = uint16_t(description.height);
        record.depth = uint16_t(description.depth);
        record.samples = uint8_t(description.sampleCount);
        record.flags = flags;
        record.dim = dimension;
        record.backBuffer = description.backBuffer != 0;
        if (flags & kSurfaceCreateMemoryless)
        {
            // Memoryless contents do not exist outside the render pass, so there is nothing to
            // load or store.
            record.loadAction = kLoadActionDontCare;
            record.storeAction = kStoreActionDontCare;
        }
        if (flags & kSurfaceCreateMipmap)
        {
            uint32_t mips =
                MipChain(description.width, description.height, dimension == kTexDim3D ? description.depth : 1);
            // A 1024 by 1024 surface has 11 levels; a limit of 5 brings that to 5.
            if (GetGraphicsCaps().hasMipMaxLevel && mipLimit != 0)
                mips = std::min(mips, mipLimit);
            record.mipCount = uint8_t(mips);
        }
    }
} // namespace

RenderSurfaceBase* SetupExternalSurface(RenderSurfaceBase* surface, bool isColor, int dimension, TextureID texture,
                                        uint32_t flags, const MetalSurfaceDescription& description)
{
    if (flags & kSurfaceCreateNeverUsed)
    {
        if (surface == nullptr)
            return CreateDummySurface(isColor, description);
        MakeDummySurface(surface, description);
        return surface;
    }
    if (surface == nullptr)
    {
        GfxDevice& device = GetGfxDevice();
        surface = device.AllocRenderSurface(isColor);
        device.AcquireThreadOwnership();
        device.ReleaseThreadOwnership();
    }
    // A threaded client's record stands for the device's own: both get the description.
    RenderSurfaceBase* real = GfxTranslate(surface);
    DescribeExternalSurface(*surface, dimension, texture, flags, description, surface->mipCount);
    // The first call may just have set mipCount on the client's record, and that result is now the
    // limit for the device's. With a mip limit supported, a 1024 by 1024 client record cut to 5
    // levels therefore cuts its counterpart to 5.
    if (real != nullptr && real != surface)
        DescribeExternalSurface(*real, dimension, texture, flags, description, surface->mipCount);
    // The description's count was copied as given, so it is brought into range here for both
    // records.
    surface->samples = uint8_t(ClampSampleCount(surface->samples));
    if (real != nullptr)
        real->samples = surface->samples;
    return surface;
}

RenderSurfaceBase* CreateDummySurface(bool isColor, const MetalSurfaceDescription& description)
{
    GfxDevice& device = GetGfxDevice();
    RenderSurfaceBase* surface = device.AllocRenderSurface(isColor);
    device.AcquireThreadOwnership();
    device.ReleaseThreadOwnership();
    MakeDummySurface(surface, description);
    return surface;
}

void MakeDummySurface(RenderSurfaceBase* surface, const MetalSurfaceDescription& description)
{
    // Replaces all earlier flags, while the texture ID, sample count and depth keep their old
    // values.
    auto describe = [&description](RenderSurfaceBase& record)
    {
        record.width = record.scaledWidth = uint16_t(description.width);
        record.height = record.scaledHeight = uint16_t(description.height);
        record.backBuffer = description.backBuffer != 0;
        record.flags = kSurfaceCreateNeverUsed;
    };
    // The textures hang on the device's own record, which a threaded client's stands for.
    RenderSurfaceBase* real = GfxTranslate(surface);
    if (real != nullptr)
    {
        // Has to come before the description, because the release reads the old flags to decide
        // whether the XR service must be told, and describe overwrites them.
        ReleaseSurfaceTextures(AsMetalSurface(real));
        if (real != surface)
            describe(*real);
    }
    describe(*surface);
}

// States are 0 store, 1 resolve, 2 store and resolve, and 3 discard. With a resolve texture, state
// 0 becomes a plain resolve, or store and resolve when memoryless targets are supported; without
// one, 1 and 2 become a plain store.
mtl::StoreAction ChooseMetalStoreAction(uint32_t state, uint32_t useFlags, uint64_t storageMode, bool hasResolve,
                                        bool forceResolve)
{
    const bool memorylessTargets = GetGraphicsCapsMetal().memorylessRenderTargets;
    // Overrides even a discard: state 3 turns into 0, which stores when there is no resolve
    // texture.
    if ((useFlags & kMetalSurfaceRenderSingleSampled) != 0 && !memorylessTargets)
        state = 0;
    if (hasResolve)
    {
        // Memoryless samples cannot be stored, so resolving is the only way to keep a result.
        // State 3 drops the samples yet still fills the resolve texture.
        if (storageMode == mtl::StorageModeMemoryless || state == 3)
            return mtl::StoreActionMultisampleResolve;
        if (forceResolve || state == 0 || state == 2)
            state = memorylessTargets ? 2 : 1;
    }
    else if (state == 1 || state == 2)
        return mtl::StoreActionStore;
    switch (state)
    {
    case 0:
        return mtl::StoreActionStore;
    case 1:
        return mtl::StoreActionMultisampleResolve;
    case 2:
        return mtl::StoreActionStoreAndMultisampleResolve;
    default:
        return mtl::StoreActionDontCare;
    }
}

mtl::Texture* TakePendingDrawable(RenderSurfaceMetal* surface)
{
    if (surface == nullptr || surface->drawableSource == nullptr)
        return nullptr;
    MetalPlatformService& platform = MetalPlatformService::Get();
    mtl::Texture* drawable = platform.CurrentDrawableTexture(surface->drawableSource);
    if (drawable != nullptr)
    {
        // A surface that resolves renders into its own multisampled texture and needs the drawable
        // as the resolve target; otherwise the drawable becomes the main texture.
        if (surface->textures.resolveTexture)
            surface->textures.resolveTexture = mtl::Ref<mtl::Texture>(drawable);
        else
            surface->textures.texture = mtl::Ref<mtl::Texture>(drawable);
    }
    // Cleared even when no drawable came, so the next call returns null without asking again.
    surface->drawableSource = nullptr;
    return drawable;
}
