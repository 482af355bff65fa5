/*
 * Keeps a record for each texture ID in the global ID map and runs uploads, bindings and native
 * pointers through these records. A full upload goes through CreateTexture, WriteTextureData,
 * FinishUpload and RegisterUpload, either in one call or spread over the async calls. SetTexture
 * only notes textures and samplers per stage together with the range of units touched; the Apply
 * functions send them to an encoder later. A native pointer once handed out survives re-creation
 * in the same shape, because FlushNativeTextureUpdates copies the new contents into the old
 * object.
 */
#include "Runtime/GfxDevice/metal/TexturesMetal.h"

#include "Runtime/Allocator/FixedSizeAllocator.h"
#include "Runtime/GfxDevice/GfxResourceIDMap.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/GraphicsCapsMetal.h"
#include "Runtime/GfxDevice/metal/HeapAllocatorMetal.h"
#include "Runtime/GfxDevice/metal/MetalClassTable.h"
#include "Runtime/GfxDevice/metal/MetalGlobals.h"
#include "Runtime/GfxDevice/metal/MetalPlatform.h"
#include "Runtime/GfxDevice/metal/PixelFormatsMetal.h"
#include "Runtime/GfxDevice/metal/RenderSurfaceMetal.h"
#include "Runtime/GfxDevice/Formats/GraphicsFormat.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

#include "platform/metal/Device.h"
#include "platform/metal/PixelFormats.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
    // Built on first use and shared by all records, whatever TexturesMetal object they belong to.
    // NewRecord and FreeRecord must be used as a pair, since the memory does not come from the
    // ordinary heap.
    FixedSizeAllocator& RecordAllocator()
    {
        static FixedSizeAllocator allocator(sizeof(TextureMetal), kMemGfxDevice);
        return allocator;
    }

    TextureMetal* NewRecord(mtl::Texture* texture)
    {
        TextureMetal* record = new (RecordAllocator().Allocate()) TextureMetal();
        record->texture = mtl::Ref<mtl::Texture>(texture);
        return record;
    }

    void FreeRecord(TextureMetal* record)
    {
        // Memory from placement new needs an explicit destructor call; this is also what drops the
        // record's texture references.
        record->~TextureMetal();
        RecordAllocator().Free(record);
    }

    // The handed-out native textures by ID (strong references held by the cache's user).
    GfxDoubleCache<uint32_t, mtl::Texture*>& NativeTextureCache()
    {
        static GfxDoubleCache<uint32_t, mtl::Texture*> cache;
        return cache;
    }

    // Gives back the reference that GetNativeTexturePointer took for the cache. The entry goes
    // first, so the cache never holds a pointer without a reference behind it. An ID with no entry
    // is left alone.
    void NativeCacheErase(uint32_t id)
    {
        if (mtl::Texture* held = NativeTextureCache().Find(id))
        {
            NativeTextureCache().Erase(id);
            held->release();
        }
    }

    uint32_t Levels(uint32_t n)
    {
        // Length of a full mip chain for an edge of n: 256 gives 9, 5 gives 3 (5, 2, 1), and both
        // 1 and 0 give 1.
        uint32_t levels = 1;
        for (; n > 1; n >>= 1)
            ++levels;
        return levels;
    }

    bool IsPVRTC4Bpp(uint32_t format)
    {
        return format == 112 || format == 113 || format == 116 || format == 117;
    }

    GfxDeviceMetal* Device()
    {
        return GetGfxDeviceMetal();
    }
} // namespace

bool SamplerKeyMetal::operator<(const SamplerKeyMetal& o) const
{
    // Compares raw bytes, so every byte of the key counts, padding included if there is any. The
    // order has no meaning beyond being consistent with operator==, which is what the lookup in
    // m_Samplers needs.
    return std::memcmp(this, &o, sizeof(*this)) < 0;
}

bool SamplerKeyMetal::operator==(const SamplerKeyMetal& o) const
{
    return std::memcmp(this, &o, sizeof(*this)) == 0;
}

TextureUploadMetal::TextureUploadMetal() : sourceFormat(GraphicsFormat(0)), actualFormat(GraphicsFormat(0)) {}

// Number of slices that uploads and copies have to loop over. A cube counts its six faces; a 3D
// texture counts as one slice, its layers being handled as depth.
uint32_t MetalTextureSliceCount(const mtl::Texture* t)
{
    if (t == nullptr)
        return 0;
    switch (t->textureType())
    {
    case mtl::TextureType1DArray:
    case mtl::TextureType2DArray:
        return uint32_t(t->arrayLength());
    case mtl::TextureTypeCube:
        return 6;
    default:
        return 1;
    }
}

size_t GetNativeTextureCacheCount()
{
    return NativeTextureCache().GetLiveCount();
}

mtl::Ref<mtl::TextureDescriptor> MakeTextureDescriptor(int dimension, uint32_t pixelFormat, uint32_t width,
                                                       uint32_t height, uint32_t depth, uint32_t mipCount,
                                                       uint32_t sampleCount, uint64_t usage, uint64_t options)
{
    mtl::Ref<mtl::TextureDescriptor> d = mtl::NewObject<mtl::TextureDescriptor>(g_MTLTextureDescriptorClass);
    if (!d)
        d = mtl::Make<mtl::TextureDescriptor>();
    // The sample count is clamped first because it also picks the texture type: a 2D request
    // becomes multisampled only if more than one sample is left after clamping.
    const uint32_t samples = uint32_t(ClampSampleCount(int(sampleCount)));
    switch (dimension)
    {
    case kTexDim2D:
        d->textureType = samples > 1 ? mtl::TextureType2DMultisample : mtl::TextureType2D;
        break;
    case kTexDim3D:
        d->textureType = mtl::TextureType3D;
        break;
    case kTexDimCUBE:
        d->textureType = mtl::TextureTypeCube;
        break;
    case kTexDim2DArray:
        d->textureType = mtl::TextureType2DArray;
        break;
    default:
        d->textureType = mtl::TextureType2D;
        break;
    }
    // The depth argument has two meanings. For array kinds it is the number of slices, so a 2D
    // array with depth 5 gets depth 1 and arrayLength 5; for the others it is the real depth and
    // arrayLength is 1. Zero is raised to 1 in both cases.
    const bool arrayKind = dimension == kTexDim2DArray || dimension == kTexDimCubeArray;
    d->width = width;
    d->height = height;
    d->depth = arrayKind ? 1 : std::max<uint32_t>(depth, 1);
    d->arrayLength = arrayKind ? std::max<uint32_t>(depth, 1) : 1;
    d->pixelFormat = mtl::PixelFormat(pixelFormat);
    d->sampleCount = samples;
    d->mipmapLevelCount = std::max<uint32_t>(mipCount, 1);
    d->usage = usage;
    d->resourceOptions = options;
    return d;
}

mtl::Ref<mtl::Texture> NewMetalTexture(const mtl::TextureDescriptor& descriptor, bool allowHeap)
{
    // The heap is only a first attempt: with no allocator, or when it yields nothing, the device
    // creates the texture directly. The result is null when there is no device or creation fails.
    if (allowHeap && MetalOSAtLeast(10))
    {
        GfxDeviceMetal* device = Device();
        if (device != nullptr && device->GetHeapAllocator() != nullptr)
            if (mtl::Ref<mtl::Texture> t = device->GetHeapAllocator()->NewTexture(descriptor, false))
                return t;
    }
    mtl::Device* metal = GetMetalDevice();
    return metal != nullptr ? metal->newTextureWithDescriptor(descriptor) : nullptr;
}

mtl::Ref<mtl::Texture> CreateTextureLike(mtl::Texture* texture, uint64_t extraUsage, uint64_t options)
{
    if (texture == nullptr)
        return nullptr;
    mtl::Ref<mtl::TextureDescriptor> d = mtl::NewObject<mtl::TextureDescriptor>(g_MTLTextureDescriptorClass);
    if (!d)
        d = mtl::Make<mtl::TextureDescriptor>();
    d->textureType = texture->textureType();
    d->pixelFormat = texture->pixelFormat();
    d->width = texture->width();
    d->height = texture->height();
    d->depth = texture->depth();
    d->mipmapLevelCount = texture->mipmapLevelCount();
    d->sampleCount = texture->sampleCount();
    d->arrayLength = texture->arrayLength();
    // Extra usage is added to the source's own, so the new texture can do at least what the old
    // one could.
    d->usage = texture->usage() | extraUsage;
    // All bits set means "same as the source": the options are rebuilt from its two modes, with
    // the cache mode in the low four bits and the storage mode above them. Private storage, mode
    // 2, with the default cache mode gives 2 << 4 = 32.
    d->resourceOptions =
        options == ~uint64_t(0) ? uint64_t(texture->cpuCacheMode()) | (uint64_t(texture->storageMode()) << 4) : options;
    // The new texture is tried on a heap only if the source lives on one.
    return NewMetalTexture(*d, MetalOSAtLeast(10) && texture->heap() != nullptr);
}

// Copies every slice and mip level, so the destination needs at least the source's slices and
// levels, with matching sizes. Only records the copies: the caller owns the encoder and ends it.
void CopyTextureContents(mtl::BlitCommandEncoder* encoder, mtl::Texture* source, mtl::Texture* destination)
{
    if (encoder == nullptr || source == nullptr || destination == nullptr)
        return;
    const uint32_t slices = MetalTextureSliceCount(source);
    const uint32_t m = GetMetalMinimumMipSize(source->pixelFormat());
    for (uint32_t slice = 0; slice < slices; ++slice)
        for (uint32_t j = 0; j < source->mipmapLevelCount(); ++j)
        {
            // Small levels are raised to the format's minimum size. With a minimum of 4, level 7
            // of a 256 wide texture is copied as 4 wide, not 2.
            const mtl::Size size{std::max<mtl::NSUInteger>(source->width() >> j, m),
                                 std::max<mtl::NSUInteger>(source->height() >> j, m),
                                 std::max<mtl::NSUInteger>(source->depth() >> j, 1)};
            encoder->copyFromTexture(source, slice, j, mtl::Origin{}, size, destination, slice, j, mtl::Origin{});
        }
}

// ---------------------------------------------------------------------------------
// Records and uploads

TexturesMetal::TexturesMetal()
{
    // Puts all three stages in the empty state, where a range minimum of -1 means that nothing is
    // bound.
    ResetBindings(0, 2);
    m_PendingCopies.reserve(4);
}

TexturesMetal::~TexturesMetal()
{
    // Walks the IDs noted by this object instead of the whole map, which is global. Each map entry
    // is set to null after its record is freed, so a later lookup cannot return freed memory.
    for (uint32_t id : m_RecordIDs)
    {
        if (TextureMetal* record = static_cast<TextureMetal*>(GetTextureIdMap().GetResource(id)))
        {
            // The cache outlives the device: a handed-out object left in it would leak, and a
            // later device reusing the ID would hand out this device's object.
            if (record->nativeFlags & 1)
                NativeCacheErase(id);
            FreeRecord(record);
            GetTextureIdMap().SetResource(id, nullptr);
        }
    }
    m_RecordIDs.clear();
    ClearSamplers();
    m_PendingCopies.clear();
    m_DefaultRecord = TextureMetal();
    m_DefaultTexture = nullptr;
    for (auto& stage : m_BoundTextures)
        for (auto& t : stage)
            t = nullptr;
    for (auto& stage : m_BoundSamplers)
        for (auto& s : stage)
            s = nullptr;
}

TextureMetal* TexturesMetal::GetRecord(TextureID texture)
{
    // Does no range check of its own; SetTexture, DeleteTexture and others compare the ID with
    // kMaxResourceID first. Null means that the ID has no record.
    return static_cast<TextureMetal*>(GetTextureIdMap().GetResource(texture.m_ID));
}

// Picks the format and mip count, creates the Metal texture and, if the ID already has a record,
// swaps the new texture in at once. For a new ID it only sets needsRecord, and nothing is visible
// under that ID until RegisterUpload. The values written back to the upload (actualFormat,
// mipCount, texture) are what the later stages work from.
bool TexturesMetal::CreateTexture(TextureUploadMetal& u)
{
    GraphicsFormat create = u.sourceFormat;
    // A compressed format the GPU cannot sample is replaced by an uncompressed one. The pixels are
    // not touched here; WriteTextureData sees that the two formats differ and converts them.
    if (IsCompressedFormat(u.sourceFormat) && !GetGraphicsCaps().IsFormatSupported(u.sourceFormat, kUsageSample))
    {
        WarnFormatDecompressed(u.sourceFormat);
        if (IsFloatFormat(u.sourceFormat))
            create = GetGraphicsCaps().GetCompatibleFormat(u.sourceFormat, kUsageSample);
        else
            create = IsSRGBFormat(u.sourceFormat) ? kFormatRGBA8_SRGB : kFormatRGBA8_UNorm;
    }
    GraphicsFormat actual = create;
    const uint32_t pixelFormat = GetMetalPixelFormat(create, &actual);
    u.actualFormat = actual;

    const GraphicsFormatDesc& desc = GetGraphicsFormatDesc(actual);
    // The extra 1 keeps the block size from being zero for a format that reports no block.
    uint32_t block = std::max({uint32_t(desc.blockWidth), uint32_t(desc.blockHeight), uint32_t(desc.blockDepth), 1u});
    if ((u.dimension == kTexDimCUBE || u.dimension == kTexDimCubeArray) && IsPVRTC4Bpp(actual))
        block = 16;
    // Drops the levels smaller than one block. With 4x4 blocks Levels(4) - 1 = 2 levels go, so a
    // full 256 chain of 9 becomes 7 and ends at 4x4. A block size of 1 drops none.
    int32_t mips = u.mipCount - int32_t(Levels(block) - 1);
    if (mips < 1)
        mips = 1;
    // Depth counts only for 3D textures, since for arrays it is the number of slices and does not
    // shrink with the mip level.
    const uint32_t largest = uint32_t(std::max({u.width, u.height, u.dimension == kTexDim3D ? u.depth : 1}));
    mips = std::min<int32_t>(mips, int32_t(Levels(largest)));
    // Stored back because WriteTextureData loops to this count; a larger one would write to levels
    // the texture does not have.
    u.mipCount = mips;

    const int dimension = u.dimension == kTexDimCubeArray ? kTexDim2D : u.dimension;
    mtl::Ref<mtl::TextureDescriptor> d =
        MakeTextureDescriptor(dimension, pixelFormat, uint32_t(u.width), uint32_t(u.height), uint32_t(u.depth),
                              uint32_t(mips), 1, mtl::TextureUsageShaderRead, 0);
    mtl::Ref<mtl::Texture> texture = NewMetalTexture(*d, false);
    if (!texture)
    {
        // On failure the ID also loses the record and texture it had before, so later lookups find
        // nothing instead of outdated contents.
        DeleteTexture(TextureID(u.textureID));
        return false;
    }
    u.needsRecord = false;
    TextureMetal* record =
        u.textureID <= gfxresourceidmap::kMaxResourceID ? GetRecord(TextureID(u.textureID)) : nullptr;
    if (u.textureID > gfxresourceidmap::kMaxResourceID)
        gfxresourceidmap::ReportOutOfRange("GetResource", u.textureID);
    if (record == nullptr)
        u.needsRecord = true;
    else
    {
        // Has to run before record->texture is replaced below, because it compares the old
        // texture's shape with the new one's.
        if (record->nativeFlags & 1)
            OnNativeTextureRecreated(*record, texture.get(), TextureID(u.textureID));
        // The heap allocator is told while the record still holds its reference, so the old
        // texture is alive during the call.
        if (MetalOSAtLeast(10) && Device() != nullptr && Device()->GetHeapAllocator() != nullptr)
            Device()->GetHeapAllocator()->ReleaseTexture(record->texture.get());
        record->texture = texture;
    }
    if (texture->storageMode() == mtl::StorageModePrivate)
    {
        u.privateTexture = texture;
        u.texture = NewMetalTexture(*d, false);
    }
    else
    {
        u.texture = texture;
        u.privateTexture = nullptr;
    }
    return true;
}

// Expects the source slices sliceStride bytes apart and, within a slice, the mips packed one after
// another from largest to smallest. Does nothing without a texture or data.
void TexturesMetal::WriteTextureData(TextureUploadMetal& u)
{
    mtl::Texture* t = u.texture.get();
    if (t == nullptr || u.data == nullptr)
        return;
    const uint32_t slices = MetalTextureSliceCount(t);
    // For array kinds u.depth is the slice count already covered by the outer loop, so each slice
    // has one layer. For 3D it is real depth and halves with each mip: depth 8 has 2 layers at
    // level 2.
    const int32_t depthPerSlice = (u.dimension == kTexDim2DArray || u.dimension == kTexDimCubeArray) ? 1 : u.depth;
    u.bytesWritten = 0;
    const bool pvrtc = IsPVRTCFormat(u.actualFormat);
    for (uint32_t s = 0; s < slices; ++s)
    {
        const uint8_t* source = u.data + u.sliceStride * s;
        const bool convert = u.sourceFormat != u.actualFormat;
        std::vector<uint8_t> buffer;
        // Sized for one layer of the top level, the largest, and reused for all smaller levels and
        // layers of the slice.
        if (convert)
            buffer.resize(size_t(ComputeTextureSize(u.width, u.height, u.actualFormat)));
        for (int32_t m = 0; m < u.mipCount; ++m)
        {
            const int w = std::max(u.width >> m, 1);
            const int h = std::max(u.height >> m, 1);
            const int layers = std::max(depthPerSlice >> m, 1);
            // Row and image sizes for writing follow the texture's format, while the step through
            // the source follows the source format. The two differ whenever pixels are converted,
            // so they must not be mixed.
            const size_t dstRow = mtl::BytesPerRowFor(t->pixelFormat(), size_t(w));
            const size_t dstImage = dstRow * mtl::RowsFor(t->pixelFormat(), size_t(h));
            const size_t srcImage = size_t(ComputeTextureSize(w, h, u.sourceFormat));
            for (int z = 0; z < layers; ++z)
            {
                const uint8_t* bytes = source;
                if (convert)
                {
                    ConvertImage(u.sourceFormat, source, u.actualFormat, buffer.data(), int(dstRow), w, h, 1);
                    bytes = buffer.data();
                }
                // Metal wants zero for the row and image sizes of PVRTC data, whose blocks are not
                // laid out in rows.
                t->replaceRegion(
                    mtl::Region::Make3D(0, 0, mtl::NSUInteger(z), mtl::NSUInteger(w), mtl::NSUInteger(h), 1),
                    mtl::NSUInteger(m), s, bytes, pvrtc ? 0 : dstRow, pvrtc ? 0 : dstImage);
                // Counts bytes in the texture's format, not bytes read from the source.
                u.bytesWritten += dstImage;
                source += srcImage;
            }
        }
    }
}

void TexturesMetal::FinishUpload(GfxDeviceMetal& device, TextureUploadMetal& u)
{
    const uint32_t f = uint32_t(u.actualFormat);
    const bool pvrtcOrAstc = (f >= 110 && f <= 117) || (f >= 129 && f <= 140) || (f >= 145 && f <= 150);
    if (!pvrtcOrAstc)
        device.OptimizeTextureForGPUAccess(u.texture.get());
    // With a private texture set, u.texture is only a staging copy. Its contents are copied across
    // and its heap space is given up, then u.texture is pointed at the texture that stays, so that
    // RegisterUpload records the right one.
    if (u.privateTexture)
    {
        device.CopyTextureWhole(u.texture.get(), u.privateTexture.get());
        if (MetalOSAtLeast(10) && device.GetHeapAllocator() != nullptr)
            device.GetHeapAllocator()->ReleaseTexture(u.texture.get());
        u.texture = u.privateTexture;
        u.privateTexture = nullptr;
    }
}

void TexturesMetal::RegisterUpload(TextureUploadMetal& u)
{
    // A record that existed before already got its new texture in CreateTexture, so there is
    // nothing to add.
    if (!u.needsRecord)
        return;
    if (GetTextureIdMap().SetResource(u.textureID, NewRecord(u.texture.get())))
        m_RecordIDs.insert(u.textureID);
}

bool TexturesMetal::UploadTexture(GfxDeviceMetal& device, TextureUploadMetal& u)
{
    // A failed creation ends here, before any pixels are read. The async calls run the same stages
    // in the same order.
    if (!CreateTexture(u))
        return false;
    WriteTextureData(u);
    FinishUpload(device, u);
    RegisterUpload(u);
    return true;
}

void TexturesMetal::UploadTextureSubData2D(GfxDeviceMetal& device, TextureID texture, const uint8_t* data, int mip,
                                           int x, int y, int width, int height, GraphicsFormat format)
{
    TextureMetal* record = GetRecord(texture);
    if (record == nullptr || !record->texture || data == nullptr || width <= 0 || height <= 0)
        return;
    mtl::Texture* t = record->texture.get();
    GraphicsFormat stored = format;
    const uint32_t pixelFormat = GetMetalPixelFormat(format, &stored);
    // Row size in the format Metal stores, which is also the layout of the converted copy made
    // below.
    const size_t row = mtl::BytesPerRowFor(mtl::PixelFormat(pixelFormat), size_t(width));
    // A format Metal keeps in another layout (three channels stored as four) is converted
    // first: its rows are shorter than the texture's, and reading them at the texture's row
    // size would run past the caller's pixels.
    std::vector<uint8_t> converted;
    if (stored != format)
    {
        converted.resize(row * size_t(height));
        if (!ConvertImage(format, data, stored, converted.data(), int(row), width, height, 1))
            return;
        data = converted.data();
    }
    // Shared storage can be written by the CPU directly, so no staging texture is needed and the
    // current render pass is not interrupted.
    if (t->storageMode() == mtl::StorageModeShared)
    {
        t->replaceRegion(mtl::Region::Make2D(mtl::NSUInteger(x), mtl::NSUInteger(y), mtl::NSUInteger(width),
                                             mtl::NSUInteger(height)),
                         mtl::NSUInteger(mip), data, row);
        return;
    }
    mtl::Ref<mtl::TextureDescriptor> d = MakeTextureDescriptor(
        kTexDim2D, pixelFormat, uint32_t(width), uint32_t(height), 1, 1, 1, mtl::TextureUsageShaderRead, 0);
    mtl::Device* metal = GetMetalDevice();
    if (metal == nullptr)
        return;
    mtl::Ref<mtl::Texture> staging;
    mtl::Ref<mtl::Buffer> buffer;
    if (MetalOSAtLeast(11))
    {
        // A texture placed on a buffer needs its row pitch at the device's alignment: 100 pixels
        // of 4 bytes are 400 bytes, which at an alignment of 256 becomes 512. An alignment of 0 is
        // treated as no requirement and avoids dividing by zero.
        const uint64_t a = metal->minimumLinearTextureAlignmentForPixelFormat(mtl::PixelFormat(pixelFormat));
        const uint64_t bytes = uint64_t(width) * GetMetalBytesPerPixel(pixelFormat);
        const uint64_t pitch = a == 0 ? bytes : (bytes + a - 1) / a * a;
        buffer = metal->newBufferWithLength(pitch * uint64_t(height), 0);
        if (buffer)
            staging = buffer->newTextureWithDescriptor(*d, 0, pitch);
    }
    // Covers both the older systems and a failed buffer or buffer texture; an ordinary texture
    // then does the staging.
    if (!staging)
        staging = metal->newTextureWithDescriptor(*d);
    if (!staging)
        return;
    staging->replaceRegion(mtl::Region::Make2D(0, 0, mtl::NSUInteger(width), mtl::NSUInteger(height)), 0, data, row);
    // Metal allows one open encoder per command buffer, so the render pass must be finished before
    // the blit encoder is requested.
    device.FinishRenderPass(true);
    MetalCommandContext& context = device.GetContext();
    // The staging texture holds just the region, so it is read from its origin and placed at x, y
    // of the given level in slice 0.
    if (mtl::BlitCommandEncoder* blit = context.GetBlitEncoder())
        blit->copyFromTexture(staging.get(), 0, 0, mtl::Origin{},
                              mtl::Size{mtl::NSUInteger(width), mtl::NSUInteger(height), 1}, t, 0, mtl::NSUInteger(mip),
                              mtl::Origin{mtl::NSUInteger(x), mtl::NSUInteger(y), 0});
    context.EndBlitEncoder();
}

bool TexturesMetal::QueryAsyncUpload(TextureID texture, int dimension, bool out[2]) const
{
    // Only plain 2D textures are answered; for the other dimensions out is left unwritten and the
    // caller must go by the return value.
    if (dimension != kTexDim2D)
        return false;
    // Tells whether the ID already has a record. An ID beyond the limit counts as having none and
    // is also reported.
    out[0] = texture.m_ID <= gfxresourceidmap::kMaxResourceID ? GetRecord(texture) != nullptr : false;
    if (texture.m_ID > gfxresourceidmap::kMaxResourceID)
        gfxresourceidmap::ReportOutOfRange("GetResource", texture.m_ID);
    out[1] = true;
    return true;
}

// Keeps the data pointer without copying the pixels, so the caller's memory must stay valid until
// WriteAsyncUploadData has run. The upload itself is deleted by FinishAsyncUpload.
TextureUploadMetal* TexturesMetal::CreateAsyncUpload(TextureID texture, int dimension, const uint8_t* data, int width,
                                                     int height, GraphicsFormat format, int mipCount)
{
    TextureUploadMetal* u = KOLVI_NEW(TextureUploadMetal, kMemDefault)();
    u->textureID = texture.m_ID;
    u->dimension = dimension;
    u->data = data;
    u->width = width;
    u->height = height;
    u->depth = 1;
    u->sourceFormat = format;
    u->mipCount = mipCount;
    return u;
}

bool TexturesMetal::CreateAsyncUploadTexture(TextureUploadMetal* upload, void** outHandle)
{
    // The handle is 16 zeroed bytes into which nothing is written here; a non-null value tells the
    // caller that creation succeeded. It is given back through FreeAsyncUploadHandle, apart from
    // the upload's own lifetime.
    void* handle = KOLVI_MALLOC(kMemDefault, 16);
    std::memset(handle, 0, 16);
    if (upload == nullptr || !CreateTexture(*upload))
    {
        KOLVI_FREE(kMemDefault, handle);
        *outHandle = nullptr;
        return false;
    }
    *outHandle = handle;
    return true;
}

void TexturesMetal::WriteAsyncUploadData(TextureUploadMetal* upload)
{
    if (upload != nullptr)
        WriteTextureData(*upload);
}

void TexturesMetal::FreeAsyncUploadHandle(void*& handle)
{
    if (handle != nullptr)
        KOLVI_FREE(kMemDefault, handle);
    // The caller's variable is cleared through the reference, so freeing the same handle variable
    // twice does no harm.
    handle = nullptr;
}

void TexturesMetal::FinishAsyncUpload(GfxDeviceMetal& device, TextureUploadMetal* upload)
{
    if (upload == nullptr)
        return;
    FinishUpload(device, *upload);
    RegisterUpload(*upload);
    // The upload is gone after this call, so the caller must not use its pointer again.
    KolviDeleteImpl(upload, kMemDefault);
}

// Unlike CreateAsyncUpload this takes a depth and creation flags but no pixels. The record lives
// on after completion until DeleteCreationRecord is called.
TextureUploadMetal* TexturesMetal::NewCreationRecord(TextureID texture, int dimension, int width, int height, int depth,
                                                     GraphicsFormat format, int mipCount, uint32_t flags)
{
    TextureUploadMetal* u = KOLVI_NEW(TextureUploadMetal, kMemDefault)();
    u->textureID = texture.m_ID;
    u->dimension = dimension;
    u->width = width;
    u->height = height;
    u->depth = depth;
    u->sourceFormat = format;
    u->mipCount = mipCount;
    u->creationFlags = flags;
    return u;
}

bool TexturesMetal::CreateTextureFromCreationRecord(TextureUploadMetal* record, void** created)
{
    // Cleared before anything can fail, so the caller never sees a leftover pointer after a false
    // result.
    if (created != nullptr)
        *created = nullptr;
    if (record == nullptr || created == nullptr || !CreateTexture(*record))
        return false;
    // A private texture is the one completion keeps; the shared one only stages its pixels.
    mtl::Texture* texture = record->privateTexture ? record->privateTexture.get() : record->texture.get();
    // This reference belongs to the caller and is given back by ReleaseCreatedTexture; the record
    // keeps its own.
    texture->retain();
    *created = texture;
    return true;
}

void TexturesMetal::CompleteCreationRecord(GfxDeviceMetal& device, TextureUploadMetal* record)
{
    if (record == nullptr || !record->texture)
        return;
    FinishUpload(device, *record);
    RegisterUpload(*record);
    // Registered once: a second completion leaves the ID's record as it is.
    record->needsRecord = false;
}

void TexturesMetal::ReleaseCreatedTexture(void** created)
{
    if (created == nullptr || *created == nullptr)
        return;
    static_cast<mtl::Texture*>(*created)->release();
    *created = nullptr;
}

void TexturesMetal::DeleteCreationRecord(TextureUploadMetal* record)
{
    if (record != nullptr)
        KolviDeleteImpl(record, kMemDefault);
}

void TexturesMetal::DeleteTexture(TextureID texture)
{
    if (texture.m_ID > gfxresourceidmap::kMaxResourceID)
    {
        gfxresourceidmap::ReportOutOfRange("GetResource", texture.m_ID);
        return;
    }
    // Deleting an ID that has no record is harmless, which CreateTexture relies on when creating a
    // new ID fails.
    TextureMetal* record = GetRecord(texture);
    if (record == nullptr)
        return;
    // Releases the cache's reference to a handed-out texture; otherwise the entry would outlive
    // its record and turn up again when the ID is reused.
    if (record->nativeFlags & 1)
        NativeCacheErase(texture.m_ID);
    MetalHeapAllocator* heaps = Device() != nullptr ? Device()->GetHeapAllocator() : nullptr;
    // Both textures are handed back to the heap allocator before their references are dropped, so
    // each pointer is still valid during the call.
    for (mtl::Ref<mtl::Texture>* t : {&record->texture, &record->resolvedTexture})
    {
        if (*t && MetalOSAtLeast(10) && heaps != nullptr)
            heaps->ReleaseTexture(t->get());
        *t = nullptr;
    }
    FreeRecord(record);
    GetTextureIdMap().SetResource(texture.m_ID, nullptr);
    m_RecordIDs.erase(texture.m_ID);
}

void TexturesMetal::RegisterNativeTexture(TextureID texture, mtl::Texture* native, uint32_t flags)
{
    if (texture.m_ID > gfxresourceidmap::kMaxResourceID)
    {
        gfxresourceidmap::ReportOutOfRange("SetResource", texture.m_ID);
        return;
    }
    TextureMetal* record = GetRecord(texture);
    if (record == nullptr)
    {
        // NewRecord takes its own strong reference to the outside texture, so the caller keeps
        // whatever reference it had.
        GetTextureIdMap().SetResource(texture.m_ID, NewRecord(native));
        m_RecordIDs.insert(texture.m_ID);
        return;
    }
    record->texture = mtl::Ref<mtl::Texture>(native);
    // A resolved texture belongs to the texture it was made for: copies and read-backs would
    // otherwise take the old surface's picture (a multisampled surface made again without
    // multisampling, or an ID registered over another surface's).
    record->resolvedTexture = nullptr;
}

void TexturesMetal::SetResolvedTexture(TextureID texture, mtl::Texture* resolved)
{
    if (texture.m_ID > gfxresourceidmap::kMaxResourceID)
    {
        gfxresourceidmap::ReportOutOfRange("SetResource", texture.m_ID);
        return;
    }
    // An ID without a record is ignored; the main texture has to be registered first.
    if (TextureMetal* record = GetRecord(texture))
        record->resolvedTexture = mtl::Ref<mtl::Texture>(resolved);
}

void TexturesMetal::ReplaceTexture(TextureID texture, mtl::Texture* previous, mtl::Texture* replacement)
{
    TextureMetal* record = GetRecord(texture);
    if (record == nullptr || previous == nullptr)
        return;
    // Swaps only where the record still holds the previous texture. If the ID has been given
    // another texture since, nothing changes. The main texture is tested first, and at most one of
    // the two is replaced.
    if (record->texture.get() == previous)
        record->texture = mtl::Ref<mtl::Texture>(replacement);
    else if (record->resolvedTexture.get() == previous)
        record->resolvedTexture = mtl::Ref<mtl::Texture>(replacement);
}

// ---------------------------------------------------------------------------------
// Bindings and samplers

void TexturesMetal::Range::Extend(int32_t index)
{
    // Keeps two ranges: everything bound since the last reset, and what changed since the last
    // apply. A minimum of -1 marks an empty range. Units 3 and then 7 give 3 to 7, so the unused
    // units between them are sent too.
    if (allMin == -1)
        allMin = allMax = index;
    else
    {
        allMin = std::min(allMin, index);
        allMax = std::max(allMax, index);
    }
    if (changedMin == -1)
        changedMin = changedMax = index;
    else
    {
        changedMin = std::min(changedMin, index);
        changedMax = std::max(changedMax, index);
    }
}

void TexturesMetal::Range::Clear()
{
    allMin = changedMin = -1;
    allMax = changedMax = 0;
}

TextureMetal& TexturesMetal::GetDefaultTexture()
{
    if (!m_DefaultTexture)
    {
        mtl::Ref<mtl::TextureDescriptor> d =
            mtl::TextureDescriptor::texture2DDescriptorWithPixelFormat(mtl::PixelFormatRGBA8Unorm, 4, 4, false);
        m_DefaultTexture = NewMetalTexture(*d, false);
        if (m_DefaultTexture)
        {
            const uint8_t zero[64] = {};
            // 4 pixels of 4 bytes make a row of 16 bytes, and 4 rows make 64.
            m_DefaultTexture->replaceRegion(mtl::Region::Make2D(0, 0, 4, 4), 0, 0, zero, 16, 64);
        }
    }
    m_DefaultRecord.texture = m_DefaultTexture;
    m_DefaultRecord.samplerKey = SamplerKeyMetal();
    m_DefaultRecord.samplerKey.wrapS = m_DefaultRecord.samplerKey.wrapT = m_DefaultRecord.samplerKey.wrapR = 1;
    m_DefaultRecord.nativeFlags = 0;
    return m_DefaultRecord;
}

void TexturesMetal::SetTexture(int s, int unit, int samplerUnit, int mip, TextureID texture)
{
    TextureMetal* record = nullptr;
    if (texture.m_ID > gfxresourceidmap::kMaxResourceID)
    {
        gfxresourceidmap::ReportOutOfRange("GetResource", texture.m_ID);
        record = &GetDefaultTexture();
    }
    else
    {
        record = GetRecord(texture);
        if (record == nullptr)
        {
            // ID 0 without a record leaves the unit as it was; any other unknown ID binds the
            // default texture, so shaders do not read what was bound before.
            if (texture.m_ID == 0)
                return;
            record = &GetDefaultTexture();
        }
    }
    if (s < 0 || s > 2)
        return;
    if (unit >= 0 && unit < 64)
    {
        mtl::Ref<mtl::Texture> t = record->texture;
        // A given mip of a shader-writable texture is bound as a view of that single level over
        // all slices. The view is a new object each time, so it counts as a change even when the
        // same mip is bound again.
        if (mip >= 0 && t && (t->usage() & mtl::TextureUsageShaderWrite) != 0)
            t = t->newTextureViewWithPixelFormat(t->pixelFormat(), t->textureType(),
                                                 mtl::Range{mtl::NSUInteger(mip), 1}, mtl::Range{0, t->sliceCount()});
        if (m_BoundTextures[s][unit] != t)
        {
            m_BoundTextures[s][unit] = t;
            m_TextureRanges[s].Extend(unit);
        }
    }
    if (samplerUnit >= 0 && samplerUnit < 32)
    {
        // The key alone is not enough: ResetBindings clears the sampler states but leaves the
        // keys, so the second test is what makes a sampler bind again after a reset.
        if (m_BoundSamplerKeys[s][samplerUnit] == record->samplerKey && m_BoundSamplers[s][samplerUnit])
            return;
        m_BoundSamplerKeys[s][samplerUnit] = record->samplerKey;
        m_BoundSamplers[s][samplerUnit] = mtl::Ref<mtl::SamplerState>(GetSamplerState(record->samplerKey));
        m_SamplerRanges[s].Extend(samplerUnit);
    }
}

// Changes only the record. A unit that already has this texture keeps its old sampler until the
// next SetTexture compares the keys.
void TexturesMetal::SetTextureParams(TextureID texture, const GfxSamplerDesc& sampler)
{
    if (texture.m_ID > gfxresourceidmap::kMaxResourceID)
    {
        gfxresourceidmap::ReportOutOfRange("GetResource", texture.m_ID);
        return;
    }
    TextureMetal* record = GetRecord(texture);
    if (record == nullptr)
        return;
    SamplerKeyMetal& key = record->samplerKey;
    key.filter = uint8_t(sampler.filter);
    key.wrapS = uint8_t(sampler.wrapU);
    key.wrapT = uint8_t(sampler.wrapV);
    key.wrapR = uint8_t(sampler.wrapW);
    key.anisotropy = uint8_t(sampler.anisoLevel);
    // Replaces bit 0 with the mipmap flag and keeps the other bits.
    key.flags = uint8_t((key.flags & ~1u) | (sampler.hasMipMaps ? 1u : 0u));
}

// s selects whose bindings are read, and kind selects the encoder calls that receive them: 0
// compute, 1 vertex, 2 fragment. With all set it sends everything bound since the last reset,
// which a new encoder needs because it starts with nothing bound; otherwise only the units changed
// since the last apply.
void TexturesMetal::ApplyStageBindings(int s, int kind, mtl::CommandEncoder* encoder, bool all)
{
    if (encoder == nullptr)
        return;
    const Range& tr = m_TextureRanges[s];
    const Range& sr = m_SamplerRanges[s];
    const int32_t tMin = all ? tr.allMin : tr.changedMin;
    const int32_t tMax = all ? tr.allMax : tr.changedMax;
    const int32_t sMin = all ? sr.allMin : sr.changedMin;
    const int32_t sMax = all ? sr.allMax : sr.changedMax;
    // Number of units from first to last, so 3 to 7 gives 5. An empty range has a minimum of -1
    // and gives 0.
    const int32_t n = tMin >= 0 ? tMax - tMin + 1 : 0;
    const int32_t k = sMin >= 0 ? sMax - sMin + 1 : 0;
    if (n == 0 && k == 0)
        return;
    // The cast that does not fit the encoder gives null, and the matching branches below then send
    // nothing.
    auto* render = dynamic_cast<mtl::RenderCommandEncoder*>(encoder);
    auto* compute = dynamic_cast<mtl::ComputeCommandEncoder*>(encoder);
    if (n > 0)
    {
        // 64 textures, and 32 samplers below, match the unit limits in SetTexture, so a range
        // always fits. Units inside it that were never bound are passed as null.
        mtl::Texture* textures[64];
        for (int32_t i = 0; i < n; ++i)
            textures[i] = m_BoundTextures[s][tMin + i].get();
        const mtl::Range range{mtl::NSUInteger(tMin), mtl::NSUInteger(n)};
        if (kind == 2 && render != nullptr)
            n == 1 ? render->setFragmentTexture(textures[0], tMin) : render->setFragmentTextures(textures, range);
        else if (kind == 1 && render != nullptr)
            n == 1 ? render->setVertexTexture(textures[0], tMin) : render->setVertexTextures(textures, range);
        else if (kind == 0 && compute != nullptr)
            n == 1 ? compute->setTexture(textures[0], tMin) : compute->setTextures(textures, range);
    }
    if (k > 0)
    {
        mtl::SamplerState* samplers[32];
        for (int32_t i = 0; i < k; ++i)
            samplers[i] = m_BoundSamplers[s][sMin + i].get();
        // On NVIDIA hardware the samplers are set one by one; elsewhere a range of two or more
        // goes in a single call.
        if (k == 1 || GetGraphicsCapsMetal().vendorNVIDIA)
        {
            for (int32_t i = 0; i < k; ++i)
            {
                if (kind == 2 && render != nullptr)
                    render->setFragmentSamplerState(samplers[i], sMin + i);
                else if (kind == 1 && render != nullptr)
                    render->setVertexSamplerState(samplers[i], sMin + i);
                else if (kind == 0 && compute != nullptr)
                    compute->setSamplerState(samplers[i], sMin + i);
            }
        }
        else
        {
            const mtl::Range range{mtl::NSUInteger(sMin), mtl::NSUInteger(k)};
            if (kind == 2 && render != nullptr)
                render->setFragmentSamplerStates(samplers, range);
            else if (kind == 1 && render != nullptr)
                render->setVertexSamplerStates(samplers, range);
            else if (kind == 0 && compute != nullptr)
                compute->setSamplerStates(samplers, range);
        }
    }
    // The changed range is cleared only when a stage's bindings went to its own kind of encoder.
    // If stage 1 or 2 is sent to a compute encoder, its changes stay marked for the next render
    // encoder.
    if (s == kind)
    {
        m_TextureRanges[s].changedMin = -1;
        m_TextureRanges[s].changedMax = 0;
        m_SamplerRanges[s].changedMin = -1;
        m_SamplerRanges[s].changedMax = 0;
    }
}

void TexturesMetal::ApplyRenderBindings(mtl::RenderCommandEncoder* encoder, bool all)
{
    ApplyStageBindings(1, 1, encoder, all);
    ApplyStageBindings(2, 2, encoder, all);
}

void TexturesMetal::ApplyBindingsToCompute(mtl::ComputeCommandEncoder* encoder, int stage)
{
    // Sends the whole bound range each time, so it does not depend on what an earlier compute
    // encoder received.
    ApplyStageBindings(stage, 0, encoder, true);
}

void TexturesMetal::ResetBindings(int first, int last)
{
    // A last stage above 2 is cut to 2, as there are only three. The references are dropped, so
    // textures kept alive only by a binding are freed here.
    for (int s = first; s <= std::min(last, 2); ++s)
    {
        for (auto& t : m_BoundTextures[s])
            t = nullptr;
        for (auto& sampler : m_BoundSamplers[s])
            sampler = nullptr;
        m_TextureRanges[s].Clear();
        m_SamplerRanges[s].Clear();
    }
}

mtl::SamplerState* TexturesMetal::GetSamplerState(const SamplerKeyMetal& key)
{
    // One sampler state is kept per distinct key, so textures with equal settings share it.
    auto it = m_Samplers.find(key);
    if (it != m_Samplers.end())
        return it->second.get();
    mtl::Ref<mtl::SamplerDescriptor> d = mtl::NewObject<mtl::SamplerDescriptor>(g_MTLSamplerDescriptorClass);
    if (!d)
        d = mtl::Make<mtl::SamplerDescriptor>();
    // Filter 0 is nearest throughout, 1 is linear within a level but picks the nearest level, and
    // 2 also blends between levels.
    d->minFilter = d->magFilter = key.filter == 0 ? mtl::SamplerMinMagFilterNearest : mtl::SamplerMinMagFilterLinear;
    d->mipFilter = key.filter == 2 ? mtl::SamplerMipFilterLinear : mtl::SamplerMipFilterNearest;
    // Zero leaves the descriptor's default in place; larger values are cut to 16, the highest
    // Metal accepts.
    if (key.anisotropy != 0)
        d->maxAnisotropy = std::min<mtl::NSUInteger>(key.anisotropy, 16);
    auto address = [](uint8_t wrap)
    {
        switch (wrap)
        {
        case 0:
            return mtl::SamplerAddressModeRepeat;
        case 1:
            return mtl::SamplerAddressModeClampToEdge;
        default:
            return mtl::SamplerAddressModeMirrorRepeat;
        }
    };
    d->sAddressMode = address(key.wrapS);
    d->tAddressMode = address(key.wrapT);
    d->rAddressMode = address(key.wrapR);
    char label[64];
    std::snprintf(label, sizeof(label), "Sampler_flt%i_wrap%i%i%i", int(key.filter), int(key.wrapS), int(key.wrapT),
                  int(key.wrapR));
    d->label = label;
    mtl::Device* device = GetMetalDevice();
    mtl::Ref<mtl::SamplerState> state = device != nullptr ? device->newSamplerStateWithDescriptor(*d) : nullptr;
    // The map owns the state, so the raw pointer returned stays valid until ClearSamplers;
    // SetTexture takes its own reference for the bound unit.
    m_Samplers[key] = state;
    return state.get();
}

void TexturesMetal::ClearSamplers()
{
    m_Samplers.clear();
}

// ---------------------------------------------------------------------------------
// Native texture pointers

intptr_t TexturesMetal::GetNativeTexturePointer(TextureID texture)
{
    if (texture.m_ID > gfxresourceidmap::kMaxResourceID)
    {
        gfxresourceidmap::ReportOutOfRange("GetResource", texture.m_ID);
        return 0;
    }
    TextureMetal* record = GetRecord(texture);
    if (record == nullptr)
        return 0;
    // Once a pointer has been handed out, the cached object is returned and not the record's
    // texture. After a re-creation in the same shape the two differ, and the caller must keep
    // seeing the first one.
    if (record->nativeFlags & 1)
        return reinterpret_cast<intptr_t>(NativeTextureCache().Find(texture.m_ID));
    record->nativeFlags |= 1;
    if (record->texture)
    {
        record->texture->retain(); // the cache's reference
        // If the cache does not take the entry, the reference just taken for it is given back.
        if (!NativeTextureCache().TryInsert(texture.m_ID, record->texture.get()))
            record->texture->release();
    }
    return reinterpret_cast<intptr_t>(record->texture.get());
}

// Called while the record still holds its old texture. If the shape is the same, the handed-out
// object can stay and only needs the new contents; if not, it is cut loose and the caller is told.
void TexturesMetal::OnNativeTextureRecreated(TextureMetal& record, mtl::Texture* n, TextureID texture)
{
    mtl::Texture* o = record.texture.get();
    const bool same = o != nullptr && n != nullptr && n->textureType() == o->textureType() &&
                      n->mipmapLevelCount() == o->mipmapLevelCount() &&
                      MetalTextureSliceCount(n) == MetalTextureSliceCount(o) && n->width() == o->width() &&
                      n->height() == o->height() && n->depth() == o->depth();
    if (same)
    {
        // The copy has to wait because the new texture has no pixels yet. The entry holds a strong
        // reference, so the texture lives until the flush.
        m_PendingCopies.push_back(PendingCopy{mtl::Ref<mtl::Texture>(n), texture.m_ID});
        return;
    }
    ErrorString("You are reformatting texture, after you got pointer to it (through GetNativeTexturePtr).\nThe "
                "texture will be updated by creating new Native Texture, and texture returned to you before will never "
                "be updated.\n");
    NativeCacheErase(texture.m_ID);
    // With the flag cleared, the next GetNativeTexturePointer call hands out the new texture and
    // caches that one.
    record.nativeFlags &= uint8_t(~1u);
}

void TexturesMetal::FlushNativeTextureUpdates(MetalCommandContext& context)
{
    if (m_PendingCopies.empty())
        return;
    std::vector<PendingCopy> pending;
    // Taking the list over empties the member first, so each queued copy is handled once and later
    // entries wait for the next flush.
    pending.swap(m_PendingCopies);
    mtl::BlitCommandEncoder* blit = context.GetBlitEncoder();
    for (const PendingCopy& p : pending)
    {
        TextureMetal* record =
            p.textureID <= gfxresourceidmap::kMaxResourceID ? GetRecord(TextureID(p.textureID)) : nullptr;
        if (p.textureID > gfxresourceidmap::kMaxResourceID)
            gfxresourceidmap::ReportOutOfRange("GetResource", p.textureID);
        mtl::Texture* c = record != nullptr ? record->texture.get() : nullptr;
        mtl::Texture* h = NativeTextureCache().Find(p.textureID);
        // Skips entries that no longer apply. If a texture was re-created twice before the flush,
        // only the second entry still matches the record and is copied; a deleted texture has
        // neither a record nor a cached object.
        if (blit == nullptr || c != p.texture.get() || c == nullptr || h == nullptr)
            continue;
        // Re-creations handed out before keep their shape, so a whole copy fits.
        CopyTextureContents(blit, p.texture.get(), h);
    }
    context.EndBlitEncoder();
}
