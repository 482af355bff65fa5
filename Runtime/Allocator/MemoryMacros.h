#pragma once
// Labelled allocation: every engine allocation names the area it belongs to so
// the memory manager can route it and account for it:
//   TempAlloc     the calling thread's temporary stack allocator ("ALLOC_TEMP_THREAD"),
//                 the heap when it is missing or exhausted; freed on the allocating thread
//   TempJobAlloc  the frame-aged linear allocator: blocks may be freed on any thread and
//                 must be freed within a few frames (FrameMaintenance reports older ones)
//   any other     the main heap
// MemFree must be given the label the block was allocated with; a null block is ignored.
// A size of 0 counts as 1. When memory runs out the process ends with a message, unless
// kAllocateOptionReturnNullIfOutOfMemory is given, in which case null is returned.
// Any thread may call these functions.

#include <cstddef>
#include <cstdint>
#include <new>

enum MemLabelIdentifier : int32_t
{
#define KOLVI_MEM_LABEL(name) kMemLabel_##name,
#include "Runtime/Allocator/MemLabels.def"
#undef KOLVI_MEM_LABEL
    kMemLabelCount
};

struct MemLabelId
{
    MemLabelIdentifier identifier = kMemLabel_Default;
    constexpr MemLabelId() = default;
    constexpr explicit MemLabelId(MemLabelIdentifier id) : identifier(id) {}
    constexpr bool operator==(const MemLabelId& o) const { return identifier == o.identifier; }
    constexpr bool operator!=(const MemLabelId& o) const { return identifier != o.identifier; }
};

#define KOLVI_MEM_LABEL(name) inline constexpr MemLabelId kMem##name{kMemLabel_##name};
#include "Runtime/Allocator/MemLabels.def"
#undef KOLVI_MEM_LABEL

// The label's name ("TempAlloc", "DynamicArray", ...), "Unknown" when out of range.
const char* GetMemLabelName(MemLabelId label);
// The label with that name; false when no label has it.
bool GetMemLabelFromName(const char* name, MemLabelId& outLabel);

enum AllocateOptions : uint32_t
{
    kAllocateOptionNone = 0,
    kAllocateOptionReturnNullIfOutOfMemory = 1 << 0,
};

inline constexpr size_t kDefaultMemoryAlignment = 16;

void* MemAlloc(size_t size, size_t align, MemLabelId label, AllocateOptions options, const char* file, int line);
void* MemAllocLabel(size_t size, MemLabelId label, size_t align, const char* file, int line);
// Keeps the contents up to the smaller size; a null block allocates.
void* MemRealloc(void* ptr, size_t size, size_t align, MemLabelId label, const char* file, int line);
void* MemRealloc(void* ptr, size_t size, size_t align, MemLabelId label, AllocateOptions options, const char* file,
                 int line);
void MemFree(void* ptr, MemLabelId label);
// The same as MemFree, for destructors and clean-up paths.
void MemFreeNoThrow(void* ptr, MemLabelId label) noexcept;

#define KOLVI_MALLOC(label, size)                                                                                      \
    MemAlloc((size), kDefaultMemoryAlignment, (label), kAllocateOptionNone, __FILE__, __LINE__)
#define KOLVI_MALLOC_ALIGNED(label, size, align)                                                                       \
    MemAlloc((size), (align), (label), kAllocateOptionNone, __FILE__, __LINE__)
#define KOLVI_REALLOC(label, ptr, size) MemRealloc((ptr), (size), kDefaultMemoryAlignment, (label), __FILE__, __LINE__)
#define KOLVI_FREE(label, ptr) MemFree((ptr), (label))

// Placement-constructs T under a label; KOLVI_DELETE runs the destructor and frees.
#define KOLVI_NEW(type, label)                                                                                         \
    new (MemAlloc(sizeof(type), alignof(type) > kDefaultMemoryAlignment ? alignof(type) : kDefaultMemoryAlignment,     \
                  (label), kAllocateOptionNone, __FILE__, __LINE__)) type
template <class T> inline void KolviDeleteImpl(T* p, MemLabelId label)
{
    if (p == nullptr)
        return;
    p->~T();
    MemFree(p, label);
}
#define KOLVI_DELETE(ptr, label)                                                                                       \
    do                                                                                                                 \
    {                                                                                                                  \
        KolviDeleteImpl((ptr), (label));                                                                               \
        (ptr) = nullptr;                                                                                               \
    } while (0)
