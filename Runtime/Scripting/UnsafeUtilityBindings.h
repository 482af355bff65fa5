#pragma once
// Native side of Kolvi.Collections.LowLevel.Unsafe.UnsafeUtility and of
// Kolvi.Jobs.JobHandle.ScheduleBatchedJobs.
//
// Malloc by allocator: 2 (Temp) draws from the calling thread's managed temporary memory
// scope (ManagedTempMemScope.h) and is released when that scope closes, never by Free;
// 3 (TempJob) and 4 (Persistent) come from the memory manager under "TempJobAlloc" and
// "NativeArray" and are given back by Free with the same allocator; 5 (AudioKernel) logs
// "DSPGraph module is not loaded" and answers null; 0, 1 and any other value answer null
// silently. A negative size or an alignment that is not a power of two logs an error and
// answers null. Free ignores null blocks and the allocators it does not own.
//
// MemCpy, MemMove, MemClear and MemCmp raise ArgumentNullException naming the null
// pointer ("destination", "source", "ptr1", "ptr2") when the size is positive, and
// ArgumentException for a negative size; size 0 does nothing (MemCmp 0).
//
// Threads: any; a worker thread without an open scope gets null from Temp.

#include <cstdint>

void* UnsafeUtility_Malloc(int64_t size, int32_t alignment, int32_t allocator);
void UnsafeUtility_Free(void* memory, int32_t allocator);

// Adds the registration of the UnsafeUtility and JobHandle internal calls (idempotent).
void RegisterUnsafeUtilityBindings();
