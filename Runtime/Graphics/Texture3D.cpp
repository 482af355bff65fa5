/*
 * Builds, loads and uploads a volume whose mip levels share one CPU block. InitTexture and the
 * reading side of Transfer both hold the layout to the same limits: a valid uncompressed format,
 * no side negative or above kMaxSide, and a chain below kVolumeSizeLimit. RebuildMipMaps and
 * UploadToDevice then work from the stored members, so sides, format, mip count and data size have
 * to agree.
 */
#include "Runtime/Graphics/Texture3D.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/CPUStorageTextureTransfer.h"
#include "Runtime/GfxDevice/Formats/ImageMipMap.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

#include <algorithm>

#define VolumeErrorFormat(instanceID, ...)                                                                             \
    PostFormattedLogEntry(KOLVI_LOG_FILE, __LINE__, kLogMessageFlagError, (instanceID), __VA_ARGS__)

IMPLEMENT_REGISTER_CLASS(Texture3D, "Texture3D", 117)
IMPLEMENT_OBJECT_SERIALIZE(Texture3D)

namespace
{
    bool IsVolumePowerOfTwo(int value)
    {
        // The sign test is needed because 0 & -1 is also 0 and would pass. 8 & 7 is 0, so 8
        // passes; 6 & 5 is 4, so 6 fails.
        return value > 0 && (value & (value - 1)) == 0;
    }
    constexpr uint64_t kVolumeSizeLimit = uint64_t(1) << 31;
} // namespace

void Texture3D::RegisterClass()
{
    static bool s_Registered = false;
    if (s_Registered)
        return;
    s_Registered = true;
    Texture::RegisterClass();
    RegisterClass_Texture3D();
}

Texture3D::Texture3D(MemLabelId label, ObjectCreationMode mode) : CPUStorageTexture(label, mode) {}

Texture3D::~Texture3D() = default;

bool Texture3D::InitTexture(int width, int height, int depth, GraphicsFormat format, uint32_t flags, int mipCount)
{
    const bool mipChain = (flags & 1) != 0;
    // Only a mip chain brings in the power-of-two rule: 3x4x4 without one passes whatever
    // npotSupport says.
    if ((!IsVolumePowerOfTwo(width) || !IsVolumePowerOfTwo(height) || !IsVolumePowerOfTwo(depth)) && mipChain &&
        GetGraphicsCaps().npotSupport != 2)
    {
        VolumeErrorFormat(GetInstanceID(), "NPOT Texture3D is not supported (%dx%dx%d)", width, height, depth);
        return false;
    }
    if (!IsValidGraphicsFormat(format))
    {
        VolumeErrorFormat(GetInstanceID(), "Invalid texture format (%d) for Texture3D", int(format));
        return false;
    }
    if (IsCompressedFormat(format))
    {
        VolumeErrorFormat(GetInstanceID(), "Texture3D does not support compressed formats (format %d)", int(format));
        return false;
    }
    if (width > kMaxSide || height > kMaxSide || depth > kMaxSide)
    {
        VolumeErrorFormat(GetInstanceID(),
                          "Texture3D has out of range width / height / depth (%dx%dx%d, max allowed %d)", width, height,
                          depth, kMaxSide);
        return false;
    }
    // Sides below 1 hold nothing; refused rather than sized from negative values.
    if (width < 0 || height < 0 || depth < 0)
        return false;
    const int full = mipChain ? CalculateMipMapCount3D(width, height, depth) : 1;
    // Without a chain full is 1, so a request for 5 levels gives 1. For 4x4x4 with a chain full is
    // 3, so 2 is kept and -1 becomes 3.
    const int mips = (mipCount >= 1 && mipCount <= full) ? mipCount : std::max(full, 1);
    const uint64_t size = ComputeBlockMipChainSize(width, height, depth, format, mips);
    // The limit itself is refused: 2048x2048x512 at one byte a texel is exactly 2^31 bytes.
    if (size >= kVolumeSizeLimit)
    {
        VolumeErrorFormat(GetInstanceID(), "Texture3D (%dx%dx%d) is too large, currently up to 2GB is allowed", width,
                          height, depth);
        return false;
    }
    uint8_t* data = AllocateData(size, GetBlockSize(format), 0xCD);
    if (data == nullptr)
        return false;
    AdoptLayout(width, height, depth, format, mips, data, size, size);
    return true;
}

bool Texture3D::UploadToDevice(GfxDevice& device)
{
    if (!GetGraphicsCaps().supports3DTextures)
        return false;
    device.UploadTexture3D(m_TexID, m_Data, size_t(m_DataSize), m_Width, m_Height, m_Depth, m_Format, m_MipCount, 0);
    return true;
}

void Texture3D::RebuildMipMaps()
{
    if (m_MipCount == 1 || m_Data == nullptr)
        return;
    if (IsCompressedFormat(m_Format))
    {
        ErrorStringObject("Rebuilding mipmaps of compressed textures is not supported", GetInstanceID());
        return;
    }
    // The smaller levels are written into the same block behind level 0, so a block too short for
    // the whole chain is left as it is.
    if (ComputeBlockMipChainSize(m_Width, m_Height, m_Depth, m_Format, m_MipCount) > m_DataSize)
        return;
    CreateMipMap(m_Data, m_Width, m_Height, m_Depth, m_MipCount,
                 TextureFormat(GetGraphicsFormatTextureFormat(m_Format)));
}

template <class TransferFunction> void Texture3D::Transfer(TransferFunction& transfer)
{
    if (!TransferKindHead(transfer, 3))
        return;
    transfer.Transfer(m_Width, "m_Width");
    transfer.Transfer(m_Height, "m_Height");
    transfer.Transfer(m_Depth, "m_Depth");
    transfer.Transfer(m_MipCount, "m_MipCount");
    // Handles stored data of version 1 or older that has no m_MipCount. The check asks about the
    // last property transferred, so it must directly follow that line. The sides are already read:
    // 8x8x8 with the flag set gives 4 levels, without it 1.
    if (transfer.IsSafeBinaryRead() && transfer.StoredVersionAtMost(1) && !transfer.DidReadLastProperty())
    {
        bool mipMap = false;
        transfer.Transfer(mipMap, "m_MipMap");
        m_MipCount = mipMap ? CalculateMipMapCount3D(m_Width, m_Height, m_Depth) : 1;
    }
    transfer.Align();
    TransferDataHeader(transfer);
    bool headerValid = true;
    uint64_t expected = 0;
    if (transfer.IsReading())
    {
        // The size is computed only from a header that passes these checks. A 4x4x4 volume may
        // claim at most 3 levels; the max with 1 keeps a single level acceptable whatever count
        // the sides give.
        headerValid = IsValidGraphicsFormat(m_Format) && m_Format != kFormatNone && !IsCompressedFormat(m_Format) &&
                      m_Width >= 0 && m_Height >= 0 && m_Depth >= 0 && m_Width <= kMaxSide && m_Height <= kMaxSide &&
                      m_Depth <= kMaxSide && m_MipCount >= 1 &&
                      m_MipCount <= std::max(1, CalculateMipMapCount3D(m_Width, m_Height, m_Depth));
        expected = headerValid ? ComputeBlockMipChainSize(m_Width, m_Height, m_Depth, m_Format, m_MipCount) : 0;
        headerValid = headerValid && expected < kVolumeSizeLimit;
    }
    TransferImageData(transfer, headerValid, expected, headerValid ? GetBlockSize(m_Format) : 0);
    if (transfer.IsReading())
    {
        // The whole volume counts as one slice, as in InitTexture, and m_DataSize is settled only
        // after the image data has been transferred.
        m_SliceSize = m_DataSize;
        UpdateTexelSize();
    }
    transfer.Transfer(m_StreamData, "m_StreamData");
}
