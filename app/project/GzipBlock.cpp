/*
 * Writes and reads a block made of a 4-byte little-endian length and one gzip stream.
 * CompressBlock deflates the whole input in one call into a buffer sized beforehand.
 * DecompressBlock checks the length first, then inflates in a loop and accepts the result when the
 * stream's end, the length and the end of the input agree. Inflater and Deflater own zlib's state
 * for one call, so early returns release it too. A failure leaves `out` empty.
 */
#include "app/project/GzipBlock.h"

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

        // `open` tells whether inflateInit2 succeeded: callers test it before they use `z`, and
        // the destructor ends only a stream that was set up. A copy would release the same zlib
        // state twice, hence the deleted copy operations.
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
        // There is no default case, so compilers can warn here when an enumerator is added; a
        // value outside the enum reaches the last return.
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
        // Levels are pulled into 0..9, so zlib's -1 (its default level) becomes 0, which stores
        // without compressing.
        Deflater d(std::clamp(level, 0, 9));
        if (!d.open)
            return BlockError::NotGzip;
        const uLong bound = deflateBound(&d.z, uLong(size)) + 32; // gzip header and trailer
        out.resize(4 + bound);
        const uint32_t n = uint32_t(size);
        out[0] = uint8_t(n);
        out[1] = uint8_t(n >> 8);
        out[2] = uint8_t(n >> 16);
        out[3] = uint8_t(n >> 24);
        d.z.next_in = static_cast<Bytef*>(const_cast<void*>(data));
        d.z.avail_in = uInt(size);
        d.z.next_out = out.data() + 4;
        d.z.avail_out = uInt(bound);
        // One call must finish the stream, which is why the output room came from zlib's
        // worst-case bound. Any result but Z_STREAM_END leaves a partial block, which is dropped.
        if (deflate(&d.z, Z_FINISH) != Z_STREAM_END)
        {
            out.clear();
            return BlockError::NotGzip;
        }
        out.resize(4 + d.z.total_out);
        return BlockError::None;
    }

    BlockError DecompressBlock(const void* block, size_t size, std::vector<uint8_t>& out, size_t limit)
    {
        out.clear();
        const uint8_t* bytes = static_cast<const uint8_t*>(block);
        if (size < 4)
            return BlockError::TooShort;
        // Built from single bytes, the value depends on neither alignment nor the machine's byte
        // order. FF FF FF FF reads as -1.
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
        // For a 100-byte block with prefix 100000, `want` is 100001: the buffer starts at 4096,
        // doubles up to 65536 and then stops at 100001.
        size_t capacity = std::min<size_t>(want, std::max<size_t>(size * 4, 4096));
        out.resize(capacity);
        inf.z.next_in = const_cast<Bytef*>(bytes + 4);
        size_t inLeft = size - 4;
        size_t produced = 0;
        int rc = Z_OK;
        for (;;)
        {
            // zlib counts in uInt, which can be narrower than size_t, so a pass offers at most
            // UINT_MAX bytes and then subtracts what was used.
            const uInt chunkIn = uInt(std::min<size_t>(inLeft, UINT_MAX));
            inf.z.avail_in = chunkIn;
            const uInt chunkOut = uInt(std::min<size_t>(capacity - produced, UINT_MAX));
            // Set anew on each pass because the resize below may move the buffer; next_in is
            // advanced by inflate itself.
            inf.z.next_out = out.data() + produced;
            inf.z.avail_out = chunkOut;
            rc = inflate(&inf.z, Z_NO_FLUSH);
            inLeft -= chunkIn - inf.z.avail_in;
            produced += chunkOut - inf.z.avail_out;
            if (rc == Z_STREAM_END)
                break;
            if (rc == Z_DATA_ERROR || rc == Z_NEED_DICT || rc == Z_MEM_ERROR || rc == Z_STREAM_ERROR)
            {
                out.clear();
                return BlockError::NotGzip;
            }
            // Tested before the end of the input: inflate may still hold output that found no
            // room, so the buffer grows and another pass decides.
            if (produced == capacity)
            {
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
        if (inLeft != 0)
        {
            out.clear();
            return BlockError::TrailingBytes;
        }
        out.resize(produced);
        return BlockError::None;
    }
} // namespace studio
