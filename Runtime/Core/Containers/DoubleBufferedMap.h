#pragma once
// A map from 64-bit keys to small values that lock-free readers share with one writer at a
// time: open addressing with linear probing in power-of-two tables, at least 64 slots,
// grown before it would be more than half full. A slot is published by storing its state
// with release order after its key and value, so a reader that sees the state sees both;
// slots are never emptied while the table is current. An insert takes the map's mutex and,
// when the table must grow, copies it into a larger one, publishes that with one atomic
// store and hands the old table to the end-of-frame deletion (freed at the end of the next
// frame), so a concurrent reader never sees freed memory. Clear works the same way.
//
// Values are copied in and out; they must be trivially copyable. Keys are compared whole;
// the hasher only picks a key's home slot, so two keys with equal hashes keep their own
// entries.

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Core/Callbacks/DelayedDeletor.h"
#include "Runtime/Threads/Mutex.h"

#include <atomic>
#include <cstdint>
#include <cstring>

// Pointer keys share their low bits: the default hasher mixes them before masking.
struct DoubleBufferedMapMixHasher
{
    uint64_t operator()(uint64_t key) const
    {
        key ^= key >> 33;
        key *= 0xFF51AFD7ED558CCDull;
        key ^= key >> 33;
        return key;
    }
};

// Open addressing with linear probing over 64-bit keys. A slot is published by storing
// its state with release order after its key and value, so a lock-free reader that
// sees the state sees both. Slots are never emptied while the table is current.
template <class Value, MemLabelId Label = kMemDefault, class Hasher = DoubleBufferedMapMixHasher>
class DoubleBufferedMap
{
  public:
    DoubleBufferedMap() = default;

    bool Find(uint64_t key, Value& out) const
    {
        const Table* table = m_Current.load(std::memory_order_acquire);
        if (table == nullptr)
            return false;
        for (uint32_t i = Home(key, table->mask);; i = (i + 1) & table->mask)
        {
            const Slot& slot = table->slots[i];
            if (slot.state.load(std::memory_order_acquire) == 0)
                return false;
            if (slot.key == key)
            {
                out = slot.value;
                return true;
            }
        }
    }

    // False when the key is present (its entry stays).
    bool Insert(uint64_t key, const Value& value)
    {
        Mutex::AutoLock lock(m_Mutex);
        Table* table = m_Current.load(std::memory_order_relaxed);
        if (table != nullptr && Lookup(*table, key) != nullptr)
            return false;
        if (table == nullptr || (table->count + 1) * 2 > table->mask + 1)
        {
            Table* grown = Allocate(table ? (table->mask + 1) * 2 : 64);
            if (table != nullptr)
                for (uint32_t i = 0; i <= table->mask; ++i)
                    if (table->slots[i].state.load(std::memory_order_relaxed) != 0)
                        Place(*grown, table->slots[i].key, table->slots[i].value);
            m_Current.store(grown, std::memory_order_release);
            if (table != nullptr)
                DelayedDeletor::Schedule(table, Label, nullptr, true);
            table = grown;
        }
        Place(*table, key, value);
        return true;
    }

    // Calls visit on every entry, then drops them. The old table goes through the
    // end-of-frame deletion like a grown one.
    template <class Visit> void Clear(Visit visit)
    {
        Mutex::AutoLock lock(m_Mutex);
        Table* table = m_Current.exchange(nullptr, std::memory_order_acq_rel);
        if (table == nullptr)
            return;
        for (uint32_t i = 0; i <= table->mask; ++i)
            if (table->slots[i].state.load(std::memory_order_relaxed) != 0)
                visit(table->slots[i].value);
        DelayedDeletor::Schedule(table, Label, nullptr, true);
    }

    size_t Count() const
    {
        const Table* table = m_Current.load(std::memory_order_acquire);
        return table ? table->count : 0;
    }

  private:
    struct Slot
    {
        std::atomic<uint32_t> state;
        uint64_t key;
        Value value;
    };
    struct Table
    {
        uint32_t mask;
        uint32_t count;
        Slot slots[1];
    };

    static uint32_t Home(uint64_t key, uint32_t mask) { return uint32_t(Hasher()(key)) & mask; }
    static Table* Allocate(uint32_t capacity)
    {
        size_t bytes = sizeof(Table) + sizeof(Slot) * (capacity - 1);
        void* memory = KOLVI_MALLOC(Label, bytes);
        std::memset(memory, 0, bytes);
        Table* table = static_cast<Table*>(memory);
        table->mask = capacity - 1;
        table->count = 0;
        return table;
    }
    static const Slot* Lookup(const Table& table, uint64_t key)
    {
        for (uint32_t i = Home(key, table.mask);; i = (i + 1) & table.mask)
        {
            const Slot& slot = table.slots[i];
            if (slot.state.load(std::memory_order_relaxed) == 0)
                return nullptr;
            if (slot.key == key)
                return &slot;
        }
    }
    static void Place(Table& table, uint64_t key, const Value& value)
    {
        uint32_t i = Home(key, table.mask);
        while (table.slots[i].state.load(std::memory_order_relaxed) != 0)
            i = (i + 1) & table.mask;
        table.slots[i].key = key;
        table.slots[i].value = value;
        table.slots[i].state.store(1, std::memory_order_release);
        ++table.count;
    }

    std::atomic<Table*> m_Current{nullptr};
    Mutex m_Mutex;
};
