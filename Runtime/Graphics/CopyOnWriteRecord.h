#pragma once
// CopyOnWriteRecord<Record>: the reference count and copy-on-write of a heap record that a
// line or trail renderer shares with the geometry jobs building its strip (LineParameters,
// LinePositions, TrailPoints). The renderer holds one reference and every job another; a
// writer calls Unshare first, so that a job never sees the record change.
//
// A Record derives from CopyOnWriteRecord<Record>, is constructed from its memory label,
// copies its contents in CopyContentsFrom(const Record&) and befriends this template.
// Storage: one block under the record's memory label. Threading: only the main thread (or a
// callback it waits for) adds references, so a count of 1 cannot grow while Unshare reads
// it; Release runs on any thread, the last one destroying the record.

#include "Runtime/Allocator/MemoryMacros.h"

#include <atomic>
#include <cstdint>
#include <new>

template <class Record> struct CopyOnWriteRecord
{
    // Adds one holder.
    void Retain() { refCount.fetch_add(1, std::memory_order_relaxed); }
    // Drops one holder; the last one destroys the record.
    void Release()
    {
        if (refCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
            return;
        const MemLabelId label = memLabel;
        Record* self = static_cast<Record*>(this);
        self->~Record();
        MemFree(self, label);
    }
    // A record the caller may modify: this one when it has a single holder, else a copy with
    // one reference (the caller's reference to `block` moves to the copy).
    static Record* Unshare(Record* block)
    {
        if (block->refCount.load(std::memory_order_acquire) == 1)
            return block;
        Record* copy = Allocate(block->memLabel);
        copy->CopyContentsFrom(*block);
        block->Release();
        return copy;
    }

    MemLabelId memLabel;
    std::atomic<int32_t> refCount{1};

  protected:
    explicit CopyOnWriteRecord(MemLabelId label) : memLabel(label) {}
    ~CopyOnWriteRecord() = default;
    // A record with one reference, as its constructor leaves it.
    static Record* Allocate(MemLabelId label)
    {
        return new (MemAlloc(sizeof(Record), alignof(Record), label, kAllocateOptionNone, __FILE__, __LINE__))
            Record(label);
    }
};
