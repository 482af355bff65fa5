#pragma once
// An open virtual-file-system file with its path and position. Used by one thread at a
// time (the open-file caches keep Files open between reads).

#include "Runtime/Core/Containers/String.h"
#include "Runtime/VirtualFileSystem/FileSystemEntry.h"

class File
{
  public:
    File() = default;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    ~File();

    // Resolves the path to absolute first.
    bool Open(const char* path, int mode, uint32_t flags = 0);
    // Reads until size bytes arrived or a read returns nothing; answers the count.
    uint64_t Read(uint64_t position, void* buffer, uint64_t size);
    // Logs "Closing file <path>" when closing fails.
    bool Close();
    bool IsOpen() const { return m_Open; }
    // Whether the file is open through `handler`.
    bool IsOpenThrough(const FileAccessorHandler& handler) const;
    const core::string& GetPath() const { return m_Path; }
    uint64_t GetFileLength();

  private:
    core::string m_Path;
    FileAccessor* m_Accessor = nullptr;
    uint64_t m_Position = 0;
    bool m_Open = false;
};
