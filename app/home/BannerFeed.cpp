/*
 * Cuts feed text into lines and fields as views into the caller's buffer and copies just the
 * addresses it returns. ListAddressOf and BannersOf share the splitting and the address check, so
 * a change there affects the reading of both files.
 */
#include "BannerFeed.h"

#include <cstdio>

namespace home::banners
{
    namespace
    {
        std::vector<std::string_view> Split(std::string_view text, char separator)
        {
            std::vector<std::string_view> parts;
            while (true)
            {
                size_t at = text.find(separator);
                // For the last part `at` is npos and substr takes the rest, so there is at least
                // one part: "a||b" gives "a", "" and "b", and empty text gives one empty part.
                // BannersOf depends on this when it reads fields[0].
                parts.push_back(text.substr(0, at));
                if (at == std::string_view::npos)
                    return parts;
                text.remove_prefix(at + 1);
            }
        }

        std::vector<std::string_view> Lines(std::string_view text)
        {
            std::vector<std::string_view> lines = Split(text, '\n');
            for (std::string_view& line : lines)
                if (!line.empty() && line.back() == '\r')
                    line.remove_suffix(1);
            return lines;
        }
    } // namespace

    bool IsHttpsAddress(std::string_view address)
    {
        // The scheme takes eight characters and something must follow it; this also keeps
        // address[i] below in range.
        if (address.size() <= 8)
            return false;
        for (size_t i = 0; i < 8; ++i)
        {
            char c = address[i];
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
            if (c != "https://"[i])
                return false;
        }
        // Without the unsigned cast, bytes above 0x7f could compare as negative and be refused as
        // control characters.
        for (char c : address)
            if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f)
                return false;
        return true;
    }

    std::string WithCacheBreaker(const std::string& address, float random)
    {
        char number[32];
        std::snprintf(number, sizeof number, "%.6f", static_cast<double>(random));
        // With 0.25, "a?x=1" becomes "a?x=1&r=0.250000".
        return address + (address.find('?') == std::string::npos ? "?r=" : "&r=") + number;
    }

    std::optional<std::string> ListAddressOf(std::string_view configuration)
    {
        for (std::string_view line : Lines(configuration))
        {
            std::vector<std::string_view> fields = Split(line, '|');
            if (fields.size() < 2 || fields[0] != kFeedTag)
                continue;
            if (fields[1] == kNoBanners || IsHttpsAddress(fields[1]))
                return std::string(fields[1]);
            // The first tagged line with two fields decides; a refused address there ends the
            // search.
            return std::nullopt;
        }
        return std::nullopt;
    }

    BannerList BannersOf(std::string_view list, std::string_view platformTag)
    {
        BannerList result;
        size_t number = 0;
        for (std::string_view line : Lines(list))
        {
            // Counts blank and untagged lines too, so shortLine is a place in the file.
            ++number;
            std::vector<std::string_view> fields = Split(line, '|');
            if (fields[0] != kFeedTag)
                continue;
            if (fields.size() < 4)
            {
                result.shortLine = number;
                return result;
            }
            if (fields[3] != platformTag || !IsHttpsAddress(fields[1]) || !IsHttpsAddress(fields[2]))
                continue;
            result.banners.push_back({std::string(fields[1]), std::string(fields[2])});
        }
        return result;
    }
} // namespace home::banners
