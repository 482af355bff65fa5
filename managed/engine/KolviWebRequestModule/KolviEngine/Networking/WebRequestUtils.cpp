/*
 * Turns the address a caller gives to a web request, or the target of a redirect, into an absolute
 * URL. Normalize decides whether the target is a path, a bare host name, an absolute URL or a
 * relative reference, completes it from the local base where needed, and lets BuildUrl choose the
 * final spelling by scheme. Redirect resolves against the base and writes the result in one
 * canonical form. Both rest on ParseAbsolute, which takes a URL apart, and Merge, which joins a
 * reference to a base. Inside, the text is UTF-8 in std::string, and failure travels as nullopt
 * until the managed entry points turn it into FormatException.
 */
#include "KolviEngine/Networking/WebRequestUtils.h"

#include "KolviEngine/WWW.h"
#include "xk/register.h"
#include "xk/utf8.h"

#include <cctype>
#include <cstring>
#include <vector>

using namespace xk::literals;

// clang-format off
XK_BEGIN_CLASS(KolviEngineInternal::WebRequestUtils, "KolviEngine.KolviWebRequestModule.dll", "KolviEngineInternal", "WebRequestUtils", xk::TA_NotPublic | xk::TA_Abstract | xk::TA_Sealed)
    XK_STATIC_METHOD_SIG(NormalizeInitialUrl, Ref<System::String>(Ref<System::String>, Ref<System::String>), xk::MA_Assembly)
    XK_STATIC_METHOD_SIG(RedirectTo, Ref<System::String>(Ref<System::String>, Ref<System::String>), xk::MA_Assembly)
    XK_STATIC_METHOD_SIG(DecodeUrlText, Ref<System::String>(Ref<System::String>), xk::MA_Assembly)
XK_END_CLASS()
// clang-format on

namespace KolviEngineInternal
{
    namespace
    {
        // Compared with ParsedUrl::scheme, which is stored in lower case, so these names have to
        // be lower case too.
        constexpr const char* kFileScheme = "file";
        // Archive entries: "archive:file:/path/of/pack!/entry".
        constexpr const char* kArchiveScheme = "archive";
        // Put before a path that still has its leading slash, which yields three slashes in the
        // result. kFullFileUrlPrefix already contains that slash and goes before a path without
        // it.
        constexpr const char* kFileUrlPrefix = "file://";
        constexpr const char* kFullFileUrlPrefix = "file:///";
        constexpr const char* kShortFilePrefix = "file:/";

        Ref<System::String> Managed(const std::string& s)
        {
            return xk::NewStringUtf8(s.data(), s.size());
        }

        std::string Lower(std::string s)
        {
            // The cast is needed because tolower is undefined for negative values, which bytes of
            // non-ASCII text have where char is signed. The same holds for the isalpha, isalnum,
            // isdigit and isspace calls below.
            for (char& c : s)
                c = char(std::tolower(static_cast<unsigned char>(c)));
            return s;
        }

        size_t SchemeLength(const std::string& s)
        {
            if (s.empty() || !std::isalpha(static_cast<unsigned char>(s[0])))
                return 0;
            for (size_t i = 1; i < s.size(); ++i)
            {
                char c = s[i];
                if (c == ':')
                    return i;
                if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
                    return 0;
            }
            return 0;
        }

        // "name.name[:port][/...]": a host name without a scheme.
        bool StartsWithHostName(const std::string& s)
        {
            // Without a delimiter find_first_of returns npos, and substr then takes the whole
            // text; the colon search below relies on the same behaviour.
            size_t end = s.find_first_of("/?#");
            std::string authority = s.substr(0, end);
            size_t colon = authority.find(':');
            std::string host = authority.substr(0, colon);
            if (colon != std::string::npos)
            {
                std::string port = authority.substr(colon + 1);
                if (port.empty())
                    return false;
                for (char c : port)
                    if (!std::isdigit(static_cast<unsigned char>(c)))
                        return false;
            }
            // At least one inner dot is required, so "localhost" and "folder/file" do not count as
            // host names. The test for a dot comes first and also catches an empty host, on which
            // front() and back() would be undefined.
            if (host.find('.') == std::string::npos || host.front() == '.' || host.back() == '.')
                return false;
            for (char c : host)
                if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '.')
                    return false;
            return true;
        }

        // Resolves "." and ".." by keeping a stack of segments. "/a/b/../c" pushes "", "a" and
        // "b", pops "b", pushes "c" and joins to "/a/c".
        std::string RemoveDotSegments(const std::string& path)
        {
            std::vector<std::string> out;
            size_t i = 0;
            bool trailing = false;
            // The bound includes path.size() so that the empty segment after a final slash is
            // visited; "/a/" would otherwise lose that slash.
            while (i <= path.size())
            {
                size_t slash = path.find('/', i);
                std::string segment = path.substr(i, slash == std::string::npos ? std::string::npos : slash - i);
                trailing = false;
                if (segment == "..")
                {
                    // The first entry is the empty text before the leading slash and has to stay,
                    // so ".." cannot climb above the root: "/../x" gives "/x".
                    if (out.size() > 1)
                        out.pop_back();
                    trailing = true;
                }
                else if (segment == ".")
                    trailing = true;
                else
                    out.push_back(segment);
                if (slash == std::string::npos)
                    break;
                i = slash + 1;
            }
            std::string result;
            for (size_t k = 0; k < out.size(); ++k)
                result += (k > 0 ? "/" : "") + out[k];
            // A path that ends in a dot segment names a directory and keeps a final slash:
            // "/a/b/.." gives "/a/" and "/.." gives "/".
            if (trailing && (result.empty() || result.back() != '/'))
                result += '/';
            return result;
        }

        // An absolute URL taken apart: "scheme:[//authority]path[?query][#fragment]".
        struct ParsedUrl
        {
            std::string text;
            std::string scheme;
            bool hasAuthority = false;
            std::string authority;
            std::string path;
            bool hasQuery = false;
            std::string query;
            bool hasFragment = false;
            std::string fragment;

            bool IsFile() const { return scheme == kFileScheme; }
            // No host, or this machine's name.
            bool IsLocalFile() const
            {
                return IsFile() && (!hasAuthority || authority.empty() || Lower(authority) == "localhost");
            }
        };

        // Returns nullopt for text without a scheme, for a network address without a host and for
        // an authority with white space or a backslash.
        std::optional<ParsedUrl> ParseAbsolute(const std::string& text)
        {
            size_t n = SchemeLength(text);
            if (n == 0)
                return std::nullopt;
            ParsedUrl u;
            u.text = text;
            u.scheme = Lower(text.substr(0, n));
            std::string rest = text.substr(n + 1);
            if (size_t hash = rest.find('#'); hash != std::string::npos)
            {
                u.hasFragment = true;
                u.fragment = rest.substr(hash + 1);
                rest.resize(hash);
            }
            if (size_t q = rest.find('?'); q != std::string::npos)
            {
                u.hasQuery = true;
                u.query = rest.substr(q + 1);
                rest.resize(q);
            }
            if (rest.compare(0, 2, "//") == 0)
            {
                u.hasAuthority = true;
                size_t end = rest.find('/', 2);
                u.authority = rest.substr(2, end == std::string::npos ? std::string::npos : end - 2);
                u.path = end == std::string::npos ? std::string() : rest.substr(end);
                // A network address needs a host.
                if (u.authority.empty() && !u.IsFile())
                    return std::nullopt;
            }
            else
                u.path = rest;
            for (char c : u.authority)
                if (std::isspace(static_cast<unsigned char>(c)) || c == '\\')
                    return std::nullopt;
            return u;
        }

        // Bytes a URL never holds as they stand: controls, space, non-ASCII and the unsafe
        // punctuation.
        std::string EscapeUnsafe(const std::string& s)
        {
            static const char* digits = "0123456789ABCDEF";
            std::string out;
            for (unsigned char c : s)
            {
                // The percent sign is not in the list, so existing escapes are not escaped twice.
                // A space becomes "%20", and the two UTF-8 bytes C3 A9 become "%C3%A9".
                if (c <= 0x20 || c >= 0x7F || std::strchr("\"<>\\^`{|}", c) != nullptr)
                {
                    out += '%';
                    out += digits[c >> 4];
                    out += digits[c & 15];
                }
                else
                    out += char(c);
            }
            return out;
        }

        std::string LowerHost(const std::string& authority)
        {
            size_t at = authority.rfind('@');
            size_t hostStart = at == std::string::npos ? 0 : at + 1;
            return authority.substr(0, hostStart) + Lower(authority.substr(hostStart));
        }

        std::string AbsoluteForm(const ParsedUrl& u)
        {
            std::string out = u.scheme + ":";
            if (u.hasAuthority)
            {
                out += "//" + LowerHost(u.authority);
                out += u.path.empty() ? std::string("/") : EscapeUnsafe(RemoveDotSegments(u.path));
            }
            else
                out += EscapeUnsafe(u.path);
            if (u.hasQuery)
                out += "?" + EscapeUnsafe(u.query);
            if (u.hasFragment)
                out += "#" + EscapeUnsafe(u.fragment);
            return out;
        }

        std::string DecodedIfEscaped(const std::string& path)
        {
            return path.find('%') != std::string::npos ? KolviEngine::UrlTranscoder::DecodeBytes(path) : path;
        }

        // RFC 3986 reference resolution of `reference` against the absolute `base`.
        std::string Merge(const ParsedUrl& base, const std::string& reference)
        {
            // An empty reference means the base itself without its fragment; if there is no '#',
            // find returns npos and substr keeps the whole text.
            if (reference.empty())
                return base.text.substr(0, base.text.find('#'));
            if (SchemeLength(reference) > 0)
                return reference;
            std::string origin = base.scheme + ":" + (base.hasAuthority ? "//" + base.authority : std::string());
            // "//host/x" brings its own authority and borrows just the scheme. It has to be tested
            // before the single slash below, which would keep the base's host.
            if (reference.compare(0, 2, "//") == 0)
                return base.scheme + ":" + reference;
            // The query and fragment are split off first, so that dots and slashes inside them are
            // not taken for path segments.
            size_t q = reference.find_first_of("?#");
            std::string refPath = reference.substr(0, q);
            std::string tail = q == std::string::npos ? std::string() : reference.substr(q);
            if (reference[0] == '/')
                return origin + RemoveDotSegments(refPath) + tail;
            if (reference[0] == '?')
                return origin + (base.path.empty() ? "/" : base.path) + reference;
            if (reference[0] == '#')
                return origin + base.path + (base.hasQuery ? "?" + base.query : std::string()) + reference;
            size_t lastSlash = base.path.rfind('/');
            std::string directory = lastSlash == std::string::npos ? "/" : base.path.substr(0, lastSlash + 1);
            return origin + RemoveDotSegments(directory + refPath) + tail;
        }
    } // namespace

    // Picks the final spelling. parsedText is the completed URL, target is what the caller wrote,
    // and prepended tells that parsedText was built from the base and so does not start with
    // target.
    std::string WebRequestUtils::BuildUrl(const std::string& parsedText, const std::string& target, bool prepended)
    {
        std::optional<ParsedUrl> parsed = ParseAbsolute(parsedText);
        if (!parsed)
            return parsedText;
        const ParsedUrl& uri = *parsed;
        if (!uri.IsFile())
        {
            const size_t n = uri.scheme.size();
            // "scheme:something" without "//": the scheme's own form, kept as it was written.
            if (!prepended && target.size() >= n + 2 && target[n + 1] != '/')
            {
                // The test above could index target by the scheme's length because, when nothing
                // was prepended, target is the URL itself and target[n + 1] is the character after
                // the colon.
                std::string text = uri.scheme + ":";
                if (uri.scheme == kArchiveScheme)
                {
                    std::string path = DecodedIfEscaped(uri.path);
                    const size_t shortLength = std::strlen(kShortFilePrefix);
                    if (path.compare(0, shortLength, kShortFilePrefix) == 0 && path.size() > shortLength &&
                        path[shortLength] != '/')
                        path = kFullFileUrlPrefix + path.substr(shortLength);
                    text += path;
                }
                else
                    text += uri.authority + uri.path + (uri.hasQuery ? "?" + uri.query : std::string());
                return text;
            }
            // Escapes the caller wrote stay exactly as written.
            return target.find('%') != std::string::npos ? uri.text : AbsoluteForm(uri);
        }
        if (uri.IsLocalFile())
        {
            std::string path = DecodedIfEscaped(uri.path);
            if (path.empty() || path[0] != '/')
                path.insert(path.begin(), '/');
            return kFileUrlPrefix + path;
        }
        // A file URL that names another host is returned as it was written.
        return uri.text;
    }

    std::optional<std::string> WebRequestUtils::Normalize(const std::string& target, const std::string& local)
    {
        // Empty input is not an error: it yields an empty string, before the local base is even
        // parsed.
        if (target.empty())
            return std::string();
        std::optional<ParsedUrl> localUrl = ParseAbsolute(local);
        if (!localUrl)
            return std::nullopt;
        std::optional<std::string> url;
        bool prepended = false;
        if (target[0] == '/')
        {
            // Covers "/x", which lands on the local host, and "//host/x", where Merge takes just
            // the scheme from the base.
            url = Merge(*localUrl, target);
            prepended = true;
        }
        // A host name with a port reads like a scheme: the host test comes first.
        else if (StartsWithHostName(target))
        {
            url = localUrl->scheme + "://" + target;
            prepended = true;
        }
        if (!url && target[0] != '.' && ParseAbsolute(target))
            url = target;
        if (!url)
        {
            url = Merge(*localUrl, target);
            prepended = true;
        }
        if (!ParseAbsolute(*url))
            return std::nullopt;
        return BuildUrl(*url, target, prepended);
    }

    std::optional<std::string> WebRequestUtils::Redirect(const std::string& base, const std::string& redirect)
    {
        // An absolute redirect does not need the base, so it succeeds even if the base cannot be
        // parsed. There is no host name test as in Normalize: "example.com/x" is a path relative
        // to the base.
        if (redirect.empty() || redirect[0] != '/')
            if (std::optional<ParsedUrl> absolute = ParseAbsolute(redirect))
                return AbsoluteForm(*absolute);
        std::optional<ParsedUrl> baseUrl = ParseAbsolute(base);
        if (!baseUrl)
            return std::nullopt;
        // An empty redirect resolves to the base without its fragment.
        std::optional<ParsedUrl> resolved = ParseAbsolute(Merge(*baseUrl, redirect));
        if (!resolved)
            return std::nullopt;
        return AbsoluteForm(*resolved);
    }

    Ref<System::String> WebRequestUtils::NormalizeInitialUrl(Ref<System::String> target, Ref<System::String> local)
    {
        std::optional<std::string> url = Normalize(xk::Utf8Of(target), xk::Utf8Of(local));
        // Thrown when either the target or the local base cannot be made into an absolute URL; an
        // empty target does not get here.
        if (!url)
            xk::Throw(
                xk::New<System::FormatException>(u"Invalid URI: the format of the URI could not be determined"_s));
        return Managed(*url);
    }

    Ref<System::String> WebRequestUtils::RedirectTo(Ref<System::String> baseUrl, Ref<System::String> redirect)
    {
        std::optional<std::string> url = Redirect(xk::Utf8Of(baseUrl), xk::Utf8Of(redirect));
        if (!url)
            xk::Throw(xk::New<System::FormatException>(u"Invalid URI: the redirect has no absolute base"_s));
        return Managed(*url);
    }

    Ref<System::String> WebRequestUtils::DecodeUrlText(Ref<System::String> text)
    {
        return Managed(KolviEngine::UrlTranscoder::DecodeBytes(xk::Utf8Of(text)));
    }
} // namespace KolviEngineInternal
