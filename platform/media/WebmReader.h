#pragma once
// WebM movies: the engine's own reader over the packaged callback parser of libwebm, with
// libvpx for VP8 (a second decoder for the alpha pictures that block additions carry) and
// libvorbis for each Vorbis track.
//
// WebmIndex::Build walks the file once: segment info (time scale, duration), tracks (the
// first video track, which must be VP8, and every audio track), every frame of the clusters (its
// track, time, key flag, byte range and alpha addition) and the cues. Every size the file
// states is checked against the bytes there are: frames, laces and additions outside the
// file, a codec-private block whose three Vorbis header sizes do not fit (3 + a + b above
// its length) and picture sides above kMaxPictureSide are refused with a reason. A file
// takes its frame rate from its video track (its rate, else its default duration); a rate
// outside (0, 120] is estimated from the first pictures' times, else 30.
//
// Ownership: WebmMovie owns its bytes (read whole at open), its index and its decoders.
// Thread: one thread at a time.
#include "platform/media/MovieReader.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace media
{
    struct WebmFrame
    {
        uint64_t track = 0;
        int64_t timeNs = 0; // from the segment's start
        bool key = false;
        uint64_t offset = 0, size = 0; // the frame's bytes in the file
        int32_t alpha = -1;            // its alpha picture (block addition 1) in WebmIndex::alphas
    };

    struct WebmIndex
    {
        uint64_t timecodeScale = 1000000; // nanoseconds per tick
        double durationSeconds = 0.0;     // 0 when the file does not say
        uint64_t videoTrack = 0;
        // The first video track's codec when it is not VP8 ("VP9" for "V_VP9"); empty else.
        std::string otherVideoCodec;
        uint64_t defaultDurationNs = 0; // of the video track
        double trackFrameRate = 0.0;    // the video track's own, 0 when it states none
        int width = 0, height = 0;
        uint64_t displayWidth = 0, displayHeight = 0; // the picture size when the track states none
        bool alphaMode = false;
        // One entry per audio track in file order (the first kMaxAudioTracks), whether this
        // reader decodes it or not, so that a track keeps its index whatever comes before it.
        struct AudioTrack
        {
            uint64_t number = 0;
            bool decodable = false; // a Vorbis track whose headers fit, its rate and channels in range
            int channels = 0;
            double rate = 0.0;
            std::string language; // empty when the track states none
            std::vector<uint8_t> vorbisPrivate;
            std::vector<WebmFrame> frames; // in file order
        };
        std::vector<AudioTrack> audio;
        // Audio tracks of another codec than Vorbis: their index among the audio tracks and
        // their codec ("OPUS" for "A_OPUS").
        struct SkippedAudio
        {
            int index = 0;
            std::string codec;
        };
        std::vector<SkippedAudio> unsupportedAudio;
        std::vector<WebmFrame> video; // in file order
        std::vector<std::vector<uint8_t>> alphas;
        std::vector<int64_t> cueTimesNs;
        double frameRate = 30.0;

        // False with the reason when the bytes are not a WebM movie this reader plays.
        static bool Build(const std::vector<uint8_t>& bytes, WebmIndex& out, std::string& error);
    };

    // The three Vorbis headers of a codec-private block (Xiph lacing: count - 1, then the
    // first two sizes, then the data); false when the sizes do not fit the block.
    bool SplitVorbisHeaders(const std::vector<uint8_t>& block, std::vector<uint8_t> headers[3]);

    // False for a VP8 key picture whose own header gives another size than width x height (or
    // that has no key picture header): the decoder would reserve its buffers for that size
    // (up to 16383 x 16383) whatever the track says. Other pictures keep the size.
    bool Vp8PictureFits(const uint8_t* picture, size_t size, int width, int height);

    class WebmMovie final : public MovieSource
    {
      public:
        // Movies larger than this are refused (they are read whole).
        static constexpr uint64_t kMaxBytes = uint64_t(1) << 30;

        static std::unique_ptr<WebmMovie> Open(std::unique_ptr<ByteSource> source, std::string& error);
        ~WebmMovie() override;
        WebmMovie(const WebmMovie&) = delete;
        WebmMovie& operator=(const WebmMovie&) = delete;

        const MovieInfo& Info() const override;
        ReadResult ReadPicture(Picture& out) override;
        // Nothing for a track the reader does not decode (0 channels in Info()).
        void TakeAudio(uint16_t track, std::vector<float>& out, double* time = nullptr) override;
        bool Seek(double seconds) override;
        const WebmIndex& Index() const;

        struct State;

      private:
        explicit WebmMovie(std::unique_ptr<State> state);
        std::unique_ptr<State> m_State;
    };
} // namespace media
