/*
 * Table-driven checks of the response parser: literal responses go in, and the state, status, body
 * and count of unconsumed bytes that come out are compared with each row. The main table and the
 * error table are run whole, byte by byte and in sevens, so a result that depended on where the
 * network cuts the data would show. `Parse` drives one fresh parser through a whole text and
 * `Collect` records what the sink was told. The later tests drive the parser directly where they
 * need its head, its error text or its state between calls.
 */
#include "platform/net/HttpResponseParser.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
    // Keeps what the parser reports. `status` stays 0 until a head arrives, which is how a fault
    // inside the head can be told from one in the body.
    struct Collect final : net::HttpResponseSink
    {
        int heads = 0;
        int status = 0;
        std::string body;
        void OnHead(const net::ResponseHead& head) override
        {
            ++heads;
            status = head.statusCode;
        }
        void OnBody(const uint8_t* data, size_t size) override
        {
            body.append(reinterpret_cast<const char*>(data), size);
        }
    };

    // What one run gave. A status of -1 marks a run in which the feeding itself went wrong, which
    // no row of the table expects.
    struct Outcome
    {
        net::ParseState state;
        int status;
        std::string body;
        size_t rest; // bytes left for the next response
    };

    // Feeds `text` in pieces of `step` bytes (0: whole), then the end of the connection when
    // `eof`.
    Outcome Parse(const std::string& text, size_t step, bool eof, bool head = false)
    {
        net::HttpResponseParser parser;
        parser.Reset(head);
        Collect sink;
        size_t at = 0;
        net::ParseState state = net::ParseState::NeedMore;
        // Stops as soon as the parser is done or has failed, so `at` then marks the end of this
        // response and the bytes after it stay unfed.
        while (at < text.size() && state == net::ParseState::NeedMore)
        {
            // The last piece is shorter when the text is no multiple of `step`: 10 bytes in steps
            // of 7 go in as 7 and 3.
            size_t n = step == 0 ? text.size() - at : std::min(step, text.size() - at);
            size_t used = 0;
            state = parser.Feed(reinterpret_cast<const uint8_t*>(text.data()) + at, n, used, sink);
            at += used;
            // A parser that wants more must have taken the whole piece; if it took nothing, this
            // loop would offer the same bytes forever. The odd body text makes the row fail even
            // where an error was expected.
            if (state == net::ParseState::NeedMore && used != n)
                return {net::ParseState::Error, -1, "fed bytes not consumed", 0};
        }
        // The end of the connection is reported only to a parser still waiting. A response that
        // was already complete or refused keeps its state.
        if (state == net::ParseState::NeedMore && eof)
            state = parser.FinishAtEof(sink);
        // An interim 100 response must not reach the sink, so even a text holding two heads
        // reports one.
        EXPECT_LE(sink.heads, 1);
        // With a length of 2, the text "okHTTP/1.1" leaves the 8 bytes "HTTP/1.1" as the rest.
        return {state, sink.status, sink.body, text.size() - at};
    }

    // One row of the table. In a row that expects an error, status 0 means the status is not
    // compared; `rest` counts only in rows that expect `Done`.
    struct Case
    {
        const char* name;
        std::string text;
        bool eof;
        net::ParseState state;
        int status;
        std::string body;
        size_t rest;
    };

    // Builds the rows at the field limit: 255 copies and the Content-Length make 256 fields, which
    // pass, and one copy more makes 257, which fail.
    std::string Repeat(const std::string& s, size_t n)
    {
        std::string out;
        for (size_t i = 0; i < n; ++i)
            out += s;
        return out;
    }

    const net::ParseState Done = net::ParseState::Done;
    const net::ParseState Error = net::ParseState::Error;
    const net::ParseState More = net::ParseState::NeedMore;

    std::vector<Case> Cases()
    {
        // Error rows with status 200 fail after the head has reached the sink, those with status 0
        // fail before. The two large lengths test different bounds: 18446744073709551616 is 2^64
        // and does not fit 64 bits at all, while 9223372036854775808 is 2^63, one more than the
        // signed `contentLength` can hold. The overflowing chunk size has 17 hex digits, one more
        // than 64 bits take. The "2OO" status is written with the letter O.
        return {
            {"length", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", false, Done, 200, "hello", 0},
            {"length leaves the next response", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nokHTTP/1.1", false, Done,
             200, "ok", 8},
            {"bare line feeds", "HTTP/1.1 404 Not Found\nContent-Length: 2\n\nno", false, Done, 404, "no", 0},
            {"chunked with extension and trailer",
             "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5;x=y\r\nhello\r\n1\r\n!\r\n0\r\nX-T: 1\r\n\r\n",
             false, Done, 200, "hello!", 0},
            {"chunked beats a length",
             "HTTP/1.1 200 OK\r\nContent-Length: 99\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nok\r\n0\r\n\r\n", false,
             Done, 200, "ok", 0},
            {"until close", "HTTP/1.1 200 OK\r\n\r\nabc", true, Done, 200, "abc", 0},
            {"until close needs the close", "HTTP/1.1 200 OK\r\n\r\nabc", false, More, 200, "abc", 0},
            {"interim response skipped",
             "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 201 Created\r\nContent-Length: 0\r\n\r\n", false, Done, 201, "", 0},
            {"204 has no body", "HTTP/1.1 204 No Content\r\nContent-Length: 7\r\n\r\n", false, Done, 204, "", 0},
            {"304 has no body", "HTTP/1.1 304 Not Modified\r\n\r\n", false, Done, 304, "", 0},
            {"equal repeated lengths", "HTTP/1.1 200 OK\r\nContent-Length: 2, 2\r\n\r\nok", false, Done, 200, "ok", 0},
            {"HTTP/1.0", "HTTP/1.0 200 OK\r\nContent-Length: 1\r\n\r\nx", false, Done, 200, "x", 0},
            {"no reason", "HTTP/1.1 200\r\nContent-Length: 0\r\n\r\n", false, Done, 200, "", 0},
            {"garbage", "garbage\r\n\r\n", false, Error, 0, "", 0},
            {"status not digits", "HTTP/1.1 2OO OK\r\n\r\n", false, Error, 0, "", 0},
            {"status below 100", "HTTP/1.1 099 Low\r\n\r\n", false, Error, 0, "", 0},
            {"HTTP/2 line", "HTTP/2 200 OK\r\n\r\n", false, Error, 0, "", 0},
            {"length overflows", "HTTP/1.1 200 OK\r\nContent-Length: 18446744073709551616\r\n\r\n", false, Error, 0, "",
             0},
            {"length beyond signed", "HTTP/1.1 200 OK\r\nContent-Length: 9223372036854775808\r\n\r\n", false, Error, 0,
             "", 0},
            {"negative length", "HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n", false, Error, 0, "", 0},
            {"differing lengths", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\nok", false, Error,
             0, "", 0},
            {"chunk size not hex", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", false, Error, 200, "",
             0},
            {"chunk size overflows", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1ffffffffffffffff\r\n",
             false, Error, 200, "", 0},
            {"chunk without line end", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nokX\r\n", false,
             Error, 200, "ok", 0},
            {"folded field", "HTTP/1.1 200 OK\r\nA: b\r\n c\r\n\r\n", false, Error, 0, "", 0},
            {"field without colon", "HTTP/1.1 200 OK\r\nNo colon\r\n\r\n", false, Error, 0, "", 0},
            {"space in a field name", "HTTP/1.1 200 OK\r\nBad Name: x\r\n\r\n", false, Error, 0, "", 0},
            {"control character", std::string("HTTP/1.1 200 OK\r\nA: \x01\r\n\r\n"), false, Error, 0, "", 0},
            {"protocol switch", "HTTP/1.1 101 Switching\r\n\r\n", false, Error, 0, "", 0},
            {"short body at close", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nshort", true, Error, 200, "short", 0},
            {"close before a response", "", true, Error, 0, "", 0},
            {"close inside the head", "HTTP/1.1 200 OK\r\nA: b", true, Error, 0, "", 0},
            {"256 fields", "HTTP/1.1 200 OK\r\n" + Repeat("A: b\r\n", 255) + "Content-Length: 0\r\n\r\n", false, Done,
             200, "", 0},
            {"257 fields", "HTTP/1.1 200 OK\r\n" + Repeat("A: b\r\n", 256) + "Content-Length: 0\r\n\r\n", false, Error,
             0, "", 0},
            {"head over 64 KiB", "HTTP/1.1 200 OK\r\nA: " + std::string(70000, 'x') + "\r\n\r\n", false, Error, 0, "",
             0},
            {"long chunk line",
             "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1;" + std::string(2000, 'e') + "\r\n", false, Error,
             200, "", 0},
        };
    }
} // namespace

TEST(HttpResponseParser, CasesGiveTheSameOutcomeWholeAndByteByByte)
{
    for (const Case& c : Cases())
    {
        // Step 1 cuts between every two bytes, so also inside each line end, number and chunk
        // line; step 7 makes cuts that fall at shifting places in the lines.
        for (size_t step : {size_t(0), size_t(1), size_t(7)})
        {
            SCOPED_TRACE(std::string(c.name) + " step " + std::to_string(step));
            Outcome o = Parse(c.text, step, c.eof);
            EXPECT_EQ(o.state, c.state);
            // The status is compared unless the row expects an error with status 0.
            if (c.state != Error || c.status != 0)
            {
                EXPECT_EQ(o.status, c.status);
            }
            EXPECT_EQ(o.body, c.body);
            // The count of unconsumed bytes has a meaning only after `Done`, where they belong to
            // the next response; after an error it is not compared.
            if (c.state == Done)
            {
                EXPECT_EQ(o.rest, c.rest);
            }
        }
    }
}

// Bytes that cannot begin a status line are refused as one: a response of garbage used to
// read as a connection closed inside the response (or, past 64 KiB, as a head too large).
TEST(HttpResponseParser, ErrorsNameWhatIsWrong)
{
    // The rows pin down which message wins. "garbage" must fail without a line end or a close,
    // since no status line starts so, whereas "HTTP/1." is a possible beginning and fails only
    // because the connection ends. The 70000 bytes of 'g' exceed the head limit of 65536, yet must
    // be reported as a malformed status line.
    struct ErrorCase
    {
        std::string text;
        bool eof;
        const char* error;
    } const cases[] = {
        {"\x8f\x02\xff garbage bytes", true, "malformed status line"},
        {"garbage", true, "malformed status line"},
        {"garbage", false, "malformed status line"},
        {"garbage\r\n\r\n", false, "malformed status line"},
        {"HTTP/1.x 200 OK\r\n\r\n", false, "malformed status line"},
        {"HTTP/1.1200 OK\r\n\r\n", false, "malformed status line"},
        {std::string(70000, 'g'), false, "malformed status line"},
        {"HTTP/1.1 2OO OK\r\n\r\n", false, "malformed status code"},
        {"HTTP/1.", true, "connection closed inside the response"},
        {"HTTP/1.1 200 OK\r\nA: b", true, "connection closed inside the response"},
        {"HTTP/1.1 200 OK\r\nA: " + std::string(70000, 'x'), false, "response head too large"},
        {"", true, "connection closed before a response"},
    };
    for (const ErrorCase& c : cases)
    {
        for (size_t step : {size_t(0), size_t(1), size_t(7)})
        {
            SCOPED_TRACE(c.text.substr(0, 24) + " step " + std::to_string(step));
            net::HttpResponseParser parser;
            parser.Reset(false);
            Collect sink;
            size_t at = 0;
            net::ParseState state = net::ParseState::NeedMore;
            while (at < c.text.size() && state == net::ParseState::NeedMore)
            {
                const size_t n = step == 0 ? c.text.size() - at : std::min(step, c.text.size() - at);
                size_t used = 0;
                state = parser.Feed(reinterpret_cast<const uint8_t*>(c.text.data()) + at, n, used, sink);
                at += used;
                if (state == net::ParseState::NeedMore)
                {
                    // Same rule as in `Parse`: while more is needed, nothing may be left over, or
                    // the loop would not advance.
                    ASSERT_EQ(used, n);
                }
            }
            // For the empty text the loop above does not run at all, so this call alone produces
            // the error.
            if (state == net::ParseState::NeedMore && c.eof)
                state = parser.FinishAtEof(sink);
            ASSERT_EQ(state, net::ParseState::Error);
            ASSERT_NE(parser.ErrorText(), nullptr);
            EXPECT_STREQ(parser.ErrorText(), c.error);
        }
    }
}

// The announced length is 4294967296 bytes and none follow, yet the response must be complete
// without an end of the connection.
TEST(HttpResponseParser, HeadRequestEndsAtTheHeadWhateverTheLength)
{
    Outcome o = Parse("HTTP/1.1 200 OK\r\nContent-Length: 4294967296\r\n\r\n", 0, false, true);
    EXPECT_EQ(o.state, Done);
    EXPECT_EQ(o.body, "");
}

// 4294967296 is 2^32, one more than 32 bits hold, so a length cut to 32 bits would read as 0. The
// three bytes at hand must reach the sink at once, and a close after them is an error because the
// announced length was not reached.
TEST(HttpResponseParser, HugeLengthIsStreamedNotReserved)
{
    net::HttpResponseParser parser;
    parser.Reset(false);
    Collect sink;
    std::string text = "HTTP/1.1 200 OK\r\nContent-Length: 4294967296\r\n\r\nabc";
    size_t used = 0;
    EXPECT_EQ(parser.Feed(reinterpret_cast<const uint8_t*>(text.data()), text.size(), used, sink), More);
    EXPECT_EQ(parser.Head().contentLength, int64_t(4294967296));
    EXPECT_EQ(sink.body, "abc");
    EXPECT_EQ(parser.FinishAtEof(sink), Error);
}

// HTTP/1.1 keeps the connection unless told to close, HTTP/1.0 closes it unless told to keep it.
// In the last row the coding is not chunked and no length is given, so the body runs to the close
// and the connection cannot be kept.
TEST(HttpResponseParser, KeepAliveFollowsVersionAndConnectionField)
{
    struct
    {
        const char* text;
        bool keepAlive;
    } cases[] = {
        {"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", true},
        {"HTTP/1.1 200 OK\r\nConnection: Close\r\nContent-Length: 0\r\n\r\n", false},
        {"HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n", false},
        {"HTTP/1.0 200 OK\r\nConnection: keep-alive\r\nContent-Length: 0\r\n\r\n", true},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n\r\n", false},
    };
    for (const auto& c : cases)
    {
        net::HttpResponseParser parser;
        parser.Reset(false);
        Collect sink;
        size_t used = 0;
        std::string text = c.text;
        // The returned state is not looked at: `keepAlive` is settled by the head, even where the
        // body is still open.
        parser.Feed(reinterpret_cast<const uint8_t*>(text.data()), text.size(), used, sink);
        EXPECT_EQ(parser.Head().keepAlive, c.keepAlive) << c.text;
    }
}

// Of two fields with the same name the first is returned, and a name that is only the beginning of
// a field's name does not match.
TEST(HttpResponseParser, FindIgnoresCase)
{
    net::ResponseHead head;
    head.fields = {{"Location", "/a"}, {"location", "/b"}};
    ASSERT_NE(head.Find("LOCATION"), nullptr);
    EXPECT_EQ(*head.Find("LOCATION"), "/a");
    EXPECT_EQ(head.Find("Locatio"), nullptr);
}
