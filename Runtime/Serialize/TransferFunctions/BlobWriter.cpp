/*
 * Builds the blob by appending zero-filled blocks to the output and filling the topmost open one
 * through a field cursor. A pointer is handled in a fixed order: PopOffsetPtr writes the offset
 * and records where the pointee will go, the caller pushes, fills and pops the pointee's block,
 * and ReuseIdenticalBlock may then drop it for an earlier copy. All positions are indexes into the
 * output, not addresses, because each resize can move the bytes.
 */
#include "Runtime/Serialize/TransferFunctions/BlobWriter.h"

#include "Runtime/Logging/LogAssert.h"

namespace
{
    // Works only for powers of two, where alignment - 1 is a mask of the low bits: 13 with
    // alignment 8 gives 20 & ~7 = 16, and 16 stays 16.
    size_t BlobRoundUp(size_t value, size_t alignment)
    {
        return (value + alignment - 1) & ~(alignment - 1);
    }
} // namespace

BlobWriter::BlobWriter(std::vector<uint8_t>& output, int32_t targetPlatform, uint32_t flags)
    : m_Output(output), m_TargetPlatform(targetPlatform),
      m_Offsets64(targetPlatform == -2 || targetPlatform == 19 || targetPlatform == 24)
{
    m_Flags = flags;
}

BlobWriter::~BlobWriter()
{
    AssertMsg(m_Blocks.empty(), "BlobWriter destroyed with open blocks");
}

void BlobWriter::PushAligned(size_t size, size_t alignment)
{
    AssertMsg(alignment != 0 && (alignment & (alignment - 1)) == 0, "BlobWriter alignment must be a power of two");
    const size_t start = BlobRoundUp(m_Output.size(), alignment);
    m_Blocks.push_back(BlockRecord{start, 0, start + size});
    // The zero fill supplies the padding between fields and any bytes that are never written.
    m_Output.resize(start + size, 0);
    m_PointeeNeedsBlock = false;
}

void BlobWriter::PopBlock()
{
    AssertMsg(!m_Blocks.empty(), "BlobWriter block stack underflow");
    if (!m_Blocks.empty())
        m_Blocks.pop_back();
}

// Returns true only when it opened a block, which tells the caller to pop one more at the end.
bool BlobWriter::BeginOffsetPtr()
{
    if (!m_PointeeNeedsBlock)
        return false;
    PushAligned(8, 8);
    return true;
}

bool BlobWriter::FitsInTopBlock(size_t position, size_t size)
{
    // Growing changes m_Output but not m_Blocks, so a caller's reference to the top block stays
    // valid, while pointers into m_Output must be taken after this call.
    BlockRecord& top = m_Blocks.back();
    if (position + size <= top.end)
        return true;
    // A block sized too small by the caller's sizing pass may grow only while it is the last
    // one; otherwise the field would overwrite the block after it.
    if (top.end != m_Output.size())
    {
        AssertMsg(false, "BlobWriter field overflows its block");
        return false;
    }
    top.end = position + size;
    m_Output.resize(top.end, 0);
    return true;
}

void BlobWriter::WriteField(const void* bytes, size_t size)
{
    if (m_Blocks.empty())
    {
        AssertMsg(false, "BlobWriter field written outside a block");
        return;
    }
    BlockRecord& top = m_Blocks.back();
    // The size doubles as the alignment, so it must be a power of two. With a block at 0 and an
    // int32 written, the cursor is 4 and an 8-byte field goes to 8, leaving bytes 4 to 7 zero.
    const size_t position = BlobRoundUp(top.start + top.fieldCursor, size);
    if (!FitsInTopBlock(position, size))
        return;
    std::memcpy(m_Output.data() + position, bytes, size);
    top.fieldCursor = position + size - top.start;
}

void BlobWriter::WriteAlignedBytes(const void* bytes, size_t size, size_t alignment)
{
    if (m_Blocks.empty())
    {
        AssertMsg(false, "BlobWriter field written outside a block");
        return;
    }
    BlockRecord& top = m_Blocks.back();
    const size_t position = BlobRoundUp(top.start + top.fieldCursor, alignment);
    if (!FitsInTopBlock(position, size))
        return;
    std::memcpy(m_Output.data() + position, bytes, size);
    top.fieldCursor = position + size - top.start;
}

void BlobWriter::WriteOffset(size_t fieldPosition, int64_t offset)
{
    if (m_Offsets64)
    {
        std::memcpy(m_Output.data() + fieldPosition, &offset, 8);
    }
    else
    {
        const int32_t narrow = int32_t(offset);
        std::memcpy(m_Output.data() + fieldPosition, &narrow, 4);
    }
}

void BlobWriter::PopOffsetPtr(bool nonNull, OffsetPtrRecord& record, size_t alignment)
{
    if (m_Blocks.empty())
    {
        AssertMsg(false, "BlobWriter pointer written outside a block");
        record = OffsetPtrRecord{kNullOffsetPtrRecord, kNullOffsetPtrRecord, kNullOffsetPtrRecord};
        return;
    }
    BlockRecord& top = m_Blocks.back();
    const size_t target = BlobRoundUp(m_Output.size(), alignment);
    const size_t offsetSize = GetOffsetSize();
    const size_t fieldPosition = BlobRoundUp(top.start + top.fieldCursor, offsetSize);
    if (!FitsInTopBlock(fieldPosition, offsetSize))
    {
        record = OffsetPtrRecord{kNullOffsetPtrRecord, kNullOffsetPtrRecord, kNullOffsetPtrRecord};
        m_PointeeNeedsBlock = false;
        return;
    }
    // The offset counts from the field itself: a field at 8 whose pointee goes to 16 stores 8. The
    // caller must push the pointee's block next, with the same alignment.
    WriteOffset(fieldPosition, nonNull ? int64_t(target) - int64_t(fieldPosition) : 0);
    if (nonNull)
        record = OffsetPtrRecord{fieldPosition, target, m_Output.size()};
    else
        record = OffsetPtrRecord{kNullOffsetPtrRecord, kNullOffsetPtrRecord, kNullOffsetPtrRecord};
    top.fieldCursor = fieldPosition + offsetSize - top.start;
    m_PointeeNeedsBlock = nonNull;
}

bool BlobWriter::OverlapsUnwrittenField(size_t position, size_t length) const
{
    for (const BlockRecord& block : m_Blocks)
    {
        // Bytes from the cursor to the block's end may still change, so a match there could be
        // overwritten later. A block at 0 to 16 with its cursor at 8 rules out a candidate at 8 of
        // length 8.
        const size_t unwritten = block.start + block.fieldCursor;
        if (position < block.end && unwritten < position + length && unwritten < block.end)
            return true;
    }
    return false;
}

void BlobWriter::ReuseIdenticalBlock(const OffsetPtrRecord& record, size_t step)
{
    // A step of 0 would keep the search at candidate 0 forever. Stepping by the pointee's
    // alignment keeps a reused copy as well aligned as the dropped one.
    if (!m_ReuseIdenticalBlocks || record.target == kNullOffsetPtrRecord || step == 0)
        return;
    if (record.target > m_Output.size() || record.size > record.target)
        return;
    // The run reaches to the end of the output, so it takes in the blocks appended by the
    // pointee's own pointers.
    const size_t length = m_Output.size() - record.target;
    if (length == 0)
        return;
    const uint8_t* block = m_Output.data() + record.target;
    // The earlier copy must lie wholly in the part of the blob that is kept (below record.size);
    // a run overlapping the new block would be cut away with it.
    for (size_t candidate = 0; candidate + length <= record.size && candidate < record.target; candidate += step)
    {
        // Nor may it cover the pointer field, which is about to change.
        const bool coversField =
            candidate < record.fieldPosition + GetOffsetSize() && record.fieldPosition < candidate + length;
        if (coversField || OverlapsUnwrittenField(candidate, length) ||
            std::memcmp(m_Output.data() + candidate, block, length) != 0)
            continue;
        // The copy often lies before the field, in which case the stored offset is negative.
        WriteOffset(record.fieldPosition, int64_t(candidate) - int64_t(record.fieldPosition));
        // Cuts off the new run together with the padding in front of it.
        m_Output.resize(record.size);
        return;
    }
}
