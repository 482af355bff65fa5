/*
 * Keeps a 2D texture as a reference-counted block of pixels in CPU memory and as one or two device
 * images, and moves data between them. Creation, raw loading and deserialisation fill the block,
 * the pixel methods read or change it, and UploadTexture converts it to a size the device accepts
 * and hands it over, dropping the CPU copy when the texture is not readable. Textures whose pixels
 * lie in a stream reach the device through an asynchronous request instead. The block can have
 * other holders, so code that writes pixels unshares it first. Pixel edits made here do not reach
 * the device until Apply or another upload runs.
 */
#include "Runtime/Graphics/Texture2D.h"

#include "Runtime/Core/Services/GraphicsServices.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/AsyncTextureUpload.h"
#include "Runtime/Graphics/CrunchCompression.h"
#include "Runtime/GfxDevice/Formats/DecompressImage.h"
#include "Runtime/GfxDevice/Formats/Image.h"
#include "Runtime/GfxDevice/Formats/ImageMipMap.h"
#include "Runtime/GfxDevice/Formats/ImagePixels.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Utilities/Word.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

// Defined here, below the streaming that fills it, so that the textures it serves link without it.
KOLVI_SERVICE(TextureStreamingService, NullTextureStreamingService, Subsystem::kTextureServices)

#define TextureErrorFormat(instanceID, ...)                                                                            \
    PostFormattedLogEntry(KOLVI_LOG_FILE, __LINE__, kLogMessageFlagError, (instanceID), __VA_ARGS__)

namespace
{
    // The streaming manager lives as long as the class: made at its initialisation, gone
    // at its cleanup.
    void InitializeTexture2DClass()
    {
        TextureStreamingService::Get().StartStreaming();
    }

    void CleanupTexture2DClass()
    {
        TextureStreamingService::Get().StopStreaming();
    }
} // namespace

IMPLEMENT_REGISTER_CLASS_WITH_CALLBACKS(Texture2D, "Texture2D", "Core", 28, &InitializeTexture2DClass, nullptr,
                                        &CleanupTexture2DClass)
IMPLEMENT_OBJECT_SERIALIZE(Texture2D)

namespace
{
    // A power of two has a single bit set, so clearing the lowest bit leaves zero: 64 & 63 is 0,
    // while 96 & 95 is 64. Zero would pass that test too, hence the check on the sign.
    bool IsPositivePowerOfTwo(int value)
    {
        return value > 0 && (value & (value - 1)) == 0;
    }

    // Smallest power of two not below the value: 100 gives 128 and 64 stays 64. Zero and negative
    // sizes give 0.
    int NextPowerOfTwo(int value)
    {
        if (value <= 0)
            return 0;
        int result = 1;
        // The second condition ends the loop at 1 << 30, since one more shift would overflow a
        // signed int. Larger values therefore get 1 << 30, which is below them.
        while (result < value && result < (1 << 30))
            result <<= 1;
        return result;
    }

    // Integer division drops the remainder, so 5 with a multiple of 4 becomes (5 + 3) / 4 * 4 = 8,
    // and 8 stays 8. The multiple must not be zero.
    int RoundUpToMultiple(int value, int multiple)
    {
        return (value + multiple - 1) / multiple * multiple;
    }

    void LogOnce(const char* message, int instanceID)
    {
        LogStringOnce(message, kLogMessageFlagError, instanceID, KOLVI_LOG_FILE, __LINE__);
    }
} // namespace

void Texture2D::RegisterClass()
{
    static bool s_Registered = false;
    if (s_Registered)
        return;
    // Set before the base class registers, so a call that comes back here during registration
    // returns at once.
    s_Registered = true;
    Texture::RegisterClass();
    RegisterClass_Texture2D();
}

Texture2D::Texture2D(MemLabelId label, ObjectCreationMode mode) : Super(label, mode)
{
    // Starts set before there is a size to judge. InitTextureInternal and Transfer work it out
    // again from the real width and height.
    m_Texture2DFlags = kPowerOfTwoData;
    SetOnDevice(false);
    // Reserved early, so that a padded copy has an ID to be uploaded under if the size turns out
    // to need one. MainThreadCleanup gives it back.
    if (HasGfxDevice())
        m_UnscaledTexID = GetRealGfxDevice().CreateTextureID();
}

Texture2D::~Texture2D()
{
    // Destroyed without its cleanup (tests, shutdown): the streaming manager must not keep it.
    TextureStreamingService::Get().RemoveTexture(*this);
    ReleaseTextureData();
    UnloadDeviceTextures();
}

// Textures made under the cache label keep their pixels under it too; the others charge theirs to
// the general texture label.
MemLabelId Texture2D::GetDataLabel() const
{
    return GetMemoryLabel() == kMemTextureCache ? kMemTextureCache : kMemTexture;
}

// Gives up this texture's reference only; other holders keep the block alive. The pointer is
// cleared so that a second call, as from the destructor after an earlier release, does nothing.
void Texture2D::ReleaseTextureData()
{
    if (m_SharedData != nullptr)
        m_SharedData->Release();
    m_SharedData = nullptr;
}

// Either sign is enough: the format itself, or the creation flag set by InitTexture and by
// Transfer.
bool Texture2D::IsCrunched() const
{
    return IsCompressedCrunchTextureFormat(GetTextureFormat()) || (m_CreationFlags & kTextureCreationCrunched) != 0;
}

// The block's format wins over m_TextureFormat while a block exists. Code that needs an answer for
// a new format must therefore take the block away first, as InitTexture and Transfer do. Without a
// block, -1 means no format has been set and reads as ARGB32.
TextureFormat Texture2D::GetTextureFormat() const
{
    if (m_SharedData != nullptr)
        return m_SharedData->GetFormat();
    return m_TextureFormat == -1 ? kTexFormatARGB32 : TextureFormat(m_TextureFormat);
}

// Rounds up to whole format blocks first, then to a power of two when a mip chain meets a device
// without full npot support. With blocks of 4, a side of 130 becomes 132, and 256 with such a
// chain. The result depends on GetTextureFormat, so the format must be in place before the call.
int Texture2D::RoundToDeviceSize(int size, bool mipChain) const
{
    const int block = GetTextureFormatBlockSize(GetTextureFormat());
    int rounded = size;
    // Computed in 64 bits because adding block - 1 to a size near INT32_MAX would overflow an int.
    if (block > 1 && size > 0)
        rounded = int(std::min<int64_t>((int64_t(size) + block - 1) / block * block, INT32_MAX));
    if (mipChain && GetGraphicsCaps().npotSupport != 2 && rounded > 0)
        rounded = NextPowerOfTwo(rounded);
    return rounded;
}

// At support level 1 a size that is not a power of two is refused just when the texture has mips.
bool Texture2D::IsNPOTAllowed() const
{
    return !(GetGraphicsCaps().npotSupport == 1 && HasMipMap());
}

// The second ID holds an image only while kHasPaddedCopy is set; otherwise the main image already
// has the unscaled texels.
TextureID Texture2D::GetUnscaledTextureID() const
{
    return (m_Texture2DFlags & kHasPaddedCopy) != 0 ? m_UnscaledTexID : m_TexID;
}

// With a padded copy the texel size follows the data, not the device image: a 100 wide texture
// scaled to 128 answers 1/100.
Vector2f Texture2D::GetTexelSize() const
{
    if ((m_Texture2DFlags & kHasPaddedCopy) != 0 && m_Width > 0 && m_Height > 0)
        return Vector2f(1.0f / float(m_Width), 1.0f / float(m_Height));
    return m_TexelSize;
}

// Counts the CPU pixels alone, so a texture whose block was dropped after its upload reports 0.
size_t Texture2D::GetRuntimeMemorySize() const
{
    return m_SharedData != nullptr ? size_t(m_SharedData->GetImagesSize()) : 0;
}

// Derived from the data size and not from m_MipCount, so a texture holding part of its chain still
// gets the count of the whole chain.
int Texture2D::CountDataMipmaps() const
{
    return HasMipMap() ? CalculateMipMapCount3D(m_Width, m_Height, 1) : 1;
}

// ---- Creation ----

bool Texture2D::InitTexture(int width, int height, TextureFormat format, uint32_t flags, int imageCount, int mipCount,
                            intptr_t nativeTexture, int nativeDimension)
{
    // The checks come before any lasting change: a refused call leaves the texture with its former
    // size, format and pixels.
    if (width < 0 || height < 0 || width > kMaxTextureSide || height > kMaxTextureSide)
    {
        ErrorStringObject("Texture has out of range width / height", GetInstanceID());
        return false;
    }
    if (!IsValidTextureFormat(format))
    {
        TextureErrorFormat(GetInstanceID(), "Invalid texture format (%d) for Texture2D", int(format));
        return false;
    }
    // For this range of formats a valid number is not enough; the device is asked as well.
    if (int(format) >= 15 && int(format) <= 22 &&
        !GetGraphicsCaps().IsFormatSupported(GetTextureGraphicsFormat(format, 0), 0, 0))
    {
        TextureErrorFormat(GetInstanceID(), "TextureFormat %d is not supported on this platform", int(format));
        return false;
    }
    // Has to be refused here, because the count is cast to an unsigned 64-bit value below and a
    // negative one would become huge.
    if (imageCount < 0)
        return false;
    // The mip count the texture will have (that of the rounded size when derived); the
    // format decides the block rounding. The image size is computed for that count, so the
    // stored header always matches its data.
    const int32_t savedFormat = m_TextureFormat;
    // RoundToDeviceSize takes its block size from GetTextureFormat, which prefers the block's
    // format. The old block is hidden and the new format put in place for the calculation, and
    // both are restored before anything can fail.
    SharedTextureData* savedData = m_SharedData;
    m_SharedData = nullptr;
    m_TextureFormat = format;
    const bool mipChain = (flags & kTextureCreationMipChain) != 0;
    const int fullChain =
        CalculateMipMapCount3D(RoundToDeviceSize(width, mipChain), RoundToDeviceSize(height, mipChain), 1);
    // A count below 1 asks for the default: the whole chain of the rounded size when mips are
    // wanted, otherwise one level.
    if (mipCount < 1)
        mipCount =
            mipChain ? CalculateMipMapCount3D(RoundToDeviceSize(width, true), RoundToDeviceSize(height, true), 1) : 1;
    m_TextureFormat = savedFormat;
    m_SharedData = savedData;
    // Same rule as in InitTextureInternal, so the size checked here is the size of what gets
    // created. With a full chain of 9 levels, a request for 4 stays 4, while a request for 12
    // falls back to a single level and not to 9.
    const int finalMipCount = mipCount <= fullChain ? std::max(mipCount, 1) : 1;

    // Stays 0 for crunched textures, as the length of their stream does not follow from the
    // dimensions. LoadRawTextureData supplies it later.
    uint64_t imageSize = 0;
    if (IsCompressedCrunchTextureFormat(format) || (flags & kTextureCreationCrunched) != 0)
    {
        flags |= kTextureCreationCrunched;
    }
    else
    {
        // Every level the texture has gets storage, whichever way the count was given.
        bool ok = TryCalculateImageMipMapSize(width, height, format, finalMipCount, imageSize);
        // Bytes for all the images plus the tail the format needs. Both this and the size of one
        // image must fit a signed 32-bit value.
        uint64_t total = 0;
        // Sizes are kept as 32-bit values by the stored form.
        if (!ok || !TryMultiplyAdd(imageSize, uint64_t(imageCount), GetTextureDataTailBytes(format), total) ||
            imageSize > uint64_t(INT32_MAX) || total > uint64_t(INT32_MAX))
            return false;
    }
    // The pixels belong to a texture made elsewhere, so its handle is tied to m_TexID and no CPU
    // block is allocated. A later UploadTexture then warns instead of uploading.
    if (nativeTexture != 0)
    {
        if (HasGfxDevice())
            GetGfxDevice().RegisterNativeTexture(m_TexID, nativeTexture, TextureDimension(nativeDimension));
        flags |= kTextureCreationNoCPUData;
    }
    // Swapped after the size check, so the texture and its block carry the crunched format from
    // the start.
    if ((flags & kTextureCreationCrunched) != 0)
        format = GetCrunchedFormat(format);
    InitTextureInternal(width, height, format, imageSize, flags, imageCount, mipCount);
    return true;
}

bool Texture2D::InitTextureFromGraphicsFormat(int width, int height, GraphicsFormat format, uint32_t flags,
                                              int imageCount, int mipCount, intptr_t nativeTexture, int nativeDimension)
{
    // An unknown graphics format is mapped as kFormatNone, which leaves the decision to refuse it
    // to the format check in InitTexture.
    const GraphicsFormat checked = IsValidGraphicsFormat(format) ? format : kFormatNone;
    const TextureFormat textureFormat = TextureFormat(GetGraphicsFormatTextureFormat(checked));
    if (!InitTexture(width, height, textureFormat, flags, imageCount, mipCount, nativeTexture, nativeDimension))
        return false;
    // Stored after the texture exists, so a refused creation does not change the colour space.
    SetStoredColorSpaceNoDirty(IsSRGBFormat(checked) ? 1 : 0);
    return true;
}

// Rebuilds the texture's state without checking its arguments; callers do that. The order matters:
// the old block goes first and the new format is stored before any rounding, because
// RoundToDeviceSize reads the format through GetTextureFormat. The mip count must be settled
// before the block is created with it.
void Texture2D::InitTextureInternal(int width, int height, TextureFormat format, uint64_t imageSize, uint32_t flags,
                                    int imageCount, int mipCount)
{
    // Taken out of streaming while the size, format and mip count change, and added back at the
    // end with the new values.
    TextureStreamingService::Get().RemoveTexture(*this);
    ReleaseTextureData();
    // Has to run before the new flags are stored, since UnloadDeviceTextures recognises a native
    // texture by the old ones.
    if ((flags & kTextureCreationKeepDeviceTexture) == 0)
        UnloadDeviceTextures();
    m_CreationFlags = flags;
    m_TextureDimension = kTexDim2D;
    m_Width = width;
    m_Height = height;
    m_TextureFormat = format;
    // The field is 32 bits wide. InitTexture refuses larger plain images, but a crunched stream
    // arrives with a length given by the caller, so it is clamped.
    m_CompleteImageSize = int32_t(std::min<uint64_t>(imageSize, INT32_MAX));
    m_ImageCount = imageCount;
    const bool mipChain = (flags & kTextureCreationMipChain) != 0;
    m_GLWidth = RoundToDeviceSize(width, mipChain);
    m_GLHeight = RoundToDeviceSize(height, mipChain);
    const int fullChain = CalculateMipMapCount3D(m_GLWidth, m_GLHeight, 1);
    // A count beyond the full chain keeps this single level; a count below 1 asks for the whole
    // chain.
    m_MipCount = 1;
    if (mipCount < 1)
        m_MipCount = std::max(fullChain, 1);
    else if (mipCount <= fullChain)
        m_MipCount = mipCount;
    // Without CPU data m_SharedData stays null, which the pixel methods and RebuildMipMap take as
    // nothing to work on.
    if ((flags & kTextureCreationNoCPUData) == 0)
    {
        // An uninitialised block skips the fill, which suits callers that overwrite all the pixels
        // before reading them.
        const uint16_t storage = (flags & kTextureCreationUninitialized) != 0 ? SharedTextureData::kAllocateStorage
                                                                              : SharedTextureData::kAllocateAndFill;
        m_SharedData = SharedTextureData::Create(GetDataLabel(), width, height, format, imageSize, imageCount,
                                                 m_MipCount, storage);
    }
    // A side of zero gets a texel size of 1 in place of a division by zero.
    m_TexelSize =
        Vector2f(m_GLWidth > 0 ? 1.0f / float(m_GLWidth) : 1.0f, m_GLHeight > 0 ? 1.0f / float(m_GLHeight) : 1.0f);
    // Judged by the data size, not the rounded device size: 100x64 clears the flag even when the
    // device image is 128x64.
    m_Texture2DFlags = uint8_t((m_Texture2DFlags & ~kPowerOfTwoData) |
                               (IsPositivePowerOfTwo(width) && IsPositivePowerOfTwo(height) ? kPowerOfTwoData : 0));
    TextureStreamingService::Get().AddTexture(*this);
}

void Texture2D::Reset()
{
    // Leaves the streaming service before the streaming settings and the index go back to their
    // defaults.
    TextureStreamingService::Get().RemoveTexture(*this);
    Super::Reset();
    m_TextureSettings = GLTextureSettings();
    m_StreamingMipmaps = false;
    m_StreamingMipmapsPriority = 0;
    m_StreamingIndex = -1;
}

// ---- Sharing ----

void Texture2D::UnshareTextureData()
{
    if (m_SharedData == nullptr || m_SharedData->GetRefCount() == 1)
        return;
    SharedTextureData* copy = SharedTextureData::Clone(*m_SharedData);
    m_SharedData->Release();
    m_SharedData = copy;
}

// The pointer is borrowed: the texture still owns the block, and the caller must not release it.
// It is null when the texture has no CPU data.
SharedTextureData* Texture2D::GetWritableImageData()
{
    UnshareTextureData();
    return m_SharedData;
}

// The caller receives a reference of its own and must release it. While it is held, writes through
// this texture go to a clone, so the block obtained here stays as it was.
SharedTextureData* Texture2D::AcquireSharedTextureData() const
{
    if (m_SharedData != nullptr)
        m_SharedData->Retain();
    return m_SharedData;
}

bool Texture2D::SetSharedTextureData(SharedTextureData* data)
{
    // Layouts are compared when both blocks exist. An empty texture accepts a block of any layout,
    // and null simply drops the current one.
    if (m_SharedData != nullptr && data != nullptr && !m_SharedData->HasSameLayout(*data))
        return false;
    // Retained before the old block is released: if both are the same block, releasing first could
    // destroy it.
    if (data != nullptr)
        data->Retain();
    ReleaseTextureData();
    m_SharedData = data;
    return true;
}

// The view can be written through, so the block is unshared and the change counted before it is
// handed out, even if the request then fails. The view points into the block and must not be used
// after the block is replaced or released.
bool Texture2D::GetImageReference(ImageReference& out, int imageIndex, int mip)
{
    if (m_SharedData == nullptr)
        return false;
    UnshareTextureData();
    IncrementUpdateCount();
    return m_SharedData->GetImageReference(out, imageIndex, mip);
}

// ---- CPU operations ----

void Texture2D::Apply(bool updateMipmaps, bool makeNoLongerReadable)
{
    // Marked before the upload, because UploadTexture looks at m_IsReadable to decide whether the
    // CPU block outlives it.
    if (makeNoLongerReadable)
        MarkNoLongerReadable();
    // Mips of compressed formats cannot be rebuilt from level 0, so the levels already in the
    // block go up as they are.
    if (IsAnyCompressedTextureFormat(GetTextureFormat()) || !updateMipmaps)
        UpdateImageDataDontTouchMipmap();
    else
        UpdateImageData();
}

// Creates the texture afresh with one image; the old pixels are neither scaled nor kept. Nothing
// is uploaded here, so the caller fills the new block and then calls Apply.
bool Texture2D::Resize(int width, int height, TextureFormat format, bool mipChain)
{
    if (!IsReadable())
    {
        ErrorStringObject("Texture is not readable.", GetInstanceID());
        return false;
    }
    if (IsAnyCompressedTextureFormat(format))
    {
        ErrorStringObject("Can't resize to a compressed texture format", GetInstanceID());
        return false;
    }
    return InitTexture(width, height, format, mipChain ? kTextureCreationMipChain : kTextureCreationNone, 1, -1, 0,
                       kTexDim2D);
}

// Fills the first image of the block with all its levels. Too few bytes are refused, extra bytes
// are ignored, and the device sees the result after the next upload.
bool Texture2D::LoadRawTextureData(const uint8_t* bytes, size_t length)
{
    // Nothing to load into without a data block (a texture without CPU data).
    if (m_SharedData == nullptr || bytes == nullptr)
        return false;
    if (IsCrunched())
    {
        // The length of a crunched stream is known only now, so the block is created again with
        // that many bytes. The format and mip count are read from the old block before it is
        // released.
        InitTextureInternal(m_Width, m_Height, GetTextureFormat(), length, kTextureCreationCrunched, 1,
                            m_SharedData->GetMipCount());
        if (m_SharedData == nullptr)
            return false;
    }
    const uint64_t imageSize = m_SharedData->GetImageSize();
    // Checked against the input and the storage: the first keeps the copy from reading past the
    // caller's bytes, the second from writing past a block that has less storage than its header
    // says.
    if (imageSize > length || imageSize > m_SharedData->GetDataSize())
        return false;
    UnshareTextureData();
    std::memcpy(m_SharedData->GetData(), bytes, size_t(imageSize));
    return true;
}

void Texture2D::RebuildMipMap()
{
    // A texture without a data block has no level 0 to rebuild from.
    if (m_SharedData == nullptr)
        return;
    // Nothing to do when no chain was asked for at creation and none exists now.
    if ((m_CreationFlags & kTextureCreationMipChain) == 0 && !HasMipMap())
        return;
    if (IsAnyCompressedTextureFormat(GetTextureFormat()))
    {
        ErrorStringObject("Rebuilding mipmaps of compressed textures is not supported", GetInstanceID());
        return;
    }
    // Level 0 is read and the smaller levels written in place, so a shared block must be cloned
    // first. The reference below is taken after that, when m_SharedData no longer changes.
    UnshareTextureData();
    SharedTextureData& data = *m_SharedData;
    const uint64_t chain = CalculateImageMipMapSize(m_Width, m_Height, data.GetFormat(), m_MipCount);
    for (int image = 0; image < data.GetImageCount(); ++image)
    {
        // Images lie one after another: with 1000 bytes per image, the third starts at 2000. The
        // offset is compared with the data size before being subtracted from it, as the unsigned
        // difference would otherwise wrap round to a huge value.
        const uint64_t offset = data.GetImageSize() * uint64_t(image);
        // Never write past the storage, whatever the header says.
        if (!data.HasStorage() || offset > data.GetDataSize() || chain > data.GetDataSize() - offset)
            return;
        CreateMipMap(data.GetData() + offset, m_Width, m_Height, 1, m_MipCount, data.GetFormat());
    }
}

// Only reads the block, so it does not unshare it and other holders are unaffected.
bool Texture2D::ExtractImage(ImageReference& image, int blitMode, bool pickMip, int imageIndex) const
{
    if (m_SharedData == nullptr)
    {
        ErrorStringObject("Texture is not accessible.", GetInstanceID());
        return false;
    }
    return m_SharedData->ExtractImage(image, blitMode, pickMip, imageIndex);
}

// ---- Device residency ----

void Texture2D::UpdateImageData()
{
    // Must come before the upload, or the device would get the new level 0 with stale smaller
    // levels.
    RebuildMipMap();
    UploadTexture(false);
}

void Texture2D::UpdateImageDataDontTouchMipmap()
{
    UploadTexture(false);
}

namespace
{
    // A block of the device size for `format` (crunched formats become their block formats),
    // with a whole mip chain when the texture has mips.
    SharedTextureData* CreateDeviceSizedBlock(TextureFormat format, int width, int height, bool mips, int imageCount)
    {
        // The result belongs to the caller. Its level count comes from the device size, not from
        // the source, so a source with part of its chain still gets a block with room for all
        // levels.
        format = GetUncrunchedFormat(format);
        int mipCount = 1;
        uint64_t imageSize;
        if (mips)
        {
            mipCount = CalculateMipMapCount3D(width, height, 1);
            imageSize = CalculateCompleteImageSize(width, height, format);
        }
        else
            imageSize = CalculateImageSize(width, height, format);
        return SharedTextureData::Create(kMemTexture, width, height, format, imageSize, imageCount, mipCount,
                                         SharedTextureData::kAllocateAndFill);
    }
} // namespace

// Consumes one reference to the source. For the always-padded usage, main is the padded block and
// the source itself passes on as the second image. Otherwise main is a copy stretched to the
// device size, the second image is the padded one, and the source is released. On a device size of
// 128x64, a 100x60 source fills all of the scaled block but only a 100x60 corner of the padded
// one.
void Texture2D::ConvertDataForDevice(SharedTextureData* source, int deviceWidth, int deviceHeight, bool mips,
                                     bool alwaysPadded, SharedTextureData*& main, SharedTextureData*& padded)
{
    main = padded = nullptr;
    if (source == nullptr)
        return;
    const TextureFormat format = source->GetFormat();
    const int images = source->GetImageCount();
    SharedTextureData* paddedBlock = CreateDeviceSizedBlock(format, deviceWidth, deviceHeight, mips, images);
    if (paddedBlock != nullptr)
    {
        for (int image = 0; image < paddedBlock->GetImageCount(); ++image)
            for (int mip = 0; mip < paddedBlock->GetMipCount(); ++mip)
                SharedTextureData::ExtractImageInto(*source, *paddedBlock, image, mip, true, false);
    }
    // If the padded block could not be made, main is null here, and UploadTexture still releases
    // the source through the second pointer.
    if (alwaysPadded)
    {
        main = paddedBlock;
        padded = source;
        return;
    }
    // Stretching works on single texels, which block-compressed data does not offer, so compressed
    // sources are scaled into RGBA32. The padded block keeps the block format.
    SharedTextureData* scaled = CreateDeviceSizedBlock(IsAnyCompressedTextureFormat(format) ? kTexFormatRGBA32 : format,
                                                       deviceWidth, deviceHeight, mips, images);
    if (scaled != nullptr)
    {
        for (int image = 0; image < scaled->GetImageCount(); ++image)
            for (int mip = 0; mip < scaled->GetMipCount(); ++mip)
                SharedTextureData::ExtractImageInto(*source, *scaled, image, mip, false, true);
    }
    source->Release();
    main = scaled;
    padded = paddedBlock;
}

// Leaves main and padded with a reference each, which UploadTexture must hand on or release. Both
// keep the null they came in with when crunched data does not decode.
void Texture2D::PrepareUploadImages(SharedTextureData*& main, SharedTextureData*& padded)
{
    if (m_TextureDimension == kTexDimAny)
        m_TextureDimension = kTexDim2D;
    const TextureFormat format = GetTextureFormat();
    const int block = GetTextureFormatBlockSize(format);
    // The data can go up as stored when both sides are whole blocks and the size is a power of two
    // or otherwise allowed. With blocks of 4, a width of 130 fails this because two texels are
    // left over.
    if (m_Width % block == 0 && m_Height % block == 0 && ((m_Texture2DFlags & kPowerOfTwoData) != 0 || IsNPOTAllowed()))
    {
        // Two references, one for each returned pointer: the first is given to the device with the
        // upload, the second is released or uploaded on its own.
        m_SharedData->Retain();
        m_SharedData->Retain();
        main = padded = m_SharedData;
        m_TexelSize = Vector2f(1.0f / float(std::max(m_Width, 1)), 1.0f / float(std::max(m_Height, 1)));
        return;
    }
    // Crunched data is a stream, not blocks: it is padded and scaled from its decoded
    // blocks, and data that does not decode is refused before anything is copied.
    SharedTextureData* source = IsCrunched() ? DecrunchedData() : m_SharedData;
    if (source == nullptr)
        return;
    // ConvertDataForDevice gives up one reference. A decoded block was made for this purpose and
    // brings its own; the texture's block needs an extra one, or the texture would lose its
    // pixels.
    if (source == m_SharedData)
        source->Retain();
    const bool mips = HasMipMap();
    ConvertDataForDevice(source, RoundToDeviceSize(m_Width, mips), RoundToDeviceSize(m_Height, mips), mips,
                         m_UsageMode == kTexUsageAlwaysPadded, main, padded);
}

// Returns a new block that the caller must release, or null after logging when the stream does not
// decode. The texture's own block stays crunched.
SharedTextureData* Texture2D::DecrunchedData() const
{
    const int images = std::max(m_SharedData->GetImageCount(), 1);
    const int mips = std::max(m_SharedData->GetMipCount(), 1);
    // The size and format go into DecompressCrunch describing the stream and come back describing
    // the decoded blocks. The error message therefore asks GetTextureFormat again for the stored
    // format.
    uint64_t size = m_SharedData->GetDataSize();
    TextureFormat format = GetTextureFormat();
    uint8_t* decoded =
        DecompressCrunch(m_SharedData->GetData(), size, format, mips, m_Width, m_Height, images, kMemTempAlloc, 0);
    if (decoded == nullptr)
    {
        ErrorStringObject(Format("Failed to decompress Crunch texture data (size %dx%d format %d mips %d)", m_Width,
                                 m_Height, int(GetTextureFormat()), mips)
                              .c_str(),
                          GetInstanceID());
        return nullptr;
    }
    // The decoded size covers all images, while the block is created from the size of one, hence
    // the division.
    SharedTextureData* block =
        SharedTextureData::Create(kMemTexture, m_Width, m_Height, format, size / uint64_t(images), images, mips,
                                  SharedTextureData::kAllocateStorage);
    if (block != nullptr && block->GetDataSize() >= size)
        std::memcpy(block->GetData(), decoded, size_t(size));
    // The temporary buffer is freed whether or not the block could be made and filled.
    KOLVI_FREE(kMemTempAlloc, decoded);
    return block;
}

// Sends the CPU block to the device under m_TexID, with a padded copy under m_UnscaledTexID when
// the sizes differ. Every return before the upload leaves the CPU data in place.
void Texture2D::UploadTexture(bool)
{
    if (m_SharedData == nullptr)
    {
        // A texture around an external pointer has no pixels by design, so it earns a warning; a
        // missing block in other textures is an error.
        if ((m_CreationFlags & kTextureCreationNoCPUData) != 0)
            WarningStringObject("You are trying to upload data for texture created with external texture pointer",
                                GetInstanceID());
        else
            ErrorStringObject("No texture data available to upload", GetInstanceID());
        return;
    }
    if (m_SharedData->GetWidth() == 0 || m_SharedData->GetHeight() == 0 || !HasGfxDevice())
        return;
    // A block can hold just a header, as for a streamed texture, and then has no bytes to send.
    if (!m_SharedData->HasStorage())
        return;
    SharedTextureData* main = nullptr;
    SharedTextureData* padded = nullptr;
    PrepareUploadImages(main, padded);
    // The conversion can fail after making the second image, so that one still has to be released.
    if (main == nullptr)
    {
        if (padded != nullptr)
            padded->Release();
        return;
    }
    // The padded block decides the size here, so the device size and texel size are taken from it.
    // They are not zero, because empty data has already returned.
    if (m_UsageMode == kTexUsageAlwaysPadded)
    {
        m_GLWidth = main->GetWidth();
        m_GLHeight = main->GetHeight();
        m_TexelSize = Vector2f(1.0f / float(m_GLWidth), 1.0f / float(m_GLHeight));
    }
    uint32_t flags = kUploadTextureDefault;
    if (m_IsReadable)
        flags |= kUploadTextureKeepReadable;
    if (IsCrunched())
        flags |= kUploadTextureCrunched;
    if ((m_CreationFlags & kTextureCreationUploadFlag3) != 0)
        flags |= kUploadTextureCreationFlag5;
    // Passes on the reference held by main, so main must not be used after this call.
    UploadImage(m_TexID, main, flags, true);
    SetOnDevice(true);
    // The second image is worth uploading only when the main one was stretched to another size. In
    // the other cases its reference is simply dropped.
    if (m_UsageMode != kTexUsageAlwaysPadded && (m_Width != m_GLWidth || m_Height != m_GLHeight) && padded != nullptr)
    {
        // From here on GetUnscaledTextureID answers with the second ID, and UnloadDeviceTextures
        // knows there is another image to delete.
        m_Texture2DFlags |= kHasPaddedCopy;
        UploadImage(m_UnscaledTexID, padded, kUploadTextureDefault, true);
    }
    else if (padded != nullptr)
        padded->Release();
    GetGfxDevice().SetTextureName(m_TexID, GetName());
    // The device now has the pixels. After this, CheckPixelAccess refuses reads, and
    // UploadToGfxDevice has to go back to disk.
    if (!m_IsReadable)
        ReleaseTextureData();
}

// Uploads one block under one ID and gives the caller's reference to the device, so a caller that
// still needs the block must hold another reference.
void Texture2D::UploadImage(TextureID id, SharedTextureData* image, uint32_t flags, bool registerID)
{
    GfxDevice& device = GetGfxDevice();
    int mipCount = image->GetMipCount();
    const GfxDeviceRenderer renderer = device.GetRenderer();
    // On these renderers, without a settable last mip level, the count follows from the image
    // size. The limit below then cuts it to the levels the block really holds.
    if ((renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x ||
         renderer == kGfxRendererOpenGLCore) &&
        !GetGraphicsCaps().hasMipMaxLevel)
        mipCount = HasMipMap() ? CalculateMipMapCount3D(image->GetWidth(), image->GetHeight(), 1) : 1;
    // The device reads only the levels present in the block.
    mipCount = std::min(mipCount, std::max(image->GetMipCount(), 1));
    TextureUploadInstruction instruction;
    instruction.textureID = id;
    instruction.data = image->GetData();
    // The smaller of what the header promises and what is stored, so the device is not told of
    // bytes that do not exist.
    instruction.dataSize = std::min<uint64_t>(image->GetImagesSize(), image->GetDataSize());
    instruction.width = image->GetWidth();
    instruction.height = image->GetHeight();
    instruction.mipCount = mipCount;
    instruction.format = image->GetFormat();
    instruction.forcedFallbackFormat = GetForcedFallbackFormat();
    instruction.uploadFlags = flags;
    instruction.usageMode = m_UsageMode;
    instruction.colorSpace = GetActiveTextureColorSpace();
    instruction.mipSkip = m_IgnoreMasterTextureLimit ? 0 : GetMasterTextureLimit();
    // Tells the upload that the block is larger than the picture in it, which happens just for the
    // always-padded usage.
    instruction.paddedData =
        (m_UsageMode == kTexUsageAlwaysPadded && (m_Width < image->GetWidth() || m_Height < image->GetHeight())) ? 1
                                                                                                                 : 0;
    instruction.downscaleFallback = GetDownscaleFallback() ? 1 : 0;
    UploadTexture2DFromInstruction(device, instruction);
    if (registerID)
        AddTextureIDMapping(id, this);
    // Judged by the block being uploaded and not by kPowerOfTwoData, which describes the data: a
    // 100 wide texture scaled to 128 is a power of two on the device.
    const bool npot = !(IsPositivePowerOfTwo(image->GetWidth()) && IsPositivePowerOfTwo(image->GetHeight()));
    m_TextureSettings.Apply(id, GetDimension(), image->GetMipCount() > 1, GetActiveTextureColorSpace(),
                            GetShadowSamplingMode(), npot);
    // The instruction points straight into the block's memory, so the release goes through the
    // device and comes after the upload has been issued.
    device.ReleaseSharedTextureData(image);
}

void Texture2D::ApplySettings()
{
    m_TextureSettings.InvalidateFilterForFormat(GetTextureFormat());
    const bool npot = (m_Texture2DFlags & kPowerOfTwoData) == 0;
    m_TextureSettings.Apply(m_TexID, GetDimension(), HasMipMap(), GetActiveTextureColorSpace(), GetShadowSamplingMode(),
                            npot);
    // The padded copy gets the same settings, or the two IDs of one texture would be sampled
    // differently.
    if ((m_Texture2DFlags & kHasPaddedCopy) != 0)
        m_TextureSettings.Apply(GetUnscaledTextureID(), GetDimension(), HasMipMap(), GetActiveTextureColorSpace(),
                                GetShadowSamplingMode(), npot);
}

void Texture2D::UnloadFromGfxDevice(bool forceUnloadAll)
{
    // Such a texture cannot be uploaded again, as UploadToGfxDevice returns early for it, so its
    // device image is kept unless the caller insists.
    if (m_MadeUnreadable && !forceUnloadAll)
        return;
    UnloadDeviceTextures();
}

// The on-device state and kHasPaddedCopy are cleared along with the images, so a repeated call, as
// from the destructor after MainThreadCleanup, does not delete them twice.
void Texture2D::UnloadDeviceTextures()
{
    if (!HasGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    // An external texture that was not marked as on the device is only detached from its ID and
    // not deleted, since it belongs to whoever made it.
    if (!IsOnDevice() && (m_CreationFlags & kTextureCreationNoCPUData) != 0 && m_TexID.IsValid())
        device.UnregisterNativeTexture(m_TexID);
    if (IsOnDevice())
    {
        if (m_TexID.IsValid())
            device.DeleteTexture(m_TexID);
        SetOnDevice(false);
    }
    if ((m_Texture2DFlags & kHasPaddedCopy) != 0)
    {
        if (m_UnscaledTexID.IsValid())
            device.DeleteTexture(m_UnscaledTexID);
        m_Texture2DFlags &= uint8_t(~kHasPaddedCopy);
    }
}

void Texture2D::UploadToGfxDevice()
{
    if (m_MadeUnreadable)
        return;
    // The CPU block was dropped after an earlier upload, so the pixels have to come from disk. A
    // readable texture without a block goes on to UploadTexture, which reports the missing data.
    if (m_SharedData == nullptr && !m_IsReadable)
    {
        ReloadFromDisk(nullptr, false);
        return;
    }
    UploadTexture(false);
}

// Answers whether the device image can be made again once lost: from the CPU block or from disk. A
// texture made unreadable at run time or wrapped around an external pointer has no such source.
bool Texture2D::IsReloadable() const
{
    if (m_MadeUnreadable || (m_CreationFlags & kTextureCreationNoCPUData) != 0)
        return false;
    if (m_SharedData != nullptr || m_IsReadable)
        return true;
    return HasDiskData();
}

void Texture2D::MainThreadCleanup()
{
    TextureStreamingService::Get().RemoveTexture(*this);
    // A pending upload still writes into this texture's IDs.
    WaitForAsyncUploadDone();
    UnloadDeviceTextures();
    // The mapping goes before the ID is freed; otherwise an ID handed out again could still lead
    // to this texture.
    RemoveTextureIDMapping(m_UnscaledTexID);
    if (m_UnscaledTexID.IsValid() && HasGfxDevice())
        GetRealGfxDevice().FreeTextureID(m_UnscaledTexID);
    // Cleared so that the destructor, which unloads once more, finds no valid second ID.
    m_UnscaledTexID = TextureID();
    Super::MainThreadCleanup();
}

void Texture2D::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Skips the registration with texture streaming as well as the upload, because
    // CompleteStreamedUpload does both.
    if ((mode & kDontUploadTextureOnAwake) != 0)
        return;
    // Called for textures without a stream too, since it registers them with streaming before
    // answering false. If a streamed load fails, the block has been released by then and no direct
    // upload follows.
    if (!CompleteStreamedUpload() && m_SharedData != nullptr)
        UploadTexture(false);
}

void Texture2D::AwakeFromLoadThreaded()
{
    Super::AwakeFromLoadThreaded();
    // A streamed texture starts at the level the streaming manager gives newcomers; the
    // manager records the same level when the texture registers on the main thread.
    int mip = 0;
    TextureStreamingService& streaming = TextureStreamingService::Get();
    // Limited to m_MipCount, so a texture with a short chain is not asked to skip more levels than
    // it has.
    if (m_StreamingMipmaps && m_MipCount > 1 && streaming.IsStreamingActive())
        mip = std::min(m_MipCount, streaming.GetInitialMipLevel());
    StartAsyncUpload(mip, true);
}

// Asks for the streamed pixels again at another level, where 0 is the full size and negative
// values count as 0. It is refused until the first load has finished and while another is pending,
// so two requests do not write to the same IDs.
bool Texture2D::RequestStreamedMipLevel(int mip)
{
    if (m_StreamData.path.empty() || !m_StreamHeaderAccepted || IsAsyncUploadPending() || m_UploadReady.load() == 0)
        return false;
    StartAsyncUpload(std::max(mip, 0), true);
    return m_UploadHandle.request != nullptr;
}

bool Texture2D::IsStreamedMipLoadComplete() const
{
    // The acquire load keeps the reads that follow from moving ahead of the flag.
    return m_UploadReady.load(std::memory_order_acquire) != 0 && !IsAsyncUploadPending();
}

bool Texture2D::FillAsyncUploadCommand(AsyncTextureUploadRequest& command, int mipSkip)
{
    // On the first load, the block shows that Transfer accepted the header. CompleteStreamedUpload
    // then releases that block, so later requests rely on m_StreamHeaderAccepted instead.
    if (GetDimension() != kTexDim2D || (m_SharedData == nullptr && !m_StreamHeaderAccepted))
        return false;
    m_StreamHeaderAccepted = true;
    command.format = GetTextureFormat();
    command.uploadWidth = m_Width;
    command.uploadHeight = m_Height;
    command.imageSize = uint64_t(m_CompleteImageSize < 0 ? 0 : m_CompleteImageSize);
    command.imageCount = m_ImageCount;
    command.hasMipMaps = HasMipMap();
    // Sizes the device cannot sample as stored are scaled (with a padded copy under the
    // unscaled ID) or, for the always-padded usage, padded: on the CPU after the read.
    const bool alwaysPadded = m_UsageMode == kTexUsageAlwaysPadded;
    // A 100x100 texture whose device size is 128x128 takes this path; one stored at its device
    // size goes up as read.
    command.convertOnCpu = alwaysPadded || m_GLWidth != m_Width || m_GLHeight != m_Height;
    if (command.convertOnCpu)
    {
        command.deviceWidth = m_GLWidth;
        command.deviceHeight = m_GLHeight;
        command.secondTextureID = m_UnscaledTexID;
        // Set now, before the copy exists, so that unloading the texture also deletes the image
        // under the second ID.
        if (!alwaysPadded)
            m_Texture2DFlags |= kHasPaddedCopy;
    }
    // As the direct upload: the data's texels, the padded image's for the always-padded usage.
    const int texelWidth = alwaysPadded ? m_GLWidth : m_Width;
    const int texelHeight = alwaysPadded ? m_GLHeight : m_Height;
    m_TexelSize =
        Vector2f(texelWidth > 0 ? 1.0f / float(texelWidth) : 1.0f, texelHeight > 0 ? 1.0f / float(texelHeight) : 1.0f);
    // Counts as on the device once the request is described, not once it completes. That is why
    // MainThreadCleanup waits for the pending upload before it unloads.
    SetOnDevice(true);
    return true;
}

bool Texture2D::CompleteStreamedUpload()
{
    // Streamed or not, every texture with a format is counted by texture streaming.
    if (m_TextureFormat != -1)
        TextureStreamingService::Get().AddTexture(*this);
    // No stream: the false answer makes AwakeFromLoad upload the CPU block directly.
    if (m_StreamData.path.empty())
        return false;
    // The second ID is mapped in the same cases in which FillAsyncUploadCommand asked for a scaled
    // image with a padded copy.
    if (m_UsageMode != kTexUsageAlwaysPadded && (m_Width != m_GLWidth || m_Height != m_GLHeight))
        AddTextureIDMapping(m_UnscaledTexID, this);
    const bool result = Texture::CompleteStreamedUpload();
    // The streamed pixels went straight to the device, so the block is dropped whatever the
    // result.
    ReleaseTextureData();
    return result;
}

// Uploads pixels owned by the caller without keeping a CPU copy. It is meant for textures without
// a block of their own and requires the exact size and format. An existing device image has its
// level 0 overwritten in place; otherwise an image with one level is created.
bool Texture2D::UploadFromImage(const ImageReference& image, uint32_t uploadFlags)
{
    if (m_SharedData != nullptr || image.GetWidth() != m_Width || image.GetHeight() != m_Height ||
        image.GetFormat() != GetTextureFormat() || image.GetImageData() == nullptr || !HasGfxDevice())
        return false;
    GfxDevice& device = GetGfxDevice();
    // Uses the row stride rather than the width, so padding at the end of rows is counted.
    const size_t size = size_t(image.GetHeight()) * size_t(image.GetRowBytes());
    if (IsOnDevice())
    {
        device.UploadTextureSubData2D(m_TexID, image.GetImageData(), size, 0, 0, 0, image.GetWidth(), image.GetHeight(),
                                      GetActiveGraphicsFormat(image.GetFormat()));
        return true;
    }
    TextureUploadInstruction instruction;
    instruction.textureID = m_TexID;
    instruction.data = image.GetImageData();
    instruction.dataSize = size;
    instruction.width = image.GetWidth();
    instruction.height = image.GetHeight();
    instruction.mipCount = 1;
    instruction.format = image.GetFormat();
    instruction.forcedFallbackFormat = GetForcedFallbackFormat();
    instruction.uploadFlags = uploadFlags;
    instruction.usageMode = 0;
    instruction.colorSpace = GetActiveTextureColorSpace();
    instruction.mipSkip = GetMasterTextureLimit();
    instruction.downscaleFallback = GetDownscaleFallback() ? 1 : 0;
    AddTextureIDMapping(m_TexID, this);
    UploadTexture2DFromInstruction(device, instruction);
    ApplySettings();
    SetOnDevice(true);
    return true;
}

// ---- Pixel access ----

bool Texture2D::CheckPixelAccess() const
{
    char message[512];
    if (m_SharedData != nullptr)
    {
        if (m_SharedData->GetWidth() != 0 && m_SharedData->GetHeight() != 0)
            return true;
        std::snprintf(message, sizeof(message), "Texture '%s' is degenerate (dimensions %dx%d)", GetName(),
                      m_SharedData->GetWidth(), m_SharedData->GetHeight());
    }
    else if (m_IsReadable)
        std::snprintf(message, sizeof(message), "Texture '%s' has no data", GetName());
    else
        std::snprintf(message, sizeof(message),
                      "Texture '%s' is not readable, the texture memory can not be accessed from scripts. You can "
                      "make the texture readable in the Texture Import Settings.",
                      GetName());
    LogOnce(message, GetInstanceID());
    return false;
}

bool Texture2D::CheckImageIndex(int image, const char* operation) const
{
    // Without a block the count is 0, so every index is refused.
    const int count = m_SharedData != nullptr ? m_SharedData->GetImageCount() : 0;
    if (image >= 0 && image < count)
        return true;
    TextureErrorFormat(GetInstanceID(), "%s called on an undefined image (valid values are 0 - %d", operation,
                       count - 1);
    return false;
}

bool Texture2D::CheckMip(int mip) const
{
    if (mip >= 0 && mip < m_MipCount)
        return true;
    ErrorStringObject("Invalid mip level", GetInstanceID());
    return false;
}

namespace
{
    // The pixels of one mip of one image, or an empty image when they are not in the storage.
    PixelImage MipPixels(const SharedTextureData& data, int image, int mip)
    {
        PixelImage out;
        // Limited to 31 because shifting an int by 32 or more is undefined. Smaller sides stop at
        // one texel: a 256x4 image has 32x1 at mip 3, as 4 >> 3 is 0.
        const int shift = std::min(std::max(mip, 0), 31);
        out.width = std::max(1, data.GetWidth() >> shift);
        out.height = std::max(1, data.GetHeight() >> shift);
        out.format = data.GetFormat();
        const uint64_t offset = data.GetImageSize() * uint64_t(image) + data.GetMipOffset(mip);
        const uint64_t bytes = CalculateImageSize(out.width, out.height, out.format);
        // The offset is compared first so that the unsigned subtraction cannot wrap. When the
        // level does not fit, the data pointer is left unset.
        if (data.HasStorage() && offset <= data.GetDataSize() && bytes <= data.GetDataSize() - offset)
            out.data = data.GetData() + offset;
        return out;
    }
} // namespace

// Changes one texel of level 0. Coordinates outside the image are clamped on axes whose wrap mode
// is not repeat, and wrapped on the others.
void Texture2D::SetPixel(int image, int x, int y, const ColorRGBAf& color)
{
    if (!CheckPixelAccess() || !CheckImageIndex(image, "SetPixel"))
        return;
    ImageReference view;
    if (GetImageReference(view, image, 0))
        SetImagePixel(view, x, y, m_TextureSettings.m_WrapU != kTexWrapRepeat,
                      m_TextureSettings.m_WrapV != kTexWrapRepeat, color);
    else if (IsAnyCompressedTextureFormat(GetTextureFormat()))
        TextureErrorFormat(GetInstanceID(), "Unsupported TextureFormat(%d) for SetPixel operations.",
                           int(GetTextureFormat()));
    else
        ErrorStringObject("Unable to retrieve image reference", GetInstanceID());
    IncrementUpdateCount();
}

void Texture2D::LogUndecodedPixels() const
{
    // A script reading a compressed texture every frame would repeat the refusal each time.
    char message[96];
    std::snprintf(message, sizeof(message), "Unsupported TextureFormat(%d) for GetPixel operations.",
                  int(GetTextureFormat()));
    LogOnce(message, GetInstanceID());
}

// Shared path of the two single-pixel reads. Plain formats go through get, which has no failure
// result; compressed ones go through read, which can fail to decode. White is returned for every
// refusal, so a caller cannot tell it from a white texel.
template <class Read, class Get>
ColorRGBAf Texture2D::ReadPixelOrWhite(int image, const char* operation, Read read, Get get) const
{
    const ColorRGBAf white(1.0f, 1.0f, 1.0f, 1.0f);
    if (!CheckPixelAccess() || !CheckImageIndex(image, operation))
        return white;
    const PixelImage pixels = MipPixels(*m_SharedData, image, 0);
    const bool clampU = m_TextureSettings.m_WrapU != kTexWrapRepeat;
    const bool clampV = m_TextureSettings.m_WrapV != kTexWrapRepeat;
    if (!IsAnyCompressedTextureFormat(pixels.format))
        return get(pixels, clampU, clampV);
    ColorRGBAf out = white;
    if (read(pixels, clampU, clampV, out))
        return out;
    LogUndecodedPixels();
    return white;
}

// The lambdas capture by reference, which holds because ReadPixelOrWhite calls them before it
// returns.
ColorRGBAf Texture2D::GetPixel(int image, int x, int y) const
{
    return ReadPixelOrWhite(
        image, "GetPixel",
        [&](const PixelImage& p, bool clampU, bool clampV, ColorRGBAf& out)
        { return ReadImagePixel(p, clampU, clampV, x, y, out); },
        [&](const PixelImage& p, bool clampU, bool clampV) { return GetImagePixel(p, clampU, clampV, x, y); });
}

// As GetPixel, but u and v are fractions of the image and neighbouring texels are blended.
ColorRGBAf Texture2D::GetPixelBilinear(int image, float u, float v) const
{
    return ReadPixelOrWhite(
        image, "GetPixelBilinear",
        [&](const PixelImage& p, bool clampU, bool clampV, ColorRGBAf& out)
        { return ReadImagePixelBilinear(p, clampU, clampV, u, v, out); },
        [&](const PixelImage& p, bool clampU, bool clampV) { return GetImagePixelBilinear(p, clampU, clampV, u, v); });
}

void Texture2D::SetPixels(int x, int y, int width, int height, const ColorRGBAf* colors, size_t length, int mip,
                          int image)
{
    // An empty rectangle is accepted silently, before the access checks, so it logs nothing even
    // on an unreadable texture.
    if (width == 0 || height == 0)
        return;
    if (!CheckPixelAccess() || !CheckMip(mip) || !CheckImageIndex(image, "SetPixels"))
        return;
    // Must come before MipPixels takes its pointer: unsharing may replace the block, and the write
    // would otherwise land in the one other holders see.
    UnshareTextureData();
    PixelImage pixels = MipPixels(*m_SharedData, image, mip);
    // PixelImage carries a const pointer because the read methods use it as well. The memory is
    // this texture's own unshared block, so casting the const away is valid.
    SetImagePixels(const_cast<uint8_t*>(pixels.data), pixels.width, pixels.height, pixels.format, x, y, width, height,
                   length, colors);
    IncrementUpdateCount();
}

bool Texture2D::GetPixels(int x, int y, int width, int height, int mip, ColorRGBAf* out, int image) const
{
    // Nothing to read counts as success, even when the texture is unreadable.
    if (width == 0 || height == 0)
        return true;
    if (!CheckPixelAccess() || !CheckMip(mip) || !CheckImageIndex(image, "GetPixels"))
        return false;
    return GetImagePixels(MipPixels(*m_SharedData, image, mip), x, y, width, height, out);
}

bool Texture2D::GetPixels32(int x, int y, int width, int height, int mip, ColorRGBA32* out, int image) const
{
    if (width == 0 || height == 0)
        return true;
    if (!CheckPixelAccess() || !CheckMip(mip) || !CheckImageIndex(image, "GetPixels"))
        return false;
    return GetImagePixels32(MipPixels(*m_SharedData, image, mip), x, y, width, height, out);
}

// Reads a whole level of the first image. Plain formats are converted by a blit into the caller's
// buffer; compressed ones give no image reference and are decoded from their blocks below.
bool Texture2D::GetPixels32(int mip, ColorRGBA32* out, size_t length) const
{
    if (m_SharedData == nullptr)
        return false;
    if (m_SharedData->GetWidth() == 0 || m_SharedData->GetHeight() == 0)
    {
        TextureErrorFormat(GetInstanceID(), "GetPixels32 called on a degenerate image (dimensions %dx%d)",
                           m_SharedData->GetWidth(), m_SharedData->GetHeight());
        return false;
    }
    ImageReference source;
    if (m_SharedData->GetImageReference(source, 0, mip))
    {
        const int w = source.GetWidth(), h = source.GetHeight();
        // The product is formed in size_t, as two large sides could overflow an int.
        if (length < size_t(w) * size_t(h))
        {
            TextureErrorFormat(GetInstanceID(),
                               "GetPixels32 failed: insufficent pixel buffer size (%d), must be at least %d x %d",
                               int(std::min<size_t>(length, INT32_MAX)), w, h);
            return false;
        }
        // Wraps the caller's buffer as an image of tightly packed rows, so the blit writes into it
        // directly with no copy in between.
        ImageReference destination(w, h, w * 4, kTexFormatRGBA32, out);
        destination.BlitImage(source, kBlitCopy);
        return true;
    }
    const TextureFormat format = m_SharedData->GetFormat();
    // An invalid mip also ends up here, because it gives no reference either, so the level is
    // checked before it is used in a shift.
    if (!IsAnyCompressedTextureFormat(format) || mip < 0 || mip >= std::max(m_SharedData->GetMipCount(), 1))
        return false;
    // Compressed mips are no smaller than one block.
    const int minimal = GetMinimalMipSize(format);
    const int shift = std::min(mip, 31);
    // With a minimal size of 4, level 7 of a 256 wide texture is 2 texels wide but is treated as
    // 4. The caller's buffer must have room for that enlarged size.
    const int w = std::max(m_SharedData->GetWidth() >> shift, minimal);
    const int h = std::max(m_SharedData->GetHeight() >> shift, minimal);
    if (length < size_t(w) * size_t(h))
    {
        TextureErrorFormat(GetInstanceID(),
                           "GetPixels32 failed: insufficent pixel buffer size (%d), must be at least %d x %d",
                           int(std::min<size_t>(length, INT32_MAX)), w, h);
        return false;
    }
    // Crunched data is a stream: its blocks come from a decrunched copy, released after the read.
    SharedTextureData* decrunched = nullptr;
    if (IsCrunched() && (decrunched = m_SharedData->Decrunch()) == nullptr)
        return false;
    const PixelImage blocks = MipPixels(decrunched != nullptr ? *decrunched : *m_SharedData, 0, mip);
    bool decoded = false;
    if (blocks.data != nullptr)
    {
        // The decoder writes whole blocks. With a minimal size of 4, a level 6 wide is decoded 8
        // wide, and the first 6 texels of each row are copied out.
        const int blockW = RoundUpToMultiple(w, minimal), blockH = RoundUpToMultiple(h, minimal);
        // Sides that are whole blocks already can be decoded straight into the caller's buffer.
        if (blockW == w && blockH == h)
            decoded = DecompressImage(blocks.format, kTexFormatRGBA32, w, h, blocks.data, w, h,
                                      reinterpret_cast<uint8_t*>(out));
        else
        {
            // Decoded whole blocks; the mip-sized corner is what the caller asked for.
            std::vector<ColorRGBA32> whole(size_t(blockW) * size_t(blockH));
            decoded = DecompressImage(blocks.format, kTexFormatRGBA32, w, h, blocks.data, blockW, blockH,
                                      reinterpret_cast<uint8_t*>(whole.data()));
            for (int row = 0; decoded && row < h; ++row)
                std::memcpy(out + size_t(row) * size_t(w), whole.data() + size_t(row) * size_t(blockW),
                            size_t(w) * sizeof(ColorRGBA32));
        }
    }
    // Released only after decoding, as the block pointer above points into this copy.
    if (decrunched != nullptr)
        decrunched->Release();
    if (!decoded)
        LogUndecodedPixels();
    return decoded;
}

// Replaces a whole level of the first image. The array must have exactly one colour per texel, so
// a 64x32 level takes 2048 and any other length is refused.
void Texture2D::SetAllPixels32(int mip, const ColorRGBA32* colors, size_t length)
{
    const GraphicsFormat format = GetGraphicsFormat();
    if (!IsFormatUsableForSetPixels32(format))
    {
        LogSetPixels32FormatError(format);
        return;
    }
    ImageReference destination;
    if (!GetImageReference(destination, 0, mip))
    {
        TextureErrorFormat(GetInstanceID(), "Invalid texture format (%d) for Texture2D::SetPixels32",
                           int(GetTextureFormat()));
        return;
    }
    const int w = destination.GetWidth(), h = destination.GetHeight();
    if (colors == nullptr || length != size_t(w) * size_t(h))
    {
        ErrorStringObject("SetPixels32 called with invalid number of pixels in the array", GetInstanceID());
        return;
    }
    // The const is cast away only because ImageReference takes a plain pointer; the blit reads
    // from this image.
    ImageReference source(w, h, w * 4, kTexFormatRGBA32, const_cast<ColorRGBA32*>(colors));
    destination.BlitImage(source, kBlitCopy);
}

void Texture2D::SetPixels32Block(int x, int y, int width, int height, const ColorRGBA32* colors, int mip)
{
    const GraphicsFormat format = GetGraphicsFormat();
    if (!IsFormatUsableForSetPixels32(format))
    {
        LogSetPixels32FormatError(format);
        return;
    }
    // An empty rectangle is no error, but a format that cannot be set has already been reported.
    if (width <= 0 || height <= 0)
        return;
    ImageReference destination;
    if (!GetImageReference(destination, 0, mip))
    {
        TextureErrorFormat(GetInstanceID(), "Invalid texture format (%d) for Texture2D::SetPixels32",
                           int(GetTextureFormat()));
        return;
    }
    // Summed in 64 bits so that a large x plus width cannot wrap past the test. A rectangle that
    // sticks out is refused, not clipped: x 60 with width 8 does not fit in 64.
    if (x < 0 || y < 0 || int64_t(x) + width > destination.GetWidth() ||
        int64_t(y) + height > destination.GetHeight() || colors == nullptr)
    {
        ErrorStringObject("SetPixels32 called with invalid number of pixels in the array", GetInstanceID());
        return;
    }
    // The colours are taken as rows packed to the rectangle's width, not to the texture's.
    ImageReference source(width, height, width * 4, kTexFormatRGBA32, const_cast<ColorRGBA32*>(colors));
    BlitImageAt(destination, x, y, source);
}

// Copies a rectangle of the active render target into level 0 of one image, clipped to both. The
// result stays in the CPU block until an upload.
void Texture2D::ReadPixels(int image, int sourceX, int sourceY, int width, int height, int destinationX,
                           int destinationY, uint32_t flags)
{
    if (destinationX < 0 || destinationY < 0 || destinationX >= m_Width || destinationY >= m_Height)
    {
        ErrorStringObject("Trying to read pixels out of bounds", GetInstanceID());
        return;
    }
    if (width < 0 || height < 0)
    {
        ErrorStringObject("Negative read pixels rectangle width|height", GetInstanceID());
        return;
    }
    if (!HasGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    // This is reported but does not stop the read.
    if (!device.IsInsideFrame() && device.IsActiveRenderTargetBackBuffer())
        ErrorStringObject("ReadPixels was called to read pixels from system frame buffer, while not inside drawing "
                          "frame.",
                          GetInstanceID());
    const int count = m_SharedData != nullptr ? m_SharedData->GetImageCount() : 0;
    if (image < 0 || image >= count)
    {
        TextureErrorFormat(GetInstanceID(), "ReadPixels called on undefined image %d (valid values are 0 - %d", image,
                           count - 1);
        return;
    }
    const GraphicsFormat format = GetActiveGraphicsFormat(GetTextureFormat());
    // Usage 9 is reading pixels back from a render target.
    if (!GetGraphicsCaps().IsFormatSupported(format, 9, 1))
    {
        TextureErrorFormat(GetInstanceID(),
                           "Texture2D: Unsupported texture format for ReadPixels (%s, %d). Use "
                           "SystemInfo.IsFormatSupported(format, FormatUsage.ReadPixels) to check supported formats",
                           GetGraphicsFormatString(format).c_str(), int(GetTextureFormat()));
        return;
    }
    ImageReference view;
    if (!GetImageReference(view, image, 0))
    {
        ErrorStringObject("Unable to retrieve image reference", GetInstanceID());
        return;
    }
    // A source that starts left of the target loses the missing part: x -10 with width 100 reads
    // 90 texels from 0. They are still written at the given destination, not shifted by 10.
    if (sourceX < 0)
        width += sourceX;
    if (sourceY < 0)
        height += sourceY;
    // Clipped to the room left in the texture: a destination of 200 in a 256 wide texture leaves
    // 56.
    width = std::min(width, m_Width - destinationX);
    height = std::min(height, m_Height - destinationY);
    // The source is clipped to the active target as well: a rectangle reaching past it read
    // pixels the target does not have (the screen's size stands for the back buffer).
    int targetWidth = 0, targetHeight = 0;
    if (RenderTexture* active = RenderTexture::GetActive(0))
    {
        targetWidth = active->GetDataWidth();
        targetHeight = active->GetDataHeight();
    }
    else if (ScreenManager* screen = GetScreenManagerPtr())
    {
        targetWidth = screen->GetWidth();
        targetHeight = screen->GetHeight();
    }
    // When neither an active target nor a screen gives a size, the rectangle is passed on without
    // this clipping.
    if (targetWidth > 0 && targetHeight > 0)
    {
        // With a target 640 wide, a source x of 600 and a width of 100, the read is cut to 40. A
        // source beyond the target gives a negative size, which the check below turns into no
        // read.
        const int fitWidth = std::min(width, targetWidth - std::max(sourceX, 0));
        const int fitHeight = std::min(height, targetHeight - std::max(sourceY, 0));
        if (fitWidth < width || fitHeight < height)
        {
            // One flag for the whole process, so a script that does this every frame, with any
            // number of textures, is warned about once.
            static bool s_Logged = false;
            if (!s_Logged)
            {
                s_Logged = true;
                WarningStringObject("ReadPixels: the rectangle reaches past the active render target; only the "
                                    "part inside it is read",
                                    GetInstanceID());
            }
            width = fitWidth;
            height = fitHeight;
        }
    }
    if (width <= 0 || height <= 0)
        return;
    device.ReadbackImage(view, std::max(sourceX, 0), std::max(sourceY, 0), width, height, destinationX, destinationY);
    // The low byte of the flags asks for a vertical flip. It is applied to the rectangle just
    // read, so the texels around it keep their place.
    if ((flags & 0xFF) != 0)
        view.ClipImage(destinationX, destinationY, width, height).FlipImageY();
    // The next byte asks for the smaller levels to follow the new level 0, which makes sense only
    // with a chain.
    if ((flags & 0xFF00) != 0 && ((m_CreationFlags & kTextureCreationMipChain) != 0 || HasMipMap()))
        RebuildMipMap();
}

// ---- Stored form ----

bool Texture2D::ValidateStoredHeader(int64_t storedBytes, uint64_t& imageSize) const
{
    // Taken from the member and not from GetTextureFormat, which would turn an unset -1 into a
    // valid format.
    const TextureFormat format = TextureFormat(m_TextureFormat);
    const char* problem = nullptr;
    if (m_Width < 0 || m_Height < 0 || m_Width > kMaxTextureSide || m_Height > kMaxTextureSide)
        problem = "out of range width / height";
    else if (!IsValidTextureFormat(format))
        problem = "an invalid texture format";
    else if (m_ImageCount < 0 || m_ImageCount > 6 || m_MipCount < 1 || m_MipCount > 32)
        problem = "an invalid image or mip count";
    else if (m_CompleteImageSize < 0)
        problem = "a negative image size";
    if (problem == nullptr)
    {
        imageSize = uint64_t(m_CompleteImageSize);
        // A crunched stream has no size that follows from its dimensions, so the comparison is
        // left out for it.
        if (!IsCompressedCrunchTextureFormat(format) && (m_CreationFlags & kTextureCreationCrunched) == 0)
        {
            uint64_t chain = 0;
            if (!TryCalculateImageMipMapSize(m_Width, m_Height, format, m_MipCount, chain) ||
                chain != uint64_t(m_CompleteImageSize))
                problem = "an image size that does not match its size, format and mip count";
        }
        // Six images of 1000 bytes must come with 6000. No stored bytes at all is accepted for a
        // texture that is not readable, as its pixels may lie in the stream. A negative count
        // becomes huge when cast and so does not match.
        uint64_t expected = 0;
        if (problem == nullptr && (!TryMultiplyAdd(imageSize, uint64_t(m_ImageCount), 0, expected) ||
                                   (storedBytes != 0 && uint64_t(storedBytes) != expected) ||
                                   (storedBytes == 0 && expected != 0 && m_IsReadable)))
            problem = "image data whose size does not match its header";
    }
    if (problem == nullptr)
        return true;
    TextureErrorFormat(GetInstanceID(), "Texture '%s' was stored with %s; it is loaded without pixels", GetName(),
                       problem);
    return false;
}

// Serialises in both directions. The sequence of the transfer calls is the stored layout, so it
// has to stay the same for reading and writing. On reading, the header goes into locals first, is
// then applied and checked, and decides whether the pixels that follow are kept.
template <class TransferFunction> void Texture2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    // A pass that remaps object references has no business with the header or the pixels, so it
    // ends here.
    if (transfer.IsRemapPPtrTransfer())
    {
        UnshareTextureData();
        SetStoredColorSpaceNoDirty(m_ColorSpace);
        return;
    }
    UnshareTextureData();
    // Writing takes the header from the data block (an empty texture stores zeros);
    // reading fills these and applies them below.
    const bool reading = transfer.IsReading();
    int32_t width = !reading && m_SharedData != nullptr ? m_SharedData->GetWidth() : 0;
    int32_t height = !reading && m_SharedData != nullptr ? m_SharedData->GetHeight() : 0;
    int32_t imageSize32 =
        !reading && m_SharedData != nullptr ? int32_t(std::min<uint64_t>(m_SharedData->GetImageSize(), INT32_MAX)) : 0;
    int32_t format = !reading && m_SharedData != nullptr ? int32_t(m_SharedData->GetFormat()) : 0;
    int32_t mipCount = !reading && m_SharedData != nullptr ? m_SharedData->GetMipCount() : 1;
    int32_t imageCount = !reading && m_SharedData != nullptr ? m_SharedData->GetImageCount() : 0;
    if (reading)
    {
        // The locals start from the current members, so a field absent from the stored data keeps
        // its present value.
        width = m_Width;
        height = m_Height;
        imageSize32 = m_CompleteImageSize;
        format = m_TextureFormat;
        mipCount = m_MipCount;
        imageCount = m_ImageCount;
    }
    transfer.Transfer(width, "m_Width", TransferMetaFlags(0x10));
    transfer.Transfer(height, "m_Height", TransferMetaFlags(0x10));
    transfer.Transfer(imageSize32, "m_CompleteImageSize", TransferMetaFlags(0x10));
    transfer.Transfer(format, "m_TextureFormat", TransferMetaFlags(0x1));
    transfer.Transfer(mipCount, "m_MipCount", TransferMetaFlags(0x10));
    // Older data has a flag for mips in place of a count. The count is then derived as the whole
    // chain of the rounded size, or 1.
    if (transfer.IsSafeBinaryRead() && transfer.StoredVersionAtMost(1) && !transfer.DidReadLastProperty())
    {
        bool mipMap = false;
        transfer.Transfer(mipMap, "m_MipMap");
        if (transfer.DidReadLastProperty())
        {
            // The same exchange as in InitTexture: the stored format has to be visible to
            // RoundToDeviceSize, and the current block must not hide it.
            const int32_t savedFormat = m_TextureFormat;
            m_TextureFormat = format;
            SharedTextureData* savedData = m_SharedData;
            m_SharedData = nullptr;
            mipCount =
                mipMap ? CalculateMipMapCount3D(RoundToDeviceSize(width, true), RoundToDeviceSize(height, true), 1) : 1;
            m_SharedData = savedData;
            m_TextureFormat = savedFormat;
        }
    }
    transfer.Transfer(m_IsReadable, "m_IsReadable");
    transfer.Transfer(m_StreamingMipmaps, "m_StreamingMipmaps", kAlignBytesFlag);
    transfer.Transfer(m_StreamingMipmapsPriority, "m_StreamingMipmapsPriority", kAlignBytesFlag);
    transfer.Transfer(imageCount, "m_ImageCount", TransferMetaFlags(0x10));
    transfer.Transfer(m_TextureDimension, "m_TextureDimension", TransferMetaFlags(0x1));
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");
    transfer.Transfer(m_UsageMode, "m_LightmapFormat");
    transfer.Transfer(m_ColorSpace, "m_ColorSpace");
    // Any positive stored value becomes 1 and everything else 0.
    m_ColorSpace = m_ColorSpace > 0 ? 1 : 0;

    // On writing, this is the size of the pixels about to follow, or 0 for a block without
    // storage.
    int32_t storedBytes = 0;
    if (!transfer.IsReading())
        storedBytes = m_SharedData != nullptr && m_SharedData->HasStorage()
                          ? int32_t(std::min<uint64_t>(m_SharedData->GetImagesSize(), INT32_MAX))
                          : 0;
    transfer.TransferTypelessDataSize(storedBytes, "image data");
    if (!transfer.IsReading())
    {
        transfer.TransferTypelessDataPayload(storedBytes, m_SharedData != nullptr ? m_SharedData->GetData() : nullptr);
        transfer.Transfer(m_StreamData, "m_StreamData");
        return;
    }

    // Reading: apply the header, then accept the pixels only when they match it.
    if (format >= 54 && format <= 59)
        format -= 6;
    // Stored before the check, because ValidateStoredHeader reads the members.
    m_Width = width;
    m_Height = height;
    m_CompleteImageSize = imageSize32;
    m_ImageCount = imageCount;
    m_TextureFormat = format;
    m_MipCount = mipCount;
    if (IsCompressedCrunchTextureFormat(TextureFormat(format)))
        m_CreationFlags |= kTextureCreationCrunched;
    // The old block must be gone before the rounding below, or its format would be used in place
    // of the one just read.
    ReleaseTextureData();
    UnloadDeviceTextures();
    // The stream data follows the pixels; read the pixels' place first.
    uint64_t imageSize = 0;
    // A texture stored without a data block comes back empty, without a message.
    const bool emptyHeader = width == 0 && height == 0 && imageCount == 0 && storedBytes == 0;
    const bool headerOk = !emptyHeader && ValidateStoredHeader(storedBytes, imageSize);
    // A texture with neither stored bytes nor a reason to be accessed gets a block with a header
    // but no memory. That is enough for FillAsyncUploadCommand to accept it.
    const bool wantStorage = m_IsReadable || (transfer.GetFlags() & 0x1000000) != 0 || storedBytes != 0;
    if (headerOk)
    {
        m_GLWidth = RoundToDeviceSize(m_Width, m_MipCount > 1);
        m_GLHeight = RoundToDeviceSize(m_Height, m_MipCount > 1);
        m_SharedData = SharedTextureData::Create(
            GetDataLabel(), m_Width, m_Height, TextureFormat(format), imageSize, m_ImageCount, m_MipCount,
            wantStorage ? SharedTextureData::kAllocateStorage : SharedTextureData::kNoStorage);
    }
    // Reached for an empty header, a refused one and a failed allocation alike. Zeroing the size
    // keeps the fields consistent with having no pixels.
    if (m_SharedData == nullptr || (wantStorage && !m_SharedData->HasStorage()))
    {
        // Loads empty: no pixels, no device image.
        ReleaseTextureData();
        m_Width = m_Height = 0;
        m_GLWidth = m_GLHeight = 0;
        m_ImageCount = 0;
        m_MipCount = 1;
        m_CompleteImageSize = 0;
    }
    m_TexelSize =
        Vector2f(m_GLWidth > 0 ? 1.0f / float(m_GLWidth) : 1.0f, m_GLHeight > 0 ? 1.0f / float(m_GLHeight) : 1.0f);
    m_Texture2DFlags = uint8_t((m_Texture2DFlags & ~kPowerOfTwoData) |
                               (IsPositivePowerOfTwo(m_Width) && IsPositivePowerOfTwo(m_Height) ? kPowerOfTwoData : 0));
    // The header check has matched storedBytes with the image size times the image count, so the
    // payload fits the storage just created.
    const bool readPixels = m_SharedData != nullptr && m_SharedData->HasStorage() && storedBytes > 0;
    // Called with null when the pixels are refused, so that the reader still moves past them and
    // finds m_StreamData in its place.
    transfer.TransferTypelessDataPayload(storedBytes, readPixels ? m_SharedData->GetData() : nullptr);
    // Data stored in the other byte order is corrected in place. The 16-bit formats swap pairs, so
    // 01 02 becomes 02 01; floats reverse four bytes, so 01 02 03 04 becomes 04 03 02 01. The loop
    // bounds leave an incomplete last value untouched.
    if (readPixels && transfer.ConvertEndianess())
    {
        uint8_t* p = m_SharedData->GetData();
        const size_t n = size_t(storedBytes);
        if (format == kTexFormatBGRA4444 || format == kTexFormatRGB565 || format == kTexFormatRGBA4444)
            for (size_t i = 0; i + 1 < n; i += 2)
                std::swap(p[i], p[i + 1]);
        else if (format == kTexFormatARGBFloat)
            for (size_t i = 0; i + 3 < n; i += 4)
            {
                std::swap(p[i], p[i + 3]);
                std::swap(p[i + 1], p[i + 2]);
            }
    }
    transfer.Transfer(m_StreamData, "m_StreamData");
}

// Cubemap builds on these.
INSTANTIATE_TEMPLATE_TRANSFER(Texture2D)
