#pragma once
// The kit's property file: typed values as JSON text. Used for the user-defaults file
// (Library/Preferences/<domain>.json), the bundle's Info file and settings files.
//
// Mapping: Bool <-> true/false; Integer <-> a JSON integer; Real <-> a JSON number
// written with a fraction or exponent ("2.0"), NaN/Infinity as the bare words;
// String <-> string; Array <-> array; Dictionary <-> object with keys sorted;
// Data <-> {"$data": "<base64>"}. A dictionary key that begins with '$' is written with
// one more '$' in front, so no dictionary is ever read back as data. JSON null has no
// value kind: as a dictionary member it is dropped, in an array it is kept as Null.
// Strings and keys are kept as well-formed UTF-8 both ways: an ill-formed sequence (or
// a lone surrogate escape) becomes U+FFFD, so a written file always reads back.
//
// The reader is a parser of outside bytes: any input gives either a value or a failure
// with a message, never a crash; nesting deeper than kMaxPropertyDepth fails.
#include <cstddef>
#include <string>

namespace hk
{
    class Value;

    constexpr int kMaxPropertyDepth = 64;

    // Parses `size` bytes. On failure `out` is Null, `error` (if given) says why.
    bool ReadPropertyFile(const void* bytes, size_t size, Value& out, std::string* error = nullptr);

    // Reads a whole file; false when it cannot be opened or parsed.
    bool ReadPropertyFileAtPath(const std::string& path, Value& out, std::string* error = nullptr);

    // Compact JSON text of `value` with a trailing newline. A Callable has no file form:
    // it is written as null (left out of dictionaries).
    std::string WritePropertyFile(const Value& value);

    // Standard base64 (with padding). Decoding rejects anything else.
    std::string EncodeBase64(const void* bytes, size_t size);
    bool DecodeBase64(const std::string& text, std::string& out);
} // namespace hk
