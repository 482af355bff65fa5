#include "platform/net/Url.h"

namespace net
{
    namespace
    {
        bool SchemeIs(std::string_view s, std::string_view want)
        {
            if (s.size() != want.size())
                return false;
            for (size_t i = 0; i < s.size(); ++i)
            {
                char c = s[i] >= 'A' && s[i] <= 'Z' ? static_cast<char>(s[i] + 32) : s[i];
                if (c != want[i])
                    return false;
            }
            return true;
        }
    } // namespace

    std::string HttpUrl::HostField() const
    {
        std::string h = host.find(':') != std::string::npos ? "[" + host + "]" : host;
        if (!defaultPort)
            h += ":" + std::to_string(port);
        return h;
    }

    UrlParse ParseHttpUrl(std::string_view text, HttpUrl& out)
    {
        size_t colon = text.find(':');
        if (colon == std::string_view::npos || colon == 0)
            return UrlParse::UnsupportedScheme;
        std::string_view scheme = text.substr(0, colon);
        if (SchemeIs(scheme, "http"))
            out.scheme = UrlScheme::Http;
        else if (SchemeIs(scheme, "https"))
            out.scheme = UrlScheme::Https;
        else
            return UrlParse::UnsupportedScheme;
        std::string_view rest = text.substr(colon + 1);
        if (rest.substr(0, 2) != "//")
            return UrlParse::Malformed;
        rest.remove_prefix(2);
        size_t end = rest.find_first_of("/?#");
        std::string_view authority = rest.substr(0, end);
        std::string_view target = end == std::string_view::npos ? std::string_view() : rest.substr(end);
        size_t hash = target.find('#');
        if (hash != std::string_view::npos)
            target = target.substr(0, hash);
        if (authority.empty() || authority.find('@') != std::string_view::npos)
            return UrlParse::Malformed;
        for (char c : text)
            if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f)
                return UrlParse::Malformed;

        std::string_view host = authority;
        std::string_view port;
        if (authority.front() == '[')
        {
            size_t close = authority.find(']');
            if (close == std::string_view::npos)
                return UrlParse::Malformed;
            host = authority.substr(1, close - 1);
            std::string_view after = authority.substr(close + 1);
            if (!after.empty())
            {
                if (after.front() != ':')
                    return UrlParse::Malformed;
                port = after.substr(1);
            }
        }
        else
        {
            size_t c = authority.rfind(':');
            if (c != std::string_view::npos)
            {
                host = authority.substr(0, c);
                port = authority.substr(c + 1);
            }
        }
        if (host.empty())
            return UrlParse::Malformed;
        out.host = std::string(host);
        out.defaultPort = true;
        out.port = out.scheme == UrlScheme::Https ? 443 : 80;
        if (!port.empty())
        {
            uint32_t p = 0;
            for (char c : port)
            {
                if (c < '0' || c > '9')
                    return UrlParse::Malformed;
                p = p * 10 + static_cast<uint32_t>(c - '0');
                if (p > 65535)
                    return UrlParse::Malformed;
            }
            if (p == 0)
                return UrlParse::Malformed;
            out.defaultPort = p == out.port;
            out.port = static_cast<uint16_t>(p);
        }
        out.target = target.empty() || target.front() != '/' ? "/" + std::string(target) : std::string(target);
        return UrlParse::Ok;
    }
} // namespace net
