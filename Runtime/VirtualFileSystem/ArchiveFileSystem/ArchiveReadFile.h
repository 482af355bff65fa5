#pragma once
// One open node of a mounted archive: an IFile over the node's range of the archive's
// uncompressed address space. Holds a reference on the reader and a use of its file from
// construction to Close (the archive file is closed with its last open node). Read-only;
// used by one thread at a time, while other nodes of the same archive are read elsewhere.

#include "Runtime/VirtualFileSystem/IFile.h"

class ArchiveStorageReader;
struct ArchiveNode;

class ArchiveReadFile : public IFile
{
  public:
    // Takes a reference on the reader. The caller takes the reader's file (AcquireFile);
    // Close gives it back whether or not that succeeded.
    ArchiveReadFile(ArchiveStorageReader* reader, const ArchiveNode* node);
    ~ArchiveReadFile() override;

    bool IsOpen() const override { return m_Reader != nullptr; }
    bool Close() override;
    // False at a position beyond the node's size; the position moves by what was read.
    bool ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t* outRead) override;
    bool Read(uint64_t size, void* buffer, uint64_t* outRead) override;
    bool WriteAt(uint64_t, uint64_t, const void*, uint64_t*) override { return false; }
    bool Write(uint64_t, const void*, uint64_t*) override { return false; }
    // Origin 3 counts the offset back from the end. A target at or past the size fails.
    bool Seek(int64_t offset, int origin) override;
    int64_t Position() override { return int64_t(m_Position); }
    bool SetLength(uint64_t) override { return false; }
    uint64_t Size() override;
    bool Flush() override { return true; }

  private:
    ArchiveStorageReader* m_Reader;
    const ArchiveNode* m_Node;
    uint64_t m_Position = 0;
};
