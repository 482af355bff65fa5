// Opening a long project of 1920x1080 line art (100 and 1,000 frames, ten drawings in turn,
// stored thumbnails) as the studio opens it, against a reference reading the same bytes on one
// thread (gunzip + JSON + base64 + gunzip, ProjectReference.h). Each iteration runs both, one
// after the other, on the file's bytes read from disk; the counters give each side's mean, the
// ratio studio / reference, the process's peak resident memory during the studio's open, what
// each side's open added to the resident memory at its peak, and the studio's growth against the
// file's size.
//
// The studio's open: the file streamed from disk as it inflates, the record checked and every
// picture inflated and checked as a PNG on the job system (in batches, as the records come),
// the frames model and the strip's thumbnails built from the bytes, and only the shown frame
// and its onion neighbour decoded to pixels.
#include "app/DecodeAhead.h"
#include "app/StudioDocument.h"
#include "app/project/GzipUtil.h"
#include "app/project/JobsParallel.h"
#include "app/project/ProjectFile.h"
#include "app/project/ProjectFolder.h"
#include "bench/studio/ProjectReference.h"
#include "bench/support/BenchOnce.h"
#include "bench/support/LineArt.h"
#include "bench/support/ScratchFolder.h"
#include "Runtime/Jobs/JobSystem.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <malloc.h>
#include <string>
#include <unistd.h>

namespace
{
    constexpr uint32_t kWidth = 1920, kHeight = 1080;

    double ResidentMB(const char* key)
    {
        std::FILE* f = std::fopen("/proc/self/status", "r");
        if (!f)
            return 0;
        char line[256];
        double kb = 0;
        const size_t n = std::strlen(key);
        while (std::fgets(line, sizeof line, f))
            if (std::strncmp(line, key, n) == 0)
            {
                kb = std::atof(line + n);
                break;
            }
        std::fclose(f);
        return kb / 1024.0;
    }

    // Starts the peak anew (Linux keeps the process's peak resident memory until told), with
    // the heap's free pages given back first: what one side freed stays resident otherwise and
    // hides what the other side's open takes.
    void ResetPeak()
    {
        ::malloc_trim(0);
        if (std::FILE* f = std::fopen("/proc/self/clear_refs", "w"))
        {
            std::fputs("5", f);
            std::fclose(f);
        }
    }

    // The project file of `frames` frames, written once per count (by the studio's writer).
    std::string ProjectPath(int frames)
    {
        const std::string& folder = benchsupport::ScratchFolder("kolvi-open-bench");
        const std::string path = folder + "/Open" + std::to_string(frames) + ".kolvi";
        if (std::filesystem::exists(path))
            return path;
        std::vector<std::vector<uint8_t>> drawings, thumbnails;
        for (uint32_t i = 0; i < 10; ++i)
        {
            drawings.push_back(benchref::EncodePng(benchsupport::MakeLineArt(i), kWidth, kHeight));
            thumbnails.push_back(benchref::EncodePng(benchsupport::MakeLineArt(i, 400, 225), 400, 225));
        }
        studio::ProjectRecord p;
        p.frames.resize(size_t(frames));
        for (size_t i = 0; i < p.frames.size(); ++i)
            p.frames[i] = {drawings[i % 10], thumbnails[i % 10]};
        std::vector<uint8_t> file;
        studio::WriteProjectFile(p, file, studio::kDefaultBlockLevel, studio::JobsParallel());
        studio::SaveFileAtomically(path, file.data(), file.size());
        return path;
    }

    // What the studio holds once the project is shown.
    struct Opened
    {
        studio::StudioDocument doc{1500};
        std::vector<studio::PngBytes> thumbnails;
        studio::DecodedPicture shown, onion;
    };

    bool StudioOpen(const std::string& path, Opened& out)
    {
        studio::ProjectRecord project;
        if (!studio::ReadProjectFileAt(path, project, studio::ReadLimits(1500), studio::JobsParallel()))
            return false;
        std::vector<studio::FrameEntry> frames;
        frames.reserve(project.frames.size());
        for (size_t i = 0; i < project.frames.size(); ++i)
        {
            frames.push_back({int32_t(i + 1), studio::MakePng(std::move(project.frames[i].image))});
            out.thumbnails.push_back(studio::MakePng(std::move(project.frames[i].thumbnail)));
        }
        if (out.doc.Load(std::move(frames)) != studio::EditStatus::Done)
            return false;
        out.shown = studio::DecodePicture(out.doc.GetFrame(1)->image);
        out.onion = studio::DecodePicture(out.doc.GetFrame(2)->image);
        return out.shown.ok && out.onion.ok;
    }

    bool ReferenceOpen(const std::string& path, benchref::ReadProject& out)
    {
        std::vector<uint8_t> file;
        return studio::ReadWholeFile(path, file) && benchref::Open(file, out);
    }

    void BM_OpenProject_StudioAgainstReference(benchmark::State& state)
    {
        if (!IsJobSystemCreated())
            CreateJobSystem();
        const int frames = int(state.range(0));
        const std::string path = ProjectPath(frames);
        using clock = std::chrono::steady_clock;
        double studioSeconds = 0, referenceSeconds = 0, studioGrowthMB = 0, studioPeakMB = 0, referencePeakMB = 0;
        for (auto _ : state)
        {
            {
                benchref::ReadProject reference;
                ResetPeak();
                const double before = ResidentMB("VmRSS:");
                const auto t0 = clock::now();
                if (!ReferenceOpen(path, reference))
                    state.SkipWithError("the reference did not read the file");
                referenceSeconds += std::chrono::duration<double>(clock::now() - t0).count();
                referencePeakMB = std::max(referencePeakMB, ResidentMB("VmHWM:") - before);
            }
            ResetPeak();
            const double before = ResidentMB("VmRSS:");
            Opened opened;
            const auto t0 = clock::now();
            if (!StudioOpen(path, opened))
                state.SkipWithError("the studio did not open the file");
            const double seconds = std::chrono::duration<double>(clock::now() - t0).count();
            studioSeconds += seconds;
            studioGrowthMB = std::max(studioGrowthMB, ResidentMB("VmHWM:") - before);
            studioPeakMB = std::max(studioPeakMB, ResidentMB("VmHWM:"));
            state.SetIterationTime(seconds);
        }
        const double n = double(state.iterations());
        state.counters["studio_ms"] = studioSeconds / n * 1e3;
        state.counters["reference_ms"] = referenceSeconds / n * 1e3;
        state.counters["ratio"] = studioSeconds / referenceSeconds;
        state.counters["file_MB"] = double(std::filesystem::file_size(path)) / 1e6;
        // The process's peak during the studio's open (the bench's own set-up excluded), and
        // what each side's open added to the resident memory at its peak.
        state.counters["peak_rss_MB"] = studioPeakMB;
        state.counters["studio_peak_growth_MB"] = studioGrowthMB;
        state.counters["reference_peak_growth_MB"] = referencePeakMB;
        // The aim: the open grows by no more than the compressed bytes it keeps (about the file).
        state.counters["growth_per_file"] = studioGrowthMB / (double(std::filesystem::file_size(path)) / 1048576.0);
    }
    BENCHMARK(BM_OpenProject_StudioAgainstReference)
        ->Apply(kolvi::bench::SizeArgs<100, 1000>)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(kolvi::bench::Iterations(5));
} // namespace
