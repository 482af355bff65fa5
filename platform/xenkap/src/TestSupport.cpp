// Test helpers shipped with the runtime (see xk/test/collect.h).
#include "Gc.h"

#include "xk/embed/xenkap.h"
#include "xk/test/collect.h"

#include <cstring>

namespace xk::test
{
namespace
{
[[gnu::noinline]] void ScrubStack()
{
    volatile char scrub[16384];
    std::memset(const_cast<char*>(scrub), 0, sizeof scrub);
    asm volatile("" ::: "memory");
}

[[gnu::noinline]] void ClobberAndCollect()
{
    // Caller-saved registers of the x86-64 System V ABI; the call below may
    // leave stale pointers in them otherwise.
#if defined(__x86_64__)
    asm volatile("xor %%eax, %%eax\n\txor %%ecx, %%ecx\n\txor %%edx, %%edx\n\txor %%esi, %%esi\n\t"
                 "xor %%edi, %%edi\n\txor %%r8d, %%r8d\n\txor %%r9d, %%r9d\n\txor %%r10d, %%r10d\n\t"
                 "xor %%r11d, %%r11d" ::: "rax", "rcx", "rdx", "rsi", "rdi", "r8", "r9", "r10", "r11", "memory");
#endif
    GC_gcollect();
    GC_gcollect();
}
} // namespace

void CollectFully()
{
    ScrubStack();
    ClobberAndCollect();
    xk_gc_wait_for_pending_finalizers();
    ScrubStack();
    ClobberAndCollect();
    xk_gc_wait_for_pending_finalizers();
}

void EnsureRuntime()
{
    xk_init("XENKAP Root Domain", "v4.0.30319");
}
} // namespace xk::test
