#pragma once
// Video media: a decoder over one source. A media opens the container through a data
// provider (a file range, or an http(s) URL fetched by the web client), publishes the
// stream's attributes, seeks, decodes frames into CPU images and hands out decoded audio per
// track. `VideoMedia` is the interface; `VideoClipMedia` the base of the media a clip
// playback reads, built over the platform media layer's decoders: `VP8VideoMedia` for WebM
// (VP8 with its alpha stream, Vorbis), `PlatformVideoMedia` for the QuickTime/MPEG family.
// The playback reads a media through the platform layer's source interface (it derives from
// media::MovieSource), so the pictures it is handed are already in the requested layout.
//
// Split alpha: when the requested attributes ask for it (pixel layout with alpha and split
// alpha 1) and the stream has no alpha of its own, each decoded picture holds its colour in
// the left half and its alpha, as the luma of a limited-range picture, in the right half. The
// media then publishes half the width and hands out the left half as the colour and the
// right half's luma, stretched to full range, as the alpha plane.
//
// Frame information: index, timestamp in nanoseconds, time base 1 / 1000000000.
//
// Ownership: a media owns its provider and decoder. Thread: one thread at a time (the
// playback's open job, then its decode chain); the abort flag from any thread; the two
// moving averages are written by compare-and-swap.
//
// Failure: opening answers false with the reason in `GetOpenError`; reading answers false at
// the end and on a damaged stream.
#include "Modules/Video/Public/Base/SimpleMediaAttributes.h"

#include "platform/media/MovieReader.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

enum class VideoMediaFormat : int32_t;

namespace Video
{
    // A CPU image: RGBA (4 bytes a pixel) or one 8-bit plane, rows top first, tightly packed.
    struct MediaImage
    {
        int width = 0, height = 0;
        int bytesPerPixel = 1;
        std::vector<uint8_t> pixels;
    };

    struct MediaFrameInfo
    {
        uint64_t frameIndex = 0;
        int64_t timestamp = 0;
        struct
        {
            uint32_t denominator = 1;
            uint32_t numerator = 1;
        } timeBase;
        double Seconds() const
        {
            return timeBase.denominator != 0 ? double(timestamp) * timeBase.numerator / timeBase.denominator : 0.0;
        }
    };

    // What an open in two phases carries (it begins with the path).
    struct MediaOpenRecord
    {
        std::string path;
    };

    enum class MediaOpenMode : char
    {
        kRead = 'r',
        kWrite = 'w',
    };

    class VideoMedia : public media::MovieSource
    {
      public:
        virtual const MediaAttributes& GetAttributes() const = 0;
        virtual void SetTrackDecoding(uint16_t track, bool decode) = 0;
        virtual bool ReadFrame(MediaImage& image) = 0;
        virtual bool TakeAudioSamples(uint16_t track, std::vector<float>& buffer) = 0;
        virtual bool SeekToTime(double seconds, double rate) = 0;
        virtual bool SeekToFrame(uint64_t frame) = 0;
        virtual bool SeekToFrameAndRead(uint64_t frame, MediaImage& image) = 0;
        virtual bool SeekToTimeAndRead(double seconds, MediaImage& image) = 0;
        virtual double GetDuration() const = 0;
        virtual uint64_t GetFrameCount() const = 0;
        virtual void GetFrameRange(uint64_t& first, uint64_t& count) const = 0;
        virtual uint64_t TimeToFrame(double seconds) const = 0;
        virtual double FrameToTime(uint64_t frame) const = 0;
        virtual int32_t GetError() const = 0;
        virtual const std::string& GetPath() const = 0;
        virtual bool Open(const std::string& path, MediaOpenMode mode, const MediaAttributes& requested) = 0;
        virtual bool OpenRange(const std::string& path, uint64_t offset, uint64_t size, MediaOpenMode mode,
                               const MediaAttributes& requested) = 0;
        virtual bool OpenForPlayback(const MediaOpenRecord& record, const std::string& storedPath, uint64_t offset,
                                     uint64_t size, MediaOpenMode mode, const MediaAttributes& requested) = 0;
        virtual bool CompleteOpen(const MediaOpenRecord& record, uint64_t offset, uint64_t size,
                                  const MediaAttributes& requested) = 0;
        virtual void Close() = 0;
        virtual bool ReadFrameRGBA(MediaImage& image, MediaFrameInfo* info) = 0;
        virtual bool ReadFrameYUV(MediaImage& y, MediaImage& u, MediaImage& v, MediaFrameInfo* info) = 0;
        virtual bool SkipFrames(uint64_t count) = 0;
        virtual bool Rewind() = 0;
        virtual void RequestAbort() = 0;
        virtual bool IsAborted() const = 0;
        virtual bool UsesSeparateChroma() const = 0;
        virtual bool CanRenderToTexture() const = 0;
        virtual void CloseForRelease() = 0;
    };

    // A running average of seconds: the first sample is taken whole, each later one with
    // `weight`.
    class MediaMovingAverage
    {
      public:
        void Add(float seconds);
        float Get() const { return m_Value.load(std::memory_order_relaxed); }

      private:
        std::atomic<float> m_Value{0.0f};
        float m_Weight = 0.9f;
    };

    class VideoClipMedia : public VideoMedia
    {
      public:
        ~VideoClipMedia() override;

        // --- VideoMedia ---
        const MediaAttributes& GetAttributes() const override { return *m_Attributes; }
        void SetTrackDecoding(uint16_t track, bool decode) override;
        bool ReadFrame(MediaImage& image) override { return ReadFrameRGBA(image, nullptr); }
        bool TakeAudioSamples(uint16_t track, std::vector<float>& buffer) override;
        // The next frame read is the frame for `seconds`; `rate` is taken as a lead in seconds.
        bool SeekToTime(double seconds, double rate) override;
        bool SeekToFrame(uint64_t frame) override { return SeekToTime(FrameToTime(frame), 0.0); }
        bool SeekToFrameAndRead(uint64_t frame, MediaImage& image) override;
        bool SeekToTimeAndRead(double seconds, MediaImage& image) override;
        double GetDuration() const override;
        uint64_t GetFrameCount() const override { return m_Attributes->GetFrameCount(); }
        void GetFrameRange(uint64_t& first, uint64_t& count) const override;
        uint64_t TimeToFrame(double seconds) const override;
        double FrameToTime(uint64_t frame) const override;
        int32_t GetError() const override { return 0; }
        const std::string& GetPath() const override { return m_Path; }
        bool Open(const std::string& path, MediaOpenMode mode, const MediaAttributes& requested) override;
        bool OpenRange(const std::string& path, uint64_t offset, uint64_t size, MediaOpenMode mode,
                       const MediaAttributes& requested) override;
        bool OpenForPlayback(const MediaOpenRecord& record, const std::string& storedPath, uint64_t offset,
                             uint64_t size, MediaOpenMode mode, const MediaAttributes& requested) override;
        bool CompleteOpen(const MediaOpenRecord&, uint64_t, uint64_t, const MediaAttributes&) override { return true; }
        void Close() override;
        bool ReadFrameRGBA(MediaImage& image, MediaFrameInfo* info) override;
        // Y at the published size, or twice its width with the alpha right of the luma; U and V
        // at half the size, rounded up.
        bool ReadFrameYUV(MediaImage& y, MediaImage& u, MediaImage& v, MediaFrameInfo* info) override;
        bool SkipFrames(uint64_t count) override;
        bool Rewind() override;
        void RequestAbort() override { m_Aborted.store(true, std::memory_order_release); }
        bool IsAborted() const override { return m_Aborted.load(std::memory_order_acquire); }
        bool UsesSeparateChroma() const override { return true; }
        bool CanRenderToTexture() const override { return false; }
        void CloseForRelease() override { Close(); }

        // --- media::MovieSource, what the playback reads ---
        const media::MovieInfo& Info() const override { return m_Info; }
        media::ReadResult ReadPicture(media::Picture& out) override;
        void TakeAudio(uint16_t track, std::vector<float>& out, double* time = nullptr) override;
        bool Seek(double seconds) override;

        // Opens over bytes already at hand (the playback opened its provider to report an
        // unreadable source at once).
        bool OpenProvider(std::unique_ptr<media::ByteSource> bytes, const std::string& path, MediaOpenMode mode,
                          const MediaAttributes& requested);
        const std::string& GetOpenError() const { return m_OpenError; }
        bool IsOpen() const { return m_Source != nullptr; }
        float GetDecodeSeconds() const { return m_DecodeTime.Get(); }
        float GetSeekSeconds() const { return m_SeekTime.Get(); }

      protected:
        explicit VideoClipMedia(std::unique_ptr<SimpleMediaAttributes> attributes);
        // The decoder over the bytes; null with the reason.
        virtual std::unique_ptr<media::MovieSource> OpenSource(std::unique_ptr<media::ByteSource> bytes,
                                                               std::string& error) = 0;
        // The stream carries an alpha picture of its own.
        virtual bool SourceHasAlpha(const media::MovieSource& source) const = 0;
        // A fresh record of the media's own attribute kind.
        virtual std::unique_ptr<SimpleMediaAttributes> FreshAttributes() const = 0;

      private:
        media::ReadResult ReadNext(media::Picture& out);
        // The next picture into m_Scratch; false at the end (the count corrected, `info` given
        // the last frame read) and on a damaged stream.
        bool ReadFrameInto(MediaFrameInfo* info);
        void SplitPicture(media::Picture& picture) const;
        void FillInfo(const media::Picture& picture, MediaFrameInfo* info) const;
        void DropAudio();

        std::unique_ptr<SimpleMediaAttributes> m_Attributes;
        std::unique_ptr<media::MovieSource> m_Source;
        media::MovieInfo m_Info;
        std::string m_Path;
        std::string m_OpenError;
        bool m_Split = false;
        // Per audio track: whether its sound is kept, and what was decoded but not taken.
        std::vector<bool> m_DecodeAudio;
        std::vector<std::vector<float>> m_AudioQueues;
        // The picture a seek positioned on, handed out by the next read.
        media::Picture m_Pending;
        bool m_HasPending = false;
        double m_CurrentTime = -1.0; // of the next frame to hand out
        double m_LastTime = 0.0;     // of the last picture read
        media::Picture m_Scratch;
        MediaMovingAverage m_DecodeTime;
        MediaMovingAverage m_SeekTime;
        std::atomic<bool> m_Aborted{false};
    };

    class VP8VideoMedia final : public VideoClipMedia
    {
      public:
        VP8VideoMedia();

      protected:
        std::unique_ptr<media::MovieSource> OpenSource(std::unique_ptr<media::ByteSource> bytes,
                                                       std::string& error) override;
        bool SourceHasAlpha(const media::MovieSource& source) const override;
        std::unique_ptr<SimpleMediaAttributes> FreshAttributes() const override;
    };

    class PlatformVideoMedia final : public VideoClipMedia
    {
      public:
        PlatformVideoMedia();

      protected:
        std::unique_ptr<media::MovieSource> OpenSource(std::unique_ptr<media::ByteSource> bytes,
                                                       std::string& error) override;
        bool SourceHasAlpha(const media::MovieSource&) const override { return false; }
        std::unique_ptr<SimpleMediaAttributes> FreshAttributes() const override;
    };

    // The media of a format code: WebM gives a VP8VideoMedia, the QuickTime/MPEG family a
    // PlatformVideoMedia, any other code none.
    std::unique_ptr<VideoClipMedia> CreateVideoClipMedia(VideoMediaFormat format);
    // What a clip playback asks for: YCbCr planes, with alpha and split when the clip is split.
    SimpleMediaAttributes RequestedClipAttributes(bool splitAlpha);
} // namespace Video
