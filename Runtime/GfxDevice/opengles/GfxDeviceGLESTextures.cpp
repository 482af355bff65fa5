// Textures of the OpenGL ES device: creation and uploads of every kind (2D, cube, 3D,
// arrays), sub-region uploads, copies, mips, native textures, sparse textures, read-back,
// grabs into render textures, debug names and native pointers.
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

#include "Runtime/GfxDevice/GfxResourceIDMap.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"
#include "Runtime/GfxDevice/opengles/RenderSurfaceGLES.h"
#include "Runtime/GfxDevice/opengles/TextureIdMapGLES.h"
#include "Runtime/GfxDevice/opengles/TranslateGLES.h"
#include "Runtime/GfxDevice/Formats/GraphicsFormat.h"
#include "Runtime/GfxDevice/Formats/Image.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

namespace
{
    // One flag for the whole process: once PrepareUploadTarget sets it, nothing here clears it, so
    // the submit before the first upload happens at most once.
    bool s_FlushedBeforeUpload = false;

    // What a tile update needs to turn tile indices into texel offsets: the size of mip 0, the
    // tile size in texels, and how many mips, counted from 0, are committed tile by tile.
    struct SparseRecordGLES
    {
        int width, height, tileWidth, tileHeight, sparseLevels;
        uint32_t format;
    };
    // Keyed by texture ID rather than GL name. An entry exists only after a successful
    // CreateSparseTexture, so a missing entry means the texture is not sparse.
    std::map<uint32_t, SparseRecordGLES>& SparseTextures()
    {
        static std::map<uint32_t, SparseRecordGLES> records;
        return records;
    }

    // External textures cannot have mipmaps generated in GL, so GenerateMips tests for this
    // target.
    const GLenum kTextureExternalOES = 0x8D65;
} // namespace

// ---------------------------------------------------------------------------------
// Binding

void GfxDeviceGLES::SetTextures(ShaderType stage, int count, const TextureBinding* textures)
{
    // Drawn textures sample with their own parameters: a sampler object a dispatch left on
    // the unit would override them, so every binding here takes none.
    const uint32_t kNoSampler = 0xFFFFFFFFu;
    for (int i = 0; i < count; ++i)
    {
        const TextureBinding& b = textures[i];
        const TextureGLES* record = TextureIdMapGLES::Query(b.texture.m_ID);
        const uint32_t unit = uint32_t(b.textureUnit);
        // An unknown ID clears the unit, so a draw cannot sample whatever an earlier binding left
        // there.
        if (record == nullptr)
        {
            m_State.BindTexture(0, GL_TEXTURE_2D, unit, kNoSampler);
            continue;
        }
        m_State.BindTexture(record->name, record->target, unit, kNoSampler);
        // The sampling use is reported with the record's write epoch, just as PrepareUploadTarget
        // reports an upload with its own barrier kind.
        m_Writes.RecordUse(record->writeEpoch, kBarrierTextureFetch);
    }
}

void GfxDeviceGLES::SetProgramTextures(int count, const TextureBinding* bindings)
{
    // GL texture units are shared between shader stages and each binding carries its own unit, so
    // the stage passed here does not affect which unit is used.
    SetTextures(kShaderVertex, count, bindings);
}

void GfxDeviceGLES::SetTextureParams(TextureID texture, const GfxSamplerDesc& sampler)
{
    // The dimension is the caller's: a record made ahead of its texture has no target yet.
    const int dimension = sampler.dimension;
    // The range test relies on the order of the dimension constants, and it runs before any record
    // is touched or GL name created.
    if (dimension < kTexDim2D || dimension > kTexDimCubeArray)
        return;
    TextureGLES* record = TextureIdMapGLES::Query(texture.m_ID);
    if (record == nullptr)
        return;
    // Sampler settings may arrive before the first upload. The name and target made here are kept
    // by PrepareUploadTarget, which only fills them in while the name is 0, so the dimension given
    // here must match the later upload.
    if (record->name == 0)
    {
        record->name = m_Api.CreateTextureName();
        record->target = GetTextureTargetForDimensionGLES(dimension);
    }
    // Texture parameters are set on whatever is bound to the target, so the bind must come first.
    // Handing back the sampler key that unit 0 already holds keeps that unit's sampler choice.
    m_State.BindTexture(record->name, record->target, 0, m_State.textureUnits[0].samplerKey);
    GfxSamplerDescGLES desc;
    desc.filter = sampler.filter;
    desc.wrapU = sampler.wrapU;
    desc.wrapV = sampler.wrapV;
    desc.wrapW = sampler.wrapW;
    desc.anisotropy = sampler.anisoLevel;
    desc.mipBias = sampler.mipBias;
    desc.hasMipmaps = sampler.hasMipMaps != 0;
    desc.compareMode = sampler.compareMode;
    m_Api.SetTextureSamplerState(record->format, record->target, desc, 1);
}

// Adopts a GL texture made elsewhere. Only the name and target are written; size, format and mip
// count stay as the record had them.
void GfxDeviceGLES::RegisterNativeTexture(TextureID texture, intptr_t nativeTexture, TextureDimension dim)
{
    TextureGLES* record = TextureIdMapGLES::GetOrCreate(texture.m_ID);
    if (record == nullptr)
        return;
    record->name = uint32_t(nativeTexture);
    record->target = m_Api.QueryTextureTarget(dim, record->name);
}

// Drops the bindings and the record but does not delete the GL texture, which belongs to whoever
// registered it. The name is read from the record, so Remove comes last.
void GfxDeviceGLES::UnregisterNativeTexture(TextureID texture)
{
    TextureGLES* record = TextureIdMapGLES::Query(texture.m_ID);
    if (record == nullptr)
        return;
    m_State.ForgetTexture(record->name);
    m_Api.UnbindTexture(record->name);
    TextureIdMapGLES::Remove(texture.m_ID);
}

// ---------------------------------------------------------------------------------
// Uploads

TextureGLES* GfxDeviceGLES::PrepareUploadTarget(TextureID texture, uint32_t target)
{
    // Common start of the uploads: yields a record that has a GL name, or null when no record can
    // be made, in which case callers skip the upload.
    TextureGLES* record = TextureIdMapGLES::GetOrCreate(texture.m_ID);
    if (record == nullptr)
        return nullptr;
    // The target argument counts only for a record without a name. An existing texture keeps its
    // target, because GL fixes it at the first bind.
    if (record->name == 0)
    {
        record->name = m_Api.CreateTextureName();
        record->target = target;
    }
    if (GetGraphicsCaps().needsFinishBeforeFirstUpload && !s_FlushedBeforeUpload)
    {
        s_FlushedBeforeUpload = true;
        m_Api.Submit(1);
    }
    m_Writes.RecordUse(record->writeEpoch, kBarrierTextureUpdate);
    return record;
}

// Defines every layer and mip of a texture and updates its record. In the source, each layer holds
// its mips tightly packed, largest first, and layers start layerStride bytes apart. A 4x4 RGBA8
// layer with three mips takes 64 + 16 + 4 = 84 bytes. Null data still defines the levels, without
// contents. The result is false only when no sampleable format is found.
bool GfxDeviceGLES::UploadTextureGLES(TextureGLES* texture, GraphicsFormat format, const uint8_t* data,
                                      size_t layerStride, int width, int height, int depth, int mipCount)
{
    m_State.BindTexture(texture->name, texture->target, 0, m_State.textureUnits[0].samplerKey);
    const int dimension = m_Api.translate().GetTextureDimension(texture->target);
    // Differs from the requested format when that one cannot be sampled as it is; the texels are
    // then converted on the CPU, level by level.
    const GraphicsFormat uploadFormat = GetGraphicsCaps().GetCompatibleFormat(format, kUsageSample);
    // Leaves before the record or its storage changes, so a failed upload keeps the previous
    // description.
    if (uploadFormat == kFormatNone)
    {
        LogPrintf("No supported upload format found for format %s (%d)\n", GetGraphicsFormatString(format).c_str(),
                  int(format));
        return false;
    }
    // Immutable storage cannot change shape: a new shape takes a new GL texture.
    const bool layered = dimension == kTexDim2DArray || dimension == kTexDimCubeArray;
    // Array textures always take immutable storage; the other dimensions do so only when the
    // format is flagged for it.
    const bool immutable =
        layered || (m_Api.translate().GetFormatDesc(uploadFormat).flags & kGLFormatFlagImmutableStorage) != 0;
    // Must agree with the depth stored in the record further down, where a cube counts as 6, or an
    // unchanged cube would look like a new shape.
    const uint32_t depthOrLayers = dimension == kTexDimCUBE ? 6 : uint32_t(std::max(depth, 1));
    if (immutable && (texture->format != uint32_t(uploadFormat) || texture->width != uint32_t(width) ||
                      texture->height != uint32_t(height) || texture->depth != depthOrLayers ||
                      texture->mipCount != uint32_t(std::max(mipCount, 1))))
    {
        // A differing record does not prove that storage exists: a first upload differs too, yet
        // its name is still empty. GL is asked, and only a texture with fixed storage is replaced.
        GLint hasStorage = 0;
        m_Api.BindTexture(0, texture->name, texture->target);
        m_Api.gl.glGetTexParameteriv(texture->target, GL_TEXTURE_IMMUTABLE_FORMAT, &hasStorage);
        if (hasStorage)
        {
            // The cached bindings are dropped before the delete because GL may hand out the same
            // name again, and a stale entry would then pass for the new texture. After the swap, a
            // name obtained earlier from GetNativeTexturePointer no longer refers to this texture.
            m_State.ForgetTexture(texture->name);
            m_Api.DeleteTexture(texture->name);
            texture->name = m_Api.CreateTextureName();
            m_State.BindTexture(texture->name, texture->target, 0, m_State.textureUnits[0].samplerKey);
        }
    }
    // The swizzle describes the channels of the requested format, so it is set only when the
    // texels go up in that format. It applies to the bound texture, hence after any replacement
    // above.
    if (uploadFormat == format && GetGraphicsCapsGLES().hasTextureSwizzle && !Is16BitPackedFormat(format))
        m_Api.SetTextureSwizzle(texture->target, GetGraphicsFormatDesc(format).swizzle);
    // The record keeps the format that GL really holds, not the one asked for; copies compare
    // block sizes through it.
    texture->format = uploadFormat;
    texture->width = uint32_t(width);
    texture->height = uint32_t(height);
    texture->depth = uint32_t(std::max(depth, 1));
    if (IsCompressedFormat(format) && uploadFormat != format)
        WarnFormatDecompressed(format);
    // The count that comes back replaces the requested one and bounds the mip loop below. A cube
    // passes depth 1 since its target already implies six faces.
    if (immutable)
        mipCount = m_Api.CreateTexture(texture->name, texture->target, uploadFormat, mipCount, 1, width, height,
                                       dimension == kTexDimCUBE ? 1 : std::max(depth, 1));
    texture->mipCount = uint32_t(std::max(mipCount, 1));
    if (dimension == kTexDimCUBE)
        texture->depth = 6;
    // Layers keep their number at every mip, while the depth of a 3D texture halves. A cube gives
    // 6 layers of depth 1, an array of 8 gives 8 layers of depth 1, and a 3D texture of depth 8
    // gives one layer whose mips are 8, 4, 2 and 1 deep.
    const int layers = dimension == kTexDimCUBE ? 6 : (layered ? std::max(depth, 1) : 1);
    const int levelDepth = layered ? 1 : std::max(depth, 1);

    // Sized for mip 0, the largest level, and reused for every smaller level and each layer.
    std::vector<uint8_t> converted;
    if (uploadFormat != format)
        converted.resize(size_t(ComputeTextureSize(width, height, uploadFormat) * uint64_t(levelDepth)));
    for (int layer = 0; layer < layers; ++layer)
    {
        // Callers with a single layer pass a stride of 0. Null data must stay null here, since
        // adding an offset would make it look like real texels.
        const uint8_t* source = data ? data + size_t(layer) * layerStride : nullptr;
        for (int mip = 0; mip < int(texture->mipCount); ++mip)
        {
            const int w = std::max(width >> mip, 1), h = std::max(height >> mip, 1), d = std::max(levelDepth >> mip, 1);
            // Measured in the caller's format even when converting, because the source pointer
            // advances by this amount.
            const uint64_t sourceSize = ComputeTextureSize(w, h, format) * uint64_t(d);
            const uint8_t* upload = source;
            uint64_t uploadSize = sourceSize;
            if (uploadFormat != format && source != nullptr)
            {
                // A failed conversion uploads zeros, so the level is still defined and does not
                // show texels left over from the previous one.
                if (!ConvertImage(format, source, uploadFormat, converted.data(), ComputeRowBytes(w, uploadFormat), w,
                                  h, d))
                    std::fill(converted.begin(), converted.end(), uint8_t(0));
                upload = converted.data();
                uploadSize = ComputeTextureSize(w, h, uploadFormat) * uint64_t(d);
            }
            // Faces and array elements are addressed by the layer argument; only a 3D texture
            // passes a depth above 1.
            m_Api.UploadTextureImage(texture->name, texture->target, layer, uploadFormat, mip, w, h,
                                     dimension == kTexDim3D ? d : 1, uint32_t(uploadSize), upload);
            if (source != nullptr)
                source += sourceSize;
        }
    }
    return true;
}

void GfxDeviceGLES::UploadTexture2D(TextureID texture, TextureDimension dim, const uint8_t* pixels, size_t size,
                                    int width, int height, GraphicsFormat format, int mipCount, uint32_t uploadFlags)
{
    // One layer, so no stride is needed. The target follows the given dimension instead of being
    // fixed to GL_TEXTURE_2D.
    if (TextureGLES* record = PrepareUploadTarget(texture, GetTextureTargetForDimensionGLES(dim)))
        UploadTextureGLES(record, format, pixels, 0, width, height, 1, mipCount);
}

void GfxDeviceGLES::UploadTextureSubData2D(TextureID texture, const uint8_t* pixels, size_t size, int mip, int x, int y,
                                           int width, int height, GraphicsFormat format)
{
    // Writes into a level that must already exist: neither size nor format in the record is
    // changed here.
    TextureGLES* record = PrepareUploadTarget(texture, GL_TEXTURE_2D);
    if (record == nullptr)
        return;
    m_State.BindTexture(record->name, GL_TEXTURE_2D, 0, m_State.textureUnits[0].samplerKey);
    // The same lookup as in a full upload, so a given format maps to what the storage was created
    // with.
    const GraphicsFormat uploadFormat = GetGraphicsCaps().GetCompatibleFormat(format, kUsageSample);
    if (uploadFormat == kFormatNone)
        return;
    if (uploadFormat == format)
    {
        m_Api.UploadTextureSubImage(record->name, GL_TEXTURE_2D, format, mip, x, y, 0, width, height, 1,
                                    uint32_t(ComputeTextureSize(width, height, format)), pixels);
        return;
    }
    std::vector<uint8_t> converted(size_t(ComputeTextureSize(width, height, uploadFormat)));
    // On a failed conversion the old texels stay, unlike a full upload, which writes zeros.
    if (!ConvertImage(format, pixels, uploadFormat, converted.data(), ComputeRowBytes(width, uploadFormat), width,
                      height, 1))
        return;
    m_Api.UploadTextureSubImage(record->name, GL_TEXTURE_2D, uploadFormat, mip, x, y, 0, width, height, 1,
                                uint32_t(converted.size()), converted.data());
}

// faceDataSize is the distance between faces and so covers a face's whole mip chain. With edge 4,
// RGBA8 and three mips it is 84, and face 2 starts at byte 168.
void GfxDeviceGLES::UploadTextureCube(TextureID texture, const uint8_t* pixels, size_t faceDataSize, int edge,
                                      GraphicsFormat format, int mipCount, uint32_t uploadFlags)
{
    if (TextureGLES* record = PrepareUploadTarget(texture, GL_TEXTURE_CUBE_MAP))
        UploadTextureGLES(record, format, pixels, faceDataSize, edge, edge, 1, mipCount);
}

void GfxDeviceGLES::UploadTexture3D(TextureID texture, const uint8_t* pixels, size_t size, int width, int height,
                                    int depth, GraphicsFormat format, int mipCount, uint32_t uploadFlags)
{
    // The depth slices are not layers: each mip holds all its slices in one block, so the stride
    // is 0.
    if (TextureGLES* record = PrepareUploadTarget(texture, GL_TEXTURE_3D))
        UploadTextureGLES(record, format, pixels, 0, width, height, depth, mipCount);
}

void GfxDeviceGLES::UploadTexture2DArray(TextureID texture, const uint8_t* pixels, size_t elementSize, int width,
                                         int height, int depth, GraphicsFormat format, int mipCount,
                                         uint32_t uploadFlags)
{
    // elementSize is the distance from one array element to the next, mips included.
    if (TextureGLES* record = PrepareUploadTarget(texture, GL_TEXTURE_2D_ARRAY))
        UploadTextureGLES(record, format, pixels, elementSize, width, height, depth, mipCount);
}

void GfxDeviceGLES::UploadTextureCubeArray(TextureID texture, const uint8_t* pixels, size_t elementSize, int edge,
                                           int count, GraphicsFormat format, int mipCount, uint32_t uploadFlags)
{
    // GL counts a cube array in faces, so 2 cubes become 12 layers. Face 2 of cube 1 is layer 8
    // and starts at 8 * elementSize, which makes elementSize the stride of one face, not of one
    // cube.
    if (TextureGLES* record = PrepareUploadTarget(texture, GL_TEXTURE_CUBE_MAP_ARRAY))
        UploadTextureGLES(record, format, pixels, elementSize, edge, edge, count * 6, mipCount);
}

void GfxDeviceGLES::DeleteTexture(TextureID texture)
{
    TextureGLES* record = TextureIdMapGLES::Query(texture.m_ID);
    if (record == nullptr)
        return;
    // The tile layout goes with the texture; otherwise a later texture with the same ID would be
    // taken for a sparse one.
    SparseTextures().erase(texture.m_ID);
    m_State.ForgetTexture(record->name);
    // Both names are copied out first, because the record must not be read after Remove.
    uint32_t name = record->name, view = record->viewName;
    TextureIdMapGLES::Remove(texture.m_ID);
    m_Api.DeleteTexture(name);
    // The view is a separate GL texture with its own name, so it needs its own forget and delete;
    // 0 means there is none.
    if (view != 0)
    {
        m_State.ForgetTexture(view);
        m_Api.DeleteTexture(view);
    }
}

void GfxDeviceGLES::GenerateMips(RenderSurfaceHandle surface)
{
    if (surface.object == nullptr)
        return;
    const TextureGLES* record = TextureIdMapGLES::Query(surface.object->textureID.m_ID);
    if (record != nullptr && record->name != 0 && record->target != kTextureExternalOES)
        m_Api.GenerateMipmap(record->name, record->target);
}

// ---------------------------------------------------------------------------------
// Copies

namespace
{
    // Both records exist with GL names and their formats share one block size; else the
    // error names what is missing.
    bool CheckCopyTextureGLES(const ApiGLES& api, const TextureGLES* src, const TextureGLES* dst)
    {
        // A record can exist before its GL texture does, so a name of 0 counts as missing too.
        if (src == nullptr || src->name == 0)
        {
            ErrorString("Graphics.CopyTexture could not find source GL texture object. Maybe it is a RenderTexture "
                        "that is not created yet?");
            return false;
        }
        if (dst == nullptr || dst->name == 0)
        {
            ErrorString("Graphics.CopyTexture could not find destination GL texture object. Maybe it is a "
                        "RenderTexture that is not created yet?");
            return false;
        }
        // Equal block sizes are enough; the formats themselves may differ. RGBA8 and a single
        // 32-bit float both take 4 bytes and pass, while a format with 16-byte blocks fails
        // against either.
        const uint32_t srcBlock = GetBlockSize(GraphicsFormat(src->format));
        const uint32_t dstBlock = GetBlockSize(GraphicsFormat(dst->format));
        if (srcBlock != dstBlock)
        {
            ErrorStringFormat("Graphics.CopyTexture can only copy between same texture format groups (OpenGL internal "
                              "formats: src=%i, blockSize=%i ; dst=%i, blockSize=%i)",
                              int(api.translate().GetFormatDesc(src->format).internalFormat), int(srcBlock),
                              int(api.translate().GetFormatDesc(dst->format).internalFormat), int(dstBlock));
            return false;
        }
        return true;
    }
} // namespace

void GfxDeviceGLES::CopyTexture(TextureID source, TextureID destination)
{
    const TextureGLES* src = TextureIdMapGLES::Query(source.m_ID);
    const TextureGLES* dst = TextureIdMapGLES::Query(destination.m_ID);
    if (!CheckCopyTextureGLES(m_Api, src, dst))
        return;
    // The record's depth means slices for a 3D texture and layers otherwise, so it goes into a
    // different argument. A 3D texture of depth 8 copies as 1 layer of depth 8, a cube as 6 layers
    // of depth 1. The extents come from the source.
    if (dst->target == GL_TEXTURE_3D)
        m_Api.CopyTextureImage(src->name, src->target, 0, 0, 0, 0, dst->name, dst->target, 0, 0, 0, 0, 1,
                               int(src->mipCount), int(src->width), int(src->height), int(src->depth));
    else
        m_Api.CopyTextureImage(src->name, src->target, 0, 0, 0, 0, dst->name, dst->target, 0, 0, 0, 0, int(src->depth),
                               int(src->mipCount), int(src->width), int(src->height), 1);
}

void GfxDeviceGLES::CopyTextureElement(TextureID source, int sourceElement, int sourceMip, TextureID destination,
                                       int destinationElement, int destinationMip)
{
    const TextureGLES* src = TextureIdMapGLES::Query(source.m_ID);
    const TextureGLES* dst = TextureIdMapGLES::Query(destination.m_ID);
    if (!CheckCopyTextureGLES(m_Api, src, dst))
        return;
    // Copies one whole mip of one element, with its size derived from the source mip: width 256 at
    // mip 3 gives 32, and the lower bound of 1 covers the smallest levels.
    m_Api.CopyTextureImage(src->name, src->target, sourceMip, 0, 0, sourceElement, dst->name, dst->target,
                           destinationMip, 0, 0, destinationElement, 1, 1, std::max(int(src->width) >> sourceMip, 1),
                           std::max(int(src->height) >> sourceMip, 1), 1);
}

void GfxDeviceGLES::CopyTextureRegion(TextureID source, int sourceElement, int sourceMip, int sourceX, int sourceY,
                                      int width, int height, TextureID destination, int destinationElement,
                                      int destinationMip, int destinationX, int destinationY)
{
    const TextureGLES* src = TextureIdMapGLES::Query(source.m_ID);
    const TextureGLES* dst = TextureIdMapGLES::Query(destination.m_ID);
    if (!CheckCopyTextureGLES(m_Api, src, dst))
        return;
    // Offsets and size are in texels of the chosen mips and are passed on without clipping, so the
    // caller keeps them within both levels.
    m_Api.CopyTextureImage(src->name, src->target, sourceMip, sourceX, sourceY, sourceElement, dst->name, dst->target,
                           destinationMip, destinationX, destinationY, destinationElement, 1, 1, width, height, 1);
}

// ---------------------------------------------------------------------------------
// Sparse textures

uint64_t GfxDeviceGLES::CreateSparseTexture(TextureID texture, int width, int height, GraphicsFormat format,
                                            int mipCount)
{
    // Removed up front so that a failed creation leaves no old layout behind; tile updates for
    // this ID then do nothing.
    SparseTextures().erase(texture.m_ID);
    TextureGLES* record = TextureIdMapGLES::GetOrCreateNamed(m_Api, GL_TEXTURE_2D, texture.m_ID);
    // Failure is reported as a 1x1 tile, packed like a real result.
    if (record == nullptr)
        return uint64_t(1) | (uint64_t(1) << 32);
    record->format = format;
    record->width = uint32_t(width);
    record->height = uint32_t(height);
    record->depth = 1;
    record->mipCount = uint32_t(std::max(mipCount, 1));
    // CreateSparseTexture is given a target and no name, so it works on the bound texture and the
    // bind has to come first.
    TextureBinding binding;
    binding.texture = texture;
    SetTextures(kShaderFragment, 1, &binding);
    int tileWidth = 1, tileHeight = 1, levels = 0;
    if (!GetGraphicsCaps().hasSparseTextures ||
        !m_Api.CreateSparseTexture(GL_TEXTURE_2D, format, mipCount, width, height, tileWidth, tileHeight, levels))
        return uint64_t(1) | (uint64_t(1) << 32);
    SparseTextures()[texture.m_ID] = SparseRecordGLES{width, height, tileWidth, tileHeight, levels, uint32_t(format)};
    // Tile width sits in the low 32 bits and height in the high 32 bits: a 128x64 tile returns 128
    // | (64 << 32).
    return uint64_t(uint32_t(tileWidth)) | (uint64_t(uint32_t(tileHeight)) << 32);
}

void GfxDeviceGLES::UpdateSparseTextureTile(TextureID texture, int tileX, int tileY, int mip, const uint8_t* data)
{
    auto it = SparseTextures().find(texture.m_ID);
    if (it == SparseTextures().end())
        return;
    const SparseRecordGLES& s = it->second;
    TextureBinding binding;
    binding.texture = texture;
    SetTextures(kShaderFragment, 1, &binding);
    // Data commits the tile's memory and null releases it. The commit must precede the upload,
    // which would otherwise have no storage to land in. Mips from sparseLevels on are not
    // committed per tile and go straight to the upload.
    if (mip < s.sparseLevels)
        m_Api.TexPageCommitment(GL_TEXTURE_2D, mip, tileX * s.tileWidth, tileY * s.tileHeight, 0, s.tileWidth,
                                s.tileHeight, 1, data != nullptr);
    if (data != nullptr)
    {
        const TextureGLES* record = TextureIdMapGLES::Query(texture.m_ID);
        // Small mips can be smaller than a tile: a 1024 wide texture at mip 4 is 64 texels wide,
        // so a 128 wide tile uploads only 64.
        const int w = std::min(s.tileWidth, std::max(1, s.width >> mip));
        const int h = std::min(s.tileHeight, std::max(1, s.height >> mip));
        if (record != nullptr)
            m_Api.UploadTextureSubImage(record->name, GL_TEXTURE_2D, s.format, mip, tileX * s.tileWidth,
                                        tileY * s.tileHeight, 0, w, h, 1,
                                        uint32_t(ComputeTextureSize(w, h, GraphicsFormat(s.format))), data);
    }
}

// ---------------------------------------------------------------------------------
// Read-back and grabs

bool GfxDeviceGLES::ReadbackTexture(int x, int y, int width, int height, uint8_t* destination)
{
    // Rows are written as RGBA8, width * 4 bytes apart, so the destination must hold width *
    // height * 4 bytes: 512 for 16x8.
    if (destination == nullptr || width <= 0 || height <= 0)
        return false;
    FrameBufferGLES& fb = GetCurrentFrameBuffer();
    fb.PrepareForDraw();
    return fb.ReadPixels(kFormatRGBA8_UNorm, destination, width * 4, x, y, width, height, 0, 0);
}

bool GfxDeviceGLES::ReadbackImage(ImageReference& image, int x, int y, int width, int height, int destinationX,
                                  int destinationY)
{
    uint8_t* pixels = image.GetImageData();
    const GraphicsFormat format = GetTextureGraphicsFormat(image.GetFormat(), 0);
    // Rejecting offsets outside the image guarantees that the clipping below leaves at least one
    // column and one row. An image 100 wide with destinationX 90 takes 10 columns of a 32 wide
    // request.
    if (pixels == nullptr || format == kFormatNone || width <= 0 || height <= 0 || destinationX < 0 ||
        destinationY < 0 || destinationX >= image.GetWidth() || destinationY >= image.GetHeight())
        return false;
    // Only what fits in the image is read.
    width = std::min(width, image.GetWidth() - destinationX);
    height = std::min(height, image.GetHeight() - destinationY);
    FrameBufferGLES& fb = GetCurrentFrameBuffer();
    fb.PrepareForDraw();
    // Reads in the image's own format and row pitch, so the pixels need no conversion afterwards.
    return fb.ReadPixels(format, pixels, image.GetRowBytes(), x, y, width, height, destinationX, destinationY);
}

void GfxDeviceGLES::GrabIntoRenderTexture(RenderSurfaceHandle surface, RenderSurfaceHandle resolveSurface, int x, int y,
                                          int width, int height)
{
    // A back buffer surface is skipped, as the grab needs a texture to write to.
    if (surface.object == nullptr || surface.object->backBuffer)
        return;
    FrameBufferGLES& fb = GetCurrentFrameBuffer();
    fb.PrepareForDraw();
    fb.GrabIntoTexture(surface.object->textureID, x, y, width, height);
}

// ---------------------------------------------------------------------------------
// Names and native pointers

void GfxDeviceGLES::SetTextureName(TextureID texture, const char* name)
{
    if (const TextureGLES* record = TextureIdMapGLES::Query(texture.m_ID))
        m_Api.SetObjectLabel(kObjectTexture, record->name, name);
}

void GfxDeviceGLES::SetBufferName(GfxBuffer* buffer, const char* name)
{
    // The cast is unchecked: buffers given to this device must be BufferGLES objects.
    if (buffer != nullptr)
        m_Api.SetObjectLabel(kObjectBuffer, static_cast<BufferGLES*>(buffer)->GetNativeName(), name);
}

void GfxDeviceGLES::SetGpuProgramName(GpuProgram* program, const char* name)
{
    // The kind is tested before the downcast, so programs of other kinds are ignored.
    if (program != nullptr && program->GetKind() == kGpuProgramKindGLSL)
        static_cast<GlslGpuProgramGLES*>(program)->SetProgramName(name);
}

intptr_t GfxDeviceGLES::GetNativeTexturePointer(TextureID texture)
{
    const TextureGLES* record = TextureIdMapGLES::Query(texture.m_ID);
    // The pointer is really the GL name as an integer; 0, which GL never gives to a created
    // texture, stands for an unknown ID.
    return record ? intptr_t(record->name) : 0;
}

void* GfxDeviceGLES::GetNativeBufferPointer(GfxBuffer* buffer)
{
    // The GL name travels in the pointer's bits, so the result must be cast back to an integer and
    // never dereferenced.
    return buffer ? reinterpret_cast<void*>(uintptr_t(static_cast<BufferGLES*>(buffer)->GetNativeName())) : nullptr;
}

// Lets a plugin supply texels for level 0 in two calls: the first asks for a data pointer, the
// second ends the update. The block has two layouts chosen by its first byte; in both, the part
// the plugin sees starts at byte 8 with the data pointer.
void GfxDeviceGLES::IssuePluginCustomTextureUpdate(GfxPluginEventAndDataFunc callback, void* updateRecord)
{
    if (callback == nullptr || updateRecord == nullptr)
        return;
    uint8_t* block = static_cast<uint8_t*>(updateRecord);
    const bool second = block[0] != 0;
    uint32_t id = 0;
    // The second layout keeps the ID at byte 16 and the first at byte 20, and the four description
    // fields follow it: from 28 in the second, from 24 in the first. memcpy avoids any demand on
    // the block's alignment.
    std::memcpy(&id, block + (second ? 16 : 20), 4);
    TextureGLES* record = TextureIdMapGLES::Query(id);
    if (record == nullptr)
        return;
    const uint32_t format = record->format, width = record->width, height = record->height;
    const uint32_t bytesPerPixel = GetBlockSize(GraphicsFormat(format));
    std::memcpy(block + (second ? 28 : 24), &format, 4);
    std::memcpy(block + (second ? 32 : 28), &width, 4);
    std::memcpy(block + (second ? 36 : 32), &height, 4);
    std::memcpy(block + (second ? 40 : 36), &bytesPerPixel, 4);
    // Cleared before the call, so a non-null pointer afterwards can only come from the plugin.
    void* data = nullptr;
    std::memcpy(block + 8, &data, sizeof(data));
    callback(second ? 9 : 7, block + 8);
    std::memcpy(&data, block + 8, sizeof(data));
    // The texels go up unconverted, so the plugin must deliver a full, tightly packed level 0 in
    // the record's format.
    if (data != nullptr)
        m_Api.UploadTextureSubImage(record->name, record->target, format, 0, 0, 0, 0, int(width), int(height), 1,
                                    uint32_t(ComputeTextureSize(int(width), int(height), GraphicsFormat(format))),
                                    data);
    // Sent even when no data came, so each opening call has its closing one. The plugin's memory
    // must stay valid until here, as the upload reads it just before.
    callback(second ? 10 : 8, block + 8);
}
