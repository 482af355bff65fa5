#pragma once
// Small generic collection operations of the studio's screens (the log viewer keeps its
// entries in keyed tables through the three table operations).
//
// Thread: any (on collections the caller owns).

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

namespace home
{
    // The elements from `first` up to `end` - 1; a negative `end` counts from the length
    // (-1 drops the last element). Bounds outside the array are clamped: an empty result,
    // never a fault.
    template <typename T> std::vector<T> Slice(const std::vector<T>& items, int64_t first, int64_t end)
    {
        const int64_t n = int64_t(items.size());
        if (end < 0)
            end += n;
        if (first < 0)
            first = 0;
        if (end > n)
            end = n;
        if (first >= end)
            return {};
        return std::vector<T>(items.begin() + first, items.begin() + end);
    }

    // The key's value; a default-made value is added under a missing key first.
    template <typename K, typename V> V& GetOrAdd(std::map<K, V>& table, const K& key)
    {
        return table.try_emplace(key).first->second;
    }

    // Calls the key's value with `argument` when the key has one.
    template <typename K, typename F, typename A>
    void InvokeIfPresent(const std::map<K, F>& table, const K& key, A&& argument)
    {
        const auto it = table.find(key);
        if (it != table.end() && it->second)
            it->second(static_cast<A&&>(argument));
    }

    // The result of the object's one operation.
    template <typename F> auto CallOn(F&& operation) -> decltype(operation())
    {
        return operation();
    }
} // namespace home
