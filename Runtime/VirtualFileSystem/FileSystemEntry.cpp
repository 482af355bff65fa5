/*
 * Binds paths to handlers and forwards file operations to them. An entry gets its handler and
 * accessor through the handler's InitEntry and gives them back through ReleaseEntry, while
 * FileAccessor keeps its own copy of an entry and adds the open file to it. The open file sits in
 * fileData and has one owner at a time: copies start without it, and Lock moves it to the
 * accessor.
 */
#include "Runtime/VirtualFileSystem/FileSystemEntry.h"

#include "Runtime/VirtualFileSystem/VirtualFileSystem.h"

#include <cstring>

namespace
{
    void CopyPath(char* dst, const char* src)
    {
        // At most 1039 characters are taken, which leaves room in the 1040-byte buffer for the
        // terminator. A longer path is cut silently.
        size_t n = strnlen(src, kFileSystemMaxPath - 1);
        memcpy(dst, src, n);
        dst[n] = 0;
    }
} // namespace

// Copies the path and the binding but not the open file or the last error. Sharing fileData would
// let two entries close the same file. InitEntry then lets the handler set up the new entry as it
// would a fresh one.
FileSystemEntry::FileSystemEntry(const FileSystemEntry& other)
    : handler(other.handler), accessor(other.accessor), reserved(0), fileData(nullptr), lastError(0)
{
    memcpy(path, other.path, sizeof(path));
    if (handler)
        handler->InitEntry(*this);
}

FileSystemEntry& FileSystemEntry::operator=(const FileSystemEntry& other)
{
    // Without this check, assigning an entry to itself would release its binding and drop its open
    // file.
    if (this == &other)
        return *this;
    // The old handler has to see the entry before path, handler and fileData are overwritten.
    if (handler)
        handler->ReleaseEntry(*this);
    memcpy(path, other.path, sizeof(path));
    handler = other.handler;
    accessor = other.accessor;
    reserved = 0;
    fileData = nullptr;
    lastError = 0;
    if (handler)
        handler->InitEntry(*this);
    return *this;
}

FileSystemEntry::~FileSystemEntry()
{
    if (handler)
        handler->ReleaseEntry(*this);
}

// Assigning an empty entry first releases the earlier binding and clears fileData and lastError. A
// null path therefore leaves an empty, unbound entry.
void FileSystemEntry::Set(const char* aPath)
{
    *this = FileSystemEntry();
    if (aPath == nullptr)
        return;
    CopyPath(path, aPath);
    for (char* p = path; *p; ++p)
        if (*p == '\\')
            *p = '/';
    VirtualFileSystem* fs = GetFileSystem();
    // With no file system or no handler for the path, the entry keeps its path but stays unbound.
    FileSystemHandler* h = fs ? fs->GetHandlerForPath(aPath) : nullptr;
    if (h)
        h->InitEntry(*this);
}

void FileSystemEntry::SetRaw(const char* aPath)
{
    *this = FileSystemEntry();
    if (aPath == nullptr)
        return;
    CopyPath(path, aPath);
    VirtualFileSystem* fs = GetFileSystem();
    FileSystemHandler* h = fs ? fs->GetHandlerForPath(aPath) : nullptr;
    if (h)
        h->InitEntry(*this);
}

bool FileSystemEntry::Exists()
{
    return handler && handler->Exists(*this);
}
bool FileSystemEntry::IsDirectory()
{
    return handler && handler->IsDirectory(*this);
}
bool FileSystemEntry::CreateDirectory()
{
    return handler && handler->CreateDirectory(*this);
}
bool FileSystemEntry::CreateFile()
{
    return handler && handler->CreateFile(*this);
}
bool FileSystemEntry::Delete(bool recursive)
{
    return handler && handler->Delete(*this, recursive);
}
bool FileSystemEntry::SetAttributes(uint32_t mask, uint32_t value)
{
    return handler && handler->SetAttributes(*this, mask, value);
}
bool FileSystemEntry::IsLocked()
{
    return handler && handler->IsLocked(*this);
}
bool FileSystemEntry::GetFileLocation(core::string& outPath, uint64_t& outOffset, uint64_t& outSize)
{
    return handler && handler->GetFileLocation(*this, outPath, outOffset, outSize);
}
uint64_t FileSystemEntry::Size()
{
    return accessor ? accessor->Size(*this) : 0;
}

bool FileSystemEntry::Lock(int lockMode, FileAccessor* outAccessor)
{
    if (handler == nullptr || !handler->Lock(*this, lockMode))
        return false;
    if (outAccessor)
    {
        // Assignment copies only path and binding and leaves fileData null, so the open file is
        // handed over separately on the next line.
        outAccessor->m_Entry = *this;
        outAccessor->m_Entry.fileData = fileData;
        outAccessor->m_Entry.handler = handler;
        outAccessor->m_Entry.accessor = accessor;
        outAccessor->m_IsOpen = true;
        // The accessor now owns the locked file; keeping the pointer here would give it two
        // owners.
        fileData = nullptr;
    }
    return true;
}

// --- FileAccessor -------------------------------------------------------------------------

FileAccessor::~FileAccessor()
{
    // Runs before m_Entry is destroyed, so the file is closed while the entry is still bound, and
    // ReleaseEntry follows.
    if (m_IsOpen && m_Entry.accessor)
        m_Entry.accessor->Close(m_Entry);
}

bool FileAccessor::Open(const FileSystemEntry& entry, int mode, uint32_t flags)
{
    m_Entry = entry;
    m_Entry.fileData = nullptr;
    // Raised before the handler is asked, so IsOpenFlagSet is also true after a failed Open, and a
    // later Close or the destructor still passes the entry on.
    m_IsOpen = true;
    return m_Entry.accessor && m_Entry.accessor->Open(m_Entry, mode, flags);
}

bool FileAccessor::Open(const char* path, int mode, uint32_t flags)
{
    FileSystemEntry entry(path);
    return Open(entry, mode, flags);
}

bool FileAccessor::Read(uint64_t size, void* buffer, uint64_t* outRead)
{
    return m_Entry.accessor && m_Entry.accessor->Read(m_Entry, size, buffer, outRead);
}
bool FileAccessor::Write(uint64_t size, const void* data, uint64_t* outWritten)
{
    return m_Entry.accessor && m_Entry.accessor->Write(m_Entry, size, data, outWritten);
}
bool FileAccessor::ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t* outRead)
{
    return m_Entry.accessor && m_Entry.accessor->ReadAt(m_Entry, position, size, buffer, outRead);
}
bool FileAccessor::WriteAt(uint64_t position, uint64_t size, const void* data, uint64_t* outWritten)
{
    return m_Entry.accessor && m_Entry.accessor->WriteAt(m_Entry, position, size, data, outWritten);
}
bool FileAccessor::Seek(int64_t offset, int origin)
{
    return m_Entry.accessor && m_Entry.accessor->Seek(m_Entry, offset, origin);
}
int64_t FileAccessor::Position()
{
    return m_Entry.accessor ? m_Entry.accessor->Position(m_Entry) : 0;
}
uint64_t FileAccessor::Size()
{
    return m_Entry.accessor ? m_Entry.accessor->Size(m_Entry) : 0;
}
bool FileAccessor::Close()
{
    // Closing an accessor that is not open counts as success, so a repeated Close is harmless.
    if (!m_IsOpen)
        return true;
    // Closed once, whatever the handler answers: the destructor must not close it again.
    m_IsOpen = false;
    return m_Entry.accessor && m_Entry.accessor->Close(m_Entry);
}
