/*
 * Keeps up to ten files open, keyed by the path string exactly as the caller passed it, and reuses
 * the least recently used entry on a miss. Files, paths and stamps are parallel arrays sharing an
 * index. A stamp of 0 marks a free entry, so the close methods clear the path and the stamp
 * together.
 */
#include "Runtime/File/OpenFileCache.h"

#include "Runtime/File/AsyncReadManager.h"
#include "Runtime/Logging/LogAssert.h"

#include <cstring>

File* OpenFileCache::OpenFile(const AsyncReadCommand& command)
{
    return OpenFile(command.path.c_str());
}

File* OpenFileCache::OpenFile(const char* path)
{
    // Counted up before use, so the first stamp handed out is 1, distinct from the 0 of a free
    // entry.
    ++m_UseCounter;
    for (int i = 0; i < kCacheSize; ++i)
        if (m_Stamps[i] != 0 && strcmp(m_Paths[i].c_str(), path) == 0)
        {
            m_Stamps[i] = m_UseCounter;
            return &m_Files[i];
        }
    int victim = 0;
    // A free entry wins with its stamp of 0: stamps 5, 0, 3 pick index 1. Equal stamps keep the
    // lowest index.
    for (int i = 1; i < kCacheSize; ++i)
        if (m_Stamps[i] < m_Stamps[victim])
            victim = i;
    if (m_Files[victim].IsOpen())
        m_Files[victim].Close();
    if (m_Files[victim].Open(path, 0))
    {
        m_Stamps[victim] = m_UseCounter;
        m_Paths[victim] = path;
        return &m_Files[victim];
    }
    PostFormattedLogEntry("./Runtime/File/OpenFileCache.cpp", __LINE__, kLogMessageFlagError, 0,
                          "Could not open file %s for read", path);
    m_Stamps[victim] = 0;
    m_Paths[victim] = core::string();
    return nullptr;
}

void OpenFileCache::CloseFile(const char* path)
{
    for (int i = 0; i < kCacheSize; ++i)
        if (m_Stamps[i] != 0 && strcmp(m_Paths[i].c_str(), path) == 0)
        {
            m_Files[i].Close();
            m_Paths[i] = core::string();
            m_Stamps[i] = 0;
        }
}

void OpenFileCache::CloseFilesOf(const FileAccessorHandler& handler)
{
    for (int i = 0; i < kCacheSize; ++i)
        if (m_Files[i].IsOpenThrough(handler))
        {
            m_Files[i].Close();
            m_Paths[i] = core::string();
            m_Stamps[i] = 0;
        }
}

void OpenFileCache::CloseAll()
{
    for (int i = 0; i < kCacheSize; ++i)
        if (m_Files[i].IsOpen())
        {
            m_Files[i].Close();
            m_Paths[i] = core::string();
            m_Stamps[i] = 0;
        }
}

bool OpenFileCache::IsOpen(const char* path) const
{
    for (int i = 0; i < kCacheSize; ++i)
        if (m_Stamps[i] != 0 && strcmp(m_Paths[i].c_str(), path) == 0)
            return m_Files[i].IsOpen();
    return false;
}
