#include "KolviEngine/Networking/WebRequestUtils.h"

#include "xk/register.h"

#include <cctype>
#include <vector>

// clang-format off
XK_BEGIN_CLASS(KolviEngineInternal::WebRequestUtils, "KolviEngine.KolviWebRequestModule.dll", "KolviEngineInternal", "WebRequestUtils", xk::TA_NotPublic | xk::TA_Abstract | xk::TA_Sealed)
    XK_STATIC_METHOD_SIG(NormalizeInitialUrl, Ref<System::String>(Ref<System::String>, Ref<System::String>), xk::MA_Assembly)
    XK_STATIC_METHOD_SIG(RedirectTo, Ref<System::String>(Ref<System::String>, Ref<System::String>), xk::MA_Assembly)
XK_END_CLASS()
// clang-format on

namespace KolviEngineInternal
{
    namespace
    {
        std::string Utf8(const Ref<System::String>& s)
        {
            if (!s.raw())
                return {};
            std::string out(size_t(s->get_Length()) * 3 + 1, '\0');
            out.resize(xk::Utf16ToUtf8(s->data(), s->get_Length(), out.data()));
            return out;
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
            if (host.find('.') == std::string::npos || host.front() == '.' || host.back() == '.')
                return false;
            for (char c : host)
                if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '.')
                    return false;
            return true;
        }

        std::string RemoveDotSegments(const std::string& path)
        {
            std::vector<std::string> out;
            size_t i = 0;
            bool trailing = false;
            while (i <= path.size())
            {
                size_t slash = path.find('/', i);
                std::string segment = path.substr(i, slash == std::string::npos ? std::string::npos : slash - i);
                trailing = false;
                if (segment == "..")
                {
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
            if (trailing && (result.empty() || result.back() != '/'))
                result += '/';
            return result;
        }
    } // namespace

    std::string WebRequestUtils::Resolve(const std::string& base, const std::string& location)
    {
        if (location.empty())
            return base;
        if (SchemeLength(location) > 0)
            return location;
        size_t schemeEnd = SchemeLength(base);
        std::string scheme = base.substr(0, schemeEnd + 1);
        if (location.compare(0, 2, "//") == 0)
            return scheme + location;
        size_t authorityStart = schemeEnd + 1;
        size_t pathStart = authorityStart;
        if (base.compare(authorityStart, 2, "//") == 0)
        {
            pathStart = base.find_first_of("/?#", authorityStart + 2);
            if (pathStart == std::string::npos)
                pathStart = base.size();
        }
        std::string origin = base.substr(0, pathStart);
        std::string basePath = base.substr(pathStart);
        basePath = basePath.substr(0, basePath.find_first_of("?#"));
        size_t q = location.find_first_of("?#");
        std::string tail = q == std::string::npos ? std::string() : location.substr(q);
        if (location[0] == '/')
            return origin + RemoveDotSegments(location.substr(0, q)) + tail;
        if (location[0] == '?')
            return origin + (basePath.empty() ? "/" : basePath) + location;
        if (location[0] == '#')
            return base.substr(0, base.find('#')) + location;
        size_t lastSlash = basePath.rfind('/');
        std::string directory = lastSlash == std::string::npos ? "/" : basePath.substr(0, lastSlash + 1);
        return origin + RemoveDotSegments(directory + location.substr(0, q)) + tail;
    }

    std::string WebRequestUtils::Normalize(const std::string& target, const std::string& local)
    {
        if (target.empty())
            return {};
        if (target[0] == '/')
            return Resolve(local, target);
        // A host name with a port reads like a scheme: the host test comes first.
        if (StartsWithHostName(target))
            return local.substr(0, SchemeLength(local)) + "://" + target;
        if (SchemeLength(target) > 0)
            return target;
        return Resolve(local, target);
    }

    Ref<System::String> WebRequestUtils::NormalizeInitialUrl(Ref<System::String> target, Ref<System::String> local)
    {
        std::string url = Normalize(Utf8(target), Utf8(local));
        return xk::NewStringUtf8(url.data(), url.size());
    }

    Ref<System::String> WebRequestUtils::RedirectTo(Ref<System::String> baseUrl, Ref<System::String> redirect)
    {
        std::string url = Resolve(Utf8(baseUrl), Utf8(redirect));
        return xk::NewStringUtf8(url.data(), url.size());
    }
} // namespace KolviEngineInternal
