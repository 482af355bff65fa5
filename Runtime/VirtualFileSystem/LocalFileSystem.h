#pragma once
// The handler of the device's own files, over POSIX calls. It answers every path, is the
// default handler until the player data archive is mounted, and is the handler that makes
// relative paths absolute (against the virtual file system's current directory). Holds no
// lock; every system call is retried on EINTR. Logs only two messages: the creation of the
// user config folder and a statvfs failure.
//
// LocalFileSystemiPhone takes its folders from the host shell (HostFoldersService): the host
// layer supplies the bundle, library and caches folders and the backup exclusion.

#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Services/Service.h"
#include "Runtime/VirtualFileSystem/FileSystemHandler.h"

class LocalFileSystemHandler : public FileSystemHandler
{
};

class LocalFileSystemPosix : public LocalFileSystemHandler
{
  public:
    bool Open(FileSystemEntry& entry, int mode, uint32_t flags) override;
    bool ReadAt(FileSystemEntry& entry, uint64_t position, uint64_t size, void* buffer, uint64_t* outRead) override;
    bool Read(FileSystemEntry& entry, uint64_t size, void* buffer, uint64_t* outRead) override;
    bool WriteAt(FileSystemEntry& entry, uint64_t position, uint64_t size, const void* data,
                 uint64_t* outWritten) override;
    bool Write(FileSystemEntry& entry, uint64_t size, const void* data, uint64_t* outWritten) override;
    bool Close(FileSystemEntry& entry) override;
    bool Seek(FileSystemEntry& entry, int64_t offset, int origin) override;
    int64_t Position(FileSystemEntry& entry) override;
    bool SetLength(FileSystemEntry& entry, uint64_t length) override;
    uint64_t Size(FileSystemEntry& entry) override;

    bool HandlesPath(const char*) override { return true; }
    core::string ToAbsolutePath(const char* path) override;
    bool IsAbsolutePath(const char* path) override { return path != nullptr && path[0] == '/'; }
    void InitEntry(FileSystemEntry& entry) override;
    void ReleaseEntry(FileSystemEntry&) override {}
    const char* GetName() const override { return "Local"; }
    bool GetParentDirectory(FileSystemEntry& entry, core::string& outParent) override;
    const char* GetLastPathComponent(FileSystemEntry& entry) override;
    bool IsDirectory(FileSystemEntry& entry) override;
    bool IsHidden(FileSystemEntry&) override { return false; }
    bool IsSymLink(FileSystemEntry& entry) override;
    bool IsReadOnly(FileSystemEntry& entry) override;
    int64_t GetLastModified(FileSystemEntry& entry) override;
    bool IsLocked(FileSystemEntry& entry) override;
    bool SetAttributes(FileSystemEntry&, uint32_t, uint32_t) override { return true; }
    bool CreateFile(FileSystemEntry& entry) override;
    bool CreateDirectory(FileSystemEntry& entry) override;
    bool Delete(FileSystemEntry& entry, bool recursive) override;
    bool Canonicalize(FileSystemEntry& entry, FileSystemEntry& outEntry) override;
    bool Lock(FileSystemEntry& entry, int lockMode) override;
    bool SetReadOnly(FileSystemEntry& entry, bool readOnly) override;
    bool Copy(FileSystemEntry& from, FileSystemEntry& to) override;
    bool Move(FileSystemEntry& from, FileSystemEntry& to) override;
    bool IsAvailable(FileSystemEntry& entry, uint32_t flags) override;
    bool GetFileLocation(FileSystemEntry& entry, core::string& outPath, uint64_t& outOffset,
                         uint64_t& outSize) override;
    bool Enumerate(FileSystemEntry& entry, DirectoryItemList& outList, bool recursive, uint64_t& total,
                   uint32_t flags) override;
    bool Touch(FileSystemEntry& entry) override;
    bool SetLastModified(FileSystemEntry& entry, int64_t ticks) override;
    bool Exists(FileSystemEntry& entry) override;
    bool ResolvesRelativePaths(const char*) override { return true; }

    // The local file system's own queries.
    virtual core::string GetApplicationPath();
    virtual core::string GetApplicationContentsPath();
    virtual core::string GetManagedFolder();
    virtual core::string GetDataFolder();
    virtual core::string GetApplicationFolder();
    virtual core::string GetCachesFolder();
    virtual core::string GetLibraryFolder();
    virtual core::string GetUserConfigFolder();
    virtual core::string GetLastErrorText() { return core::string(); }
    virtual bool GetFreeDiskSpace(const char* path, uint64_t& outBytes);

    // What GetApplicationPath answers on POSIX.
    static void SetApplicationPath(const char* path);

  private:
    const core::string& GetHomeDirectory();
    core::string m_HomeDirectory;
};

// Folders of the host shell, installed by the player's start-up. A folder the host does
// not give (false) falls back to the POSIX behaviour; so does everything with the null
// implementation, whose backup exclusion succeeds without doing anything.
class HostFoldersService
{
  public:
    KOLVI_SERVICE_ACCESS(HostFoldersService)
    virtual ~HostFoldersService() = default;
    virtual bool BundleFolder(core::string& folder) = 0;
    virtual bool LibraryFolder(core::string& folder) = 0;
    virtual bool CachesFolder(core::string& folder) = 0;
    // Marks a path as kept out of (or back in) the device backup; false when that failed.
    virtual bool SetExcludeFromBackup(const char* path, bool exclude) = 0;
};

class NullHostFoldersService : public HostFoldersService
{
  public:
    bool BundleFolder(core::string&) override { return false; }
    bool LibraryFolder(core::string&) override { return false; }
    bool CachesFolder(core::string&) override { return false; }
    bool SetExcludeFromBackup(const char*, bool) override { return true; }
};

class LocalFileSystemiPhone : public LocalFileSystemPosix
{
  public:
    bool SetAttributes(FileSystemEntry& entry, uint32_t mask, uint32_t value) override;
    core::string GetApplicationPath() override;
    core::string GetApplicationContentsPath() override { return GetApplicationPath(); }
    core::string GetCachesFolder() override;
    core::string GetLibraryFolder() override;
};
