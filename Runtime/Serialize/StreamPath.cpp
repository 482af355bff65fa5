#include "Runtime/Serialize/StreamPath.h"

#include "Runtime/VirtualFileSystem/FileUtilities.h"
#include "Runtime/VirtualFileSystem/VirtualFileSystem.h"

#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

namespace
{
    bool HasParentSegment(const char* path)
    {
        for (const char* segment = path;;)
        {
            const char* end = std::strchr(segment, '/');
            const size_t length = end != nullptr ? size_t(end - segment) : std::strlen(segment);
            if (length == 2 && segment[0] == '.' && segment[1] == '.')
                return true;
            if (end == nullptr)
                return false;
            segment = end + 1;
        }
    }

    // The path with every link followed, or empty when some part of it does not exist (the
    // open that follows fails on its own then).
    std::filesystem::path Canonical(const core::string& path)
    {
        std::error_code error;
        std::filesystem::path canonical = std::filesystem::canonical(std::filesystem::path(path.c_str()), error);
        return error ? std::filesystem::path() : canonical;
    }

    // What the stored text says that leads out of any folder, before a file is looked at.
    const char* RefusedStreamPathText(const char* stored)
    {
        if (stored[0] == '\0')
            return "no file name";
        if (stored[0] == '/' || stored[0] == '~')
            return "a path outside the data folder (an absolute path)";
        if (HasParentSegment(stored))
            return "a path outside the data folder (a \"..\" segment)";
        return nullptr;
    }

    // Why `path`, its links followed, does not lie below `folder`; null when it does.
    const char* StreamPathLeadsOut(const core::string& path, const core::string& folder)
    {
        const std::filesystem::path canonicalFolder = Canonical(folder);
        const std::filesystem::path file = Canonical(path);
        if (canonicalFolder.empty() || file.empty())
            return nullptr;
        const std::string inside = canonicalFolder.string() + "/";
        if (file.string().compare(0, inside.size(), inside) != 0)
            return "a path outside the data folder (a link that leads out of it)";
        return nullptr;
    }
} // namespace

const char* ResolveStreamPath(const char* stored, core::string& outPath)
{
    outPath = stored;
    if (const char* refused = RefusedStreamPathText(stored))
        return refused;
    VirtualFileSystem* fs = GetFileSystem();
    if (fs != nullptr && fs->IsAbsolutePath(stored))
        return nullptr;
    outPath = PathToAbsolutePath(stored);
    return StreamPathLeadsOut(outPath, PathToAbsolutePath("."));
}

const char* ResolvePathBelowFolder(const char* stored, const core::string& folder, core::string& outPath)
{
    outPath = stored;
    if (const char* refused = RefusedStreamPathText(stored))
        return refused;
    outPath = folder + "/" + stored;
    return StreamPathLeadsOut(outPath, folder);
}
