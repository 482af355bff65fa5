// A commit's main-thread time: kolvi-player headless on the studio bundle at 1920x1080, a new
// project past the guided demonstration (opened once the home has warmed the studio's programs,
// as it does in the frames a person looks at it), ten frames each drawn with three strokes and committed
// by the add-frame key, then saved. The main thread's processor time of the commit's capture as
// the studio logs it (capture_cpu_ms, capture_ratio), and of each add's whole frame (the frame
// the add was logged in, less the median frame without a commit or a stroke's end: ratio),
// beside libpng writing the same 1280x720 pictures (read back from the saved project) at the
// same settings (8-bit RGBA, zlib level 1, libpng's default row filters) on one thread, in that
// thread's processor time as the commit's side is; medians, with the ratio. The aim: at most
// 0.5x (the encode runs on the job system).
// A user feels the longest frame, not the median one: the longest add's whole frame
// (commit_frame_max_cpu_ms, against libpng encoding that frame's picture: commit_max_x) and the
// frames a stroke ends in (its bake into the canvas texture), each against libpng encoding the
// picture of the frame the stroke was drawn on: the median and the longest frame
// (stroke_end_frame_cpu_ms, stroke_end_frame_max_cpu_ms) and the longest one's ratio
// (stroke_end_max_x; aim at most 0.3x), with its wall time against the median plain frame's
// (stroke_end_max_wall_ms, plain_frame_wall_ms, stroke_end_wall_x; aim at most 1.2x). On the
// software rasteriser one frame's wall depends most on whether it is the frame the device waits
// for the drawing in (every third): the median wall of the three frames around a stroke's end
// against the same around a plain frame (stroke_end_window_wall_ms, plain_window_wall_ms,
// stroke_end_window_wall_x) shows what the end adds. The third
// stroke's picture is the saved one; the first two lack the later strokes' lines, which a
// reference encode of the saved picture can only make dearer by a little.
#include "app/project/ProjectFile.h"
#include "bench/support/BenchOnce.h"
#include "bench/support/ScratchFolder.h"
#include "bench/support/SideBySide.h"
#include "bench/support/StudioRun.h"

#include <benchmark/benchmark.h>
#include <png.h>

#include <algorithm>
#include <ctime>
#include <csetjmp>

namespace
{
    using benchsupport::StudioLog;
    const int kCommits = int(kolvi::bench::Size(10, 2));
    const int kEncodes = int(kolvi::bench::Size(3, 1));

    double Median(std::vector<double> v)
    {
        if (v.empty())
            return 0;
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    }

    double ThreadCpuMs()
    {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
    }

    bool DecodePng(const std::vector<uint8_t>& png, std::vector<uint8_t>& rgba, uint32_t& w, uint32_t& h)
    {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_memory(&image, png.data(), png.size()))
            return false;
        image.format = PNG_FORMAT_RGBA;
        rgba.resize(PNG_IMAGE_SIZE(image));
        w = image.width;
        h = image.height;
        return png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr) != 0;
    }

    void Append(png_structp png, png_bytep data, png_size_t size)
    {
        auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
        out->insert(out->end(), data, data + size);
    }

    // libpng's own writer at the studio's settings.
    bool EncodeReference(const std::vector<uint8_t>& rgba, uint32_t w, uint32_t h, std::vector<uint8_t>& out)
    {
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png ? png_create_info_struct(png) : nullptr;
        if (!info || setjmp(png_jmpbuf(png)))
        {
            png_destroy_write_struct(&png, &info);
            return false;
        }
        out.clear();
        png_set_write_fn(png, &out, Append, nullptr);
        png_set_compression_level(png, 1);
        png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (uint32_t y = 0; y < h; ++y)
            png_write_row(png, const_cast<png_bytep>(&rgba[size_t(h - 1 - y) * w * 4]));
        png_write_end(png, nullptr);
        png_destroy_write_struct(&png, &info);
        return true;
    }

    // What a frame of the studio's run carried, for the wall windows.
    enum class FrameKind
    {
        Early,
        Plain,
        Commit,
        StrokeEnd,
    };

    void BM_Commit(benchmark::State& state)
    {
        std::string script = benchsupport::kOpenStudioWarmed;
        for (int frame = 1; frame <= kCommits; ++frame)
        {
            for (int s = 1; s <= 3; ++s)
                script += benchsupport::StrokeScript(s, 360 + 40 * frame, 1500 - 30 * s, 200 + 60 * s + 20 * frame, 12);
            script += "key return\nwait log \"[Studio] frame added " + std::to_string(frame + 1) +
                      "\"\nwait log \"[Studio] strip settled\"\n";
        }
        script += "key ctrl+s\nwait log \"[Project] saved\"\nquit\n";
        // In this process's own folder: two runs at once shared a fixed one beside the program.
        const std::string work = benchsupport::ScratchFolder("kolvi-commit-bench") + "/run";
        // A frame of the main thread: its processor and wall time, and the project frame whose
        // picture it worked on (the strokes' frame, or the frame the add committed).
        struct Timed
        {
            double cpuMs = 0, wallMs = 0;
            size_t picture = 0;
        };
        std::vector<Timed> commits, ends;
        std::vector<double> idle, idleWall, captures, endWindows, plainWindows;
        // libpng's processor time for each saved picture, the median of a few encodes.
        std::vector<double> reference;
        const benchsupport::LoadWindow load;
        for (auto _ : state)
        {
            StudioLog log;
            if (!benchsupport::RunStudio(work, script, KOLVI_BENCH_PLAYER, KOLVI_BENCH_STUDIO, KOLVI_BENCH_BOOT_SCENE,
                                         log))
            {
                state.SkipWithError("kolvi-player failed");
                return;
            }
            // Which frames carried a commit or a stroke's end, and on which picture; the rest
            // after the studio is up (past its first frames) are the baseline.
            std::vector<std::pair<size_t, size_t>> commitFrames, endFrames; // (log line, picture)
            size_t picture = 0;
            for (size_t i = log.Find("[Studio] ready"); i < log.lines.size(); ++i)
            {
                size_t at = 0;
                double cpu = 0, wall = 0;
                const bool commit = log.lines[i].find("[Studio] frame added") != std::string::npos;
                const bool end = log.lines[i].find(" ended points=") != std::string::npos;
                if ((commit || end) && log.FrameAfter(i, cpu, wall, &at))
                    (commit ? commitFrames : endFrames).emplace_back(at, picture);
                // The strokes after an add go on the frame it made.
                if (commit)
                    ++picture;
                // The commit's own share: the capture's read of the canvas and the hand-over to
                // the encode job.
                double ms = 0;
                if (const size_t p = log.lines[i].find("[Studio] capture ");
                    p != std::string::npos &&
                    std::sscanf(log.lines[i].c_str() + p, "[Studio] capture %lf ms", &ms) == 1)
                    captures.push_back(ms);
            }
            const auto pictureOf = [](const std::vector<std::pair<size_t, size_t>>& frames, size_t line)
            {
                for (const auto& [at, picture] : frames)
                    if (at == line)
                        return int(picture);
                return -1;
            };
            int counted = 0;
            // Every frame's wall in order, and what it carried.
            std::vector<std::pair<double, FrameKind>> walls;
            for (size_t i = log.Find("[Studio] ready"); i < log.lines.size(); ++i)
            {
                double cpu = 0, wall = 0;
                size_t at = 0;
                if (!log.FrameAfter(i, cpu, wall, &at) || at != i)
                    continue;
                FrameKind kind = FrameKind::Early;
                if (const int p = pictureOf(commitFrames, i); p >= 0)
                {
                    commits.push_back({cpu, wall, size_t(p)});
                    kind = FrameKind::Commit;
                }
                else if (const int e = pictureOf(endFrames, i); e >= 0)
                {
                    ends.push_back({cpu, wall, size_t(e)});
                    kind = FrameKind::StrokeEnd;
                }
                else if (++counted > 10)
                {
                    idle.push_back(cpu);
                    idleWall.push_back(wall);
                    kind = FrameKind::Plain;
                }
                walls.emplace_back(wall, kind);
            }
            // The software rasteriser's device waits for it every third frame, so one frame's
            // wall swings between about nothing and three frames' drawing, whatever the frame
            // did: the three frames around each frame, against the same around a plain one.
            for (size_t i = 1; i + 1 < walls.size(); ++i)
            {
                const double window = walls[i - 1].first + walls[i].first + walls[i + 1].first;
                if (walls[i].second == FrameKind::StrokeEnd)
                    endWindows.push_back(window);
                else if (walls[i].second == FrameKind::Plain)
                    plainWindows.push_back(window);
            }
            // The same pictures, encoded by libpng on this thread.
            std::ifstream in(work + "/home/Documents/Project0.kolvi", std::ios::binary);
            const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            studio::ProjectRecord project;
            if (!studio::ReadProjectFile(file.data(), file.size(), project) || project.frames.size() < size_t(kCommits))
            {
                state.SkipWithError("the saved project does not read");
                return;
            }
            reference.clear();
            for (int f = 0; f < kCommits; ++f)
            {
                std::vector<uint8_t> rgba, png;
                uint32_t w = 0, h = 0;
                if (!DecodePng(project.frames[size_t(f)].image, rgba, w, h) || w != 1280 || h != 720)
                {
                    state.SkipWithError("a saved picture is not 1280x720");
                    return;
                }
                // The thread's processor time, as the commit's side is the main thread's: on a busy
                // machine wall time counts the waits for a processor too. A few encodes of each
                // picture, so that the one a longest frame is set against is not an outlier.
                std::vector<double> encodes;
                for (int r = 0; r < kEncodes; ++r)
                {
                    const double t0 = ThreadCpuMs();
                    EncodeReference(rgba, w, h, png);
                    encodes.push_back(ThreadCpuMs() - t0);
                    benchmark::DoNotOptimize(png.data());
                }
                reference.push_back(Median(encodes));
            }
            std::vector<double> commitCpu;
            for (const Timed& t : commits)
                commitCpu.push_back(t.cpuMs);
            state.SetIterationTime(Median(commitCpu) / 1000.0);
        }
        // The longest of `frames` (by processor time); `encode` gets libpng's time for its picture.
        const auto longest = [&reference](const std::vector<Timed>& frames, double& encode)
        {
            Timed worst;
            encode = 0;
            for (const Timed& t : frames)
                if (t.cpuMs > worst.cpuMs && t.picture < reference.size())
                {
                    worst = t;
                    encode = reference[t.picture];
                }
            return worst;
        };
        const auto cpuOf = [](const std::vector<Timed>& frames)
        {
            std::vector<double> cpu;
            for (const Timed& t : frames)
                cpu.push_back(t.cpuMs);
            return cpu;
        };
        const double commitMedian = Median(cpuOf(commits)), plain = Median(idle), plainWall = Median(idleWall);
        const double commit = commitMedian - plain, libpng = Median(reference);
        double commitEncode = 0, endEncode = 0;
        const Timed commitMax = longest(commits, commitEncode), endMax = longest(ends, endEncode);
        state.counters["capture_cpu_ms"] = Median(captures);
        state.counters["capture_ratio"] = libpng > 0 ? Median(captures) / libpng : 0;
        state.counters["commits"] = double(commits.size());
        state.counters["commit_frame_cpu_ms"] = commitMedian;
        state.counters["commit_frame_max_cpu_ms"] = commitMax.cpuMs;
        state.counters["commit_max_x"] = commitEncode > 0 ? commitMax.cpuMs / commitEncode : 0;
        state.counters["plain_frame_cpu_ms"] = plain;
        state.counters["plain_frame_wall_ms"] = plainWall;
        state.counters["stroke_ends"] = double(ends.size());
        state.counters["stroke_end_frame_cpu_ms"] = Median(cpuOf(ends));
        state.counters["stroke_end_frame_max_cpu_ms"] = endMax.cpuMs;
        state.counters["stroke_end_max_x"] = endEncode > 0 ? endMax.cpuMs / endEncode : 0;
        state.counters["stroke_end_max_wall_ms"] = endMax.wallMs;
        state.counters["stroke_end_wall_x"] = plainWall > 0 ? endMax.wallMs / plainWall : 0;
        const double endWindow = Median(endWindows), plainWindow = Median(plainWindows);
        state.counters["stroke_end_window_wall_ms"] = endWindow;
        state.counters["plain_window_wall_ms"] = plainWindow;
        state.counters["stroke_end_window_wall_x"] = plainWindow > 0 ? endWindow / plainWindow : 0;
        state.counters["commit_cpu_ms"] = commit;
        state.counters["libpng_ms"] = libpng;
        state.counters["ratio"] = libpng > 0 ? commit / libpng : 0;
        load.Report(state);
    }
    BENCHMARK(BM_Commit)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
} // namespace
