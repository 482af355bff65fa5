/*
 * Serves file blocks from two buffers filled through the read manager. LockCacheBlock looks for
 * the block in both slots, loads it synchronously if neither has it, and may then start reading
 * the next block into the other slot. Completed signals the end of such a read, and WaitPending
 * must take that signal before the slot's buffer or command is used again. DirectRead goes around
 * the slots and reads straight into the caller's memory.
 */
#include "Runtime/Serialize/SerializationCaching/FileCacherRead.h"

#include "Runtime/File/File.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/VirtualFileSystem/FileSystemEntry.h"

#include <algorithm>
#include <cstring>

// A cacheSize of zero or less selects 7168-byte blocks. The file size is taken once, here, and
// limits every later block read.
FileCacherRead::FileCacherRead(MemLabelId label, const char* path, int cacheSize, bool prefetch)
    : m_Label(label), m_CacheSize(cacheSize > 0 ? cacheSize : 7168), m_Path(path), m_Prefetch(prefetch)
{
    FileSystemEntry entry(path);
    m_FileSize = size_t(entry.Size());
    for (int i = 0; i < 2; ++i)
    {
        m_Slots[i].data = static_cast<uint8_t*>(KOLVI_MALLOC_ALIGNED(label, size_t(m_CacheSize), 16));
        m_Semaphores[i].Create();
    }
}

FileCacherRead::~FileCacherRead()
{
    for (int i = 0; i < 2; ++i)
    {
        // A read still running would write into the freed buffer and signal a destroyed semaphore.
        WaitPending(i);
        KOLVI_FREE(m_Label, m_Slots[i].data);
        m_Semaphores[i].Destroy();
    }
    if (AsyncReadManagerThreaded* manager = AsyncReadManagerThreaded::Get())
        manager->CloseCachedFile(m_Path.c_str());
}

void FileCacherRead::Completed(AsyncReadCommand& command, int32_t status)
{
    PlatformSemaphore* semaphore = static_cast<PlatformSemaphore*>(command.userData);
    // Stored before the signal, so that the thread woken by it finds the final status.
    command.status.store(status);
    semaphore->Signal();
}

void FileCacherRead::WaitPending(int slot)
{
    // Only asynchronous requests signal. The flag pairs each of them with one wait; after a
    // synchronous read there would be no signal to take.
    if (m_Pending[slot])
    {
        m_Semaphores[slot].WaitForSignal(-1);
        m_Pending[slot] = false;
    }
}

bool FileCacherRead::ReadBlock(int slot, int block, bool async)
{
    size_t offset = size_t(block) * size_t(m_CacheSize);
    AsyncReadManagerThreaded* manager = AsyncReadManagerThreaded::Get();
    // Refused before the slot is touched, so a read-ahead past the last block leaves the slot's
    // content usable.
    if (offset >= m_FileSize || manager == nullptr)
        return false;
    WaitPending(slot);
    AsyncReadCommand& command = m_Commands[slot];
    command.path = m_Path;
    command.buffer = m_Slots[slot].data;
    // The last block may be short: in a file of 10000 bytes with 7168-byte blocks, block 1 starts
    // at 7168 and has 2832 bytes.
    command.size = std::min<size_t>(size_t(m_CacheSize), m_FileSize - offset);
    command.offset = offset;
    command.priority = 1;
    command.userData = &m_Semaphores[slot];
    // Set before the data arrives, so that a lock of this block finds the slot and waits instead
    // of reading the block again.
    m_Slots[slot].block = block;
    if (!async)
    {
        command.callback = nullptr;
        manager->ReadNow(command);
        return command.status.load() == kAsyncReadDone;
    }
    command.callback = &Completed;
    m_Pending[slot] = true;
    manager->Request(command);
    return true;
}

void FileCacherRead::LockCacheBlock(int block, uint8_t** start, uint8_t** end)
{
    int slot;
    if (m_Slots[0].block == block)
        slot = 0;
    else if (m_Slots[1].block == block)
        slot = 1;
    else
    {
        bool free0 = m_Commands[0].status.load() != kAsyncReadInProgress;
        bool free1 = m_Commands[1].status.load() != kAsyncReadInProgress;
        // Prefers slot 1 unless its read is still running; otherwise takes slot 0, waiting for it
        // if needed.
        slot = free1 ? 1 : (free0 ? 0 : 0);
        WaitPending(slot);
        if (!ReadBlock(slot, block, false))
        {
            // Nothing was read: expose no bytes so that the cursor's checks stop it.
            m_Slots[slot].block = -1;
            m_Commands[slot].size = 0;
        }
    }
    // The block may have been found in a slot whose read-ahead has not finished.
    WaitPending(slot);
    m_Slots[slot].locked = 1;
    *start = m_Slots[slot].data;
    *end = m_Slots[slot].data + size_t(m_Commands[slot].size);
    // A read-ahead can fail after its slot was given the block number; the caller then gets an
    // empty range.
    if (m_Commands[slot].status.load() != kAsyncReadDone)
        *end = *start;

    if (m_Prefetch)
    {
        int other = 1 - slot;
        // Leaves a running read alone and does not reload a block the other slot already holds.
        if (m_Commands[other].status.load() != kAsyncReadInProgress && m_Slots[other].block != block + 1)
            ReadBlock(other, block + 1, true);
    }
}

void FileCacherRead::UnlockCacheBlock(int block)
{
    // The data and block number stay in the slot, so locking the same block again needs no read
    // while the slot is not reused.
    for (Slot& s : m_Slots)
        if (s.block == block && s.locked)
            s.locked = 0;
}

void FileCacherRead::DirectRead(void* dst, size_t position, size_t size)
{
    // The length was taken when the file was opened: the read is still issued, since the
    // file may have grown. What could not be read reads as zeros, as from the other
    // sources: the caller's checks then refuse it instead of taking whatever the buffer
    // held for data.
    AsyncReadManagerThreaded* manager = AsyncReadManagerThreaded::Get();
    // The first comparison keeps the subtraction from wrapping when the position lies past the
    // end.
    if (position > m_FileSize || m_FileSize - position < size)
        ErrorString("m_FileSize - position < size");
    if (manager == nullptr)
    {
        memset(dst, 0, size);
        return;
    }
    // Has a command of its own, so a read-ahead in progress keeps its command intact.
    AsyncReadCommand& command = m_Commands[2];
    command.path = m_Path;
    command.buffer = dst;
    command.size = size;
    command.offset = position;
    command.callback = nullptr;
    command.priority = 1;
    manager->ReadNow(command);
    if (command.status.load() != kAsyncReadDone)
        memset(dst, 0, size);
}

// When the file cannot be opened, data stays null and size stays 0.
ResourceSideFile::ResourceSideFile(const char* path, MemLabelId aLabel) : label(aLabel)
{
    File file;
    if (!file.Open(path, 0))
    {
        ErrorString("Resource image couldn't be loaded completely");
        return;
    }
    size = size_t(file.GetFileLength());
    // An empty file still gets a one-byte buffer, so the allocation is not asked for zero bytes.
    data = static_cast<uint8_t*>(KOLVI_MALLOC_ALIGNED(label, size ? size : 1, 16));
    if (file.Read(0, data, size) != size)
        ErrorString("Resource image couldn't be loaded completely");
}

ResourceSideFile::~ResourceSideFile()
{
    KOLVI_FREE(label, data);
}
