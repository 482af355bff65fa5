#pragma once
// Media attributes: what a video stream is (size, visible area, pixel aspect, rate, frame
// count, pixel layout, split alpha, audio tracks). They travel both ways: the opener passes
// requested attributes to a media (the pixel layout and split alpha it wants), and the media
// publishes the stream's attributes once it is open. `MediaAttributes` is the interface,
// `SimpleMediaAttributes` the value record that implements it, `VP8MediaAttributes` the WebM
// media's kind (media type 4).
//
// Track accessors ignore an index at or beyond the track count (getters then answer 0 or an
// empty text). Codes B to E and the format code are carried and copied; nothing here reads
// them.
//
// Thread: a record is used by one thread at a time.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Video
{
    // Bit 0 alpha, bit 1 YCbCr.
    enum class MediaPixelLayout : int32_t
    {
        kRGB = 0,
        kRGBA = 1,
        kYCbCr = 2,
        kYCbCrA = 3,
    };
    inline bool LayoutHasAlpha(MediaPixelLayout layout)
    {
        return (int32_t(layout) & 1) != 0;
    }

    // The attribute class's constant: the media output picks YUV output and its conversion
    // passes by it.
    enum class MediaType : int32_t
    {
        kVP8 = 4,
        kSimple = 7,
    };

    struct MediaRect
    {
        int32_t x = -1, y = -1, width = -1, height = -1;
    };

    class MediaAttributes
    {
      public:
        virtual ~MediaAttributes() = default;

        // Every value of `other`, read through its operations; the track list takes its length.
        virtual void CopyFrom(const MediaAttributes& other) = 0;
        virtual std::unique_ptr<MediaAttributes> Clone() const = 0;

        virtual int32_t GetFormatCode() const = 0;
        virtual void SetFormatCode(int32_t code) = 0;
        virtual void GetSize(uint32_t& width, uint32_t& height) const = 0;
        // Also makes the display rectangle (0, 0, width, height).
        virtual void SetSize(uint32_t width, uint32_t height) = 0;
        virtual MediaRect GetDisplayRect() const = 0;
        virtual void SetDisplayRect(const MediaRect& rect) = 0;
        virtual void GetPixelAspectRatio(uint32_t& numerator, uint32_t& denominator) const = 0;
        virtual void SetPixelAspectRatio(uint32_t numerator, uint32_t denominator) = 0;
        virtual float GetFrameRate() const = 0;
        virtual void SetFrameRate(float rate) = 0;
        virtual MediaType GetMediaType() const = 0;
        virtual int32_t GetCodeB() const = 0;
        virtual void SetCodeB(int32_t code) = 0;
        virtual uint64_t GetFrameCount() const = 0;
        virtual void SetFrameCount(uint64_t count) = 0;
        virtual MediaPixelLayout GetPixelLayout() const = 0;
        virtual void SetPixelLayout(MediaPixelLayout layout) = 0;
        // 1: the alpha picture is packed beside the colour picture.
        virtual void SetSplitAlpha(int32_t split) = 0;
        virtual int32_t GetSplitAlpha() const = 0;
        virtual int32_t GetCodeC() const = 0;
        virtual void SetCodeC(int32_t code) = 0;
        virtual int32_t GetCodeD() const = 0;
        virtual void SetCodeD(int32_t code) = 0;
        // New tracks: 0 channels, rate 0, no language.
        virtual void SetAudioTrackCount(uint16_t count) = 0;
        virtual uint16_t GetAudioTrackCount() const = 0;
        virtual void SetTrackChannelCount(uint16_t track, uint32_t channels) = 0;
        virtual uint32_t GetTrackChannelCount(uint16_t track) const = 0;
        virtual void SetTrackSampleRate(uint16_t track, uint32_t rate) = 0;
        virtual uint32_t GetTrackSampleRate(uint16_t track) const = 0;
        virtual void SetTrackLanguage(uint16_t track, const std::string& language) = 0;
        virtual std::string GetTrackLanguage(uint16_t track) const = 0;
        virtual void SetCodeE(int32_t code) = 0;
        virtual int32_t GetCodeE() const = 0;
    };

    class SimpleMediaAttributes : public MediaAttributes
    {
      public:
        void CopyFrom(const MediaAttributes& other) override;
        std::unique_ptr<MediaAttributes> Clone() const override;

        int32_t GetFormatCode() const override { return m_FormatCode; }
        void SetFormatCode(int32_t code) override { m_FormatCode = code; }
        void GetSize(uint32_t& width, uint32_t& height) const override;
        void SetSize(uint32_t width, uint32_t height) override;
        MediaRect GetDisplayRect() const override { return m_DisplayRect; }
        void SetDisplayRect(const MediaRect& rect) override { m_DisplayRect = rect; }
        void GetPixelAspectRatio(uint32_t& numerator, uint32_t& denominator) const override;
        void SetPixelAspectRatio(uint32_t numerator, uint32_t denominator) override;
        float GetFrameRate() const override { return m_FrameRate; }
        void SetFrameRate(float rate) override { m_FrameRate = rate; }
        MediaType GetMediaType() const override { return MediaType::kSimple; }
        int32_t GetCodeB() const override { return m_CodeB; }
        void SetCodeB(int32_t code) override { m_CodeB = code; }
        uint64_t GetFrameCount() const override { return m_FrameCount; }
        void SetFrameCount(uint64_t count) override { m_FrameCount = count; }
        MediaPixelLayout GetPixelLayout() const override { return m_PixelLayout; }
        void SetPixelLayout(MediaPixelLayout layout) override { m_PixelLayout = layout; }
        void SetSplitAlpha(int32_t split) override { m_SplitAlpha = split; }
        int32_t GetSplitAlpha() const override { return m_SplitAlpha; }
        int32_t GetCodeC() const override { return m_CodeC; }
        void SetCodeC(int32_t code) override { m_CodeC = code; }
        int32_t GetCodeD() const override { return m_CodeD; }
        void SetCodeD(int32_t code) override { m_CodeD = code; }
        void SetAudioTrackCount(uint16_t count) override;
        uint16_t GetAudioTrackCount() const override { return uint16_t(m_Tracks.size()); }
        void SetTrackChannelCount(uint16_t track, uint32_t channels) override;
        uint32_t GetTrackChannelCount(uint16_t track) const override;
        void SetTrackSampleRate(uint16_t track, uint32_t rate) override;
        uint32_t GetTrackSampleRate(uint16_t track) const override;
        void SetTrackLanguage(uint16_t track, const std::string& language) override;
        std::string GetTrackLanguage(uint16_t track) const override;
        void SetCodeE(int32_t code) override { m_CodeE = code; }
        int32_t GetCodeE() const override { return m_CodeE; }

      private:
        struct Track
        {
            uint32_t channels = 0;
            uint32_t sampleRate = 0;
            std::string language;
        };

        int32_t m_FormatCode = 0;
        uint32_t m_Width = 0, m_Height = 0;
        MediaRect m_DisplayRect;
        uint32_t m_AspectNumerator = 1, m_AspectDenominator = 1;
        float m_FrameRate = 0.0f;
        int32_t m_CodeB = 0;
        uint64_t m_FrameCount = 0;
        MediaPixelLayout m_PixelLayout = MediaPixelLayout::kRGB;
        int32_t m_SplitAlpha = 1;
        int32_t m_CodeC = 1;
        int32_t m_CodeD = 2;
        std::vector<Track> m_Tracks;
        int32_t m_CodeE = 9;
    };

    class VP8MediaAttributes final : public SimpleMediaAttributes
    {
      public:
        MediaType GetMediaType() const override { return MediaType::kVP8; }
        std::unique_ptr<MediaAttributes> Clone() const override;
    };
} // namespace Video
