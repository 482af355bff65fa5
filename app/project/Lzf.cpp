/*
 * Packs bytes into LZF blocks and unpacks them again. CompressRaw finds repeats through a
 * per-thread table of recent positions and writes the pending literals ahead of each back
 * reference. Unpacking goes through WalkItems, which makes the bounds checks and leaves the output
 * to a sink: Measure ignores it, Write stores it. Decompress runs the two in turn, so its buffer
 * has the exact size before a byte is written. The text forms only convert between strings and
 * byte vectors.
 */
#include "app/project/Lzf.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace studio
{
    namespace
    {
        // The rolling value holds the last four bytes read; the shift count depends on it,
        // taken modulo 32 as a 32-bit shift.
        inline size_t Slot(uint32_t v)
        {
            // The shift is (10 - 5v) mod 32: v = 0 shifts by 10, v = 1 by 5. Above 10, the byte
            // before the current position reaches the slot too, so equal three-byte groups can
            // land in different slots; that costs a match, not correctness.
            const uint32_t shift = (uint32_t(24 - lzf::kHashBits) - 5u * v) & 31u;
            return size_t(((v ^ (v << 5)) >> shift) & uint32_t(lzf::kHashSize - 1));
        }

        uint64_t* HashTable()
        {
            // One per thread: compressions on several threads never share positions.
            thread_local std::unique_ptr<uint64_t[]> table(new uint64_t[lzf::kHashSize]);
            return table.get();
        }

        // Walks the items of a block, checking each against the input and against an output of
        // `capacity` bytes (`full` when an item would pass it); `sink` takes each literal run
        // (literal(from, count, at)) and back reference (copy(back, count, at)) at output offset
        // `at`. The result's length is the output's.
        template <class Sink>
        LzfResult WalkItems(const uint8_t* in, size_t size, size_t capacity, LzfStatus full, Sink&& sink)
        {
            // ip stays at or below size and op at or below capacity, so size - ip and capacity -
            // op cannot wrap, whatever run the block claims.
            size_t ip = 0;
            size_t op = 0;
            while (ip < size)
            {
                const unsigned c = in[ip++];
                if (c < 32)
                {
                    const size_t run = c + 1;
                    if (run > size - ip)
                        return {LzfStatus::Truncated, 0};
                    if (run > capacity - op)
                        return {full, 0};
                    sink.literal(in + ip, run, op);
                    ip += run;
                    op += run;
                    continue;
                }
                size_t run = c >> 5;
                if (run == 7)
                {
                    if (ip >= size)
                        return {LzfStatus::Truncated, 0};
                    run += in[ip++];
                }
                if (ip >= size)
                    return {LzfStatus::Truncated, 0};
                // The stored distance is one less than the real one: c = 0x20 followed by 1 means
                // 2 bytes back. The farthest is 31 * 256 + 255 + 1 = 8192.
                const size_t back = (size_t(c & 31) << 8) + in[ip++] + 1;
                if (back > op)
                    return {LzfStatus::Corrupt, 0};
                run += 2;
                if (run > capacity - op)
                    return {full, 0};
                sink.copy(back, run, op);
                op += run;
            }
            return {LzfStatus::Ok, op};
        }

        struct Measure
        {
            void literal(const uint8_t*, size_t, size_t) {}
            void copy(size_t, size_t, size_t) {}
        };

        struct Write
        {
            uint8_t* out;
            void literal(const uint8_t* from, size_t count, size_t at) { std::memcpy(out + at, from, count); }
            void copy(size_t back, size_t count, size_t at)
            {
                const uint8_t* from = out + at - back;
                // memcpy needs ranges that do not overlap. When back is below count, the copy
                // reads bytes it has just written, so it must go forward one at a time: after
                // "ab", back 2 and count 3 give "aba", whose last byte comes from the first one
                // copied.
                if (back >= count)
                    std::memcpy(out + at, from, count);
                else
                    for (size_t k = 0; k < count; ++k)
                        out[at + k] = from[k];
            }
        };
    } // namespace

    const char* LzfStatusText(LzfStatus status)
    {
        switch (status)
        {
        case LzfStatus::Ok:
            return "ok";
        case LzfStatus::OutputTooSmall:
            return "the output buffer is too small";
        case LzfStatus::Truncated:
            return "the block ends inside an item";
        case LzfStatus::Corrupt:
            return "a back reference points before the start of the output";
        case LzfStatus::TooLarge:
            return "the decompressed data would pass the limit";
        }
        return "unknown";
    }

    LzfResult LzfCompressor::CompressRaw(const uint8_t* in, size_t size, uint8_t* out, size_t capacity)
    {
        constexpr LzfResult kTooSmall{LzfStatus::OutputTooSmall, 0};
        size_t op = 0;
        size_t literalStart = 0;
        size_t literalLength = 0;
        const auto flush = [&]() -> bool
        {
            if (literalLength == 0)
                return true;
            if (1 + literalLength > capacity - op)
                return false;
            out[op++] = uint8_t(literalLength - 1);
            std::memcpy(out + op, in + literalStart, literalLength);
            op += literalLength;
            literalLength = 0;
            return true;
        };
        const auto literal = [&](size_t at) -> bool
        {
            // Literals are not copied as they come: the pending run is only a start and a length
            // in the input. That works because a reference flushes the run before skipping ahead,
            // so the run has no holes.
            if (literalLength == 0)
                literalStart = at;
            ++literalLength;
            return literalLength < lzf::kMaxLiteral || flush();
        };

        size_t i = 0;
        if (size >= 3)
        {
            uint64_t* table = HashTable();
            // The table outlives the call. Clearing it makes the output depend on this input
            // alone, not on what the thread compressed before.
            std::fill(table, table + lzf::kHashSize, uint64_t(0));
            uint32_t v = (uint32_t(in[0]) << 8) | in[1];
            while (i + 2 < size)
            {
                v = (v << 8) | in[i + 2];
                const size_t slot = Slot(v);
                const size_t r = size_t(table[slot]);
                table[slot] = i;
                // A slot value of 0 means empty, so position 0 is never a target. Different bytes
                // can share a slot, hence the comparison of all three. With i + 4 < size at least
                // five bytes remain, so longest is 3 or more and two bytes are left after the
                // match.
                if (r > 0 && i - r - 1 < lzf::kMaxDistance && i + 4 < size && in[r] == in[i] &&
                    in[r + 1] == in[i + 1] && in[r + 2] == in[i + 2])
                {
                    const size_t longest = std::min(lzf::kMaxMatch, size - i - 2);
                    size_t length = 3;
                    while (length < longest && in[r + length] == in[i + length])
                        ++length;
                    if (!flush())
                        return kTooSmall;
                    const size_t distance = i - r - 1;
                    // Lengths 3 to 8 become codes 1 to 6 and fit the control byte's top three
                    // bits. Length 9 is code 7, written as 7 there and an extra byte of 0; length
                    // 264 makes that byte 255.
                    const size_t code = length - 2;
                    if ((code >= 7 ? 3u : 2u) > capacity - op)
                        return kTooSmall;
                    if (code < 7)
                        out[op++] = uint8_t((code << 5) | (distance >> 8));
                    else
                    {
                        out[op++] = uint8_t((7u << 5) | (distance >> 8));
                        out[op++] = uint8_t(code - 7);
                    }
                    out[op++] = uint8_t(distance & 0xff);
                    i += length;
                    // The last two positions of the match go into the table, so a repeat
                    // right after it is found.
                    for (size_t p = i - 2; p < i; ++p)
                        if (p + 2 < size)
                            table[Slot((uint32_t(in[p - 1]) << 24) | (uint32_t(in[p]) << 16) |
                                       (uint32_t(in[p + 1]) << 8) | in[p + 2])] = p;
                    // The loop's next step shifts in[i + 2] into v, so v must end at in[i + 1]
                    // again; the bytes inside the match never went through it.
                    if (i + 1 < size)
                        v = (uint32_t(in[i - 1]) << 16) | (uint32_t(in[i]) << 8) | in[i + 1];
                    continue;
                }
                if (!literal(i))
                    return kTooSmall;
                ++i;
            }
        }
        // The last two bytes, or an input shorter than three, cannot start a three-byte repeat and
        // go out as literals.
        for (; i < size; ++i)
            if (!literal(i))
                return kTooSmall;
        if (!flush())
            return kTooSmall;
        return {LzfStatus::Ok, op};
    }

    LzfResult LzfCompressor::DecompressRaw(const uint8_t* in, size_t size, uint8_t* out, size_t capacity)
    {
        return WalkItems(in, size, capacity, LzfStatus::OutputTooSmall, Write{out});
    }

    std::vector<uint8_t> LzfCompressor::Compress(const uint8_t* in, size_t size)
    {
        // A block is at most one control byte per 32 literals longer than its input, so twice
        // the input (two bytes at least) holds it; the loop only guards that bound.
        std::vector<uint8_t> out(std::max<size_t>(2 * size, 2));
        for (;;)
        {
            const LzfResult result = CompressRaw(in, size, out.data(), out.size());
            if (result.status == LzfStatus::Ok)
            {
                out.resize(result.length);
                out.shrink_to_fit();
                return out;
            }
            out.assign(out.size() * 2, 0);
        }
    }

    LzfStatus LzfCompressor::Decompress(const uint8_t* in, size_t size, std::vector<uint8_t>& out, size_t limit)
    {
        // The output is emptied before the block is read, so in must not point into out.
        out.clear();
        // The exact length first: a block's items say how much each one writes, so one pass
        // over them sizes the buffer and finds a damaged block before anything is allocated.
        const LzfResult measured =
            WalkItems(in, size, std::min(limit, lzf::kMaxExpansion * size), LzfStatus::TooLarge, Measure{});
        if (measured.status != LzfStatus::Ok)
            return measured.status;
        // The measuring pass accepted these same bytes, so the second pass fills this length
        // exactly.
        out.resize(measured.length);
        const LzfResult result = DecompressRaw(in, size, out.data(), out.size());
        if (result.status != LzfStatus::Ok)
            out.clear();
        return result.status;
    }

    std::string LzfCompressor::CompressText(const std::string& text)
    {
        const std::vector<uint8_t> block = Compress(reinterpret_cast<const uint8_t*>(text.data()), text.size());
        return std::string(block.begin(), block.end());
    }

    LzfStatus LzfCompressor::DecompressText(const std::string& block, std::string& out)
    {
        // The bytes land in a local vector, so block and out may be the same string. On failure
        // the vector is empty, and so is out.
        std::vector<uint8_t> bytes;
        const LzfStatus status = Decompress(reinterpret_cast<const uint8_t*>(block.data()), block.size(), bytes);
        out.assign(bytes.begin(), bytes.end());
        return status;
    }
} // namespace studio
