#include "Runtime/Allocator/MemoryManager.h"

void MemoryManager::ThreadInitialize(size_t)
{
}

void MemoryManager::ThreadCleanup()
{
}

void MemoryManager::FrameMaintenance(bool)
{
}
