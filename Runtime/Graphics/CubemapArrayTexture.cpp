#include "Runtime/Graphics/CubemapArrayTexture.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/CPUStorageTextureTransfer.h"
#include "Runtime/GfxDevice/Formats/ImageMipMap.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

#include <algorithm>

#define CubeArrayErrorFormat(instanceID, ...)                                                                          \
    PostFormattedLogEntry(KOLVI_LOG_FILE, __LINE__, kLogMessageFlagError, (instanceID), __VA_ARGS__)

IMPLEMENT_REGISTER_CLASS(CubemapArray, "CubemapArray", 188)
IMPLEMENT_OBJECT_SERIALIZE(CubemapArray)

namespace
{
    constexpr uint32_t kCubeArrayCaps = 0x2000;
    constexpr uint64_t kCubeArraySizeLimit = uint64_t(1) << 31;
} // namespace

void CubemapArray::RegisterClass()
{
    static bool s_Registered = false;
    if (s_Registered)
        return;
    s_Registered = true;
    Texture::RegisterClass();
    RegisterClass_CubemapArray();
}

CubemapArray::CubemapArray(MemLabelId label, ObjectCreationMode mode) : CPUStorageTexture(label, mode) {}

CubemapArray::~CubemapArray() = default;

bool CubemapArray::InitTexture(int width, int height, int cubemapCount, GraphicsFormat format, uint32_t flags,
                               int mipCount)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if ((caps.shaderCaps & kCubeArrayCaps) == 0)
    {
        ErrorStringObject("TextureCubeArray is not supported on this platform/GPU", GetInstanceID());
        return false;
    }
    if (!IsValidGraphicsFormat(format))
    {
        CubeArrayErrorFormat(GetInstanceID(), "Invalid texture format (%i) for TextureCubeArray", int(format));
        return false;
    }
    if (width < 1 || width > caps.maxTextureSize)
    {
        CubeArrayErrorFormat(GetInstanceID(), "TextureCubeArray has out of range width (got %i max supported %i)",
                             width, caps.maxTextureSize);
        return false;
    }
    if (height < 1 || height > caps.maxTextureSize)
    {
        CubeArrayErrorFormat(GetInstanceID(), "TextureCubeArray has out of range height (got %i max supported %i)",
                             height, caps.maxTextureSize);
        return false;
    }
    if (cubemapCount < 1 || int64_t(cubemapCount) * 6 > caps.maxTextureArraySlices)
    {
        CubeArrayErrorFormat(GetInstanceID(),
                             "TextureCubeArray has out of range cubemap count (got %i max supported %i)", cubemapCount,
                             caps.maxTextureArraySlices / 6);
        return false;
    }
    const int full = (flags & 1) != 0 ? CalculateMipMapCount3D(width, width, 1) : 1;
    const int mips = (mipCount >= 1 && mipCount <= full) ? mipCount : full;
    const uint64_t face = ComputeBlockMipChainSize(width, width, 1, format, mips);
    uint64_t size = 0;
    if (!TryMultiplyAdd(face, uint64_t(cubemapCount) * 6, 0, size) || size >= kCubeArraySizeLimit)
    {
        ErrorStringObject("TextureCubeArray is too large; only support up to 2GB sizes", GetInstanceID());
        return false;
    }
    uint8_t* data = AllocateData(size, 0, 0xFF);
    if (data == nullptr)
        return false;
    m_Width = width;
    m_Height = width;
    m_Depth = cubemapCount * 6;
    m_Format = format;
    SetStoredColorSpaceNoDirty(IsSRGBFormat(format) ? 1 : 0);
    m_MipCount = mips;
    AdoptData(data, size, face);
    m_TexelSize = Vector2f(1.0f / float(width), 1.0f / float(width));
    return true;
}

bool CubemapArray::UploadToDevice(GfxDevice& device)
{
    if ((GetGraphicsCaps().shaderCaps & kCubeArrayCaps) == 0 || m_SliceSize == 0)
        return false;
    device.UploadTextureCubeArray(m_TexID, m_Data, size_t(m_SliceSize), m_Width, GetCubemapCount(), m_Format,
                                  m_MipCount, 0);
    return true;
}

void CubemapArray::RebuildMipMaps()
{
    RebuildSliceMipMaps(m_Width, m_Width, m_Depth,
                        "Rebuilding mipmaps of compressed CubemapArray textures is not supported");
}

template <class TransferFunction> void CubemapArray::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    if (transfer.IsRemapPPtrTransfer())
    {
        m_ColorSpace = m_ColorSpace > 0 ? 1 : 0;
        return;
    }
    TransferColorSpaceAndFormat(transfer, 2);
    int32_t count = m_Depth / 6;
    transfer.Transfer(m_Width, "m_Width");
    transfer.Transfer(count, "m_CubemapCount");
    transfer.Transfer(m_MipCount, "m_MipCount");
    // Pixels kept in the stream data still have their size in the header.
    uint32_t dataSize = uint32_t(std::min<uint64_t>(m_Data != nullptr ? m_DataSize : m_StreamedDataSize, UINT32_MAX));
    transfer.Transfer(dataSize, "m_DataSize");
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");
    transfer.Transfer(m_IsReadable, "m_IsReadable", kAlignBytesFlag);
    bool headerValid = true;
    uint64_t expected = 0;
    uint64_t face = 0;
    if (transfer.IsReading())
    {
        m_Height = m_Width;
        m_Depth = count >= 0 && count <= 16384 ? count * 6 : 0;
        headerValid = IsValidGraphicsFormat(m_Format) && m_Format != kFormatNone && m_Width >= 1 && m_Width <= 16384 &&
                      count >= 1 && count <= 16384 && m_MipCount >= 1 &&
                      m_MipCount <= CalculateMipMapCount3D(m_Width, m_Width, 1);
        face = headerValid ? ComputeBlockMipChainSize(m_Width, m_Width, 1, m_Format, m_MipCount) : 0;
        headerValid = headerValid && TryMultiplyAdd(face, uint64_t(m_Depth), 0, expected) &&
                      expected < kCubeArraySizeLimit && uint64_t(dataSize) == expected;
    }
    TransferImageData(transfer, headerValid, expected, 0);
    if (transfer.IsReading())
    {
        m_SliceSize = m_Data != nullptr || m_StreamedDataSize != 0 ? face : 0;
        m_TexelSize = Vector2f(m_Width > 0 ? 1.0f / float(m_Width) : 1.0f, m_Width > 0 ? 1.0f / float(m_Width) : 1.0f);
    }
    transfer.Transfer(m_StreamData, "m_StreamData");
}
