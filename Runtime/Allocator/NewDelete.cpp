// The global operator new and delete of every program that links the engine:
// blocks come from the memory manager under the NewDelete label (16-byte aligned
// unless more is asked), so standard containers show up in the label statistics.
// Failure ends the process like every engine allocation; the nothrow forms return
// null instead.
#include "Runtime/Allocator/MemoryMacros.h"

#include <new>

namespace
{
    inline void* NewBlock(size_t size, size_t align, AllocateOptions options)
    {
        return MemAlloc(size, align, kMemNewDelete, options, "operator new", 0);
    }
} // namespace

void* operator new(size_t size)
{
    return NewBlock(size, kDefaultMemoryAlignment, kAllocateOptionNone);
}

void* operator new[](size_t size)
{
    return NewBlock(size == 0 ? 4 : size, kDefaultMemoryAlignment, kAllocateOptionNone);
}

void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    return NewBlock(size, kDefaultMemoryAlignment, kAllocateOptionReturnNullIfOutOfMemory);
}

void* operator new[](size_t size, const std::nothrow_t&) noexcept
{
    return NewBlock(size == 0 ? 4 : size, kDefaultMemoryAlignment, kAllocateOptionReturnNullIfOutOfMemory);
}

void* operator new(size_t size, std::align_val_t align)
{
    return NewBlock(size, static_cast<size_t>(align), kAllocateOptionNone);
}

void* operator new[](size_t size, std::align_val_t align)
{
    return NewBlock(size == 0 ? 4 : size, static_cast<size_t>(align), kAllocateOptionNone);
}

void* operator new(size_t size, std::align_val_t align, const std::nothrow_t&) noexcept
{
    return NewBlock(size, static_cast<size_t>(align), kAllocateOptionReturnNullIfOutOfMemory);
}

void* operator new[](size_t size, std::align_val_t align, const std::nothrow_t&) noexcept
{
    return NewBlock(size == 0 ? 4 : size, static_cast<size_t>(align), kAllocateOptionReturnNullIfOutOfMemory);
}

void operator delete(void* p) noexcept
{
    MemFree(p, kMemNewDelete);
}

void operator delete[](void* p) noexcept
{
    MemFree(p, kMemNewDelete);
}

void operator delete(void* p, size_t) noexcept
{
    MemFree(p, kMemNewDelete);
}

void operator delete[](void* p, size_t) noexcept
{
    MemFree(p, kMemNewDelete);
}

void operator delete(void* p, const std::nothrow_t&) noexcept
{
    MemFree(p, kMemNewDelete);
}

void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    MemFree(p, kMemNewDelete);
}

void operator delete(void* p, std::align_val_t) noexcept
{
    MemFree(p, kMemNewDelete);
}

void operator delete[](void* p, std::align_val_t) noexcept
{
    MemFree(p, kMemNewDelete);
}

void operator delete(void* p, size_t, std::align_val_t) noexcept
{
    MemFree(p, kMemNewDelete);
}

void operator delete[](void* p, size_t, std::align_val_t) noexcept
{
    MemFree(p, kMemNewDelete);
}

void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    MemFree(p, kMemNewDelete);
}

void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    MemFree(p, kMemNewDelete);
}
