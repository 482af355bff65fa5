/*
 * Compresses generated bytes with the real LZ4 and LZMA encoders, decodes them through the
 * interface that the factory returns, and compares both the bytes and the reported counts. The
 * fixture routes error log entries into a shared list, which lets the factory test tell a silent
 * null from a logged one. The streaming tests hold one state across calls, advance through input
 * and output by the counts that come back, and release the state before destroying the decoder.
 * Sample data comes from a fixed seed, so a failure repeats with the same bytes.
 */
#include "Runtime/Utilities/Compression/Decompressor.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Logging/LogAssert.h"

#include <gtest/gtest.h>
#include <lz4.h>
#include <lz4hc.h>

// Gives the encoder's declarations C linkage, so that calls refer to the plain names a C library
// exports.
extern "C"
{
#include <lzma/LzmaEnc.h>
}

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
    // Builds blocks of 64 bytes: 48 letters cycling through 'a' to 'g' by index, then 16 noise
    // bytes. Index 0 and index 7 both give 'a', while 48 to 63 take noise.
    std::vector<uint8_t> SampleBytes(size_t n)
    {
        std::vector<uint8_t> v(n);
        uint32_t x = 12345;
        for (size_t i = 0; i < n; ++i)
        {
            // Advances for the letter positions too, so the noise at an index depends on nothing
            // but that index. Unsigned arithmetic wraps by definition. The top byte is used below
            // because the low bits of such a generator repeat after short periods.
            x = x * 1103515245u + 12345u;
            // Mostly repetitive with some noise, so both codecs have work to do.
            v[i] = (i % 64 < 48) ? uint8_t('a' + i % 7) : uint8_t(x >> 24);
        }
        return v;
    }

    void* EncAlloc(void*, size_t size)
    {
        return std::malloc(size);
    }
    void EncFree(void*, void* p)
    {
        std::free(p);
    }

    // 5 property bytes followed by the raw LZMA stream, as archives store it.
    std::vector<uint8_t> LzmaCompress(const std::vector<uint8_t>& input, bool endMark)
    {
        // Positional initialisation: the allocate function comes first, then the free function.
        ISzAlloc alloc = {EncAlloc, EncFree};
        CLzmaEncProps props;
        LzmaEncProps_Init(&props);
        // A 64 KiB window covers the 20000 to 50000 byte samples whole; the 4 MiB of zeros goes
        // far beyond it.
        props.dictSize = 1 << 16;
        props.writeEndMark = endMark ? 1 : 0;
        // Half as much again plus 1 KiB leaves room for input that grows when encoded: 50000 bytes
        // get 76024.
        std::vector<uint8_t> out(input.size() + input.size() / 2 + 1024);
        SizeT propsSize = LZMA_PROPS_SIZE;
        // The stream starts after the property bytes, so its room is 5 less than the buffer. The
        // encoder replaces this value with the size it wrote.
        SizeT destLen = out.size() - LZMA_PROPS_SIZE;
        SRes r = LzmaEncode(out.data() + LZMA_PROPS_SIZE, &destLen, input.data(), input.size(), &props, out.data(),
                            &propsSize, props.writeEndMark, nullptr, &alloc, &alloc);
        EXPECT_EQ(r, SZ_OK);
        // Cuts the unused tail, so that size() is exactly the count a decoder should report as
        // consumed.
        out.resize(destLen + LZMA_PROPS_SIZE);
        return out;
    }

    // Filled by the log callback below and shared by the tests, which is why SetUp empties it.
    std::vector<std::string> g_DecompressorErrors;
    void CaptureDecompressorErrors(const LogEntry& e, LogType type, bool)
    {
        if (type == kLogTypeError)
            g_DecompressorErrors.push_back(e.message);
    }

    struct DecompressorFixture : ::testing::Test
    {
        void SetUp() override
        {
            g_DecompressorErrors.clear();
            // Must be paired with the unregistering in TearDown; otherwise later tests in the same
            // binary would go on adding to the list.
            RegisterLogCallback(CaptureDecompressorErrors);
            // Some tests provoke errors on purpose; they are captured without being printed, and
            // TearDown turns the console back on.
            SetLogConsoleOutputEnabled(false);
        }
        void TearDown() override
        {
            UnregisterLogCallback(CaptureDecompressorErrors);
            SetLogConsoleOutputEnabled(true);
        }
    };

    TEST_F(DecompressorFixture, FactoryByType)
    {
        struct Case
        {
            int type;
            bool made;
            // Compared only when a decoder was made. Type 3 reports 2, because one LZ4 decoder
            // serves both types.
            int reported;
            bool logs;
        } cases[] = {
            {0, false, 0, false}, {1, true, 1, false},  {2, true, 2, false},  {3, true, 2, false},
            {4, false, 0, true},  {-1, false, 0, true}, {63, false, 0, true},
        };
        for (const Case& c : cases)
        {
            // Without this, the message logged for type 4 would still be at index 0 when -1 is
            // checked.
            g_DecompressorErrors.clear();
            IDecompressor* d = CreateDecompressor(c.type, kMemFile);
            EXPECT_EQ(d != nullptr, c.made) << c.type;
            if (d)
            {
                EXPECT_EQ(d->GetCompressionType(), c.reported) << c.type;
            }
            EXPECT_EQ(!g_DecompressorErrors.empty(), c.logs) << c.type;
            if (c.logs)
            {
                EXPECT_EQ(g_DecompressorErrors[0], "Decompressing this format (" + std::to_string(c.type) +
                                                       ") is not supported on this platform.");
            }
            // Also runs for types that gave null, so destroying a null decoder has to be harmless.
            DestroyDecompressor(d, kMemFile);
        }
    }

    TEST_F(DecompressorFixture, Lz4AndLz4HCBlocksRoundTrip)
    {
        const std::vector<uint8_t> input = SampleBytes(100000);
        for (int type : {2, 3})
        {
            // The bound is the worst case for this input size, so neither encoder can fail for
            // lack of room.
            std::vector<char> packed(LZ4_compressBound((int)input.size()));
            int n = type == 2 ? LZ4_compress_default((const char*)input.data(), packed.data(), (int)input.size(),
                                                     (int)packed.size())
                              : LZ4_compress_HC((const char*)input.data(), packed.data(), (int)input.size(),
                                                (int)packed.size(), 9);
            ASSERT_GT(n, 0);
            IDecompressor* d = CreateDecompressor(type, kMemFile);
            std::vector<uint8_t> out(input.size());
            // Both counts go in as available input and room, and come back as consumed and
            // produced.
            size_t src = (size_t)n, dst = out.size();
            ASSERT_TRUE(d->Decompress(packed.data(), &src, out.data(), &dst));
            EXPECT_EQ(src, (size_t)n);
            EXPECT_EQ(dst, input.size());
            EXPECT_EQ(out, input);
            DestroyDecompressor(d, kMemFile);
        }
    }

    TEST_F(DecompressorFixture, Lz4RejectsOversizedCountsAndGarbage)
    {
        IDecompressor* d = CreateDecompressor(2, kMemFile);
        // Token 0xF0 announces 15 literals plus an extension; the next byte, 1, makes that 16.
        // With a source count of 4, just two bytes follow.
        uint8_t in[16] = {0xF0, 1, 2, 3};
        uint8_t out[16];
        // One above the decoder's limit of 0x7FFFFFFE, so the call is refused before the 16-byte
        // buffer is touched. The next call does the same with the source count.
        size_t src = sizeof(in), dst = 0x7FFFFFFF;
        EXPECT_FALSE(d->Decompress(in, &src, out, &dst));
        src = 0x7FFFFFFF;
        dst = sizeof(out);
        EXPECT_FALSE(d->Decompress(in, &src, out, &dst));
        // A literal run that claims more bytes than the source holds.
        src = 4;
        dst = sizeof(out);
        EXPECT_FALSE(d->Decompress(in, &src, out, &dst));
        void* state = nullptr;
        // The LZ4 decoder has no streaming, so no state is made and there is none to release.
        EXPECT_FALSE(d->CreateState(&state));
        DestroyDecompressor(d, kMemFile);
    }

    TEST_F(DecompressorFixture, LzmaOneShot)
    {
        const std::vector<uint8_t> input = SampleBytes(50000);
        const std::vector<uint8_t> packed = LzmaCompress(input, false);
        IDecompressor* d = CreateDecompressor(1, kMemFile);
        std::vector<uint8_t> out(input.size());
        size_t src = packed.size(), dst = out.size();
        ASSERT_TRUE(d->Decompress(packed.data(), &src, out.data(), &dst));
        EXPECT_EQ(dst, input.size());
        // The consumed count includes the 5 property bytes, not just the stream behind them.
        EXPECT_EQ(src, packed.size());
        EXPECT_EQ(out, input);

        // Too short for the properties.
        src = 4;
        // The counts are in-out parameters, so they are set again before each call.
        dst = out.size();
        EXPECT_FALSE(d->Decompress(packed.data(), &src, out.data(), &dst));
        // Corrupt properties (lc/lp/pb byte out of range).
        std::vector<uint8_t> bad = packed;
        // The first property byte packs lc, lp and pb as (pb * 5 + lp) * 9 + lc, which is at most
        // 224; 255 cannot be valid.
        bad[0] = 0xFF;
        src = bad.size();
        dst = out.size();
        EXPECT_FALSE(d->Decompress(bad.data(), &src, out.data(), &dst));
        DestroyDecompressor(d, kMemFile);
    }

    TEST_F(DecompressorFixture, LzmaStreamingInSmallPieces)
    {
        const std::vector<uint8_t> input = SampleBytes(40000);
        const std::vector<uint8_t> packed = LzmaCompress(input, true);
        IDecompressor* d = CreateDecompressor(1, kMemFile);
        void* state = nullptr;
        ASSERT_TRUE(d->CreateState(&state));

        // Fewer than 5 bytes on a fresh state fail.
        size_t src = 3, dst = 100;
        std::vector<uint8_t> out(input.size());
        // The refusal leaves the state fresh, so the call below can offer the same bytes from the
        // beginning.
        EXPECT_FALSE(d->DecompressStream(state, packed.data(), &src, out.data(), &dst, false));

        // The 5 property bytes alone: 5 consumed, nothing produced.
        src = 5;
        dst = out.size();
        ASSERT_TRUE(d->DecompressStream(state, packed.data(), &src, out.data(), &dst, false));
        EXPECT_EQ(src, 5u);
        EXPECT_EQ(dst, 0u);

        // Decoding resumes behind the property bytes, which the state has already taken in.
        size_t inPos = 5, outPos = 0;
        while (outPos < input.size())
        {
            // The two piece sizes differ, so sometimes the input runs out first and sometimes the
            // room. Input that was not consumed is offered again, because inPos moves by the
            // returned count.
            size_t inChunk = std::min<size_t>(777, packed.size() - inPos);
            size_t outChunk = std::min<size_t>(1000, input.size() - outPos);
            // "final" promises that this room reaches the end of the data.
            const bool final = outPos + outChunk == input.size();
            ASSERT_TRUE(
                d->DecompressStream(state, packed.data() + inPos, &inChunk, out.data() + outPos, &outChunk, final));
            // A call that neither consumes nor produces would repeat forever with the same
            // arguments.
            ASSERT_TRUE(inChunk > 0 || outChunk > 0) << "no progress at " << inPos;
            inPos += inChunk;
            outPos += outChunk;
        }
        EXPECT_EQ(out, input);

        // Reset for reuse keeps one state and starts over.
        void* before = state;
        // The first reset frees the decoder's tables; the second finds a state that has read no
        // properties and has nothing to free. Both keep the pointer.
        ASSERT_TRUE(d->CreateState(&state));
        ASSERT_TRUE(d->CreateState(&state));
        EXPECT_EQ(state, before);
        src = 3;
        dst = 10;
        // Three bytes fail again because the reset state is back to expecting properties; a state
        // that still had them would take the bytes as stream data.
        EXPECT_FALSE(d->DecompressStream(state, packed.data(), &src, out.data(), &dst, false));

        d->ReleaseState(state);
        d->ReleaseState(nullptr);
        // The null state is refused before the buffers or counts are looked at.
        EXPECT_FALSE(d->DecompressStream(nullptr, packed.data(), &src, out.data(), &dst, false));
        DestroyDecompressor(d, kMemFile);
    }

    TEST_F(DecompressorFixture, LzmaStreamStopsOnTruncatedInputWithoutSpinning)
    {
        const std::vector<uint8_t> input = SampleBytes(20000);
        const std::vector<uint8_t> packed = LzmaCompress(input, false);
        IDecompressor* d = CreateDecompressor(1, kMemFile);
        void* state = nullptr;
        ASSERT_TRUE(d->CreateState(&state));
        std::vector<uint8_t> out(input.size());
        // Half the stream marked final: the call must return (true or false), not loop.
        size_t src = packed.size() / 2, dst = out.size();
        bool ok = d->DecompressStream(state, packed.data(), &src, out.data(), &dst, true);
        // Either result is accepted. A success must show through its produced count that the data
        // is incomplete.
        if (ok)
        {
            EXPECT_LT(dst, input.size());
        }
        d->ReleaseState(state);
        DestroyDecompressor(d, kMemFile);
    }

    TEST_F(DecompressorFixture, LzmaStreamKeepsNoMoreHistoryThanItsDecodedSize)
    {
        // A header asking for a 4 GiB dictionary (garbage, or a careless encoder): the stream
        // still decodes, and the decoder's memory stays near the stream's own size.
        const std::vector<uint8_t> input = SampleBytes(30000);
        std::vector<uint8_t> packed = LzmaCompress(input, false);
        // Bytes 1 to 4 hold the dictionary size in little-endian order. Byte 0 stays as it was,
        // since changing lc, lp or pb would make the stream decode differently.
        for (int i = 1; i <= 4; ++i)
            packed[size_t(i)] = 0xFF;
        IDecompressor* d = CreateDecompressor(1, kMemFile);
        void* state = nullptr;
        ASSERT_TRUE(d->CreateState(&state));
        // Has to come before the first DecompressStream call, which reads the properties and
        // allocates the history. Here the size drops from 0xFFFFFFFF to 30000.
        d->SetStreamSize(state, input.size());
        // Taken after CreateState, so the state object itself is not part of the difference.
        const int64_t before = MemoryManager::GetAllocatedBytes(kMemFile);
        std::vector<uint8_t> out(input.size());
        size_t src = packed.size(), dst = out.size();
        ASSERT_TRUE(d->DecompressStream(state, packed.data(), &src, out.data(), &dst, true));
        // One MiB leaves ample room for 30000 bytes of history and the probability tables, but not
        // for the dictionary in the header.
        EXPECT_LT(MemoryManager::GetAllocatedBytes(kMemFile) - before, 1 << 20);
        EXPECT_EQ(dst, input.size());
        EXPECT_EQ(out, input);

        // A fresh state forgets the size: small headers are used as they stand.
        ASSERT_TRUE(d->CreateState(&state));
        packed = LzmaCompress(input, false);
        src = packed.size();
        dst = out.size();
        // The previous output equals the expected one, so without clearing it a decode that wrote
        // nothing would still compare equal.
        std::fill(out.begin(), out.end(), 0);
        ASSERT_TRUE(d->DecompressStream(state, packed.data(), &src, out.data(), &dst, true));
        EXPECT_EQ(out, input);
        d->ReleaseState(state);
        DestroyDecompressor(d, kMemFile);
    }

    TEST_F(DecompressorFixture, DecodedSizeBoundHoldsForTheMostCompressibleData)
    {
        // Zeros compress best; the bound must still admit what each codec really produces.
        const std::vector<uint8_t> zeros(4u << 20, 0);
        std::vector<char> lz4(size_t(LZ4_compressBound(int(zeros.size()))));
        const int lz4Size = LZ4_compress_default(reinterpret_cast<const char*>(zeros.data()), lz4.data(),
                                                 int(zeros.size()), int(lz4.size()));
        // Overwrites the block from the call above, which is fine because only the two sizes are
        // used.
        const int lz4hcSize = LZ4_compress_HC(reinterpret_cast<const char*>(zeros.data()), lz4.data(),
                                              int(zeros.size()), int(lz4.size()), LZ4HC_CLEVEL_MAX);
        const std::vector<uint8_t> lzma = LzmaCompress(zeros, false);
        ASSERT_GT(lz4Size, 0);
        ASSERT_GT(lz4hcSize, 0);
        EXPECT_GE(GetMaxDecodedSize(kCompressionLz4, uint64_t(lz4Size)), zeros.size());
        EXPECT_GE(GetMaxDecodedSize(kCompressionLz4HighCompression, uint64_t(lz4hcSize)), zeros.size());
        EXPECT_GE(GetMaxDecodedSize(kCompressionLzma, lzma.size()), zeros.size());
        // And it stays far below what a lying 32-bit header can claim for a small input.
        EXPECT_LT(GetMaxDecodedSize(kCompressionLz4, 1000), 1u << 20);
        // 1000 bytes allow 1000 * 16384 + 64 = 16384064 here, under 32 MiB, and 256064 for LZ4
        // above, under 1 MiB.
        EXPECT_LT(GetMaxDecodedSize(kCompressionLzma, 1000), 32u << 20);
        EXPECT_EQ(GetMaxDecodedSize(kCompressionNone, 10), UINT64_MAX);
        // The product would not fit in 64 bits, so the bound saturates instead of wrapping to a
        // small number.
        EXPECT_EQ(GetMaxDecodedSize(kCompressionLzma, UINT64_MAX / 2), UINT64_MAX);
    }

} // namespace
