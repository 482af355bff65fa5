/*
 * Offers one-call file checks, directory listing and whole-file writing on top of the virtual file
 * system. Each helper first makes its path absolute through PathToAbsolutePath and then works on a
 * short-lived entry, accessor or listing, so no state is kept between calls.
 */
#include "Runtime/VirtualFileSystem/FileUtilities.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/VirtualFileSystem/FileSystemEntry.h"
#include "Runtime/VirtualFileSystem/VirtualFileSystem.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

core::string PathToAbsolutePath(const char* path)
{
    VirtualFileSystem* fs = GetFileSystem();
    // Before the file system exists the path comes back unchanged.
    return fs ? fs->ToAbsolutePath(path) : core::string(path);
}

bool IsFileCreated(const char* path)
{
    core::string absolute = PathToAbsolutePath(path);
    FileSystemEntry entry(absolute.c_str());
    // IsDirectory is also false for a path that does not exist, so Exists has to be asked as well.
    return entry.Exists() && !entry.IsDirectory();
}

bool IsDirectoryCreated(const char* path)
{
    core::string absolute = PathToAbsolutePath(path);
    FileSystemEntry entry(absolute.c_str());
    return entry.Exists() && entry.IsDirectory();
}

bool CreateDirectoryAtPath(const char* path)
{
    core::string absolute = PathToAbsolutePath(path);
    FileSystemEntry entry(absolute.c_str());
    // An existing path is settled here: true for a directory, false for a file, with nothing
    // created.
    if (entry.Exists())
        return entry.IsDirectory();
    if (entry.CreateDirectory())
        return true;
    // Another thread or process may create the directory between the Exists check and
    // CreateDirectory; that still meets the promise to the caller.
    if (entry.lastError == kFileErrorAlreadyExists && entry.IsDirectory())
        return true;
    VirtualFileSystem* fs = GetFileSystem();
    core::string errorText = fs ? fs->GetLastErrorText() : core::string();
    core::string current = fs ? fs->GetCurrentDirectory() : core::string();
    LogPrintf("CreateDirectory '%s' failed: %s (current dir: %s)\n", absolute.c_str(), errorText.c_str(),
              current.c_str());
    return false;
}

bool ListDirectory(const char* path, std::vector<core::string>& outPaths, bool recursive)
{
    VirtualFileSystem* fs = GetFileSystem();
    if (fs == nullptr)
        return false;
    core::string absolute = PathToAbsolutePath(path);
    DirectoryItemList items;
    if (!fs->Enumerate(absolute.c_str(), items, recursive, 0))
        return false;
    // Results are appended, so paths already in outPaths are sorted and deduplicated together with
    // the new ones.
    for (const DirectoryItem& item : items)
        outPaths.push_back(core::string(item.path));
    std::sort(outPaths.begin(), outPaths.end(),
              [](const core::string& a, const core::string& b) { return strcmp(a.c_str(), b.c_str()) < 0; });
    // std::unique drops only neighbouring repeats, hence the sort before it: b, a, b becomes a, b,
    // b and then a, b. Repeats can come from a handler chain in which two handlers list the same
    // path.
    outPaths.erase(std::unique(outPaths.begin(), outPaths.end(),
                               [](const core::string& a, const core::string& b)
                               { return strcmp(a.c_str(), b.c_str()) == 0; }),
                   outPaths.end());
    return true;
}

bool WriteBytesToFile(const void* bytes, size_t size, const char* path)
{
    core::string absolute = PathToAbsolutePath(path);
    FileAccessor file;
    if (!file.Open(absolute.c_str(), kFileModeWrite))
        return false;
    uint64_t written = 0;
    // Zero bytes need no write, since opening for writing has already created or emptied the file.
    const bool ok = size == 0 || (file.Write(size, bytes, &written) && written == size);
    // Close stands first so that it runs even after a failed write, and a failing close makes the
    // result false as well.
    return file.Close() && ok;
}
