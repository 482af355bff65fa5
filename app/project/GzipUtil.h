#pragma once
// GzipUtil: length-prefixed gzip blocks: the uncompressed length as a 32-bit signed little-endian
// integer, then one gzip stream of the data. Project files and the pictures inside them
// are stored this way.
//
// Reading trusts nothing in the block: the prefix is bounded by the caller's limit, the
// output grows only as the stream really inflates (a lying prefix allocates nothing), the
// stream must end (trailer and CRC checked) with exactly the prefix's count of bytes, and
// nothing may follow it. Any mismatch is a format error, never a zero-filled or cut array.
//
// Thread: any; the functions keep no state.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace studio
{
    enum class BlockError
    {
        None,
        TooShort,       // fewer than the 4 prefix bytes
        NegativeLength, // prefix below 0
        TooLarge,       // prefix above the caller's limit, or data too long to prefix
        NotGzip,        // no gzip stream, or a damaged one (bad header, data or CRC)
        Truncated,      // the stream stops before its end
        LengthMismatch, // the stream's data is shorter or longer than the prefix
        TrailingBytes,  // bytes after the end of the stream
    };

    const char* BlockErrorText(BlockError error);

    // Default compression level of the studio's saves (zlib's 1..9); chosen by the save
    // benchmark: frames are mostly flat colour, where level 1 loses little against 6.
    constexpr int kDefaultBlockLevel = 1;

    // Default bound of a block's uncompressed length.
    constexpr size_t kDefaultBlockLimit = size_t(1) << 30;

    // The block of `size` bytes at `data`. Fails with TooLarge when the length does not fit
    // the prefix (above 2^31 - 1).
    BlockError CompressBlock(const void* data, size_t size, std::vector<uint8_t>& out, int level = kDefaultBlockLevel);

    // One block built from pieces compressed apart (on any threads): the block's data is the
    // pieces' concatenation, in order, and the result is the same kind of block, one gzip stream
    // (each piece is a run of deflate blocks ending byte-aligned; only the last one ends the
    // stream). Small pieces compress a little worse than one stream of the whole.
    struct DeflatedPiece
    {
        std::vector<uint8_t> bytes; // raw deflate data
        uint32_t crc = 0;           // CRC-32 of the piece's data
        size_t size = 0;            // the piece's data length
    };
    // `last` must be set on the final piece (and only there).
    BlockError DeflatePiece(const void* data, size_t size, bool last, DeflatedPiece& out,
                            int level = kDefaultBlockLevel);
    // The block of the pieces in order; TooLarge when their total does not fit the prefix.
    BlockError JoinPieces(const std::vector<DeflatedPiece>& pieces, std::vector<uint8_t>& out);

    // The data of the block of `size` bytes at `block`; `out` is empty on failure.
    BlockError DecompressBlock(const void* block, size_t size, std::vector<uint8_t>& out,
                               size_t limit = kDefaultBlockLimit);
} // namespace studio
