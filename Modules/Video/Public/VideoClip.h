#pragma once
// VideoClip: the imported movie asset. It describes one movie (size, frame rate, frame
// count, media format, audio tracks) and where its encoded bytes lie in a resource file of
// the bundle; it holds no decoded data. Players read it to make a clip playback and to
// answer frame-rate and frame-count questions before a playback is ready.
//
// Lifetime: made only by loading; immutable afterwards. Thread: main thread.
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/File/StreamedResource.h"

#include <cstdint>
#include <vector>

// The media format code a clip or path is played by.
enum class VideoMediaFormat : int32_t
{
    kPlatform = 0, // the QuickTime/MPEG family: the platform's media layer
    kOgg = 3,      // no decoder here
    kWebM = 4,     // the engine's WebM/VP8 decoder
    kUndetermined = 7,
};

class VideoClip : public NamedObject
{
    DECLARE_OBJECT_CLASS(VideoClip, NamedObject)
    DECLARE_OBJECT_SERIALIZE()

  public:
    VideoClip(MemLabelId label, ObjectCreationMode mode);

    uint32_t GetWidth() const { return m_Width; }
    uint32_t GetHeight() const { return m_Height; }
    double GetFrameRate() const { return m_FrameRate; }
    uint64_t GetFrameCount() const { return m_FrameCount; }
    VideoMediaFormat GetFormat() const { return m_Format; }
    uint16_t GetAudioTrackCount() const { return uint16_t(m_AudioChannelCount.size()); }
    uint16_t GetAudioChannelCount(uint16_t track) const;
    uint32_t GetAudioSampleRate(uint16_t track) const;
    // frames / rate; 0 when the rate is not above 0.
    double GetLength() const;
    const StreamedResource& GetResource() const { return m_ExternalResources; }
    const core::string& GetOriginalPath() const { return m_OriginalPath; }
    bool HasSplitAlpha() const { return m_HasSplitAlpha; }
    bool IsSRGB() const { return m_sRGB; }
    uint32_t GetPixelAspectRatioNumerator() const { return m_PixelAspecRatioNum; }
    uint32_t GetPixelAspectRatioDenominator() const { return m_PixelAspecRatioDen; }

    core::string m_OriginalPath;
    uint32_t m_ProxyWidth = 0;
    uint32_t m_ProxyHeight = 0;
    uint32_t m_Width = 0;
    uint32_t m_Height = 0;
    uint32_t m_PixelAspecRatioNum = 1;
    uint32_t m_PixelAspecRatioDen = 1;
    double m_FrameRate = 0.0;
    uint64_t m_FrameCount = 0;
    VideoMediaFormat m_Format = VideoMediaFormat::kUndetermined;
    std::vector<uint16_t> m_AudioChannelCount;
    std::vector<uint32_t> m_AudioSampleRate;
    std::vector<core::string> m_AudioLanguage;
    StreamedResource m_ExternalResources;
    bool m_HasSplitAlpha = false;
    bool m_sRGB = true;

  protected:
    ~VideoClip() override;
};

DECLARE_REGISTER_CLASS(VideoClip)
