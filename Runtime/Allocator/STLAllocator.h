#pragma once
// stl_allocator<T, Label>: a standard allocator that allocates under a fixed
// memory label, for standard containers that should appear under an engine label.
// Stateless; any thread.

#include "Runtime/Allocator/MemoryMacros.h"

template <class T, MemLabelIdentifier Label = kMemLabel_Default, size_t Align = alignof(T)> class stl_allocator
{
  public:
    typedef T value_type;
    template <class U> struct rebind
    {
        typedef stl_allocator<U, Label, alignof(U)> other;
    };

    stl_allocator() noexcept = default;
    template <class U, size_t A> stl_allocator(const stl_allocator<U, Label, A>&) noexcept {}

    T* allocate(size_t n)
    {
        return static_cast<T*>(MemAlloc(n * sizeof(T),
                                        Align < kDefaultMemoryAlignment ? kDefaultMemoryAlignment : Align,
                                        MemLabelId(Label), kAllocateOptionNone, __FILE__, __LINE__));
    }
    void deallocate(T* p, size_t) noexcept { MemFree(p, MemLabelId(Label)); }

    template <class U, size_t A> bool operator==(const stl_allocator<U, Label, A>&) const noexcept { return true; }
    template <class U, size_t A> bool operator!=(const stl_allocator<U, Label, A>&) const noexcept { return false; }
};
