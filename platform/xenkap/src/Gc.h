#pragma once
// The collector's header, configured for threads. Included by runtime sources only.
#define GC_THREADS 1
#include <gc/gc.h>

#include <cstddef>

// GCC announces the address sanitizer with __SANITIZE_ADDRESS__, clang (the fuzz build)
// only through __has_feature: without the second, fuzz targets reported the native blocks
// of collected objects as leaks.
#if defined(__SANITIZE_ADDRESS__)
#define XK_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define XK_LEAK_CHECKED 1
#endif
#endif
#ifndef XK_LEAK_CHECKED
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
