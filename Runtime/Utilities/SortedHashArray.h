#pragma once
// SortedHashArray<T>: records keyed by a Hash128 that KeyOf<T> supplies (by
// default the record's first 16 bytes). Keys are compared as two unsigned 64-bit
// words, the first word first. Insertion and erasure are cheap and only flag the
// array; the next read sorts it by key and drops records with duplicate keys (the
// first inserted of them stays). A combined hash of the sorted keys (SpookyHash
// 128-bit, seeds 0 and 0) is computed lazily and lets Diff skip equal arrays.
// Threading: none; reads may sort, so even const use belongs to one thread.

#include "Runtime/Utilities/Hash128.h"
#include "Runtime/Utilities/dynamic_array.h"
#include "Runtime/Utilities/qsort_internal.h"

#include <cstring>

template <class T> struct SortedHashArrayDefaultKey
{
    Hash128 operator()(const T& record) const
    {
        static_assert(sizeof(T) >= sizeof(Hash128), "records must begin with their 16-byte key");
        Hash128 key;
        std::memcpy(key.u64, &record, sizeof(key.u64));
        return key;
    }
};

template <class T, class KeyOf = SortedHashArrayDefaultKey<T>> class SortedHashArray
{
  public:
    explicit SortedHashArray(MemLabelId label = kMemDynamicArray) : m_data(label) {}

    void push_back(const T& record)
    {
        m_data.push_back(record);
        m_needsSort = m_needsHash = true;
    }

    // Removes the record with `key` (the last record takes its place); false when absent.
    bool erase(const Hash128& key)
    {
        const T* found = find(key);
        if (found == nullptr)
            return false;
        m_data.erase_swap_back(found);
        m_needsSort = m_needsHash = true;
        return true;
    }

    const T* find(const Hash128& key) const
    {
        Sort();
        size_t lo = 0, hi = m_data.size();
        while (lo < hi)
        {
            size_t mid = lo + (hi - lo) / 2;
            if (KeyOf()(m_data[mid]) < key)
                lo = mid + 1;
            else
                hi = mid;
        }
        return lo < m_data.size() && KeyOf()(m_data[lo]) == key ? &m_data[lo] : nullptr;
    }

    size_t size() const
    {
        Sort();
        return m_data.size();
    }
    bool empty() const { return m_data.empty(); }
    const T& operator[](size_t i) const
    {
        Sort();
        return m_data[i];
    }
    const T* begin() const
    {
        Sort();
        return m_data.begin();
    }
    const T* end() const
    {
        Sort();
        return m_data.end();
    }
    void clear()
    {
        m_data.clear();
        m_needsSort = false;
        m_needsHash = true;
    }

    // SpookyHash 128 (seeds 0, 0) over the sorted keys.
    const Hash128& GetHash() const
    {
        Sort();
        if (m_needsHash)
        {
            dynamic_array<Hash128> keys(kMemTempAlloc);
            keys.reserve(m_data.size());
            for (const T& r : m_data)
                keys.push_back(KeyOf()(r));
            m_hash = ComputeHash128(keys.data(), keys.size() * sizeof(Hash128));
            m_needsHash = false;
        }
        return m_hash;
    }

    // Lists the keys only in `a` and the keys only in `b` (each in key order).
    static void Diff(const SortedHashArray& a, const SortedHashArray& b, dynamic_array<Hash128>& onlyInA,
                     dynamic_array<Hash128>& onlyInB)
    {
        if (a.GetHash() == b.GetHash() && a.size() == b.size())
            return;
        size_t i = 0, j = 0;
        while (i < a.m_data.size() || j < b.m_data.size())
        {
            if (j == b.m_data.size())
                onlyInA.push_back(KeyOf()(a.m_data[i++]));
            else if (i == a.m_data.size())
                onlyInB.push_back(KeyOf()(b.m_data[j++]));
            else
            {
                Hash128 ka = KeyOf()(a.m_data[i]), kb = KeyOf()(b.m_data[j]);
                if (ka < kb)
                    onlyInA.push_back(ka), ++i;
                else if (kb < ka)
                    onlyInB.push_back(kb), ++j;
                else
                    ++i, ++j;
            }
        }
    }

  private:
    void Sort() const
    {
        if (!m_needsSort)
            return;
        m_needsSort = false;
        dynamic_array<T>& data = const_cast<dynamic_array<T>&>(m_data);
        // Tag each record with its arrival order so the first of equal keys survives the unstable sort.
        struct Entry
        {
            Hash128 key;
            size_t index;
        };
        dynamic_array<Entry> order(kMemTempAlloc);
        order.reserve(data.size());
        for (size_t i = 0; i < data.size(); ++i)
            order.push_back({KeyOf()(data[i]), i});
        QSort(order.begin(), order.end(),
              [](const Entry& x, const Entry& y) { return x.key < y.key || (x.key == y.key && x.index < y.index); });
        dynamic_array<T> sorted(data.get_memory_label());
        sorted.reserve(order.size());
        for (size_t i = 0; i < order.size(); ++i)
            if (i == 0 || order[i].key != order[i - 1].key)
                sorted.push_back(data[order[i].index]);
        data.swap(sorted);
    }

    dynamic_array<T> m_data;
    mutable bool m_needsSort = false;
    mutable bool m_needsHash = true;
    mutable Hash128 m_hash;
};
