#include "platform/net/Url.h"

#include <gtest/gtest.h>

TEST(HttpUrl, ParsesSchemesHostsPortsAndTargets)
{
    struct
    {
        const char* text;
        net::UrlParse result;
        net::UrlScheme scheme;
        const char* host;
        uint16_t port;
        const char* target;
        const char* hostField;
    } cases[] = {
        {"http://localhost/a?b=1#frag", net::UrlParse::Ok, net::UrlScheme::Http, "localhost", 80, "/a?b=1",
         "localhost"},
        {"HTTPS://Example.org", net::UrlParse::Ok, net::UrlScheme::Https, "Example.org", 443, "/", "Example.org"},
        {"https://localhost:8443/x", net::UrlParse::Ok, net::UrlScheme::Https, "localhost", 8443, "/x",
         "localhost:8443"},
        {"http://localhost:80/x", net::UrlParse::Ok, net::UrlScheme::Http, "localhost", 80, "/x", "localhost"},
        {"http://[::1]:81/", net::UrlParse::Ok, net::UrlScheme::Http, "::1", 81, "/", "[::1]:81"},
        {"http://h?q", net::UrlParse::Ok, net::UrlScheme::Http, "h", 80, "/?q", "h"},
        {"file:///etc/passwd", net::UrlParse::UnsupportedScheme},
        {"ftp://host/", net::UrlParse::UnsupportedScheme},
        {"localhost/a", net::UrlParse::UnsupportedScheme},
        {"", net::UrlParse::UnsupportedScheme},
        {"http:/one-slash", net::UrlParse::Malformed},
        {"http://", net::UrlParse::Malformed},
        {"http://user:secret@host/", net::UrlParse::Malformed},
        {"http://host:0/", net::UrlParse::Malformed},
        {"http://host:65536/", net::UrlParse::Malformed},
        {"http://host:8x/", net::UrlParse::Malformed},
        {"http://host/a b", net::UrlParse::Malformed},
        {"http://host/a\r\nX: y", net::UrlParse::Malformed},
        {"http://[::1/", net::UrlParse::Malformed},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        net::HttpUrl url;
        ASSERT_EQ(net::ParseHttpUrl(c.text, url), c.result);
        if (c.result != net::UrlParse::Ok)
            continue;
        EXPECT_EQ(url.scheme, c.scheme);
        EXPECT_EQ(url.host, c.host);
        EXPECT_EQ(url.port, c.port);
        EXPECT_EQ(url.target, c.target);
        EXPECT_EQ(url.HostField(), c.hostField);
    }
}
