/*
 * Keeps keys sorted in one contiguous array and finds them by bisection, as a key/value map and as
 * a set of bare keys. Look-up, insert and erase by key all start from the lower bound, the first
 * entry not less than the key, and one further comparison tells whether that entry matches. Both
 * containers depend on the array being sorted and free of duplicates; the map's bulk path suspends
 * that until its sort step has run.
 */
#pragma once
// vector_map / vector_set: sorted-vector associative containers over a
// dynamic_array (memory label DynamicArray by default). Look-ups are binary
// searches; insert and erase move the tail; iteration is in key order and walks
// contiguous memory. Keys are unique; insert leaves an existing entry unchanged.
// Inserting or erasing invalidates iterators at and after the position.
// Threading: none; one container is used by one thread at a time.

#include "Runtime/Utilities/dynamic_array.h"

#include <utility>

namespace detail
{
    template <class K> struct vector_less
    {
        bool operator()(const K& a, const K& b) const { return a < b; }
    };
} // namespace detail

// Compare must be a strict weak ordering. Two keys count as equal when neither is less than the
// other, so operator== on K is not used. Mutable iterators and at_index() expose the key as well
// as the value; changing a key so that its order changes breaks every later binary search.
template <class K, class V, class Compare = detail::vector_less<K>> class vector_map
{
  public:
    typedef K key_type;
    typedef V mapped_type;
    typedef std::pair<K, V> value_type;
    typedef dynamic_array<value_type> container;
    typedef typename container::iterator iterator;
    typedef typename container::const_iterator const_iterator;

    vector_map() : m_data(kMemDynamicArray) {}
    explicit vector_map(MemLabelId label) : m_data(label) {}

    iterator begin() { return m_data.begin(); }
    iterator end() { return m_data.end(); }
    const_iterator begin() const { return m_data.begin(); }
    const_iterator end() const { return m_data.end(); }
    size_t size() const { return m_data.size(); }
    bool empty() const { return m_data.empty(); }
    void clear() { m_data.clear(); }
    void reserve(size_t n) { m_data.reserve(n); }
    value_type& at_index(size_t i) { return m_data[i]; }
    const value_type& at_index(size_t i) const { return m_data[i]; }
    MemLabelId get_memory_label() const { return m_data.get_memory_label(); }

    iterator lower_bound(const K& key) { return begin() + lower_index(key); }
    const_iterator lower_bound(const K& key) const { return begin() + lower_index(key); }
    iterator upper_bound(const K& key) { return begin() + upper_index(key); }
    const_iterator upper_bound(const K& key) const { return begin() + upper_index(key); }
    std::pair<iterator, iterator> equal_range(const K& key) { return {lower_bound(key), upper_bound(key)}; }
    std::pair<const_iterator, const_iterator> equal_range(const K& key) const
    {
        return {lower_bound(key), upper_bound(key)};
    }

    iterator find(const K& key)
    {
        iterator it = lower_bound(key);
        // The lower bound already rules out an entry less than key, so if key is not less than the
        // entry either, the two are equal.
        return it != end() && !m_less(key, it->first) ? it : end();
    }
    const_iterator find(const K& key) const
    {
        const_iterator it = lower_bound(key);
        return it != end() && !m_less(key, it->first) ? it : end();
    }
    size_t count(const K& key) const { return find(key) != end() ? 1 : 0; }
    bool contains(const K& key) const { return find(key) != end(); }

    std::pair<iterator, bool> insert(const value_type& v)
    {
        size_t i = lower_index(v.first);
        if (i < m_data.size() && !m_less(v.first, m_data[i].first))
            return {begin() + i, false};
        // Index i is the first entry greater than key here, or the end, so inserting at that place
        // keeps the array sorted.
        return {m_data.insert(begin() + i, v), true};
    }
    std::pair<iterator, bool> insert(const K& key, const V& value) { return insert(value_type(key, value)); }

    // A missing key is added with a value-initialized V, so even a read through this operator can
    // grow the map; use find() to look without inserting. The entry is reached by index after the
    // insert, because the insert may move the storage. The returned reference is subject to the
    // same movement on later inserts.
    V& operator[](const K& key)
    {
        size_t i = lower_index(key);
        if (i == m_data.size() || m_less(key, m_data[i].first))
            m_data.insert(begin() + i, value_type(key, V()));
        return m_data[i].second;
    }

    size_t erase(const K& key)
    {
        iterator it = find(key);
        if (it == end())
            return 0;
        m_data.erase(it);
        return 1;
    }
    iterator erase(const_iterator it) { return m_data.erase(it); }
    iterator erase(const_iterator first, const_iterator last) { return m_data.erase(first, last); }

    // Appends without ordering; call sort_and_unique() before the next look-up (bulk building).
    void push_back_unsorted(const value_type& v) { m_data.push_back(v); }
    void sort_and_unique();

  private:
    // Returns the first index whose key is not less than key, or size() if there is none. With
    // keys 10, 20, 30, 40 and key 25: mid 2 (30) sets hi to 2, mid 1 (20) sets lo to 2, and the
    // result is 2.
    size_t lower_index(const K& key) const
    {
        size_t lo = 0, hi = m_data.size();
        while (lo < hi)
        {
            size_t mid = lo + (hi - lo) / 2;
            if (m_less(m_data[mid].first, key))
                lo = mid + 1;
            else
                hi = mid;
        }
        return lo;
    }
    // Returns the first index whose key is greater than key. With keys 10, 20, 30, 40 and key 20
    // it gives 2 where lower_index gives 1; for an absent key both give the same index.
    size_t upper_index(const K& key) const
    {
        size_t lo = 0, hi = m_data.size();
        while (lo < hi)
        {
            size_t mid = lo + (hi - lo) / 2;
            if (!m_less(key, m_data[mid].first))
                lo = mid + 1;
            else
                hi = mid;
        }
        return lo;
    }

    container m_data;
    // A comparator without state need not take up space in the container.
    [[no_unique_address]] Compare m_less;
};

template <class K, class V, class C> void vector_map<K, V, C>::sort_and_unique()
{
    // Insertion sort keeps equal keys in arrival order so the first one wins; bulk builds are small.
    for (size_t i = 1; i < m_data.size(); ++i)
    {
        size_t j = i;
        // The strict comparison stops at an equal key, which is what keeps arrival order. Entry i
        // stays in place during the search and is moved out only once its slot j is known. Input
        // already in order costs one comparison per entry; reversed input costs quadratic time.
        while (j > 0 && m_less(m_data[i].first, m_data[j - 1].first))
            --j;
        if (j != i)
        {
            value_type tmp(std::move(m_data[i]));
            for (size_t k = i; k > j; --k)
                m_data[k] = std::move(m_data[k - 1]);
            m_data[j] = std::move(tmp);
        }
    }
    // Here out counts the entries kept so far, and an entry is kept only if its key is greater
    // than the last kept one. Keys 1, 1, 2 keep index 0, skip index 1 and move index 2 down to 1,
    // so out ends at 2 and the erase drops the tail.
    size_t out = 0;
    for (size_t i = 0; i < m_data.size(); ++i)
        if (out == 0 || m_less(m_data[out - 1].first, m_data[i].first))
        {
            // Skips moving an entry onto itself while no duplicate has been found yet.
            if (out != i)
                m_data[out] = std::move(m_data[i]);
            ++out;
        }
    m_data.erase(m_data.begin() + out, m_data.end());
}

// Both iterator types are const, so a stored key cannot be modified in place and the order holds.
template <class K, class Compare = detail::vector_less<K>> class vector_set
{
  public:
    typedef K key_type;
    typedef K value_type;
    typedef dynamic_array<K> container;
    typedef typename container::const_iterator iterator;
    typedef typename container::const_iterator const_iterator;

    vector_set() : m_data(kMemDynamicArray) {}
    explicit vector_set(MemLabelId label) : m_data(label) {}

    const_iterator begin() const { return m_data.begin(); }
    const_iterator end() const { return m_data.end(); }
    size_t size() const { return m_data.size(); }
    bool empty() const { return m_data.empty(); }
    void clear() { m_data.clear(); }
    void reserve(size_t n) { m_data.reserve(n); }
    const K& at_index(size_t i) const { return m_data[i]; }

    const_iterator lower_bound(const K& key) const
    {
        size_t lo = 0, hi = m_data.size();
        while (lo < hi)
        {
            size_t mid = lo + (hi - lo) / 2;
            if (m_less(m_data[mid], key))
                lo = mid + 1;
            else
                hi = mid;
        }
        return begin() + lo;
    }
    const_iterator upper_bound(const K& key) const
    {
        const_iterator it = lower_bound(key);
        // Keys are unique, so the upper bound is at most one step past the lower bound and needs
        // no second search.
        return it != end() && !m_less(key, *it) ? it + 1 : it;
    }
    std::pair<const_iterator, const_iterator> equal_range(const K& key) const
    {
        return {lower_bound(key), upper_bound(key)};
    }
    const_iterator find(const K& key) const
    {
        const_iterator it = lower_bound(key);
        return it != end() && !m_less(key, *it) ? it : end();
    }
    size_t count(const K& key) const { return find(key) != end() ? 1 : 0; }
    bool contains(const K& key) const { return find(key) != end(); }

    std::pair<const_iterator, bool> insert(const K& key)
    {
        const_iterator it = lower_bound(key);
        if (it != end() && !m_less(key, *it))
            return {it, false};
        // The lower bound doubles as the insertion point, so a new key lands in sorted position
        // without another search.
        return {m_data.insert(it, key), true};
    }
    size_t erase(const K& key)
    {
        const_iterator it = find(key);
        if (it == end())
            return 0;
        m_data.erase(it);
        return 1;
    }
    const_iterator erase(const_iterator it) { return m_data.erase(it); }

  private:
    container m_data;
    [[no_unique_address]] Compare m_less;
};
