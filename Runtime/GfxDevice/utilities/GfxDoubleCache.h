#pragma once
// GfxDoubleCache: a keyed cache of objects a graphics device creates once per distinct
// key and then looks up on every draw (vertex declarations, state objects, pipeline
// states, native textures by ID).
//
// Storage: an open-addressing table (power-of-two bucket count, at least 32, load at
// most one half, triangular probing). The live table is never reorganised in place: a
// writer that needs room copies the live entries into a new table, publishes it with a
// release store and hands the old one to the end-of-frame deletion for the NEXT frame's
// end, so a reader that loaded the old pointer may keep using it (and what it found in
// it) until the end of the frame in which it read it.
//
// Concurrency policies:
//  - LocklessGet: readers take no lock (acquire load of the table, acquire load of each
//    bucket's state); writers serialise on one recursive Mutex.
//  - ReadWriteLocked: readers probe under the read side of a ReadWriteLock, writers hold
//    the write side; an old table is freed at once.
// Each bucket carries an atomic state (empty, live, deleted) that a writer stores with
// release order after the key and value, so a lock-free reader never reads a key that
// is still being written. Values are pointers or small integers read and written
// atomically; a null value marks an entry whose creation failed (kept, never retried).
//
// Keys are hashed (GfxGenericHash: xxHash32, seed 0x8F37154B, over the key's bytes) and
// compared as raw bytes by default, so builders zero-fill every key first. A key whose
// bytes are all 0xFE (the empty key) or all 0xFF (the deleted key) is never stored.
//
// Ownership: the cache never deletes what a value points at; Clear and the destructor
// drop the entries only. Erase and Clear change the live table in place: callers erase
// only keys no reader still needs, and clear only when no other thread uses the cache.

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Core/Callbacks/DelayedDeletor.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/ReadWriteLock.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

// xxHash32 of `size` bytes with the graphics cache seed 0x8F37154B.
uint32_t GfxGenericHashBytes(const void* data, size_t size);

template <class Key> struct GfxGenericHash
{
    uint32_t operator()(const Key& key) const { return GfxGenericHashBytes(&key, sizeof(Key)); }
};

// Byte comparison of the whole key.
template <class Key> struct MemCmpEqualTo
{
    bool operator()(const Key& a, const Key& b) const { return std::memcmp(&a, &b, sizeof(Key)) == 0; }
};

// Empty key: every byte 0xFE; deleted key: every byte 0xFF.
template <class Key> struct GfxDoubleCacheDefaultEmptyDeletedGenerator
{
    static void GetEmptyKey(Key& key) { std::memset(static_cast<void*>(&key), 0xFE, sizeof(Key)); }
    static void GetDeletedKey(Key& key) { std::memset(static_cast<void*>(&key), 0xFF, sizeof(Key)); }
};

enum class GfxDoubleCacheConcurrencyPolicy
{
    LocklessGet,
    ReadWriteLocked,
};

namespace gfxdoublecache
{
    const size_t kMinBuckets = 32;

    // The resize test: 0 when no resize is needed, else the new bucket count.
    // `considerShrink`, `bucketCount`, `elementCount` (live + deleted) and `deletedCount`
    // describe the table; one entry is about to be added.
    size_t ResizeDecision(bool considerShrink, size_t bucketCount, size_t elementCount, size_t deletedCount);
    // Smallest power of two, at least 32 and at least `minimum`, with `entries` below
    // half of it.
    size_t BucketCountFor(size_t entries, size_t minimum);
    // floor(buckets * 0.2) and floor(buckets * 0.5), computed in single precision.
    size_t ShrinkThreshold(size_t buckets);
    size_t EnlargeThreshold(size_t buckets);
} // namespace gfxdoublecache

template <class Key, class Value, class Hash = GfxGenericHash<Key>, class Equal = MemCmpEqualTo<Key>,
          GfxDoubleCacheConcurrencyPolicy Policy = GfxDoubleCacheConcurrencyPolicy::LocklessGet,
          class EmptyDeletedGenerator = GfxDoubleCacheDefaultEmptyDeletedGenerator<Key>,
          MemLabelIdentifier Label = kMemLabel_GfxDevice>
class GfxDoubleCache
{
    static_assert(std::is_trivially_copyable<Key>::value, "cache keys are plain records");
    static_assert(std::is_trivially_copyable<Value>::value && sizeof(Value) <= 8,
                  "cache values are pointers or small integers");

  public:
    explicit GfxDoubleCache(bool initializeNow = true)
    {
        if (initializeNow)
            Init();
    }
    ~GfxDoubleCache()
    {
        WriterLock lock(*this);
        Table* table = m_Table.exchange(nullptr, std::memory_order_acq_rel);
        FreeTable(table, GetLabel());
    }
    GfxDoubleCache(const GfxDoubleCache&) = delete;
    GfxDoubleCache& operator=(const GfxDoubleCache&) = delete;

    static constexpr MemLabelId GetLabel() { return MemLabelId(Label); }

    // Creates the first table when there is none.
    void Init()
    {
        WriterLock lock(*this);
        if (m_Table.load(std::memory_order_relaxed) == nullptr)
            m_Table.store(AllocateTable(gfxdoublecache::kMinBuckets), std::memory_order_release);
    }

    // The value for `key`; on a miss `creator(key)` runs once, under the writer lock, and
    // its result (null included) is stored.
    template <class Creator> Value Get(const Key& key, Creator&& creator)
    {
        if (IsSentinel(key))
            return creator(key);
        {
            ReaderLock read(*this);
            const Table* current = m_Table.load(std::memory_order_acquire);
            if (const Bucket* hit = current != nullptr ? Probe(*current, key) : nullptr)
            {
                Value value = hit->value.load(std::memory_order_acquire);
                if (value != Value())
                    return value;
            }
        }
        WriterLock lock(*this);
        Table* table = LiveTableLocked();
        Bucket* bucket = nullptr;
        switch (InsertIfRoom(*table, key, bucket))
        {
        case kFound:
            return bucket->value.load(std::memory_order_relaxed);
        case kAdded:
        {
            Value created = creator(key);
            bucket->value.store(created, std::memory_order_release);
            return created;
        }
        case kNoRoom:
        default:
        {
            Table* grown = Rebuild(*table);
            Value created = creator(key);
            Bucket* fresh = nullptr;
            InsertIfRoom(*grown, key, fresh);
            fresh->value.store(created, std::memory_order_release);
            return created;
        }
        }
    }

    // The stored value, or `fallback` when the key is absent or its value is null. Never
    // locks (under LocklessGet) and never creates.
    Value Find(const Key& key, Value fallback = Value()) const
    {
        if (IsSentinel(key))
            return fallback;
        ReaderLock read(const_cast<GfxDoubleCache&>(*this));
        const Table* table = m_Table.load(std::memory_order_acquire);
        if (table == nullptr)
            return fallback;
        if (const Bucket* hit = Probe(*table, key))
        {
            Value value = hit->value.load(std::memory_order_acquire);
            if (value != Value())
                return value;
        }
        return fallback;
    }

    // Adds (key, value) unless the key is present; returns the stored value.
    Value Insert(const Key& key, Value value)
    {
        Bucket* bucket = InsertLocked(key, value);
        return bucket != nullptr ? bucket->value.load(std::memory_order_relaxed) : Value();
    }

    // True when the pair was added.
    bool TryInsert(const Key& key, Value value)
    {
        bool added = false;
        InsertLocked(key, value, &added);
        return added;
    }

    void Erase(const Key& key)
    {
        WriterLock lock(*this);
        Table* table = m_Table.load(std::memory_order_relaxed);
        if (table == nullptr || IsSentinel(key))
            return;
        Bucket* bucket = const_cast<Bucket*>(Probe(*table, key));
        if (bucket == nullptr)
            return;
        bucket->value.store(Value(), std::memory_order_relaxed);
        bucket->state.store(kStateDeleted, std::memory_order_release);
        ++table->deletedCount;
        table->considerShrink = true;
    }

    void Clear()
    {
        WriterLock lock(*this);
        if (Table* table = m_Table.load(std::memory_order_relaxed))
            ResetTable(*table);
    }

    // Calls `function(value&)` for every live entry in bucket order, then clears.
    template <class Function> void ForEachThenClear(Function&& function)
    {
        WriterLock lock(*this);
        Table* table = m_Table.load(std::memory_order_relaxed);
        if (table == nullptr)
            return;
        for (size_t i = 0; i < table->bucketCount; ++i)
        {
            Bucket& bucket = table->buckets[i];
            if (bucket.state.load(std::memory_order_relaxed) == kStateLive)
            {
                Value value = bucket.value.load(std::memory_order_relaxed);
                function(value);
            }
        }
        ResetTable(*table);
    }

    // Diagnostics (tests): the live table's bucket count and live entries.
    size_t GetBucketCount() const
    {
        const Table* table = m_Table.load(std::memory_order_acquire);
        return table != nullptr ? table->bucketCount : 0;
    }
    size_t GetLiveCount() const
    {
        const Table* table = m_Table.load(std::memory_order_acquire);
        return table != nullptr ? table->elementCount - table->deletedCount : 0;
    }
    // The live table's address (tests compare it across a rebuild).
    const void* GetTableIdentity() const { return m_Table.load(std::memory_order_acquire); }

  private:
    enum : uint32_t
    {
        kStateEmpty = 0,
        kStateLive = 1,
        kStateDeleted = 2,
    };
    enum InsertResult
    {
        kFound,
        kAdded,
        kNoRoom,
    };

    struct Bucket
    {
        std::atomic<uint32_t> state;
        Key key;
        std::atomic<Value> value;
    };
    struct Table
    {
        size_t deletedCount;
        size_t bucketCount;
        size_t elementCount; // live + deleted
        size_t shrinkThreshold;
        size_t enlargeThreshold;
        bool considerShrink;
        Bucket* buckets;
    };

    static constexpr bool kLockless = Policy == GfxDoubleCacheConcurrencyPolicy::LocklessGet;

    struct Locks
    {
        Mutex mutex;
        ReadWriteLock readWrite;
    };
    class ReaderLock
    {
      public:
        explicit ReaderLock(GfxDoubleCache& cache) : m_Cache(cache)
        {
            if (!kLockless)
                m_Cache.m_Locks.readWrite.AcquireRead();
        }
        ~ReaderLock()
        {
            if (!kLockless)
                m_Cache.m_Locks.readWrite.ReleaseRead();
        }

      private:
        GfxDoubleCache& m_Cache;
    };
    class WriterLock
    {
      public:
        explicit WriterLock(GfxDoubleCache& cache) : m_Cache(cache)
        {
            if (kLockless)
                m_Cache.m_Locks.mutex.Lock();
            else
                m_Cache.m_Locks.readWrite.AcquireWrite();
        }
        ~WriterLock()
        {
            if (kLockless)
                m_Cache.m_Locks.mutex.Unlock();
            else
                m_Cache.m_Locks.readWrite.ReleaseWrite();
        }

      private:
        GfxDoubleCache& m_Cache;
    };

    static bool IsSentinel(const Key& key)
    {
        Key sentinel;
        EmptyDeletedGenerator::GetEmptyKey(sentinel);
        if (std::memcmp(&sentinel, &key, sizeof(Key)) == 0)
            return true;
        EmptyDeletedGenerator::GetDeletedKey(sentinel);
        return std::memcmp(&sentinel, &key, sizeof(Key)) == 0;
    }

    static Table* AllocateTable(size_t bucketCount)
    {
        Table* table = static_cast<Table*>(
            MemAlloc(sizeof(Table), alignof(Table), GetLabel(), kAllocateOptionNone, __FILE__, __LINE__));
        table->buckets = static_cast<Bucket*>(
            MemAlloc(sizeof(Bucket) * bucketCount, 16, GetLabel(), kAllocateOptionNone, __FILE__, __LINE__));
        table->bucketCount = bucketCount;
        InitBuckets(*table);
        return table;
    }
    static void InitBuckets(Table& table)
    {
        Key empty;
        EmptyDeletedGenerator::GetEmptyKey(empty);
        for (size_t i = 0; i < table.bucketCount; ++i)
        {
            Bucket* bucket = new (&table.buckets[i]) Bucket;
            bucket->state.store(kStateEmpty, std::memory_order_relaxed);
            std::memcpy(static_cast<void*>(&bucket->key), &empty, sizeof(Key));
            bucket->value.store(Value(), std::memory_order_relaxed);
        }
        table.deletedCount = 0;
        table.elementCount = 0;
        table.shrinkThreshold = gfxdoublecache::ShrinkThreshold(table.bucketCount);
        table.enlargeThreshold = gfxdoublecache::EnlargeThreshold(table.bucketCount);
        table.considerShrink = false;
    }
    static void FreeTable(void* pointer, MemLabelId label)
    {
        Table* table = static_cast<Table*>(pointer);
        if (table == nullptr)
            return;
        MemFree(table->buckets, label);
        MemFree(table, label);
    }
    void ResetTable(Table& table)
    {
        // A reset is in place: no reader may use the cache meanwhile (see the header).
        MemFree(table.buckets, GetLabel());
        table.bucketCount = gfxdoublecache::kMinBuckets;
        table.buckets = static_cast<Bucket*>(
            MemAlloc(sizeof(Bucket) * table.bucketCount, 16, GetLabel(), kAllocateOptionNone, __FILE__, __LINE__));
        InitBuckets(table);
    }

    // The live table, created when the cache was never initialised. Under the writer lock.
    Table* LiveTableLocked()
    {
        Table* table = m_Table.load(std::memory_order_relaxed);
        if (table == nullptr)
        {
            table = AllocateTable(gfxdoublecache::kMinBuckets);
            m_Table.store(table, std::memory_order_release);
        }
        return table;
    }

    // The live bucket holding `key`, or null.
    const Bucket* Probe(const Table& table, const Key& key) const
    {
        const size_t mask = table.bucketCount - 1;
        size_t position = Hash()(key) & mask;
        for (size_t step = 0; step < table.bucketCount; ++step)
        {
            const Bucket& bucket = table.buckets[position];
            uint32_t state = bucket.state.load(std::memory_order_acquire);
            if (state == kStateEmpty)
                return nullptr;
            if (state == kStateLive && Equal()(bucket.key, key))
                return &bucket;
            position = (position + step + 1) & mask;
        }
        return nullptr;
    }

    // Under the writer lock.
    InsertResult InsertIfRoom(Table& table, const Key& key, Bucket*& out)
    {
        const size_t mask = table.bucketCount - 1;
        size_t position = Hash()(key) & mask;
        Bucket* firstDeleted = nullptr;
        Bucket* insertAt = nullptr;
        for (size_t step = 0; step < table.bucketCount; ++step)
        {
            Bucket& bucket = table.buckets[position];
            uint32_t state = bucket.state.load(std::memory_order_relaxed);
            if (state == kStateEmpty)
            {
                insertAt = firstDeleted != nullptr ? firstDeleted : &bucket;
                break;
            }
            if (state == kStateLive && Equal()(bucket.key, key))
            {
                out = &bucket;
                return kFound;
            }
            if (state == kStateDeleted && firstDeleted == nullptr)
                firstDeleted = &bucket;
            position = (position + step + 1) & mask;
        }
        if (insertAt == nullptr)
            insertAt = firstDeleted;
        if (insertAt == nullptr || gfxdoublecache::ResizeDecision(table.considerShrink, table.bucketCount,
                                                                  table.elementCount, table.deletedCount) != 0)
            return kNoRoom;
        if (insertAt->state.load(std::memory_order_relaxed) == kStateDeleted)
            --table.deletedCount;
        else
            ++table.elementCount;
        std::memcpy(static_cast<void*>(&insertAt->key), &key, sizeof(Key));
        insertAt->value.store(Value(), std::memory_order_relaxed);
        insertAt->state.store(kStateLive, std::memory_order_release);
        out = insertAt;
        return kAdded;
    }

    // Copies the live entries into a new table sized by the resize test, publishes it and
    // retires the old one. Under the writer lock.
    Table* Rebuild(Table& old)
    {
        size_t live = old.elementCount - old.deletedCount;
        size_t target =
            gfxdoublecache::ResizeDecision(old.considerShrink, old.bucketCount, old.elementCount, old.deletedCount);
        size_t size = gfxdoublecache::BucketCountFor(live + 1, target);
        Table* fresh = AllocateTable(size);
        const size_t mask = size - 1;
        for (size_t i = 0; i < old.bucketCount; ++i)
        {
            const Bucket& from = old.buckets[i];
            if (from.state.load(std::memory_order_relaxed) != kStateLive)
                continue;
            size_t position = Hash()(from.key) & mask;
            for (size_t step = 0; fresh->buckets[position].state.load(std::memory_order_relaxed) != kStateEmpty; ++step)
                position = (position + step + 1) & mask;
            Bucket& to = fresh->buckets[position];
            std::memcpy(static_cast<void*>(&to.key), &from.key, sizeof(Key));
            to.value.store(from.value.load(std::memory_order_relaxed), std::memory_order_relaxed);
            to.state.store(kStateLive, std::memory_order_relaxed);
            ++fresh->elementCount;
        }
        m_Table.store(fresh, std::memory_order_release);
        if (kLockless)
            DelayedDeletor::Schedule(&old, GetLabel(), &FreeTable, true);
        else
            FreeTable(&old, GetLabel());
        return fresh;
    }

    Bucket* InsertLocked(const Key& key, Value value, bool* added = nullptr)
    {
        if (IsSentinel(key))
            return nullptr;
        WriterLock lock(*this);
        Table* table = LiveTableLocked();
        Bucket* bucket = nullptr;
        InsertResult result = InsertIfRoom(*table, key, bucket);
        if (result == kNoRoom)
        {
            table = Rebuild(*table);
            result = InsertIfRoom(*table, key, bucket);
        }
        if (result == kAdded)
            bucket->value.store(value, std::memory_order_release);
        if (added != nullptr)
            *added = result == kAdded;
        return bucket;
    }

    std::atomic<Table*> m_Table{nullptr};
    Locks m_Locks;
};
