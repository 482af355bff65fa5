/*
 * Stores elements inline in one array of buckets and leaves it to the wrapper to construct newly
 * inserted ones. Look-up and insertion share hash_key, home and the same probe steps, so an
 * element is found along the path on which it was placed. insert_slot hands out a claimed bucket,
 * erase_node turns it into a tombstone, and m_freeBudget tracks how many empty buckets may still
 * be consumed before grow calls rehash. The array, its size, the shift, the element count and the
 * budget have to agree whenever a public method returns.
 */
#pragma once
// The open-addressing table behind core::hash_map and core::hash_set.
//
// Each bucket keeps the key's 32-bit hash with its two low bits cleared next to
// the value; 0xFFFFFFFF marks an empty bucket and 0xFFFFFFFE a deleted one, so a
// stored hash never equals a marker. Probing is triangular (+1, +2, +3 ... buckets),
// which visits every bucket of a power-of-two table. A table starts at 64
// buckets. Erase marks the bucket deleted (look-ups walk past it). An insert that
// finds no free-bucket budget left first rehashes: at the same size when twice the
// live count is below two thirds of the buckets, else at twice the size; the
// budget after a rehash is two thirds of the buckets minus the live count, so at
// least a third of the buckets is always empty and every probe ends.
//
// Iteration visits buckets in order. Inserting may rehash and invalidates
// iterators and references; erase invalidates only the erased element.
// Threading: none; a table is used by one thread at a time (concurrent readers
// are fine while nobody writes).

#include "Runtime/Allocator/MemoryMacros.h"

#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

namespace core
{
    namespace detail
    {
        inline constexpr uint32_t kHashEmpty = 0xFFFFFFFFu;
        inline constexpr uint32_t kHashDeleted = 0xFFFFFFFEu;
        inline constexpr size_t kHashTableMinBuckets = 64;

        // The raw bytes hold an object only while hash is not a marker, so value() may be called
        // only on a used bucket. The table writes the hash and runs the value's constructor and
        // destructor itself; no node constructor or destructor is involved.
        template <class Value> struct hash_node
        {
            uint32_t hash;
            alignas(Value) unsigned char storage[sizeof(Value)];

            Value& value() { return *std::launder(reinterpret_cast<Value*>(storage)); }
            const Value& value() const { return *std::launder(reinterpret_cast<const Value*>(storage)); }
            bool used() const { return hash < kHashDeleted; }
        };

        template <class Value, bool Const> class hash_iterator
        {
          public:
            typedef hash_node<Value> node;
            typedef std::conditional_t<Const, const Value, Value> value_type;
            typedef std::conditional_t<Const, const node*, node*> node_ptr;

            hash_iterator() : m_node(nullptr), m_end(nullptr) {}
            hash_iterator(node_ptr n, node_ptr end) : m_node(n), m_end(end) { skip(); }
            // Positions on a bucket known to be used (no skipping).
            static hash_iterator at(node_ptr n, node_ptr end)
            {
                hash_iterator it;
                it.m_node = n;
                it.m_end = end;
                return it;
            }
            operator hash_iterator<Value, true>() const { return hash_iterator<Value, true>::at(m_node, m_end); }

            value_type& operator*() const { return m_node->value(); }
            value_type* operator->() const { return &m_node->value(); }
            hash_iterator& operator++()
            {
                ++m_node;
                skip();
                return *this;
            }
            hash_iterator operator++(int)
            {
                hash_iterator r = *this;
                ++*this;
                return r;
            }
            bool operator==(const hash_iterator& o) const { return m_node == o.m_node; }
            bool operator!=(const hash_iterator& o) const { return m_node != o.m_node; }
            node_ptr get_node() const { return m_node; }

          private:
            void skip()
            {
                // The end test comes first, since m_end lies one past the array and must not be
                // read.
                while (m_node != m_end && !m_node->used())
                    ++m_node;
            }
            node_ptr m_node;
            node_ptr m_end;
        };

        // Keys that Equal calls equal must get the same hash from Hasher, since a bucket with a
        // different hash is passed over without asking Equal.
        template <class Value, class Key, class KeyOf, class Hasher, class Equal> class hash_table
        {
          public:
            typedef hash_node<Value> node;
            typedef hash_iterator<Value, false> iterator;
            typedef hash_iterator<Value, true> const_iterator;

            // Allocates nothing: the zero budget makes the first insert call grow, which creates
            // the buckets.
            constexpr explicit hash_table(MemLabelId label, const Hasher& h = Hasher(), const Equal& e = Equal())
                : m_buckets(nullptr), m_bucketCount(0), m_shift(32), m_count(0), m_freeBudget(0), m_label(label),
                  m_hasher(h), m_equal(e)
            {
            }

            hash_table(const hash_table& o)
                : m_buckets(nullptr), m_bucketCount(0), m_shift(32), m_count(0), m_freeBudget(0), m_label(o.m_label),
                  m_hasher(o.m_hasher), m_equal(o.m_equal)
            {
                copy_from(o);
            }

            hash_table(hash_table&& o) noexcept
                : m_buckets(o.m_buckets), m_bucketCount(o.m_bucketCount), m_shift(o.m_shift), m_count(o.m_count),
                  m_freeBudget(o.m_freeBudget), m_label(o.m_label), m_hasher(o.m_hasher), m_equal(o.m_equal)
            {
                o.reset_empty();
            }

            ~hash_table() { clear_dealloc(); }

            hash_table& operator=(const hash_table& o)
            {
                if (this != &o)
                {
                    clear_dealloc();
                    m_hasher = o.m_hasher;
                    m_equal = o.m_equal;
                    copy_from(o);
                }
                return *this;
            }

            hash_table& operator=(hash_table&& o) noexcept
            {
                if (this != &o)
                {
                    // Has to run before m_label is overwritten, as the old buckets must be freed
                    // under the label they were allocated with.
                    clear_dealloc();
                    m_buckets = o.m_buckets;
                    m_bucketCount = o.m_bucketCount;
                    m_shift = o.m_shift;
                    m_count = o.m_count;
                    m_freeBudget = o.m_freeBudget;
                    m_label = o.m_label;
                    m_hasher = o.m_hasher;
                    m_equal = o.m_equal;
                    o.reset_empty();
                }
                return *this;
            }

            void swap(hash_table& o) noexcept
            {
                std::swap(m_buckets, o.m_buckets);
                std::swap(m_bucketCount, o.m_bucketCount);
                std::swap(m_shift, o.m_shift);
                std::swap(m_count, o.m_count);
                std::swap(m_freeBudget, o.m_freeBudget);
                std::swap(m_label, o.m_label);
                std::swap(m_hasher, o.m_hasher);
                std::swap(m_equal, o.m_equal);
            }

            size_t size() const { return m_count; }
            bool empty() const { return m_count == 0; }
            size_t bucket_count() const { return m_bucketCount; }
            MemLabelId get_memory_label() const { return m_label; }
            void set_memory_label(MemLabelId label)
            {
                // Ignored once buckets exist, because they are later freed under m_label. clear()
                // keeps the buckets, so afterwards the label is still fixed; clear_dealloc()
                // releases it.
                if (m_buckets == nullptr)
                    m_label = label;
            }
            const Hasher& hash_function() const { return m_hasher; }
            const Equal& key_eq() const { return m_equal; }

            iterator begin() { return iterator(m_buckets, m_buckets + m_bucketCount); }
            iterator end() { return iterator::at(m_buckets + m_bucketCount, m_buckets + m_bucketCount); }
            const_iterator begin() const { return const_iterator(m_buckets, m_buckets + m_bucketCount); }
            const_iterator end() const
            {
                return const_iterator::at(m_buckets + m_bucketCount, m_buckets + m_bucketCount);
            }
            iterator make_iterator(node* n) { return iterator::at(n, m_buckets + m_bucketCount); }
            const_iterator make_iterator(const node* n) const
            {
                return const_iterator::at(n, m_buckets + m_bucketCount);
            }

            // Hashes that differ only in the two low bits become equal here, for example 5 and 7
            // both give 4; the key comparison still tells such keys apart.
            uint32_t hash_key(const Key& key) const { return static_cast<uint32_t>(m_hasher(key)) & ~3u; }

            template <class K> node* lookup(const K& key) const
            {
                // Also covers the table without buckets, where neither the mask nor the shift in
                // home would be valid.
                if (m_count == 0)
                    return nullptr;
                const uint32_t h = hash_key(key);
                size_t i = home(h);
                const size_t mask = m_bucketCount - 1;
                for (size_t step = 1;; ++step)
                {
                    node& n = m_buckets[i];
                    // The hash test must come first: a marker never equals h, so value() is read
                    // only from used buckets, and Equal runs only when the hashes match.
                    if (n.hash == h && m_equal(KeyOf()(n.value()), key))
                        return &n;
                    if (n.hash == kHashEmpty)
                        return nullptr;
                    // With 64 buckets and a start at 62 the probe visits 62, 63, 1, 4 and 8; the
                    // mask wraps 65 to 1.
                    i = (i + step) & mask;
                }
            }

            // Finds the key or claims a bucket for it. When the bool is true the
            // bucket's value is raw storage that the caller must construct at once.
            std::pair<node*, bool> insert_slot(const Key& key)
            {
                // Runs before the search because it may create the very buckets that the search
                // needs. As a result, even inserting a key that is already present can rehash and
                // invalidate iterators.
                if (m_freeBudget == 0)
                    grow();
                const uint32_t h = hash_key(key);
                size_t i = home(h);
                const size_t mask = m_bucketCount - 1;
                node* tombstone = nullptr;
                for (size_t step = 1;; ++step)
                {
                    node& n = m_buckets[i];
                    if (n.hash == h && m_equal(KeyOf()(n.value()), key))
                        return {&n, false};
                    if (n.hash == kHashEmpty)
                    {
                        // Reaching an empty bucket proves that the key is absent. Only now may an
                        // earlier tombstone be reused, as the key could have been stored behind
                        // it. Reuse costs no budget, because that bucket was not empty before.
                        node* target = &n;
                        if (tombstone != nullptr)
                            target = tombstone;
                        else
                            --m_freeBudget;
                        target->hash = h;
                        ++m_count;
                        return {target, true};
                    }
                    if (n.hash == kHashDeleted && tombstone == nullptr)
                        tombstone = &n;
                    i = (i + step) & mask;
                }
            }

            // The budget is not given back, since a tombstone lengthens probes just as a used
            // bucket does. After 42 inserts into a new table and 42 erases the budget is still 0,
            // so the next insert rehashes at 64 buckets.
            void erase_node(node* n)
            {
                n->value().~Value();
                n->hash = kHashDeleted;
                --m_count;
            }

            template <class K> size_t erase_key(const K& key)
            {
                node* n = lookup(key);
                if (n == nullptr)
                    return 0;
                erase_node(n);
                return 1;
            }

            // Erases the element and returns the iterator to the next one.
            iterator erase(const_iterator it)
            {
                // The iterator must refer to a live element; end() has no value to destroy.
                // Dropping const is valid because the buckets belong to this non-const table.
                node* n = const_cast<node*>(it.get_node());
                erase_node(n);
                return iterator(n + 1, m_buckets + m_bucketCount);
            }

            // Destroys every element and keeps the buckets.
            void clear()
            {
                if (m_buckets == nullptr)
                    return;
                destroy_values();
                // Filling every byte with 0xFF gives each hash the value kHashEmpty. This removes
                // the tombstones too, which is why the full budget can be restored.
                std::memset(static_cast<void*>(m_buckets), 0xFF, m_bucketCount * sizeof(node));
                m_count = 0;
                m_freeBudget = budget_for(m_bucketCount);
            }

            // Destroys every element and frees the buckets.
            void clear_dealloc()
            {
                if (m_buckets == nullptr)
                    return;
                destroy_values();
                MemFree(m_buckets, m_label);
                reset_empty();
            }

            // Makes room for `count` elements without a rehash.
            void reserve(size_t count)
            {
                // For a count of 100 the budgets tried are 42, 85 and 170, so n ends at 256. A
                // count of 0 still allocates 64 buckets if there are none.
                size_t n = kHashTableMinBuckets;
                while (budget_for(n) < count)
                    n *= 2;
                // The second test catches a table that is large enough but has lost budget to
                // tombstones; a rehash at the current size clears them. The table never shrinks
                // here.
                if (n > m_bucketCount || (m_freeBudget + m_count < count))
                    rehash(n > m_bucketCount ? n : m_bucketCount);
            }

          private:
            static size_t budget_for(size_t buckets) { return buckets * 2 / 3; }

            // Takes the top bits of the product because the two low bits of h are zero and stay
            // zero after the multiplication. With 64 buckets m_shift is 26: h = 4 gives
            // 0x78DDE6C4, whose top six bits select bucket 30. Needs existing buckets, as shifting
            // a 32-bit value by 32 is undefined.
            size_t home(uint32_t h) const
            {
                // Fibonacci hashing spreads the top bits of weak hashes (pointers, small integers).
                return static_cast<size_t>(static_cast<uint32_t>(h * 0x9E3779B1u) >> m_shift);
            }

            void reset_empty()
            {
                m_buckets = nullptr;
                m_bucketCount = 0;
                m_shift = 32;
                m_count = 0;
                m_freeBudget = 0;
            }

            // Leaves the hashes as they are, so the caller must wipe or free the buckets right
            // after; otherwise destroyed values would still count as used.
            void destroy_values()
            {
                if constexpr (!std::is_trivially_destructible_v<Value>)
                    for (size_t i = 0; i < m_bucketCount; ++i)
                        if (m_buckets[i].used())
                            m_buckets[i].value().~Value();
            }

            // Chooses between clearing tombstones and growing. With 64 buckets, 20 live elements
            // give 40, below the budget of 42, so the size stays and 22 inserts become free; 21
            // live elements double the table to 128.
            void grow()
            {
                size_t n = m_bucketCount;
                if (n == 0)
                    n = kHashTableMinBuckets;
                else if (m_count * 2 >= budget_for(n))
                    n *= 2;
                rehash(n);
            }

            node* allocate_buckets(size_t n)
            {
                node* b = static_cast<node*>(MemAlloc(n * sizeof(node), alignof(node) > 16 ? alignof(node) : 16,
                                                      m_label, kAllocateOptionNone, __FILE__, __LINE__));
                std::memset(static_cast<void*>(b), 0xFF, n * sizeof(node));
                return b;
            }

            // n must be a power of two, as the probe mask relies on it. For 128 buckets the shift
            // becomes 25, so home yields 0 to 127.
            void set_bucket_count(size_t n)
            {
                m_bucketCount = n;
                unsigned bits = 0;
                while ((size_t(1) << bits) < n)
                    ++bits;
                m_shift = 32 - bits;
            }

            // Moves every live element into a fresh array and leaves the tombstones behind. The
            // stored hashes are reused, so Hasher is not called. The budget for n must be at least
            // m_count, or the subtraction at the end would wrap around.
            void rehash(size_t n)
            {
                node* old = m_buckets;
                size_t oldCount = m_bucketCount;
                m_buckets = allocate_buckets(n);
                set_bucket_count(n);
                const size_t mask = n - 1;
                for (size_t j = 0; j < oldCount; ++j)
                {
                    node& src = old[j];
                    if (!src.used())
                        continue;
                    size_t i = home(src.hash);
                    // The old elements are already distinct and the new array has no tombstones,
                    // so the first empty bucket is the right one and no keys are compared.
                    for (size_t step = 1; m_buckets[i].hash != kHashEmpty; ++step)
                        i = (i + step) & mask;
                    m_buckets[i].hash = src.hash;
                    new (m_buckets[i].storage) Value(std::move(src.value()));
                    src.value().~Value();
                }
                if (old != nullptr)
                    MemFree(old, m_label);
                m_freeBudget = budget_for(n) - m_count;
            }

            // Copies each bucket to the same position, tombstones included, so probe paths stay
            // intact without hashing and the source's budget holds here too. This table must have
            // no buckets on entry, since m_buckets is overwritten without being freed.
            void copy_from(const hash_table& o)
            {
                m_count = 0;
                if (o.m_buckets == nullptr)
                    return;
                m_buckets = allocate_buckets(o.m_bucketCount);
                set_bucket_count(o.m_bucketCount);
                for (size_t i = 0; i < m_bucketCount; ++i)
                {
                    const node& src = o.m_buckets[i];
                    if (src.used())
                        new (m_buckets[i].storage) Value(src.value());
                    m_buckets[i].hash = src.hash;
                }
                m_count = o.m_count;
                m_freeBudget = o.m_freeBudget;
            }

            node* m_buckets;
            size_t m_bucketCount;
            uint32_t m_shift;
            size_t m_count;
            size_t m_freeBudget;
            MemLabelId m_label;
            [[no_unique_address]] Hasher m_hasher;
            [[no_unique_address]] Equal m_equal;
        };
    } // namespace detail
} // namespace core
