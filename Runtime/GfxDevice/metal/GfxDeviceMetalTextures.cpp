// Texture operations of the Metal device: uploads forwarded to TexturesMetal, copies
// between textures (blit copies through pixel-format views, or drawing copies when the
// formats cannot be reinterpreted), mip generation, names, and reading pixels back.
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"

#include "Runtime/GfxDevice/GfxResourceIDMap.h"
#include "Runtime/GfxDevice/metal/GraphicsCapsMetal.h"
#include "Runtime/GfxDevice/metal/HeapAllocatorMetal.h"
#include "Runtime/GfxDevice/metal/MetalGlobals.h"
#include "Runtime/GfxDevice/metal/MetalPlatform.h"
#include "Runtime/GfxDevice/metal/PixelFormatsMetal.h"
#include "Runtime/GfxDevice/metal/RenderSurfaceMetal.h"
#include "Runtime/GfxDevice/metal/TexturesMetal.h"
#include "Runtime/GfxDevice/metal/FramebufferDepthMemoryless.h"
#include "Runtime/GfxDevice/Formats/Image.h"
#include "Runtime/GfxDevice/Formats/TextureFormat.h"
#include "Runtime/Logging/LogAssert.h"

#include "platform/metal/Encoders.h"
#include "platform/metal/PixelFormats.h"
#include "platform/metal/Resource.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
    // Measures the texture at the given mip by shifting its base size. A texture 256 wide is 64
    // wide at mip 2, so a width of 64 at x 0 covers it and a width of 32 makes a subregion. A
    // request larger than the level does not count as one.
    bool IsSubRegion(const mtl::Texture* t, uint32_t x, uint32_t y, uint32_t mip, uint32_t width, uint32_t height)
    {
        return x > 0 || y > 0 || (t->width() >> mip) > width || (t->height() >> mip) > height;
    }

    // Replaces `texture` by a like texture with `extraUsage`, carrying its contents over.
    mtl::Ref<mtl::Texture> UpgradeUsage(GfxDeviceMetal& device, mtl::Texture* texture, uint64_t extraUsage,
                                        uint32_t textureId)
    {
        // Metal fixes a texture's usage when it is created, so adding a usage means making a
        // second texture and copying into it.
        mtl::Ref<mtl::Texture> replacement = CreateTextureLike(texture, extraUsage, ~uint64_t(0));
        // When no replacement can be created the caller gets the original back, still without the
        // extra usage.
        if (!replacement)
            return mtl::Ref<mtl::Texture>(texture);
        MetalCommandContext& context = device.GetContext();
        // The copy is only encoded here. Ending the encoder lets the caller open another one on
        // the same command buffer, since Metal allows one active encoder at a time.
        CopyTextureContents(context.GetBlitEncoder(), texture, replacement.get());
        context.EndBlitEncoder();
        // An id of 0 marks a texture that is not to be swapped in the device's table. The
        // replacement then lives only as long as the returned reference is held.
        if (textureId != 0)
            device.GetTextures().ReplaceTexture(TextureID(textureId), texture, replacement.get());
        return replacement;
    }
} // namespace

// ---------------------------------------------------------------------------------
// The copy pair

MetalCopyTexturePair::MetalCopyTexturePair(mtl::Texture* sourceTexture, mtl::Texture* destinationTexture, bool force)
{
    Fill(sourceTexture, destinationTexture, force);
}

// If either id has no record, the function leaves before Fill, so the pair holds no textures and
// RunTextureCopy copies nothing.
MetalCopyTexturePair::MetalCopyTexturePair(TextureID sourceId, TextureID destinationId, bool force)
{
    TextureMetal* s = TexturesMetal::GetRecord(sourceId);
    TextureMetal* d = TexturesMetal::GetRecord(destinationId);
    if (s == nullptr || d == nullptr)
        return;
    // Kept so that a destination replaced during the copy can also be replaced under its id. The
    // constructor taking raw textures has no id to give.
    this->destinationId = destinationId.m_ID;
    // A source with a resolved texture is read through that one, while the destination is its main
    // texture in every case.
    Fill(s->resolvedTexture ? s->resolvedTexture.get() : s->texture.get(), d->texture.get(), force);
}

void MetalCopyTexturePair::Fill(mtl::Texture* sourceTexture, mtl::Texture* destinationTexture, bool force)
{
    source = mtl::Ref<mtl::Texture>(sourceTexture);
    destination = mtl::Ref<mtl::Texture>(destinationTexture);
    if (sourceTexture == nullptr || destinationTexture == nullptr)
        return;
    // Both counts take the smaller of the two textures, so a loop over them stays inside each. A
    // source with 10 mips and a destination with 7 give 7.
    sliceCount = std::min(MetalTextureSliceCount(sourceTexture), MetalTextureSliceCount(destinationTexture));
    mipCount = uint32_t(std::min(sourceTexture->mipmapLevelCount(), destinationTexture->mipmapLevelCount()));
    // False only when the formats differ, the destination's format is copy-convertible and the
    // caller does not force a blit. That one case is drawn; all others use the blit encoder,
    // through a view if the formats differ.
    plainCopy = !(sourceTexture->pixelFormat() != destinationTexture->pixelFormat() &&
                  IsMetalFormatCopyConvertible(destinationTexture->pixelFormat()) && !force);
    // Lower bound for the width and height of small mips, taken from the source's format.
    // RunTextureCopy and CopyTextureElement clamp up to it.
    minimumMipSize = GetMetalMinimumMipSize(sourceTexture->pixelFormat());
}

// ---------------------------------------------------------------------------------
// Copies

void GfxDeviceMetal::RunTextureCopy(MetalCopyTexturePair& pair, const MetalTextureCopyRegion& r)
{
    // The open pass has to end before a blit encoder can start. This happens before the pair is
    // checked, so even a copy that does nothing ends the pass.
    FinishRenderPass(true);
    if (!pair.source || !pair.destination)
        return;
    // Blits write to this reference, which is either the destination itself or a view of it in the
    // source's format. Holding it as a Ref keeps the view alive until the copies are encoded.
    mtl::Ref<mtl::Texture> target = pair.destination;
    const bool sameFormat = pair.source->pixelFormat() == pair.destination->pixelFormat();
    // Views and usage upgrades are skipped for a blit between equal formats, and for a drawing
    // copy from a 2D source with zero elements and zero mips, where the drawing loops below would
    // not run at all.
    const bool skipViews =
        (pair.plainCopy && sameFormat) ||
        (!pair.plainCopy && r.elementCount == 0 && r.mipCount == 0 && pair.source->textureType() == mtl::TextureType2D);
    if (!skipViews)
    {
        // A blit needs matching pixel formats on both sides, so the destination is seen through a
        // view in the source's format. The bits are carried over without conversion.
        if (pair.plainCopy)
        {
            // The upgrade must come before the view is made, so that the view belongs to the
            // texture that is now registered under the destination's id.
            if ((pair.destination->usage() & mtl::TextureUsagePixelFormatView) == 0)
                pair.destination =
                    UpgradeUsage(*this, pair.destination.get(), mtl::TextureUsagePixelFormatView, pair.destinationId);
            const mtl::TextureType type = pair.destination->textureType();
            // A cube reports an array length of 1 but has six faces, so its slice range is written
            // out as 6. A 2D array of 4 gives 4, and a plain 2D or 3D texture gives 1.
            const mtl::NSUInteger slices = (type == mtl::TextureType2DArray || type == mtl::TextureType1DArray)
                                               ? pair.destination->arrayLength()
                                           : type == mtl::TextureTypeCube ? 6
                                                                          : 1;
            // The view starts at level 0 and slice 0, so mip and slice numbers mean the same in it
            // as in the destination.
            target = pair.destination->newTextureViewWithPixelFormat(
                pair.source->pixelFormat(), type, mtl::Range{0, pair.mipCount}, mtl::Range{0, slices});
            // Without a view the formats cannot be matched, so the copy is dropped.
            if (!target)
                return;
        }
        else
        {
            // The upgraded source is used for this copy alone: id 0 leaves the registered source
            // texture as it was.
            if ((pair.source->usage() & mtl::TextureUsagePixelFormatView) == 0)
                pair.source = UpgradeUsage(*this, pair.source.get(), mtl::TextureUsagePixelFormatView, 0);
            // Drawing writes to the destination as a render target. Its id is passed on here
            // because the result has to be found under that id afterwards; otherwise the draw
            // would land in a texture that only this pair holds.
            if ((pair.destination->usage() & mtl::TextureUsageRenderTarget) == 0)
                pair.destination =
                    UpgradeUsage(*this, pair.destination.get(), mtl::TextureUsageRenderTarget, pair.destinationId);
            target = pair.destination;
        }
    }
    // Each side is tested at its own mip and offset, since a region can cover a whole level of one
    // texture and only part of a level of the other.
    const bool sourceSub = IsSubRegion(pair.source.get(), r.sourceX, r.sourceY, r.sourceMip, r.width, r.height);
    const bool destinationSub =
        IsSubRegion(pair.destination.get(), r.destinationX, r.destinationY, r.destinationMip, r.width, r.height);
    // PVRTC data can only be copied as whole levels. A 128 wide region of a 256 wide PVRTC texture
    // at mip 0 is refused, on either side of the copy.
    if ((IsMetalFormatPVRTC(pair.source->pixelFormat()) && sourceSub) ||
        (IsMetalFormatPVRTC(pair.destination->pixelFormat()) && destinationSub))
    {
        LogPrintf("Metal: CopyTexture cannot be used with a subregion of a texture that has a PVRTC pixel format\n");
        return;
    }
    if (pair.plainCopy)
    {
        // Signed and 64 bits wide, so that a start mip past the last level gives a negative count
        // and the loop simply does not run.
        int64_t mips = r.mipCount;
        // Cuts the count to the levels the source has left. With 5 levels, a start at mip 3 and 4
        // mips asked for, 3 + 4 exceeds 5 and 2 remain.
        if (int64_t(r.sourceMip) + mips >= int64_t(pair.source->mipmapLevelCount()))
            mips = int64_t(pair.source->mipmapLevelCount()) - r.sourceMip;
        // Works on the count already cut for the source, so the result fits both textures.
        if (int64_t(r.destinationMip) + mips >= int64_t(pair.destination->mipmapLevelCount()))
            mips = int64_t(pair.destination->mipmapLevelCount()) - r.destinationMip;
        // One encoder serves all slices and mips, and is ended once after the loops.
        mtl::BlitCommandEncoder* blit = m_Context.GetBlitEncoder();
        const mtl::NSUInteger minimum = pair.minimumMipSize;
        for (uint32_t i = 0; i < r.elementCount; ++i)
            for (int64_t j = 0; j < mips; ++j)
            {
                // Depth halves with each mip and may reach 0, which is raised to 1 in the size
                // below because a copy of depth 0 would copy nothing.
                const mtl::NSUInteger depth = mtl::NSUInteger(r.depth) >> j;
                // The region's size and origins are those of its first mip, so they shift by j and
                // not by the absolute mip number. With a width of 16 and a minimum of 4,
                // successive mips copy widths of 16, 8, 4, 4 and 4.
                blit->copyFromTexture(pair.source.get(), r.sourceElement + i, mtl::NSUInteger(r.sourceMip + j),
                                      mtl::Origin{mtl::NSUInteger(r.sourceX) >> j, mtl::NSUInteger(r.sourceY) >> j,
                                                  mtl::NSUInteger(r.sourceZ) >> j},
                                      mtl::Size{std::max<mtl::NSUInteger>(mtl::NSUInteger(r.width) >> j, minimum),
                                                std::max<mtl::NSUInteger>(mtl::NSUInteger(r.height) >> j, minimum),
                                                depth == 0 ? 1 : depth},
                                      target.get(), r.destinationElement + i, mtl::NSUInteger(r.destinationMip + j),
                                      mtl::Origin{mtl::NSUInteger(r.destinationX) >> j,
                                                  mtl::NSUInteger(r.destinationY) >> j,
                                                  mtl::NSUInteger(r.destinationZ) >> j});
            }
        m_Context.EndBlitEncoder();
        return;
    }
    MetalFinalBlit& blit = GetMetalFinalBlit();
    // Sets the blit up for the destination that may have just been replaced, so it has to follow
    // the usage upgrade. If it fails, nothing is drawn.
    if (!PrepareFinalBlit(blit, pair.destination.get(), GetOptions().preserveFramebufferAlpha))
        return;
    // Draws whole levels: the offsets and size in the region are not passed on. CopyTextureRegion
    // therefore forces its pair to the blit path.
    for (uint32_t i = 0; i < r.elementCount; ++i)
        for (uint32_t j = 0; j < r.mipCount; ++j)
            FinalBlitTexture(blit, *this, pair.source.get(), int(r.sourceElement + i), int(r.sourceMip + j),
                             int(r.destinationElement + i), int(r.destinationMip + j), false);
}

void GfxDeviceMetal::CopyTexture(TextureID source, TextureID destination)
{
    // Not forced, so differing formats may be converted by drawing.
    MetalCopyTexturePair pair(source, destination, false);
    MetalTextureCopyRegion r;
    r.elementCount = pair.sliceCount;
    r.mipCount = pair.mipCount;
    // With an empty pair the region keeps its default size, and RunTextureCopy returns before
    // using it.
    if (pair.source)
    {
        r.width = uint32_t(pair.source->width());
        r.height = uint32_t(pair.source->height());
        r.depth = uint32_t(pair.source->depth());
    }
    RunTextureCopy(pair, r);
}

// Copies between one chosen element and mip on each side. The element and mip counts are not set
// here and keep the defaults of MetalTextureCopyRegion.
void GfxDeviceMetal::CopyTextureElement(TextureID source, int sourceElement, int sourceMip, TextureID destination,
                                        int destinationElement, int destinationMip)
{
    MetalCopyTexturePair pair(source, destination, false);
    MetalTextureCopyRegion r;
    r.sourceElement = uint32_t(sourceElement);
    r.sourceMip = uint32_t(sourceMip);
    r.destinationElement = uint32_t(destinationElement);
    r.destinationMip = uint32_t(destinationMip);
    if (pair.source)
    {
        // The size is that of the source mip, raised to the format's minimum. A 64 wide texture at
        // mip 5 would be 2 wide, and with a minimum of 4 it is copied as 4.
        r.width = std::max(uint32_t(pair.source->width() >> sourceMip), pair.minimumMipSize);
        r.height = std::max(uint32_t(pair.source->height() >> sourceMip), pair.minimumMipSize);
        r.depth = uint32_t(pair.source->depth());
    }
    RunTextureCopy(pair, r);
}

void GfxDeviceMetal::CopyTextureRegion(TextureID source, int sourceElement, int sourceMip, int sourceX, int sourceY,
                                       int width, int height, TextureID destination, int destinationElement,
                                       int destinationMip, int destinationX, int destinationY)
{
    // Forced to a blit, because only that path honours the offsets and size. With differing
    // formats the bits are therefore reinterpreted and not converted.
    MetalCopyTexturePair pair(source, destination, true);
    MetalTextureCopyRegion r;
    r.sourceElement = uint32_t(sourceElement);
    r.sourceMip = uint32_t(sourceMip);
    r.sourceX = uint32_t(sourceX);
    r.sourceY = uint32_t(sourceY);
    r.destinationElement = uint32_t(destinationElement);
    r.destinationMip = uint32_t(destinationMip);
    r.destinationX = uint32_t(destinationX);
    r.destinationY = uint32_t(destinationY);
    // Size is taken in texels of the source mip, with no raising to the minimum here; the blit
    // loop does that.
    r.width = uint32_t(width);
    r.height = uint32_t(height);
    RunTextureCopy(pair, r);
}

// Works on bare textures that need not be registered. Having no id, a destination that needed a
// usage upgrade would be replaced only inside the pair, so callers should pass textures of equal
// format, which are copied directly.
void GfxDeviceMetal::CopyTextureWhole(mtl::Texture* source, mtl::Texture* destination)
{
    MetalCopyTexturePair pair(source, destination, false);
    MetalTextureCopyRegion r;
    r.elementCount = pair.sliceCount;
    r.mipCount = pair.mipCount;
    if (source != nullptr)
    {
        r.width = uint32_t(source->width());
        r.height = uint32_t(source->height());
        r.depth = uint32_t(source->depth());
    }
    RunTextureCopy(pair, r);
}

void GfxDeviceMetal::GenerateMips(RenderSurfaceHandle surface)
{
    RenderSurfaceMetal* s = AsMetalSurface(surface.object);
    // Surfaces without bit 0x2 in their flags, or without a texture, are left alone and the open
    // pass is not disturbed.
    if (s == nullptr || (s->flags & 0x2u) == 0 || !s->textures.texture)
        return;
    // Ending the pass first puts its drawing ahead of the blit in the command buffer, so the mips
    // are built from what was just drawn into the base level.
    FinishRenderPass(true);
    m_Context.GetBlitEncoder()->generateMipmapsForTexture(s->textures.texture.get());
    m_Context.EndBlitEncoder();
}

void GfxDeviceMetal::SetTextureName(TextureID texture, const char* name)
{
    TextureMetal* record = TexturesMetal::GetRecord(texture);
    if (record == nullptr || !record->texture || name == nullptr)
        return;
    // The suffixes add up. "Shadow" on a 4 sample texture becomes "Shadow MSAA", and its resolved
    // texture becomes "Shadow MSAA resolved".
    std::string label = name;
    if (record->texture->sampleCount() > 1)
        label += " MSAA";
    record->texture->setLabel(label);
    if (record->resolvedTexture)
        record->resolvedTexture->setLabel(label + " resolved");
}

// ---------------------------------------------------------------------------------
// Uploads

namespace
{
    // Common route of the whole-texture uploads, which differ only in dimension, slice stride and
    // depth. The description lives on the stack for the length of the UploadTexture call.
    void Upload(GfxDeviceMetal& device, TextureID texture, int dimension, const uint8_t* pixels, uint64_t sliceStride,
                int width, int height, int depth, GraphicsFormat format, int mipCount)
    {
        TextureUploadMetal upload;
        upload.textureID = texture.m_ID;
        upload.dimension = dimension;
        upload.data = pixels;
        upload.sliceStride = sliceStride;
        upload.width = width;
        upload.height = height;
        upload.depth = depth;
        upload.sourceFormat = format;
        upload.mipCount = mipCount;
        device.GetTextures().UploadTexture(device, upload);
    }
} // namespace

void GfxDeviceMetal::UploadTexture2D(TextureID texture, TextureDimension dim, const uint8_t* pixels, size_t size,
                                     int width, int height, GraphicsFormat format, int mipCount, uint32_t uploadFlags)
{
    // An empty image leaves the ID as it is (a creation Metal refuses would delete its texture).
    if (width == 0 || height == 0)
        return;
    // A single image has no slices to step over, so the stride is 0 and the depth 1. The size and
    // upload flags are not passed on.
    Upload(*this, texture, dim, pixels, 0, width, height, 1, format, mipCount);
}

void GfxDeviceMetal::UploadTextureSubData2D(TextureID texture, const uint8_t* pixels, size_t size, int mip, int x,
                                            int y, int width, int height, GraphicsFormat format)
{
    m_Textures->UploadTextureSubData2D(*this, texture, pixels, mip, x, y, width, height, format);
}

void GfxDeviceMetal::UploadTextureCube(TextureID texture, const uint8_t* pixels, size_t faceDataSize, int edge,
                                       GraphicsFormat format, int mipCount, uint32_t uploadFlags)
{
    // The stride is the byte size of one face, which leads from each face's data to the next.
    Upload(*this, texture, kTexDimCUBE, pixels, faceDataSize, edge, edge, 1, format, mipCount);
}

void GfxDeviceMetal::UploadTexture3D(TextureID texture, const uint8_t* pixels, size_t size, int width, int height,
                                     int depth, GraphicsFormat format, int mipCount, uint32_t uploadFlags)
{
    // Slices of a volume are given no stride of their own: 0 is passed, and the depth tells how
    // many there are.
    Upload(*this, texture, kTexDim3D, pixels, 0, width, height, depth, format, mipCount);
}

void GfxDeviceMetal::UploadTexture2DArray(TextureID texture, const uint8_t* pixels, size_t elementSize, int width,
                                          int height, int depth, GraphicsFormat format, int mipCount,
                                          uint32_t uploadFlags)
{
    // The depth carries the number of array elements, and the stride is the byte size of one
    // element.
    Upload(*this, texture, kTexDim2DArray, pixels, elementSize, width, height, depth, format, mipCount);
}

void GfxDeviceMetal::UploadTextureCubeArray(TextureID texture, const uint8_t* pixels, size_t elementSize, int edge,
                                            int count, GraphicsFormat format, int mipCount, uint32_t uploadFlags)
{
    // Depth counts faces, not cubes: an array of 3 cubes is uploaded with a depth of 18.
    Upload(*this, texture, kTexDimCubeArray, pixels, elementSize, edge, edge, count * 6, format, mipCount);
}

void GfxDeviceMetal::DeleteTexture(TextureID texture)
{
    m_Textures->DeleteTexture(texture);
}

bool GfxDeviceMetal::IsTextureCreated(TextureID texture, TextureDimension dim) const
{
    uint8_t answer[2] = {};
    // The query is not a const method, hence the cast. Both the call's own result and the first
    // answer byte must be set for the texture to count as created.
    return const_cast<GfxDeviceMetal*>(this)->QueryTextureResource(texture, kTextureResourceQueryRegistered, &dim,
                                                                   answer) &&
           answer[0] != 0;
}

// Kind 2 asks whether a texture is registered under the id (the dimension, when given,
// is the argument); the device answers no other kind.
bool GfxDeviceMetal::QueryTextureResource(TextureID texture, int kind, const void* arguments, uint8_t result[2])
{
    // Leaves the result untouched, so callers have to check the return value before reading it.
    if (kind != kTextureResourceQueryRegistered || result == nullptr)
        return false;
    // Without an argument the question is asked for a 2D texture. A given argument must point to a
    // TextureDimension.
    const TextureDimension dim = arguments != nullptr ? *static_cast<const TextureDimension*>(arguments) : kTexDim2D;
    bool out[2] = {};
    m_Textures->QueryAsyncUpload(texture, dim, out);
    // Only the first flag of the answer is passed on. The second result byte is 1 whenever the
    // query was answered at all, even for a texture that is not registered.
    result[0] = out[0] ? 1 : 0;
    result[1] = 1;
    return true;
}

GfxAsyncTextureRequest* GfxDeviceMetal::CreateAsyncTextureRequest(TextureID texture, TextureDimension dim,
                                                                  const uint8_t* pixels, int width, int height,
                                                                  GraphicsFormat format, size_t dataSize,
                                                                  uint32_t mipCountAndFlags)
{
    // The request handed out is a TextureUploadMetal behind an opaque type, and the methods below
    // cast it back, so only pointers obtained here may be given to them. The mip count is the low
    // 16 bits: 0x0001000A gives 10.
    return reinterpret_cast<GfxAsyncTextureRequest*>(
        m_Textures->CreateAsyncUpload(texture, dim, pixels, width, height, format, int(mipCountAndFlags & 0xFFFFu)));
}

bool GfxDeviceMetal::CreateTextureFromRequest(GfxAsyncTextureRequest* request, void** outHandle)
{
    return m_Textures->CreateAsyncUploadTexture(reinterpret_cast<TextureUploadMetal*>(request), outHandle);
}

void GfxDeviceMetal::FinishAsyncTextureRequest(GfxAsyncTextureRequest* request, void* handle)
{
    // Needs only the request; the handle is not used here.
    m_Textures->WriteAsyncUploadData(reinterpret_cast<TextureUploadMetal*>(request));
}

void GfxDeviceMetal::ReleaseAsyncTextureHandle(void*& handle)
{
    m_Textures->FreeAsyncUploadHandle(handle);
}

void GfxDeviceMetal::ReleaseAsyncTextureRequest(GfxAsyncTextureRequest* request)
{
    m_Textures->FinishAsyncUpload(*this, reinterpret_cast<TextureUploadMetal*>(request));
}

GfxTextureCreationRecord* GfxDeviceMetal::NewTextureCreationRecord(TextureID texture, TextureDimension dim, int width,
                                                                   int height, int depth, GraphicsFormat format,
                                                                   int mipCount, uint32_t flags)
{
    // Creation records are also TextureUploadMetal objects behind an opaque type, and the three
    // methods below that take a record cast it back the same way.
    return reinterpret_cast<GfxTextureCreationRecord*>(
        m_Textures->NewCreationRecord(texture, dim, width, height, depth, format, mipCount, flags));
}

bool GfxDeviceMetal::CreateTextureFromRecord(GfxTextureCreationRecord* record, void** result)
{
    return m_Textures->CreateTextureFromCreationRecord(reinterpret_cast<TextureUploadMetal*>(record), result);
}

void GfxDeviceMetal::CompleteTextureCreation(GfxTextureCreationRecord* record)
{
    m_Textures->CompleteCreationRecord(*this, reinterpret_cast<TextureUploadMetal*>(record));
}

void GfxDeviceMetal::FreeCreatedTexture(void** created)
{
    TexturesMetal::ReleaseCreatedTexture(created);
}

void GfxDeviceMetal::DeleteTextureCreationRecord(GfxTextureCreationRecord* record)
{
    TexturesMetal::DeleteCreationRecord(reinterpret_cast<TextureUploadMetal*>(record));
}

// ---------------------------------------------------------------------------------
// Read-back

namespace
{
    const char kWriteOnlyBackbuffer[] = "Metal: Cannot read pixels from write-only backbuffer. Uncheck 'Metal "
                                        "Write-Only Backbuffer' in PlayerSettings.";

    mtl::Texture* SurfaceReadTexture(const RenderSurfaceMetal* surface)
    {
        if (surface == nullptr)
            return nullptr;
        // A multisampled texture cannot be read by the CPU or copied into a single-sampled one, so
        // the resolved texture is preferred where there is one.
        return surface->textures.resolveTexture ? surface->textures.resolveTexture.get()
                                                : surface->textures.texture.get();
    }

    // Makes the next pass on these targets load what they hold, since reading or grabbing cuts the
    // current pass in two and a clear would lose its first half. Covers the first colour target
    // and the depth.
    void KeepContents(RenderTargetSetup& setup)
    {
        if (setup.color[0].object != nullptr)
            setup.color[0].object->loadAction = kLoadActionLoad;
        // The action is kept in the surface and again in the setup, and both are changed so that
        // they agree.
        setup.colorLoadAction[0] = kLoadActionLoad;
        if (setup.depth.object != nullptr)
            setup.depth.object->loadAction = kLoadActionLoad;
        setup.depthLoadAction = kLoadActionLoad;
    }

    // The pass a grab interrupts must keep what it drew: its targets store (a multisampled
    // colour also resolves) where the GPU lets the store action be chosen late.
    void StoreForGrab(RenderTargetSetup& setup)
    {
        const GraphicsCapsMetal& caps = GetGraphicsCapsMetal();
        // The first colour target's sample count decides for all colour targets; without one, 1 is
        // assumed.
        const int samples = setup.color[0].object != nullptr ? setup.color[0].object->samples : 1;
        if (caps.deferredStoreActions)
        {
            // One sample is simply stored. With 4 samples the targets are stored and resolved if
            // the caps report memoryless render targets, and only resolved if not.
            const uint8_t store = samples < 2                    ? uint8_t(kStoreActionStore)
                                  : caps.memorylessRenderTargets ? uint8_t(kStoreActionStoreAndResolve)
                                                                 : uint8_t(kStoreActionResolve);
            // Bounded by the array size as well as the colour count, so that a large count cannot
            // run past the setup's arrays.
            for (int i = 0; i < setup.colorCount && i < kMaxSupportedRenderTargets; ++i)
            {
                if (setup.color[i].object != nullptr)
                    setup.color[i].object->storeAction = store;
                setup.colorStoreAction[i] = store;
            }
            // Depth is stored whatever the sample count, because the pass that resumes after the
            // grab loads it again.
            if (setup.depth.object != nullptr)
                setup.depth.object->storeAction = kStoreActionStore;
            setup.depthStoreAction = kStoreActionStore;
        }
        else if (samples >= 2 && !caps.memorylessRenderTargets)
            WarningString("Metal: GrabPass was requested with MSAA RenderTarget and "
                          "MTLStoreActionStoreAndMultisampleResolve not supported.\nThis will result in MSAA rt "
                          "being resolved but not stored, hence rendering to it after GrabPass will be broken.");
    }
} // namespace

bool GfxDeviceMetal::ReadbackSurfacePixels(RenderSurfaceBase* surface, int x, int y, int width, int height,
                                           MetalReadback& out)
{
    RenderSurfaceMetal* s = AsMetalSurface(surface);
    // Must come before the pass is finished, so that drawing resumes on the old contents when the
    // targets are next bound.
    KeepContents(m_Context.renderTargetSetup);
    mtl::Texture* t = SurfaceReadTexture(s);
    FinishRenderPass(true);
    // The pass has been ended by now even when there is nothing to read.
    if (t == nullptr || width <= 0 || height <= 0)
        return false;
    mtl::Ref<mtl::Texture> shared;
    // The CPU cannot read private storage, so the contents go through a copy it can reach.
    if (t->storageMode() == mtl::StorageModePrivate)
    {
        shared = CreateTextureLike(t, 0, 0);
        if (shared)
            CopyTextureWhole(t, shared.get());
    }
    // Blocks until the GPU has completed the drawing and the copy above. Reading earlier would
    // return stale pixels, so this has to stay between the copy and getBytes.
    m_Context.Commit(kMetalCommitAndWaitCompleted);
    mtl::Texture* read = shared ? shared.get() : t;
    // Rows in a Metal texture count from the top, while y normally counts from the bottom. With a
    // surface height of 100, y 10 and height 20, the read starts at row 70. With an inverted
    // projection, y is used as it is.
    const int flippedY = GetInvertProjectionMatrix() ? y : int(surface->height) - y - height;
    out.pixelFormat = uint32_t(read->pixelFormat());
    out.width = width;
    out.height = height;
    out.rowBytes = mtl::BytesPerRowFor(read->pixelFormat(), size_t(width));
    // Zeroed in advance, so a framebuffer-only texture, which cannot be read, yields a black image
    // with zero alpha and a result of true.
    out.bytes.assign(out.rowBytes * size_t(height), 0);
    if (read->isFramebufferOnly())
    {
        ErrorString(kWriteOnlyBackbuffer);
        return true;
    }
    // A start row above the top of the texture is moved to row 0.
    const mtl::Region region = mtl::Region::Make2D(mtl::NSUInteger(x), mtl::NSUInteger(std::max(flippedY, 0)),
                                                   mtl::NSUInteger(width), mtl::NSUInteger(height));
    // Reads the cube face that is currently bound as target. The other call reads slice 0, which
    // for a cube is its first face.
    if (surface->dim == kTexDimCUBE && m_Context.renderTargetSetup.cubemapFace != -1)
        read->getBytes(out.bytes.data(), out.rowBytes, out.rowBytes * size_t(height), region, 0,
                       mtl::NSUInteger(m_Context.renderTargetSetup.cubemapFace));
    else
        read->getBytes(out.bytes.data(), out.rowBytes, region, 0);
    // Handed back only after getBytes, as the bytes were read from this texture.
    if (shared && MetalOSAtLeast(10) && GetHeapAllocator() != nullptr)
        GetHeapAllocator()->ReleaseTexture(shared.get());
    return true;
}

// Rows reversed (the read is bottom-up) and converted to 8-bit RGBA.
bool GfxDeviceMetal::DeliverRGBA8(const MetalReadback& pixels, uint8_t* destination, size_t destinationRowBytes)
{
    const mtl::PixelFormat format = mtl::PixelFormat(pixels.pixelFormat);
    // Linear and sRGB variants are treated alike: bytes are moved as stored, with no gamma
    // conversion. Other formats are refused before anything is written.
    const bool bgra = format == mtl::PixelFormatBGRA8Unorm || format == mtl::PixelFormatBGRA8Unorm_sRGB;
    const bool rgba = format == mtl::PixelFormatRGBA8Unorm || format == mtl::PixelFormatRGBA8Unorm_sRGB;
    if (!bgra && !rgba)
        return false;
    for (int row = 0; row < pixels.height; ++row)
    {
        // With 3 rows, destination row 0 takes source row 2 and row 2 takes row 0.
        const uint8_t* from = pixels.bytes.data() + pixels.rowBytes * size_t(pixels.height - 1 - row);
        uint8_t* to = destination + destinationRowBytes * size_t(row);
        for (int x = 0; x < pixels.width; ++x)
        {
            // For BGRA the first and third bytes swap places; green and alpha keep theirs.
            to[4 * x + 0] = from[4 * x + (bgra ? 2 : 0)];
            to[4 * x + 1] = from[4 * x + 1];
            to[4 * x + 2] = from[4 * x + (bgra ? 0 : 2)];
            to[4 * x + 3] = from[4 * x + 3];
        }
    }
    return true;
}

bool GfxDeviceMetal::DeliverInto(MetalReadback& pixels, ImageReference& destination)
{
    const TextureFormat sourceFormat = TextureFormat(GetTextureFormatFromMetal(pixels.pixelFormat));
    // Format 0 means the Metal format has no counterpart the image code can convert from.
    if (sourceFormat == TextureFormat(0))
        return false;
    ImageReference source(pixels.width, pixels.height, int(pixels.rowBytes), sourceFormat, pixels.bytes.data());
    // Flips the read-back buffer itself, which is why it is not const. Delivering the same pixels
    // a second time would turn them upside down again.
    source.FlipImageY();
    // Converts to the destination's format while copying, so any format BlitImage handles will do.
    destination.BlitImage(source, kBlitCopy);
    return true;
}

bool GfxDeviceMetal::ReadbackTexture(int x, int y, int width, int height, uint8_t* destination)
{
    MetalPlatformService& platform = MetalPlatformService::Get();
    platform.MainDisplayReadbackHelper();
    MetalReadback pixels;
    // Converted like any read-back, so a back buffer of wide or float pixels arrives as 8-bit RGBA too.
    ImageReference view(width, height, width * 4, kTexFormatRGBA32, destination);
    if (ReadbackSurfacePixels(m_BackBufferColor, x, y, width, height, pixels))
        DeliverInto(pixels, view);
    return true;
}

bool GfxDeviceMetal::ReadbackImage(ImageReference& image, int x, int y, int width, int height, int destinationX,
                                   int destinationY)
{
    RenderSurfaceBase* color = m_Context.renderTargetSetup.color[0].object;
    if (color == nullptr)
        return false;
    // Tests the size as requested, before it is cut to the image, so a request that leaves the
    // surface fails even if the part that fits would not.
    if (y + height > int(color->height) || x + width > int(color->width))
    {
        ErrorString("Reading pixels out of bounds of the current active render texture");
        return false;
    }
    // A memoryless surface has no backing memory outside the pass, so there is nothing to read.
    if ((color->flags & kSurfaceCreateMemoryless) != 0)
        return false;
    // The destination rectangle must lie inside the caller's image; only what fits is
    // read, so a large request never writes past the image's rows.
    if (image.GetImageData() == nullptr || width <= 0 || height <= 0 || destinationX < 0 || destinationY < 0 ||
        destinationX >= image.GetWidth() || destinationY >= image.GetHeight())
        return false;
    // The start corner stays and only the far edges are cut. In an image 64 wide, a width of 32 at
    // destinationX 48 becomes 16.
    width = std::min(width, image.GetWidth() - destinationX);
    height = std::min(height, image.GetHeight() - destinationY);
    MetalReadback pixels;
    if (!ReadbackSurfacePixels(color, x, y, width, height, pixels))
        return false;
    // Address of the rectangle's first pixel: whole rows up to destinationY, then the bytes of
    // destinationX pixels. In a 4 byte format, destinationX 10 adds 40 bytes.
    uint8_t* at = image.GetImageData() + size_t(image.GetRowBytes()) * size_t(destinationY) +
                  size_t(CalculateImageSize(destinationX, 1, image.GetFormat()));
    // Keeps the row stride of the full image, so each row of the rectangle lands below the last
    // and the pixels beside it stay as they are.
    ImageReference destination(width, height, image.GetRowBytes(), image.GetFormat(), at);
    return DeliverInto(pixels, destination);
}

bool GfxDeviceMetal::ReadbackRenderTargetRGBA8(int x, int y, int width, int height, uint8_t* destination)
{
    RenderSurfaceBase* color = m_Context.renderTargetSetup.color[0].object;
    if (color == nullptr)
        return false;
    if (y + height > int(color->height) || x + width > int(color->width))
    {
        ErrorString("Reading pixels out of bounds of the current active render texture");
        return false;
    }
    if ((color->flags & kSurfaceCreateMemoryless) != 0)
        return false;
    MetalReadback pixels;
    // Fails for targets that are not 8-bit RGBA or BGRA, as no format conversion is done here.
    // Destination rows are packed at width * 4 bytes.
    return ReadbackSurfacePixels(color, x, y, width, height, pixels) &&
           DeliverRGBA8(pixels, destination, size_t(width) * 4);
}

void GfxDeviceMetalBase::GrabIntoRenderTexture(RenderSurfaceHandle surface, RenderSurfaceHandle resolveSurface, int x,
                                               int y, int width, int height)
{
    RenderTargetSetup& setup = m_Context.renderTargetSetup;
    RenderSurfaceMetal* source = AsMetalSurface(setup.color[0].object);
    RenderSurfaceMetal* destination = AsMetalSurface(surface.object);
    mtl::Texture* t = SurfaceReadTexture(source);
    mtl::Texture* d = destination != nullptr ? destination->textures.texture.get() : nullptr;
    if (t == nullptr || d == nullptr)
        return;
    if (t->isFramebufferOnly())
    {
        ErrorString(kWriteOnlyBackbuffer);
        return;
    }
    // Grabbing would need the memoryless depth stored: give up, and let no later back
    // buffer's depth be made memoryless automatically.
    if (setup.depth.object != nullptr && (setup.depth.object->flags & kSurfaceCreateMemoryless) != 0)
    {
        // The warning is given only when memoryless depth is forced. In the automatic case the
        // call below is enough to change later back buffers, and this grab is skipped silently.
        if (IsFramebufferDepthMemorylessForced())
            WarningString("Metal: Cannot grab pixels into RenderTexture if current render target is framebuffer "
                          "with memoryless depth, because this would require depth store (In PlayerSettings "
                          "change Memoryless Depth to 'Unused' or 'Automatic')");
        SetFramebufferDepthMemorylessAllowed(false);
        return;
    }
    // Both calls must precede the end of the pass: the store actions decide what survives it, and
    // the load actions what the resumed pass starts with.
    KeepContents(setup);
    StoreForGrab(setup);
    // The fallbacks below belong to GfxDeviceMetal. Without that device, only a grab between equal
    // formats copies anything.
    GfxDeviceMetal* full = GetGfxDeviceMetal();
    // Three ways, cheapest first: a blit for equal formats, a drawing copy when the grab starts at
    // 0, 0 and has the destination's full size, and otherwise a conversion on the CPU. The drawing
    // copy works on whole levels, hence those conditions.
    if (t->pixelFormat() == d->pixelFormat())
    {
        FinishRenderPass(true);
        // Turns the bottom-up y into a top-down row: a height of 1080, y 0 and a grab 200 high
        // start at row 880. Signed arithmetic lets a negative result be clamped to 0 where
        // unsigned values would wrap.
        const mtl::NSUInteger originY = mtl::NSUInteger(std::max<int64_t>(int64_t(t->height()) - y - height, 0));
        m_Context.GetBlitEncoder()->copyFromTexture(t, 0, 0, mtl::Origin{mtl::NSUInteger(x), originY, 0},
                                                    mtl::Size{mtl::NSUInteger(width), mtl::NSUInteger(height), 1}, d, 0,
                                                    0, mtl::Origin{0, 0, 0});
        m_Context.EndBlitEncoder();
    }
    else if (full != nullptr && IsMetalFormatCopyConvertible(d->pixelFormat()) && x == 0 && y == 0 &&
             mtl::NSUInteger(width) == d->width() && mtl::NSUInteger(height) == d->height())
        full->CopyTexture(source->textureID, destination->textureID);
    else if (full != nullptr)
        full->GrabThroughHalfFloatImage(*source, *destination, x, y, width, height);
    // Ends any pass the chosen copy may have left open, so that the destination can be sampled
    // next.
    FinishRenderPass(true);
    // Keeps the grabbed pixels if the destination is later bound as a render target; a clear on
    // load would wipe them.
    destination->loadAction = kLoadActionLoad;
}

void GfxDeviceMetal::GrabThroughHalfFloatImage(RenderSurfaceMetal& source, RenderSurfaceMetal& destination, int x,
                                               int y, int width, int height)
{
    mtl::Texture* d = destination.textures.texture.get();
    // The CPU path converts into 16-bit float RGBA; a destination of another format would
    // be written with rows of the wrong size.
    if (d->pixelFormat() != mtl::PixelFormatRGBA16Float || width <= 0 || height <= 0 ||
        mtl::NSUInteger(width) > d->width() || mtl::NSUInteger(height) > d->height())
    {
        WarningString("Metal: GrabPass cannot convert the render target's pixels into the grab texture's format; "
                      "nothing was copied.");
        return;
    }
    MetalReadback pixels;
    // Waits for the GPU, so this is by far the slowest way to grab.
    if (!ReadbackSurfacePixels(&source, x, y, width, height, pixels))
        return;
    const TextureFormat sourceFormat = TextureFormat(GetTextureFormatFromMetal(pixels.pixelFormat));
    if (sourceFormat == TextureFormat(0))
        return;
    // Not flipped, unlike in DeliverInto: the rows come from one texture and go into another, and
    // both count from the top.
    ImageReference read(width, height, int(pixels.rowBytes), sourceFormat, pixels.bytes.data());
    // Half-float RGBA takes 8 bytes per pixel, matching the RGBA16Float destination checked above.
    Image converted(width, height, kTexFormatRGBAHalf);
    converted.BlitImage(read, kBlitCopy);
    const mtl::Region region = mtl::Region::Make2D(0, 0, mtl::NSUInteger(width), mtl::NSUInteger(height));
    const mtl::NSUInteger rowBytes = mtl::NSUInteger(converted.GetRowBytes());
    // Storage the CPU can reach is written directly, without a second texture.
    if (d->storageMode() != mtl::StorageModePrivate)
    {
        d->replaceRegion(region, 0, 0, converted.GetImageData(), rowBytes, rowBytes * mtl::NSUInteger(height));
        return;
    }
    // A private texture takes the pixels through a shared one, which then stands in for it.
    mtl::Ref<mtl::Texture> shared = CreateTextureLike(d, 0, 0);
    if (!shared)
        return;
    shared->replaceRegion(region, 0, 0, converted.GetImageData(), rowBytes, rowBytes * mtl::NSUInteger(height));
    // Fills the old texture as well, so it holds the grab even if the record no longer refers to
    // it and the swap below is skipped.
    CopyTextureWhole(shared.get(), d);
    TextureMetal* record = TexturesMetal::GetRecord(destination.textureID);
    // The swap is made only while the id still leads to this very texture; another texture
    // registered there must not be overwritten.
    if (record == nullptr || record->texture.get() != d)
        return;
    // Has to come before the assignments below, which may drop the last references to the old
    // texture and leave the raw pointer dangling.
    if (MetalOSAtLeast(10) && GetHeapAllocator() != nullptr)
        GetHeapAllocator()->ReleaseTexture(d);
    // The record and the surface must change together, or sampling by id and rendering to the
    // surface would use different textures.
    record->texture = shared;
    destination.textures.texture = shared;
}
