#pragma once
// The XML property-list reader: the text form of typed values that provisioning profiles
// use. Elements: dict (key, value pairs), array, key, string, integer, real, true, false,
// data (base64, blanks allowed) and date (kept as its text); an XML declaration, a DOCTYPE,
// comments and blanks between elements are skipped; the five predefined entities and
// numeric character references are decoded in text. One <plist> element around one value.
//
// A parser of outside bytes: any input gives either a value or a failure, never a crash.
// The input is capped at kMaxPropertyListBytes and nesting at kMaxPropertyListDepth.
#include <cstddef>
#include <string>

namespace hk
{
    class Value;

    constexpr size_t kMaxPropertyListBytes = size_t(1) << 20;
    constexpr int kMaxPropertyListDepth = 32;

    // Parses `size` bytes (UTF-8). On failure `out` is Null and `error` (if given) says why.
    bool ReadPropertyList(const void* bytes, size_t size, Value& out, std::string* error = nullptr);
} // namespace hk
