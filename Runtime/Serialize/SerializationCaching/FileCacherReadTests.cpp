#include "Runtime/Serialize/SerializationCaching/FileCacherRead.h"

#include "Runtime/File/Tests/TestFileServices.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/SerializationCaching/BlockMemoryCacheWriter.h"
#include "Runtime/Serialize/SerializationCaching/CachedReader.h"
#include "Runtime/Serialize/SerializationCaching/CachedWriter.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheWriter.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacherReadBlocks.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace
{
    class FileCacherReadTest : public ::testing::Test
    {
      protected:
        void SetUp() override
        {
            services.Acquire();
            ASSERT_TRUE(folder.IsValid());
        }
        void TearDown() override { services.Release(); }
        // A file of `size` bytes whose byte i is i * 7 + 3.
        std::string MakeFile(const char* name, size_t size)
        {
            std::string path = folder.PathOf(name);
            std::vector<char> bytes(size);
            for (size_t i = 0; i < size; ++i)
                bytes[i] = char(uint8_t(i * 7 + 3));
            std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(size));
            return path;
        }
        TestFileServices services;
        testsupport::TemporaryFolder folder{"cacher"};
    };

    TEST_F(FileCacherReadTest, FileCacherAssemblesValuesAcrossBlocks)
    {
        const size_t size = 7168 * 3 + 100;
        std::string path = MakeFile("blocks", size);
        for (bool prefetch : {false, true})
        {
            FileCacherRead cacher(kMemFile, path.c_str(), 7168, prefetch);
            EXPECT_EQ(cacher.GetFileLength(), size);
            CachedReader reader;
            reader.InitRead(cacher, 7168 - 4, size - (7168 - 4));
            uint64_t straddling = 0;
            reader.Read(straddling);
            for (int i = 0; i < 8; ++i)
                EXPECT_EQ(uint8_t(straddling >> (8 * i)), uint8_t((7168 - 4 + i) * 7 + 3));
            reader.SetPosition(100);
            EXPECT_TRUE(reader.IsOutOfBounds()); // before the range
            reader.End();

            CachedReader direct;
            direct.InitRead(cacher, 0, size);
            direct.SetPosition(1000);
            std::vector<uint8_t> span(size - 1050);
            direct.ReadDirect(span.data(), span.size());
            bool same = true;
            for (size_t i = 0; i < span.size(); ++i)
                same &= span[i] == uint8_t((1000 + i) * 7 + 3);
            EXPECT_TRUE(same);
            EXPECT_FALSE(direct.IsOutOfBounds());
            EXPECT_EQ(direct.End(), size - 50);

            uint8_t* start;
            uint8_t* end;
            cacher.LockCacheBlock(3, &start, &end);
            EXPECT_EQ(size_t(end - start), 100u); // last block: only up to the file's end
            cacher.UnlockCacheBlock(3);
        }
    }

    TEST_F(FileCacherReadTest, ReadPastRangeLogsOnceAndYieldsZeros)
    {
        std::string path = MakeFile("range", 64);
        FileCacherRead cacher(kMemFile, path.c_str(), 16, false);
        CachedReader reader;
        reader.InitRead(cacher, 8, 12);
        uint64_t first = 0;
        reader.Read(first);
        EXPECT_FALSE(reader.IsOutOfBounds());
        uint64_t second = 0xFFFF;
        reader.Read(second); // ends past the maximum position
        EXPECT_TRUE(reader.IsOutOfBounds());
        EXPECT_EQ(second, 0u);

        std::string empty = MakeFile("empty", 0);
        FileCacherRead none(kMemFile, empty.c_str(), 16, false);
        uint8_t* start;
        uint8_t* end;
        none.LockCacheBlock(0, &start, &end);
        EXPECT_EQ(start, end);
    }

    // What cannot be read reads as zeros, never as what the buffer held before: past the
    // file's end, or a file that cannot be opened any more (a file the player could not read
    // once looked like one of a newer format).
    TEST_F(FileCacherReadTest, DirectReadsThatFailYieldZeros)
    {
        std::string path = MakeFile("direct", 64);
        FileCacherRead cacher(kMemFile, path.c_str(), 16, false);
        uint8_t bytes[8];
        cacher.DirectRead(bytes, 8, 8);
        EXPECT_EQ(bytes[0], uint8_t(8 * 7 + 3));

        const struct
        {
            const char* name;
            size_t position;
            bool removeFile;
        } cases[] = {{"past the end", 60, false}, {"beyond the file", 100, false}, {"file gone", 0, true}};
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.name);
            if (c.removeFile)
            {
                AsyncReadManagerThreaded::Get()->CloseCachedFile(path.c_str());
                std::remove(path.c_str());
            }
            memset(bytes, 0xAB, sizeof(bytes));
            cacher.DirectRead(bytes, c.position, sizeof(bytes));
            for (uint8_t b : bytes)
                EXPECT_EQ(b, 0);
        }
    }

    std::vector<std::string> s_Errors;
    void NoteError(const LogEntry& entry, LogType, bool)
    {
        s_Errors.push_back(entry.message);
    }

    // The length is the one taken at opening: a read past it is reported and still issued,
    // so bytes appended since then are read.
    TEST_F(FileCacherReadTest, DirectReadPastTheOpeningLengthIsStillIssued)
    {
        std::string path = MakeFile("grown", 64);
        FileCacherRead cacher(kMemFile, path.c_str(), 16, false);
        std::ofstream(path, std::ios::binary | std::ios::app).write("abcdefgh", 8);
        s_Errors.clear();
        ScopedLogCallback capture(&NoteError);
        char bytes[8] = {};
        cacher.DirectRead(bytes, 64, sizeof(bytes));
        EXPECT_EQ(std::string(bytes, 8), "abcdefgh");
        EXPECT_EQ(s_Errors, (std::vector<std::string>{"m_FileSize - position < size"}));
    }

    // A cursor used again for a new range reads that range: the damage of the previous one
    // does not turn healthy bytes into zeros.
    TEST_F(FileCacherReadTest, CursorInitialisedAgainAfterDamageReadsTheNewRange)
    {
        std::string path = MakeFile("again", 64);
        FileCacherRead cacher(kMemFile, path.c_str(), 16, false);
        CachedReader reader;
        reader.InitRead(cacher, 0, 4);
        uint64_t past = 0;
        reader.Read(past);
        ASSERT_TRUE(reader.IsOutOfBounds());
        reader.End();
        reader.InitRead(cacher, 8, 8);
        uint8_t first = 0;
        reader.Read(first);
        EXPECT_FALSE(reader.IsOutOfBounds());
        EXPECT_EQ(first, uint8_t(8 * 7 + 3));
        EXPECT_EQ(reader.End(), 9u);
    }

    // A block read that fails exposes no bytes, never what the slot's buffer held from the
    // block read into it before.
    TEST_F(FileCacherReadTest, FailedBlockReadExposesNothingOfTheSlotsEarlierBlock)
    {
        std::string path = MakeFile("stale", 20);
        FileCacherRead cacher(kMemFile, path.c_str(), 16, false);
        uint8_t* start;
        uint8_t* end;
        cacher.LockCacheBlock(0, &start, &end);
        ASSERT_EQ(end - start, 16);
        cacher.UnlockCacheBlock(0);
        cacher.LockCacheBlock(5, &start, &end);
        EXPECT_EQ(start, end);
        cacher.UnlockCacheBlock(5);
    }

    // A source with nothing where its length says there are bytes (the file went away after
    // it was opened) stops the cursor as damage, with zeros, instead of retrying the block.
    TEST_F(FileCacherReadTest, CursorOverAVanishedFileReadsZerosAsDamage)
    {
        std::string path = MakeFile("vanished", 64);
        FileCacherRead cacher(kMemFile, path.c_str(), 16, false);
        AsyncReadManagerThreaded::Get()->CloseCachedFile(path.c_str());
        std::remove(path.c_str());
        CachedReader reader;
        reader.SetReportsDamage(false);
        reader.InitRead(cacher, 12, 40);
        uint64_t value = 0xFFFF;
        reader.Read(value);
        EXPECT_EQ(value, 0u);
        EXPECT_TRUE(reader.IsOutOfBounds());
        reader.End();
    }

    // A positioned read refused by the bounds check leaves the cursor in the locked block: the
    // next inline read takes the block's own bytes, not memory before it.
    TEST_F(FileCacherReadTest, RefusedPositionedReadLeavesTheCursorInItsBlock)
    {
        std::string path = MakeFile("positioned", 64);
        FileCacherRead cacher(kMemFile, path.c_str(), 16, false);
        CachedReader reader;
        reader.SetReportsDamage(false);
        reader.InitRead(cacher, 16, 16);
        uint32_t before = 0xFFFF;
        reader.Read(&before, sizeof(before), 8);
        EXPECT_EQ(before, 0u);
        EXPECT_TRUE(reader.IsOutOfBounds());
        uint8_t next = 0;
        reader.Read(next);
        EXPECT_EQ(next, uint8_t(16 * 7 + 3));
        EXPECT_EQ(reader.End(), 17u);
    }

    // A direct read moves the cursor past the blocks it read straight through; a span that
    // ends on a block boundary locks no block beyond it.
    TEST_F(FileCacherReadTest, DirectReadEndingOnABlockBoundaryLocksNoFurtherBlock)
    {
        class CountingBlocks : public MemoryCacherReadBlocks
        {
          public:
            using MemoryCacherReadBlocks::MemoryCacherReadBlocks;
            void LockCacheBlock(int block, uint8_t** start, uint8_t** end) override
            {
                locked.push_back(block);
                MemoryCacherReadBlocks::LockCacheBlock(block, start, end);
            }
            std::vector<int> locked;
        };
        uint8_t data[4][16];
        uint8_t* blocks[4];
        for (int b = 0; b < 4; ++b)
        {
            for (int i = 0; i < 16; ++i)
                data[b][i] = uint8_t(b * 16 + i);
            blocks[b] = data[b];
        }
        CountingBlocks source(blocks, 4, 64, 16);
        CachedReader reader;
        reader.InitRead(source, 8, 40);
        uint8_t span[40];
        reader.ReadDirect(span, sizeof(span));
        for (int i = 0; i < 40; ++i)
            EXPECT_EQ(span[i], uint8_t(8 + i));
        EXPECT_FALSE(reader.IsOutOfBounds());
        EXPECT_EQ(reader.GetPosition(), 48u);
        EXPECT_EQ(reader.End(), 48u);
        // Block 0 for the head, 1 and 2 by the source's own block copy, and never block 3.
        EXPECT_EQ(source.locked, (std::vector<int>{0, 1, 2}));
    }

    // The array is exactly as long as what was written, without spare capacity; the writer is
    // not one memory range the caller may address (its array grows block by block).
    TEST(MemoryCaches, WriterLeavesTheArrayExactlyAsLongAsTheData)
    {
        std::vector<uint8_t> bytes;
        MemoryCacheWriter sink(bytes);
        CachedWriter writer;
        writer.InitWrite(sink);
        for (int i = 0; i < 300; ++i)
        {
            uint8_t b = uint8_t(i);
            writer.Write(b);
        }
        EXPECT_TRUE(writer.CompleteWriting());
        ASSERT_EQ(bytes.size(), 300u);
        EXPECT_EQ(bytes.capacity(), 300u);
        EXPECT_EQ(bytes[299], uint8_t(299));
        EXPECT_EQ(sink.GetFileLength(), 300u);

        s_Errors.clear();
        ScopedLogCallback capture(&NoteError);
        EXPECT_EQ(sink.GetAddressOfMemory(), nullptr);
        EXPECT_EQ(s_Errors,
                  (std::vector<std::string>{"GetAddressOfMemory called on CacheWriterBase which does not support it"}));
    }

    TEST(MemoryCaches, ReaderBlocksEndWithTheArray)
    {
        std::vector<uint8_t> bytes(600);
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = uint8_t(i * 3);
        MemoryCacheReader source(bytes);
        uint8_t* start;
        uint8_t* end;
        source.LockCacheBlock(2, &start, &end);
        EXPECT_EQ(start, bytes.data() + 512);
        EXPECT_EQ(end - start, 88);
        source.UnlockCacheBlock(2);
        std::vector<uint8_t> exact(512);
        MemoryCacheReader whole(exact);
        whole.LockCacheBlock(2, &start, &end);
        EXPECT_EQ(start, nullptr);
        whole.UnlockCacheBlock(2);
        EXPECT_EQ(source.GetAddressOfMemory(), bytes.data());
        EXPECT_EQ(source.GetFileLength(), 600u);

        uint8_t direct[8];
        source.DirectRead(direct, 592, 8);
        EXPECT_EQ(direct[7], uint8_t(599 * 3));
        // A span past the array reads as zeros, never the memory behind it.
        memset(direct, 0xAB, sizeof(direct));
        source.DirectRead(direct, 596, 8);
        for (uint8_t b : direct)
            EXPECT_EQ(b, 0);
    }

    // Exactly the bytes left in a block take the slow path and leave the cursor at the start
    // of the next block; alignment pads with zeros up to a multiple of 4, and changes nothing
    // when already aligned, on both cursors.
    TEST(MemoryCaches, CursorsAtBlockEdgesAndAlignment)
    {
        BlockMemoryCacheWriter sink;
        CachedWriter writer;
        writer.InitWrite(sink);
        std::vector<uint8_t> fill(BlockMemoryCacheWriter::kCacheSize, 0x11);
        writer.Write(fill.data(), fill.size());
        EXPECT_EQ(writer.GetPosition(), 256u);
        EXPECT_EQ(sink.GetBlockCount(), 2u);
        const uint8_t five[5] = {1, 2, 3, 4, 5};
        writer.Write(five, sizeof(five));
        writer.Align4();
        EXPECT_EQ(writer.GetPosition(), 264u);
        writer.Align4();
        EXPECT_EQ(writer.GetPosition(), 264u);
        ASSERT_TRUE(writer.CompleteWriting());
        EXPECT_EQ(sink.GetFileLength(), 264u);
        EXPECT_EQ(sink.GetBlockCount(), 2u);
        const uint8_t* second = sink.GetBlocks()[1];
        EXPECT_EQ(std::vector<uint8_t>(second, second + 8), (std::vector<uint8_t>{1, 2, 3, 4, 5, 0, 0, 0}));

        MemoryCacherReadBlocks source(sink.GetBlocks(), sink.GetBlockCount(), sink.GetFileLength(), 256);
        CachedReader reader;
        reader.InitRead(source, 0, 264);
        reader.SetPosition(256);
        reader.Align4();
        EXPECT_EQ(reader.GetPosition(), 256u);
        uint8_t first = 0;
        reader.Read(first);
        reader.Align4();
        EXPECT_EQ(reader.GetPosition(), 260u);
        EXPECT_EQ(first, 1);
        EXPECT_EQ(reader.End(), 260u);

        // Skipping moves on, across blocks, and also once the range is damaged.
        reader.InitRead(source, 0, 264);
        reader.Skip(250);
        reader.Skip(10);
        EXPECT_EQ(reader.GetPosition(), 260u);
        reader.Read(first);
        EXPECT_EQ(first, 5);
        reader.SetReportsDamage(false);
        reader.Skip(8);
        EXPECT_TRUE(reader.IsOutOfBounds());
        EXPECT_EQ(reader.GetPosition(), 269u);
        reader.End();
    }

} // namespace
