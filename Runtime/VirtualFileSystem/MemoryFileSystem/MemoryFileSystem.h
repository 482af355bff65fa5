#pragma once
// A tree of named in-memory files and directories under a path prefix ("mem:/" for the
// instance the virtual file system owns). Paths are case-insensitive; enumeration reports
// the spelling used at creation. Every operation holds the file system's recursive mutex
// while it looks at nodes; open memory files are read and written outside it. A node open
// for writing refuses every further open, a copy from it and a move over it.

#include "Runtime/Threads/Mutex.h"
#include "Runtime/VirtualFileSystem/FileSystemHandler.h"

#include <map>
#include <string>

class MemoryFileData;

class MemoryFileSystem : public FileSystemHandler
{
  public:
    explicit MemoryFileSystem(const char* prefix);
    ~MemoryFileSystem() override;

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

    bool HandlesPath(const char* path) override;
    core::string ToAbsolutePath(const char* path) override;
    bool IsAbsolutePath(const char* path) override;
    void InitEntry(FileSystemEntry& entry) override;
    void ReleaseEntry(FileSystemEntry&) override {}
    const char* GetName() const override { return "Memory"; }
    bool GetParentDirectory(FileSystemEntry& entry, core::string& outParent) override;
    const char* GetLastPathComponent(FileSystemEntry& entry) override;
    bool IsDirectory(FileSystemEntry& entry) override;
    bool IsHidden(FileSystemEntry& entry) override;
    bool IsSymLink(FileSystemEntry&) override { return false; }
    int64_t GetLastModified(FileSystemEntry& entry) override;
    bool IsLocked(FileSystemEntry& entry) override;
    bool SetAttributes(FileSystemEntry& entry, uint32_t mask, uint32_t value) override;
    bool CreateFile(FileSystemEntry& entry) override;
    bool CreateDirectory(FileSystemEntry& entry) override;
    bool Delete(FileSystemEntry& entry, bool recursive) override;
    bool DeleteTree(FileSystemEntry&) override { return false; }
    bool Canonicalize(FileSystemEntry&, FileSystemEntry&) override { return false; }
    bool Lock(FileSystemEntry&, int) override { return false; }
    bool Copy(FileSystemEntry& from, FileSystemEntry& to) override;
    bool Move(FileSystemEntry& from, FileSystemEntry& to) override;
    bool GetFileLocation(FileSystemEntry&, core::string&, uint64_t&, uint64_t&) override { return false; }
    bool Enumerate(FileSystemEntry& entry, DirectoryItemList& outList, bool recursive, uint64_t& total,
                   uint32_t flags) override;
    bool Touch(FileSystemEntry&) override { return false; }
    bool Exists(FileSystemEntry& entry) override;

    // The data of a file node (null for directories and missing nodes); for tests and the
    // archive code.
    MemoryFileData* GetNodeData(const char* path);

  private:
    struct Node
    {
        MemoryFileData* data = nullptr; // null for a directory
        int64_t lastModified = 0;
        int32_t lockState = 8;
        uint32_t attributes = 0;
        bool copyOnWrite = false;
        std::string name; // the path as given when its case differs from the key
    };

    std::string KeyOf(const char* path) const;
    std::string RelativeOf(const char* path) const;
    Node* Find(const std::string& key);
    Node* CreateNode(const char* path, bool isDirectory);
    void FreeNode(std::map<std::string, Node*>::iterator it);

    std::map<std::string, Node*> m_Nodes;
    mutable Mutex m_Mutex;
    std::string m_Prefix;
};
