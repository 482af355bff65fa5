#pragma once
// Writes a relocatable blob: an image of a tree of plain structs in which every pointer is
// stored as an offset relative to the pointer field itself (0 for null), so the blob can be
// copied or mapped anywhere and used in place. Offsets are 64-bit for the target platforms
// -2 (none: this machine), 19 and 24, 32-bit for every other target.
//
// Layout: the blob is built from blocks. A pointer field that is not inside an open block gets
// an 8-byte block of its own; each non-null pointee gets a block (8-aligned) appended to the
// end of the output, and the pointee's fields are written into it at its field cursor, each
// primitive and each pointer field aligned to its own size, as in the struct's memory layout. Blocks may be shared when
// reuse of identical blocks is on: a pointee whose bytes already occur earlier in the blob is dropped and its pointer
// made to point at the earlier copy.
//
// Protocol for types: Transfer(value, name) for primitives and nested structs (a struct's own
// Transfer member is called), TransferOffsetPtr for pointers. The caller gives the pointee's
// size in the blob (its sizing pass belongs to the blob types) and the root must be written
// with TransferRoot, or a bare pointer with TransferOffsetPtr.
//
// One thread, one blob per instance. The output vector is owned by the caller and must not be
// touched while the writer is in use. Block pushes and pops must balance (asserted).

#include "Runtime/Serialize/TransferFunctions/TransferBase.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

class BlobWriter : public TransferBase
{
  public:
    struct BlockRecord
    {
        size_t start;
        size_t fieldCursor;
        size_t end; // start + pushed size: bytes from start + fieldCursor to end are not final yet
    };
    // Where a pointer field was written and where its pointee went; all kNullOffsetPtrRecord
    // for a null pointer.
    struct OffsetPtrRecord
    {
        size_t fieldPosition;
        size_t target;
        size_t size; // output size when the pointer was written (before padding the pointee)
    };
    static constexpr size_t kNullOffsetPtrRecord = 0xFFFFF;

    BlobWriter(std::vector<uint8_t>& output, int32_t targetPlatform, uint32_t flags = 0);
    ~BlobWriter();

    bool IsWriting() const { return true; }
    int32_t GetTargetPlatform() const { return m_TargetPlatform; }
    bool Uses64BitOffsets() const { return m_Offsets64; }
    size_t GetOffsetSize() const { return m_Offsets64 ? 8 : 4; }
    void SetReuseIdenticalBlocks(bool reuse) { m_ReuseIdenticalBlocks = reuse; }
    // The offset-pointer block always takes the 8-byte form.
    bool UseSmallOffsetPtrBlock() const { return false; }

    // --- Block primitives ---
    void PushAligned(size_t size, size_t alignment);
    void PopBlock();
    void PopOffsetPtr(bool nonNull, OffsetPtrRecord& record, size_t alignment);
    void ReuseIdenticalBlock(const OffsetPtrRecord& record, size_t step);
    size_t GetBlockDepth() const { return m_Blocks.size(); }

    // --- Transfer protocol ---
    template <class T> void Transfer(T& data, const char*, TransferMetaFlags = kNoTransferFlags)
    {
        if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T>)
            WriteField(&data, sizeof(T));
        else
            data.Transfer(*this);
    }

    // Writes the root struct into a block of blobSize bytes at the start of the blob.
    template <class T> void TransferRoot(T& root, size_t blobSize, size_t alignment = 8)
    {
        PushAligned(blobSize, alignment);
        Transfer(root, "Base");
        PopBlock();
    }

    // A pointer field to count consecutive T (null or count 0 writes a null pointer);
    // pointeeBlobSize is their total size in the blob, placed at `alignment`.
    template <class T>
    void TransferOffsetPtr(T* pointee, size_t count, size_t pointeeBlobSize, const char* name, size_t alignment = 8)
    {
        const bool nonNull = pointee != nullptr && count != 0;
        const bool ownBlock = BeginOffsetPtr();
        OffsetPtrRecord record;
        PopOffsetPtr(nonNull, record, alignment);
        if (nonNull)
        {
            PushAligned(pointeeBlobSize, alignment);
            for (size_t i = 0; i < count; ++i)
                Transfer(pointee[i], name);
            PopBlock();
        }
        ReuseIdenticalBlock(record, alignment);
        if (ownBlock)
            PopBlock();
    }

    void Align() {}

    // A field of `size` bytes at the next multiple of `alignment` inside the current block
    // (16-byte vector slots: all four components are written).
    void WriteAlignedBytes(const void* bytes, size_t size, size_t alignment);

  private:
    bool BeginOffsetPtr();
    void WriteField(const void* bytes, size_t size);
    void WriteOffset(size_t fieldPosition, int64_t offset);
    bool FitsInTopBlock(size_t position, size_t size);
    bool OverlapsUnwrittenField(size_t position, size_t length) const;

    std::vector<uint8_t>& m_Output;
    int32_t m_TargetPlatform;
    bool m_PointeeNeedsBlock = true;
    bool m_ReuseIdenticalBlocks = false;
    bool m_Offsets64;
    std::vector<BlockRecord> m_Blocks;
};
