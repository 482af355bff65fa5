// The studio's own video export, end to end: kolvi-player headless at 1920x1080 opens a project
// of N drawn 1280x720 frames (ten different drawings in turn) and exports it at 1920x1080 by the
// screen's export button (the question answered "Export"), beside the recorder alone in the
// same run, in this process: the same ten drawings decoded once beforehand, fitted into
// 1920x1080 the way the export shows the canvas (each pixel the canvas pixel under its centre),
// committed with the same times and repeats (ceil(63 n / 25) video frames) to an
// media::Mp4Recorder of the same settings (the size, 30 frames a second, the default bit rate and
// key frames, no sound, as the project has none), the file finished. Three pairs, the one that
// goes first changing every pair, so that neither always meets the other's warm caches or the
// machine's load alone.
//
// The export's wall time is the sum of the player's frame times (--frame-stats) from the frame
// that logged "[Export] started" to the one that logged "[Export] finished"; the reference's is
// its own clock around the recording. Printed: the medians of both (export_s, export_s_ref), the
// median of the pairs' ratios (export_s_x; the aim: at most 1.3), the export's speed against real
// time (n x 0.084 s of video; the aim: at least 3 on a quiet machine), the main thread's median
// processor time per engine frame while it exported, and memory: the player's resident size
// before the export, the most sampled while it ran (--rss-at every 10 frames) and the most of the
// whole run (the aim for 1,000 drawings: under 600 MB), and how far each side's resident size rose
// over its own start (rss_growth_MB for the export, rss_growth_MB_ref for the recorder), with the
// machine's load average at the start and the end. The player's home, the project and both
// videos live in the bench's temporary folder, removed when it ends. That the
// two did the same work is checked, not assumed: both files hold the same number of video
// frames, and their first, middle and last pictures decode to the same picture. The two
// encodes are not bit for bit the same (here some 70% of the luma samples are equal, the rest
// mostly within 16 levels, a few far apart at sharp edges: the encoder's choices part somewhere
// and follow each other's rate control from there), so the check is that at most 0.1% of the
// samples are 128 or more levels apart (a drawing misplaced, flipped or another puts black on
// white over some 9% of the picture) and the mean difference stays under 4 levels; both
// figures are printed.
#include "app/project/ProjectFile.h"
#include "bench/support/BenchOnce.h"
#include "bench/support/LineArt.h"
#include "bench/support/ScratchFolder.h"
#include "bench/support/SideBySide.h"
#include "bench/support/StudioRun.h"
#include "platform/media/Mp4Recorder.h"

#include <benchmark/benchmark.h>
#include <png.h>

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace
{
    using benchsupport::StudioLog;
    constexpr int kCanvasWidth = 1280, kCanvasHeight = 720, kWidth = 1920, kHeight = 1080, kDistinct = 10;

    // The video frame after the last one that shows drawing i (1-based).
    int64_t EndOfFrame(int i)
    {
        return (int64_t(i) * 63 + 24) / 25;
    }

    std::vector<uint8_t> EncodePng(const std::vector<uint8_t>& bottomFirst, int w, int h)
    {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        image.width = uint32_t(w);
        image.height = uint32_t(h);
        image.format = PNG_FORMAT_RGBA;
        // A negative row stride writes the bottom-first rows top first, as a PNG holds them.
        const png_int_32 stride = -png_int_32(w * 4);
        png_alloc_size_t size = 0;
        std::vector<uint8_t> out;
        if (!png_image_write_to_memory(&image, nullptr, &size, 0, bottomFirst.data(), stride, nullptr))
            return out;
        out.resize(size);
        if (!png_image_write_to_memory(&image, out.data(), &size, 0, bottomFirst.data(), stride, nullptr))
            out.clear();
        out.resize(size);
        return out;
    }

    bool DecodePng(const std::vector<uint8_t>& png, std::vector<uint8_t>& bottomFirst, int& w, int& h)
    {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_memory(&image, png.data(), png.size()))
            return false;
        image.format = PNG_FORMAT_RGBA;
        w = int(image.width);
        h = int(image.height);
        bottomFirst.resize(PNG_IMAGE_SIZE(image));
        return png_image_finish_read(&image, nullptr, bottomFirst.data(), -png_int_32(w * 4), nullptr) != 0;
    }

    // The canvas over the whole export picture (both 16:9), nearest pixel: written here from
    // the rule, not taken from the studio's code.
    std::vector<uint8_t> Fit(const std::vector<uint8_t>& source, int sw, int sh)
    {
        std::vector<uint8_t> out(size_t(kWidth) * kHeight * 4);
        for (int y = 0; y < kHeight; ++y)
        {
            const int sy = std::min(sh - 1, int(std::floor((y + 0.5) * sh / kHeight)));
            for (int x = 0; x < kWidth; ++x)
            {
                const int sx = std::min(sw - 1, int(std::floor((x + 0.5) * sw / kWidth)));
                std::copy_n(&source[(size_t(sy) * size_t(sw) + size_t(sx)) * 4], 4,
                            &out[(size_t(y) * kWidth + size_t(x)) * 4]);
            }
        }
        return out;
    }

    // The luma planes of the video frames `wanted` and the number of frames decoded.
    int64_t DecodeLuma(const std::string& path, const std::vector<int64_t>& wanted,
                       std::vector<std::vector<uint8_t>>& luma)
    {
        luma.assign(wanted.size(), {});
        AVFormatContext* in = nullptr;
        if (avformat_open_input(&in, path.c_str(), nullptr, nullptr) < 0)
            return -1;
        int64_t frames = 0;
        AVCodecContext* decoder = nullptr;
        AVPacket* packet = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        const int video = avformat_find_stream_info(in, nullptr) >= 0
                              ? av_find_best_stream(in, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0)
                              : -1;
        if (video >= 0)
        {
            const AVCodecParameters* parameters = in->streams[video]->codecpar;
            const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
            decoder = codec ? avcodec_alloc_context3(codec) : nullptr;
            if (decoder &&
                (avcodec_parameters_to_context(decoder, parameters) < 0 || avcodec_open2(decoder, codec, nullptr) < 0))
                avcodec_free_context(&decoder);
        }
        auto receive = [&]
        {
            while (avcodec_receive_frame(decoder, frame) == 0)
            {
                for (size_t k = 0; k < wanted.size(); ++k)
                    if (wanted[k] == frames)
                    {
                        luma[k].resize(size_t(frame->width) * size_t(frame->height));
                        for (int y = 0; y < frame->height; ++y)
                            std::copy_n(frame->data[0] + size_t(y) * size_t(frame->linesize[0]), frame->width,
                                        &luma[k][size_t(y) * size_t(frame->width)]);
                    }
                ++frames;
                av_frame_unref(frame);
            }
        };
        while (decoder && av_read_frame(in, packet) >= 0)
        {
            if (packet->stream_index == video && avcodec_send_packet(decoder, packet) >= 0)
                receive();
            av_packet_unref(packet);
        }
        if (decoder && avcodec_send_packet(decoder, nullptr) >= 0)
            receive();
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&decoder);
        avformat_close_input(&in);
        return frames;
    }

    // The mean absolute difference of two luma planes and the share of their samples 128 or
    // more levels apart (255 and 1 for planes that cannot be compared).
    void Difference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, double& mean, double& apart)
    {
        mean = 255;
        apart = 1;
        if (a.empty() || a.size() != b.size())
            return;
        double sum = 0;
        size_t far = 0;
        for (size_t i = 0; i < a.size(); ++i)
        {
            const int d = std::abs(int(a[i]) - int(b[i]));
            sum += d;
            far += d >= 128;
        }
        mean = sum / double(a.size());
        apart = double(far) / double(a.size());
    }

    struct Project
    {
        std::vector<std::vector<uint8_t>> pngs; // the ten drawings
        std::string path;
    };

    bool WriteProject(const std::string& folder, int drawings, Project& out)
    {
        const std::vector<uint8_t> thumbnail = EncodePng(benchsupport::MakeLineArt(0, 400, 225), 400, 225);
        for (uint32_t i = 0; i < kDistinct; ++i)
            out.pngs.push_back(
                EncodePng(benchsupport::MakeLineArt(i, kCanvasWidth, kCanvasHeight), kCanvasWidth, kCanvasHeight));
        studio::ProjectRecord project;
        for (int f = 0; f < drawings; ++f)
            project.frames.push_back({out.pngs[size_t(f % kDistinct)], thumbnail});
        std::vector<uint8_t> file;
        if (!studio::WriteProjectFile(project, file, 1))
            return false;
        std::filesystem::create_directories(folder);
        out.path = std::filesystem::absolute(folder + "/Export.kolvi").string();
        std::ofstream stream(out.path, std::ios::binary);
        stream.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
        return stream.good();
    }

    // A figure of this process's /proc status ("VmRSS", "VmHWM") in MB; 0 when unread.
    double StatusMB(const char* key)
    {
        std::ifstream in("/proc/self/status");
        for (std::string line; std::getline(in, line);)
            if (line.rfind(key, 0) == 0 && line.size() > std::strlen(key) && line[std::strlen(key)] == ':')
                return std::strtod(line.c_str() + std::strlen(key) + 1, nullptr) * 1024 / 1e6;
        return 0;
    }

    // The recorder alone on the project's drawings: seconds, or a negative number on failure.
    // `growthMB`: how far this process's resident memory rose above its size before the
    // recording (its peak reset first), the figure beside the export's.
    double RecorderAlone(const Project& project, int drawings, const std::string& path, double& growthMB)
    {
        std::vector<std::vector<uint8_t>> pictures;
        for (const std::vector<uint8_t>& png : project.pngs)
        {
            std::vector<uint8_t> rgba;
            int w = 0, h = 0;
            if (!DecodePng(png, rgba, w, h))
                return -1;
            pictures.push_back(Fit(rgba, w, h));
        }
        // Writing 5 resets the peak resident size to the present one.
        std::ofstream("/proc/self/clear_refs") << "5";
        const double before = StatusMB("VmRSS");
        const auto start = std::chrono::steady_clock::now();
        media::RecorderSettings settings;
        settings.width = kWidth;
        settings.height = kHeight;
        std::string error;
        auto recorder = media::Mp4Recorder::Create(path, settings, error);
        if (!recorder)
            return -1;
        int64_t k = 0;
        for (int i = 1; i <= drawings; ++i)
        {
            if (!recorder->CommitFrame(pictures[size_t(i - 1) % kDistinct].data(), size_t(kWidth) * 4,
                                       media::RowOrder::BottomFirst, k * 1000000 / 30, int(EndOfFrame(i) - k)))
                return -1;
            k = EndOfFrame(i);
        }
        if (recorder->WaitFinished(&error).empty())
            return -1;
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        recorder.reset();
        growthMB = StatusMB("VmHWM") - before;
        return seconds;
    }

    double Median(std::vector<double> v)
    {
        if (v.empty())
            return 0;
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    }

    struct ExportRun
    {
        double seconds = 0, frameCpuMs = 0, rssBeforeMB = 0, rssDuringMB = 0, peakMB = 0;
        std::string file;
    };

    bool RssLine(const std::string& line, double& mb)
    {
        unsigned long long frame = 0, kib = 0;
        if (std::sscanf(line.c_str(), "host: rss at frame %llu: %llu KiB", &frame, &kib) != 2)
            return false;
        mb = double(kib) * 1024 / 1e6;
        return true;
    }

    // The studio's export in kolvi-player; false with `why` when it did not finish.
    bool StudioExport(const std::string& work, const Project& project, int drawings, ExportRun& out, std::string& why)
    {
        const std::string script = std::string(benchsupport::kOpenStudio) + "answer " + project.path +
                                   "\ntap-object PickProjectFile\nwait log \"[Project] opened " + project.path +
                                   " frames=" + std::to_string(drawings) +
                                   "\"\nanswer Export\ntap-object AskBeforeExport\nwait log \"[Picker] exported\"\n"
                                   "quit\n";
        std::vector<std::string> extra;
        for (int f = 10; f <= 3 * drawings + 3000; f += 10)
        {
            extra.push_back("--rss-at");
            extra.push_back(std::to_string(f));
        }
        StudioLog log;
        struct rusage usage = {};
        if (!benchsupport::RunStudio(work, script, KOLVI_BENCH_PLAYER, KOLVI_BENCH_STUDIO, KOLVI_BENCH_BOOT_SCENE, log,
                                     extra, &usage))
        {
            why = "kolvi-player failed";
            return false;
        }
        const size_t started = log.Find("[Export] started"), finished = log.Find("[Export] finished", started);
        size_t first = 0, last = 0;
        double cpu = 0, wall = 0, mb = 0;
        if (finished >= log.lines.size() || !log.FrameAfter(started, cpu, wall, &first) ||
            !log.FrameAfter(finished, cpu, wall, &last))
        {
            why = "the export did not finish";
            return false;
        }
        std::vector<double> cpus;
        for (size_t i = first; i <= last; ++i)
        {
            unsigned long long frame = 0;
            if (std::sscanf(log.lines[i].c_str(), "host: frame %llu main thread cpu %lf ms, wall %lf ms", &frame, &cpu,
                            &wall) == 3)
            {
                out.seconds += wall / 1000.0;
                cpus.push_back(cpu);
            }
            if (RssLine(log.lines[i], mb))
                out.rssDuringMB = std::max(out.rssDuringMB, mb);
        }
        for (size_t i = 0; i < started; ++i)
            if (RssLine(log.lines[i], mb))
                out.rssBeforeMB = mb;
        out.frameCpuMs = Median(cpus);
        out.peakMB = double(usage.ru_maxrss) * 1024 / 1e6;
        out.file = work + "/home/Documents/Exports/Export-1920x1080.mp4";
        return true;
    }

    void BM_StudioExportPath(benchmark::State& state)
    {
        const int drawings = int(state.range(0));
        const benchsupport::LoadWindow load;
        // The bench's own temporary folder: the player's home and the project, removed when the
        // bench ends.
        const std::string scratch = benchsupport::ScratchFolder("kolvi-export-path-bench");
        const std::string work = scratch + "/run-" + std::to_string(drawings);
        Project project;
        if (!WriteProject(scratch + "/project-" + std::to_string(drawings), drawings, project))
        {
            state.SkipWithError("the project was not written");
            return;
        }
        const std::string referencePath = scratch + "/project-" + std::to_string(drawings) + "/reference.mp4";
        ExportRun run;
        benchsupport::SideBySide wall("export_s"), growth("rss_growth_MB");
        std::vector<double> cpus;
        double peakMB = 0, duringMB = 0, beforeMB = 0;
        int64_t iteration = 0;
        for (auto _ : state)
        {
            // Side by side, so that the machine's load meets both, and first in turn, so that
            // neither finds the other's warm caches every time.
            const bool studioFirst = iteration++ % 2 == 0;
            double reference = 0, referenceGrowth = 0;
            if (!studioFirst && (reference = RecorderAlone(project, drawings, referencePath, referenceGrowth)) <= 0)
            {
                state.SkipWithError("the reference failed");
                return;
            }
            std::string why;
            run = ExportRun{};
            if (!StudioExport(work, project, drawings, run, why))
            {
                state.SkipWithError(why.c_str());
                return;
            }
            if (studioFirst && (reference = RecorderAlone(project, drawings, referencePath, referenceGrowth)) <= 0)
            {
                state.SkipWithError("the reference failed");
                return;
            }
            state.SetIterationTime(run.seconds);
            wall.Add(run.seconds, reference);
            growth.Add(run.rssDuringMB - run.rssBeforeMB, referenceGrowth);
            cpus.push_back(run.frameCpuMs);
            peakMB = std::max(peakMB, run.peakMB);
            duringMB = std::max(duringMB, run.rssDuringMB);
            beforeMB = std::max(beforeMB, run.rssBeforeMB);
        }
        const int64_t videoFrames = EndOfFrame(drawings);
        const std::vector<int64_t> wanted = {0, videoFrames / 2, videoFrames - 1};
        std::vector<std::vector<uint8_t>> studioLuma, referenceLuma;
        const int64_t studioFrames = DecodeLuma(run.file, wanted, studioLuma);
        const int64_t referenceFrames = DecodeLuma(referencePath, wanted, referenceLuma);
        double difference = 0, apart = 0;
        for (size_t k = 0; k < wanted.size(); ++k)
        {
            double mean = 0, share = 0;
            Difference(studioLuma[k], referenceLuma[k], mean, share);
            difference = std::max(difference, mean);
            apart = std::max(apart, share);
        }
        wall.Report(state);
        growth.Report(state);
        const double exportSeconds = state.counters["export_s"], recorderSeconds = state.counters["export_s_ref"];
        state.counters["realtime_x"] = exportSeconds > 0 ? drawings * 0.084 / exportSeconds : 0;
        state.counters["recorder_realtime_x"] = recorderSeconds > 0 ? drawings * 0.084 / recorderSeconds : 0;
        state.counters["frame_cpu_ms"] = benchsupport::Median(cpus);
        state.counters["rss_before_MB"] = beforeMB;
        state.counters["rss_during_MB"] = duringMB;
        state.counters["peak_rss_MB"] = peakMB;
        state.counters["video_frames"] = double(studioFrames);
        state.counters["recorder_video_frames"] = double(referenceFrames);
        state.counters["luma_difference"] = difference;
        state.counters["luma_far_apart_share"] = apart;
        load.Report(state);
        char why[160] = "";
        if (studioFrames != videoFrames || referenceFrames != videoFrames)
            std::snprintf(why, sizeof why, "video frames: the export's %lld, the recorder's %lld, %lld expected",
                          static_cast<long long>(studioFrames), static_cast<long long>(referenceFrames),
                          static_cast<long long>(videoFrames));
        else if (difference > 4.0 || apart > 0.001)
            std::snprintf(why, sizeof why,
                          "the export's pictures differ from the recorder's by %.2f levels, %.3f%% of them by 128 or "
                          "more",
                          difference, 100 * apart);
        if (why[0] != 0)
            state.SkipWithError(why);
        std::error_code ec;
        std::filesystem::remove_all(work, ec);
        std::filesystem::remove_all(scratch + "/project-" + std::to_string(drawings), ec);
    }
    BENCHMARK(BM_StudioExportPath)
        // Under a single-run pass 12 drawings: every path, two key-frame groups.
        ->Apply(
            [](benchmark::internal::Benchmark* b)
            {
                // Three pairs: the median ratio stands even when another process's burst falls
                // on one of them.
                if (kolvi::bench::RunOnce())
                    b->Arg(12)->Iterations(1);
                else
                    b->Arg(200)->Arg(1000)->Iterations(3);
            })
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
} // namespace
