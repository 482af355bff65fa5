// JSON read and write of a managed record with 10,000 array elements through the JSON
// utility, against the JSON library's own DOM parse and stringify of the same text, in
// the same run. Two records: 10,000 small objects (id, weight, name) in a list, and
// 10,000 vectors in an array. The reference parse uses the readers' parse flags. Run with
// --benchmark_repetitions: the "min" rows are the least disturbed by other work.

#include "Modules/JSONSerialize/Tests/JSONManagedHarness.h"

#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
    // Both records use this count, so each text holds 10,000 elements with i running from 0 to
    // 9,999.
    constexpr int kElements = 10000;
    // The flags the JSON readers parse with (NaN and infinities, nearest doubles, no recursion).
    constexpr unsigned kReaderParseFlags =
        rapidjson::kParseNanAndInfFlag | rapidjson::kParseFullPrecisionFlag | rapidjson::kParseIterativeFlag;

    // The text and the class it is read into travel together, since FromJson needs both; the
    // library-only loops use just the text.
    struct BenchText
    {
        // What ToJson wrote, not the generated text; its size is also the byte count that all four
        // loops report.
        core::string text;
        ScriptingClassPtr klass = nullptr;
    };

    // The record's text as the writer produces it (read once from generated text).
    core::string CanonicalText(const char* className, const std::string& generated)
    {
        // Reading and writing back replaces the generator's number spelling with the writer's own:
        // std::to_string gives six decimals, such as 0.250000 for the weight of element 1. The
        // managed and the library loops then work on the same characters.
        ScriptingExceptionPtr exception = nullptr;
        ScriptingObjectPtr record =
            JSONUtility::FromJson(generated, nullptr, JSONManagedHarness::RecordClass(className), &exception);
        return JSONUtility::ToJson(record, false);
    }

    // Built on the first call and kept for the rest of the run, so the benchmarks that ask for it
    // share one text. The reference benchmarks also start the harness through here, even when they
    // run alone.
    const BenchText& Items()
    {
        static const BenchText s_Text = []
        {
            // The harness is started before the class is looked up and before CanonicalText reads
            // or writes a record.
            JSONManagedHarness::Start();
            std::string json = R"({"items":[)";
            for (int i = 0; i < kElements; ++i)
            {
                // The comma goes before each element except element 0, so the array has no
                // trailing comma, which JSON forbids.
                json += i ? "," : "";
                // Element 3 becomes {"id":3,"weight":0.750000,"name":"item 3"}.
                json += "{\"id\":" + std::to_string(i) + ",\"weight\":" + std::to_string(i * 0.25) +
                        ",\"name\":\"item " + std::to_string(i) + "\"}";
            }
            json += "]}";
            BenchText text;
            text.klass = JSONManagedHarness::RecordClass("JsonBenchRecord");
            text.text = CanonicalText("JsonBenchRecord", json);
            return text;
        }();
        return s_Text;
    }

    // The same scheme as Items, with numbers only: no strings in the elements, so number handling
    // weighs more here.
    const BenchText& Vectors()
    {
        static const BenchText s_Text = []
        {
            JSONManagedHarness::Start();
            std::string json = R"({"points":[)";
            for (int i = 0; i < kElements; ++i)
            {
                json += i ? "," : "";
                // Element 2 becomes {"x":2.5,"y":-2,"z":0.125}; element 0 has y as -0, which is
                // valid JSON.
                json += "{\"x\":" + std::to_string(i) + ".5,\"y\":-" + std::to_string(i) + ",\"z\":0.125}";
            }
            json += "]}";
            BenchText text;
            text.klass = JSONManagedHarness::RecordClass("JsonBenchVectors");
            text.text = CanonicalText("JsonBenchVectors", json);
            return text;
        }();
        return s_Text;
    }

    // Times FromJson alone; the text is complete before the loop begins.
    void ManagedRead(benchmark::State& state, const BenchText& text)
    {
        for (auto _ : state)
        {
            ScriptingExceptionPtr exception = nullptr;
            ScriptingObjectPtr record = JSONUtility::FromJson(text.text, nullptr, text.klass, &exception);
            benchmark::DoNotOptimize(record);
        }
        state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.text.size()));
    }

    void ManagedWrite(benchmark::State& state, const BenchText& text)
    {
        ScriptingExceptionPtr exception = nullptr;
        // Read once outside the loop, so the timing below covers only the writing, and each
        // iteration writes the same record.
        ScriptingObjectPtr record = JSONUtility::FromJson(text.text, nullptr, text.klass, &exception);
        for (auto _ : state)
        {
            core::string written = JSONUtility::ToJson(record, false);
            benchmark::DoNotOptimize(written.data());
        }
        // Counts the canonical text rather than the string just written, which keeps the rate on
        // the same base as the other loops.
        state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.text.size()));
    }

    // The library alone: parse the text into its own document.
    void ReferenceParse(benchmark::State& state, const BenchText& text)
    {
        for (auto _ : state)
        {
            // Declared inside the loop, so allocating the DOM and freeing it again are part of
            // each timed iteration.
            rapidjson::Document document;
            // This parse copies what it needs and leaves the source unchanged, so the shared text
            // can be parsed again in the next iteration.
            document.Parse<kReaderParseFlags>(text.text.c_str(), text.text.size());
            benchmark::DoNotOptimize(document.IsObject());
        }
        state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.text.size()));
    }

    // The library alone: turn an already parsed document of the text into text.
    void ReferenceStringify(benchmark::State& state, const BenchText& text)
    {
        rapidjson::Document document;
        document.Parse<kReaderParseFlags>(text.text.c_str(), text.text.size());
        for (auto _ : state)
        {
            // A fresh buffer each time: its growth from empty is timed, as is the making of a new
            // string in ManagedWrite.
            rapidjson::StringBuffer buffer;
            rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
            // Accept walks the DOM and hands each value to the writer, which appends it to the
            // buffer.
            document.Accept(writer);
            benchmark::DoNotOptimize(buffer.GetString());
        }
        state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.text.size()));
    }

    // Reduces one figure's values over the repetitions to the smallest: 5.1, 4.8 and 4.9 give 4.8.
    // The empty check is needed because min_element would return end(), which must not be
    // dereferenced. The library applies it to counters too, so the bytes per second in a "min" row
    // is the lowest rate, that of the slowest repetition, while the time is that of the fastest.
    double Min(const std::vector<double>& values)
    {
        return values.empty() ? 0.0 : *std::min_element(values.begin(), values.end());
    }

    void BM_Items_ManagedRead(benchmark::State& state)
    {
        // Items() is evaluated before ManagedRead is entered, so building the text on first use
        // stays out of the timed loop; the wrappers below rely on the same order.
        ManagedRead(state, Items());
    }
    void BM_Items_ReferenceParse(benchmark::State& state)
    {
        ReferenceParse(state, Items());
    }
    void BM_Items_ManagedWrite(benchmark::State& state)
    {
        ManagedWrite(state, Items());
    }
    void BM_Items_ReferenceStringify(benchmark::State& state)
    {
        ReferenceStringify(state, Items());
    }
    void BM_Vectors_ManagedRead(benchmark::State& state)
    {
        ManagedRead(state, Vectors());
    }
    void BM_Vectors_ReferenceParse(benchmark::State& state)
    {
        ReferenceParse(state, Vectors());
    }
    void BM_Vectors_ManagedWrite(benchmark::State& state)
    {
        ManagedWrite(state, Vectors());
    }
    void BM_Vectors_ReferenceStringify(benchmark::State& state)
    {
        ReferenceStringify(state, Vectors());
    }
    // The "min" row appears only with more than one repetition, as the library computes no
    // statistics over a single run. Each managed benchmark is followed by its reference, so the
    // pair to divide stands together in the output.
    BENCHMARK(BM_Items_ManagedRead)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", Min);
    BENCHMARK(BM_Items_ReferenceParse)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", Min);
    BENCHMARK(BM_Items_ManagedWrite)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", Min);
    BENCHMARK(BM_Items_ReferenceStringify)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", Min);
    BENCHMARK(BM_Vectors_ManagedRead)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", Min);
    BENCHMARK(BM_Vectors_ReferenceParse)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", Min);
    BENCHMARK(BM_Vectors_ManagedWrite)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", Min);
    BENCHMARK(BM_Vectors_ReferenceStringify)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", Min);
} // namespace
