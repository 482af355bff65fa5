#pragma once
// An IFile over one MemoryFileData, with its own position and open mode. Used by one
// thread at a time; the data it shares is thread-safe.

#include "Runtime/VirtualFileSystem/IFile.h"

class MemoryFileData;
struct FileSystemEntry;

class MemoryFile : public IFile
{
  public:
    // Takes a reference on data; with null data creates a new multi-block data.
    MemoryFile(MemLabelId label, MemoryFileData* data, int mode);
    ~MemoryFile() override;

    bool IsOpen() const override { return m_Data != nullptr; }
    bool Close() override;
    bool ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t* outRead) override;
    bool Read(uint64_t size, void* buffer, uint64_t* outRead) override;
    bool WriteAt(uint64_t position, uint64_t size, const void* data, uint64_t* outWritten) override;
    bool Write(uint64_t size, const void* data, uint64_t* outWritten) override;
    // Origin 3 counts the offset back from the end.
    bool Seek(int64_t offset, int origin) override;
    int64_t Position() override { return int64_t(m_Position); }
    bool SetLength(uint64_t length) override;
    uint64_t Size() override;

    MemoryFileData* GetData() const { return m_Data; }

  private:
    MemoryFileData* m_Data;
    int m_Mode;
    MemLabelId m_Label;
    uint64_t m_Position = 0;
};

// An entry over caller memory that opens and reads like a disk file and deletes its memory
// file when closed.
void CreateMemoryFileEntry(FileSystemEntry& outEntry, MemLabelId label, int mode, void* data, uint64_t length,
                           bool takeOwnership);
