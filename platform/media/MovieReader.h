#pragma once
// A movie being played: the container (MP4, MOV and what else libavformat demuxes) read
// through a byte source, its first video track decoded into 4:2:0 planes and every audio
// track a decoder takes (up to kMaxAudioTracks, in the file's order) into interleaved
// floats of its own, all stamped in seconds from the start.
//
// Ownership: the reader owns its source, demuxer and decoders. Thread: one thread at a
// time (the player's decode job or the main thread).
//
// Failure: Open answers null with the reason (no video track, no decoder, a picture
// larger than the maximum side). A damaged packet is skipped; ReadPicture answers
// kError only when the demuxer itself fails.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace media
{
    // Bytes of one movie: a file range, a memory block, whatever the engine serves.
    class ByteSource
    {
      public:
        virtual ~ByteSource() = default;
        virtual int64_t Size() const = 0;
        // Up to `count` bytes from `offset`; the count read, 0 at the end, -1 on error.
        virtual int64_t ReadAt(int64_t offset, void* out, int64_t count) = 0;
    };

    // `size` bytes of the file from `offset` (0: to the end). Null, with the reason in `why`
    // (if given), when it is no regular file (a FIFO is refused without waiting for a
    // writer), cannot be opened, or the range lies outside the file.
    std::unique_ptr<ByteSource> OpenFileRange(const std::string& path, uint64_t offset, uint64_t size,
                                              std::string* why = nullptr);
    std::unique_ptr<ByteSource> MemoryBytes(std::vector<uint8_t> bytes);

    struct AudioTrackInfo
    {
        int channels = 0;
        int sampleRate = 0;
        std::string language;
    };

    struct MovieInfo
    {
        int width = 0, height = 0;
        int pixelAspectNum = 1, pixelAspectDen = 1;
        double frameRate = 0.0;
        uint64_t frameCount = 0;
        double duration = 0.0; // seconds
        std::vector<AudioTrackInfo> audioTracks;
        // Audio tracks the reader cannot decode: their index among the file's audio tracks
        // and their codec's name.
        struct SkippedAudioTrack
        {
            int index = 0;
            std::string codec;
        };
        std::vector<SkippedAudioTrack> skippedAudioTracks;
    };

    // One decoded picture: three tightly packed planes, chroma at half size (rounded up), and
    // an alpha plane at full size when the movie carries one.
    struct Picture
    {
        int width = 0, height = 0;
        std::vector<uint8_t> y, cb, cr, alpha;
        double time = 0.0;
        int64_t index = 0; // frame index from the time stamp and the frame rate
    };

    enum class ReadResult
    {
        kPicture,
        kEnd,
        kError,
    };

    // Pictures above this side are refused at open (the device's texture limit).
    inline constexpr int kMaxPictureSide = 8192;
    // Audio tracks past this many are left out (each one is a decoder of its own).
    inline constexpr size_t kMaxAudioTracks = 16;

    // What a playback reads a movie through, whatever its container and codecs.
    class MovieSource
    {
      public:
        virtual ~MovieSource() = default;
        virtual const MovieInfo& Info() const = 0;
        // The next picture in presentation order. Audio met on the way is decoded into its
        // track's queue (TakeAudio): a caller takes every track's, or drops them, as it goes.
        virtual ReadResult ReadPicture(Picture& out) = 0;
        // Decoded audio of track `track` (an index into Info().audioTracks) so far:
        // interleaved floats at the track's rate and channel count; `time` is the stamp of
        // the first sample handed out (-1 when none). Nothing for a track that is not there.
        virtual void TakeAudio(uint16_t track, std::vector<float>& out, double* time = nullptr) = 0;
        // Moves to the key picture at or before `seconds`; the next pictures read may lie
        // before it (the caller drops them). The audio queues are emptied.
        virtual bool Seek(double seconds) = 0;
    };

    class MovieReader final : public MovieSource
    {
      public:
        static constexpr int kMaxSide = kMaxPictureSide;

        static std::unique_ptr<MovieReader> Open(std::unique_ptr<ByteSource> source, std::string& error);
        ~MovieReader() override;
        MovieReader(const MovieReader&) = delete;
        MovieReader& operator=(const MovieReader&) = delete;

        const MovieInfo& Info() const override;
        ReadResult ReadPicture(Picture& out) override;
        void TakeAudio(uint16_t track, std::vector<float>& out, double* time = nullptr) override;
        bool Seek(double seconds) override;

        struct State;

      private:
        explicit MovieReader(std::unique_ptr<State> state);
        std::unique_ptr<State> m_State;
    };
} // namespace media
