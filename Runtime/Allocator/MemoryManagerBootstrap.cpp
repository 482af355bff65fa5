// Provisional heap-backed implementation of the labelled allocation entry points;
// the memory manager replaces this file.
#include "Runtime/Allocator/MemoryMacros.h"

#include <cstdlib>
#include <cstring>

const char* GetMemLabelName(MemLabelId label)
{
    static const char* const names[] = {
#define KOLVI_MEM_LABEL(name) #name,
#include "Runtime/Allocator/MemLabels.def"
#undef KOLVI_MEM_LABEL
    };
    // The range check comes first, so a negative identifier or kMemLabelCount itself gives
    // "Unknown" instead of indexing outside the table.
    return label.identifier >= 0 && label.identifier < kMemLabelCount ? names[label.identifier] : "Unknown";
}

void* MemAlloc(size_t size, size_t align, MemLabelId, AllocateOptions, const char*, int)
{
    if (align < alignof(std::max_align_t)) align = alignof(std::max_align_t);
    // std::aligned_alloc is given a multiple of the alignment: 24 bytes at 64 become 64, 100 at 16
    // become 112. A size of 0 rounds to 0, so the call below asks for one alignment unit instead.
    size_t rounded = (size + align - 1) / align * align;
    return std::aligned_alloc(align, rounded == 0 ? align : rounded);
}

void* MemAllocLabel(size_t size, MemLabelId label, size_t align, const char* file, int line)
{
    return MemAlloc(size, align, label, kAllocateOptionNone, file, line);
}

void* MemRealloc(void* ptr, size_t size, size_t align, MemLabelId label, const char* file, int line)
{
    return std::realloc(ptr, size);
}

void MemFree(void* ptr, MemLabelId)
{
    std::free(ptr);
}
