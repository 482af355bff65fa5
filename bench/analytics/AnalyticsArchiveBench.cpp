// Producing and archiving 10,000 analytics events against writing the same JSON lines to a
// file with one fwrite each, in the same run. The producer path builds each event's envelope,
// wraps it in a dispatch record, adds it to a container (300 events a container, the default)
// and saves every finished container atomically (temporary file, flush, rename) into an
// archive folder; the reference writes the finished lines, one fwrite per line, to one file.
// Run with --benchmark_repetitions: the "min" rows are the least disturbed by other work.

#include "Modules/KolviAnalytics/AnalyticsEvents.h"
#include "Modules/KolviAnalytics/Dispatcher/EventProducer.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
    using namespace KolviEngine::Analytics;
    namespace fs = std::filesystem;

    constexpr int kEvents = 10000;

    std::string BenchFolder(const char* what)
    {
        const char* base = std::getenv("KOLVI_TEST_TMP");
        return (fs::path(base ? base : "/tmp") / ("analytics-bench-" + std::to_string(::getpid()) + "-" + what))
            .string();
    }

    struct CountingDispatcher : IDataProducerListener
    {
        int containers = 0;
        void OnContainerStarted(EventContainer&) override {}
        void OnContainerReady(EventContainer&) override { ++containers; }
    };

    void ProduceAndArchive(benchmark::State& state)
    {
        const std::string folder = BenchFolder("archive");
        for (auto _ : state)
        {
            state.PauseTiming();
            fs::remove_all(folder);
            fs::create_directories(folder);
            EventProducer producer;
            CountingDispatcher dispatcher;
            producer.Init(folder, nullptr);
            producer.SetListener(&dispatcher);
            producer.Start("{\"appid\":\"bench\",\"sessionid\":1}", 300, 300);
            state.ResumeTiming();
            for (int i = 0; i < kEvents; ++i)
            {
                BaseAnalyticsEventWithParam event("benchEvent", 0);
                event.AddParam("index", int32_t(i));
                event.AddParam("label", "level one");
                event.ts = 1700000000000ull + uint64_t(i);
                event.t_since_start = uint64_t(i) * 1000;
                std::string json;
                std::string type = WriteEnvelope(event, 1, kDefaultEventPrefix, json);
                DispatchEventData* data =
                    DispatchEventData::Create(std::move(type), std::move(json), 0, DispatchEventData::Kind::kVersioned);
                producer.Post(data);
                data->Release();
            }
            producer.Stop();
            benchmark::DoNotOptimize(dispatcher.containers);
        }
        fs::remove_all(folder);
        state.SetItemsProcessed(state.iterations() * kEvents);
    }

    void WriteLinesWithFwrite(benchmark::State& state)
    {
        // The same lines, made once outside the timing.
        std::vector<std::string> lines;
        for (int i = 0; i < kEvents; ++i)
        {
            BaseAnalyticsEventWithParam event("benchEvent", 0);
            event.AddParam("index", int32_t(i));
            event.AddParam("label", "level one");
            event.ts = 1700000000000ull + uint64_t(i);
            event.t_since_start = uint64_t(i) * 1000;
            std::string json;
            WriteEnvelope(event, 1, kDefaultEventPrefix, json);
            lines.push_back(json + "\n");
        }
        const std::string folder = BenchFolder("fwrite");
        fs::create_directories(folder);
        const std::string path = folder + "/e";
        for (auto _ : state)
        {
            FILE* file = std::fopen(path.c_str(), "wb");
            if (file == nullptr)
            {
                state.SkipWithError("cannot open the reference file");
                break;
            }
            for (const std::string& line : lines)
                std::fwrite(line.data(), 1, line.size(), file);
            std::fclose(file);
        }
        fs::remove_all(folder);
        state.SetItemsProcessed(state.iterations() * kEvents);
    }
} // namespace

BENCHMARK(ProduceAndArchive)->Unit(benchmark::kMillisecond);
BENCHMARK(WriteLinesWithFwrite)->Unit(benchmark::kMillisecond);
