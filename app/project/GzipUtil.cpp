/*
 * Packs data into length-prefixed gzip blocks, whole or from pieces, and unpacks them.
 * CompressBlock handles a whole input in one call. For split work, DeflatePiece runs once per
 * piece and records its raw deflate bytes, CRC and length; JoinPieces then adds prefix, header and
 * trailer around the bytes without reading the original data again. Either way the block has the
 * same layout, so DecompressBlock reads both. Failures are returned as BlockError values, with the
 * output emptied.
 */
#include "app/project/GzipUtil.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstring>

namespace studio
{
    namespace
    {
        // windowBits 15 + 16: a gzip header and trailer around the deflate data.
        constexpr int kGzipWindowBits = 15 + 16;

        struct Inflater
        {
            z_stream z{};
            bool open = false;
            Inflater() { open = inflateInit2(&z, kGzipWindowBits) == Z_OK; }
            ~Inflater()
            {
                if (open)
                    inflateEnd(&z);
            }
            Inflater(const Inflater&) = delete;
            Inflater& operator=(const Inflater&) = delete;
        };

        // Holds the zlib state for one compression; the destructor skips deflateEnd when
        // initialisation failed. CompressBlock must check `open` before it touches `z`.
        struct Deflater
        {
            z_stream z{};
            bool open = false;
            explicit Deflater(int level)
            {
                open = deflateInit2(&z, level, Z_DEFLATED, kGzipWindowBits, 8, Z_DEFAULT_STRATEGY) == Z_OK;
            }
            ~Deflater()
            {
                if (open)
                    deflateEnd(&z);
            }
            Deflater(const Deflater&) = delete;
            Deflater& operator=(const Deflater&) = delete;
        };
    } // namespace

    const char* BlockErrorText(BlockError error)
    {
        switch (error)
        {
        case BlockError::None:
            return "no error";
        case BlockError::TooShort:
            return "block shorter than its length prefix";
        case BlockError::NegativeLength:
            return "negative length prefix";
        case BlockError::TooLarge:
            return "length beyond the limit";
        case BlockError::NotGzip:
            return "not a gzip stream, or a damaged one";
        case BlockError::Truncated:
            return "gzip stream cut short";
        case BlockError::LengthMismatch:
            return "data length differs from the prefix";
        case BlockError::TrailingBytes:
            return "bytes after the gzip stream";
        }
        return "unknown block error";
    }

    BlockError CompressBlock(const void* data, size_t size, std::vector<uint8_t>& out, int level)
    {
        out.clear();
        if (size > size_t(INT32_MAX))
            return BlockError::TooLarge;
        Deflater d(std::clamp(level, 0, 9));
        if (!d.open)
            return BlockError::NotGzip;
        // deflateBound needs the initialised stream, since the bound depends on its settings.
        const uLong bound = deflateBound(&d.z, uLong(size)) + 32; // gzip header and trailer
        out.resize(4 + bound);
        const uint32_t n = uint32_t(size);
        out[0] = uint8_t(n);
        out[1] = uint8_t(n >> 8);
        out[2] = uint8_t(n >> 16);
        out[3] = uint8_t(n >> 24);
        // zlib's next_in may be declared non-const, hence the cast; deflate does not write to the
        // input.
        d.z.next_in = static_cast<Bytef*>(const_cast<void*>(data));
        d.z.avail_in = uInt(size);
        d.z.next_out = out.data() + 4;
        d.z.avail_out = uInt(bound);
        if (deflate(&d.z, Z_FINISH) != Z_STREAM_END)
        {
            out.clear();
            return BlockError::NotGzip;
        }
        // total_out counts the gzip stream alone, so the four prefix bytes are added back when the
        // unused room is cut off.
        out.resize(4 + d.z.total_out);
        return BlockError::None;
    }

    // Each call starts a fresh stream, so matches never reach back into an earlier piece. That is
    // what lets pieces be compressed in any order, at the price of repeating what an earlier piece
    // already held.
    BlockError DeflatePiece(const void* data, size_t size, bool last, DeflatedPiece& out, int level)
    {
        out = DeflatedPiece{};
        if (size > size_t(INT32_MAX))
            return BlockError::TooLarge;
        z_stream z{};
        // Raw deflate (negative window bits): the gzip header and trailer come with the join.
        if (deflateInit2(&z, std::clamp(level, 0, 9), Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            return BlockError::NotGzip;
        // A sync flush ends the piece on a byte boundary without ending the stream.
        const uLong bound = deflateBound(&z, uLong(size)) + 16;
        out.bytes.resize(bound);
        z.next_in = static_cast<Bytef*>(const_cast<void*>(data));
        z.avail_in = uInt(size);
        z.next_out = out.bytes.data();
        z.avail_out = uInt(bound);
        // Z_FINISH marks the final deflate block; Z_SYNC_FLUSH adds an empty stored block instead,
        // so even an empty piece that isn't last yields a few bytes.
        const int r = deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
        // Room left over means the flush completed.
        const bool ok = last ? r == Z_STREAM_END : r == Z_OK && z.avail_in == 0 && z.avail_out != 0;
        // total_out must be read before deflateEnd, and deflateEnd must run before the failure
        // return, because no destructor releases this stream.
        out.bytes.resize(z.total_out);
        deflateEnd(&z);
        if (!ok)
        {
            out = DeflatedPiece{};
            return BlockError::NotGzip;
        }
        // Taken over the uncompressed data, as the gzip trailer requires. For an empty piece it is
        // 0, which leaves the combined value unchanged.
        out.crc = uint32_t(crc32_z(0, static_cast<const Bytef*>(data), size));
        out.size = size;
        return BlockError::None;
    }

    // The pieces must come in data order with the one made with `last` at the end; neither is
    // checked here.
    BlockError JoinPieces(const std::vector<DeflatedPiece>& pieces, std::vector<uint8_t>& out)
    {
        out.clear();
        size_t total = 0, bytes = 0;
        uLong crc = crc32(0, nullptr, 0);
        for (const DeflatedPiece& p : pieces)
        {
            total += p.size;
            // The limit applies to the sum: two pieces of 2^30 bytes each fit alone, but together
            // make 2^31 and are refused. Nothing has been written to `out` yet.
            if (total > size_t(INT32_MAX))
                return BlockError::TooLarge;
            bytes += p.bytes.size();
            // Gives the CRC of the concatenation from two CRCs and the second length alone, so the
            // order of the arguments and of the loop matters.
            crc = crc32_combine(crc, p.crc, z_off_t(p.size));
        }
        // A header and trailer with no deflate data between them would not be a valid stream, so a
        // real empty one is made.
        if (pieces.empty())
            return CompressBlock(nullptr, 0, out);
        out.reserve(4 + 10 + bytes + 8);
        const uint32_t n = uint32_t(total);
        const uint8_t prefix[4] = {uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)};
        out.insert(out.end(), prefix, prefix + 4);
        // The gzip header as zlib writes it: no name, no time, no extra flags, Unix.
        static const uint8_t kHeader[10] = {0x1f, 0x8b, 8, 0, 0, 0, 0, 0, 0, 3};
        out.insert(out.end(), kHeader, kHeader + 10);
        for (const DeflatedPiece& p : pieces)
            out.insert(out.end(), p.bytes.begin(), p.bytes.end());
        const uint32_t c = uint32_t(crc);
        // The gzip trailer is the CRC and then the data length, both little-endian; the length is
        // the same `n` as in the prefix.
        const uint8_t trailer[8] = {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), uint8_t(c >> 24),
                                    uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)};
        out.insert(out.end(), trailer, trailer + 8);
        return BlockError::None;
    }

    BlockError DecompressBlock(const void* block, size_t size, std::vector<uint8_t>& out, size_t limit)
    {
        out.clear();
        const uint8_t* bytes = static_cast<const uint8_t*>(block);
        if (size < 4)
            return BlockError::TooShort;
        const int32_t n =
            int32_t(uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24);
        if (n < 0)
            return BlockError::NegativeLength;
        if (size_t(n) > limit)
            return BlockError::TooLarge;
        Inflater inf;
        if (!inf.open)
            return BlockError::NotGzip;
        // The output grows in steps as the stream inflates, up to the prefix plus one byte
        // (that byte tells a longer stream from an exact one).
        const size_t want = size_t(n) + 1;
        // Because `want` is at least 1, a prefix of 0 still gives a real buffer; inflate rejects a
        // null next_out.
        size_t capacity = std::min<size_t>(want, std::max<size_t>(size * 4, 4096));
        out.resize(capacity);
        inf.z.next_in = const_cast<Bytef*>(bytes + 4);
        size_t inLeft = size - 4;
        size_t produced = 0;
        int rc = Z_OK;
        for (;;)
        {
            const uInt chunkIn = uInt(std::min<size_t>(inLeft, UINT_MAX));
            inf.z.avail_in = chunkIn;
            const uInt chunkOut = uInt(std::min<size_t>(capacity - produced, UINT_MAX));
            inf.z.next_out = out.data() + produced;
            inf.z.avail_out = chunkOut;
            rc = inflate(&inf.z, Z_NO_FLUSH);
            inLeft -= chunkIn - inf.z.avail_in;
            produced += chunkOut - inf.z.avail_out;
            if (rc == Z_STREAM_END)
                break;
            // Z_BUF_ERROR is left out on purpose of the loop: it means no progress was possible,
            // and the tests below tell a full buffer from missing input.
            if (rc == Z_DATA_ERROR || rc == Z_NEED_DICT || rc == Z_MEM_ERROR || rc == Z_STREAM_ERROR)
            {
                out.clear();
                return BlockError::NotGzip;
            }
            if (produced == capacity)
            {
                // With prefix 5 and 9 bytes of data, the buffer stops at 6, fills up and ends
                // here. With 6 bytes the stream may end in the same pass, and the count check
                // after the loop refuses it.
                if (capacity == want)
                {
                    out.clear();
                    return BlockError::LengthMismatch; // more data than the prefix says
                }
                capacity = std::min(want, capacity * 2);
                out.resize(capacity);
                continue;
            }
            if (inLeft == 0 && inf.z.avail_in == 0)
            {
                out.clear();
                return BlockError::Truncated;
            }
        }
        if (produced != size_t(n))
        {
            out.clear();
            return BlockError::LengthMismatch;
        }
        // inflate stops at the end of the first gzip member, so a second member or a stray byte is
        // still counted in inLeft.
        if (inLeft != 0)
        {
            out.clear();
            return BlockError::TrailingBytes;
        }
        out.resize(produced);
        return BlockError::None;
    }
} // namespace studio
