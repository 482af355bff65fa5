#pragma once
// LZF blocks: literal runs and back references within an 8 KiB window, no header and no
// checksum. An item starts with a control byte c: below 32, a literal run of c + 1 bytes
// follows; otherwise the length code is c >> 5 (7 takes one more byte added to it), then a
// distance byte d, and the item copies code + 2 bytes from ((c & 31) << 8) + d + 1 bytes back,
// byte by byte, so a copy may overlap its own output.
//
// Decompression trusts nothing in the block: every literal run and back reference is checked
// against the input and the output, a block that stops inside an item is Truncated, one that
// points before the start of its output is Corrupt, and the growing form never grows past
// what the block can hold or the caller's limit.
//
// Thread: any. Compression keeps its hash table per thread.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace studio
{
    enum class LzfStatus
    {
        Ok,
        OutputTooSmall, // the output buffer cannot hold the result
        Truncated,      // the block ends inside an item
        Corrupt,        // a back reference before the start of the output
        TooLarge,       // the result would pass the caller's limit
    };

    const char* LzfStatusText(LzfStatus status);

    struct LzfResult
    {
        LzfStatus status = LzfStatus::Ok;
        size_t length = 0; // bytes written when Ok
    };

    namespace lzf
    {
        constexpr int kHashBits = 14;
        constexpr size_t kHashSize = size_t(1) << kHashBits;
        constexpr size_t kMaxLiteral = 32;
        constexpr size_t kMaxDistance = 8192;
        constexpr size_t kMaxMatch = 264; // 2 + 7 + 255
        // The largest output an item can give per input byte: a three-byte reference copying
        // 264 bytes. No block decompresses to more than this many times its length.
        constexpr size_t kMaxExpansion = 88;
        // Default bound of the growing form's output.
        constexpr size_t kDefaultLimit = size_t(1) << 30;
    } // namespace lzf

    // The compressor's operations (no state of its own but the hash table each thread keeps).
    class LzfCompressor
    {
      public:
        LzfCompressor() = delete;

        // Compresses `size` bytes into `out` (capacity `capacity`); OutputTooSmall when they
        // do not fit. Inputs of 0 or 1 bytes give the empty block or one literal run.
        static LzfResult CompressRaw(const uint8_t* in, size_t size, uint8_t* out, size_t capacity);

        // Decompresses the block of `size` bytes into `out` (capacity `capacity`).
        static LzfResult DecompressRaw(const uint8_t* in, size_t size, uint8_t* out, size_t capacity);

        // The whole compressed block, exactly as long as the compressor's output.
        static std::vector<uint8_t> Compress(const uint8_t* in, size_t size);

        // The decompressed bytes in `out` (empty on failure). The buffer starts at twice the
        // block's length and doubles while too small, never past `limit` nor what the block
        // can expand to; a corrupt or truncated block fails at once.
        static LzfStatus Decompress(const uint8_t* in, size_t size, std::vector<uint8_t>& out,
                                    size_t limit = lzf::kDefaultLimit);

        // The byte-string forms: the bytes of `text` in, the result's bytes out, as they are
        // (every byte kept, nothing added after the result).
        static std::string CompressText(const std::string& text);
        static LzfStatus DecompressText(const std::string& block, std::string& out);
    };
} // namespace studio
