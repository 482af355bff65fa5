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

#include "bench/support/BenchOnce.h"
#include "app/StudioEditor.h"
#include "bench/support/LineArt.h"
#include "bench/support/StudioRun.h"
#include "tests/support/PngEncode.h"

#include <benchmark/benchmark.h>
#include <png.h>

#include <cstdio>
#include <fstream>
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
    };

    // The studio run with the script on a home past the demonstration; false when it failed,
    // reported no frames or did not log `mustLog`.
    bool StudioFrameFigures(const std::string& script, const std::string& mustLog, FrameFigures& out)
    {
        // Beside the benchmark program, whose own name this folder must not take.
        benchsupport::StudioLog log;
        if (!benchsupport::RunStudio("studio_screen_bench-work", script, KOLVI_BENCH_PLAYER, KOLVI_BENCH_STUDIO,
                                     KOLVI_BENCH_BOOT_SCENE, log))
            return false;
        if (!mustLog.empty() && log.Find(mustLog) == log.lines.size())
            return false;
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
    BENCHMARK(BM_StudioFrame)
        ->Arg(0)
        ->Arg(1)
        ->UseManualTime()
        ->Iterations(kolvi::bench::Iterations(1))
        ->Unit(benchmark::kMillisecond);
} // namespace
