#include "input/Utilities/StringHelpers.h"

#include "input/Utilities/InputErrors.h"

#include <cctype>
#include <cstdint>
#include <cstring>

namespace KolviEngine::InputSystem::Utilities::StringHelpers
{
    namespace
    {
        std::string Lowered(std::string_view text)
        {
            std::string lowered(text);
            for (char& c : lowered)
                c = char(std::tolower(static_cast<unsigned char>(c)));
            return lowered;
        }
    } // namespace

    std::string MakeUniqueName(std::string_view baseName, const std::vector<std::string>& existing)
    {
        size_t digits = baseName.size();
        while (digits > 0 && std::isdigit(static_cast<unsigned char>(baseName[digits - 1])))
            --digits;
        std::string_view stem = baseName;
        int64_t next = 1;
        if (digits < baseName.size())
        {
            // Ten digits or more may not fit 32 bits: such a run stays part of the stem.
            const std::string_view run = baseName.substr(digits);
            int64_t value = 0;
            bool fits = run.size() <= 10;
            for (char c : run)
                if (fits)
                    value = value * 10 + (c - '0');
            if (fits && value <= INT32_MAX)
            {
                stem = baseName.substr(0, digits);
                next = value + 1;
            }
        }
        std::string key = Lowered(baseName);
        std::string candidate(baseName);
        for (bool collided = true; collided;)
        {
            collided = false;
            for (const std::string& name : existing)
                if (Lowered(name) == key)
                {
                    candidate = std::string(stem) + std::to_string(next++);
                    key = Lowered(candidate);
                    collided = true;
                    break;
                }
        }
        return candidate;
    }

    bool WriteStringToBuffer(std::u16string_view text, void* buffer, int32_t bufferSize, int32_t& offset)
    {
        if (buffer == nullptr)
            throw ArgumentNullException("buffer");
        if (text.size() > 0xFFFF)
            throw ArgumentException("a string buffer holds at most 65535 characters");
        const int64_t end = int64_t(offset) + 2 * int64_t(text.size()) + 4;
        if (offset < 0 || end > bufferSize)
            return false;
        uint8_t* at = static_cast<uint8_t*>(buffer) + offset;
        const uint16_t count = uint16_t(text.size());
        std::memcpy(at, &count, 2);
        std::memcpy(at + 2, text.data(), text.size() * 2);
        offset = int32_t(end);
        return true;
    }

    bool WriteStringToBuffer(std::u16string_view text, void* buffer, int32_t bufferSize)
    {
        int32_t offset = 0;
        return WriteStringToBuffer(text, buffer, bufferSize, offset);
    }

    std::optional<std::u16string> ReadStringFromBuffer(const void* buffer, int32_t bufferSize, int32_t& offset)
    {
        if (buffer == nullptr)
            throw ArgumentNullException("buffer");
        if (offset < 0 || int64_t(offset) + 4 > bufferSize)
            return std::nullopt;
        const uint8_t* at = static_cast<const uint8_t*>(buffer) + offset;
        uint16_t count = 0;
        std::memcpy(&count, at, 2);
        const int64_t end = int64_t(offset) + 2 * int64_t(count) + 4;
        if (end > bufferSize)
            return std::nullopt;
        offset = int32_t(end);
        if (count == 0)
            return std::nullopt;
        std::u16string text(count, u'\0');
        std::memcpy(text.data(), at + 2, size_t(count) * 2);
        return text;
    }

    std::optional<std::u16string> ReadStringFromBuffer(const void* buffer, int32_t bufferSize)
    {
        int32_t offset = 0;
        return ReadStringFromBuffer(buffer, bufferSize, offset);
    }

    std::string Utf8FromUtf16(std::u16string_view text)
    {
        std::string out;
        out.reserve(text.size());
        for (size_t i = 0; i < text.size(); ++i)
        {
            uint32_t c = text[i];
            if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
                c = 0x10000 + ((c - 0xD800) << 10) + (uint32_t(text[++i]) - 0xDC00);
            else if (c >= 0xD800 && c <= 0xDFFF)
                c = 0xFFFD;
            if (c < 0x80)
                out += char(c);
            else if (c < 0x800)
            {
                out += char(0xC0 | (c >> 6));
                out += char(0x80 | (c & 0x3F));
            }
            else if (c < 0x10000)
            {
                out += char(0xE0 | (c >> 12));
                out += char(0x80 | ((c >> 6) & 0x3F));
                out += char(0x80 | (c & 0x3F));
            }
            else
            {
                out += char(0xF0 | (c >> 18));
                out += char(0x80 | ((c >> 12) & 0x3F));
                out += char(0x80 | ((c >> 6) & 0x3F));
                out += char(0x80 | (c & 0x3F));
            }
        }
        return out;
    }
} // namespace KolviEngine::InputSystem::Utilities::StringHelpers
