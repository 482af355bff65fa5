// The studio's project file with 100 drawn 1920x1080 frames (the export: StudioExportBench.cpp):
// - saving: each frame's PNG encoded on the job system, the pictures compressed into the
//   project file on the job system, the file saved whole; beside a reference making the same
//   bytes on one thread (libpng at the studio's encoder settings, gzip, base64, JSON, gzip) and
//   saving them;
// - opening: the file read and every picture inflated back to its PNG on the job system; beside
//   a reference reading the same bytes on one thread (gunzip, JSON, base64, gunzip).
#include "bench/support/BenchOnce.h"
#include "bench/support/ScratchFolder.h"
#include "Modules/ImageConversion/ImageEncoder.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Utilities/dynamic_array.h"
#include "app/project/GzipUtil.h"
#include "app/project/JobsParallel.h"
#include "app/project/ProjectFile.h"
#include "app/project/ProjectFolder.h"
#include "bench/studio/ProjectReference.h"
#include "bench/support/LineArt.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace
{
    constexpr uint32_t kWidth = 1920, kHeight = 1080;
    // Under KOLVI_BENCH_ONCE ten frames: each of the ten drawings once, the same paths.
    const int kFrames = int(kolvi::bench::Size(100, 10));

    const std::vector<std::vector<uint8_t>>& Drawings()
    {
        // Ten different drawings, each used ten times.
        static const auto frames = []
        {
            std::vector<std::vector<uint8_t>> f;
            for (uint32_t i = 0; i < 10; ++i)
                f.push_back(benchsupport::MakeLineArt(i));
            return f;
        }();
        return frames;
    }

    std::string Scratch()
    {
        return benchsupport::ScratchFolder("kolvi-studio-bench");
    }

    void EnsureJobs()
    {
        if (!IsJobSystemCreated())
            CreateJobSystem();
    }

    // The project store's parallel-for on the job system.
    const studio::ParallelFor& JobsParallel()
    {
        return studio::JobsParallel();
    }

    std::vector<uint8_t> EncodePng(const std::vector<uint8_t>& pixels, uint32_t w, uint32_t h)
    {
        dynamic_array<uint8_t> out(kMemTempAlloc);
        out.reserve(1 << 16);
        WritePngToCallback(pixels.data(), w, h, size_t(w) * 4, 4, &out, AppendToByteArray);
        return std::vector<uint8_t>(out.begin(), out.end());
    }

    const std::vector<uint8_t>& Thumbnail()
    {
        static const std::vector<uint8_t> t = EncodePng(benchsupport::MakeLineArt(1, 400, 225), 400, 225);
        return t;
    }

    studio::ProjectRecord EncodeProject()
    {
        studio::ProjectRecord p;
        p.frames.resize(kFrames);
        JobsParallel()(kFrames,
                       [&](size_t i)
                       {
                           p.frames[i].image = EncodePng(Drawings()[i % 10], kWidth, kHeight);
                           p.frames[i].thumbnail = Thumbnail();
                       });
        return p;
    }

    void BM_SaveProject_JobSystem(benchmark::State& state)
    {
        EnsureJobs();
        const int level = int(state.range(0));
        const std::string path = Scratch() + "/Project0.kolvi";
        size_t bytes = 0;
        for (auto _ : state)
        {
            studio::ProjectRecord p = EncodeProject();
            std::vector<uint8_t> file;
            studio::WriteProjectFile(p, file, level, JobsParallel());
            if (!studio::SaveFileAtomically(path, file.data(), file.size()))
                state.SkipWithError("save failed");
            bytes = file.size();
        }
        state.counters["file_MB"] = double(bytes) / 1e6;
    }
    BENCHMARK(BM_SaveProject_JobSystem)->Arg(1)->Arg(6)->Unit(benchmark::kMillisecond)->UseRealTime();

    // The save's steps apart: the pictures' PNGs, the project file's bytes from them, the write.
    void BM_SaveStep_EncodePngs(benchmark::State& state)
    {
        EnsureJobs();
        for (auto _ : state)
            benchmark::DoNotOptimize(EncodeProject());
    }
    BENCHMARK(BM_SaveStep_EncodePngs)->Unit(benchmark::kMillisecond)->UseRealTime();

    void BM_SaveStep_ProjectFileBytes(benchmark::State& state)
    {
        EnsureJobs();
        const studio::ProjectRecord p = EncodeProject();
        for (auto _ : state)
        {
            std::vector<uint8_t> file;
            studio::WriteProjectFile(p, file, 1, JobsParallel());
            benchmark::DoNotOptimize(file.data());
        }
    }
    BENCHMARK(BM_SaveStep_ProjectFileBytes)->Unit(benchmark::kMillisecond)->UseRealTime();

    void BM_SaveStep_WriteFile(benchmark::State& state)
    {
        EnsureJobs();
        std::vector<uint8_t> file;
        studio::WriteProjectFile(EncodeProject(), file, 1, JobsParallel());
        const std::string path = Scratch() + "/Project1.kolvi";
        for (auto _ : state)
            if (!studio::SaveFileAtomically(path, file.data(), file.size()))
                state.SkipWithError("save failed");
    }
    BENCHMARK(BM_SaveStep_WriteFile)->Unit(benchmark::kMillisecond)->UseRealTime();

    // The reference: the same project file's bytes made on one thread from the same pixels, at
    // the same PNG settings and compression level, and saved.
    void BM_SaveProject_ReferenceSerial(benchmark::State& state)
    {
        const int level = int(state.range(0));
        const std::string path = Scratch() + "/Reference.kolvi";
        size_t bytes = 0;
        for (auto _ : state)
        {
            std::vector<std::vector<uint8_t>> images(kFrames), thumbnails(kFrames, Thumbnail());
            for (int i = 0; i < kFrames; ++i)
                images[size_t(i)] = benchref::EncodePng(Drawings()[size_t(i) % 10], kWidth, kHeight);
            const std::vector<uint8_t> file = benchref::Save(images, thumbnails, level);
            if (!studio::SaveFileAtomically(path, file.data(), file.size()))
                state.SkipWithError("save failed");
            bytes = file.size();
        }
        state.counters["file_MB"] = double(bytes) / 1e6;
    }
    BENCHMARK(BM_SaveProject_ReferenceSerial)->Arg(1)->Arg(6)->Unit(benchmark::kMillisecond)->UseRealTime();

    std::string OpenPath()
    {
        const std::string path = Scratch() + "/Open.kolvi";
        if (!std::filesystem::exists(path))
        {
            studio::ProjectRecord p = EncodeProject();
            std::vector<uint8_t> file;
            studio::WriteProjectFile(p, file, studio::kDefaultBlockLevel, JobsParallel());
            studio::SaveFileAtomically(path, file.data(), file.size());
        }
        return path;
    }

    void BM_OpenProject_JobSystem(benchmark::State& state)
    {
        EnsureJobs();
        const std::string path = OpenPath();
        for (auto _ : state)
        {
            std::vector<uint8_t> file;
            studio::ProjectRecord p;
            if (!studio::ReadWholeFile(path, file) ||
                !studio::ReadProjectFile(file.data(), file.size(), p, studio::ReadLimits(1500), JobsParallel()))
                state.SkipWithError("open failed");
            benchmark::DoNotOptimize(p.frames.data());
        }
    }
    BENCHMARK(BM_OpenProject_JobSystem)->Unit(benchmark::kMillisecond)->UseRealTime();

    // The reference: the same file's bytes read on one thread, every picture back to its PNG.
    void BM_OpenProject_ReferenceSerial(benchmark::State& state)
    {
        EnsureJobs();
        const std::string path = OpenPath();
        for (auto _ : state)
        {
            std::vector<uint8_t> file;
            benchref::ReadProject p;
            if (!studio::ReadWholeFile(path, file) || !benchref::Open(file, p))
                state.SkipWithError("the reference did not read the file");
            benchmark::DoNotOptimize(p.images.data());
        }
    }
    BENCHMARK(BM_OpenProject_ReferenceSerial)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
