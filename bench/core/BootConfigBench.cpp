// Reading a boot file of many keys: the configuration against a reference that does the
// same work (split lines, trim, collect values per key in first-seen order) with the
// standard library's hash map, on the same text in the same run. Both should grow
// linearly with the key count.
#include "Runtime/Misc/BootConfigData.h"
#include "bench/support/BenchOnce.h"

#include <benchmark/benchmark.h>

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace
{
    // Generates a configuration text with one distinct key per line, such as "option-2 = 6", and
    // times two parsers on it. The text is built before the timed loop, while the parsed result is
    // created anew in every iteration. The reference keeps an ordered entry list plus a map from
    // key to list position, and cuts lines as views into the text, which therefore has to outlive
    // the loop.
    std::string BootText(int64_t keys)
    {
        std::string text;
        for (int64_t i = 0; i < keys; ++i)
            text += "option-" + std::to_string(i) + " = " + std::to_string(i * 3) + "\n";
        return text;
    }

    // Returns a view into the same characters, without copying. The empty checks come first
    // because front() and back() are undefined on an empty view; a blank line shrinks to an empty
    // one.
    std::string_view Trim(std::string_view s)
    {
        while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r'))
            s.remove_prefix(1);
        while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
            s.remove_suffix(1);
        return s;
    }

    void BootConfigAddText(benchmark::State& state)
    {
        const std::string text = BootText(state.range(0));
        for (auto _ : state)
        {
            BootConfigData config;
            config.AddText(text.data(), text.size());
            benchmark::DoNotOptimize(config.GetValue("option-0"));
        }
        state.SetItemsProcessed(state.iterations() * state.range(0));
    }
    BENCHMARK(BootConfigAddText)->Apply(kolvi::bench::SizeArgs<1000, 10000, 200000>)->Unit(benchmark::kMillisecond);

    void ReferenceUnorderedMap(benchmark::State& state)
    {
        const std::string text = BootText(state.range(0));
        for (auto _ : state)
        {
            std::unordered_map<std::string, size_t> index;
            std::vector<std::pair<std::string, std::vector<std::string>>> entries;
            std::string_view rest(text);
            while (!rest.empty())
            {
                size_t end = rest.find('\n');
                std::string_view line = rest.substr(0, end);
                // A last line without a newline gives npos; end + 1 would then wrap to 0 and the
                // loop would never finish, so rest is emptied instead.
                rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
                size_t equals = line.find('=');
                std::string_view key = Trim(line.substr(0, equals));
                if (key.empty())
                    continue;
                // entries.size() is the position the new entry is about to take. For a repeated
                // key try_emplace keeps the stored position, so further values join the first
                // entry.
                auto [it, added] = index.try_emplace(std::string(key), entries.size());
                if (added)
                    entries.emplace_back(std::string(key), std::vector<std::string>());
                // A line without '=' still registers its key, but with no value.
                if (equals != std::string_view::npos)
                    entries[it->second].second.emplace_back(Trim(line.substr(equals + 1)));
            }
            benchmark::DoNotOptimize(entries.data());
        }
        state.SetItemsProcessed(state.iterations() * state.range(0));
    }
    BENCHMARK(ReferenceUnorderedMap)->Apply(kolvi::bench::SizeArgs<1000, 10000, 200000>)->Unit(benchmark::kMillisecond);
} // namespace
