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
#include "app/home/HomeNames.h"
#include "bench/support/LineArt.h"
#include "tests/support/PngEncode.h"

#include <benchmark/benchmark.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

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
        ->Arg(1000)
        ->Iterations(kolvi::bench::Iterations(1))
        ->Unit(benchmark::kMillisecond);

    struct FrameFigures
    {
        double cpuMs = 0, wallMs = 0;
    };

    // The data version the bundle's boot asks for ("requiredDataVersion" of its boot scene);
    // a home whose preferences hold a lower one is cleared at start.
    int RequiredDataVersion()
    {
        std::ifstream in(KOLVI_BENCH_BOOT_SCENE);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const size_t key = text.find("\"requiredDataVersion\"");
        const size_t colon = key == std::string::npos ? key : text.find(':', key);
        return colon == std::string::npos ? 0 : std::atoi(text.c_str() + colon + 1);
    }

    // A fresh home whose user has seen the demonstration: the first new project opens for
    // drawing at once.
    void SeedHome(const std::string& home)
    {
        std::filesystem::remove_all(home);
        std::filesystem::create_directories(home + "/Library/Preferences");
        std::ofstream(home + "/Library/Preferences/com.kolvi.studio.json")
            << "{\"" << home::kDataVersionKey << "\":" << RequiredDataVersion() << ",\"" << home::kNewProjectCounterKey
            << "\":2}\n";
    }

    // The studio run with the script; false when it failed, reported no frames or did not
    // log `mustLog`.
    bool StudioFrameFigures(const std::string& script, const std::string& mustLog, FrameFigures& out)
    {
        // Beside the benchmark program, whose own name this folder must not take.
        const std::string work = "studio_screen_bench-work";
        mkdir(work.c_str(), 0755);
        SeedHome(work + "/home");
        const std::string scriptPath = work + "/run.ks", log = work + "/run.log";
        std::ofstream(scriptPath) << script;
        std::vector<std::string> args = {KOLVI_BENCH_PLAYER, "--bundle", KOLVI_BENCH_STUDIO, "--home",
                                         work + "/home",     "--screen", "1920x1080@1",      "--frame-stats",
                                         "--script",         scriptPath};
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        pid_t pid = 0;
        int status = -1;
        if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0)
            waitpid(pid, &status, 0);
        posix_spawn_file_actions_destroy(&actions);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            return false;
        std::ifstream in(log);
        std::string line;
        bool ready = false, logged = mustLog.empty();
        int timed = 0, after = 0;
        FrameFigures sum;
        while (std::getline(in, line))
        {
            if (line.find("[Studio] ready") != std::string::npos)
                ready = true;
            if (!mustLog.empty() && line.find(mustLog) != std::string::npos)
                logged = true;
            unsigned long long frame = 0;
            double cpu = 0, wall = 0;
            if (ready &&
                std::sscanf(line.c_str(), "host: frame %llu main thread cpu %lf ms, wall %lf ms", &frame, &cpu,
                            &wall) == 3 &&
                ++after > 10)
            {
                sum.cpuMs += cpu;
                sum.wallMs += wall;
                ++timed;
            }
        }
        if (timed == 0 || !logged)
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
        const std::string script = stroke ? open + "wait log \"[Studio] ready\"\nwait 10\ndown 1 400 300\n"
                                                   "move 1 1500 800 over 500\nup 1\nwait 2\nquit\n"
                                          : open + "wait log \"[Studio] ready\"\nwait 512\nquit\n";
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
