/*
 * Wraps one heap-allocated accessor of the virtual file system: Open creates it, Read and
 * GetFileLength go through it, and Close deletes it, also when called by the destructor. m_Open
 * guards these uses, so a closed file reads zero bytes, has length zero and closes with success.
 */
#include "Runtime/File/File.h"

#include "Runtime/VirtualFileSystem/FileUtilities.h"
#include "Runtime/Logging/LogAssert.h"

File::~File()
{
    if (m_Open)
        Close();
}

bool File::Open(const char* path, int mode, uint32_t flags)
{
    if (m_Open)
        Close();
    m_Path = PathToAbsolutePath(path);
    m_Accessor = KOLVI_NEW(FileAccessor, kMemFile)();
    m_Position = 0;
    if (!m_Accessor->Open(m_Path.c_str(), mode, flags))
    {
        KOLVI_DELETE(m_Accessor, kMemFile);
        return false;
    }
    m_Open = true;
    return true;
}

uint64_t File::Read(uint64_t position, void* buffer, uint64_t size)
{
    if (!m_Open)
        return 0;
    uint64_t total = 0;
    // The accessor may deliver less than asked, so the loop asks for the rest: after 60 of 100
    // bytes, the next pass wants 40 at position + 60.
    while (total < size)
    {
        uint64_t read = 0;
        if (!m_Accessor->ReadAt(position + total, size - total, static_cast<uint8_t*>(buffer) + total, &read) ||
            read == 0)
            break;
        total += read;
    }
    m_Position = position + total;
    return total;
}

bool File::Close()
{
    if (!m_Open)
        return true;
    m_Open = false;
    bool ok = m_Accessor->Close();
    KOLVI_DELETE(m_Accessor, kMemFile);
    if (!ok)
    {
        core::string message("Closing file ");
        message += m_Path.c_str();
        ErrorString(message.c_str());
    }
    return ok;
}

bool File::IsOpenThrough(const FileAccessorHandler& handler) const
{
    if (!m_Open)
        return false;
    const FileSystemEntry& entry = m_Accessor->GetEntry();
    return entry.accessor == &handler || entry.handler == &handler;
}

uint64_t File::GetFileLength()
{
    return m_Open ? m_Accessor->Size() : 0;
}
