/*
 * Checks the bank format from both sides: what the writer produces must read back unchanged, and
 * damaged copies of a good bank must be refused with a message and no entries. The damage is done
 * at fixed byte positions, so these tests also pin down the layout and must change along with it.
 */
#include "platform/audiokit/ClipContainer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace
{
    using namespace ak;

    // Overwrites eight bytes in place, low byte first as in the bank; the vector does not grow, so
    // at + 8 must not exceed its size.
    void PutU64At(std::vector<uint8_t>& bytes, size_t at, uint64_t v)
    {
        for (int i = 0; i < 8; ++i)
            bytes[at + size_t(i)] = uint8_t(v >> (8 * i));
    }

    TEST(ClipContainer, WrittenBanksReadBack)
    {
        const std::vector<std::vector<uint8_t>> files = {{1, 2, 3}, {4}, std::vector<uint8_t>(1000, 7)};
        // Two types for three files, so the third must come back as Unknown.
        const std::vector<uint8_t> bank = WriteClipContainer(files, {SoundType::WAV, SoundType::FLAC});
        std::vector<ClipContainerEntry> entries;
        std::string error;
        ASSERT_TRUE(ReadClipContainer(bank.data(), bank.size(), entries, error)) << error;
        ASSERT_EQ(entries.size(), 3u);
        for (size_t i = 0; i < files.size(); ++i)
        {
            // ASSERT, because the memcmp below reads that many bytes from both sides.
            ASSERT_EQ(entries[i].size, files[i].size());
            EXPECT_EQ(std::memcmp(bank.data() + entries[i].offset, files[i].data(), files[i].size()), 0);
        }
        EXPECT_EQ(entries[0].type, SoundType::WAV);
        EXPECT_EQ(entries[1].type, SoundType::FLAC);
        EXPECT_EQ(entries[2].type, SoundType::Unknown);
    }

    // Each case damages a good two-file bank; every damage is refused whole.
    TEST(ClipContainer, DamagedBanksAreRefused)
    {
        // 16 bytes of header, 48 of table and 6 of data make 70 bytes, with the sounds at 64 and
        // 68.
        const std::vector<uint8_t> good = WriteClipContainer({{1, 2, 3, 4}, {5, 6}});
        const size_t entry0 = kClipContainerHeaderSize;
        // Entries start at 16 and 40. Within an entry the offset comes first and the size 8 bytes
        // later, hence the + 8 in the cases.
        const size_t entry1 = kClipContainerHeaderSize + kClipContainerEntrySize;
        struct Case
        {
            const char* name;
            // A std::function, since some of the lambdas capture the entry positions.
            std::function<void(std::vector<uint8_t>&)> damage;
        };
        const Case cases[] = {
            {"magic", [](std::vector<uint8_t>& b) { b[0] = 'X'; }},
            {"cut header", [](std::vector<uint8_t>& b) { b.resize(10); }},
            {"version", [](std::vector<uint8_t>& b) { b[4] = 2; }},
            {"no entries", [](std::vector<uint8_t>& b) { std::memset(&b[8], 0, 4); }},
            {"too many entries",
             [](std::vector<uint8_t>& b)
             {
                 // Makes the count 0x1001 = 4097, one above the limit.
                 b[8] = 0x01;
                 b[9] = 0x10;
             }},
            {"cut table", [](std::vector<uint8_t>& b) { b.resize(kClipContainerHeaderSize + 30); }},
            {"offset past end", [&](std::vector<uint8_t>& b) { PutU64At(b, entry1, b.size() + 1); }},
            {"size past end", [&](std::vector<uint8_t>& b) { PutU64At(b, entry1 + 8, 3); }},
            {"size zero", [&](std::vector<uint8_t>& b) { PutU64At(b, entry0 + 8, 0); }},
            {"offset in the table", [&](std::vector<uint8_t>& b) { PutU64At(b, entry0, 4); }},
            {"wrapping sum",
             [&](std::vector<uint8_t>& b)
             {
                 PutU64At(b, entry0, 60);
                 PutU64At(b, entry0 + 8, ~uint64_t(0) - 10);
             }},
            {"cut data", [](std::vector<uint8_t>& b) { b.pop_back(); }},
        };
        for (const Case& c : cases)
        {
            // Each case starts from a fresh copy, so damage does not add up.
            std::vector<uint8_t> bytes = good;
            c.damage(bytes);
            std::vector<ClipContainerEntry> entries;
            std::string error;
            // EXPECT lets the remaining cases run after a failure, and the name tells which one
            // failed.
            EXPECT_FALSE(ReadClipContainer(bytes.data(), bytes.size(), entries, error)) << c.name;
            EXPECT_TRUE(entries.empty()) << c.name;
            EXPECT_FALSE(error.empty()) << c.name;
        }
    }
} // namespace
