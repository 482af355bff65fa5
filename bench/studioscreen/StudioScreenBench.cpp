// The studio's drawing screen.
//   BM_StudioFrame/0 and /1: kolvi-player headless on the studio bundle at 1920x1080 on
//     Mesa's software rasteriser, idle (/0) and with a stroke in progress (/1: one point a
//     frame, 500 points), side by side; the main thread's processor time and the wall time
//     per frame as the player reports them (--frame-stats), averaged over the frames after
//     the studio is up. The aim: under 8 ms a frame with the stroke. Each run starts from a
//     home of a user who has seen the guided demonstration (it plays for the first two new
//     projects and ignores the touch), so the stroke measured is the bench's own: a run
//     whose log does not show that stroke ending fails.
//   BM_FramesInMemory/1 and /1000: the editing logic holding N distinct 1080p line-art frames
//     inserted one by one (each a PNG picture and a 400 x 225 PNG thumbnail), then the strip
//     scrolled end to end with a texture's worth of pixels decoded only for the 8 items in
//     view; the resident memory grown over the run (rss_growth_mb) beside the 1-frame run.
//     The aim: under 1 GB for 1,000 frames.
//   BM_StudioFrameSideBySide: the idle drawing screen's main-thread processor time per frame
//     against raw GL drawing the same pictures at 1920x1080 (main_cpu_ms: as many draw calls as
//     the studio's frame makes, the canvas's over its rectangle with a texture of its size,
//     the overlay's with textures of its kinds, each drawing its share of the frame's triangles
//     as quads; see RawStudioDraws), and against the same draws as small quads in a grid over
//     four 32 x 32 textures (grid_cpu_ms), both waiting for the rasteriser as the player's
//     present does, in pairs one right after the other (order swapped every pair): medians and
//     the median of the pairs' ratios (main_cpu_ms_x, grid_cpu_ms_x), with the load. Aim: 1.5x
//     the same pictures.

#include "bench/support/BenchOnce.h"
#include "app/StudioEditor.h"
#include "bench/support/LineArt.h"
#include "bench/support/RawQuadScene.h"
#include "bench/support/ScratchFolder.h"
#include "bench/support/SideBySide.h"
#include "bench/support/StudioRun.h"
#include "tests/support/PngEncode.h"

#include <benchmark/benchmark.h>
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
    using namespace studio;

    size_t ResidentBytes()
    {
        std::ifstream in("/proc/self/statm");
        size_t pages = 0, resident = 0;
        in >> pages >> resident;
        return resident * size_t(sysconf(_SC_PAGESIZE));
    }

    PngBytes EncodePng(const std::vector<uint8_t>& rgba, uint32_t width, uint32_t height)
    {
        std::vector<uint8_t> out = testsupport::EncodeRgbaPng(rgba, width, height);
        return out.empty() ? nullptr : MakePng(std::move(out));
    }

    bool DecodePng(const PngBytes& png, std::vector<uint8_t>& rgba)
    {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        if (!png || !png_image_begin_read_from_memory(&image, png->data(), png->size()))
            return false;
        image.format = PNG_FORMAT_RGBA;
        rgba.resize(PNG_IMAGE_SIZE(image));
        return png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr) != 0;
    }

    // Ten drawings and their thumbnails, encoded once.
    const std::vector<PngBytes>& Drawings(bool thumbnails)
    {
        static const std::vector<PngBytes> pictures = []
        {
            std::vector<PngBytes> out;
            for (uint32_t i = 0; i < 10; ++i)
                out.push_back(EncodePng(benchsupport::MakeLineArt(i, 1920, 1080), 1920, 1080));
            return out;
        }();
        static const std::vector<PngBytes> thumbs = []
        {
            std::vector<PngBytes> out;
            for (uint32_t i = 0; i < 10; ++i)
                out.push_back(EncodePng(benchsupport::MakeLineArt(i, 400, 225), 400, 225));
            return out;
        }();
        return thumbnails ? thumbs : pictures;
    }

    // A picture of its own for frame `seed`: one of the drawings, its bytes copied, with the
    // seed after the image's end (decoders stop at the end chunk), so no two frames share bytes.
    PngBytes Distinct(const PngBytes& drawing, uint32_t seed)
    {
        std::vector<uint8_t> bytes(*drawing);
        for (int k = 0; k < 4; ++k)
            bytes.push_back(uint8_t(seed >> (8 * k)));
        return MakePng(std::move(bytes));
    }

    // The canvas of the memory run: the next inserted frame's picture and thumbnail are those
    // of drawing `seed`.
    class LineArtCanvas final : public StudioCanvas
    {
      public:
        uint32_t seed = 0;
        int32_t LiveStrokeCount() const override { return 0; }
        bool IsStrokeAlive(StrokeId) const override { return false; }
        void SetStrokeVisible(StrokeId, bool) override {}
        void DestroyStrokes() override {}
        CanvasCapture Capture(bool, bool thumbnail) override
        {
            CanvasCapture c;
            if (thumbnail)
                c.thumbnail = Distinct(Drawings(true)[seed % 10], seed);
            return c;
        }
        PngBytes Thumbnail(const PngBytes&) override { return Distinct(Drawings(true)[seed % 10], seed); }
        PngBytes EncodeWorkingTexture() override { return Distinct(Drawings(false)[seed % 10], seed); }
        void ShowPicture(const PngBytes&) override {}
        void ShowOnions(const PngBytes&, const PngBytes&) override {}
        void SetOnionsVisible(bool) override {}
        void SetFrameLabel(int32_t) override {}
        void StripChanged(StripEdit, int32_t) override {}
        void ShowFrameLimitNotice() override {}
        void ShowToast(Toast, int32_t) override {}
        void ShowItemFeedback(int32_t, ItemFeedback) override {}
    };

    void BM_FramesInMemory(benchmark::State& state)
    {
        const int32_t frames = int32_t(state.range(0));
        double growth = 0, pictures = 0;
        Drawings(false);
        Drawings(true);
        for (auto _ : state)
        {
            const size_t before = ResidentBytes();
            {
                StudioDocument doc(2000);
                LineArtCanvas canvas;
                StudioEditor editor(doc, canvas);
                editor.NewProject();
                for (int32_t i = 1; i < frames; ++i)
                {
                    canvas.seed = uint32_t(i);
                    // A copy of the canvas inserted after the current frame: a new picture each time.
                    if (editor.InsertCanvasCopy() != EditStatus::Done)
                    {
                        state.SkipWithError("an insert was refused");
                        return;
                    }
                    editor.SlideFinished();
                }
                // Scrolled end to end: only the items in view hold decoded pixels.
                std::vector<std::vector<uint8_t>> inView(8);
                for (int32_t first = 0; first < doc.frameCount(); ++first)
                    DecodePng(editor.thumbnails()[size_t(first)], inView[size_t(first) % inView.size()]);
                pictures = double(doc.PictureBytes());
                growth = double(ResidentBytes() - std::min(before, ResidentBytes()));
                benchmark::DoNotOptimize(inView.data());
            }
        }
        state.counters["rss_growth_mb"] = growth / (1024.0 * 1024.0);
        state.counters["pictures_mb"] = pictures / (1024.0 * 1024.0);
    }
    BENCHMARK(BM_FramesInMemory)
        ->Arg(1)
        ->Arg(kolvi::bench::Size(1000, 20))
        ->Iterations(kolvi::bench::Iterations(1))
        ->Unit(benchmark::kMillisecond);

    struct FrameFigures
    {
        double cpuMs = 0, wallMs = 0;
        // The device's draw calls and triangles per frame (0 when the log has none).
        double drawCalls = 0, triangles = 0;
        // The canvas's rectangle on the screen, in pixels, as the ready line gives it.
        int canvasLeft = 0, canvasBottom = 0, canvasWidth = 0, canvasHeight = 0;
    };

    // The studio run with the script on a home past the demonstration; false when it failed,
    // reported no frames or did not log `mustLog`.
    bool StudioFrameFigures(const std::string& script, const std::string& mustLog, FrameFigures& out)
    {
        // In this process's own folder: a fixed name beside the program was shared by two runs
        // at once, each removing the other's home as it started.
        benchsupport::StudioLog log;
        if (!benchsupport::RunStudio(benchsupport::ScratchFolder("kolvi-screen-bench") + "/run", script,
                                     KOLVI_BENCH_PLAYER, KOLVI_BENCH_STUDIO, KOLVI_BENCH_BOOT_SCENE, log))
            return false;
        if (!mustLog.empty() && log.Find(mustLog) == log.lines.size())
            return false;
        if (const size_t ready = log.Find("[Studio] ready canvas="); ready < log.lines.size())
            std::sscanf(log.lines[ready].c_str() + log.lines[ready].find("canvas="), "canvas=%d,%d %dx%d",
                        &out.canvasLeft, &out.canvasBottom, &out.canvasWidth, &out.canvasHeight);
        int timed = 0, after = 0;
        FrameFigures sum;
        for (size_t i = log.Find("[Studio] ready"); i < log.lines.size(); ++i)
        {
            double cpu = 0, wall = 0;
            size_t at = 0;
            if (log.FrameAfter(i, cpu, wall, &at) && at == i && ++after > 10)
            {
                sum.cpuMs += cpu;
                sum.wallMs += wall;
                ++timed;
            }
        }
        if (timed == 0)
            return false;
        out.cpuMs = sum.cpuMs / timed;
        out.wallMs = sum.wallMs / timed;
        int counted = 0;
        for (size_t i = log.Find("[Studio] ready"); i < log.lines.size(); ++i)
        {
            unsigned long long frame = 0, draws = 0, batches = 0, triangles = 0;
            if (std::sscanf(log.lines[i].c_str(), "frame %llu: draw calls %llu, batches %llu, triangles %llu", &frame,
                            &draws, &batches, &triangles) == 4 &&
                ++counted > 10)
            {
                out.drawCalls += double(draws);
                out.triangles += double(triangles);
            }
        }
        if (counted > 10)
        {
            out.drawCalls /= double(counted - 10);
            out.triangles /= double(counted - 10);
        }
        return true;
    }

    void BM_StudioFrame(benchmark::State& state)
    {
        const bool stroke = state.range(0) != 0;
        // The bundle boots into its home screen; its new-project tile opens the studio.
        const std::string open = "wait log \"[Home] ready\" max 600\ntap-object \"Home Canvas/Gallery/NewProject\"\n";
        const std::string points = std::to_string(kolvi::bench::Size(500, 20));
        const std::string frames = std::to_string(kolvi::bench::Size(512, 20));
        const std::string script = stroke ? open +
                                                "wait log \"[Studio] ready\"\nwait 10\ndown 1 400 300\n"
                                                "move 1 1500 800 over " +
                                                points + "\nup 1\nwait 2\nquit\n"
                                          : open + "wait log \"[Studio] ready\"\nwait " + frames + "\nquit\n";
        double cpu = 0, wall = 0;
        for (auto _ : state)
        {
            FrameFigures f;
            if (!StudioFrameFigures(script, stroke ? "[Studio] stroke 1 ended" : "", f))
            {
                state.SkipWithError("kolvi-player failed, or the stroke was not the bench's own");
                return;
            }
            cpu += f.cpuMs;
            wall += f.wallMs;
            state.SetIterationTime(f.wallMs / 1000.0);
        }
        const double runs = double(state.iterations());
        state.counters["main_cpu_ms"] = runs > 0 ? cpu / runs : 0;
        state.counters["wall_ms"] = runs > 0 ? wall / runs : 0;
    }
    // Idle frames (0) and a stroke (1). Under KOLVI_BENCH_ONCE the stroke run alone: it waits
    // through idle frames before its stroke, so it takes the idle run's paths too.
    void StudioFrameArgs(benchmark::internal::Benchmark* b)
    {
        if (!kolvi::bench::RunOnce())
            b->Arg(0);
        b->Arg(1);
    }
    BENCHMARK(BM_StudioFrame)
        ->Apply(StudioFrameArgs)
        ->UseManualTime()
        ->Iterations(kolvi::bench::Iterations(1))
        ->Unit(benchmark::kMillisecond);

    // Raw GL drawing `draws` draw calls of `triangles` triangles in all at 1920x1080, the draws
    // spread over the screen in a grid. With `pictures`, the idle screen's own pictures: first
    // the canvas's quad over its whole rectangle (its picture, opaque, with a texture of the
    // canvas's size; the layer of its strokes is drawn over it only under an onion skin or the
    // background layer), then the rest of the draws as the screen's overlay makes them,
    // blended, their textures in turn of the kinds it shows (a 4 x 4 one, a 256 x 256
    // one-channel glyph atlas, the 512 x 8192 icon atlas, a 400 x 225 strip thumbnail), a
    // texture and blending set only where they change. One program serves every draw, where
    // the screen switches between four: the reference does less.
    std::unique_ptr<benchsupport::RawQuadScene> RawStudioDraws(int draws, int triangles,
                                                               const FrameFigures* pictures = nullptr)
    {
        benchsupport::RawQuadSceneSetup setup;
        setup.width = 1920;
        setup.height = 1080;
        // Screen pixels to clip space, depth untouched.
        float* vp = setup.viewProjection;
        vp[0] = 2.0f / 1920.0f;
        vp[5] = 2.0f / 1080.0f;
        vp[10] = 1.0f;
        vp[12] = -1.0f;
        vp[13] = -1.0f;
        vp[15] = 1.0f;
        setup.quadsPerDraw = std::max(1, (triangles / std::max(draws, 1) + 1) / 2);
        setup.textures = 4;
        setup.objectToWorld.assign(size_t(draws) * 16, 0.0f);
        const int columns = 6;
        for (int i = 0; i < draws; ++i)
        {
            float* m = &setup.objectToWorld[size_t(i) * 16];
            m[0] = 300.0f;
            m[5] = 150.0f;
            m[10] = 1.0f;
            m[12] = 160.0f + 320.0f * float(i % columns);
            m[13] = 90.0f + 180.0f * float((i / columns) % 6);
            m[15] = 1.0f;
        }
        constexpr int kCanvasDraws = 1;
        if (pictures && pictures->canvasWidth > 0 && pictures->canvasHeight > 0 && draws > kCanvasDraws)
        {
            const benchsupport::RawQuadPicture overlay[] = {{4, 4, false, 0, true},
                                                            {256, 256, true, 0, true},
                                                            {512, 8192, false, 0, true},
                                                            {400, 225, false, 0, true}};
            const int overlayQuads = std::max(1, (triangles - 2 * kCanvasDraws) / (2 * (draws - kCanvasDraws)));
            for (int i = 0; i < draws; ++i)
            {
                if (i < kCanvasDraws)
                {
                    float* m = &setup.objectToWorld[size_t(i) * 16];
                    m[0] = float(pictures->canvasWidth);
                    m[5] = float(pictures->canvasHeight);
                    m[12] = float(pictures->canvasLeft) + 0.5f * float(pictures->canvasWidth);
                    m[13] = float(pictures->canvasBottom) + 0.5f * float(pictures->canvasHeight);
                    setup.pictures.push_back({pictures->canvasWidth, pictures->canvasHeight, false, 1, i > 0});
                    continue;
                }
                benchsupport::RawQuadPicture p = overlay[size_t(i - kCanvasDraws) % std::size(overlay)];
                p.quads = overlayQuads;
                setup.pictures.push_back(p);
            }
        }
        return std::make_unique<benchsupport::RawQuadScene>(setup);
    }

    void BM_StudioFrameSideBySide(benchmark::State& state)
    {
        const std::string frames = std::to_string(kolvi::bench::Size(240, 20));
        const std::string script = std::string(benchsupport::kOpenStudio) + "wait " + frames + "\nquit\n";
        // The studio's own draws, from a first run, set the reference's work.
        FrameFigures first;
        if (!StudioFrameFigures(script, "", first) || first.drawCalls <= 0)
        {
            state.SkipWithError("kolvi-player failed or reported no draw calls");
            return;
        }
        // The same pictures as the screen's (main_cpu_ms), and the draws alone in a grid of
        // small quads (grid_cpu_ms).
        std::unique_ptr<benchsupport::RawQuadScene> raw =
            RawStudioDraws(int(first.drawCalls + 0.5), int(first.triangles + 0.5), &first);
        std::unique_ptr<benchsupport::RawQuadScene> grid =
            RawStudioDraws(int(first.drawCalls + 0.5), int(first.triangles + 0.5));
        if (!raw->Ready() || !grid->Ready() || first.canvasWidth <= 0)
        {
            state.SkipWithError("no GL ES 3 context, or the studio logged no canvas");
            return;
        }
        const int rawFrames = int(kolvi::bench::Size(240, 20));
        benchsupport::LoadWindow load;
        benchsupport::SideBySide cpu("main_cpu_ms"), gridCpu("grid_cpu_ms");
        bool studioFirst = true;
        for (auto _ : state)
        {
            FrameFigures ours;
            double reference = 0.0, gridReference = 0.0;
            if (!studioFirst)
            {
                reference = raw->CpuMsPerFrame(rawFrames);
                gridReference = grid->CpuMsPerFrame(rawFrames);
            }
            if (!StudioFrameFigures(script, "", ours))
            {
                state.SkipWithError("kolvi-player failed");
                return;
            }
            if (studioFirst)
            {
                reference = raw->CpuMsPerFrame(rawFrames);
                gridReference = grid->CpuMsPerFrame(rawFrames);
            }
            studioFirst = !studioFirst;
            cpu.Add(ours.cpuMs, reference);
            gridCpu.Add(ours.cpuMs, gridReference);
            state.SetIterationTime(ours.cpuMs / 1e3);
        }
        cpu.Report(state);
        gridCpu.Report(state);
        load.Report(state);
        state.counters["draw_calls"] = first.drawCalls;
        state.counters["triangles"] = first.triangles;
    }
    BENCHMARK(BM_StudioFrameSideBySide)
        ->UseManualTime()
        ->Iterations(kolvi::bench::Iterations(5))
        ->Unit(benchmark::kMillisecond);
} // namespace
