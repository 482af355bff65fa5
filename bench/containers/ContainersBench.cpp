// core::hash_map against std::unordered_map and dynamic_array against std::vector,
// side by side in one run: each benchmark is instantiated for both containers.
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Containers/hash_map.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace
{
    // Times inserts, hit and miss lookups, appends and stepwise resizes for two families of
    // containers. The hash map templates take a small tag struct that names the map, and for
    // strings also the key type, while the array templates take the container itself. Key sets
    // come from seeded generators and are built before the timed loop, so both containers of a
    // pair work through identical keys in identical order. Fills build a fresh container in every
    // iteration, so growth from empty and destruction are part of the measured time.
    constexpr int kCount = 10000;

    // The same seed gives the same keys, which is what makes two instantiations comparable. Keys
    // span the full 32-bit range, negatives included, and are not made unique, so a map may end up
    // with slightly fewer than count entries.
    std::vector<int> IntKeys(int count, uint32_t seed)
    {
        std::mt19937 rng(seed);
        std::vector<int> keys(count);
        for (int& k : keys)
            k = static_cast<int>(rng());
        return keys;
    }

    // S needs a constructor from pointer and length. Numbers are drawn from 0 to 99999, so repeats
    // within a pattern are likely and the finished map is usually smaller than count.
    template <class S> std::vector<S> StringKeys(int count, uint32_t seed)
    {
        std::mt19937 rng(seed);
        std::vector<S> keys;
        keys.reserve(count);
        char text[64];
        for (int i = 0; i < count; ++i)
        {
            // Mixed lengths: some fit the inline buffer, some do not, like object and property names.
            int n = std::snprintf(text, sizeof(text), (i & 1) ? "Object/Child_%u" : "m_Property%u.value.x",
                                  static_cast<unsigned>(rng() % 100000));
            // The longest text, m_Property99999.value.x, has 23 characters, so snprintf never
            // truncates in the 64-byte buffer and n is the exact length without the terminator.
            keys.emplace_back(text, static_cast<size_t>(n));
        }
        return keys;
    }

    struct CoreInt
    {
        typedef core::hash_map<int, int> Map;
    };
    struct StdInt
    {
        typedef std::unordered_map<int, int> Map;
    };
    // Key must match the map's key type: otherwise lookups would build a temporary key per call
    // and the conversion would be timed too.
    struct CoreString
    {
        typedef core::hash_map<core::string, int> Map;
        typedef core::string Key;
    };
    struct StdString
    {
        typedef std::unordered_map<std::string, int> Map;
        typedef std::string Key;
    };

    template <class T> void HashMapInsert(benchmark::State& state)
    {
        const std::vector<int> keys = IntKeys(kCount, 1);
        for (auto _ : state)
        {
            typename T::Map map;
            for (int k : keys)
                map[k] = k;
            benchmark::DoNotOptimize(map.size());
        }
        state.SetItemsProcessed(state.iterations() * kCount);
    }

    // The map is filled once, outside the timed loop, so the figure covers lookups alone.
    template <class T> void HashMapFindHit(benchmark::State& state)
    {
        std::vector<int> keys = IntKeys(kCount, 2);
        typename T::Map map;
        for (int k : keys)
            map[k] = k;
        // Looking keys up in another order than they were inserted keeps memory laid out in
        // insertion order from favouring a container.
        std::shuffle(keys.begin(), keys.end(), std::mt19937(3));
        for (auto _ : state)
        {
            long sum = 0;
            // Dereferencing without an end check relies on every key in the list having been
            // inserted above.
            for (int k : keys)
                sum += map.find(k)->second;
            benchmark::DoNotOptimize(sum);
        }
        state.SetItemsProcessed(state.iterations() * kCount);
    }

    template <class T> void HashMapFindMiss(benchmark::State& state)
    {
        const std::vector<int> keys = IntKeys(kCount, 4);
        // A different seed gives keys that are almost surely absent from the map. A chance match
        // would merely add one to found, so the loop compares with end() and never dereferences.
        const std::vector<int> misses = IntKeys(kCount, 5);
        typename T::Map map;
        for (int k : keys)
            map[k] = k;
        for (auto _ : state)
        {
            int found = 0;
            for (int k : misses)
                found += map.find(k) != map.end();
            benchmark::DoNotOptimize(found);
        }
        state.SetItemsProcessed(state.iterations() * kCount);
    }

    template <class T> void HashMapStringInsert(benchmark::State& state)
    {
        const std::vector<typename T::Key> keys = StringKeys<typename T::Key>(kCount, 6);
        for (auto _ : state)
        {
            typename T::Map map;
            for (const auto& k : keys)
                map[k] = 1;
            benchmark::DoNotOptimize(map.size());
        }
        state.SetItemsProcessed(state.iterations() * kCount);
    }

    template <class T> void HashMapStringFind(benchmark::State& state)
    {
        std::vector<typename T::Key> keys = StringKeys<typename T::Key>(kCount, 7);
        typename T::Map map;
        for (const auto& k : keys)
            map[k] = 1;
        std::shuffle(keys.begin(), keys.end(), std::mt19937(8));
        for (auto _ : state)
        {
            int found = 0;
            for (const auto& k : keys)
                found += map.find(k) != map.end();
            benchmark::DoNotOptimize(found);
        }
        state.SetItemsProcessed(state.iterations() * kCount);
    }

    template <class Array> void ArrayPushBack(benchmark::State& state)
    {
        const int n = static_cast<int>(state.range(0));
        for (auto _ : state)
        {
            Array a;
            for (int i = 0; i < n; ++i)
                a.push_back(i);
            benchmark::DoNotOptimize(a.data());
        }
        state.SetItemsProcessed(state.iterations() * n);
    }

    template <class Array> void ArrayResize(benchmark::State& state)
    {
        const int n = static_cast<int>(state.range(0));
        for (auto _ : state)
        {
            Array a;
            // Multiplying before dividing makes the last step land exactly on n: for 100000 the
            // sizes are 12500, 25000 and so on up to 100000. The size_t cast keeps the product out
            // of int range limits.
            for (int step = 1; step <= 8; ++step)
                a.resize(static_cast<size_t>(n) * step / 8);
            benchmark::DoNotOptimize(a.data());
        }
        state.SetItemsProcessed(state.iterations() * n);
    }

    template <class Array> void ArrayPushBackStrings(benchmark::State& state)
    {
        const int n = static_cast<int>(state.range(0));
        for (auto _ : state)
        {
            Array a;
            // A new string is constructed from the literal for every element, so its construction
            // is timed together with the append and the array's growth.
            for (int i = 0; i < n; ++i)
                a.push_back(typename Array::value_type("a name of 20 chars.."));
            benchmark::DoNotOptimize(a.data());
        }
        state.SetItemsProcessed(state.iterations() * n);
    }
} // namespace

BENCHMARK_TEMPLATE(HashMapInsert, CoreInt);
BENCHMARK_TEMPLATE(HashMapInsert, StdInt);
BENCHMARK_TEMPLATE(HashMapFindHit, CoreInt);
BENCHMARK_TEMPLATE(HashMapFindHit, StdInt);
BENCHMARK_TEMPLATE(HashMapFindMiss, CoreInt);
BENCHMARK_TEMPLATE(HashMapFindMiss, StdInt);
BENCHMARK_TEMPLATE(HashMapStringInsert, CoreString);
BENCHMARK_TEMPLATE(HashMapStringInsert, StdString);
BENCHMARK_TEMPLATE(HashMapStringFind, CoreString);
BENCHMARK_TEMPLATE(HashMapStringFind, StdString);
// Arg supplies state.range(0), the element count of one iteration.
BENCHMARK_TEMPLATE(ArrayPushBack, dynamic_array<int>)->Arg(100)->Arg(100000);
BENCHMARK_TEMPLATE(ArrayPushBack, std::vector<int>)->Arg(100)->Arg(100000);
BENCHMARK_TEMPLATE(ArrayResize, dynamic_array<int>)->Arg(100000);
BENCHMARK_TEMPLATE(ArrayResize, std::vector<int>)->Arg(100000);
BENCHMARK_TEMPLATE(ArrayPushBackStrings, dynamic_array<core::string>)->Arg(1000);
BENCHMARK_TEMPLATE(ArrayPushBackStrings, std::vector<std::string>)->Arg(1000);
