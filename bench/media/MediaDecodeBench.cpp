// Decoding movies at 1080p: the engine's WebM path (its reader, libvpx and the YUV
// conversion into RGBA) beside libvpx decoding the same VP8 pictures alone, and H.264
// through the media layer's movie reader beside libavformat and libavcodec alone.
#include "Modules/Video/Public/Base/VideoYUV420Convert.h"
#include "platform/media/MovieReader.h"
#include "platform/media/Mp4Recorder.h"
#include "platform/media/WebmReader.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/WebmBuilder.h"

#include <benchmark/benchmark.h>

#include <vpx/vp8dx.h>
#include <vpx/vpx_decoder.h>

// Decodes one short clip per format, built on first use and then shared, in five benchmarks that
// each start over from the first picture on every iteration. Three go through the media layer's
// readers and two call the codec libraries directly, so the gap between a pair is what the reader
// adds. The encoded fixtures live in function-local statics: the WebM file is assembled from the
// same VP8 pictures that the bare libvpx run decodes. Each benchmark reports pictures as its
// items, which makes their rates comparable across formats.
extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <fstream>
#include <iterator>

namespace
{
    constexpr unsigned kWidth = 1920, kHeight = 1080;
    constexpr int kPictures = 8;

    // Encoded once and returned by reference, so the WebM file and the bare decoder work on
    // identical bytes.
    const std::vector<testsupport::webm::Bytes>& Vp8Pictures()
    {
        static const auto s_Frames = testsupport::webm::EncodeVp8(kPictures, kWidth, kHeight, true);
        return s_Frames;
    }

    const std::vector<uint8_t>& WebmFile()
    {
        static const std::vector<uint8_t> s_File = []
        {
            using namespace testsupport::webm;
            Movie m;
            m.width = kWidth;
            m.height = kHeight;
            // The blocks are appended in picture order to one cluster body. Their times run 0, 33,
            // ... 231, well inside the signed 16 bits a WebM block has for its time.
            for (int i = 0; i < kPictures; ++i)
                m.clusterBody = Cat({m.clusterBody, Simple(int16_t(i * 33), Vp8Pictures()[size_t(i)])});
            return Build(m);
        }();
        return s_File;
    }

    // Records the clip once and hands out its path. The folder is declared before the path because
    // the path's initializer writes into it. If no recorder can be created the path is still
    // returned, and the failure is left to the benchmarks' own check on opening.
    const std::string& Mp4File()
    {
        static testsupport::TemporaryFolder s_Folder("media-bench");
        static const std::string s_Path = []
        {
            const std::string path = s_Folder.PathOf("ramp.mp4");
            media::RecorderSettings s;
            s.width = int(kWidth);
            s.height = int(kHeight);
            s.keyFrameInterval = 4;
            std::string error;
            auto recorder = media::Mp4Recorder::Create(path, s, error);
            std::vector<uint8_t> rgba(size_t(kWidth) * kHeight * 4);
            for (int i = 0; recorder && i < kPictures; ++i)
            {
                // A grey ramp that wraps every 256 pixels and moves by 7 a picture, so successive
                // pictures differ. Pixel 250 of picture 1 gets 257 & 255 = 1. A row is 1920 = 7 *
                // 256 + 128 pixels, so each row starts half a ramp away from the one above.
                for (size_t p = 0; p < rgba.size(); p += 4)
                    rgba[p] = rgba[p + 1] = rgba[p + 2] = uint8_t((p / 4 + size_t(i) * 7) & 255), rgba[p + 3] = 255;
                // Multiplying before dividing keeps the rounding from adding up: picture 3 is at
                // 100000, where 3 * (1000000 / 30) would give 99999.
                recorder->CommitFrame(rgba.data(), size_t(kWidth) * 4, media::RowOrder::TopFirst,
                                      int64_t(i) * 1000000 / 30);
            }
            if (recorder)
                recorder->WaitFinished();
            return path;
        }();
        return s_Path;
    }

    void WebmDecodeAndConvert(benchmark::State& state)
    {
        // Allocated outside the loop, so the 8,294,400 bytes of the target are not part of the
        // timing.
        std::vector<uint8_t> rgba(size_t(kWidth) * kHeight * 4);
        for (auto _ : state)
        {
            std::string error;
            // Opened inside the loop: a movie is read through to its end, so each iteration needs
            // a new one.
            auto movie = media::WebmMovie::Open(media::MemoryBytes(WebmFile()), error);
            if (!movie)
            {
                state.SkipWithError(error.c_str());
                return;
            }
            media::Picture p;
            while (movie->ReadPicture(p) == media::ReadResult::kPicture)
            {
                // The planes only point into the picture, so the conversion has to finish before
                // the next read reuses it.
                YUV420Planes planes;
                planes.y = p.y.data();
                planes.yStride = size_t(p.width);
                planes.cb = p.cb.data();
                // Chroma has half the width, rounded up: 960 for 1920, and 3 for a width of 5.
                planes.cbStride = size_t((p.width + 1) / 2);
                planes.cr = p.cr.data();
                planes.crStride = planes.cbStride;
                planes.width = p.width;
                planes.height = p.height;
                ConvertYUV420ToRGBA(planes, rgba.data(), size_t(kWidth) * 4);
                benchmark::DoNotOptimize(rgba.data());
            }
        }
        state.SetItemsProcessed(int64_t(state.iterations()) * kPictures);
    }

    // The reader alone: its index, libvpx and the copy of the planes the playback uploads
    // (the player converts on the GPU).
    void WebmDecode(benchmark::State& state)
    {
        for (auto _ : state)
        {
            std::string error;
            auto movie = media::WebmMovie::Open(media::MemoryBytes(WebmFile()), error);
            if (!movie)
            {
                state.SkipWithError(error.c_str());
                return;
            }
            media::Picture p;
            while (movie->ReadPicture(p) == media::ReadResult::kPicture)
                benchmark::DoNotOptimize(p.y.data());
        }
        state.SetItemsProcessed(int64_t(state.iterations()) * kPictures);
    }

    // The floor for WebmDecode: no container to parse and no planes copied out.
    void Vp8DecodeAlone(benchmark::State& state)
    {
        for (auto _ : state)
        {
            vpx_codec_ctx_t codec;
            // One context serves the whole pass because later pictures are predicted from earlier
            // ones held in it.
            vpx_codec_dec_init(&codec, vpx_codec_vp8_dx(), nullptr, 0);
            for (const auto& frame : Vp8Pictures())
            {
                vpx_codec_decode(&codec, frame.data(), unsigned(frame.size()), nullptr, 0);
                // A null iterator asks for the first picture of the data just decoded. The image
                // belongs to the codec, so it is not freed here.
                vpx_codec_iter_t iter = nullptr;
                benchmark::DoNotOptimize(vpx_codec_get_frame(&codec, &iter));
            }
            vpx_codec_destroy(&codec);
        }
        state.SetItemsProcessed(int64_t(state.iterations()) * kPictures);
    }

    // Stops at the decoded planes, as WebmDecode does, with no conversion to RGBA.
    void H264ThroughMovieReader(benchmark::State& state)
    {
        for (auto _ : state)
        {
            std::string error;
            auto reader = media::MovieReader::Open(media::OpenFileRange(Mp4File(), 0, 0), error);
            if (!reader)
            {
                state.SkipWithError(error.c_str());
                return;
            }
            media::Picture p;
            while (reader->ReadPicture(p) == media::ReadResult::kPicture)
                benchmark::DoNotOptimize(p.y.data());
        }
        state.SetItemsProcessed(int64_t(state.iterations()) * kPictures);
    }

    void H264LibavcodecAlone(benchmark::State& state)
    {
        for (auto _ : state)
        {
            AVFormatContext* format = nullptr;
            // A failed open frees the format context itself, so this return has nothing to clean
            // up.
            if (avformat_open_input(&format, Mp4File().c_str(), nullptr, nullptr) < 0)
            {
                state.SkipWithError("cannot open the movie");
                return;
            }
            avformat_find_stream_info(format, nullptr);
            const int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
            const AVCodec* codec = avcodec_find_decoder(format->streams[index]->codecpar->codec_id);
            AVCodecContext* context = avcodec_alloc_context3(codec);
            // Carries over the stream's parameters, among them the H.264 headers that an MP4 keeps
            // outside its packets; the decoder needs them before it is opened.
            avcodec_parameters_to_context(context, format->streams[index]->codecpar);
            // Has to be set before avcodec_open2, which sets up the threads.
            context->thread_count = 2;
            avcodec_open2(context, codec, nullptr);
            AVPacket* packet = av_packet_alloc();
            AVFrame* frame = av_frame_alloc();
            while (av_read_frame(format, packet) >= 0)
            {
                // Sending and receiving are not one to one: a packet may yield no picture yet, or
                // several, so the decoder is drained after each one.
                if (packet->stream_index == index && avcodec_send_packet(context, packet) >= 0)
                    while (avcodec_receive_frame(context, frame) == 0)
                        benchmark::DoNotOptimize(frame->data[0]);
                // Drops the packet's data before av_read_frame fills the same packet again;
                // otherwise each read would leak the previous buffer.
                av_packet_unref(packet);
            }
            // A null packet marks the end and makes the decoder give up the pictures it still
            // holds back for reordering or threading. Without it the last ones would go undecoded
            // or uncollected.
            avcodec_send_packet(context, nullptr);
            while (avcodec_receive_frame(context, frame) == 0)
                benchmark::DoNotOptimize(frame->data[0]);
            av_frame_free(&frame);
            av_packet_free(&packet);
            avcodec_free_context(&context);
            avformat_close_input(&format);
        }
        state.SetItemsProcessed(int64_t(state.iterations()) * kPictures);
    }
} // namespace

BENCHMARK(WebmDecodeAndConvert)->Unit(benchmark::kMillisecond);
BENCHMARK(WebmDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(Vp8DecodeAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(H264ThroughMovieReader)->Unit(benchmark::kMillisecond);
BENCHMARK(H264LibavcodecAlone)->Unit(benchmark::kMillisecond);
