#pragma once
// The parts of an http or https URL that a connection needs. Only these two schemes reach
// the network; every other scheme (file, ftp, data, a mistyped one) is refused here.
//
// The text is used as given (no escaping is added): the target is everything from the first
// '/', '?' or '#' after the authority, without the fragment. User information in the
// authority is refused, so no credential travels in a request line or a log.

#include <cstdint>
#include <string>
#include <string_view>

namespace net
{
    enum class UrlScheme : int32_t
    {
        Http,
        Https,
    };

    struct HttpUrl
    {
        UrlScheme scheme = UrlScheme::Http;
        std::string host; // without the brackets of an IPv6 literal
        uint16_t port = 80;
        std::string target; // "/" at least
        bool defaultPort = true;

        // The Host field: the host, with the port when it is not the scheme's default.
        std::string HostField() const;
    };

    enum class UrlParse : int32_t
    {
        Ok,
        UnsupportedScheme,
        Malformed,
    };

    UrlParse ParseHttpUrl(std::string_view text, HttpUrl& out);
} // namespace net
