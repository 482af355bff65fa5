#include "Runtime/Graphics/Texture2DArray.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/CPUStorageTextureTransfer.h"
#include "Runtime/GfxDevice/Formats/ImageMipMap.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

#include <algorithm>

#define ArrayErrorFormat(instanceID, ...)                                                                              \
    PostFormattedLogEntry(KOLVI_LOG_FILE, __LINE__, kLogMessageFlagError, (instanceID), __VA_ARGS__)

IMPLEMENT_REGISTER_CLASS(Texture2DArray, "Texture2DArray", 187)
IMPLEMENT_OBJECT_SERIALIZE(Texture2DArray)

namespace
{
    constexpr uint32_t kArrayCaps2DArray = 0x400;
    constexpr uint64_t kArraySizeLimit = uint64_t(1) << 31;
} // namespace

void Texture2DArray::RegisterClass()
{
    static bool s_Registered = false;
    if (s_Registered)
        return;
    s_Registered = true;
    Texture::RegisterClass();
    RegisterClass_Texture2DArray();
}

Texture2DArray::Texture2DArray(MemLabelId label, ObjectCreationMode mode) : CPUStorageTexture(label, mode) {}

Texture2DArray::~Texture2DArray() = default;

bool Texture2DArray::InitTexture(int width, int height, int depth, GraphicsFormat format, uint32_t flags, int mipCount)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if ((caps.shaderCaps & kArrayCaps2DArray) == 0)
    {
        ErrorStringObject("Texture2DArray is not supported on this platform/GPU", GetInstanceID());
        return false;
    }
    if (!IsValidGraphicsFormat(format))
    {
        ArrayErrorFormat(GetInstanceID(), "Invalid texture format (%i) for Texture2DArray", int(format));
        return false;
    }
    if (format == kFormatYUV && HasGfxDevice() && GetGfxDevice().GetRenderer() == kGfxRendererMetal)
    {
        ErrorStringObject("Metal does not support YUV2 texture format for Texture2DArray", GetInstanceID());
        return false;
    }
    if (width < 1 || width > caps.maxTextureSize)
    {
        ArrayErrorFormat(GetInstanceID(), "Texture2DArray has out of range width (got %i max supported %i)", width,
                         caps.maxTextureSize);
        return false;
    }
    if (height < 1 || height > caps.maxTextureSize)
    {
        ArrayErrorFormat(GetInstanceID(), "Texture2DArray has out of range height (got %i max supported %i)", height,
                         caps.maxTextureSize);
        return false;
    }
    if (depth < 1 || depth > caps.maxTextureArraySlices)
    {
        ArrayErrorFormat(GetInstanceID(), "Texture2DArray has out of range depth (got %i max supported %i)", depth,
                         caps.maxTextureArraySlices);
        return false;
    }
    const int full = (flags & 1) != 0 ? CalculateMipMapCount3D(width, height, 1) : 1;
    const int mips = (mipCount >= 1 && mipCount <= full) ? mipCount : full;
    const uint64_t slice = ComputeBlockMipChainSize(width, height, 1, format, mips);
    uint64_t size = 0;
    if (!TryMultiplyAdd(slice, uint64_t(depth), 0, size) || size >= kArraySizeLimit)
    {
        ErrorStringObject("Texture2DArray is too large; only support up to 2GB sizes", GetInstanceID());
        return false;
    }
    uint8_t* data = AllocateData(size, 0, 0xFF);
    if (data == nullptr)
        return false;
    m_Width = width;
    m_Height = height;
    m_Depth = depth;
    m_Format = format;
    SetStoredColorSpaceNoDirty(IsSRGBFormat(format) ? 1 : 0);
    m_MipCount = mips;
    AdoptData(data, size, slice);
    m_TexelSize = Vector2f(1.0f / float(width), 1.0f / float(height));
    return true;
}

bool Texture2DArray::UploadToDevice(GfxDevice& device)
{
    if ((GetGraphicsCaps().shaderCaps & kArrayCaps2DArray) == 0 || m_SliceSize == 0)
        return false;
    device.UploadTexture2DArray(m_TexID, m_Data, size_t(m_SliceSize), m_Width, m_Height, m_Depth, m_Format, m_MipCount,
                                0);
    return true;
}

void Texture2DArray::RebuildMipMaps()
{
    RebuildSliceMipMaps(m_Width, m_Height, m_Depth,
                        "Rebuilding mipmaps of compressed 2DArray textures is not supported");
}

template <class TransferFunction> void Texture2DArray::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    if (transfer.IsRemapPPtrTransfer())
    {
        m_ColorSpace = m_ColorSpace > 0 ? 1 : 0;
        return;
    }
    TransferColorSpaceAndFormat(transfer, 2);
    transfer.Transfer(m_Width, "m_Width");
    transfer.Transfer(m_Height, "m_Height");
    transfer.Transfer(m_Depth, "m_Depth");
    transfer.Transfer(m_MipCount, "m_MipCount");
    // Pixels kept in the stream data still have their size in the header.
    uint32_t dataSize = uint32_t(std::min<uint64_t>(m_Data != nullptr ? m_DataSize : m_StreamedDataSize, UINT32_MAX));
    transfer.Transfer(dataSize, "m_DataSize");
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");
    transfer.Transfer(m_IsReadable, "m_IsReadable", kAlignBytesFlag);
    bool headerValid = true;
    uint64_t expected = 0;
    uint64_t slice = 0;
    if (transfer.IsReading())
    {
        headerValid = IsValidGraphicsFormat(m_Format) && m_Format != kFormatNone && m_Width >= 1 && m_Height >= 1 &&
                      m_Width <= 16384 && m_Height <= 16384 && m_Depth >= 1 && m_Depth <= 16384 && m_MipCount >= 1 &&
                      m_MipCount <= CalculateMipMapCount3D(m_Width, m_Height, 1);
        slice = headerValid ? ComputeBlockMipChainSize(m_Width, m_Height, 1, m_Format, m_MipCount) : 0;
        headerValid = headerValid && TryMultiplyAdd(slice, uint64_t(m_Depth), 0, expected) &&
                      expected < kArraySizeLimit && uint64_t(dataSize) == expected;
    }
    TransferImageData(transfer, headerValid, expected, 0);
    if (transfer.IsReading())
    {
        m_SliceSize = m_Data != nullptr || m_StreamedDataSize != 0 ? slice : 0;
        m_TexelSize =
            Vector2f(m_Width > 0 ? 1.0f / float(m_Width) : 1.0f, m_Height > 0 ? 1.0f / float(m_Height) : 1.0f);
    }
    transfer.Transfer(m_StreamData, "m_StreamData");
}
