// The studio's video export of 100 drawn 1920x1080 frames with a stereo sound, as the offline
// export runs them: each frame converted once and encoded as the ceil(63 n / 25) video frames
// it lasts (252 in all), the cut sound committed at once, the file finished. Side by side in
// one run, who goes first changing every round, with the reference doing the same work straight through libavcodec and
// libavformat on the calling thread: the same pictures and repeats, the same RGBA to YUV 4:2:0 scaler, libx264 at the
// same settings (preset, bit rate 5,909,760 b/s, key frame every 3, no B-frames, no extra key frames, the same thread
// count), AAC at the same rate and bit rate, one MP4 file. Printed: the export's wall time over the reference's
// (ratio), both files' video frame counts and sizes (they must match for the comparison to hold), real time (n x 0.084
// s), and the export's resident memory after frames 10, 50 and 100 (flat: the recorder holds a few frames at most).
#include "bench/support/BenchOnce.h"
#include "bench/support/ScratchFolder.h"
#include "bench/support/LineArt.h"
#include "platform/media/Mp4Recorder.h"

#include <benchmark/benchmark.h>

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
    constexpr int kWidth = 1920, kHeight = 1080, kRate = 48000, kChannels = 2;
    // Under KOLVI_BENCH_ONCE 12 frames: every drawing, two of them again, and several key-frame
    // groups, as the 100 take them.
    const int kFrames = int(kolvi::bench::Size(100, 12));

    const std::vector<std::vector<uint8_t>>& Drawings()
    {
        // Ten different drawings, each used ten times.
        static const auto frames = []
        {
            std::vector<std::vector<uint8_t>> f;
            for (uint32_t i = 0; i < 10; ++i)
                f.push_back(benchsupport::MakeLineArt(i, kWidth, kHeight));
            return f;
        }();
        return frames;
    }

    // The animation's cut sound: n x 0.084 s, interleaved.
    const std::vector<float>& Sound()
    {
        static const std::vector<float> sound(size_t(std::ceil(kFrames * 0.084 * kRate)) * kChannels, 0.1f);
        return sound;
    }

    std::string Scratch()
    {
        return benchsupport::ScratchFolder("kolvi-export-bench");
    }

    double ResidentMB()
    {
        long pages = 0, resident = 0;
        std::FILE* f = std::fopen("/proc/self/statm", "r");
        if (f)
        {
            if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
                resident = 0;
            std::fclose(f);
        }
        return double(resident) * double(::sysconf(_SC_PAGESIZE)) / 1e6;
    }

    // The video frame after the last one that shows frame i (1-based).
    int64_t EndOfFrame(int i)
    {
        return (int64_t(i) * 63 + 24) / 25;
    }

    // Video frames in an MP4 file, counted by reading its packets.
    int64_t VideoFramesIn(const std::string& path)
    {
        AVFormatContext* in = nullptr;
        if (avformat_open_input(&in, path.c_str(), nullptr, nullptr) < 0)
            return -1;
        int64_t frames = 0;
        if (avformat_find_stream_info(in, nullptr) >= 0)
        {
            const int video = av_find_best_stream(in, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
            AVPacket* packet = av_packet_alloc();
            while (av_read_frame(in, packet) >= 0)
            {
                frames += packet->stream_index == video;
                av_packet_unref(packet);
            }
            av_packet_free(&packet);
        }
        avformat_close_input(&in);
        return frames;
    }

    struct ExportFigures
    {
        double seconds = 0, rss10 = 0, rss50 = 0, rss100 = 0;
        bool ok = false;
    };

    ExportFigures StudioExport(const std::string& path)
    {
        ExportFigures out;
        std::vector<uint8_t> readback(size_t(kWidth) * kHeight * 4);
        const auto start = std::chrono::steady_clock::now();
        media::RecorderSettings s;
        s.width = kWidth;
        s.height = kHeight;
        s.audioSampleRate = kRate;
        s.audioChannels = kChannels;
        std::string error;
        auto recorder = media::Mp4Recorder::Create(path, s, error);
        if (!recorder)
            return out;
        recorder->CommitSamples(Sound().data(), Sound().size(), 0);
        int64_t k = 0;
        for (int i = 1; i <= kFrames; ++i)
        {
            // The frame's drawing and readback: a drawn picture copied into the readback buffer.
            std::memcpy(readback.data(), Drawings()[size_t(i) % 10].data(), readback.size());
            recorder->CommitFrame(readback.data(), size_t(kWidth) * 4, media::RowOrder::BottomFirst, k * 1000000 / 30,
                                  int(EndOfFrame(i) - k));
            k = EndOfFrame(i);
            if (i == 10)
                out.rss10 = ResidentMB();
            if (i == 50)
                out.rss50 = ResidentMB();
        }
        out.rss100 = ResidentMB();
        out.ok = !recorder->WaitFinished(&error).empty();
        out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        return out;
    }

    // The reference's encoders and file, freed as one.
    struct Reference
    {
        AVFormatContext* format = nullptr;
        AVCodecContext* video = nullptr;
        AVCodecContext* audio = nullptr;
        AVStream *videoStream = nullptr, *audioStream = nullptr;
        SwsContext* scaler = nullptr;
        AVPacket* packet = nullptr;
        AVFrame* picture = nullptr;
        AVFrame* samples = nullptr;
        ~Reference()
        {
            av_frame_free(&picture);
            av_frame_free(&samples);
            av_packet_free(&packet);
            sws_freeContext(scaler);
            avcodec_free_context(&video);
            avcodec_free_context(&audio);
            if (format)
            {
                if (format->pb)
                    avio_closep(&format->pb);
                avformat_free_context(format);
            }
        }

        bool Drain(AVCodecContext* enc, AVStream* stream)
        {
            for (;;)
            {
                const int rc = avcodec_receive_packet(enc, packet);
                if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
                    return true;
                if (rc < 0)
                    return false;
                if (packet->duration == 0 && enc == video)
                    packet->duration = 1;
                av_packet_rescale_ts(packet, enc->time_base, stream->time_base);
                packet->stream_index = stream->index;
                if (av_interleaved_write_frame(format, packet) < 0)
                    return false;
            }
        }
    };

    bool ReferenceExport(const std::string& path)
    {
        Reference r;
        if (avformat_alloc_output_context2(&r.format, nullptr, "mp4", path.c_str()) < 0)
            return false;
        const AVCodec* h264 = avcodec_find_encoder_by_name("libx264");
        const AVCodec* aac = avcodec_find_encoder(AV_CODEC_ID_AAC);
        if (!h264 || !aac)
            return false;
        r.video = avcodec_alloc_context3(h264);
        r.video->width = kWidth;
        r.video->height = kHeight;
        r.video->pix_fmt = AV_PIX_FMT_YUV420P;
        r.video->time_base = AVRational{1, 30};
        r.video->framerate = AVRational{30, 1};
        r.video->bit_rate = 5909760;
        r.video->gop_size = 3;
        r.video->max_b_frames = 0;
        r.video->thread_count = int(std::clamp(std::thread::hardware_concurrency(), 1u, 6u));
        r.video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        av_opt_set(r.video->priv_data, "preset", "veryfast", 0);
        av_opt_set(r.video->priv_data, "x264-params", "scenecut=0", 0);
        if (avcodec_open2(r.video, h264, nullptr) < 0)
            return false;
        r.videoStream = avformat_new_stream(r.format, nullptr);
        r.videoStream->time_base = r.video->time_base;
        avcodec_parameters_from_context(r.videoStream->codecpar, r.video);
        r.audio = avcodec_alloc_context3(aac);
        r.audio->sample_fmt = AV_SAMPLE_FMT_FLTP;
        r.audio->sample_rate = kRate;
        av_channel_layout_default(&r.audio->ch_layout, kChannels);
        r.audio->bit_rate = 64000 * kChannels;
        r.audio->time_base = AVRational{1, kRate};
        r.audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (avcodec_open2(r.audio, aac, nullptr) < 0)
            return false;
        r.audioStream = avformat_new_stream(r.format, nullptr);
        r.audioStream->time_base = r.audio->time_base;
        avcodec_parameters_from_context(r.audioStream->codecpar, r.audio);
        r.scaler = sws_getContext(kWidth, kHeight, AV_PIX_FMT_RGBA, kWidth, kHeight, AV_PIX_FMT_YUV420P, SWS_BILINEAR,
                                  nullptr, nullptr, nullptr);
        r.packet = av_packet_alloc();
        if (!r.scaler || !r.packet || avio_open(&r.format->pb, path.c_str(), AVIO_FLAG_WRITE) < 0 ||
            avformat_write_header(r.format, nullptr) < 0)
            return false;

        // The sound first, as the export commits it: planar frames of the encoder's size, the
        // last one padded with silence.
        const std::vector<float>& sound = Sound();
        const int total = int(sound.size() / kChannels);
        const int frameSize = r.audio->frame_size > 0 ? r.audio->frame_size : 1024;
        r.samples = av_frame_alloc();
        for (int first = 0; first < total; first += frameSize)
        {
            av_frame_unref(r.samples);
            r.samples->nb_samples = frameSize;
            r.samples->format = AV_SAMPLE_FMT_FLTP;
            r.samples->sample_rate = kRate;
            av_channel_layout_copy(&r.samples->ch_layout, &r.audio->ch_layout);
            if (av_frame_get_buffer(r.samples, 0) < 0)
                return false;
            for (int c = 0; c < kChannels; ++c)
            {
                float* plane = reinterpret_cast<float*>(r.samples->extended_data[c]);
                for (int i = 0; i < frameSize; ++i)
                    plane[i] = first + i < total ? sound[size_t(first + i) * kChannels + size_t(c)] : 0.0f;
            }
            r.samples->pts = first;
            if (avcodec_send_frame(r.audio, r.samples) < 0 || !r.Drain(r.audio, r.audioStream))
                return false;
        }

        std::vector<uint8_t> readback(size_t(kWidth) * kHeight * 4);
        int64_t k = 0;
        for (int i = 1; i <= kFrames; ++i)
        {
            std::memcpy(readback.data(), Drawings()[size_t(i) % 10].data(), readback.size());
            av_frame_free(&r.picture);
            r.picture = av_frame_alloc();
            r.picture->format = AV_PIX_FMT_YUV420P;
            r.picture->width = kWidth;
            r.picture->height = kHeight;
            if (av_frame_get_buffer(r.picture, 0) < 0)
                return false;
            // Rows bottom first, as GL reads back.
            const uint8_t* rows = readback.data() + size_t(kWidth) * 4 * (kHeight - 1);
            const int stride = -kWidth * 4;
            sws_scale(r.scaler, &rows, &stride, 0, kHeight, r.picture->data, r.picture->linesize);
            for (; k < EndOfFrame(i); ++k)
            {
                r.picture->pts = k;
                if (avcodec_send_frame(r.video, r.picture) < 0 || !r.Drain(r.video, r.videoStream))
                    return false;
            }
        }
        if (avcodec_send_frame(r.audio, nullptr) < 0 || !r.Drain(r.audio, r.audioStream) ||
            avcodec_send_frame(r.video, nullptr) < 0 || !r.Drain(r.video, r.videoStream))
            return false;
        return av_write_trailer(r.format) >= 0;
    }

    void BM_Export100Frames_1080p(benchmark::State& state)
    {
        const std::string studioPath = Scratch() + "/studio.mp4", referencePath = Scratch() + "/reference.mp4";
        Drawings();
        Sound();
        double studio = 0, reference = 0;
        ExportFigures last;
        bool studioFirst = true;
        for (auto _ : state)
        {
            // Side by side, so that a change of the machine's load meets both, and first in
            // turn, so that neither always finds the other's warm caches.
            double referenceSeconds = 0;
            bool referenceOk = true;
            const auto runReference = [&]
            {
                const auto start = std::chrono::steady_clock::now();
                referenceOk = ReferenceExport(referencePath);
                referenceSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            };
            if (!studioFirst)
                runReference();
            last = StudioExport(studioPath);
            if (studioFirst)
                runReference();
            studioFirst = !studioFirst;
            if (!last.ok || !referenceOk)
            {
                state.SkipWithError(!last.ok ? "the export failed" : "the reference failed");
                break;
            }
            studio += last.seconds;
            reference += referenceSeconds;
            state.SetIterationTime(last.seconds);
        }
        state.counters["reference_ms"] = 1000.0 * reference / double(std::max<int64_t>(1, state.iterations()));
        state.counters["ratio"] = reference > 0 ? studio / reference : 0;
        state.counters["video_frames"] = double(VideoFramesIn(studioPath));
        state.counters["reference_video_frames"] = double(VideoFramesIn(referencePath));
        std::error_code ec;
        state.counters["file_KB"] = double(std::filesystem::file_size(studioPath, ec)) / 1024.0;
        state.counters["reference_file_KB"] = double(std::filesystem::file_size(referencePath, ec)) / 1024.0;
        state.counters["rss_MB_at_10"] = last.rss10;
        state.counters["rss_MB_at_50"] = last.rss50;
        state.counters["rss_MB_at_100"] = last.rss100;
        state.counters["realtime_s"] = kFrames * 0.084;
        std::filesystem::remove_all(Scratch(), ec);
    }
    BENCHMARK(BM_Export100Frames_1080p)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(kolvi::bench::Iterations(3));
} // namespace
