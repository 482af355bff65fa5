/*
 * Moves bytes between a caller's buffer and a shared MemoryFileData, adding a position and a check
 * of the open mode. Read and Write go through ReadAt and WriteAt at m_Position, and those two move
 * it on, so positional and sequential calls affect each other. Each object owns one reference on
 * its data; once Close has given it back, reads, writes and seeks return false.
 */
#include "Runtime/VirtualFileSystem/MemoryFileSystem/MemoryFile.h"

#include "Runtime/VirtualFileSystem/FileSystemEntry.h"
#include "Runtime/VirtualFileSystem/MemoryFileSystem/MemoryFileData.h"

MemoryFile::MemoryFile(MemLabelId label, MemoryFileData* data, int mode) : m_Data(data), m_Mode(mode), m_Label(label)
{
    // Newly created data already has a count of 1, which becomes this file's reference, so only
    // data passed in needs Retain.
    if (m_Data)
        m_Data->Retain();
    else
        m_Data = KOLVI_NEW(MultiBlocksMemoryFileData, label)(label, 8192);
}

MemoryFile::~MemoryFile()
{
    Close();
}

bool MemoryFile::Close()
{
    if (m_Data)
        m_Data->Release();
    m_Data = nullptr;
    return true;
}

bool MemoryFile::ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t* outRead)
{
    if (m_Data == nullptr || (m_Mode != 0 && m_Mode != 2))
        return false;
    uint64_t count = m_Data->Read(position, size, buffer);
    if (outRead)
        *outRead = count;
    if (count > 0)
    {
        m_Position = position + count;
        return true;
    }
    // Reading exactly at the end succeeds with 0 bytes, but starting beyond it fails: with 100
    // bytes stored, position 100 gives true and 101 gives false.
    return position <= m_Data->Size();
}

bool MemoryFile::Read(uint64_t size, void* buffer, uint64_t* outRead)
{
    return ReadAt(m_Position, size, buffer, outRead);
}

bool MemoryFile::WriteAt(uint64_t position, uint64_t size, const void* data, uint64_t* outWritten)
{
    if (m_Data == nullptr || m_Mode == 0)
        return false;
    uint64_t count = m_Data->Write(position, size, data);
    m_Position = position + count;
    // A short count still returns true, so outWritten is the only sign that data was cut.
    if (outWritten)
        *outWritten = count;
    return true;
}

bool MemoryFile::Write(uint64_t size, const void* data, uint64_t* outWritten)
{
    return WriteAt(m_Position, size, data, outWritten);
}

bool MemoryFile::Seek(int64_t offset, int origin)
{
    if (m_Data == nullptr)
        return false;
    int64_t size = int64_t(m_Data->Size());
    int64_t target;
    if (origin == kFileOriginBegin)
        target = offset;
    else if (origin == kFileOriginCurrent)
        target = int64_t(m_Position) + offset;
    else if (origin == kFileOriginEnd)
        target = size - offset;
    else
        return false;
    // With size 100, offset 10 from the end gives 90. A refused target leaves the position as it
    // was.
    if (target < 0 || target > size)
        return false;
    m_Position = uint64_t(target);
    return true;
}

bool MemoryFile::SetLength(uint64_t length)
{
    if (m_Data == nullptr || m_Mode == 0)
        return false;
    // The position is not moved, so after a cut it can lie past the new end.
    m_Data->SetLength(length);
    return true;
}

uint64_t MemoryFile::Size()
{
    return m_Data ? m_Data->Size() : 0;
}

void CreateMemoryFileEntry(FileSystemEntry& outEntry, MemLabelId label, int mode, void* data, uint64_t length,
                           bool takeOwnership)
{
    SingleBlockMemoryFileData* fileData =
        KOLVI_NEW(SingleBlockMemoryFileData, label)(label, data, length, takeOwnership);
    MemoryFile* file = KOLVI_NEW(MemoryFile, label)(label, fileData, mode);
    fileData->Release(); // the memory file holds the only reference now
    CreateFileSystemEntryForFile(outEntry, label, file, true);
}
