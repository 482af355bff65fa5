/*
 * Serves file entries through POSIX calls, in two families. Open keeps the descriptor in a small
 * heap block hung on entry.fileData, and Read, Write, Seek, Position and Lock work on that, while
 * the queries and file operations go by entry.path. An entry goes through Open, I/O and Close, and
 * Close is due even after a failed Open, since the block exists by then. The folder queries build
 * on one another through virtual calls, so LocalFileSystemiPhone moves derived folders by
 * overriding those they start from.
 */
#include "Runtime/VirtualFileSystem/LocalFileSystem.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/VirtualFileSystem/FileUtilities.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/DateTime.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/VirtualFileSystem/FileSystemEntry.h"
#include "Runtime/VirtualFileSystem/VirtualFileSystem.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <utime.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
    // For calls that report failure as -1. On return errno still holds the reason of the last
    // attempt, which the callers turn into lastError.
    template <class F> auto RetryOnInterrupt(F f)
    {
        auto r = f();
        while (r == -1 && errno == EINTR)
            r = f();
        return r;
    }

    int* Descriptor(FileSystemEntry& entry)
    {
        return static_cast<int*>(entry.fileData);
    }

    // There are three states: no block (not opened, or closed), a block holding -1 (Open failed)
    // and a block holding a descriptor, where 0 is valid.
    bool IsOpen(FileSystemEntry& entry)
    {
        return entry.fileData != nullptr && *Descriptor(entry) >= 0;
    }

    // Call it straight after the failure, as other calls may overwrite errno.
    void SetError(FileSystemEntry& entry)
    {
        entry.lastError = ErrnoToFileError(errno);
    }

    char s_ApplicationPath[kFileSystemMaxPath] = "";

    bool LocalEndsWithNoCase(const char* text, const char* suffix)
    {
        size_t a = strlen(text), b = strlen(suffix);
        return a >= b && strcasecmp(text + a - b, suffix) == 0;
    }
} // namespace

void LocalFileSystemPosix::SetApplicationPath(const char* path)
{
    size_t n = strnlen(path, kFileSystemMaxPath - 1);
    memcpy(s_ApplicationPath, path, n);
    s_ApplicationPath[n] = 0;
}

void LocalFileSystemPosix::InitEntry(FileSystemEntry& entry)
{
    entry.handler = this;
    entry.accessor = this;
}

bool LocalFileSystemPosix::Open(FileSystemEntry& entry, int mode, uint32_t)
{
    int flags;
    switch (mode)
    {
    case kFileModeWrite:
        flags = O_WRONLY | O_CREAT | O_TRUNC;
        break;
    // Without O_CREAT or O_TRUNC, so an existing file keeps its content. The second open below
    // creates the file when it is missing.
    case kFileModeReadWrite:
        flags = O_RDWR;
        break;
    case kFileModeAppend:
        flags = O_WRONLY | O_APPEND | O_CREAT;
        break;
    default:
        // Without blocking: a FIFO in a file's place waits for no writer; it reads as empty
        // (the readers of a file refuse one that short). Regular files read as before.
        flags = O_RDONLY | O_NONBLOCK;
        break;
    }
    int fd = RetryOnInterrupt([&] { return open(entry.path, flags | O_CLOEXEC, 0666); });
    if (fd < 0 && mode == kFileModeReadWrite)
        fd = RetryOnInterrupt([&] { return open(entry.path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666); });
    // Taken before the allocation below, which could change errno.
    entry.lastError = fd < 0 ? ErrnoToFileError(errno) : kFileErrorNone;
    // O_APPEND moves the offset only when something is written, so without this Position would
    // give 0 on a file that has content.
    if (fd >= 0 && mode == kFileModeAppend)
        lseek(fd, 0, SEEK_END);
    // Allocated even when the open failed, and freed by Close. Close an open entry before opening
    // it again, or the earlier block and descriptor are lost.
    int* block = static_cast<int*>(KOLVI_MALLOC(kMemFile, sizeof(int)));
    *block = fd;
    entry.fileData = block;
    entry.handler = this;
    entry.accessor = this;
    return fd >= 0;
}

// Moves the file offset, so a following Read goes on after these bytes, and threads sharing an
// entry must take turns. A position above INT64_MAX turns negative and the seek fails.
bool LocalFileSystemPosix::ReadAt(FileSystemEntry& entry, uint64_t position, uint64_t size, void* buffer,
                                  uint64_t* outRead)
{
    if (!Seek(entry, int64_t(position), kFileOriginBegin))
    {
        if (outRead)
            *outRead = 0;
        return false;
    }
    return Read(entry, size, buffer, outRead);
}

bool LocalFileSystemPosix::Read(FileSystemEntry& entry, uint64_t size, void* buffer, uint64_t* outRead)
{
    if (outRead)
        *outRead = 0;
    if (!IsOpen(entry))
        return false;
    // A single call, so fewer bytes than asked for still count as success and the caller must
    // loop. End of file gives false with a count of 0 and leaves lastError alone; a real error
    // sets it.
    ssize_t r = RetryOnInterrupt([&] { return read(*Descriptor(entry), buffer, size_t(size)); });
    if (r > 0)
    {
        if (outRead)
            *outRead = uint64_t(r);
        return true;
    }
    if (r < 0)
        SetError(entry);
    return false;
}

// On an entry opened for append the position doesn't matter: O_APPEND puts the data at the end.
bool LocalFileSystemPosix::WriteAt(FileSystemEntry& entry, uint64_t position, uint64_t size, const void* data,
                                   uint64_t* outWritten)
{
    if (!Seek(entry, int64_t(position), kFileOriginBegin))
    {
        if (outWritten)
            *outWritten = 0;
        return false;
    }
    return Write(entry, size, data, outWritten);
}

bool LocalFileSystemPosix::Write(FileSystemEntry& entry, uint64_t size, const void* data, uint64_t* outWritten)
{
    if (outWritten)
        *outWritten = 0;
    if (!IsOpen(entry))
        return false;
    // A partial write returns true, and only outWritten shows it, which is why Copy compares the
    // counts.
    ssize_t r = RetryOnInterrupt([&] { return write(*Descriptor(entry), data, size_t(size)); });
    if (r < 0)
    {
        SetError(entry);
        return false;
    }
    if (outWritten)
        *outWritten = uint64_t(r);
    return true;
}

bool LocalFileSystemPosix::Close(FileSystemEntry& entry)
{
    if (entry.fileData == nullptr)
        return true;
    int fd = *Descriptor(entry);
    KOLVI_FREE(kMemFile, entry.fileData);
    entry.fileData = nullptr;
    if (fd < 0)
        return true;
    entry.lastError = kFileErrorNone;
    // close() is not retried: the descriptor is gone after an interrupted close on Linux.
    if (close(fd) == 0)
        return true;
    SetError(entry);
    return false;
}

bool LocalFileSystemPosix::Seek(FileSystemEntry& entry, int64_t offset, int origin)
{
    if (!IsOpen(entry))
        return false;
    int whence = origin == kFileOriginEnd ? SEEK_END : origin == kFileOriginCurrent ? SEEK_CUR : SEEK_SET;
    off_t r = lseek(*Descriptor(entry), off_t(offset), whence);
    return r >= 0;
}

int64_t LocalFileSystemPosix::Position(FileSystemEntry& entry)
{
    if (!IsOpen(entry))
        return 0;
    return int64_t(lseek(*Descriptor(entry), 0, SEEK_CUR));
}

// Goes by path, so the entry need not be open. Extending a file fills the new part with zero
// bytes.
bool LocalFileSystemPosix::SetLength(FileSystemEntry& entry, uint64_t length)
{
    return RetryOnInterrupt([&] { return truncate(entry.path, off_t(length)); }) == 0;
}

uint64_t LocalFileSystemPosix::Size(FileSystemEntry& entry)
{
    struct stat st;
    if (RetryOnInterrupt([&] { return stat(entry.path, &st); }) != 0)
        return 0;
    return uint64_t(st.st_size);
}

const core::string& LocalFileSystemPosix::GetHomeDirectory()
{
    // Empty means not found yet, so a failed lookup is repeated at the next call. A directory once
    // found is kept even if HOME changes.
    if (m_HomeDirectory.empty())
    {
        const char* home = getenv("HOME");
        if (home == nullptr || home[0] == 0)
        {
            struct passwd* pw = getpwuid(getuid());
            home = pw ? pw->pw_dir : nullptr;
        }
        if (home)
            m_HomeDirectory = home;
    }
    return m_HomeDirectory;
}

core::string LocalFileSystemPosix::ToAbsolutePath(const char* path)
{
    if (IsAbsolutePath(path))
        return core::string(path);
    if (path[0] == '~')
    {
        core::string result = GetHomeDirectory();
        result += (path + 1);
        return result;
    }
    VirtualFileSystem* fs = GetFileSystem();
    core::string current = fs ? fs->GetCurrentDirectory() : core::string();
    return AppendPathName(current.c_str(), path);
}

// Works on the text alone: "a\b\" becomes "a/b/", loses its last slash and gives "a". A path with
// no slash, or nothing but slashes, gives false and leaves outParent as it was.
bool LocalFileSystemPosix::GetParentDirectory(FileSystemEntry& entry, core::string& outParent)
{
    std::string path(entry.path);
    std::replace(path.begin(), path.end(), '\\', '/');
    while (!path.empty() && path.back() == '/')
        path.pop_back();
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return false;
    outParent = core::string(path.c_str(), slash);
    return true;
}

const char* LocalFileSystemPosix::GetLastPathComponent(FileSystemEntry& entry)
{
    if (const char* s = strrchr(entry.path, '/'))
        return s + 1;
    if (const char* s = strrchr(entry.path, '\\'))
        return s + 1;
    return entry.path;
}

bool LocalFileSystemPosix::IsDirectory(FileSystemEntry& entry)
{
    struct stat st;
    return RetryOnInterrupt([&] { return stat(entry.path, &st); }) == 0 && S_ISDIR(st.st_mode);
}

// lstat looks at the link itself, while IsDirectory follows it. A link to a directory answers true
// to both, and Delete depends on that.
bool LocalFileSystemPosix::IsSymLink(FileSystemEntry& entry)
{
    struct stat st;
    return RetryOnInterrupt([&] { return lstat(entry.path, &st); }) == 0 && S_ISLNK(st.st_mode);
}

bool LocalFileSystemPosix::IsReadOnly(FileSystemEntry& entry)
{
    struct stat st;
    return RetryOnInterrupt([&] { return lstat(entry.path, &st); }) == 0 && (st.st_mode & 0200) == 0;
}

int64_t LocalFileSystemPosix::GetLastModified(FileSystemEntry& entry)
{
    struct stat st;
    if (RetryOnInterrupt([&] { return stat(entry.path, &st); }) != 0)
        return 0;
    return DateTime::FromPosixSeconds(int64_t(st.st_mtime)).ticks;
}

bool LocalFileSystemPosix::IsLocked(FileSystemEntry& entry)
{
    if (IsDirectoryCreated(entry.path))
    {
        std::vector<core::string> children;
        ListDirectory(entry.path, children, false);
        for (const core::string& child : children)
        {
            FileSystemEntry childEntry(child.c_str());
            if (childEntry.IsLocked())
                return true;
        }
        return false;
    }
    if (IsFileCreated(entry.path))
    {
        // Tests the lock by trying to take it without waiting. flock belongs to the open file, so
        // a lock held through another descriptor, even in this process, makes the attempt fail. A
        // file that can't be opened counts as locked.
        int fd = RetryOnInterrupt([&] { return open(entry.path, O_RDONLY | O_CLOEXEC); });
        if (fd < 0)
            return true;
        bool locked = RetryOnInterrupt([&] { return flock(fd, LOCK_EX | LOCK_NB); }) != 0;
        if (!locked)
            flock(fd, LOCK_UN | LOCK_NB);
        close(fd);
        return locked;
    }
    return false;
}

bool LocalFileSystemPosix::CreateFile(FileSystemEntry& entry)
{
    if (Exists(entry))
        return false;
    FILE* f = fopen(entry.path, "w");
    if (f == nullptr)
        return false;
    fclose(f);
    return true;
}

bool LocalFileSystemPosix::CreateDirectory(FileSystemEntry& entry)
{
    int r = RetryOnInterrupt([&] { return mkdir(entry.path, 0755); });
    entry.lastError = r == 0 ? kFileErrorNone : ErrnoToFileError(errno);
    return r == 0;
}

bool LocalFileSystemPosix::Delete(FileSystemEntry& entry, bool recursive)
{
    if (IsDirectory(entry))
    {
        // A link to a directory gets here too. It is unlinked below like a file, and its target's
        // contents stay.
        bool symLink = IsSymLink(entry);
        if (recursive && !symLink)
        {
            DirectoryItemList children;
            uint64_t total = 0;
            // Lists one level, and each child directory is emptied by its own recursive Delete.
            // The children's results are not collected: one left behind makes the rmdir below
            // fail.
            Enumerate(entry, children, false, total, 0);
            for (const DirectoryItem& child : children)
            {
                FileSystemEntry childEntry(child.path);
                if (childEntry.handler)
                    childEntry.handler->Delete(childEntry, true);
            }
        }
        if (!symLink)
            return RetryOnInterrupt([&] { return rmdir(entry.path); }) == 0;
    }
    return RetryOnInterrupt([&] { return unlink(entry.path); }) == 0;
}

bool LocalFileSystemPosix::Canonicalize(FileSystemEntry& entry, FileSystemEntry& outEntry)
{
    char buffer[PATH_MAX];
    if (realpath(entry.path, buffer) == nullptr)
        return false;
    outEntry.Set(buffer);
    return true;
}

bool LocalFileSystemPosix::Lock(FileSystemEntry& entry, int lockMode)
{
    if (lockMode == kFileLockRelease)
    {
        if (!IsOpen(entry))
            return false;
        if (RetryOnInterrupt([&] { return flock(*Descriptor(entry), LOCK_UN); }) != 0)
            return false;
        return Close(entry);
    }
    // Frees the block of an earlier failed Open before a new one replaces it. Read-write mode
    // creates a missing file, so locking can leave an empty file behind.
    if (!IsOpen(entry))
    {
        if (entry.fileData != nullptr)
            Close(entry);
        if (!Open(entry, kFileModeReadWrite, 1))
        {
            Close(entry);
            return false;
        }
    }
    // LOCK_NB makes a busy lock fail at once. The entry is then closed, even if it was open before
    // the call, and a release closes it as well.
    int operation = (lockMode == kFileLockExclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
    if (RetryOnInterrupt([&] { return flock(*Descriptor(entry), operation); }) == 0)
        return true;
    Close(entry);
    return false;
}

bool LocalFileSystemPosix::SetReadOnly(FileSystemEntry& entry, bool readOnly)
{
    struct stat st;
    if (RetryOnInterrupt([&] { return lstat(entry.path, &st); }) != 0)
        return false;
    // Setting clears all three write bits, but unsetting restores only the owner's: 0666 becomes
    // 0444, then 0644. The mask 07777 removes the file type bits.
    mode_t mode = readOnly ? (st.st_mode & ~mode_t(0222)) : (st.st_mode | 0200);
    return RetryOnInterrupt([&] { return chmod(entry.path, mode & 07777); }) == 0;
}

bool LocalFileSystemPosix::Copy(FileSystemEntry& from, FileSystemEntry& to)
{
    FileAccessor source;
    FileAccessor target;
    if (!source.Open(from, kFileModeRead) || !target.Open(to, kFileModeWrite))
        return false;
    uint64_t size = source.Size();
    if (size > 0)
    {
        // At most 64 KiB at a time: with full reads, 150000 bytes go as 65536, 65536 and 18928.
        size_t bufferSize = size_t(std::min<uint64_t>(size, 65536));
        uint8_t* buffer = static_cast<uint8_t*>(KOLVI_MALLOC(kMemTempAlloc, bufferSize));
        uint64_t written = 0;
        while (written < size)
        {
            uint64_t read = 0;
            uint64_t wrote = 0;
            // Short reads are fine, because the loop counts bytes and not rounds. A source that
            // ends early or a partial write stops the copy and leaves the target incomplete.
            if (!source.Read(bufferSize, buffer, &read) || !target.Write(read, buffer, &wrote) || wrote != read)
            {
                KOLVI_FREE(kMemTempAlloc, buffer);
                return false;
            }
            written += wrote;
        }
        KOLVI_FREE(kMemTempAlloc, buffer);
    }
    struct stat st;
    if (RetryOnInterrupt([&] { return stat(from.path, &st); }) != 0)
    {
        SetError(from);
        return false;
    }
    if (RetryOnInterrupt([&] { return chmod(to.path, st.st_mode & 07777); }) != 0)
    {
        SetError(to);
        return false;
    }
    return true;
}

bool LocalFileSystemPosix::Move(FileSystemEntry& from, FileSystemEntry& to)
{
    // rename replaces an existing target file in one step but can't cross file systems; that
    // fails, with the reason in from.lastError.
    core::string a = ToAbsolutePath(from.path);
    core::string b = ToAbsolutePath(to.path);
    int r = RetryOnInterrupt([&] { return rename(a.c_str(), b.c_str()); });
    from.lastError = r == 0 ? kFileErrorNone : ErrnoToFileError(errno);
    return r == 0;
}

bool LocalFileSystemPosix::IsAvailable(FileSystemEntry& entry, uint32_t flags)
{
    if (flags & 1)
        return false;
    return Exists(entry);
}

bool LocalFileSystemPosix::GetFileLocation(FileSystemEntry& entry, core::string& outPath, uint64_t& outOffset,
                                           uint64_t& outSize)
{
    if (!Exists(entry))
        return false;
    outPath = entry.path;
    outOffset = 0;
    outSize = entry.handler ? entry.handler->Size(entry) : Size(entry);
    return true;
}

// A directory's item comes before its contents. total is added to and not reset, so the caller
// sets its start value. A directory that can't be opened, at any depth, ends the listing with
// false, and the items found so far stay in outList.
bool LocalFileSystemPosix::Enumerate(FileSystemEntry& entry, DirectoryItemList& outList, bool recursive,
                                     uint64_t& total, uint32_t flags)
{
    DIR* dir = opendir(entry.path);
    if (dir == nullptr)
        return false;
    std::string prefix(entry.path);
    if (prefix.empty() || prefix.back() != '/')
        prefix += '/';
    while (struct dirent* d = readdir(dir))
    {
        if (strcmp(d->d_name, ".") == 0 || strcmp(d->d_name, "..") == 0)
            continue;
        std::string name(d->d_name, strnlen(d->d_name, 1024));
        std::string full = prefix + name;
        struct stat st;
        // Follows links, so the target decides what is a directory. When it fails, as for a
        // dangling link, the entry counts as a file with time 0.
        bool statOk = RetryOnInterrupt([&] { return stat(full.c_str(), &st); }) == 0;
        bool isDirectory = statOk && S_ISDIR(st.st_mode);
        bool hidden = name[0] == '.';
        // A directory skipped here is not entered either, so its contents are left out too.
        if (flags != 0)
        {
            if (!isDirectory && hidden && (flags & kEnumerateSkipHiddenFiles))
                continue;
            if (isDirectory && hidden && (flags & kEnumerateSkipHiddenDirectories))
                continue;
            if (!isDirectory && !hidden && (flags & kEnumerateSkipVisibleFiles))
                continue;
            if (isDirectory && !hidden && (flags & kEnumerateSkipVisibleDirectories))
                continue;
            if ((flags & kEnumerateSkipIgnoredNames) &&
                (hidden || strcasecmp(name.c_str(), "cvs") == 0 || name.back() == '~'))
                continue;
            if ((flags & kEnumerateSkipTempFiles) && !isDirectory && LocalEndsWithNoCase(name.c_str(), ".tmp"))
                continue;
        }
        if (flags & kEnumerateSizeOnly)
        {
            if (!isDirectory)
            {
                if (statOk)
                    total += uint64_t(st.st_size);
                continue;
            }
        }
        else
        {
            DirectoryItem item;
            size_t n = std::min(full.size(), size_t(kFileSystemMaxPath - 1));
            memcpy(item.path, full.data(), n);
            item.path[n] = 0;
            item.lastModified = statOk ? DateTime::FromPosixSeconds(int64_t(st.st_mtime)).ticks : 0;
            item.isDirectory = isDirectory;
            item.isSymLink = statOk && S_ISLNK(st.st_mode);
            item.isHidden = hidden;
            outList.push_back(item);
        }
        if (isDirectory && recursive)
        {
            FileSystemEntry child;
            size_t n = std::min(full.size(), size_t(kFileSystemMaxPath - 1));
            memcpy(child.path, full.data(), n);
            child.path[n] = 0;
            InitEntry(child);
            if (!Enumerate(child, outList, recursive, total, flags))
            {
                closedir(dir);
                return false;
            }
        }
    }
    closedir(dir);
    return true;
}

bool LocalFileSystemPosix::Touch(FileSystemEntry& entry)
{
    return RetryOnInterrupt([&] { return utime(entry.path, nullptr); }) == 0;
}

bool LocalFileSystemPosix::SetLastModified(FileSystemEntry& entry, int64_t ticks)
{
    struct utimbuf times;
    // Sets both times to one value in whole seconds, so fractions in ticks are lost.
    times.actime = times.modtime = time_t(DateTime(ticks).ToPosixSeconds());
    return RetryOnInterrupt([&] { return utime(entry.path, &times); }) == 0;
}

bool LocalFileSystemPosix::Exists(FileSystemEntry& entry)
{
    return access(entry.path, F_OK) == 0;
}

core::string LocalFileSystemPosix::GetApplicationPath()
{
    return core::string(s_ApplicationPath);
}

// With "/opt/game/player" set, this gives "/opt/game", the data folder "/opt/game/Data" and the
// managed folder "/opt/game/Data/Managed". An override of one step moves the later ones.
core::string LocalFileSystemPosix::GetApplicationContentsPath()
{
    return DeleteLastPathNameComponent(GetApplicationPath().c_str());
}

core::string LocalFileSystemPosix::GetManagedFolder()
{
    return AppendPathName(GetDataFolder().c_str(), "Managed");
}

core::string LocalFileSystemPosix::GetDataFolder()
{
    return AppendPathName(GetApplicationContentsPath().c_str(), "Data");
}

core::string LocalFileSystemPosix::GetApplicationFolder()
{
    return GetApplicationPath();
}

core::string LocalFileSystemPosix::GetCachesFolder()
{
    // Virtual, so LocalFileSystemiPhone can get the host's library folder here even when the host
    // gives no caches folder. Stopping on an empty one avoids a "Caches" path with no base.
    core::string library = GetLibraryFolder();
    if (library.empty())
        return library;
    core::string caches = AppendPathName(library.c_str(), "Caches");
    if (!IsDirectoryCreated(caches.c_str()))
        CreateDirectoryAtPath(caches.c_str());
    return caches;
}

core::string LocalFileSystemPosix::GetLibraryFolder()
{
    return GetUserConfigFolder();
}

core::string LocalFileSystemPosix::GetUserConfigFolder()
{
    const char* home = getenv("HOME");
    if (home == nullptr || home[0] == 0)
        return core::string();
    core::string folder = AppendPathName(home, ".config/kolvi3d");
    if (!IsDirectoryCreated(folder.c_str()))
    {
        LogPrintf("Creating user config folder: %s\n", folder.c_str());
        mkdir(folder.c_str(), 0700);
    }
    return folder;
}

bool LocalFileSystemPosix::GetFreeDiskSpace(const char* path, uint64_t& outBytes)
{
    struct statvfs st;
    if (statvfs(path, &st) != 0)
    {
        LogPrintf("statvfs failed with errno=%d; path was %s\n", errno, path);
        return false;
    }
    // f_bavail counts the blocks open to ordinary users: 1000 blocks of 4096 give 4096000 bytes.
    // Both are widened first, so the product is computed in 64 bits.
    outBytes = uint64_t(st.f_frsize) * uint64_t(st.f_bavail);
    return true;
}

// --- The iOS-shaped handler -----------------------------------------------------------------

bool LocalFileSystemiPhone::SetAttributes(FileSystemEntry& entry, uint32_t mask, uint32_t value)
{
    // The host is called when a backup bit is set, or when the mask holds
    // kFileAttributeDoNotBackup, which with a value of 0 puts the path back into the backup. A
    // mask without backup bits succeeds and does nothing.
    const uint32_t backupBits = kFileAttributeExcludeFromBackup | kFileAttributeDoNotBackup;
    if ((mask & backupBits) && ((value & backupBits) || (mask & kFileAttributeDoNotBackup)))
    {
        return HostFoldersService::Get().SetExcludeFromBackup(entry.path, (value & backupBits) != 0);
    }
    return true;
}

// Also moves the contents, data and managed folders, which derive from it. In this class the
// contents path is the bundle itself, not its parent.
core::string LocalFileSystemiPhone::GetApplicationPath()
{
    core::string folder;
    return HostFoldersService::Get().BundleFolder(folder) ? folder : LocalFileSystemPosix::GetApplicationPath();
}

core::string LocalFileSystemiPhone::GetCachesFolder()
{
    core::string folder;
    return HostFoldersService::Get().CachesFolder(folder) ? folder : LocalFileSystemPosix::GetCachesFolder();
}

core::string LocalFileSystemiPhone::GetLibraryFolder()
{
    core::string folder;
    return HostFoldersService::Get().LibraryFolder(folder) ? folder : LocalFileSystemPosix::GetLibraryFolder();
}

KOLVI_SERVICE(HostFoldersService, NullHostFoldersService, Subsystem::kShell)
