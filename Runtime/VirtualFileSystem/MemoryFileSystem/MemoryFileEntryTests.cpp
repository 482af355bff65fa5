#include "Runtime/VirtualFileSystem/MemoryFileSystem/MemoryFile.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/VirtualFileSystem/FileSystemEntry.h"

#include <gtest/gtest.h>

// Blocks handed to a memory file entry with ownership are freed when the entry
// goes away, whatever their length; blocks lent without ownership never are.
TEST(MemoryFileEntry, OwnedBlocksAreFreedWhateverTheirLength)
{
    struct Case
    {
        uint64_t length;
        bool takeOwnership;
        int64_t freed;
    } cases[] = {
        {16, true, 1},
        {0, true, 1},
        {16, false, 0},
        {0, false, 0},
    };
    for (const Case& c : cases)
    {
        void* block = KOLVI_MALLOC(kMemFile, 16);
        const int64_t before = MemoryManager::GetAllocationCount(kMemFile);
        {
            FileSystemEntry entry;
            CreateMemoryFileEntry(entry, kMemFile, kFileModeRead, block, c.length, c.takeOwnership);
            // The memory file goes away when the entry is closed after use.
            FileAccessor accessor;
            ASSERT_TRUE(accessor.Open(entry, kFileModeRead));
            EXPECT_EQ(accessor.Size(), c.length);
            EXPECT_TRUE(accessor.Close());
        }
        const int64_t after = MemoryManager::GetAllocationCount(kMemFile);
        EXPECT_EQ(before - after, c.freed) << "length " << c.length << " owned " << c.takeOwnership;
        if (!c.takeOwnership)
            KOLVI_FREE(kMemFile, block);
    }
}
