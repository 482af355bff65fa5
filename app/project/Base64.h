#pragma once
// Standard base64 (RFC 4648 section 4): the standard alphabet, '=' padding, no line breaks.
// Decoding is strict: any other character, a misplaced or missing pad, or non-zero bits in
// the last group's unused part make it fail, so one stored text has one meaning.
// Thread: any.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace studio
{
    std::string EncodeBase64(const void* bytes, size_t size);
    inline std::string EncodeBase64(const std::vector<uint8_t>& bytes)
    {
        return EncodeBase64(bytes.data(), bytes.size());
    }
    // False (and `out` empty) when `text` is not strict base64.
    bool DecodeBase64(std::string_view text, std::vector<uint8_t>& out);
} // namespace studio
