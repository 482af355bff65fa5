#include "Modules/KolviAnalytics/Dispatcher/DispatchRules.h"

#include "Runtime/Utilities/SpookyV2.h"

#include <cctype>
#include <cstdlib>

namespace KolviEngine::Analytics
{
    AppendedEvents AppendEvents(const std::vector<std::string>& texts, size_t from, size_t count, BodyFormat format,
                                uint32_t budget, bool batchHasEvents, std::string& out)
    {
        AppendedEvents r;
        for (size_t i = from; i < texts.size() && i - from < count; ++i)
        {
            const std::string& text = texts[i];
            if (text.empty() || text.front() != '{' || text.back() != '}')
            {
                ++r.bad;
                continue;
            }
            const bool follows = r.added > 0 || batchHasEvents;
            const uint32_t next = r.bytes + uint32_t(text.size());
            // Unsigned: a budget of 0 wraps to the largest value and never stops.
            if (follows && next > budget - 1u)
                break;
            if (follows && format == BodyFormat::kJsonObject)
            {
                out.push_back(',');
                ++r.bytes;
            }
            out += text;
            r.bytes += uint32_t(text.size());
            if (format != BodyFormat::kJsonObject)
            {
                out.push_back('\n');
                ++r.bytes;
            }
            ++r.added;
        }
        return r;
    }

    BodyFormat FormatAndUrl(const std::string& group, BodyFormat settingsFormat, std::string& url)
    {
        BodyFormat format = settingsFormat;
        if (group.empty())
            return format;
        const char* p = group.c_str();
        while (std::isspace(static_cast<unsigned char>(*p)))
            ++p;
        const char* digits = p;
        if (*p == '+' || *p == '-')
            ++p;
        if (std::isdigit(static_cast<unsigned char>(*p)))
        {
            const long value = std::strtol(digits, nullptr, 10);
            if (value >= 0 && value <= 3)
                format = BodyFormat(value);
        }
        const size_t bar = group.find('|');
        if (bar != std::string::npos && bar + 1 < group.size())
            url = group.substr(bar + 1);
        return format;
    }

    std::string BuildBody(BodyFormat format, const std::string& header, const std::string& events,
                          const BodyMemberNames& names)
    {
        std::string body;
        switch (format)
        {
        case BodyFormat::kRaw:
            return events;
        case BodyFormat::kJsonObject:
            body = "{";
            if (!header.empty())
                body += "\"" + names.header + "\":" + header;
            if (!events.empty())
            {
                if (!header.empty())
                    body += ",";
                body += "\"" + names.events + "\":" + events;
            }
            body += "}";
            return body;
        default:
            if (!header.empty())
                body = "{\"" + names.common + "\":" + header + "}\n";
            return body + events;
        }
    }

    std::string DataBlockId(const std::string& body)
    {
        uint64_t half[2] = {0, 0};
        SpookyHash::Hash128(body.data(), body.size(), &half[0], &half[1]);
        static const char kHex[] = "0123456789abcdef";
        std::string id;
        id.reserve(32);
        for (uint64_t h : half)
            for (int byte = 0; byte < 8; ++byte)
            {
                const unsigned v = unsigned(h >> (byte * 8)) & 0xFFu;
                id.push_back(kHex[v >> 4]);
                id.push_back(kHex[v & 15]);
            }
        return id;
    }

    DispatchResult JudgeResponse(bool failed, uint32_t code)
    {
        if (!failed && code >= 1 && code <= 499)
            return DispatchResult::kDone;
        if (code >= 400 && code <= 499)
            return DispatchResult::kDone;
        return DispatchResult::kRetry;
    }

    uint32_t NextRetryWait(const std::vector<int32_t>& retryList, uint32_t& retryIndex)
    {
        uint32_t wait = 60;
        if (retryList.empty())
            return wait;
        // A list that became shorter since the last retry goes on from its last entry.
        if (retryIndex >= retryList.size())
            retryIndex = uint32_t(retryList.size() - 1);
        if (retryIndex < retryList.size() && retryList[retryIndex] != 0)
            wait = uint32_t(retryList[retryIndex]);
        if (retryIndex + 1 < retryList.size())
            ++retryIndex;
        return wait;
    }

    bool CountContinuousRequest(uint32_t limit, uint32_t pause, uint32_t& continuous)
    {
        ++continuous;
        if (limit == 0 || pause == 0 || continuous <= limit)
            return false;
        continuous = 1;
        return true;
    }
} // namespace KolviEngine::Analytics
