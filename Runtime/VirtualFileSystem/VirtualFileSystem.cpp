/*
 * Picks the handler that serves a path, and owns the built-in ones: the local disk, the memory
 * file system and, once an archive is mounted, the chain that joins disk and archive. Lookups walk
 * the mounted handlers under the read lock and fall back to the default handler or the disk;
 * mounting and unmounting take the write lock. Listeners hear of a departing handler under a
 * separate mutex, after it has left the list or, at destruction, before anything is deleted.
 */
#include "Runtime/VirtualFileSystem/VirtualFileSystem.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/ReadWriteLock.h"
#include "Runtime/VirtualFileSystem/FileSystemEntry.h"
#include "Runtime/VirtualFileSystem/HandlerChain.h"
#include "Runtime/VirtualFileSystem/LocalFileSystem.h"
#include "Runtime/VirtualFileSystem/MemoryFileSystem/MemoryFileSystem.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

namespace
{
    VirtualFileSystem* s_FileSystem = nullptr;
    // Kept zero-terminated by SetCurrentDirectory, which cuts longer paths to kFileSystemMaxPath -
    // 1 bytes.
    char s_CurrentDirectory[kFileSystemMaxPath] = "";

    struct ReadLock
    {
        explicit ReadLock(ReadWriteLock& l) : lock(l) { lock.AcquireRead(); }
        ~ReadLock() { lock.ReleaseRead(); }
        ReadWriteLock& lock;
    };
    struct WriteLock
    {
        explicit WriteLock(ReadWriteLock& l) : lock(l) { lock.AcquireWrite(); }
        ~WriteLock() { lock.ReleaseWrite(); }
        ReadWriteLock& lock;
    };

    struct HandlerRemovedListeners
    {
        // Held while listeners run, so a listener is never removed during its call.
        std::mutex mutex;
        // A pair added twice is called twice, and one removal drops both copies.
        std::vector<std::pair<VirtualFileSystem::HandlerRemovedListener, void*>> entries;
    };
    // Never destroyed: the read service may unregister during process exit.
    HandlerRemovedListeners& Listeners()
    {
        static HandlerRemovedListeners* s_Listeners = new HandlerRemovedListeners();
        return *s_Listeners;
    }

    // A listener must not add or remove listeners from inside its call: the mutex is held here and
    // std::mutex cannot be locked again by the same thread.
    void NotifyHandlerRemoved(FileSystemHandler* handler)
    {
        // The destructor passes the archive and the chain unchecked, and both stay null until an
        // archive is mounted.
        if (handler == nullptr)
            return;
        HandlerRemovedListeners& listeners = Listeners();
        std::lock_guard<std::mutex> lock(listeners.mutex);
        for (const auto& entry : listeners.entries)
            entry.first(*handler, entry.second);
    }
} // namespace

void VirtualFileSystem::AddHandlerRemovedListener(HandlerRemovedListener listener, void* userData)
{
    HandlerRemovedListeners& listeners = Listeners();
    std::lock_guard<std::mutex> lock(listeners.mutex);
    listeners.entries.emplace_back(listener, userData);
}

void VirtualFileSystem::RemoveHandlerRemovedListener(HandlerRemovedListener listener, void* userData)
{
    HandlerRemovedListeners& listeners = Listeners();
    std::lock_guard<std::mutex> lock(listeners.mutex);
    auto& entries = listeners.entries;
    entries.erase(std::remove(entries.begin(), entries.end(), std::make_pair(listener, userData)), entries.end());
}

VirtualFileSystem* GetFileSystem()
{
    return s_FileSystem;
}

void CreateFileSystem()
{
    // A repeated call keeps the existing instance together with its mounts.
    if (s_FileSystem == nullptr)
        s_FileSystem = KOLVI_NEW(VirtualFileSystem, kMemFile)(kMemFile);
}

void DestroyFileSystem()
{
    VirtualFileSystem* fs = s_FileSystem;
    // Cleared before the delete, so a listener called from the destructor already gets null from
    // GetFileSystem.
    s_FileSystem = nullptr;
    KOLVI_DELETE(fs, kMemFile);
    s_CurrentDirectory[0] = 0;
}

KOLVI_SERVICE(PlayerDataArchiveService, NullPlayerDataArchiveService, Subsystem::kScenes)

VirtualFileSystem::VirtualFileSystem(MemLabelId label) : m_Label(label)
{
    m_LocalFileSystem = KOLVI_NEW(LocalFileSystemiPhone, label)();
    m_DefaultHandler = m_LocalFileSystem;
    // Owned but not mounted: GetHandlerForPath gives a "mem:/" path to the default handler, and
    // users reach this one through GetMemoryFileSystem.
    m_MemoryFileSystem = KOLVI_NEW(MemoryFileSystem, label)("mem:/");
    m_HandlersLock = KOLVI_NEW(ReadWriteLock, label)();
}

VirtualFileSystem::~VirtualFileSystem()
{
    // Files kept open through any of these are closed while their handlers still live.
    for (FileSystemHandler* handler : m_MountedHandlers)
        NotifyHandlerRemoved(handler);
    NotifyHandlerRemoved(m_MemoryFileSystem);
    NotifyHandlerRemoved(m_PlayerDataArchive);
    NotifyHandlerRemoved(m_Chain);
    NotifyHandlerRemoved(m_LocalFileSystem);
    KOLVI_DELETE(m_MemoryFileSystem, m_Label);
    // Goes back to the service that created it, not through KOLVI_DELETE.
    if (m_PlayerDataArchive)
        PlayerDataArchiveService::Get().Destroy(m_PlayerDataArchive, m_Label);
    m_PlayerDataArchive = nullptr;
    KOLVI_DELETE(m_Chain, m_Label);
    KOLVI_DELETE(m_LocalFileSystem, m_Label);
    KOLVI_DELETE(m_HandlersLock, m_Label);
}

FileSystemHandler* VirtualFileSystem::GetHandlerForPath(const char* path)
{
    ReadLock lock(*m_HandlersLock);
    // Newest first, so a later mount shadows an earlier one that claims the same path.
    for (auto it = m_MountedHandlers.rbegin(); it != m_MountedHandlers.rend(); ++it)
        if ((*it)->HandlesPath(path))
            return *it;
    return m_DefaultHandler;
}

bool VirtualFileSystem::MountHandler(FileSystemHandler* handler)
{
    if (handler == nullptr)
        return false;
    WriteLock lock(*m_HandlersLock);
    if (std::find(m_MountedHandlers.begin(), m_MountedHandlers.end(), handler) != m_MountedHandlers.end())
        return false;
    m_MountedHandlers.push_back(handler);
    return true;
}

bool VirtualFileSystem::UnmountHandler(FileSystemHandler* handler)
{
    {
        WriteLock lock(*m_HandlersLock);
        auto it = std::find(m_MountedHandlers.begin(), m_MountedHandlers.end(), handler);
        if (it == m_MountedHandlers.end())
            return false;
        m_MountedHandlers.erase(it);
    }
    // The handler is already out of the list, so no new lookup can return it while listeners close
    // its files. The write lock is released by now, so a listener may look up paths.
    NotifyHandlerRemoved(handler);
    return true;
}

bool VirtualFileSystem::MountPlayerDataArchive(const char* dataFolder, const char* archivePath)
{
    FileSystemEntry entry(archivePath);
    // A missing file ends the call here, before an archive handler or a chain is made.
    if (entry.handler == nullptr || !entry.Exists())
        return false;
    LogPrintf("Loading player data from %s\n", archivePath);
    FileSystemHandler* archive = nullptr;
    {
        WriteLock lock(*m_HandlersLock);
        // Made once: a later archive goes into the same handler, and its dataFolder is not used.
        if (m_PlayerDataArchive == nullptr)
        {
            m_PlayerDataArchive = PlayerDataArchiveService::Get().Create(m_Label, dataFolder);
            if (m_PlayerDataArchive)
            {
                m_Chain = KOLVI_NEW(HandlerChain, m_Label)();
                // Order matters: the chain asks the handler added last first, so the archive comes
                // before the disk.
                m_Chain->Add(m_LocalFileSystem);
                m_Chain->Add(m_PlayerDataArchive);
                m_DefaultHandler = m_Chain;
            }
        }
        archive = m_PlayerDataArchive;
    }
    // Runs on the copied pointer with the lock released. If Mount fails, the chain stays the
    // default handler and still reaches the disk.
    if (archive == nullptr || !PlayerDataArchiveService::Get().Mount(archive, archivePath))
    {
        LogPrintf("Failed to install Player data archive: %s!\n", archivePath);
        return false;
    }
    return true;
}

core::string VirtualFileSystem::ToAbsolutePath(const char* path)
{
    {
        ReadLock lock(*m_HandlersLock);
        for (auto it = m_MountedHandlers.rbegin(); it != m_MountedHandlers.rend(); ++it)
        {
            // The first handler to claim the path wins, either as already absolute, which returns
            // it unchanged, or as a relative path it resolves itself. Unclaimed paths go to the
            // disk.
            if ((*it)->IsAbsolutePath(path))
                return core::string(path);
            if ((*it)->ResolvesRelativePaths(path))
                return (*it)->ToAbsolutePath(path);
        }
    }
    return m_LocalFileSystem->ToAbsolutePath(path);
}

bool VirtualFileSystem::IsAbsolutePath(const char* path)
{
    {
        ReadLock lock(*m_HandlersLock);
        for (FileSystemHandler* h : m_MountedHandlers)
            if (h->IsAbsolutePath(path))
                return true;
    }
    return m_LocalFileSystem->IsAbsolutePath(path);
}

bool VirtualFileSystem::Enumerate(const char* path, DirectoryItemList& outList, bool recursive, uint32_t flags)
{
    FileSystemEntry entry;
    entry.SetRaw(path);
    if (entry.handler == nullptr)
        return false;
    uint64_t total = 0;
    return entry.handler->Enumerate(entry, outList, recursive, total, flags);
}

core::string VirtualFileSystem::SetCurrentDirectory(const char* path)
{
    // Copied out before the buffer is overwritten, so the caller can restore it later.
    core::string previous(s_CurrentDirectory);
    size_t n = strnlen(path, kFileSystemMaxPath - 1);
    memcpy(s_CurrentDirectory, path, n);
    s_CurrentDirectory[n] = 0;
    return previous;
}

core::string VirtualFileSystem::GetCurrentDirectory()
{
    return core::string(s_CurrentDirectory);
}

core::string VirtualFileSystem::GetApplicationPath()
{
    return m_LocalFileSystem->GetApplicationPath();
}

core::string VirtualFileSystem::GetApplicationContentsPath()
{
    return m_LocalFileSystem->GetApplicationContentsPath();
}

core::string VirtualFileSystem::GetLastErrorText()
{
    return m_LocalFileSystem->GetLastErrorText();
}
