#pragma once
// The process-wide virtual file system: maps a path to the handler that serves it.
//
// Created at runtime start (CreateFileSystem) before anything opens a file, destroyed at
// shutdown. Used from the main, preloading and async-read threads at once: the mounted
// handler list, the default handler and the player data archive are guarded by a
// reader/writer lock; handler operations run outside it. A handler must outlive every
// entry bound to it. The current directory has no lock: it is written only during
// start-up and shutdown.

#include "Runtime/Core/Services/Service.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/VirtualFileSystem/FileSystemHandler.h"
#include "Runtime/Utilities/dynamic_array.h"

class LocalFileSystemiPhone;
class MemoryFileSystem;
class ReadWriteLock;

// The player data archive, made by the bundle-archive code (InstallArchiveFileSystemFactory):
// Create makes the handler (null: none), Mount installs the archive file into it, Destroy
// frees it. The null implementation makes no handler, so no archive is mounted.
class PlayerDataArchiveService
{
  public:
    KOLVI_SERVICE_ACCESS(PlayerDataArchiveService)
    virtual ~PlayerDataArchiveService() = default;
    virtual FileSystemHandler* Create(MemLabelId label, const char* dataFolder) = 0;
    virtual bool Mount(FileSystemHandler* archive, const char* archivePath) = 0;
    virtual void Destroy(FileSystemHandler* archive, MemLabelId label) = 0;
};

class NullPlayerDataArchiveService : public PlayerDataArchiveService
{
  public:
    FileSystemHandler* Create(MemLabelId, const char*) override { return nullptr; }
    bool Mount(FileSystemHandler*, const char*) override { return false; }
    void Destroy(FileSystemHandler*, MemLabelId) override {}
};

class VirtualFileSystem
{
  public:
    explicit VirtualFileSystem(MemLabelId label);
    ~VirtualFileSystem();
    VirtualFileSystem(const VirtualFileSystem&) = delete;
    VirtualFileSystem& operator=(const VirtualFileSystem&) = delete;

    // Mounted handlers from the last to the first, else the default handler.
    FileSystemHandler* GetHandlerForPath(const char* path);
    // False for null or an already mounted handler. Handlers are owned by the caller.
    bool MountHandler(FileSystemHandler* handler);
    bool UnmountHandler(FileSystemHandler* handler);
    // Puts an archive handler in front of the local disk through a handler chain. The
    // archive handler is made by PlayerDataArchiveService (the archive file system, which
    // lives with the bundle-archive code, installs it).
    bool MountPlayerDataArchive(const char* dataFolder, const char* archivePath);

    core::string ToAbsolutePath(const char* path);
    bool IsAbsolutePath(const char* path);
    bool Enumerate(const char* path, DirectoryItemList& outList, bool recursive, uint32_t flags);

    // Returns the previous current directory.
    core::string SetCurrentDirectory(const char* path);
    core::string GetCurrentDirectory();

    core::string GetApplicationPath();
    core::string GetApplicationContentsPath();
    core::string GetLastErrorText();

    LocalFileSystemiPhone& GetLocalFileSystem() { return *m_LocalFileSystem; }
    MemoryFileSystem& GetMemoryFileSystem() { return *m_MemoryFileSystem; }
    FileSystemHandler* GetDefaultHandler() { return m_DefaultHandler; }

    // Told of a handler that stops serving (unmounted, or going with the file system)
    // while it still lives, so that whoever keeps files open through it closes them (the
    // read service's open-file caches). Process-wide; a listener runs on the thread that
    // unmounts, and is never removed while it runs.
    typedef void (*HandlerRemovedListener)(FileSystemHandler& handler, void* userData);
    static void AddHandlerRemovedListener(HandlerRemovedListener listener, void* userData);
    static void RemoveHandlerRemovedListener(HandlerRemovedListener listener, void* userData);

  private:
    FileSystemHandler* m_DefaultHandler;
    LocalFileSystemiPhone* m_LocalFileSystem;
    FileSystemHandler* m_PlayerDataArchive = nullptr;
    MemoryFileSystem* m_MemoryFileSystem;
    dynamic_array<FileSystemHandler*> m_MountedHandlers;
    ReadWriteLock* m_HandlersLock;
    class HandlerChain* m_Chain = nullptr;
    MemLabelId m_Label;
};

// Null before CreateFileSystem and after DestroyFileSystem.
VirtualFileSystem* GetFileSystem();
void CreateFileSystem();
void DestroyFileSystem();
