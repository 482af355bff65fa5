/*
 * Joins and splits path text by searching for '/' and '.', without looking at what the path refers
 * to. Functions that build text return a new string, while those that only select a part return a
 * view into the caller's text, which must outlive the result. Only AppendPathName and
 * DeleteLastPathNameComponent treat runs of '/' as one separator; the others cut at the last '/'
 * alone.
 */
#include "Runtime/Utilities/PathNameUtility.h"

core::string AppendPathName(core::string_ref a, core::string_ref b)
{
    if (a.empty())
        return core::string(b);
    if (b.empty())
        return core::string(a);
    // Stops at one character so that the root survives: "/" and "b" give "/b".
    while (a.size() > 1 && a.back() == '/')
        a.remove_suffix(1);
    while (!b.empty() && b.front() == '/')
        b.remove_prefix(1);
    core::string result;
    result.reserve(a.size() + b.size() + 1);
    result.append(a.data(), a.size());
    // a was not empty, so back() has a character to read. After the trimming, only a lone "/"
    // still ends in a separator.
    if (result.back() != '/')
        result += '/';
    result.append(b.data(), b.size());
    return result;
}

core::string AppendPathNameExtension(core::string_ref name, core::string_ref extension)
{
    core::string result(name);
    if (extension.empty())
        return result;
    result += '.';
    result.append(extension.data(), extension.size());
    return result;
}

core::string DeleteLastPathNameComponent(core::string_ref path)
{
    size_t end = path.size();
    while (end > 0 && path[end - 1] == '/')
        --end;
    // For "a/b/c/" end is 5, which leaves out the trailing '/', and the search finds the one at 3,
    // giving "a/b".
    const size_t slash = path.substr(0, end).rfind('/');
    if (slash == core::string_ref::npos)
    {
        // Nothing but separators, or no separator at all.
        return end == 0 && !path.empty() ? core::string("/") : core::string();
    }
    // Steps back over the whole run, so "a/b//c" gives "a/b" and not "a/b/".
    size_t cut = slash;
    while (cut > 0 && path[cut - 1] == '/')
        --cut;
    // The run reaches the start of the path, so the parent is the root, as for "//a".
    if (cut == 0)
        return core::string("/");
    return core::string(path.substr(0, cut));
}

core::string_ref GetLastPathNameComponent(core::string_ref path)
{
    const size_t slash = path.rfind('/');
    return slash == core::string_ref::npos ? path : path.substr(slash + 1);
}

core::string_ref GetPathNameExtension(core::string_ref path)
{
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    // A dot before the last '/' belongs to a folder name: in "dir.v2/file" the dot is at 3 and the
    // slash at 6, so there is no extension.
    if (dot == core::string_ref::npos || (slash != core::string_ref::npos && dot < slash))
        return core::string_ref();
    return path.substr(dot + 1);
}

core::string DeletePathNameExtension(core::string_ref path)
{
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    if (dot == core::string_ref::npos || (slash != core::string_ref::npos && dot < slash))
        return core::string(path);
    return core::string(path.substr(0, dot));
}

core::string_ref GetPathNameFolder(core::string_ref path)
{
    const size_t slash = path.rfind('/');
    // "/a" gives an empty folder here, whereas DeleteLastPathNameComponent gives "/".
    return slash == core::string_ref::npos ? core::string_ref() : path.substr(0, slash);
}

core::string ConvertSeparatorsToForwardSlashes(core::string_ref path)
{
    core::string result(path);
    for (char& c : result)
    {
        if (c == '\\')
            c = '/';
    }
    return result;
}
