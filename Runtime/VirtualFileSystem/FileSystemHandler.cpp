/*
 * Supplies the answers a handler gives for optional operations it does not override, and turns
 * errno values into FileError codes. Most of the defaults go through Unsupported, which records
 * kFileErrorNotSupported in the entry and answers false. A concrete handler overrides just the
 * operations it can serve.
 */
#include "Runtime/VirtualFileSystem/FileSystemHandler.h"

#include "Runtime/VirtualFileSystem/FileSystemEntry.h"

#include <cerrno>

// Detail is lost on the way: ENOSPC and ENOTDIR both become kFileErrorOther, and EPERM cannot be
// told from EACCES. Code that needs the exact cause must look at errno itself.
FileError ErrnoToFileError(int error)
{
    switch (error)
    {
    case 0:
        return kFileErrorNone;
    case ENOENT:
        return kFileErrorNotFound;
    case EEXIST:
        return kFileErrorAlreadyExists;
    case EPERM:
    case EACCES:
        return kFileErrorAccessDenied;
    case EXDEV:
        return kFileErrorCrossDevice;
    default:
        return kFileErrorOther;
    }
}

namespace
{
    // Returns false so that a default can set the code and answer in one statement.
    bool Unsupported(FileSystemEntry& entry)
    {
        entry.lastError = kFileErrorNotSupported;
        return false;
    }
} // namespace

bool FileSystemHandler::GetParentDirectory(FileSystemEntry&, core::string&)
{
    return false;
}
const char* FileSystemHandler::GetLastPathComponent(FileSystemEntry&)
{
    return nullptr;
}
bool FileSystemHandler::IsHidden(FileSystemEntry& entry)
{
    return Unsupported(entry);
}
bool FileSystemHandler::IsSymLink(FileSystemEntry& entry)
{
    return Unsupported(entry);
}
bool FileSystemHandler::IsReadOnly(FileSystemEntry& entry)
{
    return Unsupported(entry);
}
int64_t FileSystemHandler::GetLastModified(FileSystemEntry& entry)
{
    // 0 could also be a real tick count, so lastError is what tells the two apart.
    entry.lastError = kFileErrorNotSupported;
    return 0;
}
bool FileSystemHandler::IsLocked(FileSystemEntry& entry)
{
    return Unsupported(entry);
}
bool FileSystemHandler::SetAttributes(FileSystemEntry&, uint32_t, uint32_t)
{
    return false;
}
bool FileSystemHandler::CreateFile(FileSystemEntry&)
{
    return false;
}
bool FileSystemHandler::DeleteTree(FileSystemEntry& entry)
{
    Delete(entry, true);
    return true;
}
bool FileSystemHandler::Canonicalize(FileSystemEntry& entry, FileSystemEntry&)
{
    return Unsupported(entry);
}
bool FileSystemHandler::SetReadOnly(FileSystemEntry& entry, bool)
{
    return Unsupported(entry);
}
bool FileSystemHandler::Copy(FileSystemEntry& from, FileSystemEntry&)
{
    // The code goes into the source entry; the target is left untouched, so callers check
    // from.lastError. Move does the same.
    return Unsupported(from);
}
bool FileSystemHandler::Move(FileSystemEntry& from, FileSystemEntry&)
{
    return Unsupported(from);
}
bool FileSystemHandler::IsAvailable(FileSystemEntry& entry, uint32_t)
{
    return Unsupported(entry);
}
bool FileSystemHandler::GetFileLocation(FileSystemEntry& entry, core::string&, uint64_t&, uint64_t&)
{
    return Unsupported(entry);
}
bool FileSystemHandler::Touch(FileSystemEntry& entry)
{
    return Unsupported(entry);
}
bool FileSystemHandler::SetLastModified(FileSystemEntry& entry, int64_t)
{
    return Unsupported(entry);
}
bool FileSystemHandler::ResolvesRelativePaths(const char*)
{
    // A handler whose ToAbsolutePath completes relative paths has to override this too.
    return false;
}
