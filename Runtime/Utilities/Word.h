#pragma once
// Text and number helpers of the engine: ASCII case folding and comparison,
// prefix/suffix tests, decimal scans that never fail (junk ends the number),
// number-to-text, hexadecimal, printf-style formatting into core::string,
// trimming and splitting.
//
// All functions are pure and thread-safe. Comparisons fold ASCII A-Z only;
// other bytes compare as unsigned values.

#include "Runtime/Core/Containers/String.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdarg>
#include <cstddef>
#include <cstdint>

inline char ToLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? (char)(c + ('a' - 'A')) : c;
}
inline char ToUpper(char c)
{
    return (c >= 'a' && c <= 'z') ? (char)(c - ('a' - 'A')) : c;
}
core::string ToLower(core::string_ref text);
core::string ToUpper(core::string_ref text);
void ToLowerInPlace(core::string& text);
void ToUpperInPlace(core::string& text);

// 0 when equal; negative/positive like strcmp after folding A-Z to lower case.
int StrICmp(const char* a, const char* b);
// The same over at most n characters.
int StrNICmp(const char* a, const char* b, size_t n);
inline bool StrIEquals(core::string_ref a, core::string_ref b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
    {
        if (ToLower(a[i]) != ToLower(b[i]))
            return false;
    }
    return true;
}

// An empty prefix/suffix always matches.
bool BeginsWith(const char* text, const char* prefix);
bool BeginsWith(core::string_ref text, core::string_ref prefix);
bool BeginsWithCaseInsensitive(core::string_ref text, core::string_ref prefix);
bool EndsWith(const char* text, size_t length, const char* suffix, size_t suffixLength);
bool EndsWith(core::string_ref text, core::string_ref suffix);
bool EndsWithCaseInsensitive(const char* text, size_t length, const char* suffix, size_t suffixLength);
bool EndsWithCaseInsensitive(core::string_ref text, core::string_ref suffix);

// The first occurrence of needle inside the first maxLength bytes of text (the
// search also stops at a NUL in text), or null; an empty needle gives text.
const char* BoundedStrStr(const char* text, const char* needle, size_t maxLength);

// Decimal scans: skip leading space, \t, \n, \v, \f, \r; one optional '+' or
// '-'; digits up to the first other character. No digits give 0. Overflow
// wraps (the low bits are kept). The unsigned forms give 0 for a leading '-'.
int32_t StringToInt(const char* text, size_t length);
int32_t StringToInt(core::string_ref text);
int64_t StringToInt64(const char* text, size_t length);
int64_t StringToInt64(core::string_ref text);
uint32_t StringToUInt32(core::string_ref text);
uint64_t StringToUInt64(const char* text, size_t length);
uint64_t StringToUInt64(core::string_ref text);

// Optional '+' or '-', digits, optional '.' and digits; no blanks, no exponent;
// stops at the first other character. Accumulates in double, returns the value
// rounded to float. endOffset (optional) receives the offset of the first
// unconsumed character. text must be NUL-terminated.
float SimpleStringToDouble(const char* text, size_t* endOffset = nullptr);
// The same scan over a bounded text; an empty text gives 0.
float SimpleStringToFloat(core::string_ref text, size_t* endOffset = nullptr);

core::string IntToString(int32_t value);
core::string UIntToString(uint32_t value);
core::string Int64ToString(int64_t value);
core::string UInt64ToString(uint64_t value);
core::string DoubleToString(double value);

// Reads 2 * byteCount characters as byte pairs ('0'-'9', then letters by their
// value: 'A'.. minus 55, 'a'.. minus 87); other characters count as 0. Digits
// are not validated, but reading stops at a NUL: the bytes it leaves unread
// become 0, so a short text never makes it read past its end.
void HexStringToBytes(const char* text, size_t byteCount, void* out);
// Writes two lowercase hex digits per byte, in memory order, no terminator.
void BytesToHexString(const void* bytes, size_t count, char* out);
core::string BytesToHexString(const void* bytes, size_t count);

// "%lld B" below 1 KB, then "%01.1f KB", "%01.1f MB", "%01.2f GB" (1024 steps).
core::string FormatBytes(int64_t size);

// printf-style formatting into a new string (label String). The formatted text
// is cut at kFormatBufferSize - 1 bytes.
enum
{
    kFormatBufferSize = 10240
};
core::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
core::string VFormat(const char* format, va_list args);

core::string Concat(core::string_ref a, core::string_ref b);

// Without leading and trailing characters of the set.
core::string Trim(core::string_ref text, core::string_ref characters = " \t\n\r");
core::string_ref TrimStringRef(core::string_ref text, core::string_ref characters = " \t\n\r");

enum SplitOptions
{
    kSplitKeepEmpty = 0,
    kSplitSkipEmpty = 1,
};
// Splits at every separator. With maxParts > 0 the last part holds the whole
// rest of the text once maxParts - 1 parts were taken; -1 means no limit.
void Split(core::string_ref text, char separator, dynamic_array<core::string>& out, int maxParts = -1,
           SplitOptions options = kSplitKeepEmpty);
// Views into text; empty pieces are skipped.
dynamic_array<core::string_ref> SplitStringRef(core::string_ref text, char separator, int maxParts = -1);

// Standard alphabet; blanks (NUL, \t, \n, \v, \f, \r, ' ') are skipped and '='
// pads out the current group. Returns the bytes written, or 0 for any other
// character or when out is too small.
size_t Base64Decode(const char* text, size_t length, void* out, size_t outSize);

// Letters, then ':' and "//" right after it (a plain file path is not a URL).
bool IsUrl(core::string_ref text);
