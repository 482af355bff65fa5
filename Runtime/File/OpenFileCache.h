#pragma once
// The last ten files a reader opened, kept open. Not locked: each user guards its cache
// with its own mutex.

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/File/File.h"

#include <cstdint>

struct AsyncReadCommand;

class OpenFileCache
{
  public:
    enum
    {
        kCacheSize = 10
    };
    explicit OpenFileCache(MemLabelId label = kMemFile) : m_Label(label) {}
    ~OpenFileCache() { CloseAll(); }

    // The open file of the command's path; on a miss the least recently used entry is
    // closed and reused. Logs "Could not open file %s for read" and answers null when the
    // path does not open (the entry is then left free).
    File* OpenFile(const AsyncReadCommand& command);
    File* OpenFile(const char* path);
    void CloseFile(const char* path);
    // Closes every file open through the handler (before the handler goes away).
    void CloseFilesOf(const FileAccessorHandler& handler);
    void CloseAll();
    // Whether the path is held open (tests).
    bool IsOpen(const char* path) const;

  private:
    MemLabelId m_Label;
    File m_Files[kCacheSize];
    core::string m_Paths[kCacheSize];
    uint32_t m_Stamps[kCacheSize] = {};
    uint32_t m_UseCounter = 0;
};
