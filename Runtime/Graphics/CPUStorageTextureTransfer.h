#pragma once
// The transfer helpers of CPUStorageTexture, included by the .cpp of each kind that
// instantiates them.

#include "Runtime/Graphics/CPUStorageTexture.h"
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
    m_ColorSpace = m_ColorSpace > 0 ? 1 : 0;
    if (!transfer.IsReading())
        return;
    if (transfer.IsSafeBinaryRead() && transfer.StoredVersionAtMost(currentVersion - 1))
        format = int32_t(GetTextureGraphicsFormat(TextureFormat(format), m_ColorSpace));
    const GraphicsFormat stored = IsValidGraphicsFormat(GraphicsFormat(format)) ? GraphicsFormat(format) : kFormatNone;
    m_Format = (GetActiveColorSpace() == 1 && m_ColorSpace == 1) ? GetSRGBFormat(stored) : GetLinearFormat(stored);
}

template <class TransferFunction>
void CPUStorageTexture::TransferImageData(TransferFunction& transfer, bool headerValid, uint64_t expected,
                                          uint64_t extraBytes)
{
    int32_t stored = 0;
    if (!transfer.IsReading())
    {
        stored = int32_t(std::min<uint64_t>(m_DataSize, INT32_MAX));
        transfer.TransferTypelessDataSize(stored, "image data");
        transfer.TransferTypelessDataPayload(m_Data != nullptr ? stored : 0, m_Data);
        return;
    }
    transfer.TransferTypelessDataSize(stored, "image data");
    FreeData();
    DeleteGfxTexture();
    const bool keepInStream = stored == 0 && !m_IsReadable && (transfer.GetFlags() & 0x1000000) == 0;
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
        m_Width = m_Height = m_Depth = 0;
        m_MipCount = 1;
        m_SliceSize = 0;
    }
    transfer.TransferTypelessDataPayload(stored, data);
    m_Data = data;
    m_DataSize = data != nullptr ? expected : 0;
    m_StreamedDataSize = keepInStream && headerValid ? expected : 0;
}
