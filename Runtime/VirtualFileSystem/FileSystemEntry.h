#pragma once
// A path bound to the handler that serves it, and an open file.
//
// FileSystemEntry is a plain value that can live on the stack: Set(path) binds it through
// the virtual file system; Open (through FileAccessor) makes it open. Paths are cut to
// 1039 characters and '\' becomes '/'. Every forwarder of an unbound entry answers false
// or 0. An entry is used by one thread at a time.

#include "Runtime/VirtualFileSystem/FileSystemHandler.h"

struct FileSystemEntry
{
    char path[kFileSystemMaxPath];
    FileSystemHandler* handler = nullptr;
    FileAccessorHandler* accessor = nullptr;
    uint64_t reserved = 0;
    void* fileData = nullptr;
    int32_t lastError = 0;

    FileSystemEntry() { path[0] = 0; }
    explicit FileSystemEntry(const char* aPath) : FileSystemEntry() { Set(aPath); }
    FileSystemEntry(const FileSystemEntry& other);
    FileSystemEntry& operator=(const FileSystemEntry& other);
    ~FileSystemEntry();

    void Set(const char* aPath);
    // Copies the path as given (no separator replacement) and binds it.
    void SetRaw(const char* aPath);

    bool Exists();
    bool IsDirectory();
    bool IsExistingDirectory() { return IsDirectory() && Exists(); }
    bool CreateDirectory();
    bool CreateFile();
    bool Delete(bool recursive);
    bool SetAttributes(uint32_t mask, uint32_t value);
    bool IsLocked();
    bool GetFileLocation(core::string& outPath, uint64_t& outOffset, uint64_t& outSize);
    uint64_t Size();
    // Locks the file; on success with outAccessor the accessor takes the locked open file.
    bool Lock(int lockMode, class FileAccessor* outAccessor = nullptr);
};

// An open file. Closing through the destructor when still open.
class FileAccessor
{
  public:
    FileAccessor() = default;
    FileAccessor(const FileAccessor&) = delete;
    FileAccessor& operator=(const FileAccessor&) = delete;
    ~FileAccessor();

    bool Open(const FileSystemEntry& entry, int mode, uint32_t flags = 0);
    bool Open(const char* path, int mode, uint32_t flags = 0);
    bool Read(uint64_t size, void* buffer, uint64_t* outRead);
    bool Write(uint64_t size, const void* data, uint64_t* outWritten);
    bool ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t* outRead);
    bool WriteAt(uint64_t position, uint64_t size, const void* data, uint64_t* outWritten);
    bool Seek(int64_t offset, int origin);
    int64_t Position();
    uint64_t Size();
    bool Close();

    FileSystemEntry& GetEntry() { return m_Entry; }
    bool IsOpenFlagSet() const { return m_IsOpen; }

  private:
    friend struct FileSystemEntry;
    FileSystemEntry m_Entry;
    bool m_IsOpen = false;
};
