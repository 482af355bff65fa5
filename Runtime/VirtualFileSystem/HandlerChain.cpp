/*
 * Makes several handlers look like one, with later added handlers taking precedence over earlier
 * ones. Entries are bound to the chain itself, and each call picks a handler anew. Some queries
 * first find the handler in which the path exists and ask only that one; most other operations try
 * handler after handler until one succeeds. Enumerate is different and merges the results of all
 * handlers. Null handlers in the list are skipped.
 */
#include "Runtime/VirtualFileSystem/HandlerChain.h"

#include "Runtime/VirtualFileSystem/FileSystemEntry.h"

#include <cstring>

// Every rule walks the handlers from the last added to the first.
#define FOR_EACH_HANDLER_REVERSED(h)                                                                                   \
    for (auto it = m_Handlers.rbegin(); it != m_Handlers.rend(); ++it)                                                 \
        if (FileSystemHandler* h = *it)

// Returns the last added handler that has the path, or null when none has it. The entry itself is
// not rebound.
FileSystemHandler* HandlerChain::FindExisting(FileSystemEntry& entry)
{
    FOR_EACH_HANDLER_REVERSED(h)
    {
        if (h->Exists(entry))
            return h;
    }
    return nullptr;
}

bool HandlerChain::Open(FileSystemEntry& entry, int mode, uint32_t flags)
{
    FOR_EACH_HANDLER_REVERSED(h)
    {
        // A handler that fails to open the file does not end the search. After a total failure,
        // lastError is whatever the attempts left there, not necessarily the code from the handler
        // that has the file.
        if (h->Open(entry, mode, flags))
            return true;
    }
    return false;
}

uint64_t HandlerChain::Size(FileSystemEntry& entry)
{
    FileSystemHandler* h = FindExisting(entry);
    // 0 stands for both an empty file and one that no handler has; Exists tells them apart.
    return h ? h->Size(entry) : 0;
}

bool HandlerChain::HandlesPath(const char* path)
{
    FOR_EACH_HANDLER_REVERSED(h)
    {
        if (h->HandlesPath(path))
            return true;
    }
    return false;
}

core::string HandlerChain::ToAbsolutePath(const char* path)
{
    FOR_EACH_HANDLER_REVERSED(h)
    {
        core::string result = h->ToAbsolutePath(path);
        // A result equal to the input means this handler had nothing to change, so the next one is
        // asked. For "a/b", a handler answering "a/b" is passed over and one answering "/data/a/b"
        // wins. If none changes the path, it is returned as given.
        if (strcmp(result.c_str(), path) != 0)
            return result;
    }
    return core::string(path);
}

bool HandlerChain::IsAbsolutePath(const char* path)
{
    FOR_EACH_HANDLER_REVERSED(h)
    {
        if (h->IsAbsolutePath(path))
            return true;
    }
    return false;
}

void HandlerChain::InitEntry(FileSystemEntry& entry)
{
    // Binding the chain rather than one of its handlers keeps the choice open, so a path that
    // appears in another handler later is still found through the same entry.
    entry.handler = this;
    entry.accessor = this;
}

bool HandlerChain::GetParentDirectory(FileSystemEntry& entry, core::string& outParent)
{
    FOR_EACH_HANDLER_REVERSED(h)
    {
        if (h->GetParentDirectory(entry, outParent))
            return true;
    }
    return false;
}

const char* HandlerChain::GetLastPathComponent(FileSystemEntry& entry)
{
    FOR_EACH_HANDLER_REVERSED(h)
    {
        // Null means no answer from this handler, and the search goes on.
        if (const char* c = h->GetLastPathComponent(entry))
            return c;
    }
    return nullptr;
}

bool HandlerChain::IsDirectory(FileSystemEntry& entry)
{
    // Only the handler that wins the lookup is asked. If a later added handler has a file where an
    // earlier one has a directory of the same path, the answer is false.
    FileSystemHandler* h = FindExisting(entry);
    return h && h->IsDirectory(entry);
}
bool HandlerChain::IsHidden(FileSystemEntry& entry)
{
    FileSystemHandler* h = FindExisting(entry);
    return h && h->IsHidden(entry);
}
bool HandlerChain::IsSymLink(FileSystemEntry& entry)
{
    FileSystemHandler* h = FindExisting(entry);
    return h && h->IsSymLink(entry);
}
bool HandlerChain::IsReadOnly(FileSystemEntry& entry)
{
    // No handler is consulted: the chain reports this as unsupported even when one of its handlers
    // could answer. SetReadOnly and SetLastModified behave the same way.
    entry.lastError = kFileErrorNotSupported;
    return false;
}
int64_t HandlerChain::GetLastModified(FileSystemEntry& entry)
{
    FileSystemHandler* h = FindExisting(entry);
    return h ? h->GetLastModified(entry) : 0;
}
bool HandlerChain::SetReadOnly(FileSystemEntry& entry, bool)
{
    entry.lastError = kFileErrorNotSupported;
    return false;
}
bool HandlerChain::SetLastModified(FileSystemEntry& entry, int64_t)
{
    entry.lastError = kFileErrorNotSupported;
    return false;
}

// Expands to the whole rest of a function body, including the final return, so it must be the last
// statement and takes no semicolon. The argument is pasted after h->, so it is evaluated anew for
// each handler, and handlers after the first success are not called.
#define FIRST_TRUE(call)                                                                                               \
    FOR_EACH_HANDLER_REVERSED(h)                                                                                       \
    {                                                                                                                  \
        if (h->call)                                                                                                   \
            return true;                                                                                               \
    }                                                                                                                  \
    return false;

bool HandlerChain::IsLocked(FileSystemEntry& entry)
{
    FIRST_TRUE(IsLocked(entry))
}
bool HandlerChain::SetAttributes(FileSystemEntry& entry, uint32_t mask, uint32_t value)
{
    FIRST_TRUE(SetAttributes(entry, mask, value))
}
bool HandlerChain::CreateFile(FileSystemEntry& entry)
{
    FIRST_TRUE(CreateFile(entry))
}
bool HandlerChain::CreateDirectory(FileSystemEntry& entry)
{
    FIRST_TRUE(CreateDirectory(entry))
}
bool HandlerChain::Delete(FileSystemEntry& entry, bool recursive)
{
    // Stops at the first handler that deletes something, so a path served by two handlers can
    // still exist afterwards.
    FIRST_TRUE(Delete(entry, recursive))
}
bool HandlerChain::DeleteTree(FileSystemEntry& entry)
{
    // Goes through the chain's own Delete, so the result tells whether a handler succeeded.
    return Delete(entry, true);
}
bool HandlerChain::Canonicalize(FileSystemEntry& entry, FileSystemEntry& outEntry)
{
    FIRST_TRUE(Canonicalize(entry, outEntry))
}
bool HandlerChain::Lock(FileSystemEntry& entry, int lockMode)
{
    FIRST_TRUE(Lock(entry, lockMode))
}
bool HandlerChain::Copy(FileSystemEntry& from, FileSystemEntry& to)
{
    // Both entries go to the same handler, so a copy from one handler's files to another's works
    // only if a single handler can serve both paths.
    FIRST_TRUE(Copy(from, to))
}
bool HandlerChain::Move(FileSystemEntry& from, FileSystemEntry& to)
{
    FIRST_TRUE(Move(from, to))
}
bool HandlerChain::IsAvailable(FileSystemEntry& entry, uint32_t flags)
{
    FIRST_TRUE(IsAvailable(entry, flags))
}
bool HandlerChain::GetFileLocation(FileSystemEntry& entry, core::string& outPath, uint64_t& outOffset,
                                   uint64_t& outSize)
{
    FIRST_TRUE(GetFileLocation(entry, outPath, outOffset, outSize))
}
bool HandlerChain::Exists(FileSystemEntry& entry)
{
    FIRST_TRUE(Exists(entry))
}

bool HandlerChain::Enumerate(FileSystemEntry& entry, DirectoryItemList& outList, bool recursive, uint64_t& total,
                             uint32_t flags)
{
    bool any = false;
    FOR_EACH_HANDLER_REVERSED(h)
    {
        // The |= calls every handler even after one has succeeded; a short-circuiting || would
        // leave out the rest. All of them get the same list and total, so a path known to two
        // handlers can be listed twice, and ListDirectory removes such repeats.
        any |= h->Enumerate(entry, outList, recursive, total, flags);
    }
    // True as soon as one handler could list the path, even if the others failed.
    return any;
}
