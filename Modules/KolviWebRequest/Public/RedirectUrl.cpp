/*
 * Turns a redirect's Location into the absolute URL of the next transfer. ResolveRedirectUrl hands
 * the work to the managed method when it can be found, and otherwise to the native resolver, which
 * splits the base into origin and path and picks a rule from the first characters of the location.
 * A failure on the managed path shows only as an empty string, so the caller has to test for that.
 */
#include "Modules/KolviWebRequest/Public/KolviWebRequest.h"

#include "Modules/KolviWebRequest/KolviWebRequestScriptingClasses.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/ModuleMethodInvocation.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"

#include <cctype>
#include <vector>

namespace
{
    // The scheme's length when the text starts with one ("name:"), else 0.
    size_t SchemeLength(const std::string& s)
    {
        if (s.empty() || !std::isalpha(static_cast<unsigned char>(s[0])))
            return 0;
        for (size_t i = 1; i < s.size(); ++i)
        {
            char c = s[i];
            if (c == ':')
                return i;
            // A '/', '?' or '#' ahead of the first colon ends the search, so "a/b:c" counts as a
            // relative path and not as a URL with a scheme.
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
                return 0;
        }
        return 0;
    }

    std::string RemoveDotSegments(const std::string& path)
    {
        // An absolute path yields an empty first segment, from which the join restores the leading
        // '/': "/a/b/../c" ends as "", "a", "c" and is joined to "/a/c".
        std::vector<std::string> out;
        size_t i = 0;
        bool trailing = false;
        // The <= lets a path that ends in '/' produce one last empty segment, which keeps that
        // slash in the result.
        while (i <= path.size())
        {
            size_t slash = path.find('/', i);
            std::string segment = path.substr(i, slash == std::string::npos ? std::string::npos : slash - i);
            trailing = false;
            if (segment == "..")
            {
                // Entry 0 stays, so ".." cannot climb above the root: "/../a" gives "/a".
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
        {
            if (k > 0)
                result += '/';
            result += out[k];
        }
        // A final "." or ".." names a directory: "/a/b/.." is joined to "/a" and gets its closing
        // slash here.
        if (trailing && (result.empty() || result.back() != '/'))
            result += '/';
        return result;
    }
} // namespace

std::string ResolveRedirectUrlWithoutScripting(const std::string& base, const std::string& location)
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
    size_t pathStart = base.size();
    if (base.compare(authorityStart, 2, "//") == 0)
    {
        pathStart = base.find_first_of("/?#", authorityStart + 2);
        if (pathStart == std::string::npos)
            pathStart = base.size();
    }
    else
        pathStart = authorityStart;
    std::string origin = base.substr(0, pathStart);
    std::string basePath = base.substr(pathStart);
    basePath = basePath.substr(0, basePath.find_first_of("?#"));
    if (location[0] == '/')
    {
        size_t q = location.find_first_of("?#");
        return origin + RemoveDotSegments(location.substr(0, q)) + (q == std::string::npos ? "" : location.substr(q));
    }
    // A query alone keeps the whole base path, last segment included; "/" stands in for an empty
    // one.
    if (location[0] == '?')
        return origin + (basePath.empty() ? "/" : basePath) + location;
    // A fragment alone also keeps the base's query, which basePath has already lost, so this cuts
    // the full base instead.
    if (location[0] == '#')
        return base.substr(0, base.find('#')) + location;
    size_t lastSlash = basePath.rfind('/');
    std::string directory = lastSlash == std::string::npos ? "/" : basePath.substr(0, lastSlash + 1);
    size_t q = location.find_first_of("?#");
    std::string merged = directory + location.substr(0, q);
    return origin + RemoveDotSegments(merged) + (q == std::string::npos ? "" : location.substr(q));
}

std::string ResolveRedirectUrl(const std::string& base, const std::string& location)
{
    // The managed web request module owns URL resolution; an engine running without it (a
    // fetch of the engine's own, no scripts loaded) resolves natively by the same rules.
    ScriptingMethodPtr method =
        GetMonoManagerPtr() != nullptr ? GetKolviWebRequestScriptingClasses().webRequestUtils_RedirectTo : nullptr;
    if (method == nullptr)
        return ResolveRedirectUrlWithoutScripting(base, location);
    ModuleMethodInvocation call(method, "KolviEngineInternal.WebRequestUtils::RedirectTo");
    call.Arguments().AddString(base.c_str());
    call.Arguments().AddString(location.c_str());
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr result = call.Invoke(&exception);
    if (exception != nullptr)
    {
        Scripting::LogException(exception, 0, "KolviWebRequest redirect failed: ", true);
        return std::string();
    }
    if (result == nullptr)
        return std::string();
    return ScriptingStringToCoreString(static_cast<ScriptingStringPtr>(result)).c_str();
}
