/*
 * Checks how request targets, redirects and query text are turned into URLs or back into text, and
 * which encoding a download reads from its content type. Normalize and Redirect work on
 * std::string and report a format error as an empty optional, so their tests do not start the
 * runtime. The other tests call EnsureRuntime first, because they create managed strings or look
 * up managed types. The encoding test replaces a native call with a fake that returns
 * g_ContentType, which must therefore be set before the handler is asked.
 */
#include "KolviEngine/Networking/DownloadHandler.h"
#include "KolviEngine/Networking/KolviWebRequest.h"
#include "KolviEngine/Networking/WebRequestUtils.h"

#include "xk/icall.h"
#include "xk/reflection.h"
#include "xk/test/collect.h"

#include <cstring>
#include <string>
#include <gtest/gtest.h>

using KolviEngineInternal::WebRequestUtils;
using xk::Ref;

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
        {"HTTPS://H.Example/A/./b/../c#f", "https://h.example/A/c#f"},
        {"https://h.example", "https://h.example/"},
        {"https://h.example/a b", "https://h.example/a%20b"},
        // Escapes the caller wrote are kept as written, not escaped again.
        {"https://h.example/a%20b/../c", "https://h.example/a%20b/../c"},
        {"www.example.org/page", "http://www.example.org/page"},
        {"host.example:8080", "http://host.example:8080/"},
        {"/path/x", "http://localhost/path/x"},
        {"/path/x?q=1", "http://localhost/path/x?q=1"},
        {"relative/y", "http://localhost/relative/y"},
        {"./z", "http://localhost/z"},
        {"../up", "http://localhost/up"},
        {"noscheme", "http://localhost/noscheme"},
        // Files on this machine: the decoded absolute path after "file://".
        {"file:///var/x", "file:///var/x"},
        {"file:/var/x", "file:///var/x"},
        {"file://localhost/var/x", "file:///var/x"},
        {"file:///var/my%20file.txt", "file:///var/my file.txt"},
        // A file on another host stays as written.
        {"file://server/share/x", "file://server/share/x"},
        // The scheme's own form when no "//" follows it.
        {"mailto:someone@example.org", "mailto:someone@example.org"},
        {"archive:file:/data/pack.zip!/a.txt", "archive:file:///data/pack.zip!/a.txt"},
        {"archive:file:///data/pack.zip!/a.txt", "archive:file:///data/pack.zip!/a.txt"},
        {"archive:file:/data/my%20pack.zip!/a.txt", "archive:file:///data/my pack.zip!/a.txt"},
    };
    for (const auto& c : cases)
    {
        std::optional<std::string> url = WebRequestUtils::Normalize(c.target, local);
        // Stops the test before an empty optional is dereferenced.
        ASSERT_TRUE(url.has_value()) << c.target;
        EXPECT_EQ(*url, c.url) << c.target;
    }
}

TEST(WebRequestUtils, AUrlThatNeitherParsesNorResolvesIsAFormatError)
{
    // The first has a scheme but no host. The second is relative and so depends on its base, which
    // is no URL either.
    EXPECT_FALSE(WebRequestUtils::Normalize("http://", "http://localhost/").has_value());
    EXPECT_FALSE(WebRequestUtils::Normalize("x", "not a url").has_value());
}

TEST(WebRequestUtils, RedirectsResolveAgainstTheAnsweredUrl)
{
    // Each form replaces only what it names: "?r" the query, "c?d" the last path segment,
    // "//cdn/x" everything but the scheme. "../c" climbs from /a/ to the root. The port of the
    // base stays when the redirect gives only a path.
    struct
    {
        const char* base;
        const char* redirect;
        const char* url;
    } cases[] = {
        {"https://h/a/b?q", "/c", "https://h/c"},
        {"https://h/a/b", "c?d", "https://h/a/c?d"},
        {"https://h/a/b", "../c", "https://h/c"},
        {"https://h/a/b?q", "?r", "https://h/a/b?r"},
        {"https://h/a", "//cdn/x", "https://cdn/x"},
        {"https://h/a", "http://o/", "http://o/"},
        {"https://h/a", "HTTP://O.Example", "http://o.example/"},
        {"http://localhost:8080/redirect/302/1", "/redirect/302/0", "http://localhost:8080/redirect/302/0"},
        // An absolute redirect needs no usable base.
        {"", "https://h/x", "https://h/x"},
    };
    for (const auto& c : cases)
    {
        std::optional<std::string> url = WebRequestUtils::Redirect(c.base, c.redirect);
        ASSERT_TRUE(url.has_value()) << c.base << " + " << c.redirect;
        EXPECT_EQ(*url, c.url) << c.base << " + " << c.redirect;
    }
    // A relative redirect against a base that is no absolute URL is the managed format error.
    EXPECT_FALSE(WebRequestUtils::Redirect("not absolute", "/c").has_value());
}

TEST(WebRequestUtils, DecodeUrlTextDecodesTheUtf8Bytes)
{
    xk::test::EnsureRuntime();
    // A plus sign becomes a space, and the two bytes of %C3%A9 together form one character. An
    // escape cut short, such as "%4", stays as text, while one with a digit that is not
    // hexadecimal turns into a question mark.
    struct
    {
        const char* text;
        const char* decoded;
    } cases[] = {
        {"a+b%20c", "a b c"}, {"caf%C3%A9", "caf\xC3\xA9"}, {"%4", "%4"}, {"x%G1", "x?"}, {"", ""},
    };
    for (const auto& c : cases)
    {
        Ref<System::String> decoded = WebRequestUtils::DecodeUrlText(xk::NewStringUtf8(c.text, std::strlen(c.text)));
        Ref<System::String> expected = xk::NewStringUtf8(c.decoded, std::strlen(c.decoded));
        EXPECT_TRUE(System::String::op_Equality(decoded, expected)) << c.text;
    }
}

TEST(WebRequestUtils, EscapeUrlEncodesTheTextsBytesOfItsEncoding)
{
    xk::test::EnsureRuntime();
    using KolviEngine::Networking::KolviWebRequest;
    auto text = [](const char* s) { return xk::NewStringUtf8(s, std::strlen(s)); };
    Ref<System::Text::Encoding> utf8 = System::Text::Encoding::get_UTF8();
    // A null text or a null encoding gives null. Empty text comes back empty even without an
    // encoding, so that case is decided before the encoding is looked at.
    EXPECT_EQ(KolviWebRequest::EscapeURL(nullptr, utf8).raw(), nullptr);
    EXPECT_EQ(KolviWebRequest::EscapeURL(text("a b"), nullptr).raw(), nullptr);
    EXPECT_EQ(KolviWebRequest::EscapeURL(text(""), nullptr)->get_Length(), 0);
    // Spaces become plus signs and escapes use lower-case hexadecimal digits. The strings are
    // compared exactly, so %C3%A9 would fail.
    struct
    {
        const char* text;
        const char* escaped;
    } cases[] = {
        {"a b&c", "a+b%26c"},
        {"caf\xC3\xA9", "caf%c3%a9"},
        {"100%", "100%25"},
        {"safe-_.!", "safe-_.!"},
    };
    for (const auto& c : cases)
    {
        EXPECT_TRUE(System::String::op_Equality(KolviWebRequest::EscapeURL(text(c.text), utf8), text(c.escaped)))
            << c.text;
        // Without an encoding argument the result must be the same as with UTF-8.
        EXPECT_TRUE(System::String::op_Equality(KolviWebRequest::EscapeURL(text(c.text)), text(c.escaped))) << c.text;
    }
}

// Scripts name whether a request disposes its handlers with it by the flags' own names.
TEST(KolviWebRequestMembers, TheHandlerOwnershipFlagsAreReachedByTheirNames)
{
    xk::test::EnsureRuntime();
    using KolviEngine::Networking::KolviWebRequest;
    const int32_t flags = System::Reflection::Instance | System::Reflection::Public;
    // The lookup matches parameter types as well as names: an empty list finds the getter, a list
    // with one bool the setter.
    Ref<xk::Array<Ref<System::Type>>> none = xk::Array<Ref<System::Type>>::New(0);
    Ref<xk::Array<Ref<System::Type>>> flag = xk::Array<Ref<System::Type>>::New(1);
    flag->at_unchecked(0) = xk::TypeOf<bool>();
    for (const char* name : {"ownsDownloadHandler", "ownsUploadHandler", "ownsCertificateHandler"})
    {
        const std::string property(name);
        EXPECT_TRUE(
            xk::FindMethod(xk::TypeOf<KolviWebRequest>(), xk::NewStringUtf8(("get_" + property).c_str()), flags, none)
                .raw())
            << name;
        EXPECT_TRUE(
            xk::FindMethod(xk::TypeOf<KolviWebRequest>(), xk::NewStringUtf8(("set_" + property).c_str()), flags, flag)
                .raw())
            << name;
    }
}

namespace
{
    // The fake reads this pointer on each call, so it must point to text that lives long enough,
    // such as a literal.
    const char* g_ContentType = "";
    Ref<System::String> FakeGetContentType(Ref<KolviEngine::Networking::DownloadHandler>)
    {
        return xk::NewStringUtf8(g_ContentType);
    }
} // namespace

// The character set is read up to its ';' before quotes and spaces are trimmed, so a quoted
// name followed by more parameters is still the set it names.
TEST(DownloadHandlerText, TheCharsetIsTheContentTypesNameUpToItsSemicolon)
{
    xk::test::EnsureRuntime();
    // The comma expression registers the fake and then yields true, so the static runs it once per
    // process.
    static const bool s_Registered = (xk::AddInternalCall("KolviEngine.Networking.DownloadHandler::GetContentType",
                                                          (const void*)&FakeGetContentType),
                                      true);
    (void)s_Registered;
    using KolviEngine::Networking::DownloadHandler;
    using Encoding = DownloadHandler::TextEncoding;
    // For the quoted row, the text after "charset=" is cut at its semicolon to "iso-8859-1" with
    // its quotes, which are then trimmed. Case does not matter, single quotes and spaces around
    // the equals sign are accepted, and a missing charset means UTF-8.
    const struct
    {
        const char* contentType;
        Encoding encoding;
    } cases[] = {
        {"", Encoding::Utf8},
        {"text/plain", Encoding::Utf8},
        {"text/plain; charset=ISO-8859-1", Encoding::Latin1},
        {"text/plain; charset=\"iso-8859-1\"; format=flowed", Encoding::Latin1},
        {"text/plain; charset = 'latin1' ;format=fixed", Encoding::Latin1},
        {"text/plain; charset=\"utf-8\"; format=flowed", Encoding::Utf8},
    };
    // One handler serves all rows, so the encoding must be worked out anew on each call and not
    // remembered from the first.
    Ref<DownloadHandler> handler = xk::New<DownloadHandler>();
    for (const auto& c : cases)
    {
        g_ContentType = c.contentType;
        EXPECT_EQ(handler->ChooseTextEncoding(), c.encoding) << c.contentType;
    }
    // Leaves the fake with an empty content type for whatever runs later in the process.
    g_ContentType = "";
}
