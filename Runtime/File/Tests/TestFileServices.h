#pragma once
// Test support: the file system and the asynchronous read service that loading tests
// need. Acquire makes each one only when it is absent; Release frees only what this
// holder made, so fixtures nest inside suites that already own the services.

#include "Runtime/File/AsyncReadManager.h"
#include "Runtime/VirtualFileSystem/VirtualFileSystem.h"

class TestFileServices
{
  public:
    void Acquire()
    {
        if (GetFileSystem() == nullptr)
        {
            CreateFileSystem();
            m_OwnsFileSystem = true;
        }
        if (AsyncReadManagerThreaded::Get() == nullptr)
        {
            AsyncReadManagerThreaded::Create();
            m_OwnsAsyncRead = true;
        }
    }

    void Release()
    {
        if (m_OwnsAsyncRead)
            AsyncReadManagerThreaded::Destroy();
        if (m_OwnsFileSystem)
            DestroyFileSystem();
        m_OwnsAsyncRead = false;
        m_OwnsFileSystem = false;
    }

  private:
    bool m_OwnsFileSystem = false;
    bool m_OwnsAsyncRead = false;
};

// The folder relative paths resolve against (the player's data folder) while it lives; the
// previous one after. The file system must exist for its whole life.
class ScopedCurrentDirectory
{
  public:
    explicit ScopedCurrentDirectory(const char* path) : m_Previous(GetFileSystem()->SetCurrentDirectory(path)) {}
    ~ScopedCurrentDirectory() { GetFileSystem()->SetCurrentDirectory(m_Previous.c_str()); }
    ScopedCurrentDirectory(const ScopedCurrentDirectory&) = delete;
    ScopedCurrentDirectory& operator=(const ScopedCurrentDirectory&) = delete;

  private:
    core::string m_Previous;
};
