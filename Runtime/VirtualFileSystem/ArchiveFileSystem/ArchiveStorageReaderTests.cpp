/*
 * Builds small archives in the "KolviFS", "KolviRaw", "KolviWeb" and indexed "KolviArchive" forms,
 * writes them to files and checks what ArchiveStorageReader reports and reads from them. A typical
 * test goes from nodes and ArchiveWriterOptions to a byte vector, from there through Write and
 * OpenReader to a reader, and then compares ReadRange results with the node data. The damage tests
 * patch big-endian fields at fixed positions in a good archive before opening it, so they depend
 * on the exact header layout given by the kXxxAt constants. An open answers 0 for success, 1 for a
 * read error and -1 for a header that is not accepted or a file that cannot be opened. Readers are
 * released by hand, after the last use of anything reached through them.
 */
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/ArchiveStorageReader.h"

#include "Runtime/VirtualFileSystem/ArchiveFileSystem/Tests/ArchiveTestSupport.h"
#include "Runtime/VirtualFileSystem/MemoryFileSystem/MemoryFile.h"

#include <atomic>
#include <cstring>
#include <functional>
#include <thread>

using namespace ArchiveTest;

namespace
{
    // Adds one shared check to ArchiveFixture: the reader's node list and node contents against
    // the nodes the archive was written from.
    class ArchiveStorageReaderTest : public ArchiveFixture
    {
      protected:
        // Every node read whole, then in uneven pieces that cross block borders.
        void ExpectNodesReadBack(ArchiveStorageReader& reader, const std::vector<ArchiveWriterNode>& nodes,
                                 const char* what)
        {
            // The sizes must agree before the loop indexes both lists with the same i. A failing
            // ASSERT leaves only this helper, not the test that called it, so what names the case
            // in the message.
            ASSERT_EQ(reader.GetNodes().size(), nodes.size()) << what;
            for (size_t i = 0; i < nodes.size(); ++i)
            {
                const ArchiveNode& node = reader.GetNodes()[i];
                EXPECT_EQ(std::string(node.path.c_str()), nodes[i].path) << what;
                EXPECT_EQ(node.flags, nodes[i].flags) << what;
                // Fatal because the reads below take their length from node.size; the flags and
                // path checks above can fail without making the rest meaningless.
                ASSERT_EQ(node.size, nodes[i].data.size()) << what;
                // An empty node may sit at the very end of the data, where there is no byte to
                // read, so its matching size is all that is checked.
                if (node.size == 0)
                    continue;
                EXPECT_EQ(ReadRange(reader, node.offset, node.size), nodes[i].data) << what << " " << nodes[i].path;
                std::vector<uint8_t> pieces;
                // 7777 does not divide the power-of-two block sizes, so pieces drift across the
                // borders. With 32768-byte blocks and a node at offset 0, the fifth piece covers
                // 31108 to 38884 and needs blocks 0 and 1. The last piece is cut to the rest: a
                // node of 20000 bytes gives 7777, 7777 and 4446.
                for (uint64_t at = 0; at < node.size; at += 7777)
                {
                    std::vector<uint8_t> part =
                        ReadRange(reader, node.offset + at, std::min<uint64_t>(7777, node.size - at));
                    pieces.insert(pieces.end(), part.begin(), part.end());
                }
                EXPECT_EQ(pieces, nodes[i].data) << what << " pieces of " << nodes[i].path;
            }
        }
    };

    // Writes the same nodes once per row and expects the same contents back, whatever the
    // compression of the blocks and of the blob and wherever the blob lies.
    TEST_F(ArchiveStorageReaderTest, KolviFSRoundTripsForEveryCompressionAndLayout)
    {
        struct Case
        {
            const char* name;
            // Compression numbers, used for blocks and blob alike: 0 stored, 1 LZMA, 2 LZ4, 3
            // LZ4HC.
            uint32_t blocks;
            bool streamed;
            uint32_t blob;
            bool blobAtEnd;
        };
        const Case cases[] = {
            {"stored", 0, false, 0, false},         {"lz4", 2, false, 0, false},
            {"lz4hc blob-lz4", 3, false, 2, false}, {"lzma blob-lzma", 1, false, 1, false},
            {"lzma streamed", 1, true, 0, true},    {"lz4 blob-lz4hc at end", 2, false, 3, true},
        };
        const std::vector<ArchiveWriterNode> nodes = SampleNodes();
        for (const Case& c : cases)
        {
            ArchiveWriterOptions options;
            options.blockCompression = c.blocks;
            options.streamedBlocks = c.streamed;
            options.blobCompression = c.blob;
            options.blobAtEnd = c.blobAtEnd;
            // Blocks of 32 KiB are smaller than the first sample node, so whole-node reads have to
            // join several blocks.
            options.blockSize = 32 * 1024;
            std::vector<uint8_t> bytes;
            ASSERT_TRUE(WriteKolviFSArchive(nodes, options, bytes)) << c.name;
            // -2 is none of the results an open gives in these tests, so a result left unset would
            // show up as a failure.
            int result = -2;
            ArchiveStorageReader* reader = OpenReader(Write("a.bundle", bytes), &result);
            ASSERT_EQ(result, 0) << c.name;
            EXPECT_EQ(std::string(reader->GetHeader().signature.c_str()), "KolviFS");
            // The total size in the header counts the whole file, blob included, also when the
            // blob is at the end.
            EXPECT_EQ(reader->GetHeader().totalSize, bytes.size());
            EXPECT_TRUE(reader->IsDirectoryKnown());
            // The 16 hash bytes are the first thing in the blob, ahead of the block count, so this
            // also shows that the blob was located and decoded correctly.
            EXPECT_EQ(reader->GetHash()[0], 0xA0);
            ExpectNodesReadBack(*reader, nodes, c.name);
            // Released before the next row writes a.bundle again under the same name.
            reader->Release();
        }
    }

    // An archive written with webSignature but in the version 6 layout must open as the current
    // form and not as the old web form.
    TEST_F(ArchiveStorageReaderTest, OldSignatureWithVersion6IsTheCurrentForm)
    {
        const std::vector<ArchiveWriterNode> nodes = SampleNodes();
        ArchiveWriterOptions options;
        options.webSignature = true;
        options.blobCompression = 2;
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(WriteKolviFSArchive(nodes, options, bytes));
        ArchiveStorageReader* reader = OpenReader(Write("web6.bundle", bytes));
        ASSERT_NE(reader, nullptr);
        // The open reader reports the current signature although the file was written with the
        // other one; bit 0x100 of the flags is set in this case.
        EXPECT_EQ(std::string(reader->GetHeader().signature.c_str()), "KolviFS");
        EXPECT_EQ(reader->GetHeader().flags & 0x100u, 0x100u);
        ExpectNodesReadBack(*reader, nodes, "web signature");
        reader->Release();
    }

    // Without a directory the node list is empty, yet the directory counts as known: there is
    // nothing left to discover by reading, unlike the "KolviWeb" form, where it stays unknown
    // until data is read.
    TEST_F(ArchiveStorageReaderTest, WithoutDirectoryFlagThereAreNoNodes)
    {
        ArchiveWriterOptions options;
        options.directory = false;
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(WriteKolviFSArchive(SampleNodes(), options, bytes));
        ArchiveStorageReader* reader = OpenReader(Write("nodir.bundle", bytes));
        ASSERT_NE(reader, nullptr);
        EXPECT_TRUE(reader->GetNodes().empty());
        EXPECT_TRUE(reader->IsDirectoryKnown());
        // The data remains readable by plain offset. Position 70000 has to deliver the first bytes
        // of the run made with seed 2, which no node points to here.
        EXPECT_EQ(ReadRange(*reader, 70000, 5), SampleBytes(5, 2));
        reader->Release();
    }

    // Covers versions 1 to 5 of the two old forms. Raw archives know their nodes once open; web
    // archives learn them from the first decoded bytes.
    TEST_F(ArchiveStorageReaderTest, OldFormsReadTheirNodesAndNameSerializedFiles)
    {
        // The last field is the flags value expected for the name, compared in
        // ExpectNodesReadBack. "level0", ".assets" and ".sharedAssets" get 4, ".resS" gets 0, and
        // so does ".ASSETS", so the ending is case-sensitive. "dir.v2" puts a dot into a directory
        // name as well.
        std::vector<ArchiveWriterNode> nodes = {{"level0", SampleBytes(3000, 5), 4},
                                                {"data.assets", SampleBytes(100, 6), 4},
                                                {"x/sharedassets0.sharedAssets", SampleBytes(10, 7), 4},
                                                {"movie.resS", SampleBytes(20000, 8), 0},
                                                {"dir.v2/file.ASSETS", SampleBytes(1, 9), 0}};
        for (uint32_t version : {1u, 2u, 3u, 4u, 5u})
        {
            std::vector<uint8_t> raw, web;
            ASSERT_TRUE(WriteKolviRawArchive(nodes, version, raw));
            ASSERT_TRUE(WriteKolviWebArchive(nodes, version, web));

            ArchiveStorageReader* reader = OpenReader(Write("raw.kolvifs", raw));
            ASSERT_NE(reader, nullptr) << version;
            EXPECT_EQ(std::string(reader->GetHeader().signature.c_str()), "KolviRaw");
            EXPECT_TRUE(reader->IsDirectoryKnown());
            ASSERT_EQ(reader->GetBlocks().size(), 1u);
            // 0x40 is the streamed bit with compression type 0 below it: the raw form is presented
            // as one stored, streamed block.
            EXPECT_EQ(reader->GetBlocks()[0].flags, 0x40);
            ExpectNodesReadBack(*reader, nodes, "raw");
            reader->Release();

            reader = OpenReader(Write("web.kolvifs", web));
            ASSERT_NE(reader, nullptr) << version;
            EXPECT_EQ(std::string(reader->GetHeader().signature.c_str()), "KolviWeb");
            // In the web form the directory lies inside the compressed stream, so opening alone
            // yields no nodes. Code that lists nodes has to read from the start first and then ask
            // again.
            EXPECT_FALSE(reader->IsDirectoryKnown());
            EXPECT_TRUE(reader->GetNodes().empty());
            // Streamed bit 0x40 plus type 1, LZMA.
            EXPECT_EQ(reader->GetBlocks()[0].flags, 0x41);
            // The directory is found in the first bytes read, here in two small pieces.
            EXPECT_EQ(ReadRange(*reader, 0, 10).size(), 10u);
            // Ten bytes are too few to hold the directory. The next read continues at 10, so bytes
            // 0 to 209 have gone by in order when the directory must be known.
            EXPECT_FALSE(reader->IsDirectoryKnown());
            EXPECT_EQ(ReadRange(*reader, 10, 200).size(), 200u);
            EXPECT_TRUE(reader->IsDirectoryKnown());
            // Nodes can be compared only now; before the two reads above the list was empty and
            // the size check would fail.
            ExpectNodesReadBack(*reader, nodes, "web");
            reader->Release();
        }
    }

    // Runs the indexed "KolviArchive" form with stored, LZ4 and streamed LZMA blocks, then with no
    // blocks at all.
    TEST_F(ArchiveStorageReaderTest, IndexedOldFormReadsItsBlocks)
    {
        const std::vector<ArchiveWriterNode> nodes = SampleNodes();
        for (uint32_t compression : {0u, 2u, 1u})
        {
            ArchiveWriterOptions options;
            options.blockCompression = compression;
            options.streamedBlocks = compression == 1;
            // 40000 is not a power of two, so block borders fall at 40000, 80000 and so on, and a
            // lookup that relied on shifting or masking offsets would go wrong.
            options.blockSize = 40000;
            std::vector<uint8_t> bytes;
            ASSERT_TRUE(WriteKolviArchiveForm(nodes, options, bytes));
            ArchiveStorageReader* reader = OpenReader(Write("old.archive", bytes));
            ASSERT_NE(reader, nullptr);
            EXPECT_EQ(reader->GetHeader().flags, 0x40u);
            ExpectNodesReadBack(*reader, nodes, "indexed");
            reader->Release();
        }
        // No blocks: the nodes alone.
        std::vector<uint8_t> empty;
        // One empty node produces no data, hence no block. Opening still has to succeed and list
        // the node.
        ASSERT_TRUE(WriteKolviArchiveForm({{"a", {}, 0}}, ArchiveWriterOptions(), empty));
        ArchiveStorageReader* reader = OpenReader(Write("empty.archive", empty));
        ASSERT_NE(reader, nullptr);
        EXPECT_EQ(reader->GetNodes().size(), 1u);
        EXPECT_TRUE(reader->GetBlocks().empty());
        uint64_t got = 0;
        uint8_t byte;
        // With no blocks, offset 0 is already past the end, so even a single byte is a failed read
        // and not a short one.
        EXPECT_FALSE(reader->Read(0, 1, &byte, &got));
        reader->Release();
    }

    // Overwrites four bytes in place, most significant first: 0x45 becomes 00 00 00 45. The vector
    // is not grown, so at + 4 must lie within it.
    void PutBE32(std::vector<uint8_t>& bytes, size_t at, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = uint8_t(v >> (24 - 8 * i));
    }
    // Stores the high half first, which makes the eight bytes one big-endian number; at + 8 must
    // lie within the vector.
    void PutBE64(std::vector<uint8_t>& bytes, size_t at, uint64_t v)
    {
        PutBE32(bytes, at, uint32_t(v >> 32));
        PutBE32(bytes, at + 4, uint32_t(v));
    }
    // Positions inside a "KolviFS" archive written with the default versions.
    const size_t kVersionAt = 8;
    // 8 bytes of signature with its terminator, 4 of version, then 6 and 12 for the two version
    // strings with theirs, which gives 30. Other version strings would move this and the constants
    // derived from it.
    const size_t kTotalSizeAt = 8 + 4 + 6 + 12;
    const size_t kBlobCompressedAt = kTotalSizeAt + 8;
    const size_t kBlobUncompressedAt = kBlobCompressedAt + 4;
    const size_t kFlagsAt = kBlobUncompressedAt + 4;
    // Comes to 50: total size at 30, stored blob size at 38, decoded blob size at 42, flags at 46.
    const size_t kHeaderLength = kFlagsAt + 4;
    // The blob starts right behind the header at 50 and opens with the 16-byte hash, so the count
    // is at 66 and the first block record at 70. This holds only while the blob is stored
    // uncompressed and not placed at the end.
    const size_t kBlockCountAt = kHeaderLength + 16;
    const size_t kFirstBlockAt = kBlockCountAt + 4;

    // Patches one aspect of a good archive per row and checks both the result of the open and
    // whether an error was logged.
    TEST_F(ArchiveStorageReaderTest, DamagedHeadersGiveTheirResults)
    {
        ArchiveWriterOptions options;
        options.blockSize = 16 * 1024;
        std::vector<uint8_t> good;
        ASSERT_TRUE(WriteKolviFSArchive(SampleNodes(), options, good));
        // Read back from the archive and not computed, so the position of the node count stays
        // right if the sample nodes change. The top byte is widened to uint32_t first because
        // shifting it by 24 as an int could run into the sign bit.
        const uint32_t blockCount = (uint32_t(good[kBlockCountAt]) << 24) | (good[kBlockCountAt + 1] << 16) |
                                    (good[kBlockCountAt + 2] << 8) | good[kBlockCountAt + 3];
        // A block record takes 10 bytes: 4 for the decoded size, 4 for the stored size and 2 for
        // the flags. The node count follows the last record, so 5 blocks would put it at 70 + 50 =
        // 120.
        const size_t nodeCountAt = kFirstBlockAt + blockCount * 10;

        struct Case
        {
            const char* name;
            std::function<void(std::vector<uint8_t>&)> mutate;
            int expected;
        };
        // The rows separate two kinds of failure. A field with an unacceptable value, such as
        // version 7, gives -1; a field that sends the reader beyond the bytes it has, such as a
        // huge block count, gives 1. Two rows expect 0, because an unusual version or a too large
        // decoded size does not stop the open.
        const Case cases[] = {
            {"unknown signature", [](auto& b) { b[0] = 'X'; }, -1},
            {"version 7", [](auto& b) { PutBE32(b, kVersionAt, 7); }, -1},
            {"version 0", [](auto& b) { PutBE32(b, kVersionAt, 0); }, 0},
            {"blob bigger decoded than stored is fine", [](auto& b) { PutBE32(b, kBlobUncompressedAt, 0x7FFFFFFF); },
             0},
            {"blob smaller decoded than stored", [](auto& b) { PutBE32(b, kBlobCompressedAt, 0x7FFFFFFF); }, -1},
            {"blob at the end, total size 0",
             [](auto& b)
             {
                 // 0x80 marks the blob as lying at the end and 0x40 is kept from the ordinary
                 // flags. The blob is then looked for relative to the total size, which is why
                 // that field is patched as well.
                 PutBE32(b, kFlagsAt, 0xC0);
                 PutBE64(b, kTotalSizeAt, 0);
             },
             1},
            {"blob at the end past the file",
             [](auto& b)
             {
                 PutBE32(b, kFlagsAt, 0xC0);
                 PutBE64(b, kTotalSizeAt, ~0ull);
             },
             1},
            {"blob type unsupported", [](auto& b) { PutBE32(b, kFlagsAt, 0x45); }, -1},
            {"stored blob claimed compressed", [](auto& b) { PutBE32(b, kFlagsAt, 0x42); }, 1},
            {"block count beyond the file", [](auto& b) { PutBE32(b, kBlockCountAt, 0xFFFFFFFF); }, 1},
            {"node count beyond the file", [=](auto& b) { PutBE32(b, nodeCountAt, 0x10000000); }, 1},
            {"empty file", [](auto& b) { b.clear(); }, 1},
            {"signature only", [](auto& b) { b.resize(8); }, 1},
            {"old indexed signature, nothing behind",
             [](auto& b) {
                 // The signature with its terminator takes 13 bytes, so the file ends exactly
                 // where the header position should follow.
                 b.assign({'K', 'o', 'l', 'v', 'i', 'A', 'r', 'c', 'h', 'i', 'v', 'e', 0});
             },
             1},
        };
        ErrorCapture capture;
        for (const Case& c : cases)
        {
            std::vector<uint8_t> bytes = good;
            c.mutate(bytes);
            // The captured errors are shared by all rows, so without clearing them a message from
            // one row would count against the next.
            CapturedErrors().clear();
            int result = -2;
            ArchiveStorageReader* reader = OpenReader(Write("bad.bundle", bytes), &result);
            EXPECT_EQ(result, c.expected) << c.name;
            if (c.expected == -1)
            {
                ASSERT_FALSE(capture.Errors().empty()) << c.name;
                // Only -1 comes with a log message. A read error, result 1, has to stay silent, as
                // has a successful open.
                EXPECT_EQ(capture.Errors().back(), "Unable to read header from archive file: " + Path("bad.bundle"))
                    << c.name;
            }
            else
            {
                EXPECT_TRUE(capture.Errors().empty()) << c.name;
            }
            if (reader)
                reader->Release();
        }
    }

    // Complements the total-size-0 row above with a blob of size 0, so that the position worked
    // out for it is exactly 0 and not below it.
    TEST_F(ArchiveStorageReaderTest, BlobAtTheEndOfAnArchiveOfTotalSizeZeroIsAReadError)
    {
        // Empty version strings and an empty stored blob: read from position 0, the bytes of
        // the header itself would pass for a hash and a count of 0 blocks.
        std::vector<uint8_t> bytes = {'K', 'o', 'l', 'v', 'i', 'F', 'S', 0, 0, 0, 0, 6, 0, 0};
        // Room for the total size (8), the stored and decoded blob sizes (4 each) and the flags
        // (4), all zero until the flags are set.
        bytes.resize(bytes.size() + 8 + 4 + 4 + 4, 0);
        // The flags are the last four bytes so far; 0x80 places the blob at the end.
        PutBE32(bytes, bytes.size() - 4, 0x80);
        // Bytes behind the header rule out a file that is merely too short as the reason for the
        // error.
        bytes.resize(bytes.size() + 64, 0);
        ErrorCapture capture;
        int result = -2;
        ArchiveStorageReader* reader = OpenReader(Write("zero.bundle", bytes), &result);
        EXPECT_EQ(result, 1);
        EXPECT_EQ(reader, nullptr);
        EXPECT_TRUE(capture.Errors().empty());
        if (reader)
            reader->Release();
    }

    // Cuts a good archive at each length from 0 up to one byte short of the end of the blob, with
    // the blob stored, LZ4 and LZMA, and expects the open to fail each time.
    TEST_F(ArchiveStorageReaderTest, EveryTruncationOfHeaderAndBlobIsAReadError)
    {
        for (uint32_t blob : {0u, 2u, 1u})
        {
            ArchiveWriterOptions options;
            options.blobCompression = blob;
            std::vector<uint8_t> good;
            ASSERT_TRUE(
                WriteKolviFSArchive({{"level0", SampleBytes(70000, 1), 4}, {"a/b.resource", {}, 0}}, options, good));
            // The stored size, not the decoded one, tells how far the blob reaches in the file,
            // which matters for the two compressed runs.
            const uint32_t stored = (uint32_t(good[kBlobCompressedAt]) << 24) | (good[kBlobCompressedAt + 1] << 16) |
                                    (good[kBlobCompressedAt + 2] << 8) | good[kBlobCompressedAt + 3];
            ErrorCapture capture;
            for (size_t length = 0; length < kHeaderLength + stored; ++length)
            {
                std::vector<uint8_t> bytes(good.begin(), good.begin() + length);
                int result = -2;
                ArchiveStorageReader* reader = OpenReader(Write("cut.bundle", bytes), &result);
                // A cut signature reads as another, unknown signature; every later cut is short.
                const int expected = (length >= 1 && length < 7) ? -1 : 1;
                ASSERT_EQ(result, expected) << "blob " << blob << " cut at " << length;
                ASSERT_EQ(reader, nullptr);
            }
            // One message for each length from 1 to 6. The capture is created inside the loop over
            // blob types, so the count starts afresh for each.
            EXPECT_EQ(capture.Errors().size(), 6u);
            // Cut inside the block data: the archive opens, reads come back short.
            std::vector<uint8_t> bytes(good.begin(), good.begin() + kHeaderLength + stored + 1000);
            // The header and the blob are whole and 1000 bytes of block data follow, so opening
            // needs nothing that was cut off.
            ArchiveStorageReader* reader = OpenReader(Write("cut.bundle", bytes));
            ASSERT_NE(reader, nullptr);
            bool ok = false;
            // Running out of file is a success with fewer bytes, so callers must look at the count
            // as well as at the answer.
            EXPECT_LT(ReadRange(*reader, 0, 70000, &ok).size(), 70000u);
            EXPECT_TRUE(ok);
            reader->Release();
        }
    }

    TEST_F(ArchiveStorageReaderTest, DamagedOldFormsGiveTheirResults)
    {
        const std::vector<ArchiveWriterNode> nodes = {{"level0", SampleBytes(100, 1), 4}};
        std::vector<uint8_t> web, indexed;
        ASSERT_TRUE(WriteKolviWebArchive(nodes, 3, web));
        ASSERT_TRUE(WriteKolviArchiveForm(nodes, ArchiveWriterOptions(), indexed));
        // "KolviWeb" v3: signature 9, version 4, two strings 18, unused 4, header size 4, lower 4.
        const size_t lowerAt = 9 + 4 + 18 + 4 + 4;
        const size_t pairAt = lowerAt + 8;
        struct Case
        {
            const char* name;
            // Each row damages a copy of one of the two good archives, so a mutation cannot leak
            // into another row.
            const std::vector<uint8_t>* base;
            std::function<void(std::vector<uint8_t>&)> mutate;
            int expected;
        };
        const Case cases[] = {
            {"web lower count above pair count", &web, [](auto& b) { PutBE32(b, lowerAt, 2); }, 1},
            {"web pair count beyond file", &web,
             [](auto& b)
             {
                 // The lower count is set to 0 as well; otherwise the row could not be told from
                 // the check of one count against the other.
                 PutBE32(b, lowerAt + 4, 0x40000000);
                 PutBE32(b, lowerAt, 0);
             },
             1},
            {"web header size past the file", &web, [](auto& b) { PutBE32(b, lowerAt - 4, 0x7FFFFFF0); }, 1},
            {"web no pairs", &web,
             [](auto& b)
             {
                 PutBE32(b, lowerAt + 4, 0);
                 PutBE32(b, lowerAt, 0);
             },
             0},
            {"indexed version 4", &indexed, [](auto& b) { PutBE32(b, 21, 4); }, -1},
            {"indexed header position past the file", &indexed, [](auto& b) { PutBE64(b, 13, 1u << 30); }, 1},
            {"indexed cut", &indexed, [](auto& b) { b.resize(60); }, 1},
        };
        ErrorCapture capture;
        for (const Case& c : cases)
        {
            std::vector<uint8_t> bytes = *c.base;
            c.mutate(bytes);
            int result = -2;
            ArchiveStorageReader* reader = OpenReader(Write("old.bin", bytes), &result);
            EXPECT_EQ(result, c.expected) << c.name;
            if (reader)
                reader->Release();
        }
        // A stream whose stored size is 8 keeps it and skips nothing.
        std::vector<uint8_t> small = web;
        // pairAt is where the first pair keeps its stored size. The reader normally leaves 8 bytes
        // of the stream out of the block's size; with exactly 8, doing so would leave nothing.
        PutBE32(small, pairAt, 8);
        ArchiveStorageReader* reader = OpenReader(Write("small.bin", small));
        ASSERT_NE(reader, nullptr);
        EXPECT_EQ(reader->GetBlocks()[0].compressedSize, 8u);
        reader->Release();
        reader = OpenReader(Write("web.bin", web));
        ASSERT_NE(reader, nullptr);
        // For an ordinary stream the reported size is the one in the file less 8, so adding 8 must
        // give the file's number back.
        EXPECT_EQ(reader->GetBlocks()[0].compressedSize + 8,
                  (uint32_t(web[pairAt]) << 24 | web[pairAt + 1] << 16 | web[pairAt + 2] << 8 | web[pairAt + 3]));
        reader->Release();
    }

    // Here the archives open without trouble and only the first block record is false, so the
    // damage has to be caught, or tolerated, at read time.
    TEST_F(ArchiveStorageReaderTest, LyingBlockTablesFailReadsWithoutReadingOutside)
    {
        ArchiveWriterOptions options;
        options.blockSize = 16 * 1024;
        std::vector<uint8_t> good;
        ASSERT_TRUE(WriteKolviFSArchive(SampleNodes(), options, good));
        const size_t firstBlock = kFirstBlockAt;
        const std::vector<uint8_t> first = SampleNodes()[0].data;
        struct Case
        {
            const char* name;
            std::function<void(std::vector<uint8_t>&)> mutate;
            bool readOk;      // what Read answers for the first 20000 bytes
            size_t bytesRead; // when it answers true
            size_t errors;
            // A false decoded size moves the offsets of the later blocks, and a false stored size
            // moves their place in the file. In both cases the check of a later block below would
            // have no meaning.
            bool laterBlocksMove; // the lie shifts where later blocks are
        };
        // Offsets in the first record: decoded size at +0, stored size at +4, and the low byte of
        // the flags at +9 with the type in its lower bits. 0x42 is therefore LZ4 with the streamed
        // bit. The block marked stored still delivers 20000 bytes; only their number is compared,
        // since the bytes are no longer decoded.
        const Case cases[] = {
            {"decoded size too large", [=](auto& b) { PutBE32(b, firstBlock, 0x7FFFFFF0); }, false, 0, 0, true},
            {"stored size beyond the file", [=](auto& b) { PutBE32(b, firstBlock + 4, 0x7FFFFFF0); }, true, 0, 0, true},
            {"compression type 4", [=](auto& b) { b[firstBlock + 9] = 4; }, false, 0, 1, false},
            {"compression type 63", [=](auto& b) { b[firstBlock + 9] = 63; }, false, 0, 1, false},
            {"lz4 block marked lzma", [=](auto& b) { b[firstBlock + 9] = 1; }, false, 0, 0, false},
            {"lz4 block marked streamed", [=](auto& b) { b[firstBlock + 9] = 0x42; }, false, 0, 0, false},
            {"lz4 block marked stored", [=](auto& b) { b[firstBlock + 9] = 0; }, true, 20000, 0, false},
        };
        ErrorCapture capture;
        for (const Case& c : cases)
        {
            std::vector<uint8_t> bytes = good;
            c.mutate(bytes);
            CapturedErrors().clear();
            ArchiveStorageReader* reader = OpenReader(Write("lie.bundle", bytes));
            ASSERT_NE(reader, nullptr) << c.name;
            // 20000 bytes cover the whole first block of 16384 and 3616 bytes of the second, while
            // 100 bytes need only part of the first. Both ways of reading must give the same
            // answer.
            for (uint64_t size : {20000ull, 100ull})
            {
                bool ok = false;
                std::vector<uint8_t> got = ReadRange(*reader, 0, size, &ok);
                EXPECT_EQ(ok, c.readOk) << c.name;
                if (ok && size == 20000)
                {
                    EXPECT_EQ(got.size(), c.bytesRead) << c.name;
                }
            }
            // Both reads meet the bad block and log again, hence twice the number in the row. A
            // failure is reported anew and not remembered.
            EXPECT_EQ(capture.Errors().size(), c.errors * 2) << c.name;
            // A failed fill leaves nothing cached; the next block still reads.
            if (!c.laterBlocksMove)
            {
                // 49152 is 3 * 16384, the start of the fourth block, whose record was left alone.
                EXPECT_EQ(ReadRange(*reader, 49152, 100),
                          std::vector<uint8_t>(first.begin() + 49152, first.begin() + 49252))
                    << c.name;
            }
            reader->Release();
        }
        // Corrupt compressed bytes fail the read.
        std::vector<uint8_t> bytes = good;
        const uint32_t blobStored = (uint32_t(good[kBlobCompressedAt]) << 24) | (good[kBlobCompressedAt + 1] << 16) |
                                    (good[kBlobCompressedAt + 2] << 8) | good[kBlobCompressedAt + 3];
        // With the blob directly behind the header, block data begins where the blob ends.
        const size_t dataStart = kHeaderLength + blobStored;
        for (size_t i = 0; i < 64; ++i)
            bytes[dataStart + i] = 0xFF;
        ArchiveStorageReader* reader = OpenReader(Write("corrupt.bundle", bytes));
        ASSERT_NE(reader, nullptr);
        // Starts as true so that the check below passes only if the read itself reports the
        // failure.
        bool ok = true;
        ReadRange(*reader, 0, 1000, &ok);
        EXPECT_FALSE(ok);
        reader->Release();
    }

    TEST_F(ArchiveStorageReaderTest, ReadsOverManyWholeBlocksEndAtTheFirstMissingOrBadBlock)
    {
        // Reads that cover many whole compressed blocks fetch their stored bytes together; what
        // they deliver must not differ from block-by-block reads.
        const uint32_t blockSize = 4096;
        const uint32_t blockCount = 40;
        const uint32_t cutBlock = 20;
        ArchiveWriterOptions options;
        options.blockSize = blockSize;
        options.blockCompression = 2;
        const std::vector<ArchiveWriterNode> nodes = {{"n", SampleBytes(blockCount * blockSize, 9), 0}};
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(WriteKolviFSArchive(nodes, options, bytes));
        const std::vector<uint8_t>& data = nodes[0].data;

        ArchiveStorageReader* reader = OpenReader(Write("runs.bundle", bytes));
        ASSERT_NE(reader, nullptr);
        ASSERT_EQ(reader->GetBlocks().size(), blockCount);
        EXPECT_EQ(ReadRange(*reader, 0, data.size()), data);
        // Starts and ends on block borders: blocks 1 to 7, bytes 4096 to 32767.
        EXPECT_EQ(ReadRange(*reader, blockSize, 7 * blockSize),
                  std::vector<uint8_t>(data.begin() + blockSize, data.begin() + 8 * blockSize));
        // Blocks lie one after another in the file, so the stored sizes of blocks 0 to 19 added to
        // the start of the data give the place of block 20.
        uint64_t cutAt = reader->GetDataStart();
        for (uint32_t b = 0; b < cutBlock; ++b)
            cutAt += reader->GetBlocks()[b].compressedSize;
        // Copied out while the reader still exists; its block list must not be used after Release.
        const uint32_t cutBlockStored = reader->GetBlocks()[cutBlock].compressedSize;
        reader->Release();

        // The same archive in a memory file (no plain file to read from) reads the same.
        uint8_t* copy = static_cast<uint8_t*>(KOLVI_MALLOC(kMemFile, bytes.size()));
        memcpy(copy, bytes.data(), bytes.size());
        FileSystemEntry memoryEntry;
        CreateMemoryFileEntry(memoryEntry, kMemFile, kFileModeRead, copy, bytes.size(), true);
        ArchiveStorageReader* inMemory = KOLVI_NEW(ArchiveStorageReader, kMemFile)(kMemFile);
        ASSERT_EQ(inMemory->Open(memoryEntry, 0, false, false), 0);
        EXPECT_EQ(ReadRange(*inMemory, 0, data.size()), data);
        inMemory->Release();

        struct Case
        {
            const char* name;
            bool cut; // else the block's first bytes are damaged
            bool readOk;
        };
        const Case cases[] = {{"file ends inside a block", true, true}, {"damaged block", false, false}};
        for (const Case& c : cases)
        {
            std::vector<uint8_t> damaged = bytes;
            if (c.cut)
                damaged.resize(size_t(cutAt + cutBlockStored / 2));
            else
                memset(damaged.data() + cutAt, 0xFF, 16);
            ArchiveStorageReader* other = OpenReader(Write("damaged.bundle", damaged));
            ASSERT_NE(other, nullptr) << c.name;
            // Set to the opposite of the expected answer, so an untouched flag fails the check.
            bool ok = !c.readOk;
            std::vector<uint8_t> got = ReadRange(*other, 0, data.size(), &ok);
            EXPECT_EQ(ok, c.readOk) << c.name;
            if (c.readOk)
            {
                EXPECT_EQ(got, std::vector<uint8_t>(data.begin(), data.begin() + cutBlock * blockSize)) << c.name;
            }
            // The blocks before the bad one still read.
            EXPECT_EQ(ReadRange(*other, 0, cutBlock * blockSize),
                      std::vector<uint8_t>(data.begin(), data.begin() + cutBlock * blockSize))
                << c.name;
            other->Release();
        }
    }

    // 3500 bytes in blocks of 1000 make three full blocks and a last one of 500, which puts the
    // interesting borders at 1000, 3000 and 3500.
    TEST_F(ArchiveStorageReaderTest, BlockLookupAndReadsAtTheEdges)
    {
        ArchiveWriterOptions options;
        options.blockSize = 1000;
        options.blockCompression = 0;
        std::vector<ArchiveWriterNode> nodes = {{"n", SampleBytes(3500, 1), 0}};
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(WriteKolviFSArchive(nodes, options, bytes));
        ArchiveStorageReader* reader = OpenReader(Write("edges.bundle", bytes));
        ASSERT_NE(reader, nullptr);
        // Pairs of an offset and the block holding it, -1 for none. A border belongs to the block
        // that starts there, so 999 is in block 0 and 1000 in block 1. 3499 is the last valid
        // offset, and ~0ull checks that the lookup does not wrap.
        const std::pair<uint64_t, int> lookups[] = {{0, 0},    {999, 0},  {1000, 1},  {2999, 2},
                                                    {3000, 3}, {3499, 3}, {3500, -1}, {~0ull, -1}};
        for (auto& l : lookups)
        {
            uint32_t index = 77;
            EXPECT_EQ(reader->FindBlockIndex(l.first, index), l.second >= 0) << l.first;
            if (l.second >= 0)
            {
                EXPECT_EQ(index, uint32_t(l.second)) << l.first;
            }
        }
        bool ok = true;
        // Starting at the end is a failure, while the next read starts inside the data at 3400,
        // asks for 500 and gets the remaining 100 with a true answer.
        ReadRange(*reader, 3500, 1, &ok);
        EXPECT_FALSE(ok);
        std::vector<uint8_t> tail = ReadRange(*reader, 3400, 500, &ok);
        EXPECT_TRUE(ok);
        EXPECT_EQ(tail, std::vector<uint8_t>(nodes[0].data.begin() + 3400, nodes[0].data.end()));
        std::vector<uint8_t> whole = ReadRange(*reader, 1000, 1000);
        EXPECT_EQ(whole, std::vector<uint8_t>(nodes[0].data.begin() + 1000, nodes[0].data.begin() + 2000));

        // Stored blocks have a plain location in the file.
        core::string path;
        uint64_t offset = 0, size = 0;
        // The node spans four stored blocks that lie back to back in the file, so one offset and
        // size describe it whole.
        ASSERT_TRUE(reader->GetPhysicalRange(reader->GetNodes()[0], path, offset, size));
        EXPECT_EQ(std::string(path.c_str()), Path("edges.bundle"));
        EXPECT_EQ(size, 3500u);
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + offset, bytes.begin() + offset + size), nodes[0].data);
        reader->Release();

        options.blockCompression = 2;
        ASSERT_TRUE(WriteKolviFSArchive(nodes, options, bytes));
        reader = OpenReader(Write("edges.bundle", bytes));
        ASSERT_NE(reader, nullptr);
        // Compressed bytes in the file are not the node's contents, so no range may be handed out;
        // callers have to read through the reader.
        EXPECT_FALSE(reader->GetPhysicalRange(reader->GetNodes()[0], path, offset, size));
        reader->Release();
    }

    TEST_F(ArchiveStorageReaderTest, BlockWithEqualSizesIsCopiedWhateverItsType)
    {
        ArchiveWriterOptions options;
        options.blockCompression = 0;
        options.blockSize = 4096;
        std::vector<ArchiveWriterNode> nodes = {{"n", SampleBytes(4096, 3), 0}};
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(WriteKolviFSArchive(nodes, options, bytes));
        // Offset 9 is the low byte of the block's flags. Stored and decoded size stay 4096 each,
        // and these equal sizes decide that the block is copied, before its type matters.
        bytes[kFirstBlockAt + 9] = 1; // marked LZMA
        ArchiveStorageReader* reader = OpenReader(Write("equal.bundle", bytes));
        ASSERT_NE(reader, nullptr);
        EXPECT_EQ(ReadRange(*reader, 0, 4096), nodes[0].data);
        // A small read inside the block takes part of it and must treat the false type in the same
        // way as the whole-block read.
        EXPECT_EQ(ReadRange(*reader, 100, 10),
                  std::vector<uint8_t>(nodes[0].data.begin() + 100, nodes[0].data.begin() + 110));
        reader->Release();
    }

    // Follows the cache and the file use count together: the cached block lives as long as the
    // file is in use and goes with the last ReleaseFile.
    TEST_F(ArchiveStorageReaderTest, OneReaderReusesOneCacheEntryAndFileUseIsCounted)
    {
        ArchiveWriterOptions options;
        options.blockSize = 8192;
        const std::vector<ArchiveWriterNode> nodes = SampleNodes();
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(WriteKolviFSArchive(nodes, options, bytes));
        ArchiveStorageReader* reader = OpenReader(Write("cache.bundle", bytes), nullptr, true);
        ASSERT_NE(reader, nullptr);
        EXPECT_EQ(reader->GetOpenCount(), 1);
        // Seven reads at 5, 9005 and so on up to 54005 fall into seven different blocks of 8192
        // bytes. One entry afterwards means it was refilled and not joined by others.
        for (uint64_t at = 5; at < 60000; at += 9000)
            EXPECT_EQ(ReadRange(*reader, at, 10),
                      std::vector<uint8_t>(nodes[0].data.begin() + at, nodes[0].data.begin() + at + 10));
        EXPECT_EQ(reader->GetCacheEntryCount(), 1u);
        EXPECT_TRUE(reader->AcquireFile(true));
        EXPECT_EQ(reader->GetOpenCount(), 2);
        reader->ReleaseFile();
        // One use remains after the first ReleaseFile, so the entry has to stay; it is dropped
        // when the count reaches 0 below.
        EXPECT_EQ(reader->GetCacheEntryCount(), 1u);
        reader->ReleaseFile();
        EXPECT_EQ(reader->GetOpenCount(), 0);
        EXPECT_EQ(reader->GetCacheEntryCount(), 0u);
        // Taking the file again after the count was 0 must make reads work as before, with the
        // block decoded afresh.
        EXPECT_TRUE(reader->AcquireFile(true));
        EXPECT_EQ(ReadRange(*reader, 17, 3),
                  std::vector<uint8_t>(nodes[0].data.begin() + 17, nodes[0].data.begin() + 20));
        reader->ReleaseFile();
        reader->Release();

        ErrorCapture capture;
        int result = 0;
        EXPECT_EQ(OpenReader(Path("missing.bundle"), &result), nullptr);
        // A file that cannot be opened shares the result -1 with a rejected header, and only the
        // message tells them apart.
        EXPECT_EQ(result, -1);
        ASSERT_EQ(capture.Errors().size(), 1u);
        EXPECT_EQ(capture.Errors()[0], "Unable to open archive file: " + Path("missing.bundle"));
    }

    // Four threads read random ranges from one reader at once, first over LZ4 blocks and then over
    // streamed LZMA, and compare each result with the source data.
    TEST_F(ArchiveStorageReaderTest, ThreadsShareDecodedBlocks)
    {
        for (uint32_t compression : {2u, 1u})
        {
            ArchiveWriterOptions options;
            options.blockSize = 16 * 1024;
            options.blockCompression = compression;
            options.streamedBlocks = compression == 1;
            const std::vector<ArchiveWriterNode> nodes = SampleNodes();
            std::vector<uint8_t> bytes;
            ASSERT_TRUE(WriteKolviFSArchive(nodes, options, bytes));
            ArchiveStorageReader* reader = OpenReader(Write("threads.bundle", bytes));
            ASSERT_NE(reader, nullptr);
            const std::vector<uint8_t>& expected = nodes[0].data;
            // The threads only count failures; the comparison is made once, on the main thread,
            // after they have ended.
            std::atomic<int> mismatches{0};
            std::vector<std::thread> threads;
            for (int t = 0; t < 4; ++t)
                threads.emplace_back(
                    [&, t]
                    {
                        // Each thread has its own fixed seed, so the sequence of ranges is the
                        // same in each run although the timing is not.
                        uint32_t x = 77u + t;
                        for (int i = 0; i < 150; ++i)
                        {
                            x = x * 1103515245u + 12345u;
                            // The offset stays below the last byte, and the length, 1 to 3000, is
                            // cut to what is left. Each read can thus be filled completely, and a
                            // short count is a mismatch.
                            uint64_t at = (x >> 8) % (expected.size() - 1);
                            uint64_t n = std::min<uint64_t>(1 + (x % 3000), expected.size() - at);
                            std::vector<uint8_t> got(n);
                            uint64_t count = 0;
                            if (!reader->Read(at, n, got.data(), &count) || count != n ||
                                memcmp(got.data(), expected.data() + at, n) != 0)
                                ++mismatches;
                        }
                    });
            // All threads must have ended before the counter is judged and the reader they use is
            // released.
            for (auto& t : threads)
                t.join();
            EXPECT_EQ(mismatches.load(), 0) << compression;
            // At most one cache entry per thread reading at the same time, here 4, however many
            // blocks were touched.
            EXPECT_LE(reader->GetCacheEntryCount(), 4u);
            reader->Release();
        }
    }

} // namespace
