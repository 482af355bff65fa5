/*
 * Checks the blob transfer passes, mostly on ValueArray, a record of several count and pointer
 * pairs. The fixture tests size a record, flatten it, or write it to a stream and read it back.
 * The expected byte counts follow from the alignment rules in BlobTransfer.h, so a change to the
 * record's fields or to those rules changes them. Other tests give the plain stream reader damaged
 * counts and an allocator that is too small, and the last one covers copying an OffsetPtr.
 */
#include "Modules/Animation/ravelon/BlobTransfer.h"
#include "Modules/Animation/ravelon/TransferTestSupport.h"
#include "Modules/Animation/ravelon/ValueArray.h"
#include "Modules/Animation/ravelon/memory/Allocator.h"

#include <gtest/gtest.h>

#include <cstring>

namespace ravelon_blob_transfer_tests
{
    using namespace ravelon;

    struct ValueArrayFixture : ::testing::Test
    {
        // Serves both Make and the readers under test. Records point into its blocks, so it has to
        // outlive them. GoogleTest builds a new fixture object, and so a new chain, for each test.
        memory::ChainedAllocator chain{4096, kMemAnimation};

        // A value array with the given counts per kind, values numbered from `seed`.
        ValueArray* Make(uint32_t positions, uint32_t quaternions, uint32_t floats, uint32_t bools, float seed)
        {
            ValueArrayConstant constant;
            // The four counts passed to Make must not add up to more than 32. The largest call
            // here uses 2 + 1 + 3 + 3 = 9.
            ValueConstant entries[32];
            uint32_t n = 0;
            auto add = [&](uint32_t type, uint32_t count)
            {
                // The right side of the assignment is evaluated before the left, so the entry
                // stores n as it was before the increment: entry 0 gets 0. The third field
                // restarts at 0 for each type.
                for (uint32_t i = 0; i < count; ++i)
                    entries[n++] = ValueConstant{n, type, i};
            };
            add(kPositionType, positions);
            add(kQuaternionType, quaternions);
            add(kFloatType, floats);
            add(kBoolType, bools);
            constant.m_Count = n;
            constant.m_ValueArray.Set(entries);
            ValueArray* values = ValueArray::CreateFromConstant(&constant, chain);
            // With seed 2.5 the second position is (3.5, 12.5, -2.5), so mixed-up components or
            // elements do not compare equal.
            for (uint32_t i = 0; i < positions; ++i)
                values->m_PositionValues[i] = float3(seed + i, seed + 10 * i, -seed, 0);
            for (uint32_t i = 0; i < quaternions; ++i)
                values->m_QuaternionValues[i] = float4(0.5f, -0.5f, 0.5f, seed);
            for (uint32_t i = 0; i < floats; ++i)
                values->m_FloatValues[i] = seed * float(i + 1);
            for (uint32_t i = 0; i < bools; ++i)
                values->m_BoolValues[i] = (i % 2) == 0;
            return values;
        }

        // A failed ASSERT_EQ returns from this helper before the loops index b with a's counts.
        // The calling test still carries on.
        static void ExpectEqual(const ValueArray& a, const ValueArray& b)
        {
            ASSERT_EQ(a.m_PositionCount, b.m_PositionCount);
            ASSERT_EQ(a.m_QuaternionCount, b.m_QuaternionCount);
            ASSERT_EQ(a.m_FloatCount, b.m_FloatCount);
            ASSERT_EQ(a.m_BoolCount, b.m_BoolCount);
            for (uint32_t i = 0; i < a.m_PositionCount; ++i)
            {
                EXPECT_EQ(a.m_PositionValues[i].x, b.m_PositionValues[i].x);
                EXPECT_EQ(a.m_PositionValues[i].y, b.m_PositionValues[i].y);
                EXPECT_EQ(a.m_PositionValues[i].z, b.m_PositionValues[i].z);
                // The stream stores a float3 as 12 bytes, so w cannot come from the data; it keeps
                // what the newly allocated element held.
                EXPECT_EQ(b.m_PositionValues[i].w, 0.0f) << "the fourth component of a read float3 is 0";
            }
            for (uint32_t i = 0; i < a.m_QuaternionCount; ++i)
                EXPECT_EQ(std::memcmp(&a.m_QuaternionValues[i], &b.m_QuaternionValues[i], 16), 0);
            for (uint32_t i = 0; i < a.m_FloatCount; ++i)
                EXPECT_EQ(a.m_FloatValues[i], b.m_FloatValues[i]);
            for (uint32_t i = 0; i < a.m_BoolCount; ++i)
                EXPECT_EQ(a.m_BoolValues[i], b.m_BoolValues[i]);
        }
    };

    TEST_F(ValueArrayFixture, SizePassMeasuresTheRecordWithoutItsPointees)
    {
        ValueArray empty;
        // Six arrays, each a 4-byte count, 4 bytes of padding and an 8-byte pointer: 6 x 16 = 96.
        EXPECT_EQ(BlobSizeOf(empty), 96u);
        EXPECT_EQ(BlobSizeOf(empty, 4), 96u) << "4-byte offsets still sit in 8-aligned slots";
        xform x;
        EXPECT_EQ(BlobSizeOf(x), 48u);
    }

    TEST_F(ValueArrayFixture, FlatteningPlacesThePointeeAtItsAlignment)
    {
        ValueArray* values = Make(1, 0, 0, 0, 3.0f);
        std::vector<uint8_t> blob;
        WriteBlob(*values, blob, false);
        ASSERT_EQ(blob.size(), 96u + 16u) << "the record, then one 16-byte element at offset 96";
        int64_t slot;
        // The position count takes bytes 0 to 3 and padding bytes 4 to 7, so the first pointer
        // slot starts at byte 8.
        std::memcpy(&slot, blob.data() + 8, 8);
        EXPECT_EQ(slot, 96 - 8) << "the slot holds the distance from itself to the block";
        // The copy reads the same values at any address aligned to 16.
        alignas(16) uint8_t moved[256];
        std::memcpy(moved, blob.data(), blob.size());
        const ValueArray* copy = reinterpret_cast<const ValueArray*>(moved);
        EXPECT_EQ(copy->m_PositionCount, 1u);
        EXPECT_EQ(copy->m_PositionValues[0].x, 3.0f);
        EXPECT_EQ(copy->m_FloatCount, 0u);
        EXPECT_TRUE(copy->m_FloatValues.IsNull()) << "an empty array flattens to a null pointer";
    }

    TEST_F(ValueArrayFixture, FoldingSharesIdenticalArraysOnlyWhenOn)
    {
        ValueArray* values = Make(0, 0, 2, 0, 1.0f);
        // Two identical blocks: the same floats as integers.
        values->m_IntCount = 2;
        int32_t* ints = NewArray<int32_t>(chain, 2);
        // Copying the bits, not converting the values, is what makes the two blocks identical byte
        // for byte.
        std::memcpy(ints, values->m_FloatValues.Get(), 8);
        values->m_IntValues.Set(ints);
        std::vector<uint8_t> folded, unfolded;
        WriteBlob(*values, folded, true);
        WriteBlob(*values, unfolded, false);
        EXPECT_EQ(unfolded.size(), 96u + 8u + 8u);
        // Both pointers designate the one 8-byte block, each with its own distance to it.
        EXPECT_EQ(folded.size(), 96u + 8u);
    }

    TEST_F(ValueArrayFixture, StreamRoundTripThroughBothReaders)
    {
        ValueArray* original = Make(2, 1, 3, 3, 2.5f);
        std::vector<uint8_t> bytes = ravelon_test::WriteStream(*original);
        // 6 counts + 2 x 12 + 16 + 3 x 4 + 3 bools, aligned to 4.
        EXPECT_EQ(bytes.size(), 24u + 24u + 16u + 12u + 4u);

        ValueArray plain;
        ravelon_test::ReadResult r = ravelon_test::ReadStream(plain, bytes, chain);
        EXPECT_FALSE(r.corrupted);
        // The reader must also step over the padding byte after the three bools, or it would stop
        // at 79 of 80.
        EXPECT_EQ(r.consumed, bytes.size());
        ExpectEqual(*original, plain);

        TypeTree tree;
        ValueArray described;
        // A default record is enough here, because the tree describes field names and types, not
        // values or counts.
        ravelon_test::BuildTypeTree(described, tree);
        ValueArray safe;
        r = ravelon_test::SafeReadStream(safe, tree, bytes, chain);
        EXPECT_FALSE(r.corrupted);
        ExpectEqual(*original, safe);
    }

    TEST_F(ValueArrayFixture, StoredCountsThatCannotFitLeaveTheArrayEmptyAndFlagTheRead)
    {
        struct Case
        {
            const char* name;
            int32_t count;
        };
        // Behind the count 12 bytes remain. -1 fails the sign test; 4 float3s need 4 x 12 = 48
        // bytes.
        const Case cases[] = {{"negative", -1}, {"huge", 0x7FFFFFFF}, {"one too many floats", 4}};
        for (const Case& c : cases)
        {
            // Three positions' worth of data would fit 4 floats, not 4 float3s: the count names
            // float3 elements first.
            std::vector<uint8_t> bytes(4 + 12, 0);
            std::memcpy(bytes.data(), &c.count, 4);
            ValueArray values;
            ravelon_test::ReadResult r = ravelon_test::ReadStream(values, bytes, chain);
            EXPECT_TRUE(r.corrupted) << c.name;
            EXPECT_EQ(values.m_PositionCount, 0u) << c.name;
            EXPECT_TRUE(values.m_PositionValues.IsNull()) << c.name;
        }
    }

    TEST_F(ValueArrayFixture, RefusedBlockFlagsTheReadInsteadOfWritingNowhere)
    {
        ValueArray* original = Make(0, 0, 4, 0, 1.0f);
        std::vector<uint8_t> bytes = ravelon_test::WriteStream(*original);
        alignas(16) uint8_t tiny[8];
        // The four floats are all in the stream, so the count check passes, but their 16-byte
        // block cannot come from 8 bytes.
        memory::InPlaceAllocator refusing(tiny, sizeof(tiny));
        ValueArray values;
        ravelon_test::ReadResult r = ravelon_test::ReadStream(values, bytes, refusing);
        EXPECT_TRUE(r.corrupted);
        EXPECT_EQ(values.m_FloatCount, 0u);
    }

    TEST(RavelonOffsetPtr, CopyRebasesToTheSameTarget)
    {
        struct Holder
        {
            OffsetPtr<int> p;
        };
        int target = 5;
        Holder a;
        a.p.Set(&target);
        Holder b;
        b = a;
        EXPECT_EQ(b.p.Get(), &target);
        // Each offset is measured from its own slot, so two slots reaching one target must hold
        // different offsets.
        EXPECT_NE(a.p.GetOffset(), b.p.GetOffset());
        Holder c;
        c.p.Set(nullptr);
        EXPECT_TRUE(c.p.IsNull());
    }
} // namespace ravelon_blob_transfer_tests
