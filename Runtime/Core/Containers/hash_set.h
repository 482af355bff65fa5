/*
 * Adapts detail::hash_table to a set by making the stored value the key itself. Look-ups, erasure
 * and sizing go straight to the table. Insertion is split in two: insert_slot finds the key or
 * claims a bucket, and the set then constructs the key in a claimed one. Nodes coming back from
 * the table are turned into read-only iterators.
 */
#pragma once
// core::hash_set: open-addressing hash set (see hash_table.h for the bucket
// layout, probing, growth and iterator rules). Buckets are allocated under the
// set's memory label (HashMap by default). Iteration yields const keys.
// Threading: none; one set is used by one thread at a time.

#include "Runtime/Core/Containers/hash_functions.h"
#include "Runtime/Core/Containers/hash_table.h"

#include <initializer_list>

namespace core
{
    template <class K, class H = core::hash<K>, class E = core::equal_to<K>> class hash_set
    {
        // The table asks this functor for the key inside a stored value; here both are the same
        // object, so it returns its argument by reference, without a copy.
        struct key_of
        {
            const K& operator()(const K& v) const { return v; }
        };
        typedef detail::hash_table<K, K, key_of, H, E> table;

      public:
        typedef K key_type;
        typedef K value_type;
        // Both iterator types are const because a key changed in place would no longer match the
        // hash stored beside it or the bucket it was placed in.
        typedef typename table::const_iterator iterator;
        typedef typename table::const_iterator const_iterator;
        typedef size_t size_type;

        constexpr hash_set() : m_table(kMemHashMap) {}
        constexpr explicit hash_set(MemLabelId label) : m_table(label) {}
        hash_set(const H& hasher, const E& equal, MemLabelId label = kMemHashMap) : m_table(label, hasher, equal) {}
        hash_set(std::initializer_list<K> list, MemLabelId label = kMemHashMap) : m_table(label)
        {
            // Of several equal keys in the list the first one stays; insert ignores the rest.
            for (const K& k : list)
                insert(k);
        }

        const_iterator begin() const { return m_table.begin(); }
        const_iterator end() const { return m_table.end(); }

        size_t size() const { return m_table.size(); }
        bool empty() const { return m_table.empty(); }
        size_t bucket_count() const { return m_table.bucket_count(); }
        MemLabelId get_memory_label() const { return m_table.get_memory_label(); }
        void set_memory_label(MemLabelId label) { m_table.set_memory_label(label); }

        const_iterator find(const K& key) const
        {
            const auto* n = m_table.lookup(key);
            return n ? m_table.make_iterator(n) : end();
        }
        size_t count(const K& key) const { return m_table.lookup(key) ? 1 : 0; }
        bool contains(const K& key) const { return m_table.lookup(key) != nullptr; }

        // The bool tells whether the key was new.
        std::pair<const_iterator, bool> insert(const K& key)
        {
            auto r = m_table.insert_slot(key);
            // A claimed bucket already counts as used but holds raw bytes, so the key is
            // constructed here before anything can read it.
            if (r.second)
                new (r.first->storage) K(key);
            return {m_table.make_iterator(static_cast<const typename table::node*>(r.first)), r.second};
        }
        std::pair<const_iterator, bool> insert(K&& key)
        {
            // This only hashes and compares the key, so when an equal one is already present the
            // caller's object is not moved from.
            auto r = m_table.insert_slot(key);
            if (r.second)
                new (r.first->storage) K(std::move(key));
            return {m_table.make_iterator(static_cast<const typename table::node*>(r.first)), r.second};
        }
        template <class It> void insert(It first, It last)
        {
            for (; first != last; ++first)
                insert(*first);
        }

        size_t erase(const K& key) { return m_table.erase_key(key); }
        const_iterator erase(const_iterator it) { return m_table.erase(it); }

        void clear() { m_table.clear(); }
        void clear_dealloc() { m_table.clear_dealloc(); }
        void reserve(size_t count) { m_table.reserve(count); }
        void swap(hash_set& o) noexcept { m_table.swap(o.m_table); }

      private:
        table m_table;
    };
} // namespace core
