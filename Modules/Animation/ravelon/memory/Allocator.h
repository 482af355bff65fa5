#pragma once
// The allocators of the animation runtime. Nothing in namespace ravelon allocates
// directly: every record, blob and workspace goes through the RuntimeBaseAllocator the
// caller passes, so one blob can live on the engine heap under its owner's label, in a
// chain of blocks freed at once, or inside one fixed buffer.
//
// Contract of Allocate: size usable bytes aligned to `align` (a power of two), or null.
// Every caller checks the result. Deallocate of null does nothing.
//
// - HeapAllocator: the engine heap under a memory label (returns null when the heap
//   refuses); Deallocate frees.
// - InPlaceAllocator: bumps a cursor through one given buffer; a request that does not fit
//   fails and leaves the cursor where it was; Deallocate does nothing.
// - ChainedAllocator: bumps through a chain of heap blocks of at least its block size;
//   Deallocate does nothing; Reset (and the destructor) frees every block.
//
// Threading: an allocator object is used by one thread at a time; heap allocators may be
// made on job threads (the engine heap is thread-safe).

#include "Runtime/Allocator/MemoryMacros.h"

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <vector>

class RuntimeBaseAllocator
{
  public:
    virtual void* Allocate(size_t size, size_t align) = 0;
    virtual void Deallocate(void* p) = 0;

  protected:
    ~RuntimeBaseAllocator() = default;
};

namespace ravelon
{
    namespace memory
    {
        // The amount that rounds x up to the next multiple of the power of two a.
        inline uintptr_t RoundUpAmount(uintptr_t x, uintptr_t a)
        {
            return (a - 1) & (0 - x);
        }

        class HeapAllocator final : public RuntimeBaseAllocator
        {
          public:
            explicit HeapAllocator(MemLabelId label) : m_Label(label) {}
            void* Allocate(size_t size, size_t align) override;
            void Deallocate(void* p) override;
            MemLabelId GetLabel() const { return m_Label; }

          private:
            MemLabelId m_Label;
        };

        // A heap allocator that also keeps a plain pointer to every block it handed out while
        // the block lives. Runtime constants link their parts by offsets, which no leak
        // checker follows; through this list the parts of a live constant stay reachable.
        class TrackingHeapAllocator final : public RuntimeBaseAllocator
        {
          public:
            explicit TrackingHeapAllocator(MemLabelId label) : m_Heap(label) {}
            void* Allocate(size_t size, size_t align) override;
            void Deallocate(void* p) override;
            size_t GetLiveBlockCount() const { return m_Blocks.size(); }

          private:
            HeapAllocator m_Heap;
            std::vector<void*> m_Blocks;
        };

        class InPlaceAllocator final : public RuntimeBaseAllocator
        {
          public:
            InPlaceAllocator(void* buffer, size_t size)
                : m_Cursor(static_cast<uint8_t*>(buffer)), m_Start(static_cast<uint8_t*>(buffer)), m_Size(size)
            {
            }
            void* Allocate(size_t size, size_t align) override;
            void Deallocate(void*) override {}
            size_t GetUsed() const { return size_t(m_Cursor - m_Start); }

          private:
            uint8_t* m_Cursor;
            uint8_t* m_Start;
            size_t m_Size;
        };

        class ChainedAllocator final : public RuntimeBaseAllocator
        {
          public:
            ChainedAllocator(size_t blockSize, MemLabelId label) : m_BlockSize(blockSize), m_Label(label) {}
            ~ChainedAllocator() { Reset(); }
            ChainedAllocator(const ChainedAllocator&) = delete;
            ChainedAllocator& operator=(const ChainedAllocator&) = delete;

            void* Allocate(size_t size, size_t align) override;
            void Deallocate(void*) override {}

            // Adds one block that holds exactly `size` bytes and makes it current, so that
            // what follows (a record of that measured size) is contiguous. Size 0 does
            // nothing; a failed heap allocation leaves the chain as it was.
            void Reserve(size_t size);
            // Frees every block; the chain is empty afterwards.
            void Reset();

            bool IsEmpty() const { return m_First == nullptr; }
            size_t GetBlockCount() const;
            // Data size of the current block (0 without blocks).
            size_t GetCurrentBlockDataSize() const;
            // True when p lies in the data area of the first block.
            bool IsInFirstBlock(const void* p) const;
            MemLabelId GetLabel() const { return m_Label; }

          private:
            struct Block
            {
                Block* next;
                uint8_t* dataStart;
                size_t dataSize;
            };
            static_assert(sizeof(Block) == 24, "a chained block header is three 64-bit words");

            Block* CreateBlock(size_t size, size_t align);
            void Append(Block* block);

            Block* m_First = nullptr;
            Block* m_Current = nullptr;
            uint8_t* m_Cursor = nullptr;
            size_t m_BlockSize;
            MemLabelId m_Label;
        };

        // Frees p through the allocator unless it is null.
        inline void DeallocateIfNotNull(void* p, RuntimeBaseAllocator& allocator)
        {
            if (p != nullptr)
                allocator.Deallocate(p);
        }
    } // namespace memory

    // Allocates and value-constructs one T (null when the allocator refuses).
    template <class T> T* New(RuntimeBaseAllocator& allocator, size_t align = alignof(T))
    {
        void* p = allocator.Allocate(sizeof(T), align < alignof(T) ? alignof(T) : align);
        return p != nullptr ? new (p) T() : nullptr;
    }
    // Destroys and frees one T; null does nothing.
    template <class T> void Delete(T* p, RuntimeBaseAllocator& allocator)
    {
        if (p == nullptr)
            return;
        p->~T();
        allocator.Deallocate(p);
    }
    // count value-constructed Ts; count 0 gives null (as does a refusal).
    template <class T> T* NewArray(RuntimeBaseAllocator& allocator, size_t count, size_t align = alignof(T))
    {
        static_assert(std::is_trivially_destructible_v<T>, "blob arrays hold plain values");
        if (count == 0 || count > SIZE_MAX / sizeof(T))
            return nullptr;
        void* p = allocator.Allocate(sizeof(T) * count, align < alignof(T) ? alignof(T) : align);
        if (p == nullptr)
            return nullptr;
        T* elements = static_cast<T*>(p);
        for (size_t i = 0; i < count; ++i)
            new (elements + i) T();
        return elements;
    }
} // namespace ravelon
