#pragma once
// A read-only file system handler that serves the nodes of mounted bundle archives as files.
//
// A node's key is its archive's key prefix followed by the node's path. A path names a node
// when, after the mount point (or else the first mounted archive's folder that it starts
// with) and one leading '/' are removed, it equals a key. Archives are mounted and never
// unmounted; a later archive takes over keys of an earlier one.
//
// Threads: Mount and every node look-up hold the file system's recursive lock; reads of an
// open node do not, they are serialised inside the archive's reader. Never throws, never
// logs ordinary failures (the reader logs archives it cannot open or parse). Lock order: a
// reader's file lock comes before the file system's lock (the reader opens its file through
// the virtual file system, which asks this handler), so no reader call that locks is made
// while the file system's lock is held.
//
// InstallArchiveFileSystemFactory lets the virtual file system create one of these for the
// player data archive.

#include "Runtime/Threads/Mutex.h"
#include "Runtime/VirtualFileSystem/FileSystemHandler.h"

#include <map>
#include <string>
#include <vector>

class ArchiveStorageReader;
struct ArchiveNode;

class ArchiveFileSystem : public FileSystemHandler
{
  public:
    // One trailing '/' of the mount point is dropped.
    ArchiveFileSystem(MemLabelId label, const char* mountPoint);
    ~ArchiveFileSystem() override;

    // False when the archive cannot be opened or parsed, or that path is already mounted.
    bool Mount(const char* archivePath, const char* keyPrefix = nullptr);

    bool Open(FileSystemEntry& entry, int mode, uint32_t flags) override;
    bool ReadAt(FileSystemEntry& entry, uint64_t position, uint64_t size, void* buffer, uint64_t* outRead) override;
    bool Read(FileSystemEntry& entry, uint64_t size, void* buffer, uint64_t* outRead) override;
    bool WriteAt(FileSystemEntry& entry, uint64_t position, uint64_t size, const void* data,
                 uint64_t* outWritten) override;
    bool Write(FileSystemEntry& entry, uint64_t size, const void* data, uint64_t* outWritten) override;
    bool Close(FileSystemEntry& entry) override;
    bool Seek(FileSystemEntry& entry, int64_t offset, int origin) override;
    int64_t Position(FileSystemEntry& entry) override;
    bool SetLength(FileSystemEntry&, uint64_t) override { return false; }
    uint64_t Size(FileSystemEntry& entry) override;

    bool HandlesPath(const char* path) override;
    core::string ToAbsolutePath(const char* path) override;
    bool IsAbsolutePath(const char* path) override { return HandlesPath(path); }
    void InitEntry(FileSystemEntry& entry) override;
    void ReleaseEntry(FileSystemEntry&) override {}
    const char* GetName() const override { return "Archive"; }
    bool GetParentDirectory(FileSystemEntry& entry, core::string& outParent) override;
    const char* GetLastPathComponent(FileSystemEntry& entry) override;
    bool IsDirectory(FileSystemEntry& entry) override;
    bool IsHidden(FileSystemEntry&) override { return false; }
    bool IsSymLink(FileSystemEntry&) override { return false; }
    int64_t GetLastModified(FileSystemEntry&) override { return 0; }
    bool IsLocked(FileSystemEntry&) override { return false; }
    bool SetAttributes(FileSystemEntry&, uint32_t, uint32_t) override { return false; }
    bool CreateFile(FileSystemEntry&) override { return false; }
    bool CreateDirectory(FileSystemEntry&) override { return false; }
    bool Delete(FileSystemEntry&, bool) override { return false; }
    bool DeleteTree(FileSystemEntry&) override { return false; }
    bool Canonicalize(FileSystemEntry&, FileSystemEntry&) override { return false; }
    bool Lock(FileSystemEntry&, int) override { return false; }
    bool Copy(FileSystemEntry&, FileSystemEntry&) override { return false; }
    bool IsAvailable(FileSystemEntry&, uint32_t) override { return false; }
    bool GetFileLocation(FileSystemEntry& entry, core::string& outPath, uint64_t& outOffset,
                         uint64_t& outSize) override;
    bool Enumerate(FileSystemEntry& entry, DirectoryItemList& outList, bool recursive, uint64_t& total,
                   uint32_t flags) override;
    bool Touch(FileSystemEntry&) override { return false; }
    bool Exists(FileSystemEntry& entry) override;

    const core::string& GetMountPoint() const { return m_MountPoint; }

  private:
    struct NodeRef
    {
        ArchiveStorageReader* reader;
        const ArchiveNode* node;
    };
    // Keys compare byte-wise, the shorter first on a common prefix (std::string's order).
    typedef std::map<std::string, NodeRef> NodeMap;

    std::string PathToKey(const char* path) const;
    bool FindNode(const char* path, NodeRef& outNode);

    MemLabelId m_Label;
    core::string m_MountPoint;
    std::vector<ArchiveStorageReader*> m_Readers;
    std::map<std::string, ArchiveStorageReader*> m_ReadersByPath;
    NodeMap m_Nodes;
    Mutex m_Lock;
};

// Installs the factory through which VirtualFileSystem::MountPlayerDataArchive creates and
// mounts an ArchiveFileSystem for the data folder.
void InstallArchiveFileSystemFactory();
