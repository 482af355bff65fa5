/*
 * Wraps detail::hash_table as a map by storing key and value as a pair and telling the table how
 * to get the key out of it. Lookups turn a null result into end(). Insertions share one protocol:
 * insert_slot finds or claims a slot, and when it reports a new one the caller must construct the
 * pair in its raw storage before anything reads it. Removal, sizing and label handling pass
 * straight to the table.
 */
#pragma once
// core::hash_map: open-addressing hash map (see hash_table.h for the bucket
// layout, probing, growth and iterator rules). Buckets are allocated under the
// map's memory label (HashMap by default). Elements are std::pair<K, V>; the key
// of a stored element must not be changed through an iterator.
// operator[] on a missing key inserts a value-initialised V.
// Threading: none; one map is used by one thread at a time.

#include "Runtime/Core/Containers/hash_functions.h"
#include "Runtime/Core/Containers/hash_table.h"

#include <initializer_list>

namespace core
{
    // H and E must agree: keys that E calls equal need the same hash from H, or a stored key may
    // not be found.
    template <class K, class V, class H = core::hash<K>, class E = core::equal_to<K>> class hash_map
    {
        // Lets the table read the key of a stored element without knowing that the element is a
        // pair.
        struct key_of
        {
            const K& operator()(const std::pair<K, V>& v) const { return v.first; }
        };
        typedef detail::hash_table<std::pair<K, V>, K, key_of, H, E> table;

      public:
        typedef K key_type;
        typedef V mapped_type;
        typedef std::pair<K, V> value_type;
        typedef typename table::iterator iterator;
        typedef typename table::const_iterator const_iterator;
        typedef size_t size_type;

        constexpr hash_map() : m_table(kMemHashMap) {}
        constexpr explicit hash_map(MemLabelId label) : m_table(label) {}
        // Takes hasher and comparison objects by value of their state, for types that cannot
        // simply be default-constructed.
        hash_map(const H& hasher, const E& equal, MemLabelId label = kMemHashMap) : m_table(label, hasher, equal) {}
        hash_map(std::initializer_list<value_type> list, MemLabelId label = kMemHashMap) : m_table(label)
        {
            // Goes through insert, so when the list repeats a key the first entry wins: {1, a},
            // {1, b} keeps a.
            for (const value_type& v : list)
                insert(v);
        }

        iterator begin() { return m_table.begin(); }
        iterator end() { return m_table.end(); }
        const_iterator begin() const { return m_table.begin(); }
        const_iterator end() const { return m_table.end(); }
        const_iterator cbegin() const { return m_table.begin(); }
        const_iterator cend() const { return m_table.end(); }

        size_t size() const { return m_table.size(); }
        bool empty() const { return m_table.empty(); }
        size_t bucket_count() const { return m_table.bucket_count(); }
        MemLabelId get_memory_label() const { return m_table.get_memory_label(); }
        void set_memory_label(MemLabelId label) { m_table.set_memory_label(label); }

        iterator find(const K& key)
        {
            auto* n = m_table.lookup(key);
            return n ? m_table.make_iterator(n) : end();
        }
        const_iterator find(const K& key) const
        {
            const auto* n = m_table.lookup(key);
            return n ? m_table.make_iterator(n) : end();
        }
        // Keys are unique in the map, so the answer is 0 or 1.
        size_t count(const K& key) const { return m_table.lookup(key) ? 1 : 0; }
        bool contains(const K& key) const { return m_table.lookup(key) != nullptr; }

        V& operator[](const K& key)
        {
            auto r = m_table.insert_slot(key);
            // A true `second` means the slot is claimed but holds no object yet, so the pair is
            // built in place. An existing element must not be constructed over, as its old value
            // would never be destroyed.
            if (r.second)
                new (r.first->storage) value_type(key, V());
            return r.first->value().second;
        }

        // Inserts when the key is absent; otherwise leaves the stored value unchanged.
        std::pair<iterator, bool> insert(const value_type& v) { return emplace(v.first, v.second); }
        // The value is moved from only if the key is absent; on a duplicate the caller's v keeps
        // it. The key is copied either way.
        std::pair<iterator, bool> insert(value_type&& v) { return emplace(v.first, std::move(v.second)); }
        std::pair<iterator, bool> insert(const K& key, const V& value) { return emplace(key, value); }

        // The arguments are used only for a new element, so a duplicate key leaves them untouched
        // and returns the stored element with false.
        template <class... Args> std::pair<iterator, bool> emplace(const K& key, Args&&... args)
        {
            auto r = m_table.insert_slot(key);
            if (r.second)
                new (r.first->storage) value_type(key, V(std::forward<Args>(args)...));
            return {m_table.make_iterator(r.first), r.second};
        }
        // The same as emplace, which already holds back from building a V when the key exists.
        template <class... Args> std::pair<iterator, bool> try_emplace(const K& key, Args&&... args)
        {
            return emplace(key, std::forward<Args>(args)...);
        }

        // Afterwards the key maps to `value` in either case; the bool says whether the element is
        // new (true) or was overwritten (false).
        std::pair<iterator, bool> insert_or_assign(const K& key, const V& value)
        {
            // A new slot needs construction because its storage is raw, while an existing one
            // takes an assignment, which keeps the stored key.
            auto r = m_table.insert_slot(key);
            if (r.second)
                new (r.first->storage) value_type(key, value);
            else
                r.first->value().second = value;
            return {m_table.make_iterator(r.first), r.second};
        }

        size_t erase(const K& key) { return m_table.erase_key(key); }
        // Both iterator types have an overload, so an iterator from a non-const find can be passed
        // as it is.
        iterator erase(const_iterator it) { return m_table.erase(it); }
        iterator erase(iterator it) { return m_table.erase(it); }

        void clear() { m_table.clear(); }
        void clear_dealloc() { m_table.clear_dealloc(); }
        void reserve(size_t count) { m_table.reserve(count); }
        void swap(hash_map& o) noexcept { m_table.swap(o.m_table); }

      private:
        table m_table;
    };

    // The engine's map keyed by 32-bit integers (instance IDs).
    template <class V> using hash_map_int = hash_map<int32_t, V>;
} // namespace core
