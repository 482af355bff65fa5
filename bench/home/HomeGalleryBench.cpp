// The home screen over 100 saved projects (six 1280x720 frames each, with 400x225 thumbnails):
//   BM_HomeOpen/100 and /0: kolvi-player headless on the studio bundle, from the frame the boot
//     scene loads the home screen to the frame the last tile has its preview pictures (the
//     project tiles' and the ten built-in samples'), the frames' wall times as the player
//     reports them (--frame-stats), with 100 projects and with none;
//   BM_LibpngPreviews: libpng's simplified API decoding the same 300 preview pictures (frames
//     0, 2 and 4 of each project) one after another.
// The figure to compare: (home_100 - home_0) against libpng's time, the projects' share of
// the opening beside decoding their previews alone (aim: within 1.5x).
#include "bench/support/BenchOnce.h"
#include "bench/support/ChildProcess.h"
#include "app/home/GalleryPreview.h"
#include "app/project/ProjectFile.h"
#include "bench/support/LineArt.h"
#include "bench/support/ScratchFolder.h"
#include "tests/support/PngEncode.h"

#include <benchmark/benchmark.h>
#include <png.h>

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <regex>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace
{
    constexpr int kProjects = 100, kFrames = 6;
    // The homes, script and log of the runs, in this process's own folder: two runs at once
    // shared a fixed one and rewrote each other's homes.
    const std::string& Work()
    {
        return benchsupport::ScratchFolder("kolvi-home-gallery-bench");
    }

    bool DecodePng(const std::vector<uint8_t>& png, std::vector<uint8_t>& rgba)
    {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_memory(&image, png.data(), png.size()))
            return false;
        image.format = PNG_FORMAT_RGBA;
        rgba.resize(PNG_IMAGE_SIZE(image));
        return png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr) != 0;
    }

    struct Fixture
    {
        bool ok = false;
        std::vector<std::vector<uint8_t>> files;    // Project<N>.kolvi, N = 0..99
        std::vector<std::vector<uint8_t>> previews; // what the tiles show, in tile order
    };

    // Ten drawings and their thumbnails, each project a different six of them.
    const Fixture& Projects()
    {
        static const Fixture fixture = []
        {
            Fixture f;
            std::vector<studio::FrameRecord> drawings;
            for (uint32_t d = 0; d < 10; ++d)
            {
                studio::FrameRecord frame;
                frame.image = testsupport::EncodeRgbaPng(benchsupport::MakeLineArt(d, 1280, 720), 1280, 720);
                frame.thumbnail = testsupport::EncodeRgbaPng(benchsupport::MakeLineArt(d, 400, 225), 400, 225);
                if (frame.image.empty() || frame.thumbnail.empty())
                    return f;
                drawings.push_back(std::move(frame));
            }
            for (int p = 0; p < kProjects; ++p)
            {
                studio::ProjectRecord project;
                for (int k = 0; k < kFrames; ++k)
                    project.frames.push_back(drawings[size_t((p + k) % 10)]);
                std::vector<uint8_t> file;
                if (!studio::WriteProjectFile(project, file, 1))
                    return f;
                // The pictures the tile will show, read back as the gallery reads them.
                const home::PreviewPictures shown = home::PreviewOfProjectFile(file);
                if (!shown.error.empty() || shown.pngs.size() != 3)
                    return f;
                f.previews.insert(f.previews.end(), shown.pngs.begin(), shown.pngs.end());
                f.files.push_back(std::move(file));
            }
            f.ok = true;
            return f;
        }();
        return fixture;
    }

    int DataVersion()
    {
        std::ifstream in(KOLVI_BENCH_BOOT_SCENE);
        std::stringstream text;
        text << in.rdbuf();
        std::smatch m;
        const std::string s = text.str();
        return std::regex_search(s, m, std::regex("\"requiredDataVersion\": *([0-9]+)")) ? std::stoi(m[1]) : 0;
    }

    // A fresh home with `projects` saved projects; the preferences as after those saves.
    bool MakeHome(const std::string& home, int projects)
    {
        std::error_code ec;
        std::filesystem::remove_all(home, ec);
        std::filesystem::create_directories(home + "/Documents", ec);
        std::filesystem::create_directories(home + "/Library/Preferences", ec);
        for (int p = 0; p < projects; ++p)
        {
            std::ofstream out(home + "/Documents/Project" + std::to_string(p) + ".kolvi", std::ios::binary);
            const std::vector<uint8_t>& file = Projects().files[size_t(p)];
            out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
            if (!out)
                return false;
        }
        std::ofstream prefs(home + "/Library/Preferences/com.kolvi.studio.json");
        prefs << "{\"DataVersion\":" << DataVersion() << ",\"NewProjectsOpened\":2,\"NextProjectNumber\":" << projects
              << ",\"ProjectCount\":" << projects << "}\n";
        return bool(prefs);
    }

    // Milliseconds of wall time from the frame the home scene loads to the frame its last tile
    // got its previews; negative when the run failed.
    double HomeOpenMs(int projects)
    {
        const std::string home = Work() + "/home" + std::to_string(projects);
        if (!MakeHome(home, projects))
            return -1;
        const std::string scriptPath = Work() + "/run.ks", log = Work() + "/run.log";
        std::ofstream(scriptPath) << "wait log \"[Home] ready\" max 600\nwait log \"[Home] sample StudioSampleNum_1 "
                                     "previews\" max 600\nwait 30\nquit\n";
        std::vector<std::string> args = {KOLVI_BENCH_PLAYER, "--bundle",    KOLVI_BENCH_STUDIO, "--home",   home,
                                         "--screen",         "1920x1080@1", "--frame-stats",    "--script", scriptPath};
        if (benchsupport::RunChild(args, log.c_str(), "/dev/null") != 0)
            return -1;
        // Frame stats close each frame: sum the frames from the one holding the load line to
        // the one holding the last preview line.
        std::ifstream in(log);
        std::string line;
        bool loading = false, seenAll = false;
        int previews = 0;
        const int wanted = projects + 10;
        double sum = 0, frameWall = 0;
        while (std::getline(in, line) && !seenAll)
        {
            if (line.find("[Home] boot loads Home") != std::string::npos)
                loading = true;
            if (loading && line.find("[Home] ") != std::string::npos && line.find(" previews ") != std::string::npos)
                ++previews;
            unsigned long long frame = 0;
            double cpu = 0;
            if (std::sscanf(line.c_str(), "host: frame %llu main thread cpu %lf ms, wall %lf ms", &frame, &cpu,
                            &frameWall) == 3 &&
                loading)
            {
                sum += frameWall;
                seenAll = previews >= wanted;
            }
        }
        return seenAll ? sum : -1;
    }

    void BM_HomeOpen(benchmark::State& state)
    {
        const int projects = int(state.range(0));
        if (!Projects().ok)
        {
            state.SkipWithError("the projects were not made");
            return;
        }
        double total = 0;
        for (auto _ : state)
        {
            const double ms = HomeOpenMs(projects);
            if (ms < 0)
            {
                state.SkipWithError("kolvi-player failed or showed fewer previews");
                return;
            }
            total += ms;
            state.SetIterationTime(ms / 1000.0);
        }
        state.counters["open_ms"] = state.iterations() > 0 ? total / double(state.iterations()) : 0;
    }
    BENCHMARK(BM_HomeOpen)
        ->Arg(100)
        ->Arg(0)
        ->UseManualTime()
        ->Iterations(kolvi::bench::Iterations(3))
        ->Unit(benchmark::kMillisecond);

    void BM_LibpngPreviews(benchmark::State& state)
    {
        if (!Projects().ok)
        {
            state.SkipWithError("the projects were not made");
            return;
        }
        std::vector<uint8_t> rgba;
        for (auto _ : state)
            for (const std::vector<uint8_t>& png : Projects().previews)
                if (!DecodePng(png, rgba))
                {
                    state.SkipWithError("a preview did not decode");
                    return;
                }
        state.counters["pictures"] = double(Projects().previews.size());
    }
    BENCHMARK(BM_LibpngPreviews)->Unit(benchmark::kMillisecond);
} // namespace
