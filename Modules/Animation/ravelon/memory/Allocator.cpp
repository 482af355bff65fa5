/*
 * Hands out memory in two ways: straight from the engine heap, or by moving a cursor through a
 * buffer or a chain of heap blocks. Both bump allocators round the cursor up to the alignment,
 * test the rest of the space by subtraction and then advance. In the chain, CreateBlock obtains a
 * block and Append makes it current, while Allocate serves requests from the current block alone.
 * Space left in an older block is not used again before Reset frees the whole chain.
 */
#include "Modules/Animation/ravelon/memory/Allocator.h"

#include <algorithm>

namespace ravelon
{
    namespace memory
    {
        namespace
        {
            // Must equal sizeof(Block), which the class asserts to be 24, because the data area is
            // laid out from the first byte after the header.
            constexpr uintptr_t kBlockHeaderSize = 24;

            // Tests before adding, since the sum itself would wrap: with b = 48, any a above
            // SIZE_MAX - 48 is reported.
            bool AddOverflows(size_t a, size_t b)
            {
                return a > SIZE_MAX - b;
            }
        } // namespace

        void* HeapAllocator::Allocate(size_t size, size_t align)
        {
            return MemAlloc(size, align, m_Label, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
        }

        void HeapAllocator::Deallocate(void* p)
        {
            if (p != nullptr)
                MemFree(p, m_Label);
        }

        void* TrackingHeapAllocator::Allocate(size_t size, size_t align)
        {
            void* p = m_Heap.Allocate(size, align);
            // A refused request is not recorded, so the live count covers real blocks alone.
            if (p != nullptr)
                m_Blocks.push_back(p);
            return p;
        }

        void TrackingHeapAllocator::Deallocate(void* p)
        {
            if (p == nullptr)
                return;
            // The search runs from the newest block back, which finds blocks freed in reverse
            // order of allocation at once.
            for (size_t i = m_Blocks.size(); i-- > 0;)
                if (m_Blocks[i] == p)
                {
                    // The last entry fills the gap, so removal moves one pointer but the list does
                    // not keep allocation order.
                    m_Blocks[i] = m_Blocks.back();
                    m_Blocks.pop_back();
                    break;
                }
            m_Heap.Deallocate(p);
        }

        void* InPlaceAllocator::Allocate(size_t size, size_t align)
        {
            const uintptr_t cursor = reinterpret_cast<uintptr_t>(m_Cursor);
            const uintptr_t aligned = cursor + RoundUpAmount(cursor, align);
            const uintptr_t end = reinterpret_cast<uintptr_t>(m_Start) + m_Size;
            // The first test must come first: with aligned beyond end, end - aligned would wrap to
            // a huge value. Comparing size with the difference also avoids an overflow in aligned
            // + size. With 20 of 64 bytes used, a request for 48 at alignment 16 starts at 32,
            // finds 32 bytes left and fails.
            if (aligned > end || size > end - aligned)
                return nullptr;
            m_Cursor = reinterpret_cast<uint8_t*>(aligned + size);
            return reinterpret_cast<void*>(aligned);
        }

        ChainedAllocator::Block* ChainedAllocator::CreateBlock(size_t size, size_t align)
        {
            // A request larger than the block size gets a block of its own size; a smaller one
            // leaves room for later requests.
            const size_t dataSize = std::max(m_BlockSize, size);
            const uintptr_t a = std::max<uintptr_t>(align, 16);
            // For a = 64 and 4000 data bytes the slack is 40 + 32, so the total is 4096. The data
            // starts at offset 64 and ends at 4064, inside the block.
            const size_t slack = RoundUpAmount(kBlockHeaderSize, a) + RoundUpAmount(dataSize, a);
            if (AddOverflows(dataSize, kBlockHeaderSize + slack))
                return nullptr;
            const size_t total = dataSize + kBlockHeaderSize + slack;
            // The block itself is aligned to a: the slack above covers an a-aligned data start
            // only from an a-aligned block. From a block aligned to 16 alone the data could start
            // up to a - 16 bytes later than the slack allows, and a request that fills the block
            // would run past its end.
            void* memory = MemAlloc(total, a, m_Label, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
            if (memory == nullptr)
                return nullptr;
            Block* block = static_cast<Block*>(memory);
            const uintptr_t afterHeader = reinterpret_cast<uintptr_t>(memory) + kBlockHeaderSize;
            block->next = nullptr;
            block->dataStart = reinterpret_cast<uint8_t*>(afterHeader + RoundUpAmount(afterHeader, a));
            block->dataSize = dataSize;
            return block;
        }

        // Only the data start is taken as the new cursor, so whatever remained in the previous
        // block is given up.
        void ChainedAllocator::Append(Block* block)
        {
            if (m_First == nullptr)
                m_First = block;
            else
                m_Current->next = block;
            m_Current = block;
            m_Cursor = block->dataStart;
        }

        void* ChainedAllocator::Allocate(size_t size, size_t align)
        {
            if (m_First == nullptr)
            {
                Block* first = CreateBlock(size, align);
                if (first == nullptr)
                    return nullptr;
                Append(first);
            }
            uintptr_t cursor = reinterpret_cast<uintptr_t>(m_Cursor);
            uintptr_t aligned = cursor + RoundUpAmount(cursor, align);
            const uintptr_t end = reinterpret_cast<uintptr_t>(m_Current->dataStart) + m_Current->dataSize;
            if (aligned > end || size > end - aligned)
            {
                Block* block = CreateBlock(size, align);
                if (block == nullptr)
                    return nullptr;
                Append(block);
                // CreateBlock has already aligned the data start to at least `align` and sized the
                // block for the request, so neither rounding nor a second fit test is needed.
                aligned = reinterpret_cast<uintptr_t>(block->dataStart);
            }
            m_Cursor = reinterpret_cast<uint8_t*>(aligned + size);
            return reinterpret_cast<void*>(aligned);
        }

        void ChainedAllocator::Reserve(size_t size)
        {
            // 48 covers the most that is added below: up to 15 bytes of rounding plus 32 for the
            // header and its padding to 16.
            if (size == 0 || AddOverflows(size, 48))
                return;
            const size_t rounded = size + RoundUpAmount(size, 16);
            void* memory =
                MemAlloc(rounded + 32, 16, m_Label, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
            if (memory == nullptr)
                return;
            Block* block = static_cast<Block*>(memory);
            const uintptr_t afterHeader = reinterpret_cast<uintptr_t>(memory) + kBlockHeaderSize;
            block->next = nullptr;
            block->dataStart = reinterpret_cast<uint8_t*>(afterHeader + RoundUpAmount(afterHeader, 16));
            // The exact size is recorded, not the rounded one, so a request beyond the measured
            // size opens another block.
            block->dataSize = size;
            Append(block);
        }

        void ChainedAllocator::Reset()
        {
            Block* block = m_First;
            while (block != nullptr)
            {
                // The link lies inside the memory about to be freed, so it is read first.
                Block* next = block->next;
                MemFree(block, m_Label);
                block = next;
            }
            m_First = nullptr;
            m_Current = nullptr;
            m_Cursor = nullptr;
        }

        size_t ChainedAllocator::GetBlockCount() const
        {
            size_t count = 0;
            for (const Block* b = m_First; b != nullptr; b = b->next)
                ++count;
            return count;
        }

        size_t ChainedAllocator::GetCurrentBlockDataSize() const
        {
            return m_Current != nullptr ? m_Current->dataSize : 0;
        }

        bool ChainedAllocator::IsInFirstBlock(const void* p) const
        {
            if (m_First == nullptr)
                return false;
            const uint8_t* q = static_cast<const uint8_t*>(p);
            return q >= m_First->dataStart && q < m_First->dataStart + m_First->dataSize;
        }
    } // namespace memory
} // namespace ravelon
