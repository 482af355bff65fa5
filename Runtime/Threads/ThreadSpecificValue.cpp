/*
 * Implements the thread-local slots directly on pthread keys, casting between the two key types.
 */
#include "Runtime/Threads/ThreadSpecificValue.h"

#include "Runtime/Logging/LogAssert.h"

#include <pthread.h>

static_assert(sizeof(pthread_key_t) <= sizeof(ThreadLocalKey), "pthread_key_t must fit a ThreadLocalKey");

ThreadLocalKey AllocThreadLocalKey()
{
    pthread_key_t key;
    // Without a destructor function, a thread that ends drops its slot value but frees nothing it
    // points to; that stays with the owner.
    if (pthread_key_create(&key, nullptr) != 0)
        AbortProcess("AllocThreadLocalKey: no thread-local key available");
    return static_cast<ThreadLocalKey>(key);
}

void FreeThreadLocalKey(ThreadLocalKey key)
{
    pthread_key_delete(static_cast<pthread_key_t>(key));
}

void* GetThreadLocalValue(ThreadLocalKey key)
{
    return pthread_getspecific(static_cast<pthread_key_t>(key));
}

void SetThreadLocalValue(ThreadLocalKey key, void* value)
{
    pthread_setspecific(static_cast<pthread_key_t>(key), value);
}
