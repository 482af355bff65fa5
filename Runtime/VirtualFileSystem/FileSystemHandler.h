#pragma once
// The handler interface of the virtual file system.
//
// A FileSystemHandler serves a set of paths (path operations) and, through its
// FileAccessorHandler base, performs I/O on entries it opened. Every operation takes the
// FileSystemEntry it works on. Operations never throw and never log ordinary failures:
// they answer false / 0 / empty and leave a FileError code in the entry's lastError; an
// operation a handler does not support answers false with kFileErrorNotSupported.
// Handlers protect their own state and may be called from several threads at once.

#include "Runtime/Core/Containers/String.h"

#include <cstdint>
#include <vector>

struct FileSystemEntry;

enum FileError : int32_t
{
    kFileErrorNone = 0,
    kFileErrorNotFound = 1,
    kFileErrorAlreadyExists = 7,
    kFileErrorAccessDenied = 9,
    kFileErrorCrossDevice = 10,
    kFileErrorOther = 14,
    kFileErrorNotSupported = 15,
};

// ENOENT 1, EEXIST 7, EPERM/EACCES 9, EXDEV 10, everything else 14.
FileError ErrnoToFileError(int error);

enum FileMode : int32_t
{
    kFileModeRead = 0,
    kFileModeWrite = 1, // create, truncate
    kFileModeReadWrite = 2,
    kFileModeAppend = 3, // create; every write at the end
};

enum FileOrigin : int32_t
{
    kFileOriginBegin = 1,
    kFileOriginCurrent = 2,
    kFileOriginEnd = 3,
};

enum FileLockMode : int32_t
{
    kFileLockShared = 1,
    kFileLockExclusive = 2,
    kFileLockRelease = 8,
};

// Attribute bits of SetAttributes / IsHidden.
enum FileAttributes : uint32_t
{
    kFileAttributeExcludeFromBackup = 0x1,
    kFileAttributeNoIndex = 0x2,
    kFileAttributeHidden = 0x4,
    kFileAttributeDoNotBackup = 0x8,
};

// Enumeration flags.
enum FileEnumerateFlags : uint32_t
{
    kEnumerateSkipHiddenFiles = 0x2,
    kEnumerateSkipHiddenDirectories = 0x4,
    kEnumerateSkipVisibleFiles = 0x8,
    kEnumerateSkipVisibleDirectories = 0x10,
    kEnumerateSkipIgnoredNames = 0x20, // ".*", "cvs", "*~"
    kEnumerateSkipTempFiles = 0x40,    // "*.tmp" (files only)
    kEnumerateSizeOnly = 0x80,         // list nothing, add file sizes to the total
};

inline constexpr int kFileSystemMaxPath = 1040;

// One element of an enumeration.
struct DirectoryItem
{
    char path[kFileSystemMaxPath] = {};
    uint64_t reserved[4] = {};
    int64_t lastModified = 0; // DateTime ticks
    bool isDirectory = false;
    bool isSymLink = false;
    bool isHidden = false;
};
typedef std::vector<DirectoryItem> DirectoryItemList;

class FileAccessorHandler
{
  public:
    virtual ~FileAccessorHandler() = default;

    virtual bool Open(FileSystemEntry& entry, int mode, uint32_t flags) = 0;
    virtual bool ReadAt(FileSystemEntry& entry, uint64_t position, uint64_t size, void* buffer, uint64_t* outRead) = 0;
    virtual bool Read(FileSystemEntry& entry, uint64_t size, void* buffer, uint64_t* outRead) = 0;
    virtual bool WriteAt(FileSystemEntry& entry, uint64_t position, uint64_t size, const void* data,
                         uint64_t* outWritten) = 0;
    virtual bool Write(FileSystemEntry& entry, uint64_t size, const void* data, uint64_t* outWritten) = 0;
    virtual bool Close(FileSystemEntry& entry) = 0;
    virtual bool Seek(FileSystemEntry& entry, int64_t offset, int origin) = 0;
    virtual int64_t Position(FileSystemEntry& entry) = 0;
    virtual bool SetLength(FileSystemEntry& entry, uint64_t length) = 0;
    virtual uint64_t Size(FileSystemEntry& entry) = 0;
};

class FileSystemHandler : public FileAccessorHandler
{
  public:
    virtual bool HandlesPath(const char* path) = 0;
    virtual core::string ToAbsolutePath(const char* path) = 0;
    virtual bool IsAbsolutePath(const char* path) = 0;
    virtual void InitEntry(FileSystemEntry& entry) = 0;
    virtual void ReleaseEntry(FileSystemEntry& entry) = 0;
    virtual const char* GetName() const = 0;
    virtual bool GetParentDirectory(FileSystemEntry& entry, core::string& outParent);
    virtual const char* GetLastPathComponent(FileSystemEntry& entry);
    virtual bool IsDirectory(FileSystemEntry& entry) = 0;
    virtual bool IsHidden(FileSystemEntry& entry);
    virtual bool IsSymLink(FileSystemEntry& entry);
    virtual bool IsReadOnly(FileSystemEntry& entry);
    virtual int64_t GetLastModified(FileSystemEntry& entry);
    virtual bool IsLocked(FileSystemEntry& entry);
    virtual bool SetAttributes(FileSystemEntry& entry, uint32_t mask, uint32_t value);
    virtual bool CreateFile(FileSystemEntry& entry);
    virtual bool CreateDirectory(FileSystemEntry& entry) = 0;
    virtual bool Delete(FileSystemEntry& entry, bool recursive) = 0;
    virtual bool DeleteTree(FileSystemEntry& entry);
    virtual bool Canonicalize(FileSystemEntry& entry, FileSystemEntry& outEntry);
    virtual bool Lock(FileSystemEntry& entry, int lockMode) = 0;
    virtual bool SetReadOnly(FileSystemEntry& entry, bool readOnly);
    virtual bool Copy(FileSystemEntry& from, FileSystemEntry& to);
    virtual bool Move(FileSystemEntry& from, FileSystemEntry& to);
    virtual bool IsAvailable(FileSystemEntry& entry, uint32_t flags);
    // The file's bytes lie uncompressed in the plain file outPath at outOffset.
    virtual bool GetFileLocation(FileSystemEntry& entry, core::string& outPath, uint64_t& outOffset, uint64_t& outSize);
    virtual bool Enumerate(FileSystemEntry& entry, DirectoryItemList& outList, bool recursive, uint64_t& total,
                           uint32_t flags) = 0;
    virtual bool Touch(FileSystemEntry& entry);
    virtual bool SetLastModified(FileSystemEntry& entry, int64_t ticks);
    virtual bool Exists(FileSystemEntry& entry) = 0;
    // True when ToAbsolutePath turns a relative path into an absolute one.
    virtual bool ResolvesRelativePaths(const char* path);
};
