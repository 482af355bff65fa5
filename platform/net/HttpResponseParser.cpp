/*
 * Parses one HTTP/1.x response incrementally from whatever pieces the connection delivers, and
 * passes the head and the body bytes to a sink. Feed is a state machine over m_Phase: it collects
 * the head in m_Line, lets ParseHead check it and settle the framing, then moves through a body of
 * known length, a chunked body, or one that ends with the connection. m_Line carries unfinished
 * lines between calls and must be empty when a phase begins. Done and Error are sticky, so Reset
 * has to come before the next response, and FinishAtEof decides what a closed connection means.
 */
#include "platform/net/HttpResponseParser.h"

#include <cstring>
#include <limits>

namespace net
{
    namespace
    {
        // ASCII only and independent of the locale, as header names and coding names need.
        char Lower(char c)
        {
            return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        }

        bool EqualsNoCase(std::string_view a, std::string_view b)
        {
            if (a.size() != b.size())
                return false;
            for (size_t i = 0; i < a.size(); ++i)
                if (Lower(a[i]) != Lower(b[i]))
                    return false;
            return true;
        }

        // Whether the first bytes of a head can still begin a status line ("HTTP/1.x SP"):
        // bytes that cannot are no response, whatever follows them, and waiting for the end
        // of the head or of the connection would only report that as something else.
        bool MayBeginStatusLine(std::string_view head)
        {
            constexpr std::string_view kStart = "HTTP/1.";
            // Looks at no more than 9 bytes: the 7 of "HTTP/1.", one digit and the space. A
            // shorter head is judged on what is there, so "HTT" passes and "<ht" fails at its
            // first byte.
            const size_t seen = std::min(head.size(), kStart.size() + 2);
            for (size_t i = 0; i < seen; ++i)
            {
                const char c = head[i];
                const bool fits = i < kStart.size()    ? c == kStart[i]
                                  : i == kStart.size() ? c >= '0' && c <= '9'
                                                       : c == ' ';
                if (!fits)
                    return false;
            }
            return true;
        }

        bool IsTokenChar(char c)
        {
            if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
                return true;
            // strchr also finds the terminating zero of its string, so a zero byte would count as
            // a token character without the second test.
            return std::strchr("!#$%&'*+-.^_`|~", c) != nullptr && c != '\0';
        }

        std::string_view Trim(std::string_view s)
        {
            while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
                s.remove_prefix(1);
            while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
                s.remove_suffix(1);
            return s;
        }

        // Calls `fn` with each comma-separated, trimmed element of a list field.
        template <typename Fn> void ForEachListElement(std::string_view value, Fn&& fn)
        {
            while (true)
            {
                size_t comma = value.find(',');
                // Without a comma, substr(0, npos) yields the rest. Empty elements are reported
                // too: "5," gives "5" and "", and an empty value gives one empty element.
                fn(Trim(value.substr(0, comma)));
                if (comma == std::string_view::npos)
                    return;
                value.remove_prefix(comma + 1);
            }
        }

        // Takes digits only, without sign or spaces, and leaves `out` untouched on failure.
        bool ParseDecimal(std::string_view s, uint64_t& out)
        {
            if (s.empty())
                return false;
            uint64_t v = 0;
            for (char c : s)
            {
                if (c < '0' || c > '9')
                    return false;
                uint64_t digit = static_cast<uint64_t>(c - '0');
                // Tests before multiplying, so v never wraps. At v = 1844674407370955161 the digit
                // 5 still fits and gives the largest 64-bit value, while 6 is refused.
                if (v > (std::numeric_limits<uint64_t>::max() - digit) / 10)
                    return false;
                v = v * 10 + digit;
            }
            out = v;
            return true;
        }

        int HexValue(char c)
        {
            if (c >= '0' && c <= '9')
                return c - '0';
            c = Lower(c);
            if (c >= 'a' && c <= 'f')
                return c - 'a' + 10;
            return -1;
        }
    } // namespace

    // The first field of that name wins. The pointer leads into `fields` and is good only until
    // that list changes or the head is replaced.
    const std::string* ResponseHead::Find(std::string_view name) const
    {
        for (const auto& [n, v] : fields)
            if (EqualsNoCase(n, name))
                return &v;
        return nullptr;
    }

    void HttpResponseParser::Reset(bool headRequest)
    {
        m_Phase = Phase::Head;
        m_Result = ParseState::NeedMore;
        m_HeadRequest = headRequest;
        m_Error = nullptr;
        m_Line.clear();
        m_TrailerBytes = 0;
        m_Remaining = 0;
        m_Head = ResponseHead();
    }

    // Makes the error final: Feed and FinishAtEof return it from then on. Functions that answer
    // bool use it as `return Fail(...), false`.
    ParseState HttpResponseParser::Fail(const char* why)
    {
        m_Error = why;
        m_Result = ParseState::Error;
        return m_Result;
    }

    // Works on the complete head in m_Line, in two passes: the first splits and checks the lines,
    // the second reads the fields that decide framing and reuse. It appends to m_Head, which must
    // therefore be fresh.
    bool HttpResponseParser::ParseHead()
    {
        std::string_view text(m_Line);
        bool first = true;
        while (!text.empty())
        {
            size_t nl = text.find('\n');
            std::string_view line = text.substr(0, nl);
            text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
            if (!line.empty() && line.back() == '\r')
                line.remove_suffix(1);
            if (line.empty())
                break;
            // The cast keeps bytes from 0x80 up from looking negative and so being refused as
            // control characters. One carriage return at the line end is already gone; any other
            // is refused here.
            for (char c : line)
                if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7f)
                    return Fail("control character in the response head"), false;
            if (first)
            {
                first = false;
                // HTTP/1.x SP 3DIGIT [SP reason]
                if (line.size() < 12 || line.substr(0, 7) != "HTTP/1." || line[7] < '0' || line[7] > '9' ||
                    line[8] != ' ')
                    return Fail("malformed status line"), false;
                m_Head.versionMinor = line[7] - '0';
                int code = 0;
                for (size_t i = 9; i < 12; ++i)
                {
                    if (line[i] < '0' || line[i] > '9')
                        return Fail("malformed status code"), false;
                    code = code * 10 + (line[i] - '0');
                }
                if (code < 100)
                    return Fail("status code out of range"), false;
                // In "HTTP/1.1 200 OK" the code is at 9 to 11, the space at 12 and the reason from
                // 13. "HTTP/1.1 200" is accepted with an empty reason, "HTTP/1.1 2000" is not.
                if (line.size() > 12 && line[12] != ' ')
                    return Fail("malformed status line"), false;
                m_Head.statusCode = code;
                m_Head.reason = std::string(line.size() > 13 ? line.substr(13) : std::string_view());
                continue;
            }
            // A continuation line would otherwise be read as a field of its own or be cut off from
            // the value it belongs to.
            if (line.front() == ' ' || line.front() == '\t')
                return Fail("folded header line"), false;
            size_t colon = line.find(':');
            if (colon == std::string_view::npos || colon == 0)
                return Fail("header line without a name"), false;
            std::string_view name = line.substr(0, colon);
            // A space is no token character, so "Content-Length : 5" is refused rather than stored
            // under a name that no lookup would match.
            for (char c : name)
                if (!IsTokenChar(c))
                    return Fail("invalid character in a header name"), false;
            if (m_Head.fields.size() == kMaxHeaderFields)
                return Fail("too many header fields"), false;
            m_Head.fields.emplace_back(std::string(name), std::string(Trim(line.substr(colon + 1))));
        }
        if (first)
            return Fail("empty response head"), false;

        // HTTP/1.1 connections persist unless told otherwise, HTTP/1.0 ones do not; the Connection
        // field below may change this.
        m_Head.keepAlive = m_Head.versionMinor >= 1;
        bool haveLength = false;
        bool haveTransferCoding = false;
        uint64_t length = 0;
        for (const auto& [name, value] : m_Head.fields)
        {
            if (EqualsNoCase(name, "Content-Length"))
            {
                bool ok = true;
                // haveLength and length outlive one field, so repeated fields and lists follow the
                // same rule: "5, 5" means 5, while "5, 6" or an empty element is an error. The
                // int64 bound keeps the later cast to the signed contentLength from going
                // negative.
                ForEachListElement(value,
                                   [&](std::string_view element)
                                   {
                                       uint64_t v = 0;
                                       if (!ParseDecimal(element, v) ||
                                           v > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) ||
                                           (haveLength && v != length))
                                           ok = false;
                                       length = v;
                                       haveLength = true;
                                   });
                if (!ok)
                    return Fail("invalid Content-Length"), false;
            }
            else if (EqualsNoCase(name, "Transfer-Encoding"))
            {
                haveTransferCoding = true;
                // Chunked must be the last coding; anything else is framed by the close.
                std::string_view last;
                // "gzip, chunked" is chunked, "chunked, gzip" is not. With several such fields the
                // last one decides, as if they were joined into one list. `last` points into the
                // field value, which does not change during this loop.
                ForEachListElement(value, [&](std::string_view element) { last = element; });
                m_Head.chunked = EqualsNoCase(last, "chunked");
            }
            else if (EqualsNoCase(name, "Connection"))
            {
                ForEachListElement(value,
                                   [&](std::string_view element)
                                   {
                                       if (EqualsNoCase(element, "close"))
                                           m_Head.keepAlive = false;
                                       else if (EqualsNoCase(element, "keep-alive") && m_Head.versionMinor == 0)
                                           m_Head.keepAlive = true;
                                   });
            }
        }
        // Transfer-Encoding overrides Content-Length, so a length sent beside it is checked but
        // not used for framing.
        if (haveLength && !haveTransferCoding)
            m_Head.contentLength = static_cast<int64_t>(length);
        // Such a body ends only when the peer closes, which leaves no connection to reuse.
        if (haveTransferCoding && !m_Head.chunked)
            m_Head.keepAlive = false;
        return true;
    }

    // Reads the hex size and ignores an extension: "1A;name=value" sets m_Remaining to 26.
    // Anything else after the digits is refused, so "1G" and "5 6" fail.
    bool HttpResponseParser::ParseChunkLine(std::string_view line)
    {
        uint64_t size = 0;
        size_t i = 0;
        for (; i < line.size(); ++i)
        {
            int h = HexValue(line[i]);
            if (h < 0)
                break;
            // The shift drops the top four bits, so they must still be zero.
            if (size > (std::numeric_limits<uint64_t>::max() >> 4))
                return Fail("chunk size overflows"), false;
            size = (size << 4) | static_cast<uint64_t>(h);
        }
        if (i == 0)
            return Fail("malformed chunk size"), false;
        std::string_view rest = Trim(line.substr(i));
        if (!rest.empty() && rest.front() != ';')
            return Fail("malformed chunk size"), false;
        m_Remaining = size;
        return true;
    }

    ParseState HttpResponseParser::Feed(const uint8_t* data, size_t size, size_t& consumed, HttpResponseSink& sink)
    {
        consumed = 0;
        // A finished or failed parser takes no more input; `consumed` stays 0, so the caller keeps
        // its bytes.
        if (m_Result != ParseState::NeedMore)
            return m_Result;
        // Appends bytes up to and including the next line feed to m_Line; true at a line end.
        auto takeLine = [&](size_t cap) -> int
        {
            while (consumed < size)
            {
                char c = static_cast<char>(data[consumed++]);
                if (c == '\n')
                    return 1;
                if (m_Line.size() >= cap)
                    return -1;
                m_Line.push_back(c);
            }
            return 0;
        };
        // The second condition lets a response that ends exactly with the input report Done in
        // this call instead of asking for bytes that may never come.
        while (consumed < size || m_Phase == Phase::Finished)
        {
            switch (m_Phase)
            {
            case Phase::Head:
            {
                // The head ends at an empty line ("\r\n\r\n" or a bare "\n\n").
                size_t start = m_Line.size();
                // Above 0, because a head that filled the limit without ending has already failed.
                size_t room = kMaxHeadBytes - m_Line.size();
                size_t take = std::min(room, size - consumed);
                m_Line.append(reinterpret_cast<const char*>(data + consumed), take);
                if (!MayBeginStatusLine(m_Line))
                    return Fail("malformed status line");
                // The empty line may straddle two calls, such as "\r\n" at the end of one and
                // "\r\n" at the start of the next. Stepping back three bytes catches that without
                // scanning the whole head again for each piece.
                size_t from = start >= 3 ? start - 3 : 0;
                size_t end = std::string::npos;
                for (size_t i = from; i < m_Line.size(); ++i)
                {
                    if (m_Line[i] != '\n')
                        continue;
                    if (i >= 1 && m_Line[i - 1] == '\n')
                    {
                        end = i + 1;
                        break;
                    }
                    if (i >= 2 && m_Line[i - 1] == '\r' && m_Line[i - 2] == '\n')
                    {
                        end = i + 1;
                        break;
                    }
                }
                if (end == std::string::npos)
                {
                    consumed += take;
                    // Checked only after the search, so a head that ends exactly at the limit is
                    // still accepted.
                    if (m_Line.size() >= kMaxHeadBytes)
                        return Fail("response head too large");
                    return ParseState::NeedMore;
                }
                // The append may have taken body bytes too; only those up to the end of the head
                // count as consumed. With 40 bytes held, 100 new ones and the end at 90, 50 are
                // consumed and the other 50 are read again as body.
                consumed += end - start;
                m_Line.resize(end);
                if (!ParseHead())
                    return m_Result;
                m_Line.clear();
                int code = m_Head.statusCode;
                // An interim response is dropped and the phase stays Head, so the final response
                // may follow in the same input. Clearing m_Head keeps the interim fields out of
                // it.
                if (code >= 100 && code < 200)
                {
                    if (code == 101)
                        return Fail("protocol switch was not asked for");
                    m_Head = ResponseHead();
                    continue;
                }
                sink.OnHead(m_Head);
                // These have no body whatever their fields say. The test comes first because a
                // Content-Length here would make the parser wait for bytes that are not sent.
                if (m_HeadRequest || code == 204 || code == 304)
                    m_Phase = Phase::Finished;
                else if (m_Head.chunked)
                    m_Phase = Phase::ChunkSize;
                else if (m_Head.contentLength >= 0)
                {
                    m_Remaining = static_cast<uint64_t>(m_Head.contentLength);
                    m_Phase = m_Remaining == 0 ? Phase::Finished : Phase::BodyLength;
                }
                else
                {
                    // Nothing marks the end of this body except the close, so no further response
                    // can follow on this connection.
                    m_Head.keepAlive = false;
                    m_Phase = Phase::BodyUntilClose;
                }
                break;
            }
            case Phase::BodyLength:
            case Phase::ChunkData:
            {
                // The minimum is taken in 64 bits and is no larger than the input left, so the
                // cast to size_t loses nothing even where size_t has 32 bits.
                size_t take = static_cast<size_t>(std::min<uint64_t>(m_Remaining, size - consumed));
                sink.OnBody(data + consumed, take);
                consumed += take;
                m_Remaining -= take;
                if (m_Remaining == 0)
                    m_Phase = m_Phase == Phase::BodyLength ? Phase::Finished : Phase::ChunkDataEnd;
                break;
            }
            // The phase never ends itself here; FinishAtEof turns the close into Done.
            case Phase::BodyUntilClose:
                sink.OnBody(data + consumed, size - consumed);
                consumed = size;
                break;
            case Phase::ChunkSize:
            {
                int r = takeLine(kMaxChunkLineBytes);
                if (r < 0)
                    return Fail("chunk-size line too long");
                if (r == 0)
                    return ParseState::NeedMore;
                std::string_view line(m_Line);
                if (!line.empty() && line.back() == '\r')
                    line.remove_suffix(1);
                if (!ParseChunkLine(line))
                    return m_Result;
                m_Line.clear();
                // A chunk of size 0 is the last one and has no data, so the trailer follows
                // directly.
                m_Phase = m_Remaining == 0 ? Phase::Trailer : Phase::ChunkData;
                break;
            }
            case Phase::ChunkDataEnd:
            {
                // Room for one byte before the line feed admits "\r\n" and a bare "\n". A second
                // byte that is no line feed gives -1, and a lone byte other than a carriage return
                // is caught by the comparison.
                int r = takeLine(1);
                if (r < 0 || (r == 1 && !(m_Line.empty() || m_Line == "\r")))
                    return Fail("chunk data not followed by a line end");
                if (r == 0)
                    return ParseState::NeedMore;
                m_Line.clear();
                m_Phase = Phase::ChunkSize;
                break;
            }
            case Phase::Trailer:
            {
                size_t before = consumed;
                int r = takeLine(kMaxHeadBytes);
                // Counts the line feeds too and adds up over lines and calls, so many short
                // trailer lines meet the limit just as one long line does.
                m_TrailerBytes += consumed - before;
                if (r < 0 || m_TrailerBytes > kMaxHeadBytes)
                    return Fail("trailer too large");
                if (r == 0)
                    return ParseState::NeedMore;
                // Trailer fields are read and dropped; the empty line ends the response.
                bool empty = m_Line.empty() || m_Line == "\r";
                m_Line.clear();
                if (empty)
                    m_Phase = Phase::Finished;
                break;
            }
            case Phase::Finished:
                // `consumed` stops right behind the response, so a value below `size` tells the
                // caller that more bytes came after it.
                m_Result = ParseState::Done;
                return m_Result;
            }
        }
        return ParseState::NeedMore;
    }

    ParseState HttpResponseParser::FinishAtEof(HttpResponseSink& sink)
    {
        (void)sink;
        if (m_Result != ParseState::NeedMore)
            return m_Result;
        // A close completes only a body without other framing. If Content-Length promised 10 bytes
        // and 7 came, or the last chunk is missing, the response is an error.
        if (m_Phase == Phase::BodyUntilClose || m_Phase == Phase::Finished)
        {
            m_Phase = Phase::Finished;
            m_Result = ParseState::Done;
            return m_Result;
        }
        // An empty m_Line in the head phase means that no byte of a final response came, though
        // complete interim responses may have passed.
        return Fail(m_Phase == Phase::Head && m_Line.empty() ? "connection closed before a response"
                                                             : "connection closed inside the response");
    }
} // namespace net
