/*
 * Checks the stream's growth, its bounded reads and its refusal to write over given bytes, then
 * uses it to carry cooked meshes. The first tests drive MemoryStream alone with tables of sizes;
 * the last one writes a mesh into an owning stream and reads whole and damaged copies of it back
 * through streams over given bytes.
 */
#include "Modules/Physics/MemoryStream.h"

#include "platform/physics3d/Mesh.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace memory_stream_tests
{
    // Writes of these sizes in turn into a stream that starts with `initial` bytes of its
    // own; after each, the size and written length expected.
    struct GrowthCase
    {
        const char* what;
        uint32_t initial;
        // Runs in step with `sizes`: entry i there is the stream size expected after write i.
        std::vector<uint32_t> writes;
        std::vector<uint32_t> sizes;
    };

    TEST(MemoryStream, GrowsBy4096ForSmallWritesAndTwiceTheCountForLargeOnes)
    {
        // In the first case 10 bytes take the size from 0 to 4096. The 5000 that follow bring the
        // sum to 5010, past that size, so twice 5000 is added: 14096. At 4097 the growth is 8194,
        // while 4096 still adds only 4096. The empty write grows too, since 0 + 0 already reaches
        // a size of 0.
        const GrowthCase cases[] = {
            {"small then large", 0, {10, 5000}, {4096, 14096}},
            {"one past 4096 doubles", 0, {4097}, {8194}},
            {"exactly 4096 adds 4096", 0, {4096}, {4096}},
            {"reaching the size grows", 8, {8}, {4104}},
            {"staying under does not", 8, {7}, {8}},
            {"an empty write at the size grows", 0, {0}, {4096}},
        };
        for (const GrowthCase& c : cases)
        {
            MemoryStream stream(nullptr, c.initial, kMemTempAlloc);
            EXPECT_TRUE(stream.OwnsBuffer()) << c.what;
            std::vector<uint8_t> expected;
            for (size_t i = 0; i < c.writes.size(); ++i)
            {
                std::vector<uint8_t> chunk(c.writes[i]);
                // The values run on from one chunk to the next, modulo 256, so bytes lost or
                // misplaced when the buffer moves show up in the comparison.
                for (size_t b = 0; b < chunk.size(); ++b)
                    chunk[b] = uint8_t(expected.size() + b);
                EXPECT_EQ(stream.write(chunk.data(), c.writes[i]), c.writes[i]) << c.what;
                expected.insert(expected.end(), chunk.begin(), chunk.end());
                EXPECT_EQ(stream.GetSize(), c.sizes[i]) << c.what << " write " << i;
                EXPECT_EQ(stream.GetWrittenLength(), expected.size()) << c.what;
            }
            // Growth keeps what was written before it.
            if (!expected.empty())
            {
                EXPECT_EQ(std::vector<uint8_t>(stream.GetBuffer(), stream.GetBuffer() + stream.GetWrittenLength()),
                          expected)
                    << c.what;
            }
        }
    }

    TEST(MemoryStream, ReadsOverGivenBytesStopAtTheirEnd)
    {
        const uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        struct ReadCase
        {
            uint32_t count;
            uint32_t copied;
            uint32_t position;
        };
        // Each row is the count asked for, the count copied and the position after it. Of 8 bytes
        // the first read takes 6, the second gets the 2 that are left, and the last two get
        // nothing and leave the position at 8.
        const ReadCase reads[] = {{6, 6, 6}, {6, 2, 8}, {6, 0, 8}, {0, 0, 8}};
        MemoryStream stream(bytes, sizeof(bytes), kMemPhysics);
        EXPECT_FALSE(stream.OwnsBuffer());
        std::vector<uint8_t> seen;
        for (const ReadCase& r : reads)
        {
            uint8_t out[8] = {};
            EXPECT_EQ(stream.read(out, r.count), r.copied);
            EXPECT_EQ(stream.GetReadPosition(), r.position);
            seen.insert(seen.end(), out, out + r.copied);
        }
        // Joined together, the pieces must give the source once, with nothing skipped or repeated.
        EXPECT_EQ(seen, std::vector<uint8_t>(bytes, bytes + 8));
    }

    // Growing would free the caller's bytes and writing in place would change them.
    TEST(MemoryStream, AStreamOverGivenBytesRefusesWrites)
    {
        uint8_t bytes[4] = {9, 9, 9, 9};
        MemoryStream stream(bytes, sizeof(bytes), kMemPhysics);
        const uint8_t more[2] = {1, 2};
        EXPECT_EQ(stream.write(more, 2), 0u);
        EXPECT_EQ(stream.GetWrittenLength(), 0u);
        EXPECT_EQ(bytes[0], 9);
        // The same pointer shows that the stream works on the caller's bytes and did not move to a
        // buffer of its own.
        EXPECT_EQ(stream.GetBuffer(), bytes);
    }

    // The cooked-mesh reader through a stream: what arrives short or runs on is refused, and
    // a header claiming a huge mesh over a few bytes is refused without taking that memory.
    TEST(MemoryStream, CookedMeshesReadThroughAStreamOnlyWhenWhole)
    {
        std::string error;
        auto mesh = p3::CookTriangles({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {0, 1, 2}, error);
        ASSERT_TRUE(mesh) << error;
        // Starts without a buffer, so cooking output also exercises growth from nothing.
        MemoryStream cooked(nullptr, 0, kMemTempAlloc);
        mesh->write(cooked);
        const std::vector<uint8_t> good(cooked.GetBuffer(), cooked.GetBuffer() + cooked.GetWrittenLength());
        // The mesh's two ways of writing must agree, so the bytes taken from the stream can serve
        // as the reference for the damaged copies below.
        EXPECT_EQ(good, mesh->write());

        std::vector<uint8_t> longer = good;
        longer.push_back(0);
        std::vector<uint8_t> huge(good.begin(), good.begin() + 20);
        // Read with the low byte first, these four bytes make 0x00400000, which is 4,194,304,
        // while the stream holds only 20 bytes in all.
        huge[12] = 0x00, huge[13] = 0x00, huge[14] = 0x40, huge[15] = 0x00; // 4M vertices
        struct ReadCase
        {
            const char* what;
            std::vector<uint8_t> bytes;
            bool read;
        };
        // Each damaged copy differs from the good one in length or in its counts. One byte too
        // many must fail just as one too few does, so the reader has to end exactly at the end of
        // the data.
        const ReadCase cases[] = {
            {"whole", good, true},
            {"one byte short", std::vector<uint8_t>(good.begin(), good.end() - 1), false},
            {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 20), false},
            {"half a header", std::vector<uint8_t>(good.begin(), good.begin() + 10), false},
            {"one byte more", longer, false},
            {"huge counts over a header", huge, false},
        };
        for (const ReadCase& c : cases)
        {
            MemoryStream in(c.bytes.data(), uint32_t(c.bytes.size()), kMemPhysics);
            auto back = p3::ReadCookedMesh(in, error);
            // The error text is printed with a mismatch; for the rows that should fail, only the
            // null result is checked, not the wording.
            EXPECT_EQ(back != nullptr, c.read) << c.what << ": " << error;
            if (back)
            {
                EXPECT_EQ(back->indices(), mesh->indices());
            }
        }
        // The kit's makers take only their own kind.
        MemoryStream asHull(good.data(), uint32_t(good.size()), kMemPhysics);
        EXPECT_FALSE(p3::createConvexMesh(asHull, error));
        // A second stream over the same bytes, because the attempt above may have moved the first
        // one's read position.
        MemoryStream asTriangles(good.data(), uint32_t(good.size()), kMemPhysics);
        EXPECT_TRUE(p3::createTriangleMesh(asTriangles, error)) << error;
    }
} // namespace memory_stream_tests
