/*
 * Checks the blob byte by byte for small trees of structs whose layout can be worked out by hand.
 * The structs describe themselves through the same Transfer protocol as real blob types, and the
 * tests read integers and offsets back at expected positions. Cases cover null pointers, nesting
 * under both offset widths, a pointer with no enclosing block, and the sharing of equal pointees.
 */
#include "Runtime/Serialize/TransferFunctions/BlobWriter.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
    // Holds no pointer, so its blob size equals sizeof, 8 bytes, for every target platform.
    struct BlobLeaf
    {
        int32_t value = 0;
        int32_t pad = 0;
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            TRANSFER(value);
            TRANSFER(pad);
        }
    };

    // {int32, pointer}: 16 bytes with 64-bit offsets, 8 with 32-bit ones.
    struct BlobMid
    {
        int32_t value = 0;
        BlobLeaf* leaf = nullptr;
        size_t blobSize = 16;
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            TRANSFER(value);
            transfer.TransferOffsetPtr(leaf, 1, sizeof(BlobLeaf), "leaf");
        }
    };

    struct BlobRoot
    {
        uint32_t tag = 0;
        BlobMid* mid = nullptr;
        // Supplied by the test because the size of the mid struct in the blob depends on the
        // target's offset width, which sizeof on this machine cannot tell.
        size_t midBlobSize = 16;
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            TRANSFER(tag);
            transfer.TransferOffsetPtr(mid, 1, midBlobSize, "mid");
        }
    };

    // While the first pointee is being placed, the second field is still zero and unwritten, which
    // is the situation the reuse test needs.
    struct BlobPair
    {
        BlobLeaf* first = nullptr;
        BlobLeaf* second = nullptr;
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            transfer.TransferOffsetPtr(first, 1, sizeof(BlobLeaf), "first");
            transfer.TransferOffsetPtr(second, 1, sizeof(BlobLeaf), "second");
        }
    };

    // Returns the stored offset, still relative to the field at position. The 32-bit form is
    // widened with its sign, so both widths compare as int64_t.
    int64_t BlobOffsetAt(const std::vector<uint8_t>& blob, size_t position, bool offsets64)
    {
        if (offsets64)
        {
            int64_t v;
            std::memcpy(&v, blob.data() + position, 8);
            return v;
        }
        int32_t v;
        std::memcpy(&v, blob.data() + position, 4);
        return v;
    }

    int32_t BlobIntAt(const std::vector<uint8_t>& blob, size_t position)
    {
        int32_t v;
        std::memcpy(&v, blob.data() + position, 4);
        return v;
    }

    TEST(BlobWriter, NullPointerWritesZeroOffsetAndNullRecord)
    {
        // One target with 64-bit offsets and one with 32-bit offsets.
        for (int32_t platform : {-2, 9})
        {
            std::vector<uint8_t> blob;
            BlobWriter writer(blob, platform);
            // PopOffsetPtr needs an open block to write into, so one is pushed by hand.
            writer.PushAligned(8, 8);
            // Starts with values other than the null marker, so the checks below prove that all
            // three members are overwritten.
            BlobWriter::OffsetPtrRecord record{1, 2, 3};
            writer.PopOffsetPtr(false, record, 8);
            writer.PopBlock();
            EXPECT_EQ(0xFFFFFu, record.fieldPosition);
            EXPECT_EQ(0xFFFFFu, record.target);
            EXPECT_EQ(0xFFFFFu, record.size);
            // For platform 9 the offset fills just 4 bytes; the other 4 are zero from the block's
            // resize.
            EXPECT_EQ(std::vector<uint8_t>(8, 0), blob);
        }
    }

    // Root -> mid -> leaf: every pointer is relative to its own field, blocks are 8-aligned,
    // and the pointer fields take 8 or 4 bytes by target platform.
    TEST(BlobWriter, NestedPointersAreSelfRelativeOffsets)
    {
        struct Case
        {
            int32_t platform;
            bool offsets64;
            size_t rootSize, midSize; // blob sizes of BlobRoot and BlobMid
            size_t rootPtr, mid, midPtr, leaf;
        };
        // In the 64-bit rows the tag ends at 4, the pointer is rounded up to 8 and mid starts at
        // 16; its pointer lands at 24 and the leaf at 32, so both offsets are 8. In the 32-bit row
        // the pointers sit at 4 and 12, mid at 8 and the leaf at 16, so both offsets are 4.
        const Case cases[] = {
            {-2, true, 16, 16, 8, 16, 24, 32},
            {19, true, 16, 16, 8, 16, 24, 32},
            {24, true, 16, 16, 8, 16, 24, 32},
            {9, false, 8, 8, 4, 8, 12, 16},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.platform);
            BlobLeaf leaf;
            leaf.value = 9;
            BlobMid mid;
            mid.value = 7;
            mid.leaf = &leaf;
            BlobRoot root;
            root.tag = 0xA;
            root.mid = &mid;
            // Must match the offset width: with 16 instead of 8 on platform 9 the leaf would move
            // from 16 to 24.
            root.midBlobSize = c.midSize;

            std::vector<uint8_t> blob;
            BlobWriter writer(blob, c.platform);
            EXPECT_EQ(c.offsets64, writer.Uses64BitOffsets());
            writer.TransferRoot(root, c.rootSize);
            EXPECT_EQ(0u, writer.GetBlockDepth());

            // ASSERT rather than EXPECT, because the helpers below copy from the blob without a
            // bounds check.
            ASSERT_EQ(c.leaf + sizeof(BlobLeaf), blob.size());
            EXPECT_EQ(0xA, BlobIntAt(blob, 0));
            EXPECT_EQ(int64_t(c.mid - c.rootPtr), BlobOffsetAt(blob, c.rootPtr, c.offsets64));
            EXPECT_EQ(7, BlobIntAt(blob, c.mid));
            EXPECT_EQ(int64_t(c.leaf - c.midPtr), BlobOffsetAt(blob, c.midPtr, c.offsets64));
            EXPECT_EQ(9, BlobIntAt(blob, c.leaf));
        }
    }

    TEST(BlobWriter, NullNestedPointerLeavesNoBlock)
    {
        BlobRoot root;
        std::vector<uint8_t> blob;
        BlobWriter writer(blob, -2);
        writer.TransferRoot(root, 16);
        // A null mid appends nothing, so just the root's 16 bytes remain, with the zero offset at
        // 8.
        EXPECT_EQ(16u, blob.size());
        EXPECT_EQ(0, BlobOffsetAt(blob, 8, true));
    }

    TEST(BlobWriter, BarePointerGetsItsOwnBlock)
    {
        BlobLeaf leaf;
        leaf.value = 3;
        std::vector<uint8_t> blob;
        BlobWriter writer(blob, -2);
        // The pointer block takes bytes 0 to 8 and the leaf 8 to 16. Both are popped again, so the
        // depth returns to 0.
        writer.TransferOffsetPtr(&leaf, 1, sizeof(BlobLeaf), "leaf");
        EXPECT_EQ(0u, writer.GetBlockDepth());
        ASSERT_EQ(16u, blob.size());
        EXPECT_EQ(8, BlobOffsetAt(blob, 0, true));
        EXPECT_EQ(3, BlobIntAt(blob, 8));
    }

    // Two pointers to equal pointees share one block when reuse is on. With value 0 the
    // second pointer's still-unwritten (zero) field looks like a copy of the first pointee; it
    // must not be taken, or the first pointer would end up pointing at the second's offset.
    TEST(BlobWriter, IdenticalBlocksAreReusedOnlyFromFinalBytes)
    {
        struct Case
        {
            int32_t value;
            bool reuse;
            size_t size, firstTarget, secondTarget;
        };
        // With the root at 0 to 16, the first leaf goes to 16 and the second to 24. Reuse drops
        // the second, cutting the blob from 32 to 24 bytes and pointing both fields at 16.
        const Case cases[] = {
            {5, false, 32, 16, 24},
            {5, true, 24, 16, 16},
            {0, true, 24, 16, 16},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(testing::Message() << "value " << c.value << " reuse " << c.reuse);
            BlobLeaf a, b;
            a.value = b.value = c.value;
            BlobPair pair{&a, &b};
            std::vector<uint8_t> blob;
            BlobWriter writer(blob, -2);
            writer.SetReuseIdenticalBlocks(c.reuse);
            writer.TransferRoot(pair, 16);
            ASSERT_EQ(c.size, blob.size());
            // Adding the field's own position, 0 here and 8 below, turns the relative offset into
            // a position in the blob.
            EXPECT_EQ(int64_t(c.firstTarget), 0 + BlobOffsetAt(blob, 0, true));
            EXPECT_EQ(int64_t(c.secondTarget), 8 + BlobOffsetAt(blob, 8, true));
            EXPECT_EQ(c.value, BlobIntAt(blob, c.firstTarget));
            EXPECT_EQ(c.value, BlobIntAt(blob, c.secondTarget));
        }
    }
} // namespace
