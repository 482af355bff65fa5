/*
 * Runs the stream through its three modes by writing items and reading them back with the same
 * sizes and alignments in the same order, because the stream stores no item headers that could
 * resynchronise a reader. The ring is checked first on one thread, which works as long as
 * everything written fits before the first read, and then across two threads with far more data
 * than it holds. The growable and read-only tests stay on one thread. Each test creates its stream
 * on the heap and deletes it under the same memory label.
 */
#include "Runtime/Threads/ThreadedStreamBuffer.h"

#include "Runtime/Threads/ThreadTestUtilities.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <vector>

namespace
{
    // The object and its data both go under kMemThread; the caller owns the result and releases it
    // with KOLVI_DELETE and that label.
    ThreadedStreamBuffer* NewStream(ThreadedStreamBuffer::BufferMode mode, size_t size)
    {
        return KOLVI_NEW(ThreadedStreamBuffer, kMemThread)(kMemThread, mode, size);
    }
} // namespace

// With 4-byte rounding the items land at 0-4, 8-16 (4 to 7 skipped for the alignment of 8), 16-20
// (one byte padded), 20-28 (six bytes padded) and 28-32. Reading has to ask for the same sizes and
// alignments to hit these offsets.
TEST(ThreadedStreamBufferTests, ItemsKeepTheirAlignmentAndValues)
{
    ThreadedStreamBuffer* stream = NewStream(ThreadedStreamBuffer::kModeThreaded, 1024);
    EXPECT_EQ(1024u, stream->GetBufferSize());
    EXPECT_EQ(512u, stream->GetInlineLimit());
    stream->WriteValueType<uint32_t>(7);
    stream->WriteValueType<uint64_t>(0x1122334455667788ull, 8);
    stream->WriteValueType<uint8_t>(3);
    void* block = stream->GetWriteDataPointer(6);
    std::memcpy(block, "abcdef", 6);
    stream->WriteValueType<uint32_t>(99);
    // Nothing written above counts as readable before this call. Reading earlier on this single
    // thread would wait for a writer that can't run.
    stream->WriteSubmitData();

    EXPECT_TRUE(stream->HasDataToRead());
    EXPECT_EQ(7u, stream->ReadValueType<uint32_t>());
    const void* wide = stream->GetReadDataPointer(8, 8);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(wide) % 8) << "8-aligned items start at multiples of 8";
    uint64_t value;
    std::memcpy(&value, wide, 8);
    EXPECT_EQ(0x1122334455667788ull, value);
    EXPECT_EQ(3u, stream->ReadValueType<uint8_t>());
    EXPECT_EQ(0, std::memcmp(stream->GetReadDataPointer(6), "abcdef", 6));
    EXPECT_EQ(99u, stream->ReadValueType<uint32_t>());
    stream->ReadSubmitData();
    EXPECT_FALSE(stream->HasDataToRead());
    KOLVI_DELETE(stream, kMemThread);
}

TEST(ThreadedStreamBufferTests, SmallRingCarriesManyCommandsAcrossThreads)
{
    // A ring much smaller than the traffic: both sides wrap, wait and wake
    // each other many times. Streamed blocks are larger than the whole ring.
    ThreadedStreamBuffer* stream = NewStream(ThreadedStreamBuffer::kModeThreaded, 256);
    // Lengths run from 0 to 49, so the largest inline item takes 52 bytes, well below the inline
    // limit of 128. Zero-length items occur whenever i is a multiple of 50.
    constexpr int kCommands = 1500;
    std::atomic<int> mismatches{0};
    threadtest::RunOnThreads(
        2,
        [&](int index)
        {
            if (index == 0)
            {
                std::vector<uint8_t> block(1000);
                for (int i = 0; i < kCommands; ++i)
                {
                    stream->WriteValueType<uint32_t>(static_cast<uint32_t>(i));
                    if (i % 7 == 0)
                        stream->WriteValueType<uint64_t>(static_cast<uint64_t>(i) * 3, 8);
                    int length = i % 50;
                    stream->WriteValueType<uint32_t>(static_cast<uint32_t>(length));
                    uint8_t* bytes = static_cast<uint8_t*>(stream->GetWriteDataPointer(length));
                    for (int b = 0; b < length; ++b)
                        bytes[b] = static_cast<uint8_t>(i + b);
                    if (i % 500 == 0)
                    {
                        for (size_t b = 0; b < block.size(); ++b)
                            block[b] = static_cast<uint8_t>(i ^ b);
                        // In chunks of 64 the 1000 bytes become 15 full chunks and one of 40, so a
                        // block nearly four times the ring passes through it. The reader must use
                        // the same alignment and chunk size.
                        stream->WriteStreamingData(block.data(), block.size(), true, 4, 64);
                    }
                    // Publishing comes before waking, so that a woken reader finds the new counter
                    // value.
                    stream->WriteSubmitData();
                    stream->WakeReader();
                }
                return;
            }
            std::vector<uint8_t> block(1000);
            for (int i = 0; i < kCommands; ++i)
            {
                if (stream->ReadValueType<uint32_t>() != static_cast<uint32_t>(i))
                    mismatches++;
                if (i % 7 == 0 && stream->ReadValueType<uint64_t>(8) != static_cast<uint64_t>(i) * 3)
                    mismatches++;
                uint32_t length = stream->ReadValueType<uint32_t>();
                if (length != static_cast<uint32_t>(i % 50))
                {
                    mismatches++;
                    break;
                }
                // The bytes are compared in place, inside the ring. That must be finished before
                // ReadReleaseData or ReadSubmitData publishes the read position, after which the
                // writer may overwrite them.
                const uint8_t* bytes = static_cast<const uint8_t*>(stream->GetReadDataPointer(length));
                for (uint32_t b = 0; b < length; ++b)
                    if (bytes[b] != static_cast<uint8_t>(i + b))
                        mismatches++;
                if (i % 500 == 0)
                {
                    stream->ReadReleaseData(block.data(), block.size(), 4, 64);
                    for (size_t b = 0; b < block.size(); ++b)
                        if (block[b] != static_cast<uint8_t>(i ^ b))
                            mismatches++;
                }
                stream->ReadSubmitData();
            }
        });
    EXPECT_EQ(0, mismatches.load());
    KOLVI_DELETE(stream, kMemThread);
}

TEST(ThreadedStreamBufferTests, GrowableBufferGrowsAndReplays)
{
    ThreadedStreamBuffer* stream = NewStream(ThreadedStreamBuffer::kModeGrowable, 0);
    EXPECT_EQ(0u, stream->GetBufferSize());
    stream->WriteValueType<uint32_t>(1);
    EXPECT_EQ(4096u, stream->GetBufferSize()) << "at least 4096 bytes";
    // This item ends at 4 + 5000 = 5004, and doubling 4096 gives more than that. The next one ends
    // at 5004 + 20000 = 25004, beyond twice 8192, so there the requested end decides.
    stream->GetWriteDataPointer(5000);
    EXPECT_EQ(8192u, stream->GetBufferSize()) << "twice the capacity";
    stream->GetWriteDataPointer(20000);
    EXPECT_EQ(25004u, stream->GetBufferSize()) << "the requested end";
    stream->WriteValueType<uint32_t>(2);
    stream->WriteSubmitData();

    for (int replay = 0; replay < 2; ++replay)
    {
        EXPECT_EQ(1u, stream->ReadValueType<uint32_t>());
        // The large items were never filled; they are read just to move the read position past
        // them to the final value.
        stream->GetReadDataPointer(5000);
        stream->GetReadDataPointer(20000);
        EXPECT_EQ(2u, stream->ReadValueType<uint32_t>());
        EXPECT_FALSE(stream->HasDataToRead());
        stream->ResetReadPosition();
    }

    // Clear resets the writing side. The read position is already 0 from the last
    // ResetReadPosition, so both sides start again together.
    stream->Clear();
    EXPECT_FALSE(stream->HasDataToRead());
    stream->WriteValueType<uint32_t>(3);
    stream->WriteSubmitData();
    EXPECT_EQ(3u, stream->ReadValueType<uint32_t>());
    KOLVI_DELETE(stream, kMemThread);
}

// No submit is needed here: the 12 bytes are readable from the start. The array has to outlive the
// stream, which reads it without copying.
TEST(ThreadedStreamBufferTests, ReadOnlyStreamReadsCallerMemory)
{
    const uint32_t words[] = {10, 20, 30};
    ThreadedStreamBuffer* stream = KOLVI_NEW(ThreadedStreamBuffer, kMemThread)(words, sizeof(words));
    EXPECT_EQ(ThreadedStreamBuffer::kModeReadOnly, stream->GetMode());
    EXPECT_EQ(10u, stream->ReadValueType<uint32_t>());
    EXPECT_EQ(20u, stream->ReadValueType<uint32_t>());
    EXPECT_EQ(30u, stream->ReadValueType<uint32_t>());
    EXPECT_FALSE(stream->HasDataToRead());
    KOLVI_DELETE(stream, kMemThread);
}
