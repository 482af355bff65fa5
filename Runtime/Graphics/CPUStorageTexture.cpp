#include "Runtime/Graphics/CPUStorageTexture.h"

#include "Runtime/Graphics/AsyncTextureUpload.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/Formats/Image.h"
#include "Runtime/GfxDevice/Formats/ImageMipMap.h"
#include "Runtime/GfxDevice/Formats/ImagePixels.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Logging/LogAssert.h"

#include <algorithm>
#include <cstring>

#define ArrayErrorFormat(instanceID, ...)                                                                              \
    PostFormattedLogEntry(KOLVI_LOG_FILE, __LINE__, kLogMessageFlagError, (instanceID), __VA_ARGS__)

CPUStorageTexture::CPUStorageTexture(MemLabelId label, ObjectCreationMode mode) : Super(label, mode) {}

CPUStorageTexture::~CPUStorageTexture()
{
    // Destroyed without its cleanup (tests, shutdown), the device would keep the texture.
    FreeData();
    DeleteGfxTexture();
}

void CPUStorageTexture::FreeData()
{
    if (m_Data != nullptr)
        KOLVI_FREE(kMemTexture, m_Data);
    m_Data = nullptr;
    m_DataSize = 0;
}

uint8_t* CPUStorageTexture::AllocateData(uint64_t size, uint64_t extra, int fill)
{
    uint64_t total = 0;
    if (!TryMultiplyAdd(size, 1, extra, total) || total > uint64_t(SIZE_MAX / 2))
        return nullptr;
    uint8_t* data = static_cast<uint8_t*>(KOLVI_MALLOC_ALIGNED(kMemTexture, size_t(std::max<uint64_t>(total, 1)), 32));
    if (data != nullptr)
        std::memset(data, fill, size_t(total));
    return data;
}

void CPUStorageTexture::AdoptData(uint8_t* data, uint64_t size, uint64_t sliceSize)
{
    FreeData();
    DeleteGfxTexture();
    m_Data = data;
    m_DataSize = size;
    m_SliceSize = sliceSize;
}

void CPUStorageTexture::MainThreadCleanup()
{
    DeleteGfxTexture();
    Super::MainThreadCleanup();
}

void CPUStorageTexture::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    if ((mode & ~kInstantiateOrCreateFromCodeAwakeFromLoad) != 0 || m_Data != nullptr)
    {
        if (!CompleteStreamedUpload())
            UploadTexture();
    }
}

void CPUStorageTexture::AwakeFromLoadThreaded()
{
    Super::AwakeFromLoadThreaded();
    StartAsyncUpload(0, true);
}

void CPUStorageTexture::Reset()
{
    Super::Reset();
    m_TextureSettings = GLTextureSettings();
}

void CPUStorageTexture::ApplySettings()
{
    m_TextureSettings.InvalidateFilterForFormat(m_Format);
    Super::ApplySettings();
}

bool CPUStorageTexture::IsReloadable() const
{
    return m_Data != nullptr || HasDiskData();
}

void CPUStorageTexture::UploadToGfxDevice()
{
    // Data still held (readable, or not uploaded yet) is uploaded as it is.
    if (m_Data != nullptr || !ReloadFromDisk(nullptr, m_IsReadable))
        UploadTexture();
}

bool CPUStorageTexture::ExtractImage(ImageReference& image, int blitMode, bool, int) const
{
    if (m_Data == nullptr)
        return false;
    const TextureFormat format = TextureFormat(GetGraphicsFormatTextureFormat(m_Format));
    ImageReference source(m_Width, m_Height, ComputeRowBytes(m_Width, m_Format), format, const_cast<uint8_t*>(m_Data));
    BlitImage(image, 0, 0, source, BlitMode(blitMode), false);
    return true;
}

bool CPUStorageTexture::FillAsyncUploadCommand(AsyncTextureUploadRequest& command, int)
{
    if (m_StreamedDataSize == 0 || m_Width <= 0 || m_Height <= 0)
        return false;
    command.format = TextureFormat(GetGraphicsFormatTextureFormat(m_Format));
    command.graphicsFormat = m_Format;
    command.uploadWidth = m_Width;
    command.uploadHeight = m_Height;
    command.depth = m_Depth;
    command.imageSize = m_StreamedDataSize;
    command.imageCount = 1;
    command.sliceSize = m_SliceSize;
    command.hasMipMaps = m_MipCount > 1;
    command.mipsToSkip = 0;
    SetOnDevice(true);
    return true;
}

void CPUStorageTexture::UploadTexture()
{
    if (m_Data == nullptr || !HasGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    if (!UploadToDevice(device))
        return;
    AddTextureIDMapping(m_TexID, this);
    ApplySettings();
    device.SetTextureName(m_TexID, GetName());
    SetOnDevice(true);
    if (!m_IsReadable)
        FreeData();
}

void CPUStorageTexture::Apply(bool updateMipmaps)
{
    if (updateMipmaps)
        RebuildMipMaps();
    UploadTexture();
}

void CPUStorageTexture::DeleteGfxTexture()
{
    if (IsOnDevice() && HasGfxDevice())
        GetGfxDevice().DeleteTexture(m_TexID);
    SetOnDevice(false);
}

bool CPUStorageTexture::GetPixels(ColorRGBAf* destination, size_t length, int mip) const
{
    if (destination == nullptr)
        return false;
    if (m_Data == nullptr)
    {
        ErrorStringObject("Texture has no data", GetInstanceID());
        return false;
    }
    if (mip < 0 || mip >= m_MipCount)
    {
        ErrorStringObject("Invalid mip level", GetInstanceID());
        return false;
    }
    const int w = std::max(1, m_Width >> mip);
    const int h = std::max(1, m_Height >> mip);
    const int d = std::max(1, m_Depth >> mip);
    const uint64_t offset = ComputeBlockMipChainSize(m_Width, m_Height, m_Depth, m_Format, mip);
    const uint64_t bytes = ComputeBlockMipChainSize(w, h, d, m_Format, 1);
    if (offset > m_DataSize || bytes > m_DataSize - offset || length < size_t(w) * size_t(h) * size_t(d))
        return false;
    PixelImage image;
    image.data = m_Data + offset;
    image.width = w;
    image.height = h * d;
    image.format = TextureFormat(GetGraphicsFormatTextureFormat(m_Format));
    return GetImagePixels(image, 0, 0, w, h * d, destination);
}

void CPUStorageTexture::RebuildSliceMipMaps(int width, int height, int sliceCount, const char* compressedError)
{
    if (m_MipCount == 1 || m_Data == nullptr)
        return;
    if (IsCompressedFormat(m_Format))
    {
        ErrorStringObject(compressedError, GetInstanceID());
        return;
    }
    const uint64_t chain = ComputeBlockMipChainSize(width, height, 1, m_Format, m_MipCount);
    for (int slice = 0; slice < sliceCount; ++slice)
    {
        const uint64_t offset = m_SliceSize * uint64_t(slice);
        if (chain > m_SliceSize || offset + chain > m_DataSize)
            return;
        CreateMipMap(m_Data + offset, width, height, 1, m_MipCount,
                     TextureFormat(GetGraphicsFormatTextureFormat(m_Format)));
    }
}

bool CPUStorageTexture::InitArray(const ArrayKind& kind, int width, int height, int elements, GraphicsFormat format,
                                  uint32_t flags, int mipCount)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    const int instance = GetInstanceID();
    if ((caps.shaderCaps & kind.shaderCapsBit) == 0)
    {
        ArrayErrorFormat(instance, "%s is not supported on this platform/GPU", kind.name);
        return false;
    }
    if (!IsValidGraphicsFormat(format))
    {
        ArrayErrorFormat(instance, "Invalid texture format (%i) for %s", int(format), kind.name);
        return false;
    }
    if (kind.refusesYUVOnMetal && format == kFormatYUV && HasGfxDevice() &&
        GetGfxDevice().GetRenderer() == kGfxRendererMetal)
    {
        ArrayErrorFormat(instance, "Metal does not support YUV2 texture format for %s", kind.name);
        return false;
    }
    if (width < 1 || width > caps.maxTextureSize)
    {
        ArrayErrorFormat(instance, "%s has out of range width (got %i max supported %i)", kind.name, width,
                         caps.maxTextureSize);
        return false;
    }
    if (height < 1 || height > caps.maxTextureSize)
    {
        ArrayErrorFormat(instance, "%s has out of range height (got %i max supported %i)", kind.name, height,
                         caps.maxTextureSize);
        return false;
    }
    if (elements < 1 || int64_t(elements) * kind.slicesPerElement > caps.maxTextureArraySlices)
    {
        ArrayErrorFormat(instance, "%s has out of range %s (got %i max supported %i)", kind.name, kind.elementCountName,
                         elements, caps.maxTextureArraySlices / kind.slicesPerElement);
        return false;
    }
    const int sliceHeight = kind.squareSlices ? width : height;
    const int full = (flags & 1) != 0 ? CalculateMipMapCount3D(width, sliceHeight, 1) : 1;
    const int mips = (mipCount >= 1 && mipCount <= full) ? mipCount : full;
    const uint64_t slice = ComputeBlockMipChainSize(width, sliceHeight, 1, format, mips);
    const int slices = elements * kind.slicesPerElement;
    uint64_t size = 0;
    if (!TryMultiplyAdd(slice, uint64_t(slices), 0, size) || size >= kArraySizeLimit)
    {
        ArrayErrorFormat(instance, "%s is too large; only support up to 2GB sizes", kind.name);
        return false;
    }
    uint8_t* data = AllocateData(size, 0, 0xFF);
    if (data == nullptr)
        return false;
    AdoptLayout(width, sliceHeight, slices, format, mips, data, size, slice);
    return true;
}

bool CPUStorageTexture::CanUploadArray(const ArrayKind& kind) const
{
    return (GetGraphicsCaps().shaderCaps & kind.shaderCapsBit) != 0 && m_SliceSize != 0;
}

void CPUStorageTexture::AdoptLayout(int width, int height, int depth, GraphicsFormat format, int mipCount,
                                    uint8_t* data, uint64_t size, uint64_t sliceSize)
{
    m_Width = width;
    m_Height = height;
    m_Depth = depth;
    m_Format = format;
    SetStoredColorSpaceNoDirty(IsSRGBFormat(format) ? 1 : 0);
    m_MipCount = mipCount;
    AdoptData(data, size, sliceSize);
    UpdateTexelSize();
}

void CPUStorageTexture::UpdateTexelSize()
{
    m_TexelSize = Vector2f(m_Width > 0 ? 1.0f / float(m_Width) : 1.0f, m_Height > 0 ? 1.0f / float(m_Height) : 1.0f);
}
