#pragma once
// Native side of Kolvi.Collections.LowLevel.Unsafe.UnsafeUtility.
//
// Malloc with allocator 2 (temporary) draws from the calling thread's managed
// temporary memory scope (see ManagedTempMemScope.h); the memory is released
// when that scope closes and must not be freed by the caller. Other
// allocators are not served by this binding: the call logs an error and
// returns null, as it does for a negative size or an alignment that is not a
// power of two.
//
// Threads: any; a worker thread without an open scope gets null.

#include <cstdint>

void* UnsafeUtility_Malloc(int64_t size, int32_t alignment, int32_t allocator);

// Adds the registration of the UnsafeUtility internal calls (idempotent).
void RegisterUnsafeUtilityBindings();
