#pragma once
// Labelled allocation: every engine allocation names the area it belongs to so
// the memory manager can route it (temporary stack, frame-aged linear, main heap)
// and account for it. MemFree must be given the label the block was allocated with.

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

const char* GetMemLabelName(MemLabelId label);

enum AllocateOptions : uint32_t
{
    kAllocateOptionNone = 0,
    kAllocateOptionReturnNullIfOutOfMemory = 1 << 0,
};

inline constexpr size_t kDefaultMemoryAlignment = 16;

void* MemAlloc(size_t size, size_t align, MemLabelId label, AllocateOptions options, const char* file, int line);
void* MemAllocLabel(size_t size, MemLabelId label, size_t align, const char* file, int line);
void* MemRealloc(void* ptr, size_t size, size_t align, MemLabelId label, const char* file, int line);
void MemFree(void* ptr, MemLabelId label);

#define KOLVI_MALLOC(label, size) MemAlloc((size), kDefaultMemoryAlignment, (label), kAllocateOptionNone, __FILE__, __LINE__)
#define KOLVI_MALLOC_ALIGNED(label, size, align) MemAlloc((size), (align), (label), kAllocateOptionNone, __FILE__, __LINE__)
#define KOLVI_REALLOC(label, ptr, size) MemRealloc((ptr), (size), kDefaultMemoryAlignment, (label), __FILE__, __LINE__)
#define KOLVI_FREE(label, ptr) MemFree((ptr), (label))

// Placement-constructs T under a label; KOLVI_DELETE runs the destructor and frees.
#define KOLVI_NEW(type, label) new (MemAlloc(sizeof(type), alignof(type) > kDefaultMemoryAlignment ? alignof(type) : kDefaultMemoryAlignment, (label), kAllocateOptionNone, __FILE__, __LINE__)) type
template<class T>
inline void KolviDeleteImpl(T* p, MemLabelId label)
{
    if (p == nullptr)
        return;
    p->~T();
    MemFree(p, label);
}
#define KOLVI_DELETE(ptr, label) do { KolviDeleteImpl((ptr), (label)); (ptr) = nullptr; } while (0)
