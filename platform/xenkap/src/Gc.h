#pragma once
// The collector's header, configured for threads. Included by runtime sources only.
#define GC_THREADS 1
#include <gc/gc.h>

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define XK_LEAK_CHECKED 1
#else
#define XK_LEAK_CHECKED 0
#endif

namespace xk
{
    // Call after allocating collected memory that the collector scans: lets the leak
    // checker see the native pointers it holds (Runtime.cpp). Nothing without the checker.
#if XK_LEAK_CHECKED
    void ExposeToLeakCheck(const void* memory, size_t size);
#else
    inline void ExposeToLeakCheck(const void*, size_t) {}
#endif
} // namespace xk
