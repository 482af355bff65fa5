#include "Runtime/Utilities/Word.h"

#include <cstdio>
#include <cstring>

namespace
{
    bool IsBlank(char c)
    {
        return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
    }

    // Shared decimal scan: unsigned accumulation keeps the low bits on overflow.
    uint64_t ScanDecimal(const char* text, size_t length, bool& negative)
    {
        size_t i = 0;
        while (i < length && IsBlank(text[i]))
            ++i;
        negative = false;
        if (i < length && (text[i] == '+' || text[i] == '-'))
        {
            negative = text[i] == '-';
            ++i;
        }
        uint64_t value = 0;
        for (; i < length && text[i] >= '0' && text[i] <= '9'; ++i)
            value = value * 10u + (uint64_t)(text[i] - '0');
        return value;
    }

    float ScanSimpleFloat(const char* text, size_t length, size_t* endOffset)
    {
        size_t i = 0;
        bool negative = false;
        if (i < length && (text[i] == '+' || text[i] == '-'))
        {
            negative = text[i] == '-';
            ++i;
        }
        double value = 0.0;
        for (; i < length && text[i] >= '0' && text[i] <= '9'; ++i)
            value = value * 10.0 + (text[i] - '0');
        if (i < length && text[i] == '.')
        {
            ++i;
            double scale = 0.1;
            for (; i < length && text[i] >= '0' && text[i] <= '9'; ++i)
            {
                value += (text[i] - '0') * scale;
                scale *= 0.1;
            }
        }
        if (endOffset != nullptr)
            *endOffset = i;
        return (float)(negative ? -value : value);
    }

    int HexValue(char c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'A' && c <= 'Z')
            return c - 55;
        if (c >= 'a' && c <= 'z')
            return c - 87;
        return 0;
    }

    int Base64Value(char c)
    {
        if (c >= 'A' && c <= 'Z')
            return c - 'A';
        if (c >= 'a' && c <= 'z')
            return c - 'a' + 26;
        if (c >= '0' && c <= '9')
            return c - '0' + 52;
        if (c == '+')
            return 62;
        if (c == '/')
            return 63;
        return -1;
    }
} // namespace

core::string ToLower(core::string_ref text)
{
    core::string result(text);
    ToLowerInPlace(result);
    return result;
}

core::string ToUpper(core::string_ref text)
{
    core::string result(text);
    ToUpperInPlace(result);
    return result;
}

void ToLowerInPlace(core::string& text)
{
    for (char& c : text)
        c = ToLower(c);
}

void ToUpperInPlace(core::string& text)
{
    for (char& c : text)
        c = ToUpper(c);
}

int StrICmp(const char* a, const char* b)
{
    for (;; ++a, ++b)
    {
        const unsigned char ca = (unsigned char)ToLower(*a);
        const unsigned char cb = (unsigned char)ToLower(*b);
        if (ca != cb || ca == 0)
            return (int)ca - (int)cb;
    }
}

int StrNICmp(const char* a, const char* b, size_t n)
{
    for (size_t i = 0; i < n; ++i)
    {
        const unsigned char ca = (unsigned char)ToLower(a[i]);
        const unsigned char cb = (unsigned char)ToLower(b[i]);
        if (ca != cb || ca == 0)
            return (int)ca - (int)cb;
    }
    return 0;
}

bool BeginsWith(const char* text, const char* prefix)
{
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

bool BeginsWith(core::string_ref text, core::string_ref prefix)
{
    return text.size() >= prefix.size() && std::memcmp(text.data(), prefix.data(), prefix.size()) == 0;
}

bool BeginsWithCaseInsensitive(core::string_ref text, core::string_ref prefix)
{
    return text.size() >= prefix.size() && StrIEquals(text.substr(0, prefix.size()), prefix);
}

bool EndsWith(const char* text, size_t length, const char* suffix, size_t suffixLength)
{
    return length >= suffixLength && std::memcmp(text + length - suffixLength, suffix, suffixLength) == 0;
}

bool EndsWith(core::string_ref text, core::string_ref suffix)
{
    return EndsWith(text.data(), text.size(), suffix.data(), suffix.size());
}

bool EndsWithCaseInsensitive(const char* text, size_t length, const char* suffix, size_t suffixLength)
{
    if (length < suffixLength)
        return false;
    return StrIEquals(core::string_ref(text + length - suffixLength, suffixLength),
                      core::string_ref(suffix, suffixLength));
}

bool EndsWithCaseInsensitive(core::string_ref text, core::string_ref suffix)
{
    return EndsWithCaseInsensitive(text.data(), text.size(), suffix.data(), suffix.size());
}

const char* BoundedStrStr(const char* text, const char* needle, size_t maxLength)
{
    const size_t needleLength = std::strlen(needle);
    if (needleLength == 0)
        return text;
    for (size_t i = 0; i + needleLength <= maxLength && text[i] != '\0'; ++i)
    {
        size_t j = 0;
        while (j < needleLength && text[i + j] == needle[j])
            ++j;
        if (j == needleLength)
            return text + i;
    }
    return nullptr;
}

int32_t StringToInt(const char* text, size_t length)
{
    bool negative;
    const uint32_t value = (uint32_t)ScanDecimal(text, length, negative);
    return (int32_t)(negative ? 0u - value : value);
}

int32_t StringToInt(core::string_ref text)
{
    return StringToInt(text.data(), text.size());
}

int64_t StringToInt64(const char* text, size_t length)
{
    bool negative;
    const uint64_t value = ScanDecimal(text, length, negative);
    return (int64_t)(negative ? 0u - value : value);
}

int64_t StringToInt64(core::string_ref text)
{
    return StringToInt64(text.data(), text.size());
}

uint32_t StringToUInt32(core::string_ref text)
{
    bool negative;
    const uint64_t value = ScanDecimal(text.data(), text.size(), negative);
    return negative ? 0u : (uint32_t)value;
}

uint64_t StringToUInt64(const char* text, size_t length)
{
    bool negative;
    const uint64_t value = ScanDecimal(text, length, negative);
    return negative ? 0u : value;
}

uint64_t StringToUInt64(core::string_ref text)
{
    return StringToUInt64(text.data(), text.size());
}

float SimpleStringToDouble(const char* text, size_t* endOffset)
{
    return ScanSimpleFloat(text, text != nullptr ? std::strlen(text) : 0, endOffset);
}

float SimpleStringToFloat(core::string_ref text, size_t* endOffset)
{
    return ScanSimpleFloat(text.data(), text.size(), endOffset);
}

core::string IntToString(int32_t value)
{
    return Format("%i", value);
}

core::string UIntToString(uint32_t value)
{
    return Format("%u", value);
}

core::string Int64ToString(int64_t value)
{
    return Format("%lli", (long long)value);
}

core::string UInt64ToString(uint64_t value)
{
    return Format("%llu", (unsigned long long)value);
}

core::string DoubleToString(double value)
{
    return Format("%f", value);
}

void HexStringToBytes(const char* text, size_t byteCount, void* out)
{
    unsigned char* bytes = static_cast<unsigned char*>(out);
    bool ended = text == nullptr;
    for (size_t i = 0; i < byteCount; ++i)
    {
        int high = 0, low = 0;
        if (!ended && text[2 * i] != '\0')
        {
            high = HexValue(text[2 * i]);
            if (text[2 * i + 1] != '\0')
                low = HexValue(text[2 * i + 1]);
            else
                ended = true;
        }
        else
            ended = true;
        bytes[i] = (unsigned char)((high << 4) + low);
    }
}

void BytesToHexString(const void* bytes, size_t count, char* out)
{
    static const char kDigits[] = "0123456789abcdef";
    const unsigned char* in = static_cast<const unsigned char*>(bytes);
    for (size_t i = 0; i < count; ++i)
    {
        out[2 * i] = kDigits[in[i] >> 4];
        out[2 * i + 1] = kDigits[in[i] & 15];
    }
}

core::string BytesToHexString(const void* bytes, size_t count)
{
    core::string result;
    result.resize(count * 2);
    BytesToHexString(bytes, count, result.data());
    return result;
}

core::string FormatBytes(int64_t size)
{
    if (size < 1024)
        return Format("%lld B", (long long)size);
    if (size < 1024 * 1024)
        return Format("%01.1f KB", size / 1024.0);
    if (size < 1024LL * 1024 * 1024)
        return Format("%01.1f MB", size / (1024.0 * 1024.0));
    return Format("%01.2f GB", size / (1024.0 * 1024.0 * 1024.0));
}

core::string VFormat(const char* format, va_list args)
{
    char buffer[kFormatBufferSize];
    int written = vsnprintf(buffer, sizeof(buffer), format, args);
    if (written < 0)
        return core::string();
    if ((size_t)written >= sizeof(buffer))
        written = (int)sizeof(buffer) - 1;
    return core::string(buffer, (size_t)written);
}

core::string Format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    core::string result = VFormat(format, args);
    va_end(args);
    return result;
}

core::string Concat(core::string_ref a, core::string_ref b)
{
    core::string result;
    result.reserve(a.size() + b.size());
    result.append(a.data(), a.size());
    result.append(b.data(), b.size());
    return result;
}

core::string_ref TrimStringRef(core::string_ref text, core::string_ref characters)
{
    const size_t first = text.find_first_not_of(characters);
    if (first == core::string_ref::npos)
        return core::string_ref();
    const size_t last = text.find_last_not_of(characters);
    return text.substr(first, last - first + 1);
}

core::string Trim(core::string_ref text, core::string_ref characters)
{
    return core::string(TrimStringRef(text, characters));
}

void Split(core::string_ref text, char separator, dynamic_array<core::string>& out, int maxParts, SplitOptions options)
{
    size_t start = 0;
    while (start <= text.size())
    {
        if (maxParts > 0 && (int)out.size() == maxParts - 1)
        {
            // The last allowed part takes the rest, separators included.
            if (start < text.size() || options == kSplitKeepEmpty)
                out.push_back(core::string(text.substr(start)));
            return;
        }
        size_t end = text.find(separator, start);
        if (end == core::string_ref::npos)
            end = text.size();
        if (end > start || options == kSplitKeepEmpty)
            out.push_back(core::string(text.substr(start, end - start)));
        start = end + 1;
    }
}

dynamic_array<core::string_ref> SplitStringRef(core::string_ref text, char separator, int maxParts)
{
    dynamic_array<core::string_ref> parts;
    size_t start = 0;
    while (start < text.size())
    {
        if (maxParts > 0 && (int)parts.size() == maxParts - 1)
        {
            parts.push_back(text.substr(start));
            break;
        }
        size_t end = text.find(separator, start);
        if (end == core::string_ref::npos)
            end = text.size();
        if (end > start)
            parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

size_t Base64Decode(const char* text, size_t length, void* out, size_t outSize)
{
    unsigned char* output = static_cast<unsigned char*>(out);
    size_t written = 0;
    uint32_t group = 0;
    int groupCount = 0;
    int padding = 0;
    for (size_t i = 0; i < length; ++i)
    {
        const char c = text[i];
        if (c == '\0' || IsBlank(c))
            continue;
        int value;
        if (c == '=')
        {
            value = 0;
            ++padding;
        }
        else
        {
            // Data after padding is malformed.
            if (padding != 0)
                return 0;
            value = Base64Value(c);
            if (value < 0)
                return 0;
        }
        group = (group << 6) | (uint32_t)value;
        if (++groupCount < 4)
            continue;
        const int bytes = 3 - padding;
        if (bytes < 0)
            return 0;
        if (written + (size_t)bytes > outSize)
            return 0;
        for (int b = 0; b < bytes; ++b)
            output[written++] = (unsigned char)(group >> (16 - 8 * b));
        group = 0;
        groupCount = 0;
    }
    // A trailing partial group: decode what its characters carry.
    if (groupCount > 1 && padding == 0)
    {
        const int bytes = groupCount - 1;
        group <<= 6 * (4 - groupCount);
        if (written + (size_t)bytes > outSize)
            return 0;
        for (int b = 0; b < bytes; ++b)
            output[written++] = (unsigned char)(group >> (16 - 8 * b));
    }
    return written;
}

bool IsUrl(core::string_ref text)
{
    size_t i = 0;
    while (i < text.size() && ((text[i] >= 'a' && text[i] <= 'z') || (text[i] >= 'A' && text[i] <= 'Z')))
        ++i;
    if (i == 0 || i >= text.size() || text[i] != ':')
        return false;
    return text.substr(i + 1, 2) == "//";
}
