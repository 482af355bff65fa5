/*
 * Routes an entry's I/O to an IFile object. CreateFileSystemEntryForFile puts a new adapter in the
 * entry's accessor, Open copies the adapter's file to entry.fileData, and the I/O calls find the
 * file there. Close destroys the adapter, so the order is create, Open, I/O, Close.
 */
#include "Runtime/VirtualFileSystem/IFile.h"

#include "Runtime/VirtualFileSystem/FileSystemEntry.h"

namespace
{
    IFile* IFileOfEntry(FileSystemEntry& entry)
    {
        return static_cast<IFile*>(entry.fileData);
    }
} // namespace

bool IFileAdapter::Open(FileSystemEntry& entry, int, uint32_t)
{
    // The file must be open already; mode and flags are ignored.
    if (m_File == nullptr || !m_File->IsOpen())
        return false;
    entry.fileData = m_File;
    return true;
}

bool IFileAdapter::ReadAt(FileSystemEntry& entry, uint64_t position, uint64_t size, void* buffer, uint64_t* outRead)
{
    IFile* file = IFileOfEntry(entry);
    // Without a file, as before Open, the answer is false and outRead stays unwritten.
    return file && file->ReadAt(position, size, buffer, outRead);
}
bool IFileAdapter::Read(FileSystemEntry& entry, uint64_t size, void* buffer, uint64_t* outRead)
{
    IFile* file = IFileOfEntry(entry);
    return file && file->Read(size, buffer, outRead);
}
bool IFileAdapter::WriteAt(FileSystemEntry& entry, uint64_t position, uint64_t size, const void* data,
                           uint64_t* outWritten)
{
    IFile* file = IFileOfEntry(entry);
    return file && file->WriteAt(position, size, data, outWritten);
}
bool IFileAdapter::Write(FileSystemEntry& entry, uint64_t size, const void* data, uint64_t* outWritten)
{
    IFile* file = IFileOfEntry(entry);
    return file && file->Write(size, data, outWritten);
}
bool IFileAdapter::Seek(FileSystemEntry& entry, int64_t offset, int origin)
{
    IFile* file = IFileOfEntry(entry);
    return file && file->Seek(offset, origin);
}
int64_t IFileAdapter::Position(FileSystemEntry& entry)
{
    IFile* file = IFileOfEntry(entry);
    return file ? file->Position() : 0;
}
bool IFileAdapter::SetLength(FileSystemEntry& entry, uint64_t length)
{
    IFile* file = IFileOfEntry(entry);
    return file && file->SetLength(length);
}
uint64_t IFileAdapter::Size(FileSystemEntry& entry)
{
    IFile* file = IFileOfEntry(entry);
    return file ? file->Size() : 0;
}

bool IFileAdapter::Close(FileSystemEntry& entry)
{
    bool result = true;
    // Copied because the last MemFree needs the label after the destructor has ended this object.
    MemLabelId label = m_Label;
    // Tests m_File, not fileData, so an owned file is released even when Open refused. A failed
    // close still frees everything.
    if (m_OwnsFile && m_File)
    {
        result = m_File->Close();
        m_File->~IFile();
        MemFree(m_File, label);
    }
    entry.fileData = nullptr;
    entry.accessor = nullptr;
    this->~IFileAdapter();
    MemFree(this, label);
    return result;
}

void CreateFileSystemEntryForFile(FileSystemEntry& outEntry, MemLabelId label, IFile* file, bool ownsFile)
{
    outEntry = FileSystemEntry();
    outEntry.accessor = KOLVI_NEW(IFileAdapter, label)(label, file, ownsFile);
}
