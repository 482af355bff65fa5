/*
 * Pins the hash functions to fixed results, because a changed hash would no longer match values
 * computed earlier. The CityHash and SpookyHash tests build a deterministic buffer and walk tables
 * of lengths and expected values, printing the length when a row fails. The Hash128 test covers
 * text, ordering and chained appends, and the CRC32 test covers one-shot and continued
 * computation. The last test mixes fixed values with a check that the seed matters.
 */
#include "Runtime/Utilities/CRC32.h"
#include "Runtime/Utilities/CityHash.h"
#include "Runtime/Utilities/Hash128.h"
#include "Runtime/Core/HashFunctions.h"
#include "Runtime/Utilities/SpookyV2.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
    // The pseudo-random test buffer of the published CityHash test: byte i is bits 37..44 of b.
    std::vector<char> CityTestData()
    {
        const uint64_t k0 = 0xc3a5c85c97cb3127ull;
        // The size is 131072 bytes, and the furthest read ends at 89401 + 299 = 89700.
        std::vector<char> data(1 << 17); // the largest row reads 299 bytes at 299 * 299
        uint64_t a = 9, b = 777;
        for (size_t i = 0; i < data.size(); ++i)
        {
            // These steps rely on unsigned arithmetic wrapping at 64 bits. The order matters too,
            // since b takes in the new a before either is mixed.
            a += b;
            b += a;
            a = (a ^ (a >> 41)) * k0;
            b = (b ^ (b >> 41)) * k0 + i;
            data[i] = static_cast<char>(static_cast<uint8_t>(b >> 37));
        }
        return data;
    }

    // Byte i is 131 * i + 7 modulo 256, so the buffer starts 7, 138, 13.
    std::vector<unsigned char> Pattern(size_t n)
    {
        std::vector<unsigned char> v(n);
        for (size_t i = 0; i < n; ++i)
            v[i] = static_cast<unsigned char>((i * 131 + 7) & 255);
        return v;
    }
} // namespace

TEST(CityHash, PublishedVectors)
{
    const std::vector<char> data = CityTestData();
    const uint64_t kSeed0 = 1234567, kSeed1 = 0xc3a5c85c97cb3127ull;
    // Rows of the published test: (offset i*i, length i) -> CityHash64, WithSeed(kSeed0), WithSeeds(kSeed0, kSeed1).
    struct Row
    {
        int i;
        uint64_t hash, seeded, seeded2;
    };
    const Row rows[] = {
        {0, 0x9ae16a3b2f90404full, 0x75106db890237a4aull, 0x3feac5f636039766ull},
        {1, 0x541150e87f415e96ull, 0x1aef0d24b3148a1aull, 0xbacc300e1e82345aull},
        {2, 0x0f3786a4b25827c1ull, 0x34ee1a2bf767bd1cull, 0x2f15ca2ebfb631f2ull},
    };
    for (const Row& r : rows)
    {
        // Row 2 starts at offset 4 and reads bytes 4 and 5, so each row hashes a different part of
        // the buffer.
        const char* s = data.data() + r.i * r.i;
        EXPECT_EQ(CityHash64(s, r.i), r.hash) << r.i;
        EXPECT_EQ(CityHash64WithSeed(s, r.i, kSeed0), r.seeded) << r.i;
        EXPECT_EQ(CityHash64WithSeeds(s, r.i, kSeed0, kSeed1), r.seeded2) << r.i;
    }
    // Another pointer with length 0 must match row 0, since there are no bytes to tell them apart.
    EXPECT_EQ(CityHash64("", 0), 0x9ae16a3b2f90404full);
}

TEST(CityHash, EveryLengthPathIsStable)
{
    // One length per code path (0, 1-3, 4-7, 8-16, 17-32, 33-64, >64 and a multi-chunk tail).
    // These pin the current output so a change to any path is noticed.
    const std::vector<char> data = CityTestData();
    struct Row
    {
        int i;
        uint64_t hash;
    };
    // The pairs 16 and 17, and 64 and 65, sit on both sides of a path boundary, where a wrong
    // length comparison would show.
    const Row rows[] = {
        {3, 0xef923a7a1af78eabull},  {5, 0x831f448bdc5600b3ull},   {16, 0x03ead5f21d344056ull},
        {17, 0x6abbfde37ee03b5bull}, {33, 0xc5dc19b876d37a80ull},  {64, 0xe88419922b87176full},
        {65, 0x105191e0ec8f7f60ull}, {200, 0x07fc98006e25cac9ull}, {299, 0x76a01ca05ae918b5ull},
    };
    for (const Row& r : rows)
        EXPECT_EQ(CityHash64(data.data() + r.i * r.i, r.i), r.hash) << r.i;
    // WithSeed is the 128-to-64 mix of (hash - k2, seed).
    EXPECT_EQ(CityHash64WithSeed("abc", 3, 99), CityHash128To64(CityHash64("abc", 3) - 0x9AE16A3B2F90404Full, 99));
}

TEST(SpookyHash, ReferenceVectorsAcrossShortAndLongPaths)
{
    // Seeds (0x0123456789abcdef, 42) over the 131i+7 byte pattern.
    struct Row
    {
        size_t length;
        uint64_t h1, h2;
    };
    // SpookyHash takes its short path below 192 bytes, so 191 and 192 straddle the switch. 288 is
    // three whole 96-byte blocks, and 1000 leaves a partial block at the end.
    const Row rows[] = {
        {0, 0x649abd4b0ce15f6bull, 0x636b90830d11bbe8ull},    {1, 0xeab18b9494a2c45aull, 0x3ac1416c50ba8d64ull},
        {12, 0xee3a29bbad9ccbe2ull, 0xea8be8e9f84980e9ull},   {15, 0x6a7c9a21923ec238ull, 0x2d15c7342bcb41adull},
        {33, 0x9543e3415eb89e91ull, 0x59a9083a8fc5aeaaull},   {191, 0x0106890722b40d0cull, 0x7603483c1e5f9bc8ull},
        {192, 0xb9fb1a047545aaf2ull, 0x330dba051550c0b4ull},  {288, 0x0d96fa526e72b400ull, 0xeb225ec026bd2b2dull},
        {1000, 0x3d1613fe98886247ull, 0xd82c19447f18c3c3ull},
    };
    const std::vector<unsigned char> data = Pattern(1000);
    for (const Row& r : rows)
    {
        // Set again for each row, because the call overwrites the seeds with the result.
        uint64_t h1 = 0x0123456789abcdefull, h2 = 42;
        SpookyHash::Hash128(data.data(), r.length, &h1, &h2);
        EXPECT_EQ(h1, r.h1) << r.length;
        EXPECT_EQ(h2, r.h2) << r.length;
    }
}

TEST(Hash128, TextRoundTripAndOrdering)
{
    // On a little-endian host the lowest byte of each word is first in memory, so the text counts
    // up from 00 to 0f.
    Hash128 h(0x0706050403020100ull, 0x0f0e0d0c0b0a0908ull);
    EXPECT_EQ(Hash128ToString(h), "000102030405060708090a0b0c0d0e0f");
    Hash128 back;
    // Upper-case input must parse to the same value that prints in lower case.
    ASSERT_TRUE(StringToHash128("000102030405060708090A0B0C0D0E0F", 32, back));
    EXPECT_EQ(back, h);
    EXPECT_FALSE(StringToHash128("00010203", 8, back));
    // back still held h before the failed parse, so this shows that failure clears it.
    EXPECT_FALSE(back.IsValid());
    // The length is right here, so the rejection comes from the digit check.
    EXPECT_FALSE(StringToHash128("zz0102030405060708090a0b0c0d0e0f", 32, back));

    EXPECT_TRUE(Hash128(1, 5) < Hash128(2, 0));
    EXPECT_TRUE(Hash128(1, 5) < Hash128(1, 6));
    // Read as signed, the all-ones word would be -1 and sort before 1.
    EXPECT_TRUE(Hash128(1, 0) < Hash128(0xFFFFFFFFFFFFFFFFull, 0)); // unsigned words
    EXPECT_FALSE(Hash128().IsValid());

    Hash128 a = ComputeHash128("abc", 3);
    Hash128 b;
    b.Append("abc", 3);
    // A default Hash128 supplies two zero seeds, the same start that ComputeHash128 uses.
    EXPECT_EQ(a, b);
    b.Append("d", 1);
    EXPECT_NE(a, b);
}

TEST(CRC32, StandardCheckValues)
{
    EXPECT_EQ(CRC32::Compute("123456789", 9), 0xCBF43926u);
    EXPECT_EQ(CRC32::Compute("", 0), 0u);
    EXPECT_EQ(CRC32::Compute("The quick brown fox jumps over the lazy dog", 43), 0x414FA339u);
    // Continuing a running value over the pieces of a path equals the CRC of the whole path.
    uint32_t running = CRC32::Update(CRC32::kInitial, "Root");
    running = CRC32::Update(running, "/");
    running = CRC32::Update(running, "Child");
    // The running value has not had its final inversion, so it needs ~ before it can equal the
    // result of Compute.
    EXPECT_EQ(~running, CRC32::Compute("Root/Child", 10));
}

TEST(HashFunctions, FNV1aAndXXHash)
{
    // With no bytes to mix in, FNV-1a returns its starting value.
    EXPECT_EQ(ComputeFNV1aHash(""), 2166136261u);
    EXPECT_EQ(ComputeFNV1aHash("a"), 0xE40C292Cu);
    EXPECT_EQ(ComputeFNV1aHash("foobar", 6), 0xBF9CF968u);
    EXPECT_EQ(ComputeXXHash32("", 0, 0), 0x02CC5D05u);
    // Only the difference is checked: the same bytes under another seed must not give the same
    // hash.
    EXPECT_NE(ComputeXXHash32("abc", 3, kStringHashSeed), ComputeXXHash32("abc", 3, 0));
}
