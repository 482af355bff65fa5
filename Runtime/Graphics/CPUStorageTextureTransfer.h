/*
 * Serialises the colour space, format, header and pixels of CPU-held textures, in an order that
 * reading and writing share. TransferArray drives an array kind: TransferKindHead settles the
 * format, the extents and data header follow, and TransferImageData takes the pixels once the
 * header has been checked against them. The format must be settled before any size is computed,
 * since the expected byte count depends on it. A reference remap stops after the head, so it
 * touches neither header nor pixels.
 */
#pragma once
// The transfer helpers of CPUStorageTexture, included by the .cpp of each kind that
// instantiates them.

#include "Runtime/Graphics/CPUStorageTexture.h"
#include "Runtime/GfxDevice/Formats/ImageMipMap.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

#include <algorithm>
#include <string>

template <class TransferFunction>
void CPUStorageTexture::TransferColorSpaceAndFormat(TransferFunction& transfer, int currentVersion)
{
    int32_t format = int32_t(m_Format);
    transfer.Transfer(m_ColorSpace, "m_ColorSpace");
    transfer.Transfer(format, "m_Format");
    // Clamped before the format is converted below, because that conversion takes the colour space
    // as an argument.
    m_ColorSpace = m_ColorSpace > 0 ? 1 : 0;
    if (!transfer.IsReading())
        return;
    // With currentVersion 2, data stored as version 1 is converted and version 2 is taken as it
    // stands.
    if (transfer.IsSafeBinaryRead() && transfer.StoredVersionAtMost(currentVersion - 1))
        format = int32_t(GetTextureGraphicsFormat(TextureFormat(format), m_ColorSpace));
    // An unknown value becomes kFormatNone, which TransferArray's header check then refuses.
    const GraphicsFormat stored = IsValidGraphicsFormat(GraphicsFormat(format)) ? GraphicsFormat(format) : kFormatNone;
    // The sRGB variant needs both the project and the texture at colour space 1; the other three
    // combinations give the linear one.
    m_Format = (GetActiveColorSpace() == 1 && m_ColorSpace == 1) ? GetSRGBFormat(stored) : GetLinearFormat(stored);
}

template <class TransferFunction>
void CPUStorageTexture::TransferImageData(TransferFunction& transfer, bool headerValid, uint64_t expected,
                                          uint64_t extraBytes)
{
    int32_t stored = 0;
    if (!transfer.IsReading())
    {
        // The stored size is a signed 32-bit count, so a larger block is capped at INT32_MAX.
        stored = int32_t(std::min<uint64_t>(m_DataSize, INT32_MAX));
        transfer.TransferTypelessDataSize(stored, "image data");
        transfer.TransferTypelessDataPayload(m_Data != nullptr ? stored : 0, m_Data);
        return;
    }
    transfer.TransferTypelessDataSize(stored, "image data");
    // The old block and device texture go before the new data is judged, so a failed load leaves
    // no earlier pixels behind.
    FreeData();
    DeleteGfxTexture();
    // No inline pixels on an unreadable texture is a legal state, not a mismatch: the pixels are
    // expected in the stream data.
    const bool keepInStream = stored == 0 && !m_IsReadable && (transfer.GetFlags() & 0x1000000) == 0;
    // The sign test comes first, since a negative size cast to uint64_t would turn into a huge
    // one.
    const bool sizeMatches = stored >= 0 && uint64_t(stored) == expected;
    uint8_t* data = nullptr;
    if (headerValid && sizeMatches && !keepInStream)
        data = AllocateData(expected, extraBytes, 0);
    if (!headerValid || (!keepInStream && (data == nullptr || !sizeMatches)))
    {
        ErrorStringObject((std::string("Texture '") + GetName() +
                           "' was stored with image data that does not match its header; it is loaded without pixels")
                              .c_str(),
                          GetInstanceID());
        // Zero extents keep later code from computing sizes for pixels that were not loaded.
        m_Width = m_Height = m_Depth = 0;
        m_MipCount = 1;
        m_SliceSize = 0;
    }
    transfer.TransferTypelessDataPayload(stored, data);
    m_Data = data;
    m_DataSize = data != nullptr ? expected : 0;
    // TransferDataHeader writes this size back when there is no block, so the header survives a
    // later save.
    m_StreamedDataSize = keepInStream && headerValid ? expected : 0;
}

template <class TransferFunction, class TransferExtent>
void CPUStorageTexture::TransferArray(TransferFunction& transfer, TransferExtent transferExtent)
{
    if (!TransferKindHead(transfer, 2))
        return;
    transfer.Transfer(m_Width, "m_Width");
    const int32_t elements = transferExtent(transfer);
    transfer.Transfer(m_MipCount, "m_MipCount");
    const uint32_t dataSize = TransferDataHeader(transfer);
    bool headerValid = true;
    uint64_t expected = 0;
    uint64_t slice = 0;
    if (transfer.IsReading())
    {
        headerValid = IsValidGraphicsFormat(m_Format) && m_Format != kFormatNone && m_Width >= 1 && m_Height >= 1 &&
                      m_Width <= 16384 && m_Height <= 16384 && elements >= 1 && elements <= 16384 && m_MipCount >= 1 &&
                      m_MipCount <= CalculateMipMapCount3D(m_Width, m_Height, 1);
        slice = headerValid ? ComputeBlockMipChainSize(m_Width, m_Height, 1, m_Format, m_MipCount) : 0;
        // A slice of 84 bytes at depth 6 gives 504, and the stored m_DataSize must be 504 too; an
        // overflowing product also fails.
        headerValid = headerValid && TryMultiplyAdd(slice, uint64_t(m_Depth), 0, expected) &&
                      expected < kArraySizeLimit && uint64_t(dataSize) == expected;
    }
    TransferImageData(transfer, headerValid, expected, 0);
    if (transfer.IsReading())
    {
        // Streamed pixels keep their slice size although no block exists yet.
        m_SliceSize = m_Data != nullptr || m_StreamedDataSize != 0 ? slice : 0;
        UpdateTexelSize();
    }
    transfer.Transfer(m_StreamData, "m_StreamData");
}

template <class TransferFunction> bool CPUStorageTexture::TransferKindHead(TransferFunction& transfer, int version)
{
    Super::Transfer(transfer);
    transfer.SetVersion(version);
    if (transfer.IsRemapPPtrTransfer())
    {
        m_ColorSpace = m_ColorSpace > 0 ? 1 : 0;
        return false;
    }
    TransferColorSpaceAndFormat(transfer, version);
    return true;
}

template <class TransferFunction> uint32_t CPUStorageTexture::TransferDataHeader(TransferFunction& transfer)
{
    // Pixels kept in the stream data still have their size in the header.
    uint32_t dataSize = uint32_t(std::min<uint64_t>(m_Data != nullptr ? m_DataSize : m_StreamedDataSize, UINT32_MAX));
    transfer.Transfer(dataSize, "m_DataSize");
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");
    transfer.Transfer(m_IsReadable, "m_IsReadable", kAlignBytesFlag);
    return dataSize;
}
