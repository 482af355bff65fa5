/*
 * Stores HTTP headers as an ordered list of name and value pairs, checks names and values that
 * come from outside, and classifies and names status codes. SetHeaderValidated() runs its checks
 * first and hands over to SetHeader() last, so a refusal changes nothing. SetHeader() itself
 * checks nothing and is the way in for headers the request code sets on its own. Lookups scan the
 * list and compare names with ASCII case folded.
 */
#include "Modules/KolviWebRequest/Public/HeaderHelper.h"

#include <cstring>

namespace
{
    char LowerAscii(char c)
    {
        // Folds A to Z alone and ignores the locale; other bytes, those above 0x7F included, must
        // match exactly.
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }

    bool StartsWithIgnoringCase(std::string_view s, std::string_view prefix)
    {
        // The size test comes first, so a name shorter than the prefix is simply no match.
        return s.size() >= prefix.size() && EqualsIgnoringCase(s.substr(0, prefix.size()), prefix);
    }

    const char* const kSystemHeaderNames[] = {
        "Accept-Charset",
        "Access-Control-Request-Headers",
        "Access-Control-Request-Method",
        "Connection",
        "Content-Length",
        "Date",
        "DNT",
        "Expect",
        "Host",
        "Keep-Alive",
        "Origin",
        "Referer",
        "TE",
        "Trailer",
        "Transfer-Encoding",
        "Upgrade",
        "Via",
        "X-Kolvi-Version",
    };

    // Headers whose values may carry no parenthesised comment.
    const char* const kNoCommentHeaderNames[] = {"Accept-Encoding", "Accept-Language", "From"};
} // namespace

bool EqualsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i]))
            return false;
    return true;
}

// The pointer leads into the entry list: use it before the next SetHeader() or Clear(), which may
// move or destroy the string.
const std::string* HeaderHelper::FindHeader(std::string_view name) const
{
    for (const Entry& e : m_Entries)
        if (EqualsIgnoringCase(e.first, name))
            return &e.second;
    return nullptr;
}

void HeaderHelper::SetHeader(std::string_view name, std::string_view value, bool replace)
{
    for (Entry& e : m_Entries)
    {
        if (!EqualsIgnoringCase(e.first, name))
            continue;
        if (replace)
            e.second.assign(value);
        else
        {
            // Joins repeated headers into one entry: "a" followed by "b" without replace gives
            // "a,b". No space is put after the comma.
            e.second += ',';
            e.second.append(value);
        }
        return;
    }
    m_Entries.emplace_back(std::string(name), std::string(value));
}

KolviWebRequestError HeaderHelper::SetHeaderValidated(std::string_view name, std::string_view value, bool replace)
{
    // IsValidHeaderName() accepts an empty name because its loop finds nothing to refuse, so
    // emptiness is tested here.
    if (name.empty() || !IsValidHeaderName(name))
        return KolviWebRequestError::InvalidHeaderName;
    // Whether parentheses may form a comment depends on the header, so the name is settled before
    // the value is judged.
    if (!IsValidHeaderValue(value, HeaderAllowsComments(name)))
        return KolviWebRequestError::InvalidHeaderValue;
    // These two prefixes are refused in whatever case they are written, so "Sec-Foo" and
    // "PROXY-foo" both fail.
    if (StartsWithIgnoringCase(name, "sec-") || StartsWithIgnoringCase(name, "proxy-"))
        return KolviWebRequestError::SystemHeaderOverride;
    for (const char* system : kSystemHeaderNames)
        if (name == system)
            return KolviWebRequestError::SystemHeaderOverride;
    SetHeader(name, value, replace);
    return KolviWebRequestError::Ok;
}

bool IsValidHeaderName(std::string_view name)
{
    for (char c : name)
    {
        // As unsigned, bytes from 0x80 up compare above 0x7E and are refused. The range test also
        // stops a zero byte before strchr, which would otherwise match it against the string's
        // terminator.
        auto b = static_cast<unsigned char>(c);
        if (b < 0x21 || b > 0x7E || std::strchr("()<>@,;:\\/[]?={}\"", c) != nullptr)
            return false;
    }
    return true;
}

// Walks the value once with two pieces of state, being inside a quoted string and the nesting
// depth of comments, and accepts it only if both are closed at the end. An empty value is valid.
// With comments allowed, "a (b (c))" passes, while "a (b" ends at depth 1 and fails.
bool IsValidHeaderValue(std::string_view value, bool commentsAllowed)
{
    bool inQuotes = false;
    int depth = 0;
    for (size_t i = 0; i < value.size(); ++i)
    {
        char c = value[i];
        if (c == '"')
        {
            inQuotes = !inQuotes;
            continue;
        }
        if (c == '\\')
        {
            // A backslash is accepted only inside quotes, where it escapes the next character.
            // Skipping that character keeps an escaped quote from ending the string. If the
            // backslash comes last, the string is still open and the final test refuses the value.
            if (!inQuotes)
                return false;
            ++i;
            continue;
        }
        if (c == '\r')
        {
            // A carriage return is accepted only as the start of a folded line: CR, LF, then a
            // space or tab. Anything else could end the header early and begin another one.
            if (i + 2 >= value.size() || value[i + 1] != '\n' || (value[i + 2] != ' ' && value[i + 2] != '\t'))
                return false;
            i += 2;
            continue;
        }
        // Inside quotes a parenthesis is plain text and does not touch the depth.
        if (!inQuotes && c == '(')
        {
            if (!commentsAllowed)
                return false;
            ++depth;
            continue;
        }
        if (!inQuotes && c == ')')
        {
            if (depth == 0)
                return false;
            --depth;
        }
        // As signed, bytes from 0x80 up are negative, so the one comparison refuses them together
        // with the control characters. A tab outside a folded line and a lone line feed are
        // refused here too.
        auto s = static_cast<signed char>(c);
        if (s < 0x20 || s == 0x7F)
            return false;
    }
    return !inQuotes && depth == 0;
}

bool HeaderAllowsComments(std::string_view name)
{
    for (const char* noComment : kNoCommentHeaderNames)
        if (EqualsIgnoringCase(name, noComment))
            return false;
    return true;
}

bool StatusHelper::IsRedirectResponse() const
{
    // The other redirect codes count even without a Location. A 301 lacking one is therefore still
    // a redirect here, and the request reports it as InvalidRedirect.
    if (m_ResponseCode == 300)
        return m_Headers.FindHeader("Location") != nullptr;
    return IsRedirectCode();
}

const char* GetHTTPStatusString(int64_t code)
{
    struct Phrase
    {
        int code;
        const char* text;
    };
    static const Phrase kPhrases[] = {
        {100, "Continue"},
        {101, "Switching Protocols"},
        {102, "Processing"},
        {200, "OK"},
        {201, "Created"},
        {202, "Accepted"},
        {203, "Non-Authoritative Information"},
        {204, "No Content"},
        {205, "Reset Content"},
        {206, "Partial Content"},
        {207, "Multi-Status"},
        {208, "Already Reported"},
        {226, "IM Used"},
        {300, "Multiple Choices"},
        {301, "Moved Permanently"},
        {302, "Found"},
        {303, "See Other"},
        {304, "Not Modified"},
        {305, "Use Proxy"},
        {307, "Temporary Redirect"},
        {308, "Permanent Redirect"},
        {400, "Bad Request"},
        {401, "Unauthorized"},
        {402, "Payment Required"},
        {403, "Forbidden"},
        {404, "Not Found"},
        {405, "Method Not Allowed"},
        {406, "Not Acceptable"},
        {407, "Proxy Authentication Required"},
        {408, "Request Timeout"},
        {409, "Conflict"},
        {410, "Gone"},
        {411, "Length Required"},
        {412, "Precondition Failed"},
        {413, "Payload Too Large"},
        {414, "URI Too Long"},
        {415, "Unsupported Media Type"},
        {416, "Range Not Satisfiable"},
        {417, "Expectation Failed"},
        {418, "I'm a teapot"},
        {421, "Misdirected Request"},
        {422, "Unprocessable Entity"},
        {423, "Locked"},
        {424, "Failed Dependency"},
        {426, "Upgrade Required"},
        {428, "Precondition Required"},
        {429, "Too Many Requests"},
        {431, "Request Header Fields Too Large"},
        {451, "Unavailable For Legal Reasons"},
        {500, "Internal Server Error"},
        {501, "Not Implemented"},
        {502, "Bad Gateway"},
        {503, "Service Unavailable"},
        {504, "Gateway Timeout"},
        {505, "HTTP Version Not Supported"},
        {506, "Variant Also Negotiates"},
        {507, "Insufficient Storage"},
        {508, "Loop Detected"},
        {510, "Not Extended"},
        {511, "Network Authentication Required"},
    };
    // The comparison widens the table's int to 64 bits, so a huge code cannot be cut down to match
    // an entry. Codes not listed, such as 306, fall through to the fixed text.
    for (const Phrase& p : kPhrases)
        if (p.code == code)
            return p.text;
    return "Unknown HTTP status";
}
