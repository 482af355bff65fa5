// XR plug-in discovery over 200 manifest folders, each offering one descriptor of all twelve
// kinds, against reading the same files and parsing each with the JSON reader alone, in the
// same run. Discovery also builds the descriptors and the plug-in records, and reports each
// kind's match to the console (silenced here for both sides). Run with
// --benchmark_repetitions: the "min" rows are the least disturbed by other work.

#include "../support/BenchOnce.h"
#include "../support/ScratchFolder.h"
#include "Modules/JSONSerialize/Public/JSONRead.h"
#include "Modules/XR/XRModule.h"
#include "Modules/XR/XRSubsystemManager.h"
#include "Runtime/Logging/LogAssert.h"

#include <benchmark/benchmark.h>

#include <cstdarg>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
    int DropConsole(int, const char*, va_list)
    {
        return 0;
    }

    const std::string& ManifestRoot(int folders)
    {
        static std::string root;
        static int made = 0;
        if (made == folders)
            return root;
        root = benchsupport::ScratchFolder("xr-discovery") + "/" + std::to_string(folders);
        const char* keys[] = {"examples", "inputs",   "cameras",         "displays", "depths",     "meshings",
                              "planes",   "raycasts", "referencePoints", "sessions", "experience", "gestures"};
        for (int f = 0; f < folders; ++f)
        {
            const std::string folder = root + "/Plugin" + std::to_string(1000 + f);
            std::filesystem::create_directories(folder);
            std::string json = "{\"name\": \"Plugin" + std::to_string(f) +
                               "\", \"version\": \"1.0\", \"libraryName\": \"Plugin" + std::to_string(f) +
                               "\", \"properties\": {\"quality\": 3, \"label\": \"bench\"}";
            for (const char* key : keys)
                json += std::string(", \"") + key + "\": [{\"id\": \"Plugin" + std::to_string(f) + "-" + key + "\"}]";
            json += "}";
            std::ofstream(folder + "/KolviSubsystemsManifest.json") << json;
        }
        made = folders;
        return root;
    }

    void BM_XRDiscovery(benchmark::State& state)
    {
        const std::string& root = ManifestRoot(int(state.range(0)));
        SetConsoleLogHook(&DropConsole);
        XRSubsystemManager::DestroyInstance();
        XRModule::RegisterDescriptorPrototypes(XRSubsystemManager::Get());
        for (auto _ : state)
        {
            XRSubsystemManager::Get().DiscoverSubsystems(core::string(root.c_str()));
            benchmark::DoNotOptimize(XRSubsystemManager::Get().GetDescriptors().size());
        }
        state.counters["descriptors"] = double(XRSubsystemManager::Get().GetDescriptors().size());
        XRSubsystemManager::DestroyInstance();
        SetConsoleLogHook(nullptr);
    }

    // The same folders listed and the same files read, each parsed once by the JSON reader.
    void BM_XRDiscoveryJSONReaderAlone(benchmark::State& state)
    {
        const std::string& root = ManifestRoot(int(state.range(0)));
        for (auto _ : state)
        {
            std::vector<std::string> entries;
            for (const auto& entry : std::filesystem::directory_iterator(root))
                entries.push_back(entry.path().string());
            size_t parsed = 0;
            for (const std::string& entry : entries)
            {
                std::ifstream in(entry + "/KolviSubsystemsManifest.json", std::ios::binary);
                std::stringstream text;
                text << in.rdbuf();
                const std::string json = text.str();
                JSONRead reader(json.c_str(), 0, kMemTempAlloc);
                parsed += reader.HasParseError() ? 0 : 1;
            }
            benchmark::DoNotOptimize(parsed);
        }
    }
} // namespace

BENCHMARK(BM_XRDiscovery)->Apply(kolvi::bench::SizeArgs<200>)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XRDiscoveryJSONReaderAlone)->Apply(kolvi::bench::SizeArgs<200>)->Unit(benchmark::kMillisecond);
