/*
 * Pins down the rules of the web request helpers: header storage and checks, status classes, URL
 * handling, length parsing with download progress, platform error mapping and redirect counting.
 * Many tests are tables of input and expected result walked by one loop, with the input streamed
 * into the message so that a failing row names itself. Nothing is shared between tests: each
 * builds the objects it needs. Download handlers come from Create and go back through Release,
 * while the other helpers are plain locals.
 */
#include "Modules/KolviWebRequest/Public/DownloadHandler.h"
#include "Modules/KolviWebRequest/Public/HeaderHelper.h"
#include "Modules/KolviWebRequest/Public/KolviWebRequest.h"
#include "Modules/KolviWebRequest/Public/TransportVFS.h"
#include "Modules/KolviWebRequest/Public/TransportiPhone.h"

#include <gtest/gtest.h>

TEST(WebRequestHeaders, SetHeaderJoinsOrReplacesAndFindIgnoresCase)
{
    HeaderHelper h;
    // The flag false means join. The second call differs from the first in letter case only, so it
    // lands in the same entry: the count stays 1, the spelling given first is kept and the values
    // become "a,b" with no blank after the comma.
    h.SetHeader("Accept", "a", false);
    h.SetHeader("accept", "b", false);
    ASSERT_EQ(h.Entries().size(), 1u);
    EXPECT_EQ(h.Entries()[0].first, "Accept");
    EXPECT_EQ(*h.FindHeader("ACCEPT"), "a,b");
    // The flag true drops the whole joined list, not just its last part, so "a,b" becomes "c".
    h.SetHeader("Accept", "c", true);
    EXPECT_EQ(*h.FindHeader("accept"), "c");
    h.SetHeader("Content-Type", "x", true);
    EXPECT_NE(h.FindHeader("content-type"), nullptr);
}

TEST(WebRequestHeaders, ValidatedSetterTable)
{
    // Rows worth knowing before a change to the validator: "User-Agent" may hold a balanced
    // comment in parentheses, while "From" and "accept-language" may not. A line break passes when
    // a blank follows it, as in "folded\r\n more", because that continues the same value. Without
    // the blank the next characters would start a header of their own, so the value is refused. An
    // escaped quote does not close a quoted string.
    struct
    {
        const char* name;
        std::string value;
        KolviWebRequestError result;
    } cases[] = {
        {"X-Custom", "ok", KolviWebRequestError::Ok},
        {"", "v", KolviWebRequestError::InvalidHeaderName},
        {"Bad Name", "v", KolviWebRequestError::InvalidHeaderName},
        {"Bad:Name", "v", KolviWebRequestError::InvalidHeaderName},
        {"Sec-Fetch-Mode", "v", KolviWebRequestError::SystemHeaderOverride},
        {"PROXY-Authorization", "v", KolviWebRequestError::SystemHeaderOverride},
        {"Host", "v", KolviWebRequestError::SystemHeaderOverride},
        {"X-Kolvi-Version", "v", KolviWebRequestError::SystemHeaderOverride},
        {"Content-Length", "1", KolviWebRequestError::SystemHeaderOverride},
        {"host", "v", KolviWebRequestError::Ok},
        {"User-Agent", "kolvi (linux)", KolviWebRequestError::Ok},
        {"From", "me (comment)", KolviWebRequestError::InvalidHeaderValue},
        {"accept-language", "en (x)", KolviWebRequestError::InvalidHeaderValue},
        {"X-A", "unbalanced)", KolviWebRequestError::InvalidHeaderValue},
        {"X-A", "\"unclosed", KolviWebRequestError::InvalidHeaderValue},
        {"X-A", "\"esc \\\" aped\"", KolviWebRequestError::Ok},
        {"X-A", "folded\r\n more", KolviWebRequestError::Ok},
        {"X-A", "bare\nline", KolviWebRequestError::InvalidHeaderValue},
        {"X-A", "cr\r\nX-Injected: 1", KolviWebRequestError::InvalidHeaderValue},
        {"X-A", "tab\there", KolviWebRequestError::InvalidHeaderValue},
        {"X-A", "caf\xc3\xa9", KolviWebRequestError::InvalidHeaderValue},
        {"X-A", "back\\slash", KolviWebRequestError::InvalidHeaderValue},
        {"X-A", "", KolviWebRequestError::Ok},
    };
    for (const auto& c : cases)
    {
        // A new helper for each row makes the entry count speak for that row alone: 1 after Ok,
        // even for an empty value, and 0 after a refusal, so a refused header must leave nothing
        // behind.
        HeaderHelper h;
        EXPECT_EQ(h.SetHeaderValidated(c.name, c.value, true), c.result) << c.name << " = " << c.value;
        EXPECT_EQ(h.Entries().size(), c.result == KolviWebRequestError::Ok ? 1u : 0u);
    }
}

TEST(WebRequestHeaders, StatusRecordsAndTexts)
{
    StatusHelper s;
    // 300 depends on its headers: without "Location" it is neither a redirect nor final, and
    // adding that header to the same record turns it into a redirect with the code unchanged.
    s.SetResponseCode(300);
    EXPECT_FALSE(s.IsRedirectResponse());
    EXPECT_FALSE(s.IsFinalResponse());
    s.Headers().SetHeader("Location", "/x", true);
    EXPECT_TRUE(s.IsRedirectResponse());
    // These codes count as redirects by number alone, as no "Location" header is set on the
    // record.
    for (int code : {301, 302, 303, 305, 307, 308})
    {
        StatusHelper r;
        r.SetResponseCode(code);
        EXPECT_TRUE(r.IsRedirectResponse()) << code;
    }
    // 304 and 306 lie in the 3xx range and still count as final, so a plain range test would fail
    // here.
    for (int code : {200, 304, 306, 404})
    {
        StatusHelper r;
        r.SetResponseCode(code);
        EXPECT_FALSE(r.IsRedirectResponse()) << code;
        EXPECT_TRUE(r.IsFinalResponse()) << code;
    }
    EXPECT_STREQ(GetHTTPStatusString(418), "I'm a teapot");
    // The two text lookups treat unknown input differently. The status lookup falls back to a
    // fixed text, so its result can be printed as it is, while the error lookup returns null for
    // both Ok values and for a number such as 39, which its callers have to check.
    EXPECT_STREQ(GetHTTPStatusString(306), "Unknown HTTP status");
    EXPECT_STREQ(GetHTTPStatusString(-1), "Unknown HTTP status");
    EXPECT_EQ(GetWebErrorString(KolviWebRequestError::Ok), nullptr);
    EXPECT_EQ(GetWebErrorString(KolviWebRequestError::OkReserved), nullptr);
    EXPECT_EQ(GetWebErrorString(static_cast<KolviWebRequestError>(39)), nullptr);
    EXPECT_STREQ(GetWebErrorString(KolviWebRequestError::Aborted), "Request aborted");
    EXPECT_STREQ(GetWebErrorString(KolviWebRequestError::NoInternetConnection), "No Internet Connection");
}

TEST(WebRequestUrls, LocalFileRulesAndPaths)
{
    struct
    {
        const char* url;
        bool local;
        const char* path;
    } cases[] = {
        {"file:///var/x", true, "/var/x"},
        {"FILE://LOCALHOST/var/x", true, "/var/x"},
        {"file://127.0.0.1/var/x", true, "/var/x"},
        {"file://localhostabc/y", true, "abc/y"},
        {"file://server/share", false, "server/share"},
        {"file:////double", false, "//double"},
        {"http://localhost/", false, "http://localhost/"},
        {"file:///a%20b?q#f", true, "/a%20b?q#f"},
    };
    for (const auto& c : cases)
    {
        // Both functions are asked about each URL because the path function gives a result for
        // URLs that are not local as well. Its result therefore does not tell whether the URL was
        // local.
        EXPECT_EQ(IsLocalFileUrl(c.url), c.local) << c.url;
        EXPECT_EQ(LocalPathFromUrl(c.url), c.path) << c.url;
    }
}

TEST(WebRequestUrls, RedirectResolution)
{
    // A relative location replaces what follows the last slash of the base path, and the base
    // query goes: "c" against "/a/b?q" gives "/a/c", and "../c?d" against "/a/b" climbs from "/a/"
    // to give "/c?d". A location of only a query keeps the path, "//cdn/y" takes just the scheme,
    // and a base with no path gets a slash put in.
    struct
    {
        const char* base;
        const char* location;
        const char* result;
    } cases[] = {
        {"http://h:1/a/b?q", "https://other/x", "https://other/x"},
        {"http://h:1/a/b?q", "/redirect/302/2", "http://h:1/redirect/302/2"},
        {"http://h:1/a/b?q", "c", "http://h:1/a/c"},
        {"http://h:1/a/b", "../c?d", "http://h:1/c?d"},
        {"http://h:1/a/b", "./", "http://h:1/a/"},
        {"http://h:1/a/b", "?x=1", "http://h:1/a/b?x=1"},
        {"https://h/a", "//cdn/y", "https://cdn/y"},
        {"http://h", "p", "http://h/p"},
        {"http://h/a", "file:///etc/passwd", "file:///etc/passwd"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ResolveRedirectUrlWithoutScripting(c.base, c.location), c.result) << c.base << " + " << c.location;
}

TEST(WebRequestHandlers, ContentLengthParsingAndBufferProgress)
{
    // Leading blanks and a plus sign are skipped and digits are read up to the first other
    // character, so "12abc" gives 12. Text without digits and negative numbers give 0.
    struct
    {
        const char* value;
        uint64_t length;
    } cases[] = {{"42", 42}, {"  42", 42}, {"abc", 0}, {"-5", 0}, {"+7", 7}, {" \t", 0}, {"12abc", 12}};
    for (const auto& c : cases)
    {
        DownloadHandlerBuffer* h = DownloadHandlerBuffer::Create();
        HeaderHelper headers;
        headers.SetHeader("Content-Length", c.value, true);
        headers.SetHeader("Content-Type", "text/plain", true);
        h->OnReceiveHeaders(headers);
        // The length counts as known even where the value came out as 0, so 0 alone must not be
        // read as "no length announced".
        EXPECT_TRUE(h->IsTotalLengthKnown()) << c.value;
        EXPECT_EQ(h->GetTotalLength(), c.length) << c.value;
        EXPECT_EQ(h->GetContentType(), "text/plain");
        h->Release();
    }

    DownloadHandlerBuffer* empty = DownloadHandlerBuffer::Create();
    // With nothing announced and nothing received, progress has to be 0 rather than the result of
    // 0 divided by 0, and only completion lifts it to 1.
    EXPECT_EQ(empty->GetProgress(), 0.0f);
    EXPECT_EQ(empty->GetDataLength(), 0u);
    EXPECT_EQ(empty->GetData(), nullptr);
    empty->CompleteContent();
    EXPECT_EQ(empty->GetProgress(), 1.0f);
    empty->Release();

    DownloadHandlerBuffer* h = DownloadHandlerBuffer::Create();
    h->ReceiveContentLength(100);
    std::vector<uint8_t> bytes(150, 7);
    h->ReceiveData(bytes.data(), 50);
    EXPECT_FLOAT_EQ(h->GetProgress(), 0.5f);
    // This brings 150 bytes against 100 announced. The plain ratio would be 1.5, so progress has
    // to be capped at 1, and completion then replaces the announced length by the 150 bytes that
    // arrived.
    h->ReceiveData(bytes.data(), 100);
    EXPECT_LE(h->GetProgress(), 1.0f);
    h->CompleteContent();
    EXPECT_EQ(h->GetTotalLength(), 150u);
    EXPECT_EQ(h->GetDataLength(), 150u);
    h->Release();

    // A later, larger announcement raises what progress is measured against; a smaller one
    // never lowers it.
    struct
    {
        uint64_t first, second, expected;
    } announced[] = {{100, 200, 200}, {200, 100, 200}, {0, 64, 64}};
    for (const auto& a : announced)
    {
        DownloadHandlerBuffer* twice = DownloadHandlerBuffer::Create();
        twice->ReceiveContentLength(a.first);
        twice->ReceiveContentLength(a.second);
        EXPECT_EQ(twice->GetExpectedLength(), a.expected) << a.first << " then " << a.second;
        // Progress is measured against the larger announcement: 32 bytes are 0.16 of 200, and 0.5
        // of 64 when the first announcement was 0.
        twice->ReceiveData(bytes.data(), 32);
        EXPECT_FLOAT_EQ(twice->GetProgress(), 32.0f / static_cast<float>(a.expected));
        twice->Release();
    }

    // An announced 4 GiB reserves no more than the cap.
    DownloadHandlerBuffer* huge = DownloadHandlerBuffer::Create();
    // The cast comes before the shift because 4 << 30 does not fit a 32-bit int. The cap holds for
    // the reserved memory only; the expected length keeps the full figure.
    huge->ReceiveContentLength(uint64_t(4) << 30);
    EXPECT_LE(huge->GetReservedBytes(), DownloadHandlerBuffer::kMaxReserveAhead);
    EXPECT_EQ(huge->GetExpectedLength(), uint64_t(4) << 30);
    huge->Release();
}

TEST(WebRequestTransport, PlatformErrorTable)
{
    // Several codes share one error, so the mapping cannot be turned round. 305 and 301 are passed
    // as platform codes here, not as HTTP statuses: the first has an entry of its own, the second
    // falls through to Unknown like -1000.
    struct
    {
        int32_t code;
        KolviWebRequestError error;
    } cases[] = {
        {-999, KolviWebRequestError::Aborted},
        {-1001, KolviWebRequestError::Timeout},
        {-1002, KolviWebRequestError::MalformedUrl},
        {-1003, KolviWebRequestError::CannotResolveHost},
        {-1004, KolviWebRequestError::CannotConnectToHost},
        {-1005, KolviWebRequestError::CannotConnectToHost},
        {-1016, KolviWebRequestError::UnrecognizedContentEncoding},
        {-1202, KolviWebRequestError::SslCertificateError},
        {-1206, KolviWebRequestError::SslCertificateError},
        {-1200, KolviWebRequestError::SslConnectFailed},
        {-72007, KolviWebRequestError::Timeout},
        {305, KolviWebRequestError::MalformedUrl},
        {-1011, KolviWebRequestError::ReceiveFailed},
        {-1017, KolviWebRequestError::ReceiveFailed},
        {-1103, KolviWebRequestError::ReceiveFailed},
        {-1000, KolviWebRequestError::Unknown},
        {301, KolviWebRequestError::Unknown},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TransportiPhone::MapPlatformError(c.code), c.error) << c.code;
}

TEST(WebRequestRedirects, LimitAndCount)
{
    RedirectHelper r;
    EXPECT_EQ(r.GetLimit(), 32);
    EXPECT_EQ(r.SetRedirectLimit(129), KolviWebRequestError::InvalidRedirectLimit);
    // A negative limit is accepted and stored as -1, whatever its size.
    EXPECT_EQ(r.SetRedirectLimit(-5), KolviWebRequestError::Ok);
    EXPECT_EQ(r.GetLimit(), -1);
    EXPECT_EQ(r.SetRedirectLimit(2), KolviWebRequestError::Ok);
    // 304 and 200 pass through the counter without raising it, so they use up none of the limit of
    // 2.
    EXPECT_EQ(r.CountRedirect(304), KolviWebRequestError::Ok);
    EXPECT_EQ(r.CountRedirect(200), KolviWebRequestError::Ok);
    EXPECT_EQ(r.GetCount(), 0u);
    EXPECT_EQ(r.CountRedirect(301), KolviWebRequestError::Ok);
    EXPECT_EQ(r.CountRedirect(308), KolviWebRequestError::Ok);
    // 301 and 308 used up the limit of 2, so the third redirect is the one that fails.
    EXPECT_EQ(r.CountRedirect(302), KolviWebRequestError::TooManyRedirects);
    // A limit of 1 is refused now that redirects have been counted, although 2 was accepted before
    // them.
    EXPECT_EQ(r.SetRedirectLimit(1), KolviWebRequestError::InvalidRedirectLimit);
}
