/*
 * Moves a movie's description between its stored form and the object, and answers track and
 * duration questions from the loaded fields. The order of the transfers and the Align calls make
 * up the stored layout, so a field moved or added here changes how existing data is read.
 */
#include "Modules/Video/Public/VideoClip.h"

#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

IMPLEMENT_REGISTER_CLASS_WITH_CALLBACKS(VideoClip, "VideoClip", "Video", 329, nullptr, nullptr, nullptr)
IMPLEMENT_OBJECT_SERIALIZE(VideoClip)

VideoClip::VideoClip(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode) {}

VideoClip::~VideoClip() = default;

template <class TransferFunction> void VideoClip::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    const TransferMetaFlags shown = TransferMetaFlags(1);
    transfer.Transfer(m_OriginalPath, "m_OriginalPath", shown);
    transfer.Align();
    transfer.Transfer(m_ProxyWidth, "m_ProxyWidth", shown);
    transfer.Transfer(m_ProxyHeight, "m_ProxyHeight", shown);
    transfer.Transfer(m_Width, "Width", shown);
    transfer.Transfer(m_Height, "Height", shown);
    transfer.Transfer(m_PixelAspecRatioNum, "m_PixelAspecRatioNum", shown);
    transfer.Transfer(m_PixelAspecRatioDen, "m_PixelAspecRatioDen", shown);
    transfer.Transfer(m_FrameRate, "m_FrameRate", shown);
    transfer.Transfer(m_FrameCount, "m_FrameCount", shown);
    // The enum passes through a 32-bit integer to fix its stored size; when writing, the
    // assignment back changes nothing.
    int32_t format = int32_t(m_Format);
    transfer.Transfer(format, "m_Format", shown);
    m_Format = VideoMediaFormat(format);
    transfer.Transfer(m_AudioChannelCount, "m_AudioChannelCount", shown);
    transfer.Align();
    transfer.Transfer(m_AudioSampleRate, "m_AudioSampleRate", shown);
    transfer.Align();
    transfer.Transfer(m_AudioLanguage, "m_AudioLanguage", shown);
    transfer.Align();
    transfer.Transfer(m_ExternalResources, "m_ExternalResources");
    transfer.Transfer(m_HasSplitAlpha, "m_HasSplitAlpha");
    // The two bools end the object unpadded, as stored clips have them.
    transfer.Transfer(m_sRGB, "m_sRGB", shown);
}

uint16_t VideoClip::GetAudioChannelCount(uint16_t track) const
{
    // The channel and rate arrays are loaded separately and may differ in length, so each getter
    // checks its own; a track out of range gives 0.
    return track < m_AudioChannelCount.size() ? m_AudioChannelCount[track] : 0;
}

uint32_t VideoClip::GetAudioSampleRate(uint16_t track) const
{
    return track < m_AudioSampleRate.size() ? m_AudioSampleRate[track] : 0;
}

double VideoClip::GetLength() const
{
    // 300 frames at 25 per second give 12 seconds. A rate of zero, below zero or NaN fails the
    // comparison and gives 0.
    return m_FrameRate > 0.0 ? double(m_FrameCount) / m_FrameRate : 0.0;
}
