#pragma once
// Files that exist only as objects (memory files, files inside archive blocks), and the
// adapter that lets an entry open and read them like any other file.

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/VirtualFileSystem/FileSystemHandler.h"

class IFile
{
  public:
    virtual ~IFile() = default;
    virtual bool IsOpen() const = 0;
    virtual bool Close() = 0;
    virtual bool ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t* outRead) = 0;
    virtual bool Read(uint64_t size, void* buffer, uint64_t* outRead) = 0;
    virtual bool WriteAt(uint64_t position, uint64_t size, const void* data, uint64_t* outWritten) = 0;
    virtual bool Write(uint64_t size, const void* data, uint64_t* outWritten) = 0;
    virtual bool Seek(int64_t offset, int origin) = 0;
    virtual int64_t Position() = 0;
    virtual bool SetLength(uint64_t length) = 0;
    virtual uint64_t Size() = 0;
    virtual bool Flush() { return true; }
};

// Serves exactly one open-close cycle of one entry, then destroys itself (and the file
// when it owns it).
class IFileAdapter : public FileAccessorHandler
{
  public:
    IFileAdapter(MemLabelId label, IFile* file, bool ownsFile) : m_File(file), m_Label(label), m_OwnsFile(ownsFile) {}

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

  private:
    IFile* m_File;
    MemLabelId m_Label;
    bool m_OwnsFile;
};

// An entry with an empty path and no handler whose accessor is a new adapter over file.
struct FileSystemEntry;
void CreateFileSystemEntryForFile(FileSystemEntry& outEntry, MemLabelId label, IFile* file, bool ownsFile);
