/*
 * Creates the settings record on first use and gives each raw allocation 16-byte alignment through
 * the engine's memory manager.
 */
#include "Modules/Physics2DSolver/b2Settings.h"

b2RuntimeSettings& b2GetRuntimeSettings()
{
    static b2RuntimeSettings settings;
    return settings;
}

void* b2Alloc(size_t size, MemLabelId label)
{
    return MemAlloc(size, 16, label, kAllocateOptionNone, __FILE__, 32);
}

void b2Free(void* memory, MemLabelId label)
{
    MemFree(memory, label);
}
