/*
 * Maps reads of one node onto the archive's uncompressed address space by adding the node's offset
 * and cutting the length at the node's end. Read goes through ReadAt at the stored position, which
 * ReadAt itself moves. The destructor relies on Close being repeatable.
 */
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/ArchiveReadFile.h"

#include "Runtime/VirtualFileSystem/ArchiveFileSystem/ArchiveStorageReader.h"

ArchiveReadFile::ArchiveReadFile(ArchiveStorageReader* reader, const ArchiveNode* node) : m_Reader(reader), m_Node(node)
{
    m_Reader->Retain();
}

ArchiveReadFile::~ArchiveReadFile()
{
    Close();
}

bool ArchiveReadFile::Close()
{
    if (m_Reader)
    {
        // The file use goes back before the reference, because Release may destroy the reader.
        m_Reader->ReleaseFile();
        m_Reader->Release();
        m_Reader = nullptr;
    }
    return true;
}

bool ArchiveReadFile::ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t* outRead)
{
    if (outRead)
        *outRead = 0;
    if (m_Reader == nullptr || position > m_Node->size)
        return false;
    const uint64_t left = m_Node->size - position;
    // Stops a read from running into the next node: with size 100 and position 90, a request for
    // 20 becomes 10.
    const uint64_t count = size < left ? size : left;
    uint64_t got = 0;
    const bool ok = m_Reader->Read(m_Node->offset + position, count, buffer, &got);
    // A failed read still moves the position, to the place that was asked for.
    m_Position = ok ? position + got : position;
    if (outRead)
        *outRead = got;
    return ok;
}

bool ArchiveReadFile::Read(uint64_t size, void* buffer, uint64_t* outRead)
{
    return ReadAt(m_Position, size, buffer, outRead);
}

bool ArchiveReadFile::Seek(int64_t offset, int origin)
{
    uint64_t target;
    switch (origin)
    {
    case kFileOriginBegin:
        target = uint64_t(offset);
        break;
    case kFileOriginCurrent:
        // A negative offset works through unsigned wrap-around: 50 with -5 gives 45, while going
        // below zero gives a huge value that the size check refuses.
        target = m_Position + uint64_t(offset);
        break;
    case kFileOriginEnd:
        target = m_Node->size - uint64_t(offset);
        break;
    default:
        return false;
    }
    if (target >= m_Node->size)
        return false;
    m_Position = target;
    return true;
}

uint64_t ArchiveReadFile::Size()
{
    return m_Node->size;
}
