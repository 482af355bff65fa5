#include "KolviEngine/Networking/WebRequestUtils.h"

#include <gtest/gtest.h>

using KolviEngineInternal::WebRequestUtils;

TEST(WebRequestUtils, NormalizesAgainstTheLocalBase)
{
    const std::string local = "http://localhost/";
    struct
    {
        const char* target;
        const char* url;
    } cases[] = {
        {"", ""},
        {"https://h.example/a?b", "https://h.example/a?b"},
        {"file:///var/x", "file:///var/x"},
        {"www.example.org/page", "http://www.example.org/page"},
        {"host.example:8080", "http://host.example:8080"},
        {"/path/x", "http://localhost/path/x"},
        {"relative/y", "http://localhost/relative/y"},
        {"./z", "http://localhost/z"},
        {"../up", "http://localhost/up"},
        {"noscheme", "http://localhost/noscheme"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WebRequestUtils::Normalize(c.target, local), c.url) << c.target;
}

TEST(WebRequestUtils, RedirectsResolveAgainstTheAnsweredUrl)
{
    EXPECT_EQ(WebRequestUtils::Resolve("https://h/a/b?q", "/c"), "https://h/c");
    EXPECT_EQ(WebRequestUtils::Resolve("https://h/a/b", "c?d"), "https://h/a/c?d");
    EXPECT_EQ(WebRequestUtils::Resolve("https://h/a", "//cdn/x"), "https://cdn/x");
    EXPECT_EQ(WebRequestUtils::Resolve("https://h/a", "http://o/"), "http://o/");
}
