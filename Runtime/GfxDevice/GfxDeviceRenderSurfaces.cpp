// Render surfaces, the render-target checking entry and texture identifiers of the
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/Core/Services/PlayerStartupServices.h"
// device base (GfxDevice.h, RenderSurface.h, DynamicResolutionScaler.h).
#include "Runtime/GfxDevice/DynamicResolutionScaler.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxResourceIDMap.h"
#include "Runtime/Utilities/VersionedIndexAllocator.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Semaphore.h"

#include <algorithm>
#include <cstring>

namespace
{
    // IDs are handles of the manager offset so that the first ID of a process is 11.
    const uint32_t kTextureIDHandleOffset = 10;
    // A freed handle waits behind this many later frees before it is given out again, so a stale
    // ID does not soon name a different texture.
    const uint32_t kTextureIDReuseDelay = 1024;

    // The lock guards the handles; both CreateTextureID and FreeTextureID hold it around their
    // single call.
    struct TextureIdAllocator
    {
        SimpleLock lock;
        HandleManager handles{kTextureIDReuseDelay, kMemGfxDevice};
    };

    TextureIdAllocator& GetTextureIdAllocator()
    {
        // Built on the first call; the language makes that initialisation safe when several
        // threads arrive together.
        static TextureIdAllocator allocator;
        return allocator;
    }

    // Counts the levels down to size 1 by halving the largest dimension, rounding down. 256x128
    // takes eight halvings and gives 9; 5 goes 5, 2, 1 and gives 3; a size of 0 or 1 gives 1.
    int SurfaceFullMipChain(int width, int height, int depth)
    {
        int size = std::max(width, std::max(height, depth));
        int count = 1;
        while (size > 1)
        {
            size >>= 1;
            ++count;
        }
        return count;
    }

    // The common record of a new surface; memoryless ones neither load nor store.
    void FillNewSurface(RenderSurfaceBase& surface, TextureID texture, int width, int height, int samples, int depth,
                        int dim, uint32_t flags)
    {
        surface.textureID = texture;
        // The scaled size starts equal to the full size. Both are stored in 16 bits, so a
        // dimension has to stay within 65535.
        surface.width = surface.scaledWidth = static_cast<uint16_t>(width);
        surface.height = surface.scaledHeight = static_cast<uint16_t>(height);
        surface.depth = static_cast<uint16_t>(depth);
        surface.samples = static_cast<uint8_t>(samples);
        surface.flags = flags;
        surface.dim = dim;
        surface.backBuffer = false;
        // For other surfaces both actions keep the zero that AllocRenderSurface left in the
        // record; the creating methods then set the load action themselves.
        if (flags & kSurfaceCreateMemoryless)
        {
            surface.loadAction = kLoadActionDontCare;
            surface.storeAction = kStoreActionDontCare;
        }
    }
} // namespace

void RenderSurfaceBaseInit(RenderSurfaceBase& surface, bool isColor)
{
    // Clears the base part only. A larger back-end record needs AllocRenderSurface, which clears
    // the full allocated size.
    std::memset(static_cast<void*>(&surface), 0, sizeof(RenderSurfaceBase));
    surface.samples = 1;
    surface.colorSurface = isColor;
}

// ---------------------------------------------------------------------------------------
// Surface records

RenderSurfaceBase* GfxDevice::AllocRenderSurface(bool isColor)
{
    // A back end may ask for a larger record to hold its own fields after the base. The size is
    // raised to at least the base, because the base fields are written below in any case.
    size_t size = GetRenderSurfaceRecordSize(isColor);
    if (size < sizeof(RenderSurfaceBase))
        size = sizeof(RenderSurfaceBase);
    void* memory = MemAlloc(size, 16, kMemGfxDevice, kAllocateOptionNone, __FILE__, __LINE__);
    std::memset(memory, 0, size);
    RenderSurfaceBase* surface = static_cast<RenderSurfaceBase*>(memory);
    // Zeroing would leave a sample count of 0, while a plain surface has 1.
    surface->samples = 1;
    surface->colorSurface = isColor;
    return surface;
}

void GfxDevice::DeallocRenderSurface(RenderSurfaceBase* surface)
{
    // Releases the memory without running a destructor and under the same label that
    // AllocRenderSurface used; anything the back end owns has to be released before this.
    MemFree(surface, kMemGfxDevice);
}

void GfxDevice::CopyRenderSurfaceDesc(RenderSurfaceBase* destination, const RenderSurfaceBase* source)
{
    // Copies the back end's fields too, with the size taken from the source's kind, so the
    // destination must have been allocated for the same kind. Texture ID, flags and the
    // back-buffer mark come along, and callers correct what must differ.
    std::memcpy(static_cast<void*>(destination), source, GetRenderSurfaceRecordSize(source->colorSurface));
}

RenderSurfaceHandle GfxDevice::CreateRenderColorSurfaceSimple(TextureID texture, int width, int height, int samples,
                                                              int depth, int dim, uint32_t flags, GraphicsFormat format)
{
    // A mip count of -1 sets no limit, so a surface with the mipmap flag gets its full chain.
    return CreateRenderColorSurface(texture, width, height, samples, depth, -1, dim, flags, format);
}

RenderSurfaceHandle GfxDevice::CreateRenderColorSurface(TextureID texture, int width, int height, int samples,
                                                        int depth, int mipCount, int dim, uint32_t flags,
                                                        GraphicsFormat format)
{
    RenderSurfaceBase* surface = AllocRenderSurface(true);
    FillNewSurface(*surface, texture, width, height, samples, depth, dim, flags);
    // Without this flag the mip count stays 0, even if the caller passed one.
    if (flags & kSurfaceCreateMipmap)
    {
        // Depth shrinks from level to level only in a 3D texture, so for other dimensions it must
        // not lengthen the chain. A requested count can shorten it but not extend it: for 256x128,
        // 3 gives 3 and 20 gives 9. A negative count, or a device without hasMipMaxLevel, keeps
        // the full chain.
        int chain = SurfaceFullMipChain(width, height, dim == kTexDim3D ? depth : 1);
        if (mipCount >= 0 && GetGraphicsCaps().hasMipMaxLevel)
            chain = std::min(chain, mipCount);
        surface->mipCount = static_cast<uint8_t>(chain);
    }
    // A platform failure does not produce an empty handle: the caller still gets a record to
    // destroy, marked as never used.
    if (!CreateColorRenderSurfacePlatform(surface, mipCount, format))
        surface->flags |= kSurfaceCreateNeverUsed;
    // Reads the record's flags, not the parameter, because the failure mark was only just added
    // there. Comparing with the single bit demands that scaling is on and the mark is off.
    // Registration follows platform creation because Register may rescale the surface at once.
    if ((surface->flags & (kSurfaceCreateDynamicScale | kSurfaceCreateNeverUsed)) == kSurfaceCreateDynamicScale)
        GetDynamicResolutionScaler().Register(surface);
    // Set last, so it replaces whatever load action the platform step may have left.
    surface->loadAction = kLoadActionDontCare;
    return RenderSurfaceHandle(surface);
}

RenderSurfaceHandle GfxDevice::CreateRenderDepthSurface(TextureID texture, int width, int height, int samples,
                                                        int depth, int dim, DepthBufferFormat depthFormat,
                                                        uint32_t flags)
{
    RenderSurfaceBase* surface = AllocRenderSurface(false);
    FillNewSurface(*surface, texture, width, height, samples, depth, dim, flags);
    // There is no requested count for depth, so the chain is always the full one.
    if (flags & kSurfaceCreateMipmap)
        surface->mipCount = static_cast<uint8_t>(SurfaceFullMipChain(width, height, dim == kTexDim3D ? depth : 1));
    if (!CreateDepthRenderSurfacePlatform(surface, depthFormat))
        surface->flags |= kSurfaceCreateNeverUsed;
    // Depth has one more way out: kSurfaceCreateNoDepthRescale keeps a surface away from the
    // scaler even when dynamic scaling is set.
    if ((surface->flags & (kSurfaceCreateDynamicScale | kSurfaceCreateNeverUsed | kSurfaceCreateNoDepthRescale)) ==
        kSurfaceCreateDynamicScale)
        GetDynamicResolutionScaler().Register(surface);
    surface->loadAction = kLoadActionDontCare;
    return RenderSurfaceHandle(surface);
}

RenderSurfaceHandle CreateAliasedRenderSurface(GfxDevice& device, TextureID texture, const RenderSurfaceBase* source)
{
    RenderSurfaceBase* surface = device.AllocRenderSurface(source->colorSurface);
    device.CopyRenderSurfaceDesc(surface, source);
    // The copy brought the source's ID along, so the alias gets its own before the platform step
    // links it to the source's texture.
    surface->textureID = texture;
    device.AliasRenderSurfacePlatform(surface, source->textureID);
    uint32_t mask = kSurfaceCreateDynamicScale | kSurfaceCreateNeverUsed;
    if (!surface->colorSurface)
        mask |= kSurfaceCreateNoDepthRescale;
    // The scaler tracks records by address, so the alias needs its own entry even if the source is
    // registered.
    if ((surface->flags & mask) == kSurfaceCreateDynamicScale)
        GetDynamicResolutionScaler().Register(surface);
    return RenderSurfaceHandle(surface);
}

void GfxDevice::DestroyRenderSurface(RenderSurfaceHandle& surface)
{
    // Back-buffer records belong to the device and are reused, so a handle to one is left valid
    // and untouched.
    if (!surface.IsValid() || surface.object->backBuffer)
        return;
    // Jobs still pending could use the surface, so they are finished before its record goes away.
    if (GfxDevice* current = GetGfxDeviceUnchecked())
        current->FinishPendingGeometryJobs();
    DynamicResolutionScaler& scaler = GetDynamicResolutionScaler();
    // Must happen before the record is freed, or the scaler would keep a dangling pointer. Passing
    // false skips the return to full size, which is pointless for a surface about to be destroyed.
    if (scaler.IsRegistered(surface.object))
        scaler.Unregister(surface.object, false);
    DestroyRenderSurfacePlatform(surface.object);
    DeallocRenderSurface(surface.object);
    // Empties the caller's handle only; other copies of it still point to the freed record and
    // must not be used.
    surface.Reset();
}

void GfxDevice::SetBackBufferColorDepthSurface(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    // A null argument leaves that side as it was. The record is allocated once and overwritten
    // later, so handles already given out keep pointing to the current back buffer.
    if (color != nullptr)
    {
        if (m_BackBufferColor == nullptr)
            m_BackBufferColor = AllocRenderSurface(true);
        CopyRenderSurfaceDesc(m_BackBufferColor, color);
        // Has to follow the copy, which overwrites the mark with the source's own value.
        m_BackBufferColor->backBuffer = true;
    }
    if (depth != nullptr)
    {
        if (m_BackBufferDepth == nullptr)
            m_BackBufferDepth = AllocRenderSurface(false);
        CopyRenderSurfaceDesc(m_BackBufferDepth, depth);
        m_BackBufferDepth->backBuffer = true;
    }
}

// ---------------------------------------------------------------------------------------
// The checking entry

bool ApplyRenderTargetSetup(GfxDevice& device, const RenderTargetSetup& setup)
{
    // A count past the eight slots would read beyond the setup's arrays.
    if (setup.colorCount < 0 || setup.colorCount > kMaxSupportedRenderTargets)
    {
        ErrorStringFormat("SetRenderTargets: Invalid number of color render targets (%d, at most %d)", setup.colorCount,
                          static_cast<int>(kMaxSupportedRenderTargets));
        return false;
    }
    for (int i = 0; i < setup.colorCount; ++i)
    {
        // An empty colour slot is allowed and skipped, as is an empty depth handle below.
        const RenderSurfaceBase* color = setup.color[i].object;
        if (color != nullptr && !color->colorSurface)
        {
            ErrorString("SetRenderTargets: Cannot set a depth surface as a color render target");
            return false;
        }
    }
    if (setup.depth.IsValid() && setup.depth.object->colorSurface)
    {
        ErrorString("SetRenderTargets: Cannot set a color surface as a depth render target");
        return false;
    }
    // Nothing on the device changes before all checks have passed, so a refused setup leaves both
    // the previous placement and the previous targets in force.
    device.SetRenderTargetPlacement(setup.mipLevel, setup.cubemapFace, setup.depthSlice);
    device.SetRenderTargets(setup);
    return true;
}

// ---------------------------------------------------------------------------------------
// Texture identifiers

TextureID GfxDevice::CreateTextureID()
{
    TextureIdAllocator& allocator = GetTextureIdAllocator();
    allocator.lock.Lock();
    uint32_t handle = allocator.handles.Allocate();
    allocator.lock.Unlock();
    return TextureID(handle + kTextureIDHandleOffset);
}

void GfxDevice::FreeTextureID(TextureID texture)
{
    // IDs up to 10 are never given out, and 0 is the empty ID. Without this return the unsigned
    // subtraction below would give 0 or wrap round; ID 11 gives handle 1.
    if (texture.m_ID <= kTextureIDHandleOffset)
        return;
    TextureIdAllocator& allocator = GetTextureIdAllocator();
    allocator.lock.Lock();
    allocator.handles.Free(texture.m_ID - kTextureIDHandleOffset);
    allocator.lock.Unlock();
}

void GfxDevice::RegisterNativeTexture(TextureID texture, intptr_t nativeTexture, TextureDimension dim)
{
    GetTextureIdMap().SetResource(texture.m_ID, reinterpret_cast<void*>(nativeTexture));
}

void GfxDevice::UnregisterNativeTexture(TextureID texture)
{
    // Clears the map entry only; the ID stays allocated until FreeTextureID.
    GetTextureIdMap().SetResource(texture.m_ID, nullptr);
}

void GfxDevice::RenameTexture(TextureID oldID, TextureID newID)
{
    // After the swap the old ID names the new resource and the new ID names the old one, so
    // deleting the new ID removes the replaced texture. The ID is freed last, so that it cannot be
    // given out again while its texture still exists.
    GetTextureIdMap().SwapResources(oldID.m_ID, newID.m_ID);
    DeleteTexture(newID);
    FreeTextureID(newID);
}

// ---------------------------------------------------------------------------------------
// Dynamic resolution

DynamicResolutionScaler::DynamicResolutionScaler()
    : m_WidthScale(1.0f), m_HeightScale(1.0f), m_Surfaces(kMemGraphics), m_NextTimingRecord(0)
{
    // The scaler may be created before any device exists; then no timing record is sent and the
    // index stays 0.
    if (GfxDevice* device = GetGfxDeviceUnchecked())
    {
        FrameTimingScale& record = m_TimingRecords[m_NextTimingRecord];
        record.widthScale = m_WidthScale;
        record.heightScale = m_HeightScale;
        record.syncInterval = FrameTimingSettingsService::Get().VSyncCount();
        // The records are used in turn: 0, 1, 2, then 0 again.
        m_NextTimingRecord = (m_NextTimingRecord + 1) % 3;
        device->UpdateFrameTimingScale(record);
    }
}

// Keeps the list sorted by address, which the binary searches here rely on. A surface already
// present is left alone, so registering twice does not scale twice.
void DynamicResolutionScaler::Register(RenderSurfaceBase* surface)
{
    auto it = std::lower_bound(m_Surfaces.begin(), m_Surfaces.end(), surface);
    if (it != m_Surfaces.end() && *it == surface)
        return;
    m_Surfaces.insert(it, 1, surface);
    // A surface that joins while a scale is in force is brought to it at once; at 1.0 there is
    // nothing to do.
    if (m_WidthScale != 1.0f || m_HeightScale != 1.0f)
        if (GfxDevice* device = GetGfxDeviceUnchecked())
            device->ScaleRenderSurface(RenderSurfaceHandle(surface), m_WidthScale, m_HeightScale);
}

void DynamicResolutionScaler::Unregister(RenderSurfaceBase* surface, bool rescale)
{
    // Restores full size before the entry goes. This step does not depend on the surface being
    // registered, whereas the removal below does nothing for an unknown one.
    if (rescale && (m_WidthScale != 1.0f || m_HeightScale != 1.0f))
        if (GfxDevice* device = GetGfxDeviceUnchecked())
            device->ScaleRenderSurface(RenderSurfaceHandle(surface), 1.0f, 1.0f);
    auto it = std::lower_bound(m_Surfaces.begin(), m_Surfaces.end(), surface);
    if (it != m_Surfaces.end() && *it == surface)
        m_Surfaces.erase(it);
}

bool DynamicResolutionScaler::IsRegistered(const RenderSurfaceBase* surface) const
{
    // Compares addresses and never reads the record, so the answer for a record that is already
    // gone is still well defined by the list.
    auto it = std::lower_bound(m_Surfaces.begin(), m_Surfaces.end(), surface);
    return it != m_Surfaces.end() && *it == surface;
}

DynamicResolutionScaler& GetDynamicResolutionScaler()
{
    // Created on the first call and never deleted, so it stays usable while other static objects
    // are being destroyed at exit.
    static DynamicResolutionScaler* scaler = KOLVI_NEW(DynamicResolutionScaler, kMemGraphics)();
    return *scaler;
}
