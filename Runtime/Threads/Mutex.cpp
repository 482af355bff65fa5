#include "Runtime/Threads/Mutex.h"

#include "Runtime/Logging/LogAssert.h"

#include <pthread.h>

static inline pthread_mutex_t* NativeMutex(unsigned char* storage)
{
    return reinterpret_cast<pthread_mutex_t*>(storage);
}

Mutex::Mutex()
{
    static_assert(sizeof(pthread_mutex_t) <= sizeof(m_Platform), "platform mutex does not fit");
    static_assert(alignof(pthread_mutex_t) <= 8, "platform mutex alignment");
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    if (pthread_mutex_init(NativeMutex(m_Platform), &attr) != 0)
        AbortProcess("Mutex: could not create the platform mutex");
    pthread_mutexattr_destroy(&attr);
}

Mutex::~Mutex()
{
    pthread_mutex_destroy(NativeMutex(m_Platform));
}

void Mutex::Lock()
{
    pthread_mutex_lock(NativeMutex(m_Platform));
}

void Mutex::Unlock()
{
    pthread_mutex_unlock(NativeMutex(m_Platform));
}

bool Mutex::TryLock()
{
    return pthread_mutex_trylock(NativeMutex(m_Platform)) == 0;
}

void Mutex::BlockUntilUnlocked()
{
    Lock();
    Unlock();
}
